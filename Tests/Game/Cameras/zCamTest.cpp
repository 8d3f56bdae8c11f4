// The viewport camera manager: the camera input, the centring and lock-on
// requests, the floor height it tracks, the smoothed points, switching to the
// default camera and to placed cameras, the start orientation, player
// targets, the scene's depth of field and the pools emptied at scene exit.
#include "Core/x/xMath.h"
#include "Engine/Util/StringHash.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Cameras/zCamPool.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zCamTest {

using CameraFixtures::GroupOnViewport;
using CameraFixtures::TestCamera;
using CameraFixtures::TestPlayers;

// A default camera that drives: it notes the requests the manager hands it.
class DrivingCamera : public zCamFollow
{
public:
    // The flags are added after the base create so that nothing it writes to them can undo this.
    // The manager's centring, lock-on and player target tests depend on these two bits.
    void create() override
    {
        zCamFollow::create();
        flags |= XCAM_DRIVING | XCAM_PLAYER_TARGETS;
    }
    void start() override
    {
        // Notes the call and still runs the base start, because tests read the basis that a real
        // start leaves behind. The four requests below are only noted and have no further effect.
        calls.push_back("start");
        zCamFollow::start();
    }
    void stop() override
    {
        calls.push_back("stop");
        zCamFollow::stop();
    }
    void AddTarget(int player) override { calls.push_back("add" + std::to_string(player)); }
    void RemoveTarget(int player) override { calls.push_back("remove" + std::to_string(player)); }
    void CenterCamera() override { calls.push_back("center"); }
    void LockOnNPC(bool lock) override { calls.push_back(lock ? "lock" : "unlock"); }

    // Kept in call order. Transitions write start and stop here too, so tests clear the list just
    // before the step they check.
    std::vector<std::string> calls;
};

// Puts player 0 in viewport 0 with a plain camera as the primary, while the driving camera waits
// as the manager's default. A test that needs the driving camera in charge has to make the
// transition itself.
class zCamManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cameras.emplace(0);
        player = &players.Place(0, {0, 0, 0});
        // Created before the manager gets it, since create sets the flags that the manager looks
        // at.
        driving.create();
        driving.owner = kCamOwnerDefault;
        Manager().follow_cam = &driving;
        ASSERT_TRUE(Group().transition_to(primary, nullptr, true, false));
    }
    void TearDown() override
    {
        // The group lets go of its cameras first, while the camera members it points to still
        // exist; the manager and group go next, before the memory level in world.
        Group().reset();
        cameras.reset();
    }

    zCam& Manager() { return cameras->manager; }
    xCamGroup& Group() { return cameras->group; }
    // Runs one input pass and returns what the manager left in the group, so a value that was kept
    // and one that was written again look the same here. Tests that care set a different value
    // first.
    xVec2 Analog()
    {
        Manager().DoAnalogInput();
        return Group().analog;
    }

    Fixtures::LogicWorld world; // the memory level and the loaded records
    std::optional<GroupOnViewport> cameras;
    TestPlayers players;
    TestPlayers::PlayerState* player = nullptr;
    TestCamera primary{0x77};
    DrivingCamera driving;
    CameraFixtures::LevelScene level;
};

