// The game frame's interfaces to later subsystems, with their stand-ins.
#include "Game/Services/zGameServices.h"

#include "Core/x/xBase.h"
#include "Core/x/xEntLayer.h"
#include "Core/x/xEntModelMatch.h"
#include "Core/x/xGameServices.h"
#include "Core/x/zSoundAsset.h"
#include "Engine/Physics/HavokPhysicsObject.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StandInReport.h"
#include "Engine/Util/RTTID.h"
#include "Game/Entities/zTransparentHelper.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zBoardPlayerSlide.h"
#include "Game/Services/zCollectibleRequests.h"
#include "Game/Services/zGrumwickShakeService.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Game/Services/zTriggerList.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/OS/OS.h"

#include <string>

namespace {

zGamePlayers s_playersStandIn;
zGameCombat s_combatStandIn;
zGamePhysics s_physics;
zGameBombs s_bombsStandIn;
zGameCameras s_camerasStandIn;
zGameEffects s_effectsStandIn;
zGameEffectSpawns s_effectSpawnsStandIn;
zGameWorld s_worldStandIn;
zGameDestructibles s_destructiblesStandIn;
zGameDrivenLinks s_drivenLinksStandIn;
zGameSound s_soundStandIn;
zGameUI s_uiStandIn;

} // namespace

// Both constant-initialised: static constructors of other files may reach the
// interfaces before this file's would run.
constexpr zGameServices g_gameStandIns = {&s_playersStandIn,        &s_combatStandIn,     &s_physics,
                                          &s_bombsStandIn,          &s_camerasStandIn,    &s_effectsStandIn,
                                          &s_effectSpawnsStandIn,   &s_soundStandIn,      &s_uiStandIn,
                                          &s_worldStandIn,          &s_destructiblesStandIn, &s_drivenLinksStandIn};
constinit zGameServices g_game = g_gameStandIns;

void zGamePlayers::StoreCheckPoint(uint64_t checkpointID)
{
    globals.curCheckPointUID = checkpointID;
}

void zGamePlayers::StoreCheckPoint(const zPlayerCheckPoint*, uint64_t checkpointID)
{
    globals.curCheckPointUID = checkpointID;
}

void zGamePhysics::UpdateSimWorld(float seconds)
{
    xHavok_UpdateSimWorld(seconds);
}

void zGamePhysics::SetGravity(const xVec3& gravity)
{
    xHavok_SetGravity(hkVector4(gravity.x, gravity.y, gravity.z));
}

namespace {

// Entity types whose bodies culling brings to rest.
constexpr uint32_t kRTTID_NPC_Base = 57;
constexpr uint32_t kRTTID_Platform = 86;
constexpr uint32_t kRTTID_Tiki = 161;
constexpr uint32_t kRTTID_Springboard = 250;

// Culling woke the object: its bodies wake unless it is still hidden. Culling
// put it to sleep: keyframed platforms, NPCs and springboards, and a tiki's own
// body, stop where they are.
void PhysicsCullWake(xBase* object, bool active)
{
    xHavokPhysicsObject* physics = xEntGetPhysicsObject(object);
    const hkVector4 origin(0, 0, 0);
    if (active)
    {
        if (physics && !(object->baseFlags & (XBASE_CULLED | XBASE_BSP_HIDDEN)))
            physics->Activate();
        return;
    }
    const uint32_t type = object->typeID;
    if (physics && (type == kRTTID_Platform || type == kRTTID_Springboard || Util::IsType(type, kRTTID_NPC_Base)))
        physics->UpdateKeyframedMotion(0.0f, origin, hkQuaternion::getIdentity());
    else if (type == kRTTID_Tiki)
    {
        if (hkpRigidBody* body = xEntGetOwnRigidBody(object))
            xHavok_UpdateRigidBodyMotion(body, origin, hkQuaternion::getIdentity(), 0.0f);
    }
}

void PhysicsZeroKeyframedMotion(xBase* object)
{
    if (xHavokPhysicsObject* physics = xEntGetPhysicsObject(object))
        physics->ZeroKeyframedMotion();
}

} // namespace

