// Phantom triggers in the game's physics world, made from records the tools
// write, with scripted bodies moved through them frame by frame: the order of
// the entry and exit events and replies, the detection switch, the count and
// weight thresholds, damage over time, the box kind's camera events during the
// step, the pushes of the actions, the full lists and riding a carrier.
#include "Game/WorldObjects/TriggerPhantom.h"
#include "Game/WorldObjects/zTriggerEvents.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGroup.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Tests/fixtures/PhysicsWorld.h"
#include "Tests/fixtures/TriggerWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TriggerPhantomTest {

using Fixtures::BoxPlacement;
using Fixtures::Placement;
using nlohmann::json;

// Tests place triggers from JSON records, put phantoms or rigid bodies in the physics world,
// advance both and compare what comes out. Events collect in the world's received list, which
// Arrived returns and empties, so a call to it also marks where the next check begins. Pushes and
// damage are not events: they land in PushedPlayer and RecordedDamage. The fixture keeps the
// bodies, players and owners it makes, and TearDown takes the bodies out first because their user
// data points at the owners.
constexpr uint64_t kTrigger = 0xB108000000001000ull;
// The events that ReplyLinks sends back. Finding one of them at a body's owner shows that the
// trigger answered that body.
constexpr uint32_t kRun = Util::EventId("Run");
constexpr uint32_t kStop = Util::EventId("Stop");
constexpr float kFrame = 1.0f / 60;

// A player whose pushes are written down.
class PushedPlayer : public zPlayer
{
public:
    explicit PushedPlayer(World::EntityHandleBase* handle) : zPlayer(handle) {}
    void InitActions() override {}
    // The three overrides record the vector and do not call the base, so a test sees exactly what
    // the trigger asked for, in the order it asked.
    void ImpartVelocity(const xVec3& v) override { pushes.emplace_back("velocity", v); }
    void ImpartImpulse(const xVec3& v) override { pushes.emplace_back("impulse", v); }
    void ImpartForce(const xVec3& v) override { pushes.emplace_back("force", v); }

    std::vector<std::pair<std::string, xVec3>> pushes;
};

// The players' combat: each hit written down.
class RecordedDamage : public zPlayerCombatStandIn
{
public:
    // The hit is recorded and nothing is taken from the player here, so a long series of ticks can
    // be counted without the player's health mattering.
    bool Damage(xBase* player, const zCombatDamageInfo& info) override
    {
        hits.push_back({player, info.damage, info.source});
        return true;
    }
    struct Hit
    {
        xBase* player;
        float damage;
        Sext::eHitSource source;
    };
    std::vector<Hit> hits;
};

