// Explosive objects in a physics world the tools' records fill, with the world
// objects installed (combat's damage reaches them) and the bomb manager's real
// queue: what sets one off (a hit, a touch and its delay, a neighbour's chain,
// a blast), the radius and damage of the blast it queues, and its reset.
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zExplosiveObject.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace zExplosiveObjectTest {

using nlohmann::json;

using WorldObjectsFixture::kBoxMesh;
using WorldObjectsFixture::kBoxModel;
// No two of these values are equal, so the radius and damage of a queued blast tell whether a hit,
// a touch or a chain set it off.
constexpr float kHitRadius = 6, kHitDamage = 7, kChainDamage = 3, kTouchRadius = 8, kTouchDamage = 9;
constexpr float kTouchDelay = 1.0f;

class ExplosiveObjects : public WorldObjectsFixture::BoxWorld
{
protected:
    // The world objects are installed on top of the box world, and the bomb manager starts its
    // scene last; TearDown goes the other way round.
    void SetUp() override
    {
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        gBombManager.SceneInit();
    }
    // The queue is emptied first, since its blasts point at the objects. The objects then leave
    // the scene's list, and the global scene pointer is cleared before the box world goes.
    void TearDown() override
    {
        gBombManager.SceneReset();
        for (zExplosiveObject* object : made)
            scene.baseInfo[zExplosiveObject::kType].Remove(object);
        zWorldObjectsRemove();
        globals.sceneCur = nullptr;
        BoxWorld::TearDown();
    }

    // A solid explosive box at `at` whose chain reach and chain damage are given.
    zExplosiveObject* Make(const xVec3& at, float chainRadius, float chainDamage = kChainDamage)
    {
        // Each box takes two ids, one for its properties and one for itself. The properties are
        // recorded first so that the reference to them can be resolved when the object is
        // activated.
        const uint64_t properties = nextUid++;
        assets.Record(properties, "ExplosiveProperties",
                      {{"HitExplodeRadius", kHitRadius},
                       {"HitExplodeDamage", kHitDamage},
                       {"ChainExplodeRadius", chainRadius},
                       {"ChainExplodeDamage", chainDamage},
                       {"TouchedExplodeRadius", kTouchRadius},
                       {"TouchedExplodeDamage", kTouchDamage},
                       {"TouchedExplodeDelay", kTouchDelay}});
        const uint64_t uid = nextUid++;
        assets.Record(uid, "ExplosiveObject",
                      {{"base", {{"id", uid}, {"baseType", "ExplosiveObject"}, {"baseFlags", 1}}},
                       {"flags", 1},
                       {"Collision", 2},
                       {"Pos", {{"x", at.x}, {"y", at.y}, {"z", at.z}}},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"ExplosiveProperties", properties}});
        auto* object = xBaseCast<zExplosiveObject>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(object, nullptr) << assets.reports;
        if (!object)
            return nullptr;
        // Filed in the scene's list for its type as well as in `made`, which TearDown walks to
        // take it out again.
        scene.baseInfo[zExplosiveObject::kType].PushBack(object);
        made.push_back(object);
        object->Setup();
        return object;
    }

    // One frame of the game loop's order: the damage pass, the objects' updates,
    // the step, the resolve pass.
    void Frame(float dt)
    {
        // A blast takes two frames to do harm: an update queues it, the resolve pass after the
        // step turns it into damages, and the damage pass at the start of the next frame deals
        // them.
        gBombManager.UpdateInUpdate();
        for (zExplosiveObject* object : made)
            object->Update(&scene, dt);
        xHavok_UpdateSimWorld(dt);
        gBombManager.UpdateInHavok();
    }

    // The blasts queued since the last resolve pass, as (source, radius, damage).
    struct Blast
    {
        xBase* source;
        float radius;
        float damage;
    };
    // Must be read before UpdateInHavok, which uses the queue up. That is why the tests run the
    // damage pass and the update by hand when they want to look at a blast, and use Frame
    // elsewhere.
    static std::vector<Blast> Queued()
    {
        std::vector<Blast> out;
        for (uint32_t i = 0; i < gBombManager.PendingBombs(); ++i)
        {
            const zBombInfo& b = gBombManager.PendingBomb(i);
            out.push_back({b.fromEnt, b.sphere.r, b.obj_damage});
        }
        return out;
    }

    static void SetProperty(zExplosiveObject* object, uint64_t property)
    {
        // Setup has already put both properties on the body, as the first test checks, so this
        // only changes the value to 1, the way a touch or hit is reported through the body.
        xEntFirstBody(object)->editProperty(property, hkpPropertyValue{1});
    }

    std::vector<zExplosiveObject*> made;
    uint64_t nextUid = 0x9000;
};

