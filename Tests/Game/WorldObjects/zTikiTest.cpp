// Tikis in a physics world the tools' records fill, with the world objects
// installed and the collectible requests recorded: the damage each hit source
// hands the destructible and the drops it gives, the destruction that hides
// and disables the tiki, an explosive tiki's proximity countdown and blast, a
// saved destroyed tiki loaded back, the body on its layer, the fall with its
// bounce onto a floor and the settling, a damaging floor that blows the tiki up
// the frame after it lands, riding a moving platform through the game's
// driven-link tree, and the animation tables of the tikis' animation sets (the
// fluid set's fill-up that bursts the tiki).
#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xSerial.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/FourCC.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zCollectibleRequests.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zTiki.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Schema/Sext/Events.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tests/Game/WorldObjects/RidingPlatform.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace zTikiTest {

using nlohmann::json;
using enum Sext::eHitSource;

using WorldObjectsFixture::kBoxModel;
// kTiki is only the first of a run: Make counts up from it, which leaves 256 ids before kFloor.
constexpr uint64_t kDestructible = 0x7000, kSpawner = 0x7100, kHitSpawner = 0x7101, kTiki = 0x7200;
constexpr uint64_t kFloor = 0x7300, kHurtingSurface = 0x7301, kPlatform = 0x7302;
constexpr uint64_t kAnimBlob = 0x7400, kRegularSet = 0x7401;
constexpr float kFrame = 1.0f / 60;

// Accepts each drop request and keeps only the id of its spawner. A tiki names one spawner for
// hits and another for its destruction, so counting by id tells the two kinds of drop apart.
class RecordedRequests : public zCollectibleRequests
{
public:
    bool AddRequest(xBase* spawner, const char*, const xVec3&, const xVec3&, World::xOGEntity*) override
    {
        spawners.push_back(spawner->id);
        return true;
    }
    long Count(uint64_t spawner) const { return std::count(spawners.begin(), spawners.end(), spawner); }
    std::vector<uint64_t> spawners;
};

// The first player stands where the test puts it.
class OnePlayer : public zPlayerQueriesNone
{
public:
    bool ModelPosition(int index, xVec3& position) const override
    {
        position = at;
        return index == 0;
    }
    // Far outside the activation distance of 4 and the explosion distance of 2 that Make gives, so
    // tikis near the origin sleep until a test moves the player.
    xVec3 at{100, 0, 0};
};

json Vec(const xVec3& v)
{
    return {{"x", v.x}, {"y", v.y}, {"z", v.z}};
}

