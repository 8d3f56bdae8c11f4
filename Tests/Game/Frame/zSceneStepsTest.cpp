// The scene's steps and their duties: duties of several owners in one step run
// in the lifecycle's order whatever order they were installed in, a paused
// frame (with or without a cinematic) runs exactly the duties its rows allow, a
// second install or another owner's install is refused, the start-up line names
// every duty without a function, and the whole order of a scene's
// initialisation, set-up, reset and exit on the engine.
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/Game/Frame/SceneRunFixture.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One duty call as the recorder saw it. The name comes from the duty table, so the expected lists
// compare table names, not enum values.
struct Ran
{
    std::string name;
    float dt;
};

// Duties are plain function pointers and cannot carry state, so the recorders append to this
// shared log. It has to be cleared before each run that is compared.
std::vector<Ran> s_ran;

// A duty function is not told which duty it serves. Making the duty a template argument gives each
// one a function of its own that can look up its name.
template <int Duty>
void Record(zScene*, float dt)
{
    s_ran.push_back({g_sceneDutyTable[Duty].name, dt});
}

// Given to installs that must be refused: if one took effect, its call would show up in the log
// with the prefix 'other '.
template <int Duty>
void RecordOther(zScene*, float)
{
    s_ran.push_back({std::string("other ") + g_sceneDutyTable[Duty].name, 0.0f});
}

// Expands the sequence so that element i is the Record instance for duty i; with it a loop can
// pick a template function by a run-time index.
template <int... Duties>
constexpr std::array<zSceneDutyFn, SCENE_DUTY_COUNT> Recorders(std::integer_sequence<int, Duties...>)
{
    return {Record<Duties>...};
}
constexpr std::array<zSceneDutyFn, SCENE_DUTY_COUNT> kRecorders =
    Recorders(std::make_integer_sequence<int, SCENE_DUTY_COUNT>{});

// Installs a recorder into every duty, each by the duty's owner.
void InstallAllRecorders()
{
    // The owner is read from the duty's row, since any other owner would be refused. The duties
    // must be empty at this point because a second install of a duty is refused as well.
    for (int i = 0; i < SCENE_DUTY_COUNT; ++i)
        ASSERT_TRUE(zSceneInstallDuty(static_cast<zSceneDuty>(i), g_sceneDutyTable[i].owner, kRecorders[i]));
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const Ran& ran : s_ran)
        names.push_back(ran.name);
    return names;
}

// The query's answer. It lives outside the test because a query function has no arguments and
// cannot capture.
bool s_cinematicMovesObjects = false;

// Duties and queries are process-wide tables. Each test starts with no duty installed, and
// whatever stood there before comes back afterwards, so a test may install and replace entries
// freely.
class zSceneStepsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = zSceneSaveDuties();
        // Only this query is replaced by a test here, so only this one is kept.
        queries = g_sceneQueries[SCENE_QUERY_CINEMATIC_MOVES_OBJECTS];
        zSceneRestoreDuties({});
        s_ran.clear();
    }

    void TearDown() override
    {
        zSceneRestoreDuties(saved);
        g_sceneQueries[SCENE_QUERY_CINEMATIC_MOVES_OBJECTS] = queries;
        s_ran.clear();
    }

    zSceneDutySet saved{};
    zSceneQueryFn queries = nullptr;
};

TEST_F(zSceneStepsTest, DutiesOfTwoOwnersRunInTheLifecycleOrderWhateverTheInstallOrder)
{
    // The sound listener, then the driven links, then the simple objects: the
    // opposite of their order in the world update. Hint spheres have nothing.
    ASSERT_TRUE(zSceneInstallDuty(SCENE_DUTY_UPDATE_SOUND_LISTENER, SCENE_OWNER_SOUND,
                                  kRecorders[SCENE_DUTY_UPDATE_SOUND_LISTENER]));
    ASSERT_TRUE(zSceneInstallDuty(SCENE_DUTY_UPDATE_DRIVEN_LINKS, SCENE_OWNER_WORLD_OBJECTS,
                                  kRecorders[SCENE_DUTY_UPDATE_DRIVEN_LINKS]));
    ASSERT_TRUE(zSceneInstallDuty(SCENE_DUTY_UPDATE_SIMPLE_OBJECTS, SCENE_OWNER_ENTITIES,
                                  kRecorders[SCENE_DUTY_UPDATE_SIMPLE_OBJECTS]));
    // The recorders ignore the scene, so null will do. The two frame flags are paused and in a
    // cinematic. Hint spheres come between driven links and the listener; having no function, the
    // step passes over them.
    zSceneRunStep(SCENE_STEP_UPDATE_WORLD, nullptr, 0.25f, {false, false});
    EXPECT_EQ(Names(), (std::vector<std::string>{"simple objects", "driven links", "3D sound listener"}));
    for (const Ran& ran : s_ran)
        EXPECT_EQ(ran.dt, 0.25f) << ran.name;
}

