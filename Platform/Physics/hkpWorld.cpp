// The world: Bullet's discrete dynamics world under the group filter, stepped
// once a call with a variable time step.
#include "Platform/Physics/hkpWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>

namespace {

const hkpCollidable* CollidableOf(const btBroadphaseProxy* proxy)
{
    return hkpCollidable::fromBullet(static_cast<const btCollisionObject*>(proxy->m_clientObject));
}

// Convex shells thinner than this (metres) count as none.
constexpr hkReal kNoShellMargin = 1e-4f;
// How far back along its path a shape without a shell is placed to find its
// contact normal (metres): touching exactly, the closest points are ambiguous.
constexpr hkReal kNormalProbeBackOff = 0.01f;

// The normal from `other` towards a convex shape at `at`, from their nearest
// closest point within a small distance; `fallback` when they are farther apart.
hkVector4 NormalAtContact(btCollisionWorld& world, const btCollisionShape* shape, const btTransform& at,
                          const hkpCollidable* other, const hkVector4& fallback)
{
    struct Nearest : btCollisionWorld::ContactResultCallback
    {
        const btCollisionObject* probe;
        btVector3 normal;
        btScalar distance = BT_LARGE_FLOAT;

        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper*, int, int) override
        {
            if (cp.getDistance() < distance)
            {
                distance = cp.getDistance();
                // Bullet may hand the pair over swapped.
                normal = w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
            }
            return 0;
        }
    } nearest;
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(shape));
    probe.setWorldTransform(at);
    nearest.probe = &probe;
    nearest.normal = fallback;
    nearest.m_closestDistanceThreshold = 0.05f;
    world.contactPairTest(&probe, other->getBulletObject(), nearest);
    return nearest.normal;
}

bool FilterAllows(const hkpCollisionFilter* filter, uint32_t info, const hkpCollidable* other)
{
    return !filter || !other || filter->isCollisionEnabled(info, other->getCollisionFilterInfo());
}

// The layer's description of one side of a Bullet contact.
hkpCdBody CdBodyOf(const btCollisionObjectWrapper* wrap, int index)
{
    hkpCdBody body;
    body.m_root = hkpCollidable::fromBullet(wrap->getCollisionObject());
    const btCollisionShape* shape = wrap->getCollisionShape();
    if (const hkpShape* own = hkpShape::fromBullet(shape))
    {
        body.m_shapeType = own->getType();
        body.m_shapeKey = index >= 0 ? hkpShapeKey(index) : HK_INVALID_SHAPE_KEY;
    }
    else if (shape->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    {
        const auto* triangle = static_cast<const btTriangleShape*>(shape);
        body.m_shapeType = HK_SHAPE_TRIANGLE;
        body.m_shapeKey = hkpShapeKey(index);
        for (int i = 0; i < 3; ++i)
            body.m_triangle[i] = wrap->getWorldTransform() * triangle->m_vertices1[i];
    }
    return body;
}

// The side of a listened contact as its events show it: the root collidable and,
// for a mesh or a list, the triangle or child the point lies on (Bullet's index).
hkpCdBody CdBodyOf(const hkpRigidBody* body, int index)
{
    hkpCdBody cd;
    cd.m_root = body->getCollidable();
    const hkpShape* shape = cd.m_root->getShape();
    cd.m_shapeType = shape->getType();
    if (index < 0)
        return cd;
    if (const hkpExtendedMeshShape* mesh = hkGetTriangleMesh(shape))
    {
        if (index >= mesh->getNumTriangles())
            return cd;
        cd.m_shapeType = HK_SHAPE_TRIANGLE;
        cd.m_shapeKey = hkpShapeKey(index);
        for (int i = 0; i < 3; ++i)
        {
            const size_t vertex = size_t(mesh->getIndices()[size_t(index) * 3 + size_t(i)]);
            cd.m_triangle[i] = body->getTransform() * mesh->getVertices()[vertex];
        }
    }
    else if (shape->getType() == HK_SHAPE_LIST)
    {
        const auto* list = static_cast<const hkpListShape*>(shape);
        if (index < list->getNumChildShapes())
        {
            cd.m_shapeType = list->getChildShape(index)->getType();
            cd.m_shapeKey = hkpShapeKey(index);
        }
    }
    return cd;
}

// A Bullet point in the layer's terms: on B, the normal from B towards A.
hkpContactPoint ContactOf(const btManifoldPoint& cp)
{
    hkpContactPoint point;
    point.m_position = cp.getPositionWorldOnB();
    point.m_separatingNormal = cp.m_normalWorldOnB;
    point.m_separatingNormal.setW(cp.getDistance());
    return point;
}

// The velocity of A's point relative to B's point along the normal (negative
// while they close).
hkReal ProjectedVelocity(const btManifoldPoint& cp, const hkpRigidBody* a, const hkpRigidBody* b)
{
    const btRigidBody* ba = a->getBulletBody();
    const btRigidBody* bb = b->getBulletBody();
    const btVector3 va = ba->getVelocityInLocalPoint(cp.getPositionWorldOnA() - ba->getCenterOfMassPosition());
    const btVector3 vb = bb->getVelocityInLocalPoint(cp.getPositionWorldOnB() - bb->getCenterOfMassPosition());
    return cp.m_normalWorldOnB.dot(va - vb);
}

// Whether a triangle of the mesh (by Bullet's index) may touch the other side,
// by the triangle's own filter word.
bool TriangleAllowed(const hkpCollisionFilter* filter, const hkpExtendedMeshShape* mesh, int index,
                     const hkpRigidBody* other)
{
    return !filter || !mesh || index < 0 ||
           filter->isCollisionEnabled(mesh->getTriangleFilterInfo(hkpShapeKey(index)), other->getCollisionFilterInfo());
}

// Surface velocities of a pair made into the point's friction target: the
// friction row runs along the slip relative to the moving surfaces and aims at
// the difference of the two surfaces' tangential velocities.
void ApplySurfaceVelocity(btManifoldPoint& cp, const hkpContactPairState* pair, const hkpRigidBody* a,
                          const hkpRigidBody* b)
{
    if (!pair || !(pair->m_hasSurfaceVelocity[0] || pair->m_hasSurfaceVelocity[1]))
    {
        cp.m_contactPointFlags &= ~BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
        return;
    }
    const btVector3& n = cp.m_normalWorldOnB;
    // A's surface moving at sA carries B along: vA - vB = -sA; B's gives vA - vB = sB.
    btVector3 target = pair->m_surfaceVelocity[1] - pair->m_surfaceVelocity[0];
    target -= n * n.dot(target);
    const btRigidBody* ba = a->getBulletBody();
    const btRigidBody* bb = b->getBulletBody();
    const btVector3 rel = ba->getVelocityInLocalPoint(cp.getPositionWorldOnA() - ba->getCenterOfMassPosition()) -
                          bb->getVelocityInLocalPoint(cp.getPositionWorldOnB() - bb->getCenterOfMassPosition());
    const btVector3 slip = rel - n * n.dot(rel) - target;
    btVector3 dir, other;
    if (slip.length2() > SIMD_EPSILON)
        dir = slip.normalized();
    else if (target.length2() > SIMD_EPSILON)
        dir = target.normalized();
    else
        btPlaneSpace1(n, dir, other);
    other = dir.cross(n);
    cp.m_lateralFrictionDir1 = dir;
    cp.m_lateralFrictionDir2 = other;
    cp.m_contactMotion1 = dir.dot(target);
    cp.m_contactMotion2 = other.dot(target);
    cp.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
}

// Calls each listener of the body; a listener may remove itself meanwhile.
template <class Event>
void Fire(hkpRigidBody* body, Event& event, void (hkpCollisionListener::*callback)(Event&))
{
    event.m_callbackFiredFrom = body;
    const hkArray<hkpCollisionListener*>& listeners = body->getCollisionListeners();
    for (size_t i = 0; i < listeners.size(); ++i)
    {
        hkpCollisionListener* listener = listeners[i];
        (listener->*callback)(event);
        if (i < listeners.size() && listeners[i] != listener)
            --i; // it removed itself: the next one moved into its place
    }
}

// What a listened point carries between steps (its Bullet point's user data).
struct ContactState
{
    static void* operator new(size_t bytes) { return hkAllocate(bytes, 16); }
    static void operator delete(void* p) { hkDeallocate(p); }

    hkpContactPointProperties properties;
    hkpRigidBody* a;
    hkpRigidBody* b;
    bool accepted = false; // its added callbacks let it in
};

// Where a continuous body's step first meets a surface ahead of it.
struct ContinuousHit
{
    btScalar fraction = 1;            // of the step
    btVector3 normal{0, 0, 0};        // from the surface towards the body
    const btCollisionObject* object = nullptr;
    int triangle = -1;                // the mesh triangle met (Bullet's index), else -1
};

// The sweep of a continuous body's sphere: it meets fixed and keyframed bodies
// (any body for the qualities that ask for it) that the filter lets the body
// meet, mesh triangles whose own filter words let it in, and only surfaces it
// moves into.
class ContinuousSweep : public btCollisionWorld::ClosestConvexResultCallback
{
public:
    ContinuousSweep(const hkpRigidBody& body, const btVector3& from, const btVector3& to,
                    const hkpCollisionFilter* filter, btScalar allowedPenetration)
        : ClosestConvexResultCallback(from, to), m_body(body), m_filter(filter),
          m_allowedPenetration(allowedPenetration)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (other == m_body.getBulletBody() || !btRigidBody::upcast(other) || !other->hasContactResponse())
            return false;
        if (!other->isStaticOrKinematicObject() && !m_body.sweepsAgainstMovingBodies())
            return false;
        return FilterAllows(m_filter, m_body.getCollisionFilterInfo(), hkpCollidable::fromBullet(other));
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override
    {
        const btVector3 normal = normalInWorldSpace
                                     ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A surface the body leaves or slides along does not stop it.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= -m_allowedPenetration)
            return m_closestHitFraction;
        const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        const hkpCollidable* other = hkpCollidable::fromBullet(r.m_hitCollisionObject);
        const hkpExtendedMeshShape* mesh = other ? hkGetTriangleMesh(other->getShape()) : nullptr;
        if (!TriangleAllowed(m_filter, mesh, index, &m_body))
            return m_closestHitFraction;
        m_triangle = mesh ? index : -1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }

    int m_triangle = -1;

private:
    const hkpRigidBody& m_body;
    const hkpCollisionFilter* m_filter;
    btScalar m_allowedPenetration;
};

} // namespace

