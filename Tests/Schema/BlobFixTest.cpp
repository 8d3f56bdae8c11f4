// Checking and fixing blobs built by the tools' record writer.
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Schema/RecordType.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Logic.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>

namespace {

using json = nlohmann::json;

using Blob = Fixtures::RecordBlob;

// Writes record blobs with the tools' writer, fixes them in memory and looks at what became of
// each stored offset. References of a known type must read back through the typed records, while
// parameters whose type the event does not tell must keep their stored bytes. For that comparison
// a Blob holds the bytes as written in stored, next to the copy in data that the fix changes. The
// type table has to be filled before a fix, which replaces the type key in the header by an index.
// The last tests damage the stored bytes and expect an error.
class BlobFix : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

// An empty array does not get a null pointer: its stored 0 becomes the address of the blob's
// start. Code that walks the links must therefore go by the count.
TEST_F(BlobFix, TimerHeaderGetsItsTypeIndexAndAnEmptyLinkArrayOnlyItsData)
{
    Blob blob(Blob::Write("Timer", {{"base", {{"id", "0x1234"}}}, {"Value", 2.5}}));
    EXPECT_EQ(blob.As<Sext::xTimerAsset>().base.baseType.get(), xStrHash("Timer")) << "the writer stores the key";
    ASSERT_TRUE(blob.Fix("Timer"));

    auto& timer = blob.As<Sext::xTimerAsset>();
    // The fix overwrites the key in place, so this field holds a name's hash before the fix and a
    // small index after it.
    EXPECT_EQ(timer.base.baseType.get(), 91u);
    EXPECT_EQ(timer.base.id.Get(), 0x1234u);
    EXPECT_EQ(timer.Value.get(), 2.5f);
    EXPECT_EQ(timer.EventLinksNew.EventLinksArray.size(), 0u);
    EXPECT_EQ(timer.EventLinksNew.EventLinksArray.data.Get(), reinterpret_cast<Sext::LinkAssetBaseNew*>(blob.data))
        << "a stored 0 is relocated to the blob's start";
}

// Four events cover the choices: parameters with a text, no parameters, a record with one string,
// and an event that names no record. For the last one the JSON has to name the record itself, or
// the writer would not know the layout; the fix gets no such hint.
TEST_F(BlobFix, TextOfATextboxLinkIsRelocatedAndOtherParametersAreLeftAlone)
{
    const json value = {
        {"EventLinksNew",
         {{"EventLinksArray",
           {{{"srcEvent", {{"event", "Textbox On"}, {"params", {{"Text", "Hello"}, {"DisplayTime", 3}}}}},
             {"dstEvent", {{"event", "Run"}}}},
            {{"srcEvent", {{"event", "Debug Text"}, {"params", {{"param0", "two"}}}}},
             {"dstEvent", {{"event", 0x1234}, {"params", {{"record", "EventActionTextboxOn"}, {"Text", "x"}}}}}}}}}}};
    Blob blob(Blob::Write("Timer", value));
    ASSERT_TRUE(blob.Fix("Timer"));

    const auto& links = blob.As<Sext::xTimerAsset>().EventLinksNew.EventLinksArray;
    ASSERT_EQ(links.size(), 2u);
    // The parameter pointer has no type of its own. The event decides what it points at, so this
    // cast holds only for a link whose source event is Textbox On.
    const auto* textbox = static_cast<Sext::EventActionTextboxOn*>(static_cast<void*>(links[0].srcEvent.v.Get()));
    EXPECT_STREQ(textbox->Text.Get(), "Hello");
    EXPECT_EQ(textbox->DisplayTime.get(), 3.0f);
    EXPECT_EQ(links[0].dstEvent.type.get(), static_cast<int32_t>(Util::EventId("Run")));
    EXPECT_STREQ(static_cast<Sext::EventActionOneString*>(static_cast<void*>(links[1].srcEvent.v.Get()))->param0.Get(),
                 "two");

    // Event 0x1234 names no parameter record: its record is only relocated, and
    // the offset inside it stays as stored.
    auto* unlisted = static_cast<Sext::EventActionTextboxOn*>(static_cast<void*>(links[1].dstEvent.v.Get()));
    // The fix moves no data, so a record lies at the same offset in both copies and the two can be
    // compared byte for byte.
    const size_t unlistedAt = reinterpret_cast<char*>(unlisted) - blob.data;
    EXPECT_EQ(0, std::memcmp(unlisted, blob.stored.data() + unlistedAt, sizeof *unlisted));
}

// An event is stored as a hash, and here that hash is also the key of a record type. A lookup by
// the hash alone would find the asset's record and relocate words of the parameters that are no
// references of that record.
TEST_F(BlobFix, EventsWithARenderAssetOrWallNetKeyKeepTheirParametersAsStored)
{
    for (const char* asset : {"VertexDecl", "ShaderCodeBlob", "SkeletonBlob", "GenericShader", "StaticGeometry",
                              "SkinGeometry", "ImmediateGeometry", "Texture", "RenderMode", "Effect", "Material",
                              "Model", "ImmediateModel", "CameraFly", "Cinematic", "CollisionMesh", "WallNet"})
    {
        SCOPED_TRACE(asset);
        const json value = {
            {"EventLinksNew",
             {{"EventLinksArray",
               {{{"srcEvent", {{"event", xStrHash(asset)}, {"params", {{"record", "EventActionTextboxOn"}, {"Text", "x"}}}}}}}}}}};
        Blob blob(Blob::Write("Timer", value));
        ASSERT_TRUE(blob.Fix("Timer"));
        const auto& link = blob.As<Sext::xTimerAsset>().EventLinksNew.EventLinksArray[0];
        const char* params = reinterpret_cast<const char*>(link.srcEvent.v.Get());
        const size_t at = params - blob.data;
        EXPECT_EQ(0, std::memcmp(params, blob.stored.data() + at, sizeof(Sext::EventActionTextboxOn)))
            << "the parameters were fixed as the asset's record";
    }
}

// A stored reference has only 32 bits, too few for an address above 4 GiB, so reading one back has
// to yield the full address even there.
TEST_F(BlobFix, BlobAbove4GiBReadsBackAfterFix)
{
    const std::vector<uint8_t> bytes = Blob::Write(
        "Timer", {{"EventLinksNew", {{"EventLinksArray", {{{"srcEvent", {{"event", "Textbox On"}, {"params", {{"Text", "far"}}}}}}}}}}});
    // High in the address space (and clear of the sanitizer's shadow regions).
    void* high = mmap(reinterpret_cast<void*>(0x600000000000ull), 1 << 16, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(high, MAP_FAILED);
    // The address given to mmap is only a hint without MAP_FIXED, so the test checks where the
    // mapping really landed.
    ASSERT_GE(reinterpret_cast<uintptr_t>(high), 1ull << 32);
    char* data = static_cast<char*>(high);
    std::memcpy(data, bytes.data(), bytes.size());
    // The end passed is that of the blob's bytes, not of the 64 KiB mapping, so the check is held
    // to what the writer produced.
    ASSERT_TRUE(Schema::CheckAndFix(*Schema::FindRecordType("Timer"), data, data + bytes.size(), data, nullptr));
    const auto& link = reinterpret_cast<Sext::xTimerAsset*>(data)->EventLinksNew.EventLinksArray[0];
    EXPECT_STREQ(static_cast<Sext::EventActionTextboxOn*>(static_cast<void*>(link.srcEvent.v.Get()))->Text.Get(), "far");
    munmap(high, 1 << 16);
}

constexpr size_t kLinksCount = 28; // xTimerAsset.EventLinksNew.EventLinksArray.count
// The word after the count: the offset of the first link, which the writer sets to 40.
constexpr size_t kLinksData = 32;
constexpr size_t kFirstLink = 40; // the writer places the links right after the 40-byte record

// A refused blob must keep all its bytes, so the whole check has to pass before the first pointer
// is written.
TEST_F(BlobFix, DamagedBlobsAreRefusedAndLeftUntouched)
{
    const json value = {
        {"EventLinksNew",
         {{"EventLinksArray",
           {{{"srcEvent", {{"event", "Textbox On"}, {"params", {{"Text", "a"}}}}}},
            {{"srcEvent", {{"event", "Textbox On"}, {"params", {{"Text", "b"}}}}}}}}}}};
    using Fixtures::SetStoredWord;
    // Each case spoils one thing in a good blob and names a part of the error it expects. Offset
    // 44 is a multiple of 4 but not of the 8 that links need. Links are 40 bytes long, so the
    // second one's parameter offset is at 40 + 40 + 4 = 84; giving it the word at 44 makes both
    // links share a record, whose references would then be relocated twice.
    const Fixtures::BlobDamage cases[] = {
        {"link data past the end", "Timer", value, [](auto& b) { SetStoredWord(b, kLinksData, 0x7FFFFF00); }, "past"},
        {"count larger than the rest", "Timer", value, [](auto& b) { SetStoredWord(b, kLinksCount, 1000); }, "bytes"},
        {"huge count", "Timer", value, [](auto& b) { SetStoredWord(b, kLinksCount, 0xFFFFFFFF); }, "bytes"},
        {"misaligned links", "Timer", value, [](auto& b) { SetStoredWord(b, kLinksData, 44); }, "aligned"},
        {"text without its end", "Timer", value,
         [](auto& b) {
             // Leaves a blob that ends in a zero byte at a multiple of 4. Once that zero is
             // overwritten, a search for the text's end must stop at the blob's end.
             while (b.back() != 0 || b.size() % 4)
                 b.pop_back();
             b.back() = 'z'; // the last text's terminator
         },
         "past the blob's end"},
        {"two links share one parameter record", "Timer", value,
         [](auto& b) { SetStoredWord(b, kFirstLink + 40 + 4, Fixtures::StoredWord(b, kFirstLink + 4)); },
         "reached twice"},
        {"truncated record", "Timer", value, [](auto& b) { b.resize(20); }, "record"},
    };
    Fixtures::ExpectRefusedUntouched(cases);
}

TEST_F(BlobFix, NestedReferencesThatLoopAreRefused)
{
    // A link whose source parameters are a link array (the key of LinkAsset) that
    // points back at the timer's own links: the walk comes round to a reference it
    // has already taken.
    std::vector<uint8_t> bytes = Blob::Write(
        "Timer", {{"EventLinksNew", {{"EventLinksArray", {{{"srcEvent", {{"event", xStrHash("LinkAsset")}}}}}}}}});
    // The walk goes from the timer's links to the word at 44, from there to the link array at 28,
    // and so to the data word at 32 that it started from. Without a record of the references taken
    // it would go round for ever.
    Endian::StoreBig<uint32_t>(&bytes[kFirstLink + 4], kLinksCount); // srcEvent.v -> the timer's LinkAsset
    Blob blob(bytes);
    std::string error;
    EXPECT_FALSE(blob.Fix("Timer", &error));
    EXPECT_NE(error.find("reached twice"), std::string::npos) << error;
}

} // namespace
