// A generic NPC's body: made when the NPC is created from its record, its
// template and its character (model and character proxy), enabled with the
// NPC's activation, moved by its frame velocity in each update, put back at a
// reset and let go at the scene's exit; a kill during the update is told after
// it; its perception, from its character's default perception, has every
// player as a target and tells them what it perceives. Records are written by
// the tools.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Tests/fixtures/NPCBodyWorld.h"
#include "Tests/fixtures/NPCManagerScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zNPCGenericBodyTest {

constexpr uint64_t kNPC = 0xA200000000000001ull;
constexpr uint64_t kTemplate = 0xA200000000000002ull;
constexpr uint64_t kCharacter = 0xA200000000000003ull;
constexpr uint64_t kNet = 0xA200000000000004ull; // named by the record, not loaded
constexpr uint64_t kPerception = 0xA200000000000005ull;

class zNPCGenericBody : public Fixtures::NPCBodyWorld
{
protected:
    void SetUp() override
    {
        NPCBodyWorld::SetUp();
        AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    }
    void TearDown() override
    {
        Fixtures::NPCManagerScope::Exit({npc});
        NPCBodyWorld::TearDown();
    }

    // As the scene's set-up and the manager's first frame: the client, then the
    // activation.
    void SetUpAndActivate()
    {
        npc->SceneSetup();
        EXPECT_TRUE(npc->BaseActivate()) << assets.reports;
    }

    // The NPC record at (3, 0.5, 4) turned by `yaw`, with the template and the
    // character of the quad model when asked for; `npcFields` and
    // `instanceFields` go into the NPC record and the character's model instance.
    zNPCGeneric* Make(bool withTemplate, bool withCharacter, float yaw = 0.0f, bool onNet = true, float scale = 1.0f,
                      const nlohmann::json& npcFields = nlohmann::json::object(),
                      const nlohmann::json& instanceFields = nlohmann::json::object())
    {
        if (withTemplate)
            assets.Record(kTemplate, "NPCTemplate",
                          {{"CollisionType", 1},
                           {"CollisionShape", 1},
                           {"CollideWithPlayer", true},
                           {"HoverHeight", 0.75},
                           {"ModelScaleMult", 1.0},
                           {"BoundScaleV", {{"x", 0.8}, {"y", 1.8}, {"z", 0.8}}}});
        if (withCharacter)
        {
            nlohmann::json instance = {{"modelPrototypeID", kQuadModel}};
            instance.update(instanceFields);
            assets.Record(kCharacter, "CharacterAssets", {{"ModelInstance", instance}, {"DefaultPerception", perception}});
        }
        nlohmann::json record = {{"base", {{"id", kNPC}, {"baseFlags", 1}}},
                                 {"EntAsset",
                                  {{"base", {{"id", kNPC}, {"baseType", "NPCGeneric"}}},
                                   {"flags", 1},
                                   {"Pos", {{"x", 3}, {"y", 0.5}, {"z", 4}}},
                                   {"Orientation", {{"yaw", yaw}}},
                                   {"Scale", {{"x", scale}, {"y", scale}, {"z", scale}}}}},
                                 {"ChrAssetID", withCharacter ? kCharacter : 0},
                                 {"NPCTemplate", kTemplate},
                                 {"WallNet", onNet ? kNet : 0},
                                 {"EnemyFlags", 1}};
        record.update(npcFields);
        assets.Record(kNPC, "NPCGeneric", record);
        npc = assets.Activate<zNPCGeneric>(kNPC);
        EXPECT_NE(npc, nullptr) << assets.reports;
        return npc;
    }

    static xVec3 Position(const zNPCBase* n)
    {
        xVec3 at{};
        n->GetPosition(at);
        return at;
    }

    Fixtures::NPCManagerScope npcManager;
    zNPCGeneric* npc = nullptr;
    uint64_t perception = 0; // the character's default perception
};

