// What the game's start-up, state machine and loop ask of the subsystems that
// are built after them: players and pad input, combat, physics, the bomb
// manager, cameras, effects, sound, and the user interface with its loading
// screen, Flash screens and cinematics. Each subsystem has one
// interface here, which declares every question pure virtual; its stand-in
// class answers as the subsystem does when nothing is going on (no players, no
// cinematic, nothing loading or playing) and changes nothing. A subsystem
// installs its own class once it is built; tests derive recording fakes from
// the stand-ins.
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
struct xMat3x3;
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
    virtual void PadStartUp() = 0;
    // zPlayerInputUpdate: reads every port's pad and AI input for this frame.
    virtual void InputUpdate() = 0;
    // Init from the player's record, then zPlayerReset.
    virtual void InitAndReset(int, const Sext::xEntPlayerAsset*) = 0;
    virtual void ResetStats(int) = 0;
    // zPlayerUpdate: input, update and post-update (the end of it checks the
    // second player's join and drop).
    virtual void Update(int, zScene*, float) = 0;
    // Rumble of the player's controller (xRumble::Manager::Update with its
    // input and model position) when it has an input whose pad is enabled.
    virtual void UpdateRumble(int, bool, float) = 0;
    // zPlayerInputNS::UserSceneReset: true when the player asked for a scene
    // reset (the request is taken).
    virtual bool UserSceneReset() = 0;
    // zSceneStoreCheckPoint: every player's position and heading stored with
    // the checkpoint id, which becomes globals.curCheckPointUID.
    virtual void StoreCheckPoint(uint64_t checkpointID) = 0;
    // zPlayer_StoreCheckPoint: the given place of each player stored with the
    // checkpoint id.
    virtual void StoreCheckPoint(const zPlayerCheckPoint* points, uint64_t checkpointID) = 0;
    // zQXPlayer::SetPowerupState of the hero (1: the buffed form, 0: none).
    virtual void SetHeroPowerupState(int) = 0;
    // DisConnectPad of the player in a player slot (0 to 3), when it has one.
    virtual void DisconnectPad(int) = 0;
    // Every player's floor mount (floor_pos) put at the player constrainer's
    // centre of the players.
    virtual void MountFloorsAtPlayerCenter() = 0;
    // zPlayerInventory::ApplyCostume: the player's current costume on the model.
    virtual void ApplyCostume(World::xOGModel&) = 0;
    // The moving-platform drive of the player (its driver and the driver being
    // left blend its ride); null without the player.
    virtual xEntDrive* PlatformDrive(int) = 0;
    // The entity the player stands on: only while its zPlayerFlags has 0x4
    // and its floor object is of type FLOOR_XENT; null otherwise.
    virtual xEnt* FloorEntity(int) = 0;
};

// The stand-in: no players; a checkpoint is only remembered (its id becomes
// globals.curCheckPointUID).
class zGamePlayersStandIn : public zGamePlayers
{
public:
    void PadStartUp() override {}
    void InputUpdate() override {}
    void InitAndReset(int, const Sext::xEntPlayerAsset*) override {}
    void ResetStats(int) override {}
    void Update(int, zScene*, float) override {}
    void UpdateRumble(int, bool, float) override {}
    bool UserSceneReset() override { return false; }
    void StoreCheckPoint(uint64_t checkpointID) override;
    void StoreCheckPoint(const zPlayerCheckPoint* points, uint64_t checkpointID) override;
    void SetHeroPowerupState(int) override {}
    void DisconnectPad(int) override {}
    void MountFloorsAtPlayerCenter() override {}
    void ApplyCostume(World::xOGModel&) override {}
    xEntDrive* PlatformDrive(int) override { return nullptr; }
    xEnt* FloorEntity(int) override { return nullptr; }
};

// Combat: zCombatSystemInit, zCombatSystemUpdate.
class zGameCombat
{
public:
    virtual ~zGameCombat() = default;
    virtual void Init() = 0;
    virtual void Update(float) = 0;
};

// The stand-in: no combat system.
class zGameCombatStandIn : public zGameCombat
{
public:
    void Init() override {}
    void Update(float) override {}
};

