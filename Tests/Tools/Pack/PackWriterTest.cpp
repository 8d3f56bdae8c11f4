/*
 * Checks the pack writer by reading its files back. Random packs are written at several sector
 * sizes, opened with PackReader and compared with what went in, both through the list of blob
 * places and through the parcels. RandomBlob makes the input, and Expected turns it into the form
 * the reader returns, so the two sides compare directly. A small fixed parcel then pins down
 * alignment, padding and a short blob size, and the last test spoils one valid pack in a different
 * way per case. The generator's seed is fixed, so failures repeat, but adding or moving a draw
 * changes the data drawn after it.
 */
#include "Tests/fixtures/PackReader.h"
#include "Tools/Pack/PackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>

namespace {

using namespace Loader;
using Fixtures::Buffer;
using Fixtures::ReadBlob;
using Tools::BlobSpec;
using Tools::PackSpec;
using Tools::ParcelSpec;

BlobSpec RandomBlob(std::mt19937& random, uint64_t uid)
{
    BlobSpec blob;
    blob.uid = uid;
    blob.typeId = int32_t(random());
    // The value stays below 256 because Expected narrows the sub type to one byte. The flags below
    // are 0 or 1, since bit 1 is the loader's and the writer refuses it.
    blob.subType = uint16_t(random() % 256);
    blob.flags = uint16_t(random() % 2);
    // At least about one blob in five is empty, so blobs without bytes are tried next to others of
    // up to 2999. The alignment below is a power of two from 1 to 128.
    blob.data.resize(random() % 5 == 0 ? 0 : random() % 3000);
    for (uint8_t& b : blob.data)
        b = uint8_t(random());
    blob.align = 1 << (random() % 8);
    return blob;
}

ReadBlob Expected(const BlobSpec& blob)
{
    // A negative blobSize means the whole data; otherwise only the first blobSize bytes are read
    // back. Ten bytes with a blobSize of 4 give the first 4.
    const size_t size = blob.blobSize < 0 ? blob.data.size() : size_t(blob.blobSize);
    return {blob.uid, blob.typeId, uint8_t(blob.subType), uint8_t(blob.flags),
            Buffer(blob.data.begin(), blob.data.begin() + long(size))};
}

TEST(PackWriter, EverySectorSizeReadsBackWithEveryBlobIntact)
{
    std::mt19937 random(77);
    // The sizes include 1, where nothing needs padding, and 3000, which is no power of two, so
    // rounding up to sectors can't rely on bit masks.
    for (const int32_t sectorSize : {1, 32, 512, 2048, 3000, 30528})
    {
        SCOPED_TRACE(sectorSize);
        PackSpec pack;
        pack.sectorSize = sectorSize;
        pack.comment = "test";
        uint64_t uid = 1;
        for (const char* name : {"first", "Second"})
        {
            Tools::DomainSpec domain{name, 0, {}};
            for (const uint32_t kind : {SECTION_TYPE_MEMFAST, SECTION_TYPE_PARCEL, SECTION_TYPE_TEXTURE})
            {
                ParcelSpec parcel;
                parcel.sectionType = kind;
                // Only the texture parcel gets a language and a user key. The lookup further down
                // must build its key from the same three values.
                parcel.langID = kind == SECTION_TYPE_TEXTURE ? 0x409 : 0;
                parcel.userKey = kind == SECTION_TYPE_TEXTURE ? 1 : 0;
                // A parcel has one to three groups of none to five blobs, so empty groups and
                // wholly empty parcels occur. The uid keeps counting across the pack, which the
                // map of written blobs needs to tell them apart.
                parcel.groups.resize(1 + random() % 3);
                for (auto& group : parcel.groups)
                    for (int i = int(random() % 6); i > 0; --i)
                        group.push_back(RandomBlob(random, uid++));
                domain.parcels.push_back(parcel);
            }
            pack.domains.push_back(domain);
        }
        std::vector<Tools::BlobPlace> places;
        Fixtures::PackReader reader(Tools::WritePackFile(pack, &places));
        EXPECT_EQ(reader.file.size() % size_t(sectorSize), 0u) << "padded to whole sectors";
        ASSERT_TRUE(reader.Open());
        // Every blob is listed once with where its bytes lie in the file.
        std::map<uint64_t, const BlobSpec*> written;
        // The map points into pack, so pack must not change while the map is in use.
        for (const auto& domain : pack.domains)
            for (const ParcelSpec& parcel : domain.parcels)
                for (const auto& group : parcel.groups)
                    for (const BlobSpec& blob : group)
                        written[blob.uid] = &blob;
        ASSERT_EQ(places.size(), written.size());
        for (const Tools::BlobPlace& place : places)
        {
            // Found blobs are erased at the end of the loop, so a uid listed twice or unknown
            // makes at() throw. With the equal counts above, this proves a one to one match.
            const BlobSpec& blob = *written.at(place.uid);
            EXPECT_EQ(place.typeId, blob.typeId);
            ASSERT_EQ(place.size, int64_t(blob.data.size())) << place.uid;
            // This must hold before the bytes are compared, or the comparison would run past the
            // end of the file.
            ASSERT_LE(place.offset + place.size, int64_t(reader.file.size())) << place.uid;
            EXPECT_TRUE(std::equal(blob.data.begin(), blob.data.end(), reader.file.begin() + place.offset))
                << place.uid;
            written.erase(place.uid);
        }
        EXPECT_TRUE(written.empty());
        for (const auto& domain : pack.domains)
        {
            // Domains are looked up by their cleaned name, not by the one in the spec.
            const std::string name = Tools::CleanDomainName(domain.name);
            for (const ParcelSpec& parcel : domain.parcels)
            {
                const auto blobs = reader.Parcel(name, Fixtures::ParcelKey(parcel.sectionType, parcel.langID,
                                                                           parcel.userKey));
                ASSERT_TRUE(blobs) << name;
                std::vector<ReadBlob> expected;
                // The reader returns one flat list, so the groups are joined in their order.
                for (const auto& group : parcel.groups)
                    for (const BlobSpec& blob : group)
                        expected.push_back(Expected(blob));
                EXPECT_EQ(*blobs, expected) << name;
            }
        }
    }
}

TEST(PackWriter, BlobsStartOnTheirAlignmentAndBlobSizeMayBeShort)
{
    ParcelSpec parcel;
    BlobSpec odd{1, 1, 0, 1, Buffer(3, 0xEE)};
    BlobSpec wide{2, 1, 0, 0, Buffer(10, 0xDD)};
    // The 3 bytes of odd are followed by 253 of padding, so that wide starts at a multiple of 256;
    // this gives the first entry its size of 256. Of wide's ten bytes only four count as the blob.
    wide.align = 256;
    wide.blobSize = 4;
    parcel.groups.push_back({odd, wide});
    PackSpec pack;
    pack.domains.push_back({"level", 0, {parcel}});
    Fixtures::PackReader reader(Tools::WritePackFile(pack));
    ASSERT_TRUE(reader.Open());
    const auto blobs = reader.Parcel("level", Fixtures::ParcelKey(SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs);
    EXPECT_EQ((*blobs)[1].data, Buffer(4, 0xDD));
    // The entries of the table of contents lie directly behind its header at the start of the
    // parcel.
    const auto* entries = reinterpret_cast<const TOCEntry*>(reader.parcel.data() + sizeof(TOCHeader));
    EXPECT_EQ(int32_t(entries[1].elementOffset) % 256, 0);
    EXPECT_EQ(int32_t(entries[0].elementSize), 256) << "the padding before the wide blob belongs to the first";
    const auto table = reader.DomainTable("level");
    // The parcel sets no memory alignment of its own, so it takes the largest of its blobs'.
    EXPECT_EQ(int32_t(table->Entry(0).memoryAlignment), 256);
}

TEST(PackWriter, DescriptionsThatCannotBeStoredAreRefused)
{
    // Each case starts from the same small pack with one blob of 8 bytes and changes it, so the
    // refusal comes from that change. A blob size of 9 is one byte beyond the data, and "LEVEL"
    // clashes with "level" because names are compared without regard to case.
    const auto packWith = [](auto change) {
        PackSpec pack;
        ParcelSpec parcel;
        parcel.groups.push_back({BlobSpec{1, 1, 0, 0, Buffer(8, 1)}});
        pack.domains.push_back({"level", 0, {parcel}});
        change(pack);
        return pack;
    };
    const struct
    {
        const char* what;
        PackSpec pack;
    } cases[] = {
        {"sector size 0", packWith([](PackSpec& p) { p.sectorSize = 0; })},
        {"empty domain name", packWith([](PackSpec& p) { p.domains[0].name.clear(); })},
        {"domain name of 128 characters", packWith([](PackSpec& p) { p.domains[0].name.assign(128, 'a'); })},
        {"two domains of one name", packWith([](PackSpec& p) { p.domains.push_back({"LEVEL", 0, {}}); })},
        {"blob alignment 3", packWith([](PackSpec& p) { p.domains[0].parcels[0].groups[0][0].align = 3; })},
        {"blob size beyond the data", packWith([](PackSpec& p) { p.domains[0].parcels[0].groups[0][0].blobSize = 9; })},
        {"the loader's flag bit", packWith([](PackSpec& p) { p.domains[0].parcels[0].groups[0][0].flags = 2; })},
        {"a group without its slices",
         packWith([](PackSpec& p) { p.domains[0].parcels[0].slices = {{SLICE_TYPE_TOC, 0}}; })},
        {"memory alignment below the blobs'", packWith([](PackSpec& p) {
             // Both values are powers of two; only the parcel's 64 being less than its blob's 128
             // is wrong.
             p.domains[0].parcels[0].groups[0][0].align = 128;
             p.domains[0].parcels[0].memoryAlignment = 64;
         })},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Tools::WritePackFile(c.pack), std::runtime_error) << c.what;
}

} // namespace
