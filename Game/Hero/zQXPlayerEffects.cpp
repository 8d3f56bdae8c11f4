// The hero's effects: pooled copies of the effect scripts placed in the level
// (found by name at Init). The continuous ones (invincibility and its moving
// variant, the smoke trail, the breath) run while wished for and go back to
// their pools when stopped; the one-shot ones (the bungee ball's break-free and
// hit-object effects, the lost power-up, the null attack, the goo and acid
// splashes of damaging ground) go back by themselves when they end.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Game/Services/zGameServices.h"

namespace {

// The pools of the hero's effect copies.
constexpr const char* kPoolAcidSplash = "TumbelZunt_AcidSplash";
constexpr const char* kPoolBungeeBreakFree = "TumbelZunt_BungeeBreakFree";
constexpr const char* kPoolBungeeHitObject = "TumbelZunt_BungeeHitObject";
constexpr const char* kPoolLosePowerup = "TumbelZunt_LosePowerup";
constexpr const char* kPoolNullAttack = "TumbelZunt_NullAttack";
constexpr const char* kPoolSmokeTrail = "TumbelZunt_Smoke_Trail";
constexpr const char* kPoolBreath = "TumbelZunt_Breath";

// Starts the wished-for continuous copy that does not run yet.
void KeepRunning(zQXPlayer& hero, bool wanted, FX::zFXSpawn*& running, FX::zFXSpawn* script, const char* pool)
{
    if (wanted && !running)
        running = zQXHeroCommon::StartFXOnModel(hero, script, pool, false);
}

} // namespace

void zQXPlayer::PlayBungeeBallBreakFreeFX()
{
    StartFXOnModel(*this, bungeeBallBreakFreeFXScript, kPoolBungeeBreakFree, true);
}

void zQXPlayer::PlayBungeeBallHitObjectFX()
{
    StartFXOnModel(*this, bungeeBallHitObjectFXScript, kPoolBungeeHitObject, true);
}

void zQXPlayer::PlayLosePowerupFX()
{
    StartFXOnModel(*this, losePowerupFXScript, kPoolLosePowerup, true);
}

void zQXPlayer::PlayNullAttackFX(xVec3 pos)
{
    xMat4x3 placement{};
    placement.left = {1.0f, 0.0f, 0.0f};
    placement.up = {0.0f, 1.0f, 0.0f};
    placement.at = {0.0f, 0.0f, 1.0f};
    placement.pos = pos;
    StartFXAt(nullAttackFXScript, kPoolNullAttack, placement);
}

void zQXPlayer::StopSmokeTrailFX()
{
    smokeTrailFXEnabled = false;
    ReturnFXToPool(smokeTrailFXSpawnPt);
}

void zQXPlayer::StopBreathFX()
{
    breathFXEnabled = false;
    ReturnFXToPool(breathFXSpawnPt);
}

void zQXPlayer::UpdateContinuousFX()
{
    UpdateInvincibilityFX();
    KeepRunning(*this, smokeTrailFXEnabled, smokeTrailFXSpawnPt, smokeTrailFXScript, kPoolSmokeTrail);
    KeepRunning(*this, breathFXEnabled, breathFXSpawnPt, breathFXScript, kPoolBreath);
}

void zQXPlayer::PlayGroundSplashFX()
{
    const uint32_t surface = SurfaceType();
    const World::xOGModel* model = Model();
    if (!model)
        return;
    if (surface == QX_SURFACE_GOO)
        PlayGooSplashFX();
    else if (surface == QX_SURFACE_ACID)
        StartFXAt(acidSplashFXScript, kPoolAcidSplash, model->Mat);
}
