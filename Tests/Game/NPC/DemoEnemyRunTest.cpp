// The demo's field guard fought by the hero, as scripts/run-demo --fight plays
// it: qx headless and deterministic with the fight's input script
// (Content/demo/enemy-fight.input), one run whose dumps and pictures serve
// every check. The guard walks its loop of three move points; the hero walks
// into its view and stands, the guard notices it and runs at it; the hero runs
// beyond its sight and the guard goes back to its loop; the hero comes back,
// the guard strikes it, and three spins of the hero defeat it. The far guard
// of the same template stays out of reach of the player the whole run. The
// places, speeds and shapes the checks use are read from the level as the
// content tools write it.
#include "Core/x/xMath.h"
#include "Core/x/xVec3.h"
#include "Tests/fixtures/DemoLevel.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace DemoEnemyRunTest {
namespace {

using json = nlohmann::json;

constexpr const char* kGuard = "0x10000A040";    // the patrol guard
constexpr const char* kFarGuard = "0x10000A041"; // the far guard, 80 units away
constexpr const char* kWalker = "0x100000330";
constexpr const char* kSightings = "0x10000A030"; // counters the guard's links count into
constexpr const char* kLosses = "0x10000A031";
constexpr const char* kKills = "0x10000A032";
constexpr uint64_t kPoints[] = {0x10000A011, 0x10000A012, 0x10000A013}; // its loop, in order
constexpr uint64_t kTemplate = 0x10000A026;
constexpr uint64_t kPerception = 0x10000A022;
constexpr uint64_t kWalkerMarker = 0x100000340;

// What the guard's tree gives its leaves: the patrol's arrival tolerance, the
// strike's facing accuracy in degrees, its damage and the attack slot's
// release delay in frames.
constexpr float kArriveTolerance = 0.3f;
constexpr float kFacingAccuracy = 10.0f;
constexpr float kStrikeDamage = 1.0f;
constexpr int kReleaseDelay = 60;
// The hero's actions the script leads it through (Game/Hero).
constexpr int kHeroIdle = 0, kHeroHit = 11, kHeroHitLaunch = 12, kHeroSpin = 20;

// Frames of play: the sighting and the chase are dumped at every frame, as
// are the starts of the guard's strikes and its removal and deactivation;
// everything else every ten frames. The pictures show the patrol, the chase,
// a strike and the defeat.
constexpr int kEnd = 1950;
constexpr int kSightFrom = 700, kSightTo = 830;
constexpr std::array<std::array<int, 2>, 3> kStrikeStarts = {{{1570, 1585}, {1668, 1682}, {1765, 1779}}};
constexpr int kRemovalFrom = 1925, kRemovalTo = 1940;
constexpr int kPictures[] = {620, 770, 1580, 1890};
// A second run, compared with the first by its dumps' texts, goes as far as the chase.
constexpr int kSecondRunEnd = 800;

std::vector<int> DumpFrames(int end)
{
    std::vector<int> frames;
    for (int frame = 10; frame <= end; frame += 10)
        frames.push_back(frame);
    for (int frame = kSightFrom; frame <= kSightTo; ++frame)
        frames.push_back(frame);
    for (const auto& [from, to] : kStrikeStarts)
        for (int frame = from; frame <= to; ++frame)
            frames.push_back(frame);
    for (int frame = kRemovalFrom; frame <= kRemovalTo; ++frame)
        frames.push_back(frame);
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    frames.erase(std::remove_if(frames.begin(), frames.end(), [end](int f) { return f > end; }), frames.end());
    return frames;
}

Fixtures::DemoSequence PlayScript(int end, const std::vector<int>& pictures, bool parse)
{
    const char* source = std::getenv("QX_SOURCE_DIR");
    const std::string script = (std::filesystem::path(source ? source : ".") / "Content/demo/enemy-fight.input").string();
    return Fixtures::RunDemoSequence(Fixtures::DemoSceneStartFrame() + end, DumpFrames(end), pictures,
                                     {"--input=" + script}, Fixtures::DemoRootPath(), parse);
}

xVec3 Vec(const json& v)
{
    return v.is_array() ? xVec3{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()} : xVec3{};
}

float DistanceXZ(const xVec3& a, const xVec3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The angle in degrees between a heading on the floor and the way from one
// place to another.
float AngleTo(const xVec3& heading, const xVec3& from, const xVec3& to)
{
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float a = std::atan2(dx, dz) - std::atan2(heading.x, heading.z);
    return std::fabs(std::remainder(a, 2.0f * PI)) * 180.0f / PI;
}

// The guard and the hero at one frame, as its dump has them.
struct Frame
{
    int frame = 0;
    bool guardActive = false;
    xVec3 guard, heading, hero;
    std::string state;                 // the guard's animation state
    std::vector<std::string> status;   // its NPC flags
    std::vector<std::string> components;
    std::vector<std::string> leaves;
    json hitPoints;                    // the guard's, null without combat
    json currentPlayer, targetPoint;   // blackboard values
    int hitCount = 0;
    json ninjaSlot;
    json slotAttacker;                 // the first player's attack slot holder
    int blocksInUse = 0;               // the NPC factory's
    int sightings = 0, losses = 0, kills = 0;
    float heroHitPoints = 0;
    int heroAction = -1;
    json farGuard;                     // its NPC entry
    xVec3 walker;
};

const json& Find(const json& list, const char* uid, const char* key = "uid")
{
    static const json none;
    for (const json& entry : list)
    {
        if (entry[key] == uid)
            return entry;
    }
    return none;
}

std::vector<std::string> Strings(const json& list)
{
    std::vector<std::string> out;
    for (const json& s : list)
        out.push_back(s.get<std::string>());
    return out;
}

bool Has(const std::vector<std::string>& list, const char* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

Frame Read(int frame, const json& dump)
{
    Frame f;
    f.frame = frame;
    const json& npc = Find(dump["npcs"]["list"], kGuard);
    f.status = Strings(npc["status"]);
    f.components = Strings(npc["components"]);
    f.state = npc["body"]["state"].is_string() ? npc["body"]["state"].get<std::string>() : "";
    f.hitPoints = npc["hitPoints"];
    f.guardActive = Has(f.status, "activated");
    f.blocksInUse = dump["npcs"]["factoryBlocksInUse"].get<int>();
    f.slotAttacker = dump["npcs"]["ninjaSlots"][0]["attacker"];
    f.farGuard = Find(dump["npcs"]["list"], kFarGuard);
    const json& agent = Find(dump["behaviour"]["agents"], kGuard);
    if (agent.is_object())
    {
        f.guard = Vec(agent["position"]);
        f.heading = Vec(agent["steering"]["heading"]);
        f.leaves = Strings(agent["leaves"]);
        f.ninjaSlot = agent["ninjaSlot"];
        for (const json& variable : agent["blackboard"])
        {
            if (variable["name"] == "NPC_VAR_CURRENT_PLAYER")
                f.currentPlayer = variable["value"];
            else if (variable["name"] == "NPC_VAR_TARGET_MP")
                f.targetPoint = variable["value"];
            else if (variable["name"] == "NPC_VAR_HIT_COUNT")
                f.hitCount = variable["value"].get<int>();
        }
    }
    f.walker = Vec(Find(dump["behaviour"]["agents"], kWalker)["position"]);
    const auto count = [&](const char* uid) { return Find(dump["objects"], uid)["count"].get<int>(); };
    f.sightings = count(kSightings);
    f.losses = count(kLosses);
    f.kills = count(kKills);
    const json& hero = dump["players"]["players"][0];
    f.hero = Vec(hero["position"]);
    f.heroHitPoints = hero["hitPoints"][0].get<float>();
    f.heroAction = hero["action"].get<int>();
    return f;
}

xVec3 PointPosition(uint64_t uid)
{
    const json pos = Fixtures::DemoLevelRecord(uid, "MovePoint")["Pos"];
    return pos.is_object() ? xVec3{pos["x"].get<float>(), pos["y"].get<float>(), pos["z"].get<float>()} : xVec3{};
}

class DemoEnemyRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        run_ = new Fixtures::DemoSequence(
            PlayScript(kEnd, std::vector<int>(std::begin(kPictures), std::end(kPictures)), true));
        frames_ = new std::vector<Frame>;
        for (const auto& [frame, dump] : run_->dumps)
        {
            if (dump.is_object())
                frames_->push_back(Read(frame, dump));
        }
    }
    static void TearDownTestSuite()
    {
        delete run_;
        delete frames_;
    }
    void SetUp() override
    {
        ASSERT_EQ(run_->exitCode, 0) << run_->errors;
        ASSERT_EQ(frames_->size(), DumpFrames(kEnd).size()) << "a dump at every frame asked for\n" << run_->errors;
    }

    static const Frame& At(int frame)
    {
        const auto found = std::find_if(frames_->begin(), frames_->end(), [&](const Frame& f) { return f.frame == frame; });
        if (found == frames_->end())
        {
            ADD_FAILURE() << "no dump at frame " << frame;
            static const Frame none{};
            return none;
        }
        return *found;
    }
    // The frames dumped every ten frames.
    static std::vector<const Frame*> Tens()
    {
        std::vector<const Frame*> out;
        for (const Frame& f : *frames_)
        {
            if (f.frame % 10 == 0)
                out.push_back(&f);
        }
        return out;
    }
    // The first frame of the run where `test` holds, or null.
    template <class Pred>
    static const Frame* First(Pred holds, int from = 0)
    {
        for (const Frame& f : *frames_)
        {
            if (f.frame >= from && holds(f))
                return &f;
        }
        return nullptr;
    }

    static Fixtures::DemoSequence* run_;
    static std::vector<Frame>* frames_;
};

Fixtures::DemoSequence* DemoEnemyRun::run_ = nullptr;
std::vector<Frame>* DemoEnemyRun::frames_ = nullptr;

// The template's bound, half as wide as its scale on the unit box, and the
// patrol's tolerance make the radius within which the move-to arrives.
float ArrivalRadius()
{
    const json bound = Fixtures::DemoLevelRecord(kTemplate, "NPCTemplate")["BoundScaleV"];
    const float half = 0.5f * std::min(bound["x"].get<float>(), bound["z"].get<float>());
    return std::sqrt(half * half + kArriveTolerance * kArriveTolerance);
}

TEST_F(DemoEnemyRun, BeforeItSeesThePlayerTheGuardWalksItsLoopInOrder)
{
    const Frame* seen = First([](const Frame& f) { return f.sightings > 0; });
    ASSERT_NE(seen, nullptr) << "the guard sees the player";
    const float radius = ArrivalRadius();
    // Each stop of its patrol (its idle between walks) is at one of its three
    // move points, within the arrival radius, and the move point it stands at
    // is the one its blackboard names.
    std::vector<uint64_t> visited;
    for (const Frame* f : Tens())
    {
        if (f->frame >= seen->frame || f->state != "IDLE")
            continue;
        SCOPED_TRACE(f->frame);
        const uint64_t* at = std::find_if(std::begin(kPoints), std::end(kPoints), [&](uint64_t p) {
            return DistanceXZ(f->guard, PointPosition(p)) <= radius;
        });
        ASSERT_NE(at, std::end(kPoints)) << "stands at a move point, not at " << f->guard.x << ", " << f->guard.z;
        char uid[32];
        std::snprintf(uid, sizeof uid, "0x%llX", static_cast<unsigned long long>(*at));
        EXPECT_EQ(f->targetPoint, uid);
        if (visited.empty() || visited.back() != *at)
            visited.push_back(*at);
    }
    ASSERT_GE(visited.size(), 3u);
    for (size_t i = 0; i < visited.size(); ++i)
        EXPECT_EQ(visited[i], kPoints[i % 3]) << "in loop order, stop " << i;
}

TEST_F(DemoEnemyRun, TheActiveGuardHasEveryComponentOfTheGenericType)
{
    const Frame* active = First([](const Frame& f) { return f.guardActive; });
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->components, (std::vector<std::string>{"body", "logic", "steering", "perception", "combat",
                                                             "quickTimeCombat", "effects"}));
}

