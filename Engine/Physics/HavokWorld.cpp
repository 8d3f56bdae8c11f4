// The simulation world, its modules, its layer matrix and its queries.
#include "Engine/Physics/HavokWorld.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/Module.h"

#include <bit>
#include <cfloat>
#include <cmath>

// Owns the global physics world and passes work on it through free functions that, with a few
// exceptions, do nothing while no world exists. HavokModule builds the world at start-up and drops
// it at shutdown, and xHavok_DeleteAndCreate swaps it for a new one. STEP_HKWORLD is the gate
// between building and simulating: building clears it, xHavok_BSPVisibilityChecked sets it, and
// xHavok_UpdateSimWorld steps only while it is set. Ray queries clip their end to the world box,
// cast, and hand hits to a collector; shape queries use the collectors defined at the end, which
// turn contact points into triangles, trigger lists or one closest point.
hkpWorld* ghkSimWorld = nullptr;
// Nonzero lets xHavok_UpdateSimWorld step the world. It goes back to 0 whenever the world is built
// or dropped, so a new world stands still until xHavok_BSPVisibilityChecked runs.
int STEP_HKWORLD = 0;
float gMoppBuildingTime = 0.0f, gShapeShrinkingTime = 0.0f, gWorldResettingTime = 0.0f;

namespace {

constexpr float kWorldSize = 3200.0f; // a cube from -1600 to +1600

// The partner layers of each layer, as the matrix is built (ascending layers).
struct LayerMask
{
    int layer;
    uint32_t mask;
};
// Bit n of a mask stands for layer n. In {16, 0xa}, 0xa is binary 1010, so layer 16 is paired with
// layers 1 and 3. Layers 23 and 27 to 31 have no row and appear in no mask, so they stay off
// against all of layers 1-31.
constexpr LayerMask kLayerMasks[] = {
    {1, 0x13ff0},    {2, 0x3ff0},    {3, 0x17ef0},   {4, 0x17efe},    {5, 0x26fe},     {6, 0xbefe},
    {7, 0x9efe},     {8, 0x8006},    {9, 0x7efe},    {10, 0xfefe},    {11, 0xaede},    {12, 0x86de},
    {13, 0xee7e},    {14, 0x2618},   {15, 0x3dd0},   {16, 0xa},       {17, 0xdefe},    {18, 0x8ede},
    {19, 0x26de},    {20, 0x20002de}, {21, 0x2000800}, {22, 0x2de},    {24, 0x1013ede}, {25, 0x13006da},
    {26, 0xfafe},
};

void* HavokAllocate(size_t bytes, size_t align)
{
    return Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, align, eMemMgrTag_Havok, false);
}

// Must name the same heap as HavokAllocate, because a block has to go back to the heap it came
// from.
void HavokFree(void* p)
{
    Memory::FreeGlobalHeap(p, Memory::GlobalHeap);
}

// Kit start-up: its allocations go to the engine heap under the physics tag.
void InitKit()
{
    hkBaseSystem::init(&HavokAllocate, &HavokFree);
}

// Overwrites ghkSimWorld without releasing an older world, so callers make sure there is none:
// xHavok_Startup returns early when one exists, and xHavok_DeleteAndCreate runs CleanUp first. The
// kit must already be started.
void InitSimWorld()
{
    hkpWorldCinfo info;
    info.setBroadPhaseWorldSize(kWorldSize);
    // Y is the up axis, with gravity in metres per second squared.
    info.m_gravity = hkVector4(0, -9.8f, 0);
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY;
    info.m_enableDeactivation = true;
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
    info.m_minDesiredIslandSize = 0;
    ghkSimWorld = new hkpWorld(info);

    // Every pair among layers 1-31 off (layer 0 keeps all), then the table.
    auto* filter = new hkpGroupFilter();
    filter->disableCollisionsUsingBitfield(0xFFFFFFFEu, 0xFFFFFFFEu);
    filter->disableCollisionsUsingBitfield(0x80000000u, 0xFFFFFFFEu);
    // The rows have to come after the blanket disable, which would otherwise wipe them out again.
    for (const LayerMask& entry : kLayerMasks)
        filter->enableCollisionsUsingBitfield(1u << entry.layer, entry.mask);
    ghkSimWorld->setCollisionFilter(filter);
    // Gives up the reference from new, leaving the filter to the world, which still hands it out
    // through getCollisionFilter.
    filter->removeReference();
}

