// The hero's body in the physics world: the proxy it sets up and lets go of,
// the push down sloped teeter platforms, the five rays of the ground test over
// gaps and steps, and its contact listener (floor choice, a turning platform's
// motion, invincibility damage, trampolines, NPC bodies, the returning bungee
// ball) in the game's physics world with a platform written by the tools.
#include "Game/Hero/zQXPlayerPhysics.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEvent.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEnt.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpShape.h"
#include "Tests/Game/Hero/HeroContactFixture.h"
#include "Tests/Game/Hero/HeroEventLog.h"
#include "Tests/Game/Players/PlayerWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace QXPlayerPhysicsTests {
namespace {

using PlayerTests::PlayerWorld;

constexpr float kPi = 3.14159265f;

using HeroTests::Got;
using HeroTests::Log;
using HeroTests::Watch;

using HeroTests::HeroContact;
using HeroTests::RecordingHeroWorld;
using HeroTests::SolverInput;

// The event log, the recent hits and the hero world service are shared by the whole program. They
// are cleared or uninstalled around a test so that counts start from zero.
class zQXPlayerPhysicsTest : public PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        Log().clear();
        zCombatClearRecentHits();
    }
    void TearDown() override
    {
        // Tests install a recorder that lives on their own stack, so the service is taken out
        // before the base tears the world down and could still call it.
        g_heroWorld.Install(nullptr);
        watched.Clear();
        PlayerWorld::TearDown();
    }

    // The hero bound at the origin: it sets up its own proxy.
    zQXPlayer* MakeHero()
    {
        // Binding runs the hero's own set-up, so the proxy tested here is built by the game code
        // and not by the test.
        zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
        EXPECT_EQ(hero->characterController.controllerType, xHavokCharacterController::PROXY);
        return hero;
    }
    static hkpCharacterProxy* Proxy(zQXPlayer* hero) { return hero->characterController.GetCharacterProxy(); }
    static void PlaceProxy(zQXPlayer* hero, float x, float y, float z)
    {
        hero->characterController.SetPosition(hkVector4(x, y, z));
    }

    // A platform of the motion record `type`, made from a record written by the tools.
    zPlatform* MakePlatform(const char* type)
    {
        // Each platform takes a fresh id, 0xB100 and then 0xB101, so one test can hold two of them
        // without their records colliding. The record's base carries the same id it is filed
        // under.
        const uint64_t uid = nextUid++;
        assets.Record(uid, "Platform",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"flags", 1},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kQuadModel}}},
                       {"type", type}});
        // Activation returns a general entity. The cast proves that the record's class gave a
        // platform, and the asset reports are printed if it did not.
        auto* platform = dynamic_cast<zPlatform*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(platform, nullptr) << assets.reports;
        return platform;
    }
    // An entity of the type, its events watched.
    zEnt* MakeEnt(uint32_t type) { return watched.Make(type); }
    // A fixed box of the game's fixed layer standing for `object`.
    static hkpRigidBody* Box(xBase* object, const hkVector4& centre, const hkVector4& halfExtents,
                             hkpMotion::MotionType motion = hkpMotion::MOTION_FIXED)
    {
        auto* shape = new hkpBoxShape(halfExtents, 0.0f);
        hkpRigidBody* body =
            xHavok_CreateRigidBody(shape, motion, 1.0f, 0.5f, 0.0f, eFixedLayer, -1.0f, -1.0f, -1.0f, 0, 0);
        // The body holds its own reference to the shape, so the creator's is dropped.
        shape->removeReference();
        body->setPosition(centre);
        // The user data is how a contact or a ray hit finds its way back from the body to the game
        // object. A null object leaves it 0, which the ray test uses for plain geometry.
        body->setUserData(reinterpret_cast<uintptr_t>(object));
        // The box stays in the world after this returns. A test that builds a new floor per case
        // has to remove the old one itself.
        xHavok_AddToSimWorld(body);
        return body;
    }
    // The hero on the ground with this floor normal, ready for its ground test.
    static void OnFloor(zQXPlayer* hero, const xVec3& normal)
    {
        // Resets what the ground test reads and writes, so cases do not affect one another. The
        // remembered step height is left alone on purpose: the step test depends on it carrying
        // over from frame to frame.
        hero->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
        hero->floor_normal = normal;
        hero->floorSupportOnBothSides = false;
        hero->surfaceVelocity = {};
    }

    HeroTests::WatchedEnts watched;
    uint64_t nextUid = 0xB100;
};