TEST_F(zSceneStepsTest, APausedFrameSkipsExactlyTheDutiesItsRowsMark)
{
    InstallAllRecorders();
    g_sceneQueries[SCENE_QUERY_CINEMATIC_MOVES_OBJECTS] = [] { return s_cinematicMovesObjects; };
    // The names of the frame's update duties that run, and the seconds the
    // particles and effect objects get (the frame gives 0.5).
    const std::vector<std::string> running = {
        "combat frame start", "screen adjustment by pad", "text boxes", "user-interface manager",
        "floating collectibles", "model animation level of detail", "simple objects", "driven links", "hint spheres",
        "3D sound listener", "game modules' time step", "trigger entities", "screen fades", "button mashers", "lights",
        "fog", "particles", "effect objects", "shrapnel", "decals", "effect update", "screen fades drawn",
        "camera transparency ray"};
    // Pausing also adds a duty: the decals drawn while paused take the place of the ordinary
    // decals.
    const std::vector<std::string> paused = {
        "combat frame start", "screen adjustment by pad", "text boxes", "user-interface manager", "driven links",
        "3D sound listener", "game modules' time step", "button mashers", "particles", "effect objects",
        "decals drawn while paused", "screen fades drawn", "camera transparency ray"};
    // With a cinematic the ordinary decals, shrapnel and screen fades run again and the
    // paused-only decals do not. Simple objects stay out unless the query says that the cinematic
    // moves objects.
    const std::vector<std::string> pausedInCinematic = {
        "combat frame start", "screen adjustment by pad", "cinematic skip", "text boxes", "user-interface manager",
        "running cinematic", "floating collectibles", "driven links", "3D sound listener", "game modules' time step",
        "screen fades", "button mashers", "particles", "effect objects", "shrapnel", "decals", "effect update",
        "screen fades drawn", "camera transparency ray"};
    std::vector<std::string> pausedInObjectCinematic = pausedInCinematic;
    // Index 7 is 'driven links', so simple objects land just before them, as in the running list.
    pausedInObjectCinematic.insert(pausedInObjectCinematic.begin() + 7, "simple objects");
    std::vector<std::string> runningInCinematic = running;
    // Position 2 puts the skip before the text boxes. The 5 in the next insert counts this new
    // entry, which places the running cinematic after the user-interface manager.
    runningInCinematic.insert(runningInCinematic.begin() + 2, "cinematic skip");
    runningInCinematic.insert(runningInCinematic.begin() + 5, "running cinematic");

    // The plain paused row answers yes to the query and still expects no simple objects: the query
    // counts only during a cinematic. Particles and effect objects get 0 seconds in that row
    // alone.
    const struct
    {
        const char* what;
        zSceneFrame frame;
        bool cinematicMovesObjects;
        const std::vector<std::string>* expected;
        float effectSeconds;
    } cases[] = {
        {"running", {false, false}, false, &running, 0.5f},
        {"running in a cinematic", {false, true}, false, &runningInCinematic, 0.5f},
        {"paused", {true, false}, true, &paused, 0.0f},
        {"paused in a cinematic", {true, true}, false, &pausedInCinematic, 0.5f},
        {"paused in a cinematic that moves objects", {true, true}, true, &pausedInObjectCinematic, 0.5f},
    };
    for (const auto& c : cases)
    {
        s_ran.clear();
        s_cinematicMovesObjects = c.cinematicMovesObjects;
        // Walks the steps by enum value, both ends included, so the update steps have to stay next
        // to each other and in frame order in the enum.
        for (int step = SCENE_STEP_UPDATE_COMBAT; step <= SCENE_STEP_UPDATE_TRANSPARENCY; ++step)
            zSceneRunStep(static_cast<zSceneStep>(step), nullptr, 0.5f, c.frame);
        EXPECT_EQ(Names(), *c.expected) << c.what;
        for (const Ran& ran : s_ran)
        {
            // These two are held still by a zero time step and not by being skipped; the other
            // duties get the frame's 0.5 even when paused.
            const bool effect = ran.name == "particles" || ran.name == "effect objects";
            EXPECT_EQ(ran.dt, effect ? c.effectSeconds : 0.5f) << c.what << ": " << ran.name;
        }
    }
}