void hkpWorldCinfo::setBroadPhaseWorldSize(hkReal size)
{
    m_broadPhaseWorldMin = btVector3(-0.5f * size, -0.5f * size, -0.5f * size);
    m_broadPhaseWorldMax = btVector3(0.5f * size, 0.5f * size, 0.5f * size);
}

// Every pair of the broad phase passes the world's collision filter; pairs with a
// phantom get no contacts (phantoms find their overlaps themselves).
class hkpWorld::OverlapFilter : public btOverlapFilterCallback
{
public:
    explicit OverlapFilter(const hkpWorld& world) : m_world(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
    {
        const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
        const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
        if (!btRigidBody::upcast(oa) || !btRigidBody::upcast(ob))
            return false;
        const hkpCollidable* ca = CollidableOf(a);
        return !ca || FilterAllows(m_world.m_filter, ca->getCollisionFilterInfo(), CollidableOf(b));
    }
    static void* operator new(size_t bytes) { return hkAllocate(bytes, 16); }
    static void operator delete(void* p) { hkDeallocate(p); }

private:
    const hkpWorld& m_world;
};

// Bullet's world with the layer's contact pass between its narrow phase and
// its solver.
class hkpWorld::BulletWorld : public btDiscreteDynamicsWorld
{
public:
    BulletWorld(hkpWorld& owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                btConstraintSolver* solver, btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_owner(owner)
    {
    }
    void performDiscreteCollisionDetection() override
    {
        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
        m_owner.processContacts();
    }

    // Continuous collision, before the narrow phase: a contact ahead of each
    // continuous body whose step would carry it into a surface, at the gap its
    // sweep found, which the solver keeps it from closing by more than the gap.
    // It is a contact of the pair like any other: the layer's pass and the
    // listeners see it (with the mesh triangle it lies on).
    void createPredictiveContacts(btScalar seconds) override
    {
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (!body->isActive() || body->isStaticOrKinematicObject())
                continue;
            btTransform to;
            body->predictIntegratedTransform(seconds, to);
            ContinuousHit hit;
            if (!Sweep(body, to, hit))
                continue;
            const btTransform& from = body->getWorldTransform();
            const btVector3 travel = (to.getOrigin() - from.getOrigin()) * hit.fraction;
            const btVector3 onB = from.getOrigin() + travel;
            btPersistentManifold* manifold = m_dispatcher1->getNewManifold(body, hit.object);
            m_predictiveManifolds.push_back(manifold);
            btManifoldPoint point(btVector3(0, 0, 0), hit.object->getWorldTransform().inverse() * onB, hit.normal,
                                  travel.dot(-hit.normal));
            point.m_index1 = hit.triangle;
            btManifoldPoint& added = manifold->getContactPoint(manifold->addManifoldPoint(point, true));
            added.m_combinedRestitution = 0;
            added.m_combinedFriction = gCalculateCombinedFrictionCallback(body, hit.object);
            added.m_positionWorldOnA = from.getOrigin();
            added.m_positionWorldOnB = onB;
        }
    }

