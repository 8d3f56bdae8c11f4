// Projectile spawners in a physics world the tools' records fill: the rate's
// launches at 60 Hz and several queued by a long frame, the live limit, a
// spawn point blocked by a player's phantom (not by another spawner's),
// rates of 0 or less that launch nothing, the aimed requests (to hit a
// target after a time, toward a target, none for the spawner's own
// direction), a shape trigger holding the spawner while its projectile is
// inside, the events and the state dump.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zGame.h"
#include "Game/Services/zGameServices.h"
#include "Game/WorldObjects/zProjectile.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Game/WorldObjects/zProjectileSpawner.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Projectiles.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zProjectileSpawnerTest {

using nlohmann::json;

// Uids are the keys under which records are written and activated. Tests that need more spawners
// take kSpawner + 1 and kSpawner + 2, so the uids just after 0xD100 must stay free for them.
constexpr uint64_t kBall = 0xD000, kShortBall = 0xD001, kSpawner = 0xD100, kTarget = 0xD200, kEffect = 0xD300;
// At this step the default rate of 2 a second has a period of 30 frames, the number the frame
// counts in the tests are worked out from.
constexpr float kFrame = 1.0f / 60.0f;

// Comparing the length of the difference with 0 lets one EXPECT_NEAR check three components under
// a single tolerance.
float Gap(const xVec3& a, const xVec3& b)
{
    return (a - b).length();
}

