// The renderer's model handed to a physics object's matching: its skeleton's
// joints, this frame's joint matrices and its child transforms as the physics
// side reads them, and whatever matching posed written back to the model.
#pragma once

#include "Core/x/xEnt.h"

namespace Graphics {
class Skeleton;
}

// A renderer skeleton's joints as the physics side reads them: every
// cluster's joints at their place in the model's joint buffer, each with its
// inverse bind matrix and its parent there; joints no cluster covers stay at
// the identity without a parent. Systems on a skinned model are made with it.
class xEntPhysicsSkeleton
{
public:
    explicit xEntPhysicsSkeleton(const Graphics::Skeleton& skel);
    xEntPhysicsSkeleton(const xEntPhysicsSkeleton&) = delete; // the view points into its arrays
    xEntPhysicsSkeleton& operator=(const xEntPhysicsSkeleton&) = delete;

    const PhysicsSkeleton& Get() const { return skeleton; }

private:
    hkArray<hkTransform> bind;
    hkArray<uint8_t> parents;
    PhysicsSkeleton skeleton;
};

// The bodies placed (or driven) onto the model's current pose.
void xEntPhysicsToRenderedModel(xHavokPhysicsObject& physics, Graphics::Model& model,
                                PhysicsRenderableMatchType type, JointTransformSpace space);
// The model posed from the bodies, blended with its animation by `blend`.
void xEntRenderedModelToPhysics(xHavokPhysicsObject& physics, Graphics::Model& model, float blend,
                                JointTransformSpace space, bool applyInvBindMat);

// Installs both directions into g_xEntModelMatch, and takes them out.
void xEntModelMatchInstall();
void xEntModelMatchRemove();
