// Spawners and their pools: which pooled NPC a spawner may take (never one in
// the level or reserved by another spawner), the spawn count towards the
// limit and the switches by event, and the launch that carries a thrown NPC
// onto its spawn position. Records are written by the tools.
#include "Game/NPC/zNPCGenericSpawner.h"

#include "Core/x/xEvent.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xGameServices.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/AI/zBTFactory.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTSpawnerLeaves.h"
#include "Game/NPC/zNPCGenericPool.h"
#include "Tests/fixtures/NPCBodyWorld.h"
#include "Tests/fixtures/NPCLeaves.h"
#include "Tests/fixtures/NPCManagerScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zNPCGenericSpawnerTest {

using json = nlohmann::json;

constexpr uint64_t kCharacter = 0xA300000000000001ull;
constexpr uint64_t kPool = 0xA300000000000010ull;
constexpr uint64_t kOtherPool = 0xA300000000000011ull;
constexpr uint64_t kSpawnerA = 0xA300000000000020ull;
constexpr uint64_t kSpawnerB = 0xA300000000000021ull;
constexpr uint64_t kPooled[] = {0xA300000000000031ull, 0xA300000000000032ull, 0xA300000000000033ull};
const json kUnitScale = {{"x", 1}, {"y", 1}, {"z", 1}};
constexpr uint64_t kNobody = 0xA3000000000000FFull; // listed, never placed

class SpawnerWorld : public Fixtures::NPCBodyWorld
{
protected:
    void TearDown() override
    {
        std::vector<zNPCBase*> npcs;
        for (uint64_t uid : {kPooled[0], kPooled[1], kPooled[2], kSpawnerA, kSpawnerB})
        {
            if (World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(uid))
                npcs.push_back(zNPCBaseOf(xBaseFromEntity(handle->entity)));
        }
        for (zNPCBase* npc : npcs)
            npc->BaseDeactivate();
        for (zNPCBase* npc : npcs)
            npc->BaseUninitialize();
        NPCBodyWorld::TearDown();
    }

    // The live object of a record written by the tools.
    template <class T = xBase>
    T* Add(uint64_t uid, const char* type, const json& record)
    {
        assets.Record(uid, type, record);
        T* object = assets.Activate<T>(uid);
        EXPECT_NE(object, nullptr) << assets.reports;
        return object;
    }

    void Character()
    {
        if (!characterMade)
            assets.Record(kCharacter, "CharacterAssets", {{"ModelInstance", {{"modelPrototypeID", kQuadModel}}}});
        characterMade = true;
    }

    // A generic NPC placed at `pos`, in the level (present and alive) or not.
    zNPCGeneric* Pooled(uint64_t uid, const xVec3& pos, bool inLevel = false)
    {
        Character();
        auto* npc = Add<zNPCGeneric>(
            uid, "NPCGeneric",
            {{"base", {{"id", uid}, {"baseFlags", 1}}},
             {"EntAsset",
              {{"base", {{"id", uid}, {"baseType", "NPCGeneric"}}}, {"Pos", {{"x", pos.x}, {"y", pos.y}, {"z", pos.z}}}, {"Scale", kUnitScale}}},
             {"ChrAssetID", kCharacter},
             {"EnemyFlags", inLevel ? 1 : 0}});
        EXPECT_NE(npc, nullptr) << assets.reports;
        return npc;
    }

    zNPCGenericPool* Pool(uint64_t uid, std::vector<uint64_t> npcs)
    {
        json list = json::array();
        for (uint64_t n : npcs)
            list.push_back(n);
        auto* pool = Add<zNPCGenericPool>(uid, "NPCGenericPool", {{"base", {{"id", uid}}}, {"npcs", list}});
        EXPECT_NE(pool, nullptr) << assets.reports;
        return pool;
    }

    zNPCGenericSpawner* Spawner(uint64_t uid, uint64_t pool, uint32_t limit)
    {
        Character();
        auto* spawner = Add<zNPCGenericSpawner>(
            uid, "GenericSpawner",
            {{"base", {{"id", uid}, {"baseFlags", 1}}},
             {"EntAsset", {{"base", {{"id", uid}, {"baseType", "GenericSpawner"}}}, {"Scale", kUnitScale}}},
             {"ChrAssetID", kCharacter},
             {"EnemyFlags", 1},
             {"enemyList", pool},
             {"spawnLimit", limit},
             {"spawnDelay", 2}});
        EXPECT_NE(spawner, nullptr) << assets.reports;
        return spawner;
    }

