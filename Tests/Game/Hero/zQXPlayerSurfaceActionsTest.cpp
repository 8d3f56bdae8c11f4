// The hero on candy and in quicksand: the plain and buffed candy forms and
// their hand-overs on leaving and re-entering candy, the buffed form taken on
// candy keeping the plain states, the attacks of the buffed idle and wade
// only; the quicksand jump's threshold, its exact lift over a quarter second
// whatever the frame times, no second jump inside it, its refusal with any
// power-up and its fixed entry.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Core/x/xStrHash.h"
#include "Game/Combat/zCombat.h"

namespace HeroActionTests {
namespace {

class zQXPlayerSurfaceActionsTest : public HeroActionsWorld
{
protected:
    void TearDown() override
    {
        if (hero)
            hero->pSurface = nullptr;
        HeroActionsWorld::TearDown();
    }
    // The hero stands on ground of a surface type (0: none).
    void StandOn(uint32_t surfaceType)
    {
        ground.SurfaceType = surfaceType;
        ground.Friction = 1.0f;
        hero->pSurface = surfaceType ? &ground : nullptr;
    }
    Sext::SurfaceGamePlay ground{};
};

TEST_F(zQXPlayerSurfaceActionsTest, CandyIsEnteredInTheHerosFormAndLeavingOrReturningMidwayHandsOverAtOnce)
{
    MakeHero();
    const struct
    {
        QXPowerupState powerup;
        const char *getOn, *getOff;
    } forms[] = {{ePowerup_None, "CandyGetOn", "CandyGetOff"},
                 {ePowerup_Tumbelbuff, "CandyBuffGetOn", "CandyBuffGetOff"}};
    for (const auto& f : forms)
    {
        SCOPED_TRACE(f.getOn);
        hero->powerupState = hero->powerupModelState = f.powerup;
        StandOn(0);
        Enter("Idle01");
        StandOn(QX_SURFACE_CANDY);
        EXPECT_EQ(Choose(), f.getOn) << "from idle onto candy";
        EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_CANDY);
        EXPECT_EQ(Choose(), f.getOn) << "stays while on candy";
        // Once the entry's blend is over (the hand-overs wait for it).
        Enter(f.getOn);
        StandOn(0);
        EXPECT_EQ(Choose(), f.getOff) << "off the candy during the get-on: straight to the get-off";
        Enter(f.getOff);
        StandOn(QX_SURFACE_CANDY);
        EXPECT_EQ(Choose(), f.getOn) << "back on during the get-off: the get-on of the same form";
    }
    hero->powerupState = hero->powerupModelState = ePowerup_None;
}

TEST_F(zQXPlayerSurfaceActionsTest, TheBuffedFormTakenOnCandyKeepsThePlainStatesUntilTheHeroLeaves)
{
    MakeHero();
    StandOn(QX_SURFACE_CANDY);
    Enter("CandyIdle");
    hero->powerupState = hero->powerupModelState = ePowerup_Tumbelbuff;
    StandOn(0);
    EXPECT_EQ(Choose(), "CandyGetOff");
    Enter("CandyGetOff");
    StandOn(QX_SURFACE_CANDY);
    EXPECT_EQ(Choose(), "CandyGetOn") << "not the buffed get-on";
    input.magnitude = 0.5f;
    EXPECT_EQ(PlayThroughEnd("CandyGetOn"), "CandyWalk") << "the plain wade";

    // Stepped off: the get-off hands over to the ground, and the next step on
    // candy is buffed.
    StandOn(0);
    input.magnitude = 0.0f;
    PlayThroughEnd("CandyGetOff");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE);
    StandOn(QX_SURFACE_CANDY);
    EXPECT_EQ(Choose(), "CandyBuffGetOn");
    hero->powerupState = hero->powerupModelState = ePowerup_None;
}

