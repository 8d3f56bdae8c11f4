// The hero's walk, run, half turn and landing: walking into running by the
// walk cycle's time, the goo-filled hero who only walks, the run variants by
// power-up, happiness, enemies and the hub scene, the half turn's thresholds,
// rates and exact end, the landing's guard, and the transition lists these
// actions file.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Game/Frame/zSceneIDs.h"

namespace HeroActionTests {
namespace {

using Fixtures::StateTransitions;
using Fixtures::TransitionRow;

// Adds nothing to HeroActionsWorld. It is there because TEST_F takes the suite name from the
// fixture class, so the tests below register under a name of their own.
class zQXPlayerGroundActionsTest : public HeroActionsWorld
{
};

// The walk's own time picks the way into the run. At 0.5 and 0.8333 the hero enters Run01
// directly, 0.1 s in; at 0.3, 0.36667 and 0.9 it goes through RunStart01 from its beginning. The
// rows bracket the direct window, which opens after 0.36667 and closes between 0.8333 and 0.9.
TEST_F(zQXPlayerGroundActionsTest, AWalkBecomesARunThroughItsStartOrStraightIntoTheLoopByTheWalkCycle)
{
    MakeHero();
    Give({"Walk01"}, 12);
    Give({"Run01"}, 8);
    // A full stick asks for the run in each row, which leaves the walk time as the only thing that
    // differs.
    input.magnitude = 1.0f;
    const struct
    {
        float walkTime;
        const char* into;
        float startTime;
    } cases[] = {
        {0.3f, "RunStart01", 0.0f},   {0.36667f, "RunStart01", 0.0f}, {0.5f, "Run01", 0.1f},
        {0.8333f, "Run01", 0.1f},     {0.9f, "RunStart01", 0.0f},
    };
    for (const auto& c : cases)
    {
        Enter("Walk01", c.walkTime);
        // Stops the test if the walk does not sit at the requested time, since the state chosen
        // below would then prove nothing about that time.
        ASSERT_FLOAT_EQ(Layer().Time, c.walkTime);
        EXPECT_EQ(Choose(), c.into) << "walk time " << c.walkTime;
        // Choose has moved the layer on, so its time is now that of the run state: 0.1 for the
        // direct entry, 0 for the start.
        EXPECT_NEAR(Layer().Time, c.startTime, 1e-6f) << c.walkTime;
        EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_RUN) << c.walkTime;
    }

