// The hero's player pack in the demo root, as qxpack writes it from Content/demo,
// read back through the engine's own readers: the game ini maps the demo scene
// to the hero and the villain, and every other scene to the hero by default;
// the hero's pack names its
// template by the tag, and the template its character; the animation set is of
// the hero's type; the model-parameter blob holds the hero's tuning keys. The
// hero's states, looks and packages are the hero's own tests'.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimSet.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntModelParams.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Services/zPlayerResources.h"
#include "Schema/Sext/NPC.h"
#include "Tests/fixtures/HeroPackChecks.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/ParsedIni.h"
#include "Tests/fixtures/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace PlayerTests {
namespace {

using Util::FourCC;

constexpr uint64_t kTemplate = 0x0000000600000001;
constexpr uint64_t kCharacter = 0x0000000600000002;
constexpr uint64_t kTuning = 0x0000000600000003;
constexpr uint64_t kAnimations = 0x0000000600000004;
constexpr uint64_t kModel = 0x0000000600001000;
constexpr uint32_t kHeroKind = 0;    // "PLYS", the roster's first kind
constexpr uint32_t kVillainKind = 1; // "PLYP"

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every blob of a player pack's domain in the demo root (`name`: "plys" for
// packs/plys.pak and its domain), registered as the loader registers them (the
// name record in a scene pack of its own).
void RegisterPlayerPack(Fixtures::LogicWorld& world, const std::string& name)
{
    Fixtures::PackReader pack([&] {
        const std::string bytes =
            ReadFile(std::filesystem::path(Fixtures::DemoRootPath()) / "packs" / (name + ".pak"));
        return Fixtures::Buffer(bytes.begin(), bytes.end());
    }());
    ASSERT_TRUE(pack.Open()) << name;
    const auto blobs =
        pack.Parcel("/qx09/global_scenes/players/" + name, Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs.has_value()) << "the domain of " << name << " and its parcel";
    for (const Fixtures::ReadBlob& blob : *blobs)
        world.RegisterBytes(blob.uid, static_cast<uint32_t>(blob.typeId), blob.data);
}

// The demo root's hero pack.
class DemoPlayerPack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPlayerPack(world, "plys");
        zSetPlayerResources(&tables);
    }
    void TearDown() override { zSetPlayerResources(nullptr); }

    // Makes the animation set's live object, which reads the set into a table.
    void LoadAnimations() { World::GetEntityManager()->FindHandle(kAnimations)->Activate(); }

    Fixtures::LogicWorld world;
    Fixtures::OnePlayerTable tables;
};

TEST(DemoPlayerMapping, TheDemoScenePlaysTheHeroAndTheVillainAndEveryOtherTheHero)
{
    Fixtures::ParsedIni ini(ReadFile(std::filesystem::path(Fixtures::DemoRootPath()) / "qx09.ini"));
    zPlayerRoster roster;
    roster.ParseScenePlayerMapping(ini.get());
    // The level's own entry, and the default for the others (the menu's too).
    const struct
    {
        const char* scene;
        const char* entry;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {"LEVE", "LEVE", {kHeroKind, kVillainKind}},
        {"MNUS", "DFLT", {kHeroKind}},
        {"HUB0", "DFLT", {kHeroKind}},
    };
    for (const auto& c : cases)
    {
        const zPlayerResourcesSceneEntry& entry = roster.GetSceneEntry(FourCC(c.scene));
        EXPECT_EQ(entry.sceneID, FourCC(c.entry)) << c.scene;
        ASSERT_EQ(entry.count, c.kinds.size()) << c.scene;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(entry.players[i], c.kinds[i]) << c.scene << " player " << i;
    }
}

