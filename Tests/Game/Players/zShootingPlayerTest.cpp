// The shooting player: its states, the hover height it takes for the hero's
// goo state (low at the 75, 50 and 25 levels, unlike the villain), a player
// whose set-up stopped at missing marker images, which only keeps itself
// hidden; its zaps (damage zaps keep their rounds and wait 0.5 s, a stun
// needs a full bar), grabs that need a full bar and end as soon as the button
// is let go, and collectible pulls that add a round up to 6.
#include "Game/Players/zShootingPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Game/Cameras/zCam.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zTarget.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"
#include "Tests/fixtures/FakeUIImage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace zShootingPlayerTest {

using namespace PlayerTests;

// One frame at 60 Hz. The tests count frames and multiply by this to get seconds, so 30 frames
// stand for half a second.
constexpr float kDt = 1.0f / 60.0f;

TEST(ShootingHover, TheHighSpotOnlyWhileAbsorbingFilledOrDrainingGoo)
{
    const struct
    {
        QXGooFilledState goo;
        bool high;
    } cases[] = {
        {eGoo_NoGoo, false},           {eGoo_AbsorbingGoo, true},     {eGoo_FilledWithGoo, true},
        {eGoo_FilledWithGoo75, false}, {eGoo_FilledWithGoo50, false}, {eGoo_FilledWithGoo25, false},
        {eGoo_DrainingGoo, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zShootingHoversHigh(c.goo), c.high) << c.goo;
}

// Binds the shooter as player 1 but hands it no images, so tests written straight on this fixture
// see a player without a target. ShootingPointer builds on it and sets the pointer up.
class ShootingPlayerWorld : public CommonPlayerWorld
{
protected:
    void SetUp() override
    {
        CommonPlayerWorld::SetUp();
        shooter = BindPlayer<zShootingPlayer>(1);
    }
    // The lowest bit of the entity's flags is the visibility these tests go by.
    bool Visible() const { return (shooter->flags & 0x01) != 0; }

    zShootingPlayer* shooter = nullptr;
    // The pointer keeps the addresses of these images, so they are members that last through the
    // test and not locals.
    Fixtures::FakeUIImage green{1}, red{2}, view{3};
};

TEST_F(ShootingPlayerWorld, StartsHiddenWithItsStatesAndName)
{
    EXPECT_EQ(shooter->eName, PLAYER_SHOOTING);
    EXPECT_EQ(shooter->currentState, SHOOTING_Hidden);
    EXPECT_EQ(shooter->GetBehaviorSetRefHash(), xStrHash("Shooting_set_ref"));
    EXPECT_EQ(shooter->GetCapsuleHeight(), 1.0f);
    EXPECT_FALSE(Visible());
    // Stops the test here, since the loop below reads the table through both pointers.
    ASSERT_TRUE(shooter->Model() && shooter->Model()->Anim);
    for (const char* state : {"Hidden01", "Idle01", "Enter01", "Exit01", "Talk01", "AttackShake01", "AttackShakeMiss01",
                              "AttackStun01", "AttackShoot01", "AttackEmpty01"})
    {
        EXPECT_NE(xAnimTableGetState(shooter->Model()->Anim->Table, state), nullptr) << state;
    }
    EXPECT_EQ(xAnimTableGetState(shooter->Model()->Anim->Table, "Talk02"), nullptr) << "one talk state";
}

TEST_F(ShootingPlayerWorld, WithoutItsMarkerImagesItHasNoTargetAndOnlyStaysHidden)
{
    EXPECT_FALSE(shooter->pointerReady);
    EXPECT_EQ(shooter->target, nullptr);
    // Shown on purpose first, so the hidden result in each frame below must come from
    // DefaultUpdate and not from the state the player started in.
    xEntShow(shooter);
    for (int i = 0; i < 10; ++i)
    {
        shooter->DefaultUpdate(kDt);
        EXPECT_FALSE(Visible()) << "frame " << i;
        EXPECT_EQ(shooter->currentState, SHOOTING_Hidden);
    }
    EXPECT_EQ(shooter->target, nullptr) << "its frame makes none";
}

TEST_F(ShootingPlayerWorld, ItsPointerNeedsEveryImageAndTheGreenStandsForTheOtherMarkers)
{
    // The view and then the green image are left out. Both refusals must leave target null, so
    // that the complete call afterwards starts from a player with nothing half set up.
    EXPECT_FALSE(shooter->StartPointer(&green, &red, nullptr));
    EXPECT_FALSE(shooter->StartPointer(nullptr, &red, &view));
    EXPECT_EQ(shooter->target, nullptr) << "a missing image sets up nothing";
    ASSERT_TRUE(shooter->StartPointer(&green, &red, &view));
    ASSERT_NE(shooter->target, nullptr);
    EXPECT_EQ(shooter->markerRed, &red);
    // Three images are passed for six uses, so the warning, error and health markers share the
    // green image's address. What is done through one of them is done to the same object.
    EXPECT_EQ(shooter->markerIRWarning, &green);
    EXPECT_EQ(shooter->markerIRError, &green);
    EXPECT_EQ(shooter->markerHealth, &green);
    EXPECT_EQ(shooter->view, &view);
}

// --- With its pointer set up ------------------------------------------------------------

using namespace zPlayerInputNS;

// An input the test steers: human or AI, the buttons held and pressed.
class ShooterInput : public zPlayerInput
{
public:
    int IsAI() const override { return ai ? 1 : 0; }
    bool Pressed(uint32_t action, bool, bool) override { return pressed == action; }
    bool On(uint32_t action, bool, bool) override { return held == action; }

    bool ai = false;
    // 0xFFFFFFFF stands for no button, and tests write it back to let go. Pressed and On compare
    // for equality, so one action at a time can be pressed and one held.
    uint32_t pressed = 0xFFFFFFFF, held = 0xFFFFFFFF;
};

// Floating collectibles as the pointer sees them, with what was done to them.
class FakeCollectibles : public zPointerWorldObjectsStandIn
{
public:
    // Gives the same answer for whatever object is asked about, so a test can pass a common player
    // off as a collectible.
    int CollectibleState(xBase*) override { return 1; }
    bool CollectibleCollected(xBase* c) override { return collected == c; }
    void TurnUnhappy(xBase* c) override { unhappy.push_back(c); }
    void StartCollecting(xBase* c, xBase*) override { collected = c; }

    // A list and not a flag, so that a test can prove the call came exactly once.
    std::vector<xBase*> unhappy;
    xBase* collected = nullptr;
};

// The hero's goo state, as the hero's combat seam answers it.
class GooHero : public zQXPlayerCombatStandIn
{
public:
    int32_t GooState(const xBase*) override { return goo; }
    int32_t goo = eGoo_NoGoo;
};

// Puts a hero (0) and an enemy (2) beside the shooter (1) and gives the shooter a steered input, a
// working pointer and a shake helper ready to use. The fakes are members of the fixture while the
// seams they are installed in are global, so TearDown has to undo each Install.
class ShootingPointer : public ShootingPlayerWorld
{
protected:
    void SetUp() override
    {
        ShootingPlayerWorld::SetUp();
        g_pointerWorldObjects.Install(&collectibles);
        g_heroCombat.Install(&gooHero);
        hero = MakeCommon(0);
        // The hero is found by this name: the fade test renames this player and the shooter then
        // has no hero to follow.
        hero->eName = PLAYER_TUMBELZUNT;
        enemy = MakeCommon(2);
        enemy->moreFlags |= 0x800;
        shooter->playerInput = &input;
        // If this fails, SetUp returns before the shake helper is initialised. googletest then
        // skips the test body but still runs TearDown.
        ASSERT_TRUE(shooter->StartPointer(&green, &red, &view));
        shooter->shakeHelper.Init(shooter);
    }
    void TearDown() override
    {
        g_pointerWorldObjects.Install(nullptr);
        g_heroCombat.Install(nullptr);
        // Some tests end with the enemy still grabbed. The managers are global, so they are
        // cleared before the base fixture takes its world down, or the next test would start with
        // an old grab.
        g_shootingShakeManager.Reset();
        g_grumwickShakeManager.Reset();
        ShootingPlayerWorld::TearDown();
    }
    // Drives the shake helper alone for one frame, without DefaultUpdate, so the player's fading
    // and hovering play no part in the answer.
    shootingState Step() { return Helper().Update(shooter, hero, kDt, nullptr, true); }
    zShootingPlayerShakeHelper& Helper() { return shooter->shakeHelper; }
    const xMat4x3& Camera() const { return zViewportGetCamera(0).camGroup.mat; }

    ShooterInput input;
    FakeCollectibles collectibles;
    GooHero gooHero;
    zTestCommonPlayer* hero = nullptr;
    zTestCommonPlayer* enemy = nullptr;
};

TEST_F(ShootingPointer, StartsInDamageModeWithSixRoundsAndItsOwnTuning)
{
    const zShootingPlayerShakeHelper& h = Helper();
    EXPECT_TRUE(h.inDamageMode);
    // The starting count equals the tuned maximum on the next line, so the helper begins fully
    // loaded.
    EXPECT_EQ(h.energy.zapAmmo, 6);
    EXPECT_EQ(h.tweakParams.ZapDamageMaxAmmo, 6);
    EXPECT_EQ(h.tweakParams.GrabMaxDistFromPlayer, 50.0f);
    EXPECT_EQ(h.tweakParams.ZapIneffectiveArcRange, 9.0f);
    EXPECT_EQ(h.tweakParams.AimAssistCastRadius, 5.0f);
    EXPECT_EQ(h.tweakParams.MaxRayCastDistance, 100.0f);
    EXPECT_EQ(shooter->target->owner, shooter);
}

TEST_F(ShootingPointer, DamageZapsKeepTheirRoundsAndWaitHalfASecond)
{
    zShootingPlayerShakeHelper& h = Helper();
    // Empties the hit history first, so the count of 1 below can only come from this zap.
    zCombatClearRecentHits();
    EXPECT_EQ(h.tryZap(shooter, enemy, {}), SHOOTING_ZapHurt);
    EXPECT_EQ(h.energy.zapAmmo, 6) << "a damage zap uses no round";
    zCombatHitRecord hits[kCombatHitHistory];
    ASSERT_EQ(zCombatRecentHits(hits), 1) << "the target takes the hit at once";
    EXPECT_EQ(hits[0].targetID, enemy->id);
    EXPECT_EQ(hits[0].source, Sext::eHitSource::eHitSourceGRUMWICK_DAMAGE);
    EXPECT_EQ(hits[0].damage, 1.0f);
    // No Restore has run since the first zap, so its delay is still whole.
    EXPECT_EQ(h.tryZap(shooter, enemy, {}), SHOOTING_ZapMiss) << "within the zap delay";
    int frames = 0;
    // Each miss is followed by one Restore, which runs the delay down by a frame. The target is
    // null, so the loop also relies on an allowed zap at nothing not answering ZapMiss. The cap of
    // 120 frames, 2 s, ends the test if the delay never runs out.
    while (h.tryZap(shooter, nullptr, {}) == SHOOTING_ZapMiss && frames < 120)
    {
        h.energy.Restore(h.tweakParams, kDt);
        ++frames;
    }
    // The margin of two frames takes up rounding in the summed steps and the frame on which the
    // delay ends: 31 frames give about 0.517 s and pass.
    EXPECT_NEAR(frames * kDt, 0.5f, 2 * kDt);
    EXPECT_EQ(h.energy.zapAmmo, 6);

    h.energy.zapAmmo = 0;
    // Clears the delay as well, so the miss below can only come from the count of 0.
    h.energy.zapDelayTime = 0.0f;
    EXPECT_EQ(h.tryZap(shooter, enemy, {}), SHOOTING_ZapMiss) << "at least one round is needed";
}

TEST_F(ShootingPointer, AStunNeedsAFullBar)
{
    zShootingPlayerShakeHelper& h = Helper();
    // Outside damage mode the same tryZap call fires a stun, paid from energyStun.
    h.inDamageMode = false;
    // 0.99 is the edge: just short of full, it is refused and the bar stays at 0.99. An accepted
    // stun spends the whole bar, from 1 to 0.
    const struct
    {
        float stun;
        shootingState answer;
        float after;
    } cases[] = {{1.0f, SHOOTING_ZapStun, 0.0f}, {0.99f, SHOOTING_ZapMiss, 0.99f}, {0.0f, SHOOTING_ZapMiss, 0.0f}};
    for (const auto& c : cases)
    {
        zCombatClearRecentHits();
        h.energy.energyStun = c.stun;
        EXPECT_EQ(h.tryZap(shooter, enemy, {}), c.answer) << c.stun;
        zCombatHitRecord hits[kCombatHitHistory];
        const int n = zCombatRecentHits(hits);
        // A refused stun must not reach the enemy, so the first row records one hit and the other
        // two none.
        EXPECT_EQ(n, c.answer == SHOOTING_ZapStun ? 1 : 0) << c.stun;
        if (n == 1)
        {
            EXPECT_EQ(hits[0].source, Sext::eHitSource::eHitSourceGRUMWICK_STUN);
            EXPECT_EQ(hits[0].damage, 0.0f);
        }
        // Restore does not run in this test, so the bar holds exactly what tryZap left and can be
        // compared without a margin.
        EXPECT_EQ(h.energy.energyStun, c.after) << c.stun;
        EXPECT_EQ(h.energy.zapAmmo, 6) << "a stun uses no round";
    }
}

TEST_F(ShootingPointer, AGrabNeedsAFullBarAndUsesTheShootingShakeManager)
{
    zShootingPlayerShakeHelper& h = Helper();
    h.energy.energyShake = 0.99f;
    EXPECT_EQ(h.TryGrab(enemy, Camera(), true), SHOOTING_ShakeMiss);
    EXPECT_EQ(h.shakeEnt, nullptr);
    EXPECT_FALSE(g_shootingShakeManager.IsBeingShaken(enemy));

    h.energy.energyShake = 1.0f;
    // The bar is full now, so this miss and the grab on the next line differ only in the last
    // argument.
    EXPECT_EQ(h.TryGrab(enemy, Camera(), false), SHOOTING_ShakeMiss) << "not while it may not fire";
    EXPECT_EQ(h.TryGrab(enemy, Camera(), true), SHOOTING_Shake);
    EXPECT_EQ(h.shakeEnt, enemy);
    EXPECT_TRUE(h.hideReticle);
    EXPECT_TRUE(g_shootingShakeManager.IsBeingShaken(enemy));
    EXPECT_FALSE(g_grumwickShakeManager.IsBeingShaken(enemy)) << "the villain's grabs are apart";
}

TEST_F(ShootingPointer, LettingGoOfTheGrabButtonEndsAGrabAtOnce)
{
    zShootingPlayerShakeHelper& h = Helper();
    h.tweakParams.GrabOffscreenTimeLimit = 1e38f; // the test's camera does not see the enemy
    // The bar is not set here, so this grab also relies on energyShake being full after Init.
    ASSERT_EQ(h.TryGrab(enemy, Camera(), true), SHOOTING_Shake);
    // Marked as held before the first Step, because Update ends a grab whose button is up.
    input.held = GAMEACTION_QX_GRUMWICK_GRAB;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Step(), SHOOTING_Shake);
    EXPECT_LT(h.energy.energyShake, 1.0f) << "shaking drains the bar";
    input.held = 0xFFFFFFFF;
    // A single frame with the button up has to be enough, although the grab is only three frames
    // old.
    Step();
    EXPECT_FALSE(g_shootingShakeManager.IsBeingShaken(enemy)) << "no shortest grab";
}

