// The player framework's one seam: a whole set installed into every place the
// game reaches the players through, refused whole when any part is wrong, the
// stand-in put back everywhere, and the stand-in's one line at start-up.
#include "Core/x/xGameServices.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zPlayerResources.h"
#include "Game/Services/zPlayerServices.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The one player (never looked into).
xBase* const s_player = reinterpret_cast<xBase*>(uintptr_t{0x9000});

// Index 0 gives the one player and any other index gives null. Whatever else the queries are asked
// is answered by the base class.
class OnePlayer : public zPlayerQueriesNone
{
public:
    xBase* Player(int index) const override { return index == 0 ? s_player : nullptr; }
};

class PacksLoading : public zPlayerResourcesNone
{
public:
    bool LoadVAPStep(uint32_t) override { return false; }
};

class Frame : public zGamePlayersStandIn
{
};

// The save, load and duty functions do nothing because the tests look only at whether they are
// installed, not at what they do. They still have to exist, since a set with a missing function is
// refused.
void SaveNothing(xSerial*) {}
void LoadNothing(xSerial*, bool) {}
void Duty(zScene*, float) {}

const zPlayerDuty kDuties[] = {{SCENE_DUTY_RESET_PLAYERS, Duty}, {SCENE_DUTY_EXIT_PLAYER_FRAMEWORK, Duty}};

class zPlayerServicesTest : public ::testing::Test
{
protected:
    // Keeps a copy of the scene duties as they were before the test, because the tests install and
    // remove duties in state that outlives them.
    void SetUp() override { duties_ = zSceneSaveDuties(); }
    void TearDown() override
    {
        // The set points at members of this fixture, so it has to come out before they are
        // destroyed. This also runs when a test has removed the set itself or never got one
        // installed.
        zPlayerServicesRemove();
        zSceneRestoreDuties(duties_);
        zGameServicesReset();
    }

    // Builds a fresh, valid set on each call, so a test can spoil its copy without touching the
    // next one. The values are given by position and must follow the order of the members of
    // zPlayerServices; the closing 2 is the length of kDuties.
    zPlayerServices Whole()
    {
        return {&queries_,   &resources_,  &frame_,      [] { return 1; }, [](int) { return false; },
                [](int, xBase*) {}, SaveNothing, LoadNothing, SaveNothing, LoadNothing,
                kDuties,     2};
    }

    // Every place holds the stand-in.
    static void ExpectStandInEverywhere()
    {
        EXPECT_TRUE(zPlayerServicesStandIn());
        EXPECT_EQ(zPlayers().Player(0), nullptr);
        EXPECT_TRUE(zPlayerResourcesLoadVAPStep(1));
        EXPECT_EQ(g_game.players, g_gameStandIns.players);
        EXPECT_EQ(g_sceneCalls.playerCount, nullptr);
        EXPECT_EQ(g_sceneCalls.playerIsDead, nullptr);
        EXPECT_EQ(g_sceneCalls.placePlayer, nullptr);
        EXPECT_FALSE(zSavePartInstalled(SAVE_PART_PLAYER_INVENTORY));
        EXPECT_FALSE(zSavePartInstalled(SAVE_PART_HERO_MAX_HP));
        for (const zPlayerDuty& duty : kDuties)
            EXPECT_FALSE(zSceneDutyInstalled(duty.duty)) << g_sceneDutyTable[duty.duty].name;
    }

    OnePlayer queries_;
    PacksLoading resources_;
    Frame frame_;
    zSceneDutySet duties_{};
};

TEST_F(zPlayerServicesTest, OneInstallFillsEveryPlaceAndRemovalPutsTheStandInBack)
{
    // Checks the starting state first, so that the differences found below can only come from the
    // install.
    ExpectStandInEverywhere();
    ASSERT_TRUE(zPlayerServicesInstall(Whole()));

    EXPECT_FALSE(zPlayerServicesStandIn());
    EXPECT_EQ(zPlayers().Player(0), s_player);
    EXPECT_FALSE(zPlayerResourcesLoadVAPStep(1)) << "the installed packs answer";
    EXPECT_EQ(g_game.players, &frame_);
    // Asserted rather than expected because the next line calls through this pointer.
    ASSERT_NE(g_sceneCalls.playerCount, nullptr);
    EXPECT_EQ(g_sceneCalls.playerCount(), 1);
    EXPECT_NE(g_sceneCalls.playerIsDead, nullptr);
    EXPECT_NE(g_sceneCalls.placePlayer, nullptr);
    EXPECT_TRUE(zSavePartInstalled(SAVE_PART_PLAYER_INVENTORY));
    EXPECT_TRUE(zSavePartInstalled(SAVE_PART_HERO_MAX_HP));
    for (const zPlayerDuty& duty : kDuties)
        EXPECT_TRUE(zSceneDutyInstalled(duty.duty)) << g_sceneDutyTable[duty.duty].name;

    zPlayerServicesRemove();
    ExpectStandInEverywhere();
}

