// Entity triggers: the watched objects' statuses, the count of those inside
// each frame and the events that announce its changes.
#include "Game/WorldObjects/zTriggerEntity.h"

#include "Core/x/TemplateEntity.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGroup.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zBase.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Game/WorldObjects/zTriggerEvents.h"
#include "Schema/Sext/Triggers.h"

#include <algorithm>

namespace {

constexpr uint32_t kTypeProjectileSpawner = 118;
// Groups nested deeper than this are not walked (a group that holds itself,
// directly or through others, would lead on for ever).
constexpr int kMaxGroupDepth = 64;

// Ties the type name "TriggerEnt" to zTriggerEntity::Create through a static object, so nothing
// below has to call Create by hand.
Util::RTTID_CreateRegistration s_entityTriggerCreate(
    "TriggerEnt", &xBaseCreateEntry<Sext::TriggerEntityAsset, &zTriggerEntity::Create>);

// The slots an object's children take, depth first: an empty child one, any
// other one and those of its own children.
int FindMaxNumberOfChildrenRecursive(xBase* object, int depth)
{
    // FillBaseCheckRecursive stops at the same depth. Both walks must keep the same limit and
    // order, or the number of slots reserved here would not match the number filled.
    if (depth >= kMaxGroupDepth)
        return 0;
    int slots = 0;
    const int children = zBase_GetChildrenBaseCount(object);
    for (int i = 0; i < children; ++i)
    {
        xBase* child = zBase_GetChildBase(object, i);
        // The child's own slot comes before those of its children. A group holding a plain object,
        // an empty child and a group of two plain objects gives 1 + 1 + (1 + 2) = 5, and DoSetup
        // adds one more for the outer group itself.
        slots += child ? 1 + FindMaxNumberOfChildrenRecursive(child, depth + 1) : 1;
    }
    return slots;
}

// Only a group whose membership can change needs its slots followed every frame. Other groups keep
// the members found at set-up.
bool IsDynamicGroup(xBase* object)
{
    const xGroup* group = xBaseCast<xGroup>(object);
    return group && group->IsDynamic();
}

} // namespace

// --- Statuses ------------------------------------------------------------------------

void zTriggerEntityStatus::SetInside()
{
    // CROSSED is worked out from the old INSIDE bit, so this test has to come before the bit is
    // set. Outside then inside gives CROSSED; a further call while inside clears it again.
    if (Has(INSIDE))
        flags &= ~CROSSED;
    else
        flags |= CROSSED;
    flags |= INSIDE;
}

void zTriggerEntityStatus::SetOutside()
{
    // Mirrors SetInside: the old INSIDE bit decides CROSSED before it is cleared, so an object
    // that stays outside does not count as crossing.
    if (Has(INSIDE))
        flags |= CROSSED;
    else
        flags &= ~CROSSED;
    flags &= ~INSIDE;
}

void zTriggerEntityStatus::SetBase(xBase* object)
{
    basePtr = object;
    // The mask 0x0F drops INSIDE, CROSSED and STILL_IN_GROUP along with the old group mark. A
    // reused slot therefore starts outside, and its new object counts as crossing if the next
    // update finds it inside.
    flags = static_cast<uint8_t>((flags & 0x0F) | (IsDynamicGroup(object) ? DYNAMIC_GROUP : 0));
}

// --- Creation and set-up -------------------------------------------------------------

World::Entity* zTriggerEntity::Create(World::EntityHandleBase* handle, Sext::TriggerEntityAsset* asset)
{
    zTriggerEntity* trigger = xBaseNew<zTriggerEntity>(handle);
    if (trigger)
        trigger->Init(asset);
    return trigger;
}

// The shared trigger set-up runs first, so the link array and event handler assigned after it are
// the ones that last. The statuses are not built here: with numberOfBaseStatus at 0, Update has no
// slots to visit until DoSetup has run.
void zTriggerEntity::Init(Sext::TriggerEntityAsset* a)
{
    zTriggerInit(this, a);
    triggerEntAsset = a;
    linkArray = &a->EventLinksNew;
    eventFunc = EventHandler;
    threshold = static_cast<int>(a->Threshold.get());
    numberOfEntitiesWasInside = 0;
    numberOfBaseStatus = 0;
}

void zTriggerEntity::SetStatusBase(int slot, xBase* object)
{
    // Also covers a failed allocation, where baseStatus is null and numberOfBaseStatus is 0: every
    // slot is then refused and nothing is written.
    if (slot >= numberOfBaseStatus)
        return;
    baseStatus[slot].SetBase(object);
    if (IsDynamicGroup(object))
        linkFlags |= HAS_DYNAMIC_GROUPS;
}

