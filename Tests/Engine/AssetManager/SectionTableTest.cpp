/*
 * Real pack tables are built with the pack writer, and the tests check how SectionTable validates
 * them and searches them. FixUpPointers has to accept a table before it is viewed, and it also
 * renews the string hashes. Lookups then go by key for parcels and by name for domains, passing
 * over ignored entries. The refusal tests copy a good table, overwrite a field as big-endian bytes
 * and expect the fix-up to fail.
 */
#include "Engine/AssetManager/SectionTable.h"
#include "Engine/Util/StringHash.h"
#include "Tests/fixtures/PackReader.h"
#include "Tools/Pack/PackWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Loader;
using Fixtures::Buffer;
using Fixtures::PackReader;
using Tools::BlobSpec;
using Tools::DomainSpec;
using Tools::PackSpec;
using Tools::ParcelSpec;

// Puts all blobs in a single group. Without blobs the parcel still has that one group, only empty.
ParcelSpec Parcel(uint32_t kind, uint16_t lang, int32_t userKey, std::vector<BlobSpec> blobs = {})
{
    ParcelSpec parcel;
    parcel.sectionType = kind;
    parcel.langID = lang;
    parcel.userKey = userKey;
    parcel.groups.push_back(std::move(blobs));
    return parcel;
}

// The fixed-up master table of a pack of the given domains.
PackReader OpenPack(std::vector<DomainSpec> domains)
{
    PackSpec pack;
    pack.domains = std::move(domains);
    PackReader reader(Tools::WritePackFile(pack));
    // An EXPECT, since gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(reader.Open());
    return reader;
}

// Writes the value with its highest byte first, so 1000 becomes 00 00 03 E8. The cast to unsigned
// makes the shifts well defined for negative values. The caller must leave four bytes of room at
// the offset.
void Put32(Buffer& bytes, size_t offset, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(uint32_t(value) >> (24 - 8 * i));
}

TEST(SectionTable, StringRecordsTakeTwelveBytesAndThePaddedName)
{
    PackReader reader = OpenPack({{"abcd", 0, {}}, {"abc", 0, {}}});
    const SectionTable master = reader.Master();
    const int32_t first = master.Header().firstString;
    // With its terminator "abcd" takes 5 bytes, padded to 8, so its record is 12 + 8 = 20 bytes.
    // "abc" takes exactly 4, which gives 12 + 4 = 16.
    EXPECT_EQ(master.Header().stringTableSize, 20 + 16);
    EXPECT_STREQ(master.Name(master.Entry(0)), "abcd");
    // A name offset points at the text and not at its record, hence the 12 bytes on top of the
    // record's start.
    EXPECT_EQ(int32_t(master.Entry(0).namePtr), first + 12);
    EXPECT_EQ(int32_t(master.Entry(1).namePtr), first + 20 + 12) << "the 4-character name's record took 20 bytes";
}

TEST(SectionTable, FixUpRecomputesTheCaseFoldedHashOfEveryString)
{
    PackReader reader = OpenPack({{"Level_01", 0, {}}, {"hub", 0, {}}});
    // Works on a copy, so the reader's own table keeps its good hash.
    Buffer table = reader.master;
    const int32_t first = reader.Master().Header().firstString;
    auto* record = reinterpret_cast<HashString*>(table.data() + first);
    // A wrong hash is planted to prove that the fix-up computes the value from the text instead of
    // keeping the stored one.
    record->hash = 0xDEADBEEF;
    ASSERT_TRUE(SectionTable::FixUpPointers(table.data(), int(table.size()), "test"));
    EXPECT_EQ(uint32_t(record->hash), Util::StringHashUpperUnsigned("level_01"));
    // Both spellings must give the same hash, though the pack stores "Level_01".
    EXPECT_EQ(uint32_t(record->hash), Util::StringHashUpperUnsigned("LEVEL_01"));
}

TEST(SectionTable, IgnoredEntriesAreNeverFound)
{
    // Two cases share the pack: an ignored parcel in a usable domain, and an ignored domain around
    // a usable parcel.
    ParcelSpec ignored = Parcel(SECTION_TYPE_PARCEL, 0, 0);
    ignored.attributeFlags = ATTRIBUTE_IGNORED;
    PackReader reader = OpenPack({{"level", 0, {ignored}}, {"gone", ATTRIBUTE_IGNORED, {Parcel(SECTION_TYPE_PARCEL, 0, 0)}}});
    EXPECT_EQ(reader.Master().FindDomainTable("gone"), nullptr) << "the only candidate, ignored";
    const auto table = reader.DomainTable("level");
    ASSERT_TRUE(table);
    SectionKey key = Fixtures::ParcelKey(SECTION_TYPE_PARCEL);
    key.sectionName = "level";
    EXPECT_EQ(table->FindSection(key), nullptr) << "the only candidate, ignored";
    // A user key of -1 accepts any key, but even that must not bring back an ignored entry.
    key.userKey = -1;
    EXPECT_EQ(table->FindSection(key), nullptr);
}

