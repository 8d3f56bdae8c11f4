// The NPC manager: the factory, the scene phases, NPC and group creation, the
// per-frame level-of-detail pass, the queries, the shared animation tables and
// the create functions of the NPC records.
#include "Game/NPC/zNPCManager.h"

#include "Core/x/xAnim.h"
#include "Core/x/xBase.h"
#include "Core/x/xGameServices.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/CachedCast.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zViewport.h"
#include "Game/Nav/zWallNet.h"
#include "Game/NPC/zNPCAnimViewer.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCGroup.h"
#include "Game/NPC/zNPCNinjaManager.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Services/zLockOnTargets.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <cmath>

// Creates NPCs and groups from their records, carries each NPC through activation, update, pause
// and deactivation, and answers questions about the living ones. No list of NPCs is kept here:
// every pass walks the current scene's objects by run-time type. Timestep updates the groups
// first, then has each loaded NPC's level-of-detail object compare what the NPC is with what it
// needs to be, and carries out the calls that come back. The factory's memory lasts from
// ScenePrepare to SceneExit, which takes the NPCs down before it drops that memory. Shared
// animation tables are found through a linked list of keys that outlives a scene until the tables
// are removed or the module is prepared again.
Memory::Factory zNPCManager::factory;

namespace {

// Record sizes the NPC records are created with.
constexpr unsigned kNPCAssetRecordSize = 400;
constexpr unsigned kNPCGenericRecordSize = 432;
constexpr unsigned kGenericSpawnerRecordSize = 448;
constexpr unsigned kGenericSwarmRecordSize = 416;

zNPCManager s_npcManager;

// The NPCs a camera may lock on to: every living NPC of the scene (an object
// of the NPC base type or one derived from it whose alive flag is set), where
// its body stands.
class NPCLockOnTargets final : public zLockOnTargets
{
public:
    // Walks the scene afresh on each call, so an NPC that dies or appears between calls is seen at
    // once. The position handed to `fn` is a local that ends with the callback.
    void ForEachLiving(const std::function<void(uint64_t, const xVec3&)>& fn) const override
    {
        zNPCManager::ForEachNPC([&](zNPCBase* npc) {
            if (!npc->alive)
                return;
            xVec3 position;
            npc->GetPosition(position);
            fn(npc->id, position);
        });
    }
    bool LivingPosition(uint64_t uid, xVec3& position) const override
    {
        // Uid 0 is answered without a scene lookup, and an object that is not an NPC comes back
        // null from zNPCBaseOf, so both read as not living. `position` is written only when the
        // answer is true.
        const zNPCBase* npc = uid ? zNPCBaseOf(zSceneFindObject(uid)) : nullptr;
        if (!npc || !npc->alive)
            return false;
        npc->GetPosition(position);
        return true;
    }
};

const NPCLockOnTargets s_lockOnTargets;

// The key of a shared table: the animation set's uid, with the link to the
// next key (newest first). From the global heap, one per table.
struct AnimTableKey
{
    uint64_t setUid;
    xAnimTable* table;
    AnimTableKey* next;
};
AnimTableKey* s_animTableKeys = nullptr;

uint32_t NeverTransition(xAnimTransition*, xAnimSingle*, void*)
{
    return 0;
}

// The create functions of the NPC records: each hands the manager its record
// and its size.
template <class R, unsigned kSize>
World::Entity* CreateNPCRecord(World::EntityHandleBase* handle, R* asset)
{
    // The size is a template argument because the create entry takes a plain function. Each
    // registration below must therefore pair a record struct with the size that belongs to it.
    return zNPCManager::Manager().CreateNPC(handle, asset, kSize);
}

const Util::RTTID_CreateRegistration s_npcCreates[] = {
    {"AnimViewer", &xBaseCreateEntry<Sext::NPCAssetRecord, &CreateNPCRecord<Sext::NPCAssetRecord, kNPCAssetRecordSize>>},
    {"QVGeneric", &xBaseCreateEntry<Sext::NPCAssetRecord, &CreateNPCRecord<Sext::NPCAssetRecord, kNPCAssetRecordSize>>},
    {"NPCGeneric", &xBaseCreateEntry<Sext::NPCGeneric, &CreateNPCRecord<Sext::NPCGeneric, kNPCGenericRecordSize>>},
    {"QXGeneric", &xBaseCreateEntry<Sext::NPCGeneric, &CreateNPCRecord<Sext::NPCGeneric, kNPCGenericRecordSize>>},
    {"GenericSpawner",
     &xBaseCreateEntry<Sext::GenericSpawner, &CreateNPCRecord<Sext::GenericSpawner, kGenericSpawnerRecordSize>>},
    {"GenericSwarm",
     &xBaseCreateEntry<Sext::GenericSwarm, &CreateNPCRecord<Sext::GenericSwarm, kGenericSwarmRecordSize>>},
};

// The types, then the group types.
template <void (zNPCType::*Hook)(), void (zNPCGroupType::*GroupHook)()>
void PassToTypes()
{
    zNPCRegistry::ForEachType([](zNPCType& t) { (t.*Hook)(); }, [](zNPCGroupType& g) { (g.*GroupHook)(); });
}

// Whether the viewers see the NPC at any of its positions: the cameras of the
// active viewports in viewport order, then the players in player order.
bool AnyViewerInRange(const zNPCUpdateLOD& lod, const xVec3* positions, int count, float scale)
{
    // One position in range of one viewer is enough, and the search stops there. A count of 0
    // gives false for every viewer.
    auto inRange = [&](const xVec3& viewer) {
        for (int i = 0; i < count; ++i)
        {
            if (lod.IsInsideUpdateRange(positions[i], viewer, scale))
                return true;
        }
        return false;
    };
    for (int v = 0; v < zViewportNS::kViewportCount; ++v)
    {
        if (zViewportGetIsActive(v) && inRange(zViewportGetCamera(v).camGroup.mat.pos))
            return true;
    }
    for (int p = 0; p < 4; ++p)
    {
        // A player whose model position cannot be had is passed over instead of being tested at
        // the zero vector.
        xVec3 at{};
        if (zPlayers().Player(p) && zPlayers().ModelPosition(p, at) && inRange(at))
            return true;
    }
    return false;
}

// A live NPC of the registered type (or a type derived from it) that can be hit.
template <class F>
void ForEachTargetNPC(eNPCType type, F&& f)
{
    const zNPCType* npcType = zNPCRegistry::GetNPCType(static_cast<unsigned>(type));
    const uint32_t tid = npcType->npcTID_ID;
    if (tid == 0)
        return; // the default type has no records
    // The type test comes first and accepts derived types. An NPC without a combat component
    // cannot be asked whether it is dead, so it is left out before that question.
    zNPCManager::ForEachNPC([&](zNPCBase* npc) {
        if (!Util::IsType(npc->typeID, tid) || !npc->npcCombat || npc->npcCombat->IsDead())
            return;
        f(npc);
    });
}

} // namespace