TEST_F(ShootingPointer, APulledCollectibleTurnsUnhappyAtOnceAndIsCollectedHalfASecondLaterForARound)
{
    zShootingPlayerShakeHelper& h = Helper();
    zTestCommonPlayer* nugget = MakeCommon(3);
    // Starting at 4 shows the added round, 4 to 5. Starting at 6 shows the cap, where 6 stays 6.
    for (const int start : {4, 6})
    {
        // Assigns into the installed object, so the seam keeps a valid address while the list and
        // the collected pointer are emptied. Without this the second pass would find its nugget
        // already collected and skip the wait.
        collectibles = FakeCollectibles{};
        h.energy.zapAmmo = start;
        EXPECT_EQ(h.PullCollectible(nugget, Camera()), SHOOTING_Shake);
        ASSERT_EQ(collectibles.unhappy.size(), 1u);
        EXPECT_EQ(collectibles.unhappy[0], nugget) << "it turns unhappy at once";
        int frames = 0;
        while (!collectibles.collected && frames < 120)
        {
            // No button is held in this test, yet the state stays Shake: once started, a pull goes
            // on by itself, unlike the grab of an enemy.
            EXPECT_EQ(Step(), SHOOTING_Shake);
            ++frames;
        }
        EXPECT_NEAR(frames * kDt, 0.5f, 2 * kDt);
        EXPECT_EQ(h.energy.zapAmmo, std::min(start + 1, 6)) << "one round, up to 6";
        // One more frame lets the helper finish the pull. That also leaves it free for the second
        // starting value.
        Step();
        EXPECT_FALSE(h.hideReticle) << "the pull is over";
    }
}

