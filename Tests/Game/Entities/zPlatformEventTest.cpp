// The platform's event table on platforms made by the create function: a
// curve platform turned round after arriving, hiding and the reset, the jaw
// flapper and the speed, switches and flags, speeds and acceleration, riders
// attached by "DrivenBy", new move points and moves to an object for a
// move-point platform, the conveyor's direction, the motion's target, the
// collision reset, the model's presentation (light kit, shadow depth, colour,
// texture blend), the surface, the reference models' animations, and a
// destructible's offer, effects and broken model (through a recording fake).
#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Services/zGameServices.h"
#include "Game/Anim/zJawFlapper.h"
#include "Game/Entities/zPlatFM.h"
#include "Game/Entities/zPlatform.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Events.h"
#include "Game/Entities/zMovePointScene.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/MovePointWorld.h"
#include "Tests/fixtures/PlatformWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tools/Mesh/ComboAnimWriter.h"
#include "Tools/Records/CurveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zPlatformEventTest {

using nlohmann::json;

// A power of two, so the float is exact and frame counts turn into time without rounding: 64
// updates are one second and 32 are half a second. The distances expected in the tests below are
// worked out from this.
constexpr float kDt = 1.0f / 64.0f;
constexpr uint64_t kCurve = 0x900;
constexpr uint32_t kArrive = 0x870BB3A3, kReverse = 0x9ACE0F1E, kInvisible = 0xAE72E9E5;
constexpr uint32_t kFastInvisible = 0x85B4C84D, kDisappear = 0xD6094F29, kToggle = 0xFBBA4960;
constexpr uint32_t kJawOn = 0xE376FE77, kJawOff = 0xCE765166;
constexpr uint32_t kSetSpeed = 0xAD46987D, kIncreaseSpeed = 0xC3334861, kDecreaseSpeed = 0xEAEF9159;
constexpr uint32_t kAccelerate = 0xBE500DCD, kConveyorReverse = 0xDDB7FF53, kOrientToTarget = 0xA9EB5915;
constexpr uint32_t kBiplaneOn = 0x3AE3A93C, kBiplaneOff = 0x227F95E2, kMask18On = 0xF710FEC4;
constexpr uint32_t kMask18Off = 0x2CE0E3F8, kCameraCollideOn = 0x8115B82C, kCameraCollideOff = 0x0E1D3AB2;
constexpr uint32_t kCollisionReset = 0x880538A1, kResetInPlace = 0xE0F3EC23;

// The fixture under the tests here. A test makes a platform, sends it one event through zEntEvent,
// steps it with Update where time matters, and then reads either the platform's own state or the
// shared log behind received().
class PlatformEvents : public Fixtures::PlatformWorld
{
protected:
    // Runs after the test body has ended, when a pool declared in that body is already gone. The
    // pointers are cleared before the base teardown so that nothing there can follow them into the
    // pool.
    void TearDown() override
    {
        for (zPlatform* p : made)
        {
            if (p->Model())
                p->Model()->Anim = nullptr; // from the test's own pool
        }
        PlatformWorld::TearDown();
    }

    // An event without parameters.
    static void Send(zPlatform* p, uint32_t event, xBase* from = nullptr)
    {
        zEntEvent(from, 0, p, event, nullptr, FE_NO);
    }
    // An event whose record is `record`.
    template <class R>
    static void SendRecord(zPlatform* p, uint32_t event, R& record, xBase* from = nullptr)
    {
        // The size sent is that of the static type R, so pass the event's own record type and not
        // a base or a reference to a smaller one.
        zEntEvent(from, 0, p, event, &record, sizeof(record), FE_NO);
    }
    // An event with one float.
    static void SendFloat(zPlatform* p, uint32_t event, float value)
    {
        // The motion record only serves as a carrier whose param0 is the float. Use this for
        // events that read nothing beyond that first value.
        Sext::EventActionPlatformMotion record{};
        record.param0 = value;
        SendRecord(p, event, record);
    }

    // A platform following a straight curve 6 units long along X (one curve
    // for every platform of the test).
    zPlatform* MakeOnCurve(float speed)
    {
        // The curve is made by the first call and reused after that, so its id is recorded once
        // even when a test makes several platforms in a loop. The check inside is an EXPECT
        // because gtest's ASSERT macros return without a value and this method returns a pointer.
        if (!curve)
        {
            assets.Record(kCurve, "Curve", Tools::CurveRecord({{{0, 1, 0}, {6, 1, 0}}, false}, "curve"));
            curve = assets.Activate<World::CurveEntity>(kCurve);
            EXPECT_NE(curve, nullptr) << assets.reports;
        }
        // Speed is in units a second along the 6 unit curve: at 6 the far end is 64 frames away,
        // at 2 it is 192.
        return Make({{"type", "Spline"}, {"Spline", {{"StartingCurve", kCurve}, {"Speed", speed}}}});
    }

