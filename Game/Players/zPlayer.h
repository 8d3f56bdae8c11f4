// The base of every playable character: a zEnt that owns its action manager,
// reads its input (owned by the pad manager), moves through a physics
// character controller, keeps its hit points in a combat object its class
// gives it, and carries the control-off bits, floor contact, the ride on
// moving platforms and mounts, motion prediction for enemies that lead their
// aim, the trigger crossing that fires scene triggers' enter and exit events,
// the perceived-by list of NPCs and its tuning read by name from the
// character model's parameters. At most four players exist; the roster makes
// them once and the scene's player records bind them.
#pragma once

#include "Core/x/xEntDrive.h"
#include "Core/x/xHavokCharacterController.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Entities/zEnt.h"
#include "Game/Players/zPlayerAction.h"
#include "Game/Players/zPlayerTemplate.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerCombat.h"
#include "Schema/Sext/Events.h"

#include <cstdint>
#include <cstring>
#include <new>

class xCam;
class xSerial;
struct xModelAssetParam;
class zCombat;
class zNPCBase;
class zPlatform;
class zPlayerInput;
class zTarget;
class zUIImage;
struct zCombatDamageInfo;
namespace Sext {
struct CharacterAssets;
struct EventAny;
struct xEntPlayerAsset;
} // namespace Sext

enum ePlayerActivationState : int32_t
{
    ePlayerActivationState_Inactive = 0,
    ePlayerActivationState_Networked = 1,
    ePlayerActivationState_Local = 2,
};

// Who turned a player's controls off; they stay off while any bit is set.
enum zControlOwner : uint32_t
{
    CONTROL_OWNER_GLOBAL = 0x1,
    CONTROL_OWNER_EVENT = 0x2,
    CONTROL_OWNER_SCREEN_FADE = 0x100,
    CONTROL_OWNER_FLY_CAM = 0x200,
    CONTROL_OWNER_TURRET = 0x800,
    CONTROL_OWNER_UI = 0x2000,
    CONTROL_OWNER_ANY = 0xFFFFFFFF,
};

// Bits of zPlayer::zPlayerFlags.
enum : uint32_t
{
    PLAYER_FLAG_FLOOR_CONTACT = 0x2,
    PLAYER_FLAG_GROUND_SUPPORT = 0x4, // the floor contact is not too steep
    PLAYER_FLAG_ENABLED = 0x8,
    PLAYER_FLAG_MOUNTED = 0x10, // riding a mount
    PLAYER_FLAG_VISIBLE = 0x40,
    PLAYER_FLAG_RESET_CLEARS = 0x8000,
    PLAYER_FLAG_CAMERA_FOCUS = 0x10000,
    PLAYER_FLAG_INIT = 0x40000,
    PLAYER_FLAG_CAMERA_FOCUS_OFF = 0x80000,
};

// Per-player statistics (ResetStats zeroes them).
struct PlayerStats
{
    int enemiesDefeated;
    float meleeDamage;
    float airMeleeDamage;
    float rangeDamage;
    float dodgeDamage;
    int finishingMoves;
    float damageTaken;
    int biggestCombo;
    int timesDefeated;
};

// A request to launch the player, filled by its actions.
struct zPlayerActionLaunchData
{
    uint8_t start, hasRotation, useRagdoll, pad;
    xVec3 targetPos;
    xVec3 targetDir;
};

enum eFloorType : int32_t
{
    FLOOR_UNKNOWN = 0,
    FLOOR_XENT = 1,
    FLOOR_XBASE = 2,
};

struct FloorObject
{
    eFloorType type;
    xBase* pointer; // what the floor test found; null: none
};

// The player's collectors of the character proxy's contacts: a contact with a
// body of a shrapnel piece is kept for the player to push; every other one goes
// to the trigger-identifying collector.
class TriggerIdentifyingPointCollectorNoShrapnel : public TriggerIdentifyingPointCollector
{
public:
    struct DebrisContact
    {
        hkpRigidBody* body;
        hkVector4 position;
        hkVector4 normal; // w: the distance (negative: overlapping)
    };

