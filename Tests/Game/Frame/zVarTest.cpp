// Game variables: the numbered table and its callbacks (the scene, timers,
// counters, references, players and languages), and the named text variables
// with their case-blind look-up and the button pictures per controller.
#include "Core/x/xCounter.h"
#include "Core/x/xEntLayer.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xST.h"
#include "Core/x/xTimer.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zReference.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zVar.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zVarTest {

using Fixtures::LogicWorld;
using json = nlohmann::json;

// Runs the callback stored in the numbered row and hands it `object`, which stays null for
// variables that read no object. A number without a row fails the test and gives 0xDEAD, so the
// null row is not followed and the remaining checks still run.
uint32_t Var(uint32_t number, void* object = nullptr)
{
    const zVarEntry* row = zVarEntryFind(number);
    EXPECT_NE(row, nullptr) << number;
    return row ? row->varCB(object) : 0xDEADu;
}

// A null from var_text becomes "(null)". That keeps an unknown name apart from a known variable
// whose text is empty, and a std::string must not be built from a null pointer.
std::string Text(const char* name)
{
    const char* text = var_text({name, static_cast<uint32_t>(std::strlen(name))});
    return text ? text : "(null)";
}

// Makes `id` (four characters) the current scene for as long as it lives.
class CurrentScene
{
public:
    // Taking the array by reference fixes its length at compile time: four characters plus the
    // terminator. A shorter or longer literal does not compile.
    explicit CurrentScene(const char (&id)[5])
    {
        // The first character lands in the top byte, so "SL03" becomes 0x534C3033. Each character
        // is widened before its shift, which keeps the arithmetic unsigned.
        scene_.sceneID = static_cast<uint32_t>(id[0]) << 24 | static_cast<uint32_t>(id[1]) << 16 |
                         static_cast<uint32_t>(id[2]) << 8 | static_cast<uint32_t>(id[3]);
        globals.sceneCur = &scene_;
    }
    // Puts back null, not the scene that was current before. Two of these must therefore not be
    // nested, as the inner one would leave the outer one without its scene.
    ~CurrentScene() { globals.sceneCur = nullptr; }

private:
    zScene scene_;
};

// A player 0 whose action, hit points and power-up the test sets.
class FakePlayers : public zPlayerQueriesNone
{
public:
    explicit FakePlayers(xBase* player) : player_(player) { zSetPlayerQueries(this); }
    // Unregisters on the way out, so the global player queries do not keep pointing at a destroyed
    // object.
    ~FakePlayers() override { zSetPlayerQueries(nullptr); }

    xBase* Player(int index) const override { return index == 0 ? player_ : nullptr; }
    uint64_t ThisPlayerID() const override { return player_ ? player_->id : 0; }
    int PlayerTagIndex(uint32_t tag) const override { return tag == 0x48455230 ? 2 : -1; }
    // The object is ignored here and in the next two queries. When a variable reads 0 for a
    // non-player, that 0 has to come from the variable's own type check, not from this class.
    int CurrentActionID(const xBase*) const override { return action; }
    float CurrentHitPoints(const xBase*) const override { return hitPoints; }
    int PowerupState(const xBase*) const override { return powerup; }
    // Both outputs are filled whatever the index. The return value alone says that player 1 has no
    // hit points, and the empty HealthP2 text depends on it.
    bool CombatHitPoints(int index, float& current, float& maximum) const override
    {
        current = hitPoints;
        maximum = 5.0f;
        return index == 0;
    }
    bool ModelPosition(int index, xVec3& position) const override
    {
        // Fractions and a negative value tell truncation from the other roundings: -2.7 must print
        // as -2, where flooring or rounding would give -3.
        position = {1.9f, -2.7f, 300.2f};
        return index == 0;
    }
    bool IsHidden(int) const override { return false; }
    int ViewportIndex(int) const override { return 0; }
    bool CheatMode(int) const override { return false; }

    int action = -1;
    float hitPoints = 5.0f;
    int powerup = 0;

private:
    xBase* player_;
};

