// The common player's stick handling with the hero's speed table: the speed
// classes and their blend targets, the deceleration on release, and the
// 180-degree flick.
#include "Tests/Game/Players/CommonPlayerFixture.h"

#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xStrHash.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zViewport.h"
#include "Game/Entities/zEntModelParams.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tools/Records/ModelParamsWriter.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace PlayerTests {
namespace {

// Checks how AbsControl turns a stick position and a frame time into a speed class, a heading and
// a displacement for the frame. The tests build their player through MakeMover, which has to put
// the tuning in place before any control call, and then mostly feed AbsControl frame by frame.
// Stick magnitude and angle carry over from one call to the next, so the order of calls within a
// test matters. Tests of the step first pick the movement class with PlayClass, then read the
// frame's displacement through StepOf.
class zCommonPlayerMovementTest : public CommonPlayerWorld
{
protected:
    // A player with the hero's movement tuning: its model parameters (written
    // by the tools) give `params`, the rest are the hero's defaults.
    zTestCommonPlayer* MakeMover(int slot = 0, std::vector<std::pair<std::string, std::string>> params = {})
    {
        zTestCommonPlayer* player = MakeCommon(slot);
        Tools::ModelParamsDesc desc;
        for (auto& [key, value] : params)
            desc.params.push_back({key, value});
        const Tools::Bytes bytes = Tools::WriteModelParamsBlob(desc, "player");
        // The id depends on the slot, so several movers made in one test each get a parameter
        // record of their own.
        const uint64_t blob = 0x8100 + static_cast<uint64_t>(slot);
        EXPECT_NE(Fixtures::RegisterExactBlob(blob, xStrHash("RawBlob"), bytes.data(), bytes.size()), nullptr);
        // The parameters have to be attached before ReadHeroTuning runs, because that call is what
        // puts them over the defaults.
        player->parameters = zEntGetModelParams(blob, &player->parametersSize);
        player->ReadHeroTuning();
        return player;
    }
};

TEST_F(zCommonPlayerMovementTest, TheTuningComesFromTheModelParametersOverTheHerosDefaults)
{
    // The two numbers given for MoveSpeedNormal replace only the first two of its six entries; the
    // other four keep their defaults.
    zTestCommonPlayer* player = MakeMover(0, {{"MoveDeceleration", "3"}, {"MoveSpeedNormal", "0.5, 2.5"}});
    EXPECT_FLOAT_EQ(player->moveDeceleration, 3.0f);
    EXPECT_FLOAT_EQ(player->moveAcceleration, 10.0f);
    EXPECT_EQ(std::vector<float>(player->moveSpeedNormal, player->moveSpeedNormal + 6),
              (std::vector<float>{0.5f, 2.5f, 5.0f, 0.2f, 0.8f, 1.0f}));
    EXPECT_FLOAT_EQ(player->skidStopLerpTime, 0.15f);
    EXPECT_FALSE(player->WALK_USE_MINSPEED);
}

TEST_F(zCommonPlayerMovementTest, TheStickMagnitudeChoosesTheSpeedClassAndItsBlendTarget)
{
    zTestCommonPlayer* player = MakeMover();
    // 0.5 is halfway between the table's stick limits 0.2 and 0.8, and the blend target 0.25 is
    // halfway through the lower half of the blend. In the same way 0.9, halfway from 0.8 to 1.0,
    // gives 0.75.
    player->AbsControl(0.0f, 0.5f, 0.1f);
    EXPECT_EQ(player->speed, 1);
    EXPECT_FLOAT_EQ(player->maxVelmag, 2.0f);
    EXPECT_FLOAT_EQ(player->walkLerpTarget, 0.25f);

    player->AbsControl(0.0f, 0.9f, 0.1f);
    EXPECT_EQ(player->speed, 2);
    EXPECT_FLOAT_EQ(player->maxVelmag, 5.0f);
    EXPECT_FLOAT_EQ(player->walkLerpTarget, 0.75f);

    // The magnitude does not jump to the new stick value: 0.9 - 6 * 0.1 = 0.3, which is still
    // above the 0.2 limit, so the class stays 1.
    player->AbsControl(0.0f, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(player->lastMag, 0.3f) << "slowed by 6 a second";
    EXPECT_EQ(player->speed, 1);
}

TEST_F(zCommonPlayerMovementTest, ReleasingAFullStickSlowsBySixASecondAndKeepsTheOldDirection)
{
    zTestCommonPlayer* player = MakeMover();
    player->AbsControl(-1.0f, 0.0f, 0.1f); // toward +x after the negation
    player->AbsControl(-1.0f, 0.0f, 0.1f);
    ASSERT_FLOAT_EQ(player->lastMag, 1.0f);
    const float direction = player->lastAngle;
    // 1.0 - 0.6 leaves 0.4. That would be class 1 on a held stick, but a released one counts as
    // stopping and gives class 0.
    player->AbsControl(0.0f, 0.0f, 0.1f);
    EXPECT_NEAR(player->lastMag, 0.4f, 1e-6f);
    EXPECT_TRUE(player->uCommonPlayerFlags & COMMON_PLAYER_FLAG_STOPPING);
    EXPECT_EQ(player->speed, 0) << "stopping";
    EXPECT_FLOAT_EQ(player->lastAngle, direction);
    // Only 0.4 is left and the drop would be 0.6, so the magnitude ends at zero instead of going
    // negative.
    player->AbsControl(0.0f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(player->lastMag, 0.0f) << "the rest of the drop";
}

TEST_F(zCommonPlayerMovementTest, AFullPushAShortReleaseAndAnOppositePushIsAFlick)
{
    int slot = 0;
    for (const auto& [release, flick] : {std::pair{0.1f, true}, std::pair{0.2f, false}})
    {
        // The two releases bracket the limit: 0.1 s still counts as a flick, 0.2 s no longer does.
        // A new slot for each keeps the first run's stick history out of the second.
        SCOPED_TRACE(release);
        zTestCommonPlayer* player = MakeMover(slot++);
        player->AbsControl(0.0f, 1.0f, 0.1f);
        player->AbsControl(0.0f, 1.0f, 0.1f);
        player->AbsControl(0.0f, 0.0f, release);
        player->AbsControl(0.0f, -1.0f, 0.1f);
        EXPECT_EQ(player->is180, flick);
    }
}

// The playing state's user flags (its movement class in the low four bits).
void PlayClass(zCommonPlayer* player, uint32_t userFlags)
{
    // The flags are written into the animation state itself, so they hold until the next write. A
    // failed ASSERT leaves only this helper, not the calling test.
    xAnimState* state = player->Model()->Anim->Single[0].State;
    ASSERT_NE(state, nullptr);
    state->UserFlags = userFlags;
}

// The frame's step of this control frame, in units a second, and its heading.
struct Step
{
    float speed;
    // In radians: 0 is along +z and pi/2 along +x.
    float heading;
};
Step StepOf(const zCommonPlayer* player, float dt)
{
    // Only the horizontal part counts. dt must not be zero, and no displacement gives speed 0 and
    // heading 0.
    const xVec3& d = player->frame->dpos;
    return {std::sqrt(d.x * d.x + d.z * d.z) / dt, std::atan2(d.x, d.z)};
}

TEST_F(zCommonPlayerMovementTest, TheWalkAndRunClassesStepAtTheirTablesSpeeds)
{
    // Speeds are interpolated inside a class: 0.5 is halfway from 0.2 to 0.8, so 1.25 is halfway
    // from 0.5 to 2.0; 0.9 gives 3.5, halfway from 2.0 to 5.0.
    struct Case
    {
        float stick;
        int speed;
        float unitsPerSecond;
    };
    int slot = 0;
    for (const Case& c : {Case{0.5f, 1, 1.25f}, Case{0.9f, 2, 3.5f}, Case{1.0f, 2, 5.0f}})
    {
        SCOPED_TRACE(c.stick);
        zTestCommonPlayer* player = MakeMover(slot++);
        PlayClass(player, 2);
        player->AbsControl(0.0f, c.stick, 0.1f);
        EXPECT_EQ(player->speed, c.speed);
        EXPECT_NEAR(StepOf(player, 0.1f).speed, c.unitsPerSecond, 1e-4f);
        EXPECT_TRUE(player->frame->mode & XENT_FRAME_DPOS);
    }
}

TEST_F(zCommonPlayerMovementTest, StandingStatesAndStatesWithoutAStepDoNotStep)
{
    // 0x2002 has the same low four bits as the walk that steps in the test above, so it is the
    // higher bit that holds the step back.
    int slot = 0;
    for (const uint32_t flags : {0u, 0x2002u, 6u})
    {
        SCOPED_TRACE(flags);
        zTestCommonPlayer* player = MakeMover(slot++);
        PlayClass(player, flags);
        player->AbsControl(0.0f, 1.0f, 0.1f);
        EXPECT_FLOAT_EQ(StepOf(player, 0.1f).speed, 0.0f);
    }
}

TEST_F(zCommonPlayerMovementTest, InARunAStickFarOffTheFacingStepsThirtyDegreesOffItWhileTurning)
{
    zTestCommonPlayer* player = MakeMover();
    PlayClass(player, 3);
    ASSERT_FLOAT_EQ(player->frame->rot.angle, 0.0f);
    player->lastMag = 1.0f; // at full run
    player->AbsControl(-1.0f, 0.0f, 0.01f); // a quarter turn off the facing
    const Step step = StepOf(player, 0.01f);
    // 0.5236 is pi/6: the step leaves the facing by 30 degrees although the stick points 90
    // degrees away.
    EXPECT_NEAR(step.heading, 0.5236f, 1e-4f);
    EXPECT_NEAR(step.speed, 5.0f, 1e-3f);
    // The turn is proportional to the angle still to go: 1.5708 * 20 * 0.01 is about 0.314 radians
    // in this frame.
    EXPECT_NEAR(player->frame->drot.angle, 3.14159265f / 2.0f * 20.0f * 0.01f, 1e-4f)
        << "turning toward the stick at the normal rate";

    PlayClass(player, 2);
    player->AbsControl(-1.0f, 0.0f, 0.01f);
    EXPECT_NEAR(StepOf(player, 0.01f).heading, 3.14159265f / 2.0f, 1e-4f) << "a walk steps along the stick";
}

// The angle from b to a, in -pi..pi.
float Between(float a, float b)
{
    // Plain subtraction breaks where angles wrap: 3.0 and -3.0 differ by 6.0, but remainder gives
    // about -0.283, the short way round.
    return std::remainder(a - b, 2.0f * 3.14159265f);
}

TEST_F(zCommonPlayerMovementTest, AHeldStickKeepsItsWorldDirectionWhileTheCameraTurns)
{
    zCam& camera = zViewportGetCamera(0);
    const xMat4x3 saved = camera.camGroup.mat;
    const auto aim = [&](float yaw) { xMat3x3Euler(&camera.camGroup.mat, yaw, 0.0f, 0.0f); };
    const auto stickAngle = [](float stickX, float stickY) { return std::atan2(-stickX, stickY); };
    zTestCommonPlayer* player = MakeMover();
    // Checked before the camera is turned, so leaving the test here cannot leave a changed matrix
    // behind.
    ASSERT_FALSE(player->IsAI());
    PlayClass(player, 2);
    aim(0.0f);
    player->AbsControl(0.0f, 1.0f, 0.1f);
    const float held = player->lastAngle;

    aim(1.0f);
    player->AbsControl(0.0f, 1.0f, 0.1f);
    EXPECT_NEAR(Between(player->lastAngle, held), 0.0f, 1e-5f) << "the same world direction";

    // With the stick straight up its own angle is 0, so held is also the offset the camera added
    // at yaw 0. That offset must still apply here although the camera is now at yaw 1.
    player->AbsControl(0.05f, 1.0f, 0.1f);
    EXPECT_NEAR(Between(player->lastAngle, stickAngle(0.05f, 1.0f)), Between(held, 0.0f), 1e-5f)
        << "a change of 0.1 or less keeps the old camera";

    // The offset now differs from the old one by the 1 radian the camera turned. Only its size is
    // compared, not the direction of the turn.
    player->AbsControl(0.2f, 1.0f, 0.1f);
    const float offset = Between(player->lastAngle, stickAngle(0.2f, 1.0f));
    EXPECT_NEAR(std::fabs(Between(offset, Between(held, 0.0f))), 1.0f, 1e-4f) << "re-read: the camera's turn counts";
    camera.camGroup.mat = saved;
}

} // namespace
} // namespace PlayerTests
