// The hero's defeat and fall to death: one chosen variant of each kind after a
// reset, lent animations excluded for good, the choice kept until the next
// reset, the kinds by the killing surface, the freezing vent's slide and its
// timed fade, the fade at an animation's end requested once, and the fall
// that kills every player, fades after a second and stops the dialogue.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Core/x/xRand.h"
#include "Engine/Util/FourCC.h"
#include "Game/Combat/zCombat.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"

#include <set>

namespace HeroActionTests {
namespace {

using Sext::eHitSource;

// Keeps the stopped categories in call order. Tests compare the whole list, so a second stop of
// the dialogue would fail them just as a missing one would.
class RecordingSound : public zGameSoundStandIn
{
public:
    void StopCategoryEvents(const char* category) override { stopped.emplace_back(category); }
    std::vector<std::string> stopped;
};

class zQXPlayerDefeatActionsTest : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        // Saved after the base set-up, so that what it installed is kept. The copy must go back in
        // TearDown(), because sound is a member of the fixture and g_game would otherwise point at
        // a destroyed object.
        saved = g_game;
        g_game.sound = &sound;
        // A fixed seed makes the variant choices repeat from run to run.
        init_genrand(76);
        NoFade();
    }
    void TearDown() override
    {
        NoFade();
        g_game = saved;
        HeroActionsWorld::TearDown();
    }
    // The screen neither fades out nor in.
    static void NoFade()
    {
        zScreenFadeSetup();
        zSceneFadeUpdate(1.0f);
    }
    // Reads the state of the fade and does not count requests. To see whether a second request
    // comes, a test must call NoFade() first.
    static bool FadeRequested() { return !zSceneIsNotFading(); }

    // The dead hero in idle, killed by `source`.
    void Die(eHitSource source = eHitSource::eHitSourceENEMY_LIGHT, uint32_t surface = 0)
    {
        Enter("Idle01");
        // Sets only the facts of the death; the defeat itself is entered by the Choose() that
        // follows. The default surface of 0 also clears the one left by an earlier death.
        hero->GetCombat()->currentHitPoints = 0.0f;
        hero->lastDamageType = source;
        hero->surfaceDefeatedByType = surface;
    }
    static int Chosen(xAnimState* const* list, int count)
    {
        int n = 0;
        for (int i = 0; i < count; ++i)
            n += zQXVariants::IsChosen(list[i]) ? 1 : 0;
        return n;
    }
    // Returns the first chosen variant in list order. It would not notice a second one, which is
    // what Chosen() is for.
    static std::string ChosenName(xAnimState* const* list, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (zQXVariants::IsChosen(list[i]))
                return list[i]->Name;
        }
        return "";
    }

    RecordingSound sound;
    zGameServices saved{};
};

TEST_F(zQXPlayerDefeatActionsTest, EachKindHasOneChosenVariantAndALentOneIsExcludedForGood)
{
    MakeHero();
    auto& d = hero->actions.defeated;
    // The third standing defeat and the second lava one have lent animations.
    d.variants[2]->UserFlags |= zQXVariants::kLent;
    d.lavaVariants[1]->UserFlags |= zQXVariants::kLent;
    // The first variant is never excluded, whatever its animation.
    d.gooVariants[0]->UserFlags |= zQXVariants::kLent;
    std::set<std::string> stand, lava, goo;
    for (int i = 0; i < 500; ++i)
    {
        // The first reset sees the lent flags set above. Two of them are cleared after that round,
        // so the other 499 rounds show that the exclusion is remembered apart from the flag.
        d.Reset();
        ASSERT_EQ(Chosen(d.variants, d.numVariants), 1);
        ASSERT_EQ(Chosen(d.lavaVariants, d.numLavaVariants), 1);
        ASSERT_EQ(Chosen(d.gooVariants, d.numGooVariants), 1);
        ASSERT_EQ(Chosen(d.acidVariants, d.numAcidVariants), 1);
        stand.insert(ChosenName(d.variants, d.numVariants));
        lava.insert(ChosenName(d.lavaVariants, d.numLavaVariants));
        goo.insert(ChosenName(d.gooVariants, d.numGooVariants));
        if (i == 0)
        {
            // Its animation loaded again later does not bring it back.
            d.variants[2]->UserFlags &= ~zQXVariants::kLent;
            d.lavaVariants[1]->UserFlags &= ~zQXVariants::kLent;
        }
    }
    EXPECT_EQ(stand, (std::set<std::string>{"DefeatedBeginStand01", "DefeatedBeginStand02"}));
    EXPECT_EQ(lava, (std::set<std::string>{"DefeatedBeginLava01", "DefeatedBeginLava03"}));
    EXPECT_EQ(goo, (std::set<std::string>{"DefeatedBeginGoo01", "DefeatedBeginGoo02"}));
    // Of three standing and three lava variants one each is excluded, which leaves 2. Goo keeps
    // both of its two, although its first still carries the lent flag.
    EXPECT_EQ(d.numValid, 2);
    EXPECT_EQ(d.numLavaValid, 2);
    EXPECT_EQ(d.numGooValid, 2);
}

