// The steps of the scene's lifecycle that belong to other subsystems (players,
// cameras and viewports, world objects, effects, lighting, the user interface,
// sound, physics, combat, the game modules and the game frame), each in the
// place of the lifecycle where the scene makes it. A step is a function its
// subsystem installs in g_sceneSteps; until then it is null and the scene goes
// on without it. The scene's own work (its lists, culling, the save state, the
// logic objects) is not a step.
#pragma once

#include <cstdint>

class xBase;
struct xVec3;
struct zScene;

enum zSceneStep
{
    // zSceneInit, stage 0: the environment's collision meshes cleared.
    SCENE_STEP_INIT_COLLISION,
    // Stage 1: the front end's Flash textures when the menu runs.
    SCENE_STEP_INIT_MENU_TEXTURES,
    // Stage 1, before the game modules prepare: the animation and model pools,
    // button mashers, text-box caches and tags, particle batches, decals, fonts.
    SCENE_STEP_INIT_SYSTEMS,
    // The game modules' ScenePrepare.
    SCENE_STEP_MODULES_PREPARE,
    // Driven links, animation effects, physics sounds, effect and shake slots, ribbons.
    SCENE_STEP_INIT_WORLD,
    // The game modules' SceneInit.
    SCENE_STEP_MODULES_INIT,
    // Effect spawn points, the player constrainer, the collectible instancer.
    SCENE_STEP_INIT_EFFECTS,
    // Stage 2: a queued replacement loading screen is started.
    SCENE_STEP_INIT_LOADING_SCREEN,
    // Stage 2, all packs loaded: the behaviour-tree factory and depot.
    SCENE_STEP_INIT_AI,
    // Stage 3, after the objects are filed: animation pools by the NPC count,
    // the player container cut to the scene's players, particles entered.
    SCENE_STEP_INIT_ACTORS,
    // Stage 3, after the update list: light links, the light kit, the scene start
    // of fog, shrapnel, checkpoints, cinematics, the inventory, camera tweaks and
    // combat.
    SCENE_STEP_INIT_START,
    // Stage 3, last: the bomb manager's scene start and the Flash-rendering switch.
    SCENE_STEP_INIT_LATE,

    // zSceneSetup, first: HDR settings, the model system, the letterbox, screen
    // fades, the user-interface manager.
    SCENE_STEP_SETUP_PRESENTATION,
    // The game modules' ScenePostInit.
    SCENE_STEP_MODULES_POST_INIT,
    // Move-point networks, the trigger list, the sound module, named sounds, lights.
    SCENE_STEP_SETUP_WORLD,
    // After the object kinds: each player's SceneSetup, the story moment, the
    // inventory's scene object, the villain-shake manager.
    SCENE_STEP_SETUP_PLAYERS,
    // After the template instances: sound occlusion and the pad manager.
    SCENE_STEP_SETUP_SOUND_AND_PADS,
    // The game modules' SceneSetup.
    SCENE_STEP_MODULES_SETUP,
    // The simple-object manager.
    SCENE_STEP_SETUP_SIMPLE_OBJECTS,
    // The game modules' ScenePostSetup.
    SCENE_STEP_MODULES_POST_SETUP,
    // The UI manager's HDR off, the checkpoints' scene reset.
    SCENE_STEP_SETUP_CHECKPOINTS,
    // Last: the sound module's unmute and the music volume.
    SCENE_STEP_SETUP_SOUND,

    // zSceneUpdate (dt is the frame's seconds; see zSceneStepPaused): the combat
    // frame start.
    SCENE_STEP_UPDATE_COMBAT,
    // The screen adjustment by pad (only while enabled).
    SCENE_STEP_UPDATE_SCREEN_ADJUST,
    // Skipping a cinematic, text boxes, the user-interface manager, the running
    // cinematic's time step.
    SCENE_STEP_UPDATE_INTERFACE,
    // Floating collectibles.
    SCENE_STEP_UPDATE_COLLECTIBLES,
    // The model animation level of detail (unless paused).
    SCENE_STEP_UPDATE_ANIMATION_LOD,
    // After the objects: simple objects, driven links, hint spheres, the 3D
    // sound listener.
    SCENE_STEP_UPDATE_WORLD,
    // The game modules' time step.
    SCENE_STEP_MODULES_TIMESTEP,
    // Trigger entities, screen fades, button mashers, lights and fog.
    SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS,
    // Particles, effect objects, shrapnel, decals and xFXUpdate; decal and fade
    // rendering.
    SCENE_STEP_UPDATE_EFFECTS,
    // The camera-transparency ray.
    SCENE_STEP_UPDATE_TRANSPARENCY,

    // zSceneSwitch, unless only resetting: the rumble reset and, when another
    // scene comes (dt 1), the number of pads that were active.
    SCENE_STEP_SWITCH_PADS,
    // zSceneSwitch within the scene: the viewports reset.
    SCENE_STEP_RESET_VIEWPORTS,

