// Generic NPCs as far as their behaviour goes: an NPC made from its record gets a
// behaviour client for its template's behaviour set, owned by the NPC, measuring
// distances from the NPC's position, with the NPC builders; its activation
// starts the tree through the behaviour manager; events sent to the NPC reach
// the running tree; the scene's exit ends it. Records, trees and sets are
// written by the tools.
#include "Game/NPC/zNPCGeneric.h"

#include "Core/x/xCounter.h"
#include "Core/x/xST.h"
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTDepot.h"
#include "Game/Frame/zModule.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTEffectActions.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Schema/Sext/NPCLeafRecords.h"
#include "Game/NPC/zNPCEntity.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/NPCManagerScope.h"
#include "Tools/Behavior/TreeCompiler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using json = nlohmann::json;

constexpr uint64_t kNPC = 0xA100000000000001ull;
constexpr uint64_t kTemplate = 0xA100000000000002ull;
constexpr uint64_t kSet = 0xA100000000000003ull;
constexpr uint64_t kTree = 0xA100000000000004ull;
constexpr uint64_t kCounter = 0xA100000000000005ull;
constexpr uint64_t kCharacter = 0xA100000000000006ull;
constexpr uint64_t kModel = 0xA100000000000007ull; // a model prototype without parts
constexpr uint64_t kTreePack = 0x42544E50; // the scene pack holding the tree

std::string Hex(uint64_t uid)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(uid));
    return text;
}

// The world first (its memory level below the behaviour-tree pool's), then the
// pool.
class zNPCGenericTest : public Fixtures::BTWorld
{
protected:
    void TearDown() override
    {
        // The NPC still in the world, taken apart as the scene's exit does.
        if (World::EntityHandleBase* handle = World::GetEntityManager()->FindHandle(kNPC))
            Fixtures::NPCManagerScope::Exit({zNPCBaseOf(xBaseFromEntity(handle->entity))});
        zBTDepot::SceneExit();
        if (treePack_ && treePack_->scnid == kTreePack)
            XST_unlock(treePack_);
        Fixtures::BTWorld::TearDown();
    }

    // A header-less record written by the tools.
    void RegisterRecord(uint64_t uid, const char* type, const json& record)
    {
        const Schema::RecordType* recordType = Schema::FindRecordType(type);
        ASSERT_NE(recordType, nullptr) << type;
        world.RegisterBytes(uid, recordType->key, Tools::WriteRecord(*recordType, record));
    }

    // The tree `description` in a scene pack, built into the depot, and a set
    // whose root it is, with an integer "Rounds".
    void AddTreeAndSet(const json& description)
    {
        RegisterRecord(kTree, "BehaviorTree", Tools::BehaviorTreeRecord(description, kTree, "tree"));
        World::EntityHandleBase* tree = World::GetEntityManager()->FindHandle(kTree);
        treePack_ = xSTRegisterHandles(static_cast<uint32_t>(kTreePack), &tree, 1);
        ASSERT_NE(treePack_, nullptr);
        zBTDepot::SceneInit();
        ASSERT_NE(zBTDepot::FindTree(kTree), nullptr);
        RegisterRecord(kSet, "BehaviorSet",
                       Tools::BehaviorSetRecord(
                           {{"root", Hex(kTree)}, {"variables", {{{"name", "Rounds"}, {"type", "Integer"}, {"value", 0}}}}},
                           "set"));
    }

    // An NPC at (3, 0, 4) whose template names `set`.
    zNPCGeneric* AddNPC(uint64_t set)
    {
        RegisterRecord(kTemplate, "NPCTemplate", {{"BehaviorSet", set}});
        return AddNPCWithTemplate(kTemplate);
    }

