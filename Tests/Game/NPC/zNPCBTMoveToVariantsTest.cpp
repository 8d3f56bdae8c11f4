// The move-to variants on NPCs with a body, steering and an animation player:
// where each sends the NPC (a player, the first player, away from a player or
// to a flee point or along a flee direction, random nearby points, a
// projectile, round a player), how they end (never, when their animation
// stops, when the projectile is gone) and that the escort's control leaves the
// steering with it. Records and nets are written by the tools.
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTMoveToVariants.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Nav/zWallNet.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Core/x/xRand.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/NPCMoverWorld.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace zNPCBTMoveToVariantsTest {

constexpr uint64_t kNet = 0xA872000000000001ull;
constexpr uint32_t kPlayerVar = 0x5A5A0002;

// Projectiles by id at positions the test moves; gone once erased.
class Projectiles final : public zWorldObjectCombatStandIn
{
public:
    // Hands out the address of the map entry in the guise of a projectile. A std::map entry stays
    // in place until it is erased, so a test can move the projectile through `at` while the
    // pointer holds, and erasing it makes the next lookup null.
    zProjectile* FindProjectileFromID(int id) override
    {
        return at.count(id) ? reinterpret_cast<zProjectile*>(&at.at(id)) : nullptr;
    }
    // Turns the pointer back into the stored position. This works just for pointers from
    // FindProjectileFromID, as there is no real projectile behind them.
    xVec3 Position(const zProjectile* p) override { return *reinterpret_cast<const xVec3*>(p); }

    std::map<int, xVec3> at;
};

class Variants : public Fixtures::NPCMoverWorld
{
protected:
    // The player entries are distinct made-up addresses, 0x1000 for the first up to 0x4000 for the
    // fourth. They can be compared and passed on but must not be dereferenced; the positions come
    // from PlayersAt.
    void SetUp() override
    {
        NPCMoverWorld::SetUp();
        // The players list's entries (the players the blackboard names).
        for (int i = 0; i < 4; ++i)
            xglobals->players.playerArray[i] = reinterpret_cast<zPlayer*>(uintptr_t{0x1000} * uintptr_t(i + 1));
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i)
            xglobals->players.playerArray[i] = nullptr;
        g_worldObjectCombat.Install(nullptr);
        NPCMoverWorld::TearDown();
    }

    // The control's destination point.
    static xVec3 Destination(zNPCBTMoveToAction& action)
    {
        // Goes through SteeringControl() rather than `moveToControl`, so that the escort's own
        // control is read as well. Without a destination pointer it gives a point that no test
        // expects, and the comparison fails instead of crashing.
        const zNPCSteeringDest& d = action.SteeringControl()->destination;
        return d.pDest ? *d.pDest : xVec3{-999.0f, -999.0f, -999.0f};
    }
};

TEST_F(Variants, FleeRunsTwentyUnitsFromThePlayerOrToItsPointOrAlongItsDirection)
{
    Fixtures::PlayersAt players({{5.0f, 0.0f, 0.0f}});
    // The player stands at +5 in x and the NPC at the origin, so away is -x and 20 units lead to
    // -20. The stored direction (0, 0, 2) is not normalised, so its 20 units become 20 x 2 = 40.
    const struct
    {
        const char* what;
        nlohmann::json fields;
        xVec3 want;
    } cases[] = {
        {"from the nearest player, 5 east", nlohmann::json::object(), {-20.0f, 0.0f, 0.0f}},
        {"to the flee point, whoever stands where", {{"UseFleePoint", true}}, {7.0f, 0.0f, 3.0f}},
        {"along the flee direction as stored", {{"UseFleeDirection", true}}, {0.0f, 0.0f, 40.0f}},
    };
    for (const auto& c : cases)
    {
        zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
        // Point and direction are both written in each case, so the record's flag makes the choice
        // and not which variable happens to be filled.
        Board(npc).Write<xVec3>(NPC_VAR_FLEE_POS, xVec3{7.0f, 0.0f, 3.0f});
        Board(npc).Write<xVec3>(NPC_VAR_FLEE_DIR, xVec3{0.0f, 0.0f, 2.0f});
        auto& flee = Build<zNPCBTFleeAction>(npc, "Action_NPC_Flee", MoveRecord(c.fields));
        flee.Begin();
        const xVec3 d = Destination(flee);
        EXPECT_LT(xVec3::Distance(d, c.want), 1e-4f) << c.what << ": " << d.x << ", " << d.y << ", " << d.z;
        EXPECT_EQ(Control(npc), flee.SteeringControl()) << c.what;
        EXPECT_EQ(flee.Update(kDt), eTaskState_Running) << c.what;
        flee.End();
    }
}

