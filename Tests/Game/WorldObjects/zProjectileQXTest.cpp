// Pucks in a real physics world: flat flight, the appear delay, spawning clear
// of their launcher and of each other, the bounce on a floor with the
// 60-degree rule, the homing cones and the pick of a homing target; clarinet
// notes steering at the first player and hurting the player they touch.
#include "Engine/Physics/HavokWorld.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zViewport.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zProjectileLaunchData.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Game/WorldObjects/zProjectileQX.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/Game/WorldObjects/PuckWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

namespace zProjectileQXTest {

using nlohmann::json;

// Simulation step of one sixtieth of a second. The frame counts in the tests below are times in
// disguise: 30 frames are half a second, 60 are one second.
constexpr float kFrame = 1.0f / 60.0f;
using WorldObjectsFixture::kPowerPuck;
using WorldObjectsFixture::kPuck;

// The half angles are in degrees, measured from the axis of the cone, so a 5 degree entry opens 10
// degrees in all. HomingHalfAngle and zProjectileRandomIndex need no physics world, hence a plain
// TEST without a fixture.
TEST(PuckHoming, ConesByPuckTypeAndTheRandomPickStaysInTheList)
{
    using P = zProjectileQXPuck;
    EXPECT_FLOAT_EQ(P::HomingHalfAngle(P::PLAYER_PUCK), 5.0f);
    EXPECT_FLOAT_EQ(P::HomingHalfAngle(P::PLAYER_TUMBELBUFF_PUCK), 11.54f);
    EXPECT_FLOAT_EQ(P::HomingHalfAngle(P::PLAYER_POWERUP_PUCK), 17.5f);
    EXPECT_FLOAT_EQ(P::HomingHalfAngle(P::TURRET_PUCK), 17.5f);
    EXPECT_FLOAT_EQ(P::kHomingLength, 15.0f);
    // The constant is kept in radians per second, unlike the cone angles above. The shortened pi
    // in the conversion is why this line allows a small error.
    EXPECT_NEAR(P::kHomingTurnRate * 180.0f / 3.14159265f, 30.0f, 1e-3f) << "30 degrees a second";

    // The random word is scaled to a fraction of 2^32 in single precision, then multiplied by the
    // count. 0x80000000 is exactly one half, so 4 entries give index 2. 0x7FFFFFFF has more bits
    // than a float holds and becomes one half too, so 2 entries give 1 where exact arithmetic
    // would give 0. The two largest words round to 1.0 and must be held to count - 1. A count of 0
    // gives index 0, which names no element, so the index alone does not reveal an empty list.
    const struct
    {
        uint32_t random;
        int count, index;
    } cases[] = {
        {0u, 5, 0},          {0x80000000u, 4, 2}, {0x7FFFFFFFu, 2, 1}, // rounds up to one half
        {0xFFFFFFFFu, 3, 2}, // the generator's largest value reads as 1: the last, not one past it
        {0xFFFFFF80u, 1, 0}, {12345u, 0, 0},
    };
    // std::hex stays in force for the rest of the message, so a failing count is printed in hex as
    // well.
    for (const auto& c : cases)
        EXPECT_EQ(zProjectileRandomIndex(c.random, c.count), c.index) << std::hex << c.random << " of " << c.count;
}

// Adds nothing to PuckWorld; it gives these tests their suite name and is the base that
// RollingBombs extends.
class Pucks : public WorldObjectsFixture::PuckWorld
{
};

TEST_F(Pucks, APuckFliesFlatShowsAfterItsDelayAndKnowsItsKind)
{
    zProjectileQXPuck* puck = Launch(kPuck, {0, 3, 0}, {10, 0, 0});
    ASSERT_NE(puck, nullptr);
    EXPECT_EQ(puck->projectileType, QX_PUCK);
    EXPECT_EQ(puck->puckType, zProjectileQXPuck::PLAYER_PUCK);
    EXPECT_EQ(puck->GetHitSource(), Sext::eHitSource::eHitSourcePUCK_ATTACK);
    EXPECT_FALSE(puck->renderEntity.visible) << "a hero's puck appears a moment later";
    // Two frames are 0.033 s, still short of the 0.05 s delay.
    Frame();
    Frame();
    EXPECT_FALSE(puck->renderEntity.visible);
    // Four frames in all, 0.067 s. Three would land on 0.05 s itself, where float rounding would
    // decide the result.
    for (int i = 0; i < 2; ++i)
        Frame();
    EXPECT_TRUE(puck->renderEntity.visible) << "after 0.05 s";
    // Brings the total to 60 frames, one second, so 10 units a second should have carried the puck
    // to x = 10. The tolerance of 0.3 is less than two frames of flight at 0.167 each.
    for (int i = 0; i < 56; ++i)
        Frame();
    EXPECT_NEAR(puck->GetPos().y, 3.0f, 1e-3f) << "no gravity";
    EXPECT_NEAR(puck->GetPos().x, 10.0f, 0.3f);

    // No frame runs between this launch and the check, so the puck has to be visible straight from
    // the launch.
    zProjectileQXPuck* power = Launch(kPowerPuck, {0, 3, 5}, {10, 0, 0});
    EXPECT_TRUE(power->renderEntity.visible) << "a power-up puck shows at once";
    EXPECT_EQ(power->GetHitSource(), Sext::eHitSource::eHitSourcePUCK_POWERUP_ATTACK);
}

// ProcessCollision is called directly with made-up contacts, so the result depends on the given
// velocity and not on when the solver reports a touch. The velocity is mirrored about the normal
// and its angle above the floor compared with 60 degrees. Below that the puck goes on flat with
// its whole speed: {6, -8, 0} has length 10, so it leaves at {10, 0, 0} and not at {6, 0, 0}. A
// puck that dies moves to the no-collision layer, held in the low five bits of the filter info.
TEST_F(Pucks, OnTheFloorAShallowBounceFlattensAndASteepOneOrOneWithNoSpeedDestroysIt)
{
    const struct
    {
        xVec3 velocity;
        bool survives;
        // Expected velocity after the bounce; compared just for the cases that survive and left
        // empty in the others.
        xVec3 after;
    } cases[] = {
        {{6, -8, 0}, true, {10, 0, 0}}, // 53.1 degrees after the bounce
        {{3, -9, 0}, false, {}},        // 71.6 degrees
        {{0, -5, 0}, false, {}},        // straight up
        {{4, 0, -3}, true, {4, 0, -3}}, // grazing: flat already
        {{0, 0, 0}, false, {}},         // no speed left: it dies rather than divide by it
    };
    // Advanced by 4 before each launch, giving z = -16, -12, -8, -4 and 0. Survivors stay in the
    // world, and the gap keeps the next puck from spawning inside one.
    float z = -20.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.velocity.x) + ", " + std::to_string(c.velocity.y));
        // The launch velocity is a placeholder; the incoming velocity under test is the one put
        // into the details below.
        zProjectileQXPuck* puck = Launch(kPuck, {0, 3, z += 4.0f}, {1, 0, 0});
        ASSERT_NE(puck, nullptr);
        // No frame has run to end the spawning phase, so it is ended by hand and the contact is
        // judged as that of a puck in flight.
        puck->projectileSpawnComplete = true;
        ProjectileCollisionDetails details;
        details.hitObject = &floorOwner;
        details.contactPosition = puck->GetPos();
        details.contactNormal = {0, 1, 0};
        details.projectileVelocity = c.velocity;
        puck->ProcessCollision(details);
        EXPECT_EQ(!puck->projectileDied, c.survives);
        if (c.survives)
        {
            xVec3 v{};
            // Reads the velocity back from the physics body, which shows that the bounce reached
            // the body and was not merely computed.
            puck->physicsEntity.GetVelocity(&v);
            EXPECT_NEAR((v - c.after).length(), 0.0f, 1e-4f);
        }
        else
            EXPECT_EQ(puck->physicsEntity.pRigidBody->getCollisionFilterInfo() & 31u, uint32_t(eNoCollisionLayer));
    }
}

