// The shooting player's pointer work: the villain's energies, grabs, shakes
// and collectible pulls, but aimed through the player's pointer markers with a
// reticle pulled toward targets by a sphere cast, zaps fired at once as
// electric arcs with direct combat damage (a damage mode that keeps its
// rounds and a stun mode), and grabs that need a full shake bar.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Game/Players/zGrumwickPlayerShakeHelper.h"

#include <cstdint>

class xBase;
class xEnt;
class zPlayer;
class zPlayerInput;
namespace FX {
class zFXSpawn;
}

enum shootingState
{
    SHOOTING_Hidden = 0,
    SHOOTING_Idle = 1,
    SHOOTING_Enter = 2,
    SHOOTING_Exit = 3,
    SHOOTING_Talk = 4,
    SHOOTING_Shake = 5,
    SHOOTING_ShakeMiss = 6,
    SHOOTING_ZapStun = 7,
    SHOOTING_ZapHurt = 8,
    SHOOTING_ZapMiss = 9,
};

// The shooting player's gestures and shake manager work as the villain's do;
// its manager is a separate instance (g_shootingShakeManager).
using zShootingSwingGesture = zGrumwickSwingGesture;
using zShootingShakeGesture = zGrumwickShakeGesture;
using zShootingShakeManager = zGrumwickShakeManager;

// The villain's tuning with the shooting player's values. The button lets a
// grab go at once (GrabMinTime 0 is not read: there is no shortest grab).
struct zShootingShakeTweakParams : zGrumwickShakeTweakParams
{
    zShootingShakeTweakParams()
    {
        GrabMinTime = 0.0f;
        GrabMaxDistFromPlayer = 50.0f;
        ZapDamageMaxAmmo = 6;
        ZapIneffectiveArcRange = 9.0f;
        AimAssistCastDistanceFromCamera = 10.0f;
        AimAssistCastRadius = 5.0f;
        AimAssistMaxScreenSpaceDistance = 0.4f;
        AimAssistTrackingRate = 25.0f;
        StickSensitivity = 2.0f;
    }

    float ZapDamageAmount = 1.0f;
    float MaxRayCastDistance = 100.0f;
};

// Objects the shooting player can aim at besides the villain's.
constexpr uint32_t kPointerTypePlatform = 86;

class zShootingPlayerShakeHelper
{
public:
    using TweakParams = zShootingShakeTweakParams;

    void Init(zPlayer* player);
    void Reset(zPlayer* player);
    // The frame. `parentPlayer` gives the reference frame (the camera's when
    // it is `player`); `emitterPos` may be null (the reference position).
    shootingState Update(zPlayer* player, zPlayer* parentPlayer, float dt, const xVec3* emitterPos, bool canFire);
    void DecreaseShakeEnergy(float amount) { energy.DecreaseShakeEnergy(amount); }

    bool canZap(xBase* object) const;
    bool isWithinRange(const xVec3& playerPos, xBase* object) const;
    static xVec3 GetGrabPos(xBase* object);
    // A zap fired at once: damage (needs a round, which it keeps, and the zap
    // delay passed) or stun (needs a full stun bar); ZapMiss otherwise.
    shootingState tryZap(zPlayer* player, xBase* target, const xVec3& targetPos);
    // The reticle: the pointer, pulled toward the nearest target of a sphere
    // cast and tracked smoothly; false when the pointer is off (it is then
    // zeroed).
    bool updateAimAssistReticle(zPlayerInput* input, int viewportIndex, const xVec3& playerPos, const xVec3& camPos,
                                float dt);
    // The grab button pressed on a grabbable entity: a full shake bar and a
    // free shake manager start the grab (Shake), else ShakeMiss.
    shootingState TryGrab(xEnt* ent, const xMat4x3& camera, bool canFire);
    // The fire button pressed on a floating collectible: it turns unhappy at
    // once and is collected when the pull's time is up.
    shootingState PullCollectible(xBase* collectible, const xMat4x3& camera);
    // The grab and any pull let go; while the entity stays grabbable it is
    // kept but no longer shaken.
    void Release();

    TweakParams tweakParams;
    xEnt* shakeEnt = nullptr;
    xBase* targettedBase = nullptr; // what the aiming ray rests on
    xVec3 targettedPosition{};
    xBase* targettedCollectible = nullptr;
    float collectibleGrabTimer = 0.0f; // seconds
    bool hideReticle = false, prevHideReticle = true, reticleOffScreen = true;
    xVec3 grabPos{};
    float grabTime = 0.0f, grabOffscreenTime = 0.0f, grabOutOfRangeTime = 0.0f; // seconds
    zGrumwickShakeEnergy energy;
    bool inDamageMode = true;
    // Screen units (-1 .. 1, y up).
    xVec2 reticleActualPos{}, reticleGoalPos{}, reticleAssistedPos{};
    xBase* stunElectricArc = nullptr;
    float stunElectricArcTimer = 0.0f;
    xBase* damageElectricArc = nullptr;
    float damageElectricArcTimer = 0.0f;
    xBase* shakeElectricArc = nullptr;
    FX::zFXSpawn* shakeEffectSpawnPt = nullptr;
    xBase* shakeEffectFXScript = nullptr;
    zShootingSwingGesture swingGesture;
    zShootingShakeGesture shakeGesture;
    // The player's own probe, which the aiming ray passes through.
    const void* ownPhantom = nullptr;

private:
    void Clear(zPlayer* player);
    void StartShakeEffect(const xVec3& at, const xMat4x3& camera);
};
