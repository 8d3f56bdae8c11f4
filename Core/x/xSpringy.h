// Critically damped springs that pull a value towards a goal: on a float, on an
// angle (the shorter way round) and on a vector. Cameras and steering keep them
// as members. The spring's state is the offset goal - current; mVelocity is the
// rate of change of that offset (the opposite sign of the motion of mCurrent).
#pragma once

#include "Core/x/xVec3.h"

struct xSpringy
{
    float mResponse; // stiffness k, 1/seconds
};

struct xSpringyF32 : xSpringy
{
    xSpringyF32();
    xSpringyF32(const xSpringyF32&) = default;
    // Copies everything but the destination's mVelocitySaveMax, which keeps
    // measuring the destination.
    xSpringyF32& operator=(const xSpringyF32& other);

    // mCurrent at the goal, at rest.
    void Reset();
    // Advances dt seconds.
    void Update(float dt);

    float mVelocitySaveMax; // largest |mVelocity| seen by Update, before the limit
    float mVelocityMax;     // speed limit; 0 = none
    float mVelocity;
    float mGoal;
    float mCurrent;

protected:
    // The spring step on the offset x, with the speed measured and limited.
    void Step(float& x, float dt);
};

// The spring on an angle in radians: it follows the shorter way round and keeps
// mCurrent in [0, 2 pi).
struct xSpringyAngle : xSpringyF32
{
    void Update(float dt);
};

struct xSpringyVec3 : xSpringy
{
    xSpringyVec3();

    void Reset();
    void SetGoal(float x, float y, float z);
    // Advances dt seconds; no speed limit.
    void Update(float dt);

    xVec3 mVelocity;
    xVec3 mGoal;
    xVec3 mCurrent;
};