TEST_F(Pucks, ThrownAtTheFloorItBouncesOnFlat)
{
    // 45 degrees down: it leaves the floor flat at the same speed.
    zProjectileQXPuck* puck = Launch(kPowerPuck, {0, 1.0f, 0}, {5, -5, 0});
    // 40 frames are 0.67 s, enough for over 3 units of descent at 5 a second, so the contact is
    // well past when the velocity is read. Here the solver reports the collision itself, which is
    // why the tolerances are wider than in the test above. The speed to keep is the length of {5,
    // -5, 0}, the root of 50, about 7.07.
    for (int i = 0; i < 40; ++i)
        Frame();
    ASSERT_FALSE(puck->projectileDied);
    xVec3 v{};
    puck->physicsEntity.GetVelocity(&v);
    EXPECT_NEAR(v.y, 0.0f, 0.05f);
    EXPECT_NEAR(v.x, std::sqrt(50.0f), 0.3f);
}

// Both pucks start at the same point and drift apart at 2 units a second each. Until they are
// clear of one another the spawning phase holds and contact between them does not kill; afterwards
// the same contact destroys both.
TEST_F(Pucks, PucksFromOneSpotSpawnApartAndThenDestroyEachOther)
{
    xHavok_SetGravity(hkVector4(0, 0, 0));
    zProjectileQXPuck* a = Launch(kPowerPuck, {0, 3, 0}, {2, 0, 0});
    zProjectileQXPuck* b = Launch(kPowerPuck, {0, 3, 0}, {-2, 0, 0});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Frame();
    EXPECT_FALSE(a->projectileSpawnComplete) << "still inside the other";
    // With the frame above this makes 31 frames, about 0.52 s, so each puck is roughly 1 unit from
    // the start and 2 from the other.
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_TRUE(a->projectileSpawnComplete);
    EXPECT_TRUE(b->projectileSpawnComplete);
    EXPECT_FALSE(a->projectileDied) << "they did not meet while spawning";
    EXPECT_FALSE(b->projectileDied);
    // Turns them head on at a closing speed of 12, which covers the gap of about 2 units in some
    // 10 frames; the loop below allows 30.
    a->physicsEntity.ForceVelocities({-6, 0, 0}, {});
    b->physicsEntity.ForceVelocities({6, 0, 0}, {});
    // Steps the physics world without the projectile manager, so both pucks can still be read
    // after they have died. The Timestep that follows drops them from the count, and neither
    // pointer may be used after it.
    for (int i = 0; i < 30 && !(a->projectileDied && b->projectileDied); ++i)
        xHavok_UpdateSimWorld(kFrame);
    EXPECT_TRUE(a->projectileDied);
    EXPECT_TRUE(b->projectileDied);
    gProjectileManager.Timestep(kFrame);
    EXPECT_EQ(gProjectileManager.GetNumActiveProjectiles(2), 0);
}

