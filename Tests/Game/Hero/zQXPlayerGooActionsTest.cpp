// The hero's goo actions: the fill chosen by the level before absorbing (the
// turn toward the level's direction, the top-ups part way into the filling),
// no fill with any power-up or look, the drain forced by the level or asked
// for on each controller, the spray that follows the hose's level down and
// hands the hero back when the hose stops, and the burst that needs an empty
// hose, empties the goo and always ends in idle.
#include "Tests/Game/Hero/HeroHoseFixture.h"

#include "Core/x/xEnt.h"

#include <cmath>

namespace QXGooActionsTests {
namespace {

using namespace HeroActionTests;

using Fixtures::TransitionRow;
using PlayerTests::EventsTo;

constexpr float PI = 3.14159265f;

class zQXPlayerGooActionsTest : public HeroHoseWorld
{
protected:
    // The hero absorbing goo in idle, with `last` the level it had before.
    void Absorbing(QXGooFilledState last)
    {
        hero->gooState = eGoo_AbsorbingGoo;
        hero->lastGooState = last;
        Enter("Idle01");
    }
    int SpentEvents() const
    {
        int n = 0;
        for (uint32_t event : EventsTo(hero))
            n += event == kQXEventGooSpent;
        return n;
    }
};

TEST_F(zQXPlayerGooActionsTest, TheFillIsChosenByTheLevelBeforeAbsorbingAndOnlyAFullFillTurns)
{
    MakeHero();
    Give({"FillWithGooTurn01", "FillWithGooIn01"}, 10);
    const struct
    {
        QXGooFilledState last;
        const char* state;
        float time; // seconds into the state
    } cases[] = {
        {eGoo_NoGoo, "FillWithGooTurn01", 0.0f},
        {eGoo_DrainingGoo, "FillWithGooTurn01", 0.0f},
        {eGoo_FilledWithGoo25, "FillWithGooIn01", 0.3f},
        {eGoo_FilledWithGoo50, "FillWithGooIn01", 0.3666667f},
        {eGoo_FilledWithGoo75, "FillWithGooIn01", 0.4f},
    };
    for (const auto& c : cases)
    {
        Absorbing(c.last);
        hero->FillWithGooShouldTurn = true;
        hero->FillWithGooTurnTarget = {1.0f, 0.0f, 0.0f};
        EXPECT_EQ(Choose(), c.state) << "from " << c.last;
        EXPECT_NEAR(Layer().Time, c.time, 1e-5f) << "from " << c.last;
        EXPECT_EQ(hero->gooState, eGoo_FilledWithGoo) << "the check fills the hero";
        EXPECT_FALSE(hero->FillWithGooShouldTurn) << "the turn is taken once";
        EXPECT_FALSE(hero->actions.fillWithGoo.turnDone) << "a top-up still turns in Move";
    }

    // Any power-up or look keeps the hero from filling.
    for (QXPowerupState p : {ePowerup_Tumbelbuff, ePowerup_Spin, ePowerup_Invincibility})
    {
        for (bool look : {false, true})
        {
            Absorbing(eGoo_NoGoo);
            (look ? hero->powerupModelState : hero->powerupState) = p;
            EXPECT_EQ(Choose().rfind("FillWithGoo", 0), std::string::npos) << "power-up " << p << (look ? " look" : "");
            hero->powerupModelState = hero->powerupState = ePowerup_None;
        }
    }
}

TEST_F(zQXPlayerGooActionsTest, AFullFillTurnsTowardTheLevelsDirectionBeforeFilling)
{
    MakeHero();
    Give({"FillWithGooTurn01", "FillWithGooIn01"}, 10);
    auto& fill = hero->actions.fillWithGoo;
    xEntFrame* frame = hero->frame;

    // No turn asked for: the filling follows at the first check.
    Absorbing(eGoo_NoGoo);
    ASSERT_EQ(Choose(), "FillWithGooTurn01");
    EXPECT_TRUE(fill.turnDone);
    EXPECT_EQ(Choose(), "FillWithGooIn01");

    // A quarter turn to the hero's left (+x) at 720 degrees a second.
    hero->Model()->Mat.left = {1, 0, 0};
    hero->Model()->Mat.at = {0, 0, 1};
    Absorbing(eGoo_NoGoo);
    hero->FillWithGooShouldTurn = true;
    hero->FillWithGooTurnTarget = {1.0f, 0.0f, 0.0f};
    ASSERT_EQ(Choose(), "FillWithGooTurn01");
    int frames = 0;
    while (!fill.turnDone && frames < 20)
    {
        EXPECT_EQ(Choose(), "FillWithGooTurn01") << "still turning, frame " << frames;
        frame->mode = 0;
        frame->drot.angle = 0.0f;
        fill.Move(&scene, 0.05f, frame);
        EXPECT_TRUE(frame->mode & XENT_FRAME_ROT);
        xEntRotationToMatrix(frame, &hero->Model()->Mat);
        ++frames;
    }
    EXPECT_EQ(frames, 3) << "90 degrees at 36 a frame";
    EXPECT_GE(hero->Model()->Mat.at.x, 0.99999f) << "facing the target";
    EXPECT_EQ(Choose(), "FillWithGooIn01");
}

TEST_F(zQXPlayerGooActionsTest, TheLevelOrTheAttackInputDrainsTheGooBeforeTheAnimationPlays)
{
    MakeHero();
    hero->playerInput = &hoseInput;
    hero->hoseMode.fluidTimeLeft = zQXPlayerHoseMode::kFluidMax; // an empty hose would burst instead
    Give({"DrainGooIn01"}, 10);
    // Forced by the level, without any input.
    hero->gooState = eGoo_DrainingGoo;
    Enter("Idle01");
    EXPECT_EQ(Choose(), "DrainGooIn01");
    EXPECT_EQ(hero->gooState, eGoo_NoGoo) << "emptied as the drain is chosen";
    EXPECT_EQ(Layer().Time, 0.0f);

    const struct
    {
        const char* what;
        bool classic, gamecube;
        uint32_t pressed;
        float swingSquared;
        int swingCount;
        bool drains;
    } cases[] = {
        {"Classic A", true, false, zPlayerInputNS::MISCACTION_A, 0.0f, 10, true},
        {"Classic D", true, false, zPlayerInputNS::MISCACTION_D, 0.0f, 10, false},
        {"GameCube D", false, true, zPlayerInputNS::MISCACTION_D, 0.0f, 10, true},
        {"GameCube A", false, true, zPlayerInputNS::MISCACTION_A, 0.0f, 10, false},
        {"remote swing 0.31", false, false, ~0u, 0.31f, 4, true},
        {"remote swing 0.30", false, false, ~0u, 0.30f, 4, false},
        {"remote swing settled", false, false, ~0u, 0.5f, 5, false},
    };
    for (const auto& c : cases)
    {
        hero->gooState = eGoo_FilledWithGoo50;
        Enter("Idle01");
        hoseInput.classic = c.classic;
        hoseInput.gamecube = c.gamecube;
        hoseInput.pressed = c.pressed;
        hoseInput.swingPad = Sext::ePad::ePad_Primary;
        hoseInput.swing = {std::sqrt(c.swingSquared), 0.0f};
        hoseInput.swingCount = c.swingCount;
        EXPECT_EQ(Choose(), c.drains ? "DrainGooIn01" : "Idle01") << c.what;
        EXPECT_EQ(hero->gooState, c.drains ? eGoo_NoGoo : eGoo_FilledWithGoo50) << c.what;
    }

    // The end of the drain tells the hero's links.
    PlayerTests::HeardEvents().clear();
    EXPECT_EQ(PlayThroughEnd("DrainGooIn01"), "Idle01");
    EXPECT_EQ(SpentEvents(), 1);
}

TEST_F(zQXPlayerGooActionsTest, TheSprayFollowsTheHoseDownNeverBackUpAndStopsTheHoseWhenLeft)
{
    FilledHero();
    Give({"Spray100", "Spray75", "Spray50", "Spray25"}, 10);
    hero->gooState = eGoo_FilledWithGoo75;
    hero->hoseMode.isSquirting = true;
    Enter("Idle01");
    EXPECT_EQ(Choose(), "Spray75") << "straight to the hose's level";
    hero->gooState = eGoo_FilledWithGoo50;
    EXPECT_EQ(Choose(), "Spray50");
    hero->gooState = eGoo_FilledWithGoo;
    EXPECT_EQ(Choose(), "Spray50") << "never back up";
    hero->gooState = eGoo_FilledWithGoo75;
    EXPECT_EQ(Choose(), "Spray50");
    hero->gooState = eGoo_FilledWithGoo25;
    EXPECT_EQ(Choose(), "Spray25");
    EXPECT_FALSE(hero->hoseMode.shouldStopSquirting);

    // The hose stops: back to idle.
    hero->hoseMode.isSquirting = false;
    EXPECT_EQ(Choose(), "Idle01");
    EXPECT_TRUE(hero->hoseMode.shouldStopSquirting) << "leaving asks the hose to stop";

    // A hit during the spray stops the hose too.
    hero->hoseMode.isSquirting = true;
    hero->hoseMode.shouldStopSquirting = false;
    Enter("Spray25");
    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_HIT));
    EXPECT_TRUE(hero->hoseMode.shouldStopSquirting);

