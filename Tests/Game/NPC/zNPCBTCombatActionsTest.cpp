// The NPC combat actions on test NPCs: hurting players within a range of the
// NPC or of a swarm's members (once per player every 0.2 s), the defeat with
// and without its animation, the hit count, shooting along the model's rows
// or at nothing when the projectile is missing, the combat switches, hit
// points and profile, the attack slots, and the boss-meter actions made from
// the pool. Records and the projectile asset are written by the tools.
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTCombatActions.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCNinjaManager.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Tests/fixtures/NPCLeafWorld.h"
#include "Tests/fixtures/NPCLeaves.h"

#include <gtest/gtest.h>

#include <vector>

namespace zNPCBTCombatActionsTest {

using json = nlohmann::json;

// Uid of the projectile the shooting test writes. kProjectile + 1 must stay unused, because
// another test relies on it naming no asset.
constexpr uint64_t kProjectile = 0xA870000000000001ull;

// Players standing where the test puts them, each an object of its own.
class Players final : public Fixtures::PlayersAt
{
public:
    using PlayersAt::PlayersAt;
    // An index past the given positions yields null. There are only four objects, so a test must
    // not give more than four positions. They are mutable because this const method hands out
    // non-const pointers.
    xBase* Player(int index) const override
    {
        return index >= 0 && size_t(index) < positions.size() ? &objects[index] : nullptr;
    }

    mutable xBase objects[4] = {xBase{nullptr}, xBase{nullptr}, xBase{nullptr}, xBase{nullptr}};
};

// The hits players take.
class HitPlayers final : public zPlayerCombatStandIn
{
public:
    // Keeps a copy of the info, so a test can look at a hit after the action has moved on, and
    // answers true each time, as for a hit that landed.
    bool Damage(xBase* player, const zCombatDamageInfo& info) override
    {
        hits.push_back({player, info});
        return true;
    }

    struct Hit
    {
        xBase* player;
        zCombatDamageInfo info;
    };
    std::vector<Hit> hits;
};

// The projectiles launched.
class Launcher final : public zWorldObjectCombatStandIn
{
public:
    // The launch data is copied, while asset and owner are kept as pointers and compared by
    // address.
    void EmitProjectile(World::EntityHandleBase* asset, const zProjectileLaunchData& data, xBase* owner) override
    {
        shots.push_back({asset, data, owner});
    }

    struct Shot
    {
        World::EntityHandleBase* asset;
        zProjectileLaunchData data;
        xBase* owner;
    };
    std::vector<Shot> shots;
};

// An NPC whose members are other NPCs' bodies, as a swarm's.
class Swarm final : public zNPCBase
{
public:
    using zNPCBase::zNPCBase;
    // Reports the members to the range check. GetChild does not check its index, so callers must
    // stay below this number.
    int GetNumberOfChildren() const override { return int(members.size()); }
    zNPCEntity* GetChild(int index) override { return members[size_t(index)]; }

    // Bodies borrowed from other NPCs, which the swarm neither makes nor frees.
    std::vector<zNPCEntity*> members;
};

// Adds to the NPC world an NPC at the origin, recorders for hits and shots, and the two blackboard
// variables that the hit and attack slot actions work with.
class zNPCBTCombatActionsTest : public Fixtures::NPCLeafWorld
{
protected:
    void SetUp() override
    {
        NPCLeafWorld::SetUp();
        g_playerCombat.Install(&hurt);
        g_worldObjectCombat.Install(&launcher);
        npc = NPC(nullptr, xVec3{0, 0, 0});
        // Registered with starting values so that the actions have variables to use: no hits yet
        // and no current player.
        client.blackboard.Register<int>(NPC_VAR_HIT_COUNT, 0, false);
        client.blackboard.Register<zPlayer*>(NPC_VAR_CURRENT_PLAYER, nullptr, false);
    }
    void TearDown() override
    {
        // The recorders are members of this fixture, so both globals must drop them before the
        // fixture goes.
        g_playerCombat.Install(nullptr);
        g_worldObjectCombat.Install(nullptr);
        NPCLeafWorld::TearDown();
    }

    int HitCount()
    {
        // Starts at -1, a value the count never has, so a failed read is not taken for a count of
        // zero.
        int hits = -1;
        EXPECT_TRUE(client.blackboard.Read<int>(NPC_VAR_HIT_COUNT, hits));
        return hits;
    }