TEST(SectionTable, ParcelsMatchOnEveryField)
{
    // This parcel becomes entry 3. It can be found only with its own parcel type and the name of
    // the domain it comes from.
    ParcelSpec from = Parcel(SECTION_TYPE_PARCEL, 0, 0);
    from.parcelType = PARCEL_TYPE_FROMDOMAIN;
    from.fromDomain = "Shared";
    // The texture with user key 1 is placed before the one with key 0. A search for any key must
    // therefore return entry 0, which shows that entry order decides and not the lowest key.
    PackReader reader = OpenPack({{"level",
                                   0,
                                   {Parcel(SECTION_TYPE_TEXTURE, 9, 1), Parcel(SECTION_TYPE_TEXTURE, 9, 0),
                                    Parcel(SECTION_TYPE_MEMFAST, 0x409, 0), from}}});
    const auto table = reader.DomainTable("level");
    ASSERT_TRUE(table);
    // Most of the failing rows differ from a matching row in a single field, so a field left out
    // of the comparison would turn up as an unexpected match.
    const struct
    {
        uint32_t kind;
        uint16_t lang;
        int userKey;
        enParcelType type;
        const char* fromName;
        int entry; // -1: none
    } cases[] = {
        {SECTION_TYPE_TEXTURE, 9, 0, PARCEL_TYPE_EXCLUSIVE, nullptr, 1},
        {SECTION_TYPE_TEXTURE, 9, 1, PARCEL_TYPE_EXCLUSIVE, nullptr, 0},
        {SECTION_TYPE_TEXTURE, 9, -1, PARCEL_TYPE_EXCLUSIVE, nullptr, 0}, // any key: the first in entry order
        {SECTION_TYPE_TEXTURE, 0x409, 0, PARCEL_TYPE_EXCLUSIVE, nullptr, -1},
        {SECTION_TYPE_TEXTURE, 9, 2, PARCEL_TYPE_EXCLUSIVE, nullptr, -1},
        {SECTION_TYPE_TEXTURE, 9, 0, PARCEL_TYPE_SHARED, nullptr, -1},
        {SECTION_TYPE_MEMFAST, 0x409, 0, PARCEL_TYPE_EXCLUSIVE, nullptr, 2},
        {SECTION_TYPE_PARCEL, 0, 0, PARCEL_TYPE_EXCLUSIVE, nullptr, -1},
        {SECTION_TYPE_PARCEL, 0, 0, PARCEL_TYPE_FROMDOMAIN, "shared", 3},
        {SECTION_TYPE_PARCEL, 0, 0, PARCEL_TYPE_FROMDOMAIN, "other", -1},
        {SECTION_TYPE_PARCEL, 0, 0, PARCEL_TYPE_FROMDOMAIN, nullptr, -1},
    };
    for (const auto& c : cases)
    {
        SectionKey key;
        key.SetValues(int(c.kind), "level", c.lang, c.type, c.fromName, c.userKey);
        const TableEntry* found = table->FindSection(key);
        // The distance from entry 0 is the index of the match, and -1 stands for no match.
        EXPECT_EQ(found ? int(found - &table->Entry(0)) : -1, c.entry)
            << std::hex << c.kind << " lang " << c.lang << " key " << std::dec << c.userKey;
    }
    // Kind and language fit entry 2, so only the case of the name can prevent a match. The source
    // domain is more lenient: "shared" finds "Shared" above.
    SectionKey wrongName = Fixtures::ParcelKey(SECTION_TYPE_MEMFAST, 0x409);
    wrongName.sectionName = "LEVEL";
    EXPECT_EQ(table->FindSection(wrongName), nullptr) << "pack tables compare case-sensitive hashes";
}

TEST(SectionTable, ATableWithoutStringsStaysUsable)
{
    PackReader reader = OpenPack({{"level", 0, {}}});
    Buffer table = reader.master;
    // Both the string area and the entry's name are marked absent. Clearing only the first would
    // leave a name offset pointing into an area the header no longer declares.
    Put32(table, offsetof(TableHeader, firstString), kNoOffset);
    // The entries start right behind the header, so this is the name field of entry 0.
    Put32(table, sizeof(TableHeader) + offsetof(TableEntry, namePtr), kNoOffset);
    ASSERT_TRUE(SectionTable::FixUpPointers(table.data(), int(table.size()), "test"));
    const SectionTable master(table.data(), int(table.size()));
    EXPECT_EQ(master.Name(master.Entry(0)), nullptr);
    // The domain is still found although its text cannot be reached, so the lookup must not depend
    // on Name.
    EXPECT_EQ(master.FindDomainTable("level"), &master.Entry(0));
}