TEST_F(zQXPlayerDefeatActionsTest, TheSameChoiceHoldsForEveryDefeatUntilTheNextReset)
{
    MakeHero();
    auto& d = hero->actions.defeated;
    for (int reset = 0; reset < 5; ++reset)
    {
        d.Reset();
        // Copied before the first death, so the four deaths are compared with the choice made by
        // the reset and not with each other.
        const std::string chosen = ChosenName(d.variants, d.numVariants);
        for (int death = 0; death < 4; ++death)
        {
            Die();
            EXPECT_EQ(Choose(), chosen) << "reset " << reset << ", death " << death;
            EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_DEFEATED);
            // The hero is alive again before the next Die(), which makes each round a new death.
            hero->GetCombat()->currentHitPoints = 10.0f;
        }
    }
}

TEST_F(zQXPlayerDefeatActionsTest, TheKillingSurfaceChoosesItsKindAndNeverTheStandingDefeat)
{
    MakeHero();
    auto& d = hero->actions.defeated;
    // Pairs each surface value with the list that must answer it: 10 with lava, 9 with goo, 11
    // with acid.
    const struct
    {
        uint32_t surface;
        xAnimState* const* list;
        int count;
    } kinds[] = {{10, d.lavaVariants, 3}, {9, d.gooVariants, 2}, {11, d.acidVariants, 2}};
    for (const auto& k : kinds)
    {
        for (int i = 0; i < 20; ++i)
        {
            // A new reset in each round lets different variants of the kind take their turn.
            d.Reset();
            Die(eHitSource::eHitSourceSURFACE, k.surface);
            EXPECT_EQ(Choose(), ChosenName(k.list, k.count)) << "surface " << k.surface;
            hero->GetCombat()->currentHitPoints = 10.0f;
        }
    }
    // Other killers: the hammer and the plant trap, above the standing defeat.
    Die(eHitSource::eHitSourceHAMMER_ATTACK);
    EXPECT_EQ(Choose(), "DefeatedBeginFragZunt01");
    hero->GetCombat()->currentHitPoints = 10.0f;
    Die(eHitSource::eHitSourcePLANT);
    EXPECT_EQ(Choose(), "DefeatedBeginKelpTrap01");
    hero->GetCombat()->currentHitPoints = 10.0f;
    // A sidekick power-up in force enters no defeat.
    hero->powerupState = ePowerup_Puck;
    Die();
    EXPECT_EQ(StateName(), "Idle01");
    // rfind with position 0 tests only the start of the name and gives 0 when it begins with
    // "Defeated", so any other result means that no defeat was entered.
    EXPECT_NE(Choose().rfind("Defeated", 0), 0u);
    hero->powerupState = ePowerup_None;
}

TEST_F(zQXPlayerDefeatActionsTest, TheFrozenVentSlidesAtMostFiveAndFadesAtThreeSeconds)
{
    MakeHero();
    auto& d = hero->actions.defeated;
    scene.sceneID = Util::FourCC("SL05");
    // The length of this vector is 5, not 1. Multiplied as it stands by the top speed of 5 it
    // would give 25, so the speed check below also shows that the length does not add to the
    // speed.
    hero->frozenGooVentMoveDir = {3.0f, 0.0f, 4.0f};
    const int before = hero->playStats.timesDefeated;
    globals.EverDieInStoryLevel = false;
    Die(eHitSource::eHitSourceDOT);
    ASSERT_EQ(Choose(), "DefeatedFrozenVent01");
    EXPECT_EQ(d.resetTime, zPlayerDefeatedQX::kFrozenVentResetTime);
    EXPECT_EQ(hero->playStats.timesDefeated, before + 1) << "the defeat is counted";
    EXPECT_TRUE(globals.EverDieInStoryLevel);
    EXPECT_EQ(sound.stopped, std::vector<std::string>{"dialog"});

    constexpr float dt = 1.0f / 60.0f;
    float t = 0.0f, fadeAt = -1.0f;
    // 360 frames make 6 seconds, twice the expected fade time, so a late fade is still found and
    // reported with its time.
    for (int frame = 0; frame < 6 * 60; ++frame)
    {
        d.Move(&scene, dt, hero->frame);
        // Measured between Move() and Update(), on the ground plane alone. The small margin allows
        // for rounding in the hypotenuse, while the stored speed below is held to the limit
        // exactly.
        const float speed = std::hypot(hero->frame->vel.x, hero->frame->vel.z);
        EXPECT_LE(speed, zPlayerDefeatedQX::kFrozenVentMaxSpeed + 1e-4f) << "frame " << frame;
        EXPECT_LE(d.frozenVentCurSpeed, zPlayerDefeatedQX::kFrozenVentMaxSpeed);
        d.Update(dt);
        t += dt;
        // Keeps the time of the first frame that shows a fade. If none comes, fadeAt stays at -1
        // and the comparison with 3 seconds fails.
        if (fadeAt < 0.0f && FadeRequested())
            fadeAt = t;
    }
    EXPECT_NEAR(fadeAt, 3.0f, dt + 1e-4f);
    EXPECT_EQ(d.frozenVentCurSpeed, zPlayerDefeatedQX::kFrozenVentMaxSpeed) << "speeds up to 5";
    EXPECT_TRUE(d.screenFadeStarted);
    scene.sceneID = 0x54455354;
}

