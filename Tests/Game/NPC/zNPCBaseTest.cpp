// The NPC base's life: NPCs made by the NPC manager from their records (written
// by the tools) through a registry row whose type makes recording components
// from the manager's factory. Activation makes and attaches the components in
// the creators' order and says "Spawned" once per activation; a creator that
// answers null fails it, and the deactivation gives everything back; the
// passes run in their orders; kills, spawns, resets and the event table; the
// information-node chain; the closest player on the steering's net.
#include "Game/NPC/zNPCBase.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokEntity.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCLogic.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCType.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Schema/Sext/NPC.h"
#include "Schema/World/ModelInstanceAsset.h"
#include "Tests/fixtures/NPCManagerScope.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zNPCBaseTest {

constexpr uint64_t kNPC = 0xB100000000000001ull;
constexpr uint64_t kCharacter = 0xB100000000000002ull;
constexpr uint64_t kDriver = 0xB100000000000003ull;
constexpr uint64_t kNet = 0xB100000000000004ull;
constexpr uint32_t kQVGenericType = 239; // the row the tests take over
constexpr float kDt = 1.0f / 60;

// Every call the recording components and NPC receive, in order.
std::vector<std::string> s_log;
// Events each part consumes (by part name).
std::vector<std::pair<std::string, uint32_t>> s_consumes;

bool Consumes(const char* part, uint32_t event)
{
    for (const auto& [who, id] : s_consumes)
    {
        if (who == part && id == event)
            return true;
    }
    return false;
}

// The component operations, recorded as "<part>.<operation>".
template <class Base>
class Recorded : public Base
{
public:
    static const char* Name();
    void Attached(const zNPCStatus*) override { s_log.push_back(std::string(Name()) + ".Attached"); }
    void Detached(zNPCStatus*) override { s_log.push_back(std::string(Name()) + ".Detached"); }
    void Reset(const zNPCStatus*) override { s_log.push_back(std::string(Name()) + ".Reset"); }
    void AllAttached() override { s_log.push_back(std::string(Name()) + ".AllAttached"); }
    void PreUpdate(float) override { s_log.push_back(std::string(Name()) + ".PreUpdate"); }
    void PostUpdate(float) override { s_log.push_back(std::string(Name()) + ".PostUpdate"); }
    void Paused() override { s_log.push_back(std::string(Name()) + ".Paused"); }
    void Resumed() override { s_log.push_back(std::string(Name()) + ".Resumed"); }
    bool SystemEvent(xBase*, xBase*, unsigned int event, Sext::EventAny*) override
    {
        s_log.push_back(std::string(Name()) + ".Event");
        return Consumes(Name(), event);
    }
};

class FakeLogic final : public Recorded<zNPCLogic>
{
public:
    void Update(float) override { s_log.push_back("logic.Update"); }
};
// A steering that steers nothing.
class StubSteering : public zNPCSteering
{
public:
    void ApplySteering(float) override {}
    void SnapTurnSpring() override {}
    const zWallNetPositionXZ* GetWallNetPosition() const override { return nullptr; }
    float GetCurTurnRate() const override { return 0.0f; }
    const xVec3& GetSupportVel() const override { return support; }
    xVec3 support{};
};
using FakeSteering = Recorded<StubSteering>;
using FakePerception = Recorded<zNPCPerception>;
using FakeQuickTime = Recorded<zNPCQuickTimeCombat>;
using FakeFX = Recorded<zNPCComponent>;
// The combat object is built as the real component builds it (1 hit point).
class FakeCombat final : public Recorded<zNPCCombat>
{
public:
    void AllAttached() override
    {
        zNPCCombat::AllAttached();
        s_log.push_back("combat.AllAttached");
    }
};
class FakeExtraModel final : public Recorded<zNPCComponent>
{
};

template <>
const char* Recorded<zNPCLogic>::Name() { return "logic"; }
template <>
const char* Recorded<StubSteering>::Name() { return "steering"; }
template <>
const char* Recorded<zNPCPerception>::Name() { return "perception"; }
template <>
const char* Recorded<zNPCCombat>::Name() { return "combat"; }
template <>
const char* Recorded<zNPCQuickTimeCombat>::Name() { return "quickTimeCombat"; }
template <>
const char* Recorded<zNPCComponent>::Name() { return "fx"; }

// A creator with no room.
class NoRoom final : public Memory::CreatorI<zNPCCombat>
{
public:
    zNPCCombat* CreateV(Memory::Factory*) override { return nullptr; }
};
NoRoom s_noRoom;

// The NPC class of the test row: its own hooks recorded; its update runs the
// passes around the logic, and may kill it.
class TestNPC final : public zNPCBase
{
public:
    using zNPCBase::zNPCBase;

