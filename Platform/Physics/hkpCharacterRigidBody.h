// The character rigid body: a simulated body that a character drives by target
// velocities. It never tips over (no rotation), slides along what it touches (no
// friction) and answers, over a step, what it stands on.
#pragma once

#include "Platform/Physics/hkpSimplexSolver.h"
#include "Platform/Physics/hkpWorld.h"

struct hkpCharacterRigidBodyCinfo
{
    const hkpShape* m_shape = nullptr; // the body takes a reference
    hkReal m_mass = 100.0f;            // kilograms
    hkVector4 m_position{0, 0, 0};
    hkQuaternion m_rotation = hkQuaternion::getIdentity();
    hkVector4 m_up{0, 1, 0};
    hkReal m_maxSlope = 1.5707964f; // radians from level
    uint32_t m_collisionFilterInfo = 0;
    // Surfaces nearer than this (metres) can support the body.
    hkReal m_supportDistance = 0.1f;
};

class hkpCharacterRigidBody : public hkReferencedObject
{
public:
    explicit hkpCharacterRigidBody(const hkpCharacterRigidBodyCinfo& info);
    ~hkpCharacterRigidBody() override;

    // The body (the character holds one reference; the caller adds it to the world).
    hkpRigidBody* getRigidBody() const { return m_body; }
    const hkVector4& getPosition() const { return m_body->getPosition(); }
    const hkVector4& getLinearVelocity() const { return m_body->getLinearVelocity(); }
    // The body moves at the velocity from the next step on; `timestep` is the
    // step it is meant for (seconds; the body keeps it, nothing is integrated here).
    void setLinearVelocity(const hkVector4& velocity, hkReal timestep);

    // Support along the direction over the step: contacts nearer than the support
    // distance plus what the body covers towards them in the step's length.
    void checkSupport(const hkStepInfo& step, hkpSurfaceInfo& out) const;
    void checkSupportWithCollector(const hkStepInfo& step, hkpSurfaceInfo& out,
                                   hkpAllCdPointCollector& collector) const;

    hkReal m_maxSlopeCosine;
    hkVector4 m_up;
    hkReal m_supportDistance;

private:
    hkpRigidBody* m_body;
};
