// "Camera Transition" objects made from their records: the viewport their
// begin event names, cuts and timed blends to placed cameras and to the default
// camera, the end event through their links, destinations that are missing or
// of a kind without an activation, and curve transitions whose weight follows
// the look-at point along their curve.
#include "Core/x/xUtil.h"
#include "Engine/Util/StringHash.h"
#include "Game/Cameras/xCamTransition.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Services/zGameServices.h"
#include "Schema/RecordType.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tools/Records/CurveWriter.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xCamTransitionTest {

using CameraFixtures::GroupOnViewport;
using CameraFixtures::TestCamera;
using json = nlohmann::json;

// kBegin and kDone are tied to their event names by the Util::EventId checks in the tests below,
// so a changed hash shows up there.
constexpr uint32_t kBegin = 0x7C2B3753;
constexpr uint32_t kDone = 0x6CB500F8;
constexpr uint32_t kAtSource = 0xCABC33F6;
constexpr uint32_t kAtDestination = 0xDC49EA47;
// Transition() hands out ids from kTransition upwards, so one test can make 15 of them (0x901 to
// 0x90F) before they would run into kCameraA.
constexpr uint64_t kWatcher = 0x900;
constexpr uint64_t kTransition = 0x901;
constexpr uint64_t kCameraA = 0x910, kCameraB = 0x911, kVolume = 0x920, kCurve = 0x930;
constexpr uint32_t kFixedCameraType = 70;

// The level's trigger volumes: the look-at point is inside while `inside`.
class Volumes : public zGameWorldStandIn
{
public:
    // The point is ignored: the flag alone stands for "inside". A null trigger or one with another
    // id is outside, so a transition has to pass its own volume to get true.
    bool TriggerContains(xBase* trigger, const xVec3&) override { return inside && trigger && trigger->id == kVolume; }
    bool inside = true;
};

// What activating a fixed camera did: its camera (one a placed camera) switched
// in through the viewport's group.
struct Activation
{
    uint64_t camera;
    int viewport;
    float blendTime;
    xCamTransition* transition;
};

// ActivateFixed is a plain function with no argument for the fixture, so it reaches the fixture's
// members through these two pointers. They are set in SetUp and null again after TearDown, so it
// may run only between the two.
std::vector<Activation>* g_activations = nullptr;
std::map<uint64_t, std::unique_ptr<TestCamera>>* g_placed = nullptr;

// Records the call first and then moves the viewport's group, so a test sees the attempt even if
// the group refuses the camera. The group's answer is passed back to the caller.
bool ActivateFixed(xBase* camera, int viewport, const xCamTransitionParams& params, bool)
{
    g_activations->push_back({camera->id, viewport, params.blend_time, params.mTransitionObject});
    // Each id gets one camera on first use and keeps it, so a test can compare the group's primary
    // with placed[id] by address. The low four bits of the id give its x: kCameraA (0x910) stands
    // at 0, kCameraB (0x911) at 1.
    auto& placed = (*g_placed)[camera->id];
    if (!placed)
        placed = std::make_unique<TestCamera>(camera->id, xVec3{float(camera->id & 0xF), 0, 0});
    return zViewportGetCamera(viewport).camGroup.transition_to(*placed, &params, false, false);
}

