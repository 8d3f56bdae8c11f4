// The characters' plane solver: the velocity nearest to a wanted one that keeps a
// character out of its contact planes over a time step (one plane slides it, two
// make a crease, three a corner), and the support answer of a set of contacts.
// Both character kinds (the proxy and the character rigid body) share it.
#pragma once

#include "Platform/Physics/hkpCollectors.h"

// The length of one step and its inverse.
struct hkStepInfo
{
    hkStepInfo(hkReal start, hkReal end)
        : m_startTime(start), m_endTime(end), m_deltaTime(end - start),
          m_invDeltaTime(end > start ? 1.0f / (end - start) : 0.0f)
    {
    }
    hkReal m_startTime, m_endTime;
    hkReal m_deltaTime;    // seconds
    hkReal m_invDeltaTime; // 1 / seconds; 0 for an empty step
};

// One contact plane of a character.
struct hkpSurfaceConstraintInfo
{
    // The unit normal (away from the surface, towards the character) and, in w,
    // the gap between the character's surface and the plane (metres; negative
    // when the character is inside).
    hkVector4 m_plane{0, 1, 0};
    // The surface's own velocity (metres a second): a moving floor carries the
    // character with it along its normal.
    hkVector4 m_velocity{0, 0, 0};
    // Friction while the plane stops the character: the static friction holds
    // it still when its slide along the plane is at most this many times the
    // speed the plane stopped, plus the extra up (down) friction when the
    // slide goes up (down); the dynamic friction is the share of a slide kept.
    hkReal m_staticFriction = 0.0f;
    hkReal m_extraUpStaticFriction = 0.0f;
    hkReal m_extraDownStaticFriction = 0.0f;
    hkReal m_dynamicFriction = 1.0f;
    int m_priority = 0;
};

// What the solver works on; character listeners append planes of their own.
struct hkpSimplexSolverInput
{
    hkVector4 m_position{0, 0, 0};
    hkVector4 m_velocity{0, 0, 0};
    hkVector4 m_upVector{0, 1, 0};
    hkReal m_deltaTime = 0.0f;    // seconds left in the step
    hkReal m_minDeltaTime = 0.0f; // seconds; the shortest step listeners should plan for
    hkArray<hkpSurfaceConstraintInfo> m_constraints;
};

// The velocity nearest to `velocity` under which no plane's gap falls below
// `keepDistance` within `deltaTime` seconds. With `recover` a plane whose gap is
// already smaller pushes the character back out to it within the step;
// otherwise it only stops further approach. Planes that cannot all be kept (a
// closed pocket) give a zero velocity.
hkVector4 hkSimplexSolverSolve(const hkArray<hkpSurfaceConstraintInfo>& planes, const hkVector4& velocity,
                               hkReal deltaTime, hkReal keepDistance, bool recover);

// The solver's settings beyond the planes.
struct hkpSimplexSolverParams
{
    hkReal m_deltaTime = 0.0f;    // seconds
    hkReal m_keepDistance = 0.0f; // metres
    // Whether a plane nearer than the keep distance pushes the character back.
    bool m_recover = false;
    // The fastest the character leaves a plane it is inside of (metres a
    // second); a plane within the skin but not entered takes it back at once.
    hkReal m_penetrationRecoverySpeed = 3.40282e38f;
    // The greatest speed the answer has (metres a second).
    hkReal m_maxSpeed = 3.40282e38f;
    // Planes whose normals are nearer than this cosine are one plane.
    hkReal m_sameNormalCosine = 0.9999f;
    // Up, for the extra up and down static friction of the planes.
    hkVector4 m_up{0, 1, 0};
};

// As above, with the speed cap, the push-out speed, the plane merging and the
// planes' friction.
hkVector4 hkSimplexSolverSolve(const hkArray<hkpSurfaceConstraintInfo>& planes, const hkVector4& velocity,
                               const hkpSimplexSolverParams& params);

// One point of a character's contact manifold: A is the character, B what it
// touches; the normal points from B to A and its w is the gap.
struct hkpRootCdPoint
{
    hkpContactPoint m_contact;
    const hkpCollidable* m_rootCollidableA = nullptr;
    hkpShapeKey m_shapeKeyA = HK_INVALID_SHAPE_KEY;
    const hkpCollidable* m_rootCollidableB = nullptr;
    hkpShapeKey m_shapeKeyB = HK_INVALID_SHAPE_KEY;

    static hkpRootCdPoint of(const hkpCdPoint& point)
    {
        return {point.m_contact, point.m_cdBodyA.getRootCollidable(), point.m_cdBodyA.getShapeKey(),
                point.m_cdBodyB.getRootCollidable(), point.m_cdBodyB.getShapeKey()};
    }
};

// What a character stands on.
struct hkpSurfaceInfo
{
    enum SupportedState
    {
        UNSUPPORTED = 0,
        SLIDING = 1,
        SUPPORTED = 2,
    };
    SupportedState m_supportedState = UNSUPPORTED;
    // The supporting surfaces' mean normal; the up vector when unsupported.
    hkVector4 m_surfaceNormal{0, 1, 0};
    hkVector4 m_surfaceVelocity{0, 0, 0};
    hkReal m_surfaceDistanceExcess = 0.0f; // the nearest support's gap (metres)
};

// Support along `direction` (a unit vector, usually straight down) from the
// contacts within `tolerance`: SUPPORTED when one of them faces against the
// direction at least as much as the maximum slope cosine, or when together they
// stop a motion along it (a wedge); SLIDING when they face against it but only
// steeply; UNSUPPORTED when none does.
void hkpCheckSupport(const hkArray<hkpRootCdPoint>& manifold, const hkVector4& direction, hkReal maxSlopeCosine,
                     hkReal tolerance, hkpSurfaceInfo& out);
