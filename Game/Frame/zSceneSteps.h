// The steps of the scene's lifecycle that hand work to other subsystems, and
// the duties each step holds. A step is one place of the lifecycle where the
// scene calls out (for example the world update after the objects, or the
// players' reset); its duties are the pieces of work several subsystems do
// there, each named and owned by one subsystem, and always run in the table's
// order, whatever order they were installed in. Whether a duty of the frame's
// update runs while the game is paused or a cinematic runs is the table's
// business, not the installer's. A subsystem installs a function into each of
// its duties; a duty without one is skipped (and named once at start-up). The
// scene's own work (its lists, culling, the save state, the logic objects) is
// no duty, and a few duties are the game frame's own, filled in here.
#pragma once

#include <array>
#include <cstdint>

class xBase;
struct xVec3;
struct zScene;

enum zSceneStep
{
    // zSceneInit, stage 0.
    SCENE_STEP_INIT_COLLISION,
    // Stage 1, while the front-end menu runs.
    SCENE_STEP_INIT_MENU_TEXTURES,
    // Stage 1, the systems that start with a scene, before the game modules prepare.
    SCENE_STEP_INIT_SYSTEMS,
    SCENE_STEP_MODULES_PREPARE,
    SCENE_STEP_INIT_WORLD,
    SCENE_STEP_MODULES_INIT,
    SCENE_STEP_INIT_EFFECTS,
    // Stage 2, before each pack after the first.
    SCENE_STEP_INIT_LOADING_SCREEN,
    // Stage 2, all packs loaded.
    SCENE_STEP_INIT_AI,
    // Stage 3, after the objects are filed.
    SCENE_STEP_INIT_ACTORS,
    // Stage 3, after the update list.
    SCENE_STEP_INIT_START,
    // Stage 3, last.
    SCENE_STEP_INIT_LATE,

    // zSceneSetup.
    SCENE_STEP_SETUP_PRESENTATION,
    SCENE_STEP_MODULES_POST_INIT,
    // After the groups and culling, before the object kinds.
    SCENE_STEP_SETUP_WORLD,
    // After the object kinds.
    SCENE_STEP_SETUP_PLAYERS,
    // After the template instances.
    SCENE_STEP_SETUP_SOUND_AND_PADS,
    // After the save state is restored.
    SCENE_STEP_MODULES_SETUP,
    SCENE_STEP_SETUP_SIMPLE_OBJECTS,
    SCENE_STEP_MODULES_POST_SETUP,
    SCENE_STEP_SETUP_CHECKPOINTS,
    SCENE_STEP_SETUP_SOUND,

    // zSceneUpdate (dt in seconds).
    SCENE_STEP_UPDATE_COMBAT,
    // Only while the screen adjustment is enabled.
    SCENE_STEP_UPDATE_SCREEN_ADJUST,
    SCENE_STEP_UPDATE_INTERFACE,
    SCENE_STEP_UPDATE_COLLECTIBLES,
    // After culling.
    SCENE_STEP_UPDATE_ANIMATION_LOD,
    // After the objects of the update list.
    SCENE_STEP_UPDATE_WORLD,
    SCENE_STEP_MODULES_TIMESTEP,
    SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS,
    // After a pending scene change has moved the game state on.
    SCENE_STEP_UPDATE_EFFECTS,
    // Last.
    SCENE_STEP_UPDATE_TRANSPARENCY,

    // zSceneSwitch, unless only resetting.
    SCENE_STEP_SWITCH_PADS,

    // zSceneReset.
    SCENE_STEP_RESET_EFFECTS,
    // After the scene's save.
    SCENE_STEP_RESET_PLAYERS,
    // After the object kinds' reset.
    SCENE_STEP_MODULES_RESET,
    // After the save state is restored and culling reset.
    SCENE_STEP_RESET_SOUND,
    SCENE_STEP_RESET_LATE,

    // zSceneExit.
    SCENE_STEP_EXIT_PLAYERS,
    SCENE_STEP_EXIT_LINKS_AND_LIGHTS,
    // After the exit events and the groups' exit.
    SCENE_STEP_EXIT_WORLD,
    SCENE_STEP_MODULES_EXIT,
    // After the scene's save.
    SCENE_STEP_EXIT_INTERFACE,
    SCENE_STEP_MODULES_FINISH,
    SCENE_STEP_EXIT_SYSTEMS,
    // After the kinds' own exit.
    SCENE_STEP_EXIT_PLAYERS_AND_AI,
    // After the packs are unloaded, before the scene's first memory level goes.
    SCENE_STEP_EXIT_TRIGGERS,
    SCENE_STEP_EXIT_LATE,

    SCENE_STEP_COUNT
};