    Fixtures::NPCManagerScope npcManager;
    bool characterMade = false;
};

TEST_F(SpawnerWorld, APoolHandsOutOnlyNPCsOutOfTheLevelAndUnreserved)
{
    zNPCGeneric* a = Pooled(kPooled[0], {1, 0, 1});
    zNPCGeneric* inLevel = Pooled(kPooled[1], {2, 0, 2}, true);
    zNPCGeneric* c = Pooled(kPooled[2], {3, 0, 3});
    zNPCGenericPool* pool = Pool(kPool, {kNobody, kPooled[0], kPooled[1], kPooled[2]});
    ASSERT_TRUE(a && inLevel && c && pool);
    ASSERT_TRUE(xBaseIsEnabled(pool));

    // Dead but not removed still counts as in the level.
    inLevel->alive = false;
    unsigned int index = 99;
    EXPECT_EQ(pool->PeekNextInactiveNPC(&index), a);
    EXPECT_EQ(index, 1u) << "the uid that names nothing is skipped";

    // Two spawners on one pool get different NPCs; the pool runs dry.
    EXPECT_EQ(pool->GetNextInactiveNPC(kSpawnerA), a);
    EXPECT_EQ(pool->GetNextInactiveNPC(kSpawnerB), c);
    EXPECT_EQ(pool->GetNextInactiveNPC(kSpawnerB), nullptr);
    EXPECT_EQ(pool->SpawnerList[1], kSpawnerA);
    EXPECT_EQ(pool->SpawnerList[3], kSpawnerB);

    // Unreserving frees the NPC for the other spawner; an unlisted NPC changes nothing.
    pool->RemoveFromReserved(a);
    pool->RemoveFromReserved(inLevel);
    EXPECT_FALSE(pool->ReservedList[1]);
    EXPECT_EQ(pool->SpawnerList[1], 0u);
    EXPECT_EQ(pool->GetNextInactiveNPC(kSpawnerB), a);

    // An NPC brought into the level is never handed out, reserved or not.
    pool->RemoveFromReserved(a);
    a->present = true;
    EXPECT_EQ(pool->PeekNextInactiveNPC(nullptr), nullptr);

    // "Reset" forgets every reservation.
    a->present = false;
    zEntEvent(nullptr, 0, pool, eEventReset, nullptr, FE_NO);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(pool->ReservedList[i] || pool->SpawnerList[i]) << i;
    EXPECT_EQ(pool->PeekNextInactiveNPC(nullptr), a);
}

