// The NPC reaction, boss and special attack actions on test NPCs: the
// villain player's shake (held, let go, slammed), the shakable flag, the
// bounce pad's info node, knock-back, the spin vortex, the fist flash, the
// attack state, clearing hits, the splash, the turret's settings and the
// boss's block times. Records and animations are written by the tools.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xCounter.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTReactionActions.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCInfoNode.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zGrumwickShakeService.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Game/UI/zAchievementsMgr.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/NPCLeafWorld.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zNPCBTReactionActionsTest {

using json = nlohmann::json;

// The villain player (index 0) and the hero (index 1), where the test puts them.
class Players final : public zPlayerQueriesNone
{
public:
    // A null answer for an index at or past count is how a test takes a player away: with count at
    // 1 there is no hero at index 1.
    xBase* Player(int index) const override { return index >= 0 && index < count ? &objects[index] : nullptr; }
    int PlayerName(int index) const override { return index == 0 ? 8 : index == 1 ? 6 : -1; }
    bool ModelPosition(int index, xVec3& position) const override
    {
        if (index < 0 || index >= count)
            return false;
        // The position is written only for a player that is present. For any other index the
        // caller's value is left alone.
        position = positions[index];
        return true;
    }

    // Lowered to 1 by the vortex test to run the action without a hero, then raised again.
    int count = 2;
    xVec3 positions[2] = {};
    // Mutable because Player is const yet returns non-const pointers. The tests compare these
    // addresses to tell which player was meant.
    mutable xBase objects[2] = {xBase{nullptr}, xBase{nullptr}};
};

// The shake the villain player makes of one entity.
class Shaker final : public zGrumwickShakeServiceStandIn
{
public:
    // Both conditions must hold, so a test lets the entity go by clearing holding and can leave
    // held as it is.
    bool IsBeingShaken(const xEnt* ent) const override { return holding && ent == held; }
    // The entity is ignored: whichever one is asked about, the same state comes back. A test
    // changes that state between updates to drive the shake.
    const zGrumwickShakeState& GetShakeState(const xEnt*) const override { return state; }

    const xEnt* held = nullptr;
    bool holding = true;
    zGrumwickShakeState state;
};

// What the hero is told: accelerations and its vortex effect.
class Hero final : public zPlayerCombatStandIn, public zQXPlayerCombatStandIn
{
public:
    bool IsDead(xBase*) override { return dead; }
    // Keeps the player together with the acceleration, so a test can check who was pushed as well
    // as which way.
    void ImpartAcceleration(xBase* player, const xVec3& a) override { pushes.push_back({player, a}); }
    void UpdateVortexFX(xBase*, const xVec3&) override { ++vortexUpdates; }
    void StopVortexFX(xBase*) override { ++vortexStops; }

    bool dead = false;
    std::vector<std::pair<xBase*, xVec3>> pushes;
    // Updates and stops are counted apart, because the vortex test expects a stop in each update
    // that does not pull the hero.
    int vortexUpdates = 0, vortexStops = 0;
};

// Splashes made.
class Splashes final : public zWorldObjectCombatStandIn
{
public:
    void SphereDamage(xBase* source, const xVec3& centre, float radius, float playerDamage, float, float,
                      float away, float up, Sext::eHitSource hitSource, zHitTarget, uint32_t flags,
                      const xVec3*) override
    {
        made.push_back({source, centre, radius, playerDamage, away, up, hitSource, flags});
    }
    // Keeps the arguments the splash test checks. The unnamed parameters of SphereDamage are
    // dropped.
    struct Splash
    {
        xBase* source;
        xVec3 centre;
        float radius, damage, away, up;
        Sext::eHitSource hitSource;
        uint32_t flags;
    };
    std::vector<Splash> made;
};

// The achievements awarded.
class Awards final : public zGameUIStandIn
{
public:
    void AwardAchievement(int type) override { awarded.push_back(type); }
    std::vector<int> awarded;
};

