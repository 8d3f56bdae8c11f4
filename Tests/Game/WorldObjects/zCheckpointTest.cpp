// Checkpoints and portals made from records the tools write: the trigger link
// a checkpoint puts in place, activation along the level, the players' respawn
// at the active checkpoint or their own placements, the checkpoint chosen at
// the scene's start, the id in the save state and the reverb event; the two
// teleport events, the fade out in the menu scene and the resume path read
// from the save state.
#include "Game/WorldObjects/zCheckpoint.h"
#include "Game/WorldObjects/zPortal.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Game/WorldObjects/zTriggerEvents.h"
#include "Game/WorldObjects/zTriggerKinds.h"

#include "Core/x/xEvent.h"
#include "Core/x/xSerial.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Scene.h"
#include "Tests/fixtures/TriggerWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zCheckpointTest {

using Fixtures::Vec;
using nlohmann::json;

constexpr uint64_t kTrigger = 0xB108000000003000ull;
constexpr uint64_t kDirectionA = 0xB108000000003001ull;
constexpr uint64_t kDirectionB = 0xB108000000003002ull;
constexpr uint64_t kScript = 0xB108000000003003ull;
constexpr uint64_t kStart = 0xB108000000003010ull;
constexpr uint64_t kFive = 0xB108000000003015ull;
constexpr uint64_t kThree = 0xB108000000003013ull;
constexpr uint64_t kPortal = 0xB108000000003020ull;

// A player whose respawns are written down.
class RespawnedPlayer : public zPlayer
{
public:
    explicit RespawnedPlayer(World::EntityHandleBase* handle) : zPlayer(handle) {}
    void InitActions() override {}
    // Only writes the place down and moves nothing, so a test can count the respawns and read
    // where each one was meant to be.
    void LoadCheckPointB(const xVec3& pos, float yaw) override { placed.push_back({pos, yaw}); }
    void SetFloorPosition(const xVec3& pos) override { floors.push_back(pos); }
    void ShowPlayer() override { ++shown; }
    void ResetHealth() override { ++healed; }

    struct Place
    {
        xVec3 pos;
        float yaw;
    };
    std::vector<Place> placed;
    std::vector<xVec3> floors;
    int shown = 0, healed = 0;
    // The player's own placement record, held by value so that the asset pointer set in Player()
    // stays good for as long as the player lives.
    Sext::xEntAsset placement{};
};

class Reverb : public zGameSoundStandIn
{
public:
    void SetGlobalReverb(uint32_t type, float fade) override { set.push_back({type, fade}); }
    // Keeps each call in order, so a test sees calls that should not have been made as well as the
    // values handed on.
    std::vector<std::pair<uint32_t, float>> set;
};

class LoadingScreens : public zGameUIStandIn
{
public:
    void SetNextLoadingScreens(uint64_t primary, uint64_t secondary) override { next = {primary, secondary}; }
    std::pair<uint64_t, uint64_t> next{};
};

class Checkpoints : public ::testing::Test
{
protected:
    // The globals and the active checkpoint are static and would carry over from an earlier test,
    // so they are reset first. The two directions differ in every value, so x = 1 or 4 and yaw =
    // 0.5 or 1.5 tell which of them was used.
    Checkpoints()
    {
        globals.players = {};
        world.scene.sceneID = Util::FourCC("LEVE");
        zCheckpoint::currentActivePtr = nullptr;
        auto* a = world.Add<zDirection>(kDirectionA, "Direction",
                                        {{"location", Vec({1, 2, 3})}, {"direction", {{"yaw", 0.5}}}});
        auto* b = world.Add<zDirection>(kDirectionB, "Direction",
                                        {{"location", Vec({4, 5, 6})}, {"direction", {{"yaw", 1.5}}}});
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // direction that failed to load is skipped here.
        if (a && b)
        {
            a->Setup();
            b->Setup();
        }
    }
    ~Checkpoints() override
    {
        g_game = g_gameStandIns;
        zCheckpoint::currentActivePtr = nullptr;
        // The global table lets go of the players before they are destroyed below, so it never
        // holds a dangling pointer. The players in turn go before the world, which as a member is
        // destroyed after this body.
        globals.players = {};
        globals.loadSavedCheckpoint = false;
        globals.curCheckPointUID = 0;
        for (zPlayer* player : players)
            zPlayerDestroy(player);
    }

