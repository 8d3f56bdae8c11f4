// Physics objects: creation from shapes and from packed systems, scalars shared
// out over a system, transforms, keyframed motion and filters.
#include "Engine/Physics/HavokPhysicsObject.h"

#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Physics/PhysicsPayload.h"

#include <cmath>

namespace {

// The joint-relative transforms of each blob made with a skeleton.
struct JointMapEntry
{
    // The blob pointer is the only key: entries are matched by address, and CreateFromPackedData
    // searches before adding, so one blob has one entry however many objects are made from it.
    const World::CollisionMeshBlobEntity* blob;
    // The reference count stands for the physics objects using these transforms, with no extra
    // count for the map itself. Cleanup depends on this: a count of 1 means the caller is the last
    // user.
    PhysicsJointRelativeTransforms* transforms;
};
hkArray<JointMapEntry>* s_jointRelativeCreationMap = nullptr;

// Returns a borrowed pointer, or null when there is no map or no entry; a caller that keeps the
// result must add its own reference.
PhysicsJointRelativeTransforms* FindJointTransforms(const World::CollisionMeshBlobEntity* blob)
{
    if (s_jointRelativeCreationMap)
    {
        for (const JointMapEntry& entry : *s_jointRelativeCreationMap)
        {
            if (entry.blob == blob)
                return entry.transforms;
        }
    }
    return nullptr;
}

bool IsUnitScale(const hkVector4& s)
{
    // Scales within 0.001 of 1 on each axis count as unscaled: 1.0005 passes, 1.002 does not.
    return std::fabs(s.x() - 1) <= 0.001f && std::fabs(s.y() - 1) <= 0.001f && std::fabs(s.z() - 1) <= 0.001f;
}

bool IsUniform(const hkVector4& s)
{
    return s.x() == s.y() && s.y() == s.z();
}

// An axis in a body's space under that body's scale.
hkVector4 ScaleAxis(const hkVector4& axis, const hkVector4& scale)
{
    // A uniform scale leaves directions alone, so the axis comes back untouched. Otherwise it is
    // stretched and made unit length again: (0.6, 0.8, 0) under scale (2, 1, 1) becomes (1.2, 0.8,
    // 0), then about (0.83, 0.55, 0).
    return IsUniform(scale) ? axis : (axis * scale).normalized();
}

bool NearZero(float v)
{
    return std::fabs(v) <= 0.00001f;
}

// The sub-system fields of a body of a packed system: the packed word's bits 16-20
// are its own sub-system id, bits 0-4 the one it does not collide with; nothing
// else of the word reaches the filter.
uint32_t PackedSubSystemBits(uint32_t packed)
{
    // In the result bits 5-9 hold the body's own sub-system and bits 10-14 the one it ignores,
    // leaving bits 0-4 free for the layer and 16-31 for the system group. A packed word of
    // 0x00030002 gives 3 << 5 | 2 << 10, which is 0x860.
    return ((packed >> 16) & 31u) << 5 | (packed & 31u) << 10;
}

} // namespace

