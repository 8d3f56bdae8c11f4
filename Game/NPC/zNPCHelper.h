// Geometry NPC code shares: a point's direction seen from an NPC, measured in
// the frame whose +Z is the NPC's horizontal heading (perception's cones).
#pragma once

#include "Core/x/xVec3.h"

class zNPCHelper
{
public:
    // v in the frame whose +Z is the horizontal unit heading `dir` (Y kept).
    static void RotateWorldToLocal(xVec3& out, const xVec3& v, const xVec3& dir);
    // With l the local form of (point - origin): (l.x / l.z)² + (l.y / l.z)² in
    // front (l.z >= 0) and that sum negated behind, so a negative answer means
    // behind. 1 / l.z is taken as +/-100000 when |l.z| is below 0.00001.
    static float GetTanTheta2(const xVec3* origin, const xVec3* forward, const xVec3* point);
    // |l.x / l.z| in front, -|l.x / l.z| behind, with the same replacement.
    static float GetTanThetaXZ(const xVec3* origin, const xVec3* forward, const xVec3* point);
};
