// Writing records from JSON and reading fixed records back into JSON, both by
// walking the record's field list through Fields::DynamicVisitor.
#include "Tools/Records/RecordJson.h"

#include "Core/x/xStrHash.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <set>

namespace Tools {
namespace {

using json = nlohmann::json;
using Fields::NumberKind;
using Fields::NumberRef;

// Turns JSON into a big-endian blob, and a record in memory back into JSON. Writer fills a record
// in place and queues the targets its fields refer to; Drain then appends them one by one and
// stores their offsets. An element with arrays behind it is visited twice, because where those
// arrays go depends on counts written in the first visit. Reader needs a single pass: it goes to
// each target as it meets the field and adds values to the container on top of JsonBuilder's
// stack. Input that Writer turns down is reported as a RecordError carrying the path of the value.
void StoreNumber(NumberRef ref, uint64_t bits)
{
    switch (ref.size)
    {
    case 1: ref.bytes[0] = static_cast<uint8_t>(bits); break;
    case 2: Endian::StoreBig<uint16_t>(ref.bytes, static_cast<uint16_t>(bits)); break;
    case 4: Endian::StoreBig<uint32_t>(ref.bytes, static_cast<uint32_t>(bits)); break;
    default: Endian::StoreBig<uint64_t>(ref.bytes, bits); break;
    }
}

// The result is zero-extended whatever the kind of the number, so a caller that wants a signed
// value has to extend the sign itself, as Reader::Number does.
uint64_t LoadNumber(NumberRef ref)
{
    switch (ref.size)
    {
    case 1: return ref.bytes[0];
    case 2: return Endian::LoadBig<uint16_t>(ref.bytes);
    case 4: return Endian::LoadBig<uint32_t>(ref.bytes);
    default: return Endian::LoadBig<uint64_t>(ref.bytes);
    }
}

std::string HexText(uint64_t v)
{
    // The longest text is 0x with 16 digits and the NUL, 19 bytes.
    char text[24];
    snprintf(text, sizeof text, "0x%" PRIX64, v);
    return text;
}

std::string MemberList(const Fields::EnumNames& names)
{
    std::string list;
    for (const Fields::EnumName& n : names.All())
        list += (list.empty() ? "" : ", ") + std::string(n.name);
    return list;
}

// The type key that a type name stands for (keys of the type table).
uint32_t KeyOfTypeName(const std::string& name)
{
    Util::RTTID_TableInit();
    const int tid = Util::RTTID_FindName(name.c_str());
    if (tid < 0)
        throw RecordError("unknown type name '" + name + "'");
    // The index only finds the row; what goes into the blob is the row's wmlType.
    return Util::g_rttidDataTable[tid].wmlType;
}

// The blob grows while it is written, which can move its bytes. Everything that outlives one visit
// is therefore kept as an offset into blob_, and the handlers themselves do not resize it: they
// write into the current element or queue work for Drain and WithFollowing.
class Writer : public Fields::DynamicVisitor
{
public:
    Writer(std::vector<uint8_t>& blob, const UidResolver& resolver) : blob_(blob), resolver_(resolver) {}

    void WriteTop(const Schema::RecordType& type, const json& value)
    {
        blob_.assign(type.size, 0);
        blob_.reserve(1); // a record of no bytes is still visited at an address
        // base_ is still 0 here, so the offsets of the top record count from the start of the
        // blob.
        VisitRecord(type, 0, value);
        Drain();
    }

    // A blob of one element of `type` at offset 0 (a nested blob's contents),
    // whose type keys default to `key`.
    void WriteElement(const Fields::TypeInfo& type, const json& value, uint32_t key, const std::string& path)
    {
        blob_.assign(type.size, 0);
        // VisitElement pushes no key of its own, unlike VisitRecord, so the default that TypeKey
        // falls back on has to be put here.
        keys_.push_back(key);
        VisitElement(type, 0, value, path);
        keys_.pop_back();
        Drain();
    }

    void Number(const char* name, NumberRef ref) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        // A missing or null value leaves the field as it is, which is zero in a freshly sized
        // blob.
        if (!v || v->is_null())
            return;
        // In a field with member names a string has to be one of them; it is not tried as a
        // number. Numbers are still accepted and take the path below.
        if (ref.names && v->is_string())
        {
            const Fields::EnumName* member = ref.names->Find(v->get<std::string>());
            if (!member)
                Fail(name, "'" + v->get<std::string>() + "' is not a member (" + MemberList(*ref.names) + ")");
            StoreNumber(ref, static_cast<uint64_t>(member->value));
            return;
        }
        switch (ref.kind)
        {
        case NumberKind::BOOL:
            ref.bytes[0] = v->is_boolean() ? v->get<bool>() : (Require(*v, name).get<double>() != 0);
            break;
        case NumberKind::FLOAT:
            if (ref.size == 4)
                Endian::StoreBig<float>(ref.bytes, static_cast<float>(Require(*v, name).get<double>()));
            else
                Endian::StoreBig<double>(ref.bytes, Require(*v, name).get<double>());
            break;
        case NumberKind::SIGNED:
        {
            const int64_t x = Integer<int64_t>(*v, name);
            // One byte gives -(1 << 7) = -128 to 127. Eight bytes are handled apart because 1 <<
            // 63 does not fit int64_t.
            const int64_t lo = ref.size == 8 ? INT64_MIN : -(int64_t(1) << (ref.size * 8 - 1));
            const int64_t hi = ref.size == 8 ? INT64_MAX : (int64_t(1) << (ref.size * 8 - 1)) - 1;
            if (x < lo || x > hi)
                Fail(name, "value " + std::to_string(x) + " does not fit " + std::to_string(ref.size) + " bytes");
            StoreNumber(ref, static_cast<uint64_t>(x));
            break;
        }
        case NumberKind::UNSIGNED:
        {
            const uint64_t x = Unsigned(*v, name);
            // What is left after shifting out the field's bits is the part that does not fit:
            // 65536 >> 16 is 1 for a two-byte field. Eight bytes are left out since a shift by 64
            // is undefined.
            if (ref.size < 8 && x >> (ref.size * 8))
                Fail(name, "value " + std::to_string(x) + " does not fit " + std::to_string(ref.size) + " bytes");
            StoreNumber(ref, x);
            break;
        }
        }
    }

