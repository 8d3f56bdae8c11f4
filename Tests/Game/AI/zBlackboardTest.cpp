// The blackboard: probing from the home slot, capacity, typed reads and writes,
// observers, persistence and reset, and the stored payload write.
#include "Game/AI/zBlackboard.h"

#include "Core/x/xStrHash.h"
#include "Game/Frame/zGlobals.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {

using json = nlohmann::json;

// Gives each test its own board, set up for 48 slots once the base fixture is ready. ASSERT stops
// SetUp if the table can't be taken, since nothing in the tests means anything without it.
class zBlackboardTest : public Fixtures::BTWorld
{
protected:
    void SetUp() override
    {
        Fixtures::BTWorld::SetUp();
        ASSERT_TRUE(board.Init(zBlackboard::kClientSlots));
    }

    zBlackboard board;
};

struct Counter
{
    void Hit() { ++hits; }
    int hits = 0;
    // Bound to this object's address, so a Counter must stay where it is while a write may still
    // call it. A copied Counter would carry a delegate that counts into the original.
    zVariableObserver delegate = zVariableObserver::Member<Counter, &Counter::Hit>(this);
};

TEST_F(zBlackboardTest, KeysSharingAHomeSlotAreAllFound)
{
    // With 48 slots the home slot is key AND 47: 0, 16 and 64 all start at 0.
    for (uint32_t key : {0u, 16u, 64u})
        ASSERT_TRUE(board.Register<int>(key, static_cast<int>(key) + 1, false));
    // Each variable holds its key plus 1 (1, 17 and 65), so a probe that stopped at the wrong slot
    // would give a wrong value, and a read that stored nothing would leave 0.
    for (uint32_t key : {0u, 16u, 64u})
    {
        int v = 0;
        EXPECT_TRUE(board.Read(key, v)) << key;
        EXPECT_EQ(v, static_cast<int>(key) + 1) << key;
    }
    // Registration order decides the slots: key 0 takes slot 0, key 16 finds it taken and moves to
    // 1, and key 64 passes both and lands in 2.
    EXPECT_EQ(board.FindSlot(0), 0);
    EXPECT_EQ(board.FindSlot(16), 1);
    EXPECT_EQ(board.FindSlot(64), 2);
}

TEST_F(zBlackboardTest, FortyEightVariablesFillTheTableAndTheFortyNinthFails)
{
    // The keys are the multiples of 7 from 7 to 336, all different, so 48 registrations need 48
    // slots.
    for (uint32_t key = 1; key <= 48; ++key)
        ASSERT_TRUE(board.Register<int>(key * 7, 0, false)) << key;
    // 1000 is not a multiple of 7, so this is a new key and not a repeat. The refusal must leave
    // no trace: its type stays invalid and a read of it fails.
    EXPECT_FALSE(board.Register<int>(1000, 0, false));
    EXPECT_EQ(board.GetVariableType(1000), eVarType_Invalid);
    int v = 0;
    EXPECT_FALSE(board.Read(1000u, v));
    // Slots 16 to 31 are reached only by probing, and are found all the same.
    for (uint32_t key = 1; key <= 48; ++key)
        EXPECT_TRUE(board.Read(key * 7, v)) << key;
}

TEST_F(zBlackboardTest, ReadsAndWritesMustMatchTheType)
{
    const uint32_t health = xStrHash("Health"), speed = xStrHash("Speed");
    board.Register<int>(health, 10, false);
    board.Register<float>(speed, 2.5f, false);
    float f = 0.0f;
    int i = 0;
    // The stored type must match the argument's exactly; an int is not converted to a float on the
    // way out. The write below fails for the same reason, as the literal 3 is an int.
    EXPECT_FALSE(board.Read(health, f));
    EXPECT_FALSE(board.Write(speed, 3));
    EXPECT_TRUE(board.Write(health, 7));
    EXPECT_TRUE(board.Read(health, i));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(board.GetVariableType(speed), eVarType_F32);
    // A write answers false for a key that was not registered, so a variable has to be registered
    // before its first write.
    EXPECT_FALSE(board.Write(xStrHash("Missing"), 1));
}

