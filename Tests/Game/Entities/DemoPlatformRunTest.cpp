// The demo's three platforms in a user's run: qx runs the demo root headless and
// deterministic, writing the state dump at every frame of play and pictures at a
// few. The mechanism platform slides, turns and comes back with a crate that
// rides it through a "DrivenBy" link made when the scene begins; the move-point
// platform goes round its loop in network order, waiting where its points say,
// each arrival counted by the point's own counter; the curve platform follows
// its closed curve. Where the platforms should be is computed from the level's
// description (Content/demo/demo.json), the points and settings the tools write.
#include "Core/x/xVec3.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DemoPlatformRunTest {

using json = nlohmann::json;

// Frames of play dumped (every one) and pictured; the boot before the scene
// takes some 435 frames of the run.
constexpr int kPlayFrames = 600;
constexpr int kRunFrames = kPlayFrames + 464;
const std::vector<int> kPictureFrames = {60, 120, 180, 240};
constexpr float kTolerance = 1e-3f;

// --- The level's description -----------------------------------------------------------

// The level's blobs by name, as the description gives them.
class Level
{
public:
    Level()
    {
        const char* source = std::getenv("QX_SOURCE_DIR");
        if (!source)
        {
            ADD_FAILURE() << "the tests run with QX_SOURCE_DIR set";
            return;
        }
        std::ifstream in(std::filesystem::path(source) / "Content/demo/demo.json");
        const json description = json::parse(in, nullptr, false);
        if (!description.is_object())
        {
            ADD_FAILURE() << "the demo's description cannot be read";
            return;
        }
        // (Packs included from files of their own hold no level.)
        for (const json& pack : description["packs"])
            for (const json& domain : pack.value("domains", json::array()))
                if (domain["name"] == "level01")
                    for (const json& parcel : domain["parcels"])
                        for (const json& blob : parcel.value("blobs", json::array()))
                            if (blob.contains("name"))
                                blobs_.emplace(blob["name"].get<std::string>(), blob);
    }

    const json& Blob(const std::string& name) const
    {
        static const json none;
        const auto found = blobs_.find(name);
        if (found == blobs_.end())
        {
            ADD_FAILURE() << "the level has no blob \"" << name << "\"";
            return none;
        }
        return found->second;
    }
    const json& Record(const std::string& name) const { return Blob(name)["record"]; }

    // The blob's uid as the state dump writes it ("0x" and its hex digits).
    std::string Uid(const std::string& name) const
    {
        const json& uid = Blob(name)["uid"];
        const unsigned long long value = uid.is_string() ? std::stoull(uid.get<std::string>(), nullptr, 16)
                                                         : uid.get<unsigned long long>();
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", value);
        return text;
    }

private:
    std::map<std::string, json> blobs_;
};

xVec3 Vec(const json& v)
{
    if (v.is_array())
        return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    return {v["x"].get<float>(), v["y"].get<float>(), v["z"].get<float>()};
}

float Distance(const xVec3& a, const xVec3& b)
{
    return std::sqrt((a - b).length2());
}

// The least distance from p to the curve f(t), t in [0, 1]: the nearest of many
// samples, refined by golden-section search between its neighbours.
float DistanceToCurve(const std::function<xVec3(float)>& f, const xVec3& p)
{
    constexpr int kSamples = 4000;
    int best = 0;
    float bestDistance = Distance(f(0.0f), p);
    for (int i = 1; i <= kSamples; ++i)
    {
        const float d = Distance(f(static_cast<float>(i) / kSamples), p);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    double lo = std::max(0, best - 1) / double(kSamples), hi = std::min(kSamples, best + 1) / double(kSamples);
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 60; ++i)
    {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (Distance(f(float(a)), p) < Distance(f(float(b)), p))
            hi = b;
        else
            lo = a;
    }
    return std::min(bestDistance, Distance(f(float((lo + hi) / 2)), p));
}

