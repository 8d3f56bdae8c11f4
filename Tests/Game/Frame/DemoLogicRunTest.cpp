// The demo root's first level run headless and deterministic, as a user runs it:
// its logic objects come alive, set themselves up and play their events out on
// their own, and the state dump shows the outcome.
#include "Tests/fixtures/DemoRun.h"

#include "Core/x/xStrHash.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace DemoLogicRunTest {

using json = nlohmann::json;

// The state dump after a deterministic run of `frames` frames of the demo root.
// The run is the same every time (the guard's test below shows it), so the
// tests that read runs of the same length share one.
json RunDemo(int frames)
{
    static std::map<int, json> dumps;
    const auto done = dumps.find(frames);
    if (done != dumps.end())
        return done->second;
    const Fixtures::DemoRun run = Fixtures::RunDemoDeterministic(frames);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    if (run.exitCode == 0)
        dumps.emplace(frames, run.dump);
    return run.dump;
}

// The frame in which the game starts playing the boot scene (the same in every
// deterministic run): the boot loads its packs first.
int SceneStartFrame()
{
    return Fixtures::DemoSceneStartFrame();
}

// The dump `frames` frames after the boot scene's start.
json RunDemoScene(int frames)
{
    return RunDemo(SceneStartFrame() + frames);
}

// The entry of `uid` in a list of the dump, or null.
json Entry(const json& list, const char* uid)
{
    for (const json& entry : list)
    {
        if (entry["uid"] == uid)
            return entry;
    }
    return nullptr;
}