// --- Set-up -------------------------------------------------------------------------------

TEST_F(zQXPlayerPhysicsTest, SetsUpACapsuleProxyOnThePlayerLayerWithItsListenerAndLetsGoAtExit)
{
    // Follows the hero's body from set-up to exit: what the proxy is built with, that a repeated
    // set-up changes nothing, what a frame tells the listener, and that exit gives everything
    // back.
    zQXPlayer* hero = MakeHero();
    hkpCharacterProxy* proxy = Proxy(hero);
    ASSERT_NE(proxy, nullptr);
    hkpShapePhantom* phantom = proxy->getShapePhantom();
    EXPECT_EQ(phantom->getWorld(), xHavok_GetWorld());
    EXPECT_EQ(phantom->getCollisionFilterInfo(), uint32_t(ePlayerLayer));
    EXPECT_EQ(phantom->getProperty(kHavokPropertyHeroPhantom).getInt(), 1);
    // Contacts reported on this phantom lead back to the hero the same way a box leads to its
    // object.
    EXPECT_EQ(xBaseFromHavok(phantom), hero);
    const auto* capsule = dynamic_cast<const hkpCapsuleShape*>(phantom->getCollidable()->getShape());
    ASSERT_NE(capsule, nullptr);
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.32f) << "the capsule of the hero without goo";
    EXPECT_NEAR(proxy->m_keepDistance, 0.05f, 1e-6f);
    EXPECT_EQ(proxy->m_userPlanes, 7);
    EXPECT_TRUE(proxy->m_refreshManifoldInCheckSupport);
    // The limit is stored as a cosine: cos 60 degrees = 0.5. Floors with a smaller upward part
    // count as too steep.
    EXPECT_NEAR(proxy->m_maxSlopeCosine, 0.5f, 1e-5f) << "60 degrees";
    ASSERT_NE(hero->pCharacterProxyListener, nullptr);
    EXPECT_EQ(hero->pCharacterProxyListener->player, hero);
    // The time step the listener starts with, before a first begin-update has told it the real
    // one.
    EXPECT_FLOAT_EQ(hero->pCharacterProxyListener->dt, 0.1f);
    EXPECT_FALSE(hero->pCharacterProxyListener->inCheckSupport);
    ASSERT_NE(hero->floorSupportPhantom, nullptr);
    EXPECT_EQ(hero->floorSupportPhantom->getWorld(), xHavok_GetWorld());

    hero->HavokSetup();
    // The same pointer, so the listener and the phantom attached to it stay valid as well.
    EXPECT_EQ(Proxy(hero), proxy) << "a second set-up leaves the proxy it has";

    // The begin-update tells the listener the frame's time and that its
    // support checks are over.
    hero->pCharacterProxyListener->inCheckSupport = true;
    hero->DefaultBeginUpdate(1.0f / 30);
    EXPECT_FLOAT_EQ(hero->pCharacterProxyListener->dt, 1.0f / 30);
    EXPECT_FALSE(hero->pCharacterProxyListener->inCheckSupport);

    hkpAabbPhantom* box = hero->floorSupportPhantom;
    // An extra reference keeps the box alive past the exit. Without it the two checks on the box
    // below would read a freed object.
    box->addReference();
    hero->Exit();
    EXPECT_EQ(hero->pCharacterProxyListener, nullptr);
    EXPECT_EQ(hero->floorSupportPhantom, nullptr);
    EXPECT_EQ(box->getWorld(), nullptr) << "the ground test's box left the world";
    // The hero and the world have both let go. A higher count would mean one of them still holds
    // the box.
    EXPECT_EQ(box->getReferenceCount(), 1) << "only the test's reference is left";
    box->removeReference();
    // Exit also takes the controller back to having no body, so a later set-up can start afresh.
    EXPECT_EQ(hero->characterController.controllerType, xHavokCharacterController::NONE);
}

// --- Ground support -----------------------------------------------------------------------

