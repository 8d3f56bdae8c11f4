// An NPC's effect set and extra models: the set makes a node of each of its
// character's first 8 effect records (none for an unknown kind), runs them by
// name through the effect spawn pool (a one-shot is never marked running, a
// loop takes a new pooled effect each run after giving back the one playing,
// an effect at a bone the model lacks is not started), updates the running
// ones and gives everything back at its detach; the card ring grows its cards,
// pairs and textures them and draws each as a quad; an extra model starts at
// the body and is not drawn while paused. Character records are written by
// the tools; the skinned strip has bones 0 to 2.
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Game/NPC/zNPCExtraModel.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/NPC/zNPCManager.h"
#include "Engine/Memory/Factory.h"
#include "Game/Services/zGameServices.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/NPCBodyWorld.h"
#include "Tests/fixtures/NPCManagerScope.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zNPCFXTest {

using json = nlohmann::json;

// The mesh file is registered under this id and the body's model instance names it as its
// prototype, so both uses in Attach must agree.
constexpr uint64_t kStrip = 0xA400000000000001ull;

// The effect spawn pool: what is taken, started, moved and given back.
class EffectPool : public zGameEffectSpawnsStandIn
{
public:
    // Hands out a running count cast to a pointer, so the first effect taken is 1 and none is
    // null. These handles point at no object: they may be compared and printed but not
    // dereferenced.
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char* name) override
    {
        log.push_back(std::string("take ") + name);
        return reinterpret_cast<FX::zFXSpawn*>(++spawns);
    }
    void ReturnPoolSpawnPoint(FX::zFXSpawn* s) override { log.push_back("return " + Id(s)); }
    // Only the latest matrix is kept, so a test that reads it should start a single effect.
    void InitSpawnAt(FX::zFXSpawn* s, xBase*, const xMat4x3& at, bool autoReturn) override
    {
        log.push_back("start " + Id(s) + (autoReturn ? " auto" : ""));
        placed = at;
    }
    void SetSpawnMat(FX::zFXSpawn* s, const xMat4x3&) override { log.push_back("move " + Id(s)); }
    void SetSpawnPaused(FX::zFXSpawn* s, bool on) override { log.push_back((on ? "pause " : "resume ") + Id(s)); }
    // One flag answers for every effect, so clearing it ends them all at once.
    bool SpawnPlaying(const FX::zFXSpawn*) override { return playing; }

    // Turns a handle back into its count, so the third effect taken shows as "3" in the log.
    static std::string Id(const FX::zFXSpawn* s) { return std::to_string(reinterpret_cast<uintptr_t>(s)); }

    std::vector<std::string> log;
    uintptr_t spawns = 0;
    bool playing = true;
    xMat4x3 placed{};
};

// Puts the logging pool in place of the game's effect service for the length of each test. Attach
// then builds the NPC, its character record and the effect set, in that order, and the test drives
// the set directly and reads the log.
class zNPCFXSet : public Fixtures::NPCBodyWorld
{
protected:
    void SetUp() override
    {
        NPCBodyWorld::SetUp();
        // Kept because the pool dies with the fixture, and the global must not be left pointing at
        // it.
        saved = g_game.effectSpawns;
        g_game.effectSpawns = &pool;
    }
    void TearDown() override
    {
        if (fx)
        {
            // The detach gives playing effects back through the global service, so it has to come
            // before the old service is restored. A test may already have detached the set, so a
            // second detach must do no harm.
            fx->Detached(nullptr);
            zNPCManager::Free(fx);
        }
        g_game.effectSpawns = saved;
        NPCBodyWorld::TearDown();
    }

    // An NPC on the skinned strip whose character has `effects`, with its
    // effect set attached.
    zNPCFX* Attach(const json& effects)
    {
        assets.MeshFile(kStrip, "strip.gltf", Fixtures::WriteGltf(Fixtures::SkinnedStrip()), kQuadModel + 0x100);
        npc = NPC(nullptr, {1.0f, 0.0f, 2.0f});
        zNPCEntity* body = npc->npcEntity;
        // The body already has a model from NPC(); it is destroyed before its pointer is
        // overwritten with the strip's model.
        body->ogModel.Destroy();
        body->ogModel.data = World::xOGModel::Create(
            Asset({{"modelInstance", {{"modelPrototypeID", kStrip}}}}).modelInstance,
            World::ModelInstanceArticle::eDontCastShadow);
        EXPECT_NE(body->Model(), nullptr) << assets.reports;
        // The NPC takes a plain pointer into this record, so the fixture owns it and it lasts
        // beyond TearDown.
        character = std::make_unique<Fixtures::RecordBlob>("CharacterAssets", json{{"NPCFXs", effects}});
        std::string error;
        EXPECT_TRUE(character->Fix("CharacterAssets", &error)) << error;
        npc->characterAsset = &character->As<Sext::CharacterAssets>();
        fx = Memory::Creator<Memory::eFactoryMemType_NPCFX, zNPCFX, zNPCComponent>::Create(&zNPCManager::factory);
        EXPECT_NE(fx, nullptr);
        if (fx)
        {
            // The attach is what makes the nodes, from the records of the owner's character, so
            // both the owner and its character must be set by now.
            fx->owner = npc;
            fx->Attached(&npc->npcStatus);
        }
        return fx;
    }

