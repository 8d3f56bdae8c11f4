// Camera records: the curve camera's bead array relocated only in the variant its
// curve count names, target modes, transitions, tweak beads and fly-through sounds.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Cameras.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Camera records are written from JSON into a byte blob, fixed in place and then read through the
// matching Sext struct, to show that offsets became usable pointers and that selector-driven parts
// sit where they should. Each test builds a RecordBlob, calls Fix with the type name and only then
// looks at the bytes with As. Where the layout itself matters, byte offsets are compared or the
// record is read back with Tools::ReadRecord. The fixture fills the type table before each test,
// ahead of any lookup by type name.
class CameraRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

// NumCurvesType 0 to 3 names the variant whose bead offset (at 52, 60, 68 or 76)
// is relocated; the other three places hold curve ids and stay as stored, and a
// type without a variant relocates none.
TEST_F(CameraRecords, CurveCameraRelocatesTheBeadsOfTheVariantItsCurveCountNames)
{
    const char* variants[] = {"SingleCurve", "TwoCurve", "ThreeCurve", "FourCurve"};
    // Index n pairs a variant with the byte place of its bead offset: n = 2 means ThreeCurve and
    // 68. The two arrays must stay in the same order.
    const size_t beadData[] = {52, 60, 68, 76};
    // The fifth pass, n = 4, is the type without a variant. No variant object is written, v never
    // equals n in the inner loop, and all four places must still match the stored bytes.
    for (uint32_t n = 0; n < 5; ++n)
    {
        json value = {{"NumCurvesType", n}, {"CamType", "CurveRail"}, {"CurveRail", {{"LookCurve", 50}}}};
        if (n < 4)
        {
            json curves = {{"BeadValues", {{{"PlayerU", 0.5}, {"Property", {{"FOV", 70}}}}}}};
            // For n = 2 this writes Curve2 and Curve3, for n = 0 nothing. Both 32-bit halves of
            // the id are 1, so whichever half lies at another bead place is non-zero and a wrong
            // relocation would show.
            for (uint32_t c = 1; c <= n; ++c) // the curve ids in the places the other variants hold beads
                curves["Curve" + std::to_string(c + 1)] = "0x0000000100000001";
            value[variants[n]] = curves;
        }
        RecordBlob blob("CurveCamera", value);
        ASSERT_TRUE(blob.Fix("CurveCamera")) << n;
        auto& camera = blob.As<Sext::CurveCamera>();
        EXPECT_EQ(camera.base.baseType.get(), 73u);
        EXPECT_EQ(camera.CurveRail.LookCurve.get(), 50);
        for (uint32_t v = 0; v < 4; ++v)
        {
            const size_t at = beadData[v];
            if (v == n)
            {
                // The word is read by its byte place and not through the variant's member, so the
                // check rests on the stored layout and not on the struct.
                const auto* beads = static_cast<const Sext::CurveCamera::Bead*>(
                    reinterpret_cast<Pointer32Base*>(blob.data + at)->GetRaw());
                ASSERT_NE(beads, nullptr) << n;
                EXPECT_EQ(beads[0].PlayerU.get(), 0.5f) << n;
                EXPECT_EQ(beads[0].Property.FOV.get(), 70.0f) << n;
            }
            else
                EXPECT_EQ(0, std::memcmp(blob.data + at, blob.stored.data() + at, 4)) << n << ": " << at << " stays";
        }
    }
}

TEST_F(CameraRecords, PlacedCamerasReadTheirTargetModeAndShareOneLayout)
{
    for (const char* type : {"Camera", "CameraD"})
    {
        // The object's key has to agree with TargetMode. The empty object in EventLinksArray is
        // one link with nothing set, enough to give the array a size of 1.
        RecordBlob blob(type, {{"TargetMode", "Targeted"},
                               {"Targeted", {{"target", "0x88"}}},
                               {"fov", 60},
                               {"EventLinksNew", {{"EventLinksArray", {json::object()}}}}});
        ASSERT_TRUE(blob.Fix(type)) << type;
        auto& camera = blob.As<Sext::xCamAsset>();
        EXPECT_EQ(camera.uTargetMode.Targeted.target.Get(), 0x88u) << type;
        EXPECT_EQ(camera.fov.get(), 60.0f) << type;
        EXPECT_EQ(camera.EventLinksNew.EventLinksArray.size(), 1u) << type;
        // Both names share one struct, so the header has to tell them apart: reading back must
        // give the name the blob was written with.
        EXPECT_EQ(Tools::ReadRecord(RecordBlob::Type(type), blob.data)["base"]["baseType"], type);
    }
}

