// Agreement between a physics object and its rendered model: bodies placed on
// the model's pose (or driven there), and the model posed from its bodies,
// blended with its animation; the conversions between the kit's transforms and
// the engine's matrices.
//
// Transforms compose as the physics kit's do: A * B applies B first. Model
// matrices may carry scale, so they are inverted in general form; bodies only
// ever get orthonormal transforms.
#include "Engine/Physics/HavokPhysicsObject.h"

#include "Engine/Physics/HavokWorld.h"

#include <cmath>

namespace {

// The inverse of an affine transform whose basis may be scaled.
hkTransform InverseAffine(const hkTransform& t)
{
    const btMatrix3x3 inverse = t.getBasis().inverse();
    return hkTransform(inverse, -(inverse * t.getOrigin()));
}

hkVector4 AxisLengths(const hkTransform& t)
{
    const btMatrix3x3& b = t.getBasis();
    return hkVector4(b.getColumn(0).length(), b.getColumn(1).length(), b.getColumn(2).length());
}

// Each axis scaled to the given length.
hkTransform WithAxisLengths(const hkTransform& t, const hkVector4& lengths)
{
    btMatrix3x3 basis = t.getBasis();
    for (int axis = 0; axis < 3; ++axis)
    {
        const btVector3 column = basis.getColumn(axis);
        const btScalar length = column.length();
        const btVector3 scaled = length > 1e-12f ? column * (lengths[axis] / length) : column;
        for (int row = 0; row < 3; ++row)
            basis[row][axis] = scaled[row];
    }
    return hkTransform(basis, t.getOrigin());
}

// The engine's orthonormalisation: Z kept in direction, X from Y x Z, Y from Z x X.
hkTransform Orthonormal(const hkTransform& t)
{
    Math::Matrix43 m;
    xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(t, m);
    hkTransform out;
    xHavokPhysicsObject::ConvertGraphicsTransformToHKTransform(m, out);
    return out;
}

hkTransform Interpolate(const hkTransform& a, const hkTransform& b, float t)
{
    const hkTransform na = WithAxisLengths(a, hkVector4(1, 1, 1));
    const hkTransform nb = WithAxisLengths(b, hkVector4(1, 1, 1));
    hkQuaternion qa = na.getRotation(), qb = nb.getRotation();
    // The short way round.
    if (qa.dot(qb) < 0)
        qb = -qb;
    hkQuaternion q = qa.slerp(qb, t);
    q.normalize();
    return hkTransform(q, na.getOrigin() * (1 - t) + nb.getOrigin() * t);
}

// Places or drives one body at a world transform.
void DriveOrPlace(hkpRigidBody* body, const hkTransform& target, PhysicsRenderableMatchType type, float seconds)
{
    if (type == KEYFRAMED && body->getMotionType() == hkpMotion::MOTION_KEYFRAMED)
        xHavok_UpdateRigidBodyMotion(body, target.getOrigin(), target.getRotation(), seconds);
    else
        body->setTransform(target);
}

// The world transform of every slot of a model without a skeleton (slot 0 the
// root); a parent that is not an earlier slot counts as the root.
void WorldChildTransforms(const PhysicsRenderedModel& model, hkArray<hkTransform>& world)
{
    world.assign(size_t(model.childCount) + 1, model.rootTransform);
    for (int s = 1; s <= model.childCount; ++s)
    {
        const int parent = model.childParents[s - 1];
        world[size_t(s)] = world[size_t(parent < s ? parent : 0)] * model.childTransforms[s - 1];
    }
}

// The slot the body's packed renderable maps to; -1 when none.
int SlotOf(const xHavokPhysicsObject& object, unsigned body, const PhysicsRenderedModel& model)
{
    unsigned int renderable = 0;
    if (object.GetGraphicsAssociationDataFromRigidBody(object.GetRigidBody(body), renderable) != 2 ||
        renderable >= unsigned(model.renderableCount))
        return -1;
    const int slot = model.renderableSlots[renderable];
    return slot <= model.childCount ? slot : -1;
}

} // namespace

void xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(const hkTransform& in, Math::Matrix43& out)
{
    const btMatrix3x3& b = in.getBasis();
    const hkVector4& t = in.getOrigin();
    // Stored row i of the engine's matrix holds component i of each axis and of
    // the translation: the kit's basis row i.
    for (int i = 0; i < 3; ++i)
        out.v[i] = Math::Vector4(b[i][0], b[i][1], b[i][2], t[i]);
}