TEST_F(zNPCGenericBody, SetUpGivesTheTemplateAndABodyOfTheCharactersModelWithItsProxyWhereTheRecordSays)
{
    ASSERT_NE(Make(true, true, 1.0f), nullptr);
    EXPECT_TRUE(npc->alive && npc->present) << "EnemyFlags bit 0";
    ASSERT_NE(npc->npcTemplate, nullptr) << "made with the NPC";
    ASSERT_NE(npc->npcEntity, nullptr);
    EXPECT_FALSE(npc->npcEntity->enabled) << "until the NPC is activated";
    SetUpAndActivate();
    EXPECT_FLOAT_EQ(npc->npcTemplate->hoverHeight, 0.75f);
    zNPCEntity* body = npc->npcEntity;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->owner, npc);
    EXPECT_EQ(body->typeID, zNPCEntity::kType);
    EXPECT_EQ(body->baseType, zNPCEntity::kType);
    EXPECT_NE(body->baseFlags & 0x100, 0) << "an NPC's body";
    EXPECT_EQ(body->linkArray, &npc->npcAsset->EventLinksNew) << "its events fire the NPC's links";
    EXPECT_TRUE(body->enabled);
    ASSERT_NE(body->Model(), nullptr) << "the character's model";
    EXPECT_NEAR((Position(npc) - xVec3{3.0f, 0.5f, 4.0f}).length(), 0.0f, 1e-5f);
    EXPECT_NEAR(body->GetYaw(), 1.0f, 1e-5f);
    ASSERT_NE(body->GetCharacterProxy(), nullptr);
    const hkVector4& proxyAt = body->GetCharacterProxy()->getPosition();
    EXPECT_NEAR(proxyAt.x(), 3.0f, 1e-5f);
    EXPECT_NEAR(proxyAt.z(), 4.0f, 1e-5f);
    // A single steering, owned and attached.
    ASSERT_NE(npc->npcSteering, nullptr);
    EXPECT_EQ(npc->npcSteering->owner, npc);
    EXPECT_NE(dynamic_cast<zNPCSingleSteering*>(npc->npcSteering), nullptr);
    EXPECT_TRUE(npc->activated);
}

TEST_F(zNPCGenericBody, TheNPCsShadowSettingsGoIntoItsModelInstanceWhereItGivesThem)
{
    // Colour always; a depth or blur of 0 leaves the character's own.
    ASSERT_NE(Make(true, true, 0.0f, true, 1.0f,
                   {{"shadowColor", 0x11223344}, {"shadowMaxDepth", 7.5}, {"shadowStartDepth", 0},
                    {"shadowMinBlur", 0}, {"shadowMaxBlur", 9}},
                   {{"shadowColorOverride", 0xFF}, {"shadowStartDepthOverride", 2.5}, {"shadowMinBlurOverride", 5}}),
              nullptr);
    const World::ModelInstanceAsset& instance = npc->characterAsset->ModelInstance;
    EXPECT_EQ(npc->npcEntity->modelInstanceAsset, &instance);
    EXPECT_EQ(instance.shadowColorOverride.get(), 0x11223344u);
    EXPECT_FLOAT_EQ(instance.shadowMaxDepthOverride.get(), 7.5f);
    EXPECT_FLOAT_EQ(instance.shadowStartDepthOverride.get(), 2.5f) << "the NPC gives none";
    EXPECT_EQ(instance.shadowMinBlurOverride.get(), 5u) << "the NPC gives none";
    EXPECT_EQ(instance.shadowMaxBlurOverride.get(), 9u);
    EXPECT_NE(npc->npcEntity->Model(), nullptr);
}

TEST_F(zNPCGenericBody, UpdatesMoveTheBodyByItsVelocityAndTheResetPutsItBack)
{
    ASSERT_NE(Make(true, true), nullptr);
    SetUpAndActivate();
    zNPCEntity* body = npc->npcEntity;
    ASSERT_NE(body, nullptr);
    for (int i = 0; i < 60; ++i)
    {
        // Walk along +X; the steering (with no control) adds gravity.
        body->frame->vel.x = 1.5f;
        body->frame->vel.z = 0.0f;
        npc->BaseUpdate(1.0f / 60);
        EXPECT_TRUE(body->entityPosUpdated) << "the post-update moved it";
    }
    xVec3 at = Position(npc);
    EXPECT_NEAR(at.x, 4.5f, 0.05f);
    EXPECT_NEAR(at.y, 0.0f, 0.06f) << "it came down onto the floor";
    EXPECT_TRUE(body->floorCollision);

    // The reset deactivates; the next activation makes the components again.
    npc->BaseReset();
    EXPECT_EQ(npc->npcSteering, nullptr);
    EXPECT_FALSE(body->enabled);
    ASSERT_TRUE(npc->BaseActivate());
    EXPECT_EQ(npc->npcEntity, body) << "the same body";
    at = Position(npc);
    EXPECT_NEAR((at - xVec3{3.0f, 0.5f, 4.0f}).length(), 0.0f, 1e-5f);
    ASSERT_NE(body->GetCharacterProxy(), nullptr);
    EXPECT_NEAR(body->GetCharacterProxy()->getPosition().x(), 3.0f, 1e-5f) << "the proxy came back too";
    EXPECT_NE(npc->npcSteering, nullptr);

    Fixtures::NPCManagerScope::Exit({npc});
    EXPECT_EQ(npc->npcSteering, nullptr);
    EXPECT_EQ(npc->npcEntity, nullptr) << "the body goes at the scene's exit";
    EXPECT_EQ(npc->npcTemplate, nullptr);
}

