// Floating collectibles and collectible spawners made from records the tools
// write, with scripted players: the flight to the collector and its events,
// which player gets an item, the dimmed kinds and the balloon's window, the
// fall and its bounces on a floor in the physics world, riding a moving
// platform (come to rest on it, or driven by it from the scene's begin) through
// the game's driven-link tree, the save bit, the unhappy nugget and its
// achievement; the spawner's schedule, its throw shapes,
// its chance boosts (fixed seed, stated tolerance), its full request queue and
// the instancer's 257th copy.
#include "Game/WorldObjects/zCollectibleSpawner.h"
#include "Game/WorldObjects/zFloatingCollectible.h"

#include "Core/x/xCounter.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xSerial.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/UI/zAchievementsMgr.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/Game/WorldObjects/RidingPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace zFloatingCollectibleTest {

using nlohmann::json;
using PlayerTests::HeardEvents;
using PlayerTests::zTestPlayer;

constexpr uint64_t kMesh = 0xC109000000000100ull;
constexpr uint64_t kBoxModel = 0xC109000000000200ull;
constexpr uint64_t kCollectible = 0xC109000000001000ull;
constexpr uint64_t kOther = 0xC109000000001001ull;
constexpr uint64_t kCounter = 0xC109000000002000ull;
constexpr uint64_t kSpawner = 0xC109000000003000ull;
constexpr uint64_t kPuckCounter = 0xC109000000004000ull;
constexpr float kFrame = 1.0f / 60;
constexpr uint32_t kCollectedByPlayer = Util::EventId("CollectedByPlayer");
constexpr uint32_t kCollectedByHero = Util::EventId("Collected by TumbelZunt");
constexpr uint32_t kCollectStarted = 0x1D05330B;

// The collectible's own callback, kept while a test listens in.
xBaseEventCB s_handle = nullptr;

// Notes the event first and then calls the collectible's own handler, so the list keeps the order
// of arrival even when handling one event sends another.
int HearThenHandle(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    HeardEvents().push_back({from, to, event});
    return s_handle(from, to, event, params);
}

class Awards : public zGameUIStandIn
{
public:
    void AwardAchievement(int type) override { awarded.push_back(type); }
    std::vector<int> awarded;
};

json Vec(const xVec3& v)
{
    return {{"x", v.x}, {"y", v.y}, {"z", v.z}};
}

class Collectibles : public PlayerTests::PlayerWorld
{
protected:
    // Clears the state that lives outside the fixture: the collectible's statics, the count of
    // unhappy nuggets and the achievements. The fixed seed makes the random draws the same in each
    // run.
    void SetUp() override
    {
        PlayerWorld::SetUp();
        BoxMesh(kMesh, 0);
        QuadModel(kBoxModel, kMesh);
        EXPECT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
        zFloatingCollectible::ClearStatics();
        g_unhappyNuggetsInProgress = 0;
        gAchievementsMgr = {};
        init_genrand(109);
    }
    void TearDown() override
    {
        // The instancer gives up its copies while the scene and the assets are still there.
        zCollectibleInstancer::SceneExit();
        for (xBase* object : filed)
            scene.baseInfo[object->typeID].Remove(object);
        g_game = g_gameStandIns;
        gAchievementsMgr = {};
        g_unhappyNuggetsInProgress = 0;
        PlayerWorld::TearDown();
    }

    // A collectible of `kind` at `pos` set up as a spawner's copy would be
    // (shown at once); record fields in `more`.
    zFloatingCollectible* Collectible(uint64_t uid, const char* kind, const xVec3& pos, json more = json::object())
    {
        // The flight lasts 1 s and rises 1 unit, and an item is taken from 2 units away; the
        // numbers in the tests rest on these defaults.
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"ModelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"Position", Vec(pos)},
                       {"CollectDistance", 2},
                       {"QX09CollectTime", 1},
                       {"QX09CollectHeight", 1},
                       {"MotionType", 2},
                       {"GameName", 1},
                       {"QXItemType", {{"QXItemType", kind}}},
                       {"DriveType", "DrivenByNone"}};
        // Replaces whole top-level values: a test that passes its own `base` has to give the id
        // again along with the flags.
        record.update(more);
        assets.Record(uid, "FloatingCollectible", record);
        auto* c = xBaseCast<zFloatingCollectible>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(c, nullptr) << assets.reports;
        if (!c)
            return nullptr;
        scene.baseInfo[c->typeID].PushBack(c);
        // Kept so that TearDown can take the object out of the scene's list for its type.
        filed.push_back(c);
        c->Setup(false, nullptr);
        return c;
    }
    // A counter that counts the collectible's collections.
    xCounter* CountCollections(uint64_t uid)
    {
        assets.Record(uid, "Counter", json::object());
        auto* counter = dynamic_cast<xCounter*>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(counter, nullptr) << assets.reports;
        // The record is empty and states no flags, so the enabled bit is set here.
        if (counter)
            counter->baseFlags |= XBASE_ENABLED;
        return counter;
    }
    // There is only one saved handler, so one collectible can be listened to at a time.
    void Listen(zFloatingCollectible* c)
    {
        s_handle = c->eventFunc;
        c->eventFunc = HearThenHandle;
        HeardEvents().clear();
    }
    zTestPlayer* PlayerAt(int slot, const xVec3& pos)
    {
        zTestPlayer* player = MakePlayer(slot);
        player->Model()->Mat.pos = pos;
        return player;
    }
    static xVec3 Pos(const zFloatingCollectible* c) { return c->ogModel.data->Mat.pos; }

    std::vector<xBase*> filed;
};

