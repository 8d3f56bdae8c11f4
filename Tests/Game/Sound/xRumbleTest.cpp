/*
 * Tests the pad rumble at two levels. The envelope shapes and the sphere and box emitters are
 * called directly with hand-made records, while the manager's tests add emitters to a pad, advance
 * it with Update and read the strength a recording pad was given. The manager is one shared
 * instance holding pointers to the tests' own emitters, so the fixture resets it around every
 * test. The last tests run the scene steps that clear the pads and pass the on/off switch through
 * a save.
 */
#include "Game/Sound/xRumble.h"

#include "Core/x/xSerial.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Players/zPlayerInput.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using xRumble::Manager;

// A pad on a game port that records what its motor was told.
class MotorInput : public zPlayerInput
{
public:
    explicit MotorInput(unsigned int port) : port(port) {}
    unsigned int GetPlayerInputPort() override { return port; }
    void StartRumble(float strength) override { motor.push_back(strength); }
    void StopRumble() override { motor.push_back(0.0f); }
    bool IsGamecubeControllerEnabled() override { return gamecube; }

    // Each test that steps the pad gives it the port its effects were added to; a different one
    // would step another pad's slots.
    unsigned int port;
    bool gamecube = false;
    std::vector<float> motor; // strengths started, 0 for a stop
};

// The defaults make a constant effect of full strength for one second. The tests fill it with
// designated initialisers, which must follow the order of declaration, so moving a field breaks
// them.
struct EffectSpec
{
    // In seconds; the tests use 0 for an effect that lasts until it is stopped.
    float time = 1.0f;
    float intensity = 1.0f;
    // Effects with id 0 take a slot each, while adding the same nonzero id again restarts the slot
    // it has.
    uint32_t id = 0;
    uint8_t priority = 0;
    uint8_t type = 0;
    float param1 = 0.0f;
    float param2 = 0.0f;
};

// An effect record and the emitter that is the record itself.
struct TestEffect
{
    explicit TestEffect(const EffectSpec& spec)
    {
        record.time = spec.time;
        record.intensity = spec.intensity;
        record.effectId = spec.id;
        record.priority = spec.priority;
        record.rumbleType = spec.type;
        record.param1 = spec.param1;
        record.param2 = spec.param2;
        // The emitter points into this same object, so a copied or moved TestEffect would still
        // point at the record of the old one.
        emitter.pEffectAsset = &record;
    }
    Sext::Rumble record{};
    xRumble::effect emitter{nullptr};
};

class RumbleManager : public testing::Test
{
protected:
    void SetUp() override { Manager::Get().Reset(); }
    void TearDown() override
    {
        // The manager and globals outlive the test: what one test leaves switched off or running
        // would silence the pads of the next. Reset also drops the slots' pointers to effects that
        // lived on the test's stack.
        Manager::Get().Reset();
        Manager::Get().EnableRumbling(0u, true);
        globals.runningCinematic = nullptr;
    }

    // The strength the pad's motor was last given after one update.
    float Step(MotorInput& pad, float dt = 0.0f, bool paused = false)
    {
        // With the default dt of 0 this measures the strength without ageing anything. The result
        // is -1 if the motor was never told anything, which can't be taken for a stop, recorded as
        // 0.
        Manager::Get().Update(&pad, {0, 0, 0}, dt, paused);
        return pad.motor.empty() ? -1.0f : pad.motor.back();
    }

    int LiveSlots(int pad) const
    {
        int live = 0;
        for (const xRumble::effectInternal& slot : Manager::Get().Pad(pad).m_effects)
            live += slot.Alive() ? 1 : 0;
        return live;
    }
};