TEST(DemoLogicRun, TheTimerFiresIntoTheTemplateAndStartsTheCountdownWhoseEndReachesTheDispatcher)
{
    // The timer runs 2.5 s (150 frames) from the scene's start, and the script
    // counts down over the next 1.5 s (90 frames).
    const json dump = RunDemoScene(330);
    ASSERT_TRUE(dump.is_object());

    // Blobs of the types with create functions are live, the dispatcher's too.
    const struct
    {
        const char* uid;
        bool live;
    } handles[] = {{"0x100000010", true},    {"0x100000030", true}, {"0x100000031", true},
                   {"0x100100000031", true}, {"0x100000050", true}, {"0x100000051", true},
                   {"0x100000052", true},    {"0x100000040", true}, {"0x100000064", true},
                   {"0x100000065", true}};
    for (const auto& h : handles)
        EXPECT_EQ(Entry(dump["handles"], h.uid)["live"], h.live) << h.uid;

    // The level's nine logic objects (the guard's round counter among them), its
    // twelve navigation objects (three wall nets, the yard's and the ledge's
    // group, six markers, two links), the guard, the walker, the climber, the
    // bulk pack's persistent play counter, and the six objects of the level in
    // motion (its geometry, whose floor carries the walkers, the dropped crate,
    // the strip and its animation list, the lamp and its strobe), the
    // fifteen of the platforms (three platforms, the crate one carries, seven
    // move points and four counters), the hero's course (its geometry and its
    // platform), the animation set of the hero's player
    // pack with the hero's thirteen animation packages and its two counters
    // (puck ammunition and lives), the hero its player start places, the
    // villain's animation set and the villain its player start places, the two ledges with their grabs
    // (the wall's top and the mechanism platform's edge), the six placed
    // cameras (curve, rail, point of interest, fixed, drivable, two-player),
    // the camera tweak and the two timers that run and stop it; and the
    // spawner with its pool, the pool's two NPCs and the marker they are thrown
    // onto, and the swarm with its net; the goo pad and the goo target; the
    // two tikis (the regular one's two spawners and their nugget template with
    // them) and the hit button beside the course's start and the two explosive
    // crates behind it; in the field, the
    // two field guards, their net, their loop of three move points, the three
    // counters their links count into and their character's animation set;
    // south of the course the four camera pads, the three camera transitions,
    // the timer between two of them, the counter of their ends and the
    // course's rail camera; on the course's north strip the nettle, the candy
    // and quicksand patches and the lift; the power-up pad and its three timers;
    // the walk on the far wall's top; the loose body with its net; and the
    // triggers: the course's start phantom with its checkpoint, the
    // checkpoint's direction and the template around the phantom, the course's
    // sphere, the yard's volume with its polygon trigger and the walker's
    // entity trigger, and the four counters they count into; the ten placed
    // effect scripts of the hero's pack; and the level's effects: the lamp's
    // effect script, the platform it circles on and the light it lights, the
    // screen fade, the two fogs, the environment and the effects pad with the
    // dispatcher and the script of its black-and-white second, the sun's lens
    // flare with its size and turn curves, and the goo target's ripple
    // effect; the five
    // nuggets along the course, their counter and the health item, the
    // spawner with its template and the timer that feeds it; the hint sphere
    // at the start; the fountain beside the goo pad; the barrel west of the
    // chain crate, with the POW group inside it and the group's POW asset;
    // the fluid tiki beside the attack tiki, and the attack tiki's two
    // spawners and their nugget; the hero's three puck assets (basic,
    // power-up and buffed); the lamp's smoke puff with its fade curve and
    // the dust burst with the effect script at the effects pad that plays it;
    // the hammer in the course's south strip and the
    // spinner north of the yard, each with its animation set; the breakaway
    // platform in the course's gap; the widget screen's four boxes, its two
    // page groups with their two scripts and their timer, the button masher
    // and its counter; the sign's text box; the effects pad's dispatcher and
    // black-and-white script; the puck reflector beside the attack tiki and
    // the puck button it aims at, the projectile spawner on the first ledge
    // and its rolling bomb; the level's music cue, the mechanism platform's
    // hum and its sound mask, and the tiki's rumble effect with its sphere.
    const json& objects = dump["objects"];
    EXPECT_EQ(objects.size(), 211u) << objects.dump(1);
    const json fountain = Entry(objects, "0x10000C130");
    EXPECT_EQ(fountain["type"], "Fountain");
    EXPECT_EQ(fountain["isOn"], true) << "on from the start";
    EXPECT_EQ(fountain["fillDone"], false) << "the hero stands at the start, out of its reach";
    const json hint = Entry(objects, "0x10000C116");
    EXPECT_EQ(hint["type"], "HintSphere");
    EXPECT_EQ(hint["level"], 2) << "the hero stands at the start through both levels\n" << hint.dump();
    EXPECT_EQ(hint["repeat"], 1);
    EXPECT_EQ(hint["isFinish"], true);
    EXPECT_EQ(hint["isActive"], false);
    EXPECT_EQ(hint["playerIn"], true);
    EXPECT_EQ(Entry(objects, "0x100005001")["type"], "PlayerOG");
    EXPECT_EQ(Entry(objects, "0x100005002")["type"], "PlayerOG") << "the villain's start";
    EXPECT_EQ(Entry(objects, "0x100000064")["type"], "NPCGeneric");
    EXPECT_EQ(Entry(objects, "0x400000010")["type"], "Counter");
    const json timer = Entry(objects, "0x100000010");
    EXPECT_EQ(timer["type"], "Timer");
    EXPECT_EQ(timer["enabled"], true);
    EXPECT_EQ(timer["state"], 0) << "it ran and expired";
    EXPECT_LE(timer["secondsLeft"].get<double>(), 0.0);
    const json instance = Entry(objects, "0x100000030");
    EXPECT_EQ(instance["type"], "TemplateInst");
    EXPECT_EQ(instance["members"], json::parse(R"(["0x100000031", "0x100100000031"])"));
    for (const char* member : {"0x100000031", "0x100100000031"})
        EXPECT_EQ(Entry(objects, member)["count"], 1) << member << ": the timer's increment reached every member";

    // The script sent its three steps and, done, stopped and reset itself.
    const json script = Entry(objects, "0x100000050");
    EXPECT_EQ(script["state"], 0);
    EXPECT_EQ(script["time"], 0);
    const json counter = Entry(objects, "0x100000051");
    EXPECT_EQ(counter["count"], 0);
    EXPECT_EQ(counter["state"], 1) << "it expired";
    EXPECT_EQ(Entry(objects, "0x100000052")["lastResult"], "true");

    // Each member's "Count Is" and the conditional's "True" reached the dispatcher
    // (which has nothing to do for them): no event went astray.
    EXPECT_EQ(Entry(objects, "0x100000040")["type"], "Dispatcher");
    EXPECT_EQ(dump["events"], json::parse(R"({"toUnknownIds": 0, "toTypesNotLive": {}, "cutOff": 0})"));
}

