// Inflatable platforms and water wheels from records the tools write: the ease
// function as a table (with ramps longer than the move), event control with its
// finish events and the surface's velocity through the hero-world seam, the
// relative scale speed over no time or from nothing, key-frame playback in its
// four modes, the water trigger sprayed in quarter seconds; the wheel's wobble
// along the axle, its one activation after full turns either way, and its
// started and stopped announcements.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/WorldObjects/zInflatablePlatform.h"
#include "Game/WorldObjects/zWaterWheel.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace zInflatableWaterWheelTest {

using nlohmann::json;
using WorldObjectsFixture::kBoxModel;
using namespace zInflatableEvents;

// Base ids for the records: Platform and Wheel add the fixture's counter to them, so that each
// object a test makes has an asset id of its own.
constexpr uint64_t kPlatform = 0xC163000000001000ull;
constexpr uint64_t kWheel = 0xC164000000001000ull;
constexpr uint32_t kActivate = 0x81743023, kStarted = 0xBD25E334, kStopped = 0x4F1A5F10;

// The events an object sent itself (and anything else it received), in order.
std::vector<uint32_t>& Heard()
{
    // Shared by the whole program, so it outlives a test; Listen empties it whenever a new object
    // is hooked.
    static std::vector<uint32_t> heard;
    return heard;
}
// Holds the real handler of the object last given to Listen. A second Listen replaces it, so a
// test that sends events sends them to the object it made last.
xBaseEventCB s_handle = nullptr;

int HearThenHandle(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    // Recorded before the handler runs, so that an event the object sends itself while handling
    // this one is listed after it.
    Heard().push_back(event);
    return s_handle(from, to, event, params);
}

void Listen(xBase* object)
{
    // Call this once for an object: a second call would store HearThenHandle as its own target,
    // and the next event would recurse without end.
    s_handle = object->eventFunc;
    object->eventFunc = HearThenHandle;
    Heard().clear();
}

void Send(xBase* to, uint32_t event, std::vector<float> params = {})
{
    // One spare zero word follows the parameters, so the buffer has an address even for an event
    // without any. Four parameters make 20 bytes, none make 4.
    std::vector<unsigned char> bytes(params.size() * 4 + 4);
    for (size_t i = 0; i < params.size(); ++i)
        Endian::StoreBig(bytes.data() + 4 * i, params[i]);
    // The size given counts the spare word too.
    zEntEvent(nullptr, 0, to, event, reinterpret_cast<Sext::EventAny*>(bytes.data()),
              static_cast<uint32_t>(bytes.size()), FE_NO);
}

