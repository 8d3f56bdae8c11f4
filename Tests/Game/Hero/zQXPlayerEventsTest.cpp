// The hero's damage filter in a player world: the buffed form's grace and its
// loss, the power-ups and actions during which nothing hurts, the hits that
// always hurt, what the hero's attack blocks, and the push of a spin against a
// spinning hero, once a second; and what follows its death: a life spent and
// the level restarted, or without lives the way home.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xCounter.h"
#include "Core/x/xGameServices.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zPlayerCombat.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/Game/Players/PlayerWorld.h"

#include <gtest/gtest.h>

namespace QXPlayerEventsTests {
namespace {

using PlayerTests::EventsTo;
using PlayerTests::HeardEvents;
using PlayerTests::PlayerWorld;
using PlayerTests::RecordOnly;
using Sext::eRPSAttackTypes;

// Combat's hits on players reach the player's own Damage.
class PlayersTakeHits : public zPlayerCombatStandIn
{
public:
    bool IsDead(xBase* player) override { return static_cast<zPlayer*>(player)->IsDead(); }
    bool Damage(xBase* player, const zCombatDamageInfo& info) override
    {
        return static_cast<zPlayer*>(player)->Damage(info);
    }
};

class zQXPlayerEventsTest : public PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        g_playerCombat.Install(&playersTakeHits);
        gGameCheats = 0;
        hero = BindPlayer<zQXPlayer>(0);
        heroAt = hero->Model() ? hero->Model()->Mat.pos : xVec3{};
    }
    void TearDown() override
    {
        gGameCheats = 0;
        g_playerCombat.Install(nullptr);
        PlayerWorld::TearDown();
    }

    // A hit of `source` and `damage` from no object, struck at `from`.
    static zCombatDamageInfo Hit(Sext::eHitSource source, float damage = 1.0f, xVec3 from = {}, xVec3 knockback = {})
    {
        return zCombatDamageInfo(nullptr, damage, source, zHT_GENERAL, knockback, from, {}, 0, -1);
    }
    void Buff()
    {
        hero->powerupModelState = ePowerup_Tumbelbuff;
        hero->SetPowerupState(ePowerup_Tumbelbuff); // the look is on: a 1 s grace
        ASSERT_EQ(hero->buffInvincibilityTimer, 1.0f);
    }

    PlayersTakeHits playersTakeHits;
    zQXPlayer* hero = nullptr;
    xVec3 heroAt{};
};

TEST_F(zQXPlayerEventsTest, ABuffedHeroKeepsItsBuffWithinItsGraceAndLosesItAfterwardsNeverHurt)
{
    Buff();
    const float hp = hero->GetCurrentHitPoints();
    zCombatDamageInfo hit = Hit(eHitSourceENEMY_LIGHT);
    EXPECT_FALSE(hero->Damage(hit));
    EXPECT_EQ(hero->powerupState, ePowerup_Tumbelbuff) << "within the first second";
    EXPECT_EQ(hero->GetCurrentHitPoints(), hp);

    hero->buffKillCounter = 7;
    for (int frame = 0; frame < 61; ++frame)
        hero->UpdatePowerupTimers(1.0f / 60);
    EXPECT_LE(hero->buffInvincibilityTimer, 0.0f);
    EXPECT_FALSE(hero->Damage(hit));
    EXPECT_EQ(hero->powerupState, ePowerup_None) << "the buff is lost";
    EXPECT_EQ(hero->buffKillCounter, 0);
    EXPECT_EQ(hero->GetCurrentHitPoints(), hp) << "and the hit still does not hurt";

    // A hit of no damage goes through and leaves the buff alone.
    Buff();
    hero->buffInvincibilityTimer = 0.0f;
    hit = Hit(eHitSourceENEMY_LIGHT, 0.0f);
    EXPECT_TRUE(hero->ShouldDamage(&hit));
    EXPECT_EQ(hero->powerupState, ePowerup_Tumbelbuff);
}

