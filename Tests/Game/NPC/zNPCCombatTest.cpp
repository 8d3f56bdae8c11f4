// The NPC's combat component: hit reactions by attack state and reaction
// table, one follow-up knock-back per player attack, damage multipliers,
// "Reached Hitpoint", the hit lists by scene frame, the attack-state timer and
// projectiles meeting the NPC's character proxy in a real physics world; and
// the quick-time combat component's counter moves from the template.
#include "Game/NPC/zNPCCombat.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xRand.h"
#include "Engine/Physics/HavokEntity.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Frame/zGame.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Platform/Physics/hkpShape.h"
#include "Platform/Physics/hkpWorld.h"
#include "Tests/fixtures/NPCBodyWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zNPCCombatTest {

// One event as the NPC entity's event function saw it. The two point fields are filled for a
// reached-hitpoint event alone and stay at -1 for the rest, so a real 0 can be told from "no
// points given".
struct Received
{
    xBase* from;
    uint32_t event;
    float oldHP, newHP;
};
// Shared by the whole test program because the event function is a plain function with no object
// to write to. SetUp empties it, and a test that wants to see just its later hits clears it again
// midway.
std::vector<Received> s_events;

// Stands in for the entity's own event function, so an event sent to the NPC ends here in the
// order it was sent and has no further effect.
int RecordEvent(xBase* from, xBase*, uint32_t event, Sext::EventAny* params)
{
    Received r{from, event, -1, -1};
    // The parameters have this layout for this one event, so the id must be checked before the
    // cast. A null pointer leaves both fields at -1.
    if (event == zCombatEvent_ReachedHitpoint && params)
    {
        const auto* points = reinterpret_cast<const Sext::EventNotifyReachedHitpoint*>(params);
        r.oldHP = points->oldHP;
        r.newHP = points->HP;
    }
    s_events.push_back(r);
    return 0;
}

// The comparison adds 1 for a match and 0 otherwise.
size_t Count(uint32_t event)
{
    size_t n = 0;
    for (const Received& r : s_events)
        n += r.event == event;
    return n;
}

// One NPC at the origin, one player-typed entity to hit it, and a combat component that is a
// member of the fixture. The component does nothing for the NPC until a test calls Attach, which
// lets each test choose its parameters first.
class zNPCCombatTest : public Fixtures::NPCBodyWorld
{
protected:
    void SetUp() override
    {
        NPCBodyWorld::SetUp();
        s_events.clear();
        // The hit lists stamp entries with this counter. Starting from 10 gives the tests a known
        // frame to step on from.
        gSceneFrameCount = 10;
        npc = NPC(&Template(), {0, 0, 0});
        npc->npcEntity->eventFunc = RecordEvent;
        npc->npcEntity->baseFlags |= XBASE_ENABLED;
        player = Make(Asset(nlohmann::json::object()), kRTTID_Player, 0);
        player->baseType = kRTTID_Player;
    }
    void TearDown() override
    {
        // A test that detaches the component itself also clears the owner, so this does not detach
        // it a second time. It must run before the base TearDown, while the NPC it points to still
        // exists.
        if (combat.owner)
            combat.Detached(nullptr);
        gSceneFrameCount = 0;
        NPCBodyWorld::TearDown();
    }

    // The component attached to the NPC, with `params` (null: none).
    void Attach(zNPCCombatParams* params)
    {
        // The parameters go in before the owner is set, because SetParameters is ignored once
        // there is an owner. Swapping these two lines would leave the component without hit points
        // or tables.
        combat.SetParameters(params);
        combat.owner = npc;
        npc->npcCombat = &combat;
        combat.Attached(&npc->npcStatus);
        combat.AllAttached();
    }
    // Sends one hit through HandleNPCDamage and answers whether it counted. The defaults describe
    // a hit from the front with no attack id, which is all that most of the tests need.
    bool Hit(xBase* from, Sext::eHitSource source, float damage, int attackID = -1, zHitTarget target = zHT_FRONT)
    {
        zNPCGetsDamageInfo out;
        const zCombatDamageInfo info(from, damage, source, target, {}, {}, {}, 0, attackID);
        // Cleared before the call so that a refused hit leaves an empty result, not the outcome of
        // the hit before it.
        last = {};
        const bool counted = combat.HandleNPCDamage(npc->npcEntity, info, &out);
        if (counted)
            last = out;
        return counted;
    }

    zNPCBase* npc = nullptr;
    xEnt* player = nullptr;
    zNPCCombat combat;
    zNPCGetsDamageInfo last;
};