// The physics world's step and gravity. The world's own answer is installed
// from the start (physics is built); tests put fakes in.
class zGamePhysics
{
public:
    virtual ~zGamePhysics() = default;
    // xHavok_UpdateSimWorld.
    virtual void UpdateSimWorld(float seconds) = 0;
    // xHavok_SetGravity: the world's gravity vector.
    virtual void SetGravity(const xVec3& gravity) = 0;
};

// The physics world's own answer.
class zGamePhysicsWorld : public zGamePhysics
{
public:
    void UpdateSimWorld(float seconds) override;
    void SetGravity(const xVec3& gravity) override;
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
    virtual void UpdateInUpdate() = 0;
    virtual void UpdateInHavok() = 0;
};

// The stand-in: no bomb manager.
class zGameBombsStandIn : public zGameBombs
{
public:
    void UpdateInUpdate() override {}
    void UpdateInHavok() override {}
};

// Cameras.
class zGameCameras
{
public:
    virtual ~zGameCameras() = default;
    // zCameraTweakGlobal_Init.
    virtual void TweakGlobalInit() = 0;
    // While paused: viewport 0's camera group pushes its field of view to its
    // camera when it differs, and its matrix (the shake matrix while shaking).
    virtual void RefreshPausedCamera() = 0;
    // The player constrainer: its tether ratio and its near and far walls.
    virtual void SetConstrainerTether(float) = 0;
    virtual void SetConstrainerNear(float) = 0;
    virtual void SetConstrainerFar(float) = 0;
};

// The stand-in: no cameras.
class zGameCamerasStandIn : public zGameCameras
{
public:
    void TweakGlobalInit() override {}
    void RefreshPausedCamera() override {}
    void SetConstrainerTether(float) override {}
    void SetConstrainerNear(float) override {}
    void SetConstrainerFar(float) override {}
};

// The effect spawner's pool: pooled copies of the level's placed effect
// scripts that game code takes, starts on an owner or at a placement, moves,
// pauses and hands back.
class zGameEffectSpawns
{
public:
    virtual ~zGameEffectSpawns() = default;
    // zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint: a pooled instance named for its
    // user, or null when the pool is empty.
    virtual FX::zFXSpawn* GetNewPoolSpawnPoint(const char*) = 0;
    virtual void ReturnPoolSpawnPoint(FX::zFXSpawn*) = 0;
    // zFXSpawn::Init: the instance runs the spawn script on the owner (at the
    // bone; -1 the whole model), returning itself to the pool at its end when
    // autoReturn is set.
    virtual void InitSpawn(FX::zFXSpawn*, xBase*, xEffectAttachIntf*, World::xOGModelRef*, int, bool) = 0;
    // zFXSpawn::Init with no owner, model or bone: the instance runs the script
    // at the placement (its translation and rotation).
    virtual void InitSpawnAt(FX::zFXSpawn*, xBase*, const xMat4x3&, bool) = 0;
    // zFXSpawn::Init with a driver position and rotation: the instance follows
    // the position (and turns with the rotation) that the caller keeps current.
    virtual void InitSpawnFollowing(FX::zFXSpawn*, xBase*, const xVec3*, const xMat3x3*, bool) = 0;
    // The placed effect (259, 260) an object is, which SetSpawnMat and
    // SetSpawnPaused also move and pause; null for any other object.
    virtual FX::zFXSpawn* PlacedSpawn(xBase*) = 0;
    // zFXSpawn::SetMat, SetPaused and bit 0 of its flags (still playing).
    virtual void SetSpawnMat(FX::zFXSpawn*, const xMat4x3&) = 0;
    virtual void SetSpawnPaused(FX::zFXSpawn*, bool) = 0;
    virtual bool SpawnPlaying(const FX::zFXSpawn*) = 0;
    // zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint: the instance stops
    // and is back in the pool at once.
    virtual void ImmediateReturnPoolSpawnPoint(FX::zFXSpawn*) = 0;
    // The pool's manager is between scenes (its scene state is invalid): an
    // instance is then only let go, not returned.
    virtual bool SpawnPoolSceneInvalid() = 0;
    // A placed effect (259, 260) shown or hidden by the level geometry's
    // visibility: FX::zFXSpawn::SetBSPVisible.
    virtual void SetBSPVisible(xBase*, bool) = 0;
};