class PhantomTriggers : public Fixtures::PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        world.emplace();
        globals.players = {};
        // The recorder is a member of the fixture, so TearDown uninstalls it before anything else
        // and the global service is not left pointing at it.
        g_playerCombat.Install(&damage);
    }
    void TearDown() override
    {
        g_playerCombat.Install(nullptr);
        for (hkpPhantom* phantom : bodies)
        {
            // The extra reference taken when the body was made keeps it alive through its removal
            // from the world, so the release on the next line still has an object to act on.
            xHavok_RemoveFromSimWorld(phantom);
            phantom->removeReference();
        }
        for (hkpRigidBody* body : rigidBodies)
        {
            xHavok_RemoveFromSimWorld(body);
            body->removeReference();
        }
        world.reset(); // the triggers leave the world before it goes
        // The slots are emptied before the players are destroyed, so that globals holds no pointer
        // to a destroyed player.
        globals.players = {};
        for (zPlayer* player : players)
            zPlayerDestroy(player);
        for (World::xOGEntity* owner : owners)
            owner->Deactivate();
        PhysicsWorld::TearDown();
    }

    // A trigger of the kind and placement; record fields in `more`.
    TriggerPhantom* Trigger(const char* kind, json placement, json more = json::object())
    {
        // The default thresholds of 50 bodies and a weight of 1e6 are out of reach for a few light
        // bodies, so threshold events stay out of tests that do not ask for them. The update below
        // replaces whole top-level keys: {"Threshold", 1} in `more` takes the place of the 50.
        json record = {{"Type", kind}, {kind, {{"Transform", std::move(placement)}}}, {"Threshold", 50},
                       {"WeightThreshold", 1e6}};
        record.update(more);
        // The uid counts up, so several triggers in one test have different ids and their events
        // can be told apart. A failed placement returns null, which callers must check before use.
        auto* trigger = world->Place<TriggerPhantom>(nextTrigger++, "TriggerPhantom", record);
        if (trigger)
        {
            trigger->Setup();
            world->Spy(trigger);
        }
        return trigger;
    }
    // A player in slot `index`, watched (it records what it receives).
    PushedPlayer* Player(int index, float weight = 1.0f)
    {
        auto* player = zPlayerNew<PushedPlayer>();
        player->typeID = player->baseType = zPlayer::kType;
        player->id = 0x9000 + static_cast<uint64_t>(index);
        player->baseFlags = XBASE_ENABLED;
        player->playerIndex = index;
        player->pWeight = weight;
        Fixtures::LogicWorld::Watch(player);
        players.push_back(player);
        // A player whose index is kMaxPlayers or more is made but gets no slot, which keeps the
        // array in bounds when a test asks for kMaxDotTargets + 1 players. Otherwise numPlayers
        // becomes the highest index plus one, so slots should be filled from 0 without gaps.
        if (index < zPlayer::kMaxPlayers)
        {
            globals.players.playerArray[index] = player;
            globals.players.numPlayers = std::max(globals.players.numPlayers, index + 1);
        }
        return player;
    }
    // An object of a type that only records what it receives.
    xBase* Owner(uint32_t type, uint64_t id)
    {
        auto* owner = xBaseNew<World::xOGEntity>(nullptr);
        // Both type fields get the same value, so the owner counts as that type whichever of them
        // is read.
        owner->typeID = owner->baseType = type;
        owner->id = id;
        owner->baseFlags = XBASE_ENABLED;
        Fixtures::LogicWorld::Watch(owner);
        owners.push_back(owner);
        return owner;
    }
    // A small sphere phantom of `owner` at `at` (as a character's body is).
    hkpSimpleShapePhantom* Body(xBase* owner, const xVec3& at, uint32_t layer = ePlayerLayer)
    {
        auto* sphere = new hkpSphereShape(0.25f);
        auto* phantom = new hkpSimpleShapePhantom(sphere, hkTransform(hkQuaternion::getIdentity(), Havok(at)), layer);
        // The phantom holds its own reference to the shape, so the creator's is dropped here and
        // the shape goes when the phantom does.
        sphere->removeReference();
        phantom->setUserData(reinterpret_cast<uintptr_t>(owner));
        phantom->addReference(); // the test's, besides the world's
        xHavok_AddToSimWorld(phantom);
        bodies.push_back(phantom);
        return phantom;
    }
    // A key-framed box body of `mass` and `owner` at `at`.
    hkpRigidBody* Rigid(xBase* owner, const xVec3& at, float mass, hkpMotion::MotionType motion)
    {
        // The caller picks the motion type: a key-framed body stays where it is while it is
        // weighed, a dynamic one can take the velocity a trigger gives it.
        hkpRigidBody* body = AddBox(Havok(at), hkVector4(0.2f, 0.2f, 0.2f), motion, eDynamicSimpleObjLayer, mass);
        body->setUserData(reinterpret_cast<uintptr_t>(owner));
        body->addReference();
        rigidBodies.push_back(body);
        return body;
    }
    // The body jumps to the new place without passing through what lies between, and a trigger
    // notices it at the next step or update.
    static void Move(hkpShapePhantom* body, const xVec3& to) { body->setPosition(Havok(to)); }
    static hkVector4 Havok(const xVec3& v) { return hkVector4(v.x, v.y, v.z); }

    // One frame: the world's step, then the trigger's update.
    void Frame(TriggerPhantom* trigger)
    {
        // The step has to come first: the trigger's update then works with the places the bodies
        // were moved to before this frame.
        xHavok_UpdateSimWorld(kFrame);
        trigger->Update(kFrame);
    }
    // What arrived since the last call, as (receiver, event).
    std::vector<std::pair<uint64_t, uint32_t>> Arrived()
    {
        std::vector<std::pair<uint64_t, uint32_t>> events;
        // Order of arrival is kept while sender and parameters are dropped, so comparing the whole
        // vector checks the sequence of events as well as their number.
        for (const Fixtures::ReceivedEvent& e : world->received)
            events.emplace_back(e.to, e.event);
        world->received.clear();
        return events;
    }
    static uint32_t P(const char* p1, int index) { return Util::PlayerEventId(p1, static_cast<uint32_t>(index)); }
    // The links name no receiver, and the replies go to the owner of the body that entered or
    // left. `disabled` sets the flag on both links.
    static json ReplyLinks(bool disabled = false)
    {
        return {{"EventLinksArray",
                 {{{"srcEvent", {{"event", "Enter Reply"}}}, {"dstEvent", {{"event", "Run"}}}, {"disabled", disabled}},
                  {{"srcEvent", {{"event", "Exit Reply"}}}, {"dstEvent", {{"event", "Stop"}}}, {"disabled", disabled}}}}};
    }

    std::optional<Fixtures::TriggerWorld> world;
    RecordedDamage damage;
    std::vector<zPlayer*> players;
    std::vector<World::xOGEntity*> owners;
    std::vector<hkpPhantom*> bodies;
    std::vector<hkpRigidBody*> rigidBodies;
    uint64_t nextTrigger = kTrigger;
};

