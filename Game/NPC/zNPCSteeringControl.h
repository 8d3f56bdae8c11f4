// Steering controls: the half of NPC movement that decides what the NPC wants.
// The steering component owns the body; each frame it asks its current control
// for an acceleration, lets the control rewrite the integrated velocity, and
// takes the control's heading rule and speed limits. A control builds its
// acceleration from prioritised contributions (wall, object and player
// avoidance, a goal term, wander) summed by an accumulator with a fixed budget,
// so that a strong avoidance term leaves little or nothing for the rest. This
// file holds the base with the shared contributions, the records the owners
// configure, and the simple kinds (stop, jump, float).
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class zNPCBase;
class zNPCEntity;
class zNPCSteering;
class zWallNetPositionXZ;
struct xMat3x3;

// Below this a magnitude, a length or a frame time counts as zero.
inline constexpr float kNPCSteeringTiny = 0.00001f;

// Where the steering component takes the wanted heading from. Records store it
// as a 32-bit value: with that underlying type any stored value is one the
// steering can hold (an unknown one turns the body as the default case does).
enum eHeadingCalcType : int32_t
{
    eHeadingCalcType_UsePreviousFrameHeading = 0,
    eHeadingCalcType_UseAcc = 1,
    eHeadingCalcType_UseVel = 2,
    eHeadingCalcType_UseVelNeg = 3,
    eHeadingCalcType_UseVelAcc = 4,
    eHeadingCalcType_UsePercTarget0 = 5,
    eHeadingCalcType_UsePercTargetClosest = 6,
    eHeadingCalcType_UseCustomDir = 7,
    eHeadingCalcType_UseCustomPos = 8,
    eHeadingCalcType_UseCustomCalculation = 9,
    END_eHeadingCalcType_UseENUM = 10,
};

// One contribution: a unit (or zero) direction and its magnitude (units/s²).
struct zNPCSteeringVec
{
    xVec3 dir{};
    float mag = 0.0f;
};

// How much acceleration a direction may have: a sphere (limitV.x every way) or
// an ellipsoid whose semi-axes are limitV in the NPC's local frame.
struct zNPCSteeringVecLimiter
{
    void Set(float a, float b, float c) { limitV.assign(a, b, c); }
    // The limit along `dir` (world) for a body turned by `frame`.
    float Get(const xVec3* dir, const xMat3x3* frame) const;

    xVec3 limitV{1.0f, 1.0f, 1.0f};
    int isSphere = 1;
};

// Sums contributions within a budget of magnitudes, earlier ones first.
struct zNPCSteeringAccumulator
{
    void Reset()
    {
        curAccumulatedVec = xVec3::m_Null;
        curAccumulatedMag = 0.0f;
    }
    // Adds what is left of the budget of v; true when the budget is spent.
    bool Accumulate(float maxMag, const zNPCSteeringVec* v);
    // A control's list of contributions: resets, then asks each term in turn
    // (a callable that writes a zNPCSteeringVec* and answers whether it did)
    // and adds what it writes, so earlier terms have first call on the budget.
    // Every term is asked even once the budget is spent: terms with state of
    // their own (wander's random draws, the arrive controller) advance every
    // frame alike. Answers the sum.
    template <class... Terms>
    const xVec3& Sum(float maxMag, Terms&&... terms)
    {
        Reset();
        zNPCSteeringVec contribution;
        const auto add = [&](auto&& term) {
            if (term(&contribution))
                Accumulate(maxMag, &contribution);
        };
        (add(terms), ...);
        return curAccumulatedVec;
    }

    xVec3 curAccumulatedVec{};
    float curAccumulatedMag = 0.0f;
};

// A destination: *pDest is the point in use; pDest points to `dest` (a fixed
// point) or to a live vector elsewhere (a moving target); null means none.
// Copies keep pDest as it is.
struct zNPCSteeringDest
{
    void SetFixed(const xVec3& p)
    {
        dest = p;
        pDest = &dest;
    }

    xVec3 dest{};
    xVec3* pDest = nullptr;
};

struct zWanderData
{
    xVec3 prevWanderDir{0.0f, 0.0f, 1.0f}; // carried between frames
    float wanderAcc = 5.0f;
    float wanderFOV = 0.5f;
    float wanderJitterPerSec = 10.0f;
    bool ignoreY = true;
    bool enabled = true;
};

struct zWallAvoidanceData
{
    float avoidanceMaxAcc = 24.0f;
    float avoidanceTime = 1.0f;    // seconds of travel probed ahead
    float avoidanceMinDist = 0.0f; // probed even when standing
    bool enabled = true;
};

struct zPlayerAvoidanceData
{
    float avoidanceAcc = 20.0f; // divided by the distance
    float avoidanceMaxAcc = 30.0f;
    float avoidanceMaxDist = 3.0f;
    bool ignoreY = true;
    bool enabled = false;
};

struct zObjectAvoidanceData
{
    float avoidanceMaxAcc = 20.0f;
    float avoidanceTime = 1.0f;
    float avoidanceMinDist = 0.0f;
    bool enabled = false;
};

// The base of every control kind. The steering component sets the four owner
// pointers while the control is current and clears them when it leaves.
class zNPCSteeringControl
{
public:
    virtual ~zNPCSteeringControl() = default;

