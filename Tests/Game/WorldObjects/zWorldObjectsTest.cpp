// The stand-in world objects the demo places: the tiki's answer to the hammer
// from its record and destructible, the hit button pressed by its own attack in
// the forms its record allows, and the seams through which the hero and combat
// ask them (the projectile manager among the game modules).
// The objects are made from records written by the tools.
#include "Game/WorldObjects/zHitButton.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Game/WorldObjects/zTiki.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"

#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Frame/zModule.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Schema/Sext/Events.h"
#include "Tests/fixtures/RenderAssetWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace zWorldObjectsTest {

using Sext::eHitSource;

// One id per kind is enough, as no test keeps two tikis or two buttons at once. The tests that go
// through a table of cases call ReleaseAll before the same id is recorded and activated again.
constexpr uint64_t kTiki = 0xA877000000000001ull;
constexpr uint64_t kButton = 0xA877000000000002ull;

// The tests write a record under a fixed id, activate it into a live object and then call that
// object directly. GoogleTest makes a new fixture for every test, so no record or object passes
// from one test to the next.
class WorldObjects : public ::testing::Test
{
protected:
    // Writes the record and activates it. The record names neither a model nor a destructible, so
    // a test that needs a destructible attaches its own. The place (1, 2, 3) has three different
    // values so that swapped axes would show.
    zTiki* MakeTiki(const char* type)
    {
        assets.Record(kTiki, "Tiki",
                      {{"base", {{"id", kTiki}, {"baseFlags", 1}}}, {"type", type}, {"Pos", {{"x", 1}, {"y", 2}, {"z", 3}}}});
        return assets.Activate<zTiki>(kTiki);
    }
    // The three flags become the record's OnBasic, OnTumbelbuff and OnSidekick, the forms of
    // attack it allows. The base flags are 0 on purpose: the button is expected to be enabled all
    // the same.
    zHitButton* MakeButton(int buttonType, bool basic, bool buffed, bool sidekick)
    {
        assets.Record(kButton, "HitButton",
                      {{"base", {{"id", kButton}, {"baseFlags", 0}}}, {"ButtonType", buttonType}, {"OnBasic", basic},
                       {"OnTumbelbuff", buffed}, {"OnSidekick", sidekick}});
        auto* button = assets.Activate<zHitButton>(kButton);
        // Setup is called by hand because no scene runs here to do it. A failed activation passes
        // through as null, for the caller's ASSERT to report.
        if (button)
            button->Setup();
        return button;
    }
    // A projectile asset of a kind; a lifetime below 0 lives as long as the scene.
    // The hit combat sends an object it strikes, from `from`.
    static void Hit(zHitButton* button, xBase* from, eHitSource source)
    {
        // The braces zero the fields that are not set below. The event record is a local, so it
        // can be read only during the call to eventFunc.
        Sext::EventActionHit hit{};
        hit.damage = 1.0f;
        hit.hitSource = source;
        // The sender goes in as the first argument, and that is how the button can tell a player's
        // hit from an NPC's. The attack itself travels in hitSource.
        button->eventFunc(from, button, zCombatEvent_Hit, &hit);
    }

    Fixtures::RenderAssetWorld assets;
};

