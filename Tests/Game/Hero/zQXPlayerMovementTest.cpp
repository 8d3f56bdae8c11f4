// The hero's movement: the stick made camera-relative with its fallbacks, the
// acceleration that turns a fast hero and caps a slow one, the turn by the
// side of the input, the friction boost and its release by a push, slope
// gravity, and the read-back of the character proxy's velocity.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInput.h"
#include "Platform/Physics/hkpShape.h"
#include "Tests/Game/Players/PlayerWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QXPlayerMovementTests {
namespace {

using PlayerTests::PlayerWorld;

// A tenth of a second keeps the expected numbers round: an acceleration of 10 takes 3 to 4, and a
// friction of 30 takes 3 off. Several results in the tables are written out for this step and have
// to change with it.
constexpr float kDt = 0.1f;
constexpr uint32_t kOnGround = PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;

// Compares by component with an absolute tolerance. A NaN in a component fails too, since its
// difference from the wanted value is not within any tolerance.
void ExpectVec(const xVec3& got, const xVec3& want, const char* what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The camera matrix belongs to viewport 0 and outlives a test, so the fixture saves it after the
// base set-up and puts it back before the base tear-down. Without that, one test's camera would
// steer the next one's stick.
class zQXPlayerMovementTest : public PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        savedCamera = Camera();
    }
    void TearDown() override
    {
        Camera() = savedCamera;
        PlayerWorld::TearDown();
    }
    // Returned by reference, so tests write the axes the hero reads. Viewport 0 goes with the
    // player bound at index 0.
    static xMat4x3& Camera() { return zViewportGetCamera(0).camGroup.mat; }

    // The hero standing on a flat floor facing +z, at rest.
    zQXPlayer* MakeHero()
    {
        zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
        World::xOGModel* model = hero->Model();
        // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and this function
        // has to return the hero.
        EXPECT_NE(model, nullptr);
        EXPECT_NE(hero->frame, nullptr);
        if (model)
        {
            // The model's x axis is its left, so with up +y and forward +z the basis satisfies
            // left = up x forward. A hero turned toward +x turns to his model's left axis.
            model->Mat.left = {1, 0, 0};
            model->Mat.up = {0, 1, 0};
            model->Mat.at = {0, 0, 1};
        }
        // The flags are added to whatever binding has set. The upright normal makes y the part
        // along the floor normal and x, z the planar part, which the acceleration test relies on.
        hero->zPlayerFlags |= kOnGround;
        hero->floor_normal = {0, 1, 0};
        hero->frame->vel = {0, 0, 0};
        hero->frame->rot.angle = 0.0f;
        return hero;
    }
    // The movement code reads the flags of the state this layer plays and of the one it blends
    // from. Tests write into that state directly, so they set its flags back to 0 when done.
    static xAnimSingle& Layer(zQXPlayer* hero) { return hero->Model()->Anim->Single[0]; }

    xMat4x3 savedCamera{};
};

TEST_F(zQXPlayerMovementTest, TheStickFollowsTheCameraOnTheGroundAndAnUprightCameraUsesTheFallbackAxes)
{
    zQXPlayer* hero = MakeHero();
    const struct
    {
        // The first row traced: left is +x, so the camera's right is -x and a stick of (1, 0)
        // gives (-1, 0, 0). In the third, (0, -0.6, 0.8) loses its y, leaving 0.8 along z, which
        // is stretched to 1. The last two rows have an axis that flattens to nothing and cannot be
        // normalised.
        xVec3 left, at;
        float x, y;
        xVec3 want;
        const char* what;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 1}, 1, 0, {-1, 0, 0}, "stick right is the camera's right"},
        {{1, 0, 0}, {0, 0, 1}, 0, 1, {0, 0, 1}, "stick up is the camera's forward"},
        {{1, 0, 0}, {0, -0.6f, 0.8f}, 0, 1, {0, 0, 1}, "a tilted camera's forward is flattened and made unit"},
        {{1, 0, 0}, {0, -1, 0}, 0, 1, {1, 0, 0}, "looking straight down: forward falls back to x"},
        {{0, 1, 0}, {0, -1, 0}, 1, 0, {0, 0, 1}, "a vertical right axis falls back to z"},
    };
    for (const auto& c : cases)
    {
        Camera().left = c.left;
        Camera().at = c.at;
        // Starts at 9 so that a call which writes nothing fails the comparison.
        xVec3 out{9, 9, 9};
        hero->GetCameraRelativeInput(c.x, c.y, &out);
        // Checked first and fatally: normalising an axis of no length gives NaN, and the message
        // then says which camera did it.
        ASSERT_FALSE(std::isnan(out.x) || std::isnan(out.y) || std::isnan(out.z)) << c.what;
        ExpectVec(out, c.want, c.what);
        // The direction and the raw stick are also kept on the hero. The kept direction is what a
        // locked input goes on using.
        ExpectVec(hero->lastCamRelativeInput, c.want, c.what);
        EXPECT_EQ(hero->lastStickInput.x, c.x);
        EXPECT_EQ(hero->lastStickInput.y, c.y);
    }
}

