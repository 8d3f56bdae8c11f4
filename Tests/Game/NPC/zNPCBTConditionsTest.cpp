// The common NPC conditions on a test NPC: the blackboard flags, the hit
// count, the players a variable holds (person or computer, which character,
// on the NPC's wall net, where the NPC stands around the locked player), the
// NPC's own state, hit points by operator, the quick-time outcome, and the
// conditions that always answer false. Records are written by the tools.
#include "Core/x/xGlobals.h"
#include "Engine/Graphics/View.h"
#include "Game/Frame/zViewport.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTConditions.h"
#include "Game/NPC/zNPCCombat.h"
#include "Tests/fixtures/NPCLeafWorld.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <array>

namespace zNPCBTConditionsTest {

using json = nlohmann::json;

// Shared by Net and Steer, which must name the same net.
constexpr uint64_t kNet = 0xA300000000000002ull;

// Up to four players: each a person or the computer, a character and a model
// matrix.
class Players final : public zPlayerQueriesNone
{
public:
    // The defaults describe a person with character 0 standing at the origin with an identity
    // matrix.
    struct One
    {
        bool ai = false;
        int name = 0;
        xMat4x3 mat = g_I3;
    };

    // The address of an entry stands for the player. An index at or past count has no player, and
    // the other lookups answer false or -1 for it.
    xBase* Player(int index) const override { return index < count ? &objects[index] : nullptr; }
    bool IsAI(int index) const override { return index < count && players[size_t(index)].ai; }
    int PlayerName(int index) const override { return index < count ? players[size_t(index)].name : -1; }
    // For an index past the count it returns false and leaves the caller's position untouched.
    bool ModelPosition(int index, xVec3& position) const override
    {
        if (index >= count)
            return false;
        position = players[size_t(index)].mat.pos;
        return true;
    }
    bool ModelMatrix(int index, xMat4x3& matrix) const override
    {
        if (index >= count)
            return false;
        matrix = players[size_t(index)].mat;
        return true;
    }
    // Player i looks through viewport i. The off-screen test relies on this to choose a camera by
    // the order in which players are added.
    int ViewportIndex(int index) const override { return index; }

    // AddPlayer raises this together with the global player list, so both always describe the same
    // players.
    int count = 0;
    std::array<One, 4> players{};
    mutable xBase objects[4] = {xBase{nullptr}, xBase{nullptr}, xBase{nullptr}, xBase{nullptr}};
};

class zNPCBTConditionsTest : public Fixtures::NPCLeafWorld
{
protected:
    void SetUp() override
    {
        NPCLeafWorld::SetUp();
        // The player list is global and outlives the test. It is saved here and put back in
        // TearDown, and the emptied list lets AddPlayer start at index 0.
        saved_ = xglobals->players;
        xglobals->players = {};
        zSetPlayerQueries(&queries);
        npc = NPC(nullptr, xVec3{0, 0, 0});
        // The integer variables start at 0, so no flag is set and no hit is counted until a test
        // writes one.
        for (uint32_t key : {NPC_VAR_HIT_EVENT_RECEIVED, NPC_VAR_TRAP_ENTER_EVENT_RECEIVED,
                             NPC_VAR_TRAP_EXIT_EVENT_RECEIVED, NPC_VAR_NEED_COMBAT_CLEANUP,
                             NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP, NPC_VAR_HIT_COUNT})
            client.blackboard.Register<int>(key, 0, false);
        // These two hold player pointers and are registered with that type, which is why Write has
        // a second overload.
        client.blackboard.Register<zPlayer*>(NPC_VAR_CURRENT_PLAYER, nullptr, false);
        client.blackboard.Register<zPlayer*>(NPC_VAR_LOCKED_PLAYER, nullptr, false);
    }
    void TearDown() override
    {
        zSetPlayerQueries(nullptr);
        xglobals->players = saved_;
        NPCLeafWorld::TearDown();
    }

    // Player `index` of the scene (its list entry), as a person or the computer.
    zPlayer* AddPlayer(bool ai, int name, const xMat4x3& mat = g_I3)
    {
        // The same index is used for the queries and for the global list, so a condition that
        // finds a pointer in the list can ask the queries about that player. Both stores are fixed
        // arrays without a bounds check here, and queries.players has four places.
        const int index = queries.count++;
        queries.players[size_t(index)] = {ai, name, mat};
        // A made-up, unique, non-null address: index 0 gives 0x1000 and index 1 gives 0x2000. It
        // serves only to be compared and must not be dereferenced.
        zPlayer* entry = reinterpret_cast<zPlayer*>(uintptr_t{0x1000} * uintptr_t(index + 1));
        xglobals->players.playerArray[index] = entry;
        xglobals->players.numPlayers = queries.count;
        return entry;
    }

