// The hero's player pack in the demo root, as qxpack writes it from
// Content/demo/players/hero, read back through the engine's readers: the
// animation set names every state of the hero's state list with a clip of the
// listed length on the hero's 83-bone skeleton, and the states the walk, run,
// jump, fall and land enter each show a pose of their own; the character wears the figure
// and thirteen extra looks; the tuning holds the names the hero reads, with
// their defaults; and every package, counter, effect script and costume the
// hero looks up by name is found under that name.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimSet.h"
#include "Core/x/xCounter.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Engine/Math/Quaternion.h"
#include "Engine/World/EntityManager.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Entities/zEntModelParams.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zPlayerResources.h"
#include "Schema/Sext/NPC.h"
#include "Tests/fixtures/HeroStates.h"
#include "Tests/fixtures/HeroPackChecks.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace HeroTests {
namespace {

constexpr uint64_t kCharacter = 0x0000000600000002;
constexpr uint64_t kTuning = 0x0000000600000003;
constexpr uint64_t kAnimations = 0x0000000600000004;
constexpr uint64_t kModel = 0x0000000600001000;
constexpr const char* kDomain = "/qx09/global_scenes/players/plys"; // the kind "PLYS"
// The file's scene root above the skin's 82 joints: the hero's code uses
// bones up to 82 (the spinning part 80, the hammer 82).
constexpr uint16_t kBones = 83;
constexpr int kHero = 6; // the hero's ePlayerName

// Every blob of the hero's domain registered as the loader registers them.
class HeroPack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ifstream in(std::filesystem::path(Fixtures::DemoRootPath()) / "packs/plys.pak", std::ios::binary);
        ASSERT_TRUE(in) << "the hero's pack";
        Fixtures::PackReader pack(Fixtures::Buffer(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(pack.Open());
        const auto blobs = pack.Parcel(kDomain, Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
        ASSERT_TRUE(blobs.has_value()) << "the hero's domain and its parcel";
        for (const Fixtures::ReadBlob& blob : *blobs)
            world.RegisterBytes(blob.uid, static_cast<uint32_t>(blob.typeId), blob.data);
        zSetPlayerResources(&tables);
    }
    void TearDown() override { zSetPlayerResources(nullptr); }

    // The handle of the object the hero finds under `name`, or null.
    static World::EntityHandleBase* Named(const char* name)
    {
        const uint64_t uid = xUIDMgrFindUID(xStrHash(name));
        return uid ? World::GetEntityManager()->FindHandle(uid) : nullptr;
    }
    static bool IsType(const World::EntityHandleBase* handle, const char* type)
    {
        return handle && int(handle->typeID) == Util::RTTID_FindName(type);
    }

    Fixtures::LogicWorld world;
    Fixtures::OnePlayerTable tables;
};

TEST(HeroStateList, NamesEachStateOnceWithALengthAndAWalkCycleOfASecondOrMore)
{
    const std::vector<Fixtures::HeroState> states = Fixtures::HeroStates();
    ASSERT_FALSE(states.empty());
    std::set<std::string> names;
    for (const Fixtures::HeroState& state : states)
    {
        EXPECT_TRUE(names.insert(state.name).second) << state.name << " twice";
        EXPECT_GT(state.seconds, 0.0f) << state.name;
    }
    // The states the hero's code names outright: its attack table, the stance
    // it resets to, and the walk whose cycle paces the stride.
    for (const char* name : {"SpinAttackCycle01",
                             "SpinAttackCycleMoving01",
                             "HammerAttack01",
                             "HammerAttackRecover01",
                             "HammerAttackAirCycle01",
                             "HammerAttackAirOut01",
                             "SpinTumbelbuffCycle01",
                             "SpinTumbelbuffCycleMoving01",
                             "HammerTumbelbuff01",
                             "HammerTumbelbuffRecover01",
                             "HammerTumbelbuffAirCycle01",
                             "HammerTumbelbuffAirOut01",
                             "SpinPowerupAttack",
                             "SpinPowerupAttack_Moving",
                             "HammerPowerupAttack_Idle_Hit",
                             "HammerPowerupAttack_Walk_Hit_L",
                             "HammerPowerupAttack_Walk_Hit_R",
                             "HammerPowerupAttack_Run_Hit",
                             "CandyBuffIdle",
                             "CandyBuffWalk",
                             "BungeeBallFling",
                             "BungeeBallBuffFling",
                             "Idle01",
                             "Walk01"})
        EXPECT_EQ(names.count(name), 1u) << name;
    for (const Fixtures::HeroState& state : states)
    {
        if (state.name == "Walk01")
        {
            EXPECT_TRUE(state.loops && state.seconds >= 1.0f) << "a looping walk cycle of at least 1 s";
        }
    }
}

TEST(HeroStateList, TheJumpsTakeOffBeforeTheirApexSoTheLoopsMeetIt)
{
    // The jump reaches its apex 0.4 s after take-off (0.6 s goo-filled) and is
    // handed to the fall from its loop, so its take-off ends sooner.
    for (const Fixtures::HeroState& state : Fixtures::HeroStates())
    {
        if (state.name == "JumpStartIdle01" || state.name == "JumpStartMoving01")
        {
            EXPECT_LT(state.seconds, 0.4f) << state.name;
            EXPECT_FALSE(state.loops) << state.name;
        }
    }
}

TEST_F(HeroPack, EveryListedStateHasAClipOfItsLengthOnTheHerosSkeleton)
{
    World::GetEntityManager()->FindHandle(kAnimations)->Activate();
    ASSERT_EQ(tables.types, std::vector<uint32_t>{eAnimSetType_Hero});
    const std::vector<Fixtures::HeroState> states = Fixtures::HeroStates();
    size_t built = 0;
    for (const xAnimState* s = tables.table->StateList; s; s = s->Next)
        ++built;
    EXPECT_EQ(built, states.size()) << "the set holds the list's states and no others";
    for (const Fixtures::HeroState& row : states)
    {
        SCOPED_TRACE(row.name);
        const xAnimState* state = xAnimTableGetState(tables.table, row.name.c_str());
        ASSERT_NE(state, nullptr);
        ASSERT_NE(state->Data, nullptr);
        EXPECT_NEAR(state->Data->Duration, row.seconds, 1e-5f);
        EXPECT_EQ((state->Flags & AnimState_EndLoop) != 0, row.loops);
        EXPECT_EQ(state->Data->BoneCount, kBones);
    }
}

// The stance and the first state each moving action enters, at their start:
// any two differ by at least 10 degrees in some bone, so that a picture shows
// which one plays.
TEST_F(HeroPack, TheWalkRunJumpFallAndLandEachShowAPoseOfTheirOwn)
{
    World::GetEntityManager()->FindHandle(kAnimations)->Activate();
    const char* const names[] = {"Idle01", "Walk01", "Run01", "JumpStartIdle01", "FallIdle01", "LandIdle01"};
    std::vector<std::vector<Math::Quaternion>> poses;
    for (const char* name : names)
    {
        const xAnimState* state = xAnimTableGetState(tables.table, name);
        ASSERT_TRUE(state && state->Data) << name;
        std::vector<Math::Quaternion> rotations(kBones, Math::Quaternion(0, 0, 0, 1));
        std::vector<Math::Vector> translations(kBones);
        World::RefEvalJoints(*xAnimFileBlob(state->Data), 0.0f,
                             {rotations.data(), nullptr, translations.data(), int(kBones)});
        poses.push_back(std::move(rotations));
    }
    for (size_t a = 0; a < poses.size(); ++a)
        for (size_t b = 0; b < a; ++b)
        {
            float degrees = 0.0f; // the largest turn between the two poses of one bone
            for (size_t bone = 0; bone < kBones; ++bone)
            {
                const float dot = std::min(1.0f, std::fabs(Math::Dot(poses[a][bone].v, poses[b][bone].v)));
                degrees = std::max(degrees, 2.0f * std::acos(dot) * 180.0f / 3.14159265f);
            }
            EXPECT_GE(degrees, 10.0f) << names[a] << " against " << names[b];
        }
}

TEST_F(HeroPack, TheCharacterWearsTheFigureAndThirteenLooksOfTheirOwn)
{
    const auto* character = static_cast<const Sext::CharacterAssets*>(
        World::GetEntityManager()->FindAssetOfType(kCharacter, kTypeCharacterAssets));
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->ModelInstance.modelPrototypeID.Get(), kModel);
    EXPECT_EQ(character->AnimationSet.Get(), kAnimations);
    ASSERT_EQ(character->Parameters.size(), 1u);
    EXPECT_EQ(character->Parameters[0].Get(), kTuning);
    // Looks 1 to 13 wear extra models 0 to 12, each a model of its own.
    ASSERT_EQ(character->ExtraModels.size(), 13u);
    std::set<uint64_t> models{kModel};
    for (uint32_t i = 0; i < character->ExtraModels.size(); ++i)
    {
        const uint64_t model = character->ExtraModels[i].modelPrototypeID.Get();
        EXPECT_TRUE(models.insert(model).second) << "look " << i + 1;
        EXPECT_TRUE(IsType(World::GetEntityManager()->FindHandle(model), "Model")) << "look " << i + 1;
    }
    EXPECT_TRUE(IsType(World::GetEntityManager()->FindHandle(kModel), "Model"));
    // The buffed look's costume texture.
    EXPECT_TRUE(IsType(Named("Costume_Tumbelbuff_Ref"), "Texture"));
}

TEST_F(HeroPack, TheTuningHoldsTheNamesTheHeroReadsWithTheirDefaults)
{
    Fixtures::ExpectHeroTuning(kTuning, world.reports);
}

TEST_F(HeroPack, EveryPackageTheHeroNamesIsFoundAndReplacesTheStanceAndTheWalk)
{
    // Each package's own stance and walk lengths (seconds), so that a state
    // shows which package it took.
    const struct
    {
        const char* name;
        float stance;
        float walk;
    } packages[] = {
        {"DefaultAnimPackage_Ref", 2.0f, 1.2f},       {"TumbelbuffAnimPackage_Ref", 1.0f, 0.8f},
        {"SpinPowerupAnimPackage_Ref", 3.0f, 1.0f},   {"HammerPowerupAnimPackage_Ref", 1.5f, 1.2f},
        {"PuckPowerupAnimPackage_Ref", 0.5f, 0.8f},   {"InvincibilityPowerupAnimPackage_Ref", 2.0f, 1.0f},
        {"HammerHitAnimPackage_Ref", 1.0f, 1.2f},     {"DeathModelSwapAnimPackage_Ref", 3.0f, 0.8f},
        {"FluidAnimPackage_Ref", 1.5f, 1.0f},         {"FluidAnimPackage75_Ref", 0.5f, 1.2f},
        {"FluidAnimPackage50_Ref", 2.0f, 0.8f},       {"FluidAnimPackage25_Ref", 1.0f, 1.0f},
        {"MiscModelSwapAnimPackage_Ref", 3.0f, 1.2f},
    };
    const auto seconds = [](const void* blob) {
        return blob ? static_cast<const World::ComboAnimBlobAssetV2*>(blob)->duration.get() : -1.0f;
    };
    for (const auto& p : packages)
    {
        SCOPED_TRACE(p.name);
        World::EntityHandleBase* handle = Named(p.name);
        ASSERT_TRUE(IsType(handle, "AnimPackage"));
        handle->Activate();
        const auto* package = static_cast<const zAnimPackage*>(xBaseFromEntity(handle->entity));
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(seconds(package->GetRawData(kHero, xStrHash("Idle01"), 0)), p.stance);
        for (int variant = 0; variant < 3; ++variant)
            EXPECT_EQ(seconds(package->GetRawData(kHero, xStrHash("Walk01"), variant)), p.walk) << variant;
        EXPECT_EQ(package->GetRawData(kHero, xStrHash("Run01"), 0), nullptr) << "a state it leaves alone";
    }
}

TEST_F(HeroPack, TheCountersAndEffectScriptsAreFoundByTheirNames)
{
    const struct
    {
        const char* name;
        int16_t count;
    } counters[] = {{"Collectible_Puck_Ammo_Counter_UID_Ref", 5}, {"COLLECTIBLE_LIFE_reference", 3}};
    for (const auto& c : counters)
    {
        World::EntityHandleBase* handle = Named(c.name);
        ASSERT_TRUE(IsType(handle, "Counter")) << c.name;
        handle->Activate();
        const auto* counter = static_cast<const xCounter*>(xBaseFromEntity(handle->entity));
        ASSERT_NE(counter, nullptr) << c.name;
        EXPECT_EQ(counter->count, c.count) << c.name;
    }
    for (const char* name : {"QX_GooSplashFX_Ref", "QX_AcidSplashFX_Ref", "QX_BungeeBallBreakFreeFX_Ref",
                             "QX_BungeeBallHitObjectFX_Ref", "QX_InvincibilityFX_Ref", "QX_InvincibilityMovingFX_Ref",
                             "QX_Smoke_Trail_Ref", "QX_BreathFX_Ref", "QX_LosePowerupFX_Ref", "QX_NullAttackFX_Ref"})
        EXPECT_TRUE(IsType(Named(name), "FXSpawn")) << name;
}

} // namespace
} // namespace HeroTests