// The world has to go before the kit, since its memory is returned through the hooks the kit was
// started with. Clearing the pointer turns later calls such as xHavok_AddToSimWorld into no-ops
// instead of uses of a dead world. Without a world, only the kit is shut down.
void CleanUp()
{
    if (ghkSimWorld)
        ghkSimWorld->removeReference();
    ghkSimWorld = nullptr;
    hkBaseSystem::quit();
}

// "PhysicsModule": ordered after the allocator at start-up; no work of its own.
class PhysicsModule : public System::Module
{
public:
    PhysicsModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN; }
    const System::RelativePriority* GetPriority(int& count) const override
    {
        // Static, so the relations stay valid after the function has returned.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "Memory::AllocModule", EB_STARTUP}};
        return Relations(kRelations, count);
    }
};

// "HavokModule": starts the kit and builds the world at stage 1, cleans up at stage 1.
class HavokModule : public System::Module
{
public:
    HavokModule() { events.stage[1] = EB_STARTUP | EB_SHUTDOWN; }
    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "BootStrapModule", EB_STARTUP}};
        return Relations(kRelations, count);
    }
    void Startup(int stage) override
    {
        // The event mask set in the constructor and this test have to name the same stage;
        // changing one alone would leave the world unbuilt.
        if (stage == 1)
            xHavok_Startup();
    }
    void Shutdown(int stage) override
    {
        if (stage == 1)
            xHavok_Shutdown();
    }
};

} // namespace

namespace Physics {
// Objects in one source file are constructed from top to bottom, so each module is complete before
// the registrator below it receives its address. Keep that order.
PhysicsModule s_physicsModule;
System::Module* physicsModule = &s_physicsModule;
System::ModuleRegistrator s_physicsRegistrator(&s_physicsModule, "PhysicsModule");
HavokModule s_havokModule;
System::ModuleRegistrator s_havokRegistrator(&s_havokModule, "HavokModule");
} // namespace Physics

// --- Module and world ----------------------------------------------------------------

void xHavok_Startup()
{
    // A second start-up keeps the running world and also leaves the step gate as it is.
    if (ghkSimWorld)
        return;
    InitKit();
    InitSimWorld();
    STEP_HKWORLD = 0;
}

void xHavok_Shutdown()
{
    CleanUp();
    STEP_HKWORLD = 0;
}

hkpWorld* xHavok_GetWorld()
{
    return ghkSimWorld;
}

// The step runs only with the gate open and a world present, but the two timers are cleared on
// every call, so they do not pile up while stepping is held off. gWorldResettingTime is left
// untouched here.
void xHavok_UpdateSimWorld(float seconds)
{
    if (STEP_HKWORLD && ghkSimWorld)
        ghkSimWorld->stepDeltaTime(seconds);
    if (gMoppBuildingTime > 0)
        gMoppBuildingTime = 0;
    if (gShapeShrinkingTime > 0)
        gShapeShrinkingTime = 0;
}

void xHavok_BSPVisibilityChecked()
{
    STEP_HKWORLD = 1;
}

// CleanUp also quits the kit, which is why InitKit has to run again before the new world is built.
// A world pointer fetched earlier through xHavok_GetWorld must not be used after this, and gravity
// returns to the value set in InitSimWorld.
void xHavok_DeleteAndCreate()
{
    CleanUp();
    InitKit();
    InitSimWorld();
    STEP_HKWORLD = 0;
}

