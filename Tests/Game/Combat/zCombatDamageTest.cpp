// Dealing damage: zCombatDamage by the kind of its target (players through
// their damage handling with the notices to attackers, explosive objects and
// any other object through hit events), the double-damage cheats on the
// caller's record, the event and base-attack tables, the side a blow lands on
// and the hit-source codes. Players, world objects and the user interface are
// recording fakes; the entities are real, with models written by the tools.
#include "Game/Combat/zCombatDamage.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Engine/Physics/HavokEntity.h"
#include "Game/Frame/zCheat.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Game/UI/zAchievementsMgr.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatSystem.h"
#include "Game/Services/zGameServices.h"
#include "Game/Frame/zGlobals.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/fixtures/NPCBodyWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace zCombatDamageTest {

// One event an object received.
struct Received
{
    // Sender and receiver are kept as bare pointers for comparison; the recorder does not read
    // through them.
    xBase* from;
    xBase* to;
    uint32_t event;
    // False when the sender passed no record; damage, source and knockback then hold their
    // starting zeros and say nothing about the hit.
    bool hasParams;
    float damage;
    int32_t source;
    xVec3 knockback;
    // Starts true in RecordEvent, so finding it false proves that the value was read from the hit
    // record and is not just a default.
    bool sentByDestructable;
};

// Shared by the whole test file because an eventFunc is a plain function without a test object to
// write to. SetUp clears it, and tests clear it again between steps so that their counts start
// from zero.
std::vector<Received> s_events;

// Stands in for the eventFunc of the test's objects: it notes the event in arrival order and
// reacts in no other way, so an event seen in a test was sent by the code under test and not by a
// receiver.
int RecordEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    Received r{from, to, event, params != nullptr, 0, 0, {}, true};
    // Only hit parameters are read (other records are shorter).
    if (params && zEntEventParamBytes() >= sizeof(Sext::EventActionHit))
    {
        // The hit's values are copied out here, so a test can look at them after the sender's
        // parameter record is gone.
        const auto* hit = reinterpret_cast<const Sext::EventActionHit*>(params);
        r.damage = hit->damage;
        r.source = int32_t(hit->hitSource.get());
        r.knockback = {hit->knockback.x, hit->knockback.y, hit->knockback.z};
        r.sentByDestructable = hit->SentByDestructable;
    }
    s_events.push_back(r);
    return 0;
}

// The scene's players, by index, with their characters.
class Players : public zPlayerQueriesNone
{
public:
    // Slots past the end give null here and -1 from PlayerName. Both lists are read by the same
    // index, so they must grow together, as the fixture's Player() does.
    xBase* Player(int index) const override { return index < int(list.size()) ? list[index] : nullptr; }
    int PlayerName(int index) const override { return index < int(names.size()) ? names[index] : -1; }

    std::vector<xBase*> list;
    std::vector<int> names;
};

// Players' damage handling: records each hit taken; a player dies when its
// hit points run out. Their combat objects are the test's.
class PlayerCombat : public zPlayerCombatStandIn
{
public:
    // Looking up a player that was never registered inserts it with 0 hit points, so it counts as
    // dead. Players therefore have to come from the fixture's Player(), which sets their points.
    bool IsDead(xBase* player) override { return hitPoints[player] <= 0.0f; }
    // The count() check keeps a mere question from adding an empty entry to the map.
    zCombat* GetCombat(xBase* player) override { return combats.count(player) ? combats[player] : nullptr; }
    // Notes the hit and takes the points off whatever takesHits says; that switch changes just the
    // answer given to the caller. A refused hit therefore still shows up in `damaged`.
    bool Damage(xBase* player, const zCombatDamageInfo& info) override
    {
        damaged.push_back({player, info.damage});
        hitPoints[player] -= info.damage;
        return takesHits;
    }

    struct Hit
    {
        // The damage is the value at the moment of the call, which matters because the cheats
        // change the caller's record from one call to the next.
        xBase* player;
        float damage;
    };
    std::map<xBase*, float> hitPoints;
    std::map<xBase*, zCombat*> combats;
    std::vector<Hit> damaged;
    bool takesHits = true;
};

// Takes the hits on explosive objects and notes how many events had been recorded by then, which
// lets a test prove that the damage comes before the events.
class WorldObjects : public zWorldObjectCombatStandIn
{
public:
    void ExplosiveCombatDamage(xBase* explosive, const zCombatDamageInfo& info) override
    {
        damaged.push_back(explosive);
        damage = info.damage;
        // Zero here means that no event had gone out when the damage arrived; a count taken after
        // the call could not show the order.
        eventsBefore = s_events.size();
    }
    std::vector<xBase*> damaged;
    float damage = 0;
    size_t eventsBefore = 0;
};

// An NPC that records the hits it deals and takes.
class RecordingNPC : public zNPCBase
{
public:
    using zNPCBase::zNPCBase;
    using zNPCBase::NPCGivesDamage;
    // The record is copied into the list, so it can be read after the call that delivered it has
    // returned.
    void NPCGivesDamage(const zNPCGivesDamageInfo& info) override { given.push_back(info); }
    void NPCGetsDamage(const zNPCGetsDamageInfo& info) override { taken.push_back(info); }

    std::vector<zNPCGivesDamageInfo> given;
    std::vector<zNPCGetsDamageInfo> taken;
};

// Collects the award numbers in order, repeats included, so a test can tell one award from two.
class Achievements : public zGameUIStandIn
{
public:
    void AwardAchievement(int type) override { awarded.push_back(type); }
    std::vector<int> awarded;
};

