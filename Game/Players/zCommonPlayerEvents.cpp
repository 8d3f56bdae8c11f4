// The events the common player answers itself: health, the safe floor object,
// damage switches, the first ledge grab and the first health pickup, the jaw
// and the look-at, the teleport, the automatic walk, the triggered
// animation's request and the custom animation sequences. The rest go on to the
// player base.
#include "Game/Players/zCommonPlayer.h"

#include "Core/x/xEntDrive.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Engine/Util/StringHash.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zViewport.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Players/zPlayerSpecialActions.h"
#include "Schema/Sext/Events.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace {

// Dispatches events by id for the common player, changing its health, damage, jaw, look-at and
// movement state or passing a request to one of its actions. Parameters are read by record offset
// into locals that already hold a default, which stands when the parameter is absent. Most cases
// break and so also reach the base handler at the end, while three return and keep the event from
// it. The teleport and the automatic walk have their own methods, which resolve a placed direction
// first and change nothing without one.
constexpr uint32_t kCommonEventFirstHealthPickup = Util::EventId("First Health Pickup");
constexpr uint32_t kCommonEventNoDamage = Util::EventId("NoDamage");
constexpr uint32_t kCommonEventControlOn = Util::EventId("ControlOn");
constexpr uint32_t kCommonEventControlOff = Util::EventId("ControlOff");
constexpr uint32_t kCommonEventReset = Util::EventId("Reset");
// Ids written as numbers share one switch with those from Util::EventId, so two equal values would
// be a duplicate case label and fail to compile.
constexpr uint32_t kCommonEventPlayerGiveHealth = 0xD2783353;
constexpr uint32_t kCommonEventPlayerFullHealth = 0xE01C5AF5;
constexpr uint32_t kCommonEventPlayerIncreaseMaxHealth = 0x4CCD7CE1;
constexpr uint32_t kCommonEventPlayerCanTakeHit = 0x2A939BA6;
constexpr uint32_t kCommonEventSetSafeFloorObject = 0x2E34760C;
constexpr uint32_t kCommonEventFirstLedgeGrab = 0xCE238D9D;
constexpr uint32_t kCommonEventAllowDamage = 0xBA5A1AC9;
constexpr uint32_t kCommonEventJawboneAnimateOnPlayer = 0x1B368A41;
constexpr uint32_t kCommonEventJawboneAnimateOff = Util::EventId("Jawbone Animate Off");
constexpr uint32_t kCommonEventPlayerLookAt = Util::EventId("Player Look At");
constexpr uint32_t kCommonEventPlayerLookAtEnd = Util::EventId("Player Look At End");
constexpr uint32_t kCommonEventSetPlayerPosition = Util::EventId("Set Player Position");
constexpr uint32_t kCommonEventMoveToTarget = Util::EventId("MoveToTarget");
constexpr uint32_t kCommonEventDismount = Util::EventId("Dismount");
constexpr uint32_t kCommonEventPlayTriggeredAnim = 0x6C062701;
constexpr uint32_t kCommonEventCustomAnimStart = 0x50EDF701;
constexpr uint32_t kCommonEventCustomAnimNext = 0xEFF8C154;
constexpr uint32_t kCommonEventCustomAnimStop = 0x5156FF3B;
// Turns the jaw event's angles into radians: 30 degrees become about 0.524.
constexpr float kDegreesToRadians = 0.017453292f;

// The amount of a health event; 0 without one.
float HealthAmount(Sext::EventAny* params)
{
    float amount = 0.0f;
    zEntEventParam(params, offsetof(Sext::EventActionHealth, param0), amount);
    return amount;
}

// The placed direction object an event names; null without one.
zDirection* DirectionOf(Sext::EventAny* params, uint32_t at)
{
    uint64_t id = 0;
    zEntEventParam(params, at, id);
    // An id of 0 skips the lookup, and an object of another type gives null just as a missing one
    // does.
    return id ? dynamic_cast<zDirection*>(zSceneFindObject(id)) : nullptr;
}

} // namespace