TEST_F(zQXPlayerSurfaceActionsTest, OnlyTheBuffedIdleAndWadeCarryTheCandyAttacks)
{
    MakeHero();
    const struct
    {
        const char* state;
        bool attacks;
    } states[] = {{"CandyGetOn", false},     {"CandyIdle", false},     {"CandyWalk", false},
                  {"CandyGetOff", false},    {"CandyBuffGetOn", false}, {"CandyBuffIdle", true},
                  {"CandyBuffWalk", true},   {"CandyBuffGetOff", false}};
    for (const auto& s : states)
    {
        const xAnimState* state = State(s.state);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ((state->UserFlags & zCombat::kStateContinuesAttack) != 0, s.attacks) << s.state;
        EXPECT_EQ(state->UserFlags & zCombat::kStateStartsAttack, 0u) << s.state;
    }

    // The two entries: a second's grace before the same foe is hit again,
    // so a foe against the buffed hero takes 1 a second.
    zCombatAttack table[22];
    hero->actions.candy.AddAttacks(table, 68, 79);
    for (int index : {18, 19})
    {
        const zCombatAttack& a = table[index];
        EXPECT_EQ(a.state, xStrHash(index == 18 ? "CandyBuffIdle" : "CandyBuffWalk"));
        EXPECT_EQ(a.attackStart, 0.0f);
        EXPECT_EQ(a.attackEnd, 3.0f);
        EXPECT_EQ(a.attackRadius, 0.5f);
        EXPECT_EQ(a.damage, 1.0f);
        EXPECT_EQ(a.source, Sext::eHitSource::eHitSourceTUMBELBUFF_CANDY);
        EXPECT_EQ(a.flags, zCombatAttack_HitsExpire);
        EXPECT_EQ(a.impact, 1.0f);
        EXPECT_EQ(a.hitBones[0].bone, 68);
        EXPECT_EQ(a.hitBones[1].bone, 79);
        EXPECT_LE(a.hitBones[0].radius, 0.0f) << "the attack's radius";
        EXPECT_EQ(a.hitBones[2].bone, kNoHitBone);
    }
}

TEST_F(zQXPlayerSurfaceActionsTest, CandyOffersNoJumpAttackOrPowerupAndHandsOverToTheGroundOnlyFromItsGetOffs)
{
    MakeHero();
    for (const char* name : {"CandyGetOn", "CandyIdle", "CandyBuffWalk"})
    {
        const Fixtures::StateTransitions lists = Locomotion(name);
        EXPECT_TRUE(lists.list.empty() && lists.defaults.empty()) << name << " hands over to no locomotion";
    }
    for (const char* name : {"CandyGetOff", "CandyBuffGetOff"})
    {
        const Fixtures::StateTransitions lists = Locomotion(name);
        EXPECT_TRUE(lists.list.empty()) << name;
        EXPECT_FALSE(lists.defaults.empty()) << name << " ends into walking or running";
    }
}

// --- Quicksand ---------------------------------------------------------------------------

TEST_F(zQXPlayerSurfaceActionsTest, TheQuicksandJumpNeedsASinkOf027AndNoPowerupOrLook)
{
    MakeHero();
    StandOn(QX_SURFACE_QUICKSAND);
    const struct
    {
        float sink;
        QXPowerupState powerup, look;
        bool jumps;
    } cases[] = {
        {0.26f, ePowerup_None, ePowerup_None, false},
        {0.27f, ePowerup_None, ePowerup_None, true},
        {0.5f, ePowerup_None, ePowerup_None, true},
        {0.5f, ePowerup_Tumbelbuff, ePowerup_Tumbelbuff, false},
        {0.5f, ePowerup_Spin, ePowerup_None, false},
        {0.5f, ePowerup_Hammer, ePowerup_Hammer, false},
        {0.5f, ePowerup_Puck, ePowerup_Puck, false},
        {0.5f, ePowerup_Invincibility, ePowerup_Invincibility, false},
        {0.5f, ePowerup_None, ePowerup_HitByHammer, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sink " << c.sink << ", power-up " << c.powerup << ", look " << c.look);
        hero->powerupState = c.powerup;
        hero->powerupModelState = c.look;
        Enter("QuicksandStuckIdle");
        hero->quicksandSinkDistance = c.sink;
        input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
        // A press the quicksand jump refuses is left to the ordinary jump.
        EXPECT_EQ(Choose(), c.jumps ? "QuicksandJump" : "JumpStartIdle01");
        EXPECT_EQ(hero->quicksandSinkDistance, c.sink) << "nothing lifted yet";
        input.pressed = ~0u;
    }
    hero->powerupState = hero->powerupModelState = ePowerup_None;

    // With a Classic controller only its B jumps.
    hero->quicksandSinkDistance = 0.3f;
    input.classic = true;
    Enter("QuicksandStuckIdle");
    input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    EXPECT_EQ(Choose(), "QuicksandStuckIdle");
    Enter("QuicksandStuckIdle");
    input.pressed = zPlayerInputNS::MISCACTION_B;
    EXPECT_EQ(Choose(), "QuicksandJump");
    input.classic = false;
    input.pressed = ~0u;
}

TEST_F(zQXPlayerSurfaceActionsTest, AJumpLiftsExactly027WithinAQuarterSecondWhateverTheFrameTimesAndOnlyOnce)
{
    MakeHero();
    StandOn(QX_SURFACE_QUICKSAND);
    auto& jump = hero->actions.quicksandJump;
    Enter("QuicksandStuckIdle");
    hero->quicksandSinkDistance = 0.4f;
    input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    ASSERT_EQ(Choose(), "QuicksandJump");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_QUICKSAND_JUMP);

    float elapsed = 0.0f;
    int frame = 0;
    while (jump.time < zQXPlayerQuicksandJump::kDuration && frame < 100)
    {
        const float dt = frame % 2 ? 1.0f / 120.0f : 1.0f / 30.0f;
        jump.Move(&scene, dt, hero->frame);
        elapsed += dt;
        ++frame;
        EXPECT_EQ(zQXPlayerQuicksandJump::anQXQuicksandApexCheck(nullptr, &Layer(), nullptr) != 0,
                  jump.time >= 0.25f);
        if (jump.time >= 0.25f)
            break;
        // A second press inside the quarter second starts nothing new.
        const float time = jump.time;
        EXPECT_EQ(Choose(), "QuicksandJump");
        EXPECT_EQ(jump.time, time);
    }
    EXPECT_LT(elapsed, 0.25f + 1.0f / 30.0f) << "done in the frame that reaches the quarter second";
    EXPECT_NEAR(hero->quicksandSinkDistance, 0.4f - 0.27f, 1e-4f);
    jump.Move(&scene, 1.0f / 30.0f, hero->frame);
    EXPECT_NEAR(hero->quicksandSinkDistance, 0.4f - 0.27f, 1e-4f) << "no more after the quarter second";

    // At the apex, still in quicksand: stuck again, and a press starts another.
    input.pressed = ~0u;
    EXPECT_EQ(Choose(), "QuicksandStuckIdle");
    hero->quicksandSinkDistance = 0.3f;
    input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    EXPECT_EQ(Choose(), "QuicksandJump");
    EXPECT_EQ(jump.time, 0.0f);
    EXPECT_NEAR(jump.distance, 0.3f, 1e-6f);
    input.pressed = ~0u;
}