TEST_F(zPlayerServicesTest, AFaultySetIsRefusedWholeAndNamed)
{
    const zPlayerDuty physicsDuty[] = {{SCENE_DUTY_EXIT_PHYSICS_WORLD, Duty}};
    const zPlayerDuty twice[] = {{SCENE_DUTY_RESET_PLAYERS, Duty}, {SCENE_DUTY_RESET_PLAYERS, Duty}};
    // Each case breaks one thing in an otherwise whole set and gives a piece of the report the
    // refusal must contain. The functions are held in std::function because some of them capture
    // the duty arrays above, which a plain function pointer could not do.
    const struct
    {
        const char* what;
        std::function<void(zPlayerServices&)> spoil;
        const char* report;
    } cases[] = {
        {"no queries", [](zPlayerServices& s) { s.queries = nullptr; }, "the queries, the player packs"},
        {"no frame", [](zPlayerServices& s) { s.frame = nullptr; }, "the queries, the player packs"},
        {"no scene call", [](zPlayerServices& s) { s.placePlayer = nullptr; }, "a call of the scene is missing"},
        {"no save reader", [](zPlayerServices& s) { s.loadHeroMaxHP = nullptr; }, "save parts is missing"},
        {"another owner's duty", [&](zPlayerServices& s) { s.duties = physicsDuty; s.dutyCount = 1; },
         "a duty is not one of the players'"},
        {"a duty without function",
         [](zPlayerServices& s) {
             // Static because the set keeps a pointer to the array after the lambda has returned
             // and is installed only then.
             static const zPlayerDuty empty[] = {{SCENE_DUTY_RESET_PADS, nullptr}};
             s.duties = empty;
             s.dutyCount = 1;
         },
         "a duty is not one of the players' or has no function"},
        {"a duty listed twice", [&](zPlayerServices& s) { s.duties = twice; s.dutyCount = 2; },
         "installed already"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixtures::ReportCapture reports;
        zPlayerServices services = Whole();
        c.spoil(services);
        EXPECT_FALSE(zPlayerServicesInstall(services));
        EXPECT_NE(reports.text.find(c.report), std::string::npos) << reports.text;
        // Repeated after every refusal to show that nothing of the set stayed behind. With the
        // duty listed twice, for example, the first of the two entries must not remain installed
        // either.
        ExpectStandInEverywhere();
    }

    // A duty of the players that has a function already, and a second set.
    ASSERT_TRUE(zSceneInstallDuty(SCENE_DUTY_RESET_PLAYERS, SCENE_OWNER_PLAYERS, Duty));
    {
        // The set itself is whole this time; the conflict lies in the duty table, where the reset
        // duty was filled just above.
        Fixtures::ReportCapture reports;
        EXPECT_FALSE(zPlayerServicesInstall(Whole()));
        EXPECT_NE(reports.text.find("a duty of the players has a function already"), std::string::npos)
            << reports.text;
        // ExpectStandInEverywhere would fail at this point, since it wants the reset duty empty
        // and this test has filled it by hand.
        EXPECT_TRUE(zPlayerServicesStandIn());
    }
    // Frees the duty installed by hand; otherwise the next install would be refused for the same
    // reason as the last.
    zSceneRemoveDuties(SCENE_OWNER_PLAYERS);
    ASSERT_TRUE(zPlayerServicesInstall(Whole()));
    Fixtures::ReportCapture reports;
    EXPECT_FALSE(zPlayerServicesInstall(Whole()));
    EXPECT_NE(reports.text.find("installed already"), std::string::npos) << reports.text;
    EXPECT_EQ(g_game.players, &frame_) << "the first set stays";
}

TEST_F(zPlayerServicesTest, TheStandInSaysSoInOneLine)
{
    {
        Fixtures::ReportCapture reports;
        zPlayerServicesReport();
        // Compares the whole text, newline included, so any further line in the report would fail
        // the test.
        EXPECT_EQ(reports.text,
                  "qx: the game runs without the player framework: no players, pad input or player "
                  "packs; the players' save parts are written as zeros and their scene duties left out\n");
    }
    // The player framework brings its services and its players' combat.
    ASSERT_TRUE(zPlayerServicesInstall(Whole()));
    class PlayersCombat final : public zPlayerCombat
    {
    public:
        bool IsDead(xBase*) override { return false; }
        bool Damage(xBase*, const zCombatDamageInfo&) override { return true; }
        zCombat* GetCombat(xBase*) override { return nullptr; }
        int AttackID(const xBase*) override { return 0; }
        void ImpartAcceleration(xBase*, const xVec3&) override {}
    } playersCombat;
    g_playerCombat.Install(&playersCombat);
    Fixtures::ReportCapture reports;
    // Both reports go into one capture, so the checks below search the two together.
    zPlayerServicesReport();
    zGameServicesReport();
    // Takes the local object out of the seam while it still exists. The reports above were made
    // with it installed, and their text is already captured.
    g_playerCombat.Install(nullptr);
    EXPECT_EQ(reports.text.find("the player framework"), std::string::npos) << reports.text;
    // The test's services keep the stand-ins' defaults (so they still count as
    // standing in); the full combat set does not.
    EXPECT_EQ(reports.text.find("the players' damage, deaths and combat objects"), std::string::npos) << reports.text;
    EXPECT_NE(reports.text.find("the players' answers to the core's questions"), std::string::npos) << reports.text;
}

} // namespace
