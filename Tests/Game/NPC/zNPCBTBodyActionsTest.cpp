// The NPC effect and body actions on a test NPC: effect scripts at a bone or
// following the NPC (stopped at once or left to play out), the NPC's own
// effect, the private electric arc, showing and fading the model, switching
// collision, the extra collision sphere, placing objects at a bone and the
// texture swap. Records and level objects are written by the tools.
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Memory/Factory.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/NPC/zNPCBTBodyActions.h"
#include "Game/NPC/zNPCBTEffectActions.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zTriggerList.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/GltfFile.h"
#include "Tests/fixtures/MovePointWorld.h"
#include "Tests/fixtures/NPCLeafWorld.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zNPCBTBodyActionsTest {

using json = nlohmann::json;

// Uids for the records the tests write. Keep kSwapModel + 0x100 free as well: the texture swap
// test hands it to TexturedQuad as the quad's second uid.
constexpr uint64_t kStrip = 0xA500000000000001ull;
constexpr uint64_t kScript = 0xA500000000000010ull;
constexpr uint64_t kArc = 0xA500000000000011ull;
constexpr uint64_t kPlaced = 0xA500000000000012ull;
constexpr uint64_t kTexture = 0xA500000000000020ull;
constexpr uint64_t kSwapModel = 0xA500000000001000ull;

// The effect services: spawns taken, started, moved and given back, and
// electric arcs made from placed ones, as a log.
class Effects : public zGameEffectsStandIn, public zGameEffectSpawnsStandIn
{
public:
    // The take is logged before the empty check, so an empty pool still leaves an entry and an
    // empty log means the pool was never asked. 0x100 is only a non-null mark, and nothing in this
    // class reads through the pointer.
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char* name) override
    {
        log.push_back(std::string("take ") + name);
        return empty ? nullptr : reinterpret_cast<FX::zFXSpawn*>(uintptr_t{0x100});
    }
    void ReturnPoolSpawnPoint(FX::zFXSpawn*) override { log.push_back("return"); }
    void ImmediateReturnPoolSpawnPoint(FX::zFXSpawn*) override { log.push_back("return now"); }
    // Set through betweenScenes. While it is true, the kill case of the PlayFX test expects
    // neither kind of return to be called.
    bool SpawnPoolSceneInvalid() override { return betweenScenes; }
    // Only the bone goes into the log. The script is kept in `started` so that a test can compare
    // it by address with the object it placed.
    void InitSpawn(FX::zFXSpawn*, xBase* script, xEffectAttachIntf*, World::xOGModelRef*, int bone, bool) override
    {
        log.push_back("start at bone " + std::to_string(bone));
        started = script;
    }
    // The start without a bone. It and SetSpawnMat write the same `placed`, so a test reads the
    // latest matrix there and uses the log to tell a start from a move.
    void InitSpawnAt(FX::zFXSpawn*, xBase* script, const xMat4x3& at, bool) override
    {
        log.push_back("start at place");
        started = script;
        placed = at;
    }
    void SetSpawnMat(FX::zFXSpawn*, const xMat4x3& at) override
    {
        log.push_back("move");
        placed = at;
    }
    // One flag answers for every spawn. Once a test sets it false, each effect in that test counts
    // as played out until it is set back.
    bool SpawnPlaying(const FX::zFXSpawn*) override { return playing; }

    // 0x200 is a non-null mark like the spawn's. The placed object is kept in arcFrom, because the
    // log does not say which one the arc was made from.
    ElectricArc* CreateElectricArc(xBase* placedArc) override
    {
        log.push_back("arc made");
        arcFrom = placedArc;
        return reinterpret_cast<ElectricArc*>(uintptr_t{0x200});
    }
    void ElectricArcEvent(ElectricArc*, uint32_t event) override { log.push_back("arc event " + std::to_string(event)); }
    void UpdateElectricArc(ElectricArc*, float) override { log.push_back("arc update"); }
    void DestroyElectricArc(ElectricArc*) override { log.push_back("arc gone"); }

    // Tests compare the whole log, so order and extra calls count. Clear it between cases, or
    // entries from the case before will fail the next one.
    std::vector<std::string> log;
    bool empty = false, playing = true, betweenScenes = false;
    xBase* started = nullptr;
    xBase* arcFrom = nullptr;
    xMat4x3 placed{};
};