TEST_F(PhantomTriggers, AHeroWalkingThroughABoxEntersAndLeavesInTheUpdateAfterTheStep)
{
    TriggerPhantom* box = Trigger("Box", BoxPlacement({2, 2, 2}, {0, 0, 0}), {{"EventLinksNew", ReplyLinks()}});
    ASSERT_NE(box, nullptr);
    PushedPlayer* hero = Player(0);
    // The box reaches from -1 to 1 on each axis. A sphere of radius 0.25 at x = -3 ends at -2.75,
    // so the first frame has nothing to report.
    hkpSimpleShapePhantom* body = Body(hero, {-3, 0, 0});
    hero->pushes.clear();
    Frame(box);
    EXPECT_TRUE(Arrived().empty());

    Move(body, {0, 0, 0});
    xHavok_UpdateSimWorld(kFrame);
    EXPECT_TRUE(Arrived().empty()) << "the shape kinds look in the scene's update, not in the step";
    box->Update(kFrame);
    // The order is part of the check: the trigger hears of the entry first, then the hero gets its
    // reply, then the player's own event and the one for all players follow. With a single player
    // in the game, one entry is also the entry of all.
    const std::vector<std::pair<uint64_t, uint32_t>> entry = {
        {box->id, eEventEnterAny}, {hero->id, kRun}, {box->id, P("Enter P1", 0)}, {box->id, eEventEnterAll}};
    EXPECT_EQ(Arrived(), entry);
    EXPECT_EQ(box->penetrationCount, 1);
    EXPECT_EQ(box->playersEnteredFlag, 1u);
    Frame(box);
    EXPECT_TRUE(Arrived().empty()) << "staying inside announces nothing";

    Move(body, {3, 0, 0});
    Frame(box);
    // Leaving mirrors the entry step for step, with Stop as the reply in place of Run.
    const std::vector<std::pair<uint64_t, uint32_t>> exit = {
        {box->id, eEventExitAny}, {hero->id, kStop}, {box->id, P("Exit P1", 0)}, {box->id, eEventExitAll}};
    EXPECT_EQ(Arrived(), exit);
    EXPECT_EQ(box->penetrationCount, 0);
    EXPECT_EQ(box->playersEnteredFlag, 0u);
}

TEST_F(PhantomTriggers, SwitchedOffTheHeroLeavesAndSwitchedOnItEntersAgainEvenThroughADisabledReplyLink)
{
    TriggerPhantom* sphere = Trigger("Sphere", BoxPlacement({2, 2, 2}, {0, 0, 0}), {{"EventLinksNew", ReplyLinks(true)}});
    ASSERT_NE(sphere, nullptr);
    PushedPlayer* hero = Player(0);
    Body(hero, {0, 0, 0});
    Frame(sphere);
    // Four events, as with enabled links. If the disabled flag held the reply back, there would be
    // three.
    EXPECT_EQ(Arrived().size(), 4u);

    zEntEvent(nullptr, 0, sphere, eEventPhantomOff, nullptr, FE_NO);
    // The trigger is watched, so the switching event itself is in the list too. It is thrown away
    // here to leave just what the next frame produces.
    Arrived();
    // The body has not moved. The exit comes from the trigger's own update after the switch.
    Frame(sphere);
    const std::vector<std::pair<uint64_t, uint32_t>> exit = {
        {sphere->id, eEventExitAny}, {hero->id, kStop}, {sphere->id, P("Exit P1", 0)}, {sphere->id, eEventExitAll}};
    EXPECT_EQ(Arrived(), exit);
    Frame(sphere);
    EXPECT_TRUE(Arrived().empty()) << "while off no body is new";

    // The hero was dropped from the list while the trigger was off, so the same body at the same
    // place counts as new and the full entry sequence repeats.
    zEntEvent(nullptr, 0, sphere, eEventPhantomOn, nullptr, FE_NO);
    Arrived();
    Frame(sphere);
    const std::vector<std::pair<uint64_t, uint32_t>> entry = {
        {sphere->id, eEventEnterAny}, {hero->id, kRun}, {sphere->id, P("Enter P1", 0)}, {sphere->id, eEventEnterAll}};
    EXPECT_EQ(Arrived(), entry);
}

