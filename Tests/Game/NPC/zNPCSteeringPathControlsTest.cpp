// The follow-path, flee, wander, escort and follow-player steering controls on
// NPC bodies: seeking back into a path's corridor, wandering only inside a
// corridor with width, braking at the path's end, fleeing horizontally,
// wandering, the escort's reach and its matching of player 0's velocity, and
// the follow-player probe passing obstacles on the followed player's side in
// a real physics world.
#include "Game/NPC/zNPCSteeringEscort.h"
#include "Game/NPC/zNPCSteeringPathControls.h"
#include "Game/Nav/zSteeringPath.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

namespace zNPCSteeringPathControlsTest {

// Player 0 moving at a fixed velocity.
class MovingPlayer : public Fixtures::PlayersAt
{
public:
    // The player stands at the origin and is found from the moment this object is constructed. A
    // test can therefore check a result without a player first and then declare one halfway
    // through.
    explicit MovingPlayer(const xVec3& v) : PlayersAt({{0, 0, 0}}), velocity(v) {}
    // An index other than 0 is answered with false and leaves out untouched, so only player 0 has
    // a velocity to match.
    bool Velocity(int index, xVec3& out) const override
    {
        if (index != 0)
            return false;
        out = velocity;
        return true;
    }
    xVec3 velocity;
};

// An object of a type that owns bodies.
struct Owner : xBase
{
    Owner() : xBase(nullptr) { baseType = 90; }
};

class PathControls : public Fixtures::SteeringWorld
{
protected:
    // An NPC at `position` facing +z, moving at `velocity`, with the control current.
    zNPCBase* Current(zNPCSteeringControl& control, const xVec3& position, const xVec3& velocity = {})
    {
        zNPCBase* npc = NPC(nullptr, position);
        Velocity(npc) = velocity;
        Steer(npc)->SetControl(&control);
        return npc;
    }
    // Starts from a zero vector, so a control that contributes nothing reads as length 0. With the
    // default 0.1 s, reaching a speed of 8 from rest would take 80, far over the budget of 16;
    // tests that need an uncapped value pass a longer time.
    static xVec3 Acc(zNPCSteeringControl& control, float dt = 0.1f)
    {
        xVec3 out{};
        control.CalculateAcc(&out, dt);
        return out;
    }
};

TEST_F(PathControls, TheKindsStartWithTheMoveToBudgetAndLimiter)
{
    zNPCSteeringFollowPathControl path;
    zNPCSteeringFleeControl flee;
    zNPCSteeringWanderControl wander;
    // The controls are read through their common base and never attached, so these are the
    // constructors' values.
    for (const zNPCSteeringControl* control : {static_cast<zNPCSteeringControl*>(&path),
                                               static_cast<zNPCSteeringControl*>(&flee),
                                               static_cast<zNPCSteeringControl*>(&wander)})
    {
        EXPECT_EQ(control->maxAcc, 16.0f);
        EXPECT_EQ(control->accLimiter.limitV.x, 16.0f);
        EXPECT_EQ(control->accLimiter.isSphere, 1);
    }
    EXPECT_FALSE(path.wanderData.enabled);
    EXPECT_EQ(path.path, nullptr);
    EXPECT_FALSE(flee.wanderData.enabled);
    EXPECT_EQ(flee.fleeDestination.pDest, nullptr);
    EXPECT_TRUE(wander.wanderData.enabled);
}

TEST_F(PathControls, WithoutAPathOrAtItsEndTheNPCOnlySlowsDown)
{
    zSteeringPathMovePoints ended; // no current point: the path has ended
    zNPCSteeringFollowPathControl control;
    // Wandering is switched on deliberately: the zero acceleration below then comes from the
    // missing or ended path and not from a disabled term.
    control.wanderData.enabled = true;
    Current(control, {0, 0, 0}, {4, 1, 0});
    // The casts give both entries one type, which the braced list needs in order to be deduced.
    for (zSteeringPath* path : {static_cast<zSteeringPath*>(nullptr), static_cast<zSteeringPath*>(&ended)})
    {
        control.path = path;
        const xVec3 acc = Acc(control);
        EXPECT_EQ(acc.length(), 0.0f) << (path ? "at the end" : "no path");
        xVec3 vel{};
        // The slowing is done on the velocity, not through the acceleration. In 0.1 s maxAcc takes
        // off 16 x 0.1 = 1.6, so x goes from 4 to 2.4 while y keeps its 1.
        ASSERT_TRUE(control.CalculateVelConstraints({4, 1, 0}, {4, 1, 0}, 0.1f, &vel));
        EXPECT_NEAR(vel.x, 4.0f - 1.6f, 1e-4f) << "maxAcc a second, horizontally";
        EXPECT_EQ(vel.y, 1.0f);
    }
    zSteeringPathLine line;
    line.Setup({0, 0, 0}, {0, 0, 10});
    control.path = &line;
    xVec3 vel{};
    EXPECT_FALSE(control.CalculateVelConstraints({4, 1, 0}, {4, 1, 0}, 0.1f, &vel)) << "on a path: left as it is";
}

TEST_F(PathControls, AZeroWidthPathNeverWandersAndOneWithWidthDoes)
{
    zSteeringPathLine line;
    line.Setup({0, 0, 0}, {0, 0, 20});
    zNPCSteeringFollowPathControl control;
    control.wanderData.enabled = true;
    control.path = &line;
    Current(control, {0, 0, 0});
    // The width is changed after the control became current and counts from the next CalculateAcc
    // on.
    line.SetHalfWidth(0.0f);
    // Repeated, so that one call that happened to give zero cannot pass for the rule.
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(Acc(control).length(), 0.0f) << "on the line, frame " << frame;
    line.SetHalfWidth(1.0f);
    EXPECT_GT(Acc(control).length(), 0.1f) << "inside a corridor with width the NPC wanders";
}

TEST_F(PathControls, LeavingTheCorridorSeeksAPointAheadOnThePath)
{
    zSteeringPathLine line;
    line.Setup({0, 0, 0}, {0, 0, 20});
    zNPCSteeringFollowPathControl control;
    control.path = &line;
    // The NPC stands 3 to the side of the path's start, outside the corridor's default width.
    Current(control, {3, 0, 0});
    // From rest towards (0, 0, 0.7): a correction far above the budget, capped.
    const xVec3 acc = Acc(control);
    // The offset has a length of about 3.08, so its unit vector is about (-0.974, 0, 0.227), and
    // the capped acceleration about (-15.6, 0, 3.6).
    xVec3 want{-3, 0, 0.7f};
    want.NormalizeSafe();
    EXPECT_NEAR(acc.length(), 16.0f, 1e-3f);
    EXPECT_NEAR(acc.x / 16.0f, want.x, 1e-3f);
    EXPECT_NEAR(acc.z / 16.0f, want.z, 1e-3f);
}

TEST_F(PathControls, FleeingRunsHorizontallyAwayAtCruisingSpeed)
{
    zNPCSteeringFleeControl control;
    Current(control, {0, 0, 0});
    EXPECT_EQ(Acc(control).length(), 0.0f) << "nothing to flee";
    // The 5 in height is dropped. The horizontal offset (3, 4) has length 5, which gives the
    // direction (0.6, 0.8) to run away from.
    control.fleeDestination.SetFixed({3, 5, 4});
    zNPCSteeringVec out;
    // With a whole second the term needs only 8. At 0.1 s it would need 80, and the cap would hide
    // the cruising speed.
    ASSERT_TRUE(control.GetFleeAcc(&out, 1.0f));
    // Desired (-0.6, 0, -0.8) x 8 from rest over one second: 8, within the budget.
    EXPECT_NEAR(out.mag, 8.0f, 1e-3f);
    EXPECT_NEAR(out.dir.x, -0.6f, 1e-4f);
    EXPECT_EQ(out.dir.y, 0.0f);
    EXPECT_NEAR(out.dir.z, -0.8f, 1e-4f);
    // The same flee term taken through the whole control: 8 x 0.6 = 4.8 and 8 x 0.8 = 6.4, with
    // nothing added by another term.
    const xVec3 acc = Acc(control, 1.0f);
    EXPECT_NEAR(acc.x, -4.8f, 1e-3f);
    EXPECT_NEAR(acc.z, -6.4f, 1e-3f);
}

TEST_F(PathControls, TheWanderControlWandersWithinItsBudgetAndLevel)
{
    zNPCSteeringWanderControl control;
    Current(control, {0, 0, 0});
    for (int frame = 0; frame < 10; ++frame)
    {
        const xVec3 acc = Acc(control);
        EXPECT_GT(acc.length(), 0.1f) << "frame " << frame;
        // The margin allows for rounding when a wander push is scaled down to the budget.
        EXPECT_LE(acc.length(), control.maxAcc + 1e-3f);
        EXPECT_EQ(acc.y, 0.0f) << "the wander ignores Y by default";
    }
    // With its one switch off the control gives nothing, so the accelerations above came from the
    // wander alone.
    control.wanderData.enabled = false;
    EXPECT_EQ(Acc(control).length(), 0.0f);
}

TEST_F(PathControls, TheEscortReachesAtMostTwelveAndMatchesPlayerZero)
{
    zNPCSteeringEscortControl control;
    Current(control, {0, 0, 0});
    zNPCSteeringVec out;
    EXPECT_FALSE(control.GetEscortAcc(&out, 1.0f)) << "no destination";
    // The point is 20 away, beyond the reach of 12, so the offset is shortened to (0, 0, 12). From
    // rest over one second that is an acceleration of 12.
    control.destination.SetFixed({0, 0, 20});
    ASSERT_TRUE(control.GetEscortAcc(&out, 1.0f));
    EXPECT_NEAR(out.mag, 12.0f, 1e-3f) << "shortened to 12, no player";
    EXPECT_NEAR(out.dir.z, 1.0f, 1e-5f);
    // Declared only now, so the call above ran without a player. Its velocity is added to the
    // shortened offset, giving (5, 0, 12) with length 13.
    MovingPlayer player({5, 0, 0});
    ASSERT_TRUE(control.GetEscortAcc(&out, 1.0f));
    EXPECT_NEAR(out.mag, 13.0f, 1e-3f) << "(5, 0, 12)";
    EXPECT_NEAR(out.dir.x, 5.0f / 13.0f, 1e-4f);
    xVec3 acc{};
    // 13 is still under the budget of 16, so the sum comes through the whole control unclipped.
    control.CalculateAcc(&acc, 1.0f);
    EXPECT_NEAR(acc.x, 5.0f, 1e-3f);
    EXPECT_NEAR(acc.z, 12.0f, 1e-3f);
}

TEST_F(PathControls, TheFollowerPassesObstaclesOnItsPlayersSide)
{
    Owner crate;
    // The box spans x from -0.3 to 0.3 and z from 2.2 to 2.8, centred on the NPC's way along +Z.
    // It favours neither side, so the choice of side must come from the player.
    hkpRigidBody* body =
        AddBox(hkVector4(0, 0.5f, 2.5f), hkVector4(0.3f, 0.5f, 0.3f), hkpMotion::MOTION_FIXED, eFixedLayer);
    body->setUserData(reinterpret_cast<uintptr_t>(&crate));
    zNPCSteeringFollowPlayerControl control;
    Current(control, {0, 0, 0}, {0, 0, 4});
    const struct
    {
        float playerX;
        float side;
    } cases[] = {{3, 1}, {-3, -1}};
    for (const auto& c : cases)
    {
        // The player of the last pass, at x = -3, remains the followed one for the checks after
        // the loop.
        xEnt* player = Make(Asset(nlohmann::json::object()), 0, 0);
        player->Model()->Mat.pos = {c.playerX, 0, 1};
        control.player = player;
        zNPCSteeringVec out;
        ASSERT_TRUE(control.GetObjectAvoidanceAcc(&control.followAvoidanceData, &out, 0.1f)) << c.playerX;
        EXPECT_NEAR(out.dir.x, c.side, 1e-4f) << c.playerX;
        EXPECT_GE(out.mag, control.followAvoidanceData.avoidanceMinAcc);
        EXPECT_LE(out.mag, control.followAvoidanceData.avoidanceMaxAcc);
    }
    // The crate belonging to the followed player is passed through; so is a standing NPC's way.
    body->setUserData(reinterpret_cast<uintptr_t>(control.player));
    zNPCSteeringVec out;
    EXPECT_FALSE(control.GetObjectAvoidanceAcc(&control.followAvoidanceData, &out, 0.1f)) << "the player's own";
    // A body with no owner in its user data counts as level geometry, which this probe does not
    // avoid.
    body->setUserData(0);
    EXPECT_FALSE(control.GetObjectAvoidanceAcc(&control.followAvoidanceData, &out, 0.1f)) << "owner-less level";
    // The crate becomes the owner again, so the next refusal is due to the missing velocity alone.
    body->setUserData(reinterpret_cast<uintptr_t>(&crate));
    Velocity(control.npcBase) = {0, 0, 0};
    EXPECT_FALSE(control.GetObjectAvoidanceAcc(&control.followAvoidanceData, &out, 0.1f)) << "standing";
    // A player straight ahead gives no side: a push of nothing, not a stale one.
    Velocity(control.npcBase) = {0, 0, 4};
    control.player->Model()->Mat.pos = {0, 0, 6};
    // A value the control would not give, so the zero below must have been written by the call.
    out.mag = 99.0f;
    // Still true, because the crate is found ahead; having no side to choose shows only in the
    // magnitude.
    ASSERT_TRUE(control.GetObjectAvoidanceAcc(&control.followAvoidanceData, &out, 0.1f));
    EXPECT_EQ(out.mag, 0.0f);
}

} // namespace zNPCSteeringPathControlsTest