    // The spray hands over only to idle and walk (once the hose stops) and to
    // the hit, launch, defeat and fall to death.
    for (const TransitionRow& row : Fixtures::TransitionsOf(hero->playerAnimTable, "Spray50").list)
        EXPECT_TRUE(row.conditional) << row;
}

TEST_F(zQXPlayerGooActionsTest, ABurstNeedsAnEmptyHoseEmptiesTheGooAndAlwaysEndsInIdle)
{
    FilledHero();
    Give({"Burst01"}, 10);
    PlayerTests::HeardEvents().clear();
    hero->gooState = eGoo_FilledWithGoo25;
    hero->hoseMode.fluidTimeLeft = 0.1f;
    Enter("Idle01");
    EXPECT_EQ(Choose(), "Idle01") << "refused while fluid is left";
    EXPECT_TRUE(explosions.explosions.empty());

    hero->hoseMode.fluidTimeLeft = 0.0f;
    EXPECT_EQ(Choose(), "Burst01");
    EXPECT_EQ(hero->gooState, eGoo_NoGoo);
    EXPECT_EQ(hero->hoseMode.fluidTimeLeft, 0.0f);
    ASSERT_EQ(explosions.explosions.size(), 1u);
    const auto& burst = explosions.explosions[0];
    EXPECT_EQ(burst.source, hero);
    EXPECT_EQ(burst.hitSource, Sext::eHitSource::eHitSourcePLAYER_FLUID);
    EXPECT_EQ(burst.radius, 0.0f) << "nothing sets the burst's values";

    // Nothing but idle's stances leads out of the burst, and only at its end:
    // no hit, no defeat (the debug cheat reaches every state).
    const Fixtures::StateTransitions out = Fixtures::TransitionsOf(hero->playerAnimTable, "Burst01");
    for (const TransitionRow& row : out.list)
        EXPECT_EQ(row.dest, "Cheat01") << out;
    ASSERT_FALSE(out.defaults.empty());
    for (const TransitionRow& row : out.defaults)
        EXPECT_EQ(row.dest.rfind("Idle", 0), 0u) << out;
    EXPECT_EQ(PlayThroughEnd("Burst01"), "Idle01");
    EXPECT_EQ(SpentEvents(), 2) << "each burst's end tells the hero's links";
}

} // namespace
} // namespace QXGooActionsTests