    HitPlayers hurt;
    Launcher launcher;
    zNPCBase* npc = nullptr;
};

// Several members may reach the same player, but the cool-down belongs to the player, so the swarm
// as a whole hurts once per period.
TEST_F(zNPCBTCombatActionsTest, InRangeASwarmHurtsAPlayerInReachOfTwoMembersOnceThenAgainAfterItsCoolDown)
{
    Swarm* swarm = NPC<Swarm>(nullptr, xVec3{0, 0, 0});
    // With the player at x = 0.5 and a range of 2, the members at 0 and 1 are both 0.5 away and in
    // reach; the one at 20 is 19.5 away and out.
    for (float x : {0.0f, 1.0f, 20.0f})
        swarm->members.push_back(NPC(nullptr, xVec3{x, 0, 0})->npcEntity);
    Players players({xVec3{0.5f, 0, 0}});
    auto& action = Action<zNPCBTDamagePlayerInRangeAction>(
        swarm, "Action_NPC_DamagePlayerInRange", {{"options", 0}, {"range", 2.0}, {"damage", 1.5}, {"SourceType", 9}});
    action.Begin();

    EXPECT_EQ(action.Update(kDt), eTaskState_Running);
    ASSERT_EQ(hurt.hits.size(), 1u) << "the second member finds the player cooling down";
    const zCombatDamageInfo& hit = hurt.hits[0].info;
    EXPECT_EQ(hurt.hits[0].player, players.Player(0));
    // The hit is credited to the swarm NPC, not to the member that was in reach.
    EXPECT_EQ(hit.from, swarm);
    EXPECT_FLOAT_EQ(hit.damage, 1.5f);
    EXPECT_EQ(int(hit.source), 9);
    EXPECT_EQ(hit.attackID, -1);
    // Pushed from the first member (at the origin) towards the player.
    EXPECT_NEAR(hit.knockback.x, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.knockback.y, 0.0f, 1e-6f);

    // The hit started 0.2 s of cool-down. After 0.15 s there is 0.05 s left, and the next step of
    // 0.1 s runs past it.
    EXPECT_EQ(action.Update(0.15f), eTaskState_Running);
    EXPECT_EQ(hurt.hits.size(), 1u) << "0.05 s of cool-down left";
    action.Update(0.1f);
    EXPECT_EQ(hurt.hits.size(), 2u) << "cooled down: hurt again";

    // A new run clears the timers.
    action.Begin();
    // The second hit has only just started a new cool-down, so this third hit shows that Begin
    // dropped it.
    action.Update(kDt);
    EXPECT_EQ(hurt.hits.size(), 3u);
}

// Bit zero of options makes the check a single one: the action completes whether the player is 50
// away, out of the range of 2, or 1.9 above and within it.
TEST_F(zNPCBTCombatActionsTest, InRangeWithBitZeroCompletesAfterOneCheckHitOrNot)
{
    Players players({xVec3{50, 0, 0}});
    auto& far = Action<zNPCBTDamagePlayerInRangeAction>(
        npc, "Action_NPC_DamagePlayerInRange", {{"options", 1}, {"range", 2.0}, {"damage", 1.0}, {"SourceType", 0}});
    far.Begin();
    EXPECT_EQ(far.Update(kDt), eTaskState_Complete);
    EXPECT_TRUE(hurt.hits.empty());

    players.positions[0] = xVec3{0, 1.9f, 0};
    auto& near = Action<zNPCBTDamagePlayerInRangeAction>(
        npc, "Action_NPC_DamagePlayerInRange", {{"options", 1}, {"range", 2.0}, {"damage", 1.0}, {"SourceType", 0}});
    near.Begin();
    EXPECT_EQ(near.Update(kDt), eTaskState_Complete);
    ASSERT_EQ(hurt.hits.size(), 1u) << "the reach is measured in 3D";
    // Straight above: the flattened push has no direction.
    EXPECT_EQ(hurt.hits[0].info.knockback.length2(), 0.0f);
}

// What a player object heard: the event and its payload {damage, source, split}.
struct PlayerEvent
{
    uint32_t event;
    float damage;
    uint32_t source;
    uint8_t split;
    xBase* from;
};
// Kept outside the test because an object's event handler is a plain function and can't carry a
// test's data. A test must clear it before use.
std::vector<PlayerEvent> s_heard;

// Unpacks the payload by byte offset: damage at 0, source at 4 and split at 8. The offsets must
// match what the contact action sends.
int HearPlayerEvent(xBase* from, xBase*, uint32_t event, Sext::EventAny* params)
{
    // split starts as 0xFF, so the 0 the test expects has to come from the payload and can't be a
    // value left unread.
    PlayerEvent heard{event, 0.0f, 0, 0xFF, from};
    zEntEventParam(params, 0, heard.damage);
    zEntEventParam(params, 4, heard.source);
    zEntEventParam(params, 8, heard.split);
    s_heard.push_back(heard);
    return 0;
}

// Checks the listener's links back to the action and NPC, then calls the damage step directly,
// with no physics contact needed.
TEST_F(zNPCBTCombatActionsTest, OnContactHangsAListenerOnTheBodyAndSendsThePlayerItsDamageEvent)
{
    auto& action = Action<zNPCBTDamagePlayerOnContactAction>(npc, "Action_NPC_DamagePlayerOnContact",
                                                             {{"damage", 2.5}, {"SourceType", 9}});
    action.Begin();
    // The action holds its listener as a more general type, and the cast doubles as a check that
    // it is the player listener.
    auto* listener = dynamic_cast<PlayerCollisionListener*>(action.collisionListener);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->parentAction, &action);
    EXPECT_EQ(listener->npc, npc);
    EXPECT_EQ(action.Update(kDt), eTaskState_Running);