TEST_F(PhantomTriggers, TheCountThresholdsAndWhatLeavingBodiesAreAnswered)
{
    const struct
    {
        const char* name;
        uint32_t threshold;
        std::vector<uint32_t> ownerTypes; // bodies entering one a frame, all leaving in one frame
        // An entry that brings the count to the threshold or above announces it; an exit does so
        // when the count falls below. With threshold 2 and three bodies, the counts 2 and 3
        // announce an entry and the drop from 2 to 1 the single exit. With threshold 0 no count
        // can fall below, so there is no exit. Replies are normally two a body, Run and Stop; the
        // last two types get Run but no Stop, which leaves 1.
        int enterThresholds, exitThresholds, replies;
    } cases[] = {
        {"threshold 0: every entry, no exit", 0, {90, 90}, 2, 0, 4},
        {"threshold 1: when the last leaves", 1, {90, 90}, 2, 1, 4},
        {"threshold 2: reached once", 2, {90, 90, 90}, 2, 1, 6},
        {"a projectile leaving is not answered", 1, {kRTTID_ProjectileAsset}, 1, 1, 1},
        {"a POW object leaving is not answered", 1, {114}, 1, 1, 1},
    };
    // It runs on across the cases, because the owners of earlier cases live until TearDown and
    // must not share an id with new ones.
    uint64_t ownerId = 0xC000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TriggerPhantom* trigger = Trigger("Box", BoxPlacement({2, 2, 2}, {0, 0, 0}),
                                          {{"Threshold", c.threshold}, {"EventLinksNew", ReplyLinks()}});
        ASSERT_NE(trigger, nullptr);
        std::vector<hkpSimpleShapePhantom*> made;
        for (uint32_t type : c.ownerTypes)
        {
            made.push_back(Body(Owner(type, ownerId++), {0, 0, 0}, eDynamicSimpleObjLayer));
            // A frame after each body makes the entries come one at a time, so the count passes
            // through 1, 2 and 3 in separate updates.
            Frame(trigger);
        }
        for (hkpSimpleShapePhantom* body : made)
            Move(body, {10, 0, 0});
        Frame(trigger);
        EXPECT_EQ(trigger->penetrationCount, 0) << "all left in one frame";
        int enters = 0, exits = 0, replies = 0, anyIn = 0, anyOut = 0;
        for (const auto& [to, event] : Arrived())
        {
            // The comparison adds 1 for a match and 0 otherwise.
            enters += event == eEventEnterThreshold;
            exits += event == eEventExitThreshold;
            replies += event == kRun || event == kStop;
            anyIn += event == eEventEnterAny;
            anyOut += event == eEventExitAny;
        }
        EXPECT_EQ(enters, c.enterThresholds);
        EXPECT_EQ(exits, c.exitThresholds);
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(anyIn, static_cast<int>(c.ownerTypes.size()));
        EXPECT_EQ(anyOut, static_cast<int>(c.ownerTypes.size()));
        // The next case puts its trigger at the same place while this trigger and its bodies still
        // exist. The bodies are parked far off and the trigger is disabled, so neither adds events
        // to the next count.
        for (hkpSimpleShapePhantom* body : made)
            Move(body, {-50, -50, -50});
        zEntEvent(nullptr, 0, trigger, eEventDisable, nullptr, FE_NO);
        trigger->enabled = false;
        Frame(trigger);
        Arrived();
    }
}

