// The hero's three update steps around its actions: the begin-update around
// the common one (the proxy listener told the step), the middle update (hit
// blink, the look put on late, damaging ground, quicksand, candy and bungee
// balls, the common update, timers, nearby enemies, the hose, trampolines,
// rolling bombs, the low-health sound) and the end-update (the proxy's
// velocity read back, the ridden ball's and bomb's tolerances, the continuous
// effects); and the spin attack's bone and the turn toward the camera.
#include "Game/Hero/zQXPlayer.h"
#include "Game/Hero/zQXPlayerPhysics.h"

#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Math/Matrix.h"
#include "Game/Cameras/zCam.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zWorldObjectCombat.h"

#include <algorithm>
#include <cmath>

namespace {

// Ground whose damage is above this hurts even during a hit reaction.
constexpr float kHeavyGroundDamage = 4.0f;
// The hit blink: seconds between toggles of the red tint.
constexpr float kHitBlinkPeriod = 0.15f;
// Quicksand: the deepest sink and the rates in and out (units a second).
constexpr float kQuicksandMaxSink = 0.5f;
constexpr float kQuicksandSinkRate = 0.5f;
constexpr float kQuicksandRiseRate = 2.0f;
// A trampoline's event when the hero's bounce on it ends.
constexpr uint32_t kEventTrampolineBounceEnd = 0x2B22FDD3;
// After leaving a rolling bomb, seconds before another may be mounted.
constexpr float kBombRemountDelay = 0.5f;
// The low-health sound plays below this many hit points.
constexpr float kLowHealthSound = 1.00001f;
// The mounted bomb's mountState once the hero is on (MOUNT_ATTACHED).
constexpr int kMountStateAttached = 2;
// The spinning part of the spin attack.
constexpr int kSpinBone = 80;

} // namespace

// --- Middle update ------------------------------------------------------------------------

void zQXPlayer::DefaultUpdate(float dt)
{
    UpdateHitBlink(dt);
    if (powerupPerformDeferredModelSwap)
    {
        SwapToCurrentPowerupModel();
        powerupPerformDeferredModelSwap = false;
    }
    UpdateDamagingGround();
    UpdateSpinPowerupHover(dt);
    UpdateQuicksand(dt);
    UpdateCandyAndBungeeBall();
    zCommonPlayer::DefaultUpdate(dt);
    UpdateHook(dt);
    UpdatePowerupTimers(dt);
    UpdateNearbyEnemyState(dt);
    if (IsGooFilledState())
        hoseMode.Update(dt);
    UpdateTrampoline();
    UpdateBombMount(dt);
    UpdateNearDeathSound();
}

void zQXPlayer::UpdateHitBlink(float dt)
{
    World::xOGModel* model = Model();
    if (hitTimer > 0.0f && !IsDead())
    {
        hitBlinkTimer -= dt;
        if (hitBlinkTimer <= 0.0f)
        {
            hitBlinkRed = !hitBlinkRed;
            if (model)
            {
                if (hitBlinkRed)
                    model->SetColorMultiplier(1.0f, 0.25f, 0.25f, -1.0f);
                else
                    model->SetColorMultiplier(1.0f, 1.0f, 1.0f, -1.0f);
            }
            hitBlinkTimer = kHitBlinkPeriod;
        }
    }
    else if (hitBlinkTimer > 0.0f)
    {
        hitBlinkTimer = 0.0f;
        hitBlinkRed = false;
        if (model)
            model->SetColorMultiplier(1.0f, 1.0f, 1.0f, -1.0f);
    }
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
        PlayGroundSplashFX();
        return;
    }
    // Knocked back already, the damage would kill, no safe place or a ball
    // ridden: the ground takes every hit point.
    zCombatDamageInfo record(nullptr, hp, eHitSourceSURFACE, zHT_GENERAL, {}, {}, {}, zCombatDamage_ThroughInvulnerable,
                             -1);
    zCombatDamage(this, record);
    surfaceDefeatedByType = SurfaceType();
}

