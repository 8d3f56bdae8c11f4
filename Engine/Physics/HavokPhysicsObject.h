// The physics of one older-engine entity: the bodies (and, for articulated
// objects, the constraints) that stand for it in the world, built from one
// shape, from parallel lists of shapes, or from a collision-mesh blob's packed
// system at a transform and scale; and the operations on one body or on all.
#pragma once

#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Math/Matrix.h"
#include "Platform/Physics/hkpConstraint.h"

enum PhysicsObjectType
{
    NONE = 0,
    SHAPE = 1,
    MULTI_SHAPE = 2,
    SYSTEM = 3,
};

// 0: every body; otherwise, for a SYSTEM object, the bodies its blob marks as anchors.
using SystemApplicationType = int;

// A skeleton as the physics object reads it: each joint's bind matrix (the
// inverse of its rest pose: model space into the joint's own) and its parent
// (0xFF none).
struct PhysicsSkeleton
{
    int jointCount = 0;
    const hkTransform* jointMatrices = nullptr;
    const uint8_t* parents = nullptr;
};

// How bodies follow a model: placed (TELEPORT) or, for keyframed bodies, driven
// towards the pose over the frame time step (KEYFRAMED).
enum PhysicsRenderableMatchType
{
    TELEPORT = 0,
    KEYFRAMED = 1,
};

// What a model's joint matrices hold: model-space poses, or skinning matrices
// (the pose with the joint's bind matrix applied first).
enum JointTransformSpace
{
    MODEL_SPACE = 0,
    MODEL_INV_BIND_SPACE = 1,
};

// A rendered model as matching reads and writes it, handed over by the model's
// owner. Matrices may carry scale; bodies never get it.
struct PhysicsRenderedModel
{
    hkTransform rootTransform = hkTransform::getIdentity(); // the model in the world
    // With a skeleton: its joints and this frame's joint matrices (one a joint),
    // and whether they were written this frame before matching (the animated
    // pose is current only then; matching sets it when it writes them).
    const PhysicsSkeleton* skeleton = nullptr;
    hkTransform* joints = nullptr;
    bool jointsWrittenThisFrame = false;
    // Without a skeleton: the local child transforms (slot s at index s - 1; slot
    // 0 is the root), each slot's parent slot (index s - 1), the slot of each
    // renderable, and the prototype's default local transform of each slot.
    int childCount = 0;
    hkTransform* childTransforms = nullptr;
    const uint16_t* childParents = nullptr;
    int renderableCount = 0;
    const uint16_t* renderableSlots = nullptr;
    const hkTransform* defaultLocals = nullptr; // childCount + 1 of them
    float frameTime = 0.0f; // seconds keyframed bodies are driven over
};

// The owner kind stored on a body (property 1).
enum zQvHavokBodyOwner : uint32_t
{
    QV_RPM_OWNER_UNKNOWN = 0x10,
    QV_OWNER_DRAG_ROPE = 0x11,
    QV_RPM_OWNER_XBASE = 0x80000001,
    QV_RPM_OWNER_FLOATING_OBJ = 0x80000002,
    QV_RPM_OWNER_FLOAT_BALLOON = 0x80000003,
    QV_RPM_OWNER_TRAP_KNOT = 0x80000004,
    QV_RPM_OWNER_TRAP_ROPE = 0x80000005,
    QV_RPM_OWNER_TRAP_TRIP = 0x80000006,
    QV_RPM_OWNER_DRAG_HOUSE = 0x80000007,
    QV_RPM_OWNER_FLOAT_OBJ = 0x80000008,
    QV_RPM_OWNER_FLOATING_COLLECTIBLE = 0x80000009,
    QV_RPM_OWNER_BRANCH_SWITCH = 0x8000000A,
    QV_OWNER_FLOATING_BRIDGE = 0x8000000B,
    QV_RPM_OWNER_TOBBIN_LEVER = 0x8000000C,
    QV_RPM_OWNER_CRANK_A = 0x8000000D,
    QV_RPM_OWNER_CRANK_B = 0x8000000E,
    QV_RPM_OWNER_LEVER = 0x8000000F,
    QV_RPM_OWNER_TURRET = 0x80000010,
    QV_RPM_OWNER_GEYSER = 0x80000011,
    QV_RPM_OWNER_BIPLANE = 0x80000012,
    QX_OWNER_HAMMER_HAZARD = 0x80000013,
    RPM_OWNER_TYPE_BUGSPAWNER = 0x80000014,
    zQvHavokBodyOwners_COUNT = 0x80000015,
};

enum TransformSpace
{
    PARENT_JOINT_RELATIVE = 0,
    RIGID_BODY_RELATIVE = 1,
    ROOT_RIGID_BODY_JOINT_RELATIVE = 2,
};

struct RelativeJointEntry
{
    hkTransform mat;
    int rigidBodyIndex; // -1: no body drives this joint
    TransformSpace transformSpace;
};

// Shared by every physics object of one blob made with a skeleton.
class PhysicsJointRelativeTransforms : public hkReferencedObject
{
public:
    hkArray<RelativeJointEntry> bodyRelativeJointTransforms;
    hkTransform rootJointInvBindMat = hkTransform::getIdentity();
    int rootRigidBodyJointIndex = -1;
};

// The scaled copy of constraint data (pivots by each body's scale; axes rescaled
// and renormalised only for a scale that is not uniform); the same data with one
// more reference when both scales are 1 and `force` is false, or for a type that
// has no pivots.
hkpConstraintData* ScaleConstraintBodyAttachSpace(hkpConstraintData* data, const hkVector4& scaleA,
                                                  const hkVector4& scaleB, int id = 0, bool force = false);

