// Particle-system instances and the module's scene tables and frame update.
#include "Game/Effects/zFXParticleInstance.h"

#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/NumberPool.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Game/Effects/zFXParticleTurbulence.h"
#include "Game/Frame/zViewport.h"

#include <algorithm>
#include <cmath>

namespace FX::Particles {

namespace InstanceLocal {

// Keeps a scene-wide table of live instances and, under the same slot number, the data their
// particles read back. SceneEnter sizes both tables and must come before registration;
// RegisterSelf then takes a slot, and slot 0 means none was had. SetRunning starts an instance,
// and the frame Update walks the slots so that each running instance refreshes its slot data,
// moves its motion systems to the emitter and hands emission to its zFXParticleSystem. Switching
// off stops emission, while the instance keeps running until its slot counts no live particles.
SystemInstance** sInstances = nullptr;
generator_data* sInstanceDataPool = nullptr;
uint32_t sMaxSystems = 0;
NumberPool sNumberPool;
// Stands in for an instance's own cull distance while that is negative, as it is until SetCulling
// takes one.
float sDefaultParticleEmitCullDistance = 0.0f;

} // namespace InstanceLocal

using namespace InstanceLocal;

namespace {

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

} // namespace

// Folds the entries into a running vector, renormalised after each step. Unit x with magnitude 3,
// then unit y with magnitude 4, gives (3, 4, 0), so dir ends as (0.6, 0.8, 0) and magnitude as 5.
// With no entry of the wanted space both stay zero.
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

namespace MotionSystems {

Attach::Attach(const Sext::ParticleData::UpdateData::AttachSystem& entry)
    : mEntity(nullptr),
      mDelay(entry.Delay.get()),
      mInvMaxDistance(1.0f / entry.MaxDistance.get()),
      mWobbleAmount(entry.WobbleAmount.get())
{
    const uint64_t uid = entry.Entity.Get();
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    // An entity that lacks the attach interface gives null here, and Update then follows the
    // emitter's own position.
    mEntity = handle ? dynamic_cast<xEffectAttachIntf*>(handle->entity) : nullptr;
    const float min = entry.CurveMin.get(), max = entry.CurveMax.get();
    SetupCurve(mCurve, entry.Curve.Get(), min, max, min == max ? 1 : 256);
}

void Attach::Follow(const xVec3& position)
{
    if (mInitialized)
    {
        // The newest entry goes in; a full queue drops its oldest.
        if (mQueueSize == kQueueSize)
            mQueueStart = (mQueueStart + 1) % kQueueSize;
        else
            ++mQueueSize;
        // The queue holds movements, not positions. When full with start 511, the start wraps to 0
        // and the write lands on 511, the place of the entry just dropped.
        mPositionPool[(mQueueStart + mQueueSize - 1) % kQueueSize] = position - mLastPos;
        // Adding the movement from mTrailIdx frames back makes mTrailDiff the path from mStartPos
        // to where the target was that many frames ago. Until the queue is long enough the trail
        // rests at the start.
        if (mQueueSize > mTrailIdx)
            mTrailDiff += Back(mTrailIdx);
    }
    else
    {
        mStartPos = position;
        mTrailDiff = {0, 0, 0};
        // The delay is counted in updates at 60 per second, so 0.5 s lags 30 entries. A NaN fails
        // the test below and gives 0.
        const float frames = 60.0f * mDelay;
        // Held to what the queue can lag (a damaged delay can be anything).
        mTrailIdx = frames > 0.0f ? static_cast<uint32_t>(std::min(frames, static_cast<float>(kQueueSize))) : 0;
        mInitialized = true;
    }
    mLastPos = position;
    mCurrentDiff = mLastPos - mStartPos;
}

// The next Follow takes its position as a new start and resets the trail sums, so a jump made in
// between is not queued as movement.
void Attach::Clear()
{
    mInitialized = false;
    mQueueStart = 0;
    mQueueSize = 0;
}

// Needs i below mQueueSize; beyond that it reads entries that were never queued or are already
// dropped.
const xVec3& Attach::Back(uint32_t i) const
{
    return mPositionPool[(mQueueStart + mQueueSize - 1 - i) % kQueueSize];
}

} // namespace MotionSystems

SystemInstance::SystemInstance(zFXParticleSystem* system) : mSystem(system)
{
    mBaseTransform.transform = g_I3;
    if (system && system->mAsset)
    {
        SetCulling(system->mAsset->ParticleEmitterParameters.Culling);
        CreateMotionSystems();
    }
}


// Clears each list before filling it, so it can be run again. Locations and frame strengths stay
// zero until Update sets them.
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
    // Only the first eleven fit the particles' flags.
    mCollisionSystems.clear();
    const uint32_t collisions = std::min<uint32_t>(motion.CollisionSystems.size(), MotionSystems::Collision::kMaxSystems);
    for (uint32_t i = 0; i < collisions; ++i)
        mCollisionSystems.emplace_back(motion.CollisionSystems[i], i);
    mAttachSystem.reset();
    if (motion.AttachSystems.size() > 0)
        mAttachSystem = std::make_unique<MotionSystems::Attach>(motion.AttachSystems[0]);
}

