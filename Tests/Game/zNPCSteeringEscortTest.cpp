// The escort and follow-player steering controls: the escort's reach and its
// matching of player 0's velocity, and the follow-player probe passing
// obstacles on the followed player's side in a real physics world.
#include "Game/zNPCSteeringEscort.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

namespace zNPCSteeringEscortTest {

// Player 0 moving at a fixed velocity.
class MovingPlayer : public Fixtures::PlayersAt
{
public:
    explicit MovingPlayer(const xVec3& v) : PlayersAt({{0, 0, 0}}), velocity(v) {}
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

class Company : public Fixtures::SteeringWorld
{
protected:
    zNPCBase* Current(zNPCSteeringControl& control, const xVec3& position, const xVec3& velocity = {})
    {
        zNPCBase* npc = NPC(nullptr, position);
        Velocity(npc) = velocity;
        Steer(npc)->SetControl(&control);
        return npc;
    }
};

TEST_F(Company, TheEscortReachesAtMostTwelveAndMatchesPlayerZero)
{
    zNPCSteeringEscortControl control;
    Current(control, {0, 0, 0});
    zNPCSteeringVec out;
    EXPECT_FALSE(control.GetEscortAcc(&out, 1.0f)) << "no destination";
    control.destination.SetFixed({0, 0, 20});
    ASSERT_TRUE(control.GetEscortAcc(&out, 1.0f));
    EXPECT_NEAR(out.mag, 12.0f, 1e-3f) << "shortened to 12, no player";
    EXPECT_NEAR(out.dir.z, 1.0f, 1e-5f);
    MovingPlayer player({5, 0, 0});
    ASSERT_TRUE(control.GetEscortAcc(&out, 1.0f));
    EXPECT_NEAR(out.mag, 13.0f, 1e-3f) << "(5, 0, 12)";
    EXPECT_NEAR(out.dir.x, 5.0f / 13.0f, 1e-4f);
    xVec3 acc{};
    control.CalculateAcc(&acc, 1.0f);
    EXPECT_NEAR(acc.x, 5.0f, 1e-3f);
    EXPECT_NEAR(acc.z, 12.0f, 1e-3f);
}

TEST_F(Company, TheFollowerPassesObstaclesOnItsPlayersSide)
{
    Owner crate;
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
    body->setUserData(0);
    EXPECT_FALSE(control.GetObjectAvoidanceAcc(&control.followAvoidanceData, &out, 0.1f)) << "owner-less level";
    body->setUserData(reinterpret_cast<uintptr_t>(&crate));
    Velocity(control.npcBase) = {0, 0, 0};
    EXPECT_FALSE(control.GetObjectAvoidanceAcc(&control.followAvoidanceData, &out, 0.1f)) << "standing";
    // A player straight ahead gives no side: a push of nothing, not a stale one.
    Velocity(control.npcBase) = {0, 0, 4};
    control.player->Model()->Mat.pos = {0, 0, 6};
    out.mag = 99.0f;
    ASSERT_TRUE(control.GetObjectAvoidanceAcc(&control.followAvoidanceData, &out, 0.1f));
    EXPECT_EQ(out.mag, 0.0f);
}

} // namespace zNPCSteeringEscortTest
