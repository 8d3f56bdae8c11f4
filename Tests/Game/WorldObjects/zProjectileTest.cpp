// Projectiles in a real physics world (a floor of level geometry, walls, the
// game's collision layers), launched through the projectile manager from
// assets the tools write: launch data, ids and active lists, the factory's
// limit, the pause rule, the scene's reset, lifetimes with their timeout
// effect and explosion, contacts with their bounce effect and single decal,
// the spawn rule between projectiles, bodies without a model, the speed limit
// and the state dump's "projectile" section.
#include "Core/x/xGlobals.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zProjectileLaunchData.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zProjectile.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace zProjectileTest {

using nlohmann::json;

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint64_t kPlain = 0xB000, kPuckAsset = 0xB001, kOddKind = 0xB002, kTimed = 0xB003, kContact = 0xB004,
                   kTimeoutFX = 0xB100, kExplosionFX = 0xB101, kBounceFX = 0xB102, kDecalGen = 0xB103;

// The pool hands out distinct slots and says which still play; only the
// pointers' identity matters to projectiles.
class EffectPool : public zGameEffectSpawnsStandIn
{
public:
    // Each slot is allocated by itself, so its address stays the same when the vector grows and a
    // projectile can go on holding it.
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char*) override
    {
        slots.push_back(std::make_unique<Slot>());
        return reinterpret_cast<FX::zFXSpawn*>(slots.back().get());
    }
    // A slot counts as playing from here until StopAll. Nothing ends by itself, so a test decides
    // when an effect is over.
    void InitSpawnAt(FX::zFXSpawn* spawn, xBase* script, const xMat4x3& at, bool autoReturn) override
    {
        started.push_back({script, at.pos, autoReturn});
        reinterpret_cast<Slot*>(spawn)->playing = true;
    }
    // A null spawn, as a projectile has before its first effect, is not playing.
    bool SpawnPlaying(const FX::zFXSpawn* spawn) override
    {
        return spawn && reinterpret_cast<const Slot*>(spawn)->playing;
    }
    // Counts starts and not effects still playing, so a restart of the same script shows up as a
    // second one.
    int Started(const xBase* script) const
    {
        int n = 0;
        for (const Start& s : started)
            n += s.script == script;
        return n;
    }
    // Slots are marked as ended but kept, because projectiles may still hold pointers to them and
    // ask about them.
    void StopAll()
    {
        for (auto& s : slots)
            s->playing = false;
    }

    struct Slot
    {
        bool playing = false;
    };
    struct Start
    {
        xBase* script;
        xVec3 at;
        bool autoReturn;
    };
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<Start> started;
};

// Decals: the one generator the tests place, and each decal cast.
class Decals : public zGameEffectsStandIn
{
public:
    // Any uid but the known one finds no generator, as with an asset that has no decal.
    xBase* FindDecalGenerator(uint64_t uid) override { return uid == kDecalGen ? &generator : nullptr; }
    // Keeps the cast instead of drawing it. A null model means that the decal goes on the world
    // and not on an object's model.
    void EmitDecal(xBase* from, const xMat4x3& at, World::xOGModelRef* model) override
    {
        casts.push_back({from, at, model});
    }

    struct Cast
    {
        xBase* generator;
        xMat4x3 at;
        World::xOGModelRef* model;
    };
    // An entity without an asset: its address is what identifies it as the generator.
    World::xOGEntity generator{nullptr};
    std::vector<Cast> casts;
};

// An owner that keeps the events it hears.
class Owner : public World::xOGEntity
{
public:
    Owner() : xOGEntity(nullptr)
    {
        baseFlags = XBASE_ENABLED;
        // This id is what the state dump prints as the projectile's owner, 0xCAFE.
        id = 0xCAFE;
        // The lambda captures nothing, so it can be stored as a plain function pointer. It finds
        // its object through the event's receiver, which is an Owner because the function is set
        // on no other type.
        eventFunc = [](xBase*, xBase* to, uint32_t event, Sext::EventAny*) {
            static_cast<Owner*>(to)->heard.push_back(event);
            return 0;
        };
    }
    // Tests compare totals of launched and removed events, so an event sent twice or left out
    // shows up.
    int Count(uint32_t event) const
    {
        int n = 0;
        for (uint32_t e : heard)
            n += e == event;
        return n;
    }
    std::vector<uint32_t> heard;
};