void zCommonPlayer::HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params)
{
    switch (id)
    {
    case kCommonEventFirstHealthPickup:
        // Returning here instead of breaking keeps the event from zPlayer::HandleEvent.
        has_picked_up_health = true;
        return;
    case kCommonEventPlayerGiveHealth:
        GiveHealth(HealthAmount(params), false);
        break;
    case kCommonEventPlayerFullHealth:
        SetCurrentHitPoints(GetMaximumHitPoints());
        break;
    case kCommonEventPlayerIncreaseMaxHealth:
    {
        float maximum = GetMaximumHitPoints();
        // The amount is added only below the cap and the sum is then cut to it: one point under
        // the cap, an amount of 5 ends exactly at the cap. A maximum already above the cap is
        // pulled down to it.
        if (maximum < HP_GAME_MAX_MAXHEALTH)
            maximum += HealthAmount(params);
        if (maximum > HP_GAME_MAX_MAXHEALTH)
            maximum = HP_GAME_MAX_MAXHEALTH;
        SetMaximumHitPoints(maximum);
        // With this flag set, only the maximum changes and the current hit points stay as they
        // were. Otherwise the player is refilled, reading the maximum back so the refill follows
        // what the setter stored.
        if (!(zPlayerFlags & PLAYER_FLAG_RESET_CLEARS))
            SetCurrentHitPoints(GetMaximumHitPoints());
        break;
    }
    case kCommonEventPlayerCanTakeHit:
    {
        float damage = 0.0f, floor = 0.0f;
        zEntEventParam(params, offsetof(Sext::EventActionHealthF, param0), damage);
        zEntEventParam(params, offsetof(Sext::EventActionHealthF, param1), floor);
        CanTakeHit(damage, floor);
        break;
    }
    case kCommonEventSetSafeFloorObject:
    {
        uint64_t object = 0;
        zEntEventParam(params, offsetof(Sext::EventActionEnt, paramWidgetAssetID), object);
        // An event without an object keeps the earlier floor object and its timer. A new one
        // restarts the timer, so time counted for the old object does not carry over.
        if (object != 0)
        {
            floor_safe_ent = xEntFromBase(zSceneFindObject(object));
            floor_safe_ent_tmr = 0.0f;
        }
        break;
    }
    case kCommonEventFirstLedgeGrab:
        ledge.flags |= 0x80;
        return;
    case kCommonEventNoDamage:
        // A single bit, not a count: two NoDamage events are undone by one AllowDamage.
        uCommonPlayerFlags |= COMMON_PLAYER_FLAG_NO_DAMAGE;
        break;
    case kCommonEventAllowDamage:
        uCommonPlayerFlags &= ~COMMON_PLAYER_FLAG_NO_DAMAGE;
        break;
    case kCommonEventControlOff:
        // Class 0 fails both WalkCheck and RunCheck. In the dead state the class is left alone,
        // but the automatic walk is stopped either way.
        if (zGameStateGet() != eState_Game_Dead)
            speed = 0;
        StopAutoMove();
        break;
    case kCommonEventControlOn:
        // Giving control back ends an automatic walk too, so either control event cuts one short.
        StopAutoMove();
        break;
    case kCommonEventJawboneAnimateOnPlayer:
    {
        using Record = Sext::EventActionJawboneAnimateOnPlayer;
        int32_t type = 0;
        // The speech type decides whether the record is used at all. Without it the jaw keeps its
        // earlier limits, period and type, and Start below runs with those.
        if (zEntEventParam(params, offsetof(Record, paramSpeechType), type))
        {
            float minAngle = 0.0f, maxAngle = 0.0f, period = 0.0f;
            uint64_t effect = 0;
            int32_t bone = 0;
            zEntEventParam(params, offsetof(Record, paramMinAngle), minAngle);
            zEntEventParam(params, offsetof(Record, paramMaxAngle), maxAngle);
            zEntEventParam(params, offsetof(Record, paramSpeechPeriod), period);
            zEntEventParam(params, offsetof(Record, paramVFXAssetID), effect);
            zEntEventParam(params, offsetof(Record, paramVFXBone), bone);
            jawFlapper.SetJawLimits(minAngle * kDegreesToRadians, maxAngle * kDegreesToRadians);
            jawFlapper.SetJawCyclePeriod(period);
            jawFlapper.SetJawSpeechType(static_cast<zJawFlapperNS::JawBoneMovementType>(type));
            // An effect id of 0 leaves the flapper's effect setup untouched.
            if (effect != 0)
                jawFlapper.SetupFXAtBone(zSceneFindObject(effect), bone);
        }
        jawFlapper.Start();
        break;
    }
    case kCommonEventJawboneAnimateOff:
        jawFlapper.Stop();
        break;
    case kCommonEventPlayerLookAt:
    {
        // Cleared before the read, so a look-at event that names no object drops the previous
        // target. Unlike the end event, it leaves headTrackValidPoi as it was.
        headTrackOverrideEnt = nullptr;
        uint64_t object = 0;
        zEntEventParam(params, offsetof(Sext::EventActionEnt, paramWidgetAssetID), object);
        if (object != 0)
            headTrackOverrideEnt = xEntFromBase(zSceneFindObject(object));
        break;
    }
    case kCommonEventPlayerLookAtEnd:
        headTrackOverrideEnt = nullptr;
        headTrackValidPoi = false;
        break;
    case kCommonEventSetPlayerPosition:
        SetPlayerPosition(params);
        break;
    case kCommonEventMoveToTarget:
        StartMoveToTarget(from, params);
        return;
    case kCommonEventReset:
        // The player's own reset runs first; the base then receives the same event.
        Reset();
        break;
    case kCommonEventPlayTriggeredAnim:
        if (auto* triggered = dynamic_cast<zPlayerTriggered*>(actionManager.GetAction(PLAYER_ACTION_TRIGGERED)))
        {
            // Starts at kNone, so an event without an index does not pass for a request for
            // animation 0.
            uint32_t index = zPlayerTriggered::kNone;
            zEntEventParam(params, offsetof(Sext::EventActionOneUnsignedInt, param0), index);
            triggered->Request(static_cast<int32_t>(index), from);
        }
        break;
    case kCommonEventCustomAnimStart:
    case kCommonEventCustomAnimNext:
    case kCommonEventCustomAnimStop:
        if (auto* custom = dynamic_cast<zPlayerCustomAnim*>(actionManager.GetAction(PLAYER_ACTION_CUSTOM_ANIM)))
        {
            // The three sequence events share one action lookup; a player without that action
            // skips them, and the event still goes to the base.
            if (id == kCommonEventCustomAnimStart)
            {
                uint64_t sequence = 0;
                zEntEventParam(params, offsetof(Sext::EventActionEnt, paramWidgetAssetID), sequence);
                custom->StartSequence(sequence);
            }
            else if (id == kCommonEventCustomAnimNext)
                custom->PlayNext();
            else
                custom->stop = true;
        }
        break;
    default:
        break;
    }
    // Ids with no case above arrive here unchanged, as do those whose case broke out of the
    // switch.
    zPlayer::HandleEvent(from, id, params);
}