// Triggers placed by the actions.
class Triggers : public zTriggerListStandIn
{
public:
    // `placed` starts as null and is set nowhere else, so a null there proves that no trigger has
    // been placed yet.
    void Place(xBase* trigger, const xMat4x3& mat) override
    {
        placed = trigger;
        at = mat;
    }
    xBase* placed = nullptr;
    xMat4x3 at{};
};

// Gives every test one NPC with a skinned model, a current scene, and logs in place of the effect
// and trigger services. Tests change the model's matrix directly and read the results from
// `effects` and `triggers`.
class zNPCBTBodyActionsTest : public Fixtures::NPCLeafWorld
{
protected:
    void SetUp() override
    {
        NPCLeafWorld::SetUp();
        // The scene, effects and triggers are in place before the NPC is made, so whatever its
        // setup looks up is already there.
        xglobals->sceneCur = &scene;
        g_game.effects = &effects;
        g_game.effectSpawns = &effects;
        g_triggerList.Install(&triggers);
        // The strip is skinned and so has bones, which the tests need for attaching things. The
        // NPC below gets it through its modelPrototypeID.
        assets.MeshFile(kStrip, "strip.gltf", Fixtures::WriteGltf(Fixtures::SkinnedStrip()), kQuadModel + 0x100);
        npc = NPC(nullptr, xVec3{1, 0, 2}, 0.0f, {{"modelInstance", {{"modelPrototypeID", kStrip}}}});
        ASSERT_NE(npc->npcEntity->Model(), nullptr) << assets.reports;
        bones = xModelGetBoneCount(npc->npcEntity->Model());
        // Tests use bone 1 as a valid index and `bones` as the first invalid one, so the model
        // needs at least two bones.
        ASSERT_GT(bones, 1);
    }
    void TearDown() override
    {
        // The base is torn down first, while the scene and the trigger list are still installed
        // for whatever ends with it. sceneCur is cleared last, as it points at a member of this
        // fixture.
        NPCLeafWorld::TearDown();
        g_triggerList.Install(nullptr);
        for (xBase* object : filed)
            scene.baseInfo[object->typeID].Remove(object);
        xglobals->sceneCur = nullptr;
    }

    // A level object with an id (a move point: no model).
    xBase* Placed(uint64_t uid)
    {
        // The record is written and registered under the uid first, since Activate finds the
        // object by that uid. Tests that need the object to be missing simply don't call Placed.
        assets.Register(uid, "MovePoint",
                        Tools::WriteRecord(*Schema::FindRecordType("MovePoint"),
                                           Fixtures::MovePointRecord({uid, {0, 0, 0}, {}})));
        xBase* object = xBaseFromEntity(assets.Activate<World::Entity>(uid));
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, so they only
        // compile in functions that return void.
        EXPECT_NE(object, nullptr) << assets.reports;
        return object;
    }

    // Dereferences without a check. SetUp has already asserted that the NPC has a body with a
    // model.
    World::xOGModel& Model() { return *npc->npcEntity->Model(); }

    // The electric arc action's record naming `arc`.
    static json ArcRecord(uint64_t arc) { return {{"words", {uint32_t(arc >> 32), uint32_t(arc), 0}}}; }

    zScene scene;
    std::vector<xBase*> filed;
    Effects effects;
    Triggers triggers;
    zNPCBase* npc = nullptr;
    // Bone count of the NPC's model; valid indices run from 0 to bones - 1.
    int bones = 0;
};

