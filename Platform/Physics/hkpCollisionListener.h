// Contact callbacks of a body's collision listeners: a point added (it may be
// rejected), a point confirmed (it will act in this step), and the pair's points
// processed every few steps (the body's process delay). Each point carries
// properties the callbacks may change: friction, restitution and three user
// words per side, the first of which is the side's shape key. A process callback
// may give either side a surface velocity (a conveyor).
#pragma once

#include "Platform/Physics/hkpCollectors.h"

enum hkpContactPointAccept
{
    HK_CONTACT_POINT_ACCEPT,
    HK_CONTACT_POINT_REJECT,
};

// What one contact point carries from step to step.
class hkpContactPointProperties
{
public:
    static constexpr int kUserDatasPerSide = 3;

    hkReal getFriction() const { return m_friction; }
    void setFriction(hkReal f)
    {
        m_friction = f;
        m_frictionSet = true;
    }
    hkReal getRestitution() const { return m_restitution; }
    void setRestitution(hkReal r)
    {
        m_restitution = r;
        m_restitutionSet = true;
    }
    // Side 0 is body A, side 1 body B. Word 0 is that side's shape key
    // (HK_INVALID_SHAPE_KEY when the side has no sub-shapes); the others start 0.
    uint32_t getExtendedUserData(int side, int i) const { return m_userData[side & 1][i]; }
    void setExtendedUserData(int side, int i, uint32_t value) { m_userData[side & 1][i] = value; }
    // How many words the side's body asked for (its per-contact user-data count).
    int getNumExtendedUserDatas(int side) const { return m_numUserDatas[side & 1]; }

private:
    friend class hkpWorld;
    hkReal m_friction = 0, m_restitution = 0;
    bool m_frictionSet = false, m_restitutionSet = false;
    bool m_confirmed = false;
    uint8_t m_numUserDatas[2] = {0, 0};
    uint32_t m_userData[2][kUserDatasPerSide] = {};
};

// What the events of one point share.
struct hkpContactPointEvent
{
    // The body whose listener is called.
    hkpRigidBody* m_callbackFiredFrom = nullptr;
    const hkpContactPoint* m_contactPoint = nullptr;
    hkpContactPointProperties* m_contactPointProperties = nullptr;
    // The relative velocity of A to B along the normal (negative when closing).
    hkReal m_projectedVelocity = 0;
};

// A point found for the first time.
struct hkpContactPointAddedEvent : hkpContactPointEvent
{
    const hkpCdBody* m_bodyA = nullptr;
    const hkpCdBody* m_bodyB = nullptr;
    // A listener that sets REJECT takes the point out: it gives no response.
    hkpContactPointAccept m_status = HK_CONTACT_POINT_ACCEPT;
};

// A point that acts in this step for the first time.
struct hkpContactPointConfirmedEvent : hkpContactPointEvent
{
    enum Type
    {
        TYPE_TOI,
        TYPE_MANIFOLD,
    };
    const hkpCollidable* m_collidableA = nullptr;
    const hkpCollidable* m_collidableB = nullptr;
    Type m_type = TYPE_MANIFOLD;
};

// Every point of one pair, before the step solves them.
struct hkpContactProcessEvent
{
    const hkpCollidable* m_collidableA = nullptr;
    const hkpCollidable* m_collidableB = nullptr;
    hkpRigidBody* m_callbackFiredFrom = nullptr;
    int m_numContactPoints = 0;
    const hkpContactPoint* m_contactPoints = nullptr;
    hkpContactPointProperties* const* m_contactPointProperties = nullptr;
    // The pair's surface velocities (world space, metres a second), written by
    // hkpResponseModifier::setSurfaceVelocity.
    struct hkpContactPairState* m_pair = nullptr;

    int getNumContactPoints() const { return m_numContactPoints; }
};

class hkpCollisionListener
{
public:
    virtual ~hkpCollisionListener() = default;
    virtual void contactPointAddedCallback(hkpContactPointAddedEvent&) {}
    virtual void contactPointConfirmedCallback(hkpContactPointConfirmedEvent&) {}
    virtual void contactPointRemovedCallback(const hkpCollidable*, const hkpCollidable*) {}
    virtual void contactProcessCallback(hkpContactProcessEvent&) {}
};

// What persists on a pair of bodies in contact: the surface velocity each side
// gives its contact points (set by a process callback, kept until changed).
struct hkpContactPairState
{
    hkVector4 m_surfaceVelocity[2] = {{0, 0, 0}, {0, 0, 0}};
    bool m_hasSurfaceVelocity[2] = {false, false};
};

namespace hkpResponseModifier {
// The body's surface in this pair moves at the velocity: friction carries the
// other side along with it. A zero velocity removes it.
void setSurfaceVelocity(hkpContactProcessEvent& event, const hkpRigidBody* body, const hkVector4& velocity);
} // namespace hkpResponseModifier