    // Makes a player in the given slot of the global table. The fixture keeps it in its own list
    // and destroys it at the end, so tests must not.
    RespawnedPlayer* Player(int index, const xVec3& placed, float yaw)
    {
        auto* player = zPlayerNew<RespawnedPlayer>();
        player->typeID = player->baseType = zPlayer::kType;
        player->playerIndex = index;
        player->placement.Pos.x = placed.x;
        player->placement.Pos.y = placed.y;
        player->placement.Pos.z = placed.z;
        player->placement.Orientation.yaw = yaw;
        player->asset = &player->placement;
        globals.players.playerArray[index] = player;
        // Takes the highest slot used plus one, so players may be added in any order: slot 2 alone
        // gives a count of 3.
        globals.players.numPlayers = std::max(globals.players.numPlayers, index + 1);
        players.push_back(player);
        return player;
    }
    // Starts from a plain record at direction A and lays the given keys over it. A key given again
    // replaces the whole value, so Positions with direction B leaves no trace of A.
    zCheckpoint* Checkpoint(uint64_t uid, int index, json more = json::object())
    {
        json record = {{"type", 0}, {"index", index}, {"Positions", {kDirectionA}}};
        record.update(more);
        return world.Place<zCheckpoint>(uid, "Checkpoint", record);
    }

    Fixtures::TriggerWorld world;
    std::vector<zPlayer*> players;
};

TEST_F(Checkpoints, TheTriggersLinksGiveWayToOneThatActivatesTheCheckpoint)
{
    // Two links of the trigger's own, the second on the very event the checkpoint uses. Neither
    // may survive.
    const json ownLinks = {{"EventLinksArray",
                            {{{"srcEvent", {{"event", "Exit Any"}}}, {"dstEvent", {{"event", "Increment"}}}},
                             {{"srcEvent", {{"event", "Enter Any"}}}, {"dstEvent", {{"event", "Reset"}}}}}}};
    auto* trigger = world.Place<zTrigger>(kTrigger, "TriggerOG",
                                          {{"subtype", "Sphere"},
                                           {"Sphere", {{"Center", Vec({0, 0, 0})}, {"Radius", 1}}},
                                           {"EventLinksNew", ownLinks}});
    ASSERT_NE(trigger, nullptr);
    zCheckpoint* checkpoint = Checkpoint(kFive, 5, {{"triggerID", kTrigger}});
    ASSERT_NE(checkpoint, nullptr);
    EXPECT_EQ(checkpoint->trigger, trigger);
    // One link and not three: the trigger's own two were replaced, not added to. This already
    // holds once the checkpoint has been placed, before any event is sent.
    ASSERT_EQ(trigger->linkArray->EventLinksArray.count.get(), 1u);
    const Sext::LinkAssetBaseNew& link = trigger->linkArray->EventLinksArray[0];
    EXPECT_EQ(static_cast<uint32_t>(link.srcEvent.type.get()), eEventEnterAny);
    EXPECT_EQ(static_cast<uint32_t>(link.dstEvent.type.get()), eEventCheckpointActivate);
    EXPECT_EQ(link.dstAssetID.Get(), kFive);
    EXPECT_FALSE(link.disabled.get());

    // Runs the whole path: the trigger hears the entry, its new link sends the activation to the
    // checkpoint, and that one becomes the active one.
    zEntEvent(nullptr, 0, trigger, eEventEnterAny, nullptr, FE_NO);
    EXPECT_EQ(zCheckpoint::currentActivePtr, checkpoint);
    EXPECT_EQ(zCheckpoint::ActiveID(), kFive);

    // A checkpoint whose trigger names nothing is never entered, but its own
    // event still activates it.
    zCheckpoint* lonely = Checkpoint(kThree, 9, {{"triggerID", 0xDEAD}});
    ASSERT_NE(lonely, nullptr);
    EXPECT_EQ(lonely->trigger, nullptr);
    zEntEvent(nullptr, 0, lonely, eEventCheckpointActivate, nullptr, FE_NO);
    EXPECT_EQ(zCheckpoint::currentActivePtr, lonely);
}

