// Properties that every registered record type must have: a field list that
// matches its stored layout, a unique key, and a writer round trip.
#include "Core/x/xStrHash.h"
#include "Engine/Util/RTTID.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/FixedRecordWalk.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <random>

namespace {

using json = nlohmann::json;

std::vector<const Schema::RecordType*> AllRecordTypes()
{
    std::vector<const Schema::RecordType*> types;
    for (const Schema::RecordType* t = Schema::FirstRecordType(); t; t = t->next)
        types.push_back(t);
    return types;
}

TEST(RecordTypes, KeysAreDistinctAndFindable)
{
    std::map<uint32_t, const char*> seen;
    for (const Schema::RecordType* t : AllRecordTypes())
    {
        auto [it, fresh] = seen.emplace(t->key, t->name);
        EXPECT_TRUE(fresh) << t->name << " and " << it->second << " share the key " << std::hex << t->key;
        EXPECT_EQ(Schema::FindRecordType(t->key), t) << t->name;
        EXPECT_EQ(Schema::FindRecordType(t->name)->key, t->key) << t->name << " by its name";
    }
}

// Marks the bytes of every leaf field of a record; the field list must cover the
// record without overlaps, leaving only alignment padding.
class LayoutProbe : public Fields::DynamicVisitor
{
public:
    LayoutProbe(const Schema::RecordType& type, unsigned char* record) : type_(type), record_(record)
    {
        owner_.assign(type.size, -1);
    }

    void Number(const char* name, Fields::NumberRef n) override { Mark(name, n.bytes, n.size); }
    void Uid(const char* name, Sext::uid& id) override { Mark(name, &id, 8); }
    void TypeKey(const char* name, be<uint32_t>& key) override { Mark(name, &key, 4); }
    void Event(const char* name, Sext::EventWithParams& e) override { Mark(name, &e, 8); }
    void BeginStruct(const char*) override {}
    void EndStruct() override {}
    void BeginFixedArray(const char*, size_t) override {}
    void EndFixedArray() override {}
    void Reference(const char* name, Pointer32Base& p, const Fields::Elements& e, bool) override
    {
        Mark(name, &p, 4);
        if (e.countField) // a counted reference owns its count field
            Mark(name, e.countField->bytes, e.countField->size);
    }
    void Offset(const char* name, Pointer32Base& p, bool) override { Mark(name, &p, 4); }
    void Following(const char* name, unsigned char*, uint64_t, const Fields::Elements& e, Pointer32Base* p) override
    {
        if (e.countField)
            Mark(name, e.countField->bytes, e.countField->size);
        if (p)
            Mark(name, p, 4);
    }
    void Nested(const char* name, Pointer32Base& p, const Fields::TypeInfo&, Fields::NumberRef size) override
    {
        Mark(name, &p, 4);
        Mark(name, size.bytes, size.size);
    }
    void BeginOrigin(Pointer32Base&) override {}
    void EndOrigin() override {}
    void View(const char* name, be<uint32_t>& offset, const Fields::TypeInfo&) override { Mark(name, &offset, 4); }
    void CountCopy(const char* name, Fields::NumberRef copy, Fields::NumberRef) override
    {
        Mark(name, copy.bytes, copy.size);
    }
    void Unused(void* at, size_t size) override { Mark("unused union bytes", at, size); }
    void RecordSize(const char* name, Fields::NumberRef size, uint64_t) override { Mark(name, size.bytes, size.size); }

