// The hero's spin and puck attacks on the hero of the action harness: the
// spin's start guards (power-ups, the hub, the cooldown, one glide a jump),
// its queue unbuffed and buffed, the queue ending off the floor, the glide's
// descent; the puck's tap and hold, the turn toward the camera, the aiming
// rates, the shot's cooldown and ammunition. A recording projectile manager
// stands in for the world's; the puck asset is a record written by the tools.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Core/x/xCounter.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Hero/zQXPlayerAttackActions.h"
#include "Game/Services/zWorldObjectCombat.h"

#include <numbers>

namespace HeroActionTests {
namespace {

// The harness's input with a held button, the stick's offset and no swing.
class AttackInput : public HeroInput
{
public:
    // Answers for the single action in `held` and ignores both flags, so a held button stays down
    // until a test changes it. It is separate from `pressed`, which the start checks below are
    // driven with.
    bool On(uint32_t action, bool, bool) override { return action == held; }
    xVec2 GetStickOffset(int, PadType) override { return offset; }

    // All bits set stands for no button, the same convention the tests use when they release
    // `pressed`.
    uint32_t held = ~0u;
    xVec2 offset{};
};

// Counts the launches and drops their data, so a test sees how many shots got through the cooldown
// and the ammunition, not where they went.
class Pucks final : public zWorldObjectCombatStandIn
{
public:
    void EmitProjectile(World::EntityHandleBase*, const zProjectileLaunchData&, xBase*) override { ++emitted; }
    int emitted = 0;
};

// Each test starts with a hero on the Classic controller who reads `attack`, so setting the base
// fixture's `input` has no effect here. Spin, hammer and puck are pressed with MISCACTION_A, C and
// D.
class zQXPlayerAttackActionsTest : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        // The base comes first because the hero is built on its world. The input can be swapped
        // only once MakeHero has made the hero.
        HeroActionsWorld::SetUp();
        g_worldObjectCombat.Install(&pucks);
        MakeHero();
        hero->playerInput = &attack;
        attack.classic = true;
        assets.Record(kPuck, "ProjectileAsset", {{"launchSpeed", 10.0}});
        Name(kPuck, "TumbelZunt_Puck_Basic_Ref");
        assets.Record(kBuffedPuck, "ProjectileAsset", {{"launchSpeed", 14.0}});
        Name(kBuffedPuck, "TumbelZunt_Puck_Tumbelbuff_Ref");
    }
    void TearDown() override
    {
        // `pucks` is a member of this fixture, so the global manager must let go of it before the
        // fixture is destroyed, or it would point at a dead object.
        g_worldObjectCombat.Install(nullptr);
        HeroActionsWorld::TearDown();
    }
    // The current state's clip played to its end: the state that follows.
    std::string EndOfClip()
    {
        xAnimSingle& layer = Layer();
        // Reads the clip through State->Data, so the current state needs a clip. The tests that
        // call this hand out clips with Give first.
        const float duration = layer.State->Data->Duration;
        // Places the clip 1 ms before its end, then advances it by 2 ms. The update crosses the
        // end by 1 ms, which triggers the transition taken at a clip's end without playing the
        // whole clip.
        xAnimPlaySetState(&layer, layer.State, duration - 0.001f);
        xAnimPlayUpdate(hero->Model()->Anim, 0.002f, true);
        return StateName();
    }
    // Clears both flags, contact and support, just as a take-off does.
    void LeaveFloor() { hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT); }

    static constexpr uint64_t kPuck = 0xA872000000000001ull;
    static constexpr uint64_t kCounter = 0xA872000000000002ull;
    static constexpr uint64_t kBuffedPuck = 0xA872000000000003ull;
    AttackInput attack;
    Pucks pucks;
};

// --- Spin ---------------------------------------------------------------------------------