TEST(zVarEntryTable, Holds65RowsInTheStoredOrderAndNoRowForTheGaps)
{
    std::vector<uint32_t> numbers;
    // The walk has no count to go by and stops at the first row without a callback, so the table
    // must end with such a row.
    for (const zVarEntry* row = zVarEntryTable; row->varCB; ++row)
        numbers.push_back(row->entry);
    // An assertion that stops the test, because the indexed reads and the slice below would run
    // past the end of a shorter vector.
    ASSERT_EQ(numbers.size(), 65u);
    EXPECT_EQ(zVarEntryTable[65].entry, 0u);
    EXPECT_EQ(zVarEntryTable[65].varCB, nullptr);
    EXPECT_EQ(numbers[22], 32u) << "row 23 holds number 32, before 29, 30 and 31";
    // Takes positions 19 to 25, the end being exclusive. Numbers do not follow positions here, so
    // a look-up that used the number as an index, or searched as if the table were sorted, would
    // find the wrong row.
    EXPECT_EQ((std::vector<uint32_t>(numbers.begin() + 19, numbers.begin() + 26)),
              (std::vector<uint32_t>{25, 26, 27, 32, 29, 30, 31}));
    // Number 0 is the telling one: the closing row carries it too, and a search must not return
    // that row.
    for (const uint32_t missing : {0u, 20u, 21u, 22u, 23u, 24u, 28u, 72u})
        EXPECT_EQ(zVarEntryFind(missing), nullptr) << missing;
    for (const uint32_t constant : {17u, 18u})
        EXPECT_EQ(Var(constant), 1u) << constant;
    for (const uint32_t constant : {33u, 37u, 39u, 42u, 61u, 63u, 65u, 71u})
        EXPECT_EQ(Var(constant), 0u) << constant;
}