TEST_F(PhantomTriggers, WeightsDropTheirFractionAndCrossTheWeightThreshold)
{
    TriggerPhantom* trigger = Trigger("Box", BoxPlacement({2, 2, 2}, {0, 0, 0}), {{"WeightThreshold", 100}});
    ASSERT_NE(trigger, nullptr);
    PushedPlayer* hero = Player(0, 72.9f);
    hkpSimpleShapePhantom* heroBody = Body(hero, {0, 0, 0});
    Frame(trigger);
    ASSERT_EQ(trigger->penetrationCount, 1);
    // The fraction is cut off, not rounded: 72.9 counts as 72. List entries follow the order of
    // arrival, so the hero is at 0 and the crate below at 1.
    EXPECT_EQ(trigger->weightList[0], 72.0f);
    EXPECT_THAT(Arrived(), testing::Not(testing::Contains(std::make_pair(trigger->id, eEventEnterWeightThreshold))));

    hkpRigidBody* crate = Rigid(Owner(90, 0xC100), {0, 0, 0}, 30.0f, hkpMotion::MOTION_KEYFRAMED);
    Frame(trigger);
    ASSERT_EQ(trigger->penetrationCount, 2);
    EXPECT_EQ(trigger->weightList[1], 30.0f);
    // 72 + 30 = 102 passes the threshold of 100, which neither body reaches alone.
    EXPECT_FLOAT_EQ(trigger->penetrationWeight, 102.0f);
    EXPECT_THAT(Arrived(), testing::Contains(std::make_pair(trigger->id, eEventEnterWeightThreshold)));

    Move(heroBody, {10, 0, 0});
    Frame(trigger);
    EXPECT_THAT(Arrived(), testing::Contains(std::make_pair(trigger->id, eEventExitWeightThreshold)));
    // The hero's exit takes off the same 72 that its entry added, leaving 30. A total reduced by
    // the full 72.9 would drift to 29.1.
    EXPECT_FLOAT_EQ(trigger->penetrationWeight, 30.0f);
    (void)crate;

    // An NPC's body weighs 1000, a body of no owner kind nothing.
    xBase* npc = Owner(zNPCEntity::kType, 0xC101);
    // The weight is asked for directly, so the body can stand at x = 20, outside the trigger, and
    // leave its totals alone.
    const hkpSimpleShapePhantom* npcBody = Body(npc, {20, 0, 0});
    EXPECT_EQ(TriggerPhantom::getCollidableWeight(npcBody->getCollidable()), 1000.0f);
    // This owner has the crate's type, 90, yet weighs nothing: the crate's 30 came from the mass
    // of its rigid body, which a shape phantom lacks.
    const hkpSimpleShapePhantom* other = Body(Owner(90, 0xC102), {20, 0, 0});
    EXPECT_EQ(TriggerPhantom::getCollidableWeight(other->getCollidable()), 0.0f);
}

TEST_F(PhantomTriggers, DamageOverTimeTicksAtEntryAndThenAtItsFrequencyForEachPlayerApart)
{
    TriggerPhantom* vent = Trigger("Box", BoxPlacement({4, 2, 2}, {0, 0, 0}),
                                   {{"DotDamageAmount", 1.0}, {"DotDamageFreq", 0.5}});
    ASSERT_NE(vent, nullptr);
    PushedPlayer* first = Player(0);
    PushedPlayer* second = Player(1);
    hkpSimpleShapePhantom* firstBody = Body(first, {-1, 0, 0});
    std::vector<int> firstTicks, secondTicks; // the frames of each player's ticks
    for (int frame = 0; frame < 150; ++frame)
    {
        // The second body is added before the frame runs, so its first tick belongs to frame 45
        // and falls between the first player's ticks near 30 and 60. A timer shared by both
        // players would break that spacing.
        if (frame == 45)
            Body(second, {1, 0, 0}); // its ticks keep their own time
        if (frame == 100)
            Move(firstBody, {10, 0, 0});
        // Hits recorded from this index on belong to the current frame, which is how a tick gets
        // its frame number.
        const size_t before = damage.hits.size();
        Frame(vent);
        for (size_t h = before; h < damage.hits.size(); ++h)
        {
            EXPECT_EQ(damage.hits[h].damage, 1.0f);
            EXPECT_EQ(damage.hits[h].source, Sext::eHitSource::eHitSourceDOT);
            (damage.hits[h].player == first ? firstTicks : secondTicks).push_back(frame);
        }
    }
    // The first tick in the update of the entry, then one every 30 frames: the
    // timer is set to the frequency, not added to, so a tick may come a frame
    // late. The first player's stop when it leaves at frame 100.
    const auto expectEvery30From = [](const std::vector<int>& ticks, int first, int last) {
        // This assertion returns from the lambda alone, so an empty list for the first player
        // still lets the second be checked.
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.front(), first);
        for (size_t i = 1; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i] - ticks[i - 1], 30, 1) << "tick " << i;
        EXPECT_LE(ticks.back(), last);
        // With gaps of at most 31 frames, a series that is still running has a tick within the
        // last 31. For the first player that means later than frame 67, so ticks that stop early
        // are caught.
        EXPECT_GT(ticks.back(), last - 32);
    };
    expectEvery30From(firstTicks, 0, 99);
    expectEvery30From(secondTicks, 45, 149);
    // The player that left has given up its place in the damage list; the second still holds one.
    EXPECT_EQ(vent->dotTargetCount, 1);
}

