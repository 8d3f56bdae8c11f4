// What the game's start-up, state machine and loop ask of the subsystems that
// are built after them: players and pad input, combat, physics, the bomb
// manager, cameras, effects, sound, and the user interface with its loading
// screen, Flash screens, cinematics and rumble. Each subsystem has one
// interface here; its base class is the stand-in, which answers as the
// subsystem does when nothing is going on (no players, no cinematic, nothing
// loading or playing) and changes nothing. A subsystem installs its own class
// once it is built; tests install recording fakes.
#pragma once

#include <cstdint>

#include "Core/x/xVec3.h"

class ElectricArc;
class xBase;
class xEffectAttachIntf;
class xEnt;
struct xEntDrive;
class zCinematic;
class zSoundAssetMultiple;
class zNeoDrivenLink;
struct xMat4x3;
struct zDestructible;
struct zScene;
namespace Sext {
struct EventAny;
struct xEntPlayerAsset;
} // namespace Sext
namespace FX {
class zFXSpawn;
}
namespace World {
class xOGEntity;
class xOGModel;
class xOGModelRef;
}

// Where a player starts again from a checkpoint: position and heading (radians).
struct zPlayerCheckPoint
{
    xVec3 position;
    float heading;
};
static_assert(sizeof(zPlayerCheckPoint) == 16);

// Players and pad input. Players are named by their index in
// globals.players (0 to numPlayers - 1).
class zGamePlayers
{
public:
    virtual ~zGamePlayers() = default;
    // zPlayerInputPadMgr::StartUp: the human and AI inputs of the four ports.
    virtual void PadStartUp() {}
    // zPlayerInputUpdate: reads every port's pad and AI input for this frame.
    virtual void InputUpdate() {}
    // Init from the player's record, then zPlayerReset.
    virtual void InitAndReset(int, const Sext::xEntPlayerAsset*) {}
    virtual void ResetStats(int) {}
    // zPlayerUpdate: input, update and post-update (the end of it checks the
    // second player's join and drop).
    virtual void Update(int, zScene*, float) {}
    // Rumble of the player's controller (xRumble::Manager::Update with its
    // input and model position) when it has an input whose pad is enabled.
    virtual void UpdateRumble(int, bool, float) {}
    // zPlayerInputNS::UserSceneReset: true when the player asked for a scene
    // reset (the request is taken).
    virtual bool UserSceneReset() { return false; }
    // zSceneStoreCheckPoint: every player's position and heading stored with
    // the checkpoint id, which becomes globals.curCheckPointUID.
    virtual void StoreCheckPoint(uint64_t checkpointID);
    // zPlayer_StoreCheckPoint: the given place of each player stored with the
    // checkpoint id.
    virtual void StoreCheckPoint(const zPlayerCheckPoint* points, uint64_t checkpointID);
    // zQXPlayer::SetPowerupState of the hero (1: the buffed form, 0: none).
    virtual void SetHeroPowerupState(int) {}
    // DisConnectPad of the player in a player slot (0 to 3), when it has one.
    virtual void DisconnectPad(int) {}
    // Every player's floor mount (floor_pos) put at the player constrainer's
    // centre of the players.
    virtual void MountFloorsAtPlayerCenter() {}
    // zPlayerInventory::ApplyCostume: the player's current costume on the model.
    virtual void ApplyCostume(World::xOGModel&) {}
    // The moving-platform drive of the player (its driver and the driver being
    // left blend its ride); null without the player.
    virtual xEntDrive* PlatformDrive(int) { return nullptr; }
    // The entity the player stands on: only while its zPlayerFlags has 0x4
    // and its floor object is of type FLOOR_XENT; null otherwise.
    virtual xEnt* FloorEntity(int) { return nullptr; }
};

// Combat: zCombatSystemInit, zCombatSystemUpdate.
class zGameCombat
{
public:
    virtual ~zGameCombat() = default;
    virtual void Init() {}
    virtual void Update(float) {}
};

// The physics world's step and gravity (the world's own; tests put fakes in).
class zGamePhysics
{
public:
    virtual ~zGamePhysics() = default;
    // xHavok_UpdateSimWorld.
    virtual void UpdateSimWorld(float seconds);
    // xHavok_SetGravity: the world's gravity vector.
    virtual void SetGravity(const xVec3& gravity);
};