class WaterMovers : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        // The base world comes first, then the world object types, and only then the model that
        // the records of both helpers name. TearDown undoes this in reverse.
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        ASSERT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
    }
    void TearDown() override
    {
        zWorldObjectsRemove();
        BoxWorld::TearDown();
    }

    zInflatablePlatform* Platform(json control)
    {
        const uint64_t uid = kPlatform + made++;
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"Model", {{"modelPrototypeID", kBoxModel}}},
                       {"Pos", {{"x", 0}, {"y", 0}, {"z", 0}}}};
        // Adds the control members at the top level of the record; a member named in both would
        // take the value from `control`.
        record.update(control);
        assets.Record(uid, "InflatablePlatform", record);
        auto* p = xBaseCast<zInflatablePlatform>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        // An ASSERT cannot be used in a function that returns a value, so a failure is noted here
        // and the caller stops on the null pointer.
        EXPECT_NE(p, nullptr) << assets.reports;
        if (p)
        {
            p->Setup();
            // Hooked after Setup, so whatever set-up itself sends is not among the events a test
            // compares.
            Listen(p);
        }
        return p;
    }
    // Key frames of scale 1, 2 and 3, one second apart, without ease.
    zInflatablePlatform* Keyframed(bool reverseAtEnd, bool loop, bool fluid = false)
    {
        json keys = json::array();
        // Each time counts from the key before, so 0, 1 and 1 put the keys at 0, 1 and 2 seconds.
        // Only x grows; y and z stay 1.
        for (int i = 0; i < 3; ++i)
            keys.push_back({{"Scale", {{"x", 1 + i}, {"y", 1}, {"z", 1}}}, {"Time", i == 0 ? 0 : 1}});
        return Platform({{"Control", 1},
                         {"KeyframeControlType",
                          {{"ScaleSequence", keys},
                           {"InitialSpeed", 1},
                           {"ReverseAtEnd", reverseAtEnd},
                           {"Loop", loop},
                           {"FluidActivated", fluid},
                           {"FluidActivationTime", 1}}}});
    }
    zWaterWheel* Wheel(int spinsToActivate)
    {
        const uint64_t uid = kWheel + made++;
        assets.Record(uid, "WaterWheel",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"Model", {{"modelPrototypeID", kBoxModel}}},
                       {"SpinsToActivate", spinsToActivate}});
        auto* w = xBaseCast<zWaterWheel>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(w, nullptr) << assets.reports;
        if (w)
        {
            // The same order as for platforms: set up first, then listened to.
            w->Setup();
            Listen(w);
        }
        return w;
    }
    static void Run(zInflatablePlatform* p, float seconds, float step = 0.25f)
    {
        // The limit lies half a step short of the end, so rounding in t can't add or drop a step:
        // 2 seconds in quarters run t from 0 to 1.75, which is 8 updates.
        for (float t = 0.0f; t < seconds - step / 2; t += step)
            p->Update(step);
    }

    int made = 0;
};

