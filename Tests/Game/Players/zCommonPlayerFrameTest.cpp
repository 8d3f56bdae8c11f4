// The common player through whole frames: a fall under the scene's gravity in
// a real physics world, the automatic walk of "MoveToTarget", the ride on a
// turning platform, the teleport of "Set Player Position", the look-at events,
// the fly cheat and the scripted turn.
#include "Tests/Game/Players/CommonPlayerFixture.h"

#include "Core/x/xAnimFile.h"
#include "Core/x/xCounter.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zGameServices.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace PlayerTests {
namespace {

// A fixed step, so frame counts convert straight to time: 30 frames are half a second and 60 are
// one.
constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kArrive = Util::EventId("Arrive");
constexpr uint32_t kMoveToTarget = Util::EventId("MoveToTarget");
constexpr uint32_t kSetPlayerPosition = Util::EventId("Set Player Position");
constexpr uint32_t kPlayerLookAt = Util::EventId("Player Look At");
constexpr uint32_t kPlayerLookAtEnd = Util::EventId("Player Look At End");
constexpr uint32_t kControlOff = Util::EventId("ControlOff");

// The heading (radians) of a matrix's forward row.
float Heading(const xMat4x3& m)
{
    // Zero looks along +z and pi/2 along +x, since x is the first argument. A forward row of (1,
    // 0, 0) gives atan2(1, 0) = pi/2, and the height of the row plays no part.
    return std::atan2(m.at.x, m.at.z);
}

// Adds to the shared world what these tests need: the installed player framework, direct control
// over the animation's movement class, a player that counts as standing without any floor body,
// and a loop of fixed frames.
class zCommonPlayerFrameTest : public CommonPlayerWorld
{
protected:
    // The player set answers the pad manager (which player holds which pad).
    void SetUp() override
    {
        // The base world is set up first and torn down last, so the framework is installed and
        // removed while that world exists.
        CommonPlayerWorld::SetUp();
        ASSERT_TRUE(zPlayerFrameworkInstall());
    }
    void TearDown() override
    {
        zPlayerFrameworkRemove();
        CommonPlayerWorld::TearDown();
    }
    // The playing state's user flags (its movement class in the low four bits).
    static void PlayClass(zCommonPlayer* player, uint32_t userFlags)
    {
        // The whole flag word is replaced, not just the low four bits, so a test can also set
        // higher bits, as the bilinear test does. The helper returns void because ASSERT_NE needs
        // that; a failure leaves this helper only, not the calling test.
        xAnimState* state = player->Model()->Anim->Single[0].State;
        ASSERT_NE(state, nullptr);
        state->UserFlags = userFlags;
    }
    // A walker with the hero's speed table standing on a floor (no gravity).
    zTestCommonPlayer* MakeWalker(int slot = 0)
    {
        zTestCommonPlayer* player = MakeCommon(slot);
        player->ReadHeroTuning();
        // The contact flags are set by hand, so the player counts as supported although no floor
        // body or character proxy is made here. Tests that want another movement class call
        // PlayClass again afterwards.
        player->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
        PlayClass(player, 2);
        return player;
    }
    // Runs the full per-frame update, unlike the tests that call a single step such as LedgeMove
    // or HandleMovement directly.
    void Frames(zPlayer* player, int count)
    {
        for (int i = 0; i < count; ++i)
            zPlayerUpdate(player, &scene, kFrame);
    }
};

TEST_F(zCommonPlayerFrameTest, APlayerSteppingOffALedgeFallsUnderTheScenesGravity)
{
    zTestCommonPlayer* player = MakeCommon(0);
    // The character proxy also adds the physics world's own gravity while it
    // has no support; at rest here, so that the scene's gravity is measured.
    const hkVector4 worldGravity = xHavok_GetGravity();
    xHavok_SetGravity(hkVector4(0, 0, 0));
    // A ledge whose edge is just behind the player: nothing under it.
    auto* ledge = new hkpBoxShape(hkVector4(5, 0.5f, 5), 0.0f);
    hkpRigidBody* floor =
        xHavok_CreateRigidBody(ledge, hkpMotion::MOTION_FIXED, 0.0f, 0.5f, 0.0f, 0, -1.0f, -1.0f, -1.0f, 0, 0);
    ledge->removeReference();
    // The box has half extents 5, 0.5 and 5, so its top lies at y = 0 and its edge at x = -5.5 + 5
    // = -0.5. The capsule of radius 0.4 at the origin reaches only to x = -0.4, which leaves a gap
    // of 0.1.
    floor->setPosition(hkVector4(-5.5f, -0.5f, 0));
    xHavok_AddToSimWorld(floor);

    // The end points at 0.4 and 1.2 with a radius of 0.4 make a capsule from y = 0 to y = 1.6, so
    // the body's origin is at the player's feet.
    auto* shape = new hkpCapsuleShape(hkVector4(0, 0.4f, 0), hkVector4(0, 1.2f, 0), 0.4f);
    auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), hkVector4(0, 0, 0)), 0);
    // Havok objects are reference counted. Each removeReference gives up the creator's own
    // reference once another object holds one: the phantom holds the shape, the proxy the phantom
    // and the controller the proxy. Giving it up before the hand-over would destroy the object.
    shape->removeReference();
    xHavok_GetWorld()->addPhantom(phantom);
    hkpCharacterProxyCinfo info;
    info.m_position = hkVector4(0, 0, 0);
    info.m_shapePhantom = phantom;
    auto* proxy = new hkpCharacterProxy(info);
    phantom->removeReference();
    player->characterController.SetCharacterProxy(proxy);
    proxy->removeReference();

    // The speed grows by 30 / 60 = 0.5 a frame. Moving after the speed is raised gives a drop of
    // 0.5 / 60 * 465 = 3.875, moving before it gives 3.625, and the exact fall is 3.75. The bounds
    // accept all three, while the speed itself is checked tightly.
    Frames(player, 30);
    const float drop = -player->Model()->Mat.pos.y;
    EXPECT_GT(drop, 3.6f) << "30 down, not up";
    EXPECT_LT(drop, 3.9f);
    EXPECT_NEAR(player->frame->vel.y, -15.0f, 1e-3f) << "30 a second for half a second";
    player->Exit();
    // Gravity belongs to the shared physics world, so the saved value is put back for whatever
    // runs next.
    xHavok_SetGravity(worldGravity);
}

