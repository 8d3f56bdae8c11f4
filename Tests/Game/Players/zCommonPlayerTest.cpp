// The common player on a test character bound to a record written by the
// tools: the invulnerability after a hit, the reaction table, damage over
// time, the safe-position history and the knock back to safety, the health
// events, the first-pickup announcement, the maximum's save and load, and the
// rumbles of hits.
#include "Tests/Game/Players/CommonPlayerFixture.h"

#include "Core/x/xSerial.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Schema/Sext/Entities.h"

#include <bit>
#include <cmath>
#include <limits>

namespace PlayerTests {
namespace {

// Exercises what the common player does when it is hurt, healed, moved to safety, saved or
// queried. Hits are built with Hit and passed to Damage, which decides on refusal, hit points,
// reaction, push and rumble, while DefaultUpdate runs down the invulnerability and applies damage
// over time. Health and switch changes arrive as entity events. The tests share global settings,
// the scene and installed services, so those that change settings or install something put them
// back before they end.
constexpr uint32_t kFirstHealthPickup = Util::EventId("First Health Pickup");
constexpr uint32_t kPlayerIncreaseMaxHealth = 0x4CCD7CE1;
constexpr uint32_t kPlayerGiveHealth = 0xD2783353;
constexpr uint32_t kPlayerFullHealth = 0xE01C5AF5;
constexpr uint32_t kNoDamage = Util::EventId("NoDamage");
constexpr uint32_t kAllowDamage = 0xBA5A1AC9;
constexpr uint32_t kFirstLedgeGrab = 0xCE238D9D;

class zCommonPlayerTest : public CommonPlayerWorld
{
protected:
    // The default knock-back has length 1, so the push on the player directly shows the factor a
    // reaction applied: 10 for a light hit, 1 for a heavy one.
    static zCombatDamageInfo Hit(float damage, Sext::eHitSource source, int32_t flags = 0,
                                 xVec3 knockback = {1.0f, 0.0f, 0.0f})
    {
        return zCombatDamageInfo(nullptr, damage, source, zHT_GENERAL, knockback, {}, {}, flags, -1);
    }
    static void Place(zPlayer* player, xVec3 pos)
    {
        // The model and the frame's previous matrix move together; moving the model alone would
        // leave the frame with the former spot as its old position.
        player->Model()->Mat.pos = pos;
        if (player->frame)
            player->frame->oldmat.pos = pos;
    }
};

TEST_F(zCommonPlayerTest, AHitStartsTheInvulnerabilityThatOnlyAForcedHitGoesThrough)
{
    zTestCommonPlayer* player = MakeCommon(0, 4.0f);
    EXPECT_TRUE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT)));
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 3.0f);
    EXPECT_FLOAT_EQ(player->hitTimer, 0.7f) << "the game's DamageInvincibility";

    // Brings the timer from 0.7 to about 0.6, so the next ordinary hit falls well inside the
    // invulnerable time.
    player->DefaultUpdate(0.1f);
    EXPECT_FALSE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT))) << "refused while invulnerable";
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 3.0f);

    EXPECT_TRUE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT, PLAYER_DAMAGE_THROUGH_INVULNERABLE)));
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 2.0f);
    EXPECT_FLOAT_EQ(player->hitTimer, 0.7f) << "the forced hit restarts the timer";

    // The timer runs out and the next hit is taken again.
    for (int i = 0; i < 8; ++i)
        player->DefaultUpdate(0.1f);
    // Eight steps of 0.1 s are 0.8 s, more than the 0.7 s on the timer. It has to stop at exactly
    // zero and not run on below it.
    EXPECT_EQ(player->hitTimer, 0.0f);
    EXPECT_TRUE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT)));
}

TEST_F(zCommonPlayerTest, AZeroHitRunsTheReactionButAnswersFalse)
{
    zTestCommonPlayer* player = MakeCommon(0, 4.0f);
    // The answer tells whether damage was taken, not whether anything happened: with false the hit
    // type is still set and the push of 1 still becomes 10.
    EXPECT_FALSE(player->Damage(Hit(0.0f, eHitSourceENEMY_LIGHT)));
    EXPECT_EQ(player->currentHitType, eHitType_Light);
    EXPECT_EQ(player->accumulatedExternalVelocity, (xVec3{10.0f, 0.0f, 0.0f})) << "a light push";
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 4.0f);
}