// Gives constraint data whose pivots and axes fit bodies scaled by scaleA and scaleB. Each path
// returns a reference the caller owns, whether the data is a new copy or the source with one more
// reference, so the caller releases it the same way in both cases. The source is not altered,
// because it belongs to packed data that other objects may also be built from.
hkpConstraintData* ScaleConstraintBodyAttachSpace(hkpConstraintData* data, const hkVector4& scaleA,
                                                  const hkVector4& scaleB, int, bool force)
{
    if (!force && IsUnitScale(scaleA) && IsUnitScale(scaleB))
    {
        data->addReference();
        return data;
    }
    switch (data->getType())
    {
    case hkpConstraintData::CONSTRAINT_TYPE_HINGE:
    {
        const auto* src = static_cast<const hkpHingeConstraintData*>(data);
        auto* copy = new hkpHingeConstraintData();
        copy->setInBodySpace(src->m_pivot[0] * scaleA, src->m_pivot[1] * scaleB, ScaleAxis(src->m_axis[0], scaleA),
                             ScaleAxis(src->m_axis[1], scaleB));
        return copy;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL:
    {
        const auto* src = static_cast<const hkpRagdollConstraintData*>(data);
        auto* copy = new hkpRagdollConstraintData();
        // setInBodySpace takes only pivots and axes, so the limits, friction and motor values have
        // to be carried over one by one. A field added to the ragdoll data must be added here too,
        // or scaled ragdolls will lose it.
        copy->m_coneMaxAngle = src->m_coneMaxAngle;
        copy->m_planeMinAngle = src->m_planeMinAngle;
        copy->m_planeMaxAngle = src->m_planeMaxAngle;
        copy->m_twistMinAngle = src->m_twistMinAngle;
        copy->m_twistMaxAngle = src->m_twistMaxAngle;
        copy->m_maxFrictionTorque = src->m_maxFrictionTorque;
        copy->m_coneLimitStabilization = src->m_coneLimitStabilization;
        copy->m_motorTau = src->m_motorTau;
        copy->m_motorDamping = src->m_motorDamping;
        copy->m_target = src->m_target;
        copy->setInBodySpace(src->m_pivot[0] * scaleA, src->m_pivot[1] * scaleB,
                             ScaleAxis(src->m_planeAxis[0], scaleA), ScaleAxis(src->m_planeAxis[1], scaleB),
                             ScaleAxis(src->m_twistAxis[0], scaleA), ScaleAxis(src->m_twistAxis[1], scaleB));
        return copy;
    }
    case hkpConstraintData::CONSTRAINT_TYPE_STIFFSPRING:
    {
        const auto* src = static_cast<const hkpStiffSpringConstraintData*>(data);
        auto* copy = new hkpStiffSpringConstraintData();
        copy->setInBodySpace(src->m_pivot[0] * scaleA, src->m_pivot[1] * scaleB, src->m_restLength);
        return copy;
    }
    default:
        data->addReference();
        return data;
    }
}

// --- Creation ----------------------------------------------------------------------------

bool xHavokPhysicsObject::AddRigidBodyToSystem(const hkpShape* shape, const hkVector4& scale,
                                               const hkTransform& transform, unsigned int filterInfo,
                                               hkpMotion::MotionType motionType, hkpCollidableQualityType quality,
                                               float mass, float friction, float restitution, float linearDamping,
                                               float angularDamping, const unsigned long long* id)
{
    // A body that can move needs some mass, so a mass of about zero becomes 1 here. This has to
    // come before the inertia is computed below, which uses the same value. Fixed and keyframed
    // bodies keep their zero.
    if (NearZero(mass) && motionType != hkpMotion::MOTION_FIXED && motionType != hkpMotion::MOTION_KEYFRAMED)
        mass = 1.0f;
    // The scale is built into the shape, since a body's transform carries only rotation and
    // position. When no scaled shape can be had, nothing is added and the bodies already in the
    // system stay.
    const hkpShape* scaled = CHavokShapeBuilder::getInstance().getShape(shape, scale);
    if (!scaled || !physicsSystem)
        return false;
    hkpRigidBodyCinfo info;
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(scaled, mass, info);
    info.m_shape = scaled;
    info.m_mass = mass;
    info.m_linearDamping = linearDamping;
    info.m_angularDamping = angularDamping;
    info.m_friction = friction;
    info.m_restitution = restitution;
    info.m_collisionFilterInfo = filterInfo;
    info.m_position = transform.getOrigin();
    info.m_rotation = transform.getRotation();
    info.m_motionType = motionType;
    info.m_qualityType = quality;
    info.m_numUserDatasInContactPointProperties = 3;
    hkpRigidBody* body = new hkpRigidBody(info);
    // The uid is copied into the body as a property, so the caller's variable need not outlive
    // this call. It is separate from the user data, which SetOwner overwrites.
    if (id)
        body->addProperty(kHavokPropertyOwnerUid, {*id});
    physicsSystem->addRigidBody(body);
    // The system holds its own reference from addRigidBody; dropping the creator's leaves the
    // system as the owner, so releasing the system in Cleanup also lets go of the body.
    body->removeReference();
    return true;
}

bool xHavokPhysicsObject::CreateFromCollisionShape(const hkpShape* shape, const hkVector4& scale,
                                                   const hkTransform& transform, unsigned int filterInfo,
                                                   hkpMotion::MotionType motionType, hkpCollidableQualityType quality,
                                                   unsigned long long* id, float mass, float friction,
                                                   float restitution, float linearDamping, float angularDamping)
{
    physicsObjectType = SHAPE;
    packedPhysicsData = nullptr;
    creationScale = scale;
    // The pointer is overwritten without releasing what it held, so an object that already has
    // bodies must go through Cleanup first. If the body cannot be made, the empty system stays
    // until Cleanup.
    physicsSystem = new hkpPhysicsSystem();
    return AddRigidBodyToSystem(shape, scale, transform, filterInfo, motionType, quality, mass, friction, restitution,
                                linearDamping, angularDamping, id);
}

bool xHavokPhysicsObject::CreateFromCollisionShapes(int count, const hkpShape* const* shapes, const hkVector4* scales,
                                                    const hkTransform* transforms, const unsigned int* filterInfos,
                                                    const hkpMotion::MotionType* motionTypes, const float* masses,
                                                    const float* frictions, const float* restitutions,
                                                    const hkpCollidableQualityType* qualities, unsigned long long* id)
{
    // Each body has its own scale here, already built into its shape, so the object as a whole
    // records a scale of 1.
    creationScale = hkVector4(1, 1, 1);
    packedPhysicsData = nullptr;
    physicsSystem = new hkpPhysicsSystem();
    bool all = true;
    // A shape that fails does not stop the loop: the rest are still added, and the result is false
    // if at least one failed. All bodies get linear damping 0 and angular damping 0.05.
    for (int i = 0; i < count; ++i)
        all &= AddRigidBodyToSystem(shapes[i], scales[i], transforms[i], filterInfos[i], motionTypes[i], qualities[i],
                                    masses[i], frictions[i], restitutions[i], 0.0f, 0.05f, id);
    physicsObjectType = count > 1 ? MULTI_SHAPE : SHAPE;
    return all;
}

bool xHavokPhysicsObject::CreateFromPackedData(const PhysicsSkeleton* skeleton,
                                               const World::CollisionMeshBlobEntity* blob,
                                               const hkTransform& transform, float mass, float friction,
                                               float restitution, float linearDamping, float angularDamping,
                                               hkpCollidableQualityType quality, hkpMotion::MotionType motionType,
                                               unsigned int filterInfo, const hkVector4& scale,
                                               unsigned long long* id)
{
    // Builds the object from a blob. With a packed system, its bodies are recreated one by one in
    // packed order, then the joint transforms are worked out, the scalars shared out, and the
    // constraints rebuilt between the new bodies. With only a shape it falls back to a single
    // body; with neither it returns false.
    creationScale = scale;
    if (!blob)
        return false;
    const hkpPhysicsSystem* packed = blob->GetPhysicsSystem(0, 0);
    const hkpShape* shape = blob->GetPhysicsShape(0);
    if (!packed)
    {
        if (!shape)
            return false;
        return CreateFromCollisionShape(shape, scale, transform, filterInfo, motionType, quality, id, mass, friction,
                                        restitution, linearDamping, angularDamping);
    }

    physicsObjectType = SYSTEM;
    // The setters, the joint lookup and Cleanup all go back to the blob through this pointer, so
    // the blob must stay valid until Cleanup.
    packedPhysicsData = blob;
    auto* groupFilter = ghkSimWorld ? dynamic_cast<hkpGroupFilter*>(ghkSimWorld->getCollisionFilter()) : nullptr;
    // A fresh group for each object lets the group filter apply the sub-system rules among this
    // object's own bodies, without mixing them up with another object made from the same blob.
    // Without a simulation world or group filter the group is 0.
    const uint32_t systemGroup = groupFilter ? uint32_t(groupFilter->getNewSystemGroup()) & 0xFFFFu : 0u;
    physicsSystem = new hkpPhysicsSystem();

    // The joint-relative transforms: found, or made by this call.
    PhysicsJointRelativeTransforms* joints = nullptr;
    // Set only for the call that creates the transforms. They depend on the blob and skeleton but
    // not on where the object is placed, so later objects from the same blob share them and skip
    // the work below.
    bool madeHere = false;
    if (skeleton && skeleton->jointCount > 0)
    {
        joints = FindJointTransforms(blob);
        if (joints)
            joints->addReference();
        else
        {
            joints = new PhysicsJointRelativeTransforms();
            // Every joint starts with body index -1 and placed relative to the root body's joint.
            // Later steps change only the joints that have a body or a suitable ancestor, so this
            // default is also the marker the ancestor search tests for.
            joints->bodyRelativeJointTransforms.assign(size_t(skeleton->jointCount),
                                                       {hkTransform::getIdentity(), -1, ROOT_RIGID_BODY_JOINT_RELATIVE});
            if (!s_jointRelativeCreationMap)
                s_jointRelativeCreationMap = hkNew<hkArray<JointMapEntry>>();
            s_jointRelativeCreationMap->push_back({blob, joints});
            madeHere = true;
        }
        // Records that this object holds one reference, which Cleanup must give back exactly once.
        m_holdsJointTransforms = true;
    }

    int rootJoint = -1;
    const auto& bodies = packed->getRigidBodies();
    bool ok = true;
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        const hkpRigidBody* source = bodies[i];
        const uint32_t userData = uint32_t(source->getUserData());
        const uint32_t jointIndex = userData & 0xFFFFu;
        // A joint index past the skeleton drives no joint.
        if (madeHere && (userData >> 24) == 'J' && jointIndex < uint32_t(skeleton->jointCount))
        {
            // The joint matrix is the inverse of the joint's rest pose, so this inverse equals the
            // body's inverse times the rest pose. Multiplying a live body transform by it gives
            // the joint's pose, as GetTransform does.
            joints->bodyRelativeJointTransforms[jointIndex] = {
                (skeleton->jointMatrices[jointIndex] * source->getTransform()).inverse(), int(i), RIGID_BODY_RELATIVE};
            // The lowest-numbered joint with a body becomes the root, whatever the order of the
            // bodies: joints 5, 2 and 7 give root 2.
            if (rootJoint < 0 || int(jointIndex) < rootJoint)
                rootJoint = int(jointIndex);
        }
        hkTransform local = source->getTransform();
        // Only the offset from the object's origin is scaled, axis by axis; the shape itself is
        // scaled in AddRigidBodyToSystem. An offset of (1, 0, 2) at scale 2 becomes (2, 0, 4).
        local.setOrigin(local.getOrigin() * scale);
        const hkTransform placed = transform * local;

        // Group and sub-system bits come first and the layer is added by OR below, so for anchor
        // bodies filterInfo should carry a layer only; higher bits would merge with these. Group 7
        // with sub-system bits 0x860 gives 0x00070860 before the layer.
        uint32_t info = systemGroup << 16 | PackedSubSystemBits(source->getCollisionFilterInfo());
        hkpMotion::MotionType bodyMotion = motionType;
        hkpCollidableQualityType bodyQuality = quality;
        if (xHavokIsAnchorUserData(userData))
            info |= filterInfo;
        else
        {
            // Bodies that are not anchors are always loose parts: they ignore the requested layer
            // and motion, and their quality is raised to at least debris so that it suits a moving
            // body.
            info |= eDynamicSimpleObjLayer;
            bodyMotion = hkpMotion::MOTION_DYNAMIC;
            if (bodyQuality < HK_COLLIDABLE_QUALITY_DEBRIS)
                bodyQuality = HK_COLLIDABLE_QUALITY_DEBRIS;
        }
        ok &= AddRigidBodyToSystem(source->getCollidable()->getShape(), scale, placed, info, bodyMotion, bodyQuality,
                                   source->getMass(), source->getFriction(), source->getRestitution(),
                                   source->getLinearDamping(), source->getAngularDamping(), id);
    }

    if (madeHere)
    {
        auto& entries = joints->bodyRelativeJointTransforms;
        joints->rootJointInvBindMat = skeleton->jointMatrices[0];
        joints->rootRigidBodyJointIndex = rootJoint;
        // Joints are handled in ascending order, so when parents come first, a parent without a
        // body has already been settled and may itself be marked parent-relative by the time its
        // children look at it.
        for (int j = 0; j < skeleton->jointCount; ++j)
        {
            if (entries[size_t(j)].rigidBodyIndex >= 0)
                continue;
            // The nearest ancestor that is placed relative to something other than the root.
            int ancestor = skeleton->parents[j];
            // The guard ends the walk after at most jointCount steps, even if the parent table
            // loops. 0xFF marks a joint with no parent.
            for (int guard = 0; ancestor != 0xFF && ancestor < skeleton->jointCount && guard < skeleton->jointCount;
                 ++guard)
            {
                if (entries[size_t(ancestor)].transformSpace != ROOT_RIGID_BODY_JOINT_RELATIVE)
                    break;
                ancestor = skeleton->parents[ancestor];
            }
            // The joint's rest pose (its bind matrix inverted) seen from its
            // parent's joint space, or from the root body's joint.
            const hkTransform restPose = skeleton->jointMatrices[j].inverse();
            const int parent = skeleton->parents[j];
            // A joint below one that is driven follows its direct parent, so it moves with that
            // limb. Otherwise it hangs rigidly on the root body's joint, or on joint 0 when no
            // joint has a body. The entry is already marked root-relative, so only its matrix
            // needs setting.
            if (ancestor != 0xFF && ancestor < skeleton->jointCount && parent < skeleton->jointCount)
                entries[size_t(j)] = {skeleton->jointMatrices[parent] * restPose, -1, PARENT_JOINT_RELATIVE};
            else
                entries[size_t(j)].mat = skeleton->jointMatrices[rootJoint >= 0 ? rootJoint : 0] * restPose;
        }
    }

    // The bodies were created with their packed values; these calls now scale them by the
    // caller's. They must follow the loop above because they work on the bodies already in the
    // system.
    SetMass(mass);
    SetFriction(friction);
    SetRestitution(restitution);
    SetLinearDamping(linearDamping);
    SetAngularDamping(angularDamping);

    const auto& newBodies = physicsSystem->getRigidBodies();
    for (const hkpConstraintInstance* constraint : packed->getConstraints())
    {
        const auto indexOf = [&](const hkpRigidBody* body) -> int {
            for (size_t i = 0; i < bodies.size(); ++i)
            {
                if (bodies[i] == body)
                    return int(i);
            }
            return -1;
        };
        // Packed constraints point at packed bodies. The position in the packed list is the link
        // to the new body, which relies on bodies being added in that same order.
        const int a = indexOf(constraint->getRigidBodyA());
        // A null second body ties the first to the world, and is passed on as null to the new
        // constraint.
        const int b = constraint->getRigidBodyB() ? indexOf(constraint->getRigidBodyB()) : -1;
        if (a < 0 || size_t(a) >= newBodies.size() || (b >= 0 && size_t(b) >= newBodies.size()))
            continue;
        hkpConstraintData* data = ScaleConstraintBodyAttachSpace(constraint->getData(), scale, scale);
        auto* instance = new hkpConstraintInstance(newBodies[size_t(a)], b >= 0 ? newBodies[size_t(b)] : nullptr, data,
                                                   hkpConstraintInstance::PRIORITY_PSI);
        physicsSystem->addConstraint(instance);
        // The system keeps the instance and the instance keeps the data, so both local references
        // are dropped here.
        instance->removeReference();
        data->removeReference();
    }
    return ok;
}

