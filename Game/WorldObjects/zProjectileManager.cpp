// The projectile manager: the per-scene factory and active lists, launches and
// ids, the per-frame step with its pause rule and clean-up pass, the scene's
// reset and exit, and the state dump's "projectile" section (with the
// placed spawners).
#include "Game/WorldObjects/zProjectileManager.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Engine/World/EntityManager.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/WorldObjects/zProjectile.h"
#include "Game/WorldObjects/zProjectileQX.h"
#include "Game/WorldObjects/zProjectileSpawner.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Platform/OS/OS.h"

#include <new>

// Turns launches into live projectiles and carries them through the scene. Emit checks the asset,
// makes an id, builds the object in factory memory and links it into its kind's list; Timestep
// then updates the lists and frees what is done, telling the owner. The id holds the kind, so a
// lookup walks one list. ScenePostInit has to give the factory its memory before a launch can
// succeed, and SceneExit frees the projectiles before that memory goes. Projectiles are built in
// place, so freeing one means cleaning up, unlinking, destroying and returning the block, in that
// order.
zProjectileManager gProjectileManager;
Memory::Factory zProjectileManager::factory;

namespace {

void SendToProjectileOwner(xBase* owner, uint32_t event)
{
    // A launch may come without an owner; then nobody is told.
    if (owner)
        zEntEvent(nullptr, 0, owner, event, nullptr, FE_NO);
}

void DumpProjectileVec(System::JsonWriter& json, const xVec3& v)
{
    json.BeginArray();
    json.Float(v.x);
    json.Float(v.y);
    json.Float(v.z);
    json.EndArray();
}

void DumpProjectiles(System::JsonWriter& json)
{
    gProjectileManager.DumpState(json);
}

System::StateDumpSection s_projectileDumpSection("projectile", DumpProjectiles);

} // namespace

int32_t zProjectileKindOf(const Sext::ProjectileAsset& asset)
{
    const int32_t kind = static_cast<int32_t>(asset.projectileUnion.type.get());
    // The result indexes the list array and fills the id's top byte, so it has to stay within 0 to
    // 9: a type of 12 or -1 becomes 0.
    return kind >= 0 && kind < zProjectileManager::kNumKinds ? kind : 0;
}

zProjectileManager* zProjectileManager::GetManagerInstance()
{
    return &gProjectileManager;
}

zProjectile* zProjectileManager::Next(const zProjectile* p)
{
    // Kept out of the header's ForEach because zProjectile is only declared there, and its link
    // can be read only where the class is complete.
    return p->nextProjectile;
}

// --- Ids --------------------------------------------------------------------------------

uint32_t zProjectileManager::GenerateNextProjectileID(int32_t kind)
{
    const uint32_t counter = nextProjectileID;
    // The counter runs from 1 to 0xFFFFFE and then starts again at 1. It never gives 0, so even an
    // id of kind 0 differs from the 0 that Emit returns on failure.
    nextProjectileID = counter >= kLastCounter ? 1 : counter + 1;
    // Kind 2 with counter 5 gives 0x02000005.
    return (static_cast<uint32_t>(kind) << 24) | (counter & 0xFFFFFF);
}

int32_t zProjectileManager::GetTypeFromProjectileID(uint32_t id)
{
    // The shift is unsigned, so the kind cannot be negative and the upper bound is the one test
    // needed: 0x02000005 gives 2, 0x0C000001 gives 0.
    const int32_t kind = static_cast<int32_t>(id >> 24);
    return kind < kNumKinds ? kind : 0;
}

zProjectile* zProjectileManager::FindProjectileFromID(uint32_t id) const
{
    if (id == 0)
        return nullptr;
    // One list is enough because Emit links a projectile under the same kind it put in the id.
    for (zProjectile* p = projectiles[GetTypeFromProjectileID(id)]; p; p = p->nextProjectile)
        if (p->projectileID == id)
            return p;
    return nullptr;
}

zProjectile* zProjectileManager::sFindProjectileFromID(uint32_t id)
{
    return gProjectileManager.FindProjectileFromID(id);
}

int zProjectileManager::GetNumActiveProjectiles(int32_t kind) const
{
    if (kind < 0 || kind >= kNumKinds)
        return 0;
    int count = 0;
    for (const zProjectile* p = projectiles[kind]; p; p = p->nextProjectile)
        ++count;
    return count;
}

void zProjectileManager::AddToActiveList(int32_t kind, zProjectile* projectile)
{
    if (kind < 0 || kind >= kNumKinds || !projectile)
        return;
    // Linking at the head needs no walk and gives the newest-first order.
    projectile->nextProjectile = projectiles[kind];
    projectiles[kind] = projectile;
}

