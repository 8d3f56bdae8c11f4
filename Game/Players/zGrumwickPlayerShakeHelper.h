// The villain's pointer work: its tuning, the shake and stun energies with
// their restore delays, the zap delay and ammunition, where a zap into empty
// space ends, the single projectile's homing flight and the aim-assist target
// selector that keeps a target 0.5 s after the pointer leaves it.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Game/Players/zGrumwickShake.h"
#include "Platform/Physics/hkpRigidBody.h"

#include <cstdint>

class xBase;
class xEnt;
class hkpCollidable;
class zPlayer;
class zPlayerInput;
class zUIImage;
namespace FX {
class zFXSpawn;
}

struct zGrumwickShakeTweakParams
{
    float GrabTimeLimit = 5.0f;           // seconds
    float GrabMinTime = 0.5f;             // seconds
    float GrabMaxDistFromPlayer = 40.0f;
    float GrabOffscreenTimeLimit = 1.0f;  // seconds
    float GrabOutOfRangeTimeLimit = 0.5f; // seconds
    float GrabCollectibleGrabTime = 0.5f; // seconds
    uint32_t GrabSwingStability = 0;
    uint32_t GrabSlamStability = 0;
    float GrabSlamThreshold = -0.8660254f; // -cos 30 degrees
    float EnergyShakeDrainRate = 0.2f;     // per second
    float EnergyShakeRestoreDelay = 1.0f;  // seconds
    float EnergyShakeRestoreRate = 0.2f;   // per second
    float EnergyStunRestoreDelay = 0.0f;   // seconds
    float EnergyStunRestoreRate = 1.0f;    // per second
    float ZapDamageDelay = 0.5f;           // seconds
    int ZapDamageMaxAmmo = 9;
    float StunElectricArcTime = 0.33f;
    float DamageElectricArcTime = 0.33f;
    float StunDelayTime = 0.3f;
    float DamageDelayTime = 0.3f;
    float ZapIneffectiveArcRange = 20.0f;
    float AimAssistCastDistanceFromCamera = 50.0f;
    float AimAssistCastRadius = 0.0f;
    float AimAssistMaxScreenSpaceDistance = 0.05f;
    float AimAssistTrackingRate = 0.0f;
    float StickSensitivity = 4.0f;
    float StickSensitivityLeftMultiplier = 1.0f;
    float StickSensitivityRightMultiplier = 2.0f;
};

// HUD events to every "QX HUD Settings" object.
constexpr uint32_t kEventSetGrumwickShakeEnergy = 0xB1EB7C0F;
constexpr uint32_t kEventSetGrumwickStunEnergy = 0x8F1363D1;
constexpr uint32_t kQXHudSettingsType = 219;

// The energies (0..1), the zap delay and the ammunition.
struct zGrumwickShakeEnergy
{
    // One frame: an energy comes back at its rate once its delay has passed
    // (capped at 1); the zap delay counts down to 0.
    void Restore(const zGrumwickShakeTweakParams& tweak, float dt);
    // Shaking drains the shake energy (floored at 0) and restarts its delay;
    // the new energy goes to the HUD.
    void DecreaseShakeEnergy(float amount);
    // Rounds picked up, capped at the maximum; the HUD hears the new count.
    void CollectedAmmo(const zGrumwickShakeTweakParams& tweak, int count);
    // A grab needs energy for at least the shortest grab.
    bool CanGrab(const zGrumwickShakeTweakParams& tweak) const
    {
        return energyShake >= tweak.GrabMinTime * tweak.EnergyShakeDrainRate;
    }

    float energyShake = 1.0f;
    float energyShakeDelayTime = 0.0f; // seconds since the last drain
    float energyStun = 1.0f;
    float energyStunDelayTime = 0.0f; // seconds since the last stun
    int zapAmmo = 0;
    float zapDelayTime = 0.0f; // seconds until the next damage zap may fire
};

// Where a zap into empty space ends: where the camera ray leaves the sphere of
// `range` around the emitter, or, when the ray misses it, the sphere's point
// toward the ray's nearest point.
xVec3 zGrumwickIneffectiveZapPos(const xVec3& emitter, const xVec3& cam, const xVec3& dir, float range);

// The zap projectile's flight: 20 units a second at the start, 20 faster
// every second up to 40, toward an end point that follows its target.
struct zGrumwickProjectileFlight
{
    static constexpr float kStartSpeed = 20.0f;
    static constexpr float kSpeedGain = 20.0f; // per second
    static constexpr float kMaxSpeed = 40.0f;

    void Start(const xVec3& from, const xVec3& to)
    {
        currentPosition = from;
        endPosition = to;
        speed = kStartSpeed;
    }
    // One frame; true when it arrived (its position is then the end point).
    bool Step(float dt);

    xVec3 currentPosition{};
    xVec3 endPosition{};
    float speed = 0.0f;
};

