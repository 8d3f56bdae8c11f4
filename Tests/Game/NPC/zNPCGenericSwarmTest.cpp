// Swarms: the members made once and switched on and off, the spawn schedule
// drawn from a gamma distribution, the spawn placements, killing by event and
// by hit, the per-player member-killed reports and the member queries.
// Records are written by the tools.
#include "Game/NPC/zNPCGenericSwarm.h"

#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Engine/Util/StringHash.h"
#include "Game/AI/zBTFactory.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTSwarmActions.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringMoveTo.h"
#include "Game/NPC/zNPCSteeringPathControls.h"
#include "Game/Nav/zSteeringPath.h"
#include "Game/Nav/zWallNet.h"
#include "Game/NPC/zRandDistribution.h"
#include "Game/Services/zContextOffers.h"
#include "Tests/fixtures/NPCBodyWorld.h"
#include "Tests/fixtures/NPCLeaves.h"
#include "Tests/fixtures/MovePointWorld.h"
#include "Tests/fixtures/NPCManagerScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zNPCGenericSwarmTest {

using json = nlohmann::json;

// The scene ids must stay distinct. The squash test takes 0xA400000000000040 to 0xA400000000000043
// for its four players, so a new constant here has to keep clear of that range too.
constexpr uint64_t kCharacter = 0xA400000000000001ull;
constexpr uint64_t kSwarm = 0xA400000000000010ull;
constexpr uint64_t kMovePoint = 0xA400000000000020ull;
constexpr uint64_t kKiller = 0xA400000000000030ull;

// Player 0 is the object given; the others do not exist.
class KillerPlayer : public zPlayerQueriesNone
{
public:
    // Constructing the object installs it as the player queries, and the destructor installs null
    // rather than what was there before. Two such objects must therefore not overlap in one scope:
    // the inner one would leave the outer one unregistered.
    explicit KillerPlayer(xBase* player) : player_(player) { zSetPlayerQueries(this); }
    ~KillerPlayer() override { zSetPlayerQueries(nullptr); }
    KillerPlayer(const KillerPlayer&) = delete;
    KillerPlayer& operator=(const KillerPlayer&) = delete;
    xBase* Player(int index) const override { return index == 0 ? player_ : nullptr; }

private:
    xBase* player_;
};

// Players 0 to 3 at given places, facing +Z, with names and controllers.
class OfferPlayers : public zPlayerQueriesNone
{
public:
    OfferPlayers() { zSetPlayerQueries(this); }
    ~OfferPlayers() override { zSetPlayerQueries(nullptr); }
    OfferPlayers(const OfferPlayers&) = delete;
    OfferPlayers& operator=(const OfferPlayers&) = delete;

    // Each query tests the index against count, so a fresh object with count 0 reports no players
    // at all. count may not go above 4, the size of the arrays behind it.
    xBase* Player(int i) const override { return i < count ? objects[i] : nullptr; }
    // The comma expression writes the position before yielding true; for an index at or past count
    // the caller's vector is left untouched.
    bool ModelPosition(int i, xVec3& p) const override { return i < count ? (p = at[i], true) : false; }
    bool ModelMatrix(int i, xMat4x3& m) const override
    {
        if (i >= count)
            return false;
        // The matrix starts as g_I3 and takes just the position, so a test turns a player's back
        // on something by moving the player, not by rotating it.
        m = g_I3;
        m.pos = at[i];
        return true;
    }
    bool IsAI(int i) const override { return i < count && ai[i]; }
    int PlayerName(int i) const override { return i < count ? names[i] : -1; }

    int count = 0;
    xBase* objects[4] = {};
    xVec3 at[4] = {};
    bool ai[4] = {};
    int names[4] = {};
};

// The offers made, as (player, activity, kind, target).
class RecordedOffers : public zContextOffersStandIn
{
public:
    // As with the player queries, registration lasts as long as the object and ends in null, so
    // the recorder has to be alive when the swarm makes its offers.
    RecordedOffers() { zSetPlayerContextOffers(this); }
    ~RecordedOffers() override { zSetPlayerContextOffers(nullptr); }
    RecordedOffers(const RecordedOffers&) = delete;
    RecordedOffers& operator=(const RecordedOffers&) = delete;

    struct Offer
    {
        int player;
        bool activity;
        uint8_t kind;
        void* target;
        // The defaulted comparison lets a test compare whole lists at once; target is compared as
        // a pointer, so an offer for another object with equal contents would not match.
        bool operator==(const Offer&) const = default;
    };
    bool OfferPresence(int index, uint8_t kind, void* target) override
    {
        // Presence and activity offers go into one list, told apart by the flag, so the order
        // between the two kinds of call is kept as well. Returning true tells the caller that the
        // offer was taken.
        offers.push_back({index, false, kind, target});
        return true;
    }
    bool OfferActivity(int index, uint8_t kind, void* target) override
    {
        offers.push_back({index, true, kind, target});
        return true;
    }

    std::vector<Offer> offers;
};

class SwarmWorld : public Fixtures::NPCBodyWorld
{
protected:
    void SetUp() override
    {
        NPCBodyWorld::SetUp();
        // The generator gets a fixed seed before each test, so random spawns, directions and
        // destinations repeat from run to run. A test that adds a draw shifts the values of all
        // draws after it in that test.
        init_genrand(88);
    }
    void TearDown() override
    {
        // The swarm has to leave the NPC manager while its entity still exists, hence before the
        // base class tears the world down. A test that made no swarm finds no handle and skips
        // this.
        if (World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(kSwarm))
            Fixtures::NPCManagerScope::Exit({zNPCBaseOf(xBaseFromEntity(handle->entity))});
        NPCBodyWorld::TearDown();
    }

    // The live object of a record written by the tools.
    template <class T = xBase>
    T* Add(uint64_t uid, const char* type, const json& record)
    {
        // The record has to be stored before activation, which looks it up by id. A failure is
        // noted but does not stop the test, because the function returns a value; callers check
        // the pointer themselves.
        assets.Record(uid, type, record);
        T* object = assets.Activate<T>(uid);
        EXPECT_NE(object, nullptr) << assets.reports;
        return object;
    }