    // Builds one effect record. The name is stored as its hash, which is also what the tests pass
    // to RunFX. The default bone 1 exists on the strip, so a record starts unless a test asks for
    // a bone out of range.
    static json Script(const char* name, const char* kind, int bone = 1)
    {
        return {{"name", xStrHash(name)}, {"kind", kind}, {"FXScript", {{"AttachedBone", bone}}}};
    }

    Fixtures::NPCManagerScope npcManager;
    EffectPool pool;
    zGameEffectSpawns* saved = nullptr;
    zNPCBase* npc = nullptr;
    zNPCFX* fx = nullptr;
    std::unique_ptr<Fixtures::RecordBlob> character;
};

TEST_F(zNPCFXSet, TenRecordsGiveEightNodesAndAnUnknownKindNoneAndTheDetachGivesThemBack)
{
    // Counted before Attach, so the difference also takes in the two blocks that the NPC's body
    // brings: 1 set + 7 nodes + 2 = 10.
    const int before = zNPCManager::FactoryBlocksInUse();
    json effects = json::array();
    // Even records are one-shots and odd ones loops, record 3 has an unknown kind and record 5 is
    // replaced by the ring below. That leaves one-shots at 0, 2, 4 and 6, loops at 1 and 7, the
    // ring at 5 and nothing at 3; records 8 and 9 are past the limit.
    for (int i = 0; i < 10; ++i)
        effects.push_back(i == 3 ? json{{"name", 3}, {"kind", 3}}
                                 : Script(("fx" + std::to_string(i)).c_str(), i % 2 ? "eNPCFXTypeLoop"
                                                                                    : "eNPCFXTypeOneShot"));
    effects[5] = {{"name", xStrHash("ring")}, {"kind", "eNPCFXTypeImmediateInstanceLoop"}};
    ASSERT_NE(Attach(effects), nullptr);
    // The count is of slots, not nodes: it is 8 with only seven nodes made, so a walk over FXs
    // must expect a null entry.
    EXPECT_EQ(fx->numberOfFXs, 8u);
    EXPECT_EQ(fx->params, &gDefaultNPCFXParams);
    EXPECT_EQ(fx->FXs[3], nullptr) << "kind 3 makes no node";
    EXPECT_NE(dynamic_cast<zNPCFXOneShotFXScript*>(fx->FXs[0]), nullptr);
    EXPECT_NE(dynamic_cast<zNPCFXLoopFXScript*>(fx->FXs[1]), nullptr);
    EXPECT_NE(dynamic_cast<zNPCFXImmediateInstanceLoop*>(fx->FXs[5]), nullptr);
    // A node keeps the index of its record; the gap at 3 does not shift the later ones down.
    EXPECT_EQ(fx->FXs[7]->nameHash, xStrHash("fx7"));
    EXPECT_EQ(fx->FXs[7]->owner, fx);
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse() - before, 10) << "the set, its seven nodes, the body's frame and drive";
    // The detach frees the nodes but not the set itself, which TearDown frees afterwards.
    fx->Detached(nullptr);
    EXPECT_EQ(fx->numberOfFXs, 0u);
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse() - before, 3) << "the set alone (and the body's frame and drive)";
}