    zNPCGeneric* AddNPCWithTemplate(uint64_t npcTemplate)
    {
        // A character with a model, so that the NPC loads.
        if (!World::GetEntityManager()->FindHandle(kCharacter))
        {
            RegisterRecord(kCharacter, "CharacterAssets", {{"ModelInstance", {{"modelPrototypeID", kModel}}}});
            RegisterRecord(kModel, "Model", json::object());
        }
        zNPCGeneric* npc = world.Add<zNPCGeneric>(
            kNPC, "NPCGeneric",
            {{"EntAsset", {{"base", {{"id", kNPC}, {"baseType", "NPCGeneric"}}}, {"Pos", {{"x", 3}, {"z", 4}}}}},
             {"ChrAssetID", kCharacter},
             {"NPCTemplate", npcTemplate},
             {"EnemyFlags", 1}});
        return npc;
    }

    // The NPC manager's factory outlives the world's NPCs.
    Fixtures::NPCManagerScope npcManager;
    Fixtures::LogicWorld world;

private:
    st_STRAN_SCENE* treePack_ = nullptr;
};

// Waits for "Start", then counts a round on the blackboard and in the counter.
const json kRoundTree = {
    {"root",
     {{"sequence",
       {{{"action", "Action_HandleEvent"}, {"params", {{"Event", {{"event", "Start"}}}}}},
        {{"action", "Action_WriteToBlackboard"},
         {"params",
          {{"WriteTo", {{"variable", "Rounds"}}},
           {"SourceType", "eSourceType_Value"},
           {"Value",
            {{"VariableTypeUnion",
              {{"type", "eBlackboardVariableType_Integer"},
               {"Integer", {{"WriteType", "eNumericWriteType_Increment"}, {"Value", 1}}}}}}}}}},
        {{"action", "Action_SendEvent"},
         {"params", {{"EventTargetType", 2}, {"Widget", Hex(kCounter)}, {"DestEvent", {{"event", "Increment"}}}}}}}}}}};

int Rounds(zBTClient& client)
{
    int rounds = -1;
    client.blackboard.Read<int>(xStrHash("Rounds"), rounds);
    return rounds;
}