// Sets up the world, the recorded services and the shared destructible. Tests make tikis with
// Make, hurt them with Hit, which takes effect during the call, and step them with Update alone or
// with Frame when the physics step matters. A destruction spans two steps: the hit brings Death,
// the next update brings the drop and Unactive.
class Tikis : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        zSetCollectibleRequests(&requests);
        zSetPlayerQueries(&players);
        gBombManager.SceneInit();
        player.baseType = 85;
        // Three points and hits of one point each: it takes three plain hits to destroy a tiki,
        // which the drop counts in the tests rely on.
        assets.Record(kDestructible, "Destructible",
                      {{"base", {{"id", kDestructible}}},
                       {"HitPoints", 3},
                       {"HitFilter", {{"CommonFilters", 2}, {"type", "NONE"}}},
                       {"HitFilterExcluded", {{"CommonFilters", 0}, {"type", "NONE"}}},
                       {"States", {{{"percent", 0}}, {{"percent", 100}}}}});
        // Any live object serves as a spawner for the recorded requests.
        for (uint64_t uid : {kSpawner, kHitSpawner})
        {
            // These two are never updated or hit. They must be active before Make, whose records
            // refer to them by id, and their ids are what the recorder collects.
            assets.Record(uid, "Tiki", {{"base", {{"id", uid}, {"baseFlags", 1}}}});
            ASSERT_NE(assets.Activate<zTiki>(uid), nullptr) << assets.reports;
        }
    }
    void TearDown() override
    {
        // Drops bombs a test left pending. After that the services let go of this fixture's
        // members before those are destroyed, and the base class goes last.
        gBombManager.SceneReset();
        zSetPlayerQueries(nullptr);
        zSetCollectibleRequests(nullptr);
        zWorldObjectsRemove();
        BoxWorld::TearDown();
    }

    // A tiki of `type` at `pos` with the box model, the 3-point destructible
    // and both spawners, reset as the scene's set-up does; fields in `more`.
    zTiki* Make(const char* type, const xVec3& pos = {}, json more = json::object())
    {
        // A fresh id for each tiki lets several live in one test, unlike a fixed id that would
        // have to be deactivated first.
        const uint64_t uid = nextTiki++;
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"type", type},
                       {"Pos", Vec(pos)},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"distanceActivation", 4},
                       {"distanceExplosionActivation", 2},
                       {"explosionCountdownFromProximity", 1},
                       {"collectibles", kSpawner},
                       {"collectiblesHit", kHitSpawner},
                       {"destructible", kDestructible}};
        // Fields in `more` replace the defaults above and new ones are added. Nested objects are
        // merged key by key, so a test may give just the yaw of an orientation.
        record.merge_patch(more);
        assets.Record(uid, "Tiki", record);
        zTiki* tiki = assets.Activate<zTiki>(uid);
        EXPECT_NE(tiki, nullptr) << assets.reports;
        if (tiki)
            tiki->Reset();
        return tiki;
    }

    // Sends one point of damage from the player as an event. The tiki decides by the source how
    // much of it counts, so the same call may take one point, more, or none.
    void Hit(zTiki* tiki, Sext::eHitSource source)
    {
        Sext::EventActionHit hit{};
        hit.damage = 1;
        hit.hitSource = source;
        zEntEvent(&player, 0, tiki, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit), sizeof hit, FE_NO);
    }

    // One frame in the game's order: the tikis' updates, then the physics step.
    static void Frame(std::initializer_list<zTiki*> tikis)
    {
        // Updates come first so that the physics step works with the positions and speeds the
        // tikis have just set.
        for (zTiki* tiki : tikis)
            tiki->Update(kFrame);
        xHavok_UpdateSimWorld(kFrame);
    }
    // Both parts matter: a tiki has no body before its first update, and later it may keep a body
    // that has been taken out of the world.
    static bool Solid(const zTiki* tiki) { return tiki->physicsObject && xHavok_InSimWorld(tiki->physicsObject); }
    // The place of the drawn model, not of the body; tests compare the two to see that they stay
    // together.
    static xVec3 Pos(const zTiki* tiki) { return tiki->ogModel.data->Mat.pos; }

    RecordedRequests requests;
    OnePlayer players;
    World::xOGEntity player{nullptr};
    uint64_t nextTiki = kTiki;
};