TEST_F(zCommonPlayerFrameTest, MoveToTargetWalksOntoThePointFacingItsYawAndAnswersArrive)
{
    zTestCommonPlayer* player = MakeWalker();
    ASSERT_FALSE(player->IsAI());
    // The point lies straight ahead at heading 0 but has a yaw of 0.5. The heading checked at the
    // end can therefore come only from the marker, not from the direction of the walk.
    zDirection* target = Direction(0x6100, {0.0f, 0.0f, 4.0f}, 0.5f);
    xBase* sender = Object(0x40, 0x6200);
    Sext::EventActionMoveToTarget record{};
    record.param0 = 2.0f; // at the run threshold: a walk of 2 units a second
    record.paramWidgetAssetID.Set(target->id);
    SendRecord(sender, player, kMoveToTarget, record);
    ASSERT_EQ(player->autoMoveMode, eAutoMoveMoving);
    EXPECT_TRUE(player->IsAI()) << "walked by a claimed AI pad";

    // Ten frames are a sixth of a second, about a third of a unit at this speed, so the walk must
    // still be under way and must block switching players.
    Frames(player, 10);
    EXPECT_EQ(player->autoMoveMode, eAutoMoveMoving) << "its own pad's control keeps the walk going";
    EXPECT_FALSE(player->CanSwitchPlayer());
    int frames = 10;
    // Four units at 2 a second take about 120 frames. The limit of 600 makes a walk that never
    // arrives fail at the assertion below instead of looping for ever.
    while (player->autoMoveMode != eAutoMoveOff && frames < 600)
    {
        Frames(player, 1);
        ++frames;
    }
    ASSERT_EQ(player->autoMoveMode, eAutoMoveOff);
    EXPECT_GT(frames, 100) << "walked, not jumped there";
    const xMat4x3& m = player->Model()->Mat;
    EXPECT_NEAR(m.pos.x, 0.0f, 0.05f);
    EXPECT_NEAR(m.pos.z, 4.0f, 0.05f);
    EXPECT_NEAR(Heading(m), 0.5f, 0.01f);
    bool arrived = false;
    // Arrive is sent to the walking player itself, with the object that asked for the walk as its
    // sender. Both ends are matched, so an Arrive from elsewhere does not count.
    for (const Heard& h : HeardEvents())
        arrived |= h.to == player && h.event == kArrive && h.from == sender;
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(player->IsAI()) << "the human's pad is given back";
}