TEST_F(DemoEnemyRun, TheGuardSeesThePlayerInItsViewOnceAndRunsAtIt)
{
    const json sight = Fixtures::DemoLevelRecord(kPerception, "NPC_Perception")["PerceptionTypes"][0];
    ASSERT_EQ(sight["Type"], "eNPCPerception_TargetVisible");
    const json cylinder = sight["PerceptionNodes"][0]["AngularCylinder"];
    const float radius = cylinder["Radius"].get<float>(), halfAngle = cylinder["Angle"].get<float>() / 2.0f;
    const float runSpeed = Fixtures::DemoLevelRecord(kTemplate, "NPCTemplate")["RunData"]["MaxSpeed"].get<float>();

    // The first frame the hero stands inside the guard's angular cylinder.
    const Frame* inside = First([&](const Frame& f) {
        const float up = f.hero.y - f.guard.y;
        return f.frame >= kSightFrom && f.frame <= kSightTo && DistanceXZ(f.guard, f.hero) <= radius &&
               AngleTo(f.heading, f.guard, f.hero) <= halfAngle && up <= cylinder["HeightUp"].get<float>() &&
               -up <= cylinder["HeightDown"].get<float>();
    });
    ASSERT_NE(inside, nullptr) << "the hero walks into the guard's view between frames " << kSightFrom << " and "
                               << kSightTo;
    EXPECT_EQ(At(inside->frame - 1).sightings, 0) << "not seen before";
    // Seen that frame or within the line of sight's half-second cadence after it,
    // once; from then on its current player is the hero.
    const Frame* seen = First([](const Frame& f) { return f.sightings > 0; });
    ASSERT_NE(seen, nullptr);
    EXPECT_GE(seen->frame, inside->frame);
    EXPECT_LE(seen->frame, inside->frame + 30);
    EXPECT_EQ(seen->sightings, 1);

    // It runs at the standing hero: the distance falls every ten frames, and
    // its speed on the floor never passes its run speed.
    const Frame* running = First([](const Frame& f) { return f.state == "RUN"; }, seen->frame);
    ASSERT_NE(running, nullptr);
    const Frame* stands = First([](const Frame& f) { return f.heroAction == kHeroIdle; }, seen->frame);
    ASSERT_NE(stands, nullptr);
    const int from = std::max(running->frame, stands->frame);
    const Frame* moves = First([](const Frame& f) { return f.heroAction != kHeroIdle; }, from);
    ASSERT_NE(moves, nullptr);
    ASSERT_LE(moves->frame, kSightTo);
    ASSERT_GE(moves->frame - from, 20) << "the hero stands while the guard comes";
    for (int frame = from + 10; frame < moves->frame; frame += 10)
        EXPECT_LT(DistanceXZ(At(frame).guard, At(frame).hero), DistanceXZ(At(frame - 10).guard, At(frame - 10).hero))
            << frame;
    for (int frame = seen->frame; frame <= kSightTo; ++frame)
    {
        SCOPED_TRACE(frame);
        const Frame& f = At(frame);
        EXPECT_EQ(f.currentPlayer, "P1");
        EXPECT_EQ(f.sightings, 1);
        if (frame > running->frame)
        {
            EXPECT_LE(DistanceXZ(f.guard, At(frame - 1).guard) * 60.0f, runSpeed + 0.01f);
        }
    }
}