TEST_F(zBlackboardTest, EveryWriteCallsEveryObserverChangedOrNot)
{
    board.Register<int>(5, 1, false);
    Counter a, b, ninth;
    board.RegisterVariableObserver(5, &a.delegate);
    board.RegisterVariableObserver(5, &b.delegate);
    // Six more entries for a, after one each for a and b, fill the 8 observer slots: a holds 7 of
    // them and b holds 1.
    for (int i = 0; i < 6; ++i)
        board.RegisterVariableObserver(5, &a.delegate); // the same delegate may be stored again
    board.RegisterVariableObserver(5, &ninth.delegate); // all 8 slots taken: silently not stored
    // Writes the value the variable already has. The hits below therefore show that observers hear
    // of writes, not of changes, and that a delegate is called once for each slot it holds.
    EXPECT_TRUE(board.Write(5, 1));
    EXPECT_EQ(a.hits, 7);
    EXPECT_EQ(b.hits, 1);
    EXPECT_EQ(ninth.hits, 0);
    board.UnregisterVariableObserver(5, &b.delegate);
    board.Write(5, 1);
    EXPECT_EQ(b.hits, 1);
}

TEST_F(zBlackboardTest, ResetKeepsPersistentValues)
{
    // The last argument marks a variable as persistent: key 1 is not, key 2 is. Both are then
    // written away from their defaults, so a reset that does nothing can be told from one that
    // works.
    board.Register<int>(1, 10, false);
    board.Register<int>(2, 20, true);
    board.Write(1, 11);
    board.Write(2, 21);
    board.Reset();
    int v = 0;
    board.Read(1u, v);
    EXPECT_EQ(v, 10);
    board.Read(2u, v);
    EXPECT_EQ(v, 21);
    // The answer says whether the key exists, not whether the value changed: key 2 gives true
    // although it keeps 21, and the unregistered key 3 gives false.
    EXPECT_TRUE(board.ResetVariable(2));
    board.Read(2u, v);
    EXPECT_EQ(v, 21) << "a persistent variable keeps its value";
    EXPECT_FALSE(board.ResetVariable(3));
}

TEST_F(zBlackboardTest, ARepeatedKeyFindsTheFirstRegistration)
{
    // The int is registered first and a lookup stops there, so the float under the same key does
    // not show.
    board.Register<int>(9, 1, false);
    board.Register<float>(9, 2.0f, false);
    EXPECT_EQ(board.GetVariableType(9), eVarType_S32);
}

TEST_F(zBlackboardTest, EventDataCopiesIntoItsOwnBuffer)
{
    board.Register<zVariableEventData>(4, zVariableEventData{}, false);
    uint8_t params[64] = {1, 2, 3};
    zVariableEventData in;
    in.eventID = 77;
    in.dataPointer = reinterpret_cast<Sext::EventAny*>(params);
    ASSERT_TRUE(board.Write(4, in));
    zVariableEventData out;
    ASSERT_TRUE(board.Read(4u, out));
    EXPECT_EQ(out.eventID, 77u);
    // The pointer read back leads into out's own buffer, neither to params nor to the buffer of
    // in, so out stays usable after those are gone. The third byte, 3, shows that the contents
    // came along with the pointer.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(out.dataPointer), out.eventDataBuffer);
    EXPECT_EQ(out.eventDataBuffer[2], 3);
    // The registered default was empty event data, so a reset must clear both the pointer and the
    // id.
    board.Reset();
    board.Read(4u, out);
    EXPECT_EQ(out.dataPointer, nullptr);
    EXPECT_EQ(out.eventID, 0u);
}

TEST_F(zBlackboardTest, PlayersComeFromTheJoinedPlayersOnly)
{
    // Made-up addresses that are only compared, never followed.
    auto* p0 = reinterpret_cast<zPlayer*>(0x1000);
    const zPlayerContainer saved = globals.players;
    globals.players = {};
    globals.players.playerArray[0] = p0;
    // The second place is filled but numPlayers is 1, so index 1 must give null: the count
    // decides, not what the array holds.
    globals.players.playerArray[1] = reinterpret_cast<zPlayer*>(0x2000);
    globals.players.numPlayers = 1;
    struct Case
    {
        uint32_t index;
        zPlayer* expected;
    };
    // 0xFFFFFFFF would be -1 as a signed int and pass a plain "less than numPlayers" test, so the
    // index has to be compared as unsigned.
    for (const Case c : {Case{0, p0}, Case{1, nullptr}, Case{4, nullptr}, Case{0xFFFFFFFF, nullptr}})
        EXPECT_EQ(zBlackboardPlayer(c.index), c.expected) << c.index;
    // The globals outlive this test. The checks above are EXPECT and not ASSERT, so a failure
    // still reaches this line.
    globals.players = saved;
}