TEST_F(zQXPlayerAttackActionsTest, AnUnbuffedSpinIsOneCycleThenWaitsOutItsCooldown)
{
    auto& spin = hero->actions.spinAttack;
    Give({"SpinAttackIn01", "SpinAttackCycle01", "SpinAttackOut01"}, 3);
    Enter("Idle01");
    attack.pressed = zPlayerInputNS::MISCACTION_A;
    EXPECT_EQ(Choose(), "SpinAttackIn01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_SPIN_ATTACK);
    EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_Spin);
    // The queue starts at -1, not 0. The buffed test below relies on this when it counts presses.
    EXPECT_EQ(spin.numSpinsQueued, -1);
    for (int i = 0; i < 6; ++i)
        spin.Update(0.02f);
    EXPECT_EQ(spin.numSpinsQueued, -1) << "no power-up queues nothing";
    // Released before the clips play, so the queue alone decides which state follows.
    attack.pressed = ~0u;
    EXPECT_EQ(EndOfClip(), "SpinAttackCycle01");
    EXPECT_EQ(EndOfClip(), "SpinAttackOut01") << "one cycle";
    EXPECT_EQ(spin.numSpinsExecuted, 1);

    Enter("Idle01"); // the spin ends: its cooldown starts
    EXPECT_FLOAT_EQ(hero->spinCooldownTimer, 0.2f);
    EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_None);
    attack.pressed = zPlayerInputNS::MISCACTION_A;
    // The cooldown of 0.2 s has 0.01 s left after this step, so the press is refused. The next
    // step of 0.02 s brings the total to 0.21 s and clears it.
    hero->UpdatePowerupTimers(0.19f);
    EXPECT_FALSE(spin.StartSpinAttackCheck()) << "at 0.19 s";
    EXPECT_EQ(Choose(), "Idle01");
    hero->UpdatePowerupTimers(0.02f);
    EXPECT_TRUE(spin.StartSpinAttackCheck()) << "at 0.21 s";
}

TEST_F(zQXPlayerAttackActionsTest, ABuffedSpinMakesAtMostFiveCyclesAndEndsTheQueueOffTheFloor)
{
    auto& spin = hero->actions.spinAttack;
    Give({"SpinAttackIn01", "SpinTumbelbuffCycle01", "SpinAttackOut01"}, 3);
    hero->powerupState = hero->powerupModelState = ePowerup_Tumbelbuff;
    Enter("SpinAttackIn01");
    attack.pressed = zPlayerInputNS::MISCACTION_A;
    // With the power-up each update that sees the press queues one spin: from -1, ten updates give
    // 9. That is well above the limit of five cycles, so the limit and not the queue ends the
    // attack.
    for (int i = 0; i < 10; ++i)
        spin.Update(0.02f);
    attack.pressed = ~0u;
    EXPECT_EQ(spin.numSpinsQueued, 9);
    EXPECT_EQ(EndOfClip(), "SpinTumbelbuffCycle01");
    // Starts at 1 because the first cycle was entered just above. The bound of 20 keeps a missing
    // limit from looping forever; the count would then fail the check.
    int cycles = 1;
    for (std::string next = EndOfClip(); next == "SpinTumbelbuffCycle01" && cycles < 20; next = EndOfClip())
        ++cycles;
    EXPECT_EQ(cycles, 5);
    EXPECT_EQ(StateName(), "SpinAttackOut01");

    // Two queued spins, but the hero leaves the floor: the queue ends at the
    // next cycle end.
    Enter("SpinAttackIn01");
    attack.pressed = zPlayerInputNS::MISCACTION_A;
    // Three updates from -1 leave 2 in the queue.
    for (int i = 0; i < 3; ++i)
        spin.Update(0.02f);
    attack.pressed = ~0u;
    EXPECT_EQ(EndOfClip(), "SpinTumbelbuffCycle01");
    EXPECT_EQ(EndOfClip(), "SpinTumbelbuffCycle01");
    LeaveFloor();
    EXPECT_EQ(EndOfClip(), "SpinAttackOut01");
    // The attack before this one made five cycles, so reading 2 here also shows that entering the
    // spin again restarts the count.
    EXPECT_EQ(spin.numSpinsExecuted, 2);
}

