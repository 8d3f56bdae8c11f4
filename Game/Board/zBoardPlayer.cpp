// The board hero's core: creation, Init, the actions it files, its tuning
// (the common keys read by name, the board's own fixed table written by every
// Reset), Exit, the hero look-up, the animation packages and the queries.
#include "Game/Board/zBoardPlayer.h"
#include "Game/Board/zBoardPlayerPhysics.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Engine/World/EntityManager.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Hero/zQXPlayerAction.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zGameServices.h"

#include <cmath>
#include <initializer_list>

// Builds the board hero on top of the common player: Init runs the common setup first and then
// lays combat, lean, jaw and effect settings over it, while Reset clears the power-up look before
// the common reset and writes the fixed tuning after it. InitActions gives the reserved actions
// their ids and files every action through ForID. Two states steer much of the rest:
// powerupModelState picks the animation package, with gooState deciding when no look is shown, and
// gooState also sets the capsule size and the stick thresholds. The state callback asks for the
// package name on entry, so a changed look shows from the next state entered.
const char* const zBoardPlayer::kAnimPackageNames[kAnimPackages] = {
    "DefaultAnimPackage_Ref",       "TumbelbuffAnimPackage_Ref",     "SpinPowerupAnimPackage_Ref",
    "HammerPowerupAnimPackage_Ref", "PuckPowerupAnimPackage_Ref",    "GooAnimPackage_Ref",
    "DeathModelSwapAnimPackage_Ref", "HammerHitAnimPackage_Ref",
};

namespace {

// The jaw: bones 16 to 23, opening 0 to 28 degrees over half a second.
constexpr int kJawBone = 16;
constexpr int kLastJawBone = 23;
constexpr float kJawOpen = 0.488692f; // radians
constexpr float kJawPeriod = 0.5f;    // seconds

// The placed object of a name; null when the scene has none.
xBase* FindNamed(const char* name)
{
    return zSceneFindObject(name);
}

} // namespace

// --- Creation -----------------------------------------------------------------------------

zBoardPlayer::zBoardPlayer(World::EntityHandleBase* handle)
    : zQXHeroCommon(handle, {BOARD_ACTION_SLAM_START, BOARD_ACTION_SLAM_FALL, BOARD_ACTION_SLAM_LAND,
                             BOARD_ACTION_FLUID_BURST})
{
}

zBoardPlayer::~zBoardPlayer()
{
    // Exit releases the physics too; this call covers a hero destroyed without passing through
    // Exit.
    ReleasePhysics();
}

zPlayer* zBoardPlayerCreate()
{
    return zPlayerNew<zBoardPlayer>();
}

zBoardPlayer* zBoardPlayerFrom(xBase* object)
{
    return dynamic_cast<zBoardPlayer*>(object);
}

zQXHeroCommon* zBoardPlayer::GetInstance()
{
    return zQXHeroGet();
}

// The pointers lead into this struct, so they are good only while the hero that holds it lives. Id
// 4 gives `slip`, id 5 has no case and gives reserved[5], and 44 or above gives null.
zPlayerAction* zBoardPlayerActions::ForID(uint32_t id)
{
    switch (id)
    {
    case BOARD_ACTION_SKID_STOP: return &skidStop;
    case BOARD_ACTION_SLIP: return &slip;
    case BOARD_ACTION_TRIGGERED: return &triggered;
    case BOARD_ACTION_CUSTOM_ANIM: return &customAnim;
    case BOARD_ACTION_FALL_TO_DEATH: return &fallToDeath;
    case BOARD_ACTION_DASH: return &dash;
    case BOARD_ACTION_WALK_START: return &walkStart;
    default: return id < BOARD_ACTION_COUNT ? &reserved[id] : nullptr;
    }
}

// --- Init ---------------------------------------------------------------------------------