    // After the solve: each body moves by its velocities, and a continuous one
    // no further than the first surface its sweep meets (its velocity stays;
    // the contact there answers it in the next step).
    void integrateTransforms(btScalar seconds) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            body->setHitFraction(1);
            if (!body->isActive() || body->isStaticOrKinematicObject())
                continue;
            btTransform to;
            body->predictIntegratedTransform(seconds, to);
            ContinuousHit hit;
            if (Sweep(body, to, hit))
            {
                body->setHitFraction(hit.fraction);
                body->predictIntegratedTransform(seconds * hit.fraction, to);
                body->setHitFraction(0);
            }
            body->proceedToTransform(to);
        }
    }

private:
    // The sweep of a continuous body whose step to `to` is longer than its
    // motion threshold: its swept sphere from where it is to where it would
    // go; true with the first surface met short of the end.
    bool Sweep(btRigidBody* body, const btTransform& to, ContinuousHit& hit)
    {
        const hkpRigidBody* own = hkpRigidBody::fromBullet(body);
        const btTransform& from = body->getWorldTransform();
        const btScalar threshold = body->getCcdSquareMotionThreshold();
        if (!own || threshold <= 0 || (to.getOrigin() - from.getOrigin()).length2() <= threshold)
            return false;
        ContinuousSweep sweep(*own, from.getOrigin(), to.getOrigin(), m_owner.m_filter,
                              getDispatchInfo().m_allowedCcdPenetration);
        btSphereShape sphere(body->getCcdSweptSphereRadius());
        convexSweepTest(&sphere, from, btTransform(from.getBasis(), to.getOrigin()), sweep);
        if (!sweep.hasHit() || !(sweep.m_closestHitFraction < 1))
            return false;
        hit.fraction = sweep.m_closestHitFraction;
        hit.normal = sweep.m_hitNormalWorld;
        hit.object = sweep.m_hitCollisionObject;
        hit.triangle = sweep.m_triangle;
        return true;
    }

    hkpWorld& m_owner;
};

hkpWorld::hkpWorld(const hkpWorldCinfo& info) : m_info(info)
{
    gContactDestroyedCallback = &hkpWorld::contactDestroyed;
    m_configuration.reset(new btDefaultCollisionConfiguration());
    m_dispatcher.reset(new btCollisionDispatcher(m_configuration.get()));
    m_broadphase.reset(new btDbvtBroadphase());
    m_solver.reset(new btSequentialImpulseConstraintSolver());
    m_bullet.reset(new BulletWorld(*this, m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                   m_configuration.get()));
    m_overlapFilter.reset(new OverlapFilter(*this));
    m_bullet->getPairCache()->setOverlapFilterCallback(m_overlapFilter.get());
    m_bullet->setGravity(info.m_gravity);
    // Points with a surface velocity carry their own friction directions and
    // targets; the others keep Bullet's (it never marks them by itself in this mode).
    m_bullet->getSolverInfo().m_solverMode |= SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
}

hkpWorld::~hkpWorld()
{
    while (!m_phantoms.empty())
        removePhantom(m_phantoms.back());
    while (!m_constraints.empty())
        removeConstraint(m_constraints.back());
    while (!m_entities.empty())
        removeEntity(m_entities.back());
    if (m_filter)
        m_filter->removeReference();
}

void hkpWorld::setGravity(const hkVector4& g)
{
    m_info.m_gravity = g;
    m_bullet->setGravity(g);
    for (hkpEntity* e : m_entities)
        e->getBulletBody()->setGravity(g * e->getGravityFactor());
}

void hkpWorld::stepDeltaTime(hkReal seconds)
{
    if (!(seconds > 0))
        return;
    integrateKeyframed(seconds);
    m_stepSeconds = seconds;
    for (hkpEntity* e : m_entities)
        e->clipVelocities();
    m_bullet->stepSimulation(seconds, 0, seconds);
    for (hkpEntity* e : m_entities)
        e->clipVelocities();
    fixEscapedEntities();
    for (size_t i = 0; i < m_phantoms.size(); ++i)
        updateOverlaps(m_phantoms[i]);
}

// Keyframed bodies move by their velocities; Bullet reads the move back as their
// velocity in the solver.
void hkpWorld::integrateKeyframed(hkReal seconds)
{
    for (hkpEntity* e : m_entities)
    {
        if (e->getMotionType() != hkpMotion::MOTION_KEYFRAMED || !e->getBulletBody()->isActive())
            continue;
        btRigidBody* body = e->getBulletBody();
        btTransform next;
        btTransformUtil::integrateTransform(body->getWorldTransform(), body->getLinearVelocity(),
                                            body->getAngularVelocity(), seconds, next);
        body->setWorldTransform(next);
    }
}

