// Navigation markers and links: a marker is a placed point on a wall net; a
// link joins a start and an end marker where no walkable edge does (a walk, a
// jump or a swing), can be switched on and off, counts as usable only while
// both its markers stand on nets that are on, and is held by one user at a
// time through a loose or a firm lock.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Navigation.h"

#include <cstdint>

class zWallNet;

class zNavMarker : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 175;

    explicit zNavMarker(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // Standing on a net that is on.
    bool IsOn() const;

    void DumpState(System::JsonWriter& json) const override;

    Sext::NavMarker* asset = nullptr;
    xVec3 pos{};
    zWallNet* wallNet = nullptr; // filled at scene set-up; null: on no net
    int triID = 255;
};

// Bits of a link's Flags.
enum zNavLinkFlag : uint32_t
{
    NAVLINK_ENABLED_AT_RESET = 0x01,
    NAVLINK_TWO_WAY = 0x02,
    NAVLINK_JUMP = 0x04,
    NAVLINK_SWING = 0x08,
    NAVLINK_ACTION_BOTH_WAYS = 0x10,
    NAVLINK_NO_WAYPOINTS_UNLESS_ACTION = 0x20,
};

// What a waypoint asks of its walker.
enum eNavLinkActionCode
{
    eNavLinkActionCode_None = 0,
    eNavLinkActionCode_TraverseWallnet = 1,
    eNavLinkActionCode_Jump = 2,
    eNavLinkActionCode_Swing = 3,
};

class zNavLink : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 176;

    explicit zNavLink(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    void Reset();
    // Switched on, and both markers on nets that are on.
    bool IsEnabled() const;
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The holder always keeps it (taking the kind asked); a firm lock is never
    // taken; a loose one passes between players to the one nearer either end.
    bool TryLock(const xBase* user, bool loose);
    void ReleaseLock(const xBase* user);
    uint32_t Flags() const { return asset->Flags.get(); }
    // What crossing the link means, walked from its start (or from its end).
    eNavLinkActionCode ActionCode(bool fromStart) const;

    void DumpState(System::JsonWriter& json) const override;

    Sext::NavLink* asset = nullptr;
    zNavMarker* start = nullptr; // filled at scene set-up; null when its uid names no marker
    zNavMarker* end = nullptr;
    bool enabled = false;
    const xBase* lockedBy = nullptr;
    bool isLooseLock = false;
};

int NavLinkEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

// Scene set-up, before the search maps: each marker's position from its
// record and the first net of the scene holding it in 3D (on or off); each
// link's markers by uid, then its reset.
void zNavMarkerSetup(zNavMarker* marker);
void zNavLinkSetup(zNavLink* link);
