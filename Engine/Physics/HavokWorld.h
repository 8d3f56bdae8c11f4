// The game's one simulation world: the modules that start the physics kit and
// build the world, the collision layers and their pair matrix, the per-frame
// step and the gate that holds stepping off between scenes, adding and removing
// bodies and systems, a few per-body operations, and the ray, sphere-sweep,
// closest-point and triangle queries.
#pragma once

#include "Platform/Physics/hkpWorld.h"

#include <bit>

// The collision layer: the low 5 bits of a body's filter word.
enum E_HAVOK_COLLIDE_FILTER_LAYER
{
    eCollisionALL = 0,
    eFixedLayer = 1,
    eFixedNoCamLayer = 2,
    eKeyFrameObjLayer = 3,
    eDynamicSimpleObjLayer = 4,
    eShrapnelObjLayer = 5,
    ePOWLayer = 6,
    ePOWNoPlayerLayer = 7,
    eFlyingDebrisLayer = 8,
    eRagdollsLayer = 9,
    eNPCLayer = 10,
    eProjectilesLayer = 11,
    eProjectilesNoPlayerNoProjectilesLayer = 12,
    ePlayerLayer = 13,
    eFXParticlesLayer = 14,
    eTriggersLayer = 15,
    eCameraLayer = 16,
    eNPCNoPlayerLayer = 17,
    eProjectilesNoPlayerLayer = 18,
    eProjectilesNoProjectilesLayer = 19,
    eCollectiblesLayer = 20,
    eStaticCollectiblesLayer = 21,
    eCollectiblesNoGrumwickLayer = 22,
    eTikisLayer = 24,
    eGrumwickBeamLayer = 25,
    eNPCNoNPCLayer = 26,
    eNoCollisionLayer = 31,
};

// World-object property keys.
constexpr uint64_t kHavokPropertyOwner = 1;          // owner kind of a body
constexpr uint64_t kHavokPropertyOwnerUid = 2;       // uid of the entity a body stands for (state dump)
constexpr uint64_t kHavokPropertyMagneticCharge = 222; // an NPC body's magnetic charge
constexpr uint64_t kHavokPropertyHitSpot = 888;      // combat hit-spot phantoms
constexpr uint64_t kHavokPropertyHeroPhantom = 6666; // hero players' proxies
constexpr uint64_t kHavokPropertyTrigger = 7777;     // triggers and phantoms rays pass through
constexpr uint64_t kHavokPropertyTriggerOverride = 9999;

extern hkpWorld* ghkSimWorld;
extern int STEP_HKWORLD;
// Seconds spent building trees and shrinking shapes since the last step.
extern float gMoppBuildingTime, gShapeShrinkingTime, gWorldResettingTime;

// Kit start-up and world creation; clean-up (the modules call these).
void xHavok_Startup();
void xHavok_Shutdown();

hkpWorld* xHavok_GetWorld();
void xHavok_UpdateSimWorld(float seconds);
void xHavok_BSPVisibilityChecked();
// The whole world goes, a new one is built, and stepping waits for the next
// visibility check.
void xHavok_DeleteAndCreate();
const hkVector4& xHavok_GetGravity();
void xHavok_SetGravity(const hkVector4& gravity);
void xHavok_GetWorldSize(hkVector4& min, hkVector4& max);
void xHavok_SetWorldSize(const hkVector4&, const hkVector4&);

