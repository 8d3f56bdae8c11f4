// The game's services that the older engine's core calls, declared here and
// defined by the game (Game/), so that the core's code never includes the
// game: event delivery between objects, the scene's look-ups, the game state
// and mode, the cinematic and movie that may be running, the user interface's
// input switches, the Flash movies and the questions about players.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath2.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Events.h"
#include "Shared/Assets/BigEndian.h"

#include <cstdint>

// --- Event delivery ---------------------------------------------------------------
//
// Parameter records are read where they lie. Every delivery knows how many bytes
// can be read at its record: for a record stored in an asset, the rest of that
// asset's blob; for one the program makes, its size (the forms without a size are
// for records the program makes and whose readers read what they hold). Readers
// take values through zEntEventParam, which refuses what lies beyond.

// The size of a parameter record whose readers are trusted to read what it holds.
constexpr uint32_t kEventParamsUnchecked = 0xFFFFFFFF;

// Delivers `event` to `to`: "Enable" sets the enabled bit first; the callback runs
// when the object is enabled, the event is forced or it is the debug reset, and
// after it the collision events set an entity's collision-event value; then,
// while the object is (still) enabled, its links fire, then those of each
// enclosing template; "Disable" clears the enabled bit last. Nothing for a null
// receiver. Deliveries nested deeper than 64, or more than 16,384 within one
// outermost delivery (link cycles in the level data), are dropped and reported.
void zEntEvent(xBase* from, uint32_t cause, xBase* to, uint32_t event, Sext::EventAny* params, uint32_t paramBytes,
               ForceEvent force);
void zEntEvent(xBase* from, uint32_t cause, xBase* to, uint32_t event, Sext::EventAny* params, ForceEvent force);
// Cause 0, FE_NO.
void zEntEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// To the live object of a uid, with no sender; nothing when there is none.
void zEntEvent(uint64_t toID, uint32_t event, Sext::EventAny* params);

// The parameter check of a link: no parameters pass; a mask names the bytes
// (bit i, byte i) that must equal those of the link's own source record; without
// a mask "Reached Hitpoint" passes on the downward crossing of the threshold in
// the link's record; anything else passes. A check that would read past either
// record, or that has no record of its own to compare with, fails (reported once).
bool LinkParametersMatch(uint32_t event, const Sext::EventAny* params, uint32_t paramBytes,
                         const Sext::LinkAssetBaseNew* link, uint32_t linkParamBytes);

// Bytes that can be read at the parameters of the event being delivered
// (kEventParamsUnchecked outside any delivery).
uint32_t zEntEventParamBytes();

// The big-endian value at byte `at` of the parameters of the event being
// delivered; false, `value` untouched, when there are none or the record ends
// before the value does.
template <class T>
bool zEntEventParam(const Sext::EventAny* params, uint32_t at, T& value)
{
    if (!params || at > zEntEventParamBytes() || zEntEventParamBytes() - at < sizeof(T))
        return false;
    value = Endian::LoadBig<T>(reinterpret_cast<const unsigned char*>(params) + at);
    return true;
}

// "event" to every object of one type (with paramBytes readable at params, as
// zEntEvent takes them; without, a record whose readers read what it holds).
void zEntEventAllOfType(xBase* from, uint32_t fromEvent, uint32_t event, Sext::EventAny* params, uint32_t type,
                        ForceEvent force);
void zEntEventAllOfType(xBase* from, uint32_t fromEvent, uint32_t event, Sext::EventAny* params,
                        uint32_t paramBytes, uint32_t type, ForceEvent force);
// "event" to every object of one type with no sender, no parameters, from-event 0
// and FE_NO.
void zEntEventAllOfType(uint32_t event, uint32_t type);

// --- The scene --------------------------------------------------------------------

// The live older-engine object of a uid; null when none (or when the uid's asset
// has no live object, or one of another family).
xBase* zSceneFindObject(uint64_t id);
// The object of a name: its uid from the names' table (xUIDMgrFindUID of the
// name's xStrHash).
xBase* zSceneFindObject(const char* name);
// The start menu's scene path.
extern const char* const SCENE_LAYER_MNUS;
// A scene exists and it is the start menu.
bool zSceneInMainMenu();
// The current scene's gravity (a vertical acceleration); 0 without a scene.
float zSceneGravity();
// No scene fade is running.
bool zSceneIsNotFading();
// The current scene's pending change of scene becomes the scene path (at most
// 63 characters kept); nothing without a scene.
void zSceneRequestPortal(const char* path);