void zBoardPlayer::Init(const Sext::xEntPlayerAsset* asset)
{
    eName = PLAYER_TUMBELZUNT;
    zCommonPlayer::Init(asset);
    pWeight = 60.0f;
    // The proxy is built inside the common Init, before the mass is known;
    // it takes the board hero's mass now.
    if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy())
        proxy->m_characterMass = pWeight;

    InitCombat(QXAttackStates, kAttackStates);
    if (combat)
    {
        // The cast through int drops any fraction of the starting hit points, so the maximum is a
        // whole number.
        combat->maximumHitPoints = static_cast<float>(static_cast<int>(HP_START));
        // With the flag set, the current hit points stay as they were and only the maximum is
        // renewed.
        if (!(zPlayerFlags & PLAYER_FLAG_RESET_CLEARS))
            combat->currentHitPoints = combat->maximumHitPoints;
    }

    trampolineLink = nullptr;
    bungeeBallLink = bungeeBallActiveLink = nullptr;
    surfaceVelocity = {};
    surfaceAngularVelocity = quicksandSinkDistance = spinPowerupFloatHeight = 0.0f;

    LEAN_MIN_ANGLE = 0.0872665f;
    LEAN_MAX_ANGLE = 0.698132f;
    LEAN_SMOOTH_CONSTANT = 20.0f;
    LEAN_SMOOTH_MINRATE = 1.0f;
    LEAN_MOVE_MAXDEFLECT = 0.5f;
    CapsuleYOffset = kCapsuleYOffset;
    gooState = eGoo_NoGoo;
    powerupState = powerupModelState = eBoardPowerup_None;
    powerupPerformDeferredModelSwap = false;

    if (playerInput)
    {
        playerInput->EnableWiiMotionPlus(true);
        playerInput->EnableWiiClassicController();
    }

    // A model without the jaw's bones has no flapping jaw.
    const World::xOGModel* model = Model();
    // Bone 23 must exist, so the model needs at least 24 bones. Without them the flapper is not
    // initialised here, and one that never was keeps `enabled` false, which makes its Start do
    // nothing.
    if (model && xModelGetBoneCount(model) > kLastJawBone)
    {
        jawFlapper.Init(&ogModel, kJawBone, kLastJawBone, zJawFlapperNS::JawBoneMovementType(0));
        // These must follow jawFlapper.Init, which writes its own opening of 0.5236 radians.
        jawFlapper.pitchMin = 0.0f;
        jawFlapper.pitchMax = kJawOpen;
        jawFlapper.jawRotationPeriod = kJawPeriod;
    }

    // Packages are completed from playerAnimTable; without that table the call changes nothing.
    FixAllAnimPackageEffects();

    gooSplashFXScript = reinterpret_cast<FX::zFXSpawn*>(FindNamed("QX_GooSplashFX_Ref"));
    invincibilityFXScript = reinterpret_cast<FX::zFXSpawn*>(FindNamed("QX_InvincibilityFX_Ref"));
    invincibilityMovingFXScript = reinterpret_cast<FX::zFXSpawn*>(FindNamed("QX_InvincibilityMovingFX_Ref"));
    invincibilityFXSpawnPt = invincibilityMovingFXSpawnPt = nullptr;
    invincibilityFXEnabled = false;
    slideSurface = nullptr;
    slideCooldown = 0.0f;

    hoseMode.Init(this);
}

void zBoardPlayer::InitActions()
{
    actionManager.Init(BOARD_ACTION_COUNT);
    // The framework's creation order of the board hero's actions.
    static constexpr uint32_t kOrder[] = {0,  1,  2,  3,  19, 4,  5,  23, 6,  14, 7,  18, 8,  9,  11,
                                          12, 13, 15, 16, 10, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30,
                                          31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 17};
    // Only the length is checked: an id listed twice would still compile and leave another id
    // unfiled.
    static_assert(std::size(kOrder) == BOARD_ACTION_COUNT);
    // The array's elements are all built with id 0, so each must get its own id before the manager
    // is handed any of them.
    for (uint32_t i = 0; i < BOARD_ACTION_COUNT; ++i)
        actions.reserved[i] = zBoardReservedAction(i);
    for (uint32_t id : kOrder)
        actionManager.Add(this, actions.ForID(id));
}

void zBoardPlayer::ParseIni()
{
    ReadHeroTuning();
}

// --- Reset and Exit -----------------------------------------------------------------------

void zBoardPlayer::Reset()
{
    powerupState = powerupModelState = eBoardPowerup_None;
    powerupPerformDeferredModelSwap = false;
    // The swap picks the model from powerupModelState, so the look has to be cleared first for the
    // hero to return to the normal model.
    SwapToCurrentPowerupModel();
    zCommonPlayer::Reset();

    // The board's fixed tuning: no key reads it, and every reset restores it.
    ResetHeroCommon();
    // Written after both resets above, so the board's values stand whatever those calls left in
    // the same fields.
    leanLerp[0] = leanLerp[1] = 1.0f;
    gooTurnRate = 3.1415927f; // pi
    gooRunSpeed = 3.0f;
    floorRayCastDistanceDown = 0.45f;
    gooState = eGoo_NoGoo;
    // The aimer is looked up again on each reset. It becomes null when the scene has no such
    // object or the object is not a zEnt, and the model setup is then skipped.
    aimer = dynamic_cast<zEnt*>(FindNamed("TumbelZunt_Puck_Aimer_Ref"));
    if (aimer)
    {
        if (World::xOGModel* model = aimer->Model())
        {
            model->Hide();
            model->Scale = {0.0625f, 0.03125f, 0.375f};
        }
    }
    slideSurface = nullptr;
    slideCooldown = 0.0f;
    boardSnowboardStyle = true;
}

void zBoardPlayer::Exit()
{
    // The contact listener comes off the character proxy before the common Exit runs.
    ReleasePhysics();
    soundSourcesPhysics.Clear();
    zCommonPlayer::Exit();
}

// --- Animation packages ---------------------------------------------------------------------

