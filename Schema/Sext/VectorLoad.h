// Stored (big-endian) vectors and matrices loaded into the math library's types.
#pragma once

#include "Engine/Math/Matrix.h"
#include "Schema/Sext/Vectors.h"

namespace Sext {

inline Math::Vector4 LoadVector4(const Vector4POD& pod)
{
    return Math::Vector4(pod.data[0].get(), pod.data[1].get(), pod.data[2].get(), pod.data[3].get());
}

inline Math::Matrix43 LoadMatrix43(const Matrix43POD& pod)
{
    Math::Matrix43 m;
    for (int r = 0; r < 3; ++r)
        m.v[r] = LoadVector4(pod.v[r]);
    return m;
}

} // namespace Sext