    // zSceneReset, first: effect resets, the light kit, the bomb manager.
    SCENE_STEP_RESET_EFFECTS,
    // Rumble, the players, the villain shake, pads, story moment, viewports,
    // driven links.
    SCENE_STEP_RESET_PLAYERS,
    // The game modules' SceneReset.
    SCENE_STEP_MODULES_RESET,
    // Sound assets re-fixed, master sound unpaused.
    SCENE_STEP_RESET_SOUND,
    // Last: checkpoints, the viewports' set-up, rumble stopped.
    SCENE_STEP_RESET_LATE,

    // zSceneExit, first: each player's SceneExit, the pads, rumble.
    SCENE_STEP_EXIT_PLAYERS,
    // Driven links cleared, the lights' scene exit.
    SCENE_STEP_EXIT_LINKS_AND_LIGHTS,
    // The scene exit of platforms, simple objects, floating collectibles,
    // shrapnel, ribbons, effect spawn points, the collectible instancer,
    // breakaway platforms, rubber bands and the sound module.
    SCENE_STEP_EXIT_WORLD,
    // The game modules' SceneExit.
    SCENE_STEP_MODULES_EXIT,
    // After the save: the UI manager's exit.
    SCENE_STEP_EXIT_INTERFACE,
    // The game modules' SceneFinish (in reverse order).
    SCENE_STEP_MODULES_FINISH,
    // Sound masks, player resources, decals, effect spawners' sounds, particles,
    // effect objects, animation sounds, the light kit, named sounds, speaker
    // lists, players, the behaviour-tree factory, animation effects and physics
    // sounds.
    SCENE_STEP_EXIT_SYSTEMS,
    // Last: trigger scene exit, rumble cleared, the physics world made anew,
    // screen warps cleared.
    SCENE_STEP_EXIT_LATE,

    SCENE_STEP_COUNT
};

// A step's function: the scene and, in the update, the frame's seconds.
using zSceneStepFn = void (*)(zScene* scene, float dt);

extern zSceneStepFn g_sceneSteps[SCENE_STEP_COUNT];
extern const char* const g_sceneStepNames[SCENE_STEP_COUNT];

// Runs the step's function when one is installed.
void zSceneRunStep(zSceneStep step, zScene* scene, float dt = 0.0f);

// What the lifecycle asks of other subsystems; false while a query has no
// function (nothing is paused, no cinematic runs).
enum zSceneQuery
{
    SCENE_QUERY_PAUSED,                   // the game is paused (the game frame)
    SCENE_QUERY_CINEMATIC_MOVES_PLATFORMS, // the running cinematic updates platforms
    SCENE_QUERY_CINEMATIC_MOVES_OBJECTS,  // the running cinematic updates simple objects
    SCENE_QUERY_AT_MISSION_START,         // a checkpoint is active and it is the mission start
    SCENE_QUERY_SCENE_SWITCHING,          // the game state machine is switching scenes
    SCENE_QUERY_COUNT
};

using zSceneQueryFn = bool (*)();

extern zSceneQueryFn g_sceneQueries[SCENE_QUERY_COUNT];
extern const char* const g_sceneQueryNames[SCENE_QUERY_COUNT];

bool zSceneAsk(zSceneQuery query);

// The calls with arguments; null until their subsystems install them.
struct zSceneCalls
{
    // The game state machine's switch (8: to the next scene, 10: to the menu).
    void (*gameStateSwitch)(int state);
    // The scene-fade widget's movie: animateIn covers the screen (with a master
    // sound fade-out when withSound), otherwise it uncovers it (with a fade-in).
    void (*fadeMovie)(xBase* widget, bool animateIn, bool withSound);
    // The renderer's black-and-white effect and its amount (0 to 1).
    void (*blackAndWhite)(bool on, float amount);
    // The object's model for update culling: false without a model that has a
    // prototype; otherwise its position and, when asked and its model article
    // is valid, its squared cull distance from its level of detail (0: none).
    bool (*cullModel)(xBase* object, xVec3* position, float* distanceSquared);
    // An object woken (true) or put to sleep by culling: its physics body's
    // motion follows.
    void (*cullWake)(xBase* object, bool active);
    // The physics body's keyframed motion zeroed before the object's update.
    void (*zeroKeyframedMotion)(xBase* object);
    // The loading screen between two scenes (zSceneStartLoadingScreen).
    void (*startLoadingScreen)(uint32_t fromScene, uint32_t toScene);
    // The scene's players: their number, whether one is dead, and placing one
    // at an arrival direction (its position and yaw, up +y).
    int (*playerCount)();
    bool (*playerIsDead)(int player);
    void (*placePlayer)(int player, xBase* direction);
};

extern zSceneCalls g_sceneCalls;

// One report at start-up naming the steps, queries and calls that have no
// function yet.
void zSceneReportMissingSteps();