    // Steps this one platform and not the scene, so other platforms of the test stand still
    // meanwhile.
    void Update(zPlatform* p, int frames)
    {
        for (int i = 0; i < frames; ++i)
            zPlatform_Update(p, &scene, kDt);
    }

    static bool Visible(const zPlatform* p) { return p->flags & 0x01; }

    World::CurveEntity* curve = nullptr;
};

TEST_F(PlatformEvents, ReverseOnAnArrivedCurvePlatformGoesBackAndAnnouncesTheNextArrival)
{
    zPlatform* p = MakeOnCurve(6.0f);
    ASSERT_NE(p, nullptr);
    // The trip takes 64 frames and the other 32 are spent at the end, so the count of one also
    // shows that the arrival is not announced again on each frame of waiting.
    Update(p, 96); // 6 units at 6 a second, with time to spare
    EXPECT_NEAR(p->Model()->Mat.pos.x, 6.0f, 1e-3f);
    EXPECT_EQ(Count(p, kArrive), 1) << "arrived once";
    received().clear();

    Send(p, kReverse);
    // Turning round is kept as a change of sign in the speed, while its size stays 6.
    EXPECT_FLOAT_EQ(xEntMotionGetSpeed(&p->motion), -6.0f);
    // 32 frames at 6 units a second cover 3 units, from x = 6 back to x = 3. The tolerance of 0.1
    // allows for about one frame of travel, 6 / 64 = 0.094.
    Update(p, 32);
    EXPECT_NEAR(p->Model()->Mat.pos.x, 3.0f, 0.1f) << "half way back";
    EXPECT_EQ(Count(p, kArrive), 0);
    // The remaining 3 units need 32 frames, and the other 32 again leave time for a wrongly
    // repeated arrival to show up in the count.
    Update(p, 64);
    EXPECT_NEAR(p->Model()->Mat.pos.x, 0.0f, 1e-3f);
    EXPECT_EQ(Count(p, kArrive), 1) << "the arrival back is announced";
}

TEST_F(PlatformEvents, AHiddenPlatformIsShownAgainByReset)
{
    // Each hiding event gets a fresh platform, so a failure with one cannot spoil the starting
    // state of the next.
    for (uint32_t hide : {kInvisible, kFastInvisible, kDisappear})
    {
        zPlatform* p = MakeFreeMotion();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(Visible(p));
        Send(p, hide);
        EXPECT_FALSE(Visible(p)) << std::hex << hide;
        Send(p, eEventReset);
        EXPECT_TRUE(Visible(p)) << std::hex << hide;
    }
}

TEST_F(PlatformEvents, JawboneAnimateOffStopsTheJawAndLeavesTheSpeedAlone)
{
    zPlatform* p = MakeOnCurve(3.0f);
    ASSERT_NE(p, nullptr);
    // The free-motion platform below shows that no flapper is made without an animation player, so
    // this one is given a player by hand. The pool is local to the test, which is why TearDown has
    // to clear the model's pointer.
    xMemPool pool;
    xAnimPoolInit(&pool, 1, 1, 1);
    xAnimTable* table = xAnimTableNew("jaw", 0, nullptr, nullptr);
    p->Model()->Anim = xAnimPoolAlloc(&pool, static_cast<xEffectAttachIntf*>(p), table, p->Model());
    ASSERT_NE(p->Model()->Anim, nullptr);

    Sext::EventActionJawboneAnimateOnPlatform on{};
    on.paramMaxAngle = 20.0f;
    on.paramSpeechPeriod = 0.25f;
    SendRecord(p, kJawOn, on);
    ASSERT_NE(p->jawFlapper, nullptr) << "made on first use";
    EXPECT_EQ(p->jawFlapper->jawAnimState, zJawFlapper::JAW_ANIM_ON);
    EXPECT_FLOAT_EQ(p->jawFlapper->jawRotationPeriod, 0.25f);
    // The record gives the angle in degrees and the flapper keeps radians: 20 degrees becomes
    // about 0.349.
    EXPECT_NEAR(p->jawFlapper->pitchMax, 20.0f * 3.14159265f / 180.0f, 1e-6f);
    EXPECT_NE(p->Model()->Anim->AfterAnimMatrices, nullptr) << "the jaw turns in the frame's joints";

    // A record whose first float would be a speed: the speed stays.
    Sext::EventActionPlatformMotion record{};
    record.param0 = 7.0f;
    SendRecord(p, kJawOff, record);
    // Switching off only starts the blend. No update runs in this test, so the flapper is still in
    // the blending state when it is read.
    EXPECT_EQ(p->jawFlapper->jawAnimState, zJawFlapper::JAW_ANIM_BLEND_OFF);
    EXPECT_FLOAT_EQ(xEntMotionGetSpeed(&p->motion), 3.0f);

    zPlatform* bare = MakeFreeMotion();
    ASSERT_NE(bare, nullptr);
    SendRecord(bare, kJawOn, on);
    EXPECT_EQ(bare->jawFlapper, nullptr) << "no animation player: no flapper";
    // There is nothing to check afterwards; the event only has to return when it has neither a
    // record nor a flapper to work on.
    Send(bare, kJawOff);
}

