// The hero's jump, double jump, fall and heavy landing: the rising
// velocities of the normal and the goo-filled jump, the float after the apex
// and the frame that crosses it, the apex check, the jump's guards (the
// coyote window, the hub scene, an NPC entity underfoot, the Classic
// controller's button), one double jump a jump and none after a goo jump, the
// apexes and the fall's pull through the hero's proxy on a real floor, the
// high fall, the landings by the stick, and the transition lists.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Game/Frame/zSceneIDs.h"

#include <algorithm>

namespace HeroActionTests {
namespace {

using Fixtures::StateTransitions;
using Fixtures::TransitionRow;

class zQXPlayerAirActionsTest : public HeroActionsWorld
{
protected:
    // The hero takes off from idle into `state`, leaving the floor.
    void TakeOff(const char* state = "JumpStartIdle01")
    {
        Enter("Idle01");
        Enter(state);
        hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
    }
    // One frame of `action`'s motion: the vertical velocity it leaves and the
    // momentumless velocity it imparted.
    struct Frame
    {
        float vy;
        float floatUp;
    };
    Frame Step(zPlayerAction& action, float dt)
    {
        hero->ClearMomentumlessVelocity();
        action.Move(&scene, dt, hero->frame);
        return {hero->frame->vel.y, hero->accumulatedExternalMomentumlessVelocity.y};
    }
};

TEST_F(zQXPlayerAirActionsTest, TheJumpRisesByItsCurveWithGravitySuspendedThenFloats)
{
    MakeHero();
    auto& jump = hero->actions.jump;
    const struct
    {
        QXGooFilledState goo;
        std::vector<float> rising; // the vertical velocity of each frame of 0.1 s
    } cases[] = {
        {eGoo_NoGoo, {5.0f, 5.0f, 3.75f}},
        {eGoo_FilledWithGoo, {3.75f, 3.75f, 3.28125f, 2.34375f, 1.40625f}},
    };
    for (const auto& c : cases)
    {
        hero->gooState = c.goo;
        TakeOff();
        ASSERT_EQ(hero->CurrentActionID(), QX_ACTION_JUMP);
        for (size_t i = 0; i < c.rising.size(); ++i)
        {
            const Frame f = Step(jump, 0.1f);
            EXPECT_NEAR(f.vy, c.rising[i], 1e-4f) << "goo " << c.goo << ", frame " << i + 1;
            EXPECT_EQ(f.floatUp, 0.0f);
            EXPECT_TRUE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
            EXPECT_FALSE(jump.ApexCheck());
        }
        // The apex: gravity works again (the control step ends its
        // suspension) and the float grows with the time past the apex.
        float before = hero->frame->vel.y;
        Frame f = Step(jump, 0.1f);
        EXPECT_TRUE(jump.ApexCheck()) << c.goo;
        EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
        EXPECT_NEAR(f.floatUp, 0.0f, 1e-5f);
        EXPECT_NEAR(f.vy, before - 30.0f * 0.1f, 1e-4f) << "the curve no longer sets it";
        before = f.vy;
        f = Step(jump, 0.1f);
        EXPECT_NEAR(f.floatUp, jump.scaleJump * jump.Jump_Float * 0.1f, 1e-5f) << c.goo;
        EXPECT_NEAR(f.vy, before - 30.0f * 0.1f + f.floatUp, 1e-4f);
        EXPECT_NEAR(jump.GetY(jump.Jump_Time_Total) - jump.y, jump.Jump_Height, 1e-5f);

        // The jump's end lifts a suspension still in force.
        hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
        Enter("FallIdle01");
        EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
    }
    hero->gooState = eGoo_NoGoo;
}

TEST_F(zQXPlayerAirActionsTest, TheRisingHeroIsNotFallingAndCountsAfterTheApex)
{
    MakeHero();
    auto& jump = hero->actions.jump;
    TakeOff();
    hero->fallingTime = 0.3f;
    jump.time = 0.39f;
    jump.UpdateFall(0.1f);
    EXPECT_EQ(hero->fallingTime, 0.0f) << "held while rising";
    jump.time = 0.4f;
    jump.UpdateFall(0.1f);
    EXPECT_NEAR(hero->fallingTime, 0.1f, 1e-6f) << "off the floor it counts after the apex";
}

TEST_F(zQXPlayerAirActionsTest, AFrameThatCrossesTheApexFloatsAndNoFrameTimeKeepsTheVelocity)
{
    MakeHero();
    auto& jump = hero->actions.jump;
    TakeOff();
    Step(jump, 0.15f);
    const Frame second = Step(jump, 0.15f);
    EXPECT_NEAR(second.vy, (jump.GetY(0.3f) - jump.GetY(0.15f)) / 0.15f, 1e-4f);
    const Frame crossing = Step(jump, 0.15f); // 0.45 s: past the apex at 0.4 s
    EXPECT_NEAR(crossing.floatUp, 0.05f, 1e-5f);
    EXPECT_NEAR(crossing.vy, second.vy + 0.05f - 30.0f * 0.15f, 1e-4f) << "the float and gravity, no curve";

    // No frame time: the velocity stays as it was, finite.
    TakeOff();
    hero->frame->vel.y = 7.0f;
    const Frame still = Step(jump, 0.0f);
    EXPECT_EQ(still.vy, 7.0f);
    auto& doubleJump = hero->actions.doubleJump;
    Enter("DoubleJumpInIdle01");
    hero->frame->vel.y = 6.0f;
    EXPECT_EQ(Step(doubleJump, 0.0f).vy, 6.0f);
}

TEST_F(zQXPlayerAirActionsTest, TheApexCheckEntersTheFallOnceTheRiseIsOver)
{
    MakeHero();
    auto& jump = hero->actions.jump;
    TakeOff();
    Give({"JumpCycleIdle01", "JumpCycleMoving01"}, 10);
    for (const char* cycle : {"JumpCycleIdle01", "JumpCycleMoving01"})
    {
        Enter(cycle);
        jump.time = 0.39f;
        EXPECT_EQ(Choose(), cycle);
        jump.time = 0.4f;
        EXPECT_EQ(Choose(), std::string(cycle) == "JumpCycleIdle01" ? "FallIdle01" : "FallMoving01");
        EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_FALL);
    }
}

TEST_F(zQXPlayerAirActionsTest, TheJumpWaitsForItsButtonWithinTheCoyoteWindowAwayFromTheHubAndNPCs)
{
    MakeHero();
    auto& jump = hero->actions.jump;
    Enter("Idle01");
    xBase* npc = Object(QX_RTTID_NPC_ENTITY, 0x7101);
    xBase* crate = Object(QX_RTTID_SIMPLE_OBJECT, 0x7102);
    const uint32_t JUMP = zPlayerInputNS::GAMEACTION_JUMP, B = zPlayerInputNS::MISCACTION_B;
    const struct
    {
        const char* what;
        uint32_t pressed;
        bool classic;
        float fallingTime;
        uint32_t sceneID;
        FloorObject floor;
        bool jumps;
    } cases[] = {
        {"pressed", JUMP, false, 0.0f, 0, {}, true},
        {"not pressed", ~0u, false, 0.0f, 0, {}, false},
        {"at the coyote window's end", JUMP, false, 0.05f, 0, {}, true},
        {"past it", JUMP, false, 0.0501f, 0, {}, false},
        {"in the hub", JUMP, false, 0.0f, kSceneIDHub, {}, false},
        {"on an NPC entity", JUMP, false, 0.0f, 0, {FLOOR_XENT, npc}, false},
        {"on an NPC entity as a base", JUMP, false, 0.0f, 0, {FLOOR_XBASE, npc}, false},
        {"on a crate", JUMP, false, 0.0f, 0, {FLOOR_XENT, crate}, true},
        {"Classic: B", B, true, 0.0f, 0, {}, true},
        {"Classic: the jump action", JUMP, true, 0.0f, 0, {}, false},
    };
    for (const auto& c : cases)
    {
        input.pressed = c.pressed;
        input.classic = c.classic;
        hero->fallingTime = c.fallingTime;
        scene.sceneID = c.sceneID ? c.sceneID : 0x54455354;
        hero->floor_object = c.floor;
        EXPECT_EQ(jump.QXJumpCheck(), c.jumps) << c.what;
    }
    hero->floor_object = {};
    scene.sceneID = 0x54455354;
    hero->fallingTime = 0.0f;
    input.classic = false;
    input.pressed = JUMP;

    hero->zPlayerFlags |= 0x2000;
    EXPECT_FALSE(jump.QXJumpCheck()) << "on a character";
    hero->zPlayerFlags &= ~0x2000u;
    hero->hoseMode.isSquirting = true;
    EXPECT_FALSE(jump.QXJumpCheck()) << "the hose squirts";
    hero->hoseMode.isSquirting = false;
    hero->controlOff = 1;
    EXPECT_FALSE(jump.QXJumpCheck()) << "no control";
    hero->controlOff = 0;
    hero->ignoreInputThisFrame = 1;
    EXPECT_FALSE(jump.QXJumpCheck());
    hero->ignoreInputThisFrame = 0;

    // Standing still the hero takes off standing; at the run start, moving.
    EXPECT_EQ(Choose(), "JumpStartIdle01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_JUMP);
    Enter("Idle01");
    input.magnitude = 1.0f;
    EXPECT_EQ(Choose(), "JumpStartMoving01");
}

TEST_F(zQXPlayerAirActionsTest, OneDoubleJumpAJumpAndNoneAfterAGooJump)
{
    MakeHero();
    Give({"JumpStartIdle01", "JumpCycleIdle01", "FallIdle01", "DoubleJumpInIdle01", "FallDoubleJumpIdle01"}, 10);
    TakeOff();
    EXPECT_TRUE(hero->canDoubleJump);
    Enter("JumpCycleIdle01");
    EXPECT_EQ(Choose(), "JumpCycleIdle01") << "no press";
    input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    EXPECT_EQ(Choose(), "DoubleJumpInIdle01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_DOUBLE_JUMP);
    EXPECT_FALSE(hero->canDoubleJump);

    // Its curve: 5 units a second for 0.2 s, then slowing to the apex at 0.4 s.
    auto& doubleJump = hero->actions.doubleJump;
    for (const float vy : {5.0f, 5.0f, 3.75f})
        EXPECT_NEAR(Step(doubleJump, 0.1f).vy, vy, 1e-4f);
    EXPECT_FALSE(doubleJump.TransToFallCheck());
    EXPECT_NEAR(doubleJump.GetY(0.4f) - doubleJump.y, 1.5f, 1e-5f);
    Step(doubleJump, 0.1f);
    EXPECT_TRUE(doubleJump.TransToFallCheck());
    EXPECT_NEAR(Step(doubleJump, 0.1f).floatUp, 0.1f, 1e-5f);
    EXPECT_EQ(Choose(), "FallDoubleJumpIdle01");
    EXPECT_EQ(Choose(), "FallDoubleJumpIdle01") << "the second press does nothing";

    // A goo jump allows none, even before the hero is filled.
    for (QXGooFilledState goo : {eGoo_AbsorbingGoo, eGoo_FilledWithGoo, eGoo_DrainingGoo})
    {
        hero->gooState = goo;
        TakeOff();
        EXPECT_FALSE(hero->canDoubleJump) << goo;
        Enter("FallIdle01");
        EXPECT_EQ(Choose().find("DoubleJump"), std::string::npos) << goo;
    }
}

TEST_F(zQXPlayerAirActionsTest, ThroughItsProxyTheJumpAndTheDoubleJumpPeakAtTheirHeightsAndTheFallPullsAtTheScenesGravity)
{
    // Whole frames of the hero at 60 Hz on a real floor (its update, its
    // proxy's step, the read-back): each rise reaches its curve's 1.5 above
    // where it began (the proxy adds no pull while the hero's gravity is
    // suspended), and falling, the hero speeds up by the scene's gravity alone.
    // The floor stands for a game object (a simple object), as the hero's ground
    // test asks.
    hkpRigidBody* floor = AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    floor->setUserData(reinterpret_cast<uintptr_t>(Object(QX_RTTID_SIMPLE_OBJECT, 0xF100)));
    MakeHero();
    ASSERT_NE(hero->characterController.GetCharacterProxy(), nullptr);
    hero->characterController.SetPosition(hkVector4(0, hero->GetCharacterProxyYOffset(), 0));
    // Take-offs shorter than the rise, as the hero's are.
    Give({"JumpStartIdle01", "JumpStartMoving01"}, 2);
    for (xAnimState* state = hero->playerAnimTable->StateList; state; state = state->Next)
    {
        if (!state->Data)
            state->Data = File(10);
    }
    constexpr float kDt = 1.0f / 60;
    const auto frame = [&] { zPlayerUpdate(hero, &scene, kDt); };
    const auto height = [&] { return hero->Model()->Mat.pos.y; };
    Enter("Idle01");
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_TRUE(hero->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) << "standing on the floor";
    const float ground = height();

    // The jump, to the start of its fall.
    input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    frame();
    input.pressed = ~0u;
    ASSERT_EQ(hero->CurrentActionID(), QX_ACTION_JUMP);
    float top = height();
    for (int i = 0; i < 40 && hero->CurrentActionID() == QX_ACTION_JUMP; ++i)
    {
        frame();
        top = std::max(top, height());
    }
    ASSERT_EQ(hero->CurrentActionID(), QX_ACTION_FALL);
    EXPECT_NEAR(top - ground, 1.5f, 0.05f) << "the jump's apex";

    // Falling: the speed grows by the scene's 30 a second squared, and the
    // hero moves by that speed alone.
    const float before = hero->frame->vel.y, fallFrom = height();
    float drop = 0.0f;
    for (int i = 1; i <= 6; ++i)
    {
        frame();
        drop -= (before - 30.0f * i * kDt) * kDt;
    }
    ASSERT_EQ(hero->CurrentActionID(), QX_ACTION_FALL);
    EXPECT_NEAR(hero->frame->vel.y - before, -30.0f * 6 * kDt, 0.05f);
    EXPECT_NEAR(fallFrom - height(), drop, 0.005f);

    // The double jump from there.
    const float from = height();
    input.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    frame();
    input.pressed = ~0u;
    ASSERT_EQ(hero->CurrentActionID(), QX_ACTION_DOUBLE_JUMP);
    top = height();
    for (int i = 0; i < 40; ++i)
    {
        frame();
        top = std::max(top, height());
    }
    EXPECT_NEAR(top - from, 1.5f, 0.05f) << "the double jump's apex";
}

TEST_F(zQXPlayerAirActionsTest, AFallOfMoreThanTenUnitsEndsInTheHeavyLandingByTheStick)
{
    MakeHero();
    Give({"FallIdle01", "FallHighIdle01"}, 10);
    const struct
    {
        float height;
        float stick;
        QXPowerupState powerup;
        const char* falling;
        const char* landing;
    } cases[] = {
        {10.01f, 0.0f, ePowerup_None, "FallHighIdle01", "HighFallLandIdle01"},
        {10.01f, 1.0f, ePowerup_None, "FallHighIdle01", "HighFallLandMoving01"},
        {10.0f, 0.0f, ePowerup_None, "FallIdle01", "LandIdle01"}, // more than 10 units
        {9.9f, 0.0f, ePowerup_None, "FallIdle01", "LandIdle01"},
        {9.9f, 1.0f, ePowerup_None, "FallIdle01", "LandMoving01"},
        {20.0f, 0.0f, ePowerup_Spin, "FallIdle01", "LandIdle01"},
    };
    for (const auto& c : cases)
    {
        hero->powerupState = hero->powerupModelState = c.powerup;
        input.magnitude = 0.0f;
        hero->Model()->Mat.pos.y = c.height;
        TakeOff("FallIdle01");
        EXPECT_FLOAT_EQ(hero->actions.fall.fallYPos, c.height) << "Begin records the height";
        hero->Model()->Mat.pos.y = 0.0f;
        EXPECT_EQ(Choose(), c.falling) << c.height;
        input.magnitude = c.stick;
        hero->zPlayerFlags |= kOnGround;
        EXPECT_EQ(Choose(), c.landing) << c.height << ", stick " << c.stick;
        EXPECT_EQ(hero->CurrentActionID(), std::string(c.landing).starts_with("High") ? QX_ACTION_LAND_HIGH
                                                                                        : QX_ACTION_LAND);
    }
    hero->powerupState = hero->powerupModelState = ePowerup_None;
}

TEST_F(zQXPlayerAirActionsTest, TheRiseNeverLandsAndTheHeavyLandingStopsTheSmokeTrail)
{
    MakeHero();
    auto& jump = hero->actions.jump;
    TakeOff();
    hero->zPlayerFlags |= kOnGround;
    Give({"JumpStartIdle01"}, 10);
    EXPECT_EQ(Choose(), "JumpStartIdle01") << "still rising";
    jump.time = jump.Jump_Time_Total + 0.01f;
    EXPECT_EQ(Choose(), "LandIdle01");

    // The double jump's first 0.4 s never land either.
    TakeOff("DoubleJumpInIdle01");
    hero->zPlayerFlags |= kOnGround;
    auto& doubleJump = hero->actions.doubleJump;
    doubleJump.timer = 0.39f;
    EXPECT_EQ(Choose(), "DoubleJumpInIdle01");
    doubleJump.timer = 0.4f;
    EXPECT_FALSE(doubleJump.QXLandCheck(nullptr, nullptr));
    doubleJump.timer = 0.41f;
    EXPECT_TRUE(doubleJump.QXLandCheck(nullptr, nullptr));

    // The heavy landing: no steering, then the smoke trail ends.
    hero->smokeTrailFXEnabled = true;
    Enter("HighFallLandIdle01");
    input.magnitude = 1.0f;
    input.direction = {1.0f, 0.0f};
    hero->frame->vel = {};
    hero->inputAcceleration = {};
    hero->actions.landHigh.Move(&scene, 0.1f, hero->frame);
    EXPECT_EQ(hero->inputAcceleration.length2(), 0.0f) << "the stick does not steer";
    EXPECT_EQ(hero->frame->vel.x, 0.0f);
    EXPECT_EQ(hero->frame->vel.z, 0.0f);
    Enter("Idle01");
    EXPECT_FALSE(hero->smokeTrailFXEnabled);
}

// --- Transition lists -----------------------------------------------------------------

TEST_F(zQXPlayerAirActionsTest, TheJumpAndFallStatesFileTheirTransitionsInOrder)
{
    MakeHero();
    // Off a jump: the double jump, then its own way on.
    const std::vector<TransitionRow> doubleJump = {{"DoubleJumpInMoving01", 1010, true},
                                                   {"DoubleJumpInIdle01", 1000, true}};
    EXPECT_EQ(Locomotion("JumpStartIdle01"),
              (StateTransitions{true, {doubleJump[0], doubleJump[1], {"LandIdle01", 1000, true}},
                                {{"JumpCycleIdle01", 1000, false}}}));
    EXPECT_EQ(Locomotion("JumpCycleMoving01"),
              (StateTransitions{true, {doubleJump[0], doubleJump[1], {"FallMoving01", 1000, true}}, {}}));

    // A fall: the double jump, the high fall (filed first, so leading its
    // priority), then its landings, newest first.
    EXPECT_EQ(Locomotion("FallIdle01"), (StateTransitions{true,
                                                          {doubleJump[0],
                                                           doubleJump[1],
                                                           {"FallHighIdle01", 1000, true},
                                                           {"LandMoving01", 1000, true},
                                                           {"LandIdle01", 1000, true}},
                                                          {}}));
    EXPECT_EQ(Locomotion("FallSprBoMoving01"), (StateTransitions{true,
                                                                 {doubleJump[0],
                                                                  doubleJump[1],
                                                                  {"FallHighMoving01", 1000, true},
                                                                  {"LandSprBoMoving01", 1000, true},
                                                                  {"LandSprBoIdle01", 1000, true}},
                                                                 {}}));
    EXPECT_EQ(Locomotion("FallHighMoving01"), (StateTransitions{true,
                                                                {doubleJump[0],
                                                                 doubleJump[1],
                                                                 {"HighFallLandIdle01", 1000, true},
                                                                 {"HighFallLandMoving01", 1000, true}},
                                                                {}}));

    // A double jump's start: into the fall, else the landing, else its loop at its end.
    EXPECT_EQ(Locomotion("DoubleJumpInMoving01"),
              (StateTransitions{true,
                                {{"FallDoubleJumpMoving01", 1000, true}, {"LandDoubleJumpMoving01", 1000, true}},
                                {{"DoubleJumpCycleMoving01", 1000, false}}}));
    EXPECT_EQ(Locomotion("DoubleJumpCycleIdle01"),
              (StateTransitions{true, {{"FallDoubleJumpIdle01", 1000, true}}, {}}));

    // The heavy landing gets up, then stands.
    EXPECT_EQ(Locomotion("HighFallLandMoving01"),
              (StateTransitions{true, {}, {{"HighFallLandGetUp01", 1000, false}}}));
    const StateTransitions getUp = Fixtures::TransitionsOf(hero->playerAnimTable, "HighFallLandGetUp01");
    ASSERT_FALSE(getUp.defaults.empty()) << getUp;
    EXPECT_EQ(getUp.defaults.front().dest, "Idle01");
}

} // namespace
} // namespace HeroActionTests