TEST_F(zQXPlayerPhysicsTest, ASlopedTeeterPlatformPushesTheHeroDownItsSlope)
{
    zQXPlayer* hero = MakeHero();
    zPlatform* teeter = MakePlatform("Teeter");
    zPlatform* moving = MakePlatform("FM");
    ASSERT_TRUE(teeter && moving);
    // The record names its motion by a string. If that did not arrive as the teeter motion, the
    // cases below would measure an ordinary platform.
    ASSERT_EQ(teeter->subType, PLATFORM_MOTION_TEETER);
    const struct
    {
        xBase* floor;
        float degrees;
        bool contact;
        // The push grows with the slope: nothing at 10 degrees, a part of it at 20, and the full
        // 10 at 30, which 45 does not exceed.
        float push;
    } cases[] = {
        {teeter, 30, true, 10.0f},  {teeter, 45, true, 10.0f}, {teeter, 20, true, 5.643f},
        {teeter, 10, true, 0.0f},   {teeter, 0, true, 0.0f},   {moving, 30, true, 0.0f},
        {teeter, 30, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        const float a = c.degrees * kPi / 180;
        // The normal leans toward -x, so downhill is (-cos a, -sin a, 0). At 30 degrees the full
        // push is then (-8.66, -5, 0).
        OnFloor(hero, {-std::sin(a), std::cos(a), 0});
        if (!c.contact)
            hero->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
        hero->floor_object = {FLOOR_XENT, c.floor};
        // The answer is ignored because nothing lies under the rays here. The push is written to
        // the surface velocity, the same field that carries a moving floor's motion to the hero.
        hero->CheckGroundSupport();
        const xVec3 v = hero->surfaceVelocity;
        // The length covers the rows without a push as well, where a direction would mean nothing.
        EXPECT_NEAR(v.length(), c.push, 1e-3f) << c.degrees << " degrees, contact " << c.contact;
        if (c.push > 0.0f)
        {
            // Down the slope: towards -x, and down.
            EXPECT_NEAR(v.x, -c.push * std::cos(a), 1e-3f) << c.degrees;
            EXPECT_NEAR(v.y, -c.push * std::sin(a), 1e-3f) << c.degrees;
        }
    }
}

TEST_F(zQXPlayerPhysicsTest, TheRaysFindSupportAcrossANarrowGapOnlyOnGameObjects)
{
    zPlatform* platform = MakePlatform("FM");
    ASSERT_NE(platform, nullptr);
    const struct
    {
        // With a gap of 0.08 the boxes start 0.04 from the middle and a ray still lands; with 0.3
        // they start at 0.15 and none does. So the outermost ray across the gap stands somewhere
        // between the two.
        float gap;
        bool object; // the floor boxes stand for a game object
        bool supported;
        const char* what;
    } cases[] = {
        {0.08f, true, true, "the side rays land on the boxes"},
        {0.3f, true, false, "all five rays fall through"},
        {0.0f, false, false, "geometry of no object is not counted"},
        {0.0f, true, true, "a whole floor"},
    };
    zQXPlayer* hero = MakeHero();
    for (const auto& c : cases)
    {
        // Null user data makes the boxes plain geometry. The rays meet the same floor as in the
        // last row, yet it gives no support.
        xBase* owner = c.object ? static_cast<xBase*>(platform) : nullptr;
        const float half = c.gap / 2;
        // The centre lies 2.5 beyond the edge of the gap and the half extent is 2.5, so the inner
        // face is exactly at the edge. The tops are at height 0.
        hkpRigidBody* left = Box(owner, hkVector4(-half - 2.5f, -0.5f, 0), hkVector4(2.5f, 0.5f, 2.5f));
        hkpRigidBody* right = Box(owner, hkVector4(half + 2.5f, -0.5f, 0), hkVector4(2.5f, 0.5f, 2.5f));
        // 0.05 over the floor gives 0.05 + 0.32 = 0.37, within the 0.39 a ray may measure. The
        // step rule therefore plays no part here.
        PlaceProxy(hero, 0, 0.05f, 0);
        OnFloor(hero, {0, 1, 0});
        EXPECT_EQ(hero->CheckGroundSupport(), c.supported) << c.what;
        // Taken out before the next case, or its rays would land on this case's boxes.
        xHavok_RemoveFromSimWorld(left);
        xHavok_RemoveFromSimWorld(right);
    }
}

// A hero going down a step is supported beyond the usual depth as long as he keeps sinking. Once
// he stops he is hanging at an edge, and support ends. The remembered height links one call to the
// next, so the order of the frames matters.
TEST_F(zQXPlayerPhysicsTest, AStepDownIsAcceptedOnlyWhileItKeepsDeepening)
{
    zQXPlayer* hero = MakeHero();
    zPlatform* platform = MakePlatform("FM");
    ASSERT_NE(platform, nullptr);
    Box(platform, hkVector4(0, -0.5f, 0), hkVector4(5, 0.5f, 5));
    // The proxy's height over the floor is the rays' depth; the limit is
    // 0.32 + 0.02 + 0.05 = 0.39 against depth + 0.32.
    const struct
    {
        float height;
        bool supported;
        // The height remembered after the call. 0.1 + 0.32 = 0.42 is over 0.39, so the step is
        // taken and 0.1 is kept. 0.1005 is only 0.0005 deeper and is refused without being stored;
        // 0.102 is 0.002 deeper than the stored 0.1 and replaces it. 0.05 gives 0.37, a normal
        // floor, which clears the memory to 0.
        float lastHeight;
    } frames[] = {
        {0.1f, true, 0.1f},      // a step deeper than the limit, the first
        {0.1f, false, 0.1f},     // no deeper
        {0.1005f, false, 0.1f},  // deeper by less than 0.001
        {0.102f, true, 0.102f},  // deeper by more
        {0.05f, true, 0.0f},     // within the limit: forgotten
        {0.1f, true, 0.1f},      // a new step
    };
    for (const auto& f : frames)
    {
        PlaceProxy(hero, 0, f.height, 0);
        OnFloor(hero, {0, 1, 0});
        EXPECT_EQ(hero->CheckGroundSupport(), f.supported) << f.height;
        // The tolerance has to stay below 0.0005, the difference between a refused height and the
        // stored one.
        EXPECT_NEAR(hero->stairClimbLastHeight, f.lastHeight, 2e-4f) << f.height;
    }
}

// The order of the answers matters: a floor too steep says no, then a wedge says yes, and the rays
// are asked last. With nothing under the hero, a yes can come from the wedge alone.
TEST_F(zQXPlayerPhysicsTest, TooSteepAFloorOrAWedgeAnswerBeforeTheRays)
{
    zQXPlayer* hero = MakeHero();
    PlaceProxy(hero, 0, 0.05f, 0); // nothing under it for the rays
    const float a = 70 * kPi / 180;
    // cos 70 degrees is about 0.34, below the 0.5 of the slope limit.
    OnFloor(hero, {std::sin(a), std::cos(a), 0});
    EXPECT_FALSE(hero->CheckGroundSupport()) << "steeper than the controller's 60 degrees";
    OnFloor(hero, {0, 1, 0});
    // Set after OnFloor, which clears it.
    hero->floorSupportOnBothSides = true;
    // A leftover step height, to show that the wedge answer forgets it as a normal floor does.
    hero->stairClimbLastHeight = 0.3f;
    EXPECT_TRUE(hero->CheckGroundSupport()) << "wedged between slopes";
    EXPECT_EQ(hero->stairClimbLastHeight, 0.0f);
    hero->floorSupportOnBothSides = false;
    // The same hero and floor normal without the wedge: now the rays decide, and they find
    // nothing.
    EXPECT_FALSE(hero->CheckGroundSupport()) << "no ray hits";
}

// --- The listener -------------------------------------------------------------------------

TEST_F(zQXPlayerPhysicsTest, InvincibleTheHeroDamagesAtMostEightObjectsACallAndNoneDuringTheSupportCheck)
{
    zQXPlayer* hero = MakeHero();
    zQXPlayerCharacterProxyCollisionListener* listener = hero->pCharacterProxyListener;
    hkArray<hkpRootCdPoint> manifold;
    std::vector<zEnt*> npcs;
    // Nine objects, one more than a call may damage. They stand 3 apart with boxes 1 wide, so no
    // two of them overlap.
    for (int i = 0; i < 9; ++i)
    {
        zEnt* npc = MakeEnt(QX_RTTID_NPC_ENTITY);
        npcs.push_back(npc);
        hkpRigidBody* body = Box(npc, hkVector4(10.0f + 3 * i, 0, 0), hkVector4(0.5f, 0.5f, 0.5f));
        manifold.push_back(HeroContact(hero, body, hkVector4(-1, 0, 0), hkVector4(0.3f, 0.5f, 0)));
        // The second point is on the first object, which is sure to be among those reached before
        // the limit. A count by contact point and not by object would then show up as a repeated
        // target.
        if (i == 0)
            manifold.push_back(manifold.back()); // two points on the first
    }
    const struct
    {
        QXPowerupState powerup;
        bool inCheckSupport;
        size_t damaged;
    } cases[] = {
        {ePowerup_Invincibility, false, 8},
        {ePowerup_Invincibility, true, 0},
        {ePowerup_None, false, 0},
    };
    for (const auto& c : cases)
    {
        // The hits are kept in a history shared between cases. Without clearing it, the eight of
        // the first case would be counted in the two that expect none.
        zCombatClearRecentHits();
        hero->powerupState = c.powerup;
        // During the support check the contacts are only being looked at, so an invincible hero
        // must not hurt anything through them.
        listener->inCheckSupport = c.inCheckSupport;
        // Built from the manifold per call, because the callback may change the planes it is
        // given.
        hkpSimplexSolverInput input = SolverInput(manifold);
        listener->processConstraintsCallback(Proxy(hero), manifold, input);
        zCombatHitRecord hits[kCombatHitHistory];
        const int count = zCombatRecentHits(hits);
        std::set<uint64_t> targets;
        for (int i = 0; i < count; ++i)
            targets.insert(hits[i].targetID);
        EXPECT_EQ(size_t(count), c.damaged) << "each once: " << c.powerup << " " << c.inCheckSupport;
        // Read together with the count: eight hits on eight different targets means that none was
        // hit twice.
        EXPECT_EQ(targets.size(), c.damaged);
    }
    listener->inCheckSupport = false;
    hero->powerupState = ePowerup_None;
}

TEST_F(zQXPlayerPhysicsTest, ATrampolineHitFromAboveBouncesTheHeroAndPlaysItsBounce)
{
    RecordingHeroWorld world;
    g_heroWorld.Install(&world);
    zQXPlayer* hero = MakeHero();
    zEnt* trampoline = MakeEnt(QX_RTTID_TRAMPOLINE);
    hkpRigidBody* body = Box(trampoline, hkVector4(0, -0.5f, 0), hkVector4(1, 0.5f, 1));
    const struct
    {
        float normalY;
        // The limit lies between 0.98 and 0.99 of upward normal, that is about 11 and 8 degrees of
        // lean. A hero touching the side or the rim gets no bounce.
        bool bounces;
    } cases[] = {{0.99f, true}, {0.98f, false}, {1.0f, true}, {0.5f, false}};
    for (const auto& c : cases)
    {
        world.bounces.clear();
        Log().clear();
        // The sideways part that keeps the normal at unit length: 0.99 goes with about 0.14, and 1
        // with 0.
        const float side = std::sqrt(1 - c.normalY * c.normalY);
        const hkVector4 n(side, c.normalY, 0);
        // The bounce belongs to the moment a contact is added, not to the solving of constraints,
        // so this callback is driven on its own.
        hero->pCharacterProxyListener->contactPointAddedCallback(Proxy(hero),
                                                                 HeroContact(hero, body, n, hkVector4(0, 0, 0)));
        // Fatal, because the entry is read by index below.
        ASSERT_EQ(world.bounces.size(), c.bounces ? 1u : 0u) << c.normalY;
        const std::vector<Got> got = Log();
        if (!c.bounces)
        {
            EXPECT_TRUE(got.empty()) << c.normalY;
            continue;
        }
        EXPECT_EQ(world.bounces[0].from, trampoline);
        EXPECT_EQ(world.bounces[0].player, hero);
        EXPECT_NEAR(world.bounces[0].normal.y, c.normalY, 1e-6f);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].to, trampoline);
        EXPECT_EQ(got[0].event, uint32_t(eEventAnimPlay));
        ASSERT_EQ(got[0].bytes.size(), 12u);
        // The three words are stored with the high byte first, so the 2 sits in the fourth byte.
        // The length is checked before the bytes are compared.
        const uint8_t want[12] = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}; // words 2, 0, 0
        EXPECT_TRUE(std::equal(got[0].bytes.begin(), got[0].bytes.end(), want));
    }
}