TEST_F(Checkpoints, AnEarlierCheckpointLeavesTheLaterActiveYetSetsTheFloorAndSaves)
{
    RespawnedPlayer* hero = Player(0, {0, 0, 0}, 0);
    zCheckpoint* five = Checkpoint(kFive, 5);
    // Stands at direction B while the other stands at A, so the floor positions show which of the
    // two checkpoints set them.
    zCheckpoint* three = Checkpoint(kThree, 3, {{"savePoint", true}, {"Positions", {kDirectionB}}});
    ASSERT_TRUE(five && three);
    five->Activate(false);
    EXPECT_EQ(zCheckpoint::currentActivePtr, five);
    // Set to false by hand, so that the true expected below can only come from the activation on
    // the next line.
    TRC::trcModule.saveLoad.lastRequestSucceeded = false;
    three->Activate(false);
    EXPECT_EQ(zCheckpoint::currentActivePtr, five);
    EXPECT_TRUE(TRC::trcModule.saveLoad.lastRequestSucceeded) << "a save point saves";
    // One floor for each activation so far. The second was set even though the checkpoint did not
    // become the active one.
    ASSERT_EQ(hero->floors.size(), 2u);
    EXPECT_FLOAT_EQ(hero->floors[1].x, 4.0f) << "the floor from the earlier checkpoint's own position";
    three->Activate(true);
    EXPECT_EQ(zCheckpoint::currentActivePtr, three) << "forced";
}

TEST_F(Checkpoints, PlayersRespawnAtThePositionsOrTheFirstOrTheirOwnPlacement)
{
    RespawnedPlayer* first = Player(0, {10, 0, 0}, 0.25f);
    RespawnedPlayer* second = Player(1, {20, 0, 0}, 0.75f);
    RespawnedPlayer* third = Player(2, {30, 0, 0}, 1.25f);
    // Stands in for the script. It is watched, so that the events it gets end up in
    // world.received.
    ASSERT_NE(world.Add(kScript, "Counter"), nullptr);
    Fixtures::LogicWorld::Watch(zSceneFindObject(kScript));

    // No checkpoint active: each player at its own placement, shown (the first
    // two) and healed.
    zCheckpoint::SceneReset(&world.scene);
    for (const auto& [player, x, yaw] : {std::tuple{first, 10.0f, 0.25f}, {second, 20.0f, 0.75f}, {third, 30.0f, 1.25f}})
    {
        ASSERT_EQ(player->placed.size(), 1u);
        EXPECT_FLOAT_EQ(player->placed[0].pos.x, x);
        EXPECT_FLOAT_EQ(player->placed[0].yaw, yaw);
        EXPECT_EQ(player->healed, 1);
    }
    EXPECT_EQ(first->shown + second->shown + third->shown, 2);

    // Active: the first at its position, the second (whose uid names nothing)
    // at the first's, the third (beyond the list) where it stands; the script
    // is told.
    zCheckpoint* checkpoint = Checkpoint(kFive, 5, {{"Positions", {kDirectionB, 0xDEAD}}, {"scriptID", kScript}});
    ASSERT_NE(checkpoint, nullptr);
    checkpoint->Activate(false);
    // Emptied after the activation, so the single event expected below is the one the reset sends.
    world.received.clear();
    zCheckpoint::SceneReset(&world.scene);
    ASSERT_EQ(first->placed.size(), 2u);
    EXPECT_FLOAT_EQ(first->placed[1].pos.x, 4.0f);
    EXPECT_FLOAT_EQ(first->placed[1].yaw, 1.5f);
    ASSERT_EQ(second->placed.size(), 2u);
    EXPECT_FLOAT_EQ(second->placed[1].pos.x, 4.0f);
    // Still only the placement from the first reset: the second one left this player alone.
    EXPECT_EQ(third->placed.size(), 1u);
    ASSERT_EQ(world.received.size(), 1u);
    EXPECT_EQ(world.received[0].event, zCheckpoint::kEventScriptRun);
    EXPECT_EQ(world.received[0].to, kScript);
}