TEST_F(zQXPlayerAttackActionsTest, AnAirSpinGlidesAndIsOnceAJump)
{
    auto& spin = hero->actions.spinAttack;
    attack.pressed = zPlayerInputNS::MISCACTION_A;
    LeaveFloor();
    // Checked before the spin begins, since starting it off the floor spends the glide.
    ASSERT_TRUE(hero->canSpinGlide);
    EXPECT_TRUE(spin.StartSpinAttackCheck());
    Enter("SpinAttackIn01");
    EXPECT_FALSE(hero->canSpinGlide);
    const struct
    {
        // The glide moves the vertical velocity toward -1.5 by 20 units a second squared, which is
        // 0.5 in a step of 0.025 s. From 0 it reads -0.5, -1.0, -1.5 and then holds. From -3.0 it
        // slows to -2.5, so a fast fall is braked gradually, not cut off.
        float from;
        std::vector<float> reads;
    } cases[] = {{0.0f, {-0.5f, -1.0f, -1.5f, -1.5f}}, {-3.0f, {-2.5f}}};
    for (const auto& c : cases)
    {
        hero->frame->vel = {0, c.from, 0};
        for (float want : c.reads)
        {
            spin.Move(&scene, 0.025f, hero->frame);
            EXPECT_NEAR(hero->frame->vel.y, want, 1e-5f) << "from " << c.from;
        }
    }
    Enter("FallIdle01");
    // Leaving the spin has just started its cooldown. Zeroing it leaves the spent glide as the one
    // reason for the refusal.
    hero->spinCooldownTimer = 0.0f;
    EXPECT_FALSE(spin.StartSpinAttackCheck()) << "a second air spin in the same jump";
    hero->zPlayerFlags |= kOnGround;
    EXPECT_TRUE(spin.StartSpinAttackCheck()) << "on the floor";
}

TEST_F(zQXPlayerAttackActionsTest, PowerUpsAndTheHubRefuseTheAttacks)
{
    auto& spin = hero->actions.spinAttack;
    auto& hammer = hero->actions.hammerAttack;
    auto& puck = hero->actions.puckAttack;
    // Asks the three start checks in the order spin, hammer, puck. `pressed` holds one action at a
    // time, so each check gets its own button first. No state is entered, so one answer does not
    // affect the next.
    const auto starts = [&](uint32_t spinButton) {
        attack.pressed = spinButton;
        const bool s = spin.StartSpinAttackCheck();
        attack.pressed = zPlayerInputNS::MISCACTION_C;
        const bool h = hammer.StartHammerAttackCheck();
        attack.pressed = zPlayerInputNS::MISCACTION_D;
        const bool p = puck.StartPuckAttackCheck();
        return std::vector<bool>{s, h, p};
    };
    EXPECT_EQ(starts(zPlayerInputNS::MISCACTION_A), (std::vector<bool>{true, true, true}));
    for (QXPowerupState state : {ePowerup_Spin, ePowerup_Hammer, ePowerup_Puck})
    {
        hero->powerupState = state;
        EXPECT_EQ(starts(zPlayerInputNS::MISCACTION_A), (std::vector<bool>{false, false, false})) << state;
    }
    for (QXPowerupState state : {ePowerup_Invincibility, ePowerup_Tumbelbuff})
    {
        hero->powerupState = state;
        EXPECT_EQ(starts(zPlayerInputNS::MISCACTION_A), (std::vector<bool>{true, true, true})) << state;
    }
    hero->powerupState = ePowerup_None;
    scene.sceneID = kSceneIDHub;
    // The start checks take no scene argument, so the hub is also made the current scene through
    // the global.
    globals.sceneCur = &scene;
    const std::vector<bool> hub = starts(zPlayerInputNS::MISCACTION_A);
    scene.sceneID = 0x54455354;
    EXPECT_FALSE(hub[0]);
    EXPECT_FALSE(hub[1]);
}