TEST_F(PhantomTriggers, TheBoxKindHearsTheCameraAndEntriesDuringTheStep)
{
    TriggerPhantom* aabb = Trigger("AABBox", BoxPlacement({4, 4, 4}, {0, 0, 0}), {{"Threshold", 1}});
    ASSERT_NE(aabb, nullptr);
    auto* camera = new hkpAabbPhantom(hkAabb{hkVector4(9, 9, 9), hkVector4(10, 10, 10)}, 0);
    // The phantom is given no owner, so this property is what marks it as the camera for the
    // trigger.
    camera->addProperty(xCamGroup::kCameraPhantomProperty, hkpPropertyValue{1});
    camera->addReference();
    xHavok_AddToSimWorld(camera);
    bodies.push_back(camera);
    xHavok_UpdateSimWorld(kFrame);
    EXPECT_TRUE(Arrived().empty());

    camera->setAabb(hkAabb{hkVector4(1, 1, 1), hkVector4(2, 2, 2)});
    xHavok_UpdateSimWorld(kFrame);
    // There has been no update of the trigger, so the event came from the step itself. The
    // threshold is 1 and no threshold event arrives, so the camera is not counted as a body.
    EXPECT_EQ(Arrived(), (std::vector<std::pair<uint64_t, uint32_t>>{{aabb->id, eEventEnterCamera}}));

    PushedPlayer* hero = Player(0);
    hkpSimpleShapePhantom* body = Body(hero, {10, 0, 0});
    xHavok_UpdateSimWorld(kFrame);
    Arrived();
    Move(body, {0, 0, 0});
    xHavok_UpdateSimWorld(kFrame);
    EXPECT_EQ(Arrived(), (std::vector<std::pair<uint64_t, uint32_t>>{{aabb->id, eEventEnterAny},
                                                                       {aabb->id, eEventEnterThreshold}}))
        << "no per-player events from the box kind";
    // The step has already announced the entry, and the update must not announce it a second time.
    aabb->Update(kFrame);
    EXPECT_TRUE(Arrived().empty());

    camera->setAabb(hkAabb{hkVector4(9, 9, 9), hkVector4(10, 10, 10)});
    Move(body, {10, 0, 0});
    xHavok_UpdateSimWorld(kFrame);
    // Camera and hero leave in the same step, so the events are looked for one by one, without
    // fixing which of the two is reported first.
    const auto left = Arrived();
    EXPECT_THAT(left, testing::Contains(std::make_pair(aabb->id, eEventExitCamera)));
    EXPECT_THAT(left, testing::Contains(std::make_pair(aabb->id, eEventExitAny)));
    EXPECT_THAT(left, testing::Contains(std::make_pair(aabb->id, eEventExitThreshold)));
}

TEST_F(PhantomTriggers, ActionsPushAlongTheTriggersFrameOrTowardItsPoint)
{
    // The trigger turned a quarter turn about y: its x axis points along -z.
    const json turned = Placement({0, 0, -2}, {0, 2, 0}, {2, 0, 0}, {0, 0, 0});
    const struct
    {
        const char* name;
        json action;
        xVec3 at; // the player's body
        const char* push;
        // The turned frame takes x to -z and z to +x, so magnitude 3 along x becomes (0, 0, -3)
        // and magnitude 2 along z becomes (2, 0, 0). The force case pulls from 0.5 above the point
        // straight down, which the turn does not change. Half of the fall-off distance of 1 leaves
        // half of the magnitude 2, hence (0, -1, 0).
        xVec3 expected;
    } cases[] = {
        {"velocity along the frame", {{"Action", "VelocityTrigger"},
                                      {"VelocityTrigger", {{"Magnitude", 3}, {"Direction", {{"x", 1}}}}}},
         {0, 0, 0}, "velocity", {0, 0, -3}},
        {"impulse along the frame", {{"Action", "ImpulseTrigger"},
                                     {"ImpulseTrigger", {{"Magnitude", 2}, {"Direction", {{"z", 1}}}}}},
         {0, 0, 0}, "impulse", {2, 0, 0}},
        {"velocity to the point", {{"Action", "VelocityPoint"},
                                   {"VelocityPoint", {{"Magnitude", 4}, {"Offset", {{"x", 0.5}}}}}},
         {-0.5f, 0, 0}, "velocity", {0, 0, -4}},
        {"impulse to the point turned by its yaw", {{"Action", "ImpulsePoint"},
                                                    {"ImpulsePoint", {{"Magnitude", 1}, {"Yaw", 90}}}},
         {0, 0, 0.5f}, "impulse", {0, 0, 1}},
        {"force to the point, half way out of its fall-off",
         {{"Action", "ForceTorquePoint"},
          {"ForceTorquePoint", {{"Magnitude", 2}, {"FallOff", true}, {"FallOffDist", 1}}}},
         {0, 0.5f, 0}, "force", {0, -1, 0}},
    };
    int slot = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TriggerPhantom* trigger = Trigger("Box", turned, c.action);
        ASSERT_NE(trigger, nullptr);
        // A new player for each case starts with an empty push list, so the counts below belong to
        // this case alone.
        PushedPlayer* player = Player(slot++);
        hkpSimpleShapePhantom* body = Body(player, c.at);
        Frame(trigger);
        ASSERT_FALSE(player->pushes.empty());
        EXPECT_EQ(player->pushes[0].first, c.push);
        const xVec3 v = player->pushes[0].second;
        EXPECT_NEAR(v.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-4f);
        Frame(trigger);
        // Two frames have run by now: a force has been recorded in both, a velocity or impulse in
        // the first alone.
        const size_t pushes = std::string(c.push) == "force" ? 2u : 1u;
        EXPECT_EQ(player->pushes.size(), pushes) << "forces push every frame, the others at the first contact";
        Move(body, {-50, -50, -50});
        Frame(trigger);
        // The trigger stays in the world until TearDown at the place the next case uses, so it is
        // switched off or it would push the next player too.
        zEntEvent(nullptr, 0, trigger, eEventPhantomOff, nullptr, FE_NO);
        Arrived();
    }
}

