// The event dispatcher, the link rules and the count of events that reach no
// object.
#include "Game/Frame/zEntEvent.h"

#include "Core/x/TemplateEntity.h"
#include "Core/x/xEntLayer.h"
#include "Core/x/xEvent.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zScene.h"
#include "Platform/OS/OS.h"

#include <bit>

namespace {

// Link cycles in the level data would recurse without end; these bound a chain
// of deliveries and the deliveries one outermost event may set off.
constexpr int kMaxEventDepth = 64;
constexpr uint32_t kMaxDeliveriesPerEvent = 16384;

int s_eventDepth = 0;
uint32_t s_deliveriesOfThisEvent = 0;
uint32_t s_eventParamBytes = kEventParamsUnchecked; // of the delivery whose callback or links run

// Events that reached no object, for the state dump.
struct UndeliveredEvents
{
    uint32_t toUnknownIds = 0;
    uint32_t toTypesNotLive[Util::RTTID_TYPE_COUNT] = {};
    uint32_t cutOff = 0;
};
UndeliveredEvents s_undelivered;

// Makes `bytes` the parameter size of the delivery for as long as it lives.
class EventParamScope
{
public:
    explicit EventParamScope(uint32_t bytes) : outer_(s_eventParamBytes) { s_eventParamBytes = bytes; }
    ~EventParamScope() { s_eventParamBytes = outer_; }
    EventParamScope(const EventParamScope&) = delete;
    EventParamScope& operator=(const EventParamScope&) = delete;

private:
    uint32_t outer_;
};

bool DeliversTo(const xBase* to, uint32_t event, ForceEvent force)
{
    return to->eventFunc && (xBaseIsEnabled(to) || force == FE_YES || event == eEventDebugReset);
}

// Fires the links of `owner` (the receiver, or an enclosing template) that answer
// `event`; `instance` is set for a template's links, whose member destinations
// are left out. The owner sends the destination events.
void FireLinks(xBase* owner, const World::TemplateEntity* instance, xBase* from, uint32_t event,
               Sext::EventAny* params, uint32_t paramBytes)
{
    // Callbacks may change the links under the walk: the array and its count are
    // read again for every link.
    for (uint32_t i = 0; owner->linkArray && i < owner->linkArray->EventLinksArray.count.get(); ++i)
    {
        const Sext::LinkAssetBaseNew& link = owner->linkArray->EventLinksArray[i];
        if (link.disabled.get() || static_cast<uint32_t>(link.srcEvent.type.get()) != event)
            continue;
        const uint64_t check = link.chkAssetID.Get();
        if (check != 0 && !(from && from->id == check))
            continue;
        if (link.chkSourceParams.get() &&
            !LinkParametersMatch(event, params, paramBytes, &link, xBaseAssetBytesFrom(owner, link.srcEvent.v.Get())))
            continue;
        const uint64_t destination = link.dstAssetID.Get();
        if (instance && instance->IsMember(destination))
            continue;
        Sext::EventAny* sent = link.dstEvent.v.Get();
        zEntEvent(owner, event, zEntEventDestination(destination), static_cast<uint32_t>(link.dstEvent.type.get()),
                  sent, xBaseAssetBytesFrom(owner, sent), FE_NO);
    }
}

void WriteUndeliveredEvents(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("toUnknownIds");
    json.Int(s_undelivered.toUnknownIds);
    json.Key("toTypesNotLive");
    json.BeginObject();
    for (uint32_t type = 0; type < Util::RTTID_TYPE_COUNT; ++type)
    {
        if (s_undelivered.toTypesNotLive[type] == 0)
            continue;
        json.Key(Util::g_rttidDataTable[type].tidName);
        json.Int(s_undelivered.toTypesNotLive[type]);
    }
    json.EndObject();
    json.Key("cutOff");
    json.Int(s_undelivered.cutOff);
    json.EndObject();
}

System::StateDumpSection s_undeliveredEventsSection("events", WriteUndeliveredEvents);

} // namespace