// An NPC that records the hits it takes.
class HitNPC final : public zNPCBase
{
public:
    using zNPCBase::zNPCBase;
    // Overrides the base's handling and only records, so a hit changes neither the NPC's hit
    // points nor its life in these tests.
    void NPCGetsDamage(const zNPCGetsDamageInfo& info) override { hits.push_back(info); }
    std::vector<zNPCGetsDamageInfo> hits;
};

// Tests that need animation call State for each name and then Animate, since the model plays from
// the finished table. Actions are then driven by hand through Begin, Update and End, and what they
// wrote is read back from the client's blackboard.
class zNPCBTReactionActionsTest : public Fixtures::NPCLeafWorld
{
protected:
    void SetUp() override
    {
        NPCLeafWorld::SetUp();
        xglobals->sceneCur = &scene;
        // The animation set-up comes before the table is made and before State adds to it.
        xAnimTempTransitionInit(4);
        xAnimTempStateInit(4);
        xAnimPoolInit(&pool, 2, 1, 1);
        table = xAnimTableNew("npc", 0, nullptr, nullptr);
        zSetPlayerQueries(&players);
        npc = NPC<HitNPC>(nullptr, xVec3{0, 0, 0});
        // A shortcut to the NPC's entity, which carries the model and the shake flags the tests
        // look at.
        body = npc->npcEntity;
        // The variables are registered at 0 before an action runs, so that Read can find them and
        // a 0 afterwards means that nothing was earned or read.
        for (uint32_t key : {NPC_VAR_SHAKE_COLLECTIBLES_1, NPC_VAR_SHAKE_COLLECTIBLES_2,
                             NPC_VAR_TURRET_VARIANT_ROF_ENABLED, NPC_VAR_TURRET_SHOOT_CYCLE_COUNT})
            client.blackboard.Register<int>(key, 0, false);
        for (uint32_t key : {NPC_VAR_TURRET_SHOOT_CYCLE_DELAY, NPC_VAR_TURRET_SHOOT_DELAY})
            client.blackboard.Register<float>(key, 0.0f, false);
    }
    void TearDown() override
    {
        zSetPlayerQueries(nullptr);
        g_grumwickShake.Install(nullptr);
        g_playerCombat.Install(nullptr);
        g_heroCombat.Install(nullptr);
        g_worldObjectCombat.Install(nullptr);
        // The combat component is a local of the test. Clearing it here covers tests that end
        // without doing so themselves.
        npc->npcCombat = nullptr;
        if (body->Model() && body->Model()->Anim)
        {
            // The animation came from this fixture's pool, so it goes back there. The model's
            // pointer is cleared before the base fixture takes down the body.
            xAnimPoolFree(body->Model()->Anim);
            body->Model()->Anim = nullptr;
        }
        NPCLeafWorld::TearDown();
        xglobals->sceneCur = nullptr;
    }

    // A 2-second state of the table that stops at its end.
    void State(const char* name)
    {
        names.emplace_back(name);
        // The state is given a pointer to the stored name. The names sit in a deque, whose
        // elements do not move when another is added, so earlier pointers stay valid.
        xAnimState* s = xAnimTableNewState(table, names.back().c_str(), AnimState_EndStop, 0, 1.0f, nullptr, nullptr,
                                           0.0f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        // The animation file is made straight from this blob's bytes, so the blob is kept in the
        // fixture for as long as the table is used.
        animBlobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(Fixtures::AnimSpec(20))));
        xAnimTableAddFileID(table, xAnimFileNew(animBlobs.back()->data, name, 0, nullptr), s->ID, 0, 0);
    }
    void Animate()
    {
        World::xOGModel* model = body->Model();
        model->Anim = xAnimPoolAlloc(&pool, nullptr, table, model);
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failure here.
        ASSERT_NE(model->Anim, nullptr);
    }
    xAnimSingle& Layer() { return body->Model()->Anim->Single[0]; }
    // Gives an empty string when no state is playing, so a comparison with a name fails without a
    // null access.
    std::string Playing() { return Layer().State ? Layer().State->Name : ""; }
    // The playing state runs to its end.
    void PlayOut()
    {
        // Time goes to the end of the 2-second state and the speed to 0, as for a state that has
        // stopped. An action waiting for its animation then sees it finished, without the test
        // running real animation updates.
        Layer().Time = 2.0f;
        Layer().CurrentSpeed = 0.0f;
    }
    int Read(uint32_t key)
    {
        // Starts at -1, which differs from the 0 that the fixture registers, so a value that was
        // never read stands out.
        int value = -1;
        EXPECT_TRUE(client.blackboard.Read<int>(key, value));
        return value;
    }
    float ReadFloat(uint32_t key)
    {
        float value = -1.0f;
        EXPECT_TRUE(client.blackboard.Read<float>(key, value));
        return value;
    }

    zScene scene;
    xMemPool pool{};
    xAnimTable* table = nullptr;
    std::deque<std::string> names;
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> animBlobs;
    Players players;
    HitNPC* npc = nullptr;
    zNPCEntity* body = nullptr;
};

