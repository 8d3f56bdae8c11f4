/*
 * Parcels are written by the pack writer, read back, and their slice records checked with
 * ParcelLayout. The tests cover where elements lie within a data slice, how data slices are paired
 * with tables of contents, and which damaged records Init refuses. The Parcel helper keeps the
 * parcel bytes and the slice record together, so a test can change either in place and run Check
 * again.
 */
#include "Engine/AssetManager/ParcelLayout.h"
#include "Tests/fixtures/PackReader.h"
#include "Tools/Pack/PackWriter.h"

#include <gtest/gtest.h>

namespace {

using namespace Loader;
using Fixtures::Buffer;
using Tools::BlobSpec;
using Tools::ParcelSpec;

// Each blob is filled with a single value, so data read from a wrong offset shows up as a wrong
// byte. A size of 0 gives a blob without data.
BlobSpec Blob(uint64_t uid, size_t size, uint8_t fill)
{
    BlobSpec blob;
    blob.uid = uid;
    blob.typeId = 7;
    blob.data.assign(size, fill);
    return blob;
}

// One domain "level" with one plain parcel, read back through the engine's checks.
struct Parcel
{
    // Writes the pack, opens it and reads the parcel's blobs, then finds the slice record among
    // the meta records of the only entry. The check is an EXPECT because gtest's ASSERT macros
    // cannot be used in a constructor.
    explicit Parcel(const ParcelSpec& spec)
    {
        Tools::PackSpec pack;
        pack.domains.push_back({"level", 0, {spec}});
        reader = std::make_unique<Fixtures::PackReader>(Tools::WritePackFile(pack));
        EXPECT_TRUE(reader->Open());
        // Stays empty if the parcel could not be read, so tests assert it before using the blobs.
        blobs = reader->Parcel("level", Fixtures::ParcelKey(SECTION_TYPE_PARCEL));
        const auto table = reader->DomainTable("level");
        meta = table->Meta(table->Entry(0));
        // The const is cast away because the refusal test edits this very record, which Check then
        // passes to Init.
        slices = const_cast<MetaParcelSlicesHeader*>(
            reinterpret_cast<const MetaParcelSlicesHeader*>(FindMetaBlock(meta.first, meta.bytes, meta.count,
                                                                          META_TYPE_PARCEL_SLICES)));
    }

    // The entries follow the header directly, so slices + 1 is the address of the first. The index
    // is not checked against numSlices.
    MetaParcelSlicesEntry& Slice(int i) { return reinterpret_cast<MetaParcelSlicesEntry*>(slices + 1)[i]; }
    // May be called repeatedly: each call validates the bytes and the slice record as they are at
    // that moment.
    bool Check() { return layout.Init(&slices->metaRecord, reader->parcel.data(), int(reader->parcel.size()), "test"); }

    std::unique_ptr<Fixtures::PackReader> reader;
    std::optional<std::vector<Fixtures::ReadBlob>> blobs;
    MetaRecords meta;
    MetaParcelSlicesHeader* slices = nullptr;
    ParcelLayout layout;
};

TEST(ParcelLayout, ElementsAreCutOffTheDataSliceInOrder)
{
    ParcelSpec spec;
    spec.groups.push_back({Blob(1, 96, 0xA1), Blob(2, 0, 0), Blob(3, 32, 0xC3)});
    Parcel parcel(spec);
    ASSERT_TRUE(parcel.blobs);
    ASSERT_TRUE(parcel.Check());
    int dataOffset = 0;
    int dataSize = 0;
    ASSERT_TRUE(parcel.layout.FindSlice(SLICE_TYPE_DATA, 0, &dataOffset, &dataSize));
    const TOCEntry* entries = parcel.layout.TOCEntries(0);
    const int sizes[] = {96, 0, 32};
    // Each offset is the sum of the sizes before it: 0, then 96, then 96 + 0. The empty element
    // takes no room and shares its offset with the one after it.
    const int offsets[] = {0, 96, 96};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(int32_t(entries[i].elementSize), sizes[i]) << i;
        // Element offsets count from the start of the parcel, so the slice's own offset is taken
        // off first.
        EXPECT_EQ(int32_t(entries[i].elementOffset) - dataOffset, offsets[i]) << i;
    }
    ASSERT_EQ(parcel.blobs->size(), 3u);
    EXPECT_TRUE((*parcel.blobs)[1].data.empty()) << "the second blob has no data";
    EXPECT_EQ((*parcel.blobs)[2].data, Buffer(32, 0xC3)) << "the third starts 96 bytes into the slice";
}

