// The common player's stick handling with the hero's speed table: the speed
// classes and their blend targets, the deceleration on release, and the
// 180-degree flick.
#include "Tests/Game/Players/CommonPlayerFixture.h"

#include "Core/x/xStrHash.h"
#include "Game/Entities/zEntModelParams.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tools/Records/ModelParamsWriter.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace PlayerTests {
namespace {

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
        const uint64_t blob = 0x8100 + static_cast<uint64_t>(slot);
        EXPECT_NE(Fixtures::RegisterExactBlob(blob, xStrHash("RawBlob"), bytes.data(), bytes.size()), nullptr);
        player->parameters = zEntGetModelParams(blob, &player->parametersSize);
        player->ReadMovementTuning();
        return player;
    }
};

TEST_F(zCommonPlayerMovementTest, TheTuningComesFromTheModelParametersOverTheHerosDefaults)
{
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
