// Writing records from JSON and reading fixed records back into JSON, both by
// walking the record's field list through Fields::DynamicVisitor.
#include "Tools/Records/RecordJson.h"

#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"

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
    char text[24];
    snprintf(text, sizeof text, "0x%" PRIX64, v);
    return text;
}

// The type key that a type name stands for (keys of the type table).
uint32_t KeyOfTypeName(const std::string& name)
{
    Util::RTTID_TableInit();
    const int tid = Util::RTTID_FindName(name.c_str());
    if (tid < 0)
        throw RecordError("unknown type name '" + name + "'");
    return Util::g_rttidDataTable[tid].wmlType;
}

class Writer : public Fields::DynamicVisitor
{
public:
    Writer(std::vector<uint8_t>& blob, const UidResolver& resolver) : blob_(blob), resolver_(resolver) {}

    void WriteTop(const Schema::RecordType& type, const json& value)
    {
        blob_.assign(type.size, 0);
        VisitRecord(type, 0, value);
        while (!pending_.empty())
        {
            Pending item = std::move(pending_.front());
            pending_.pop_front();
            Place(item);
        }
    }

    void Number(const char* name, NumberRef ref) override
    {
        const json* v = Take(name);
        if (!v || v->is_null())
            return;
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
            if (ref.size < 8 && x >> (ref.size * 8))
                Fail(name, "value " + std::to_string(x) + " does not fit " + std::to_string(ref.size) + " bytes");
            StoreNumber(ref, x);
            break;
        }
        }
    }

    void Uid(const char* name, Sext::uid& id) override
    {
        const json* v = Take(name);
        if (!v || v->is_null())
            return;
        id.internalUid = UidOf(*v, name);
    }

    void TypeKey(const char* name, be<uint32_t>& baseType) override
    {
        const json* v = Take(name);
        if (!v || v->is_null())
            baseType = keys_.back();
        else if (v->is_string())
            baseType = KeyOfTypeName(v->get<std::string>());
        else
            baseType = static_cast<uint32_t>(Unsigned(*v, name));
    }

    void Event(const char* name, Sext::EventWithParams& event) override
    {
        const json* v = Take(name);
        if (!v || v->is_null())
            return;
        if (!v->is_object())
            Fail(name, "an event is {\"event\": ..., \"params\": ...}");
        CheckKeys(*v, {"event", "params"}, name);
        uint32_t id = 0;
        if (v->contains("event"))
        {
            const json& e = (*v)["event"];
            id = e.is_string() ? Util::EventId(e.get<std::string>().c_str()) : static_cast<uint32_t>(Unsigned(e, name));
        }
        event.type = static_cast<int32_t>(id);
        if (!v->contains("params") || (*v)["params"].is_null())
            return;
        json params = (*v)["params"];
        const Schema::RecordType* record = nullptr;
        if (params.contains("record"))
        {
            const std::string recordName = params["record"].get<std::string>();
            record = Schema::FindRecordType(recordName.c_str());
            if (!record)
                Fail(name, "unknown parameter record '" + recordName + "'");
            params.erase("record");
        }
        else if (!(record = Schema::FindRecordType(id)))
            Fail(name, "no parameter record is registered for event id " + HexText(id) + "; name one with \"record\"");
        pending_.push_back({Offset(&event.v), Path(name), nullptr, record, 1, std::move(params)});
    }

    void BeginStruct(const char* name) override
    {
        const json* v = Take(name);
        if (v && !v->is_null() && !v->is_object())
            Fail(name, "expected an object");
        Push(v && !v->is_null() ? v : &kEmptyObject, false, name);
    }

    void EndStruct() override { Pop(); }

    void BeginFixedArray(const char* name, size_t count) override
    {
        const json* v = Take(name);
        if (v && !v->is_null() && (!v->is_array() || v->size() > count))
            Fail(name, "expected an array of at most " + std::to_string(count) + " elements");
        Push(v && !v->is_null() ? v : &kEmptyArray, true, name);
    }

    void EndFixedArray() override { Pop(); }

    void Reference(const char* name, Pointer32Base& pointer, const Fields::TypeInfo& target, NumberRef* countField,
                   uint64_t, bool) override
    {
        const json* v = Take(name);
        if (!v || v->is_null())
        {
            if (countField)
                StoreNumber(*countField, 0);
            return; // stored 0: the blob's start, or none for an optional reference
        }
        if (target.text)
        {
            if (!v->is_string())
                Fail(name, "expected text");
            pending_.push_back({Offset(&pointer), Path(name), &target, nullptr, 1, *v});
            return;
        }
        if (countField)
        {
            if (!v->is_array())
                Fail(name, "expected an array");
            const uint64_t n = v->size();
            if (countField->size < 8 && n >> (countField->size * 8))
                Fail(name, "too many elements for the count field");
            StoreNumber(*countField, n);
            if (n != 0)
                pending_.push_back({Offset(&pointer), Path(name), &target, nullptr, n, *v});
            return;
        }
        pending_.push_back({Offset(&pointer), Path(name), &target, nullptr, 1, json::array({*v})});
    }