const char* zBoardPlayer::AnimPackageName() const
{
    // The choice follows the look shown, not powerupState, so the animations match the visible
    // model while the two differ.
    switch (powerupModelState)
    {
    case eBoardPowerup_None:
        // Goo counts only when no power-up look is shown. Absorbing goo still uses the default
        // package; only the filled and draining states switch to the goo one.
        return gooState == eGoo_FilledWithGoo || gooState == eGoo_DrainingGoo ? "GooAnimPackage_Ref"
                                                                             : "DefaultAnimPackage_Ref";
    case eBoardPowerup_Tumbelbuff: return "TumbelbuffAnimPackage_Ref";
    case eBoardPowerup_Spin:
    case eBoardPowerup_SpinIn: return "SpinPowerupAnimPackage_Ref";
    case eBoardPowerup_Hammer:
    case eBoardPowerup_HammerIn: return "HammerPowerupAnimPackage_Ref";
    case eBoardPowerup_Puck:
    case eBoardPowerup_PuckIn: return "PuckPowerupAnimPackage_Ref";
    case eBoardPowerup_Invincibility: return "InvincibilityPowerupAnimPackage_Ref";
    case eBoardPowerup_DefeatedIce:
    case eBoardPowerup_Gravestone: return "DeathModelSwapAnimPackage_Ref";
    case eBoardPowerup_HitByHammer: return "HammerHitAnimPackage_Ref";
    default: return "DefaultAnimPackage_Ref";
    }
}

void zBoardAnimPackageBE(xAnimPlay*, xAnimState* state, void* object)
{
    // The cast from void* is right only if the callback's object was passed as an xBase pointer.
    // An object that is not a board hero is ignored and its state is left alone.
    if (zBoardPlayer* board = zBoardPlayerFrom(static_cast<xBase*>(object)))
        zQXApplyAnimPackage(*board, state, board->AnimPackageName());
}

void zBoardPlayer::FixAllAnimPackageEffects()
{
    for (const char* name : kAnimPackageNames)
    {
        // A package the look-up does not find is skipped and the loop goes on to the next name.
        if (zAnimPackage* package = zQXFindAnimPackage(name); package && playerAnimTable)
            package->LoadDefaultAnimSetEffects(playerAnimTable);
    }
}

// --- Queries ------------------------------------------------------------------------------

bool zBoardPlayer::IsInAnyGooState() const
{
    return gooState == eGoo_AbsorbingGoo || gooState == eGoo_FilledWithGoo || gooState == eGoo_DrainingGoo;
}

bool zBoardPlayer::IsOnSlipperySurface(float t) const
{
    // `t` allows for short gaps in ground contact: with t at 0.2, a hero falling for 0.1 seconds
    // over a surface of friction 0.5 still counts as on it, but not after 0.2 seconds. No surface
    // gives false.
    return fallingTime < t && pSurface && pSurface->Friction.get() < 1.0f;
}

bool zBoardPlayer::IsUsingPhysicsDrive(zPlatform* floor)
{
    return RidesByPhysicsDrive(floor);
}

bool zBoardPlayer::RidesByPhysicsDrive(const xBase* floor)
{
    if (!floor)
        return false;
    // The type id is compared exactly, so a new kind of rideable object needs its own case here.
    switch (floor->baseType)
    {
    case QX_RTTID_PLATFORM:
    case QX_RTTID_SIMPLE_OBJECT:
    case QX_RTTID_TIKI:
    case QX_RTTID_INFLATABLE_PLATFORM:
        return true;
    default:
        return false;
    }
}

bool zBoardPlayer::CanJoinDrop()
{
    return !g_game.ui->StoryMomentActive() && CanSwitchPlayer();
}

// Both arguments are ignored and no position is handed back; the result only tells whether a safe
// position exists.
bool zBoardPlayer::GetGoodPos(zCommonPlayer*, int)
{
    // The common player's last safe floor position.
    return GetSafePos() != nullptr;
}

float zBoardPlayer::GetCapsuleHeight()
{
    // Only the filled state has the tall capsule; absorbing and draining keep the normal one.
    // GetCapsuleRadius tests the same state, so height and radius change together.
    return gooState == eGoo_FilledWithGoo ? 2.0f : 1.0f;
}

float zBoardPlayer::GetCapsuleRadius()
{
    return gooState == eGoo_FilledWithGoo ? 0.7f : 0.32f;
}

float zBoardPlayer::GetWalkStartMag() const
{
    // Goo is tested before the floor, so a filled hero keeps the goo threshold in the air as well.
    // Otherwise the jump value applies without floor contact, and also when contact exists but
    // PLAYER_FLAG_ENABLED is clear.
    if (gooState == eGoo_FilledWithGoo)
        return gooWalkStart;
    return FloorColliding() ? normalWalkStart : jumpWalkStart;
}

float zBoardPlayer::GetRunStartMag() const
{
    // The order of tests matches GetWalkStartMag, so the walk and run thresholds come from the
    // same set, be it goo, ground or jump.
    if (gooState == eGoo_FilledWithGoo)
        return gooRunStart;
    return FloorColliding() ? normalRunStart : jumpRunStart;
}
