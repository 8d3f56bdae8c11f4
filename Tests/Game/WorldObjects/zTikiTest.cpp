// Tikis in a physics world the tools' records fill, with the world objects
// installed and the collectible requests recorded: the damage each hit source
// hands the destructible and the drops it gives, the destruction that hides
// and disables the tiki, an explosive tiki's proximity countdown and blast,
// and a saved destroyed tiki loaded back.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xSerial.h"
#include "Engine/Util/FourCC.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zCollectibleRequests.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zTiki.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Schema/Sext/Events.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace zTikiTest {

using nlohmann::json;
using enum Sext::eHitSource;

using WorldObjectsFixture::kBoxMesh;
using WorldObjectsFixture::kBoxModel;
constexpr uint64_t kDestructible = 0x7000, kSpawner = 0x7100, kHitSpawner = 0x7101, kTiki = 0x7200;

class RecordedRequests : public zCollectibleRequests
{
public:
    bool AddRequest(xBase* spawner, const char*, const xVec3&, const xVec3&, World::xOGEntity*) override
    {
        spawners.push_back(spawner->id);
        return true;
    }
    long Count(uint64_t spawner) const { return std::count(spawners.begin(), spawners.end(), spawner); }
    std::vector<uint64_t> spawners;
};

// The first player stands where the test puts it.
class OnePlayer : public zPlayerQueriesNone
{
public:
    bool ModelPosition(int index, xVec3& position) const override
    {
        position = at;
        return index == 0;
    }
    xVec3 at{100, 0, 0};
};

class Tikis : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        zSetCollectibleRequests(&requests);
        zSetPlayerQueries(&players);
        gBombManager.SceneInit();
        player.baseType = 85;
        assets.Record(kDestructible, "Destructible",
                      {{"base", {{"id", kDestructible}}},
                       {"HitPoints", 3},
                       {"HitFilter", {{"CommonFilters", 2}, {"type", "NONE"}}},
                       {"HitFilterExcluded", {{"CommonFilters", 0}, {"type", "NONE"}}},
                       {"States", {{{"percent", 0}}, {{"percent", 100}}}}});
        // Any live object serves as a spawner for the recorded requests.
        for (uint64_t uid : {kSpawner, kHitSpawner})
        {
            assets.Record(uid, "Tiki", {{"base", {{"id", uid}, {"baseFlags", 1}}}});
            ASSERT_NE(assets.Activate<zTiki>(uid), nullptr) << assets.reports;
        }
    }
    void TearDown() override
    {
        gBombManager.SceneReset();
        zSetPlayerQueries(nullptr);
        zSetCollectibleRequests(nullptr);
        zWorldObjectsRemove();
        globals.sceneCur = nullptr;
        BoxWorld::TearDown();
    }

    zTiki* Make(const char* type)
    {
        const uint64_t uid = nextTiki++;
        assets.Record(uid, "Tiki",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"type", type},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"distanceActivation", 4},
                       {"distanceExplosionActivation", 2},
                       {"explosionCountdownFromProximity", 1},
                       {"collectibles", kSpawner},
                       {"collectiblesHit", kHitSpawner},
                       {"destructible", kDestructible}});
        zTiki* tiki = assets.Activate<zTiki>(uid);
        EXPECT_NE(tiki, nullptr) << assets.reports;
        if (tiki)
            tiki->Reset();
        return tiki;
    }

    void Hit(zTiki* tiki, Sext::eHitSource source)
    {
        Sext::EventActionHit hit{};
        hit.damage = 1;
        hit.hitSource = source;
        zEntEvent(&player, 0, tiki, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit), sizeof hit, FE_NO);
    }

    RecordedRequests requests;
    OnePlayer players;
    World::xOGEntity player{nullptr};
    uint64_t nextTiki = kTiki;
};

