// The demo's walkers in a user's run: qx runs the demo's level (without its
// player, so that the camera keeps its start-up pose) headless and
// deterministic; the walker's tree sends it to the "yard goal" marker beyond
// the hole in its net, and the state dump's behaviour section shows it on its
// way (its steering on the yard net with its move-to control, its route with a
// waypoint beside the hole, its perception from its character's perception
// record) and, later, standing at the marker; the pictures show its model where
// its dumped position lies, moving with it. The climber goes up the stairs
// link to the ledge and down the one-way link off its lip, holding each link
// while it crosses. The markers' places and the perception's types are read
// from the level as the content tools write it.
#include "Core/x/xVec3.h"
#include "Tests/fixtures/ColourBand.h"
#include "Tests/fixtures/DemoLevel.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace DemoAgentRunTest {

using json = nlohmann::json;

constexpr uint64_t kMarker = 0x100000340;
constexpr uint64_t kWalkerPerception = 0x100004001;
constexpr const char* kWalker = "0x100000330";
constexpr const char* kClimber = "0x100000334";
constexpr const char* kWalkerTree = "0x100000332"; // "walker route"
constexpr const char* kYardNet = "0x100000300";

// The boot takes about 435 frames; the scene's own frames are read from the dump.
constexpr int kEarly = 464;
constexpr int kLate = 1064;

// A run of the demo's level without its player, from the start-up camera:
// the NPCs' walks and the pictures of them are the level's own.
// The run is the same every time (the climber's test below shows it), so the
// tests that read runs of the same length share one.
const Fixtures::DemoRun& RunLevel(int frames)
{
    static std::map<int, Fixtures::DemoRun> runs;
    const auto done = runs.find(frames);
    if (done != runs.end())
        return done->second;
    return runs.emplace(frames, Fixtures::RunDemoDeterministic(frames, false, {}, Fixtures::DemoLevelViewRootPath()))
        .first->second;
}

json Agent(const json& dump, const char* uid = kWalker)
{
    for (const json& agent : dump["behaviour"]["agents"])
    {
        if (agent["uid"] == uid)
            return agent;
    }
    return nullptr;
}