TEST_F(zNPCBTReactionActionsTest, AHeldNPCMovesAtMostTwoTenthsAnUpdateTowardsItsSwing)
{
    for (const char* name : {"SHAKE", "SHAKE_DROP"})
        State(name);
    Animate();
    // The shaker drives the action from outside: held and holding decide whether the NPC is in the
    // villain's grip, and state says where the swing has got to.
    Shaker shaker;
    shaker.held = body;
    shaker.state.x = 1.0f;
    shaker.state.lookAtPoint = xVec3{0, 0, 10};
    g_grumwickShake.Install(&shaker);
    auto& shake = Action<zNPCBTGrumwickShakeAction>(npc);
    // Begin starts the SHAKE animation and raises the shaking flag before the first update.
    shake.Begin();
    EXPECT_EQ(Playing(), "SHAKE");
    EXPECT_TRUE(body->moreFlags & kMoreFlagShaking);

    float furthest = 0.0f;
    for (int i = 0; i < 30; ++i)
    {
        // Copied before the update, because the step is measured as the difference between the
        // model's positions on either side of it.
        const xVec3 before = body->Model()->Mat.pos;
        ASSERT_EQ(shake.Update(kDt), eTaskState_Running);
        const float moved = (body->Model()->Mat.pos - before).length();
        EXPECT_LE(moved, zNPCBTGrumwickShakeAction::kMaxStep + 1e-5f) << "update " << i;
        furthest = std::max(furthest, moved);
    }
    // The upper limit alone would also pass for an NPC that hardly moved. This shows that the
    // steps come close to the limit.
    EXPECT_GT(furthest, 0.15f) << "the spring pulls hard";
    EXPECT_EQ(Read(NPC_VAR_SHAKE_COLLECTIBLES_1), 0) << "not shaken enough yet";

    // The sixth sideways shake earns the collectibles once, and counts towards
    // the achievement, which the 50th NPC earns.
    Awards awards;
    zGameUI* ui = g_game.ui;
    g_game.ui = &awards;
    // One short of the 50 that earns the achievement, so this NPC's shake is the one that reaches
    // it.
    gAchievementsMgr.shakeProgress = 49;
    shaker.state.shakeCountX = 6;
    shake.Update(kDt);
    // The shake count is still 6 in this second update. Progress must stop at 50 and the award
    // must be given once, which shows that an NPC counts a single time.
    shake.Update(kDt);
    EXPECT_EQ(Read(NPC_VAR_SHAKE_COLLECTIBLES_1), 1);
    EXPECT_EQ(gAchievementsMgr.shakeProgress, 50);
    EXPECT_EQ(awards.awarded, std::vector<int>{41});
    g_game.ui = ui;
    // The manager is a global, so its progress is reset to keep other tests from starting at 50.
    gAchievementsMgr = {};
    // Lifted by its height (and the ground lift) towards the swing's side.
    EXPECT_NEAR(body->Model()->Mat.pos.y, 1.1f, 0.05f);

    // Let go: it springs back, plays the drop and completes once that stops.
    shaker.holding = false;
    eTaskState state = eTaskState_Running;
    // The loop stops at the landing. The limit of 120 updates only keeps a fall that never ends
    // from hanging the test.
    for (int i = 0; i < 120 && !shake.hitGround; ++i)
        state = shake.Update(kDt);
    ASSERT_TRUE(shake.hitGround);
    // Landing does not complete the action: it stays running until the SHAKE_DROP animation has
    // stopped.
    EXPECT_EQ(state, eTaskState_Running);
    EXPECT_EQ(Playing(), "SHAKE_DROP");
    // The flag drops at the landing, while the drop animation is still playing.
    EXPECT_FALSE(body->moreFlags & kMoreFlagShaking);
    EXPECT_NEAR(body->Model()->Mat.pos.y, 0.1f, 1e-4f) << "back where it was grabbed, raised 0.1";
    PlayOut();
    EXPECT_EQ(shake.Update(kDt), eTaskState_Complete);
    EXPECT_TRUE(npc->hits.empty()) << "no slam, no stun";
}

