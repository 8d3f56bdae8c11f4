// World objects and rigid bodies.
#include "Platform/Physics/hkpRigidBody.h"

#include "Platform/Physics/hkpWorld.h"

#include <algorithm>

// --- Collidables -------------------------------------------------------------------

hkpCollidable::hkpCollidable(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo)
{
    auto* object = new btCollisionObject();
    object->setCollisionShape(shape->getBulletShape());
    object->setWorldTransform(transform);
    // The null owner marks a collidable made on its own: hkpRigidBody::fromBullet finds it through
    // the user pointer, sees no owner and returns null.
    bind(nullptr, object, shape, filterInfo);
    // Set after bind, which leaves the flag alone, so a collidable bound by a body keeps it false.
    m_ownsObject = true;
}

hkpCollidable::~hkpCollidable()
{
    // For a body's collidable the flag is false and m_object is already gone by now, because
    // ~hkpRigidBody deletes the Bullet body before its members are destroyed.
    if (m_ownsObject)
        delete m_object;
}

void hkpCollidable::bind(hkpWorldObject* owner, btCollisionObject* object, const hkpShape* shape, uint32_t filterInfo)
{
    m_owner = owner;
    m_object = object;
    m_shape = shape;
    m_filterInfo = filterInfo;
    // This is the way back from a Bullet object to its collidable, so the collidable must stay at
    // this address for as long as Bullet can report the object.
    object->setUserPointer(this);
}

// No reference is added or dropped here. The caller must hold one on the new shape before the call
// and release the old one afterwards, as hkpRigidBody::setShape does.
void hkpCollidable::swapShape(const hkpShape* shape)
{
    m_shape = shape;
    m_object->setCollisionShape(shape->getBulletShape());
}

// --- Properties ------------------------------------------------------------------------

hkpWorldObject::~hkpWorldObject() = default;

void hkpWorldObject::addProperty(uint64_t key, hkpPropertyValue value)
{
    // Adding 5 and then 7 under one key leaves 5. This keeps keys unique, which the searches below
    // rely on.
    if (!hasProperty(key))
        m_properties.emplace_back(key, value.m_data);
}

bool hkpWorldObject::hasProperty(uint64_t key) const
{
    return std::any_of(m_properties.begin(), m_properties.end(), [key](const auto& p) { return p.first == key; });
}

hkpPropertyValue hkpWorldObject::getProperty(uint64_t key) const
{
    for (const auto& p : m_properties)
    {
        if (p.first == key)
            return {p.second};
    }
    // A stored 0 gives the same answer as an absent key; hasProperty tells the two apart.
    return {};
}

void hkpWorldObject::editProperty(uint64_t key, hkpPropertyValue value)
{
    // An absent key is not added: the loop ends with nothing changed.
    for (auto& p : m_properties)
    {
        if (p.first == key)
            p.second = value.m_data;
    }
}

void hkpWorldObject::removeProperty(uint64_t key)
{
    std::erase_if(m_properties, [key](const auto& p) { return p.first == key; });
}

// --- Mass properties -----------------------------------------------------------------

namespace hkpInertiaTensorComputer {

void setShapeVolumeMassProperties(const hkpShape* shape, hkReal mass, hkpRigidBodyCinfo& info)
{
    info.m_mass = mass;
    info.m_centerOfMass.setZero();
    btVector3 inertia(0, 0, 0);
    // Bullet gives the inertia of solid convex shapes and of lists; meshes have none.
    if (shape && hkGetTriangleMesh(shape) == nullptr && mass > 0)
        shape->getBulletShape()->calculateLocalInertia(mass, inertia);
    // A null shape, a mesh or a mass of zero leaves the tensor at zero. For a dynamic body,
    // applyMotion takes a zero tensor as the request to work the inertia out from the shape.
    info.m_inertiaTensor = inertia;
}

} // namespace hkpInertiaTensorComputer

// --- Rigid bodies ------------------------------------------------------------------