xVec3 Vec(const json& v)
{
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// A marker's place in the level.
xVec3 MarkerPosition(uint64_t marker = kMarker)
{
    const json pos = Fixtures::DemoLevelRecord(marker, "NavMarker")["Pos"];
    return pos.is_object() ? xVec3{pos["x"].get<float>(), pos["y"].get<float>(), pos["z"].get<float>()} : xVec3{};
}

// The types the walker's perception record defines, in its order.
json PerceptionTypes()
{
    json types = json::array();
    const json record = Fixtures::DemoLevelRecord(kWalkerPerception, "NPC_Perception");
    for (const json& entry : record["PerceptionTypes"])
        types.push_back(entry["Type"]);
    return types;
}

TEST(DemoAgentRun, TheWalkerGoesRoundTheHoleInItsNetAndStandsAtTheMarker)
{
    const xVec3 marker = MarkerPosition();

    // On its way: steered by its move-to control on the yard net, along a route
    // whose destination is the marker and whose first waypoint lies off the
    // straight line through the hole (x = 3 crosses it).
    const Fixtures::DemoRun early = RunLevel(kEarly);
    ASSERT_EQ(early.exitCode, 0) << early.errors;
    ASSERT_EQ(early.dump["game"]["moduleState"], "SceneGameplay");
    const json walking = Agent(early.dump);
    ASSERT_TRUE(walking.is_object()) << early.dump["behaviour"].dump(1);
    EXPECT_EQ(walking["steering"]["control"], "MoveTo");
    EXPECT_EQ(walking["steering"]["net"], kYardNet);
    EXPECT_NE(walking["steering"]["triangle"], 255) << "on the net";
    // Its perception is its character's record; every player would be a
    // target, and the demo has none.
    const json perception = walking["perception"];
    ASSERT_TRUE(perception.is_object()) << walking.dump(1);
    EXPECT_EQ(perception["types"], PerceptionTypes());
    EXPECT_EQ(perception["types"].size(), 3u);
    EXPECT_EQ(perception["status"], "Normal");
    EXPECT_EQ(perception["targets"], json::array());
    const json route = walking["route"];
    ASSERT_TRUE(route.is_object()) << walking.dump(1);
    EXPECT_LT(xVec3::Distance(Vec(route["destination"]), marker), 1e-4f);
    ASSERT_GE(route["waypoints"].size(), 2u) << route.dump();
    EXPECT_GT(std::fabs(Vec(route["waypoints"][0]).x - 3.0f), 0.5f) << "the first waypoint is beside the hole";
    // Where it heads now is a point of that route; walking, it is not stuck,
    // and it holds no attack slot.
    ASSERT_TRUE(route["current"].is_array()) << route.dump();
    bool onRoute = xVec3::Distance(Vec(route["current"]), marker) < 1e-4f;
    for (const json& waypoint : route["waypoints"])
        onRoute = onRoute || xVec3::Distance(Vec(route["current"]), Vec(waypoint)) < 1e-4f;
    EXPECT_TRUE(onRoute) << route.dump();
    EXPECT_LT(route["stuckFactor"].get<float>(), 2.0f) << route.dump();
    EXPECT_EQ(walking["ninjaSlot"], nullptr);
    EXPECT_GT(Vec(walking["steering"]["wantedVel"]).length(), 0.5f) << "walking";
    // Its tree wrote the marker, kept inside the net (it lies well inside), and
    // runs the move to it.
    EXPECT_EQ(walking["leaves"], json::array({"Action_NPC_MoveTo"}));
    bool destination = false;
    for (const json& variable : walking["blackboard"])
    {
        if (variable["name"] != "NPC_VAR_CURRENT_DESTINATION")
            continue;
        destination = true;
        EXPECT_LT(xVec3::Distance(Vec(variable["value"]), marker), 1e-4f) << variable.dump();
    }
    EXPECT_TRUE(destination) << walking["blackboard"].dump();

    // Later: standing at the marker (the run is long enough by far: about 7 units at 2 a second).
    const Fixtures::DemoRun late = RunLevel(kLate);
    ASSERT_EQ(late.exitCode, 0) << late.errors;
    EXPECT_GE(late.dump["game"]["sceneFrames"].get<int>(), 480);
    const json standing = Agent(late.dump);
    ASSERT_TRUE(standing.is_object()) << late.dump["behaviour"].dump(1);
    const xVec3 at = Vec(standing["position"]);
    EXPECT_LT(xVec3::Distance(at, marker), 0.2f) << at.x << ", " << at.y << ", " << at.z;
    const xVec3 wanted = Vec(standing["steering"]["wantedVel"]);
    EXPECT_LT(std::hypot(wanted.x, wanted.z), 0.1f) << "it stopped there";
}

// Standing at the marker, the walker's tree repeats its move-to, which now
// completes at once, once a frame: each pass's tasks are released in the next
// update, so the behaviour-tree pool never runs short and the walker keeps no
// more tasks than its tree has nodes.
TEST(DemoAgentRun, AtTheMarkerTheWalkersLoopRepeatsOnceAFrameWithoutFillingThePool)
{
    const Fixtures::DemoRun run = RunLevel(kLate);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Factory: no room"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("zBTInterpreter:"), std::string::npos) << run.errors;
    const json& behaviour = run.dump["behaviour"];
    size_t nodes = 0;
    for (const json& tree : behaviour["trees"])
    {
        if (tree["uid"] == kWalkerTree)
        {
            for (const auto& count : tree["nodes"].items())
                nodes += count.value().get<size_t>();
        }
    }
    ASSERT_GT(nodes, 0u) << behaviour["trees"].dump(1);
    bool found = false;
    for (const json& client : behaviour["clients"])
    {
        if (client["owner"] != kWalker)
            continue;
        found = true;
        EXPECT_LE(client["tasks"].size(), nodes) << client["tasks"].dump(1);
        EXPECT_EQ(client["tasks"][0]["kind"], "LoopDecorator") << "the loop still runs";
        const json state = client["tasks"][0]["state"];
        EXPECT_TRUE(state == "Running" || state == "Suspend") << client["tasks"].dump(1);
    }
    EXPECT_TRUE(found) << behaviour["clients"].dump(1);
    const json standing = Agent(run.dump);
    ASSERT_TRUE(standing.is_object());
    EXPECT_LT(xVec3::Distance(Vec(standing["position"]), MarkerPosition()), 0.2f);
}

// The dump's "npcs" section: the NPC manager made the demo's three generic
// NPCs from their records and keeps them active, the walker and the climber
// always updated and the guard within its cylinder (its template keeps it off
// the ground's pull: it has no collision); each has its body and every
// component of the generic type, a steering whether or not on a net; their
// templates and components hold factory blocks; no ninja slot is taken; no
// group.
TEST(DemoAgentRun, TheNPCsSectionShowsTheDemosNPCsActiveWithTheirParts)
{
    const Fixtures::DemoRun run = RunLevel(kEarly);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json& npcs = run.dump["npcs"];
    ASSERT_TRUE(npcs.is_object()) << run.dump.dump(1).substr(0, 2000);
    const struct
    {
        const char* uid;
        const char* lod;
        json status;
        const char* collision; // its template's
        float hitPoints;       // its combat record's, or the default 1
    } expected[] = {
        // the guard
        {"0x100000064", "Cylinder", {"alive", "present", "activated", "spawned", "flying", "loaded"}, "None", 30},
        {kWalker, "AlwaysUpdate", {"alive", "present", "activated", "spawned", "loaded"}, "CharacterProxy", 1},
        {kClimber, "AlwaysUpdate", {"alive", "present", "activated", "spawned", "loaded"}, "CharacterProxy", 1},
    };
    const json components = {"body", "logic", "steering", "perception", "combat", "quickTimeCombat", "effects"};
    // Besides these: the spawner, the swarm, the pool's two NPCs, the goo pad,
    // the goo target, the two field guards, the effects pad, the four camera
    // pads, the power-up pad, the nettle and the loose body.
    ASSERT_EQ(npcs["list"].size(), std::size(expected) + 16) << npcs.dump(1);
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.uid);
        json npc;
        for (const json& n : npcs["list"])
        {
            if (n["uid"] == e.uid)
                npc = n;
        }
        ASSERT_TRUE(npc.is_object()) << npcs.dump(1);
        EXPECT_EQ(npc["type"], "NPCGeneric");
        EXPECT_EQ(npc["status"], e.status);
        EXPECT_EQ(npc["lod"]["type"], e.lod);
        EXPECT_EQ(npc["lod"]["result"], "update") << "active and updated frame after frame";
        EXPECT_EQ(npc["components"], components);
        // Its body stands shown with its template's collision; no state plays (the
        // demo's characters have no animation set), nothing is owed and no
        // flash runs; its head tracks nothing and its jaw is still.
        const json& body = npc["body"];
        ASSERT_TRUE(body.is_object()) << npc.dump(1);
        EXPECT_EQ(body["collision"], e.collision);
        EXPECT_TRUE(body["visible"]);
        EXPECT_TRUE(body["state"].is_null());
        EXPECT_FALSE(body["queryAnimEndSet"]);
        EXPECT_EQ(body["damageFlash"], 1.0);
        EXPECT_EQ(npc["runningEffects"], json::array());
        EXPECT_EQ(npc["extraModels"], json::parse("[null, null]"));
        EXPECT_TRUE(npc["generic"]["headTrackPoint"].is_null());
        EXPECT_FALSE(npc["generic"]["jawOn"]);
        EXPECT_EQ(npc["hitPoints"], e.hitPoints);
        EXPECT_TRUE(npc["group"].is_null());
        EXPECT_EQ(npc["infoNodes"], json::array());
    }
    // Three templates, eleven components and each of the three bodies' frame
    // and drive; the spawner's and the swarm's templates, the spawner's three
    // components, the swarm's logic and steering, and the frame and drive of
    // the spawner's body, of the pool's two NPCs' and of the swarm's five
    // members' (the pool's NPCs are not yet thrown in this early); the goo
    // pad's and the goo target's templates, their bodies, logic and combat, and
    // each one's frame and drive; the field guards' templates, their bodies'
    // frames and drives and the four components of the patrol guard, which the
    // start-up camera's place keeps within its level of detail (the far guard
    // is beyond it). Then the parts every active generic NPC has besides: the
    // quick-time combat and effects of the three, the spawner, the goo pad, the
    // goo target and the patrol guard, and a steering for those not on a net
    // (the guard, the spawner, the pad and the target); and the pool's NPCs'
    // template. The effects pad has the goo pad's parts: its template, body,
    // logic and combat, frame and drive, quick-time combat, effects and steering;
    // the four camera pads, the power-up pad, the nettle and the loose body hold
    // nine each too.
    EXPECT_EQ(npcs["factoryBlocksInUse"], 20 + 23 + 12 + 10 + 14 + 4 + 2 + 9 + 7 * 9);
    ASSERT_EQ(npcs["ninjaSlots"].size(), 4u);
    for (const json& slot : npcs["ninjaSlots"])
    {
        EXPECT_TRUE(slot["attacker"].is_null());
        EXPECT_EQ(slot["queue"], json::array());
    }
    EXPECT_EQ(npcs["groups"], json::array());
}