// A body whose box leaves the world's box stops there as a fixed body.
void hkpWorld::fixEscapedEntities()
{
    if (m_info.m_broadPhaseBorderBehaviour != hkpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY)
        return;
    for (size_t i = 0; i < m_entities.size(); ++i)
    {
        hkpEntity* e = m_entities[i];
        if (e->getMotionType() == hkpMotion::MOTION_FIXED)
            continue;
        hkVector4 lo, hi;
        e->getAabb(lo, hi);
        const hkVector4& wlo = m_info.m_broadPhaseWorldMin;
        const hkVector4& whi = m_info.m_broadPhaseWorldMax;
        if (lo.x() < wlo.x() || lo.y() < wlo.y() || lo.z() < wlo.z() || hi.x() > whi.x() || hi.y() > whi.y() ||
            hi.z() > whi.z())
            e->setMotionType(hkpMotion::MOTION_FIXED, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    }
}

void hkpWorld::addToBullet(hkpRigidBody* body)
{
    m_bullet->addRigidBody(body->getBulletBody(), 1, -1);
    body->getBulletBody()->setGravity(m_info.m_gravity * body->getGravityFactor());
    if (!m_info.m_enableDeactivation)
        body->getBulletBody()->setActivationState(DISABLE_DEACTIVATION);
}

void hkpWorld::removeFromBullet(hkpRigidBody* body)
{
    m_bullet->removeRigidBody(body->getBulletBody());
}

hkpEntity* hkpWorld::addEntity(hkpEntity* entity, hkpEntityActivation activation)
{
    if (!entity || entity->m_world)
        return nullptr;
    entity->addReference();
    entity->m_world = this;
    m_entities.push_back(entity);
    addToBullet(entity);
    if (activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE)
        entity->activate();
    else if (entity->getMotionType() != hkpMotion::MOTION_FIXED && m_info.m_enableDeactivation)
        entity->getBulletBody()->setActivationState(ISLAND_SLEEPING);
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->entityAddedCallback(entity);
    return entity;
}

void hkpWorld::addEntityBatch(hkpEntity* const* entities, int count, hkpEntityActivation activation)
{
    for (int i = 0; i < count; ++i)
        addEntity(entities[i], activation);
}

bool hkpWorld::removeEntity(hkpEntity* entity)
{
    if (!entity || entity->m_world != this)
        return false;
    // Constraints on the entity leave with it.
    for (size_t i = m_constraints.size(); i-- > 0;)
    {
        hkpConstraintInstance* c = m_constraints[i];
        if (c->getRigidBodyA() == entity || c->getRigidBodyB() == entity)
            removeConstraint(c);
    }
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->entityRemovedCallback(entity);
    const hkArray<hkpEntityListener*> own = entity->getEntityListeners();
    for (hkpEntityListener* listener : own)
        listener->entityRemovedCallback(entity);
    dropFromPhantoms(entity->getCollidable());
    removeFromBullet(entity);
    std::erase_if(m_pairs, [entity](const auto& p) { return p.first.a == entity || p.first.b == entity; });
    std::erase(m_entities, entity);
    entity->m_world = nullptr;
    entity->removeReference();
    return true;
}

void hkpWorld::addConstraint(hkpConstraintInstance* constraint)
{
    if (std::find(m_constraints.begin(), m_constraints.end(), constraint) != m_constraints.end())
        return;
    constraint->addReference();
    m_constraints.push_back(constraint);
    // Linked bodies still collide unless the filter says otherwise.
    m_bullet->addConstraint(constraint->getBullet(), false);
}

void hkpWorld::removeConstraint(hkpConstraintInstance* constraint)
{
    auto it = std::find(m_constraints.begin(), m_constraints.end(), constraint);
    if (it == m_constraints.end())
        return;
    m_bullet->removeConstraint(constraint->getBullet());
    m_constraints.erase(it);
    constraint->removeReference();
}

void hkpWorld::addPhysicsSystem(const hkpPhysicsSystem* system)
{
    for (hkpRigidBody* body : system->getRigidBodies())
        addEntity(body);
    for (hkpConstraintInstance* c : system->getConstraints())
    {
        if (c->getRigidBodyA()->getWorld() == this && (!c->getRigidBodyB() || c->getRigidBodyB()->getWorld() == this))
            addConstraint(c);
    }
}

void hkpWorld::removePhysicsSystem(const hkpPhysicsSystem* system)
{
    for (hkpConstraintInstance* c : system->getConstraints())
        removeConstraint(c);
    for (hkpRigidBody* body : system->getRigidBodies())
        removeEntity(body);
}

void hkpWorld::setCollisionFilter(hkpCollisionFilter* filter)
{
    if (filter)
        filter->addReference();
    if (m_filter)
        m_filter->removeReference();
    m_filter = filter;
    m_collisionInput.m_filter = filter;
    for (hkpEntity* e : m_entities)
        updateCollisionFilterOnEntity(e);
}

void hkpWorld::updateCollisionFilterOnEntity(hkpEntity* entity)
{
    if (entity->m_world != this)
        return;
    // Entering the broad phase again drops the entity's pairs and tests them anew.
    removeFromBullet(entity);
    addToBullet(entity);
}

// --- Contacts --------------------------------------------------------------------

bool hkpWorld::contactDestroyed(void* userPersistentData)
{
    auto* state = static_cast<ContactState*>(userPersistentData);
    if (state->accepted)
    {
        const hkpCollidable* a = state->a->getCollidable();
        const hkpCollidable* b = state->b->getCollidable();
        for (hkpRigidBody* body : {state->a, state->b})
        {
            const hkArray<hkpCollisionListener*> listeners = body->getCollisionListeners();
            for (hkpCollisionListener* listener : listeners)
                listener->contactPointRemovedCallback(a, b);
        }
    }
    delete state;
    return true;
}

void hkpWorld::processContacts()
{
    ++m_stepStamp;
    for (hkpEntity* e : m_entities)
    {
        if (e->m_collisionListeners.empty())
            continue;
        e->m_processDue = e->m_stepsSinceProcess >= e->m_processContactCallbackDelay;
        e->m_stepsSinceProcess = e->m_processDue ? 0 : e->m_stepsSinceProcess + 1;
    }
    const int count = m_dispatcher->getNumManifolds();
    for (int m = 0; m < count; ++m)
    {
        btPersistentManifold* manifold = m_dispatcher->getManifoldByIndexInternal(m);
        hkpRigidBody* a = hkpRigidBody::fromBullet(manifold->getBody0());
        hkpRigidBody* b = hkpRigidBody::fromBullet(manifold->getBody1());
        if (a && b && manifold->getNumContacts() > 0)
            processManifold(manifold, a, b);
    }
    // Pairs no longer in contact forget their surface velocities.
    std::erase_if(m_pairs, [this](const auto& p) { return p.second.stamp != m_stepStamp; });
}

void hkpWorld::processManifold(btPersistentManifold* manifold, hkpRigidBody* a, hkpRigidBody* b)
{
    const hkpExtendedMeshShape* meshA = hkGetTriangleMesh(a->getCollidable()->getShape());
    const hkpExtendedMeshShape* meshB = hkGetTriangleMesh(b->getCollidable()->getShape());
    const bool listened = !a->m_collisionListeners.empty() || !b->m_collisionListeners.empty();
    if (!listened && !meshA && !meshB)
    {
        for (int i = 0; i < manifold->getNumContacts(); ++i)
            manifold->getContactPoint(i).m_contactPointFlags &= ~BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
        return;
    }
    // Triangles whose filter word keeps the other side out, and points the
    // added callbacks reject, leave the manifold (from the back: removal moves
    // the last point into the gap).
    for (int i = manifold->getNumContacts(); i-- > 0;)
    {
        btManifoldPoint& cp = manifold->getContactPoint(i);
        if (!TriangleAllowed(m_filter, meshA, cp.m_index0, b) || !TriangleAllowed(m_filter, meshB, cp.m_index1, a))
        {
            manifold->removeContactPoint(i);
            continue;
        }
        if (!listened)
        {
            cp.m_contactPointFlags &= ~BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
            continue;
        }
        if (cp.m_userPersistentData)
            continue;
        auto* state = new ContactState();
        state->a = a;
        state->b = b;
        hkpContactPointProperties& properties = state->properties;
        properties.m_friction = cp.m_combinedFriction;
        properties.m_restitution = cp.m_combinedRestitution;
        const hkpCdBody bodyA = CdBodyOf(a, cp.m_index0);
        const hkpCdBody bodyB = CdBodyOf(b, cp.m_index1);
        const hkpRigidBody* sides[2] = {a, b};
        const hkpShapeKey keys[2] = {bodyA.m_shapeKey, bodyB.m_shapeKey};
        for (int side = 0; side < 2; ++side)
        {
            properties.m_numUserDatas[side] = uint8_t(std::clamp(
                sides[side]->getNumUserDatasInContactPointProperties(), 0, hkpContactPointProperties::kUserDatasPerSide));
            properties.m_userData[side][0] = keys[side];
        }
        cp.m_userPersistentData = state;
        const hkpContactPoint point = ContactOf(cp);
        hkpContactPointAddedEvent event;
        event.m_bodyA = &bodyA;
        event.m_bodyB = &bodyB;
        event.m_contactPoint = &point;
        event.m_contactPointProperties = &properties;
        event.m_projectedVelocity = ProjectedVelocity(cp, a, b);
        Fire(a, event, &hkpCollisionListener::contactPointAddedCallback);
        if (event.m_status == HK_CONTACT_POINT_ACCEPT)
            Fire(b, event, &hkpCollisionListener::contactPointAddedCallback);
        if (event.m_status == HK_CONTACT_POINT_REJECT)
            manifold->removeContactPoint(i);
        else
            state->accepted = true;
    }
    if (!listened)
        return;

    // Points that act in this step for the first time: touching, or closing the
    // gap within the step.
    for (int i = 0; i < manifold->getNumContacts(); ++i)
    {
        btManifoldPoint& cp = manifold->getContactPoint(i);
        auto* state = static_cast<ContactState*>(cp.m_userPersistentData);
        if (!state || state->properties.m_confirmed)
            continue;
        const hkReal projected = ProjectedVelocity(cp, a, b);
        if (cp.getDistance() + std::min(projected, 0.0f) * m_stepSeconds > 0)
            continue;
        state->properties.m_confirmed = true;
        const hkpContactPoint point = ContactOf(cp);
        hkpContactPointConfirmedEvent event;
        event.m_collidableA = a->getCollidable();
        event.m_collidableB = b->getCollidable();
        event.m_contactPoint = &point;
        event.m_contactPointProperties = &state->properties;
        event.m_projectedVelocity = projected;
        Fire(a, event, &hkpCollisionListener::contactPointConfirmedCallback);
        Fire(b, event, &hkpCollisionListener::contactPointConfirmedCallback);
    }

    auto pair = m_pairs.find({a, b});
    if (pair != m_pairs.end())
        pair->second.stamp = m_stepStamp;
    const bool dueA = a->m_processDue && !a->m_collisionListeners.empty();
    const bool dueB = b->m_processDue && !b->m_collisionListeners.empty();
    if ((dueA || dueB) && manifold->getNumContacts() > 0)
    {
        if (pair == m_pairs.end())
            pair = m_pairs.emplace(PairKey{a, b}, PairEntry{{}, m_stepStamp}).first;
        hkpContactPoint points[MANIFOLD_CACHE_SIZE];
        hkpContactPointProperties* properties[MANIFOLD_CACHE_SIZE];
        int n = 0;
        for (int i = 0; i < manifold->getNumContacts(); ++i)
        {
            btManifoldPoint& cp = manifold->getContactPoint(i);
            if (auto* state = static_cast<ContactState*>(cp.m_userPersistentData))
            {
                points[n] = ContactOf(cp);
                properties[n++] = &state->properties;
            }
        }
        hkpContactProcessEvent event;
        event.m_collidableA = a->getCollidable();
        event.m_collidableB = b->getCollidable();
        event.m_numContactPoints = n;
        event.m_contactPoints = points;
        event.m_contactPointProperties = properties;
        event.m_pair = &pair->second.state;
        if (dueA)
            Fire(a, event, &hkpCollisionListener::contactProcessCallback);
        if (dueB)
            Fire(b, event, &hkpCollisionListener::contactProcessCallback);
    }

    // What the callbacks changed acts on the points in this step's solve.
    const hkpContactPairState* surfaces = pair != m_pairs.end() ? &pair->second.state : nullptr;
    for (int i = 0; i < manifold->getNumContacts(); ++i)
    {
        btManifoldPoint& cp = manifold->getContactPoint(i);
        if (const auto* state = static_cast<const ContactState*>(cp.m_userPersistentData))
        {
            if (state->properties.m_frictionSet)
                cp.m_combinedFriction = state->properties.m_friction;
            if (state->properties.m_restitutionSet)
                cp.m_combinedRestitution = state->properties.m_restitution;
        }
        ApplySurfaceVelocity(cp, surfaces, a, b);
    }
}

void hkpResponseModifier::setSurfaceVelocity(hkpContactProcessEvent& event, const hkpRigidBody* body,
                                             const hkVector4& velocity)
{
    if (!event.m_pair)
        return;
    const int side = body && body->getCollidable() == event.m_collidableA   ? 0
                     : body && body->getCollidable() == event.m_collidableB ? 1
                                                                            : -1;
    if (side < 0)
        return;
    event.m_pair->m_surfaceVelocity[side] = velocity;
    event.m_pair->m_hasSurfaceVelocity[side] = !velocity.isZero();
}

// --- Phantoms ------------------------------------------------------------------------

hkpPhantom* hkpWorld::addPhantom(hkpPhantom* phantom)
{
    if (!phantom || phantom->m_world)
        return nullptr;
    phantom->addReference();
    phantom->m_world = this;
    m_phantoms.push_back(phantom);
    // A box phantom has no shape for rays and casts to hit.
    if (phantom->getCollidable()->getShape())
        m_bullet->addCollisionObject(phantom->m_object, 1, -1);
    updateOverlaps(phantom);
    return phantom;
}

bool hkpWorld::removePhantom(hkpPhantom* phantom)
{
    if (!phantom || phantom->m_world != this)
        return false;
    if (phantom->getCollidable()->getShape())
        m_bullet->removeCollisionObject(phantom->m_object);
    std::erase(m_phantoms, phantom);
    dropFromPhantoms(phantom->getCollidable());
    phantom->setOverlaps({});
    phantom->m_world = nullptr;
    phantom->removeReference();
    return true;
}

void hkpWorld::updateCollisionFilterOnPhantom(hkpPhantom* phantom)
{
    if (phantom && phantom->m_world == this)
        updateOverlaps(phantom);
}

void hkpWorld::updateOverlaps(hkpPhantom* phantom)
{
    // Widened by the collision tolerance, as bodies' pairs are.
    hkAabb box;
    phantom->calcAabb(box);
    // The list the last update used, cleared: no heap block taken and given
    // back at every move (a nested update finds it taken and makes its own).
    hkArray<const hkpCollidable*> found;
    found.swap(m_overlapScratch);
    found.clear();
    collectOverlaps(phantom->getCollidable(), box, m_info.m_collisionTolerance, found);
    // Box phantoms are in no broadphase of Bullet's: they meet one another by
    // their boxes here, and only one another (no query reaches a shapeless one).
    if (!phantom->getCollidable()->getShape())
    {
        const btVector3 widen(m_info.m_collisionTolerance, m_info.m_collisionTolerance, m_info.m_collisionTolerance);
        for (const hkpPhantom* other : m_phantoms)
        {
            const hkpCollidable* collidable = other->getCollidable();
            if (other == phantom || collidable->getShape() ||
                !FilterAllows(m_filter, phantom->getCollisionFilterInfo(), collidable))
                continue;
            hkAabb otherBox;
            other->calcAabb(otherBox);
            if (TestAabbAgainstAabb2(box.m_min - widen, box.m_max + widen, otherBox.m_min, otherBox.m_max))
                found.push_back(collidable);
        }
    }
    phantom->setOverlaps(found);
    m_overlapScratch.swap(found);
}

namespace {

// The leaves of Bullet's dynamic AABB tree broadphase that overlap [min, max]:
// the walk of btDbvtBroadphase::aabbTest (its two trees in order, each depth
// first from a stack that takes child 0 then child 1), the same leaves in the
// same order, each handed to `visit` without the virtual calls of Bullet's
// callbacks. False, having visited part of them, when a tree is deeper than
// the stack here.
template <class Visit>
bool ForEachDbvtOverlap(const btDbvtBroadphase& broadphase, const btVector3& min, const btVector3& max, Visit&& visit)
{
    constexpr int kStack = 128;
    ATTRIBUTE_ALIGNED16(const btDbvtVolume) bounds = btDbvtVolume::FromMM(min, max);
    for (const btDbvt& tree : broadphase.m_sets)
    {
        if (!tree.m_root)
            continue;
        const btDbvtNode* stack[kStack];
        int size = 0;
        stack[size++] = tree.m_root;
        do
        {
            const btDbvtNode* n = stack[--size];
            if (!Intersect(n->volume, bounds))
                continue;
            if (n->isleaf())
            {
                visit(static_cast<const btBroadphaseProxy*>(n->data));
                continue;
            }
            if (size + 2 > kStack)
                return false;
            stack[size++] = n->childs[0];
            stack[size++] = n->childs[1];
        } while (size > 0);
    }
    return true;
}

} // namespace

void hkpWorld::collectOverlaps(const hkpCollidable* self, const hkAabb& box, hkReal tolerance,
                               hkArray<const hkpCollidable*>& found, const hkpCollisionFilter* filter) const
{
    const hkpCollisionFilter* const allows = filter ? filter : m_filter;
    const auto consider = [&](const btBroadphaseProxy* proxy) {
        const hkpCollidable* other = CollidableOf(proxy);
        if (other && other != self && FilterAllows(allows, self->getCollisionFilterInfo(), other))
            found.push_back(other);
    };
    const btVector3 widen(tolerance, tolerance, tolerance);
    const btVector3 min = box.m_min - widen;
    const btVector3 max = box.m_max + widen;
    // The broadphase made with the world is Bullet's dynamic AABB tree.
    const size_t before = found.size();
    if (ForEachDbvtOverlap(*static_cast<const btDbvtBroadphase*>(m_broadphase.get()), min, max, consider))
        return;
    // A tree too deep for the walk's stack: Bullet's own walk, from the start.
    found.resize(before);
    struct Callback : btBroadphaseAabbCallback
    {
        decltype(consider)* visit;
        bool process(const btBroadphaseProxy* proxy) override
        {
            (*visit)(proxy);
            return true;
        }
    } callback;
    callback.visit = &consider;
    m_broadphase->aabbTest(min, max, callback);
}

void hkpWorld::dropFromPhantoms(const hkpCollidable* collidable)
{
    for (size_t i = 0; i < m_phantoms.size(); ++i)
        m_phantoms[i]->dropOverlap(collidable);
}

void hkpWorld::addEntityListener(hkpEntityListener* listener)
{
    m_listeners.push_back(listener);
}

void hkpWorld::removeEntityListener(hkpEntityListener* listener)
{
    std::erase(m_listeners, listener);
}

// --- Queries -------------------------------------------------------------------------

void hkpWorld::castRay(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector) const
{
    castRay(input, collector, nullptr);
}

void hkpWorld::castRay(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector,
                       const hkpCollisionFilter* filter) const
{
    struct Callback : btCollisionWorld::RayResultCallback
    {
        const hkpWorldRayCastInput* input;
        const hkpCollisionFilter* filter;
        hkpRayHitCollector* collector;

        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            return FilterAllows(filter, input->m_filterInfo, CollidableOf(proxy));
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
        {
            const hkpCollidable* root = hkpCollidable::fromBullet(r.m_collisionObject);
            hkpWorldRayCastOutput hit;
            hit.m_shapeKey = r.m_localShapeInfo && r.m_localShapeInfo->m_triangleIndex >= 0
                                 ? hkpShapeKey(r.m_localShapeInfo->m_triangleIndex)
                                 : HK_INVALID_SHAPE_KEY;
            const hkpExtendedMeshShape* mesh = root ? hkGetTriangleMesh(root->getShape()) : nullptr;
            if (input->m_enableShapeCollectionFilter && filter && mesh && hit.m_shapeKey != HK_INVALID_SHAPE_KEY &&
                !filter->isCollisionEnabled(input->m_filterInfo, mesh->getTriangleFilterInfo(hit.m_shapeKey)))
                return m_closestHitFraction;
            hit.m_hitFraction = r.m_hitFraction;
            hit.m_normal = normalInWorldSpace ? r.m_hitNormalLocal
                                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            hit.m_rootCollidable = root;
            collector->addRayHit(hit);
            m_collisionObject = r.m_collisionObject;
            m_closestHitFraction = collector->m_earlyOutHitFraction;
            return m_closestHitFraction;
        }
    } callback;
    callback.input = &input;
    callback.filter = filter ? filter : m_filter;
    callback.collector = &collector;
    callback.m_closestHitFraction = collector.m_earlyOutHitFraction;
    m_bullet->rayTest(input.m_from, input.m_to, callback);
}

void hkpWorld::linearCast(const hkpCollidable* collidable, const hkpLinearCastInput& input,
                          hkpCdPointCollector& collector) const
{
    const btCollisionShape* shape = collidable->getShape()->getBulletShape();
    if (!shape->isConvex())
        return;
    struct Callback : btCollisionWorld::ConvexResultCallback
    {
        const hkpCollidable* cast;
        const hkpCollisionFilter* filter;
        hkArray<hkpCdPoint> points;
        hkReal pathLength;

        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            const hkpCollidable* other = CollidableOf(proxy);
            return other != cast && FilterAllows(filter, cast->getCollisionFilterInfo(), other);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override
        {
            hkpCdPoint point;
            point.m_cdBodyA.m_root = cast;
            point.m_cdBodyA.m_shapeType = cast->getShape()->getType();
            point.m_cdBodyB.m_root = hkpCollidable::fromBullet(r.m_hitCollisionObject);
            const hkpShape* hitShape = point.m_cdBodyB.m_root ? point.m_cdBodyB.m_root->getShape() : nullptr;
            point.m_cdBodyB.m_shapeType = hitShape ? hitShape->getType() : HK_SHAPE_INVALID;
            point.m_cdBodyB.m_shapeKey = r.m_localShapeInfo && r.m_localShapeInfo->m_triangleIndex >= 0
                                             ? hkpShapeKey(r.m_localShapeInfo->m_triangleIndex)
                                             : HK_INVALID_SHAPE_KEY;
            const btVector3 normal =
                normalInWorldSpace ? r.m_hitNormalLocal
                                   : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            point.m_contact.m_position = r.m_hitPointLocal;
            point.m_contact.m_separatingNormal = normal;
            point.m_contact.m_separatingNormal.setW(r.m_hitFraction * pathLength);
            point.m_hitFraction = r.m_hitFraction;
            points.push_back(point);
            return m_closestHitFraction;
        }
    } callback;
    callback.cast = collidable;
    callback.filter = m_filter;
    const btTransform& from = collidable->getTransform();
    callback.pathLength = (input.m_to - from.getOrigin()).length();
    const btTransform to(from.getBasis(), input.m_to);
    m_bullet->convexSweepTest(static_cast<const btConvexShape*>(shape), from, to, callback, input.m_maxExtraPenetration);

    // Bullet's sweep of a shape without a convex shell (a box of radius 0)
    // reports normals that are not the world's (turned by the shape's own
    // rotation); their normals are taken from the closest points of the shape
    // placed just short of where it hit.
    const bool noShell = shape->getMargin() < kNoShellMargin;
    for (hkpCdPoint& point : callback.points)
    {
        if (noShell && point.m_cdBodyB.m_root && callback.pathLength > 0)
        {
            const hkReal distance = point.m_contact.getDistance();
            const hkReal back = std::max(distance - kNormalProbeBackOff, 0.0f) / callback.pathLength;
            const btTransform at(from.getBasis(), from.getOrigin().lerp(input.m_to, back));
            point.m_contact.m_separatingNormal =
                NormalAtContact(*m_bullet, shape, at, point.m_cdBodyB.m_root, point.m_contact.m_separatingNormal);
            point.m_contact.m_separatingNormal.setW(distance);
        }
        collector.addCdPoint(point);
    }
}

void hkpWorld::getClosestPoints(const hkpCollidable* collidable, hkReal tolerance, hkpCdPointCollector& collector) const
{
    hkAabb box;
    collidable->getShape()->getBulletShape()->getAabb(collidable->getTransform(), box.m_min, box.m_max);
    hkArray<const hkpCollidable*> near;
    collectOverlaps(collidable, box, tolerance, near);
    for (const hkpCollidable* other : near)
        getClosestPoints(collidable, other, tolerance, collector);
}

namespace {

// The closest points of a shape of spheres (a capsule) against a triangle tree:
// what Bullet's pair test finds, triangle by triangle in the tree's order, the
// same GJK on the same inputs, so the same points to the bit; without the pair
// and triangle algorithms Bullet builds and drops for every query, and a
// contact manifold for every triangle that only gives GJK its reach.
class SpheresOnTriangles final : public btTriangleCallback, public btDiscreteCollisionDetectorInterface::Result
{
public:
    // Whether the pair is one this answers (Bullet's pair test answers the others).
    static bool Answers(const btCollisionObject* a, const btCollisionObject* b)
    {
        return a->getCollisionShape()->getShapeType() == MULTI_SPHERE_SHAPE_PROXYTYPE &&
               b->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
    }

    SpheresOnTriangles(const btCollisionWorld& world, const btCollisionObject* a, const btCollisionObject* b,
                       hkReal tolerance, hkpCdPointCollector& collector)
        : m_convex(static_cast<const btConvexShape*>(a->getCollisionShape())),
          m_mesh(static_cast<const btConcaveShape*>(b->getCollisionShape())),
          m_objectA(a), m_objectB(b), m_tolerance(tolerance), m_collector(collector),
          m_debugDraw(const_cast<btCollisionWorld&>(world).getDispatchInfo().m_debugDraw),
          m_wrapA(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1)
    {
        // The reach Bullet gives a pair's manifold.
        const btScalar threshold = gContactBreakingThreshold;
        const auto* dispatcher = static_cast<const btCollisionDispatcher*>(world.getDispatcher());
        m_breakingThreshold = (dispatcher->getDispatcherFlags() & btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD)
                                  ? btMin(BreakingThreshold(a->getCollisionShape(), threshold),
                                          BreakingThreshold(m_mesh, threshold))
                                  : threshold;
        // The triangles near the convex shape, in the tree's space.
        const btTransform convexInMesh = b->getWorldTransform().inverse() * a->getWorldTransform();
        m_convex->getAabb(convexInMesh, m_aabbMin, m_aabbMax);
        const btScalar extra = m_mesh->getMargin() + tolerance;
        m_aabbMax += btVector3(extra, extra, extra);
        m_aabbMin -= btVector3(extra, extra, extra);
        m_toConvex = a->getWorldTransform().getBasis().inverse();
    }

    void Run() { m_mesh->processAllTriangles(this, m_aabbMin, m_aabbMax); }

    // A shape's own breaking threshold (from its bounds; the whole tree's for
    // a mesh), asked again only when a shape's geometry or the factor changed.
    // Each thread remembers the last shapes it asked for by their addresses.
    static btScalar BreakingThreshold(const btCollisionShape* shape, btScalar factor)
    {
        struct Known
        {
            const btCollisionShape* shape = nullptr;
            uint32_t revision = 0;
            btScalar factor = 0;
            btScalar threshold = 0;
        };
        thread_local Known known[128];
        Known& slot = known[(reinterpret_cast<uintptr_t>(shape) >> 4) % 128];
        const uint32_t revision = hkpShape::getGeometryRevision();
        if (slot.shape != shape || slot.revision != revision || slot.factor != factor)
            slot = {shape, revision, factor, shape->getContactBreakingThreshold(factor)};
        return slot.threshold;
    }

    void processTriangle(btVector3* vertices, int partId, int index) override
    {
        if (!TestTriangleAgainstAabb2(vertices, m_aabbMin, m_aabbMax) || Separated(vertices))
            return;
        btTriangleShape triangle(vertices[0], vertices[1], vertices[2]);
        triangle.setMargin(m_mesh->getMargin());
        const btCollisionObjectWrapper wrap(nullptr, &triangle, m_objectB, m_objectB->getWorldTransform(), partId, index);
        m_wrapB = &wrap;
        m_index = index;
        btVoronoiSimplexSolver simplex;
        btGjkPairDetector gjk(m_convex, &triangle, &simplex, &m_penetration);
        gjk.setMinkowskiA(m_convex);
        gjk.setMinkowskiB(&triangle);
        btGjkPairDetector::ClosestPointInput input;
        input.m_maximumDistanceSquared =
            m_convex->getMargin() + triangle.getMargin() + m_breakingThreshold + m_tolerance;
        input.m_maximumDistanceSquared *= input.m_maximumDistanceSquared;
        input.m_transformA = m_objectA->getWorldTransform();
        input.m_transformB = m_objectB->getWorldTransform();
        gjk.getClosestPoints(input, *this, m_debugDraw);
        m_wrapB = nullptr;
    }

    // Bullet's early out: the convex shape lies wholly on one side of the
    // triangle's plane, farther from it than the reach, on the front or the back.
    bool Separated(const btVector3* vertices) const
    {
        const btTransform& mesh = m_objectB->getWorldTransform();
        const btTransform& convex = m_objectA->getWorldTransform();
        const btVector3 v0 = mesh * vertices[0];
        const btVector3 v1 = mesh * vertices[1];
        const btVector3 v2 = mesh * vertices[2];
        btVector3 normal = (v1 - v0).cross(v2 - v0);
        normal.normalize();
        const btScalar reach = m_breakingThreshold + m_tolerance;
        const btMatrix3x3& toConvex = m_toConvex;
        for (int side = 0; side < 2; ++side)
        {
            if (side == 1)
                normal *= -1;
            const btVector3 deepest = convex * m_convex->localGetSupportingVertex(toConvex * normal);
            const btScalar gap = normal.dot(v0) - normal.dot(deepest);
            if (gap > reach)
                return true;
        }
        return false;
    }

    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3& normalOnB, const btVector3& pointOnB, btScalar distance) override
    {
        hkpCdPoint point;
        point.m_cdBodyA = CdBodyOf(&m_wrapA, -1);
        point.m_cdBodyB = CdBodyOf(m_wrapB, m_index);
        point.m_contact.m_position = pointOnB;
        point.m_contact.m_separatingNormal = normalOnB;
        point.m_contact.m_separatingNormal.setW(distance);
        m_collector.addCdPoint(point);
    }

private:
    const btConvexShape* m_convex;
    const btConcaveShape* m_mesh;
    const btCollisionObject* m_objectA;
    const btCollisionObject* m_objectB;
    btScalar m_tolerance;
    hkpCdPointCollector& m_collector;
    btIDebugDraw* m_debugDraw;
    btCollisionObjectWrapper m_wrapA;
    const btCollisionObjectWrapper* m_wrapB = nullptr;
    int m_index = -1;
    btScalar m_breakingThreshold = 0;
    btVector3 m_aabbMin, m_aabbMax;
    btMatrix3x3 m_toConvex; // the convex shape's basis inverted: world directions into its space
    btGjkEpaPenetrationDepthSolver m_penetration;
};

} // namespace