TEST_F(CameraRecords, TransitionReadsItsDestinationAndBlendByTheirSelectors)
{
    // Two independent selectors are at work, mType for the blend and destType for the destination.
    // A selector value need not equal its key: Curve goes with CurveTransition.
    RecordBlob curve("transition_time", {{"mType", "Curve"},
                                         {"CurveTransition", {{"mCurveID", "0x91"}, {"mTriggerID", "0x92"}}},
                                         {"destType", "eDestCamTypeDestination"},
                                         {"Destination", {{"mDestCameraID", "0x93"}}}});
    ASSERT_TRUE(curve.Fix("transition_time"));
    auto& t = curve.As<Sext::transition_time>();
    EXPECT_EQ(t.base.baseType.get(), 247u);
    EXPECT_EQ(t.TransitionType_data.CurveTransition.mTriggerID.Get(), 0x92u);
    EXPECT_EQ(curve.OffsetOf(&t.TransitionType_data.CurveTransition.mTriggerID), 72u);
    EXPECT_EQ(t.Destination.mDestCameraID.Get(), 0x93u);

    RecordBlob timed("transition_time", {{"mType", "Time"}, {"Time", {{"mTime", 0.75}}}, {"destType", "eDestCamTypeFollow"}});
    ASSERT_TRUE(timed.Fix("transition_time"));
    EXPECT_EQ(timed.As<Sext::transition_time>().TransitionType_data.Time.mTime.get(), 0.75f);
    // The JSON gave destType but no Follow object. Follow still appears on reading, because the
    // selector decides which variant is read.
    const json read = Tools::ReadRecord(RecordBlob::Type("transition_time"), timed.data);
    EXPECT_TRUE(read.contains("Follow"));
    EXPECT_FALSE(read.contains("Destination"));
}

TEST_F(CameraRecords, TweaksPointsOfInterestAndFlythroughsFixTheirArraysSoundsAndLinks)
{
    RecordBlob curve("CamTweakCurve",
                     {{"priority", 3},
                      {"BeadValues", {{{"u", 0.25}, {"dir_adjust", {{"target", "0xA1"}, {"rigidity", 0.5}}}}}}});
    ASSERT_TRUE(curve.Fix("CamTweakCurve"));
    // The target lies in a structure inside a bead, so 0xA1 can be reached only once the array's
    // own offset has been relocated.
    const auto& bead = curve.As<Sext::zCamTweakCurveAsset>().BeadValues[0];
    EXPECT_EQ(bead.dir_adjust.target.Get(), 0xA1u);
    EXPECT_EQ(bead.dir_adjust.rigidity.get(), 0.5f);

    RecordBlob tweak("Camera_Tweak", {{"dir_adjust", {{"target", "0xA2"}}}, {"EventLinksNew", {{"EventLinksArray", {json::object()}}}}});
    ASSERT_TRUE(tweak.Fix("Camera_Tweak"));
    EXPECT_EQ(tweak.As<Sext::Camera_Tweak>().dir_adjust.target.Get(), 0xA2u);

    RecordBlob poi("binary_poi", {{"mTargetID", "0xA3"}, {"dofEnabled", true}, {"dofBlur", 0.5}});
    ASSERT_TRUE(poi.Fix("binary_poi"));
    EXPECT_EQ(poi.As<Sext::binary_poi>().mTargetID.Get(), 0xA3u);
    EXPECT_EQ(poi.As<Sext::binary_poi>().base.baseType.get(), 248u);

    RecordBlob fly("Flythrough", {{"Flythrough_asset", "0xA4"}, {"source", {{"sourceString", "whoosh"}}}});
    ASSERT_TRUE(fly.Fix("Flythrough"));
    EXPECT_STREQ(fly.As<Sext::Flythrough>().source.sourceString.Get(), "whoosh");
    // No indices were given, so the stored word is 0 and has to stay null, while the offset of
    // sourceString beside it is relocated.
    EXPECT_EQ(fly.As<Sext::Flythrough>().source.indices.Get(), nullptr);

    RecordBlob twoPlayer("MG2PCamera", {{"FOV", 80}, {"Radius", 6}});
    ASSERT_TRUE(twoPlayer.Fix("MG2PCamera"));
    EXPECT_EQ(twoPlayer.As<Sext::zMG2PCamAsset>().Radius.get(), 6.0f);
}

} // namespace