class xCamTransitions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the first use of Manager() or Group(), which dereference this optional.
        cameras.emplace(0);
        g_activations = &activations;
        g_placed = &placed;
        // The activation is registered by base type. The two camera counters below are given that
        // type, while kVolume keeps its own and so serves as a destination that cannot be
        // activated.
        xCamTransitionSetActivation(kFixedCameraType, ActivateFixed);
        g_game.world = &volumes;
        savedScene = globals.sceneCur;
        globals.sceneCur = &scene;
        watcher = world.Add(kWatcher, "Counter");
        Fixtures::LogicWorld::Watch(watcher);
        for (uint64_t id : {kCameraA, kCameraB})
            world.Add(id, "Counter")->baseType = kFixedCameraType; // placed cameras, as far as the test goes
        world.Add(kVolume, "Counter");
        follow.create();
        follow.owner = kCamOwnerDefault;
        Manager().follow_cam = &follow;
        // Tests in which nothing may happen compare the group's primary with this camera, and
        // blends start from it.
        ASSERT_TRUE(Group().transition_to(start, nullptr, true, false));
    }
    void TearDown() override
    {
        // The group is emptied and destroyed here, not with the fixture: placed, follow and start
        // are declared after cameras and would be destroyed before it, leaving the group with
        // pointers to dead cameras.
        Group().reset();
        cameras.reset();
        xCamTransitionSetActivation(kFixedCameraType, nullptr);
        g_game.world = g_gameStandIns.world;
        globals.sceneCur = savedScene;
        g_activations = nullptr;
        g_placed = nullptr;
    }

    // A transition record: its links tell the watcher each end event.
    xCamTransition* Transition(json record)
    {
        json links = json::array();
        // Each link passes its event on under the same id, so the watcher's list tells which of
        // the three ends took place.
        for (uint32_t event : {kDone, kAtSource, kAtDestination})
            links.push_back({{"srcEvent", {{"event", event}}}, {"dstEvent", {{"event", event}}}, {"dstAssetID", kWatcher}});
        record["EventLinksNew"] = {{"EventLinksArray", links}};
        auto* transition = world.Add<xCamTransition>(nextTransition++, "transition_time", record);
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. Callers that go
        // on to use the pointer have to allow for null.
        EXPECT_NE(transition, nullptr);
        return transition;
    }
    // A destination of 0 stands for the default camera and leaves the "Destination" block out of
    // the record; any other id names a placed camera.
    static json Timed(float seconds, uint64_t destination)
    {
        json record = {{"mType", "Time"}, {"Time", {{"mTime", seconds}}}};
        if (destination)
            record.update({{"destType", "eDestCamTypeDestination"}, {"Destination", {{"mDestCameraID", destination}}}});
        else
            record["destType"] = "eDestCamTypeFollow";
        return record;
    }
    // "Camera Transition Begin" with a viewport counted from 1 (none: no parameters).
    static void Begin(xCamTransition* transition, std::optional<int32_t> viewport)
    {
        // The parameter travels as four big-endian bytes, the order of the record data. With no
        // viewport the event carries a null pointer and size 0, which is a different case from a
        // viewport of 0.
        unsigned char params[4] = {};
        if (viewport)
            Endian::StoreBig(params, *viewport);
        zEntEvent(nullptr, 0, transition, kBegin, viewport ? reinterpret_cast<Sext::EventAny*>(params) : nullptr,
                  viewport ? 4u : 0u, FE_NO);
    }
    // The end events the watcher heard.
    std::vector<uint32_t> Heard()
    {
        // Events are kept in the order received, and tests compare the whole list, so a repeated
        // or extra end event fails as well as a missing one.
        std::vector<uint32_t> events;
        for (const auto& r : world.received)
            events.push_back(r.event);
        return events;
    }
    // The step of 0.125 is exact in binary, so the number of updates is too: Run(0.5f) makes four
    // and Run(0.375f) three. A time that is no multiple of the step is rounded up, so 0.2 would
    // make two.
    void Run(float seconds)
    {
        for (float t = 0; t < seconds; t += 0.125f)
            Group().update(scene, 0.125f);
    }

    zCam& Manager() { return cameras->manager; }
    xCamGroup& Group() { return cameras->group; }

    Fixtures::LogicWorld world;
    // Optional so that SetUp and TearDown decide its lifetime, rather than the order of the
    // members.
    std::optional<GroupOnViewport> cameras;
    std::vector<Activation> activations;
    std::map<uint64_t, std::unique_ptr<TestCamera>> placed;
    Volumes volumes;
    zCamFollow follow;
    TestCamera start{0x1};
    zScene scene;
    zScene* savedScene = nullptr;
    xBase* watcher = nullptr;
    uint64_t nextTransition = kTransition;
};