    void Initialize(const zNPCStatus*) override
    {
        s_log.push_back("npc.Initialize");
        if (npcEntity && characterAsset)
            npcEntity->ogModel.data = World::xOGModel::Create(characterAsset->ModelInstance,
                                                              World::ModelInstanceArticle::eDontCastShadow);
    }
    bool Activate(const zNPCStatus*) override
    {
        s_log.push_back("npc.Activate");
        return activates;
    }
    void DeactivateNPC(zNPCStatus*) override { s_log.push_back("npc.DeactivateNPC"); }
    void Uninitialize(zNPCStatus*) override { s_log.push_back("npc.Uninitialize"); }
    void Reset() override { s_log.push_back("npc.Reset"); }
    void Update(float dt) override
    {
        PreUpdateAllComponents(dt);
        if (npcLogic)
            npcLogic->Update(dt);
        PostUpdateAllComponents(dt);
        if (killInUpdate)
            Kill(quietly);
    }

    bool activates = true;
    bool killInUpdate = false;
    bool quietly = false;
};

// The test row's type: a body and every component, or a null combat creator.
class TestType final : public zNPCType
{
public:
    void InitTypeParameters() override
    {
        hasEntity = true;
        logicCreator = &Memory::Creator<Memory::eFactoryMemType_NPCLogic, FakeLogic, zNPCLogic>::Get();
        steeringCreator = &Memory::Creator<Memory::eFactoryMemType_NPCSteering, FakeSteering, zNPCSteering>::Get();
        perceptionCreator =
            &Memory::Creator<Memory::eFactoryMemType_NPCPerception, FakePerception, zNPCPerception>::Get();
        combatCreator = noCombatRoom ? static_cast<Memory::CreatorI<zNPCCombat>*>(&s_noRoom)
                                     : &Memory::Creator<Memory::eFactoryMemType_NPCCombat, FakeCombat, zNPCCombat>::Get();
        quickTimeCombatCreator =
            &Memory::Creator<Memory::eFactoryMemType_NPCQuickTimeCombat, FakeQuickTime, zNPCQuickTimeCombat>::Get();
        fxCreator = &Memory::Creator<Memory::eFactoryMemType_NPCFX, FakeFX, zNPCComponent>::Get();
        for (auto& extra : extraModelCreator)
            extra = &Memory::Creator<Memory::eFactoryMemType_NPCExtraModel, FakeExtraModel, zNPCComponent>::Get();
    }
    bool noCombatRoom = false;
};

zNPCBase* AllocateTestNPC(World::EntityHandleBase* handle)
{
    return xBaseNew<TestNPC>(handle);
}

std::vector<std::string> Without(const std::vector<std::string>& log, const char* part)
{
    std::vector<std::string> kept;
    for (const std::string& s : log)
    {
        if (s.rfind(part, 0) != 0)
            kept.push_back(s);
    }
    return kept;
}

std::vector<std::pair<uint64_t, uint32_t>> s_bodyEvents;

int RecordBodyEvent(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    s_bodyEvents.push_back({to->id, event});
    return 1;
}

class zNPCBaseTest : public Fixtures::NPCBodyWorld
{
protected:
    void SetUp() override
    {
        NPCBodyWorld::SetUp();
        s_log.clear();
        s_consumes.clear();
        s_bodyEvents.clear();
        saved_ = zNPCRegistry::npcTypes[eNPCType_QVGeneric];
        type.Setup(eNPCType_QVGeneric, 18, "Test", &AllocateTestNPC, kQVGenericType);
        zNPCRegistry::npcTypes[eNPCType_QVGeneric] = &type;
        type.InitTypeParameters();
    }
    void TearDown() override
    {
        Fixtures::NPCManagerScope::Exit({npc});
        zNPCRegistry::npcTypes[eNPCType_QVGeneric] = saved_;
        NPCBodyWorld::TearDown();
    }

    // The NPC of a "QVGeneric" record at (1, 0, 2) whose character has the quad
    // model and `extraModels` extra models; EnemyFlags as given.
    TestNPC* Make(uint32_t enemyFlags = 1, int extraModels = 0, nlohmann::json fields = nlohmann::json::object())
    {
        nlohmann::json extras = nlohmann::json::array();
        for (int i = 0; i < extraModels; ++i)
            extras.push_back({{"modelPrototypeID", kQuadModel}});
        if (!assets.Handle(kCharacter))
            assets.Record(kCharacter, "CharacterAssets",
                          {{"ModelInstance", {{"modelPrototypeID", kQuadModel}}}, {"ExtraModels", extras}});
        nlohmann::json record = {{"base", {{"id", kNPC}, {"baseFlags", 1}}},
                                 {"EntAsset",
                                  {{"base", {{"id", kNPC}, {"baseType", "QVGeneric"}}},
                                   {"flags", 1},
                                   {"Pos", {{"x", 1}, {"z", 2}}},
                                   {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}}}},
                                 {"ChrAssetID", kCharacter},
                                 {"EnemyFlags", enemyFlags}};
        record.update(fields);
        assets.Record(kNPC, "QVGeneric", record);
        npc = assets.Activate<TestNPC>(kNPC);
        EXPECT_NE(npc, nullptr) << assets.reports;
        if (npc && npc->npcEntity)
            npc->npcEntity->eventFunc = RecordBodyEvent; // "Killed" goes to the body
        return npc;
    }

    Fixtures::NPCManagerScope npcManager; // before the NPCs it outlives
    TestType type;
    TestNPC* npc = nullptr;