TEST_F(WorldObjects, TheTikiStopsTheHammerByItsKindAndItsDestructiblesFilter)
{
    // Three separate bits (17, 20 and 1), so a filter holding one of them says nothing about the
    // others.
    constexpr uint32_t kHammer = 0x20000, kBuffedHammer = 0x100000, kAnyHit = 0x2;
    const struct
    {
        const char* type;
        // Whether the case attaches a destructible at all. Without one the filter is not used, and
        // those rows give 0.
        bool destructible;
        uint32_t filter;
        bool buffed;
        // The expected answer: true when the tiki stops the hammer, false when the hammer goes
        // through.
        bool recoils;
    } cases[] = {
        {"Fluid", false, 0, false, true},                // a fluid tiki always stops it
        {"Fluid", true, kHammer, false, true},
        {"Regular", false, 0, false, false},             // nothing to break, nothing in the way
        {"Regular", true, kHammer, false, false},        // breakable by the hammer
        {"Regular", true, kBuffedHammer, false, true},   // only by the buffed hammer
        {"Regular", true, kBuffedHammer, true, false},
        {"Regular", true, kHammer, true, true},          // the buffed hero's hammer lacks its bit
        {"Explosive", true, kAnyHit, false, true},       // the filter's own bit for the hammer decides
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " filter " + std::to_string(c.filter) + (c.buffed ? " buffed" : ""));
        zTiki* tiki = MakeTiki(c.type);
        ASSERT_NE(tiki, nullptr);
        EXPECT_EQ(tiki->destructible, nullptr) << "its record names none";
        // Lives on the stack for one pass of the loop and is lent to the tiki for the single call
        // below.
        zDestructible destructible{};
        destructible.hitTypeFilter = c.filter;
        tiki->destructible = c.destructible ? &destructible : nullptr;
        // The buffed state picks the bit that is looked for. A Regular tiki with filter 0x20000
        // and a buffed hero is tested for 0x100000; the two share no bit, so the hammer recoils.
        // With filter 0x100000 the same swing goes through.
        EXPECT_EQ(tiki->CheckHammerRecoil(c.buffed), c.recoils);
        // Detached before the release, so that the tiki never holds a pointer to a local that is
        // about to end.
        tiki->destructible = nullptr;
        assets.ReleaseAll();
    }
}

TEST_F(WorldObjects, WithoutAModelTheTikisCentreIsItsRecordsPlace)
{
    // With no model in the record there are no bounds to take a centre from, so the answer has to
    // be the record's Pos as written.
    zTiki* tiki = MakeTiki("Regular");
    ASSERT_NE(tiki, nullptr);
    const xVec3 centre = tiki->GetCenter();
    EXPECT_FLOAT_EQ(centre.x, 1.0f);
    EXPECT_FLOAT_EQ(centre.y, 2.0f);
    EXPECT_FLOAT_EQ(centre.z, 3.0f);
}

