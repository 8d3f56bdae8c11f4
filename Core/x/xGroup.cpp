// Groups.
#include "Core/x/xGroup.h"

#include "Core/x/xEntLayer.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Core/x/xSerial.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>

namespace {

// The group the "add all players" request fills.
constexpr uint64_t kAllPlayersGroup = 0x8F00012CABull;
// Groups nested deeper than this are taken to lead back to themselves.
constexpr int kMaxGroupNesting = 64;

Util::RTTID_CreateRegistration s_groupCreate("Group",
                                             &xBaseCreateEntry<Sext::xGroupAsset, &Sext::xGroupAsset::Create>);

} // namespace

World::Entity* Sext::xGroupAsset::Create(World::EntityHandleBase* handle, xGroupAsset* record)
{
    // A failed allocation leaves this null, so Init is skipped and null goes back to the caller.
    xGroup* group = xBaseNew<xGroup>(handle);
    if (group)
        group->Init(record);
    return group;
}

uint32_t xGroup::GetMaxCapacity() const
{
    // A negative maxDynamicSize counts as 0; cast straight to unsigned, -1 would become
    // 4,294,967,295. With itemCount 3 and maxDynamicSize 8 the capacity is 8; with 5 and -1 it is
    // 5.
    return std::max<uint32_t>(asset->itemCount.get(), static_cast<uint32_t>(std::max<int>(asset->maxDynamicSize.get(), 0)));
}

// Keeps the two parallel arrays in step: if either is missing, both pointers become null, so the
// other methods need only test `item`.
bool xGroup::SizeItemArrays(uint32_t capacity)
{
    item = xMemResizeStatic(item, capacity, eMemMgrTag_Scene);
    itemIsObject = xMemResizeStatic(itemIsObject, capacity, eMemMgrTag_Scene);
    if ((item && itemIsObject) || capacity == 0)
        return true;
    OSReport("xGroup 0x%016llX: no memory for %u items\n", static_cast<unsigned long long>(id), capacity);
    item = nullptr;
    itemIsObject = nullptr;
    return false;
}

void xGroup::Init(Sext::xGroupAsset* groupAsset)
{
    xBaseInit(this, &groupAsset->base);
    eventFunc = &xGroup::EventCB;
    asset = groupAsset;
    linkArray = &groupAsset->EventLinksNew;
    // Needs `asset`, which the capacity is read from. The items themselves are looked up later, by
    // Setup.
    SizeItemArrays(GetMaxCapacity());
    ClearList();
    flg_group = 0;
    baseFlags |= XBASE_GROUP;
}

// Checks neither the arrays nor the room left; the caller must have done so.
void xGroup::StoreItem(xBase* entry, bool isObject)
{
    item[numItems] = entry;
    itemIsObject[numItems] = isObject ? 1 : 0;
    ++numItems;
}

void xGroup::Setup()
{
    baseFlags |= XBASE_GROUP;
    // Runs once, until SceneExit or a debug reset clears the flag.
    if (flg_group & GROUP_SET_UP)
        return;
    ClearList();
    const World::EntityManager* manager = World::GetEntityManager();
    for (const Sext::uid& stored : asset->Items())
    {
        const uint64_t uid = stored.Get();
        // Without arrays nothing is stored, yet the group still counts as set up, so GetItem does
        // not try again on every call.
        if (!item)
            break;
        // A group holding itself would pass each event back to itself until the delivery limit
        // stopped it.
        if (uid == id)
        {
            static xReportOnce once;
            once("xGroup 0x%016llX lists itself as an item; left out\n", static_cast<unsigned long long>(id));
            continue;
        }
        // A uid that finds neither an object nor an asset takes no slot, and later items move
        // down: if B of A, B, C is not found, C lands in slot 1 and slot 2 stays null.
        if (xBase* object = zSceneFindObject(uid))
        {
            StoreItem(object, true);
            flg_group |= GROUP_HAS_OBJECTS;
        }
        else if (void* data = manager ? manager->FindAsset(uid) : nullptr)
        {
            // The cast only lets the pointer share the array. This is raw record data, not an
            // xBase, and the false flag is what keeps GetItemObject from handing it out.
            StoreItem(static_cast<xBase*>(data), false);
            flg_group |= GROUP_HAS_ASSET_DATA;
        }
    }
    flg_group |= GROUP_SET_UP;
}

