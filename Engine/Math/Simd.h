// SSE building blocks of the math library. Every routine built on them does its
// multiplies and adds in the same order as the scalar formula it implements, so
// the SSE and scalar forms give the same bits (SSE2 arithmetic is IEEE single
// precision, and nothing here contracts a multiply and an add into one).
#pragma once

#include <emmintrin.h>

namespace Math::Simd {

// Lane k of v in all four lanes.
template <int k>
inline __m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k));
}

// (a.y, a.z, a.x, a.w): the rotation the cross product is made of.
inline __m128 YZX(__m128 a)
{
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
}

// a x b in lanes 0-2 as (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x);
// lane 3 is a.w b.w - a.w b.w.
inline __m128 Cross(__m128 a, __m128 b)
{
    const __m128 ayzx = YZX(a);
    const __m128 byzx = YZX(b);
    const __m128 azxy = YZX(ayzx);
    const __m128 bzxy = YZX(byzx);
    return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// All bits of lane 3 set, lanes 0-2 clear.
inline __m128 MaskW()
{
    return _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
}

// Lanes 0-2 of `xyz` with lane 3 of `w`.
inline __m128 SelectW(__m128 xyz, __m128 w)
{
    const __m128 mask = MaskW();
    return _mm_or_ps(_mm_andnot_ps(mask, xyz), _mm_and_ps(mask, w));
}

// (-0, -0, -0, v.w). Adding it adds v.w to lane 3 and leaves lanes 0-2 exactly as
// they are (x + -0 is x for every x, -0 included).
inline __m128 OnlyW(__m128 v)
{
    return SelectW(_mm_set1_ps(-0.0f), v);
}

} // namespace Math::Simd