// The puck starts at the centre of its launcher's box and leaves at 3 units a second. After one
// frame it has moved 0.05 and is still inside; after 41 it has gone about 2 units and is out.
TEST_F(Pucks, APuckStaysSpawningWhileItOverlapsItsLauncher)
{
    hkpRigidBody* launcher =
        AddBox(hkVector4(0, 3, 0), hkVector4(0.5f, 0.5f, 0.5f), hkpMotion::MOTION_KEYFRAMED, eKeyFrameObjLayer);
    // Ties the box to owner, which makes it count as the puck's launcher. The cast to xBase* comes
    // before the one to an integer because the base part of an object need not lie at the object's
    // own address, and whoever turns the number back expects an xBase*.
    launcher->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(&owner)));
    zProjectileQXPuck* puck = Launch(kPowerPuck, {0, 3, 0}, {3, 0, 0});
    Frame();
    EXPECT_FALSE(puck->projectileSpawnComplete);
    EXPECT_FALSE(puck->projectileDied) << "its launcher is no object that kills it while it spawns";
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_TRUE(puck->projectileSpawnComplete);
    // Unties the body before the fixture comes down, so that it no longer carries a pointer to
    // owner.
    launcher->setUserData(0);
}

// Adds bomb assets and an effect pool that records what is started, so a test can tell the fuse
// colour without any real effects.
class RollingBombs : public Pucks
{
protected:
    static constexpr uint64_t kBomb = 0xC200, kForever = 0xC201, kGreen = 0xC210, kYellow = 0xC211, kRed = 0xC212;