// The aim-assist target: one listed candidate a frame, weighed by the hits
// the pointer's ray gives it; a hit of weight 8 becomes current at once and
// the current target stays 0.5 s after the hits stop.
// Hears when a collidable's body leaves the world and tells its owner to
// forget the object it stood for.
class zGrumwickTargetListener : public hkpEntityListener
{
public:
    ~zGrumwickTargetListener() override;
    void AddAsListener(const hkpCollidable* collidable);
    void RemoveAsListener(const hkpCollidable* collidable);
    virtual void RemoveTarget(xBase* base) = 0;

    void entityRemovedCallback(hkpEntity* entity) override;
    void entityDeletedCallback(hkpEntity* entity) override;

private:
    static constexpr int kMaxBodies = 4;
    hkpRigidBody* bodies_[kMaxBodies] = {};
};

class zGrumwickAimAssistTargetSelector : public zGrumwickTargetListener
{
public:
    static constexpr float kKeepTime = 0.5f; // seconds
    static constexpr uint32_t kMaxTargets = 1;

    void AddHit(hkpCollidable* collidable, xBase* base, float weight);
    void Update(float dt);
    void RemoveTarget(xBase* base) override;
    void Reset();

    struct TargetAndWeight
    {
        hkpCollidable* collidable;
        xBase* base;
        float weight;
        float accumWeights[1];
        uint32_t age;
    };

    uint32_t numTargets = 0;
    uint32_t currentFrame = 0;
    TargetAndWeight targets[kMaxTargets] = {};
    xBase* currentTarget = nullptr;
    hkpCollidable* currentTargetCollidable = nullptr;
    float currentTargetTime = 0.0f; // seconds since the current target was last the best
    bool currentTargetIsInTargetList = false;

private:
    void DropCurrent();
};

// The scene object a name's uid reference points at; null when none.
xBase* zGrumwickFindNamed(const char* name);

// Objects the pointer can aim at, by entity type.
constexpr uint32_t kPointerTypeNPCEntity = 56;
constexpr uint32_t kPointerTypeSimpleObject = 90;
constexpr uint32_t kPointerTypeFloatingCollectible = 109;
constexpr uint32_t kPointerTypeTiki = 161;

// The single zap projectile: flies from the emitter to its target (homing on
// the target's grab position), then deals a stun or damage hit there.
class zGrumwickProjectileManager : public zGrumwickTargetListener
{
public:
    struct Projectile
    {
        xBase* shooter = nullptr;
        const hkpCollidable* targetCollidable = nullptr;
        xBase* targetBase = nullptr;
        zGrumwickProjectileFlight flight;
        FX::zFXSpawn* fxSpawnPt = nullptr;
        bool damage = false;
        bool readyForCleanup = false;
    };

    // Ignored while one flies.
    void AddProjectile(xBase* shooter, const xVec3& from, const xVec3& to, const hkpCollidable* collidable,
                       xBase* target, bool damage);
    void Update(float dt);
    void RemoveTarget(xBase* base) override;
    void Reset();

    Projectile projectile;
    bool isProjectileActive = false;
    xBase* stunFXScript = nullptr;
    xBase* damageFXScript = nullptr;
    xBase* stunDoneFXScript = nullptr;
    xBase* damageDoneFXScript = nullptr;
};

// A colour of the indicator (bytes r, g, b, a).
struct zGrumwickColor
{
    uint8_t r, g, b, a;
    bool operator==(const zGrumwickColor&) const = default;
};

// The on-screen target indicator: a centre image at the pointer and four
// corners around the aim target, which blend to a new target over a tenth of
// a second, with colours that ease toward red (ammunition), blue (no
// ammunition, or a target that cannot be hurt) or white (no target).
class zGrumwickTargetIndicator
{
public:
    static constexpr zGrumwickColor RED{255, 50, 50, 255};
    static constexpr zGrumwickColor WHITE{255, 255, 255, 255};
    static constexpr zGrumwickColor BLUE{100, 255, 255, 255};

    void Reset();
    void Show();
    void Hide();
    // Positions in screen units (-1 .. 1, y up), sizes half extents.
    void Update(float dt, const xVec2& reticlePos, const xVec2& targetPos, const xVec2& targetSize,
                bool targetChanged, bool hasTarget, bool canDamage);
    // Each of r, g, b eased 30 % of the way to the goal (alpha kept).
    static void BlendColor(zGrumwickColor& c, const zGrumwickColor& goal, float keep);

    zUIImage* uiCenter = nullptr;
    zUIImage* uiTopLeft = nullptr;
    zUIImage* uiTopRight = nullptr;
    zUIImage* uiBottomLeft = nullptr;
    zUIImage* uiBottomRight = nullptr;
    bool foundAllImages = false;
    xVec2 oldTargetPos{}, blendedTargetPos{};
    float targetPosBlend = 1.0f;
    xVec2 oldTargetSize{}, blendedTargetSize{};
    zGrumwickColor reticleColor = WHITE;
    zGrumwickColor targetColor = WHITE;
    bool hasAmmo = false;
};