TEST_F(Collectibles, TheFlightArcsToTheCollectorAndCollectsAtItsEnd)
{
    xCounter* counter = CountCollections(kCounter);
    // Collecting is seen in two ways: the listener hears the event itself, and the link turns it
    // into an Increment that shows in the counter.
    const json links = {{"EventLinksArray",
                         {{{"srcEvent", {{"event", "CollectedByPlayer"}}},
                           {"dstEvent", {{"event", "Increment"}}},
                           {"dstAssetID", kCounter}}}}};
    // The player is about 4.1 units from the item, so the default reach of 2 would not do and 5 is
    // given.
    zFloatingCollectible* c =
        Collectible(kCollectible, "eQXFloatingItemType_HappyNugget", {0, 1, 0},
                    {{"CollectDistance", 5}, {"EventLinksNew", links}});
    ASSERT_TRUE(c && counter);
    Listen(c);
    zTestPlayer* player = PlayerAt(0, {4, 0, 0});

    // A step of no time picks the collector and starts the flight without moving along it, so the
    // next step of 0.5 s ends exactly half way through the 1 s flight.
    c->Update(0.0f);
    ASSERT_TRUE(c->toBeCollected);
    EXPECT_EQ(c->collector, player);
    ASSERT_FALSE(HeardEvents().empty());
    EXPECT_EQ(HeardEvents()[0].event, kCollectStarted);

    c->Update(0.5f);
    const xVec3 half = Pos(c);
    // Half way from x = 0 to the player at x = 4; the height shows the arc, since 1.9 lies above
    // both the item's start at 1 and the player's position at 0.
    EXPECT_NEAR(half.x, 2.0f, 1e-4f);
    EXPECT_NEAR(half.y, 1.9f, 1e-4f);
    EXPECT_NEAR(half.z, 0.0f, 1e-4f);
    EXPECT_NEAR(c->ogModel.data->Scale.x, 0.7f, 1e-5f);
    EXPECT_FALSE(c->collected);

    // Forgets the start of the flight, so the two events counted below are those of its end.
    HeardEvents().clear();
    c->Update(0.5f);
    EXPECT_TRUE(c->collected);
    EXPECT_FALSE(c->visible);
    ASSERT_EQ(HeardEvents().size(), 2u);
    EXPECT_EQ(HeardEvents()[0].event, kCollectedByHero);
    EXPECT_EQ(HeardEvents()[1].event, kCollectedByPlayer);
    EXPECT_EQ(HeardEvents()[1].from, player);
    EXPECT_EQ(counter->count, 1);

    c->Update(1.0f);
    EXPECT_EQ(counter->count, 1) << "a collected item does nothing more";
}

TEST_F(Collectibles, TheNearestEligiblePlayerGetsItAndATieGoesToTheLowerIndex)
{
    const struct
    {
        // With a reach of 2, equal distances go to player 0, a dead or hidden player is passed
        // over for a farther one, and in the last row 3 and 2.5 are both out of reach.
        xVec3 first, second;
        bool firstDead, secondHidden;
        int winner; // -1: nobody
    } cases[] = {
        {{1, 0, 0}, {-1, 0, 0}, false, false, 0},
        {{1.5f, 0, 0}, {1, 0, 0}, false, false, 1},
        {{1, 0, 0}, {1.2f, 0, 0}, true, false, 1},
        {{1, 0, 0}, {1.2f, 0, 0}, true, true, -1},
        {{3, 0, 0}, {0, 0, 2.5f}, false, false, -1},
    };
    // The two players are made once and moved for each case. Only the newest item is updated, so
    // those of earlier cases take no part.
    zTestPlayer* first = PlayerAt(0, {});
    zTestPlayer* second = PlayerAt(1, {});
    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(n);
        zFloatingCollectible* c = Collectible(kCollectible + 0x10 + uint64_t(n++), "eQXFloatingItemType_HappyNugget",
                                              {0, 0, 0});
        ASSERT_NE(c, nullptr);
        first->Model()->Mat.pos = k.first;
        second->Model()->Mat.pos = k.second;
        // No hit points stands for a dead player and 3 for a living one; it is set in every case,
        // so nothing carries over from the one before.
        first->GiveCombat(k.firstDead ? 0.0f : 3.0f);
        second->hidden = k.secondHidden;
        c->Update(0.0f);
        xBase* expected = k.winner == 0 ? first : k.winner == 1 ? second : nullptr;
        EXPECT_EQ(c->collector, expected);
    }
}

