// The common player's stick handling with the hero's speed table: the speed
// classes and their blend targets, the deceleration on release, and the
// 180-degree flick.
#include "Tests/Game/Players/CommonPlayerFixture.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace PlayerTests {
namespace {

class zCommonPlayerMovementTest : public CommonPlayerWorld
{
protected:
    // A player with the hero's movement tuning.
    zTestCommonPlayer* MakeMover(int slot = 0)
    {
        zTestCommonPlayer* player = MakeCommon(slot);
        const float normal[6] = {0.3f, 2.0f, 5.0f, 0.2f, 0.8f, 1.0f};
        const float jump[6] = {0.6f, 3.0f, 4.4f, 0.1f, 0.9f, 1.0f};
        std::copy(std::begin(normal), std::end(normal), player->moveSpeedNormal);
        std::copy(std::begin(jump), std::end(jump), player->moveSpeedJump);
        player->normalTurnFactor = 20.0f;
        player->moveAcceleration = 10.0f;
        player->moveDeceleration = 6.0f;
        return player;
    }
};

TEST_F(zCommonPlayerMovementTest, TheStickMagnitudeChoosesTheSpeedClassAndItsBlendTarget)
{
    zTestCommonPlayer* player = MakeMover();
    player->AbsControl(0.0f, 0.5f, 0.1f);
    EXPECT_EQ(player->speed, 1);
    EXPECT_FLOAT_EQ(player->maxVelmag, 2.0f);
    EXPECT_FLOAT_EQ(player->walkLerpTarget, 0.25f);

    player->AbsControl(0.0f, 0.9f, 0.1f);
    EXPECT_EQ(player->speed, 2);
    EXPECT_FLOAT_EQ(player->maxVelmag, 5.0f);
    EXPECT_FLOAT_EQ(player->walkLerpTarget, 0.75f);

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
    player->AbsControl(0.0f, 0.0f, 0.1f);
    EXPECT_NEAR(player->lastMag, 0.4f, 1e-6f);
    EXPECT_TRUE(player->uCommonPlayerFlags & COMMON_PLAYER_FLAG_STOPPING);
    EXPECT_EQ(player->speed, 0) << "stopping";
    EXPECT_FLOAT_EQ(player->lastAngle, direction);
    player->AbsControl(0.0f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(player->lastMag, 0.0f) << "the rest of the drop";
}

TEST_F(zCommonPlayerMovementTest, AFullPushAShortReleaseAndAnOppositePushIsAFlick)
{
    int slot = 0;
    for (const auto& [release, flick] : {std::pair{0.1f, true}, std::pair{0.2f, false}})
    {
        SCOPED_TRACE(release);
        zTestCommonPlayer* player = MakeMover(slot++);
        player->AbsControl(0.0f, 1.0f, 0.1f);
        player->AbsControl(0.0f, 1.0f, 0.1f);
        player->AbsControl(0.0f, 0.0f, release);
        player->AbsControl(0.0f, -1.0f, 0.1f);
        EXPECT_EQ(player->is180, flick);
    }
}

} // namespace
} // namespace PlayerTests