const hkVector4& xHavok_GetGravity()
{
    // Static because the function returns a reference, which must stay valid after the call when
    // there is no world.
    static const hkVector4 kNone(0, 0, 0);
    return ghkSimWorld ? ghkSimWorld->getGravity() : kNone;
}

void xHavok_SetGravity(const hkVector4& gravity)
{
    if (ghkSimWorld)
        ghkSimWorld->setGravity(gravity);
}

void xHavok_GetWorldSize(hkVector4& min, hkVector4& max)
{
    // A throwaway description supplies the box when no world exists, so callers get -1600 to 1600
    // on each axis even before start-up.
    hkpWorldCinfo info;
    info.setBroadPhaseWorldSize(kWorldSize);
    min = ghkSimWorld ? ghkSimWorld->getCinfo().m_broadPhaseWorldMin : info.m_broadPhaseWorldMin;
    max = ghkSimWorld ? ghkSimWorld->getCinfo().m_broadPhaseWorldMax : info.m_broadPhaseWorldMax;
}

// The box is fixed when the world is built, so both sizes are ignored and the call only clears the
// timers.
void xHavok_SetWorldSize(const hkVector4&, const hkVector4&)
{
    gMoppBuildingTime = gShapeShrinkingTime = gWorldResettingTime = 0;
}

// --- Bodies and systems ----------------------------------------------------------------

bool xHavok_InSimWorld(const hkpRigidBody* body)
{
    return body && ghkSimWorld && body->getWorld() == ghkSimWorld;
}

// Only the first body is asked, as a system is added and removed as a whole. A null or empty
// system counts as not being in the world.
bool xHavok_InSimWorld(const hkpPhysicsSystem* system)
{
    return system && !system->getRigidBodies().empty() && xHavok_InSimWorld(system->getRigidBodies()[0]);
}

// On an early return the reference is not taken: with no world, or with the body already in it,
// the caller still owns the one it holds.
void xHavok_AddToSimWorld(hkpRigidBody* body, hkpEntityActivation activation)
{
    if (!body || !ghkSimWorld || xHavok_InSimWorld(body))
        return;
    ghkSimWorld->addEntity(body, activation);
    // Released only after addEntity, when the world holds its own reference; doing it earlier
    // could destroy the body before it is added.
    body->removeReference();
}

// Unlike the single-body version, this checks no entry, so each of the count pointers must be
// non-null and not yet in the world. Without a world nothing is released and the caller keeps all
// its references.
void xHavok_AddToSimWorldBatch(hkpEntity* const* bodies, int count, hkpEntityActivation activation)
{
    if (!ghkSimWorld)
        return;
    ghkSimWorld->addEntityBatch(bodies, count, activation);
    for (int i = 0; i < count; ++i)
        bodies[i]->removeReference();
}

void xHavok_AddToSimWorld(hkpPhantom* phantom)
{
    if (!phantom || !ghkSimWorld || phantom->getWorld() == ghkSimWorld)
        return;
    ghkSimWorld->addPhantom(phantom);
    phantom->removeReference();
}

void xHavok_RemoveFromSimWorld(hkpPhantom* phantom)
{
    if (phantom && ghkSimWorld && phantom->getWorld() == ghkSimWorld)
        ghkSimWorld->removePhantom(phantom);
}

// No reference is released here, unlike in the body and phantom versions, so the caller goes on
// owning the system object.
void xHavok_AddToSimWorld(const hkpPhysicsSystem* system)
{
    if (system && ghkSimWorld && !xHavok_InSimWorld(system))
        ghkSimWorld->addPhysicsSystem(system);
}

void xHavok_RemoveFromSimWorld(hkpRigidBody* body)
{
    if (!xHavok_InSimWorld(body))
        return;
    // Activating the body wakes the island it belongs to, so that sleeping neighbours resting on
    // it react once it is gone. It has to come before the removal, after which the body may no
    // longer exist if the world held the last reference.
    body->activate();
    ghkSimWorld->removeEntity(body);
}

