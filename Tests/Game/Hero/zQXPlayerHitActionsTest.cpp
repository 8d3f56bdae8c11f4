// The hero's hit and hit launch: which reaction a blow chooses by goo,
// power-up, source and side; the hammer-hit variants on the floor and the
// plain reactions in the air; the rise cap and the hammer hit's stop; the
// electric arc's hidden model and its time; and no reaction for a dead hero.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Core/x/xAnimEffects.h"
#include "Core/x/xRand.h"
#include "Game/Combat/zCombat.h"
#include "Game/Frame/zCheat.h"

#include <set>

namespace HeroActionTests {
namespace {

using Sext::eHitSource;

// Keeps the two pieces of global state these tests lean on under control: the random generator is
// seeded before each test and the cheat bits are put back after it.
class zQXPlayerHitActionsTest : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        // A fixed seed makes the draw of the hammer variants the same on each run, so a failure
        // can be repeated.
        init_genrand(76);
    }
    void TearDown() override
    {
        gGameCheats = savedCheats;
        HeroActionsWorld::TearDown();
    }

    // The hero stands in idle and takes a blow of `type` from `source`, from
    // the front (the blow along -z against the model's +z) or the back.
    void Blow(HitType type, eHitSource source, bool front = true)
    {
        // Idle is entered before the hit is written, since the end of a launch clears
        // currentHitType. The blow only fills in the hero's fields; no reaction is picked until
        // the test calls Choose.
        Enter("Idle01");
        hero->currentHitType = type;
        hero->lastDamageType = source;
        // The vector is the way the blow travels, not where it comes from: against a hero facing
        // +z, a blow going along -z lands on the front.
        hero->damageVec = front ? xVec3{0, 0, -1} : xVec3{0, 0, 1};
    }
    bool Hidden() { return hero->Model()->visModel.disableVisibilityAnim; }

    // Copied when the fixture is constructed, which is before SetUp, so it holds the bits as they
    // were before the test touched anything.
    zGameCheats savedCheats = gGameCheats;
};

// The table shows which rule wins when several apply. Goo comes before a launching blow, and so
// does a power-up, as the hammer power-up with a front launch gives HitPowerup01. Only without
// these do the source and the side decide between the plain, the special and the launch reactions.
TEST_F(zQXPlayerHitActionsTest, ABlowChoosesItsReactionByGooPowerupSourceAndSide)
{
    MakeHero();
    const struct
    {
        QXGooFilledState goo;
        QXPowerupState powerup;
        HitType type;
        eHitSource source;
        bool front;
        bool buffCheat;
        const char* expected;
    } cases[] = {
        {eGoo_FilledWithGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourceENEMY_LIGHT, true, false,
         "HitGooFront01"},
        {eGoo_FilledWithGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourceENEMY_LIGHT, false, false,
         "HitGooBack01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourceENEMY_LIGHT, true, false, "HitFront01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourceENEMY_LIGHT, false, false, "HitBack01"},
        // A launching blow on a goo-filled hero is the goo hit, never a launch.
        {eGoo_FilledWithGoo, ePowerup_None, eHitType_FrontPlayerHit, eHitSource::eHitSourceENEMY_HEAVY, true, false,
         "HitGooFront01"},
        {eGoo_FilledWithGoo75, ePowerup_None, eHitType_BackPlayerHit, eHitSource::eHitSourceKNOCKBACK, false, false,
         "HitGooBack01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourceSPIN_ATTACK, true, false, "HitSpinFront01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourceSPIN_ATTACK, false, false, "HitSpinBack01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourcePUCK_ATTACK, true, false, "HitPuckFront01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourcePUCK_ATTACK, false, false, "HitPuckBack01"},
        {eGoo_NoGoo, ePowerup_Spin, eHitType_Light, eHitSource::eHitSourceENEMY_LIGHT, true, false, "HitPowerup01"},
        {eGoo_NoGoo, ePowerup_Hammer, eHitType_FrontPlayerHit, eHitSource::eHitSourceENEMY_HEAVY, true, false,
         "HitPowerup01"},
        // Rubber bands and surfaces pass the power-up reaction by.
        {eGoo_NoGoo, ePowerup_Spin, eHitType_Light, eHitSource::eHitSourceRUBBER_BAND, true, false, "HitFront01"},
        {eGoo_NoGoo, ePowerup_Spin, eHitType_Light, eHitSource::eHitSourceSURFACE, false, false, "HitBack01"},
        {eGoo_NoGoo, ePowerup_Tumbelbuff, eHitType_Light, eHitSource::eHitSourceSURFACE, true, true,
         "HitTumbelbuffFront01"},
        {eGoo_NoGoo, ePowerup_Tumbelbuff, eHitType_Light, eHitSource::eHitSourceSURFACE, false, true,
         "HitTumbelbuffBack01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourceQX_ELECTRIC_ARC, true, false,
         "HitElectricArc01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_Light, eHitSource::eHitSourceDOT, false, false, "HitByDOT01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_FrontPlayerHit, eHitSource::eHitSourceENEMY_HEAVY, true, false,
         "LaunchFront01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_BackPlayerHit, eHitSource::eHitSourceENEMY_HEAVY, false, false,
         "LaunchBack01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_FrontPlayerHit, eHitSource::eHitSourceRUBBER_BAND, true, false,
         "LaunchRubberBandFront01"},
        {eGoo_NoGoo, ePowerup_None, eHitType_BackPlayerHit, eHitSource::eHitSourceKNOCKBACK, false, false,
         "LaunchKnockbackBack01"},
    };
    for (const auto& c : cases)
    {
        hero->gooState = c.goo;
        hero->powerupState = c.powerup;
        // Each case starts again from the saved bits, so the cheat of one case does not carry over
        // into the next.
        gGameCheats = c.buffCheat ? (savedCheats | zCheatBit_tumbelBuffMode) : savedCheats;
        Blow(c.type, c.source, c.front);
        EXPECT_EQ(Choose(), c.expected) << "goo " << c.goo << ", power-up " << c.powerup << ", type " << c.type
                                        << ", source " << static_cast<int>(c.source) << (c.front ? " front" : " back");
        // The form and the goo are put back before idle is entered again, so the next case begins
        // with a plain hero.
        hero->powerupState = ePowerup_None;
        hero->gooState = eGoo_NoGoo;
        Enter("Idle01");
    }
}