// Puts the fakes in the places where the combat code looks for players, world objects and the user
// interface, and builds the entities and NPCs that the tests hit. The tables' tests need none of
// this and use plain TEST.
class zCombatDamageTest : public Fixtures::NPCBodyWorld
{
protected:
    // The base world comes up first; then the state that outlives a single test is reset and the
    // fakes are installed. A test starts with no events, no defeats and this fixture's scene as
    // the current one.
    void SetUp() override
    {
        NPCBodyWorld::SetUp();
        s_events.clear();
        gAchievementsMgr = {};
        g_game.ui = &achievements;
        globals.sceneCur = &scene;
        zSetPlayerQueries(&players);
        g_playerCombat.Install(&playerCombat);
        g_worldObjectCombat.Install(&worldObjects);
    }
    // Undoes SetUp in an order that matters: the combat components are detached and the generic
    // NPCs unlinked from the scene's list before the base world goes down, and the global places
    // stop pointing at fakes that die with the fixture.
    void TearDown() override
    {
        for (auto& combat : npcCombats)
            combat->Detached(nullptr);
        for (zNPCGeneric* npc : generics)
            scene.baseInfo[zNPCGeneric::kType].Remove(npc);
        globals.sceneCur = nullptr;
        gAchievementsMgr = {};
        // Tests set cheats directly and do not clear them, so without this line a doubled hit
        // would leak into the next test.
        gGameCheats = 0;
        zSetPlayerQueries(nullptr);
        g_playerCombat.Install(nullptr);
        g_worldObjectCombat.Install(nullptr);
        NPCBodyWorld::TearDown();
    }

    // An enabled entity of a kind with a frame, at `position` facing +z, that
    // records its events.
    xEnt* Entity(uint32_t kind, const xVec3& position = {0, 0, 0})
    {
        // The template is an empty JSON object: the kind, the flags and the position set below are
        // what the tests rely on.
        xEnt* ent = Make(Asset(nlohmann::json::object()), kind, XENT_COLLTYPE_DYN);
        ent->baseType = kind;
        // Needed for the recorder to hear anything: a disabled object gets no hit events, as the
        // test of other objects shows.
        ent->baseFlags |= XBASE_ENABLED;
        ent->eventFunc = RecordEvent;
        // The position goes straight into the model's matrix, and the facing stays as built, which
        // is +z.
        ent->Model()->Mat.pos = position;
        return ent;
    }
    // Adds a player at the next free index, standing at the origin. The name decides its role in
    // the tests: PLAYER_TUMBELZUNT is the one whose kills count as heroDefeats, PLAYER_GRUMWICK
    // the one for villainDefeats.
    xEnt* Player(int name, float hitPoints)
    {
        xEnt* player = Entity(kRTTID_Player);
        players.list.push_back(player);
        players.names.push_back(name);
        playerCombat.hitPoints[player] = hitPoints;
        return player;
    }

    // An NPC with a combat component of `hitPoints` whose body records its events.
    RecordingNPC* CombatNPC(float hitPoints, bool boss = false, const xVec3& at = {5, 0, 0})
    {
        const Sext::NPCTemplate& asset = Template({{"IsBoss", boss}});
        // Held through a pointer so that the template keeps its address when the vector grows; the
        // NPC and its combat component both point into it.
        templates.push_back(std::make_unique<zNPCTemplate>());
        zNPCTemplate* npcTemplate = templates.back().get();
        npcTemplate->Setup(&asset);
        // Written after Setup, so this value stands, and before the component gets the parameters
        // and is attached.
        npcTemplate->combatParams.hitPoints = hitPoints;
        RecordingNPC* npc = NPC<RecordingNPC>(&asset, at);
        npc->npcTemplate = npcTemplate;
        npcCombats.push_back(std::make_unique<zNPCCombat>());
        zNPCCombat* combat = npcCombats.back().get();
        combat->SetParameters(&npcTemplate->combatParams);
        // Owner and parameters are in place before Attached and AllAttached run, so the component
        // starts with its hit points and knows its NPC.
        combat->owner = npc;
        npc->npcCombat = combat;
        combat->Attached(&npc->npcStatus);
        combat->AllAttached();
        // The recorder sits on the body, not on the NPC object: hits and notices are addressed to
        // npcEntity, while the NPC itself shows up as the sender of nearby broadcasts.
        npc->npcEntity->eventFunc = RecordEvent;
        npc->npcEntity->baseFlags |= XBASE_ENABLED;
        return npc;
    }
    // An active or idle generic NPC of the scene at `at` that records its events.
    zNPCGeneric* Generic(const xVec3& at, bool active)
    {
        // Made without the body that CombatNPC gives its NPCs; the nearby broadcast finds it
        // through the scene's list for its type.
        zNPCGeneric* npc = xBaseNew<zNPCGeneric>(nullptr);
        npc->typeID = npc->baseType = zNPCGeneric::kType;
        npc->baseFlags = XBASE_ENABLED;
        npc->eventFunc = RecordEvent;
        npc->activated = active;
        // The position the nearby broadcast compares with its radius, which is why no model is
        // needed.
        npc->npcStatus.lastPos = at;
        scene.baseInfo[zNPCGeneric::kType].PushBack(npc);
        generics.push_back(npc);
        return npc;
    }
    // The events of one id, in order.
    static std::vector<Received> Events(uint32_t event)
    {
        // Returns copies, so a result stays valid after s_events is cleared.
        std::vector<Received> out;
        for (const Received& r : s_events)
        {
            if (r.event == event)
                out.push_back(r);
        }
        return out;
    }

    // Made current by SetUp; its list of generic NPCs holds raw links that TearDown takes out
    // again.
    zScene scene;
    Players players;
    PlayerCombat playerCombat;
    WorldObjects worldObjects;
    Achievements achievements;
    std::vector<std::unique_ptr<zNPCTemplate>> templates;
    // Own the components that the NPCs point to, so a test may set npc->npcCombat to null and
    // TearDown can still detach the component.
    std::vector<std::unique_ptr<zNPCCombat>> npcCombats;
    std::vector<zNPCGeneric*> generics;
};

// A kind that is neither player, NPC body nor explosive object, so zCombatDamage takes its last
// way, the hit events.
constexpr uint32_t kSomeObject = 90;

// The victim has 2 points. The first blow leaves 1 and sends the hurt notice; the second leaves 0
// and sends the hurt notice again, then the killed one. That makes three events from victim to
// attacker.
TEST_F(zCombatDamageTest, APlayerTakesTheHitAndTellsAnotherPlayerThatHurtOrKilledIt)
{
    xEnt* attacker = Player(PLAYER_TUMBELZUNT, 3);
    xEnt* victim = Player(PLAYER_GRUMWICK, 2);
    zCombatDamageInfo info;
    info.from = attacker;
    info.damage = 1;
    zCombatDamage(victim, info);
    zCombatDamage(victim, info);
    ASSERT_EQ(playerCombat.damaged.size(), 2u);
    const std::vector<uint32_t> expected = {zCombatEvent_PlayerHurtByPlayer, zCombatEvent_PlayerHurtByPlayer,
                                            zCombatEvent_PlayerKilledByPlayer};
    ASSERT_EQ(s_events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(s_events[i].event, expected[i]) << i;
        EXPECT_EQ(s_events[i].from, victim) << i;
        EXPECT_EQ(s_events[i].to, attacker) << i;
    }
}