    void Uid(const char* name, Sext::uid& id) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        if (!v || v->is_null())
            return;
        id.internalUid = UidOf(*v, name);
    }

    void TypeKey(const char* name, be<uint32_t>& baseType) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        if (!v || v->is_null())
        {
            // With no type given, the header takes the key of the innermost record being written.
            if (keys_.empty())
                Fail(name, "needs a type name or key here");
            baseType = keys_.back();
        }
        else if (v->is_string())
            baseType = KeyOfTypeName(v->get<std::string>());
        else
            baseType = static_cast<uint32_t>(Unsigned(*v, name));
    }

    void Event(const char* name, Sext::EventWithParams& event) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        if (!v || v->is_null())
            return;
        if (!v->is_object())
            Fail(name, "an event is {\"event\": ..., \"params\": ...}");
        // The event's own object is not pushed as a context, so Pop would not notice a misspelt
        // member. This check does that work; the members of "params" are checked later, when the
        // record is written.
        CheckKeys(*v, {"event", "type", "params"}, name);
        if (v->contains("event") && v->contains("type"))
            Fail(name, "gives both \"event\" and \"type\"");
        uint32_t id = 0;
        if (v->contains("event"))
        {
            const json& e = (*v)["event"];
            id = e.is_string() ? Util::EventId(e.get<std::string>().c_str()) : static_cast<uint32_t>(Unsigned(e, name));
        }
        else if (v->contains("type"))
        {
            // A behaviour-tree leaf's type: the xStrHash of its record type's name.
            const json& t = (*v)["type"];
            id = t.is_string() ? xStrHash(t.get<std::string>().c_str()) : static_cast<uint32_t>(Unsigned(t, name));
        }
        event.type = static_cast<int32_t>(id);
        if (!v->contains("params") || (*v)["params"].is_null())
            return;
        // A copy, because "record" is taken out of it below and the caller's JSON must stay as it
        // was.
        json params = (*v)["params"];
        const Schema::RecordType* record = nullptr;
        if (params.contains("record"))
        {
            const std::string recordName = params["record"].get<std::string>();
            record = Schema::FindRecordType(recordName.c_str());
            if (!record)
                Fail(name, "unknown parameter record '" + recordName + "'");
            // "record" is not a field of the parameter record, so leaving it in would make Pop
            // reject it as unknown.
            params.erase("record");
        }
        else if (!(record = Schema::FindEventParamsType(id)))
            Fail(name, "no parameter record is registered for the event id or type key " + HexText(id) +
                           "; name one with \"record\"");
        // The parameter record is only queued here. Its place, and with it the offset in event.v,
        // is settled when Drain reaches the item.
        Pending item = Make(Kind::RECORD, &event.v, name, std::move(params));
        item.record = record;
        pending_.push_back(std::move(item));
    }

    void BeginStruct(const char* name) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        if (v && !v->is_null() && !v->is_object())
            Fail(name, "expected an object");
        // A missing struct still gets a context, an empty one, because its fields are visited
        // anyway and each looks its value up in contexts_.back(). They find nothing and keep their
        // defaults.
        Push(v && !v->is_null() ? v : &kEmptyObject, false, name);
    }

    void EndStruct() override
    {
        if (!collecting_)
            Pop();
    }

    void BeginFixedArray(const char* name, size_t count) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        // Fewer elements than `count` are fine: Take returns nullptr past the end and the
        // remaining elements stay zero. More would be dropped without a word, so they are refused.
        if (v && !v->is_null() && (!v->is_array() || v->size() > count))
            Fail(name, "expected an array of at most " + std::to_string(count) + " elements");
        Push(v && !v->is_null() ? v : &kEmptyArray, true, name);
    }

    void EndFixedArray() override
    {
        if (!collecting_)
            Pop();
    }

    void Reference(const char* name, Pointer32Base& pointer, const Fields::Elements& elements, bool) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        if (elements.array)
        {
            // Called for an empty or missing array as well, since the count must be stored or
            // checked even then. With n = 0 nothing is queued and the pointer field is left alone.
            const uint64_t n = ArrayLength(name, v, elements);
            if (n != 0)
            {
                Pending item = Make(Kind::ELEMENTS, &pointer, name, *v);
                item.info = &elements.type;
                item.count = n;
                pending_.push_back(std::move(item));
            }
            return;
        }
        if (!v || v->is_null())
            return; // stored 0: the base, or none for an optional reference
        if (elements.type.text && !v->is_string())
            Fail(name, "expected text");
        // A single target is wrapped in an array of one so that Place can handle it with the same
        // loop as a counted array. Text goes in unwrapped.
        Pending item = Make(elements.type.text ? Kind::TEXT : Kind::ELEMENTS, &pointer, name,
                            elements.type.text ? *v : json::array({*v}));
        item.info = &elements.type;
        item.count = 1;
        pending_.push_back(std::move(item));
    }

    void Offset(const char* name, Pointer32Base& pointer, bool) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        if (!v || v->is_null())
            return;
        const uint64_t offset = Unsigned(*v, name);
        if (offset > UINT32_MAX)
            Fail(name, "offset " + std::to_string(offset) + " does not fit 32 bits");
        // Stores the number given as the offset itself. No target is queued, so nothing checks
        // that it points at something in the blob.
        pointer.SetStoredOffset(static_cast<uint32_t>(offset));
    }

    void Following(const char* name, unsigned char* record, uint64_t offset, const Fields::Elements& elements,
                   Pointer32Base* pointer) override
    {
        if (collecting_)
        {
            // Second walk: the counts are final, so the offsets are.
            if (collecting_->next >= collecting_->items.size())
                Fail(name, "the record's following arrays changed between its walks");
            // Items are matched by order alone: the n-th Following call of this walk belongs to
            // the n-th item of the first. `record` can be measured against blob_ because nothing
            // resizes the blob between or during the two walks.
            collecting_->items[collecting_->next++].at = static_cast<size_t>(record - blob_.data()) + offset;
            return;
        }
        // PlaceFollowing puts these elements back to back at a fixed step, which leaves no room
        // for data behind each one.
        if (frames_.empty() || !frames_.back().allowed)
            Fail(name, "elements of a following array cannot have following data of their own");
        const json* v = Take(name);
        FollowingItem item;
        item.path = Path(name);
        item.info = &elements.type;
        item.count = ArrayLength(name, v, elements);
        item.value = item.count ? *v : json::array();
        // Kept as an offset, since the blob is resized before PlaceFollowing fills this field in.
        item.pointer = pointer ? Offset(pointer) : kNone;
        item.base = base_;
        frames_.back().items.push_back(std::move(item));
    }

    void Nested(const char* name, Pointer32Base& pointer, const Fields::TypeInfo& type, NumberRef size) override
    {
        if (collecting_)
            return;
        const json* v = Take(name);
        // A missing value still produces a nested blob, written from an empty object.
        Pending item = Make(Kind::NESTED, &pointer, name, v && !v->is_null() ? *v : kEmptyObject);
        item.info = &type;
        // The size is known only when the nested blob has been written, so the place of its field
        // is kept until then.
        item.size = {Offset(size.bytes), size.size};
        pending_.push_back(std::move(item));
    }

    void BeginOrigin(Pointer32Base& origin) override
    {
        if (collecting_)
            return;
        origins_.push_back(origin_);
        // Only the location of the reference is noted, because its target may not be placed yet.
        // The origin before it waits on origins_ until EndOrigin.
        origin_ = {Offset(&origin), base_, true};
    }

    void EndOrigin() override
    {
        if (collecting_)
            return;
        origin_ = origins_.back();
        origins_.pop_back();
    }

    void CountCopy(const char*, NumberRef copy, NumberRef count) override
    {
        // Copies what the count field holds at this moment of the first walk, so a count stored
        // later in the walk would not reach the copy.
        if (!collecting_)
            StoreNumber(copy, LoadNumber(count));
    }

    // Set on both walks: the second one sees the final counts.
    void RecordSize(const char* name, NumberRef size, uint64_t extent) override
    {
        if (extent > INT32_MAX)
            Fail(name, "the record and its arrays take more than 2 GiB");
        StoreNumber(size, extent);
    }

    // On both walks: counts that the rule reads are final on the second.
    void Require(const char* name, bool holds, const char* why) override
    {
        if (!holds)
            Fail(name, why);
    }

    void View(const char* name, be<uint32_t>& offset, const Fields::TypeInfo& type) override
    {
        if (collecting_)
            return;
        // Without an origin, Place would have nothing to count the block's offset from.
        if (!origin_.set)
            Fail(name, "is a block offset outside any origin");
        const json* v = Take(name);
        Pending item = Make(Kind::VIEW, &offset, name, v && !v->is_null() ? *v : kEmptyObject);
        item.info = &type;
        pending_.push_back(std::move(item));
    }