private:
    zNPCType* saved_ = nullptr;
};

TEST_F(zNPCBaseTest, LoadingSetsTheBaseFromTheRecordAndInitialisingMakesTheBody)
{
    ASSERT_NE(Make(), nullptr);
    EXPECT_TRUE(npc->loaded);
    EXPECT_EQ(npc->type, &type);
    EXPECT_EQ(npc->id, kNPC);
    EXPECT_EQ(npc->baseType, zNPCBase::kType);
    EXPECT_EQ(npc->baseFlags, 0x109);
    EXPECT_EQ(npc->eventFunc, &zNPCBase::EventWrapper);
    EXPECT_TRUE(npc->alive && npc->present);
    EXPECT_FALSE(npc->activated || npc->spawned || npc->paused);
    ASSERT_NE(npc->npcEntity, nullptr);
    EXPECT_EQ(npc->npcEntity->owner, npc);
    EXPECT_EQ(npc->npcAsset->EntAsset.modelInstance.modelPrototypeID.Get(), kQuadModel) << "the character's model";
    EXPECT_EQ(s_log, (std::vector<std::string>{"npc.Reset", "npc.Initialize"})) << "the load resets it";
    EXPECT_EQ(npc->npcUpdateLOD.npcBase, npc);
}

// The scene's exit uninitialises the NPC: its own Uninitialize, then the body
// detached (leaving its place in the status) and given back, not kept after
// the scene.
TEST_F(zNPCBaseTest, UninitialisingGivesTheBodyBackAfterItLeavesItsPlace)
{
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    ASSERT_NE(npc->npcEntity->Model(), nullptr);
    npc->npcEntity->Model()->Mat.pos = {5, 0, 6}; // moved from its record's (1, 0, 2)
    s_log.clear();
    Fixtures::NPCManagerScope::Exit({npc});
    EXPECT_EQ(npc->npcEntity, nullptr);
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "npc.Uninitialize"), s_log.end());
    EXPECT_FLOAT_EQ(npc->npcStatus.lastPos.x, 5.0f);
    EXPECT_FLOAT_EQ(npc->npcStatus.lastPos.z, 6.0f);
}

// Activation: the components in the creators' order, the NPC's own Activate,
// each attached in that order, AllAttached with the logic last, "Spawned";
// deactivation in its own order, and every block back in the factory.
TEST_F(zNPCBaseTest, ActivationMakesAndAttachesTheComponentsInOrderAndDeactivationGivesThemBack)
{
    ASSERT_NE(Make(), nullptr);
    s_log.clear();
    const int blocks = zNPCManager::FactoryBlocksInUse();
    ASSERT_TRUE(npc->BaseActivate());
    EXPECT_EQ(s_log, (std::vector<std::string>{
                         "npc.Activate", "steering.Attached", "perception.Attached", "combat.Attached",
                         "quickTimeCombat.Attached", "logic.Attached", "fx.Attached", "steering.AllAttached",
                         "perception.AllAttached", "combat.AllAttached", "quickTimeCombat.AllAttached",
                         "fx.AllAttached", "logic.AllAttached",
                         // "Spawned", last, goes through the NPC to its components.
                         "logic.Event", "steering.Event", "perception.Event", "combat.Event", "quickTimeCombat.Event",
                         "fx.Event"}));
    EXPECT_TRUE(npc->activated && npc->spawned);
    EXPECT_TRUE(npc->npcEntity->enabled);
    EXPECT_EQ(npc->npcExtraModels[0], nullptr) << "the character has no extra models";
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse(), blocks + 6);

    s_log.clear();
    npc->BaseDeactivate();
    EXPECT_EQ(s_log, (std::vector<std::string>{"npc.DeactivateNPC", "fx.Detached", "logic.Detached", "combat.Detached",
                                               "quickTimeCombat.Detached", "perception.Detached",
                                               "steering.Detached"}));
    EXPECT_FALSE(npc->activated || npc->spawned);
    EXPECT_FALSE(npc->npcEntity->enabled);
    EXPECT_EQ(npc->npcLogic, nullptr);
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse(), blocks);
}