TEST_F(DemoEnemyRun, BeyondItsSightTheGuardLosesThePlayerOnceAndGoesBackToItsLoop)
{
    const json sight = Fixtures::DemoLevelRecord(kPerception, "NPC_Perception")["PerceptionTypes"][0];
    const json node = sight["PerceptionNodes"][0];
    const float radius = node["AngularCylinder"]["Radius"].get<float>();
    const float lost = radius * node["HysteresisRatio"].get<float>();
    const Frame* gone = First([](const Frame& f) { return f.losses > 0; });
    ASSERT_NE(gone, nullptr) << "the guard loses the hero";
    ASSERT_EQ(gone->frame % 10, 0);
    // The hero crossed the larger shape in the last ten frames (together they
    // part at most their run speeds' sum, under 1.25 units in that time).
    const Frame& before = At(gone->frame - 10);
    EXPECT_EQ(before.losses, 0);
    EXPECT_GT(DistanceXZ(gone->guard, gone->hero), lost);
    EXPECT_LE(DistanceXZ(before.guard, before.hero), lost + 1.25f);
    // It stays beyond the sight for three seconds and more; the guard drops its
    // player and walks its loop again; the loss is counted once in the run.
    for (int frame = gone->frame; frame <= gone->frame + 180; frame += 10)
        EXPECT_GT(DistanceXZ(At(frame).guard, At(frame).hero), radius) << frame;
    const Frame& back = At(gone->frame + 60);
    EXPECT_EQ(back.currentPlayer, nullptr);
    EXPECT_EQ(back.state, "WALK");
    EXPECT_TRUE(Has(back.leaves, "Action_NPC_MoveTo"));
    EXPECT_EQ(frames_->back().losses, 1);
}

