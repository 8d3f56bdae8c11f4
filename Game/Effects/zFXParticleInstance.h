// The uses of particle systems: an instance per use (normally one event of an
// effect) with its own transform, culling and emission clock, booked under a
// slot of the scene's instance table; the particles themselves, 56-byte
// records in the particle batcher's blocks; and the module's scene entry,
// exit and frame update.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/Effects/zFXEmitterFrame.h"
#include "Game/Effects/zFXParticleCollision.h"
#include "Game/Effects/zGradientCurve.h"
#include "Schema/Sext/Effects.h"

#include <cstdint>
#include <memory>
#include <vector>

class xEffectAttachIntf;

namespace FX::Particles {

class zFXParticleSystem;

using FX::xBaseTransform;

namespace Local {

// One particle: the batcher's unit.
struct particle_instance
{
    xVec3 loc;
    xVec3 dir; // units per second
    uint32_t speedScaleVariance; // high half the factor offset, low half the signed range offset (x 1024)
    float age;     // 0 at birth, 1 at death
    float ageRate; // 1 / life in seconds
    float rot;     // quarter turns
    float animCell;
    float scaleDelta;
    uint32_t flags;
    uint32_t poolIdx; // the owning instance's slot
};
static_assert(sizeof(particle_instance) == 56);

} // namespace Local

// What an instance's update writes for its particles, one per slot.
struct generator_data
{
    xVec3 mAccelDir;
    xVec3 mDPos;
    float mDPosScale;
    int16_t mTurbulenceIndex;
    int16_t mParticlesAlive;
    bool mKillAll;
};

namespace MotionSystems {

// Pulls particles toward a point that follows the emitter.
struct Attractor
{
    xVec3 mLocation, mOffset;
    float mStrength, mFrameStrength;
};

// Turns particles about an axis through a point that follows the emitter.
struct Vortex
{
    xVec3 mLocation, mOffset, mDirection, mOriginalDirection;
    float mStrength, mFrameStrength;
    bool mWorldSpace;
};

// A trail that lags behind the entity (or emitter) the particles follow:
// the followed movement of each frame is queued, and particles draw between
// where the emitter is now and where it was `delay` seconds ago, by their
// distance from it at birth.
struct Attach
{
    static constexpr uint32_t kQueueSize = 512;
    static constexpr uint32_t kFlagIdxMask = 0x3FF;
    static constexpr uint32_t kFlagShift = 0;

    explicit Attach(const Sext::ParticleData::UpdateData::AttachSystem& entry);
    // The frame's followed position: queued, the lagging trail moved on.
    void Follow(const xVec3& position);
    // The trail cleared (the system's "Reset").
    void Clear();
    // Entry i counted back from the newest (0: the newest).
    const xVec3& Back(uint32_t i) const;

    xEffectAttachIntf* mEntity;
    float mDelay, mInvMaxDistance, mWobbleAmount;
    GradientCurve::MiniCurve mCurve;
    xVec3 mLastPos = {0, 0, 0}, mStartPos = {0, 0, 0}, mTrailDiff = {0, 0, 0}, mCurrentDiff = {0, 0, 0};
    uint32_t mTrailIdx = 0;
    xVec3 mPositionPool[kQueueSize];
    uint32_t mQueueStart = 0, mQueueSize = 0;
    bool mInitialized = false;
};

} // namespace MotionSystems

class SystemInstance
{
public:
    explicit SystemInstance(zFXParticleSystem* system);
    ~SystemInstance();
    SystemInstance(const SystemInstance&) = delete;
    SystemInstance& operator=(const SystemInstance&) = delete;

    // A slot from the scene's pool (none: the instance never starts).
    void RegisterSelf();
    void UnregisterSelf();
    void SetRunning(bool on);
    // The slot's particles go at the next particle update.
    void KillAll();
    void PreloadUpdate(float dt);
    // Taken when its priority is above the current one.
    void SetCulling(const Sext::CullingData& culling);
    void SetCulling(float distance, int32_t priority);
    void Update(float dt, bool cull);
    // The attach trail cleared.
    void CheckReset();

    generator_data* Data() const;
    // The instance's own motion systems from the record (local acceleration,
    // attractors, vortices, collisions).
    void CreateMotionSystems();

    zFXParticleSystem* mSystem;
    float mUseCullDistance = -1.0f;
    int32_t mUseCullPriority = static_cast<int32_t>(0x80000001u);
    xBaseTransform mBaseTransform;
    bool mIsRunning = false;
    bool mIsEmitting = false;
    bool mIsParentCulled = false;
    bool mIsRegistered = false;
    uint32_t mPoolIdx = 0;
    xVec3 mVolumeScale = {1, 1, 1};
    float mRateLifeTime = 0.0f;
    float mLifeTimeScale = 1.0f;
    float mEmitRateScale = 1.0f;
    float mEmitAccumulator = 1.0f;
    xVec3 mLocalAccelDir = {0, 0, 0};
    float mLocalAccelMagnitude = 0.0f;
    std::vector<MotionSystems::Attractor> mAttractorSystems;
    std::vector<MotionSystems::Vortex> mVortexSystems;
    std::vector<MotionSystems::Collision> mCollisionSystems;
    std::unique_ptr<MotionSystems::Attach> mAttachSystem;
    // Made by CreateSystemInstanceFrom: it only takes emitted particles (its
    // owner rebuilds it).
    bool mIsEmitTarget = false;
};

// The sum of acceleration entries of one space into a unit direction and its
// magnitude: each entry's unit direction times its magnitude is added to the
// sum so far.
void SumAccelerations(const Sext::ParticleData::UpdateData::MotionData& motion, bool worldSpace, xVec3& dir,
                      float& magnitude);

// The scene's tables for `systems` particle-system records (+ 1024 slots).
void SceneEnter(uint32_t systems, float defaultCullDistance);
void SceneExit();
// Every registered instance's update (dt 0 while paused).
void Update(float dt);
// The instance of a slot, or null.
SystemInstance* InstanceAt(uint32_t slot);
// The data of a slot, or null.
generator_data* InstanceData(uint32_t slot);
uint32_t MaxSystems();

} // namespace FX::Particles