TEST_F(zCombatDamageTest, ADeadPlayerOrOneThatRefusesTheHitSendsNothing)
{
    xEnt* attacker = Player(PLAYER_TUMBELZUNT, 3);
    xEnt* dead = Player(PLAYER_GRUMWICK, 0);
    zCombatDamageInfo info;
    info.from = attacker;
    info.damage = 1;
    zCombatDamage(dead, info);
    // The check for death comes before the damage handling is called, so the fake has no hit on
    // record.
    EXPECT_TRUE(playerCombat.damaged.empty());
    playerCombat.takesHits = false;
    zCombatDamage(attacker, info);
    // The call did reach the damage handling, which notes the hit before it answers false; the
    // refusal shows in the missing events.
    EXPECT_EQ(playerCombat.damaged.size(), 1u);
    EXPECT_TRUE(s_events.empty());
}

TEST_F(zCombatDamageTest, APlayerHitByItselfTakesTheDamageWithoutNotice)
{
    xEnt* player = Player(PLAYER_TUMBELZUNT, 1);
    zCombatDamageInfo info;
    info.from = player;
    info.damage = 1;
    zCombatDamage(player, info);
    ASSERT_EQ(playerCombat.damaged.size(), 1u);
    // The self-inflicted hit is fully effective and takes the last point; just the notice is left
    // out when dealer and target are the same.
    EXPECT_TRUE(playerCombat.IsDead(player));
    EXPECT_TRUE(s_events.empty());
}

// The doubled value is written back into the record, so one record passed to several targets
// grows: 1.5 becomes 3 for the first player, 6 for the second and 12 for the third. A caller that
// wants equal hits has to set the damage anew before each call.
TEST_F(zCombatDamageTest, TheWeakCheatDoublesTheCallersRecordAtEachCall)
{
    xEnt* a = Player(PLAYER_TUMBELZUNT, 100);
    xEnt* b = Player(PLAYER_GRUMWICK, 100);
    xEnt* c = Player(PLAYER_SHOOTING, 100);
    zCombatDamageInfo info;
    info.damage = 1.5f;
    gGameCheats = zCheatBit_superWeakMode;
    for (xEnt* player : {a, b, c})
        zCombatDamage(player, info);
    const float expected[] = {3, 6, 12};
    ASSERT_EQ(playerCombat.damaged.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(playerCombat.damaged[i].damage, expected[i]) << i;
    EXPECT_EQ(info.damage, 12.0f);
    // The strong cheat is the NPCs' and leaves players' hits alone.
    gGameCheats = zCheatBit_superStrongMode;
    // The record still holds 12 from the calls above, so the damage is put back before the other
    // cheat is tried.
    info.damage = 1;
    zCombatDamage(a, info);
    EXPECT_EQ(playerCombat.damaged.back().damage, 1.0f);
}

// Here the notice runs the other way, from the dealer to the victim, and comes with death alone.
// Of 1 point the first hit leaves 0.5 and nothing is sent; the second leaves 0 and sends one
// event.
TEST_F(zCombatDamageTest, AnExplosiveObjectKillingAPlayerTellsIt)
{
    xEnt* explosive = Entity(kRTTID_ExplosiveObject);
    xEnt* player = Player(PLAYER_TUMBELZUNT, 1);
    zCombatDamageInfo info;
    info.from = explosive;
    info.damage = 0.5f;
    zCombatDamage(player, info);
    EXPECT_TRUE(s_events.empty());
    zCombatDamage(player, info);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].event, zCombatEvent_KilledByExplosive);
    EXPECT_EQ(s_events[0].from, explosive);
    EXPECT_EQ(s_events[0].to, player);
}

TEST_F(zCombatDamageTest, AnExplosiveObjectTakesTheHitThenHearsItsEventsWithoutParameters)
{
    xEnt* explosive = Entity(kRTTID_ExplosiveObject);
    xEnt* attacker = Entity(kSomeObject);
    zCombatDamageInfo info;
    info.from = attacker;
    info.damage = 2;
    info.source = eHitSourceHAMMER_ATTACK;
    zCombatDamage(explosive, info);
    ASSERT_EQ(worldObjects.damaged, std::vector<xBase*>{explosive});
    EXPECT_EQ(worldObjects.eventsBefore, 0u) << "the damage comes before the events";
    ASSERT_EQ(s_events.size(), 2u);
    // The event of the hit's source goes out first and the general one after it.
    const uint32_t expected[] = {zCombatEvent_HammerHit, zCombatEvent_Hit};
    for (int i = 0; i < 2; ++i)
    {
        // Both events come from the dealer and carry no record; the other objects, tested next, do
        // get the parameters.
        EXPECT_EQ(s_events[i].event, expected[i]);
        EXPECT_EQ(s_events[i].from, attacker);
        EXPECT_FALSE(s_events[i].hasParams);
    }
    // Without a dealer the object takes the hit and hears nothing.
    info.from = nullptr;
    zCombatDamage(explosive, info);
    EXPECT_EQ(worldObjects.damaged.size(), 2u);
    EXPECT_EQ(s_events.size(), 2u);
}

