// Path motion over move-point networks written by the tools: segments from
// point to point with their events, waits at points, stopping, a child at its
// parent's position, a Bezier run followed by arc length, and the speed
// record's acceleration and braking.
#include "Core/x/xEnt.h"
#include "Core/x/xEntMP.h"
#include "Core/x/xEntMotion.h"
#include "Core/x/xEvent.h"
#include "Core/x/xMath3.h"
#include "Core/x/xSpline.h"
#include "Schema/Sext/Entities.h"
#include "Tests/fixtures/MovePointWorld.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace xEntMPPathTest {

using Fixtures::MovePointDesc;
using Fixtures::MovePointWorld;
using Fixtures::RecordBlob;
using nlohmann::json;

constexpr uint64_t kOwner = 0x77;
constexpr int kControl = xMovePoint::kFlagStartsOn | xMovePoint::kFlagControlPoint;

// A platform's path motion (the record written by the tools) run on an owner
// with a frame; the owner records the events it is told.
class PathRun
{
public:
    PathRun(MovePointWorld& world, json mp) : world(world)
    {
        json record = {{"type", "MP"}, {"MP", mp}};
        blob = std::make_unique<RecordBlob>("Platform", record);
        std::string error;
        EXPECT_TRUE(blob->Fix("Platform", &error)) << error;
        owner = xBaseNew<xEnt>(nullptr);
        owner->id = kOwner;
        owner->baseFlags = XBASE_ENABLED;
        owner->frame = &frame;
        Fixtures::LogicWorld::Watch(owner);
        mat = g_I3;
        xEntMotionInit(&motion, owner, &blob->As<Sext::xPlatformAsset>().Motion);
        xEntMotionSetup(&motion, nullptr);
        xEntMotionReset(&motion, nullptr);
        // The owner has no model to be placed on the start: the matrix is.
        if (motion.mp.speed_data.src)
            mat.pos = *motion.mp.speed_data.src->pos;
    }
    ~PathRun()
    {
        owner->frame = nullptr;
        owner->Deactivate();
    }

    void Step(float dt)
    {
        frame.mode = 0;
        xEntMotionMove(&motion, nullptr, dt, &frame, &mat);
        xEntMotionToMatrix(owner, &frame, &mat);
    }

    // The path events the owner was told, in order.
    std::vector<uint32_t> Told() const
    {
        std::vector<uint32_t> events;
        for (const auto& e : world.logic.received)
            if (e.to == kOwner)
                events.push_back(e.event);
        return events;
    }

    MovePointData& Speed() { return motion.mp.speed_data; }

    MovePointWorld& world;
    std::unique_ptr<RecordBlob> blob;
    xEnt* owner = nullptr;
    xEntFrame frame{};
    xMat4x3 mat{};
    xEntMotion motion;
};

class PathMotion : public ::testing::Test
{
protected:
    void SetUp() override { xMath3Init(); }
};

TEST_F(PathMotion, SegmentsFromPointToPointWithWaitsAndEvents)
{
    MovePointWorld world;
    MovePointDesc a{0x1, {0, 0, 0}, {0x2}}, b{0x2, {4.1f, 0, 0}, {0x3}}, c{0x3, {4.1f, 0, 3}, {}};
    const auto points = world.Build({a, b, c});
    points[1]->asset->delay = 0.5f;
    PathRun run(world, {{"StartingMovePoint", 0x1}, {"Speed", 2}});
    EXPECT_EQ(run.Speed().src, points[0]);
    EXPECT_EQ(run.Speed().dest, points[1]);
    EXPECT_FLOAT_EQ(run.Speed().dist, 4.1f);

    for (int i = 1; i <= 20; ++i)
    {
        run.Step(0.1f);
        ASSERT_NEAR(run.mat.pos.x, 0.2f * i, 1e-4f) << "frame " << i;
    }
    EXPECT_EQ(run.Told(), std::vector<uint32_t>{eEventOnDepart});
    run.Step(0.1f); // past B
    // The next segment's clock starts on arrival, so its departure is told
    // then, before the wait.
    EXPECT_EQ(run.Told(), (std::vector<uint32_t>{eEventOnDepart, eEventOnArrive, eEventOnDepart}));
    EXPECT_EQ(run.Speed().src, points[1]);
    EXPECT_EQ(run.Speed().dest, points[2]);
    EXPECT_NEAR(run.mat.pos.x, 4.1f, 1e-5f) << "on B";
    EXPECT_FLOAT_EQ(run.motion.tmr, 0.5f) << "B's delay";

    // Waiting at B, then on towards C.
    for (int i = 0; i < 4; ++i)
        run.Step(0.1f);
    EXPECT_NEAR(run.mat.pos.x, 4.1f, 1e-5f);
    EXPECT_NEAR(run.mat.pos.z, 0.0f, 1e-5f);
    run.Step(0.1f);
    run.Step(0.1f);
    run.Step(0.1f);
    EXPECT_GT(run.mat.pos.z, 0.0f);
    EXPECT_EQ(run.Told().size(), 3u);

    // C has no child: arriving there stops the motion.
    for (int i = 0; i < 30; ++i)
        run.Step(0.1f);
    EXPECT_TRUE(run.motion.ent_motion_flags & XENT_MOTION_STOPPED);
    EXPECT_EQ(run.Told().back(), eEventOnArrive);
}