TEST_F(Variants, FollowProjectileChasesItsProjectileAndFailsOnceItIsGone)
{
    Projectiles projectiles;
    projectiles.at[7] = xVec3{0.0f, 0.0f, 6.0f};
    g_worldObjectCombat.Install(&projectiles);
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    Board(npc).Write<int>(NPC_VAR_CURRENT_PROJECTILE_ID, 7);
    auto& follow = Build<zNPCBTFollowProjectileAction>(npc, "Action_NPC_FollowProjectile", MoveRecord());
    follow.Begin();
    EXPECT_EQ(Run(npc, follow, 30), eTaskState_Running);
    EXPECT_GT(Position(npc).z, 0.1f) << "towards the projectile";
    // The id stays the same and just the position changes, so one more Update has to look the
    // position up again instead of keeping the one from Begin.
    projectiles.at[7] = xVec3{0.0f, 0.0f, 9.0f};
    EXPECT_EQ(Run(npc, follow, 1), eTaskState_Running);
    EXPECT_LT(xVec3::Distance(Destination(follow), xVec3{0.0f, 0.0f, 9.0f}), 1e-4f) << "it follows it as it moves";
    projectiles.at.erase(7);
    EXPECT_EQ(Run(npc, follow, 1), eTaskState_Fail);
}

TEST_F(Variants, EscortKeepsWithTheFirstPlayerNeverEndsByItselfAndTakesItsControlAlong)
{
    Fixtures::PlayersAt players({{0.0f, 0.0f, 3.0f}});
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    // Arrive is set and the player is 3 units away, so an action that ended on arrival would
    // complete well within the 600 frames run below.
    auto& escort = Build<zNPCBTEscortAction>(npc, "Action_NPC_Escort", MoveRecord({{"Arrive", true}}));
    escort.Begin();
    EXPECT_EQ(Control(npc), &escort.escortControl);
    EXPECT_FLOAT_EQ(escort.escortControl.speedLimitXZ, 100.0f);
    EXPECT_FALSE(escort.endWhenArrived);
    EXPECT_EQ(Run(npc, escort, 600), eTaskState_Running) << "it arrived long ago and goes on";
    EXPECT_LT(xVec3::Distance(Destination(escort), xVec3{0.0f, 0.0f, 3.0f}), 1e-4f);
    escort.End();
    EXPECT_EQ(Control(npc), nullptr) << "the control goes with the action's end";

    // Cleaned up without its end (aborted before): still off the steering.
    auto& aborted = Build<zNPCBTEscortAction>(npc, "Action_NPC_Escort", MoveRecord());
    aborted.Begin();
    // The control is a member of the action, so a steering that still held it after Cleanup would
    // point into an action that is finished with.
    aborted.Cleanup();
    EXPECT_EQ(Control(npc), nullptr);
}