    void CheckGaps()
    {
        // Every field sits at a multiple of its size (its alignment), so a gap of
        // filler is only legal when it is shorter than the field that follows it,
        // or trails the record within its own alignment.
        size_t i = 0;
        while (i < owner_.size())
        {
            if (owner_[i] != -1)
            {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < owner_.size() && owner_[end] == -1)
                ++end;
            const size_t gap = end - i;
            const size_t limit = end < owner_.size() ? sizes_[owner_[end]] : type_.align;
            EXPECT_LT(gap, limit) << type_.name << ": " << gap << " unlisted bytes at offset " << i
                                  << " (a field missing from its field list?)";
            i = end;
        }
    }

private:
    void Mark(const char* name, const void* at, size_t size)
    {
        const ptrdiff_t offset = static_cast<const unsigned char*>(at) - record_;
        ASSERT_TRUE(offset >= 0 && offset + size <= type_.size)
            << type_.name << ": field " << (name ? name : "?") << " lies outside the record";
        const int index = static_cast<int>(sizes_.size());
        sizes_.push_back(size);
        for (size_t b = 0; b < size; ++b)
        {
            EXPECT_EQ(owner_[offset + b], -1) << type_.name << ": field " << (name ? name : "?") << " overlaps another";
            owner_[offset + b] = index;
        }
    }

    const Schema::RecordType& type_;
    unsigned char* record_;
    std::vector<int> owner_; // per byte: index of the field covering it, -1 none
    std::vector<size_t> sizes_;
};

TEST(RecordTypes, FieldListsCoverTheStoredLayout)
{
    for (const Schema::RecordType* t : AllRecordTypes())
    {
        std::vector<unsigned char> zeroed(t->size + 16, 0);
        LayoutProbe probe(*t, zeroed.data());
        t->visit(zeroed.data(), probe);
        probe.CheckGaps();
    }
}

void Store(Fields::NumberRef n, uint64_t bits)
{
    for (int b = n.size - 1; b >= 0; --b, bits >>= 8)
        n.bytes[b] = static_cast<unsigned char>(bits);
}

// Makes up a value for every field of a record, in the form the reader gives back.
// The numbers it makes are also stored in its scratch copy of the record, so that
// selectors and counts read later in the field list see them.
class RandomValue : public Fields::DynamicVisitor
{
public:
    explicit RandomValue(std::mt19937& rng, int depth = 0) : rng_(rng), depth_(depth) {}

    // A record's value. Made up again while it draws a count that fields made up
    // before it give (a grid's sizes, say) past what a test can hold.
    json Make(const Schema::RecordType& type)
    {
        for (int attempt = 0;; ++attempt)
        {
            try
            {
                return MakeOnce(type);
            }
            catch (const CountTooLarge&)
            {
                if (depth_ != 0 || attempt == kAttempts)
                    throw;
            }
        }
    }

    void Number(const char* name, Fields::NumberRef n) override
    {
        // Enumerations with names: a member half the time, by name as the reader gives it.
        if (n.names && !n.names->All().empty() && Pick(2))
        {
            const Fields::EnumName& member = n.names->All()[Pick(static_cast<uint32_t>(n.names->All().size()))];
            Store(n, static_cast<uint64_t>(member.value));
            Put(name, std::string(member.name));
            return;
        }
        switch (n.kind)
        {
        case Fields::NumberKind::BOOL:
        {
            const bool b = Pick(2) == 1;
            Store(n, b);
            Put(name, b);
            break;
        }
        case Fields::NumberKind::FLOAT:
        {
            const float f = static_cast<float>(static_cast<int>(Pick(4000)) - 2000) / 8.0f;
            Store(n, n.size == 4 ? std::bit_cast<uint32_t>(f) : std::bit_cast<uint64_t>(static_cast<double>(f)));
            Put(name, static_cast<double>(f));
            break;
        }
        case Fields::NumberKind::SIGNED:
        {
            const int64_t half = n.size == 8 ? INT64_MAX / 2 : (int64_t(1) << (n.size * 8 - 1));
            const int64_t x = static_cast<int64_t>(rng_() % static_cast<uint64_t>(half)) * (Pick(2) ? -1 : 1);
            Store(n, static_cast<uint64_t>(x));
            PutInteger(name, n, x);
            break;
        }
        case Fields::NumberKind::UNSIGNED:
        {
            // Half of them small, so that selectors meet each of their variants.
            const uint64_t x = Pick(2) ? Pick(5)
                               : n.size == 8 ? (uint64_t(rng_()) << 32 | rng_())
                                             : uint64_t(rng_()) >> (32 - std::min<int>(32, n.size * 8));
            Store(n, x);
            PutInteger(name, n, x);
            break;
        }
        }
    }