xBase* xGroup::GetItem(uint32_t i)
{
    if (!(flg_group & GROUP_SET_UP))
        Setup();
    // The bound is the capacity, not numItems; slots past the last item read as null because
    // ClearList and RemoveItem null them.
    return item && i < GetMaxCapacity() ? item[i] : nullptr;
}

xBase* xGroup::GetItemObject(uint32_t i)
{
    xBase* entry = GetItem(i);
    // A non-null entry proves that `i` is in range and that both arrays exist.
    return entry && itemIsObject[i] ? entry : nullptr;
}

// Returns the object's slot, which is the existing one for an object already held, or -1 when it
// is refused.
int xGroup::AddItem(xBase* object)
{
    if (!object || !item)
        return -1;
    if (object == this)
    {
        static xReportOnce once;
        once("xGroup 0x%016llX: asked to hold itself; refused\n", static_cast<unsigned long long>(id));
        return -1;
    }
    for (int i = 0; i < numItems; ++i)
    {
        if (item[i] == object)
            return i;
    }
    if (static_cast<uint32_t>(numItems) >= GetMaxCapacity())
        return -1;
    StoreItem(object, true);
    flg_group |= GROUP_HAS_OBJECTS;
    return numItems - 1;
}

// Fills the hole with the last item, so order is not kept. `i` stays put after a removal because
// the moved item needs testing too: removing A from A, B, A first brings the last A to slot 0,
// then B, leaving just B.
void xGroup::RemoveItem(xBase* object)
{
    for (int i = 0; i < numItems;)
    {
        if (item[i] != object)
        {
            ++i;
            continue;
        }
        --numItems;
        item[i] = item[numItems];
        itemIsObject[i] = itemIsObject[numItems];
        item[numItems] = nullptr;
        itemIsObject[numItems] = 0;
    }
}

// Leaves flg_group alone, so a group already set up stays empty instead of being refilled from its
// record.
void xGroup::ClearList()
{
    numItems = 0;
    if (item)
    {
        std::memset(item, 0, GetMaxCapacity() * sizeof *item);
        std::memset(itemIsObject, 0, GetMaxCapacity());
    }
}

// AddItem turns away absent players (null) and does not store twice those already held.
void xGroup::AddPlayers()
{
    for (int i = 0; i < 4; ++i)
        AddItem(zPlayers().Player(i));
}

void xGroup::AddAllPlayers()
{
    if (xGroup* group = xBaseCast<xGroup>(zSceneFindObject(kAllPlayersGroup)))
        group->AddPlayers();
}

// Descends in a loop rather than by recursion, one nested group per level, so groups that lead
// back to themselves end at the depth limit with false.
bool xGroup::ContainsBase_Recursive(const xBase* object)
{
    xGroup* group = this;
    for (int depth = 0; depth < kMaxGroupNesting; ++depth)
    {
        group->Setup();
        xGroup* nested = nullptr;
        for (uint32_t i = 0; i < group->GetNumItems() && !nested; ++i)
        {
            xBase* entry = group->GetItemObject(i);
            if (entry == object)
                return true;
            nested = xBaseCast<xGroup>(entry);
        }
        if (!nested)
            return false;
        group = nested;
    }
    static xReportOnce once;
    once("xGroup 0x%016llX: its groups nest more than %d deep (they lead back to themselves)\n",
         static_cast<unsigned long long>(id), kMaxGroupNesting);
    return false;
}

void xGroup::SceneExit()
{
    if (!World::EntityManager::g_handleTypeTrees)
        return;
    for (auto it = World::EntityManager::g_handleTypeTrees[kType].Begin(); !it.AtEnd(); ++it)
    {
        // Only the flag goes; the next Setup clears the old pointers and looks the uids up again.
        if (xGroup* group = xBaseCast<xGroup>(xBaseFromEntity(it->entity)))
            group->flg_group &= ~GROUP_SET_UP;
    }
}

