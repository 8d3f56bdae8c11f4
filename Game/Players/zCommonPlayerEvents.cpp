// The events the common player answers itself: health, the safe floor object,
// damage switches, the first ledge grab and the first health pickup. The
// rest go on to the player base.
#include "Game/Players/zCommonPlayer.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Engine/Util/StringHash.h"
#include "Schema/Sext/Events.h"

#include <cstddef>

namespace {

constexpr uint32_t kCommonEventFirstHealthPickup = Util::EventId("First Health Pickup");
constexpr uint32_t kCommonEventNoDamage = Util::EventId("NoDamage");
constexpr uint32_t kCommonEventControlOn = Util::EventId("ControlOn");
constexpr uint32_t kCommonEventControlOff = Util::EventId("ControlOff");
constexpr uint32_t kCommonEventReset = Util::EventId("Reset");
constexpr uint32_t kCommonEventPlayerGiveHealth = 0xD2783353;
constexpr uint32_t kCommonEventPlayerFullHealth = 0xE01C5AF5;
constexpr uint32_t kCommonEventPlayerIncreaseMaxHealth = 0x4CCD7CE1;
constexpr uint32_t kCommonEventPlayerCanTakeHit = 0x2A939BA6;
constexpr uint32_t kCommonEventSetSafeFloorObject = 0x2E34760C;
constexpr uint32_t kCommonEventFirstLedgeGrab = 0xCE238D9D;
constexpr uint32_t kCommonEventAllowDamage = 0xBA5A1AC9;

// The amount of a health event; 0 without one.
float HealthAmount(Sext::EventAny* params)
{
    float amount = 0.0f;
    zEntEventParam(params, offsetof(Sext::EventActionHealth, param0), amount);
    return amount;
}

} // namespace

void zCommonPlayer::HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params)
{
    switch (id)
    {
    case kCommonEventFirstHealthPickup:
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
        if (maximum < HP_GAME_MAX_MAXHEALTH)
            maximum += HealthAmount(params);
        if (maximum > HP_GAME_MAX_MAXHEALTH)
            maximum = HP_GAME_MAX_MAXHEALTH;
        SetMaximumHitPoints(maximum);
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
        uCommonPlayerFlags |= COMMON_PLAYER_FLAG_NO_DAMAGE;
        break;
    case kCommonEventAllowDamage:
        uCommonPlayerFlags &= ~COMMON_PLAYER_FLAG_NO_DAMAGE;
        break;
    case kCommonEventControlOn:
    case kCommonEventControlOff:
        autoMoveSpeed = 0.0f;
        autoMoveMode = eAutoMoveOff;
        break;
    case kCommonEventReset:
        Reset();
        break;
    default:
        break;
    }
    zPlayer::HandleEvent(from, id, params);
}