// The component remembers the id of the last attack that hit it. A knock-back or splash-back from
// a player carrying that same id is taken as part of the same blow and refused; with a new id it
// counts and the new id is stored.
TEST_F(zNPCCombatTest, APlayersFollowUpKnockbackOfTheSameAttackIsIgnored)
{
    zNPCCombatParams params;
    params.hitPoints = 100;
    Attach(&params);
    EXPECT_EQ(combat.attackID, -1);
    EXPECT_TRUE(Hit(player, eHitSourceSPIN_ATTACK, 1, 5));
    EXPECT_EQ(combat.attackID, 5);
    // The rows run in order and each depends on the id the row before left behind. Starting from
    // 5: knock-back 5 is refused, knock-back 6 counts and stores 6, splash-back 6 is refused,
    // splash-back 7 counts and stores 7. The last row repeats 7 and still counts, because a
    // general hit is not a knock-back.
    const struct
    {
        Sext::eHitSource source;
        int attackID;
        bool counts;
        int stored;
    } cases[] = {
        {eHitSourceKNOCKBACK, 5, false, 5}, {eHitSourceKNOCKBACK, 6, true, 6}, {eHitSourceSPLASHBACK, 6, false, 6},
        {eHitSourceSPLASHBACK, 7, true, 7}, {eHitSourceGENERAL, 7, true, 7},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Hit(player, c.source, 1, c.attackID), c.counts) << int(c.source) << " " << c.attackID;
        EXPECT_EQ(combat.attackID, c.stored);
    }
    // Knock-backs from anything but a player are not held to the attack id.
    xEnt* other = Make(Asset(nlohmann::json::object()), 90, 0);
    // The id is 7, the one already stored, so the same hit from the player would have been
    // refused.
    EXPECT_TRUE(Hit(other, eHitSourceKNOCKBACK, 1, 7));
    EXPECT_EQ(combat.attackID, 7);
}

// Compares the outcome of a whole hit with the answer of the reaction lookup by itself, as the two
// differ for this source while the hammer state is on.
TEST_F(zNPCCombatTest, TheHammerStateTakesEveryHitButTheSourceAloneIgnoresBungee)
{
    Attach(nullptr);
    // Without parameters the component would start with a single hit point, and the first hit
    // would kill it.
    combat.SetCurHitPoints(100);
    combat.SetAttackState(eRPSAttackType_Hammer, 0);
    EXPECT_TRUE(Hit(player, eHitSourceBUNGEE, 1));
    EXPECT_EQ(last.hitReaction, eNPCHitReaction_Damage);
    // The hit above was recorded as damage although the lookup gives Unknown here and Ignore once
    // there are parameters. The acceptance in the hammer state therefore does not come from the
    // lookup alone.
    EXPECT_EQ(combat.FindHitReaction(eHitSourceBUNGEE), eNPCHitReaction_Unknown) << "no parameters";
    zNPCCombatParams params;
    // Written straight into the field, since SetParameters takes nothing while the component has
    // an owner.
    combat.parameters = &params;
    EXPECT_EQ(combat.FindHitReaction(eHitSourceBUNGEE), eNPCHitReaction_Ignore);
    // With the hammer state gone the lookup's Ignore decides, and the same hit is refused.
    combat.SetAttackState(eRPSAttackType_None, 0);
    EXPECT_FALSE(Hit(player, eHitSourceBUNGEE, 1));
}