    void Uid(const char* name, Sext::uid&) override
    {
        char text[24];
        snprintf(text, sizeof text, "0x%llX", (static_cast<unsigned long long>(rng_()) << 32) | rng_());
        Put(name, text);
    }

    void TypeKey(const char* name, be<uint32_t>&) override
    {
        Put(name, Util::g_rttidTypeRows[Pick(Util::RTTID_TYPE_COUNT)].tidName);
    }

    void Event(const char* name, Sext::EventWithParams&) override
    {
        json e = json::object();
        // Any record that an event's parameters can be.
        std::vector<const Schema::RecordType*> types;
        for (const Schema::RecordType* t : AllRecordTypes())
        {
            if (Schema::FindEventParamsType(t->key) == t)
                types.push_back(t);
        }
        if (depth_ < 2 && Pick(3) != 0)
        {
            const Schema::RecordType* params = types[Pick(static_cast<uint32_t>(types.size()))];
            // A key that hashes the record's name reads back as a leaf's type name.
            if (xStrHash(params->name) == params->key)
                e["type"] = params->name;
            else
                e["event"] = params->key;
            e["params"] = RandomValue(rng_, depth_ + 1).Make(*params);
        }
        else
        {
            uint32_t id;
            do
                id = rng_();
            while (Schema::FindRecordType(id));
            e["event"] = id;
            e["params"] = nullptr;
        }
        Put(name, e);
    }

    void BeginStruct(const char* name) override { Open(name, json::object()); }
    void EndStruct() override { out_.Pop(); }
    void BeginFixedArray(const char* name, size_t) override { Open(name, json::array()); }
    void EndFixedArray() override { out_.Pop(); }

    void Reference(const char* name, Pointer32Base&, const Fields::Elements& e, bool optional) override
    {
        if (e.type.text)
            Put(name, optional && Pick(4) == 0 ? json(nullptr) : json(std::string(Pick(12), 'a' + Pick(26))));
        else if (e.array)
            PutArray(name, e);
        else if (optional && Pick(4) == 0)
            Put(name, nullptr);
        else
            Put(name, Elements(e.type, 1)[0]);
    }

    // Undescribed bytes: the generator has no blob to point into.
    void Offset(const char* name, Pointer32Base&, bool) override { Put(name, nullptr); }

    void Following(const char* name, unsigned char*, uint64_t, const Fields::Elements& e, Pointer32Base*) override
    {
        PutArray(name, e);
    }

    void Nested(const char* name, Pointer32Base&, const Fields::TypeInfo& type, Fields::NumberRef) override
    {
        Put(name, Elements(type, 1)[0]);
    }

    void BeginOrigin(Pointer32Base&) override {}
    void EndOrigin() override {}

    void View(const char* name, be<uint32_t>&, const Fields::TypeInfo& type) override
    {
        Put(name, Elements(type, 1)[0]);
    }

private:
    struct CountTooLarge
    {
    };
    static constexpr uint64_t kMaxCount = 256;
    static constexpr int kAttempts = 1000;

    json MakeOnce(const Schema::RecordType& type)
    {
        json out = json::object();
        std::vector<unsigned char> scratch(type.size + 16, 0);
        out_ = {}; // a draw given up left its containers open
        out_.Push(&out);
        type.visit(scratch.data(), *this);
        out_.Pop();
        return out;
    }

    uint32_t Pick(uint32_t n) { return rng_() % n; }