TEST_F(zCommonPlayerTest, DamageAboveTheHitPointsLeavesExactlyZeroAndDead)
{
    zTestCommonPlayer* player = MakeCommon(0, 2.0f);
    // 2 - 5 would be -3; the hit points stop at zero, which the next line compares exactly and
    // which IsDead then reports.
    EXPECT_TRUE(player->Damage(Hit(5.0f, eHitSourceENEMY_HEAVY)));
    EXPECT_EQ(player->GetCurrentHitPoints(), 0.0f);
    EXPECT_TRUE(player->IsDead());
    // The flag goes through the invulnerability but not through death, so it cannot be used to hit
    // a dead player again.
    EXPECT_FALSE(player->Damage(Hit(1.0f, eHitSourceENEMY_HEAVY, PLAYER_DAMAGE_THROUGH_INVULNERABLE)))
        << "the dead take no hit";
}

TEST_F(zCommonPlayerTest, HitsAreRefusedInCheatModeWithoutTheGameSettingAndWithoutControl)
{
    zTestCommonPlayer* player = MakeCommon(0, 4.0f);
    player->cheatMode = true;
    EXPECT_FALSE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT)));
    player->cheatMode = false;

    globals.settings.TakeDamage = 0;
    EXPECT_FALSE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT)));
    // Switched on again before the control check, since otherwise the next refusal could come from
    // this setting and prove nothing about control.
    globals.settings.TakeDamage = 1;

    player->controlOff = CONTROL_OWNER_EVENT;
    EXPECT_FALSE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT)));
    EXPECT_TRUE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT, PLAYER_DAMAGE_THROUGH_INVULNERABLE)))
        << "a forced hit is taken without control";
    // 4 - 1 = 3: of all the hits in this test only the forced one cost anything, so the refused
    // ones left the hit points alone.
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 3.0f);
}

TEST_F(zCommonPlayerTest, TheReactionFollowsTheHitSource)
{
    const struct
    {
        Sext::eHitSource source;
        // The knock-back passed in has length 1, so this is also the factor expected on it.
        float push; // the knock-back's length: 0 none, 10 light, 1 heavy
        HitType type;
    } cases[] = {
        {eHitSourceENEMY_LIGHT, 10.0f, eHitType_Light},
        {eHitSourceLASER_ENEMY, 0.0f, eHitType_None},
        {eHitSourceENEMY_ELECTRIFY, 10.0f, eHitType_Electric},
        {eHitSourceDOT_DROWN, 10.0f, eHitType_Drown},
        {eHitSourceDEATHPLANE_DROWN, 0.0f, eHitType_Drown},
        {eHitSourceDEATHPLANE_FALL, 0.0f, eHitType_InfiniteFall},
        {eHitSourceSNARE, 0.0f, eHitType_Bite},
        {eHitSourceHAMMER_ATTACK, 10.0f, eHitType_Light},
        {eHitSourceSPLASH_SPIN, 1.0f, eHitType_BackPlayerHit},
        {eHitSourceHIGH_FALL_QX, 0.0f, eHitType_None},
        {eHitSourceRUBBER_BAND, 1.0f, eHitType_BackPlayerHit},
        {eHitSourceEXPLOSION, 1.0f, eHitType_BackPlayerHit},
    };
    // Twelve hits of 1 leave a player with 100 hit points far from death, which would make Damage
    // refuse the later cases.
    zTestCommonPlayer* player = MakeCommon(0, 100.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.source));
        // All three are cleared for each case: a running timer would refuse the hit, an earlier
        // push would add to the velocity, and an old type could pass for the new one.
        player->currentHitType = eHitType_None;
        player->hitTimer = 0.0f;
        player->accumulatedExternalVelocity = 0.0f;
        // The knock-back points along the model's forward row: from behind.
        EXPECT_TRUE(player->Damage(Hit(1.0f, c.source, 0, {0.0f, 0.0f, 1.0f})));
        EXPECT_FLOAT_EQ(player->accumulatedExternalVelocity.z, c.push);
        EXPECT_EQ(player->currentHitType, c.type);
    }
}

