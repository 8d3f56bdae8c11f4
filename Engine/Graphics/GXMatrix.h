// Matrices as the graphics library takes them: a Math::Matrix43 stores the
// three rows of a 3x4 matrix (the translation in the fourth column), as Mtx does.
#pragma once

#include "Engine/Math/Matrix.h"
#include "Platform/GX/GX.h"

namespace Graphics {

// The matrix's rows as the library's 3x4 matrix, in place.
inline const float (*GXMtxOf(const Math::Matrix43& m))[4]
{
    static_assert(sizeof(Math::Matrix43) == sizeof(Mtx));
    return reinterpret_cast<const float(*)[4]>(m.v[0].data);
}

// An array of matrices as the library's array of 3x4 matrices, in place.
inline const Mtx* GXMtxArrayOf(const Math::Matrix43* m)
{
    static_assert(sizeof(Math::Matrix43) == sizeof(Mtx));
    return reinterpret_cast<const Mtx*>(m);
}

} // namespace Graphics