TEST(RumbleEnvelope, ShapesByType)
{
    struct Case
    {
        uint8_t type;
        float p1, p2, elapsed, total, expected;
    };
    // For a pulse p1 is the time on and p2 the time off: 0.2 + 0.3 makes a period of 0.5, so 0.6 s
    // is at phase 0.1. For the fades p1 is their length: (2.0 - 1.75) / 0.5 leaves 0.5 going out,
    // and 0.25 / 0.5 gives 0.5 coming in.
    const Case cases[] = {
        {0, 0.0f, 0.0f, 0.3f, 1.0f, 1.0f},   // constant
        {1, 0.2f, 0.3f, 0.6f, 2.0f, 1.0f},   // pulse: second period, phase 0.1 < 0.2
        {1, 0.2f, 0.3f, 0.75f, 2.0f, 0.0f},  // phase 0.25: off
        {1, 0.0f, 0.0f, 0.5f, 2.0f, 0.0f},   // a pulse of no period never divides by zero
        {2, 1.0f, 0.0f, 0.25f, 1.0f, 0.5f},  // one cycle a second, a quarter in
        {3, 0.5f, 0.0f, 1.75f, 2.0f, 0.5f},  // fade-out: 0.25 of 0.5 left
        {3, 0.5f, 0.0f, 1.0f, 2.0f, 1.0f},   // before the fade
        {4, 0.5f, 0.0f, 0.25f, 2.0f, 0.5f},  // fade-in halfway
        {4, 0.5f, 0.0f, 0.75f, 2.0f, 1.0f},  // after the fade-in
        {7, 0.5f, 0.0f, 0.25f, 2.0f, 0.0f},  // unknown shape
    };
    for (const Case& c : cases)
    {
        // The record's own time stays 1 while most cases pass a total of 2, so the fade-out must
        // be measured from the total given.
        TestEffect effect({.type = c.type, .param1 = c.p1, .param2 = c.p2});
        EXPECT_NEAR(xRumble::EnvelopeAt(effect.record, c.elapsed, c.total), c.expected, 1e-5f)
            << "type " << int(c.type) << " at " << c.elapsed;
    }
}

TEST(RumbleEmitters, SphereFallsOffToItsRim)
{
    TestEffect effect({.intensity = 0.8f});
    Sext::Rumble_Spherical_Emitter record{};
    record.radius = 4.0f;
    record.position.x = 10.0f;
    record.position.y = 2.0f;
    record.flags = 0x00010000u; // fall-off (byte 41)
    xRumble::sphericalEmitter sphere(nullptr);
    sphere.pAsset = &record;
    sphere.pEffectAsset = &effect.record;
    // Set by hand because the records are wired in directly; it has to be the square of the
    // record's radius, 4 x 4.
    sphere.radiusSqrd = 16.0f;

    float out = -1.0f;
    ASSERT_TRUE(sphere.GetIntensity({11.0f, 2.0f, 0.0f}, out));
    // One unit from the centre of a radius of 4 leaves 1 - 1/4 = 0.75 of the effect's 0.8, which
    // is 0.6.
    EXPECT_NEAR(out, 0.75f * 0.8f, 1e-5f);
    // Five units away is outside. The output is written as 0 as well, so a caller never keeps the
    // strength of an earlier measurement.
    EXPECT_FALSE(sphere.GetIntensity({15.0f, 2.0f, 0.0f}, out));
    EXPECT_EQ(out, 0.0f);

    record.flags = 0x01000000u; // only on Y, no fall-off
    EXPECT_TRUE(sphere.GetIntensity({11.0f, 2.1f, 0.0f}, out));
    EXPECT_NEAR(out, 0.8f, 1e-6f);
    // The point is about 1.4 from the centre, well inside the radius, so the height alone refuses
    // it.
    EXPECT_FALSE(sphere.GetIntensity({11.0f, 3.0f, 0.0f}, out)) << "more than a tenth off its height";

    sphere.pEffectAsset = nullptr;
    EXPECT_FALSE(sphere.GetIntensity({10.0f, 2.0f, 0.0f}, out)) << "a missing effect measures nothing";
    EXPECT_EQ(out, 0.0f);
}

