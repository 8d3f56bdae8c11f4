// The effects installed at start-up: the effect spawn pool behind the game's
// seam, the scene's duties of effect spawn points, effect spawners, screen
// fades and fog, and the set-up and update of placed effects by kind.
#include "Game/Effects/zEffectsInstall.h"
#include "Game/Effects/zLensFlare.h"

#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/ScreenWarp.h"
#include "Engine/System/StandInReport.h"
#include "Game/Effects/xDecal.h"
#include "Game/Effects/xFXRibbon.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Effects/xScreenFade.h"
#include "Game/Effects/zDecal.h"
#include "Game/Effects/zScreenWarpEntity.h"
#include "Game/Effects/zFXObjectSystem.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Game/Frame/zScene.h"
#include "Schema/Sext/Scene.h"
#include "Game/Effects/zFXScriptSpawnPtMgr.h"
#include "Game/Effects/zFXSpawnObjects.h"
#include "Game/Effects/zRuntimeEntityEffects.h"
#include "Game/Effects/zShrapnel.h"
#include "Game/Effects/zFog.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"

#include <string>

namespace {

// Connects the effect code to the game by filling global tables with adapters and callbacks, and
// takes them out again on removal. EffectSpawns and GameEffects hold no state: they forward calls
// made through g_game to the spawn pool, decals, lens flares, ribbons and particle batches. Placed
// spawns are set up and updated through per-type rows, while scene duties carry the other systems
// through entry, update, reset and exit. zEffectsInstall and zEffectsRemove mirror each other and
// share s_installed, so repeating either one does nothing; whatever one sets up, the other has to
// undo.
class EffectSpawns final : public zGameEffectSpawns
{
public:
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char* name) override
    {
        return zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint(name);
    }
    void ReturnPoolSpawnPoint(FX::zFXSpawn* spawn) override { zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(spawn); }
    // The script arrives as a plain xBase and is converted to a spawn here. A null spawn is
    // ignored, as in the other calls that take one, so a caller can pass on the result of
    // GetNewPoolSpawnPoint without testing it.
    void InitSpawn(FX::zFXSpawn* spawn, xBase* script, xEffectAttachIntf* driver, World::xOGModelRef* model, int bone,
                   bool autoReturn) override
    {
        if (spawn)
            spawn->Init(FX::zFXSpawnFromBase(script), driver, model, bone, nullptr, nullptr, nullptr, nullptr,
                        autoReturn);
    }
    // The matrix fills two arguments, its pos as the fixed position and the whole as the rotation.
    // There is no driver or model, so the bone is -1.
    void InitSpawnAt(FX::zFXSpawn* spawn, xBase* script, const xMat4x3& at, bool autoReturn) override
    {
        if (spawn)
            spawn->Init(FX::zFXSpawnFromBase(script), nullptr, nullptr, -1, nullptr, nullptr, &at.pos, &at,
                        autoReturn);
    }
    // Unlike InitSpawnAt, this fills the driver position and leaves the fixed position null; the
    // two pointers sit in different argument slots and must not be swapped.
    void InitSpawnFollowing(FX::zFXSpawn* spawn, xBase* script, const xVec3* driverPos, const xMat3x3* rot,
                            bool autoReturn) override
    {
        if (spawn)
            spawn->Init(FX::zFXSpawnFromBase(script), nullptr, nullptr, -1, driverPos, nullptr, nullptr, rot,
                        autoReturn);
    }
    FX::zFXSpawn* PlacedSpawn(xBase* object) override { return FX::zFXSpawnFromBase(object); }
    void SetSpawnMat(FX::zFXSpawn* spawn, const xMat4x3& at) override
    {
        if (spawn)
            spawn->SetMat(at);
    }
    void SetSpawnPaused(FX::zFXSpawn* spawn, bool paused) override
    {
        if (spawn)
            spawn->SetPaused(paused);
    }
    // A null spawn counts as not playing.
    bool SpawnPlaying(const FX::zFXSpawn* spawn) override { return spawn && spawn->Playing(); }
    void ImmediateReturnPoolSpawnPoint(FX::zFXSpawn* spawn) override
    {
        zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(spawn);
    }
    bool SpawnPoolSceneInvalid() override { return zFXScriptSpawnPtMgr::SceneInvalid(); }
    void SetBSPVisible(xBase* object, bool visible) override
    {
        if (FX::zFXSpawn* spawn = FX::zFXSpawnFromBase(object))
            spawn->SetBSPVisible(visible);
    }
};

