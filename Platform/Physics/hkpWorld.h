// The simulation world on Bullet: one variable step per call, a group filter
// consulted for every pair and every query, a box outside which bodies become
// fixed, entity listeners, and the ray, linear-cast and closest-point queries
// with their collectors.
#pragma once

#include "Platform/Physics/hkpCollectors.h"
#include "Platform/Physics/hkpConstraint.h"
#include "Platform/Physics/hkpGroupFilter.h"

#include <memory>

struct hkpWorldCinfo
{
    enum BroadPhaseBorderBehaviour
    {
        BROADPHASE_BORDER_ASSERT,
        BROADPHASE_BORDER_FIX_ENTITY,
        BROADPHASE_BORDER_REMOVE_ENTITY,
        BROADPHASE_BORDER_DO_NOTHING,
    };
    enum SimulationType
    {
        SIMULATION_TYPE_DISCRETE,
        SIMULATION_TYPE_CONTINUOUS,
        SIMULATION_TYPE_MULTITHREADED,
    };

    // A cube of this edge around the origin.
    void setBroadPhaseWorldSize(hkReal size);

    hkVector4 m_gravity{0, -9.8f, 0};
    hkVector4 m_broadPhaseWorldMin{-500, -500, -500};
    hkVector4 m_broadPhaseWorldMax{500, 500, 500};
    BroadPhaseBorderBehaviour m_broadPhaseBorderBehaviour = BROADPHASE_BORDER_ASSERT;
    bool m_enableDeactivation = true;
    SimulationType m_simulationType = SIMULATION_TYPE_CONTINUOUS;
    int m_minDesiredIslandSize = 64;
    hkReal m_collisionTolerance = 0.1f;
};

class hkpEntityListener
{
public:
    virtual ~hkpEntityListener() = default;
    virtual void entityAddedCallback(hkpEntity*) {}
    virtual void entityRemovedCallback(hkpEntity*) {}
};

struct hkpWorldRayCastInput
{
    hkVector4 m_from{0, 0, 0};
    hkVector4 m_to{0, 0, 0};
    // Each triangle of a mesh is filtered by its own word when set.
    bool m_enableShapeCollectionFilter = false;
    uint32_t m_filterInfo = 0;
};

struct hkpLinearCastInput
{
    hkVector4 m_to{0, 0, 0};
    hkReal m_maxExtraPenetration = 1e-7f;
    hkReal m_startPointTolerance = 1e-7f;
};

class hkpWorld : public hkReferencedObject
{
public:
    explicit hkpWorld(const hkpWorldCinfo& info);
    ~hkpWorld() override;

    const hkpWorldCinfo& getCinfo() const { return m_info; }
    const hkVector4& getGravity() const { return m_info.m_gravity; }
    void setGravity(const hkVector4& g);

    // One step of the given length (seconds); no fixed sub-steps.
    void stepDeltaTime(hkReal seconds);

    // The world takes one reference; null when the entity is in a world already.
    hkpEntity* addEntity(hkpEntity* entity, hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    void addEntityBatch(hkpEntity* const* entities, int count,
                        hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    // Drops the world's reference (which may delete the entity); false when not in this world.
    bool removeEntity(hkpEntity* entity);
    void addConstraint(hkpConstraintInstance* constraint);
    void removeConstraint(hkpConstraintInstance* constraint);
    void addPhysicsSystem(const hkpPhysicsSystem* system);
    void removePhysicsSystem(const hkpPhysicsSystem* system);
    int getNumEntities() const { return int(m_entities.size()); }
    const hkArray<hkpEntity*>& getEntities() const { return m_entities; }

    // The world holds a reference on its filter.
    void setCollisionFilter(hkpCollisionFilter* filter);
    hkpCollisionFilter* getCollisionFilter() const { return m_filter; }
    // The entity's pairs are tested again against the filter.
    void updateCollisionFilterOnEntity(hkpEntity* entity);

    void addEntityListener(hkpEntityListener* listener);
    void removeEntityListener(hkpEntityListener* listener);

    void castRay(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector) const;
    // The same with another filter than the world's (null: the world's).
    void castRay(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector,
                 const hkpCollisionFilter* filter) const;
    // Sweeps a collidable with a convex shape from its transform to input.m_to.
    void linearCast(const hkpCollidable* collidable, const hkpLinearCastInput& input,
                    hkpCdPointCollector& collector) const;
    // The closest points of a pair within the tolerance (neither needs to be in the world).
    void getClosestPoints(const hkpCollidable* a, const hkpCollidable* b, hkReal tolerance,
                          hkpCdPointCollector& collector) const;

    btDiscreteDynamicsWorld* getBulletWorld() const { return m_bullet.get(); }

private:
    friend class hkpRigidBody;
    class OverlapFilter;
    void addToBullet(hkpRigidBody* body);
    void removeFromBullet(hkpRigidBody* body);
    void integrateKeyframed(hkReal seconds);
    void fixEscapedEntities();

    hkpWorldCinfo m_info;
    hkpCollisionFilter* m_filter = nullptr;
    std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<OverlapFilter> m_overlapFilter;
    std::unique_ptr<btDiscreteDynamicsWorld> m_bullet;
    hkArray<hkpEntity*> m_entities;
    hkArray<hkpConstraintInstance*> m_constraints;
    hkArray<hkpEntityListener*> m_listeners;
};