TEST_F(SpawnerWorld, ThePoolsActivateEventSpawnsTheFirstDeadNPCUprightAtItsFixedPlace)
{
    zNPCGeneric* alive = Pooled(kPooled[0], {1, 0, 1}, true);
    zNPCGeneric* dead = Pooled(kPooled[1], {2, 5, 2});
    zNPCGenericPool* pool = Pool(kPool, {kNobody, kPooled[0], kPooled[1]});
    ASSERT_TRUE(alive && dead && pool);
    ASSERT_NE(dead->npcEntity, nullptr);
    dead->npcEntity->Model()->Mat.up = {1, 0, 0};

    zEntEvent(nullptr, 0, pool, 0x8E972D31, nullptr, FE_NO);
    EXPECT_TRUE(dead->alive && dead->present);
    const xMat4x3& m = dead->npcEntity->Model()->Mat;
    const float expected[] = {15, 0, -15, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float got[] = {m.pos.x, m.pos.y, m.pos.z, m.left.x, m.left.y, m.left.z,
                         m.up.x,  m.up.y,  m.up.z,  m.at.x,   m.at.y,   m.at.z};
    for (size_t i = 0; i < std::size(got); ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << i;

    // With every listed NPC alive the event does nothing.
    dead->npcEntity->Model()->Mat.pos = {0, 0, 0};
    zEntEvent(nullptr, 0, pool, 0x8E972D31, nullptr, FE_NO);
    EXPECT_FLOAT_EQ(dead->npcEntity->Model()->Mat.pos.x, 0.0f);
}

TEST_F(SpawnerWorld, TheSpawnLimitTurnsSpawningOffAndEventsTurnItBackOn)
{
    zNPCGeneric* pooled = Pooled(kPooled[0], {1, 0, 1});
    zNPCGenericPool* pool = Pool(kPool, {kPooled[0]});
    zNPCGenericPool* other = Pool(kOtherPool, {});
    zNPCGenericSpawner* spawner = Spawner(kSpawnerA, kPool, 3);
    ASSERT_TRUE(pooled && pool && other && spawner);
    EXPECT_TRUE(spawner->spawningEnabled);
    EXPECT_FALSE(spawner->doNonstopSpawn);

    // Activation finds the pool the record names and resets it.
    pool->GetNextInactiveNPC(kSpawnerB);
    ASSERT_TRUE(spawner->BaseActivate()) << assets.reports;
    EXPECT_EQ(spawner->genericPool, pool);
    EXPECT_FALSE(pool->ReservedList[0]);
    spawner->BaseUpdate(0.25f);
    spawner->BaseUpdate(0.25f);
    EXPECT_FLOAT_EQ(spawner->timeSinceSpawn, 0.5f);

    pooled->npcEntity->damageColorTimer = 1.0f;
    pooled->npcEntity->currentColorMultiplier = 0.2f;
    spawner->NPCWasSpawned(pooled);
    EXPECT_FLOAT_EQ(pooled->npcEntity->currentColorMultiplier, 1.0f) << "the damage colour is reset";
    spawner->NPCWasSpawned(pooled);
    EXPECT_EQ(spawner->spawnCounter, 2u);
    EXPECT_TRUE(spawner->spawningEnabled);
    spawner->NPCWasSpawned(pooled);
    EXPECT_FALSE(spawner->spawningEnabled);
    EXPECT_EQ(spawner->spawnCounter, 0u);

    // Enabling by event starts a new count.
    zEntEvent(nullptr, 0, spawner, 0x68AE2F3A, nullptr, FE_NO);
    EXPECT_TRUE(spawner->spawningEnabled);
    spawner->NPCWasSpawned(pooled);
    EXPECT_EQ(spawner->spawnCounter, 1u);
    zEntEvent(nullptr, 0, spawner, 0x2EABFF2D, nullptr, FE_NO);
    EXPECT_FALSE(spawner->spawningEnabled);
    EXPECT_EQ(spawner->spawnCounter, 0u);

    zEntEvent(nullptr, 0, spawner, 0xCA24C3B5, nullptr, FE_NO);
    EXPECT_TRUE(spawner->doNonstopSpawn);
    zEntEvent(nullptr, 0, spawner, 0x70D021CD, nullptr, FE_NO);
    EXPECT_FALSE(spawner->doNonstopSpawn);

    // Another pool by uid; a uid that names no pool leaves none.
    Sext::uid params;
    params.Set(kOtherPool);
    zEntEvent(nullptr, 0, spawner, 0x6DAE7B3D, reinterpret_cast<Sext::EventAny*>(&params), sizeof params, FE_NO);
    EXPECT_EQ(spawner->genericPool, other);
    params.Set(kPooled[0]);
    zEntEvent(nullptr, 0, spawner, 0x6DAE7B3D, reinterpret_cast<Sext::EventAny*>(&params), sizeof params, FE_NO);
    EXPECT_EQ(spawner->genericPool, nullptr);

    // The scene's reset clears the count and the switches.
    spawner->doNonstopSpawn = true;
    spawner->BaseReset();
    EXPECT_TRUE(spawner->spawningEnabled);
    EXPECT_FALSE(spawner->doNonstopSpawn);
    EXPECT_FLOAT_EQ(spawner->timeSinceSpawn, 0.0f);

    xVec3 at{};
    zNPCGenericSpawner::GetSpawnPos(&at, pooled);
    EXPECT_TRUE(at.x == 1 && at.y == 0 && at.z == 1);
    EXPECT_EQ(zNPCGenericSpawnerOf(spawner), spawner);
    EXPECT_EQ(zNPCGenericSpawnerOf(pooled), nullptr);
}

// The top of a throw for a rise of dy, with apex 2 and blend range 4.
TEST(zNPCGenericSpawnerLaunch, TheApexBlendsFromTheApexHeightToTheTarget)
{
    const struct
    {
        float dy, blend, h;
    } cases[] = {
        {0, 4, 2},      // level: the apex height
        {4, 4, 4},      // up by the blend range: exactly to the target
        {6, 4, 6},      //   and beyond
        {2, 4, 3},      // half way up: 2 (1 - 2/4) + 2
        {-2, 4, 1},     // half way down: 2/4 (4 - 2)
        {-4, 4, 0},     // down by the blend range
        {-5, 4, 0},     //   and beyond: no rise
        {0, 0, 0},      // no blend: a level throw does not rise
        {3, 0, 3},      //   one upwards goes to the target
        {1, -4, 1},     // a negative blend range counts as 0
        {-1, -4, 0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(zNPCGenericSpawner::HelperIncrFunc(c.dy, 2.0f, c.blend), c.h) << c.dy << " " << c.blend;
}

TEST(zNPCGenericSpawnerLaunch, EveryThrowLandsOnItsTargetAtTheFlightTime)
{
    // The level throw of apex 2 under gravity 10.
    const xVec3 from{0, 0, 0};
    const xVec3 level{4, 0, 0};
    xVec3 v{};
    float t = 0, h = 0, t1 = 0;
    ASSERT_TRUE(zNPCGenericSpawner::CalcLaunchVelocity(&from, &level, 10.0f, 2.0f, 4.0f, &v, &t, &h, &t1));
    EXPECT_FLOAT_EQ(v.y, std::sqrt(40.0f));
    EXPECT_FLOAT_EQ(t, 2.0f * std::sqrt(0.4f));
    EXPECT_FLOAT_EQ(h, 2.0f);
    EXPECT_FLOAT_EQ(t1, std::sqrt(0.4f));
    EXPECT_FLOAT_EQ(v.x, 4.0f / t);

    const struct
    {
        xVec3 to;
        float g, apex, blend;
    } throws[] = {
        {{4, 0, 0}, 10, 2, 4}, {{3, 5, -2}, 30, 1, 2}, {{-6, -3, 1}, 9.8f, 2, 1}, {{1, 1.5f, 1}, 20, 3, 4},
        {{0, 6, 0}, 10, 1, 1}, {{2, -8, 2}, 30, 0.5f, 0},
    };
    for (const auto& c : throws)
    {
        ASSERT_TRUE(zNPCGenericSpawner::CalcLaunchVelocity(&from, &c.to, c.g, c.apex, c.blend, &v, &t, nullptr, nullptr));
        const xVec3 landed{from.x + v.x * t, from.y + v.y * t - 0.5f * c.g * t * t, from.z + v.z * t};
        EXPECT_NEAR(landed.x, c.to.x, 1e-4f);
        EXPECT_NEAR(landed.y, c.to.y, 1e-4f);
        EXPECT_NEAR(landed.z, c.to.z, 1e-4f);
    }

    // No gravity cannot carry anything: the throw fails, outputs untouched.
    for (float g : {0.0f, -10.0f})
    {
        xVec3 untouched{7, 7, 7};
        EXPECT_FALSE(zNPCGenericSpawner::CalcLaunchVelocity(&from, &level, g, 2.0f, 4.0f, &untouched, nullptr,
                                                            nullptr, nullptr));
        EXPECT_EQ(untouched.x, 7.0f);
    }
    // A level throw that does not rise takes no time and moves nothing.
    ASSERT_TRUE(zNPCGenericSpawner::CalcLaunchVelocity(&from, &level, 10.0f, 0.0f, 4.0f, &v, &t, nullptr, nullptr));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0);
    // A negative apex height does not rise either (no root of a negative).
    ASSERT_TRUE(zNPCGenericSpawner::CalcLaunchVelocity(&from, &level, 10.0f, -2.0f, 4.0f, &v, &t, nullptr, nullptr));
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(t));
}

TEST(zNPCGenericSpawnerLaunch, TheUpVectorGivesAnOrthonormalRotationWithItsUpRowOpposite)
{
    const xVec3 ups[] = {{1, 2, 0}, {0.3f, -1, 2}, {3, 0, 4}, {0, 5, 0}, {0, -2, 0}};
    for (const xVec3& v : ups)
    {
        xMat3x3 m{};
        zNPCGenericSpawner::xMat3x3FromUpVec(&v, &m);
        const xVec3 n = v * (1.0f / v.length());
        EXPECT_NEAR(m.up.dot(n), -1.0f, 1e-5f) << v.x << "," << v.y << "," << v.z;
        const xVec3* rows[] = {&m.left, &m.up, &m.at};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(rows[i]->length(), 1.0f, 1e-5f) << i;
            for (int j = i + 1; j < 3; ++j)
                EXPECT_NEAR(rows[i]->dot(*rows[j]), 0.0f, 1e-5f) << i << j;
        }
    }
    // A horizontal vector: left from it, forward straight up.
    xMat3x3 m{};
    const xVec3 flat{3, 0, 4};
    zNPCGenericSpawner::xMat3x3FromUpVec(&flat, &m);
    EXPECT_NEAR(m.left.x, 0.8f, 1e-6f);
    EXPECT_NEAR(m.left.z, -0.6f, 1e-6f);
    EXPECT_EQ(m.at.y, 1.0f);
}

// The spawner leaves on a spawner of a pool, built by name from records the
// tools write, as the spawner's tree builds them.
class SpawnerLeaves : public SpawnerWorld
{
protected:
    void SetUp() override
    {
        SpawnerWorld::SetUp();
        ASSERT_TRUE(zBTFactory::SceneInit());
    }
    void TearDown() override
    {
        zBTFactory::SceneExit();
        SpawnerWorld::TearDown();
    }

    // A spawner at the origin facing +Z on a pool of `pooled` NPCs at x = 4,
    // 5, ... (z 1), out of the level; its leaves' client.
    zNPCGenericSpawner* Setup(int pooled, float spawnDelay = 2.0f)
    {
        std::vector<uint64_t> list;
        for (int i = 0; i < pooled; ++i)
        {
            Pooled(kPooled[i], {4.0f + float(i), 0, 1});
            list.push_back(kPooled[i]);
        }
        Pool(kPool, list);
        Character();
        zNPCGenericSpawner* spawner = Add<zNPCGenericSpawner>(
            kSpawnerA, "GenericSpawner",
            {{"base", {{"id", kSpawnerA}, {"baseFlags", 1}}},
             {"EntAsset", {{"base", {{"id", kSpawnerA}, {"baseType", "GenericSpawner"}}}, {"Scale", kUnitScale}}},
             {"ChrAssetID", kCharacter},
             {"EnemyFlags", 1},
             {"enemyList", kPool},
             {"spawnDelay", spawnDelay}});
        EXPECT_TRUE(spawner && spawner->BaseActivate()) << assets.reports;
        leaves.Init(spawner);
        return spawner;
    }
    zNPCGeneric* PooledNPC(int i) { return zNPCGenericSpawnerOf(spawnerNPC())->genericPool->ListedNPC(uint32_t(i)); }
    zNPCBase* spawnerNPC() { return leaves.actions.npcBase; }

    Fixtures::NPCLeaves leaves;
};

// The throw of the tests: from 1 ahead of the spawner, a level arc that rises
// 3.75 under gravity 30 and so takes exactly 1 s.
const json kThrow = {{"atDistance", 1},     {"spawnBone", -1}, {"gravity", 30},
                     {"h0", 3.75},          {"hMax", 4},       {"spawnedNPCAnimID", 0}};

TEST_F(SpawnerLeaves, TheInitWritesTheSpawnersDelayOrTheDefaultForNone)
{
    zNPCGenericSpawner* none = Setup(1, 0.0f);
    zNPCGenericSpawner* some = Spawner(kSpawnerB, kPool, 0);
    ASSERT_TRUE(none && some);
    const_cast<Sext::GenericSpawner*>(some->SpawnerAsset())->spawnDelay = 2.5f;
    const uint32_t key = xStrHash("Delay");
    leaves.Board().Register<float>(key, -1.0f, false);
    const struct
    {
        zNPCGenericSpawner* spawner;
        float written;
    } cases[] = {{none, 7.0f}, {some, 2.5f}};
    for (const auto& c : cases)
    {
        leaves.actions.npcBase = c.spawner;
        EXPECT_EQ(leaves.Act("Action_NPC_GenericSpawnerInit", {{"spawnDelayVar", key}, {"spawnDelayDefault", 7}}),
                  eTaskState_Complete);
        float written = 0;
        ASSERT_TRUE(leaves.Board().Read<float>(key, written));
        EXPECT_FLOAT_EQ(written, c.written);
    }
}

TEST_F(SpawnerLeaves, TheReservedNPCIsTheOneThrownAndUnreservingFreesIt)
{
    zNPCGenericSpawner* spawner = Setup(2);
    EXPECT_EQ(leaves.Act("Action_NPC_Spawner_SetRotateToFaceVariable"), eTaskState_Complete);
    ASSERT_EQ(spawner->myReservedNPC, PooledNPC(0));
    xVec3 face{};
    ASSERT_TRUE(leaves.Board().Read<xVec3>(NPC_VAR_ROTATE_TO_FACE_POS, face));
    EXPECT_TRUE(face.x == 4 && face.y == 0 && face.z == 1) << "its spawn position";

    // Unreserved, it is the pool's again: the next reservation takes it anew.
    EXPECT_EQ(leaves.Act("Action_NPC_Spawner_UnreserveNPC"), eTaskState_Complete);
    EXPECT_EQ(spawner->myReservedNPC, nullptr);
    EXPECT_FALSE(spawner->genericPool->ReservedList[0]);
    EXPECT_EQ(leaves.Act("Action_NPC_Spawner_SetRotateToFaceVariable"), eTaskState_Complete);
    EXPECT_EQ(spawner->myReservedNPC, PooledNPC(0));

    // The throw takes the reserved NPC, not the pool's next.
    zBTAction* thrown = leaves.Build("Action_NPC_SpawnNPC_ThrowToLocation", kThrow);
    thrown->Begin();
    EXPECT_EQ(static_cast<zNPCBT_SpawnNPC_ThrowToLocation_Action*>(thrown)->NPCToSpawn, PooledNPC(0));
    EXPECT_EQ(spawner->myReservedNPC, nullptr);
    EXPECT_FALSE(spawner->genericPool->ReservedList[1]);
    thrown->End();
    leaves.actions.Destroy(thrown);
}

TEST_F(SpawnerLeaves, AThrowLandsOnTheSpawnPositionOnTheUpdateItsFlightTimeHasPassed)
{
    zNPCGenericSpawner* spawner = Setup(1);
    zNPCGeneric* npc = PooledNPC(0);
    zBTAction* action = leaves.Build("Action_NPC_SpawnNPC_ThrowToLocation", kThrow);
    auto* thrown = static_cast<zNPCBT_SpawnNPC_ThrowToLocation_Action*>(action);
    action->Begin();
    ASSERT_EQ(thrown->NPCToSpawn, npc);
    EXPECT_FLOAT_EQ(thrown->t, 1.0f);
    EXPECT_FLOAT_EQ(thrown->initVel.y, 15.0f);
    EXPECT_TRUE(thrown->initPos.x == 0 && thrown->initPos.z == 1) << "1 ahead of the spawner";
    const World::xOGModel* model = npc->npcEntity->Model();
    ASSERT_NE(model, nullptr);
    const float startTilt = model->Mat.up.y;
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_EQ(action->Update(0.25f), eTaskState_Running) << i;
        EXPECT_FALSE(npc->present) << "not spawned before its time";
        // On the arc: x from 0 to 4 in 1 s, y = 15 t - 15 t^2.
        const float t = 0.25f * float(i);
        EXPECT_NEAR(model->Mat.pos.x, 4.0f * t, 1e-4f) << i;
        EXPECT_NEAR(model->Mat.pos.y, 15.0f * t - 15.0f * t * t, 1e-4f) << i;
    }
    EXPECT_GT(model->Mat.up.y, startTilt) << "it turns upright in flight";
    ASSERT_EQ(action->Update(0.25f), eTaskState_Complete);
    EXPECT_TRUE(npc->present && npc->alive);
    EXPECT_NEAR(model->Mat.pos.x, 4.0f, 1e-5f);
    EXPECT_NEAR(model->Mat.pos.y, 0.0f, 1e-5f);
    EXPECT_NEAR(model->Mat.pos.z, 1.0f, 1e-5f);
    EXPECT_FALSE(spawner->genericPool->ReservedList[0]);
    action->End();
    leaves.actions.Destroy(action);
}