// The villain's pack: the tag names its template, the template its character,
// whose model's rig holds the beam emitter's bones (18 to 21) and whose
// animation set of the villain's type gives every state of its one action.
TEST(DemoVillainPack, TheTagNamesTheTemplateWhoseCharacterHasTheRigAndEveryState)
{
    Fixtures::LogicWorld world;
    Fixtures::OnePlayerTable tables;
    RegisterPlayerPack(world, "plyp");
    zSetPlayerResources(&tables);
    const struct Unset
    {
        ~Unset() { zSetPlayerResources(nullptr); }
    } unset;
    constexpr uint64_t kVillainTemplate = 0x0000000700000002;
    constexpr uint64_t kVillainCharacter = 0x0000000700000003;
    constexpr uint64_t kVillainAnimations = 0x0000000700000004;
    zPlayerRoster roster;
    EXPECT_EQ(roster.GetPlayerTemplateID(FourCC("PLYP"), 0), kVillainTemplate);
    ASSERT_EQ(roster.GetCharacterAssetID(FourCC("PLYP"), 0), kVillainCharacter);
    const auto* character = static_cast<const Sext::CharacterAssets*>(
        World::GetEntityManager()->FindAssetOfType(kVillainCharacter, kTypeCharacterAssets));
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(World::GetEntityManager()->FindHandle(character->ModelInstance.modelPrototypeID.Get())->typeID,
              Util::RTTID_FindName("Model"));
    ASSERT_EQ(character->AnimationSet.Get(), kVillainAnimations);

    World::GetEntityManager()->FindHandle(kVillainAnimations)->Activate();
    ASSERT_EQ(tables.types, std::vector<uint32_t>{eAnimSetType_Villain});
    const struct
    {
        const char* state;
        bool loops;
    } states[] = {
        {"Hidden01", true},        {"Idle01", true},        {"Enter01", false},       {"Exit01", false},
        {"AttackShake01", true},   {"AttackShakeMiss01", false}, {"AttackStun01", false}, {"AttackShoot01", false},
        {"AttackEmpty01", false},  {"Talk01", false},       {"Talk02", false},
    };
    for (const auto& row : states)
    {
        SCOPED_TRACE(row.state);
        const xAnimState* state = xAnimTableGetState(tables.table, row.state);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(state->Data, nullptr);
        EXPECT_EQ((state->Flags & 0x10u) != 0, row.loops);
        EXPECT_GE(state->Data->BoneCount, 22) << "the beam emitter's bones 18 to 21";
    }
}

TEST_F(DemoPlayerPack, TheTagNamesTheTemplateAndTheTemplateItsCharacter)
{
    zPlayerRoster roster;
    EXPECT_EQ(roster.GetPlayerTemplateID(FourCC("PLYS"), 0), kTemplate);
    ASSERT_EQ(roster.GetCharacterAssetID(FourCC("PLYS"), 0), kCharacter);
    const auto* character = static_cast<const Sext::CharacterAssets*>(
        World::GetEntityManager()->FindAssetOfType(kCharacter, kTypeCharacterAssets));
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->ModelInstance.modelPrototypeID.Get(), kModel);
    EXPECT_EQ(World::GetEntityManager()->FindHandle(kModel)->typeID, Util::RTTID_FindName("Model"));
    EXPECT_EQ(character->AnimationSet.Get(), kAnimations);
    ASSERT_EQ(character->Parameters.size(), 1u);
    EXPECT_EQ(character->Parameters[0].Get(), kTuning);
}

TEST_F(DemoPlayerPack, TheAnimationSetIsOfTheHerosType)
{
    LoadAnimations();
    ASSERT_EQ(tables.types, std::vector<uint32_t>{eAnimSetType_Hero});
    const xAnimState* idle = xAnimTableGetState(tables.table, "Idle01");
    ASSERT_TRUE(idle && idle->Data) << "the stance every action returns to";
}

TEST_F(DemoPlayerPack, TheTuningKeysReadBackWithTheHerosValues)
{
    Fixtures::ExpectHeroTuning(kTuning, world.reports);
}

} // namespace
} // namespace PlayerTests