TEST_F(zCommonPlayerTest, AHeavyHitFromInFrontGivesTheFrontReactionAndAKnockIsAlwaysHeavy)
{
    zTestCommonPlayer* player = MakeCommon(0, 10.0f);
    // The knock-back runs against the model's forward row, so the blow comes from the front. The
    // same heavy reaction from behind is the back hit in the table test.
    EXPECT_TRUE(player->Damage(Hit(1.0f, eHitSourceENEMY_HEAVY, 0, {0.0f, 0.0f, -1.0f})));
    EXPECT_EQ(player->currentHitType, eHitType_FrontPlayerHit);
    // Asserted, not just expected, because the next lines index the first entry.
    ASSERT_EQ(rumble.started.size(), 1u);
    EXPECT_EQ(rumble.started[0].effect.id, 2u) << "the heavy enemy hit's rumble";
    EXPECT_FLOAT_EQ(rumble.started[0].effect.intensity, 0.7f);

    player->currentHitType = eHitType_None;
    player->hitTimer = 0.0f;
    player->accumulatedExternalVelocity = 0.0f;
    // The source alone would give a light reaction and a push of 10. The knock flag overrides
    // that, so the push keeps its length of 1 and the front reaction is chosen.
    EXPECT_TRUE(player->Damage(Hit(1.0f, eHitSourceENEMY_LIGHT, PLAYER_DAMAGE_KNOCK | PLAYER_DAMAGE_NO_RUMBLE,
                                   {0.0f, 0.0f, -1.0f})));
    EXPECT_EQ(player->accumulatedExternalVelocity, (xVec3{0.0f, 0.0f, -1.0f})) << "heavy: the knock-back as it is";
    EXPECT_EQ(player->currentHitType, eHitType_FrontPlayerHit);
    EXPECT_EQ(rumble.started.size(), 1u) << "no rumble asked";
}

TEST_F(zCommonPlayerTest, ADamageOverTimeSurfaceHurtsOnEnteringThenEveryPeriod)
{
    ASSERT_TRUE(zPlayerFrameworkInstall());
    zTestCommonPlayer* player = MakeCommon(0, 10.0f);
    // With the usual 0.7 s of invulnerability the second tick, 0.5 s after the first, would be
    // refused. Zero lets each tick land.
    globals.settings.DamageInvincibility = 0.0f;
    Sext::SurfaceGamePlay surface{};
    surface.DotDamageAmount = 1.0f;
    surface.DotDamageFreq = 0.5f;

    // 0.125 is exact in binary, so four steps add up to exactly the 0.5 s period and the tick
    // cannot slip by a frame through rounding.
    player->DefaultUpdate(0.125f);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 10.0f) << "no surface: no damage";
    player->pSurface = &surface;
    // The first update on the surface hurts without waiting for the period: 10 becomes 9 here, and
    // the period is counted from this moment.
    player->DefaultUpdate(0.125f);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 9.0f) << "at once on entering";
    for (int i = 0; i < 3; ++i)
        player->DefaultUpdate(0.125f);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 9.0f) << "0.375 s later";
    player->DefaultUpdate(0.125f);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 8.0f) << "0.5 s later";
    // The surface is a local of this test, so the player must let go of it before it goes out of
    // scope.
    player->pSurface = nullptr;
    globals.settings.DamageInvincibility = 0.7f;
    zPlayerFrameworkRemove();
}