hkpRigidBody::hkpRigidBody(const hkpRigidBodyCinfo& info)
    : m_motionType(info.m_motionType), m_quality(info.m_qualityType), m_mass(info.m_mass),
      m_inertia(info.m_inertiaTensor), m_linearDamping(info.m_linearDamping),
      m_angularDamping(info.m_angularDamping), m_numContactUserDatas(info.m_numUserDatasInContactPointProperties)
{
    m_processContactCallbackDelay = info.m_processContactCallbackDelay;
    // This reference lasts until the destructor, unless setShape trades it for one on another
    // shape.
    info.m_shape->addReference();
    // Mass 0 and the default inertia only get the body built; applyMotion puts in the real mass,
    // inertia and damping.
    btRigidBody::btRigidBodyConstructionInfo bt(0, nullptr, info.m_shape->getBulletShape());
    bt.m_friction = info.m_friction;
    bt.m_restitution = info.m_restitution;
    bt.m_startWorldTransform = btTransform(info.m_rotation, info.m_position);
    m_body = new btRigidBody(bt);
    // Must come before applyMotion, which reads the shape through the collidable.
    m_collidable.bind(this, m_body, info.m_shape, info.m_collisionFilterInfo);
    m_collidable.m_allowedPenetrationDepth = info.m_allowedPenetrationDepth;
    // Must come before the velocities are set, because it zeroes those of keyframed bodies, which
    // would then start at rest.
    applyMotion();
    m_body->setLinearVelocity(info.m_linearVelocity);
    m_body->setAngularVelocity(info.m_angularVelocity);
}

hkpRigidBody::~hkpRigidBody()
{
    // Listeners may unregister and delete themselves: each is called from a copy.
    const hkArray<hkpEntityListener*> listeners = m_entityListeners;
    for (hkpEntityListener* listener : listeners)
        listener->entityDeletedCallback(this);
    // The pointer is taken first and the reference dropped last: the Bullet body refers to the
    // Bullet shape, which dies with the hkpShape if this was the last reference.
    const hkpShape* shape = m_collidable.getShape();
    delete m_body;
    shape->removeReference();
}

void hkpRigidBody::setShape(const hkpShape* shape)
{
    if (!shape)
        return;
    // The new reference comes before the old one is dropped, so that passing the current shape
    // again cannot destroy it midway.
    shape->addReference();
    const hkpShape* old = m_collidable.getShape();
    m_collidable.swapShape(shape);
    old->removeReference();
    if (m_world)
        m_world->getBulletWorld()->updateSingleAabb(m_body);
}

hkpRigidBody* hkpRigidBody::fromBullet(const btCollisionObject* object)
{
    const hkpCollidable* c = hkpCollidable::fromBullet(object);
    // The upcast gives null for Bullet objects that are not rigid bodies, such as a phantom's, and
    // so makes the cast of the owner valid.
    return c && c->getOwner() && btRigidBody::upcast(object) ? static_cast<hkpRigidBody*>(c->getOwner()) : nullptr;
}

namespace {

// The radius of the largest sphere about the body's origin that its shape
// holds, measured along the shape's own axes: a sphere of that size swept
// along the body's path meets what the shape would meet, and does not stop the
// body short of a surface by more than the shape's corners stand out. Shapes
// without support points (lists, meshes) are measured by their box.
btScalar InnerRadius(const btCollisionShape* shape)
{
    const btVector3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    btScalar radius = BT_LARGE_FLOAT;
    if (shape->isConvex())
    {
        const auto* convex = static_cast<const btConvexShape*>(shape);
        // The support point's dot product with the axis is the distance from the origin to the
        // surface on that side. A centred box reaching 1, 2 and 0.5 along its axes gives 0.5.
        for (const btVector3& axis : axes)
            radius = std::min(radius, convex->localGetSupportingVertex(axis).dot(axis));
    }
    else
    {
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        // A box from -1 to 3 on one axis allows min(1, 3) = 1 there.
        for (int i = 0; i < 3; ++i)
            radius = std::min({radius, -lo[i], hi[i]});
    }
    // An origin outside the shape gives a negative distance: a box from 2 to 4 gives -2, which
    // becomes 0, meaning no sweep.
    return std::max(radius, btScalar(0));
}

} // namespace

bool hkpRigidBody::isContinuous() const
{
    return m_quality == HK_COLLIDABLE_QUALITY_MOVING || m_quality == HK_COLLIDABLE_QUALITY_CRITICAL ||
           m_quality == HK_COLLIDABLE_QUALITY_BULLET;
}

bool hkpRigidBody::sweepsAgainstMovingBodies() const
{
    return m_quality == HK_COLLIDABLE_QUALITY_CRITICAL || m_quality == HK_COLLIDABLE_QUALITY_BULLET;
}