TEST(RumbleEmitters, BoxIncludesItsBoundsAndFloorOnlyNeverRumbles)
{
    // The minimum corner stays at zero, making a box from 0 to 1 on each axis; inside it the
    // effect's intensity comes through whole.
    TestEffect effect({.intensity = 0.5f});
    Sext::Rumble_Box_Emitter record{};
    record.max_Corner.x = 1.0f;
    record.max_Corner.y = 1.0f;
    record.max_Corner.z = 1.0f;
    xRumble::boxEmitter box(nullptr);
    box.pAsset = &record;
    box.pEffectAsset = &effect.record;
    float out = 0.0f;
    EXPECT_TRUE(box.GetIntensity({1.0f, 0.0f, 1.0f}, out));
    EXPECT_EQ(out, 0.5f);
    EXPECT_FALSE(box.GetIntensity({1.01f, 0.0f, 0.0f}, out));
    // The point is the very middle of the box, so the flag alone refuses it.
    record.flags = 1;
    EXPECT_FALSE(box.GetIntensity({0.5f, 0.5f, 0.5f}, out));
}

TEST_F(RumbleManager, StrengthAgesAndStops)
{
    MotorInput pad(0);
    TestEffect effect({.time = 0.5f, .intensity = 0.6f});
    ASSERT_TRUE(Manager::Get().Add(0, 0, &effect.emitter));
    // The effect lives 0.5 s: after the first quarter second half is left, and the update that
    // uses up the rest already gives no strength.
    EXPECT_NEAR(Step(pad, 0.25f), 0.6f, 1e-6f);
    EXPECT_EQ(Step(pad, 0.25f), 0.0f) << "spent after its time";

    TestEffect a({.time = 1.0f, .intensity = 0.7f});
    TestEffect b({.time = 1.0f, .intensity = 0.7f});
    Manager::Get().Add(0, 0, &a.emitter);
    Manager::Get().Add(0, 0, &b.emitter);
    // 0.7 + 0.7 would be 1.4; the motor is given at most 1.
    EXPECT_EQ(Step(pad, 0.1f), 1.0f) << "the sum is clamped";
    // Both effects still have time to live here, so the 0 comes from the controller and not from
    // their ending.
    pad.gamecube = true;
    EXPECT_EQ(Step(pad, 0.1f), 0.0f) << "no motor on that controller";
}

TEST_F(RumbleManager, ForeverLastsUntilStopped)
{
    MotorInput pad(1);
    TestEffect effect({.time = 0.0f, .intensity = 0.4f});
    Manager::Get().Add(0, 1, &effect.emitter);
    // A step of 100 s would end any timed effect.
    EXPECT_NEAR(Step(pad, 100.0f), 0.4f, 1e-6f);
    EXPECT_TRUE(Manager::Get().Stop(0, &pad, &effect.emitter));
    EXPECT_EQ(Step(pad, 0.1f), 0.0f);
}

TEST_F(RumbleManager, ExclusiveBlocksLowerPrioritiesUntilItEnds)
{
    MotorInput pad(0);
    TestEffect high({.time = 1.0f, .intensity = 0.9f, .id = 7, .priority = 2});
    TestEffect mid({.time = 5.0f, .intensity = 0.3f, .id = 8, .priority = 1});
    TestEffect plain({.time = 5.0f, .intensity = 0.2f});
    ASSERT_TRUE(Manager::Get().Add(0, 0, &high.emitter));
    EXPECT_FALSE(Manager::Get().Add(0, 0, &mid.emitter));
    EXPECT_FALSE(Manager::Get().Add(0, 0, &plain.emitter));
    EXPECT_NEAR(Step(pad, 0.5f), 0.9f, 1e-6f) << "the exclusive alone";
    // 0.5 + 0.6 s passes the exclusive's one second, which opens the pad to lower priorities
    // again.
    Step(pad, 0.6f);
    EXPECT_TRUE(Manager::Get().Add(0, 0, &plain.emitter)) << "accepted once the exclusive ended";

    TestEffect higher({.time = 2.0f, .intensity = 0.5f, .id = 9, .priority = 3});
    TestEffect limited({.time = 1.0f, .intensity = 0.1f, .id = 10, .priority = 2});
    // Drops the plain effect, which would otherwise add its 0.2 to the strength measured below.
    Manager::Get().Reset();
    Manager::Get().Add(0, 0, &limited.emitter);
    EXPECT_TRUE(Manager::Get().Add(0, 0, &higher.emitter));
    // The strength is 0.5 and not 0.6: the lower effect is still within its time but adds nothing
    // beside the exclusive.
    EXPECT_NEAR(Step(pad, 0.1f), 0.5f, 1e-6f) << "the higher becomes the exclusive at the next search";
}