TEST_F(zQXPlayerAttackActionsTest, ANullifiedSpinBreaksIntoItsNullState)
{
    Give({"SpinAttackCycle01", "SpinAttackNULL01"}, 3);
    Enter("SpinAttackCycle01");
    // The cycle stays put until the flag is set, so the change that follows comes from
    // `nullInterrupt` alone. The null state still belongs to the spin action.
    EXPECT_EQ(Choose(), "SpinAttackCycle01");
    hero->actions.spinAttack.nullInterrupt = true;
    EXPECT_EQ(Choose(), "SpinAttackNULL01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_SPIN_ATTACK);
}

// --- Puck ---------------------------------------------------------------------------------

TEST_F(zQXPlayerAttackActionsTest, ATapShootsAtOnceAndAHoldCharges)
{
    auto& puck = hero->actions.puckAttack;
    Give({"PuckAttackIn01", "PuckAttackCharging01", "PuckAttackShoot01", "PuckAttackRecover01"}, 3);
    Enter("Idle01");
    attack.pressed = zPlayerInputNS::MISCACTION_D;
    EXPECT_EQ(Choose(), "PuckAttackIn01");
    EXPECT_EQ(hero->attackState, Sext::eRPSAttackTypes::eRPSAttackType_Puck);
    attack.pressed = ~0u;
    // `held` was never set, so this update sees the button up and the wind-up leads straight to
    // the shot.
    puck.Update(0.05f); // released during the wind-up
    EXPECT_EQ(EndOfClip(), "PuckAttackShoot01");

    Enter("PuckAttackIn01");
    attack.held = zPlayerInputNS::MISCACTION_D;
    puck.Update(0.05f);
    EXPECT_EQ(EndOfClip(), "PuckAttackCharging01");
    // Fifty updates make 5 s of charging, enough to reach the cap, where the timer must stop.
    for (int i = 0; i < 50; ++i)
        puck.Update(0.1f);
    EXPECT_FLOAT_EQ(puck.chargingTimer, zQXPlayerPuckAttack::kMaxCharge);
    attack.held = ~0u;
    puck.Update(0.02f);
    EXPECT_EQ(Choose(), "PuckAttackShoot01");
}

TEST_F(zQXPlayerAttackActionsTest, HoldingHalfASecondTurnsOnceTowardTheCameraBeforeAiming)
{
    auto& puck = hero->actions.puckAttack;
    Camera().left = {0, 0, -1};
    Camera().at = {1, 0, 0}; // the camera looks along +x
    Enter("PuckAttackCharging01");
    attack.held = zPlayerInputNS::MISCACTION_D;
    for (int i = 0; i < 4; ++i)
        puck.Update(0.1f);
    EXPECT_EQ(puck.facingState, zQXPlayerPuckAttack::PUCK_Wait) << "0.4 s";
    puck.Update(0.1f);
    ASSERT_EQ(puck.facingState, zQXPlayerPuckAttack::PUCK_Turning) << "0.5 s";
    // The direction to face is taken from the camera when the turn begins.
    EXPECT_NEAR(puck.cameraFacing.x, 1.0f, 1e-5f);
    EXPECT_FALSE(puck.IsAiming());
    EXPECT_FALSE(hero->IsAiming());
    puck.Move(&scene, 0.02f, hero->frame);
    EXPECT_EQ(puck.facingState, zQXPlayerPuckAttack::PUCK_Turning) << "a quarter turn takes more than a frame";
    // Move only writes the turn into the frame's rotation and leaves the model as it was. That is
    // why the test sets the model's axes by hand before the next Move.
    EXPECT_NE(hero->frame->drot.angle, 0.0f);
    EXPECT_FALSE(puck.IsAiming());
    // The frame's steps have turned the hero to the camera's way.
    hero->Model()->Mat.left = {0, 0, -1};
    hero->Model()->Mat.at = {1, 0, 0};
    puck.Move(&scene, 0.02f, hero->frame);
    EXPECT_EQ(puck.facingState, zQXPlayerPuckAttack::PUCK_FacingCam);
    EXPECT_TRUE(hero->IsAiming());
    // Another full second of holding passes the half-second mark again, yet must not start a
    // second turn.
    for (int i = 0; i < 10; ++i)
        puck.Update(0.1f);
    EXPECT_EQ(puck.facingState, zQXPlayerPuckAttack::PUCK_FacingCam) << "the turn comes once an attack";
}

TEST_F(zQXPlayerAttackActionsTest, FullSidewaysStickAimsSlowlyThenTwiceAsFast)
{
    auto& puck = hero->actions.puckAttack;
    Enter("PuckAttackCharging01");
    const float dt = 0.02f;
    const auto rate = [&] { // degrees a second of the unsmoothed step
        const float before = puck.lastTurnSpeed;
        puck.Move(&scene, dt, hero->frame);
        // `lastTurnSpeed` is the mean of its old value and the new step, so the step is twice the
        // new value less the old. At 50 degrees a second a 0.02 s step is 1 degree: from 0 the
        // stored value is half a degree, and doubling it gives the 1 degree back.
        return (2.0f * puck.lastTurnSpeed - before) / dt * 180.0f / std::numbers::pi_v<float>;
    };
    attack.offset = {1.0f, 0.0f};
    EXPECT_NEAR(rate(), 50.0f, 1e-3f);
    // Sixty steps of 0.02 s make 1.2 s at full stick, past the second after which the rate
    // doubles.
    for (int i = 0; i < 60; ++i)
        rate();
    EXPECT_NEAR(rate(), 100.0f, 1e-3f) << "after a second";
    attack.offset = {0.4f, 0.0f};
    // The slow rate scales with the stick: 0.4 of 50 is 20. Dropping to this offset also clears
    // the time at full stick, so the next full push reads 50, not 100.
    EXPECT_NEAR(rate(), 20.0f, 1e-3f) << "below 0.8: the slow rate";
    attack.offset = {1.0f, 0.0f};
    EXPECT_NEAR(rate(), 50.0f, 1e-3f) << "the ramp starts again";
}

TEST_F(zQXPlayerAttackActionsTest, TwoShotsWithinTheCooldownFireOnceAndAnEmptyCounterRefuses)
{
    auto& puck = hero->actions.puckAttack;
    for (QXPowerupState state : {ePowerup_None, ePowerup_Tumbelbuff})
    {
        hero->powerupState = state;
        pucks.emitted = 0;
        // The previous power-up's last shot left its cooldown running, which would block the first
        // shot of this case.
        hero->puckCooldownTimer = 0.0f;
        puck.FirePuckCB();
        const float cooldown = hero->puckCooldownTimer;
        EXPECT_FLOAT_EQ(cooldown, state == ePowerup_None ? 0.3f : 0.15f);
        // Leaves 0.01 s of the cooldown, so the second shot is refused. The 0.02 s below clears it
        // and the third call fires, giving two launches from three calls.
        hero->UpdatePowerupTimers(cooldown - 0.01f);
        puck.FirePuckCB();
        EXPECT_EQ(pucks.emitted, 1) << state;
        hero->UpdatePowerupTimers(0.02f);
        puck.FirePuckCB();
        EXPECT_EQ(pucks.emitted, 2) << state;
    }
    hero->powerupState = ePowerup_None;
    EXPECT_EQ(hero->GetPuckAmmo(), 1) << "without a counter the hero always has a puck";
    attack.pressed = zPlayerInputNS::MISCACTION_D;
    // The cooldown of the last shot is still running here. It holds back the shot itself, not the
    // start of the attack.
    EXPECT_TRUE(puck.StartPuckAttackCheck());

    // With the level's counter: two shots within the cooldown spend one puck.
    assets.Record(kCounter, "Counter", nlohmann::json::object());
    auto* ammo = dynamic_cast<xCounter*>(xBaseFromEntity(assets.Activate<World::Entity>(kCounter)));
    // The cast gives null if the record did not become a counter, so the test stops here before
    // using it.
    ASSERT_NE(ammo, nullptr) << assets.reports;
    ammo->baseFlags |= XBASE_ENABLED;
    hero->puckAmmoCounter = ammo;
    ammo->count = 2;
    hero->puckCooldownTimer = 0.0f;
    puck.FirePuckCB();
    puck.FirePuckCB();
    // The refused second shot must not take a puck: 2 becomes 1, not 0.
    EXPECT_EQ(ammo->count, 1);
    EXPECT_TRUE(puck.StartPuckAttackCheck());
    ammo->count = 0;
    EXPECT_FALSE(puck.StartPuckAttackCheck()) << "an empty counter";
    // The counter was made by the asset fixture, not by the hero, so the hero's pointer is dropped
    // before the teardown.
    hero->puckAmmoCounter = nullptr;
}

} // namespace
} // namespace HeroActionTests