TEST_F(SpawnerLeaves, AnInstantSpawnPutsTheNPCAtTheMovePointAndCountsIt)
{
    zNPCGenericSpawner* spawner = Setup(2);
    constexpr uint64_t kPoint = 0xA300000000000050ull;
    json point = {{"base", {{"id", kPoint}, {"baseFlags", 1}}},
                  {"Pos", {{"x", 7}, {"y", 2}, {"z", 3}}},
                  {"flags", 1},
                  {"Connections", json::array()}};
    ASSERT_NE(Add(kPoint, "MovePoint", point), nullptr);
    const uint32_t key = xStrHash("SpawnAt");
    Sext::uid where{};
    where.Set(kPoint);
    leaves.Board().Register<Sext::uid>(key, where, false);
    EXPECT_EQ(leaves.Act("Action_NPC_InstantSpawnNPC", {{"MPVariableName", key}, {"SetMovePoint", true}}),
              eTaskState_Complete);
    zNPCGeneric* npc = PooledNPC(0);
    EXPECT_TRUE(npc->present && npc->alive);
    EXPECT_EQ(npc->npcMovePoint, xBaseCast<xMovePoint>(zSceneFindObject(kPoint)));
    EXPECT_EQ(spawner->spawnCounter, 1u);
    EXPECT_FALSE(spawner->genericPool->ReservedList[0]);

    // A uid that names nothing leaves the NPC where it stands (and still spawns it).
    where.Set(0xA3000000000000EEull);
    leaves.Board().Write<Sext::uid>(key, where);
    EXPECT_EQ(leaves.Act("Action_NPC_InstantSpawnNPC", {{"MPVariableName", key}, {"SetMovePoint", true}}),
              eTaskState_Complete);
    EXPECT_TRUE(PooledNPC(1)->present);
    EXPECT_EQ(PooledNPC(1)->npcMovePoint, nullptr);
}

