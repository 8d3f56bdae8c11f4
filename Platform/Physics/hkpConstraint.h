// Constraints between two bodies (hinge, ragdoll, stiff spring) and physics
// systems: bodies and constraints that enter and leave a world together.
#pragma once

#include "Platform/Physics/hkpRigidBody.h"

class hkpConstraintData : public hkReferencedObject
{
public:
    enum ConstraintType
    {
        CONSTRAINT_TYPE_HINGE,
        CONSTRAINT_TYPE_RAGDOLL,
        CONSTRAINT_TYPE_STIFFSPRING,
        CONSTRAINT_TYPE_OTHER,
    };
    virtual ConstraintType getType() const = 0;
    // The Bullet constraint between two Bullet bodies (b may be the fixed world).
    virtual btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b) const = 0;
};

// Pivots are in each body's space; axes are unit vectors in each body's space.
class hkpHingeConstraintData : public hkpConstraintData
{
public:
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                        const hkVector4& axisB);
    ConstraintType getType() const override { return CONSTRAINT_TYPE_HINGE; }
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b) const override;

    hkVector4 m_pivot[2]{{0, 0, 0}, {0, 0, 0}};
    hkVector4 m_axis[2]{{1, 0, 0}, {1, 0, 0}};
};

// A cone around the twist axis, a plane limit and twist limits (radians).
class hkpRagdollConstraintData : public hkpConstraintData
{
public:
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& planeAxisA,
                        const hkVector4& planeAxisB, const hkVector4& twistAxisA, const hkVector4& twistAxisB);
    ConstraintType getType() const override { return CONSTRAINT_TYPE_RAGDOLL; }
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b) const override;

    hkVector4 m_pivot[2]{{0, 0, 0}, {0, 0, 0}};
    hkVector4 m_planeAxis[2]{{0, 1, 0}, {0, 1, 0}};
    hkVector4 m_twistAxis[2]{{1, 0, 0}, {1, 0, 0}};
    hkReal m_coneMaxAngle = 0.5f;
    hkReal m_planeMinAngle = -0.5f, m_planeMaxAngle = 0.5f;
    hkReal m_twistMinAngle = -0.5f, m_twistMaxAngle = 0.5f;
    hkReal m_maxFrictionTorque = 0.0f;
    bool m_coneLimitStabilization = false;
    // Motor parameters carried along (the motors themselves are not driven).
    hkReal m_motorTau = 0.0f, m_motorDamping = 0.0f;
    hkQuaternion m_target = hkQuaternion::getIdentity();
};

// Keeps the two pivots at the rest length from each other (metres).
class hkpStiffSpringConstraintData : public hkpConstraintData
{
public:
    void setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, hkReal restLength);
    ConstraintType getType() const override { return CONSTRAINT_TYPE_STIFFSPRING; }
    btTypedConstraint* createBullet(btRigidBody& a, btRigidBody& b) const override;

    hkVector4 m_pivot[2]{{0, 0, 0}, {0, 0, 0}};
    hkReal m_restLength = 0.0f;
};

class hkpConstraintInstance : public hkReferencedObject
{
public:
    enum ConstraintPriority
    {
        PRIORITY_INVALID,
        PRIORITY_PSI,
        PRIORITY_SIMPLIFIED_TOI_UNUSED,
        PRIORITY_TOI,
    };
    // Holds a reference on each body (b may be null: the fixed world) and on the data.
    hkpConstraintInstance(hkpRigidBody* a, hkpRigidBody* b, hkpConstraintData* data,
                          ConstraintPriority priority = PRIORITY_PSI);
    ~hkpConstraintInstance() override;

    hkpRigidBody* getRigidBodyA() const { return m_bodies[0]; }
    hkpRigidBody* getRigidBodyB() const { return m_bodies[1]; }
    hkpConstraintData* getData() const { return m_data; }
    ConstraintPriority getPriority() const { return m_priority; }
    btTypedConstraint* getBullet() const { return m_bullet; }

private:
    hkpRigidBody* m_bodies[2];
    hkpConstraintData* m_data;
    ConstraintPriority m_priority;
    btTypedConstraint* m_bullet;
};

// Bodies and constraints that go in and out of a world together; the system holds
// one reference on each.
class hkpPhysicsSystem : public hkReferencedObject
{
public:
    hkpPhysicsSystem() = default;
    ~hkpPhysicsSystem() override;

    void addRigidBody(hkpRigidBody* body);
    void addConstraint(hkpConstraintInstance* constraint);
    const hkArray<hkpRigidBody*>& getRigidBodies() const { return m_rigidBodies; }
    const hkArray<hkpConstraintInstance*>& getConstraints() const { return m_constraints; }

    uintptr_t m_userData = 0;

private:
    hkArray<hkpRigidBody*> m_rigidBodies;
    hkArray<hkpConstraintInstance*> m_constraints;
};