// Bullet's mass, inertia and flags for the motion type: fixed and keyframed
// bodies have no mass in the solver; keyframed ones are moved by their velocities.
void hkpRigidBody::applyMotion()
{
    // Both kind bits are cleared first, so that a body going from keyframed to fixed does not keep
    // the old one.
    int flags = m_body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    const bool dynamic = m_motionType != hkpMotion::MOTION_FIXED && m_motionType != hkpMotion::MOTION_KEYFRAMED;
    if (m_motionType == hkpMotion::MOTION_FIXED)
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    else if (m_motionType == hkpMotion::MOTION_KEYFRAMED)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    m_body->setCollisionFlags(flags);
    // Bullet treats zero mass as immovable, so a dynamic body without a positive mass gets 1 in
    // the solver. m_mass itself stays as given.
    const hkReal mass = dynamic ? (m_mass > 0 ? m_mass : 1.0f) : 0.0f;
    btVector3 inertia = m_inertia;
    // The computed inertia stays in the local; m_inertia remains zero, so the next call works it
    // out afresh for the mass of that time.
    if (dynamic && inertia.isZero())
        m_collidable.getShape()->getBulletShape()->calculateLocalInertia(mass, inertia);
    m_body->setMassProps(mass, dynamic ? inertia : btVector3(0, 0, 0));
    m_body->updateInertiaTensor();
    m_body->setDamping(m_linearDamping, m_angularDamping);
    // Every call stops a keyframed body, including those from setMass and setInertiaLocal, so its
    // velocities have to be set afterwards.
    if (!dynamic)
    {
        m_body->setLinearVelocity(btVector3(0, 0, 0));
        m_body->setAngularVelocity(btVector3(0, 0, 0));
    }
    // Continuous qualities sweep a sphere held by their shape along every step
    // that moves them further than its radius, so that they do not pass
    // through thin walls; debris-grade bodies stay discrete.
    const btScalar radius = dynamic && isContinuous() ? InnerRadius(m_body->getCollisionShape()) : 0;
    // With a radius of 0.5, a step of 0.3 stays discrete and one of 0.7 is swept. A threshold of 0
    // turns the sweep off in Bullet.
    m_body->setCcdMotionThreshold(radius);
    m_body->setCcdSweptSphereRadius(radius);
}

void hkpRigidBody::setMotionType(hkpMotion::MotionType type, hkpEntityActivation activation)
{
    // An unchanged type returns before the activation is looked at, so such a call does not wake
    // the body.
    if (type == m_motionType)
        return;
    hkpWorld* world = m_world;
    // The body leaves under its old kind and returns under its new one, so the flags must not
    // change while Bullet still holds it.
    if (world)
        world->removeFromBullet(this);
    m_motionType = type;
    applyMotion();
    if (world)
        world->addToBullet(this);
    if (activation == HK_ENTITY_ACTIVATION_DO_ACTIVATE)
        activate();
}

void hkpRigidBody::setTransform(const hkTransform& t)
{
    m_body->setWorldTransform(t);
    // Bullet derives a kinematic body's velocity from the gap between these two transforms, so
    // moving one alone would turn a jump into speed.
    m_body->setInterpolationWorldTransform(t);
    // Queries before the next step find the body where it now is (Bullet moves
    // the boxes of resting and fixed bodies only when it steps).
    if (m_world)
        m_world->getBulletWorld()->updateSingleAabb(m_body);
    activate();
}

void hkpRigidBody::setPosition(const hkVector4& p)
{
    setTransform(btTransform(getTransform().getBasis(), p));
}

void hkpRigidBody::setPositionAndRotation(const hkVector4& p, const hkQuaternion& q)
{
    setTransform(btTransform(q, p));
}

void hkpRigidBody::setLinearVelocity(const hkVector4& v)
{
    // Keyframed bodies pass, since their velocities are what moves them.
    if (m_motionType != hkpMotion::MOTION_FIXED)
        m_body->setLinearVelocity(v);
}

void hkpRigidBody::setAngularVelocity(const hkVector4& v)
{
    if (m_motionType != hkpMotion::MOTION_FIXED)
        m_body->setAngularVelocity(v);
}

void hkpRigidBody::applyLinearImpulse(const hkVector4& impulse)
{
    // Bullet scales the impulse by the inverse mass, which is 0 for fixed and keyframed bodies. A
    // sleeping body is not woken here.
    m_body->applyCentralImpulse(impulse);
}

void hkpRigidBody::applyForce(hkReal dt, const hkVector4& force)
{
    if (m_motionType == hkpMotion::MOTION_FIXED || m_motionType == hkpMotion::MOTION_KEYFRAMED)
        return;
    // A force of 10 over 0.5 seconds is an impulse of 5, which changes the speed of a body of mass
    // 2 by 2.5.
    m_body->applyCentralImpulse(force * dt);
}

void hkpRigidBody::applyTorque(hkReal dt, const hkVector4& torque)
{
    if (m_motionType == hkpMotion::MOTION_FIXED || m_motionType == hkpMotion::MOTION_KEYFRAMED)
        return;
    m_body->applyTorqueImpulse(torque * dt);
}