class xHavokPhysicsObject
{
public:
    xHavokPhysicsObject() = default;
    ~xHavokPhysicsObject() { Cleanup(); }
    xHavokPhysicsObject(const xHavokPhysicsObject&) = delete;
    xHavokPhysicsObject& operator=(const xHavokPhysicsObject&) = delete;

    bool CreateFromPackedData(const PhysicsSkeleton* skeleton, const World::CollisionMeshBlobEntity* blob,
                              const hkTransform& transform, float mass, float friction, float restitution,
                              float linearDamping, float angularDamping, hkpCollidableQualityType quality,
                              hkpMotion::MotionType motionType, unsigned int filterInfo, const hkVector4& scale,
                              unsigned long long* id);
    bool CreateFromCollisionShape(const hkpShape* shape, const hkVector4& scale, const hkTransform& transform,
                                  unsigned int filterInfo, hkpMotion::MotionType motionType,
                                  hkpCollidableQualityType quality, unsigned long long* id, float mass, float friction,
                                  float restitution, float linearDamping, float angularDamping);
    // Parallel arrays of `count` entries.
    bool CreateFromCollisionShapes(int count, const hkpShape* const* shapes, const hkVector4* scales,
                                   const hkTransform* transforms, const unsigned int* filterInfos,
                                   const hkpMotion::MotionType* motionTypes, const float* masses,
                                   const float* frictions, const float* restitutions,
                                   const hkpCollidableQualityType* qualities, unsigned long long* id);

    void Cleanup();
    unsigned int GetNumRigidBodies() const;
    hkpRigidBody* GetRigidBody(unsigned int i) const;
    void SetOwner(const void* owner);
    void GetTransform(hkTransform& out) const;
    void SetTransform(const hkTransform& t);
    void SetPosition(const hkVector4& p);
    void SetMass(float mass);
    void SetFriction(float friction);
    void SetRestitution(float restitution);
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    void Activate();
    void Deactivate();
    void SetCollisionFilter(unsigned int layer);
    void ApplyLinearImpulse(const hkVector4& impulse, SystemApplicationType type);
    void SetLinearVelocity(const hkVector4& v, SystemApplicationType type);
    void SetAngularVelocity(const hkVector4& v, SystemApplicationType type);
    void SetMotionType(hkpMotion::MotionType motion, SystemApplicationType type);
    void UpdateKeyframedMotion(float seconds, const hkVector4& position, const hkQuaternion& rotation);
    void ZeroKeyframedMotion();
    void GetBoundingSphere(hkVector4& centre, float& radius) const;
    void GetBoundingBoxSize(hkVector4& size) const;
    bool IsAnchorBody(const hkpRigidBody* body) const;
    // 0 none, 1 a skeleton joint, 2 a renderable; `index` its index (0 when none).
    int GetGraphicsAssociationDataFromRigidBody(const hkpRigidBody* body, unsigned int& index) const;
    const PhysicsJointRelativeTransforms* GetJointRelativeTransforms() const;

    // Bodies placed on (or driven to) the model's pose.
    void MatchPhysicsToRenderedModel(PhysicsRenderedModel& model, PhysicsRenderableMatchType type,
                                     JointTransformSpace space);
    // The model posed from the bodies, blended with its animated pose by `blend`
    // (1 or more: the bodies alone); with `applyInvBindMat` the joint matrices
    // end as skinning matrices.
    void MatchRenderedModelToPhysics(PhysicsRenderedModel& model, float blend, JointTransformSpace space,
                                     bool applyInvBindMat);

    static void ConvertHKTransformToGraphicsTransform(const hkTransform& in, Math::Matrix43& out);
    // Orthonormalises a copy first: scale and shear never reach a body.
    static void ConvertGraphicsTransformToHKTransform(const Math::Matrix43& in, hkTransform& out);
    // Both normalised; rotation slerped, position interpolated; t = 0 gives a.
    static void InterpolateTransformsNoScale(Math::Matrix43& out, const Math::Matrix43& a, const Math::Matrix43& b,
                                             float t);
    // The product of the convex translate and transform wrappers around a shape.
    static void GetFlattenedTransform(const hkpShape* shape, hkTransform& out);
    // The body placed so that its shape's core lies at T; a keyframed body is
    // first driven there over `seconds` when the type is KEYFRAMED.
    static void SetFlattenedHKTransform(hkpRigidBody* body, const hkTransform& T, PhysicsRenderableMatchType type,
                                        float seconds);

    PhysicsObjectType physicsObjectType = NONE;
    const World::CollisionMeshBlobEntity* packedPhysicsData = nullptr;
    hkpPhysicsSystem* physicsSystem = nullptr;
    hkVector4 creationScale{1, 1, 1};

private:
    bool AddRigidBodyToSystem(const hkpShape* shape, const hkVector4& scale, const hkTransform& transform,
                              unsigned int filterInfo, hkpMotion::MotionType motionType,
                              hkpCollidableQualityType quality, float mass, float friction, float restitution,
                              float linearDamping, float angularDamping, const unsigned long long* id);
    const hkpPhysicsSystem* PackedSystem() const;
    // The packed body at the index of one of this object's bodies; null when none.
    const hkpRigidBody* PackedBodyOf(size_t index) const;
    bool Applies(size_t index, SystemApplicationType type) const;
    template <class Get, class Set>
    void SetScalar(float value, Get get, Set set);
    bool m_holdsJointTransforms = false;
};

// The packed user data of a blob's body.
inline bool xHavokIsAnchorUserData(uint32_t userData)
{
    return userData != 0 && (userData & 0x10000u) != 0;
}