// The physics world's scene duties (its re-creation at scene exit, the camera's
// transparency ray of each frame).
void zGamePhysicsInstallSceneServices();
void zGamePhysicsRemoveSceneServices();

// The bomb manager's damage pass (before the physics step) and its resolve
// pass (after it).
class zGameBombs
{
public:
    virtual ~zGameBombs() = default;
    virtual void UpdateInUpdate() {}
    virtual void UpdateInHavok() {}
};

// Cameras.
class zGameCameras
{
public:
    virtual ~zGameCameras() = default;
    // zCameraTweakGlobal_Init.
    virtual void TweakGlobalInit() {}
    // While paused: viewport 0's camera group pushes its field of view to its
    // camera when it differs, and its matrix (the shake matrix while shaking).
    virtual void RefreshPausedCamera() {}
    // The player constrainer: its tether ratio and its near and far walls.
    virtual void SetConstrainerTether(float) {}
    virtual void SetConstrainerNear(float) {}
    virtual void SetConstrainerFar(float) {}
};

// Effects: the ribbon pool, lens flares, the particle batch and the pool of
// spawned effect instances (the stand-in has none: no effect starts).
class zGameEffects
{
public:
    virtual ~zGameEffects() = default;
    // zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint: a pooled instance named for its
    // user, or null when the pool is empty.
    virtual FX::zFXSpawn* GetNewPoolSpawnPoint(const char*) { return nullptr; }
    virtual void ReturnPoolSpawnPoint(FX::zFXSpawn*) {}
    // zFXSpawn::Init: the instance runs the spawn script on the owner (at the
    // bone; -1 the whole model), returning itself to the pool at its end when
    // autoReturn is set.
    virtual void InitSpawn(FX::zFXSpawn*, xBase*, xEffectAttachIntf*, World::xOGModelRef*, int, bool) {}
    // zFXSpawn::Init with no owner, model or bone: the instance runs the script
    // at the placement (its translation and rotation).
    virtual void InitSpawnAt(FX::zFXSpawn*, xBase*, const xMat4x3&, bool) {}
    // zFXSpawn::SetMat, SetPaused and bit 0 of its flags (still playing).
    virtual void SetSpawnMat(FX::zFXSpawn*, const xMat4x3&) {}
    virtual void SetSpawnPaused(FX::zFXSpawn*, bool) {}
    virtual bool SpawnPlaying(const FX::zFXSpawn*) { return false; }
    // zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint: the instance stops
    // and is back in the pool at once.
    virtual void ImmediateReturnPoolSpawnPoint(FX::zFXSpawn*) {}
    // The pool's manager is between scenes (its scene state is invalid): an
    // instance is then only let go, not returned.
    virtual bool SpawnPoolSceneInvalid() { return false; }
    // A private electric arc made from a placed arc (type 105) as
    // ElectricArc::Init from its asset and Setup do, from the global heap
    // (tag eMemMgrTag_PlayerFX); null when none can be made. Then an event to
    // it (no sender), its update, and its release with its memory.
    virtual ElectricArc* CreateElectricArc(xBase*) { return nullptr; }
    virtual void ElectricArcEvent(ElectricArc*, uint32_t) {}
    virtual void UpdateElectricArc(ElectricArc*, float) {}
    virtual void DestroyElectricArc(ElectricArc*) {}
    // The start or end point of a placed electric arc (type 105; null: kept).
    virtual void SetElectricArcPoints(xBase*, const xVec3*, const xVec3*) {}
    // The rows of a placed electric arc's mapped electricity (type 105): its
    // mapped rows forgotten, one row put at a world position
    // (MappedElectricity::SetRowOffset), and the alpha of every row from one
    // on (SetRowsAlphaScale).
    virtual void ClearElectricArcRows(xBase*) {}
    virtual void SetElectricArcRow(xBase*, int, const xVec3&) {}
    virtual void SetElectricArcRowsAlpha(xBase*, int, float) {}
    virtual void RibbonPoolInit() {}
    virtual void LensFlareUpdate(float) {}
    virtual void ParticleBatchPreRender() {}
    // The scene's light kit (FindEntityByType(20, 0)) changed to another kit
    // with four flags, between the primary scene's bracketing calls.
    virtual void SetNewLightkit(uint64_t, const uint8_t (&)[4]) {}
    // An effect object shown or hidden by the level geometry's visibility, by
    // its own operation: an electric arc (105: ElectricArc::SetBSPVisible), a
    // lens-flare spawn point (117: its visible byte) and effect spawns (259,
    // 260: FX::zFXSpawn::SetBSPVisible).
    virtual void SetBSPVisible(xBase*, bool) {}
};