// Walks the lookup through the attack states. It shows which states answer by themselves and which
// fall through to the parameter table.
TEST_F(zNPCCombatTest, ReactionsByAttackStateAndTable)
{
    // Explosion is listed twice on purpose. The search stops at the first match, so Block is the
    // table's answer and the Damage entry behind it is not reached.
    const zNPCHitReactionTable table[] = {{eHitSourceEXPLOSION, eNPCHitReaction_Block},
                                          {eHitSourceSPIN_ATTACK, eNPCHitReaction_InstaDeath},
                                          {eHitSourceEXPLOSION, eNPCHitReaction_Damage}};
    zNPCCombatParams params;
    params.hitReactionTable = table;
    params.hitReactionTableCount = 3;
    Attach(&params);
    zCombatAttack noHammerSpin;
    // A running attack with this source changes how the spin state treats a hammer hit; one row
    // below uses it.
    noHammerSpin.source = eHitSourceSPIN_NOHAMMER_ATTACK;
    using enum eNPCHitReaction;
    // With no state or a puck state the table decides, and a source it lacks gives Unknown. The
    // hammer states answer Damage even for the explosion the table blocks. The spin state ignores
    // spin, puck and turret hits but is hurt by the power-up spin and by hammers, and leaves the
    // explosion to the table. The miniboss spin also ignores the power-up spin and takes the
    // explosion as damage without asking the table.
    const struct
    {
        Sext::eRPSAttackTypes state;
        Sext::eHitSource source;
        eNPCHitReaction reaction;
        const zCombatAttack* running = nullptr;
    } cases[] = {
        {eRPSAttackType_None, eHitSourceEXPLOSION, eNPCHitReaction_Block},
        {eRPSAttackType_None, eHitSourceSPIN_ATTACK, eNPCHitReaction_InstaDeath},
        {eRPSAttackType_None, eHitSourceSPIN_POWERUP_ATTACK, eNPCHitReaction_Unknown}, // the table is not folded
        {eRPSAttackType_Puck, eHitSourceEXPLOSION, eNPCHitReaction_Block},
        {eRPSAttackType_Miniboss_Puck, eHitSourceDOT, eNPCHitReaction_Unknown},
        {eRPSAttackType_Hammer, eHitSourceEXPLOSION, eNPCHitReaction_Damage},
        {eRPSAttackType_Miniboss_Hammer, eHitSourceEXPLOSION, eNPCHitReaction_Damage},
        {eRPSAttackType_Spin, eHitSourceSPIN_ATTACK, eNPCHitReaction_Ignore},
        {eRPSAttackType_Spin, eHitSourceSPIN_TUMBELBUFF_ATTACK, eNPCHitReaction_Ignore},
        {eRPSAttackType_Spin, eHitSourceSPIN_POWERUP_ATTACK, eNPCHitReaction_Damage},
        {eRPSAttackType_Spin, eHitSourcePUCK_ATTACK, eNPCHitReaction_Ignore},
        {eRPSAttackType_Spin, eHitSourceTURRET1, eNPCHitReaction_Ignore},
        {eRPSAttackType_Spin, eHitSourceHAMMER_CRUSHING_ATTACK, eNPCHitReaction_Damage},
        {eRPSAttackType_Spin, eHitSourceHAMMER_ATTACK, eNPCHitReaction_Ignore, &noHammerSpin},
        {eRPSAttackType_Spin, eHitSourceEXPLOSION, eNPCHitReaction_Block},
        {eRPSAttackType_Miniboss_Spin, eHitSourceSPIN_POWERUP_ATTACK, eNPCHitReaction_Ignore},
        {eRPSAttackType_Miniboss_Spin, eHitSourcePUCK_POWERUP_ATTACK, eNPCHitReaction_Ignore},
        {eRPSAttackType_Miniboss_Spin, eHitSourceHAMMER_ATTACK, eNPCHitReaction_Damage},
        {eRPSAttackType_Miniboss_Spin, eHitSourceEXPLOSION, eNPCHitReaction_Damage},
    };
    for (const auto& c : cases)
    {
        combat.SetAttackState(c.state, 0);
        // Written for every row, null included, so that the no-hammer spin of one row does not
        // carry over into the next.
        combat.baseCombat.runningAttack = c.running;
        EXPECT_EQ(combat.FindHitReaction(c.source), c.reaction) << int(c.state) << " " << int(c.source);
    }
}

// Follows one counted hit through everything it should leave behind: the points, the returned
// info, the colour timer, the two events and the hit list.
TEST_F(zNPCCombatTest, ADamagingHitTakesMultipliedPointsAnnouncesThemAndIsListed)
{
    // The two entries for the same source would give different results: 4 points of damage cost 2
    // with the first and 12 with the second.
    const DamageMultiplier multipliers[] = {{eHitSourceDOT, 0.5f}, {eHitSourceDOT, 3.0f}, {eHitSourceEXPLOSION, 2.0f}};
    zNPCCombatParams params;
    params.hitPoints = 10;
    params.damageMultipliers = multipliers;
    params.damageMultiplierCount = 3;
    Attach(&params);
    EXPECT_EQ(combat.GetDamageMultiplier(eHitSourceDOT), 0.5f) << "the first entry";
    EXPECT_EQ(combat.GetDamageMultiplier(eHitSourceGENERAL), 1.0f);
    // 4 points times 0.5 takes 2 from the 10, leaving 8.
    ASSERT_TRUE(Hit(player, eHitSourceDOT, 4));
    EXPECT_EQ(combat.baseCombat.currentHitPoints, 8.0f);
    EXPECT_EQ(last.remainingHP, 8.0f);
    EXPECT_EQ(last.damageHP, 4.0f) << "before the multiplier";
    EXPECT_EQ(last.hitReaction, eNPCHitReaction_Unknown);
    // Losing points starts the red flash of the body, which the entity's post-update then plays
    // out.
    EXPECT_EQ(npc->npcEntity->damageColorTimer, 0.25f);
    // The order is part of the contract: the new point total is announced first, coming from the
    // NPC itself, and the hit follows, coming from the attacker.
    ASSERT_EQ(s_events.size(), 2u);
    EXPECT_EQ(s_events[0].event, uint32_t(zCombatEvent_ReachedHitpoint));
    EXPECT_EQ(s_events[0].from, npc->npcEntity);
    EXPECT_EQ(s_events[0].oldHP, 10.0f);
    EXPECT_EQ(s_events[0].newHP, 8.0f);
    EXPECT_EQ(s_events[1].event, uint32_t(zCombatEvent_Hit));
    EXPECT_EQ(s_events[1].from, player);
    EXPECT_TRUE(combat.HitByType(eHitSourceDOT));
    EXPECT_FALSE(combat.HitByType(eHitSourceEXPLOSION));
    EXPECT_FALSE(combat.BlockedType(eHitSourceDOT));
    // Points never go below 0.
    ASSERT_TRUE(Hit(player, eHitSourceEXPLOSION, 50));
    // 50 points doubled make 100 against the 8 left, so the total is held at 0 instead of going to
    // -92.
    EXPECT_EQ(combat.baseCombat.currentHitPoints, 0.0f);
    EXPECT_TRUE(combat.IsDead());
}