private:
    static constexpr size_t kNone = SIZE_MAX;

    enum class Kind
    {
        TEXT,     // text of a reference
        ELEMENTS, // the elements of a reference (an array for counted ones)
        RECORD,   // an event's parameter record
        NESTED,   // a nested blob, written on its own and copied in
        VIEW,     // a block at an offset from an origin
    };

    // Where block offsets count from: the target of the reference at `field`,
    // whose offset counts from `fieldBase`; resolved when the block is placed.
    struct Origin
    {
        size_t field = 0;
        size_t fieldBase = 0;
        bool set = false;
    };

    struct Slot
    {
        size_t at;
        uint8_t size;
    };

    // A target whose place is decided after the record that refers to it.
    struct Pending
    {
        Kind kind;
        size_t field;      // blob offset of the field that locates the target
        size_t base;       // what that field's offset counts from
        Origin origin;     // block offsets in effect where the item was made
        std::string path;  // for messages
        json value;        // the target's JSON (an array of elements for ELEMENTS)
        const Fields::TypeInfo* info = nullptr;
        const Schema::RecordType* record = nullptr;
        uint64_t count = 1;
        Slot size{};       // NESTED: the size field
    };

    // One following array, read in a record's first walk and placed after its second.
    struct FollowingItem
    {
        std::string path;
        const Fields::TypeInfo* info;
        uint64_t count;
        json value;
        size_t pointer; // the field pointed at the array, or kNone
        size_t base;
        size_t at = 0;  // from the second walk
    };

    // The following arrays of one element being visited.
    struct Frame
    {
        bool allowed;
        std::vector<FollowingItem> items;
        size_t next = 0;
    };

    // One level of the JSON being read. In an array, values are handed out by position and `index`
    // is the next one; in an object they are looked up by name and `used` collects the names
    // found, for Pop to compare.
    struct Context
    {
        // Not owned: the JSON has to stay alive until the matching Pop.
        const json* value;
        bool array;
        size_t index;
        std::set<std::string> used;
        std::string path;
    };

    static inline const json kEmptyObject = json::object();
    static inline const json kEmptyArray = json::array();

    size_t Offset(const void* p) const { return static_cast<const uint8_t*>(p) - blob_.data(); }

    // Takes the JSON by value because the item is placed after the current visit, when the array
    // that VisitElement builds or the item that Place is working on is gone. Base and origin are
    // saved for the same reason.
    Pending Make(Kind kind, const void* field, const char* name, json value) const
    {
        Pending item{kind, Offset(field), base_, origin_, Path(name), std::move(value)};
        return item;
    }

    size_t Allocate(size_t size, size_t align)
    {
        // Rounds the end of the blob up to the alignment: with 18 bytes and an alignment of 16 the
        // target goes to (18 + 15) / 16 * 16 = 32, and the 14 bytes between become zeros. Pointers
        // into blob_ taken before this call may no longer hold.
        const size_t at = (blob_.size() + align - 1) / align * align;
        blob_.resize(at + size, 0);
        return at;
    }

    void StoreOffset(size_t field, size_t target, size_t from, const std::string& path)
    {
        // Offsets are unsigned and count forwards, so a target before its base cannot be
        // expressed. A target at 48 with a base of 32 is stored as 16.
        if (target < from || target - from > UINT32_MAX)
            throw RecordError(path + ": target lies outside the 32-bit range of its offset");
        Endian::StoreBig<uint32_t>(blob_.data() + field, static_cast<uint32_t>(target - from));
    }

    // The length of an array value: stored in its count field, or checked against
    // a count listed before it.
    uint64_t ArrayLength(const char* name, const json* v, const Fields::Elements& elements)
    {
        if (v && !v->is_null() && !v->is_array())
            Fail(name, "expected an array");
        const uint64_t n = v && !v->is_null() ? v->size() : 0;
        // A count field is filled from the JSON, so the user does not write the length. Without
        // one, the length was given by an earlier field and the array has to agree with it, which
        // makes a missing array valid only for a count of 0.
        if (elements.countField)
        {
            // A one-byte count field refuses 256 elements, as 256 >> 8 is 1.
            if (elements.countField->size < 8 && n >> (elements.countField->size * 8))
                Fail(name, "too many elements for the count field");
            StoreNumber(*elements.countField, n);
        }
        else if (n != elements.count)
            Fail(name, "has " + std::to_string(n) + " elements where its count (a field listed before it) says " +
                           std::to_string(elements.count));
        return n;
    }

    void Drain()
    {
        while (!pending_.empty())
        {
            // Moved out before it is placed, since placing it may queue more items. These join the
            // back, so targets are laid out in the order their references were visited, level by
            // level.
            Pending item = std::move(pending_.front());
            pending_.pop_front();
            Place(item);
        }
    }

    void Place(Pending& item)
    {
        // Both still belong to whatever was visited last. They must be set before the visit,
        // because items made during it copy them.
        base_ = item.base;
        origin_ = item.origin;
        switch (item.kind)
        {
        case Kind::RECORD:
        {
            const size_t at = Allocate(item.record->size, item.record->align);
            StoreOffset(item.field, at, item.base, item.path);
            VisitRecord(*item.record, at, item.value, item.path);
            break;
        }
        case Kind::TEXT:
        {
            const std::string text = item.value.get<std::string>();
            const size_t at = Allocate(text.size() + 1, 1);
            std::memcpy(blob_.data() + at, text.c_str(), text.size() + 1);
            StoreOffset(item.field, at, item.base, item.path);
            break;
        }
        case Kind::ELEMENTS:
        {
            // One element after another, each followed by its own following
            // data (fixed-size elements lie back to back all the same).
            Push(&item.value, true, nullptr, item.path);
            for (uint64_t i = 0; i < item.count; ++i)
            {
                // References inside an element are queued and not placed here, so nothing but the
                // element's own following data can come between it and the next one.
                // Reader::PutElements relies on this when it steps from element to element.
                const size_t at = Allocate(item.info->size, i == 0 ? item.info->placeAlign : item.info->align);
                if (i == 0)
                    StoreOffset(item.field, at, item.base, item.path);
                WithFollowing(true, [&] { item.info->visit(blob_.data() + at, *this); });
            }
            Pop();
            break;
        }
        case Kind::NESTED:
        {
            std::vector<uint8_t> bytes;
            // A separate Writer with its own blob makes the offsets inside count from the nested
            // blob's start, so its bytes can be copied in without adjusting them.
            Writer nested(bytes, resolver_);
            nested.WriteElement(*item.info, item.value, keys_.empty() ? 0 : keys_.back(), item.path);
            // A nested blob starts on a 16-byte boundary, as a blob of its own does.
            const size_t at = Allocate(bytes.size(), std::max<size_t>(16, item.info->placeAlign));
            std::memcpy(blob_.data() + at, bytes.data(), bytes.size());
            StoreOffset(item.field, at, item.base, item.path);
            // With a one-byte size field, 255 bytes pass and 256 do not.
            if (item.size.size < 8 && bytes.size() >> (item.size.size * 8))
                throw RecordError(item.path + ": nested blob of " + std::to_string(bytes.size()) +
                                  " bytes is too big for its size field");
            // The address is worked out again from the saved offset, because Allocate may have
            // moved the blob.
            StoreNumber({blob_.data() + item.size.at, item.size.size, NumberKind::UNSIGNED}, bytes.size());
            break;
        }
        case Kind::VIEW:
        {
            const size_t at = Allocate(item.info->size, std::max<size_t>(16, item.info->placeAlign));
            // Finds the origin's target by reading the offset already stored in its reference, so
            // that reference has to be placed before this item. If the field holds 0, the origin
            // is the base of that reference.
            const size_t origin =
                item.origin.fieldBase + Endian::LoadBig<uint32_t>(blob_.data() + item.origin.field);
            StoreOffset(item.field, at, origin, item.path);
            // References inside the block count from the block's start, not from the base of the
            // record that holds the block.
            base_ = at;
            VisitElement(*item.info, at, item.value, item.path);
            break;
        }
        }
    }

    void VisitRecord(const Schema::RecordType& type, size_t at, const json& value, const std::string& path = "")
    {
        if (!value.is_object())
            throw RecordError((path.empty() ? std::string(type.name) : path) + ": expected an object");
        // The key is pushed for the length of the visit so that a type key left out inside this
        // record becomes the record's own.
        keys_.push_back(type.key);
        Push(&value, false, nullptr, path.empty() ? type.name : path);
        WithFollowing(true, [&] { type.visit(blob_.data() + at, *this); });
        Pop();
        keys_.pop_back();
    }

    // One element at `at` (a nested blob's record or a block) and its following data.
    void VisitElement(const Fields::TypeInfo& info, size_t at, const json& value, const std::string& path)
    {
        // An element's visit takes its value as the next one of an array, so the single value is
        // wrapped. The wrapper lives only until this method returns, which is why queued items
        // hold copies.
        const json values = json::array({value});
        Push(&values, true, nullptr, path);
        WithFollowing(true, [&] { info.visit(blob_.data() + at, *this); });
        Pop();
    }

    // Visits an element, then lays out the arrays that follow it. The counts that
    // decide where they go are only all known once the element's fields are
    // written, so a second walk (which only collects the arrays' offsets) follows.
    template <class Visit>
    void WithFollowing(bool allowed, Visit visit)
    {
        frames_.push_back({allowed, {}});
        visit();
        // Moved out of frames_ because placing the arrays pushes new frames, which could move or
        // replace this one.
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.items.empty())
            return;
        // The handlers that take JSON values return at once while this is set, so array positions
        // do not advance twice. RecordSize and Require still run, now with the final counts.
        collecting_ = &frame; // every operation but Following does nothing
        visit();
        // Must be cleared before the arrays are placed, as their elements need a real first walk
        // that writes fields.
        collecting_ = nullptr;
        for (FollowingItem& item : frame.items)
            PlaceFollowing(item);
    }

    void PlaceFollowing(FollowingItem& item)
    {
        // Starting exactly at the end is allowed, and a gap is filled with zeros: with 52 bytes in
        // the blob, an array at 56 gets four zero bytes before it. Starting earlier would
        // overwrite the record or the array placed before.
        if (item.at < blob_.size())
            throw RecordError(item.path + ": following data would overlap what the blob holds before it");
        blob_.resize(item.at + item.info->size * item.count, 0);
        base_ = item.base;
        if (item.pointer != kNone)
            StoreOffset(item.pointer, item.at, item.base, item.path);
        Push(&item.value, true, nullptr, item.path);
        // The whole array was sized above, so each element's address is a plain multiple of its
        // size. `false` makes Following refuse data behind these elements.
        for (uint64_t i = 0; i < item.count; ++i)
            WithFollowing(false, [&] { item.info->visit(blob_.data() + item.at + i * item.info->size, *this); });
        Pop();
    }

    const json* Take(const char* name)
    {
        Context& c = contexts_.back();
        if (c.array)
        {
            // The position advances even past the end. Short arrays thus yield nullptr for the
            // remaining elements, and Path still names the right one.
            const size_t i = c.index++;
            return i < c.value->size() ? &(*c.value)[i] : nullptr;
        }
        if (!name)
            return nullptr;
        auto it = c.value->find(name);
        if (it == c.value->end())
            return nullptr;
        // Counts as used even if the value is null, so an explicit null is not reported as
        // unknown.
        c.used.insert(name);
        return &*it;
    }

    void Push(const json* value, bool array, const char* name, const std::string& path = "")
    {
        std::string p = !path.empty() ? path : Path(name);
        contexts_.push_back({value, array, 0, {}, p});
    }

    void Pop()
    {
        Context& c = contexts_.back();
        // Names that no field asked for are most likely typing mistakes and end the write. Arrays
        // are skipped: their lengths were checked when they were read.
        if (!c.array)
        {
            for (auto it = c.value->begin(); it != c.value->end(); ++it)
            {
                if (!c.used.count(it.key()))
                    throw RecordError(c.path + ": unknown field '" + it.key() + "'");
            }
        }
        contexts_.pop_back();
    }

    std::string Path(const char* name) const
    {
        if (contexts_.empty())
            return name ? name : "";
        const Context& c = contexts_.back();
        // Take has already moved on when a message is made, hence index - 1: after the first
        // element is taken the index is 1 and the path says [0]. Before any Take it says [0] too.
        if (c.array)
            return c.path + "[" + std::to_string(c.index == 0 ? 0 : c.index - 1) + "]";
        return c.path + "." + (name ? name : "?");
    }

    [[noreturn]] void Fail(const char* name, const std::string& why) const
    {
        throw RecordError(Path(name) + ": " + why);
    }

    const json& Require(const json& v, const char* name) const
    {
        if (!v.is_number() && !v.is_boolean())
            Fail(name, "expected a number");
        return v;
    }

    template <class T>
    T Integer(const json& v, const char* name) const
    {
        if (v.is_boolean())
            return v.get<bool>() ? 1 : 0;
        // A stored id that is the xStrHash of a name (an animation state's).
        if (v.is_object() && v.size() == 1 && v.contains("hash"))
        {
            if (!v["hash"].is_string())
                Fail(name, "expected the name to hash");
            return static_cast<T>(xStrHash(v["hash"].get<std::string>().c_str()));
        }
        // A string-table key's hash (a text box's text).
        if (v.is_object() && v.size() == 1 && v.contains("key"))
        {
            if (!v["key"].is_string())
                Fail(name, "expected the string-table key to hash");
            return static_cast<T>(Util::StringHashBB(v["key"].get<std::string>().c_str()));
        }
        // True for signed and unsigned JSON integers but not for floating-point ones, so 2.0 is
        // refused below even though it is whole.
        if (v.is_number_integer())
            return v.get<T>();
        if (v.is_string())
        {
            const std::string s = v.get<std::string>();
            char* end = nullptr;
            // Base 0 lets the prefix decide: "0x10" is 16, "010" is 8 and "10" is 10. The check on
            // `end` refuses text behind the number, such as "10px".
            const unsigned long long x = std::strtoull(s.c_str(), &end, 0);
            if (!s.empty() && *end == 0)
                return static_cast<T>(x);
        }
        Fail(name, "expected a whole number");
    }

    uint64_t Unsigned(const json& v, const char* name) const
    {
        // nlohmann's is_number_integer holds for unsigned numbers as well, and one above INT64_MAX
        // would look negative through get<int64_t>(). The last test lets those pass.
        if (v.is_number_integer() && v.get<int64_t>() < 0 && !v.is_number_unsigned())
            Fail(name, "expected a whole number >= 0");
        return Integer<uint64_t>(v, name);
    }

    uint64_t UidOf(const json& v, const char* name) const
    {
        if (v.is_number_unsigned() || v.is_number_integer())
            return Unsigned(v, name);
        if (v.is_string())
        {
            const std::string s = v.get<std::string>();
            // The prefix separates numbers from names. A string of plain digits such as "123" is
            // treated as a name and goes to the resolver; as a number it has to be written without
            // quotes or in hex.
            if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)
                return Integer<uint64_t>(v, name);
            if (!resolver_)
                Fail(name, "no names are known here; give the uid as a number");
            return resolver_(s);
        }
        Fail(name, "expected a uid (number, \"0x...\" or a name)");
    }

    void CheckKeys(const json& v, std::initializer_list<const char*> allowed, const char* name) const
    {
        // `v` must be an object, since key() is not available for the elements of an array; Event
        // checks this before it calls.
        for (auto it = v.begin(); it != v.end(); ++it)
        {
            bool ok = false;
            for (const char* a : allowed)
                ok = ok || it.key() == a;
            if (!ok)
                Fail(name, "unknown member '" + it.key() + "'");
        }
    }

    std::vector<uint8_t>& blob_;
    // Held by reference like the blob, so both have to outlive the writer. Nested writers share
    // this same resolver.
    const UidResolver& resolver_;
    std::deque<Pending> pending_;
    std::vector<Context> contexts_;
    std::vector<uint32_t> keys_; // key of each record being written, for its header's baseType
    std::vector<Frame> frames_;  // elements being visited that may have following data
    Frame* collecting_ = nullptr; // set during an element's second walk
    size_t base_ = 0;            // what the offsets of the element being visited count from
    Origin origin_;
    std::vector<Origin> origins_;
};