TEST_F(DemoEnemyRun, WithinReachTheGuardFacesTheHeroAndStrikesItHoldingItsAttackSlot)
{
    const json attack = Fixtures::DemoLevelRecord(kPerception, "NPC_Perception")["PerceptionTypes"][1];
    ASSERT_EQ(attack["Type"], "eNPCPerception_TargetAttackable");
    const float reach = attack["PerceptionNodes"][0]["Sphere"]["Radius"].get<float>();
    // Each strike's first frame, the frame before it dumped too.
    std::vector<int> strikes;
    for (size_t i = 1; i < frames_->size(); ++i)
    {
        const Frame& f = (*frames_)[i];
        const Frame& previous = (*frames_)[i - 1];
        if (f.state != "STRIKE" || previous.state == "STRIKE")
            continue;
        SCOPED_TRACE(f.frame);
        ASSERT_EQ(previous.frame, f.frame - 1) << "the strikes start where the run is dumped frame by frame";
        strikes.push_back(f.frame);
        EXPECT_LE(DistanceXZ(f.guard, f.hero), reach);
        EXPECT_LE(AngleTo(f.heading, f.guard, f.hero), kFacingAccuracy) << "faces the hero";
        // It holds the first player's attack slot while it strikes.
        for (size_t j = i; j < frames_->size() && (*frames_)[j].frame == f.frame + int(j - i) &&
                           (*frames_)[j].state == "STRIKE";
             ++j)
        {
            EXPECT_EQ((*frames_)[j].ninjaSlot, 0) << (*frames_)[j].frame;
            EXPECT_EQ((*frames_)[j].slotAttacker, kGuard) << (*frames_)[j].frame;
        }
        // The hero loses the strike's damage once and is thrown by the hit.
        const Frame& after = At((f.frame / 10 + 2) * 10);
        EXPECT_FLOAT_EQ(previous.heroHitPoints - after.heroHitPoints, kStrikeDamage);
        EXPECT_TRUE(after.state == "STRIKE" || after.state == "IDLE") << "no other strike yet: " << after.state;
        EXPECT_TRUE(f.heroAction == kHeroHit || f.heroAction == kHeroHitLaunch) << f.heroAction;
    }
    ASSERT_GE(strikes.size(), 2u);
    for (size_t i = 1; i < strikes.size(); ++i)
        EXPECT_GE(strikes[i] - strikes[i - 1], kReleaseDelay) << "strikes the attack slot's release delay apart";
    // Nothing else hurts the hero: all it lost, it lost to the strikes.
    EXPECT_FLOAT_EQ(frames_->front().heroHitPoints - frames_->back().heroHitPoints, kStrikeDamage * strikes.size());
}

