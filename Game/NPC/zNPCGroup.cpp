// NPC groups, their two registered kinds and the create function of their
// records.
#include "Game/NPC/zNPCGroup.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Util/RTTID.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCType.h"
#include "Schema/Sext/NPC.h"

namespace {

// Record size the group records are created with.
constexpr unsigned kGroupRecordSize = 32;
// Base flags of a group: enabled, not persistent.
constexpr uint16_t kGroupBaseFlags = 0x01;

template <class G>
zNPCGroupBase* AllocateGroup(World::EntityHandleBase* handle)
{
    return xBaseNew<G>(handle); // zero-filled; reported by the heap when short
}

zNPCGroupType s_circleType;
zNPCGroupType s_spaceInvadersType;
const zNPCGroupTypeRegistration s_groupRows[] = {
    {s_circleType, eNPCGroupType_Circle, &AllocateGroup<zNPCGroupCircle>, 234},
    {s_spaceInvadersType, eNPCGroupType_SpaceInvaders, &AllocateGroup<zNPCGroupSpaceInvaders>, 235},
};

World::Entity* CreateNPCGroup(World::EntityHandleBase* handle, Sext::NPCGroupAsset* asset)
{
    return zNPCManager::Manager().CreateNPCGroup(handle, asset, kGroupRecordSize);
}

// Both group kinds share the group record.
const Util::RTTID_CreateRegistration s_groupCreates[] = {
    {"NPCGroupCircle", &xBaseCreateEntry<Sext::NPCGroupAsset, &CreateNPCGroup>},
    {"NPCGroupSpaceInvaders", &xBaseCreateEntry<Sext::NPCGroupAsset, &CreateNPCGroup>},
};

} // namespace

zNPCGroupBase* zNPCGroupBaseOf(xBase* object)
{
    return object && Util::IsType(object->typeID, zNPCGroupBase::kType) ? dynamic_cast<zNPCGroupBase*>(object)
                                                                         : nullptr;
}

int zNPCGroupBase::EventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* group = dynamic_cast<zNPCGroupBase*>(to);
    return group ? group->HandleEvent(from, to, event, params) : 0;
}

void zNPCGroupBase::Load(const zNPCGroupType* groupType, Sext::NPCGroupAsset* groupAsset, unsigned int)
{
    type = groupType;
    asset = groupAsset;
    eventFunc = EventWrapper;
    xBaseInit(this, &groupAsset->base);
    baseFlags = kGroupBaseFlags;
    linkArray = &groupAsset->EventLinksNew;
}

void zNPCGroupBase::Setup()
{
    npcs = nullptr;
    npcsNum = 0;
    if (!asset || asset->NPCs.size() == 0)
        return;
    // Only NPCs are members, so that the manager marks nothing else with the group.
    auto member = [](uint64_t uid) { return uid ? zNPCBaseOf(zSceneFindObject(uid)) : nullptr; };
    uint32_t count = 0;
    for (const Sext::uid& id : asset->NPCs)
        count += member(id.Get()) ? 1 : 0;
    if (count == 0)
        return;
    npcs = Memory::NewArray<zNPCBase*>(xMemStatic, eMemMgrTag_Enemy, count);
    if (!npcs)
        return; // reported by the memory level
    for (const Sext::uid& id : asset->NPCs)
    {
        if (zNPCBase* npc = member(id.Get()))
            npcs[npcsNum++] = npc;
    }
}