TEST_F(zQXPlayerPhysicsTest, APlatformTurningUnderTheHeroCarriesItRoundAtItsYawRate)
{
    zQXPlayer* hero = MakeHero();
    zPlatform* platform = MakePlatform("FM");
    ASSERT_NE(platform, nullptr);
    // Keyframed, so the body can carry an angular velocity without forces acting on it.
    hkpRigidBody* body = Box(platform, hkVector4(0, -0.5f, 0), hkVector4(5, 0.5f, 5), hkpMotion::MOTION_KEYFRAMED);
    body->setAngularVelocity(hkVector4(0, 1, 0));
    // The model sits below the proxy's origin by the proxy offset, which puts the proxy at (2, 0,
    // 0): two units from the axis the platform turns about.
    hero->Model()->Mat.pos = {2, -hero->GetCharacterProxyYOffset(), 0};
    hero->pCharacterProxyListener->dt = 1.0f / 60;
    hkArray<hkpRootCdPoint> manifold{HeroContact(hero, body, hkVector4(0, 1, 0), hkVector4(2, 0, 0))};
    hkpSimplexSolverInput input = SolverInput(manifold);
    hero->pCharacterProxyListener->processConstraintsCallback(Proxy(hero), manifold, input);
    EXPECT_NEAR(hero->surfaceAngularVelocity, 1.0f, 1e-4f);
    // Turning about +y at 1 radian a second, a point at +x moves toward -z: the cross product of
    // (0, 1, 0) and (2, 0, 0) is (0, 0, -2).
    EXPECT_NEAR(hero->surfaceVelocity.z, -2.0f, 1e-3f) << "2 units from the axis at 1 radian a second";
    // The wider tolerance leaves room for the bend of the path within a step: going round 2 units
    // out for a sixtieth of a second drifts inward by about 0.017 a second.
    EXPECT_NEAR(hero->surfaceVelocity.x, 0.0f, 0.02f);
    EXPECT_EQ(hero->floor_object.type, FLOOR_XENT);
    EXPECT_EQ(hero->floor_object.pointer, platform);
    EXPECT_FLOAT_EQ(hero->floor_normal.y, 1.0f);

    body->setAngularVelocity(hkVector4(0, -3, 0));
    hero->pCharacterProxyListener->processConstraintsCallback(Proxy(hero), manifold, input);
    // The sign has to survive, or a hero on a platform turning clockwise would be turned against
    // it.
    EXPECT_NEAR(hero->surfaceAngularVelocity, -3.0f, 1e-3f) << "the other way";
}