void zQXPlayer::UpdateQuicksand(float dt)
{
    if (!IsOnQuicksand())
    {
        quicksandSinkDistance = std::max(quicksandSinkDistance - kQuicksandRiseRate * dt, 0.0f);
        return;
    }
    // Quicksand drains the goo at once, without the goo machine's steps.
    if (IsInAnyGooState())
        gooState = eGoo_DrainingGoo;
    else if (CurrentActionID() != QX_ACTION_DRAIN_GOO)
        quicksandSinkDistance = std::min(quicksandSinkDistance + kQuicksandSinkRate * dt, kQuicksandMaxSink);
}

void zQXPlayer::UpdateCandyAndBungeeBall()
{
    if (!IsOnCandy() && !bungeeBallLink)
        return;
    auto notBuffed = [](QXPowerupState s) { return s != ePowerup_None && s != ePowerup_Tumbelbuff; };
    if (notBuffed(powerupState) || notBuffed(powerupModelState))
        SetPowerupState(ePowerup_None);
    if (IsInAnyGooState())
        SetGooState(eGoo_DrainingGoo);
}

void zQXPlayer::UpdateTrampoline()
{
    if (!activeTrampoline)
        return;
    const xBase* floor = floor_object.pointer;
    const bool onTrampoline = floor && (floor->baseFlags & XBASE_ENTITY) && floor->baseType == QX_RTTID_TRAMPOLINE;
    if (!((zPlayerFlags & PLAYER_FLAG_GROUND_SUPPORT) && !onTrampoline) && !IsInBungeeBall())
        return;
    activeTrampoline = false;
    if (prevTrampoline)
    {
        zEntEvent(this, 0, prevTrampoline, kEventTrampolineBounceEnd, nullptr, 0, FE_NO);
        prevTrampoline = nullptr;
    }
}

void zQXPlayer::UpdateBombMount(float dt)
{
    if (bombLink || bombMountTimer > 0.0f)
    {
        bombMountTimer -= dt;
        return;
    }
    if ((powerupState != ePowerup_None && powerupState != ePowerup_Tumbelbuff) || IsInAnyGooState())
        return;
    // Standing on the physics part of a rolling bomb mounts it.
    xBase* floor = floor_object.pointer;
    if (!floor || floor->baseType != QX_RTTID_PROJECTILE_ASSET)
        return;
    zProjectile* projectile = g_worldObjectCombat->Projectile(floor);
    if (!projectile || g_worldObjectCombat->Type(projectile) != QX_BOMBNPC)
        return;
    bombLink = projectile;
    g_heroWorld->MountedBomb(projectile);
}

void zQXPlayer::UpdateNearDeathSound()
{
    if (!nearDeathSound)
        return;
    const float hp = GetCurrentHitPoints();
    const bool playing = g_game.sound->SoundObjectPlaying(nearDeathSound);
    if (hp < kLowHealthSound && !playing)
        g_game.sound->PlaySoundObject(nearDeathSound, 0, 0.0f);
    else if (hp > kLowHealthSound && playing)
        g_game.sound->StopSoundObject(nearDeathSound);
}

// --- End-update ---------------------------------------------------------------------------

void zQXPlayer::DefaultEndUpdate(float dt)
{
    zCommonPlayer::DefaultEndUpdate(dt);
    if (!cheatMode)
        FeedbackMotion(dt);
    UpdateBungeeBallTolerance();
    UpdateBombTolerance();
    UpdateContinuousFX();
}

namespace {

// The model's position less an offset: where the ride measures the hero.
xVec3 OffsetFrom(const zQXPlayer& hero, const xVec3& offset)
{
    const World::xOGModel* model = hero.Model();
    return (model ? model->Mat.pos : xVec3{}) - offset;
}

} // namespace