TEST_F(zQXPlayerSurfaceActionsTest, TheQuicksandJumpsEntryIsFixedAtPriority1015AndItsExitsFollowTheSand)
{
    MakeHero();
    const xAnimState* stuck = State("QuicksandStuckIdle");
    ASSERT_NE(stuck, nullptr);
    bool found = false;
    for (const xAnimTransitionList* l = stuck->List; l; l = l->Next)
    {
        const xAnimTransition* tran = l->T;
        if (!tran->Dest || std::string(tran->Dest->Name) != "QuicksandJump")
            continue;
        found = true;
        EXPECT_EQ(tran->Priority, 1015);
        EXPECT_NEAR(tran->BlendRecip, 1.0f / 0.15f, 1e-3f);
        EXPECT_EQ(tran->UserFlags, 0u) << "the request's user flags";
        EXPECT_EQ(tran->Flags, 0u);
    }
    EXPECT_TRUE(found);

    // Out of the sand during the jump: to the ground; a new sink follows the update.
    StandOn(QX_SURFACE_QUICKSAND);
    Enter("QuicksandStuckIdle");
    hero->quicksandSinkDistance = 0.3f;
    input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    ASSERT_EQ(Choose(), "QuicksandJump");
    Enter("QuicksandJump"); // the blend over
    input.pressed = ~0u;
    StandOn(0);
    Choose();
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE);
}

TEST_F(zQXPlayerSurfaceActionsTest, StuckInQuicksandTheHeroStandsOrWadesByTheStick)
{
    MakeHero();
    StandOn(QX_SURFACE_QUICKSAND);
    Enter("Idle01");
    EXPECT_EQ(Choose(), "QuicksandStuckIdle");
    // Each hand-over once the last blend is over.
    input.magnitude = 0.5f;
    EXPECT_EQ(Choose(), "QuicksandStuckIdle") << "held while blending";
    Enter("QuicksandStuckIdle");
    EXPECT_EQ(Choose(), "QuicksandStuckWalk");
    Enter("QuicksandStuckWalk");
    input.magnitude = 0.0f;
    EXPECT_EQ(Choose(), "QuicksandStuckIdle");
    Enter("QuicksandStuckIdle");
    StandOn(0);
    Choose();
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE);
}

} // namespace
} // namespace HeroActionTests
