// Particle-system instances and the module's scene tables and frame update.
#include "Game/Effects/zFXParticleInstance.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Game/Effects/NumberPool.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Game/Frame/zViewport.h"

#include <algorithm>
#include <cmath>

namespace FX::Particles {

namespace InstanceLocal {

SystemInstance** sInstances = nullptr;
generator_data* sInstanceDataPool = nullptr;
uint32_t sMaxSystems = 0;
NumberPool sNumberPool;
float sDefaultParticleEmitCullDistance = 0.0f;

// Some active viewport's camera lies within `distance` of p.
bool CameraWithin(const xVec3& p, float distance)
{
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        const Graphics::Viewport* viewport = zViewportGetIsActive(i) ? zViewportGet3DViewport(i) : nullptr;
        if (!viewport)
            continue;
        const Math::Vector eye = viewport->cameraMat.GetPos();
        const xVec3 d = {eye.data[0] - p.x, eye.data[1] - p.y, eye.data[2] - p.z};
        if (d.length2() <= distance * distance)
            return true;
    }
    return false;
}

} // namespace InstanceLocal

using namespace InstanceLocal;

namespace {

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

} // namespace

void SumAccelerations(const Sext::ParticleData::UpdateData::MotionData& motion, bool worldSpace, xVec3& dir,
                      float& magnitude)
{
    dir = {0, 0, 0};
    magnitude = 0.0f;
    for (uint32_t i = 0; i < motion.AccelerationSystems.size(); ++i)
    {
        const auto& entry = motion.AccelerationSystems[i];
        if (entry.WorldSpace.get() != worldSpace)
            continue;
        xVec3 v = Vec(entry.Direction);
        v.NormalizeSafe();
        dir = v * entry.Magnitude.get() + dir * magnitude;
        magnitude = dir.NormalizeSafe();
    }
}

SystemInstance::SystemInstance(zFXParticleSystem* system) : mSystem(system)
{
    mBaseTransform.transform = g_I3;
    if (system && system->mAsset)
    {
        SetCulling(system->mAsset->ParticleEmitterParameters.Culling);
        CreateMotionSystems();
    }
}

namespace MotionSystems {

bool Collision::DoesCollide(const xVec3& loc) const
{
    const xVec3 d = loc - mCenter;
    switch (mShape)
    {
    case kSphere: return d.length2() < mRadiusSq;
    case kBox: return std::fabs(d.x) < mSize.x && std::fabs(d.y) < mSize.y && std::fabs(d.z) < mSize.z;
    default: return d.dot(mSize) < 0.0f;
    }
}

bool Collision::GetNormal(xVec3& out, const xVec3& pos) const
{
    switch (mShape)
    {
    case kSphere:
        out = pos - mCenter;
        out.NormalizeSafe();
        return true;
    case kPlane: out = mSize; return true;
    default: return false;
    }
}

} // namespace MotionSystems

