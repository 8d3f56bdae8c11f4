// Comparisons of the older engine's vectors for tests.
#pragma once

#include "Core/x/xVec3.h"

#include <gtest/gtest.h>

namespace xVecTesting {

// a and b equal within tol in every component (xVec3Eq), with both printed when not.
inline ::testing::AssertionResult Near(const xVec3& a, const xVec3& b, float tol)
{
    if (xVec3Eq(&a, &b, tol))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

} // namespace xVecTesting