// The run-time type is tested before the cast, so callers can pass any scene object, or null, and
// need only test the result.
zNPCBase* zNPCBaseOf(xBase* object)
{
    return object && Util::IsType(object->typeID, kNPCBaseType) ? Util::CachedCast<zNPCBase>(object) : nullptr;
}

zNPCManager& zNPCManager::Manager()
{
    return s_npcManager;
}

// --- Level of detail ------------------------------------------------------------------

void zNPCUpdateLOD::Reset(zNPCBase* npc, const Sext::NPCAsset* asset)
{
    npcBase = npc;
    // Always updating is the fallback: without an asset, or with any LOD type but the cylinder,
    // distance plays no part. Clearing the last result keeps a decision from before a reset from
    // lingering.
    lodType = eNPCLODType_LODAlwaysUpdate;
    radius = heightUp = heightDown = 0.0f;
    lastResult = {};
    if (asset && asset->LODType.get() == Sext::NPCAsset::eNPCLODType::eNPCLODType_LODCylinder)
    {
        lodType = eNPCLODType_LODCylinder;
        radius = asset->LODCylinder.Radius.get();
        heightUp = asset->LODCylinder.HeightUp.get();
        heightDown = asset->LODCylinder.HeightDown.get();
    }
}

// The cylinder is upright and stands at the NPC, with separate reaches above and below; its edges
// count as inside. With radius 10, heightUp 5, heightDown 2 and scale 1, a viewer 6 along x and 8
// along z passes the circle (100 against 100), and is then inside at 4 above but outside at 3
// below.
bool zNPCUpdateLOD::IsInsideUpdateRange(const xVec3& npcPos, const xVec3& viewerPos, float scale) const
{
    if (lodType != eNPCLODType_LODCylinder)
        return true;
    const float dx = viewerPos.x - npcPos.x;
    const float dz = viewerPos.z - npcPos.z;
    const float r = radius * scale;
    if (dx * dx + dz * dz > r * r)
        return false;
    const float above = viewerPos.y - npcPos.y;
    return above >= -heightDown * scale && above <= heightUp * scale;
}