// Tries each cause of failure by itself: a good bone with a script that isn't placed, uid 0 with
// no bone, and then a placed script with a bone one past the last.
TEST_F(zNPCBTBodyActionsTest, PlayFXNamingAMissingScriptOrABoneTheModelLacksFailsAtItsFirstUpdate)
{
    for (const json& record : {json{{"fx", kScript}, {"bone", 1}},
                               json{{"fx", 0}, {"bone", -1}}})
    {
        auto& action = Action<zNPCBTPlayFXAction>(npc, "Action_NPC_PlayFX", record);
        // Begin gives no status back, so a bad record can only be reported by the first Update.
        action.Begin();
        EXPECT_EQ(action.Update(kDt), eTaskState_Fail) << record.dump();
    }
    // With the script now placed, the bone index is the only thing left that can make the action
    // fail.
    Placed(kScript);
    auto& action = Action<zNPCBTPlayFXAction>(npc, "Action_NPC_PlayFX", {{"fx", kScript}, {"bone", bones}});
    action.Begin();
    EXPECT_EQ(action.Update(kDt), eTaskState_Fail) << "bone " << bones << " of " << bones;
    // A take is logged even when the pool has nothing to give, so the empty log shows that script
    // and bone are checked before the pool is asked.
    EXPECT_TRUE(effects.log.empty()) << "no effect was taken from the pool";
}

// Ends the action while its effect still plays. Without kill the spawn is returned to play out,
// with kill it is returned at once, and with kill between scenes neither return is called, though
// the action still drops its pointer.
TEST_F(zNPCBTBodyActionsTest, PlayFXRunsWhileTheEffectPlaysAndKillDecidesHowItEnds)
{
    xBase* script = Placed(kScript);
    struct Case
    {
        bool kill, betweenScenes;
        const char* ending; // the last thing done with the effect; "" for nothing
    };
    for (const Case& c : {Case{false, false, "return"}, Case{true, false, "return now"}, Case{true, true, ""}})
    {
        effects.log.clear();
        effects.betweenScenes = c.betweenScenes;
        auto& action = Action<zNPCBTPlayFXAction>(npc, "Action_NPC_PlayFX",
                                                  {{"fx", kScript}, {"bone", 1}, {"kill", c.kill}});
        action.Begin();
        // `started` is not reset between cases and the script is the same each time, so for the
        // later cases it is the log's start entry that proves a new start.
        EXPECT_EQ(effects.started, script);
        EXPECT_EQ(action.Update(kDt), eTaskState_Running);
        action.End(); // ended early by its parent
        EXPECT_EQ(action.fxSpawn, nullptr);
        // The take and the start are the same in all three cases. Only the ending differs, and an
        // empty one adds no entry, so a stray return would fail the comparison.
        std::vector<std::string> expected{"take Action_PlayFX", "start at bone 1"};
        if (*c.ending)
            expected.push_back(c.ending);
        EXPECT_EQ(effects.log, expected) << "kill " << c.kill << ", between scenes " << c.betweenScenes;
    }

    effects.log.clear();
    auto& done = Action<zNPCBTPlayFXAction>(npc, "Action_NPC_PlayFX", {{"fx", kScript}, {"bone", 0}});
    done.Begin();
    // Turned off only after Begin, so the effect was started normally and is found finished by the
    // Update.
    effects.playing = false;
    EXPECT_EQ(done.Update(kDt), eTaskState_Complete) << "the effect has played out";
    // `playing` is still false here. The result must nevertheless be Fail and not Complete, so a
    // missing spawn has to be told apart from one that has played out.
    effects.empty = true;
    auto& starved = Action<zNPCBTPlayFXAction>(npc, "Action_NPC_PlayFX", {{"fx", kScript}, {"bone", 0}});
    starved.Begin();
    EXPECT_EQ(starved.Update(kDt), eTaskState_Fail) << "an empty pool";
}