TEST_F(zQXPlayerEventsTest, WhichHitsHurtByPowerupActionAndSource)
{
    const struct
    {
        QXPowerupState powerup;
        uint32_t action; // 0: idle
        Sext::eHitSource source;
        bool hurts;
    } cases[] = {
        {ePowerup_None, 0, eHitSourceENEMY_LIGHT, true},
        {ePowerup_Spin, 0, eHitSourceENEMY_LIGHT, false},
        {ePowerup_Hammer, 0, eHitSourceENEMY_HEAVY, false},
        {ePowerup_Puck, 0, eHitSourceENEMY_LIGHT, false},
        {ePowerup_Invincibility, 0, eHitSourceENEMY_LIGHT, false},
        // A rubber band and a kill event hurt even with a power-up.
        {ePowerup_Spin, 0, eHitSourceRUBBER_BAND, true},
        {ePowerup_Invincibility, 0, eHitSourceEVENT_KILL, true},
        // Damaging ground hurts through a power-up too.
        {ePowerup_Hammer, 0, eHitSourceSURFACE, true},
    };
    for (const auto& c : cases)
    {
        hero->powerupState = c.powerup;
        zCombatDamageInfo hit = Hit(c.source);
        EXPECT_EQ(hero->ShouldDamage(&hit), c.hurts)
            << "power-up " << c.powerup << " source " << static_cast<int>(c.source);
    }
    EXPECT_FALSE(hero->ShouldDamage(nullptr));
}

TEST_F(zQXPlayerEventsTest, DamagingGroundCostsTheBuffUnlessTheCheatKeepsIt)
{
    Buff();
    zCombatDamageInfo ground = Hit(eHitSourceSURFACE, 3.0f);
    EXPECT_TRUE(hero->ShouldDamage(&ground)) << "even within the grace";
    EXPECT_EQ(hero->powerupState, ePowerup_None);

    gGameCheats |= zCheatBit_tumbelBuffMode;
    hero->SetPowerupState(ePowerup_None); // the cheat keeps the hero buffed
    ASSERT_EQ(hero->powerupState, ePowerup_Tumbelbuff);
    EXPECT_TRUE(hero->ShouldDamage(&ground));
    EXPECT_EQ(hero->powerupState, ePowerup_Tumbelbuff);
}

TEST_F(zQXPlayerEventsTest, TheHerosAttackBlocksWhatItBeats)
{
    const xVec3 forward = hero->Model() ? hero->Model()->Mat.at : xVec3{0.0f, 0.0f, 1.0f};
    const xVec3 ahead = heroAt + forward * 2.0f, behind = heroAt - forward * 2.0f;
    const struct
    {
        eRPSAttackTypes attack;
        Sext::eHitSource source;
        xVec3 from;
        bool hurts;
    } cases[] = {
        // The hammer blocks a spin from in front, not from behind, and not a
        // spin that hammers cannot stop.
        {eRPSAttackTypes::eRPSAttackType_Hammer, eHitSourceSPIN_ATTACK, ahead, false},
        {eRPSAttackTypes::eRPSAttackType_Hammer, eHitSourceSPIN_ATTACK, behind, true},
        {eRPSAttackTypes::eRPSAttackType_Hammer, eHitSourceSPIN_NOHAMMER_ATTACK, ahead, true},
        // The spin blocks a spin and a puck, not a hammer.
        {eRPSAttackTypes::eRPSAttackType_Spin, eHitSourceSPIN_ATTACK, ahead, false},
        {eRPSAttackTypes::eRPSAttackType_Spin, eHitSourcePUCK_ATTACK, ahead, false},
        {eRPSAttackTypes::eRPSAttackType_Spin, eHitSourceHAMMER_ATTACK, ahead, true},
        // Without an attack nothing is blocked.
        {eRPSAttackTypes::eRPSAttackType_None, eHitSourcePUCK_ATTACK, ahead, true},
    };
    for (const auto& c : cases)
    {
        hero->attackState = c.attack;
        hero->RPSKnockbackTimer = 5.0f; // no push here
        zCombatDamageInfo hit = Hit(c.source, 1.0f, c.from);
        EXPECT_EQ(hero->ShouldDamage(&hit), c.hurts)
            << "attack " << static_cast<int>(c.attack) << " source " << static_cast<int>(c.source);
    }
    // The hero's own hammer splash never hurts it while it attacks.
    hero->attackState = eRPSAttackTypes::eRPSAttackType_Hammer;
    zCombatDamageInfo splash(hero, 1.0f, eHitSourceSPLASH_HAMMER, zHT_GENERAL, {}, ahead, {}, 0, -1);
    EXPECT_FALSE(hero->ShouldDamage(&splash));
    splash.from = nullptr;
    EXPECT_TRUE(hero->ShouldDamage(&splash)) << "another's splash";
}