TEST_F(zCommonPlayerFrameTest, ControlEventsEndAWalkAndAWalkWithoutATargetNeverStarts)
{
    zTestCommonPlayer* player = MakeWalker();
    Sext::EventActionMoveToTarget record{};
    // No object has this id, so the target cannot be found and the request must leave the
    // automatic move off.
    record.paramWidgetAssetID.Set(0x6999); // nothing there
    SendRecord(nullptr, player, kMoveToTarget, record);
    EXPECT_EQ(player->autoMoveMode, eAutoMoveOff);

    // The same record now names a real direction. Its param0 is still zero from the
    // initialisation, which is why the walk falls back to a speed of 1.
    record.paramWidgetAssetID.Set(Direction(0x6101, {3.0f, 0.0f, 3.0f}, 0.0f)->id);
    SendRecord(nullptr, player, kMoveToTarget, record);
    ASSERT_EQ(player->autoMoveMode, eAutoMoveMoving);
    EXPECT_FLOAT_EQ(player->autoMoveSpeed, 1.0f) << "no speed level walks";
    // The walk is cut short far from its target. Ending it must also give back the pad, so IsAI is
    // checked as well as the mode.
    zEntEvent(nullptr, 0, player, kControlOff, nullptr, 0, FE_NO);
    EXPECT_EQ(player->autoMoveMode, eAutoMoveOff);
    EXPECT_FALSE(player->IsAI());
}