// The subsystem that owns a duty.
enum zSceneOwner : uint8_t
{
    SCENE_OWNER_GAME_FRAME,
    SCENE_OWNER_RENDER,
    SCENE_OWNER_ENTITIES,
    SCENE_OWNER_PHYSICS,
    SCENE_OWNER_ANIMATION,
    SCENE_OWNER_BEHAVIOUR_TREES,
    SCENE_OWNER_COMBAT,
    SCENE_OWNER_PLAYERS,
    SCENE_OWNER_CAMERAS,
    SCENE_OWNER_WORLD_OBJECTS,
    SCENE_OWNER_LIGHTING,
    SCENE_OWNER_EFFECTS,
    SCENE_OWNER_INTERFACE,
    SCENE_OWNER_CINEMATICS,
    SCENE_OWNER_SOUND,
    SCENE_OWNER_RUMBLE,
    SCENE_OWNER_COUNT
};

// When a duty runs. Outside the frame's update every duty runs as "always"
// (nothing is paused there).
enum zSceneDutyWhen : uint8_t
{
    SCENE_RUN_ALWAYS,
    SCENE_RUN_UNLESS_PAUSED,
    // Unless paused with no cinematic running.
    SCENE_RUN_UNLESS_PAUSED_WITHOUT_CINEMATIC,
    // Only while paused with no cinematic running.
    SCENE_RUN_PAUSED_WITHOUT_CINEMATIC,
    // Always, with 0 seconds while paused with no cinematic running.
    SCENE_RUN_ZERO_DT_PAUSED_WITHOUT_CINEMATIC,
    // Only while a cinematic runs.
    SCENE_RUN_CINEMATIC,
    // Unless paused, or when paused only while a cinematic that updates simple
    // objects runs.
    SCENE_RUN_UNLESS_PAUSED_OR_CINEMATIC_OBJECTS,
    // Only while the front-end menu runs.
    SCENE_RUN_FRONT_END,
};

// Every duty, step by step, in the order the step runs them.
enum zSceneDuty
{
    SCENE_DUTY_COLLISION_MESHES,

    SCENE_DUTY_MENU_FLASH_TEXTURES,

    SCENE_DUTY_INIT_ANIMATION_TEMP_POOLS,
    SCENE_DUTY_INIT_MODEL_POOL,
    SCENE_DUTY_INIT_BUTTON_MASHERS,
    SCENE_DUTY_INIT_TEXTBOX_LAYOUT_CACHE,
    SCENE_DUTY_INIT_PARTICLE_BATCHES_AND_DECALS,
    SCENE_DUTY_INIT_FONT_CACHE,
    SCENE_DUTY_INIT_TEXTBOX_TAGS,

    SCENE_DUTY_MODULES_PREPARE,

    SCENE_DUTY_INIT_DRIVEN_LINK_POOL,
    SCENE_DUTY_INIT_ANIMATION_EFFECTS,
    SCENE_DUTY_INIT_PHYSICS_SOUNDS,
    SCENE_DUTY_INIT_EFFECT_AND_SHAKE_SLOTS,
    SCENE_DUTY_INIT_RIBBONS,

    SCENE_DUTY_MODULES_INIT,

    SCENE_DUTY_INIT_EFFECT_SPAWN_POINTS,
    SCENE_DUTY_INIT_PLAYER_CONSTRAINER,
    SCENE_DUTY_INIT_COLLECTIBLE_INSTANCER,

    SCENE_DUTY_QUEUED_LOADING_SCREEN,

    SCENE_DUTY_BEHAVIOUR_TREE_FACTORY_AND_DEPOT,

    SCENE_DUTY_ANIMATION_POOLS,
    SCENE_DUTY_PLAYER_CONTAINER,
    SCENE_DUTY_PARTICLE_AND_EFFECT_SYSTEMS,

    SCENE_DUTY_START_LIGHT_LINKS,
    SCENE_DUTY_START_LIGHT_KIT,
    SCENE_DUTY_START_FOG,
    SCENE_DUTY_START_SHRAPNEL,
    SCENE_DUTY_START_CHECKPOINTS,
    SCENE_DUTY_START_CINEMATICS,
    SCENE_DUTY_START_PLAYER_INVENTORY,
    SCENE_DUTY_START_CAMERA_TWEAKS,
    SCENE_DUTY_START_COMBAT,

    SCENE_DUTY_START_BOMB_MANAGER,
    SCENE_DUTY_FLASH_RENDERING_IN_CINEMATICS,

    SCENE_DUTY_SETUP_HDR,
    SCENE_DUTY_SETUP_MODEL_SYSTEM,
    SCENE_DUTY_SETUP_LETTERBOX,
    SCENE_DUTY_SETUP_SCREEN_FADES,
    SCENE_DUTY_SETUP_INTERFACE_MANAGER,

    SCENE_DUTY_MODULES_POST_INIT,

