// A per-scene depot: items built from the scene's assets or objects by up to N
// registered creators (one per source type), each entry keeping the id of what
// it was built from. The creator array and the entries come from the memory
// level that is current when they are first needed (the scene's), so the depot
// forgets them at scene exit, when that level goes.
#pragma once

#include "Core/x/xMemMgr.h"
#include "Platform/OS/OS.h"

#include <cstdint>

template <class T>
class zDepotItemCreator
{
public:
    // The item built from the index-th source object; sourceID gets that object's
    // id, 0 when there is none.
    virtual T* Create(int index, uint64_t& sourceID) = 0;
    // The RTTID of the objects it builds from.
    virtual uint32_t GetSourceAssetType() const = 0;
    // How many of those objects the current scene holds.
    virtual int GetItemCount() const = 0;

    T* item = nullptr; // made by the last Create

protected:
    ~zDepotItemCreator() = default;
};

template <class T, int N>
class zDepot
{
public:
    static_assert(N > 0, "a depot has room for at least one creator");

    struct ItemEntry
    {
        T* item;
        uint64_t sourceID;
    };

    // Adds a creator and answers its index. Nothing is added, and the answer is
    // -1, for null, for a creator whose source type is registered already, when
    // all N are taken or when the level has no room for the array (both reported).
    int RegisterCreator(zDepotItemCreator<T>* creator)
    {
        if (!creator)
            return -1;
        for (int i = 0; i < creatorCount; ++i)
        {
            if (creators[i]->GetSourceAssetType() == creator->GetSourceAssetType())
                return -1;
        }
        if (!creators)
        {
            creators = Memory::NewArray<zDepotItemCreator<T>*>(xMemStatic, eMemMgrTag_AI_Depot, N);
            if (!creators)
            {
                OSReport("zDepot: the memory level has no room for %d creators\n", N);
                return -1;
            }
        }
        if (creatorCount == N)
        {
            OSReport("zDepot: all %d creators are taken; the creator of type %u is not added\n", N,
                     creator->GetSourceAssetType());
            return -1;
        }
        creators[creatorCount] = creator;
        return creatorCount++;
    }

    // Empties the depot, then builds every item: creators in the order they were
    // registered, each over its objects from index 0. False, with the depot
    // empty, when the level has no room for the entries (reported).
    bool CreateItems()
    {
        items = nullptr;
        itemCount = 0;
        int64_t total = 0;
        for (int i = 0; i < creatorCount; ++i)
        {
            const int count = creators[i]->GetItemCount();
            total += count > 0 ? count : 0;
        }
        if (total == 0)
            return true;
        // Null too when the entries would not fit the level's 32-bit byte count.
        auto* entries = Memory::NewArray<ItemEntry>(xMemStatic, eMemMgrTag_AI_Depot, static_cast<unsigned long>(total));
        if (!entries)
        {
            OSReport("zDepot: the memory level has no room for %lld items\n", static_cast<long long>(total));
            return false;
        }
        int n = 0;
        for (int i = 0; i < creatorCount; ++i)
        {
            const int count = creators[i]->GetItemCount();
            for (int index = 0; index < count && n < total; ++index, ++n)
            {
                entries[n].sourceID = 0;
                entries[n].item = creators[i]->Create(index, entries[n].sourceID);
            }
        }
        items = entries;
        itemCount = n;
        return true;
    }

    // The item of the first entry built from that id, or null.
    T* FindItem(uint64_t sourceID) const
    {
        for (int i = 0; i < itemCount; ++i)
        {
            if (items[i].sourceID == sourceID)
                return items[i].item;
        }
        return nullptr;
    }

    // Forgets the items and the creators; their memory goes with the level.
    void Clear()
    {
        items = nullptr;
        itemCount = 0;
        creators = nullptr;
        creatorCount = 0;
    }

    ItemEntry* items = nullptr;
    int itemCount = 0;
    zDepotItemCreator<T>** creators = nullptr;
    int creatorCount = 0;
};