TEST(zVar, TheSceneVariablesReadTheCurrentScenesId)
{
    struct Case
    {
        const char id[5];
        // The letter's place in the alphabet, A being 1, which makes S 19.
        uint32_t letter;
        // A hundred times the letter, plus ten times the third character and the fourth, each less
        // '0'. "SL03" gives 1900 + 0 + 3 = 1903. Letters go through the same sum: "MNUS" gives
        // 1300 + 370 + 35 = 1705.
        uint32_t room;
        uint32_t isMenu;
        const char* text;
    } const cases[] = {
        {"SL03", 19, 1903, 0, "SL03"},
        {"sL03", 19, 1903, 0, "sL03"}, // a lower-case first letter counts as upper case
        {"A912", 1, 112, 0, "A912"},   // the second character is not used
        {"MNUS", 13, 1300 + 10 * ('U' - '0') + ('S' - '0'), 1, "MNUS"},
        {"WMNS", 23, 2300 + 10 * ('N' - '0') + ('S' - '0'), 1, "WMNS"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        CurrentScene scene(c.id);
        EXPECT_EQ(Var(3), c.letter);
        EXPECT_EQ(Var(4), c.room);
        EXPECT_EQ(Var(10), c.isMenu);
        EXPECT_EQ(Text("CurrentScene"), c.text);
    }
    // The start menu is the one the ini names.
    const uint32_t startMenu = SCENE_ID_MNU_START;
    // The start menu's id is a changeable global, so it is saved first and put back after the
    // loop. With "FEMN" in its place "MNUS" stops being a menu, while "WMNS" counts as one under
    // both settings.
    SCENE_ID_MNU_START = Util::FourCC("FEMN");
    const struct
    {
        char id[5];
        uint32_t isMenu;
    } menus[] = {{"FEMN", 1}, {"MNUS", 0}, {"WMNS", 1}};
    for (const auto& menu : menus)
    {
        CurrentScene scene(menu.id);
        EXPECT_EQ(Var(10), menu.isMenu) << menu.id;
    }
    SCENE_ID_MNU_START = startMenu;
    // Without a scene every scene variable is 0 and the text empty.
    EXPECT_EQ(Var(3), 0u);
    EXPECT_EQ(Var(4), 0u);
    EXPECT_EQ(Text("CurrentScene"), "");
}

TEST(zVar, TimersCountersAndReferencesAreReadFromTheObjectGiven)
{
    LogicWorld world;
    auto* timer = world.Add<xTimer>(0x100, "Timer", {{"Value", 2.7}});
    auto* counter = world.Add<xCounter>(0x200, "Counter", {{"Value", -3}});
    auto* reference = world.Add<zReference>(0x300, "Reference");
    // The pointers are dereferenced from here on, so a failed creation has to end the test.
    ASSERT_TRUE(timer && counter && reference);

    // The timer already holds 2.7 seconds, yet both timer variables read 0 until its state is 1.
    EXPECT_EQ(Var(8, timer), 0u) << "a stopped timer";
    EXPECT_EQ(Var(9, timer), 0u);
    timer->state = 1;
    // Variable 8 gives whole seconds, cut and not rounded: 2.7 reads as 2, not 3. Variable 9 gives
    // the same time in milliseconds.
    EXPECT_EQ(Var(8, timer), 2u);
    EXPECT_EQ(Var(9, timer), 2700u);
    timer->secondsLeft = -0.01f;
    EXPECT_EQ(Var(8, timer), 0u) << "time just gone below 0";
    // -0.01 seconds is -10 milliseconds, which would wrap to 4294967286 as an unsigned number. The
    // variable has to stop at 0 instead.
    EXPECT_EQ(Var(9, timer), 0u);

    // The count keeps its bits when it turns unsigned: 2^32 - 3 = 4294967293.
    EXPECT_EQ(Var(5, counter), 4294967293u) << "-3 as an unsigned number";
    // A count of -3 gives 0 and a count of 1 gives 1, so variable 38 is more than a test for a
    // non-zero count.
    EXPECT_EQ(Var(38, counter), 0u);
    counter->count = 1;
    EXPECT_EQ(Var(38, counter), 1u);

    // Variable 12 is 1 while the reference points at nothing and turns 0 once it has a current
    // object.
    EXPECT_EQ(Var(12, reference), 1u);
    reference->current = counter;
    EXPECT_EQ(Var(12, reference), 0u);
    EXPECT_EQ(Var(6, counter), 1u);
    counter->baseFlags = 0;
    EXPECT_EQ(Var(6, counter), 0u);

    // Visibility is the entity's own flag; an object that is no entity has none.
    g_xEntLayer.isVisible = [](const xBase* object) { return object->id == 0x200; };
    // The hook above would call object 0x200 visible. The answer is still 0, because the entity
    // flag has to be set before the hook's answer counts.
    EXPECT_EQ(Var(7, counter), 0u) << "no entity";
    counter->baseFlags |= XBASE_ENTITY;
    EXPECT_EQ(Var(7, counter), 1u);
    timer->baseFlags |= XBASE_ENTITY;
    EXPECT_EQ(Var(7, timer), 0u) << "a hidden entity";
    // The hook table is global, so it is emptied before the next test can meet this lambda.
    g_xEntLayer = {};
    counter->baseFlags &= static_cast<uint16_t>(~XBASE_ENTITY);

    // A missing object reads 0; an object of another type reads 0, reported.
    for (const uint32_t number : {5u, 6u, 7u, 8u, 9u, 12u, 38u})
        EXPECT_EQ(Var(number), 0u) << number;
    EXPECT_EQ(Var(8, counter), 0u);
    EXPECT_EQ(Var(12, timer), 0u);
    // The report names the variable, the type it wants, the object's id as sixteen hex digits and
    // the type found. The counter was handed to the timer variable 8 just above.
    EXPECT_NE(world.reports.find("variable 8 reads a Timer, but object 0x0000000000000200 is a Counter"),
              std::string::npos)
        << world.reports;
}

TEST(zVar, PlayerVariablesAskThePlayersAndAreZeroForAnythingElse)
{
    LogicWorld world;
    // A player-typed object (no player class exists yet: the type is all the test needs).
    xBase* player = world.Add(0x100, "Counter");
    player->typeID = kPlayerOGType;
    // Made from the same class as the player, so the type number is what sets the two apart for
    // the variables.
    xBase* notPlayer = world.Add(0x200, "Counter");
    // Declared after the world and so destroyed before it: the queries are unregistered while the
    // player object still exists.
    FakePlayers players(player);

    struct Case
    {
        int action;
        // An action sets at most one of these: 14 falling, 15 dashing, 0 idling, 2 running, 4
        // slipping. -1 sets none.
        uint32_t falling, dashing, idling, running, slipping;
    } const cases[] = {
        {-1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {2, 0, 0, 0, 1, 0},
        {4, 0, 0, 0, 0, 1},  {14, 1, 0, 0, 0, 0}, {15, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        players.action = c.action;
        // The order must match `want` below. 28 is skipped because the table has no such row.
        const uint32_t got[] = {Var(26, player), Var(27, player), Var(29, player), Var(30, player), Var(31, player)};
        const uint32_t want[] = {c.falling, c.dashing, c.idling, c.running, c.slipping};
        // Copied into vectors so that the elements are compared; two plain arrays would be
        // compared by address.
        EXPECT_EQ(std::vector<uint32_t>(std::begin(got), std::end(got)),
                  std::vector<uint32_t>(std::begin(want), std::end(want)));
        for (const uint32_t number : {26u, 27u, 29u, 30u, 31u})
            EXPECT_EQ(Var(number, notPlayer), 0u) << number;
    }

    // The limit is inclusive: 2.0 hit points count as low, 2.01 do not.
    for (const auto& [hp, low] : {std::pair{2.0f, 1u}, {2.01f, 0u}, {0.5f, 1u}})
    {
        players.hitPoints = hp;
        EXPECT_EQ(Var(25, player), low) << hp;
    }
    players.powerup = 1;
    EXPECT_EQ(Var(32, player), 1u);
    EXPECT_EQ(Var(32, notPlayer), 0u);

    globals.playerTag[0] = 0x48455230;
    EXPECT_EQ(Var(14), 2u);
    globals.playerTag[0] = 0;
    // Tag 0 is unknown to the players, who answer -1, and that reads as 0xFFFFFFFF once unsigned.
    EXPECT_EQ(Var(14), 0xFFFFFFFFu);

    players.hitPoints = 1.5f;
    EXPECT_EQ(Text("HealthP1"), "P1: 1.50/5.00");
    EXPECT_EQ(Text("HealthP2"), "") << "no second player";
    EXPECT_EQ(Text("PlayerPosition"), "1,-2,300");
}

TEST(zVar, LanguageVariablesFollowTheLocalisation)
{
    struct Case
    {
        const char* code;
        uint32_t number;
        uint32_t value;
    } const cases[] = {
        {"EN_US", 16, 1}, {"EN_US", 43, 1}, {"EN_GB", 16, 1}, {"FR", 16, 0}, {"FR", 51, 1},
        {"DE", 47, 1},    {"DE", 51, 0},    {"JA", 44, 1},    {"UK", 60, 1},
    };
    // Copied into a string of its own, so the code to restore does not depend on storage that the
    // calls below may change.
    const std::string before = xSTGetLocalizationCode();
    for (const Case& c : cases)
    {
        xSTSetLocalizationCode(c.code);
        EXPECT_EQ(Var(c.number), c.value) << c.code << " " << c.number;
    }
    xSTSetLocalizationCode(before.c_str());
}

TEST(zVarText, NamesAreFoundWithoutCaseAndUnknownNamesGiveNull)
{
    for (const char* name : {"UIskipText", "uiskiptext", "UISKIPTEXT", "uIsKiPtExT"})
        EXPECT_EQ(Text(name), "{i:MNU_NAVHELP_SUBTITLES_BINK_R}") << name;
    // The row's address is compared, not its text. Two rows whose names differ by case alone would
    // fail here, since a look-up can return just one of them. The name is printed from pointer and
    // size, with no reliance on a terminator.
    for (const var_type& row : vars)
        EXPECT_EQ(find_var(row.name), &row) << std::string(row.name.text, row.name.size);
    EXPECT_EQ(Text("NoSuchVariable"), "(null)");
    EXPECT_EQ(Text(""), "(null)");
    EXPECT_EQ(Text("ActivePad"), "P?");
    EXPECT_EQ(Text("MCMaxSpace"), "24");
    EXPECT_EQ(Text("MCMinSpace"), "6");
    EXPECT_EQ(Text("TrophyError"), "18");
    // Empty text, not "(null)": the variable exists and has nothing to say.
    EXPECT_EQ(Text("MissingPad"), "") << "no controller is missing";
    EXPECT_EQ(Text("UIAcceptImage"), "{i:UI_ACCEPT_IMAGE_DEFAULT}");
    // The flag switches the picture's ending from DEFAULT to FLIPPED. It is a global, so it is
    // cleared again at the end for later tests.
    globals.acceptButtonFlipped = true;
    EXPECT_EQ(Text("UICancelImage"), "{i:UI_CANCEL_IMAGE_FLIPPED}");
    globals.acceptButtonFlipped = false;
}

TEST(zVarText, ButtonPicturesFollowTheControllerInUse)
{
    TRC::TRCPadManager& pads = TRC::trcModule.trcPadManager;
    // The player sits on port 1, which lets the cases tell a look at the player's port from a look
    // at port 0.
    globals.playerPort = 1;
    struct Case
    {
        const char* what;
        // The port that gets the accessory; -1 leaves all ports bare.
        int port;
        int type;
        // Chooses the array to fill: the remembered accessories when true, the present ones when
        // false.
        bool previous;
        const char* name;
        const char* text;
    } const cases[] = {
        {"no extension", -1, 0, false, "UIWiiActionJump", "{i:IMG_BUTTON_A_R}"},
        {"Classic on the player's port", 1, TRC::AccessoryType_Classic, false, "UIWiiActionJump",
         "{i:IMG_BUTTON_B_C}"},
        {"Classic on port 0, not the player's", 0, TRC::AccessoryType_Classic, false, "UIWiiActionJump",
         "{i:IMG_BUTTON_A_R}"},
        {"GameCube on port 0", 0, TRC::AccessoryType_GameCube, false, "UIWiiActionJump", "{i:IMG_BUTTON_A_GC}"},
        {"GameCube on the player's port is not tested first", 1, TRC::AccessoryType_GameCube, false,
         "UIWiiActionJump", "{i:IMG_BUTTON_A_R}"},
        {"GameCube on the player's port for a current button", 1, TRC::AccessoryType_GameCube, false,
         "UIWiiCurrentX", "{i:IMG_BUTTON_X_GC}"},
        {"both left-stick names", 1, TRC::AccessoryType_Classic, false, "UIWiiLeftStickText", "{i:IMG_BUTTON_LS_C}"},
        {"the remembered activity", 0, TRC::AccessoryType_Classic, true, "UIWiiPreviousY", "{i:IMG_BUTTON_Y_C}"},
        {"the remembered activity is not the present one", 0, TRC::AccessoryType_Classic, false, "UIWiiPreviousY",
         "{i:IMG_BUTTON_Y_R}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both arrays are cleared before each case, or an accessory from the row before would
        // still take part in the choice.
        for (int port = 0; port < TRC::TRCPadManager::kPortCount; ++port)
            pads.accessoryEnabled[port] = pads.lastAccessoryEnabled[port] = 0;
        if (c.port >= 0)
            (c.previous ? pads.lastAccessoryEnabled : pads.accessoryEnabled)[c.port] = c.type;
        EXPECT_EQ(Text(c.name), c.text);
    }
    // The pad manager and the player's port are shared with other tests, so the accessories and
    // the port are cleared once more after the last case.
    for (int port = 0; port < TRC::TRCPadManager::kPortCount; ++port)
        pads.accessoryEnabled[port] = pads.lastAccessoryEnabled[port] = 0;
    globals.playerPort = -1;
}

} // namespace zVarTest
