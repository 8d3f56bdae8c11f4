// The character proxy: a shape phantom that a character moves by integration
// instead of simulation. Each step sweeps the shape along the velocity with
// linear casts, gathers contact planes at the start of each sweep and where the
// sweep stops, lets the proxy's listeners add planes of their own, solves the
// velocity against the planes (steep ones act as walls), and repeats for the
// time left within a bounded number of sweeps, keeping a small skin distance
// between the shape and every surface. Bodies with mass it ends the step
// against are pushed by the velocity they stopped, within its strength.
#pragma once

#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpSimplexSolver.h"

class hkpCharacterProxy;
class hkpRigidBody;

// A body with mass (neither fixed nor keyframed) that the proxy touches at the
// end of a step.
struct hkpCharacterObjectInteractionEvent
{
    hkVector4 m_position{0, 0, 0}; // the contact point (world)
    hkVector4 m_normal{0, 0, 0};   // the contact normal, from the body towards the proxy
    hkpRigidBody* m_body = nullptr;
    // The push (newton seconds, along -m_normal): what brings the body's point
    // up to the proxy's speed into it, at most the proxy's strength over the
    // step; 0 when the proxy does not move into the body.
    hkReal m_objectImpulse = 0;
    hkReal m_timestep = 0; // seconds
};

// What is done to the body: the impulse (newton seconds) applied at the
// position. It starts as the push of the event at its contact point;
// listeners may change it (a zero impulse leaves the body alone).
struct hkpCharacterObjectInteractionResult
{
    hkVector4 m_objectImpulse{0, 0, 0};
    hkVector4 m_impulsePosition{0, 0, 0};
};

// Hears of a proxy's solve: may edit the planes of the input (plane i is
// manifold point i; the walls of steep slopes follow the manifold's), drop them
// by shrinking the list, and append up to the proxy's user planes of its own.
class hkpCharacterProxyListener
{
public:
    virtual ~hkpCharacterProxyListener() = default;
    // Once for each point that enters the manifold (a body and sub-shape the
    // manifold did not hold before), as the manifold is gathered.
    virtual void contactPointAddedCallback(const hkpCharacterProxy* proxy, const hkpRootCdPoint& point)
    {
        (void)proxy;
        (void)point;
    }
    virtual void processConstraintsCallback(const hkpCharacterProxy* proxy, const hkArray<hkpRootCdPoint>& manifold,
                                            hkpSimplexSolverInput& input)
    {
        (void)proxy;
        (void)manifold;
        (void)input;
    }
    // Once a step for each body with mass in the final manifold; the result
    // holds what the listeners before it left.
    virtual void objectInteractionCallback(hkpCharacterProxy* proxy, const hkpCharacterObjectInteractionEvent& event,
                                           hkpCharacterObjectInteractionResult& result)
    {
        (void)proxy;
        (void)event;
        (void)result;
    }
    // Once a step for each other character proxy in the final manifold, with
    // the nearest contact with its phantom (normal towards this proxy).
    virtual void characterInteractionCallback(hkpCharacterProxy* proxy, hkpCharacterProxy* other,
                                              const hkpContactPoint& contact)
    {
        (void)proxy;
        (void)other;
        (void)contact;
    }
};

struct hkpCharacterProxyCinfo
{
    hkVector4 m_position{0, 0, 0};
    hkVector4 m_velocity{0, 0, 0};
    // The proxy takes a reference; the phantom must be added to the world by the
    // caller for the proxy to see anything.
    hkpShapePhantom* m_shapePhantom = nullptr;
    hkVector4 m_up{0, 1, 0};
    // The steepest surface (radians from level) the character stands on; steeper
    // ones are walls it slides down.
    hkReal m_maxSlope = 1.5707964f;
    // The skin: the gap kept between the shape and every surface (metres).
    hkReal m_keepDistance = 0.05f;
    // Surfaces nearer than this (metres) are in the manifold and can support.
    hkReal m_keepContactTolerance = 0.1f;
    int m_maxCastIterations = 10;
    // The greatest force (newtons) the character pushes bodies with: a light
    // body is brought up to the character's speed at once, a heavy one is
    // pushed by this force, less what its friction takes.
    hkReal m_characterStrength = 500.0f;
    // How many planes the listeners may append to a solve; more are dropped.
    int m_userPlanes = 4;
    // The friction of the contact planes (hkpSurfaceConstraintInfo): static
    // friction holds the character still on a surface it would slide on
    // slowly enough, the extra up and down parts add to it for slides up and
    // down; the dynamic friction is the share of a slide kept.
    hkReal m_staticFriction = 0.0f;
    hkReal m_dynamicFriction = 1.0f;
    hkReal m_extraUpStaticFriction = 0.0f;
    hkReal m_extraDownStaticFriction = 0.0f;
    // How far apart (about 8.1 / sensitivity degrees) two contact planes'
    // normals must be to be solved as two planes; nearer ones are one.
    hkReal m_contactAngleSensitivity = 10.0f;
    // The fastest the solver moves the character (metres a second).
    hkReal m_maxCharacterSpeedForSolver = 3.40282e38f;
    // The character's mass (kilograms): it weighs on the bodies with mass it
    // stands on by this mass under gravity; 0 weighs nothing.
    hkReal m_characterMass = 0.0f;
    // The fastest the character leaves a surface it has sunk into (metres a
    // second).
    hkReal m_penetrationRecoverySpeed = 3.40282e38f;
    // Whether a support check also tells the listeners: the points that enter
    // the manifold and the planes of the solve (as a step would), so that
    // what they learn of the floor holds while the character stands still.
    bool m_refreshManifoldInCheckSupport = false;
};

