// The hero's core in a player world: its goo machine with a recording HUD
// and a character proxy, the power-up machine and its timers and music cues,
// the health reports, cooldowns, ammunition, the actions it files, the attack
// table, the animation packages its look and goo level choose (packages and
// animations written by the tools), and the roster and combat answering from
// it once installed.
#include "Game/Board/zBoardPlayer.h"
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimSet.h"
#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Core/x/xUtil.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/StringHash.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Frame/zCheat.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Platform/Physics/hkpShape.h"
#include "Tests/Game/Hero/HeroEventLog.h"
#include "Tests/Game/Hero/HeroWorldDoubles.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/ParsedIni.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tools/Mesh/ComboAnimWriter.h"
#include "Tests/Game/Hero/InertHeroAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace QXPlayerTests {

using PlayerTests::PlayerWorld;

// The ids are computed at compile time from the event names and compared with Got::event. A
// misspelt name still compiles and then matches no recorded event, so an expectation that nothing
// was sent would pass for the wrong reason.
constexpr uint32_t kShowFluidMeter = Util::EventId("Show Fluid Meter");
constexpr uint32_t kHideFluidMeter = Util::EventId("Hide Fluid Meter");
constexpr uint32_t kSetFluidMeter = Util::EventId("Set Fluid Meter");
constexpr uint32_t kQXPowerup = Util::EventId("QX: Powerup");
constexpr uint32_t kSetPowerupTimer = Util::EventId("Set Powerup Timer");
constexpr uint32_t kSetCurrentHealth = Util::EventId("Set Current Health");
constexpr uint32_t kSetMaxHealth = Util::EventId("Set Max Health");
// These two ids are given as raw values, not computed from names like the ones above. The buff
// test uses them to tell the end of the music cue from its start.
constexpr uint32_t kCueStart = 0x6F18692D, kCueEnd = 0x5D2F4217;

using HeroTests::Got;
using HeroTests::Log;
using HeroTests::Watch;

// Fixture with a hero world and a watched HUD object. What the hero sends to the HUD, or to a
// counter made by Named, lands in the shared Log(), which the tests read back with To, HudEvents
// and LastHud.
class zQXPlayerTest : public PlayerWorld
{
protected:
    // The base set-up runs first because the HUD object is made in its world. The rest resets
    // state that outlives a single test: the once-only reports, the event log, the kept maximum
    // health and the cheat bits.
    void SetUp() override
    {
        PlayerWorld::SetUp();
        // Reports that are given once per run would otherwise stay silent if an earlier test had
        // already caused them, and the tests that look for one such line would fail depending on
        // the test order.
        xReportOnce::ResetAll();
        hud = Object(QX_RTTID_HUD, 0x9100);
        hud->eventFunc = Watch;
        // The HUD is filed under its type in the scene's object lists. It has to be there before a
        // hero is made, and TearDown takes it out again by the same pointer.
        scene.baseInfo[QX_RTTID_HUD].PushBack(hud);
        Log().clear();
        zQXPlayer::MAXplayerHP = zCommonPlayer::HP_START;
        gGameCheats = 0;
    }
    // Undoes SetUp before the base class takes the world down, so the scene list no longer holds
    // the HUD. The cheat bits and the maximum health are global and would leak into the next test.
    void TearDown() override
    {
        scene.baseInfo[QX_RTTID_HUD].Remove(hud);
        gGameCheats = 0;
        zQXPlayer::MAXplayerHP = zCommonPlayer::HP_START;
        PlayerWorld::TearDown();
    }

    // Binds a hero as player 0 and then empties the log, so the events of its own set-up are not
    // counted by the test. Anything the set-up reads, such as MAXplayerHP, must be set before this
    // call.
    zQXPlayer* MakeHero()
    {
        zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
        Log().clear();
        return hero;
    }

    // A watched counter of `uid` named `name`.
    xCounter* Named(uint64_t uid, const char* name)
    {
        // An empty record is enough for a counter. Activating it creates the entity, and the cast
        // fails with the collected asset reports as its message if that did not work.
        assets.Record(uid, "Counter", nlohmann::json::object());
        auto* counter = dynamic_cast<xCounter*>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(counter, nullptr) << assets.reports;
        if (counter)
        {
            // Replacing the event function diverts the counter's events into the log, so a test
            // can check what was sent to it.
            counter->eventFunc = Watch;
            counter->baseFlags |= XBASE_ENABLED;
        }
        // The hero finds its counters by name. A test that makes one after the hero must therefore
        // run SceneSetup or Reset before the hero's pointer to it is filled.
        Name(uid, name);
        return counter;
    }

    // Gives the hero a character proxy of the unfilled capsule.
    static void GiveProxy(zQXPlayer* hero)
    {
        // The axis runs from y 0.32 to 0.68 with a radius of 0.32, so the capsule reaches from
        // 0.32 - 0.32 = 0 up to 0.68 + 0.32 = 1.0. That is the unfilled size the goo test expects:
        // radius 0.32, height 1.0.
        auto* shape = new hkpCapsuleShape(hkVector4(0, 0.32f, 0), hkVector4(0, 0.68f, 0), 0.32f);
        auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), hkVector4(0, 0, 0)), 0);
        // The shape, the phantom and the proxy are reference counted. Each creator's reference is
        // dropped only after the object has been handed to its next holder; dropping it earlier
        // would destroy the object while it is still needed.
        shape->removeReference();
        xHavok_GetWorld()->addPhantom(phantom);
        hkpCharacterProxyCinfo info;
        info.m_shapePhantom = phantom;
        auto* proxy = new hkpCharacterProxy(info);
        phantom->removeReference();
        hero->characterController.SetCharacterProxy(proxy);
        proxy->removeReference();
    }
    // Needs a proxy, so GiveProxy must come first. The cast to a capsule is unchecked. Fetch the
    // capsule again after a goo change, because a resize may put another shape in place.
    static const hkpCapsuleShape* Capsule(zQXPlayer* hero)
    {
        return static_cast<const hkpCapsuleShape*>(
            hero->characterController.GetCharacterProxy()->getShapePhantom()->getCollidable()->getShape());
    }

    // The events `to` received, in order.
    static std::vector<Got> To(const xBase* to)
    {
        // The result is a list of its own, so it can be indexed and counted apart from events for
        // other objects. It is empty when nothing was sent, which is why tests check the size
        // before they index it.
        std::vector<Got> got;
        for (const Got& g : Log())
        {
            if (g.to == to)
                got.push_back(g);
        }
        return got;
    }
    // Gives the ids in the order they were sent. The default of 0 means no filter; any other value
    // keeps just that event.
    std::vector<uint32_t> HudEvents(uint32_t only = 0) const
    {
        std::vector<uint32_t> ids;
        for (const Got& g : To(hud))
        {
            if (!only || g.event == only)
                ids.push_back(g.event);
        }
        return ids;
    }
    // Walks the whole log and keeps the latest match, or null when the HUD got no such event. The
    // pointer leads into the log itself, so it must not be kept across Log().clear().
    const Got* LastHud(uint32_t event) const
    {
        const Got* last = nullptr;
        for (const Got& g : Log())
        {
            if (g.to == hud && g.event == event)
                last = &g;
        }
        return last;
    }

    xBase* hud = nullptr;
};

// --- Goo --------------------------------------------------------------------------------

TEST_F(zQXPlayerTest, TheGooMachineReportsTheMeterOnceResizesTheCapsuleAndSetsTheSlope)
{
    zQXPlayer* hero = MakeHero();
    GiveProxy(hero);
    const struct
    {
        // The rows run in order on one hero, and each starts from the state the row before left.
        // The meter is therefore shown once on leaving eGoo_NoGoo, not repeated between goo
        // states, and hidden once on the return.
        QXGooFilledState to;
        std::vector<uint32_t> meter; // Show or Hide Fluid Meter sent
        float radius, height, slopeDegrees;
        bool hoseRefilled;
    } steps[] = {
        {eGoo_AbsorbingGoo, {kShowFluidMeter}, 0.32f, 1.0f, 60.0f, false},
        {eGoo_FilledWithGoo, {}, 0.7f, 2.0f, 40.0f, true},
        {eGoo_FilledWithGoo50, {}, 0.55f, 1.6f, 40.0f, false},
        {eGoo_DrainingGoo, {}, 0.32f, 1.0f, 60.0f, false},
        {eGoo_NoGoo, {kHideFluidMeter}, 0.32f, 1.0f, 60.0f, false},
    };
    for (const auto& step : steps)
    {
        Log().clear();
        // A value that is neither empty nor full is put back before each change, so a refill to 15
        // can be told from a timer left alone at 3.
        hero->hoseMode.fluidTimeLeft = 3.0f;
        hero->SetGooState(step.to);
        EXPECT_EQ(hero->gooState, step.to);
        // Other events, such as the meter's level, also reach the HUD. Only Show and Hide are
        // kept, so the comparison covers exactly the meter's appearance.
        std::vector<uint32_t> meter;
        for (uint32_t id : HudEvents())
        {
            if (id == kShowFluidMeter || id == kHideFluidMeter)
                meter.push_back(id);
        }
        EXPECT_EQ(meter, step.meter) << "to " << step.to;
        const hkpCapsuleShape* capsule = Capsule(hero);
        EXPECT_FLOAT_EQ(capsule->getRadius(), step.radius) << "to " << step.to;
        // A capsule's vertices are the ends of its axis, not its tips. With radius 0.7 and height
        // 2.0 the axis runs from 0.7 to 2.0 - 0.7 = 1.3, which keeps the feet at the origin
        // however large the hero grows.
        EXPECT_FLOAT_EQ(capsule->getVertex(0).y(), step.radius) << "from the proxy origin";
        EXPECT_FLOAT_EQ(capsule->getVertex(1).y(), step.height - step.radius) << "up to the height";
        // The controller keeps the cosine of the steepest slope, so a larger value means a gentler
        // limit: 60 degrees gives 0.5 and 40 degrees about 0.766. The filled hero climbs less
        // steep ground.
        EXPECT_NEAR(hero->characterController.GetMaxSlopeCosine(), std::cos(step.slopeDegrees * 3.14159265f / 180),
                    1e-5f);
        // Of the five changes only the one to eGoo_FilledWithGoo fills the hose to 15 seconds.
        // Going down to the 50 level must leave the remaining time as it is.
        EXPECT_EQ(hero->hoseMode.fluidTimeLeft, step.hoseRefilled ? 15.0f : 3.0f) << "to " << step.to;
        if (step.hoseRefilled)
        {
            // A full hose is reported to the HUD as a fraction, so the 15 seconds arrive as 1.0.
            ASSERT_NE(LastHud(kSetFluidMeter), nullptr);
            EXPECT_EQ(LastHud(kSetFluidMeter)->Float(), 1.0f);
        }
    }

    // The current state again: no report, the same shape.
    Log().clear();
    // The pointers are compared, not just the sizes: asking for the state already in force must
    // not even replace the shape object.
    const hkpCapsuleShape* before = Capsule(hero);
    hero->SetGooState(eGoo_NoGoo);
    EXPECT_TRUE(HudEvents().empty());
    EXPECT_EQ(Capsule(hero), before);
    hero->Exit();
}