TEST_F(zNPCBTReactionActionsTest, ASlamWithoutItsPreparationSlamsAtOnceAndLandsWithAStunFromTheVillain)
{
    // SHAKE_SLAMPREP is left out on purpose, to reach the path that goes straight to the slam.
    for (const char* name : {"SHAKE", "SHAKE_SLAM"})
        State(name);
    Animate();
    Shaker shaker;
    shaker.held = body;
    g_grumwickShake.Install(&shaker);
    zNPCCombat combat;
    npc->npcCombat = &combat;
    combat.baseCombat.currentHitPoints = combat.baseCombat.maximumHitPoints = 3.0f;
    auto& shake = Action<zNPCBTGrumwickShakeAction>(npc);
    shake.Begin();
    EXPECT_FLOAT_EQ(shake.slamAnim.blendTime, 0.2f) << "no SHAKE_SLAMPREP";

    // Set after Begin, so the slam starts from a shake that is already running.
    shaker.state.performSlam = true;
    EXPECT_EQ(shake.Update(kDt), eTaskState_Running);
    EXPECT_EQ(Playing(), "SHAKE_SLAM");
    EXPECT_TRUE(shake.performingSlam);
    EXPECT_FALSE(shake.performingSlamPrep);
    // While the slam plays, the NPC takes no damage through its combat component.
    EXPECT_TRUE(combat.damageDisabled);
    EXPECT_TRUE(shake.hitGround) << "it never left the ground";
    // The slam earns the second collectibles variable; the sideways shakes in the test above earn
    // the first.
    EXPECT_EQ(Read(NPC_VAR_SHAKE_COLLECTIBLES_2), 1);
    // The combat component is a local of this test and is no longer needed: the landing's hit is
    // recorded by HitNPC itself.
    npc->npcCombat = nullptr;

    PlayOut();
    EXPECT_EQ(shake.Update(kDt), eTaskState_Complete);
    ASSERT_EQ(npc->hits.size(), 1u);
    EXPECT_EQ(npc->hits[0].hitSource, eHitSourceGRUMWICK_STUN);
    // The hit carries the stun as its source and takes no hit points.
    EXPECT_EQ(npc->hits[0].damageHP, 0.0f);
    EXPECT_EQ(npc->hits[0].from, players.Player(0)) << "from the villain player";
}

TEST_F(zNPCBTReactionActionsTest, DamageDuringTheShakeLetsGoAtOnce)
{
    // Only SHAKE exists here, so there is no drop animation to wait for.
    State("SHAKE");
    Animate();
    Shaker shaker;
    shaker.held = body;
    g_grumwickShake.Install(&shaker);
    zNPCCombat combat;
    npc->npcCombat = &combat;
    combat.baseCombat.currentHitPoints = 3.0f;
    auto& shake = Action<zNPCBTGrumwickShakeAction>(npc);
    shake.Begin();
    // The hit is added after Begin, so it counts as damage taken during the shake.
    combat.damageListSize = 1;
    // Not moved yet: it lands in the same update and, damaged, ends.
    EXPECT_EQ(shake.Update(kDt), eTaskState_Complete);
    EXPECT_TRUE(shake.damaged);
    // The shaking flag must be cleared on this short way out too, or the NPC would still be marked
    // as held.
    EXPECT_FALSE(body->moreFlags & kMoreFlagShaking);
}