TEST_F(xCamTransitions, TheBeginEventNamesTheViewportCountedFromOne)
{
    // With a time of 0 each start is a cut that is over at once, so the same transition can be
    // started again for every case.
    xCamTransition* transition = Transition(Timed(0.0f, kCameraA));
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(Util::EventId("Camera Transition Begin"), kBegin);
    // No parameter, 0 and negative numbers all fall back to the first viewport; otherwise the
    // index is the number less one, so 4 gives 3. From 5 on there is no such viewport and nothing
    // starts.
    const struct
    {
        std::optional<int32_t> parameter;
        int viewport; // -1: none started
    } cases[] = {{std::nullopt, 0}, {0, 0}, {1, 0}, {-3, 0}, {2, 1}, {4, 3}, {5, -1}, {9, -1}};
    for (const auto& c : cases)
    {
        activations.clear();
        world.reports.clear();
        // Viewport 9 has to be reported after 5 already was, so what has been reported once is
        // forgotten before each case.
        xReportOnce::ResetAll();
        Begin(transition, c.parameter);
        if (c.viewport < 0)
        {
            EXPECT_TRUE(activations.empty()) << c.parameter.value_or(-99);
            EXPECT_NE(world.reports.find("names viewport"), std::string::npos) << world.reports;
        }
        else
        {
            ASSERT_EQ(activations.size(), 1u) << c.parameter.value_or(-99);
            EXPECT_EQ(activations[0].viewport, c.viewport) << c.parameter.value_or(-99);
            EXPECT_EQ(activations[0].camera, kCameraA);
        }
    }
}

TEST_F(xCamTransitions, ATimeOfNoBlendCutsAndNothingIsAnnounced)
{
    xCamTransition* transition = Transition(Timed(0.0f, kCameraA));
    EXPECT_TRUE(transition->IsCut());
    Begin(transition, 1);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].transition, transition);
    EXPECT_EQ(activations[0].blendTime, 0.0f);
    // The placed camera is primary straight after the event, with no xCamBlend in between.
    EXPECT_EQ(Group().primary, placed[kCameraA].get()) << "a cut";
    EXPECT_EQ(placed[kCameraA]->transitionID, kTransition);
    EXPECT_FALSE(transition->mActive);
    // Eight more updates show that no end event arrives late either.
    Run(1.0f);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(xCamTransitions, ATimedBlendAnnouncesItsEndThroughTheLinks)
{
    xCamTransition* transition = Transition(Timed(0.5f, kCameraB));
    EXPECT_FALSE(transition->IsCut());
    xCamTransitionParams params;
    transition->GetParams(params);
    EXPECT_EQ(params.priority, 129);
    EXPECT_EQ(params.blend_time, 0.5f);
    EXPECT_EQ(params.mTransitionObject, transition);

    Begin(transition, 1);
    // While a blend runs, the blend itself is the group's primary camera, and the destination
    // takes its place only at the end.
    auto* blend = dynamic_cast<xCamBlend*>(Group().primary);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->transition, transition);
    EXPECT_EQ(blend->timeBias.blendTime, 0.5f);
    EXPECT_TRUE(transition->mActive);
    // Four updates bring the blend exactly to its 0.5 seconds, and it is still primary then. The
    // fifth update replaces it with kCameraB and sends the event.
    Run(0.5f);
    EXPECT_TRUE(Heard().empty()) << "not until the blend gives way";
    Run(0.125f);
    EXPECT_EQ(Group().primary, placed[kCameraB].get());
    EXPECT_EQ(Heard(), std::vector<uint32_t>{kDone});
    EXPECT_EQ(Util::EventId("Camera Transition Done"), kDone);
    EXPECT_FALSE(transition->mActive);
    // The camera blended away from is stopped once the blend is over.
    EXPECT_FALSE(start.Started());
}