// The same resize as through a proxy, but for a controller that holds a rigid body. Both kinds of
// body have to follow the goo state.
TEST_F(zQXPlayerTest, ACharacterBodyTakesTheNewCapsuleAndStaysInTheWorld)
{
    zQXPlayer* hero = MakeHero();
    auto* shape = new hkpCapsuleShape(hkVector4(0, 0.32f, 0), hkVector4(0, 0.68f, 0), 0.32f);
    hkpCharacterRigidBodyCinfo info;
    info.m_shape = shape;
    auto* character = new hkpCharacterRigidBody(info);
    shape->removeReference();
    character->getRigidBody()->addReference(); // the world's
    // The body is put into the simulation by hand before the controller gets it, so the test can
    // check that a resize leaves it in the world.
    xHavok_AddToSimWorld(character->getRigidBody());
    hero->characterController.SetCharacterRigidBody(character);
    character->removeReference();

    hero->SetGooState(eGoo_FilledWithGoo);
    hkpRigidBody* body = hero->characterController.GetCharacterRigidBody()->getRigidBody();
    const auto* capsule = static_cast<const hkpCapsuleShape*>(body->getCollidable()->getShape());
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.7f);
    // Height 2.0 less radius 0.7 puts the upper end of the axis at 1.3, the same as for the proxy.
    EXPECT_FLOAT_EQ(capsule->getVertex(1).y(), 1.3f);
    // The shape is held twice, by the body's collidable and by the Bullet body beneath it. If only
    // the first were changed, queries and simulation would work with different sizes.
    EXPECT_EQ(body->getBulletBody()->getCollisionShape(), capsule->getBulletShape()) << "the simulation's shape too";
    EXPECT_EQ(body->getWorld(), xHavok_GetWorld()) << "added back";
    // The test added the body to the simulation itself, so it takes it out again before the
    // controller lets go of it.
    xHavok_RemoveFromSimWorld(body);
    hero->characterController.Cleanup();
}

TEST_F(zQXPlayerTest, WithoutABodyTheCapsuleIsRefusedAndWithTheBuffCheatNoGooLeavesTheHeroBuffed)
{
    zQXPlayer* hero = MakeHero();
    hero->Exit(); // the body it set up goes
    // With its controller's body gone the hero must refuse the new size by returning false instead
    // of reaching for a missing shape.
    EXPECT_FALSE(hero->SetCapsuleSize(0.7f, 2.0f)) << "no controller: nothing to resize";

    gGameCheats = zCheatBit_tumbelBuffMode;
    // The hero goes through a goo state first, since asking for eGoo_NoGoo while already in it
    // changes nothing. The cheat takes effect on the way back to no goo.
    hero->SetGooState(eGoo_AbsorbingGoo);
    hero->SetGooState(eGoo_NoGoo);
    EXPECT_EQ(hero->powerupState, ePowerup_Tumbelbuff);
    hero->SetPowerupState(ePowerup_None);
    EXPECT_EQ(hero->powerupState, ePowerup_Tumbelbuff) << "none asked for, the cheat keeps the buff";
}

// --- Power-ups --------------------------------------------------------------------------

TEST_F(zQXPlayerTest, ASidekickPowerupTakenBuffedRunsFifteenSecondsThenReturnsToTheBuffWithItsCue)
{
    zQXPlayer* hero = MakeHero();
    xCounter* buffCue = Named(0xC001, "UID_A_BOOT_MusicHappy");
    // SceneSetup looks the cue's counter up by its name, so the counter has to be made and named
    // before this call.
    hero->SceneSetup();
    ASSERT_EQ(hero->scBuff, buffCue);

    // Buffed: the look is on, so the timer is the buff's (no limit, 1 s of grace).
    hero->powerupModelState = ePowerup_Tumbelbuff;
    // The look is already the buffed one, so the timer is filled at once: -1 stands for no limit.
    // For a power-up whose look is still to come, the gain action's end fills the timer, as done
    // by hand further down.
    hero->SetPowerupState(ePowerup_Tumbelbuff);
    EXPECT_EQ(hero->powerupTimer, -1.0f);
    EXPECT_EQ(hero->buffInvincibilityTimer, 1.0f);

    // "QX: Powerup" 2 while buffed: the return is wished, the spin is handed over.
    Log().clear();
    // The test sets the wish itself, as the power-up event would. Without it the spin would end in
    // no power-up, as the next test shows for invincibility.
    hero->returnToBuff = true;
    hero->SetPowerupState(ePowerup_SpinIn);
    EXPECT_EQ(hero->powerupState, ePowerup_SpinIn);
    EXPECT_TRUE(hero->returnToBuff);
    // Exactly one event: the cue ends, and no start may follow while the spin is being handed
    // over.
    EXPECT_EQ(To(buffCue).size(), 1u);
    EXPECT_EQ(To(buffCue)[0].event, kCueEnd) << "the buff's cue ends";
    ASSERT_NE(LastHud(kQXPowerup), nullptr);
    EXPECT_EQ(LastHud(kQXPowerup)->Byte(), 0);

    // The gain action's prop state puts on the handed look; its sidekick state
    // turns it into the spin itself; the gain's end fills the timer.
    xAnimState state{};
    // The callbacks are called directly, in the order in which the gain animation reaches their
    // states. The prop callback copies the power-up state to the look; the sidekick callback then
    // turns both from ePowerup_SpinIn into ePowerup_Spin.
    zGainPowerupPropBE(nullptr, &state, hero);
    EXPECT_EQ(hero->powerupModelState, ePowerup_SpinIn);
    zGainPowerupSidekickBE(nullptr, &state, hero);
    EXPECT_EQ(hero->powerupState, ePowerup_Spin);
    EXPECT_EQ(hero->powerupModelState, ePowerup_Spin);
    // The callback only asks for the model swap. The flag leaves the swap itself to a later
    // update.
    EXPECT_TRUE(hero->powerupPerformDeferredModelSwap);
    hero->SetPowerupTimerToMax(hero->powerupState);
    EXPECT_EQ(hero->powerupTimer, 15.0f);

    // Taking the spin again only refills it.
    hero->powerupTimer = 4.0f;
    // Asking for the hand-over form while its power-up already runs must not start a second
    // hand-over: the state stays ePowerup_Spin and the timer goes from 4 back to 15.
    hero->SetPowerupState(ePowerup_SpinIn);
    EXPECT_EQ(hero->powerupState, ePowerup_Spin);
    EXPECT_EQ(hero->powerupTimer, 15.0f);

    Log().clear();
    // Fifteen seconds at 60 frames a second are 900 steps; one more allows for the rounding of
    // 1/60 in the sum. The loop stops at the change, so the buff's own timers are not advanced by
    // it.
    for (int frame = 0; frame < 901 && hero->powerupState == ePowerup_Spin; ++frame)
        hero->UpdatePowerupTimers(1.0f / 60);
    EXPECT_EQ(hero->powerupState, ePowerup_Tumbelbuff);
    EXPECT_FALSE(hero->returnToBuff);
    ASSERT_FALSE(To(buffCue).empty());
    EXPECT_EQ(To(buffCue).back().event, kCueStart) << "the buff's cue starts again";
    ASSERT_NE(LastHud(kSetPowerupTimer), nullptr);
    // The last step may take the timer slightly past zero, so the check is for at most 0 and not
    // for equality.
    EXPECT_LE(LastHud(kSetPowerupTimer)->Float(), 0.0f) << "the HUD's timer followed it down";
    // The lose action puts the buffed look on and refills: no limit, 1 s of grace.
    hero->powerupModelState = ePowerup_Tumbelbuff;
    hero->SetPowerupTimerToMax(hero->powerupState);
    EXPECT_EQ(hero->powerupTimer, -1.0f);
    EXPECT_EQ(hero->buffInvincibilityTimer, 1.0f);
    // The grace counts down from 1.0 to 0.75, while the negative power-up timer is passed over. If
    // the -1 were treated as run out, the buff would end on its first update.
    hero->UpdatePowerupTimers(0.25f);
    EXPECT_EQ(hero->powerupTimer, -1.0f) << "the buff never runs out";
    EXPECT_FLOAT_EQ(hero->buffInvincibilityTimer, 0.75f);
}

