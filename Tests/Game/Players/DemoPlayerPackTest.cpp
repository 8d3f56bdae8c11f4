// The hero's content in the demo root, as qxpack writes it from Content/demo,
// read back through the engine's own readers: the game ini maps the demo scene
// to the hero, and every other scene by default; the hero's pack names its
// template by the tag, and the template its character; the animation set of the
// hero's type gives every state the common actions look up its file, with the
// durations, the walk's two-axis grid and the take-off's upward root motion;
// the model-parameter blob holds the hero's tuning keys.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimSet.h"
#include "Engine/Math/Vector.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/ComboAnimBlob.h"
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

constexpr uint64_t kTemplate = 0x0000000500000002;
constexpr uint64_t kCharacter = 0x0000000500000003;
constexpr uint64_t kTuning = 0x0000000500000004;
constexpr uint64_t kAnimations = 0x0000000500000005;
constexpr uint64_t kModel = 0x0000000500001000;
constexpr uint32_t kHeroKind = 0; // "PLYS", the roster's first kind
// The model's skeleton: the file's scene root above the skin's joints (root,
// body, head and the joint that carries the root motion).
constexpr uint16_t kBones = 5;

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

TEST(DemoPlayerMapping, TheDemoSceneAndEveryOtherPlayTheHero)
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
        {"LEVE", "LEVE", {kHeroKind}},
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

TEST_F(DemoPlayerPack, EveryStateOfTheCommonActionsHasItsFile)
{
    LoadAnimations();
    ASSERT_EQ(tables.types, std::vector<uint32_t>{eAnimSetType_Hero});
    struct Row
    {
        const char* state;
        float seconds; // of the file's first blob
        bool loops;
    } const rows[] = {
        // idle, walk start, walk, run, skid stop, slip
        {"Idle01", 2.0f, false}, {"Idle02", 1.5f, false}, {"Idle03", 1.5f, false}, {"Idle04", 1.5f, false},
        {"Idle05", 1.5f, false}, {"StartWalk01", 0.3f, false}, {"Walk01", 1.0f, true}, {"Run01", 0.6f, true},
        {"RunFastStart01", 0.6f, false}, {"RunFastCycle01", 0.6f, true}, {"RunFastEnd01", 0.6f, false},
        {"SkidStop01", 0.4f, false}, {"SkidStop02", 0.4f, false}, {"Slip01", 1.0f, true},
        // jump, fall, land, fall to death
        {"JumpStart01", 0.3f, false}, {"JumpStart02", 0.3f, false}, {"JumpStart03", 0.3f, false},
        {"FallIdle01", 0.5f, true}, {"FallMoving01", 0.5f, true}, {"FallHighIdle01", 0.5f, true},
        {"FallHighMoving01", 0.5f, true}, {"LandIdle01", 0.2f, false}, {"LandMoving01", 0.2f, false},
        {"LandHighIdle01", 0.2f, false}, {"LandHighOut01", 0.2f, false}, {"DeathFallFalling01", 0.5f, true},
        {"DeathFallImpact01", 0.2f, false}, {"DeathFallImpactCycle01", 1.0f, false},
        // ledge, triggered, dash, cheat
        {"LedgeGrab01", 0.5f, false}, {"LedgeUp01", 0.8f, false}, {"LedgeLand01", 0.3f, false},
        {"Triggered01", 1.0f, false}, {"Triggered02", 1.0f, false}, {"Triggered03", 1.0f, false},
        {"Triggered04", 1.0f, false}, {"DashStart01", 0.6f, false}, {"DashCycle01", 0.6f, true},
        {"DashEnd01", 0.4f, false}, {"Cheat01", 1.0f, true},
        // hit, launch, defeated
        {"Hit01", 0.4f, false}, {"Launch01", 0.6f, false}, {"DefeatedBeginStand01", 1.0f, false},
        {"DefeatedBeginMove01", 1.0f, false}, {"DefeatedBeginLandBack01", 1.0f, false},
        {"DefeatedBeginLandFront01", 1.0f, false}, {"DefeatedBeginLiquid01", 1.0f, false},
        // custom sequences
        {"CustomTran01", 0.5f, false}, {"CustomTran02", 0.5f, false}, {"CustomLoop01", 1.0f, true},
        {"CustomLoop02", 1.0f, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.state);
        const xAnimState* state = xAnimTableGetState(tables.table, row.state);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(state->Data, nullptr);
        EXPECT_EQ(state->UserFlags & 0x40000000u, 0u) << "a file of its own, not the table's first";
        EXPECT_NEAR(state->Data->Duration, row.seconds, 1e-5f);
        EXPECT_EQ((state->Flags & 0x10u) != 0, row.loops);
        EXPECT_EQ(state->Data->BoneCount, kBones) << "the hero's skeleton";
        // Only the take-off and the ledge climb move the hero by themselves.
        const uint16_t rootMotion = xAnimFileBlob(state->Data)->flags.get() & 0x70;
        const bool moves = std::string(row.state).starts_with("JumpStart") || std::string(row.state) == "LedgeUp01";
        EXPECT_EQ(rootMotion, moves ? 0x10 : 0) << "translation only, where it moves";
    }
}