EffectSpawns s_effectSpawns;

// The effects the game loop draws and the decal generators: the lens flares,
// the particle batches, decals and the ribbon pool; the arcs are not built and
// keep the stand-in's answers.
class GameEffects final : public zGameEffectsStandIn
{
public:
    void LensFlareUpdate(float dt) override { zLensFlareSpawnPt::UpdateAll(dt); }
    void ParticleBatchPreRender() override { xParticleBatchPreRender(); }
    void RibbonPoolInit() override { FX::Ribbon::zFXRibbonPoolInit(); }
    xBase* FindDecalGenerator(uint64_t uid) override { return zDecal::Find(uid); }
    void EmitDecal(xBase* generator, const xMat4x3& at, World::xOGModelRef* model) override
    {
        zDecal* decal = generator ? xBaseCast<zDecal>(generator) : nullptr;
        if (!decal)
            return;
        // The model decides which overload runs: with one the decal goes onto the model, without
        // one it is an environment decal with no driver. Neither is forced, so both obey the
        // generator's emit rate, and a call may emit nothing.
        if (model)
            decal->emit(at, model);
        else
            decal->emit(at, nullptr, false);
    }
    void SetBSPVisible(xBase* object, bool visible) override
    {
        // Only lens flares are handled here; an object of another type is left unchanged.
        if (auto* flare = xBaseCast<zLensFlareSpawnPt>(object))
            flare->visible = visible;
    }
};

GameEffects s_gameEffects;

constexpr uint32_t kParticleSystemType = FX::Particles::zFXParticleSystem::kType;

// The scene's particle tables, then every particle system's batch set-up.
void ParticleSceneEnter(zScene* scene)
{
    // The systems are counted in a pass of their own because SceneEnter needs the total before
    // BatchSetup runs on the first of them.
    uint32_t systems = 0;
    scene->ForEach<FX::Particles::zFXParticleSystem>(kParticleSystemType, [&](auto*) { ++systems; });
    const Sext::Scene* parameters = scene->parameters;
    // A scene without parameters passes a default cull distance of 0.
    FX::Particles::SceneEnter(systems, parameters ? parameters->DefaultParticleCullDistance.get() : 0.0f);
    scene->ForEach<FX::Particles::zFXParticleSystem>(kParticleSystemType,
                                                     [](FX::Particles::zFXParticleSystem* s) { s->BatchSetup(false); });
}

// The scene's object-system tables and its 256 objects.
void ObjectSceneEnter(zScene* scene)
{
    // Counted first for the same reason as the particle systems: SceneEnter takes the total.
    uint32_t systems = 0;
    scene->ForEach<FX::Objects::zFXObjectSystem>(FX::Objects::zFXObjectSystem::kType, [&](auto*) { ++systems; });
    FX::Objects::SceneEnter(systems);
}

void ParticleSceneExit(zScene* scene)
{
    // Each system clears its memory while the particle tables and batches still exist; those are
    // closed afterwards. The batches were opened by the separate batches-and-decals duty, but they
    // are closed here.
    scene->ForEach<FX::Particles::zFXParticleSystem>(kParticleSystemType,
                                                     [](FX::Particles::zFXParticleSystem* s) { s->ClearMem(); });
    FX::Particles::SceneExit();
    xParticleBatchSceneExit();
}
bool s_installed = false;

void SetupSpawn(xBase* object, zScene*)
{
    // The static_cast is unchecked: it holds only if each type listed in kSpawnTypes derives from
    // zFXSpawnWithSoundAssetMultiple. Check this before adding a type to that list.
    if (FX::zFXSpawn* spawn = FX::zFXSpawnFromBase(object))
        static_cast<FX::zFXSpawnWithSoundAssetMultiple*>(spawn)->Setup();
}

void UpdateSpawn(xBase* object, xScene*, float dt)
{
    if (FX::zFXSpawn* spawn = FX::zFXSpawnFromBase(object))
        spawn->Update(dt);
}

// Install and remove both walk this list, so the rows that are filled are the same ones that are
// cleared.
constexpr uint32_t kSpawnTypes[] = {FX::zFXSpawnObject::kType, FX::zFXInstance::kType};

// An optional extra step of xFXUpdate; null means there is none.
void (*s_collectibleStep)(float) = nullptr;

} // namespace

void xFXUpdate(float dt)
{
    // Ribbons move first, then the pool's spawns, and the collectible step last, so that step sees
    // both already updated for this frame.
    FX::Ribbon::xFXRibbon::update_all(dt);
    zFXScriptSpawnPtMgr::UpdateAll(dt);
    if (s_collectibleStep)
        s_collectibleStep(dt);
}