TEST_F(zCommonPlayerFrameTest, RidingAPlatformThatTurnsCarriesThePlayerRoundThePivotAndTurnsIt)
{
    zTestCommonPlayer* player = MakeCommon(0);
    player->Model()->Mat.pos = {2.0f, 0.0f, 0.0f};
    ASSERT_NEAR(Heading(player->Model()->Mat), 0.0f, 1e-6f);
    // The platform's last matrix is the identity and the new one is a quarter turn at the origin,
    // so the pivot is the origin and all the motion comes from the rotation.
    const xMat4x3 before = g_I3;
    xMat4x3 now{};
    xMat3x3Euler(&now, std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f);
    xMat4x3 lastInverse;
    xMat4x3Invert(&lastInverse, &before);
    xMat4x3 rel{}, old{};
    // The player's position is taken into the platform's old space through the inverse, then out
    // through the new matrix. A yaw of pi/2 carries +x to -z, so (2, 0, 0) becomes (0, 0, -2) and
    // the displacement is (-2, 0, -2).
    player->DriveCauseMove(&now, &rel, &lastInverse, &old, true, true, 0.0f, kFrame);
    const xMat4x3& m = player->Model()->Mat;
    EXPECT_NEAR(m.pos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(m.pos.z, -2.0f, 1e-5f) << "a quarter turn round the pivot";
    EXPECT_NEAR(Heading(m), std::numbers::pi_v<float> / 2.0f, 1e-5f);
    EXPECT_NEAR(player->neoDriveDpos.x, -2.0f, 1e-5f);
    EXPECT_TRUE(player->neoMountMoved);

    // The next begin-update takes the ride's displacement.
    player->DefaultBeginUpdate(kFrame);
    EXPECT_NEAR(player->drivenBydpos.z, -2.0f, 1e-5f);
    EXPECT_FALSE(player->neoMountMoved);
}

TEST_F(zCommonPlayerFrameTest, NoRideInCheatModeOrWithoutThePlatformsLastMatrix)
{
    zTestCommonPlayer* player = MakeCommon(0);
    player->Model()->Mat.pos = {2.0f, 0.0f, 0.0f};
    xMat4x3 now{};
    xMat3x3Euler(&now, 1.0f, 0.0f, 0.0f);
    xMat4x3 rel{}, old{};
    // Without the last inverse there is no earlier pose to measure the platform's motion against.
    // Had the turn of 1 radian been applied, x would have become 2 * cos(1), about 1.08.
    player->DriveCauseMove(&now, &rel, nullptr, &old, true, true, 0.0f, kFrame);
    EXPECT_FLOAT_EQ(player->Model()->Mat.pos.x, 2.0f);
    player->cheatMode = true;
    // The last matrix is valid this time, so cheatMode alone has to stop the ride.
    xMat4x3 identity = g_I3;
    player->DriveCauseMove(&now, &rel, &identity, &old, true, true, 0.0f, kFrame);
    EXPECT_FLOAT_EQ(player->Model()->Mat.pos.x, 2.0f);
    EXPECT_FALSE(player->neoMountMoved);
}

TEST_F(zCommonPlayerFrameTest, SetPlayerPositionPlacesThePlayerOnTheDirectionFacingItsYaw)
{
    zTestCommonPlayer* player = MakeCommon(0);
    zDirection* target = Direction(0x6102, {5.0f, 1.0f, -3.0f}, -0.75f);
    Sext::EventActionSetPlayerPosition record{};
    record.param0 = true; // keep the camera
    record.paramWidgetAssetID.Set(target->id);
    SendRecord(nullptr, player, kSetPlayerPosition, record);
    const xMat4x3& m = player->Model()->Mat;
    EXPECT_FLOAT_EQ(m.pos.x, 5.0f);
    EXPECT_FLOAT_EQ(m.pos.y, 1.0f);
    EXPECT_FLOAT_EQ(m.pos.z, -3.0f);
    EXPECT_NEAR(Heading(m), -0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(player->frame->rot.angle, -0.75f);
    // The old matrix must move together with the new one. Otherwise the difference between them
    // would look like one huge step of motion in a single frame.
    EXPECT_FLOAT_EQ(player->frame->oldmat.pos.x, 5.0f) << "no motion from the teleport";
    // The bits are compared instead of the floats, so the marker is matched exactly whatever
    // number it would read as.
    EXPECT_EQ(std::bit_cast<uint32_t>(player->trigLastFramePos.x), zPlayer::kTrigUnsetBits);
}

TEST_F(zCommonPlayerFrameTest, LookAtFocusesTheHeadOnTheObjectUntilTheEnd)
{
    zTestCommonPlayer* player = MakeCommon(0);
    zTestCommonPlayer* other = MakeCommon(1);
    other->Model()->Mat.pos = {0.0f, 3.0f, 7.0f};
    Sext::EventActionEnt record{};
    record.paramWidgetAssetID.Set(other->id);
    SendRecord(nullptr, player, kPlayerLookAt, record);
    EXPECT_EQ(player->headTrackOverrideEnt, other);
    // The event only stores the object to look at. The point of interest is worked out, and
    // becomes valid, in the tracking update. The end event clears both at once, with no update in
    // between.
    player->CommonPlayerHeadTrackingUpdate(kFrame);
    EXPECT_TRUE(player->headTrackValidPoi);
    EXPECT_FLOAT_EQ(player->headTrackPoi.z, xEntGetCenter(other).z);

    zEntEvent(nullptr, 0, player, kPlayerLookAtEnd, nullptr, 0, FE_NO);
    EXPECT_EQ(player->headTrackOverrideEnt, nullptr);
    EXPECT_FALSE(player->headTrackValidPoi);
}

TEST_F(zCommonPlayerFrameTest, TheFlyCheatHoldsThePlayerStillAndStopsItsHitReaction)
{
    zTestCommonPlayer* player = MakeCommon(0);
    // A hit reaction and a velocity are put in place first, so the checks below show that
    // switching the cheat on clears them.
    player->hitTimer = 0.5f;
    player->currentHitType = eHitType_Light;
    player->frame->vel = {1.0f, 2.0f, 3.0f};
    player->SetFlyCheat(true);
    EXPECT_TRUE(player->cheatMode);
    EXPECT_FLOAT_EQ(player->hitTimer, 0.0f);
    EXPECT_EQ(player->currentHitType, eHitType_None);
    EXPECT_FLOAT_EQ(player->frame->vel.y, 0.0f);

    const float y = player->Model()->Mat.pos.y;
    Frames(player, 10);
    EXPECT_FLOAT_EQ(player->Model()->Mat.pos.y, y) << "no gravity while flying";
    // A hit is refused while the cheat is on, which Damage reports by returning false.
    EXPECT_FALSE(player->Damage(zCombatDamageInfo(nullptr, 1.0f, eHitSourceENEMY_LIGHT, zHT_GENERAL, {}, {}, {}, 0, -1)));
    player->SetFlyCheat(false);
    EXPECT_FALSE(player->cheatMode);
}

TEST_F(zCommonPlayerFrameTest, AScriptedTurnTurnsAtItsSpeedUntilItFacesTheDirection)
{
    zTestCommonPlayer* player = MakeWalker();
    PlayClass(player, 0);
    // The point lies along +x from the player, so the heading wanted is pi/2. At 3 / 60 = 0.05
    // radians a frame this takes about 32 frames.
    player->SetTurnToFacePos({5.0f, 0.0f, 0.0f}, 3.0f, false);
    ASSERT_TRUE(player->shouldTurnToFace);
    Frames(player, 6);
    EXPECT_NEAR(Heading(player->Model()->Mat), 6 * 3.0f * kFrame, 1e-3f) << "3 radians a second";
    // With 66 frames in all the turn has long finished. The tolerance of 0.001 is far below one
    // step of 0.05, so the last step must stop at the target heading and not overshoot it.
    Frames(player, 60);
    EXPECT_FALSE(player->shouldTurnToFace);
    EXPECT_NEAR(Heading(player->Model()->Mat), std::numbers::pi_v<float> / 2.0f, 1e-3f);

    // The target differs from the player only in height, so it gives no horizontal direction to
    // turn to.
    player->SetTurnToFacePos(player->Model()->Mat.pos + xVec3{0.0f, 4.0f, 0.0f}, 3.0f, false);
    player->shouldTurnToFace = false;
    player->SetTurnToFacePos(player->Model()->Mat.pos + xVec3{0.0f, 4.0f, 0.0f}, 3.0f, false);
    EXPECT_FALSE(player->shouldTurnToFace) << "straight above: no turn";
}

// An input whose one action reads pressed.
class PressingInput : public zPlayerInput
{
public:
    bool Pressed(uint32_t what, bool, bool) override { return what == action; }
    uint32_t action = 0;
};

// Records the placed sounds played; `playing` answers whether one plays.
class RecordingSound : public zGameSoundStandIn
{
public:
    struct Play
    {
        xBase* object;
        uint32_t kind;
        float parameter;
    };
    void PlaySoundObject(xBase* object, uint32_t kind, float parameter) override
    {
        plays.push_back({object, kind, parameter});
    }
    bool SoundObjectPlaying(xBase*) override { return playing; }
    std::vector<Play> plays;
    bool playing = false;
};

TEST_F(zCommonPlayerFrameTest, TheVocalActionPlaysTheVocalSoundWithTheCountersSumUnlessItPlays)
{
    const auto counter = [&](uint64_t uid, int value, const char* name) {
        assets.Record(uid, "Counter", {{"base", {{"id", uid}, {"baseFlags", 1}}}, {"Value", value}});
        auto* object = dynamic_cast<xCounter*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(object, nullptr) << assets.reports;
        if (object)
            object->Reset();
        Name(uid, name);
        return object;
    };
    // The counters are made and named before the player, because its pSoundVocal must already
    // point at the radio counter when MakeCommon returns.
    xCounter* radio = counter(0x6400, 0, "A_BOOT_radios_UID");
    counter(0x6401, 7, "Achievement_ASSET19_Counter_UID");
    counter(0x6402, 5, "Achievement_ASSET20_Counter_UID");
    zTestCommonPlayer* player = MakeCommon(0);
    ASSERT_EQ(player->pSoundVocal, radio);

    RecordingSound sound;
    zGameSound* const saved = g_game.sound;
    // The global service and the player's input now point at local objects, so both are put back
    // before those go out of scope at the end of the test.
    g_game.sound = &sound;
    PressingInput input;
    input.action = 12;
    zPlayerInput* const own = player->playerInput;
    player->playerInput = &input;

    // The action reads pressed in every update here. Each call lifts or adds one condition: no
    // vocal action, then a sound already playing, then control taken away, and only the last call
    // meets them all.
    player->DefaultUpdate(kFrame);
    EXPECT_TRUE(sound.plays.empty()) << "no vocal action set";
    player->vocalInputAction = 12;
    sound.playing = true;
    player->DefaultUpdate(kFrame);
    EXPECT_TRUE(sound.plays.empty()) << "not restarted while playing";
    sound.playing = false;
    player->TurnControlOff(CONTROL_OWNER_UI, false);
    player->DefaultUpdate(kFrame);
    EXPECT_TRUE(sound.plays.empty()) << "not without control";
    player->TurnControlOn(CONTROL_OWNER_UI);
    player->DefaultUpdate(kFrame);
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_EQ(sound.plays[0].object, radio);
    EXPECT_EQ(sound.plays[0].kind, 2u);
    // This 12 is the sum of the two achievement counters, 7 + 5. The input action happens to have
    // the same number but is not what is passed.
    EXPECT_FLOAT_EQ(sound.plays[0].parameter, 12.0f);

    player->playerInput = own;
    g_game.sound = saved;
}

TEST_F(zCommonPlayerFrameTest, RootMotionMovesThePlayerAlongItsFacingByTheAnimationsStep)
{
    zTestCommonPlayer* player = MakeWalker();
    PlayClass(player, 0);
    // Half a unit forward a frame, and a tenth of a radian of heading.
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(2);
    spec.rootTranslation = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f}};
    spec.rootHeading = {0.0f, 0.1f, 0.2f};
    Fixtures::RecordBlob blob(Tools::WriteComboAnim(spec));
    xAnimFile* file = xAnimFileNew(blob.data, "root", 0, nullptr);
    ASSERT_NE(file, nullptr);
    xAnimSingle& layer = player->Model()->Anim->Single[0];
    xAnimFile* const own = layer.State->Data;
    layer.State->Data = file;
    // The animation moves along its own +z, so turning the model to +x shows whether the step is
    // rotated into the world: 0.5 along z must come out as 0.5 along x.
    xMat3x3Euler(&player->Model()->Mat, std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f); // facing +x
    player->frame->dpos = 0.0f;
    player->frame->rot.angle = 0.0f;

    // No animation update runs here, so the interval is set by hand. ApplyAnimPhysics takes the
    // root motion between LastTime and Time.
    layer.LastTime = 0.0f;
    layer.Time = 0.1f;
    player->ApplyAnimPhysics(0.1f);
    EXPECT_NEAR(player->frame->dpos.x, 0.5f, 1e-5f) << "forward is the model's";
    EXPECT_NEAR(player->frame->dpos.z, 0.0f, 1e-5f);
    EXPECT_NEAR(player->frame->rot.angle, 0.1f, 1e-5f);
    layer.LastTime = 0.1f;
    layer.Time = 0.2f;
    player->ApplyAnimPhysics(0.1f);
    // The displacement adds up over the two calls: 0.5 + 0.5 = 1. Measuring the second step from
    // the start of the animation would have given 1.5, and the heading 0.3 instead of 0.2.
    EXPECT_NEAR(player->frame->dpos.x, 1.0f, 1e-5f) << "only the new part of the step";
    EXPECT_NEAR(player->frame->rot.angle, 0.2f, 1e-5f);

    // With this file flag set, the falling speed of -3 is cleared by the same call.
    file->FileFlags |= 0x100000;
    player->frame->vel.y = -3.0f;
    player->ApplyAnimPhysics(0.1f);
    EXPECT_FLOAT_EQ(player->frame->vel.y, 0.0f) << "a file without gravity";
    // The state gets its own file back before the local blob goes out of scope.
    layer.State->Data = own;
}