void xHavok_RemoveFromSimWorld(const hkpPhysicsSystem* system)
{
    if (!xHavok_InSimWorld(system))
        return;
    // Every body is woken while the system is still in the world, for the same reason as with a
    // single body.
    for (hkpRigidBody* body : system->getRigidBodies())
        body->activate();
    ghkSimWorld->removePhysicsSystem(system);
}

hkpRigidBody* xHavok_CreateRigidBody(hkpRigidBodyCinfo& info, int owner)
{
    auto* body = new hkpRigidBody(info);
    // The cast through uint32_t stops sign extension: an owner of -1 is stored as 0xFFFFFFFF, not
    // as sixty-four set bits.
    body->addProperty(kHavokPropertyOwner, {owner ? uint64_t(uint32_t(owner)) : 0x80000000u});
    return body;
}

// Fills a description from the arguments and passes it to the other overload with owner 0. The
// caller's reference to the shape is not released here, so the caller still has to drop it.
hkpRigidBody* xHavok_CreateRigidBody(const hkpShape* shape, hkpMotion::MotionType motion, float mass, float friction,
                                     float restitution, unsigned int collisionFilterInfo, float angularDamping,
                                     float linearDamping, float allowedPenetrationDepth, int deactivatorType,
                                     int solverDeactivation)
{
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = motion;
    info.m_allowedPenetrationDepth = allowedPenetrationDepth;
    info.m_collisionFilterInfo = collisionFilterInfo;
    info.m_friction = friction;
    info.m_restitution = restitution;
    info.m_deactivatorType = deactivatorType;
    info.m_solverDeactivation = solverDeactivation;
    // A negative damping means "keep the default of the description"; 0 is a real value and turns
    // damping off.
    if (angularDamping >= 0)
        info.m_angularDamping = angularDamping;
    if (linearDamping >= 0)
        info.m_linearDamping = linearDamping;
    // Derives the mass properties from the shape's volume and the given mass, and writes them into
    // the description, so it must run before the body is built.
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(shape, mass, info);
    info.m_numUserDatasInContactPointProperties = 3;
    return xHavok_CreateRigidBody(info, 0);
}

// Each output is optional and skipped when null. On false, for a body that is null or outside the
// world, none of them is written.
bool xHavok_GetRigidBodyDynamicData(const hkpRigidBody* body, hkTransform* out, hkVector4* linearVelocity,
                                    hkVector4* angularVelocity)
{
    if (!xHavok_InSimWorld(body))
        return false;
    if (out)
        *out = body->getTransform();
    if (linearVelocity)
        *linearVelocity = body->getLinearVelocity();
    if (angularVelocity)
        *angularVelocity = body->getAngularVelocity();
    return true;
}

namespace hkpKeyFrameUtility {

// Bullet divides the pose difference by the time step to get the velocities. A body 0.5 units from
// its target with invDeltaTime 60 gets 0.5 / (1/60) = 30 units per second. invDeltaTime must not
// be 0. The velocities stay on the body afterwards, so the caller has to update or stop it once
// the pose is reached.
void applyHardKeyFrame(const hkVector4& position, const hkQuaternion& rotation, float invDeltaTime,
                       hkpRigidBody* body)
{
    hkVector4 linear, angular;
    btTransformUtil::calculateVelocity(body->getTransform(), btTransform(rotation, position), 1.0f / invDeltaTime,
                                       linear, angular);
    body->activate();
    body->setLinearVelocity(linear);
    body->setAngularVelocity(angular);
}

} // namespace hkpKeyFrameUtility

