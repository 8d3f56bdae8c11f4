// The shooting player: its states, the hover height it takes for the hero's
// goo state (low at the 75, 50 and 25 levels, unlike the villain), and a
// player whose set-up stopped at missing marker images, which only keeps
// itself hidden.
#include "Game/Players/zShootingPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xStrHash.h"
#include "Game/Players/zTarget.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"
#include "Tests/fixtures/FakeUIImage.h"

#include <gtest/gtest.h>

namespace zShootingPlayerTest {

using namespace PlayerTests;

constexpr float kDt = 1.0f / 60.0f;

TEST(ShootingHover, TheHighSpotOnlyWhileAbsorbingFilledOrDrainingGoo)
{
    const struct
    {
        QXGooFilledState goo;
        bool high;
    } cases[] = {
        {eGoo_NoGoo, false},           {eGoo_AbsorbingGoo, true},     {eGoo_FilledWithGoo, true},
        {eGoo_FilledWithGoo75, false}, {eGoo_FilledWithGoo50, false}, {eGoo_FilledWithGoo25, false},
        {eGoo_DrainingGoo, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zShootingHoversHigh(c.goo), c.high) << c.goo;
}

class ShootingPlayerWorld : public CommonPlayerWorld
{
protected:
    void SetUp() override
    {
        CommonPlayerWorld::SetUp();
        shooter = BindPlayer<zShootingPlayer>(1);
    }
    bool Visible() const { return (shooter->flags & 0x01) != 0; }

    zShootingPlayer* shooter = nullptr;
    Fixtures::FakeUIImage green{1}, red{2}, view{3};
};

TEST_F(ShootingPlayerWorld, StartsHiddenWithItsStatesAndName)
{
    EXPECT_EQ(shooter->eName, PLAYER_SHOOTING);
    EXPECT_EQ(shooter->currentState, SHOOTING_Hidden);
    EXPECT_EQ(shooter->GetBehaviorSetRefHash(), xStrHash("Shooting_set_ref"));
    EXPECT_EQ(shooter->GetCapsuleHeight(), 1.0f);
    EXPECT_FALSE(Visible());
    ASSERT_TRUE(shooter->Model() && shooter->Model()->Anim);
    for (const char* state : {"Hidden01", "Idle01", "Enter01", "Exit01", "Talk01", "AttackShake01", "AttackShakeMiss01",
                              "AttackStun01", "AttackShoot01", "AttackEmpty01"})
    {
        EXPECT_NE(xAnimTableGetState(shooter->Model()->Anim->Table, state), nullptr) << state;
    }
    EXPECT_EQ(xAnimTableGetState(shooter->Model()->Anim->Table, "Talk02"), nullptr) << "one talk state";
}

TEST_F(ShootingPlayerWorld, WithoutItsMarkerImagesItHasNoTargetAndOnlyStaysHidden)
{
    EXPECT_FALSE(shooter->pointerReady);
    EXPECT_EQ(shooter->target, nullptr);
    xEntShow(shooter);
    for (int i = 0; i < 10; ++i)
    {
        shooter->DefaultUpdate(kDt);
        EXPECT_FALSE(Visible()) << "frame " << i;
        EXPECT_EQ(shooter->currentState, SHOOTING_Hidden);
    }
    EXPECT_EQ(shooter->target, nullptr) << "its frame makes none";
}

TEST_F(ShootingPlayerWorld, ItsPointerNeedsEveryImageAndTheGreenStandsForTheOtherMarkers)
{
    EXPECT_FALSE(shooter->StartPointer(&green, &red, nullptr));
    EXPECT_FALSE(shooter->StartPointer(nullptr, &red, &view));
    EXPECT_EQ(shooter->target, nullptr) << "a missing image sets up nothing";
    ASSERT_TRUE(shooter->StartPointer(&green, &red, &view));
    ASSERT_NE(shooter->target, nullptr);
    EXPECT_EQ(shooter->markerRed, &red);
    EXPECT_EQ(shooter->markerIRWarning, &green);
    EXPECT_EQ(shooter->markerIRError, &green);
    EXPECT_EQ(shooter->markerHealth, &green);
    EXPECT_EQ(shooter->view, &view);
}

} // namespace zShootingPlayerTest