// The yard's nets are set up in their group, its markers stand on them and its
// links are enabled: the walking link both ways, the jump from the ledge; the
// search manager, registered at boot, built their maps at the scene's set-up.
TEST(DemoLogicRun, TheYardsNetsMarkersAndLinksAreSetUp)
{
    const json dump = RunDemoScene(1);
    ASSERT_TRUE(dump.is_object());
    const json& nav = dump["navigation"];
    const json yard = Entry(nav["wallNets"], "0x100000300");
    const json ledge = Entry(nav["wallNets"], "0x100000301");
    ASSERT_TRUE(yard.is_object() && ledge.is_object()) << nav.dump();
    EXPECT_EQ(yard["triangles"], 16);
    EXPECT_EQ(yard["box"], json({0, -2.5, 0, 6, -1.5, 6}));
    EXPECT_EQ(ledge["triangles"], 2);
    EXPECT_EQ(Entry(nav["groups"], "0x100000302")["wallNets"], json({"0x100000300", "0x100000301"}));
    const struct
    {
        const char* uid;
        const char* net;
    } markers[] = {{"0x100000310", "0x100000300"}, {"0x100000311", "0x100000301"},
                   {"0x100000312", "0x100000301"}, {"0x100000313", "0x100000300"},
                   {"0x100000341", "0x100000301"}};
    for (const auto& m : markers)
        EXPECT_EQ(Entry(nav["markers"], m.uid)["wallNet"], m.net) << m.uid;
    for (const char* link : {"0x100000320", "0x100000321"})
    {
        EXPECT_EQ(Entry(nav["links"], link)["enabled"], true) << link;
        EXPECT_EQ(Entry(nav["links"], link)["holder"], nullptr) << link;
    }
    // The search manager's maps: a node per triangle linked over the shared
    // edges (the yard's ring of eight cells shares sixteen edges), and the
    // group's two nets joined both ways (up the stairs, down by the jump). The
    // climber's net (22 triangles sharing 21 edges) holds both links itself:
    // the stairs both ways, the jump from the ledge. The walker plans its
    // routes over the yard's map, the climber over its own net's.
    const struct
    {
        const char* uid;
        int nodes, links;
    } maps[] = {{"0x100000300", 16, 32}, {"0x100000301", 2, 2}, {"0x100000302", 2, 2}, {"0x100000338", 22, 45}};
    for (const auto& m : maps)
    {
        const json map = Entry(nav["maps"], m.uid);
        EXPECT_EQ(map["nodes"], m.nodes) << m.uid << " " << nav["maps"].dump();
        EXPECT_EQ(map["links"], m.links) << m.uid;
    }
    for (const json& search : nav["searches"])
    {
        EXPECT_TRUE(search["map"] == "0x100000300" || search["map"] == "0x100000338") << nav["searches"].dump();
    }
}

// The guard's records are registered with their records' sizes (checked and
// fixed), ready for the subsystems that bring them alive.
TEST(DemoLogicRun, TheGuardsRecordsAreRegistered)
{
    const json dump = RunDemoScene(1);
    ASSERT_TRUE(dump.is_object());
    const struct
    {
        const char* uid;
        const char* type;
        int size;
    } records[] = {{"0x100000060", "NPC_Perception", 8},  {"0x100000061", "CharacterAssets", 224},
                   {"0x100000062", "NPC_Combat", 28},     {"0x100000063", "NPCTemplate", 296},
                   {"0x100000064", "NPCGeneric", 432}};
    for (const auto& r : records)
    {
        const json handle = Entry(dump["handles"], r.uid);
        ASSERT_TRUE(handle.is_object()) << r.uid << " is registered";
        EXPECT_EQ(handle["typeName"], r.type) << r.uid;
        EXPECT_GE(handle["size"].get<int>(), r.size) << r.uid << " holds its record";
    }
}

