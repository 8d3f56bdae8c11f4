// The demo level's objects for the hero's attacks, as qxpack writes them from
// Content/demo/demo.json, read back through the engine's readers: the puck of
// each power-up is a puck asset found under the name the hero's launcher asks
// for, with a speed and a lifetime; of the two tikis one is a regular tiki of 3
// hit points that the plain hammer damages without recoiling, with a spawner
// for its hits and one for its destruction, the other a fluid tiki, which the
// hammer recoils from; the hit button is a hammer button that the plain hammer
// presses, and a puck button is what the puck reflector aims at; the spawner on
// the first ledge rolls out a rolling bomb with a model every 4 s, at most two,
// once something starts it.
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/WorldObjects/zDestructibles.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Hero/zQXProjectileManager.h"
#include "Schema/Sext/Breakables.h"
#include "Schema/Sext/InteractiveObjects.h"
#include "Schema/Sext/Projectiles.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace DemoAttackContentTest {
namespace {

// The block of the level's blobs that holds them.
constexpr uint64_t kFirst = 0x000000010000E700, kEnd = 0x000000010000E900;

class DemoAttackContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ifstream in(std::filesystem::path(Fixtures::DemoRootPath()) / "packs/level01.pak", std::ios::binary);
        ASSERT_TRUE(in) << "the level's pack";
        Fixtures::PackReader pack(Fixtures::Buffer(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(pack.Open());
        const auto blobs = pack.Parcel("level01", Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
        ASSERT_TRUE(blobs.has_value()) << "the level's domain and its parcel";
        for (const Fixtures::ReadBlob& blob : *blobs)
            if (blob.uid >= kFirst && blob.uid < kEnd)
                world.RegisterBytes(blob.uid, static_cast<uint32_t>(blob.typeId), blob.data);
    }

    // The records of one type in the block.
    template <class R>
    static std::vector<const R*> Records(const char* type)
    {
        std::vector<const R*> records;
        for (World::EntityHandleBase& handle : World::GetEntityManager()->Handles())
            if (int(handle.typeID) == Util::RTTID_FindName(type) && handle.blobUID >= kFirst && handle.blobUID < kEnd)
                records.push_back(static_cast<const R*>(handle.BlobData()));
        return records;
    }

    Fixtures::LogicWorld world;
};

TEST_F(DemoAttackContent, ThePuckOfEachPowerUpIsFoundByTheNameTheLauncherAsksFor)
{
    std::set<uint64_t> pucks;
    for (int powerup : {int(ePowerup_None), int(ePowerup_Puck), int(ePowerup_Tumbelbuff)})
    {
        const char* name = zQXProjectileManager::PuckAssetName(powerup);
        SCOPED_TRACE(name);
        const uint64_t uid = xUIDMgrFindUID(xStrHash(name));
        const auto* puck = static_cast<const Sext::ProjectileAsset*>(
            World::GetEntityManager()->FindAssetOfType(uid, Util::RTTID_FindName("ProjectileAsset")));
        ASSERT_NE(puck, nullptr);
        pucks.insert(uid);
        EXPECT_EQ(puck->projectileUnion.type.get(), Sext::eProjectileType::eProjectileType_QX_Puck);
        EXPECT_EQ(puck->projectileUnion.type.get(), puck->projectileType.get());
        EXPECT_GT(puck->launchSpeed.get(), 0.0f);
        ASSERT_EQ(puck->lifetimeType.get(), Sext::eLifetimeType::e_Lifetime_Finite);
        EXPECT_GT(puck->lifetime.Finite.lifetime.get(), 0.0f);
    }
    EXPECT_EQ(pucks.size(), 3u) << "a puck of its own for each";
}

TEST_F(DemoAttackContent, TheTikisAreARegularTikiOfThreeHitsAndAFluidTikiAndTheButtonsAHammerButtonAndAPuckButtonAReflectorAimsAt)
{
    const auto tikis = Records<Sext::zTikiAsset>("Tiki");
    ASSERT_EQ(tikis.size(), 2u);
    const Sext::zTikiAsset* regular = nullptr;
    const Sext::zTikiAsset* fluid = nullptr;
    for (const Sext::zTikiAsset* tiki : tikis)
        (tiki->type.get() == Sext::TikiType::Fluid ? fluid : regular) = tiki;
    ASSERT_TRUE(regular && fluid);
    EXPECT_EQ(regular->type.get(), Sext::TikiType::Regular);
    for (const Sext::zTikiAsset* tiki : tikis)
        EXPECT_FALSE(tiki->hover.get()) << "both stand on the ground";
    EXPECT_EQ(fluid->destructible.Get(), 0u) << "the fluid tiki takes no damage";

    const auto* damage = static_cast<const Sext::DestructibleAsset*>(World::GetEntityManager()->FindAssetOfType(
        regular->destructible.Get(), Util::RTTID_FindName("Destructible")));
    ASSERT_NE(damage, nullptr);
    EXPECT_EQ(damage->HitPoints.get(), 3u);
    const uint32_t filter = HitFilterNS::GetHitFilterFromAsset(damage->HitFilter);
    EXPECT_NE(filter & HitFilterNS::TranslateHitSource(Sext::eHitSource::eHitSourceHAMMER_ATTACK), 0u)
        << "the plain hammer counts and does not recoil";
    for (uint64_t spawner : {regular->collectiblesHit.Get(), regular->collectibles.Get()})
        EXPECT_NE(World::GetEntityManager()->FindAssetOfType(spawner, Util::RTTID_FindName("CollectibleSpawner")),
                  nullptr);
    EXPECT_NE(regular->collectiblesHit.Get(), regular->collectibles.Get());

    // The hammer's button, and the puck button the reflector beside the tiki aims at.
    const auto buttons = Records<Sext::zHitButtonAsset>("HitButton");
    ASSERT_EQ(buttons.size(), 2u);
    int hammer = 0, puck = 0;
    for (const Sext::zHitButtonAsset* button : buttons)
    {
        hammer += button->ButtonType.get() == 2;
        puck += button->ButtonType.get() == 3;
        EXPECT_TRUE(button->OnBasic.get()) << "the plain attack presses it";
    }
    EXPECT_EQ(hammer, 1) << "ButtonHammer";
    EXPECT_EQ(puck, 1) << "ButtonPuck";
    const auto reflectors = Records<Sext::zPuckReflectorAsset>("PuckReflector");
    ASSERT_EQ(reflectors.size(), 1u);
    bool aimsAtThePuckButton = false;
    for (const Sext::zHitButtonAsset* button : buttons)
        aimsAtThePuckButton |= button->ButtonType.get() == 3 && reflectors[0]->reflectTarget.Get() == button->base.id.Get();
    EXPECT_TRUE(aimsAtThePuckButton);
}

TEST_F(DemoAttackContent, TheLedgeSpawnerStartsOffAndRollsOutAModelledRollingBombEveryFourSecondsAtMostTwo)
{
    const auto spawners = Records<Sext::ProjectileSpawner>("ProjectileSpawner");
    ASSERT_EQ(spawners.size(), 1u);
    const Sext::ProjectileSpawner& spawner = *spawners[0];
    EXPECT_FLOAT_EQ(spawner.SpawnRate.get(), 0.25f);
    EXPECT_EQ(spawner.MaxNumActiveProjectiles.get(), 2u);
    EXPECT_FALSE(spawner.DefaultOn.get()) << "started by the puck button";
    const auto* bomb = static_cast<const Sext::ProjectileAsset*>(World::GetEntityManager()->FindAssetOfType(
        spawner.ProjectileAsset.Get(), Util::RTTID_FindName("ProjectileAsset")));
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->projectileUnion.type.get(), Sext::eProjectileType::eProjectileType_QX_BombNPC);
    EXPECT_NE(bomb->ModelInstance.modelPrototypeID.Get(), 0u) << "a ball to see";
    ASSERT_EQ(bomb->lifetimeType.get(), Sext::eLifetimeType::e_Lifetime_Finite);
    EXPECT_GT(bomb->projectileUnion.u.QX_BombNPC.fuseDuration.get(), 8.0f) << "two live before the first goes";
}

} // namespace
} // namespace DemoAttackContentTest
