// NPC steering: integration within the limits, the heading rules and the turn
// spring, outside pushes, a free fall by the steering's gravity alone, hover
// probing against a real floor, the controls' hand-over, "Switch WallNet", the
// swarm's members, and an NPC kept inside its wall net by the proxy handler's
// edge planes in a real world.
#include "Core/x/xEvent.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteeringCollision.h"
#include "Game/Services/zGameServices.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>

namespace {

using Fixtures::PushControl;

constexpr float kPi = 3.14159265f;

class NPCSteering : public Fixtures::SteeringWorld
{
protected:
    // Drives the NPC outward for five seconds; answers its position and
    // whether its proxy handler ever found it moving into an edge of its net.
    static xVec3 DriveFor5s(zNPCBase* npc, const xVec3& acc, bool* collided = nullptr)
    {
        // The control lives only for this call, so it is taken off the steering before the
        // function returns.
        PushControl control;
        control.acc = acc;
        control.headingCalcType = eHeadingCalcType_UseVel;
        npc->npcSteering->SetControl(&control);
        // May be null, since a steering does not always have a proxy handler; the loop checks for
        // that.
        const zNPCSteeringCollisionHandler* handler = npc->npcSteering->steeringCollisionListener;
        for (int frame = 0; frame < 300; ++frame)
        {
            Frame(npc);
            // The flag is gathered over all frames, so a contact counts even if the flag is down
            // again when the drive ends.
            if (collided && handler)
                *collided = *collided || handler->collidedWithWallnetEdge;
        }
        npc->npcSteering->SetControl(nullptr);
        return npc->npcEntity->Model()->Mat.pos;
    }
};

// IntegrateAcc is static and works on its arguments alone, so this test needs neither the fixture
// nor a world.
TEST(NPCSteeringIntegrate, ClampsTheHorizontalLengthAndTheVerticalSpeed)
{
    struct Case
    {
        xVec3 acc, vel;
        float dt;
        xVec3 expected;
    } cases[] = {
        {{1, 2, 3}, {0, 0, 0}, 0.5f, {0.5f, 1, 1.5f}},     // within every limit
        {{60, 0, 80}, {0, 0, 0}, 1.0f, {6, 0, 8}},         // 100 horizontally: scaled to 10, direction kept
        {{0, -50, 0}, {0, -10, 0}, 1.0f, {0, -19, 0}},     // falling faster than the limit
        {{0, 50, 0}, {3, 0, 4}, 1.0f, {3, 19, 4}},          // rising: Y alone clamped
    };
    for (const Case& c : cases)
    {
        xVec3 out;
        // The limits are 10 horizontally and 19 vertically, and each is applied by itself. In the
        // last case Y is cut from 50 to 19 while (3, 4), of length 5, is left alone.
        zNPCSteering::IntegrateAcc(c.acc, c.vel, 10.0f, 19.0f, out, c.dt);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
    }
}

TEST_F(NPCSteering, TurnsByTheSpringOrAtOnce)
{
    // Yaw 0 faces +Z and pi/2 faces +X. A heading of length 0.3 is too short to turn to, and when
    // the frame time is close to zero the rate is given as FLT_MAX instead of a quotient.
    struct Case
    {
        const char* what;
        xVec3 heading;
        float springK;
        float dt;
        float yaw;      // expected afterwards; < 0: between 0 and pi/2
        float turnRate; // expected; < 0: the spring's velocity, non-zero
    } cases[] = {
        {"short heading", {0.3f, 0, 0}, 10, kDt, 0, 0},
        {"spring", {1, 0, 0}, 10, kDt, -1, -1},
        {"stiff spring snaps", {1, 0, 0}, 100, kDt, kPi / 2, kPi / 2 / kDt},
        {"no frame time", {1, 0, 0}, 100, 0.000001f, kPi / 2, FLT_MAX},
        {"already facing", {0, 0, 5}, 100, kDt, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCBase* npc = NPC(nullptr, {0, 0, 0});
        zNPCSingleSteering* steering = Steer(npc);
        steering->turnSpringK = c.springK;
        // The control keeps a pointer to this copy, so it has to live until the control is taken
        // off at the end of the pass.
        xVec3 heading = c.heading;
        PushControl control;
        control.headingCalcType = eHeadingCalcType_UseCustomDir;
        control.customHeading.pDest = &heading;
        steering->SetControl(&control);
        Frame(npc, c.dt);
        const float yaw = npc->npcEntity->GetYaw();
        if (c.yaw < 0)
        {
            // The margins at both ends show that the spring moved the body but did not finish the
            // turn within one frame.
            EXPECT_GT(yaw, 0.001f);
            EXPECT_LT(yaw, kPi / 2 - 0.001f);
            EXPECT_NE(steering->GetCurTurnRate(), 0.0f);
            EXPECT_EQ(steering->GetCurTurnRate(), steering->turnSpring.mVelocity);
        }
        else
        {
            EXPECT_NEAR(yaw, c.yaw, 1e-4f);
            // The tolerance scales with the expected rate, so FLT_MAX can be compared too, and an
            // expected rate of zero must be met exactly.
            EXPECT_NEAR(steering->GetCurTurnRate(), c.turnRate, c.turnRate * 1e-4f);
        }
        steering->SetControl(nullptr);
    }
}

TEST_F(NPCSteering, TheSpringIsSkippedWhenTheControlTurnsItOff)
{
    zNPCBase* npc = NPC(nullptr, {0, 0, 0});
    zNPCSingleSteering* steering = Steer(npc);
    PushControl control;
    // The spring constant is left at its default here, so it is this flag that lets the body reach
    // the full -pi/2 in a single frame.
    control.turnSpringEnabled = false;
    control.headingCalcType = eHeadingCalcType_UseAcc;
    control.acc.assign(-3, 0, 0);
    steering->SetControl(&control);
    Frame(npc);
    EXPECT_NEAR(npc->npcEntity->GetYaw(), -kPi / 2, 1e-4f);
}

TEST_F(NPCSteering, HeadingRulesTakeTheirVector)
{
    // The NPC stands at (3, 0, 0). The custom vector (0, 1, 7) is used as it is for a direction,
    // but as a position it gives (0, 1, 7) - (3, 0, 0) = (-3, 1, 7). The velocity-and-acceleration
    // rule lies midway between 1 and 2, at 1.5.
    struct Case
    {
        eHeadingCalcType type;
        xVec3 expected;
    } cases[] = {
        {eHeadingCalcType_UsePreviousFrameHeading, {0, 0, 1}},
        {eHeadingCalcType_UseAcc, {2, 0, 0}},
        {eHeadingCalcType_UseVel, {1, 0, 0}},
        {eHeadingCalcType_UseVelNeg, {-1, 0, 0}},
        {eHeadingCalcType_UseVelAcc, {1.5f, 0, 0}},
        {eHeadingCalcType_UseCustomDir, {0, 1, 7}},
        {eHeadingCalcType_UseCustomPos, {-3, 1, 7}},
        {eHeadingCalcType_UseCustomCalculation, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        zNPCBase* npc = NPC(nullptr, {3, 0, 0});
        zNPCSingleSteering* steering = Steer(npc);
        xVec3 custom{0, 1, 7};
        PushControl control;
        control.acc.assign(2, 0, 0); // over half a second: a wanted velocity of (1, 0, 0)
        // Gravity would add a downward part to the wanted velocity, and so to the headings taken
        // from it.
        control.gravityEnabled = false;
        control.headingCalcType = c.type;
        control.customHeading.pDest = &custom;
        steering->SetControl(&control);
        steering->ApplySteering(0.5f);
        EXPECT_NEAR((steering->wantedHeading - c.expected).length(), 0.0f, 1e-5f);
        steering->SetControl(nullptr);
    }
}

TEST_F(NPCSteering, PerceptionHeadingsFaceTheTargets)
{
    zNPCBase* npc = NPC(nullptr, {1, 0, 0});
    zNPCSingleSteering* steering = Steer(npc);
    // The perception is local and wired to the NPC by hand. The NPC outlives it, so the pointer is
    // cleared at the end of the test.
    zNPCPerception perception;
    perception.owner = npc;
    npc->npcPerception = &perception;
    zNPCEntity* far = NPC(nullptr, {1, 0, 10})->npcEntity;
    zNPCEntity* near = NPC(nullptr, {5, 0, 0})->npcEntity;

    PushControl control;
    control.gravityEnabled = false;
    control.headingCalcType = eHeadingCalcType_UsePercTarget0;
    steering->SetControl(&control);
    // A heading that none of the targets would give, so an unchanged value can be told from a
    // newly computed one.
    steering->wantedHeading.assign(0, 0, -1);
    steering->ApplySteering(kDt);
    EXPECT_EQ(steering->wantedHeading.z, -1.0f) << "no target 0: the heading stays";

    // The farther NPC goes into slot 0 and the nearer one into slot 2. The rule for target 0 must
    // then answer (0, 0, 10) and the rule for the closest (4, 0, 0).
    perception.SetTarget(0, far);
    perception.SetTarget(2, near);
    steering->ApplySteering(kDt);
    EXPECT_NEAR((steering->wantedHeading - xVec3{0, 0, 10}).length(), 0.0f, 1e-5f);

    control.headingCalcType = eHeadingCalcType_UsePercTargetClosest;
    steering->ApplySteering(kDt);
    EXPECT_NEAR((steering->wantedHeading - xVec3{4, 0, 0}).length(), 0.0f, 1e-5f);
    // The pointer leads to the control's own copy of the point, which is why a heading is left
    // once the targets are gone.
    EXPECT_EQ(control.customHeading.pDest, &control.customHeading.dest) << "the custom heading follows the target";

    // With no target left the rule does not fall back to zero; it goes on using the point it
    // stored last.
    perception.RemoveTarget(0);
    perception.RemoveTarget(2);
    steering->ApplySteering(kDt);
    EXPECT_NEAR((steering->wantedHeading - xVec3{4, 0, 0}).length(), 0.0f, 1e-5f) << "the last point is kept";
    steering->SetControl(nullptr);
    npc->npcPerception = nullptr;
}

TEST_F(NPCSteering, OutsidePushesReachTheNextStepOnce)
{
    zNPCBase* npc = NPC(nullptr, {0, 0, 0});
    zNPCSingleSteering* steering = Steer(npc);
    PushControl control;
    control.gravityEnabled = false;
    steering->SetControl(&control);

    // The results fix the mass at 1000. Two forces of 1000 give an acceleration of 2, which is a
    // speed of 1 after half a second, and the impulse of 500 gives a speed of 0.5 whatever the
    // frame time.
    const xVec3 force{0, 1000, 0}, impulse{0, 0, 500};
    steering->ApplyExternalForce(&force);
    steering->ApplyExternalForce(&force);
    steering->ApplyExternalImpulse(&impulse);
    // This velocity moves the body by 3 x 0.5 = 1.5 and is reported as the support velocity, but
    // it does not enter the NPC's own velocity.
    steering->externalMomentumlessVelAccum.assign(3, 0, 0);
    Frame(npc, 0.5f);
    // Acceleration Y 2 over half a second, and the impulse's 0.5.
    EXPECT_NEAR(steering->wantedVel.y, 1.0f, 1e-5f);
    EXPECT_NEAR(steering->wantedVel.z, 0.5f, 1e-5f);
    // The momentumless velocity moved the body but is not kept.
    EXPECT_NEAR(Position(npc).x, 1.5f, 1e-5f);
    EXPECT_NEAR(steering->GetSupportVel().x, 3.0f, 1e-5f);
    EXPECT_NEAR(Velocity(npc).x, 0.0f, 1e-5f);

    // A second step without new pushes. The speeds gained before stay; had the accumulators not
    // been emptied, Y would read 2 and Z would read 1.
    Frame(npc, 0.5f);
    EXPECT_NEAR(steering->wantedVel.y, 1.0f, 1e-5f) << "the force acted twice";
    EXPECT_NEAR(steering->wantedVel.z, 0.5f, 1e-5f) << "the impulse acted twice";
    EXPECT_NEAR(steering->GetSupportVel().x, 0.0f, 1e-5f);
}

TEST_F(NPCSteering, GravityFollowsTheControlAndTheFlyingBit)
{
    // A speed of -9.8 after half a second means a pull of 19.6 per second. The cases give the
    // order of the rules: forcing gravity overrides a control that has it off, and the flying bit
    // overrides the forcing.
    struct Case
    {
        const char* what;
        bool hasControl, step, gravityEnabled, forceGravity, flying;
        float velY; // after one post-update of 0.5 s
    } cases[] = {
        {"no control", false, false, true, false, false, -9.8f},
        {"no control, flying", false, false, true, false, true, 0},
        {"control without a step", true, false, true, false, false, -9.8f},
        {"control without a step, gravity off", true, false, false, false, false, 0},
        {"control without a step, forced", true, false, false, true, false, -9.8f},
        {"control without a step, flying", true, false, true, true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCBase* npc = NPC(nullptr, {0, 0, 0});
        npc->flying = c.flying;
        zNPCSingleSteering* steering = Steer(npc);
        PushControl control;
        control.gravityEnabled = c.gravityEnabled;
        control.forceApplyGravity = c.forceGravity;
        if (c.hasControl)
            steering->SetControl(&control);
        // PostUpdate is called with no ApplySteering before it, so gravity has to be applied here
        // even though no control has made a step.
        steering->PostUpdate(0.5f);
        EXPECT_NEAR(Velocity(npc).y, c.velY, 1e-5f);
        steering->SetControl(nullptr);
    }
}

TEST_F(NPCSteering, AnAirborneBodyFallsByTheSteeringsGravityAlone)
{
    // Half a second of free fall well above the floor: the steering's gravity
    // builds the speed frame by frame and the body's proxy moves by exactly
    // that speed, adding no pull of its own (which would double the drop).
    Floor();
    const Sext::NPCTemplate& body = Template();
    zNPCBase* npc = NPC(&body, {0, 10, 0});
    zNPCSingleSteering* steering = Steer(npc);
    // The drop is measured on the proxy, so the test only means something if the template gave the
    // body one.
    const hkpCharacterProxy* proxy = npc->npcEntity->characterController.GetCharacterProxy();
    ASSERT_NE(proxy, nullptr);
    PushControl control;
    // High enough that the speed limit never cuts the fall, which reaches only about 9.8.
    control.speedLimitY = 100;
    steering->SetControl(&control);
    const float start = proxy->getPosition().y();
    constexpr int kFrames = 30;
    float expected = 0.0f;
    for (int frame = 1; frame <= kFrames; ++frame)
    {
        Frame(npc);
        // The speed grows before each move, so frame n drops gravity x n x kDt². Over 30 frames
        // the factors add up to 465, or about 2.53 in all. The smooth formula would give 2.45,
        // which is outside the tolerance.
        expected += steering->gravity * frame * kDt * kDt;
    }
    EXPECT_NEAR(start - proxy->getPosition().y(), expected, 0.01f);
    EXPECT_NEAR(Velocity(npc).y, -steering->gravity * kFrames * kDt, 0.01f);
    steering->SetControl(nullptr);
}

TEST_F(NPCSteering, HoveringPullsTowardsTheHoverHeightOverARealFloor)
{
    // A floor whose top is at y = 10: the hover probe has to find it.
    Floor(10.0f);
    const Sext::NPCTemplate& hovering = Template({{"CollisionType", 3}, {"flags", 8}});
    // The hover height is 2 over ground at 10, so the target is y = 12. The pull is 20 for each
    // unit of error: at 15 it is (2 - 5) x 20 x 0.5 = -30, at 11 it is +10. Only a flying NPC is
    // pulled down; one that is not flying gets no push above the height.
    struct Case
    {
        const char* what;
        float y;
        bool flying;
        float velY; // wanted after a step of 0.5 s with gravity off
    } cases[] = {
        {"above the height", 15, false, 0},
        {"above the height, flying", 15, true, (2 - 5) * 20 * 0.5f},
        {"below the height", 11, false, (2 - 1) * 20 * 0.5f},
        {"at the height, flying", 12, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCBase* npc = NPC(&hovering, {0, c.y, 0});
        npc->flying = c.flying;
        SetTemplate(npc, hovering, 2.0f);
        zNPCSingleSteering* steering = Steer(npc);
        PushControl control;
        control.gravityEnabled = false;
        // Keeps the -30 of the second case from being cut by the vertical speed limit.
        control.speedLimitY = 100;
        steering->SetControl(&control);
        steering->ApplySteering(0.5f);
        // The estimate is the ground's height in the world, not its distance below the body.
        EXPECT_NEAR(steering->estimatedGroundHeight, 10.0f, 1e-3f);
        EXPECT_NEAR(steering->wantedVel.y, c.velY, 1e-3f);
        steering->SetControl(nullptr);
    }
}

TEST_F(NPCSteering, HoverProbesAtMostEveryHalfSecond)
{
    const Sext::NPCTemplate& hovering = Template({{"CollisionType", 3}, {"flags", 8}});
    hkpRigidBody* floor = Floor(10.0f);
    zNPCBase* npc = NPC(&hovering, {0, 15, 0});
    SetTemplate(npc, hovering, 2.0f);
    zNPCSingleSteering* steering = Steer(npc);
    PushControl control;
    steering->SetControl(&control);
    steering->ApplySteering(0.5f);
    ASSERT_NEAR(steering->estimatedGroundHeight, 10.0f, 1e-3f);
    // The floor goes: the estimate stays until half a second has passed again.
    xHavok_RemoveFromSimWorld(floor);
    // Only a quarter of a second has passed since the last probe, so the missing floor is not
    // noticed yet.
    steering->ApplySteering(0.25f);
    EXPECT_NEAR(steering->estimatedGroundHeight, 10.0f, 1e-3f);
    // The two quarters make up the half second, and the probe runs again. It finds nothing, so the
    // ground is taken to be 30 below the body's y of 15, at -15.
    steering->ApplySteering(0.25f);
    EXPECT_NEAR(steering->estimatedGroundHeight, 15.0f - 30.0f, 1e-3f) << "no ground reads as 30 below";
    steering->SetControl(nullptr);
}

TEST_F(NPCSteering, HandsControlsOverWithEnterAndExit)
{
    zNPCBase* npc = NPC(nullptr, {0, 0, 0});
    zNPCSingleSteering* steering = Steer(npc);
    PushControl first, second;

    steering->SetControl(&first);
    // Setting the current control again does nothing: no exit and no second enter.
    steering->SetControl(&first);
    EXPECT_EQ(first.enters, 1) << "the current control is not entered again";
    // SetControl fills in the control's links to its steering, NPC, body and wall-net position; an
    // exit clears them again, as checked below for the steering and the body.
    EXPECT_EQ(first.steering, steering);
    EXPECT_EQ(first.npcBase, npc);
    EXPECT_EQ(first.npcEntity, npc->npcEntity);
    EXPECT_EQ(first.wallNetPosition, steering->GetWallNetPosition());

    // The old control is exited and the new one is told which control it follows.
    steering->SetControl(&second);
    EXPECT_EQ(first.exits, 1);
    EXPECT_EQ(first.steering, nullptr);
    EXPECT_EQ(first.npcEntity, nullptr);
    EXPECT_EQ(second.enteredAfter, &first);

    // The first control is no longer current, so asking to remove it must leave the second one
    // running.
    steering->RemoveControl(&first);
    EXPECT_EQ(second.exits, 0) << "only the current control is removed";
    steering->RemoveControl(&second);
    EXPECT_EQ(second.exits, 1);
    EXPECT_EQ(steering->curControl, nullptr);

    // A control that was exited can be set again, and SetControl with null exits it just as
    // RemoveControl does.
    steering->SetControl(&first);
    steering->SetControl(nullptr);
    EXPECT_EQ(first.exits, 2);
    EXPECT_EQ(steering->curControl, nullptr);
}

TEST_F(NPCSteering, SwitchWallNetTakesOnlyAWallNet)
{
    Net(0x500, Fixtures::NetSquare(-2, -2, 4));
    // The second net lies away from the NPC at the origin, so the switch does not depend on the
    // NPC standing in the new net.
    Net(0x501, Fixtures::NetSquare(10, 10, 4));
    zNPCBase* npc = NPC(nullptr, {0, 0, 0});
    zNPCSingleSteering* steering = Steer(npc, 0x500);
    ASSERT_NE(steering->wallNet, nullptr);
    const zWallNet* first = steering->wallNet;

    // Packs the uid into an event record and hands it straight to the steering. The record lives
    // until the call has returned.
    const auto send = [&](uint64_t uid) {
        Fixtures::RecordBlob params("EventActionSwitchWallNet", {{"paramWidgetAssetID", uid}});
        return steering->SystemEvent(nullptr, nullptr, eEventSwitchWallNet, &params.As<Sext::EventAny>());
    };
    // This uid belongs to a loaded asset of another kind, whereas 0x999 below belongs to nothing.
    // Both must leave the old net in place.
    EXPECT_FALSE(send(kQuadModel)) << "the event is never consumed";
    EXPECT_EQ(steering->wallNet, first) << "a model is no wall net";
    EXPECT_FALSE(send(0x999));
    EXPECT_EQ(steering->wallNet, first) << "nothing of that uid";
    send(0x501);
    ASSERT_NE(steering->wallNet, first);
    EXPECT_EQ(steering->wallNet->id, 0x501u);
    // The wall-net position holds its own pointer to the net, and it has to change together with
    // the steering's.
    EXPECT_EQ(steering->GetWallNetPosition()->curWallNet, steering->wallNet);
}

TEST_F(NPCSteering, TheWallNetsSeeTheNetOfAnNPCsSteering)
{
    zWallNet* net = Net(0x500, Fixtures::NetSquare(-2, -2, 4));
    zNPCBase* npc = NPC(nullptr, {0, 0, 0});
    EXPECT_EQ(zNPCSteeringWallNetOf(npc), nullptr) << "no steering yet";
    Steer(npc, 0x500);
    EXPECT_EQ(zNPCSteeringWallNetOf(npc), net);
    EXPECT_EQ(zNPCSteeringWallNetOf(npc->npcEntity), nullptr) << "a body is no NPC";
    EXPECT_EQ(zNPCSteeringWallNetOf(nullptr), nullptr);
    EXPECT_EQ(npc->npcSteering->GetEntities(), nullptr) << "a single steering has no members";
}

TEST_F(NPCSteering, AnAssetWallNetThatIsMissingStopsTheAttachment)
{
    zNPCBase* npc = NPC(&Template(), {0, 0.05f, 0});
    // A uid that no net was made for. This differs from naming no net at all, as for the other NPC
    // below: that one is not on a net but still gets its handler.
    zNPCSingleSteering* steering = Steer(npc, 0x777);
    EXPECT_EQ(steering->wallNet, nullptr);
    EXPECT_EQ(steering->steeringCollisionListener, nullptr) << "no handler without the named net";

    zNPCBase* other = NPC(&Template(), {5, 0.05f, 0});
    zNPCSingleSteering* without = Steer(other);
    EXPECT_FALSE(without->GetWallNetPosition()->IsOnWallNet());
    EXPECT_NE(without->steeringCollisionListener, nullptr) << "a proxy body gets the proxy handler";
    EXPECT_EQ(without->steeringCollisionRigidBodyListener, nullptr);
}

TEST_F(NPCSteering, AnNPCSteeredOutwardStaysInsideItsNet)
{
    Floor();
    const zWallNet* net = Net(0x500, Fixtures::NetGrid(4, 4, 1.0f)); // [0, 4] x [0, 4]
    ASSERT_NE(net, nullptr);
    // Each case starts in the middle of the net and pushes with 20, so five seconds are ample to
    // reach the edge 2 away.
    struct Case
    {
        const char* what;
        xVec3 acc;
    } cases[] = {
        {"towards +X", {20, 0, 0}},
        {"towards -Z", {0, 0, -20}},
        {"into a corner", {20, 0, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCBase* npc = NPC(&Template(), {2, 0.05f, 2});
        zNPCSingleSteering* steering = Steer(npc, 0x500);
        ASSERT_NE(steering->steeringCollisionListener, nullptr);
        bool collided = false;
        // In the check on the end point, 4 - z turns nearness to the z = 0 edge into a value near
        // 4, like x at the far edge. The centre stays about a radius of 0.5 inside, so about 3.5
        // is expected and 3.4 leaves some slack.
        const xVec3 end = DriveFor5s(npc, c.acc, &collided);
        EXPECT_TRUE(net->IsInsideWallNetXZ(end)) << end.x << ", " << end.z;
        EXPECT_TRUE(collided) << "the handler found the body moving into an edge";
        // Pressed against the edge it was driven to.
        EXPECT_GT(std::max({end.x, -end.z + 4.0f, 0.0f}), 3.4f) << end.x << ", " << end.z;
        EXPECT_NEAR(npc->npcEntity->floorNormalY, 1.0f, 1e-3f) << "the floor under the NPC is recorded";
        // The next case starts from the same point, so this body must not be left in its way.
        npc->npcEntity->Disable();
    }

    // Without the handler's planes the same push leaves the net.
    zNPCBase* npc = NPC(&Template(), {2, 0.05f, 2});
    // The counter-check: net, body and push are the same and only the edge check is off. Leaving
    // the net now shows that the edge planes, not the floor or the speed limit, held the NPC in.
    Steer(npc, 0x500)->SetCheckForWallNetEdges(false);
    EXPECT_FALSE(net->IsInsideWallNetXZ(DriveFor5s(npc, {20, 0, 0})));
}

// A swarm NPC whose members are bodies of other NPCs.
class SwarmNPC : public zNPCBase
{
public:
    explicit SwarmNPC(World::EntityHandleBase* handle) : zNPCBase(handle) {}
    int GetNumberOfChildren() const override { return int(members.size()); }
    zNPCEntity* GetChild(int i) override { return members[size_t(i)]; }
    // Hands out the vector's own storage, so adding a member later could leave an earlier pointer
    // dangling. The test fills the list before the steering is attached.
    zNPCEntity** GetChildren() override { return members.data(); }
    const zNPCEntity* const* GetChildren() const override { return members.data(); }

    // Not owned: the bodies belong to the NPCs the fixture made.
    std::vector<zNPCEntity*> members;
};

TEST_F(NPCSteering, SwarmStepsEveryEnabledMemberWithItsOwnControl)
{
    auto* swarmNPC = xBaseNew<SwarmNPC>(nullptr);
    npcs.push_back(swarmNPC);
    SwarmNPC& swarm = *swarmNPC;
    for (int i = 0; i < 3; ++i)
        swarm.members.push_back(NPC(nullptr, {float(i), 0, 0})->npcEntity);
    swarm.npcAsset = &NPCAsset(0);
    zNPCSwarmSteering steering;
    // The owner, with its members and asset, must be in place before AllAttached, which takes no
    // arguments and can only work from what it finds there.
    steering.owner = &swarm;
    steering.AllAttached();

    PushControl controls[3];
    zNPCSteeringControl* list[3] = {&controls[0], &controls[1], &controls[2]};
    for (int i = 0; i < 3; ++i)
    {
        // Accelerations of 1, 2 and 3, so each wanted velocity shows whether a member was driven
        // by its own control.
        controls[i].acc.assign(float(i + 1), 0, 0);
        controls[i].gravityEnabled = false;
    }
    steering.SetControls(list, 3);
    // Unlike a single steering, the swarm exits and enters a control that is already current,
    // hence two enters and one exit.
    steering.SetControls(list, 3);
    EXPECT_EQ(controls[0].enters, 2) << "the swarm enters a current control again";
    EXPECT_EQ(controls[0].exits, 1);
    EXPECT_EQ(controls[2].npcEntity, swarm.members[2]);
    EXPECT_EQ(steering.GetEntities(), swarm.members.data());

    // Disabled after the controls were set, so the step itself has to look at the flag.
    swarm.members[1]->enabled = false;
    // Given once to the swarm, not to a member. By the mass of 1000 it adds a speed of 1 along +Z
    // to each enabled member over the one second.
    const xVec3 force{0, 0, 1000};
    steering.ApplyExternalForce(&force);
    steering.ApplySteering(1.0f);
    steering.PostUpdate(1.0f);
    EXPECT_NEAR(steering.wantedVels[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(steering.wantedVels[0].z, 1.0f, 1e-5f) << "every member gets the push";
    EXPECT_NEAR(steering.wantedVels[2].x, 3.0f, 1e-5f);
    EXPECT_NEAR(steering.wantedVels[2].z, 1.0f, 1e-5f);
    EXPECT_NEAR(swarm.members[1]->frame->vel.length(), 0.0f, 1e-6f) << "a disabled member is skipped";
    // The member started at x = 2 and moved for one second at its wanted speed of 3.
    EXPECT_NEAR(swarm.members[2]->Model()->Mat.pos.x, 2.0f + 3.0f, 1e-4f);
    EXPECT_EQ(steering.externalAccAccum.length(), 0.0f);

    // The speed along Z stays at 1; it would read 2 if the push had been kept for a second step.
    steering.ApplySteering(1.0f);
    EXPECT_NEAR(steering.wantedVels[0].z, 1.0f, 1e-5f) << "the push acted once";

    zNPCSteeringControl* none[3] = {};
    // Removing the controls exits them a second time. Setting empty entries over the now empty
    // slots must not exit them again, so the count stays at 2.
    steering.RemoveControls(list, 3);
    EXPECT_EQ(steering.curControls[0], nullptr);
    steering.SetControls(none, 3);
    EXPECT_EQ(controls[0].exits, 2);
}

// Counts the spinners' hits.
class SpinnerHits : public zGameWorldStandIn
{
public:
    // Stands in for the world's damage call and keeps only the last pair, so the test can check
    // both who struck and who was struck.
    void SpinnerHitDamage(xBase* spinner, xEnt* victim) override
    {
        ++hits;
        lastSpinner = spinner;
        lastVictim = victim;
    }
    int hits = 0;
    xBase* lastSpinner = nullptr;
    xEnt* lastVictim = nullptr;
};

TEST_F(NPCSteering, TheRigidBodyHandlerRecordsTheFloorAndLetsSpinnersHurt)
{
    SpinnerHits world;
    // The handler reports to the game's current world, so the counter is installed before any
    // physics step runs.
    g_game.world = &world;
    Floor();
    // This template's body gets the rigid-body handler and no proxy handler; the two checks below
    // confirm that just one of them exists.
    zNPCBase* npc = NPC(&Template({{"CollisionType", 3}}), {0, 0, 0});
    zNPCSingleSteering* steering = Steer(npc);
    ASSERT_NE(steering->steeringCollisionRigidBodyListener, nullptr);
    EXPECT_EQ(steering->steeringCollisionListener, nullptr);
    // Only the physics world is stepped, not the steering, so the floor's normal can come only
    // from the contact handler.
    for (int frame = 0; frame < 10; ++frame)
        xHavok_UpdateSimWorld(kDt);
    EXPECT_GT(npc->npcEntity->floorNormalY, 0.99f) << "standing on the level floor";
    // With the floor as the only contact so far there are no hits, so the ones counted later come
    // from the blade.
    EXPECT_EQ(world.hits, 0);

    // A spinner pressed into the NPC's side hurts it.
    xBase spinner{nullptr};
    spinner.typeID = 157;
    // The box reaches in to x = 0.3 and its underside is 0.6 above the floor, so it touches the
    // NPC's side and not the ground.
    hkpRigidBody* blade =
        AddBox(hkVector4(0.6f, 0.9f, 0), hkVector4(0.3f, 0.3f, 0.3f), hkpMotion::MOTION_KEYFRAMED, eKeyFrameObjLayer);
    blade->setUserData(reinterpret_cast<uintptr_t>(&spinner));
    for (int frame = 0; frame < 10; ++frame)
        xHavok_UpdateSimWorld(kDt);
    EXPECT_GT(world.hits, 0);
    EXPECT_EQ(world.lastSpinner, &spinner);
    EXPECT_EQ(world.lastVictim, npc->npcEntity);
    // The blade's user data points at the local spinner, so the body leaves the world before the
    // spinner goes out of scope.
    xHavok_RemoveFromSimWorld(blade);
}

} // namespace