TEST_F(zQXPlayerEventsTest, ASpinAgainstTheSpinningHeroPushesItOnceASecond)
{
    hero->attackState = eRPSAttackTypes::eRPSAttackType_Spin;
    // From 3 along -x and 4 along +z of the hero, with no knock-back of its
    // own: the push is the ground direction to the hero, 1 up, times 7.5.
    const xVec3 from = heroAt + xVec3{-3.0f, 1.0f, 4.0f};
    zCombatDamageInfo hit = Hit(eHitSourceSPIN_ATTACK, 1.0f, from);
    hero->accumulatedExternalVelocity = {};
    EXPECT_FALSE(hero->ShouldDamage(&hit));
    const xVec3 pushed = hero->accumulatedExternalVelocity;
    EXPECT_NEAR(pushed.x, 0.6f * 7.5f, 1e-4f);
    EXPECT_NEAR(pushed.y, 7.5f, 1e-4f);
    EXPECT_NEAR(pushed.z, -0.8f * 7.5f, 1e-4f);
    EXPECT_EQ(hero->RPSKnockbackTimer, 1.0f);

    // Again within the second: blocked, no second push.
    hero->RPSKnockbackTimer = 0.5f;
    EXPECT_FALSE(hero->ShouldDamage(&hit));
    EXPECT_EQ(hero->accumulatedExternalVelocity.x, pushed.x);
    EXPECT_EQ(hero->accumulatedExternalVelocity.y, pushed.y);

    // Once the lock-out is over a knock-back of the hit's own is the push.
    hero->RPSKnockbackTimer = 0.0f;
    hero->accumulatedExternalVelocity = {};
    hit.knockback = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(hero->ShouldDamage(&hit));
    EXPECT_EQ(hero->accumulatedExternalVelocity.x, 1.0f);
    EXPECT_EQ(hero->accumulatedExternalVelocity.y, 2.0f);
    EXPECT_EQ(hero->accumulatedExternalVelocity.z, 3.0f);

    // Straight above the hero the ground direction falls back to +x.
    hero->RPSKnockbackTimer = 0.0f;
    hero->accumulatedExternalVelocity = {};
    hit = Hit(eHitSourceSPIN_ATTACK, 1.0f, heroAt + xVec3{0.0f, 2.0f, 0.0f});
    EXPECT_FALSE(hero->ShouldDamage(&hit));
    EXPECT_NEAR(hero->accumulatedExternalVelocity.x, 7.5f, 1e-4f);
    EXPECT_NEAR(hero->accumulatedExternalVelocity.z, 0.0f, 1e-4f);
}

TEST_F(zQXPlayerEventsTest, NothingHurtsWhileAPowerupChangesHandsOrAHitReactionRuns)
{
    for (uint32_t action : {11u, 12u, 27u, 31u})
    {
        zPlayerAction* current = hero->actionManager.GetAction(action);
        ASSERT_NE(current, nullptr) << action;
        hero->actionManager.SetCurrentAction(current);
        zCombatDamageInfo hit = Hit(eHitSourceENEMY_LIGHT);
        EXPECT_FALSE(hero->ShouldDamage(&hit)) << "action " << action;
        hit = Hit(eHitSourceRUBBER_BAND);
        EXPECT_TRUE(hero->ShouldDamage(&hit)) << "action " << action;
    }
}