TEST_F(Variants, FollowPlayerHeadsForTheFirstHumanPlayerAndKeepsItsVariablesPlayerCurrent)
{
    Fixtures::PlayersAt players({{4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 8.0f}});
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    // Registered as null, yet the destination checked below is the first player's (4, 0, 0): the
    // variable does not have to name a player for the NPC to get one to follow.
    Board(npc).Register<zPlayer*>(kPlayerVar, nullptr, false);
    auto& follow = Build<zNPCBTFollowPlayerAction>(npc, "Action_NPC_FollowPlayer",
                                                   MoveRecord({{"PlayerVariable", kPlayerVar}}));
    follow.Begin();
    EXPECT_EQ(follow.playerVariable, kPlayerVar);
    EXPECT_LT(xVec3::Distance(Destination(follow), xVec3{4.0f, 0.0f, 0.0f}), 1e-4f);
    zPlayer* second = zBlackboardPlayer(1);
    ASSERT_NE(second, nullptr);
    Board(npc).Write<zPlayer*>(kPlayerVar, second);
    // No Update runs between the write and this check, so the new value has to arrive during the
    // write itself.
    EXPECT_EQ(follow.player, second) << "the observer saw the variable change";
    follow.End();
    // If the variable were still observed, this null would replace `second`; the unchanged player
    // shows that End removed the observer.
    Board(npc).Write<zPlayer*>(kPlayerVar, static_cast<zPlayer*>(nullptr));
    EXPECT_EQ(follow.player, second) << "no longer observed after its end";

    // Without a human player the destination stays.
    players.positions.clear();
    xglobals->players.numPlayers = 0;
    auto& alone = Build<zNPCBTFollowPlayerAction>(npc, "Action_NPC_FollowPlayer", MoveRecord());
    alone.Begin();
    alone.SetMoveToDestination(xVec3{1.0f, 2.0f, 3.0f});
    alone.UpdateDestination();
    EXPECT_LT(xVec3::Distance(Destination(alone), xVec3{1.0f, 2.0f, 3.0f}), 1e-4f);
    alone.End();
}

TEST_F(Variants, FlutterWithoutANetOrOnOneWithoutTrianglesPicksPointsAheadAtThePlacedHeight)
{
    // The fixed seed gives the same picks in every run, so a failure can be repeated.
    init_genrand(87);
    zNPCBase* npc = Mover(xVec3{0.0f, 0.0f, 0.0f});
    auto& flutter = Build<zNPCBTFlutterAction>(
        npc, "Action_NPC_Flutter",
        MoveRecord({{"MoveType", "eNPCMoveType_Custom"},
                    {"Custom", {{"MaxSpeed", 2}, {"AnimationName", "STRIDE"}}},
                    {"MinYOffset", 1.0},
                    {"MaxYOffset", 2.0}}));
    flutter.Begin();
    // The two offsets count from the height stored in the NPC's asset, so picks lie between 1 and
    // 2 above it.
    const float placed = npc->npcAsset->EntAsset.Pos.y.get();
    for (int i = 0; i < 200; ++i)
    {
        flutter.UpdateDestination();
        const xVec3 d = Destination(flutter);
        const float ahead = std::hypot(d.x, d.z);
        EXPECT_GE(ahead, 1.0f - 1e-4f);
        EXPECT_LE(ahead, 5.0f + 1e-4f);
        EXPECT_GE(d.z, -1e-4f) << "within 90 degrees of the facing (+Z)";
        EXPECT_GE(d.y, placed + 1.0f - 1e-4f);
        EXPECT_LE(d.y, placed + 2.0f + 1e-4f);
    }
    // A net without triangles is as no net.
    zWallNet* net = Net(kNet, Fixtures::NetGrid(2, 2, 1.0f, {}));
    ASSERT_NE(net, nullptr);
    auto& stored = const_cast<Sext::zWallNetAsset&>(*net->wallNetAsset);
    const int32_t triangles = stored.numTriangles.get();
    // Zeroing the count alone leaves a net that exists but offers nothing to pick from. The asset
    // is changed in place, so the old count is put back below before the fixture tears the net
    // down.
    stored.numTriangles = 0;
    npc->npcSteering->wallNet = net;
    // The far corner of the 2 by 2 net is at (2, 2), about 2.83 from the NPC, so a pick past 2.9
    // cannot lie on it. Without a net picks reach out to 5, and fifty of them are expected to
    // include one that far.
    bool beyondTheNet = false; // its triangles lie within 2.9 of the NPC
    for (int i = 0; i < 50; ++i)
    {
        flutter.UpdateDestination();
        const xVec3 d = Destination(flutter);
        EXPECT_GE(std::hypot(d.x, d.z), 1.0f - 1e-4f) << "ahead, as without a net";
        EXPECT_GE(d.y, placed + 1.0f - 1e-4f);
        beyondTheNet = beyondTheNet || std::hypot(d.x, d.z) > 2.9f;
    }
    EXPECT_TRUE(beyondTheNet) << "the no-net rule, not a point of the net";
    npc->npcSteering->wallNet = nullptr;
    stored.numTriangles = triangles;

    EXPECT_EQ(flutter.Update(kDt), eTaskState_Running) << "while its animation plays";
    PlayOut(npc);
    EXPECT_EQ(flutter.Update(kDt), eTaskState_Complete) << "once its animation stops";
    flutter.End();
}