// The stand-in: no effect starts.
class zGameEffectSpawnsStandIn : public zGameEffectSpawns
{
public:
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char*) override { return nullptr; }
    void ReturnPoolSpawnPoint(FX::zFXSpawn*) override {}
    void InitSpawn(FX::zFXSpawn*, xBase*, xEffectAttachIntf*, World::xOGModelRef*, int, bool) override {}
    void InitSpawnAt(FX::zFXSpawn*, xBase*, const xMat4x3&, bool) override {}
    void InitSpawnFollowing(FX::zFXSpawn*, xBase*, const xVec3*, const xMat3x3*, bool) override {}
    FX::zFXSpawn* PlacedSpawn(xBase*) override { return nullptr; }
    void SetSpawnMat(FX::zFXSpawn*, const xMat4x3&) override {}
    void SetSpawnPaused(FX::zFXSpawn*, bool) override {}
    bool SpawnPlaying(const FX::zFXSpawn*) override { return false; }
    void ImmediateReturnPoolSpawnPoint(FX::zFXSpawn*) override {}
    bool SpawnPoolSceneInvalid() override { return false; }
    void SetBSPVisible(xBase*, bool) override {}
};

// Effects the game loop and world objects call: electric arcs, the ribbon
// pool, lens flares, the particle batch, the light kit's change and decal
// generators (arcs, lens flares and the light kit's change are not built yet).
class zGameEffects
{
public:
    virtual ~zGameEffects() = default;
    // A private electric arc made from a placed arc (type 105) as
    // ElectricArc::Init from its asset and Setup do, from the global heap
    // (tag eMemMgrTag_PlayerFX); null when none can be made. Then an event to
    // it (no sender), its update, and its release with its memory.
    virtual ElectricArc* CreateElectricArc(xBase*) = 0;
    virtual void ElectricArcEvent(ElectricArc*, uint32_t) = 0;
    virtual void UpdateElectricArc(ElectricArc*, float) = 0;
    virtual void DestroyElectricArc(ElectricArc*) = 0;
    // The start or end point of a placed electric arc (type 105; null: kept).
    virtual void SetElectricArcPoints(xBase*, const xVec3*, const xVec3*) = 0;
    // The rows of a placed electric arc's mapped electricity (type 105): its
    // mapped rows forgotten, one row put at a world position
    // (MappedElectricity::SetRowOffset), and the alpha of every row from one
    // on (SetRowsAlphaScale).
    virtual void ClearElectricArcRows(xBase*) = 0;
    virtual void SetElectricArcRow(xBase*, int, const xVec3&) = 0;
    virtual void SetElectricArcRowsAlpha(xBase*, int, float) = 0;
    virtual void RibbonPoolInit() = 0;
    virtual void LensFlareUpdate(float) = 0;
    virtual void ParticleBatchPreRender() = 0;
    // The scene's light kit (FindEntityByType(20, 0)) changed to another kit
    // with four flags, between the primary scene's bracketing calls.
    virtual void SetNewLightkit(uint64_t, const uint8_t (&)[4]) = 0;
    // An effect object shown or hidden by the level geometry's visibility, by
    // its own operation: an electric arc (105: ElectricArc::SetBSPVisible) and
    // a lens-flare spawn point (117: its visible byte).
    virtual void SetBSPVisible(xBase*, bool) = 0;
    // The placed decal generator ("FX Decal Generator", type 65) of a uid, or
    // null (0, unknown or another type).
    virtual xBase* FindDecalGenerator(uint64_t) = 0;
    // zDecal::emit: the decal generator (type 65) casts one decal at the
    // transform (its at row the projection direction) onto the model, or onto
    // the level geometry when the model is null.
    virtual void EmitDecal(xBase*, const xMat4x3&, World::xOGModelRef*) = 0;
};