void xHavokPhysicsObject::Cleanup()
{
    if (physicsSystem)
        physicsSystem->removeReference();
    // This must run before packedPhysicsData is cleared, since the blob is how the entry is found.
    // With two objects from one blob, the first Cleanup takes the count from 2 to 1 and leaves the
    // entry; the second sees 1, removes the entry and frees the transforms. The map goes once it
    // is empty.
    if (m_holdsJointTransforms && s_jointRelativeCreationMap)
    {
        auto& map = *s_jointRelativeCreationMap;
        for (size_t i = 0; i < map.size(); ++i)
        {
            if (map[i].blob != packedPhysicsData)
                continue;
            PhysicsJointRelativeTransforms* transforms = map[i].transforms;
            if (transforms->getReferenceCount() == 1)
                map.erase(map.begin() + ptrdiff_t(i));
            transforms->removeReference();
            break;
        }
        if (map.empty())
        {
            hkDelete(s_jointRelativeCreationMap);
            s_jointRelativeCreationMap = nullptr;
        }
    }
    m_holdsJointTransforms = false;
    physicsObjectType = NONE;
    packedPhysicsData = nullptr;
    physicsSystem = nullptr;
}

// --- Bodies ----------------------------------------------------------------------------

unsigned int xHavokPhysicsObject::GetNumRigidBodies() const
{
    return physicsSystem ? unsigned(physicsSystem->getRigidBodies().size()) : 0u;
}

