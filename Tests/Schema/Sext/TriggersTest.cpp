// Trigger and volume records: shape unions chosen by their selectors, the
// polygonal volume's bounds, and the shape trigger fixed under its own key.
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Logic.h"
#include "Schema/Sext/Triggers.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

class TriggerRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

TEST_F(TriggerRecords, PolygonalVolumeBoundsAreRelocated)
{
    // Only the third corner has a z other than 0, so finding 3 at points[2].z shows that the fix
    // found the array and that the size of a point is right.
    const json corners = {{{"x", 0}, {"y", 1}, {"z", 0}}, {{"x", 4}, {"y", 1}, {"z", 0}}, {{"x", 4}, {"y", 2}, {"z", 3}}};
    RecordBlob blob("PolygonalVolume", {{"Bounds", {{"Points", corners}}}, {"Height", 5.0}});
    ASSERT_TRUE(blob.Fix("PolygonalVolume"));

    auto& volume = blob.As<Sext::zPolygonalVolumeAsset>();
    const auto& points = volume.Bounds.Points;
    ASSERT_EQ(points.size(), 3u);
    // The corner array is the only data outside the record, so it begins right where the struct
    // ends. A struct whose size differs from the writer's record fails here.
    EXPECT_EQ(blob.OffsetOf(points.begin()), sizeof(Sext::zPolygonalVolumeAsset)) << "placed after the record";
    EXPECT_EQ(points[2].z.get(), 3.0f);
    EXPECT_EQ(volume.Height.get(), 5.0f);
    EXPECT_EQ(volume.base.baseType.get(), 102u);
}

TEST_F(TriggerRecords, ShapeTriggerReadsTheShapeItsSubtypeNames)
{
    // Two selectors work side by side: subtype chooses among the shapes by name, and DirFlag, a
    // number, decides whether YesDir may be given. The shape and the direction lie in separate
    // unions and do not disturb each other.
    const json value = {{"subtype", "Sphere"},
                        {"Sphere", {{"Center", {{"x", 1}, {"y", 2}, {"z", 3}}}, {"Radius", 4.5}}},
                        {"DirFlag", 1},
                        {"YesDir", {{"Dir", {{"yaw", 90}}}}}};
    RecordBlob blob("TriggerOG", value);
    ASSERT_TRUE(blob.Fix("TriggerOG"));
    auto& trigger = blob.As<Sext::zTriggerAsset>();
    EXPECT_EQ(trigger.subtype.get(), Sext::TriggerOGBase::Subtype::Sphere);
    EXPECT_EQ(trigger.Sphere.Radius.get(), 4.5f);
    EXPECT_EQ(trigger.YesDir.Dir.yaw.get(), 90.0f);

    // Reading the fixed blob turns the subtype byte back into its name. 4.5 is exact as a float,
    // so it equals the double in the comparison below.
    json read = Tools::ReadRecord(RecordBlob::Type("TriggerOG"), blob.data);
    EXPECT_EQ(read["subtype"], "Sphere");
    EXPECT_EQ(read["Sphere"]["Radius"], 4.5);
    EXPECT_FALSE(read.contains("Box")) << "only the chosen variant is read";

    // A variant the selector does not name, or a subtype without a name.
    EXPECT_THROW(RecordBlob("TriggerOG", {{"subtype", "Sphere"}, {"Box", json::object()}}), Tools::RecordError);
    // Sphere and Box are names the writer knows and Cone is not, so this fails on the selector
    // itself, while the lines around it fail on a variant that does not go with a valid selector.
    EXPECT_THROW(RecordBlob("TriggerOG", {{"subtype", "Cone"}}), Tools::RecordError);
    EXPECT_THROW(RecordBlob("TriggerOG", {{"DirFlag", 0}, {"YesDir", json::object()}}), Tools::RecordError);
}

TEST_F(TriggerRecords, PhantomActionParametersFollowTheActionSelector)
{
    RecordBlob blob("TriggerPhantom", {{"Type", "Capsule"},
                                       {"Action", "ForceTorquePoint"},
                                       {"ForceTorquePoint", {{"Magnitude", 3}, {"FallOff", true}, {"FallOffDist", 7}}},
                                       {"EntitiesExclude", {"0x99"}}});
    ASSERT_TRUE(blob.Fix("TriggerPhantom"));
    auto& phantom = blob.As<Sext::TriggerPhantomAsset>();
    EXPECT_EQ(phantom.Action.get(), Sext::TriggerPhantomAsset::ActionType::ForceTorquePoint);
    // Magnitude, the FallOff flag and the distance share the union with the parameters of other
    // actions. The fixed position 156 catches a change in the padding after the flag, which a
    // check of the value could miss if writer and struct moved together.
    EXPECT_EQ(blob.OffsetOf(&phantom.ForceTorquePoint.FallOffDist), 156u);
    EXPECT_EQ(phantom.ForceTorquePoint.FallOffDist.get(), 7.0f);
    EXPECT_EQ(phantom.EntitiesExclude[0].Get(), 0x99u);
    EXPECT_EQ(phantom.base.baseType.get(), 92u);
}

