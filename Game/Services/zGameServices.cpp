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
#include "Engine/System/StateDump.h"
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
#include "Game/Services/zServiceSeam.h"
#include "Game/Services/zTriggerList.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

zGamePlayersStandIn s_playersStandIn;
zGameCombatStandIn s_combatStandIn;
zGamePhysicsWorld s_physics;
zGameBombsStandIn s_bombsStandIn;
zGameCamerasStandIn s_camerasStandIn;
zGameEffectsStandIn s_effectsStandIn;
zGameEffectSpawnsStandIn s_effectSpawnsStandIn;
zGameWorldStandIn s_worldStandIn;
zGameDestructiblesStandIn s_destructiblesStandIn;
zGameDrivenLinksStandIn s_drivenLinksStandIn;
zGameSoundStandIn s_soundStandIn;
zGameUIStandIn s_uiStandIn;

} // namespace

// Both constant-initialised: static constructors of other files may reach the
// interfaces before this file's would run.
constexpr zGameServices g_gameStandIns = {&s_playersStandIn,        &s_combatStandIn,        &s_physics,
                                          &s_bombsStandIn,          &s_camerasStandIn,       &s_effectsStandIn,
                                          &s_effectSpawnsStandIn,   &s_soundStandIn,         &s_uiStandIn,
                                          &s_worldStandIn,          &s_destructiblesStandIn, &s_drivenLinksStandIn};
constinit zGameServices g_game = g_gameStandIns;

namespace {

// The game's service table as seams: a member answers by a stand-in while it
// holds one (or a set derived from one).
template <class StandIn, auto Member>
bool TableStandIn()
{
    return dynamic_cast<const StandIn*>(g_game.*Member) != nullptr;
}

const zSeamCheck s_tableSeams[] = {
    {zSubsystems::players, "pad input, the players' updates, resets and checkpoints",
     TableStandIn<zGamePlayersStandIn, &zGameServices::players>},
    {zSubsystems::combat, "the combat system's start and update",
     TableStandIn<zGameCombatStandIn, &zGameServices::combat>},
    {zSubsystems::bombs, "the bomb manager's damage and resolve passes",
     TableStandIn<zGameBombsStandIn, &zGameServices::bombs>},
    {zSubsystems::cameras, "the camera tweaks, the paused camera and the player constrainer",
     TableStandIn<zGameCamerasStandIn, &zGameServices::cameras>},
    {zSubsystems::effects, "electric arcs, lens flares and light-kit changes",
     TableStandIn<zGameEffectsStandIn, &zGameServices::effects>},
    {zSubsystems::effectSpawner, "the effect spawn pool and its pooled effects",
     TableStandIn<zGameEffectSpawnsStandIn, &zGameServices::effectSpawns>},
    {zSubsystems::worldObjects, "the bungee balls the level geometry shows and hides",
     TableStandIn<zGameWorldStandIn, &zGameServices::world>},
    {zSubsystems::destructibles, "the destructible records of entities",
     TableStandIn<zGameDestructiblesStandIn, &zGameServices::destructibles>},
    {zSubsystems::drivenLinks, "the tree of carried objects",
     TableStandIn<zGameDrivenLinksStandIn, &zGameServices::drivenLinks>},
    {zSubsystems::sound, "sound categories, the master fade and pause, the preload and the references' fix-up",
     TableStandIn<zGameSoundStandIn, &zGameServices::sound>},
    {zSubsystems::userInterface,
     "the user interface, loading screen, Flash screens, front-end menu and cinematics",
     TableStandIn<zGameUIStandIn, &zGameServices::ui>},
};

const zSeamCheck s_soundAssetsSeam{zSubsystems::sound, "sounds of models and physics bodies", zSoundAssetsAreStandIn};

} // namespace

void zGamePlayersStandIn::StoreCheckPoint(uint64_t checkpointID)
{
    globals.curCheckPointUID = checkpointID;
}

void zGamePlayersStandIn::StoreCheckPoint(const zPlayerCheckPoint*, uint64_t checkpointID)
{
    globals.curCheckPointUID = checkpointID;
}

void zGamePhysicsWorld::UpdateSimWorld(float seconds)
{
    xHavok_UpdateSimWorld(seconds);
}

void zGamePhysicsWorld::SetGravity(const xVec3& gravity)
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

namespace {

// Every registered seam, by subsystem and then by duty (registration order
// differs between programs; reports and dumps should not).
std::vector<const zSeam*> SortedSeams()
{
    std::vector<const zSeam*> seams;
    for (const zSeam* seam = zSeam::First(); seam; seam = seam->Next())
        seams.push_back(seam);
    std::sort(seams.begin(), seams.end(), [](const zSeam* a, const zSeam* b) {
        const int bySubsystem = std::strcmp(a->subsystem.name, b->subsystem.name);
        return bySubsystem != 0 ? bySubsystem < 0 : std::strcmp(a->duty, b->duty) < 0;
    });
    return seams;
}

// The state dump's "services": each seam with its subsystem, whether that is
// built, what the seam answers and whether a stand-in answers it now.
void WriteServices(System::JsonWriter& json)
{
    json.BeginArray();
    for (const zSeam* seam : SortedSeams())
    {
        json.BeginObject();
        json.Key("subsystem");
        json.String(seam->subsystem.name);
        json.Key("built");
        json.Bool(seam->subsystem.built);
        json.Key("duty");
        json.String(seam->duty);
        json.Key("standIn");
        json.Bool(seam->StandIn());
        json.EndObject();
    }
    json.EndArray();
}

const System::StateDumpSection s_servicesSection("services", WriteServices);

} // namespace

void zGameServicesReport()
{
    const std::vector<const zSeam*> seams = SortedSeams();
    for (size_t i = 0; i < seams.size();)
    {
        const char* subsystem = seams[i]->subsystem.name;
        std::string duties;
        for (; i < seams.size() && std::strcmp(seams[i]->subsystem.name, subsystem) == 0; ++i)
        {
            if (seams[i]->StandIn())
                duties += std::string(duties.empty() ? "" : "; ") + seams[i]->duty;
        }
        if (!duties.empty())
            System::ReportStandIn(subsystem, "qx: %s: not built yet, a stand-in answers for %s\n", subsystem,
                                  duties.c_str());
    }
}