// The limit of 5 is not a plain clamp. Above it the speed he came in with becomes the cap, so
// input can only change his direction; below it input adds speed up to 5. Both are judged without
// the floor's motion and without the part along the normal.
TEST_F(zQXPlayerMovementTest, InputTurnsAHeroOverTheLimitAndCapsASlowerOneKeepingTheNormalAndFloorParts)
{
    zQXPlayer* hero = MakeHero();
    const xVec3 floorMotion{1, 0.5f, 2};
    const struct
    {
        float speed; // along +x
        xVec3 accel;
        // Sideways at 6: 4.5 is added across, giving sqrt(36 + 20.25) = 7.5, which is scaled back
        // to 6. The same push at 4 gives about 6.02 and is cut to 5. At 3, an acceleration of 10
        // adds 1 and the 4 stays as it is.
        float wantPlanar;
    } cases[] = {
        {6, {45, 0, 0}, 6},   // pushing on keeps 6
        {6, {0, 0, 45}, 6},   // sideways only turns
        {6, {30, 0, 30}, 6},  // diagonally too
        {4, {45, 0, 0}, 5},   // capped exactly at the limit
        {4, {0, 0, 45}, 5},   //
        {3, {10, 0, 0}, 4},   // under the limit it just accelerates
    };
    for (const auto& c : cases)
    {
        hero->surfaceVelocity = floorMotion;
        // With a speed of 6 the frame velocity is (7, 3.5, 2). Judging that whole vector against
        // the limit would give another planar speed and disturb the upward part. It is rebuilt per
        // case because the call overwrites it.
        hero->frame->vel = xVec3{c.speed, 3, 0} + floorMotion; // 3 along the floor normal
        hero->inputAcceleration = c.accel;
        hero->ApplyInputAcceleration(5.0f, kDt);
        const xVec3 own = hero->frame->vel - floorMotion;
        EXPECT_NEAR(std::sqrt(own.x * own.x + own.z * own.z), c.wantPlanar, 1e-4f) << c.speed << " " << c.accel.z;
        EXPECT_NEAR(own.y, 3.0f, 1e-5f) << "the part along the floor normal is kept";
    }
}