TEST_F(DemoEnemyRun, ThreeSpinsOfTheHeroDefeatTheGuard)
{
    // Each of the hero's hits plays "HIT" while the hero spins and counts in
    // the guard's blackboard; its hit points fall from 3 to 0.
    const std::vector<const Frame*> tens = Tens();
    std::vector<int> hits;
    for (size_t i = 1; i < tens.size(); ++i)
    {
        const Frame& f = *tens[i];
        if (f.state == "HIT" && tens[i - 1]->state != "HIT")
        {
            SCOPED_TRACE(f.frame);
            hits.push_back(f.frame);
            EXPECT_EQ(f.heroAction, kHeroSpin);
            EXPECT_EQ(f.hitPoints, 3 - static_cast<int>(hits.size()));
            EXPECT_EQ(f.hitCount, static_cast<int>(hits.size()) - 1) << "counted as the hit ends";
        }
        if (f.state != "HIT" && tens[i - 1]->state == "HIT")
        {
            EXPECT_EQ(f.hitCount, static_cast<int>(hits.size())) << "one more at frame " << f.frame;
        }
    }
    ASSERT_EQ(hits.size(), 3u);
    // The third kills it: "Killed" once, then "DEFEATED"; it is removed, and
    // the frame after, deactivated with every block of its components given
    // back to the NPC factory.
    const Frame* killed = First([](const Frame& f) { return f.kills > 0; });
    ASSERT_NE(killed, nullptr);
    // The hits are read every ten frames, and the kill counts as the hit
    // lands, before "HIT" shows: within the ten frames before the sample that
    // shows the third.
    EXPECT_GE(killed->frame, hits[2] - 10);
    EXPECT_LE(killed->frame, hits[2] + 10);
    EXPECT_FALSE(Has(killed->status, "alive"));
    const Frame* defeated = First([](const Frame& f) { return f.state == "DEFEATED"; });
    ASSERT_NE(defeated, nullptr);
    EXPECT_GT(defeated->frame, hits[2]);
    EXPECT_EQ(defeated->hitCount, 3);
    const Frame* removed = First([](const Frame& f) { return !Has(f.status, "present"); });
    ASSERT_NE(removed, nullptr);
    ASSERT_GE(removed->frame, kRemovalFrom);
    ASSERT_LT(removed->frame, kRemovalTo);
    EXPECT_TRUE(Has(removed->status, "activated"));
    const Frame& before = At(removed->frame - 1);
    const Frame& after = At(removed->frame + 1);
    EXPECT_FALSE(Has(after.status, "activated"));
    EXPECT_EQ(after.components, std::vector<std::string>{"body"});
    EXPECT_EQ(after.blocksInUse, before.blocksInUse - static_cast<int>(before.components.size() - 1));
    EXPECT_EQ(frames_->back().blocksInUse, after.blocksInUse);
    EXPECT_EQ(frames_->back().kills, 1);
    // The hero is not hurt after the third hit.
    EXPECT_GT(killed->heroHitPoints, 0.0f);
    EXPECT_FLOAT_EQ(frames_->back().heroHitPoints, killed->heroHitPoints);
}