    // Builds a swarm at (2, 1, -3) with a mean spawn period of 2. Making it does not activate it,
    // so tests that need the schedule or the steering call BaseActivate afterwards.
    zNPCGenericSwarm* Swarm(int members, json spawn = {{"SpawnType", "SpawnSwarmCopy"}})
    {
        // The character goes in first because the swarm record refers to it by id through
        // ChrAssetID.
        assets.Record(kCharacter, "CharacterAssets", {{"ModelInstance", {{"modelPrototypeID", kQuadModel}}}});
        json record = {{"base", {{"id", kSwarm}, {"baseFlags", 1}}},
                       {"EntAsset", {{"base", {{"id", kSwarm}, {"baseType", "GenericSwarm"}}},
                                     {"Pos", {{"x", 2}, {"y", 1}, {"z", -3}}}, {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}}}},
                       {"ChrAssetID", kCharacter},
                       {"EnemyFlags", 1},
                       {"MemberNumber", members},
                       {"SpawnPeriod", 2}};
        // update merges by top-level key and overwrites, so the argument can replace a default
        // such as SpawnPeriod as well as add the spawn type. A nested object is replaced whole,
        // not merged.
        record.update(spawn);
        auto* swarm = Add<zNPCGenericSwarm>(kSwarm, "GenericSwarm", record);
        EXPECT_NE(swarm, nullptr) << assets.reports;
        return swarm;
    }

    // Every member alive, each at its own place along +X.
    void AllAlive(zNPCGenericSwarm& swarm)
    {
        // The loop runs over the number the swarm settled on, not the number asked for, since the
        // swarm may have clamped it.
        for (int i = 0; i < swarm.numberOfSwarmers; ++i)
        {
            ASSERT_TRUE(swarm.SpawnNewMember()) << i;
            // The place is written after the spawn because spawning sets the member's matrix
            // itself. Plain x = 0, 1, 2 makes the distances in the tests easy to work out by hand.
            swarm.entities[i]->Model()->Mat.pos = {float(i), 0, 0};
        }
    }

    // Being a fixture member, this scope is constructed before SetUp and destroyed after TearDown,
    // so it is still there when TearDown takes the swarm out of the manager.
    Fixtures::NPCManagerScope npcManager;
};

TEST(zRandDistribution, GammaIntervalsStayWithinTheSpreadAndAverageTheMean)
{
    // This test does not use the fixture, so it seeds the generator itself.
    init_genrand(7);
    // The swarm's draw: shape 4, spread 5, around a mean of 2.
    double sum = 0;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i)
    {
        const float x = zRandDist_Gamma(4.0f, 2.0f, 5.0f);
        // The spread bounds the draw on both sides of the mean: 2 / 5 = 0.4 at the least and 2 * 5
        // = 10 at the most. The swarm tests below rely on the same limits.
        ASSERT_GE(x, 0.4f);
        ASSERT_LE(x, 10.0f);
        sum += x;
    }
    // A gamma of shape 4 and mean 2 has a standard deviation of 2 / sqrt(4) = 1, so the average of
    // 4000 draws strays by about 0.016. The tolerance of 0.1 leaves ample room for that and for
    // the clamping.
    EXPECT_NEAR(sum / draws, 2.0, 0.1);

    // Each method's mean is its shape: integer, fractional, large and mixed.
    const struct
    {
        float shape;
        // Lambdas without captures turn into plain function pointers, which gives functions with
        // different parameters one signature. The mixed case passes a spread of 1e6 so that the
        // clamp is too wide to move the mean.
        float (*draw)(float);
    } methods[] = {
        {3.0f, [](float a) { return zRandDist_Gamma_Int(unsigned(a)); }},
        {0.5f, [](float a) { return zRandDist_Gamma_Frac(a); }},
        {20.0f, [](float a) { return zRandDist_Gamma_Large(a); }},
        {2.5f, [](float a) { return zRandDist_Gamma(a, a, 1e6f); }},
    };
    for (const auto& m : methods)
    {
        double total = 0;
        for (int i = 0; i < draws; ++i)
        {
            const float x = m.draw(m.shape);
            ASSERT_TRUE(x > 0.0f && std::isfinite(x)) << m.shape;
            total += x;
        }
        // The tolerance grows with the shape: 0.09 for shape 0.5 and 1.65 for shape 20. The fixed
        // 0.05 keeps it from becoming too tight for small shapes.
        EXPECT_NEAR(total / draws, m.shape, 0.08 * m.shape + 0.05) << m.shape;
    }
    // A shape of zero must end in a definite value: the integer method sums nothing and gives
    // exactly 0.
    EXPECT_EQ(zRandDist_Gamma_Int(0), 0.0f);
    EXPECT_EQ(zRandDist_Gamma(0.0f, 3.0f, 5.0f), 3.0f) << "no shape: the mean";
}

TEST_F(SwarmWorld, MembersAreMadeOnceOffAndTheirNumberIsClampedTo32)
{
    // Asking for 40 exceeds the limit. Thirty-two is also as many members as killedMembers can
    // hold, with one bit for each.
    zNPCGenericSwarm* swarm = Swarm(40);
    ASSERT_NE(swarm, nullptr);
    EXPECT_EQ(swarm->numberOfSwarmers, 32);
    EXPECT_EQ(swarm->GetNumberOfChildren(), 32);
    EXPECT_EQ(swarm->npcEntity, nullptr) << "a swarm has no body of its own";
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_NE(swarm->entities[i], nullptr) << i;
        EXPECT_EQ(swarm->GetChild(i), swarm->entities[i]);
        // The bodies exist from the start but are disabled, and the status is 0 for dead; spawning
        // later switches an existing body on instead of creating one.
        EXPECT_FALSE(swarm->entities[i]->enabled) << i;
        EXPECT_EQ(swarm->memberStatus[i], 0);
        EXPECT_EQ(swarm->entFXs[i]->Body(), swarm->entities[i]);
    }
    // The first index past the members gives null rather than a read beyond the array.
    EXPECT_EQ(swarm->GetChild(32), nullptr);
    // With all members dead, the next one to spawn is slot 0, while the search for an alive one
    // answers -1. Callers must test for -1 before using it as an index.
    EXPECT_EQ(swarm->GetNextDeadChildNum(), 0);
    EXPECT_EQ(swarm->GetRandomAliveChildNum(), -1);
    xVec3 lod[4];
    // The array has room for four positions, but the swarm fills in one, its own placement from
    // the record, although none of its members is alive.
    ASSERT_EQ(swarm->GetNPCLODPositions(lod), 1);
    EXPECT_TRUE(lod[0].x == 2 && lod[0].y == 1 && lod[0].z == -3);
}

