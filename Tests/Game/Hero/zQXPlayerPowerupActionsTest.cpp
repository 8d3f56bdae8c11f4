// Gaining and losing a power-up's look: invincibility taken in the buffed
// form (the buffed look comes off first, then the invincibility pose), the
// costume that appears 0.767 s into the transformation, the sidekick's hand-
// over through its prop and sidekick states, what the gain's end leaves (the
// timer, the HUD, the spin's taller capsule), the goo a gain ends, and the
// lose check on death.
#include "Tests/Game/Hero/HeroHoseFixture.h"

#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpPhantom.h"

#include <string>
#include <vector>

namespace QXPowerupActionsTests {
namespace {

using namespace HeroActionTests;

using PlayerTests::EventsTo;

const uint32_t kQXPowerup = Util::EventId("QX: Powerup");

class zQXPlayerPowerupActionsTest : public HeroHoseWorld
{
protected:
    // The HUD joins the scene's list after the base has set up, and TearDown undoes the two in
    // reverse. Its handler is the logging Watch, so the hand-over test can read from the log what
    // the HUD was told.
    void SetUp() override
    {
        HeroHoseWorld::SetUp();
        hud = Object(QX_RTTID_HUD, 0x9100);
        hud->eventFunc = HeroTests::Watch;
        scene.baseInfo[QX_RTTID_HUD].PushBack(hud);
    }
    void TearDown() override
    {
        scene.baseInfo[QX_RTTID_HUD].Remove(hud);
        HeroHoseWorld::TearDown();
    }
    // The states the transitions choose, frame after frame, until they settle.
    std::vector<std::string> Settle(int frames = 6)
    {
        // Starts with the state held on entry and adds a name when it differs from the one before.
        // Idle01, LosePowerup, LosePowerup, GainPowerup_Invincibility comes back as three entries.
        // All the frames are run, even once the state has stopped changing.
        std::vector<std::string> seen{StateName()};
        for (int i = 0; i < frames; ++i)
        {
            const std::string next = Choose();
            if (next != seen.back())
                seen.push_back(next);
        }
        return seen;
    }
    bool PartHidden(uint8_t part)
    {
        return hero->Model()->visModel.GetPartVisibility(part)->stateMask & 0x20;
    }
    float CapsuleHeight()
    {
        // The cast is unchecked, so it holds only while the hero's phantom carries a capsule. The
        // result is the top of that capsule in the shape's own space, vertex 1 plus the radius:
        // 1.2 and 0.3 would give 1.5. The tests compare it with an earlier reading, not with a
        // fixed height.
        const auto* capsule = static_cast<const hkpCapsuleShape*>(
            hero->characterController.GetCharacterProxy()->getShapePhantom()->getCollidable()->getShape());
        return capsule->getVertex(1).y() + capsule->getRadius();
    }

    xBase* hud = nullptr;
};

TEST_F(zQXPlayerPowerupActionsTest, InvincibilityTakenWhileBuffedTakesTheBuffedLookOffThenStrikesThePose)
{
    MakeHero();
    Give({"LosePowerup", "GainPowerup_Invincibility"}, 10);
    // State and look must agree at the start, since a mismatch here would already count as a loss.
    hero->powerupState = hero->powerupModelState = ePowerup_Tumbelbuff;
    Enter("Idle01");
    // Drops what was heard while setting up, so the count of one at the end covers this change
    // alone.
    PlayerTests::HeardEvents().clear();
    hero->returnToBuff = true;
    // The look is still Tumbelbuff, so from here state and look disagree. That mismatch is what
    // brings LosePowerup before the new gain.
    hero->powerupState = ePowerup_Invincibility;
    const std::vector<std::string> seen = Settle();
    const auto lose = std::find(seen.begin(), seen.end(), "LosePowerup");
    const auto gain = std::find(seen.begin(), seen.end(), "GainPowerup_Invincibility");
    // Both must be found before their order is compared: a missing gain would be end(), which lies
    // after any lose and would let the order check pass.
    ASSERT_NE(lose, seen.end());
    ASSERT_NE(gain, seen.end());
    EXPECT_LT(lose, gain) << "the look comes off first";
    EXPECT_EQ(hero->powerupModelState, ePowerup_Invincibility);
    const std::vector<uint32_t> events = EventsTo(hero);
    EXPECT_EQ(std::count(events.begin(), events.end(), kQXEventBuffLost), 1) << "the buffed look's links told";
}

TEST_F(zQXPlayerPowerupActionsTest, TheCostumeAppearsPartWayIntoTheTransformationNotAtItsStart)
{
    MakeHero();
    Give({"GainPowerup_Tumbelbuff"}, 20);
    hero->powerupState = ePowerup_Tumbelbuff;
    Enter("Idle01");
    ASSERT_EQ(Choose(), "GainPowerup_Tumbelbuff");
    // The model state changes as soon as the gain is chosen, so it cannot show when the costume
    // appears. The loop below reads the hidden bits of the parts instead.
    EXPECT_EQ(hero->powerupModelState, ePowerup_Tumbelbuff);
    auto& gain = hero->actions.gainPowerup;
    const float dt = 0.1f;
    // Steps 0 to 7 reach 0.7 s and expect the parts still shown; steps 8 to 10, from 0.8 s, expect
    // them hidden. The change is thus pinned between 0.7 and 0.8 s.
    for (int step = 0; step <= 10; ++step)
    {
        const float t = step * dt;
        Layer().Time = t;
        gain.Update(dt);
        const bool after = t >= 0.767f;
        for (uint8_t part : {12, 13, 14})
            EXPECT_EQ(PartHidden(part), after) << "part " << int(part) << " at " << t;
    }
}

TEST_F(zQXPlayerPowerupActionsTest, ASidekickHandsOverThroughItsPropAndSidekickStatesAndTheEndStartsTheTimer)
{
    MakeHero();
    Give({"GainPowerup_In", "GainPowerup_Prop_Spin", "GainPowerup_Sidekick_Spin"}, 10);
    hero->gooState = eGoo_FilledWithGoo50;
    hero->hoseMode.fluidTimeLeft = 5.0f; // not empty: no burst
    hero->powerupState = ePowerup_SpinIn;
    Enter("Idle01");
    ASSERT_EQ(Choose(), "GainPowerup_In");
    EXPECT_EQ(hero->gooState, eGoo_NoGoo) << "a gain ends the goo";
    // Read before the hand-over, as the base for both later checks: unchanged during the gain, 0.4
    // taller after it.
    const float height = CapsuleHeight();
    EXPECT_EQ(PlayThroughEnd("GainPowerup_In"), "GainPowerup_Prop_Spin");
    EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_Spin);
    EXPECT_EQ(hero->powerupModelState, ePowerup_SpinIn) << "the prop's look";
    // Reaching the sidekick state moves power-up and look together from SpinIn to Spin, so the two
    // still match and no loss is due.
    EXPECT_EQ(PlayOn(), "GainPowerup_Sidekick_Spin");
    EXPECT_EQ(hero->powerupState, ePowerup_Spin);
    EXPECT_EQ(hero->powerupModelState, ePowerup_Spin);
    EXPECT_FLOAT_EQ(CapsuleHeight(), height) << "not before the gain ends";