// World objects: the checkpoints placed in the level.
class zGameWorld
{
public:
    virtual ~zGameWorld() = default;
    // The places a checkpoint object gives `playerCount` players (its own
    // place for one player, each player's entry of its per-player list for
    // more); false when the object is no checkpoint.
    virtual bool CheckpointPlaces(xBase*, int, zPlayerCheckPoint*) { return false; }
    // zHintSphere::Rewind of the hint sphere `uid`.
    virtual void RewindHintSphere(uint64_t) {}
    // zHintSphere::AllowHintspherePlay: hint spheres may speak.
    virtual void AllowHintspherePlay(bool) {}
    // The sound of the placed sound object `uid`; null when there is none.
    virtual zSoundAssetMultiple* PlacedSound(uint64_t) { return nullptr; }
    // A world object shown or hidden by the level geometry's visibility, by its
    // own operation: a floating collectible (109) unless it hides itself
    // (zFloatingCollectible::SetVisible(visible, true)), a breakaway platform
    // (110: SetVisible and SetCollision), a plant trap (141), a hit button
    // (154), inflatable platforms and water wheels (156, 163, 164), hammers
    // (157, 158), a fountain (160: SetVisibility), a tiki (161) and a bungee
    // ball (162).
    virtual void SetBSPVisible(xBase*, bool) {}
    // zSpinner::DoHitDamage: the spinner hurts the entity touching it.
    virtual void SpinnerHitDamage(xBase*, xEnt*) {}
    // zTrigger::PointIntersects: the point lies inside the trigger's volume.
    virtual bool TriggerContains(xBase*, const xVec3&) { return false; }
};

// World objects: the destructible records of entities (zDestructible.h). The
// stand-in makes no record.
class zGameDestructibles
{
public:
    virtual ~zGameDestructibles() = default;
    // zDestructible_Init: the record of the entity from the definition `uid`.
    virtual void Init(uint64_t, zDestructible*& destructible, xEnt*, uint32_t) { destructible = nullptr; }
    virtual void Reset(zDestructible*&, xEnt*) {}
    virtual void SceneExit(zDestructible*&, xEnt*) {}
    virtual void RegisterFX(zDestructible*) {}
    // zDestructible_EventCB(object, from, destructible, event, params).
    virtual void EventCB(xBase*, xBase*, zDestructible*, uint32_t, Sext::EventAny*) {}
};

// World objects: the driver/passenger tree of driven links (xDrivenLink.h).
// The stand-in keeps no tree: nothing is carried, removed, switched or moved.
class zGameDrivenLinks
{
public:
    virtual ~zGameDrivenLinks() = default;
    // zNeoDrivenLink::AddChild(parent, child, relMat, flags, givenYaw (radians),
    // newBone (-1: none)): the passenger's link, or null when none was made.
    virtual zNeoDrivenLink* AddChild(World::xOGEntity*, World::xOGEntity*, const xMat4x3*, uint32_t, float, int)
    {
        return nullptr;
    }
    // The driver a passenger's link hangs from.
    virtual World::xOGEntity* Driver(const zNeoDrivenLink*) { return nullptr; }
    // zNeoDrivenLink::RemoveChild: the object leaves the tree as a passenger.
    virtual void RemoveChild(World::xOGEntity*) {}
    // The object switched on or off as a driver.
    virtual void DriveStatus(World::xOGEntity*, bool) {}
    virtual void DriveReset(World::xOGEntity*) {}
    // The object moved: its passengers follow and pass the move on when asked.
    virtual void Moved(World::xOGEntity*, bool) {}
};