// Visits a record where it lies in memory and asks each pointer field for its target through
// GetRaw. Text, arrays and blocks are read on the spot, so the call stack keeps the order that
// Writer needs a queue for, and base_ and extent_ are saved and restored around each level.
class Reader : public Fields::DynamicVisitor
{
public:
    json Read(const Schema::RecordType& type, void* record)
    {
        // Offset values of the top record are measured from here until PutBlock changes the base
        // for a block.
        base_ = static_cast<char*>(record);
        json out = json::object();
        out_.Push(&out);
        type.visit(record, *this);
        out_.Pop();
        return out;
    }

    void Number(const char* name, NumberRef ref) override
    {
        const uint64_t bits = LoadNumber(ref);
        switch (ref.kind)
        {
        case NumberKind::BOOL: Put(name, bits != 0); break;
        case NumberKind::FLOAT:
            // JSON numbers are doubles here; widening a float to double is exact, so writing the
            // value back gives the same four bytes.
            Put(name, ref.size == 4 ? json(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits))))
                                    : json(std::bit_cast<double>(bits)));
            break;
        case NumberKind::SIGNED:
        {
            // Moves the field's top bit to bit 63 so that shifting back fills in the sign: for one
            // byte the shift is 56 and 0xFF becomes -1.
            const int shift = 64 - ref.size * 8;
            const int64_t value = static_cast<int64_t>(bits << shift) >> shift;
            const Fields::EnumName* member = ref.names ? ref.names->Find(value) : nullptr;
            Put(name, member ? json(std::string(member->name)) : json(value));
            break;
        }
        case NumberKind::UNSIGNED:
        {
            const Fields::EnumName* member = ref.names ? ref.names->Find(static_cast<int64_t>(bits)) : nullptr;
            Put(name, member ? json(std::string(member->name)) : json(bits));
            break;
        }
        }
    }

    // Written as "0x..." text, the form that Writer::UidOf reads as a number without asking the
    // resolver.
    void Uid(const char* name, Sext::uid& id) override { Put(name, HexText(id.Get())); }

    void TypeKey(const char* name, be<uint32_t>& baseType) override
    {
        const uint32_t tid = baseType.get();
        Put(name, tid < Util::RTTID_TYPE_COUNT ? json(Util::g_rttidDataTable[tid].tidName) : json(tid));
    }

    void Event(const char* name, Sext::EventWithParams& event) override
    {
        json e = json::object();
        const uint32_t id = static_cast<uint32_t>(event.type.get());
        const Schema::RecordType* record = Schema::FindEventParamsType(id);
        // A key that is the hash of its parameter record's name is a leaf's type.
        if (record && xStrHash(record->name) == id)
            e["type"] = record->name;
        else
            e["event"] = id;
        // "params" is null both for a null pointer and for an id with no registered record, whose
        // layout would be unknown. Writer takes null as no parameters.
        if (record && event.v.GetRaw())
        {
            json params = json::object();
            // `params` is filled through a pointer on the stack, so it must be popped before it is
            // moved into `e`.
            out_.Push(&params);
            record->visit(event.v.GetRaw(), *this);
            out_.Pop();
            e["params"] = std::move(params);
        }
        else
            e["params"] = nullptr;
        Put(name, std::move(e));
    }

    void BeginStruct(const char* name) override { Open(name, json::object()); }
    void EndStruct() override { out_.Pop(); }
    void BeginFixedArray(const char* name, size_t) override { Open(name, json::array()); }
    void EndFixedArray() override { out_.Pop(); }

    void Reference(const char* name, Pointer32Base& pointer, const Fields::Elements& elements, bool) override
    {
        char* at = static_cast<char*>(pointer.GetRaw());
        // Null stands for an absent target and for an empty counted array alike.
        // Writer::ArrayLength reads null as length 0, so an empty array survives the way back.
        if (elements.type.text)
            Put(name, at ? json(std::string(at)) : json(nullptr));
        else if (!at || (elements.array && elements.count == 0))
            Put(name, nullptr);
        else
            PutElements(name, elements, at);
    }

    void Offset(const char* name, Pointer32Base& pointer, bool) override
    {
        // As stored: the distance from the base; 0 (or none) reads as null.
        const char* at = static_cast<const char*>(pointer.GetRaw());
        Put(name, at && at != base_ ? json(static_cast<uint64_t>(at - base_)) : json(nullptr));
    }

    void Following(const char* name, unsigned char* record, uint64_t offset, const Fields::Elements& elements,
                   Pointer32Base*) override
    {
        // Only arrays behind the current array element count towards its length. A record reached
        // from inside it, such as an event's parameters, is visited with the same extent_ and must
        // not stretch it.
        if (reinterpret_cast<char*>(record) == extent_.record)
            extent_.end = std::max(extent_.end, offset + elements.count * elements.type.size);
        if (elements.count == 0)
            Put(name, nullptr);
        else
            PutElements(name, elements, reinterpret_cast<char*>(record) + offset);
    }

    void Nested(const char* name, Pointer32Base& pointer, const Fields::TypeInfo& type, NumberRef) override
    {
        // The stored size is not needed for reading, because the type's own visit finds the end of
        // the data.
        PutBlock(name, type, static_cast<char*>(pointer.GetRaw()));
    }

    void BeginOrigin(Pointer32Base& origin) override { origins_.push_back(static_cast<char*>(origin.GetRaw())); }
    void EndOrigin() override { origins_.pop_back(); }

    void View(const char* name, be<uint32_t>& offset, const Fields::TypeInfo& type) override
    {
        // Counts from the innermost origin, so this has to be called between BeginOrigin and
        // EndOrigin.
        PutBlock(name, type, origins_.back() + offset.get());
    }