// The payload write, on payloads written by the tools. Every case starts from
// the same variables: Count (int, default 10, holding 12), Other (int 3), Speed
// (float 2.5), Pos (xVec3), Id (uid) and Target (a player, holding P1), with
// one player joined.
class zBlackboardPayloadTest : public zBlackboardTest
{
protected:
    void SetUp() override
    {
        zBlackboardTest::SetUp();
        saved_ = globals.players;
        globals.players = {};
        globals.players.playerArray[0] = kP1;
        globals.players.numPlayers = 1;
        ASSERT_TRUE(board.Register<int>(kCount, 10, false));
        // Count holds 12 over a default of 10, so a case can tell "reset" (10) from "left alone"
        // (12).
        ASSERT_TRUE(board.Write(kCount, 12));
        ASSERT_TRUE(board.Register<int>(kOther, 3, false));
        ASSERT_TRUE(board.Register<float>(kSpeed, 2.5f, false));
        ASSERT_TRUE(board.Register<xVec3>(kPos, xVec3{}, false));
        Sext::uid none{};
        ASSERT_TRUE(board.Register<Sext::uid>(kId, none, false));
        // Target starts as P1 and not null, so a case that writes null has something to change.
        ASSERT_TRUE(board.Register<zPlayer*>(kTarget, kP1, false));
    }
    void TearDown() override
    {
        globals.players = saved_;
        zBlackboardTest::TearDown();
    }

    // Turns the JSON into a binary record, fixes it up and hands it to the board's payload write,
    // whose answer it returns. The check is EXPECT because gtest's ASSERT can't be used in a
    // function that returns a value.
    bool Write(const json& payload)
    {
        Fixtures::RecordBlob blob("BlackboardWritePayload", payload);
        std::string error;
        EXPECT_TRUE(blob.Fix("BlackboardWritePayload", &error)) << error;
        return board.Write(&blob.As<Sext::BlackboardWritePayload>());
    }

    // A failed read is reported with its key and gives a zero value, so the caller's own
    // comparison may fail as well.
    template <class T>
    T Value(uint32_t key) const
    {
        T v{};
        EXPECT_TRUE(board.Read(key, v)) << key;
        return v;
    }

    // A Value payload of one type: {"type": ..., member: value}.
    static json ValuePayload(uint32_t to, const char* type, const char* member, const json& value)
    {
        return {{"WriteTo", to},
                {"SourceType", "eSourceType_Value"},
                {"Value", {{"VariableTypeUnion", {{"type", type}, {member, value}}}}}};
    }
    // nlohmann::json makes an object of a braced list whose elements are all pairs starting with a
    // string; otherwise it makes an array. The nested braces here and in the case table depend on
    // that.
    static json Numeric(const char* how, const json& value) { return {{"WriteType", how}, {"Value", value}}; }
    static json Copy(uint32_t from, uint32_t to)
    {
        return {{"WriteTo", to}, {"SourceType", "eSourceType_Variable"}, {"Variable", {{"VariableName", from}}}};
    }

    // const rather than constexpr, because a reinterpret_cast is not allowed in a constant
    // expression.
    static inline zPlayer* const kP1 = reinterpret_cast<zPlayer*>(0x1000);
    static constexpr uint32_t kCount = xStrHash("Count"), kOther = xStrHash("Other"), kSpeed = xStrHash("Speed"),
                              kPos = xStrHash("Pos"), kId = xStrHash("Id"), kTarget = xStrHash("Target"),
                              kMissing = xStrHash("Missing");

private:
    zPlayerContainer saved_{};
};