TEST_F(PlatformEvents, SwitchesSetTheirFlags)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    // Cleared first, so that the bits found later can only have been set by the events sent here.
    p->Model()->renderCustomizerMask = 0;
    // The rows run in order on one platform and each gives the whole state expected after its
    // event, so a row also shows that the other switches were left alone. The opening Off gives
    // the two toggles a known start: off, then on, then off.
    const struct
    {
        uint32_t event;
        bool on, biplane, mask18;
    } steps[] = {
        {eEventOff, false, false, false}, {kToggle, true, false, false},   {kToggle, false, false, false},
        {eEventOn, true, false, false},   {kBiplaneOn, true, true, false}, {kMask18On, true, true, true},
        {kBiplaneOff, true, false, true}, {kMask18Off, true, false, false},
    };
    for (const auto& s : steps)
    {
        Send(p, s.event);
        EXPECT_EQ((p->plat_flags & PLATFORM_ON) != 0, s.on) << std::hex << s.event;
        EXPECT_EQ(p->biplanable, s.biplane) << std::hex << s.event;
        // The switch counts as on only when both bits of 0x18 are set.
        EXPECT_EQ((p->Model()->renderCustomizerMask & 0x18) == 0x18, s.mask18) << std::hex << s.event;
    }
    // Off goes first so that the layer really has to change when On puts it back to the keyframed
    // one.
    Send(p, kCameraCollideOff);
    EXPECT_EQ(p->storedCollisionLayer, uint32_t(eFixedNoCamLayer));
    Send(p, kCameraCollideOn);
    EXPECT_EQ(p->storedCollisionLayer, uint32_t(eKeyFrameObjLayer));
}

TEST_F(PlatformEvents, StopHoldsTheMotionAndRunLetsItGo)
{
    zPlatform* p = MakeOnCurve(6.0f);
    ASSERT_NE(p, nullptr);
    // Without the stop, 16 frames at 6 units a second would move the platform 1.5 units.
    Send(p, eEventStop);
    Update(p, 16);
    EXPECT_NEAR(p->Model()->Mat.pos.x, 0.0f, 1e-5f);
    Send(p, eEventRun);
    Update(p, 16);
    // Time spent stopped is not made up: 16 frames after the run event x is 1.5, where a platform
    // catching up would be at 3.
    EXPECT_NEAR(p->Model()->Mat.pos.x, 1.5f, 0.05f);
}

TEST_F(PlatformEvents, SpeedEventsSetAndAdjustTheCurveSpeed)
{
    zPlatform* p = MakeOnCurve(2.0f);
    ASSERT_NE(p, nullptr);
    // The rows build on each other: the set replaces the starting 2 with 4, the increase makes it
    // 5.5 and the decrease 3.5. No update runs between them, so the new speed must be in place as
    // soon as the event returns.
    const struct
    {
        uint32_t event;
        float value, speed;
    } steps[] = {{kSetSpeed, 4, 4}, {kIncreaseSpeed, 1.5f, 5.5f}, {kDecreaseSpeed, 2, 3.5f}};
    for (const auto& s : steps)
    {
        SendFloat(p, s.event, s.value);
        EXPECT_FLOAT_EQ(xEntMotionGetSpeed(&p->motion), s.speed) << std::hex << s.event;
    }
}

TEST_F(PlatformEvents, AccelerateRampsTheCurveSpeedAndNoTimeSetsItAtOnce)
{
    // The last row asks for -3 from 2 in one second, a change of -5 a second. Half a second of
    // that would give -0.5, so the expected 0 shows the clamp.
    const struct
    {
        float target, time;
        float afterHalfSecond;
    } cases[] = {
        {6, 1, 4},   // from 2 towards 6 at 4 a second
        {5, 0, 5},   // at once, never an endless acceleration
        {2, 0, 2},   // the same speed with no time: no 0/0
        {-3, 1, 0},  // never below 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target << " in " << c.time);
        // Each case starts from its own platform at speed 2, since the ramp is worked out from the
        // current speed.
        zPlatform* p = MakeOnCurve(2.0f);
        ASSERT_NE(p, nullptr);
        Sext::EventActionAccelerate record{};
        record.param0 = c.target;
        record.param1 = c.time;
        SendRecord(p, kAccelerate, record);
        // Half a second is too short for any of these cases to reach the end of the 6 unit curve.
        // The fastest covers 2.5 units, so arriving cannot disturb the speed being read.
        Update(p, 32);
        const float speed = xEntMotionGetSpeed(&p->motion);
        EXPECT_TRUE(std::isfinite(speed));
        EXPECT_NEAR(speed, c.afterHalfSecond, 1e-4f);
    }
}

