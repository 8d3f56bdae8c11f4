// Collision systems of particle instances and the instances they emit into.
#include "Game/Effects/zFXParticleCollision.h"

#include "Game/Frame/zGlobals.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/xBSP.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Game/Frame/zScene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace FX::Particles {

// Builds the collision tests of particle instances and the instances that collisions emit into.
// Constructing a Collision turns a record entry into a shape and, when it names an emit system, an
// instance whose release unregisters it before deleting it. DoesCollide then tests one particle at
// a time, against a simple volume or, through a Havok probe, against the level geometry, and
// GetNormal gives the normal afterwards. The world and rain tests keep their normal in one field,
// so GetNormal has to be called before the next particle is tested.
void InstanceRelease::operator()(SystemInstance* instance) const
{
    if (!instance)
        return;
    instance->UnregisterSelf();
    delete instance;
}

namespace {

// The systems whose emit instances are being made, outermost first: an
// instance builds its collisions' emit instances, which build theirs.
std::vector<const zFXParticleSystem*> sMaking;

} // namespace

// Returns null for uid 0, for a uid without a particle system and for a system already being made
// further up the chain, so a Collision may have no emit instance.
OwnedInstance CreateSystemInstanceFrom(uint64_t uid)
{
    if (uid == 0)
        return nullptr;
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(uid) : nullptr;
    auto* system = handle ? xBaseCast<zFXParticleSystem>(xBaseFromEntity(handle->entity)) : nullptr;
    // A system that (through its collisions' emit systems) emits into itself
    // would make instances without end: the chain stops where it comes back.
    if (!system || std::find(sMaking.begin(), sMaking.end(), system) != sMaking.end())
        return nullptr;
    // The system has to be on the list while the constructor runs, since that is where the nested
    // collisions come back to this function.
    sMaking.push_back(system);
    OwnedInstance instance(new SystemInstance(system));
    sMaking.pop_back();
    instance->mIsEmitTarget = true;
    instance->RegisterSelf();
    return instance;
}