// The turn has a sign and a size: the sign comes from the side the input lies on, the size from
// the stick, not from how far behind or beside him the input points. Straight back has no side and
// counts as positive.
TEST_F(zQXPlayerMovementTest, TheSideOfTheInputTurnsTheHeroAndANoTurnStateOnEitherSideBlocksIt)
{
    zQXPlayer* hero = MakeHero();
    const float rate = hero->normalTurnRate;
    // A second animation stands in for the state being blended from, so the turn block can be set
    // on either side separately.
    xAnimState blendState{};
    xAnimSingle blend{};
    blend.State = &blendState;
    const struct
    {
        xVec3 dir;
        float stick;
        uint32_t flags, blendFlags;
        float wantTurn; // in units of dt x normalTurnRate
        const char* what;
    } cases[] = {
        {{0, 0, -1}, 1, 0, 0, 1, "straight back turns right at the full rate"},
        {{0, 0, -1}, 0.5f, 0, 0, 0.5f, "scaled by the stick"},
        {{-0.1f, 0, -0.995f}, 1, 0, 0, -1, "back and to the left turns left at the full rate"},
        {{1, 0, 0}, 1, 0, 0, 1, "exactly sideways at the full rate"},
        {{-1, 0, 0}, 1, 0, 0, -1, "and the other side"},
        {{0, 0, 1}, 1, 0, 0, 0, "straight ahead never turns"},
        {{0, 0, -1}, 1, 0x20, 0, 0, "the state blocks turning"},
        {{0, 0, -1}, 1, 0, 0x20, 0, "the state blended from blocks it too"},
        {{0, 0, -1}, 0.04f, 0, 0, 0, "under the walk start nothing turns"},
    };
    for (const auto& c : cases)
    {
        Layer(hero).State->UserFlags = c.flags;
        blendState.UserFlags = c.blendFlags;
        Layer(hero).Blend = &blend;
        // Angle and velocity go back to zero so the angle read afterwards is the turn of this one
        // call.
        hero->frame->rot.angle = 0.0f;
        hero->frame->vel = {};
        hero->DefaultControl(c.stick, c.dir, kDt);
        EXPECT_NEAR(hero->frame->rot.angle, kDt * rate * c.wantTurn, 1e-5f) << c.what;
        // The gait is decided by the stick alone: above 0.8 it is 2, above 0.05 it is 1, otherwise
        // 0. A state that blocks turning still gets its 2 at full stick.
        EXPECT_EQ(hero->speed, c.stick > 0.8f ? 2 : c.stick > 0.05f ? 1 : 0) << c.what;
    }
    // The blend is a local of this test, so the layer must let go of it before it goes out of
    // scope.
    Layer(hero).Blend = nullptr;
    Layer(hero).State->UserFlags = 0;
}

TEST_F(zQXPlayerMovementTest, TheLimitFollowsTheStateClassTheGooAndTheStick)
{
    zQXPlayer* hero = MakeHero();
    const struct
    {
        uint32_t flags;
        QXGooFilledState goo;
        float stick;
        // Without goo the limit is the class value times the stick, 5 x 0.5 = 2.5. With goo the
        // stick does not scale it: half stick in the air still gives 4, and 0.02 gives the full 5.
        // A stick of 0.0005 counts as released and gives 0.
        float want;
    } cases[] = {
        {0, eGoo_NoGoo, 1, 5.0f},                  // run
        {0, eGoo_NoGoo, 0.5f, 2.5f},               // scaled by the stick
        {2, eGoo_NoGoo, 1, 4.375f},                // walking state
        {4, eGoo_NoGoo, 1, 5.0f},                  // in the air
        {4, eGoo_FilledWithGoo, 0.5f, 4.0f},       // goo: the full value
        {0, eGoo_FilledWithGoo, 0.02f, 5.0f},      // goo, a stick under the walk start keeps it
        {0, eGoo_FilledWithGoo, 0.0005f, 0.0f},    // but not a released one
        {0x2000000, eGoo_NoGoo, 1, 0.5f},          // an idle state
    };
    for (const auto& c : cases)
    {
        // The class is taken from the state's flags. The hero's own floor flags stay as MakeHero
        // set them, even in the rows for the air.
        Layer(hero).State->UserFlags = c.flags;
        hero->gooState = c.goo;
        hero->DefaultControl(c.stick, {0, 0, 1}, kDt);
        EXPECT_FLOAT_EQ(hero->maxSpeed, c.want) << std::hex << c.flags << " " << c.goo << " " << c.stick;
    }
    Layer(hero).State->UserFlags = 0;
    hero->gooState = eGoo_NoGoo;
}