// A hit on an NPC that is already at 0 counts and sends both events, but is left off the list. The
// announced points go from 0 to 0.
TEST_F(zNPCCombatTest, AHitAtZeroPointsStillAnnouncesItselfButIsNotListed)
{
    zNPCCombatParams params;
    params.hitPoints = 0;
    Attach(&params);
    // Put to a known value so that the check at the end shows the hit itself did not start the
    // flash.
    npc->npcEntity->damageColorTimer = 0;
    ASSERT_TRUE(Hit(player, eHitSourceGENERAL, 3));
    ASSERT_EQ(Count(zCombatEvent_ReachedHitpoint), 1u);
    EXPECT_EQ(s_events[0].oldHP, 0.0f);
    EXPECT_EQ(s_events[0].newHP, 0.0f);
    EXPECT_EQ(Count(zCombatEvent_Hit), 1u);
    EXPECT_EQ(combat.damageListSize, 0u);
    EXPECT_EQ(npc->npcEntity->damageColorTimer, 0.0f) << "no points dropped";
}

// The two switches work at different depths. Disabled damage keeps the points but lets the hit
// count, be listed and send its event; disabled hits refuse it before any of that happens.
TEST_F(zNPCCombatTest, DisabledDamageAndDisabledHits)
{
    zNPCCombatParams params;
    params.hitPoints = 5;
    Attach(&params);
    combat.damageDisabled = true;
    ASSERT_TRUE(Hit(player, eHitSourceGENERAL, 3));
    EXPECT_EQ(combat.baseCombat.currentHitPoints, 5.0f);
    // No points changed hands, so no point total is announced, in contrast to the hit at zero
    // points.
    EXPECT_EQ(Count(zCombatEvent_ReachedHitpoint), 0u);
    EXPECT_EQ(Count(zCombatEvent_Hit), 1u);
    EXPECT_EQ(combat.damageListSize, 1u);
    EXPECT_EQ(last.remainingHP, 5.0f);
    combat.hitsDisabled = true;
    s_events.clear();
    EXPECT_FALSE(Hit(player, eHitSourceGENERAL, 3));
    EXPECT_TRUE(s_events.empty());
    // This 1 is the entry of the earlier hit; the refused one added nothing.
    EXPECT_EQ(combat.damageListSize, 1u);
}

// Goes through the reasons for refusing a hit, then through instant death, which counts but takes
// a path of its own without events.
TEST_F(zNPCCombatTest, RefusedHitsInstantDeathAndHitsFromNPCs)
{
    const zNPCHitReactionTable table[] = {{eHitSourceDOT, eNPCHitReaction_Block},
                                          {eHitSourceSNARE, eNPCHitReaction_Ignore},
                                          {eHitSourcePLANT, eNPCHitReaction_InstaDeath},
                                          {eHitSourceCAVE_WORM, eNPCHitReaction(9)}};
    zNPCCombatParams params;
    params.hitPoints = 5;
    params.hitReactionTable = table;
    params.hitReactionTableCount = 4;
    Attach(&params);
    // The last source is mapped to a raw reaction value of 9 and is refused in the same way as
    // Block and Ignore.
    for (Sext::eHitSource source : {eHitSourceDOT, eHitSourceSNARE, eHitSourceCAVE_WORM})
        EXPECT_FALSE(Hit(player, source, 1)) << int(source);
    EXPECT_TRUE(s_events.empty());
    // Another NPC's body hurts only through the environment.
    zNPCBase* other = NPC(&Template(), {3, 0, 0});
    // The attacker is an NPC's entity, so the target decides: the same hit is refused at the front
    // and accepted as an environment hit, which takes the points from 5 to 4.
    EXPECT_FALSE(Hit(other->npcEntity, eHitSourceGENERAL, 1, -1, zHT_FRONT));
    EXPECT_TRUE(Hit(other->npcEntity, eHitSourceGENERAL, 1, -1, zHT_ENV));
    EXPECT_EQ(combat.baseCombat.currentHitPoints, 4.0f);
    // The environment hit sent events of its own, which would spoil the check for silence below.
    s_events.clear();
    ASSERT_TRUE(Hit(player, eHitSourcePLANT, 1));
    // A damage of 1 would have left 3. Instant death takes all the points whatever the damage is.
    EXPECT_EQ(combat.baseCombat.currentHitPoints, 0.0f);
    EXPECT_EQ(last.hitReaction, eNPCHitReaction_InstaDeath);
    EXPECT_EQ(last.remainingHP, 0.0f);
    EXPECT_TRUE(s_events.empty()) << "instant death sends nothing";
    // One entry for the environment hit and one for the killing hit. The next hit finds the NPC at
    // 0, so it counts without adding a third.
    EXPECT_EQ(combat.damageListSize, 2u);
    ASSERT_TRUE(Hit(player, eHitSourcePLANT, 1));
    EXPECT_EQ(combat.damageListSize, 2u) << "dead already";
}