void xHavokPhysicsObject::ConvertGraphicsTransformToHKTransform(const Math::Matrix43& in, hkTransform& out)
{
    Math::Matrix43 m;
    Math::Orthonormalize(m, in);
    btMatrix3x3 basis;
    for (int i = 0; i < 3; ++i)
        basis[i] = btVector3(m.v[i].data[0], m.v[i].data[1], m.v[i].data[2]);
    out = hkTransform(basis, hkVector4(m.v[0].data[3], m.v[1].data[3], m.v[2].data[3]));
}

void xHavokPhysicsObject::InterpolateTransformsNoScale(Math::Matrix43& out, const Math::Matrix43& a,
                                                       const Math::Matrix43& b, float t)
{
    hkTransform ha, hb;
    for (int i = 0; i < 3; ++i)
    {
        ha.getBasis()[i] = btVector3(a.v[i].data[0], a.v[i].data[1], a.v[i].data[2]);
        hb.getBasis()[i] = btVector3(b.v[i].data[0], b.v[i].data[1], b.v[i].data[2]);
    }
    ha.setOrigin(hkVector4(a.v[0].data[3], a.v[1].data[3], a.v[2].data[3]));
    hb.setOrigin(hkVector4(b.v[0].data[3], b.v[1].data[3], b.v[2].data[3]));
    ConvertHKTransformToGraphicsTransform(Interpolate(ha, hb, t), out);
}

void xHavokPhysicsObject::GetFlattenedTransform(const hkpShape* shape, hkTransform& out)
{
    out = hkTransform::getIdentity();
    while (shape)
    {
        if (shape->getType() == HK_SHAPE_CONVEX_TRANSLATE)
        {
            const auto* translate = static_cast<const hkpConvexTranslateShape*>(shape);
            out = out * hkTransform(hkQuaternion::getIdentity(), translate->getTranslation());
            shape = translate->getChildShape();
        }
        else if (shape->getType() == HK_SHAPE_CONVEX_TRANSFORM)
        {
            const auto* transform = static_cast<const hkpConvexTransformShape*>(shape);
            out = out * transform->getTransform();
            shape = transform->getChildShape();
        }
        else
            break;
    }
}

void xHavokPhysicsObject::SetFlattenedHKTransform(hkpRigidBody* body, const hkTransform& T,
                                                  PhysicsRenderableMatchType type, float seconds)
{
    hkTransform flattened;
    GetFlattenedTransform(body->getCollidable()->getShape(), flattened);
    const hkTransform target = T * flattened.inverse();
    if (type == KEYFRAMED && body->getMotionType() == hkpMotion::MOTION_KEYFRAMED)
        xHavok_UpdateRigidBodyMotion(body, target.getOrigin(), target.getRotation(), seconds);
    body->setTransform(target);
}

void xHavokPhysicsObject::MatchPhysicsToRenderedModel(PhysicsRenderedModel& model, PhysicsRenderableMatchType type,
                                                      JointTransformSpace space)
{
    const unsigned count = GetNumRigidBodies();
    if (count == 0)
        return;
    if (physicsObjectType != SYSTEM)
    {
        DriveOrPlace(GetRigidBody(0), Orthonormal(model.rootTransform), type, model.frameTime);
        return;
    }
    const PhysicsJointRelativeTransforms* joints = GetJointRelativeTransforms();
    if (model.skeleton && joints)
    {
        const auto& entries = joints->bodyRelativeJointTransforms;
        const int jointCount = std::min(model.skeleton->jointCount, int(entries.size()));
        unsigned handled = 0;
        for (int j = 0; j < jointCount && handled < count; ++j)
        {
            const RelativeJointEntry& entry = entries[size_t(j)];
            hkpRigidBody* body = GetRigidBody(unsigned(entry.rigidBodyIndex));
            if (entry.rigidBodyIndex < 0 || !body)
                continue;
            ++handled;
            // The joint's pose in model space: animated this frame, or at rest.
            const hkTransform& bind = model.skeleton->jointMatrices[j];
            hkTransform pose = InverseAffine(bind);
            if (model.jointsWrittenThisFrame)
                pose = space == MODEL_INV_BIND_SPACE ? model.joints[j] * pose : model.joints[j];
            DriveOrPlace(body, Orthonormal(model.rootTransform * pose * InverseAffine(entry.mat)), type,
                         model.frameTime);
        }
        return;
    }
    hkArray<hkTransform> world;
    WorldChildTransforms(model, world);
    for (unsigned i = 0; i < count; ++i)
    {
        const int slot = SlotOf(*this, i, model);
        if (slot >= 0)
            SetFlattenedHKTransform(GetRigidBody(i), Orthonormal(world[size_t(slot)]), type, model.frameTime);
    }
}