TEST_F(xCamTransitions, AFollowTransitionBlendsBackToTheDefaultCamera)
{
    xCamTransition* transition = Transition(Timed(0.25f, 0));
    Begin(transition, 1);
    auto* blend = dynamic_cast<xCamBlend*>(Group().primary);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->dst, &follow);
    // The default camera comes from the manager's follow_cam, not through a registered activation,
    // so ActivateFixed must not have been called.
    EXPECT_TRUE(activations.empty());
    // Two updates fill the 0.25 seconds and the third lets the blend give way.
    Run(0.375f);
    EXPECT_EQ(Group().primary, &follow);
    EXPECT_EQ(Heard(), std::vector<uint32_t>{kDone});
}

TEST_F(xCamTransitions, AMissingDestinationOrOneWithoutAnActivationDoesNothing)
{
    // 0x990 exists but has a type with no activation, like kVolume; 0x999 is never added to the
    // world.
    world.Add(0x990, "Counter");
    for (uint64_t destination : {uint64_t(0x999), uint64_t(0x990), uint64_t(kVolume)})
    {
        xCamTransition* transition = Transition(Timed(0.5f, destination));
        Begin(transition, 1);
        EXPECT_TRUE(activations.empty()) << std::hex << destination;
        EXPECT_EQ(Group().primary, &start) << std::hex << destination;
        EXPECT_FALSE(transition->mActive);
    }
}

// --- Curve transitions ------------------------------------------------------------

class xCamCurveTransitions : public xCamTransitions
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since it sets up the scene and the group that the curve
        // transitions use.
        xCamTransitions::SetUp();
        // A straight curve along z from 0 to 20.
        const Tools::CurveDesc line{{{0, 0, 0}, {0, 0, 5}, {0, 0, 10}, {0, 0, 15}, {0, 0, 20}}, false};
        // A render asset: its record has no object header.
        const Schema::RecordType& curve = *Schema::FindRecordType("Curve");
        world.RegisterBytes(kCurve, curve.key, Tools::WriteRecord(curve, Tools::CurveRecord(line, "line")))->Activate();
    }
    // Source and destination are set so that the entry point decides which is activated: kCameraB
    // when entering near the curve's start, kCameraA near its end. Another curve id lets a test
    // name one that is not loaded.
    xCamTransition* CurveTransition(uint64_t curve = kCurve)
    {
        return Transition({{"mType", "Curve"},
                           {"CurveTransition", {{"mSrcCameraID", kCameraB}, {"mCurveID", curve}, {"mTriggerID", kVolume}}},
                           {"destType", "eDestCamTypeDestination"},
                           {"Destination", {{"mDestCameraID", kCameraA}}}});
    }
};

TEST_F(xCamCurveTransitions, ThePlaneThroughAPointFindsItsPlaceOnTheCurve)
{
    xCamTransition* transition = CurveTransition();
    ASSERT_TRUE(transition->mTransitionVolume && transition->mTransitionVolume->id == kVolume);
    EXPECT_FALSE(transition->IsCut());
    Manager().cameraLookAt = {3, 1, 10};
    // The path bias gets its curve when the transition begins, so CurveIntersectPlane can be tried
    // only after this.
    Begin(transition, 1);
    ASSERT_EQ(transition->mCamBlendBias, &transition->mPathBias) << "built from the record's curve";
    xCamPathBias& bias = transition->mPathBias;
    // The curve runs along z from 0 to 20, so u is z / 20: z 5 gives 0.25 whatever x and y are.
    // Points beyond the ends are held at 0 and 1. The last two cases pass a real guess, one near
    // the answer (0.55 for 0.6) and one far off (0.9 for 0.1), and both must arrive.
    const struct
    {
        xVec3 point;
        float guess, u;
    } cases[] = {
        {{0, 0, -5}, 1e38f, 0.0f},  {{0, 0, 25}, 1e38f, 1.0f},   {{4, 2, 5}, 1e38f, 0.25f},
        {{0, 0, 15}, 1e38f, 0.75f}, {{-1, 0, 12}, 0.55f, 0.6f}, {{0, 0, 2}, 0.9f, 0.1f},
    };
    for (const auto& c : cases)
    {
        // -1 lies outside the range of u, so a call that leaves it unwritten fails the check.
        float u = -1.0f;
        bias.CurveIntersectPlane(c.point, u, c.guess);
        EXPECT_NEAR(u, c.u, 0.02f) << c.point.z << " guessing " << c.guess;
    }
}