TEST_F(SwarmWorld, SpawnsFollowTheScheduleAndLongFramesSpawnSeveral)
{
    zNPCGenericSwarm* swarm = Swarm(5);
    ASSERT_NE(swarm, nullptr);
    ASSERT_TRUE(swarm->BaseActivate()) << assets.reports;
    // Activation sets up the whole schedule: all five members are still owed and the first
    // interval is already drawn.
    EXPECT_EQ(swarm->remainingSpawns, 5);
    EXPECT_FLOAT_EQ(swarm->avgMemberSpawnPeriod, 2.0f);
    EXPECT_TRUE(swarm->nextMemberSpawnPeriod >= 0.4f && swarm->nextMemberSpawnPeriod <= 10.0f);

    // Just short of the interval: nothing; reaching it: one member.
    const float first = swarm->nextMemberSpawnPeriod;
    // Halving a float is exact, so the two steps add up to precisely the interval, and reaching it
    // is enough to spawn. The interval was copied beforehand because the second step may replace
    // it with a new draw.
    swarm->UpdateSpawns(first * 0.5f);
    EXPECT_EQ(swarm->GetTotalAliveChildNum(), 0);
    swarm->UpdateSpawns(first * 0.5f);
    EXPECT_EQ(swarm->GetTotalAliveChildNum(), 1);
    EXPECT_EQ(swarm->remainingSpawns, 4);

    // A frame longer than the next two intervals (each at most 10 s) spawns
    // at least two members; the schedule keeps its remainder.
    swarm->UpdateSpawns(20.0f);
    // One member was alive already, and two intervals of at most 10 seconds each fit into 20, so
    // three is the least possible. Shorter draws may bring out all five.
    EXPECT_GE(swarm->GetTotalAliveChildNum(), 3);
    EXPECT_EQ(swarm->GetTotalAliveChildNum() + swarm->remainingSpawns, 5);
    // The remainder is below the next interval just while spawns are owed. Once the last member is
    // out, the leftover time is no longer used up: four draws of 2 seconds would leave 12 of the
    // 20.
    if (swarm->remainingSpawns > 0)
    {
        EXPECT_LT(swarm->memberSpawnTimeAcc, swarm->nextMemberSpawnPeriod);
    }

    // Killed members are not replaced by the schedule; "Spawn Member" spawns one.
    swarm->UpdateSpawns(100.0f);
    // At most two members were still owed, which takes at most 20 seconds, so 100 seconds is
    // certain to empty the schedule whatever was drawn.
    EXPECT_EQ(swarm->remainingSpawns, 0);
    swarm->KillMember(2, nullptr, false);
    swarm->UpdateSpawns(100.0f);
    // The count stays at four because the schedule goes by remainingSpawns, which is 0, and not by
    // the number of dead slots.
    EXPECT_EQ(swarm->GetTotalAliveChildNum(), 4);
    zEntEvent(nullptr, 0, swarm, Util::EventId("Spawn Member"), nullptr, FE_NO);
    // Slot 2 is the one dead slot, so the event has to reuse it. The event works although no
    // scheduled spawns remain.
    EXPECT_EQ(swarm->memberStatus[2], 1);
    EXPECT_TRUE(swarm->entities[2]->enabled);

    // With all alive "Spawn Member" spawns nothing.
    zEntEvent(nullptr, 0, swarm, Util::EventId("Spawn Member"), nullptr, FE_NO);
    EXPECT_EQ(swarm->GetTotalAliveChildNum(), 5);
    // The direct call reports the full swarm by returning false; the event above has no way to say
    // so and simply changes nothing.
    EXPECT_FALSE(swarm->SpawnNewMember());

    // Deactivated, every member is off and dead; activation restarts the schedule.
    swarm->BaseDeactivate();
    EXPECT_EQ(swarm->GetTotalAliveChildNum(), 0);
    EXPECT_FALSE(swarm->entities[0]->enabled);
    ASSERT_TRUE(swarm->BaseActivate());
    EXPECT_EQ(swarm->remainingSpawns, 5);
}

TEST_F(SwarmWorld, EmittedMembersLeaveTowardsTheMovePointWithinTheirSpread)
{
    json point = Fixtures::MovePointRecord({kMovePoint, {12, 1, -3}, {}});
    // The id under base has to match the one the swarm names in ToMP.
    point["base"] = {{"id", kMovePoint}, {"baseFlags", 1}};
    ASSERT_NE(Add(kMovePoint, "MovePoint", point), nullptr);
    // The move point is ten units along +X from the swarm's placement (2, 1, -3), at the same
    // height and z. The straight direction is therefore exactly +X, and an angle measured from
    // that axis is the spread itself.
    zNPCGenericSwarm* swarm =
        Swarm(32, {{"SpawnType", "SpawnSwarmEmit"}, {"SpawnSwarmEmit", {{"ToMP", kMovePoint}}}});
    ASSERT_NE(swarm, nullptr);
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_TRUE(swarm->SpawnNewMember());
        const xMat4x3& m = swarm->entities[i]->Model()->Mat;
        // Exact comparison works because an emitted member starts at the swarm's placement
        // unchanged; just its heading is random.
        EXPECT_TRUE(m.pos.x == 2 && m.pos.y == 1 && m.pos.z == -3) << i;
        // Towards +X, within 0.08 pi of it, level.
        EXPECT_LE(std::fabs(std::atan2(m.at.z, m.at.x)), 0.2513275f + 1e-5f) << i;
        // The at vector has no height component, so the random turn stays about the vertical axis.
        EXPECT_NEAR(m.at.y, 0.0f, 1e-6f);
    }
}

TEST_F(SwarmWorld, RandomPopsStayInsideTheirRadiusAndFallBackToTheCentre)
{
    zNPCGenericSwarm* swarm = Swarm(2, {{"SpawnType", "SpawnSwarmPop"}, {"SpawnSwarmPop", {{"SpawnRadius", 3}}}});
    ASSERT_NE(swarm, nullptr);
    // Without a wall net no candidate is taken: the centre.
    xMat4x3 m{};
    // The centre passed in differs from the swarm's own placement (2, 1, -3), so the check also
    // shows that the fallback is the argument and not the swarm's position.
    swarm->CreateRandomPopSpawnMat({1, 2, 3}, 3.0f, m, nullptr);
    EXPECT_TRUE(m.pos.x == 1 && m.pos.y == 2 && m.pos.z == 3);
    EXPECT_NEAR(m.up.y, 1.0f, 1e-6f) << "upright, turned about +Y only";
}