void xHavok_UpdateRigidBodyMotion(hkpRigidBody* body, const hkVector4& position, const hkQuaternion& rotation,
                                  float seconds)
{
    // Written as !(seconds >= 0) so that NaN is rejected along with negative times; seconds < 0
    // would let NaN through.
    if (!xHavok_InSimWorld(body) || body->getMotionType() != hkpMotion::MOTION_KEYFRAMED || !(seconds >= 0))
        return;
    // Zero is handled apart because 1 / seconds would be infinite. It stops the body where it is
    // and does not move it to the pose.
    if (seconds == 0)
    {
        body->setLinearVelocity(hkVector4(0, 0, 0));
        body->setAngularVelocity(hkVector4(0, 0, 0));
        return;
    }
    hkpKeyFrameUtility::applyHardKeyFrame(position, rotation, 1.0f / seconds, body);
}

void xHavok_ApplyLinearImpulse(hkpRigidBody* body, const hkVector4& impulse)
{
    if (!xHavok_InSimWorld(body))
        return;
    body->activate();
    body->applyLinearImpulse(impulse);
}

void xHavok_SetCollisionFilterInfo(hkpRigidBody* body, unsigned int info)
{
    if (!body)
        return;
    body->setCollisionFilterInfo(info);
    // A body outside the world only needs the new word stored. One inside also has to be
    // refiltered, as its existing pairs were decided with the old word.
    if (xHavok_InSimWorld(body))
        ghkSimWorld->updateCollisionFilterOnEntity(body);
}

// --- Probe bodies ----------------------------------------------------------------------

void HavokPrimObj::Create(hkpShapeType type)
{
    hkpShape* shape = nullptr;
    switch (type)
    {
    case HK_SHAPE_SPHERE:
        shape = new hkpSphereShape(1.0f);
        break;
    case HK_SHAPE_CYLINDER:
        shape = new hkpCylinderShape(hkVector4(0, -1, 0), hkVector4(0, 1, 0), 1.0f, hkConvexShapeDefaultRadius);
        break;
    case HK_SHAPE_CAPSULE:
        shape = new hkpCapsuleShape(hkVector4(0, -1, 0), hkVector4(0, 1, 0), 1.0f);
        break;
    case HK_SHAPE_BOX:
        shape = new hkpBoxShape(hkVector4(1, 1, 1), hkConvexShapeDefaultRadius);
        break;
    default:
        return;
    }
    Delete();
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    pRigidBody = new hkpRigidBody(info);
    // The body holds its own reference to the shape, so the one from new is dropped and the shape
    // goes away with the body.
    shape->removeReference();
}

void HavokPrimObj::SetSphere(const hkVector4& position, float radius)
{
    if (!pRigidBody || pRigidBody->getCollidable()->getShape()->getType() != HK_SHAPE_SPHERE)
        return;
    // Resizes the shape in place, so the body built by Create is reused from probe to probe
    // instead of being allocated again.
    const_cast<hkpSphereShape*>(static_cast<const hkpSphereShape*>(pRigidBody->getCollidable()->getShape()))
        ->setRadius(radius);
    pRigidBody->setPosition(position);
}

void HavokPrimObj::SetCylinder(const hkVector4& position, const hkVector4& vertexA, const hkVector4& vertexB,
                               float radius)
{
    if (!pRigidBody || pRigidBody->getCollidable()->getShape()->getType() != HK_SHAPE_CYLINDER)
        return;
    auto* cylinder =
        const_cast<hkpCylinderShape*>(static_cast<const hkpCylinderShape*>(pRigidBody->getCollidable()->getShape()));
    cylinder->setCylinderRadius(radius);
    cylinder->setVertex(0, vertexA);
    cylinder->setVertex(1, vertexB);
    // Fetched after the radius and both vertices are set, so the body receives the Bullet shape
    // for the final dimensions.
    pRigidBody->getBulletBody()->setCollisionShape(cylinder->getBulletShape());
    pRigidBody->setPosition(position);
}

