// The hero's middle update step: the look put on late, damaging ground, the
// common player's update, the power-up timers and cooldowns, and the
// nearby-enemy state.
#include "Game/Hero/zQXPlayer.h"

#include "Game/Combat/zCombatDamage.h"

namespace {

// Ground whose damage is above this hurts even during a hit reaction.
constexpr float kHeavyGroundDamage = 4.0f;

} // namespace

void zQXPlayer::DefaultUpdate(float dt)
{
    if (powerupPerformDeferredModelSwap)
    {
        SwapToCurrentPowerupModel();
        powerupPerformDeferredModelSwap = false;
    }
    UpdateDamagingGround();
    zCommonPlayer::DefaultUpdate(dt);
    UpdateHook(dt);
    UpdatePowerupTimers(dt);
    UpdateNearbyEnemyState(dt);
}

void zQXPlayer::UpdateDamagingGround()
{
    const float d = pSurface ? pSurface->InstantDamageAmount.get() : 0.0f;
    if (d == 0.0f)
        return;
    const bool heavy = d > kHeavyGroundDamage;
    if (currentHitType != eHitType_None && !heavy)
        return; // light ground leaves a hit reaction alone
    const float hp = GetCurrentHitPoints();
    // Knocked to safety once, while the ground's damage leaves the hero alive
    // (or light ground meets the post-hit time); riding a ball, never.
    xVec3 knockback{};
    if (bouncedBackToSafety == 0 && (d < hp || (!heavy && hitTimer > 0.0f)) &&
        zEntPlayerKnockToSafety(this, knockback) && !bungeeBallActiveLink)
    {
        const bool invincible = powerupState == ePowerup_Invincibility;
        zCombatDamageInfo record(nullptr, invincible ? 0.0f : d, eHitSourceSURFACE, zHT_GENERAL, knockback, {}, {},
                                 zCombatDamage_Knockback | zCombatDamage_ThroughInvulnerable, -1);
        if (invincible)
            lastDamageType = eHitSourceSURFACE;
        zCombatDamage(this, record);
        bouncedBackToSafety = 1;
        return;
    }
    // Knocked back already, the damage would kill, no safe place or a ball
    // ridden: the ground takes every hit point.
    zCombatDamageInfo record(nullptr, hp, eHitSourceSURFACE, zHT_GENERAL, {}, {}, {}, zCombatDamage_ThroughInvulnerable,
                             -1);
    zCombatDamage(this, record);
    surfaceDefeatedByType = SurfaceType();
}