// Fixture for spawners whose records are written as JSON and activated like game assets. The tests
// make a spawner with Make, step the world with Frame, and read the result from the projectile
// manager's list of kind 0, from the spawner's own counters and from what the effect pool noted.
class ProjectileSpawners : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        g_game.effectSpawns = &pool;
        gGameMode = eGameMode_Game;
        gProjectileManager.ScenePostInit();
        // Without gravity a ball keeps its launch velocity, so it can be compared with exact
        // numbers after many frames. The arc test turns gravity on again for itself.
        xHavok_SetGravity(hkVector4(0, 0, 0));
        // The infinite ball stays alive unless the manager is reset, which keeps the live counts
        // easy to predict. The short one goes after half a second, for the test that needs a place
        // to come free.
        Ball(kBall, {{"lifetimeType", "e_Lifetime_Infinite"}});
        Ball(kShortBall, {{"lifetimeType", "e_Lifetime_Finite"}, {"Finite", {{"lifetime", 0.5}}}});
        assets.Record(kEffect, "FXSpawn", {{"base", {{"id", kEffect}, {"baseFlags", 1}}}});
        effect = xBaseFromEntity(assets.Activate<World::Entity>(kEffect));
        ASSERT_NE(effect, nullptr) << assets.reports;
    }
    // Projectiles go first, then the phantoms, and the base world last, because the phantoms have
    // to be taken out of a world that still exists.
    void TearDown() override
    {
        gProjectileManager.SceneExit();
        // The reference taken in PlayerPhantom keeps the phantom valid while it leaves the world,
        // so it is given back after the removal and not before.
        for (hkpSimpleShapePhantom* phantom : phantoms)
        {
            xHavok_RemoveFromSimWorld(phantom);
            phantom->removeReference();
        }
        // The pool is a member of the fixture and dies with it, so the global must not go on
        // pointing at it.
        g_game.effectSpawns = g_gameStandIns.effectSpawns;
        BoxWorld::TearDown();
    }

    void Ball(uint64_t uid, const json& more)
    {
        // The asset's launch speed of 7 differs from the 60 that Make gives a spawner, so a
        // measured velocity tells which of the two speeds a launch used.
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"ProjectilePhysicsData", {{"mass", 1.0}, {"friction", 0.0}, {"elasticity", 0.0}}},
                       {"projectileUnion", {{"type", "eProjectileType_Default"}}},
                       {"launchSpeed", 7.0},
                       {"explosionType", "e_Explosion_NeverExplodes"}};
        // A merge patch goes into nested objects: a patch with one field of an inner object
        // replaces that field and keeps its neighbours, while a null would remove the key.
        record.merge_patch(more);
        assets.Record(uid, "ProjectileAsset", record);
    }

    // A spawner at (0, 5, 0) launching balls along +z at 60 (clear of its
    // spawn point within a frame), its record's fields merged over by `more`.
    zProjectileSpawner* Make(const json& more, uint64_t uid = kSpawner)
    {
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"SpawnPosition", {{"x", 0}, {"y", 5}, {"z", 0}}},
                       {"ProjectileVelocity", 60.0},
                       {"SpawnRate", 2.0},
                       {"MaxNumActiveProjectiles", 10},
                       {"ProjectileAsset", kBall},
                       {"DefaultOn", true}};
        record.merge_patch(more);
        assets.Record(uid, "ProjectileSpawner", record);
        auto* spawner = assets.Activate<zProjectileSpawner>(uid);
        // An ASSERT cannot be used in a function that returns a value, so a failed activation is
        // reported here and the null still reaches the caller.
        EXPECT_NE(spawner, nullptr) << assets.reports;
        return spawner;
    }

    // One frame as the game runs it: the spawners' updates, the projectiles'
    // step, the physics step.
    void Frame(std::vector<zProjectileSpawner*> spawners, float dt = kFrame)
    {
        // Just the spawners passed in are updated, so a test can leave one standing still. A dt of
        // 0 is allowed too: it gives a spawner a chance to launch without any time passing.
        for (zProjectileSpawner* spawner : spawners)
            spawner->Update(dt);
        gProjectileManager.Timestep(dt);
        xHavok_UpdateSimWorld(dt);
    }

    // The newest live projectile of the default kind, or null.
    static zProjectile* Newest() { return gProjectileManager.projectiles[0]; }
    // Both ball assets are of the default kind, which is list 0, so this counts the balls of every
    // spawner in the test together.
    static int Live() { return gProjectileManager.GetNumActiveProjectiles(0); }
    static xVec3 Velocity(const zProjectile* p)
    {
        xVec3 v{};
        p->physicsEntity.GetVelocity(&v);
        return v;
    }

    // A capsule phantom on the players' layer standing where a player would.
    hkpSimpleShapePhantom* PlayerPhantom(const xVec3& at)
    {
        // The segment's ends lie 0.5 from the centre and the radius is 0.4, so the capsule reaches
        // 0.9 up and down. Placed at y 5.2 it covers 4.3 to 6.1, with the spawn point at y 5
        // inside.
        auto* capsule = new hkpCapsuleShape(hkVector4(0, -0.5f, 0), hkVector4(0, 0.5f, 0), 0.4f);
        hkTransform t;
        t.setIdentity();
        t.setOrigin(hkVector4(at.x, at.y, at.z));
        auto* phantom = new hkpSimpleShapePhantom(capsule, t, ePlayerLayer);
        // The phantom holds its own reference to the shape, so the one from new is dropped here
        // and the shape goes when the phantom does.
        capsule->removeReference();
        // This reference belongs to the fixture and is paired with the removeReference in
        // TearDown.
        phantom->addReference();
        xHavok_AddToSimWorld(phantom);
        phantoms.push_back(phantom);
        return phantom;
    }

    // Sends the spawner a launch request as the game's data would: the aim is written as a
    // SpawnProjectile record by the tools, and its bytes become the event's parameter block.
    void Request(zProjectileSpawner* spawner, const json& aim)
    {
        const std::vector<uint8_t> bytes =
            Tools::WriteRecord(*Schema::FindRecordType("SpawnProjectile"), {{"aimUnion", aim}});
        // The event takes a pointer to non-const data, so it gets a copy that may be written to.
        // The copy lives until the call returns.
        std::vector<uint8_t> block(bytes);
        zEntEvent(nullptr, 0, spawner, kEventSpawnProjectile, reinterpret_cast<Sext::EventAny*>(block.data()),
                  uint32_t(block.size()), FE_NO);
    }

    // Effect pool that starts nothing and keeps a note of who asked for a spawn and of what was
    // started where.
    class Pool : public zGameEffectSpawnsStandIn
    {
    public:
        // Each caller gets the same slot. That is enough here, since the pool never looks inside
        // it and the tests compare the notes, not the slots.
        FX::zFXSpawn* GetNewPoolSpawnPoint(const char* user) override
        {
            users.push_back(user);
            return reinterpret_cast<FX::zFXSpawn*>(&slot);
        }
        void InitSpawnAt(FX::zFXSpawn*, xBase* script, const xMat4x3& at, bool autoReturn) override
        {
            started.push_back({script, at.pos, autoReturn});
        }
        struct Start
        {
            xBase* script;
            xVec3 at;
            bool autoReturn;
        };
        std::vector<std::string> users;
        std::vector<Start> started;
        // Raw aligned storage whose address serves as a non-null effect spawn.
        alignas(16) unsigned char slot[16] = {};
    };
    Pool pool;
    // The activated effect record as a base object, compared with the script that the pool was
    // told to start.
    xBase* effect = nullptr;
    std::vector<hkpSimpleShapePhantom*> phantoms;
};