void zQXPlayer::UpdateBungeeBallTolerance()
{
    zBungeeBall* ball = bungeeBallActiveLink;
    if (!ball || ball != bungeeBallLink || g_heroWorld->BallIsFlattened(ball))
        return;
    const xVec3 at = OffsetFrom(*this, bungeeBallOffset);
    if (g_heroWorld->BallIsPerformingFling(ball))
    {
        // Pulled off the fling's path: the ball turns back with a bump.
        if (!g_heroWorld->BallIsWithinMovementTolerance(ball, at))
        {
            g_heroWorld->BallReturn(ball);
            PlayBungeeBallHitObjectFX();
        }
        g_heroWorld->BallDrawCords(ball);
    }
    else if (!g_heroWorld->BallIsWithinHoldTolerance(ball, at))
        g_heroWorld->BallRelease(ball);
    g_heroWorld->BallSetPlayerYaw(ball, frame ? frame->rot.angle : 0.0f);
}

void zQXPlayer::UpdateBombTolerance()
{
    if (!bombLink || g_heroWorld->BombMountState(bombLink) != kMountStateAttached)
        return;
    if (g_heroWorld->BombIsWithinMovementTolerance(bombLink, OffsetFrom(*this, bombRollOffset)))
        return;
    g_heroWorld->UnMountedBomb(bombLink); // which lets go of the hero's link
    bombMountTimer = kBombRemountDelay;
}

// --- Bones and facing -----------------------------------------------------------------------

void zQXPlayer::AfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                                  Math::Vector* scales, Math::Vector* translations, int bones)
{
    ApplySpinBoneModification(play, joints, rotations, scales, translations, bones);
    zCommonPlayer::AfterAnimMatrices(play, joints, rotations, scales, translations, bones);
}

void zQXPlayer::ApplySpinBoneModification(xAnimPlay*, Math::Matrix43* bones, Math::Quaternion*, Math::Vector*,
                                          Math::Vector*, int count)
{
    auto* spin = dynamic_cast<zQXSpinAttackShared*>(actionManager.GetAction(QX_ACTION_SPIN_ATTACK));
    // A model without the spinning bone keeps its bones (reported at Init).
    if (!spin || CurrentActionID() != QX_ACTION_SPIN_ATTACK || !bones || count <= kSpinBone)
        return;
    // Against the body's turn this frame, so that the spinning part turns on.
    const float turned = frame ? frame->rot.angle - frame->oldrot.angle : 0.0f;
    const float angle = xDangleClamp(spin->rotationOffset - turned);
    xMat4x3 bone;
    xMat4x3FromNGMatrix(&bone, bones[kSpinBone]);
    // A turn about the bone's own up axis: its left and forward rows rotate
    // within their plane, the up row and the position stay.
    xMat3x3 turn;
    xMat3x3RotY(&turn, angle);
    xMat4x3 out = bone;
    xMat3x3Mul(&out, &turn, &bone);
    out.pos = bone.pos;
    xMat4x3ToNGMatrix(bones[kSpinBone], &out);
    spin->rotationOffset = angle;
}

void zQXPlayer::SetFaceCamera(float angle)
{
    const World::xOGModel* model = Model();
    if (!model || !frame)
        return;
    // Toward the camera: its forward axis reversed, flat, turned by `angle`.
    const xMat4x3& cam = zViewportGetCamera(viewportIndex).camGroup.mat;
    xVec3 away = {-cam.at.x, 0.0f, -cam.at.z};
    xMat3x3 turn;
    xMat3x3RotY(&turn, angle);
    xVec3 wanted;
    xMat3x3RMulVec(&wanted, &turn, &away);
    wanted.y = 0.0f;
    wanted.NormalizeSafe();
    const xMat4x3& m = model->Mat;
    const float cosine = wanted.x * m.at.x + wanted.y * m.at.y + wanted.z * m.at.z;
    const float delta = xacos(cosine);
    const float side = wanted.x * m.left.x + wanted.y * m.left.y + wanted.z * m.left.z;
    frame->drot.angle += side <= 0.0f ? -delta : delta;
    frame->mode |= XENT_FRAME_ROT;
}