TEST_F(Collectibles, AHealthItemWaitsDimmedWhileTheHeroIsWell)
{
    zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
    // One unit away is well within the reach of 2, so only the full hit points can keep the hero
    // from getting the item.
    hero->Model()->Mat.pos = {1, 0, 0};
    hero->SetCurrentHitPoints(hero->GetMaximumHitPoints());
    zFloatingCollectible* c = Collectible(kCollectible, "eQXFloatingItemType_Health", {0, 0, 0});
    ASSERT_NE(c, nullptr);
    c->Update(kFrame);
    EXPECT_TRUE(c->inactiveFade);
    EXPECT_FALSE(c->toBeCollected);
    EXPECT_NEAR(c->ogModel.data->colorMultiplier.w(), 0.5f, 1e-6f);

    // One missing hit point is enough: the same update ends the dimming and starts the flight. The
    // opacity goes from 0.5 to 0.99, not to a full 1.
    hero->SetCurrentHitPoints(hero->GetMaximumHitPoints() - 1);
    c->Update(kFrame);
    EXPECT_FALSE(c->inactiveFade);
    EXPECT_TRUE(c->toBeCollected);
    EXPECT_EQ(c->collector, hero);
    EXPECT_NEAR(c->ogModel.data->colorMultiplier.w(), 0.99f, 1e-6f);
}

TEST_F(Collectibles, ABalloonIsTakenOnlyWithinItsVerticalWindow)
{
    zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
    hero->Model()->Mat.pos = {0, 0, 0};
    const float top = hero->GetCapsuleHeight();
    const struct
    {
        // The window runs from 3.5 below the hero's position to 0.4 above the top of the capsule;
        // each pair of rows lies 0.01 to either side of a limit.
        float height;
        bool taken;
    } cases[] = {
        {top + 0.41f, false}, {top + 0.39f, true}, {-3.49f, true}, {-3.51f, false},
    };
    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.height);
        // Sideways the item is 0.5 away with a reach of 1. The row at -3.49 is taken although it
        // is much farther than 1 in a straight line, so height is judged by the window alone.
        zFloatingCollectible* c =
            Collectible(kCollectible + 0x20 + uint64_t(n++), "eQXFloatingItemType_HappyNugget", {0.5f, k.height, 0},
                        {{"HasBalloon", true}, {"CollectDistance", 1}});
        ASSERT_NE(c, nullptr);
        c->Update(0.0f);
        EXPECT_EQ(c->toBeCollected, k.taken);
    }
}