TEST_F(ProjectileSpawners, RateTwoAt60HzLaunchesEveryHalfSecondAlongItsTurnedDirection)
{
    // Yaw a quarter turn: +z turns to +x.
    zProjectileSpawner* spawner = Make({{"LaunchVector", {{"yaw", 1.5707964}}}, {"VFXSpawn", kEffect}});
    ASSERT_NE(spawner, nullptr);
    EXPECT_NEAR(Gap(spawner->launchVector, {60, 0, 0}), 0.0f, 1e-3f);
    std::vector<int> launchFrames;
    // 150 frames are 2.5 seconds, or five periods of half a second, hence five launches 30 frames
    // apart.
    for (int frame = 1; frame <= 150; ++frame)
    {
        const int before = Live();
        Frame({spawner});
        if (Live() > before)
            launchFrames.push_back(frame);
    }
    ASSERT_EQ(launchFrames.size(), 5u);
    for (size_t i = 1; i < launchFrames.size(); ++i)
        EXPECT_EQ(launchFrames[i] - launchFrames[i - 1], 30) << "launch " << i;
    EXPECT_LE(launchFrames[0], 31);
    // The ball has no end to its lifetime, so none has left the count and it equals the number
    // launched.
    EXPECT_EQ(spawner->numSpawnedActive, 5u) << "its own, counted by the manager's launch events";
    EXPECT_EQ(Newest()->owner, spawner);
    EXPECT_NEAR(Gap(Velocity(Newest()), {60, 0, 0}), 0.0f, 0.01f);
    // Each launch played the effect at the spawn point, self-returning.
    ASSERT_EQ(pool.started.size(), 5u);
    EXPECT_EQ(pool.started[0].script, effect);
    EXPECT_NEAR(Gap(pool.started[0].at, {0, 5, 0}), 0.0f, 1e-6f);
    EXPECT_TRUE(pool.started[0].autoReturn);
    EXPECT_EQ(pool.users[0], "ProjectileSpawner");
}

TEST_F(ProjectileSpawners, ALongFrameQueuesSeveralAndTheyLeaveOneAFrame)
{
    zProjectileSpawner* spawner = Make(json::object());
    // At 2 a second the period is 0.5. Out of 1.7 seconds come three periods, 1.5 in all, and the
    // remaining 0.2 stays in elapsedTime for the next launch.
    Frame({spawner}, 1.7f); // three periods: three queued, one launched
    EXPECT_EQ(Live(), 1);
    EXPECT_EQ(spawner->numQueued, 2u);
    EXPECT_NEAR(spawner->elapsedTime, 0.2f, 1e-5f);
    // No time passes in these frames, so each launch comes from the queue alone, one per update: 2
    // waiting, then 1, then 0.
    Frame({spawner}, 0.0f);
    EXPECT_EQ(Live(), 2);
    Frame({spawner}, 0.0f);
    EXPECT_EQ(Live(), 3);
    EXPECT_EQ(spawner->numQueued, 0u);
    // With the queue empty and no time added, one more update must change nothing.
    Frame({spawner}, 0.0f);
    EXPECT_EQ(Live(), 3);
}