// Drops follow the points taken, not the number of hits. After one plain hit, a power-up hit takes
// the two points left, so two hits still give three drops. The fluid and the stun take nothing and
// drop nothing.
TEST_F(Tikis, EachPointOfDamageDropsAndTheDestructionDropsOnceMore)
{
    struct Case
    {
        const char* name;
        std::vector<Sext::eHitSource> hits;
        long hitDrops;
        bool destroyed;
    };
    const Case cases[] = {
        {"three plain hits", {eHitSourceGENERAL, eHitSourceGENERAL, eHitSourceGENERAL}, 3, true},
        {"a plain hit, then a power-up hit", {eHitSourceGENERAL, eHitSourceSPIN_POWERUP_ATTACK}, 3, true},
        {"the hero's fluid and the villain's stun", {eHitSourcePLAYER_FLUID, eHitSourceGRUMWICK_STUN}, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so the counts of the case before must go.
        requests.spawners.clear();
        zTiki* tiki = Make("Regular");
        ASSERT_TRUE(tiki && tiki->destructible);
        for (Sext::eHitSource source : c.hits)
            Hit(tiki, source);
        EXPECT_EQ(requests.Count(kHitSpawner), c.hitDrops);
        EXPECT_EQ(tiki->state == zTiki::Death, c.destroyed);
        // The hits only brought the tiki to Death. This update carries out the destruction: its
        // own drop, then hidden, disabled and without a body.
        tiki->Update(kFrame);
        EXPECT_EQ(requests.Count(kSpawner), c.destroyed ? 1 : 0) << "the destruction's drop";
        EXPECT_EQ(tiki->state == zTiki::Unactive, c.destroyed);
        EXPECT_EQ(xBaseIsEnabled(tiki), !c.destroyed);
        EXPECT_EQ(Solid(tiki), !c.destroyed) << "a standing tiki takes its body; a destroyed one has none";
        EXPECT_EQ(tiki->ogModel.data->IsShown(), !c.destroyed) << "a destroyed tiki is hidden";
        if (!c.destroyed)
        {
            EXPECT_EQ(tiki->destructible->currentDamageTotal, 0u);
        }
        // Once destroyed it answers no hit; a standing one drops for a plain hit.
        Hit(tiki, eHitSourceGENERAL);
        // The count was not cleared, so a destroyed tiki stays at 3 while the untouched one goes
        // from 0 to 1.
        EXPECT_EQ(requests.Count(kHitSpawner), c.hitDrops + (c.destroyed ? 0 : 1));
    }
}

// Steps of half a second against a countdown of 1 s: the frame that starts it leaves 1, the next
// leaves 0.5, the third ends it with the self-hit, and one more update sets off the blast.
TEST_F(Tikis, AnExplosiveTikiCountsDownOnceWhenThePlayerComesCloseThenHitsItselfAndBlasts)
{
    // Hovering keeps it at the origin, as there is no floor here and a fall would change its
    // distance to the player.
    zTiki* tiki = Make("Explosive", {}, {{"hover", true}});
    ASSERT_NE(tiki, nullptr);
    tiki->Update(0.5f);
    EXPECT_FLOAT_EQ(tiki->explodeCountdown, 0) << "the player is far";
    // A distance of 1.5 is within both the activation distance of 4 and the explosion distance of
    // 2, so the same update wakes the tiki and starts the countdown.
    players.at = {1.5f, 0, 0};
    tiki->Update(0.5f);
    EXPECT_FLOAT_EQ(tiki->explodeCountdown, 1);
    EXPECT_EQ(tiki->state, zTiki::IdleActive) << "woken by the player within 4";
    tiki->Update(0.5f);
    EXPECT_FLOAT_EQ(tiki->explodeCountdown, 0.5f) << "started once";
    tiki->Update(0.5f);
    EXPECT_EQ(tiki->state, zTiki::Death) << "its 1000-point self-hit";
    EXPECT_FLOAT_EQ(tiki->explodeCountdown, 0) << "no new countdown while dying";
    // The dying tiki has queued nothing yet; the bomb comes with the destruction in the next
    // update. The bomb manager is not stepped here, so the bomb stays pending and can be read.
    EXPECT_EQ(gBombManager.PendingBombs(), 0u);
    tiki->Update(0.5f);
    EXPECT_EQ(tiki->state, zTiki::Unactive);
    ASSERT_EQ(gBombManager.PendingBombs(), 1u);
    const zBombInfo& blast = gBombManager.PendingBomb(0);
    EXPECT_EQ(blast.fromEnt, tiki);
    EXPECT_FLOAT_EQ(blast.sphere.r, zTiki::kBlastRadius);
    EXPECT_FLOAT_EQ(blast.player_damage, zTiki::kBlastDamage);
    EXPECT_FLOAT_EQ(blast.obj_damage, zTiki::kBlastDamage);
    EXPECT_FLOAT_EQ(blast.npc_damage, zTiki::kBlastDamage);
    EXPECT_EQ(blast.hitSource, eHitSourceEXPLOSION);
    // Drops are counted by points actually taken, so a 1000-point hit on three points gives three,
    // not a thousand.
    EXPECT_EQ(requests.Count(kHitSpawner), 3) << "the self-hit took the three points left";
    EXPECT_EQ(requests.Count(kSpawner), 1);
}

// A countdown the record gives as no positive number would start again, with
// its notice, every frame (0) or never end (below 0, not a number): it ends at
// the next step, after one notice.
TEST_F(Tikis, AnExplosiveTikiWhoseCountdownIsNoPositiveNumberBlowsUpAtTheNextStep)
{
    // Static because the event function is a plain function pointer: the lambda put in its place
    // can capture nothing and reaches only statics.
    static int s_starts = 0;
    static xBaseEventCB s_handle = nullptr;
    for (float countdown : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(countdown);
        zTiki* tiki = Make("Explosive", {}, {{"hover", true}, {"explosionCountdownFromProximity", countdown}});
        ASSERT_NE(tiki, nullptr);
        s_starts = 0;
        s_handle = tiki->eventFunc;
        // Counts the start notice and passes every event on to the tiki's own handler. Without
        // that the tiki would no longer react to its events, its self-hit included.
        tiki->eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
            s_starts += event == Util::EventId("Tiki Explosion Countdown Start");
            return s_handle(from, to, event, params);
        };
        players.at = {1, 0, 0};
        tiki->Update(kFrame);
        // Whatever the record says, the running countdown must be positive after the first update
        // and used up by the second, one frame later.
        EXPECT_GT(tiki->explodeCountdown, 0.0f) << "counting down";
        tiki->Update(kFrame);
        EXPECT_EQ(tiki->state, zTiki::Death) << "its self-hit";
        EXPECT_EQ(s_starts, 1);
        players.at = {100, 0, 0};
    }
}

