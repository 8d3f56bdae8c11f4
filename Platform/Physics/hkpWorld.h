// The simulation world on Bullet: one variable step per call, a group filter
// consulted for every pair, every triangle of a mesh in contact and every query,
// continuous collision for the bodies whose quality asks for it, a box outside
// which bodies become fixed, phantoms, entity listeners, the bodies' collision
// listeners, and the ray, linear-cast, closest-point and penetration queries
// with their collectors.
#pragma once

#include "Platform/Physics/hkpCollisionListener.h"
#include "Platform/Physics/hkpConstraint.h"
#include "Platform/Physics/hkpGroupFilter.h"
#include "Platform/Physics/hkpPhantom.h"

#include <memory>
#include <unordered_map>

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

// What a penetration query consults besides its collidable: the filter that
// decides which pairs may meet (null: the world's).
struct hkpCollisionInput
{
    const hkpCollisionFilter* m_filter = nullptr;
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

    // The world takes one reference; null when the phantom is in a world already.
    // Its overlaps are found at once, after every step and after each move.
    hkpPhantom* addPhantom(hkpPhantom* phantom);
    // Drops the world's reference; false when not in this world.
    bool removePhantom(hkpPhantom* phantom);
    const hkArray<hkpPhantom*>& getPhantoms() const { return m_phantoms; }
    void updateCollisionFilterOnPhantom(hkpPhantom* phantom);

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
    // The closest points of the collidable with everything in the world within the
    // tolerance that the filter lets it meet (the collidable need not be in the world).
    void getClosestPoints(const hkpCollidable* collidable, hkReal tolerance, hkpCdPointCollector& collector) const;
    // The input that queries of this world use.
    const hkpCollisionInput* getCollisionInput() const { return &m_collisionInput; }
    // Every collidable in the world that overlaps the given one (which need not be
    // in the world) and that the input's filter lets it meet, as one pair each
    // (the sub-shape of the first point inside), until the collector stops early.
    void getPenetrations(const hkpCollidable* collidable, const hkpCollisionInput& input,
                         hkpCdBodyPairCollector& collector) const;

    btDiscreteDynamicsWorld* getBulletWorld() const { return m_bullet.get(); }

private:
    friend class hkpRigidBody;
    friend class hkpPhantom;
    class OverlapFilter;
    class BulletWorld;
    struct PairKey
    {
        const hkpRigidBody* a;
        const hkpRigidBody* b;
        bool operator==(const PairKey&) const = default;
    };
    struct PairKeyHash
    {
        size_t operator()(const PairKey& k) const
        {
            return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
        }
    };
    struct PairEntry
    {
        hkpContactPairState state;
        uint32_t stamp = 0; // the last step that saw the pair in contact
    };
    using PairMap = std::unordered_map<PairKey, PairEntry, PairKeyHash, std::equal_to<PairKey>,
                                       hkContainerAllocator<std::pair<const PairKey, PairEntry>>>;

    // After the narrow phase and before the solver: triangle filter words, the
    // collision listeners' callbacks, and what they changed on the points.
    void processContacts();
    // Bullet's call for a point that goes: its listeners hear of it, its state is freed.
    static bool contactDestroyed(void* userPersistentData);
    void processManifold(btPersistentManifold* manifold, hkpRigidBody* a, hkpRigidBody* b);
    void updateOverlaps(hkpPhantom* phantom);
    // The collidables whose boxes meet the box widened by the tolerance and that
    // the filter lets `self` meet (not `self` itself).
    void collectOverlaps(const hkpCollidable* self, const hkAabb& box, hkReal tolerance,
                         hkArray<const hkpCollidable*>& found, const hkpCollisionFilter* filter = nullptr) const;
    // Every phantom forgets the collidable (it leaves the world).
    void dropFromPhantoms(const hkpCollidable* collidable);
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
    hkArray<hkpPhantom*> m_phantoms;
    hkArray<const hkpCollidable*> m_overlapScratch; // updateOverlaps' list, kept between updates
    PairMap m_pairs;
    uint32_t m_stepStamp = 0;
    hkReal m_stepSeconds = 0;
    hkpCollisionInput m_collisionInput;
};