    void addCdPoint(const hkpCdPoint& point) override;
    // Pushes each recorded piece away from a character moving at `velocity`
    // over dt seconds and down by the character's weight, then forgets them.
    void applyForces(float dt, const hkVector4& velocity);
    // Every list emptied; the early-out distance at its largest.
    void reset();

    hkArray<DebrisContact> m_debris;
};

// Answers the proxy's object interaction with nothing: the physics kit never
// pushes bodies for the player, which pushes debris itself. Reference-counted
// (made with one reference, which its maker holds).
class zPlayerCharacterProxyCollisionListener : public hkReferencedObject, public hkpCharacterProxyListener
{
public:
    void objectInteractionCallback(hkpCharacterProxy*, const hkpCharacterObjectInteractionEvent&,
                                   hkpCharacterObjectInteractionResult&) override
    {
    }
};

class zPlayerInventory;

// Type indices the players look up assets by.
constexpr uint32_t kTypeCharacterAssets = 74;
constexpr uint32_t kTypePlayerTemplate = 84;

class zPlayer : public zEnt
{
public:
    static constexpr uint32_t kType = 85; // "PlayerOG"
    static constexpr int kMaxPlayers = 4;
    static constexpr int kMaxPerceivedBy = 16;
    static constexpr int kExtraSpheres = 5;
    static constexpr int kPositionBuffer = 8;
    // trigLastFramePos.x while unset: a float near 1.0e38.
    static constexpr uint32_t kTrigUnsetBits = 0x7E967699;

    // An empty action list, no controller, the template's defaults (1.0 hit
    // points, no attack table, a jump 2.1 high over 0.775 s).
    explicit zPlayer(World::EntityHandleBase* handle);
    ~zPlayer() override;

    // Destroys the model only: the player lives on for the next scene.
    void Deactivate() override;
    xVec3* GetAttachDPos() override { return &update_motion; }
    const Sext::SurfaceGamePlay* GetSurface() const override { return pSurface; }