// Saves a destroyed tiki, resets it to a live one, then loads the save over it. The load must
// bring back the destroyed state directly, without going through Death, which would drop and blast
// a second time.
TEST_F(Tikis, ASavedDestroyedTikiLoadsHiddenWithoutBlastOrDrops)
{
    // The save areas must exist before a reader or writer is opened on one of them.
    ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    zTiki* tiki = Make("Explosive", {}, {{"hover", true}});
    ASSERT_NE(tiki, nullptr);
    for (int i = 0; i < 3; ++i)
        Hit(tiki, eHitSourceGENERAL);
    tiki->Update(kFrame);
    ASSERT_EQ(tiki->state, zTiki::Unactive);
    {
        // The inner scope closes the writer before the reader below is opened on the same area.
        xSerial out;
        out.setClient(Util::FourCC("TIKI"));
        tiki->TikiSave(&out);
    }
    // Throws away the blast of the real destruction, so that the empty list at the end shows that
    // loading queued none.
    gBombManager.SceneReset();
    // Brings the tiki back alive and solid first; otherwise the checks after the load would pass
    // even if the load did nothing.
    tiki->Reset();
    tiki->Update(kFrame);
    EXPECT_EQ(tiki->state, zTiki::Idle);
    EXPECT_TRUE(xBaseIsEnabled(tiki));
    EXPECT_TRUE(Solid(tiki));
    // Forgets the drops of the hits and of the destruction above, so that whatever is recorded
    // from here on comes from the load or after it.
    requests.spawners.clear();
    {
        xSerial in;
        in.setClient(Util::FourCC("TIKI"));
        tiki->TikiLoad(&in);
    }
    EXPECT_EQ(tiki->state, zTiki::Unactive);
    EXPECT_FALSE(xBaseIsEnabled(tiki));
    EXPECT_FALSE(Solid(tiki));
    EXPECT_FALSE(tiki->ogModel.data->IsShown()) << "hidden";
    // It stays so: its updates and the scene's late begin bring nothing back.
    tiki->Update(kFrame);
    zEntEvent(nullptr, 0, tiki, eEventSceneBeginLate, nullptr, FE_YES);
    EXPECT_FALSE(Solid(tiki));
    EXPECT_FALSE(tiki->ogModel.data->IsShown());
    EXPECT_TRUE(requests.spawners.empty());
    EXPECT_EQ(gBombManager.PendingBombs(), 0u);
    xSerialShutdown();
}