void SystemInstance::CreateMotionSystems()
{
    const auto& motion = mSystem->mAsset->ParticleData.Update.Motion;
    SumAccelerations(motion, false, mLocalAccelDir, mLocalAccelMagnitude);
    mAttractorSystems.clear();
    for (uint32_t i = 0; i < motion.Attractors.size(); ++i)
    {
        const auto& entry = motion.Attractors[i];
        mAttractorSystems.push_back({{0, 0, 0}, Vec(entry.Offset), entry.Strength.get(), 0.0f});
    }
    mVortexSystems.clear();
    for (uint32_t i = 0; i < motion.VortexSystems.size(); ++i)
    {
        const auto& entry = motion.VortexSystems[i];
        xVec3 direction = Vec(entry.Axis);
        direction.NormalizeSafe();
        mVortexSystems.push_back({{0, 0, 0}, Vec(entry.Offset), direction, Vec(entry.Axis), entry.Strength.get(), 0.0f,
                                  entry.WorldSpace.get()});
    }
    // Only the first eleven fit the particles' flags; the world and rain
    // shapes (collisions with the level's geometry) are not built.
    mCollisionSystems.clear();
    const uint32_t collisions = std::min<uint32_t>(motion.CollisionSystems.size(), MotionSystems::Collision::kMaxSystems);
    for (uint32_t i = 0; i < collisions; ++i)
    {
        const auto& entry = motion.CollisionSystems[i];
        const int32_t shape = entry.Shape.get();
        if (shape < MotionSystems::Collision::kSphere || shape > MotionSystems::Collision::kPlane)
            continue;
        MotionSystems::Collision c{};
        c.mShape = shape;
        c.mSize = Vec(entry.Size);
        c.mRadius = c.mSize.x;
        c.mRadiusSq = c.mRadius * c.mRadius;
        if (shape == MotionSystems::Collision::kPlane)
            c.mSize.NormalizeSafe();
        c.mOffset = Vec(entry.Offset);
        c.mCenter = c.mOffset;
        c.mPercent = entry.Percent.get();
        c.mFlagTestedMarked = 1u << (10 + 2 * i);
        c.mFlagFinished = 2u << (10 + 2 * i);
        c.mIsWorldOffset = entry.WorldOffset.get();
        c.mAgeExact = entry.AgeExact.get();
        c.mAgeRemaining = entry.AgeRemaining.get();
        c.mAgeFactor = entry.AgeFactor.get();
        c.mBounceType = entry.BounceType.get();
        c.mDirectionFactor = entry.DirectionFactor.get();
        c.mEnergyLoss = entry.EnergyLoss.get();
        if (c.mDirectionFactor < 0.0f || c.mDirectionFactor > 1.0f)
            c.mEnergyLoss /= 2.0f * std::fabs(c.mDirectionFactor);
        mCollisionSystems.push_back(c);
    }
}

SystemInstance::~SystemInstance()
{
    if (mIsRegistered)
        UnregisterSelf();
}

generator_data* SystemInstance::Data() const
{
    return InstanceData(mPoolIdx);
}

void SystemInstance::RegisterSelf()
{
    mIsRegistered = true;
    mPoolIdx = sInstances ? sNumberPool.Get() : 0;
    if (mPoolIdx == 0)
        return;
    sInstances[mPoolIdx] = this;
    sInstanceDataPool[mPoolIdx] = generator_data{};
    sInstanceDataPool[mPoolIdx].mTurbulenceIndex = static_cast<int16_t>(((xrand_GenRandInt32() & 0xFFFFu) * 250u) >> 16);
}

void SystemInstance::UnregisterSelf()
{
    mIsRegistered = false;
    if (mPoolIdx != 0 && sInstances)
    {
        sInstances[mPoolIdx] = nullptr;
        sNumberPool.Release(mPoolIdx);
    }
    mPoolIdx = 0;
}

void SystemInstance::SetRunning(bool on)
{
    if (on && (!mIsRegistered || mPoolIdx == 0))
        return;
    if (on != mIsEmitting)
    {
        mIsEmitting = on;
        if (on)
        {
            mIsRunning = true;
            mEmitAccumulator = 1.0f;
            mRateLifeTime = 0.0f;
            if (generator_data* data = Data())
            {
                data->mKillAll = false;
                data->mParticlesAlive = 0;
            }
        }
    }
    if (!mIsEmitting && mIsRunning && mSystem && mSystem->mAsset->ParticleData.Emit.Lifetime.Base.get() == 0.0f)
        KillAll();
}

void SystemInstance::KillAll()
{
    if (!mIsRegistered)
        return;
    if (generator_data* data = Data())
        data->mKillAll = true;
}

void SystemInstance::PreloadUpdate(float dt)
{
    Update(dt, false);
    const generator_data* data = Data();
    if (data && data->mParticlesAlive > 0 && mSystem)
        xParticleBatchPreload(mSystem->mBatchSysID, dt);
}

void SystemInstance::SetCulling(const Sext::CullingData& culling)
{
    if (culling.cullPriority.get() > mUseCullPriority)
    {
        mUseCullDistance = culling.cullDistance.get();
        mUseCullPriority = culling.cullPriority.get();
    }
}