TEST_F(PlatformEvents, DrivenByAttachesTheSenderOrTheNamedLiveObjectOrPassesTheEventOn)
{
    zPlatform* carrier = MakeFreeMotion();
    zPlatform* rider = MakeFreeMotion();
    ASSERT_TRUE(carrier && rider);

    // A named passenger that has no live object attaches nothing.
    Sext::EventActionDrivenBy named{};
    // The event also has a usable sender, the rider. It must not be taken in place of the missing
    // passenger: once a record names somebody, the sender is no fallback.
    named.specificPassenger.Set(0x7777);
    SendRecord(carrier, eEventDrivenBy, named, rider);
    EXPECT_FALSE(carrier->isDriving);

    // With `cam` the event goes on to the passenger, from the platform.
    Sext::EventActionDrivenBy cam{};
    cam.cam = true;
    cam.specificPassenger.Set(rider->id);
    received().clear();
    SendRecord(carrier, eEventDrivenBy, cam);
    EXPECT_EQ(EventsTo(rider), (std::vector<uint32_t>{eEventDrivenBy}));
    // The log holds the event sent to the carrier and then the one passed on, so index 1 is the
    // forwarded event and its sender must be the carrier rather than the null sender of the first.
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[1].from, carrier);
    EXPECT_FALSE(carrier->isDriving) << "the passenger attaches itself";

    // Without a record the sender rides.
    Send(carrier, eEventDrivenBy, rider);
    // Here the passenger comes from the sender argument alone, and the platform does the attaching
    // itself.
    EXPECT_TRUE(carrier->isDriving);
}

// Move points A (0, 0, 0) and B (8, 0, 0) leading to each other, and C
// (0, 0, 4) on its own.
class MovePointEvents : public PlatformEvents
{
protected:
    static constexpr uint64_t kA = 0x8100, kB = 0x8101, kC = 0x8102;

    void SetUp() override
    {
        // The base setup comes first because the loop already needs its assets and scene.
        PlatformEvents::SetUp();
        for (const Fixtures::MovePointDesc& d : {Fixtures::MovePointDesc{kA, {0, 0, 0}, {kB}},
                                                 Fixtures::MovePointDesc{kB, {8, 0, 0}, {kA}},
                                                 Fixtures::MovePointDesc{kC, {0, 0, 4}, {}}})
        {
            json record = Fixtures::MovePointRecord(d);
            record["base"] = {{"id", d.uid}, {"baseFlags", 1}};
            assets.Record(d.uid, "MovePoint", record);
            // A failed cast stops the setup before the point reaches the scene or the points list.
            // The list therefore holds just the points that were added, and TearDown removes no
            // others.
            auto* point = dynamic_cast<xMovePoint*>(xBaseFromEntity(assets.Activate<World::Entity>(d.uid)));
            ASSERT_NE(point, nullptr) << assets.reports;
            // The callback is replaced so that events to a point are logged like those to a
            // platform, which lets Count work on points as well.
            point->eventFunc = RecordPoint;
            scene.baseInfo[point->typeID].PushBack(point);
            points.push_back(point);
        }
        // Called after the loop because A names B before B has been made; the points must all be
        // in the scene's lists before their links are set up.
        xSceneMovePointSetup(&scene);
    }
    void TearDown() override
    {
        // The scene's lists hold plain pointers to the points, so these are taken out before the
        // base teardown.
        for (xMovePoint* point : points)
            scene.baseInfo[point->typeID].Remove(point);
        PlatformEvents::TearDown();
    }

    zPlatform* MakeOnPoints() { return Make({{"type", "MP"}, {"MP", {{"StartingMovePoint", kA}, {"Speed", 2.0f}}}}); }