// The six places are shared by all frames until a post-update clears the old ones, so hits left
// over from an earlier frame take room from the current one.
TEST_F(zNPCCombatTest, HitListsKeepSixHitsAFrameAndDropEarlierFrames)
{
    zNPCCombatParams params;
    params.hitPoints = 100;
    Attach(&params);
    // These three are stamped with frame 10.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Hit(player, eHitSourceDOT, 1));
    gSceneFrameCount = 11;
    // Four more in frame 11 make seven hits for six places. The last one, the dart gun, finds the
    // list full.
    const Sext::eHitSource later[] = {eHitSourceSNARE, eHitSourcePLANT, eHitSourceCAVE_WORM, eHitSourceDART_GUN};
    for (Sext::eHitSource source : later)
        ASSERT_TRUE(Hit(player, source, 1)) << "the hit counts even when not listed";
    EXPECT_EQ(combat.damageListSize, 6u) << "the seventh is not listed";
    EXPECT_FALSE(combat.HitByType(eHitSourceDART_GUN));
    // All seven hits cost a point each, the unlisted one too: 100 - 7 = 93.
    EXPECT_EQ(combat.baseCombat.currentHitPoints, 93.0f);
    // The post-update of frame 11 keeps frame 11's hits only.
    combat.PostUpdate(0.016f);
    // The three frame 10 entries sat in front of these, so the ones kept must be moved down to the
    // start of the list.
    ASSERT_EQ(combat.damageListSize, 3u);
    EXPECT_FALSE(combat.HitByType(eHitSourceDOT));
    for (Sext::eHitSource source : {eHitSourceSNARE, eHitSourcePLANT, eHitSourceCAVE_WORM})
        EXPECT_TRUE(combat.HitByType(source)) << int(source);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(combat.damageListFrames[i], 11u);
    // A freed place gets a frame number that marks it as empty, so stale stamps do not linger
    // behind the end of the list.
    for (uint32_t i = 3; i < zNPCCombat::kHitListSize; ++i)
        EXPECT_EQ(combat.damageListFrames[i], 0xFFFFFFFFu);
    gSceneFrameCount = 12;
    combat.PostUpdate(0.016f);
    EXPECT_EQ(combat.damageListSize, 0u);
}

// A state given with a delay waits as the next state while the post-updates run its timer down; a
// delay of 0 takes effect within the call.
TEST_F(zNPCCombatTest, TheAttackStateSwitchesAtOnceOrWhenItsTimerRunsOut)
{
    Attach(nullptr);
    combat.SetAttackState(eRPSAttackType_Spin, 0.5f);
    EXPECT_EQ(combat.attackState, eRPSAttackType_None);
    combat.PostUpdate(0.3f);
    EXPECT_EQ(combat.attackState, eRPSAttackType_None);
    // 0.5 less 0.3 leaves 0.2, and the second 0.3 runs past the end. The timer is then set to
    // exactly 0, not left at -0.1.
    combat.PostUpdate(0.3f);
    EXPECT_EQ(combat.attackState, eRPSAttackType_Spin);
    EXPECT_EQ(combat.nextAttackState, eRPSAttackType_None);
    EXPECT_EQ(combat.attackStateTimer, 0.0f);
    // A switch at once cancels a pending state.
    combat.SetAttackState(eRPSAttackType_Puck, 1.0f);
    combat.SetAttackState(eRPSAttackType_Hammer, 0);
    EXPECT_EQ(combat.attackState, eRPSAttackType_Hammer);
    EXPECT_EQ(combat.nextAttackState, eRPSAttackType_None);
    // Longer than the 1 second the puck state had been given, so it would have taken over here if
    // it were still pending.
    combat.PostUpdate(2.0f);
    EXPECT_EQ(combat.attackState, eRPSAttackType_Hammer);
}