// Bone -1 means the NPC itself: the effect starts at the model's matrix with the offset turned by
// it, and each Update moves it along.
TEST_F(zNPCBTBodyActionsTest, PlayFXWithoutABoneFollowsTheNPCAtItsOffset)
{
    Placed(kScript);
    // The NPC faces +X (a quarter turn): an offset 2 ahead is 2 along +X.
    xMat3x3RotY(&Model().Mat, 1.5707964f);
    auto& action = Action<zNPCBTPlayFXAction>(npc, "Action_NPC_PlayFX",
                                              {{"fx", kScript}, {"bone", -1}, {"offset", {{"x", 0}, {"y", 1}, {"z", 2}}}});
    action.Begin();
    // The NPC stands at (1, 0, 2) and the offset is (0, 1, 2). Turned, the 2 ahead goes to x: 1 +
    // 2 = 3, the height is 0 + 1 = 1, and z stays 2.
    EXPECT_NEAR(effects.placed.pos.x, 3.0f, 1e-5f);
    EXPECT_NEAR(effects.placed.pos.y, 1.0f, 1e-5f);
    EXPECT_NEAR(effects.placed.pos.z, 2.0f, 1e-5f);
    // Only the position is replaced, so the quarter turn stays: x becomes 5 + 2 = 7 and z stays at
    // the NPC's 5.
    Model().Mat.pos = {5, 0, 5};
    EXPECT_EQ(action.Update(kDt), eTaskState_Running);
    EXPECT_EQ(effects.log.back(), "move");
    EXPECT_NEAR(effects.placed.pos.x, 7.0f, 1e-5f) << "the effect follows the NPC";
    // The action's pos holds the place in the world, not the record's offset, whose z is 2.
    EXPECT_NEAR(action.pos.z, 5.0f, 1e-5f);
}

// This NPC was given no effect set, so Begin finds nothing to start. It leaves FXFound false, and
// the Update turns that into Fail.
TEST_F(zNPCBTBodyActionsTest, PlayNPCFXWithoutAnEffectSetFails)
{
    auto& action = Action<zNPCBTPlayNPCFXAction>(npc, "Action_NPC_PlayNPCFX", {{"FXName", xStrHash("glow")}});
    action.Begin();
    EXPECT_FALSE(action.FXFound);
    EXPECT_EQ(action.Update(kDt), eTaskState_Fail);
}

// Builds an effect set by hand and takes the action through an unknown name, an early end and a
// natural end.
TEST_F(zNPCBTBodyActionsTest, PlayNPCFXRunsTheNPCsOwnEffectUntilItStopsAndStopsItAtTheEnd)
{
    // The NPC's effect set: a looping effect "glow" at bone 1.
    Fixtures::RecordBlob character(
        "CharacterAssets",
        json{{"NPCFXs", json::array({{{"name", xStrHash("glow")},
                                      {"kind", "eNPCFXTypeLoop"},
                                      {"FXScript", {{"AttachedBone", 1}}}}})}});
    ASSERT_TRUE(character.Fix("CharacterAssets"));
    // A plain pointer into the data held by `character`, which therefore has to stay alive for as
    // long as the effect set reads it.
    npc->characterAsset = &character.As<Sext::CharacterAssets>();
    // Comes from the NPC manager's factory, so it goes back through zNPCManager::Free below and
    // not through delete. Owner, Attached and the NPC's pointer are all set by hand here.
    zNPCFX* fx = Memory::Creator<Memory::eFactoryMemType_NPCFX, zNPCFX, zNPCComponent>::Create(&zNPCManager::factory);
    ASSERT_NE(fx, nullptr);
    fx->owner = npc;
    fx->Attached(&npc->npcStatus);
    npc->npcFX = fx;

    auto& missing = Action<zNPCBTPlayNPCFXAction>(npc, "Action_NPC_PlayNPCFX", {{"FXName", xStrHash("spark")}});
    missing.Begin();
    EXPECT_EQ(missing.Update(kDt), eTaskState_Fail) << "the set has no such effect";

    auto& glow = Action<zNPCBTPlayNPCFXAction>(npc, "Action_NPC_PlayNPCFX", {{"FXName", xStrHash("glow")}});
    glow.Begin();
    EXPECT_TRUE(glow.FXFound);
    EXPECT_EQ(glow.Update(kDt), eTaskState_Running);
    // The effect is still playing at this point, so End has to stop it itself.
    glow.End();
    EXPECT_FALSE(fx->IsFXRunning(xStrHash("glow"))) << "stopped with the action";

    // The same action is begun again after its End; a run leaves nothing behind that stops the
    // next one.
    glow.Begin();
    effects.playing = false;
    // The action asks the set and not the effect service, so the set must run its own update
    // before the action can see that the effect is over.
    fx->PostUpdate(kDt); // the set finds its effect over
    EXPECT_EQ(glow.Update(kDt), eTaskState_Complete);

    // The NPC lets go of the set before it is detached and freed, so the fixture's teardown does
    // not meet a freed component.
    npc->npcFX = nullptr;
    fx->Detached(nullptr);
    zNPCManager::Free(fx);
}