void hkpRigidBody::setGravityFactor(hkReal factor)
{
    // Outside a world only the factor is stored, as there is no gravity to scale yet.
    m_gravityFactor = factor;
    if (m_world)
        m_body->setGravity(m_world->getGravity() * factor);
}

void hkpRigidBody::setInertiaLocal(const hkVector4& principalMoments)
{
    m_inertia = principalMoments;
    applyMotion();
}

void hkpRigidBody::clipVelocities()
{
    if (m_motionType == hkpMotion::MOTION_FIXED || m_motionType == hkpMotion::MOTION_KEYFRAMED)
        return;
    const btVector3 v = m_body->getLinearVelocity();
    const hkReal speed = v.length();
    // Scaling the whole vector keeps its direction: a speed of 50 with a maximum of 20 is
    // multiplied by 0.4.
    if (speed > m_maxLinearVelocity)
        m_body->setLinearVelocity(v * (m_maxLinearVelocity / speed));
    const btVector3 w = m_body->getAngularVelocity();
    const hkReal turn = w.length();
    if (turn > m_maxAngularVelocity)
        m_body->setAngularVelocity(turn > 0 ? w * (m_maxAngularVelocity / turn) : w);
}

void hkpRigidBody::applyPointImpulse(const hkVector4& impulse, const hkVector4& position)
{
    if (m_motionType == hkpMotion::MOTION_FIXED || m_motionType == hkpMotion::MOTION_KEYFRAMED)
        return;
    // Bullet wants the point as an offset from the centre of mass; the further the impulse's line
    // passes from that centre, the more it spins the body.
    m_body->applyImpulse(impulse, position - m_body->getCenterOfMassPosition());
    activate();
}

void hkpRigidBody::setMass(hkReal mass)
{
    // Inertia grows in proportion to mass: going from 2 to 6 turns moments of 1 into 3. This needs
    // the old m_mass, so it comes before the assignment. A zero inertia is left for applyMotion to
    // compute.
    if (m_mass > 0 && !m_inertia.isZero())
        m_inertia *= mass / m_mass;
    m_mass = mass;
    applyMotion();
}

void hkpRigidBody::setLinearDamping(hkReal d)
{
    m_linearDamping = d;
    // Bullet takes both dampings in one call, so the stored angular value is passed along
    // unchanged.
    m_body->setDamping(m_linearDamping, m_angularDamping);
}

void hkpRigidBody::setAngularDamping(hkReal d)
{
    m_angularDamping = d;
    m_body->setDamping(m_linearDamping, m_angularDamping);
}

void hkpRigidBody::activate()
{
    // The true forces the wake-up, as Bullet otherwise ignores the request for kinematic bodies.
    if (m_motionType != hkpMotion::MOTION_FIXED)
        m_body->activate(true);
}

void hkpRigidBody::deactivate()
{
    if (m_motionType != hkpMotion::MOTION_FIXED)
        m_body->setActivationState(ISLAND_SLEEPING);
}

bool hkpRigidBody::isActive() const
{
    // Fixed bodies are ruled out here because Bullet creates its objects in the active state.
    return m_motionType != hkpMotion::MOTION_FIXED && m_body->isActive();
}

void hkpRigidBody::addCollisionListener(hkpCollisionListener* listener)
{
    // A listener added twice is kept once, so it is called once per event and a single removal is
    // enough.
    if (std::find(m_collisionListeners.begin(), m_collisionListeners.end(), listener) == m_collisionListeners.end())
        m_collisionListeners.push_back(listener);
}

void hkpRigidBody::removeCollisionListener(hkpCollisionListener* listener)
{
    std::erase(m_collisionListeners, listener);
}

void hkpRigidBody::addEntityListener(hkpEntityListener* listener)
{
    if (std::find(m_entityListeners.begin(), m_entityListeners.end(), listener) == m_entityListeners.end())
        m_entityListeners.push_back(listener);
}

void hkpRigidBody::removeEntityListener(hkpEntityListener* listener)
{
    std::erase(m_entityListeners, listener);
}

void hkpRigidBody::getAabb(hkVector4& min, hkVector4& max, hkReal tolerance) const
{
    m_body->getCollisionShape()->getAabb(m_body->getWorldTransform(), min, max);
    // A tolerance of 0.1 turns an extent of -1 to 1 into -1.1 to 1.1.
    const btVector3 t(tolerance, tolerance, tolerance);
    min -= t;
    max += t;
}