TEST_F(DemoPlayerPack, TheWalkBlendsLeanAcrossAndSpeedAlong)
{
    LoadAnimations();
    const xAnimState* walk = xAnimTableGetState(tables.table, "Walk01");
    ASSERT_TRUE(walk && walk->Data);
    const xAnimFile& file = *walk->Data;
    EXPECT_EQ(std::vector<int>(file.NumAnims, file.NumAnims + 3), (std::vector<int>{3, 2, 1}));
    EXPECT_NE(file.FileFlags & 0x4000u, 0u) << "a grid";
    // Lean left, upright and right along x; the walk (1.0 s) and the stride
    // (0.8 s) along y: six blobs of their own.
    for (int i = 0; i < 6; ++i)
    {
        const auto* blob = static_cast<const World::ComboAnimBlobAssetV2*>(file.RawData[i]);
        ASSERT_NE(blob, nullptr) << i;
        EXPECT_NEAR(blob->duration.get(), i < 3 ? 1.0f : 0.8f, 1e-5f) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(file.RawData[i], file.RawData[j]) << i << " " << j;
    }
}

TEST_F(DemoPlayerPack, TheTakeOffLiftsTheHeroThreeUnitsInItsThreeTenths)
{
    LoadAnimations();
    const xAnimState* jump = xAnimTableGetState(tables.table, "JumpStart01");
    ASSERT_TRUE(jump && jump->Data);
    const World::ComboAnimBlobAssetV2& blob = *xAnimFileBlob(jump->Data);
    struct Row
    {
        float time;
        float rise;
    } const rows[] = {{0.0f, 0.0f}, {0.1f, 1.6667f}, {0.2f, 2.6667f}, {0.3f, 3.0f}, {0.5f, 3.0f}};
    float last = -1.0f;
    for (const Row& row : rows)
    {
        Math::Vector moved{};
        World::RefEvalAnimationPhysics(blob, row.time, &moved, nullptr, nullptr);
        EXPECT_NEAR(moved.y(), row.rise, 1e-3f) << row.time;
        EXPECT_NEAR(moved.x(), 0.0f, 1e-6f) << row.time;
        EXPECT_NEAR(moved.z(), 0.0f, 1e-6f) << row.time;
        EXPECT_GE(moved.y(), last) << "rising all the way";
        last = moved.y();
    }
}

TEST_F(DemoPlayerPack, TheTuningKeysReadBackWithTheHerosValues)
{
    Fixtures::ExpectHeroTuning(kTuning, world.reports);
}

} // namespace
} // namespace PlayerTests