    // A number, or the name of the enumeration member it is.
    template <class I>
    void PutInteger(const char* name, Fields::NumberRef n, I x)
    {
        const Fields::EnumName* member = n.names ? n.names->Find(static_cast<int64_t>(x)) : nullptr;
        if (member)
            Put(name, std::string(member->name));
        else
            Put(name, x);
    }

    // An array of a few elements (none deep down), its count stored when the
    // array owns it; an array whose count is listed elsewhere takes that count.
    void PutArray(const char* name, const Fields::Elements& e)
    {
        uint64_t n = e.count;
        if (e.countField)
        {
            n = depth_ < 2 ? Pick(4) : 0;
            Store(*e.countField, n);
        }
        // A count listed elsewhere comes from fields made up before it: an array's
        // count, a byte of a key (an instance parameter's word count, up to 256) or
        // the product of a grid's sizes, which the record's next draw may make
        // smaller.
        if (n > kMaxCount)
            throw CountTooLarge{};
        Put(name, n == 0 ? json(nullptr) : Elements(e.type, n));
    }

    json Elements(const Fields::TypeInfo& type, uint64_t n)
    {
        json elements = json::array();
        std::vector<unsigned char> scratch(type.size * n + 16, 0);
        RandomValue inner(rng_, depth_ + 1);
        inner.out_.Push(&elements);
        for (uint64_t i = 0; i < n; ++i)
            type.visit(scratch.data() + i * type.size, inner);
        return elements;
    }

    void Put(const char* name, json value) { out_.Put(name, std::move(value)); }
    void Open(const char* name, json empty) { out_.Open(name, std::move(empty)); }

    std::mt19937& rng_;
    int depth_;
    Tools::JsonBuilder out_;
};

TEST(RecordTypes, WriterRoundTripReadsBackEveryField)
{
    Util::RTTID_TableInit();
    std::mt19937 rng(1234);
    for (const Schema::RecordType* t : AllRecordTypes())
    {
        for (int round = 0; round < 8; ++round)
        {
            const json value = RandomValue(rng).Make(*t);
            const std::vector<uint8_t> bytes = Tools::WriteRecord(*t, value);
            std::vector<uint64_t> storage(bytes.size() / 8 + 2);
            char* data = reinterpret_cast<char*>(storage.data());
            if (!bytes.empty())
                std::memcpy(data, bytes.data(), bytes.size());

            std::string error;
            ASSERT_TRUE(Schema::CheckAndFix(*t, data, data + bytes.size(), data, &error)) << t->name << ": " << error;
            EXPECT_EQ(Tools::ReadRecord(*t, data), value) << t->name << " round " << round;

            // The layout again, with this record's union selectors.
            LayoutProbe probe(*t, reinterpret_cast<unsigned char*>(data));
            t->visit(data, probe);
            probe.CheckGaps();
        }
    }
}

// Every record type as a blob of one pack, built from the game root's readable
// description as qxpack builds it, read back through the engine's pack checks,
// then checked, fixed and read: each reads back the description's record.
TEST(RecordTypes, RecordsReadBackThroughAPack)
{
    Util::RTTID_TableInit();
    std::mt19937 rng(99);
    const std::vector<const Schema::RecordType*> types = AllRecordTypes();
    std::vector<json> values;
    Tools::Json blobs = Tools::Json::array();
    for (size_t i = 0; i < types.size(); ++i)
    {
        values.push_back(RandomValue(rng).Make(*types[i]));
        blobs.push_back({{"uid", i + 1}, {"type", types[i]->name}, {"record", Tools::Json::parse(values[i].dump())}});
    }
    const Tools::Json description = {
        {"packs", {{{"path", "records.pak"}, {"domains", {{{"name", "records"}, {"parcels", {{{"blobs", blobs}}}}}}}}}}};
    const Tools::GameRoot root = Tools::BuildGameRoot(description, {"."});

    Fixtures::PackReader reader(*root.Find("records.pak"));
    ASSERT_TRUE(reader.Open());
    const auto read = reader.Parcel("records", Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), types.size());
    for (size_t i = 0; i < types.size(); ++i)
    {
        const Fixtures::ReadBlob& blob = (*read)[i];
        const Schema::RecordType& type = *types[i];
        ASSERT_EQ(blob.uid, i + 1);
        EXPECT_EQ(static_cast<uint32_t>(blob.typeId), type.key) << type.name;
        Fixtures::RecordBlob loaded(blob.data);
        std::string error;
        ASSERT_TRUE(Schema::CheckAndFix(type, loaded.data, loaded.data + blob.data.size(), loaded.data, &error))
            << type.name << ": " << error;
        EXPECT_EQ(Tools::ReadRecord(type, loaded.data), values[i]) << type.name;
    }
}