// Sound.
class zGameSound
{
public:
    virtual ~zGameSound() = default;
    // Every sound category but the user interface's paused or resumed.
    virtual void PauseAllExceptUI(bool) {}
    // The sound module's fade-in after a pause (SetUnpauseFadeIn(2, 1)).
    virtual void UnpauseFadeIn() {}
    virtual void MuteCategory(const char*, bool) {}
    virtual void SetCategoryVolume(const char*, float) {}
    virtual void PauseMaster(bool) {}
    // SetMasterFade(1, true, true).
    virtual void StartMasterFade() {}
    // zSoundAsset_Fix: sound references resolved to events.
    virtual void FixAssets() {}
    // The front end's sound data loaded on its own thread.
    virtual void PreloadStart() {}
    // True once the preload is done.
    virtual bool PreloadStep() { return true; }
    // System::gSoundReadyToExit.
    virtual bool ReadyToExit() { return true; }
    // Music, dialogue and effects muted at the end of a level.
    virtual void EndOfLevelMuteSound() {}
    // zSoundModule::SoundCategoryStopAllEvents: every playing event of the
    // named category stops; nothing when no category has that name.
    virtual void StopCategoryEvents(const char*) {}
    // A placed sound object (zSoundAsset): Play(kind, parameter) and whether
    // it is playing.
    virtual void PlaySoundObject(xBase*, uint32_t /*kind*/, float /*parameter*/) {}
    virtual bool SoundObjectPlaying(xBase*) { return false; }
    // zSoundAsset::Stop: every instance of the placed sound stops.
    virtual void StopSoundObject(xBase*) {}
    // ReverbManager: the scene's reverb set to a type with a fade time
    // (seconds), as checkpoints ask; the console's manager does nothing with it.
    virtual void SetGlobalReverb(uint32_t /*reverbType*/, float /*fadeTime*/) {}
    // zSoundAsset::Pause, Unpause and IsPaused of a placed sound object.
    virtual void PauseSoundObject(xBase*) {}
    virtual void UnpauseSoundObject(xBase*) {}
    virtual bool SoundObjectPaused(xBase*) { return false; }
};

// The pause menu's kind (zUISetPauseType).
enum ePauseType : uint32_t
{
    PAUSE_NORMAL = 0,
    PAUSE_STATS = 1,
    PAUSE_JOIN = 2,
    PAUSE_UPGRADE = 3,
    PAUSE_MAINMENU = 4,
};

