// The NPC behaviour client's variables and the behaviour manager: the client
// registers the 27 NPC variables with their types and first values; the
// manager starts the client's behaviour when attached or reset, exits it when
// detached, and turns six events into blackboard values (the hit and trap
// flags for one update), all ignored without a client.
#include "Game/NPC/zNPCBTManager.h"

#include "Core/x/xGlobals.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/Nav/zDirection.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zNPCBTManagerTest {

constexpr uint64_t kDirection = 0xD100000000000001ull;
constexpr uint32_t kHit = 0x00130037;

// Wires an NPC, its client and the manager together by hand but does not attach the manager. Each
// test calls AllAttached itself, so it can change the NPC or the blackboard first.
class zNPCBTManagerTest : public Fixtures::BTWorld
{
protected:
    void SetUp() override
    {
        BTWorld::SetUp();
        npc = std::make_unique<zNPCGeneric>(nullptr);
        // Some tests call the manager's SystemEvent directly, while others send through the NPC
        // with zEntEvent. For the latter the NPC is given its event function and its enabled flag
        // here.
        npc->eventFunc = zNPCBase::EventWrapper;
        npc->baseFlags = XBASE_ENABLED;
        client = zNPCBTClient::Create(npc.get(), 0);
        ASSERT_NE(client, nullptr);
        // The manager takes its client from this field when it is attached, so the field must be
        // set before AllAttached.
        npc->btClient = client;
        npc->npcLogic = &logic;
        logic.owner = npc.get();
    }
    void TearDown() override
    {
        // Runs after every test, including one that did not attach the manager and one that
        // already detached it, so Detached has to accept a manager without a client.
        logic.Detached(nullptr);
        // Members are destroyed in reverse order, the manager before the NPC. Clearing the pointer
        // keeps the NPC from holding a manager that is already gone.
        npc->npcLogic = nullptr;
        client->Exit(); // off the clients' list before its memory goes
        zBTClient::SceneExit();
        BTWorld::TearDown();
    }

    // Uses EXPECT and not ASSERT, because GoogleTest's fatal checks only work in functions that
    // return void. After a failed read the test goes on with a zero value, and the message gives
    // the key in hex.
    template <class T>
    T Read(uint32_t key)
    {
        T value{};
        EXPECT_TRUE(client->blackboard.Read(key, value)) << std::hex << key;
        return value;
    }

    Fixtures::LogicWorld world;
    std::unique_ptr<zNPCGeneric> npc;
    zNPCBTClient* client = nullptr;
    zNPCBTManager logic;
};