json Vec(const xVec3& v)
{
    return {{"x", v.x}, {"y", v.y}, {"z", v.z}};
}

class Projectiles : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        g_game.effectSpawns = &pool;
        g_game.effects = &decals;
        gGameMode = eGameMode_Game;
        gProjectileManager.ScenePostInit();
        floorOwner.baseType = 69; // level geometry
        // The box is centred half a unit down and is half a unit thick each way, so its top lies
        // at y 0, the height the contact and resting checks count from.
        floor = AddBox(hkVector4(0, -0.5f, 0), hkVector4(50, 0.5f, 50), hkpMotion::MOTION_FIXED, eFixedLayer);
        // A body's user data leads back to its game object. The cast to xBase comes first so that
        // the stored address is that of the xBase part.
        floor->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(&floorOwner)));
        // The order matters: tests find the objects in fxObjects by index, 0 for the timeout, 1
        // for the explosion and 2 for the bounce effect.
        for (auto [fx, type] : {std::pair{kTimeoutFX, "FXSpawn"}, {kExplosionFX, "FXSpawn"}, {kBounceFX, "FXSpawn"}})
        {
            assets.Record(fx, type, {{"base", {{"id", fx}, {"baseFlags", 1}}}});
            fxObjects.push_back(xBaseFromEntity(assets.Activate<World::Entity>(fx)));
            ASSERT_NE(fxObjects.back(), nullptr) << assets.reports;
        }
    }
    void TearDown() override
    {
        gProjectileManager.SceneExit();
        gBombManager.SceneReset();
        // The pause test changes these globals, and a failed ASSERT can end it before it puts them
        // back. Restoring them here keeps the next test from starting paused.
        globals.runningCinematic = nullptr;
        gGameMode = eGameMode_Game;
        // floorOwner is a member of the fixture, so the body must not keep its address any longer
        // than the fixture needs it.
        floor->setUserData(0);
        g_game.effectSpawns = g_gameStandIns.effectSpawns;
        g_game.effects = g_gameStandIns.effects;
        BoxWorld::TearDown();
    }

    // A projectile asset: its kind, physics and the fields of `more`.
    void Asset(uint64_t uid, const char* kind, const json& more = json::object())
    {
        // Defaults for a projectile that lives on and does not explode, so that one goes away
        // during a test only if that test's patch asks for it.
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"ProjectilePhysicsData", {{"mass", 1.0}, {"friction", 0.5}, {"elasticity", 0.5}}},
                       {"projectileUnion", {{"type", kind}}},
                       {"lifetimeType", "e_Lifetime_Infinite"},
                       {"launchSpeed", 5.0},
                       {"explosionType", "e_Explosion_NeverExplodes"}};
        record.merge_patch(more);
        assets.Record(uid, "ProjectileAsset", record);
    }

    // Launches from a point with a velocity and returns the new projectile's id, or 0 if the
    // manager turned it down. Without another owner given, the events go to the fixture's own.
    uint32_t Launch(uint64_t asset, const xVec3& from, const xVec3& velocity, xBase* who = nullptr)
    {
        zProjectileLaunchData launch;
        xMat4x3 at = g_I3;
        at.pos = from;
        xVec3 dir = velocity;
        // Normalising returns the length it had, which splits the velocity into direction and
        // speed. An empty velocity has length 0 and gives a launch at rest.
        const float speed = dir.NormalizeSafe();
        launch.SetupLaunchToDirection(at, dir, speed);
        return gProjectileManager.Emit(assets.Handle(asset), launch, who ? who : &owner);
    }

    // One frame: the manager's step, then the physics step.
    static void Frame(float dt = kFrame)
    {
        gProjectileManager.Timestep(dt);
        xHavok_UpdateSimWorld(dt);
    }

    // Counts projectiles of every kind, where GetNumActiveProjectiles looks at one kind's list.
    static int Live()
    {
        int n = 0;
        gProjectileManager.ForEach([&n](const zProjectile*) { ++n; });
        return n;
    }

    // The body's properties hold integers, so each component of the contact normal is stored as
    // the bits of a float. They are read back bit for bit, as a numeric conversion would give a
    // wrong value.
    static xVec3 NormalProperty(const hkpRigidBody* body)
    {
        return {std::bit_cast<float>(uint32_t(body->getProperty(kHavokPropertyContactNormalX).m_data)),
                std::bit_cast<float>(uint32_t(body->getProperty(kHavokPropertyContactNormalY).m_data)),
                std::bit_cast<float>(uint32_t(body->getProperty(kHavokPropertyContactNormalZ).m_data))};
    }

    EffectPool pool;
    Decals decals;
    Owner owner;
    World::xOGEntity floorOwner{nullptr};
    hkpRigidBody* floor = nullptr;
    std::vector<xBase*> fxObjects;
};