    template <class C>
    bool Evaluate(const char* type = nullptr, const json& fields = json::object())
    {
        return Condition<C>(npc, type, fields).Evaluate();
    }

    // A failed assert ends only this helper. The test is marked as failed but carries on.
    void Write(uint32_t key, int value) { ASSERT_TRUE(client.blackboard.Write<int>(key, value)); }
    // A literal nullptr selects this overload, since it does not convert to int.
    void Write(uint32_t key, zPlayer* value) { ASSERT_TRUE(client.blackboard.Write<zPlayer*>(key, value)); }

    Players queries;
    zNPCBase* npc = nullptr;

private:
    zPlayerContainer saved_{};
};

TEST_F(zNPCBTConditionsTest, EachFlagConditionIsTrueOnlyWhileItsFlagIsExactlyOne)
{
    struct Case
    {
        const char* what;
        uint32_t key;
        // Pointing at an instance of the Evaluate template lets one loop run conditions of
        // different classes. Default arguments are lost through such a pointer, so the call below
        // passes both.
        bool (zNPCBTConditionsTest::*evaluate)(const char*, const json&);
    };
    const Case cases[] = {
        {"hit", NPC_VAR_HIT_EVENT_RECEIVED, &zNPCBTConditionsTest::Evaluate<zNPCBTHitCondition>},
        {"entered trap", NPC_VAR_TRAP_ENTER_EVENT_RECEIVED, &zNPCBTConditionsTest::Evaluate<zNPCBTEnteredTrapCondition>},
        {"exited trap", NPC_VAR_TRAP_EXIT_EVENT_RECEIVED, &zNPCBTConditionsTest::Evaluate<zNPCBTExitedTrapCondition>},
        {"combat cleanup", NPC_VAR_NEED_COMBAT_CLEANUP,
         &zNPCBTConditionsTest::Evaluate<zNPCBTNeedCombatCleanupCondition>},
        {"targeting cleanup", NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP,
         &zNPCBTConditionsTest::Evaluate<zNPCBTNeedCombatTargetingCleanupCondition>},
    };
    for (const Case& c : cases)
    {
        // The values 2 and -1 are non-zero yet must give false, which separates a comparison with
        // 1 from a plain truth test.
        for (const auto& [value, expected] : {std::pair{0, false}, {1, true}, {2, false}, {-1, false}})
        {
            Write(c.key, value);
            EXPECT_EQ((this->*c.evaluate)(nullptr, json::object()), expected) << c.what << " at " << value;
        }
        // Resetting the flag keeps the later cases independent: a condition that read another
        // case's flag would not find a leftover 1.
        Write(c.key, 0);
    }
    // A client that never registered the flag reads 0.
    Fixtures::TestClient bare;
    bare.SetUpBare();
    zNPCBTHitCondition& hit = Condition<zNPCBTHitCondition>(npc);
    // The condition is set up with the normal client and then switched to one without the
    // variable, so the lookup fails at evaluation.
    hit.btClient = &bare;
    EXPECT_FALSE(hit.Evaluate());
}

TEST_F(zNPCBTConditionsTest, DefeatedNeedsThreeHits)
{
    // The limit is inclusive: 2 is too few, 3 and 4 are enough. The -1 case guards against an
    // unsigned comparison, where it would be a huge count.
    for (const auto& [hits, expected] : {std::pair{2, false}, {3, true}, {4, true}, {-1, false}, {0, false}})
    {
        Write(NPC_VAR_HIT_COUNT, hits);
        EXPECT_EQ(Evaluate<zNPCBTDefeatedCondition>(), expected) << hits << " hits";
    }
}

TEST_F(zNPCBTConditionsTest, HumanConditionsAskWhoPlaysThePlayerTheirVariableHolds)
{
    zPlayer* person = AddPlayer(false, 1);
    zPlayer* computer = AddPlayer(true, 0);
    // An arbitrary key for a third player variable, which only a record can name.
    constexpr uint32_t kOther = 0x1234;
    client.blackboard.Register<zPlayer*>(kOther, nullptr, false);

    struct Case
    {
        zPlayer* current;
        zPlayer* locked;
        zPlayer* other;
        // The expected answers. The record with variable 0 must agree with the current player, the
        // one with kOther must follow the third variable.
        bool currentHuman, lockedHuman, recordZeroHuman, recordOtherHuman;
    };
    // The first two rows swap the person and the computer, so a condition reading the wrong
    // variable fails in one of them. In the second row the current player is the computer, so
    // variable 0 gives false, while kOther holds the person and gives true. The last row covers
    // null pointers and a computer in the third variable.
    const Case cases[] = {
        {person, computer, nullptr, true, false, true, false},
        {computer, person, person, false, true, false, true},
        {nullptr, nullptr, computer, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        Write(NPC_VAR_CURRENT_PLAYER, c.current);
        Write(NPC_VAR_LOCKED_PLAYER, c.locked);
        Write(kOther, c.other);
        EXPECT_EQ(Evaluate<zNPCBTCurrPlayerIsHumanCondition>(), c.currentHuman);
        EXPECT_EQ(Evaluate<zNPCBTLockedPlayerIsHumanCondition>(), c.lockedHuman);
        EXPECT_EQ(Evaluate<zNPCBTPlayerIsHumanCondition>("Condition_NPC_PlayerIsHuman", {{"VariableName", 0}}),
                  c.recordZeroHuman)
            << "variable 0 is the current player";
        EXPECT_EQ(Evaluate<zNPCBTPlayerIsHumanCondition>("Condition_NPC_PlayerIsHuman", {{"VariableName", kOther}}),
                  c.recordOtherHuman);
    }
    // A player pointer that is not in the scene's list is nobody.
    Write(NPC_VAR_CURRENT_PLAYER, reinterpret_cast<zPlayer*>(uintptr_t{0x9000}));
    EXPECT_FALSE(Evaluate<zNPCBTCurrPlayerIsHumanCondition>());
}

TEST_F(zNPCBTConditionsTest, PlayerIsPlayerComparesTheCharacterTheRecordsCodeSelects)
{
    // Codes 0..3 select characters 1, 0, 3, 2; any other code the unknown 13.
    zPlayer* one = AddPlayer(false, 1);
    // Character 13 is the one that codes outside 0 to 3 select, so code 7 matches this player and
    // not the one with character 1.
    zPlayer* unknown = AddPlayer(false, 13);
    // This player is run by the computer, yet code 3 must still match it: only the character
    // counts.
    zPlayer* two = AddPlayer(true, 2);
    const struct
    {
        int code;
        zPlayer* holding;
        bool expected;
    } cases[] = {{0, one, true}, {1, one, false}, {3, two, true}, {2, two, false},
                 {7, unknown, true}, {7, one, false}, {0, nullptr, false}};
    constexpr uint32_t kVar = 0x4321;
    client.blackboard.Register<zPlayer*>(kVar, nullptr, false);
    for (const auto& c : cases)
    {
        // Both variables get the same player, because one condition reads the current player and
        // the other the variable its record names. Their answers must agree.
        Write(NPC_VAR_CURRENT_PLAYER, c.holding);
        Write(kVar, c.holding);
        EXPECT_EQ(Evaluate<zNPCBTCurrPlayerIsPlayerCondition>("Condition_NPC_CurrPlayerIsPlayer", {{"Player", c.code}}),
                  c.expected)
            << "code " << c.code;
        EXPECT_EQ(Evaluate<zNPCBTPlayerIsPlayerCondition>("Condition_NPC_PlayerIsPlayer",
                                                          {{"Player", c.code}, {"VariableName", kVar}}),
                  c.expected)
            << "code " << c.code;
    }
}

TEST_F(zNPCBTConditionsTest, APlayerIsValidOnlyOnTheNPCsWallNet)
{
    // A 4 x 4 net from the origin; one player on it, one off it.
    ASSERT_NE(Net(kNet, Fixtures::NetGrid(4, 4)), nullptr);
    // The net covers 0 to 4, so x 2 lies on it and x 9 lies beyond its edge at the same depth.
    xMat4x3 on = g_I3, off = g_I3;
    on.pos = {2, 0, 2};
    off.pos = {9, 0, 2};
    zPlayer* inside = AddPlayer(false, 1, on);
    zPlayer* outside = AddPlayer(false, 0, off);
    const json record = {{"VariableName", 0}};

    // The player is already on the net, so the first false is due only to the NPC's missing
    // steering. This check has to stay ahead of Steer.
    Write(NPC_VAR_CURRENT_PLAYER, inside);
    EXPECT_FALSE(Evaluate<zNPCBTIsPlayerValidCondition>("Condition_NPC_IsPlayerValid", record))
        << "an NPC without steering has no net";
    Steer(npc, kNet);
    EXPECT_TRUE(Evaluate<zNPCBTIsPlayerValidCondition>("Condition_NPC_IsPlayerValid", record));
    Write(NPC_VAR_CURRENT_PLAYER, outside);
    EXPECT_FALSE(Evaluate<zNPCBTIsPlayerValidCondition>("Condition_NPC_IsPlayerValid", record));
    // Steering and net are still there, so this false comes from the empty variable.
    Write(NPC_VAR_CURRENT_PLAYER, nullptr);
    EXPECT_FALSE(Evaluate<zNPCBTIsPlayerValidCondition>("Condition_NPC_IsPlayerValid", record));
}

TEST_F(zNPCBTConditionsTest, TheSideOfTheLockedPlayerTheNPCStandsOn)
{
    // The player at the origin facing +Z, its left row +X.
    zPlayer* player = AddPlayer(false, 1);
    // The side is judged from the locked player's model matrix, which is left at identity here.
    Write(NPC_VAR_LOCKED_PLAYER, player);
    const struct
    {
        const char* where;
        xVec3 npcAt;
        // Side 0 is in front, 1 behind, 2 towards +X, 3 towards -X, 4 above and 5 below.
        uint32_t trueSide; // the one side (0 to 5) that holds
    } cases[] = {
        {"behind", {0, 0, -3}, 1},     {"in front", {0, 0, 3}, 0},  {"towards -X", {-3, 0, 0}, 3},
        {"towards +X", {3, 0, 0}, 2}, {"above", {0, 5, 0}, 4},     {"below", {0, -5, 0}, 5},
    };
    for (const auto& c : cases)
    {
        // Only the NPC moves and the player stays put. At z -3, for example, side 1 must be true
        // and every other side false.
        npc->npcEntity->Model()->Mat.pos = c.npcAt;
        // Side 6 is no valid side and equals no trueSide, so it must be false at each position.
        for (uint32_t side = 0; side <= 6; ++side)
            EXPECT_EQ(Evaluate<zNPCBTIsToLockedPlayerSideCondition>("Condition_NPC_IsToLockedPlayerSide",
                                                                    {{"side", side}}),
                      side == c.trueSide)
                << c.where << ", side " << side;
    }
    Write(NPC_VAR_LOCKED_PLAYER, nullptr);
    // Side 1 held at this very position while a player was locked, so the empty variable alone
    // turns it false.
    npc->npcEntity->Model()->Mat.pos = {0, 0, -3};
    EXPECT_FALSE(Evaluate<zNPCBTIsToLockedPlayerSideCondition>("Condition_NPC_IsToLockedPlayerSide", {{"side", 1}}))
        << "no locked player";
}

TEST_F(zNPCBTConditionsTest, TheNPCsOwnState)
{
    npc->activated = false;
    EXPECT_FALSE(Evaluate<zNPCBTActiveCondition>());
    npc->activated = true;
    EXPECT_TRUE(Evaluate<zNPCBTActiveCondition>());

    EXPECT_TRUE(Evaluate<zNPCBTAliveCondition>()) << "no combat object: alive";
    zNPCCombat combat;
    // The combat object is local and must be detached again once the hit-point checks are done.
    npc->npcCombat = &combat;
    combat.baseCombat.currentHitPoints = 2.0f;
    EXPECT_TRUE(Evaluate<zNPCBTAliveCondition>());
    // Exactly zero hit points already counts as not alive.
    combat.baseCombat.currentHitPoints = 0.0f;
    EXPECT_FALSE(Evaluate<zNPCBTAliveCondition>()) << "no hit points left";
    npc->npcCombat = nullptr;

    npc->npcEntity->floorCollision = false;
    EXPECT_FALSE(Evaluate<zNPCBTIsOnGroundCondition>());
    npc->npcEntity->floorCollision = true;
    EXPECT_TRUE(Evaluate<zNPCBTIsOnGroundCondition>());

    // The full length of the velocity is compared with the record's speed of 2, and it must be
    // greater. 1.5 on both x and y gives about 2.12 and passes although neither part reaches 2,
    // while exactly 2 fails.
    for (const auto& [vel, expected] : {std::pair{xVec3{1.9f, 0, 0}, false}, {xVec3{0, 0, 2.1f}, true},
                                        {xVec3{1.5f, 1.5f, 0}, true}, {xVec3{2, 0, 0}, false}})
    {
        npc->npcEntity->frame->vel = vel;
        EXPECT_EQ(Evaluate<zNPCBTMovingCondition>("Condition_NPC_Moving", {{"speed", 2.0}}), expected)
            << vel.x << ", " << vel.y << ", " << vel.z;
    }

    // An NPC built without an entity has neither floor contact nor velocity to read, and the
    // conditions must answer false instead of following a null pointer.
    zNPCBase bare{nullptr};
    EXPECT_FALSE(Condition<zNPCBTIsOnGroundCondition>(&bare).Evaluate()) << "no body";
    EXPECT_FALSE(Condition<zNPCBTMovingCondition>(&bare, "Condition_NPC_Moving", {{"speed", 0.0}}).Evaluate());
}

TEST_F(zNPCBTConditionsTest, OffScreenAsksTheViewportOfTheLastHumanPlayer)
{
    // Viewport 0 looks along +Z from z -10 (the NPC at the origin in front of
    // it); viewport 1 from z 10 (the NPC behind it).
    for (zViewport& viewport : zViewportNS::viewports)
        viewport.zcam.camGroup = xCamGroup();
    Graphics::ScreenView view;
    // The viewports are initialised and refreshed before the cameras are placed, so that the
    // positions set below are the ones in force when the condition is evaluated.
    zViewportInit(view);
    Fixtures::RecordingTarget target;
    for (int i : {0, 1})
        zViewportGet3DViewport(i)->Refresh(&target);
    zViewportGetCamera(0).camGroup.mat.pos = {0, 0, -10};
    zViewportGetCamera(1).camGroup.mat.pos = {0, 0, 10};

    // Without players the answer falls back to viewport 0, whose camera at z -10 has the NPC ahead
    // of it.
    EXPECT_FALSE(Evaluate<zNPCBTOffScreenCondition>()) << "no player: viewport 0";
    AddPlayer(false, 1); // a person in viewport 0
    EXPECT_FALSE(Evaluate<zNPCBTOffScreenCondition>());
    // As the second player it gets viewport 1. That camera stands at z 10 looking towards +Z, so
    // the NPC at z 0 is behind it and counts as off screen.
    AddPlayer(false, 0); // a person in viewport 1, the last
    EXPECT_TRUE(Evaluate<zNPCBTOffScreenCondition>());
    // It has the highest index, so a search that ignored who plays would move on to viewport 2.
    AddPlayer(true, 3); // the computer's player does not count
    EXPECT_TRUE(Evaluate<zNPCBTOffScreenCondition>());
    // Moving the NPC to z 20 puts it 10 units ahead of the camera at z 10, and the answer flips
    // with the same players.
    npc->npcEntity->Model()->Mat.pos = {0, 0, 20};
    EXPECT_FALSE(Evaluate<zNPCBTOffScreenCondition>()) << "in front of viewport 1's camera";
}

TEST_F(zNPCBTConditionsTest, HitPointsCompareByTheRecordsOperator)
{
    zNPCCombat combat;
    combat.baseCombat.currentHitPoints = 7.5f;
    // Operator 1 is "greater", which 7.5 against 5 would satisfy, so only the missing combat
    // object makes this false.
    EXPECT_FALSE(Evaluate<zNPCBTHitPointCountCondition>("Condition_NPC_HitPointCount",
                                                        {{"value", 5}, {"compOperator", 1}}))
        << "no combat object";
    npc->npcCombat = &combat;
    // 7.5 against 5: =, >, <, >=, <=, != and an operator outside 0..5.
    const bool expected[] = {false, true, false, true, false, true, false};
    for (uint32_t op = 0; op <= 6; ++op)
        EXPECT_EQ(Evaluate<zNPCBTHitPointCountCondition>("Condition_NPC_HitPointCount",
                                                         {{"value", 5}, {"hitCount", 0}, {"compOperator", op}}),
                  expected[op])
            << "operator " << op;

    // With hitCount the first word names an integer variable: 7.5 > 5; the
    // same word as a number (21930) is above the hit points.
    constexpr uint32_t kLimit = 0x55AA;
    // The variable holds 5 while its key is 21930, so the two readings of the same record word
    // give opposite answers.
    client.blackboard.Register<int>(kLimit, 5, false);
    EXPECT_TRUE(Evaluate<zNPCBTHitPointCountCondition>("Condition_NPC_HitPointCount",
                                                       {{"value", kLimit}, {"hitCount", 1}, {"compOperator", 1}}));
    EXPECT_FALSE(Evaluate<zNPCBTHitPointCountCondition>("Condition_NPC_HitPointCount",
                                                        {{"value", kLimit}, {"hitCount", 0}, {"compOperator", 1}}));
    // Detaches the local combat object before it goes out of scope.
    npc->npcCombat = nullptr;
}

TEST_F(zNPCBTConditionsTest, CounterConditionsReadTheQuickTimeOutcome)
{
    // Without the component even the "none" condition is false, so a missing component is not the
    // same as status None.
    EXPECT_FALSE(Evaluate<zNPCBTCounterNoneCondition>()) << "no quick-time combat";
    EXPECT_FALSE(Evaluate<zNPCBTCounterSuccessCondition>());
    EXPECT_FALSE(Evaluate<zNPCBTCounterFailCondition>());
    // Local to the test, so the NPC's pointer to it is cleared at the end.
    zNPCQuickTimeCombat quick;
    npc->npcQuickTimeCombat = &quick;
    // Each status makes exactly one of the three conditions true. The status is told from the
    // attacker's side, so a failed attack is a successful counter and a successful attack a failed
    // one.
    const struct
    {
        eNPCCombatAttackStatus status;
        bool none, success, fail;
    } cases[] = {{eNPCCombatAttackStatus_None, true, false, false},
                 {eNPCCombatAttackStatus_Fail, false, true, false}, // the player's counter beat the attack
                 {eNPCCombatAttackStatus_Success, false, false, true}};
    for (const auto& c : cases)
    {
        quick.attackStatus = c.status;
        EXPECT_EQ(Evaluate<zNPCBTCounterNoneCondition>(), c.none) << c.status;
        EXPECT_EQ(Evaluate<zNPCBTCounterSuccessCondition>(), c.success) << c.status;
        EXPECT_EQ(Evaluate<zNPCBTCounterFailCondition>(), c.fail) << c.status;
    }
    npc->npcQuickTimeCombat = nullptr;
}

TEST_F(zNPCBTConditionsTest, TheConditionsThatNeverHoldAnswerFalseWhateverTheyRead)
{
    // A human player is made current and the NPC active, so the false answers below do not merely
    // come from empty input.
    zPlayer* person = AddPlayer(false, 1);
    Write(NPC_VAR_CURRENT_PLAYER, person);
    npc->activated = true;
    // A failure message names only the position in this array, counted from 0: 0 is the targetable
    // condition and 4 the swarm one. Adding an entry in the middle shifts the numbers after it.
    const bool answers[] = {
        Evaluate<zNPCBTPlayerIsTargetableCondition>("Condition_NPC_PlayerIsTargetable", {{"VariableName", 0}}),
        Evaluate<zNPCBTPlayerIsBeingAttackedCondition>("Condition_NPC_PlayerIsBeingAttacked", {{"VariableName", 0}}),
        Evaluate<zNPCBTCheckPlayerTypeCondition>("Condition_NPC_CheckPlayerType",
                                                 {{"playerType", 0}, {"varID", NPC_VAR_CURRENT_PLAYER}}),
        Evaluate<zNPCBTSpecialAbilityOnCondition>("Condition_NPC_SpecialAbilityOn", {{"type", 1}}),
        Evaluate<zNPCBTSwarmKilledByPlayerCondition>("Condition_NPC_Swarm_KilledByPlayer", {{"checkPlayer", 1}}),
        Evaluate<zNPCBTDistanceFromFloatingObjectCondition>(),
        Evaluate<zNPCBTInHearingAidRangeCondition>(),
        Evaluate<zNPCBTIsFloatingObjectActiveCondition>(),
        Evaluate<zNPCBTIsFloatingObjectValidCondition>(),
        Evaluate<zNPCBTLastLiveEnemyCondition>(),
    };
    for (size_t i = 0; i < std::size(answers); ++i)
        EXPECT_FALSE(answers[i]) << "condition " << i;
}

} // namespace zNPCBTConditionsTest