// A source with an event of its own sends that and then the general Hit; one without sends Hit a
// single time, not twice.
TEST_F(zCombatDamageTest, AnyOtherObjectHearsItsHitEventsWithTheHitParameters)
{
    xEnt* target = Entity(kSomeObject);
    const struct
    {
        Sext::eHitSource source;
        std::vector<uint32_t> events;
    } cases[] = {
        {eHitSourceSPIN_ATTACK, {zCombatEvent_SpinHit, zCombatEvent_Hit}},
        {eHitSourceHAMMER_CRUSHING_ATTACK, {zCombatEvent_Hit}},
        {eHitSourceEXPLOSION, {zCombatEvent_Hit}},
    };
    for (const auto& c : cases)
    {
        s_events.clear();
        // The three parts of the knockback differ, so reading y back as 2 shows that the parts
        // were not mixed up.
        zCombatDamageInfo info(nullptr, 2.5f, c.source, zHT_GENERAL, {1, 2, 3}, {}, {}, zCombatDamage_Knockback, 7);
        zCombatDamage(target, info);
        ASSERT_EQ(s_events.size(), c.events.size()) << int(c.source);
        for (size_t i = 0; i < c.events.size(); ++i)
        {
            const Received& r = s_events[i];
            EXPECT_EQ(r.event, c.events[i]);
            // A missing dealer does not stop the events here, unlike with an explosive object,
            // which hears nothing without one.
            EXPECT_EQ(r.from, nullptr);
            ASSERT_TRUE(r.hasParams);
            EXPECT_EQ(r.damage, 2.5f);
            EXPECT_EQ(r.source, int32_t(c.source));
            EXPECT_EQ(r.knockback.y, 2.0f);
            EXPECT_FALSE(r.sentByDestructable);
        }
    }
    // A disabled object hears nothing.
    target->baseFlags &= ~XBASE_ENABLED;
    s_events.clear();
    zCombatDamageInfo info;
    zCombatDamage(target, info);
    EXPECT_TRUE(s_events.empty());
}

// Pins the event codes as numbers, so a change to the enum or the mapping shows. The last row
// samples sources that have no event of their own and share one code.
TEST(zCombatTables, EventsOfHitSources)
{
    const struct
    {
        std::vector<int> sources;
        uint32_t event;
    } cases[] = {
        {{27, 28, 32, 35}, 0xA6F1954E}, {{29, 33, 36}, 0x8EF11AF2}, {{31, 34, 37}, 0xBE49B97D},
        {{38}, 0x5466E841},             {{40}, 0xB11B8E5E},         {{41}, 0x5621F781},
        {{49}, 0x81A27AAB},             {{51}, 0xB9B37786},         {{0, 1, 2, 30, 39, 50, 53, 61}, 0x00130037},
    };
    for (const auto& c : cases)
    {
        for (int source : c.sources)
            EXPECT_EQ(zCombatGetEvent(Sext::eHitSource(source)), c.event) << source;
    }
    // Ties the enum's value to the hash of its name, which the numbers in the table alone would
    // not do.
    EXPECT_EQ(uint32_t(zCombatEvent_Hit), xStrHash("Hit"));
}

// The base groups are not the event groups. Source 30 has no event of its own but belongs to base
// 29, and source 38 has its own event yet belongs to base 31. Sources outside the groups come back
// unchanged.
TEST(zCombatTables, BaseAttacksOfSourcesAndAttackStates)
{
    const struct
    {
        std::vector<int> sources;
        int base; // -1: the source itself
    } cases[] = {
        {{27, 28, 32, 35}, 27}, {{29, 30, 33, 36}, 29}, {{31, 34, 37, 38}, 31}, {{0, 1, 39, 40, 41, 50, 61}, -1},
    };
    for (const auto& c : cases)
    {
        for (int source : c.sources)
            EXPECT_EQ(int(zCombatGetBaseAttackQX(Sext::eHitSource(source))), c.base < 0 ? source : c.base) << source;
    }
    // Indexed by attack state. States 1 to 3 and 4 to 6 give the same three bases in the same
    // order, 29, 27 and 31; the first and last states, 0 and 7, give 1.
    const int byState[] = {1, 29, 27, 31, 29, 27, 31, 1};
    for (int state = 0; state < 8; ++state)
        EXPECT_EQ(int(zCombatGetBaseAttackQX(Sext::eRPSAttackTypes(state))), byState[state]) << state;
}

// Index 0 is for the hash of EV and index 1 for a zero hash, so zero is a valid code and not a
// failure; an unknown hash gives -1.
TEST(zCombatTables, HitSourceCodes)
{
    EXPECT_EQ(getSourceCCIdx(xStrHash("EV")), 0);
    EXPECT_EQ(getSourceCCIdx(0), 1);
    EXPECT_EQ(getSourceCCIdx(xStrHash("EVX")), -1);
    EXPECT_EQ(getSourceCCIdx(xStrHash("Hit")), -1);
}

TEST(zCombatDamageInfo, DefaultsAndTheFullConstructor)
{
    const zCombatDamageInfo none;
    EXPECT_EQ(none.flags, 0);
    EXPECT_EQ(none.from, nullptr);
    EXPECT_EQ(none.damage, 0.0f);
    EXPECT_EQ(none.source, eHitSourceGENERAL);
    EXPECT_EQ(none.target, zHT_GENERAL);
    EXPECT_EQ(none.attackID, -1);
    // A made-up address that is compared and not read through.
    auto* from = reinterpret_cast<xBase*>(uintptr_t{0x40});
    // Each of the three vectors has its one non-zero part on a different axis, so swapped
    // arguments would fail the checks below.
    const zCombatDamageInfo full(from, 3, eHitSourceDOT, zHT_BACK, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, 0x0A, 12);
    EXPECT_EQ(full.from, from);
    EXPECT_EQ(full.damage, 3.0f);
    EXPECT_EQ(full.source, eHitSourceDOT);
    EXPECT_EQ(full.target, zHT_BACK);
    EXPECT_EQ(full.knockback.x, 1.0f);
    EXPECT_EQ(full.hitLocation.y, 2.0f);
    EXPECT_EQ(full.hitNormal.z, 3.0f);
    EXPECT_EQ(full.flags, 0x0A);
    EXPECT_EQ(full.attackID, 12);
}