TEST_F(zCommonPlayerFrameTest, TheLedgeApproachPullsThePlayerUnderTheGrabAtTenUnitsASecond)
{
    zTestCommonPlayer* player = MakeWalker();
    PlayClass(player, 4); // in the air
    player->Model()->Mat.pos = {0.0f, 0.0f, 0.0f};
    player->ledge.state = LedgeState_JumpInterp;
    player->ledge.playerToLedge = {0.0f, 0.0f, 1.0f};
    // The hanging point is 3.2 below the grab and 0.32 back from it, against playerToLedge: 3 -
    // 3.2 = -0.2 and 2.32 - 0.32 = 2.
    player->ledge.grab_position = {0.0f, 3.0f, 2.32f}; // its hanging point: (0, -0.2, 2)
    player->update_motion = {0.0f, 0.1f, 0.0f};          // still rising
    player->frame->vel = {3.0f, 4.0f, 5.0f};
    EXPECT_TRUE(player->LedgeMove(0.1f));
    // A reference, so the later checks read the position as it is after each further LedgeMove.
    const xVec3& pos = player->Model()->Mat.pos;
    // Ten units a second for 0.1 seconds is one unit, half of the two to the hanging point. Only
    // the horizontal part is pulled, and the vertical speed of 4 is kept so that the jump goes on.
    EXPECT_NEAR(pos.z, 1.0f, 1e-5f) << "10 units a second";
    EXPECT_FLOAT_EQ(pos.y, 0.0f) << "the height is the jump's";
    EXPECT_FLOAT_EQ(player->frame->vel.x, 0.0f);
    EXPECT_FLOAT_EQ(player->frame->vel.y, 4.0f);
    EXPECT_EQ(player->ledge.state, LedgeState_JumpInterp);

    // The change from approach to grab waits for downward motion. Once in the grab state the
    // height is pulled as well, and LedgeMove returns false when nothing is left to move.
    player->update_motion = {0.0f, -0.1f, 0.0f}; // falling onto the hang
    player->LedgeMove(0.1f);
    EXPECT_EQ(player->ledge.state, LedgeState_Grab);
    player->LedgeMove(0.1f);
    EXPECT_NEAR(pos.z, 2.0f, 1e-5f);
    EXPECT_NEAR(pos.y, -0.2f, 1e-5f) << "grabbed: the height too";
    EXPECT_FALSE(player->LedgeMove(0.1f)) << "there";

    player->ledge.state = LedgeState_JumpInterp;
    // Leaving the air class during the approach drops the ledge, though this call still returns
    // true.
    PlayClass(player, 0); // landed
    EXPECT_TRUE(player->LedgeMove(0.1f));
    EXPECT_EQ(player->ledge.state, LedgeState_None);
}