TEST_F(zQXPlayerTest, TheTimerOfAPowerupWithoutReturnEndsInNoPowerup)
{
    zQXPlayer* hero = MakeHero();
    hero->powerupModelState = ePowerup_Invincibility;
    // With the matching look already on, the timer is filled at once with the full 15 seconds, and
    // the next checks need no gain action.
    hero->SetPowerupState(ePowerup_Invincibility);
    EXPECT_EQ(hero->powerupTimer, 15.0f);
    EXPECT_TRUE(hero->invincibilityFXEnabled == false) << "the wish follows the look, put on by the swap";
    hero->SwapToCurrentPowerupModel();
    EXPECT_TRUE(hero->invincibilityFXEnabled);
    // One step of the whole 15 seconds brings the timer exactly to 0, which already counts as run
    // out. No return to the buff was wished, so the state becomes none.
    hero->UpdatePowerupTimers(15.0f);
    EXPECT_EQ(hero->powerupState, ePowerup_None);
    EXPECT_EQ(hero->powerupTimer, 0.0f) << "the look is still on: the timer waits at 0";
}

// --- Health, cooldowns, ammunition ------------------------------------------------------

TEST_F(zQXPlayerTest, HealthReportsNeverShowZeroWhileAliveAndTheMaximumWhole)
{
    zQXPlayer* hero = MakeHero();
    const struct
    {
        // Values above 1e-5 and below 1 are shown as 1, so a living hero is not shown with an
        // empty bar. The last two rows sit on either side of the limit: 0.00002 is alive and shown
        // as 1, 0.00001 is dead and shown unchanged.
        float hp, shown;
    } current[] = {{0.5f, 1.0f}, {0.0f, 0.0f}, {2.5f, 2.5f}, {0.999f, 1.0f}, {0.00002f, 1.0f}, {0.00001f, 0.00001f}};
    for (const auto& c : current)
    {
        hero->SetCurrentHitPoints(c.hp);
        ASSERT_NE(LastHud(kSetCurrentHealth), nullptr);
        EXPECT_EQ(LastHud(kSetCurrentHealth)->Float(), c.shown) << c.hp;
        EXPECT_EQ(hero->GetCurrentHitPoints(), c.hp) << "the hit points themselves unchanged";
        EXPECT_EQ(hero->IsDead(), c.hp <= 0.00001f) << c.hp << ": dead at most 1e-5, alive above";
    }
    hero->SetMaximumHitPoints(3.7f);
    ASSERT_NE(LastHud(kSetMaxHealth), nullptr);
    // The maximum is sent as a whole number, cut and not rounded: 3.7 becomes 3. Current health,
    // in contrast, is sent as a float with its fraction.
    EXPECT_EQ(LastHud(kSetMaxHealth)->Short(), 3);
    EXPECT_FLOAT_EQ(zQXPlayer::MAXplayerHP, 3.7f) << "kept for the next scene";
}

TEST_F(zQXPlayerTest, TheNextSceneStartsWithTheKeptMaximumInWholeHitPoints)
{
    // The hero reads the kept maximum while it is being made, so the value has to be set before
    // MakeHero. 6.9 is cut to 6, and the hero starts with full health at that whole number.
    zQXPlayer::MAXplayerHP = 6.9f;
    zQXPlayer* hero = MakeHero();
    EXPECT_EQ(hero->GetMaximumHitPoints(), 6.0f);
    EXPECT_EQ(hero->GetCurrentHitPoints(), 6.0f);
}

TEST_F(zQXPlayerTest, CooldownPercentagesRiseFromZeroToOneAtTheirForms)
{
    zQXPlayer* hero = MakeHero();
    const struct
    {
        // Unbuffed, the puck is ready after 0.3 seconds: 0.15 gives 0.5, and a whole second stays
        // at 1. In the buffed form it is already ready after 0.15 seconds.
        QXPowerupState form;
        float after, percent;
    } cases[] = {
        {ePowerup_None, 0.0f, 0.0f},  {ePowerup_None, 0.15f, 0.5f},      {ePowerup_None, 0.3f, 1.0f},
        {ePowerup_None, 1.0f, 1.0f},  {ePowerup_Tumbelbuff, 0.0f, 0.0f}, {ePowerup_Tumbelbuff, 0.15f, 1.0f},
    };
    for (const auto& c : cases)
    {
        // The form is set before the reset, so the cooldown is started and measured in the same
        // form.
        hero->powerupState = c.form;
        hero->ResetPuckCooldownTimer();
        // The rows with 0 read the percentage straight after the reset and must give 0.
        if (c.after > 0.0f)
            hero->UpdatePowerupTimers(c.after);
        EXPECT_NEAR(hero->GetPuckCooldownTimerPercent(), c.percent, 1e-5f) << c.form << " after " << c.after;
    }
    hero->spinCooldownTimer = 0.1f;
    // The spin's timer holds the time left out of 0.2 seconds, so 0.1 left gives 1 - 0.1 / 0.2 =
    // 0.5. With 0.5 left the same sum would be -1.5, which is held at 0.
    EXPECT_NEAR(hero->GetSpinCooldownTimerPercent(), 0.5f, 1e-6f);
    hero->spinCooldownTimer = 0.5f;
    EXPECT_EQ(hero->GetSpinCooldownTimerPercent(), 0.0f) << "never below 0";
}

TEST_F(zQXPlayerTest, PucksComeFromTheLevelsCounterOrAreOneWithout)
{
    zQXPlayer* hero = MakeHero();
    // A level without the ammunition counter still lets the hero throw: the count reads 1, and
    // spending one does not change it.
    EXPECT_EQ(hero->GetPuckAmmo(), 1);
    hero->DecrementPuckAmmo(); // nothing to spend
    EXPECT_EQ(hero->GetPuckAmmo(), 1);

    xCounter* ammo = Named(0xC010, "Collectible_Puck_Ammo_Counter_UID_Ref");
    // The hero was made before the counter existed. Reset looks the name up again and fills the
    // pointer.
    hero->Reset();
    ASSERT_EQ(hero->puckAmmoCounter, ammo);
    ammo->count = 7;
    EXPECT_EQ(hero->GetPuckAmmo(), 7);
    Log().clear();
    // A puck is spent by sending the counter a decrement event with the amount 1, not by writing
    // its count, so the counter itself stays in charge of the number.
    hero->DecrementPuckAmmo();
    ASSERT_EQ(To(ammo).size(), 1u);
    EXPECT_EQ(To(ammo)[0].event, eEventDecrement);
    EXPECT_EQ(To(ammo)[0].Short(), 1);
}

// Records the achievements awarded.
class AwardingUI : public zGameUIStandIn
{
public:
    // Keeps the types in order and with repeats, because the test has to see an award given twice.
    void AwardAchievement(int type) override { awarded.push_back(type); }
    std::vector<int> awarded;
};

// Counts kills around the limit: none while unbuffed, 29 without an award, then the 30th and 31st
// with one each.
TEST_F(zQXPlayerTest, BuffedKillsCountAndTheThirtiethAndEachLaterOneAward)
{
    AwardingUI ui;
    zGameUI* const before = g_game.ui;
    // The double is a local object, so the previous service must be put back before the test
    // returns; otherwise g_game.ui would point to a destroyed object.
    g_game.ui = &ui;
    zQXPlayer* hero = MakeHero();
    hero->IncreaseBuffKillCounter();
    EXPECT_EQ(hero->buffKillCounter, 0) << "only in the buffed form";
    hero->powerupState = ePowerup_Tumbelbuff;
    for (int i = 0; i < 29; ++i)
        hero->IncreaseBuffKillCounter();
    EXPECT_TRUE(ui.awarded.empty());
    hero->IncreaseBuffKillCounter();
    hero->IncreaseBuffKillCounter();
    EXPECT_EQ(hero->buffKillCounter, 31);
    // The entries are the award type passed in, not the kill count, so the 31st kill records 30 as
    // well.
    EXPECT_EQ(ui.awarded, (std::vector<int>{30, 30}));
    g_game.ui = before;
}