// Hovering comes from the type or from the record's flag, and both lead to the same layer and
// quality. Only the tiki that can fall gets the reporting quality, as it needs to hear what it
// lands on.
TEST_F(Tikis, TheBodyStandsOnTheTikisLayerOrCarriedWhenHoveringAndHearsItsContactsUnlessHovering)
{
    const struct
    {
        const char* type;
        bool hover;
        uint32_t layer;
        hkpCollidableQualityType quality;
    } cases[] = {
        {"Regular", false, eTikisLayer, HK_COLLIDABLE_QUALITY_KEYFRAMED_REPORTING},
        {"Regular", true, eKeyFrameObjLayer, HK_COLLIDABLE_QUALITY_KEYFRAMED},
        {"Hover", false, eKeyFrameObjLayer, HK_COLLIDABLE_QUALITY_KEYFRAMED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + (c.hover ? " hovering" : ""));
        // The yaw is a quarter turn in radians, which swings the model's forward axis from z onto
        // x.
        zTiki* tiki = Make(c.type, {2, 1, 3}, {{"hover", c.hover}, {"Orientation", {{"yaw", 1.5707964}}}});
        ASSERT_NE(tiki, nullptr);
        EXPECT_FALSE(Solid(tiki)) << "no body before its first update";
        tiki->Update(kFrame);
        ASSERT_TRUE(Solid(tiki));
        const hkpRigidBody* body = tiki->physicsObject;
        // Compared as a whole, so the filter must hold the layer and no further bits.
        EXPECT_EQ(body->getCollisionFilterInfo(), c.layer);
        EXPECT_EQ(body->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
        EXPECT_EQ(body->getQualityType(), c.quality);
        // The body points back to its tiki through the xBase part, so the pointer is cast to that
        // type before comparing.
        EXPECT_EQ(reinterpret_cast<xBase*>(body->getUserData()), static_cast<xBase*>(tiki));
        EXPECT_TRUE(Fixtures::Near(body->getPosition(), hkVector4(2, 1, 3))) << "where the model stands";
        EXPECT_NEAR(tiki->ogModel.data->Mat.at.x, 1.0f, 1e-4f) << "turned a quarter about y";

        // "Collision Off" takes it out, "Collision On" brings the same body back.
        zEntEvent(nullptr, 0, tiki, eEventCollisionOff, nullptr, FE_YES);
        EXPECT_FALSE(Solid(tiki));
        tiki->Update(kFrame);
        // A first update creates the body, so a later one must tell "not made yet" from "taken out
        // by an event".
        EXPECT_FALSE(Solid(tiki)) << "an update brings back no body taken out";
        zEntEvent(nullptr, 0, tiki, eEventCollisionOn, nullptr, FE_YES);
        EXPECT_TRUE(Solid(tiki));
        // The same object returns: the switch removes the body from the world without destroying
        // it.
        EXPECT_EQ(tiki->physicsObject, body);
        // The level geometry's visibility hides it with its body.
        tiki->SetBSPVisible(false);
        EXPECT_FALSE(Solid(tiki));
        EXPECT_FALSE(tiki->ogModel.data->IsShown());
        tiki->SetBSPVisible(true);
        EXPECT_TRUE(Solid(tiki));
        EXPECT_TRUE(tiki->ogModel.data->IsShown());
    }
}

TEST_F(Tikis, ATikiFallsBouncesOnTheFloorAndSettlesWhileAHoveringOneStays)
{
    // The box model has a side of 2, so at height scale 1 and centre -1 the floor reaches from -2
    // to 0. The scale of 10 spreads it to 10 units each way, under both tikis.
    SimpleBox(kFloor, {{"Pos", Vec({0, -1, 0})}, {"Scale", Vec({10, 1, 10})}});
    zTiki* tiki = Make("Regular", {0, 4, 0});
    zTiki* hovering = Make("Hover", {4, 4, 0});
    ASSERT_TRUE(tiki && hovering);
    bool bounced = false;
    // -1 means not settled yet. The loop gives up after ten seconds, and the check after it then
    // fails instead of hanging.
    int settledFrame = -1;
    for (int frame = 0; frame < 60 * 10 && settledFrame < 0; ++frame)
    {
        // Read before the frame so that a turn from falling to rising within that frame is seen;
        // that change of sign is the bounce.
        const float before = tiki->ySpeed;
        Frame({tiki, hovering});
        bounced = bounced || (before < 0.0f && tiki->ySpeed > 0.0f);
        if (tiki->settled)
            settledFrame = frame;
    }
    ASSERT_GE(settledFrame, 0) << "it settles";
    EXPECT_TRUE(bounced) << "it bounced on landing";
    EXPECT_GT(settledFrame, 30) << "after a fall of 2 and a bounce";
    // A side of 2 on the floor's top at 0: the centre rests at 1, sunk at most
    // the rest depth.
    EXPECT_NEAR(Pos(tiki).y, 0.99f, 0.015f);
    EXPECT_FLOAT_EQ(tiki->ySpeed, 0.0f);
    // One more second, to show that a settled tiki neither sinks further nor starts to fall again.
    for (int frame = 0; frame < 60; ++frame)
        Frame({tiki, hovering});
    EXPECT_NEAR(Pos(tiki).y, 0.99f, 0.015f) << "it stays settled";
    EXPECT_NEAR(tiki->physicsObject->getPosition().y(), Pos(tiki).y, 1e-3f) << "its body with it";
    // A driver is the moving thing a tiki rides; a fixed floor must not become one.
    EXPECT_EQ(tiki->driverEntity, nullptr) << "the floor carries nothing";
    EXPECT_FLOAT_EQ(Pos(hovering).y, 4.0f) << "a hovering tiki never falls";
    EXPECT_EQ(tiki->state, zTiki::Idle) << "nothing hurt it";
}

TEST_F(Tikis, ATikiLandingOnADamagingFloorBlowsUpTheFrameAfter)
{
    // The surface asks for 1 point, yet all three go, because the landing makes the tiki hit
    // itself. The record comes before the floor that names it.
    assets.Record(kHurtingSurface, "SurfaceGamePlay", {{"InstantDamageAmount", 1}, {"Friction", 1}});
    SimpleBox(kFloor, {{"Pos", Vec({0, -1, 0})}, {"Scale", Vec({10, 1, 10})}, {"surfaceID", kHurtingSurface}});
    zTiki* tiki = Make("Regular", {0, 2.5f, 0});
    ASSERT_NE(tiki, nullptr);
    int landed = -1;
    // Ends on the very frame that brings Death, so the checks below see the tiki between its
    // landing and its blast.
    for (int frame = 0; frame < 60 * 5 && landed < 0; ++frame)
    {
        Frame({tiki});
        if (tiki->state == zTiki::Death)
            landed = frame;
    }
    ASSERT_GE(landed, 0) << "the landing hit it";
    EXPECT_EQ(requests.Count(kHitSpawner), 3) << "the self-hit's damage took every point";
    EXPECT_EQ(requests.Count(kSpawner), 0) << "not yet blown up";
    Frame({tiki});
    EXPECT_EQ(tiki->state, zTiki::Unactive) << "blown up the next frame";
    EXPECT_EQ(requests.Count(kSpawner), 1);
    EXPECT_FALSE(Solid(tiki));
}

// Adds a moving platform made from the fixture's assets and scene, so it is removed before the
// base class tears those down.
class RidingTikis : public Tikis
{
protected:
    void TearDown() override
    {
        ride.Remove();
        Tikis::TearDown();
    }

    WorldObjectTests::RidingPlatform ride;
};

TEST_F(RidingTikis, ATikiThatSettlesOnAMovingPlatformRidesIt)
{
    ride.Make(assets, scene, kPlatform, kBoxModel);
    // Set off the platform's centre, so its place relative to the platform is not simply zero.
    zTiki* tiki = Make("Regular", {0.3f, 4, 0.2f});
    ASSERT_NE(tiki, nullptr);
    // The platform waits (its scene row does not run) while the tiki falls.
    for (int frame = 0; frame < 60 * 10 && !tiki->settled; ++frame)
    {
        Frame({tiki});
        // The driven links are processed in the falling phase too, though the platform does not
        // move yet, so the tiki can be linked as it settles.
        zNeoDrivenLink::ProcessMoves(kFrame);
    }
    ASSERT_TRUE(tiki->settled);
    EXPECT_EQ(tiki->driverEntity, ride.platform) << "it rides what it settled on";
    // The platform's top is at 1 and the tiki's half side is 1; the centre rests about 0.01 below
    // the sum of 2.
    EXPECT_NEAR(Pos(tiki).y, 1.99f, 0.015f) << "on the platform's top";
    // The place relative to the platform is the measure: while the tiki rides it must hardly
    // change, however far both travel.
    const xVec3 start = ride.Local(Pos(tiki));
    for (int frame = 0; frame < 60; ++frame)
    {
        // The order matters: the tiki updates, then the platform moves and carries it, then the
        // physics step moves the body after them.
        tiki->Update(kFrame);
        ride.Frame(kFrame);
        xHavok_UpdateSimWorld(kFrame);
        const xVec3 local = ride.Local(Pos(tiki));
        ASSERT_NEAR(local.x, start.x, 2e-2f) << "frame " << frame;
        ASSERT_NEAR(local.y, start.y, 2e-2f) << "frame " << frame;
        ASSERT_NEAR(local.z, start.z, 2e-2f) << "frame " << frame;
    }
    ride.ExpectMoved();
    // It started at 0.3, so this asks for more than 1.2 units of travel and rules out a platform
    // that stood still.
    EXPECT_GT(Pos(tiki).x, 1.5f) << "carried along";
    EXPECT_EQ(tiki->driverEntity, ride.platform) << "still riding";
    // While moving, the body may trail the model a little, hence the wide tolerance; once at rest,
    // below, it must match to a thousandth.
    EXPECT_NEAR(tiki->physicsObject->getPosition().x(), Pos(tiki).x, 0.05f) << "its body goes with it";
    // The platform waits half a second at its end: the body stops with the tiki.
    for (int frame = 0; frame < 20; ++frame)
    {
        // Twenty frames are a third of a second, which ends inside the platform's half-second
        // wait.
        tiki->Update(kFrame);
        ride.Frame(kFrame);
        xHavok_UpdateSimWorld(kFrame);
    }
    EXPECT_NEAR(tiki->physicsObject->getPosition().x(), Pos(tiki).x, 1e-3f) << "its body stays with it";
    EXPECT_NEAR(tiki->physicsObject->getPosition().z(), Pos(tiki).z, 1e-3f);
}

// --- Animation ----------------------------------------------------------------------

class AnimatedTikis : public Tikis
{
protected:
    void SetUp() override
    {
        Tikis::SetUp();
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        // Half-second animations: each state of the sets plays one.
        assets.Register(kAnimBlob, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(5)));
        // The two sets differ only in the fill-up state. The second uses the id zTiki itself knows
        // as the fluid set, and that id decides whether the table has a fill-up.
        Set(kRegularSet, {"Idle01", "IdleActive01", "HitReaction01"});
        Set(zTiki::kFluidAnimSet, {"Idle01", "IdleActive01", "HitReaction01", "FillUp01"});
    }

    // An animation set of the tikis' type with one state of each name.
    void Set(uint64_t uid, std::vector<const char*> states)
    {
        json animations = json::array();
        for (const char* state : states)
            animations.push_back({{"Name", state},
                                  {"Loop", std::string(state).find("Idle") == 0 ? 1 : 0},
                                  {"BlobLayout", "One"},
                                  {"Blobs", {kAnimBlob}},
                                  {"Speed", 1.0}});
        assets.Record(uid, "AnimationSet", {{"AnimSetType", 37}, {"Animations", animations}});
        ASSERT_NE(assets.Activate(uid), nullptr) << assets.reports;
    }
    // Gives an empty string when the model has no animation or no state, so the result can be
    // compared as text without a null check.
    static const char* Playing(const zTiki* tiki)
    {
        const xAnimPlay* play = tiki->ogModel.data->Anim;
        return play && play->Single[0].State ? play->Single[0].State->Name : "";
    }
};