TEST_F(zCombatDamageTest, TheSideABlowLandsOn)
{
    // The victim at the origin faces +z (its model's `at`), its `left` is +x.
    xEnt* victim = Entity(kSomeObject);
    // Without a frame the answer would be zHT_GENERAL whatever the position, so the cases below
    // would say nothing about the sides.
    ASSERT_NE(victim->frame, nullptr);
    // The larger of the forward and the sideways part decides, and a tie goes to front or back.
    // From (2, 0, 1) the sideways 2 beats the forward 1, so the blow lands left; (1, 0, 1) is a
    // tie and lands in front. A blow from straight above or below has neither part and counts as
    // front.
    const struct
    {
        xVec3 from;
        zHitTarget side;
    } cases[] = {
        {{0, 5, 0}, zHT_FRONT},  {{0, -5, 0}, zHT_FRONT}, {{0, 0, 3}, zHT_FRONT},  {{0, 0, -3}, zHT_BACK},
        {{-3, 0, 0}, zHT_RIGHT}, {{3, 0, 0}, zHT_LEFT},   {{2, 0, 1}, zHT_LEFT},   {{1, 0, 1}, zHT_FRONT},   {{0.5f, 0, -3}, zHT_BACK},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(zCombatGetHitTarget(&c.from, victim), c.side) << c.from.x << " " << c.from.y << " " << c.from.z;
        // The same point given as an attacker's position, so both overloads have to agree.
        xEnt* attacker = Entity(kSomeObject, c.from);
        EXPECT_EQ(zCombatGetHitTarget(attacker, victim), c.side);
    }
    const xVec3 point{1, 0, 0};
    // The casts choose the overload, as a bare nullptr would fit both.
    EXPECT_EQ(zCombatGetHitTarget(static_cast<const xVec3*>(nullptr), victim), zHT_GENERAL);
    EXPECT_EQ(zCombatGetHitTarget(&point, nullptr), zHT_GENERAL);
    EXPECT_EQ(zCombatGetHitTarget(static_cast<xEnt*>(nullptr), victim), zHT_GENERAL);
    xEntFrame* frame = victim->frame;
    victim->frame = nullptr;
    EXPECT_EQ(zCombatGetHitTarget(&point, victim), zHT_GENERAL);
    // Put back so that the entity is whole again when the world is torn down.
    victim->frame = frame;
}


// An event known here by its code: the tests expect one when the hero makes the kill and none when
// something else does.
constexpr uint32_t kEventKilledByPlayer = 0x3690C08D;

// The defeat is counted when the hit turns a living NPC into a dead one, while the notice depends
// just on its being dead after the hit. With 1 point and two hits of 1, the count stays at 1 and
// the notices reach 2.
TEST_F(zCombatDamageTest, AnNPCKilledByTheHeroCountsOnceAndTellsTheHeroOnEveryHitThatLeavesItDead)
{
    xEnt* hero = Player(PLAYER_TUMBELZUNT, 10);
    RecordingNPC* npc = CombatNPC(1);
    zCombatDamageInfo info;
    info.from = hero;
    info.damage = 1;
    zCombatDamage(npc->npcEntity, info);
    EXPECT_TRUE(npc->npcCombat->IsDead());
    EXPECT_EQ(gAchievementsMgr.heroDefeats, 1);
    ASSERT_EQ(Events(zCombatEvent_NPCKilledByPlayer).size(), 1u);
    EXPECT_EQ(Events(zCombatEvent_NPCKilledByPlayer)[0].from, npc->npcEntity);
    EXPECT_EQ(Events(zCombatEvent_NPCKilledByPlayer)[0].to, hero);
    EXPECT_EQ(Events(kEventKilledByPlayer).size(), 1u);
    ASSERT_EQ(npc->taken.size(), 1u);
    EXPECT_EQ(npc->taken[0].remainingHP, 0.0f);
    // Hit again while dead: the notice again, no second defeat.
    zCombatDamage(npc->npcEntity, info);
    EXPECT_EQ(gAchievementsMgr.heroDefeats, 1);
    EXPECT_EQ(Events(zCombatEvent_NPCKilledByPlayer).size(), 2u);
    EXPECT_TRUE(Events(zCombatEvent_NPCKilledOther).empty());
    EXPECT_TRUE(achievements.awarded.empty());
}

// The villain strikes the blow, yet the notice goes to the hero: the receiver is chosen by name,
// not by who dealt the hit. Neither defeat count moves for a boss.
TEST_F(zCombatDamageTest, ABossKilledByAPlayerCountsNoDefeatButTellsTheHero)
{
    xEnt* hero = Player(PLAYER_TUMBELZUNT, 10);
    xEnt* villain = Player(PLAYER_GRUMWICK, 10);
    RecordingNPC* boss = CombatNPC(2, true);
    zCombatDamageInfo info;
    info.from = villain;
    info.damage = 2;
    zCombatDamage(boss->npcEntity, info);
    EXPECT_TRUE(boss->npcCombat->IsDead());
    EXPECT_EQ(gAchievementsMgr.villainDefeats, 0);
    EXPECT_EQ(gAchievementsMgr.heroDefeats, 0);
    ASSERT_EQ(Events(zCombatEvent_NPCKilledByPlayer).size(), 1u);
    EXPECT_EQ(Events(zCombatEvent_NPCKilledByPlayer)[0].to, hero);
}

TEST_F(zCombatDamageTest, AnNPCKilledByAnythingElseTellsTheHeroSo)
{
    xEnt* hero = Player(PLAYER_TUMBELZUNT, 10);
    // Covers a hit without a dealer and one from an object that is no player; both must lead to
    // the same notice. The casts give the list one element type.
    for (xBase* from : {static_cast<xBase*>(nullptr), static_cast<xBase*>(Entity(kSomeObject))})
    {
        s_events.clear();
        // A fresh NPC for each round, since the one before is dead.
        RecordingNPC* npc = CombatNPC(1);
        zCombatDamageInfo info;
        info.from = from;
        info.damage = 5;
        zCombatDamage(npc->npcEntity, info);
        ASSERT_EQ(Events(zCombatEvent_NPCKilledOther).size(), 1u);
        EXPECT_EQ(Events(zCombatEvent_NPCKilledOther)[0].from, npc->npcEntity);
        EXPECT_EQ(Events(zCombatEvent_NPCKilledOther)[0].to, hero);
        EXPECT_TRUE(Events(zCombatEvent_NPCKilledByPlayer).empty());
        EXPECT_TRUE(Events(kEventKilledByPlayer).empty());
    }
    EXPECT_EQ(gAchievementsMgr.heroDefeats, 0);
    // A wounded NPC tells nobody.
    s_events.clear();
    // The hit leaves 9 of 10 points, so there is no death to tell of.
    RecordingNPC* npc = CombatNPC(10);
    zCombatDamageInfo info;
    info.damage = 1;
    zCombatDamage(npc->npcEntity, info);
    EXPECT_TRUE(Events(zCombatEvent_NPCKilledOther).empty());
}