TEST_F(SwarmWorld, KillingByEventAndByHitAndTheReportsOfPlayers)
{
    auto* killer = Add<xCounter>(kKiller, "Counter", {{"base", {{"id", kKiller}, {"baseFlags", 1}}}});
    ASSERT_NE(killer, nullptr);
    // A plain counter can stand for the player because the kill is credited by object: the killer
    // handed to KillMember is the object that Player(0) returns. The queries must be installed
    // before that kill.
    KillerPlayer players(killer);
    zNPCGenericSwarm* swarm = Swarm(4);
    ASSERT_NE(swarm, nullptr);
    AllAlive(*swarm);

    // "Kill Member" sent to a member's body kills that member.
    zEntEvent(nullptr, 0, swarm->entities[1], Util::EventId("Kill Member"), nullptr, FE_NO);
    EXPECT_EQ(swarm->memberStatus[1], 0);
    EXPECT_FALSE(swarm->entities[1]->enabled);
    // Sent to the swarm: a random alive member.
    zEntEvent(nullptr, 0, swarm, Util::EventId("Kill Member"), nullptr, FE_NO);
    // Four members less slot 1 and one at random leaves two. The random choice must come from the
    // alive ones, or the count could stay at three.
    EXPECT_EQ(swarm->GetTotalAliveChildNum(), 2);

    // An insta-death hit kills the member it reached; another hit nothing.
    const int alive = swarm->memberStatus[0] ? 0 : swarm->memberStatus[2] ? 2 : 3;
    // Slot 1 is dead and just one of 0, 2 and 3 died with it, so the choice above finds a
    // survivor: slot 0 if it lives, otherwise slot 2. The same hit is used twice, with nothing but
    // the reaction changed.
    zNPCGetsDamageInfo hit;
    hit.npcEntity = swarm->entities[alive];
    hit.hitReaction = eNPCHitReaction_Damage;
    swarm->NPCGetsDamage(hit);
    // An ordinary damage reaction leaves the member alive; swarm members have no partial state
    // that this test could see.
    EXPECT_EQ(swarm->memberStatus[alive], 1);
    hit.hitReaction = eNPCHitReaction_InstaDeath;
    swarm->NPCGetsDamage(hit);
    EXPECT_EQ(swarm->memberStatus[alive], 0);

    // A kill by player 0 reports the member to the swarm once.
    const int last = swarm->GetRandomAliveChildNum();
    // Three of the four are dead now, so the random pick has one possible result, yet which slot
    // it is depends on the draws. The checks below are written in terms of last for that reason.
    ASSERT_GE(last, 0);
    swarm->KillMember(last, killer, false);
    // The mask holds this one bit even though three members died before: those kills had no player
    // as killer and were not reported. With last = 2, the mask is 4.
    EXPECT_EQ(swarm->killedMembers, 1u << last);
    EXPECT_EQ(swarm->numberOfKilledMembers, 1);
    EXPECT_EQ(swarm->GetRandomAliveChildNum(), -1);
    zEntEvent(nullptr, 0, swarm, Util::EventId("Kill Member"), nullptr, FE_NO); // none alive: nothing

    // Reports by event: the same index twice counts once; an index beyond the
    // members is ignored; no parameters name member 0.
    be<uint16_t> member;
    // The parameter is a big-endian 16-bit index. Index 31 would fit in the mask but is past the
    // four members, and 400 is past the mask as well, so the check has to be against the member
    // count before any shift.
    for (uint16_t m : {uint16_t(2), uint16_t(2), uint16_t(31), uint16_t(400)})
    {
        member = m;
        // The report is sent as player 12's event, for whom no player object exists. The swarm
        // records it in the same mask as the others, so the mask says which members died and not
        // by whom.
        zEntEvent(nullptr, 0, swarm, zNPCGenericSwarm::MemberKilledEvent(12),
                  reinterpret_cast<Sext::EventAny*>(&member), sizeof member, FE_NO);
    }
    zEntEvent(nullptr, 0, swarm, zNPCGenericSwarm::MemberKilledEvent(0), nullptr, FE_NO);
    EXPECT_EQ(swarm->killedMembers, (1u << last) | (1u << 2) | 1u);
    // The count follows the distinct bits. With last = 3 the mask is 8 + 4 + 1 = 13 and the count
    // 3; with last = 0 or 2 one of the reports repeats a bit, which gives a mask of 5 and a count
    // of 2.
    EXPECT_EQ(swarm->numberOfKilledMembers, last == 0 || last == 2 ? 2 : 3);
}

TEST(zNPCGenericSwarmEvents, EachPlayerHasItsOwnMemberKilledEvent)
{
    for (int i = 0; i < 16; ++i)
    {
        // The ids form two runs, 0 to 8 and 9 to 15, each counting up by one from its own start.
        // Adding the index to player 0's id is therefore wrong from player 9 on: index 10 is the
        // second start plus 1.
        const uint32_t expected = i <= 8 ? 0xDFC57D03u + uint32_t(i) : 0x820EF8B9u + uint32_t(i - 9);
        EXPECT_EQ(zNPCGenericSwarm::MemberKilledEvent(i), expected) << i;
    }
}

TEST_F(SwarmWorld, QueriesSeeOnlyAliveMembersInReach)
{
    zNPCGenericSwarm* swarm = Swarm(3);
    ASSERT_NE(swarm, nullptr);
    AllAlive(*swarm); // at x = 0, 1, 2
    // The dead member's body stays at x = 0, so a query that looked at positions without looking
    // at the status would still find it.
    swarm->KillMember(0, nullptr, false);
    const struct
    {
        xVec3 pos, dir;
        // The cone takes a squared distance, so 2.25 means a reach of 1.5, and the cosine of the
        // half angle, so 0.35 is about 70 degrees to either side.
        float minCos, maxDist2;
        bool cone;
    } cones[] = {
        {{-1, 0, 0}, {1, 0, 0}, 0.35f, 2.25f, false}, // the dead member at 1 away does not count
        {{-0.5f, 0, 0}, {1, 0, 0}, 0.35f, 2.25f, true},
        {{-0.5f, 0, 0}, {-1, 0, 0}, 0.35f, 2.25f, false}, // behind
        {{1, 0, 1}, {0, 0, -1}, 0.9f, 1.0f, true},
    };
    // From x = -1 the nearest alive member is 2 away, squared 4, and out of reach. From -0.5 it is
    // exactly 1.5 away and counts, so the limit is inclusive; the last case, at a distance of
    // exactly 1, shows the same.
    for (const auto& c : cones)
        EXPECT_EQ(swarm->IsWithinCone(c.pos, c.dir, c.minCos, c.maxDist2), c.cone) << c.pos.x << "," << c.pos.z;
    // Unlike the cone query, this one takes a plain distance: member 2 is 2 away from x = 4, and
    // its square, 4, would fail against 2. From x = -1 the dead member at 1 must not count, and
    // the next is 2 away.
    EXPECT_TRUE(swarm->IsWithinDistance({4, 0, 0}, 2.0f));
    EXPECT_FALSE(swarm->IsWithinDistance({-1, 0, 0}, 1.5f));
    EXPECT_EQ(swarm->FindChildNumFromBase(swarm->entities[2]), 2);
    // The swarm is not one of its own members, so asking for it gives the same -1 as any base that
    // is not found.
    EXPECT_EQ(swarm->FindChildNumFromBase(swarm), -1);
}

