// Vectors between the older engine (xVec3) and the physics layer (hkVector4).
#pragma once

#include "Core/x/xVec3.h"
#include "Platform/Physics/hkBase.h"

inline hkVector4 xVec3ToHavok(const xVec3& v)
{
    return hkVector4(v.x, v.y, v.z);
}

inline xVec3 xVec3FromHavok(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}