TEST_F(RumbleManager, SameIdRestartsItsSlot)
{
    MotorInput pad(0);
    TestEffect effect({.time = 1.0f, .intensity = 0.5f, .id = 3});
    Manager::Get().Add(0, 0, &effect.emitter);
    Step(pad, 0.8f);
    // Only 0.2 s were left; the second add sets the slot back to the full 1.0 instead of extending
    // it to 1.2 or taking another slot.
    Manager::Get().Add(0, 0, &effect.emitter);
    EXPECT_EQ(LiveSlots(0), 1);
    EXPECT_FLOAT_EQ(Manager::Get().Pad(0).m_effects[0].timeToLive, 1.0f);
}

TEST_F(RumbleManager, FullPadDropsTheThirtyThird)
{
    std::deque<TestEffect> effects; // emitters stay where they were made
    for (int i = 0; i < 33; ++i)
        effects.emplace_back(EffectSpec{.time = 2.0f, .intensity = 0.01f});
    for (TestEffect& effect : effects)
        EXPECT_TRUE(Manager::Get().Add(0, 2, &effect.emitter)) << "a full pad still answers true";
    EXPECT_EQ(LiveSlots(2), 32);
    // The newcomer is the one dropped: no slot already taken gives way to it.
    for (const xRumble::effectInternal& slot : Manager::Get().Pad(2).m_effects)
        EXPECT_NE(slot.pEmitter, &effects.back().emitter);
}

TEST_F(RumbleManager, RefusedPadsAndPausedEffects)
{
    TestEffect effect({.time = 1.0f, .intensity = 0.5f});
    EXPECT_FALSE(Manager::Get().Add(0, -1, &effect.emitter));
    EXPECT_FALSE(Manager::Get().Add(0, 4, &effect.emitter)) << "no pad beyond the four ports";
    EXPECT_FALSE(Manager::Get().Add(0, 0, nullptr));

    MotorInput pad(0);
    Manager::Get().Add(0, 0, &effect.emitter);
    EXPECT_EQ(Step(pad, 0.5f, true), 0.0f) << "paused: no strength and no ageing";
    EXPECT_FLOAT_EQ(Manager::Get().Pad(0).m_effects[0].timeToLive, 1.0f);
    // The flag is read from the record at each update, so changing it after the add reaches the
    // effect already in its slot.
    effect.record.flags = 1; // rumbles in pause
    EXPECT_NEAR(Step(pad, 0.5f, true), 0.5f, 1e-6f);
}

TEST_F(RumbleManager, CinematicAndDisabledPadsStopTheMotor)
{
    MotorInput pad(0);
    TestEffect effect({.time = 0.0f, .intensity = 0.5f});
    Manager::Get().Add(0, 0, &effect.emitter);
    // The address is no real cinematic, only a pointer that isn't null, so it works just as long
    // as the manager doesn't look inside it.
    globals.runningCinematic = reinterpret_cast<zCinematic*>(&effect);
    EXPECT_EQ(Step(pad), 0.0f);
    globals.runningCinematic = nullptr;
    // The cinematic only held the motor still; the effect kept its slot and is felt again.
    EXPECT_NEAR(Step(pad), 0.5f, 1e-6f);
    Manager::Get().EnableRumbling(0u, false);
    EXPECT_EQ(Step(pad), 0.0f);
}

