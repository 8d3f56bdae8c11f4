// World objects (bodies and the collidables queries use), their properties, and
// rigid bodies with motion types, quality types, mass, friction, restitution,
// dampings and user data, on Bullet's rigid bodies.
#pragma once

#include "Platform/Physics/hkpShape.h"

class hkpWorld;
class hkpWorldObject;
class hkpRigidBody;
class hkpCollisionListener;
using hkpEntity = hkpRigidBody;

// Hears of bodies entering and leaving a world; registered on a world (every
// body) or on one body (that body, and its deletion).
class hkpEntityListener
{
public:
    virtual ~hkpEntityListener() = default;
    virtual void entityAddedCallback(hkpEntity*) {}
    virtual void entityRemovedCallback(hkpEntity*) {}
    // The body is being deleted; a listener may unregister and delete itself here.
    virtual void entityDeletedCallback(hkpEntity*) {}
};

namespace hkpMotion {
enum MotionType
{
    MOTION_INVALID,
    MOTION_DYNAMIC,
    MOTION_SPHERE_INERTIA,
    MOTION_BOX_INERTIA,
    MOTION_KEYFRAMED,
    MOTION_FIXED,
    MOTION_THIN_BOX_INERTIA,
    MOTION_CHARACTER,
};
}

enum hkpCollidableQualityType
{
    HK_COLLIDABLE_QUALITY_INVALID = -1,
    HK_COLLIDABLE_QUALITY_FIXED = 0,
    HK_COLLIDABLE_QUALITY_KEYFRAMED,
    HK_COLLIDABLE_QUALITY_DEBRIS,
    HK_COLLIDABLE_QUALITY_DEBRIS_SIMPLE_TOI,
    HK_COLLIDABLE_QUALITY_MOVING,
    HK_COLLIDABLE_QUALITY_CRITICAL,
    HK_COLLIDABLE_QUALITY_BULLET,
    HK_COLLIDABLE_QUALITY_USER,
    HK_COLLIDABLE_QUALITY_CHARACTER,
    HK_COLLIDABLE_QUALITY_KEYFRAMED_REPORTING,
};

enum hkpEntityActivation
{
    HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE,
    HK_ENTITY_ACTIVATION_DO_ACTIVATE,
};

// A shape at a transform with a filter word: a body's collision part, or one made
// on its own for a query (then it owns its Bullet object).
class hkpCollidable
{
public:
    hkpCollidable(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo = 0);
    ~hkpCollidable();
    hkpCollidable(const hkpCollidable&) = delete;
    hkpCollidable& operator=(const hkpCollidable&) = delete;

    const hkpShape* getShape() const { return m_shape; }
    const hkTransform& getTransform() const { return m_object->getWorldTransform(); }
    uint32_t getCollisionFilterInfo() const { return m_filterInfo; }
    void setCollisionFilterInfo(uint32_t info) { m_filterInfo = info; }
    // The body or phantom this collidable belongs to; null for a query's own.
    hkpWorldObject* getOwner() const { return m_owner; }
    btCollisionObject* getBulletObject() const { return m_object; }
    static const hkpCollidable* fromBullet(const btCollisionObject* object)
    {
        return object ? static_cast<const hkpCollidable*>(object->getUserPointer()) : nullptr;
    }

    hkReal m_allowedPenetrationDepth = -1.0f;

private:
    friend class hkpWorldObject;
    friend class hkpRigidBody;
    friend class hkpPhantom;
    hkpCollidable() = default;
    void bind(hkpWorldObject* owner, btCollisionObject* object, const hkpShape* shape, uint32_t filterInfo);
    // The collision object takes `shape` (the owner moves the references).
    void swapShape(const hkpShape* shape);

    const hkpShape* m_shape = nullptr;
    btCollisionObject* m_object = nullptr;
    hkpWorldObject* m_owner = nullptr;
    uint32_t m_filterInfo = 0;
    bool m_ownsObject = false;
};

// Values stored under 64-bit keys on a world object.
struct hkpPropertyValue
{
    uint64_t m_data = 0;
    int getInt() const { return int(m_data); }
    void* getPtr() const { return reinterpret_cast<void*>(uintptr_t(m_data)); }
};

class hkpWorldObject : public hkReferencedObject
{
public:
    ~hkpWorldObject() override;

