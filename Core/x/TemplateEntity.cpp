// Template instances: members, the event set, fan-out and the create function.
#include "Core/x/TemplateEntity.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

namespace {

// The bits that all members of an instance share: adding a member number shifted by kMemberShift
// never touches them.
constexpr uint64_t kTemplateMemberLowMask = (uint64_t(1) << World::TemplateAsset::kMemberShift) - 1;
// Member numbers are the uid's high 20 bits: past 2^20 members the uids repeat.
constexpr uint32_t kMaxTemplateMembers = uint32_t(1) << (64 - World::TemplateAsset::kMemberShift);

// The member uids of a record: at most the distinct ones.
uint32_t TemplateMemberSlots(const World::TemplateAsset& record)
{
    const uint32_t widgets = record.widgetCount.get();
    // With 2^20 + 1 widgets, the last number shifted up would overflow to 0 and give member 0's
    // uid again, listing that member twice.
    if (widgets <= kMaxTemplateMembers)
        return widgets;
    static xReportOnce once;
    once("TemplateEntity 0x%016llX: %u members, more than the %u distinct member uids; the rest are the same uids\n",
         static_cast<unsigned long long>(record.base.id.Get()), widgets, kMaxTemplateMembers);
    return kMaxTemplateMembers;
}

Util::RTTID_CreateRegistration s_templateCreate("TemplateInst",
                                                &xBaseCreateEntry<World::TemplateAsset, &World::TemplateAsset::Create>);

} // namespace