    static int RecordPoint(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
    {
        received().push_back({from, to, event});
        // Passes the event on after logging it, so the point still behaves as it would without the
        // recording.
        return xMovePoint::EventCB(from, to, event, params);
    }

    std::vector<xMovePoint*> points;
};

TEST_F(MovePointEvents, SetNewMovePointHeadsFromWhereThePlatformIsToThePoint)
{
    zPlatform* p = MakeOnPoints();
    ASSERT_NE(p, nullptr);
    Update(p, 64); // 2 units along A to B
    const xVec3 from = p->Model()->Mat.pos;
    ASSERT_NEAR(from.x, 2.0f, 0.3f);
    // The way from about (2, 0, 0) to C at (0, 0, 4) is some 4.5 units, a little over two seconds
    // at speed 2. The five seconds run below are ample, and the spare time shows that C is told
    // only once.
    Sext::EventActionMovePoint record{};
    record.paramWidgetAssetID.Set(kC);
    SendRecord(p, 0xF8459D05, record); // "Set New Move Point"
    EXPECT_EQ(p->Model()->Mat.pos, from) << "it starts where it was";
    Update(p, 5 * 64);
    const float step = 2.0f * kDt; // the path motion stops within a frame's move of the point
    EXPECT_NEAR(p->Model()->Mat.pos.x, 0.0f, step);
    EXPECT_NEAR(p->Model()->Mat.pos.z, 4.0f, step);
    EXPECT_EQ(Count(points[2], kArrive), 1) << "C is told of the arrival";
}

TEST_F(MovePointEvents, MoveToEntityPutsAMovePointPlatformOnTheTarget)
{
    zPlatform* p = MakeOnPoints();
    zPlatform* target = MakeFreeMotion();
    ASSERT_TRUE(p && target);
    // The matrix is written directly, so the target has a place of its own to compare with. No
    // update follows, so the move must happen within the event.
    target->Model()->Mat.pos = {3, 1, 2};
    Sext::EventActionLegacy record{};
    record.paramWidgetAssetID.Set(target->id);
    SendRecord(p, kEventFMMoveToEntity, record);
    EXPECT_EQ(p->Model()->Mat.pos, (xVec3{3, 1, 2}));
    EXPECT_EQ(p->fmrt, nullptr) << "no channels on a move-point platform";
}

TEST_F(PlatformEvents, ConveyorReverseTurnsOnlyAConveyor)
{
    zPlatform* belt = Make({{"type", "ConvBelt"}, {"ConvBelt", {{"BeltSpeed", 1.0f}}}});
    ASSERT_NE(belt, nullptr);
    Send(belt, kConveyorReverse);
    EXPECT_TRUE(belt->motion.conv.reverse);
    // The event flips the flag and does not just set it, so a second one brings the belt back to
    // its first direction.
    Send(belt, kConveyorReverse);
    EXPECT_FALSE(belt->motion.conv.reverse);
}

TEST_F(PlatformEvents, OrientToTargetTakesTheLiveObjectOrNothing)
{
    zPlatform* p = MakeFreeMotion();
    zPlatform* other = MakeFreeMotion();
    ASSERT_TRUE(p && other);
    Sext::EventActionDirection record{};
    record.paramWidgetAssetID.Set(other->id);
    SendRecord(p, kOrientToTarget, record);
    EXPECT_EQ(p->motion.target, other);
    // An id that finds no live object clears the target set just before. Keeping the old one would
    // leave the platform turned to an object nobody asked for.
    record.paramWidgetAssetID.Set(0x7777);
    SendRecord(p, kOrientToTarget, record);
    EXPECT_EQ(p->motion.target, nullptr);
}

TEST_F(PlatformEvents, CollisionResetFollowsTheSolidFlag)
{
    zPlatform* solid = Make({{"type", "FM"}, {"FM", {{"MotionFlags", PLATFORM_MOTION_SOLID}}}});
    zPlatform* loose = MakeFreeMotion();
    ASSERT_TRUE(solid && loose);
    for (zPlatform* p : {solid, loose})
    {
        // Both fields are cleared beforehand, so a value found afterwards was written by the
        // event. The solid platform gets them back, while the one made without the solid flag
        // keeps chkby at 0.
        p->collType = 0;
        p->chkby = 0;
        Send(p, kCollisionReset);
    }
    EXPECT_EQ(solid->collType, XENT_COLLTYPE_DYN);
    EXPECT_EQ(solid->chkby, 0x18);
    EXPECT_EQ(loose->chkby, 0);
}

TEST_F(PlatformEvents, ResetInPlaceKeepsWhereThePlatformIs)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    Sext::EventActionPlatformMotion move{};
    move.param0 = 2.0f;
    move.param1 = 1.0f;
    SendRecord(p, 0xC1708236, move);
    Update(p, 32);
    const xVec3 at = p->Model()->Mat.pos;
    ASSERT_NEAR(at.x, 1.0f, 1e-4f);
    Send(p, kResetInPlace);
    EXPECT_EQ(p->Model()->Mat.pos, at);
    // The frame's old matrix has to match the new position as well; a difference between the two
    // would look like movement made during the frame.
    EXPECT_EQ(p->frame->oldmat.pos, at);
    EXPECT_EQ(p->fmrt->animChannelFlags, 0u) << "the channels are reset";
}

// The rows that change the model's presentation or the platform's surface,
// each with a uid or value that finds nothing and leaves things as they were.
class PresentationEvents : public PlatformEvents
{
protected:
    static constexpr uint64_t kKit = 0x8300, kSurface = 0x8310, kNothing = 0x7777;
    static constexpr uint32_t kSetLightkit = 0x5F75C64E, kSetShadowCastDepth = 0x66D94DFA;
    static constexpr uint32_t kSetColorMultiplier = 0xEE20014A, kSetTextureBlend = 0x37B8CA1C;
    static constexpr uint32_t kSetSurface = 0x5F4D75CF;

    // Builds the record from json by its type name and sends the stored size, not a sizeof. The
    // blob lives only for this call, so the event must take what it needs before zEntEvent
    // returns.
    static void SendBlob(zPlatform* p, uint32_t event, const char* type, const json& value)
    {
        Fixtures::RecordBlob params(type, value);
        zEntEvent(nullptr, 0, p, event, &params.As<Sext::EventAny>(), uint32_t(params.stored.size()), FE_NO);
    }