TEST_F(PhantomTriggers, AVelocityTriggerSetsARigidBodysVelocity)
{
    TriggerPhantom* trigger = Trigger("Box", BoxPlacement({2, 2, 2}, {0, 0, 0}),
                                      {{"Action", "VelocityTrigger"},
                                       {"VelocityTrigger", {{"Magnitude", 5}, {"Direction", {{"y", 2}}}}}});
    ASSERT_NE(trigger, nullptr);
    hkpRigidBody* crate = Rigid(Owner(90, 0xC200), {0, 0, 0}, 1.0f, hkpMotion::MOTION_DYNAMIC);
    xHavok_UpdateSimWorld(kFrame);
    trigger->Update(kFrame);
    // The direction has length 2 but the speed is 5, not 10, so the direction is normalized before
    // the magnitude applies. It is read straight after the update, before another step could
    // change it.
    EXPECT_NEAR(crate->getLinearVelocity().y(), 5.0f, 1e-4f);
}

TEST_F(PhantomTriggers, AFullListTakesNoMoreBodiesAndANinthDamageTargetIsLeftOut)
{
    TriggerPhantom* trigger = Trigger("Box", BoxPlacement({4, 4, 4}, {0, 0, 0}),
                                      {{"DotDamageAmount", 1.0}, {"DotDamageFreq", 1.0}});
    ASSERT_NE(trigger, nullptr);
    // One body more than the list holds, all arriving in one frame. Their owners are not players,
    // so they take no places in the damage list.
    for (int i = 0; i < TriggerPhantom::kMaxPenetrations + 1; ++i)
        Body(Owner(90, 0xD000 + static_cast<uint64_t>(i)), {0, 0, 0}, eDynamicSimpleObjLayer);
    Frame(trigger);
    EXPECT_EQ(trigger->penetrationCount, TriggerPhantom::kMaxPenetrations);
    int entries = 0;
    for (const auto& [to, event] : Arrived())
        entries += event == eEventEnterAny;
    EXPECT_EQ(entries, TriggerPhantom::kMaxPenetrations) << "the 101st is neither tracked nor announced";

    // The second trigger covers x from 18 to 22, clear of the crowd at the origin, so its counts
    // start from nothing.
    TriggerPhantom* vent = Trigger("Box", BoxPlacement({4, 4, 4}, {20, 0, 0}),
                                   {{"DotDamageAmount", 1.0}, {"DotDamageFreq", 1.0}});
    ASSERT_NE(vent, nullptr);
    for (int i = 0; i < TriggerPhantom::kMaxDotTargets + 1; ++i)
        Body(Player(i), {20, 0, 0});
    Frame(vent);
    // The two limits are separate: the last player is tracked as being inside and is missing just
    // from the damage targets.
    EXPECT_EQ(vent->penetrationCount, TriggerPhantom::kMaxDotTargets + 1);
    EXPECT_EQ(vent->dotTargetCount, TriggerPhantom::kMaxDotTargets);
}