TEST_F(Collectibles, AThrownItemBouncesOnTheFloorLosingElasticityAndComesToRest)
{
    // The box's centre is at -1 and its half height is 1, so the floor's surface lies at height 0.
    hkpRigidBody* floor = AddBox(hkVector4(0, -1, 0), hkVector4(20, 1, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    ASSERT_NE(floor, nullptr);
    // A happy nugget falls on the collectibles' layer and rests on the static
    // collectibles' one; anything else falls on the layer the villain's
    // pointer ignores and rests on no layer at all.
    const struct
    {
        uint64_t uid;
        const char* kind;
        uint32_t fallLayer, restLayer;
        float z;
    } cases[] = {
        {kCollectible, "eQXFloatingItemType_HappyNugget", eCollectiblesLayer, eStaticCollectiblesLayer, 0},
        {kOther, "eQXFloatingItemType_Health", eCollectiblesNoGrumwickLayer, eNoCollisionLayer, 6},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.kind);
        zFloatingCollectible* c = Collectible(k.uid, k.kind, {0, 3, k.z});
        ASSERT_NE(c, nullptr);
        // Set to a value the event does not use, so the 0.7 checked below can only come from the
        // event.
        c->elasticity = 0.2f;
        unsigned char params[12];
        const float v[3] = {3, 4, 0};
        // The event reads its parameters as big-endian data, so the three floats are stored byte
        // by byte, four bytes each, and not copied from memory.
        for (int i = 0; i < 3; ++i)
            Endian::StoreBig(params + 4 * i, v[i]);
        zEntEvent(nullptr, 0, c, Util::EventId("Set Velocity"), reinterpret_cast<Sext::EventAny*>(params),
                  sizeof params, FE_NO);
        EXPECT_TRUE(c->falling);
        EXPECT_EQ(c->elasticity, 0.7f) << "the event sets it";
        // The first update gives the item its body and leaves the velocity alone. The second
        // applies the first frame of gravity: 4 - 10/60, about 3.83.
        c->Update(kFrame);
        ASSERT_NE(c->havokSimObj, nullptr) << "a shown item takes its body";
        EXPECT_EQ(c->havokSimObj->getCollisionFilterInfo() & 31u, k.fallLayer);
        EXPECT_NEAR(c->velocity.y, 4.0f, 1e-5f) << "no fall before the body";
        c->Update(kFrame);
        EXPECT_NEAR(c->velocity.y, 4.0f - 10.0f * kFrame, 1e-4f);

        std::vector<float> elasticities{c->elasticity};
        // The limit of 20 s of frames ends the loop even if the item never settles; the check
        // after it then fails.
        for (int frame = 0; frame < 60 * 20 && c->falling; ++frame)
        {
            xHavok_UpdateSimWorld(kFrame);
            c->Update(kFrame);
            // The elasticity changes only at a bounce, so keeping each new value gives one entry
            // per bounce after the first.
            if (c->elasticity != elasticities.back())
                elasticities.push_back(c->elasticity);
        }
        EXPECT_FALSE(c->falling) << "it comes to rest";
        ASSERT_GE(elasticities.size(), 2u);
        for (size_t i = 1; i < elasticities.size(); ++i)
            EXPECT_NEAR(elasticities[i], elasticities[i - 1] * 0.7f, 1e-5f);
        // Each bounce keeps 0.7 of the elasticity, and the item rests at the first value below
        // 0.05. From 0.7 the eighth bounce gives about 0.040, while the seventh still leaves about
        // 0.058.
        EXPECT_LT(elasticities.back(), 0.05f);
        EXPECT_GE(elasticities[elasticities.size() - 2], 0.05f);
        EXPECT_EQ(c->havokSimObj->getCollisionFilterInfo() & 31u, k.restLayer);
        // The surface is at 0, so the item's origin comes to rest about one unit above it and not
        // in the floor.
        EXPECT_NEAR(Pos(c).y, 1.0f, 0.1f) << "resting on the floor";
        EXPECT_GT(Pos(c).x, 0.5f) << "thrown sideways";
        EXPECT_FALSE(c->Rides()) << "the floor carries nothing";
    }
}

TEST_F(Collectibles, TheSaveBitKeepsAPersistentItemCollectedThroughReset)
{
    // Serial storage must be up before the first Save and is shut down at the end of the test;
    // both cases use it.
    ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    const struct
    {
        uint16_t flags;
        bool hiddenAfter;
    } cases[] = {{1 | 2, true}, {1, false}};
    zTestPlayer* player = PlayerAt(0, {0, 0, 0});
    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.flags);
        zFloatingCollectible* c = Collectible(kCollectible + 0x30 + uint64_t(n++), "eQXFloatingItemType_HappyNugget",
                                              {0, 0, 0}, {{"base", {{"id", kCollectible + 0x30 + n - 1},
                                                                    {"baseFlags", k.flags}}}});
        ASSERT_NE(c, nullptr);
        // Starts and ends the collection directly, so the test needs no flight and no events.
        c->StartCollecting(player);
        c->Collect();
        ASSERT_TRUE(c->collected);
        {
            // The writer's scope closes before the reader's opens; both use the same client tag,
            // so Load finds what Save wrote.
            xSerial out;
            out.setClient(Util::FourCC("CTST"));
            c->Save(&out);
        }
        // Cleared by hand, so the value checked after Load must come from the saved data.
        c->collected = false;
        {
            xSerial in;
            in.setClient(Util::FourCC("CTST"));
            c->Load(&in);
        }
        // Both items load as collected, whatever their flags. The flag bit of 2 makes its
        // difference only at the reset and scene entry that follow.
        EXPECT_TRUE(c->collected);
        EXPECT_FALSE(c->visible);
        c->Reset(true, nullptr);
        zEntEvent(nullptr, 0, c, eEventSceneEnter, nullptr, FE_YES);
        EXPECT_EQ(c->collected, k.hiddenAfter);
        // The flag says the opposite of shown: it is set on the item that stays collected and
        // clear on the one that comes back.
        EXPECT_EQ(!c->ogModel.data->visModel.disableVisibilityAnim, !k.hiddenAfter);
    }
    xSerialShutdown();
}