TEST_F(zNPCFXSet, OneShotsAreNeverRunningLoopsTakeANewEffectEachRunAndBothRecordsOfANameRun)
{
    ASSERT_NE(Attach({Script("burst", "eNPCFXTypeOneShot"), Script("glow", "eNPCFXTypeLoop"),
                      Script("glow", "eNPCFXTypeLoop", 2), Script("lost", "eNPCFXTypeLoop", 7)}),
              nullptr);
    // The result says whether the set has a record of that name, not whether an effect started:
    // "lost" below returns true although nothing plays.
    EXPECT_FALSE(fx->RunFX(xStrHash("nothing")));

    EXPECT_TRUE(fx->RunFX(xStrHash("burst")));
    EXPECT_FALSE(fx->IsFXRunning(xStrHash("burst"))) << "a one-shot plays on by itself";
    EXPECT_EQ(pool.log, (std::vector<std::string>{"take zNPCFXOneShotFXScript::Run", "start 1 auto"}));

    pool.log.clear();
    EXPECT_TRUE(fx->RunFX(xStrHash("glow")));
    EXPECT_TRUE(fx->IsFXRunning(xStrHash("glow")));
    EXPECT_TRUE(fx->RunFX(xStrHash("glow")));
    // Numbering goes on from the burst's effect 1, since clearing the log does not reset the
    // count. The first run takes 2 and 3; the second swaps 2 for 4, then 3 for 5, one record at a
    // time.
    EXPECT_EQ(pool.log, (std::vector<std::string>{"take zNPCFXLoopFXScript::Run", "start 2 auto",
                                                  "take zNPCFXLoopFXScript::Run", "start 3 auto", "return 2",
                                                  "take zNPCFXLoopFXScript::Run", "start 4 auto", "return 3",
                                                  "take zNPCFXLoopFXScript::Run", "start 5 auto"}))
        << "both records of the name run; each gives its first effect back before its next";

    pool.log.clear();
    // The log has no "take" either, so the bone is checked before the pool is asked and no effect
    // is left held without being started.
    EXPECT_TRUE(fx->RunFX(xStrHash("lost")));
    EXPECT_EQ(pool.log, std::vector<std::string>{}) << "bone 7 is not one of the model's three";

    // Only effects 4 and 5 are touched. The burst's effect 1 was left to the pool when it started,
    // and "lost" holds nothing, so neither is paused or moved.
    fx->PauseAllFX();
    fx->ResumeAllFX();
    fx->PostUpdate(1.0f / 60);
    EXPECT_EQ(pool.log, (std::vector<std::string>{"pause 4", "pause 5", "resume 4", "resume 5", "move 4", "move 5"}));
    EXPECT_FALSE(fx->IsFXRunning(xStrHash("lost"))) << "with nothing playing it stops being updated";
    pool.playing = false;
    fx->PostUpdate(1.0f / 60);
    EXPECT_FALSE(fx->IsFXRunning(xStrHash("glow"))) << "an effect that ended is no longer updated";

    pool.log.clear();
    // Ending does not give an effect back: the loops stopped being updated above but still hold 4
    // and 5, and it is StopFX that returns them.
    fx->StopFX(xStrHash("glow"));
    EXPECT_EQ(pool.log, (std::vector<std::string>{"return 4", "return 5"}));
}

TEST_F(zNPCFXSet, TheLoopIsPlacedAtItsBoneWithItsOffset)
{
    json loop = Script("glow", "eNPCFXTypeLoop", 0);
    loop["FXScript"]["AttachOffset"] = {{"x", 0.0}, {"y", 0.5}, {"z", 0.0}};
    ASSERT_NE(Attach(json::array({loop})), nullptr);
    ASSERT_TRUE(fx->RunFX(xStrHash("glow")));
    xMat4x3 bone;
    xModelGetBoneMatScaled(&bone, npc->npcEntity->Model(), 0);
    // The offset is in the bone's own axes, so a y of 0.5 moves the effect half a unit along the
    // bone's up row, not along the world's.
    const xVec3 expected = bone.pos + bone.up * 0.5f;
    EXPECT_NEAR(pool.placed.pos.x, expected.x, 1e-4f);
    EXPECT_NEAR(pool.placed.pos.y, expected.y, 1e-4f);
    EXPECT_NEAR(pool.placed.pos.z, expected.z, 1e-4f);
}

