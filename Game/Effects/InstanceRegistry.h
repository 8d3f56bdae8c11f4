// The scene's table of live effect-system instances: slots numbered 1 to its
// size from a number pool, each holding its instance and that instance's
// generator data. Particle and object systems each keep one.
#pragma once

#include "Core/x/xMemMgr.h"
#include "Game/Effects/NumberPool.h"

#include <cstdint>

template <class Instance, class Data>
class InstanceRegistry
{
public:
    // Storage for `size` slots from the global heap, every slot empty; false
    // (a registry of no slots) when memory is short.
    bool Enter(uint32_t size)
    {
        instances = static_cast<Instance**>(
            xMemAlloc(Memory::GlobalHeap, (size + 1) * sizeof(Instance*), 0, eMemMgrTag_Particle));
        data = static_cast<Data*>(xMemAlloc(Memory::GlobalHeap, (size + 1) * sizeof(Data), 0, eMemMgrTag_Particle));
        if (!instances || !data)
        {
            Exit();
            return false;
        }
        maxSlots = size;
        for (uint32_t i = 0; i <= maxSlots; ++i)
        {
            instances[i] = nullptr;
            data[i] = Data{};
        }
        pool.SetSize(maxSlots);
        return true;
    }

    // Forgets every slot (the storage is the scene heap's).
    void Exit()
    {
        pool.Clear();
        instances = nullptr;
        data = nullptr;
        maxSlots = 0;
    }

    // A fresh slot holding `instance`, its data reset; 0 when none is left.
    uint32_t Register(Instance* instance)
    {
        const uint32_t slot = instances ? pool.Get() : 0;
        if (slot == 0)
            return 0;
        instances[slot] = instance;
        data[slot] = Data{};
        return slot;
    }

    // Empties `slot` but keeps its number (and its data) booked until Release.
    void Vacate(uint32_t slot)
    {
        if (slot != 0 && instances)
            instances[slot] = nullptr;
    }
    // Gives the number of an emptied slot back; ignored for 0.
    void Release(uint32_t slot)
    {
        if (slot != 0 && instances)
            pool.Release(slot);
    }
    // Empties `slot` and gives its number back.
    void Unregister(uint32_t slot)
    {
        Vacate(slot);
        Release(slot);
    }

    // The instance in `slot`, or null (empty or out of range).
    Instance* At(uint32_t slot) const { return instances && slot >= 1 && slot <= maxSlots ? instances[slot] : nullptr; }
    // The generator data of `slot`, or null when out of range.
    Data* DataAt(uint32_t slot) const { return data && slot >= 1 && slot <= maxSlots ? &data[slot] : nullptr; }
    uint32_t Size() const { return maxSlots; }

private:
    Instance** instances = nullptr;
    Data* data = nullptr;
    uint32_t maxSlots = 0;
    NumberPool pool;
};