private:
    struct Pending
    {
        size_t field;       // offset of the reference in the blob
        std::string path;   // for messages
        const Fields::TypeInfo* info;
        const Schema::RecordType* record; // a whole record (event parameters)
        uint64_t count;
        json value;         // the target's JSON (an array of elements for info)
    };

    struct Context
    {
        const json* value;
        bool array;
        size_t index;
        std::set<std::string> used;
        std::string path;
    };

    static inline const json kEmptyObject = json::object();
    static inline const json kEmptyArray = json::array();

    size_t Offset(const void* p) const { return static_cast<const uint8_t*>(p) - blob_.data(); }

    size_t Allocate(size_t size, size_t align)
    {
        const size_t at = (blob_.size() + align - 1) / align * align;
        blob_.resize(at + size, 0);
        return at;
    }

    void Place(Pending& item)
    {
        Pointer32Base* field;
        if (item.record)
        {
            const size_t at = Allocate(item.record->size, item.record->align);
            field = reinterpret_cast<Pointer32Base*>(blob_.data() + item.field);
            field->SetStoredOffset(static_cast<uint32_t>(at));
            VisitRecord(*item.record, at, item.value, item.path);
            return;
        }
        if (item.info->text)
        {
            const std::string text = item.value.get<std::string>();
            const size_t at = Allocate(text.size() + 1, 1);
            std::memcpy(blob_.data() + at, text.c_str(), text.size() + 1);
            reinterpret_cast<Pointer32Base*>(blob_.data() + item.field)->SetStoredOffset(static_cast<uint32_t>(at));
            return;
        }
        const size_t at = Allocate(item.info->size * item.count, item.info->align);
        reinterpret_cast<Pointer32Base*>(blob_.data() + item.field)->SetStoredOffset(static_cast<uint32_t>(at));
        Push(&item.value, true, nullptr, item.path);
        for (uint64_t i = 0; i < item.count; ++i)
            item.info->visit(blob_.data() + at + i * item.info->size, *this);
        Pop();
    }

    void VisitRecord(const Schema::RecordType& type, size_t at, const json& value, const std::string& path = "")
    {
        if (!value.is_object())
            throw RecordError((path.empty() ? std::string(type.name) : path) + ": expected an object");
        keys_.push_back(type.key);
        Push(&value, false, nullptr, path.empty() ? type.name : path);
        type.visit(blob_.data() + at, *this);
        Pop();
        keys_.pop_back();
    }

    const json* Take(const char* name)
    {
        Context& c = contexts_.back();
        if (c.array)
        {
            const size_t i = c.index++;
            return i < c.value->size() ? &(*c.value)[i] : nullptr;
        }
        if (!name)
            return nullptr;
        auto it = c.value->find(name);
        if (it == c.value->end())
            return nullptr;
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
        if (v.is_number_integer())
            return v.get<T>();
        if (v.is_string())
        {
            const std::string s = v.get<std::string>();
            char* end = nullptr;
            const unsigned long long x = std::strtoull(s.c_str(), &end, 0);
            if (!s.empty() && *end == 0)
                return static_cast<T>(x);
        }
        Fail(name, "expected a whole number");
    }

    uint64_t Unsigned(const json& v, const char* name) const
    {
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
    const UidResolver& resolver_;
    std::deque<Pending> pending_;
    std::vector<Context> contexts_;
    std::vector<uint32_t> keys_; // key of each record being written, for its header's baseType
};

