// The hero's player pack in the demo root, as qxpack writes it from Content/demo,
// read back through the engine's own readers: the game ini maps the demo scene
// to the hero, and every other scene by default; the hero's pack names its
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
constexpr uint32_t kHeroKind = 0; // "PLYS", the roster's first kind

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The demo root's hero pack, every blob of its domain registered as the loader
// registers them (the name record in a scene pack of its own).
class DemoPlayerPack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Fixtures::PackReader pack(
            [] {
                const std::string bytes = ReadFile(std::filesystem::path(Fixtures::DemoRootPath()) / "packs/plys.pak");
                return Fixtures::Buffer(bytes.begin(), bytes.end());
            }());
        ASSERT_TRUE(pack.Open());
        const auto blobs = pack.Parcel("/qx09/global_scenes/players/plys", Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
        ASSERT_TRUE(blobs.has_value()) << "the hero's domain and its parcel";
        for (const Fixtures::ReadBlob& blob : *blobs)
            world.RegisterBytes(blob.uid, static_cast<uint32_t>(blob.typeId), blob.data);
        zSetPlayerResources(&tables);
    }
    void TearDown() override { zSetPlayerResources(nullptr); }

    // Makes the animation set's live object, which reads the set into a table.
    void LoadAnimations() { World::GetEntityManager()->FindHandle(kAnimations)->Activate(); }

    Fixtures::LogicWorld world;
    Fixtures::OnePlayerTable tables;
};

TEST(DemoPlayerMapping, TheDemoSceneAndEveryOtherPlayTheHero)
{
    Fixtures::ParsedIni ini(ReadFile(std::filesystem::path(Fixtures::DemoRootPath()) / "qx09.ini"));
    zPlayerRoster roster;
    roster.ParseScenePlayerMapping(ini.get());
    // The level's own entry, and the default for the others (the menu's too).
    for (const char* scene : {"LEVE", "MNUS", "HUB0"})
    {
        const zPlayerResourcesSceneEntry& entry = roster.GetSceneEntry(FourCC(scene));
        EXPECT_EQ(entry.sceneID, FourCC(scene == std::string("LEVE") ? "LEVE" : "DFLT")) << scene;
        ASSERT_EQ(entry.count, 1u) << scene;
        EXPECT_EQ(entry.players[0], kHeroKind) << scene;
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