TEST_F(zNPCBaseTest, ACharacterWithOneExtraModelGetsOnlyExtraModelZero)
{
    ASSERT_NE(Make(1, 1), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    EXPECT_NE(npc->npcExtraModels[0], nullptr);
    EXPECT_EQ(npc->npcExtraModels[0]->owner, npc);
    EXPECT_EQ(npc->npcExtraModels[1], nullptr);
}

// A creator with no room, or the NPC's Activate answering false, fails the
// activation; the deactivation that follows frees what was made.
TEST_F(zNPCBaseTest, AFailedActivationIsUndoneByTheDeactivation)
{
    struct Case
    {
        const char* what;
        bool noCombatRoom;
        bool activates;
        bool npcActivateCalled;
    } const cases[] = {{"a creator answering null", true, true, false}, {"Activate answering false", false, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        type.noCombatRoom = c.noCombatRoom;
        type.InitTypeParameters();
        if (!npc)
        {
            ASSERT_NE(Make(), nullptr);
        }
        npc->activates = c.activates;
        const int blocks = zNPCManager::FactoryBlocksInUse();
        s_log.clear();
        EXPECT_FALSE(npc->BaseActivate());
        EXPECT_FALSE(npc->activated);
        EXPECT_EQ(std::find(s_log.begin(), s_log.end(), "npc.Activate") != s_log.end(), c.npcActivateCalled);
        EXPECT_EQ(std::find(s_log.begin(), s_log.end(), "steering.Attached"), s_log.end()) << "nothing attached";
        EXPECT_GT(zNPCManager::FactoryBlocksInUse(), blocks) << "what was made stays until the deactivation";
        npc->BaseDeactivate();
        EXPECT_EQ(zNPCManager::FactoryBlocksInUse(), blocks);
        EXPECT_TRUE(npc->npcSteering == nullptr && npc->npcPerception == nullptr && npc->npcCombat == nullptr);
        EXPECT_EQ(std::find(s_log.begin(), s_log.end(), "steering.Detached"), s_log.end())
            << "components that were never attached are not detached";
    }
}

TEST_F(zNPCBaseTest, PreUpdateRunsTheLogicFirstAndPostUpdateTheSteeringFirst)
{
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    s_log.clear();
    npc->BaseUpdate(kDt);
    // The body is a component too, between the logic and the steering.
    EXPECT_EQ(s_log, (std::vector<std::string>{"logic.PreUpdate", "steering.PreUpdate", "perception.PreUpdate",
                                               "combat.PreUpdate", "quickTimeCombat.PreUpdate", "fx.PreUpdate",
                                               "logic.Update", "steering.PostUpdate", "logic.PostUpdate",
                                               "perception.PostUpdate", "combat.PostUpdate",
                                               "quickTimeCombat.PostUpdate", "fx.PostUpdate"}));
    s_log.clear();
    npc->PauseAllComponents();
    npc->ResetAllComponents(&npc->npcStatus);
    EXPECT_EQ(s_log, (std::vector<std::string>{"logic.Paused", "steering.Paused", "perception.Paused", "combat.Paused",
                                               "quickTimeCombat.Paused", "fx.Paused", "logic.Reset", "steering.Reset",
                                               "perception.Reset", "combat.Reset", "quickTimeCombat.Reset",
                                               "fx.Reset"}));
}

// "Killed" goes to the body once, after the update that killed the NPC; a
// quiet kill, or killing a dead NPC, says nothing.
TEST_F(zNPCBaseTest, AKillInsideTheUpdateSaysKilledOnceAfterIt)
{
    constexpr uint32_t kKilled = Util::EventId("Killed");
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    struct Case
    {
        const char* what;
        bool alive;
        bool quiet;
        size_t told;
    } const cases[] = {{"a loud kill", true, false, 1}, {"a quiet kill", true, true, 0}, {"a dead NPC", false, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        npc->alive = c.alive;
        npc->quietKill = false;
        npc->killInUpdate = true;
        npc->quietly = c.quiet;
        s_bodyEvents.clear();
        npc->BaseUpdate(kDt);
        EXPECT_FALSE(npc->alive);
        EXPECT_FALSE(npc->updating);
        ASSERT_EQ(s_bodyEvents.size(), c.told);
        if (c.told)
        {
            EXPECT_EQ(s_bodyEvents[0].second, kKilled);
        }
    }
}

// Each activation after a deactivation says "Spawned" again; a record whose
// EnemyFlags bit 0 is clear keeps the NPC away until "Spawn" or "NPC Respawn".
TEST_F(zNPCBaseTest, ReactivationSaysSpawnedAgainAndANPCThatStartsAbsentWaitsForSpawn)
{
    constexpr uint32_t kSpawned = Util::EventId("Spawned");
    ASSERT_NE(Make(), nullptr);
    npc->eventFunc = RecordBodyEvent;
    for (int i = 0; i < 2; ++i)
    {
        s_bodyEvents.clear();
        ASSERT_TRUE(npc->BaseActivate());
        ASSERT_EQ(s_bodyEvents.size(), 1u) << "activation " << i;
        EXPECT_EQ(s_bodyEvents[0], (std::pair<uint64_t, uint32_t>{kNPC, kSpawned}));
        npc->BaseDeactivate();
    }
    npc->eventFunc = zNPCBase::EventWrapper;
    Fixtures::NPCManagerScope::Exit({npc});
    assets.Deactivate(kNPC);
    npc = nullptr;
    World::GetEntityManager()->RemoveHandle(assets.Handle(kNPC));

    for (const char* event : {"Spawn", "NPC Respawn"})
    {
        SCOPED_TRACE(event);
        ASSERT_NE(Make(0), nullptr);
        EXPECT_FALSE(npc->alive || npc->present);
        EXPECT_FALSE(npc->npcUpdateLOD.DoesNPCNeedToBeActive(false)) << "not present";
        EXPECT_EQ(npc->npcUpdateLOD.CheckLOD().result, zNPCUpdateLODResult::kNothing);
        zEntEvent(nullptr, 0, npc, Util::EventId(event), nullptr, FE_NO);
        EXPECT_TRUE(npc->alive && npc->present);
        const zNPCUpdateLODResult r = npc->npcUpdateLOD.CheckLOD();
        EXPECT_TRUE(npc->activated || (r.result == zNPCUpdateLODResult::kFlags && r.callActivate))
            << "\"Spawn\" activates at once, \"NPC Respawn\" at the next frame";
        Fixtures::NPCManagerScope::Exit({npc});
        assets.Deactivate(kNPC);
        npc = nullptr;
        World::GetEntityManager()->RemoveHandle(assets.Handle(kNPC));
    }
}

TEST_F(zNPCBaseTest, AdjustHitpointAddsSubtractsOrSetsAndIgnoresOtherModesAndShortParameters)
{
    constexpr uint32_t kAdjust = Util::EventId("Adjust Hitpoint");
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    ASSERT_NE(npc->npcCombat, nullptr);
    struct Case
    {
        int32_t mode;
        float amount;
        uint32_t bytes; // of the parameters given
        float expected; // from 10
    } const cases[] = {{0, 4, 8, 14}, {1, 4, 8, 6}, {2, 4, 8, 4}, {3, 4, 8, 10}, {0, 4, 4, 10}, {0, 4, 0, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.bytes << " bytes");
        npc->npcCombat->SetCurHitPoints(10.0f);
        unsigned char params[8];
        Endian::StoreBig(params, c.mode);
        Endian::StoreBig(params + 4, c.amount);
        zEntEvent(nullptr, 0, npc, kAdjust, c.bytes ? reinterpret_cast<Sext::EventAny*>(params) : nullptr, c.bytes,
                  FE_NO);
        EXPECT_FLOAT_EQ(npc->npcCombat->baseCombat.currentHitPoints, c.expected);
    }
}

// The rest of the event table: what stops there and what each event changes;
// every other event goes on to the components, the logic first, until one
// consumes it.
TEST_F(zNPCBaseTest, TheEventTableAndTheForwardingToTheComponents)
{
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());

    // Stopped at the NPC: no component hears them.
    const struct
    {
        const char* event;
        bool (*check)(const zNPCBase&);
    } stops[] = {
        {"NPC Update In Cinematics Always",
         [](const zNPCBase& n) { return n.updateInCinematicAlways && !n.updateInCinematicNever; }},
        {"NPC Update In Cinematics Never",
         [](const zNPCBase& n) { return !n.updateInCinematicAlways && n.updateInCinematicNever; }},
        {"NPC Update In Cinematics Normal",
         [](const zNPCBase& n) { return !n.updateInCinematicAlways && !n.updateInCinematicNever; }},
        {"Kill Quietly", [](const zNPCBase& n) { return !n.alive && !n.present; }},
    };
    for (const auto& stop : stops)
    {
        s_log.clear();
        s_bodyEvents.clear();
        zEntEvent(nullptr, 0, npc, Util::EventId(stop.event), nullptr, FE_NO);
        EXPECT_TRUE(stop.check(*npc)) << stop.event;
        EXPECT_TRUE(s_log.empty()) << stop.event;
        EXPECT_TRUE(s_bodyEvents.empty()) << stop.event << ": nothing said";
    }

    // Passed on: the AI switch, the projectile count, the damage flash.
    npc->present = npc->alive = true;
    s_log.clear();
    zEntEvent(nullptr, 0, npc, Util::EventId("NPC Turn Off AI"), nullptr, FE_NO);
    EXPECT_TRUE(npc->puppetMode);
    zEntEvent(nullptr, 0, npc, eEventNPCProjectileLaunched, nullptr, FE_NO);
    zEntEvent(nullptr, 0, npc, eEventNPCProjectileLaunched, nullptr, FE_NO);
    zEntEvent(nullptr, 0, npc, eEventNPCProjectileGone, nullptr, FE_NO);
    EXPECT_EQ(npc->numProjectiles, 1);
    unsigned char seconds[4];
    Endian::StoreBig(seconds, 0.75f);
    zEntEvent(nullptr, 0, npc, eEventNPCDamageFlash, reinterpret_cast<Sext::EventAny*>(seconds), 4, FE_NO);
    EXPECT_FLOAT_EQ(npc->npcEntity->damageColorTimer, 0.75f);
    zEntEvent(nullptr, 0, npc, eEventNPCDamageFlash, reinterpret_cast<Sext::EventAny*>(seconds), 2, FE_NO);
    zEntEvent(nullptr, 0, npc, eEventNPCDamageFlash, nullptr, 0, FE_NO);
    EXPECT_FLOAT_EQ(npc->npcEntity->damageColorTimer, 0.75f) << "short or missing parameters are ignored";
    zEntEvent(nullptr, 0, npc, Util::EventId("NPC Turn On AI"), nullptr, FE_NO);
    EXPECT_FALSE(npc->puppetMode);
    const std::vector<std::string> offered = {"logic.Event",  "steering.Event", "perception.Event",
                                              "combat.Event", "quickTimeCombat.Event", "fx.Event"};
    ASSERT_EQ(s_log.size(), 8 * offered.size()) << "eight events, each offered to every component";
    EXPECT_EQ(std::vector<std::string>(s_log.begin(), s_log.begin() + 6), offered);

    // The first component that consumes an event keeps it from the rest.
    constexpr uint32_t kOther = Util::EventId("Open");
    s_consumes = {{"perception", kOther}};
    s_log.clear();
    zEntEvent(nullptr, 0, npc, kOther, nullptr, FE_NO);
    EXPECT_EQ(s_log, (std::vector<std::string>{"logic.Event", "steering.Event", "perception.Event"}));

    // "Kill" that the logic consumes changes nothing; otherwise it kills.
    s_consumes = {{"logic", Util::EventId("Kill")}};
    zEntEvent(nullptr, 0, npc, Util::EventId("Kill"), nullptr, FE_NO);
    EXPECT_TRUE(npc->alive && npc->present);
    s_consumes.clear();
    zEntEvent(nullptr, 0, npc, Util::EventId("Kill"), nullptr, FE_NO);
    EXPECT_FALSE(npc->alive || npc->present);
    ASSERT_FALSE(s_bodyEvents.empty());
    EXPECT_EQ(s_bodyEvents.back().second, Util::EventId("Killed"));

    // "Reset": as the record says, deactivated, and the NPC's own Reset.
    s_log.clear();
    zEntEvent(nullptr, 0, npc, Util::EventId("Reset"), nullptr, FE_NO);
    EXPECT_TRUE(npc->alive && npc->present);
    EXPECT_FALSE(npc->activated);
    EXPECT_EQ(s_log.back(), "npc.Reset");
    EXPECT_EQ(npc->numProjectiles, 0);
}

// 0x389E01C0 takes the record again by the NPC's id; an id that names no
// record of the NPC's type keeps the current one.
TEST_F(zNPCBaseTest, TheReloadEventKeepsTheRecordWhenTheIdNamesNone)
{
    ASSERT_NE(Make(), nullptr);
    const Sext::NPCAsset* asset = npc->npcAsset;
    npc->alive = false;
    zEntEvent(nullptr, 0, npc, eEventNPCReloadAsset, nullptr, FE_YES);
    EXPECT_EQ(npc->npcAsset, asset);
    EXPECT_TRUE(npc->alive) << "and it reset";
    npc->id = 0xB1000000000000FFull; // an id of nothing loaded
    npc->alive = false;
    zEntEvent(nullptr, 0, npc, eEventNPCReloadAsset, nullptr, FE_YES);
    EXPECT_EQ(npc->npcAsset, asset) << "the current record is kept";
    EXPECT_TRUE(npc->alive);
    npc->id = kNPC;
}

// The drive-attach event rides the body on the object its parameters name,
// or the sender for a uid of 0; parameters too short for the uid, and a uid
// naming no live object, change nothing.
TEST_F(zNPCBaseTest, TheDriveAttachEventNeedsItsParametersAndALiveDriver)
{
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    xEnt* driver = NPCBodyWorld::Make(Asset(nlohmann::json{{"base", {{"id", kDriver}}}}), 0, 0);
    driver->id = kDriver;
    auto params = [](uint64_t uid) {
        std::vector<unsigned char> p(16, 0);
        p[0] = 1;
        Endian::StoreBig(p.data() + 8, uid);
        return p;
    };
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        xBase* from;
        bool attaches;
    } cases[] = {
        {"no parameters", {}, driver, false},
        {"too short for the uid", std::vector<unsigned char>(12, 1), driver, false},
        {"a uid naming nothing", params(0xB1000000000000EEull), driver, false},
        {"uid 0 without a sender", params(0), nullptr, false},
        {"uid 0 from a driver", params(0), driver, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = c.bytes;
        zEntEvent(c.from, 0, npc, eEventNPCDriveAttach,
                  bytes.empty() ? nullptr : reinterpret_cast<Sext::EventAny*>(bytes.data()),
                  uint32_t(bytes.size()), FE_NO);
        EXPECT_EQ(npc->npcEntity->isDriving, c.attaches);
        if (npc->npcEntity->isDriving)
            npc->npcEntity->DriveDetach(driver);
        npc->npcEntity->isDriving = false;
    }
}

// The chain: pushed at the head, found by type, updated head first with the
// NPC's update, detached one by one or all at once (and with the deactivation),
// each block back in the factory.
TEST_F(zNPCBaseTest, InfoNodesChainAtTheHeadAndGoBackToTheFactory)
{
    class CountingNode final : public zNPCInfoNodePathInfo
    {
    public:
        void Attached() override { s_log.push_back("node.Attached"); }
        void Detached() override { s_log.push_back("node.Detached"); }
    };
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    const int blocks = zNPCManager::FactoryBlocksInUse();
    uint32_t watched = 0;
    auto* path = Memory::Creator<Memory::eFactoryMemType_NPCInfoNode, CountingNode, zNPCInfoNode>::Create(
        &zNPCManager::factory);
    auto* bouncer = Memory::Creator<Memory::eFactoryMemType_NPCInfoNode, zNPCInfoNodeBouncer, zNPCInfoNode>::Create(
        &zNPCManager::factory);
    ASSERT_TRUE(path && bouncer);
    path->watched = &watched;
    s_log.clear();
    npc->AttachInfoNode(path, eNPCInfoNodeType_PathInfo);
    npc->AttachInfoNode(bouncer, eNPCInfoNodeType_Bouncer);
    EXPECT_EQ(s_log, std::vector<std::string>{"node.Attached"});
    EXPECT_EQ(npc->npcInfoNodesFront, bouncer);
    EXPECT_EQ(npc->GetInfoNode(eNPCInfoNodeType_PathInfo), path);
    EXPECT_EQ(npc->GetInfoNode(eNPCInfoNodeType_MovePointSave), nullptr);
    EXPECT_EQ(path->owner, npc);

    // The path node keeps the last non-zero value of its word.
    for (uint32_t value : {7u, 0u})
    {
        watched = value;
        npc->BaseUpdate(kDt);
    }
    EXPECT_EQ(path->kept, 7u);

    npc->DetachInfoNode(eNPCInfoNodeType_MovePointSave); // none: nothing
    npc->DetachInfoNode(eNPCInfoNodeType_Bouncer);
    EXPECT_EQ(npc->npcInfoNodesFront, path);
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse(), blocks + 1);
    s_log.clear();
    npc->BaseDeactivate();
    EXPECT_EQ(npc->npcInfoNodesFront, nullptr);
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "node.Detached"), s_log.end());
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse(), blocks - 6) << "the components went too";
}