// On a floor of friction 0.9 or more the boost keeps a nearly still hero from creeping. The test
// follows its life: engaging below 0.01, filtering the next velocity by the input, letting go, and
// being broken by an outside push.
TEST_F(zQXPlayerMovementTest, TheFrictionBoostHoldsASlowHeroUntilInputOrAPushMovesHim)
{
    zQXPlayer* hero = MakeHero();
    Sext::SurfaceGamePlay surface{};
    hero->pSurface = &surface;
    xBase* floor = Object(QX_RTTID_PLATFORM, 0x7401);
    hero->floor_object = {FLOOR_XENT, floor};

    // On friction 0.89 a slow hero never engages it.
    xVec3 v{0.005f, 0, 0};
    // The speed of 0.005 is already below the 0.01 limit, so the friction value alone decides
    // here.
    hero->ApplyDynamicFriction(&v, 5.0f, 0.89f, kDt);
    EXPECT_FALSE(hero->frictionBoostActive);

    // On 0.9 it engages once slower than 0.01 ...
    v = {0.005f, 0, 0};
    hero->ApplyDynamicFriction(&v, 5.0f, 0.9f, kDt);
    EXPECT_TRUE(hero->frictionBoostActive);
    // The boost is remembered together with the floor it engaged on, which is why the push cases
    // below set both fields.
    EXPECT_EQ(hero->frictionBoostLastFloor, floor);

    // ... and next frame leaves only the part along the input direction.
    hero->inputAcceleration = {0, 0, 45};
    v = {3, 0, 2};
    // The input points along +z, so the 3 along x is dropped and the 2 along z passes whole. That
    // 2 is over 0.01, which ends the boost in the same call.
    hero->ApplyDynamicFriction(&v, 5.0f, 0.9f, kDt);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 2.0f);
    EXPECT_FALSE(hero->frictionBoostActive) << "input moved him faster than 0.01";
    // Cleared so that the push is the only thing that can move him in the cases below.
    hero->inputAcceleration = {};

    // A push of more than 0.00001 squared releases it in the movement step.
    surface.Friction = 0.9f;
    const struct
    {
        // 0.003 squared is 0.000009, under the threshold, so the boost holds and even the 2 he had
        // is removed. 5 squared is 25: the boost lets go and ordinary friction takes 30 x 0.9 x
        // 0.1 = 2.7 from 7, leaving 4.3.
        float push, wantX;
    } pushes[] = {{0.003f, 0.0f}, {5.0f, 2.0f + 5.0f - 30.0f * 0.9f * kDt}};
    for (const auto& p : pushes)
    {
        hero->accumulatedExternalVelocity = {p.push, 0, 0};
        hero->frame->vel = {2, 0, 0};
        // Armed again per case, as the movement step may have released it.
        hero->frictionBoostActive = true;
        hero->frictionBoostLastFloor = floor;
        hero->HandleMovement(&scene, kDt, hero->frame);
        EXPECT_NEAR(hero->frame->vel.x, p.wantX, 1e-4f) << p.push;
    }
    // The surface is a local, so the hero must not keep pointing at it.
    hero->pSurface = nullptr;
    hero->floor_object = {};
}

TEST_F(zQXPlayerMovementTest, SlopeGravityActsAlongTheFallLineOnlyOnASlopeWithGravityOn)
{
    zQXPlayer* hero = MakeHero();
    // Sine and cosine of 30 degrees. The normal (s, c, 0) leans toward +x, which makes +x the
    // downhill side.
    const float s = 0.5f, c = std::sqrt(3.0f) / 2.0f; // a 30 degree slope falling toward +x
    const xVec3 slope{s, c, 0};
    // At right angles to the normal, s x c - c x s = 0, and of unit length, so it can be scaled by
    // an acceleration directly.
    const xVec3 down{c, -s, 0};
    const float g = scene.gravity;

    xVec3 v{};
    hero->ApplyGravity(&v, slope, 1.0f, kDt);
    // On 30 degrees half of g acts along the slope, because the fall line drops by 0.5 per unit of
    // its length.
    ExpectVec(v, down * (s * g * kDt), "down.y x g along the fall line");

    v = {};
    // This normal leans by about 1.8 degrees. Such a slope counts as level, so he does not drift
    // on it.
    hero->ApplyGravity(&v, {0, 0.9995f, 0.0316f}, 1.0f, kDt);
    ExpectVec(v, {0, 0, 0}, "nearly flat: none");

    // A floor contact whose manifold gave no normal (standing on an edge of no
    // thickness) has no fall line: nothing, where normalising nothing would
    // have given the hero a velocity of NaN.
    v = {1, 0, 0};
    // The velocity starts at 1 and not 0, to tell a call that leaves it alone from one that clears
    // it.
    hero->ApplyGravity(&v, {0, 0, 0}, 1.0f, kDt);
    ExpectVec(v, {1, 0, 0}, "no normal: none");

    v = {};
    hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    hero->ApplyGravity(&v, slope, 1.0f, kDt);
    ExpectVec(v, {0, 0, 0}, "suspended: none");
    hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;

    v = {};
    hero->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    hero->ApplyGravity(&v, slope, 1.0f, kDt);
    ExpectVec(v, {0, 0, 0}, "in the air: none here");
    // Put back before the falling case, which is about a hero in the fall action who still touches
    // the slope.
    hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;

    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_FALL));
    ASSERT_EQ(hero->CurrentActionID(), uint32_t(QX_ACTION_FALL));
    v = {};
    hero->ApplyGravity(&v, slope, 1.0f, kDt);
    // Twice the pull of the first case on the same slope: the fall action skips the scaling by the
    // slope's drop.
    ExpectVec(v, down * (g * kDt), "falling: the full g along the fall line");
}