// The award depends on the count after the defeat, with the mark at 250 for the hero and 100 for
// the villain. From 248 the count reaches 249 and nothing is awarded; from 249 it reaches 250 and
// award 26 comes; from 250 it reaches 251 and the award is given again.
TEST_F(zCombatDamageTest, DefeatsAwardTheirAchievementAtTheMarkAndOnEveryLaterDefeat)
{
    xEnt* hero = Player(PLAYER_TUMBELZUNT, 10);
    xEnt* villain = Player(PLAYER_GRUMWICK, 10);
    const struct
    {
        xEnt* player;
        uint16_t before;
        std::vector<int> awarded;
    } cases[] = {
        {hero, 248, {}},    {hero, 249, {26}},    {hero, 250, {26}},
        {villain, 98, {}},  {villain, 99, {40}},  {villain, 100, {40}},
    };
    for (const auto& c : cases)
    {
        // Resets both counts, so the chosen starting value is the one thing carried into the case.
        gAchievementsMgr = {};
        (c.player == hero ? gAchievementsMgr.heroDefeats : gAchievementsMgr.villainDefeats) = c.before;
        achievements.awarded.clear();
        RecordingNPC* npc = CombatNPC(1);
        zCombatDamageInfo info;
        info.from = c.player;
        info.damage = 1;
        zCombatDamage(npc->npcEntity, info);
        EXPECT_EQ(c.player == hero ? gAchievementsMgr.heroDefeats : gAchievementsMgr.villainDefeats, c.before + 1);
        EXPECT_EQ(achievements.awarded, c.awarded) << c.before;
    }
}

// The weak cheat does not touch hits on NPCs, so the first takes 1 and leaves 9. The strong one
// doubles the record at each call: 2 leaves 7, then 4 leaves 3, and the caller's record ends at 4.
TEST_F(zCombatDamageTest, TheStrongCheatDoublesHitsOnNPCsInTheCallersRecord)
{
    RecordingNPC* npc = CombatNPC(10);
    zCombatDamageInfo info;
    info.damage = 1;
    gGameCheats = zCheatBit_superWeakMode;
    zCombatDamage(npc->npcEntity, info);
    EXPECT_EQ(npc->npcCombat->baseCombat.currentHitPoints, 9.0f);
    gGameCheats = zCheatBit_superStrongMode;
    zCombatDamage(npc->npcEntity, info);
    zCombatDamage(npc->npcEntity, info);
    EXPECT_EQ(info.damage, 4.0f);
    EXPECT_EQ(npc->npcCombat->baseCombat.currentHitPoints, 3.0f);
}

// The attacker's own notice does not depend on the victim's taking the hit: the player is dead
// from the start and the NPC still hears of both blows. The dealer may be given as the NPC or as
// its body, with the same result.
TEST_F(zCombatDamageTest, AnNPCAttackerHearsOfTheHitsItDealsToEntities)
{
    RecordingNPC* npc = CombatNPC(10);
    xEnt* victim = Player(PLAYER_TUMBELZUNT, 0); // dead already
    zCombatDamageInfo info(npc, 2, eHitSourceENEMY_HEAVY, zHT_BACK, {}, {}, {}, 0, -1);
    zCombatDamage(victim, info);
    info.from = npc->npcEntity;
    zCombatDamage(victim, info);
    ASSERT_EQ(npc->given.size(), 2u);
    for (const zNPCGivesDamageInfo& given : npc->given)
    {
        EXPECT_EQ(given.toEnt, victim);
        EXPECT_EQ(given.npcEntity, npc->npcEntity);
        EXPECT_EQ(given.damageHP, 2.0f);
        EXPECT_EQ(given.hitSource, eHitSourceENEMY_HEAVY);
        EXPECT_EQ(given.hitTarget, zHT_BACK);
    }
    // The dead player took nothing and nobody heard of it.
    EXPECT_TRUE(playerCombat.damaged.empty());
    EXPECT_TRUE(s_events.empty());
    // An object that is no entity gets no notice.
    xEnt* object = Entity(kSomeObject);
    // The notice goes by this flag on the target, not by its C++ type, so the same kind of object
    // without it leaves the count at 2.
    object->baseFlags &= ~XBASE_ENTITY;
    zCombatDamage(object, info);
    EXPECT_EQ(npc->given.size(), 2u);
}

TEST_F(zCombatDamageTest, APlayerHurtByAnNPCTellsItsBodyAndTheNPCsNearby)
{
    xEnt* player = Player(PLAYER_TUMBELZUNT, 2); // at the origin
    RecordingNPC* attacker = CombatNPC(10, false, {3, 0, 0});
    zNPCGeneric* near = Generic({0, 0, 19.9f}, true);
    zNPCGeneric* idle = Generic({1, 0, 0}, false);
    // The places tell where the distance is measured from. `near` is 19.9 from the player but
    // about 20.1 from the attacker; `edge` is 17 from the attacker but exactly 20 from the player.
    // As `near` alone hears, the centre is the player, and a distance of exactly 20 is already
    // outside.
    zNPCGeneric* edge = Generic({20, 0, 0}, true);
    zCombatDamageInfo info;
    info.from = attacker->npcEntity;
    info.damage = 1;
    zCombatDamage(player, info);
    const std::vector<Received> hurt = Events(zCombatEvent_PlayerHurtByNPC);
    ASSERT_EQ(hurt.size(), 1u);
    EXPECT_EQ(hurt[0].from, player);
    EXPECT_EQ(hurt[0].to, attacker->npcEntity);
    const std::vector<Received> heard = Events(zCombatEvent_NearbyPlayerHurt);
    ASSERT_EQ(heard.size(), 1u);
    // The nearby event comes from the NPC object, while the player's own notice is addressed to
    // the NPC's body.
    EXPECT_EQ(heard[0].from, attacker);
    EXPECT_EQ(heard[0].to, near);
    EXPECT_TRUE(Events(zCombatEvent_PlayerKilledByNPC).empty());
    // The second hit kills.
    s_events.clear();
    // The player had 2 points and lost 1 above, so this blow leaves 0 and the killed events follow
    // for the attacker and for those nearby.
    zCombatDamage(player, info);
    ASSERT_EQ(Events(zCombatEvent_PlayerKilledByNPC).size(), 1u);
    EXPECT_EQ(Events(zCombatEvent_PlayerKilledByNPC)[0].to, attacker->npcEntity);
    ASSERT_EQ(Events(zCombatEvent_NearbyPlayerKilled).size(), 1u);
    EXPECT_EQ(Events(zCombatEvent_NearbyPlayerKilled)[0].to, near);
    for (const Received& r : s_events)
        EXPECT_TRUE(r.to != idle && r.to != edge);
}