// Uses no fixture on purpose: the gravity checked first is the value launch data gets when there
// is no physics world.
TEST(ProjectileLaunchData, DirectionTargetTimeAndDefaults)
{
    zProjectileLaunchData launch;
    EXPECT_EQ(launch.launchType, zProjectileLaunchData::TO_TARGET);
    EXPECT_EQ(launch.modelOverride, nullptr);
    EXPECT_EQ(launch.havokCollLayer, uint32_t(eProjectilesLayer));
    EXPECT_FLOAT_EQ(launch.gravityOverride, 9.8f) << "no physics world: no gravity of its own";
    // The direction (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). The speed is the one passed
    // in and does not depend on that length.
    launch.SetupLaunchToDirection(g_I3, {0, 3, 4}, 7.0f);
    EXPECT_EQ(launch.launchType, zProjectileLaunchData::TO_DIRECTION);
    EXPECT_NEAR(launch.launchDirection.y, 0.6f, 1e-6f) << "normalised";
    EXPECT_NEAR(launch.launchDirection.z, 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(launch.launchSpeed, 7.0f);

    // The velocity is the distance over the time, plus half of gravity times the time upwards. In
    // the second case y falls by 2 in 2 seconds: -2 / 2 + 9.8 * 2 / 2 = 8.8, and z covers 4 in 2
    // seconds, so 2.
    const struct
    {
        xVec3 from, to;
        float time, gravity;
        bool reaches;
        xVec3 velocity;
    } cases[] = {
        {{0, 0, 0}, {6, 0, 0}, 1.0f, 9.8f, true, {6, 4.9f, 0}},
        {{1, 2, 3}, {1, 0, 7}, 2.0f, 9.8f, true, {0, 8.8f, 2}},
        {{0, 0, 0}, {6, 0, 0}, 0.0f, 9.8f, false, {}},  // no time: reaches nowhere
        {{0, 0, 0}, {6, 0, 0}, -1.0f, 9.8f, false, {}},
        {{0, 0, 0}, {6, 0, 0}, std::nanf(""), 9.8f, false, {}},
    };
    for (const auto& c : cases)
    {
        // Filled with a value that no case produces, to show that a failed call does not write to
        // its output.
        xVec3 out{-1, -1, -1};
        EXPECT_EQ(zProjectileLaunchData::CalcLaunchVelToReachTarget_GivenTime(c.from, c.to, c.time, c.gravity, out),
                  c.reaches)
            << c.time;
        if (c.reaches)
            EXPECT_NEAR((out - c.velocity).length(), 0.0f, 1e-5f) << c.time;
        else
            EXPECT_EQ(out.x, -1.0f) << "left alone";
    }
}

TEST_F(Projectiles, LaunchDataResetTakesTheWorldsGravity)
{
    zProjectileLaunchData launch;
    EXPECT_NEAR(launch.gravityOverride, 0.0f, 1e-6f) << "9.8 plus the world's -9.8";
}

TEST_F(Projectiles, IdsCarryTheKindAndTheSharedCounterAndListsKeepThemNewestFirst)
{
    Asset(kPlain, "eProjectileType_Default");
    Asset(kPuckAsset, "eProjectileType_QX_Puck");
    // A kind beyond the ten lists (a damaged record) is the default kind.
    assets.Record(kOddKind, "ProjectileAsset",
                  {{"base", {{"id", kOddKind}}}, {"projectileUnion", {{"type", 12}}}, {"lifetimeType", 1}});
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(Launch(kPlain, {float(i), 5, 0}, {}));
    const uint32_t puck = Launch(kPuckAsset, {0, 5, 5}, {});
    // The top byte is the kind, 2 for the puck, and the rest is the counter. Four plain launches
    // came before, so the puck gets number 5.
    EXPECT_EQ(puck, 0x02000005u);
    EXPECT_EQ(zProjectileManager::GetTypeFromProjectileID(puck), 2);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(gProjectileManager.GetNumActiveProjectiles(0), 4);
    EXPECT_EQ(gProjectileManager.GetNumActiveProjectiles(2), 1);
    EXPECT_EQ(gProjectileManager.projectiles[0]->projectileID, 4u) << "newest first";
    // A lookup takes the kind from the id to choose the list, so ids from both lists are tried.
    for (uint32_t id : {1u, 2u, 3u, 4u, puck})
    {
        const zProjectile* p = gProjectileManager.FindProjectileFromID(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->projectileID, id);
    }
    // Number 1 went to a plain projectile. Asking for it with the puck's kind must not find that
    // one.
    EXPECT_EQ(gProjectileManager.FindProjectileFromID(0x02000001u), nullptr) << "the counter is shared: no such puck";
    EXPECT_EQ(owner.Count(kEventProjectileLaunched), 5);

    const uint32_t odd = Launch(kOddKind, {0, 5, -5}, {});
    EXPECT_EQ(odd, 6u) << "top byte 0";
    EXPECT_EQ(gProjectileManager.GetNumActiveProjectiles(0), 5);
    // 9 is the last of the ten lists. A higher top byte falls back to kind 0, so a bad id cannot
    // index past the lists.
    for (auto [id, kind] : {std::pair{0x09000001u, 9}, {0x0A000001u, 0}, {0xFF000002u, 0}})
        EXPECT_EQ(zProjectileManager::GetTypeFromProjectileID(id), kind) << std::hex << id;

    // Moves the counter to its last value to reach the wrap without millions of launches.
    gProjectileManager.nextProjectileID = zProjectileManager::kLastCounter;
    EXPECT_EQ(Launch(kPuckAsset, {3, 5, 5}, {}), 0x02FFFFFEu);
    // An id of 0 stands for a refused launch, so the counter has to skip it. The plain projectile
    // with number 1 is still alive, but the kind in the top byte keeps the two ids apart.
    EXPECT_EQ(Launch(kPuckAsset, {6, 5, 5}, {}), 0x02000001u) << "wrapped to 1, never 0";
}

TEST_F(Projectiles, AFullFactoryLaunchesNothingSaysNothingAndStillCounts)
{
    Asset(kPlain, "eProjectileType_Default");
    uint32_t id = 1;
    int launched = 0;
    // The cap of 1000 ends the loop if the factory never fills, and the ASSERT below then fails.
    for (int i = 0; i < 1000 && id != 0; ++i)
    {
        // Places them on a grid 40 wide with a unit between neighbours. For spheres of radius 0.25
        // that is wide enough for none to touch.
        id = Launch(kPlain, {float(i % 40) - 20, 2.0f + float(i / 40), 0}, {});
        launched += id != 0;
    }
    ASSERT_EQ(id, 0u) << "the 128 KB factory fills";
    EXPECT_GT(launched, 8);
    EXPECT_EQ(Live(), launched);
    EXPECT_EQ(owner.Count(kEventProjectileLaunched), launched) << "nothing sent for the refused one";
    // The launched ones took 1 to n and the refused one n + 1, so n + 2 is next. With n = 100 that
    // would be 102.
    EXPECT_EQ(gProjectileManager.nextProjectileID, uint32_t(launched + 2)) << "the refused launch took its number";
}

TEST_F(Projectiles, PausedTheyStandStillUnlessACinematicRunsAndTheScenesResetFreesThemSilently)
{
    Asset(kTimed, "eProjectileType_Default",
          {{"lifetimeType", "e_Lifetime_Finite"}, {"Finite", {{"lifetime", 0.1}}}});
    Launch(kTimed, {0, 5, 0}, {3, 0, 0});
    zProjectile* p = gProjectileManager.projectiles[0];
    ASSERT_NE(p, nullptr);
    Frame();
    const float age = p->currentAge;
    gGameMode = eGameMode_Pause;
    // Thirty steps are half a second, five times the lifetime of 0.1, so any ageing or clean-up
    // during the pause would show.
    for (int i = 0; i < 30; ++i)
        gProjectileManager.Timestep(kFrame);
    EXPECT_EQ(p->currentAge, age) << "no ageing";
    EXPECT_EQ(Live(), 1) << "no clean-up past its lifetime";

    // A cinematic that does not let every object update counts as a pause,
    // but projectiles run during it.
    int cinematic = 0;
    globals.runningCinematic = reinterpret_cast<zCinematic*>(&cinematic);
    // The game mode goes back to normal, which leaves the cinematic as the one thing that could
    // hold the projectile.
    gGameMode = eGameMode_Game;
    gProjectileManager.Timestep(kFrame);
    EXPECT_GT(p->currentAge, age);
    // The lifetime is about six frames, so ten steps are enough. After the projectile is freed p
    // must not be read again, and the checks below use the live count and the owner.
    for (int i = 0; i < 10 && Live(); ++i)
        gProjectileManager.Timestep(kFrame);
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(owner.Count(kEventProjectileRemoved), 1);
    globals.runningCinematic = nullptr;

    Launch(kTimed, {0, 5, 0}, {});
    Launch(kTimed, {1, 5, 0}, {});
    // Both are still within their lifetime, so it is the reset that removes them.
    gProjectileManager.SceneReset();
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(owner.Count(kEventProjectileRemoved), 1) << "the reset tells no owner";
    // The memory has to come back as well as the list entries, or launches after many resets would
    // find the factory full.
    EXPECT_EQ(gProjectileManager.factory.BlocksInUse(), 0u);
}

TEST_F(Projectiles, ATimedProjectileStartsItsTimeoutEffectOnceThenExplodesAndIsFreedInTheSameStep)
{
    Asset(kTimed, "eProjectileType_Default",
          {{"lifetimeType", "e_Lifetime_Finite"},
           {"Finite", {{"lifetime", 2.0}, {"TimeFXLeadTime", 0.5}, {"TimeoutFXSpawnID", kTimeoutFX}}},
           {"explosionType", "e_Explosion_Explodes"},
           {"Explodes",
            {{"explosionRadius", 3.0},
             {"damage", 2.0},
             {"ExplosionFXSpawnID", kExplosionFX},
             {"explodesOnTimeout", true}}}});
    Launch(kTimed, {0, 20, 0}, {});
    zProjectile* p = gProjectileManager.projectiles[0];
    ASSERT_NE(p, nullptr);
    xBase* timeout = fxObjects[0];
    xBase* explosion = fxObjects[1];
    constexpr float kStep = 0.125f; // exact in binary: the ages land on 1.5 and 2
    float firstTimeout = -1.0f;
    // Live is tested first, so p is not read once it has been freed. The loop ends at age 1.875,
    // the first step past 1.8, with one step left before the lifetime of 2.
    while (Live() && p->currentAge < 1.8f)
    {
        gProjectileManager.Timestep(kStep);
        if (firstTimeout < 0 && pool.Started(timeout))
            firstTimeout = p->currentAge;
    }
    // The effect is due when the remaining time reaches the lead: 2.0 - 0.5 = 1.5, which twelve
    // steps of 0.125 hit exactly.
    EXPECT_NEAR(firstTimeout, 1.5f, 1e-4f);
    EXPECT_EQ(pool.Started(timeout), 1) << "not again while that copy plays";
    EXPECT_EQ(pool.Started(explosion), 0);
    EXPECT_EQ(gBombManager.PendingBombs(), 0u);
    gProjectileManager.Timestep(kStep); // age 2.0
    EXPECT_EQ(Live(), 0) << "exploded and freed in the same step";
    EXPECT_EQ(owner.Count(kEventProjectileRemoved), 1);
    EXPECT_EQ(pool.Started(explosion), 1);
    ASSERT_EQ(gBombManager.PendingBombs(), 1u);
    // The explosion leaves a bomb waiting in the manager, so its values can be read before it does
    // any damage.
    const zBombInfo& bomb = gBombManager.PendingBomb(0);
    EXPECT_FLOAT_EQ(bomb.sphere.r, 3.0f);
    EXPECT_FLOAT_EQ(bomb.player_damage, 2.0f);
    // The record gives no knockback, so these two numbers are what an exploding projectile uses by
    // itself.
    EXPECT_FLOAT_EQ(bomb.awayKnockback, 5.0f);
    EXPECT_FLOAT_EQ(bomb.upKnockback, 3.0f);
    EXPECT_EQ(bomb.fromEnt, &owner);
    EXPECT_EQ(bomb.hitFlags, 1u) << "not its owner";
    EXPECT_EQ(bomb.hitSource, Sext::eHitSource::eHitSourceEXPLOSION);
}

TEST_F(Projectiles, ATimeoutEffectStillPlayingIsNotStartedAgainAndOneThatEndedIs)
{
    Asset(kTimed, "eProjectileType_Default",
          {{"lifetimeType", "e_Lifetime_Finite"},
           {"Finite", {{"lifetime", 2.0}, {"TimeFXLeadTime", 1.0}, {"TimeoutFXSpawnID", kTimeoutFX}}}});
    Launch(kTimed, {0, 20, 0}, {});
    // Twelve steps bring the age to 1.2, past the start at 2.0 - 1.0 = 1.0. The effect is
    // therefore asked about on several steps but started on one.
    for (int i = 0; i < 12; ++i)
        gProjectileManager.Timestep(0.1f);
    EXPECT_EQ(pool.Started(fxObjects[0]), 1);
    // Ends the effect while the projectile still has 0.8 seconds to live, so the next step finds
    // nothing playing and starts another copy.
    pool.StopAll();
    gProjectileManager.Timestep(0.1f);
    EXPECT_EQ(pool.Started(fxObjects[0]), 2) << "the copy ended before the lifetime did";
}

TEST_F(Projectiles, AContactExplodesItOnTheNextUpdateAndItLeavesOneDecalWhateverItsBounces)
{
    Asset(kContact, "eProjectileType_Default",
          {{"explosionType", "e_Explosion_Explodes"},
           {"Explodes", {{"explosionRadius", 1.0}, {"damage", 1.0}, {"explodesOnContact", true}, {"damagesOwner", true}}},
           {"BounceFXSpawnID", kBounceFX},
           {"DecalGenID", kDecalGen}});
    Launch(kContact, {0, 1.0f, 0}, {0, -10, 0});
    zProjectile* p = gProjectileManager.projectiles[0];
    ASSERT_NE(p, nullptr);
    // The loop must stop at the contact. The next manager step explodes and frees the projectile,
    // and p is still read below.
    for (int i = 0; i < 30 && !p->projectileCollided; ++i)
        Frame();
    ASSERT_TRUE(p->projectileCollided) << "it reached the floor";
    EXPECT_FALSE(p->projectileDied) << "never inside the contact";
    // The contact comes from inside the physics step, where it just marks the projectile. The bomb
    // is made on the manager's next step.
    EXPECT_EQ(gBombManager.PendingBombs(), 0u);
    EXPECT_EQ(pool.Started(fxObjects[2]), 1) << "the bounce effect at the contact";
    EXPECT_NEAR(pool.started.back().at.y, 0.0f, 0.3f);
    ASSERT_EQ(decals.casts.size(), 1u) << "a world decal on the level geometry";
    EXPECT_EQ(decals.casts[0].model, nullptr);
    EXPECT_NEAR(decals.casts[0].at.at.y, -1.0f, 1e-4f) << "cast down onto the floor";
    // The cast begins half a unit out along the contact's normal and points back against it, so it
    // starts outside the surface and goes through it.
    EXPECT_NEAR(decals.casts[0].at.pos.y, 0.5f, 0.3f) << "from half a unit above it";
    EXPECT_NEAR(NormalProperty(p->physicsEntity.pRigidBody).y, 1.0f, 1e-3f) << "the normal kept on the body";
    // The manager's step alone, without physics, is enough to turn the marked contact into the
    // explosion.
    gProjectileManager.Timestep(kFrame);
    EXPECT_EQ(Live(), 0);
    ASSERT_EQ(gBombManager.PendingBombs(), 1u);
    // With damagesOwner set, 0x20 is added to the flag 1 that an explosion has otherwise.
    EXPECT_EQ(gBombManager.PendingBomb(0).hitFlags, 0x21u) << "its owner too";

    // A projectile that never explodes bounces on and on: one decal all the same.
    Asset(kPlain, "eProjectileType_Default",
          {{"ProjectilePhysicsData", {{"elasticity", 0.9}}}, {"DecalGenID", kDecalGen}});
    // A fully elastic floor together with the ball's 0.9 keeps the bounces going for the 240
    // frames.
    floor->setRestitution(1.0f);
    Launch(kPlain, {5, 1.0f, 0}, {0, -10, 0});
    zProjectile* bouncer = gProjectileManager.projectiles[0];
    int contacts = 0;
    for (int i = 0; i < 240; ++i)
    {
        Frame();
        // Adds 1 for each frame that ends with the contact flag set. Reading the pointer stays
        // valid throughout, as this projectile neither runs out nor explodes.
        contacts += bouncer->projectileCollided;
    }
    EXPECT_GT(contacts, 1);
    // One decal came from the first projectile. This one adds a single decal however often it
    // lands.
    EXPECT_EQ(decals.casts.size(), 2u) << "one more, for the second projectile";
}

TEST_F(Projectiles, TwoProjectilesMeetOnlyOnceBothHaveSpawnedAndEachHearsTheContact)
{
    Asset(kPlain, "eProjectileType_Default", {{"ProjectilePhysicsData", {{"elasticity", 0.2}}}});
    xHavok_SetGravity(hkVector4(0, 0, 0));
    Launch(kPlain, {0, 5, 0}, {1, 0, 0});
    Launch(kPlain, {0.3f, 5, 0}, {-1, 0, 0});
    // The list is newest first, so its head is the second launch and the one after it is the
    // first.
    zProjectile* b = gProjectileManager.projectiles[0];
    zProjectile* a = b->nextProjectile;
    ASSERT_NE(a, nullptr);
    // The two start 0.3 apart with radii of 0.25, so they already overlap. It is enough for one of
    // them not to have finished spawning for the contact to be ignored.
    a->projectileSpawnComplete = false; // still leaving its launcher
    // Just the physics is stepped, so the manager's step has no part in the flags read below.
    for (int i = 0; i < 20; ++i)
        xHavok_UpdateSimWorld(kFrame);
    EXPECT_FALSE(a->projectileCollided);
    EXPECT_FALSE(b->projectileCollided);
    xVec3 pa{}, pb{};
    a->physicsEntity.GetPosition(&pa);
    b->physicsEntity.GetPosition(&pb);
    // In a third of a second each moves 0.33: a goes from 0 to 0.33 and b from 0.3 to -0.03, so
    // they have changed sides.
    EXPECT_GT(pa.x, pb.x) << "they passed through each other";

    // Sent back towards each other once both have spawned, they collide.
    a->projectileSpawnComplete = true;
    // They are about 0.37 apart, still less than the two radii together, so the contact comes soon
    // once both count as spawned.
    a->physicsEntity.ForceVelocities({-2, 0, 0}, {});
    b->physicsEntity.ForceVelocities({2, 0, 0}, {});
    for (int i = 0; i < 30 && !(a->projectileCollided && b->projectileCollided); ++i)
        xHavok_UpdateSimWorld(kFrame);
    ASSERT_TRUE(a->projectileCollided);
    ASSERT_TRUE(b->projectileCollided);
    const xVec3 na = NormalProperty(a->physicsEntity.pRigidBody);
    const xVec3 nb = NormalProperty(b->physicsEntity.pRigidBody);
    EXPECT_NEAR(na.x, 1.0f, 1e-3f) << "a, on the +x side, is pushed along +x";
    // Each body keeps the normal that points away from the other, so the same contact is stored
    // with opposite signs.
    EXPECT_NEAR((na + nb).length(), 0.0f, 1e-4f) << "opposite normals";
}

TEST_F(Projectiles, WithoutAModelItFliesAsAQuarterUnitSphereAndNoFasterThan200)
{
    // With no elasticity it settles instead of bouncing. The fall of 1.75 takes about 0.6 seconds,
    // so it has long been at rest after the 120 frames.
    Asset(kPlain, "eProjectileType_Default", {{"ProjectilePhysicsData", {{"elasticity", 0.0}}}});
    Launch(kPlain, {0, 2, 0}, {});
    zProjectile* p = gProjectileManager.projectiles[0];
    EXPECT_FLOAT_EQ(p->renderEntity.boundRadius, 0.25f);
    for (int i = 0; i < 120; ++i)
        Frame();
    EXPECT_NEAR(p->GetPos().y, 0.25f, 0.03f) << "resting on the floor on its sphere";

    Launch(kPlain, {0, 30, 0}, {500, 0, 0});
    zProjectile* fast = gProjectileManager.projectiles[0];
    Frame();
    // The limit holds after one step for a launch at 500. The tolerance covers what gravity adds
    // in a frame.
    EXPECT_NEAR(fast->physicsEntity.GetSpeed(), 200.0f, 0.5f);
}

TEST_F(Projectiles, TheStateDumpListsEachLiveProjectile)
{
    Asset(kPuckAsset, "eProjectileType_QX_Puck");
    Launch(kPuckAsset, {1, 20, 2}, {0, 0, 4});
    Frame();
    System::JsonWriter writer;
    gProjectileManager.DumpState(writer);
    const json dump = json::parse(writer.Text());
    ASSERT_EQ(dump["live"].size(), 1u);
    const json& p = dump["live"][0];
    // The id is printed as hexadecimal without leading zeros: kind 2 in the top byte, counter 1.
    EXPECT_EQ(p["id"], "0x2000001");
    EXPECT_EQ(p["kind"], 2);
    EXPECT_EQ(p["owner"], "0xCAFE");
    EXPECT_NEAR(p["age"].get<float>(), kFrame, 1e-6f);
    // One frame at speed 4 moves it from z 2 to about 2.07. Gravity acts along y, so the speed
    // along z is still 4.
    EXPECT_NEAR(p["position"][2].get<float>(), 2.0f, 0.2f);
    EXPECT_NEAR(p["velocity"][2].get<float>(), 4.0f, 0.01f);
    EXPECT_EQ(p["spawnComplete"], true);
    EXPECT_EQ(p["died"], false);
    EXPECT_EQ(dump["nextProjectileID"], 2);
}

} // namespace zProjectileTest