void SystemInstance::Update(float dt, bool cull)
{
    if (!mIsRunning || !mSystem)
        return;
    generator_data* data = Data();
    if (data)
    {
        if (mBaseTransform.dPos)
        {
            data->mDPos = *mBaseTransform.dPos;
            data->mDPosScale = mBaseTransform.dPosScale;
        }
        else
        {
            data->mDPosScale = 0.0f;
        }
        const xVec3 local = mLocalAccelDir * mLocalAccelMagnitude;
        xMat3x3RMulVec(&data->mAccelDir, &mBaseTransform.transform, &local);
    }
    const xVec3& at = mBaseTransform.transform.pos;
    for (MotionSystems::Attractor& a : mAttractorSystems)
    {
        a.mLocation = a.mOffset + at;
        a.mFrameStrength = a.mStrength * dt;
    }
    for (MotionSystems::Collision& c : mCollisionSystems)
    {
        if (!c.mIsWorldOffset)
            c.mCenter = c.mOffset + at;
    }
    for (MotionSystems::Vortex& v : mVortexSystems)
    {
        v.mLocation = v.mOffset + at;
        v.mFrameStrength = v.mStrength * dt;
        if (!v.mWorldSpace)
            xMat3x3RMulVec(&v.mDirection, &mBaseTransform.transform, &v.mOriginalDirection);
    }
    if (mIsEmitting)
    {
        bool culled = false;
        if (cull && !zGameCinematicRunning())
        {
            const float distance = mUseCullDistance < 0.0f ? sDefaultParticleEmitCullDistance : mUseCullDistance;
            culled = mIsParentCulled || !CameraWithin(mBaseTransform.transform.pos, distance);
        }
        const auto& emit = mSystem->mAsset->ParticleData.Emit;
        if (culled && emit.Burst.get() && emit.Lifetime.Base.get() != 0.0f)
        {
            mIsEmitting = false;
            mIsRunning = false;
        }
        else if (!culled || emit.Burst.get())
        {
            mSystem->Update(this, dt);
        }
    }
    else if (!data || data->mParticlesAlive <= 0)
    {
        mIsRunning = false;
    }
}

void SceneEnter(uint32_t systems, float defaultCullDistance)
{
    sDefaultParticleEmitCullDistance = defaultCullDistance;
    sMaxSystems = systems + 1024;
    sInstances = static_cast<SystemInstance**>(
        xMemAlloc(Memory::GlobalHeap, (sMaxSystems + 1) * sizeof(SystemInstance*), 0, eMemMgrTag_Particle));
    sInstanceDataPool = static_cast<generator_data*>(
        xMemAlloc(Memory::GlobalHeap, (sMaxSystems + 1) * sizeof(generator_data), 0, eMemMgrTag_Particle));
    if (!sInstances || !sInstanceDataPool)
    {
        sInstances = nullptr;
        sInstanceDataPool = nullptr;
        sMaxSystems = 0;
    }
    sNumberPool.SetSize(sMaxSystems);
    Locator::zFXParticleLocator::scene_enter();
}

void SceneExit()
{
    Locator::zFXParticleLocator::scene_exit();
    sNumberPool.Clear();
    sInstances = nullptr;
    sInstanceDataPool = nullptr;
    sMaxSystems = 0;
}

void Update(float dt)
{
    for (uint32_t slot = 1; sInstances && slot <= sMaxSystems; ++slot)
    {
        if (SystemInstance* instance = sInstances[slot])
            instance->Update(dt, true);
    }
}

SystemInstance* InstanceAt(uint32_t slot)
{
    return sInstances && slot >= 1 && slot <= sMaxSystems ? sInstances[slot] : nullptr;
}

generator_data* InstanceData(uint32_t slot)
{
    return sInstanceDataPool && slot >= 1 && slot <= sMaxSystems ? &sInstanceDataPool[slot] : nullptr;
}

uint32_t MaxSystems()
{
    return sMaxSystems;
}

} // namespace FX::Particles
