// The move-to steering control: seeking and arriving, directly and through the
// wall-net destination, the contributions' priority within the budget, and
// object avoidance against real bodies.
#include "Game/NPC/zNPCSteeringMoveTo.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Fixtures::PlayersAt;

// Fixture for the tests below. They either call one term of the control directly, such as
// GetSeekAcc, and read its direction and magnitude, or run whole frames and look at where the body
// ends up.
class MoveTo : public Fixtures::SteeringWorld
{
protected:
    // An NPC at `position` moving at `velocity`, with the control current.
    zNPCBase* Current(zNPCSteeringMoveToControl& control, const xVec3& position, const xVec3& velocity = {},
                      uint64_t wallNet = 0, const Sext::NPCTemplate* stored = nullptr)
    {
        // The velocity is set before the control becomes current, and the steering must exist
        // before SetControl can be called on it. The steering keeps only a pointer to the caller's
        // control.
        zNPCBase* npc = NPC(stored, position);
        Velocity(npc) = velocity;
        Steer(npc, wallNet)->SetControl(&control);
        return npc;
    }
};

TEST_F(MoveTo, Defaults)
{
    // No NPC or steering is made here, so the values are those of the constructor alone.
    zNPCSteeringMoveToControl control;
    EXPECT_EQ(control.maxAcc, 16.0f);
    EXPECT_EQ(control.accLimiter.limitV.x, 16.0f);
    EXPECT_EQ(control.accLimiter.isSphere, 1);
    EXPECT_FALSE(control.wanderData.enabled);
    EXPECT_FALSE(control.playerAvoidanceData.enabled);
    EXPECT_FALSE(control.objectAvoidanceData.enabled);
    EXPECT_TRUE(control.wallAvoidanceData.enabled);
    EXPECT_EQ(control.destination.pDest, nullptr);
    // A squared distance: 0.01 means a tolerance of 0.1.
    EXPECT_EQ(control.arriveTolerance2, 0.01f);
    EXPECT_EQ(control.arriveToDest, 0);
    EXPECT_TRUE(control.useWallNet);
    EXPECT_EQ(control.pidController.kP, 2.5f);
    EXPECT_EQ(control.pidController.kI, 2.0f);
    EXPECT_EQ(control.pidController.kD, 1.0f);
    EXPECT_FALSE(control.wallNetDestination.isValid);
    EXPECT_EQ(control.GetReachableDest(), nullptr);
}

TEST_F(MoveTo, SeeksAtCruisingSpeedAndWithoutADestinationOnlyAvoids)
{
    zNPCSteeringMoveToControl control;
    Current(control, {0, 0, 0});
    zNPCSteeringVec out;
    EXPECT_FALSE(control.GetSeekAcc(&out, 0.1f)) << "no destination";
    EXPECT_FALSE(control.GetArriveAcc(&out, 0.1f));

    control.destination.SetFixed({0, 5, 10});
    ASSERT_TRUE(control.GetSeekAcc(&out, 0.1f));
    // Desired (0, 0, 8) from standing: 80 a second, capped at 16, along +Z.
    EXPECT_NEAR(out.dir.z, 1.0f, 1e-5f);
    EXPECT_NEAR(out.mag, 16.0f, 1e-4f);

    // The destination is 5 straight above the body. Only the horizontal offset counts, and it is
    // zero, so there is no direction to seek in.
    control.destination.SetFixed({0, 5, 0});
    EXPECT_FALSE(control.GetSeekAcc(&out, 0.1f)) << "standing under the destination";
}

TEST_F(MoveTo, ArrivingWithinTheToleranceBrakes)
{
    zNPCSteeringMoveToControl control;
    control.arriveToDest = 1;
    // The squared distance is 0.05² + 0.05² = 0.005, under the tolerance of 0.01, so the control
    // brakes and no longer seeks the point.
    control.destination.SetFixed({0.05f, 0, 0.05f});
    Current(control, {0, 0, 0}, {2, 0, 0});
    zNPCSteeringVec out;
    // Stopping a speed of 2 within 0.5 s takes 4, well under maxAcc of 16, so the limit has no
    // part in the result.
    ASSERT_TRUE(control.GetArriveAcc(&out, 0.5f));
    EXPECT_NEAR(out.dir.x, -1.0f, 1e-5f) << "against the motion";
    EXPECT_NEAR(out.mag, 4.0f, 1e-4f) << "the velocity over the frame time";
}

