// The cheats: their bits, the unlocked set, what each effect does and when
// saving is allowed.
#include "Core/x/xCounter.h"
#include "Core/x/xStrHash.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace zCheatTest {

// The hero's powerup states the cheat asks for.
class PowerupPlayers : public zGamePlayersStandIn
{
public:
    // Every request is kept in order, repeats included, so a test can compare the whole sequence
    // and not just the last state.
    void SetHeroPowerupState(int state) override { states.push_back(state); }
    std::vector<int> states;
};

class zCheatFixture : public ::testing::Test
{
protected:
    // The recorder is installed after the services reset and before zCheatInit, so whatever the
    // init asks of the hero lands in it. The list is emptied last, so each test sees only its own
    // requests.
    void SetUp() override
    {
        zGameServicesReset();
        zSceneResetBWSwitch();
        g_game.players = &players;
        zCheatInit();
        players.states.clear();
    }
    // g_game.players points at a member of this fixture, so the cheats are cleared while that
    // member still exists, and the services are reset last.
    void TearDown() override
    {
        zCheatInit();
        zSceneResetBWSwitch();
        zGameServicesReset();
    }

    PowerupPlayers players;
};

TEST_F(zCheatFixture, EachCheatIndexNamesItsBitFromTheTopDown)
{
    for (int cheat = 0; cheat < eCheat_Count; ++cheat)
    {
        SCOPED_TRACE(cheat);
        // Starting each pass with both masks empty lets the checks compare the whole mask with a
        // single bit.
        zCheatInit();
        zCheatProcess(cheat, true);
        // The stored mask and the flags answer run in opposite directions: for cheat 2 the mask
        // holds 0x20, while zCheatGetCheatFlags returns 4.
        EXPECT_EQ(gGameCheats, 0x80 >> cheat);
        EXPECT_EQ(zCheatGetCheatFlags(), 1 << cheat);
        EXPECT_FALSE(zCheatIsCheatUnlocked(cheat)) << "switching on does not unlock";
        zCheatUnlock(cheat);
        EXPECT_EQ(gGameCheatsUnlocked, 0x80 >> cheat);
        EXPECT_TRUE(zCheatIsCheatUnlocked(cheat));
        zCheatProcess(cheat, false);
        EXPECT_EQ(gGameCheats, 0);
        EXPECT_TRUE(zCheatIsCheatUnlocked(cheat)) << "switching off keeps it unlocked";
    }
    // Indices that name no cheat change nothing.
    zCheatInit();
    // 8 is the first index past the mask's lowest bit, since 0x80 >> 7 is 1; -1 and 255 cover a
    // negative index and the largest byte.
    for (int cheat : {-1, 8, 255})
    {
        zCheatProcess(cheat, true);
        zCheatUnlock(cheat);
        EXPECT_FALSE(zCheatIsCheatUnlocked(cheat));
    }
    EXPECT_EQ(gGameCheats, 0);
    EXPECT_EQ(gGameCheatsUnlocked, 0);
}

TEST_F(zCheatFixture, SavingIsForbiddenWhileLevelsStrengthOrTheBuffAreCheated)
{
    for (int cheat = 0; cheat < eCheat_Count; ++cheat)
    {
        zCheatInit();
        zCheatProcess(cheat, true);
        // Each cheat is tried alone from a cleared state, so the loop also proves that the others
        // leave saving allowed.
        const bool forbids = cheat == eCheat_UnlockAllLevel || cheat == eCheat_TumbelBuffMode ||
                             cheat == eCheat_SuperStrongMode;
        EXPECT_EQ(zCheatGetSaveAllowed(), !forbids) << cheat;
    }
}

TEST_F(zCheatFixture, TheBuffCheatBuffsTheHeroAndSwitchingItOffReturnsItToNoPowerup)
{
    // Unlocking also switches the cheat on, which gives the first 1 in the list; switching off
    // adds the 0 and switching on again the last 1.
    zCheatUnlock(eCheat_TumbelBuffMode);
    zCheatProcess(eCheat_TumbelBuffMode, false);
    zCheatProcess(eCheat_TumbelBuffMode, true);
    EXPECT_EQ(players.states, (std::vector<int>{1, 0, 1}));
    EXPECT_FALSE(zCheatGetSaveAllowed());
}

TEST_F(zCheatFixture, BlackAndWhiteTurnsThePictureGreyAndBack)
{
    zCheatProcess(eCheat_BlackWhite, true);
    EXPECT_FALSE(globals.BWSwitchReversed);
    EXPECT_FLOAT_EQ(globals.BWSwitchTime, 1.0f);
    zCheatProcess(eCheat_BlackWhite, false);
    EXPECT_TRUE(globals.BWSwitchReversed) << "back to colour within a second";
    zSceneResetBWSwitch(); // the switch back has run
    // Unlocking starts the switch to grey as well, without a call to zCheatProcess.
    zCheatUnlock(eCheat_BlackWhite);
    EXPECT_FALSE(globals.BWSwitchReversed);
    // Removing every cheat takes colour back too, allows damage and achievements.
    globals.settings.TakeDamage = 0;
    // Damage and achievements are first put in the state the removal must undo, so the checks
    // below show that it wrote them.
    achievmentsAllowed = false;
    // Unlike switching a single cheat off, this also empties the unlocked set.
    zCheatRemoveAll();
    EXPECT_TRUE(globals.BWSwitchReversed);
    EXPECT_EQ(globals.settings.TakeDamage, 1u);
    EXPECT_TRUE(achievmentsAllowed);
    EXPECT_EQ(gGameCheats | gGameCheatsUnlocked, 0);
}

TEST_F(zCheatFixture, TheLevelAndNuggetCheatsSetTheirCounters)
{
    Fixtures::LogicWorld world;
    const struct
    {
        uint64_t uid;
        const char* name;
        int count;
    } counters[] = {
        {0x41, "GlobalPuckAttackCounterReference", 0},
        {0x42, "GlobalSpinAttackCounterReference", 3},
        {0x43, "COLLECTIBLE_HAPPY_POINT_COUNTER_reference", 37},
    };
    std::vector<xCounter*> made;
    for (const auto& c : counters)
    {
        made.push_back(world.Add<xCounter>(c.uid, "Counter", {{"Value", c.count}}));
        ASSERT_NE(made.back(), nullptr);
        // The cheats are given no uid or pointer, so the counters have to be found by these names.
        world.Name(c.uid, c.name);
    }
    zCheatUnlock(eCheat_UnlockAllLevel);
    EXPECT_EQ(made[0]->count, 1) << "an attack not yet had is given";
    EXPECT_EQ(made[1]->count, 3) << "one already had stays";
    zCheatUnlock(eCheat_AddHappyNuggets);
    // The cheat adds 500 to what is there: 37 + 500 = 537.
    EXPECT_EQ(made[2]->count, 537);
    zCheatProcess(eCheat_AddHappyNuggets, false);
    EXPECT_EQ(made[2]->count, 537) << "switching off takes none away";
    // The nugget bit went with the switch-off, while the level cheat is still on from its unlock
    // alone.
    EXPECT_EQ(gGameCheats, zCheatBit_unlockAllLevel);
}

} // namespace zCheatTest