TEST_F(zSceneStepsTest, ASecondInstallAnotherOwnersOrNoFunctionIsRefusedWithAReport)
{
    ASSERT_TRUE(zSceneInstallDuty(SCENE_DUTY_EXIT_PHYSICS_WORLD, SCENE_OWNER_PHYSICS,
                                  kRecorders[SCENE_DUTY_EXIT_PHYSICS_WORLD]));
    // In turn: a duty that is taken, a duty of another owner, no function, and a duty number past
    // the table. The last uses RecordOther for duty 0, since the table has no row for
    // SCENE_DUTY_COUNT to name.
    const struct
    {
        zSceneDuty duty;
        zSceneOwner owner;
        zSceneDutyFn fn;
        const char* report;
    } refused[] = {
        {SCENE_DUTY_EXIT_PHYSICS_WORLD, SCENE_OWNER_PHYSICS, RecordOther<SCENE_DUTY_EXIT_PHYSICS_WORLD>,
         "the duty 'physics world made anew' of the step 'exit late' is installed already"},
        {SCENE_DUTY_EXIT_SCREEN_WARPS, SCENE_OWNER_PHYSICS, RecordOther<SCENE_DUTY_EXIT_SCREEN_WARPS>,
         "the duty 'screen warps cleared' of the step 'exit late' belongs to effects, not to physics"},
        {SCENE_DUTY_EXIT_SCREEN_WARPS, SCENE_OWNER_EFFECTS, nullptr,
         "the duty 'screen warps cleared' of the step 'exit late' given no function"},
        {SCENE_DUTY_COUNT, SCENE_OWNER_EFFECTS, RecordOther<0>, "there is no scene duty"},
    };
    for (const auto& r : refused)
    {
        // A new capture for each row, so a report from an earlier row cannot satisfy the check.
        Fixtures::ReportCapture reports;
        EXPECT_FALSE(zSceneInstallDuty(r.duty, r.owner, r.fn)) << r.report;
        EXPECT_NE(reports.text.find(r.report), std::string::npos) << reports.text;
    }
    // The first install stands; the refused ones left nothing behind.
    zSceneRunStep(SCENE_STEP_EXIT_LATE, nullptr);
    // RecordOther would have added 'other ' to the name. The step's rumble and screen-warp duties
    // have no function and leave no trace.
    EXPECT_EQ(Names(), (std::vector<std::string>{"physics world made anew"}));
    EXPECT_FALSE(zSceneDutyInstalled(SCENE_DUTY_EXIT_SCREEN_WARPS));
}

TEST_F(zSceneStepsTest, RemovingAnOwnersDutiesLeavesTheOthers)
{
    InstallAllRecorders();
    // Takes out the owner's duties in every step, not just the one run next.
    zSceneRemoveDuties(SCENE_OWNER_PHYSICS);
    zSceneRunStep(SCENE_STEP_EXIT_LATE, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"rumble cleared", "screen warps cleared"}));
    // The owner can install again once its duties are out.
    EXPECT_TRUE(zSceneInstallDuty(SCENE_DUTY_EXIT_PHYSICS_WORLD, SCENE_OWNER_PHYSICS,
                                  kRecorders[SCENE_DUTY_EXIT_PHYSICS_WORLD]));
}

TEST_F(zSceneStepsTest, TheStartUpLineNamesEachMissingDutyWithItsStepAndOwner)
{
    InstallAllRecorders();
    zSceneRemoveDuties(SCENE_OWNER_PHYSICS);
    zSceneRemoveDuties(SCENE_OWNER_RUMBLE);
    {
        Fixtures::ReportCapture reports;
        zSceneReportMissingSteps();
        // One line per owner, with step and duty as pairs in lifecycle order. A name may return
        // under several steps: 'rumble reset' is three separate duties.
        const std::string expected =
            "qx: the scene goes on without these duties of physics (not built yet): init collision: environment "
            "collision meshes; init world: physics sound memory; update transparency: camera transparency ray; exit "
            "players and ai: physics sounds freed; exit late: physics world made anew\n"
            "qx: the scene goes on without these duties of rumble (not built yet): switch pads: rumble reset; reset "
            "players: rumble reset; reset late: rumble stopped; exit players: rumble reset; exit late: rumble "
            "cleared\n";
        EXPECT_NE(reports.text.find(expected), std::string::npos) << reports.text;
    }
    // Emptied first, because InstallAllRecorders would fail on the duties that are still
    // installed.
    zSceneRestoreDuties({});
    InstallAllRecorders();
    Fixtures::ReportCapture reports;
    zSceneReportMissingSteps();
    EXPECT_EQ(reports.text.find("duties"), std::string::npos) << reports.text;
}