TEST_F(ProjectileSpawners, AtItsLiveLimitTheNextWaitsForACleanup)
{
    // A rate of 10 makes the period six frames, so three balls are out after about 18 frames, well
    // before the first one's 30 frames of life are over. The limit is therefore what holds back
    // the fourth.
    zProjectileSpawner* spawner =
        Make({{"SpawnRate", 10.0}, {"MaxNumActiveProjectiles", 3}, {"ProjectileAsset", kShortBall}});
    int most = 0, firstGone = 0, fourth = 0;
    for (int frame = 1; frame <= 80; ++frame)
    {
        Frame({spawner});
        most = std::max(most, Live());
        // Ids count up from 1 and nextProjectileID is the one to be given next. Above 1 it shows
        // that the first ball was launched, so failing to find id 1 then means it has been removed
        // and not that it is still to come.
        if (!firstGone && gProjectileManager.nextProjectileID > 1 && !gProjectileManager.FindProjectileFromID(1))
            firstGone = frame;
        // A next id of 5 means that number 4 has just been given out.
        if (!fourth && gProjectileManager.nextProjectileID == 5)
            fourth = frame;
        // Checked each frame, because the spawner's count must fall with a removal as well as rise
        // with a launch. If it drifted from the live number, the limit would let through too many
        // or too few.
        EXPECT_EQ(spawner->numSpawnedActive, uint32_t(Live())) << "frame " << frame;
    }
    EXPECT_EQ(most, 3) << "never more than three alive";
    ASSERT_GT(firstGone, 30) << "the first lives half a second";
    EXPECT_GT(fourth, firstGone) << "the fourth waits for the first's cleanup";
    // A period is six frames, and one more is allowed for rounding.
    EXPECT_LE(fourth, firstGone + 7) << "then follows within a period";
}

TEST_F(ProjectileSpawners, APlayerInTheSpawnPointFreezesItButAnotherSpawnersPhantomDoesNot)
{
    zProjectileSpawner* spawner = Make(json::object());
    zProjectileSpawner* neighbour = Make({{"SpawnRate", 0.0}}, kSpawner + 1); // same point, off
    ASSERT_NE(neighbour->spawnPhantom, nullptr);
    // Twenty frames are a third of a second, short of the half second period, so the time is seen
    // growing with no launch to take from it.
    for (int i = 0; i < 20; ++i)
        Frame({spawner, neighbour});
    EXPECT_NEAR(spawner->elapsedTime, 20 * kFrame, 1e-4f) << "the neighbour's phantom does not block";

    hkpSimpleShapePhantom* player = PlayerPhantom({0, 5.2f, 0});
    Frame({spawner, neighbour}); // the overlap is seen after a step
    // Read after the frame in which the overlap is first seen, since the time may still have moved
    // on during that frame.
    const float frozen = spawner->elapsedTime;
    // A whole second is two periods: a spawner that kept counting would have launched twice by
    // now.
    for (int i = 0; i < 60; ++i)
        Frame({spawner, neighbour});
    EXPECT_FLOAT_EQ(spawner->elapsedTime, frozen);
    EXPECT_EQ(Live(), 0);

    hkTransform away;
    away.setIdentity();
    away.setOrigin(hkVector4(10, 5, 10));
    player->setTransform(away);
    // The time goes on from where it froze, about 20 frames in. With 30 more it passes the period
    // of 30 once and stops short of 60, so exactly one ball is out.
    for (int i = 0; i < 30; ++i)
        Frame({spawner, neighbour});
    EXPECT_EQ(Live(), 1) << "launching again once the player stepped away";
    EXPECT_EQ(neighbour->numSpawnedActive, 0u);
}