    // Looks at the first renderable only, so the model must have at least one; the test checks the
    // count before using this.
    static Graphics::Renderable3D& Renderable(zPlatform* p)
    {
        return *p->Model()->GetRenderModel()->GetRenderable(0);
    }
};

TEST_F(PresentationEvents, EachRowChangesWhatItNamesAndAnUnknownNameOrValueChangesNothing)
{
    assets.Record(kKit, "LightKit", {{"dir", {{{"color", {1, 1, 1}}, {"orientation", {0, 0, 0}}}}}});
    const auto* kit = assets.Activate<World::LightKitEntity>(kKit);
    assets.Record(kSurface, "SurfaceGamePlay", {{"Friction", 0.5f}});
    ASSERT_TRUE(kit && assets.Handle(kSurface)) << assets.reports;
    // Kept for comparing addresses: the platform is expected to point at the asset's own record,
    // not at a copy.
    const auto* surface = static_cast<const Sext::SurfaceGamePlay*>(assets.Handle(kSurface)->BlobData());

    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->Model()->GetRenderModel()->renderableCount, 0);
    World::xOGModel& model = *p->Model();
    // The rows share one platform and their order matters. A row whose value is to be ignored
    // follows one that set something, so "unchanged" differs from the default. The surface is the
    // exception: an unknown uid there clears pSurface. The checks capture by reference and run
    // after their event, so they see the state it left.
    const struct
    {
        const char* what;
        uint32_t event;
        const char* type;
        json params;
        std::function<bool()> holds;
    } steps[] = {
        {"a light kit", kSetLightkit, "EventActionEnt", {{"paramWidgetAssetID", kKit}},
         [&] { return Renderable(p).lightState.kit == &kit->kit.data; }},
        {"no light kit: the kit stays", kSetLightkit, "EventActionEnt", {{"paramWidgetAssetID", kNothing}},
         [&] { return Renderable(p).lightState.kit == &kit->kit.data; }},
        {"a shadow depth", kSetShadowCastDepth, "EventActionSetShadowCastDepth", {{"param0", 25.0f}},
         [&] { return Renderable(p).shadowCastDepth == 25.0f; }},
        {"a depth of 0 is none", kSetShadowCastDepth, "EventActionSetShadowCastDepth", {{"param0", 0.0f}},
         [&] { return Renderable(p).shadowCastDepth == 25.0f; }},
        {"a colour, alpha kept, a value outside [0, 1] ignored", kSetColorMultiplier, "EventActionSetColorMultiplier",
         {{"param0", 0.5f}, {"param1", 0.25f}, {"param2", 2.0f}},
         [&] {
             // Each component is judged by itself: 0.5 and 0.25 are taken although the third
             // value, 2.0, is refused and leaves z at 1. The record sets no alpha here, so w stays
             // at 1.
             const Math::Vector4& m = model.colorMultiplier;
             return m.x() == 0.5f && m.y() == 0.25f && m.z() == 1.0f && m.w() == 1.0f;
         }},
        {"a surface", kSetSurface, "EventActionEnt", {{"paramWidgetAssetID", kSurface}},
         [&] { return p->pSurface == surface; }},
        {"no surface", kSetSurface, "EventActionEnt", {{"paramWidgetAssetID", kNothing}},
         [&] { return p->pSurface == nullptr; }},
    };
    for (const auto& s : steps)
    {
        SendBlob(p, s.event, s.type, s.params);
        EXPECT_TRUE(s.holds()) << s.what;
    }
}

TEST_F(PresentationEvents, ATextureBlendPutsTheModelBackOnTheEveryFrameUpdaterAndRunsItsTimes)
{
    zPlatform* p = MakeFreeMotion();
    ASSERT_NE(p, nullptr);
    World::xOGModel& model = *p->Model();
    // Put on the updater that does nothing first, so that finding the default one afterwards
    // proves the event switched it.
    model.UpdaterSwitch(&World::g_modelUpdateNone, p);
    SendBlob(p, kSetTextureBlend, "EventActionSetTextureBlend",
             {{"param0", 2.0f}, {"param1", 0.25f}, {"param2", 0.75f}, {"param3", kNothing}, {"param4", kNothing}});
    EXPECT_EQ(model.updater, &World::g_modelUpdateDefault);
    EXPECT_EQ(model.blendTime, 2.0f);
    // The running time starts at the full blend time. It still equals 2 because no update has run
    // since the event.
    EXPECT_EQ(model.blendTimeCurrent, 2.0f);
    EXPECT_EQ(model.blendStart, 0.25f);
    EXPECT_EQ(model.blendEnd, 0.75f);
}

// A platform over a town quad that places three houses (a reference model),
// with two animations for them.
class RefModelEvents : public PlatformEvents
{
protected:
    static constexpr uint64_t kHouse = 0x5100, kTown = 0x5200, kWave = 0x8400;
    static constexpr uint32_t kPlay = 0x8C698AEF, kStop = 0x8CD29329;