TEST_F(zQXPlayerTest, TheSuccessAnimationHoldsItsStateThenTheNearbyQueryDecides)
{
    zQXPlayer* hero = MakeHero(); // no NPC anywhere
    // Forcing the animation sets the state and a hold of 3 seconds together. The enemy query may
    // not overwrite the state until the hold has run out.
    hero->ForceRunSuccessAnim();
    EXPECT_EQ(hero->nearbyEnemyState, eEnemy_ForcedSuccess);
    EXPECT_EQ(hero->successAnimTimer, 3.0f);
    hero->UpdateNearbyEnemyState(2.5f);
    EXPECT_EQ(hero->nearbyEnemyState, eEnemy_ForcedSuccess) << "the query waits for the success animation";
    // 2.5 and 0.5 use up the 3 seconds exactly. The query runs in that same update, finds no enemy
    // and restarts its period of 0.25.
    hero->UpdateNearbyEnemyState(0.5f);
    EXPECT_EQ(hero->nearbyEnemyState, eEnemy_None);
    EXPECT_EQ(hero->enemyProximityCheckTimer, 0.25f) << "the period starts again";

    // A kill runs the query at once instead of waiting for the period. With no enemy left near,
    // the state changes to all defeated and holds for another 3 seconds.
    hero->NoteEnemyKilled();
    EXPECT_EQ(hero->npcsKilled, 1);
    EXPECT_EQ(hero->nearbyEnemyState, eEnemy_AllDefeated) << "no generic NPC left near";
    EXPECT_EQ(hero->successAnimTimer, 3.0f);
    hero->UpdateNearbyEnemyState(0.25f);
    EXPECT_EQ(hero->nearbyEnemyState, eEnemy_AllDefeated) << "held while the success animation runs";
    // Twelve steps after the one above make 13 * 0.25 = 3.25 seconds, enough to pass the 3 second
    // hold and let the query answer again.
    for (int i = 0; i < 12; ++i)
        hero->UpdateNearbyEnemyState(0.25f);
    EXPECT_EQ(hero->nearbyEnemyState, eEnemy_None);
}

TEST_F(zQXPlayerTest, InvincibleTouchesPushEntitiesAwayAndUpAndLeaveOtherObjects)
{
    ASSERT_TRUE(zPlayerFrameworkInstall());
    zQXPlayer* hero = MakeHero();
    PlayerTests::zTestPlayer* target = MakePlayer(1, {{"Pos", {{"x", 3}, {"y", 5}, {"z", 4}}}});
    target->GiveCombat(4.0f);
    hero->ApplyInvincibilityDamage(target);
    ASSERT_EQ(target->hits.size(), 1u);
    const zCombatDamageInfo& hit = target->hits[0];
    EXPECT_EQ(hit.from, hero);
    EXPECT_EQ(hit.damage, 1.0f);
    EXPECT_EQ(hit.source, eHitSourceGENERAL);
    EXPECT_EQ(hit.attackID, -1);
    // The target lies at x 3, z 4, so the horizontal distance is 5 and the direction is (0.6,
    // 0.8). Times 10 this gives 6 and 8. The upward part is 10 whatever the target's height; its y
    // of 5 plays no part.
    EXPECT_NEAR(hit.knockback.x, 6.0f, 1e-4f) << "the horizontal direction times 10";
    EXPECT_NEAR(hit.knockback.y, 10.0f, 1e-4f);
    EXPECT_NEAR(hit.knockback.z, 8.0f, 1e-4f);

    // This object lacks the entity flag. It and a null pointer must be ignored, so the target's
    // hit count stays at 1 and nothing is read from them as an entity.
    xBase* plain = Object(0x40, 0x6210); // neither an entity nor a tiki
    hero->ApplyInvincibilityDamage(plain);
    hero->ApplyInvincibilityDamage(nullptr);
    EXPECT_EQ(target->hits.size(), 1u);
    zPlayerFrameworkRemove();
}

// Hands out one spawn and records where it is put.
class RecordingEffects : public zGameEffectSpawnsStandIn
{
public:
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char* pool) override
    {
        pools.push_back(pool);
        // The address of a plain int serves as the handle. It is good for passing around and
        // testing for null, but must not be followed as a real spawn.
        return reinterpret_cast<FX::zFXSpawn*>(&spawn);
    }
    void ReturnPoolSpawnPoint(FX::zFXSpawn*) override { ++returned; }
    void SetSpawnMat(FX::zFXSpawn*, const xMat4x3& m) override { mat = m; }

    int spawn = 0;
    int returned = 0;
    std::vector<std::string> pools;
    xMat4x3 mat{};
};

TEST_F(zQXPlayerTest, TheVortexFacesAwayFromItsDirectionAtTheHeroAndGoesBackToItsPool)
{
    RecordingEffects effects;
    zGameEffectSpawns* const before = g_game.effectSpawns;
    g_game.effectSpawns = &effects;
    zQXPlayer* hero = MakeHero();
    // Without the named script in the scene the update leaves before it asks the pool, so the list
    // of pools stays empty.
    hero->UpdateMinibossVospenVortexFX({1, 0, 0});
    EXPECT_TRUE(effects.pools.empty()) << "no placed script: no vortex";
    Named(0xC020, "QX_MinibossVospenVortexFX_Ref");
    hero->Model()->Mat.pos = {1, 2, 3};
    // Called twice on purpose: the first call takes a spawn from the pool, the second must find it
    // still held and only move it. Taking one per update would drain the pool.
    hero->UpdateMinibossVospenVortexFX({0, 0, 2});
    hero->UpdateMinibossVospenVortexFX({0, 0, 2});
    EXPECT_EQ(effects.pools, (std::vector<std::string>{"TumbelZunt_MinibossVortex"})) << "started once";
    // The direction (0, 0, 2) is brought to length 1 and turned round, so at is (0, 0, -1). With
    // up (0, 1, 0), up cross at gives left as (-1, 0, 0), which keeps the matrix a proper
    // rotation.
    EXPECT_FLOAT_EQ(effects.mat.at.z, -1.0f);
    EXPECT_FLOAT_EQ(effects.mat.up.y, 1.0f);
    EXPECT_FLOAT_EQ(effects.mat.left.x, -1.0f) << "up x at";
    EXPECT_FLOAT_EQ(effects.mat.pos.z, 3.0f);
    // Stopping returns the spawn and clears the hero's pointer. This has to happen while the local
    // double is still installed.
    hero->StopMinibossVospenVortexFX();
    EXPECT_EQ(effects.returned, 1);
    EXPECT_EQ(hero->minibossVospenVortexFXSpawnPt, nullptr);
    g_game.effectSpawns = before;
}

// --- Actions and attacks ----------------------------------------------------------------

TEST_F(zQXPlayerTest, EveryActionIsFiledUnderItsIdAndEnabled)
{
    zQXPlayer* hero = MakeHero();
    // The ids run from 0 to 44, and an action's place in the list is its id. A new action changes
    // this count and the loop's limit together.
    ASSERT_EQ(hero->actionManager.listSize, 45u);
    for (uint32_t id = 0; id < 45; ++id)
    {
        zPlayerAction* action = hero->actionManager.GetAction(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->GetID(), id);
        EXPECT_TRUE(action->IsEnabled()) << id;
    }
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE) << "the reset stands the hero in idle";
}

TEST_F(zQXPlayerTest, TheAttackTableHoldsTheListedStatesAndBones)
{
    // The table is filled without a hero: the bone numbers are passed in directly, so the entries
    // can be checked apart from any model. Each action writes its own fixed places, which together
    // cover 0 to 21.
    zCombatAttack table[22];
    zQXPlayerActions a;
    a.spinAttack.AddAttacks(table, 80);
    a.hammerAttack.AddAttacks(table, 82);
    a.candy.AddAttacks(table, 68, 79);
    // The ball's two bones are split over its two states, 48 for the plain fling and 79 for the
    // buffed one. The candy call above puts both of its bones into each of its entries.
    a.bungeeBall.AddAttacks(table, 48, 79);
    a.spinPowerupAttack.AddAttacks(table, {34, 40});
    a.hammerPowerupAttack.AddAttacks(table, {63, 60, 61});
    const struct
    {
        int index;
        const char* state;
        std::vector<uint16_t> bones;
    } entries[] = {
        {0, "SpinAttackCycle01", {80, 80, 80, 80, 80}},
        {1, "SpinAttackCycleMoving01", {80, 80, 80, 80, 80}},
        {2, "HammerAttack01", {82, 82}},
        {3, "HammerAttackRecover01", {82, 82}},
        {4, "HammerAttackAirCycle01", {82, 82}},
        {5, "HammerAttackAirOut01", {82, 82}},
        {6, "SpinTumbelbuffCycle01", {80, 80, 80, 80}},
        {7, "SpinTumbelbuffCycleMoving01", {80, 80, 80, 80}},
        {8, "HammerTumbelbuff01", {82, 82}},
        {9, "HammerTumbelbuffRecover01", {82, 82}},
        {10, "HammerTumbelbuffAirCycle01", {82, 82}},
        {11, "HammerTumbelbuffAirOut01", {82, 82}},
        {12, "SpinPowerupAttack", {34, 40}},
        {13, "SpinPowerupAttack_Moving", {34, 40}},
        {14, "HammerPowerupAttack_Idle_Hit", {63, 60, 61}},
        {15, "HammerPowerupAttack_Walk_Hit_L", {63, 60, 61}},
        {16, "HammerPowerupAttack_Walk_Hit_R", {63, 60, 61}},
        {17, "HammerPowerupAttack_Run_Hit", {63, 60, 61}},
        {18, "CandyBuffIdle", {68, 79}},
        {19, "CandyBuffWalk", {68, 79}},
        {20, "BungeeBallFling", {48}},
        {21, "BungeeBallBuffFling", {79}},
    };
    for (const auto& e : entries)
    {
        EXPECT_EQ(table[e.index].state, xStrHash(e.state)) << e.index;
        for (int slot = 0; slot < kCombatHitBones; ++slot)
        {
            // Places beyond the listed bones must hold kNoHitBone. Row 20, for example, expects 48
            // in slot 0 and kNoHitBone in all later ones; a leftover number there would make a
            // bone hit that should not.
            const uint16_t want = slot < int(e.bones.size()) ? e.bones[slot] : kNoHitBone;
            EXPECT_EQ(table[e.index].hitBones[slot].bone, want) << e.index << " slot " << slot;
        }
    }
}

