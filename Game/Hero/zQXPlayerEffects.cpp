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
constexpr const char* kPoolGooSplash = "TumbelZunt_GooSplash";
constexpr const char* kPoolAcidSplash = "TumbelZunt_AcidSplash";
constexpr const char* kPoolBungeeBreakFree = "TumbelZunt_BungeeBreakFree";
constexpr const char* kPoolBungeeHitObject = "TumbelZunt_BungeeHitObject";
constexpr const char* kPoolLosePowerup = "TumbelZunt_LosePowerup";
constexpr const char* kPoolNullAttack = "TumbelZunt_NullAttack";
constexpr const char* kPoolInvincibility = "TumbelZunt_Invincibility";
constexpr const char* kPoolInvincibilityMoving = "TumbelZunt_InvincibilityMoving";
constexpr const char* kPoolSmokeTrail = "TumbelZunt_Smoke_Trail";
constexpr const char* kPoolBreath = "TumbelZunt_Breath";

// The moving invincibility effect runs from this squared speed on (units²/s²).
constexpr float kMovingSpeedSq = 1.0f;

// The placed script a template field holds (found by name as a scene object).
xBase* ScriptObject(FX::zFXSpawn* script)
{
    return reinterpret_cast<xBase*>(script);
}

// A pooled copy of `script` on the hero's model; null without the script or a
// free copy. One-shot copies go back to their pool by themselves.
FX::zFXSpawn* StartOnModel(zQXPlayer& hero, FX::zFXSpawn* script, const char* pool, bool oneShot)
{
    if (!script)
        return nullptr;
    FX::zFXSpawn* spawn = g_game.effectSpawns->GetNewPoolSpawnPoint(pool);
    if (!spawn)
        return nullptr;
    g_game.effectSpawns->InitSpawn(spawn, ScriptObject(script), &hero, hero.GetAttachModel(), -1, oneShot);
    return spawn;
}

// A one-shot pooled copy of `script` at a placement, not attached.
void StartAt(FX::zFXSpawn* script, const char* pool, const xMat4x3& placement)
{
    if (!script)
        return;
    if (FX::zFXSpawn* spawn = g_game.effectSpawns->GetNewPoolSpawnPoint(pool))
        g_game.effectSpawns->InitSpawnAt(spawn, ScriptObject(script), placement, true);
}

// A running continuous copy given back to its pool.
void ReturnToPool(FX::zFXSpawn*& running)
{
    if (running)
        g_game.effectSpawns->ReturnPoolSpawnPoint(running);
    running = nullptr;
}

// Starts the wished-for continuous copy that does not run yet.
void KeepRunning(zQXPlayer& hero, bool wanted, FX::zFXSpawn*& running, FX::zFXSpawn* script, const char* pool)
{
    if (wanted && !running)
        running = StartOnModel(hero, script, pool, false);
}

} // namespace

void zQXPlayer::PlayBungeeBallBreakFreeFX()
{
    StartOnModel(*this, bungeeBallBreakFreeFXScript, kPoolBungeeBreakFree, true);
}

void zQXPlayer::PlayBungeeBallHitObjectFX()
{
    StartOnModel(*this, bungeeBallHitObjectFXScript, kPoolBungeeHitObject, true);
}

void zQXPlayer::PlayLosePowerupFX()
{
    StartOnModel(*this, losePowerupFXScript, kPoolLosePowerup, true);
}

void zQXPlayer::PlayNullAttackFX(xVec3 pos)
{
    xMat4x3 placement{};
    placement.left = {1.0f, 0.0f, 0.0f};
    placement.up = {0.0f, 1.0f, 0.0f};
    placement.at = {0.0f, 0.0f, 1.0f};
    placement.pos = pos;
    StartAt(nullAttackFXScript, kPoolNullAttack, placement);
}

void zQXPlayer::StopInvincibilityFX()
{
    invincibilityFXEnabled = false;
    ReturnToPool(invincibilityFXSpawnPt);
    ReturnToPool(invincibilityMovingFXSpawnPt);
}

void zQXPlayer::StopSmokeTrailFX()
{
    smokeTrailFXEnabled = false;
    ReturnToPool(smokeTrailFXSpawnPt);
}

void zQXPlayer::StopBreathFX()
{
    breathFXEnabled = false;
    ReturnToPool(breathFXSpawnPt);
}

void zQXPlayer::UpdateContinuousFX()
{
    KeepRunning(*this, invincibilityFXEnabled, invincibilityFXSpawnPt, invincibilityFXScript, kPoolInvincibility);
    if (invincibilityFXEnabled)
    {
        // The moving variant follows the hero's speed.
        const xVec3 v = frame ? frame->vel : xVec3{};
        if (v.x * v.x + v.y * v.y + v.z * v.z >= kMovingSpeedSq)
            KeepRunning(*this, true, invincibilityMovingFXSpawnPt, invincibilityMovingFXScript,
                        kPoolInvincibilityMoving);
        else
            ReturnToPool(invincibilityMovingFXSpawnPt);
    }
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
        StartAt(gooSplashFXScript, kPoolGooSplash, model->Mat);
    else if (surface == QX_SURFACE_ACID)
        StartAt(acidSplashFXScript, kPoolAcidSplash, model->Mat);
}
