// The springs step their offset from the goal with the closed-form critically
// damped step (xDampSpring).
#include "Core/x/xSpringy.h"

#include "Core/x/xMath.h"

#include <cmath>

xSpringyF32::xSpringyF32()
    : xSpringy{10.0f}, mVelocitySaveMax(0.0f), mVelocityMax(0.0f), mVelocity(0.0f), mGoal(0.0f), mCurrent(0.0f)
{
    Reset();
}

// The defaulted copy constructor does take over the peak speed; only assignment leaves it out.
xSpringyF32& xSpringyF32::operator=(const xSpringyF32& other)
{
    mResponse = other.mResponse;
    mVelocityMax = other.mVelocityMax;
    mVelocity = other.mVelocity;
    mGoal = other.mGoal;
    mCurrent = other.mCurrent;
    return *this;
}

void xSpringyF32::Reset()
{
    mCurrent = mGoal;
    mVelocity = 0.0f;
}

void xSpringyF32::Step(float& x, float dt)
{
    // The speed measured is the one left by the previous step, so a peak made by this call is
    // recorded at the next one.
    const float speed = std::fabs(mVelocity);
    if (speed > mVelocitySaveMax)
        mVelocitySaveMax = speed;
    // The limit acts on the speed going into the step, and copysign keeps its direction.
    if (mVelocityMax != 0.0f && speed > mVelocityMax)
        mVelocity = std::copysign(mVelocityMax, mVelocity);
    xDampSpring(x, mVelocity, dt, mResponse);
}

void xSpringyF32::Update(float dt)
{
    // Moving mGoal between updates changes this offset but leaves mVelocity alone, so the motion
    // carries on without a restart.
    float x = mGoal - mCurrent;
    Step(x, dt);
    mCurrent = mGoal - x;
}

void xSpringyAngle::Update(float dt)
{
    // With the goal at 0.1 and mCurrent at 6.2 the raw difference is -6.1; wrapped it is about
    // 0.18, a short move forward through 2 pi.
    float x = xDangleClamp(mGoal - mCurrent);
    Step(x, dt);
    mCurrent = xAngleClamp(mGoal - x);
}

xSpringyVec3::xSpringyVec3() : xSpringy{10.0f}, mVelocity{}, mGoal{}, mCurrent{}
{
    Reset();
}

void xSpringyVec3::Reset()
{
    mCurrent = mGoal;
    mVelocity = xVec3::m_Null;
}

void xSpringyVec3::SetGoal(float x, float y, float z)
{
    mGoal.assign(x, y, z);
}

void xSpringyVec3::Update(float dt)
{
    // The three axes share one response and one dt, so the exponential is computed once.
    const float decay = std::exp(-mResponse * dt);
    xVec3 x = mGoal - mCurrent;
    xDampSpring(x.x, mVelocity.x, dt, mResponse, decay);
    xDampSpring(x.y, mVelocity.y, dt, mResponse, decay);
    xDampSpring(x.z, mVelocity.z, dt, mResponse, decay);
    mCurrent = mGoal - x;
}