void zTriggerEntity::FillBaseCheckRecursive(xBase* object, int& next, int depth)
{
    if (depth >= kMaxGroupDepth)
        return;
    const int children = zBase_GetChildrenBaseCount(object);
    for (int i = 0; i < children; ++i)
    {
        xBase* child = zBase_GetChildBase(object, i);
        // The slot index advances even for an empty child, which the counting walk also gave one
        // slot. Because `next` is passed by reference, a nested group's children take the slots
        // straight after it, ahead of its siblings.
        SetStatusBase(next++, child);
        if (child)
            FillBaseCheckRecursive(child, next, depth + 1);
    }
}

// Works in two passes over the watched objects: the first counts slots so that one array can hold
// them all, the second fills them in the same depth-first order. Names that find no object in the
// scene are skipped in both passes and take no slot.
void zTriggerEntity::DoSetup()
{
    const auto& watched = triggerEntAsset->Entities;
    threshold = static_cast<int>(triggerEntAsset->Threshold.get());
    int slots = 0;
    for (uint32_t i = 0; i < watched.size(); ++i)
    {
        if (xBase* object = zSceneFindEntity(watched[i].Get()))
            slots += 1 + FindMaxNumberOfChildrenRecursive(object, 0);
    }
    baseStatus = slots > 0 ? static_cast<zTriggerEntityStatus*>(xMemAlloc(
                                 Memory::GlobalHeap, static_cast<unsigned>(slots) * sizeof(zTriggerEntityStatus), 0,
                                 eMemMgrTag_EntityTrigger))
                           : nullptr;
    // Must be set before the filling pass, because SetStatusBase refuses any slot at or beyond
    // this number.
    numberOfBaseStatus = baseStatus ? slots : 0;
    // Cleared before the filling pass, which sets it again as soon as a dynamic group is stored in
    // a slot.
    linkFlags &= ~HAS_DYNAMIC_GROUPS;
    int next = 0;
    for (uint32_t i = 0; i < watched.size(); ++i)
    {
        xBase* object = zSceneFindEntity(watched[i].Get());
        if (!object)
            continue;
        SetStatusBase(next++, object);
        FillBaseCheckRecursive(object, next, 0);
    }
    numberOfEntitiesWasInside = 0;
    // Keeps only the dynamic-group flag just found by the filling pass. The link flags of an
    // earlier set-up are dropped and built again from the links below.
    linkFlags &= HAS_DYNAMIC_GROUPS;
    const Sext::LinkAsset* links = linkArray;
    for (uint32_t i = 0; links && i < links->EventLinksArray.count.get(); ++i)
    {
        const Sext::LinkAssetBaseNew& link = links->EventLinksArray[i];
        // A disabled link sets no flag, so Update does not raise a group of events that only
        // disabled links listen for.
        if (link.disabled.get())
            continue;
        const uint32_t source = static_cast<uint32_t>(link.srcEvent.type.get());
        // "Exit All" shares the threshold flag, so a link on it alone is enough for Update to run
        // the whole threshold block.
        if (source == eEventEnterThreshold || source == eEventExitThreshold || source == eEventExitAll)
            linkFlags |= HAS_THRESHOLD_LINK;
        else if (source == eEventEnterAny || source == eEventExitAny)
            linkFlags |= HAS_ANY_LINK;
        else if (source == eEventEnterReply || source == eEventExitReply)
            linkFlags |= HAS_REPLY_LINK;
    }
}

void zTriggerEntity::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    // When the record can't be found the previous one stays in use, and the slots are still built
    // again from it.
    if (auto* again = static_cast<Sext::TriggerEntityAsset*>(manager ? manager->FindAssetOfType(id, kType) : nullptr))
        triggerEntAsset = again;
    DoSetup();
    numberOfEntitiesWasInside = 0;
}

int zTriggerEntity::EventHandler(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* trigger = xBaseCast<zTriggerEntity>(to);
    if (!trigger)
        return 0;
    // The entity trigger's own state is handled first, then every event, these two included, goes
    // on to the shared trigger handler. A plain reset clears only the count and leaves the
    // statuses alone: with two objects still inside, the next update sees 0 become 2 and can raise
    // "Enter Any" twice.
    if (event == eEventDebugReset)
        trigger->DebugReset();
    else if (event == eEventReset)
        trigger->numberOfEntitiesWasInside = 0;
    return zTriggerEventCB(from, to, event, params);
}