TEST_F(zCommonPlayerFrameTest, StandingOnAnotherPlayerPushesThePlayerOffItAndOnceMore)
{
    zTestCommonPlayer* player = MakeWalker();
    PlayClass(player, 0);
    zTestCommonPlayer* other = MakeCommon(1);
    other->Model()->Mat.pos = {0.0f, -1.0f, 0.0f};
    // The horizontal offset from the other player is (0.3, 0.4), of length 0.5. Its direction
    // (0.6, 0.8) times 5 * 0.1 gives a push of (0.3, 0.4), and the height difference of 1 does not
    // shorten it.
    player->Model()->Mat.pos = {0.3f, 0.0f, 0.4f};
    player->floor_object = {FLOOR_XENT, other};
    player->frame->dpos = 0.0f;
    player->frame->vel = 0.0f;
    player->HandleMovement(&scene, 0.1f, player->frame);
    EXPECT_NEAR(player->frame->dpos.x, 0.3f, 1e-5f) << "5 a second away from it";
    EXPECT_NEAR(player->frame->dpos.z, 0.4f, 1e-5f);
    EXPECT_TRUE(player->pushedPlayerLastFrame);

    // Nothing is underfoot now, but pushedPlayerLastFrame carries the push through one more call.
    // The displacement is cleared before each call so that each check sees that call's push alone.
    player->floor_object = {FLOOR_XENT, nullptr};
    player->frame->dpos = 0.0f;
    player->HandleMovement(&scene, 0.1f, player->frame);
    EXPECT_NEAR(player->frame->dpos.x, 0.3f, 1e-5f) << "the frame after stepping off too";
    player->frame->dpos = 0.0f;
    player->HandleMovement(&scene, 0.1f, player->frame);
    EXPECT_FLOAT_EQ(player->frame->dpos.x, 0.0f);
}