bool zNPCUpdateLOD::DoesNPCNeedToBeActive(bool wasActive) const
{
    // Presence and the hidden flag are tested before the LOD type, so even an NPC that ignores
    // distance goes inactive when it is absent or hidden.
    if (!npcBase || !npcBase->present || (npcBase->baseFlags & XBASE_BSP_HIDDEN))
        return false;
    if (lodType != eNPCLODType_LODCylinder)
        return true;
    xVec3 positions[kMaxPositions];
    // The count comes from the NPC's own override, so it is clamped to the array's size before the
    // positions are read.
    const int count = std::clamp(npcBase->GetNPCLODPositions(positions), 0, kMaxPositions);
    // An NPC that is already active is measured with kActiveScale instead of 1, so the range for
    // staying active is set apart from the range for becoming active.
    return AnyViewerInRange(*this, positions, count, wasActive ? kActiveScale : 1.0f);
}

// The order of the tests is the priority. Outside a pure cinematic nobody pauses; inside one that
// is not running everybody does, even NPCs marked to update always. While it runs, `updateAlways`
// beats `updateNever`, and an NPC with neither is decided by bit 2 of its enemy flags: 2 or 3
// keeps it updating, 0 or 1 pauses it.
bool zNPCUpdateLOD::PausedInCinematic(bool pureCinematic, bool cinematicRunning, bool updateAlways, bool updateNever,
                                      uint32_t enemyFlags)
{
    if (!pureCinematic)
        return false;
    if (!cinematicRunning)
        return true;
    if (updateAlways)
        return false;
    if (updateNever)
        return true;
    return (enemyFlags & 2) == 0;
}

// The earlier pause state is ignored, so pausing has no memory of its own. A missing NPC or asset
// counts as enemy flags 0.
bool zNPCUpdateLOD::DoesNPCNeedToBePaused(bool) const
{
    const zNPCBase* npc = npcBase;
    const uint32_t enemyFlags = npc && npc->npcAsset ? npc->npcAsset->EnemyFlags.get() : 0;
    return PausedInCinematic(zGameIsInPureCinematic(), zGameCinematicRunning(),
                             npc && npc->updateInCinematicAlways, npc && npc->updateInCinematicNever, enemyFlags);
}

// Turns the old and the needed state into calls for Timestep and touches no NPC itself, so it can
// be worked through from its five inputs alone.
zNPCUpdateLODResult zNPCUpdateLOD::Decide(bool wasActive, bool wasPaused, bool needActive, bool needPause, bool alive)
{
    zNPCUpdateLODResult r;
    // Steady state. `alive` is not looked at here: an active NPC that dies goes on updating for as
    // long as its range and pause needs stay the same.
    if (needActive == wasActive && needPause == wasPaused)
    {
        r.result = needActive && !needPause ? zNPCUpdateLODResult::kUpdate : zNPCUpdateLODResult::kNothing;
        return r;
    }
    // From here on a dead NPC counts as one that cannot be active: any change of state deactivates
    // it if it was active, and none activates it.
    const bool canActive = needActive && alive;
    // An NPC out of range when a cinematic starts ends up inactive and paused. It stays so after
    // the cinematic, untouched, until it is alive, in range and free to run; then it is activated,
    // resumed and updated in one frame. Resuming it earlier would call its components while it is
    // inactive.
    if (!wasActive && wasPaused)
    {
        if (!canActive || needPause)
        {
            r.result = zNPCUpdateLODResult::kNothing;
            return r;
        }
        r.result = zNPCUpdateLODResult::kFlags;
        r.callActivate = r.callResume = r.callUpdate = true;
        return r;
    }
    r.result = zNPCUpdateLODResult::kFlags;
    // Activity and pause change independently, so both can be asked for at once. An active,
    // running NPC that leaves range as a cinematic starts gets callPause and callDeactivate; an
    // inactive one that comes into range during it gets callActivate and callPause, with no
    // update.
    if (canActive != wasActive)
    {
        r.callActivate = canActive;
        r.callDeactivate = !canActive;
    }
    if (needPause != wasPaused)
    {
        r.callPause = needPause;
        r.callResume = !needPause;
    }
    r.callUpdate = canActive && !needPause;
    return r;
}

