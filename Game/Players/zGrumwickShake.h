// How a grabbed enemy is shaken: the remote's swing gesture (a sustained push
// of the accelerometer in one direction), its shake gesture (reversals a
// second per axis), and the shake manager that turns them into the offsets
// the grabbed enemy reads, with the automatic left-right shake of a fast
// shaker.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xVec3.h"
#include "Engine/System/Time.h"
#include "Game/Services/zGrumwickShakeService.h"

#include <cstdint>

class xEnt;
class zPlayerInput;

// What the animation shows, one value a frame.
enum grumwickState
{
    GRUMWICK_Hidden = 0,
    GRUMWICK_Idle = 1, // nothing special this frame
    GRUMWICK_Enter = 2,
    GRUMWICK_Exit = 3,
    GRUMWICK_Shake = 4,
    GRUMWICK_ShakeMiss = 5,
    GRUMWICK_ZapStun = 6,
    GRUMWICK_ZapHurt = 7,
    GRUMWICK_ZapMiss = 8,
};

// One entity shaken at a time for the whole game. The shooting player keeps a
// manager of its own (a separate instance), so its grabs and the villain's
// never share the entity.
class zGrumwickShakeManager : public zGrumwickShakeService
{
public:
    static constexpr float kAutoShakeFreq = 6.0f;     // x-reversals a second that start the automatic shake
    static constexpr float kAutoShakeReverse = 0.05f; // seconds without sideways motion before it reverses

    // `ent` becomes the entity being shaken, every other field cleared.
    bool StartShake(xEnt* ent, const xVec3& lookAt);
    void Reset() { currentEnt = nullptr; }
    // One frame: the swing direction `shakeDir` (may be null) and the
    // reversals a second `freq` (clamped to 2 per axis in place once a swing
    // moves the shake) move the swing position; a slam is remembered.
    void UpdateShake(xEnt* ent, const xVec3& lookAt, float dt, const xVec2* shakeDir, xVec2& freq, bool slam);
    bool IsBeingShaken(const xEnt* ent) const override { return ent && ent == currentEnt; }
    const zGrumwickShakeState& GetShakeState(const xEnt*) const override { return currentShakeState; }

    xEnt* currentEnt = nullptr;
    zGrumwickShakeState currentShakeState;
};

// The villain's manager; the shooting player's is g_shootingShakeManager.
extern zGrumwickShakeManager g_grumwickShakeManager;
extern zGrumwickShakeManager g_shootingShakeManager;

// A swing: the change of the accelerometer, damped, summed in x and y while
// the remote does not move along its length; a new swing starts when that sum
// outgrows the fastest one of late.
class zGrumwickSwingGesture
{
public:
    static constexpr float ACC_MAX = 3.3999f; // the accelerometer saturates beyond this (g)
    static constexpr float ACC_DAMP = 0.6f;
    static constexpr float DIR_VEC_DAMP = 0.93f;
    static constexpr float DIR_SPEED_DAMP = 0.98f;
    static constexpr float DIR_SPEED_MIN = 1.0f;
    static constexpr float DIR_VEC_CLAMP = 2.0f;

    // Every accelerometer record of the remote this frame; true when one of
    // them started a swing.
    bool Update(zPlayerInput* input);
    // One record; true when it started a swing.
    bool Update(const xVec3& acc);
    void Reset();

    xVec3 lastAcc{};
    xVec3 deltaAcc{};
    xVec3 dirVec2{};
    float dirSpeedMax2 = 0.0f;
    xVec2 swing2D{};
    int swing2Stability = -1; // samples since the last swing started; -1: none yet
    bool firstUpdate = true;
};

// Shakes: the accelerometer's departures beyond a threshold from its filtered
// value, counted per axis when their sign reverses, over the last second.
class zGrumwickShakeGesture
{
public:
    static constexpr int kRing = 20;
    static constexpr float kWindow = 1.0f; // seconds

    struct TweakParams
    {
        float ShakeAccelFilter = 0.01f;
        float ShakeThreshold = 1.0f;
    };

    // Every accelerometer record of the remote this frame, at the start-up clock.
    void Update(zPlayerInput* input);
    // One record at `now`.
    void Update(const xVec3& acc, System::Time now);
    // Entries older than the window dropped (at `now`).
    void Expire(System::Time now);
    void AddShake(int axis, System::Time time);
    // Per axis the reversals in the last second (entries less one).
    xVec2 GetShakeFreq() const;
    void Reset();

    TweakParams tweakParams;
    System::Time swingTimes[2][kRing] = {};
    uint32_t swingFirstIndex[2] = {};
    uint32_t swingCount[2] = {};
    float swingLastDir[2] = {};
    xVec3 filteredAcc{};
};