TEST_F(zCombatDamageTest, TheNearbyBroadcastMeasuresFromTheNPCAndLeavesItOut)
{
    RecordingNPC* npc = CombatNPC(10, false, {50, 0, 0});
    zNPCGeneric* sender = Generic({0, 0, 0}, true);
    zNPCGeneric* near = Generic({52, 0, 0}, true);
    zNPCGeneric* far = Generic({0, 0, 1}, true);
    constexpr uint32_t kEvent = 0x1234;
    // From the body: the NPC sends, measured from its position.
    SendEventFromNpcToNpcsWithinDistance(nullptr, npc->npcEntity, 7, kEvent, nullptr, 5);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].from, npc);
    EXPECT_EQ(s_events[0].to, near);
    // A generic NPC never hears its own broadcast.
    s_events.clear();
    // Now the centre is the origin: `far` is 1 away and hears, `near` is 52 away and does not. The
    // sender itself is at distance 0 and active, so its silence shows that it is left out on
    // purpose.
    SendEventFromNpcToNpcsWithinDistance(nullptr, sender, 0, kEvent, nullptr, 5);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].to, far);
    // Without a scene nothing is sent.
    s_events.clear();
    globals.sceneCur = nullptr;
    SendEventFromNpcToNpcsWithinDistance(nullptr, sender, 0, kEvent, nullptr, 5);
    EXPECT_TRUE(s_events.empty());
}

// Damage reaches an NPC through its body alone: hitting the NPC object changes no points and sends
// nothing. zCombatGetFrom finds the combat object of a body or a player and gives null for
// anything else.
TEST_F(zCombatDamageTest, AnNPCItselfTakesNoHitAndTheCombatObjectsOfEntities)
{
    RecordingNPC* npc = CombatNPC(3);
    zCombatDamageInfo info;
    info.damage = 1;
    zCombatDamage(npc, info);
    EXPECT_TRUE(npc->taken.empty());
    EXPECT_EQ(npc->npcCombat->baseCombat.currentHitPoints, 3.0f);
    EXPECT_TRUE(s_events.empty());

    EXPECT_EQ(zCombatGetFrom(npc->npcEntity), &npc->npcCombat->baseCombat);
    zCombat playerCombatObject;
    xEnt* player = Player(PLAYER_TUMBELZUNT, 1);
    playerCombat.combats[player] = &playerCombatObject;
    EXPECT_EQ(zCombatGetFrom(player), &playerCombatObject);
    EXPECT_EQ(zCombatGetFrom(Entity(kSomeObject)), nullptr);
    EXPECT_EQ(zCombatGetFrom(nullptr), nullptr);
    // A body whose NPC has no combat component must give null, not an address inside a missing
    // one.
    npc->npcCombat = nullptr;
    EXPECT_EQ(zCombatGetFrom(npc->npcEntity), nullptr);
}

// The combat system: the entities listed in a frame and their post-updates.
class zCombatSystemTest : public zCombatDamageTest
{
protected:
    // Builds the smallest chain that counts as animated, from play to single to state. The
    // fighters share it, so clearing single.State stops the animation of them all at once.
    void SetUp() override
    {
        zCombatDamageTest::SetUp();
        zCombatSystemInit();
        single.State = &state;
        play.NumSingle = 1;
        play.Single = &single;
    }
    // The models point to the fixture's own xAnimPlay, so the links are cut before the base world
    // disposes of the models. The system is removed while the listed entities still exist.
    void TearDown() override
    {
        for (xEnt* ent : animated)
            ent->Model()->Anim = nullptr;
        zCombatSystemRemove();
        zCombatDamageTest::TearDown();
    }

    // A player whose model plays `state` and who has a combat object.
    xEnt* Fighter()
    {
        xEnt* player = Player(PLAYER_TUMBELZUNT, 1);
        player->Model()->Anim = &play;
        animated.push_back(player);
        fighters.push_back(std::make_unique<zCombat>());
        zCombat* combat = fighters.back().get();
        combat->Setup(nullptr, 0, nullptr);
        combat->Init(nullptr, 0, -1, nullptr, 0, nullptr, 0, 1, 1, nullptr, nullptr, 0);
        // With the animation set above, this makes the player fit for the list; one without a
        // combat object is passed over.
        playerCombat.combats[player] = combat;
        return player;
    }

    xAnimState state{};
    xAnimSingle single{};
    xAnimPlay play{};
    std::vector<xEnt*> animated;
    std::vector<std::unique_ptr<zCombat>> fighters;
};

TEST_F(zCombatSystemTest, OnlyAnimatedEntitiesWithACombatObjectAreListedAndAtMost96)
{
    zCombatSystemInit();
    xEnt* plain = Player(PLAYER_TUMBELZUNT, 1); // no animation, no combat object
    zCombatSystemUpdateEntity(plain, 0.1f);
    xEnt* still = Fighter();
    // This fighter has a combat object, so the missing state is the one reason it is not listed.
    single.State = nullptr;
    zCombatSystemUpdateEntity(still, 0.1f);
    single.State = &state;
    EXPECT_EQ(zCombatSystemListed(), 0);

    std::vector<xEnt*> listed;
    // One more than the list holds: the entities are taken in order of arrival, and the last is
    // dropped without disturbing the others.
    for (int i = 0; i < kCombatListSize + 1; ++i)
        listed.push_back(Fighter());
    for (xEnt* ent : listed)
        zCombatSystemUpdateEntity(ent, 0.1f);
    ASSERT_EQ(zCombatSystemListed(), kCombatListSize);
    for (int i = 0; i < kCombatListSize; ++i)
        EXPECT_EQ(zCombatSystemEntity(i), listed[i]);

    // The post-updates run for the listed ones only.
    zCombatSystemUpdate(0.1f);
    // The post-update copies the current state into the combat object, so a null state marks an
    // entity whose update did not run, here the one that found the list full.
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(zCombatGetFrom(listed[i])->animationState, i < kCombatListSize ? &state : nullptr) << i;
    zCombatSystemFrameStart();
    EXPECT_EQ(zCombatSystemListed(), 0);
}

