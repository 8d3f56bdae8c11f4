// Constraint data, instances and physics systems.
#include "Platform/Physics/hkpConstraint.h"

#include "Platform/Physics/hkpWorld.h"

namespace {

// A frame at the pivot whose x axis is the given axis.
btTransform FrameAlong(const hkVector4& pivot, const hkVector4& axis, const hkVector4& second)
{
    // Normalising here lets callers pass an axis of any length other than zero; the projection on
    // the next line relies on x being a unit vector.
    btVector3 x = axis.normalized();
    // Takes out the part of second that lies along x, which leaves y square to it: x (1,0,0) and
    // second (1,1,0) give y (0,1,0).
    btVector3 y = second - x * x.dot(second);
    // When second is parallel to x almost nothing is left to normalise, so any direction square to
    // x is taken. The cross with world z fails when x is itself along z, and world y steps in: x
    // (0,0,1) gives y (-1,0,0).
    if (y.length2() < 1e-8f)
        y = x.cross(btVector3(0, 0, 1)).length2() > 1e-8f ? x.cross(btVector3(0, 0, 1)) : x.cross(btVector3(0, 1, 0));
    y.normalize();
    const btVector3 z = x.cross(y);
    // btMatrix3x3 takes its values row by row, so the three axes end up as columns and the basis
    // turns local (1,0,0) into x.
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    return btTransform(basis, pivot);
}

// The distance between two pivots held at a rest length: one row along the line
// between them.
class StiffSpring : public btTypedConstraint
{
public:
    StiffSpring(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB, btScalar length)
        : btTypedConstraint(D6_CONSTRAINT_TYPE, a, b), m_pivotA(pivotA), m_pivotB(pivotB), m_length(length)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        // The single row matches getInfo2, which fills the limits and the error at index 0 only.
        info->m_numConstraintRows = 1;
        info->nub = 5;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        const btTransform& ta = m_rbA.getCenterOfMassTransform();
        const btTransform& tb = m_rbB.getCenterOfMassTransform();
        // The pivots are kept in body space, so each step turns them into world offsets from the
        // bodies' centres, the lever arms of the angular terms below.
        const btVector3 ra = ta.getBasis() * m_pivotA, rb = tb.getBasis() * m_pivotB;
        btVector3 d = (tb.getOrigin() + rb) - (ta.getOrigin() + ra);
        const btScalar length = d.length();
        // Pivots that coincide give no direction, so a fixed x axis stands in and the division by
        // zero is avoided.
        const btVector3 n = length > SIMD_EPSILON ? d / length : btVector3(1, 0, 0);
        // The row pulls B's pivot towards A's along n when the distance is too long.
        info->m_J1linearAxis[0] = -n.x();
        info->m_J1linearAxis[1] = -n.y();
        info->m_J1linearAxis[2] = -n.z();
        // A pivot moves at v + w x r, and n.(w x r) equals w.(r x n). With A's terms negated, the
        // whole row measures n.(vB - vA) at the pivots, the rate at which the length grows.
        const btVector3 angA = -ra.cross(n), angB = rb.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1angularAxis[i] = angA[i];
            info->m_J2linearAxis[i] = n[i];
            info->m_J2angularAxis[i] = angB[i];
        }
        // The speed the row aims for, a share erp of the length error per step. With rest length
        // 1, length 1.5, fps 60 and erp 0.2 it is 60 * 0.2 * -0.5 = -6, so the pivots close at 6
        // metres a second.
        info->m_constraintError[0] = info->fps * info->erp * (m_length - length);
        // With no bound on either side the row can push as well as pull, so the length is held
        // both ways like a rod, not only against stretching like a rope.
        info->m_lowerLimit[0] = -SIMD_INFINITY;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    btVector3 m_pivotA, m_pivotB;
    btScalar m_length;
};

} // namespace

// Call this before an hkpConstraintInstance is made from the data: the instance builds its Bullet
// joint in its constructor, and later changes here do not reach that joint.
void hkpHingeConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, const hkVector4& axisA,
                                            const hkVector4& axisB)
{
    m_pivot[0] = pivotA;
    m_pivot[1] = pivotB;
    m_axis[0] = axisA.normalized();
    m_axis[1] = axisB.normalized();
}

