// The shared base of the playable characters that walk, jump and fight: health
// and the damage reaction with a post-hit invulnerability time, damage over
// time from the floor surface, the history of safe floor positions and the
// ballistic knock back to safety, riding, upgrades, the noise NPCs hear, and
// the camera-relative movement fields the movement code steers. The scene's
// gravity is a downward magnitude (the ini's 30): every fall here subtracts it.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xSpringy.h"
#include "Core/x/zSoundAsset.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Anim/zBoneTracker.h"
#include "Game/Anim/zJawFlapper.h"
#include "Game/Nav/zWallNet.h"
#include "Game/Players/zInteractionManager.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

class xSerial;
struct zCombatAttack;
struct xHierarchyBoundInitData;

// The hit reaction the hit actions play.
enum HitType : int32_t
{
    eHitType_None = -1,
    eHitType_Light = 0,
    eHitType_BackPlayerHit = 1,
    eHitType_FrontPlayerHit = 2,
    eHitType_InfiniteFall = 3,
    eHitType_Drown = 4,
    eHitType_Bite = 5,
    eHitType_Electric = 6,
    eHitType_Count = 7,
};

enum LedgeState : int32_t
{
    LedgeState_None = 0,
    LedgeState_JumpInterp = 1,
    LedgeState_Grab = 2,
};

struct LedgeGrabParams
{
    LedgeState state = LedgeState_None;
    uint8_t flags = 0; // 0x80 first grab seen, 0x40 cleared by the ledge set-up
    float delay = 0.0f;
    xVec3 playerToLedge{};
    xVec3 player_bound_pos{};
    xVec3 grab_position{};
    xVec3 flipUpTrans{};
};

enum AutoMoveMode : int32_t
{
    eAutoMoveOff = 0,
    eAutoMoveMoving = 1, // walking along a curve to the target
    eAutoMoveInterp = 2, // the final turn and slide onto the target
};

enum ZeroPointState : int32_t
{
    eZeroPointNone = 0,
    eZeroPointPull = 1,
    eZeroPointHold = 2,
    eZeroPointThrown = 3,
    eZeroPointReleased = 4,
};

enum ZeroPointFacing : int32_t
{
    eZeroPointFacingInvalid = 0,
    eZeroPointFacingTowards = 1,
    eZeroPointFacingAway = 2,
};

// Bits of zCommonPlayer::uCommonPlayerFlags.
enum : uint32_t
{
    COMMON_PLAYER_FLAG_TURNING = 0x2,
    COMMON_PLAYER_FLAG_STOPPING = 0x10, // the stick fell to 0.001 or less while slowing
    COMMON_PLAYER_FLAG_RESET_CLEARS = 0x20,
    COMMON_PLAYER_FLAG_NO_DAMAGE = 0x2000,
    COMMON_PLAYER_FLAG_RESET_SETS = 0x4000,
};

// Bits of zCombatDamageInfo::flags as the players read them.
enum : int32_t
{
    PLAYER_DAMAGE_KNOCK = 0x01,
    PLAYER_DAMAGE_THROUGH_INVULNERABLE = 0x02, // taken without control and ends the invulnerability
    PLAYER_DAMAGE_NO_RUMBLE = 0x04,
    PLAYER_DAMAGE_NO_PUSH = 0x08,
};

// The common actions' ids (their manager's table index).
enum : uint32_t
{
    PLAYER_ACTION_IDLE = 0,
    PLAYER_ACTION_SKID_STOP = 1,
    PLAYER_ACTION_WALK = 2,
    PLAYER_ACTION_RUN = 3,
    PLAYER_ACTION_SLIP = 4,
    PLAYER_ACTION_JUMP = 5,
    PLAYER_ACTION_FALL = 6,
    PLAYER_ACTION_LAND = 7,
    PLAYER_ACTION_TRIGGERED = 8,
    PLAYER_ACTION_LEDGE = 9,
    PLAYER_ACTION_CUSTOM_ANIM = 10,
    PLAYER_ACTION_HIT = 11,
    PLAYER_ACTION_HIT_LAUNCH = 12,
    PLAYER_ACTION_DEFEATED = 13,
    PLAYER_ACTION_FALL_TO_DEATH = 14,
    PLAYER_ACTION_DASH = 15,
    PLAYER_ACTION_WALK_START = 16,
    PLAYER_ACTION_CHEAT = 17,
    PLAYER_ACTION_COMMON_COUNT = 18,
};

// The stick suppression: a curve of up to three points over time that scales
// the stick magnitude once every point it uses is set.
struct MoveSupressParams
{
    xVec2 points[3] = {};
    bool pointsInitialized[3] = {};
    bool verified_init = false;
    int32_t num_segments = 0;
    float cur_time = 0.0f;
    float cur_supression = 0.0f;
};