// An input whose stick stands at a set magnitude, with its turbo button.
class StickInput : public zPlayerInput
{
public:
    // RelativeControl gets its direction from its arguments but the magnitude from the player's
    // input, so this value alone sets how hard the stick is pushed.
    float GetStickMag(int, PadType) override { return magnitude; }
    // Answers for the turbo action alone, so no other button reads as pressed.
    bool On(uint32_t action, bool, bool) override { return turbo && action == zPlayerInputNS::GAMEACTION_FLYCHEAT_TURBO; }
    float magnitude = 0.0f;
    bool turbo = false;
};

TEST_F(zQXPlayerMovementTest, ControlReadsTheStickExceptWhenSwitchedOffOrSlamming)
{
    zQXPlayer* hero = MakeHero();
    StickInput stick;
    // The fake is a local, so the hero's own input is kept and handed back at the end.
    zPlayerInput* const own = hero->playerInput;
    hero->playerInput = &stick;
    Camera().left = {1, 0, 0};
    Camera().at = {0, 0, 1};
    stick.magnitude = 1.0f;

    hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    // The camera looks along +z, so this stick gives (0, 0, -1), directly behind the hero: the
    // full-rate positive turn, with a magnitude of 1 for the gait of 2.
    hero->RelativeControl(0.0f, -1.0f, kDt); // straight back
    EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION) << "suspension lasts one control step";
    EXPECT_EQ(hero->speed, 2);
    EXPECT_NEAR(hero->frame->rot.angle, kDt * hero->normalTurnRate, 1e-5f);

    // The slam actions read the stick as 0.
    for (uint32_t id : {QX_ACTION_SLAM_START, QX_ACTION_SLAM_FALL, QX_ACTION_SLAM_LAND})
    {
        hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(id));
        hero->frame->rot.angle = 0.0f;
        // Preset to 2 so that the 0 below shows the gait was written and not left over.
        hero->speed = 2;
        hero->RelativeControl(0.0f, -1.0f, kDt);
        EXPECT_EQ(hero->speed, 0) << id;
        EXPECT_EQ(hero->frame->rot.angle, 0.0f) << id;
    }
    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_IDLE));

    // Switched-off control still ends the suspension but moves nothing.
    hero->controlOff = 1;
    hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    hero->frame->rot.angle = 0.0f;
    // The same call turned him at the start of the test, so an angle of 0 here is the work of the
    // switch.
    hero->RelativeControl(0.0f, -1.0f, kDt);
    EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
    EXPECT_EQ(hero->frame->rot.angle, 0.0f);
    hero->controlOff = 0;
    hero->playerInput = own;
}