TEST_F(DemoEnemyRun, TheFarGuardStaysInactiveAndTheWalkerKeepsItsRoute)
{
    for (const Frame& f : *frames_)
    {
        SCOPED_TRACE(f.frame);
        ASSERT_TRUE(f.farGuard.is_object());
        EXPECT_EQ(f.farGuard["components"], json::array({"body"}));
        EXPECT_EQ(f.farGuard["lod"]["result"], "nothing");
        EXPECT_FALSE(Has(Strings(f.farGuard["status"]), "activated"));
    }
    const json marker = Fixtures::DemoLevelRecord(kWalkerMarker, "NavMarker")["Pos"];
    ASSERT_TRUE(marker.is_object());
    const xVec3 goal{marker["x"].get<float>(), marker["y"].get<float>(), marker["z"].get<float>()};
    EXPECT_LT(DistanceXZ(frames_->back().walker, goal), 0.2f);
}

// Where a point of the world lies in a picture of the hero's camera (the first
// viewport of the dump: its rows are the camera's left, up and forward axes
// and its place; its field of view spans the picture's height, and the picture
// shows the video mode's wide 16:9 shape), and the pixels across and down that a unit
// length covers there; a point behind the camera has a depth of 0 or less.
struct Projected
{
    float x = 0, y = 0, depth = 0, across = 0, down = 0;
};