TEST_F(ShootingPointer, KeepsTheLowHoverAtTheSeventyFiveFiftyAndTwentyFiveGooLevels)
{
    // One shooter goes through the rows in this order, so the last one also proves that it comes
    // back down from 1.9 to 1.
    const struct
    {
        QXGooFilledState goo;
        float height;
    } cases[] = {{eGoo_FilledWithGoo75, 1.0f}, {eGoo_FilledWithGoo50, 1.0f}, {eGoo_FilledWithGoo25, 1.0f},
                 {eGoo_FilledWithGoo, 1.9f},   {eGoo_NoGoo, 1.0f}};
    for (const auto& c : cases)
    {
        gooHero.goo = c.goo;
        // 240 frames are 4 s, time for the height to settle within the 0.001 margin after the goo
        // state changes. Fewer frames could measure it on its way.
        for (int i = 0; i < 240; ++i)
            shooter->DefaultUpdate(kDt);
        EXPECT_TRUE(Visible());
        EXPECT_NEAR(shooter->hover.hover.y - hero->Model()->Mat.pos.y, c.height, 1e-3f) << c.goo;
    }
}

TEST_F(ShootingPointer, FadesInForAHumanAndWithoutAHeroStaysHidden)
{
    input.ai = true;
    for (int i = 0; i < 30; ++i)
        shooter->DefaultUpdate(kDt);
    EXPECT_FALSE(Visible()) << "AI-owned";
    input.ai = false;
    shooter->DefaultUpdate(kDt);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(shooter->currentState, SHOOTING_Enter);
    // Becoming visible took one frame; the fade gets one second to reach its full blend and let
    // the entry state pass into idle.
    for (int i = 0; i < 60; ++i)
        shooter->DefaultUpdate(kDt);
    EXPECT_EQ(shooter->appearance.appearBlend, 1.0f);
    EXPECT_EQ(shooter->currentState, SHOOTING_Idle);

    hero->eName = PLAYER_SHOOTING; // no player is the hero
    // Losing the hero hides the shooter within this one frame, with no fade out to wait for.
    shooter->DefaultUpdate(kDt);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(shooter->currentState, SHOOTING_Hidden);
}

