// The villain's energies, ammunition, empty-space zaps, projectile flight and
// aim-assist target.
#include "Game/Players/zGrumwickPlayerShakeHelper.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Engine/Util/StringHash.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>

namespace {

constexpr uint32_t kEventSetGrumwickAmmo = Util::EventId("SetGrumwickAmmo");

void SendHudFloat(uint32_t event, float value)
{
    unsigned char params[4];
    Endian::StoreBig(params, value);
    zEntEventAllOfType(nullptr, 0, event, reinterpret_cast<Sext::EventAny*>(params), sizeof params,
                       kHudSettingsType, FE_NO);
}

// One energy's frame: back at `rate` once `delay` has passed since it was used.
void RestoreEnergy(float& energy, float& sinceUsed, float delay, float rate, float dt)
{
    if (sinceUsed > delay)
        energy = std::min(energy + rate * dt, 1.0f);
    sinceUsed += dt;
}

} // namespace

void zGrumwickShakeEnergy::Restore(const zGrumwickShakeTweakParams& tweak, float dt)
{
    RestoreEnergy(energyShake, energyShakeDelayTime, tweak.EnergyShakeRestoreDelay, tweak.EnergyShakeRestoreRate, dt);
    RestoreEnergy(energyStun, energyStunDelayTime, tweak.EnergyStunRestoreDelay, tweak.EnergyStunRestoreRate, dt);
    if (zapDelayTime > 0.0f)
        zapDelayTime = std::max(zapDelayTime - dt, 0.0f);
}

void zGrumwickShakeEnergy::DecreaseShakeEnergy(float amount)
{
    energyShake = std::max(energyShake - amount, 0.0f);
    energyShakeDelayTime = 0.0f;
    SendHudFloat(kEventSetGrumwickShakeEnergy, energyShake);
}

void zGrumwickShakeEnergy::CollectedAmmo(const zGrumwickShakeTweakParams& tweak, int count)
{
    zapAmmo = std::min(zapAmmo + count, tweak.ZapDamageMaxAmmo);
    unsigned char params[2];
    Endian::StoreBig(params, static_cast<uint16_t>(zapAmmo));
    zEntEventAllOfType(nullptr, 0, kEventSetGrumwickAmmo, reinterpret_cast<Sext::EventAny*>(params), sizeof params,
                       kHudSettingsType, FE_NO);
}

xVec3 zGrumwickIneffectiveZapPos(const xVec3& emitter, const xVec3& cam, const xVec3& dir, float range)
{
    // |cam + t dir - emitter|^2 = range^2, a quadratic in t: the far root is
    // where the ray leaves the sphere.
    const xVec3 w = cam - emitter;
    float t1 = 0.0f, t2 = 0.0f;
    const int roots = xMathSolveQuadratic(dir.dot(dir), 2.0f * w.dot(dir), w.dot(w) - range * range, &t1, &t2);
    if (roots > 0)
        return cam + dir * (roots == 2 ? t2 : t1);
    xVec3 toward = w - dir * w.dot(dir);
    toward.safe_normalize({0.0f, 1.0f, 0.0f});
    return emitter + toward * range;
}

bool zGrumwickProjectileFlight::Step(float dt)
{
    const float step = speed * dt;
    const xVec3 d = endPosition - currentPosition;
    const float remaining = d.length();
    bool arrived = false;
    if (remaining <= step)
    {
        currentPosition = endPosition;
        arrived = true;
    }
    else
    {
        currentPosition += d * (step / remaining);
    }
    speed = std::min(speed + kSpeedGain * dt, kMaxSpeed);
    return arrived;
}

void zGrumwickAimAssistTargetSelector::AddHit(hkpCollidable* collidable, xBase* base, float weight)
{
    uint32_t i = 0;
    while (i < numTargets && targets[i].base != base)
        ++i;
    if (i == numTargets)
    {
        if (numTargets == kMaxTargets)
        {
            // Full: the newest hit takes the last entry's place.
            i = numTargets - 1;
            if (targets[i].base == currentTarget)
                currentTargetIsInTargetList = false;
        }
        else
        {
            ++numTargets;
        }
        targets[i] = {collidable, base, 0.0f, {0.0f}, 0};
        if (base == currentTarget)
            currentTargetIsInTargetList = true;
    }
    targets[i].accumWeights[currentFrame] += weight;
}

void zGrumwickAimAssistTargetSelector::Update(float dt)
{
    currentFrame = (currentFrame + 1) % 1;
    for (uint32_t i = 0; i < numTargets;)
    {
        TargetAndWeight& t = targets[i];
        t.weight = t.accumWeights[0];
        t.accumWeights[currentFrame] = 0.0f;
        if (t.weight == 0.0f)
        {
            if (t.base == currentTarget)
                currentTargetIsInTargetList = false;
            t = targets[--numTargets];
            continue;
        }
        ++t.age;
        ++i;
    }
    currentTargetTime += dt;
    int best = -1;
    for (uint32_t i = 0; i < numTargets; ++i)
    {
        const TargetAndWeight& t = targets[i];
        if ((t.age > 2 || t.weight > 7.0f) && (best < 0 || t.weight > targets[best].weight))
            best = static_cast<int>(i);
    }
    if (best >= 0)
    {
        currentTargetTime = 0.0f;
        if (targets[best].base != currentTarget)
        {
            currentTarget = targets[best].base;
            currentTargetCollidable = targets[best].collidable;
            currentTargetIsInTargetList = true;
            for (uint32_t i = 0; i < numTargets; ++i)
                if (static_cast<int>(i) != best)
                    targets[i].age = 0;
        }
    }
    else if (currentTarget && currentTargetTime > kKeepTime)
    {
        DropCurrent();
    }
}

void zGrumwickAimAssistTargetSelector::DropCurrent()
{
    currentTargetTime = 0.0f;
    currentTarget = nullptr;
    currentTargetCollidable = nullptr;
    currentTargetIsInTargetList = false;
    for (uint32_t i = 0; i < numTargets; ++i)
        targets[i].age = 0;
}

void zGrumwickAimAssistTargetSelector::RemoveTarget(xBase* base)
{
    for (uint32_t i = 0; i < numTargets; ++i)
    {
        if (targets[i].base == base)
        {
            targets[i] = targets[--numTargets];
            break;
        }
    }
    if (base && currentTarget == base)
        DropCurrent();
}

void zGrumwickAimAssistTargetSelector::Reset()
{
    *this = zGrumwickAimAssistTargetSelector{};
}