TEST_F(Collectibles, AnUnhappyNuggetTurnsHappyAfterFiveSecondsAndTheHundredthAwards)
{
    Awards awards;
    g_game.ui = &awards;
    zFloatingCollectible* c = Collectible(kCollectible, "eQXFloatingItemType_HappyNugget", {0, 0, 0});
    ASSERT_NE(c, nullptr);
    // Starting at 98, the first turn makes 99 and awards nothing. The second makes 100 and awards,
    // and the third, at 101, awards again.
    gAchievementsMgr.nuggetsTurnedUnhappy = 98;
    c->TurnUnhappy();
    EXPECT_EQ(c->floatingItemType, Sext::eQXFloatingItemType::eQXFloatingItemType_UnhappyNugget);
    EXPECT_EQ(g_unhappyNuggetsInProgress, 1);
    EXPECT_TRUE(awards.awarded.empty()) << "the 99th";
    // 4.9 s is just short of the five seconds, so the nugget is still unhappy; the 0.2 s after it
    // brings the time to 5.1 and turns it back.
    c->Update(4.9f);
    EXPECT_EQ(c->floatingItemType, Sext::eQXFloatingItemType::eQXFloatingItemType_UnhappyNugget);
    EXPECT_NEAR(c->happinessBlend, 1.0f, 1e-6f);
    c->Update(0.2f);
    EXPECT_EQ(c->floatingItemType, Sext::eQXFloatingItemType::eQXFloatingItemType_HappyNugget);
    c->TurnUnhappy();
    EXPECT_EQ(awards.awarded, std::vector<int>{kAchievementUnhappyNuggets});
    c->Update(5.1f);
    c->TurnUnhappy();
    EXPECT_EQ(awards.awarded.size(), 2u) << "every later one awards again";
}

// --- Riding ----------------------------------------------------------------------

// Collectibles on a platform that slides and turns, carried by the game's
// driven-link tree.
class RidingCollectibles : public Collectibles
{
protected:
    void SetUp() override
    {
        Collectibles::SetUp();
        ride.Make(assets, scene, kPlatform, kBoxModel);
    }
    void TearDown() override
    {
        // The platform leaves before the scene and the assets it was made from are torn down.
        ride.Remove();
        Collectibles::TearDown();
    }
    // Runs the platform for 1.25 s (its slide and turn, then its wait) and
    // expects the collectible to keep its place on it throughout.
    void ExpectItRides(zFloatingCollectible* c)
    {
        ASSERT_TRUE(c->Rides());
        EXPECT_EQ(zNeoDrivenLinkDriver(c->DriveGetDriver()), ride.platform);
        // The item's place is measured in the platform's own coordinates. It stays constant only
        // if the item follows both the slide and the turn.
        const xVec3 start = ride.Local(Pos(c));
        for (int frame = 0; frame < 75; ++frame)
        {
            // The platform and the driven-link tree move first, then the item updates; the place
            // is compared after both.
            ride.Frame(kFrame);
            c->Update(kFrame);
            const xVec3 local = ride.Local(Pos(c));
            ASSERT_NEAR(local.x, start.x, 1e-3f) << "frame " << frame;
            ASSERT_NEAR(local.y, start.y, 1e-3f) << "frame " << frame;
            ASSERT_NEAR(local.z, start.z, 1e-3f) << "frame " << frame;
        }
        // Without this a platform that stood still would pass the loop above, since nothing would
        // have changed place.
        ride.ExpectMoved();
        EXPECT_GT(Pos(c).x, 1.5f) << "carried along";
        ASSERT_NE(c->havokSimObj, nullptr);
        EXPECT_NEAR(c->havokSimObj->getPosition().x(), Pos(c).x, 1e-3f) << "its body goes with it";
    }

    static constexpr uint64_t kPlatform = 0xC109000000005000ull;
    WorldObjectTests::RidingPlatform ride;
};