TEST_F(TriggerRecords, DirectionalSphereTriggerFromItsReadableDescription)
{
    // The description of the tools' documentation, asset names resolved.
    const json value = json::parse(R"({
      "base": {"id": "TRIGGER_HUB_DOOR", "baseFlags": 1},
      "subtype": "Sphere",
      "Sphere": {"Center": {"x": 0, "y": 1, "z": 4}, "Radius": 2.5},
      "DirFlag": 1,
      "YesDir": {"Dir": {"yaw": 90}},
      "EventLinksNew": {"EventLinksArray": [
        {"srcEvent": {"event": "Enter Any"},
         "dstEvent": {"event": "Textbox On", "params": {"Text": "=UI_TXT_DOOR", "DisplayTime": 3}},
         "dstAssetID": "TEXTBOX_MAIN"}
      ]}
    })");
    // The resolver turns asset names into UIDs while the record is written. It throws for an
    // unknown name instead of returning 0, so a misspelt asset stops the write and does not become
    // a link to nothing.
    const Tools::UidResolver names = [](const std::string& name) -> uint64_t {
        if (name == "TRIGGER_HUB_DOOR")
            return 0x100;
        if (name == "TEXTBOX_MAIN")
            return 0x200;
        throw Tools::RecordError("unknown asset " + name);
    };
    // The names have to be resolved during writing, so the bytes are made with WriteRecord
    // directly and handed to the blob ready-made.
    RecordBlob blob(Tools::WriteRecord(RecordBlob::Type("TriggerOG"), value, names));
    ASSERT_TRUE(blob.Fix("TriggerOG"));

    auto& trigger = blob.As<Sext::zTriggerAsset>();
    EXPECT_EQ(trigger.base.id.Get(), 0x100u);
    EXPECT_EQ(trigger.base.baseType.get(), 93u);
    EXPECT_EQ(trigger.Sphere.Center.z.get(), 4.0f);
    const auto& link = trigger.EventLinksNew.EventLinksArray[0];
    // The event was written by name but is stored as its id, and the cast brings that id to the
    // signed type of the field.
    EXPECT_EQ(link.srcEvent.type.get(), static_cast<int32_t>(Util::EventId("Enter Any")));
    EXPECT_EQ(link.dstAssetID.Get(), 0x200u);
    // The parameters have no type of their own in the link. The cast is right only because the
    // event written above is "Textbox On"; for another event the same bytes would have to be read
    // as another struct.
    EXPECT_STREQ(static_cast<Sext::EventActionTextboxOn*>(static_cast<void*>(link.dstEvent.v.Get()))->Text.Get(),
                 "=UI_TXT_DOOR");
}

// The shape-trigger record sent as event parameters under its own key is fixed
// by its layout: its link array is the one at 20 (bytes 16 to 19 hold the
// subtype and the targettable flag).
TEST_F(TriggerRecords, ShapeTriggerUnderItsOwnKeyFixesTheLinkArrayAt20)
{
    const json nested = {{"subtype", "Box"},
                         {"EventLinksNew",
                          {{"EventLinksArray",
                            {{{"srcEvent", {{"event", "Textbox On"}, {"params", {{"Text", "nested"}}}}}}}}}}};
    // The event is given as the hash of TriggerOGBase and not by name, and the writer takes the
    // nested description as that event's parameters.
    RecordBlob blob("Timer", {{"EventLinksNew",
                              {{"EventLinksArray",
                                {{{"srcEvent", {{"event", xStrHash("TriggerOGBase")}, {"params", nested}}}}}}}}});
    ASSERT_TRUE(blob.Fix("Timer"));

    const auto& link = blob.As<Sext::xTimerAsset>().EventLinksNew.EventLinksArray[0];
    auto* trigger = static_cast<Sext::TriggerOGBase*>(static_cast<void*>(link.srcEvent.v.Get()));
    EXPECT_EQ(trigger->base.baseType.get(), 0u) << "the nested header's key is no type key";
    const auto& nestedLinks = trigger->EventLinksNew.EventLinksArray;
    ASSERT_EQ(nestedLinks.size(), 1u);
    // The text is reached only if the fix went the whole way down: the timer's link array, the
    // link's parameters, the nested trigger's link array, and the text in that link's own
    // parameters.
    EXPECT_STREQ(static_cast<Sext::EventActionTextboxOn*>(static_cast<void*>(nestedLinks[0].srcEvent.v.Get()))->Text.Get(),
                 "nested");
    // Taking the bytes at 16 for an offset would have added the base to them and spoiled the
    // subtype.
    EXPECT_EQ(trigger->subtype.get(), Sext::TriggerOGBase::Subtype::Box) << "the subtype byte is left as stored";
}

} // namespace
