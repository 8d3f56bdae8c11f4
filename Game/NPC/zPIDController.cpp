// The PID step shared by the scalar and the vector controllers.
#include "Game/NPC/zPIDController.h"

namespace {
// Below this a frame time or a weight counts as none (seconds).
constexpr float kTinyTime = 0.00001f;
} // namespace

template <class T>
void zPIDControllerBase<T>::Reset(float p, float i, float d)
{
    kP = p;
    kI = i;
    kD = d;
    for (int k = 0; k < kSamples; ++k)
    {
        errorsArray[k] = T{};
        dtArray[k] = 0.0f;
    }
    lastPos = -1;
    estimatedDestSpeed = T{};
}

template <class T>
void zPIDControllerBase<T>::Step(T& out, const T& goal, const T& value, float dt)
{
    const T e = value - goal;
    out = e * -kP;
    if (kI > 0.0f)
    {
        // Empty slots have a frame time of 0 and weigh nothing.
        float weight = dt;
        T sum = e * dt;
        for (int k = 0; k < kSamples; ++k)
        {
            weight += dtArray[k];
            sum += errorsArray[k] * dtArray[k];
        }
        if (weight > kTinyTime)
            out -= sum * (kI / weight);
    }
    if (kD > 0.0f && lastPos >= 0 && dt > kTinyTime)
        out -= (e - errorsArray[lastPos]) * (kD / dt);
    out += estimatedDestSpeed;
    lastPos = (lastPos + 1) % kSamples;
    errorsArray[lastPos] = e;
    dtArray[lastPos] = dt;
}

template class zPIDControllerBase<float>;
template class zPIDControllerBase<xVec3>;