void zProjectileManager::RemoveFromActiveList(int32_t kind, zProjectile* projectile)
{
    if (kind < 0 || kind >= kNumKinds)
        return;
    // The walk holds the address of the pointer that leads to the current projectile, so the head
    // and a later entry are unlinked by the same assignment. A projectile that is not in the list
    // changes nothing.
    for (zProjectile** link = &projectiles[kind]; *link; link = &(*link)->nextProjectile)
    {
        if (*link == projectile)
        {
            *link = projectile->nextProjectile;
            // The link is lost here, so a loop that removes as it walks must read the next
            // projectile first, as Timestep does.
            projectile->nextProjectile = nullptr;
            return;
        }
    }
}

bool zProjectileManager::InEntityTrigger(const xBase* owner, const zTrigger* trigger) const
{
    if (!owner || !trigger)
        return false;
    // The test uses the projectile's position alone, not its size.
    for (zProjectile* head : projectiles)
        for (const zProjectile* p = head; p; p = p->nextProjectile)
            if (p->owner == owner && trigger->PointIntersects(p->GetPos()))
                return true;
    return false;
}

// --- Launches ---------------------------------------------------------------------------

uint32_t zProjectileManager::Emit(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch,
                                  xBase* owner)
{
    // The handle's type is checked before its data is read as a projectile asset; a null handle or
    // another type ends as 0.
    const auto* asset = assetHandle && assetHandle->typeID == kRTTID_ProjectileAsset
                            ? static_cast<const Sext::ProjectileAsset*>(assetHandle->BlobData())
                            : nullptr;
    if (!asset)
        return 0;
    // A kind outside the ten lists is taken as the default kind, as ids are.
    const int32_t kind = zProjectileKindOf(*asset);
    // The number is taken before memory is looked for, so a launch that fails below still uses one
    // up.
    const uint32_t id = GenerateNextProjectileID(kind);
    if (!factory.pagesStart)
        return 0;
    zProjectile* projectile = zProjectile::Allocate(static_cast<Sext::eProjectileType>(kind), id, factory);
    if (!projectile)
        return 0;
    // Linked before Initialize and before the owner hears of it, so code run by either can already
    // find the projectile by its id.
    AddToActiveList(kind, projectile);
    projectile->Initialize(assetHandle, launch, owner);
    SendToProjectileOwner(owner, kEventProjectileLaunched);
    return id;
}

uint32_t zProjectileManager::sEmit(World::EntityHandleBase* assetHandle, const zProjectileLaunchData& launch,
                                   xBase* owner)
{
    return gProjectileManager.Emit(assetHandle, launch, owner);
}

// --- The module -------------------------------------------------------------------------

void zProjectileManager::ModulePrepUse()
{
    // Timestep has a pause test of its own, which lets projectiles go on in a paused game while a
    // cinematic runs. That test matters only if the module is still stepped during a pause.
    flags |= flg_updateWhenPaused;
    flags &= ~flg_updateInCinematic;
}

void zProjectileManager::ScenePostInit()
{
    // The heads are dropped, not freed: SceneExit has to have emptied the lists before their
    // memory went.
    for (zProjectile*& head : projectiles)
        head = nullptr;
    nextProjectileID = 1;
    // 0x20000 bytes make 16 pages of 8192.
    void* block = xMemAlloc(Memory::GlobalHeap, kFactoryBytes, 0, eMemMgrTag_Projectile);
    if (!block)
    {
        // Emit looks at the factory's pages before allocating, so the scene goes on without
        // projectiles.
        factory.Deinitialize();
        OSReport("zProjectileManager: no memory for the projectile factory; nothing is launched in this scene\n");
        return;
    }
    factory.Initialize(block, kFactoryBytes, kFactoryPageSize, nullptr);
}

void zProjectileManager::FreeAll()
{
    for (int kind = 0; kind < kNumKinds; ++kind)
    {
        // The head is read anew on each pass, and the removal below moves it on, which ends the
        // loop.
        while (zProjectile* p = projectiles[kind])
        {
            // Cleanup comes first, while the object is still whole and linked; the destructor is
            // called by hand because the object was built in a factory block.
            p->Cleanup();
            RemoveFromActiveList(kind, p);
            p->~zProjectile();
            factory.DeallocMem(p);
        }
    }
}

void zProjectileManager::SceneReset()
{
    // The factory and the id counter are kept, so launches after a reset go on with new numbers
    // rather than starting at 1 again.
    FreeAll();
}

void zProjectileManager::SceneExit()
{
    FreeAll();
    factory.Deinitialize();
}