void xGroupReset(xGroup* group)
{
    // The record's own flags may lack the group bit, so it is put back. The item list is
    // untouched.
    group->baseFlags = static_cast<uint16_t>(group->asset->base.baseFlags.get() | XBASE_GROUP);
}

void xGroupDebugReset(xGroup* group)
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (auto* record = static_cast<Sext::xGroupAsset*>(manager ? manager->FindAsset(group->id) : nullptr))
    {
        group->asset = record;
        group->linkArray = &record->EventLinksNew;
    }
    group->SizeItemArrays(group->GetMaxCapacity());
    // Must be zeroed before Setup, which otherwise returns early and keeps the old list.
    group->flg_group = 0;
    group->Setup();
    xBaseReset(group, &group->asset->base);
}

void xGroup::PassOn(uint32_t slot, uint32_t event, Sext::EventAny* params)
{
    // An item that is only an asset's data takes no events. An entity item is
    // shown or hidden directly (when enabled), without its links.
    xBase* item = GetItemObject(slot);
    if ((event == eEventFastVisible || event == eEventFastInvisible) &&
        xEntShowOrHide(item, event == eEventFastVisible))
        return;
    // Handing on the size of the record being delivered keeps the items' parameter reads within
    // its bounds.
    zEntEvent(nullptr, 0, item, event, params, zEntEventParamBytes(), FE_NO);
}

int xGroup::EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* group = static_cast<xGroup*>(to);
    uint64_t named = 0;
    if (event == eEventDebugReset)
    {
        xGroupDebugReset(group);
        return 1;
    }
    if (event == eEventGroupAddItem || event == eEventGroupRemoveItem)
    {
        // The uid is the record's first eight bytes; a shorter record gives null, which changes
        // nothing.
        xBase* object = zEntEventParam(params, 0, named) ? zSceneFindObject(named) : nullptr;
        if (event == eEventGroupAddItem)
            group->AddItem(object);
        else if (object)
            group->RemoveItem(object);
        return 1;
    }
    if (event == eEventGroupEmptyList)
    {
        group->ClearList();
        return 1;
    }
    // Unlike the list events above, these go on to the items as well. The two contents events are
    // rewritten only in this local copy, so the items are switched while the group keeps its own
    // enabled state.
    if (event == eEventGroupAddAllPlayers)
        group->AddPlayers();
    else if (event == eEventReset)
        xGroupReset(group);
    else if (event == eEventDisableGroupContents)
        event = eEventDisable;
    else if (event == eEventEnableGroupContents)
        event = eEventEnable;

    // Only the record's slots are walked, not the room of a dynamic group.
    const uint32_t slots = group->asset->itemCount.get();
    // Bit 0 picks one random slot instead of all. Scaling 16 random bits keeps it below `slots`:
    // with 3 slots, 0x8000 gives 1 and 0xFFFF gives 2. An empty slot takes no event.
    if (group->asset->flags.get() & 1)
    {
        if (slots != 0)
            group->PassOn(slots * (xrand_GenRandInt32() & 0xFFFF) / 0x10000, event, params);
        return 1;
    }
    for (uint32_t slot = 0; slot < slots; ++slot)
        group->PassOn(slot, event, params);
    return 1;
}

void xGroup::DumpState(System::JsonWriter& json) const
{
    json.Key("items");
    json.BeginArray();
    for (int i = 0; i < numItems; ++i)
    {
        // Asset data has no xBase id to read, so it is only labelled.
        if (itemIsObject[i])
            json.Hex(item[i]->id);
        else
            json.String("asset data");
    }
    json.EndArray();
}

void xGroupSave(xBase* base, xSerial* serial)
{
    // The item list is not written, only the base's state.
    xBaseSave(base, serial);
}

void xGroupLoad(xBase* base, xSerial* serial)
{
    xBaseLoad(base, serial);
    // Set again after the base's load, so that the object stays marked as a group whatever flags
    // were restored.
    base->baseFlags |= XBASE_GROUP;
}