// The stand-in: no arc, ribbon, flare, particle or decal shows.
class zGameEffectsStandIn : public zGameEffects
{
public:
    ElectricArc* CreateElectricArc(xBase*) override { return nullptr; }
    void ElectricArcEvent(ElectricArc*, uint32_t) override {}
    void UpdateElectricArc(ElectricArc*, float) override {}
    void DestroyElectricArc(ElectricArc*) override {}
    void SetElectricArcPoints(xBase*, const xVec3*, const xVec3*) override {}
    void ClearElectricArcRows(xBase*) override {}
    void SetElectricArcRow(xBase*, int, const xVec3&) override {}
    void SetElectricArcRowsAlpha(xBase*, int, float) override {}
    void RibbonPoolInit() override {}
    void LensFlareUpdate(float) override {}
    void ParticleBatchPreRender() override {}
    void SetNewLightkit(uint64_t, const uint8_t (&)[4]) override {}
    void SetBSPVisible(xBase*, bool) override {}
    xBase* FindDecalGenerator(uint64_t) override { return nullptr; }
    void EmitDecal(xBase*, const xMat4x3&, World::xOGModelRef*) override {}
};

// World objects: the checkpoints, hint spheres, placed sounds, spinners and
// trigger volumes of the level that the game frame asks about.
class zGameWorld
{
public:
    virtual ~zGameWorld() = default;
    // The places a checkpoint object gives `playerCount` players (its own
    // place for one player, each player's entry of its per-player list for
    // more); false when the object is no checkpoint.
    virtual bool CheckpointPlaces(xBase*, int, zPlayerCheckPoint*) = 0;
    // zHintSphere::Rewind of the hint sphere `uid`.
    virtual void RewindHintSphere(uint64_t) = 0;
    // zHintSphere::AllowHintspherePlay: hint spheres may speak.
    virtual void AllowHintspherePlay(bool) = 0;
    // The sound of the placed sound object `uid`; null when there is none.
    virtual zSoundAssetMultiple* PlacedSound(uint64_t) = 0;
    // A world object shown or hidden by the level geometry's visibility, by its
    // own operation: a floating collectible (109) unless it hides itself
    // (zFloatingCollectible::SetVisible(visible, true)), a breakaway platform
    // (110: SetVisible and SetCollision), a plant trap (141), a hit button
    // (154), inflatable platforms and water wheels (156, 163, 164), hammers
    // (157, 158), a fountain (160: SetVisibility), a tiki (161) and a bungee
    // ball (162).
    virtual void SetBSPVisible(xBase*, bool) = 0;
    // zSpinner::DoHitDamage: the spinner hurts the entity touching it.
    virtual void SpinnerHitDamage(xBase*, xEnt*) = 0;
    // zTrigger::PointIntersects: the point lies inside the trigger's volume.
    virtual bool TriggerContains(xBase*, const xVec3&) = 0;
};

// The stand-in: no checkpoint, hint sphere, placed sound or trigger volume.
class zGameWorldStandIn : public zGameWorld
{
public:
    bool CheckpointPlaces(xBase*, int, zPlayerCheckPoint*) override { return false; }
    void RewindHintSphere(uint64_t) override {}
    void AllowHintspherePlay(bool) override {}
    zSoundAssetMultiple* PlacedSound(uint64_t) override { return nullptr; }
    void SetBSPVisible(xBase*, bool) override {}
    void SpinnerHitDamage(xBase*, xEnt*) override {}
    bool TriggerContains(xBase*, const xVec3&) override { return false; }
};

// World objects: the breakable components of simple objects, platforms and
// tikis (zDestructible.h). The stand-in makes none.
class zGameDestructibles
{
public:
    virtual ~zGameDestructibles() = default;
    // zDestructible_Init: the owner's component from the record `uid`.
    virtual void Init(uint64_t, zDestructible*& destructible, World::xOGEntity*, uint32_t) = 0;
    virtual void Reset(zDestructible*&, World::xOGEntity*) = 0;
    virtual void SceneExit(zDestructible*&, World::xOGEntity*) = 0;
    virtual void RegisterFX(zDestructible*) = 0;
    // zDestructible_EventCB(owner, from, destructible, event, params).
    virtual void EventCB(xBase*, xBase*, zDestructible*, uint32_t, Sext::EventAny*) = 0;
};

// The stand-in: no component.
class zGameDestructiblesStandIn : public zGameDestructibles
{
public:
    void Init(uint64_t, zDestructible*& destructible, World::xOGEntity*, uint32_t) override { destructible = nullptr; }
    void Reset(zDestructible*&, World::xOGEntity*) override {}
    void SceneExit(zDestructible*&, World::xOGEntity*) override {}
    void RegisterFX(zDestructible*) override {}
    void EventCB(xBase*, xBase*, zDestructible*, uint32_t, Sext::EventAny*) override {}
};