TEST(DemoLogicRun, HalfwayThroughTheCountdownTheConditionalHasAnsweredFalse)
{
    const json dump = RunDemoScene(220);
    ASSERT_TRUE(dump.is_object());
    const json script = Entry(dump["objects"], "0x100000050");
    EXPECT_EQ(script["state"], 1);
    EXPECT_GT(script["time"].get<double>(), 0.5);
    EXPECT_LT(Entry(dump["objects"], "0x100000051")["count"].get<int>(), 3);
    EXPECT_GT(Entry(dump["objects"], "0x100000051")["count"].get<int>(), 0);
    EXPECT_EQ(Entry(dump["objects"], "0x100000052")["lastResult"], "false");
    EXPECT_FALSE(dump["events"]["toTypesNotLive"].contains("Dispatcher"));
}

TEST(DemoLogicRun, BeforeTheTimerExpiresItIsRunningAndNothingHasFired)
{
    const json dump = RunDemoScene(80);
    ASSERT_TRUE(dump.is_object());
    const json timer = Entry(dump["objects"], "0x100000010");
    EXPECT_EQ(timer["state"], 1) << "the scene's entry started it";
    EXPECT_GT(timer["secondsLeft"].get<double>(), 0.0);
    EXPECT_EQ(Entry(dump["objects"], "0x100000031")["count"], 0);
    EXPECT_EQ(Entry(dump["objects"], "0x100000050")["state"], 0) << "the script waits for the timer";
    EXPECT_EQ(Entry(dump["objects"], "0x100000052")["lastResult"], "none");
    EXPECT_EQ(dump["events"]["toTypesNotLive"], json::object());
}

TEST(DemoLogicRun, TheLevelsBehaviourTreesAreBuiltWhenTheSceneStarts)
{
    const json dump = RunDemoScene(1);
    ASSERT_TRUE(dump.is_object());
    const json& trees = dump["behaviour"]["trees"];
    EXPECT_EQ(Entry(trees, "0x100000090"),
              (json{{"uid", "0x100000090"},
                    {"nodes", {{"Action", 3}, {"Condition", 1}, {"Parallel", 1}, {"ProbabilitySelector", 1},
                               {"Reference", 1}, {"Sequence", 1}}},
                    {"root", "Sequence"}}));
    EXPECT_EQ(Entry(trees, "0x100000091"),
              (json{{"uid", "0x100000091"}, {"nodes", {{"Action", 1}, {"Condition", 1}, {"RandomSelector", 1}}},
                    {"root", "RandomSelector"}}));
    const json& clients = dump["behaviour"]["clients"];
    ASSERT_EQ(clients.size(), 17u) << clients.dump(1);
    std::set<std::string> owners;
    for (const json& client : clients)
        owners.insert(client["owner"].get<std::string>());
    EXPECT_EQ(owners, (std::set<std::string>{"0x100000064", "0x100000330", "0x100000334", "0x100000907",
                                             "0x10000090C", "0x100009014", "0x100009023", "0x10000A040",
                                             "0x10000A041", "0x10000F053", "0x100104030", "0x100104031",
                                             "0x100104032", "0x100104033", "0x100104113", "0x100104201",
                                             "0x100104504"}))
        << "the guard's, the walker's, the climber's, the spawner's, the swarm's, the goo pad's, the goo "
           "target's, the two field guards', the effects pad's, the four camera pads', the nettle's, the "
           "power-up pad's and the loose body's";
}