void zProjectileManager::Timestep(float dt)
{
    // Stopped only when the game is paused and no cinematic runs.
    const bool active = !zGameIsPaused() || globals.runningCinematic;
    if (!active)
        return;
    // Updates are a pass of their own, before anything is freed. A projectile launched during this
    // pass goes in at a head: in the list being walked it waits for the next step, in a later
    // kind's list it is updated in this one.
    for (zProjectile* head : projectiles)
        for (zProjectile* p = head; p; p = p->nextProjectile)
            p->Update(dt);
    for (int kind = 0; kind < kNumKinds; ++kind)
    {
        for (zProjectile* p = projectiles[kind]; p;)
        {
            // Read now, because the removal clears the link and the block is then given back.
            zProjectile* next = p->nextProjectile;
            if (p->ReadyForCleanup())
            {
                // The owner hears while the projectile is still linked and whole, so its handler
                // can look it up by id.
                SendToProjectileOwner(p->owner, kEventProjectileRemoved);
                p->Cleanup();
                RemoveFromActiveList(kind, p);
                p->~zProjectile();
                factory.DeallocMem(p);
            }
            p = next;
        }
    }
}

void zProjectileManager::DumpState(System::JsonWriter& json) const
{
    json.BeginObject();
    json.Key("nextProjectileID");
    json.Int(nextProjectileID);
    json.Key("live");
    json.BeginArray();
    ForEach([&json](const zProjectile* p) {
        json.BeginObject();
        json.Key("id");
        json.Hex(p->projectileID);
        json.Key("kind");
        json.Int(GetTypeFromProjectileID(p->projectileID));
        json.Key("class");
        json.Int(p->projectileType);
        json.Key("owner");
        if (p->owner)
            json.Hex(p->owner->id);
        else
            json.Null();
        json.Key("age");
        json.Float(p->currentAge);
        json.Key("position");
        DumpProjectileVec(json, p->GetPos());
        // Starts at zero because the output is left untouched for a body that is in no world.
        xVec3 velocity{};
        p->physicsEntity.GetVelocity(&velocity);
        json.Key("velocity");
        DumpProjectileVec(json, velocity);
        json.Key("spawnComplete");
        json.Bool(p->projectileSpawnComplete);
        json.Key("collided");
        json.Bool(p->projectileCollided);
        json.Key("died");
        json.Bool(p->projectileDied);
        // The kind adds its keys to this same open object, so DumpKind must write a key before
        // each value.
        p->DumpKind(json);
        json.EndObject();
    });
    json.EndArray();
    // The placed spawners, in uid order.
    json.Key("spawners");
    json.BeginArray();
    if (World::GetEntityManager())
    {
        for (World::HandleTreeByUid::Iterator it = World::EntityManager::g_handleSortedTree.Begin(); !it.AtEnd(); ++it)
            if (const zProjectileSpawner* spawner = xBaseCast<zProjectileSpawner>(xBaseFromEntity(it->entity)))
                spawner->DumpSpawner(json);
    }
    json.EndArray();
    json.EndObject();
}

// --- Allocation -------------------------------------------------------------------------

zProjectile* zProjectile::Allocate(Sext::eProjectileType kind, uint32_t id, Memory::Factory& from)
{
    zProjectile* projectile = nullptr;
    switch (kind)
    {
    case Sext::eProjectileType::eProjectileType_QX_Puck:
        // Each class asks for its own size. A full factory gives no block, the pointer stays null
        // and Emit returns 0.
        if (void* block = from.AllocMem(sizeof(zProjectileQXPuck), Memory::eFactoryMemType_Projectile))
            projectile = new (block) zProjectileQXPuck();
        break;
    case Sext::eProjectileType::eProjectileType_QX_BombNPC:
        if (void* block = from.AllocMem(sizeof(zProjectileQXBombNPC), Memory::eFactoryMemType_Projectile))
            projectile = new (block) zProjectileQXBombNPC();
        break;
    case Sext::eProjectileType::eProjectileType_QX_Clarinet:
        if (void* block = from.AllocMem(sizeof(zProjectileQXClarinet), Memory::eFactoryMemType_Projectile))
            projectile = new (block) zProjectileQXClarinet();
        break;
    // Kinds without a class of their own fly as a plain zProjectile.
    default:
        if (void* block = from.AllocMem(sizeof(zProjectile), Memory::eFactoryMemType_Projectile))
            projectile = new (block) zProjectile();
        break;
    }
    if (!projectile)
        return nullptr;
    // Set before Emit calls Initialize, so the set-up code can already use the id.
    projectile->projectileID = id;
    return projectile;
}

void zProjectileManager_Startup()
{
    g_gameModules[GAME_MODULE_PROJECTILE_MANAGER] = &gProjectileManager;
}

void zProjectileManager_Remove()
{
    // The slot is emptied only while it still holds this manager, so another module put there
    // stays.
    if (g_gameModules[GAME_MODULE_PROJECTILE_MANAGER] == &gProjectileManager)
        g_gameModules[GAME_MODULE_PROJECTILE_MANAGER] = nullptr;
}