// The old state is read from the NPC's own flags, not from the last result. An activation that
// failed therefore shows as still inactive and is asked for again.
zNPCUpdateLODResult zNPCUpdateLOD::CheckLOD()
{
    const bool wasActive = npcBase && npcBase->activated;
    const bool wasPaused = npcBase && npcBase->paused;
    lastResult = Decide(wasActive, wasPaused, DoesNPCNeedToBeActive(wasActive), DoesNPCNeedToBePaused(wasPaused),
                        npcBase && npcBase->alive);
    return lastResult;
}

// --- The module -------------------------------------------------------------------------

void zNPCManager::ModulePrepUse()
{
    // The cinematic flag goes with the pause decision being made per NPC in Timestep: some NPCs
    // must go on updating while a cinematic runs.
    flags = (flags | flg_skipRenders | flg_updateInCinematic) & ~flg_updateWhenPaused;
    zNPCRegistry::ForEachType([](zNPCType& t) { t.InitTypeParameters(); },
                              [](zNPCGroupType& g) { g.InitTypeParameters(); });
    // Frees the keys left from earlier use, not the tables they name. The head moves on before its
    // key is freed, since the link lies inside the key.
    while (AnimTableKey* key = s_animTableKeys)
    {
        s_animTableKeys = key->next;
        Memory::FreeGlobalHeap(key, Memory::GlobalHeap);
    }
    animTables = nullptr;
}

void zNPCManager::ScenePrepare()
{
    // A block that is still held is kept, so preparing twice without an exit between does not
    // allocate a second one. When the allocation fails the types are prepared all the same.
    if (!factoryBlock_)
    {
        factoryBlock_ = Memory::AllocGlobalHeap(kFactoryBytes, Memory::GlobalHeap, eMemMgrTag_Enemy);
        if (factoryBlock_)
            factory.Initialize(factoryBlock_, kFactoryBytes, kFactoryPageSize, nullptr);
        else
            OSReport("zNPCManager: no memory for the NPC factory; NPCs of this scene are not activated\n");
    }
    PassToTypes<&zNPCType::ScenePrepare, &zNPCGroupType::ScenePrepare>();
}

void zNPCManager::SceneFinish()
{
    PassToTypes<&zNPCType::SceneFinish, &zNPCGroupType::SceneFinish>();
}

void zNPCManager::SceneInit()
{
    PassToTypes<&zNPCType::SceneInit, &zNPCGroupType::SceneInit>();
}

void zNPCManager::ScenePostInit()
{
    PassToTypes<&zNPCType::ScenePostInit, &zNPCGroupType::ScenePostInit>();
}

void zNPCManager::SceneSetup()
{
    // NPCs plan over the net their steering keeps them on.
    zWallNetSetNPCNetLookup(zNPCSteeringWallNetOf);
    // Groups come first: once a group's Setup has run, its members are given their parentGroup, so
    // the types and the NPCs' own SceneSetup below already find it. An NPC listed by two groups
    // ends up with the later one.
    ForEachGroup([](zNPCGroupBase* group) {
        group->Setup();
        for (uint32_t i = 0; i < group->npcsNum; ++i)
            group->npcs[i]->parentGroup = group;
    });
    PassToTypes<&zNPCType::SceneSetup, &zNPCGroupType::SceneSetup>();
    ForEachNPC([](zNPCBase* npc) {
        // An NPC whose record named no model was never initialised, so it has nothing to set up.
        if (npc->loaded)
            npc->SceneSetup();
    });
}

void zNPCManager::ScenePostSetup()
{
    PassToTypes<&zNPCType::ScenePostSetup, &zNPCGroupType::ScenePostSetup>();
}

void zNPCManager::SceneReset()
{
    ForEachNPC([](zNPCBase* npc) {
        // Deactivation comes before the reset so that the NPC is put back to its start from rest,
        // not while running. The LOD is rebuilt from the asset last, and the next Timestep decides
        // on activation afresh.
        npc->BaseDeactivate();
        npc->BaseReset();
        npc->npcUpdateLOD.Reset(npc, npc->npcAsset);
    });
    ForEachGroup([](zNPCGroupBase* group) { group->SceneReset(); });
    PassToTypes<&zNPCType::SceneReset, &zNPCGroupType::SceneReset>();
}