void zGamePhysicsInstallSceneServices()
{
    g_sceneCalls.cullWake = PhysicsCullWake;
    g_sceneCalls.zeroKeyframedMotion = PhysicsZeroKeyframedMotion;
    // Entities' bodies and their rendered models agree through the renderer's model.
    xEntModelMatchInstall();
    // At scene exit the whole world goes with everything in it, a new one waits
    // for the next level's visibility check, and the shape cache lets go.
    zSceneInstallDuty(SCENE_DUTY_EXIT_PHYSICS_WORLD, SCENE_OWNER_PHYSICS, [](zScene*, float) {
        xHavok_DeleteAndCreate();
        CHavokShapeBuilder::getInstance().Release();
    });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_CAMERA_TRANSPARENCY, SCENE_OWNER_PHYSICS, zTransparentCameraRay);
    // The physics objects' sounds live in records the scene takes at its start
    // and gives back, their sounds stopped, at its exit.
    zSceneInstallDuty(SCENE_DUTY_INIT_PHYSICS_SOUNDS, SCENE_OWNER_PHYSICS,
                      [](zScene*, float) { zSoundSourcesPhysics::InitMemory(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_PHYSICS_SOUNDS, SCENE_OWNER_PHYSICS,
                      [](zScene*, float) { zSoundSourcesPhysics::DeInitInstances(); });
}

void zGamePhysicsRemoveSceneServices()
{
    g_sceneCalls.cullWake = nullptr;
    g_sceneCalls.zeroKeyframedMotion = nullptr;
    xEntModelMatchRemove();
    zSceneRemoveDuties(SCENE_OWNER_PHYSICS);
}

uint32_t zUIGetPauseType()
{
    return g_game.ui->GetPauseType();
}

bool zFrontEndMenuRunning()
{
    return g_game.ui->FrontEndMenuRunning();
}

void zGameServicesReset()
{
    g_game = g_gameStandIns;
}

void zGameServicesReport()
{
    const struct
    {
        bool standIn;
        const char* name;
        const char* subsystem; // the short name of the one-line report
    } services[] = {
        {g_game.combat == g_gameStandIns.combat, "combat", "combat"},
        {g_game.bombs == g_gameStandIns.bombs, "bombs", "bombs"},
        {g_game.cameras == g_gameStandIns.cameras, "cameras", "cameras"},
        {g_game.effects == g_gameStandIns.effects, "electric arcs, ribbons, lens flares, the particle batch and "
                                                   "light-kit changes", "effects"},
        {g_game.effectSpawns == g_gameStandIns.effectSpawns, "the effect spawn pool", "effects"},
        {g_game.world == g_gameStandIns.world, "world objects", "world objects"},
        {g_game.destructibles == g_gameStandIns.destructibles, "destructibles", "destructibles"},
        {g_game.drivenLinks == g_gameStandIns.drivenLinks, "driven links", "driven links"},
        {g_game.sound == g_gameStandIns.sound, "sound", "sound"},
        {zSoundAssetsAreStandIn(), "sounds of models and physics bodies", "sound"},
        {g_game.ui == g_gameStandIns.ui, "user interface, loading screen, Flash screens, front-end menu, "
                                        "cinematics and rumble", "user interface"},
        {g_playerCombat.StandIn(), "the players' damage, deaths and combat objects", "combat"},
        {g_heroCombat.StandIn(), "the hero's attack state, hammer recoil and goo state", "combat"},
        {g_heroWorld.StandIn(), "the bungee balls, rolling bombs, plant traps, tikis, trampolines, NPC bouncers and "
                                 "inflatable platforms the hero rides and touches, and the water wheels his jet turns",
         "world objects"},
        {g_worldObjectCombat.StandIn(), "explosive objects, hit buttons and projectiles in combat", "combat"},
        {g_rumbleEmitters.StandIn(), "attack rumble", "rumble"},
        {g_triggerList.StandIn(), "scene triggers", "triggers"},
        {g_boardPlayerSlide.StandIn(), "the balance-board hero's slide surface on slopes", "balance-board hero"},
        {g_grumwickShake.StandIn(), "the villain's shaking of NPCs", "villain"},
        {g_pointerWorldObjects.StandIn(), "the floating collectibles and tikis the pointer zaps and pulls",
         "world objects"},
        {g_remoteSpeaker.StandIn(), "the remote speaker's sounds", "sound"},
        {g_pointerFlashWidgets.StandIn(), "the pointer reticle's Flash movie", "user interface"},
        {zCollectibleRequestsAreStandIn(), "collectibles that NPCs drop", "collectibles"},
    };
    std::string missing, subsystems;
    for (const auto& service : services)
    {
        if (!service.standIn)
            continue;
        missing += std::string(missing.empty() ? "" : "; ") + service.name;
        subsystems += std::string(subsystems.empty() ? "" : ", ") + service.subsystem;
    }
    if (!missing.empty())
        System::ReportStandIn(subsystems.c_str(),
                              "qx: the game runs without %s (not built yet: nothing of theirs plays or shows)\n",
                              missing.c_str());
}