// Damage into an NPC without combat never kills it; with combat, a hit that
// leaves it dead kills it and says "Killed".
TEST_F(zNPCBaseTest, OnlyAnNPCWithCombatDiesOfDamage)
{
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    zCombatDamageInfo hit{};
    hit.damage = 5.0f;
    zNPCCombat* combat = npc->npcCombat;
    npc->npcCombat = nullptr;
    npc->GiveNPCDamage(npc->npcEntity, hit);
    EXPECT_TRUE(npc->alive) << "no combat component";
    npc->npcCombat = combat;
    s_bodyEvents.clear();
    combat->SetCurHitPoints(0.0f);
    npc->GiveNPCDamage(npc->npcEntity, hit);
    EXPECT_FALSE(npc->alive);
    EXPECT_EQ(std::count(s_bodyEvents.begin(), s_bodyEvents.end(),
                         std::pair<uint64_t, uint32_t>{npc->npcEntity->id, Util::EventId("Killed")}),
              1);
}

// Players 0 and 1: the hero and another character.
class KillingPlayers final : public zPlayerQueriesNone
{
public:
    KillingPlayers() { zSetPlayerQueries(this); }
    ~KillingPlayers() override { zSetPlayerQueries(nullptr); }
    KillingPlayers(const KillingPlayers&) = delete;
    KillingPlayers& operator=(const KillingPlayers&) = delete;