    // --- The virtual table, in slot order -------------------------------------------
    virtual void Init(const Sext::xEntPlayerAsset* asset);
    virtual void SceneSetup() {}
    void Hook3() override {}
    virtual void SceneExit(xScene* scene);
    void Hook5() override {}
    virtual void BeginUpdate(float dt);
    virtual void DefaultBeginUpdate(float dt);
    virtual void Update(float dt);
    virtual void DefaultUpdate(float dt);
    virtual void EndUpdate(float dt);
    virtual void DefaultEndUpdate(float dt);
    virtual void Move(xScene* scene, float dt, xEntFrame* frame);
    virtual void DefaultMove(xScene*, float, xEntFrame*) {}
    virtual void Render();
    virtual void HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params);
    virtual void Reset();
    virtual bool IsDead();
    virtual void Exit();
    virtual void ShowPlayer();
    virtual void Save(xSerial*) {}
    virtual void Load(xSerial*) {}
    virtual void DefaultUpdateFall(float dt);
    virtual void Update_Fall(float dt);
    virtual void GetPadConnected();
    virtual void DisConnectPad();
    virtual bool Damage(const zCombatDamageInfo& info);
    virtual void MountPlayer(xEnt* ent);
    virtual bool MountCheck(xEnt* ent);
    virtual void Hook29() {}
    virtual void CollideTrigger(xScene* scene);
    virtual void LoadCheckPoint();
    virtual void LoadCheckPointB(const xVec3& pos, float rot);
    virtual void StoreCheckPoint(const zPlayerCheckPoint& cp);
    // The goo query of the trigger crossing: false here (the hero and the
    // balance-board hero answer whether their goo state is a filled one).
    virtual bool IsGooFilled() { return false; }
    virtual void Hook35() {}
    virtual bool Query36() { return true; }
    virtual void GiveHealth(float /*amount*/, bool /*announce*/) {}
    virtual void RegenHealth(float /*rate*/, float /*dt*/) {}
    virtual void ResetHealth() {}
    virtual bool NeedsHealth() { return false; }
    virtual void GetFloorNormal(xVec3& out) { out = floor_normal; }
    virtual const xVec3& GetFloorNormal() { return floor_normal; }
    virtual bool IsFloorColliding();
    virtual const xVec3& GetFloorPosition() { return floor_pos; }
    virtual void SetFloorPosition(const xVec3& pos) { floor_pos = pos; }
    virtual bool Query45() { return true; }
    // Whether a ledge is near right now (false here); IsNearLedge caches it
    // once a frame.
    virtual bool IsNearLedgeNow() { return false; }
    virtual bool Query47() { return false; }
    // Creates and Adds the class's actions.
    virtual void InitActions() = 0;
    virtual bool IsVisible() { return (zPlayerFlags & PLAYER_FLAG_VISIBLE) != 0; }
    virtual float GetCurrentHitPoints();
    virtual float* GetCurrentHitPointsPointer();
    virtual float GetMaximumHitPoints();
    virtual void SetCurrentHitPoints(float hp);
    virtual void SetMaximumHitPoints(float hp);
    virtual void SetViewport(int viewport) { viewportIndex = viewport; }
    virtual xVec3 GetEffectiveVelocityForAI();
    virtual xVec3 GetPositionToTarget();
    virtual float PredictY(float t);
    virtual void EnemyKilled(xBase* npc);
    virtual void ParseIni() {}
    // InitActions, then the action manager's AddStates.
    virtual void AddStates(xAnimTable* table);
    virtual bool Query62() { return true; }
    virtual void Hook63() {}
    virtual void Hook64() {}
    virtual float GetLastLand() { return lastLandHeight; }
    virtual void SetLastLand();
    virtual void Hook67() {}
    virtual void HavokSetup() {}
    virtual void UpdateCharacterProxy(float dt);
    virtual float GetCharacterProxyYOffset() { return 0.0f; }
    virtual bool SkipCharacterProxyHavokUpdate() { return false; }
    // Every end-update while activeTimer runs.
    virtual void ActiveTimerHook(float) {}
    virtual bool IsAI();
    virtual bool CanSwitchPlayer() { return true; }
    virtual bool CanJoinDrop() { return true; }
    virtual void SwitchedToHuman(bool flag);
    virtual void SwitchedToAI(bool flag);
    virtual void ImpartForce(const xVec3& f);
    virtual void ImpartAcceleration(const xVec3& a);
    virtual void ImpartImpulse(const xVec3& j);
    virtual void ImpartVelocity(const xVec3& v);
    virtual void GetCharacterProxyLinearVel(xVec3& out);
    virtual void ImpartMomentumlessVelocity(const xVec3& v);
    virtual void ClearMomentumlessVelocity();
    virtual void ApplyAccumulatedExternalVelocity();
    virtual void ApplyAccumulatedExternalAcceleration(float dt);
    virtual void ApplyAccumulatedExternalMomentumlessVelocity();
    virtual bool IsUsingPhysicsDrive(zPlatform*) { return false; }
    virtual bool CheckGroundSupport();
    virtual void SetPlayerActivationState(ePlayerActivationState s) { playerActivationState = s; }
    virtual void EnablePlayer();
    virtual void DisablePlayer();
    // What the cameras and combat ask of a player's weapon, hose, rides and
    // power-up. A kind without them answers as one that has none (the hero
    // answers from its own state).
    virtual bool IsAiming() { return false; }
    virtual bool IsFluidSpray() { return false; }
    virtual bool IsInBungeeBall() const { return false; }
    virtual bool OnActiveTrampoline() const { return false; }
    virtual float LastTrampolineBounceY() const { return 0.0f; }
    virtual int PowerupState() const { return 0; }
    // The id of the player's current attack (the hero's, advanced at the end
    // of each hammer attack); -1 for a kind without attacks.
    virtual int AttackID() const { return -1; }
    // The power-up state set from outside (the buff cheat); nothing for a kind
    // without power-ups.
    virtual void SetPowerup(int /*state*/) {}
    // The camera the player asks for (none: every kind of the game) and
    // whether the cameras leave the player out (no kind asks for that).
    virtual xCam* GetDefaultCamera() { return nullptr; }
    virtual bool IsCameraIgnored() { return false; }

    // --- Binding --------------------------------------------------------------------
    // The animation table "Player": its states (AddStates) and its actions'
    // transitions, kept in playerAnimTable; null when memory is short.
    xAnimTable* CreateAnimTable();

    // --- Tuning parameters (the default is written first) ---------------------------
    void GetParameter(const char* name, float* out, float def);
    int GetParameter(const char* name, bool* out, bool def);
    void GetParameterList(const char* name, float* out, int count, const float* defaults);
    void InitHitSoundsMap();

    // --- Control --------------------------------------------------------------------
    void TurnControlOff(uint32_t owner, bool pauseToo);
    void TurnControlOn(uint32_t owner);
    void Update_Control();
    static void TurnAllControlsOff(uint32_t owner);
    static void TurnAllControlsOn(uint32_t owner);
    // False as soon as a player has control or is AI-driven.
    static bool AllControlOff();
    bool IsCameraFocus() const;

    // --- Hit points -----------------------------------------------------------------
    zCombat* GetCombat() const { return combat; }
    bool CanTakeHit(float damage, float floor);
    static void KillAllPlayers(Sext::eHitSource source);
    void EnemyKilledComboUpdate(float dt);
    void ResetStats();

    // --- Checkpoints ----------------------------------------------------------------
    static void zPlayer_StoreCheckPoint(const zPlayerCheckPoint* list, uint64_t checkpointUid);

    // --- Floor, mounts, drive -------------------------------------------------------
    bool IsNearLedge();
    void UpdatePlayerDrive(float dt);
    void UpdateCharacterProxyFloorCollision();
    void Update_Prediction(float dt);
    hkpShapePhantom* GetPhantomObject() const;
    // The living player nearest to `pos` within maxDistSq; a later one wins a tie.
    static zPlayer* GetClosest(const xVec3& pos, float maxDistSq);

    // --- NPCs that perceive the player ----------------------------------------------
    // A 17th NPC is refused (false, reported once).
    bool AddPerceivedByNPC(zNPCBase* npc);
    void RemovePerceivedByNPC(zNPCBase* npc);

    int GetPlayerIndex() const { return playerIndex; }

    // The costumes, saved with the game.
    static zPlayerInventory inventory;

    zPlayerActionManager actionManager;
    int playerIndex = 0;   // slot in globals.players
    int viewportIndex = 0;
    xVec3 trigLastFramePos{};
    xScene* sc = nullptr; // the scene of the last zPlayerUpdate
    zPlayerActionLaunchData actionLaunch{};
    PlayerStats playStats{};
    uint32_t playerAnimSetType = 0;
    xVec3 floor_pos{};
    xVec3 floor_normal{};
    uint32_t floor_surfaceID = 0;
    xSphere extraSpheres[kExtraSpheres] = {};
    int numExtraSpheres = 0;
    uint32_t zPlayerFlags = 0;
    zUIImage* markerGreen = nullptr;
    zUIImage* markerRed = nullptr;
    zUIImage* markerIRWarning = nullptr;
    zUIImage* markerIRError = nullptr;
    zUIImage* markerHealth = nullptr;
    zUIImage* view = nullptr;
    zTarget* target = nullptr;
    int ignoreInputThisFrame = 0;
    zPlayerInput* playerInput = nullptr; // owned by the pad manager
    float controlOffTimer = 0.0f;        // seconds
    uint32_t controlOff = 0;             // zControlOwner bits
    int controlOnEvent = 0;              // a "ControlOn" asked for control back
    zPlayerCheckPoint checkPoint{};
    bool cheatMode = false;
    bool hidden = false; // set by nothing: cleared at reset
    bool unmounted = false;
    xHavokCharacterController characterController;
    float capRadius = 0.0f;
    float pWeight = 1.0f; // the mass the impart operations divide by
    zCombat* combat = nullptr; // the subclass's; hit points live there
    xVec3 lastDeltaPos{};
    float update_dt = 0.0f;
    float last_update_dt = 0.0f;
    xVec3 update_motion{};
    xVec3 previous_position{};
    xVec3 predictRotate{};
    xVec3 predictTranslate{}; // the centre of the predicted turning circle
    float predictAngV = 0.0f;  // radians a second
    xVec3 predictCurrDir{};
    float predictCurrVel = 0.0f;
    xVec3 positionBuffer[kPositionBuffer] = {};
    float bufferFrameRate = 0.0f;
    FloorObject floor_object{};
    xEnt* prev_teeter = nullptr;
    xAnimTable* playerAnimTable = nullptr;
    ePlayerName eName = PLAYER_UNKNOWN;
    bool currentIsNearLedge = false;
    bool currentIsNearLedgeValid = false;
    float fallingTime = 0.0f;
    float idleAnimationTimer = 0.0f;
    float enemyKilledComboTimer = 0.0f;
    int enemyKilledCombo = 0;
    const Sext::CharacterAssets* m_charAssets = nullptr;
    zPlayerTemplate m_playerTemplate;
    xEntDrive drv{};
    bool mountDrive = false;
    float mountTime = 0.0f;
    World::xOGEntity* floorMount = nullptr;
    World::xOGEntity* floorPhysicsDrive = nullptr;
    uint16_t parametersSize = 0;
    xModelAssetParam* parameters = nullptr;
    float idleSoundTimer = 0.0f;
    float lastLandHeight = 0.0f;
    uint32_t* hitSoundsMap = nullptr; // 62 sound-name hashes, one per hit source
    float activeTimer = 0.0f;         // seconds
    xVec3 accumulatedExternalVelocity{};
    xVec3 accumulatedExternalAcceleration{};
    xVec3 accumulatedExternalMomentumlessVelocity{};
    ePlayerActivationState playerActivationState = ePlayerActivationState_Inactive;
    zNPCBase* perceivedByNPCs[kMaxPerceivedBy] = {};
    int perceivedByNPCsCount = 0;
};