// Looks at the tables alone, with no tiki made, since activating a set in SetUp already builds its
// table. The idle state must loop, while the hit reaction must lead on to another state at its
// end.
TEST_F(AnimatedTikis, EachSetHasItsTableAndOnlyTheFluidSetFillsUp)
{
    const struct
    {
        uint64_t set;
        bool fillUp;
    } cases[] = {{kRegularSet, false}, {zTiki::kFluidAnimSet, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        xAnimTable* table = zTiki::FindAnimTable(c.set);
        ASSERT_NE(table, nullptr);
        EXPECT_STREQ(table->Name, "TIKI");
        EXPECT_STREQ(table->StateList->Name, "Idle01") << "the first state";
        for (const char* name : {"Idle01", "IdleActive01", "HitReaction01"})
        {
            const xAnimState* state = xAnimTableGetState(table, name);
            ASSERT_NE(state, nullptr) << name;
            EXPECT_NE(state->Data, nullptr) << name << " plays the set's animation";
        }
        EXPECT_EQ(xAnimTableGetState(table, "Idle01")->Flags & AnimState_EndMask, AnimState_EndLoop);
        EXPECT_EQ(xAnimTableGetState(table, "HitReaction01")->Flags & AnimState_EndMask, AnimState_EndTransition);
        const xAnimState* fill = xAnimTableGetState(table, "FillUp01");
        EXPECT_EQ(fill != nullptr, c.fillUp);
        // Asking for a table that exists must return that one, so tikis that share a set share its
        // table.
        EXPECT_EQ(zTiki::CreateAnimTable(c.set), table) << "a set's table is made once";
    }
    // A set unloaded takes its table with it.
    assets.Deactivate(kRegularSet);
    EXPECT_EQ(zTiki::FindAnimTable(kRegularSet), nullptr);
    EXPECT_NE(zTiki::FindAnimTable(zTiki::kFluidAnimSet), nullptr);
}

// A hit sets the state, the next update starts the reaction and puts the state back to Idle, and
// the animation then plays out by itself. State and animation therefore differ on purpose for half
// a second.
TEST_F(AnimatedTikis, ARegularTikiWakesReactsToAHitAndGoesBackToIdle)
{
    zTiki* tiki = Make("Regular", {}, {{"hover", true}, {"Animations", kRegularSet}});
    // It names the same set, so its lack of an animation comes from its type and not from its
    // record.
    zTiki* explosive = Make("Explosive", {0, 0, 50}, {{"hover", true}, {"Animations", kRegularSet}});
    ASSERT_TRUE(tiki && explosive);
    ASSERT_NE(tiki->ogModel.data->Anim, nullptr) << "a regular tiki animates";
    EXPECT_EQ(explosive->ogModel.data->Anim, nullptr) << "an explosive one does not";
    EXPECT_STREQ(Playing(tiki), "Idle01");
    players.at = {1, 0, 0};
    tiki->Update(kFrame);
    EXPECT_EQ(tiki->state, zTiki::IdleActive);
    EXPECT_STREQ(Playing(tiki), "Idle01") << "a regular tiki animates only through a hit";
    Hit(tiki, eHitSourceGENERAL);
    EXPECT_EQ(tiki->state, zTiki::Hit);
    // A little longer than the half-second reaction, so the timer is still running when the
    // animation ends.
    EXPECT_FLOAT_EQ(tiki->hitTimer, 0.6f);
    tiki->Update(kFrame);
    EXPECT_STREQ(Playing(tiki), "HitReaction01");
    EXPECT_EQ(tiki->state, zTiki::Idle) << "the reaction is taken once";
    players.at = {100, 0, 0}; // gone: it stays asleep
    // 36 frames make up the 0.6 s of the timer, by which time the reaction of 30 frames is over as
    // well.
    for (int frame = 0; frame < 36; ++frame)
        tiki->Update(kFrame);
    EXPECT_FLOAT_EQ(tiki->hitTimer, 0.0f);
    EXPECT_STREQ(Playing(tiki), "Idle01") << "back after the half-second reaction";
}

// The event starts the fill, the animation's end destroys the destructible without a hit, and the
// next update makes the drop. The fill's length is therefore the tiki's remaining life.
TEST_F(AnimatedTikis, AFluidTikiFillsUpAndBurstsAtTheEndOfItsFill)
{
    zTiki* tiki = Make("Fluid", {}, {{"hover", true}, {"Animations", zTiki::kFluidAnimSet}});
    ASSERT_NE(tiki, nullptr);
    ASSERT_NE(tiki->ogModel.data->Anim, nullptr);
    zEntEvent(&player, 0, tiki, Util::EventId("FluidBegin"), nullptr, FE_NO);
    EXPECT_EQ(tiki->state, zTiki::FluidFill);
    tiki->Update(kFrame);
    EXPECT_STREQ(Playing(tiki), "FillUp01");
    int burst = -1;
    // Half a second is 30 frames. If the tiki never bursts, -1 remains and the check below fails.
    for (int frame = 1; frame < 60 && burst < 0; ++frame)
    {
        tiki->Update(kFrame);
        if (tiki->state == zTiki::Death)
            burst = frame;
    }
    EXPECT_NEAR(burst, 30, 1) << "at the end of the half-second fill";
    EXPECT_FALSE(tiki->destructible->active) << "its destructible destroyed";
    tiki->Update(kFrame);
    EXPECT_EQ(tiki->state, zTiki::Unactive);
    EXPECT_EQ(requests.Count(kSpawner), 1) << "the destruction's drop";
}

} // namespace zTikiTest