TEST_F(zCommonPlayerTest, SafePositionsUpdateInPlaceShiftOnStepsAndRestartAfterAJump)
{
    zTestCommonPlayer* player = MakeCommon(0);
    Place(player, {0.0f, 0.0f, 0.0f});
    // Slot 0 holds the newest position and slot 3 the oldest. Small moves overwrite slot 0 and
    // leave the older entries as they are.
    player->SetAsSafePos();
    player->SetAsSafePos();
    Place(player, {0.1f, 0.0f, 0.0f});
    player->SetAsSafePos();
    EXPECT_EQ(player->floor_safe_vec[0], (xVec3{0.1f, 0.0f, 0.0f}));
    EXPECT_EQ(player->floor_safe_vec[1], (xVec3{0.0f, 0.0f, 0.0f})) << "standing still: no shift";

    // Steps of 1 unit: the recording after each step shifts the history.
    for (float x : {1.0f, 2.0f, 3.0f})
    {
        Place(player, {x, 0.0f, 0.0f});
        player->SetAsSafePos();
        player->SetAsSafePos();
    }
    // The two recordings at 3 fill slots 0 and 1, with 2 and 1 behind them. The entries near the
    // origin have dropped off the end.
    const xVec3 steps[] = {{3.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(player->floor_safe_vec[i], steps[i]) << i;

    // A jump of 2 (more than sqrt 3) restarts the history.
    Place(player, {5.0f, 0.0f, 0.0f});
    // 5 is 2 units from the last spot at 3, beyond the limit of about 1.73, so after the second
    // recording no older position is left to go back to.
    player->SetAsSafePos();
    player->SetAsSafePos();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(player->floor_safe_vec[i], (xVec3{5.0f, 0.0f, 0.0f})) << i;
}

TEST_F(zCommonPlayerTest, TheKnockToSafetyLaunchesOnAnArcAndRefusesFarFloorsOutsideTheSecondBoss)
{
    zTestCommonPlayer* player = MakeCommon(0);
    // Every slot gets the same target, so the result does not depend on which one is chosen.
    for (xVec3& safe : player->floor_safe_vec)
        safe = {6.0f, 2.0f, 8.0f};
    Place(player, {0.0f, 0.0f, 0.0f});
    xVec3 knock{};
    ASSERT_TRUE(zEntPlayerKnockToSafety(player, knock));
    // The target is 10 units away on the ground, 6 along x and 8 along z, and the speed of about
    // 10.24 is split in the same 0.6 to 0.8 ratio. That is a flight of about 0.98 s, with y chosen
    // to arrive 2 units higher.
    EXPECT_NEAR(knock.x, 6.14f, 0.01f);
    EXPECT_NEAR(knock.y, 16.70f, 0.01f);
    EXPECT_NEAR(knock.z, 8.19f, 0.01f);

    // 15 units are refused where 10 were accepted. The caller's vector must stay as it was on a
    // refusal, which is why it is zeroed first.
    for (xVec3& safe : player->floor_safe_vec)
        safe = {15.0f, 0.0f, 0.0f};
    knock = {};
    EXPECT_FALSE(zEntPlayerKnockToSafety(player, knock));
    EXPECT_EQ(knock, (xVec3{})) << "nothing changes";
    scene.sceneID = kSceneIDBoss2;
    EXPECT_TRUE(zEntPlayerKnockToSafety(player, knock));
    EXPECT_GT(knock.x, 0.0f);

    // The scene is still the second boss's, where the distance was just accepted, so this refusal
    // can only come from the missing gravity.
    scene.gravity = 0.0f;
    knock = {};
    EXPECT_FALSE(zEntPlayerKnockToSafety(player, knock)) << "no gravity: no arc";
    EXPECT_EQ(knock, (xVec3{}));
}

TEST_F(zCommonPlayerTest, TheKnockToSafetyAimsAtTheOldestFloorUnlessFallingAndAtASafeObjectSetLater)
{
    zTestCommonPlayer* player = MakeCommon(1);
    zTestCommonPlayer* other = MakeCommon(2);
    Place(player, {0.0f, 0.0f, 0.0f});
    Place(other, {0.0f, 0.0f, 4.0f});
    // The newest and the oldest floor lie on opposite sides, so the sign of knock.x alone tells
    // which one was aimed at.
    player->floor_safe_vec[0] = {4.0f, 0.0f, 0.0f};
    player->floor_safe_vec[3] = {-4.0f, 0.0f, 0.0f};
    xVec3 knock{};
    ASSERT_TRUE(zEntPlayerKnockToSafety(player, knock));
    EXPECT_LT(knock.x, 0.0f) << "not falling: the oldest";
    player->fallingTime = 0.5f;
    ASSERT_TRUE(zEntPlayerKnockToSafety(player, knock));
    EXPECT_GT(knock.x, 0.0f) << "falling: the newest";

    player->floor_safe_ent = other;
    // The timers measure the time since each was set, so the smaller one is the more recent: 0.1
    // against 0.3 picks the object's position, 0.5 against 0.3 the floor.
    player->floor_safe_ent_tmr = 0.1f;
    player->floor_safe_tmr = 0.3f;
    EXPECT_EQ(*player->GetSafePos(), (xVec3{0.0f, 0.0f, 4.0f})) << "set after the last safe floor";
    player->floor_safe_ent_tmr = 0.5f;
    // The player is still falling, so the floor answer is the newest slot at +4, not the oldest at
    // -4.
    EXPECT_EQ(*player->GetSafePos(), (xVec3{4.0f, 0.0f, 0.0f}));
}

TEST_F(zCommonPlayerTest, TheHealthEventsChangeTheHitPointsUpToTheGameMaximum)
{
    zTestCommonPlayer* player = MakeCommon(0, 9.5f);
    player->SetCurrentHitPoints(3.0f);
    Sext::EventActionHealth amount{};
    amount.param0 = 2.0f;
    // 9.5 + 2 would be 11.5, but the maximum stops at the game's limit of 10. Raising it also
    // fills the hit points, from 3 to the new maximum.
    SendRecord(nullptr, player, kPlayerIncreaseMaxHealth, amount);
    EXPECT_FLOAT_EQ(player->GetMaximumHitPoints(), 10.0f);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 10.0f) << "filled up";

    player->SetCurrentHitPoints(3.0f);
    SendRecord(nullptr, player, kPlayerGiveHealth, amount);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 5.0f);
    amount.param0 = 20.0f;
    SendRecord(nullptr, player, kPlayerGiveHealth, amount);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 10.0f) << "not past the maximum";
    player->SetCurrentHitPoints(1.0f);
    // This event needs no record: it fills to the maximum whatever the current value is.
    zEntEvent(nullptr, 0, player, kPlayerFullHealth, nullptr, 0, FE_NO);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 10.0f);

    EXPECT_FALSE(player->NeedsHealth());
    player->SetCurrentHitPoints(9.0f);
    EXPECT_TRUE(player->NeedsHealth());
    // The current value no longer matters here; a maximum of zero by itself means that no health
    // is wanted.
    player->SetMaximumHitPoints(0.0f);
    EXPECT_FALSE(player->NeedsHealth()) << "no maximum: nothing needed";
}