// An arc uid with no object behind it is not an error: the action runs as usual and all its steps
// leave the effect service alone.
TEST_F(zNPCBTBodyActionsTest, TheElectricArcIsOnWhileTheActionRunsAndAnUnplacedUidOnlyRuns)
{
    auto& none = Action<zNPCBTPlayEELFXAction>(npc, "Action_NPC_PlayEELFX", ArcRecord(kArc));
    none.Begin();
    EXPECT_EQ(none.Update(kDt), eTaskState_Running);
    none.End();
    none.Deinitialize();
    EXPECT_TRUE(effects.log.empty()) << "no placed arc: nothing is made or switched";

    xBase* placed = Placed(kArc);
    // Placed makes a move point, so the type is overwritten to make the action take it for an
    // electric arc.
    placed->baseType = zNPCBTPlayEELFXAction::kElectricArcType;
    auto& action = Action<zNPCBTPlayEELFXAction>(nullptr, "Action_NPC_PlayEELFX", ArcRecord(kArc));
    EXPECT_EQ(effects.arcFrom, placed) << "made at Setup, before the NPC is known";
    // The arc already exists although the action was built with a null NPC; the NPC is filled in
    // before Begin.
    action.npcBase = npc;
    action.Begin();
    EXPECT_EQ(action.Update(kDt), eTaskState_Running);
    EXPECT_EQ(action.Update(kDt), eTaskState_Running);
    action.End();
    action.Deinitialize();
    // The full life of one arc: made once, one event before the first update, one update per
    // Update, a second event when the action ends, and destroyed after that.
    EXPECT_EQ(effects.log, (std::vector<std::string>{"arc made", "arc event 10427", "arc update", "arc update",
                                                     "arc event 1364959", "arc gone"}));
}

// Both actions do their work in a single Update, with no Begin before it. The body starts visible,
// so hiding goes first to make each step a real change.
TEST_F(zNPCBTBodyActionsTest, ShowAndHideChangeTheBodysVisibility)
{
    zNPCEntity* body = npc->npcEntity;
    ASSERT_TRUE(body->visible);
    EXPECT_EQ(Action<zNPCBTHideAction>(npc).Update(kDt), eTaskState_Complete);
    EXPECT_FALSE(body->visible);
    EXPECT_EQ(Action<zNPCBTShowAction>(npc).Update(kDt), eTaskState_Complete);
    EXPECT_TRUE(body->visible);
}