// --- The count ------------------------------------------------------------------------

bool zTriggerEntity::Inside(xBase* object)
{
    if (object->typeID == kTypeProjectileSpawner)
        return g_worldObjectCombat->InEntityTrigger(object, this);
    if (Util::IsType(object->typeID, zNPCBase::kType))
    {
        const auto* npc = dynamic_cast<zNPCBase*>(object);
        return npc && npc->present && npc->npcEntity && PointIntersects(xEntGetCenter(npc->npcEntity));
    }
    if (object->typeID == kPlayerOGType)
    {
        const auto* player = dynamic_cast<World::xOGEntity*>(object);
        // A player is tested by the position of its model's matrix, not by an entity centre as
        // NPCs and other entities are. Without model data the player is outside.
        return player && player->ogModel.data && PointIntersects(player->ogModel.data->Mat.pos);
    }
    if (object->baseFlags & XBASE_ENTITY)
    {
        const auto* ent = dynamic_cast<xEnt*>(object);
        return ent && PointIntersects(xEntGetCenter(ent));
    }
    return false;
}

void zTriggerEntity::Update()
{
    // While disabled, the count and statuses stay as they were. The first update after enabling
    // compares against them, so changes made in between are announced then.
    if (!xBaseIsEnabled(this))
        return;
    // Done before counting, so that members who have just joined are tested in this update and
    // those who have left are no longer counted.
    if (linkFlags & HAS_DYNAMIC_GROUPS)
        UpdateDynamicCollections();
    int count = 0;
    for (int j = 0; j < numberOfBaseStatus; ++j)
    {
        zTriggerEntityStatus& status = baseStatus[j];
        xBase* object = status.basePtr;
        if (!object)
            continue;
        // Only the local pointer moves to the primary member. The slot keeps the template
        // instance, so reply events go to the instance while the position test uses its member. An
        // instance without a primary member is treated as outside.
        if (auto* instance = xBaseCast<World::TemplateEntity>(object))
            object = instance->GetPrimaryMember();
        if (object && object->typeID == kRTTID_ProjectileAsset)
        {
            // Each of the asset's live projectiles inside counts.
            status.SetOutside();
            g_worldObjectCombat->ForEachActiveProjectile(object, [&](const xVec3& position) {
                if (PointIntersects(position))
                {
                    status.SetInside();
                    ++count;
                }
            });
        }
        else if (object && Inside(object))
        {
            ++count;
            status.SetInside();
        }
        else
            status.SetOutside();
        // Sent per slot, as soon as its status is known, because CROSSED describes this update
        // only and the next one overwrites it.
        if (linkFlags & HAS_REPLY_LINK)
            SendReplyEvent(j);
    }
    // A local copy, so the comparisons below keep the same starting count even if an event sent
    // here changes the field.
    const int before = numberOfEntitiesWasInside;
    if ((linkFlags & HAS_ANY_LINK) && count != before)
    {
        // Only the net change is announced: 2 to 5 raises "Enter Any" three times, while one
        // object entering as another leaves raises nothing here. The reply events still tell those
        // two apart.
        const uint32_t event = count > before ? eEventEnterAny : eEventExitAny;
        for (int n = std::abs(count - before); n > 0; --n)
            zEntEvent(nullptr, 0, this, event, nullptr, FE_NO);
    }
    if (linkFlags & HAS_THRESHOLD_LINK)
    {
        // These compare the counts on either side of the threshold, so each fires on the update
        // that crosses it and not again while the count stays there. With a threshold of 3, 2 to 4
        // raises "Enter Threshold", 4 to 3 nothing, and 3 to 0 "Exit Threshold" followed by "Exit
        // All". A threshold of 0 raises neither threshold event, as no count is below it.
        if (count >= threshold && before < threshold)
            zEntEvent(nullptr, 0, this, eEventEnterThreshold, nullptr, FE_NO);
        if (count < threshold && before >= threshold)
            zEntEvent(nullptr, 0, this, eEventExitThreshold, nullptr, FE_NO);
        if (count == 0 && before > 0)
            zEntEvent(nullptr, 0, this, eEventExitAll, nullptr, FE_NO);
    }
    numberOfEntitiesWasInside = count;
}

void zTriggerEntity::Reply(int j, uint32_t reply)
{
    // The receiver is read from the slot, so a caller about to empty the slot must send the reply
    // first.
    zTriggerSendReplies(this, reply, baseStatus[j].basePtr);
}