TEST_F(MoveTo, ArrivesAndStops)
{
    // The goal lies 1 inside the nearest edge of the net, more than the body's radius of 0.5. The
    // wall-net run therefore has no reason to move it, and both runs can be held to the same
    // point.
    const xVec3 goal{3, 0, -2};
    ASSERT_NE(Net(0x500, Fixtures::NetMoved(Fixtures::NetGrid(8, 8), -4, -4)), nullptr); // [-4, 4] x [-4, 4]
    for (bool useWallNet : {false, true})
    {
        SCOPED_TRACE(useWallNet ? "through the wall net" : "directly");
        zNPCSteeringMoveToControl control;
        control.arriveToDest = 1;
        // There is no floor in this test. With gravity on, the body would keep falling and the
        // full velocity length checked below would never come to rest.
        control.gravityEnabled = false;
        control.useWallNet = useWallNet;
        control.headingCalcType = eHeadingCalcType_UseVel;
        control.destination.SetFixed(goal);
        // Both runs get the same net, so useWallNet alone decides whether the destination goes
        // through it.
        zNPCBase* npc = Current(control, {0, 0, 0}, {}, 0x500);
        // Checked before the first frame: the wall-net destination is already worked out when the
        // control becomes current, which is why the destination and useWallNet are set beforehand.
        EXPECT_EQ(control.wallNetDestination.isValid, useWallNet);
        for (int frame = 0; frame < 300; ++frame)
            Frame(npc);
        EXPECT_LT(xVec3::DistanceXZ(Position(npc), goal), 0.1f);
        // Being near the goal is not enough, since a body passing or circling it would be near it
        // too. The low speed shows that it stopped.
        EXPECT_LT(Velocity(npc).length(), 0.1f);
        // The control is local to this pass while the NPC lives on, so the steering must let go of
        // it here.
        npc->npcSteering->SetControl(nullptr);
    }
}

TEST_F(MoveTo, TheWallNetDestinationKeepsTheTargetInside)
{
    Net(0x500, Fixtures::NetGrid(4, 4, 1.0f)); // [0, 4] x [0, 4]
    zNPCSteeringMoveToControl control;
    // Only 0.05 from the edge at x = 4, so a body of radius 0.5 could not stand there without
    // crossing it.
    const xVec3 nearEdge{3.95f, 0, 2};
    control.destination.SetFixed(nearEdge);
    Current(control, {1, 0, 2}, {}, 0x500);
    ASSERT_TRUE(control.wallNetDestination.isValid);
    const xVec3* reachable = control.GetReachableDest();
    ASSERT_NE(reachable, nullptr);
    // The moved point is kept apart from the destination the caller set: 3.95 stays in destination
    // while the reachable one is about 3.49.
    EXPECT_NE(reachable, control.destination.pDest);
    // Moved in by the body's radius (0.5) and a little.
    EXPECT_NEAR(reachable->x, 4.0f - 0.51f, 0.01f);

    zNPCSteeringVec out;
    ASSERT_TRUE(control.GetSeekAcc(&out, 0.1f));
    EXPECT_NEAR(out.dir.x, 1.0f, 1e-4f);

    // A destination off the net: seek heads straight for it over the floor.
    control.destination.SetFixed({1, 0, 9});
    // The destination was changed while the control was current, and the seek follows it without a
    // new SetControl. From (1, 2) to (1, 9) the way is along +Z.
    ASSERT_TRUE(control.GetSeekAcc(&out, 0.1f));
    EXPECT_NEAR(out.dir.z, 1.0f, 1e-4f);
}