TEST_F(zNPCBTManagerTest, TheClientRegistersTheTwentySevenNPCVariables)
{
    const struct
    {
        const char* name;
        eVarType type;
    } variables[] = {
        {"NPC_VAR_CURRENT_DESTINATION", eVarType_xVec3},
        {"NPC_VAR_LOCKED_PLAYER", eVarType_zPlayerPtr},
        {"NPC_VAR_SPECIAL_ABILITY_PLAYER", eVarType_zPlayerPtr},
        {"NPC_VAR_MELEE_PLAYER", eVarType_zPlayerPtr},
        {"NPC_VAR_TARGET_MP", eVarType_xMovePointPtr},
        {"NPC_VAR_BADGE_POS", eVarType_xVec3},
        {"NPC_VAR_TRAP_POS", eVarType_xVec3},
        {"NPC_VAR_TRAP_TYPE", eVarType_S32},
        {"NPC_VAR_FLEE_POS", eVarType_xVec3},
        {"NPC_VAR_FLEE_DIR", eVarType_xVec3},
        {"NPC_VAR_CURRENT_PLAYER", eVarType_zPlayerPtr},
        {"NPC_VAR_HIT_EVENT_RECEIVED", eVarType_S32},
        {"NPC_VAR_TRAP_ENTER_EVENT_RECEIVED", eVarType_S32},
        {"NPC_VAR_TRAP_EXIT_EVENT_RECEIVED", eVarType_S32},
        {"NPC_VAR_CURRENT_PROJECTILE_ID", eVarType_S32},
        {"NPC_VAR_NEXT_TARGET_MP", eVarType_xMovePointPtr},
        {"NPC_VAR_PATH_SHIFT_PERCENT", eVarType_F32},
        {"NPC_VAR_NEED_COMBAT_CLEANUP", eVarType_S32},
        {"NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP", eVarType_S32},
        {"NPC_VAR_HIT_COUNT", eVarType_S32},
        {"NPC_VAR_ROTATE_TO_FACE_POS", eVarType_xVec3},
        {"NPC_VAR_SHAKE_COLLECTIBLES_1", eVarType_S32},
        {"NPC_VAR_SHAKE_COLLECTIBLES_2", eVarType_S32},
        {"NPC_VAR_TURRET_VARIANT_ROF_ENABLED", eVarType_S32},
        {"NPC_VAR_TURRET_SHOOT_CYCLE_COUNT", eVarType_S32},
        {"NPC_VAR_TURRET_SHOOT_CYCLE_DELAY", eVarType_F32},
        {"NPC_VAR_TURRET_SHOOT_DELAY", eVarType_F32},
    };
    // Counts the occupied slots, which catches a variable that was registered but is missing from
    // the table; the loop over the table alone would not notice it.
    int registered = 0;
    for (uint32_t i = 0; i < client->blackboard.size; ++i)
        registered += client->blackboard.variables[i] != nullptr;
    EXPECT_EQ(registered, 27);
    for (const auto& v : variables)
    {
        SCOPED_TRACE(v.name);
        const uint32_t key = xStrHash(v.name);
        // Fatal, because the switch below picks the type to read by from v.type, and a mismatch
        // would make those reads meaningless.
        ASSERT_EQ(client->blackboard.GetVariableType(key), v.type);
        switch (v.type)
        {
        // The parentheses around the braced value keep the macro from splitting it at its commas.
        case eVarType_xVec3: EXPECT_EQ(Read<xVec3>(key), (xVec3{0, 0, 0})); break;
        case eVarType_zPlayerPtr: EXPECT_EQ(Read<zPlayer*>(key), nullptr); break;
        case eVarType_xMovePointPtr: EXPECT_EQ(Read<xMovePoint*>(key), nullptr); break;
        case eVarType_F32: EXPECT_EQ(Read<float>(key), 0.0f); break;
        // The trap type is the one integer that does not start at 0; its -1 is what the test
        // without trap parameters expects to find.
        default: EXPECT_EQ(Read<int>(key), key == NPC_VAR_TRAP_TYPE ? -1 : 0); break;
        }
        const zVariableBase* variable = client->blackboard.Find(key);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->flags & zVariableBase::kPersistent, 0u);
    }
    // Asking for a key that was not registered gives the invalid type, and the constant below
    // still has to equal the hash of its own name.
    EXPECT_EQ(client->blackboard.GetVariableType(NPC_VAR_CURRENT_FLOATING_OBJECT), eVarType_Invalid)
        << "computed, not registered";
    EXPECT_EQ(NPC_VAR_CURRENT_FLOATING_OBJECT, xStrHash("NPC_VAR_CURRENT_FLOATING_OBJECT"));
}

// "Hit" holds for the one update after it: the post-update pass clears it; the
// trap flags too.
TEST_F(zNPCBTManagerTest, HitAndTrapFlagsHoldForOneUpdate)
{
    // Attaching also resets the blackboard, so it has to come before the events whose values are
    // checked.
    logic.AllAttached();
    EXPECT_EQ(logic.btClient, client);
    // Sent without parameters, since none of these three flags depends on them.
    for (uint32_t event : {kHit, uint32_t(eEventNPCTrapEnter), uint32_t(eEventNPCTrapExit)})
        EXPECT_TRUE(logic.SystemEvent(nullptr, npc.get(), event, nullptr));
    for (uint32_t key : {NPC_VAR_HIT_EVENT_RECEIVED, NPC_VAR_TRAP_ENTER_EVENT_RECEIVED, NPC_VAR_TRAP_EXIT_EVENT_RECEIVED})
        EXPECT_EQ(Read<int>(key), 1);
    // Run through the NPC and not on the manager, so this also covers the NPC passing its
    // post-update on to npcLogic.
    npc->PostUpdateAllComponents(1.0f / 60);
    for (uint32_t key : {NPC_VAR_HIT_EVENT_RECEIVED, NPC_VAR_TRAP_ENTER_EVENT_RECEIVED, NPC_VAR_TRAP_EXIT_EVENT_RECEIVED})
        EXPECT_EQ(Read<int>(key), 0);
}