void HavokPrimObj::SetBox(const hkVector4& position, const hkVector4& halfExtents)
{
    if (!pRigidBody || pRigidBody->getCollidable()->getShape()->getType() != HK_SHAPE_BOX)
        return;
    auto* box = const_cast<hkpBoxShape*>(static_cast<const hkpBoxShape*>(pRigidBody->getCollidable()->getShape()));
    box->setHalfExtents(halfExtents);
    pRigidBody->getBulletBody()->setCollisionShape(box->getBulletShape());
    pRigidBody->setPosition(position);
}

// May be called repeatedly or with no body. Create uses it to drop the previous body, and the
// destructor to drop the last.
void HavokPrimObj::Delete()
{
    if (pRigidBody)
        pRigidBody->removeReference();
    pRigidBody = nullptr;
}

// --- Queries -------------------------------------------------------------------------

void ClipRayToWorldAABB(const hkVector4& from, hkVector4& to)
{
    hkVector4 min, max;
    xHavok_GetWorldSize(min, max);
    if (to.x() > min.x() && to.x() < max.x() && to.y() > min.y() && to.y() < max.y() && to.z() > min.z() &&
        to.z() < max.z())
        return;
    // The exit parameter of each slab; an axis the ray does not move along sets no limit.
    const hkVector4 d = to - from;
    float t = FLT_MAX;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (d[axis] == 0)
            continue;
        const float a = (min[axis] - from[axis]) / d[axis];
        const float b = (max[axis] - from[axis]) / d[axis];
        // The larger of the two is the far face whichever way the ray points, so no test on the
        // sign of d is needed.
        t = std::min(t, std::max(a, b));
    }
    // No axis moved, so the ray has no length and there is no direction to pull it back along.
    if (t == FLT_MAX)
        return;
    to = from + d * (0.99f * t);
}

bool xHavok_TestRayAndCollectInSimWorld(const hkVector4& from, const hkVector4& to, hkpAllRayHitCollector& collector)
{
    if (!ghkSimWorld)
        return false;
    hkpWorldRayCastInput input;
    input.m_from = from;
    input.m_to = to;
    // Clips the copy in the input; the caller's end stays as it was.
    ClipRayToWorldAABB(input.m_from, input.m_to);
    ghkSimWorld->castRay(input, collector);
    return collector.hasHit();
}

void xHavok_TestRayInSimWorld(const hkVector4& from, const hkVector4& to, hkpRayHitCollector& collector,
                              unsigned int filterInfo, const hkpCollisionFilter* filter)
{
    if (!ghkSimWorld)
        return;
    hkpWorldRayCastInput input;
    input.m_from = from;
    input.m_to = to;
    input.m_filterInfo = filterInfo;
    ClipRayToWorldAABB(input.m_from, input.m_to);
    ghkSimWorld->castRay(input, collector, filter);
}

void xHavok_TestRayInSimWorldPerFace(const hkVector4& from, const hkVector4& to, hkpRayHitCollector& collector,
                                     unsigned int layer)
{
    if (!ghkSimWorld)
        return;
    hkpWorldRayCastInput input;
    input.m_from = from;
    input.m_to = to;
    input.m_filterInfo = layer;
    // Applies the filter to the individual shapes inside a collection as well, not just to the
    // body as a whole.
    input.m_enableShapeCollectionFilter = true;
    ClipRayToWorldAABB(input.m_from, input.m_to);
    ghkSimWorld->castRay(input, collector);
}

void xHavok_SphereCastInSimWorldPerFace(const hkVector4& from, const hkVector4& to, float radius,
                                        hkpCdPointCollector& collector, unsigned int layer)
{
    if (!ghkSimWorld)
        return;
    auto* sphere = new hkpSphereShape(radius);
    {
        hkpCollidable probe(sphere, btTransform(hkQuaternion::getIdentity(), from), layer);
        probe.m_allowedPenetrationDepth = -1.0f;
        hkpLinearCastInput input;
        input.m_to = to;
        input.m_maxExtraPenetration = FLT_EPSILON;
        input.m_startPointTolerance = FLT_EPSILON;
        ghkSimWorld->linearCast(&probe, input, collector);
    }
    sphere->removeReference();
}

