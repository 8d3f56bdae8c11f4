// Groups: a list of objects that passes the events it receives on to its items
// (to all of them, or to one chosen at random). A dynamic group has room for
// items added while the game runs.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Logic.h"

#include <cstdint>

class xGroup : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 80;

    // flg_group bits.
    enum : int
    {
        GROUP_SET_UP = 1 << 0,
        GROUP_HAS_OBJECTS = 1 << 1,   // some item is a live object
        GROUP_HAS_ASSET_DATA = 1 << 2, // some item is only an asset's data
    };

    explicit xGroup(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    void Init(Sext::xGroupAsset* groupAsset);
    // Once per scene: the record's items in order, each the live object of its
    // uid, else its asset's data; uids with neither are left out, and so is the
    // group's own uid (reported once).
    void Setup();

    // Item i (set up first when needed): a live object or an asset's data; null
    // past the items or without an item array.
    xBase* GetItem(uint32_t i);
    // Item i when it is a live object; null for an asset's data or an empty slot.
    xBase* GetItemObject(uint32_t i);
    uint32_t GetNumItems() const { return static_cast<uint32_t>(numItems); }
    uint32_t GetMaxCapacity() const;
    bool IsDynamic() const { return asset->maxDynamicSize.get() != -1; }

    // Appends a live object when there is room and it is not in the group yet;
    // its index (the existing one when it is), or -1. The group itself is refused.
    int AddItem(xBase* object);
    // Every occurrence is replaced by the last item.
    void RemoveItem(xBase* object);
    void ClearList();
    // Adds every player of the scene.
    void AddPlayers();
    // Adds the players to the group 0x8F00012CAB, when it exists.
    static void AddAllPlayers();
    // The object is an item, or an item of the first item that is a group (and so
    // on); a chain of groups that leads back is cut after 64 groups (reported).
    bool ContainsBase_Recursive(const xBase* object);
    // Every group of the scene forgets its set-up.
    static void SceneExit();

    static int EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

    void DumpState(System::JsonWriter& json) const override;

    Sext::xGroupAsset* asset = nullptr;
    xBase** item = nullptr; // GetMaxCapacity slots
    int numItems = 0;
    int flg_group = 0;
    // Per slot: the item is a live object (events reach only those).
    uint8_t* itemIsObject = nullptr;

    // Makes the item arrays `capacity` slots long; false when memory is short.
    bool SizeItemArrays(uint32_t capacity);

private:
    void StoreItem(xBase* entry, bool isObject);
    // Passes an event on to the live object in slot i.
    void PassOn(uint32_t slot, uint32_t event, Sext::EventAny* params);
};

// The group's flags and its descend bit.
void xGroupReset(xGroup* group);
// The record again by the group's id, the item arrays resized to it, set up anew.
void xGroupDebugReset(xGroup* group);
// The save state: the enabled bit; loading also sets the descend bit.
void xGroupSave(xBase* base, xSerial* serial);
void xGroupLoad(xBase* base, xSerial* serial);