TEST_F(SpawnerLeaves, AnEmptyPoolFailsEveryActionThatNeedsAnNPCAndTheConditionsSaySo)
{
    zNPCGenericSpawner* spawner = Setup(0);
    const struct
    {
        const char* type;
        json record;
    } needNPC[] = {{"Action_NPC_Spawner_SetRotateToFaceVariable", nullptr},
                   {"Action_NPC_InstantSpawnNPC", {{"MPVariableName", 0}, {"SetMovePoint", false}}},
                   {"Action_NPC_SpawnNPC_ThrowToLocation", kThrow}};
    for (const auto& leaf : needNPC)
        EXPECT_EQ(leaves.Act(leaf.type, leaf.record), eTaskState_Fail) << leaf.type;
    EXPECT_FALSE(leaves.Evaluate("Condition_NPC_GenericSpawner_CanSpawn"));
    EXPECT_TRUE(leaves.Evaluate("Condition_NPC_GenericSpawner_CanSpawnLater"));
    EXPECT_FALSE(leaves.Evaluate("Condition_NPC_GenericSpawner_NonstopSpawn"));
    spawner->doNonstopSpawn = true;
    EXPECT_TRUE(leaves.Evaluate("Condition_NPC_GenericSpawner_NonstopSpawn"));
    spawner->spawningEnabled = false;
    EXPECT_FALSE(leaves.Evaluate("Condition_NPC_GenericSpawner_CanSpawnLater"));
}