TEST_F(WorldObjects, AHitButtonIsPressedOnlyByAPlayersAttackOfItsKindInAFormItsRecordAllows)
{
    World::xOGEntity player(nullptr), npc(nullptr);
    // The type number is all that is set on the two senders, so it alone makes the difference
    // between a hit that counts and one that doesn't.
    player.baseType = 85; // Player
    npc.baseType = 56;    // NPC_Entity
    const struct
    {
        // In the rows 2 goes with the hammer attacks, 0 with the spin attacks and 3 with the puck
        // attack.
        int buttonType;
        // Each flag opens one form of the attack: basic the plain one, buffed the TUMBELBUFF one
        // and sidekick the POWERUP one.
        bool basic, buffed, sidekick;
        eHitSource source;
        bool fromPlayer;
        bool pressed;
    } cases[] = {
        {2, true, false, false, eHitSource::eHitSourceHAMMER_ATTACK, true, true},
        {2, true, false, false, eHitSource::eHitSourceHAMMER_ATTACK, false, false}, // not a player's
        {2, false, true, false, eHitSource::eHitSourceHAMMER_ATTACK, true, false},  // plain not allowed
        {2, false, true, false, eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK, true, true},
        {2, false, false, true, eHitSource::eHitSourceHAMMER_POWERUP_ATTACK, true, true},
        {2, true, true, true, eHitSource::eHitSourceSPIN_ATTACK, true, false},     // another attack's kind
        {0, true, false, false, eHitSource::eHitSourceSPIN_ATTACK, true, true},
        {0, false, false, true, eHitSource::eHitSourceSPIN_POWERUP_ATTACK, true, true},
        {3, true, false, false, eHitSource::eHitSourcePUCK_ATTACK, true, true},
        {3, true, false, false, eHitSource::eHitSourceHAMMER_ATTACK, true, false},
        {3, true, true, true, eHitSource::eHitSourceGENERAL, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("button type " + std::to_string(c.buttonType) + ", source " +
                     std::to_string(static_cast<int>(c.source)) + (c.fromPlayer ? "" : ", from an NPC"));
        zHitButton* button = MakeButton(c.buttonType, c.basic, c.buffed, c.sidekick);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(xBaseIsEnabled(button)) << "enabled whatever its record says";
        EXPECT_EQ(button->buttonType, c.buttonType);
        EXPECT_FALSE(button->pressed);
        // Kind, form and sender must all agree. In the third row the hammer fits type 2, but the
        // plain form needs OnBasic, which is false, so the button stays up although a player
        // struck it.
        Hit(button, c.fromPlayer ? &player : &npc, c.source);
        EXPECT_EQ(button->pressed, c.pressed);
        // Setup runs a second time on the same object, which shows that it clears a press as well
        // as preparing a new button.
        button->Setup();
        EXPECT_FALSE(button->pressed) << "the set-up releases it";
        assets.ReleaseAll();
    }
}

TEST_F(WorldObjects, InstalledTheHeroAndCombatAskThemThroughTheirSeamsAndTheSceneSetsThemUp)
{
    zWorldObjectsInstall();
    // Looks the row up anew on every call, so the same lambda serves before and after the removal.
    // A type without a row gives an empty function, which compares equal to nullptr just as an
    // empty row would.
    const auto setup = [](uint32_t type) {
        const zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, type);
        return kind ? kind->setup : zSceneKindFn{};
    };
    EXPECT_NE(setup(zTiki::kType), nullptr);
    EXPECT_NE(setup(zHitButton::kType), nullptr);
    EXPECT_NE(g_gameModules[GAME_MODULE_PROJECTILE_MANAGER], nullptr);

    zTiki* tiki = MakeTiki("Fluid");
    ASSERT_NE(tiki, nullptr);
    // A Fluid tiki is used because it answers true without a destructible, so a false here would
    // point at the seam.
    EXPECT_TRUE(g_heroWorld->TikiCheckHammerRecoil(tiki));
    EXPECT_FLOAT_EQ(g_heroWorld->TikiCenter(tiki).z, 3.0f);
    zHitButton* button = MakeButton(2, true, false, false);
    ASSERT_NE(button, nullptr);
    // The seam takes any object and has to check its type before treating it as a tiki. For
    // another type it answers false.
    EXPECT_FALSE(g_heroWorld->TikiCheckHammerRecoil(button)) << "no tiki";
    EXPECT_EQ(g_worldObjectCombat->HitButtonType(button), 2);
    EXPECT_FALSE(g_worldObjectCombat->HitButtonPressed(button));
    World::xOGEntity player(nullptr);
    player.baseType = 85;
    // The press is made on the object and read back through the seam, so both must look at the
    // same button.
    Hit(button, &player, eHitSource::eHitSourceHAMMER_ATTACK);
    EXPECT_TRUE(g_worldObjectCombat->HitButtonPressed(button));

    EXPECT_EQ(g_gameModules[GAME_MODULE_PROJECTILE_MANAGER], &gProjectileManager);

    // The tiki and the button are still active here; the removal takes away the seams, the set-up
    // rows and the module, not the objects.
    zWorldObjectsRemove();
    // The dot asks the seam itself whether it is back on its default, while the arrow used above
    // reaches whatever is installed behind it.
    EXPECT_TRUE(g_heroWorld.StandIn());
    EXPECT_TRUE(g_worldObjectCombat.StandIn());
    EXPECT_EQ(setup(zTiki::kType), nullptr);
    EXPECT_EQ(setup(zHitButton::kType), nullptr);
    EXPECT_EQ(g_gameModules[GAME_MODULE_PROJECTILE_MANAGER], nullptr);
}

} // namespace zWorldObjectsTest