void zNPCManager::SceneExit()
{
    // Two passes, so that every NPC is inactive before the first is uninitialised; deactivating
    // one NPC thus finds the others still initialised.
    ForEachNPC([](zNPCBase* npc) { npc->BaseDeactivate(); });
    ForEachNPC([](zNPCBase* npc) { npc->BaseUninitialize(); });
    ForEachGroup([](zNPCGroupBase* group) { group->SceneExit(); });
    PassToTypes<&zNPCType::SceneExit, &zNPCGroupType::SceneExit>();
    zWallNetSetNPCNetLookup(nullptr);
    // Comes after the NPCs, groups and types have let go, because components and info nodes live
    // in this memory. Clearing the pointer below makes the next ScenePrepare allocate again.
    factory.Deinitialize();
    if (factoryBlock_)
        Memory::FreeGlobalHeap(factoryBlock_, Memory::GlobalHeap);
    factoryBlock_ = nullptr;
}

void zNPCManager::Timestep(float dt)
{
    ForEachGroup([dt](zNPCGroupBase* group) { group->Update(dt); });
    ForEachNPC([dt](zNPCBase* npc) {
        if (!npc->loaded)
            return; // never initialised, never activated
        const zNPCUpdateLODResult r = npc->npcUpdateLOD.CheckLOD();
        // The common case: active, running and unchanged. The NPC is updated and the flags are not
        // read.
        if (r.result == zNPCUpdateLODResult::kUpdate)
        {
            npc->BaseUpdate(dt);
            return;
        }
        if (r.result != zNPCUpdateLODResult::kFlags)
            return;
        // A failed activation may have got part of the way, so BaseDeactivate undoes it. Returning
        // here skips the resume and update that may have been asked for with it, which need an
        // active NPC.
        if (r.callActivate && !npc->activated && !npc->BaseActivate())
        {
            npc->BaseDeactivate(); // tried again next frame
            return;
        }
        // Resuming comes after activation and before the update, so the update runs on components
        // that are already going. `paused` changes last, so the hooks still see the old state.
        if (r.callResume)
        {
            npc->Resumed();
            npc->ResumeAllComponents();
            npc->paused = false;
        }
        if (r.callUpdate)
            npc->BaseUpdate(dt);
        // Never falls in the same frame as an update, since Decide asks for an update only when no
        // pause is needed. It follows activation and precedes deactivation, so the components hear
        // of the pause while the NPC is still active.
        if (r.callPause)
        {
            npc->Paused();
            npc->PauseAllComponents();
            npc->paused = true;
        }
        if (r.callDeactivate)
            npc->BaseDeactivate();
    });
}

int zNPCManager::FactoryBlocksInUse()
{
    // Adds up blocks, not bytes: one large and one small block count as 2.
    int used = 0;
    for (const Memory::FactoryPageInfo* list : factory.formattedPages)
    {
        for (const Memory::FactoryPageInfo* page = list; page; page = page->next)
            used += page->usedBlocks;
    }
    return used;
}

// --- Creation -----------------------------------------------------------------------------

zNPCBase* zNPCManager::CreateNPC(World::EntityHandleBase* handle, Sext::NPCAsset* asset, unsigned int recordSize)
{
    const uint32_t tid = asset->base.baseType.get();
    zNPCType* type = zNPCRegistry::FindNPCTypeByTID(tid);
    zNPCBase* npc = type->allocateNPCFunction ? type->allocateNPCFunction(handle) : nullptr;
    if (!npc)
    {
        // Only a type without an allocate function is reported; an allocate function that itself
        // returns null gives null silently.
        if (!type->allocateNPCFunction)
            OSReport("zNPCManager: NPC 0x%016llX is of a type (%u) whose NPCs are not built; it is not made\n",
                     static_cast<unsigned long long>(asset->base.id.Get()), tid);
        return nullptr;
    }
    // The record's own character; the animation viewer's is the viewed one.
    zNPCAsset_Prepare(asset, type->npcTypeEnum == eNPCType_AnimViewer ? zNPCAnimViewer::ViewedCharacter() : nullptr);
    // Loading must succeed before BaseInitialize. On failure the object is still returned, so that
    // the scene can find it by id, but the per-frame pass and SceneSetup skip it because it is not
    // loaded.
    if (!npc->Load(type, asset, recordSize))
    {
        // Known by its id and type, and nothing more.
        xBaseInit(npc, handle);
        OSReport("zNPCManager: NPC 0x%016llX names no model; it is neither initialised nor activated\n",
                 static_cast<unsigned long long>(asset->base.id.Get()));
        return npc;
    }
    npc->BaseInitialize();
    return npc;
}