TEST_F(zCamManager, TheCameraStickReachesTheGroupInvertedAsTheViewportSays)
{
    // The vertical axis is negated unless inverted, the horizontal one only when inverted. In the
    // last row x goes from 0.5 to -0.5 because of its flag, and y from -0.25 to 0.25 because its
    // own flag is off.
    const struct
    {
        xVec2 stick;
        bool invertVertical, invertHorizontal;
        xVec2 analog;
    } cases[] = {
        {{0, 1}, false, false, {0, -1}}, // stick up turns the camera's view down
        {{0, 1}, true, false, {0, 1}},
        {{0.5f, 0}, false, false, {0.5f, 0}},
        {{0.5f, -0.25f}, false, true, {-0.5f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        // Entry 1 of the analog sticks is the one that the manager reads for the camera.
        player->input.analog[1] = c.stick;
        zViewportSetInvertCameraControlVertical(0, c.invertVertical);
        zViewportSetInvertCameraControlHorizontal(0, c.invertHorizontal);
        const xVec2 analog = Analog();
        EXPECT_EQ(analog.x, c.analog.x) << c.stick.x << ", " << c.stick.y;
        EXPECT_EQ(analog.y, c.analog.y) << c.stick.x << ", " << c.stick.y;
    }
}

TEST_F(zCamManager, NoCameraInputWithoutAPlayerWhoCanGiveIt)
{
    player->input.analog[1] = {1, 1};
    const struct
    {
        const char* why;
        std::function<void()> set, undo;
    } cases[] = {
        {"camera control off", [] { globals.cameraControlOff = true; }, [] { globals.cameraControlOff = false; }},
        {"dead", [&] { player->hitPoints = 0; }, [&] { player->hitPoints = 10; }},
        {"no input", [&] { player->hasInput = false; }, [&] { player->hasInput = true; }},
        {"hidden", [&] { player->hidden = true; }, [&] { player->hidden = false; }},
        {"in another viewport", [&] { player->viewport = 1; }, [&] { player->viewport = 0; }},
        {"no primary", [&] { Group().reset(); },
         [&] { ASSERT_TRUE(Group().transition_to(primary, nullptr, true, false)); }},
    };
    for (const auto& c : cases)
    {
        // Proves that the full stick gets through before the condition is set, so the zero that
        // follows comes from this condition alone. It also checks that the previous row was
        // undone.
        EXPECT_EQ(Analog().x, 1.0f) << "before " << c.why;
        c.set();
        // The group held 1 a moment ago, so a blocked pass must write zero rather than just return
        // early.
        EXPECT_EQ(Analog().x, 0.0f) << c.why;
        EXPECT_EQ(Group().analog.y, 0.0f) << c.why;
        c.undo();
    }
    // A manager that is not its viewport's gives none either.
    zCam other;
    // This manager claims viewport 0 and has a primary, but the fixture's manager is the one
    // registered there. The preset of 3 shows that the input is cleared, not merely left unset.
    other.camGroup.viewportIndex = 0;
    other.camGroup.primary = &primary;
    other.camGroup.analog = {3, 3};
    other.DoAnalogInput();
    EXPECT_EQ(other.camGroup.analog.x, 0.0f);
    // The camera is only borrowed from the fixture, so the pointer is dropped before this manager
    // is destroyed.
    other.camGroup.primary = nullptr;
}

TEST_F(zCamManager, TheFrontEndMenuLeavesTheInputAsItWas)
{
    player->input.analog[1] = {0.5f, 0};
    EXPECT_EQ(Analog().x, 0.5f);
    // From here both the centred stick and the control switch would give 0 in a normal scene. The
    // 0.5 survives because the menu check comes before the reset.
    level.scene.sceneID = zCam::kMenuSceneID;
    player->input.analog[1] = {0, 0};
    globals.cameraControlOff = true;
    EXPECT_EQ(Analog().x, 0.5f) << "not even reset";
}

TEST_F(zCamManager, ADrivingCameraTakesTheCentringAndLockOnButton)
{
    // The requests go to the primary camera and need its driving flag, so the default camera has
    // to take over first.
    ASSERT_TRUE(Group().transition_to(driving, nullptr, true, false));
    using namespace zPlayerInputNS;
    // A tap centres and then releases the lock, a hold locks, and an undecided press only
    // releases. A classic or GameCube pad asks about a different action from the bare remote, with
    // the same outcome.
    const struct
    {
        TapHoldStatus tapHold;
        bool classic, gamecube;
        uint32_t action;
        std::vector<std::string> calls;
    } cases[] = {
        {TapHold_Tap, false, false, GAMEACTION_QX_CENTERCAMERA, {"center", "unlock"}},
        {TapHold_Hold, false, false, GAMEACTION_QX_CENTERCAMERA, {"lock"}},
        {TapHold_Undetermined, false, false, GAMEACTION_QX_CENTERCAMERA, {"unlock"}},
        {TapHold_Tap, true, false, MISCACTION_L1, {"center", "unlock"}},
        {TapHold_Hold, true, false, MISCACTION_L1, {"lock"}},
        {TapHold_Tap, false, true, MISCACTION_L1, {"center", "unlock"}},
    };
    // Fixes both action numbers at compile time, so renumbering them in the header breaks the
    // build here.
    static_assert(GAMEACTION_QX_CENTERCAMERA == 0x30 && MISCACTION_L1 == 0x62);
    for (const auto& c : cases)
    {
        player->input.tapHold = c.tapHold;
        player->input.classic = c.classic;
        player->input.gamecube = c.gamecube;
        driving.calls.clear();
        Analog();
        EXPECT_EQ(driving.calls, c.calls) << c.tapHold << (c.classic ? " classic" : "") << (c.gamecube ? " gamecube" : "");
        // The fake input remembers which action it was last asked about, which shows that the pad
        // type picked the right button.
        EXPECT_EQ(player->input.tapHoldAction, c.action);
    }
    // Not while cheating, nor without control unless the computer plays.
    player->input.tapHold = TapHold_Hold;
    const struct
    {
        bool cheat, controlOff, ai, asked;
    } gates[] = {{true, false, false, false}, {false, true, false, false}, {false, true, true, true}};
    for (const auto& g : gates)
    {
        player->cheat = g.cheat;
        player->controlOff = g.controlOff;
        player->ai = g.ai;
        driving.calls.clear();
        Analog();
        // With the state on hold, a camera that is asked notes a lock, so an empty list means that
        // the manager stopped before making the request.
        EXPECT_EQ(!driving.calls.empty(), g.asked) << g.cheat << g.controlOff << g.ai;
    }
}

TEST_F(zCamManager, TheFloorHeightIsTheLastGoodOneWhileThePlayerIsFarAboveIt)
{
    // The floor is at 1 and the last good height is 7, so the result tells which was used. A
    // height of 3.5 still gives the floor and 4 no longer does. Below the floor, the last good
    // height is used only with tracking on or while cheating.
    const struct
    {
        float height;     // the model's above the floor at 1
        bool tracking;    // below the floor
        bool cheat;
        float floorHeight;
    } cases[] = {
        {4.0f, false, false, 7.0f}, {3.0f, false, false, 1.0f}, {3.5f, false, false, 1.0f},
        {-1.0f, false, false, 1.0f}, {-1.0f, true, false, 7.0f}, {-1.0f, false, true, 7.0f},
    };
    for (const auto& c : cases)
    {
        player->floor = {0, 1, 0};
        player->model.pos = {0, 1 + c.height, 0};
        player->lastGoodY = 7.0f;
        player->cheat = c.cheat;
        Manager().sYTrackingBelowFloorEnabled = c.tracking;
        EXPECT_EQ(Manager().GetTargetFloorHeight(0), c.floorHeight) << c.height;
    }
    // Only player 0 was placed, so index 2 has no player and the answer falls back to 0.
    EXPECT_EQ(Manager().GetTargetFloorHeight(2), 0.0f) << "no such player";
}

TEST_F(zCamManager, SetCameraWithoutAnIdRestartsTheDefaultCameraAsAForcedCut)
{
    Manager().zCamSetCamera(0, false);
    EXPECT_EQ(Group().primary, &driving);
    EXPECT_FALSE(primary.Started());
    driving.calls.clear();
    // Again: the default camera restarts from its own matrices.
    Manager().zCamSetCamera(0, false);
    EXPECT_EQ(Group().primary, &driving);
    // The default camera is already the primary, yet it must be stopped and then started again.
    // Just the first two calls are compared; whatever is noted after them does not matter here.
    EXPECT_EQ((std::vector<std::string>(driving.calls.begin(), driving.calls.begin() + 2)),
              (std::vector<std::string>{"stop", "start"}));
}

TEST_F(zCamManager, SetCameraWithAnIdSendsSwitchWithTheViewportFromOne)
{
    xBase* placed = world.Add(0x500, "Counter");
    ASSERT_NE(placed, nullptr);
    // The spy has to be in place before the switch, or the event would not be recorded.
    world.Spy(placed);
    Manager().zCamSetCamera(0x500, true);
    ASSERT_EQ(world.received.size(), 1u);
    EXPECT_EQ(world.received[0].event, Util::EventId("Switch"));
    // The constant must equal the hash of the event's name; the two checks together keep them in
    // step.
    EXPECT_EQ(world.received[0].event, zCam::kEventSwitch);
    const std::vector<uint8_t>& bytes = world.received[0].bytes;
    ASSERT_GE(bytes.size(), 5u);
    // The first four bytes are the viewport as a big-endian number counted from one, so viewport 0
    // is sent as 0, 0, 0, 1. The fifth byte is 1, with true passed as the second argument.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5)), (std::vector<uint8_t>{0, 0, 0, 1, 1}));
    EXPECT_EQ(Group().primary, &primary) << "the placed camera switches itself";
}

TEST_F(zCamManager, TheStartOrientationComesOnlyFromADirection)
{
    ASSERT_NE(world.Add(0x600, "Direction", {{"direction", {{"yaw", 0.25f}, {"pitch", 1}, {"roll", 2}}}}), nullptr);
    ASSERT_NE(world.Add(0x601, "Counter"), nullptr);
    Manager().zCamSetStartOrientation(0x600);
    EXPECT_TRUE(driving.resetComponents & zCamDriver::kResetTheta);
    // The camera looks along the direction from the opposite side, hence half a turn on top of the
    // yaw: pi + 0.25.
    EXPECT_FLOAT_EQ(driving.resetBasis.theta, PI + 0.25f);
    // Another record's bytes at the same place are not an orientation.
    driving.resetComponents = 0;
    world.reports.clear();
    // The first id is loaded but has another type, the second is not loaded at all. Neither may
    // touch the reset request, which was cleared by hand above.
    for (uint64_t id : {uint64_t(0x601), uint64_t(0x999)})
    {
        Manager().zCamSetStartOrientation(id);
        EXPECT_EQ(driving.resetComponents, 0u) << std::hex << id;
    }
    EXPECT_NE(world.reports.find("is no Direction"), std::string::npos) << world.reports;
}

TEST_F(zCamManager, TheDefaultCameraStartsBehindTheFirstPlayerWhenItDrives)
{
    player->model.at = {1, 0, 0}; // facing +x
    Manager().StartDefaultCamera();
    EXPECT_EQ(Group().primary, &driving);
    // The camera's start resets it facing that way.
    EXPECT_EQ(driving.resetComponents, 0u);
    // Facing +x is a quarter turn from +z, and standing behind the player adds half a turn: pi / 2
    // + pi = 1.5 pi.
    EXPECT_FLOAT_EQ(driving.basis.theta, 1.5f * PI);
    // A player's own default camera comes first.
    TestCamera own(0x88);
    player->defaultCamera = &own;
    Manager().StartDefaultCamera();
    EXPECT_EQ(Group().primary, &own);
    // The camera is local to this test and is destroyed before TearDown runs, so the group must
    // release it here.
    Group().reset();
}

TEST_F(zCamManager, PlayerTargetsGoToACameraThatTakesThem)
{
    ASSERT_TRUE(Group().transition_to(driving, nullptr, true, false));
    driving.calls.clear();
    players.Place(2, {1, 0, 0});
    Manager().AddPlayerTarget(2);
    Manager().RemovePlayerTarget(0);
    // With this bit set the second request for player 2 is dropped, which is why add2 appears once
    // in the list.
    players.players[2].flags |= 0x8000000; // not followed
    Manager().AddPlayerTarget(2);
    EXPECT_EQ(driving.calls, (std::vector<std::string>{"add2", "remove0"}));
    // A camera without player targets takes none.
    ASSERT_TRUE(Group().transition_to(primary, nullptr, true, false));
    driving.calls.clear();
    // The driving camera is still the manager's default. Its empty list shows that targets go to
    // the primary alone, with no fallback to the default camera.
    Manager().AddPlayerTarget(0);
    EXPECT_TRUE(driving.calls.empty());
}

TEST_F(zCamManager, TheLookAtPointFollowsAFocusedPlayer)
{
    player->model.pos = {3, 5, 7};
    // No time passes, yet the points land on the player, since a first update takes its input
    // whole instead of blending towards it.
    Manager().UpdateBlendedTargets(0.0f);
    EXPECT_EQ(Manager().cameraLookAt, (xVec3{3, 5, 7}));
    EXPECT_EQ(Manager().cameraPlayersMidpoint, (xVec3{3, 5, 7}));
    // Only the height goes into the floor point: x and z stay 0 although the player stands at 3
    // and 7.
    EXPECT_EQ(Manager().blendedFloorMount.mResult, (xVec3{0, 5, 0}));
    player->flags = 0x10000 | 0x80000; // not the camera's focus
    player->model.pos = {9, 9, 9};
    Manager().UpdateBlendedTargets(0.0f);
    // The player has moved to (9, 9, 9), so a look-at point still at the old place proves that the
    // move was ignored.
    EXPECT_EQ(Manager().cameraLookAt, (xVec3{3, 5, 7}));
}

TEST(zTargetBlender, BlendsWhenTheTargetCountChangesAndHoldsWhenLazy)
{
    // One blender runs through the whole table, so each row starts from the state that the row
    // before it left, and the order matters.
    zTargetBlender b;
    b.mBlendTime = 1.0f;
    // In the third row the count goes from 1 to 2, which starts a one second blend from 2 to 4;
    // half a second gives 3. The lazy row adds no time. The fifth row adds the other half and
    // arrives at 4, and with the count unchanged the last row follows its input directly again.
    const struct
    {
        xVec3 in;
        int targets;
        float dt;
        bool lazy;
        xVec3 result;
        bool blending;
    } steps[] = {
        {{1, 0, 0}, 1, 0.1f, false, {1, 0, 0}, false}, // the first update takes the input
        {{2, 0, 0}, 1, 0.1f, false, {2, 0, 0}, false}, // no blend: follows
        {{4, 0, 0}, 2, 0.5f, false, {3, 0, 0}, true},  // two targets: half way over 1 s
        {{4, 0, 0}, 2, 0.0f, true, {3, 0, 0}, true},   // lazy with a still input: holds
        {{4, 0, 0}, 2, 0.5f, false, {4, 0, 0}, false}, // the blend ends
        {{6, 0, 0}, 2, 0.1f, false, {6, 0, 0}, false},
    };
    for (const auto& s : steps)
    {
        b.mPositionIn = s.in;
        b.mNumTargetsIn = s.targets;
        b.mLazy = s.lazy;
        const xVec3 result = b.Update(s.dt);
        EXPECT_NEAR(result.x, s.result.x, 1e-5f) << s.in.x << " x" << s.targets;
        EXPECT_EQ(b.mBlending, s.blending) << s.in.x;
    }
    b.mLastPos = {8, 0, 0};
    b.Reset();
    // Reset takes the result from mLastPos, not from the last input, which was 6.
    EXPECT_EQ(b.mResult, (xVec3{8, 0, 0}));
    EXPECT_TRUE(b.mFirstTime);
    // Without a blend time and no blend running the result stays.
    b.mBlendTime = 0.0f;
    b.mPositionIn = {9, 9, 9};
    // The first-time mark is still set from the reset, yet the new input is not taken: a blend
    // time of 0 outweighs the rule that a first update takes its input.
    EXPECT_EQ(b.Update(0.1f), (xVec3{8, 0, 0}));
}

TEST_F(zCamManager, DepthOfFieldAndFlagsReachTheDefaultAndPrimaryCameras)
{
    // The driving camera is not the primary here; it gets the values as the manager's default. The
    // numbers all differ, so a mix-up between the fields checked below would show.
    Manager().SetDepthOfField({true, 0.5f, 1, 2, 30, 4});
    for (const xCam* cam : {static_cast<const xCam*>(&driving), static_cast<const xCam*>(&primary)})
    {
        EXPECT_TRUE(cam->dofEnabled);
        EXPECT_EQ(cam->dofBlur, 0.5f);
        EXPECT_EQ(cam->dofFarFocusPoint, 30.0f);
    }
    Manager().SetPrimaryFlags(XCAM_NO_COLLISION, true);
    EXPECT_TRUE(primary.flags & XCAM_NO_COLLISION);
    Manager().SetPrimaryFlags(XCAM_NO_COLLISION, false);
    EXPECT_FALSE(primary.flags & XCAM_NO_COLLISION);
}

TEST_F(zCamManager, SceneExitEmptiesEveryPoolWithTheMiniGamePool)
{
    // These cameras are local while the two pools are global, so a pool that was not emptied would
    // go on pointing at destroyed cameras after the test.
    std::vector<TestCamera> pooled(2);
    zCamPools::POICamPool.AddCamera(&pooled[0], "poi");
    zCamPools::mg2pCamPool.AddCamera(&pooled[1], "mini-game");
    Manager().SceneExit();
    EXPECT_FALSE(Group().isCreated);
    for (const zCamPoolBase* pool : {&zCamPools::POICamPool, &zCamPools::mg2pCamPool})
    {
        EXPECT_EQ(pool->mNumCameras, 0);
        EXPECT_EQ(pool->mCameras[0], nullptr);
    }
    // The fixture's group is made again for its tear-down.
    Group().create(nullptr);
}

TEST_F(zCamManager, TheSceneSetUpStartsTheDefaultCameraWithTheEnvironmentsDepthOfField)
{
    // Registered before the set-up call, which reads the depth of field from this record.
    ASSERT_NE(world.Register(0x700, "Env", {{"dofEnabled", true}, {"dofBlur", 0.25f}, {"dofNearFocusPoint", 3},
                                            {"dofNearFocusFalloff", 1}, {"dofFarFocusPoint", 40},
                                            {"dofFarFocusFalloff", 8}}),
              nullptr);
    Manager().zCamSceneSetup();
    EXPECT_EQ(Group().primary, &driving);
    EXPECT_TRUE(driving.dofEnabled);
    EXPECT_EQ(driving.dofBlur, 0.25f);
    EXPECT_EQ(driving.dofNearFocusPoint, 3.0f);
    EXPECT_EQ(driving.dofFarFocusFalloff, 8.0f);
    // The frame step hands the primary's depth of field to the renderer.
    Manager().zCamUpdate(1.0f / 60);
    EXPECT_TRUE(Graphics::GlobalDoFSettings.enabled);
    // The renderer takes plane positions rather than falloffs: the near plane starts at 3 - 1 = 2
    // and the far plane ends at 40 + 8 = 48.
    EXPECT_EQ(Graphics::GlobalDoFSettings.nearPlaneStart, 2.0f);
    EXPECT_EQ(Graphics::GlobalDoFSettings.farPlaneEnd, 48.0f);
}

} // namespace zCamTest