using Colours = std::vector<std::array<uint8_t, 3>>;

// The colours of the walker's model: its character's cube wears the checker
// texture, so its pixels are the texture's two colours as the daylight kit
// lights them.
Colours WalkerColours()
{
    Colours colours;
    const char* source = std::getenv("QX_SOURCE_DIR");
    Platform::RgbaImage texture;
    std::string error;
    if (!source || !Platform::ReadPng((std::string(source) + "/Content/demo/render/checker.png").c_str(), &texture,
                                      &error))
    {
        ADD_FAILURE() << "the checker texture cannot be read: " << error;
        return colours;
    }
    for (int y = 0; y < texture.height; ++y)
    {
        for (int x = 0; x < texture.width; ++x)
        {
            const uint8_t* p = texture.At(x, y);
            const std::array<uint8_t, 3> c = {p[0], p[1], p[2]};
            if (std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        }
    }
    return colours;
}

// A square of the picture: its pixels within `half` of a centre.
struct Window
{
    int x0, y0, x1, y1;
    int Size() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

Window Around(const Fixtures::DemoPicturePoint& at, int half, const Platform::RgbaImage& picture)
{
    const int x = int(std::lround(at.x)), y = int(std::lround(at.y));
    return {std::max(0, x - half), std::max(0, y - half), std::min(picture.width - 1, x + half),
            std::min(picture.height - 1, y + half)};
}

bool IsWalkerColour(const uint8_t* p, const Colours& colours)
{
    for (const auto& c : colours)
    {
        if (Fixtures::KitLit(6).Holds(p, {c[0], c[1], c[2]}))
            return true;
    }
    return false;
}

int WalkerPixels(const Platform::RgbaImage& picture, const Window& w, const Colours& colours)
{
    int count = 0;
    for (int y = w.y0; y <= w.y1; ++y)
        for (int x = w.x0; x <= w.x1; ++x)
            count += IsWalkerColour(picture.At(x, y), colours) ? 1 : 0;
    return count;
}

int ChangedPixels(const Platform::RgbaImage& a, const Platform::RgbaImage& b, const Window& w)
{
    int count = 0;
    for (int y = w.y0; y <= w.y1; ++y)
    {
        for (int x = w.x0; x <= w.x1; ++x)
        {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24 ? 1 : 0;
        }
    }
    return count;
}

// The pictures at a frame of play while the walker is on its way (it passes
// in front of the picture's middle, clear of the other models) and at the end,
// standing at the marker (the strip's model, nearer the camera, hides the
// right part of it there): its model covers the pixels round the point where
// its dumped position lies, and those pixels change as it moves.
// The spawner throws the pool's first NPC onto its marker and the swarm's five
// members wander over their net, as the dump's objects and NPCs show.
TEST(DemoAgentRun, TheSpawnerThrowsAPooledNPCInAndTheSwarmWandersOnItsNet)
{
    const Fixtures::DemoRun run = RunLevel(900);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto find = [](const json& list, const char* uid) {
        for (const json& o : list)
        {
            if (o["uid"] == uid)
                return o;
        }
        return json();
    };
    const json& objects = run.dump["objects"];
    const json spawner = find(objects, "0x100000907");
    ASSERT_TRUE(spawner.is_object()) << objects.dump(1).substr(0, 2000);
    EXPECT_EQ(spawner["reservedNPC"], "0x0") << "the reservation went with the throw";
    EXPECT_TRUE(spawner["spawningEnabled"]);
    const json pool = find(objects, "0x100000902");
    ASSERT_TRUE(pool.is_object());
    ASSERT_EQ(pool["reservations"].size(), 2u);
    for (const json& r : pool["reservations"])
        EXPECT_FALSE(r["reserved"]) << r.dump();
    const json& npcs = run.dump["npcs"]["list"];
    EXPECT_EQ(find(npcs, "0x100000900")["status"],
              json::parse(R"(["alive", "present", "activated", "spawned", "loaded"])"))
        << "the thrown NPC is in the level";
    EXPECT_EQ(find(npcs, "0x100000901")["status"], json::parse(R"(["loaded"])")) << "the other stays in the pool";

    const json swarm = find(objects, "0x10000090C");
    ASSERT_TRUE(swarm.is_object());
    EXPECT_EQ(swarm["remainingSpawns"], 0);
    ASSERT_EQ(swarm["members"].size(), 5u);
    for (const json& m : swarm["members"])
    {
        EXPECT_EQ(m["status"], 1);
        const float x = m["pos"][0], y = m["pos"][1], z = m["pos"][2];
        EXPECT_TRUE(x >= -8.5f && x <= -3.5f && z >= -0.5f && z <= 4.5f) << m.dump() << " on or by its net";
        EXPECT_NEAR(y, -2.0f, 0.5f) << m.dump();
    }
    EXPECT_EQ(find(npcs, "0x10000090C")["components"], json::parse(R"(["logic", "steering"])"));
}

TEST(DemoAgentRun, ThePicturesShowTheWalkersModelWhereItsDumpedPositionLies)
{
    constexpr int kUnderWay = 90, kEnd = 450;
    const Fixtures::DemoSequence run = Fixtures::RunDemoSequence(kLate, {kUnderWay, kEnd}, {kUnderWay, kEnd}, {},
                                                                 Fixtures::DemoLevelViewRootPath());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto colours = WalkerColours();
    ASSERT_EQ(colours.size(), 2u);

    std::map<int, Fixtures::DemoPicturePoint> at;
    std::map<int, xVec3> position;
    for (int frame : {kUnderWay, kEnd})
    {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(run.dumps.count(frame) && run.pictures.count(frame)) << run.errors;
        const json walker = Agent(run.dumps.at(frame));
        ASSERT_TRUE(walker.is_object());
        position[frame] = Vec(walker["position"]);
        const Platform::RgbaImage& picture = run.pictures.at(frame);
        // The model's middle stands at its position, so the floor hides its
        // lower half: the window is the visible upper half (0.6 high) round
        // the point 0.3 above the position.
        at[frame] = Fixtures::ProjectIntoDemoPicture(position[frame].x, position[frame].y + 0.3f, position[frame].z,
                                                     picture);
        const int half = int(at[frame].Pixels(0.3f, picture));
        const Window window = Around(at[frame], half, picture);
        EXPECT_GE(WalkerPixels(picture, window, colours), window.Size() / 2)
            << "the walker's model round (" << at[frame].x << ", " << at[frame].y << ")";
    }
    EXPECT_GT(xVec3::Distance(position[kUnderWay], position[kEnd]), 2.0f) << "it walked on";
    const Platform::RgbaImage& early = run.pictures.at(kUnderWay);
    const Platform::RgbaImage& late = run.pictures.at(kEnd);
    const Window middle = Around(at[kUnderWay], 2, early);
    // (Where two squares of the checker meet, the texture's filter blends them.)
    EXPECT_GE(WalkerPixels(early, middle, colours), middle.Size() / 2) << "the point itself lies on the walker";
    // Where it walked by, the picture changed with it.
    const Window passed = Around(at[kUnderWay], int(at[kUnderWay].Pixels(0.5f, early)), early);
    EXPECT_GE(ChangedPixels(early, late, passed), passed.Size() / 2);
}

// The climber: its tree sends it to the "ledge goal" marker on the ledge, then
// home beside the yard's landing. Its own wall net joins the yard and the
// ledge only far round, so its routes take the level's links: up by the
// stairs, down by the one-way link off the ledge's lip. While it crosses a
// link it holds it (a firm lock, in the dump's navigation section), and lets
// it go on the far side.
constexpr uint64_t kYardSteps = 0x100000310, kLedgeSteps = 0x100000311, kLedgeLip = 0x100000312,
                   kYardLanding = 0x100000313, kLedgeGoal = 0x100000341;
constexpr const char* kStairs = "0x100000320";
constexpr const char* kLip = "0x100000321";

// The holder of a link in a dump (null when free) and whether it holds firmly.
json Holder(const json& dump, const char* link)
{
    for (const json& l : dump["navigation"]["links"])
    {
        if (l["uid"] == link)
            return l["holder"];
    }
    ADD_FAILURE() << "no link " << link;
    return nullptr;
}

bool Near(const json& point, const xVec3& at, float within = 1e-4f)
{
    return point.is_array() && xVec3::Distance(Vec(point), at) < within;
}

TEST(DemoAgentRun, TheClimberCrossesTheStairsUpAndTheLipLinkDownHoldingEachWhileItCrosses)
{
    constexpr int kClimbing = 30, kOnTheLedge = 200, kDropping = 300, kHome = 480;
    const std::vector<int> frames = {kClimbing, kOnTheLedge, kDropping, kHome};
    const Fixtures::DemoSequence run =
        Fixtures::RunDemoSequence(kLate, frames, {}, {}, Fixtures::DemoLevelViewRootPath());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (int frame : frames)
        ASSERT_TRUE(run.dumps.count(frame)) << frame << run.errors;
    const xVec3 goal = MarkerPosition(kLedgeGoal);
    const xVec3 home{5, -2, 5.3f}; // the tree's second destination, at the landing

    // Up: the route crosses the stairs, whose lock it holds, the lip's free.
    const json& climbing = run.dumps.at(kClimbing);
    const json up = Agent(climbing, kClimber);
    ASSERT_TRUE(up.is_object()) << climbing["behaviour"].dump(1);
    const json upRoute = up["route"];
    ASSERT_TRUE(upRoute.is_object()) << up.dump(1);
    EXPECT_TRUE(Near(upRoute["destination"], goal)) << upRoute.dump();
    ASSERT_EQ(upRoute["waypoints"].size(), 3u) << upRoute.dump();
    EXPECT_TRUE(Near(upRoute["waypoints"][0], MarkerPosition(kYardSteps))) << upRoute.dump();
    EXPECT_TRUE(Near(upRoute["waypoints"][1], MarkerPosition(kLedgeSteps))) << upRoute.dump();
    EXPECT_TRUE(Near(upRoute["waypoints"][2], goal)) << upRoute.dump();
    EXPECT_EQ(Holder(climbing, kStairs), kClimber);
    EXPECT_EQ(Holder(climbing, kLip), nullptr);

    // On the ledge, past the stairs: both links free.
    const json& ledge = run.dumps.at(kOnTheLedge);
    const json above = Agent(ledge, kClimber);
    ASSERT_TRUE(above.is_object());
    EXPECT_GT(Vec(above["position"]).x, 8.0f) << above.dump(1);
    EXPECT_NEAR(Vec(above["position"]).y, goal.y, 0.05f) << "on the ledge's top";
    EXPECT_EQ(Holder(ledge, kStairs), nullptr);
    EXPECT_EQ(Holder(ledge, kLip), nullptr);

    // Down: off the lip, holding its link; the stairs are free.
    const json& dropping = run.dumps.at(kDropping);
    const json down = Agent(dropping, kClimber);
    ASSERT_TRUE(down.is_object());
    const json downRoute = down["route"];
    ASSERT_TRUE(downRoute.is_object()) << down.dump(1);
    ASSERT_EQ(downRoute["waypoints"].size(), 3u) << downRoute.dump();
    EXPECT_TRUE(Near(downRoute["waypoints"][0], MarkerPosition(kLedgeLip))) << downRoute.dump();
    EXPECT_TRUE(Near(downRoute["waypoints"][1], MarkerPosition(kYardLanding))) << downRoute.dump();
    EXPECT_TRUE(Near(downRoute["waypoints"][2], home)) << downRoute.dump();
    EXPECT_LT(Vec(down["position"]).x, 8.0f) << "past the lip";
    EXPECT_EQ(Holder(dropping, kLip), kClimber);
    EXPECT_EQ(Holder(dropping, kStairs), nullptr);

    // Home: standing there, no lock held, nothing more to plan.
    const json& after = run.dumps.at(kHome);
    const json standing = Agent(after, kClimber);
    ASSERT_TRUE(standing.is_object());
    EXPECT_LT(xVec3::Distance(Vec(standing["position"]), home), 0.2f) << standing.dump(1);
    EXPECT_EQ(standing["route"], nullptr);
    EXPECT_EQ(Holder(after, kStairs), nullptr);
    EXPECT_EQ(Holder(after, kLip), nullptr);

    // The same run again gives the same dumps.
    const Fixtures::DemoSequence again =
        Fixtures::RunDemoSequence(kLate, frames, {}, {}, Fixtures::DemoLevelViewRootPath());
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    for (int frame : frames)
        EXPECT_EQ(again.dumpTexts.at(frame), run.dumpTexts.at(frame)) << "frame " << frame;
}

} // namespace DemoAgentRunTest
