// Matrices as the graphics library takes them: a Math::Matrix43 stores the
// three rows of a 3x4 matrix (the translation in the fourth column), as Mtx does.
#pragma once

#include "Engine/Math/Matrix.h"
#include "Platform/GX/GX.h"

#include <cstring>

namespace Graphics {

inline void ToGXMtx(const Math::Matrix43& m, Mtx out)
{
    for (int r = 0; r < 3; ++r)
        std::memcpy(out[r], m.v[r].data, sizeof out[r]);
}

} // namespace Graphics
