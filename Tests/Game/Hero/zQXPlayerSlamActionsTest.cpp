// The slam: only a goo-filled hero slams, by a button on the Classic and
// GameCube layouts or a swing of the nunchuk; the rise of 1.53125 units over
// 0.35 s, the fall from -13 accelerating to -50 with gravity suspended, the
// landing guard with its explosion, and the landing that empties the goo and
// tells the hero's links however it ends.
#include "Tests/Game/Hero/HeroHoseFixture.h"

#include <cmath>

namespace QXSlamActionsTests {
namespace {

using namespace HeroActionTests;

using PlayerTests::EventsTo;

// The frame step handed to Move by hand. The fall's per-frame check depends on it dividing the
// speed range into whole frames, so a change here needs the numbers there worked out again.
constexpr float kDt = 1.0f / 60.0f;

class zQXPlayerSlamActionsTest : public HeroHoseWorld
{
protected:
    // The hero falling, goo-filled or not.
    void Falling(QXGooFilledState goo)
    {
        // The goo is set before the state is entered and the floor flags are cleared after it, so
        // nothing done on entering can leave the hero standing.
        hero->gooState = goo;
        Enter("FallIdle01");
        hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
    }
    // Counts over all events heard since the list was last cleared, so a test clears
    // PlayerTests::HeardEvents() before the part it measures.
    int SpentEvents() const
    {
        int n = 0;
        for (uint32_t event : EventsTo(hero))
            n += event == kQXEventGooSpent;
        return n;
    }
};

TEST_F(zQXPlayerSlamActionsTest, OnlyAGooFilledHeroSlamsByTheButtonOrASwingOfTheNunchuk)
{
    MakeHero();
    hero->playerInput = &hoseInput;
    Give({"SlamStart01", "FallIdle01"}, 10);
    // With both layout flags false the hero is on the remote and nunchuk. A pressed value of ~0u
    // stands for no action, as the Classic row without C shows. The swing is given as its squared
    // length, and the rows of 0.31 and 0.30 close in on the limit from both sides.
    const struct
    {
        const char* what;
        QXGooFilledState goo;
        bool classic, gamecube;
        uint32_t pressed;
        Sext::ePad swingPad;
        float swingSquared;
        bool slams;
    } cases[] = {
        {"Classic C", eGoo_FilledWithGoo, true, false, zPlayerInputNS::MISCACTION_C, Sext::ePad::ePad_Secondary, 0.0f,
         true},
        {"GameCube C", eGoo_FilledWithGoo50, false, true, zPlayerInputNS::MISCACTION_C, Sext::ePad::ePad_Secondary,
         0.0f, true},
        {"Classic without C", eGoo_FilledWithGoo, true, false, ~0u, Sext::ePad::ePad_Secondary, 1.0f, false},
        {"nunchuk swing 0.31", eGoo_FilledWithGoo25, false, false, ~0u, Sext::ePad::ePad_Secondary, 0.31f, true},
        {"nunchuk swing 0.30", eGoo_FilledWithGoo, false, false, ~0u, Sext::ePad::ePad_Secondary, 0.30f, false},
        {"remote swing", eGoo_FilledWithGoo, false, false, ~0u, Sext::ePad::ePad_Primary, 1.0f, false},
        {"no goo, Classic C", eGoo_NoGoo, true, false, zPlayerInputNS::MISCACTION_C, Sext::ePad::ePad_Secondary, 0.0f,
         false},
        {"no goo, swing", eGoo_NoGoo, false, false, ~0u, Sext::ePad::ePad_Secondary, 1.0f, false},
        {"absorbing, swing", eGoo_AbsorbingGoo, false, false, ~0u, Sext::ePad::ePad_Secondary, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        Falling(c.goo);
        hoseInput.classic = c.classic;
        hoseInput.gamecube = c.gamecube;
        hoseInput.pressed = c.pressed;
        hoseInput.swingPad = c.swingPad;
        // The root turns the squared length back into a vector along y: 0.31 becomes about 0.557.
        hoseInput.swing = {0.0f, std::sqrt(c.swingSquared)};
        // One below the count of a settled swing, so in these rows only the goo, layout, pad and
        // strength decide.
        hoseInput.swingCount = 4;
        EXPECT_EQ(Choose() == "SlamStart01", c.slams) << c.what;
    }
    // A settled swing (stability count 5) does not slam.
    Falling(eGoo_FilledWithGoo);
    hoseInput.classic = hoseInput.gamecube = false;
    hoseInput.pressed = ~0u;
    hoseInput.swingPad = Sext::ePad::ePad_Secondary;
    // The swing vector still holds the last row's length of 1, well over the limit, so the count
    // alone is what refuses this slam.
    hoseInput.swingCount = 5;
    EXPECT_NE(Choose(), "SlamStart01");
}

TEST_F(zQXPlayerSlamActionsTest, TheSlamRisesThenFallsFasterUpToFiftyWithGravitySuspended)
{
    MakeHero();
    Give({"SlamStart01", "SlamFall01"}, 10);
    hero->gooState = eGoo_FilledWithGoo;
    hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
    Enter("SlamStart01");
    auto& start = hero->actions.slamStart;
    xEntFrame* frame = hero->frame;

    // The rise: 8.75 units a second falling linearly to 0 at 0.35 s.
    float previous = start.ACCELERATION * start.AIRTIME;
    // Over 0.35 s this is a slowing of 25 units a second each second, and the height is the
    // triangle under the speed: 8.75 * 0.35 / 2 = 1.53125.
    EXPECT_FLOAT_EQ(previous, 8.75f);
    float risen = 0.0f, t = 0.0f;
    // The transition is tried before each move. The limit of one second only ends the loop if the
    // fall never takes over, and the checks below then fail.
    while (Choose() == "SlamStart01" && t < 1.0f)
    {
        start.Move(&scene, kDt, frame);
        EXPECT_TRUE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
        // The height gained over the frame with the speed changing linearly.
        risen += 0.5f * (previous + frame->vel.y) * kDt;
        previous = frame->vel.y;
        t += kDt;
    }
    EXPECT_NEAR(risen, 1.53125f, 1e-3f);
    // The rise lasts 21 steps of 1/60 s. One step of slack allows for rounding in the summed time.
    EXPECT_NEAR(t, 0.35f, kDt + 1e-4f);
    ASSERT_EQ(StateName(), "SlamFall01") << "the fall takes over once the rise stops";

    // The fall: from -13, 30 units a second faster each second, held at -50.
    EXPECT_FLOAT_EQ(frame->vel.y, -13.0f);
    float last = frame->vel.y;
    bool held = false;
    // Each frame adds 0.5, so the 37 units from -13 to -50 take 74 frames, and the rest of the 120
    // check that the speed holds. Because 74 is whole, no frame is cut short by the limit, which
    // the full-step check below relies on.
    for (int i = 0; i < 120; ++i)
    {
        hero->actions.slamFall.Move(&scene, kDt, frame);
        EXPECT_TRUE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
        if (last > -50.0f)
        {
            EXPECT_NEAR(frame->vel.y, last - 30.0f * kDt, 1e-4f) << "frame " << i;
        }
        else
        {
            EXPECT_EQ(frame->vel.y, -50.0f) << "frame " << i;
            held = true;
        }
        last = frame->vel.y;
    }
    // Without this the test would pass even if the limit were never reached.
    EXPECT_TRUE(held);
    EXPECT_GE(last, -50.0f);
}

TEST_F(zQXPlayerSlamActionsTest, TheLandingGuardQueuesItsExplosionAndTheLandingEmptiesTheGooAndTellsTheLinksOnce)
{
    MakeHero();
    Give({"SlamFall01", "SlamLand01"}, 10);
    hero->gooState = eGoo_FilledWithGoo;
    // Any time above zero will do: it lets the check after the landing show that the time was
    // cleared.
    hero->hoseMode.fluidTimeLeft = 9.0f;
    hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
    Enter("SlamFall01");
    EXPECT_EQ(Choose(), "SlamFall01") << "in the air";
    // The guard has just failed in the air and still left an explosion, so the count is kept to
    // show that the landing's evaluation adds more.
    const size_t queued = explosions.explosions.size();
    EXPECT_GE(queued, 1u) << "every evaluation of the guard queues one";
    for (const auto& e : explosions.explosions)
    {
        EXPECT_EQ(e.source, hero);
        EXPECT_EQ(e.radius, 0.0f);
        EXPECT_EQ(e.npcDamage, 0.0f);
        EXPECT_EQ(e.hitSource, Sext::eHitSource::eHitSourcePLAYER_FLUID);
    }

    // Drops what entering the fall may have sent, so the counts below belong to the landing alone.
    PlayerTests::HeardEvents().clear();
    hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
    EXPECT_EQ(Choose(), "SlamLand01");
    EXPECT_GT(explosions.explosions.size(), queued);
    // Goo and fluid time go as the landing begins, while the event to the links waits for its end.
    EXPECT_EQ(hero->gooState, eGoo_NoGoo);
    EXPECT_EQ(hero->hoseMode.fluidTimeLeft, 0.0f);
    EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
    EXPECT_EQ(SpentEvents(), 0) << "not before the landing ends";
    EXPECT_EQ(PlayOn(), "Idle01");
    EXPECT_EQ(SpentEvents(), 1);

    // Cut short by defeat: still told once.
    PlayerTests::HeardEvents().clear();
    Enter("SlamLand01");
    // Changing the action directly ends the landing without its animation running out. The goo was
    // already emptied by the first landing, so the event does not depend on any being left.
    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_DEFEATED));
    EXPECT_EQ(SpentEvents(), 1);
}

} // namespace
} // namespace QXSlamActionsTests
