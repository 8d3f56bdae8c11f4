// The steps of the scene's lifecycle, their duties and who owns each.
#include "Game/Frame/zSceneSteps.h"

#include "Core/x/xGameServices.h"
#include "Engine/System/StandInReport.h"
#include "Platform/OS/OS.h"

#include <string>

// Runs the scene's lifecycle as a fixed sequence of steps, each a run of consecutive rows in a
// duty table, and calls the functions that subsystems have installed for those rows. An owner
// fills a slot through zSceneInstallDuty, which checks the claim against the table; zSceneRunStep
// then walks the step's rows in order and lets each row's condition decide whether the function
// runs and with how many seconds. Slots, queries and calls all start empty, and an empty duty or
// query is passed over, so the scene can run with subsystems absent. zSceneReportMissingSteps
// names what is still empty at the moment it is called.
zSceneQueryFn g_sceneQueries[SCENE_QUERY_COUNT] = {};
// The code here only tests seven of these pointers for null, in zSceneReportMissingSteps. It has
// no wrapper like zSceneAsk for them, so a caller has to check a pointer before using it.
zSceneCalls g_sceneCalls = {};

// Each row gives the duty, its step, the one owner allowed to install it, the condition under
// which it runs, and a name for reports. Row order is execution order: within a step the functions
// are called from top to bottom, so moving a row changes behaviour. A new duty needs its enum
// value and its row at the same index, next to the other duties of its step. Names need not be
// unique: "rumble reset" stands in three steps, and each of those duties has its own slot and
// needs its own install.
constexpr zSceneDutyInfo g_sceneDutyTable[SCENE_DUTY_COUNT] = {
    {SCENE_DUTY_COLLISION_MESHES, SCENE_STEP_INIT_COLLISION, SCENE_OWNER_PHYSICS, SCENE_RUN_ALWAYS, "environment collision meshes"},
    {SCENE_DUTY_MENU_FLASH_TEXTURES, SCENE_STEP_INIT_MENU_TEXTURES, SCENE_OWNER_INTERFACE, SCENE_RUN_FRONT_END, "front-end Flash textures"},
    {SCENE_DUTY_INIT_ANIMATION_TEMP_POOLS, SCENE_STEP_INIT_SYSTEMS, SCENE_OWNER_ANIMATION, SCENE_RUN_ALWAYS, "animation temporary pools"},
    {SCENE_DUTY_INIT_MODEL_POOL, SCENE_STEP_INIT_SYSTEMS, SCENE_OWNER_RENDER, SCENE_RUN_ALWAYS, "model pool"},
    {SCENE_DUTY_INIT_BUTTON_MASHERS, SCENE_STEP_INIT_SYSTEMS, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "button mashers"},
    {SCENE_DUTY_INIT_TEXTBOX_LAYOUT_CACHE, SCENE_STEP_INIT_SYSTEMS, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "text-box layout cache"},
    {SCENE_DUTY_INIT_PARTICLE_BATCHES_AND_DECALS, SCENE_STEP_INIT_SYSTEMS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "particle batches and decals"},
    {SCENE_DUTY_INIT_FONT_CACHE, SCENE_STEP_INIT_SYSTEMS, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "game font cache"},
    {SCENE_DUTY_INIT_TEXTBOX_TAGS, SCENE_STEP_INIT_SYSTEMS, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "text-box tags"},
    {SCENE_DUTY_MODULES_PREPARE, SCENE_STEP_MODULES_PREPARE, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' scene prepare"},
    {SCENE_DUTY_INIT_DRIVEN_LINK_POOL, SCENE_STEP_INIT_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "driven-link pool"},
    {SCENE_DUTY_INIT_ANIMATION_EFFECTS, SCENE_STEP_INIT_WORLD, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "animation effect instances"},
    {SCENE_DUTY_INIT_PHYSICS_SOUNDS, SCENE_STEP_INIT_WORLD, SCENE_OWNER_PHYSICS, SCENE_RUN_ALWAYS, "physics sound memory"},
    {SCENE_DUTY_INIT_EFFECT_AND_SHAKE_SLOTS, SCENE_STEP_INIT_WORLD, SCENE_OWNER_ENTITIES, SCENE_RUN_ALWAYS, "effect and shake slots"},
    {SCENE_DUTY_INIT_RIBBONS, SCENE_STEP_INIT_WORLD, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "ribbons"},
    {SCENE_DUTY_MODULES_INIT, SCENE_STEP_MODULES_INIT, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' scene init"},
    {SCENE_DUTY_INIT_EFFECT_SPAWN_POINTS, SCENE_STEP_INIT_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "effect spawn points"},
    {SCENE_DUTY_INIT_PLAYER_CONSTRAINER, SCENE_STEP_INIT_EFFECTS, SCENE_OWNER_CAMERAS, SCENE_RUN_ALWAYS, "player constrainer"},
    {SCENE_DUTY_INIT_COLLECTIBLE_INSTANCER, SCENE_STEP_INIT_EFFECTS, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "collectible instancer"},
    {SCENE_DUTY_QUEUED_LOADING_SCREEN, SCENE_STEP_INIT_LOADING_SCREEN, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "queued loading screen"},
    {SCENE_DUTY_BEHAVIOUR_TREE_FACTORY_AND_DEPOT, SCENE_STEP_INIT_AI, SCENE_OWNER_BEHAVIOUR_TREES, SCENE_RUN_ALWAYS, "behaviour-tree factory and depot"},
    {SCENE_DUTY_ANIMATION_POOLS, SCENE_STEP_INIT_ACTORS, SCENE_OWNER_ANIMATION, SCENE_RUN_ALWAYS, "animation pools by NPC count"},
    {SCENE_DUTY_PLAYER_CONTAINER, SCENE_STEP_INIT_ACTORS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "player container"},
    {SCENE_DUTY_PARTICLE_AND_EFFECT_SYSTEMS, SCENE_STEP_INIT_ACTORS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "particle and effect-object systems"},
    {SCENE_DUTY_START_LIGHT_LINKS, SCENE_STEP_INIT_START, SCENE_OWNER_LIGHTING, SCENE_RUN_ALWAYS, "light links"},
    {SCENE_DUTY_START_LIGHT_KIT, SCENE_STEP_INIT_START, SCENE_OWNER_LIGHTING, SCENE_RUN_ALWAYS, "light kit"},
    {SCENE_DUTY_START_FOG, SCENE_STEP_INIT_START, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "fog"},
    {SCENE_DUTY_START_SHRAPNEL, SCENE_STEP_INIT_START, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "shrapnel"},
    {SCENE_DUTY_START_CHECKPOINTS, SCENE_STEP_INIT_START, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "checkpoints"},
    {SCENE_DUTY_START_CINEMATICS, SCENE_STEP_INIT_START, SCENE_OWNER_CINEMATICS, SCENE_RUN_ALWAYS, "cinematics"},
    {SCENE_DUTY_START_PLAYER_INVENTORY, SCENE_STEP_INIT_START, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "player inventory"},
    {SCENE_DUTY_START_CAMERA_TWEAKS, SCENE_STEP_INIT_START, SCENE_OWNER_CAMERAS, SCENE_RUN_ALWAYS, "camera tweaks"},
    {SCENE_DUTY_START_COMBAT, SCENE_STEP_INIT_START, SCENE_OWNER_COMBAT, SCENE_RUN_ALWAYS, "combat"},
    {SCENE_DUTY_START_BOMB_MANAGER, SCENE_STEP_INIT_LATE, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "bomb manager"},
    {SCENE_DUTY_FLASH_RENDERING_IN_CINEMATICS, SCENE_STEP_INIT_LATE, SCENE_OWNER_RENDER, SCENE_RUN_ALWAYS, "Flash rendering in cinematic scenes"},
    {SCENE_DUTY_SETUP_HDR, SCENE_STEP_SETUP_PRESENTATION, SCENE_OWNER_RENDER, SCENE_RUN_ALWAYS, "HDR settings"},
    {SCENE_DUTY_SETUP_MODEL_SYSTEM, SCENE_STEP_SETUP_PRESENTATION, SCENE_OWNER_RENDER, SCENE_RUN_ALWAYS, "model system"},
    {SCENE_DUTY_SETUP_LETTERBOX, SCENE_STEP_SETUP_PRESENTATION, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "letterbox"},
    {SCENE_DUTY_SETUP_SCREEN_FADES, SCENE_STEP_SETUP_PRESENTATION, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "screen fades"},
    {SCENE_DUTY_SETUP_INTERFACE_MANAGER, SCENE_STEP_SETUP_PRESENTATION, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "user-interface manager"},
    {SCENE_DUTY_MODULES_POST_INIT, SCENE_STEP_MODULES_POST_INIT, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' scene post-init"},
    {SCENE_DUTY_SETUP_MOVE_POINTS, SCENE_STEP_SETUP_WORLD, SCENE_OWNER_ENTITIES, SCENE_RUN_ALWAYS, "move-point networks"},
    {SCENE_DUTY_SETUP_TRIGGER_LIST, SCENE_STEP_SETUP_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "trigger list"},
    {SCENE_DUTY_SETUP_SOUND_MODULE, SCENE_STEP_SETUP_WORLD, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "sound module"},
    {SCENE_DUTY_SETUP_NAMED_SOUNDS, SCENE_STEP_SETUP_WORLD, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "named sounds"},
    {SCENE_DUTY_SETUP_LIGHTS, SCENE_STEP_SETUP_WORLD, SCENE_OWNER_LIGHTING, SCENE_RUN_ALWAYS, "lights"},
    {SCENE_DUTY_SETUP_PLAYERS, SCENE_STEP_SETUP_PLAYERS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "players' scene set-up"},
    {SCENE_DUTY_SETUP_STORY_MOMENT, SCENE_STEP_SETUP_PLAYERS, SCENE_OWNER_CINEMATICS, SCENE_RUN_ALWAYS, "story moment"},
    {SCENE_DUTY_SETUP_INVENTORY_OBJECT, SCENE_STEP_SETUP_PLAYERS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "inventory scene object"},
    {SCENE_DUTY_SETUP_VILLAIN_SHAKE, SCENE_STEP_SETUP_PLAYERS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "villain-shake manager"},
    {SCENE_DUTY_SETUP_SOUND_OCCLUSION, SCENE_STEP_SETUP_SOUND_AND_PADS, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "sound occlusion"},
    {SCENE_DUTY_SETUP_PAD_MANAGER, SCENE_STEP_SETUP_SOUND_AND_PADS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "pad manager"},
    {SCENE_DUTY_MODULES_SETUP, SCENE_STEP_MODULES_SETUP, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' scene set-up"},
    {SCENE_DUTY_SETUP_SIMPLE_OBJECTS, SCENE_STEP_SETUP_SIMPLE_OBJECTS, SCENE_OWNER_ENTITIES, SCENE_RUN_ALWAYS, "simple-object manager"},
    {SCENE_DUTY_MODULES_POST_SETUP, SCENE_STEP_MODULES_POST_SETUP, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' scene post-set-up"},
    {SCENE_DUTY_SETUP_INTERFACE_HDR_OFF, SCENE_STEP_SETUP_CHECKPOINTS, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "interface HDR off"},
    {SCENE_DUTY_SETUP_CHECKPOINTS_RESET, SCENE_STEP_SETUP_CHECKPOINTS, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "checkpoints' scene reset"},
    {SCENE_DUTY_SETUP_SOUND_UNMUTE, SCENE_STEP_SETUP_SOUND, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "start-of-level unmute"},
    {SCENE_DUTY_SETUP_MUSIC_VOLUME, SCENE_STEP_SETUP_SOUND, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "music volume"},
    {SCENE_DUTY_UPDATE_COMBAT_FRAME_START, SCENE_STEP_UPDATE_COMBAT, SCENE_OWNER_COMBAT, SCENE_RUN_ALWAYS, "combat frame start"},
    {SCENE_DUTY_UPDATE_SCREEN_ADJUST, SCENE_STEP_UPDATE_SCREEN_ADJUST, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "screen adjustment by pad"},
    {SCENE_DUTY_UPDATE_CINEMATIC_SKIP, SCENE_STEP_UPDATE_INTERFACE, SCENE_OWNER_CINEMATICS, SCENE_RUN_CINEMATIC, "cinematic skip"},
    {SCENE_DUTY_UPDATE_TEXT_BOXES, SCENE_STEP_UPDATE_INTERFACE, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "text boxes"},
    {SCENE_DUTY_UPDATE_INTERFACE_MANAGER, SCENE_STEP_UPDATE_INTERFACE, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "user-interface manager"},
    {SCENE_DUTY_UPDATE_CINEMATIC, SCENE_STEP_UPDATE_INTERFACE, SCENE_OWNER_CINEMATICS, SCENE_RUN_CINEMATIC, "running cinematic"},
    {SCENE_DUTY_UPDATE_FLOATING_COLLECTIBLES, SCENE_STEP_UPDATE_COLLECTIBLES, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_UNLESS_PAUSED_WITHOUT_CINEMATIC, "floating collectibles"},
    {SCENE_DUTY_UPDATE_ANIMATION_LOD, SCENE_STEP_UPDATE_ANIMATION_LOD, SCENE_OWNER_RENDER, SCENE_RUN_UNLESS_PAUSED, "model animation level of detail"},
    {SCENE_DUTY_UPDATE_SIMPLE_OBJECTS, SCENE_STEP_UPDATE_WORLD, SCENE_OWNER_ENTITIES, SCENE_RUN_UNLESS_PAUSED_OR_CINEMATIC_OBJECTS, "simple objects"},
    {SCENE_DUTY_UPDATE_DRIVEN_LINKS, SCENE_STEP_UPDATE_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "driven links"},
    {SCENE_DUTY_UPDATE_HINT_SPHERES, SCENE_STEP_UPDATE_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_UNLESS_PAUSED, "hint spheres"},
    {SCENE_DUTY_UPDATE_SOUND_LISTENER, SCENE_STEP_UPDATE_WORLD, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "3D sound listener"},
    {SCENE_DUTY_MODULES_TIMESTEP, SCENE_STEP_MODULES_TIMESTEP, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' time step"},
    {SCENE_DUTY_UPDATE_TRIGGER_ENTITIES, SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_UNLESS_PAUSED, "trigger entities"},
    {SCENE_DUTY_UPDATE_SCREEN_FADES, SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS, SCENE_OWNER_EFFECTS, SCENE_RUN_UNLESS_PAUSED_WITHOUT_CINEMATIC, "screen fades"},
    {SCENE_DUTY_UPDATE_BUTTON_MASHERS, SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "button mashers"},
    {SCENE_DUTY_UPDATE_LIGHTS, SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS, SCENE_OWNER_LIGHTING, SCENE_RUN_UNLESS_PAUSED, "lights"},
    {SCENE_DUTY_UPDATE_FOG, SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS, SCENE_OWNER_EFFECTS, SCENE_RUN_UNLESS_PAUSED, "fog"},
    {SCENE_DUTY_UPDATE_PARTICLES, SCENE_STEP_UPDATE_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ZERO_DT_PAUSED_WITHOUT_CINEMATIC, "particles"},
    {SCENE_DUTY_UPDATE_EFFECT_OBJECTS, SCENE_STEP_UPDATE_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ZERO_DT_PAUSED_WITHOUT_CINEMATIC, "effect objects"},
    {SCENE_DUTY_UPDATE_SHRAPNEL, SCENE_STEP_UPDATE_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_UNLESS_PAUSED_WITHOUT_CINEMATIC, "shrapnel"},
    {SCENE_DUTY_UPDATE_DECALS, SCENE_STEP_UPDATE_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_UNLESS_PAUSED_WITHOUT_CINEMATIC, "decals"},
    {SCENE_DUTY_UPDATE_FX, SCENE_STEP_UPDATE_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_UNLESS_PAUSED_WITHOUT_CINEMATIC, "effect update"},
    {SCENE_DUTY_RENDER_DECALS_PAUSED, SCENE_STEP_UPDATE_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_PAUSED_WITHOUT_CINEMATIC, "decals drawn while paused"},
    {SCENE_DUTY_RENDER_SCREEN_FADES, SCENE_STEP_UPDATE_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "screen fades drawn"},
    {SCENE_DUTY_UPDATE_CAMERA_TRANSPARENCY, SCENE_STEP_UPDATE_TRANSPARENCY, SCENE_OWNER_PHYSICS, SCENE_RUN_ALWAYS, "camera transparency ray"},
    {SCENE_DUTY_SWITCH_RUMBLE_RESET, SCENE_STEP_SWITCH_PADS, SCENE_OWNER_RUMBLE, SCENE_RUN_ALWAYS, "rumble reset"},
    {SCENE_DUTY_RESET_EFFECT_SPAWN_POINTS, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "effect spawn points"},
    {SCENE_DUTY_RESET_ANIMATION_EFFECTS, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "animation effect instances"},
    {SCENE_DUTY_RESET_COLLECTIBLE_INSTANCER, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "collectible instancer"},
    {SCENE_DUTY_RESET_DECALS, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "decals"},
    {SCENE_DUTY_RESET_PARTICLE_BATCHES, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "particle batches"},
    {SCENE_DUTY_RESET_RIBBONS, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "ribbons"},
    {SCENE_DUTY_RESET_SHRAPNEL, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "shrapnel"},
    {SCENE_DUTY_RESET_CAMERA_TWEAKS, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_CAMERAS, SCENE_RUN_ALWAYS, "camera tweaks"},
    {SCENE_DUTY_RESET_LIGHT_KIT, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_LIGHTING, SCENE_RUN_ALWAYS, "light kit"},
    {SCENE_DUTY_RESET_BOMB_MANAGER, SCENE_STEP_RESET_EFFECTS, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "bomb manager"},
    {SCENE_DUTY_RESET_RUMBLE, SCENE_STEP_RESET_PLAYERS, SCENE_OWNER_RUMBLE, SCENE_RUN_ALWAYS, "rumble reset"},
    {SCENE_DUTY_RESET_PLAYERS, SCENE_STEP_RESET_PLAYERS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "players' reset"},
    {SCENE_DUTY_RESET_VILLAIN_SHAKE, SCENE_STEP_RESET_PLAYERS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "villain-shake target"},
    {SCENE_DUTY_RESET_PADS, SCENE_STEP_RESET_PLAYERS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "pads"},
    {SCENE_DUTY_RESET_STORY_MOMENT, SCENE_STEP_RESET_PLAYERS, SCENE_OWNER_CINEMATICS, SCENE_RUN_ALWAYS, "story moment"},
    {SCENE_DUTY_RESET_VIEWPORTS, SCENE_STEP_RESET_PLAYERS, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "viewports"},
    {SCENE_DUTY_RESET_DRIVEN_LINKS, SCENE_STEP_RESET_PLAYERS, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "driven links"},
    {SCENE_DUTY_MODULES_RESET, SCENE_STEP_MODULES_RESET, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' scene reset"},
    {SCENE_DUTY_RESET_SOUND_ASSETS, SCENE_STEP_RESET_SOUND, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "sound assets re-fixed"},
    {SCENE_DUTY_RESET_MASTER_SOUND, SCENE_STEP_RESET_SOUND, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "master sound unpaused"},
    {SCENE_DUTY_RESET_CHECKPOINTS, SCENE_STEP_RESET_LATE, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "checkpoints' scene reset"},
    {SCENE_DUTY_RESET_VIEWPORTS_SETUP, SCENE_STEP_RESET_LATE, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "viewports' scene set-up"},
    {SCENE_DUTY_RESET_RUMBLE_STOP, SCENE_STEP_RESET_LATE, SCENE_OWNER_RUMBLE, SCENE_RUN_ALWAYS, "rumble stopped"},
    {SCENE_DUTY_EXIT_PLAYERS, SCENE_STEP_EXIT_PLAYERS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "players' scene exit"},
    {SCENE_DUTY_EXIT_PADS, SCENE_STEP_EXIT_PLAYERS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "pads' scene exit"},
    {SCENE_DUTY_EXIT_RUMBLE_RESET, SCENE_STEP_EXIT_PLAYERS, SCENE_OWNER_RUMBLE, SCENE_RUN_ALWAYS, "rumble reset"},
    {SCENE_DUTY_EXIT_DRIVEN_LINKS, SCENE_STEP_EXIT_LINKS_AND_LIGHTS, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "driven links cleared"},
    {SCENE_DUTY_EXIT_LIGHTS, SCENE_STEP_EXIT_LINKS_AND_LIGHTS, SCENE_OWNER_LIGHTING, SCENE_RUN_ALWAYS, "lights"},
    {SCENE_DUTY_EXIT_PLATFORMS, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "platforms"},
    {SCENE_DUTY_EXIT_SIMPLE_OBJECTS, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_ENTITIES, SCENE_RUN_ALWAYS, "simple objects"},
    {SCENE_DUTY_EXIT_FLOATING_COLLECTIBLES, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "floating collectibles"},
    {SCENE_DUTY_EXIT_SHRAPNEL, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "shrapnel"},
    {SCENE_DUTY_EXIT_RIBBONS, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "ribbons"},
    {SCENE_DUTY_EXIT_EFFECT_SPAWN_POINTS, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "effect spawn points"},
    {SCENE_DUTY_EXIT_COLLECTIBLE_INSTANCER, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "collectible instancer"},
    {SCENE_DUTY_EXIT_BREAKAWAY_PLATFORMS, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "breakaway platforms"},
    {SCENE_DUTY_EXIT_RUBBER_BANDS, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "rubber bands"},
    {SCENE_DUTY_EXIT_SOUND_MODULE, SCENE_STEP_EXIT_WORLD, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "sound module"},
    {SCENE_DUTY_MODULES_EXIT, SCENE_STEP_MODULES_EXIT, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' scene exit"},
    {SCENE_DUTY_EXIT_INTERFACE_MANAGER, SCENE_STEP_EXIT_INTERFACE, SCENE_OWNER_INTERFACE, SCENE_RUN_ALWAYS, "user-interface manager"},
    {SCENE_DUTY_MODULES_FINISH, SCENE_STEP_MODULES_FINISH, SCENE_OWNER_GAME_FRAME, SCENE_RUN_ALWAYS, "game modules' scene finish"},
    {SCENE_DUTY_EXIT_SOUND_MASKS, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "sound masks"},
    {SCENE_DUTY_EXIT_PLAYER_RESOURCES, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "player resources"},
    {SCENE_DUTY_EXIT_DECALS, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "decals"},
    {SCENE_DUTY_EXIT_EFFECT_SPAWNER_SOUNDS, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "sound-asset effect spawners"},
    {SCENE_DUTY_EXIT_PARTICLES, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "particles"},
    {SCENE_DUTY_EXIT_EFFECT_OBJECTS, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "effect objects"},
    {SCENE_DUTY_EXIT_ANIMATION_SOUNDS, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_ANIMATION, SCENE_RUN_ALWAYS, "animation sounds"},
    {SCENE_DUTY_EXIT_LIGHT_KIT, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_LIGHTING, SCENE_RUN_ALWAYS, "light kit unapplied"},
    {SCENE_DUTY_EXIT_NAMED_SOUNDS, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "named sounds"},
    {SCENE_DUTY_EXIT_SPEAKER_LISTS, SCENE_STEP_EXIT_SYSTEMS, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "speaker lists"},
    {SCENE_DUTY_EXIT_PLAYER_FRAMEWORK, SCENE_STEP_EXIT_PLAYERS_AND_AI, SCENE_OWNER_PLAYERS, SCENE_RUN_ALWAYS, "players"},
    {SCENE_DUTY_EXIT_BEHAVIOUR_TREE_FACTORY, SCENE_STEP_EXIT_PLAYERS_AND_AI, SCENE_OWNER_BEHAVIOUR_TREES, SCENE_RUN_ALWAYS, "behaviour-tree factory"},
    {SCENE_DUTY_EXIT_ANIMATION_EFFECTS, SCENE_STEP_EXIT_PLAYERS_AND_AI, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "animation effect instances freed"},
    {SCENE_DUTY_EXIT_PHYSICS_SOUNDS, SCENE_STEP_EXIT_PLAYERS_AND_AI, SCENE_OWNER_PHYSICS, SCENE_RUN_ALWAYS, "physics sounds freed"},
    {SCENE_DUTY_EXIT_SOUND_EFFECTS, SCENE_STEP_EXIT_PLAYERS_AND_AI, SCENE_OWNER_SOUND, SCENE_RUN_ALWAYS, "sound effects"},
    {SCENE_DUTY_EXIT_TRIGGERS, SCENE_STEP_EXIT_TRIGGERS, SCENE_OWNER_WORLD_OBJECTS, SCENE_RUN_ALWAYS, "trigger scene exit"},
    {SCENE_DUTY_EXIT_RUMBLE_CLEAR, SCENE_STEP_EXIT_LATE, SCENE_OWNER_RUMBLE, SCENE_RUN_ALWAYS, "rumble cleared"},
    {SCENE_DUTY_EXIT_PHYSICS_WORLD, SCENE_STEP_EXIT_LATE, SCENE_OWNER_PHYSICS, SCENE_RUN_ALWAYS, "physics world made anew"},
    {SCENE_DUTY_EXIT_SCREEN_WARPS, SCENE_STEP_EXIT_LATE, SCENE_OWNER_EFFECTS, SCENE_RUN_ALWAYS, "screen warps cleared"},
};

// Looked up by step value, so the order must follow the step enum; no compile-time check compares
// the two. A step added to the enum without a name here leaves a null at the end of the array,
// which zSceneReportMissingSteps would then append to a string.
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
    "exit players and ai",
    "exit triggers",
    "exit late",
};

// Looked up by owner value and printed in the refusal of a wrong owner and in the report of empty
// duties. An owner added here also needs its entry in kSceneOwnerStandInNames, which is indexed
// the same way.
const char* const g_sceneOwnerNames[SCENE_OWNER_COUNT] = {
    "game frame", "render",      "entities", "physics",   "animation", "behaviour trees",
    "combat",     "players",     "cameras",  "world objects", "lighting", "effects",
    "user interface", "cinematics", "sound", "rumble",
};

// Parallel to g_sceneQueries: entry i names the query in slot i. The text appears only when that
// slot is empty at the time of the report.
const char* const g_sceneQueryNames[SCENE_QUERY_COUNT] = {
    "paused",
    "cinematic moves platforms",
    "cinematic moves objects",
    "at mission start",
    "scene switching",
};

namespace {

// Each row sits at its duty's index, the steps follow one another in the
// lifecycle's order and every step holds at least one duty.
constexpr bool zSceneDutyTableOrdered()
{
    // Holds the step of the previous row, so each row is compared with its neighbour and one pass
    // is enough to check the whole order.
    int step = 0;
    for (int i = 0; i < SCENE_DUTY_COUNT; ++i)
    {
        // If the table has fewer rows than there are duties, the remaining elements are
        // zero-initialised. Their null name makes the check below fail, so a forgotten row stops
        // the build.
        const zSceneDutyInfo& row = g_sceneDutyTable[i];
        // The index test matters because s_duties and the table share one index: with a row out of
        // place, an install would be checked against another duty's owner and run under another
        // duty's condition. The step may stay the same or rise by one. If the rows ran through
        // steps 0, 2, 1, the last of them would fall in no step's range and its function would
        // never be called.
        if (row.duty != i || row.step < step || row.step > step + 1 || !row.name)
            return false;
        step = row.step;
    }
    // Ending on the last step shows that the table does not stop early and leave the final steps
    // without duties.
    return step == SCENE_STEP_COUNT - 1;
}
// Evaluated while compiling, so a misplaced row is a build error and not a duty that silently runs
// at the wrong time. The range computation below relies on this order and does not test it again.
static_assert(zSceneDutyTableOrdered(), "the duty table is out of order");

// The first duty of each step, and one past the last step's.
constexpr std::array<int, SCENE_STEP_COUNT + 1> zSceneStepStarts()
{
    // One entry more than there are steps, so that the end of step s can be read as starts[s + 1]
    // for the last step too, without a special case.
    std::array<int, SCENE_STEP_COUNT + 1> starts{};
    // Carried across the steps and never set back: each step starts where the one before it ended,
    // which works only because the rows are sorted by step.
    int duty = 0;
    for (int step = 0; step < SCENE_STEP_COUNT; ++step)
    {
        // Written before the rows of the step are counted. For example, the first two steps hold
        // one duty each and "init systems" holds seven, so the entries begin 0, 1, 2, 9.
        starts[step] = duty;
        // The bound is tested before the row is read. In the last step the index reaches
        // SCENE_DUTY_COUNT, and reading the table there would be out of range, which a constant
        // expression does not allow.
        while (duty < SCENE_DUTY_COUNT && g_sceneDutyTable[duty].step == step)
            ++duty;
    }
    // Closes the last step's range. With the order asserted above this equals SCENE_DUTY_COUNT.
    starts[SCENE_STEP_COUNT] = duty;
    return starts;
}
// Computed at compile time from the table, so adding or moving a row needs no second list of
// ranges to be kept in step.
constexpr std::array<int, SCENE_STEP_COUNT + 1> kStepStarts = zSceneStepStarts();

// The installed function of each duty, at the duty's own index; null means that nobody has
// installed it. Installing, removing, restoring and running all work on this one set, with no
// locking here.
zSceneDutySet s_duties = {};

// Whether a duty runs in this frame, and with which seconds.
bool zSceneDutyRuns(zSceneDutyWhen when, zSceneFrame frame, float& dt)
{
    // A pause during a cinematic does not count as held still. With paused and cinematic both
    // true, the plain "unless paused" duties stop, while those marked "unless paused without
    // cinematic" go on, so the screen fades keep updating but the lights do not.
    const bool heldStill = frame.paused && !frame.cinematic;
    // Only the zero-seconds case writes to dt; in the other cases the caller's value stays as it
    // was passed in.
    switch (when)
    {
    case SCENE_RUN_ALWAYS:
        return true;
    case SCENE_RUN_UNLESS_PAUSED:
        return !frame.paused;
    case SCENE_RUN_UNLESS_PAUSED_WITHOUT_CINEMATIC:
        // Skips the duty only in a pause without a cinematic. The floating collectibles, for
        // instance, update in normal play and in a paused cinematic.
        return !heldStill;
    case SCENE_RUN_PAUSED_WITHOUT_CINEMATIC:
        // The exact opposite of the case above, so two duties can share the work. "Decals" updates
        // them while the scene moves and "decals drawn while paused" takes over while it is held
        // still; the two never run in the same frame.
        return heldStill;
    case SCENE_RUN_ZERO_DT_PAUSED_WITHOUT_CINEMATIC:
        // The function is still called while the scene is held still, but with no time passing.
        // That suits work which has to be done each frame even when nothing may advance; skipping
        // the call would drop that work as well.
        if (heldStill)
            dt = 0.0f;
        return true;
    case SCENE_RUN_CINEMATIC:
        return frame.cinematic;
    case SCENE_RUN_UNLESS_PAUSED_OR_CINEMATIC_OBJECTS:
        // The query is put only when the game is paused and a cinematic is running; in the other
        // cases the answer is already settled. If the query is not installed zSceneAsk gives
        // false, so the simple objects then stand still during a paused cinematic.
        return !frame.paused || (frame.cinematic && zSceneAsk(SCENE_QUERY_CINEMATIC_MOVES_OBJECTS));
    case SCENE_RUN_FRONT_END:
        // Depends on the front end alone. The pause and cinematic flags of the frame play no part,
        // and the answer is asked for each time the step runs.
        return zFrontEndMenuRunning();
    }
    // Reached only by a value outside the listed conditions. A condition added to the enum without
    // a case here would keep its duties from running.
    return false;
}

} // namespace

// Fills one slot, or leaves the set untouched and returns false with a report that says why. The
// tests run from the index to the owner, the function and the slot, and the first that fails
// decides the message: a wrong owner passing a null function is told about the ownership.
bool zSceneInstallDuty(zSceneDuty duty, zSceneOwner owner, zSceneDutyFn fn)
{
    // Has to come first, since the table and the slots are indexed with this value right after it.
    if (duty < 0 || duty >= SCENE_DUTY_COUNT)
    {
        OSReport("zSceneInstallDuty: there is no scene duty %d\n", static_cast<int>(duty));
        return false;
    }
    const zSceneDutyInfo& row = g_sceneDutyTable[duty];
    // Reported beside the duty's name because the name alone can be ambiguous: "light kit" is a
    // duty of both "init start" and "reset effects".
    const char* step = g_sceneStepNames[row.step];
    // The owner is compared because zSceneRemoveDuties clears slots by the owner in the table. A
    // function installed by someone else would be cleared with the wrong subsystem and left behind
    // when its real provider shuts down.
    if (owner != row.owner)
    {
        // The owner passed in may be past the end of the name table, so it is compared with the
        // count before the lookup and printed as "nobody" otherwise. The row's own owner comes
        // from the table and needs no such test.
        OSReport("zSceneInstallDuty: the duty '%s' of the step '%s' belongs to %s, not to %s; refused\n", row.name,
                 step, g_sceneOwnerNames[row.owner], owner < SCENE_OWNER_COUNT ? g_sceneOwnerNames[owner] : "nobody");
        return false;
    }
    // Null is the mark of an empty slot, so accepting it would return true for a duty that
    // zSceneDutyInstalled still calls missing. Emptying slots is left to zSceneRemoveDuties.
    if (!fn)
    {
        OSReport("zSceneInstallDuty: the duty '%s' of the step '%s' given no function; refused\n", row.name, step);
        return false;
    }
    // The first install wins, even when the same function is given twice. To replace a function
    // the owner has to remove its duties first, and that empties all of its slots, so it must then
    // install the others again.
    if (s_duties[duty])
    {
        OSReport("zSceneInstallDuty: the duty '%s' of the step '%s' is installed already; the second install is "
                 "refused\n",
                 row.name, step);
        return false;
    }
    s_duties[duty] = fn;
    return true;
}

// Removes everything one owner has installed, whatever the step. Calling it for an owner with
// nothing installed changes nothing, and afterwards the owner may install again.
void zSceneRemoveDuties(zSceneOwner owner)
{
    // Walks the whole table because an owner's duties are scattered over the steps; the sound
    // duties, for example, lie between set-up and exit with other owners' rows among them.
    for (int i = 0; i < SCENE_DUTY_COUNT; ++i)
    {
        if (g_sceneDutyTable[i].owner == owner)
            s_duties[i] = nullptr;
    }
}

bool zSceneDutyInstalled(zSceneDuty duty)
{
    // The range tests stand before the lookup, so a value that is no duty gives false and does not
    // read outside the set.
    return duty >= 0 && duty < SCENE_DUTY_COUNT && s_duties[duty];
}

// Returned by value, so installs and removals made afterwards do not alter what the caller holds.
// Meant to be handed back to zSceneRestoreDuties.
zSceneDutySet zSceneSaveDuties()
{
    return s_duties;
}

// Replaces the whole set, empty slots included: a duty installed after the set was saved is gone
// again. The owner, null and double-install checks of zSceneInstallDuty are not applied here, so
// the set should be one that zSceneSaveDuties returned.
void zSceneRestoreDuties(const zSceneDutySet& duties)
{
    s_duties = duties;
}

// The step must be below SCENE_STEP_COUNT, as it indexes the range table unchecked. In "update
// effects" with the game paused and no cinematic, particles and effect objects are called with 0
// seconds, shrapnel, decals and the effect update are skipped, the paused decals are drawn, and
// the screen fades are drawn with the full dt.
void zSceneRunStep(zSceneStep step, zScene* scene, float dt, zSceneFrame frame)
{
    // The end of a step is the start of the next one; the extra last entry of kStepStarts serves
    // the final step.
    for (int i = kStepStarts[step]; i < kStepStarts[step + 1]; ++i)
    {
        // Read from the set anew for each row, so a duty installed or removed by an earlier
        // function of the same step already counts for the rows after it.
        const zSceneDutyFn fn = s_duties[i];
        // A fresh copy for each duty. The condition may set it to zero, and with a shared variable
        // that zero would carry over to all later duties of the step.
        float seconds = dt;
        // The slot is tested first, so the condition of an empty duty is not evaluated and no
        // query is put on its behalf. The scene pointer goes to the function as it came, without a
        // test.
        if (fn && zSceneDutyRuns(g_sceneDutyTable[i].when, frame, seconds))
            fn(scene, seconds);
    }
}

bool zSceneAsk(zSceneQuery query)
{
    // A query without a function answers no, so the code that asks needs no null check of its own.
    // The index is not tested and must be below SCENE_QUERY_COUNT.
    return g_sceneQueries[query] && g_sceneQueries[query]();
}

// The short names of the owners' subsystems in the one-line report of what is
// not built: the renderer's duties left out are screen effects and Flash
// drawing, the physics' the environment's collision meshes.
const char* const kSceneOwnerStandInNames[SCENE_OWNER_COUNT] = {
    "game frame", "screen effects, Flash player", "entities", "collision meshes", "animation", "behaviour trees",
    "combat",     "players",     "cameras",  "world objects", "lighting", "effects",
    "user interface", "cinematics", "sound", "rumble",
};

// Looks at the slots as they are now, so it is useful only after the subsystems have made their
// installs; a duty filled later would still have been named as missing. It changes no slot.
void zSceneReportMissingSteps()
{
    // One line an owner (a line of every owner would pass the report's length):
    // "step: duty, duty; step: duty" for its duties without a function.
    for (int owner = 0; owner < SCENE_OWNER_COUNT; ++owner)
    {
        std::string duties;
        // No step has this value, so the first missing duty of an owner is certain to open with
        // its step's name.
        int lastStep = -1;
        // Rows are visited in lifecycle order, so an owner's missing duties of one step come one
        // after the other, even where rows of other owners lie between them. Comparing with the
        // last step is therefore enough to group them.
        for (int i = 0; i < SCENE_DUTY_COUNT; ++i)
        {
            const zSceneDutyInfo& row = g_sceneDutyTable[i];
            if (s_duties[i] || row.owner != owner)
                continue;
            // A new step opens with its name, preceded by "; " unless it is the first. With none
            // of its duties installed, the animation owner's text reads "init systems: animation
            // temporary pools; init actors: animation pools by NPC count; exit systems: animation
            // sounds". A further duty of the same step only gets a comma, as in "init start: light
            // links, light kit".
            if (row.step != lastStep)
                duties += std::string(duties.empty() ? "" : "; ") + g_sceneStepNames[row.step] + ": ";
            else
                duties += ", ";
            duties += row.name;
            // Set only for duties that were written, so installed duties and other owners' rows do
            // not break up a group.
            lastStep = row.step;
        }
        if (!duties.empty())
            System::ReportStandIn(kSceneOwnerStandInNames[owner],
                                  "qx: the scene goes on without these duties of %s (not built yet): %s\n",
                                  g_sceneOwnerNames[owner], duties.c_str());
    }
    // Queries and calls have no owner in these tables, so their names are gathered into a single
    // line for all subsystems.
    std::string others;
    // Puts the comma before each name but the first, so the list needs no trimming at the end.
    const auto add = [&others](const char* name) { others += others.empty() ? name : std::string(", ") + name; };
    for (int i = 0; i < SCENE_QUERY_COUNT; ++i)
    {
        if (!g_sceneQueries[i])
            add(g_sceneQueryNames[i]);
    }
    // The calls are separate named members and not an array, so each is tested by hand. A call
    // added to zSceneCalls appears in the report only if a test for it is added here.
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
    // Nothing is reported once the queries and the calls tested above are all in place. The line
    // is filed under an empty name because it belongs to no single owner.
    if (!others.empty())
        System::ReportStandIn("",
                              "qx: the scene goes on without these queries and calls of subsystems not built yet: "
                              "%s\n",
                              others.c_str());
}