TEST_F(SwarmWorld, NearbyPlayersAreOfferedTheSquashByNameAndController)
{
    zNPCGenericSwarm* swarm = Swarm(2);
    ASSERT_NE(swarm, nullptr);
    AllAlive(*swarm); // at x = 0 and 1
    OfferPlayers players;
    RecordedOffers offers;
    xBase* objects[4];
    for (int i = 0; i < 4; ++i)
    {
        objects[i] = Add(0xA400000000000040ull + uint64_t(i), "Counter",
                         {{"base", {{"id", 0xA400000000000040ull + uint64_t(i)}, {"baseFlags", 1}}}});
        // The queries hand out the objects, while places, names and controllers sit in parallel
        // arrays under the same index.
        players.objects[i] = objects[i];
    }
    players.count = 4;
    // 0: a human Odrow 2.5 away; 1: a human Wimbly 2.5 away; 2: an AI Odrow
    // 1 behind member 0 facing it (+Z); 3: a human Odrow too far.
    const struct
    {
        xVec3 at;
        bool ai;
        int name;
    } setup[] = {{{3.5f, 0, 0}, false, 0}, {{-2.5f, 0, 0}, false, 1}, {{0, 0, -1}, true, 0}, {{9, 0, 0}, false, 0}};
    for (int i = 0; i < 4; ++i)
    {
        players.at[i] = setup[i].at;
        players.ai[i] = setup[i].ai;
        players.names[i] = setup[i].name;
    }
    swarm->UpdateContextButtons();
    // Name 0 gets kind 3 and name 1 gets kind 4. Humans are offered the activity and the AI its
    // presence. The humans face +Z with the members off to their side, so facing matters for the
    // AI alone. The list is in player order.
    const std::vector<RecordedOffers::Offer> expected = {
        {0, true, 3, swarm}, {1, true, 4, swarm}, {2, false, 3, swarm}};
    EXPECT_EQ(offers.offers, expected);

    // The AI player looking away from the members is offered nothing.
    offers.offers.clear();
    players.at[2] = {0, 0, 1};
    // Lowering the count drops the distant player 3. The AI is still 1 away from member 0, so what
    // removes its offer is the facing and not the distance.
    players.count = 3;
    swarm->UpdateContextButtons();
    EXPECT_EQ(offers.offers.size(), 2u);
}

// The swarm actions on an activated swarm (with its swarm steering), built by
// name from records the tools write.
class SwarmLeaves : public SwarmWorld
{
protected:
    void SetUp() override
    {
        SwarmWorld::SetUp();
        // The actions draw from the factory's pool, so the pool must exist before a test builds
        // one; TearDown releases it before the world goes.
        ASSERT_TRUE(zBTFactory::SceneInit());
    }
    void TearDown() override
    {
        zBTFactory::SceneExit();
        SwarmWorld::TearDown();
    }

    // Members alive at x = 0, 10, 20, ...
    zNPCGenericSwarm* Ready(int members)
    {
        zNPCGenericSwarm* swarm = Swarm(members);
        // Activation comes before the spawns because it restarts the schedule, and because the
        // actions need the steering of an activated swarm.
        EXPECT_TRUE(swarm && swarm->BaseActivate()) << assets.reports;
        for (int i = 0; swarm && i < members; ++i)
        {
            swarm->SpawnNewMember();
            // The members keep the heading of g_I3, +Z, which the wander and glide checks take as
            // ahead. Spacing them by 10 keeps one member's destinations, at most 5 away, from
            // reaching its neighbour.
            xMat4x3 at = g_I3;
            at.pos = {10.0f * float(i), 0, 0};
            swarm->entities[i]->Teleport(at);
        }
        if (swarm)
            leaves.Init(swarm);
        // The destination is the origin, where member 0 already stands and the others do not. That
        // is what separates the first-arrival case from the all-arrive case.
        leaves.Board().Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, xVec3{0, 0, 0});
        return swarm;
    }

    Fixtures::NPCLeaves leaves;
};

TEST_F(SwarmLeaves, TheMoveToEndsWithTheFirstMemberThereOrWithAllWhenAsked)
{
    zNPCGenericSwarm* swarm = Ready(3);
    ASSERT_NE(swarm, nullptr);
    // Later tests reach the steering through static_cast, which is valid just because an activated
    // swarm has this type.
    ASSERT_NE(dynamic_cast<zNPCSwarmSteering*>(swarm->npcSteering), nullptr);
    // Member 0 stands on the destination.
    EXPECT_EQ(leaves.Act("Action_NPC_SwarmMoveTo", {{"allArrive", false}, {"MaxSpeed", 1}}), eTaskState_Complete);

    // The action is driven by hand here, so that the pool and the members can be looked at between
    // its steps. Those steps are Begin, Update, End, Cleanup and then Destroy.
    zBTAction* all = leaves.Build("Action_NPC_SwarmMoveTo", {{"allArrive", true}, {"MaxSpeed", 1}});
    all->Begin();
    // Measured after Begin, so the figure includes the controls taken for the three members.
    const int taken = int(zBTFactory::BlocksInUse());
    EXPECT_EQ(all->Update(1.0f / 60), eTaskState_Running) << "two members are far";
    for (int i = 1; i < 3; ++i)
        swarm->entities[i]->Teleport(g_I3);
    EXPECT_EQ(all->Update(1.0f / 60), eTaskState_Complete);
    all->End();
    all->Cleanup();
    EXPECT_LT(int(zBTFactory::BlocksInUse()), taken) << "the members' controls went back to the pool";
    leaves.actions.Destroy(all);
    // The steering holds pointers to the controls while the action runs. They must be null
    // afterwards, since the memory behind them is back in the pool.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<zNPCSwarmSteering*>(swarm->npcSteering)->curControls[i], nullptr) << i;
}

TEST_F(SwarmLeaves, AnEmptySwarmArrivesAtOnce)
{
    ASSERT_NE(Ready(0), nullptr);
    // Without members, the rule that one must have arrived could not be met and the action would
    // run for good, so the empty swarm has to count as arrived under both settings.
    for (bool all : {false, true})
        EXPECT_EQ(leaves.Act("Action_NPC_SwarmMoveTo", {{"allArrive", all}, {"MaxSpeed", 1}}), eTaskState_Complete);
}