btTypedConstraint* hkpHingeConstraintData::createBullet(btRigidBody& a, btRigidBody& b) const
{
    return new btHingeConstraint(a, b, m_pivot[0], m_pivot[1], m_axis[0], m_axis[1]);
}

void hkpRagdollConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB,
                                              const hkVector4& planeAxisA, const hkVector4& planeAxisB,
                                              const hkVector4& twistAxisA, const hkVector4& twistAxisB)
{
    m_pivot[0] = pivotA;
    m_pivot[1] = pivotB;
    m_planeAxis[0] = planeAxisA.normalized();
    m_planeAxis[1] = planeAxisB.normalized();
    m_twistAxis[0] = twistAxisA.normalized();
    m_twistAxis[1] = twistAxisB.normalized();
}

btTypedConstraint* hkpRagdollConstraintData::createBullet(btRigidBody& a, btRigidBody& b) const
{
    // Bullet's cone-twist joint twists about x; the plane axis fixes the frame's y.
    auto* joint = new btConeTwistConstraint(a, b, FrameAlong(m_pivot[0], m_twistAxis[0], m_planeAxis[0]),
                                            FrameAlong(m_pivot[1], m_twistAxis[1], m_planeAxis[1]));
    // The swing limits of the cone-twist joint are symmetric, so the plane range is reduced to its
    // larger side: -0.3 to 0.4 becomes 0.4 both ways.
    const hkReal plane = std::max(std::fabs(m_planeMinAngle), std::fabs(m_planeMaxAngle));
    // The plane span never exceeds the cone, and the twist span is half the width of its range: a
    // cone of 0.5, a plane of 0.4 and a twist from -0.5 to 0.5 give 0.5, 0.4 and 0.5.
    joint->setLimit(m_coneMaxAngle, std::min(m_coneMaxAngle, plane), 0.5f * (m_twistMaxAngle - m_twistMinAngle));
    if (m_maxFrictionTorque > 0)
        joint->setMaxMotorImpulse(m_maxFrictionTorque);
    return joint;
}

void hkpStiffSpringConstraintData::setInBodySpace(const hkVector4& pivotA, const hkVector4& pivotB, hkReal restLength)
{
    m_pivot[0] = pivotA;
    m_pivot[1] = pivotB;
    m_restLength = restLength;
}

btTypedConstraint* hkpStiffSpringConstraintData::createBullet(btRigidBody& a, btRigidBody& b) const
{
    return new StiffSpring(a, b, m_pivot[0], m_pivot[1], m_restLength);
}

hkpConstraintInstance::hkpConstraintInstance(hkpRigidBody* a, hkpRigidBody* b, hkpConstraintData* data,
                                             ConstraintPriority priority)
    : m_bodies{a, b}, m_data(data), m_priority(priority)
{
    // These references keep both bodies, and so their Bullet bodies, alive for as long as the
    // joint points at them.
    a->addReference();
    if (b)
        b->addReference();
    data->addReference();
    // Without b the joint is tied to Bullet's shared fixed body, which sits at the world origin,
    // so the B side pivot and axes then act as world values.
    m_bullet = data->createBullet(*a->getBulletBody(), b ? *b->getBulletBody() : btTypedConstraint::getFixedBody());
}

hkpConstraintInstance::~hkpConstraintInstance()
{
    // The joint goes first because it refers to the Bullet bodies, which may be destroyed when the
    // references below are dropped.
    delete m_bullet;
    m_data->removeReference();
    if (m_bodies[1])
        m_bodies[1]->removeReference();
    m_bodies[0]->removeReference();
}

hkpPhysicsSystem::~hkpPhysicsSystem()
{
    // Constraints are released before the bodies, so one that dies here does so while the system
    // still holds its own bodies.
    for (hkpConstraintInstance* c : m_constraints)
        c->removeReference();
    for (hkpRigidBody* b : m_rigidBodies)
        b->removeReference();
}

void hkpPhysicsSystem::addRigidBody(hkpRigidBody* body)
{
    // There is no check for duplicates: a body added twice is listed twice with two references,
    // and the destructor drops both.
    body->addReference();
    m_rigidBodies.push_back(body);
}

void hkpPhysicsSystem::addConstraint(hkpConstraintInstance* constraint)
{
    constraint->addReference();
    m_constraints.push_back(constraint);
}