    xBase* Player(int index) const override { return index >= 0 && index < 2 ? players[index] : nullptr; }
    int PlayerName(int index) const override
    {
        return index == 0 ? PLAYER_TUMBELZUNT : index == 1 ? PLAYER_ODROW : -1;
    }

    xEnt* players[2] = {};
};

// The hero's kills, as its combat hears of them.
class CountingHero final : public zQXPlayerCombatStandIn
{
public:
    void IncreaseBuffKillCounter(xBase* hero) override { killers.push_back(hero); }
    std::vector<xBase*> killers;
};

// A player's killing hit tells the body "Killed By Player" before "Killed"
// (among the combat's own events);
// only the hero's kill counts towards its buff; a hit from something else
// that is no player says only "Killed".
TEST_F(zNPCBaseTest, APlayersKillSaysKilledByPlayerAndTheHerosCountsTowardsItsBuff)
{
    constexpr uint32_t kKilledByPlayer = Util::EventId("Killed By Player");
    constexpr uint32_t kKilled = Util::EventId("Killed");
    KillingPlayers players;
    for (xEnt*& player : players.players)
    {
        player = EntityWorld::Make(Asset({{"Pos", {{"x", 3}}}}), kRTTID_Player, XENT_COLLTYPE_DYN);
        player->baseType = kRTTID_Player;
    }
    xEnt* other = EntityWorld::Make(Asset(nlohmann::json::object()), 0, XENT_COLLTYPE_DYN);
    CountingHero hero;
    g_heroCombat.Install(&hero);
    const struct
    {
        const char* name;
        xBase* from;
        std::vector<uint32_t> events;
        std::vector<xBase*> heroKills;
    } cases[] = {
        {"the hero", players.players[0], {kKilledByPlayer, kKilled}, {players.players[0]}},
        {"another player", players.players[1], {kKilledByPlayer, kKilled}, {}},
        {"no player", other, {kKilled}, {}},
    };
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(npc->BaseActivate());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        npc->alive = npc->present = true;
        npc->npcCombat->SetCurHitPoints(0.0f);
        s_bodyEvents.clear();
        hero.killers.clear();
        zCombatDamageInfo hit{};
        hit.damage = 5.0f;
        hit.from = c.from;
        npc->GiveNPCDamage(npc->npcEntity, hit);
        EXPECT_FALSE(npc->alive);
        std::vector<uint32_t> events;
        for (const auto& [to, event] : s_bodyEvents)
        {
            if (event == kKilledByPlayer || event == kKilled)
                events.push_back(event);
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(hero.killers, c.heroKills);
    }
    g_heroCombat.Install(nullptr);
}