// Runs both directions through the base class with the same steps: half way, the end, and a second
// Begin.
TEST_F(zNPCBTBodyActionsTest, FadesRunTheModelsAlphaOverTheirTime)
{
    struct Case
    {
        const char* type;
        float at25, end;
    };
    for (const Case& c : {Case{"Action_NPC_FadeOut", 0.5f, 0.0f}, Case{"Action_NPC_FadeIn", 0.5f, 1.0f}})
    {
        // The cast gives both branches the type zNPCBTFadeAction, which ?: needs for two sibling
        // classes. Only the chosen branch runs, so one action is made per case.
        zNPCBTFadeAction& action = c.end == 0.0f
                                       ? static_cast<zNPCBTFadeAction&>(
                                             Action<zNPCBTFadeOutAction>(npc, c.type, {{"fadeTime", 0.5}}))
                                       : Action<zNPCBTFadeInAction>(npc, c.type, {{"fadeTime", 0.5}});
        action.Begin();
        EXPECT_EQ(action.Update(0.125f), eTaskState_Running) << c.type;
        EXPECT_EQ(action.Update(0.125f), eTaskState_Running) << c.type;
        // Two steps of 0.125 s make 0.25 of 0.5 s, so the alpha is at one half whether it rises or
        // falls.
        EXPECT_NEAR(Model().colorMultiplier.w(), c.at25, 1e-6f) << c.type << " after 0.25 s";
        EXPECT_EQ(action.Update(0.25f), eTaskState_Complete) << c.type;
        // Compared exactly. 0.125, 0.25 and 0.5 have exact float values, so the steps add up to
        // the fade time without rounding.
        EXPECT_EQ(Model().colorMultiplier.w(), c.end) << c.type;
        action.Begin();
        EXPECT_EQ(action.elapsedTime, 0.0f) << "a new run starts over";
    }
}

// Asking for the state the body already has still completes. The NPC without a template covers
// that, and the one made from a template covers switching off and on again.
TEST_F(zNPCBTBodyActionsTest, SetCollidesSwitchesCollisionOnlyWhenItChanges)
{
    zNPCEntity* body = npc->npcEntity;
    ASSERT_EQ(body->collisionType, eNPCEntityCollType_None) << "no template: no collision";
    EXPECT_EQ(Action<zNPCBTSetCollidesAction>(npc, "Action_NPC_SetCollides", {{"collides", false}}).Update(kDt),
              eTaskState_Complete);
    EXPECT_EQ(body->collisionType, eNPCEntityCollType_None) << "nothing to switch off";

    zNPCBase* solid = NPC(&Template(), xVec3{6, 0, 0});
    ASSERT_NE(solid->npcEntity->collisionType, eNPCEntityCollType_None);
    EXPECT_EQ(Action<zNPCBTSetCollidesAction>(solid, "Action_NPC_SetCollides", {{"collides", false}}).Update(kDt),
              eTaskState_Complete);
    EXPECT_EQ(solid->npcEntity->collisionType, eNPCEntityCollType_None);
    EXPECT_EQ(Action<zNPCBTSetCollidesAction>(solid, "Action_NPC_SetCollides", {{"collides", true}}).Update(kDt),
              eTaskState_Complete);
    // Checks that some collision type is back, not that it is the same one as before.
    EXPECT_NE(solid->npcEntity->collisionType, eNPCEntityCollType_None);
}