// World objects: the driver/passenger tree of driven links (xDrivenLink.h).
// The stand-in keeps no tree: nothing is carried, removed, switched or moved.
class zGameDrivenLinks
{
public:
    virtual ~zGameDrivenLinks() = default;
    // zNeoDrivenLink::AddChild(parent, child, relMat, flags, givenYaw (radians),
    // newBone (-1: none)): the passenger's link, or null when none was made.
    virtual zNeoDrivenLink* AddChild(World::xOGEntity*, World::xOGEntity*, const xMat4x3*, uint32_t, float, int) = 0;
    // The driver a passenger's link hangs from.
    virtual World::xOGEntity* Driver(const zNeoDrivenLink*) = 0;
    // zNeoDrivenLink::RemoveChild: the object leaves the tree as a passenger.
    virtual void RemoveChild(World::xOGEntity*) = 0;
    // The object switched on or off as a driver.
    virtual void DriveStatus(World::xOGEntity*, bool) = 0;
    virtual void DriveReset(World::xOGEntity*) = 0;
    // The object moved: its passengers follow and pass the move on when asked.
    virtual void Moved(World::xOGEntity*, bool) = 0;
};

// The stand-in: no tree of carried objects.
class zGameDrivenLinksStandIn : public zGameDrivenLinks
{
public:
    zNeoDrivenLink* AddChild(World::xOGEntity*, World::xOGEntity*, const xMat4x3*, uint32_t, float, int) override
    {
        return nullptr;
    }
    World::xOGEntity* Driver(const zNeoDrivenLink*) override { return nullptr; }
    void RemoveChild(World::xOGEntity*) override {}
    void DriveStatus(World::xOGEntity*, bool) override {}
    void DriveReset(World::xOGEntity*) override {}
    void Moved(World::xOGEntity*, bool) override {}
};

// Sound.
class zGameSound
{
public:
    virtual ~zGameSound() = default;
    // Every sound category but the user interface's paused or resumed.
    virtual void PauseAllExceptUI(bool) = 0;
    // The sound module's fade-in after a pause (SetUnpauseFadeIn(2, 1)).
    virtual void UnpauseFadeIn() = 0;
    virtual void MuteCategory(const char*, bool) = 0;
    virtual void SetCategoryVolume(const char*, float) = 0;
    virtual void PauseMaster(bool) = 0;
    // SetMasterFade(1, true, true).
    virtual void StartMasterFade() = 0;
    // zSoundAsset_Fix: sound references resolved to events.
    virtual void FixAssets() = 0;
    // The front end's sound data loaded on its own thread.
    virtual void PreloadStart() = 0;
    // True once the preload is done.
    virtual bool PreloadStep() = 0;
    // System::gSoundReadyToExit.
    virtual bool ReadyToExit() = 0;
    // Music, dialogue and effects muted at the end of a level.
    virtual void EndOfLevelMuteSound() = 0;
    // zSoundModule::SoundCategoryStopAllEvents: every playing event of the
    // named category stops; nothing when no category has that name.
    virtual void StopCategoryEvents(const char*) = 0;
    // A placed sound object (zSoundAsset): Play(kind, parameter) and whether
    // it is playing.
    virtual void PlaySoundObject(xBase*, uint32_t /*kind*/, float /*parameter*/) = 0;
    virtual bool SoundObjectPlaying(xBase*) = 0;
    // zSoundAsset::Stop: every instance of the placed sound stops.
    virtual void StopSoundObject(xBase*) = 0;
    // ReverbManager: the scene's reverb set to a type with a fade time
    // (seconds), as checkpoints ask; the console's manager does nothing with it.
    virtual void SetGlobalReverb(uint32_t /*reverbType*/, float /*fadeTime*/) = 0;
    // zSoundAsset::Pause, Unpause and IsPaused of a placed sound object.
    virtual void PauseSoundObject(xBase*) = 0;
    virtual void UnpauseSoundObject(xBase*) = 0;
    virtual bool SoundObjectPaused(xBase*) = 0;
};

