// The board hero's upkeep, events and damage gate: harmful ground knocking to
// safety once and then defeating, damage of no number or below 0 hurting
// nobody, quicksand sinking, the power-up event refused in goo, the buff
// absorbing a hit, invincibility refusing all but the ground, the hammer
// stance blocking a spin from in front only, the health shown to the HUD, the
// goo states' capsule and meter, the power-up timer and the missing look.
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Players/zPlayerFramework.h"
#include "Tests/Game/Board/BoardWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace BoardUpdateTests {
namespace {

using BoardTests::BoardWorld;
using HeroTests::Got;
using HeroTests::Log;
using HeroTests::Watch;

// Runs the hero's upkeep and damage gate and watches two outputs: the hero's own fields and the
// events that reach the HUD. The fixture puts a HUD object into the scene whose event function
// logs what it gets, and LastHud picks the newest entry of an id from that log. Tests that call
// Step let the physics find the floor, so they change the floor's surface in place; tests that
// call DefaultUpdate alone write pSurface themselves and choose the time step freely. The log is
// not cleared within a test, so an event found there may come from an earlier action.
constexpr uint32_t kSetCurrentHealth = Util::EventId("Set Current Health");
constexpr uint32_t kSetPowerupTimer = Util::EventId("Set Powerup Timer");
constexpr uint32_t kShowFluidMeter = Util::EventId("Show Fluid Meter");
constexpr uint32_t kHideFluidMeter = Util::EventId("Hide Fluid Meter");
constexpr uint32_t kQXPowerup = Util::EventId("QX: Powerup");

class zBoardPlayerUpdateTest : public BoardWorld
{
protected:
    void SetUp() override
    {
        BoardWorld::SetUp();
        // The player services answer combat's damage from the players.
        ASSERT_TRUE(zPlayerFrameworkInstall());
        hud = Object(QX_RTTID_HUD, 0x9100);
        hud->eventFunc = Watch;
        // Listed under the HUD's type, where code that looks for objects of that type finds it.
        // TearDown takes it out again before the base fixture clears up.
        scene.baseInfo[QX_RTTID_HUD].PushBack(hud);
    }
    void TearDown() override
    {
        scene.baseInfo[QX_RTTID_HUD].Remove(hud);
        zPlayerFrameworkRemove();
        BoardWorld::TearDown();
    }
    // The last event of an id the HUD got; null when none.
    const Got* LastHud(uint32_t event) const
    {
        // Walks the whole log and keeps overwriting, so the newest match wins. The result points
        // into the log and is best read before more events are sent.
        const Got* last = nullptr;
        for (const Got& g : Log())
        {
            if (g.to == hud && g.event == event)
                last = &g;
        }
        return last;
    }
    static void Powerup(zBoardPlayer* board, uint8_t which)
    {
        // The payload is the address of the one-byte parameter, valid only during this call, so
        // the handler has to read it before returning.
        zEntEvent(nullptr, 0, board, kQXPowerup, reinterpret_cast<Sext::EventAny*>(&which), 1, FE_NO);
    }
    // A hit of a source from `from` (a point: the hit's location).
    static zCombatDamageInfo Hit(Sext::eHitSource source, xVec3 from = {0, 0, 5})
    {
        // One point of damage without an attacker. The default location lies in front of a hero at
        // the origin facing +z, which matters to the stance that judges direction.
        return zCombatDamageInfo(nullptr, 1.0f, source, zHT_GENERAL, {}, from, {}, 0, -1);
    }