TEST_F(RidingCollectibles, AnItemThatComesToRestOnAMovingPlatformRidesIt)
{
    // This floor's surface is at -10, far below the platform. An item that missed the platform
    // would land there and fail the height check instead of falling on.
    hkpRigidBody* floor = AddBox(hkVector4(0, -11, 0), hkVector4(20, 1, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    // Placed off the platform's centre, so a turn moves it; in the very centre a missing turn
    // would not show in its position.
    zFloatingCollectible* c = Collectible(kCollectible, "eQXFloatingItemType_HappyNugget", {0.3f, 4, 0.2f});
    ASSERT_TRUE(c && floor);
    unsigned char params[12];
    const float v[3] = {0, 2, 0};
    for (int i = 0; i < 3; ++i)
        Endian::StoreBig(params + 4 * i, v[i]);
    zEntEvent(nullptr, 0, c, Util::EventId("Set Velocity"), reinterpret_cast<Sext::EventAny*>(params), sizeof params,
              FE_NO);
    // The platform waits (its scene row does not run) while the item falls.
    for (int frame = 0; frame < 60 * 20 && c->falling; ++frame)
    {
        xHavok_UpdateSimWorld(kFrame);
        c->Update(kFrame);
    }
    ASSERT_FALSE(c->falling) << "it comes to rest";
    EXPECT_NEAR(Pos(c).y, 2.0f, 0.1f) << "on the platform's top";
    ExpectItRides(c);
}

TEST_F(RidingCollectibles, AnItemDrivenByThePlatformAttachesAtTheScenesBeginAndRidesIt)
{
    zFloatingCollectible* c =
        Collectible(kCollectible, "eQXFloatingItemType_HappyNugget", {0.5f, 2, 0.25f},
                    {{"DriveType", "DrivenByObject"}, {"DrivenByObject", {{"DriverObject", kPlatform}}}});
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->Rides()) << "not before the scene begins";
    // Naming a driver in the record is not enough: the link is made when the scene begins, so this
    // event must come before the ride is checked.
    zEntEvent(nullptr, 0, c, eEventSceneBegin, nullptr, FE_YES);
    ExpectItRides(c);

    // Without a driver named, the scene's begin attaches nothing.
    zFloatingCollectible* loose = Collectible(kOther, "eQXFloatingItemType_HappyNugget", {-0.5f, 2, 0});
    ASSERT_NE(loose, nullptr);
    zEntEvent(nullptr, 0, loose, eEventSceneBegin, nullptr, FE_YES);
    EXPECT_FALSE(loose->Rides());
}

// --- Spawners ---------------------------------------------------------------------

class Spawners : public Collectibles
{
protected:
    // Only the instancer is added here; the TearDown of Collectibles already takes it down.
    void SetUp() override
    {
        Collectibles::SetUp();
        zCollectibleInstancer::Setup();
        ASSERT_NE(zCollectibleInstancer::Get(), nullptr);
    }
    // A spawner of one entry (fields in `entry`) whose template is of `kind`,
    // without a model unless `withModel` (the copies then cost nothing to make).
    zCollectibleSpawner* Spawner(json entry, const char* kind = "eQXFloatingItemType_HappyNugget",
                                 bool withModel = false, uint64_t uid = kSpawner)
    {
        // The template takes the id after the spawner's, so two spawners in one test need ids at
        // least 2 apart.
        zFloatingCollectible* t = Collectible(uid + 1, kind, {0, 0, 0},
                                              {{"ModelInstance", {{"modelPrototypeID", withModel ? kBoxModel : 0}}}});
        // By default an entry drops one item for certain, on an even ring of radius 1 that runs
        // the whole way round; a test overrides only the fields it is about.
        json drop = {{"collectible", uid + 1}, {"count", 1}, {"chance", 1}, {"shape", 2},
                     {"ringRadius", 1},        {"ringFraction", 1}};
        drop.update(entry);
        assets.Record(uid, "CollectibleSpawner", {{"Position", Vec({0, 2, 0})}, {"Collectibles", {drop}}});
        auto* s = xBaseCast<zCollectibleSpawner>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_TRUE(s && t) << assets.reports;
        if (s)
            s->Setup();
        return s;
    }
    // Counts the copies of every spawner in the test, since they share one instancer.
    static int Live() { return zCollectibleInstancer::Get()->LiveCount(); }
};

TEST_F(Spawners, AnEntryDropsOnItsScheduleAndNeverPastItsCount)
{
    zCollectibleSpawner* s = Spawner({{"count", 3}, {"firstDelay", 0.5}, {"interval", 0.25}});
    ASSERT_NE(s, nullptr);
    s->AddRequest("test", {0, 0, 0}, {1, 1, 1}, nullptr);
    // At 0.3 s the first delay of 0.5 is not over; at 0.6 s the first item drops. Each later step
    // is longer than the 0.25 s interval, so one more falls each time until the count of 3 is
    // reached.
    const int expected[] = {0, 1, 2, 3, 3, 3, 3};
    for (int step = 0; step < 7; ++step)
    {
        s->Update(0.3f);
        EXPECT_EQ(Live(), expected[step]) << "at " << 0.3f * float(step + 1) << " s";
    }
    EXPECT_EQ(s->pool.size, 0) << "the finished request is returned";

    zCollectibleSpawner* none = Spawner({{"count", 0}}, "eQXFloatingItemType_HappyNugget", false, kSpawner + 0x10);
    ASSERT_NE(none, nullptr);
    none->AddRequest("test", {0, 0, 0}, {1, 1, 1}, nullptr);
    none->Update(5.0f);
    none->Update(5.0f);
    // Still the three copies of the first spawner; the second one has added none and has also
    // returned its request.
    EXPECT_EQ(Live(), 3) << "a count of 0 drops nothing";
    EXPECT_EQ(none->pool.size, 0);
}

TEST_F(Spawners, AnEvenRingThrowsItsItemsAtEqualSteps)
{
    const struct
    {
        float fraction;
        int count;
        // The step is the ring's share of 360 degrees divided by the count, and the first item is
        // already one step on: a quarter ring of three gives 30, 60 and 90.
        std::vector<float> degrees;
    } cases[] = {
        {1.0f, 4, {90, 180, 270, 360}},
        {0.5f, 2, {90, 180}},
        {0.25f, 3, {30, 60, 90}},
    };
    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.count);
        // Clears the copies of the case before, so Live counts this case's items from 0.
        zCollectibleInstancer::Get()->Reset();
        zCollectibleSpawner* s = Spawner({{"count", k.count}, {"ringFraction", k.fraction}, {"spreadHeight", 2}},
                                         "eQXFloatingItemType_HappyNugget", false, kSpawner + 0x100 * uint64_t(++n));
        ASSERT_NE(s, nullptr);
        s->AddRequest("test", {0, 0, 0}, {1, 1, 1}, nullptr);
        // Read straight after the request, because the slot goes back to the pool when the last
        // item has dropped. The start angle is not fixed, so the expected directions are worked
        // out from it.
        const float start = s->pool.At(0)->initialAngle;
        for (int i = 0; i < k.count; ++i)
        {
            s->Update(1.0f);
            ASSERT_EQ(Live(), i + 1);
        }
        // Each item's throw, among the copies in whatever order the pool keeps.
        for (const float degrees : k.degrees)
        {
            const float a = start + degrees * std::numbers::pi_v<float> / 180.0f;
            // The ring radius of 1 gives the sideways part and the spread height of 2 is the
            // upward speed.
            const xVec3 want{std::cos(a), 2.0f, std::sin(a)};
            bool matched = false;
            for (int i = 0; i < Live(); ++i)
            {
                const xVec3& got = zCollectibleInstancer::Get()->CopyAt(i).velocity;
                matched = matched || (std::fabs(got.x - want.x) < 1e-4f && std::fabs(got.y - want.y) < 1e-4f &&
                                      std::fabs(got.z - want.z) < 1e-4f);
            }
            EXPECT_TRUE(matched) << degrees << " degrees";
        }
    }
}