hkpRigidBody* xHavokPhysicsObject::GetRigidBody(unsigned int i) const
{
    // An index out of range gives null. Joint entries without a body store -1, which as an
    // unsigned value is far past the end, so callers can pass it directly and test the result.
    return i < GetNumRigidBodies() ? physicsSystem->getRigidBodies()[i] : nullptr;
}

const hkpPhysicsSystem* xHavokPhysicsObject::PackedSystem() const
{
    return physicsObjectType == SYSTEM && packedPhysicsData ? packedPhysicsData->GetPhysicsSystem(0, 0) : nullptr;
}

const hkpRigidBody* xHavokPhysicsObject::PackedBodyOf(size_t index) const
{
    const hkpPhysicsSystem* packed = PackedSystem();
    // Index i means the same body in the packed list and in this object's list. Objects that are
    // not made from a packed system get null.
    return packed && index < packed->getRigidBodies().size() ? packed->getRigidBodies()[index] : nullptr;
}

bool xHavokPhysicsObject::Applies(size_t index, SystemApplicationType type) const
{
    if (type == 0 || physicsObjectType != SYSTEM)
        return true;
    // The packed body is asked, not the live one, because SetOwner replaces the live body's user
    // data and the anchor mark would be lost. A type of 0 selects every body; other types select
    // only anchors in a packed system.
    const hkpRigidBody* packed = PackedBodyOf(index);
    return packed && xHavokIsAnchorUserData(uint32_t(packed->getUserData()));
}