TEST_F(zNPCBTReactionActionsTest, ShakableSetsAndClearsItsFlag)
{
    // Each action takes its value from its record, so setting and clearing use two separate
    // actions.
    Action<zNPCBTSetGrumwickShakableAction>(npc, "Action_NPC_SetGrumwickShakable", {{"on", true}}).Update(kDt);
    EXPECT_TRUE(body->moreFlags & kMoreFlagShakable);
    Action<zNPCBTSetGrumwickShakableAction>(npc, "Action_NPC_SetGrumwickShakable", {{"on", false}}).Update(kDt);
    EXPECT_FALSE(body->moreFlags & kMoreFlagShakable);
}

TEST_F(zNPCBTReactionActionsTest, BounceHangsItsBouncerOnTheNPCAndFailsWhenOneIsThere)
{
    const json record = {{"MinBounce", 4.0}, {"MaxBounce", 9.0}, {"Orientation", {{"yaw", 0}, {"pitch", 0}, {"roll", 0}}}};
    auto& bounce = Action<zNPCBTBounceAction>(npc, "Action_NPC_Bounce", record);
    bounce.Begin();
    EXPECT_EQ(bounce.Update(kDt), eTaskState_Running);
    // The node is looked up by its type, which is also how the second action can tell that a
    // bouncer is already there.
    auto* node = static_cast<zNPCInfoNodeBouncer*>(npc->GetInfoNode(eNPCInfoNodeType_Bouncer));
    ASSERT_NE(node, nullptr);
    // The node points at a bouncer stored inside the action itself. The node must therefore be
    // gone before the action is, and End takes care of that.
    EXPECT_EQ(node->bouncer, &bounce.bouncer);
    EXPECT_EQ(bounce.bouncer.owner, npc);
    // The pad's normal follows the up axis of the NPC's model, since the record's yaw, pitch and
    // roll are all 0.
    EXPECT_NEAR((bounce.bouncer.normal - body->Model()->Mat.up).length(), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(bounce.bouncer.maxBounce, 9.0f);

    auto& second = Action<zNPCBTBounceAction>(npc, "Action_NPC_Bounce", record);
    second.Begin();
    EXPECT_EQ(second.Update(kDt), eTaskState_Fail);
    // End runs on an action that never hung a node. It must not remove the one found under the
    // same type, because that belongs to the first action.
    second.End();
    EXPECT_EQ(npc->GetInfoNode(eNPCInfoNodeType_Bouncer), node) << "the first bouncer is left alone";

    bounce.End();
    EXPECT_EQ(npc->GetInfoNode(eNPCInfoNodeType_Bouncer), nullptr);
}

TEST_F(zNPCBTReactionActionsTest, FistFlashFadesFromRedKeepingAlphaAndZeroSecondsIsInstant)
{
    World::xOGModel& model = *body->Model();
    // An alpha other than 1 shows that the flash leaves it alone.
    model.colorMultiplier = Math::Vector4(1, 1, 1, 0.25f);
    auto& flash = Action<zNPCBTGrotbotFistFlashAction>(npc, "Action_NPC_GrotbotFistFlash", {{"FlashDuration", 0.5}});
    // Half of the 0.5 seconds has passed, so green and blue have come back halfway from 0 to 1,
    // while red stays at 1 throughout.
    EXPECT_EQ(flash.Update(0.25f), eTaskState_Running);
    EXPECT_FLOAT_EQ(model.colorMultiplier.x(), 1.0f);
    EXPECT_FLOAT_EQ(model.colorMultiplier.y(), 0.5f);
    EXPECT_FLOAT_EQ(model.colorMultiplier.z(), 0.5f);
    EXPECT_FLOAT_EQ(model.colorMultiplier.w(), 0.25f) << "alpha kept";
    // The total of 1.25 seconds is well past the duration. The colours must stop at 1 and not run
    // beyond it.
    flash.Update(1.0f);
    EXPECT_FLOAT_EQ(model.colorMultiplier.y(), 1.0f) << "stays at its colours";

    // Starts from black, so the 1s found afterwards can only have been written by the action.
    model.colorMultiplier = Math::Vector4(0, 0, 0, 0.25f);
    auto& instant = Action<zNPCBTGrotbotFistFlashAction>(npc, "Action_NPC_GrotbotFistFlash", {{"FlashDuration", 0}});
    // The action keeps running even when its flash is over at once; it does not complete by
    // itself.
    EXPECT_EQ(instant.Update(kDt), eTaskState_Running);
    EXPECT_FLOAT_EQ(model.colorMultiplier.y(), 1.0f);
    EXPECT_FLOAT_EQ(model.colorMultiplier.z(), 1.0f);
}

TEST_F(zNPCBTReactionActionsTest, CombatStateActionsNeedTheirComponents)
{
    const json rps = {{"State", 2}, {"Delay", 0.5}};
    // The NPC has no combat component yet, so all three actions fail.
    EXPECT_EQ(Action<zNPCBTSetRPSAttackStateAction>(npc, "Action_NPC_SetRPSAttackState", rps).Update(kDt),
              eTaskState_Fail);
    EXPECT_EQ(Action<zNPCBTClearDamageInfoAction>(npc).Update(kDt), eTaskState_Fail);
    EXPECT_EQ(Action<zNPCBTRespondToKnockbackAction>(npc).Update(kDt), eTaskState_Fail);

    zNPCCombat combat;
    npc->npcCombat = &combat;
    EXPECT_EQ(Action<zNPCBTSetRPSAttackStateAction>(npc, "Action_NPC_SetRPSAttackState", rps).Update(kDt),
              eTaskState_Complete);
    EXPECT_EQ(int(combat.nextAttackState), 2);
    // The record's Delay goes into the timer that belongs to the next attack state.
    EXPECT_FLOAT_EQ(combat.attackStateTimer, 0.5f);

    // Knock-back needs both components: combat holds the hits and steering takes the push. With
    // combat alone it still fails.
    EXPECT_EQ(Action<zNPCBTRespondToKnockbackAction>(npc).Update(kDt), eTaskState_Fail) << "no steering";
    Steer(npc);
    // Three hits are listed, and the middle one lacks the knock-back bit. The other two add up to
    // (1, 2, 3); had the middle one counted, x would be 51.
    combat.damageList[0] = {};
    combat.damageList[0].flags = 1;
    combat.damageList[0].knockback = xVec3{1, 2, 0};
    combat.damageList[1] = {};
    combat.damageList[1].knockback = xVec3{50, 0, 0}; // no knock-back bit
    combat.damageList[2] = {};
    combat.damageList[2].flags = 1;
    combat.damageList[2].knockback = xVec3{0, 0, 3};
    combat.damageListSize = 3;
    EXPECT_EQ(Action<zNPCBTRespondToKnockbackAction>(npc).Update(kDt), eTaskState_Complete);
    const xVec3 pushed = npc->npcSteering->externalVelocityAccum;
    EXPECT_EQ(pushed.x, 1.0f);
    EXPECT_EQ(pushed.y, 2.0f);
    EXPECT_EQ(pushed.z, 3.0f);

    // Clearing comes last in this test, because it empties the list that the knock-back is read
    // from.
    EXPECT_EQ(Action<zNPCBTClearDamageInfoAction>(npc).Update(kDt), eTaskState_Complete);
    EXPECT_EQ(combat.damageListSize, 0u);
    npc->npcCombat = nullptr;
}

TEST_F(zNPCBTReactionActionsTest, SpinVortexPullsALivingHeroInsideItsRadiusAndNothingWithoutAHero)
{
    Hero hero;
    // One object stands in for both services, so pushes, effect updates and stops are recorded in
    // the same place.
    g_playerCombat.Install(&hero);
    g_heroCombat.Install(&hero);
    const json record = {{"Radius", 3.0}, {"Acceleration", 10.0}};
    players.count = 1; // the villain only: no hero
    auto& none = Action<zNPCBTGenerateSpinVortexAction>(npc, "Action_NPC_GenerateSpinVortex", record);
    EXPECT_EQ(none.Update(kDt), eTaskState_Running);
    none.End();
    EXPECT_TRUE(hero.pushes.empty());
    // Without a hero there is no effect to stop, so not even End may call the service.
    EXPECT_EQ(hero.vortexStops + hero.vortexUpdates, 0);

    players.count = 2;
    players.positions[1] = xVec3{2, 0, 0};
    auto& vortex = Action<zNPCBTGenerateSpinVortexAction>(npc, "Action_NPC_GenerateSpinVortex", record);
    vortex.Update(kDt);
    ASSERT_EQ(hero.pushes.size(), 1u);
    EXPECT_EQ(hero.pushes[0].first, players.Player(1));
    // The hero at x = 2 is pulled towards the NPC at the origin, so the push points along -X. Its
    // size is the record's acceleration of 10, not scaled by the time step.
    EXPECT_NEAR(hero.pushes[0].second.x, -10.0f, 1e-5f) << "towards the NPC";
    EXPECT_EQ(hero.vortexUpdates, 1);
    // At 4 units the hero is outside the radius of 3. The push list must not grow, and the effect
    // is stopped instead.
    players.positions[1] = xVec3{4, 0, 0};
    vortex.Update(kDt);
    EXPECT_EQ(hero.pushes.size(), 1u) << "outside the radius";
    EXPECT_EQ(hero.vortexStops, 1);
    hero.dead = true;
    // The hero is moved back inside the radius, so that being dead is the only reason left for not
    // pulling.
    players.positions[1] = xVec3{1, 0, 0};
    vortex.Update(kDt);
    EXPECT_EQ(hero.pushes.size(), 1u) << "a dead hero";
    vortex.End();
    // The three stops come from the update outside the radius, the update with a dead hero, and
    // End.
    EXPECT_EQ(hero.vortexStops, 3);
}

TEST_F(zNPCBTReactionActionsTest, SplashDamageExplodesAtTheNPC)
{
    Splashes splashes;
    g_worldObjectCombat.Install(&splashes);
    // The model is moved away from where the NPC was made, so the centre shows that the action
    // uses the model's current position.
    body->Model()->Mat.pos = xVec3{1, 2, 3};
    EXPECT_EQ(Action<zNPCBT_SplashDamage_Action>(npc).Update(kDt), eTaskState_Complete);
    ASSERT_EQ(splashes.made.size(), 1u);
    const auto& s = splashes.made[0];
    // The source of the splash is the NPC's entity, not the NPC object.
    EXPECT_EQ(s.source, body);
    EXPECT_EQ(s.centre.z, 3.0f);
    EXPECT_EQ(s.radius, 4.0f);
    EXPECT_EQ(s.damage, 1.0f);
    EXPECT_EQ(s.away, 5.0f);
    EXPECT_EQ(s.up, 3.0f);
    EXPECT_EQ(s.hitSource, eHitSourceSPLASH_NPCSpawner);
    EXPECT_EQ(s.flags, 1u);
}

TEST_F(zNPCBTReactionActionsTest, TurretDataComesOnlyFromAGenericRecordsTurretVariant)
{
    // The generic record is handed over as the plain NPC asset that an NPC points to. Whether its
    // turret part may be read depends on the NPC's typeID, which is why the test changes that
    // below.
    const auto* turret = reinterpret_cast<const Sext::NPCAsset*>(
        Record("NPCGeneric", {{"variantType", 2},
                              {"T_QX_TurretEnemy",
                               {{"rateOfFireType", 1},
                                {"eRateOfFire_Enabled",
                                 {{"ShootCycleCount", 3}, {"ShootCycleDelay", 1.5}, {"ShootDelay", 0.25}}}}}}));
    // Starts from 7 so that the 0 expected below proves the action wrote the variable and did not
    // just skip it.
    ASSERT_TRUE(client.blackboard.Write<int>(NPC_VAR_TURRET_VARIANT_ROF_ENABLED, 7));
    npc->npcAsset = turret;
    EXPECT_EQ(Action<zNPCBT_Turret_GetVariantData_Action>(npc).Update(kDt), eTaskState_Complete);
    EXPECT_EQ(Read(NPC_VAR_TURRET_VARIANT_ROF_ENABLED), 0) << "not a generic NPC: the record is not read";

    // The record stays the same and only the type changes, so the values that now appear come from
    // the type check letting the record be read.
    npc->typeID = 240;
    Action<zNPCBT_Turret_GetVariantData_Action>(npc).Update(kDt);
    EXPECT_EQ(Read(NPC_VAR_TURRET_VARIANT_ROF_ENABLED), 1);
    EXPECT_EQ(Read(NPC_VAR_TURRET_SHOOT_CYCLE_COUNT), 3);
    EXPECT_FLOAT_EQ(ReadFloat(NPC_VAR_TURRET_SHOOT_CYCLE_DELAY), 1.5f);
    EXPECT_FLOAT_EQ(ReadFloat(NPC_VAR_TURRET_SHOOT_DELAY), 0.25f);
    // The type and the asset are put back before the fixture takes the NPC down.
    npc->typeID = 0;
    npc->npcAsset = nullptr;
}

TEST_F(zNPCBTReactionActionsTest, BlockTimesFollowTheStagesTableAndWrapItsIndex)
{
    // The factor's variable is not registered yet, so the first successful write shows the plain
    // table value.
    const uint32_t time = xStrHash("BLOCK_TIME"), index = xStrHash("BLOCK_INDEX"), factor = xStrHash("BLOCK_FACTOR");
    ASSERT_TRUE(client.blackboard.Register<float>(time, 0.0f, false));
    // Starts at 13, the last of the table's 14 entries, so a single write is enough to make the
    // index wrap to 0.
    ASSERT_TRUE(client.blackboard.Register<int>(index, 13, false));
    const json record = {{"StageCounterUID", 0x1234},
                         {"TimeVariable", time},
                         {"IndexVariable", index},
                         {"MultiplierVariable", factor},
                         {"Block", false}};
    auto& write = Action<zNPCBTWriteFennickBlockTimeAction>(npc, "Action_NPC_WriteFennickBossBlockTime", record);
    EXPECT_EQ(write.Update(kDt), eTaskState_Fail) << "no counter";

    xCounter counter(nullptr);
    // The counter is given to the action directly, so the test needs no counter in the scene under
    // the record's id.
    write.stageCounter = &counter;
    counter.count = 2;
    EXPECT_EQ(write.Update(kDt), eTaskState_Complete);
    EXPECT_FLOAT_EQ(ReadFloat(time), 1.75f);
    EXPECT_EQ(Read(index), 0) << "the 14th entry wraps";

    // A factor multiplies unless the record blocks it.
    ASSERT_TRUE(client.blackboard.Register<float>(factor, 2.0f, false));
    counter.count = 1;
    write.Update(kDt);
    // Index 0 of stage 1 gives 2.0 with the factor of 2, so the table's own value there is 1.0.
    // The index then moves on to 1.
    EXPECT_FLOAT_EQ(ReadFloat(time), 2.0f);
    EXPECT_EQ(Read(index), 1);
    // With the factor blocked, the entry at index 1 of stage 1 is written as it stands. Unblocked,
    // it would have been 3.5.
    write.block = true;
    write.Update(kDt);
    EXPECT_FLOAT_EQ(ReadFloat(time), 1.75f);

    // An index past the table starts it again; a stage outside 1 to 3 fails.
    ASSERT_TRUE(client.blackboard.Write<int>(index, 40));
    counter.count = 3;
    write.Update(kDt);
    // The index of 40 was replaced by 0 and that entry was used, which is why the index stands at
    // 1 afterwards. The factor is still blocked here, so 0.75 is the table's own value.
    EXPECT_FLOAT_EQ(ReadFloat(time), 0.75f);
    EXPECT_EQ(Read(index), 1);
    counter.count = 4;
    EXPECT_EQ(write.Update(kDt), eTaskState_Fail);
}

} // namespace zNPCBTReactionActionsTest
