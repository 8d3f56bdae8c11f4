// The world: Bullet's discrete dynamics world under the group filter, stepped
// once a call with a variable time step.
#include "Platform/Physics/hkpWorld.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btTransformUtil.h>

#include <cmath>

namespace {

const hkpCollidable* CollidableOf(const btBroadphaseProxy* proxy)
{
    return hkpCollidable::fromBullet(static_cast<const btCollisionObject*>(proxy->m_clientObject));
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

} // namespace

void hkpWorldCinfo::setBroadPhaseWorldSize(hkReal size)
{
    m_broadPhaseWorldMin = btVector3(-0.5f * size, -0.5f * size, -0.5f * size);
    m_broadPhaseWorldMax = btVector3(0.5f * size, 0.5f * size, 0.5f * size);
}

// Every pair of the broad phase passes the world's collision filter.
class hkpWorld::OverlapFilter : public btOverlapFilterCallback
{
public:
    explicit OverlapFilter(const hkpWorld& world) : m_world(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
    {
        const hkpCollidable* ca = CollidableOf(a);
        return !ca || FilterAllows(m_world.m_filter, ca->getCollisionFilterInfo(), CollidableOf(b));
    }
    static void* operator new(size_t bytes) { return hkAllocate(bytes, 16); }
    static void operator delete(void* p) { hkDeallocate(p); }

private:
    const hkpWorld& m_world;
};

hkpWorld::hkpWorld(const hkpWorldCinfo& info) : m_info(info)
{
    m_configuration.reset(new btDefaultCollisionConfiguration());
    m_dispatcher.reset(new btCollisionDispatcher(m_configuration.get()));
    m_broadphase.reset(new btDbvtBroadphase());
    m_solver.reset(new btSequentialImpulseConstraintSolver());
    m_bullet.reset(new btDiscreteDynamicsWorld(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                               m_configuration.get()));
    m_overlapFilter.reset(new OverlapFilter(*this));
    m_bullet->getPairCache()->setOverlapFilterCallback(m_overlapFilter.get());
    m_bullet->setGravity(info.m_gravity);
}

hkpWorld::~hkpWorld()
{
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
        e->getBulletBody()->setGravity(g);
}

void hkpWorld::stepDeltaTime(hkReal seconds)
{
    if (!(seconds > 0))
        return;
    integrateKeyframed(seconds);
    m_bullet->stepSimulation(seconds, 0, seconds);
    fixEscapedEntities();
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
    body->getBulletBody()->setGravity(m_info.m_gravity);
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
    removeFromBullet(entity);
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
        hkpCdPointCollector* collector;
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
            collector->addCdPoint(point);
            return m_closestHitFraction;
        }
    } callback;
    callback.cast = collidable;
    callback.filter = m_filter;
    callback.collector = &collector;
    const btTransform& from = collidable->getTransform();
    callback.pathLength = (input.m_to - from.getOrigin()).length();
    const btTransform to(from.getBasis(), input.m_to);
    m_bullet->convexSweepTest(static_cast<const btConvexShape*>(shape), from, to, callback, input.m_maxExtraPenetration);
}

void hkpWorld::getClosestPoints(const hkpCollidable* a, const hkpCollidable* b, hkReal tolerance,
                                hkpCdPointCollector& collector) const
{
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