TEST_F(Checkpoints, TheScenesStartChoosesTheSavedCheckpointElseTheMissionStart)
{
    // Type 1 marks the mission start. Its index of 0 is lower than the other's 5, so it could not
    // win by the order along the level.
    Checkpoint(kStart, 0, {{"type", 1}});
    Checkpoint(kFive, 5);
    const struct
    {
        bool loadSaved;
        uint64_t saved;
        uint64_t active;
    } cases[] = {
        {true, kFive, kFive},
        {true, 0xDEAD, kStart}, // absent from the scene
        {false, kFive, kStart},
    };
    // The cases share one scene, and each starts with the checkpoint that the case before left
    // active. The second must therefore go from index 5 back to the start at index 0, which shows
    // that SceneInit chooses afresh and does not keep to the later one.
    for (const auto& c : cases)
    {
        globals.loadSavedCheckpoint = c.loadSaved;
        globals.curCheckPointUID = c.saved;
        zCheckpoint::SceneInit(&world.scene);
        EXPECT_EQ(zCheckpoint::ActiveID(), c.active) << std::hex << c.saved;
    }
}

TEST_F(Checkpoints, TheSaveStateCarriesTheActiveId)
{
    ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    // Saves and reads back through two separate serializers set to the same client, so the value
    // has to pass through the save state itself. The id starts at -1 so that a read that fills in
    // nothing is not taken for the 0 that means no active checkpoint.
    const auto saved = [] {
        xSerial out;
        out.setClient(Util::FourCC("GLBL"));
        zCheckpoint::Save(&out);
        xSerial in;
        in.setClient(Util::FourCC("GLBL"));
        long long id = -1;
        in.Read(&id);
        return static_cast<uint64_t>(id);
    };
    EXPECT_EQ(saved(), 0u);
    zCheckpoint* checkpoint = Checkpoint(kFive, 5);
    ASSERT_NE(checkpoint, nullptr);
    checkpoint->Activate(false);
    EXPECT_EQ(saved(), kFive);
    xSerialShutdown();
}

TEST_F(Checkpoints, TheReverbEventHandsOnItsTypeAndFadeOrTheDefaults)
{
    Reverb sound;
    g_game.sound = &sound;
    zCheckpoint* checkpoint = Checkpoint(kFive, 5);
    ASSERT_NE(checkpoint, nullptr);
    // The zeroed parameters ask for a fade of 0, which is handed on as the default 0.5, while the
    // type stays 0. The given ones pass through as they are.
    Sext::EventActionSetGlobalReverb zero{}, given{};
    given.reverbType = 3u;
    given.fadeTime = 2.0f;
    zEntEvent(nullptr, 0, checkpoint, zCheckpoint::kEventSetGlobalReverb, &zero, sizeof zero, FE_NO);
    zEntEvent(nullptr, 0, checkpoint, zCheckpoint::kEventSetGlobalReverb, &given, sizeof given, FE_NO);
    // Without parameters nothing is handed on, which is why only two calls are expected after
    // three events.
    zEntEvent(nullptr, 0, checkpoint, zCheckpoint::kEventSetGlobalReverb, nullptr, 0, FE_NO);
    EXPECT_EQ(sound.set, (std::vector<std::pair<uint32_t, float>>{{0u, 0.5f}, {3u, 2.0f}}));
}

class Portals : public Checkpoints
{
protected:
    // Camera, loading screens and directions each have a value of their own, so a mixed-up field
    // shows in the expectations. The path is the part that the tests vary.
    zPortal* Portal(const std::string& path)
    {
        return world.Place<zPortal>(kPortal, "Portal",
                                    {{"sceneID", path},
                                     {"cameraID", 0x77},
                                     {"loadingScreenID", 0x88},
                                     {"secondaryLoadingScreenID", 0x99},
                                     {"directionID", {kDirectionA, kDirectionB}}});
    }
    static void Teleport(zPortal* portal, const char* event)
    {
        zEntEvent(nullptr, 0, portal, Util::EventId(event), nullptr, FE_NO);
    }
};

