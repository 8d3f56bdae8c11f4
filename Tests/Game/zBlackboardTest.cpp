// The blackboard: probing from the home slot, capacity, typed reads and writes,
// observers, persistence and reset.
#include "Game/zBlackboard.h"

#include "Core/x/xStrHash.h"
#include "Game/zGlobals.h"
#include "Tests/fixtures/BTWorld.h"

#include <gtest/gtest.h>

namespace {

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

// Counts the calls of one observer. The delegate keeps a pointer to its own Counter, so a Counter
// has to stay in place while it is registered and must not be copied.
struct Counter
{
    void Hit() { ++hits; }
    int hits = 0;
    zVariableObserver delegate = zVariableObserver::Member<Counter, &Counter::Hit>(this);
};

TEST_F(zBlackboardTest, KeysSharingAHomeSlotAreAllFound)
{
    // With 48 slots the home slot is key AND 47: 0, 16 and 64 all start at 0.
    for (uint32_t key : {0u, 16u, 64u})
        ASSERT_TRUE(board.Register<int>(key, static_cast<int>(key) + 1, false));
    // The value is key + 1, so each value tells its key apart, and key 0 gives 1, which can't be
    // mistaken for the 0 that v starts with.
    for (uint32_t key : {0u, 16u, 64u})
    {
        int v = 0;
        EXPECT_TRUE(board.Read(key, v)) << key;
        EXPECT_EQ(v, static_cast<int>(key) + 1) << key;
    }
    // Probing goes on to the next slot, so the keys lie in the order they were registered: 0 in
    // slot 0, 16 in slot 1, 64 in slot 2.
    EXPECT_EQ(board.FindSlot(0), 0);
    EXPECT_EQ(board.FindSlot(16), 1);
    EXPECT_EQ(board.FindSlot(64), 2);
}

TEST_F(zBlackboardTest, FortyEightVariablesFillTheTableAndTheFortyNinthFails)
{
    // The keys run from 7 to 336. The mask 47 has no bit for 16, so only 32 of the 48 slots can be
    // a home slot, and the table fills up only if probing goes through the other 16.
    for (uint32_t key = 1; key <= 48; ++key)
        ASSERT_TRUE(board.Register<int>(key * 7, 0, false)) << key;
    // 1000 is not a multiple of 7, so it is a new key. With no free slot the search must come to
    // an end and report failure, not go round for ever.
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
    // There is no conversion between the types: an int can't be read as a float, nor can the int 3
    // below be written to a float variable.
    EXPECT_FALSE(board.Read(health, f));
    EXPECT_FALSE(board.Write(speed, 3));
    EXPECT_TRUE(board.Write(health, 7));
    EXPECT_TRUE(board.Read(health, i));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(board.GetVariableType(speed), eVarType_F32);
    // A write to an unknown key fails; it doesn't register the variable.
    EXPECT_FALSE(board.Write(xStrHash("Missing"), 1));
}

TEST_F(zBlackboardTest, EveryWriteCallsEveryObserverChangedOrNot)
{
    board.Register<int>(5, 1, false);
    Counter a, b, ninth;
    board.RegisterVariableObserver(5, &a.delegate);
    board.RegisterVariableObserver(5, &b.delegate);
    for (int i = 0; i < 6; ++i)
        board.RegisterVariableObserver(5, &a.delegate); // the same delegate may be stored again
    board.RegisterVariableObserver(5, &ninth.delegate); // all 8 slots taken: silently not stored
    // The value is already 1, and the observers are called all the same.
    EXPECT_TRUE(board.Write(5, 1));
    // One registration plus six more make 7 calls. With b that fills the 8 places, which is why
    // ninth was left out.
    EXPECT_EQ(a.hits, 7);
    EXPECT_EQ(b.hits, 1);
    EXPECT_EQ(ninth.hits, 0);
    board.UnregisterVariableObserver(5, &b.delegate);
    board.Write(5, 1);
    EXPECT_EQ(b.hits, 1);
}

TEST_F(zBlackboardTest, ResetKeepsPersistentValues)
{
    board.Register<int>(1, 10, false);
    board.Register<int>(2, 20, true);
    board.Write(1, 11);
    board.Write(2, 21);
    // Goes back to the value given at registration for key 1, while key 2 was registered as
    // persistent and keeps its last write.
    board.Reset();
    int v = 0;
    board.Read(1u, v);
    EXPECT_EQ(v, 10);
    board.Read(2u, v);
    EXPECT_EQ(v, 21);
    // True means that the variable was found, not that its value changed. An unknown key, as with
    // 3 below, gives false.
    EXPECT_TRUE(board.ResetVariable(2));
    board.Read(2u, v);
    EXPECT_EQ(v, 21) << "a persistent variable keeps its value";
    EXPECT_FALSE(board.ResetVariable(3));
}

TEST_F(zBlackboardTest, ARepeatedKeyFindsTheFirstRegistration)
{
    board.Register<int>(9, 1, false);
    board.Register<float>(9, 2.0f, false);
    // Both registrations start probing at the same home slot, so a lookup meets the int first and
    // the float is never reached.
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
    // The pointer that comes back leads into out's own buffer, neither to params nor to the
    // blackboard. The reader's copy therefore stays good when the variable changes, as the reset
    // below does.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(out.dataPointer), out.eventDataBuffer);
    EXPECT_EQ(out.eventDataBuffer[2], 3);
    board.Reset();
    board.Read(4u, out);
    EXPECT_EQ(out.dataPointer, nullptr);
    EXPECT_EQ(out.eventID, 0u);
}

TEST_F(zBlackboardTest, PlayersComeFromTheJoinedPlayersOnly)
{
    // Made-up addresses that are compared and never followed.
    auto* p0 = reinterpret_cast<zPlayer*>(0x1000);
    // The globals are shared with every other test in the process, so they are put back at the
    // end.
    const zPlayerContainer saved = globals.players;
    globals.players = {};
    globals.players.playerArray[0] = p0;
    // In the array but beyond numPlayers, so index 1 must give null by the count and not by an
    // empty entry.
    globals.players.playerArray[1] = reinterpret_cast<zPlayer*>(0x2000);
    globals.players.numPlayers = 1;
    struct Case
    {
        uint32_t index;
        zPlayer* expected;
    };
    // 0xFFFFFFFF would be -1 as a signed number and pass a plain "less than" check, so the index
    // has to be compared unsigned.
    for (const Case c : {Case{0, p0}, Case{1, nullptr}, Case{4, nullptr}, Case{0xFFFFFFFF, nullptr}})
        EXPECT_EQ(zBlackboardPlayer(c.index), c.expected) << c.index;
    globals.players = saved;
}

} // namespace
