// Emission culling by the cameras of the active viewports.
#include "Game/Effects/zFXEmitterFrame.h"

#include "Game/Frame/zViewport.h"

namespace FX {

// Walks the viewports and accepts the first active camera whose squared distance to p is within
// the squared limit, border included; without an active viewport the answer is false, so the
// caller sees no camera near.
bool CameraWithin(const xVec3& p, float distance)
{
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
    {
        const Graphics::Viewport* viewport = zViewportGetIsActive(i) ? zViewportGet3DViewport(i) : nullptr;
        if (!viewport)
            continue;
        const Math::Vector eye = viewport->cameraMat.GetPos();
        const xVec3 d = {eye.data[0] - p.x, eye.data[1] - p.y, eye.data[2] - p.z};
        if (d.length2() <= distance * distance)
            return true;
    }
    return false;
}

} // namespace FX