TEST_F(Portals, ALevelSwitchesAtOnceAndTheMenuFadesOutFirst)
{
    LoadingScreens ui;
    g_game.ui = &ui;
    // The scene is named by the last part of the path, in upper case: "/qx09/sl02" becomes SL02.
    zPortal* portal = Portal("/qx09/sl02");
    ASSERT_NE(portal, nullptr);
    // Set beforehand so that the teleport can be seen to clear it.
    globals.AutoSaving = true;
    Teleport(portal, "Teleport Player");
    // The pending portal points at the portal's record and does not copy it. Camera and directions
    // are read through that pointer.
    EXPECT_EQ(world.scene.pendingPortal.assetPortal, portal->passet);
    EXPECT_EQ(world.scene.pendingPortal.GetSceneID(), Util::FourCC("SL02"));
    EXPECT_EQ(world.scene.pendingPortal.GetCameraID(), 0x77u);
    EXPECT_EQ(world.scene.pendingPortal.GetDirectionIDCount(), 2);
    EXPECT_EQ(ui.next, (std::pair<uint64_t, uint64_t>{0x88, 0x99}));
    EXPECT_FALSE(globals.AutoSaving);

    // The first teleport's portal is still pending. Without clearing it, the check that nothing is
    // pending during the fade would fail.
    world.scene.pendingPortal.Clear();
    world.scene.sceneID = kSceneIDMenuStart;
    Teleport(portal, "Teleport Player");
    EXPECT_FALSE(world.scene.pendingPortal.IsPending()) << "the fade out runs first";
    // One update of a second is enough to end the fade out, and only then does the portal become
    // pending.
    zSceneFadeUpdate(1.0f);
    EXPECT_EQ(world.scene.pendingPortal.assetPortal, portal->passet);
    // The fade's state does not belong to the fixture, so it is run back in here and does not
    // leave later tests faded out.
    zSceneFadeIn();
    zSceneFadeUpdate(1.0f);
}