// The stored words of a fixed blob that locate or count something, found by
// walking it as readers do: offsets (of references, nested blobs, blocks and event
// parameters, set or left at 0) and the counts of arrays.
class DamageSites : public Fixtures::FixedRecordWalk
{
public:
    struct Site
    {
        std::string field;    // as the check names it; empty for an element of a table
        size_t at;            // blob offset of the word
        uint8_t size;         // bytes of the word
        uint64_t elementSize; // a count's element size; 0 for an offset
        bool huge;            // all bits set is more than any blob holds
    };

    explicit DamageSites(const char* blob) : blob_(blob) {}

    void Event(const char* name, Sext::EventWithParams& event) override
    {
        Add(name, &event.v, 4, 0);
        FixedRecordWalk::Event(name, event);
    }
    void Reference(const char* name, Pointer32Base& pointer, const Fields::Elements& elements, bool optional) override
    {
        Add(name, &pointer, 4, 0);
        if (elements.countField)
            AddCount(name, *elements.countField, elements.type.size);
        FixedRecordWalk::Reference(name, pointer, elements, optional);
    }
    void Offset(const char* name, Pointer32Base& pointer, bool) override { Add(name, &pointer, 4, 0); }
    void Following(const char* name, unsigned char* record, uint64_t offset, const Fields::Elements& elements,
                   Pointer32Base* pointer) override
    {
        if (elements.countField)
            AddCount(name, *elements.countField, elements.type.size);
        FixedRecordWalk::Following(name, record, offset, elements, pointer);
    }
    void Nested(const char* name, Pointer32Base& pointer, const Fields::TypeInfo& type, Fields::NumberRef size) override
    {
        Add(name, &pointer, 4, 0);
        FixedRecordWalk::Nested(name, pointer, type, size);
    }
    void View(const char* name, be<uint32_t>& offset, const Fields::TypeInfo& type) override
    {
        Add(name, &offset, 4, 0);
        FixedRecordWalk::View(name, offset, type);
    }

    std::vector<Site> sites;

private:
    void Add(const char* name, const void* word, uint8_t size, uint64_t elementSize, bool huge = true)
    {
        sites.push_back({name ? name : "", static_cast<size_t>(static_cast<const char*>(word) - blob_), size,
                         elementSize, huge});
    }

    // A negative count is taken as huge; an unsigned one of 4 bytes or more
    // counts past any blob.
    void AddCount(const char* name, Fields::NumberRef count, uint64_t elementSize)
    {
        if (elementSize != 0)
            Add(name, count.bytes, count.size, elementSize, count.kind == Fields::NumberKind::SIGNED || count.size >= 4);
    }

    const char* blob_;
};