zNPCGroupBase* zNPCManager::CreateNPCGroup(World::EntityHandleBase* handle, Sext::NPCGroupAsset* asset,
                                           unsigned int recordSize)
{
    zNPCGroupType* type = zNPCRegistry::FindNPCGroupTypeByTID(asset->base.baseType.get());
    zNPCGroupBase* group = type->allocateNPCGroupFunction ? type->allocateNPCGroupFunction(handle) : nullptr;
    if (!group)
        return nullptr;
    // PostLoad follows Load, but the members are not yet tied to the group; that waits for
    // SceneSetup, when the whole scene exists.
    group->Load(type, asset, recordSize);
    group->PostLoad();
    return group;
}

// --- Queries ----------------------------------------------------------------------------------

void zNPCManager::_GetAllNPCsWithinSphereByType(eNPCType type, const xVec3* centre, float radius, zNPCQueryList* out)
{
    out->reset();
    ForEachTargetNPC(type, [&](zNPCBase* npc) {
        xVec3 at{};
        npc->GetPosition(at);
        // Compares squares, which spares the root, and counts the surface as inside: with radius
        // 5, an NPC at offset (3, 0, 4) gives 25 against 25 and is kept. The NPC's position is
        // tested, not its extent.
        if ((at - *centre).length2() <= radius * radius)
            out->push_back(npc); // a full list keeps the first 32
    });
}

void zNPCManager::_GetAllNPCsWithinConeByType(eNPCType type, const xVec3* apex, const xVec3* direction,
                                              float halfAngleDegrees, zNPCQueryList* out)
{
    out->reset();
    xVec3 axis = *direction;
    // The length is taken before normalising because it is also the cone's reach. A zero direction
    // has reach 0, so only an NPC exactly at the apex can match.
    const float length = axis.length();
    if (length > 0.0f)
        axis *= 1.0f / length;
    ForEachTargetNPC(type, [&](zNPCBase* npc) {
        xVec3 at{};
        npc->GetPosition(at);
        xVec3 v = at - *apex;
        const float d2 = v.length2();
        // Reach is measured from the apex, not along the axis, so the far end of the cone is
        // rounded.
        if (d2 > length * length)
            return;
        // At the apex itself the NPC lies on the axis.
        float cosine = 1.0f;
        // The guard avoids dividing by zero at the apex. The clamp keeps rounding from pushing the
        // cosine past 1, where acos would give NaN and drop an NPC lying right on the axis.
        if (d2 > 0.0f)
            cosine = std::clamp((v * (1.0f / std::sqrt(d2))).dot(axis), -1.0f, 1.0f);
        // The angle is measured from the axis, so the full opening is twice the limit. With
        // direction (0, 0, 10), an NPC at offset (3, 0, 3) has d2 18 within 100 and an angle of 45
        // degrees: kept for a half angle of 50, dropped for 40.
        const float angle = std::acos(cosine) * 180.0f / 3.14159265f;
        if (d2 == 0.0f || angle <= halfAngleDegrees)
            out->push_back(npc);
    });
}

// --- Shared animation tables ----------------------------------------------------------------

xAnimTable* zNPCManager::_CreateAnimTable(uint32_t setType, uint64_t setUid)
{
    zNPCType* type = nullptr;
    // Stops at the first match, so the order of the registry decides between types that share a
    // set type. With no match the table is still made and holds just the "ERROR" state.
    for (unsigned i = 0; i < eNPCTypeCount && !type; ++i)
    {
        zNPCType* row = zNPCRegistry::npcTypes[i];
        if (row && row->animSetType == setType)
            type = row;
    }
    xAnimTable* table = xAnimTableNew("NPC", 0, nullptr, nullptr);
    if (!table)
        return nullptr;
    if (type)
        type->CreateAnimTable(table);
    xAnimTableNewState(table, "ERROR", 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, 0, 0);
    xAnimTableNewTransition(table, "*", "ERROR", &NeverTransition, nullptr, nullptr, 0x10, 0, 0.0f, 0.0f, 0, 0, 0.1f,
                            nullptr);
    // The table is returned even if no key could be allocated; _GetAnimTable then does not find
    // it.
    _AddAnimTable(table, setUid);
    return table;
}