void zTriggerEntity::SendReplyEvent(int j)
{
    const zTriggerEntityStatus& status = baseStatus[j];
    if (!status.Has(zTriggerEntityStatus::CROSSED))
        return;
    // After a crossing, the INSIDE bit already holds the new side, so it alone tells entry from
    // exit.
    Reply(j, status.Has(zTriggerEntityStatus::INSIDE) ? eEventEnterReply : eEventExitReply);
}

// Each dynamic group owns a run of slots right after its own. The method matches that run against
// the group's present members in two steps: mark or add those present, then empty the slots left
// unmarked.
void zTriggerEntity::UpdateDynamicCollections()
{
    for (int j = 0; j < numberOfBaseStatus; ++j)
    {
        xGroup* group = baseStatus[j].Has(zTriggerEntityStatus::DYNAMIC_GROUP) ? xBaseCast<xGroup>(baseStatus[j].basePtr)
                                                                               : nullptr;
        if (!group)
            continue;
        const int first = j + 1;
        // The run is as long as the group's capacity but must not pass the array's end: a group in
        // slot 4 with capacity 8, out of 10 slots, gets slots 5 to 9.
        const int end = std::min(numberOfBaseStatus, first + static_cast<int>(group->GetMaxCapacity()));
        // 1. The members now: those in a slot are marked, the others (without
        // children of their own) take the first empty slot.
        for (uint32_t k = 0; k < group->GetNumItems(); ++k)
        {
            xBase* member = group->GetItemObject(k);
            if (!member)
                continue;
            // The whole run is searched for the member before an empty slot is considered. Taking
            // the first gap at once could store a member a second time and count it twice.
            int slot = first;
            while (slot < end && baseStatus[slot].basePtr != member)
                ++slot;
            // A member with children is not added here, since a single slot has no room for them.
            if (slot == end && zBase_GetChildrenBaseCount(member) == 0)
            {
                slot = first;
                while (slot < end && baseStatus[slot].basePtr)
                    ++slot;
                // With no empty slot the member is left out for this update. In a full group of
                // two where C replaces B, B's slot is freed only in the second step, so C takes it
                // on the next update.
                if (slot < end)
                    baseStatus[slot].SetBase(member);
            }
            // Set after SetBase, which would have cleared the mark.
            if (slot < end)
                baseStatus[slot].flags |= zTriggerEntityStatus::STILL_IN_GROUP;
        }
        // 2. Members gone leave their slots, announcing their exit.
        for (int slot = first; slot < end; ++slot)
        {
            zTriggerEntityStatus& status = baseStatus[slot];
            if (!status.basePtr)
                continue;
            if (status.Has(zTriggerEntityStatus::STILL_IN_GROUP))
            {
                // The mark lasts for one call only. Left in place, it would keep the slot occupied
                // after the member had gone.
                status.flags &= ~zTriggerEntityStatus::STILL_IN_GROUP;
                continue;
            }
            // An object with children keeps its slot, because the slots of those children were
            // laid out after it.
            if (zBase_GetChildrenBaseCount(status.basePtr) != 0)
                continue;
            // The exit reply has to be sent here, before the slot is emptied: Update skips empty
            // slots and could no longer tell who left. The drop in the count is still announced by
            // Update.
            if (status.Has(zTriggerEntityStatus::INSIDE))
            {
                status.SetOutside();
                if (linkFlags & HAS_REPLY_LINK)
                    Reply(slot, eEventExitReply);
            }
            status.SetBase(nullptr);
        }
    }
}

void zTriggerEntity_SceneUpdate()
{
    if (zScene* scene = globals.sceneCur)
        scene->ForEach<zTriggerEntity>(zTriggerEntity::kType, [](zTriggerEntity* trigger) { trigger->Update(); });
}

// --- The state dump ----------------------------------------------------------------------

void zTriggerEntity::DumpState(System::JsonWriter& json) const
{
    zTrigger::DumpState(json);
    json.Key("previousCount");
    json.Int(numberOfEntitiesWasInside);
    json.Key("statuses");
    json.BeginArray();
    for (int j = 0; j < numberOfBaseStatus; ++j)
    {
        const zTriggerEntityStatus& status = baseStatus[j];
        json.BeginObject();
        json.Key("object");
        // An empty slot is written with id 0 and not skipped, so positions in the array match slot
        // numbers.
        json.Hex(status.basePtr ? status.basePtr->id : 0);
        json.Key("inside");
        json.Bool(status.Has(zTriggerEntityStatus::INSIDE));
        json.Key("crossed");
        json.Bool(status.Has(zTriggerEntityStatus::CROSSED));
        json.EndObject();
    }
    json.EndArray();
}