TEST_F(zCommonPlayerTest, AnAnnouncedPickupSendsTheFirstPickupEventOnlyOnce)
{
    zTestCommonPlayer* player = MakeCommon(0, 4.0f);
    player->SetCurrentHitPoints(1.0f);
    // Only the first of the two announced pickups may send the event, and the third asks for none.
    // The health is added each time: 1 + 1 + 1 + 0.5 = 3.5, below the maximum of 4.
    player->GiveHealth(1.0f, true);
    player->GiveHealth(1.0f, true);
    player->GiveHealth(0.5f, false);
    int announced = 0;
    for (uint32_t event : EventsTo(player))
        announced += event == kFirstHealthPickup;
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(player->has_picked_up_health);
    EXPECT_FLOAT_EQ(player->GetCurrentHitPoints(), 3.5f);
}

TEST_F(zCommonPlayerTest, TheSwitchEventsSetTheirFlags)
{
    zTestCommonPlayer* player = MakeCommon(0);
    // The two events set and clear the same flag, so the second one undoes the first.
    zEntEvent(nullptr, 0, player, kNoDamage, nullptr, 0, FE_NO);
    EXPECT_TRUE(player->uCommonPlayerFlags & COMMON_PLAYER_FLAG_NO_DAMAGE);
    zEntEvent(nullptr, 0, player, kAllowDamage, nullptr, 0, FE_NO);
    EXPECT_FALSE(player->uCommonPlayerFlags & COMMON_PLAYER_FLAG_NO_DAMAGE);
    zEntEvent(nullptr, 0, player, kFirstLedgeGrab, nullptr, 0, FE_NO);
    EXPECT_EQ(player->ledge.flags & 0x80, 0x80);
    // The ledge flag lasts until a reset, unlike the damage flag, which has an event of its own to
    // clear it.
    player->Reset();
    EXPECT_EQ(player->ledge.flags & 0x80, 0) << "cleared at reset";
}

