// The scene's player triggers as the players' trigger crossing reads them:
// the list of entries (where each trigger is, how far away a player may be
// and still reach it this frame, and which players are inside), and of each
// trigger its segment test, its direction and whether it has reply links. The
// triggers install their own; until then the stand-in has no trigger and says
// so once at start-up.
#pragma once

#include "Core/x/xVec3.h"
#include "Game/Services/zServiceSeam.h"

#include <cstdint>

class xBase;
struct xMat4x3;

// One trigger of the scene's list.
struct zTriggerListEntry
{
    xVec3 center;
    float radius2;    // squared update distance; negative: no distance cull
    xBase* trigger;   // may be null
    uint32_t entered; // bit playerIndex + 3: the player is inside
};

class zTriggerList
{
public:
    virtual ~zTriggerList() = default;
    // The entries and their count (none: null, 0).
    virtual zTriggerListEntry* Entries(int& count) = 0;
    // The segment from `start` to `end` (unit direction `dir`, length `len`)
    // against the trigger's shape (box, sphere or polygonal volume): whether it
    // touches the shape, with `inside` whether `end` lies in it. Other shapes
    // never hit.
    virtual bool SegmentHits(xBase* /*trigger*/, const xVec3& /*start*/, const xVec3& /*end*/, const xVec3& /*dir*/,
                             float /*len*/, bool& inside) = 0;
    // A directional trigger (DirFlag 1): true with its direction.
    virtual bool Direction(const xBase* /*trigger*/, xVec3& /*dir*/) = 0;
    // The trigger has a link, not disabled, from "Enter Reply" or "Exit Reply".
    virtual bool HasReplyLink(const xBase* /*trigger*/) = 0;
    // A shape trigger (type 93) moved: `mat` becomes its own matrix and its
    // entry follows (zTrigger::UpdateTriggerEntry).
    virtual void Place(xBase* /*trigger*/, const xMat4x3& /*mat*/) = 0;
};

// The stand-in: no trigger.
class zTriggerListStandIn : public zTriggerList
{
public:
    zTriggerListEntry* Entries(int& count) override
    {
        count = 0;
        return nullptr;
    }
    bool SegmentHits(xBase* /*trigger*/, const xVec3& /*start*/, const xVec3& /*end*/, const xVec3& /*dir*/,
                     float /*len*/, bool& inside) override
    {
        inside = false;
        return false;
    }
    bool Direction(const xBase* /*trigger*/, xVec3& /*dir*/) override { return false; }
    bool HasReplyLink(const xBase* /*trigger*/) override { return false; }
    void Place(xBase* /*trigger*/, const xMat4x3& /*mat*/) override {}
};

// The installed zTriggerList (the stand-in until one is installed).
inline zServiceSeam<zTriggerList, zTriggerListStandIn> g_triggerList{zSubsystems::triggers, "scene triggers"};