TEST_F(ExplosiveObjects, AHitExplodesAtTheNextUpdateHidingAndDisablingTheObjectAndResetBringsItBack)
{
    zExplosiveObject* crate = Make({0, 0, 0}, 2);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(xEntFirstBody(crate), nullptr);
    EXPECT_TRUE(xEntFirstBody(crate)->hasProperty(zExplosiveObject::kPropertyTouched));
    EXPECT_TRUE(xEntFirstBody(crate)->hasProperty(zExplosiveObject::kPropertyHit));
    // The hit only marks the crate. The blast is queued by the next Update, so the crate is still
    // alive on the following line.
    zEntEvent(nullptr, crate, zCombatEvent_Hit, nullptr);
    EXPECT_TRUE(crate->alive) << "the update explodes it";
    gBombManager.UpdateInUpdate();
    crate->Update(&scene, 0.1f);
    const std::vector<Blast> blasts = Queued();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].source, crate);
    EXPECT_FLOAT_EQ(blasts[0].radius, kHitRadius);
    EXPECT_FLOAT_EQ(blasts[0].damage, kHitDamage);
    EXPECT_EQ(gBombManager.PendingBomb(0).hitSource, Sext::eHitSource::eHitSourceEXPLOSION);
    EXPECT_FLOAT_EQ(gBombManager.PendingBomb(0).awayKnockback, 5);
    EXPECT_FLOAT_EQ(gBombManager.PendingBomb(0).upKnockback, 3);
    EXPECT_FALSE(crate->alive);
    EXPECT_FALSE(xBaseIsEnabled(crate));
    EXPECT_FALSE(crate->flags & 0x01) << "hidden";

    // Forced, because the explosion left the crate disabled.
    zEntEvent(nullptr, 0, crate, eEventReset, nullptr, FE_YES);
    EXPECT_TRUE(crate->alive);
    EXPECT_FALSE(crate->timerRunning);
    // -1 means that no chain is pending; 0 would be a delay that has run out.
    EXPECT_FLOAT_EQ(crate->chainExplodeDelayTimer, -1);
    EXPECT_FLOAT_EQ(crate->explosionTimer, kTouchDelay);
    EXPECT_TRUE(crate->flags & 0x01) << "shown";
}

TEST_F(ExplosiveObjects, ATouchExplodesAfterItsDelayUnlessAHitComesFirst)
{
    // Both have a chain reach of 0 and stand 20 apart, beyond the hit blast's radius of 6, so
    // neither can set the other off.
    zExplosiveObject* touched = Make({0, 0, 0}, 0);
    zExplosiveObject* hitLater = Make({20, 0, 0}, 0);
    ASSERT_TRUE(touched && hitLater);
    SetProperty(touched, zExplosiveObject::kPropertyTouched);
    SetProperty(hitLater, zExplosiveObject::kPropertyTouched);
    Frame(0.25f);
    EXPECT_TRUE(touched->timerRunning);
    // The update puts the property back to 0 as it starts the timer, so one touch is not taken for
    // a new one in every frame.
    EXPECT_EQ(xEntFirstBody(touched)->getProperty(zExplosiveObject::kPropertyTouched).getInt(), 0) << "consumed";
    // A hit through the body's property before the delay is out.
    SetProperty(hitLater, zExplosiveObject::kPropertyHit);
    gBombManager.UpdateInUpdate();
    for (zExplosiveObject* object : made)
        object->Update(&scene, 0.25f);
    // Both timers are running by now, yet only the second object has exploded, and with the hit
    // values: a hit does not wait for the touch delay.
    std::vector<Blast> blasts = Queued();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].source, hitLater);
    EXPECT_FLOAT_EQ(blasts[0].radius, kHitRadius);
    EXPECT_FLOAT_EQ(blasts[0].damage, kHitDamage);
    xHavok_UpdateSimWorld(0.25f);
    gBombManager.UpdateInHavok();

    // The timer started at the touch's update: 0.25 s left after two more
    // updates, gone at the third.
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_TRUE(touched->alive);
    // The update that starts the timer takes nothing off it. The three after it bring 1 down to
    // 0.75, 0.5 and 0.25, and the next one reaches 0.
    EXPECT_FLOAT_EQ(touched->explosionTimer, 0.25f);
    gBombManager.UpdateInUpdate();
    touched->Update(&scene, 0.25f);
    blasts = Queued();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].source, touched);
    EXPECT_FLOAT_EQ(blasts[0].radius, kTouchRadius);
    EXPECT_FLOAT_EQ(blasts[0].damage, kTouchDamage);
    EXPECT_FALSE(touched->alive);
}