    SCENE_DUTY_SETUP_MOVE_POINTS,
    SCENE_DUTY_SETUP_TRIGGER_LIST,
    SCENE_DUTY_SETUP_SOUND_MODULE,
    SCENE_DUTY_SETUP_NAMED_SOUNDS,
    SCENE_DUTY_SETUP_LIGHTS,

    SCENE_DUTY_SETUP_PLAYERS,
    SCENE_DUTY_SETUP_STORY_MOMENT,
    SCENE_DUTY_SETUP_INVENTORY_OBJECT,
    SCENE_DUTY_SETUP_VILLAIN_SHAKE,

    SCENE_DUTY_SETUP_SOUND_OCCLUSION,
    SCENE_DUTY_SETUP_PAD_MANAGER,

    SCENE_DUTY_MODULES_SETUP,

    SCENE_DUTY_SETUP_SIMPLE_OBJECTS,

    SCENE_DUTY_MODULES_POST_SETUP,

    SCENE_DUTY_SETUP_INTERFACE_HDR_OFF,
    SCENE_DUTY_SETUP_CHECKPOINTS_RESET,

    SCENE_DUTY_SETUP_SOUND_UNMUTE,
    SCENE_DUTY_SETUP_MUSIC_VOLUME,

    SCENE_DUTY_UPDATE_COMBAT_FRAME_START,

    SCENE_DUTY_UPDATE_SCREEN_ADJUST,

    SCENE_DUTY_UPDATE_CINEMATIC_SKIP,
    SCENE_DUTY_UPDATE_TEXT_BOXES,
    SCENE_DUTY_UPDATE_INTERFACE_MANAGER,
    SCENE_DUTY_UPDATE_CINEMATIC,

    SCENE_DUTY_UPDATE_FLOATING_COLLECTIBLES,

    SCENE_DUTY_UPDATE_ANIMATION_LOD,

    SCENE_DUTY_UPDATE_SIMPLE_OBJECTS,
    SCENE_DUTY_UPDATE_DRIVEN_LINKS,
    SCENE_DUTY_UPDATE_HINT_SPHERES,
    SCENE_DUTY_UPDATE_SOUND_LISTENER,

    SCENE_DUTY_MODULES_TIMESTEP,

    SCENE_DUTY_UPDATE_TRIGGER_ENTITIES,
    SCENE_DUTY_UPDATE_SCREEN_FADES,
    SCENE_DUTY_UPDATE_BUTTON_MASHERS,
    SCENE_DUTY_UPDATE_LIGHTS,
    SCENE_DUTY_UPDATE_FOG,

    SCENE_DUTY_UPDATE_PARTICLES,
    SCENE_DUTY_UPDATE_EFFECT_OBJECTS,
    SCENE_DUTY_UPDATE_SHRAPNEL,
    SCENE_DUTY_UPDATE_DECALS,
    SCENE_DUTY_UPDATE_FX,
    SCENE_DUTY_RENDER_DECALS_PAUSED,
    SCENE_DUTY_RENDER_SCREEN_FADES,

    SCENE_DUTY_UPDATE_CAMERA_TRANSPARENCY,

    SCENE_DUTY_SWITCH_RUMBLE_RESET,

    SCENE_DUTY_RESET_EFFECT_SPAWN_POINTS,
    SCENE_DUTY_RESET_ANIMATION_EFFECTS,
    SCENE_DUTY_RESET_COLLECTIBLE_INSTANCER,
    SCENE_DUTY_RESET_DECALS,
    SCENE_DUTY_RESET_PARTICLE_BATCHES,
    SCENE_DUTY_RESET_RIBBONS,
    SCENE_DUTY_RESET_SHRAPNEL,
    SCENE_DUTY_RESET_CAMERA_TWEAKS,
    SCENE_DUTY_RESET_LIGHT_KIT,
    SCENE_DUTY_RESET_BOMB_MANAGER,

    SCENE_DUTY_RESET_RUMBLE,
    SCENE_DUTY_RESET_PLAYERS,
    SCENE_DUTY_RESET_VILLAIN_SHAKE,
    SCENE_DUTY_RESET_PADS,
    SCENE_DUTY_RESET_STORY_MOMENT,
    SCENE_DUTY_RESET_VIEWPORTS,
    SCENE_DUTY_RESET_DRIVEN_LINKS,

    SCENE_DUTY_MODULES_RESET,

    SCENE_DUTY_RESET_SOUND_ASSETS,
    SCENE_DUTY_RESET_MASTER_SOUND,

    SCENE_DUTY_RESET_CHECKPOINTS,
    SCENE_DUTY_RESET_VIEWPORTS_SETUP,
    SCENE_DUTY_RESET_RUMBLE_STOP,

    SCENE_DUTY_EXIT_PLAYERS,
    SCENE_DUTY_EXIT_PADS,
    SCENE_DUTY_EXIT_RUMBLE_RESET,