TEST_F(Tikis, EachPointOfDamageDropsAndTheDestructionDropsOnceMore)
{
    struct Case
    {
        const char* name;
        std::vector<Sext::eHitSource> hits;
        long hitDrops;
        bool destroyed;
    };
    const Case cases[] = {
        {"three plain hits", {eHitSourceGENERAL, eHitSourceGENERAL, eHitSourceGENERAL}, 3, true},
        {"a plain hit, then a power-up hit", {eHitSourceGENERAL, eHitSourceSPIN_POWERUP_ATTACK}, 3, true},
        {"the hero's fluid and the villain's stun", {eHitSourcePLAYER_FLUID, eHitSourceGRUMWICK_STUN}, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        requests.spawners.clear();
        zTiki* tiki = Make("Regular");
        ASSERT_TRUE(tiki && tiki->destructible);
        for (Sext::eHitSource source : c.hits)
            Hit(tiki, source);
        EXPECT_EQ(requests.Count(kHitSpawner), c.hitDrops);
        EXPECT_EQ(tiki->state == zTiki::Death, c.destroyed);
        tiki->Update(1.0f / 60);
        EXPECT_EQ(requests.Count(kSpawner), c.destroyed ? 1 : 0) << "the destruction's drop";
        EXPECT_EQ(tiki->state == zTiki::Unactive, c.destroyed);
        EXPECT_EQ(xBaseIsEnabled(tiki), !c.destroyed);
        EXPECT_EQ(tiki->placed.body != nullptr, !c.destroyed) << "its body leaves the world";
        if (!c.destroyed)
        {
            EXPECT_EQ(tiki->destructible->currentDamageTotal, 0u);
        }
        // Once destroyed it answers no hit; a standing one drops for a plain hit.
        Hit(tiki, eHitSourceGENERAL);
        EXPECT_EQ(requests.Count(kHitSpawner), c.hitDrops + (c.destroyed ? 0 : 1));
    }
}

TEST_F(Tikis, AnExplosiveTikiCountsDownOnceWhenThePlayerComesCloseThenHitsItselfAndBlasts)
{
    zTiki* tiki = Make("Explosive");
    ASSERT_NE(tiki, nullptr);
    tiki->Update(0.5f);
    EXPECT_FLOAT_EQ(tiki->explodeCountdown, 0) << "the player is far";
    players.at = {1.5f, 0, 0};
    tiki->Update(0.5f);
    EXPECT_FLOAT_EQ(tiki->explodeCountdown, 1);
    EXPECT_EQ(tiki->state, zTiki::IdleActive) << "woken by the player within 4";
    tiki->Update(0.5f);
    EXPECT_FLOAT_EQ(tiki->explodeCountdown, 0.5f) << "started once";
    tiki->Update(0.5f);
    EXPECT_EQ(tiki->state, zTiki::Death) << "its 1000-point self-hit";
    EXPECT_FLOAT_EQ(tiki->explodeCountdown, 0) << "no new countdown while dying";
    EXPECT_EQ(gBombManager.PendingBombs(), 0u);
    tiki->Update(0.5f);
    EXPECT_EQ(tiki->state, zTiki::Unactive);
    ASSERT_EQ(gBombManager.PendingBombs(), 1u);
    const zBombInfo& blast = gBombManager.PendingBomb(0);
    EXPECT_EQ(blast.fromEnt, tiki);
    EXPECT_FLOAT_EQ(blast.sphere.r, zTiki::kBlastRadius);
    EXPECT_FLOAT_EQ(blast.player_damage, zTiki::kBlastDamage);
    EXPECT_FLOAT_EQ(blast.obj_damage, zTiki::kBlastDamage);
    EXPECT_FLOAT_EQ(blast.npc_damage, zTiki::kBlastDamage);
    EXPECT_EQ(blast.hitSource, eHitSourceEXPLOSION);
    EXPECT_EQ(requests.Count(kHitSpawner), 3) << "the self-hit took the three points left";
    EXPECT_EQ(requests.Count(kSpawner), 1);
}

TEST_F(Tikis, ASavedDestroyedTikiLoadsHiddenWithoutBlastOrDrops)
{
    ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    zTiki* tiki = Make("Explosive");
    ASSERT_NE(tiki, nullptr);
    for (int i = 0; i < 3; ++i)
        Hit(tiki, eHitSourceGENERAL);
    tiki->Update(1.0f / 60);
    ASSERT_EQ(tiki->state, zTiki::Unactive);
    {
        xSerial out;
        out.setClient(Util::FourCC("TIKI"));
        tiki->TikiSave(&out);
    }
    gBombManager.SceneReset();
    tiki->Reset();
    EXPECT_EQ(tiki->state, zTiki::Idle);
    EXPECT_TRUE(xBaseIsEnabled(tiki));
    requests.spawners.clear();
    {
        xSerial in;
        in.setClient(Util::FourCC("TIKI"));
        tiki->TikiLoad(&in);
    }
    EXPECT_EQ(tiki->state, zTiki::Unactive);
    EXPECT_FALSE(xBaseIsEnabled(tiki));
    EXPECT_EQ(tiki->placed.body, nullptr);
    EXPECT_TRUE(requests.spawners.empty());
    EXPECT_EQ(gBombManager.PendingBombs(), 0u);
    xSerialShutdown();
}

} // namespace zTikiTest