TEST_F(zQXPlayerEventsTest, AfterDeathALifeIsSpentAndTheLevelRestartsOrWithoutLivesTheHeroGoesHome)
{
    const int showMenu = sShowMenuOnBoot;
    const uint32_t bootScene = gameSceneID;
    // The lives counter starts (and resets) at 1; the hub's portal records what
    // it receives.
    constexpr uint64_t kLives = 0xA101, kPortal = 0xA102;
    assets.Record(kLives, "Counter", {{"base", {{"id", kLives}, {"baseFlags", 1}}}, {"Value", 1}});
    auto* lives = dynamic_cast<xCounter*>(xBaseFromEntity(assets.Activate<World::Entity>(kLives)));
    assets.Record(kPortal, "Counter", {{"base", {{"id", kPortal}, {"baseFlags", 1}}}});
    xBase* portal = xBaseFromEntity(assets.Activate<World::Entity>(kPortal));
    ASSERT_TRUE(lives && portal) << assets.reports;
    portal->eventFunc = RecordOnly;
    Name(kLives, "COLLECTIBLE_LIFE_reference");
    const struct
    {
        const char* name;
        int16_t lives; // before the death
        int showMenuOnBoot;
        const char* boot; // the scene the game started in
        bool portalNamed;
        int16_t livesAfter;
        bool teleported;
        bool reset; // the scene restarted
    } cases[] = {
        // Without a portal to go home by, the level restarts rather than
        // leaving the hero dead.
        {"the last life, no portal", 1, 1, "LEVE", false, 1, false, true},
        {"lives left", 3, 1, "LEVE", true, 2, false, true},
        {"the last life, menu on boot", 1, 1, "LEVE", true, 1, true, false},
        {"the last life, started in the menu", 1, 0, "MNUS", true, 1, true, false},
        {"the last life, no menu", 1, 0, "LEVE", true, 1, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.portalNamed && !zSceneFindObject("HUB_PORTAL_reference"))
            Name(kPortal, "HUB_PORTAL_reference");
        lives->count = c.lives;
        sShowMenuOnBoot = c.showMenuOnBoot;
        gameSceneID = Util::FourCC(c.boot);
        HeardEvents().clear();
        const int resets = numResets;

        if (c.lives == 3)
            hero->PlayerDiedSceneReset();
        else
            _PlayerDeadSceneResetCB(); // the death animation's end, on the scene's hero
        EXPECT_EQ(lives->count, c.livesAfter) << "a life spent, the counter reset when none was left";
        EXPECT_EQ(EventsTo(portal),
                  c.teleported ? std::vector<uint32_t>{Util::EventId("Teleport Player")} : std::vector<uint32_t>{});
        EXPECT_EQ(numResets, resets + (c.reset ? 1 : 0));
    }
    sShowMenuOnBoot = showMenu;
    gameSceneID = bootScene;
}