// --- NPC bodies -------------------------------------------------------------------

class xEnt;
class hkpShapePhantom;
// The shape phantom of an NPC body's character proxy (zNPCEntity::GetPhantomObject);
// null for any other entity and for a body without a proxy.
const hkpShapePhantom* zNPCEntityPhantom(const xEnt* ent);

// --- The game state and mode ------------------------------------------------------

using enum Sext::eGameStateCombined;

enum eGameMode
{
    eGameMode_Title = 0,
    eGameMode_Pause = 1,
    eGameMode_Game = 2,
    eGameMode_Count = 3,
};

Sext::eGameStateCombined zGameStateGet();
eGameMode zGameModeGet();
// The mode's transition (sound and cinematic pause between Game and Pause),
// then, when the state changes, the state-changed event to the dispatchers.
void zGameStateSwitch(Sext::eGameStateCombined state);
// zGameStateSwitch, and on a change: entering Exit wipes the save state and
// makes the start menu the players' next scene; otherwise the play timer stops
// (Game to Pause) or restarts (Pause to Game) while the game is timed.
void zGameStateSwitchEvent(Sext::eGameStateCombined state);
void zGamePause(Sext::eGameStateCombined state);
bool zGamePauseIfPossible(Sext::eGameStateCombined state);
// A cinematic runs (globals.runningCinematic); a full-screen movie plays
// (globals.fmvPlaying).
bool zGameCinematicRunning();
bool zGameFMVPlaying();

// --- The user interface's input switches ------------------------------------------

// The pause menu's type.
uint32_t zUIGetPauseType();

// The widgets' input switch, a static of the widget base (zUI, which derives
// from this): false while no widget reads pads (a missing controller, among
// others).
struct zUIInputSwitches
{
    static bool bAllowInput;
};

// The user-interface manager's switches (Game/UI/zUIMgr.h).
struct UIMgr
{
    static bool uiDisabledWhenPadMissing; // input held off for a missing controller
    static bool alreadyPaused;            // the pause for a missing controller was made
    static bool returningToTitle;         // the game is on its way back to the title screen
    static uint32_t activeUIPads;         // bit p: pad port p may drive widgets
    static float padDisabledTimer[4];     // seconds each port's pointer counts as disabled
    static bool pauseEnabled;             // kept for the game; nothing reads it
    static bool noPressStart;             // Start presses make no widget events
};

// The front-end menu runs.
bool zFrontEndMenuRunning();

// --- The cameras ------------------------------------------------------------------

// The position of split-screen viewport i's camera (its group's final matrix);
// false when the viewport has no 3D render viewport.
bool zViewportCameraPosition(int i, xVec3& position);

// --- The Flash movies -------------------------------------------------------------
//
// What the game asks of the Flash movies of a scene (its ScaleformPlayer
// objects): play a movie, ask whether it has stopped, drive it through its
// script's variables and functions, and pause the pause-type movies for a
// console message. The Flash player comes with its subsystem; until then the
// host stands in (Game/Services/zScaleformStandIn.cpp): the dialogue movie is a box drawn with
// the console's ROM font and answered from the pads, and no other movie exists.

class zScaleform
{
public:
    virtual ~zScaleform() = default;

    // The pads and pointers that drive the movie (TRCMsgBox::InputType bits).
    virtual void SetCurrentPads(int inputType) = 0;
    // Starts the movie (counted: only the first call starts it).
    virtual void Play() = 0;
    // The movie is gone.
    virtual bool IsStopped() const = 0;
    // Sets a variable of the movie's script, as a number.
    virtual void SetASVariable(const char* name, int value) = 0;
    // Calls a function of the movie's script with string arguments.
    virtual void InvokeASFunc(const char* name, unsigned argc, const char* const* argv) = 0;

    // Pauses or resumes every pause-type movie for a console message.
    static void PauseMoviesForTRC(bool pause);
};

// The movie of the asset whose name hashes (xStrHash) to `nameHash`; null when
// the scenes hold none.
zScaleform* zScaleformFindMovie(uint32_t nameHash);