TEST_F(PhantomTriggers, ACarriedPhantomKeepsItsSizeAndItsFrameReadsBackAsBuilt)
{
    TriggerPhantom* aabb = Trigger("AABBox", BoxPlacement({4, 2, 6}, {1, 0, 0}));
    TriggerPhantom* box = Trigger("Box", Placement({0, 0, -4}, {0, 2, 0}, {6, 0, 0}, {0, 0, 0}));
    ASSERT_TRUE(aabb && box);
    // The frame handed to riders has the built axes.
    const xMat4x3* frame = box->DriveGetCurMat(-1);
    EXPECT_NEAR(frame->left.z, -1.0f, 1e-5f);
    EXPECT_NEAR(frame->at.x, 1.0f, 1e-5f);

    // Copied by value, because the pointer refers to the trigger's current frame, which the move
    // below changes.
    xMat4x3 original = *aabb->DriveGetCurMat(-1);
    xMat4x3 relative = g_I3;
    xMat4x3 carrier = g_I3;
    carrier.pos = {0, 3, 0};
    aabb->DriveCauseMove(&carrier, &relative, nullptr, &original, false, false, 0, kFrame);
    // The cast holds for the AABBox kind, whose collector is an axis-aligned phantom. Built 4 x 2
    // x 6 about (1, 0, 0) and lifted by 3, it must span x from -1 to 3 and y from 2 to 4, with z
    // still ending at 3.
    const hkAabb& moved = static_cast<const hkpAabbPhantom*>(aabb->collector)->getAabb();
    EXPECT_NEAR(moved.m_min.x(), -1.0f, 1e-5f);
    EXPECT_NEAR(moved.m_max.x(), 3.0f, 1e-5f);
    EXPECT_NEAR(moved.m_min.y(), 2.0f, 1e-5f);
    EXPECT_NEAR(moved.m_max.z(), 3.0f, 1e-5f);

    original = *box->DriveGetCurMat(-1);
    // This sets the rotation alone, so the carrier keeps its height of 3, which the last check
    // finds in the box's position. The turn takes the box's left axis from -z to -x.
    xMat3x3RotY(&carrier, 1.5707964f);
    box->DriveCauseMove(&carrier, &relative, nullptr, &original, false, false, 0, kFrame);
    frame = box->DriveGetCurMat(-1);
    EXPECT_NEAR(frame->left.x, -1.0f, 1e-4f) << "turned a quarter turn further";
    EXPECT_NEAR(frame->pos.y, 3.0f, 1e-4f);
}

TEST_F(PhantomTriggers, IncludeAndExcludeListsDecideWhoIsAffectedExclusionFirst)
{
    xBase* a = world->Add(0xE001, "Counter");
    xBase* b = world->Add(0xE002, "Counter");
    xBase* c = world->Add(0xE003, "Counter");
    ASSERT_TRUE(a && b && c);
    auto* group = world->Add<xGroup>(0xE010, "Group", {{"maxDynamicSize", -1}, {"items", {0xE001, 0xE002}}});
    ASSERT_NE(group, nullptr);
    group->Setup();
    const struct
    {
        const char* name;
        // A braced uid becomes an array of one element. A list may name an object or a group, and
        // a group stands for its members, here the first two counters.
        json include, exclude;
        bool a, b, c;
    } cases[] = {
        {"empty lists take all", json::array(), json::array(), true, true, true},
        {"include names one", {0xE001}, json::array(), true, false, false},
        {"include a group", {0xE010}, json::array(), true, true, false},
        {"exclusion first", {0xE010}, {0xE002}, true, false, false},
        {"exclude a group", json::array(), {0xE010}, false, false, true},
        {"a uid of nothing matches nothing", {0xEEEE}, json::array(), false, false, false},
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE(t.name);
        // No body comes near this trigger and no frame runs: the filter is asked directly about
        // each object. In the last case the include list matches nothing but is not empty, so it
        // admits nobody, where an empty list admits all.
        TriggerPhantom* trigger = Trigger("Sphere", BoxPlacement({1, 1, 1}, {0, 100, 0}),
                                          {{"EntitiesInclude", t.include}, {"EntitiesExclude", t.exclude}});
        ASSERT_NE(trigger, nullptr);
        EXPECT_EQ(trigger->IsAffectedByTrigger(a), t.a);
        EXPECT_EQ(trigger->IsAffectedByTrigger(b), t.b);
        EXPECT_EQ(trigger->IsAffectedByTrigger(c), t.c);
    }
}

} // namespace TriggerPhantomTest