    SCENE_DUTY_EXIT_DRIVEN_LINKS,
    SCENE_DUTY_EXIT_LIGHTS,

    SCENE_DUTY_EXIT_PLATFORMS,
    SCENE_DUTY_EXIT_SIMPLE_OBJECTS,
    SCENE_DUTY_EXIT_FLOATING_COLLECTIBLES,
    SCENE_DUTY_EXIT_SHRAPNEL,
    SCENE_DUTY_EXIT_RIBBONS,
    SCENE_DUTY_EXIT_EFFECT_SPAWN_POINTS,
    SCENE_DUTY_EXIT_COLLECTIBLE_INSTANCER,
    SCENE_DUTY_EXIT_BREAKAWAY_PLATFORMS,
    SCENE_DUTY_EXIT_RUBBER_BANDS,
    SCENE_DUTY_EXIT_SOUND_MODULE,

    SCENE_DUTY_MODULES_EXIT,

    SCENE_DUTY_EXIT_INTERFACE_MANAGER,

    SCENE_DUTY_MODULES_FINISH,

    SCENE_DUTY_EXIT_SOUND_MASKS,
    SCENE_DUTY_EXIT_PLAYER_RESOURCES,
    SCENE_DUTY_EXIT_DECALS,
    SCENE_DUTY_EXIT_EFFECT_SPAWNER_SOUNDS,
    SCENE_DUTY_EXIT_PARTICLES,
    SCENE_DUTY_EXIT_EFFECT_OBJECTS,
    SCENE_DUTY_EXIT_ANIMATION_SOUNDS,
    SCENE_DUTY_EXIT_LIGHT_KIT,
    SCENE_DUTY_EXIT_NAMED_SOUNDS,
    SCENE_DUTY_EXIT_SPEAKER_LISTS,

    SCENE_DUTY_EXIT_PLAYER_FRAMEWORK,
    SCENE_DUTY_EXIT_BEHAVIOUR_TREE_FACTORY,
    SCENE_DUTY_EXIT_ANIMATION_EFFECTS,
    SCENE_DUTY_EXIT_PHYSICS_SOUNDS,
    SCENE_DUTY_EXIT_SOUND_EFFECTS,

    SCENE_DUTY_EXIT_TRIGGERS,

    SCENE_DUTY_EXIT_RUMBLE_CLEAR,
    SCENE_DUTY_EXIT_PHYSICS_WORLD,
    SCENE_DUTY_EXIT_SCREEN_WARPS,

    SCENE_DUTY_COUNT
};

// A duty's work: the scene (null in the exit's last steps, when it is gone)
// and, in the frame's update, the frame's seconds.
using zSceneDutyFn = void (*)(zScene* scene, float dt);

struct zSceneDutyInfo
{
    zSceneDuty duty; // its own index (checked at compile time)
    zSceneStep step;
    zSceneOwner owner;
    zSceneDutyWhen when;
    const char* name;
};

extern const zSceneDutyInfo g_sceneDutyTable[SCENE_DUTY_COUNT];
extern const char* const g_sceneStepNames[SCENE_STEP_COUNT];
extern const char* const g_sceneOwnerNames[SCENE_OWNER_COUNT];

// Installs the owner's function into a duty. Refused with a report (false) when
// the duty has one already, belongs to another owner, or `fn` is null.
bool zSceneInstallDuty(zSceneDuty duty, zSceneOwner owner, zSceneDutyFn fn);
// Takes every duty of an owner out (its subsystem shuts down).
void zSceneRemoveDuties(zSceneOwner owner);
bool zSceneDutyInstalled(zSceneDuty duty);

// The installed functions, kept and put back whole (tests).
using zSceneDutySet = std::array<zSceneDutyFn, SCENE_DUTY_COUNT>;
zSceneDutySet zSceneSaveDuties();
void zSceneRestoreDuties(const zSceneDutySet& duties);

// Whether the frame is paused and a cinematic runs, as the frame's update read
// them at its start; outside the update nothing is paused.
struct zSceneFrame
{
    bool paused;
    bool cinematic;
};

// Runs the step's installed duties in order, each as its row says.
void zSceneRunStep(zSceneStep step, zScene* scene, float dt = 0.0f, zSceneFrame frame = {false, false});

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
    // at an arrival direction (its position and yaw, up +y); installed with the
    // player services (zPlayerServices.h).
    int (*playerCount)();
    bool (*playerIsDead)(int player);
    void (*placePlayer)(int player, xBase* direction);
};

extern zSceneCalls g_sceneCalls;

// The report at start-up: for each owner, step by step, the duties that have no
// function yet; then the queries and calls that have none (but the players',
// which the player services report).
void zSceneReportMissingSteps();