class zCommonPlayer : public zPlayer
{
public:
    static constexpr float HP_START = 4.0f;               // the characters' starting maximum
    static constexpr float HP_GAME_MAX_MAXHEALTH = 10.0f; // the highest maximum
    static constexpr int kSafePositions = 4;
    static constexpr int kUpgradeTypes = 5;

    explicit zCommonPlayer(World::EntityHandleBase* handle);
    // Gives back the combat object InitCombat made.
    ~zCommonPlayer() override;

    // --- Of zPlayer -----------------------------------------------------------------
    void Init(const Sext::xEntPlayerAsset* asset) override;
    void SceneSetup() override { zPlayer::SceneSetup(); }
    void DefaultBeginUpdate(float dt) override;
    void DefaultUpdate(float dt) override;
    void DefaultEndUpdate(float dt) override;
    // The default move of every action: control, movement, then the ledge hang.
    void DefaultMove(xScene* scene, float dt, xEntFrame* frame) override;
    void HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params) override;
    void Reset() override;
    bool IsDead() override;
    void Exit() override;
    void Save(xSerial* serial) override;
    void Load(xSerial* serial) override;
    void DefaultUpdateFall(float dt) override;
    bool Damage(const zCombatDamageInfo& info) override;
    bool MountCheck(xEnt* ent) override;
    // Heals by amount up to the maximum; with announce, the first pickup of a
    // positive amount tells the player "First Health Pickup".
    void GiveHealth(float amount, bool announce) override;
    // Heals by rate x dt, past the maximum too.
    void RegenHealth(float rate, float dt) override;
    void ResetHealth() override;
    bool NeedsHealth() override;
    bool SkipCharacterProxyHavokUpdate() override;
    // The hero's goo query (Services/zQXPlayerCombat.h): no goo until the hero
    // answers for itself.
    bool IsGooFilled() override;
    bool CanSwitchPlayer() override { return autoMoveMode == eAutoMoveOff; }
    bool CanJoinDrop() override { return CanSwitchPlayer(); }
    // The ride: the object the player rides moved from the inverse of lastMat
    // to parent; the player follows (turning with it under `yaw`).
    void DriveCauseMove(xMat4x3* parent, xMat4x3* relMat, xMat4x3* lastMat, xMat4x3* oldMat, bool rotate, bool yaw,
                        float givenYaw, float dt) override;

    // --- Added by the common player, in slot order ----------------------------------
    virtual void ResetHook() {}
    virtual uint32_t GetBehaviorSetRefHash() { return 0; }
    virtual void HandleControl(float dt);
    // Scripted turn, gravity, root motion, the frame's physics, pushing off
    // what the player stands on and the interaction walk; only while visible.
    virtual void HandleMovement(xScene* scene, float dt, xEntFrame* frame);
    virtual void ResetInvincibilityTimer();
    virtual int Query0() { return 0; }
    virtual void Hook1() {}
    virtual bool GetGoodPos(zCommonPlayer* other, int index) = 0;
    virtual void Hook2() {}
    virtual void ZeroPointGrab(zNPCBase* npc) { activeZeroPoint = npc; }
    virtual void ZeroPointRelease(zNPCBase* npc);
    virtual void ZeroPointThrow(zNPCBase* npc);
    virtual void ZeroPointResetState();
    virtual void BeforeAnimMatrices(xAnimPlay*, Math::Quaternion*, Math::Vector*, Math::Vector*, int) {}
    // Turns the head bones toward the look-at point and the jaw while speaking.
    virtual void AfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                                   Math::Vector* scales, Math::Vector* translations, int bones);
    virtual float GetCapsuleHeight() = 0;
    virtual void GetInteractionTestPos(uint32_t, xVec3& out);
    virtual void ApplyGust(xVec3& gust);
    virtual void ApplyBasicPhysics(const xVec3& v);
    // A teleport: the matrix's position and rotation; the turn from `axis` and
    // `angle` when both are given, else from the matrix.
    virtual void SetPlayerTransform(const xMat4x3* newTransform, const xVec3* axis, const float* angle);
    virtual bool IsLanding();
    virtual void LoadUpgrades();
    virtual float GetLastGoodY();
    virtual bool Query3() { return true; }
    virtual const xHierarchyBoundInitData* GetCombatSetupData() { return nullptr; }
    virtual float GetStartingHitPoints() { return 0.0f; }
    // The stick (x, y) turned into this frame's turn, speed class and step.
    virtual void AbsControl(float stickX, float stickY, float dt);
    virtual void UpdateStickFlick(float magnitude, float dt);
    // Starts effect `index` of the shared table on this player's pad: only a
    // human player with an input that is neither a Classic nor a GameCube pad.
    virtual void Rumble(uint32_t index);
    // Fills the shared table of six effects.
    virtual void SetupRumbles();
    // Stops the interaction, ends a mount and leaves any driver.
    virtual void TurnedOnCheatMode();
    virtual void TurnedOffCheatMode() {}
    virtual void ClearInteractions() {}
    virtual bool Query4() { return true; }
    virtual void SetUpgrade(uint32_t type, uint32_t level);
    // Whether an AI-driven route may take a jump link; every player may.
    virtual bool MayUseJumpLink() { return true; }

    static constexpr int kRumbleEffects = 6;
    static inline zRumbleCompositeEffect compositeEffect[kRumbleEffects] = {};

    // The combat object of the character with its attack table (the player's
    // own, made once in the global heap, memory tag Player).
    void InitCombat(const zCombatAttack* attacks, uint16_t count);
    // The model's animation player calls BeforeAnimMatrices and
    // AfterAnimMatrices.
    void InstallAnimCallbacks();

    // --- Movement -------------------------------------------------------------------
    // The hero's movement tuning from the model's parameters (the hero's
    // defaults where a key is missing) and its lean tuning.
    void ReadHeroTuning();
    // The ledge hang cleared.
    void Init_Ledge();
    // The approach to the grabbed ledge; true while still moving.
    bool LedgeMove(float dt);
    // The stick of an automatic walk along a curve that reaches the target
    // along its yaw.
    bool AutoDampenControls(float* angle, float* magnitude, float dt);
    // "Set Player Position": a teleport onto the named direction object.
    void SetPlayerPosition(Sext::EventAny* params);
    // "MoveToTarget": an automatic walk to the named direction object, ending
    // facing its direction with "Arrive" from the sender. A human walks by an
    // AI pad claimed for the walk.
    void StartMoveToTarget(xBase* from, Sext::EventAny* params);
    // Ends an automatic walk; a human walked by a claimed AI pad gets its pad back.
    void StopAutoMove();
    // A player that has control (or is played by the computer) ends its
    // automatic walk, unless that control is the walk's own AI pad.
    void StopAutoMoveOnControl();
    // The end of an automatic walk: it stops and the player receives "Arrive"
    // from the walk's sender.
    void ArriveAutoMove();
    float ProcessMovementSupression(float magnitude);
    void LeanUpdate(float turn, float dt);
    // A stick angle turned into a world angle through playerAbsMat.
    float GetAngleCameraSpace(float angle);
    // Bit 0: standing class or side blend; bit 1: walk class; bit 2: run class.
    uint32_t MoveInfo() const;
    // The root motion of the playing state's combo animation.
    void ApplyAnimPhysics(float dt);
    void SetTurnToFaceDir(const xVec3& dir, float speed, bool allowAbort);
    void SetTurnToFacePos(const xVec3& pos, float speed, bool allowAbort);
    // The debug fly cheat: its line on screen and its switches.
    void Update_FlyCheatMode(float dt);
    // The frame velocity dropped in cheat mode.
    void Update_Velocity(float dt);
    // Switches the fly cheat on or off for this player.
    void SetFlyCheat(bool on);

    // --- Head tracking --------------------------------------------------------------
    void CommonPlayerHeadTrackingUpdate(float dt);
    void HeadTrackingSetFocusVec(const xVec3* point, bool blend);

    // --- Safety ---------------------------------------------------------------------
    void SetAsSafePos();
    xVec3* GetSafePos();

    float GetNoiseLevel();

    Sext::eHitSource lastDamageType = Sext::eHitSource::eHitSourceEVENT;
    float dotTimer = 0.0f;
    bool has_picked_up_health = false;
    float stickFlickMinTimer = 0.0f, stickFlickMaxTimer = 0.0f, stickFlickAngle = 0.0f, prevFlickAngle = 0.0f;
    bool is180 = false;
    float stickFlickUnit[2] = {};
    LedgeGrabParams ledge{};
    zInteractionManager interactionManager;
    xSpringyF32 lastGoodY;
    xVec3 lastSupportedPos{};
    xVec3 drivenBydpos{};
    xVec3 neoDriveDpos{};
    bool neoMountMoved = false;
    zWallNetPosition curWallNetPosition; // on the wall nets, as a player
    float last_dt = 0.0f;
    HitType currentHitType = eHitType_None;
    xVec3 damageVec{};
    float hitTimer = 0.0f;
    int32_t hitJuggleCount = 0;
    zSoundSourcesPhysics soundSourcesPhysics; // the hit, scrape and roll sounds of the player's body
    float autoMoveSpeed = 0.0f;
    AutoMoveMode autoMoveMode = eAutoMoveOff;
    float autoMoveDist = 0.0f;
    xBase* autoMoveSender = nullptr;
    float extraIdleTimer = 0.0f;
    float walkLerp = 0.0f;
    float walkLerpTarget = 0.0f; // the walk-to-run weight walkLerp eases toward
    uint32_t powerUpTbl[kUpgradeTypes] = {};
    uint32_t health = 0;
    float healthRegenRate = 0.0f;
    float healthRegenWait = 0.0f;
    int8_t speed = 0, lastSpeed = 0;
    xBase* pSoundVocal = nullptr; // the placed sound the vocal action plays
    uint32_t vocalInputAction = 0xFFFFFFFF;
    uint32_t uCommonPlayerFlags = 0;
    xMat4x3 playerAbsMat{};
    xMat4x3 playerAbsMatBuffer{};
    float xBuf = 0.0f, zBuf = 0.0f;
    float maxVelmag = 0.0f;
    float leanLerp = 0.0f;
    bool WALK_USE_MINSPEED = false, bReverse = false;
    float moveSpeedNormal[6] = {}, moveSpeedJump[6] = {};
    float normalTurnFactor = 0.0f, attackTurnFactor = 0.0f, airTurnFactor = 0.0f, stoppedTurnSpeedUp = 0.0f;
    float LEAN_MIN_ANGLE = 0.0f, LEAN_MAX_ANGLE = 0.0f, LEAN_SMOOTH_CONSTANT = 0.0f, LEAN_SMOOTH_MINRATE = 0.0f,
          LEAN_MOVE_MAXDEFLECT = 0.0f;
    float MIN_ANIMATE_MOVEMENT_ANGLE = 0.0f;
    float KNOCKBACK_HORIZ = 0.0f, KNOCKBACK_VERT = 0.0f;
    int32_t MAX_JUGGLE_COUNT = 0;
    float LOW_HEALTH_THRESHOLD = 0.0f, FAST_RUN_TURN_FACTOR = 0.0f, MIN_WALK_ANALOGMAG = 0.0f;
    bool shouldTurnToFace = false, allowTurnToFaceAbort = false;
    xVec3 turnToFaceDir{};
    float turnToFaceSpeed = 0.0f;
    float lastMag = 0.0f, lastAngle = 0.0f;
    float moveAcceleration = 0.0f, moveDeceleration = 0.0f;
    float runTimer = 0.0f;
    float minimumRunTime = 0.0f;
    float stickMagnitude = 0.0f, stickAngle = 0.0f;
    float facingAngle = 0.0f;
    bool facingAngleValid = false;
    float skidStopDeceleration = 0.0f, skidStopDecelTime = 0.0f, skidStopLerpTime = 0.0f;
    MoveSupressParams move_supress{};
    zPlayerConstrainer constrainer; // the keep-players-on-screen service (static state only)
    bool pushedPlayerLastFrame = false;
    xVec3 pushedPlayerEnemyPos{};
    int32_t bouncedBackToSafety = 0;
    float bounceBackTimer = 0.0f;
    xVec3 floor_safe_vec[kSafePositions] = {};
    float floor_safe_tmr = 0.0f;
    xEnt* floor_safe_ent = nullptr;
    xVec3 floor_safe_ent_pos{};
    float floor_safe_ent_tmr = 0.0f;
    zNPCBase* activeZeroPoint = nullptr;
    ZeroPointState zeroPointState = eZeroPointNone;
    ZeroPointFacing zeroPointFacing = eZeroPointFacingInvalid;
    zJawFlapper jawFlapper;
    zBoneTracker headTracker;
    xEnt* headTrackPrevLookAtEnt = nullptr;
    xEnt* headTrackPoiEnt = nullptr;
    xVec3 headTrackPoi{};
    bool headTrackValidPoi = false, headTrackBlendToLookAt = false;
    xEnt* headTrackOverrideEnt = nullptr;
    zCombat* ownedCombat = nullptr; // made by InitCombat
    // The target of an automatic walk (a placed point) and its yaw.
    xVec3 autoMoveTarget{};
    float autoMoveYaw = 0.0f;
    zPlayerInput* autoMovePad = nullptr; // the input that walks the player
    bool autoMovePadClaimed = false;      // claimed from the pad manager for the walk
};

// The launch velocity that throws the player back onto its safe floor, in
// `knockback`; false, nothing changed, when the safe floor is out of reach
// (outside the second boss level) or the scene has no gravity.
bool zEntPlayerKnockToSafety(zCommonPlayer* ent, xVec3& knockback);

// A maximum read from a save made the player's maximum, and its hit points
// full: one that is not finite or not above 0 keeps the current maximum, one
// above HP_GAME_MAX_MAXHEALTH is brought down to it.
void zCommonPlayerSetLoadedMaximum(zPlayer* player, float maximum);

// The first player other than self whose character is `name`; null when none.
zCommonPlayer* GetPlayerByName(zCommonPlayer* self, ePlayerName name);