void xFXSetCollectibleStep(void (*step)(float))
{
    // There is a single slot: a new step replaces the previous one, and null switches it off.
    s_collectibleStep = step;
}

void zEffectsInstall()
{
    if (s_installed)
        return;
    // Both pointers refer to static objects, so they stay valid for as long as the program runs
    // and nobody has to free them.
    g_game.effectSpawns = &s_effectSpawns;
    g_game.effects = &s_gameEffects;
    g_runtimeEntityEffects.Install(&zRuntimeEntityEffectsBuilt());
    for (uint32_t type : kSpawnTypes)
    {
        // A type may lack a row in either table; it is then passed over without stopping the
        // installation. The two tables are looked up separately, since a type can be in one and
        // not in the other.
        if (zSceneSetupKind* kind = zSceneKindRow(g_sceneLateSetupKinds, type))
            kind->setup = SetupSpawn;
        if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, type))
            kind->update = UpdateSpawn;
    }
    // The scene-wide tables first: the pool's copies take their addresses.
    zSceneInstallDuty(SCENE_DUTY_INIT_EFFECT_SPAWN_POINTS, SCENE_OWNER_EFFECTS, [](zScene*, float) {
        FX::zFXSpawnWithSoundAssetMultiple::SceneInit();
        zFXScriptSpawnPtMgr::Setup();
    });
    zSceneInstallDuty(SCENE_DUTY_RESET_EFFECT_SPAWN_POINTS, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { zFXScriptSpawnPtMgr::Reset(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_EFFECT_SPAWN_POINTS, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { zFXScriptSpawnPtMgr::SceneExit(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_EFFECT_SPAWNER_SOUNDS, SCENE_OWNER_EFFECTS,
                      [](zScene* scene, float) { FX::zFXSpawnWithSoundAssetMultiple::SceneExit(scene); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_FX, SCENE_OWNER_EFFECTS, [](zScene*, float dt) { xFXUpdate(dt); });
    zSceneInstallDuty(SCENE_DUTY_SETUP_SCREEN_FADES, SCENE_OWNER_EFFECTS, [](zScene*, float) { xScreenFade::SceneInit(); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_SCREEN_FADES, SCENE_OWNER_EFFECTS,
                      [](zScene* scene, float dt) { xScreenFade::update_all(scene, dt); });
    zSceneInstallDuty(SCENE_DUTY_RENDER_SCREEN_FADES, SCENE_OWNER_EFFECTS,
                      [](zScene* scene, float) { xScreenFade::render_all(scene); });
    // Entry is shared by batches and decals, but their exits are apart: decals have their own exit
    // duty, and the batches close in ParticleSceneExit.
    zSceneInstallDuty(SCENE_DUTY_INIT_PARTICLE_BATCHES_AND_DECALS, SCENE_OWNER_EFFECTS, [](zScene*, float) {
        xParticleBatchSceneEnter();
        xDecal::scene_enter();
    });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_DECALS, SCENE_OWNER_EFFECTS, [](zScene*, float dt) { xDecal::update(dt); });
    zSceneInstallDuty(SCENE_DUTY_RENDER_DECALS_PAUSED, SCENE_OWNER_EFFECTS, [](zScene*, float) { xDecal::render_all(); });
    zSceneInstallDuty(SCENE_DUTY_RESET_DECALS, SCENE_OWNER_EFFECTS, [](zScene*, float) { xDecal::reset(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_DECALS, SCENE_OWNER_EFFECTS, [](zScene*, float) { xDecal::scene_exit(); });
    zSceneInstallDuty(SCENE_DUTY_PARTICLE_AND_EFFECT_SYSTEMS, SCENE_OWNER_EFFECTS,
                      [](zScene* scene, float) {
                          ParticleSceneEnter(scene);
                          ObjectSceneEnter(scene);
                      });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_PARTICLES, SCENE_OWNER_EFFECTS,
                      [](zScene*, float dt) { FX::Particles::Update(dt); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_EFFECT_OBJECTS, SCENE_OWNER_EFFECTS,
                      [](zScene*, float dt) { FX::Objects::Update(dt); });
    zSceneInstallDuty(SCENE_DUTY_RESET_PARTICLE_BATCHES, SCENE_OWNER_EFFECTS, [](zScene*, float) { xParticleBatchReset(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_PARTICLES, SCENE_OWNER_EFFECTS,
                      [](zScene* scene, float) { ParticleSceneExit(scene); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_EFFECT_OBJECTS, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { FX::Objects::SceneExit(); });
    zSceneInstallDuty(SCENE_DUTY_INIT_RIBBONS, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { FX::Ribbon::xFXRibbon::scene_enter(); });
    zSceneInstallDuty(SCENE_DUTY_RESET_RIBBONS, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { FX::Ribbon::zFXRibbonPool_SceneReset(); });
    // The ribbons themselves are closed first, then the pool is put back by the same call that the
    // reset duty uses.
    zSceneInstallDuty(SCENE_DUTY_EXIT_RIBBONS, SCENE_OWNER_EFFECTS, [](zScene*, float) {
        FX::Ribbon::xFXRibbon::scene_exit();
        FX::Ribbon::zFXRibbonPool_SceneReset();
    });
    zSceneInstallDuty(SCENE_DUTY_START_SHRAPNEL, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { FX::Shrapnel::zShrapnel_SceneInit(); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_SHRAPNEL, SCENE_OWNER_EFFECTS,
                      [](zScene*, float dt) { FX::Shrapnel::zShrapnel_Update(dt); });
    zSceneInstallDuty(SCENE_DUTY_RESET_SHRAPNEL, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { FX::Shrapnel::zShrapnel_Reset(); });
    // Leaving a scene clears the shrapnel with the same call as a reset, so a change to
    // zShrapnel_Reset affects both.
    zSceneInstallDuty(SCENE_DUTY_EXIT_SHRAPNEL, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { FX::Shrapnel::zShrapnel_Reset(); });
    zSceneInstallDuty(SCENE_DUTY_START_FOG, SCENE_OWNER_EFFECTS, [](zScene*, float) { zFog_SceneInit(); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_FOG, SCENE_OWNER_EFFECTS, [](zScene*, float dt) { zFog_Update(dt); });
    // The manager pointer is read when the duty runs, not when it is installed, so it has to exist
    // by the time a scene exits.
    zSceneInstallDuty(SCENE_DUTY_EXIT_SCREEN_WARPS, SCENE_OWNER_EFFECTS,
                      [](zScene*, float) { Graphics::gScreenWarpManager->ClearAll(); });
    zScreenWarpInstall();
    // The scene's black-and-white switch drives the screen target's blend.
    g_sceneCalls.blackAndWhite = [](bool on, float amount) {
        // Both settings are written on every call, so the blend amount is stored even when the
        // switch is turned off.
        Graphics::GlobalBWSettings.Enabled = on;
        Graphics::GlobalBWSettings.BlendFactor = amount;
    };

    std::string standIns;
    for (int kind = 0; kind < FX::FXKIND_COUNT; ++kind)
    {
        // Builds a list separated by commas: the first name gets no separator, so two kinds A and
        // B give "A, B". An empty string afterwards means that no kind stands in, and nothing is
        // reported.
        if (FX::zFXKindStandsIn(kind))
            standIns += std::string(standIns.empty() ? "" : ", ") + FX::kFXKinds[kind].name;
    }
    // Every kind is built; one a caller took back to the stand-in is said.
    if (!standIns.empty())
        System::ReportStandIn("effects", "qx: effect scripts' %s keep their timing and show nothing (not built yet)\n",
                              standIns.c_str());
    // Set once everything is in place; until then zEffectsRemove returns at once.
    s_installed = true;
}

void zEffectsRemove()
{
    if (!s_installed)
        return;
    g_game.effectSpawns = g_gameStandIns.effectSpawns;
    g_game.effects = g_gameStandIns.effects;
    g_runtimeEntityEffects.Install(nullptr);
    for (uint32_t type : kSpawnTypes)
    {
        // The same lookups as at installation, with the same tolerance of a missing row; clearing
        // the pointers keeps the scene from calling SetupSpawn and UpdateSpawn.
        if (zSceneSetupKind* kind = zSceneKindRow(g_sceneLateSetupKinds, type))
            kind->setup = nullptr;
        if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, type))
            kind->update = nullptr;
    }
    // Duties are removed by owner and not one by one. A duty added above is covered as long as it
    // is installed under SCENE_OWNER_EFFECTS; under another owner it would need a removal of its
    // own.
    zSceneRemoveDuties(SCENE_OWNER_EFFECTS);
    zScreenWarpRemove();
    g_sceneCalls.blackAndWhite = nullptr;
    // Clearing the flag lets zEffectsInstall run again later and fill everything anew.
    s_installed = false;
}
