// The NPC conditions of combat, perception, wall nets, projectiles and the
// boss on test NPCs: the received and blocked hits, the attack state, pokes
// and shakes, the hero's buffed form, the target slots (status, change,
// facing), the wall-net tests of generic NPCs, projectiles in a cylinder at
// the NPC, and the two boss tests. Records are written by the tools.
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/NPC/zNPCBTCombatConditions.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/Services/zGrumwickShakeService.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Tests/fixtures/NPCLeafWorld.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace zNPCBTCombatConditionsTest {

using json = nlohmann::json;

// Net and Steer must both be given this id, since the NPC finds its wall net by it.
constexpr uint64_t kNet = 0xA871000000000001ull;
constexpr uint64_t kObject = 0xA871000000000002ull;
constexpr float kPi = 3.14159265f;

// One player: its object, power-up state and current action.
class Players final : public zPlayerQueriesNone
{
public:
    // Only index 0 has a player, and only while present is set. The other queries recognise the
    // player by this object's address, so they answer their defaults for a different pointer.
    xBase* Player(int index) const override { return index == 0 && present ? &object : nullptr; }
    int PowerupState(const xBase* player) const override { return player == &object ? powerup : 0; }
    int CurrentActionID(const xBase* player) const override { return player == &object ? action : -1; }
    float CurrentHitPoints(const xBase* player) const override { return player == &object ? hitPoints : 0.0f; }

    bool present = true;
    int powerup = 0;
    int action = 0;
    float hitPoints = 1.0f;
    // Mutable because the const Player query hands out a non-const pointer to it.
    mutable xBase object{nullptr};
};

// Shakes the entity it is told to.
class Shaker final : public zGrumwickShakeServiceStandIn
{
public:
    // The null test matters: before a test sets shaken it is null too, and a null entity would
    // otherwise compare equal and count as shaken.
    bool IsBeingShaken(const xEnt* ent) const override { return ent && ent == shaken; }
    const xEnt* shaken = nullptr;
};

// Projectile bodies: each body's object is its projectile, of the kind given.
class ProjectileKinds final : public zWorldObjectCombatStandIn
{
public:
    // The cast is undone in Type, which compares the address with ofKind3. The pointer stands for
    // an xBase and must not be used as a real zProjectile.
    zProjectile* Projectile(xBase* body) override { return reinterpret_cast<zProjectile*>(body); }
    int Type(const zProjectile* projectile) override
    {
        return reinterpret_cast<const xBase*>(projectile) == &ofKind3 ? 3 : 5;
    }
    xBase ofKind3{nullptr};
    xBase ofKind5{nullptr};
};

class zNPCBTCombatConditionsTest : public Fixtures::NPCLeafWorld
{
protected:
    // The base fixture comes first because NPC() builds in its world. The NPC stands at the origin
    // and the target 5 units along +Z, positions that several tests then overwrite through the
    // model matrix.
    void SetUp() override
    {
        NPCLeafWorld::SetUp();
        zSetPlayerQueries(&players);
        npc = NPC(nullptr, xVec3{0, 0, 0});
        target = NPC(nullptr, xVec3{0, 0, 5});
    }
    void TearDown() override
    {
        zSetPlayerQueries(nullptr);
        // Tests point these at the fixture's own combat and perception members, which the NPC does
        // not own, so they are detached before the base fixture takes the world down.
        npc->npcCombat = nullptr;
        npc->npcPerception = nullptr;
        NPCLeafWorld::TearDown();
    }

    // Asks for a condition and evaluates it at once. A test that has to change the world between
    // set-up and evaluation calls Condition itself and keeps the reference, as the target-changed
    // test does. Without a type the condition gets no record.
    template <class C>
    bool Evaluate(const char* type = nullptr, const json& fields = json::object())
    {
        return Condition<C>(npc, type, fields).Evaluate();
    }

    // The NPC perceives `ent` in slot 0.
    void Perceive(xEnt* ent)
    {
        // Perceive(nullptr) still attaches the component and leaves the slot empty, which is a
        // different case from an NPC with no perception at all.
        npc->npcPerception = &perception;
        perception.targets[0].targetEnt = ent;
    }

    Players players;
    // Attached to the NPC only by the tests that assign it, so "no combat" is the starting state.
    zNPCCombat combat;
    zNPCPerception perception;
    zNPCBase* npc = nullptr;
    zNPCBase* target = nullptr;
};

TEST_F(zNPCBTCombatConditionsTest, CombatListConditionsReadThisFramesHitsAndNeedACombatComponent)
{
    const json hammer = {{"value", 9}};
    // This has to run before the combat component is attached on the next line.
    EXPECT_FALSE(Evaluate<zNPCBTDamagedCondition>("Condition_NPC_Damaged", {{"value", 0}})) << "no combat";
    npc->npcCombat = &combat;
    EXPECT_FALSE(Evaluate<zNPCBTBlockedCondition>());
    EXPECT_FALSE(Evaluate<zNPCBTDamagedCondition>("Condition_NPC_Damaged", {{"value", 0}}));

    // An entry counts only together with the list size set below. Type 9 then matches the hammer
    // record and type 8 does not.
    combat.blockList[0].hitSource = Sext::eHitSource(9);
    combat.blockListSize = 1;
    EXPECT_TRUE(Evaluate<zNPCBTBlockedCondition>());
    EXPECT_TRUE(Evaluate<zNPCBTBlockedTypeCondition>("Condition_NPC_BlockedType", hammer));
    EXPECT_FALSE(Evaluate<zNPCBTBlockedTypeCondition>("Condition_NPC_BlockedType", {{"value", 8}}));

    // Two hits that did no damage, one without and one with knock-back.
    combat.damageList[0] = {};
    // The matching type sits in the first entry, while the knock-back flag and later the damage
    // sit in the second, so the conditions have to search the whole list and not just one end.
    combat.damageList[0].hitSource = Sext::eHitSource(9);
    combat.damageList[1] = {};
    combat.damageList[1].flags = 1;
    combat.damageListSize = 2;
    // Value 0 accepts a hit without damage and value 1 asks for real damage. With both entries at
    // zero damage the first holds and the second fails, until the second entry gets 0.5.
    EXPECT_TRUE(Evaluate<zNPCBTDamagedCondition>("Condition_NPC_Damaged", {{"value", 0}}));
    EXPECT_FALSE(Evaluate<zNPCBTDamagedCondition>("Condition_NPC_Damaged", {{"value", 1}})) << "none did damage";
    combat.damageList[1].damageHP = 0.5f;
    EXPECT_TRUE(Evaluate<zNPCBTDamagedCondition>("Condition_NPC_Damaged", {{"value", 1}}));
    EXPECT_TRUE(Evaluate<zNPCBTDamagedByTypeCondition>("Condition_NPC_DamagedByType", hammer));
    EXPECT_FALSE(Evaluate<zNPCBTDamagedByTypeCondition>("Condition_NPC_DamagedByType", {{"value", 7}}));
    EXPECT_TRUE(Evaluate<zNPCBTDamagedByKnockbackCondition>());
    // Clearing the flag leaves both hits and the 0.5 damage in the list, so knock-back must come
    // from the flag and not from the damage.
    combat.damageList[1].flags = 0;
    EXPECT_FALSE(Evaluate<zNPCBTDamagedByKnockbackCondition>());

    combat.attackState = Sext::eRPSAttackTypes(2);
    EXPECT_TRUE(Evaluate<zNPCBTInRPSAttackStateCondition>("Condition_NPC_InRPSAttackState", {{"value", 2}}));
    EXPECT_FALSE(Evaluate<zNPCBTInRPSAttackStateCondition>("Condition_NPC_InRPSAttackState", {{"value", 1}}));
}

TEST_F(zNPCBTCombatConditionsTest, PokesShakesAndTheBuffedHero)
{
    // The record's value selects which poke is asked about. With only pokedB set, 1 holds while 0
    // and 2 do not.
    npc->npcEntity->pokedB = true;
    EXPECT_FALSE(Evaluate<zNPCBTPokedCondition>("Condition_NPC_Poked", {{"value", 0}}));
    EXPECT_TRUE(Evaluate<zNPCBTPokedCondition>("Condition_NPC_Poked", {{"value", 1}}));
    EXPECT_FALSE(Evaluate<zNPCBTPokedCondition>("Condition_NPC_Poked", {{"value", 2}}));

    Shaker shaker;
    // The service keeps a pointer to a local object, so it has to be uninstalled before the test
    // returns. The EXPECT checks in between do not leave the test early.
    g_grumwickShake.Install(&shaker);
    EXPECT_FALSE(Evaluate<zNPCBTIsGrumwickShakingCondition>());
    shaker.shaken = npc->npcEntity;
    EXPECT_TRUE(Evaluate<zNPCBTIsGrumwickShakingCondition>());
    g_grumwickShake.Install(nullptr);

    EXPECT_FALSE(Evaluate<zNPCBTQXPlayerIsBuff>());
    players.powerup = 1;
    EXPECT_TRUE(Evaluate<zNPCBTQXPlayerIsBuff>());
    // The power-up state stays at 1, so only the missing player can make the answer false.
    players.present = false;
    EXPECT_FALSE(Evaluate<zNPCBTQXPlayerIsBuff>()) << "no first player";
}

TEST_F(zNPCBTCombatConditionsTest, TargetStatusFriendlyIsNeverAndHostileAlwaysTrue)
{
    // Slots in the record count from 1, so slot 1 reads targets[0]. The status types used here are
    // 0 alive, 1 dead, 2 friendly and 3 hostile.
    const auto status = [&](int slot, int type) {
        return Evaluate<zNPCBTCheckPerceptionTargetStatusCondition>(
            "Condition_NPC_CheckPerceptionTargetStatus", {{"Target", slot}, {"PerceptionTargetStatusType", type}});
    };
    // The fixed answers must not depend on the slot's content, hence one pass with an empty slot
    // and one with the target. The order matters: the second pass leaves the target perceived for
    // the alive and dead checks after the loop.
    for (xEnt* in : {static_cast<xEnt*>(nullptr), static_cast<xEnt*>(target->npcEntity)})
    {
        Perceive(in);
        EXPECT_FALSE(status(1, 2)) << "friendly";
        EXPECT_TRUE(status(1, 3)) << "hostile";
        EXPECT_FALSE(status(1, 7)) << "an unknown status";
    }
    // An NPC's body lives while its NPC does.
    EXPECT_TRUE(status(1, 0));
    EXPECT_FALSE(status(1, 1));
    target->alive = false;
    EXPECT_FALSE(status(1, 0));
    EXPECT_TRUE(status(1, 1));
    // Slot bytes 0 and 5 name no slot: no status holds.
    target->alive = true;
    EXPECT_FALSE(status(0, 0));
    EXPECT_FALSE(status(5, 0));
    // Hostile held for slot 1 even when it was empty, so false here shows that an invalid slot
    // number overrides the fixed answer.
    EXPECT_FALSE(status(0, 3)) << "not even hostile";
}

TEST_F(zNPCBTCombatConditionsTest, ADestructibleWhoseDamageReachesOrExceedsItsHitPointsIsDead)
{
    xEnt* ent = LevelEntity(kObject);
    ASSERT_NE(ent, nullptr);
    // The asserts end the test before a null object is dereferenced further down.
    auto* object = xBaseCast<zEntSimpleObj>(ent);
    ASSERT_NE(object, nullptr);
    Perceive(ent);
    const auto alive = [&] {
        return Evaluate<zNPCBTCheckPerceptionTargetStatusCondition>(
            "Condition_NPC_CheckPerceptionTargetStatus", {{"Target", 1}, {"PerceptionTargetStatusType", 0}});
    };
    // An entity that is neither an NPC's body nor has a destructible is not reported as alive.
    EXPECT_FALSE(alive()) << "no destructible";
    zDestructible destructible{};
    destructible.totalHitPoints = 3;
    // Points at a local, so it is set back to null at the end of the test, before the level entity
    // could outlive it.
    object->destructible = &destructible;
    // With 3 hit points, damage 2 leaves the object alive, 3 is the exact limit, and 5 would
    // expose a test for equality or an unsigned subtraction that wraps.
    for (const auto& [damage, expected] : {std::pair{0u, true}, {2u, true}, {3u, false}, {5u, false}})
    {
        destructible.currentDamageTotal = damage;
        EXPECT_EQ(alive(), expected) << damage;
    }
    object->destructible = nullptr;
}

TEST_F(zNPCBTCombatConditionsTest, FacingComparesTheTwoAnglesWithoutWrappingAtZero)
{
    const auto facing = [&](float npcDegrees, float targetDegrees) {
        const float a = npcDegrees * kPi / 180.0f;
        const float c = targetDegrees * kPi / 180.0f;
        // Angles are atan2(z, x) of the facing and of the way to the target.
        npc->npcEntity->Model()->Mat.at = xVec3{std::cos(a), 0, std::sin(a)};
        // The NPC stays at the origin, so placing the target at 5 units under angle c makes the
        // direction to it exactly c.
        target->npcEntity->Model()->Mat.pos = xVec3{5 * std::cos(c), 0, 5 * std::sin(c)};
        return Evaluate<zNPCBTFacingPerceptionTargetCondition>("Condition_NPC_FacingPerceptionTarget",
                                                               {{"Target", 1}, {"Tolerance", 10.0}});
    };
    // The angles match perfectly here, so only the missing perception component can give false.
    // This must stay ahead of Perceive.
    EXPECT_FALSE(facing(0, 0)) << "no perception";
    Perceive(target->npcEntity);
    // A difference of 5 degrees is inside the tolerance of 10. The next case has the target at the
    // smaller angle, so the sign of the difference must not matter.
    EXPECT_TRUE(facing(0, 5));
    EXPECT_TRUE(facing(100, 95));
    EXPECT_FALSE(facing(355, 5)) << "358 degrees apart unwrapped";
    // A difference of 15 degrees exceeds the tolerance of 10.
    EXPECT_FALSE(facing(0, 15));
    Perceive(nullptr);
    EXPECT_FALSE(facing(0, 0)) << "an empty slot";
}

TEST_F(zNPCBTCombatConditionsTest, TargetChangedComparesTheFirstSlotWithItsEntityAtSetUp)
{
    Perceive(target->npcEntity);
    // Perceive has to come first, because the condition remembers the slot's entity when it is set
    // up. The reference is kept so that both evaluations compare with that same remembered entity.
    auto& changed = Condition<zNPCBTCheckPerceptionTargetChangedCondition>(npc);
    EXPECT_FALSE(changed.Evaluate());
    // Any different pointer counts as a change, here the NPC's own body.
    perception.targets[0].targetEnt = npc->npcEntity;
    EXPECT_TRUE(changed.Evaluate());
}

TEST_F(zNPCBTCombatConditionsTest, WallNetConditionsAnswerOnlyForGenericNPCs)
{
    // A 4 x 4 net from the origin with the NPC and its target on it.
    ASSERT_NE(Net(kNet, Fixtures::NetGrid(4, 4)), nullptr);
    // The net must exist before this call, since steering looks it up by id. The assert below
    // confirms that it was found.
    Steer(npc, kNet);
    ASSERT_NE(npc->npcSteering->wallNet, nullptr);
    Perceive(target->npcEntity);
    // Both positions lie within 0 to 4 on x and z, so the three conditions differ from true only
    // through the NPC's type.
    npc->npcEntity->Model()->Mat.pos = xVec3{2, 0, 2};
    target->npcEntity->Model()->Mat.pos = xVec3{2, 0, 1};
    // Check 1 asks about the NPC itself and Check 0 about the target in the given slot.
    const json self = {{"Check", 1}, {"Target", 0}};
    const json slot = {{"Check", 0}, {"Target", 1}};
    // The order of the results is used below: 0 is the perceived target, 1 the NPC itself, 2 the
    // target again through the other condition.
    const auto all = [&] {
        return std::array{
            Evaluate<zNPCBTCheckPerceptionTargetInWallnetCondition>("Condition_NPC_CheckPerceptionTargetInWallnet",
                                                                    {{"value", 1}}),
            Evaluate<zNPCBTIsInWallnetCondition>("Condition_NPC_IsInWallnet", self),
            Evaluate<zNPCBTIsInWallnetCondition>("Condition_NPC_IsInWallnet", slot)};
    };
    for (bool inside : all())
        EXPECT_FALSE(inside) << "not a generic NPC";
    // Nothing but the type changes here, and all three answers turn from false to true. Type 240
    // counts as generic.
    npc->typeID = 240;
    for (bool inside : all())
        EXPECT_TRUE(inside) << "a generic NPC inside its net";
    // Only the target leaves the net, at x 40, so results 0 and 2 become false. Result 1 concerns
    // the NPC and is not checked.
    target->npcEntity->Model()->Mat.pos = xVec3{40, 0, 0};
    EXPECT_FALSE(all()[0]);
    EXPECT_FALSE(all()[2]);
    EXPECT_FALSE(Evaluate<zNPCBTCheckPerceptionTargetInWallnetCondition>(
        "Condition_NPC_CheckPerceptionTargetInWallnet", {{"value", 0}}))
        << "slot byte 0 names no slot";
    npc->typeID = 0;
}

TEST_F(zNPCBTCombatConditionsTest, NearbyProjectileFindsOnlyProjectilesOfItsKindInsideTheCylinder)
{
    ProjectileKinds kinds;
    // The kinds object is local, so the last line of the test has to uninstall it.
    g_worldObjectCombat.Install(&kinds);
    // Both objects are marked as projectiles, so the misses below come from kind or position and
    // not from the object type.
    kinds.ofKind3.baseType = kRTTID_ProjectileAsset;
    kinds.ofKind5.baseType = kRTTID_ProjectileAsset;
    const json kind3 = {{"projectileType", 3}, {"CollCylHeight", 2.0}, {"CollCylRadius", 1.0}};
    // Neither object is of kind 4, so this record must fail even with projectiles inside the
    // cylinder.
    const json kind4 = {{"projectileType", 4}, {"CollCylHeight", 2.0}, {"CollCylRadius", 1.0}};

    hkpRigidBody* near5 = AddBox(hkVector4(0.5f, 1, 0), hkVector4(0.2f, 0.2f, 0.2f), hkpMotion::MOTION_FIXED, 0);
    near5->setUserData(reinterpret_cast<uintptr_t>(&kinds.ofKind5));
    EXPECT_FALSE(Evaluate<zNPCBTNearbyProjectileCondition>("Condition_NPC_NearbyProjectile", kind3))
        << "another kind";
    // At x 5 it is well outside the radius of 1, although its kind is right.
    hkpRigidBody* far3 = AddBox(hkVector4(5, 1, 0), hkVector4(0.2f, 0.2f, 0.2f), hkpMotion::MOTION_FIXED, 0);
    far3->setUserData(reinterpret_cast<uintptr_t>(&kinds.ofKind3));
    EXPECT_FALSE(Evaluate<zNPCBTNearbyProjectileCondition>("Condition_NPC_NearbyProjectile", kind3))
        << "outside the cylinder";
    // Half a unit from the axis and 1.5 up, this box is inside. The kind 5 box is still inside as
    // well, so the search must go on past a projectile of the wrong kind.
    hkpRigidBody* near3 = AddBox(hkVector4(-0.5f, 1.5f, 0), hkVector4(0.2f, 0.2f, 0.2f), hkpMotion::MOTION_FIXED, 0);
    near3->setUserData(reinterpret_cast<uintptr_t>(&kinds.ofKind3));
    EXPECT_TRUE(Evaluate<zNPCBTNearbyProjectileCondition>("Condition_NPC_NearbyProjectile", kind3));
    EXPECT_FALSE(Evaluate<zNPCBTNearbyProjectileCondition>("Condition_NPC_NearbyProjectile", kind4));
    EXPECT_FALSE(Evaluate<zNPCBTNearbyProjectileCondition>()) << "no record: no cylinder";

    // The matching box is still in place, so after Deinitialize only the missing shape explains
    // the false answer.
    auto& condition = Condition<zNPCBTNearbyProjectileCondition>(npc, "Condition_NPC_NearbyProjectile", kind3);
    condition.Deinitialize();
    EXPECT_EQ(condition.collisionCheckShape, nullptr);
    EXPECT_FALSE(condition.Evaluate()) << "without its cylinder";
    g_worldObjectCombat.Install(nullptr);
}

TEST_F(zNPCBTCombatConditionsTest, BlockPlayerIsFalseWhileItsVariableIsMissingOrNotZero)
{
    // The right action is set first, so the variable alone decides the next three answers.
    players.action = zNPCBTBossFennickBlockPlayer::kBungeeBallAction;
    EXPECT_FALSE(Evaluate<zNPCBTBossFennickBlockPlayer>()) << "the variable is missing";
    const uint32_t key = xStrHash("DO_NOT_DISTURB");
    ASSERT_TRUE(client.blackboard.Register<int>(key, 0, false));
    EXPECT_TRUE(Evaluate<zNPCBTBossFennickBlockPlayer>());
    ASSERT_TRUE(client.blackboard.Write<int>(key, 1));
    EXPECT_FALSE(Evaluate<zNPCBTBossFennickBlockPlayer>());
    // Zero is restored before the action changes, so that the last false can only come from the
    // action.
    ASSERT_TRUE(client.blackboard.Write<int>(key, 0));
    players.action = 3;
    EXPECT_FALSE(Evaluate<zNPCBTBossFennickBlockPlayer>()) << "not on a bungee ball";
}

TEST_F(zNPCBTCombatConditionsTest, PerceptionMaskAndPuppetMode)
{
    EXPECT_FALSE(Evaluate<zNPCBTCheckPerceptionCondition>("Condition_NPC_CheckPerception",
                                                          {{"Targets", 1}, {"PerceptionType", 0}, {"Anded", true}}))
        << "no perception";
    Perceive(target->npcEntity);
    perception.status = zNPCPerception::Always;
    // Always makes the answer true even though the mask 3 with Anded asks for more than the one
    // filled slot.
    EXPECT_TRUE(Evaluate<zNPCBTCheckPerceptionCondition>("Condition_NPC_CheckPerception",
                                                         {{"Targets", 3}, {"PerceptionType", 0}, {"Anded", true}}));
    perception.status = zNPCPerception::Never;
    // Never gives false even with the looser Anded false and a filled slot.
    EXPECT_FALSE(Evaluate<zNPCBTCheckPerceptionCondition>("Condition_NPC_CheckPerception",
                                                          {{"Targets", 3}, {"PerceptionType", 0}, {"Anded", false}}));

    EXPECT_FALSE(Evaluate<zNPCBTIsInPuppetModeCondition>());
    npc->puppetMode = true;
    EXPECT_TRUE(Evaluate<zNPCBTIsInPuppetModeCondition>());
}

} // namespace zNPCBTCombatConditionsTest
