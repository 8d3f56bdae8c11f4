// PID controllers that turn a current value and a goal into a command: a scalar
// form and a vector form (component-wise) with one shared update. The integral
// term is the time-weighted mean of the current error and the last 16 stored
// ones, so it cannot wind up; the derivative is taken against the newest stored
// error. A feed-forward (the goal's expected speed) is added to every output.
#pragma once

#include "Core/x/xVec3.h"

template <class T>
class zPIDControllerBase
{
public:
    static constexpr int kSamples = 16;

    // Sets the gains, empties the ring and clears the feed-forward.
    void Reset(float p, float i, float d);

    T errorsArray[kSamples]{};
    float dtArray[kSamples]{}; // seconds each stored error was measured over
    int lastPos = -1;          // newest sample; -1 while the ring is empty
    float kP = 0.0f, kI = 0.0f, kD = 0.0f;
    T estimatedDestSpeed{};

protected:
    void Step(T& out, const T& goal, const T& value, float dt);
};

class zPIDController : public zPIDControllerBase<float>
{
public:
    void SetEstimatedDestSpeed(float speed) { estimatedDestSpeed = speed; }
    void Update(float& out, float goal, float value, float dt) { Step(out, goal, value, dt); }
};

class zPIDController3 : public zPIDControllerBase<xVec3>
{
public:
    void Update(xVec3& out, const xVec3* goal, const xVec3* value, float dt) { Step(out, *goal, *value, dt); }
};

extern template class zPIDControllerBase<float>;
extern template class zPIDControllerBase<xVec3>;