TEST_F(PathMotion, StopAtPointsAndNoStartingPoint)
{
    MovePointWorld world;
    world.Build({{0x1, {0, 0, 0}, {0x2}}, {0x2, {1, 0, 0}, {0x1}}});
    PathRun stopping(world, {{"StartingMovePoint", 0x1}, {"Speed", 4}, {"flags", 1}});
    for (int i = 0; i < 4; ++i)
        stopping.Step(0.1f);
    EXPECT_TRUE(stopping.motion.ent_motion_flags & XENT_MOTION_STOPPED);
    EXPECT_EQ(stopping.Speed().src->id, 0x2u);

    PathRun lost(world, {{"StartingMovePoint", 0x99}, {"Speed", 4}});
    EXPECT_EQ(lost.Speed().src, nullptr);
    lost.Step(0.1f);
    EXPECT_EQ(lost.frame.mode, 0u) << "nothing moves";
    EXPECT_EQ(lost.mat.pos, (xVec3{0, 0, 0}));
}

TEST_F(PathMotion, AChildAtItsParentsPositionIsReachedAtOnce)
{
    MovePointWorld world;
    world.Build({{0x1, {2, 1, -2.1f}, {0x2}}, {0x2, {2, 1, 0}, {0x3}}, {0x3, {2, 1, 0}, {0x4}}, {0x4, {2, 1, 5}, {}}});
    PathRun run(world, {{"StartingMovePoint", 0x1}, {"Speed", 2}, {"MotionFlags", XENT_MOTION_TURN_ALONG}});
    std::vector<uint64_t> sources;
    for (int i = 0; i < 16; ++i)
    {
        run.Step(0.1f);
        for (const xVec3* row : {&run.mat.left, &run.mat.up, &run.mat.at, &run.mat.pos})
            ASSERT_TRUE(std::isfinite(row->x) && std::isfinite(row->y) && std::isfinite(row->z)) << "frame " << i;
        if (sources.empty() || sources.back() != run.Speed().src->id)
            sources.push_back(run.Speed().src->id);
    }
    EXPECT_EQ(sources, (std::vector<uint64_t>{0x1, 0x2, 0x3})) << "0x3 reached the frame after 0x2";
    EXPECT_NEAR(run.mat.pos.z, 0.8f, 1e-4f) << "on towards 0x4";
    EXPECT_NEAR(run.mat.pos.y, 1.0f, 1e-4f);

    // The speed record alone: the point at any distance is the destination.
    MovePointData sd;
    sd.src = world.logic.Add<xMovePoint>(0x10, "MovePoint", Fixtures::MovePointRecord({0x10, {7, 0, 0}, {}}));
    sd.dest = sd.src;
    sd.Reset();
    xVec3 out = {0, 0, 0};
    sd.GetLinearPos(out, 0.5f, false);
    EXPECT_EQ(out, (xVec3{7, 0, 0}));
}