void xHavokPhysicsObject::SetOwner(const void* owner)
{
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
        GetRigidBody(i)->setUserData(reinterpret_cast<uintptr_t>(owner));
}

bool xHavokPhysicsObject::IsAnchorBody(const hkpRigidBody* body) const
{
    return body && xHavokIsAnchorUserData(uint32_t(body->getUserData()));
}

int xHavokPhysicsObject::GetGraphicsAssociationDataFromRigidBody(const hkpRigidBody* body, unsigned int& index) const
{
    index = 0;
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        if (GetRigidBody(i) != body)
            continue;
        const hkpRigidBody* packed = PackedBodyOf(i);
        const uint32_t userData = packed ? uint32_t(packed->getUserData()) : 0u;
        const uint32_t kind = userData >> 24;
        if (kind != 'J' && kind != 'R')
            return 0;
        // The top byte of the packed user data is the kind and the low 16 bits the index:
        // 0x52000003 is 'R' with index 3, so the call returns 2. A 'J' returns 1. Otherwise the
        // result is 0 and the index stays 0.
        index = userData & 0xFFFFu;
        return kind == 'J' ? 1 : 2;
    }
    return 0;
}

const PhysicsJointRelativeTransforms* xHavokPhysicsObject::GetJointRelativeTransforms() const
{
    return m_holdsJointTransforms ? FindJointTransforms(packedPhysicsData) : nullptr;
}

