// The physics of one older-engine entity: the bodies (and, for articulated
// objects, the constraints) that stand for it in the world, built from one
// shape, from parallel lists of shapes, or from a collision-mesh blob's packed
// system at a transform and scale; and the operations on one body or on all.
#pragma once

#include "Engine/Physics/CollisionMeshBlob.h"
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

// A skeleton as the physics object reads it: each joint's matrix at rest (model
// space) and its parent (0xFF none).
struct PhysicsSkeleton
{
    int jointCount = 0;
    const hkTransform* jointMatrices = nullptr;
    const uint8_t* parents = nullptr;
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