// The record's scale leaves the model's matrix at the reset and is kept apart;
// the model is drawn with it.
TEST_F(zNPCGenericBody, TheRecordsScaleIsTheScaleTheModelIsDrawnWith)
{
    ASSERT_NE(Make(true, true, 0.0f, true, 0.25f), nullptr);
    SetUpAndActivate();
    const World::xOGModel* model = npc->npcEntity ? npc->npcEntity->Model() : nullptr;
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(model->Mat.up.length(), 1.0f, 1e-5f) << "the matrix is unit";
    for (float s : {model->Scale.x, model->Scale.y, model->Scale.z})
        EXPECT_FLOAT_EQ(s, 0.25f);
    EXPECT_FLOAT_EQ(npc->npcEntity->npcBound.extent.y, 0.25f * 1.8f / 2) << "and the bound is scaled by it";
}

// Every generic NPC steers, on a wall net or not: off a net its controller
// still steps, so it settles on the floor below its record's place.
TEST_F(zNPCGenericBody, AnNPCOnNoNetSteersAndSettlesOnTheFloorBelowItsRecord)
{
    ASSERT_NE(Make(true, true, 0.0f, false), nullptr);
    SetUpAndActivate();
    ASSERT_NE(npc->npcEntity, nullptr);
    EXPECT_NE(npc->npcSteering, nullptr);
    for (int i = 0; i < 30; ++i)
        npc->BaseUpdate(1.0f / 60);
    const xVec3 at = Position(npc);
    EXPECT_NEAR(at.x, 3.0f, 1e-3f);
    EXPECT_NEAR(at.z, 4.0f, 1e-3f);
    EXPECT_NEAR(at.y, 0.0f, 1e-2f) << "down from 0.5 onto the floor's top";
}

// Without a character there is no model: the NPC does not load, so it is
// neither initialised (no body, no template) nor activated, and says so.
TEST_F(zNPCGenericBody, WithoutAModelTheNPCIsNeitherInitialisedNorActivated)
{
    ASSERT_NE(Make(true, false), nullptr);
    EXPECT_FALSE(npc->loaded);
    EXPECT_EQ(npc->npcEntity, nullptr);
    EXPECT_EQ(npc->npcTemplate, nullptr);
    EXPECT_NE(assets.reports.find("names no model; it is neither initialised nor activated"), std::string::npos)
        << assets.reports;
    EXPECT_FALSE(npc->BaseActivate());
    npc->Spawn();
    EXPECT_FALSE(npc->activated) << "not even by \"Spawn\"";
    EXPECT_EQ(npc->npcLogic, nullptr);
}

std::vector<std::pair<xBase*, uint32_t>> s_events;

int Record(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    s_events.push_back({to, event});
    return 1;
}

// Kills its NPC from inside its own update.
class KilledInItsUpdate final : public zNPCBase
{
public:
    using zNPCBase::zNPCBase;
    void Update(float) override
    {
        Kill(quiet);
        EXPECT_TRUE(s_events.empty()) << "nothing is told during the update";
    }
    bool quiet = false;
};

TEST_F(zNPCGenericBody, AKillDuringTheUpdateIsToldOnceAfterItUnlessQuiet)
{
    constexpr uint32_t kKilled = Util::EventId("Killed");
    auto* killer = xBaseNew<KilledInItsUpdate>(nullptr);
    zNPCBase* holder = NPC(nullptr, xVec3{});
    killer->npcEntity = holder->npcEntity;
    killer->npcEntity->eventFunc = Record;
    for (bool quiet : {false, true})
    {
        SCOPED_TRACE(quiet ? "quiet" : "loud");
        s_events.clear();
        killer->alive = true;
        killer->quietKill = false;
        killer->quiet = quiet;
        killer->BaseUpdate(1.0f / 60);
        EXPECT_FALSE(killer->alive);
        EXPECT_FALSE(killer->updating);
        ASSERT_EQ(s_events.size(), quiet ? 0u : 1u);
        if (!quiet)
        {
            EXPECT_EQ(s_events[0].first, holder->npcEntity);
            EXPECT_EQ(s_events[0].second, kKilled);
        }
    }
    killer->npcEntity = nullptr;
    killer->Deactivate();
}