// --- Scalars ----------------------------------------------------------------------------

template <class Get, class Set>
void xHavokPhysicsObject::SetScalar(float value, Get get, Set set)
{
    if (!physicsSystem || GetNumRigidBodies() == 0)
        return;
    if (physicsObjectType != SYSTEM)
    {
        set(GetRigidBody(0), value);
        return;
    }
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        // For a packed system the value is a factor on each body's packed value: 0.8 on a packed
        // 0.5 sets 0.4. Reading the packed value rather than the current one means repeated calls
        // do not build up.
        if (const hkpRigidBody* packed = PackedBodyOf(i))
            set(GetRigidBody(i), value * get(packed));
    }
}

void xHavokPhysicsObject::SetMass(float mass)
{
    if (!physicsSystem || GetNumRigidBodies() == 0)
        return;
    if (physicsObjectType != SYSTEM)
    {
        GetRigidBody(0)->setMass(mass);
        return;
    }
    // The total shared in proportion to the packed masses; a massless packed body
    // takes the share of mass 1 without adding to the total.
    float total = 0;
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        const hkpRigidBody* packed = PackedBodyOf(i);
        if (packed && !NearZero(packed->getMass()))
            total += packed->getMass();
    }
    // Without a total there is nothing to share by, and a mass of zero or less is ignored; in both
    // cases the bodies keep their masses.
    if (total == 0 || mass <= 0)
        return;
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        const hkpRigidBody* packed = PackedBodyOf(i);
        if (!packed)
            continue;
        const float share = NearZero(packed->getMass()) ? 1.0f : packed->getMass();
        // Packed masses 2 and 6 with a mass of 4 give 1 and 3. With a further massless body, that
        // one gets 4 * 1 / 8 = 0.5, so the sum is then slightly over the mass asked for.
        GetRigidBody(i)->setMass(mass * share / total);
    }
}