// --- Players ----------------------------------------------------------------------
//
// The player framework answers; until it is installed the answer knows no
// player, and tests install their own. Every question is pure virtual: the
// defaults live only in the answer that knows no player.

// The type index of the players' objects (PlayerOG).
constexpr uint32_t kPlayerOGType = 85;

struct xSphere;
struct xMat4x3;
class xCam;
class zPlayerInput;

class zPlayerQueries
{
public:
    virtual ~zPlayerQueries() = default;

    // Player `index` (0 to 3) of the scene, or null.
    virtual xBase* Player(int index) const = 0;
    // The uid of the player that script events for "the current player" reach; 0
    // for none.
    virtual uint64_t ThisPlayerID() const = 0;
    // The index of a character tag in the player-tag table; -1 when it is not there.
    virtual int PlayerTagIndex(uint32_t tag) const = 0;
    // The current action of a player's action manager; -1 for none.
    virtual int CurrentActionID(const xBase* player) const = 0;
    virtual float CurrentHitPoints(const xBase* player) const = 0;
    // The hero's power-up state (1: Tumbelbuff).
    virtual int PowerupState(const xBase* player) const = 0;
    // The current and maximum hit points of player `index`'s combat record; false
    // when it has none.
    virtual bool CombatHitPoints(int index, float& current, float& maximum) const = 0;
    // The position of player `index`'s model; false without the player.
    virtual bool ModelPosition(int index, xVec3& position) const = 0;
    // Player `index` is played by the computer.
    virtual bool IsAI(int index) const = 0;
    // The character (ePlayerName) of player `index`; -1 without the player.
    virtual int PlayerName(int index) const = 0;
    // Player `index` is hidden (left out of its viewport's players).
    virtual bool IsHidden(int index) const = 0;
    // The split-screen viewport (0 to 3) that player `index` plays in.
    virtual int ViewportIndex(int index) const = 0;
    // Player `index` is in cheat mode.
    virtual bool CheatMode(int index) const = 0;
    // The game port (0 to 3) of player `index`'s input; -1 without one.
    virtual int InputGamePort(int index) const = 0;
    // zPlayer::AllControlOff: no player of the scene has control on.
    virtual bool AllControlOff() const = 0;
    // The pad at a game port shows any action or a stick off its centre this
    // frame (the attract timeout's idle test).
    virtual bool PadActive(int port) const = 0;
    // What NPC perception reads of a player: how much noise it makes (0 when
    // quiet), its capsule's radius, its model's bone count and a bone's world
    // position (false without the bone), and its extra collision spheres
    // (their count; `spheres` points at them).
    virtual float NoiseLevel(const xBase* player) const = 0;
    virtual float CapsuleRadius(const xBase* player) const = 0;
    virtual int BoneCount(const xBase* player) const = 0;
    virtual bool BonePosition(const xBase* player, int bone, xVec3& position) const = 0;
    virtual int ExtraSpheres(const xBase* player, const xSphere** spheres) const = 0;
    // The velocity of player `index` (units a second); false without the player.
    virtual bool Velocity(int index, xVec3& velocity) const = 0;

    // What the cameras read of player `index`.
    // The model matrix (axes and position); false without the player.
    virtual bool ModelMatrix(int /*index*/, xMat4x3& /*matrix*/) const = 0;
    // zCommonPlayer::GetFloorPosition; false without the player.
    virtual bool FloorPosition(int /*index*/, xVec3& /*position*/) const = 0;
    // zCommonPlayer::GetLastGoodY: the height of the ground a jump started
    // from while jumping or falling from a jump, else the model's height.
    virtual float LastGoodY(int /*index*/) const = 0;
    // zPlayer::GetPositionToTarget: the point cameras aim at; false without
    // the player.
    virtual bool PositionToTarget(int /*index*/, xVec3& /*position*/) const = 0;
    // zPlayerFlags (0x10000 camera focus, 0x80000 not the focus, 0x8000000
    // the cameras do not follow the player).
    virtual uint32_t PlayerFlags(int /*index*/) const = 0;
    // The player's control is off (controlOff).
    virtual bool ControlOff(int /*index*/) const = 0;
    // The cameras ignore the player (IsCameraIgnored).
    virtual bool IsCameraIgnored(int /*index*/) const = 0;
    // The player moves by itself (autoMoveMode eAutoMoveMoving).
    virtual bool AutoMoving(int /*index*/) const = 0;
    // The player's default camera (GetDefaultCamera); null for none.
    virtual xCam* DefaultCamera(int /*index*/) const = 0;
    // The player's input (playerInput); null for none.
    virtual zPlayerInput* PlayerInput(int /*index*/) const = 0;
    // The player stands on a floor (IsFloorColliding) and rides nothing that
    // unmounts the camera from it (unmounted).
    virtual bool IsFloorColliding(int /*index*/) const = 0;
    virtual bool Unmounted(int /*index*/) const = 0;
    // Whether an AI-driven player may take a route's jump link.
    virtual bool MayUseJumpLink(const xBase* /*player*/) const = 0;
    // The hero's aiming state: aiming a weapon, spraying fluid, rolled up in
    // the bungee ball, on an active trampoline with the height of its last
    // bounce there.
    virtual bool IsAiming(int /*index*/) const = 0;
    virtual bool IsFluidSpray(int /*index*/) const = 0;
    virtual bool IsInBungeeBall(int /*index*/) const = 0;
    virtual bool OnActiveTrampoline(int /*index*/) const = 0;
    virtual float LastTrampolineBounceY(int /*index*/) const = 0;
};