void xHavok_GetPenetrationInformation(const hkpCollidable* a, const hkpCollidable* b, hkVector4& point,
                                      hkVector4& normal)
{
    if (!ghkSimWorld || !a || !b)
        return;
    // The outputs are always overwritten from here on. If no point lies within the world's
    // collision tolerance, both come back as the collector's initial zero vectors.
    ClosestPointCollector collector;
    ghkSimWorld->getClosestPoints(a, b, ghkSimWorld->getCinfo().m_collisionTolerance, collector);
    point = collector.position;
    normal = collector.normal;
}

bool xHavok_TestStaticCollision(const hkpCollidable* probe, const hkpRigidBody* body, hkArray<CollectedTriangle>& out)
{
    if (!ghkSimWorld || !probe || !body)
        return false;
    TrianglePointCollector collector;
    // The body goes second because TrianglePointCollector reads its triangles from m_cdBodyB. It
    // need not be in the world, but a world must exist to run the query.
    ghkSimWorld->getClosestPoints(probe, body->getCollidable(), 0.0f, collector);
    out = collector.m_triangles;
    return !out.empty();
}

// Casts without a filter, sorts the hits from near to far and returns at the first that passes the
// layer, trigger and ignore tests. hitObject may be null; it is written while hits are still being
// tested, so its value counts only when the function returns true.
bool HavokRayCastStopFilterCollide(const hkVector4& from, const hkVector4& to, hkVector4& hitPosition,
                                   float& hitDistance, void** hitObject, const void* const* ignore, int ignoreCount,
                                   unsigned int filterInfo)
{
    if (!ghkSimWorld)
        return false;
    hkpAllRayHitCollector collector;
    hkpWorldRayCastInput input;
    input.m_from = from;
    input.m_to = to;
    ClipRayToWorldAABB(input.m_from, input.m_to);
    ghkSimWorld->castRay(input, collector);
    collector.sortHits();
    const hkpCollisionFilter* filter = ghkSimWorld->getCollisionFilter();
    for (const hkpWorldRayCastOutput& hit : collector.getHits())
    {
        hkpWorldObject* object = hit.m_rootCollidable->getOwner();
        if (hitObject)
            *hitObject = object;
        if (filter && !filter->isCollisionEnabled(hit.m_rootCollidable->getCollisionFilterInfo(), filterInfo))
            continue;
        if (object && object->hasProperty(kHavokPropertyTrigger))
            continue;
        // A negative ignoreCount is treated as 0, giving an empty range in which nothing is found.
        if (std::find(ignore, ignore + std::max(ignoreCount, 0), object) != ignore + std::max(ignoreCount, 0))
        {
            if (hitObject)
                *hitObject = nullptr;
            continue;
        }
        // The caller's end, not the clipped one, sets where the hit lies.
        hitPosition = from + (to - from) * hit.m_hitFraction;
        hitPosition.setW(from.w() + (to.w() - from.w()) * hit.m_hitFraction);
        hitDistance = (hitPosition - from).length();
        return true;
    }
    return false;
}

// --- Collectors ------------------------------------------------------------------------