// The trap's position and type come only with parameters; without them the
// flag alone is set.
TEST_F(zNPCBTManagerTest, ATrapEnterWithoutParametersSetsOnlyItsFlag)
{
    logic.AllAttached();
    EXPECT_TRUE(logic.SystemEvent(nullptr, npc.get(), eEventNPCTrapEnter, nullptr));
    EXPECT_EQ(Read<int>(NPC_VAR_TRAP_ENTER_EVENT_RECEIVED), 1);
    // Position and type still hold their first values, so the missing parameters were neither read
    // nor replaced by new defaults.
    EXPECT_EQ(Read<xVec3>(NPC_VAR_TRAP_POS), (xVec3{0, 0, 0}));
    EXPECT_EQ(Read<int>(NPC_VAR_TRAP_TYPE), -1);

    // Three big-endian floats at offsets 0, 4 and 8, then the type in the byte at offset 12. The
    // last three bytes stay zero: read as a big-endian 32-bit number, the type would come out as
    // 67108864 and not 4.
    unsigned char params[16] = {};
    Endian::StoreBig(params + 0, 1.5f);
    Endian::StoreBig(params + 4, -2.0f);
    Endian::StoreBig(params + 8, 3.0f);
    params[12] = 4;
    zEntEvent(nullptr, 0, npc.get(), eEventNPCTrapEnter, reinterpret_cast<Sext::EventAny*>(params), sizeof params,
              FE_YES);
    EXPECT_EQ(Read<xVec3>(NPC_VAR_TRAP_POS), (xVec3{1.5f, -2.0f, 3.0f}));
    EXPECT_EQ(Read<int>(NPC_VAR_TRAP_TYPE), 4);
}

TEST_F(zNPCBTManagerTest, TheFleePointTheMeleePlayerAndTheFinishersProjectile)
{
    logic.AllAttached();
    // The flee point: the direction object's place and heading.
    auto* direction = world.Add<zDirection>(
        kDirection, "Direction", {{"location", {{"x", 1}, {"y", 2}, {"z", 3}}}, {"direction", {{"yaw", 1.5707964f}}}});
    ASSERT_NE(direction, nullptr);
    // The object is set up before its UID is sent, since the event reads its place and heading.
    direction->Setup();
    Fixtures::SendWithUid(npc.get(), Util::EventId("NPC Set Flee Point"), kDirection);
    EXPECT_EQ(Read<xVec3>(NPC_VAR_FLEE_POS), (xVec3{1, 2, 3}));
    // The yaw is a quarter turn, pi/2, so the heading is (sin, cos) = (1, 0) in x and z. The
    // tolerance is needed because the cosine of the rounded angle is not exactly 0.
    const xVec3 dir = Read<xVec3>(NPC_VAR_FLEE_DIR);
    EXPECT_NEAR(dir.x, 1.0f, 1e-5f);
    EXPECT_NEAR(dir.z, 0.0f, 1e-5f);
    // A UID that matches nothing in the world must leave the earlier point in place and not reset
    // it to zero.
    Fixtures::SendWithUid(npc.get(), Util::EventId("NPC Set Flee Point"), 0xD1000000000000EEull);
    EXPECT_EQ(Read<xVec3>(NPC_VAR_FLEE_POS), (xVec3{1, 2, 3})) << "no such object: nothing";

    // The melee player: only a player sender, as the blackboard's player.
    xBase sender(nullptr);
    sender.baseType = kPlayerOGType;
    // Answers for index 1 only. The manager has to find the sender's index and use it to pick the
    // player; code that simply took the first slot would fail here.
    struct OnePlayer final : zPlayerQueriesNone
    {
        xBase* Player(int index) const override { return index == 1 ? object : nullptr; }
        xBase* object = nullptr;
    } players;
    players.object = &sender;
    zSetPlayerQueries(&players);
    // Stands for the player by address alone; the test compares the pointer and does not look
    // behind it.
    alignas(8) unsigned char playerObject[8] = {};
    auto* blackboardPlayer = reinterpret_cast<zPlayer*>(playerObject);
    // Two players, so that slot 1 lies within the valid range.
    xglobals->players.numPlayers = 2;
    xglobals->players.playerArray[1] = blackboardPlayer;
    EXPECT_TRUE(logic.SystemEvent(&sender, npc.get(), eEventNPCMeleePlayer, nullptr));
    EXPECT_EQ(Read<zPlayer*>(NPC_VAR_MELEE_PLAYER), blackboardPlayer);
    xBase stranger(nullptr);
    // Cleared first, so a null after the next event shows that nothing was written. The event
    // still returns true: it counts as handled even when its sender is no player.
    client->blackboard.Write<zPlayer*>(NPC_VAR_MELEE_PLAYER, nullptr);
    EXPECT_TRUE(logic.SystemEvent(&stranger, npc.get(), eEventNPCMeleePlayer, nullptr));
    EXPECT_EQ(Read<zPlayer*>(NPC_VAR_MELEE_PLAYER), nullptr) << "not a player";
    // The player slot and the query object point to locals of this test, so both globals must be
    // reset before it returns.
    xglobals->players.playerArray[1] = nullptr;
    xglobals->players.numPlayers = 0;
    zSetPlayerQueries(nullptr);

    // "Combat Finisher": the projectile id of its parameters, when there are any.
    unsigned char id[4];
    // Event parameters are big-endian: 77 is stored as the bytes 00 00 00 4D.
    Endian::StoreBig(id, int32_t(77));
    zEntEvent(nullptr, 0, npc.get(), Util::EventId("Combat Finisher"), reinterpret_cast<Sext::EventAny*>(id), 4,
              FE_YES);
    EXPECT_EQ(Read<int>(NPC_VAR_CURRENT_PROJECTILE_ID), 77);
    // Without parameters the earlier 77 has to survive; the event must not write a default ID.
    zEntEvent(nullptr, 0, npc.get(), Util::EventId("Combat Finisher"), nullptr, 0, FE_YES);
    EXPECT_EQ(Read<int>(NPC_VAR_CURRENT_PROJECTILE_ID), 77);

    // Other events are not the logic's.
    EXPECT_FALSE(logic.SystemEvent(nullptr, npc.get(), Util::EventId("Open"), nullptr));
}