namespace World {

Entity* TemplateAsset::Create(EntityHandleBase* handle, TemplateAsset* record)
{
    // Nothing is looked up yet: members are collected by Setup, which has to run when the member
    // objects exist.
    return xBaseNew<TemplateEntity>(handle, record);
}

TemplateEntity::TemplateEntity(EntityHandleBase* handle, TemplateAsset* templateAsset)
    : xOGEntity(handle), asset(templateAsset)
{
    xBaseInit(this, &templateAsset->base);
    // Points into the record, not at a copy, so DebugReset has to set it again when the record
    // changes.
    linkArray = &templateAsset->linkArray;
    eventFunc = &TemplateEntity::EventCB;
}

xOGEntity* TemplateEntity::FindMember(uint32_t k) const
{
    // With a first uid of 0x0010000000000007 and k = 2, 2 shifted by 44 bits is added and gives
    // 0x0010200000000007.
    const uint64_t uid = asset->childStartUID.Get() + (static_cast<uint64_t>(k) << TemplateAsset::kMemberShift);
    const EntityManager* manager = GetEntityManager();
    const EntityHandleBase* handle = manager ? manager->FindHandle(uid) : nullptr;
    Entity* entity = handle ? handle->entity : nullptr;
    if (!entity || !Util::IsType(entity->typeID, Util::RTTID_XOGENTITY))
        return nullptr;
    xOGEntity* member = static_cast<xOGEntity*>(entity);
    if (Encloses(member))
    {
        static xReportOnce once;
        once("TemplateEntity 0x%016llX: member 0x%016llX encloses the instance itself; left out\n",
             static_cast<unsigned long long>(id), static_cast<unsigned long long>(uid));
        return nullptr;
    }
    return member;
}

bool TemplateEntity::Encloses(const xBase* member) const
{
    // Starts at this instance, so a template that lists itself is found too. The walk ends because
    // Setup links in only members that FindMember let through, which keeps the templateParent
    // chain free of loops.
    for (const TemplateEntity* t = this; t; t = t->templateParent)
    {
        if (t == member)
            return true;
    }
    return false;
}

void TemplateEntity::Setup()
{
    const uint32_t slots = TemplateMemberSlots(*asset);
    uint32_t count = 0;
    for (uint32_t k = 0; k < slots; ++k)
        count += FindMember(k) ? 1 : 0;
    // An unchanged count reuses the list, as on a repeated Setup. When memory fails the count
    // drops to 0, and the fill below then writes nothing.
    if (count != 0 && count != memberCount)
    {
        xOGEntity** list = xMemResizeStatic(memberList, count, eMemMgrTag_Scene);
        if (!list)
        {
            OSReport("TemplateEntity 0x%016llX: no memory for %u members\n", static_cast<unsigned long long>(id),
                     count);
            count = 0;
        }
        else
            memberList = list;
    }
    memberCount = count;
    uint32_t filled = 0;
    for (uint32_t k = 0; k < slots && filled < memberCount; ++k)
    {
        if (xOGEntity* member = FindMember(k))
        {
            memberList[filled++] = member;
            member->templateParent = this;
        }
    }

    // The event set: the events members send to the instance itself.
    uint32_t sent = 0;
    for (uint32_t m = 0; m < memberCount; ++m)
    {
        if (const Sext::LinkAsset* links = memberList[m]->linkArray)
        {
            for (const Sext::LinkAssetBaseNew& link : links->EventLinksArray)
                sent += link.dstAssetID.Get() == id ? 1 : 0;
        }
    }
    // If the resize fails, eventBufSize keeps its old value and the fill below stops at that many
    // entries.
    if (sent != 0 && sent != eventBufSize)
    {
        if (TemplateEventSent* buffer = xMemResizeStatic(eventBuf, sent, eMemMgrTag_Scene))
        {
            eventBuf = buffer;
            eventBufSize = sent;
        }
        else
            OSReport("TemplateEntity 0x%016llX: no memory for its %u member events\n",
                     static_cast<unsigned long long>(id), sent);
    }
    // The tree's nodes lie inside the eventBuf entries, so the tree is emptied before those are
    // written again.
    eventTree.Clear();
    uint32_t next = 0;
    for (uint32_t m = 0; m < memberCount; ++m)
    {
        const Sext::LinkAsset* links = memberList[m]->linkArray;
        for (uint32_t i = 0; links && i < links->EventLinksArray.size() && next < eventBufSize; ++i)
        {
            const Sext::LinkAssetBaseNew& link = links->EventLinksArray[i];
            if (link.dstAssetID.Get() != id)
                continue;
            TemplateEventSent& entry = eventBuf[next++];
            entry.eventType = link.dstEvent.type.get();
            // Each matching link takes a buffer entry, but only the first of each event goes into
            // the tree: events 5, 7, 5 fill three entries and make two nodes.
            if (!eventTree.Find(entry.eventType))
                eventTree.Insert(&entry);
        }
    }

    // An instance placed disabled starts with all its members disabled: its own
    // "Disable" passes to them, and the dispatcher clears its bit again.
    if (!xBaseIsEnabled(this))
    {
        baseFlags |= XBASE_ENABLED;
        // Sent last because EventCB passes it on through memberList. The null sender gets past the
        // test there that stops events from members.
        zEntEvent(nullptr, 0, this, eEventDisable, nullptr, FE_NO);
    }
}

void TemplateEntity::DebugReset()
{
    const EntityManager* manager = GetEntityManager();
    if (auto* record = static_cast<TemplateAsset*>(manager ? manager->FindAsset(id) : nullptr))
    {
        asset = record;
        linkArray = &record->linkArray;
    }
    // Comes before Setup, which reads the enabled flag.
    xBaseReset(this, &asset->base);
    Setup();
}

void TemplateEntity::GetTemplateMembers(xOGEntity**& list, uint32_t& count) const
{
    list = memberList;
    count = memberCount;
}

bool TemplateEntity::IsMember(uint64_t uid) const
{
    const uint64_t first = asset->childStartUID.Get();
    if ((uid & kTemplateMemberLowMask) != (first & kTemplateMemberLowMask))
        return false;
    // The masked difference copes with numbers that wrap: with the first member at 0xFFFFF, a uid
    // numbered 0x00001 gives 2, the third member. Only the uid is tested; the object need not be
    // live.
    const uint64_t number =
        ((uid >> TemplateAsset::kMemberShift) - (first >> TemplateAsset::kMemberShift)) & (kMaxTemplateMembers - 1);
    return number < asset->widgetCount.get();
}

bool TemplateEntity::SendsToItself(uint32_t event) const
{
    return eventTree.Find(static_cast<int32_t>(event)) != nullptr;
}

int TemplateEntity::EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* instance = static_cast<TemplateEntity*>(to);
    // Tested before the sender, so a debug reset from a member is carried out too; it is not
    // passed on to the members.
    if (event == eEventDebugReset)
    {
        instance->DebugReset();
        return 1;
    }
    if (event == eEventReset)
        xBaseReset(instance, &instance->asset->base);
    // A member talking to its instance acts only through the instance's links.
    if (from && from->templateParent == instance)
        return 1;
    // An event the instance routes to a particular member by a link is not also
    // broadcast.
    const uint32_t paramBytes = zEntEventParamBytes();
    for (const Sext::LinkAssetBaseNew& link : instance->asset->linkArray.EventLinksArray)
    {
        if (static_cast<uint32_t>(link.srcEvent.type.get()) != event || !instance->IsMember(link.dstAssetID.Get()))
            continue;
        // A link that does not check parameters stops the broadcast by itself; one that does stops
        // it only when they match, and otherwise the next link is tried.
        if (!link.chkSourceParams.get() ||
            LinkParametersMatch(event, params, paramBytes, &link,
                                xBaseAssetBytesFrom(instance, link.srcEvent.v.Get())))
            return 1;
    }

    // Renamed only after the link test, so links are compared with the group event's own id, while
    // members get the plain Enable or Disable.
    if (event == eEventDisableGroupContents)
        event = eEventDisable;
    else if (event == eEventEnableGroupContents)
        event = eEventEnable;
    if (event == eEventDrivenBy)
    {
        // Goes to member 0 alone and keeps the original sender, where the broadcast below names
        // the instance as sender.
        zEntEvent(from, 0, instance->GetPrimaryMember(), event, params, paramBytes, FE_NO);
        return 1;
    }
    // A member that is itself an instance can pass the event on to its own members, as the sender
    // is not one of them.
    for (uint32_t m = 0; m < instance->memberCount; ++m)
        zEntEvent(instance, 0, instance->memberList[m], event, params, paramBytes, FE_NO);
    return 1;
}

void TemplateEntity::DumpState(System::JsonWriter& json) const
{
    json.Key("members");
    json.BeginArray();
    // Array places are not member numbers: if member 1 is not live, member 2 comes second.
    for (uint32_t m = 0; m < memberCount; ++m)
        json.Hex(memberList[m]->id);
    json.EndArray();
}

} // namespace World