class Reader : public Fields::DynamicVisitor
{
public:
    json Read(const Schema::RecordType& type, void* record)
    {
        json out = json::object();
        stack_.push_back(&out);
        type.visit(record, *this);
        stack_.pop_back();
        return out;
    }

    void Number(const char* name, NumberRef ref) override
    {
        const uint64_t bits = LoadNumber(ref);
        switch (ref.kind)
        {
        case NumberKind::BOOL: Put(name, bits != 0); break;
        case NumberKind::FLOAT:
            Put(name, ref.size == 4 ? json(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits))))
                                    : json(std::bit_cast<double>(bits)));
            break;
        case NumberKind::SIGNED:
        {
            const int shift = 64 - ref.size * 8;
            Put(name, static_cast<int64_t>(bits << shift) >> shift);
            break;
        }
        case NumberKind::UNSIGNED: Put(name, bits); break;
        }
    }

    void Uid(const char* name, Sext::uid& id) override { Put(name, HexText(id.Get())); }

    void TypeKey(const char* name, be<uint32_t>& baseType) override
    {
        const uint32_t tid = baseType.get();
        Put(name, tid < Util::RTTID_TYPE_COUNT ? json(Util::g_rttidDataTable[tid].tidName) : json(tid));
    }

    void Event(const char* name, Sext::EventWithParams& event) override
    {
        json e = json::object();
        e["event"] = static_cast<uint32_t>(event.type.get());
        const Schema::RecordType* record = Schema::FindRecordType(static_cast<uint32_t>(event.type.get()));
        e["params"] = record && event.v.GetRaw() ? Reader().Read(*record, event.v.GetRaw()) : json(nullptr);
        Put(name, std::move(e));
    }

    void BeginStruct(const char* name) override { Open(name, json::object()); }
    void EndStruct() override { stack_.pop_back(); }
    void BeginFixedArray(const char* name, size_t) override { Open(name, json::array()); }
    void EndFixedArray() override { stack_.pop_back(); }

    void Reference(const char* name, Pointer32Base& pointer, const Fields::TypeInfo& target, NumberRef* countField,
                   uint64_t count, bool) override
    {
        char* at = static_cast<char*>(pointer.GetRaw());
        if (target.text)
        {
            Put(name, at ? json(std::string(at)) : json(nullptr));
            return;
        }
        if (countField && count == 0)
        {
            Put(name, json(nullptr));
            return;
        }
        if (!at)
        {
            Put(name, json(nullptr));
            return;
        }
        json elements = json::array();
        stack_.push_back(&elements);
        for (uint64_t i = 0; i < count; ++i)
            target.visit(at + i * target.size, *this);
        stack_.pop_back();
        Put(name, countField ? std::move(elements) : std::move(elements[0]));
    }

private:
    void Put(const char* name, json value)
    {
        json& top = *stack_.back();
        if (top.is_array())
            top.push_back(std::move(value));
        else
            top[name] = std::move(value);
    }

    void Open(const char* name, json empty)
    {
        json& top = *stack_.back();
        json* slot;
        if (top.is_array())
        {
            top.push_back(std::move(empty));
            slot = &top.back();
        }
        else
        {
            top[name] = std::move(empty);
            slot = &top[name];
        }
        stack_.push_back(slot);
    }

    std::vector<json*> stack_;
};

} // namespace

std::vector<uint8_t> WriteRecord(const Schema::RecordType& type, const nlohmann::json& value,
                                 const UidResolver& resolveUid)
{
    std::vector<uint8_t> blob;
    Writer(blob, resolveUid).WriteTop(type, value);
    return blob;
}

nlohmann::json ReadRecord(const Schema::RecordType& type, void* record)
{
    return Reader().Read(type, record);
}

} // namespace Tools