void hkpWorld::getClosestPoints(const hkpCollidable* a, const hkpCollidable* b, hkReal tolerance,
                                hkpCdPointCollector& collector) const
{
    if (tolerance > 0 && SpheresOnTriangles::Answers(a->getBulletObject(), b->getBulletObject()))
    {
        SpheresOnTriangles query(*m_bullet, a->getBulletObject(), b->getBulletObject(), tolerance, collector);
        query.Run();
        return;
    }
    struct Callback : btCollisionWorld::ContactResultCallback
    {
        const btCollisionObject* a;
        hkpCdPointCollector* collector;

        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override
        {
            // Bullet may hand the pair over swapped; the point is reported for (a, b).
            const bool swapped = w0->getCollisionObject() != a;
            hkpCdPoint point;
            point.m_cdBodyA = CdBodyOf(swapped ? w1 : w0, swapped ? index1 : index0);
            point.m_cdBodyB = CdBodyOf(swapped ? w0 : w1, swapped ? index0 : index1);
            const btVector3 normal = swapped ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB;
            point.m_contact.m_position = swapped ? cp.m_positionWorldOnA : cp.m_positionWorldOnB;
            point.m_contact.m_separatingNormal = normal;
            point.m_contact.m_separatingNormal.setW(cp.getDistance());
            collector->addCdPoint(point);
            return 0;
        }
    } callback;
    callback.a = a->getBulletObject();
    callback.collector = &collector;
    callback.m_closestDistanceThreshold = tolerance;
    m_bullet->contactPairTest(a->getBulletObject(), b->getBulletObject(), callback);
}

void hkpWorld::getPenetrations(const hkpCollidable* collidable, const hkpCollisionInput& input,
                               hkpCdBodyPairCollector& collector) const
{
    // The first point inside of one pair gives the pair's sub-shapes.
    struct FirstInside : hkpCdPointCollector
    {
        bool found = false;
        hkpCdPoint point;
        void addCdPoint(const hkpCdPoint& p) override
        {
            if (!found && p.m_contact.getDistance() < 0)
            {
                found = true;
                point = p;
            }
        }
    };
    hkAabb box;
    collidable->getShape()->getBulletShape()->getAabb(collidable->getTransform(), box.m_min, box.m_max);
    hkArray<const hkpCollidable*> near;
    collectOverlaps(collidable, box, 0.0f, near, input.m_filter);
    for (const hkpCollidable* other : near)
    {
        if (collector.getEarlyOut())
            return;
        FirstInside inside;
        getClosestPoints(collidable, other, 0.0f, inside);
        if (inside.found)
            collector.addCdBodyPair(inside.point.m_cdBodyA, inside.point.m_cdBodyB);
    }
}