// The stand-in: silence.
class zGameSoundStandIn : public zGameSound
{
public:
    void PauseAllExceptUI(bool) override {}
    void UnpauseFadeIn() override {}
    void MuteCategory(const char*, bool) override {}
    void SetCategoryVolume(const char*, float) override {}
    void PauseMaster(bool) override {}
    void StartMasterFade() override {}
    void FixAssets() override {}
    void PreloadStart() override {}
    bool PreloadStep() override { return true; }
    bool ReadyToExit() override { return true; }
    void EndOfLevelMuteSound() override {}
    void StopCategoryEvents(const char*) override {}
    void PlaySoundObject(xBase*, uint32_t /*kind*/, float /*parameter*/) override {}
    bool SoundObjectPlaying(xBase*) override { return false; }
    void StopSoundObject(xBase*) override {}
    void SetGlobalReverb(uint32_t, float) override {}
    void PauseSoundObject(xBase*) override {}
    void UnpauseSoundObject(xBase*) override {}
    bool SoundObjectPaused(xBase*) override { return false; }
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
// menu, subtitles and top text, and cinematics.
class zGameUI
{
public:
    virtual ~zGameUI() = default;
    // The loading screen gNGLoadingScreen.
    // zSceneStartLoadingScreen: unless it runs already, the loading screen
    // starts with the screen it was told to show next, else the default one.
    virtual void LoadingScreenStart(uint32_t, uint32_t) = 0;
    // gNGLoadingScreen's nextLoadingScreenID and nextSecondaryLoadingScreenID:
    // the screens a portal asks the next loading to show.
    virtual void SetNextLoadingScreens(uint64_t /*primary*/, uint64_t /*secondary*/) = 0;
    virtual void LoadingScreenStep() = 0;
    virtual void LoadingScreenStop() = 0;
    virtual void LoadingScreenCleanup() = 0;
    virtual void LoadingScreenSetDone(bool) = 0;
    virtual bool LoadingScreenReadyToTerminate() = 0;
    // The wrist-strap screen from its asset (0: none): false when it cannot be
    // shown, else it plays; StrapScreenStep runs one frame and is true once it
    // has stopped; then it is stopped and, once its pack is gone, deleted.
    virtual bool StrapScreenStart(uint64_t) = 0;
    virtual bool StrapScreenStep() = 0;
    virtual void StrapScreenStop() = 0;
    virtual void StrapScreenDelete() = 0;
    // The language-selection screen from its asset (0: none): as the strap
    // screen (zMainLanguageSelectionSetup, Step, the movie's stop, Cleanup).
    virtual bool LanguageScreenSetup(uint64_t) = 0;
    virtual bool LanguageScreenStep() = 0;
    virtual void LanguageScreenStop() = 0;
    virtual void LanguageScreenCleanup() = 0;
    // The front-end menu: zMenuInitLoad (true once loaded), zMenuSetup,
    // zMenuLoop (the chosen scene's id and path; 0 while none), zMenuExit.
    // MenuAvailable is false while the menu cannot run; the front end is then
    // passed through as with "ShowMenuOnBoot" 0.
    virtual bool MenuAvailable() = 0;
    virtual bool MenuInitLoad(uint32_t, const char*) = 0;
    virtual bool MenuSetup() = 0;
    virtual uint32_t MenuLoop(const char*& path) = 0;
    virtual void MenuExit() = 0;
    virtual bool FrontEndMenuRunning() = 0;
    // UIMgr::returningToTitle: the game is on its way back to the title screen.
    virtual bool ReturningToTitle() = 0;
    // The icon of "home menu not available now" shown and hidden.
    virtual void ShowHBMDisallowedIcon(uint64_t) = 0;
    virtual void HideHBMDisallowedIcon() = 0;
    // UI::FontModule::prototypeID.
    virtual void SetFontPrototype(uint64_t) = 0;
    virtual void SetPauseType(uint32_t) = 0;
    virtual uint32_t GetPauseType() = 0;
    virtual bool PauseMoviePlaying() = 0;
    virtual bool IsLetterboxed() = 0;
    virtual void LetterboxOff() = 0;
    // zLetterbox::AnimateIn, ShowEventSkippable (the skip hint), AnimateOut and
    // AnimateOutPop (gone at once).
    virtual void LetterboxAnimateIn() = 0;
    virtual void LetterboxShowSkippable() = 0;
    virtual void LetterboxAnimateOut() = 0;
    virtual void LetterboxAnimateOutPop() = 0;
    virtual void SubtitlesInit() = 0;
    virtual void SubtitlesUpdate(float) = 0;
    virtual void PrintTopText() = 0;
    // The running cinematic (globals.runningCinematic).
    virtual bool CinematicAllObjectsUpdate(zCinematic*) = 0;
    virtual bool CinematicPlayersUpdate(zCinematic*) = 0;
    virtual bool CinematicPhysicsUpdates(zCinematic*) = 0;
    virtual float CinematicTimeMultiplier(zCinematic*) = 0;
    virtual void CinematicPause(zCinematic*, bool) = 0;
    // xSubTitlesRender: the subtitle asset of an id made the current one (0:
    // subtitles off).
    virtual void SubtitlesRender(uint64_t) = 0;
    // zAchievementsMgr::Award (achievements 1 to 50).
    virtual void AwardAchievement(int) = 0;
    // A story moment runs (zStoryMoment::GetInstance() and its active flag).
    virtual bool StoryMomentActive() = 0;
};

// The stand-in: nothing shows, nothing is loading or playing.
class zGameUIStandIn : public zGameUI
{
public:
    void LoadingScreenStart(uint32_t, uint32_t) override {}
    void SetNextLoadingScreens(uint64_t, uint64_t) override {}
    void LoadingScreenStep() override {}
    void LoadingScreenStop() override {}
    void LoadingScreenCleanup() override {}
    void LoadingScreenSetDone(bool) override {}
    bool LoadingScreenReadyToTerminate() override { return true; }
    bool StrapScreenStart(uint64_t) override { return false; }
    bool StrapScreenStep() override { return true; }
    void StrapScreenStop() override {}
    void StrapScreenDelete() override {}
    bool LanguageScreenSetup(uint64_t) override { return false; }
    bool LanguageScreenStep() override { return true; }
    void LanguageScreenStop() override {}
    void LanguageScreenCleanup() override {}
    bool MenuAvailable() override { return false; }
    bool MenuInitLoad(uint32_t, const char*) override { return true; }
    bool MenuSetup() override { return true; }
    uint32_t MenuLoop(const char*& path) override
    {
        path = nullptr;
        return 0;
    }
    void MenuExit() override {}
    bool FrontEndMenuRunning() override { return false; }
    bool ReturningToTitle() override { return false; }
    void ShowHBMDisallowedIcon(uint64_t) override {}
    void HideHBMDisallowedIcon() override {}
    void SetFontPrototype(uint64_t) override {}
    void SetPauseType(uint32_t) override {}
    uint32_t GetPauseType() override { return 0; }
    bool PauseMoviePlaying() override { return false; }
    bool IsLetterboxed() override { return false; }
    void LetterboxOff() override {}
    void LetterboxAnimateIn() override {}
    void LetterboxShowSkippable() override {}
    void LetterboxAnimateOut() override {}
    void LetterboxAnimateOutPop() override {}
    void SubtitlesInit() override {}
    void SubtitlesUpdate(float) override {}
    void PrintTopText() override {}
    bool CinematicAllObjectsUpdate(zCinematic*) override { return true; }
    bool CinematicPlayersUpdate(zCinematic*) override { return true; }
    bool CinematicPhysicsUpdates(zCinematic*) override { return true; }
    float CinematicTimeMultiplier(zCinematic*) override { return 1.0f; }
    void CinematicPause(zCinematic*, bool) override {}
    void SubtitlesRender(uint64_t) override {}
    void AwardAchievement(int) override {}
    bool StoryMomentActive() override { return false; }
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
    zGameEffectSpawns* effectSpawns;
    zGameSound* sound;
    zGameUI* ui;
    zGameWorld* world;
    zGameDestructibles* destructibles;
    zGameDrivenLinks* drivenLinks;
};

extern zGameServices g_game;
// What is installed before any subsystem installs its own: the stand-ins, and
// the physics world's own answer. The players' interface is installed and
// taken out with the player services (zPlayerServices.h).
extern const zGameServices g_gameStandIns;

// Puts every stand-in back (tests).
void zGameServicesReset();
// The start-up report of every registered seam (zServiceSeam.h) whose stand-in
// still answers: one line naming each subsystem, and under --verbose, one line
// per subsystem saying which of its services stand in.
void zGameServicesReport();
