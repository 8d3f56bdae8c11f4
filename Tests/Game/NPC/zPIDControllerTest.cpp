// The PID controllers: the proportional, integral and derivative terms, the
// feed-forward, the ring of 16 samples, and the scalar and vector forms agreeing.
#include "Game/NPC/zPIDController.h"

#include <gtest/gtest.h>

namespace {

struct Sample
{
    float goal, value, dt;
    float expected;
};

struct Case
{
    const char* what;
    float kP, kI, kD, feedForward;
    std::vector<Sample> samples;
};

// Runs the samples through a scalar controller and through a vector one on
// each axis (the goal and value scaled per axis), checking every output.
void RunCase(const Case& c)
{
    zPIDController scalar;
    scalar.Reset(c.kP, c.kI, c.kD);
    scalar.SetEstimatedDestSpeed(c.feedForward);
    zPIDController3 vector;
    vector.Reset(c.kP, c.kI, c.kD);
    vector.estimatedDestSpeed = {c.feedForward, 2 * c.feedForward, -c.feedForward};
    for (size_t i = 0; i < c.samples.size(); ++i)
    {
        const Sample& s = c.samples[i];
        float out = -1234;
        scalar.Update(out, s.goal, s.value, s.dt);
        EXPECT_NEAR(out, s.expected, 1e-3f) << c.what << ", sample " << i;
        const xVec3 goal{s.goal, 2 * s.goal, -s.goal};
        const xVec3 value{s.value, 2 * s.value, -s.value};
        xVec3 out3{};
        vector.Update(out3, &goal, &value, s.dt);
        EXPECT_NEAR(out3.x, s.expected, 1e-3f) << c.what << ", sample " << i;
        EXPECT_NEAR(out3.y, 2 * s.expected, 2e-3f) << c.what << ", sample " << i;
        EXPECT_NEAR(out3.z, -s.expected, 1e-3f) << c.what << ", sample " << i;
    }
}

TEST(zPIDController, OutputsFollowTheTermsTheGainsAsk)
{
    const Case cases[] = {
        // e = -10: P gives 25, the mean of one error gives 20, no derivative yet.
        {"the move-to gains, first step", 2.5f, 2.0f, 1.0f, 0.0f, {{10, 0, 0.1f, 45}}},
        {"first step with a feed-forward", 2.5f, 2.0f, 1.0f, 3.0f, {{10, 0, 0.1f, 48}}},
        // Without I and D the history changes nothing.
        {"proportional plus feed-forward",
         2.0f,
         0.0f,
         0.0f,
         1.5f,
         {{10, 0, 0.1f, 21.5f}, {10, 8, 0.1f, 5.5f}, {0, 0, 0.0f, 1.5f}, {-4, 1, 0.5f, -8.5f}}},
        // e goes -10 then -9 over 0.1 s: the derivative term is -(1 / 0.1).
        {"derivative against the newest error", 0.0f, 0.0f, 1.0f, 0.0f, {{10, 0, 0.1f, 0}, {10, 1, 0.1f, -10}}},
        // A zero frame time skips the derivative; the integral is left to the stored sample.
        {"zero frame time", 0.0f, 1.0f, 1.0f, 0.0f, {{10, 0, 0.1f, 10}, {10, 5, 0.0f, 10}}},
        // The integral is the time-weighted mean: 0.1 s of -10 and 0.3 s of -2 give -4.
        {"time-weighted mean", 0.0f, 1.0f, 0.0f, 0.0f, {{10, 0, 0.1f, 10}, {10, 8, 0.3f, 4}}},
        // A first step of zero length weighs nothing: no integral at all.
        {"nothing to weigh", 1.0f, 1.0f, 0.0f, 0.0f, {{10, 0, 0.0f, 10}}},
    };
    for (const Case& c : cases)
        RunCase(c);
}

TEST(zPIDController, TheIntegralForgetsAllButTheLastSixteenErrorsAndCannotWindUp)
{
    zPIDController pid;
    pid.Reset(0.0f, 1.0f, 0.0f);
    float out = 0;
    // A long constant error stays one error's worth, however long it lasts.
    for (int i = 0; i < 100; ++i)
        pid.Update(out, 10, 0, 0.1f);
    EXPECT_NEAR(out, 10.0f, 1e-3f);
    // Sixteen steps of a new error push every old one out of the ring; the
    // sixteenth still weighs one old error, the seventeenth none.
    for (int i = 0; i < 16; ++i)
        pid.Update(out, 10, 12, 0.1f);
    EXPECT_NEAR(out, -2.2f / 1.7f, 1e-3f) << "15 stored errors of 2, one of -10 and the current one";
    pid.Update(out, 10, 12, 0.1f);
    EXPECT_NEAR(out, -2.0f, 1e-3f) << "16 stored errors of 2 and the current one";
    EXPECT_EQ(pid.lastPos, (100 + 17 - 1) % 16);
}

TEST(zPIDController, ResetEmptiesTheRingAndClearsTheFeedForward)
{
    zPIDController pid;
    pid.Reset(1.0f, 1.0f, 1.0f);
    pid.SetEstimatedDestSpeed(5);
    float out = 0;
    for (int i = 0; i < 5; ++i)
        pid.Update(out, 10, float(i), 0.1f);
    pid.Reset(2.5f, 2.0f, 1.0f);
    EXPECT_EQ(pid.lastPos, -1);
    EXPECT_EQ(pid.estimatedDestSpeed, 0.0f);
    pid.Update(out, 10, 0, 0.1f);
    EXPECT_NEAR(out, 45.0f, 1e-3f) << "as after a first Reset: no old error, derivative or feed-forward";
}

} // namespace