    // The gain ends (into the spin's attack when it is built, else wherever): the
    // timer, the HUD and the taller capsule.
    HeroTests::Log().clear();
    // Switching the action directly runs the gain's end without depending on which state would
    // follow.
    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_IDLE));
    EXPECT_FLOAT_EQ(hero->powerupTimer, zQXPlayer::kPowerupTime);
    EXPECT_TRUE(hero->powerupPerformDeferredModelSwap);
    EXPECT_NEAR(CapsuleHeight(), height + 0.4f, 1e-5f);
    // The log may hold other events, so only this event sent to the HUD is counted. Its byte must
    // name the final Spin, not the SpinIn the gain began with.
    int told = 0;
    for (const HeroTests::Got& got : HeroTests::Log())
    {
        if (got.to == hud && got.event == kQXPowerup)
        {
            ++told;
            EXPECT_EQ(got.Byte(), ePowerup_Spin);
        }
    }
    EXPECT_EQ(told, 1);
}

TEST_F(zQXPlayerPowerupActionsTest, ThePowerupIsLostWhenTheLookNoLongerMatchesOrTheHeroDied)
{
    MakeHero();
    Give({"LosePowerup"}, 10);
    // A living hero loses the power-up when state and look differ. A dead one loses it even when
    // they match, unless there is none to lose, as in the last row.
    const struct
    {
        const char* what;
        QXPowerupState state, look;
        bool dead;
        bool loses;
    } cases[] = {
        {"look matches", ePowerup_Hammer, ePowerup_Hammer, false, false},
        {"look left behind", ePowerup_None, ePowerup_Hammer, false, true},
        {"look of another", ePowerup_Invincibility, ePowerup_Tumbelbuff, false, true},
        {"died, look matches", ePowerup_Hammer, ePowerup_Hammer, true, true},
        {"died without one", ePowerup_None, ePowerup_None, true, false},
    };
    ASSERT_NE(hero->combat, nullptr);
    auto& lose = hero->actions.losePowerup;
    for (const auto& c : cases)
    {
        // All three inputs are written anew for each row because the check can change them: after
        // the row that dies with a matching hammer, powerupState is None.
        hero->powerupState = c.state;
        hero->powerupModelState = c.look;
        hero->combat->currentHitPoints = c.dead ? 0.0f : 3.0f;
        EXPECT_EQ(lose.LosePowerupCheck(), c.loses) << c.what;
        if (c.dead && c.loses)
        {
            EXPECT_EQ(hero->powerupState, ePowerup_None) << c.what;
        }
    }
    // The last row left the hero at zero hit points. With them restored, the loss below comes from
    // the mismatch alone and not from death.
    hero->combat->currentHitPoints = 3.0f;

    // Losing takes the look off and plays out the attack state.
    hero->powerupState = ePowerup_None;
    hero->powerupModelState = ePowerup_Hammer;
    // Set by hand, as no hammer attack ran here, so that the end of the loss has an attack state
    // to clear.
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Hammer;
    Enter("Idle01");
    EXPECT_EQ(Choose(), "LosePowerup");
    EXPECT_EQ(hero->powerupModelState, ePowerup_None);
    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_IDLE));
    EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_None);
    EXPECT_TRUE(hero->powerupPerformDeferredModelSwap);
}

} // namespace
} // namespace QXPowerupActionsTests