    void SetUp() override
    {
        Pucks::SetUp();
        g_game.effectSpawns = &pool;
        // The order matters: each activated effect is appended to fuse, and its position there is
        // the number Fuse() returns.
        for (uint64_t fx : {kGreen, kYellow, kRed})
        {
            assets.Record(fx, "FXSpawn", {{"base", {{"id", fx}, {"baseFlags", 1}}}});
            fuse.push_back(xBaseFromEntity(assets.Activate<World::Entity>(fx)));
        }
        // The two records differ in their lifetime type, and only the finite one gets a Finite
        // block.
        for (auto [uid, finite] : {std::pair{kBomb, true}, {kForever, false}})
        {
            // The fuse stages are counted back from the end: red takes the last 2 of the 6 seconds
            // and starts at 4.0, yellow takes the 1.5 before that and starts at 2.5, and green
            // fills the rest.
            json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                           {"ProjectilePhysicsData", {{"mass", 1.0}}},
                           {"projectileUnion",
                            {{"type", "eProjectileType_QX_BombNPC"},
                             {"QX_BombNPC",
                              {{"activeFXSpawnID_1", kGreen},
                               {"activeFXSpawnID_2", kYellow},
                               {"activeFXSpawnID_3", kRed},
                               {"fuseDuration", 6.0},
                               {"redStateDuration", 2.0},
                               {"yellowStateDuration", 1.5}}}}},
                           {"lifetimeType", finite ? "e_Lifetime_Finite" : "e_Lifetime_Infinite"},
                           {"explosionType", "e_Explosion_Explodes"},
                           {"Explodes", {{"explosionRadius", 2.0}, {"damage", 1.0}, {"explodesOnTimeout", true}}}};
            // 100 seconds is far beyond the 6 second fuse, so an explosion at age 6 can be put
            // down to the fuse and not to the lifetime.
            if (finite)
                record["Finite"] = {{"lifetime", 100.0}};
            assets.Record(uid, "ProjectileAsset", record);
        }
    }
    void TearDown() override
    {
        g_game.effectSpawns = g_gameStandIns.effectSpawns;
        // Drops explosions still queued by the test, so that the next one counts its pending bombs
        // from zero.
        gBombManager.SceneReset();
        Pucks::TearDown();
    }

    // The fuse effect started last, as 0 green, 1 yellow, 2 red; -1 none.
    int Fuse() const
    {
        if (pool.scripts.empty())
            return -1;
        // Compares by address with the scripts activated in SetUp. Just the newest start counts;
        // earlier colours remain in the list but are not looked at.
        for (int i = 0; i < 3; ++i)
            if (pool.scripts.back() == fuse[i])
                return i;
        return -1;
    }

    // Stands in for the effect service: it hands out a spawn point and notes the script that is
    // started on it.
    class Pool : public zGameEffectSpawnsStandIn
    {
    public:
        // Returns the address of a small buffer so that the caller gets a non-null spawn point.
        // There is no zFXSpawn behind it, so nothing may read or write through the pointer, and
        // repeated calls get the same address.
        FX::zFXSpawn* GetNewPoolSpawnPoint(const char*) override { return reinterpret_cast<FX::zFXSpawn*>(&slot); }
        void InitSpawnFollowing(FX::zFXSpawn*, xBase* script, const xVec3*, const xMat3x3*, bool) override
        {
            scripts.push_back(script);
        }
        std::vector<xBase*> scripts;
        alignas(16) unsigned char slot[16] = {};
    };
    Pool pool;
    // The three effect scripts in the order green, yellow, red.
    std::vector<xBase*> fuse;
};

TEST_F(RollingBombs, TheFuseTurnsGreenYellowRedByAgeAndTheBombExplodesOnTheEnvironmentAtItsEnd)
{
    zProjectileLaunchData launch;
    xMat4x3 at = g_I3;
    at.pos = {0, 0.3f, 0};
    launch.SetupLaunchToDirection(at, {1, 0, 0}, 0.0f);
    const uint32_t id = gProjectileManager.Emit(assets.Handle(kBomb), launch, &owner);
    // The cast relies on the asset's type being a bomb. A failed lookup stays null through the
    // cast, so the assertion below catches it.
    auto* bomb = static_cast<zProjectileQXBombNPC*>(gProjectileManager.FindProjectileFromID(id));
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->projectileType, QX_BOMBNPC);
    EXPECT_FLOAT_EQ(bomb->yellowStateTime, 2.5f);
    EXPECT_FLOAT_EQ(bomb->redStateTime, 4.0f);
    // One eighth is exact in binary, so the ages add up without rounding error and 48 steps come
    // to exactly 6.
    constexpr float kStep = 0.125f;
    const struct
    {
        float until;
        int fuse;
    } stages[] = {{2.5f, 0}, {4.0f, 1}, {5.875f, 2}};
    for (const auto& s : stages)
    {
        // Steps until the age equals the stage's end; the half step keeps the comparison away from
        // equality. For 2.5 the last pass starts at 2.375 and ends at 2.5, where green is still
        // expected, and yellow is first expected at 2.625. The last stage stops at 5.875, one step
        // before the end, because the bomb must not be read once it has gone off.
        while (bomb->currentAge < s.until - kStep / 2)
        {
            gProjectileManager.Timestep(kStep);
            // A stage's effect starts at the update after the one that enters it.
            if (bomb->currentAge > kStep)
            {
                EXPECT_EQ(Fuse(), s.fuse) << "age " << bomb->currentAge;
            }
        }
    }
    EXPECT_EQ(gBombManager.PendingBombs(), 0u);
    // The bomb leaves the active list in this step, so the checks that follow look at the queued
    // explosion and no longer at the bomb.
    gProjectileManager.Timestep(kStep); // age 6
    EXPECT_EQ(gProjectileManager.GetNumActiveProjectiles(1), 0);
    ASSERT_EQ(gBombManager.PendingBombs(), 1u);
    EXPECT_EQ(gBombManager.PendingBomb(0).hitTarget, zHT_ENV);
    EXPECT_EQ(gBombManager.PendingBomb(0).hitSource, Sext::eHitSource::eHitSourceQX_PROJECTILE_NPC_BOMB_EXPLOSION);
}