// Covers the whole life of the component: built from parameters, closed to new ones while owned,
// emptied on detaching and attached again with none.
TEST_F(zNPCCombatTest, AttachingBuildsTheCombatObjectFromTheParameters)
{
    const DamageMultiplier multipliers[] = {{eHitSourceDOT, 0.5f}};
    zNPCCombatParams params;
    params.hitPoints = 7;
    params.damageMultipliers = multipliers;
    params.damageMultiplierCount = 1;
    Attach(&params);
    EXPECT_EQ(combat.baseCombat.currentHitPoints, 7.0f);
    EXPECT_EQ(combat.baseCombat.maximumHitPoints, 7.0f);
    ASSERT_EQ(combat.damageMultiplierCount, 1u);
    // The component holds its own array of multipliers, compared by address here, and Detached has
    // to give it up again.
    EXPECT_NE(static_cast<const void*>(combat.damageMultipliers), static_cast<const void*>(multipliers))
        << "an owned copy";
    EXPECT_EQ(combat.damageMultipliers[0].sourceType, eHitSourceDOT);
    EXPECT_EQ(combat.damageMultipliers[0].multiplier, 0.5f);
    // Parameters are taken only without an owner.
    zNPCCombatParams other;
    // The component still has an owner, so the call changes nothing.
    combat.SetParameters(&other);
    EXPECT_EQ(combat.parameters, &params);
    // Setting more points than the maximum raises the maximum with them, here from 7 to 9. Setting
    // fewer leaves it alone, as the next two lines show.
    combat.SetCurHitPoints(9);
    EXPECT_EQ(combat.baseCombat.maximumHitPoints, 9.0f);
    combat.SetCurHitPoints(2);
    EXPECT_EQ(combat.baseCombat.maximumHitPoints, 9.0f);
    combat.Detached(nullptr);
    // Clearing the owner by hand is what lets the next Attach hand over its parameters, because
    // SetParameters looks at the owner.
    combat.owner = nullptr;
    EXPECT_EQ(combat.damageMultipliers, nullptr);
    EXPECT_EQ(combat.parameters, nullptr);
    // Without parameters: one hit point.
    Attach(nullptr);
    EXPECT_EQ(combat.baseCombat.currentHitPoints, 1.0f);
    EXPECT_EQ(combat.FindHitReaction(eHitSourceGENERAL), eNPCHitReaction_Unknown);
}

// A projectile as the world objects would have it: records its collisions.
class Projectiles : public zWorldObjectCombatStandIn
{
public:
    // Knows a single body as a projectile and answers null for any other, which is how the tests
    // tell a projectile from an ordinary object.
    zProjectile* Projectile(xBase* body) override { return body == projectileBody ? kProjectile : nullptr; }
    // A fixed velocity that the tests look for again in the collision details, to show that it was
    // asked for here.
    xVec3 ProjectileVelocity(xBase*) override { return {0, 0, -2}; }
    void ProcessCollision(zProjectile* projectile, const ProjectileCollisionDetails& details) override
    {
        EXPECT_EQ(projectile, kProjectile);
        collisions.push_back(details);
    }

    // Compared but not dereferenced in these tests, so it needs no object behind it, just a value
    // that is not null.
    static inline zProjectile* const kProjectile = reinterpret_cast<zProjectile*>(uintptr_t{0x50});
    xBase* projectileBody = nullptr;
    std::vector<ProjectileCollisionDetails> collisions;
};