// A player of class T in a zero-filled global-heap block (memory tag
// eMemMgrTag_Player), as the roster's create functions make them; null,
// reported by the heap, when memory is short. zPlayerDestroy ends it.
template <class T>
T* zPlayerNew()
{
    void* block = Memory::AllocGlobalHeap(sizeof(T), Memory::GlobalHeap, alignof(T) > 16 ? alignof(T) : 16,
                                          eMemMgrTag_Player, false);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(T));
    return new (block) T(nullptr);
}
void zPlayerDestroy(zPlayer* player);

// The event callback of players (forwards to HandleEvent) and their move
// callback (forwards to Move).
int zPlayerEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
void zPlayerMove(xEnt* ent, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat);

// One frame of a player: BeginUpdate, Update, EndUpdate with the scene kept.
void zPlayerUpdate(zPlayer* player, xScene* scene, float dt);
void zPlayerReset(zPlayer* player);
// Every player's Exit.
void zPlayerSceneExit();

// The player in slot i of globals.players (0 to numPlayers - 1); null otherwise.
zPlayer* zPlayerAt(int i);
// The object as a player, or null.
zPlayer* zPlayerFrom(xBase* object);
// The uid of the player that script events for "the current player" reach (0:
// none); the trigger crossing clears it at its end.
extern uint64_t gThisPlayer;