    void SetUp() override
    {
        PlatformEvents::SetUp();
        xModelPoolInit();
        assets.TexturedQuad(kHouse, kHouse + 0x800, GXColor{255, 255, 255, 255});
        // The four arrays run side by side, with one entry in each for every placed house, so they
        // must keep the same length.
        assets.TexturedQuad(kTown, kTown + 0x800, GXColor{0, 255, 0, 255}, {}, json::object(),
                            {{"refModels", {kHouse, kHouse, kHouse}},
                             {"refParents", {0, 0, 0}},
                             {"refFilters", {0, 0, 0}},
                             {"refFlags", {0, 0, 0}}});
        assets.Register(kWave, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(10)));
    }
};

TEST_F(RefModelEvents, PlayBindsTheHousesAnimationAndStopUnbindsIt)
{
    zPlatform* p = Make({{"type", "FM"}}, {{"modelInstance", {{"modelPrototypeID", kTown}}}});
    ASSERT_TRUE(p && p->Model()) << assets.reports;
    World::xOGModel& model = *p->Model();
    // The range starts at instance 1 and covers two, so it takes in houses 1 and 2 and leaves
    // house 0 as a check on the lower bound.
    Fixtures::RecordBlob play("EventActionAnimRefModelPlay", {{"refModelID", kHouse},
                                                              {"animationAssetID", kWave},
                                                              {"firstInstance", 1},
                                                              {"numInstances", 2},
                                                              {"looping", true}});
    zEntEvent(nullptr, 0, p, kPlay, &play.As<Sext::EventAny>(), uint32_t(play.stored.size()), FE_NO);
    EXPECT_EQ(model.boundRefModelInstanceAnimationCount, 2);
    ASSERT_NE(model.GetRefAnimation(kHouse, 0), nullptr);
    // An instance without an animation still has an entry, so a pointer that is not null does not
    // mean bound; animFile tells.
    EXPECT_EQ(model.GetRefAnimation(kHouse, 0)->animFile, nullptr) << "before the range";
    for (int house : {1, 2})
    {
        const auto* bound = model.GetRefAnimation(kHouse, house);
        ASSERT_NE(bound, nullptr) << house;
        EXPECT_TRUE(bound->Looping()) << house;
        EXPECT_EQ(xModelInstance::GetRefAnimationEntry(bound->animFile)->animID, kWave) << house;
    }

    // Only house 2 lies in this range, so the count falls from 2 to 1 and house 1 keeps playing.
    Fixtures::RecordBlob stop("EventActionAnimRefModelStop",
                              {{"refModelID", kHouse}, {"firstInstance", 2}, {"numInstances", 1}});
    zEntEvent(nullptr, 0, p, kStop, &stop.As<Sext::EventAny>(), uint32_t(stop.stored.size()), FE_NO);
    EXPECT_EQ(model.boundRefModelInstanceAnimationCount, 1);
    EXPECT_EQ(model.GetRefAnimation(kHouse, 2)->animFile, nullptr) << "unbound";
    EXPECT_NE(model.GetRefAnimation(kHouse, 1)->animFile, nullptr) << "outside the stop's range";
}

// Destructibles as a recording fake: platforms whose record names kBreakable
// get a record; each event offered is noted, and kBreakEvent asks for the
// swap to the swap model.
class DestructibleEvents : public PlatformEvents
{
protected:
    static constexpr uint64_t kBreakable = 0x8500, kBoxModel = 0x5300, kBoxMesh = 0x402, kBrokenModel = 0x5600;
    static constexpr uint32_t kBreakEvent = 0x0014D3DF; // "Off"

    // Stands in for the game's destructibles. Its single record is shared by every breakable
    // platform, and the counters add one only when the call is about that record.
    class Recording : public zGameDestructiblesStandIn
    {
    public:
        void Init(uint64_t uid, zDestructible*& d, World::xOGEntity*, uint32_t) override
        {
            // The platform's own pointer is passed by reference, so this both hands out the record
            // and sets null for a platform that names no known destructible.
            d = uid == kBreakable ? &record : nullptr;
        }
        void Reset(zDestructible*& d, World::xOGEntity*) override { resets += d == &record; }
        void RegisterFX(zDestructible* d) override { registered += d == &record; }
        void EventCB(xBase*, xBase*, zDestructible* d, uint32_t event, Sext::EventAny*) override
        {
            offered.push_back(event);
            if (event == kBreakEvent && d == &record)
            {
                // The fake only leaves a request in the record. The platform carries out the swap
                // after the offer, clears swapModel and sets didSwapModel.
                record.swapModel = true;
                record.modelInstanceSwap = swap;
            }
        }
        zDestructible record{};
        const World::ModelInstanceAsset* swap = nullptr;
        std::vector<uint32_t> offered;
        int resets = 0, registered = 0;
    };