TEST(InflatableEase, ItCoversTheWayWithItsRampsAndLongRampsShareTheMove)
{
    // The expected values follow a speed that ramps up, holds and ramps down. For T 3, a 1 and d
    // 0.5 the top speed is 1 / (3 - 0.5 - 0.25) = 0.4444. At t 0.5 the way is 0.4444 * 0.25 / 2 =
    // 0.0556, at t 2 it is 0.4444 * 1.5 = 0.6667, and at t 2.75 it is 1 - 0.4444 * 0.0625 =
    // 0.9722.
    const struct
    {
        // Time gone, length of the move, ramp up, ramp down, and the share of the way expected.
        float t, T, a, d, w;
    } rows[] = {
        {1.0f, 2.0f, 0.5f, 0.5f, 0.5f},      {2.0f, 2.0f, 0.5f, 0.5f, 1.0f},   {0.5f, 3.0f, 1.0f, 0.5f, 0.0556f},
        {2.0f, 3.0f, 1.0f, 0.5f, 0.6667f},   {2.75f, 3.0f, 1.0f, 0.5f, 0.9722f}, {0.5f, 2.0f, 0.0f, 0.0f, 0.25f},
        // Ramps summing above the move: each takes half (as 1 and 1 of 2).
        {1.0f, 2.0f, 1.5f, 1.5f, 0.5f},      {0.5f, 2.0f, 3.0f, 0.0f, 0.125f}, {2.0f, 2.0f, 1.5f, 1.5f, 1.0f},
        // No time to move: done.
        {0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("t " + std::to_string(row.t) + " T " + std::to_string(row.T) + " a " + std::to_string(row.a) +
                     " d " + std::to_string(row.d));
        const float w = calculateInterpolation(row.t, row.T, row.a, row.d);
        // Dividing 0 by 0 in the row of no time would give no number; this check names that
        // failure plainly.
        EXPECT_TRUE(std::isfinite(w));
        EXPECT_NEAR(w, row.w, 1e-4f);
    }
}

TEST_F(WaterMovers, AnAxisEasesToItsTargetThenSaysItIsDoneAndTheSurfaceMovesWithIt)
{
    zInflatablePlatform* p = Platform({{"Control", 0}, {"EventControlType", {{"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}}}}});
    ASSERT_NE(p, nullptr);
    // Target 3 in 2 seconds with ramps of half a second. The ease table gives 0.5 at t 1, so x is
    // then 1 + (3 - 1) * 0.5 = 2.
    Send(p, kScaleX, {3.0f, 2.0f, 0.5f, 0.5f});
    // Send goes through the hooked handler, so the command itself has just been recorded and must
    // be dropped.
    Heard().clear();
    p->Update(0.5f);
    p->Update(0.5f);
    EXPECT_NEAR(p->scale.x, 2.0f, 1e-5f) << "half-way at t = 1";
    EXPECT_FLOAT_EQ(p->scale.y, 1.0f);
    // The surface 2 along x from the centre moves with the swelling.
    const xVec3 v = g_heroWorld->InflatableScaleVelAtPoint(p, {2, 0, 0});
    // The platform stands at the origin, so the point's offset is 2 along x, and its velocity is
    // that offset times the scale speed. With no offset along y there is none in y.
    EXPECT_NEAR(v.x, 2.0f * p->scaleVel.x, 1e-5f);
    EXPECT_GT(p->scaleVel.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    p->Update(0.5f);
    // At t 1.5 the move is still running, so the finish event must not have come yet.
    EXPECT_TRUE(Heard().empty());
    p->Update(0.5f);
    EXPECT_FLOAT_EQ(p->scale.x, 3.0f) << "exactly the end at t = 2";
    EXPECT_EQ(Heard(), std::vector<uint32_t>{kScaleXDone});
    // A negative total time marks an axis with no move under way.
    EXPECT_LT(p->totalTime.x, 0.0f);
}

TEST_F(WaterMovers, TheScaleSpeedIsNoneOverNoTimeOrFromNothing)
{
    const struct
    {
        const char* what;
        // Both rows would divide by zero if the speed were worked out plainly: one by the step's
        // length, the other by the scale it starts from.
        float from, to, seconds;
    } rows[] = {{"a change in a step of no time", 1.0f, 2.0f, 0.0f}, {"a change from a scale of 0", 0.0f, 1.0f, 0.25f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        zInflatablePlatform* p =
            Platform({{"Control", 0}, {"EventControlType", {{"Scale", {{"x", row.from}, {"y", 1}, {"z", 1}}}}}});
        ASSERT_NE(p, nullptr);
        // A move of 0 seconds is complete at its first update, even when that update has no
        // length, as in the last row of the ease table.
        Send(p, kScaleX, {row.to, 0.0f, 0.0f, 0.0f});
        p->Update(row.seconds);
        EXPECT_FLOAT_EQ(p->scale.x, row.to);
        EXPECT_EQ(p->scaleVel.x, 0.0f);
        EXPECT_TRUE(p->scaleChanged);
    }
}

TEST_F(WaterMovers, KeyFramesPlayForwardBackLoopingAndPingPonging)
{
    const struct
    {
        const char* what;
        bool reverseAtEnd, loop;
        // One way takes 2 seconds. Looping for 2.25 seconds leaves a quarter second in the first
        // span, so x is 1.25. Ping-pong runs 18 steps, of which 16 cover both ways, yet x is just
        // one step past the first key. These figures therefore hold for quarter-second steps;
        // another step size may need others.
        float seconds;
        float scaleX;
        bool paused, reversed;
        std::vector<uint32_t> events;
    } rows[] = {
        {"forward, then paused at the end", false, false, 2.0f, 3.0f, true, false, {kReachedEnd}},
        {"back to the start and paused", true, false, 4.25f, 1.0f, true, true, {kReachedEnd, kReachedStart}},
        {"looping from the first key", false, true, 2.25f, 1.25f, false, false, {kReachedEnd}},
        {"ping-pong", true, true, 4.5f, 1.25f, false, false, {kReachedEnd, kReachedStart}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh platform for each row, so that no direction, pause or position carries over.
        zInflatablePlatform* p = Keyframed(row.reverseAtEnd, row.loop);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->scale.x, 1.0f);
        // A second without kPlay must leave the scale at the first key.
        Run(p, 1.0f);
        EXPECT_FLOAT_EQ(p->scale.x, 1.0f) << "paused at set-up";
        Send(p, kPlay);
        // Drops kPlay itself, leaving just what the playback announces.
        Heard().clear();
        Run(p, row.seconds);
        EXPECT_FLOAT_EQ(p->scale.x, row.scaleX);
        EXPECT_EQ(p->paused, row.paused);
        EXPECT_EQ(p->reversed, row.reversed);
        EXPECT_EQ(Heard(), row.events);
    }
}

TEST_F(WaterMovers, SprayedLongerThanItsActivationTimeItStartsAndBackAtItsStartItListensAgain)
{
    const struct
    {
        const char* what;
        bool reverseAtEnd;
        bool respondsAfterPlaying;
    } rows[] = {{"paused at its end: deaf to water", false, false},
                {"played back to its start: responsive again", true, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Fluid activation with a time of 1 second; this test never sends kPlay, so water alone
        // can start it.
        zInflatablePlatform* p = Keyframed(row.reverseAtEnd, false, true);
        ASSERT_NE(p, nullptr);
        Send(p, kFluidBegin);
        // Four quarters add up to exactly 1 with no rounding, which puts the comparison on its
        // limit: the time must be exceeded, not just reached.
        for (int step = 1; step <= 4; ++step)
            p->Update(0.25f);
        EXPECT_FLOAT_EQ(p->fluidTime, 1.0f);
        EXPECT_TRUE(p->paused) << "exactly the activation time does not start it";
        EXPECT_GT(p->scale.x, 1.0f) << "it pulses while sprayed";
        p->Update(0.25f);
        EXPECT_FALSE(p->paused) << "the fifth step starts it";
        Send(p, kFluidStop);
        // Long enough for either row to come to rest: 2 seconds to the end, or 4 there and back
        // with time to spare.
        Run(p, 6.0f);
        ASSERT_TRUE(p->paused);
        EXPECT_EQ(p->fluidResponsive, row.respondsAfterPlaying);
        Send(p, kFluidBegin);
        // Two seconds pass the 1 second needed to start but end well before the playback does, so
        // a platform that responds is still running when `paused` is read.
        Run(p, 2.0f);
        EXPECT_EQ(!p->paused, row.respondsAfterPlaying);
    }
}

TEST_F(WaterMovers, WaterAlongTheAxleOnlyMakesTheWheelWobble)
{
    zWaterWheel* w = Wheel(2);
    ASSERT_NE(w, nullptr);
    // The axle lies along x. For a hit at (0, 1, 0) the turning moment about it is the direction's
    // z, which is 0 in both, even though the second also pushes upwards.
    for (const xVec3& along : {xVec3{1, 0, 0}, xVec3{-0.8f, 0.5f, 0.0f}})
        w->WaterCollided({0, 1, 0}, along * (1.0f / along.length()));
    w->Update(1.0f / 60);
    EXPECT_EQ(w->angularVelocity, 0.0f);
    EXPECT_EQ(w->angle, 0.0f);
    EXPECT_GT(w->extraWobbleMagnitude, 0.0f);
    // The angle is still 0, so turning can't have tilted the up axis; its z part comes from the
    // wobble.
    EXPECT_NE(w->ogModel.data->Mat.up.z, 0.0f) << "the model shows the wobble";
}

TEST_F(WaterMovers, FullTurnsEitherWayActivateTheWheelOnceAndItSaysWhenItStartsAndStops)
{
    const float kStep = 1.0f / 60;
    for (const float side : {1.0f, -1.0f})
    {
        SCOPED_TRACE(side > 0 ? "forwards" : "backwards");
        zWaterWheel* w = Wheel(2);
        ASSERT_NE(w, nullptr);
        float speedAtStart = 0.0f, speedAtStop = 0.0f;
        float turned = 0.0f;
        // Twelve seconds in all: eight under water, then four dry ones in which the wheel runs
        // down and must say that it stopped.
        for (int frame = 0; frame < 60 * 12; ++frame)
        {
            // Water on the top paddles for eight seconds.
            if (frame < 60 * 8)
                w->WaterCollided({0, 1, 0}, {0, 0, side});
            // Marks the end of the list, so that the loop below sees just the events of this
            // update and pairs them with the speed it left.
            const size_t before = Heard().size();
            const float a0 = w->angle;
            w->Update(kStep);
            // The angle wraps at a full turn. A jump of 3 radians or more in one frame is taken
            // for the wrap and counted as 0, so the sum falls slightly short and never runs over.
            turned += std::fabs(w->angle - a0) < 3.0f ? std::fabs(w->angle - a0) : 0.0f;
            for (size_t i = before; i < Heard().size(); ++i)
            {
                if (Heard()[i] == kStarted)
                    speedAtStart = std::fabs(w->angularVelocity);
                if (Heard()[i] == kStopped)
                    speedAtStop = std::fabs(w->angularVelocity);
            }
        }
        // The limit is four full turns, twice the two that activate the wheel, so the single
        // activation below shows that the next two turns don't repeat it.
        EXPECT_GT(turned, 4.0f * 6.2831853f) << "more than two full turns";
        EXPECT_EQ(std::count(Heard().begin(), Heard().end(), kActivate), 1);
        EXPECT_TRUE(w->wasActivated);
        EXPECT_EQ(std::count(Heard().begin(), Heard().end(), kStarted), 1);
        EXPECT_EQ(std::count(Heard().begin(), Heard().end(), kStopped), 1);
        // The two limits lie apart: the wheel announces its start above 1 and its stop below 0.5.
        EXPECT_GT(speedAtStart, 1.0f);
        EXPECT_LT(speedAtStop, 0.5f);
        EXPECT_FALSE(w->isTurning);
    }
}

TEST_F(WaterMovers, TheLevelGeometrysVisibilityShowsAndHidesThem)
{
    zInflatablePlatform* p = Keyframed(false, false);
    zWaterWheel* w = Wheel(2);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(w, nullptr);
    for (xBase* object : {static_cast<xBase*>(p), static_cast<xBase*>(w)})
    {
        const World::xOGModel* model = static_cast<World::xOGEntity*>(object)->ogModel.data;
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->IsShown());
        // Goes through the world's service rather than the model, so the whole path from the level
        // geometry to the object's model is tested.
        g_game.world->SetBSPVisible(object, false);
        EXPECT_FALSE(model->IsShown());
        g_game.world->SetBSPVisible(object, true);
        EXPECT_TRUE(model->IsShown());
    }
}

TEST_F(WaterMovers, TheStateDumpGivesTheScaleAndPlaybackAndTheWheelsTurning)
{
    zInflatablePlatform* p = Keyframed(false, false);
    zWaterWheel* w = Wheel(2);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(w, nullptr);
    auto dump = [](const xBase* object) {
        System::JsonWriter json;
        // DumpState writes members without the braces around them, so the caller opens and closes
        // the object. Parsing the text then also proves it well formed.
        json.BeginObject();
        object->DumpState(json);
        json.EndObject();
        return json::parse(json.Text());
    };
    const json platform = dump(p);
    EXPECT_EQ(platform["scale"], json::array({1.0, 1.0, 1.0}));
    // No key has been played yet, which shows as -1.
    EXPECT_EQ(platform["keyframe"], -1);
    EXPECT_EQ(platform["paused"], true);
    EXPECT_EQ(platform["fluidTime"], 0.0);
    const json wheel = dump(w);
    // Only the presence of the wheel's members is checked, not their values.
    for (const char* key : {"angle", "angularVelocity", "numSpins", "isTurning", "wasActivated"})
        EXPECT_TRUE(wheel.contains(key)) << key;
}

} // namespace zInflatableWaterWheelTest