    // The direct entry blends over 0.13333334 s.
    Enter("Walk01", 0.5f);
    // The last row left the hero in RunStart01, so the walk is entered again at 0.5 and this
    // choice takes the direct transition whose blend is read below.
    Choose();
    // Asserted, not expected, because the next lines dereference the transition.
    ASSERT_NE(Layer().Tran, nullptr);
    // The layer holds the reciprocal of the blend time, so 0.13333334 s is about 7.5 here.
    EXPECT_NEAR(Layer().Tran->BlendRecip, 1.0f / 0.13333334f, 1e-3f);
    EXPECT_EQ(Layer().Tran->DestTime, 0.1f);
}

// The same full stick that makes a hero without goo run. The goo has to close both ways into the
// run, from idle and from the walk, while leaving the walk itself open up to the top of the stick.
TEST_F(zQXPlayerGroundActionsTest, AGooFilledHeroAtAFullStickOnlyWalks)
{
    MakeHero();
    hero->gooState = eGoo_FilledWithGoo;
    hero->hoseMode.fluidTimeLeft = zQXPlayerHoseMode::kFluidMax; // an empty hose would burst
    input.magnitude = 1.0f;
    Enter("Idle01");
    EXPECT_EQ(Choose(), "IdleMoveStart01") << "the idle's own start";
    EXPECT_EQ(PlayThroughEnd("IdleMoveStart01"), "Walk01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_WALK);
    // These times cover both entries of the previous test: 0.3 and 0.9 would give RunStart01 and
    // 0.5 would give Run01 if the hero had no goo.
    for (float time : {0.3f, 0.5f, 0.9f})
    {
        Enter("Walk01", time);
        EXPECT_EQ(Choose(), "Walk01") << "no run at walk time " << time;
    }
    auto& run = hero->actions.run;
    EXPECT_FALSE(run.RunCheck());
    // The lower limit is inclusive: exactly gooWalkStart walks, half of it does not.
    input.magnitude = hero->gooWalkStart;
    EXPECT_TRUE(hero->actions.walk.WalkCheck()) << "from the goo walk start up";
    input.magnitude = hero->gooWalkStart * 0.5f;
    EXPECT_FALSE(hero->actions.walk.WalkCheck());

    // Without goo the walk ends where the run starts.
    hero->gooState = eGoo_NoGoo;
    // At exactly normalRunStart the walk check fails and the run check passes, so the two ranges
    // meet with neither a gap nor an overlap at that value.
    input.magnitude = hero->normalRunStart;
    EXPECT_FALSE(hero->actions.walk.WalkCheck());
    EXPECT_TRUE(run.RunCheck());
}

// Friction alone switches between the slippery and the normal states here: 0.2 counts as slippery
// and 0.9 as firm. The same surface object is changed in place, so the hero sees the new ground at
// the next check without being given another pointer.
TEST_F(zQXPlayerGroundActionsTest, SlipperyGroundWalksAndRunsItsOwnWayAndFirmGroundReturns)
{
    MakeHero();
    Sext::SurfaceGamePlay surface{};
    surface.Friction = 0.2f;
    hero->pSurface = &surface;
    input.magnitude = 0.5f;
    EXPECT_EQ(PlayThroughEnd("IdleSlipperyMoveStart01"), "WalkSlippery01");
    surface.Friction = 0.9f;
    // Goes on from WalkSlippery01, where the line before left the hero, so this tests the way back
    // and not a fresh entry.
    EXPECT_EQ(Choose(), "Walk01") << "firm ground again";
    surface.Friction = 0.2f;
    input.magnitude = 1.0f;
    Enter("Run01");
    EXPECT_EQ(Choose(), "RunSlippery01");
    surface.Friction = 0.9f;
    EXPECT_EQ(Choose(), "Run01");
    // The hero holds a plain pointer to a local variable, which has to be dropped before the
    // surface goes out of scope.
    hero->pSurface = nullptr;
}

// Asks the six run checks directly for each mix of states, then lets the animation table choose
// once to show that it follows them.
TEST_F(zQXPlayerGroundActionsTest, TheRunVariantFollowsPowerupHappinessEnemiesAndTheHubScene)
{
    MakeHero();
    auto& run = hero->actions.run;
    input.magnitude = 1.0f;
    Sext::SurfaceGamePlay firm{};
    firm.Friction = 0.9f;
    Sext::SurfaceGamePlay slippery{};
    slippery.Friction = 0.2f;
    // Power-ups differ in what they override. With happy and a nearby enemy, no power-up gives
    // brave but Tumbelbuff gives normal. Spin answers normal only while the happiness is normal;
    // with happy, none of the six checks answers.
    const struct
    {
        QXPowerupState powerup;
        QXHappinessState happiness;
        QXEnemyState enemies;
        bool hub, onIce;
        const char* variant; // "" when no run variant answers
    } cases[] = {
        {ePowerup_None, eHappy_Normal, eEnemy_None, false, false, "normal"},
        {ePowerup_None, eHappy_Happy, eEnemy_None, false, false, "happy"},
        {ePowerup_None, eHappy_Happier, eEnemy_None, false, false, "happier"},
        {ePowerup_None, eHappy_Happy, eEnemy_Nearby, false, false, "brave"},
        {ePowerup_None, eHappy_Happy, eEnemy_Nearby, true, false, "happy"}, // no brave run in the hub
        {ePowerup_None, eHappy_Normal, eEnemy_AllDefeated, false, false, "success"},
        {ePowerup_None, eHappy_Normal, eEnemy_ForcedSuccess, true, false, "success"}, // still in the hub
        {ePowerup_None, eHappy_Happier, eEnemy_Nearby, false, true, "slippery"},
        {ePowerup_Tumbelbuff, eHappy_Happier, eEnemy_None, false, true, "slippery"},
        {ePowerup_Spin, eHappy_Normal, eEnemy_Nearby, false, false, "normal"},
        {ePowerup_Hammer, eHappy_Normal, eEnemy_AllDefeated, false, false, "normal"},
        {ePowerup_Puck, eHappy_Normal, eEnemy_None, false, true, "normal"}, // no slippery run either
        {ePowerup_Invincibility, eHappy_Happier, eEnemy_None, false, false, "normal"},
        {ePowerup_Tumbelbuff, eHappy_Happy, eEnemy_Nearby, false, false, "normal"},
        {ePowerup_Spin, eHappy_Happy, eEnemy_None, false, false, ""},
    };
    for (const auto& c : cases)
    {
        // The power-up and its look are kept equal, so no row depends on which of the two a check
        // reads.
        hero->powerupState = hero->powerupModelState = c.powerup;
        hero->happinessState = c.happiness;
        hero->nearbyEnemyState = c.enemies;
        // The other value only has to differ from kSceneIDHub.
        scene.sceneID = c.hub ? kSceneIDHub : 0x54455354;
        hero->pSurface = c.onIce ? &slippery : &firm;
        std::string chosen;
        // Built inside the loop, after the hero's state is set, because the checks run while the
        // array is initialised.
        const struct
        {
            const char* name;
            bool answers;
        } variants[] = {{"normal", run.RunRegularNormalCheck()}, {"happy", run.RunRegularHappyCheck()},
                        {"happier", run.RunRegularHappierCheck()}, {"slippery", run.RunSlipperyCheck()},
                        {"brave", run.RunBraveCheck()},           {"success", run.RunSuccessCheck()}};
        for (const auto& v : variants)
        {
            // Joins the names of all the variants that answer. Two answering at once would give
            // something like "happy+brave" and fail, so each row also proves that the variants
            // exclude one another.
            if (v.answers)
                chosen += chosen.empty() ? v.name : std::string("+") + v.name;
        }
        EXPECT_EQ(chosen, c.variant) << "power-up " << c.powerup << ", happiness " << c.happiness << ", enemies "
                                     << c.enemies << (c.hub ? ", hub" : "") << (c.onIce ? ", ice" : "");
    }
    hero->pSurface = nullptr;

    // The table chooses the start of the variant.
    hero->powerupState = hero->powerupModelState = ePowerup_None;
    hero->happinessState = eHappy_Normal;
    hero->nearbyEnemyState = eEnemy_Nearby;
    scene.sceneID = 0x54455354;
    EXPECT_EQ(PlayThroughEnd("IdleMoveStart01"), "RunBraveStart01");
}

// The check compares the hero's facing with the stick's world direction and, when it accepts,
// leaves that direction in targetVector for Move to turn toward.
TEST_F(zQXPlayerGroundActionsTest, AHalfTurnStartsAtItsThresholdNeverOnAReleasedStickOrWithAPowerup)
{
    MakeHero();
    auto& turn = hero->actions.turn180;
    // The stick (x, y) is (-x, 0, y) in the world under this camera; the hero faces +z.
    const auto stickAt = [&](float dot) {
        // The square root makes the direction a unit vector. Its y becomes world z, and the hero
        // faces +z, so the dot product with the facing is exactly the value passed in: -0.5 puts
        // the stick 120 degrees away.
        input.direction = {std::sqrt(1.0f - dot * dot), dot};
        input.magnitude = 1.0f;
    };
    // Both thresholds are inclusive. Without goo -0.5 turns and -0.49 does not; filled with goo
    // the stick must point further back, about 141 degrees, so -0.7777778 turns while -0.77 and
    // -0.5 do not.
    const struct
    {
        QXGooFilledState goo;
        float dot;
        bool turns;
    } cases[] = {
        {eGoo_NoGoo, -0.5f, true},           {eGoo_NoGoo, -0.49f, false},       {eGoo_NoGoo, -1.0f, true},
        {eGoo_FilledWithGoo, -0.7777778f, true}, {eGoo_FilledWithGoo, -0.77f, false},
        {eGoo_FilledWithGoo, -0.5f, false},
    };
    for (const auto& c : cases)
    {
        hero->gooState = c.goo;
        stickAt(c.dot);
        // Cleared so that a target left by an earlier row cannot satisfy the length check.
        turn.targetVector = {};
        EXPECT_EQ(turn.Turn180Check(), c.turns) << c.goo << " " << c.dot;
        if (c.turns)
        {
            EXPECT_NEAR(turn.targetVector.length(), 1.0f, 1e-6f) << "the target is the stick's direction, unit";
        }
    }
    hero->gooState = eGoo_NoGoo;

    // A released stick never starts it, whatever the facing.
    input.direction = {0.0f, 0.0f};
    input.magnitude = 0.0f;
    for (const xVec3 at : {xVec3{0, 0, 1}, xVec3{0, 0, -1}, xVec3{1, 0, 0}})
    {
        hero->Model()->Mat.at = at;
        EXPECT_FALSE(turn.Turn180Check());
    }
    // Faces +z again, which stickAt relies on.
    hero->Model()->Mat.at = {0, 0, 1};

    // Quicksand, any power-up or look: no half turn.
    stickAt(-1.0f);
    // Only the look is set, which is enough to refuse the turn.
    hero->powerupModelState = ePowerup_HitByHammer;
    EXPECT_FALSE(turn.Turn180Check());
    hero->powerupModelState = ePowerup_None;
    Sext::SurfaceGamePlay sand{};
    sand.SurfaceType = QX_SURFACE_QUICKSAND;
    // Full friction keeps the ground from being slippery, so the surface type is what refuses the
    // turn.
    sand.Friction = 1.0f;
    hero->pSurface = &sand;
    EXPECT_FALSE(turn.Turn180Check());
    hero->pSurface = nullptr;

    // From a walk the table enters it, and it walks on only once turned.
    input.magnitude = 0.5f;
    Enter("Walk01");
    EXPECT_EQ(Choose(), "Turn180");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_TURN_180);
    EXPECT_FALSE(turn.turn180Done);
    // Only the direction is cleared. The magnitude stays at 0.5, so a walk is still asked for and
    // turn180Done alone holds it back.
    input.direction = {0.0f, 0.0f};
    EXPECT_EQ(Choose(), "Turn180") << "not turned yet";
    turn.turn180Done = true;
    EXPECT_EQ(Choose(), "Walk01");
}

// With steps of 0.1 s the 170 degrees take 72 + 72 + 26 without goo, three frames, and four times
// 36 plus 26 with goo, five frames. The last step must be cut to the 26 that remain, or the hero
// would swing past the target.
TEST_F(zQXPlayerGroundActionsTest, AHalfTurnTurnsAtItsRateAndItsLastStepLandsExactlyOnTheTarget)
{
    MakeHero();
    for (const bool goo : {false, true})
    {
        // The first pass leaves the hero turned round, so the facing and the frame's rotation
        // start over for the second.
        hero->Model()->Mat.left = {1, 0, 0};
        hero->Model()->Mat.at = {0, 0, 1};
        hero->gooState = goo ? eGoo_FilledWithGoo : eGoo_NoGoo;
        auto& turn = hero->actions.turn180;
        xEntFrame* frame = hero->frame;
        frame->rot.axis = {0, 1, 0};
        frame->rot.angle = 0.0f;
        // 170 degrees round to the hero's left (+x).
        const float angle = 170.0f * PI / 180.0f;
        // The camera negates x, so this stick points to (sin, 0, cos) in the world, toward +x. The
        // cosine of 170 degrees is about -0.98, past both thresholds.
        input.direction = {-std::sin(angle), std::cos(angle)};
        input.magnitude = 1.0f;
        // Passing through idle makes the second pass begin the half turn afresh, since the first
        // one ended in it.
        Enter("Idle01");
        Enter("Turn180");
        ASSERT_TRUE(turn.Turn180Check());
        EXPECT_FALSE(turn.turn180Done) << "Begin clears it";
        const float rate = (goo ? 360.0f : 720.0f) * PI / 180.0f;
        float turned = 0.0f;
        int frames = 0;
        // The frame limit keeps a turn that never finishes from hanging the test.
        while (!turn.turn180Done && frames < 20)
        {
            // Cleared before each Move so that the flag and the angle read below come from this
            // step alone.
            frame->mode = 0;
            frame->drot.angle = 0.0f;
            turn.Move(&scene, 0.1f, frame);
            const float step = frame->drot.angle;
            EXPECT_TRUE(frame->mode & XENT_FRAME_ROT);
            if (!turn.turn180Done)
            {
                EXPECT_NEAR(step, rate * 0.1f, 1e-5f) << "frame " << frames;
            }
            else
            {
                EXPECT_NEAR(step, angle - turned, 1e-4f) << "the last step is what remains";
            }
            turned += step;
            // Carries the step into the model's matrix, the facing that the next Move measures
            // from. Without it the remaining angle would not shrink.
            xEntRotationToMatrix(frame, &hero->Model()->Mat);
            ++frames;
        }
        EXPECT_EQ(frames, goo ? 5 : 3);
        EXPECT_TRUE(turn.turn180Done);
        EXPECT_NEAR(hero->Model()->Mat.at.dot(turn.targetVector), 1.0f, 1e-5f) << "on the target";
        EXPECT_TRUE(turn.Turn180DoneCheck());
    }
}

// Rounding can push the dot product of two unit vectors just above 1, where an arc cosine gives
// NaN. Move must treat that as already facing the target.
TEST_F(zQXPlayerGroundActionsTest, ATurnFacingItsTargetTakesNoStepAndMeetsNoNaN)
{
    MakeHero();
    auto& turn = hero->actions.turn180;
    // A unit target whose dot product with the facing rounds above 1.
    hero->Model()->Mat.at = {0.6f, 0.0f, 0.8f};
    turn.targetVector = {0.6f, 0.0f, 0.8f};
    turn.targetVector *= 1.0000001f;
    // Guards the premise: if the product did not exceed 1 the test would pass without reaching the
    // case it is meant for.
    ASSERT_GT(hero->Model()->Mat.at.dot(turn.targetVector), 1.0f);
    Enter("Turn180");
    hero->frame->drot.angle = 0.0f;
    turn.Move(&scene, 0.1f, hero->frame);
    // A NaN compares unequal to everything, so this also fails if one reached the angle.
    EXPECT_EQ(hero->frame->drot.angle, 0.0f);
    EXPECT_TRUE(turn.turn180Done);
}

TEST_F(zQXPlayerGroundActionsTest, LandingEndsTheDoubleJumpAndWalkingOnTheFloorToo)
{
    MakeHero();
    // Both flags start opposite to what the landing should leave, so each expectation needs a real
    // change.
    hero->canDoubleJump = true;
    hero->canSpinGlide = false;
    Enter("LandIdle01");
    EXPECT_FALSE(hero->canDoubleJump);
    EXPECT_TRUE(hero->canSpinGlide);

    // Walking or running clears it only on the floor.
    for (const char* state : {"Walk01", "RunStart01"})
    {
        hero->canDoubleJump = true;
        hero->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
        // Idle comes first so that the walk or run is begun again each time, as it is the
        // beginning that clears the flag.
        Enter("Idle01");
        Enter(state);
        EXPECT_TRUE(hero->canDoubleJump) << state << " in the air";
        hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
        Enter("Idle01");
        Enter(state);
        EXPECT_FALSE(hero->canDoubleJump) << state;
    }

    // A landing jumps on unless the hero is in goo.
    Enter("LandIdle01");
    EXPECT_EQ(zPlayerLandQX::anNotFluidCheck(nullptr, &Layer(), nullptr), 1u);
    // Draining counts as being in goo too, not just being filled.
    hero->gooState = eGoo_DrainingGoo;
    EXPECT_EQ(zPlayerLandQX::anNotFluidCheck(nullptr, &Layer(), nullptr), 0u);
}

// --- Transition lists -----------------------------------------------------------------

// Within a priority the first transition filed leads; the later ones follow
// it newest first. The jumps and falls are filed after a state's own links.
TEST_F(zQXPlayerGroundActionsTest, TheWalkAndRunStatesFileTheirTransitionsInOrder)
{
    MakeHero();
    const std::vector<TransitionRow> runEntries = {
        {"RunSuccessStart01", 1000, true}, {"RunBraveStart01", 1000, true}, {"RunSlipperyStart01", 1000, true},
        {"RunHappierStart01", 1000, true}, {"RunHappyStart01", 1000, true}, {"RunStart01", 1000, true}};
    const std::vector<TransitionRow> airborne = {{"JumpStartMoving01", 1010, true},
                                                 {"FallMoving01", 1000, true},
                                                 {"FallIdle01", 1000, true},
                                                 {"JumpStartIdle01", 1000, true}};
    // Joins the parts in the order given, which matters because the expected lists are compared
    // row by row.
    const auto rows = [](std::initializer_list<std::vector<TransitionRow>> parts) {
        std::vector<TransitionRow> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };

    // The walk: its stop, the half turn, the direct run loop, the run's
    // starts, the slippery walk.
    EXPECT_EQ(Locomotion("Walk01"),
              (StateTransitions{true,
                                rows({airborne,
                                      {{"WalkStop01", 1000, true}, {"Turn180", 1000, true}, {"Run01", 1000, true}},
                                      runEntries,
                                      {{"WalkSlippery01", 1000, true}}}),
                                {}}));
    // Differs from the walk in its own links only: Walk01 takes the place of the stop, and there
    // is no direct entry to Run01, so a run from here goes through a start.
    EXPECT_EQ(Locomotion("WalkStop01"),
              (StateTransitions{true,
                                rows({airborne,
                                      {{"Walk01", 1000, true}, {"Turn180", 1000, true}},
                                      runEntries,
                                      {{"WalkSlippery01", 1000, true}}}),
                                {}}));

    // The run loop: its stop, the walk at 0.4 s, the half turn, then its links
    // to the other variants.
    const std::vector<TransitionRow> walkEntries = {{"WalkSlippery01", 1000, true}, {"Walk01", 1000, true}};
    // The loop links to the other variants' loops, not to their starts, so a change of variant in
    // mid-run does not play a start again.
    EXPECT_EQ(Locomotion("Run01"),
              (StateTransitions{true,
                                rows({airborne,
                                      {{"RunStop01", 1000, true}},
                                      walkEntries,
                                      {{"Turn180", 1000, true},
                                       {"RunHappier01", 1000, true},
                                       {"RunHappy01", 1000, true},
                                       {"RunSuccess01", 1000, true},
                                       {"RunBrave01", 1000, true},
                                       {"RunSlippery01", 1000, true}}}),
                                {}}));
    // A stop leads back to its own loop first, and lists Run01 among the other variants in place
    // of itself.
    EXPECT_EQ(Locomotion("RunSlipperyStop01"),
              (StateTransitions{true,
                                rows({airborne,
                                      {{"RunSlippery01", 1000, true}},
                                      walkEntries,
                                      {{"Turn180", 1000, true},
                                       {"RunSuccess01", 1000, true},
                                       {"RunBrave01", 1000, true},
                                       {"RunHappier01", 1000, true},
                                       {"RunHappy01", 1000, true},
                                       {"Run01", 1000, true}}}),
                                {}}));

    // A start runs into its loop when it ends.
    EXPECT_EQ(Locomotion("RunBraveStart01").defaults, (std::vector<TransitionRow>{{"RunBrave01", 1000, false}}));
    // The only default, and unconditional, so the start cannot end anywhere but in its loop.
    EXPECT_EQ(Locomotion("RunStart01").defaults, (std::vector<TransitionRow>{{"Run01", 1000, false}}));
}

TEST_F(zQXPlayerGroundActionsTest, TheHalfTurnAndTheLandingsFileTheirTransitionsInOrder)
{
    MakeHero();
    const std::vector<TransitionRow> runEntries = {
        {"RunSuccessStart01", 1000, true}, {"RunBraveStart01", 1000, true}, {"RunSlipperyStart01", 1000, true},
        {"RunHappierStart01", 1000, true}, {"RunHappyStart01", 1000, true}, {"RunStart01", 1000, true}};
    std::vector<TransitionRow> turn = {{"JumpStartMoving01", 1010, true}, {"FallMoving01", 1000, true},
                                       {"FallIdle01", 1000, true},        {"JumpStartIdle01", 1000, true}};
    turn.insert(turn.end(), runEntries.begin(), runEntries.end());
    turn.push_back({"WalkSlippery01", 1000, true});
    turn.push_back({"Walk01", 1000, true});
    // The empty defaults mean that the end of the animation leads nowhere by itself; the half turn
    // is left only through a condition, such as the finished turn for the walk.
    EXPECT_EQ(Locomotion("Turn180"), (StateTransitions{true, turn, {}}));

    // A landing leaves by jumping or, at its end, into idle, run or walk.
    std::vector<TransitionRow> landDefaults = {{"WalkSlippery01", 1001, true}, {"Walk01", 1001, true}};
    landDefaults.insert(landDefaults.end(), runEntries.begin(), runEntries.end());
    // The copied run rows carry 1000 from the other list, while a landing files its exits at 1001.
    for (TransitionRow& row : landDefaults)
        row.priority = 1001;
    const StateTransitions land{true, {{"JumpStartMoving01", 1010, true}, {"JumpStartIdle01", 1000, true}},
                                landDefaults};
    // The four landings share one expected list, so a link added to just one of them fails here.
    for (const char* state : {"LandIdle01", "LandMoving01", "LandDoubleJumpMoving01", "LandSprBoIdle01"})
        EXPECT_EQ(Locomotion(state), land) << state;
}

} // namespace
} // namespace HeroActionTests