TEST_F(Variants, FlutterOnANetPicksPointsOfItsTriangles)
{
    init_genrand(88);
    zWallNet* net = Net(kNet, Fixtures::NetGrid(2, 2, 1.0f, {}));
    ASSERT_NE(net, nullptr);
    zNPCBase* npc = Mover(xVec3{0.5f, 0.0f, 0.5f}, kNet);
    // Without its net the NPC would pick points by the rule of the test above, and the triangle
    // check below would be about the wrong thing.
    ASSERT_EQ(npc->npcSteering->wallNet, net);
    auto& flutter = Build<zNPCBTFlutterAction>(npc, "Action_NPC_Flutter", MoveRecord());
    flutter.Begin();
    for (int i = 0; i < 100; ++i)
    {
        flutter.UpdateDestination();
        const xVec3 d = Destination(flutter);
        EXPECT_TRUE(net->FindTriangleIDXZ(d) != zWallNet::kNoTriangle) << d.x << ", " << d.z;
    }
    flutter.End();
}

TEST_F(Variants, OrbitCirclesThePlayerAtOneRadiusAndFlipsItsDirectionAfterThreeToEightSeconds)
{
    init_genrand(89);
    Fixtures::PlayersAt players({{0.0f, 0.0f, 0.0f}});
    zNPCBase* npc = Mover(xVec3{6.0f, 0.0f, 0.0f});
    Board(npc).Write<zPlayer*>(NPC_VAR_CURRENT_PLAYER, zBlackboardPlayer(0));
    auto& orbit = Build<zNPCBTOrbitAction>(npc, "Action_NPC_Orbit", MoveRecord());
    orbit.Begin();
    EXPECT_STREQ(Layer(npc).State->Name, "ORBIT");
    EXPECT_GE(orbit.orbitRadius, 5.2f);
    EXPECT_LE(orbit.orbitRadius, 6.0f);
    const float radius = orbit.orbitRadius;
    const bool firstWay = orbit.orbitLeft;
    // Kept from the start, because the flip it is compared with happens later, when the action may
    // hold another time.
    const float flipAt = orbit.orbitExpireTime;
    EXPECT_GE(flipAt, 3.0f);
    EXPECT_LE(flipAt, 8.0f);
    float t = 0.0f;
    // Nine seconds is past the longest allowed time of 8, so the loop ends even if no flip comes,
    // and the time check below then fails.
    while (orbit.orbitLeft == firstWay && t < 9.0f)
    {
        ASSERT_EQ(Run(npc, orbit, 1), eTaskState_Running);
        t += kDt;
        EXPECT_NEAR(xVec3::Distance(Destination(orbit), xVec3{}), radius, 1e-3f);
    }
    EXPECT_NEAR(t, flipAt, 2 * kDt) << "flipped once its time was up";
    // Compared exactly: the flip changes the direction and must not pick a new radius.
    EXPECT_EQ(orbit.orbitRadius, radius);
    // The destination leads the NPC's angle round the player by 2π·dt.
    const xVec3 here = Position(npc);
    orbit.UpdateOrbitDestination(kDt);
    const xVec3 d = Destination(orbit);
    // The angle between the NPC and its destination as seen from the player at the origin, from
    // the dot product over both lengths. Rounding can push the quotient just past 1, where acos
    // gives NaN, hence the clamp. The result has no sign, so the check holds for either direction.
    // At sixty steps a second 2π·dt is about 0.105 radians, or 6 degrees.
    const float turned = std::acos(std::clamp((here.x * d.x + here.z * d.z) /
                                                  (std::hypot(here.x, here.z) * std::hypot(d.x, d.z)),
                                              -1.0f, 1.0f));
    EXPECT_NEAR(turned, 2.0f * 3.14159265f * kDt, 1e-3f);
    orbit.End();
}