    // A bare object dressed as a player: the type, the enabled flag and the handler are set so
    // that the event ends up in HearPlayerEvent.
    xBase player{nullptr};
    player.baseType = kPlayerOGType;
    player.baseFlags = XBASE_ENABLED;
    player.eventFunc = HearPlayerEvent;
    s_heard.clear();
    action.InflictPlayerDamage(&player);
    // A second call straight away sends a second event, as this action has no cool-down, unlike
    // the one that works by range.
    action.InflictPlayerDamage(&player);
    ASSERT_EQ(s_heard.size(), 2u) << "one event a contact";
    EXPECT_EQ(s_heard[0].event, kEventPlayerDamage);
    EXPECT_FLOAT_EQ(s_heard[0].damage, 2.5f);
    EXPECT_EQ(s_heard[0].source, 9u);
    EXPECT_EQ(s_heard[0].split, 0);
    // Sent in the name of the NPC's body, not the NPC itself.
    EXPECT_EQ(s_heard[0].from, npc->npcEntity);

    action.Cleanup();
    EXPECT_EQ(action.collisionListener, nullptr);

    // Without a body nothing is registered and the action just runs.
    zNPCBase* bodiless = NPC(nullptr, xVec3{0, 0, 0});
    // The body is remembered while the NPC does without it and put back at the end, so that the
    // NPC is whole again for the teardown.
    zNPCEntity* body = bodiless->npcEntity;
    bodiless->npcEntity = nullptr;
    auto& without = Action<zNPCBTDamagePlayerOnContactAction>(bodiless, "Action_NPC_DamagePlayerOnContact",
                                                              {{"damage", 1.0}, {"SourceType", 0}});
    without.Begin();
    EXPECT_EQ(without.collisionListener, nullptr);
    EXPECT_EQ(without.Update(kDt), eTaskState_Running);
    bodiless->npcEntity = body;
}

// With the byte set there is no animation to wait for: one Update clears both alive and present
// and completes.
TEST_F(zNPCBTCombatActionsTest, DefeatedWithItsByteKillsAndRemovesOnTheFirstUpdate)
{
    auto& action = Action<zNPCBTDefeatedAction>(npc, "Action_NPC_Defeated", {{"on", true}});
    action.Begin();
    EXPECT_EQ(action.Update(kDt), eTaskState_Complete);
    EXPECT_FALSE(npc->alive);
    EXPECT_FALSE(npc->present);
}

// Each round uses a new action, but the count lives on the blackboard and adds up to 1, 2 and 3.
// One step per round also shows that Begin and End don't both count.
TEST_F(zNPCBTCombatActionsTest, HitAddsOneToTheHitCountAtEveryEndCompletedOrNot)
{
    for (int run = 1; run <= 3; ++run)
    {
        auto& action = Action<zNPCBTHitAction>(npc);
        action.Begin();
        action.End(); // aborted before any update
        EXPECT_EQ(HitCount(), run);
    }
}