TEST_F(PathMotion, ABezierRunIsOneSegmentAsLongAsTheCurve)
{
    MovePointWorld world;
    const auto p = world.Build({{0x1, {0, 0, 0}, {0x2}},
                                {0x2, {2, 0, 2}, {0x3}, 1, kControl},
                                {0x3, {4, 0, 2}, {0x4}, 1, kControl},
                                {0x4, {6, 0, 0}, {}}});
    ASSERT_NE(p[1]->spl, nullptr);
    PathRun run(world, {{"StartingMovePoint", 0x1}, {"Speed", 1}});
    const float length = xSpline3_ArcSeg(p[1]->spl, 1.0f);
    EXPECT_EQ(run.Speed().dest, p[3]) << "over both control points";
    EXPECT_EQ(run.motion.mp.spl, p[1]->spl);
    EXPECT_NEAR(run.Speed().dist, length, 1e-3f);
    EXPECT_GT(length, 6.0f);

    const int frames = static_cast<int>(length / 0.05f);
    for (int i = 1; i < frames; ++i)
    {
        run.Step(0.05f);
        xVec3 onCurve;
        xSpline3_EvalArcApprox(p[1]->spl, 0.05f * i, 0, &onCurve);
        ASSERT_NEAR(xVec3::Distance(run.mat.pos, onCurve), 0.0f, 1e-4f) << "frame " << i;
    }
    EXPECT_EQ(run.Told(), std::vector<uint32_t>{eEventOnDepart});
    run.Step(0.1f);
    EXPECT_EQ(run.Told().back(), eEventOnArrive);
    EXPECT_TRUE(run.motion.ent_motion_flags & XENT_MOTION_STOPPED) << "the end point has no child";
}

TEST_F(PathMotion, AccelerateCruiseAndBrakeOnASegmentThenBrakeFromTheStartOfAShortOne)
{
    MovePointWorld world;
    json speed = Fixtures::MovePointRecord({0x1, {0, 0, 0}, {0x2}, 1});
    speed["type"] = 1;
    speed["sp"] = {{"SpeedStart", 0}, {"Acceleration", 2}, {"SpeedLimit", 4}, {"Deceleration", 2}, {"SpeedEnd", 0}};
    xMovePoint* a = world.logic.Add<xMovePoint>(0x1, "MovePoint", speed);
    world.scene.baseInfo[a->typeID].PushBack(a);
    const auto rest = world.Build({{0x2, {10, 0, 0}, {0x3}}, {0x3, {13, 0, 0}, {}}});
    world.scene.baseInfo[a->typeID].Remove(a);

    MovePointData sd;
    sd.owner = a; // any object to hear the events
    Fixtures::LogicWorld::Watch(a);
    sd.src = a;
    sd.dest = rest[0];
    sd.Setup(0);
    sd.Reset();
    std::vector<float> speeds;
    float before = 0;
    int guard = 0;
    while (sd.Move(nullptr, 0.05f) && ++guard < 1000)
    {
        speeds.push_back((sd.curdist - before) / 0.05f);
        before = sd.curdist;
    }
    ASSERT_LT(guard, 1000) << "the segment ends";
    // Up at 2 to the limit of 4 (2 s, 4 units), braking known from the 4 units
    // the run up to the limit takes, then down again over the last 4 units.
    EXPECT_NEAR(sd.curdistStartDecelerate, 4.0f, 0.15f);
    EXPECT_NEAR(speeds[19], 2.0f, 0.11f);
    EXPECT_NEAR(speeds[45], 4.0f, 0.11f);
    float top = 0;
    for (float v : speeds)
        top = std::max(top, v);
    EXPECT_LE(top, 4.0f + 1e-4f);
    EXPECT_LT(speeds.back(), 1.0f) << "braked to the end";
    std::vector<uint32_t> told;
    for (const auto& e : world.logic.received)
        told.push_back(e.event);
    EXPECT_EQ(told, (std::vector<uint32_t>{eEventOnStartDecelerate, eEventOnStopAccelerate, eEventOnArrive}))
        << "the run up to the limit is simulated in the same steps as the acceleration";

    // B to C is 3 units, shorter than the braking distance: braking from the
    // first step, at the braking speed rather than the cruise speed.
    EXPECT_EQ(sd.src, rest[0]);
    EXPECT_EQ(sd.dest, rest[1]);
    const float braking = sd.speedEnd;
    ASSERT_TRUE(sd.Move(nullptr, 0.05f));
    EXPECT_LT(sd.curdist, sd.speedStart * 0.05f);
    EXPECT_LE(sd.speedEnd, braking);
    EXPECT_NEAR(sd.curdist, sd.speedEnd * 0.05f, 1e-6f);
}

} // namespace xEntMPPathTest