void zNPCManager::_AddAnimTable(xAnimTable* table, uint64_t setUid)
{
    auto* key = static_cast<AnimTableKey*>(
        Memory::AllocGlobalHeap(sizeof(AnimTableKey), Memory::GlobalHeap, eMemMgrTag_Enemy));
    if (!key)
        return; // reported by the heap; the table is not shared
    *key = {setUid, table, s_animTableKeys};
    s_animTableKeys = key;
    // Points back at the newest key for the table. If one table is added under two uids, removing
    // the first leaves this alone, because it then names the second key.
    table->UserContext = key;
    animTables = table;
}

xAnimTable* zNPCManager::_GetAnimTable(uint64_t setUid) const
{
    for (const AnimTableKey* key = s_animTableKeys; key; key = key->next)
    {
        if (key->setUid == setUid)
            return key->table;
    }
    return nullptr;
}

void zNPCManager::_RemoveAnimTable(uint64_t setUid)
{
    // `link` is the pointer that leads to the current key, be it the head or another key's `next`,
    // so unlinking needs no special case for the head. After a removal it stays put and already
    // leads to the following key, so every entry of the uid is removed.
    for (AnimTableKey** link = &s_animTableKeys; *link;)
    {
        AnimTableKey* key = *link;
        if (key->setUid != setUid)
        {
            link = &key->next;
            continue;
        }
        *link = key->next;
        // The table itself lives in the scene's memory.
        if (key->table->UserContext == key)
            key->table->UserContext = nullptr;
        Memory::FreeGlobalHeap(key, Memory::GlobalHeap);
    }
    animTables = s_animTableKeys ? s_animTableKeys->table : nullptr;
}

// The set type plays no part: the uid alone picks the entries, and what goes is the keys, not the
// table's memory.
void zNPCManager::_DestroyAnimTable(uint32_t, uint64_t setUid)
{
    _RemoveAnimTable(setUid);
}

uint32_t zNPCManager::_FindNumberOfBases()
{
    const zScene* scene = static_cast<const zScene*>(xglobals->sceneCur);
    return scene ? scene->SubTypeCount(kNPCBaseType) + scene->SubTypeCount(kNPCGroupBaseType) : 0;
}

// --- Installation -----------------------------------------------------------------------------

void zNPCManagerInstall()
{
    g_gameModules[GAME_MODULE_NPC_MANAGER] = &s_npcManager;
    g_gameModules[GAME_MODULE_NPC_NINJA_MANAGER] = &zNPCNinjaManager::Manager();
    xAnimSetInstallNPCTables(&s_npcManager);
    g_npcEntityModelUpdaterPtr = &g_npcEntityModelUpdater;
    zSetLockOnTargets(&s_lockOnTargets);
}

void zNPCManagerRemove()
{
    // The module places, lock-on targets and model updater are cleared only if they still hold
    // what the install put there, so a replacement set since then survives. The animation set's
    // link is cleared regardless.
    if (g_gameModules[GAME_MODULE_NPC_MANAGER] == &s_npcManager)
        g_gameModules[GAME_MODULE_NPC_MANAGER] = nullptr;
    if (g_gameModules[GAME_MODULE_NPC_NINJA_MANAGER] == &zNPCNinjaManager::Manager())
        g_gameModules[GAME_MODULE_NPC_NINJA_MANAGER] = nullptr;
    xAnimSetInstallNPCTables(nullptr);
    if (&zLockOn() == &s_lockOnTargets)
        zSetLockOnTargets(nullptr);
    if (g_npcEntityModelUpdaterPtr == &g_npcEntityModelUpdater)
        g_npcEntityModelUpdaterPtr = nullptr;
    while (AnimTableKey* key = s_animTableKeys)
    {
        s_animTableKeys = key->next;
        Memory::FreeGlobalHeap(key, Memory::GlobalHeap);
    }
    s_npcManager.animTables = nullptr;
}

bool zNPCManagerInstalled()
{
    return g_gameModules[GAME_MODULE_NPC_MANAGER] == &s_npcManager;
}