TEST_F(RollingBombs, AnEndlessBombShowsRedAtOnceAndAnAttackInItsFirstSecondDoesNothing)
{
    zProjectileLaunchData launch;
    xMat4x3 at = g_I3;
    at.pos = {0, 0.3f, 0};
    launch.SetupLaunchToDirection(at, {1, 0, 0}, 0.0f);
    auto* bomb = static_cast<zProjectileQXBombNPC*>(
        gProjectileManager.FindProjectileFromID(gProjectileManager.Emit(assets.Handle(kForever), launch, &owner)));
    ASSERT_NE(bomb, nullptr);
    // Two updates are needed: the first enters the red stage and the second starts its effect.
    gProjectileManager.Timestep(kFrame);
    gProjectileManager.Timestep(kFrame);
    EXPECT_EQ(Fuse(), 2) << "red at once";
    // 52 frames in all, 0.87 s, still within the first second.
    for (int i = 0; i < 50; ++i)
        gProjectileManager.Timestep(kFrame);
    // The attack comes in by both routes, through the combat service and straight at the bomb, and
    // neither may get past the immunity.
    g_worldObjectCombat->RollingBombCombatDamage(bomb, nullptr, Sext::eHitSource::eHitSourceSPIN_ATTACK);
    bomb->CombatDamageCB(nullptr, Sext::eHitSource::eHitSourceSPIN_ATTACK);
    EXPECT_FALSE(bomb->projectileDied) << "immune for its first second";
    // 64 frames in all, 1.07 s, just past the immunity.
    for (int i = 0; i < 12; ++i)
        gProjectileManager.Timestep(kFrame);
    // The same call as before now kills the bomb. No timestep follows, so the bomb can still be
    // read, and its explosion is already queued when the call returns.
    bomb->CombatDamageCB(nullptr, Sext::eHitSource::eHitSourceSPIN_ATTACK);
    EXPECT_TRUE(bomb->projectileDied);
    EXPECT_EQ(gBombManager.PendingBombs(), 1u);
}

// Runs clarinet notes in the player world, where test players keep a list of the hits they take.
class Notes : public PlayerTests::PlayerWorld
{
protected:
    static constexpr uint64_t kNote = 0xC100;

    void SetUp() override
    {
        PlayerWorld::SetUp();
        gGameMode = eGameMode_Game;
        // Paired with SceneExit in TearDown, which runs before the player world comes down.
        gProjectileManager.ScenePostInit();
        assets.Record(kNote, "ProjectileAsset",
                      {{"base", {{"id", kNote}, {"baseFlags", 1}}},
                       {"ProjectilePhysicsData", {{"mass", 1.0}}},
                       {"projectileUnion", {{"type", "eProjectileType_QX_Clarinet"}}},
                       {"lifetimeType", "e_Lifetime_Finite"},
                       {"Finite", {{"lifetime", 5.0}}},
                       {"explosionType", "e_Explosion_NeverExplodes"}});
    }
    void TearDown() override
    {
        gProjectileManager.SceneExit();
        PlayerWorld::TearDown();
    }

    // Launches a note along +z with no launcher. The players in the test stand on the x axis, so
    // any speed along x has to come from the note's own steering.
    zProjectileQXClarinet* Launch(const xVec3& from)
    {
        zProjectileLaunchData launch;
        xMat4x3 at = g_I3;
        at.pos = from;
        launch.SetupLaunchToDirection(at, {0, 0, 1}, 0.0f);
        const uint32_t id = gProjectileManager.Emit(assets.Handle(kNote), launch, nullptr);
        return static_cast<zProjectileQXClarinet*>(gProjectileManager.FindProjectileFromID(id));
    }
};