    hkpWorld* getWorld() const { return m_world; }
    const hkpCollidable* getCollidable() const { return &m_collidable; }
    hkpCollidable* getCollidableRw() { return &m_collidable; }
    uint32_t getCollisionFilterInfo() const { return m_collidable.getCollisionFilterInfo(); }
    void setCollisionFilterInfo(uint32_t info) { m_collidable.setCollisionFilterInfo(info); }

    uintptr_t getUserData() const { return m_userData; }
    void setUserData(uintptr_t data) { m_userData = data; }

    // A key added twice keeps its first value (editProperty changes it).
    void addProperty(uint64_t key, hkpPropertyValue value);
    bool hasProperty(uint64_t key) const;
    // The value, or 0 when the key is absent.
    hkpPropertyValue getProperty(uint64_t key) const;
    void editProperty(uint64_t key, hkpPropertyValue value);
    void removeProperty(uint64_t key);

protected:
    hkpWorldObject() = default;
    friend class hkpWorld;

    hkpCollidable m_collidable;
    hkpWorld* m_world = nullptr;
    uintptr_t m_userData = 0;
    hkArray<std::pair<uint64_t, uint64_t>> m_properties;
};

struct hkpRigidBodyCinfo
{
    const hkpShape* m_shape = nullptr;
    hkpMotion::MotionType m_motionType = hkpMotion::MOTION_DYNAMIC;
    hkpCollidableQualityType m_qualityType = HK_COLLIDABLE_QUALITY_INVALID;
    hkReal m_mass = 1.0f;
    hkVector4 m_inertiaTensor{1, 1, 1}; // principal moments about the centre of mass
    hkVector4 m_centerOfMass{0, 0, 0};
    hkReal m_friction = 0.5f;
    hkReal m_restitution = 0.4f;
    hkReal m_linearDamping = 0.0f;
    hkReal m_angularDamping = 0.05f;
    hkReal m_allowedPenetrationDepth = -1.0f;
    uint32_t m_collisionFilterInfo = 0;
    hkVector4 m_position{0, 0, 0};
    hkQuaternion m_rotation = hkQuaternion::getIdentity();
    hkVector4 m_linearVelocity{0, 0, 0};
    hkVector4 m_angularVelocity{0, 0, 0};
    int m_numUserDatasInContactPointProperties = 1;
    uint16_t m_processContactCallbackDelay = 0xFFFF;
    int m_deactivatorType = 0;
    int m_solverDeactivation = 0;

    // The deactivation settings world objects ask for: a deactivator that
    // watches the body's movement in space, and the solver's medium level.
    static constexpr int DEACTIVATOR_SPATIAL = 2;
    static constexpr int SOLVER_DEACTIVATION_MEDIUM = 3;
};

// Mass properties of a solid shape of the given mass.
namespace hkpInertiaTensorComputer {
void setShapeVolumeMassProperties(const hkpShape* shape, hkReal mass, hkpRigidBodyCinfo& info);
}

class hkpRigidBody : public hkpWorldObject
{
public:
    // Takes one reference on the shape.
    explicit hkpRigidBody(const hkpRigidBodyCinfo& info);
    ~hkpRigidBody() override;

    btRigidBody* getBulletBody() const { return m_body; }
    static hkpRigidBody* fromBullet(const btCollisionObject* object);