void zCommonPlayer::SetPlayerPosition(Sext::EventAny* params)
{
    using Record = Sext::EventActionSetPlayerPosition;
    // Without a target the player, camera and mounts all stay as they are.
    const zDirection* target = DirectionOf(params, offsetof(Record, paramWidgetAssetID));
    if (!target)
        return;
    bool keepCamera = false;
    zEntEventParam(params, offsetof(Record, param0), keepCamera);
    float yaw = target->GetYaw();
    xMat4x3 mat{};
    // Only the yaw is taken from the target, so the player arrives upright even if the placed
    // object is tilted. The position is filled in separately afterwards.
    xMat3x3Euler(&mat, yaw, 0.0f, 0.0f);
    mat.pos = *target->GetLocation();
    ClearInteractions();
    const xVec3 up{0.0f, 1.0f, 0.0f};
    SetPlayerTransform(&mat, &up, &yaw);
    // Marks the last trigger position as unset, so the jump is not taken for movement from the old
    // place to the new one. The bit_cast keeps the marker's exact bits, which a numeric conversion
    // would change.
    trigLastFramePos.x = std::bit_cast<float>(kTrigUnsetBits);
    // A viewport index outside 0 to kViewportCount - 1 has no camera to reset. An absent parameter
    // leaves keepCamera false, so the camera is reset by default.
    if (!keepCamera && viewportIndex >= 0 && viewportIndex < zViewportNS::kViewportCount)
        zViewportGetCamera(viewportIndex).zCamSetCamera(0, true);
    // A player moved elsewhere must not stay tied to the floor it was riding.
    if (mountDrive)
    {
        mountDrive = false;
        floorMount = nullptr;
        DriveDetach();
    }
    // Read after the detach above, so a driver already released there is not dismounted again. The
    // driver gets its Dismount event while drv still names it, before the link is undone.
    if (xEnt* driver = drv.driver)
    {
        zEntEvent(this, 0, driver, kCommonEventDismount, nullptr, 0, FE_NO);
        xEntDriveDismount(&drv, 0.0f);
    }
}