TEST_F(zQXPlayerTest, BonesTheModelLacksAreLeftOutOfTheAttackTableAndReportedOnce)
{
    // The capture has to stand before the hero is made, because the report is given while the hero
    // sets up its attack table.
    Fixtures::ReportCapture report;
    zQXPlayer* hero = MakeHero(); // the test model has no skeleton
    // With 0 bones every bone number is out of range, so all slots must be empty. The entries keep
    // their states and simply have no bones to hit with.
    for (const zCombatAttack& attack : hero->QXAttackStates)
    {
        for (const hitBoneInfo& hit : attack.hitBones)
            EXPECT_EQ(hit.bone, kNoHitBone);
    }
    EXPECT_EQ(hero->QXAttackStates[2].state, xStrHash("HammerAttack01")) << "the entries keep their states";
    const std::string& text = report.text;
    const auto first = text.find("zQXPlayer: the hero's model has 0 bones");
    EXPECT_NE(first, std::string::npos) << text;
    // The search starts one character after the first match, so it finds only a second report.
    EXPECT_EQ(text.find("zQXPlayer: the hero's model has", first + 1), std::string::npos) << "once";
}

// --- Queries ----------------------------------------------------------------------------

TEST_F(zQXPlayerTest, StickThresholdsFollowTheGooTheFloorAndTheAir)
{
    zQXPlayer* hero = MakeHero();
    const struct
    {
        // On the floor walking starts at 0.05 in both goo cases. In the air the unfilled hero
        // needs 0.2, while the filled one keeps 0.05. Filled, running starts at 1.1, and absorbing
        // goo still counts as unfilled.
        QXGooFilledState goo;
        bool floor;
        float walk, run;
    } cases[] = {
        {eGoo_NoGoo, true, 0.05f, 0.8f},
        {eGoo_NoGoo, false, 0.2f, 0.8f},
        {eGoo_FilledWithGoo25, false, 0.05f, 1.1f},
        {eGoo_AbsorbingGoo, true, 0.05f, 0.8f},
    };
    for (const auto& c : cases)
    {
        hero->gooState = c.goo;
        // Only the floor bit is changed; the hero's other flags stay as its set-up left them.
        hero->zPlayerFlags = c.floor ? (hero->zPlayerFlags | PLAYER_FLAG_FLOOR_CONTACT)
                                     : (hero->zPlayerFlags & ~PLAYER_FLAG_FLOOR_CONTACT);
        EXPECT_FLOAT_EQ(hero->GetWalkStartMag(), c.walk) << c.goo << " " << c.floor;
        EXPECT_FLOAT_EQ(hero->GetRunStartMag(), c.run) << c.goo << " " << c.floor;
    }
}

TEST_F(zQXPlayerTest, GooQueriesAndTheBungeeBallRideQuery)
{
    zQXPlayer* hero = MakeHero();
    for (int s = eGoo_NoGoo; s < eGoo_Count; ++s)
    {
        hero->gooState = QXGooFilledState(s);
        // Levels 2 to 5 are the filled ones. The other non-zero states, absorbing and draining,
        // count as being in a goo state but not as filled.
        EXPECT_EQ(hero->IsGooFilledState(), s >= 2 && s <= 5) << s;
        EXPECT_EQ(hero->IsInAnyGooState(), s != 0) << s;
    }
    auto* ball = reinterpret_cast<zBungeeBall*>(hero); // any address will do: it is only tested for null
    hero->bungeeBallActiveLink = ball;
    // Riding needs both the link and a form of none or the buff. With the spin or hammer the
    // answer is no even though the link is set.
    const struct
    {
        QXPowerupState state;
        bool riding;
    } cases[] = {{ePowerup_None, true}, {ePowerup_Tumbelbuff, true}, {ePowerup_Spin, false}, {ePowerup_Hammer, false}};
    for (const auto& c : cases)
    {
        hero->powerupState = c.state;
        EXPECT_EQ(hero->IsInBungeeBall(), c.riding) << c.state;
    }
    // The link does not point to a real ball, so it is cleared before anything in the tear-down
    // could follow it.
    hero->bungeeBallActiveLink = nullptr;
}

// --- Checks and conditionals ------------------------------------------------------------

// An input whose stick stands at a set magnitude.
class StickInput : public zPlayerInput
{
public:
    // Ignores the player and the pad asked for, so the hero reads the set magnitude however it
    // asks.
    float GetStickMag(int, PadType) override { return magnitude; }
    float magnitude = 0.0f;
};

// A hero action of the tests, enabled or not at will.
class CheckedAction : public InertHeroAction
{
public:
    // It borrows the candy action's id but is not filed with the manager. Tests fill in its player
    // and manager by hand and call its checks directly.
    CheckedAction() : InertHeroAction(QX_ACTION_CANDY) {}
    bool IsEnabled() override { return enabled; }
    bool enabled = true;
};

TEST_F(zQXPlayerTest, TheStickChecksMeetAtTheThresholdsAndTheSquirtingHoseStops)
{
    zQXPlayer* hero = MakeHero();
    StickInput stick;
    // The hero's own input is kept and put back at the end, since the stick is a local object that
    // is gone once the test returns.
    zPlayerInput* const own = hero->playerInput;
    hero->playerInput = &stick;
    CheckedAction action;
    action.player = hero;
    action.manager = &hero->actionManager;
    // Floor contact brings the walk start down to 0.05. In the air the unfilled hero would need
    // 0.2, and the second row would not walk.
    hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
    const struct
    {
        // In each row exactly one of walk, run and stop holds, so the hero has one movement to go
        // to for any of these sticks. Both thresholds belong to the faster movement.
        QXGooFilledState goo;
        bool squirting;
        float stick;
        bool walk, run, stop;
    } cases[] = {
        {eGoo_NoGoo, false, 0.0f, false, false, true},
        {eGoo_NoGoo, false, 0.05f, true, false, false}, // exactly the walk start walks
        {eGoo_NoGoo, false, 0.79f, true, false, false},
        {eGoo_NoGoo, false, 0.8f, false, true, false},  // exactly the run start runs
        {eGoo_FilledWithGoo, false, 0.05f, true, false, false},
        {eGoo_FilledWithGoo, false, 1.0f, true, false, false}, // goo runs only from 1.1
        {eGoo_FilledWithGoo, false, 1.1f, false, true, false},
        {eGoo_FilledWithGoo, true, 0.5f, false, false, true}, // the squirting hose stops whatever the stick
    };
    for (const auto& c : cases)
    {
        hero->gooState = c.goo;
        hero->hoseMode.isSquirting = c.squirting;
        stick.magnitude = c.stick;
        EXPECT_EQ(action.QXWalkCheck(nullptr, nullptr), c.walk) << c.goo << " " << c.stick;
        EXPECT_EQ(action.QXRunCheck(nullptr, nullptr), c.run) << c.goo << " " << c.stick;
        EXPECT_EQ(action.QXStopCheck(nullptr, nullptr), c.stop) << c.goo << " " << c.stick;
    }

    // The entry conditionals ask the destination's action, and only an enabled one.
    xAnimState dest{};
    // The cast to the base comes first because the callback data is an untyped pointer that is
    // read back as a zPlayerAction. The address of the derived object need not be the same.
    dest.CallbackData = static_cast<zPlayerAction*>(&action);
    xAnimTransition tran{};
    tran.Dest = &dest;
    hero->gooState = eGoo_NoGoo;
    hero->hoseMode.isSquirting = false;
    // 0.5 lies between the walk start 0.05 and the run start 0.8, so the walk and move entries
    // open and the run entry stays shut.
    stick.magnitude = 0.5f;
    EXPECT_EQ(zQXPlayerAction::anQXWalkCheck(&tran, nullptr, nullptr), 1u);
    EXPECT_EQ(zQXPlayerAction::anQXMoveCheck(&tran, nullptr, nullptr), 1u);
    EXPECT_EQ(zQXPlayerAction::anQXRunCheck(&tran, nullptr, nullptr), 0u);
    action.enabled = false;
    EXPECT_EQ(zQXPlayerAction::anQXWalkCheck(&tran, nullptr, nullptr), 0u) << "a disabled action never enters";
    // The negated check answers 0 too. A disabled action refuses entry before its condition is
    // looked at, so not being on candy does not let it in.
    EXPECT_EQ(zQXPlayerAction::anQXNotCandyCheck(&tran, nullptr, nullptr), 0u);
    hero->playerInput = own;
}