TEST_F(zQXPlayerHitActionsTest, AHammerOnTheFloorPlaysEitherVariantAndInTheAirThePlainReaction)
{
    MakeHero();
    auto& hit = hero->actions.hit;
    // The names below are written for exactly two variants, so a third should stop the test here
    // and not in the loop.
    ASSERT_EQ(hit.numVariants, 2);
    std::set<std::string> seen;
    // The variant must be drawn anew from pass to pass, as the check after the loop needs both
    // names to turn up. With an even draw, 200 tries make missing one of them practically
    // impossible.
    for (int i = 0; i < 200; ++i)
    {
        hit.Reset();
        Blow(eHitType_Light, eHitSource::eHitSourceHAMMER_ATTACK);
        const std::string chosen = Choose();
        ASSERT_TRUE(chosen == "HammerHitIn01" || chosen == "HammerHitIn02") << chosen;
        seen.insert(chosen);
        // The hammer look goes on as the variant is entered.
        EXPECT_EQ(hero->powerupModelState, ePowerup_HitByHammer);
        // Taken off by hand. Otherwise the check above would pass on the look left by the previous
        // try.
        hero->powerupModelState = ePowerup_None;
    }
    EXPECT_EQ(seen.size(), 2u) << "both variants in 200 tries";

    // Off the floor the hammer gives the hit its kind selects.
    for (const auto& [type, expected] :
         {std::pair{eHitType_Light, "HitFront01"}, std::pair{eHitType_FrontPlayerHit, "LaunchFront01"}})
    {
        Blow(type, eHitSource::eHitSourceHAMMER_ATTACK);
        // Cleared after Blow, just before the choice, so that the hero is off the floor when the
        // reaction is picked. The source is the hammer as in the loop above, and only the missing
        // floor changes the outcome.
        hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
        EXPECT_EQ(Choose(), expected) << type;
        // Puts the hero back on the floor, so the next kind of blow also begins there.
        hero->zPlayerFlags |= kOnGround;
    }
}