    virtual void Enter(const zNPCSteeringControl* /*previous*/) {}
    virtual void Exit() {}
    // The caller passes a zero vector; the base adds nothing.
    virtual void CalculateAcc(xVec3* /*out*/, float /*dt*/) {}
    // True when `out` replaces the integrated velocity.
    virtual bool CalculateVelConstraints(const xVec3& /*previousVel*/, const xVec3& /*wantedVel*/, float /*dt*/,
                                         xVec3* /*out*/)
    {
        return false;
    }

    // The budget and an ellipsoid limiter with equal axes.
    void SetMaxAcc(float a);
    // The limiter = v (an ellipsoid), the budget its largest component.
    void SetMaxAcc(const xVec3& v);
    void SetCustomHeading(zNPCSteeringDest& d) { customHeading = d; }

    // The shared contributions; each answers whether it wrote `out`.
    bool GetWallAvoidanceAcc(zNPCEntity* entity, zWallNetPositionXZ* position, zWallAvoidanceData* data,
                             zNPCSteeringVec* out, float dt);
    bool GetWanderAcc(zNPCEntity* entity, zWanderData* data, zNPCSteeringVec* out, float dt);
    bool GetPlayerAvoidanceAcc(zNPCEntity* entity, zPlayerAvoidanceData* data, zNPCSteeringVec* out, float dt);
    bool GetObjectAvoidanceAcc(zNPCEntity* entity, zObjectAvoidanceData* data, zNPCSteeringVec* out, float dt,
                               const xVec3* destination);
    // The acceleration that corrects the body's velocity towards `desired`
    // within the limiter, by the control's movement style.
    bool GetVelCorrectionAcc(const xVec3& desired, const zNPCSteeringVecLimiter& limiter, zNPCSteeringVec* out,
                             float dt, bool ignoreY);
    // Slows the horizontal part of vel by decel (units/s²) over dt; Y kept.
    static bool ApplyFrictionVel(float decel, const xVec3& vel, float dt, xVec3* out);
    // The shared contributions for this control's body as terms of a list
    // (zNPCSteeringAccumulator::Sum).
    auto WallAvoidanceTerm(zWallAvoidanceData& data, float dt)
    {
        return [this, &data, dt](zNPCSteeringVec* out) {
            return GetWallAvoidanceAcc(npcEntity, wallNetPosition, &data, out, dt);
        };
    }
    auto WanderTerm(zWanderData& data, float dt)
    {
        return [this, &data, dt](zNPCSteeringVec* out) { return GetWanderAcc(npcEntity, &data, out, dt); };
    }
    auto PlayerAvoidanceTerm(zPlayerAvoidanceData& data, float dt)
    {
        return [this, &data, dt](zNPCSteeringVec* out) { return GetPlayerAvoidanceAcc(npcEntity, &data, out, dt); };
    }

    // The owning NPC's template movement style (0 when it has none).
    uint8_t TemplateMovementStyle() const;

    zNPCSteering* steering = nullptr;
    zNPCBase* npcBase = nullptr;
    zNPCEntity* npcEntity = nullptr;
    zWallNetPositionXZ* wallNetPosition = nullptr;

    eHeadingCalcType headingCalcType = eHeadingCalcType_UseAcc;
    zNPCSteeringDest customHeading;
    float speedLimitXZ = 8.0f; // units/s; also the goal terms' cruising speed
    float speedLimitY = 19.0f;
    bool gravityEnabled = true;
    bool forceApplyGravity = false; // gravity even while flying
    bool turnSpringEnabled = true;
    bool ignoreYComponent = true;
    uint8_t movementStyle = 0; // 0: correct the velocity directly; 1: turn and speed up or slow down
    float maxAcc = 0.0f;       // the accumulator's budget; each kind sets it
    zNPCSteeringVecLimiter accLimiter;
};

// Brings the NPC to rest: no acceleration, and the wanted velocity slowed
// horizontally by maxAcc per second.
class zNPCSteeringStopControl : public zNPCSteeringControl
{
public:
    zNPCSteeringStopControl();
    bool CalculateVelConstraints(const xVec3& previousVel, const xVec3& wantedVel, float dt, xVec3* out) override;
};

// Launches the NPC once per activation towards its destination (or straight
// up), then leaves the flight to gravity.
class zNPCSteeringJumpControl : public zNPCSteeringControl
{
public:
    zNPCSteeringJumpControl();
    void Enter(const zNPCSteeringControl* previous) override;
    void CalculateAcc(xVec3* out, float dt) override;

    // Nothing for null; otherwise a fixed destination.
    void SetDestination(const xVec3* p);
    // The launch velocity that rises apexHeight above the higher end.
    xVec3 GetJumpVelFromHeight(const xVec3& start, const xVec3& dest) const;
    // The launch velocity that crosses the distance at launchVelXZ.
    xVec3 GetJumpVelFromJumpVelXZ(const xVec3& start, const xVec3& dest) const;

    float apexHeight = 2.0f;
    float launchVelXZ = 5.0f;
    float maxLaunchVelY = 10.0f;
    zNPCSteeringDest destination;
    zNPCSteeringAccumulator accAccum;
    bool useHeight = true;
    bool jumped = false;

private:
    float Gravity() const;
};

// A constant acceleration without gravity, in full 3D.
class zNPCSteeringFloatControl : public zNPCSteeringControl
{
public:
    zNPCSteeringFloatControl();
    void Enter(const zNPCSteeringControl* previous) override;
    void CalculateAcc(xVec3* out, float dt) override;

    xVec3 floatAcc{};
};