// The whole order on the engine: a scene of one pack is initialised, set up,
// reset and left with a recorder in every duty.
class zSceneStepsRunTest : public Fixtures::SceneRun
{
};

TEST_F(zSceneStepsRunTest, InitSetupResetAndExitRunEveryDutyInTheLifecycleOrder)
{
    StartWith({Fixtures::ScenePack("TS01.VO", {Fixtures::SceneObject(0x76, "Counter", {{"Value", 5}})})});
    // Emptied once the engine is up, so that duties installed by then cannot block the recorders.
    zSceneRestoreDuties({});
    s_ran.clear();
    InstallAllRecorders();

    // Entering runs both initialisation and set-up, so the log holds the two lists end to end.
    ASSERT_TRUE(EnterScene("TS01")) << Reports();
    const std::vector<std::string> init = {
        "environment collision meshes",
        // Stage 1 (the front-end menu does not run, so no Flash textures).
        "animation temporary pools", "model pool", "button mashers", "text-box layout cache",
        "particle batches and decals", "game font cache", "text-box tags", "game modules' scene prepare",
        "driven-link pool", "animation effect instances", "physics sound memory", "effect and shake slots", "ribbons",
        "game modules' scene init", "effect spawn points", "player constrainer", "collectible instancer",
        // Stage 2 (one pack: no loading screen between packs).
        "behaviour-tree factory and depot",
        // Stage 3.
        "animation pools by NPC count", "player container", "particle and effect-object systems", "light links",
        "light kit", "fog", "shrapnel", "checkpoints", "cinematics", "player inventory", "camera tweaks", "combat",
        "bomb manager", "Flash rendering in cinematic scenes"};
    const std::vector<std::string> setup = {
        "HDR settings", "model system", "letterbox", "screen fades", "user-interface manager",
        "game modules' scene post-init", "move-point networks", "trigger list", "sound module", "named sounds",
        "lights", "players' scene set-up", "story moment", "inventory scene object", "villain-shake manager",
        "sound occlusion", "pad manager", "game modules' scene set-up", "simple-object manager",
        "game modules' scene post-set-up", "interface HDR off", "checkpoints' scene reset", "start-of-level unmute",
        "music volume"};
    std::vector<std::string> expected = init;
    expected.insert(expected.end(), setup.begin(), setup.end());
    EXPECT_EQ(Names(), expected);

    s_ran.clear();
    // The scene stays loaded between the two: the reset works on the scene entered above, and the
    // exit below leaves that same scene.
    zSceneReset();
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "effect spawn points", "animation effect instances", "collectible instancer", "decals",
                           "particle batches", "ribbons", "shrapnel", "camera tweaks", "light kit", "bomb manager",
                           "rumble reset", "players' reset", "villain-shake target", "pads", "story moment",
                           "viewports", "driven links", "game modules' scene reset", "sound assets re-fixed",
                           "master sound unpaused", "checkpoints' scene reset", "viewports' scene set-up",
                           "rumble stopped"}));

    s_ran.clear();
    zSceneExit(0);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{
                  "players' scene exit", "pads' scene exit", "rumble reset", "driven links cleared", "lights",
                  "platforms", "simple objects", "floating collectibles", "shrapnel", "ribbons", "effect spawn points",
                  "collectible instancer", "breakaway platforms", "rubber bands", "sound module",
                  "game modules' scene exit", "user-interface manager", "game modules' scene finish", "sound masks",
                  "player resources", "decals", "sound-asset effect spawners", "particles", "effect objects",
                  "animation sounds", "light kit unapplied", "named sounds", "speaker lists", "players",
                  "behaviour-tree factory", "animation effect instances freed", "physics sounds freed",
                  "sound effects", "trigger scene exit", "rumble cleared", "physics world made anew",
                  "screen warps cleared"}));
    // Outside the frame's update the steps are run without a time, and the duties then get zero.
    for (const Ran& ran : s_ran)
        EXPECT_EQ(ran.dt, 0.0f) << ran.name;
}

} // namespace