TEST_F(zQXPlayerEventsTest, DamagingGroundKnocksTheHeroToSafetyOnceThenTakesEveryHitPoint)
{
    ASSERT_NE(zSceneGravity(), 0.0f) << "the knock to safety arcs under gravity";
    Sext::SurfaceGamePlay ground{};
    ground.SurfaceType = QX_SURFACE_GOO;
    const struct
    {
        const char* name;
        float damage;
        QXPowerupState powerup;
        bool reacting;          // a hit reaction runs
        int32_t alreadyBounced; // bouncedBackToSafety before
        float hpAfter;
        int32_t bouncedAfter;
        bool defeatedByGround;
    } cases[] = {
        {"first touch", 3.0f, ePowerup_None, false, 0, 2.0f, 1, false},
        {"again before the knock is cleared", 3.0f, ePowerup_None, false, 1, 0.0f, 1, true},
        {"invincible", 3.0f, ePowerup_Invincibility, false, 0, 5.0f, 1, false},
        {"light ground during a hit reaction", 3.0f, ePowerup_None, true, 0, 5.0f, 0, false},
        {"heavy ground during a hit reaction", 5.0f, ePowerup_None, true, 0, 0.0f, 0, true},
        {"no damage", 0.0f, ePowerup_None, false, 0, 5.0f, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        hero->SetMaximumHitPoints(5.0f);
        hero->SetCurrentHitPoints(5.0f);
        hero->hitTimer = 0.0f;
        hero->powerupState = c.powerup;
        hero->currentHitType = c.reacting ? eHitType_Light : eHitType_None;
        hero->bouncedBackToSafety = c.alreadyBounced;
        hero->surfaceDefeatedByType = 0;
        ground.InstantDamageAmount = c.damage;
        hero->pSurface = &ground;

        hero->UpdateDamagingGround();
        EXPECT_FLOAT_EQ(hero->GetCurrentHitPoints(), c.hpAfter);
        EXPECT_EQ(hero->bouncedBackToSafety, c.bouncedAfter);
        EXPECT_EQ(hero->surfaceDefeatedByType, c.defeatedByGround ? QX_SURFACE_GOO : 0u);
        if (c.powerup == ePowerup_Invincibility)
        {
            EXPECT_EQ(hero->lastDamageType, eHitSourceSURFACE);
        }
    }
    hero->pSurface = nullptr;
}

// The hero receives `event` with the given parameter bytes.
template <class... T>
void Send(zQXPlayer* hero, uint32_t event, T... values)
{
    unsigned char bytes[32] = {};
    size_t at = 0;
    ((Endian::StoreBig(bytes + at, values), at += sizeof(T)), ...);
    zEntEvent(nullptr, 0, hero, event, at ? reinterpret_cast<Sext::EventAny*>(bytes) : nullptr, uint32_t(at), FE_YES);
}

TEST_F(zQXPlayerEventsTest, PowerupEventsHandOverSetTheReturnToTheBuffAndWaitOutTheGoo)
{
    constexpr uint32_t kPowerup = Util::EventId("QX: Powerup");
    Buff();
    Send(hero, kPowerup, uint8_t{2});
    EXPECT_EQ(hero->powerupState, ePowerup_SpinIn);
    EXPECT_TRUE(hero->returnToBuff);

    // The buffed form asked for during another power-up only waits for it.
    hero->returnToBuff = false;
    Send(hero, kPowerup, uint8_t{1});
    EXPECT_EQ(hero->powerupState, ePowerup_SpinIn);
    EXPECT_TRUE(hero->returnToBuff);

    // Nothing while in goo.
    Send(hero, kPowerup, uint8_t{0});
    ASSERT_EQ(hero->powerupState, ePowerup_None);
    hero->gooState = eGoo_FilledWithGoo;
    hero->returnToBuff = false;
    for (uint8_t which : {uint8_t{1}, uint8_t{2}, uint8_t{5}})
    {
        Send(hero, kPowerup, which);
        EXPECT_EQ(hero->powerupState, ePowerup_None) << int(which);
        EXPECT_FALSE(hero->returnToBuff) << int(which);
    }
}

TEST_F(zQXPlayerEventsTest, GooEventsFillTurnTowardALiveDirectionOnlyAndDrain)
{
    constexpr uint32_t kFill = Util::EventId("QX: Fill with Goo");
    // A parameter naming something that is no direction turns nothing.
    constexpr uint64_t kNotADirection = 0xA201;
    assets.Record(kNotADirection, "Counter", {{"base", {{"id", kNotADirection}, {"baseFlags", 1}}}});
    ASSERT_NE(assets.Activate<World::Entity>(kNotADirection), nullptr);
    hero->FillWithGooShouldTurn = true;
    Send(hero, kFill, kNotADirection);
    EXPECT_EQ(hero->gooState, eGoo_AbsorbingGoo);
    EXPECT_FALSE(hero->FillWithGooShouldTurn);

    // The floats' direction, flattened and normalised.
    hero->gooState = eGoo_NoGoo;
    Send(hero, 0xAA890501u, 3.0f, 5.0f, 4.0f);
    EXPECT_EQ(hero->gooState, eGoo_AbsorbingGoo);
    EXPECT_TRUE(hero->FillWithGooShouldTurn);
    EXPECT_NEAR(hero->FillWithGooTurnTarget.x, 0.6f, 1e-5f);
    EXPECT_EQ(hero->FillWithGooTurnTarget.y, 0.0f);
    EXPECT_NEAR(hero->FillWithGooTurnTarget.z, 0.8f, 1e-5f);

    // Draining only from a filled state; the celebration drains any goo.
    Send(hero, Util::EventId("QX: Drain Goo"));
    EXPECT_EQ(hero->gooState, eGoo_AbsorbingGoo) << "absorbing is not filled";
    hero->gooState = eGoo_FilledWithGoo50;
    Send(hero, Util::EventId("QX: Drain Goo"));
    EXPECT_EQ(hero->gooState, eGoo_DrainingGoo);
    hero->gooState = eGoo_AbsorbingGoo;
    Send(hero, Util::EventId("QX: Play Celebration"));
    EXPECT_EQ(hero->gooState, eGoo_DrainingGoo);
    EXPECT_TRUE(hero->performCelebration);
}

TEST_F(zQXPlayerEventsTest, LevelEventsSetHappinessKillsAttacksAndAreas)
{
    xBase* hud = Object(QX_RTTID_HUD, 0x9100);
    scene.baseInfo[QX_RTTID_HUD].PushBack(hud);
    const struct
    {
        uint8_t level;
        QXHappinessState state;
    } moods[] = {{1, eHappy_Happy}, {2, eHappy_Happier}, {7, eHappy_Normal}, {0, eHappy_Normal}};
    for (const auto& m : moods)
    {
        Send(hero, 0x645BC954u, m.level);
        EXPECT_EQ(hero->happinessState, m.state) << int(m.level);
    }

    // A kill notification while no enemy is near only counts it.
    hero->nearbyEnemyState = eEnemy_None;
    Send(hero, zCombatEvent_NPCKilledOther);
    EXPECT_EQ(hero->npcsKilled, 1);
    EXPECT_EQ(hero->nearbyEnemyState, eEnemy_None);
    // A player's kill with none left near: all defeated.
    Send(hero, zCombatEvent_NPCKilledByPlayer);
    EXPECT_EQ(hero->npcsKilled, 2);
    EXPECT_EQ(hero->nearbyEnemyState, eEnemy_AllDefeated);

    HeardEvents().clear();
    Send(hero, 0x1DF3F55Du, uint8_t{2}, uint8_t{1});
    EXPECT_FALSE(hero->puckEnabled);
    Send(hero, 0x1DF3F55Du, uint8_t{0}, uint8_t{1});
    EXPECT_FALSE(hero->spinEnabled);
    Send(hero, 0x1DF3F55Du, uint8_t{2}, uint8_t{0});
    EXPECT_TRUE(hero->puckEnabled);
    EXPECT_EQ(EventsTo(hud), (std::vector<uint32_t>{Util::EventId("Hide Puck Ammo"), Util::EventId("Show Puck Ammo")}));

    Send(hero, Util::EventId("QX: Enter Cold Area"));
    EXPECT_TRUE(hero->coldArea);
    Send(hero, Util::EventId("QX: Exit Cold Area"));
    EXPECT_FALSE(hero->coldArea);
    Send(hero, Util::EventId("QX: Start Smoke FX"));
    EXPECT_TRUE(hero->smokeTrailFXEnabled);

    // "Kill" 2 is a fall without end; any other kills outright.
    hero->powerupState = ePowerup_Spin;
    globals.EverDieInStoryLevel = false;
    Send(hero, Util::EventId("Kill"), int32_t{2});
    EXPECT_EQ(hero->currentHitType, eHitType_InfiniteFall);
    EXPECT_EQ(hero->powerupState, ePowerup_None);
    EXPECT_TRUE(globals.EverDieInStoryLevel);
    Send(hero, Util::EventId("Kill"), int32_t{0});
    EXPECT_EQ(hero->GetCurrentHitPoints(), 0.0f);
    scene.baseInfo[QX_RTTID_HUD].Remove(hud);
}

} // namespace
} // namespace QXPlayerEventsTests