TEST_F(zQXPlayerTest, LandingNeedsSupportedFloorAndNeverOnATrampolineOrACharacter)
{
    zQXPlayer* hero = MakeHero();
    CheckedAction action;
    action.player = hero;
    action.manager = &hero->actionManager;
    xBase* trampoline = Object(QX_RTTID_TRAMPOLINE, 0x6301);
    trampoline->baseFlags |= XBASE_ENTITY;
    xBase* ground = Object(QX_RTTID_PLATFORM, 0x6302);
    ground->baseFlags |= XBASE_ENTITY;
    // Landing asks for contact and support together; the rows with just one of the two must not
    // land. The floor object may be null, but a trampoline refuses the landing even with both
    // flags.
    const uint32_t both = PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
    const struct
    {
        uint32_t flags;
        xBase* floor;
        bool lands;
    } cases[] = {
        {both, ground, true},
        {both, nullptr, true},
        {both, trampoline, false},
        {PLAYER_FLAG_FLOOR_CONTACT, ground, false},
        {PLAYER_FLAG_GROUND_SUPPORT, ground, false},
        {both | 0x2000, ground, false}, // standing on a character
    };
    for (const auto& c : cases)
    {
        hero->zPlayerFlags = c.flags;
        hero->floor_object = {FLOOR_XENT, c.floor};
        EXPECT_EQ(action.QXLandCheck(nullptr, nullptr), c.lands) << std::hex << c.flags;
    }
    hero->floor_object = {};

    hero->zPlayerFlags = 0;
    // The limit is strict: 0.13 seconds is not yet a fall, 0.14 is.
    hero->fallingTime = 0.13f;
    EXPECT_FALSE(action.QXFallCheck(nullptr, nullptr)) << "falling for more than 0.13 s";
    hero->fallingTime = 0.14f;
    EXPECT_TRUE(action.QXFallCheck(nullptr, nullptr));
    // The falling time is still 0.14 here. Ground support alone is enough to refuse the fall.
    hero->zPlayerFlags = PLAYER_FLAG_GROUND_SUPPORT;
    EXPECT_FALSE(action.QXFallCheck(nullptr, nullptr));
}