    void SetUp() override
    {
        PlatformEvents::SetUp();
        // The mesh is made before the two models that use it. They share it but are separate
        // prototypes, which is enough to tell them apart.
        BoxMesh(kBoxMesh, 0);
        QuadModel(kBoxModel, kBoxMesh);
        QuadModel(kBrokenModel, kBoxMesh);
        g_game.destructibles = &fake;
    }

    // A solid free-motion platform over the box model; breakable or not.
    zPlatform* MakeSolid(bool breakable)
    {
        return Make({{"type", "FM"}, {"FM", {{"MotionFlags", PLATFORM_MOTION_SOLID}}}},
                    {{"modelInstance", {{"modelPrototypeID", kBoxModel}}}, {"Destructible", breakable ? kBreakable : 0}});
    }

    static const World::Entity* Prototype(zPlatform* p)
    {
        // The prototype's address tells which model the platform is showing, so a swap and its
        // undoing can be checked by comparing pointers.
        return static_cast<const World::Entity*>(p->Model()->GetPrototype());
    }

    Recording fake;
};

TEST_F(DestructibleEvents, SceneBeginRegistersTheDestructiblesEffectsOnlyForABreakablePlatform)
{
    zPlatform* plain = MakeSolid(false);
    zPlatform* breakable = MakeSolid(true);
    ASSERT_TRUE(plain && breakable);
    // Drops whatever was offered while the platforms were made, so the log holds only what the two
    // sends below cause.
    fake.offered.clear();
    EXPECT_EQ(plain->destructible, nullptr);
    EXPECT_EQ(breakable->destructible, &fake.record);
    Send(plain, eEventSceneBegin);
    EXPECT_EQ(fake.registered, 0);
    EXPECT_TRUE(fake.offered.empty()) << "a platform without a destructible offers nothing";
    Send(breakable, eEventSceneBegin);
    EXPECT_EQ(fake.registered, 1);
    EXPECT_EQ(fake.offered, (std::vector<uint32_t>{eEventSceneBegin}));
}

TEST_F(DestructibleEvents, ABrokenPlatformSwapsInTheBrokenModelKeepsItsBodyKeyframedAndResetSwapsBack)
{
    zPlatform* p = MakeSolid(true);
    // The broken model's instance record, as another platform's record holds it.
    zPlatform* other = Make({{"type", "FM"}}, {{"modelInstance", {{"modelPrototypeID", kBrokenModel}}}});
    ASSERT_TRUE(p && other);
    // This points into the other platform's record, so that platform has to outlive the swap.
    fake.swap = &other->PlatformAsset().modelInstance;
    const World::Entity* own = Prototype(p);

    // One event does two jobs here: the fake answers it by asking for the swap, and the platform's
    // own handling of it clears PLATFORM_ON.
    Send(p, kBreakEvent);
    EXPECT_EQ(Prototype(p), assets.Handle(kBrokenModel)->entity) << "the broken model";
    EXPECT_FALSE(fake.record.swapModel);
    EXPECT_TRUE(fake.record.didSwapModel);
    // Fetched only after the event, because the swap makes the body again and an earlier pointer
    // would be stale.
    hkpRigidBody* body = p->physicsObject.GetNumRigidBodies() ? p->physicsObject.GetRigidBody(0) : nullptr;
    ASSERT_NE(body, nullptr) << "the body made again";
    EXPECT_EQ(body->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
    // The low five bits of Havok's filter info hold the collision layer; the mask of 31 drops the
    // group bits above them.
    EXPECT_EQ(body->getCollisionFilterInfo() & 31, uint32_t(eKeyFrameObjLayer));
    EXPECT_EQ(p->storedCollisionLayer, uint32_t(eKeyFrameObjLayer));
    EXPECT_EQ(p->plat_flags & PLATFORM_ON, 0) << "the platform's own row ran too";

    // Sent by the destructible itself, "Collision Off" is not offered back.
    fake.offered.clear();
    // The flag marks an event that came from the destructible. Offering it back would hand the
    // destructible its own message again.
    Fixtures::RecordBlob fromItself("EventActionDestructableFlag", {{"sentByDestructable", true}});
    zEntEvent(nullptr, 0, p, eEventCollisionOff, &fromItself.As<Sext::EventAny>(), uint32_t(fromItself.stored.size()), FE_NO);
    EXPECT_TRUE(fake.offered.empty());
    EXPECT_EQ(p->storedCollisionLayer, uint32_t(eNoCollisionLayer)) << "but the platform handles it";

    Send(p, eEventReset);
    EXPECT_EQ(Prototype(p), own) << "reset swaps the platform's own model back";
    // Counted from the start of the test and never cleared, so it may include resets from making
    // the platform; only a lower bound is certain.
    EXPECT_GE(fake.resets, 1);
    // The layer was left at eNoCollisionLayer by the event before, so reset must restore the
    // collision layer as well as the model.
    EXPECT_EQ(p->storedCollisionLayer, uint32_t(eKeyFrameObjLayer));
}

} // namespace zPlatformEventTest