    xBase* hud = nullptr;
};

TEST_F(zBoardPlayerUpdateTest, HarmfulGroundKnocksToSafetyOnceThenDefeatsAndRecordsTheSurface)
{
    zEnt* floor = Floor(1.0f);
    zBoardPlayer* board = MakeBoard();
    for (int i = 0; i < 3; ++i)
        Step(board); // a safe place is remembered
    // The hero reads the surface through the entity's const pointer. Changing it in place turns
    // the ground harmful under a hero who is already standing on it.
    Sext::SurfaceGamePlay* ground = const_cast<Sext::SurfaceGamePlay*>(floor->pSurface);
    ground->SurfaceType = QX_SURFACE_GOO;
    ground->InstantDamageAmount = 1.0f;
    Step(board);
    EXPECT_FLOAT_EQ(board->GetCurrentHitPoints(), 3.0f) << "knocked to safety with the ground's damage";
    EXPECT_EQ(board->bouncedBackToSafety, 1);
    EXPECT_EQ(board->surfaceDefeatedByType, 0u);

    // With the timer at 0 the second touch is no longer held off, while bouncedBackToSafety is
    // still 1. That flag makes a touch of 1 damage fatal with 3 hit points left.
    board->hitTimer = 0.0f; // the post-hit time is over, the flag not yet cleared
    Step(board);
    EXPECT_LE(board->GetCurrentHitPoints(), 0.0f) << "a second touch defeats";
    EXPECT_EQ(board->surfaceDefeatedByType, QX_SURFACE_GOO);
}

TEST_F(zBoardPlayerUpdateTest, GroundDamageAtOrAboveTheHitPointsDefeatsAtOnce)
{
    zEnt* floor = Floor(1.0f);
    zBoardPlayer* board = MakeBoard();
    for (int i = 0; i < 3; ++i)
        Step(board);
    Sext::SurfaceGamePlay* ground = const_cast<Sext::SurfaceGamePlay*>(floor->pSurface);
    ground->SurfaceType = 3;
    // Exactly the hero's 4 hit points, the edge of the rule: equal damage already defeats without
    // a first knock to safety.
    ground->InstantDamageAmount = 4.0f;
    Step(board);
    EXPECT_LE(board->GetCurrentHitPoints(), 0.0f);
    EXPECT_EQ(board->surfaceDefeatedByType, 3u);
}

TEST_F(zBoardPlayerUpdateTest, GroundDamageOfNoNumberOrBelowZeroHurtsNobody)
{
    zBoardPlayer* board = MakeBoard();
    // NaN makes every ordered comparison false, so a test for damage at or below 0 would let it
    // through.
    for (float damage : {std::numeric_limits<float>::quiet_NaN(), -1.0f, -std::numeric_limits<float>::infinity()})
    {
        Sext::SurfaceGamePlay* ground = Surface(1.0f, 0, damage);
        board->pSurface = ground;
        // Clears the post-hit time, so that it cannot be what spares the hero in this case.
        board->hitTimer = 0.0f;
        board->DefaultUpdate(kFrame);
        EXPECT_FLOAT_EQ(board->GetCurrentHitPoints(), 4.0f) << damage;
        EXPECT_EQ(board->surfaceDefeatedByType, 0u) << damage;
    }
}

TEST_F(zBoardPlayerUpdateTest, QuicksandSinksTheHeroAtItsRateUpToHalfAMetre)
{
    zBoardPlayer* board = MakeBoard();
    board->pSurface = Surface(1.0f, QX_SURFACE_QUICKSAND);
    board->DefaultUpdate(0.5f);
    // Sinking runs at 0.78 m a second: 0.39 m after half a second. The next half would give 0.78
    // and is capped at 0.5.
    EXPECT_NEAR(board->quicksandSinkDistance, 0.39f, 1e-5f);
    board->DefaultUpdate(0.5f);
    EXPECT_FLOAT_EQ(board->quicksandSinkDistance, 0.5f);
    // The sink is added to the proxy's usual 0.05, which lowers the model into the sand while the
    // proxy stays on its floor.
    EXPECT_NEAR(board->GetCharacterProxyYOffset(), 0.55f, 1e-5f);
    board->pSurface = nullptr;
    board->DefaultUpdate(0.1f);
    // Off the sand the hero rises at 2 m a second: 0.5 - 2 x 0.1 = 0.3. It does not jump back at
    // once.
    EXPECT_NEAR(board->quicksandSinkDistance, 0.3f, 1e-5f);
}

TEST_F(zBoardPlayerUpdateTest, ThePowerupEventGivesNothingInAnyGooStateAndTheBuffOnlyWithoutOne)
{
    zBoardPlayer* board = MakeBoard();
    // The partly filled state is refused as well, although IsInAnyGooState does not count it, so
    // the event's rule is wider than that query.
    for (QXGooFilledState goo : {eGoo_AbsorbingGoo, eGoo_FilledWithGoo, eGoo_DrainingGoo, eGoo_FilledWithGoo50})
    {
        board->gooState = goo;
        Powerup(board, 1);
        EXPECT_EQ(board->powerupState, eBoardPowerup_None) << goo;
    }
    board->gooState = eGoo_NoGoo;
    const struct
    {
        uint8_t which;
        BoardPowerupState want;
    } cases[] = {{1, eBoardPowerup_Tumbelbuff}, {2, eBoardPowerup_SpinIn},       {3, eBoardPowerup_HammerIn},
                 {4, eBoardPowerup_PuckIn},     {5, eBoardPowerup_Invincibility}, {0, eBoardPowerup_None}};
    // The cases run on one hero without a reset, so their order matters: the buff comes first,
    // while no power-up is held, the later ones replace what is held, and 0 ends it.
    for (const auto& c : cases)
    {
        Powerup(board, c.which);
        EXPECT_EQ(board->powerupState, c.want) << int(c.which);
    }
    board->powerupState = eBoardPowerup_Spin;
    Powerup(board, 1);
    EXPECT_EQ(board->powerupState, eBoardPowerup_Spin) << "the buff waits for no power-up";
}

TEST_F(zBoardPlayerUpdateTest, TheBuffAbsorbsAHitAndEnds)
{
    zBoardPlayer* board = MakeBoard();
    board->powerupState = eBoardPowerup_Tumbelbuff;
    EXPECT_FALSE(board->Damage(Hit(eHitSourceGENERAL)));
    EXPECT_FLOAT_EQ(board->GetCurrentHitPoints(), 4.0f);
    EXPECT_EQ(board->powerupState, eBoardPowerup_None);
    ASSERT_NE(LastHud(kQXPowerup), nullptr);
    EXPECT_EQ(LastHud(kQXPowerup)->Byte(), 0);
    // The absorbed hit leaves no post-hit protection behind, so a second hit straight after it
    // gets through.
    EXPECT_TRUE(board->Damage(Hit(eHitSourceGENERAL))) << "the next one hurts";
}

TEST_F(zBoardPlayerUpdateTest, InvincibilityRefusesEveryHitButTheGround)
{
    zBoardPlayer* board = MakeBoard();
    // The damage gate reads powerupState, whereas the damage dealt by touching others follows
    // powerupModelState.
    board->powerupState = eBoardPowerup_Invincibility;
    for (Sext::eHitSource source : {eHitSourceGENERAL, eHitSourceSPIN_ATTACK, eHitSourceHAMMER_ATTACK,
                                    eHitSourcePUCK_ATTACK, eHitSourcePLAYER_FLUID})
    {
        const zCombatDamageInfo hit = Hit(source);
        EXPECT_FALSE(board->ShouldDamage(&hit)) << int(source);
    }
    // Ground damage passes the gate, so harmful surfaces still work on an invincible hero.
    const zCombatDamageInfo ground = Hit(eHitSourceSURFACE);
    EXPECT_TRUE(board->ShouldDamage(&ground));
}

TEST_F(zBoardPlayerUpdateTest, TheHammerStanceBlocksASpinFromInFrontButNotFromBehind)
{
    zBoardPlayer* board = MakeBoard(); // facing +z at the origin
    board->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Hammer;
    // The hero faces +z from the origin, so the sign of z alone decides between front and back.
    const zCombatDamageInfo front = Hit(eHitSourceSPIN_ATTACK, {0, 0, 3});
    const zCombatDamageInfo behind = Hit(eHitSourceSPIN_ATTACK, {0, 0, -3});
    EXPECT_FALSE(board->ShouldDamage(&front));
    EXPECT_TRUE(board->ShouldDamage(&behind));
    // A hammer from in front is blocked and knocks the hero back, once a second.
    const zCombatDamageInfo hammer = Hit(eHitSourceHAMMER_ATTACK, {0, 0, 3});
    EXPECT_FALSE(board->ShouldDamage(&hammer));
    // Asking ShouldDamage is not a pure question: blocking the hammer starts the one-second
    // knockback timer within the call.
    EXPECT_FLOAT_EQ(board->RPSKnockbackTimer, 1.0f);
}

TEST_F(zBoardPlayerUpdateTest, TheHudShowsHealthAsAtLeastOneWhileAlive)
{
    zBoardPlayer* board = MakeBoard();
    const struct
    {
        // A living hero never shows less than 1, so 0.5 becomes 1, while 0 stays 0. Larger values
        // are not rounded: 2.5 goes out as it is.
        float hp, shown;
    } cases[] = {{0.5f, 1.0f}, {0.0f, 0.0f}, {2.5f, 2.5f}};
    for (const auto& c : cases)
    {
        board->SetCurrentHitPoints(c.hp);
        ASSERT_NE(LastHud(kSetCurrentHealth), nullptr);
        EXPECT_FLOAT_EQ(LastHud(kSetCurrentHealth)->Float(), c.shown) << c.hp;
    }
}

TEST_F(zBoardPlayerUpdateTest, FillingWithGooWidensTheCapsuleAndTheMeterFollowsTheGoo)
{
    zBoardPlayer* board = MakeBoard();
    // Fetches the shape anew at each call, since a change of size may give the phantom another
    // shape and a kept pointer would miss it.
    const auto capsule = [&] {
        return static_cast<const hkpCapsuleShape*>(Proxy(board)->getShapePhantom()->getCollidable()->getShape());
    };
    EXPECT_FLOAT_EQ(capsule()->getRadius(), 0.32f);
    board->SetGooState(eGoo_AbsorbingGoo);
    // The meter appears while the goo is still being absorbed, before the body grows.
    EXPECT_NE(LastHud(kShowFluidMeter), nullptr);
    board->SetGooState(eGoo_FilledWithGoo);
    EXPECT_FLOAT_EQ(capsule()->getRadius(), 0.7f);
    // The height is 2 and the radius 0.7, so the upper centre lies at 1.3. The slope limit
    // tightens with the body to 40 degrees, and leaving the goo undoes both.
    EXPECT_FLOAT_EQ(capsule()->getVertex(1).y(), 2.0f - 0.7f);
    EXPECT_NEAR(board->characterController.GetMaxSlopeCosine(), std::cos(0.6981317f), 1e-5f);
    board->SetGooState(eGoo_NoGoo);
    EXPECT_FLOAT_EQ(capsule()->getRadius(), 0.32f);
    EXPECT_FLOAT_EQ(capsule()->getVertex(1).y(), 1.0f - 0.32f);
    EXPECT_NEAR(board->characterController.GetMaxSlopeCosine(), 0.0f, 1e-5f) << "any slope";
    EXPECT_NE(LastHud(kHideFluidMeter), nullptr);
}

TEST_F(zBoardPlayerUpdateTest, ThePowerupTimerRunsTenSecondsAndNoneForTheBuff)
{
    zBoardPlayer* board = MakeBoard();
    board->SetPowerupState(eBoardPowerup_Hammer);
    board->powerupModelState = eBoardPowerup_Hammer;
    board->SetPowerupTimerToMax(eBoardPowerup_Hammer);
    EXPECT_FLOAT_EQ(board->powerupTimer, 10.0f);
    ASSERT_NE(LastHud(kSetPowerupTimer), nullptr);
    EXPECT_FLOAT_EQ(LastHud(kSetPowerupTimer)->Float(), 10.0f);
    // Leaves 0.5 s of the 10, so the power-up must still be held; the next 0.6 s carries the timer
    // past 0 and ends it.
    board->DefaultUpdate(9.5f);
    EXPECT_EQ(board->powerupState, eBoardPowerup_Hammer);
    board->DefaultUpdate(0.6f);
    EXPECT_EQ(board->powerupState, eBoardPowerup_None) << "the time ran out";

    board->SetPowerupState(eBoardPowerup_Tumbelbuff);
    board->SetPowerupState(eBoardPowerup_Tumbelbuff); // again: only the timer
    // A timer of -1 means no limit. The upkeep must not take it for a time that has run out, which
    // the 60 s step checks.
    EXPECT_FLOAT_EQ(board->powerupTimer, -1.0f);
    board->DefaultUpdate(60.0f);
    EXPECT_EQ(board->powerupState, eBoardPowerup_Tumbelbuff) << "the buff has no limit";
}

TEST_F(zBoardPlayerUpdateTest, ALookPastTheCharactersModelsShowsTheBaseModelAndSaysSoOnce)
{
    zBoardPlayer* board = MakeBoard();
    // A character with two extra models, written by the tools.
    const nlohmann::json model = {{"modelPrototypeID", kQuadModel}};
    assets.Record(0x7400, "CharacterAssets", {{"ModelInstance", model}, {"ExtraModels", {model, model}}});
    board->m_charAssets = static_cast<const Sext::CharacterAssets*>(assets.Handle(0x7400)->BlobData());
    ASSERT_EQ(board->m_charAssets->ExtraModels.size(), 2u);
    // The extra model's index is the look's number minus one: look 2 uses index 1, the last of the
    // two written here, and look 11 asks for index 10.
    board->powerupModelState = eBoardPowerup_Spin; // extra model 1
    board->SwapToCurrentPowerupModel();
    EXPECT_FALSE(board->reportedMissingLook);
    board->powerupModelState = eBoardPowerup_PuckIn; // extra model 10: past the list
    board->SwapToCurrentPowerupModel();
    EXPECT_TRUE(board->reportedMissingLook) << "the base model, reported";
    EXPECT_FALSE(board->invincibilityFXEnabled);
    board->powerupModelState = eBoardPowerup_Invincibility;
    board->SwapToCurrentPowerupModel();
    // The effect follows the look and not the model: it comes on although the list has no extra
    // model for this look either.
    EXPECT_TRUE(board->invincibilityFXEnabled);
    // Drops the borrowed pointer into the asset's data before the fixture clears up, so the hero
    // does not keep it longer than the asset may live.
    board->m_charAssets = nullptr;
}

} // namespace
} // namespace BoardUpdateTests