// The user interface, the loading screen, the Flash screens and the front-end
// menu, subtitles and top text, cinematics and rumble.
class zGameUI
{
public:
    virtual ~zGameUI() = default;
    // The loading screen gNGLoadingScreen.
    // zSceneStartLoadingScreen: unless it runs already, the loading screen
    // starts with the screen it was told to show next, else the default one.
    virtual void LoadingScreenStart(uint32_t, uint32_t) {}
    // gNGLoadingScreen's nextLoadingScreenID and nextSecondaryLoadingScreenID:
    // the screens a portal asks the next loading to show.
    virtual void SetNextLoadingScreens(uint64_t /*primary*/, uint64_t /*secondary*/) {}
    virtual void LoadingScreenStep() {}
    virtual void LoadingScreenStop() {}
    virtual void LoadingScreenCleanup() {}
    virtual void LoadingScreenSetDone(bool) {}
    virtual bool LoadingScreenReadyToTerminate() { return true; }
    // The wrist-strap screen from its asset (0: none): false when it cannot be
    // shown, else it plays; StrapScreenStep runs one frame and is true once it
    // has stopped; then it is stopped and, once its pack is gone, deleted.
    virtual bool StrapScreenStart(uint64_t) { return false; }
    virtual bool StrapScreenStep() { return true; }
    virtual void StrapScreenStop() {}
    virtual void StrapScreenDelete() {}
    // The language-selection screen from its asset (0: none): as the strap
    // screen (zMainLanguageSelectionSetup, Step, the movie's stop, Cleanup).
    virtual bool LanguageScreenSetup(uint64_t) { return false; }
    virtual bool LanguageScreenStep() { return true; }
    virtual void LanguageScreenStop() {}
    virtual void LanguageScreenCleanup() {}
    // The front-end menu: zMenuInitLoad (true once loaded), zMenuSetup,
    // zMenuLoop (the chosen scene's id and path; 0 while none), zMenuExit.
    // MenuAvailable is false while the menu cannot run; the front end is then
    // passed through as with "ShowMenuOnBoot" 0.
    virtual bool MenuAvailable() { return false; }
    virtual bool MenuInitLoad(uint32_t, const char*) { return true; }
    virtual bool MenuSetup() { return true; }
    virtual uint32_t MenuLoop(const char*& path)
    {
        path = nullptr;
        return 0;
    }
    virtual void MenuExit() {}
    virtual bool FrontEndMenuRunning() { return false; }
    // UIMgr::returningToTitle: the game is on its way back to the title screen.
    virtual bool ReturningToTitle() { return false; }
    // The icon of "home menu not available now" shown and hidden.
    virtual void ShowHBMDisallowedIcon(uint64_t) {}
    virtual void HideHBMDisallowedIcon() {}
    // Scaleform::SFWrap_LoadTextures.
    virtual void LoadFlashTextures() {}
    // UI::FontModule::prototypeID.
    virtual void SetFontPrototype(uint64_t) {}
    virtual void SetPauseType(uint32_t) {}
    virtual uint32_t GetPauseType() { return 0; }
    virtual void SetActivePadMask(uint32_t) {}
    virtual bool PauseMoviePlaying() { return false; }
    virtual bool IsLetterboxed() { return false; }
    virtual void LetterboxOff() {}
    // zLetterbox::AnimateIn, ShowEventSkippable (the skip hint), AnimateOut and
    // AnimateOutPop (gone at once).
    virtual void LetterboxAnimateIn() {}
    virtual void LetterboxShowSkippable() {}
    virtual void LetterboxAnimateOut() {}
    virtual void LetterboxAnimateOutPop() {}
    virtual void SubtitlesInit() {}
    virtual void SubtitlesUpdate(float) {}
    virtual void PrintTopText() {}
    virtual void Render() {}
    // The running cinematic (globals.runningCinematic).
    virtual bool CinematicAllObjectsUpdate(zCinematic*) { return true; }
    virtual bool CinematicPlayersUpdate(zCinematic*) { return true; }
    virtual bool CinematicPhysicsUpdates(zCinematic*) { return true; }
    virtual float CinematicTimeMultiplier(zCinematic*) { return 1.0f; }
    virtual void CinematicPause(zCinematic*, bool) {}
    // The rumble manager: reset, and every motor stopped.
    virtual void RumbleReset() {}
    virtual void RumbleStopAll() {}
    // xSubTitlesRender: the subtitle asset of an id made the current one (0:
    // subtitles off).
    virtual void SubtitlesRender(uint64_t) {}
    // zUI::SetAllowPadActivationThisFrame.
    virtual void SetAllowPadActivationThisFrame(int, bool) {}
    // zAchievementsMgr::Award (achievements 1 to 50).
    virtual void AwardAchievement(int) {}
    // A story moment runs (zStoryMoment::GetInstance() and its active flag).
    virtual bool StoryMomentActive() { return false; }
};

// The installed interfaces (their stand-ins until the subsystems install their own).
struct zGameServices
{
    zGamePlayers* players;
    zGameCombat* combat;
    zGamePhysics* physics;
    zGameBombs* bombs;
    zGameCameras* cameras;
    zGameEffects* effects;
    zGameSound* sound;
    zGameUI* ui;
    zGameWorld* world;
    zGameDestructibles* destructibles;
    zGameDrivenLinks* drivenLinks;
};

extern zGameServices g_game;
// The stand-ins. The players' interface is installed and taken out with the
// player services (zPlayerServices.h), which report its stand-in.
extern const zGameServices g_gameStandIns;

// Puts every stand-in back (tests).
void zGameServicesReset();
// One report naming the interfaces that are still stand-ins.
void zGameServicesReport();