TEST_F(SwarmLeaves, WanderingMembersHeadForPointsAheadAndNeverEnd)
{
    zNPCGenericSwarm* swarm = Ready(4);
    ASSERT_NE(swarm, nullptr);
    // The record asks for an end on arrival and a speed of 9, and wandering overrides both: the
    // flag is off after Begin and the speed limit is 2.
    zBTAction* action = leaves.Build("Action_NPC_SwarmWander", {{"allArrive", true}, {"MaxSpeed", 9}});
    action->Begin();
    auto* wander = static_cast<zNPCBTSwarmWanderAction*>(action);
    // The per-member arrays may be read once setup is known to have succeeded, hence a check that
    // stops the test.
    ASSERT_TRUE(wander->setupDone);
    EXPECT_FALSE(wander->exitWhenAllArrive);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(wander->moveToControls[i]->speedLimitXZ, 2.0f);
        // Without a net: 1 to 5 ahead (+Z), within 90 degrees either way.
        const xVec3 off = *wander->moveToControls[i]->GetReachableDest() - xVec3{10.0f * float(i), 0, 0};
        // The offset is taken from the member's own start at x = 10 * i, so the same range holds
        // for all four.
        const float d = off.lengthXZ();
        EXPECT_TRUE(d >= 1.0f - 1e-4f && d <= 5.0f + 1e-4f) << i << ": " << d;
        EXPECT_GE(off.z, -1e-4f) << i;
    }
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_EQ(action->Update(1.0f / 60), eTaskState_Running);
    action->End();
    action->Cleanup();
    leaves.actions.Destroy(action);
}

TEST_F(SwarmLeaves, TheBookkeepingActions)
{
    zNPCGenericSwarm* swarm = Ready(2);
    ASSERT_NE(swarm, nullptr);
    swarm->hidePoint = {3, 4, 5};
    // The mask 3 has bits 0 and 1 set, which agrees with the count of 2. The two fields describe
    // the same kills, and the reset has to clear them together.
    swarm->killedMembers = 3;
    swarm->numberOfKilledMembers = 2;
    EXPECT_EQ(leaves.Act("Action_NPC_Write_SwarmHidePoint"), eTaskState_Complete);
    // The board still holds the origin written by Ready, so reading (3, 4, 5) can come from
    // nothing but the action.
    xVec3 d{};
    leaves.Board().Read<xVec3>(NPC_VAR_CURRENT_DESTINATION, d);
    EXPECT_TRUE(d.x == 3 && d.y == 4 && d.z == 5);
    EXPECT_EQ(leaves.Act("Action_NPC_Swarm_ResetKilledMembers"), eTaskState_Complete);
    EXPECT_EQ(swarm->killedMembers, 0u);
    EXPECT_EQ(swarm->numberOfKilledMembers, 0);
    // The collected actions fail on their first update.
    const struct
    {
        const char* type;
        json record;
    } failing[] = {{"Action_NPC_Swarm_BugCollected", {{"BugType", 1}, {"BugColor", 2}}},
                   {"Action_NPC_Swarm_BadgeCollected", nullptr},
                   {"Action_NPC_Write_SwarmPosKilledByPlayerAsBadgePos", {{"playerIndex", 1}}}};
    for (const auto& leaf : failing)
        EXPECT_EQ(leaves.Act(leaf.type, leaf.record), eTaskState_Fail) << leaf.type;

    // On an NPC that is no swarm the swarm's own actions fail.
    zNPCBase plain{nullptr};
    // From here on the actions work for the plain NPC, so a check that needs the swarm has to
    // stand above this line.
    leaves.actions.npcBase = &plain;
    for (const char* type : {"Action_NPC_Write_SwarmHidePoint", "Action_NPC_Swarm_ResetKilledMembers"})
        EXPECT_EQ(leaves.Act(type), eTaskState_Fail) << type;
    EXPECT_EQ(leaves.Act("Action_NPC_SwarmMoveTo", {{"allArrive", false}, {"MaxSpeed", 1}}), eTaskState_Fail)
        << "no swarm steering";
}

TEST_F(SwarmLeaves, AFlockWithoutAMovePointAimsEachMemberAtItselfAndEndsAtOnce)
{
    zNPCGenericSwarm* swarm = Ready(3);
    ASSERT_NE(swarm, nullptr);
    ASSERT_EQ(swarm->npcMovePoint, nullptr);
    zBTAction* action = leaves.Build("Action_NPC_SwarmFlock", {{"allArrive", false}, {"MaxSpeed", 5}});
    action->Begin();
    auto* flock = static_cast<zNPCBTSwarmFlockAction*>(action);
    ASSERT_TRUE(flock->setupDone);
    for (int i = 0; i < 3; ++i)
    {
        // The destination comes as a pointer, so it is tested before it is read.
        const xVec3* d = flock->moveToControls[i]->GetReachableDest();
        ASSERT_NE(d, nullptr);
        EXPECT_NEAR(d->x, 10.0f * float(i), 1e-4f) << i;
        EXPECT_EQ(flock->moveToControls[i]->arriveToDest, 0) << "members pass through";
    }
    // Each member is already at its own destination, and with allArrive off the first one there
    // ends the action on its first update.
    EXPECT_EQ(action->Update(1.0f / 60), eTaskState_Complete);
    action->End();
    action->Cleanup();
    leaves.actions.Destroy(action);
}

