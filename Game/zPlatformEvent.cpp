// The platform's event table: running and stopping its motion, riders, and
// the free-motion channels.
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/zDestructible.h"
#include "Game/zEntCommonEvents.h"
#include "Game/zGameServices.h"
#include "Game/zGlobals.h"
#include "Game/zJawFlapper.h"
#include "Game/zPlatFM.h"
#include "Game/zPlatform.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Events.h"

#include <algorithm>
#include <cstddef>

namespace {

// The platform's events, by id (the names are the level editor's).
enum : uint32_t
{
    kEventDrivenbyOn = 0x3954A566,
    kEventDrivenbyOff = 0x56509F60,
    kEventDrivenbyDestroy = 0xF9090A3B,
};

bool IsKind(const zPlatform* p, uint8_t kind)
{
    return p->motion.type == kind;
}

uint64_t UidParam(const Sext::EventAny* params, uint32_t at)
{
    uint64_t value = 0;
    zEntEventParam(params, at, value);
    return value;
}

// "DrivenBy": the rider is the sender, or the live object the record names
// (nothing when it names none); with `cam` set the event goes on to that
// object instead (a camera), which attaches itself.
void DrivenByEvent(zPlatform* p, xBase* from, Sext::EventAny* params)
{
    if (!params)
    {
        if (auto* rider = dynamic_cast<World::xOGEntity*>(from))
            p->DriveAttach(rider, 0, -1);
        return;
    }
    uint8_t p0 = 0, p1 = 0, p2 = 0, cam = 0;
    int32_t bone = -1;
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param0), p0);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param1), p1);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, param2), p2);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, cam), cam);
    zEntEventParam(params, offsetof(Sext::EventActionDrivenBy, bone), bone);
    const uint64_t id = UidParam(params, offsetof(Sext::EventActionDrivenBy, specificPassenger));
    xBase* passenger = id ? zSceneFindObject(id) : from;
    if (cam)
    {
        // Never to the platform itself: the record would come back for ever.
        if (passenger && passenger != p)
            zEntEvent(p, 0, passenger, eEventDrivenBy, params, zEntEventParamBytes(), FE_NO);
        return;
    }
    const unsigned flags = (p0 ? 0x1u : 0u) | (p1 ? 0x2u : 0u) | (p2 ? 0x4u : 0u);
    if (auto* rider = dynamic_cast<World::xOGEntity*>(passenger))
        p->DriveAttach(rider, flags, bone);
}

// The run and stop switches of the motion (the free motion's pause bit, the
// other kinds' stopped flag).
void RunEvent(zPlatform* p, bool run)
{
    if (IsKind(p, PLATFORM_MOTION_FM))
    {
        p->plat_flags = run ? p->plat_flags & ~PLATFORM_FM_PAUSED : p->plat_flags | PLATFORM_FM_PAUSED;
        return;
    }
    if (!run)
    {
        p->motion.ent_motion_flags |= XENT_MOTION_STOPPED;
        return;
    }
    // A mechanism that has come to rest at either end starts its cycle again.
    if (IsKind(p, PLATFORM_MOTION_MECH) &&
        (p->motion.mech.state == XENT_MECH_STOPPED_FAR || p->motion.mech.state == XENT_MECH_STOPPED_START))
        xEntMotionReset(&p->motion, globals.sceneCur);
    p->motion.ent_motion_flags &= uint16_t(~XENT_MOTION_STOPPED);
}

void HandleEvent(zPlatform* p, xBase* from, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case eEventRun: RunEvent(p, true); return;
    case eEventStop: RunEvent(p, false); return;
    case eEventDrivenBy: DrivenByEvent(p, from, params); return;
    case kEventDrivenbyOn: p->DriveOn(); return;
    case kEventDrivenbyOff: p->DriveOff(); return;
    case kEventDrivenbyDestroy: p->DriveDetach(); return;
    default: zPlatFM_Event(p, event, params); return;
    }
}

} // namespace

int zPlatformEventCB(xBase* from, xBase* to, unsigned int toEvent, Sext::EventAny* params)
{
    auto* p = xBaseCast<zPlatform>(to);
    if (!p)
        return 0;
    zEntOfferToDestructible(p, p->destructible, from, toEvent, params, true);
    HandleEvent(p, from, toEvent, params);
    return 0;
}