void xHavokPhysicsObject::MatchRenderedModelToPhysics(PhysicsRenderedModel& model, float blend,
                                                      JointTransformSpace space, bool applyInvBindMat)
{
    if (GetNumRigidBodies() == 0)
        return;
    if (physicsObjectType != SYSTEM)
    {
        GetTransform(model.rootTransform);
        return;
    }
    if (blend <= 0)
        return;
    const PhysicsJointRelativeTransforms* joints = GetJointRelativeTransforms();
    if (model.skeleton && joints)
    {
        const auto& entries = joints->bodyRelativeJointTransforms;
        const int jointCount = std::min(model.skeleton->jointCount, int(entries.size()));
        const int r = joints->rootRigidBodyJointIndex;
        // Without a joint driven by a body there is no physics pose: the animated
        // pose stays as it is.
        const hkpRigidBody* rootBody =
            r >= 0 && r < jointCount ? GetRigidBody(unsigned(entries[size_t(r)].rigidBodyIndex)) : nullptr;
        if (!rootBody)
            return;
        const bool animated = model.jointsWrittenThisFrame;
        const hkTransform toModel = InverseAffine(model.rootTransform);
        const uint8_t* parents = model.skeleton->parents;
        // A parent must come earlier to have been posed; any other counts as none.
        const auto parentOf = [&](int j) { return parents[j] < j ? int(parents[j]) : -1; };

        hkArray<hkTransform> physics(size_t(jointCount), hkTransform::getIdentity());
        physics[size_t(r)] = toModel * (rootBody->getTransform() * entries[size_t(r)].mat);
        for (int j = 0; j < jointCount; ++j)
        {
            const RelativeJointEntry& entry = entries[size_t(j)];
            const hkpRigidBody* body = GetRigidBody(unsigned(entry.rigidBodyIndex));
            if (j == r)
                continue;
            if (entry.transformSpace == RIGID_BODY_RELATIVE && body)
                physics[size_t(j)] = toModel * (body->getTransform() * entry.mat);
            else if (entry.transformSpace == PARENT_JOINT_RELATIVE && parentOf(j) >= 0)
                physics[size_t(j)] = physics[size_t(parentOf(j))] * entry.mat;
            else
                physics[size_t(j)] = physics[size_t(r)] * entry.mat;
        }

        if (blend < 1 && animated)
        {
            // The animated pose in model space, then each joint's local pose under
            // its parent in both poses, blended and chained again.
            hkArray<hkTransform> pose(static_cast<size_t>(jointCount));
            for (int j = 0; j < jointCount; ++j)
            {
                pose[size_t(j)] = space == MODEL_INV_BIND_SPACE
                                      ? model.joints[j] * InverseAffine(model.skeleton->jointMatrices[j])
                                      : model.joints[j];
            }
            hkArray<hkTransform> out(static_cast<size_t>(jointCount));
            for (int j = 0; j < jointCount; ++j)
            {
                const int parent = parentOf(j);
                const hkTransform animatedLocal =
                    parent >= 0 ? InverseAffine(pose[size_t(parent)]) * pose[size_t(j)] : pose[size_t(j)];
                const hkTransform physicsLocal =
                    parent >= 0 ? InverseAffine(physics[size_t(parent)]) * physics[size_t(j)] : physics[size_t(j)];
                const hkTransform local =
                    WithAxisLengths(Interpolate(animatedLocal, physicsLocal, blend), AxisLengths(animatedLocal));
                out[size_t(j)] = parent >= 0 ? out[size_t(parent)] * local : local;
            }
            physics.swap(out);
        }
        for (int j = 0; j < jointCount; ++j)
        {
            model.joints[j] = applyInvBindMat ? physics[size_t(j)] * model.skeleton->jointMatrices[j]
                                              : physics[size_t(j)];
        }
        model.jointsWrittenThisFrame = true;
        return;
    }

    hkArray<hkTransform> world;
    WorldChildTransforms(model, world);
    const unsigned count = GetNumRigidBodies();
    for (unsigned i = 0; i < count; ++i)
    {
        const int slot = SlotOf(*this, i, model);
        if (slot < 0)
            continue;
        const hkTransform& body = GetRigidBody(i)->getTransform();
        world[size_t(slot)] = blend < 1 ? Interpolate(world[size_t(slot)], body, blend) : body;
    }
    for (unsigned i = 0; i < count; ++i)
    {
        const int slot = SlotOf(*this, i, model);
        if (slot < 0)
            continue;
        const int parent = slot > 0 ? model.childParents[slot - 1] : -1;
        hkTransform local = parent >= 0 && parent < slot ? InverseAffine(world[size_t(parent)]) * world[size_t(slot)]
                                                         : world[size_t(slot)];
        if (model.defaultLocals)
            local = WithAxisLengths(local, AxisLengths(model.defaultLocals[slot]));
        if (slot == 0)
            model.rootTransform = local;
        else
            model.childTransforms[slot - 1] = local;
    }
}
