// Curves and render customizer settings: their arrays and names are relocated,
// and blobs whose arrays leave the blob are refused.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Render.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using json = nlohmann::json;
using Fixtures::BlobDamage;
using Fixtures::ExpectRefusedUntouched;
using Fixtures::RecordBlob;

TEST(SextRender, PlacedModelsAndClipPartsFixTheirModelInstances)
{
    const json model = {{"renderCustomizers", {{{"customizerUID", "0x2"}}}}};
    // One model description serves both the placed model and the first clip part, so the same
    // nested array is reached once from a model inside the record and once from a model inside an
    // array element.
    RecordBlob placed("Basic3D", {{"model", model}, {"hackVisible", 1}});
    ASSERT_TRUE(placed.Fix("Basic3D"));
    EXPECT_EQ(placed.As<Sext::Basic3D>().model.renderCustomizers->customizerUID.Get(), 2u);
    EXPECT_EQ(placed.OffsetOf(&placed.As<Sext::Basic3D>().model), 48u);

    // The first part has a customizer array and the second has none. The stored offset of a
    // missing array is 0, and the fix still adds the base to it, so code must go by the count and
    // not test the pointer for null.
    RecordBlob clip("Clip", {{"parts", {{{"model", model}}, {{"model", {{"modelPrototypeID", "0x9"}}}}}}, {"camera", "0x4"}});
    ASSERT_TRUE(clip.Fix("Clip"));
    const Sext::Clip& c = clip.As<Sext::Clip>();
    ASSERT_EQ(c.parts.size(), 2u);
    EXPECT_EQ(c.parts[0].model.renderCustomizers->customizerUID.Get(), 2u);
    EXPECT_EQ(c.parts[1].model.modelPrototypeID.Get(), 9u);
    EXPECT_EQ(static_cast<void*>(c.parts[1].model.renderCustomizers.Get()), clip.data) << "none: the base";
}

TEST(SextRender, ACountReadFromARewrittenOffsetIsRefusedAndTheBlobRestored)
{
    // A clip part's model whose instance parameter lies on the clip itself: the
    // parameter's key is the clip's part count and part offset, and the key's low
    // byte (the parameter's length) is the offset's low byte, which the fix rewrites.
    std::vector<uint8_t> bytes = Tools::WriteRecord(RecordBlob::Type("Clip"), {{"parts", {json::object()}}});
    // The hand-made changes below depend on this layout: 16 bytes of clip, then one part of 80
    // bytes.
    ASSERT_EQ(bytes.size(), 96u) << "the part right after the clip";
    // The part starts at 16 and its model 16 bytes into the part, which puts the model at 32 and
    // the two words changed below at 48 and 56.
    constexpr size_t model = 16 + 16;
    Endian::StoreBig<uint32_t>(&bytes[model + 16], 1); // instanceParamCount
    Endian::StoreBig<uint32_t>(&bytes[model + 24], 0); // instanceParams: the clip
    // Bytes 0 to 7 now serve both as part count 1 with part offset 16 and as the parameter's key,
    // whose length byte is therefore 16 as stored. Relocating the part offset changes what that
    // byte means, so the check must not accept it. The vector stays as the reference for the
    // comparison at the end.
    RecordBlob blob(bytes);
    std::string error;
    EXPECT_FALSE(blob.Fix("Clip", &error));
    EXPECT_NE(error.find("reads differently"), std::string::npos) << error;
    EXPECT_EQ(0, std::memcmp(blob.data, bytes.data(), bytes.size())) << "the stored words are back";
}

TEST(SextRender, CurveArraysAreRelocated)
{
    // The elements set different coordinates, so a wrong element size would show up as a wrong
    // value in the last one, c[3], of the second segment.
    const json segment = {{"c", {{{"x", 1}}, {{"y", 2}}, {{"z", 3}}, {{"x", 4}}}}};
    RecordBlob blob("Curve", {{"ClosedCurve", 1},
                              {"Coefficients", {segment, segment}},
                              {"SegmentLengths", {1.5, 3.0}},
                              {"ParamValues", {0.0, 0.5, 1.0}}});
    ASSERT_TRUE(blob.Fix("Curve"));
    const Sext::Curve& curve = blob.As<Sext::Curve>();
    ASSERT_EQ(curve.Coefficients.size(), 2u);
    EXPECT_EQ(curve.Coefficients[1].c[3].x.get(), 4.0f) << "four coefficients a segment";
    EXPECT_EQ(curve.SegmentLengths[1].get(), 3.0f);
    EXPECT_EQ(curve.ParamValues[2].get(), 1.0f);
}

TEST(SextRender, CustomizerSettingsRelocateTheirTableAndName)
{
    RecordBlob frames("TextureAnimationSettings",
                      {{"TextureRows", 2}, {"TextureFrameTable", {{{"cell", 3}, {"displayTime", 30}}}}});
    ASSERT_TRUE(frames.Fix("TextureAnimationSettings"));
    EXPECT_EQ(frames.As<Sext::TextureAnimationSettings>().TextureFrameTable[0].displayTime.get(), 30u);

    RecordBlob empty("TextureAnimationSettings", json::object());
    ASSERT_TRUE(empty.Fix("TextureAnimationSettings"));
    EXPECT_EQ(static_cast<void*>(empty.As<Sext::TextureAnimationSettings>().TextureFrameTable.data.Get()), empty.data)
        << "an empty table's stored 0 becomes the base";

    // The name is held as an offset to text placed after the record, so reading it as a C string
    // works only once the fix has run.
    RecordBlob movie("DTRMovieSettings", {{"MovieName", "intro"}, {"TargetTexture", "0x3"}, {"Preload", true}});
    ASSERT_TRUE(movie.Fix("DTRMovieSettings"));
    EXPECT_STREQ(movie.As<Sext::DTRMovieSettings>().MovieName.Get(), "intro");
    EXPECT_EQ(movie.As<Sext::DTRMovieSettings>().TargetTexture.Get(), 3u);
}

TEST(SextRender, DamagedRecordsAreRefusedWithAReport)
{
    Util::RTTID_TableInit();
    // A case holds its name, the record type, a description, the change made to the stored bytes
    // and a piece of the expected error. The parameter count 0x40000000 is chosen with care: at 4
    // bytes a float it comes to 2^32 bytes, which is 0 in 32-bit arithmetic and would then seem to
    // fit.
    const BlobDamage cases[] = {
        {"coefficients past the end", "Curve", {{"Coefficients", {json::object()}}},
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[28], 2); }, "past"},
        {"parameter values past the end", "Curve", {{"ParamValues", {1.0}}},
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[44], 0x40000000); }, "past"},
        {"frame table past the end", "TextureAnimationSettings", {{"TextureFrameTable", {json::object()}}},
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[16], 0x1000); }, "past"},
        {"movie name without its end", "DTRMovieSettings", {{"MovieName", "m"}}, [](auto& b) { b.back() = 'n'; },
         "past the blob's end"},
        {"placed model's customizers past the end", "Basic3D", json::object(),
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[48 + 20], 100); }, "past"},
        {"clip parts past the end", "Clip", {{"parts", {json::object()}}},
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[0], 2); }, "past"},
    };
    ExpectRefusedUntouched(cases);
}

} // namespace
