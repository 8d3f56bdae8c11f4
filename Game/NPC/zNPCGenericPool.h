// The NPC pool: a placed list of pre-built generic NPCs that spawners draw
// from. A spawner reserves the next NPC that is neither in the level nor
// reserved by another spawner, brings it in, and gives the reservation back;
// a reset forgets every reservation.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

class zNPCGeneric;
namespace Sext {
struct zNPCGenericPoolAsset;
}
namespace System {
class JsonWriter;
}

class zNPCGenericPool : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 190; // "NPCGenericPool"

    // The base from the record, enabled, the event function installed and one
    // free reservation per listed NPC (from the global heap; none when short).
    zNPCGenericPool(World::EntityHandleBase* handle, Sext::zNPCGenericPoolAsset* asset);
    ~zNPCGenericPool() override;

    zNPCGenericPool(const zNPCGenericPool&) = delete;
    zNPCGenericPool& operator=(const zNPCGenericPool&) = delete;

    // The base again from the record; every reservation freed.
    void Reset();
    // At scene set-up: Reset.
    void Setup() { Reset(); }

    // How many NPCs the record lists.
    uint32_t Count() const;
    // The listed NPC `index` when it is a generic NPC of the scene; else null.
    zNPCGeneric* ListedNPC(uint32_t index) const;

    // The first listed NPC, in list order, that is in the scene, not present
    // and not reserved; its list index into `index` when asked; null when none.
    zNPCGeneric* PeekNextInactiveNPC(unsigned int* index) const;
    // Peek, and the NPC found reserved for the spawner of that uid.
    zNPCGeneric* GetNextInactiveNPC(unsigned long long spawnerUid);
    // The first entry naming the NPC loses its reservation; nothing when the
    // NPC is not listed.
    void RemoveFromReserved(const zNPCGeneric* npc);
    // The first listed NPC that is in the scene and not alive is spawned and
    // put at (15, 0, -15) upright; nothing when none.
    void ActivateNPC();

    void DumpState(System::JsonWriter& json) const override;

    World::EntityHandleBase* handle = nullptr;
    bool* ReservedList = nullptr;         // per listed NPC
    unsigned long long* SpawnerList = nullptr; // per listed NPC: uid of the reserving spawner, 0 none
    Sext::zNPCGenericPoolAsset* asset = nullptr; // read in place
};

// The pool's event function: "Reset" and the reload-and-reset event reset it;
// 0x8E972D31 activates an NPC.
int zNPCGenericPool_HandleEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