// Each case picks a row of the model's matrix by kind, 0 for at, 1 for up and 2 for left, and
// turns it round when positive is false.
TEST_F(zNPCBTCombatActionsTest, ShootLaunchesAlongTheModelsRowsFromTheOffsetLaunchPoint)
{
    assets.Record(kProjectile, "ProjectileAsset", {{"launchSpeed", 7.0}});
    // A reference, so the positions compared below follow the move to (1, 2, 3). The directions in
    // the cases are copies of the rows, which the test does not change.
    xMat4x3& mat = npc->npcEntity->Model()->Mat;
    mat.pos = xVec3{1, 2, 3};
    struct Case
    {
        int kind;
        bool positive;
        xVec3 expected;
    };
    const Case cases[] = {
        {0, false, mat.at * -1.0f}, {0, true, mat.at}, {1, true, mat.up}, {2, false, mat.left * -1.0f},
        {9, true, mat.at}, // any other kind: the model's at row
    };
    for (const Case& c : cases)
    {
        launcher.shots.clear();
        json record = {{"bone", -1},
                       {"projectileAsset", kProjectile},
                       {"launchSpeedOption", 0},
                       {"launchPositionOffset", {{"x", 0}, {"y", 1}, {"z", 0}}},
                       {"type", 0},
                       {"shootDirection", c.kind}};
        // Kinds above 2 have no sign in their record, so the `positive` of the kind 9 case is
        // never written.
        if (c.kind <= 2)
            record["positive"] = {{"positive", c.positive}};
        auto& shoot = Action<zNPCBTShootAction>(npc, "Action_NPC_Shoot", record);
        EXPECT_EQ(shoot.Update(kDt), eTaskState_Complete) << c.kind;
        ASSERT_EQ(launcher.shots.size(), 1u) << c.kind;
        const zProjectileLaunchData& data = launcher.shots[0].data;
        EXPECT_NEAR((data.launchDirection - c.expected).length(), 0.0f, 1e-5f) << c.kind << " " << c.positive;
        // Option 0 takes the speed from the projectile asset; the record further down uses option
        // 1 and brings its own.
        EXPECT_FLOAT_EQ(data.launchSpeed, 7.0f) << "the asset's speed";
        // With bone -1 the offset starts from the model's own matrix: one unit along its up row,
        // which for an upright model gives (1, 3, 3).
        EXPECT_NEAR((data.mat.pos - (mat.pos + mat.up)).length(), 0.0f, 1e-5f);
        EXPECT_EQ(launcher.shots[0].asset, assets.Handle(kProjectile));
        EXPECT_EQ(launcher.shots[0].owner, npc->npcEntity);
    }

    // The record's own speed, and a vector turned by the model.
    launcher.shots.clear();
    auto& vector = Action<zNPCBTShootAction>(npc, "Action_NPC_Shoot",
                                             {{"bone", -1},
                                              {"projectileAsset", kProjectile},
                                              {"unionLaunchSpeed", 3.0},
                                              {"launchSpeedOption", 1},
                                              {"type", 0},
                                              {"shootDirection", 4},
                                              {"dirVecValue", {{"x", 0}, {"y", 0}, {"z", 2}}}});
    EXPECT_EQ(vector.Update(kDt), eTaskState_Complete);
    ASSERT_EQ(launcher.shots.size(), 1u);
    EXPECT_FLOAT_EQ(launcher.shots[0].data.launchSpeed, 3.0f);
    // The record's vector (0, 0, 2) has length 2, yet the expected direction is the at row of
    // length 1, so it is turned by the model and brought to unit length.
    EXPECT_NEAR((launcher.shots[0].data.launchDirection - mat.at).length(), 0.0f, 1e-5f);
}