TEST_F(zQXPlayerDefeatActionsTest, AnOrdinaryDefeatFadesWhenItsAnimationEndsAndOnlyOnce)
{
    MakeHero();
    auto& d = hero->actions.defeated;
    Give({"DefeatedBeginStand01"}, 25);
    Enter("DefeatedBeginStand01");
    for (int i = 0; i < 10; ++i)
        d.Update(0.2f); // its time, not the action's, ends it
    EXPECT_FALSE(FadeRequested()) << "long past any timed fade, the animation still plays";
    // Puts the layer at the very end of its animation without playing through it.
    xAnimPlaySetState(&Layer(), Layer().State, Layer().State->Data->Duration);
    d.Update(0.016f);
    EXPECT_TRUE(FadeRequested());
    NoFade();
    d.Update(0.016f);
    EXPECT_FALSE(FadeRequested()) << "requested once";

    // Both conditions in one frame: one request.
    xAnimState* vent = State("DefeatedFrozenVent01");
    vent->UserFlags |= zPlayerDefeatedQX::kFadeAtEnd;
    Enter("DefeatedFrozenVent01");
    // Must follow Enter(), since beginning this defeat sets resetTime itself and would overwrite
    // the 0.
    d.resetTime = 0.0f;
    xAnimPlaySetState(&Layer(), vent, vent->Data->Duration);
    d.Update(0.016f);
    EXPECT_TRUE(FadeRequested());
    EXPECT_TRUE(d.screenFadeStarted);
    NoFade();
    // Neither condition has been undone since the last update, so it is the remembered request
    // that keeps a second fade away.
    d.Update(0.016f);
    EXPECT_FALSE(FadeRequested());
}

TEST_F(zQXPlayerDefeatActionsTest, CheatModeDuringADefeatEntersTheCheatAtOnce)
{
    MakeHero();
    Die();
    // Compares the prefix only, because any of the standing variants may be the chosen one.
    ASSERT_EQ(Choose().rfind("DefeatedBeginStand0", 0), 0u);
    hero->cheatMode = true;
    // The hit points are still 0 here, so the cheat has to win over the defeat of a dead hero.
    EXPECT_EQ(Choose(), "Cheat01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_CHEAT);
    hero->cheatMode = false;
}

TEST_F(zQXPlayerDefeatActionsTest, FallingToDeathKillsEveryPlayerFadesAfterASecondAndStopsTheDialogue)
{
    MakeHero();
    auto* second = MakePlayer(1);
    second->GiveCombat(10.0f);
    // Proves that the second player was alive before the fall, so its death below comes from
    // entering the state.
    ASSERT_FALSE(second->IsDead());
    Enter("DeathFallFalling01");
    EXPECT_TRUE(hero->IsDead());
    EXPECT_TRUE(second->IsDead()) << "both players of a two-player game";
    EXPECT_EQ(sound.stopped, std::vector<std::string>{"dialog"});
    auto& fall = hero->actions.fallToDeath;
    // Steps of 0.25 are exact in binary, so the sums are exactly 0.25, 0.5 and 0.75, and the
    // fourth update lands on 1.0 without rounding error.
    for (int i = 0; i < 3; ++i)
    {
        fall.Update(0.25f);
        EXPECT_FALSE(FadeRequested()) << "at " << 0.25f * (i + 1) << " s";
    }
    fall.Update(0.25f);
    EXPECT_TRUE(FadeRequested()) << "one second after the fall began";
    NoFade();
    fall.Update(0.25f);
    EXPECT_FALSE(FadeRequested()) << "once";
}

} // namespace
} // namespace HeroActionTests
