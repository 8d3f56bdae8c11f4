// The NPC manager ('NPCM'), the game module that owns every NPC of a scene: it
// prepares the factory from which NPC components come, creates NPCs and groups
// from their records, passes the scene phases to the NPC types, the groups and
// every NPC, and each frame activates, updates, pauses, resumes or deactivates
// each NPC by its level of detail. It keeps the shared animation tables of the
// NPC animation sets and answers the sphere and cone queries for NPCs.
#pragma once

#include "Core/x/xAnimSet.h"
#include "Core/x/xFixedStackList.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xVec3.h"
#include "Engine/Memory/Factory.h"
#include "Game/Frame/zModule.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCType.h"

#include <cstdint>
#include <memory>

class zNPCBase;
class zNPCGroupBase;
struct xAnimTable;
struct xScene;
namespace Sext {
struct NPCAsset;
struct NPCGroupAsset;
} // namespace Sext
namespace World {
class EntityHandleBase;
}

using zNPCQueryList = fixed_stack_list<zNPCBase*, 32>;

// Run-time types of the NPC base and the NPC group base.
constexpr uint32_t kNPCBaseType = 57;
constexpr uint32_t kNPCGroupBaseType = 58;

// The NPC base or the group of an object: null for anything else.
zNPCBase* zNPCBaseOf(xBase* object);
zNPCGroupBase* zNPCGroupBaseOf(xBase* object);

class zNPCManager final : public zModule, public xAnimSetNPCTables
{
public:
    // The factory's block: 512 KiB from the global heap, in pages of 8 KiB.
    static constexpr unsigned kFactoryBytes = 0x80000;
    static constexpr unsigned kFactoryPageSize = 8192;

    static zNPCManager& Manager();

    void ModulePrepUse() override;
    void ScenePrepare() override;
    void SceneFinish() override;
    void SceneInit() override;
    void ScenePostInit() override;
    void SceneSetup() override;
    void ScenePostSetup() override;
    void SceneReset() override;
    void SceneExit() override;
    void Timestep(float dt) override;

    // From the create functions of the NPC and group records: the NPC of the
    // registry type whose run-time type is the record's, loaded and
    // initialised; null when the type allocates nothing.
    zNPCBase* CreateNPC(World::EntityHandleBase* handle, Sext::NPCAsset* asset, unsigned int recordSize);
    zNPCGroupBase* CreateNPCGroup(World::EntityHandleBase* handle, Sext::NPCGroupAsset* asset,
                                  unsigned int recordSize);

    // The live NPCs of the registered type `type` (and of types derived from
    // it) that have a combat component and are not dead, within the sphere, or
    // within the cone at `apex` along `direction` (whose length is the cone's
    // length) of half-angle `halfAngleDegrees`. At most 32 are kept.
    void _GetAllNPCsWithinSphereByType(eNPCType type, const xVec3* centre, float radius, zNPCQueryList* out);
    void _GetAllNPCsWithinConeByType(eNPCType type, const xVec3* apex, const xVec3* direction,
                                     float halfAngleDegrees, zNPCQueryList* out);

    // The shared table of an animation set: made named "NPC", filled by the
    // first type of that set type, given "ERROR" with a transition from every
    // state that never fires, and kept under the set's uid.
    xAnimTable* _CreateAnimTable(uint32_t setType, uint64_t setUid) override;
    void _DestroyAnimTable(uint32_t setType, uint64_t setUid) override;
    xAnimTable* _GetAnimTable(uint64_t setUid) const;
    void _AddAnimTable(xAnimTable* table, uint64_t setUid);
    void _RemoveAnimTable(uint64_t setUid);

    // The scene objects of the NPC base and NPC group base types, derived types
    // included.
    static uint32_t _FindNumberOfBases();

    // Every NPC of the current scene in type order and list order; every group.
    template <class F>
    static void ForEachNPC(F&& f);
    template <class F>
    static void ForEachGroup(F&& f);

    // The factory from which the scene's NPC components, info nodes and
    // templates come; live from scene preparation to scene exit.
    static Memory::Factory factory;
    // The factory's blocks in use, over all its block sizes.
    static int FactoryBlocksInUse();
    // Gives `object` (made in the factory) back: destroyed, its block freed.
    template <class T>
    static void Free(T* object)
    {
        if (!object)
            return;
        std::destroy_at(object);
        factory.DeallocMem(object);
    }

    xAnimTable* animTables = nullptr; // the shared tables, newest first

private:
    void* factoryBlock_ = nullptr;
};

template <class F>
void zNPCManager::ForEachNPC(F&& f)
{
    if (zScene* scene = xglobals->sceneCur)
        scene->SubForEach(kNPCBaseType, [&](xBase* object) {
            if (zNPCBase* npc = zNPCBaseOf(object))
                f(npc);
        });
}

template <class F>
void zNPCManager::ForEachGroup(F&& f)
{
    if (zScene* scene = xglobals->sceneCur)
        scene->SubForEach(kNPCGroupBaseType, [&](xBase* object) {
            if (zNPCGroupBase* group = zNPCGroupBaseOf(object))
                f(group);
        });
}

// Puts the NPC manager and the ninja manager in their places among the game
// modules and makes the manager the owner of the NPC animation sets' tables;
// the removal takes them out again.
void zNPCManagerInstall();
void zNPCManagerRemove();
// True while installed.
bool zNPCManagerInstalled();