// A model instance carries a collision model when its prototype exists and
// names a collision mesh that exists.
TEST_F(zNPCBaseTest, AModelHasACollisionModelWhenItsPrototypeNamesAnExistingMesh)
{
    constexpr uint64_t kMesh = 0xB100000000000010ull;
    constexpr uint64_t kMeshedModel = 0xB100000000000011ull;
    constexpr uint64_t kMissingMeshModel = 0xB100000000000012ull;
    BoxMesh(kMesh, 0);
    QuadModel(kMeshedModel, kMesh);
    QuadModel(kMissingMeshModel, 0xB1000000000000FFull);
    const struct
    {
        const char* name;
        uint64_t prototype;
        bool has;
    } cases[] = {
        {"a prototype with its mesh", kMeshedModel, true},
        {"a prototype without a mesh", kQuadModel, false},
        {"a prototype naming a missing mesh", kMissingMeshModel, false},
        {"a missing prototype", 0xB1000000000000FEull, false},
        {"no prototype", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        World::ModelInstanceAsset instance{};
        instance.modelPrototypeID.Set(c.prototype);
        EXPECT_EQ(zNPCBase::CheckIfModelHasCollisionModel(&instance), c.has);
    }
    EXPECT_FALSE(zNPCBase::CheckIfModelHasCollisionModel(nullptr));
}

// The players' queries of the net test: objects at the given places.
class NetPlayers final : public Fixtures::PlayersAt
{
public:
    using PlayersAt::PlayersAt;
    xBase* Player(int index) const override
    {
        return index >= 0 && size_t(index) < positions.size() ? objects[index] : nullptr;
    }
    xBase* objects[4] = {};
};

class zNPCClosestPlayer : public Fixtures::SteeringWorld
{
};

// The nearest player on the steering's net wins, the lower index on a tie;
// players off the net and an NPC without a net find none.
TEST_F(zNPCClosestPlayer, TheNearestPlayerOnTheNetAndTheLowerIndexOnATie)
{
    ASSERT_NE(Net(kNet, Fixtures::NetSquare(-10, -10, 20)), nullptr);
    zNPCBase* npc = NPC(nullptr, xVec3{0, 0, 0});
    EXPECT_EQ(npc->GetClosestPlayerOnWallnet(true), nullptr) << "no steering";
    Steer(npc, kNet);
    ASSERT_NE(npc->npcSteering->wallNet, nullptr);
    xBase players[4] = {xBase(nullptr), xBase(nullptr), xBase(nullptr), xBase(nullptr)};
    const struct
    {
        const char* what;
        std::vector<xVec3> at;
        int closest; // -1: none
    } cases[] = {
        {"a tie: the lower index", {{3, 0, 0}, {0, 0, 3}, {1, 0, 1}}, 2},
        {"equal distances", {{0, 0, -2}, {2, 0, 0}}, 0},
        {"the near one is off the net", {{12, 0, 0}, {5, 0, 5}}, 1},
        {"nobody on the net", {{30, 0, 0}}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NetPlayers queries(c.at);
        for (size_t i = 0; i < 4; ++i)
            queries.objects[i] = &players[i];
        xBase* closest = npc->GetClosestPlayerOnWallnet(true);
        EXPECT_EQ(closest, c.closest < 0 ? nullptr : &players[c.closest]);
    }
}

// The wall-net check: without a net in the record only a net that is not
// required passes; a net that exists must hold the NPC.
TEST_F(zNPCClosestPlayer, TheWallNetCheck)
{
    ASSERT_NE(Net(kNet, Fixtures::NetSquare(-10, -10, 10)), nullptr);
    zNPCBase* npc = NPC(nullptr, xVec3{-5, 0, -5});
    npc->npcAsset = &NPCAsset(0);
    EXPECT_TRUE(npc->CheckWallNetValidity(false));
    EXPECT_FALSE(npc->CheckWallNetValidity(true));
    npc->npcAsset = &NPCAsset(0xB1000000000000EEull);
    EXPECT_FALSE(npc->CheckWallNetValidity(false)) << "a net that is not loaded";
    npc->npcAsset = &NPCAsset(kNet);
    EXPECT_TRUE(npc->CheckWallNetValidity(true));
    npc->npcEntity->Model()->Mat.pos.assign(5, 0, 5);
    EXPECT_FALSE(npc->CheckWallNetValidity(true)) << "off the net";
    npc->npcAsset = nullptr;
    EXPECT_FALSE(npc->CheckWallNetValidity(false));
}

} // namespace zNPCBaseTest
