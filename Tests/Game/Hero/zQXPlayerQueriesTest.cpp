// What the installed player queries answer of a real hero: its aiming, hose,
// trampoline and last bounce, its floor and mount state, and its power-up
// state, which the buff cheat sets through the game's player services and
// which the NPCs' buffed-hero condition and combat's buffed-only hit spot read.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Core/x/xGameServices.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatHitSpot.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zGlobals.h"
#include "Game/NPC/zNPCBTCombatConditions.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Services/zGameServices.h"

namespace HeroActionTests {
namespace {

class zQXPlayerQueriesTest : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        ASSERT_TRUE(zPlayerFrameworkInstall());
    }
    void TearDown() override
    {
        zPlayerFrameworkRemove();
        HeroActionsWorld::TearDown();
    }
};

TEST_F(zQXPlayerQueriesTest, TheCamerasQuestionsAreAnsweredByTheHerosOwnState)
{
    MakeHero();
    const zPlayerQueries& players = zPlayers();
    Enter("Idle01");
    EXPECT_FALSE(players.IsAiming(0));
    EXPECT_FALSE(players.IsFluidSpray(0));
    hero->actionManager.SetCurrentAction(&hero->actions.fluidSpray);
    EXPECT_TRUE(players.IsFluidSpray(0)) << "the hose action sprays";
    hero->actionManager.SetCurrentAction(&hero->actions.bungeeBall);
    EXPECT_TRUE(players.IsAiming(0)) << "the bungee ball aims";
    EXPECT_FALSE(players.IsInBungeeBall(0)) << "not without a ball";

    EXPECT_FALSE(players.OnActiveTrampoline(0));
    hero->activeTrampoline = true;
    hero->lastTrampolineBounceY = 3.5f;
    EXPECT_TRUE(players.OnActiveTrampoline(0));
    EXPECT_EQ(players.LastTrampolineBounceY(0), 3.5f);

    // The floor and mount state of the player, whatever its kind.
    hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_ENABLED;
    EXPECT_TRUE(players.IsFloorColliding(0));
    hero->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    EXPECT_FALSE(players.IsFloorColliding(0));
    hero->unmounted = true;
    EXPECT_TRUE(players.Unmounted(0));

    // No player in a slot answers as none.
    EXPECT_FALSE(players.IsFluidSpray(3));
    EXPECT_FALSE(players.OnActiveTrampoline(3));
    EXPECT_FALSE(players.Unmounted(3));
}

TEST_F(zQXPlayerQueriesTest, TheBuffCheatBuffsTheHeroForTheNPCsConditionAndTheBuffedOnlyHitSpot)
{
    MakeHero();
    const zPlayerQueries& players = zPlayers();
    ASSERT_EQ(players.PowerupState(hero), 0);

    // A combat record whose first spot is open to the buffed hero only, in
    // the scene it names.
    zScene scene{};
    scene.sceneID = 0x4C564C31; // "LVL1"
    zScene* savedScene = globals.sceneCur;
    globals.sceneCur = &scene;
    zCombat::buffedHitSpotScene = scene.sceneID;
    alignas(16) unsigned char phantomStandIn[16] = {}; // compared by address only
    auto* phantom = reinterpret_cast<hkpShapePhantom*>(phantomStandIn);
    zCombatHitSpot spot{};
    spot.active = true;
    spot.havokPhantom = phantom;
    zCombat combat{};
    combat.hitSpots = &spot;
    combat.hitSpotCount = 1;
    const zNPCBTQXPlayerIsBuff isBuff;

    EXPECT_FALSE(isBuff.Evaluate());
    EXPECT_FALSE(combat.CheckHitSpotActive(phantom));

    zCheatTumbelBuffMode(true);
    EXPECT_EQ(hero->powerupState, ePowerup_Tumbelbuff) << "the cheat reaches the hero";
    EXPECT_EQ(players.PowerupState(hero), 1);
    EXPECT_TRUE(isBuff.Evaluate());
    EXPECT_TRUE(combat.CheckHitSpotActive(phantom));

    zCheatTumbelBuffMode(false);
    EXPECT_EQ(players.PowerupState(hero), 0);
    EXPECT_FALSE(isBuff.Evaluate());
    EXPECT_FALSE(combat.CheckHitSpotActive(phantom));

    // A state outside the power-ups changes nothing.
    g_game.players->SetHeroPowerupState(99);
    EXPECT_EQ(players.PowerupState(hero), 0);

    zCombat::buffedHitSpotScene = 0;
    globals.sceneCur = savedScene;
}

} // namespace
} // namespace HeroActionTests