// The random shapes (fixed seed): a sphere's throws lie within the spread
// height of the spawner in every direction, a random ring's on a circle of the
// ring radius at the spread height; no two throws alike.
TEST_F(Spawners, TheRandomShapesThrowWithinTheirBounds)
{
    constexpr float kSpread = 2.0f, kRing = 1.5f;
    constexpr int kCount = 6;
    const struct
    {
        int shape;
        const char* what;
    } cases[] = {{0, "sphere"}, {1, "random ring"}};
    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        zCollectibleInstancer::Get()->Reset();
        zCollectibleSpawner* s =
            Spawner({{"shape", k.shape}, {"count", kCount}, {"spreadHeight", kSpread}, {"ringRadius", kRing}},
                    "eQXFloatingItemType_HappyNugget", false, kSpawner + 0x1000 * uint64_t(++n));
        ASSERT_NE(s, nullptr);
        s->AddRequest("test", {0, 0, 0}, {1, 1, 1}, nullptr);
        for (int i = 0; i < kCount; ++i)
            s->Update(1.0f);
        ASSERT_EQ(Live(), kCount);
        std::vector<xVec3> throws;
        for (int i = 0; i < Live(); ++i)
        {
            const xVec3 v = zCollectibleInstancer::Get()->CopyAt(i).velocity;
            // For a sphere the whole throw is measured against the spread height. For a ring the
            // sideways part must have the ring's radius, and the upward part is the spread height
            // itself.
            if (k.shape == 0)
                EXPECT_LE(v.length(), kSpread + 1e-4f);
            else
            {
                EXPECT_NEAR(std::hypot(v.x, v.z), kRing, 1e-4f);
                EXPECT_EQ(v.y, kSpread);
            }
            // Compares each throw with those before it; a direction drawn once per request would
            // make two of them alike.
            for (const xVec3& other : throws)
                EXPECT_GT((v - other).length(), 1e-3f) << "each throw drawn afresh";
            throws.push_back(v);
        }
    }
}

TEST_F(Spawners, TheHerosHitPointsRaiseAHealthEntrysChance)
{
    zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
    // The hero stands far from the spawner: the test needs the hit points only, and a hero near by
    // could collect what is to be counted.
    hero->Model()->Mat.pos = {100, 0, 0};
    zCollectibleSpawner* s = Spawner({{"chance", 0.2}}, "eQXFloatingItemType_Health");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->healthCollectibleIndex, 0);
    const struct
    {
        // The record's chance of 0.2 holds at 4 hit points, and each point fewer raises it, up to
        // 0.6 at the last one.
        float hitPoints, expected;
    } cases[] = {{1, 0.6f}, {2, 0.45f}, {3, 0.3f}, {4, 0.2f}};
    // With 10000 draws the standard error is at most about 0.005, so the tolerance of 0.02 is some
    // four times that and still far smaller than the steps between the expected chances.
    constexpr int kDraws = 10000;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.hitPoints);
        hero->SetCurrentHitPoints(k.hitPoints);
        int dropped = 0;
        for (int i = 0; i < kDraws; ++i)
        {
            s->AddRequest("test", {0, 0, 0}, {1, 1, 1}, nullptr);
            s->Update(1.0f);
            dropped += Live();
            // Both resets are needed between draws: the first removes the copy so Live gives 0 or
            // 1 again, the second leaves the spawner without old requests.
            zCollectibleInstancer::Get()->Reset();
            s->Reset();
        }
        EXPECT_NEAR(float(dropped) / kDraws, k.expected, 0.02f);
    }
}