TEST_F(zCommonPlayerTest, TheMaximumIsSavedAsTheFloatsBitsAndLoadedBackExactly)
{
    // The area list ends with the zero entry.
    static constexpr st_SERIAL_PERCID_SIZE kAreas[] = {{Util::FourCC("PLYR"), 64}, {0, 0}};
    ASSERT_TRUE(xSerialStartup(4, kAreas));
    zTestCommonPlayer* player = MakeCommon(0, 4.0f);
    xSerial out;
    out.setClient(Util::FourCC("PLYR"));
    player->Save(&out);

    // Changed after saving, so that finding 4 again can only be the work of Load.
    player->SetMaximumHitPoints(7.0f);
    xSerial in;
    in.setClient(Util::FourCC("PLYR"));
    player->Load(&in);
    // Comparing the bits demands an exact round trip, where a float comparison with tolerance
    // would accept a rounded value.
    EXPECT_EQ(std::bit_cast<uint32_t>(player->GetMaximumHitPoints()), std::bit_cast<uint32_t>(4.0f));
    EXPECT_EQ(player->GetCurrentHitPoints(), 4.0f);

    // Values that are no usable maximum keep the current one; too large is
    // brought down to the game's highest.
    const struct
    {
        // NaN needs a case of its own because each ordered comparison with it is false, so a plain
        // test for "zero or less" lets it through. Infinity is dropped like NaN and not brought
        // down to 10 as 25 is.
        float stored, expected;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 4.0f},
        {std::numeric_limits<float>::infinity(), 4.0f},
        {0.0f, 4.0f},
        {-3.0f, 4.0f},
        {25.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        player->SetMaximumHitPoints(4.0f);
        xSerial w;
        w.setClient(Util::FourCC("PLYR"));
        // Writes the float straight into the area in place of Save, which is how values that a
        // player would not hold reach Load.
        w.Write(c.stored);
        xSerial r;
        r.setClient(Util::FourCC("PLYR"));
        player->Load(&r);
        EXPECT_EQ(player->GetMaximumHitPoints(), c.expected);
    }
    xSerialShutdown();
}

TEST_F(zCommonPlayerTest, RumblesGoOnlyToHumanPlayersWithAnOrdinaryPad)
{
    zTestCommonPlayer* player = MakeCommon(0);
    zPlayerInput* own = player->playerInput;
    // Without an input there is nothing to decide on a pad, and the call has to return without
    // starting an effect.
    player->playerInput = nullptr;
    player->Rumble(0);
    EXPECT_TRUE(rumble.started.empty()) << "no input";
    RecordingInput input;
    player->playerInput = &input;
    player->Rumble(3);
    ASSERT_EQ(rumble.started.size(), 1u);
    EXPECT_EQ(rumble.started[0].effect.id, 3u);
    EXPECT_FLOAT_EQ(rumble.started[0].effect.time, 0.25f);
    EXPECT_EQ(rumble.started[0].viewport, 0u);
    player->Rumble(6);
    EXPECT_EQ(rumble.started.size(), 1u) << "no such effect";
    // The recording input is a local of this test, so the player gets its own one back before that
    // goes out of scope.
    player->playerInput = own;
}

TEST_F(zCommonPlayerTest, TheStateDumpGivesTheCommonPlayersReactionMovementAndSafeFloors)
{
    ASSERT_TRUE(zPlayerFrameworkInstall());
    zTestCommonPlayer* player = MakeCommon(0, 4.0f);
    // Gives the dump values that differ from a fresh player's: a running timer and the electric
    // reaction.
    ASSERT_TRUE(player->Damage(Hit(1.0f, eHitSourceENEMY_ELECTRIFY)));
    player->floor_safe_vec[2] = {1.0f, 2.0f, 3.0f};
    player->ledge.state = LedgeState_Grab;
    // The dump is text, so it is parsed back, and the first entry is the player in slot 0. The
    // framework has to be installed by then.
    const nlohmann::json entry = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0];
    EXPECT_FLOAT_EQ(entry["hitTimer"].get<float>(), 0.7f);
    EXPECT_EQ(entry["currentHitType"], eHitType_Electric);
    EXPECT_EQ(entry["speed"], 0);
    EXPECT_EQ(entry["leanLerp"], 1.0) << "upright after a reset";
    EXPECT_EQ(entry["autoMoveMode"], eAutoMoveOff);
    EXPECT_EQ(entry["ledgeState"], LedgeState_Grab);
    EXPECT_EQ(entry["safePositions"][2], (nlohmann::json{1.0, 2.0, 3.0}));
    EXPECT_TRUE(entry.contains("lastGoodY"));
    EXPECT_EQ(entry["interactionState"], eInteractionStateInactive);
    zPlayerFrameworkRemove();
}