// Runs a real sweep of the NPC's proxy against a ball in the physics world, once with the combat
// component attached and once without it.
TEST_F(zNPCCombatTest, AProjectileTheCharacterProxyMeetsCollidesWithTheNPC)
{
    Projectiles projectiles;
    // The service keeps a pointer to a local object, so it is uninstalled at the end of the test
    // before that object goes away.
    g_worldObjectCombat.Install(&projectiles);
    Attach(nullptr);
    ASSERT_NE(npc->npcEntity->GetCharacterProxy(), nullptr);
    // A moving ball just in front of the NPC, owned by a projectile's body,
    // and a fixed one owned by another object.
    World::xOGEntity projectileBody(nullptr), wall(nullptr);
    projectileBody.baseType = kRTTID_ProjectileAsset;
    wall.baseType = kRTTID_ProjectileAsset;
    projectiles.projectileBody = &projectileBody;
    auto* sphere = new hkpSphereShape(0.3f);
    hkpRigidBodyCinfo info;
    info.m_shape = sphere;
    // With a radius of 0.3 the near side of the ball is at z 0.35, straight ahead of the NPC and
    // about half way up its body.
    info.m_position = hkVector4(0, 0.9f, 0.65f);
    // A keyframed body is not pushed by contacts, so the ball stays where it is through both
    // updates.
    info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
    auto* ball = new hkpRigidBody(info);
    // The user data is the link from the physics body back to the game object that owns it.
    ball->setUserData(reinterpret_cast<uintptr_t>(&projectileBody));
    xHavok_GetWorld()->addEntity(ball);

    // The body's move tells the projectile of the touch (the normal from the
    // NPC towards it) and is not held up by it.
    npc->npcEntity->frame->vel = {0, 0, 1};
    npc->npcEntity->UpdateWithVelocity(0.1f);
    ASSERT_FALSE(projectiles.collisions.empty());
    const ProjectileCollisionDetails& hit = projectiles.collisions[0];
    EXPECT_EQ(hit.hitObject, npc->npcEntity);
    EXPECT_GT(hit.contactNormal.z, 0.5f) << "from the NPC towards the projectile";
    EXPECT_EQ(hit.projectileVelocity.z, -2.0f);
    // A velocity of 1 for 0.1 seconds is the full 0.1, so the ball took nothing off the move.
    EXPECT_NEAR(npc->npcEntity->Model()->Mat.pos.z, 0.1f, 1e-3f) << "a projectile never blocks the NPC";
    // It is the body's to tell: without its combat the NPC still collides.
    combat.Detached(nullptr);
    combat.owner = nullptr;
    // Emptied so that the last check can be met by the second update alone.
    projectiles.collisions.clear();
    npc->npcEntity->frame->vel = {0, 0, 1};
    npc->npcEntity->UpdateWithVelocity(0.1f);
    EXPECT_FALSE(projectiles.collisions.empty());

    // Taken out of the world first, then the references that creating the ball and its shape gave
    // to the test are dropped.
    xHavok_GetWorld()->removeEntity(ball);
    ball->removeReference();
    sphere->removeReference();
    g_worldObjectCombat.Install(nullptr);
}