TEST_F(zQXPlayerMovementTest, TheLeanEasesTowardItsTargetAndFeedsTheLeaningStatesOnBothSidesOfABlend)
{
    zQXPlayer* hero = MakeHero();
    xAnimState blendState{};
    xAnimSingle blend{};
    blend.State = &blendState;
    Layer(hero).Blend = &blend;
    Layer(hero).State->UserFlags = 0x10;
    blendState.UserFlags = 0x10;
    // -1 marks both weights as unwritten, so the 1.6 below must come from the update.
    Layer(hero).BilinearLerp[0] = blend.BilinearLerp[0] = -1.0f;

    hero->leanLerp = 1.0f;
    hero->UpdateLean(0.1f, 2.0f); // 0.1 x 6 x 1
    EXPECT_FLOAT_EQ(hero->leanLerp, 1.6f);
    EXPECT_FLOAT_EQ(Layer(hero).BilinearLerp[0], 1.6f);
    EXPECT_FLOAT_EQ(blend.BilinearLerp[0], 1.6f);

    // The step would be 1 x 6 x 1.6 = 9.6 with 1.6 left to go. Unclamped it would swing far to the
    // other side.
    hero->UpdateLean(1.0f, 0.0f); // the step would overshoot: it stops at the target
    EXPECT_FLOAT_EQ(hero->leanLerp, 0.0f);

    blendState.UserFlags = 0;
    hero->UpdateLean(0.1f, 1.0f);
    EXPECT_FLOAT_EQ(Layer(hero).BilinearLerp[0], hero->leanLerp);
    // The 0 is what the previous update wrote while the flag was still set; the layer itself has
    // moved on to 0.6.
    EXPECT_FLOAT_EQ(blend.BilinearLerp[0], 0.0f) << "a state without the lean flag keeps its own";
    Layer(hero).Blend = nullptr;
    Layer(hero).State->UserFlags = 0;
}

TEST_F(zQXPlayerMovementTest, CheatFlightStepsAlongTheInputFourTimesFasterWithTurboAndFacesIt)
{
    zQXPlayer* hero = MakeHero();
    StickInput stick;
    zPlayerInput* const own = hero->playerInput;
    hero->playerInput = &stick;
    for (bool turbo : {false, true})
    {
        stick.turbo = turbo;
        // Flight moves him by a displacement, not by velocity. It is cleared so the 0.5 of the
        // plain step does not mix with the 2 of the turbo one.
        hero->frame->dpos = {};
        hero->CheatControl(0.5f, {1, 0, 0}, kDt);
        EXPECT_FLOAT_EQ(hero->frame->dpos.x, 0.5f * 10.0f * kDt * (turbo ? 4.0f : 1.0f)) << turbo;
        EXPECT_FLOAT_EQ(hero->frame->dpos.z, 0.0f);
    }
    ExpectVec(hero->Model()->Mat.at, {1, 0, 0}, "faces the step");
    ExpectVec(hero->Model()->Mat.left, {0, 0, -1}, "right = up x forward");

    // The direction is +z but the magnitude is 0, so turning to face it here would show up at
    // once.
    hero->CheatControl(0.0f, {0, 0, 1}, kDt);
    ExpectVec(hero->Model()->Mat.at, {1, 0, 0}, "no step: the facing stays");
    hero->playerInput = own;
}

// A hero whose input-lock query answers as the test says.
class LockingHero : public zQXPlayer
{
public:
    using zQXPlayer::zQXPlayer;
    bool IsInputLocked(float, float) override { return locked; }
    bool locked = false;
};

TEST_F(zQXPlayerMovementTest, ALockedInputKeepsTheLastDirectionUntilTheQueryLetsGo)
{
    LockingHero* hero = BindPlayer<LockingHero>(0);
    Camera().left = {1, 0, 0};
    Camera().at = {0, 0, 1};
    xVec3 out{};
    hero->GetCameraRelativeInput(0.0f, 1.0f, &out);
    hero->locked = true;
    hero->GetCameraRelativeInput(1.0f, 0.0f, &out);
    // Unlocked, this stick would give (-1, 0, 0). The lock keeps the direction from the call
    // before, and the last step shows the same stick getting through.
    ExpectVec(out, {0, 0, 1}, "held");
    EXPECT_TRUE(hero->lockInput);
    hero->locked = false;
    hero->GetCameraRelativeInput(1.0f, 0.0f, &out);
    ExpectVec(out, {-1, 0, 0}, "let go");
    EXPECT_FALSE(hero->lockInput);
}