TEST_F(zCommonPlayerTest, ThePlayerQueriesAnswerTheCommonPlayersNoiseLastGoodHeightAndWalk)
{
    ASSERT_TRUE(zPlayerFrameworkInstall());
    zTestCommonPlayer* player = MakeCommon(0, 4.0f);
    Place(player, {0.0f, 2.5f, 0.0f});
    EXPECT_FLOAT_EQ(zPlayers().LastGoodY(0), 2.5f) << "standing: the model's height";
    // The spring gets a height that differs from the model's 2.5, so the next answer shows which
    // of the two was used.
    player->lastGoodY.mCurrent = 1.0f;
    EXPECT_FLOAT_EQ(zPlayers().LastGoodY(0), 2.5f) << "the spring counts only during a jump";
    EXPECT_FLOAT_EQ(zPlayers().NoiseLevel(player), 0.0f) << "quiet unless running";
    EXPECT_FALSE(zPlayers().AutoMoving(0));
    player->autoMoveMode = eAutoMoveMoving;
    EXPECT_TRUE(zPlayers().AutoMoving(0));
    player->autoMoveMode = eAutoMoveOff;
    player->floor_pos = {1.0f, 2.0f, 3.0f};
    xVec3 floor{};
    ASSERT_TRUE(zPlayers().FloorPosition(0, floor));
    EXPECT_FLOAT_EQ(floor.z, 3.0f);
    // Slot 2 was never filled in this test, and the query answers false instead of giving a
    // position.
    EXPECT_FALSE(zPlayers().FloorPosition(2, floor)) << "no such player";
    zPlayerFrameworkRemove();
}

// The hero's goo state as the hero would answer it: filled for one player.
class FilledHero : public zQXPlayerCombatStandIn
{
public:
    bool IsGooFilled(const xBase* player) override { return player == filled; }
    // Compared by address only. The test sets it before installing the object.
    const xBase* filled = nullptr;
};

TEST_F(zCommonPlayerTest, TheGooQueryAsksTheHeroAndHoldsNoGooWithoutIt)
{
    zTestCommonPlayer* player = MakeCommon(0);
    zTestCommonPlayer* other = MakeCommon(1);
    EXPECT_FALSE(player->IsGooFilled()) << "the stand-in holds no goo";
    FilledHero hero;
    hero.filled = player;
    g_heroCombat.Install(&hero);
    EXPECT_TRUE(player->IsGooFilled());
    EXPECT_FALSE(other->IsGooFilled()) << "only the filled player";
    // Taken out before hero goes out of scope, because the global would otherwise keep a pointer
    // to a dead object.
    g_heroCombat.Install(nullptr);
}

TEST_F(zCommonPlayerTest, ExitForgetsTheBodysSoundsWhichGoBackWithTheScene)
{
    // The buffers never hold constructed records and live on the stack, so Exit may drop the
    // pointers but must neither read through them nor free them.
    zTestCommonPlayer* player = MakeCommon(0);
    // Stand-ins for the scene's sound records: only their addresses are held.
    alignas(zSoundAssetMultiple) std::byte records[3][sizeof(zSoundAssetMultiple)];
    player->soundSourcesPhysics.m_soundHit = reinterpret_cast<zSoundAssetMultiple*>(records[0]);
    player->soundSourcesPhysics.m_soundScrape = reinterpret_cast<zSoundAssetMultiple*>(records[1]);
    player->soundSourcesPhysics.m_soundRoll = reinterpret_cast<zSoundAssetMultiple*>(records[2]);
    player->Exit();
    for (const zSoundAssetMultiple* sound : {player->soundSourcesPhysics.m_soundHit,
                                             player->soundSourcesPhysics.m_soundScrape,
                                             player->soundSourcesPhysics.m_soundRoll})
        EXPECT_EQ(sound, nullptr);
}

} // namespace
} // namespace PlayerTests