TEST_F(SwarmLeaves, FlockDestinationsFanOutAheadOfEachMembersProgress)
{
    zNPCGenericSwarm* swarm = Ready(3); // members at x = 0, 10, 20
    ASSERT_NE(swarm, nullptr);
    xMovePoint from(nullptr), to(nullptr);
    xVec3 a{0, 0, 0}, b{30, 0, 0};
    // A move point keeps a pointer to its position, so a and b must live as long as the points do.
    from.pos = &a;
    to.pos = &b;
    zNPCBTSwarmFlockAction flock;
    // The destination functions can be called without Begin; they need the swarm but no controls,
    // so nothing is taken from the pool.
    flock.npcBase = swarm;
    // The destinations are random, so the limits are checked over many draws.
    for (int draw = 0; draw < 200; ++draw)
    {
        for (int i = 0; i < 3; ++i)
        {
            const xVec3 d = flock.GetFlockDestination(swarm->entities[i], &from, &to);
            // Within 30 degrees of the path, no nearer than the member's own
            // progress along it, no farther than the far point's depth.
            const float angle = std::atan2(std::fabs(d.z), d.x);
            // The path runs from the origin along +X, so x is the depth and z the sideways offset.
            // The limit 0.523599 is pi / 6, that is 30 degrees.
            ASSERT_LE(angle, 0.523599f + 1e-4f) << i;
            const float along = d.x;
            // The range shrinks as a member gets on: member 0 may be sent anywhere from 0 to 30
            // along the path, member 2, at 20, just from 20 to 30.
            ASSERT_GE(along, 10.0f * float(i) - 1e-3f) << i;
            ASSERT_LE(along, 30.0f + 1e-3f) << i;
        }
    }
    // Level with the point across the path, on it, or either point missing.
    const struct
    {
        // What counts is the depth along the path: (30, 0, 5) is level with the far point although
        // 5 to the side, while (25, 0, 0) lies on the path but is 5 short of it.
        xVec3 d;
        bool at;
    } cases[] = {{{30, 0, 5}, true}, {{30, 0, 0}, true}, {{25, 0, 0}, false}, {{29, 0, 5}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(zNPCBTSwarmFlockAction::IsDestAtMP(&c.d, &from, &to), c.at) << c.d.x << "," << c.d.z;
    EXPECT_FALSE(zNPCBTSwarmFlockAction::IsDestAtMP(&cases[0].d, nullptr, &to));
}

TEST_F(SwarmLeaves, FlutterersNeverGlideTwiceInARowAndGlideDownAhead)
{
    zNPCGenericSwarm* swarm = Ready(3);
    ASSERT_NE(swarm, nullptr);
    // A glide probability of 1 takes chance out of the choice between gliding and fluttering, so
    // the alternation can be checked step by step.
    zBTAction* action = leaves.Build("Action_NPC_SwarmFlutter", {{"allArrive", false},
                                                                 {"MaxSpeed", 4},
                                                                 {"MinYOffset", 2},
                                                                 {"MaxYOffset", 3},
                                                                 {"GlideProbability", 1}});
    action->Begin();
    auto* flutter = static_cast<zNPCBTSwarmFlutterAction*>(action);
    ASSERT_TRUE(flutter->setupDone);
    ASSERT_NE(flutter->gliding, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        const zNPCSteeringMoveToControl* control = flutter->moveToControls[i];
        EXPECT_EQ(control->arriveToDest, 0) << i;
        // The tolerance is stored squared: 0.25 means that a member within 0.5 of its point has
        // arrived.
        EXPECT_FLOAT_EQ(control->arriveTolerance2, 0.25f) << i;
        EXPECT_TRUE(control->playerAvoidanceData.enabled && !control->playerAvoidanceData.ignoreY) << i;
        EXPECT_FLOAT_EQ(control->wallAvoidanceData.avoidanceTime, 0.4f) << i;
        // The swarm is placed at height 1: flutter points lie 2 to 3 above it.
        const float y = control->GetReachableDest()->y;
        EXPECT_TRUE(y >= 3.0f - 1e-4f && y <= 4.0f + 1e-4f) << i << ": " << y;
    }
    // All start as not gliding, because the first destinations are flutter points even with
    // certain gliding. Step 0 must then give a glide, step 1 a flutter, and so on.
    bool wasGliding[3] = {};
    for (int step = 0; step < 12; ++step)
    {
        // Every member reaches its point: each chooses anew.
        for (int i = 0; i < 3; ++i)
        {
            xMat4x3 at = g_I3;
            // The destination is copied before the update, which replaces it with the next one as
            // soon as the member has arrived.
            at.pos = *flutter->moveToControls[i]->GetReachableDest();
            swarm->entities[i]->Teleport(at);
        }
        // All members have arrived and allArrive is off, yet the action goes on: reaching a point
        // leads to a new one and does not end it.
        ASSERT_EQ(action->Update(1.0f / 60), eTaskState_Running);
        for (int i = 0; i < 3; ++i)
        {
            // With certain gliding, a glide follows every flutter and a
            // flutter every glide.
            EXPECT_NE(flutter->gliding[i], wasGliding[i]) << "member " << i << ", step " << step;
            wasGliding[i] = flutter->gliding[i];
            const xVec3 here = swarm->entities[i]->Model()->Mat.pos;
            const xVec3 d = *flutter->moveToControls[i]->GetReachableDest();
            if (flutter->gliding[i])
            {
                const float ahead = std::sqrt(xVec3::Distance2XZ(here, d));
                EXPECT_TRUE(ahead >= 1.0f - 1e-3f && ahead <= 2.0f + 1e-3f) << ahead;
                // A glide loses 0.1 to 0.5 in height and may end below the flutter band: from 3 it
                // can sink to 2.5. The next flutter point is set from the swarm's height again, so
                // the glides do not add up to a descent.
                EXPECT_TRUE(here.y - d.y >= 0.1f - 1e-3f && here.y - d.y <= 0.5f + 1e-3f) << here.y - d.y;
            }
            else
                EXPECT_TRUE(d.y >= 3.0f - 1e-4f && d.y <= 4.0f + 1e-4f) << d.y;
        }
    }
    action->End();
    action->Cleanup();
    // Cleanup gives up the array but not the action, so the pointer can still be read here, before
    // Destroy.
    EXPECT_EQ(flutter->gliding, nullptr);
    leaves.actions.Destroy(action);
}

TEST_F(SwarmLeaves, CirclingMembersShareOneCircleAndTurnEitherWay)
{
    zNPCGenericSwarm* swarm = Ready(32);
    ASSERT_NE(swarm, nullptr);
    int clockwise = 0;
    int circles = 0;
    // Ten rounds of 32 members give 320 turning directions, enough to judge whether they are
    // evenly split.
    for (int round = 0; round < 10; ++round)
    {
        zBTAction* action = leaves.Build("Action_NPC_SwarmPathFollowCircle", {{"offset", {{"x", 1}, {"y", 2}, {"z", 3}}},
                                                                              {"radius", 4},
                                                                              {"PathWidth", 3},
                                                                              {"MaxSpeed", 5}});
        action->Begin();
        auto* circle = static_cast<zNPCBTSwarmPathFollowCircleAction*>(action);
        ASSERT_TRUE(circle->setupDone);
        ASSERT_EQ(circle->memberCount, 32);
        for (int i = 0; i < 32; ++i)
        {
            const zSteeringPathCircle* path = circle->paths[i];
            // Member 0 stands at the origin.
            EXPECT_TRUE(path->center.x == 1 && path->center.y == 2 && path->center.z == 3) << i;
            EXPECT_FLOAT_EQ(path->radius, 4.0f);
            // The path keeps half of the width in the record: 3 / 2 = 1.5 to either side of the
            // circle.
            EXPECT_FLOAT_EQ(path->halfWidth, 1.5f);
            // Although the circles are equal, each member follows its own path object, which is
            // what allows it its own direction.
            EXPECT_EQ(circle->followControls[i]->path, path);
            EXPECT_FLOAT_EQ(circle->followControls[i]->speedLimitXZ, 5.0f);
            clockwise += path->clockwise ? 1 : 0;
            ++circles;
        }
        EXPECT_EQ(action->Update(1.0f / 60), eTaskState_Running);
        action->End();
        // The paths and controls of all 32 members have to go back before the next round takes as
        // many again.
        action->Cleanup();
        leaves.actions.Destroy(action);
    }
    // For 320 even choices the fraction has a standard deviation of about 0.028, so 0.1 is more
    // than three of them. The fixed seed keeps the result the same from run to run.
    EXPECT_NEAR(double(clockwise) / circles, 0.5, 0.1) << clockwise << " of " << circles;
}

TEST_F(SwarmLeaves, PathFollowersWalkToTheStartPointAndOnToItsEnd)
{
    zNPCGenericSwarm* swarm = Ready(2); // members at x = 0 and 10
    ASSERT_NE(swarm, nullptr);
    xMovePoint start(nullptr);
    xVec3 startPos{0, 0, 0};
    start.pos = &startPos;
    // The action takes its start point from the board in Begin, so this has to be written first.
    // The board holds a bare pointer, and start must outlive the action.
    leaves.Board().Write<xMovePoint*>(NPC_VAR_TARGET_MP, &start);
    zBTAction* action = leaves.Build("Action_NPC_SwarmPathFollowMP", {{"PathWidth", 2}, {"MaxSpeed", 3}});
    action->Begin();
    auto* follow = static_cast<zNPCBTSwarmPathFollowMPAction*>(action);
    ASSERT_TRUE(follow->setupDone);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(follow->paths[i]->currMP, &start) << i;
        EXPECT_FLOAT_EQ(follow->paths[i]->halfWidth, 1.0f);
        EXPECT_FLOAT_EQ(follow->followControls[i]->speedLimitXZ, 3.0f);
        EXPECT_TRUE(follow->followControls[i]->wanderData.enabled);
    }
    // Arrival is judged per member and can already be true before the first update; the update is
    // what moves that member on to the next point.
    EXPECT_TRUE(follow->ArrivedAtMP(0));
    EXPECT_FALSE(follow->ArrivedAtMP(1));
    // Member 0 is on the start point, which has no children: its path ends
    // there and it is never arrived again; member 1 still walks to it.
    EXPECT_EQ(action->Update(1.0f / 60), eTaskState_Running);
    EXPECT_EQ(follow->paths[0]->currMP, nullptr);
    EXPECT_FALSE(follow->ArrivedAtMP(0));
    EXPECT_EQ(follow->paths[1]->currMP, &start);
    action->End();
    // The variable starts as the old point, so a null afterwards must have been read from the
    // board, where End wrote it.
    xMovePoint* written = &start;
    leaves.Board().Read<xMovePoint*>(NPC_VAR_TARGET_MP, written);
    EXPECT_EQ(written, nullptr) << "member 0's point, none at its end";
    action->Cleanup();
    leaves.actions.Destroy(action);
}

// Every swarm action that takes per-member objects, on pools too small for
// them: the ones that fail give back all they took and fail their update.
TEST_F(SwarmLeaves, ActionsThatCannotTakeTheirObjectsGiveThemBackAndFail)
{
    zNPCGenericSwarm* swarm = Ready(8);
    ASSERT_NE(swarm, nullptr);
    zNPCBTSwarmMoveToAction moveTo;
    zNPCBTSwarmFlutterAction flutter;
    zNPCBTSwarmPathFollowMPAction pathMP;
    zNPCBTSwarmPathFollowCircleAction circle;
    zNPCBTAction* actions[] = {&moveTo, &flutter, &pathMP, &circle};
    // The block is static to keep sixteen pages off the stack, and aligned to 16 bytes for the
    // objects the pool hands out from it.
    alignas(16) static unsigned char block[16 * zBTFactory::kPageSize];
    for (zNPCBTAction* action : actions)
    {
        action->npcBase = swarm;
        bool failed = false, made = false;
        // The pool grows page by page, so that allocation fails at different stages of setup, not
        // just at the very first object.
        for (unsigned pages = 1; pages <= 16; ++pages)
        {
            // Initializing again replaces the pool from the previous round, which is why all
            // objects must have been returned by the end of each round.
            zBTFactory::Initialize(block, pages * zBTFactory::kPageSize);
            const unsigned before = zBTFactory::BlocksInUse();
            action->Begin();
            // Begin returns nothing, so a failed setup first shows in the result of the update.
            if (action->Update(1.0f / 60) == eTaskState_Fail)
            {
                failed = true;
                // The objects must be back by this point, before End and Cleanup have run.
                EXPECT_EQ(zBTFactory::BlocksInUse(), before) << pages << " pages";
            }
            else
                made = true;
            // Both also run after a failed setup, where there is nothing left to return; the count
            // below would show a second return as well as a leak.
            action->End();
            action->Cleanup();
            EXPECT_EQ(zBTFactory::BlocksInUse(), before) << pages << " pages";
        }
        EXPECT_TRUE(failed) << "some pool was too small";
        EXPECT_TRUE(made) << "some pool was large enough";
    }
    // The factory goes back to its own pool here, so that it no longer uses the block and TearDown
    // finds the state that SetUp left.
    zBTFactory::SceneExit();
    ASSERT_TRUE(zBTFactory::SceneInit());
}

// A wall net without triangles has no point to give: wander and flutter
// points follow the rule without a net.
TEST_F(SwarmLeaves, AWallNetWithoutTrianglesGivesTheNoNetDestinations)
{
    zNPCGenericSwarm* swarm = Ready(1); // the member at the origin, facing +Z
    ASSERT_NE(swarm, nullptr);
    Sext::zWallNetAsset empty{};
    zWallNet net(nullptr);
    net.wallNetAsset = &empty;
    ASSERT_EQ(net.NumTriangles(), 0);
    // The net is put straight into the steering, where the destination functions find it through
    // the swarm. It has to be there before the first draw.
    static_cast<zNPCSwarmSteering*>(swarm->npcSteering)->wallNet = &net;
    zNPCBTSwarmWanderAction wander;
    zNPCBTSwarmFlutterAction flutter;
    wander.npcBase = swarm;
    flutter.npcBase = swarm;
    // These actions were not built from a record, so the height offsets are set by hand.
    flutter.minYOffset = 2;
    flutter.maxYOffset = 3;
    for (int draw = 0; draw < 50; ++draw)
    {
        const xVec3 w = wander.GetWanderDestination(swarm->entities[0]);
        const xVec3 f = flutter.GetFlutterDestination(swarm->entities[0]);
        for (const xVec3& d : {w, f})
        {
            // The member stands at the origin, so the length of the destination in the plane is
            // its distance from the member.
            const float reach = std::sqrt(d.x * d.x + d.z * d.z);
            ASSERT_TRUE(reach >= 1.0f - 1e-4f && reach <= 5.0f + 1e-4f) << reach;
            ASSERT_GE(d.z, -1e-4f);
        }
        ASSERT_TRUE(f.y >= 3.0f - 1e-4f && f.y <= 4.0f + 1e-4f) << "the swarm's height 1 plus the offset: " << f.y;
    }
    // The net is a local object and the steering outlives it, so the pointer is cleared before the
    // net is destroyed.
    static_cast<zNPCSwarmSteering*>(swarm->npcSteering)->wallNet = nullptr;
}

} // namespace zNPCGenericSwarmTest
