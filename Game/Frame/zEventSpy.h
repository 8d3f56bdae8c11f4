// Event spies: debugging objects of the level data that watch events. They keep
// their enabled bit and the number of events they trapped; the watching itself
// (logs, sounds, stops) is a debugging aid the game does not carry out.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Logic.h"

#include <cstdint>

class zEventSpy : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 101;

    explicit zEventSpy(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    virtual void Init(Sext::zEventSpyAsset* spyAsset);
    virtual void Reset();
    // Set-up and reset: nothing trapped yet.
    virtual void Setup();
    virtual int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    void DumpState(System::JsonWriter& json) const override;

    Sext::zEventSpyAsset* asset = nullptr;
    int timesTrapped = 0;
    bool FlagLog = false;
    bool FlagLogStack = false;
    bool FlagAssert = false;
    bool FlagAssertOnce = false;
    bool FlagSound = false;
    bool FlagSkip = false;
};

// The event callback: sender and receiver into the receiver's HandleEvent.
int EventSpyEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