// Adding hands the caller's reference to the world; objects already in it are
// left alone. Removing drops the world's reference.
void xHavok_AddToSimWorld(hkpRigidBody* body, hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
void xHavok_AddToSimWorldBatch(hkpEntity* const* bodies, int count,
                               hkpEntityActivation activation = HK_ENTITY_ACTIVATION_DO_ACTIVATE);
void xHavok_AddToSimWorld(const hkpPhysicsSystem* system);
void xHavok_AddToSimWorld(hkpPhantom* phantom);
void xHavok_RemoveFromSimWorld(hkpRigidBody* body);
void xHavok_RemoveFromSimWorld(hkpPhantom* phantom);
void xHavok_RemoveFromSimWorld(const hkpPhysicsSystem* system);
bool xHavok_InSimWorld(const hkpRigidBody* body);
bool xHavok_InSimWorld(const hkpPhysicsSystem* system);

// A new body (not in the world) whose property 1 is the owner kind (0x80000000 for 0).
hkpRigidBody* xHavok_CreateRigidBody(hkpRigidBodyCinfo& info, int owner);
hkpRigidBody* xHavok_CreateRigidBody(const hkpShape* shape, hkpMotion::MotionType motion, float mass, float friction,
                                     float restitution, unsigned int collisionFilterInfo, float angularDamping,
                                     float linearDamping, float allowedPenetrationDepth, int deactivatorType,
                                     int solverDeactivation);
bool xHavok_GetRigidBodyDynamicData(const hkpRigidBody* body, hkTransform* out, hkVector4* linearVelocity,
                                    hkVector4* angularVelocity);
// Drives a keyframed body in the world to the pose over `seconds` (0 stops it).
void xHavok_UpdateRigidBodyMotion(hkpRigidBody* body, const hkVector4& position, const hkQuaternion& rotation,
                                  float seconds);
void xHavok_ApplyLinearImpulse(hkpRigidBody* body, const hkVector4& impulse);
void xHavok_SetCollisionFilterInfo(hkpRigidBody* body, unsigned int info);

// Hard keyframing: velocities that carry the body to the pose in 1/invDeltaTime seconds.
namespace hkpKeyFrameUtility {
void applyHardKeyFrame(const hkVector4& position, const hkQuaternion& rotation, float invDeltaTime,
                       hkpRigidBody* body);
}

// A probe body never added to the world (decals and particles test with it).
struct HavokPrimObj
{
    HavokPrimObj() = default;
    HavokPrimObj(const HavokPrimObj&) = delete;
    HavokPrimObj& operator=(const HavokPrimObj&) = delete;
    ~HavokPrimObj() { Delete(); }

    // Sphere, cylinder, capsule or box; any other type makes no body.
    void Create(hkpShapeType type);
    void SetSphere(const hkVector4& position, float radius);
    void SetCylinder(const hkVector4& position, const hkVector4& vertexA, const hkVector4& vertexB, float radius);
    void SetBox(const hkVector4& position, const hkVector4& halfExtents);
    void Delete();

    hkpRigidBody* pRigidBody = nullptr;
};

// The end of a ray pulled back inside the world's box (99 % of the way to the
// face it leaves through) when it lies on or outside it.
void ClipRayToWorldAABB(const hkVector4& from, hkVector4& to);

bool xHavok_TestRayAndCollectInSimWorld(const hkVector4& from, const hkVector4& to, hkpAllRayHitCollector& collector);
void xHavok_TestRayInSimWorld(const hkVector4& from, const hkVector4& to, hkpRayHitCollector& collector,
                              unsigned int filterInfo, const hkpCollisionFilter* filter);
void xHavok_TestRayInSimWorldPerFace(const hkVector4& from, const hkVector4& to, hkpRayHitCollector& collector,
                                     unsigned int layer);
void xHavok_SphereCastInSimWorldPerFace(const hkVector4& from, const hkVector4& to, float radius,
                                        hkpCdPointCollector& collector, unsigned int layer);
void xHavok_GetPenetrationInformation(const hkpCollidable* a, const hkpCollidable* b, hkVector4& point,
                                      hkVector4& normal);

// A triangle of a static-collision test: a mesh triangle (its shape key and
// contact distance) or one made on the contact plane of a convex shape (index 0).
struct CollectedTriangle
{
    int index = 0;
    hkVector4 verts[3];
    float dist = 0.0f;
};

bool xHavok_TestStaticCollision(const hkpCollidable* probe, const hkpRigidBody* body,
                                hkArray<CollectedTriangle>& out);
// The nearest hit that is not a trigger, not filtered out and not in the ignore list.
bool HavokRayCastStopFilterCollide(const hkVector4& from, const hkVector4& to, hkVector4& hitPosition,
                                   float& hitDistance, void** hitObject, const void* const* ignore, int ignoreCount,
                                   unsigned int filterInfo);

// Collects every point and, up to 256, the triangles they lie on.
class TrianglePointCollector : public hkpAllCdPointCollector
{
public:
    static constexpr int kMaxTriangles = 256;
    void addCdPoint(const hkpCdPoint& point) override;
    hkArray<CollectedTriangle> m_triangles;
};

// Records each trigger object touched once, with its first contact; collects
// every other point.
class TriggerIdentifyingPointCollector : public hkpAllCdPointCollector
{
public:
    struct Contact
    {
        hkVector4 position, normal;
    };
    void addCdPoint(const hkpCdPoint& point) override;
    hkArray<hkpWorldObject*> m_objectsWeHit;
    hkArray<Contact> m_contacts;
};

// Keeps the single closest point.
class ClosestPointCollector : public hkpCdPointCollector
{
public:
    void addCdPoint(const hkpCdPoint& point) override;
    float closest = std::bit_cast<float>(0x7F7FFFEEu); // just under the largest float
    hkVector4 position{0, 0, 0}, normal{0, 0, 0};
};