TEST_F(Notes, ANoteSteersAtTheFirstPlayerAndHurtsThePlayerItTouches)
{
    PlayerTests::zTestPlayer* first = MakePlayer(0);
    PlayerTests::zTestPlayer* second = MakePlayer(1);
    // The players stand on opposite sides of the origin, so the sign of the note's x velocity
    // tells which of them it follows.
    first->Model()->Mat.pos = {10, 0, 0};
    second->Model()->Mat.pos = {-10, 0, 0};
    zProjectileQXClarinet* note = Launch({0, 0, 0});
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->projectileType, QX_CLARINET);
    // The aim point is scattered about the player, within 1 unit in x and from 0 up to 0.75 in
    // height, so the checks give ranges and not one value.
    EXPECT_NEAR(note->targetPos.x, 10.0f, 1.0f + 1e-4f) << "about the first player";
    EXPECT_GE(note->targetPos.y, 0.0f);
    EXPECT_LT(note->targetPos.y, 0.75f);
    for (int i = 0; i < 30; ++i)
    {
        gProjectileManager.Timestep(kFrame);
        xHavok_UpdateSimWorld(kFrame);
    }
    xVec3 v{};
    note->physicsEntity.GetVelocity(&v);
    EXPECT_GT(v.x, 1.0f) << "towards the first player";

    // Touching the second player hurts the second player, not the first.
    ProjectileCollisionDetails details;
    details.hitObject = second;
    details.contactPosition = note->GetPos();
    details.contactNormal = {1, 0, 0};
    note->ProcessCollision(details);
    EXPECT_TRUE(note->projectileDied);
    EXPECT_TRUE(first->hits.empty());
    ASSERT_EQ(second->hits.size(), 1u);
    // The asset record sets no damage, so 1 is what a note deals without one.
    EXPECT_FLOAT_EQ(second->hits[0].damage, 1.0f);
    EXPECT_EQ(second->hits[0].source, Sext::eHitSource::eHitSourcePROJECTILE);

    // Reuses the details of the first touch and changes just the hit object, so the different
    // outcome rests on that alone.
    zProjectileQXClarinet* other = Launch({0, 0, 5});
    details.hitObject = nullptr; // no owner: not a player
    other->ProcessCollision(details);
    EXPECT_FALSE(other->projectileDied);
}

// The hero riding a rolling bomb on a floor in a physics world, through the
// seam the hero's update and its bomb-roll action ask.
class RidingBombs : public PlayerTests::PlayerWorld
{
protected:
    static constexpr uint64_t kBomb = 0xC300, kQuicksand = 0xC301;

    // The hero's stick, standing where a test puts it.
    class Stick : public zPlayerInput
    {
    public:
        xVec2 GetStickDir(int, PadType) override { return dir; }
        // The magnitude is the length of dir, so {0, 1} is a stick pushed fully up and the default
        // {0, 0} a stick at rest.
        float GetStickMag(int, PadType) override { return std::sqrt(dir.length2()); }
        xVec2 dir{0.0f, 0.0f};
    };

    void SetUp() override
    {
        PlayerWorld::SetUp();
        // Undone by zWorldObjectsRemove in TearDown, after the projectiles are gone and before the
        // player world comes down.
        zWorldObjectsInstall();
        gGameMode = eGameMode_Game;
        gProjectileManager.ScenePostInit();
        // The camera looks along +z with +x on its left: the stick's up is +z.
        savedCamera = zViewportGetCamera(0).camGroup.mat;
        // The camera is global and outlives the test, so its matrix is saved first and put back in
        // TearDown.
        zViewportGetCamera(0).camGroup.mat = g_I3;
        floorOwner.baseType = floorOwner.typeID = 69; // level geometry
        // Centre at -0.5 and half height 0.5 put the top of the floor at y = 0, so a bomb of
        // radius 0.25 rests with its centre at 0.25.
        floor = AddBox(hkVector4(0, -0.5f, 0), hkVector4(50, 0.5f, 50), hkpMotion::MOTION_FIXED, eFixedLayer);
        floor->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(&floorOwner)));
        // Endless and without fuse durations, so age does not set it off during these tests.
        assets.Record(kBomb, "ProjectileAsset",
                      {{"base", {{"id", kBomb}, {"baseFlags", 1}}},
                       {"ProjectilePhysicsData", {{"mass", 1.0}, {"friction", 1.0}}},
                       {"projectileUnion", {{"type", "eProjectileType_QX_BombNPC"}}},
                       {"lifetimeType", "e_Lifetime_Infinite"},
                       {"explosionType", "e_Explosion_Explodes"},
                       {"Explodes", {{"explosionRadius", 2.0}, {"damage", 1.0}}}});
        // Surface type 7 is the one a bomb sinks in; the quicksand test passes this record as the
        // surface that was hit.
        assets.Record(kQuicksand, "SurfaceGamePlay", {{"SurfaceType", 7}, {"Friction", 1}});
        hero = BindPlayer<zQXPlayer>(0);
        // The hero's own input is kept so that TearDown can hand it back before the stick, a
        // member of this fixture, is gone.
        ownInput = hero->playerInput;
        hero->playerInput = &stick;
    }
    void TearDown() override
    {
        hero->playerInput = ownInput;
        gProjectileManager.SceneExit();
        gBombManager.SceneReset();
        floor->setUserData(0);
        zViewportGetCamera(0).camGroup.mat = savedCamera;
        zWorldObjectsRemove();
        PlayerWorld::TearDown();
    }

    // A bomb resting on the floor at (x, 0.25, z) (no model: a sphere of 0.25).
    zProjectileQXBombNPC* Bomb(float x, float z)
    {
        zProjectileLaunchData launch;
        xMat4x3 at = g_I3;
        at.pos = {x, 0.25f, z};
        launch.SetupLaunchToDirection(at, {1, 0, 0}, 0.0f);
        const uint32_t id = gProjectileManager.Emit(assets.Handle(kBomb), launch, nullptr);
        return static_cast<zProjectileQXBombNPC*>(gProjectileManager.FindProjectileFromID(id));
    }
    // The hero's update mounts a bomb it stands on: its link, then the bomb.
    void Mount(zProjectileQXBombNPC* bomb)
    {
        // Leaves the bomb in the mounting state. A test that wants a seated rider has to set
        // MOUNT_ATTACHED after this call.
        hero->bombLink = bomb;
        g_heroWorld->MountedBomb(bomb);
    }
    static void Frame()
    {
        gProjectileManager.Timestep(kFrame);
        xHavok_UpdateSimWorld(kFrame);
    }
    static xVec3 Velocity(const zProjectile* p)
    {
        xVec3 v{};
        p->physicsEntity.GetVelocity(&v);
        return v;
    }

    zQXPlayer* hero = nullptr;
    zPlayerInput* ownInput = nullptr;
    Stick stick;
    xMat4x3 savedCamera{};
    World::xOGEntity floorOwner{nullptr};
    hkpRigidBody* floor = nullptr;
};

