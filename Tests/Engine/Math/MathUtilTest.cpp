#include "Engine/Math/MathUtil.h"

#include "Engine/System/Module.h"
#include "Tests/fixtures/RegisteredModule.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(MathUtil, ReciprocalSquareRoot)
{
    struct Case
    {
        float x, expected;
    } const cases[] = {
        {4.0f, 0.5f}, {0.0f, 0.0f}, {-1.0f, -1.0f}, {-0.0f, -0.0f}, {kInf, kInf}, {0.25f, 2.0f}, {1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math::rsqrt(c.x), c.expected) << "rsqrt(" << c.x << ")";
    EXPECT_TRUE(std::isfinite(Math::rsqrt(FLT_MAX)));
    EXPECT_GT(Math::rsqrt(FLT_TRUE_MIN), 0.0f);

    // Within an ulp or so of the exact value over the whole float range.
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f)
        ASSERT_NEAR(Math::rsqrt(x) * std::sqrt(static_cast<double>(x)), 1.0, 3e-7) << x;
}

TEST(MathUtil, SquareRootIsXTimesItsReciprocalRoot)
{
    EXPECT_EQ(Math::sqrt(0.0f), 0.0f);
    EXPECT_EQ(Math::sqrt(16.0f), 4.0f);
    EXPECT_EQ(Math::sqrt(-2.0f), 4.0f); // the engine's rule: x * x for negative x
    EXPECT_NEAR(Math::sqrt(2.0f), 1.41421356f, 2e-7f);
}

TEST(MathUtil, Fmod1)
{
    struct Case
    {
        float x, expected;
    } const cases[] = {
        {-0.25f, 0.75f}, {2.5f, 0.5f}, {0.0f, 0.0f}, {3.0f, 0.0f}, {-3.0f, 0.0f}, {1.75f, 0.75f}, {-1.5f, 0.5f},
        {0.5f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Math::fmod1(c.x), c.expected) << "fmod1(" << c.x << ")";
}

TEST(MathUtil, SelectsMinAndMax)
{
    EXPECT_EQ(Math::fsels(0.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Math::fsels(-0.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Math::fsels(-1e-30f, 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(Math::fsels(std::nanf(""), 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(Math::min(3.0f, -2.0f), -2.0f);
    EXPECT_EQ(Math::max(3.0f, -2.0f), 3.0f);
    EXPECT_EQ(Math::max<float>(-kInf, 1.0f), 1.0f);
    EXPECT_EQ(Math::min(7, 4), 4);
    EXPECT_EQ(Math::max(7u, 9u), 9u);
}

TEST(MathUtil, TruncateToByteEndsEveryFloatInABytesRange)
{
    const struct
    {
        float x;
        uint8_t byte;
    } cases[] = {{0, 0},        {0.99f, 0},         {1, 1},         {127.9f, 127}, {254.99f, 254},
                 {255, 255},    {1e30f, 255},       {kInf, 255},    {-1, 0},       {-kInf, 0},
                 {-0.0f, 0},    {std::nanf(""), 0}, {FLT_MAX, 255}, {-FLT_MAX, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Math::TruncateToByte(c.x), c.byte) << c.x;
}

TEST(MathUtil, Lerp)
{
    float out = 0;
    Math::Lerp(out, 2.0f, 6.0f, 0.25f);
    EXPECT_EQ(out, 3.0f);
    Math::Lerp(out, 2.0f, 6.0f, 1.5f);
    EXPECT_EQ(out, 8.0f);
}

TEST(MathUtil, DampSpringStepIsExact)
{
    float x = 1.0f, v = 0.0f;
    const float k = 20.0f, h = 1.0f / 60.0f;
    Math::DampSpring(x, v, h, k, std::exp(-k * h));
    EXPECT_FLOAT_EQ(x, std::exp(-1.0f / 3.0f) * (1.0f + 1.0f / 3.0f));
    // The critically damped solution x(h) = (x0 + (v0 + k x0) h) e^(-kh) has
    // velocity -k^2 h x0 e^(-kh) for x0 = 1, v0 = 0.
    EXPECT_FLOAT_EQ(v, -k * k * h * std::exp(-1.0f / 3.0f));

    // Two half steps equal one whole step: the step is exact, not an Euler step.
    float x2 = 1.0f, v2 = 0.0f;
    for (int i = 0; i < 2; ++i)
        Math::DampSpring(x2, v2, h / 2, k, std::exp(-k * h / 2));
    EXPECT_NEAR(x2, x, 1e-6f);
    EXPECT_NEAR(v2, v, 1e-4f);
}

int Binom(int n, int k)
{
    return Math::binomTriangle[n * (n + 1) / 2 + k];
}

TEST(MathUtil, MathModuleFillsPascalsTriangleAtStartup)
{
    System::Module* module = Fixtures::RegisteredModule("MathModule");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->events.stage[0], System::Module::EB_STARTUP);
    for (int s = 1; s < System::Module::STAGE_COUNT; ++s)
        EXPECT_EQ(module->events.stage[s], 0);

    std::memset(Math::binomTriangle, 0, sizeof(Math::binomTriangle));
    module->Startup(0);
    const int row5[] = {1, 5, 10, 10, 5, 1};
    for (int k = 0; k <= 5; ++k)
        EXPECT_EQ(Binom(5, k), row5[k]);
    EXPECT_EQ(Binom(0, 0), 1);
    EXPECT_EQ(Binom(31, 0), 1);
    EXPECT_EQ(Binom(31, 15), 300540195);
    EXPECT_EQ(Binom(31, 31), 1); // the last of the 528 entries
}

} // namespace