TEST(ParcelLayout, EachDataSliceTakesTheTableOfContentsOfItsRank)
{
    ParcelSpec spec;
    spec.groups.push_back({Blob(1, 100, 0x11)});
    spec.groups.push_back({Blob(2, 50, 0x22), Blob(3, 10, 0x33)});
    // The discard slice of 200 bytes lies between the two pairs. It must move the later offsets
    // without counting in the ranks, so the second data slice still uses the second table of
    // contents.
    spec.slices = {{SLICE_TYPE_TOC, 0}, {SLICE_TYPE_DATA, 0}, {SLICE_TYPE_DISCARD, 200}, {SLICE_TYPE_TOC, 0},
                   {SLICE_TYPE_DATA, 0}};
    Parcel parcel(spec);
    ASSERT_TRUE(parcel.blobs);
    ASSERT_EQ(parcel.blobs->size(), 3u);
    const uint64_t uids[] = {1, 2, 3};
    const Buffer data[] = {Buffer(100, 0x11), Buffer(50, 0x22), Buffer(10, 0x33)};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ((*parcel.blobs)[i].uid, uids[i]);
        EXPECT_EQ((*parcel.blobs)[i].data, data[i]);
    }
    // Two tables of contents first, then both data slices: still paired by rank.
    ParcelSpec front = spec;
    front.slices = {{SLICE_TYPE_TOC, 0}, {SLICE_TYPE_TOC, 0}, {SLICE_TYPE_DATA, 0}, {SLICE_TYPE_DATA, 0}};
    Parcel reordered(front);
    ASSERT_TRUE(reordered.blobs);
    // The slice order changes where the bytes lie, but not which blobs come out or in what order.
    EXPECT_EQ(*reordered.blobs, *parcel.blobs);
}

TEST(ParcelLayout, SlicesBlobsAndCountsOutsideTheParcelAreRefused)
{
    ParcelSpec spec;
    spec.groups.push_back({Blob(1, 100, 1), Blob(2, 20, 2)});
    // Each case damages one aspect of a good parcel. The lambdas capture nothing, so they convert
    // to plain function pointers.
    const struct
    {
        const char* what;
        void (*spoil)(Parcel& parcel);
    } cases[] = {
        {"a data slice without a table of contents", [](Parcel& p) { p.Slice(0).sliceType = SLICE_TYPE_DISCARD; }},
        {"slices past the parcel's end", [](Parcel& p) { p.Slice(1).sliceSize = p.Slice(1).sliceSize + 64; }},
        {"more slices than the record holds", [](Parcel& p) { p.slices->numSlices = 3; }},
        {"a negative slice count", [](Parcel& p) { p.slices->numSlices = -1; }},
        {"a record shorter than its head", [](Parcel& p) { p.slices->metaRecord.metaSize = 12; }},
        {"a table of contents shorter than its head", [](Parcel& p) {
             // The bytes taken from the table of contents are added to the data slice, so the
             // total still fits the parcel and only the short table can be the cause of the
             // refusal.
             p.Slice(1).sliceSize = p.Slice(1).sliceSize + p.Slice(0).sliceSize - 16;
             p.Slice(0).sliceSize = 16;
         }},
        {"more elements than the table of contents holds",
         [](Parcel& p) { reinterpret_cast<TOCHeader*>(p.reader->parcel.data())->elementCount = 1000; }},
        {"elements beyond their data slice", [](Parcel& p) {
             // The table of contents is the first slice, so its header lies at the start of the
             // parcel with the entries right behind it. Index 1 is the second blob.
             reinterpret_cast<TOCEntry*>(p.reader->parcel.data() + sizeof(TOCHeader))[1].elementSize = 100000;
         }},
        {"a blob larger than its element", [](Parcel& p) {
             reinterpret_cast<TOCEntry*>(p.reader->parcel.data() + sizeof(TOCHeader))[1].blobSize = 33;
         }},
        {"a negative blob size", [](Parcel& p) {
             reinterpret_cast<TOCEntry*>(p.reader->parcel.data() + sizeof(TOCHeader))[0].blobSize = -1;
         }},
    };
    for (const auto& c : cases)
    {
        // Built anew for each case, because spoiling changes the bytes and the record in place.
        Parcel parcel(spec);
        // Passing before the damage shows that the refusal afterwards comes from the change alone.
        ASSERT_TRUE(parcel.Check()) << "before: " << c.what;
        c.spoil(parcel);
        EXPECT_FALSE(parcel.Check()) << c.what;
    }
    Parcel parcel(spec);
    EXPECT_FALSE(parcel.layout.Init(nullptr, parcel.reader->parcel.data(), int(parcel.reader->parcel.size()), "test"))
        << "a parcel without a slice record";
}

} // namespace