void TrianglePointCollector::addCdPoint(const hkpCdPoint& point)
{
    hkpAllCdPointCollector::addCdPoint(point);
    if (int(m_triangles.size()) >= kMaxTriangles)
        return;
    const hkpCdBody& body = point.m_cdBodyB;
    CollectedTriangle triangle;
    switch (body.getShapeType())
    {
    case HK_SHAPE_TRIANGLE:
        triangle.index = int(body.getShapeKey());
        for (int i = 0; i < 3; ++i)
            triangle.verts[i] = body.m_triangle[i];
        triangle.dist = point.m_contact.getDistance();
        break;
    case HK_SHAPE_SPHERE:
    case HK_SHAPE_CYLINDER:
    case HK_SHAPE_BOX:
    case HK_SHAPE_CAPSULE:
    case HK_SHAPE_CONVEX_VERTICES:
    {
        // A triangle in the contact plane around the contact point, facing along n:
        // corners offset in the plane's two other axes, the third coordinate solved
        // from the plane equation n.x = c.
        hkVector4 n = point.m_contact.getNormal();
        n.setW(0);
        n.normalize();
        const hkVector4& p = point.m_contact.getPosition();
        const float c = n.dot(p);
        const float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
        const int k = ax > ay && ax > az ? 0 : (ay > ax && ay > az ? 1 : 2);
        // With n = (0, 1, 0) and p = (5, 2, 7), k is 1, i is 2, j is 0 and c is 2. The corners
        // come out as (7, 2, 7), (4, 2, 5.268) and (4, 2, 8.732), all at the contact's height.
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        // An equilateral triangle centred on the contact, each corner 2 units away, as 1.732
        // squared plus 1 is about 4.
        static const float kOffsets[3][2] = {{0, 2}, {-1.732f, -1}, {1.732f, -1}};
        for (int v = 0; v < 3; ++v)
        {
            hkVector4 corner(0, 0, 0);
            corner[i] = p[i] + kOffsets[v][0];
            corner[j] = p[j] + kOffsets[v][1];
            corner[k] = (c - n[i] * corner[i] - n[j] * corner[j]) / n[k];
            triangle.verts[v] = corner;
        }
        const hkVector4 face = (triangle.verts[1] - triangle.verts[0]).cross(triangle.verts[2] - triangle.verts[1]);
        // The corner order does not depend on the sign of n, so half of the normals would get a
        // triangle facing backwards. Swapping two corners turns it round; for n = (0, -1, 0) the
        // face vector above points along +Y and the swap happens.
        if (face.dot(n) < 0)
            std::swap(triangle.verts[1], triangle.verts[2]);
        triangle.index = 0;
        break;
    }
    default:
        return;
    }
    m_triangles.push_back(triangle);
}

// Splits the points in two: those on triggers go into the two lists here, the rest to the base
// class. Code that reads the base class's points therefore does not see triggers.
void TriggerIdentifyingPointCollector::addCdPoint(const hkpCdPoint& point)
{
    const hkpCollidable* root = point.m_cdBodyB.getRootCollidable();
    hkpWorldObject* object = root ? root->getOwner() : nullptr;
    bool trigger = false;
    if (object)
    {
        // The override's value, if present, replaces the hero phantom's own. A hero phantom with
        // value 1 and no override is an ordinary obstacle; add an override of 0 and it counts as a
        // trigger. An override without the hero phantom property changes nothing.
        const uint64_t heroKey =
            object->hasProperty(kHavokPropertyTriggerOverride) ? kHavokPropertyTriggerOverride : kHavokPropertyHeroPhantom;
        trigger = object->hasProperty(kHavokPropertyTrigger) ||
                  (object->hasProperty(kHavokPropertyHeroPhantom) && object->getProperty(heroKey).m_data != 1);
    }
    if (!trigger)
    {
        hkpAllCdPointCollector::addCdPoint(point);
        return;
    }
    if (std::find(m_objectsWeHit.begin(), m_objectsWeHit.end(), object) != m_objectsWeHit.end())
        return;
    // Both lists grow together, so m_contacts[i] belongs to m_objectsWeHit[i].
    m_objectsWeHit.push_back(object);
    hkVector4 normal = point.m_contact.getNormal();
    normal.setW(0);
    m_contacts.push_back({point.m_contact.getPosition(), normal});
}

void ClosestPointCollector::addCdPoint(const hkpCdPoint& point)
{
    // Overlap gives a negative distance, so the deepest point wins. On a tie the first one stays.
    if (point.m_contact.getDistance() < closest)
    {
        closest = point.m_contact.getDistance();
        position = point.m_contact.getPosition();
        normal = point.m_contact.getNormal();
    }
}
