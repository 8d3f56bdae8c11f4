// The player-location connector made from its record by its create
// function: its widgets move to the player (with a world, local or own-
// placement offset, with or without the player's orientation), once or every
// frame through the scene's update row, until told to stop or let go.
#include "Tests/Game/Players/PlayerWorld.h"

#include "Engine/Util/StringHash.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Players/zPlayerLocationEntConnector.h"
#include "Schema/RecordType.h"
#include "Tools/Records/RecordJson.h"

#include <cmath>

namespace PlayerTests {
namespace {

constexpr uint32_t kMoveToPlayer = Util::EventId("Move to Player Location");
constexpr uint32_t kStopMoveToPlayer = Util::EventId("Stop Move to Player Location");
constexpr uint32_t kSceneBegin = 0xD576CA21;
constexpr uint32_t kSceneEnd = 0x2DE3146B;

// Widgets and the player have to be made before Connector is called, since it activates the record
// and sends the scene-begin event before it returns. Move and stop events then drive the connector
// as the game would.
class zPlayerLocationEntConnectorTest : public PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        // Adds the connector's row to the scene's update kinds, where the continuous test looks it
        // up. The rows outlive a single test, so TearDown removes them before the base world goes.
        zPlayerLocationEntConnectorInstallSceneKinds();
    }
    void TearDown() override
    {
        zPlayerLocationEntConnectorRemoveSceneKinds();
        PlayerWorld::TearDown();
    }

    xEnt* Widget(uint64_t uid, const xVec3& at)
    {
        nlohmann::json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                                 {"flags", 1},
                                 {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                                 {"Pos", {{"x", at.x}, {"y", at.y}, {"z", at.z}}},
                                 {"modelInstance", {{"modelPrototypeID", kQuadModel}}}};
        // The bytes are laid out as a SimpleObject record but registered under the key
        // SimpleObjectOG; the two names are not interchangeable here.
        assets.Register(uid, "SimpleObjectOG", Tools::WriteRecord(*Schema::FindRecordType("SimpleObject"), record));
        // The cast gives null when activation fails or makes another class. The expectation
        // reports that and goes on, so null can reach the caller.
        auto* ent = dynamic_cast<xEnt*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(ent, nullptr) << assets.reports;
        return ent;
    }

    zPlayerLocationEntConnector* Connector(nlohmann::json fields)
    {
        // Each connector takes a new uid, so one test can make several without them sharing a
        // record.
        const uint64_t uid = nextConnector++;
        // Three widgets are listed by default, but no test makes 0xC0FF, so the third always
        // stands for a widget that is not loaded.
        nlohmann::json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                                 {"Widgets", {0xC001, 0xC002, 0xC0FF}},
                                 {"Player", 0x5000}};
        // A given field replaces the default of the same name whole; nested objects are not
        // merged.
        record.update(fields);
        assets.Record(uid, "Player_Location_Ent_Connector", record);
        auto* connector = dynamic_cast<zPlayerLocationEntConnector*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(connector, nullptr) << assets.reports;
        if (connector)
            zEntEvent(nullptr, connector, kSceneBegin, nullptr);
        return connector;
    }

    uint64_t nextConnector = 0xC100;
};

