// Navigation markers and links.
#include "Game/Nav/zNavMarker.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zWallNet.h"

#include <algorithm>

namespace {

// Creates navigation markers and links from their scene records, ties them to the scene and runs
// the links' switches and locks. Marker set-up finds the net a marker stands on; link set-up
// resolves both ends and then resets the link. Whether a link is usable is worked out on demand
// from its own switch and its markers' nets, so switching a net needs no update here. The lock is
// separate: a disabled link can still be held.
Util::RTTID_CreateRegistration s_navMarkerCreate("NavMarker",
                                                 &xBaseCreateEntry<Sext::NavMarker, &Sext::NavMarker::Create>);
Util::RTTID_CreateRegistration s_navLinkCreate("NavLink", &xBaseCreateEntry<Sext::NavLink, &Sext::NavLink::Create>);

// A player's model position, through the player queries; false for an object
// that is no player.
bool PlayerPosition(const xBase* object, xVec3& position)
{
    const zPlayerQueries& players = zPlayers();
    for (int i = 0; i < 4; ++i) // players 0 to 3
    {
        if (players.Player(i) == object)
            return players.ModelPosition(i, position);
    }
    return false;
}

// The nearer of the squared distances to the link's ends.
float NearerEnd2(const zNavLink& link, const xVec3& p)
{
    // Needs both ends set. Squared distances are enough, as the results are only compared with
    // each other.
    return std::min((p - link.start->pos).length2(), (p - link.end->pos).length2());
}

} // namespace

World::Entity* Sext::NavMarker::Create(World::EntityHandleBase* handle, NavMarker* asset)
{
    zNavMarker* marker = xBaseNew<zNavMarker>(handle);
    if (marker)
    {
        xBaseInit(marker, &asset->base);
        marker->asset = asset;
    }
    return marker;
}

bool zNavMarker::IsOn() const
{
    return wallNet && wallNet->isOn;
}

void zNavMarker::DumpState(System::JsonWriter& json) const
{
    json.Key("wallNet");
    if (wallNet)
        json.Hex(wallNet->id);
    else
        json.Null();
    json.Key("triangle");
    json.Int(triID);
}

void zNavMarkerSetup(zNavMarker* marker)
{
    const Sext::vec3& p = marker->asset->Pos;
    marker->pos.assign(p.x.get(), p.y.get(), p.z.get());
    marker->wallNet = nullptr;
    marker->triID = zWallNet::kNoTriangle;
    if (zScene* scene = xglobals->sceneCur)
    {
        scene->ForEach<zWallNet>(zWallNet::kType, [&](zWallNet* net) {
            // Once a net is found, the later ones are passed over here, so the first match stays.
            if (marker->wallNet)
                return;
            const int triangle = net->FindTriangleID(marker->pos);
            if (triangle != zWallNet::kNoTriangle)
                marker->wallNet = net, marker->triID = triangle;
        });
    }
}

World::Entity* Sext::NavLink::Create(World::EntityHandleBase* handle, NavLink* asset)
{
    zNavLink* link = xBaseNew<zNavLink>(handle);
    if (link)
    {
        xBaseInit(link, &asset->base);
        link->asset = asset;
        link->linkArray = &asset->EventLinksNew;
        link->eventFunc = &NavLinkEventWrapper;
    }
    return link;
}

void zNavLinkSetup(zNavLink* link)
{
    link->start = xBaseCast<zNavMarker>(zSceneFindEntity(link->asset->Start.Get()));
    link->end = xBaseCast<zNavMarker>(zSceneFindEntity(link->asset->End.Get()));
    link->Reset();
}

void zNavLink::Reset()
{
    // A reset returns the switch to the record's flag and drops the lock, whoever holds it.
    enabled = (Flags() & NAVLINK_ENABLED_AT_RESET) != 0;
    lockedBy = nullptr;
    isLooseLock = true;
}

bool zNavLink::IsEnabled() const
{
    return enabled && start && end && start->IsOn() && end->IsOn();
}

int zNavLink::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    // Changes only the link's own switch; IsEnabled can still be false after On when a marker's
    // net is off.
    if (event == eEventOn)
        enabled = true;
    else if (event == eEventOff)
        enabled = false;
    else if (event == eEventReset)
        Reset();
    return 1;
}

int NavLinkEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    return static_cast<zNavLink*>(to)->HandleEvent(from, event, params);
}

bool zNavLink::TryLock(const xBase* user, bool loose)
{
    // The holder may ask again to turn a loose lock firm, or a firm one loose; the last request
    // counts.
    if (!lockedBy || lockedBy == user)
    {
        lockedBy = user;
        isLooseLock = loose;
        return true;
    }
    if (!isLooseLock || !start || !end)
        return false;
    // Between two players the one nearer either end takes a loose lock; a tie stays.
    xVec3 userPos, holderPos;
    if (!user || user->typeID != kPlayerOGType || lockedBy->typeID != kPlayerOGType ||
        !PlayerPosition(user, userPos) || !PlayerPosition(lockedBy, holderPos))
        return false;
    // With the holder 3 units from its nearer end and the asker 2 from its own, 4 < 9 and the lock
    // changes hands.
    if (!(NearerEnd2(*this, userPos) < NearerEnd2(*this, holderPos)))
        return false;
    lockedBy = user;
    isLooseLock = loose;
    return true;
}

void zNavLink::ReleaseLock(const xBase* user)
{
    // Path evaluators release the links on their route without checking who holds them, so a call
    // from a non-holder must leave the lock alone.
    if (lockedBy != user)
        return;
    lockedBy = nullptr;
    isLooseLock = true;
}

eNavLinkActionCode zNavLink::ActionCode(bool fromStart) const
{
    const uint32_t flags = Flags();
    // Walked from its end, a link with flags 0x04 gives None, while 0x14 gives Jump. Jump wins
    // when both action bits are set.
    if (!fromStart && !(flags & NAVLINK_ACTION_BOTH_WAYS))
        return eNavLinkActionCode_None;
    if (flags & NAVLINK_JUMP)
        return eNavLinkActionCode_Jump;
    if (flags & NAVLINK_SWING)
        return eNavLinkActionCode_Swing;
    return eNavLinkActionCode_None;
}

void zNavLink::DumpState(System::JsonWriter& json) const
{
    json.Key("enabled");
    json.Bool(IsEnabled());
    json.Key("holder");
    if (lockedBy)
        json.Hex(lockedBy->id);
    else
        json.Null();
    json.Key("loose");
    json.Bool(isLooseLock);
}