// Every registered record, made up with its references and arrays, then damaged
// word by word: an offset past the blob's end, or a count larger than the rest
// of the blob. Each damaged blob is refused with a report naming the field, and
// left as stored.
TEST(RecordTypes, DamagedOffsetsAndCountsAreRefusedNamingTheField)
{
    Util::RTTID_TableInit();
    for (const Schema::RecordType* t : AllRecordTypes())
    {
        // Each record draws from its own sequence, so that the records
        // registered before it do not decide which variants it meets.
        std::mt19937 rng(4321u ^ xStrHash(t->name));
        size_t damaged = 0;
        // Six rounds, and more while none met a damage site.
        for (int round = 0; round < 6 || (damaged == 0 && round < 24); ++round)
        {
            const std::vector<uint8_t> bytes = Tools::WriteRecord(*t, RandomValue(rng).Make(*t));
            Fixtures::RecordBlob fixed(bytes);
            ASSERT_TRUE(Schema::CheckAndFix(*t, fixed.data, fixed.data + bytes.size(), fixed.data, nullptr)) << t->name;
            DamageSites finder(fixed.data);
            t->visit(fixed.data, finder);
            for (const DamageSites::Site& site : finder.sites)
            {
                // All bits set: as an offset past any blob, as a count huge (or
                // negative, which the check takes as huge).
                const uint64_t ones = site.size == 8 ? UINT64_MAX : (uint64_t(1) << (site.size * 8)) - 1;
                if (!site.huge && ones * site.elementSize <= bytes.size())
                    continue; // a short count that the blob could still hold
                std::vector<uint8_t> bad = bytes;
                const uint64_t value = site.elementSize ? ones : 0x7FFFFFF0;
                for (int b = site.size - 1, shift = 0; b >= 0; --b, shift += 8)
                    bad[site.at + b] = static_cast<uint8_t>(value >> shift);
                Fixtures::RecordBlob blob(bad);
                std::string error;
                EXPECT_FALSE(Schema::CheckAndFix(*t, blob.data, blob.data + bad.size(), blob.data, &error))
                    << t->name << ": " << (site.elementSize ? "count" : "offset") << " of '" << site.field
                    << "' at " << site.at;
                if (!site.field.empty())
                {
                    EXPECT_NE(error.find("'" + site.field + "'"), std::string::npos)
                        << t->name << ": " << site.field << " at " << site.at << ": " << error;
                }
                EXPECT_EQ(0, std::memcmp(blob.data, bad.data(), bad.size())) << t->name << ": nothing is written";
                ++damaged;
            }
        }
        // A record whose layout holds references or counts met them in its rounds.
        std::vector<char> zeroed(t->size + 16, 0);
        DamageSites layout(zeroed.data());
        t->visit(zeroed.data(), layout);
        if (!layout.sites.empty())
        {
            EXPECT_GT(damaged, 0u) << t->name << " was never damaged";
        }
    }
}

TEST(RecordTypes, WriterRejectsValuesThatDoNotFit)
{
    const Schema::RecordType& timer = *Schema::FindRecordType("Timer");
    const json cases[] = {
        {{"Valeu", 1.0}},                            // unknown field
        {{"base", {{"linkCount", 70000}}}},          // too big for 16 bits
        {{"base", {{"id", "Level01"}}}},             // a name without a resolver
        {{"base", {{"baseType", "NoSuchType"}}}},    // unknown type name
        {{"EventLinksNew", {{"EventLinksArray", {{{"srcEvent", {{"event", 0x12345}, {"params", json::object()}}}}}}}}},
        {{"pad1", -1}},                              // negative into unsigned
    };
    for (const json& c : cases)
        EXPECT_THROW(Tools::WriteRecord(timer, c), Tools::RecordError) << c.dump();
}

TEST(Uid, SetMovesTheTopByteOfA32BitValue)
{
    struct Case
    {
        uint64_t in, stored;
    } const cases[] = {
        {0x12345678, 0x0000001200345678},
        {0x00ABCDEF, 0x0000000000ABCDEF},
        {0xFFFFFFFF, 0x000000FF00FFFFFF},
        {1ull << 32, 1ull << 32},
        {0x123456789ABCDEF0, 0x123456789ABCDEF0},
    };
    for (const Case& c : cases)
    {
        Sext::uid id;
        id.Set(c.in);
        EXPECT_EQ(id.Get(), c.stored) << std::hex << c.in;
    }
}

} // namespace