namespace MotionSystems {

namespace {

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

xVec3 Vec(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}

// The probe tested against the first body of each level-geometry section of
// the current scene until one reports contact; the triangles it touches.
bool TestStatic(const hkpRigidBody* probe, hkArray<CollectedTriangle>& triangles)
{
    zScene* scene = globals.sceneCur;
    if (!scene || !probe)
        return false;
    bool hit = false;
    scene->ForEach<xBSP>(xBSP::kType, [&](xBSP* bsp) {
        // ForEach visits every section, so after a hit the body is left null to skip the remaining
        // tests.
        const hkpRigidBody* body = hit ? nullptr : bsp->physicsObject.GetRigidBody(0);
        if (body && xHavok_TestStaticCollision(probe->getCollidable(), body, triangles))
            hit = true;
    });
    return hit;
}

// The unit normal (B - A) x (C - A) of a triangle.
xVec3 Normal(const CollectedTriangle& t)
{
    // The vertex order decides the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
    xVec3 n = xVec3::cross(Vec(t.verts[1]) - Vec(t.verts[0]), Vec(t.verts[2]) - Vec(t.verts[0]));
    n.NormalizeSafe();
    return n;
}

} // namespace

// Each collision index owns two neighbouring flag bits from bit 10 up: index 0 has bits 10 and 11,
// index 1 has 12 and 13. The index can be 10 at most, as a larger one shifts past 32 bits.
Collision::Collision(const Sext::ParticleData::UpdateData::CollisionSystem& entry, uint32_t index)
    : mShape(entry.Shape.get()),
      mPercent(entry.Percent.get()),
      mFlagTestedMarked(1u << (10 + 2 * index)),
      mFlagFinished(2u << (10 + 2 * index)),
      mIsWorldOffset(entry.WorldOffset.get()),
      mAgeRemaining(entry.AgeRemaining.get()),
      mAgeFactor(entry.AgeFactor.get()),
      mAgeExact(entry.AgeExact.get()),
      mBounceType(entry.BounceType.get()),
      mEnergyLoss(entry.EnergyLoss.get()),
      mDirectionFactor(entry.DirectionFactor.get()),
      mEmitInstance(CreateSystemInstanceFrom(entry.EmitSystem.Get())),
      mEmitPercent(entry.EmitPercent.get()),
      mEmitCount(entry.EmitCount.get())
{
    // Outside 0 to 1 the factor also divides the loss: a loss of 0.6 with a factor of 1.5 becomes
    // 0.2. The factor cannot be 0 here, so the division is defined.
    if (mDirectionFactor < 0.0f || mDirectionFactor > 1.0f)
        mEnergyLoss /= 2.0f * std::fabs(mDirectionFactor);
    mSize = Vec(entry.Size);
    mOffset = Vec(entry.Offset);
    mCenter = mOffset;
    // mSize depends on the shape: a sphere takes its radius from x, a box uses it as half extents,
    // and a plane as its normal, which is why it is made unit length.
    switch (mShape)
    {
    case kSphere:
        mRadius = mSize.x;
        mRadiusSq = mRadius * mRadius;
        break;
    case kPlane: mSize.NormalizeSafe(); break;
    case kWorld:
        mProbe = std::make_unique<HavokPrimObj>();
        mProbe->Create(HK_SHAPE_SPHERE);
        break;
    case kRain:
        mProbe = std::make_unique<HavokPrimObj>();
        mProbe->Create(HK_SHAPE_CYLINDER);
        break;
    default: break;
    }
}

Collision::~Collision() = default;
Collision::Collision(Collision&&) noexcept = default;
Collision& Collision::operator=(Collision&&) noexcept = default;

void Collision::UpdateLocation(const xVec3& at)
{
    // World and rain shapes test at the particle itself and need no centre.
    if (mShape == kSphere || mShape == kBox || mShape == kPlane)
        mCenter = mOffset + at;
}

bool Collision::DoesCollide(Local::particle_instance& p, float)
{
    // The comparisons are strict, so a particle exactly on a surface does not collide. A box with
    // mSize.x 2 is 4 wide, and a plane is hit from the side its normal points away from.
    const xVec3 d = p.loc - mCenter;
    switch (mShape)
    {
    case kSphere: return d.length2() < mRadiusSq;
    case kBox: return std::fabs(d.x) < mSize.x && std::fabs(d.y) < mSize.y && std::fabs(d.z) < mSize.z;
    case kPlane: return d.dot(mSize) < 0.0f;
    case kWorld: return TestWorld(p);
    case kRain: return TestRain(p);
    default: return false;
    }
}

bool Collision::TestWorld(const Local::particle_instance& p)
{
    if (!mProbe || !mProbe->pRigidBody)
        return false;
    mProbe->SetSphere(hkVector4(p.loc.x, p.loc.y, p.loc.z), kProbeRadius);
    hkArray<CollectedTriangle> triangles;
    if (!TestStatic(mProbe->pRigidBody, triangles) || triangles.empty())
        return false;
    const xVec3 n = Normal(triangles[0]);
    // A particle moving along or away from the surface is not a hit, so one that has just bounced
    // is not caught again while still touching.
    if (!(n.dot(p.dir) < 0.0f))
        return false;
    mLastCollideNormal = n;
    return true;
}

bool Collision::TestRain(Local::particle_instance& p)
{
    // A drop is tested once: it ends where its path meets the geometry, or
    // ends anyway.
    p.age = 1.0f;
    xVec3 along = p.dir;
    if (!mProbe || !mProbe->pRigidBody || along.NormalizeSafe() <= 0.0f)
        return false;
    // The probe reaches three times p.dir ahead of the drop, so its length follows the size of
    // that vector.
    const xVec3 reach = p.dir * 3.0f;
    mProbe->SetCylinder(hkVector4(p.loc.x, p.loc.y, p.loc.z), hkVector4(0, 0, 0), hkVector4(reach.x, reach.y, reach.z),
                        kProbeRadius);
    hkArray<CollectedTriangle> triangles;
    if (!TestStatic(mProbe->pRigidBody, triangles))
        return false;
    float nearest = std::numeric_limits<float>::max();
    xVec3 hitPoint = p.loc, hitNormal = {0, 0, 0};
    for (const CollectedTriangle& t : triangles)
    {
        const xVec3 a = Vec(t.verts[0]);
        const xVec3 e1 = Vec(t.verts[1]) - a;
        const xVec3 e2 = Vec(t.verts[2]) - a;
        // p + s along = a + u e1 + v e2: by Cramer's rule s = ((a - p) . (e1 x e2)) / (along . (e1 x e2)).
        const xVec3 face = xVec3::cross(e1, e2);
        const float det = along.dot(face);
        // With the drop at height 10 falling along (0,-1,0), a at height 4 and face (0,2,0), s is
        // -12 / -2 = 6 and the point lies at height 4. A path nearly parallel to the triangle
        // would divide by almost zero, so the triangle's centre is taken instead.
        const xVec3 point = std::fabs(det) <= 0.00001f ? a + (e1 + e2) * (1.0f / 3.0f)
                                                       : p.loc + along * ((a - p.loc).dot(face) / det);
        const float distance = (point - p.loc).length2();
        if (distance < nearest)
        {
            nearest = distance;
            hitPoint = point;
            hitNormal = face;
        }
    }
    hitNormal.NormalizeSafe();
    // The drop is moved only once a hit is accepted; otherwise it keeps its place and still ends.
    if (nearest == std::numeric_limits<float>::max() || !(hitNormal.dot(p.dir) < 0.0f))
        return false;
    p.loc = hitPoint;
    mLastCollideNormal = hitNormal;
    return true;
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
    case kWorld:
    case kRain: out = mLastCollideNormal; return true;
    // A box has no normal here: the result is false and out is left as it was.
    default: return false;
    }
}

} // namespace MotionSystems

} // namespace FX::Particles