TEST_F(zQXPlayerMovementTest, ThePullTowardTheFloorIsLeftOutOnATrampolineAndInANoDragState)
{
    zQXPlayer* hero = MakeHero();
    xBase* ground = Object(QX_RTTID_PLATFORM, 0x7403);
    xBase* trampoline = Object(QX_RTTID_TRAMPOLINE, 0x7404);
    // The entity flag is set on the trampoline alone; the plain platform gives its pull without
    // it.
    trampoline->baseFlags |= XBASE_ENTITY;
    const struct
    {
        xBase* floor;
        uint32_t flags;
        // The pull shows as -0.2 in y. The sideways friction is the same in the three rows, so the
        // exemptions touch the pull and nothing else.
        float wantY;
    } cases[] = {{ground, 0, -0.2f}, {trampoline, 0, 0.0f}, {ground, 0x40, 0.0f}};
    for (const auto& c : cases)
    {
        hero->floor_object = {FLOOR_XENT, c.floor};
        Layer(hero).State->UserFlags = c.flags;
        xVec3 v{3, 0, 0};
        hero->ApplyDynamicFriction(&v, 5.0f, 1.0f, kDt);
        EXPECT_FLOAT_EQ(v.y, c.wantY) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(v.x, 0.0f) << "30 x 0.1 of friction stops 3";
    }
    Layer(hero).State->UserFlags = 0;
    hero->floor_object = {};
}

// Gives the hero a character proxy moving at `velocity`.
void GiveProxy(zQXPlayer* hero, const xVec3& velocity)
{
    // The segment runs from 0.32 to 0.68 with a radius of 0.32, so the capsule reaches from 0 to 1
    // above its origin.
    auto* shape = new hkpCapsuleShape(hkVector4(0, 0.32f, 0), hkVector4(0, 0.68f, 0), 0.32f);
    auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), hkVector4(0, 0, 0)), 0);
    shape->removeReference();
    xHavok_GetWorld()->addPhantom(phantom);
    hkpCharacterProxyCinfo info;
    info.m_shapePhantom = phantom;
    auto* proxy = new hkpCharacterProxy(info);
    // Havok objects start with one reference held by their creator. The phantom holds the shape,
    // the proxy the phantom and the controller the proxy, so the local references are dropped
    // along the way and the controller ends up as the owner.
    phantom->removeReference();
    hero->characterController.SetCharacterProxy(proxy);
    proxy->removeReference();
    hero->characterController.SetLinearVelocity(hkVector4(velocity.x, velocity.y, velocity.z));
}

TEST_F(zQXPlayerMovementTest, TheProxyMaySlowTheHeroNotSpeedHimUpExceptOnATrampoline)
{
    zQXPlayer* hero = MakeHero();
    GiveProxy(hero, {2, -1, -5});
    const xVec3 frameVel{1, -2, 3};
    xBase* trampoline = Object(QX_RTTID_TRAMPOLINE, 0x7402);
    const struct
    {
        xBase* link;
        xVec3 driven;
        float dt;
        xVec3 want;
        const char* what;
    } cases[] = {
        {nullptr, {}, kDt, {1, -1, 3}, "each larger component is cut to the frame's"},
        {trampoline, {}, kDt, {2, -1, -5}, "on a trampoline taken whole"},
        {trampoline, {0.1f, 0, 0}, kDt, {1, -1, -5}, "less the driven motion"},
        {nullptr, {0.1f, 0, 0}, 0.0f, {1, -2, 3}, "no time: the frame's velocity stays"},
    };
    for (const auto& c : cases)
    {
        hero->trampolineLink = c.link;
        hero->drivenBydpos = c.driven;
        hero->frame->vel = frameVel;
        // The driven motion is divided by the step to get a speed, so a step of 0 needs its own
        // way out.
        hero->FeedbackMotion(c.dt);
        ExpectVec(hero->frame->vel, c.want, c.what);
    }
    hero->trampolineLink = nullptr;
    hero->drivenBydpos = {};
}

} // namespace
} // namespace QXPlayerMovementTests
