// The player roster: the scene mapping of the game ini (defaults, unknown
// tags, cut values, the room for 80 keys), which scenes use the same players,
// the current scene, the character and template look-ups by tag, creation by
// animation-set type through the kinds' create functions, the hand-over to the
// game's list, the loading of the packs and the player template.
#include "Tests/Game/Players/PlayerWorld.h"

#include "Core/x/xAnimSet.h"
#include "Engine/Util/FourCC.h"
#include "Game/Combat/zCombat.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Players/zPlayerTemplate.h"
#include "Schema/Sext/NPC.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/ParsedIni.h"
#include "Tests/fixtures/ReportCapture.h"

#include <string>

namespace PlayerTests {
namespace {

using Util::FourCC;

// The numbers a roster entry stores for the tags PLYS, PLYP, PLYH, PLYB and PLYT, in that order.
// The same numbers select a kind's create function.
constexpr uint32_t kHero = 0, kVillain = 1, kHub = 2, kBoard = 3, kShooting = 4;

// A roster that has read the ini text.
struct ParsedRoster
{
    // The ini is declared before the roster, so it is built first and is ready when the body
    // parses it. It also lives as long as the roster does.
    explicit ParsedRoster(const std::string& text) : ini(text) { roster.ParseScenePlayerMapping(ini.get()); }
    Fixtures::ParsedIni ini;
    zPlayerRoster roster;
};

// A record without an object header, registered under its type's key.
void RegisterRecord(Fixtures::LogicWorld& world, uint64_t uid, const char* type, const nlohmann::json& record)
{
    // The record type gives both the layout for writing and the key for registering. An unknown
    // type ends the helper early, which a fatal assertion can do only in a function that returns
    // nothing.
    const Schema::RecordType* recordType = Schema::FindRecordType(type);
    ASSERT_NE(recordType, nullptr) << type;
    world.RegisterBytes(uid, recordType->key, Tools::WriteRecord(*recordType, record));
}

// Only the first count entries of the fixed array are in use, so only those are copied for the
// comparison.
std::vector<uint32_t> Kinds(const zPlayerResourcesSceneEntry& entry)
{
    return {entry.players, entry.players + entry.count};
}

TEST(zPlayerRoster, AMappingValueNamesTheSceneThenUpToFourKnownTags)
{
    // After the scene id the text is read in groups of four characters, with spaces before a group
    // skipped. The second row shows that case does not matter and that no space is needed between
    // groups.
    const struct
    {
        const char* value;
        uint32_t scene;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {"SL01 PLYS PLYP", FourCC("SL01"), {kHero, kVillain}},
        {"  hb01plysplyh", FourCC("HB01"), {kHero, kHub}},
        {"SL02 PLYS XXXX PLYT", FourCC("SL02"), {kHero, kShooting}},  // the unknown tag's four characters skipped
        {"SL03 PLYSX PLYB", FourCC("SL03"), {kHero}},                  // "X PL" is no tag, "YB" is cut short
        {"SL04 PLYS PLYS PLYP PLYB PLYT", FourCC("SL04"), {kHero, kHero, kVillain, kBoard}}, // four at most
        {"SL05 PLY", FourCC("SL05"), {}},                              // a tag cut short ends the value
        {"SL06", FourCC("SL06"), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Every row starts from an empty entry, so kinds from the row before cannot remain in it.
        zPlayerResourcesSceneEntry entry{};
        ASSERT_TRUE(zPlayerRoster::ParseMappingValue(c.value, true, entry));
        EXPECT_EQ(entry.sceneID, c.scene);
        EXPECT_EQ(Kinds(entry), c.kinds);
    }
    zPlayerResourcesSceneEntry entry{};
    // Two characters cannot fill a scene id, so the parse fails. A scene id without tags succeeds
    // with no players, as the SL06 row shows.
    EXPECT_FALSE(zPlayerRoster::ParseMappingValue(" SL", true, entry)) << "no whole scene id";
    // The flag says whether a scene id comes first. Without it the first four characters are
    // already a tag, so "plyp" gives the villain.
    ASSERT_TRUE(zPlayerRoster::ParseMappingValue("plyp plys", false, entry));
    EXPECT_EQ(Kinds(entry), (std::vector<uint32_t>{kVillain, kHero})) << "the default has no scene id";
}

TEST(zPlayerRoster, AnUnknownTagIsSaidOnceAndItsSlotTakesTheDefaultsKind)
{
    // In the first row the unknown tag is in slot 0, where the default has PLYS, so the hero fills
    // it and PLYP keeps slot 1. In the second it is in slot 1, which the default lacks, so PLYP
    // moves up into it. The report numbers players from 1.
    const struct
    {
        const char* value;
        std::vector<uint32_t> kinds;
        const char* said; // the end of the one line
    } cases[] = {
        // The default maps the hero to slot 1: the villain stays player 2.
        {"LEVE QQQQ PLYP", {kHero, kVillain}, "'QQQQ', which no player kind has; it is left out, and player 1 is the "
                                               "default mapping's PLYS\n"},
        // The default has no second player: the tag is left out.
        {"LEVE PLYS QQQQ PLYP", {kHero, kVillain}, "'QQQQ', which no player kind has; it is left out\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The capture must be in place before the roster is made, since the report comes while its
        // constructor parses the ini.
        Fixtures::ReportCapture reports;
        ParsedRoster parsed(std::string("ScenePlayerMappingDefault = PLYS\nScenePlayerMapping = ") + c.value + "\n");
        EXPECT_EQ(Kinds(parsed.roster.GetSceneEntry(FourCC("LEVE"))), c.kinds);
        const std::string head = std::string("qx09.ini: the \"ScenePlayerMapping\" value \"") + c.value +
                                 "\" names the player pack " + c.said;
        // The whole captured text is compared, so a second report would fail this as well.
        EXPECT_EQ(reports.text, head);
    }
}

TEST(zPlayerRoster, AScenesEntryIsItsMappingOrTheDefault)
{
    ParsedRoster parsed("ScenePlayerMappingDefault = PLYS\n"
                        "ScenePlayerMapping = SL01 PLYS PLYP\n"
                        "ScenePlayerMapping = SL02 PLYP PLYS\n"
                        "ScenePlayerMapping = SL01 PLYT\n");
    const zPlayerRoster& roster = parsed.roster;
    // The repeated SL01 key takes up an entry of its own, hence three, but the look-up stops at
    // the first match and PLYT is never reached.
    EXPECT_EQ(roster.SceneEntryCount(), 3);
    EXPECT_EQ(Kinds(roster.GetSceneEntry(FourCC("SL01"))), (std::vector<uint32_t>{kHero, kVillain}))
        << "the first entry of a scene";
    // An unmapped scene gets the default entry itself. Its id reads DFLT and not the id asked for,
    // so a caller can tell the two apart.
    EXPECT_EQ(roster.GetSceneEntry(FourCC("SL09")).sceneID, FourCC("DFLT"));
    EXPECT_EQ(Kinds(roster.GetSceneEntry(FourCC("SL09"))), (std::vector<uint32_t>{kHero}));
    EXPECT_EQ(roster.GetScenePlayerCount(FourCC("SL02")), 2u);
}

TEST(zPlayerRoster, ScenesUseTheSamePlayersWhenTheirKindsMatchInAnyOrder)
{
    ParsedRoster parsed("ScenePlayerMappingDefault = PLYS\n"
                        "ScenePlayerMapping = SL01 PLYS PLYP\n"
                        "ScenePlayerMapping = SL02 PLYP PLYS\n"
                        "ScenePlayerMapping = SL03 PLYS PLYS\n"
                        "ScenePlayerMapping = SL04 PLYS\n");
    const zPlayerRoster& roster = parsed.roster;
    // The kinds are matched one to one. SL01 holds {0, 1} and SL03 holds {0, 0}: the counts agree
    // and each 0 occurs in SL01, but the second 0 has no partner left.
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"SL01", "SL02", true},  // hero and villain, villain and hero
        {"SL01", "SL03", false}, // two heroes are not a hero and a villain
        {"SL04", "SL09", true},  // an unmapped scene takes the default: one hero
        {"SL01", "SL04", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(roster.ScenesUseSamePlayers(FourCC(c.a), FourCC(c.b)), c.same);
    }
    // Zero stands for no scene, so it does not fall back to the default as an unmapped id would.
    EXPECT_FALSE(roster.ScenesUseSamePlayers(0, FourCC("SL01")));
    EXPECT_FALSE(roster.ScenesUseSamePlayers(FourCC("SL01"), 0));
}

TEST(zPlayerRoster, The81stMappingKeyIsRefusedWithAReport)
{
    std::string text;
    for (int i = 0; i < 81; ++i)
    {
        char line[40];
        // The three digits keep every id at four characters, S000 to S080, as a scene id must be.
        // A line takes 31 characters and its terminator, which fits the buffer of 40.
        std::snprintf(line, sizeof line, "ScenePlayerMapping = S%03d PLYS\n", i);
        text += line;
    }
    Fixtures::ReportCapture reports;
    ParsedRoster parsed(text);
    EXPECT_EQ(parsed.roster.SceneEntryCount(), 80);
    // The first 80 keys fill entries 0 to 79. S080 is turned away, so its look-up ends at the
    // default entry, which exists although this ini has no default key.
    EXPECT_EQ(parsed.roster.SceneEntry(79).sceneID, FourCC("S079"));
    EXPECT_EQ(parsed.roster.GetSceneEntry(FourCC("S080")).sceneID, FourCC("DFLT"));
    EXPECT_NE(reports.text.find("only 80 \"ScenePlayerMapping\" keys are taken; \"S080 PLYS\""), std::string::npos)
        << reports.text;
}

TEST(zPlayerRoster, TheCurrentSceneIsTheNextOneOrTheMenuOrTheStartScene)
{
    zPlayerRoster roster;
    // Both globals are shared with the other tests, so they are kept here and put back at the end.
    const bool menu = globals.showMenuOnBoot;
    const uint32_t start = globals.sceneStartID;
    globals.sceneStartID = FourCC("SL01");
    globals.showMenuOnBoot = true;
    EXPECT_EQ(roster.GetCurrentSceneID(), FourCC("MNUS"));
    globals.showMenuOnBoot = false;
    EXPECT_EQ(roster.GetCurrentSceneID(), FourCC("SL01"));
    // Until this call the roster has no next scene, and the answer comes from the globals: the
    // menu if it is shown on boot, otherwise the start scene. A next scene takes the place of the
    // start scene.
    roster.SetNextScene(FourCC("SL05"));
    EXPECT_EQ(roster.GetCurrentSceneID(), FourCC("SL05"));
    globals.showMenuOnBoot = menu;
    globals.sceneStartID = start;
}

TEST(zPlayerRoster, WithoutATemplateTheJumpIsTheDefault)
{
    zPlayerTemplate defaults;
    // The apex is half the air time: 0.775 / 2 = 0.3875. The take-off speed is twice the height
    // over the apex time, 4.2 / 0.3875 = 10.839, and the deceleration is that speed over the apex
    // time, -27.97.
    defaults.Setup(nullptr);
    EXPECT_FLOAT_EQ(defaults.jumpParams.height, 2.1f);
    EXPECT_FLOAT_EQ(defaults.jumpParams.time, 0.775f);
    EXPECT_FLOAT_EQ(defaults.jumpParams.timeApex, 0.3875f);
    EXPECT_NEAR(defaults.jumpParams.initialVelocity, 10.839f, 0.001f);
    EXPECT_NEAR(defaults.jumpParams.deceleration, -27.97f, 0.01f);
    EXPECT_FLOAT_EQ(defaults.combatParams.hitPoints, 1.0f);
    EXPECT_EQ(defaults.combatParams.attackTable, nullptr);
}

TEST(zPlayerRoster, ATemplateGivesItsJumpHitPointsAndAttacks)
{
    Fixtures::LogicWorld world;
    // The combat record is registered under 0x801, the id the template names in CombatAsset. Setup
    // follows that id to fill in the hit points and the attack table.
    RegisterRecord(world, 0x801, "NPC_Combat",
                   {{"HitPoints", 6.0},
                    {"Attacks",
                     {{{"Name", 0x1234},
                       {"StartTime", 0.1},
                       {"EndTime", 0.4},
                       {"Radius", 0.5},
                       {"Spheres",
                        {{{"BoneIndex", 3}, {"Offset", {{"x", 1}, {"y", 2}, {"z", 3}}}, {"Radius", 0.25}}}},
                       {"Damage", 2.0},
                       {"SourceType", 27},
                       {"Impact", 4.0},
                       {"AttackFlags", 0x10001},
                       {"ChainAttackState", 0x99},
                       {"HitFilter", 10}}}}});
    RegisterRecord(world, 0x802, "PlayerTemplate", {{"CombatAsset", 0x801}, {"JumpParameter", {{"Height", 3.0}, {"AirTime", 1.0}}}});
    const auto* asset = static_cast<const Sext::PlayerTemplate*>(World::GetEntityManager()->FindAsset(0x802));
    ASSERT_NE(asset, nullptr);
    zPlayerTemplate playerTemplate;
    playerTemplate.Setup(asset);
    EXPECT_EQ(playerTemplate.templateAsset, asset);
    EXPECT_FLOAT_EQ(playerTemplate.combatParams.hitPoints, 6.0f);
    // The same sums as for the default jump: an apex at 1.0 / 2 = 0.5, a speed of 2 * 3 / 0.5 = 12
    // and a deceleration of -12 / 0.5 = -24.
    EXPECT_FLOAT_EQ(playerTemplate.jumpParams.timeApex, 0.5f);
    EXPECT_FLOAT_EQ(playerTemplate.jumpParams.initialVelocity, 12.0f);
    EXPECT_FLOAT_EQ(playerTemplate.jumpParams.deceleration, -24.0f);
    // This has to hold before the first attack is read, since the table may be null when there are
    // no attacks.
    ASSERT_EQ(playerTemplate.combatParams.attackTableSize, 1u);
    const zCombatAttack& attack = playerTemplate.combatParams.attackTable[0];
    EXPECT_EQ(attack.state, 0x1234u);
    EXPECT_FLOAT_EQ(attack.attackStart, 0.1f);
    EXPECT_FLOAT_EQ(attack.attackEnd, 0.4f);
    EXPECT_EQ(attack.hitBones[0].bone, 3);
    EXPECT_FLOAT_EQ(attack.hitBones[0].boneOffset.z, 3.0f);
    EXPECT_FLOAT_EQ(attack.hitBones[0].radius, 0.25f);
    // The record has one sphere, so the remaining slots must carry the no-bone mark; a plain 0
    // there would read as a bone index.
    for (int b = 1; b < kCombatHitBones; ++b)
        EXPECT_EQ(attack.hitBones[b].bone, kNoHitBone) << b;
    EXPECT_FLOAT_EQ(attack.damage, 2.0f);
    EXPECT_EQ(static_cast<int>(attack.source), 27);
    // The record's 0x10001 does not fit the 16-bit field, and bit 16 is dropped.
    EXPECT_EQ(attack.flags, 0x0001) << "16 bits";
    EXPECT_EQ(attack.chainStateID, 0x99u);
    EXPECT_EQ(attack.hitFilter, eNPCLayer);
}

TEST(zPlayerRoster, TagsNameTheirTemplatesAndCharacters)
{
    Fixtures::LogicWorld world;
    // Each tag is the name of an asset, and the type of that asset decides what the look-up gives:
    // a template leads on to its ChrAssetID, character assets answer with their own id, and
    // another type gives 0. Asset 0x902 is never registered, so the id is returned without a check
    // that it is loaded.
    RegisterRecord(world, 0x901, "PlayerTemplate", {{"ChrAssetID", 0x902}});
    world.Name(0x901, "PLYS");
    RegisterRecord(world, 0x903, "CharacterAssets", nlohmann::json::object());
    world.Name(0x903, "PLYP");
    RegisterRecord(world, 0x904, "NPC_Combat", nlohmann::json::object());
    world.Name(0x904, "PLYH");
    ParsedRoster parsed("ScenePlayerMappingDefault = PLYS PLYP PLYH\n");
    zPlayerRoster& roster = parsed.roster;
    EXPECT_EQ(roster.GetCharacterAssetID(FourCC("PLYS"), 0), 0x902u) << "the template's character";
    EXPECT_EQ(roster.GetCharacterAssetID(FourCC("PLYP"), 1), 0x903u) << "character assets themselves";
    EXPECT_EQ(roster.GetCharacterAssetID(FourCC("PLYH"), 2), 0u) << "neither";
    EXPECT_EQ(roster.GetCharacterAssetID(FourCC("PLYT"), 3), 0u) << "nothing loaded";
    EXPECT_EQ(roster.GetCharacterAssetID(FourCC("ABCD"), 0), 0u) << "none of the five";
    EXPECT_EQ(roster.GetPlayerTemplateID(FourCC("PLYS"), 0), 0x901u);
    EXPECT_EQ(roster.GetPlayerTemplateID(FourCC("PLYP"), 0), 0u);
    // By slot of the current scene's entry.
    EXPECT_EQ(roster.GetCharacterAssetID(1u), 0x903u);
    EXPECT_EQ(roster.GetPlayerTemplateID(0u), 0x901u);
    EXPECT_EQ(roster.GetPlayerTemplateID(5u), 0u);
}

// The roster's creation on test players, with the create functions of the
// five kinds taken for the test and given back.
class zPlayerRosterCreation : public PlayerWorld
{
protected:
    void SetUp() override
    {
        // The create functions are shared by all rosters. Setting one returns the one before it,
        // which is saved for TearDown. Kinds 2 to 4 stay without a function, and the test of a
        // kind without a class depends on that.
        PlayerWorld::SetUp();
        for (int kind = 0; kind < zPlayerRoster::kKinds; ++kind)
            saved_[kind] = zPlayerRoster::SetCreateFunction(kind, nullptr);
        zPlayerRoster::SetCreateFunction(0, [] { return static_cast<zPlayer*>(Made(zPlayerNew<zTestPlayer>())); });
        zPlayerRoster::SetCreateFunction(1, [] { return static_cast<zPlayer*>(Made(zPlayerNew<zTestPlayer>())); });
        // The list is static and outlives each test, so players of the test before must not remain
        // in it.
        made().clear();
        globals.firstPlayerAnimSetType = 0;
    }
    void TearDown() override
    {
        // The game's functions go back first, then the players still alive are handed to the base
        // world's list before its TearDown. A test whose players have already been ended must
        // empty made() itself, or they would be handed over too.
        for (int kind = 0; kind < zPlayerRoster::kKinds; ++kind)
            zPlayerRoster::SetCreateFunction(kind, saved_[kind]);
        for (zTestPlayer* player : made())
            players.push_back(player);
        PlayerWorld::TearDown();
    }
    // Static because the create functions capture nothing and so cannot reach the fixture object.
    static zTestPlayer* Made(zTestPlayer* player)
    {
        made().push_back(player);
        return player;
    }
    static std::vector<zTestPlayer*>& made()
    {
        static std::vector<zTestPlayer*> list;
        return list;
    }

private:
    zPlayerRoster::CreateFn saved_[zPlayerRoster::kKinds] = {};
};

TEST_F(zPlayerRosterCreation, PlayersAreCreatedOnceForTheirSetsTypeAndHandedOverInSlotOrder)
{
    ParsedRoster parsed("ScenePlayerMappingDefault = PLYP PLYS\n");
    zPlayerRoster& roster = parsed.roster;
    xAnimTable* tables[kAnimSetMaxTables] = {};

    // Each call is for one animation-set type and makes only the slots whose kind uses it: 32 for
    // the hero and 33 for the villain. Slots can thus be made in any order, here slot 1 before
    // slot 0.
    EXPECT_EQ(roster.CreatePlayers(47, tables, nullptr), 0) << "no slot uses the board hero's sets";
    EXPECT_EQ(roster.CreatedCount(), 0);

    ASSERT_EQ(roster.CreatePlayers(32, tables, nullptr), 1) << "the hero's sets: slot 1";
    zPlayer* hero = roster.Created(1);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->playerIndex, 1);
    EXPECT_EQ(hero->viewportIndex, 1);
    EXPECT_EQ(hero->playerAnimSetType, 32u);
    EXPECT_EQ(tables[0], hero->playerAnimTable);
    EXPECT_NE(xAnimTableGetState(tables[0], "Idle"), nullptr) << "the table has its actions' states";
    EXPECT_EQ(globals.playerTag[1], FourCC("PLYS"));
    // Only slot 0 sets this value, so it stays 0 after the hero is made and becomes 33 with the
    // villain.
    EXPECT_EQ(globals.firstPlayerAnimSetType, 0u) << "slot 0 is not made yet";

    EXPECT_EQ(roster.CreatePlayers(32, tables, nullptr), 0) << "a slot is never made twice";
    EXPECT_EQ(made().size(), 1u);
    ASSERT_EQ(roster.CreatePlayers(33, tables, nullptr), 1);
    EXPECT_EQ(globals.firstPlayerAnimSetType, 33u);

    roster.AddPlayers();
    EXPECT_EQ(globals.players.numPlayers, 2);
    // The list follows the slots and not the order of creation: the villain was made last but
    // comes first.
    EXPECT_EQ(globals.players.playerArray[0], roster.Created(0));
    EXPECT_EQ(globals.players.playerArray[1], hero);
    roster.AddPlayers();
    EXPECT_EQ(globals.players.numPlayers, 2) << "a full list is left alone";
    // The players end with the test, so the global list must not keep pointers to them.
    globals.players = {};
}

TEST_F(zPlayerRosterCreation, AKindWithoutAClassCreatesNothingAndSaysSoOnce)
{
    // Two slots of the same kind and two calls give four chances to report, yet the line may
    // appear only once.
    ParsedRoster parsed("ScenePlayerMappingDefault = PLYT PLYT\n");
    zPlayerRoster& roster = parsed.roster;
    xAnimTable* tables[kAnimSetMaxTables] = {};
    assets.reports.clear();
    // Type 48 belongs to the shooting kind, whose create function SetUp has removed. The slots
    // stay empty, and the second call tries them again without another report.
    EXPECT_EQ(roster.CreatePlayers(48, tables, nullptr), 0);
    EXPECT_EQ(roster.CreatePlayers(48, tables, nullptr), 0);
    EXPECT_EQ(roster.CreatedCount(), 0);
    const std::string line = "the player kind PLYT (zShootingPlayer) is not built yet";
    const size_t first = assets.reports.find(line);
    EXPECT_NE(first, std::string::npos) << assets.reports;
    // The second search starts just past the first find, so it would meet a repeated line.
    EXPECT_EQ(assets.reports.find(line, first + 1), std::string::npos) << "once";
}

TEST_F(zPlayerRosterCreation, LoadingDoesNothingWhilePlayersExist)
{
    ParsedRoster parsed("ScenePlayerMappingDefault = PLYS\n");
    zPlayerRoster& roster = parsed.roster;
    // A player and the loaded flag together stand for a game already under way, in which loading
    // the packs again must change nothing.
    MakePlayer(0);
    globals.playerLoaded = true;
    roster.LoadVAP(FourCC("SL01"));
    EXPECT_FALSE(roster.KindLoaded(kHero));
    // The step returns true when loading is finished. A false here would keep a caller that waits
    // for the packs waiting.
    EXPECT_TRUE(roster.LoadVAPStep(FourCC("SL01"))) << "nothing to wait for";
    EXPECT_TRUE(globals.playerLoaded);
}

TEST_F(zPlayerRosterCreation, AScenesPreparationForgetsTheCreatedPlayers)
{
    ParsedRoster parsed("ScenePlayerMappingDefault = PLYS\n");
    zPlayerRoster& roster = parsed.roster;
    xAnimTable* tables[kAnimSetMaxTables] = {};
    ASSERT_EQ(roster.CreatePlayers(32, tables, nullptr), 1);
    // Preparing a scene empties the slots, which lifts the rule that a slot is made only once. The
    // next call with type 32 therefore makes a second player.
    roster.ScenePrepare();
    EXPECT_EQ(roster.CreatedCount(), 0);
    EXPECT_EQ(roster.Created(0), nullptr);
    // The next scene's animation set makes the slot again.
    EXPECT_EQ(roster.CreatePlayers(32, tables, nullptr), 1);
    EXPECT_EQ(made().size(), 2u);
}

TEST_F(zPlayerRosterCreation, UnloadingThePacksEndsEveryPlayerOnceAndEmptiesTheList)
{
    ParsedRoster parsed("ScenePlayerMappingDefault = PLYS PLYP\n");
    zPlayerRoster& roster = parsed.roster;
    xAnimTable* tables[kAnimSetMaxTables] = {};
    ASSERT_EQ(roster.CreatePlayers(32, tables, nullptr), 1);
    ASSERT_EQ(roster.CreatePlayers(33, tables, nullptr), 1);
    roster.AddPlayers();
    ASSERT_EQ(globals.players.numPlayers, 2);
    globals.playerLoaded = true;
    // A later scene's preparation forgets the made players; they are still ended.
    roster.ScenePrepare();
    // The counter runs on across tests, so only the difference says how many were ended here.
    const int before = zTestPlayer::destroyed;
    roster.UnloadVAP();
    // Leaving them in the list would make TearDown hand ended players to the base world.
    made().clear(); // ended by the roster
    EXPECT_EQ(zTestPlayer::destroyed - before, 2) << "each player once";
    EXPECT_EQ(globals.players.numPlayers, 0);
    EXPECT_EQ(globals.players.playerArray[0], nullptr);
    EXPECT_FALSE(globals.playerLoaded);
}

} // namespace
} // namespace PlayerTests