TEST_F(RidingBombs, MountingFreesTheSpinTakesTheHerosFacingAndOffersARidingPlaceAboveTheBomb)
{
    zProjectileQXBombNPC* bomb = Bomb(0, 0);
    ASSERT_NE(bomb, nullptr);
    hkpRigidBody* body = bomb->physicsEntity.pRigidBody;
    ASSERT_NE(body, nullptr);
    // Read before mounting, which replaces it with 0.05, so that the end of the test can check
    // that it comes back.
    const float damping = body->getAngularDamping();
    // Faces away from the bomb's launch direction of +x, so the -1 found below must come from the
    // hero.
    hero->Model()->Mat.at = {0, 0, -1};
    Mount(bomb);
    EXPECT_EQ(g_heroWorld->BombMountState(bomb), zProjectileQXBombNPC::MOUNT_MOUNTING);
    EXPECT_FLOAT_EQ(body->getAngularDamping(), 0.05f);
    const xVec3 facing = g_heroWorld->BombLastMovementDir(bomb);
    EXPECT_FLOAT_EQ(facing.z, -1.0f) << "rolling the way the hero faces";

    xVec3 centre{};
    bomb->physicsEntity.GetPosition(&centre);
    const xVec3 riding = g_heroWorld->BombPlayerPosition(bomb);
    // With the centre at 0.25 the riding place is at about 0.85, straight above the bomb.
    EXPECT_FLOAT_EQ(riding.y, centre.y + 0.6f);
    EXPECT_FLOAT_EQ(riding.x, centre.x);
    // The limit is 0.1 from the riding place. 0.0999 is just inside, {0, 0.07, 0.07} has length
    // 0.099 and is inside as well, and 0.11 is outside.
    const struct
    {
        xVec3 offset;
        bool within;
    } places[] = {{{0, 0, 0}, true}, {{0.0999f, 0, 0}, true}, {{0, 0.07f, 0.07f}, true}, {{0, 0, 0.11f}, false}};
    for (const auto& p : places)
        EXPECT_EQ(g_heroWorld->BombIsWithinMovementTolerance(bomb, riding + p.offset), p.within)
            << p.offset.x << " " << p.offset.y << " " << p.offset.z;
    EXPECT_EQ(g_heroWorld->BombUID(bomb), bomb->projectileID) << "the dump names it by its id";

    g_heroWorld->UnMountedBomb(bomb);
    EXPECT_EQ(bomb->mountState, zProjectileQXBombNPC::MOUNT_NONE);
    EXPECT_EQ(hero->bombLink, nullptr) << "getting off lets go of the hero's link";
    EXPECT_FLOAT_EQ(body->getAngularDamping(), damping) << "its own damping back";
}