TEST_F(zQXPlayerHitActionsTest, TheHammerCycleRunsOutAndTheRecoveryChoosesAVariantAgain)
{
    MakeHero();
    auto& hit = hero->actions.hit;
    Blow(eHitType_Light, eHitSource::eHitSourceHAMMER_ATTACK);
    const std::string in = Choose();
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the name begins with the prefix. The same form is used in the tests below.
    ASSERT_EQ(in.rfind("HammerHitIn0", 0), 0u) << in;
    // The last two characters, 01 or 02, name the variant drawn. The cycle and the way out must
    // keep it: HammerHitIn02 leads to HammerHitCycle02 and then HammerHitOut02. The recovery after
    // them is shared and is 01 for both.
    const std::string suffix = in.substr(in.size() - 2);
    Give({"HammerHitIn01", "HammerHitIn02", "HammerHitOut01", "HammerHitOut02"}, 2);
    EXPECT_EQ(PlayThroughEnd(in.c_str()), "HammerHitCycle" + suffix);
    // The cycle's timer starts at 0 and only falls: the cycle ends at its first look.
    hit.hitHammerTimer = 0.5f;
    EXPECT_EQ(Choose(), "HammerHitCycle" + suffix) << "a timer left holds the cycle";
    // Taking 0.6 from the 0.5 set above leaves about -0.1, so the cycle has run out by the next
    // choice.
    hit.Update(0.6f);
    EXPECT_LE(hit.hitHammerTimer, 0.0f);
    EXPECT_EQ(Choose(), "HammerHitOut" + suffix);
    EXPECT_EQ(PlayThroughEnd(("HammerHitOut" + suffix).c_str()), "HammerHitRecover01");
    int chosen = 0;
    for (xAnimState* variant : {hit.variants[0], hit.variants[1]})
        chosen += zQXVariants::IsChosen(variant) ? 1 : 0;
    // Counts the marks and does not name one, since either variant may be drawn. None would leave
    // the next hammer hit without a state, and two would make it ambiguous.
    EXPECT_EQ(chosen, 1) << "one variant marked for the next hammer hit";
}

TEST_F(zQXPlayerHitActionsTest, DuringAHitTheHeroRisesNoFasterThanThreeAndAHammerHitDoesNotSlide)
{
    MakeHero();
    auto& hit = hero->actions.hit;
    for (const char* state : {"HitFront01", "HitElectricArc01", "HammerHitIn01", "HammerHitCycle02"})
    {
        Enter(state);
        // The rise of 9 is well above the limit of 3, and both horizontal parts differ from zero,
        // so a cap or a stop shows up clearly.
        hero->frame->vel = {4.0f, 9.0f, -2.0f};
        // With a step of zero, anything that is scaled by time adds nothing. What changes in the
        // velocity comes from the cap and the stop alone.
        hit.Move(&scene, 0.0f, hero->frame);
        EXPECT_LE(hero->frame->vel.y, zPlayerHitQX::kMaxRise) << state;
        // True for the two hammer states in the list and false for the plain hit and the arc.
        const bool hammer = std::string(state).rfind("Hammer", 0) == 0;
        if (hammer)
        {
            EXPECT_EQ(hero->frame->vel.x, 0.0f) << state;
            EXPECT_EQ(hero->frame->vel.z, 0.0f) << state;
        }
        else
            EXPECT_NE(hero->frame->vel.x, 0.0f) << state << ": an ordinary hit slides";
    }
    // The hammer hit's look, which leaving it by its own end restores.
    hero->powerupModelState = ePowerup_None;
    // The hit spends the double jump.
    hero->canDoubleJump = true;
    Blow(eHitType_Light, eHitSource::eHitSourceENEMY_LIGHT);
    ASSERT_EQ(Choose(), "HitFront01");
    EXPECT_FALSE(hero->canDoubleJump);
}

TEST_F(zQXPlayerHitActionsTest, ADeadHeroTakesNoReaction)
{
    MakeHero();
    // Having no hit points left is all that makes the hero dead here; the blow is written in the
    // usual way.
    hero->GetCombat()->currentHitPoints = 0.0f;
    for (HitType type : {eHitType_Light, eHitType_FrontPlayerHit, eHitType_BackPlayerHit})
    {
        Blow(type, eHitSource::eHitSourceENEMY_LIGHT);
        const std::string state = Choose();
        EXPECT_NE(state.rfind("Hit", 0), 0u) << state;
        EXPECT_NE(state.rfind("Launch", 0), 0u) << state;
        // The action is checked as well as the name, which would catch a reaction whose state is
        // named differently.
        EXPECT_NE(hero->CurrentActionID(), QX_ACTION_HIT);
        EXPECT_NE(hero->CurrentActionID(), QX_ACTION_HIT_LAUNCH);
    }
}

class zQXPlayerElectricArcTest : public zQXPlayerHitActionsTest
{
protected:
    // The arc's state with a first effect ending at `end` seconds (none for 0).
    void ArcEffect(float end)
    {
        // An end of 0 removes the effects from the state altogether, which is a different case
        // from an effect that ends at once.
        xAnimState* arc = State("HitElectricArc01");
        effect = {};
        effect.endTime = end;
        if (end > 0.0f)
            xAnimSetVFX(arc, &effect, 1);
        else
            xAnimSetVFX(arc, nullptr, 0);
    }
    // Frames of `dt` in the arc until it lets the hero go; the time taken and
    // whether the model was hidden in each frame before.
    struct Run
    {
        float time = 0.0f;
        // Entry i is taken before update i + 1, so the first one shows the model as it was on
        // entering the arc.
        std::vector<bool> hidden;
    };
    Run RunArc(float dt, float limit)
    {
        Run run;
        auto& hit = hero->actions.hit;
        // The limit keeps a reaction that never ends from hanging the test; the caller then sees
        // it in the time taken.
        while (StateName() == "HitElectricArc01" && run.time < limit)
        {
            // The order matters: look at the model, run the timer down, then let Choose act on it.
            // Looking after Choose would also record the frame in which the arc has already ended.
            run.hidden.push_back(Hidden());
            hit.Update(dt);
            run.time += dt;
            Choose();
        }
        return run;
    }
    // Handed to the state by address, so it is a member that lives as long as the test and not a
    // local of ArcEffect.
    xAnimVFX_Effect effect{};
};