    hkpMotion::MotionType getMotionType() const { return m_motionType; }
    // Re-enters the body in its world when it is in one (Bullet sorts bodies by kind).
    void setMotionType(hkpMotion::MotionType type,
                       hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    hkpCollidableQualityType getQualityType() const { return m_quality; }
    // Bodies of the qualities MOVING, CRITICAL and BULLET collide continuously:
    // a step that would carry one further than its shape's inner radius is
    // swept, against fixed and keyframed bodies for MOVING, against every body
    // for the other two.
    bool isContinuous() const;
    bool sweepsAgainstMovingBodies() const;

    const hkTransform& getTransform() const { return m_body->getWorldTransform(); }
    const hkVector4& getPosition() const { return m_body->getWorldTransform().getOrigin(); }
    hkQuaternion getRotation() const { return m_body->getWorldTransform().getRotation(); }
    void setTransform(const hkTransform& t);
    void setPosition(const hkVector4& p);
    // A new shape in place of the old (the body holds a reference on it); the
    // mass properties stay.
    void setShape(const hkpShape* shape);
    void setPositionAndRotation(const hkVector4& p, const hkQuaternion& q);

    const hkVector4& getLinearVelocity() const { return m_body->getLinearVelocity(); }
    const hkVector4& getAngularVelocity() const { return m_body->getAngularVelocity(); }
    void setLinearVelocity(const hkVector4& v);
    void setAngularVelocity(const hkVector4& v);
    void applyLinearImpulse(const hkVector4& impulse);
    // A force (newtons) or a torque (newton metres) acting for `dt` seconds,
    // given at once as the impulse it amounts to; a fixed or keyframed body
    // takes none.
    void applyForce(hkReal dt, const hkVector4& force);
    void applyTorque(hkReal dt, const hkVector4& torque);

    // The fastest the body moves and turns: the world clips its velocities to
    // these around every step (no limit unless set).
    hkReal getMaxLinearVelocity() const { return m_maxLinearVelocity; }
    void setMaxLinearVelocity(hkReal v) { m_maxLinearVelocity = v; }
    hkReal getMaxAngularVelocity() const { return m_maxAngularVelocity; }
    void setMaxAngularVelocity(hkReal v) { m_maxAngularVelocity = v; }
    // The share of the world's gravity the body feels (1 unless set; 0 flies flat).
    hkReal getGravityFactor() const { return m_gravityFactor; }
    void setGravityFactor(hkReal factor);
    // The principal moments of inertia about the centre of mass in the body's
    // frame; a dynamic body takes them at once.
    void setInertiaLocal(const hkVector4& principalMoments);
    // The impulse (newton seconds) at a point in the world; wakes the body.
    void applyPointImpulse(const hkVector4& impulse, const hkVector4& position);

    // The mass the body was given (a fixed or keyframed body keeps it for later changes).
    hkReal getMass() const { return m_mass; }
    void setMass(hkReal mass);
    hkReal getFriction() const { return m_body->getFriction(); }
    void setFriction(hkReal f) { m_body->setFriction(f); }
    hkReal getRestitution() const { return m_body->getRestitution(); }
    void setRestitution(hkReal r) { m_body->setRestitution(r); }
    hkReal getLinearDamping() const { return m_linearDamping; }
    hkReal getAngularDamping() const { return m_angularDamping; }
    void setLinearDamping(hkReal d);
    void setAngularDamping(hkReal d);

    void activate();
    void deactivate();
    bool isActive() const;

    int getNumUserDatasInContactPointProperties() const { return m_numContactUserDatas; }
    // At most hkpContactPointProperties::kUserDatasPerSide words are kept.
    void setNumUserDatasInContactPointProperties(int count) { m_numContactUserDatas = count; }
    // Steps left out between two process callbacks of this body's collision
    // listeners: 0 every step, 0xFFFF (the default) one step in 65,536.
    uint16_t m_processContactCallbackDelay;

    // Listeners are called in the order they were added; a listener may remove
    // itself from inside a callback.
    void addCollisionListener(hkpCollisionListener* listener);
    void removeCollisionListener(hkpCollisionListener* listener);
    const hkArray<hkpCollisionListener*>& getCollisionListeners() const { return m_collisionListeners; }
    void addEntityListener(hkpEntityListener* listener);
    void removeEntityListener(hkpEntityListener* listener);
    const hkArray<hkpEntityListener*>& getEntityListeners() const { return m_entityListeners; }

    // The body's shape's box in the world, widened by the tolerance.
    void getAabb(hkVector4& min, hkVector4& max, hkReal tolerance = 0.0f) const;

private:
    void applyMotion();
    // The velocities within their maxima.
    void clipVelocities();

    btRigidBody* m_body = nullptr;
    hkpMotion::MotionType m_motionType;
    hkpCollidableQualityType m_quality;
    hkReal m_mass;
    hkVector4 m_inertia;
    hkReal m_linearDamping, m_angularDamping;
    hkReal m_maxLinearVelocity = 1e30f, m_maxAngularVelocity = 1e30f;
    hkReal m_gravityFactor = 1.0f;
    int m_numContactUserDatas;
    hkArray<hkpCollisionListener*> m_collisionListeners;
    hkArray<hkpEntityListener*> m_entityListeners;
    // Steps since the listeners' last process callback (the world counts them).
    uint32_t m_stepsSinceProcess = 0;
    bool m_processDue = false; // the listeners process their pairs in this step
    friend class hkpWorld;
};

// The rigid body a collidable belongs to; null for a phantom's or a query's own.
inline hkpRigidBody* hkGetRigidBody(const hkpCollidable* collidable)
{
    return collidable ? hkpRigidBody::fromBullet(collidable->getBulletObject()) : nullptr;
}