// The guard's behaviour (its template's set, tree "guard rounds"): it waits for
// the "Start" the timer sends it when it expires (2.5 s, frame 150 of the
// scene), then counts a round every 0.4 s, on its blackboard and in the level's
// round counter, until the dispatcher passes it "Stop" when the countdown ends
// (frame 240): rounds near frames 175, 200 and 225, and the next would fall
// near 250. The dispatcher's earlier "Stop"s (from the lamp post's counters at
// frame 150) reach the guard while it still waits for "Start" and change
// nothing. Then it waits for "Start" again.
struct GuardState
{
    json tasks;      // [kind, state] of each running task
    int rounds = -1; // the blackboard's "Rounds"
    int counted = -1; // the round counter's count
};

GuardState Guard(const json& dump)
{
    GuardState guard;
    json client;
    for (const json& c : dump["behaviour"]["clients"])
    {
        if (c["owner"] == "0x100000064")
            client = c;
    }
    if (!client.is_object())
    {
        ADD_FAILURE() << "the guard's client is missing: " << dump["behaviour"].dump(1);
        return guard;
    }
    guard.tasks = json::array();
    for (const json& t : client["tasks"])
        guard.tasks.push_back({t["kind"], t["state"]});
    char rounds[16];
    std::snprintf(rounds, sizeof rounds, "0x%X", xStrHash("Rounds"));
    for (const json& v : client["blackboard"])
    {
        if (v["key"] == rounds)
            guard.rounds = v["value"].get<int>();
    }
    const json counter = Entry(dump["objects"], "0x100000065");
    if (counter.is_object())
        guard.counted = counter["count"].get<int>();
    return guard;
}

TEST(DemoLogicRun, TheGuardCountsItsRoundsFromTheTimersStartToTheDispatchersStop)
{
    const Fixtures::DemoRun run = Fixtures::RunDemoDeterministic(SceneStartFrame() + 600, false, {"--verbose"});
    const json& first = run.dump;
    ASSERT_TRUE(first.is_object()) << run.errors;
    EXPECT_NE(run.errors.find("qx: user interface: not built yet, a stand-in answers for "), std::string::npos)
        << "the start-up lines name what stands in: " << run.errors;
    EXPECT_EQ(run.errors.find("generic NPCs get no combat"), std::string::npos)
        << "generic NPCs make their components: " << run.errors;
    // The guard's model is a cube without bones: its combat record names none.
    EXPECT_EQ(run.errors.find("Hit spot of object"), std::string::npos) << run.errors;
    const GuardState guard = Guard(first);
    EXPECT_EQ(guard.rounds, 3);
    EXPECT_EQ(guard.counted, 3);
    EXPECT_EQ(guard.tasks, json::parse(R"([["LoopDecorator", "Suspend"], ["Sequence", "Suspend"],
                                            ["Action", "Suspend"]])"))
        << "the event handler ended its branch and the guard waits for \"Start\" again";
    EXPECT_EQ(first["events"]["toTypesNotLive"], json::object());

    // Every run the same.
    const json second = RunDemoScene(600);
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["behaviour"], first["behaviour"]);
    EXPECT_EQ(Guard(second).counted, guard.counted);
}

TEST(DemoLogicRun, BetweenItsFirstAndSecondRoundTheGuardWaitsInItsTimeDelay)
{
    const GuardState guard = Guard(RunDemoScene(190));
    EXPECT_EQ(guard.rounds, 1);
    EXPECT_EQ(guard.counted, 1);
    EXPECT_EQ(guard.tasks, json::parse(R"([["LoopDecorator", "Suspend"], ["Sequence", "Suspend"],
                                            ["EventHandlerDecorator", "Suspend"], ["LoopDecorator", "Suspend"],
                                            ["TimeDelayDecorator", "Running"]])"));
}

// Nothing attacks at the start of the demo level: the combat system lists the
// patrol guard, whose combat record gives it an attack, and the hero and the
// villain, whose bounds it updates each frame, and no hit is dealt.
TEST(DemoLogicRun, TheCombatSectionListsTheAttackersAndNoHits)
{
    const json dump = RunDemoScene(30);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["combat"], (json{{"listed", json::array({"0x10000A040", "0x100005001", "0x100005002"})},
                                    {"boundUpdateTime", 30},
                                    {"hits", json::array()}}));
}

} // namespace DemoLogicRunTest