TEST_F(zCombatSystemTest, BoundUpdateTimeCountsTheFramesThatListedAnEntity)
{
    xEnt* fighter = Fighter();
    // A value other than zero, so that the check below proves that Init resets it.
    globals.boundUpdateTime = 7;
    zCombatSystemInit();
    EXPECT_EQ(globals.boundUpdateTime, 0u);
    const bool listedIn[] = {true, false, true, true, false};
    uint32_t frames = 0;
    // The count rises in frames that listed somebody and stands still in empty ones, so it runs 1,
    // 1, 2, 3, 3.
    for (bool listed : listedIn)
    {
        zCombatSystemFrameStart();
        if (listed)
            zCombatSystemUpdateEntity(fighter, 0.1f);
        zCombatSystemUpdate(0.1f);
        frames += listed;
        EXPECT_EQ(globals.boundUpdateTime, frames);
    }
}

TEST_F(zCombatSystemTest, TheSystemTakesTheGamesCombatPlaceAndTheScenesCombatDuties)
{
    // The duties are shared by the whole process. They are saved here and restored at the end, and
    // the combat owner's are removed in between so that the checks after the install prove
    // something.
    const zSceneDutySet saved = zSceneSaveDuties();
    zSceneRemoveDuties(SCENE_OWNER_COMBAT);
    zCombatSystemInstall();
    EXPECT_NE(g_game.combat, g_gameStandIns.combat);
    EXPECT_TRUE(zSceneDutyInstalled(SCENE_DUTY_START_COMBAT));
    EXPECT_TRUE(zSceneDutyInstalled(SCENE_DUTY_UPDATE_COMBAT_FRAME_START));

    // The game loop's update runs the listed post-updates; the scene's frame
    // start empties the list; its start, like the game's init, zeroes the count.
    xEnt* fighter = Fighter();
    zCombatSystemUpdateEntity(fighter, 0.1f);
    g_game.combat->Update(0.1f);
    EXPECT_EQ(globals.boundUpdateTime, 1u);
    // This step is the frame start, so it empties the list; the post-updates ran through
    // g_game.combat->Update just before.
    zSceneRunStep(SCENE_STEP_UPDATE_COMBAT, &scene, 0.1f);
    EXPECT_EQ(zCombatSystemListed(), 0);
    zSceneRunStep(SCENE_STEP_INIT_START, &scene);
    EXPECT_EQ(globals.boundUpdateTime, 0u);
    // Both the scene's start and the game's Init zero the count, so it is set again to test the
    // second way by itself.
    globals.boundUpdateTime = 3;
    g_game.combat->Init();
    EXPECT_EQ(globals.boundUpdateTime, 0u);

    zCombatSystemUpdateEntity(fighter, 0.1f);
    zCombatSystemRemove();
    EXPECT_EQ(g_game.combat, g_gameStandIns.combat);
    EXPECT_FALSE(zSceneDutyInstalled(SCENE_DUTY_START_COMBAT));
    EXPECT_EQ(zCombatSystemListed(), 0) << "the removed system forgets the entities it listed";
    zSceneRestoreDuties(saved);
}

TEST_F(zCombatSystemTest, TheDumpShowsTheListedEntitiesTheCountAndTheLast16Hits)
{
    xEnt* fighter = Fighter();
    fighter->id = 0xF1;
    zCombatSystemUpdateEntity(fighter, 0.1f);
    // Raises boundUpdateTime to 1 and leaves the list filled, since just a frame start empties it;
    // the dump can therefore still show the fighter.
    zCombatSystemUpdate(0.1f);
    xEnt* target = Entity(kSomeObject);
    target->id = 0xA0;
    xEnt* player = Player(PLAYER_GRUMWICK, 100);
    player->id = 0xB0;
    // 17 hits: the first drops out of the 16 kept.
    for (int i = 0; i < 16; ++i)
    {
        // The damage doubles as a serial number from 0 to 15, which shows later which hits were
        // kept.
        zCombatDamageInfo info(nullptr, float(i), eHitSourceSPIN_ATTACK, zHT_GENERAL, {}, {}, {}, 0, -1);
        zCombatDamage(target, info);
    }
    zCombatDamageInfo last(nullptr, 2.5f, eHitSourceDOT, zHT_GENERAL, {}, {}, {}, 0, -1);
    zCombatDamage(player, last);

    const nlohmann::json dump = nlohmann::json::parse(System::BuildStateDump())["combat"];
    EXPECT_EQ(dump["listed"], nlohmann::json::array({"0xF1"}));
    EXPECT_EQ(dump["boundUpdateTime"], 1);
    const nlohmann::json& hits = dump["hits"];
    ASSERT_EQ(hits.size(), 16u);
    // The oldest kept hit is number 1, as number 0 was pushed out by the seventeenth. The list
    // runs from oldest to newest, so damage 15 stands at index 14.
    EXPECT_EQ(hits[0], (nlohmann::json{{"target", "0xA0"}, {"source", 27}, {"damage", 1.0}, {"event", "0xA6F1954E"}}));
    EXPECT_EQ(hits[14]["damage"], 15.0);
    // A hit on a player goes through its damage handling and not through a hit event, so it is
    // logged with event 0.
    EXPECT_EQ(hits[15], (nlohmann::json{{"target", "0xB0"}, {"source", 16}, {"damage", 2.5}, {"event", "0x0"}}));
    // A new scene forgets them.
    zCombatSystemInit();
    EXPECT_EQ(nlohmann::json::parse(System::BuildStateDump())["combat"]["hits"], nlohmann::json::array());
}

} // namespace zCombatDamageTest