TEST_F(Spawners, AnAmmunitionEntryNeverDropsWhileThePuckCounterIsAtZero)
{
    assets.Record(kPuckCounter, "Counter", json::object());
    auto* counter = dynamic_cast<xCounter*>(xBaseFromEntity(assets.Activate<World::Entity>(kPuckCounter)));
    ASSERT_NE(counter, nullptr);
    // The name must be given before the spawner is set up, since that is when it looks the counter
    // up; the check on enablePuckCounter shows that it found it.
    Name(kPuckCounter, "GlobalPuckAttackCounterReference");
    zCollectibleSpawner* s = Spawner({{"chance", 1}}, "eQXFloatingItemType_PuckAmmo");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ammoCollectibleIndex, 0);
    EXPECT_EQ(s->enablePuckCounter, counter);
    counter->count = 0;
    // The entry's chance is 1, so without the rule about the counter each of the 50 requests would
    // drop an item.
    for (int i = 0; i < 50; ++i)
    {
        s->AddRequest("test", {0, 0, 0}, {1, 1, 1}, nullptr);
        s->Update(1.0f);
        s->Update(1.0f);
    }
    EXPECT_EQ(Live(), 0);
    counter->count = 1;
    s->AddRequest("test", {0, 0, 0}, {1, 1, 1}, nullptr);
    s->Update(1.0f);
    EXPECT_EQ(Live(), 1);
}

TEST_F(Spawners, TheThirtyThirdRequestStartsAfreshInTheOldestSlot)
{
    // The first item drops at once and the second only after 10 s, so the first request is still
    // open, with a count of 1, when the pool fills up.
    zCollectibleSpawner* s = Spawner({{"count", 2}, {"firstDelay", 0}, {"interval", 10}});
    ASSERT_NE(s, nullptr);
    s->AddRequest("first", {1, 0, 0}, {1, 1, 1}, nullptr);
    s->Update(1.0f);
    const zCollectibleSpawner::Slot* oldest = s->pool.At(0);
    EXPECT_EQ(oldest->count[0], 1);
    // Starts at 1 because the first request already holds a slot; the loop fills the rest exactly.
    for (int i = 1; i < zCollectibleSpawner::kMaxRequests; ++i)
        s->AddRequest("more", {0, 0, 0}, {1, 1, 1}, nullptr);
    EXPECT_EQ(s->pool.size, zCollectibleSpawner::kMaxRequests);
    s->AddRequest("33rd", {5, 0, 0}, {1, 1, 1}, nullptr);
    EXPECT_EQ(s->pool.size, zCollectibleSpawner::kMaxRequests);
    // Requests are numbered from oldest to newest, so the one just added is the last, although its
    // memory is the slot that used to be At(0).
    const zCollectibleSpawner::Slot* newest = s->pool.At(zCollectibleSpawner::kMaxRequests - 1);
    EXPECT_EQ(newest, oldest) << "the oldest request's slot";
    EXPECT_EQ(newest->pos.x, 5.0f);
    // The old request had dropped one item and run for 1 s; neither number may carry over, or the
    // new request would drop too few items.
    EXPECT_EQ(newest->count[0], 0);
    EXPECT_EQ(newest->elapsed, 0.0f);
}

TEST_F(Spawners, The257thLiveCopyFreesTheOldest)
{
    zCollectibleSpawner* s = Spawner({{"count", 1}});
    ASSERT_NE(s, nullptr);
    zCollectibleInstancer& instancer = *zCollectibleInstancer::Get();
    // Copies are taken straight from the instancer, without requests or chances, so their number
    // is exact.
    zFloatingCollectible* first = instancer._GetInstance("test", s);
    for (int i = 1; i < zCollectibleInstancer::kSlotCount; ++i)
        instancer._GetInstance("test", s);
    EXPECT_EQ(instancer.LiveCount(), zCollectibleInstancer::kSlotCount);
    // The full pool hands out the first copy's address again. A pointer to a copy is therefore
    // good only until its slot is reused.
    EXPECT_EQ(instancer._GetInstance("test", s), first);
    EXPECT_EQ(instancer.LiveCount(), zCollectibleInstancer::kSlotCount);
    instancer.Reset();
    EXPECT_EQ(instancer.LiveCount(), 0);
}

} // namespace zFloatingCollectibleTest