// The answer that knows no player (installed until the player framework
// installs its own); tests derive from it.
class zPlayerQueriesNone : public zPlayerQueries
{
public:
    xBase* Player(int) const override { return nullptr; }
    uint64_t ThisPlayerID() const override { return 0; }
    int PlayerTagIndex(uint32_t) const override { return -1; }
    int CurrentActionID(const xBase*) const override { return -1; }
    float CurrentHitPoints(const xBase*) const override { return 0.0f; }
    int PowerupState(const xBase*) const override { return 0; }
    bool CombatHitPoints(int, float&, float&) const override { return false; }
    bool ModelPosition(int, xVec3&) const override { return false; }
    bool IsAI(int) const override { return false; }
    int PlayerName(int) const override { return -1; }
    bool IsHidden(int) const override { return true; }
    int ViewportIndex(int) const override { return -1; }
    bool CheatMode(int) const override { return false; }
    int InputGamePort(int) const override { return -1; }
    bool AllControlOff() const override { return true; }
    bool PadActive(int) const override { return false; }
    float NoiseLevel(const xBase*) const override { return 0.0f; }
    float CapsuleRadius(const xBase*) const override { return 0.0f; }
    int BoneCount(const xBase*) const override { return 0; }
    bool BonePosition(const xBase*, int, xVec3&) const override { return false; }
    int ExtraSpheres(const xBase*, const xSphere** spheres) const override
    {
        *spheres = nullptr;
        return 0;
    }
    bool Velocity(int, xVec3&) const override { return false; }
    bool ModelMatrix(int /*index*/, xMat4x3& /*matrix*/) const override { return false; }
    bool FloorPosition(int /*index*/, xVec3& /*position*/) const override { return false; }
    float LastGoodY(int /*index*/) const override { return 0.0f; }
    bool PositionToTarget(int /*index*/, xVec3& /*position*/) const override { return false; }
    uint32_t PlayerFlags(int /*index*/) const override { return 0; }
    bool ControlOff(int /*index*/) const override { return true; }
    bool IsCameraIgnored(int /*index*/) const override { return false; }
    bool AutoMoving(int /*index*/) const override { return false; }
    xCam* DefaultCamera(int /*index*/) const override { return nullptr; }
    zPlayerInput* PlayerInput(int /*index*/) const override { return nullptr; }
    bool IsFloorColliding(int /*index*/) const override { return false; }
    bool Unmounted(int /*index*/) const override { return false; }
    bool MayUseJumpLink(const xBase* /*player*/) const override { return true; }
    bool IsAiming(int /*index*/) const override { return false; }
    bool IsFluidSpray(int /*index*/) const override { return false; }
    bool IsInBungeeBall(int /*index*/) const override { return false; }
    bool OnActiveTrampoline(int /*index*/) const override { return false; }
    float LastTrampolineBounceY(int /*index*/) const override { return 0.0f; }
};

// The installed answer.
const zPlayerQueries& zPlayers();
// Installs `queries` (null: the answer that knows no player).
void zSetPlayerQueries(const zPlayerQueries* queries);