// Feeds contact points to the collector by hand. Each point should end in one of three places: the
// shrapnel list, a message to the projectile, or the ordinary hits.
TEST_F(zNPCCombatTest, TheMovesCollectorKeepsShrapnelApartAndTellsProjectilesOnlyOfNPCBodies)
{
    Projectiles projectiles;
    g_worldObjectCombat.Install(&projectiles);
    zNPCEntity* body = npc->npcEntity;
    ASSERT_NE(body->GetCollidable(), nullptr);
    World::xOGEntity shrapnel(nullptr), projectileBody(nullptr), crate(nullptr);
    shrapnel.baseType = 228;
    projectileBody.baseType = kRTTID_ProjectileAsset;
    crate.baseType = 90;
    projectiles.projectileBody = &projectileBody;
    // Makes a box that belongs to the given object. All the boxes share one position, which does
    // no harm because the world is not stepped in this test.
    auto bodyOf = [this](xBase* owner) {
        hkpRigidBody* rb = AddBox(hkVector4(0, 5, 0), hkVector4(0.1f, 0.1f, 0.1f), hkpMotion::MOTION_DYNAMIC, eFixedLayer);
        rb->setUserData(reinterpret_cast<uintptr_t>(owner));
        return rb->getCollidable();
    };
    const hkpCollidable* pieces[] = {bodyOf(&shrapnel), bodyOf(&projectileBody), bodyOf(&crate)};
    // A second crate body to play the part of something that is not the NPC, so that a
    // projectile's contact with it passes as an ordinary hit.
    const hkpCollidable* bystander = bodyOf(&crate);
    // The last three numbers are the expected counts of the three places. Each row has a single 1,
    // since a contact must not be handled twice.
    const struct
    {
        const char* what;
        const hkpCollidable* a;
        const hkpCollidable* b;
        int shrapnel, told, passedOn;
    } cases[] = {
        {"shrapnel", body->GetCollidable(), pieces[0], 1, 0, 0},
        {"a projectile at the NPC's body", body->GetCollidable(), pieces[1], 0, 1, 0},
        {"a projectile at something else", bystander, pieces[1], 0, 0, 1},
        {"a crate", body->GetCollidable(), pieces[2], 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        projectiles.collisions.clear();
        TriggerIdentifyingPointCollectorNoShrapnelOrPuck collector;
        collector.reset();
        hkpCdPoint point;
        point.m_cdBodyA.m_root = c.a;
        point.m_cdBodyB.m_root = c.b;
        point.m_contact.m_position = hkVector4(1, 2, 3);
        point.m_contact.m_separatingNormal = hkVector4(0, 0, 1);
        collector.addCdPoint(point);
        EXPECT_EQ(int(collector.m_shrapnelObjectsWeHit.size()), c.shrapnel);
        EXPECT_EQ(int(projectiles.collisions.size()), c.told);
        EXPECT_EQ(collector.getNumHits(), c.passedOn);
        if (c.told)
        {
            const ProjectileCollisionDetails& hit = projectiles.collisions[0];
            EXPECT_EQ(hit.hitObject, body);
            // The normal goes in as +1 along z and comes out reversed.
            EXPECT_FLOAT_EQ(hit.contactNormal.z, -1.0f) << "turned towards the NPC's side";
            EXPECT_FLOAT_EQ(hit.contactPosition.y, 2.0f);
            EXPECT_FLOAT_EQ(hit.projectileVelocity.z, -2.0f);
        }
        // Besides the ordinary hits a reset must empty the shrapnel list and put the early-out
        // distance back near the largest float, or a reused collector would carry over the last
        // query.
        collector.reset();
        EXPECT_TRUE(collector.m_shrapnelObjectsWeHit.empty());
        EXPECT_EQ(collector.getNumHits(), 0);
        EXPECT_FLOAT_EQ(collector.m_earlyOutDistance, 3.40282e38f);
    }
    g_worldObjectCombat.Install(nullptr);
}

// AllAttached copies the template's counter moves into the component's single counter pattern,
// turning the template's numbers into the component's own values on the way.
TEST_F(zNPCCombatTest, QuickTimeCountersComeFromTheTemplatesPattern)
{
    zNPCTemplate npcTemplate;
    npcTemplate.counterPattern.numCounterMoves = 4;
    // The template counts 0 left, 1 right, 2 up, 3 down, in a different order from the component's
    // values. This sequence should therefore come out as up, down, left, right.
    const int patterns[] = {2, 3, 0, 1};
    for (int i = 0; i < 4; ++i)
        npcTemplate.counterPattern.entries[i] = {patterns[i], 0.5f + float(i)};
    npc->npcTemplate = &npcTemplate;
    zNPCQuickTimeCombat quick;
    quick.owner = npc;
    // Stale values, so that the checks below prove AllAttached clears them.
    quick.numCountered = 3;
    quick.enabled = true;
    quick.AllAttached();
    EXPECT_FALSE(quick.enabled);
    EXPECT_EQ(quick.numCountered, 0);
    ASSERT_EQ(quick.counterSet.numCounters, 1);
    const zNPCCombatCounterPattern& set = quick.counterSet.patterns[0];
    ASSERT_EQ(set.numCounterMoves, 4);
    const eNPCCombatPlayerCounter expected[] = {eNPCCombatPlayerCounter_Up, eNPCCombatPlayerCounter_Down,
                                                eNPCCombatPlayerCounter_Left, eNPCCombatPlayerCounter_Right};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(set.entries[i].pattern, expected[i]) << i;
        EXPECT_EQ(set.entries[i].timeToReact, 0.5f + float(i));
    }
    // 4 draws one of the four; anything else is none.
    npcTemplate.counterPattern.entries[0].pattern = 4;
    npcTemplate.counterPattern.entries[1].pattern = 7;
    // A fixed seed makes the 64 draws the same on every run.
    init_genrand(20261215);
    // The drawn values run from 1 to 4, so place 0 stays unused.
    bool seen[5] = {};
    for (int round = 0; round < 64; ++round)
    {
        quick.AllAttached();
        const eNPCCombatPlayerCounter drawn = quick.counterSet.patterns[0].entries[0].pattern;
        // These two must stop the test on failure, because the value is used as an index just
        // below.
        ASSERT_GE(drawn, eNPCCombatPlayerCounter_Up);
        ASSERT_LE(drawn, eNPCCombatPlayerCounter_Right);
        seen[drawn] = true;
        EXPECT_EQ(quick.counterSet.patterns[0].entries[1].pattern, eNPCCombatPlayerCounter_None);
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3] && seen[4]);
    // A count beyond the four moves held is cut to four.
    npcTemplate.counterPattern.numCounterMoves = 9;
    quick.AllAttached();
    EXPECT_EQ(quick.counterSet.patterns[0].numCounterMoves, 4);
    // Without a template: no counter.
    npc->npcTemplate = nullptr;
    quick.AllAttached();
    EXPECT_EQ(quick.counterSet.numCounters, 0);
}

// Time has to be ignored while either flag is off: the first update has neither and the second
// just the enabling one. With both on, 0.25 twice gives 0.5.
TEST_F(zNPCCombatTest, QuickTimeReactionTimeRunsWhileEnabledAndAttacking)
{
    zNPCQuickTimeCombat quick;
    quick.Reset(nullptr);
    quick.PreUpdate(0.5f);
    quick.enabled = true;
    quick.PreUpdate(0.5f);
    EXPECT_EQ(quick.elapsedTime, 0.0f);
    quick.attacking = true;
    quick.PreUpdate(0.25f);
    quick.PreUpdate(0.25f);
    EXPECT_EQ(quick.elapsedTime, 0.5f);
    // Reset ends the attack along with the time and gives back one hit point.
    quick.Reset(nullptr);
    EXPECT_EQ(quick.elapsedTime, 0.0f);
    EXPECT_FALSE(quick.attacking);
    EXPECT_EQ(quick.currentHP, 1.0f);
}

} // namespace zNPCCombatTest