// Unlike PlayFX, this action has no meaning for bone -1. It is refused just like an index past the
// last bone: Begin makes no sphere and the Update fails.
TEST_F(zNPCBTBodyActionsTest, TheExtraSphereFollowsItsBoneOnTheNoNPCLayerAndGoesWithTheAction)
{
    for (int bone : {-1, bones})
    {
        auto& bad = Action<zNPCBTExtraCollisionAction>(npc, "Action_NPC_Extra_Collision",
                                                        {{"bone", bone}, {"radius", 0.5}});
        bad.Begin();
        EXPECT_EQ(bad.physicsObject.physicsSystem, nullptr) << "no sphere for bone " << bone;
        EXPECT_EQ(bad.Update(kDt), eTaskState_Fail) << "bone " << bone;
    }

    auto& action = Action<zNPCBTExtraCollisionAction>(
        npc, "Action_NPC_Extra_Collision", {{"bone", 1}, {"radius", 0.5}, {"offset", {{"x", 0}, {"y", 1}, {"z", 0}}}});
    action.Begin();
    // The sphere is the only body looked at, at index 0. The pointer is not used after End, which
    // lets go of the physics system it came from.
    hkpRigidBody* body = action.physicsObject.GetRigidBody(0);
    ASSERT_NE(body, nullptr);
    // Keyframed bodies go where they are told and are not pushed by forces or contacts, which
    // suits a sphere that follows a bone.
    EXPECT_EQ(body->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
    // The layer sits in the low five bits of Havok's filter info, hence the mask of 31; the higher
    // bits are left out of the comparison.
    EXPECT_EQ(body->getCollisionFilterInfo() & 31u, unsigned(eNPCNoNPCLayer));
    EXPECT_NE(body->getWorld(), nullptr) << "in the physics world";
    EXPECT_EQ(action.Update(kDt), eTaskState_Running);
    action.End();
    EXPECT_EQ(action.physicsObject.physicsSystem, nullptr) << "taken apart with the action";
}

// The same record is tried with no object, with an object that has no model, and with a trigger.
// Then a bad bone is tried with the trigger still there.
TEST_F(zNPCBTBodyActionsTest, PositionEntAtBonePlacesTriggersAndModelledEntitiesOnly)
{
    xMat4x3 bone;
    // Taken once, as the NPC does not move in this test. The matrix has no scale, so the offset of
    // 2 is 2 world units along the bone's up row.
    xModelGetBoneMatNoScale(&bone, &Model(), 1);
    const json record = {{"EntityUID", kPlaced}, {"BoneIndex", 1}, {"Offset", {{"x", 0}, {"y", 2}, {"z", 0}}}};
    EXPECT_EQ(Action<zNPCBTPositionEntAtBoneAction>(npc, "Action_NPC_PositionEntAtBone", record).Update(kDt),
              eTaskState_Fail)
        << "no such object";

    xBase* object = Placed(kPlaced);
    EXPECT_EQ(Action<zNPCBTPositionEntAtBoneAction>(npc, "Action_NPC_PositionEntAtBone", record).Update(kDt),
              eTaskState_Fail)
        << "a move point has no model";
    EXPECT_EQ(triggers.placed, nullptr);

    // Changing the type of the same object turns the failure into a success, so it is the type
    // that lets an object without a model through.
    object->baseType = zNPCBTPositionEntAtBoneAction::kTriggerType;
    json once = record;
    // Makes the action complete once the object is placed; without it, the next test sees the
    // action keep running.
    once["StopWhenSet"] = true;
    EXPECT_EQ(Action<zNPCBTPositionEntAtBoneAction>(npc, "Action_NPC_PositionEntAtBone", once).Update(kDt),
              eTaskState_Complete);
    EXPECT_EQ(triggers.placed, object);
    const xVec3 expected = bone.pos + bone.up * 2.0f;
    EXPECT_NEAR(xVec3::Distance(triggers.at.pos, expected), 0.0f, 1e-5f);

    json badBone = record;
    // The object is still an accepted trigger here, so only the bone index can cause the failure.
    badBone["BoneIndex"] = bones;
    EXPECT_EQ(Action<zNPCBTPositionEntAtBoneAction>(npc, "Action_NPC_PositionEntAtBone", badBone).Update(kDt),
              eTaskState_Fail)
        << "bone " << bones << " of " << bones;
}

// Updates one action at two NPC positions to show that the bone is read anew each time and not
// remembered from the first Update.
TEST_F(zNPCBTBodyActionsTest, PositionEntAtBoneKeepsAModelledEntityAtTheBoneUntilEnded)
{
    xEnt* ent = LevelEntity(kPlaced);
    ASSERT_NE(ent, nullptr);

    auto& action = Action<zNPCBTPositionEntAtBoneAction>(
        npc, "Action_NPC_PositionEntAtBone", {{"EntityUID", kPlaced}, {"BoneIndex", 1}, {"Offset", {{"x", 1}}}});
    for (const xVec3& npcAt : {xVec3{1, 0, 2}, xVec3{4, 1, -3}})
    {
        Model().Mat.pos = npcAt;
        EXPECT_EQ(action.Update(kDt), eTaskState_Running) << "it keeps the entity there";
        xMat4x3 bone;
        // Read after the NPC has moved. The offset has only x = 1, which is one unit along the
        // bone's left row; the missing y and z count as 0.
        xModelGetBoneMatNoScale(&bone, &Model(), 1);
        const xVec3 expected = bone.pos + bone.left;
        EXPECT_NEAR(xVec3::Distance(ent->Model()->Mat.pos, expected), 0.0f, 1e-5f)
            << "NPC at " << npcAt.x << ", " << npcAt.y << ", " << npcAt.z;
        // Both rows have length 1, so a dot product of 1 means that they point the same way.
        EXPECT_NEAR(ent->Model()->Mat.at.dot(bone.at), 1.0f, 1e-5f) << "turned as the bone";
    }
}

// Covers uid 0 first, then swaps a loaded texture into a model and looks at the parameters its
// renderables draw with.
TEST_F(zNPCBTBodyActionsTest, TextureSwapPutsTheTextureIntoTheDiffuseMapAndUidZeroFails)
{
    EXPECT_EQ(Action<zNPCBTTextureSwapAction>(npc, "Action_NPC_TextureSwap", {{"Texture", 0}}).Update(kDt),
              eTaskState_Fail);

    assets.Texture(kTexture, GXColor{255, 0, 0, 255});
    // The texture has to be activated before FindTextureResource can return it; the pointer found
    // is what the swap is checked against.
    assets.Activate<World::Entity>(kTexture);
    Graphics::Texture* texture = World::FindTextureResource(kTexture);
    ASSERT_NE(texture, nullptr) << assets.reports;
    // A quad whose renderables carry their own diffuse map.
    assets.TexturedQuad(kSwapModel, kSwapModel + 0x100, GXColor{255, 255, 255, 255},
                        json::array({Fixtures::Format("diffuseMap", 3, 16, 0)}));
    zNPCBase* swapped = NPC(nullptr, xVec3{0, 0, 0}, 0.0f, {{"modelInstance", {{"modelPrototypeID", kSwapModel}}}});
    ASSERT_NE(swapped->npcEntity->Model(), nullptr) << assets.reports;
    EXPECT_EQ(Action<zNPCBTTextureSwapAction>(swapped, "Action_NPC_TextureSwap", {{"Texture", kTexture}}).Update(kDt),
              eTaskState_Complete);
    Graphics::Model* render = swapped->npcEntity->Model()->GetRenderModel();
    ASSERT_NE(render, nullptr);
    for (int i = 0; i < render->renderableCount; ++i)
    {
        Graphics::Renderable3D& rend = *render->GetRenderable(i);
        // The handle is looked up for each renderable through its own effect. It must be ruled out
        // as kNoParam before it is used to index the parameter data.
        const uint16_t handle = rend.geom->effect->FindParam(Graphics::Effect::EXPOSURE_RENDERABLE, "diffuseMap");
        ASSERT_NE(handle, Graphics::Effect::kNoParam) << "renderable " << i;
        EXPECT_EQ(rend.paramData->GetArray<Graphics::Sampler>(handle)->texture, texture) << "renderable " << i;
    }
}

// Both actions finish in their first Update, without Begin, so a tree that uses them never waits
// for the head to turn.
TEST_F(zNPCBTBodyActionsTest, HeadTrackingActionsCompleteAtOnce)
{
    EXPECT_EQ(Action<zNPCBTStartHeadTrackingAction>(npc, "Action_NPC_StartHeadTracking",
                                                    {{"TargetType", 0}, {"Player", {{"Player", 1}}}})
                  .Update(kDt),
              eTaskState_Complete);
    EXPECT_EQ(Action<zNPCBTStopHeadTrackingAction>(npc).Update(kDt), eTaskState_Complete);
}

} // namespace zNPCBTBodyActionsTest