TEST_F(zNPCGenericTest, AnNPCRunsItsTemplatesBehaviourSetAndItsEventsReachTheTree)
{
    auto* counter = world.Add<xCounter>(kCounter, "Counter");
    ASSERT_NE(counter, nullptr);
    AddTreeAndSet(kRoundTree);
    zNPCGeneric* npc = AddNPC(kSet);
    ASSERT_NE(npc, nullptr) << world.reports;

    npc->SceneSetup();
    zNPCBTClientBase* client = npc->btClient;
    ASSERT_NE(client, nullptr) << world.reports;
    EXPECT_EQ(client->GetOwner(), npc);
    EXPECT_EQ(client->treeSet.root, zBTDepot::FindTree(kTree));
    // The NPC builders, bound to the client and the NPC.
    const auto* actions = dynamic_cast<const zNPCBTActionBuilder*>(client->actionBuilder);
    const auto* conditions = dynamic_cast<const zNPCBTConditionBuilder*>(client->conditionBuilder);
    ASSERT_TRUE(actions && conditions);
    EXPECT_TRUE(actions->client == client && actions->npcBase == npc);
    EXPECT_TRUE(conditions->client == client && conditions->npcBase == npc);
    // Distances from the record's position.
    const struct
    {
        xVec3 at;
        float dist2;
    } distances[] = {{{0, 0, 0}, 25.0f}, {{3, 0, 4}, 0.0f}, {{3, 2, 4}, 4.0f}};
    for (const auto& d : distances)
        EXPECT_FLOAT_EQ(client->CalcDistanceSquareFromPos(d.at), d.dist2) << d.at.x << "," << d.at.y << "," << d.at.z;

    // Activated, the behaviour manager starts the tree, which waits for its
    // event; another event changes nothing.
    ASSERT_TRUE(npc->BaseActivate()) << world.reports;
    ASSERT_NE(npc->npcLogic, nullptr);
    for (int frame = 0; frame < 3; ++frame)
        npc->BaseUpdate(1.0f / 60);
    zEntEvent(nullptr, 0, npc, Util::EventId("Stop"), nullptr, FE_NO);
    npc->BaseUpdate(1.0f / 60);
    EXPECT_EQ(Rounds(*client), 0);
    EXPECT_EQ(counter->count, 0);
    EXPECT_FALSE(client->interpreter.running.Empty());

    // The event sent to the NPC resumes the tree, which counts its round.
    zEntEvent(nullptr, 0, npc, Util::EventId("Start"), nullptr, FE_NO);
    for (int frame = 0; frame < 3; ++frame)
        npc->BaseUpdate(1.0f / 60);
    EXPECT_EQ(Rounds(*client), 1);
    EXPECT_EQ(counter->count, 1);
    EXPECT_TRUE(client->interpreter.running.Empty()) << "the tree ran to its end";

    // A reset and the next activation start the tree again with the set's defaults.
    zEntEvent(nullptr, 0, npc, Util::EventId("Reset"), nullptr, FE_NO);
    EXPECT_FALSE(npc->activated);
    ASSERT_TRUE(npc->BaseActivate());
    EXPECT_EQ(Rounds(*client), 0);
    EXPECT_FALSE(client->interpreter.running.Empty());

    // The event sent to the NPC's body reaches the tree as well.
    ASSERT_NE(npc->npcEntity, nullptr);
    for (int frame = 0; frame < 3; ++frame)
        npc->BaseUpdate(1.0f / 60);
    zEntEvent(nullptr, 0, npc->npcEntity, Util::EventId("Start"), nullptr, FE_NO);
    for (int frame = 0; frame < 3; ++frame)
        npc->BaseUpdate(1.0f / 60);
    EXPECT_EQ(Rounds(*client), 1);
    EXPECT_EQ(counter->count, 2);

    // The scene's exit ends the client; events then go nowhere.
    Fixtures::NPCManagerScope::Exit({npc});
    EXPECT_EQ(npc->btClient, nullptr);
    EXPECT_TRUE(client->interpreter.running.Empty());
    zEntEvent(nullptr, 0, npc, Util::EventId("Start"), nullptr, FE_NO);
    npc->BaseUpdate(1.0f / 60);
    EXPECT_EQ(counter->count, 2);
}

