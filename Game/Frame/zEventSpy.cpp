// Event spies.
#include "Game/Frame/zEventSpy.h"

#include "Core/x/xEvent.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"

namespace {

// Builds a spy from each "EventSpy" asset and routes its events through EventSpyEventWrapper to
// HandleEvent. Init copies the asset's flags without acting on them. Nothing here raises
// timesTrapped: set-up and both reset events put it back to zero, and the state dump reports it.
Util::RTTID_CreateRegistration s_eventSpyCreate("EventSpy",
                                                &xBaseCreateEntry<Sext::zEventSpyAsset, &Sext::zEventSpyAsset::Create>);

} // namespace

World::Entity* Sext::zEventSpyAsset::Create(World::EntityHandleBase* handle, zEventSpyAsset* record)
{
    zEventSpy* spy = xBaseNew<zEventSpy>(handle);
    if (spy)
        spy->Init(record);
    return spy;
}

void zEventSpy::Init(Sext::zEventSpyAsset* spyAsset)
{
    // A spy has no links of its own.
    xBaseInit(this, &spyAsset->base);
    asset = spyAsset;
    eventFunc = &EventSpyEventWrapper;
    FlagLog = spyAsset->FlagLog.get();
    FlagLogStack = spyAsset->FlagLogStack.get();
    FlagAssert = spyAsset->FlagAssert.get();
    FlagAssertOnce = spyAsset->FlagAssertOnce.get();
    FlagSound = spyAsset->FlagSound.get();
    FlagSkip = spyAsset->FlagSkip.get();
}

void zEventSpy::Reset()
{
    Setup();
}

void zEventSpy::Setup()
{
    timesTrapped = 0;
}

// zEntEvent changes the enabled bit itself, but zEntEventInternal runs only the callback, so the
// bit has to be kept here too.
int zEventSpy::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (event == eEventEnable)
        baseFlags |= XBASE_ENABLED;
    else if (event == eEventDisable)
        baseFlags &= ~XBASE_ENABLED;
    else if (event == eEventReset || event == eEventDebugReset)
        Reset();
    return 1;
}

// The cast is unchecked; it holds because Init installs this callback on spies alone.
int EventSpyEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    return static_cast<zEventSpy*>(to)->HandleEvent(from, event, params);
}

void zEventSpy::DumpState(System::JsonWriter& json) const
{
    json.Key("timesTrapped");
    json.Int(timesTrapped);
}