class hkpCharacterProxy : public hkReferencedObject
{
public:
    explicit hkpCharacterProxy(const hkpCharacterProxyCinfo& info);
    ~hkpCharacterProxy() override;

    const hkVector4& getPosition() const { return m_shapePhantom->getTransform().getOrigin(); }
    // Places the phantom (no integration; the manifold is left as it was).
    void setPosition(const hkVector4& position);
    const hkVector4& getLinearVelocity() const { return m_velocity; }
    void setLinearVelocity(const hkVector4& velocity) { m_velocity = velocity; }
    hkpShapePhantom* getShapePhantom() const { return m_shapePhantom; }
    const hkArray<hkpRootCdPoint>& getManifold() const { return m_manifold; }

    // One step with the velocity set: the character's owner adds gravity to it
    // (the proxy never pulls the character down); `gravity` (metres a second
    // squared) only weighs the character on the bodies with mass it stands on.
    // The collectors gather the points of the manifold (start) and of the
    // sweeps (cast); fresh all-point collectors when not given.
    void integrate(const hkStepInfo& step, const hkVector4& gravity);
    void integrateWithCollectors(const hkStepInfo& step, const hkVector4& gravity,
                                 hkpAllCdPointCollector& startCollector, hkpAllCdPointCollector& castCollector);

    // The manifold at the current position, gathered through the collector.
    // The closest points come from the collidables the broadphase finds
    // overlapping the phantom; they are asked for again only when something
    // they depend on changed since the last time (the phantom's transform or
    // shape, the tolerance, the overlapping collidables or their transforms or
    // shapes, any shape's geometry): otherwise the points found then are given
    // to the collector again, in the same order. So a step's last manifold,
    // the support check after it and the next step's first manifold share one
    // query while the character stands where the step left it.
    void refreshManifold(hkpAllCdPointCollector& collector);
    // Support along the direction from a fresh manifold.
    void checkSupport(const hkVector4& direction, hkpSurfaceInfo& out);
    void checkSupportWithCollector(const hkVector4& direction, hkpSurfaceInfo& out, hkpAllCdPointCollector& collector);

    void addCharacterProxyListener(hkpCharacterProxyListener* listener);
    void removeCharacterProxyListener(hkpCharacterProxyListener* listener);

    // The solver's settings for a solve over `seconds` (with `recover`, planes
    // nearer than the skin push the character back out).
    hkpSimplexSolverParams solverParams(hkReal seconds, bool recover) const;

    // Every proxy that exists, in the order they were made (for diagnosis).
    static const hkArray<hkpCharacterProxy*>& getLiveProxies();

    hkReal m_maxSlopeCosine;
    hkVector4 m_up;
    hkReal m_keepDistance;
    hkReal m_keepContactTolerance;
    int m_maxCastIterations;
    hkReal m_characterStrength;
    int m_userPlanes;
    bool m_refreshManifoldInCheckSupport;
    hkReal m_staticFriction;
    hkReal m_dynamicFriction;
    hkReal m_extraUpStaticFriction;
    hkReal m_extraDownStaticFriction;
    hkReal m_contactAngleSensitivity;
    hkReal m_maxCharacterSpeedForSolver;
    hkReal m_characterMass;
    hkReal m_penetrationRecoverySpeed;

private:
    // Gathers the manifold at the current position and tells the listeners of
    // each point that was not in it before.
    void updateManifold(hkpAllCdPointCollector& collector);
    // The solver's planes: the manifold's in order, a wall for each steep one,
    // then the listeners'.
    void buildConstraints(hkReal remaining, hkpSimplexSolverInput& input);
    // Tells the listeners of each body with mass in the manifold, and pushes
    // the ones the step ended against at the skin by what they stopped of the
    // step's velocity (`wanted`, metres a second) and by the character's
    // weight under `gravity`, as the listeners leave it.
    void pushObjects(const hkVector4& wanted, const hkVector4& gravity, hkReal seconds);
    // Tells the listeners of each other proxy in the manifold.
    void interactWithProxies();
    // The phantom's closest points within the contact tolerance, given to the
    // collector: queried, or the last query's when it still holds.
    void closestPoints(hkpCdPointCollector& collector);
    bool lastQueryHolds() const;

    hkpShapePhantom* m_shapePhantom;
    hkVector4 m_velocity;
    hkArray<hkpRootCdPoint> m_manifold;
    hkArray<hkpCharacterProxyListener*> m_listeners;

    // Working storage of a step and a support check, kept from one to the next
    // so that a character's every frame takes nothing from the heap: the
    // manifold before a refresh, the solver's input, the surfaces the sweeps
    // stopped at (where each was met) and a support check's collector.
    struct Met
    {
        hkpRootCdPoint point;
        hkVector4 from;
    };
    hkArray<hkpRootCdPoint> m_manifoldBefore;
    hkpSimplexSolverInput m_input;
    hkArray<Met> m_met;
    hkpAllCdPointCollector m_supportCollector;

    // The last closest-point query: what it depended on and every point it
    // gave, in order.
    struct Seen
    {
        const hkpCollidable* collidable;
        hkTransform transform;
        const btCollisionShape* shape;
    };
    struct LastQuery
    {
        bool valid = false;
        const hkpWorld* world = nullptr;
        uint32_t geometryRevision = 0;
        hkReal tolerance = 0;
        hkTransform transform;
        const btCollisionShape* shape = nullptr;
        hkArray<Seen> overlaps;
        hkArray<hkpCdPoint> points;
    };
    LastQuery m_lastQuery;
};
