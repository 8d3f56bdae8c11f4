// The events every NPC answers, whether they name the NPC or its body: life
// and presence, resets, the cinematic rule, the AI switch, driving, hit points,
// projectiles in flight and the body's damage flash. Events the table does not
// stop go on to the components, the logic first.
#include "Game/NPC/zNPCBase.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCLogic.h"
#include "Schema/Sext/NPC.h"

#include <cstddef>

namespace {

constexpr uint32_t kEventKillQuietly = Util::EventId("Kill Quietly");
constexpr uint32_t kEventKill = Util::EventId("Kill");
constexpr uint32_t kEventSpawn = Util::EventId("Spawn");
constexpr uint32_t kEventReset = Util::EventId("Reset");
constexpr uint32_t kEventNPCRespawn = Util::EventId("NPC Respawn");
constexpr uint32_t kEventCinematicsAlways = Util::EventId("NPC Update In Cinematics Always");
constexpr uint32_t kEventCinematicsNever = Util::EventId("NPC Update In Cinematics Never");
constexpr uint32_t kEventCinematicsNormal = Util::EventId("NPC Update In Cinematics Normal");
constexpr uint32_t kEventTurnOffAI = Util::EventId("NPC Turn Off AI");
constexpr uint32_t kEventTurnOnAI = Util::EventId("NPC Turn On AI");
constexpr uint32_t kEventAdjustHitpoint = Util::EventId("Adjust Hitpoint");

// "Adjust Hitpoint": a mode (0 add, 1 subtract, 2 set) and an amount; any
// other mode, a missing combat component or parameters too short for both
// leave the hit points alone.
void AdjustHitPoints(zNPCBase& npc, const Sext::EventAny* params)
{
    int32_t mode = 0;
    float amount = 0.0f;
    if (!npc.npcCombat || !zEntEventParam(params, 0, mode) || !zEntEventParam(params, 4, amount))
        return;
    const float current = npc.npcCombat->baseCombat.currentHitPoints;
    switch (mode)
    {
    case 0: npc.npcCombat->SetCurHitPoints(current + amount); break;
    case 1: npc.npcCombat->SetCurHitPoints(current - amount); break;
    case 2: npc.npcCombat->SetCurHitPoints(amount); break;
    default: break;
    }
}

// The body drives the object the parameters name (a live object of the
// scene), or the sender when the uid is 0; with flags from the first three
// bytes. Parameters too short for the uid, or a driver that is no live
// entity, are ignored.
void AttachBodyToDriver(zNPCBase& npc, xBase* from, const Sext::EventAny* params)
{
    uint8_t p0 = 0, p1 = 0, p2 = 0;
    uint64_t driverID = 0;
    if (!npc.npcEntity || !zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, specificPassenger), driverID))
        return;
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param0), p0);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param1), p1);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param2), p2);
    const unsigned flags = (p0 ? 1u : 0u) | (p1 ? 2u : 0u) | (p2 ? 4u : 0u);
    xBase* target = driverID ? zSceneFindObject(driverID) : from;
    if (auto* driver = dynamic_cast<World::xOGEntity*>(target))
        npc.npcEntity->DriveAttach(driver, flags, -1);
}

// The NPC's record found again by its id, as the loaded type's record; a
// missing one keeps the current record.
void ReloadAsset(zNPCBase& npc)
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (auto* asset = manager ? static_cast<const Sext::NPCAsset*>(manager->FindAssetOfType(npc.id, npc.typeID)) : nullptr)
        npc.npcAsset = asset;
    npc.BaseReset();
}

} // namespace

int zNPCBase::EventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (auto* body = dynamic_cast<zNPCEntity*>(to))
        return body->owner && body->owner->SystemEvent(from, to, event, params) ? 1 : 0;
    auto* npc = dynamic_cast<zNPCBase*>(to);
    return npc && npc->SystemEvent(from, to, event, params) ? 1 : 0;
}

bool zNPCBase::SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data)
{
    switch (event)
    {
    case kEventKillQuietly: Remove(); return true;
    case kEventKill:
        if (!npcLogic || !npcLogic->SystemEvent(from, to, event, data))
        {
            Kill(false);
            Remove();
        }
        return true;
    case kEventSpawn: Spawn(); return true;
    case kEventReset: BaseReset(); return true;
    case kEventNPCRespawn:
        BaseReset();
        present = alive = true;
        return true;
    case eEventNPCReloadAsset: ReloadAsset(*this); return true;
    case kEventCinematicsAlways:
        updateInCinematicAlways = true;
        updateInCinematicNever = false;
        return true;
    case kEventCinematicsNever:
        updateInCinematicAlways = false;
        updateInCinematicNever = true;
        return true;
    case kEventCinematicsNormal:
        updateInCinematicAlways = updateInCinematicNever = false;
        return true;
    case kEventTurnOffAI: puppetMode = true; break;
    case kEventTurnOnAI: puppetMode = false; break;
    case eEventDrivenbyOn:
        if (npcEntity)
            npcEntity->DriveOn();
        break;
    case eEventDrivenbyOff:
        if (npcEntity)
            npcEntity->DriveOff();
        break;
    case eEventDrivenbyDestroy:
        if (npcEntity)
            npcEntity->DriveDetach();
        break;
    case eEventNPCDriveAttach: AttachBodyToDriver(*this, from, data); break;
    case kEventAdjustHitpoint: AdjustHitPoints(*this, data); break;
    case eEventNPCProjectileLaunched: ++numProjectiles; break;
    case eEventNPCProjectileGone: --numProjectiles; break;
    case eEventNPCDamageFlash:
    {
        float seconds = 0.0f;
        if (npcEntity && zEntEventParam(data, 0, seconds))
            npcEntity->damageColorTimer = seconds;
        break;
    }
    default: break;
    }
    return ForwardEventToComponents(from, to, event, data);
}