TEST_F(zNPCBTManagerTest, WithoutAClientAllSixEventsAreIgnored)
{
    // Only the NPC's pointer is cleared. The fixture keeps its own, so the blackboard can still be
    // read below and TearDown can still shut the client down.
    npc->btClient = nullptr;
    logic.AllAttached();
    EXPECT_EQ(logic.btClient, nullptr);
    // Real parameters are passed, so a false result comes from the missing client and not from a
    // missing record.
    unsigned char params[16] = {};
    for (uint32_t event :
         {kHit, uint32_t(eEventNPCTrapEnter), uint32_t(eEventNPCTrapExit), Util::EventId("NPC Set Flee Point"),
          uint32_t(eEventNPCMeleePlayer), Util::EventId("Combat Finisher")})
        EXPECT_FALSE(logic.SystemEvent(nullptr, npc.get(), event, reinterpret_cast<Sext::EventAny*>(params)))
            << std::hex << event;
    EXPECT_EQ(Read<int>(NPC_VAR_HIT_EVENT_RECEIVED), 0) << "the client's blackboard is untouched";
    // Nothing is checked after these two calls: they only have to return without touching the null
    // client.
    logic.PostUpdate(1.0f / 60);
    logic.Update(1.0f / 60);
}

// Attached, the manager resets the client and starts its behaviour; detached,
// it exits it and lets go.
TEST_F(zNPCBTManagerTest, TheManagerStartsTheBehaviourAndExitsItWhenDetached)
{
    // Written before attaching, so the 0 read afterwards proves a reset and not just an untouched
    // first value.
    client->blackboard.Write(NPC_VAR_HIT_COUNT, 5);
    logic.AllAttached();
    EXPECT_EQ(Read<int>(NPC_VAR_HIT_COUNT), 0) << "reset";
    client->blackboard.Write(NPC_VAR_HIT_COUNT, 5);
    // Resetting while attached clears the blackboard in the same way, hence the second write of 5.
    logic.Reset(nullptr);
    EXPECT_EQ(Read<int>(NPC_VAR_HIT_COUNT), 0);
    // The manager drops only its own pointer. It does not own the client, which the NPC keeps and
    // TearDown still exits.
    logic.Detached(nullptr);
    EXPECT_EQ(logic.btClient, nullptr);
    EXPECT_EQ(npc->btClient, client) << "the NPC keeps its client";
}

} // namespace zNPCBTManagerTest