// Two things are chosen from the contacts, and not by the same rule: the floor object must be low
// as well as flat, while the normal is the flattest found at any height. They can therefore come
// from different contacts.
TEST_F(zQXPlayerPhysicsTest, TheFloorIsTheFlattestLowContactAndAnNPCUnderfootIsMarked)
{
    zQXPlayer* hero = MakeHero();
    hero->Model()->Mat.pos = {0, -hero->GetCharacterProxyYOffset(), 0}; // the proxy origin at 0
    zPlatform* platform = MakePlatform("FM");
    zEnt* npc = MakeEnt(QX_RTTID_NPC_ENTITY);
    // No entity flag and no entity type, so the floor must be recorded under the plainer type for
    // code that reads it back.
    xBase* plain = Object(0x40, 0xB900); // an object that is no entity
    hkpRigidBody* ground = Box(platform, hkVector4(0, -5, 0), hkVector4(1, 1, 1));
    hkpRigidBody* npcBody = Box(npc, hkVector4(5, -5, 0), hkVector4(1, 1, 1));
    hkpRigidBody* plainBody = Box(plain, hkVector4(10, -5, 0), hkVector4(1, 1, 1));
    // A 45 degree contact has an upward part of about 0.71, which loses against the 1 of a level
    // one.
    const float s = std::sqrt(0.5f);
    const struct
    {
        std::vector<hkpRootCdPoint> points;
        xBase* floor;
        eFloorType type;
        bool onCharacter;
        float normalY;
        // The level NPC contact wins at a height of 0.1 but is passed over at 0.5, so the limit
        // for a floor lies between them. In that row the platform's own normal is only 0.71, yet
        // the result is 1. With no contact the normal is zero, which slope gravity has to cope
        // with.
        const char* what;
    } cases[] = {
        {{HeroContact(hero, ground, hkVector4(s, s, 0), hkVector4(0, 0, 0)),
          HeroContact(hero, npcBody, hkVector4(0, 1, 0), hkVector4(0, 0.1f, 0))},
         npc, FLOOR_XENT, true, 1.0f, "the flatter contact"},
        {{HeroContact(hero, npcBody, hkVector4(0, 1, 0), hkVector4(0, 0, 0)),
          HeroContact(hero, ground, hkVector4(0, 1, 0), hkVector4(0, 0, 0))},
         platform, FLOOR_XENT, false, 1.0f, "a later point wins a tie"},
        {{HeroContact(hero, ground, hkVector4(s, s, 0), hkVector4(0, 0, 0)),
          HeroContact(hero, npcBody, hkVector4(0, 1, 0), hkVector4(0, 0.5f, 0))},
         platform, FLOOR_XENT, false, 1.0f, "a flatter contact too high is no floor, but its normal counts"},
        {{HeroContact(hero, plainBody, hkVector4(0, 1, 0), hkVector4(0, 0, 0))}, plain, FLOOR_XBASE, false, 1.0f,
         "an object that is no entity"},
        {{}, nullptr, FLOOR_XENT, false, 0.0f, "no contact"},
    };
    for (const auto& c : cases)
    {
        // Flipping the bit means a listener that leaves it alone cannot pass two cases in a row by
        // luck.
        hero->zPlayerFlags ^= 0x2000; // whatever it was before
        hkArray<hkpRootCdPoint> manifold(c.points.begin(), c.points.end());
        hkpSimplexSolverInput input = SolverInput(manifold);
        hero->pCharacterProxyListener->processConstraintsCallback(Proxy(hero), manifold, input);
        EXPECT_EQ(hero->floor_object.pointer, c.floor) << c.what;
        EXPECT_EQ(hero->floor_object.type, c.type) << c.what;
        // With no floor there is nothing to stand on, and the bit is left unchecked.
        if (c.floor)
        {
            EXPECT_EQ((hero->zPlayerFlags & 0x2000) != 0, c.onCharacter) << c.what;
        }
        EXPECT_NEAR(hero->floor_normal.y, c.normalY, 1e-6f) << c.what;
    }
}

