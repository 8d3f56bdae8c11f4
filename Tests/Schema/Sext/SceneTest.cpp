// Scene-control records: the portal's scene text, checkpoint positions, the move
// point's speed union and fog modes by name.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Scene.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

class SceneRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

TEST_F(SceneRecords, PortalSceneTextResolves)
{
    // The doubled backslash is C++ escaping, so the stored text holds a single one. The two
    // directions are UIDs in an array of their own, placed apart from the text.
    RecordBlob blob("Portal", {{"cameraID", "0x5"}, {"sceneID", "LEVEL\\HUB01"}, {"directionID", {"0x7", "0x8"}}});
    ASSERT_TRUE(blob.Fix("Portal"));
    auto& portal = blob.As<Sext::xPortalAsset>();
    EXPECT_STREQ(portal.sceneID.Get(), "LEVEL\\HUB01");
    ASSERT_EQ(portal.directionID.size(), 2u);
    EXPECT_EQ(portal.directionID[1].Get(), 8u);
    EXPECT_EQ(portal.base.baseType.get(), 100u);
}

TEST_F(SceneRecords, PortalWhoseSceneTextRunsOffTheBlobIsRefused)
{
    // The vector is copied out of a temporary blob. It holds the bytes as written, before a fix,
    // so they can be damaged and wrapped again.
    std::vector<uint8_t> bytes = RecordBlob("Portal", {{"sceneID", "HUB"}}).stored;
    bytes.back() = 'X'; // the text is the blob's last part: its terminator goes
    std::string error;
    EXPECT_FALSE(RecordBlob(bytes).Fix("Portal", &error));
    // The report has to name the field, so that a broken record can be traced to its text.
    EXPECT_NE(error.find("sceneID"), std::string::npos) << error;
}

TEST_F(SceneRecords, CheckpointWithoutPositionsStillRelocatesTheirData)
{
    RecordBlob blob("Checkpoint", {{"index", 3}, {"savePoint", true}});
    ASSERT_TRUE(blob.Fix("Checkpoint"));
    auto& checkpoint = blob.As<Sext::zCheckpointAsset>();
    EXPECT_EQ(checkpoint.Positions.size(), 0u);
    // With no positions the stored offset is 0 and becomes the blob's start, not null. Only the
    // size of 0 keeps a loop from reading the record's own bytes as positions.
    EXPECT_EQ(static_cast<void*>(checkpoint.Positions.begin()), static_cast<void*>(blob.data));
    EXPECT_TRUE(checkpoint.savePoint.get());
    EXPECT_EQ(checkpoint.base.baseType.get(), 249u);
}

TEST_F(SceneRecords, MovePointSpeedSettingsFollowTheirTypeByte)
{
    RecordBlob still("MovePoint", {{"type", 0}, {"Connections", {"0x2"}}});
    ASSERT_TRUE(still.Fix("MovePoint"));
    const json stillRead = Tools::ReadRecord(RecordBlob::Type("MovePoint"), still.data);
    // Type 0 makes the reader give ns although the description never mentions it, and leave out
    // sp.
    EXPECT_TRUE(stillRead.contains("ns"));
    EXPECT_FALSE(stillRead.contains("sp"));

    RecordBlob moving("MovePoint", {{"type", 1}, {"sp", {{"SpeedStart", 2}, {"SpeedEnd", 6}}}});
    ASSERT_TRUE(moving.Fix("MovePoint"));
    auto& point = moving.As<Sext::xMovePointAsset>();
    EXPECT_EQ(point.sp.type.get(), 1u);
    EXPECT_EQ(point.sp.SpeedEnd.get(), 6.0f);
    EXPECT_EQ(moving.OffsetOf(&point.sp.SpeedEnd), 60u);

    // The writer applies the same rule as the reader: with type 0 a description may not give sp.
    EXPECT_THROW(RecordBlob("MovePoint", {{"type", 0}, {"sp", json::object()}}), Tools::RecordError);
}

TEST_F(SceneRecords, FogModesAreWrittenAndReadByName)
{
    // One mode is given by name and the other as the number 1. Both come back as names, 1 as
    // FOGMODE_Linear.
    RecordBlob blob("Fog", {{"mode", "FOGMODE_Exponential2"}, {"heightMode", 1}});
    ASSERT_TRUE(blob.Fix("Fog"));
    auto& fog = blob.As<Sext::zFogAsset>();
    EXPECT_EQ(fog.mode.get(), Sext::FogInterpolationMode::FOGMODE_Exponential2);
    const json read = Tools::ReadRecord(RecordBlob::Type("Fog"), blob.data);
    EXPECT_EQ(read["mode"], "FOGMODE_Exponential2");
    EXPECT_EQ(read["heightMode"], "FOGMODE_Linear");

    // The exception is caught by hand, since EXPECT_THROW would not let the test look at the
    // message. ADD_FAILURE is reached only when the constructor does not throw.
    try
    {
        RecordBlob("Fog", {{"mode", "FOGMODE_Fuzzy"}});
        ADD_FAILURE() << "an unknown member name was accepted";
    }
    catch (const Tools::RecordError& e)
    {
        EXPECT_NE(std::string(e.what()).find("FOGMODE_Linear"), std::string::npos) << "the message lists the members";
    }
}

} // namespace