void SystemInstance::CheckReset()
{
    if (mAttachSystem)
        mAttachSystem->Clear();
}

// Without this the table would keep a pointer to a destroyed instance, and the frame update would
// call it.
SystemInstance::~SystemInstance()
{
    if (mIsRegistered)
        UnregisterSelf();
}

generator_data* SystemInstance::Data() const
{
    return InstanceData(mPoolIdx);
}

// With no slot to be had the instance still counts as registered, but SetRunning refuses to start
// it. Unregister before calling again, or the earlier slot stays taken.
void SystemInstance::RegisterSelf()
{
    mIsRegistered = true;
    mPoolIdx = sInstances ? sNumberPool.Get() : 0;
    if (mPoolIdx == 0)
        return;
    sInstances[mPoolIdx] = this;
    sInstanceDataPool[mPoolIdx] = generator_data{};
    // Scales 16 random bits to 0..249: 32768 gives 125 and 65535 gives 249. Instances thus begin
    // at differing turbulence indices.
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

// Switching on needs a slot. Switching off clears mIsEmitting but leaves mIsRunning set, so Update
// goes on serving the particles still alive.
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
                // A kill still pending from the previous run would otherwise take the new
                // particles too.
                data->mKillAll = false;
                data->mParticlesAlive = 0;
            }
        }
    }
    // Systems with a base emit lifetime of 0 lose their particles at once when switched off;
    // others let them finish.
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
    SetCulling(culling.cullDistance.get(), culling.cullPriority.get());
}

// An equal priority keeps the earlier setting. The starting priority is -2147483647, so a value
// must lie above that to be taken.
void SystemInstance::SetCulling(float distance, int32_t priority)
{
    if (priority > mUseCullPriority)
    {
        mUseCullDistance = distance;
        mUseCullPriority = priority;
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
            // A zero scale cancels the movement left in mDPos from an earlier frame.
            data->mDPosScale = 0.0f;
        }
        // The local acceleration is turned by the emitter's rotation every frame, so it follows an
        // emitter that turns.
        const xVec3 local = mLocalAccelDir * mLocalAccelMagnitude;
        xMat3x3RMulVec(&data->mAccelDir, &mBaseTransform.transform, &local);
        if (mSystem->mTurbulence)
            data->mTurbulenceIndex = mSystem->mTurbulence->NextIndex(data->mTurbulenceIndex);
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
            c.UpdateLocation(at);
    }
    for (MotionSystems::Vortex& v : mVortexSystems)
    {
        v.mLocation = v.mOffset + at;
        v.mFrameStrength = v.mStrength * dt;
        if (!v.mWorldSpace)
            xMat3x3RMulVec(&v.mDirection, &mBaseTransform.transform, &v.mOriginalDirection);
    }
    if (mAttachSystem)
    {
        const xMat4x3* followed = mAttachSystem->mEntity ? mAttachSystem->mEntity->GetAttachMat() : nullptr;
        mAttachSystem->Follow(followed ? followed->pos : at);
    }
    if (mIsEmitting)
    {
        bool culled = false;
        if (cull && !zGameCinematicRunning())
        {
            // The parent's culled flag counts as well as the distance, and neither applies during
            // a cinematic or a preload.
            const float distance = mUseCullDistance < 0.0f ? sDefaultParticleEmitCullDistance : mUseCullDistance;
            culled = mIsParentCulled || !FX::CameraWithin(mBaseTransform.transform.pos, distance);
        }
        const auto& emit = mSystem->mAsset->ParticleData.Emit;
        // A culled burst with a lifetime is dropped for good and needs SetRunning(true) to play
        // again. A culled burst with lifetime 0 still emits below, and a culled non-burst system
        // skips this frame but stays emitting.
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
        // Emission is off and no particle is left, so later updates return at the top.
        mIsRunning = false;
    }
}

void SceneEnter(uint32_t systems, float defaultCullDistance)
{
    sDefaultParticleEmitCullDistance = defaultCullDistance;
    sMaxSystems = systems + 1024;
    // One entry more than the slot count, because slots run from 1 to sMaxSystems inclusive.
    sInstances = static_cast<SystemInstance**>(
        xMemAlloc(Memory::GlobalHeap, (sMaxSystems + 1) * sizeof(SystemInstance*), 0, eMemMgrTag_Particle));
    sInstanceDataPool = static_cast<generator_data*>(
        xMemAlloc(Memory::GlobalHeap, (sMaxSystems + 1) * sizeof(generator_data), 0, eMemMgrTag_Particle));
    // Both tables are needed together; if either is missing, all lookups give null and
    // registration yields slot 0.
    if (!sInstances || !sInstanceDataPool)
    {
        sInstances = nullptr;
        sInstanceDataPool = nullptr;
        sMaxSystems = 0;
    }
    sNumberPool.SetSize(sMaxSystems);
    Locator::zFXParticleLocator::scene_enter();
}

// Instances may outlive the scene: with sInstances null, UnregisterSelf resets just its own state.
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
    MotionSystems::Turbulence::Refresh();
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
