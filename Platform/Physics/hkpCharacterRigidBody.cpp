// The character rigid body on a Bullet body that cannot turn.
#include "Platform/Physics/hkpCharacterRigidBody.h"

#include <algorithm>
#include <cmath>

hkpCharacterRigidBody::hkpCharacterRigidBody(const hkpCharacterRigidBodyCinfo& info)
    : m_maxSlopeCosine(std::cos(info.m_maxSlope)), m_up(info.m_up), m_supportDistance(info.m_supportDistance)
{
    hkpRigidBodyCinfo body;
    body.m_shape = info.m_shape;
    body.m_motionType = hkpMotion::MOTION_CHARACTER;
    body.m_qualityType = HK_COLLIDABLE_QUALITY_CHARACTER;
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(info.m_shape, info.m_mass, body);
    body.m_friction = 0.0f;
    body.m_restitution = 0.0f;
    body.m_position = info.m_position;
    body.m_rotation = info.m_rotation;
    body.m_collisionFilterInfo = info.m_collisionFilterInfo;
    m_body = new hkpRigidBody(body);
    // Upright always: contacts push the body but never turn it.
    m_body->getBulletBody()->setAngularFactor(btVector3(0, 0, 0));
}

hkpCharacterRigidBody::~hkpCharacterRigidBody()
{
    m_body->removeReference();
}

void hkpCharacterRigidBody::setLinearVelocity(const hkVector4& velocity, hkReal timestep)
{
    (void)timestep; // the world's next step carries the body at the velocity
    m_body->activate();
    m_body->setLinearVelocity(velocity);
}

void hkpCharacterRigidBody::checkSupport(const hkStepInfo& step, hkpSurfaceInfo& out) const
{
    hkpAllCdPointCollector collector;
    checkSupportWithCollector(step, out, collector);
}

void hkpCharacterRigidBody::checkSupportWithCollector(const hkStepInfo& step, hkpSurfaceInfo& out,
                                                      hkpAllCdPointCollector& collector) const
{
    out = hkpSurfaceInfo();
    const hkpWorld* world = m_body->getWorld();
    if (!world)
        return;
    const hkVector4 down = -m_up;
    // What the body closes of the gap below it within the step counts as near.
    const hkReal reach = m_supportDistance + std::max(0.0f, getLinearVelocity().dot(down)) * step.m_deltaTime;
    collector.reset();
    world->getClosestPoints(m_body->getCollidable(), reach, collector);
    hkArray<hkpRootCdPoint> manifold;
    for (const hkpCdPoint& point : collector.getHits())
        manifold.push_back(hkpRootCdPoint::of(point));
    hkpCheckSupport(manifold, down, m_maxSlopeCosine, reach, out);
}
