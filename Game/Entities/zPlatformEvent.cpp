// The platform's event table: switching, running and stopping its motion,
// showing and hiding, collision, riders, animation, the jaw flapper, speeds,
// the model's presentation and the free-motion channels.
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
#include "Game/Anim/zJawFlapper.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zPlatFM.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Events.h"

#include <algorithm>
#include <cstddef>

namespace {

// The platform's events, by id (the names are the level editor's).
enum : uint32_t
{
    kEventToggle = 0xFBBA4960,
    kEventBiplaneCollisionOn = 0x3AE3A93C,
    kEventBiplaneCollisionOff = 0x227F95E2,
    kEventForward = 0xB1C7DAF5,
    kEventReverse = 0x9ACE0F1E,
    kEventJawboneAnimateOn = 0xE376FE77,
    kEventJawboneAnimateOff = 0xCE765166,
    kEventSetSpeed = 0xAD46987D,
    kEventIncreaseSpeed = 0xC3334861,
    kEventDecreaseSpeed = 0xEAEF9159,
    kEventAccelerate = 0xBE500DCD,
    kEventSetNewMovePoint = 0xF8459D05,
    kEventConveyorReverse = 0xDDB7FF53,
    kEventSetShadowCastDepth = 0x66D94DFA,
    kEventOrientToTarget = 0xA9EB5915,
    kEventSetColorMultiplier = 0xEE20014A,
};

// HandleEvent searches this table first and gives a match to zEntAnimEvent alone, so an id listed
// here never reaches the switch below.
constexpr uint32_t kAnimEvents[] = {eEventAnimPlay,   eEventAnimPlayLoop, eEventAnimPlayMaybe, eEventAnimPlayRandom,
                                    eEventAnimStop,   eEventAnimPause,    eEventAnimResume,    eEventAnimTogglePause};

// The one position "Set New Move Point" and FMMoveToEntity hand to a
// move-point platform's source point, shared by all platforms.
xVec3 s_heldPosition;

bool IsKind(const zPlatform* p, uint8_t kind)
{
    return p->motion.type == kind;
}

// `at` is a byte offset into the event's record, not a parameter index. The value starts at zero,
// so zero comes back whenever zEntEventParam writes nothing.
float Param(const Sext::EventAny* params, uint32_t at)
{
    float value = 0.0f;
    zEntEventParam(params, at, value);
    return value;
}

// Zero is the starting value here too, and the callers that test the id take zero to mean that the
// record names no object.
uint64_t UidParam(const Sext::EventAny* params, uint32_t at)
{
    uint64_t value = 0;
    zEntEventParam(params, at, value);
    return value;
}

// Shown, with the hero's costume when the asset asks for it.
void Show(zPlatform* p)
{
    xEntShow(p);
    // The costume goes on the model itself, so a platform without a model is shown without this
    // step.
    if (p->PlatformAsset().QXCostumeChange.get() && p->Model())
        g_game.players->ApplyCostume(*p->Model());
}

// "DrivenBy": the rider is the sender, or the live object the record names
// (nothing when it names none); with `cam` set the event goes on to that
// object instead (a camera), which attaches itself.
void DrivenByEvent(zPlatform* p, xBase* from, Sext::EventAny* params)
{
    if (!params)
    {
        // The cast gives null for a missing sender or one that is not an xOGEntity, and then
        // nobody is attached. A sender that passes rides with no flags and bone -1, the same bone
        // the record path starts from.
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
    // Only a zero id falls back on the sender. An id that finds no object leaves the passenger
    // null, and both paths below then do nothing.
    xBase* passenger = id ? zSceneFindObject(id) : from;
    // This path never attaches a rider to the platform. The whole record is passed on unchanged,
    // `cam` still set, with the platform as the new sender, so the receiver can tell which
    // platform to follow.
    if (cam)
    {
        // Never to the platform itself: the record would come back for ever.
        if (passenger && passenger != p)
            zEntEvent(p, 0, passenger, eEventDrivenBy, params, zEntEventParamBytes(), FE_NO);
        return;
    }
    // Any nonzero byte counts as set, so p0 = 1, p1 = 0 and p2 = 5 give flags 0x5.
    const unsigned flags = (p0 ? 0x1u : 0u) | (p1 ? 0x2u : 0u) | (p2 ? 0x4u : 0u);
    if (auto* rider = dynamic_cast<World::xOGEntity*>(passenger))
        p->DriveAttach(rider, flags, bone);
}

// "Reverse": a mechanism runs back; any other motion turns its speed round
// and may announce its arrival again.
void ReverseEvent(zPlatform* p)
{
    // A mechanism returns here, so its speed is never negated.
    if (IsKind(p, PLATFORM_MOTION_MECH))
        return xEntMechReverse(&p->motion);
    // A motion that reports a speed of 3 is given -3; the other fields of the motion are left
    // alone unless it follows a spline.
    xEntMotionSetSpeed(&p->motion, -xEntMotionGetSpeed(&p->motion));
    if (IsKind(p, PLATFORM_MOTION_SPLINE))
    {
        p->motion.spline.arrived = false;
        p->motion.spline.arrivedSent = false;
    }
}

// "Accelerate" (curve and move-point motion): towards the speed over the time.
void AccelerateEvent(zPlatform* p, const Sext::EventAny* params)
{
    const float speed = Param(params, offsetof(Sext::EventActionAccelerate, param0));
    const float time = Param(params, offsetof(Sext::EventActionAccelerate, param1));
    // Move-point motion gets the raw speed and time; the lower limit of zero and the handling of a
    // zero time below apply to the spline alone.
    if (IsKind(p, PLATFORM_MOTION_MP))
        return xEntMPAccelerate(&p->motion, speed, time, p);
    if (!IsKind(p, PLATFORM_MOTION_SPLINE))
        return;
    MovePointData& sd = p->motion.spline.speed_data;
    // A spline's target speed is kept at zero or above. For a positive request the acceleration is
    // the difference over the time: going from 4 to 10 in a time of 3 gives (10 - 4) / 3 = 2.
    sd.dest_speed = std::max(0.0f, speed);
    // No time (or a negative one) changes the speed at once rather than with
    // an endless or backwards acceleration.
    if (time > 0.0f)
        sd.acceleration = (speed - sd.speed) / time;
    else
    {
        sd.speed = sd.dest_speed;
        sd.acceleration = 0.0f;
    }
}

// A move-point platform starts a new segment from where it is (the shared held
// position, which its source point now names) to `dest`.
void RestartFromHeld(zPlatform* p, const xVec3& at, xMovePoint* dest)
{
    // The position is copied before the reset because `at` may refer to the platform's own matrix,
    // as it does for "Set New Move Point", and the reset may change that matrix. The matrix is
    // written from the copy afterwards for the same reason.
    s_heldPosition = at;
    xEntMotionReset(&p->motion, globals.sceneCur);
    p->Mat()->pos = s_heldPosition;
    // The source is read after the reset, so it is the one the reset leaves in place. It keeps a
    // pointer and not a copy, which is why the held position has static storage: a local would be
    // gone when the motion next reads it.
    if (xMovePoint* src = p->motion.mp.speed_data.src)
        src->pos = &s_heldPosition;
    // With no `dest` the segment keeps the destination that the reset left, and its speed data is
    // not reset a second time. A new destination needs that second reset, because the first one
    // ran before the destination was known.
    if (dest)
    {
        p->motion.mp.speed_data.dest = dest;
        p->motion.mp.speed_data.Reset();
    }
}

void SetNewMovePointEvent(zPlatform* p, const Sext::EventAny* params)
{
    auto* dest = xBaseCast<xMovePoint>(zSceneFindObject(UidParam(params, 0)));
    // A platform of another motion kind, a missing record or an id that is no move point leaves
    // the motion untouched, since nothing has been changed by this point.
    if (!IsKind(p, PLATFORM_MOTION_MP) || !params || !dest)
        return;
    // Passing the current position makes the platform start its new segment where it stands,
    // without a jump.
    RestartFromHeld(p, p->Mat()->pos, dest);
}

void MoveToEntityEvent(zPlatform* p, Sext::EventAny* params)
{
    // Other motion kinds leave this event to the free-motion handler, which gets the record as it
    // came.
    if (!IsKind(p, PLATFORM_MOTION_MP))
    {
        zPlatFM_Event(p, kEventFMMoveToEntity, params);
        return;
    }
    xVec3 target;
    // A move-point platform is put at the target's position at once and keeps the destination its
    // reset gives it. When no target position is found, it stays where it is.
    if (zPlatFM_TargetPosition(UidParam(params, offsetof(Sext::EventActionLegacy, paramWidgetAssetID)), target))
        RestartFromHeld(p, target, nullptr);
}

// The jaw bones' hook on the animation player: the platform's flapper turns
// the jaw in the frame's joint matrices.
void JawAfterMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion*, Math::Vector*, Math::Vector*,
                      int bones)
{
    // The cast to zPlatform is checked at run time, so a player whose object is some other type,
    // or a platform without a flapper, leaves the joint matrices as the animation made them.
    auto* p = dynamic_cast<zPlatform*>(static_cast<xEffectAttachIntf*>(play->Object));
    if (p && p->jawFlapper)
        p->jawFlapper->ApplyBoneModificationAfterAnimatrices(joints, bones);
}

void JawboneAnimateOnEvent(zPlatform* p, const Sext::EventAny* params)
{
    // The flapper works through a hook on the animation player, so a model without one has nothing
    // to attach it to.
    World::xOGModel* model = p->Model();
    if (!model || !model->Anim)
        return;
    // The flapper is made on the first event and kept for later ones. The hook is installed only
    // after the allocation has succeeded, and only this once.
    if (!p->jawFlapper)
    {
        p->jawFlapper = Memory::New<zJawFlapper>(Memory::GlobalHeap, eMemMgrTag_JawFlapper);
        if (!p->jawFlapper)
            return;
        model->Anim->AfterAnimMatrices = JawAfterMatrices;
    }
    // An event without a record skips the setup and starts the flapper with the settings it
    // already holds.
    zJawFlapper& jaw = *p->jawFlapper;
    if (params)
    {
        using Record = Sext::EventActionJawboneAnimateOnPlatform;
        int16_t first = 0, last = 0;
        int32_t type = 0, fxBone = 0;
        zEntEventParam(params, offsetof(Record, paramFirstBone), first);
        zEntEventParam(params, offsetof(Record, paramLastBone), last);
        zEntEventParam(params, offsetof(Record, paramSpeechType), type);
        zEntEventParam(params, offsetof(Record, paramVFXBone), fxBone);
        jaw.Init(&p->ogModel, first, last, zJawFlapperNS::JawBoneMovementType(type));
        // The record holds the angles in degrees and the flapper takes radians: 90 becomes about
        // 1.571.
        jaw.SetJawLimits(Param(params, offsetof(Record, paramMinAngle)) * (PI / 180.0f),
                         Param(params, offsetof(Record, paramMaxAngle)) * (PI / 180.0f));
        jaw.SetJawCyclePeriod(Param(params, offsetof(Record, paramSpeechPeriod)));
        // A zero id leaves the flapper's effect as it is; the start below does not depend on it.
        if (const uint64_t fx = UidParam(params, offsetof(Record, paramVFXAssetID)))
            jaw.SetupFXAtBone(zSceneFindObject(fx), fxBone);
    }
    jaw.Start();
}

void SetShadowCastDepthEvent(zPlatform* p, const Sext::EventAny* params)
{
    const float depth = Param(params, 0);
    Graphics::Model* render = p->Model() ? p->Model()->GetRenderModel() : nullptr;
    // Depth and model are tested in the loop's condition, so a depth of zero or less, or a
    // platform with nothing to render, changes no renderable. Empty renderable slots are skipped.
    for (int i = 0; depth > 0.0f && render && i < render->renderableCount; ++i)
        if (Graphics::Renderable3D* r = render->GetRenderable(i))
            r->SetShadowCastDepth(depth);
}

void SetTextureBlendEvent(zPlatform* p, const Sext::EventAny* params)
{
    World::xOGModel* model = p->Model();
    if (!model)
        return;
    using Record = Sext::EventActionSetTextureBlend;
    // The switch to the default updater comes before the blend starts, and nothing here switches
    // back, so the model stays on that updater after the event.
    model->UpdaterSwitch(&World::g_modelUpdateDefault, p);
    model->StartTextureBlend(Param(params, offsetof(Record, param0)), Param(params, offsetof(Record, param1)),
                             Param(params, offsetof(Record, param2)), UidParam(params, offsetof(Record, param3)),
                             UidParam(params, offsetof(Record, param4)));
}

// The run and stop switches of the motion (the free motion's pause bit, the
// other kinds' stopped flag).
void RunEvent(zPlatform* p, bool run)
{
    // Free motion returns before the stopped flag is reached, so running or stopping it changes
    // the pause bit in plat_flags and nothing in the motion's own flags.
    if (IsKind(p, PLATFORM_MOTION_FM))
    {
        p->plat_flags = run ? p->plat_flags & ~PLATFORM_FM_PAUSED : p->plat_flags | PLATFORM_FM_PAUSED;
        return;
    }
    // Stopping sets one flag and leaves position, speed and state alone, so a later run goes on
    // from the same point, apart from the resting mechanism handled below.
    if (!run)
    {
        p->motion.ent_motion_flags |= XENT_MOTION_STOPPED;
        return;
    }
    // A mechanism that has come to rest at either end starts its cycle again.
    if (IsKind(p, PLATFORM_MOTION_MECH) &&
        (p->motion.mech.state == XENT_MECH_STOPPED_FAR || p->motion.mech.state == XENT_MECH_STOPPED_START))
        xEntMotionReset(&p->motion, globals.sceneCur);
    // The flag is cleared after the possible reset, so the motion ends up running whatever the
    // reset did to its flags.
    p->motion.ent_motion_flags &= uint16_t(~XENT_MOTION_STOPPED);
}

void SpeedEvent(zPlatform* p, uint32_t event, const Sext::EventAny* params)
{
    const float value = Param(params, 0);
    // With a current speed of 5 and a value of 2, set gives 2, increase 7 and decrease 3. No limit
    // is applied here: decreasing 5 by 8 hands -3 to the motion.
    const float speed = event == kEventSetSpeed        ? value
                        : event == kEventIncreaseSpeed ? xEntMotionGetSpeed(&p->motion) + value
                                                       : xEntMotionGetSpeed(&p->motion) - value;
    xEntMotionSetSpeed(&p->motion, speed);
}

// Routes one event to one handler. Animation ids are taken first, then the model mask and wake or
// sleep events, then the platform's own cases; whatever is left goes to the free-motion handler.
// `model` may be null, so a case that uses it directly must test it.
void HandleEvent(zPlatform* p, xBase* from, uint32_t event, Sext::EventAny* params)
{
    World::xOGModel* model = p->Model();
    if (std::find(std::begin(kAnimEvents), std::end(kAnimEvents), event) != std::end(kAnimEvents))
        return zEntAnimEvent(p, event, params);
    // Each of these returns true when it has dealt with the event, and the second is not asked
    // once the first has.
    if (zEntModelMaskEvent(model, event) || zEntWakeSleepEvent(p, event))
        return;
    switch (event)
    {
    // On, off and toggle change PLATFORM_ON alone. They do not touch the stopped flag or the free
    // motion's pause bit, which belong to run and stop.
    case eEventOn: p->plat_flags |= PLATFORM_ON; return;
    case eEventOff: p->plat_flags &= uint16_t(~PLATFORM_ON); return;
    case kEventToggle: p->plat_flags ^= PLATFORM_ON; return;
    case eEventRun: RunEvent(p, true); return;
    case eEventStop: RunEvent(p, false); return;
    case kEventBiplaneCollisionOn: p->biplanable = true; return;
    case kEventBiplaneCollisionOff: p->biplanable = false; return;
    case eEventDrivenBy: DrivenByEvent(p, from, params); return;
    case eEventDrivenbyOn: p->DriveOn(); return;
    case eEventDrivenbyOff: p->DriveOff(); return;
    case eEventDrivenbyDestroy: p->DriveDetach(); return;
    case kEventForward:
        if (IsKind(p, PLATFORM_MOTION_MECH))
            xEntMechForward(&p->motion);
        return;
    case kEventReverse: ReverseEvent(p); return;
    case eEventReset: p->Reset(); return;
    case eEventResetInPlace:
    {
        // The position is copied by value because the reset may move the platform. Only the
        // position is put back; the orientation is the one the reset leaves.
        const xVec3 pos = p->Mat()->pos;
        p->Reset();
        p->Mat()->pos = pos;
        // The frame's old matrix gets the same position, so old and current agree and the reset
        // does not look like movement between them.
        if (p->frame)
            p->frame->oldmat.pos = pos;
        return;
    }
    case eEventVisible:
    case eEventFastVisible: Show(p); return;
    case eEventFastInvisible:
    case eEventInvisible: xEntHide(p); return;
    // Appear and disappear change collision together with visibility, while the visible and
    // invisible events above leave collision as it was.
    case eEventAppear:
        Show(p);
        p->CollisionOn();
        return;
    case eEventCollisionOn: p->CollisionOn(); return;
    case eEventDisappear:
        xEntHide(p);
        p->CollisionOff();
        return;
    case eEventCollisionOff: p->CollisionOff(); return;
    case eEventCollisionReset:
        // Unlike the plain collision-on event, this one goes back to what the motion flags call
        // for, so a platform that is not solid ends with its collision off.
        if (p->MotionFlags() & PLATFORM_MOTION_SOLID)
        {
            p->collType = XENT_COLLTYPE_DYN;
            p->chkby = 0x18;
        }
        else
            p->CollisionOff();
        return;
    case eEventCameraCollideOn: xEntSetCollisionLayer(p, eKeyFrameObjLayer); return;
    case eEventCameraCollideOff: xEntSetCollisionLayer(p, eFixedNoCamLayer); return;
    case eEventAnimRefModelPlay:
    case eEventAnimRefModelStop: zEntAnimEventRefModel(model, event, params); return;
    case kEventJawboneAnimateOn: JawboneAnimateOnEvent(p, params); return;
    case kEventJawboneAnimateOff:
        // Stopping keeps the flapper allocated and hooked, so the next jaw event can start it
        // again without setting it up.
        if (p->jawFlapper)
            p->jawFlapper->Stop();
        return;
    case kEventSetSpeed:
    case kEventIncreaseSpeed:
    case kEventDecreaseSpeed: SpeedEvent(p, event, params); return;
    case kEventAccelerate: AccelerateEvent(p, params); return;
    case eEventCameraRelativeRender: zEntCameraRelativeRenderEvent(p, params); return;
    case kEventSetNewMovePoint: SetNewMovePointEvent(p, params); return;
    case kEventFMMoveToEntity: MoveToEntityEvent(p, params); return;
    case eEventSetUpdateDistance: zEntSetUpdateDistance(p, Param(params, 0)); return;
    case eEventSetLightkit: zEntSetLightKitEvent(p, params); return;
    case kEventConveyorReverse:
        // Each event flips the direction, so two in a row restore it.
        if (IsKind(p, PLATFORM_MOTION_CONVEYOR))
            p->motion.conv.reverse = !p->motion.conv.reverse;
        return;
    case eEventSceneBegin:
        if (p->destructible)
            zDestructible_RegisterFX(p->destructible);
        return;
    case kEventSetShadowCastDepth: SetShadowCastDepthEvent(p, params); return;
    case kEventOrientToTarget:
        // The result is stored even when it is null: an id that finds nothing, or an object that
        // is not an xEnt, clears the current target.
        p->motion.target = dynamic_cast<xEnt*>(zSceneFindObject(UidParam(params, 0)));
        return;
    case eEventSetTextureBlend: SetTextureBlendEvent(p, params); return;
    case kEventSetColorMultiplier:
        if (model)
            model->SetColorMultiplier(Param(params, 0), Param(params, 4), Param(params, 8), -1.0f);
        return;
    case eEventSetSurface: p->pSurface = xEntFindSurface(UidParam(params, 0)); return;
    default: zPlatFM_Event(p, event, params); return;
    }
}

} // namespace

// The destructible is offered the event first, and the platform then handles it whatever came of
// that offer. The return value is 0 on both paths, so it does not tell a caller whether the event
// was used or whether `to` was a platform at all.
int zPlatformEventCB(xBase* from, xBase* to, unsigned int toEvent, Sext::EventAny* params)
{
    auto* p = xBaseCast<zPlatform>(to);
    if (!p)
        return 0;
    zEntOfferToDestructible(p, p->destructible, from, toEvent, params, true);
    HandleEvent(p, from, toEvent, params);
    return 0;
}
