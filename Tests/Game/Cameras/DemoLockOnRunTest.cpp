// The follow camera's lock-on in the demo's fight with the field guard: the
// fight's script (Content/demo/enemy-fight.input) with the centre button held
// from the moment the hero stands near the guard to the end. Held past its tap
// time, the button locks the camera on to the guard (the NPC manager answers
// the camera's lock-on targets from the scene's living NPCs); the camera turns
// to look along the way from the hero to the guard; once the hero's third spin
// defeats the guard, the lock is dropped.
#include "Tests/fixtures/DemoRun.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace DemoLockOnRunTest {
namespace {

using json = nlohmann::json;

constexpr const char* kGuard = "0x10000A040";
// Frames of play: the hold starts while the hero stands near the guard, before
// its first strike; the guard is defeated by the third spin before kDefeated.
constexpr int kHold = 1555, kBefore = 1550, kLocked[] = {1600, 1700, 1800}, kDefeated = 1950;

const json& Follow(const json& dump)
{
    return dump["cameras"]["viewports"][0]["follow"];
}

// Where the dump places an agent of the scene (its "behaviour" entry).
bool AgentPosition(const json& dump, const char* uid, float& x, float& z)
{
    for (const json& agent : dump["behaviour"]["agents"])
    {
        if (agent["uid"] == uid && agent["position"].is_array())
        {
            x = agent["position"][0];
            z = agent["position"][2];
            return true;
        }
    }
    return false;
}

TEST(DemoLockOnRun, HoldingTheCentreButtonLocksOnToTheGuardTurnsTheCameraAndDropsTheLockAtItsDefeat)
{
    // The fight's script with the hold of the centre button (Z) put in its
    // place among the lines (the script runs in frame order; engine frames).
    Fixtures::TempDir dir;
    const std::string script = (dir.path / "fight-lock.input").string();
    {
        const int hold = Fixtures::DemoSceneStartFrame() + kHold;
        std::ifstream in(Fixtures::DemoContentPath("enemy-fight.input"));
        std::ofstream out(script);
        bool held = false;
        for (std::string line; std::getline(in, line);)
        {
            if (!held && !line.empty() && std::stoi(line) > hold)
            {
                out << hold << " 0 buttons remote Z\n";
                held = true;
            }
            out << line << "\n";
        }
        ASSERT_TRUE(held) << "the script goes on past the hold";
    }
    std::vector<int> frames = {kBefore, kDefeated};
    frames.insert(frames.end(), std::begin(kLocked), std::end(kLocked));
    const Fixtures::DemoSequence run = Fixtures::RunDemoSequence(Fixtures::DemoSceneStartFrame() + kDefeated, frames,
                                                                 {}, {"--input=" + script});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const json& before = Fixtures::SequenceDump(run, kBefore);
    ASSERT_TRUE(before.is_object());
    EXPECT_EQ(Follow(before)["lockedEnemy"], "0x0") << "nothing locked before the hold";
    const float thetaBefore = Follow(before)["goal"]["theta"];

    for (int frame : kLocked)
    {
        SCOPED_TRACE(frame);
        const json& dump = Fixtures::SequenceDump(run, frame);
        ASSERT_TRUE(dump.is_object());
        EXPECT_EQ(Follow(dump)["lockedEnemy"], kGuard);
        // The camera looks along the way from the hero to the guard: its
        // forward, (-sin theta, -cos theta) on the ground, points at the guard.
        const json& hero = dump["players"]["players"][0]["position"];
        float gx = 0, gz = 0;
        ASSERT_TRUE(AgentPosition(dump, kGuard, gx, gz));
        float dx = gx - hero[0].get<float>(), dz = gz - hero[2].get<float>();
        const float length = std::hypot(dx, dz);
        ASSERT_GT(length, 0.1f);
        dx /= length, dz /= length;
        const float theta = Follow(dump)["goal"]["theta"];
        EXPECT_GT(-std::sin(theta) * dx - std::cos(theta) * dz, 0.9f) << "theta " << theta;
        EXPECT_GT(std::fabs(theta - thetaBefore), 0.1f) << "the camera turned";
    }

    const json& defeated = Fixtures::SequenceDump(run, kDefeated);
    ASSERT_TRUE(defeated.is_object());
    for (const json& npc : defeated["npcs"]["list"])
    {
        if (npc["uid"] == kGuard)
        {
            EXPECT_EQ(npc["status"], json::array({"loaded"})) << "the guard is gone";
        }
    }
    EXPECT_EQ(Follow(defeated)["lockedEnemy"], "0x0") << "the lock ends with the guard";
}

} // namespace
} // namespace DemoLockOnRunTest