TEST(SectionTable, CountsOffsetsAndSizesOutsideTheTableAreRefused)
{
    ParcelSpec parcel = Parcel(SECTION_TYPE_PARCEL, 0, 0, {BlobSpec{1, 2, 0, 0, {1, 2, 3}}});
    PackReader reader = OpenPack({{"level", 0, {parcel}}});
    ASSERT_TRUE(reader.DomainTable("level"));
    // Kept unchanged as the source from which each case takes its own copy.
    const Buffer good = reader.domainTables["level"];
    const SectionTable view(good.data(), int(good.size()));
    const int32_t size = int32_t(good.size());
    // Offset of entry 0, to which the field offsets of the entry cases are added.
    const size_t entry = sizeof(TableHeader);
    const int32_t metaRecord = view.Entry(0).metaRecord;
    const int32_t firstString = view.Header().firstString;
    // Each case replaces one 32-bit value in a valid table. The name offset -2 is refused, whereas
    // kNoOffset is a legal way to say there is no name. For meta records kNoOffset is legal only
    // without a count, and here the entry still counts one. The last two cases overwrite the size
    // stored 4 bytes into the meta record.
    const struct
    {
        const char* what;
        size_t offset;
        int32_t value;
    } cases[] = {
        {"negative entry count", offsetof(TableHeader, entryCount), -1},
        {"entries beyond the table", offsetof(TableHeader, entryCount), size / 64},
        {"string area beyond the table", offsetof(TableHeader, stringTableSize), size},
        {"misaligned string area", offsetof(TableHeader, firstString), firstString + 1},
        {"negative string area", offsetof(TableHeader, firstString), -8},
        {"meta area beyond the table", offsetof(TableHeader, firstMetaRec), size + 4},
        {"name beyond the table", entry + offsetof(TableEntry, namePtr), size},
        {"name before the table", entry + offsetof(TableEntry, namePtr), -2},
        {"meta records beyond the table", entry + offsetof(TableEntry, metaRecord), size - 4},
        {"misaligned meta record", entry + offsetof(TableEntry, metaRecord), metaRecord + 2},
        {"no meta record for a count", entry + offsetof(TableEntry, metaRecord), kNoOffset},
        {"more meta records than the table holds", entry + offsetof(TableEntry, metaBlockCount), 1000},
        {"meta record shorter than its head", size_t(metaRecord) + 4, 4},
        {"meta record beyond the table", size_t(metaRecord) + 4, size},
    };
    for (const auto& c : cases)
    {
        Buffer bad = good;
        Put32(bad, c.offset, c.value);
        EXPECT_FALSE(SectionTable::FixUpPointers(bad.data(), int(bad.size()), "test")) << c.what;
    }
    // A string record cut short by the area's end.
    Buffer cut = good;
    // Fourteen bytes hold the 12-byte head and two characters, while "level" needs six with its
    // terminator, so the record would run past the area.
    Put32(cut, offsetof(TableHeader, stringTableSize), 14);
    EXPECT_FALSE(SectionTable::FixUpPointers(cut.data(), int(cut.size()), "test"));
}

TEST(SectionTable, MetaRecordsAreFoundWithinTheirBytes)
{
    ParcelSpec parcel = Parcel(SECTION_TYPE_PARCEL, 0, 0);
    PackReader reader = OpenPack({{"level", 0, {parcel}}});
    const auto table = reader.DomainTable("level");
    ASSERT_TRUE(table);
    const MetaRecords meta = table->Meta(table->Entry(0));
    ASSERT_EQ(meta.count, 1);
    // The parcel has a single meta record, so a match must be the first one.
    EXPECT_EQ(FindMetaBlock(meta.first, meta.bytes, meta.count, META_TYPE_PARCEL_SLICES), meta.first);
    EXPECT_EQ(FindMetaBlock(meta.first, meta.bytes, meta.count, Util::FourCC("XXXX")), nullptr);
    // The byte count ends exactly with this record. One byte less cuts it short, and it must be
    // passed over although its type matches.
    EXPECT_EQ(FindMetaBlock(meta.first, meta.bytes - 1, meta.count, META_TYPE_PARCEL_SLICES), nullptr)
        << "a record running past the copy is not used";
    // A count of 1 with no records behind it must give null instead of being read.
    EXPECT_EQ(FindMetaBlock(nullptr, 0, 1, META_TYPE_PARCEL_SLICES), nullptr);
}

} // namespace
