// Where an emitter of particles or objects stands: the world frame of one
// effect resource as its owner writes it each frame, with the driver's
// movement per frame that emitters inherit; and the emission culling by the
// distance of the cameras.
#pragma once

#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xMath3.h"

namespace FX {

using ::xBaseTransform;

// Some active viewport's camera lies within `distance` of p (emission culling
// of particle and object systems).
bool CameraWithin(const xVec3& p, float distance);

} // namespace FX
