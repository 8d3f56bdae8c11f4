// The parts an NPC is made of: every component (body, steering, perception,
// combat, logic) hangs off its NPC through `owner` and is driven by the NPC
// through the same operations, and the status record the NPC hands each of
// them when they attach, detach and reset.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class xBase;
class zNPCBase;
namespace Sext {
struct EventAny;
struct NPCAsset;
} // namespace Sext

enum eNPCStatus : int32_t
{
    eNPCStatus_Unknown = 0,
    eNPCStatus_SpawnedAndAlive = 1,
    eNPCStatus_Dead = 2,
};

// Where the NPC was and how it stood when its components last went, so that
// they can come back there.
struct zNPCStatus
{
    // lastPos and lastOrientation from the asset's entity part; lastStatus kept.
    void ResetToNPCAsset(const Sext::NPCAsset* asset);

    xVec3 lastPos{};
    xVec3 lastOrientation{}; // Euler angles (radians), as the asset stores them
    eNPCStatus lastStatus = eNPCStatus_Unknown;
};

// One part of an NPC. The NPC sets `owner`, then calls Attached on each of its
// components and AllAttached on each once all are attached; each frame it runs
// PreUpdate and PostUpdate; Detached is the last call before the component goes
// (owner is cleared after it).
class zNPCComponent
{
public:
    virtual ~zNPCComponent() = default;

    virtual void Attached(const zNPCStatus* status) = 0;
    virtual void Detached(zNPCStatus* status) = 0;
    virtual void Reset(const zNPCStatus* status) = 0;
    virtual void AllAttached() {}
    virtual void PreUpdate(float /*dt*/) {}
    virtual void PostUpdate(float /*dt*/) {}
    virtual void Render() {}
    virtual void Paused() {}
    virtual void Resumed() {}
    // True when the component consumed the event (the NPC then stops offering it).
    virtual bool SystemEvent(xBase* /*from*/, xBase* /*to*/, unsigned int /*event*/, Sext::EventAny* /*data*/)
    {
        return false;
    }

    zNPCBase* owner = nullptr; // null while detached
};