TEST_F(ShootingPointer, TheStateDumpGivesItsBodyAndPointerWork)
{
    ASSERT_TRUE(zPlayerFrameworkInstall());
    // The destructor removes the framework even when an ASSERT below returns early or the parse
    // throws. It is declared after the install check, so a failed install is not removed.
    const struct Remove
    {
        ~Remove() { zPlayerFrameworkRemove(); }
    } remove;
    ASSERT_EQ(Helper().TryGrab(enemy, Camera(), true), SHOOTING_Shake);
    const nlohmann::json entry = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][1];
    // Must stop here when the key is missing: reading an absent key from a const json object is
    // undefined behaviour.
    ASSERT_TRUE(entry.contains("pointer")) << entry.dump();
    const nlohmann::json& p = entry["pointer"];
    // Still hidden, because the grab went straight to the helper and no DefaultUpdate has run to
    // change the player's own state.
    EXPECT_EQ(p["currentState"], SHOOTING_Hidden);
    EXPECT_EQ(p["zapAmmo"], 6);
    EXPECT_EQ(p["inDamageMode"], true);
    // Two nulls would also be equal, so it is the null check on the next line that gives this one
    // its weight.
    EXPECT_EQ(p["shakeEnt"], p["shakeManager"]["entity"]);
    EXPECT_FALSE(p["shakeEnt"].is_null());
}

} // namespace zShootingPlayerTest