// Which NPCs get a client: only those whose template is a loaded NPC template
// naming a set. A set id naming another kind of asset gives a client with an
// empty set, never a record read as a set.
TEST_F(zNPCGenericTest, OnlyATemplateNamingABehaviourSetGivesAClient)
{
    world.Add<xCounter>(kCounter, "Counter");
    AddTreeAndSet(kRoundTree);
    const struct
    {
        const char* what;
        uint64_t npcTemplate; // the NPC's template id
        uint64_t set;         // the template's set id
        bool client;
        bool rooted;
        bool reported;
    } cases[] = {
        {"a template naming the set", kTemplate, kSet, true, true, false},
        {"a template naming no set", kTemplate, 0, false, false, false},
        {"no template", 0, kSet, false, false, false},
        {"a template id naming a counter", kCounter, kSet, false, false, true},
        {"a set id naming a counter", kTemplate, kCounter, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        World::EntityManager* manager = World::GetEntityManager();
        for (uint64_t uid : {kNPC, kTemplate})
        {
            if (World::EntityHandleBase* old = manager->FindHandle(uid))
            {
                while (old->rc.count > 0)
                    old->Deactivate();
                manager->RemoveHandle(old);
            }
        }
        RegisterRecord(kTemplate, "NPCTemplate", {{"BehaviorSet", c.set}});
        world.reports.clear();
        zNPCGeneric* npc = AddNPCWithTemplate(c.npcTemplate);
        ASSERT_NE(npc, nullptr);
        npc->SceneSetup();
        EXPECT_EQ(npc->btClient != nullptr, c.client);
        EXPECT_EQ(world.reports.find("which is no loaded NPC template") != std::string::npos, c.reported)
            << world.reports;
        if (!npc->btClient)
            continue;
        EXPECT_EQ(npc->btClient->treeSet.root != nullptr, c.rooted);
        EXPECT_EQ(Rounds(*npc->btClient), c.rooted ? 0 : -1) << "the set's variable is registered only from a set";
        ASSERT_TRUE(npc->BaseActivate());
        EXPECT_EQ(npc->btClient->interpreter.running.Empty(), !c.rooted);
        Fixtures::NPCManagerScope::Exit({npc});
    }
}

TEST_F(zNPCGenericTest, EachGenericTypeMakesTheComponentsOfItsTableAndTheNPCsEffectPlays)
{
    // A character listing a looping effect "glow", and a template without a
    // combat record or counter pattern (their defaults serve).
    RegisterRecord(kCharacter, "CharacterAssets",
                   {{"ModelInstance", {{"modelPrototypeID", kModel}}},
                    {"NPCFXs", json::array({{{"name", xStrHash("glow")},
                                             {"kind", "eNPCFXTypeLoop"},
                                             {"FXScript", {{"AttachedBone", 0}}}}})}});
    RegisterRecord(kModel, "Model", json::object());
    RegisterRecord(kTemplate, "NPCTemplate", json::object());
    const struct
    {
        const char* record;
        bool perception, fx;
    } cases[] = {
        {"NPCGeneric", true, true}, // no wall net: it steers all the same
        {"QVGeneric", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record);
        World::EntityManager* manager = World::GetEntityManager();
        if (World::EntityHandleBase* old = manager->FindHandle(kNPC))
        {
            while (old->rc.count > 0)
                old->Deactivate();
            manager->RemoveHandle(old);
        }
        world.reports.clear();
        zNPCBase* npc = world.Add<zNPCBase>(
            kNPC, c.record,
            {{"EntAsset", {{"base", {{"id", kNPC}, {"baseType", c.record}}}, {"Pos", {{"x", 3}, {"z", 4}}}}},
             {"ChrAssetID", kCharacter},
             {"NPCTemplate", kTemplate},
             {"EnemyFlags", 1}});
        ASSERT_NE(npc, nullptr) << world.reports;
        ASSERT_TRUE(npc->BaseActivate()) << world.reports;
        EXPECT_NE(dynamic_cast<zNPCSingleSteering*>(npc->npcSteering), nullptr);
        EXPECT_EQ(npc->npcPerception != nullptr, c.perception);
        ASSERT_NE(npc->npcCombat, nullptr);
        EXPECT_NE(npc->npcCombat->parameters, nullptr) << "the template's defaults without a combat record";
        ASSERT_NE(npc->npcQuickTimeCombat, nullptr);
        EXPECT_EQ(npc->npcQuickTimeCombat->counterSet.numCounters, 1) << "the template's (empty) counter pattern";
        EXPECT_EQ(npc->npcQuickTimeCombat->counterSet.patterns[0].numCounterMoves, 0);
        EXPECT_EQ(npc->npcFX != nullptr, c.fx);

        // "Action_NPC_PlayNPCFX" runs the character's effect while it plays
        // and completes once it is over (no effect instance is free here, so
        // the effect ends at the NPC's next update).
        zNPCBTPlayNPCFXAction action;
        Sext::Action_NPC_PlayNPCFX record{};
        record.FXName = xStrHash("glow");
        action.Setup(reinterpret_cast<const Sext::EventAny*>(&record));
        action.npcBase = npc;
        action.Begin();
        EXPECT_EQ(action.FXFound, c.fx);
        EXPECT_EQ(action.Update(1.0f / 60), c.fx ? eTaskState_Running : eTaskState_Fail);
        if (c.fx)
        {
            npc->Update(1.0f / 60);
            EXPECT_EQ(action.Update(1.0f / 60), eTaskState_Complete);
            action.End();
        }
        Fixtures::NPCManagerScope::Exit({npc});
    }
}

} // namespace