TEST_F(zPlayerLocationEntConnectorTest, WidgetsTakeThePlayersPlaceWithTheirOffset)
{
    // The player stands at (10, 0, 0), turned a quarter turn. A world offset of (1, 0, 0) gives x
    // = 11. The local offset (0, 0, 2) is turned with the player to point along +x, which gives x
    // = 12. The first widget's own placement (0, 3, 0) added to the player's place gives (10, 3,
    // 0).
    const struct
    {
        const char* what;
        nlohmann::json fields;
        xVec3 expected; // the first widget's position
        bool turned;    // it takes the player's orientation
    } cases[] = {
        {"a world offset", {{"VectorOffset", {{"x", 1}, {"y", 0}, {"z", 0}}}}, {11, 0, 0}, false},
        {"a local offset, turned with the player",
         {{"VectorOffset", {{"x", 0}, {"y", 0}, {"z", 2}}}, {"OffsetIsLocal", true}, {"MatchOrientation", true}},
         {12, 0, 0},
         true},
        {"the widget's own placement", {{"UseAssetOffset", true}}, {10, 3, 0}, false},
    };
    zTestPlayer* player = MakePlayer(0, {{"Pos", {{"x", 10}, {"y", 0}, {"z", 0}}},
                                         {"Orientation", {{"yaw", 1.5707964}, {"pitch", 0}, {"roll", 0}}}});
    xEnt* first = Widget(0xC001, {0, 3, 0});
    xEnt* second = Widget(0xC002, {0, 0, 5});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zPlayerLocationEntConnector* connector = Connector(c.fields);
        ASSERT_NE(connector, nullptr);
        // The count includes the missing widget, whose slot stays null, so code that walks ents
        // must expect null entries.
        EXPECT_EQ(connector->numWidgets, 3);
        EXPECT_EQ(connector->ents[2], nullptr) << "a widget that is not loaded";
        EXPECT_EQ(connector->attachEnt, player);
        // Clears the orientation left by the previous row; otherwise the turned row's result would
        // still be there in the row after it.
        first->Model()->Mat = g_I3;
        zEntEvent(nullptr, connector, kMoveToPlayer, nullptr);
        const xMat4x3& m = first->Model()->Mat;
        EXPECT_NEAR(m.pos.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(m.pos.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(m.pos.z, c.expected.z, 1e-5f);
        // A quarter turn of yaw brings the forward axis from +z to +x, so at.x is 1 when the
        // orientation is taken and 0 when it is not.
        EXPECT_NEAR(m.at.x, c.turned ? 1.0f : 0.0f, 1e-5f);
        EXPECT_FALSE(connector->active) << "once only";
        // With one common offset both widgets end at the same place. With their own placement the
        // second goes to x = 10, z = 5, from its record's (0, 0, 5). The earlier rows have already
        // moved it, so the offset must come from the record and not from where the widget is now.
        const bool ownPlacement = c.fields.contains("UseAssetOffset");
        EXPECT_NEAR(second->Model()->Mat.pos.x, ownPlacement ? 10.0f : m.pos.x, 1e-4f);
        EXPECT_NEAR(second->Model()->Mat.pos.z, ownPlacement ? 5.0f : m.pos.z, 1e-4f);
    }
}

TEST_F(zPlayerLocationEntConnectorTest, AContinuousConnectorMovesItsWidgetsEveryFrameUntilStopped)
{
    zTestPlayer* player = MakePlayer(0);
    xEnt* widget = Widget(0xC001, {0, 0, 0});
    zPlayerLocationEntConnector* connector = Connector({{"ContinuousUpdate", true}});
    ASSERT_NE(connector, nullptr);
    // The update is reached through the row registered for the type, as the scene reaches it, not
    // by a direct call on the connector.
    const zSceneUpdateKind* row = zSceneFindUpdateKind(zPlayerLocationEntConnector::kType);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->update, nullptr);

    row->update(connector, &scene, 1.0f / 60);
    EXPECT_FLOAT_EQ(widget->Model()->Mat.pos.x, 0.0f) << "not active yet";
    zEntEvent(nullptr, connector, kMoveToPlayer, nullptr);
    EXPECT_TRUE(connector->active);
    // The player moves after the event, so only the per-frame update can bring the widget to the
    // new place.
    player->Model()->Mat.pos = {3, 4, 5};
    row->update(connector, &scene, 1.0f / 60);
    EXPECT_FLOAT_EQ(widget->Model()->Mat.pos.y, 4.0f);
    zEntEvent(nullptr, connector, kStopMoveToPlayer, nullptr);
    // The player moves on to 7 after the stop, so a widget still at 4 shows that the update no
    // longer follows.
    player->Model()->Mat.pos = {7, 7, 7};
    row->update(connector, &scene, 1.0f / 60);
    EXPECT_FLOAT_EQ(widget->Model()->Mat.pos.y, 4.0f) << "stopped";

    // Let go at the scene's end: nothing is left to move.
    zEntEvent(nullptr, connector, kSceneEnd, nullptr);
    // The count and the array go together, so a later event finds nothing to walk and must not
    // switch the connector on again.
    EXPECT_EQ(connector->numWidgets, 0);
    EXPECT_EQ(connector->ents, nullptr);
    zEntEvent(nullptr, connector, kMoveToPlayer, nullptr);
    EXPECT_FALSE(connector->active) << "no widgets: the event does nothing";
    EXPECT_FLOAT_EQ(widget->Model()->Mat.pos.y, 4.0f);
}

} // namespace
} // namespace PlayerTests