TEST_F(ProjectileSpawners, ARateOfZeroOrLessOrNoNumberLaunchesNothing)
{
    // NaN gives false in every ordered comparison, so a check written as rate <= 0 would let it
    // through. It needs its own case beside zero and a negative rate.
    const float rates[] = {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
    uint64_t uid = kSpawner;
    for (float rate : rates)
    {
        SCOPED_TRACE(rate);
        // The uid's offset spreads the three spawners along x at 0, 3 and 6. The patch names just
        // x, so y stays 5 and z stays 0.
        zProjectileSpawner* spawner = Make({{"SpawnRate", rate}, {"SpawnPosition", {{"x", float(uid - kSpawner) * 3}}}},
                                           uid);
        ++uid;
        // The spawners are updated without the manager or the physics, as nothing is expected to
        // be in flight.
        for (int i = 0; i < 60; ++i)
            spawner->Update(kFrame);
        // The time must stay at zero too. Time saved up at such a rate would have no period to be
        // divided into.
        EXPECT_EQ(spawner->elapsedTime, 0.0f);
        EXPECT_EQ(spawner->numQueued, 0u);
        EXPECT_EQ(Live(), 0);
    }
}

TEST_F(ProjectileSpawners, ARateTooLargeForItsPeriodToCountLaunchesOneAFrame)
{
    // 1/rate is lost against the elapsed time: the count would never end.
    zProjectileSpawner* spawner = Make({{"SpawnRate", 1e30}});
    // A float near 1/60 has steps of about 2e-9, so taking away a period of 1e-30 leaves it
    // unchanged. The spawner has to settle for one launch an update and must leave no queue
    // behind.
    for (int i = 1; i <= 3; ++i)
    {
        Frame({spawner});
        EXPECT_EQ(Live(), i);
        EXPECT_EQ(spawner->numQueued, 0u);
    }
}

TEST_F(ProjectileSpawners, ARequestToHitATargetInOneSecondArcsOntoIt)
{
    // SetUp switched gravity off, and the arc needs it.
    xHavok_SetGravity(hkVector4(0, -9.8f, 0));
    zEntSimpleObj* target = SimpleBox(kTarget, {{"Pos", {{"x", 6}, {"y", 5}, {"z", 0}}}});
    ASSERT_NE(target, nullptr);
    // The ball has to reach the target's centre, so the target must not stop it at its surface.
    zEntEvent(nullptr, target, eEventCollisionOff, nullptr);
    // With a rate of 0 the spawner launches nothing by itself, so the one live ball is the answer
    // to the request.
    zProjectileSpawner* spawner = Make({{"SpawnRate", 0.0}});
    Request(spawner, {{"type", "HitTargetWidget"}, {"_HitTargetWidget", {{"targetWidgetID", kTarget}, {"time", 1.0}}}});
    ASSERT_EQ(Live(), 1);
    zProjectile* ball = Newest();
    // The target is 6 away at the same height. In one second that takes 6 along x, and 9.8 * 1 / 2
    // = 4.9 upwards to come back to the starting height.
    EXPECT_NEAR(Gap(Velocity(ball), {6, 4.9f, 0}), 0.0f, 1e-3f);
    // The physics steps a frame at a time (the arc's height trails the exact
    // one by g dt t / 2, 0.08 after a second) and takes the ball on from the
    // frame after its launch.
    int frames = 0;
    // The small margin keeps a position rounded to just under 6 from costing another frame, and
    // the cap of 90 ends the loop if the ball never gets there.
    while (ball->GetPos().x < 6.0f - 1e-3f && frames < 90)
    {
        Frame({spawner});
        ++frames;
    }
    const xVec3 at = ball->GetPos();
    EXPECT_LE(frames, 61) << "a second of flight";
    EXPECT_NEAR(Gap(at, {6, 5, 0}), 0.0f, 0.1f) << at.x << ", " << at.y << ", " << at.z;
}

TEST_F(ProjectileSpawners, AimedRequestsByKindAndTarget)
{
    // The target is 8 straight ahead at the spawner's own height, so a direct shot points along +z
    // alone.
    zEntSimpleObj* target = SimpleBox(kTarget, {{"Pos", {{"x", 0}, {"y", 5}, {"z", 8}}}});
    ASSERT_NE(target, nullptr);
    zEntEvent(nullptr, target, eEventCollisionOff, nullptr);
    zProjectileSpawner* spawner = Make({{"SpawnRate", 0.0}, {"MaxNumActiveProjectiles", 10}});
    // Where nothing is launched the velocity is left empty and is not compared. The expected speed
    // of 7 is the ball asset's, not the spawner's 60.
    const struct
    {
        const char* what;
        json aim;
        bool launches;
        xVec3 velocity;
    } cases[] = {
        {"toward the target at the asset's speed",
         {{"type", "InDirectionToTarget"}, {"_InDirectionToTarget", {{"targetWidgetID", kTarget}}}}, true, {0, 0, 7}},
        {"a time of 0 reaches nowhere: toward the target at the asset's speed",
         {{"type", "HitTargetWidget"}, {"_HitTargetWidget", {{"targetWidgetID", kTarget}, {"time", 0.0}}}}, true,
         {0, 0, 7}},
        {"a negative time likewise",
         {{"type", "HitTargetWidget"}, {"_HitTargetWidget", {{"targetWidgetID", kTarget}, {"time", -1.0}}}}, true,
         {0, 0, 7}},
        {"the spawner's own direction is no request", {{"type", "InDirectionOfSpawner"}}, false, {}},
        {"an unknown kind", {{"type", 7}}, false, {}},
        {"no such target",
         {{"type", "InDirectionToTarget"}, {"_InDirectionToTarget", {{"targetWidgetID", 0xBAD}}}}, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        gProjectileManager.SceneReset();
        // The manager's reset tells no owner that its projectiles are gone, so the spawner's count
        // is cleared by hand. Otherwise it would climb from case to case.
        spawner->numSpawnedActive = 0;
        Request(spawner, c.aim);
        ASSERT_EQ(Live(), c.launches ? 1 : 0);
        if (c.launches)
        {
            EXPECT_NEAR(Gap(Velocity(Newest()), c.velocity), 0.0f, 1e-3f);
        }
    }
    // At the live limit a request launches nothing either.
    spawner->numSpawnedActive = 10;
    gProjectileManager.SceneReset();
    Request(spawner, cases[0].aim);
    EXPECT_EQ(Live(), 0);
}

TEST_F(ProjectileSpawners, EventsSwitchItAndItsPhantomGoesAtTheScenesEnd)
{
    zProjectileSpawner* spawner = Make({{"DefaultOn", false}});
    EXPECT_FALSE(spawner->isOn);
    for (int i = 0; i < 60; ++i)
        Frame({spawner});
    EXPECT_EQ(Live(), 0) << "off";
    // Twenty frames after the start event the time is about 0.33, which shows the spawner counting
    // again before its first launch is due.
    zEntEvent(nullptr, spawner, kEventSpawnerStart, nullptr);
    for (int i = 0; i < 20; ++i)
        Frame({spawner});
    EXPECT_GT(spawner->elapsedTime, 0.3f);
    zEntEvent(nullptr, spawner, kEventSpawnerStop, nullptr);
    EXPECT_FALSE(spawner->isOn);
    // Stopping throws away the time counted so far, so a later start begins a full period.
    EXPECT_EQ(spawner->elapsedTime, 0.0f);

    zEntEvent(nullptr, spawner, eEventSceneEnd, nullptr);
    EXPECT_EQ(spawner->spawnPhantom, nullptr);
    // With the phantom gone there is nothing to test the point with, and the answer must be "not
    // blocked" instead of a read through null.
    EXPECT_FALSE(spawner->SpawnPointBlocked());
    // A made-up count, so that the zero after the reset can be told from one that was there
    // before.
    spawner->numSpawnedActive = 4;
    zEntEvent(nullptr, spawner, eEventReset, nullptr);
    ASSERT_NE(spawner->spawnPhantom, nullptr) << "made again by the reset";
    EXPECT_NE(spawner->spawnPhantom->getWorld(), nullptr);
    EXPECT_TRUE(spawner->spawnPhantom->hasProperty(kHavokPropertyTrigger));
    EXPECT_EQ(spawner->numSpawnedActive, 0u);
    EXPECT_FALSE(spawner->isOn) << "as the record says";
    // A removal after the reset's zero leaves the count at zero.
    zEntEvent(nullptr, spawner, kEventProjectileRemoved, nullptr);
    // The removal event lowers the count, and it must stop at zero: the projectile it reports may
    // have been launched before the reset.
    EXPECT_EQ(spawner->numSpawnedActive, 0u);
}

TEST_F(ProjectileSpawners, AShapeTriggerHoldsTheSpawnerWhileOneOfItsProjectilesIsInside)
{
    // A sphere 6 along the line of fire; the ball flies at 6 a second.
    constexpr uint64_t kTrigger = 0xD400;
    assets.Record(kTrigger, "TriggerOG",
                  {{"base", {{"id", kTrigger}, {"baseFlags", 1}}},
                   {"subtype", "Sphere"},
                   {"Sphere", {{"Center", {{"x", 0}, {"y", 5}, {"z", 6}}}, {"Radius", 1.5}}}});
    auto* trigger = assets.Activate<zTrigger>(kTrigger);
    ASSERT_NE(trigger, nullptr) << assets.reports;
    zProjectileSpawner* spawner = Make({{"ProjectileVelocity", 6.0}, {"SpawnRate", 0.1}});
    // A second spawner with no projectile of its own, to show that the trigger query looks at who
    // launched the ball and not just at whether one is inside.
    zProjectileSpawner* other = Make({{"SpawnRate", 0.0}, {"SpawnPosition", {{"x", 5}}}}, kSpawner + 1);
    // At a rate of 0.1 the period is 10 seconds, so this time is enough for an immediate launch,
    // and the next one lies far beyond the 120 frames of the loop.
    spawner->elapsedTime = 10.0f; // launches at its first update
    std::vector<bool> inside;
    for (int frame = 0; frame < 120; ++frame)
    {
        Frame({spawner, other});
        inside.push_back(gProjectileManager.InEntityTrigger(spawner, trigger));
        EXPECT_FALSE(gProjectileManager.InEntityTrigger(other, trigger)) << "not its projectile";
    }
    // With a single ball out, each sample in the list is about that ball.
    ASSERT_EQ(Live(), 1);
    // Inside from z 4.5 to 7.5: a tenth a frame, from about frame 45 to 75.
    EXPECT_FALSE(inside[40]);
    // The samples are taken several frames away from the crossings at about 45 and 75, so a shift
    // of a frame or two does not decide the result.
    EXPECT_TRUE(inside[50]);
    EXPECT_TRUE(inside[70]);
    EXPECT_FALSE(inside[85]);
}

TEST_F(ProjectileSpawners, TheStateDumpGivesEachSpawnersSwitchCountsAndTime)
{
    zProjectileSpawner* spawner = Make(json::object());
    // This spawner is not updated below, yet it must be listed: the dump goes by the spawners the
    // manager knows of, not by those that ran.
    Make({{"DefaultOn", false}, {"SpawnPosition", {{"x", 4}}}}, kSpawner + 1);
    for (int i = 0; i < 40; ++i)
        Frame({spawner});
    System::JsonWriter writer;
    gProjectileManager.DumpState(writer);
    const json dump = json::parse(writer.Text());
    ASSERT_EQ(dump["spawners"].size(), 2u);
    const json& first = dump["spawners"][0];
    EXPECT_EQ(first["uid"], "0xD100");
    EXPECT_EQ(first["isOn"], true);
    EXPECT_EQ(first["numSpawnedActive"], 1);
    EXPECT_EQ(first["numQueued"], 0);
    // Of the 40 frames 30 went into the one launch, and 10 are left over.
    EXPECT_NEAR(first["elapsedTime"].get<float>(), 10 * kFrame, 1e-4f);
    EXPECT_EQ(dump["spawners"][1]["isOn"], false);
}

} // namespace zProjectileSpawnerTest