TEST_F(zCommonPlayerFrameTest, TheWalkAndLeanWeightsReachTheBilinearStatesFirstTwoAxes)
{
    zTestCommonPlayer* player = MakeWalker();
    xAnimSingle& layer = player->Model()->Anim->Single[0];
    // A two-by-two grid of the same animation.
    Fixtures::RecordBlob blob(Tools::WriteComboAnim(Fixtures::AnimSpec(2)));
    // All four cells share one animation, because only the weights written to the layer matter
    // here, not the blended pose.
    void* grid[4] = {blob.data, blob.data, blob.data, blob.data};
    xAnimFile* file = xAnimFileNewBilinear(grid, "walk", 0x1234, 0, nullptr, 2, 2, 1);
    ASSERT_NE(file, nullptr);
    xAnimFile* const own = layer.State->Data;
    layer.State->Data = file;
    // The low four bits still hold class 2, the walker's movement class, with a further bit set
    // above them.
    PlayClass(player, 0x12);
    player->AbsControl(0.0f, 1.0f, 0.1f);
    EXPECT_FLOAT_EQ(layer.BilinearLerp[1], player->walkLerp);
    EXPECT_GT(player->walkLerp, 0.0f);
    EXPECT_FLOAT_EQ(layer.BilinearLerp[0], player->leanLerp);

    PlayClass(player, 0x02000012); // a side blend
    // With the side blend the first axis follows the stick instead of the lean, and in reverse: +1
    // gives 0 and -1 gives 2.
    player->AbsControl(1.0f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(layer.BilinearLerp[0], 0.0f) << "the stick to the left";
    player->AbsControl(-1.0f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(layer.BilinearLerp[0], 2.0f);
    layer.State->Data = own;
}

TEST_F(zCommonPlayerFrameTest, InitCombatMakesTheCharactersOwnCombatObjectWithItsStartingHitPoints)
{
    class Character : public zTestCommonPlayer
    {
    public:
        using zTestCommonPlayer::zTestCommonPlayer;
        // InitCombat has to reach this override through the virtual call. It supplies both the
        // current and the maximum hit points.
        float GetStartingHitPoints() override { return 4.0f; }
    };
    Character* player = BindPlayer<Character>(0);
    ASSERT_EQ(player->GetCombat(), nullptr);
    player->InitCombat(nullptr, 0);
    zCombat* combat = player->GetCombat();
    ASSERT_NE(combat, nullptr);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 4.0f);
    EXPECT_FLOAT_EQ(player->GetMaximumHitPoints(), 4.0f);
    // A second call must keep the existing object, so pointers to it taken earlier, like `combat`
    // here, stay valid.
    player->InitCombat(nullptr, 0);
    EXPECT_EQ(player->GetCombat(), combat) << "made once";
}

} // namespace
} // namespace PlayerTests