TEST_F(zQXPlayerPhysicsTest, OppositeSlopesWedgeTheHero)
{
    zQXPlayer* hero = MakeHero();
    hero->Model()->Mat.pos = {0, -hero->GetCharacterProxyYOffset(), 0};
    zPlatform* platform = MakePlatform("FM");
    hkpRigidBody* ground = Box(platform, hkVector4(0, -5, 0), hkVector4(1, 1, 1));
    // Two different slopes, so that the wedge cannot depend on their being equally steep.
    const float a = 30 * kPi / 180, b = 50 * kPi / 180;
    const struct
    {
        std::vector<hkVector4> normals;
        // The normals lean to opposite sides in the first row, 0.5 against -0.77 along x, and the
        // hero is held between them. In the second both lean to +x, so he can slide off. In the
        // third a level floor with a wall beside it is ordinary ground.
        bool wedged;
    } cases[] = {
        {{hkVector4(std::sin(a), std::cos(a), 0), hkVector4(-std::sin(b), std::cos(b), 0)}, true},
        {{hkVector4(std::sin(a), std::cos(a), 0), hkVector4(std::sin(b), std::cos(b), 0)}, false},
        {{hkVector4(0, 1, 0), hkVector4(-1, 0, 0)}, false}, // a level floor is never wedged
    };
    for (const auto& c : cases)
    {
        hkArray<hkpRootCdPoint> manifold;
        for (const hkVector4& n : c.normals)
            manifold.push_back(HeroContact(hero, ground, n, hkVector4(0, 0, 0)));
        hkpSimplexSolverInput input = SolverInput(manifold);
        hero->pCharacterProxyListener->processConstraintsCallback(Proxy(hero), manifold, input);
        EXPECT_EQ(hero->floorSupportOnBothSides, c.wedged);
    }
}