// The rumble's scene duties, installed with the rest of the rumble: each step
// that holds one leaves every port without live effects.
TEST_F(RumbleManager, TheScenesStepsResetAndClearEveryPort)
{
    // The duties are global: they are emptied so that the steps below run the rumble's alone, and
    // put back at the end.
    const zSceneDutySet before = zSceneSaveDuties();
    zSceneRestoreDuties({});
    xRumbleInstall();
    const zSceneStep steps[] = {SCENE_STEP_SWITCH_PADS, SCENE_STEP_RESET_PLAYERS, SCENE_STEP_RESET_LATE,
                                SCENE_STEP_EXIT_PLAYERS, SCENE_STEP_EXIT_LATE};
    for (const zSceneStep step : steps)
    {
        SCOPED_TRACE(g_sceneStepNames[step]);
        // One effect without end and one with time left, on the first and last ports, so neither
        // ageing nor clearing a single port could empty both.
        TestEffect first({.time = 0.0f, .intensity = 0.5f});
        TestEffect last({.time = 3.0f, .intensity = 0.5f});
        ASSERT_TRUE(Manager::Get().Add(0, 0, &first.emitter));
        ASSERT_TRUE(Manager::Get().Add(0, 3, &last.emitter));
        zSceneRunStep(step, nullptr);
        EXPECT_EQ(LiveSlots(0), 0);
        EXPECT_EQ(LiveSlots(3), 0);
    }
    xRumbleRemove();
    // Goes by the owner named in the duty table, so a duty given to the rumble later is checked
    // here too.
    for (int duty = 0; duty < SCENE_DUTY_COUNT; ++duty)
    {
        if (g_sceneDutyTable[duty].owner == SCENE_OWNER_RUMBLE)
        {
            EXPECT_FALSE(zSceneDutyInstalled(static_cast<zSceneDuty>(duty))) << g_sceneDutyTable[duty].name;
        }
    }
    zSceneRestoreDuties(before);
}

// The id must be the one the test gives to setClient; the count of 2 passed at startup includes
// the closing zero entry.
const st_SERIAL_PERCID_SIZE kRumbleSaveTable[] = {{0x474C424Cu, 4}, {0, 0}};

class RumbleSave : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        // The base's memory level comes up before the serial and goes down after it.
        xMemLevelTest::SetUp();
        ASSERT_TRUE(xSerialStartup(2, kRumbleSaveTable));
    }
    void TearDown() override
    {
        for (unsigned int port = 0; port < 4; ++port)
            Manager::Get().EnableRumbling(port, true);
        globals.playerPort = -1;
        xSerialShutdown();
        xMemLevelTest::TearDown();
    }
};

TEST_F(RumbleSave, TheSavedPortsByteSwitchesEveryPort)
{
    // The byte saved is the switch of the current controller's port.
    for (const bool on : {false, true})
    {
        // When `on` is false only port 2 is off, so a save that read another port would store the
        // wrong value.
        for (unsigned int port = 0; port < 4; ++port)
            Manager::Get().EnableRumbling(port, port != 2 || on);
        globals.playerPort = 2;
        xSerial serial;
        serial.setClient(0x474C424Cu);
        Manager::Get().RumbleSave(&serial);
        // Every port is set to the opposite of the saved value, so all four have to be changed by
        // the load.
        for (unsigned int port = 0; port < 4; ++port)
            Manager::Get().EnableRumbling(port, !on);
        serial.setClient(0x474C424Cu);
        Manager::Get().RumbleLoad(&serial);
        for (unsigned int port = 0; port < 4; ++port)
            EXPECT_EQ(Manager::Get().RumbleEnabled(port), on) << "port " << port;
    }
}

} // namespace