Projected Project(const json& dump, const xVec3& p, const Platform::RgbaImage& picture)
{
    constexpr float kWide = 16.0f / 9.0f;
    const json& viewport = dump["cameras"]["viewports"][0];
    const json& m = viewport["matrix"];
    const xVec3 v = p - Vec(m[3]);
    const auto along = [&](int row) { return v.x * m[row][0].get<float>() + v.y * m[row][1].get<float>() +
                                             v.z * m[row][2].get<float>(); };
    Projected out;
    out.depth = along(2);
    out.down = picture.height / (2.0f * std::tan(viewport["fov"].get<float>() / 2.0f)) / out.depth;
    out.across = out.down * picture.width / (picture.height * kWide);
    out.x = picture.width / 2.0f - along(0) * out.across;
    out.y = picture.height / 2.0f - along(1) * out.down;
    return out;
}

// The guard's picture is tinted red; the crates', the hero's and the floor's
// are not.
bool GuardPixel(const uint8_t* c)
{
    return c[0] > c[1] + 60 && c[0] > c[2] + 60;
}

// The box round the guard's body in a picture: a unit to each side and down,
// a unit up from the middle of its body.
struct Box
{
    int x0, y0, x1, y1;
};

Box Around(const Projected& at, const Platform::RgbaImage& p)
{
    const int dx = std::max(2, static_cast<int>(at.across)), dy = std::max(2, static_cast<int>(at.down));
    return {std::max(0, int(at.x) - dx), std::max(0, int(at.y) - dy), std::min(p.width, int(at.x) + dx),
            std::min(p.height, int(at.y) + dy)};
}

TEST_F(DemoEnemyRun, ThePicturesShowTheGuardWhereItsDumpPlacesIt)
{
    ASSERT_EQ(run_->pictures.size(), std::size(kPictures)) << run_->errors;
    const json bound = Fixtures::DemoLevelRecord(kTemplate, "NPCTemplate")["BoundScaleV"];
    const float width = bound["x"].get<float>(), height = bound["y"].get<float>();
    std::array<Projected, std::size(kPictures)> at{};
    for (size_t i = 0; i < std::size(kPictures); ++i)
    {
        const int frame = kPictures[i];
        SCOPED_TRACE(frame);
        const Platform::RgbaImage& p = run_->pictures.at(frame);
        at[i] = Project(run_->dumps.at(frame), At(frame).guard + xVec3{0.0f, height / 2.0f, 0.0f}, p);
        ASSERT_GT(at[i].depth, 0.0f) << "in front of the camera";
        // A tenth of the bound's upright face, as the picture shows it, is
        // drawn in the guard's red.
        const Box box = Around(at[i], p);
        int red = 0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
                red += GuardPixel(p.At(x, y));
        EXPECT_GT(red, std::max(4.0f, width * height * at[i].across * at[i].down / 10.0f))
            << "the guard is drawn round " << at[i].x << ", " << at[i].y << " of " << p.width << "x" << p.height;
    }
    // Where the guard is in one picture, the one before differs: it has moved
    // on, come closer or taken another pose.
    for (size_t i = 1; i < std::size(kPictures); ++i)
    {
        SCOPED_TRACE(kPictures[i]);
        const Platform::RgbaImage& a = run_->pictures.at(kPictures[i - 1]);
        const Platform::RgbaImage& b = run_->pictures.at(kPictures[i]);
        const Box box = Around(at[i], b);
        int changed = 0, all = 0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
            {
                ++all;
                changed += std::abs(int(a.At(x, y)[0]) - int(b.At(x, y)[0])) > 30;
            }
        EXPECT_GT(changed, all / 10);
    }
}

TEST_F(DemoEnemyRun, TwoRunsGiveTheSameDumps)
{
    // A run's final frame is its power-off frame, in which nothing new starts
    // to play (a placed sound's restart among them), unlike the same frame of
    // a longer run: the second run goes one frame past the last it compares.
    constexpr int kRunFrames = kSecondRunEnd + 1;
    const Fixtures::DemoSequence again = PlayScript(kRunFrames, {}, false);
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    ASSERT_EQ(again.dumpTexts.size(), DumpFrames(kRunFrames).size());
    for (const auto& [frame, text] : again.dumpTexts)
    {
        if (frame == kRunFrames)
            continue;
        ASSERT_TRUE(run_->dumpTexts.count(frame)) << frame;
        EXPECT_TRUE(text == run_->dumpTexts.at(frame)) << frame;
    }
}

} // namespace
} // namespace DemoEnemyRunTest