TEST_F(zBlackboardPayloadTest, EachSourceAndTypeWritesAsItSays)
{
    struct Case
    {
        const char* what;
        json payload;
        bool answer;
        // Runs after the write. The lambdas capture by reference, so they read the board as it is
        // then, not as it was when the table was built.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"SetTo stores the integer", ValuePayload(kCount, "eBlackboardVariableType_Integer", "Integer",
                                                   Numeric("eNumericWriteType_SetTo", 7)),
         true, [&] { EXPECT_EQ(Value<int>(kCount), 7); }},
        {"Increment adds to the integer", ValuePayload(kCount, "eBlackboardVariableType_Integer", "Integer",
                                                        Numeric("eNumericWriteType_Increment", 5)),
         true, [&] { EXPECT_EQ(Value<int>(kCount), 17); }},
        {"Increment on a missing key creates nothing",
         ValuePayload(kMissing, "eBlackboardVariableType_Integer", "Integer",
                      Numeric("eNumericWriteType_Increment", 1)),
         false, [&] { EXPECT_EQ(board.GetVariableType(kMissing), eVarType_Invalid); }},
        {"Increment adds to the float", ValuePayload(kSpeed, "eBlackboardVariableType_Float", "Float",
                                                      Numeric("eNumericWriteType_Increment", 0.5)),
         true, [&] { EXPECT_EQ(Value<float>(kSpeed), 3.0f); }},
        {"a float into an int variable fails", ValuePayload(kCount, "eBlackboardVariableType_Float", "Float",
                                                             Numeric("eNumericWriteType_SetTo", 1.5)),
         false, [&] { EXPECT_EQ(Value<int>(kCount), 12); }},
        {"a boolean is 1 in an int variable", ValuePayload(kCount, "eBlackboardVariableType_Boolean", "Boolean",
                                                            {{"Value", true}}),
         true, [&] { EXPECT_EQ(Value<int>(kCount), 1); }},
        {"player None writes null", ValuePayload(kTarget, "eBlackboardVariableType_Player", "Player",
                                                  {{"Value", "ePlayerType_None"}}),
         true, [&] { EXPECT_EQ(Value<zPlayer*>(kTarget), nullptr); }},
        {"a player who has not joined writes null", ValuePayload(kTarget, "eBlackboardVariableType_Player", "Player",
                                                                  {{"Value", "ePlayerType_P2"}}),
         true, [&] { EXPECT_EQ(Value<zPlayer*>(kTarget), nullptr); }},
        {"a vector's three floats", ValuePayload(kPos, "eBlackboardVariableType_Vector3", "Vector3",
                                                  {{"x", 1}, {"y", -2}, {"z", 3.5}}),
         true, [&] {
             const xVec3 v = Value<xVec3>(kPos);
             // 1, -2 and 3.5 are exact in a float, so plain equality is enough.
             EXPECT_EQ(v.x, 1.0f);
             EXPECT_EQ(v.y, -2.0f);
             EXPECT_EQ(v.z, 3.5f);
         }},
        {"a uid", ValuePayload(kId, "eBlackboardVariableType_UID", "UID", "0x0000000100000042"), true,
         [&] { EXPECT_EQ(Value<Sext::uid>(kId).Get(), 0x100000042ull); }},
        {"event data resets the destination", ValuePayload(kCount, "eBlackboardVariableType_EventData", "EventData",
                                                            json::object()),
         true, [&] { EXPECT_EQ(Value<int>(kCount), 10); }},
        {"Reset resets the destination", {{"WriteTo", kCount}, {"SourceType", "eSourceType_Reset"}}, true,
         [&] { EXPECT_EQ(Value<int>(kCount), 10); }},
        {"Reset of a missing key", {{"WriteTo", kMissing}, {"SourceType", "eSourceType_Reset"}}, false, [] {}},
        {"a copy between ints", Copy(kOther, kCount), true, [&] { EXPECT_EQ(Value<int>(kCount), 3); }},
        {"a copy from a float to an int fails", Copy(kSpeed, kCount), false,
         [&] { EXPECT_EQ(Value<int>(kCount), 12); }},
        {"a copy between missing keys fails", Copy(kMissing, xStrHash("Absent")), false, [] {}},
        {"an unknown source fails", {{"WriteTo", kCount}, {"SourceType", 7}}, false,
         [&] { EXPECT_EQ(Value<int>(kCount), 12); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // gtest has already run SetUp, so this TearDown pairs with it, and the SetUp of the last
        // case pairs with gtest's own TearDown. Init runs again on the same board and must drop
        // the old variables: six more for each case would soon overrun 48 slots.
        TearDown();
        SetUp();
        EXPECT_EQ(Write(c.payload), c.answer);
        c.check();
    }
}

TEST_F(zBlackboardPayloadTest, ACopyRunsTheDestinationsObserversAndAnIncrementWraps)
{
    Counter count, other;
    board.RegisterVariableObserver(kCount, &count.delegate);
    board.RegisterVariableObserver(kOther, &other.delegate);
    ASSERT_TRUE(Write(Copy(kOther, kCount)));
    // Checked before the direct write below, which calls the same observer again.
    EXPECT_EQ(count.hits, 1);
    EXPECT_EQ(other.hits, 0) << "the source is only read";

    // INT_MAX + 1 must give INT_MIN, 2147483647 to -2147483648. Signed overflow is undefined in
    // C++, so the increment can't rely on a plain int addition for this.
    ASSERT_TRUE(board.Write(kCount, INT_MAX));
    ASSERT_TRUE(Write(ValuePayload(kCount, "eBlackboardVariableType_Integer", "Integer",
                                   Numeric("eNumericWriteType_Increment", 1))));
    EXPECT_EQ(Value<int>(kCount), INT_MIN) << "stored arithmetic wraps as the console's does";
}

} // namespace