TEST_F(Portals, ResumingGoesToTheSavedSceneOrTheDefaultLevel)
{
    ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    // Its own path is shorter than the saved ones: they are kept whole with the
    // pending portal, and the portal's record is not written.
    zPortal* portal = Portal("SL02");
    ASSERT_NE(portal, nullptr);
    // Writes what the resume path reads: the flag first, then always kScenePathLength bytes,
    // whatever the length of the path. Shorter paths are padded with zeros, and longer ones are
    // cut without a terminator.
    const auto save = [](int flag, const char* path, size_t bytes) {
        xSerial out;
        out.setClient(Util::FourCC("NSID"));
        out.Write_b1(flag);
        char buffer[zPortal::kScenePathLength] = {};
        std::memcpy(buffer, path, std::min(bytes, sizeof buffer));
        out.Write(buffer, zPortal::kScenePathLength);
    };
    const std::string full(zPortal::kScenePathLength, 'y'); // no terminator
    const struct
    {
        const char* name;
        int flag;
        std::string path;
        const char* expected;
    } cases[] = {
        {"no saved scene", 0, "/qx09/sl03", "ER01"},
        {"a saved scene", 1, "/qx09/sl03", "/qx09/sl03"},
        {"an empty path", 1, "", "ER01"},
        {"a path without its end", 1, full, "ER01"},
        {"a name too short for a scene", 1, "/qx09/ab", "ER01"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The extra byte is the string's terminator: "/qx09/sl03" copies 11 bytes. For the full
        // path that byte falls outside the buffer and is dropped, which leaves the path without
        // its end.
        save(c.flag, c.path.c_str(), c.path.size() + 1);
        // Cleared for each case, so that the path of the case before cannot pass for the result of
        // this one.
        world.scene.pendingPortal.Clear();
        Teleport(portal, "TeleportResumeGame");
        EXPECT_STREQ(world.scene.pendingPortal.GetScenePath(), c.expected);
        EXPECT_EQ(world.scene.pendingPortal.assetPortal, portal->passet);
        // Only the path is replaced when resuming. Camera and directions still come from the
        // portal's own record.
        EXPECT_EQ(world.scene.pendingPortal.GetCameraID(), 0x77u);
        EXPECT_EQ(world.scene.pendingPortal.GetDirectionIDCount(), 2);
        EXPECT_STREQ(portal->passet->sceneID.Get(), "SL02");
    }
    // The last resume left a path of its own with the pending portal. An ordinary teleport must
    // drop it, or the player would go to ER01 again.
    Teleport(portal, "Teleport Player");
    EXPECT_STREQ(world.scene.pendingPortal.GetScenePath(), "SL02") << "taken again, the portal goes to its own";
    xSerialShutdown();
}

TEST_F(Portals, APendingPathGivenByNameHasNoCameraAndNoDirections)
{
    zPortalPending pending;
    // Far longer than the buffer, so the path is cut to leave room for the terminator. No record
    // stands behind a portal set by name, so the getters below have to answer 0 instead of reading
    // through one.
    pending.Set(std::string(100, 'z').c_str());
    EXPECT_EQ(std::strlen(pending.GetScenePath()), sizeof pending.manualPortal - 1) << "cut, and ended";
    EXPECT_EQ(pending.GetCameraID(), 0u);
    EXPECT_EQ(pending.GetDirectionIDCount(), 0);
    EXPECT_EQ(pending.GetDirectionID(0), 0u);
}

TEST_F(Checkpoints, TheGameFrameAsksCheckpointsForPlacesAndTriggersForPoints)
{
    // Taken before the install and put back at the very end, so that the duties are the same for
    // the tests that follow.
    const zSceneDutySet duties = zSceneSaveDuties();
    zTriggerKindsInstall();
    auto* trigger = world.Place<zTrigger>(kTrigger, "TriggerOG",
                                          {{"subtype", "Sphere"},
                                           {"Sphere", {{"Center", Vec({0, 0, 0})}, {"Radius", 1}}}});
    // Asked for three places with two entries: the first is good, the second names nothing and the
    // third is missing. All three come out as direction A.
    zCheckpoint* checkpoint = Checkpoint(kFive, 5, {{"Positions", {kDirectionA, 0xDEAD}}});
    zCheckpoint* nowhere = Checkpoint(kThree, 3, {{"Positions", json::array()}});
    ASSERT_TRUE(trigger && checkpoint && nowhere);
    zPlayerCheckPoint places[3] = {};
    EXPECT_TRUE(g_game.world->CheckpointPlaces(checkpoint, 3, places));
    for (const zPlayerCheckPoint& place : places)
    {
        EXPECT_FLOAT_EQ(place.position.x, 1.0f) << "every player without its own takes the first";
        EXPECT_FLOAT_EQ(place.heading, 0.5f);
    }
    // With no positions there is no first one to fall back on, so the answer is false. A trigger
    // handed in where a checkpoint is expected gets the same answer.
    EXPECT_FALSE(g_game.world->CheckpointPlaces(nowhere, 1, places));
    EXPECT_FALSE(g_game.world->CheckpointPlaces(trigger, 1, places));
    // The point lies exactly on the sphere of radius 1 and counts as inside, while 1.5 is outside.
    EXPECT_TRUE(g_game.world->TriggerContains(trigger, {0, 1, 0}));
    EXPECT_FALSE(g_game.world->TriggerContains(trigger, {0, 1.5f, 0}));
    // A checkpoint is not a trigger and contains no point, not even the origin.
    EXPECT_FALSE(g_game.world->TriggerContains(checkpoint, {0, 0, 0}));
    zTriggerKindsRemove();
    EXPECT_EQ(g_game.world, g_gameStandIns.world);
    zSceneRestoreDuties(duties);
}

} // namespace zCheckpointTest