private:
    void Put(const char* name, json value) { out_.Put(name, std::move(value)); }
    void Open(const char* name, json empty) { out_.Open(name, std::move(empty)); }

    // Elements one after another, each as long as its following data makes it.
    void PutElements(const char* name, const Fields::Elements& elements, char* at)
    {
        const size_t align = elements.type.align;
        json values = json::array();
        out_.Push(&values);
        for (uint64_t i = 0; i < elements.count; ++i)
        {
            const Extent outer = extent_;
            // The end starts at the fixed size and Following raises it while the element is
            // visited. An element with no arrays behind it keeps the fixed size.
            extent_ = {at, elements.type.size};
            elements.type.visit(at, *this);
            // Steps over the following data and up to the next aligned place: an element ending at
            // 18 with an alignment of 8 makes a step of (18 + 7) / 8 * 8 = 24. This mirrors the
            // placement in Writer::Place.
            at += (extent_.end + align - 1) / align * align;
            extent_ = outer;
        }
        // Must come before Put, which would otherwise add the list to itself and not to the
        // container around it.
        out_.Pop();
        // A single target was collected in a list of one and is unwrapped here. This needs at
        // least one element, which the callers see to by checking for a count of 0 or passing 1.
        Put(name, elements.array ? std::move(values) : std::move(values[0]));
    }

    // A nested blob or block, whose offsets count from its own start.
    void PutBlock(const char* name, const Fields::TypeInfo& type, char* at)
    {
        // Offsets in the block count from `at`, as Writer does by setting base_ for a view or
        // using a fresh blob for a nested one. The old base is put back for the fields that come
        // after.
        char* outer = base_;
        base_ = at;
        PutElements(name, {type, 1, nullptr, false}, at);
        base_ = outer;
    }

    // How far the element at `record` reaches, its following arrays included. With `record` null,
    // as for the top record, no array matches it and nothing is tracked.
    struct Extent
    {
        const char* record = nullptr;
        uint64_t end = 0; // bytes from `record`
    };

    JsonBuilder out_;
    Extent extent_;        // of the array element being read
    char* base_ = nullptr; // what the offsets of the record being read counted from
    std::vector<char*> origins_;
};

} // namespace

