// The steps of the scene's lifecycle that other subsystems fill in.
#include "Game/zSceneSteps.h"

#include "Platform/OS/OS.h"

#include <string>

// Other subsystems plug into the scene's lifecycle through these three tables of function
// pointers. All start out null, and a null step is skipped while a null query answers false. The
// name tables below serve the report, which lists whatever is still empty.
zSceneStepFn g_sceneSteps[SCENE_STEP_COUNT] = {};
zSceneQueryFn g_sceneQueries[SCENE_QUERY_COUNT] = {};
zSceneCalls g_sceneCalls = {};

// Indexed by zSceneStep, so the order must follow the enum. A name left out would still compile,
// but it shifts the later ones and leaves a null at the end.
const char* const g_sceneStepNames[SCENE_STEP_COUNT] = {
    "init collision",
    "init menu textures",
    "init systems",
    "modules prepare",
    "init world",
    "modules init",
    "init effects",
    "init loading screen",
    "init ai",
    "init actors",
    "init start",
    "init late",
    "setup presentation",
    "modules post init",
    "setup world",
    "setup players",
    "setup sound and pads",
    "modules setup",
    "setup simple objects",
    "modules post setup",
    "setup checkpoints",
    "setup sound",
    "update combat",
    "update screen adjust",
    "update interface",
    "update collectibles",
    "update animation lod",
    "update world",
    "modules timestep",
    "update triggers and lights",
    "update effects",
    "update transparency",
    "switch pads",
    "reset viewports",
    "reset effects",
    "reset players",
    "modules reset",
    "reset sound",
    "reset late",
    "exit players",
    "exit links and lights",
    "exit world",
    "modules exit",
    "exit interface",
    "modules finish",
    "exit systems",
    "exit late",
};

// Same rule as the step names: the order is that of zSceneQuery.
const char* const g_sceneQueryNames[SCENE_QUERY_COUNT] = {
    "paused",
    "cinematic moves platforms",
    "cinematic moves objects",
    "at mission start",
    "scene switching",
};

void zSceneRunStep(zSceneStep step, zScene* scene, float dt)
{
    // The step is used as an index without a range check, so it must be below SCENE_STEP_COUNT.
    if (g_sceneSteps[step])
        g_sceneSteps[step](scene, dt);
}

bool zSceneAsk(zSceneQuery query)
{
    // The && tests the pointer first, so an empty entry yields false without being called.
    return g_sceneQueries[query] && g_sceneQueries[query]();
}

void zSceneReportMissingSteps()
{
    std::string missing;
    // Puts a comma before every name but the first: "init ai" and then "paused" give "init ai,
    // paused".
    const auto add = [&missing](const char* name) { missing += missing.empty() ? name : std::string(", ") + name; };
    for (int i = 0; i < SCENE_STEP_COUNT; ++i)
    {
        if (!g_sceneSteps[i])
            add(g_sceneStepNames[i]);
    }
    for (int i = 0; i < SCENE_QUERY_COUNT; ++i)
    {
        if (!g_sceneQueries[i])
            add(g_sceneQueryNames[i]);
    }
    if (!g_sceneCalls.gameStateSwitch)
        add("game state switch");
    if (!g_sceneCalls.fadeMovie)
        add("fade movie");
    if (!g_sceneCalls.blackAndWhite)
        add("black-and-white effect");
    if (!g_sceneCalls.cullModel)
        add("models for culling");
    if (!g_sceneCalls.cullWake)
        add("physics bodies of culled objects");
    if (!g_sceneCalls.zeroKeyframedMotion)
        add("keyframed motion");
    if (!g_sceneCalls.startLoadingScreen)
        add("loading screen");
    // These three calls share one name, so a single missing one reports "players".
    if (!g_sceneCalls.playerCount || !g_sceneCalls.playerIsDead || !g_sceneCalls.placePlayer)
        add("players");
    // Nothing is printed once every entry is filled.
    if (!missing.empty())
        OSReport("qx: the scene goes on without these steps of subsystems not built yet: %s\n", missing.c_str());
}
