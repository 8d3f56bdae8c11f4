// Collision systems of particle instances: a shape (a sphere, a box, the
// half-space behind a plane, the level's static geometry, or the level
// geometry along a falling drop's path) that acts once on a share of the
// particles entering it: it changes their age, bounces them and may emit
// particles of another system where they hit.
#pragma once

#include "Core/x/xMath3.h"
#include "Schema/Sext/Effects.h"

#include <cstdint>
#include <memory>

struct HavokPrimObj;

namespace FX::Particles {

class SystemInstance;
namespace Local {
struct particle_instance;
}

// Releases an instance made by CreateSystemInstanceFrom (its slot given back).
struct InstanceRelease
{
    void operator()(SystemInstance* instance) const;
};
using OwnedInstance = std::unique_ptr<SystemInstance, InstanceRelease>;

// An instance of the scene's system of `uid`, registered with the identity
// transform and never set running: it only takes particles emitted into its
// slot. Null for uid 0 or a uid that names no particle system.
OwnedInstance CreateSystemInstanceFrom(uint64_t uid);

namespace MotionSystems {

struct Collision
{
    enum Shape : int32_t
    {
        kSphere = 0,
        kBox = 1,
        kPlane = 2,
        kWorld = 3,
        kRain = 4,
    };
    // Ten flag bits for the attach trail and two per collision system leave
    // room for eleven in a particle's 32-bit flags.
    static constexpr int kMaxSystems = 11;
    // The radius of the probes tested against the level geometry.
    static constexpr float kProbeRadius = 0.01f;

    // Collision system number `index` of a record's entry.
    Collision(const Sext::ParticleData::UpdateData::CollisionSystem& entry, uint32_t index);
    ~Collision();
    Collision(Collision&&) noexcept;
    Collision& operator=(Collision&&) noexcept;

    // Centres of the sphere, box and plane follow the emitter at `at`.
    void UpdateLocation(const xVec3& at);
    // Whether the particle is inside the shape. The world shape remembers
    // the normal of the geometry it touches; the rain shape moves the
    // particle to where its path meets the geometry and ends its life.
    bool DoesCollide(Local::particle_instance& p, float dt);
    // The surface normal at pos; false for a box (it has none).
    bool GetNormal(xVec3& out, const xVec3& pos) const;

    int32_t mShape;
    float mRadiusSq = 0.0f, mRadius = 0.0f;
    xVec3 mSize = {0, 0, 0}; // box half-extents, or the plane's unit normal
    xVec3 mCenter = {0, 0, 0}, mOffset = {0, 0, 0};
    xVec3 mLastCollideNormal = {0, 0, 0};
    float mPercent;
    uint32_t mFlagTestedMarked, mFlagFinished;
    bool mIsWorldOffset;
    bool mAgeRemaining;
    float mAgeFactor, mAgeExact;
    int32_t mBounceType;
    float mEnergyLoss, mDirectionFactor;
    OwnedInstance mEmitInstance;
    float mEmitPercent;
    int32_t mEmitCount;

private:
    bool TestWorld(const Local::particle_instance& p);
    bool TestRain(Local::particle_instance& p);

    std::unique_ptr<HavokPrimObj> mProbe; // world and rain: the probe body
};

} // namespace MotionSystems

} // namespace FX::Particles