void zCommonPlayer::StartMoveToTarget(xBase* from, Sext::EventAny* params)
{
    using Record = Sext::EventActionMoveToTarget;
    // An event without a valid target returns here and leaves a walk already under way as it was.
    const zDirection* target = DirectionOf(params, offsetof(Record, paramWidgetAssetID));
    if (!target)
        return;
    // The record's two numbers give the walk's speed level (1 walk, 2 run, 3
    // full stick; walk when unset) and its arrival radius.
    float speedLevel = 0.0f, radius = 0.0f;
    zEntEventParam(params, offsetof(Record, param0), speedLevel);
    zEntEventParam(params, offsetof(Record, param1), radius);
    // A player already driven by AI keeps its current pad. Otherwise an AI pad has to be claimed,
    // and if none is to be had the method returns before any walk field changes. The claimed flag
    // is not cleared for an AI player, so an earlier claim stays on record.
    if (!IsAI())
    {
        zPlayerInput* pad = zPlayerInputNS::padManager.ClaimAIPad(this);
        if (!pad)
            return;
        playerInput = pad;
        autoMovePadClaimed = true;
        SwitchedToAI(false);
    }
    autoMovePad = playerInput;
    xVec3 direction;
    target->GetDirection(direction);
    autoMoveTarget = *target->GetLocation();
    // With x as the first argument, yaw 0 faces +z: direction (0, 0, 1) gives 0 and (1, 0, 0)
    // gives about 1.571.
    autoMoveYaw = xAngleClamp(std::atan2(direction.x, direction.z));
    // An unset 0 is raised to 1, 2.5 stays and 7 is cut to 3. The finite test comes first because
    // std::clamp would let a NaN through; infinity also falls back to 1, not 3.
    autoMoveSpeed = std::isfinite(speedLevel) ? std::clamp(speedLevel, 1.0f, 3.0f) : 1.0f;
    // A negative or non-finite radius becomes 0.
    autoMoveDist = std::isfinite(radius) ? std::max(radius, 0.0f) : 0.0f;
    autoMoveSender = from;
    // Nothing moves in this call; the mode is set last, once the pad, target, yaw, speed and
    // radius it relies on are in place.
    autoMoveMode = eAutoMoveMoving;
}