TEST_F(zQXPlayerTest, CandyAndQuicksandChecksFollowTheSurfaceThePowerupAndTheGoo)
{
    zQXPlayer* hero = MakeHero();
    StickInput stick;
    zPlayerInput* const own = hero->playerInput;
    hero->playerInput = &stick;
    CheckedAction action;
    action.player = hero;
    action.manager = &hero->actionManager;
    hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
    Sext::SurfaceGamePlay surface{};
    const struct
    {
        // Candy needs no goo and either no power-up or the buff, and the buffed check is true only
        // where the plain one is. Quicksand accepts no power-up at all, so for a buffed or
        // draining hero both move and stop are false and neither state is entered.
        uint32_t type;
        QXPowerupState powerup;
        QXGooFilledState goo;
        float stick;
        bool candy, candyBuff, quicksandMove, quicksandStop;
    } cases[] = {
        {QX_SURFACE_CANDY, ePowerup_None, eGoo_NoGoo, 0.0f, true, false, false, false},
        {QX_SURFACE_CANDY, ePowerup_Tumbelbuff, eGoo_NoGoo, 0.0f, true, true, false, false},
        {QX_SURFACE_CANDY, ePowerup_Spin, eGoo_NoGoo, 0.0f, false, false, false, false},
        {QX_SURFACE_CANDY, ePowerup_None, eGoo_AbsorbingGoo, 0.0f, false, false, false, false},
        {QX_SURFACE_QUICKSAND, ePowerup_None, eGoo_NoGoo, 0.5f, false, false, true, false},
        {QX_SURFACE_QUICKSAND, ePowerup_None, eGoo_NoGoo, 0.0f, false, false, false, true},
        {QX_SURFACE_QUICKSAND, ePowerup_Tumbelbuff, eGoo_NoGoo, 0.0f, false, false, false, false},
        {QX_SURFACE_QUICKSAND, ePowerup_None, eGoo_DrainingGoo, 0.0f, false, false, false, false},
        {QX_SURFACE_GOO, ePowerup_None, eGoo_NoGoo, 0.0f, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        surface.SurfaceType = c.type;
        hero->pSurface = &surface;
        // State and look are set together, as in a power-up whose model swap is done, so the
        // result does not depend on which of the two a check reads.
        hero->powerupState = hero->powerupModelState = c.powerup;
        hero->gooState = c.goo;
        stick.magnitude = c.stick;
        EXPECT_EQ(action.QXCandyCheck(nullptr, nullptr), c.candy) << c.type << " " << c.powerup << " " << c.goo;
        EXPECT_EQ(action.QXCandyBuffCheck(nullptr, nullptr), c.candyBuff) << c.type << " " << c.powerup;
        EXPECT_EQ(action.QXQuicksandMoveCheck(nullptr, nullptr), c.quicksandMove) << c.type << " " << c.powerup;
        EXPECT_EQ(action.QXQuicksandStopCheck(nullptr, nullptr), c.quicksandStop) << c.type << " " << c.powerup;
    }
    surface.Friction = 0.2f;
    hero->fallingTime = 0.1f;
    // The argument is a limit on the falling time, not on friction. With 0.1 seconds fallen, a
    // limit of 0.2 passes and a limit of 0.1 does not. The friction limit is separate: 0.2 is
    // slippery, 0.3 is not.
    EXPECT_TRUE(hero->IsOnSlipperySurface(0.2f));
    EXPECT_FALSE(hero->IsOnSlipperySurface(0.1f)) << "falling too long";
    surface.Friction = 0.3f;
    EXPECT_FALSE(hero->IsOnSlipperySurface(0.2f));
    // The surface is a local object, so the hero must drop it before the test ends. Without a
    // surface the candy query answers no.
    hero->pSurface = nullptr;
    EXPECT_FALSE(hero->IsOnCandy());
    hero->playerInput = own;
}

// --- Animation packages -----------------------------------------------------------------

class zQXAnimPackageBETest : public zQXPlayerTest
{
protected:
    // Blobs of 1 to 6 seconds; a state's blob tells where it came from.
    static constexpr uint64_t kBlob[6] = {0xB001, 0xB002, 0xB003, 0xB004, 0xB005, 0xB006};
    // No blob is registered under this uid, so an item naming it stands for a gap in its package.
    static constexpr uint64_t kMissing = 0xB999;

    void SetUp() override
    {
        zQXPlayerTest::SetUp();
        // A length of 10 * (i + 1) in the animation spec gives i + 1 seconds. The duration alone
        // then tells which blob a state ended up with: kBlob[2] reads as 3.
        for (int i = 0; i < 6; ++i)
            assets.Register(kBlob[i], "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(10 * (i + 1))));
    }

    // A package named `name` with items for the hero (character code 2).
    void Package(uint64_t uid, const char* name, nlohmann::json items)
    {
        assets.Record(uid, "AnimPackage", {{"ItemList", items}, {"id", {{"Uid", uid}}}});
        ASSERT_NE(dynamic_cast<zAnimPackage*>(assets.Activate<World::Entity>(uid)), nullptr) << assets.reports;
        Name(uid, name);
    }
    // The uids go by position into the left, middle and right fields. At most three may be given,
    // as there are only three field names.
    static nlohmann::json Item(const char* state, int kind, std::vector<uint64_t> blobs)
    {
        nlohmann::json item = {{"StateID", xStrHash(state)}, {"Character", 2}, {"Kind", kind}};
        const char* fields[] = {"Blob", "BlobMiddle", "BlobRight"};
        for (size_t i = 0; i < blobs.size(); ++i)
            item[fields[i]] = blobs[i];
        return item;
    }
    void* Blob(int i) { return World::GetEntityManager()->FindHandle(kBlob[i])->BlobData(); }
    // Returns -1 for no blob, a value that no real animation here can have, so a missing one shows
    // up as a plain mismatch.
    static float Seconds(const void* blob)
    {
        return blob ? static_cast<const World::ComboAnimBlobAssetV2*>(blob)->duration.get() : -1.0f;
    }
    // A state of its name with `variants` animations of 6 seconds (its own).
    xAnimState* State(const char* name, uint32_t userFlags, int variants)
    {
        auto state = std::make_unique<xAnimState>();
        state->Name = name;
        state->ID = xStrHash(name);
        state->UserFlags = userFlags;
        // The state's own animations all use the last blob. A reading of 6 after the callback
        // therefore means that no package replaced it.
        void* own[3] = {Blob(5), Blob(5), Blob(5)};
        state->Data = variants == 1 ? xAnimFileNew(own[0], name, 0, nullptr)
                                    : xAnimFileNewBilinear(own, name, 0, 0, nullptr, variants, 1, 1);
        // The vector owns the states through pointers, so those already handed out stay valid when
        // it grows.
        states.push_back(std::move(state));
        return states.back().get();
    }
    // Reads the first n raw animations of the state; n must not be larger than the number of
    // variants the state was made with.
    static std::vector<float> Variants(const xAnimState* state, int n)
    {
        std::vector<float> seconds;
        for (int i = 0; i < n; ++i)
            seconds.push_back(Seconds(state->Data->RawData[i]));
        return seconds;
    }

    std::vector<std::unique_ptr<xAnimState>> states;
};

TEST_F(zQXAnimPackageBETest, TheLookOrTheGooLevelChoosesThePackageAndTheDefaultFillsItsGaps)
{
    zQXPlayer* hero = MakeHero();
    Package(0xD000, "DefaultAnimPackage_Ref",
            {Item("Walk", 0, {kBlob[0]}), Item("Lean", 1, {kBlob[0], kBlob[0], kMissing})});
    Package(0xD003, "HammerPowerupAnimPackage_Ref", {Item("Idle", 0, {kBlob[2]}), Item("Lean", 1, {kBlob[2], kMissing, kMissing})});
    Package(0xD050, "FluidAnimPackage50_Ref", {Item("Idle", 0, {kBlob[3]})});

    const struct
    {
        QXPowerupState look;
        QXGooFilledState goo;
        const char* state;
        std::vector<float> seconds; // of the state's variants afterwards
    } cases[] = {
        {ePowerup_Hammer, eGoo_NoGoo, "Idle", {3}},           // the hammer's package
        {ePowerup_HammerIn, eGoo_NoGoo, "Idle", {3}},         // being handed the hammer: the same
        {ePowerup_None, eGoo_FilledWithGoo50, "Idle", {4}},   // the goo level's package
        {ePowerup_None, eGoo_NoGoo, "Walk", {1}},             // the default package chosen
        {ePowerup_Hammer, eGoo_NoGoo, "Walk", {1}},           // the hammer's has none: the default's
        {ePowerup_Hammer, eGoo_NoGoo, "Jump", {6}},           // neither has it: its own
        {ePowerup_Spin, eGoo_NoGoo, "Idle", {6}},             // the spin's package is not loaded: nothing
    };
    for (const auto& c : cases)
    {
        hero->powerupModelState = c.look;
        hero->gooState = c.goo;
        // Each row needs a fresh state, because the callback overwrites the state's animation data
        // and the next row could no longer tell its own from a replaced one.
        xAnimState* state = State(c.state, 0, 1);
        zQXAnimPackageBE(nullptr, state, hero);
        EXPECT_EQ(Variants(state, 1), c.seconds) << "look " << c.look << " goo " << c.goo << " " << c.state;
    }

    // A state of variants (user flag 0x10): each from the chosen package, else
    // the default's, else its own.
    hero->powerupModelState = ePowerup_Hammer;
    hero->gooState = eGoo_NoGoo;
    xAnimState* lean = State("Lean", 0x10, 3);
    zQXAnimPackageBE(nullptr, lean, hero);
    // The three variants come from three sources. The hammer's package has the first, 3 seconds.
    // Its second is a gap, filled by the default's 1 second. The third is a gap in both, so the
    // state keeps its own 6.
    EXPECT_EQ(Variants(lean, 3), (std::vector<float>{3, 1, 6}));
}

TEST_F(zQXAnimPackageBETest, InitLendsTheHerosStateEffectsToEntriesThatReplaceNeither)
{
    // The package has to be loaded before the hero is made, since the hero lends its effects while
    // it sets up. The checks before MakeHero prove that the entry did not have them already.
    Package(0xD001, "TumbelbuffAnimPackage_Ref", {Item("Idle01", 0, {kBlob[0]})});
    auto* package = dynamic_cast<zAnimPackage*>(World::GetEntityManager()->FindHandle(0xD001)->entity);
    ASSERT_NE(package, nullptr);
    ASSERT_FALSE(package->GetShouldOverwriteVFX(PLAYER_TUMBELZUNT, xStrHash("Idle01")));
    MakeHero();
    EXPECT_TRUE(package->GetShouldOverwriteVFX(PLAYER_TUMBELZUNT, xStrHash("Idle01")))
        << "the hero's idle lent its effects (none), which the entry now keeps";
    EXPECT_TRUE(package->GetShouldOverwriteSound(PLAYER_TUMBELZUNT, xStrHash("Idle01")));
}

TEST(zQXAnimPackageName, EachLookAndGooLevelNamesItsPackage)
{
    const struct
    {
        // Plain ints are used so that values outside the enums can be tried: looks 14 and -1 fall
        // back to the default package. The goo level counts only for look 0; look 1 with goo 4
        // still names the buffed package.
        int look, goo;
        const char* name;
    } cases[] = {
        {0, 0, "DefaultAnimPackage_Ref"},       {0, 1, "DefaultAnimPackage_Ref"},
        {0, 2, "FluidAnimPackage_Ref"},         {0, 3, "FluidAnimPackage75_Ref"},
        {0, 4, "FluidAnimPackage50_Ref"},       {0, 5, "FluidAnimPackage25_Ref"},
        {0, 6, "FluidAnimPackage_Ref"},         {1, 4, "TumbelbuffAnimPackage_Ref"},
        {2, 0, "SpinPowerupAnimPackage_Ref"},   {9, 0, "SpinPowerupAnimPackage_Ref"},
        {3, 0, "HammerPowerupAnimPackage_Ref"}, {10, 0, "HammerPowerupAnimPackage_Ref"},
        {4, 0, "PuckPowerupAnimPackage_Ref"},   {11, 0, "PuckPowerupAnimPackage_Ref"},
        {5, 0, "InvincibilityPowerupAnimPackage_Ref"}, {8, 0, "HammerHitAnimPackage_Ref"},
        {6, 0, "DeathModelSwapAnimPackage_Ref"}, {7, 0, "DeathModelSwapAnimPackage_Ref"},
        {12, 0, "DeathModelSwapAnimPackage_Ref"}, {13, 0, "DeathModelSwapAnimPackage_Ref"},
        {14, 0, "DefaultAnimPackage_Ref"},      {-1, 0, "DefaultAnimPackage_Ref"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(zQXAnimPackageName(c.look, c.goo), c.name) << c.look << " " << c.goo;
}

TEST_F(zQXAnimPackageBETest, TheLookCallbacksPutOnTheirLookAndSwapAtTheNextUpdate)
{
    zQXPlayer* hero = MakeHero();
    const struct
    {
        xAnimStateCB callback;
        QXPowerupState look;
    } cases[] = {
        {zHitByHammerBE, ePowerup_HitByHammer},     {zRestoreFromHitByHammerBE, ePowerup_None},
        {zDefeatedFrozenBE, ePowerup_DefeatedIce},   {zGravestoneBE, ePowerup_Gravestone},
        {zDefeatedDeathBonesBE, ePowerup_DeathBones}, {zDefeatedFragZuntBE, ePowerup_FragZunt},
    };
    xAnimState* state = State("Idle", 0, 1);
    for (const auto& c : cases)
    {
        // Cleared for each row, so a set flag afterwards comes from this row's callback and not
        // from the one before.
        hero->powerupPerformDeferredModelSwap = false;
        c.callback(nullptr, state, hero);
        EXPECT_EQ(hero->powerupModelState, c.look);
        EXPECT_TRUE(hero->powerupPerformDeferredModelSwap);
    }
    // The puck's look is the finished one, not a hand-over form, so the power-up state stays none.
    // The look is then set back to that state.
    hero->powerupModelState = ePowerup_Puck;
    zGainPowerupSidekickBE(nullptr, state, hero);
    EXPECT_EQ(hero->powerupState, ePowerup_None) << "only a handed look becomes its power-up";
    EXPECT_EQ(hero->powerupModelState, ePowerup_None) << "the prop callback's look: the power-up in force";
}

// --- Installed --------------------------------------------------------------------------

TEST_F(zQXPlayerTest, InstalledTheHeroKindsCreateTheHeroAndCombatAsksIt)
{
    zQXPlayerInstall();
    // The setter returns the function it replaces, which is the way to read it here. The next line
    // puts it back at once, so the kind stays registered.
    const zPlayerRoster::CreateFn create = zPlayerRoster::SetCreateFunction(0, nullptr);
    zPlayerRoster::SetCreateFunction(0, create);
    EXPECT_EQ(create, zQXPlayerCreate) << "the hero on foot";
    zQXPlayer* hero = static_cast<zQXPlayer*>(Bind(zQXPlayerCreate(), 0));
    ASSERT_NE(dynamic_cast<zQXPlayer*>(static_cast<zPlayer*>(hero)), nullptr);
    EXPECT_EQ(zQXPlayerGet(), hero);
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Spin;
    EXPECT_EQ(g_heroCombat->AttackState(hero), Sext::eRPSAttackTypes::eRPSAttackType_Spin);
    hero->gooState = eGoo_FilledWithGoo75;
    EXPECT_TRUE(g_heroCombat->IsGooFilled(hero));
    EXPECT_TRUE(hero->IsGooFilled()) << "the players' own goo query";
    hero->gooState = eGoo_DrainingGoo;
    EXPECT_FALSE(g_heroCombat->IsGooFilled(hero));
    EXPECT_TRUE(g_heroCombat->IsInAnyGooState(hero));
    EXPECT_EQ(g_heroCombat->GooState(hero), eGoo_DrainingGoo) << "the pointer players' hover reads it";
    // The buff has to be on before the kill is counted through the service, as kills in other
    // forms are ignored.
    hero->powerupState = ePowerup_Tumbelbuff;
    g_heroCombat->IncreaseBuffKillCounter(hero);
    EXPECT_EQ(hero->buffKillCounter, 1);
    // An object that is not a hero gets the neutral answers: no attack, no goo. The service must
    // recognise it instead of reading hero fields from it.
    xBase* other = Object(0x40, 0x6200);
    EXPECT_EQ(g_heroCombat->AttackState(other), Sext::eRPSAttackTypes::eRPSAttackType_None);
    EXPECT_FALSE(g_heroCombat->IsInAnyGooState(other));
    EXPECT_EQ(g_heroCombat->GooState(other), eGoo_NoGoo);
    zQXPlayerRemove();
    EXPECT_TRUE(g_heroCombat.StandIn());
}

TEST_F(zQXPlayerTest, AMappingOfTheHeroAndTheBalanceBoardKindMakesTheHeroOnFootAndTheBoardHero)
{
    // Without the board hero installed its kind creates nothing and says so
    // once, rather than make a second hero on foot; installed, it makes one.
    zQXPlayerInstall();
    // Maps the first player to the hero on foot and the second to the board hero. The same text
    // serves both rosters below.
    Fixtures::ParsedIni ini("ScenePlayerMappingDefault = PLYS PLYB\n");
    {
        zPlayerRoster roster;
        roster.ParseScenePlayerMapping(ini.get());
        xAnimTable* tables[kAnimSetMaxTables] = {};
        Fixtures::ReportCapture report;
        EXPECT_EQ(roster.CreatePlayers(32, tables, nullptr), 1) << "the hero's animation set";
        EXPECT_EQ(roster.CreatePlayers(47, tables, nullptr), 0) << "the balance-board hero's";
        // Asked a second time so the check below can show that the missing kind is reported once
        // and not on each attempt.
        EXPECT_EQ(roster.CreatePlayers(47, tables, nullptr), 0);
        EXPECT_EQ(roster.CreatedCount(), 1);
        EXPECT_NE(dynamic_cast<zQXPlayer*>(roster.Created(0)), nullptr);
        EXPECT_EQ(roster.Created(1), nullptr);
        const std::string line = "the player kind PLYB (zBoardPlayer) is not built yet";
        const size_t first = report.text.find(line);
        EXPECT_NE(first, std::string::npos) << report.text;
        EXPECT_EQ(report.text.find(line, first + 1), std::string::npos) << "once";
        roster.ScenePrepare();
    }
    // With the board hero's creator in place a new roster parses the same mapping, and now each
    // animation set creates one player of its own class.
    zBoardPlayerInstall();
    {
        zPlayerRoster roster;
        roster.ParseScenePlayerMapping(ini.get());
        xAnimTable* tables[kAnimSetMaxTables] = {};
        EXPECT_EQ(roster.CreatePlayers(32, tables, nullptr), 1);
        EXPECT_EQ(roster.CreatePlayers(47, tables, nullptr), 1) << "the balance-board hero's animation set";
        EXPECT_NE(dynamic_cast<zQXPlayer*>(roster.Created(0)), nullptr);
        EXPECT_NE(dynamic_cast<zBoardPlayer*>(roster.Created(1)), nullptr);
        roster.ScenePrepare();
    }
    zBoardPlayerRemove();
    zQXPlayerRemove();
}

TEST_F(zQXPlayerTest, TheStateDumpGivesTheHerosGooPowerupLookAttackFloorDoubleJumpAndMovement)
{
    zQXPlayerInstall();
    ASSERT_TRUE(zPlayerFrameworkInstall());
    zQXPlayer* hero = static_cast<zQXPlayer*>(Bind(zQXPlayerCreate(), 0));
    // The values differ from the defaults, and the state and look differ from each other, so a
    // field written from the wrong member shows in the comparison. The fractions are exact in
    // binary, so the dump can be compared for equality.
    hero->gooState = eGoo_FilledWithGoo75;
    hero->powerupState = ePowerup_Hammer;
    hero->powerupModelState = ePowerup_HammerIn;
    hero->powerupTimer = 12.5f;
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Hammer;
    hero->canDoubleJump = true;
    hero->maxSpeed = 2.5f;
    hero->inputAcceleration = {0, 0, 45};
    hero->frictionBoostActive = true;
    hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
    // The hit, the chosen defeats (the second standing and third lava ones)
    // and the trampoline.
    hero->currentHitType = eHitType_BackPlayerHit;
    zPlayerDefeatedQX& defeated = hero->actions.defeated;
    // Marks one variant as chosen and clears the mark on the others without touching their
    // remaining user data. An index of -1 clears all of them, which the dump gives as null, as for
    // goo below.
    const auto choose = [](xAnimState* const* list, int count, int chosen) {
        for (int i = 0; i < count; ++i)
            list[i]->UserData = i == chosen ? list[i]->UserData | zQXVariants::kChosen
                                            : list[i]->UserData & ~zQXVariants::kChosen;
    };
    choose(defeated.variants, 3, 1);
    choose(defeated.lavaVariants, 3, 2);
    choose(defeated.gooVariants, 2, -1);
    choose(defeated.acidVariants, 2, 0);
    hero->trampolineLink = Object(QX_RTTID_TRAMPOLINE, 0x6300);
    const nlohmann::json entry = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0];
    const nlohmann::json expected = {{"goo", 3},           {"powerup", 3},         {"powerupTimer", 12.5},
                                     {"look", 10},         {"attackState", 1},     {"floorSurfaceType", 0},
                                     {"canDoubleJump", true}, {"maxSpeed", 2.5},
                                     {"inputAcceleration", {0, 0, 45}}, {"frictionBoostActive", true},
                                     {"quicksandSinkDistance", 0.0}, {"bungeeBall", nullptr}, {"bomb", nullptr},
                                     {"plantTrap", nullptr}, {"bombMountTimer", 0.0},
                                     {"currentHitType", 1},
                                     {"defeatVariants",
                                      {{"stand", "DefeatedBeginStand02"},
                                       {"lava", "DefeatedBeginLava03"},
                                       {"goo", nullptr},
                                       {"acid", "DefeatedBeginAcid01"}}},
                                     {"trampolineLink", "0x6300"},
                                     {"attackID", 0},      {"spinsQueued", -1},    {"hammerInterrupt", 0},
                                     {"isAiming", false},  {"activePucks", 0}};
    // Works on a copy, so the hose fields can be taken out while the whole entry is still there
    // for the failure message. The rest is compared in full: an added or missing field fails the
    // test.
    nlohmann::json heroEntry = entry["hero"];
    for (const char* hoseKey : {"fluidTime", "hose", "hoseCutRow", "hoseTarget"}) // the hose's tests check them
        heroEntry.erase(hoseKey);
    EXPECT_EQ(heroEntry, expected) << entry.dump(1);
    EXPECT_TRUE(entry.contains("speed") && entry.contains("leanLerp")) << "the common entry gives them";

    // The attacks: the attack count, the spin queue and the hammer's recoil.
    hero->attackID = 12;
    hero->actions.spinAttack.numSpinsQueued = 3;
    hero->actions.hammerAttack.interrupt = zQXPlayerHammerAttack::eHammerInterrupt_Med;
    const nlohmann::json attacks = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0]["hero"];
    EXPECT_EQ(attacks["attackID"], 12) << attacks.dump(1);
    EXPECT_EQ(attacks["spinsQueued"], 3);
    // The dump gives the interrupt as its number, so the medium recoil reads as 2.
    EXPECT_EQ(attacks["hammerInterrupt"], 2);

    // In the air: how far the jump is and how long the hero has fallen.
    hero->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    // The jump and falling times are written only while the hero has no floor contact; on the
    // ground the full comparison above holds neither.
    hero->actions.jump.time = 0.25f;
    hero->fallingTime = 0.5f;
    const nlohmann::json air = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0]["hero"];
    EXPECT_EQ(air["jumpTime"], 0.25) << air.dump(1);
    EXPECT_EQ(air["fallingTime"], 0.5);

    // Sinking and riding: the sink, the wait before the next bomb and the
    // uids of the ball, bomb and trap that hold the hero.
    HeroTests::DoubleWorld world;
    // The doubles' uids are read through the installed hero world, so it has to be in place before
    // the dump follows the three links.
    g_heroWorld.Install(&world);
    HeroTests::BallDouble ball;
    // This uid does not fit in 32 bits. The dump has to print it in full, as the expected text
    // shows.
    ball.uid = 0x1234567890ull;
    HeroTests::BombDouble bomb;
    bomb.uid = 0x51;
    HeroTests::TrapDouble trap;
    trap.uid = 0x52;
    hero->quicksandSinkDistance = 0.25f;
    hero->bombMountTimer = 0.375f;
    hero->bungeeBallActiveLink = ball.Ptr();
    hero->bombLink = bomb.Ptr();
    hero->kelpTrapLink = trap.Ptr();
    const nlohmann::json held = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0]["hero"];
    EXPECT_EQ(held["quicksandSinkDistance"], 0.25) << held.dump(1);
    EXPECT_EQ(held["bombMountTimer"], 0.375);
    EXPECT_EQ(held["bungeeBall"], "0x1234567890");
    EXPECT_EQ(held["bomb"], "0x51");
    EXPECT_EQ(held["plantTrap"], "0x52");
    // The ball, bomb and trap are local objects. The hero lets go of them, and the double world is
    // taken out, before they go out of scope.
    hero->bungeeBallActiveLink = nullptr;
    hero->bombLink = nullptr;
    hero->kelpTrapLink = nullptr;
    g_heroWorld.Install(nullptr);
    zPlayerFrameworkRemove();
    zQXPlayerRemove();
}

} // namespace QXPlayerTests