void zEntEvent(xBase* from, uint32_t /*cause*/, xBase* to, uint32_t event, Sext::EventAny* params,
               uint32_t paramBytes, ForceEvent force)
{
    if (!to)
        return;
    if (s_eventDepth == 0)
        s_deliveriesOfThisEvent = 0;
    if (s_eventDepth >= kMaxEventDepth || s_deliveriesOfThisEvent >= kMaxDeliveriesPerEvent)
    {
        ++s_undelivered.cutOff;
        static xReportOnce once;
        once("zEntEvent: event 0x%08X to 0x%016llX dropped: the events it follows nest %d deep (%u in all); the "
             "level's links form a cycle\n",
             event, static_cast<unsigned long long>(to->id), s_eventDepth, s_deliveriesOfThisEvent);
        return;
    }
    ++s_eventDepth;
    ++s_deliveriesOfThisEvent;
    const EventParamScope scope(paramBytes);

    if (event == eEventEnable)
        to->baseFlags |= XBASE_ENABLED;
    if (DeliversTo(to, event, force))
    {
        to->eventFunc(from, to, event, params);
        if (event == eEventCollisionOn || event == eEventAppear)
            xEntSetCollisionEventReceived(to, 1);
        else if (event == eEventCollisionOff || event == eEventDisappear)
            xEntSetCollisionEventReceived(to, 2);
    }

    // The callback may have enabled or disabled the object.
    const bool enabled = xBaseIsEnabled(to);
    if (enabled)
        FireLinks(to, nullptr, from, event, params, paramBytes);
    for (World::TemplateEntity* instance = to->templateParent; instance; instance = instance->templateParent)
    {
        if (instance->SendsToItself(event) || !enabled || !xBaseIsEnabled(instance))
            continue;
        FireLinks(instance, instance, from, event, params, paramBytes);
    }

    if (event == eEventDisable)
        to->baseFlags &= ~XBASE_ENABLED;
    --s_eventDepth;
}

void zEntEvent(xBase* from, uint32_t cause, xBase* to, uint32_t event, Sext::EventAny* params, ForceEvent force)
{
    zEntEvent(from, cause, to, event, params, kEventParamsUnchecked, force);
}

void zEntEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zEntEvent(from, 0, to, event, params, kEventParamsUnchecked, FE_NO);
}

void zEntEvent(uint64_t toID, uint32_t event, Sext::EventAny* params)
{
    zEntEvent(nullptr, 0, zSceneFindObject(toID), event, params, kEventParamsUnchecked, FE_NO);
}

int zEntEventInternal(xBase* from, uint32_t, xBase* to, uint32_t event, Sext::EventAny* params, ForceEvent force)
{
    if (!to || !DeliversTo(to, event, force))
        return 0;
    const EventParamScope scope(kEventParamsUnchecked);
    return to->eventFunc(from, to, event, params);
}

int zEntEventInternal(xBase* to, uint32_t event, Sext::EventAny* params, ForceEvent force)
{
    return zEntEventInternal(nullptr, 0, to, event, params, force);
}

bool LinkParametersMatch(uint32_t event, const Sext::EventAny* params, uint32_t paramBytes,
                         const Sext::LinkAssetBaseNew* link, uint32_t linkParamBytes)
{
    if (!params)
        return true;
    const uint32_t mask = link->chkSourceMask.get();
    if (mask == 0 && event != eEventReachedHitpoint)
        return true;

    // Bytes the check reads: those the mask names, or the two hit-point floats.
    const uint32_t needed = mask != 0 ? 32u - static_cast<uint32_t>(std::countl_zero(mask)) : 8u;
    const auto* own = reinterpret_cast<const unsigned char*>(link->srcEvent.v.Get());
    if (!own || linkParamBytes < needed || paramBytes < needed)
    {
        static xReportOnce once;
        once("zEntEvent: a link on event 0x%08X compares %u parameter bytes, but %s; it does not fire\n", event,
             needed,
             !own ? "it has no parameter record of its own"
                  : linkParamBytes < needed ? "its own record is shorter" : "the record sent is shorter");
        return false;
    }

    const auto* sent = reinterpret_cast<const unsigned char*>(params);
    if (mask == 0)
    {
        // Fires once, on the downward crossing of the threshold.
        const float oldHP = Endian::LoadBig<float>(sent);
        const float hp = Endian::LoadBig<float>(sent + 4);
        const float threshold = Endian::LoadBig<float>(own + 4);
        return oldHP > threshold && hp <= threshold;
    }
    for (uint32_t i = 0; i < needed; ++i)
    {
        if ((mask >> i & 1) && sent[i] != own[i])
            return false;
    }
    return true;
}

uint32_t zEntEventParamBytes()
{
    return s_eventParamBytes;
}

xBase* zEntEventDestination(uint64_t uid)
{
    if (xBase* object = zSceneFindObject(uid))
        return object;
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(uid) : nullptr;
    if (handle)
        ++s_undelivered.toTypesNotLive[handle->typeID];
    else
        ++s_undelivered.toUnknownIds;
    return nullptr;
}