// The bomb action derives from the shoot action and shares this rule: without its asset it fails
// and launches nothing.
TEST_F(zNPCBTCombatActionsTest, ShootAndBombShootFailWhenTheProjectileAssetIsMissing)
{
    for (const char* type : {"Action_NPC_Shoot", "Action_NPC_Bomb_Shoot"})
    {
        const json record = {{"bone", -1}, {"projectileAsset", kProjectile + 1}, {"type", 0}, {"shootDirection", 0}};
        // No cast is needed here, as the bomb action converts to its base by itself. Only the
        // chosen branch runs, so one action is made per round.
        zNPCBTShootAction& shoot = std::string(type) == "Action_NPC_Shoot"
                                       ? Action<zNPCBTShootAction>(npc, type, record)
                                       : Action<zNPCBT_Bomb_Shoot_Action>(npc, type, record);
        EXPECT_EQ(shoot.Update(kDt), eTaskState_Fail) << type;
    }
    EXPECT_TRUE(launcher.shots.empty());
}

// Runs the three switches first without a combat component, where each fails, then with one, and
// reads the results straight from its fields.
TEST_F(zNPCBTCombatActionsTest, HitProfileStoresTheByteLessOneAndTheSwitchesNeedCombat)
{
    for (auto* action : {static_cast<zNPCBTAction*>(&Action<zNPCBTSetHitProfileAction>(
                             npc, "Action_NPC_SetHitProfile", {{"HitProfile", 3}})),
                         static_cast<zNPCBTAction*>(&Action<zNPCBTSetInvulnerableAction>(
                             npc, "Action_NPC_SetInvulnerable", {{"on", true}})),
                         static_cast<zNPCBTAction*>(&Action<zNPCBTSetUndamageableAction>(
                             npc, "Action_NPC_SetUndamageable", {{"on", true}}))})
        EXPECT_EQ(action->Update(kDt), eTaskState_Fail) << "no combat component";

    zNPCCombat combat;
    // Points at a local, so the NPC must let go of it before the test returns; the last line does
    // that.
    npc->npcCombat = &combat;
    EXPECT_EQ(Action<zNPCBTSetHitProfileAction>(npc, "Action_NPC_SetHitProfile", {{"HitProfile", 3}}).Update(kDt),
              eTaskState_Complete);
    // The record counts profiles from 1 and the component from 0, so 3 is stored as 2. A 0 in the
    // record goes below zero and is stored as 0xFFFF.
    EXPECT_EQ(combat.baseCombat.hitProfile, 2);
    Action<zNPCBTSetHitProfileAction>(npc, "Action_NPC_SetHitProfile", {{"HitProfile", 0}}).Update(kDt);
    EXPECT_EQ(combat.baseCombat.hitProfile, 0xFFFF) << "no profile";

    Action<zNPCBTSetInvulnerableAction>(npc, "Action_NPC_SetInvulnerable", {{"on", true}}).Update(kDt);
    Action<zNPCBTSetUndamageableAction>(npc, "Action_NPC_SetUndamageable", {{"on", true}}).Update(kDt);
    EXPECT_TRUE(combat.hitsDisabled);
    EXPECT_TRUE(combat.damageDisabled);
    // The two switches are separate: invulnerable drives hitsDisabled, undamageable drives
    // damageDisabled, and turning one off leaves the other on.
    Action<zNPCBTSetInvulnerableAction>(npc, "Action_NPC_SetInvulnerable", {{"on", false}}).Update(kDt);
    EXPECT_FALSE(combat.hitsDisabled);
    EXPECT_TRUE(combat.damageDisabled);

    // Hit points: a value raises the maximum; a missing variable gives 0.
    combat.baseCombat.maximumHitPoints = 5.0f;
    // Kind 1 takes the value in the record. 8 is above the maximum of 5, so both the current and
    // the maximum hit points become 8.
    Action<zNPCBTSetCurrentHitPointsAction>(npc, "Action_NPC_Set_CombatCurHitPoints",
                                            {{"newCurHitPoints", 1}, {"SetToVal", {{"value", 8.0}}}})
        .Update(kDt);
    EXPECT_FLOAT_EQ(combat.baseCombat.currentHitPoints, 8.0f);
    EXPECT_FLOAT_EQ(combat.baseCombat.maximumHitPoints, 8.0f);
    // Kind 2 reads a blackboard variable. 12345 was never registered, so the hit points drop to 0,
    // while the maximum keeps its 8.
    Action<zNPCBTSetCurrentHitPointsAction>(npc, "Action_NPC_Set_CombatCurHitPoints",
                                            {{"newCurHitPoints", 2}, {"SetToVariable", {{"valueVariable", 12345}}}})
        .Update(kDt);
    EXPECT_FLOAT_EQ(combat.baseCombat.currentHitPoints, 0.0f);
    // Moved away from the maximum so that kind 0, which fills the hit points up to it, has a
    // visible effect.
    combat.baseCombat.currentHitPoints = 1.0f;
    Action<zNPCBTSetCurrentHitPointsAction>(npc, "Action_NPC_Set_CombatCurHitPoints", {{"newCurHitPoints", 0}})
        .Update(kDt);
    EXPECT_FLOAT_EQ(combat.baseCombat.currentHitPoints, 8.0f);
    npc->npcCombat = nullptr;
}