// Pieces both pointer helpers (the villain's and the shooting player's) use.
// "SetGrumwickAmmo" with the count, and the two energy bars, to the HUD.
void zGrumwickSendAmmo(int ammo);
void zGrumwickSendHudBars(const zGrumwickShakeEnergy& energy);
// The position of an object's model (an entity's or a collectible's); the
// origin without one.
xVec3 zPointerModelPosition(xBase* object);
// An event to a placed electric arc, and its end point; nothing without one.
void zGrumwickArcEvent(xBase* arc, uint32_t event);
void zGrumwickArcEnd(xBase* arc, const xVec3& end);
// A timer counting down; true the frame it passes below 0.
bool zGrumwickCountDown(float& timer, float dt);
bool zGrumwickOnScreen(int viewport, const xVec3& at);
// `rotation`'s axes placed at `at`.
xMat4x3 zGrumwickPlacedAt(const xMat4x3& rotation, const xVec3& at);
// One frame of shaking the grabbed `ent`: the shake energy drains at its rate
// and the swing and shake gestures move the entity through `manager`.
void zGrumwickShakeFrame(zGrumwickShakeManager& manager, xEnt* ent, const zGrumwickShakeTweakParams& tweak,
                         zGrumwickShakeEnergy& energy, zGrumwickSwingGesture& swingGesture,
                         zGrumwickShakeGesture& shakeGesture, zPlayerInput* input, const xVec3& camPos, float dt);
// A grab's clocks: its age, its time with the grab position off screen and
// its time beyond the grab distance from `referencePos` (seconds).
void zGrumwickGrabTimers(const zGrumwickShakeTweakParams& tweak, int viewport, const xVec3& grabPos,
                         const xVec3& referencePos, float dt, float& grabTime, float& grabOffscreenTime,
                         float& grabOutOfRangeTime);
// Whether a grab ends this frame: past the time limit (which also ends a pull
// in progress); otherwise with nothing held, the button let go (`letGo`, as the
// helper counts it), no energy, too long off screen or out of range, or the
// entity's grab flag lost - unless a pull is in progress (`pulling`).
bool zGrumwickGrabEnds(const zGrumwickShakeTweakParams& tweak, const zGrumwickShakeEnergy& energy, const xEnt* shakeEnt,
                       bool letGo, float grabTime, float grabOffscreenTime, float grabOutOfRangeTime, bool pulling);

// Everything the villain does with the remote, run once a frame by its player.
class zGrumwickPlayerShakeHelper
{
public:
    using TweakParams = zGrumwickShakeTweakParams;

    void Init(zPlayer* player);
    void Reset(zPlayer* player);
    // The frame. `parentPlayer` gives the reference frame (the camera's when
    // it is `player`); `emitterPos` may be null (the reference position).
    grumwickState Update(zPlayer* player, zPlayer* parentPlayer, float dt, const xVec3* emitterPos, bool canFire);
    void CollectedAmmo(int count);
    void DecreaseShakeEnergy(float amount) { energy.DecreaseShakeEnergy(amount); }

    bool canZap(xBase* object) const;
    static bool canDamage(xBase* object);
    bool isWithinRange(const xVec3& playerPos, xBase* object) const;
    static xVec3 GetGrabPos(xBase* object);
    grumwickState tryZap(zPlayer* player, xBase* target, const hkpCollidable* collidable, const xVec3& from,
                         const xVec3& to);
    // The pointer's frame: reticle positions, the aim ray and the aim target;
    // false when the pointer is off (the reticle is then zeroed).
    bool updateAimAssistReticle(zPlayerInput* input, int viewportIndex, const xVec3& playerPos, const xVec3& camPos,
                                float dt, bool& hit, xVec3& hitPos);
    // The grab and any pull let go; while the entity stays grabbable it is
    // kept but no longer shaken.
    void Release();

    TweakParams tweakParams;
    xEnt* shakeEnt = nullptr;
    const hkpCollidable* shakeEntCollidable = nullptr;
    xVec3 targettedPosition{};
    xBase* targettedCollectible = nullptr;
    float collectibleGrabTimer = 0.0f;
    bool hideReticle = false, prevHideReticle = true, reticleOffScreen = true;
    xVec3 grabPos{};
    float grabTime = 0.0f, grabOffscreenTime = 0.0f, grabOutOfRangeTime = 0.0f;
    zGrumwickShakeEnergy energy;
    xVec2 reticleActualPos{}, reticleAssistedPos{}, reticleAssistedSize{};
    xBase* aimAssistTarget = nullptr;
    // The placed electric arcs (scene objects of type 105) the player found.
    xBase* stunElectricArc = nullptr;
    float stunElectricArcTimer = 0.0f;
    xBase* damageElectricArc = nullptr;
    float damageElectricArcTimer = 0.0f;
    xBase* shakeElectricArc = nullptr;
    FX::zFXSpawn* shakeEffectSpawnPt = nullptr;
    xBase* shakeEffectFXScript = nullptr;
    zGrumwickAimAssistTargetSelector targetSelector;
    zGrumwickTargetIndicator targetIndicator;
    zGrumwickProjectileManager projectileManager;
    uint32_t raycastCycleCounter = 0;
    zGrumwickSwingGesture swingGesture;
    zGrumwickShakeGesture shakeGesture;

private:
    void Clear(zPlayer* player);
    void StartRumble(zPlayer* player, const char* name);
    void AimArcAt(const xVec3& at, const xMat4x3& camera);
};