TEST_F(ExplosiveObjects, ANeighbourWithinItsChainReachExplodesHalfASecondLaterWithItsChainValues)
{
    struct Case
    {
        float chainRadius;
        float chainDamage;
        bool chained;
        float dealt;
    };
    // The neighbour stands 3 units away. Its own reach decides, not the radius of the object that
    // explodes: 4 covers the distance and 2 does not.
    for (const Case& c : {Case{4, 2.9f, true, 2}, Case{2, 2.9f, false, 0}})
    {
        // The reach also sets where the pair stands, near x = 400 or x = 200, so objects left over
        // from the first case are far from the second.
        zExplosiveObject* first = Make({100 * c.chainRadius, 0, 0}, 0);
        zExplosiveObject* second = Make({100 * c.chainRadius + 3, 0, 0}, c.chainRadius, c.chainDamage);
        ASSERT_TRUE(first && second);
        first->Explode(kHitRadius, kHitDamage);
        EXPECT_FLOAT_EQ(second->chainExplodeDelayTimer, c.chained ? 0.5f : -1.0f) << "reach " << c.chainRadius;
        // Throws away the first object's own blast. Its radius of 6 would cover the neighbour 3
        // units away and set it off as damage, hiding what the chain does.
        gBombManager.SceneReset();
        // Steps of 1/8 s: the chain is due at the fourth.
        for (int i = 0; i < 3; ++i)
            Frame(0.125f);
        EXPECT_TRUE(second->alive);
        gBombManager.UpdateInUpdate();
        second->Update(&scene, 0.125f);
        const std::vector<Blast> blasts = Queued();
        EXPECT_EQ(second->alive, !c.chained);
        if (c.chained)
        {
            ASSERT_EQ(blasts.size(), 1u);
            EXPECT_FLOAT_EQ(blasts[0].radius, c.chainRadius);
            EXPECT_FLOAT_EQ(blasts[0].damage, c.dealt) << "truncated to whole hit points";
        }
        else
            EXPECT_TRUE(blasts.empty());
        gBombManager.SceneReset();
    }
}

TEST_F(ExplosiveObjects, ABlastExplodesOneInTheSameDamagePassAndItsOwnBlastFollows)
{
    zExplosiveObject* crate = Make({0, 0, 0}, 5);
    ASSERT_NE(crate, nullptr);
    // The blast's centre is 2 units from the crate and its radius is 3, so it reaches the crate.
    // Its damage of 1 differs from the crate's chain damage of 3, which keeps the two blasts apart
    // below.
    sphere_damage(nullptr, {0, 0, 2}, 3, 1, 0, 0, Sext::eHitSource::eHitSourceEXPLOSION, zHT_GENERAL, 0, nullptr);
    // The frame's damage pass runs before anything is due. The blast is resolved only at the end
    // of the frame, which leaves one damage waiting for the next pass.
    Frame(1.0f / 60);
    ASSERT_EQ(gBombManager.PendingDamages(), 1u) << "the blast found the crate";
    gBombManager.UpdateInUpdate();
    EXPECT_FALSE(crate->alive) << "exploded inside the damage pass";
    const std::vector<Blast> blasts = Queued();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].source, crate);
    // A crate set off by an explosion answers with its chain values, 5 and 3, and not with the 6
    // and 7 of a plain hit.
    EXPECT_FLOAT_EQ(blasts[0].radius, 5);
    EXPECT_FLOAT_EQ(blasts[0].damage, kChainDamage);
    // A plain hit after that does not set it off again.
    zEntEvent(nullptr, 0, crate, zCombatEvent_Hit, nullptr, FE_YES);
    // The event is forced past the disabled state, so it is the dead crate itself that declines
    // the hit.
    EXPECT_FALSE(crate->shouldExplodeHit);
}

} // namespace zExplosiveObjectTest
