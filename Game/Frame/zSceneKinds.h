// The object kinds as the scene treats them, in one place: the set-up of each
// kind in the scene's fixed order, the per-frame update of each updating type
// with what it does while the game is paused, and the kinds that the scene's
// reset and exit handle themselves. A kind whose subsystem is not built yet has
// its entry with no function: its objects are filed into the scene's lists (when
// they are live) and nothing more happens to them.
#pragma once

#include <cstddef>
#include <cstdint>

class xBase;
struct zScene;

class xSerial;
struct xScene;

// The set-up (or reset, or scene exit) of one object.
using zSceneKindFn = void (*)(xBase* object, zScene* scene);
// The per-frame update of one object (dt in seconds).
using zSceneUpdateFn = void (*)(xBase* object, xScene* scene, float dt);
// An object's state into or out of the save state.
using zSceneSaveFn = void (*)(xBase* object, xSerial* serial);

struct zSceneSetupKind
{
    uint32_t type; // type index
    const char* operation;
    zSceneKindFn setup; // null until the kind's subsystem exists
};

// What an updating type does while the game is paused.
enum zScenePausedRule : uint8_t
{
    SCENE_PAUSED_SKIP,               // not updated
    SCENE_PAUSED_UPDATE,             // updated as usual
    SCENE_PAUSED_TIMER,              // updated when the timer runs in pause
    SCENE_PAUSED_SCRIPT,             // updated when the script runs while paused (or in a cinematic)
    SCENE_PAUSED_CINEMATIC_PLATFORMS, // updated while a cinematic that moves platforms runs
    SCENE_PAUSED_ZERO_DT,            // updated with 0 seconds unless a cinematic runs
};

// A kind that the scene's reset or exit handles itself (a null function: it
// does nothing, or its subsystem is not built yet).
struct zSceneObjectKind
{
    uint32_t type;
    zSceneKindFn operation;
};

// How the save state carries a kind's persistent objects.
struct zSceneSaveKind
{
    uint32_t type;
    zSceneSaveFn save;
    zSceneSaveFn load;
};

struct zSceneUpdateKind
{
    uint32_t type;
    zSceneUpdateFn update; // null: the type has no update of its own (or its subsystem is not built)
    zScenePausedRule paused;
    bool zeroKeyframedMotion; // its physics body's keyframed motion is zeroed first (even when paused)
};

constexpr int kSceneSetupKindCount = 49;
constexpr int kSceneUpdateTypeCount = 81;
constexpr int kSceneResetKindCount = 8;
constexpr int kSceneExitKindCount = 4;

// Step 8 of the set-up, in order.
extern zSceneSetupKind g_sceneSetupKinds[kSceneSetupKindCount];
// The updating types in table order: only objects of these exact types are on
// the update list.
extern zSceneUpdateKind g_sceneUpdateKinds[kSceneUpdateTypeCount];
// Step 5 of the set-up: groups, before every other kind.
extern zSceneSetupKind g_sceneGroupSetupKind;
// After the kinds and the players: effect spawners (259, 260), floating
// collectibles (109), then template instances (196).
constexpr int kSceneLateSetupKindCount = 4;
extern zSceneSetupKind g_sceneLateSetupKinds[kSceneLateSetupKindCount];

// Reset by the scene itself rather than by a forced "Reset" event.
extern zSceneObjectKind g_sceneResetKinds[kSceneResetKindCount];
// Given their scene exit after the scene's save.
extern zSceneObjectKind g_sceneExitKinds[kSceneExitKindCount];

// The row of `type` in one of the tables of kinds (to install its functions);
// null when the table has none.
template <class Kind, size_t N>
Kind* zSceneKindRow(Kind (&kinds)[N], uint32_t type)
{
    for (Kind& kind : kinds)
    {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

// The update entry of a type, or null when the type does not update.
const zSceneUpdateKind* zSceneFindUpdateKind(uint32_t type);
// The reset entry of a type, or null when the type is reset by event.
const zSceneObjectKind* zSceneFindResetKind(uint32_t type);
// How objects of a type are saved; null for a type the save state does not
// carry (NPCs and most kinds).
const zSceneSaveKind* zSceneFindSaveKind(uint32_t type);
// The writer and reader of a kind whose subsystem comes later (platforms,
// simple objects, floating collectibles, tikis). Refused with a report (false)
// for a kind the save state does not carry, one that has its functions already,
// or a null function. The removal puts the kind back as built.
bool zSceneInstallSaveKind(uint32_t type, zSceneSaveFn save, zSceneSaveFn load);
void zSceneRemoveSaveKind(uint32_t type);