void JsonBuilder::Put(const char* name, nlohmann::json value)
{
    // The container on top decides what happens to the name: an array ignores it and appends, an
    // object needs it as the key, and a second value under the same key replaces the first.
    nlohmann::json& top = *stack_.back();
    if (top.is_array())
        top.push_back(std::move(value));
    else
        top[name] = std::move(value);
}

void JsonBuilder::Open(const char* name, nlohmann::json empty)
{
    nlohmann::json& top = *stack_.back();
    if (top.is_array())
    {
        top.push_back(std::move(empty));
        // The pointer into the parent holds because later values go to the new top; the parent
        // gets no further element, which could move this one, until Pop has removed it.
        stack_.push_back(&top.back());
    }
    else
    {
        top[name] = std::move(empty);
        stack_.push_back(&top[name]);
    }
}

std::vector<uint8_t> WriteRecord(const Schema::RecordType& type, const nlohmann::json& value,
                                 const UidResolver& resolveUid)
{
    std::vector<uint8_t> blob;
    // The temporary Writer lives to the end of this statement, and WriteTop drains the queue
    // before it returns, so the blob is complete when it is handed back.
    Writer(blob, resolveUid).WriteTop(type, value);
    return blob;
}

nlohmann::json ReadRecord(const Schema::RecordType& type, void* record)
{
    // `record` is read through its pointers, so they must be usable in memory as they stand.
    return Reader().Read(type, record);
}

} // namespace Tools