TEST_F(xCamCurveTransitions, TheWeightFollowsTheLookAtPointUntilItLeavesTheVolume)
{
    xCamTransition* transition = CurveTransition();
    // Entering near the curve's start: towards the second camera, weighed by u.
    Manager().cameraLookAt = {0, 0, 4};
    // z 4 is u 0.2, in the first half of the curve, so the blend runs forwards from start to
    // kCameraB.
    Begin(transition, 1);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].camera, kCameraB);
    auto* blend = dynamic_cast<xCamBlend*>(Group().primary);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->bias, &transition->mPathBias);
    EXPECT_FALSE(transition->mPathBias.mReversed);
    // Walking along the curve carries the weight with it, through the spring.
    Manager().cameraLookAt = {0, 0, 16};
    // Sixteen updates give the spring time to settle at 16 / 20 = 0.8. However long the point
    // stays inside the volume, the blend does not end by itself.
    Run(2.0f);
    EXPECT_NEAR(blend->bias->GetBias(), 0.8f, 0.02f);
    EXPECT_TRUE(blend->bias->IsActive());
    EXPECT_TRUE(Heard().empty());
    // Out of the volume: the blend ends on the destination's side.
    volumes.inside = false;
    Run(0.25f);
    EXPECT_EQ(Group().primary, placed[kCameraB].get());
    EXPECT_EQ(Heard(), std::vector<uint32_t>{kAtDestination});
    EXPECT_FALSE(start.Started());
}

TEST_F(xCamCurveTransitions, ATransitionEnteredFromTheEndRunsTheOtherWay)
{
    xCamTransition* transition = CurveTransition();
    // z 17 is u 0.85, nearer the curve's end, so the transition heads for kCameraA and the weight
    // runs against u.
    Manager().cameraLookAt = {0, 0, 17};
    Begin(transition, 1);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].camera, kCameraA) << "u 0.85: the first camera";
    EXPECT_TRUE(transition->mPathBias.mReversed);
    auto* blend = dynamic_cast<xCamBlend*>(Group().primary);
    ASSERT_NE(blend, nullptr);
    // Turning back and leaving the volume: the blend ends at its source.
    Manager().cameraLookAt = {0, 0, 19};
    Run(2.0f);
    // At z 19 u is 0.95, and since the direction is reversed the weight falls below a half.
    // Leaving the volume then settles the blend on its source.
    EXPECT_LT(blend->bias->GetBias(), 0.5f);
    volumes.inside = false;
    Run(0.25f);
    // The source here is the camera that was primary on entry, not the record's mSrcCameraID.
    EXPECT_EQ(Group().primary, &start);
    EXPECT_EQ(Heard(), std::vector<uint32_t>{kAtSource});
}

TEST_F(xCamCurveTransitions, NothingStartsOutsideTheVolumeOrWithoutItsCurve)
{
    Manager().cameraLookAt = {0, 0, 4};
    volumes.inside = false;
    Begin(CurveTransition(), 1);
    EXPECT_TRUE(activations.empty());
    // Back inside the volume, so that only the unregistered curve can keep the second transition
    // from starting.
    volumes.inside = true;
    world.reports.clear();
    xCamTransition* lost = CurveTransition(0x9999);
    Begin(lost, 1);
    EXPECT_TRUE(activations.empty());
    EXPECT_EQ(lost->mCamBlendBias, nullptr);
    EXPECT_NE(world.reports.find("is not loaded"), std::string::npos) << world.reports;
    EXPECT_EQ(Group().primary, &start);
}

} // namespace xCamTransitionTest