void xHavokPhysicsObject::SetFriction(float friction)
{
    SetScalar(friction, [](const hkpRigidBody* b) { return b->getFriction(); },
              [](hkpRigidBody* b, float v) { b->setFriction(v); });
}

void xHavokPhysicsObject::SetRestitution(float restitution)
{
    SetScalar(restitution, [](const hkpRigidBody* b) { return b->getRestitution(); },
              [](hkpRigidBody* b, float v) { b->setRestitution(v); });
}

void xHavokPhysicsObject::SetLinearDamping(float damping)
{
    SetScalar(damping, [](const hkpRigidBody* b) { return b->getLinearDamping(); },
              [](hkpRigidBody* b, float v) { b->setLinearDamping(v); });
}

void xHavokPhysicsObject::SetAngularDamping(float damping)
{
    SetScalar(damping, [](const hkpRigidBody* b) { return b->getAngularDamping(); },
              [](hkpRigidBody* b, float v) { b->setAngularDamping(v); });
}

// --- Transforms ---------------------------------------------------------------------------

void xHavokPhysicsObject::GetTransform(hkTransform& out) const
{
    if (!physicsSystem)
    {
        out = hkTransform::getIdentity();
        return;
    }
    // With a system but no bodies the output is left as the caller had it, unlike the identity
    // given when there is no system.
    if (GetNumRigidBodies() == 0)
        return;
    const PhysicsJointRelativeTransforms* joints = GetJointRelativeTransforms();
    if (physicsObjectType == SYSTEM && joints && joints->rootRigidBodyJointIndex >= 0)
    {
        const auto& entries = joints->bodyRelativeJointTransforms;
        const RelativeJointEntry& root = entries[size_t(joints->rootRigidBodyJointIndex)];
        const hkpRigidBody* body = GetRigidBody(unsigned(root.rigidBodyIndex));
        if (!body)
        {
            out = hkTransform::getIdentity();
            return;
        }
        // The root body's joint pose in the world, then joint 0's pose from it when
        // it hangs on that joint, then the bind of joint 0 back to the model.
        hkTransform t = body->getTransform() * root.mat;
        // When joint 0 has its own body it is itself the root, being the lowest index, and its
        // pose is already in t.
        if (entries[0].transformSpace == ROOT_RIGID_BODY_JOINT_RELATIVE)
            t = t * entries[0].mat;
        out = t * joints->rootJointInvBindMat;
        return;
    }
    out = GetRigidBody(0)->getTransform();
}

void xHavokPhysicsObject::SetTransform(const hkTransform& t)
{
    if (GetNumRigidBodies() == 0)
        return;
    if (physicsObjectType == SHAPE)
    {
        GetRigidBody(0)->setTransform(t);
        return;
    }
    hkTransform current;
    GetTransform(current);
    // Taken once, before the loop moves anything, because GetTransform reads the bodies
    // themselves. Each body keeps its offset from the object: with the object at x = 10 and a body
    // at 12, a target of 50 puts the body at 52.
    const hkTransform toObject = current.inverse();
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        hkpRigidBody* body = GetRigidBody(i);
        body->setTransform(t * (toObject * body->getTransform()));
    }
}

void xHavokPhysicsObject::SetPosition(const hkVector4& p)
{
    hkTransform t;
    GetTransform(t);
    t.setOrigin(p);
    SetTransform(t);
}

void xHavokPhysicsObject::UpdateKeyframedMotion(float seconds, const hkVector4& position, const hkQuaternion& rotation)
{
    if (GetNumRigidBodies() == 0)
        return;
    const hkTransform target(rotation, position);
    hkTransform current;
    GetTransform(current);
    const hkTransform toObject = current.inverse();
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        hkpRigidBody* body = GetRigidBody(i);
        // Only keyframed bodies are driven to the target; the others in the object are left to the
        // simulation. The goal keeps each body's place relative to the object, as in SetTransform.
        if (body->getMotionType() != hkpMotion::MOTION_KEYFRAMED)
            continue;
        const hkTransform goal = target * (toObject * body->getTransform());
        xHavok_UpdateRigidBodyMotion(body, goal.getOrigin(), goal.getRotation(), seconds);
    }
}