// The closed curve through the points, one Catmull-Rom cubic between each point
// and the next, its tangents from their neighbours round the loop; t in [0, 1]
// runs over the segments in turn.
xVec3 ClosedCatmullRom(const std::vector<xVec3>& p, float t)
{
    const int n = static_cast<int>(p.size());
    const float s = std::clamp(t, 0.0f, 1.0f) * n;
    const int i = std::min(static_cast<int>(s), n - 1);
    const float u = s - i;
    const xVec3& p0 = p[(i + n - 1) % n];
    const xVec3& p1 = p[i];
    const xVec3& p2 = p[(i + 1) % n];
    const xVec3& p3 = p[(i + 2) % n];
    return (p1 * 2 + (p2 - p0) * u + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * (u * u) +
            (p1 * 3 - p0 - p2 * 3 + p3) * (u * u * u)) *
           0.5f;
}

// The cubic Bezier curve of the four points.
xVec3 Bezier(const xVec3 (&b)[4], float t)
{
    const float s = 1 - t;
    return b[0] * (s * s * s) + b[1] * (3 * s * s * t) + b[2] * (3 * s * t * t) + b[3] * (t * t * t);
}

// --- The run ---------------------------------------------------------------------------

std::vector<int> EveryFrameOfPlay()
{
    std::vector<int> frames;
    for (int frame = 1; frame <= kPlayFrames; ++frame)
        frames.push_back(frame);
    return frames;
}

// An object's entry in a dump, or null.
json Object(const json& dump, const std::string& uid)
{
    for (const json& object : dump["objects"])
    {
        if (object["uid"] == uid)
            return object;
    }
    return nullptr;
}

// An entity's place and rows (left, up, at) in one dump.
struct Pose
{
    xVec3 pos;
    xVec3 rows[3];

    // The point at `local` in the platform's frame.
    xVec3 ToWorld(const xVec3& local) const { return pos + rows[0] * local.x + rows[1] * local.y + rows[2] * local.z; }
    // The point's coordinates in the platform's frame (the rows need not be unit).
    xVec3 ToLocal(const xVec3& world) const
    {
        const xVec3 d = world - pos;
        const auto det = [](const xVec3& a, const xVec3& b, const xVec3& c) {
            return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
        };
        const float whole = det(rows[0], rows[1], rows[2]);
        return {det(d, rows[1], rows[2]) / whole, det(rows[0], d, rows[2]) / whole,
                det(rows[0], rows[1], d) / whole};
    }
};

Pose PoseOf(const json& object)
{
    Pose pose{Vec(object["position"]), {}};
    for (int i = 0; i < 3; ++i)
        pose.rows[i] = Vec(object["rotation"][i]);
    return pose;
}

class DemoPlatformRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = std::make_unique<Fixtures::DemoSequence>(
            Fixtures::RunDemoSequence(kRunFrames, EveryFrameOfPlay(), kPictureFrames, {},
                                      Fixtures::DemoLevelViewRootPath()));
    }
    static void TearDownTestSuite() { run_.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(run_->exitCode, 0) << run_->errors;
        for (int frame = 1; frame <= kPlayFrames; ++frame)
        {
            ASSERT_TRUE(run_->dumps.count(frame)) << "no dump of frame " << frame << ": " << run_->errors;
            ASSERT_TRUE(run_->dumps.at(frame).is_object()) << frame;
        }
    }

    // The object's entry at each frame of play, from the first.
    static std::vector<json> Track(const std::string& uid)
    {
        std::vector<json> track;
        for (int frame = 1; frame <= kPlayFrames; ++frame)
        {
            track.push_back(Object(run_->dumps.at(frame), uid));
            EXPECT_TRUE(track.back().is_object()) << uid << " at frame " << frame;
        }
        return track;
    }

    static std::unique_ptr<Fixtures::DemoSequence> run_;
    Level level;
};

std::unique_ptr<Fixtures::DemoSequence> DemoPlatformRun::run_;

