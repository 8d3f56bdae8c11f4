// Counters.
#include "Core/x/xCounter.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xSerial.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Events.h"

namespace {

// Turns events into changes of a 16-bit count and announces the results as further events.
// Creation fills the counter from its asset and installs the callback through which later events
// arrive. A step sends the change first and then either the value or "Expired"; the counter itself
// handles "Expired", which sets the count to 0 and marks the state. All announcements are
// unforced, so a disabled counter does not receive them.
Util::RTTID_CreateRegistration s_counterCreate("Counter",
                                               &xBaseCreateEntry<Sext::xCounterAsset, &Sext::xCounterAsset::Create>);

// "Count Changed" to the counter, from `from`.
void SendCountChanged(xBase* from, xCounter* counter)
{
    zEntEvent(from, 0, counter, eEventCountChanged, nullptr, FE_NO);
}

// "Count Is" with a copy of the count, from the counter to itself.
void SendCountIs(xCounter* counter)
{
    Sext::EventNotifyCountIs value;
    value.Value = counter->count;
    zEntEvent(counter, 0, counter, eEventCountIs, &value, sizeof value, FE_NO);
}

// The amount of an "Increment" or "Decrement": the first short when it is above
// 0, else 1 (also without parameters).
int16_t CountStep(const Sext::EventAny* params)
{
    int16_t amount = 0;
    // A first short of 5 gives 5; 0 or -3 gives 1, so a decrement cannot turn into an increment.
    return zEntEventParam(params, 0, amount) && amount > 0 ? amount : 1;
}

// Applies a step and announces it: "Count Is" while above 0, else "Expired".
void StepCount(xBase* from, xCounter* counter, int step)
{
    // From 1, a decrement by 3 gives -2 and sends "Count Changed" and "Expired"; when the counter
    // receives the latter, it sets the count to 0 and sends "Count Changed" again.
    counter->count = static_cast<int16_t>(counter->count + step);
    SendCountChanged(from, counter);
    if (counter->count > 0)
        SendCountIs(counter);
    else
        zEntEvent(counter, 0, counter, eEventExpired, nullptr, FE_NO);
}

// The value of a "Set Count": the count of the counter named at byte 8 of the
// parameters, else the first short; false when the parameters hold neither.
bool SetCountValue(const Sext::EventAny* params, int16_t& value)
{
    uint64_t named = 0;
    if (zEntEventParam(params, 8, named))
    {
        // An id that finds no object, or one that is not a counter, falls through to the plain
        // short.
        if (const xCounter* other = xBaseCast<xCounter>(zSceneFindObject(named)))
        {
            value = other->count;
            return true;
        }
    }
    return zEntEventParam(params, 0, value);
}

} // namespace

World::Entity* Sext::xCounterAsset::Create(World::EntityHandleBase* handle, xCounterAsset* record)
{
    xCounter* counter = xBaseNew<xCounter>(handle);
    if (counter)
        xCounterInit(counter, record);
    return counter;
}

void xCounterInit(xBase* base, Sext::xCounterAsset* asset)
{
    auto* counter = static_cast<xCounter*>(base);
    // This clears linkArray, so the links are set after it.
    xBaseInit(counter, &asset->base);
    counter->eventFunc = &xCounterEventCB;
    counter->asset = asset;
    counter->linkArray = &asset->EventLinksNew;
    counter->state = 0;
    counter->count = asset->Value.get();
}

void xCounter::Reset()
{
    // Clears linkArray again, hence the next line; the callback is not touched and needs no new
    // setup.
    xBaseInit(this, &asset->base);
    linkArray = &asset->EventLinksNew;
    const int16_t before = count;
    count = asset->Value.get();
    state = 0;
    if (count != before)
        SendCountChanged(this, this);
}

int xCounterEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* counter = static_cast<xCounter*>(to);
    if (event == eEventIncrement)
        StepCount(from, counter, CountStep(params));
    else if (event == eEventDecrement)
        StepCount(from, counter, -CountStep(params));
    else if (event == eEventSetCount)
    {
        int16_t value = 0;
        // Setting the same value sends nothing. Setting 0 sends "Count Is" and not "Expired",
        // unlike a step that reaches 0.
        if (SetCountValue(params, value) && value != counter->count)
        {
            counter->count = value;
            SendCountChanged(from, counter);
            SendCountIs(counter);
        }
    }
    else if (event == eEventReset || event == eEventDebugReset)
    {
        // Unlike xCounter::Reset, the event leaves the base flags alone, so an enabled state
        // changed in play survives it.
        const int16_t before = counter->count;
        counter->state = 0;
        counter->count = counter->asset->Value.get();
        if (counter->count != before)
            SendCountChanged(from, counter);
    }
    else if (event == eEventExpired)
    {
        if (counter->count != 0)
        {
            counter->count = 0;
            SendCountChanged(from, counter);
        }
        counter->state = 1;
    }
    return 1;
}

void xCounter::DumpState(System::JsonWriter& json) const
{
    json.Key("count");
    json.Int(count);
    json.Key("state");
    json.Int(state);
}

void xCounterSave(xBase* base, xSerial* serial)
{
    auto* counter = static_cast<xCounter*>(base);
    xBaseSave(counter, serial);
    // The order and widths here must match xCounterLoad.
    serial->Write(static_cast<char>(counter->state));
    serial->Write(static_cast<unsigned short>(counter->count));
}

void xCounterLoad(xBase* base, xSerial* serial)
{
    auto* counter = static_cast<xCounter*>(base);
    xBaseLoad(counter, serial);
    // The locals start from the current values, so a read that writes nothing changes nothing.
    char state = static_cast<char>(counter->state);
    auto count = static_cast<unsigned short>(counter->count);
    serial->Read(&state);
    serial->Read(&count);
    counter->state = static_cast<uint8_t>(state);
    counter->count = static_cast<int16_t>(count);
}
