#include "Core/x/xEntModelMatch.h"

#include "Engine/System/Globals.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Physics/HavokPhysicsObject.h"
#include "Schema/Sext/VectorLoad.h"

#include <cstring>
#include <optional>

namespace {

// The model's matrix as the kit's transform, scale kept: matching inverts
// model matrices in general form and puts their scale back itself.
hkTransform ToTransform(const Math::Matrix43& m)
{
    btMatrix3x3 basis;
    for (int i = 0; i < 3; ++i)
        basis[i] = btVector3(m.v[i].data[0], m.v[i].data[1], m.v[i].data[2]);
    return hkTransform(basis, hkVector4(m.v[0].data[3], m.v[1].data[3], m.v[2].data[3]));
}

Math::Matrix43 ToMatrix(const hkTransform& t)
{
    Math::Matrix43 m;
    xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(t, m);
    return m;
}

// One model seen through the physics side's view for one call. The joint
// matrices and child transforms are copies; Store writes them back.
class ModelView
{
public:
    // `jointBuffer` is this frame's joint matrices (null for none) and
    // `written` whether they hold this frame's pose.
    ModelView(Graphics::Model& model, Math::Matrix43* jointBuffer, bool written) : model(model), jointBuffer(jointBuffer)
    {
        view.rootTransform = ToTransform(model.rootTransform);
        view.frameTime = Globals::dt;
        const Graphics::Skeleton* skel = model.modelProto ? model.modelProto->skeleton : nullptr;
        if (skel && jointBuffer && skel->GetSkinJointTotal() > 0)
            ReadSkeleton(*skel, written);
        else
            ReadChildren();
    }

    void Store()
    {
        model.SetRootTransform(ToMatrix(view.rootTransform));
        if (view.skeleton)
        {
            for (int j = 0; j < view.skeleton->jointCount; ++j)
                jointBuffer[j] = ToMatrix(joints[size_t(j)]);
            return;
        }
        for (int i = 0; i < view.childCount; ++i)
        {
            // Only the slots a body moved change (the copies are exact).
            const Math::Matrix43 local = ToMatrix(children[size_t(i)]);
            if (std::memcmp(&local, &model.childTransforms[i], sizeof local) != 0)
                model.SetChildTransform(i, local);
        }
    }

    PhysicsRenderedModel view;

private:
    void ReadSkeleton(const Graphics::Skeleton& skel, bool written)
    {
        skeleton.emplace(skel);
        const int count = skeleton->Get().jointCount;
        joints.resize(size_t(count));
        for (int j = 0; j < count; ++j)
            joints[size_t(j)] = ToTransform(jointBuffer[j]);
        view.skeleton = &skeleton->Get();
        view.joints = joints.data();
        view.jointsWrittenThisFrame = written;
    }

    // Slot 0 is the root, whose own matrix gives its scale.
    void ReadChildren()
    {
        const int count = model.childTransformCount;
        children.resize(size_t(count));
        defaults.assign(size_t(count) + 1, view.rootTransform);
        for (int i = 0; i < count; ++i)
        {
            children[size_t(i)] = ToTransform(model.childTransforms[i]);
            if (model.modelProto && model.modelProto->childTransforms)
                defaults[size_t(i) + 1] = ToTransform(model.modelProto->childTransforms[i]);
            else
                defaults[size_t(i) + 1] = children[size_t(i)];
        }
        view.childCount = count;
        view.childTransforms = children.data();
        view.childParents = model.childTransformParents;
        view.renderableCount = model.renderableCount;
        view.renderableSlots = model.renderableTransformMap;
        view.defaultLocals = defaults.data();
    }

    Graphics::Model& model;
    Math::Matrix43* jointBuffer;
    std::optional<xEntPhysicsSkeleton> skeleton;
    hkArray<hkTransform> joints, children, defaults;
};

} // namespace

xEntPhysicsSkeleton::xEntPhysicsSkeleton(const Graphics::Skeleton& skel)
{
    const int count = skel.GetSkinJointTotal();
    bind.assign(size_t(count), hkTransform::getIdentity());
    parents.assign(size_t(count), 0xFF);
    for (int c = 0; c < skel.skinCount; ++c)
    {
        const World::SkinCluster& cluster = skel.skins[c];
        const int start = cluster.jointStart.get();
        const Sext::Matrix43POD* inverseBind = cluster.invBindMat.Get();
        const be<uint8_t>* clusterParents = cluster.parentIndices.Get();
        for (int j = 0; j < cluster.jointCount.get() && start + j < count; ++j)
        {
            bind[size_t(start + j)] = ToTransform(Sext::LoadMatrix43(inverseBind[j]));
            // A parent past what a byte numbers counts as none.
            const int parent = clusterParents[j].get();
            parents[size_t(start + j)] = parent != 0xFF && start + parent < 0xFF ? uint8_t(start + parent) : 0xFF;
        }
    }
    skeleton = PhysicsSkeleton{count, bind.data(), parents.data()};
}

void xEntPhysicsToRenderedModel(xHavokPhysicsObject& physics, Graphics::Model& model,
                                PhysicsRenderableMatchType type, JointTransformSpace space)
{
    // Reading takes no buffer of its own: the current one holds this frame's
    // pose only when it was taken this frame.
    Math::Matrix43* joints = model.joints ? model.joints->data : nullptr;
    const bool written = model.joints && model.joints->updateFrame == uint32_t(Globals::updateFrameNumber);
    ModelView view(model, joints, written);
    physics.MatchPhysicsToRenderedModel(view.view, type, space);
}

void xEntRenderedModelToPhysics(xHavokPhysicsObject& physics, Graphics::Model& model, float blend,
                                JointTransformSpace space, bool applyInvBindMat)
{
    bool advanced = false;
    Math::Matrix43* joints = model.NextJointMatrices(advanced);
    const Graphics::Skeleton* skel = model.modelProto ? model.modelProto->skeleton : nullptr;
    // A fresh buffer is pointed at by the skin before anything is written.
    if (advanced && skel)
        skel->AmendSkinMatrices(joints, model);
    ModelView view(model, joints, joints && !advanced);
    physics.MatchRenderedModelToPhysics(view.view, blend, space, applyInvBindMat);
    view.Store();
}

void xEntModelMatchInstall()
{
    g_xEntModelMatch.renderedModelToPhysics = xEntRenderedModelToPhysics;
    g_xEntModelMatch.physicsToRenderedModel = xEntPhysicsToRenderedModel;
}

void xEntModelMatchRemove()
{
    g_xEntModelMatch = {};
}