void xHavokPhysicsObject::ZeroKeyframedMotion()
{
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        hkpRigidBody* body = GetRigidBody(i);
        if (body->getMotionType() == hkpMotion::MOTION_KEYFRAMED && xHavok_InSimWorld(body))
        {
            // A keyframed body is carried by its velocity and nothing slows it, so once it is no
            // longer driven it would keep drifting unless stopped here.
            body->setLinearVelocity(hkVector4(0, 0, 0));
            body->setAngularVelocity(hkVector4(0, 0, 0));
        }
    }
}

// --- Other operations -----------------------------------------------------------------------

void xHavokPhysicsObject::SetCollisionFilter(unsigned int layer)
{
    layer &= 31u;
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        hkpRigidBody* body = GetRigidBody(i);
        const uint32_t current = body->getCollisionFilterInfo();
        uint32_t info;
        if (physicsObjectType == SYSTEM)
        {
            const hkpRigidBody* packed = PackedBodyOf(i);
            // The sub-system bits are rebuilt from the packed body, not taken from the current
            // filter, so they return when an object leaves the no-collision layer, which clears
            // them. The group in the upper 16 bits is kept: group 7, packed bits 0x860 and layer 4
            // give 0x00070864.
            const uint32_t sub = layer == eNoCollisionLayer || !packed
                                     ? 0u
                                     : PackedSubSystemBits(packed->getCollisionFilterInfo());
            info = layer | (current & 0xFFFF0000u) | sub;
        }
        else
            info = (current & ~31u) | layer;
        xHavok_SetCollisionFilterInfo(body, info);
    }
}

void xHavokPhysicsObject::Activate()
{
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        hkpRigidBody* body = GetRigidBody(i);
        if (body->getMotionType() != hkpMotion::MOTION_FIXED && !body->isActive())
            body->activate();
    }
}

void xHavokPhysicsObject::Deactivate()
{
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        hkpRigidBody* body = GetRigidBody(i);
        if (body->getMotionType() != hkpMotion::MOTION_FIXED)
            body->deactivate();
    }
}

void xHavokPhysicsObject::ApplyLinearImpulse(const hkVector4& impulse, SystemApplicationType type)
{
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        // Each selected body receives the full impulse; it is not divided among them.
        if (Applies(i, type))
            xHavok_ApplyLinearImpulse(GetRigidBody(i), impulse);
    }
}

void xHavokPhysicsObject::SetLinearVelocity(const hkVector4& v, SystemApplicationType type)
{
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        if (Applies(i, type))
            GetRigidBody(i)->setLinearVelocity(v);
    }
}

void xHavokPhysicsObject::SetAngularVelocity(const hkVector4& v, SystemApplicationType type)
{
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        if (Applies(i, type))
            GetRigidBody(i)->setAngularVelocity(v);
    }
}

void xHavokPhysicsObject::SetMotionType(hkpMotion::MotionType motion, SystemApplicationType type)
{
    for (unsigned i = 0; i < GetNumRigidBodies(); ++i)
    {
        if (Applies(i, type))
            GetRigidBody(i)->setMotionType(motion);
    }
}

void xHavokPhysicsObject::GetBoundingSphere(hkVector4& centre, float& radius) const
{
    hkVector4 min, max;
    if (!GetRigidBody(0))
        return;
    GetRigidBody(0)->getAabb(min, max, 0.0f);
    centre = (min + max) * 0.5f;
    // Half the diagonal of body 0's world-aligned box, so it encloses the box and is usually
    // larger than a tight fit: a 2 by 2 by 2 box gives about 1.73. Other bodies are not counted,
    // and without a body both outputs stay unchanged.
    radius = (max - min).length() * 0.5f;
}

void xHavokPhysicsObject::GetBoundingBoxSize(hkVector4& size) const
{
    hkVector4 min, max;
    if (!GetRigidBody(0))
        return;
    GetRigidBody(0)->getAabb(min, max, 0.0f);
    size = max - min;
}