TEST_F(SpawnerLeaves, OnAnNPCThatIsNoSpawnerTheSpawnerLeavesFailOrAreFalse)
{
    Setup(1);
    zNPCGeneric* plain = PooledNPC(0);
    leaves.actions.npcBase = leaves.conditions.npcBase = plain;
    const struct
    {
        const char* type;
        json record;
    } actions[] = {{"Action_NPC_GenericSpawnerInit", {{"spawnDelayVar", 1}, {"spawnDelayDefault", 1}}},
                   {"Action_NPC_Spawner_SetRotateToFaceVariable", nullptr},
                   {"Action_NPC_Spawner_UnreserveNPC", nullptr},
                   {"Action_NPC_InstantSpawnNPC", {{"MPVariableName", 0}, {"SetMovePoint", false}}},
                   {"Action_NPC_SpawnNPC_ThrowToLocation", kThrow},
                   {"Action_NPC_BadgeCollected", nullptr},
                   {"Action_NPC_GenerateCollectibles", {{"BoneIndex", 0}, {"Type", "OnDeath"}}}};
    for (const auto& leaf : actions)
        EXPECT_EQ(leaves.Act(leaf.type, leaf.record), eTaskState_Fail) << leaf.type;
    for (const char* condition : {"Condition_NPC_GenericSpawner_CanSpawn", "Condition_NPC_GenericSpawner_CanSpawnLater",
                                  "Condition_NPC_GenericSpawner_NonstopSpawn"})
        EXPECT_FALSE(leaves.Evaluate(condition)) << condition;
    EXPECT_FALSE(plain->present) << "nothing spawned";

    // Set collectible takes the record's flag.
    EXPECT_EQ(leaves.Act("Action_NPC_SetCollectible", {{"collectible", true}}), eTaskState_Complete);
    EXPECT_TRUE(plain->collectible);
}

} // namespace zNPCGenericSpawnerTest