TEST_F(DemoPlatformRun, TheCarriedCrateKeepsItsPlaceOnTheMechanismAsItSlidesTurnsAndReturns)
{
    const std::string platform = level.Uid("mechanism platform"), crate = level.Uid("carried crate");
    const json& mech = level.Record("mechanism platform")["Mech"];
    const std::vector<json> platforms = Track(platform), crates = Track(crate);
    ASSERT_TRUE(platforms.front().is_object() && crates.front().is_object());

    const Pose start = PoseOf(platforms.front());
    const xVec3 place = start.ToLocal(Vec(crates.front()["position"]));
    // The crate's rows in the platform's frame: it turns with the platform.
    const Pose crateStart = PoseOf(crates.front());
    xVec3 facing[3];
    for (int k = 0; k < 3; ++k)
        facing[k] = start.ToLocal(start.pos + crateStart.rows[k]);
    float farthest = 0.0f, mostTurned = 0.0f;
    int returned = 0;
    for (int i = 0; i < kPlayFrames; ++i)
    {
        const int frame = i + 1;
        const Pose pose = PoseOf(platforms[i]);
        const xVec3 crateAt = Vec(crates[i]["position"]);
        EXPECT_LT(Distance(crateAt, pose.ToWorld(place)), kTolerance) << "frame " << frame;
        const Pose crateNow = PoseOf(crates[i]);
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(Distance(crateNow.rows[k], pose.ToWorld(facing[k]) - pose.pos), kTolerance)
                << "the crate's row " << k << " at frame " << frame;
        EXPECT_EQ(crates[i]["driver"], platform) << "frame " << frame;
        EXPECT_EQ(platforms[i]["riders"], json::array({crate})) << "frame " << frame;
        const json& links = run_->dumps.at(frame)["drivenLinks"];
        EXPECT_TRUE(std::any_of(links.begin(), links.end(), [&](const json& link) {
            return link["driver"] == platform && link["passenger"] == crate && (link["flags"].get<int>() & 0x10) != 0;
        })) << "an active link carries the crate at frame " << frame << ": " << links.dump();

        // How far it slid from its start and turned from its start's facing.
        const float slid = Distance(pose.pos, start.pos);
        const xVec3 a = pose.rows[2] * (1.0f / std::sqrt(pose.rows[2].length2()));
        const xVec3 b = start.rows[2] * (1.0f / std::sqrt(start.rows[2].length2()));
        const float turned = std::acos(std::clamp(a.dot(b), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
        farthest = std::max(farthest, slid);
        mostTurned = std::max(mostTurned, turned);
        if (mostTurned > 45.0f && slid < kTolerance && turned < 0.1f && !returned)
            returned = frame;
    }
    EXPECT_NEAR(farthest, mech["SlideDistance"].get<float>(), 0.01f) << "the slide's length";
    EXPECT_NEAR(mostTurned, mech["RotationDistance"].get<float>(), 0.6f) << "the turn, in degrees";
    EXPECT_GT(returned, 0) << "the platform came back to its start";
}

TEST_F(DemoPlatformRun, TheMovePointPlatformGoesRoundItsLoopArrivingAtEachPointInTurn)
{
    const std::string platform = level.Uid("loop platform");
    const json& motion = level.Record("loop platform")["MP"];

    // The points in network order from the platform's first point, each with its
    // arrival counter; Bezier control points are passed over (the platform
    // arrives at no control point).
    struct Point
    {
        std::string name, uid, counter;
        xVec3 pos;
        float delay;
        std::vector<std::string> bendFrom; // the control points on the way here
    };
    std::vector<Point> order;
    std::string name = motion["StartingMovePoint"].get<std::string>();
    std::vector<std::string> controls;
    // Round the loop until its first point comes again.
    for (int guard = 0; guard < 32 && (order.size() < 3 || order.back().name != order[1].name); ++guard)
    {
        const json& record = level.Record(name);
        if (record["flags"].get<int>() & 0x2)
            controls.push_back(name);
        else
        {
            Point point{name, level.Uid(name), "", Vec(record["Pos"]), record.value("delay", 0.0f), controls};
            for (const json& link : record.value("EventLinksNew", json::object()).value("EventLinksArray", json()))
                if (link["srcEvent"]["event"] == "Arrive")
                    point.counter = level.Uid(link["dstAssetID"].get<std::string>());
            order.push_back(point);
            controls.clear();
        }
        name = record["Connections"][0].get<std::string>();
    }
    ASSERT_GE(order.size(), 5u) << "a first point and a loop of at least three";

    const std::vector<json> track = Track(platform);
    auto counts = [&](int i) {
        std::map<std::string, int> c;
        for (const Point& p : order)
            if (!p.counter.empty())
                c[p.counter] = Object(run_->dumps.at(i + 1), p.counter)["count"].get<int>();
        return c;
    };
    EXPECT_EQ(track.front()["motion"]["source"], order.front().uid) << "the platform starts at its first point";

    size_t next = 1; // the next point of `order` to be reached
    int arrivedAt = 0; // the frame index of the last arrival (or of the start)
    std::map<std::string, int> before = counts(0);
    for (int i = 1; i < kPlayFrames && next < order.size(); ++i)
    {
        const int frame = i + 1;
        const std::map<std::string, int> now = counts(i);
        const xVec3 pos = Vec(track[i]["position"]);
        if (track[i]["motion"]["source"] != track[i - 1]["motion"]["source"])
        {
            const Point& point = order[next];
            ASSERT_EQ(track[i]["motion"]["source"], point.uid) << "arrival " << next << " at frame " << frame;
            EXPECT_LT(Distance(pos, point.pos), kTolerance) << point.name << " reached at frame " << frame;
            std::map<std::string, int> expected = before;
            ++expected[point.counter];
            EXPECT_EQ(now, expected) << "only " << point.name << "'s \"Arrive\" is counted, at frame " << frame;

            // A stretch over control points follows their Bezier curve; a
            // straight one, the line.
            const Point& from = order[next - 1];
            for (int j = arrivedAt + 1; j < i; ++j)
            {
                const xVec3 at = Vec(track[j]["position"]);
                float off = 0.0f;
                if (point.bendFrom.size() == 2)
                {
                    const xVec3 b[4] = {from.pos, Vec(level.Record(point.bendFrom[0])["Pos"]),
                                        Vec(level.Record(point.bendFrom[1])["Pos"]), point.pos};
                    off = DistanceToCurve([&](float t) { return Bezier(b, t); }, at);
                }
                else
                    off = DistanceToCurve([&](float t) { return from.pos + (point.pos - from.pos) * t; }, at);
                EXPECT_LT(off, kTolerance) << "from " << from.name << " to " << point.name << " at frame " << j + 1;
            }

            // It waits at the point as long as the point says, then goes on.
            const int wait = static_cast<int>(std::lround(point.delay * 60.0f));
            int stayed = 0;
            while (i + stayed + 1 < kPlayFrames && Distance(Vec(track[i + stayed + 1]["position"]), point.pos) < 1e-5f)
                ++stayed;
            if (i + stayed + 1 < kPlayFrames)
            {
                EXPECT_NEAR(stayed, wait, 1) << "frames spent at " << point.name << " from frame " << frame;
            }
            arrivedAt = i;
            ++next;
        }
        else
            EXPECT_EQ(now, before) << "nothing is counted without an arrival, frame " << frame;
        before = now;
    }
    EXPECT_EQ(next, order.size()) << "the platform went round its loop and came to its first corner again";
}

TEST_F(DemoPlatformRun, TheCurvePlatformStaysOnItsClosedCurveAndGoesRound)
{
    const std::string platform = level.Uid("curve platform");
    const json& rail = level.Blob(level.Record("curve platform")["Spline"]["StartingCurve"].get<std::string>());
    ASSERT_TRUE(rail["curve"].value("closed", false));
    std::vector<xVec3> points;
    for (const json& p : rail["curve"]["points"])
        points.push_back(Vec(p));

    // The frames of 1/60 second cover the platform's speed's worth of the curve
    // on the whole; one frame, about that (a step that crosses from one segment
    // to the next is taken at the first one's pace).
    const float step = level.Record("curve platform")["Spline"]["Speed"].get<float>() / 60.0f;
    const std::vector<json> track = Track(platform);
    int wraps = 0, steps = 0;
    float highest = 0.0f, covered = 0.0f;
    for (int i = 0; i < kPlayFrames; ++i)
    {
        const xVec3 pos = Vec(track[i]["position"]);
        EXPECT_LT(DistanceToCurve([&](float t) { return ClosedCatmullRom(points, t); }, pos), kTolerance)
            << "frame " << i + 1 << " at " << track[i]["position"].dump();
        const float u = track[i]["motion"]["curveParameter"].get<float>();
        highest = std::max(highest, u);
        if (i == 0)
            continue;
        if (u < track[i - 1]["motion"]["curveParameter"].get<float>())
            ++wraps; // started again from the curve's start: no whole step
        else
        {
            const float moved = Distance(pos, Vec(track[i - 1]["position"]));
            EXPECT_NEAR(moved, step, step * 0.25f) << "frame " << i + 1;
            covered += moved;
            ++steps;
        }
    }
    EXPECT_NEAR(covered / steps, step, step * 0.02f) << "the platform's pace along its curve";
    EXPECT_GT(highest, 0.95f) << "it came round to the curve's end";
    EXPECT_GE(wraps, 1) << "and started the loop again";
}

// Where a world point shows in the picture: the 3D viewport keeps its start-up
// camera (no camera is built), at (-4, 0, -4) looking at the origin, y up, a
// vertical field of 45 degrees and the picture's width at a 16:9 television's
// pixel aspect.
struct Pixel
{
    float x, y;
};

Pixel Project(const xVec3& p)
{
    const float depth = (p.x + p.z + 8) / std::sqrt(2.0f);
    const float right = (p.z - p.x) / std::sqrt(2.0f);
    const float t = std::tan(3.14159265f / 8);
    return {320 * (1 + right / (depth * t * 16 / 9)), 228 * (1 - p.y / (depth * t))};
}

// Each picture against the one before it, in the part of the picture that a
// platform's model (the cube model, 1.2 a side, in the platform's rows) covers
// at either frame.
TEST_F(DemoPlatformRun, ConsecutivePicturesDifferWhereThePlatformsAre)
{
    for (int frame : kPictureFrames)
        ASSERT_TRUE(run_->pictures.count(frame)) << frame << ": " << run_->errors;
    for (const char* name : {"mechanism platform", "loop platform", "curve platform"})
    {
        const std::string uid = level.Uid(name);
        for (size_t k = 1; k < kPictureFrames.size(); ++k)
        {
            const int frames[2] = {kPictureFrames[k - 1], kPictureFrames[k]};
            const Platform::RgbaImage& a = run_->pictures.at(frames[0]);
            const Platform::RgbaImage& b = run_->pictures.at(frames[1]);
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (int frame : frames)
            {
                const Pose pose = PoseOf(Object(run_->dumps.at(frame), uid));
                for (int corner = 0; corner < 8; ++corner)
                {
                    const xVec3 local = {corner & 1 ? 0.6f : -0.6f, corner & 2 ? 0.6f : -0.6f,
                                         corner & 4 ? 0.6f : -0.6f};
                    const Pixel px = Project(pose.ToWorld(local));
                    x0 = std::min(x0, px.x), x1 = std::max(x1, px.x);
                    y0 = std::min(y0, px.y), y1 = std::max(y1, px.y);
                }
            }
            int differing = 0, inside = 0;
            for (int y = std::max(0, int(y0)); y <= std::min(a.height - 1, int(y1)); ++y)
            {
                for (int x = std::max(0, int(x0)); x <= std::min(a.width - 1, int(x1)); ++x)
                {
                    ++inside;
                    differing += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
                }
            }
            ASSERT_GT(inside, 100) << name << " is in the picture at frames " << frames[0] << " and " << frames[1];
            EXPECT_GT(differing, inside / 10) << name << " between frames " << frames[0] << " and " << frames[1]
                                              << " in x " << x0 << ".." << x1 << ", y " << y0 << ".." << y1;
        }
    }
}

TEST_F(DemoPlatformRun, TwoRunsGiveIdenticalDumps)
{
    // Compared by their texts: the second run's dumps are not parsed.
    const Fixtures::DemoSequence again = Fixtures::RunDemoSequence(kRunFrames, EveryFrameOfPlay(), kPictureFrames, {},
                                                                   Fixtures::DemoLevelViewRootPath(), false);
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    for (int frame = 1; frame <= kPlayFrames; ++frame)
    {
        ASSERT_TRUE(again.dumpTexts.count(frame)) << frame;
        ASSERT_EQ(again.dumpTexts.at(frame), run_->dumpTexts.at(frame)) << "the dumps of frame " << frame;
    }
}

} // namespace DemoPlatformRunTest