// Follows one attack slot from no player, through taken and refused, to free again.
TEST_F(zNPCBTCombatActionsTest, AttackSlotsAreAskedForByThePlayersIndexAndFailWithoutAPlayer)
{
    // The manager is shared by the whole program, so it is cleared before and after, or slots
    // would carry over into other tests.
    zNPCNinjaManager::Manager().Clear();
    Players players({xVec3{0, 0, 0}});
    // Only an address to compare, never read through here. It goes into both the player array and
    // the blackboard, as the action finds the slot by the player's place in that array.
    zPlayer* first = reinterpret_cast<zPlayer*>(uintptr_t{0x1000});
    // The player list is global too; the copy is put back at the end.
    const zPlayerContainer saved = xglobals->players;
    xglobals->players.playerArray[0] = first;
    xglobals->players.numPlayers = 1;

    auto& request = Action<zNPCBTRequestAttackAction>(npc, "Action_NPC_RequestAttack", {{"AttackTime", 2.0}});
    EXPECT_EQ(request.Update(kDt), eTaskState_Fail) << "no current player";
    ASSERT_TRUE(client.blackboard.Write<zPlayer*>(NPC_VAR_CURRENT_PLAYER, first));
    EXPECT_EQ(request.Update(kDt), eTaskState_Complete);
    // The player is entry 0 of the array, so the attack is granted in slot 0.
    EXPECT_EQ(zNPCNinjaManager::Manager().slots[0].curAttacker, npc);

    zNPCBase* other = NPC(nullptr, xVec3{3, 0, 0});
    EXPECT_EQ(Action<zNPCBTRequestAttackAction>(other, "Action_NPC_RequestAttack", {{"AttackTime", 2.0}}).Update(kDt),
              eTaskState_Fail)
        << "queued behind the holder";

    // With a delay of 0 the slot is free as soon as this Update returns.
    EXPECT_EQ(Action<zNPCBTReleaseAttackAction>(npc, "Action_NPC_ReleaseAttack", {{"Delay", 0.0}}).Update(kDt),
              eTaskState_Complete);
    EXPECT_EQ(zNPCNinjaManager::Manager().slots[0].curAttacker, nullptr);
    zNPCNinjaManager::Manager().Clear();
    xglobals->players = saved;
}

// Builds the three actions by type name from the pool, as a tree would, and checks the type, the
// family and the NPC they were given.
TEST_F(zNPCBTCombatActionsTest, TheBossMeterActionsComeFromThePoolAsNPCActions)
{
    Fixtures::NPCLeaves leaves;
    leaves.Init(npc);
    for (const char* type : {"Action_NPC_BossMeterShow", "Action_NPC_BossMeterHide", "Action_NPC_BossMeterSet"})
    {
        // Only the show action has a record of its own; the other two are built from a null one.
        zBTAction* action = leaves.Build(type, std::string(type) == "Action_NPC_BossMeterShow"
                                                   ? json{{"MeterParameter", 4}}
                                                   : json(nullptr));
        // A failed build gives back the shared always-fail action. Stopping here keeps it from
        // being cast to an NPC action or handed to Destroy below.
        ASSERT_NE(action, &zBTAction::gActionAlwaysFail) << type;
        EXPECT_EQ(action->GetTypeID(), xStrHash(type));
        EXPECT_EQ(action->GetBTFamily(), 3);
        // The NPC passed to Init has reached the action without the test setting it. The cast
        // relies on these types being NPC actions.
        EXPECT_EQ(static_cast<zNPCBTAction*>(action)->npcBase, npc);
        EXPECT_EQ(action->Update(kDt), eTaskState_Complete) << type;
        // Goes back to the pool it was built from, before the next type is made.
        leaves.actions.Destroy(action);
    }
}

} // namespace zNPCBTCombatActionsTest
