// Gamma variates from the older engine's random generator.
#include "Game/NPC/zRandDistribution.h"

#include "Core/x/xRand.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws gamma-distributed numbers by splitting the shape into its whole and fractional parts,
// sampling each by a method suited to it and adding the two, then scaling the sum to the wanted
// mean. All randomness comes from the xrand generator, and the rejection loops take a varying
// number of draws from it.
constexpr float kGammaPi = 3.14159265f;
constexpr float kGammaE = 2.7182817f;
constexpr float kGammaHuge = 9.9999997e37f;
constexpr unsigned kGammaLargeShape = 12;

} // namespace

float zRandDist_Gamma(float shape, float mean, float spread)
{
    // Written as a negation so that a NaN shape also returns the mean.
    if (!(shape > 0.0f))
        return mean;
    const float whole = std::floor(shape);
    const unsigned n = static_cast<unsigned>(whole);
    float g = 0.0f;
    if (shape == whole)
        g = zRandDist_Gamma_Int(n);
    else if (n == 0)
        g = zRandDist_Gamma_Frac(shape);
    else
        g = zRandDist_Gamma_Int(n) + zRandDist_Gamma_Frac(shape - whole);
    // The raw variate averages `shape`, so dividing by it sets the mean: shape 4, mean 2 and g = 6
    // give 3.
    const float x = mean * g / shape;
    // Written without std::clamp: a spread below 1 puts the low end above the
    // high one, and the high end then wins.
    return std::min(std::max(x, mean / spread), mean * spread);
}

float zRandDist_Gamma_Int(unsigned int n)
{
    if (n >= kGammaLargeShape)
        return zRandDist_Gamma_Large(static_cast<float>(n));
    float p = 1.0f;
    for (unsigned i = 0; i < n; ++i)
        p *= xrand_GenRandFloatBetweenZeroOne();
    return p == 0.0f ? kGammaHuge : -std::log(p);
}

float zRandDist_Gamma_Large(float a)
{
    const float s = std::sqrt(2.0f * a - 1.0f);
    float x = 0.0f;
    for (;;)
    {
        float y = 0.0f;
        do
        {
            y = std::tan(kGammaPi * xrand_GenRandFloat());
            x = s * y + a - 1.0f;
        } while (!(x > 0.0f));
        const float e = (1.0f + y * y) * std::exp((a - 1.0f) * std::log(x / (a - 1.0f)) - s * y);
        if (xrand_GenRandFloat() <= e)
            return x;
    }
}

float zRandDist_Gamma_Frac(float a)
{
    const float t = kGammaE / (kGammaE + a);
    for (;;)
    {
        const float u = xrand_GenRandFloat();
        const float v = xrand_GenRandFloatBetweenZeroOne();
        float x = 0.0f;
        float q = 0.0f;
        if (u < t)
        {
            x = std::exp(std::log(v) / a);
            q = std::exp(-x);
        }
        else
        {
            // Should v be 0, x becomes infinite and q becomes 0, so the strict test below rejects
            // the draw.
            x = 1.0f - std::log(v);
            q = std::exp((a - 1.0f) * std::log(x));
        }
        if (xrand_GenRandFloat() < q)
            return x;
    }
}