// The scene's players as the player framework answers them: entities whose
// centre (bone 0) is their model's position; each records what it is told.
class ScenePlayers : public zPlayerQueriesNone
{
public:
    ScenePlayers() { zSetPlayerQueries(this); }
    ~ScenePlayers() override { zSetPlayerQueries(nullptr); }
    ScenePlayers(const ScenePlayers&) = delete;
    ScenePlayers& operator=(const ScenePlayers&) = delete;

    xBase* Player(int index) const override { return index >= 0 && index < 4 ? slots[index] : nullptr; }
    bool BonePosition(const xBase* player, int, xVec3& out) const override
    {
        out = static_cast<const xEnt*>(player)->Model()->Mat.pos;
        return true;
    }

    xEnt* slots[4] = {};
};

TEST_F(zNPCGenericBody, ItsPerceptionHasEveryPlayerAsATargetAndTellsThemWhatItPerceives)
{
    constexpr uint32_t kVisible = uint32_t(Sext::eNPCPerceptionType::eNPCPerception_TargetVisible);
    perception = kPerception;
    assets.Record(kPerception, "NPC_Perception",
                  {{"PerceptionTypes",
                    {{{"Type", kVisible},
                      {"MemoryTime", 0},
                      {"PerceptionNodes", {{{"Shape", "Sphere"}, {"Sphere", {{"Radius", 4}}}}}}}}}});
    ScenePlayers players;
    // Players 0 and 2: one 2 from the NPC, one 10 away; slots 1 and 3 are empty.
    for (auto [slot, at] : {std::pair{0, xVec3{3, 1, 6}}, std::pair{2, xVec3{13, 1, 4}}})
    {
        xEnt* player = NPCBodyWorld::Make(Asset(nlohmann::json::object()), 0, 0);
        player->baseType = kPlayerOGType;
        player->Model()->Mat.pos = at;
        player->eventFunc = Record;
        player->baseFlags |= XBASE_ENABLED;
        players.slots[slot] = player;
    }
    ASSERT_NE(Make(true, true), nullptr);
    s_events.clear();
    SetUpAndActivate();

    zNPCPerception* senses = npc->npcPerception;
    ASSERT_NE(senses, nullptr);
    EXPECT_EQ(senses->owner, npc);
    EXPECT_NE(senses->perceptionAsset, nullptr) << "the character's default perception";
    for (int i = 0; i < zNPCPerception::kMaxTargets; ++i)
        EXPECT_EQ(senses->targets[i].targetEnt, players.slots[i]) << "slot " << i;
    EXPECT_EQ(senses->targetBitMask, 0b0101u);

    // The update's post-pass tells the near player, once, that it is perceived.
    for (int i = 0; i < 3; ++i)
        npc->BaseUpdate(1.0f / 60);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].first, players.slots[0]);
    EXPECT_EQ(s_events[0].second, eEventNPCPerceivesTarget);
    EXPECT_TRUE(senses->AreTargetsPerceived(0b0001, kVisible, true));
    EXPECT_FALSE(senses->AreTargetsPerceived(0b0100, kVisible, false));

    // A reset and the activation after it make the components again: both
    // players are told they are no longer perceived, and the new perception
    // has them as targets again.
    s_events.clear();
    npc->BaseReset();
    ASSERT_TRUE(npc->BaseActivate());
    ASSERT_EQ(s_events.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(s_events[i].first, players.slots[2 * i]);
        EXPECT_EQ(s_events[i].second, eEventNPCNoLongerPerceivesTarget);
    }
    ASSERT_NE(npc->npcPerception, nullptr);
    EXPECT_EQ(npc->npcPerception->targets[2].targetEnt, players.slots[2]);

    Fixtures::NPCManagerScope::Exit({npc});
    EXPECT_EQ(npc->npcPerception, nullptr);
}

} // namespace zNPCGenericBodyTest
