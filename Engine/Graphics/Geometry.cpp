// The bound of skinned geometry.
#include "Engine/Graphics/Geometry.h"

#include "Engine/Graphics/Renderable.h"
#include "Engine/Math/MathUtil.h"

namespace Graphics {

// Until skinning computes the pose's bound from the bones, the geometry's own
// bound, carried by the renderable's transform, stands in.
void SkinGeometry::ComputeBounds(Math::Vector4& sphere, BroadBound& box, const Renderable3DTransform* transform,
                                 void*, int)
{
    Math::Vector centre;
    Math::Mul(centre, Math::Vector(boundSphere), transform->worldMat);
    sphere.Assign(centre.x(), centre.y(), centre.z(), boundSphere.w() * transform->recipScale.w());
    Math::ConvertOBBToAABB(box.lower, box.upper, bbound.lower, bbound.upper, transform->worldMat);
    dirtyBound = false;
}

} // namespace Graphics