TEST_F(Variants, EachMovingLeafOnAnNPCWithoutSteeringOrBodyGoesNowhereAndLeavesNothingBehind)
{
    // Jump and Teleport are the leaves here whose answer depends on having a body; the others
    // answer alike in both columns.
    const struct
    {
        const char* type;
        eTaskState withoutSteering; // a body, no steering
        eTaskState withoutBody;     // neither
    } leaves[] = {
        {"Action_NPC_MoveTo", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_PathThruMPsShifted", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_PathFollowMP", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_FollowPlayer", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Escort", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Flee", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Flutter", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_FollowProjectile", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Orbit", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_FollowPerceptionTarget", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Jump", eTaskState_Running, eTaskState_Fail}, // in the air, never landing
        {"Action_NPC_Stop", eTaskState_Running, eTaskState_Running},
        {"Action_NPC_FaceFromEvent", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Teleport", eTaskState_Complete, eTaskState_Fail},
        {"Action_NPC_SnapToFloor", eTaskState_Complete, eTaskState_Complete},
        {"Action_NPC_SetFlying", eTaskState_Complete, eTaskState_Complete},
        {"Action_NPC_MonitorPerception", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Write_PerceptionTargetPosition", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Flying_Write_PerceptionTargetPosition", eTaskState_Fail, eTaskState_Fail},
        {"Action_NPC_Write_Gopher_NextMovepoint", eTaskState_Fail, eTaskState_Fail},
    };
    zNPCBase* npc = NPC(nullptr, xVec3{}); // a body, no steering
    zNPCBase* bodiless = NPC(nullptr, xVec3{});
    // The body is detached just for this test and put back at the end, so that the fixture gets
    // back the NPC it made.
    zNPCEntity* body = bodiless->npcEntity;
    bodiless->npcEntity = nullptr;
    Fixtures::NPCLeaves withBody, withoutBody;
    withBody.Init(npc);
    withoutBody.Init(bodiless);
    // Counted after both Init calls, so what the two leaf runners hold themselves is in both
    // numbers and a difference comes from the leaves.
    const unsigned inUse = zBTFactory::BlocksInUse();
    for (const auto& leaf : leaves)
    {
        // A leaf type without a record type gets a null value, one with a record type an empty
        // object, so that its fields are left unset.
        const nlohmann::json record = Schema::FindRecordType(leaf.type) ? nlohmann::json::object() : nlohmann::json();
        EXPECT_EQ(withBody.Act(leaf.type, record, 3), leaf.withoutSteering) << leaf.type << " without steering";
        EXPECT_EQ(withoutBody.Act(leaf.type, record, 3), leaf.withoutBody) << leaf.type << " without a body";
    }
    EXPECT_EQ(zBTFactory::BlocksInUse(), inUse) << "every leaf went back to the pool";
    bodiless->npcEntity = body;
}

} // namespace zNPCBTMoveToVariantsTest