TEST(zNPCFXCardRing, CardsGrowPairHalfWayRoundTakeTheTexturesInTurnAndAreQuads)
{
    const zNPCFXParams params; // delay 0, fade-in 0.1, scale 0.35, four cards
    // The half size grows in step with time over the fade-in: 0.35 * 0.01 / 0.1 = 0.035. From 0.1
    // on it stays at the full 0.35, however late the time.
    EXPECT_NEAR(zNPCFXImmediateInstanceLoop::CardHalfSize(params, 0.01f), 0.035f, 1e-6f);
    EXPECT_NEAR(zNPCFXImmediateInstanceLoop::CardHalfSize(params, 0.1f), 0.35f, 1e-6f);
    EXPECT_NEAR(zNPCFXImmediateInstanceLoop::CardHalfSize(params, 3.0f), 0.35f, 1e-6f);
    zNPCFXParams delayed = params;
    delayed.stunnedDelayTime = 0.5f;
    // At 0.4 the delay of 0.5 has not passed, so the size is exactly zero, not negative.
    EXPECT_EQ(zNPCFXImmediateInstanceLoop::CardHalfSize(delayed, 0.4f), 0.0f);

    zNPCFXImmediateInstanceLoop ring;
    // CardAt needs only the number of textures, so it is set by hand and none is loaded.
    ring.numberOfTextures = 2;
    std::vector<int> partners, textures;
    const xVec3 centre{1.0f, 2.5f, 2.0f};
    for (int j = 0; j < 4; ++j)
    {
        // With four cards the partner is two places on, wrapping round: card 1 pairs with 3 and
        // card 3 with 1. Texture indices count from zero and repeat 0, 1, 0, 1; the 1 added below
        // only shifts them for the comparison.
        const zNPCFXImmediateInstanceLoop::Card card = ring.CardAt(params, centre, j);
        partners.push_back(card.partner);
        textures.push_back(card.texture + 1);
        EXPECT_NEAR(std::hypot(card.position.x - centre.x, card.position.z - centre.z), 1.0f, 1e-5f)
            << "on the ring";
    }
    EXPECT_EQ(partners, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(textures, (std::vector<int>{1, 2, 1, 2}));

    float v[4][5];
    zNPCFXImmediateInstanceLoop::CardVertices(0.35f, v);
    // Each row is x, y, z, u, v. The size is a half extent, so 0.35 gives a card 0.7 wide, and u
    // and v rise with x and y.
    const float expected[4][5] = {{-0.35f, -0.35f, 0, 0, 0}, {-0.35f, 0.35f, 0, 0, 1}, {0.35f, 0.35f, 0, 1, 1},
                                  {0.35f, -0.35f, 0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(v[i][k], expected[i][k]) << i << "," << k;
    EXPECT_EQ(zNPCFXImmediateInstanceLoop::kCardColor, 0x80FFFFFFu);
    // The two triangles share the diagonal from corner 0 to corner 2, so these indices hold only
    // while CardVertices keeps its corner order.
    EXPECT_EQ(std::vector<uint16_t>(std::begin(zNPCFXImmediateInstanceLoop::kCardIndices),
                                    std::end(zNPCFXImmediateInstanceLoop::kCardIndices)),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // Without textures the ring stops being updated.
    zNPCFXImmediateInstanceLoop bare;
    EXPECT_FALSE(bare.Update(nullptr, 0.1f));
}

class zNPCExtraModelTest : public Fixtures::NPCBodyWorld
{
protected:
    Fixtures::NPCManagerScope npcManager;
};

TEST_F(zNPCExtraModelTest, WithoutAMatrixItStartsAtTheBodyAndIsNotDrawnWhilePaused)
{
    zNPCBase* npc = NPC(nullptr, {1.0f, 0.0f, 2.0f}, 0.5f);
    zNPCEntity* body = npc->npcEntity;
    // A different scale on each axis, so that a mixed-up row or axis shows in the lengths checked
    // below.
    body->modelScale.assign(2.0f, 3.0f, 4.0f);
    zNPCExtraModel extra;
    extra.SetModel(&Asset(json::object()).modelInstance, nullptr, nullptr);
    extra.owner = npc;
    extra.Attached(&npc->npcStatus);
    ASSERT_NE(extra.modelRenderData, nullptr) << assets.reports;
    EXPECT_TRUE(extra.enabled);
    extra.AllAttached();
    const xMat4x3& at = body->Model()->Mat;
    EXPECT_EQ(extra.curMatrix.pos.x, at.pos.x);
    EXPECT_EQ(extra.curMatrix.at.x, at.at.x);
    EXPECT_EQ(extra.curScale.z, 4.0f);

    // Moves the extra model away from the body's x of 1. Only Render carries curMatrix into the
    // drawn model, so the drawn x tells whether a Render took effect.
    extra.curMatrix.pos.assign(5.0f, 6.0f, 7.0f);
    extra.Paused();
    extra.Render();
    EXPECT_NE(extra.modelRenderData->Mat.pos.x, 5.0f) << "not drawn while paused";
    extra.Resumed();
    extra.Render();
    EXPECT_EQ(extra.modelRenderData->Mat.pos.x, 5.0f);
    // The scale is kept apart in curScale and goes into the rows at drawing: the forward row gets
    // the z scale of 4 and the left row the x scale of 2.
    EXPECT_NEAR(extra.modelRenderData->Mat.at.length(), 4.0f, 1e-5f) << "the forward row scaled by z";
    EXPECT_NEAR(extra.modelRenderData->Mat.left.length(), 2.0f, 1e-5f);

    // Undoes the move to (5, 6, 7). The body has not moved since the start, so its live matrix
    // still stands for the initial one.
    extra.Reset(nullptr);
    EXPECT_EQ(extra.curMatrix.pos.x, at.pos.x) << "back to the initial matrix";
    // The detach both lets the drawn model go and turns the component off.
    extra.Detached(nullptr);
    EXPECT_EQ(extra.modelRenderData, nullptr);
    EXPECT_FALSE(extra.enabled);
}

} // namespace zNPCFXTest