TEST_F(zQXPlayerPhysicsTest, TheHeroNeverPushesNPCBodies)
{
    zQXPlayer* hero = MakeHero();
    zEnt* npc = MakeEnt(QX_RTTID_NPC_ENTITY);
    zEnt* crate = MakeEnt(QX_RTTID_SIMPLE_OBJECT);
    for (zEnt* object : {npc, crate})
    {
        // A dynamic body, the kind a character's impulse could move.
        hkpRigidBody* body = Box(object, hkVector4(0, 5, 0), hkVector4(1, 1, 1), hkpMotion::MOTION_DYNAMIC);
        hkpCharacterObjectInteractionEvent event;
        event.m_body = body;
        hkpCharacterObjectInteractionResult result;
        // The solver's proposed push. The listener edits this result in place, so an untouched 3
        // means the push goes through.
        result.m_objectImpulse = hkVector4(3, 0, 0);
        hero->pCharacterProxyListener->objectInteractionCallback(Proxy(hero), event, result);
        // Compares two yes-or-no answers: the impulse is zero exactly when the object is the NPC.
        // The crate guards against a listener that cancels every push.
        EXPECT_EQ(result.m_objectImpulse.length() == 0.0f, object == npc) << object->baseType;
    }
}

// While the ball brings him back, the listener removes the planes that would stop him and keeps
// those of surfaces that hurt. Both the action and the ball's answer are set up, since the same
// contacts are solved normally when the ball is not returning.
TEST_F(zQXPlayerPhysicsTest, AReturningBungeeBallCarriesTheHeroThroughEverythingThatDoesNotHurt)
{
    RecordingHeroWorld world;
    g_heroWorld.Install(&world);
    zQXPlayer* hero = MakeHero();
    zPlatform* platform = MakePlatform("FM");
    hkpRigidBody* ground = Box(platform, hkVector4(0, -5, 0), hkVector4(1, 1, 1));
    // A wall that hurts stays solid.
    zPlatform* hot = MakePlatform("FM");
    Sext::SurfaceGamePlay hurts{};
    // A damage amount above zero on the surface is what sets this wall apart; it is the same kind
    // of platform as the ground.
    hurts.InstantDamageAmount = 1.0f;
    hot->pSurface = &hurts;
    hkpRigidBody* wall = Box(hot, hkVector4(2, 0, 0), hkVector4(1, 1, 1));
    // One floor and one side contact on the harmless platform, then the wall. Even the floor under
    // him is given up on the way back.
    hkArray<hkpRootCdPoint> manifold{HeroContact(hero, ground, hkVector4(0, 1, 0), hkVector4(0, 0, 0)),
                                     HeroContact(hero, ground, hkVector4(1, 0, 0), hkVector4(0, 0, 0)),
                                     HeroContact(hero, wall, hkVector4(-1, 0, 0), hkVector4(1, 0, 0))};
    // Kept so the hero can be handed to the tear-down in the action he started with.
    zPlayerAction* before = hero->actionManager.GetCurrentAction();
    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_BUNGEE_BALL));
    ASSERT_EQ(hero->CurrentActionID(), uint32_t(QX_ACTION_BUNGEE_BALL));
    hero->bungeeBallActiveLink = reinterpret_cast<zBungeeBall*>(&world); // only handed to the fake
    const struct
    {
        bool returning;
        // Planes left for the solver: the three contacts as they came, or just the hurting wall.
        size_t planes;
    } cases[] = {{false, 3}, {true, 1}};
    for (const auto& c : cases)
    {
        world.returning = c.returning;
        // Rebuilt per case, because the callback takes planes out of it and the next case has to
        // start from three again.
        hkpSimplexSolverInput input = SolverInput(manifold);
        hero->pCharacterProxyListener->processConstraintsCallback(Proxy(hero), manifold, input);
        EXPECT_EQ(input.m_constraints.size(), c.planes) << "returning " << c.returning;
    }
    // The link is not a real ball, so it is cleared before the action changes and anything could
    // follow it.
    hero->bungeeBallActiveLink = nullptr;
    hero->actionManager.SetCurrentAction(before);
    // The surface is a local and the platform outlives this function, so the pointer is taken
    // back.
    hot->pSurface = nullptr;
}

} // namespace
} // namespace QXPlayerPhysicsTests