TEST_F(MoveTo, EarlierContributionsTakeTheBudget)
{
    // The player stands exactly on the NPC, so their offset gives no direction to push in; the
    // push expected below is along +X.
    PlayersAt players({{0, 0, 0}});
    zNPCSteeringMoveToControl control;
    control.playerAvoidanceData.enabled = true;
    // The seek pulls along -Z, at right angles to the push, so any share of the budget it received
    // would show up in acc.z.
    control.destination.SetFixed({0, 0, -10});
    Current(control, {0, 0, 0});
    xVec3 acc;
    control.CalculateAcc(&acc, 0.1f);
    // The player pushes along +X with 30: clipped to the budget of 16, the seek
    // term gets nothing.
    EXPECT_NEAR(acc.x, 16.0f, 1e-4f);
    EXPECT_NEAR(acc.z, 0.0f, 1e-4f);
    EXPECT_NEAR(control.accAccum.curAccumulatedMag, 16.0f, 1e-4f);
}

TEST_F(MoveTo, ObstaclesAheadAreAvoidedUnlessTheyStandAtTheDestination)
{
    Floor();
    // The boxes reach 0.5 to each side of obstacleX. At 1.8 the box spans x from 1.3 to 2.3, so a
    // destination at x = 2 lies inside it, while one at x = 10 lies far behind it.
    struct Case
    {
        const char* what;
        float obstacleX;
        xVec3 destination;
        bool pushed;
    } cases[] = {
        {"an obstacle ahead", 1.8f, {10, 0, 0}, true},
        {"an obstacle at the destination", 1.8f, {2, 0, 0}, false},
        {"an obstacle far down the probe is not steered towards", 3.3f, {10, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A box whose owner is another NPC, off the line to +Z.
        zNPCBase* owner = NPC(nullptr, {50, 0, 50});
        // In z the box spans -0.2 to 0.8. It blocks the line z = 0 that the NPC moves along, but
        // its centre is on the +Z side, so the push has to go to -Z.
        hkpRigidBody* box =
            AddBox(hkVector4(c.obstacleX, 1, 0.3f), hkVector4(0.5f, 1, 0.5f), hkpMotion::MOTION_FIXED, eFixedLayer);
        // The pointer is turned into an xBase before it becomes an integer, because the integer
        // carries no type and the cast back gets no chance to adjust the address.
        box->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(owner)));

        zNPCSteeringMoveToControl control;
        control.objectAvoidanceData.enabled = true;
        control.destination.SetFixed(c.destination);
        // The template gives the body its proxy, and the velocity along +X gives the probe its
        // direction.
        zNPCBase* npc = Current(control, {0, 0.05f, 0}, {4, 0, 0}, 0, &Template());
        zNPCSteeringVec out;
        // The answer is true in all three cases. Whether there is a push has to be read from the
        // magnitude, which is zero for the last two.
        ASSERT_TRUE(control.GetObjectAvoidanceAcc(control.npcEntity, &control.objectAvoidanceData, &out, kDt,
                                                  control.destination.pDest));
        if (c.pushed)
        {
            EXPECT_NEAR(out.dir.z, -1.0f, 1e-3f) << "passes on the side away from the obstacle's centre";
            EXPECT_GT(out.mag, 0.0f);
            EXPECT_LE(out.mag, control.objectAvoidanceData.avoidanceMaxAcc);
        }
        else
            EXPECT_EQ(out.mag, 0.0f);
        // Each case builds its NPC and box around the same spot, so the old control, body and box
        // are all taken out before the next one starts.
        npc->npcSteering->SetControl(nullptr);
        npc->npcEntity->Disable();
        xHavok_RemoveFromSimWorld(box);
    }
}

TEST_F(MoveTo, ObjectAvoidanceNeedsAProxyAndAProbe)
{
    zNPCSteeringMoveToControl control;
    control.objectAvoidanceData.enabled = true;
    // This body moves but has no proxy. The second one below has a proxy but stands still, so each
    // refusal has one cause.
    zNPCBase* npc = Current(control, {0, 0, 0}, {4, 0, 0});
    zNPCSteeringVec out;
    EXPECT_FALSE(control.GetObjectAvoidanceAcc(npc->npcEntity, &control.objectAvoidanceData, &out, kDt, nullptr))
        << "a body without a proxy";

    zNPCSteeringMoveToControl standing;
    standing.objectAvoidanceData.enabled = true;
    zNPCBase* still = Current(standing, {5, 0.05f, 5}, {}, 0, &Template());
    EXPECT_FALSE(standing.GetObjectAvoidanceAcc(still->npcEntity, &standing.objectAvoidanceData, &out, kDt, nullptr))
        << "no probe while standing";
}

} // namespace