TEST_F(zQXPlayerElectricArcTest, TheArcHidesTheModelForItsFirstEffectsTimeThenShowsIt)
{
    MakeHero();
    ArcEffect(0.7f);
    Blow(eHitType_Light, eHitSource::eHitSourceQX_ELECTRIC_ARC);
    ASSERT_EQ(Choose(), "HitElectricArc01");
    // The timer is taken from the end time of the effect when the arc is entered.
    EXPECT_NEAR(hero->actions.hit.hitElectricityTimer, 0.7f, 1e-6f);
    const Run run = RunArc(0.1f, 5.0f);
    // With steps of 0.1 s the looks fall at 0, 0.1 and so on up to 0.6 s, which makes seven. The
    // seventh update brings the time to 0.7 and ends the arc.
    ASSERT_EQ(run.hidden.size(), 7u) << "hidden from entry to 0.7 s";
    for (bool hidden : run.hidden)
        EXPECT_TRUE(hidden);
    EXPECT_NEAR(run.time, 0.7f, 1e-4f);
    EXPECT_EQ(StateName(), "Idle01");
    EXPECT_FALSE(Hidden()) << "shown when the reaction ends";
}

TEST_F(zQXPlayerElectricArcTest, WithoutAnEffectTheArcLastsASecondAndTheModelStaysVisible)
{
    MakeHero();
    ArcEffect(0.0f);
    Blow(eHitType_Light, eHitSource::eHitSourceQX_ELECTRIC_ARC);
    ASSERT_EQ(Choose(), "HitElectricArc01");
    const Run run = RunArc(0.1f, 5.0f);
    // The tolerance is there because ten steps of 0.1 need not add up to exactly 1 in floating
    // point.
    EXPECT_GE(run.time, 1.0f - 1e-4f);
    for (bool hidden : run.hidden)
        EXPECT_FALSE(hidden);
    EXPECT_FALSE(Hidden());
}

TEST_F(zQXPlayerElectricArcTest, LeavingTheArcByFallingToDeathShowsTheModel)
{
    MakeHero();
    ArcEffect(0.7f);
    Blow(eHitType_Light, eHitSource::eHitSourceQX_ELECTRIC_ARC);
    ASSERT_EQ(Choose(), "HitElectricArc01");
    ASSERT_TRUE(Hidden());
    // Uses 0.1 s of the 0.7, so the timer still has about 0.6 s to run when the fall begins. The
    // model must therefore be shown by leaving the arc, not by the timer running out.
    hero->actions.hit.Update(0.1f);
    // A fall without end takes the hero out of the arc before its time is up.
    hero->currentHitType = eHitType_InfiniteFall;
    EXPECT_EQ(Choose(), "DeathFallFalling01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_FALL_TO_DEATH);
    EXPECT_FALSE(Hidden()) << "the arc's end shows what it hid";
}

TEST_F(zQXPlayerHitActionsTest, TheLaunchFliesUnderGravityAndLandsIntoItsLanding)
{
    MakeHero();
    Blow(eHitType_FrontPlayerHit, eHitSource::eHitSourceKNOCKBACK);
    // Set beforehand so that the check after the launch proves that entering it clears the flag.
    hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    ASSERT_EQ(Choose(), "LaunchKnockbackFront01");
    EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
    // No physics step runs in this test, so the launch's speed is taken away by hand to let the
    // next choice find the hero landed.
    hero->frame->vel = {0, 0, 0};
    EXPECT_EQ(Choose(), "LaunchLandKnockbackFront01");
    // The landing keeps the source and side of the launch in its name and still belongs to the
    // launch action. That is why the hit is cleared only when the landing has played out.
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_HIT_LAUNCH);
    EXPECT_EQ(PlayThroughEnd("LaunchLandKnockbackFront01"), "Idle01");
    EXPECT_EQ(hero->currentHitType, eHitType_None) << "the launch's end clears the hit";
}

} // namespace
} // namespace HeroActionTests