TEST_F(RidingBombs, OnlyAnAttachedRiderRollsTheBombWithTheStick)
{
    zProjectileQXBombNPC* bomb = Bomb(0, 0);
    ASSERT_NE(bomb, nullptr);
    for (int i = 0; i < 30; ++i)
        Frame(); // settled on the floor
    stick.dir = {0, 1}; // up the stick: along the camera's +z

    // Each row holds the same stick, so any difference in movement comes from the link and the
    // mount state.
    const struct
    {
        const char* what;
        bool linked;
        int state;
        bool rolls;
    } rows[] = {
        {"no rider", false, zProjectileQXBombNPC::MOUNT_NONE, false},
        {"still mounting", true, zProjectileQXBombNPC::MOUNT_MOUNTING, false},
        {"attached", true, zProjectileQXBombNPC::MOUNT_ATTACHED, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Stops any motion left by the settling or by the row before, which would otherwise count
        // as rolling.
        bomb->physicsEntity.pRigidBody->setLinearVelocity(hkVector4(0, 0, 0));
        bomb->physicsEntity.pRigidBody->setAngularVelocity(hkVector4(0, 0, 0));
        if (row.linked)
            Mount(bomb);
        // Has to come after Mount, which sets the mounting state itself and would overwrite the
        // row's.
        g_heroWorld->BombSetMountState(bomb, row.state);
        xVec3 from{};
        bomb->physicsEntity.GetPosition(&from);
        for (int i = 0; i < 30; ++i)
            Frame();
        xVec3 to{};
        bomb->physicsEntity.GetPosition(&to);
        if (row.rolls)
        {
            EXPECT_GT(to.z - from.z, 0.2f) << "rolled along the stick";
            EXPECT_LT(std::fabs(to.x - from.x), 0.05f);
            const xVec3 dir = g_heroWorld->BombLastMovementDir(bomb);
            EXPECT_NEAR(dir.z, 1.0f, 1e-4f) << "the rolling direction the hero turns to";
            // The spin is capped at 10 radians a second, which for a radius of 0.25 is a rolling
            // speed of at most 2.5 units a second.
            EXPECT_LE(bomb->physicsEntity.pRigidBody->getAngularVelocity().length(), 10.0f + 1e-3f);
        }
        else
        {
            EXPECT_LT(xVec3::Distance(to, from), 0.01f) << "left where it was";
        }
        // Also clears the hero's link, so that the next row starts unlinked. It runs for the row
        // without a rider too.
        g_heroWorld->UnMountedBomb(bomb);
    }
}

TEST_F(RidingBombs, QuicksandSinksTheBombDismountsTheRiderAndExplodesItHalfASecondLater)
{
    zProjectileQXBombNPC* bomb = Bomb(0, 0);
    ASSERT_NE(bomb, nullptr);
    Frame();
    Mount(bomb);
    g_heroWorld->BombSetMountState(bomb, zProjectileQXBombNPC::MOUNT_ATTACHED);

    ProjectileCollisionDetails details;
    details.hitObject = &floorOwner;
    details.contactPosition = bomb->GetPos();
    details.contactNormal = {0, 1, 0};
    details.hitSurface = static_cast<const Sext::SurfaceGamePlay*>(assets.Handle(kQuicksand)->BlobData());
    ASSERT_NE(details.hitSurface, nullptr);
    bomb->ProcessCollision(details);
    // Zero straight after the hit means that the sinking has begun, not that the timer is idle.
    EXPECT_FLOAT_EQ(bomb->quicksandTimer, 0.0f) << "sinking";
    EXPECT_FALSE(bomb->projectileDied);

    // The bomb is freed in the timestep that blows it up.
    const uint32_t id = bomb->projectileID;
    int frames = 0;
    // Looks the bomb up by id before each pass, because the pointer dangles once the bomb is
    // freed. The limit of 60 ends the loop should the bomb never go off.
    while (gProjectileManager.FindProjectileFromID(id) && frames < 60)
    {
        EXPECT_EQ(hero->bombLink, bomb) << "ridden while it sinks";
        // Steps the manager alone, so no contact from the physics world can add to the one given
        // above.
        gProjectileManager.Timestep(kFrame);
        ++frames;
    }
    // Half a second is 30 frames, but 30 rounded sixtieths may add up to slightly less than 0.5,
    // so one more frame is allowed.
    EXPECT_GE(frames, 30) << "half a second in the sand";
    EXPECT_LE(frames, 31);
    EXPECT_EQ(hero->bombLink, nullptr) << "the rider is off before the blast";
    EXPECT_EQ(gBombManager.PendingBombs(), 1u);
}

TEST_F(RidingBombs, ABombFreedUnderItsRiderLetsTheRiderGo)
{
    zProjectileQXBombNPC* bomb = Bomb(0, 0);
    ASSERT_NE(bomb, nullptr);
    Mount(bomb);
    g_heroWorld->BombSetMountState(bomb, zProjectileQXBombNPC::MOUNT_ATTACHED);
    // The reset frees the bomb without an explosion or a dismount call from the test, so letting
    // go of the hero has to be part of freeing it. The bomb pointer is dead from here on.
    gProjectileManager.SceneReset();
    EXPECT_EQ(hero->bombLink, nullptr) << "no link to a freed bomb";
}

} // namespace zProjectileQXTest
