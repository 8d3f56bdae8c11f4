// The hero's core: creation, Init, the actions it files, its tuning, Reset
// and Exit, the goo and power-up state machines with their HUD reports and
// timers, the model looks, the capsule, ammunition and cooldowns, the
// nearby-enemy state, the health overrides and the queries.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Core/x/xUtil.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/StringHash.h"
#include "Engine/Util/FourCC.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCType.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/UI/zAchievementsMgr.h"
#include "Platform/OS/OS.h"
#include "Platform/Physics/hkpShape.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

// Drives one playable hero through two linked state machines, one for the goo it has absorbed and
// one for the power-up it holds. The requested power-up and the look the model wears are kept
// apart, and a power-up's clock starts once the two agree. Changes of state go through setters
// that also tell the HUD, while Init and parts of Reset write fields directly to start afresh.
// Objects, effects and sounds are looked up by name and may be absent, so users of those pointers
// test for null. SceneSetup finds the cues, Init the effect scripts and Reset the ammunition
// counter.
float zQXPlayer::MAXplayerHP = zCommonPlayer::HP_START;

namespace {

// The ids are computed from the names at compile time, so changing one letter of a string
// addresses a different event.
constexpr uint32_t kEventShowFluidMeter = Util::EventId("Show Fluid Meter");
constexpr uint32_t kEventHideFluidMeter = Util::EventId("Hide Fluid Meter");
constexpr uint32_t kEventQXPowerup = Util::EventId("QX: Powerup");
constexpr uint32_t kEventSetPowerupTimer = Util::EventId("Set Powerup Timer");
constexpr uint32_t kEventSetCurrentHealth = Util::EventId("Set Current Health");
constexpr uint32_t kEventSetMaxHealth = Util::EventId("Set Max Health");
// The music cues' push-and-start and end-and-pop.
constexpr uint32_t kEventCueStart = 0x6F18692D;
constexpr uint32_t kEventCueEnd = 0x5D2F4217;

// One constant serves both as the achievement's id and as the number of kills that earns it;
// IncreaseBuffKillCounter uses it for both.
constexpr int kAchievementBuffKills = 30; // eAchievementType_30
constexpr float kDeadHitPoints = 0.00001f; // at most this many: dead

constexpr float kSlope40 = 0.6981317f;  // radians, the filled hero's maximum slope
constexpr float kSlope60 = 1.0471976f;  // radians, otherwise

// Init pairs these names by index with its array of script members, so the two lists must keep the
// same order and length.
const char* const kEffectScriptNames[10] = {
    "QX_GooSplashFX_Ref",       "QX_AcidSplashFX_Ref",   "QX_BungeeBallBreakFreeFX_Ref",
    "QX_BungeeBallHitObjectFX_Ref", "QX_InvincibilityFX_Ref", "QX_InvincibilityMovingFX_Ref",
    "QX_Smoke_Trail_Ref",       "QX_BreathFX_Ref",       "QX_LosePowerupFX_Ref",
    "QX_NullAttackFX_Ref",
};

bool TumbelBuffCheat()
{
    return (gGameCheats & zCheatBit_tumbelBuffMode) != 0;
}

// A null cue is skipped, so power-up states without music and scenes without the cue object need
// no test at the call.
void CueEvent(xBase* cue, uint32_t event)
{
    if (cue)
        zEntEvent(nullptr, 0, cue, event, nullptr, 0, FE_NO);
}

// Without a model the result is the origin, which callers cannot tell from a real position there.
xVec3 ModelPosition(const zEnt& ent)
{
    const World::xOGModel* model = ent.Model();
    return model ? model->Mat.pos : xVec3{};
}

// The placed object of a name; null when the scene has none.
xBase* FindNamed(const char* name)
{
    return zSceneFindObject(name);
}

} // namespace

// --- Creation ---------------------------------------------------------------------------

zQXPlayer::zQXPlayer(World::EntityHandleBase* handle)
    : zQXHeroCommon(handle, {QX_ACTION_SLAM_START, QX_ACTION_SLAM_FALL, QX_ACTION_SLAM_LAND, QX_ACTION_FLUID_BURST})
{
    eName = PLAYER_TUMBELZUNT;
}

// Exit releases the physics too; doing it here covers a hero that is destroyed without Exit having
// run.
zQXPlayer::~zQXPlayer()
{
    ReleasePhysics();
}

zPlayer* zQXPlayerCreate()
{
    return zPlayerNew<zQXPlayer>();
}

// Gives null when the object's player is of another hero class, so callers must test the result.
zQXPlayer* zQXPlayerFrom(xBase* object)
{
    return dynamic_cast<zQXPlayer*>(zPlayerFrom(object));
}

zQXPlayer* zQXPlayerGet()
{
    return zQXPlayerFrom(zQXHeroGet());
}

// --- Init -------------------------------------------------------------------------------

void zQXPlayer::Init(const Sext::xEntPlayerAsset* asset)
{
    eName = PLAYER_TUMBELZUNT;
    zCommonPlayer::Init(asset);
    pWeight = 60.0f;

    InitCombat(QXAttackStates, kAttackStates);
    // Both calls name zPlayer directly to bypass this class's overrides: no HUD event is sent, and
    // MAXplayerHP is not overwritten by the truncated value. A kept maximum of 5.7 gives 5 here
    // while MAXplayerHP stays 5.7.
    if (combat)
    {
        // The kept maximum, whole hit points as the HUD shows them.
        const float maximum = static_cast<float>(static_cast<int16_t>(static_cast<int>(MAXplayerHP)));
        zPlayer::SetMaximumHitPoints(maximum);
        // With the flag set, the current hit points are left as they are; only the maximum is
        // written.
        if (!(zPlayerFlags & PLAYER_FLAG_RESET_CLEARS))
            zPlayer::SetCurrentHitPoints(maximum);
    }

    activeTrampoline = false;
    trampolineLink = prevTrampoline = nullptr;
    kelpTrapLink = nullptr;
    bungeeBallLink = bungeeBallActiveLink = nullptr;
    floorSupportOnBothSides = false;
    surfaceVelocity = {};
    npcsKilled = 0;
    surfaceAngularVelocity = quicksandSinkDistance = spinPowerupFloatHeight = 0.0f;

    actions.spinAttack.AddAttacks(QXAttackStates, {80});
    actions.hammerAttack.AddAttacks(QXAttackStates, {82});
    actions.candy.AddAttacks(QXAttackStates, 68, 79);
    actions.bungeeBall.AddAttacks(QXAttackStates, 48, 79);
    actions.spinPowerupAttack.AddAttacks(QXAttackStates, {34, 40});
    actions.hammerPowerupAttack.AddAttacks(QXAttackStates, {63, 60, 61});

    // The two angles are in radians: about 5 and 40 degrees.
    LEAN_MIN_ANGLE = 0.0872665f;
    LEAN_MAX_ANGLE = 0.6981317f;
    LEAN_SMOOTH_CONSTANT = 20.0f;
    LEAN_SMOOTH_MINRATE = 1.0f;
    LEAN_MOVE_MAXDEFLECT = 0.5f;

    CapsuleYOffset = kCapsuleYOffset;
    // Written directly rather than through the setters, so setting up sends no HUD events and ends
    // no music cue.
    gooState = eGoo_NoGoo;
    powerupState = powerupModelState = ePowerup_None;
    powerupPerformDeferredModelSwap = false;
    spinEnabled = hammerEnabled = puckEnabled = true;

    hoseMode.Init(this);

    CheckNamedBones();

    // Package entries that replace neither effects nor sounds take those of
    // the hero's state of their id.
    for (const char* name : kQXAnimPackageNames)
    {
        if (zAnimPackage* package = zQXFindAnimPackage(name); package && playerAnimTable)
            package->LoadDefaultAnimSetEffects(playerAnimTable);
    }

    // The slots follow the order of kEffectScriptNames: slot 0 receives the first name's object,
    // slot 9 the last. A name the scene lacks leaves its script null.
    FX::zFXSpawn** scripts[10] = {&gooSplashFXScript,     &acidSplashFXScript,          &bungeeBallBreakFreeFXScript,
                                  &bungeeBallHitObjectFXScript, &invincibilityFXScript, &invincibilityMovingFXScript,
                                  &smokeTrailFXScript,    &breathFXScript,              &losePowerupFXScript,
                                  &nullAttackFXScript};
    for (int i = 0; i < 10; ++i)
        *scripts[i] = reinterpret_cast<FX::zFXSpawn*>(FindNamed(kEffectScriptNames[i]));
    // Cleared because a non-null spawn point means one is already held: the vortex code creates
    // its point only when it finds null here.
    invincibilityFXSpawnPt = invincibilityMovingFXSpawnPt = smokeTrailFXSpawnPt = nullptr;
    minibossVospenVortexFXSpawnPt = breathFXSpawnPt = nullptr;
    invincibilityFXEnabled = smokeTrailFXEnabled = breathFXEnabled = false;
}

// Replaces attack bone indices the model does not have with kNoHitBone, editing the attack table
// in place. With 80 bones the valid indices are 0 to 79, so an attack naming bone 82 loses it.
// Without a model the count is 0, so every named bone is dropped.
void zQXPlayer::CheckNamedBones()
{
    World::xOGModel* model = Model();
    const int bones = model ? xModelGetBoneCount(model) : 0;
    int missing = 0;
    auto check = [&](uint16_t& bone) {
        if (bone != kNoHitBone && bone >= bones)
        {
            bone = kNoHitBone;
            ++missing;
        }
    };
    for (zCombatAttack& attack : QXAttackStates)
    {
        for (hitBoneInfo& hit : attack.hitBones)
            check(hit.bone);
    }
    // The jaw flaps bones 16 to 23; a model without them has no flapping jaw.
    if (bones > kJawEffectBone)
    {
        jawFlapper.Init(&ogModel, kJawBone, kJawEffectBone, zJawFlapperNS::JawBoneMovementType(0));
        jawFlapper.pitchMin = 0.0f;
        jawFlapper.pitchMax = 0.4886922f;
        jawFlapper.jawRotationPeriod = 0.5f;
    }
    else
        ++missing;
    // Index 80 needs at least 81 bones, hence the test includes 80 itself.
    if (bones <= 80)
        ++missing; // the spin attack's bone, which the spin turns
    // Being static, the reporter is shared by all heroes, so it outlives this one. A missing model
    // is not reported, since its bone count of 0 says nothing about the asset.
    static xReportOnce once;
    if (missing && model)
        once("zQXPlayer: the hero's model has %d bones; the bones it names past them (jaw 16 to 23, spin 80, "
                 "attack bones up to 82) are left out\n",
                 bones);
}

// The manager is given pointers to actions that live inside this hero, so they must not outlive
// it. An action added to the actions struct must be listed here as well to be filed.
void zQXPlayer::InitActions()
{
    actionManager.Init(kActions);
    zQXPlayerActions& a = actions;
    for (zPlayerAction* action : std::initializer_list<zPlayerAction*>{
             &a.idle,          &a.skidStop,       &a.walk,           &a.run,          &a.turn180,
             &a.slip,          &a.jump,           &a.doubleJump,     &a.fall,         &a.fallToDeath,
             &a.land,          &a.landHigh,       &a.triggered,      &a.ledge,        &a.hit,
             &a.hitLaunch,     &a.defeated,       &a.dash,           &a.walkStart,    &a.customAnim,
             &a.singleCustomAnim, &a.spinAttack,  &a.hammerAttack,   &a.puckAttack,   &a.springboard,
             &a.fillWithGoo,   &a.drainGoo,       &a.gainPowerup,    &a.spinPowerupAttack, &a.hammerPowerupAttack,
             &a.puckPowerupAttack, &a.losePowerup, &a.candy,         &a.quicksandJump, &a.quicksandStuck,
             &a.bungeeBall,    &a.bombRoll,       &a.kelpTrap,       &a.slamStart,    &a.slamFall,
             &a.slamLand,      &a.fluidSpray,     &a.fluidBurst,     &a.celebration,  &a.cheat})
        actionManager.Add(this, action);
}

void zQXPlayer::ParseIni()
{
    ReadHeroTuning();
}

// A scene that lacks one of these objects leaves its pointer null; CueEvent and Exit both allow
// for that.
void zQXPlayer::SceneSetup()
{
    zCommonPlayer::SceneSetup();
    nearDeathSound = FindNamed("TumbelZuntLowHealthSoundRef");
    scBuff = FindNamed(kQXCueBuff);
    scHammer = FindNamed(kQXCueHammer);
    scSpin = FindNamed(kQXCueSpin);
    scPuck = FindNamed(kQXCuePuck);
    scInvincible = FindNamed(kQXCueInvincible);
}

// --- Reset and Exit -----------------------------------------------------------------------

void zQXPlayer::Reset()
{
    attackID = 0;
    // Set before the power-up, because SetPowerupState reads gooState when the cheat is on. The
    // direct write also skips SetGooState's HUD event and capsule change.
    gooState = eGoo_NoGoo;
    if (TumbelBuffCheat())
    {
        SetPowerupState(ePowerup_Tumbelbuff);
        powerupModelState = ePowerup_Tumbelbuff;
    }
    else
    {
        SetPowerupState(ePowerup_None);
        powerupModelState = ePowerup_None;
    }
    powerupPerformDeferredModelSwap = false;
    // Must follow both state writes: the mesh is picked from powerupModelState and the costume
    // from powerupState.
    SwapToCurrentPowerupModel();
    returnToBuff = false;
    // Runs while the links are still set. Clearing bombLink first would leave the bomb never told
    // that its rider is gone.
    ClearInteractions();
    zCommonPlayer::Reset();

    ResetHeroCommon();
    leanLerp = 1.0f;
    gooTurnRate = 6.2831855f; // 2 pi
    gooRunSpeed = 5.0f;
    candyRunSpeed = 8.0f;
    floorRayCastDistanceDown = 0.3f;

    activeTrampoline = false;
    prevTrampoline = nullptr;
    kelpTrapLink = nullptr;
    bombLink = nullptr;
    bombMountTimer = 0.0f;
    floorSupportOnBothSides = false;
    spinEnabled = hammerEnabled = puckEnabled = true;
    buffInvincibilityTimer = 0.0f;
    StopSmokeTrailFX();
    minibossVospenVortexFXSpawnPt = nullptr;

    // True only in the scene with this id; with no current scene it is false.
    coldArea = globals.sceneCur && globals.sceneCur->sceneID == Util::FourCC("SL05");

    buffKillCounter = 0;
    // Looked up again at each reset. If the object is missing or is not an xCounter the pointer is
    // null, and GetPuckAmmo then answers 1.
    puckAmmoCounter = dynamic_cast<xCounter*>(FindNamed("Collectible_Puck_Ammo_Counter_UID_Ref"));

    hitBlinkTimer = 0.0f;
    hitBlinkRed = false;
    // Restores the plain colour, so a reset in the middle of a hit blink does not leave the model
    // tinted.
    if (World::xOGModel* model = Model())
        model->SetColorMultiplier(1.0f, 1.0f, 1.0f, -1.0f);
}

void zQXPlayer::Exit()
{
    ReleasePhysics();
    zCommonPlayer::Exit();
    if (nearDeathSound && g_game.sound->SoundObjectPlaying(nearDeathSound))
        g_game.sound->StopSoundObject(nearDeathSound);
}

// Dresses the model again after showing it, by the same rule as SwapToCurrentPowerupModel: the
// buff has its own texture and hides three parts, any other state wears the chosen costume.
void zQXPlayer::ShowPlayer()
{
    xEntShow(this);
    World::xOGModel* model = Model();
    if (!model)
        return;
    if (powerupState == ePowerup_Tumbelbuff)
    {
        model->SetTextureParamFromUID(xUIDMgrFindUID(xStrHash("Costume_Tumbelbuff_Ref")), 0, false);
        for (uint8_t part : {12, 13, 14})
            model->HidePart(part);
    }
    else
        g_game.players->ApplyCostume(*model);
}

// --- Goo ----------------------------------------------------------------------------------

void zQXPlayer::SetGooState(QXGooFilledState s)
{
    // Asking for the current state does nothing, so HUD events and the hose refill below happen
    // only on a real change.
    if (s == gooState)
        return;
    lastGooState = gooState;
    gooState = s;
    if (s == eGoo_NoGoo && TumbelBuffCheat())
        SetPowerupState(ePowerup_Tumbelbuff);
    // The meter appears only on the step from no goo to absorbing. Moves between the filled levels
    // send neither event, and it is hidden on reaching no goo from any state.
    if (gooState == eGoo_AbsorbingGoo && lastGooState == eGoo_NoGoo)
        zQXHudEvent(this, kEventShowFluidMeter);
    else if (gooState == eGoo_NoGoo)
        zQXHudEvent(this, kEventHideFluidMeter);
    // The size getters read gooState, so this has to come after the assignment above.
    SetCapsuleSize(GetCapsuleRadius(), GetCapsuleHeight());
    // The controller takes a cosine, so the smaller angle gives the larger number: about 0.766 for
    // 40 degrees and 0.5 for 60. A filled hero is therefore held to gentler slopes.
    characterController.SetMaxSlopeCosine(std::cos(IsGooFilledState() ? kSlope40 : kSlope60));
    // Only the full state tops up the hose; stepping down to 75, 50 or 25 must not refill it.
    if (gooState == eGoo_FilledWithGoo)
        hoseMode.SetFluidToMax();
}

// Absorbing and draining take the default height, so the capsule grows only once a filled state is
// entered. Keep the cases in step with GetCapsuleRadius, as SetGooState applies both together.
float zQXPlayer::GetCapsuleHeight()
{
    switch (gooState)
    {
    case eGoo_FilledWithGoo:
        return 2.0f;
    case eGoo_FilledWithGoo75:
        return 1.8f;
    case eGoo_FilledWithGoo50:
        return 1.6f;
    case eGoo_FilledWithGoo25:
        return 1.4f;
    default:
        return 1.0f;
    }
}

float zQXPlayer::GetCapsuleRadius()
{
    switch (gooState)
    {
    case eGoo_FilledWithGoo:
        return 0.7f;
    case eGoo_FilledWithGoo75:
        return 0.65f;
    case eGoo_FilledWithGoo50:
        return 0.55f;
    case eGoo_FilledWithGoo25:
        return 0.5f;
    default:
        return 0.32f;
    }
}

// --- Power-ups ----------------------------------------------------------------------------

namespace {

// The SpinIn, HammerIn and PuckIn states fall to the default and have no cue, so leaving one of
// them ends no music.
xBase* CueOf(const zQXPlayer& hero, QXPowerupState s)
{
    switch (s)
    {
    case ePowerup_Tumbelbuff:
        return hero.scBuff;
    case ePowerup_Spin:
        return hero.scSpin;
    case ePowerup_Hammer:
        return hero.scHammer;
    case ePowerup_Puck:
        return hero.scPuck;
    case ePowerup_Invincibility:
        return hero.scInvincible;
    default:
        return nullptr;
    }
}

// The power-up that asking for `s` only refreshes while `current` is in force.
bool Refreshes(QXPowerupState s, QXPowerupState current)
{
    // Asking for SpinIn during Spin only renews the time, but asking for Spin during SpinIn is not
    // a refresh: that is the normal step from gaining to holding, and it must go through.
    switch (s)
    {
    case ePowerup_SpinIn:
        return current == ePowerup_Spin || current == ePowerup_SpinIn;
    case ePowerup_HammerIn:
        return current == ePowerup_Hammer || current == ePowerup_HammerIn;
    case ePowerup_PuckIn:
        return current == ePowerup_Puck || current == ePowerup_PuckIn;
    case ePowerup_Invincibility:
    case ePowerup_Tumbelbuff:
        return current == s;
    default:
        return false;
    }
}

} // namespace

// Changes the requested power-up, reports it to the HUD and ends the old cue. It does not start
// the new cue; callers do that. The order of the early tests matters, since each may change or
// settle the request before the next.
void zQXPlayer::SetPowerupState(QXPowerupState s)
{
    // With the cheat on and no goo, losing a power-up leads back to the buff. As s is then no
    // longer None, the test below leaves returnToBuff alone.
    if (TumbelBuffCheat() && s == ePowerup_None && gooState == eGoo_NoGoo)
        s = ePowerup_Tumbelbuff;
    if (returnToBuff && s == ePowerup_None)
        returnToBuff = false;
    // Stands before the refresh test, so renewing invincibility sets the flag as well as first
    // gaining it.
    if (s == ePowerup_Invincibility)
        globals.EverDieInStoryLevel = true;
    if (Refreshes(s, powerupState))
    {
        // Passes the state in force, not the one asked for: SpinIn asked for during Spin leaves
        // the hero in Spin with a full timer.
        SetPowerupTimerToMax(powerupState);
        return;
    }
    // Value 0 tells the HUD that the old power-up is over before a new one is announced.
    if (powerupState != ePowerup_None)
        zQXHudEvent(this, kEventQXPowerup, uint8_t{0});
    if (s != powerupState)
        CueEvent(CueOf(*this, powerupState), kEventCueEnd);
    powerupState = s;
    // The clock starts only if the model already wears this look. Otherwise the timer stays 0,
    // which UpdatePowerupTimers does not count down, so no time is lost while the look is still to
    // change.
    if (powerupModelState == s)
    {
        SetPowerupTimerToMax(s);
        zQXHudEvent(nullptr, kEventQXPowerup, static_cast<uint8_t>(s));
    }
    else
        powerupTimer = 0.0f;
}

// Takes a plain number; values outside the enumeration are ignored and leave the state unchanged.
void zQXPlayer::SetPowerup(int state)
{
    if (state >= ePowerup_None && state < ePowerup_Count)
        SetPowerupState(static_cast<QXPowerupState>(state));
}

void zQXPlayer::SetPowerupTimerToMax(QXPowerupState s)
{
    if (s == ePowerup_Tumbelbuff)
    {
        // -1 marks a power-up without a time limit. UpdatePowerupTimers compares with exactly this
        // value, and the HUD is sent it too.
        powerupTimer = -1.0f;
        zQXHudEvent(this, kEventSetPowerupTimer, -1.0f);
        buffInvincibilityTimer = kBuffInvincibilityTime;
    }
    else
    {
        powerupTimer = kPowerupTime;
        zQXHudEvent(this, kEventSetPowerupTimer, kPowerupTime);
    }
}

void zQXPlayer::UpdatePowerupTimers(float dt)
{
    // Only a positive timer runs, which excludes both 0 (not started) and -1 (unlimited). With
    // 0.01 s left and a step of 0.03 s the timer falls to -0.02 and the power-up ends in this
    // call.
    if ((powerupState != ePowerup_None || powerupModelState != ePowerup_None) && powerupTimer > 0.0f)
    {
        powerupTimer -= dt;
        zQXHudEvent(this, kEventSetPowerupTimer, powerupTimer);
        if (powerupTimer <= 0.0f)
        {
            if (returnToBuff)
            {
                returnToBuff = false;
                SetPowerupState(ePowerup_Tumbelbuff);
                // SetPowerupState only ends cues, so the buff's music has to be started here.
                CueEvent(scBuff, kEventCueStart);
            }
            else
                SetPowerupState(ePowerup_None);
        }
    }
    else if (powerupTimer == -1.0f && buffInvincibilityTimer > 0.0f)
        buffInvincibilityTimer -= dt;
    // Outside the branches, so cooldowns run down whatever the power-up state.
    CountDownCooldowns(dt);
}

void zQXPlayer::SwapToCurrentPowerupModel()
{
    // Look 0 is the base model and look n is ExtraModels[n - 1], so look 3 uses entry 2. A look
    // without an entry keeps the present mesh.
    const int look = powerupModelState;
    const Sext::CharacterAssets* character = m_charAssets;
    if (character && look >= 0)
    {
        const World::ModelInstanceAsset* asset = nullptr;
        if (look == 0)
            asset = &character->ModelInstance;
        else if (static_cast<uint32_t>(look - 1) < character->ExtraModels.size())
            asset = &character->ExtraModels[look - 1];
        if (asset)
            ogModel.SwapRenderModel(*asset);
    }
    if (look == ePowerup_Invincibility)
        invincibilityFXEnabled = true;
    else
        StopInvincibilityFX();
    if (World::xOGModel* model = Model())
    {
        // Tests the requested state rather than the look, so the costume can change before the
        // mesh does.
        if (powerupState == ePowerup_Tumbelbuff)
        {
            model->SetTextureParamFromUID(xUIDMgrFindUID(xStrHash("Costume_Tumbelbuff_Ref")), 0, false);
            for (uint8_t part : {12, 13, 14})
                model->HidePart(part);
        }
        else
            g_game.players->ApplyCostume(*model);
        // A hero held by the kelp trap must stay hidden through a change of model.
        if (kelpTrapLink)
            model->Hide();
    }
}

// Counts kills only while the buff is in force; the total is cleared by Reset, not when the buff
// ends. The 29th kill awards nothing, the 30th does.
void zQXPlayer::IncreaseBuffKillCounter()
{
    if (powerupState != ePowerup_Tumbelbuff)
        return;
    if (++buffKillCounter >= kAchievementBuffKills)
        gAchievementsMgr._Award(kAchievementBuffKills, nullptr);
}

// --- Ammunition, cooldowns, effects -------------------------------------------------------

void zQXPlayer::DecrementPuckAmmo()
{
    // Without a counter nothing is spent, and GetPuckAmmo keeps answering 1, so pucks do not run
    // out in such a scene.
    if (!puckAmmoCounter)
        return;
    unsigned char one[2];
    // The event's argument is a big-endian 16-bit number, here the bytes 00 01, whatever the byte
    // order of the machine.
    Endian::StoreBig(one, int16_t{1});
    zEntEvent(nullptr, 0, puckAmmoCounter, eEventDecrement, reinterpret_cast<Sext::EventAny*>(one), sizeof one, FE_NO);
}

void zQXPlayer::ForceRunSuccessAnim()
{
    // UpdateNearbyEnemyState holds this state until the timer set here runs out, even if an enemy
    // comes near.
    nearbyEnemyState = eEnemy_ForcedSuccess;
    successAnimTimer = kSuccessAnimTime;
}

void zQXPlayer::UpdateMinibossVospenVortexFX(xVec3 dir)
{
    // The spawn point is taken from the pool on first use and kept, so later calls only move it.
    // If the script or a free point is missing, the call gives up and the next one tries again.
    if (!minibossVospenVortexFXSpawnPt)
    {
        xBase* script = FindNamed("QX_MinibossVospenVortexFX_Ref");
        if (!script)
            return;
        minibossVospenVortexFXSpawnPt = g_game.effectSpawns->GetNewPoolSpawnPoint("TumbelZunt_MinibossVortex");
        if (!minibossVospenVortexFXSpawnPt)
            return;
        g_game.effectSpawns->InitSpawn(minibossVospenVortexFXSpawnPt, script, nullptr, nullptr, -1, false);
    }
    xMat4x3 mat{};
    // The effect faces against dir. A dir of (0, 0, 2) gives at = (0, 0, -1) and left = (-1, 0,
    // 0); one of almost no length falls back to +z, which avoids dividing by zero.
    xVec3 at = {-dir.x, -dir.y, -dir.z};
    const float length = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
    at = length > 1e-5f ? xVec3{at.x / length, at.y / length, at.z / length} : xVec3{0.0f, 0.0f, 1.0f};
    mat.at = at;
    mat.up = {0.0f, 1.0f, 0.0f};
    // The first axis completes the frame: up x at.
    mat.left = {mat.up.y * at.z - mat.up.z * at.y, mat.up.z * at.x - mat.up.x * at.z, mat.up.x * at.y - mat.up.y * at.x};
    mat.pos = ModelPosition(*this);
    g_game.effectSpawns->SetSpawnMat(minibossVospenVortexFXSpawnPt, mat);
}

void zQXPlayer::StopMinibossVospenVortexFX()
{
    if (minibossVospenVortexFXSpawnPt)
        g_game.effectSpawns->ReturnPoolSpawnPoint(minibossVospenVortexFXSpawnPt);
    // Cleared so that the returned point is not moved again and the next update takes a new one.
    minibossVospenVortexFXSpawnPt = nullptr;
}

// Tells the ball and the bomb that the hero lets go. It does not clear bombLink itself; Reset does
// that afterwards.
void zQXPlayer::ClearInteractions()
{
    if (bungeeBallActiveLink)
        g_heroWorld->BallRelease(bungeeBallActiveLink);
    if (bombLink)
        g_heroWorld->UnMountedBomb(bombLink);
}

// --- Nearby enemies -----------------------------------------------------------------------

void zQXPlayer::UpdateNearbyEnemyState(float dt)
{
    // Counted down before the state is looked at, since both the forced success and the
    // all-defeated state wait on it.
    if (successAnimTimer > 0.0f)
        successAnimTimer -= dt;
    if (nearbyEnemyState == eEnemy_ForcedSuccess)
    {
        if (successAnimTimer > 0.0f)
            return;
        // When the forced success ends, the surroundings are checked at once rather than at the
        // next period, and the period starts over.
        nearbyEnemyState = CheckForNearbyNPCs(kEnemyCheckRadius) ? eEnemy_Nearby : eEnemy_None;
        enemyProximityCheckTimer = kEnemyCheckPeriod;
        return;
    }
    enemyProximityCheckTimer -= dt;
    if (enemyProximityCheckTimer > 0.0f)
        return;
    enemyProximityCheckTimer = kEnemyCheckPeriod;
    // An enemy in range replaces any state at the next check. With none in range, the all-defeated
    // state lasts until its timer is spent, so the success animation is not cut short.
    if (CheckForNearbyNPCs(kEnemyCheckRadius))
        nearbyEnemyState = eEnemy_Nearby;
    else if (successAnimTimer <= 0.0f)
        nearbyEnemyState = eEnemy_None;
}

void zQXPlayer::NoteEnemyKilled()
{
    // Each kill counts, but the all-defeated state is entered only if no other NPC is within the
    // check radius.
    ++npcsKilled;
    if (!CheckForNearbyNPCs(kEnemyCheckRadius))
    {
        nearbyEnemyState = eEnemy_AllDefeated;
        successAnimTimer = kSuccessAnimTime;
    }
}

// --- Health -------------------------------------------------------------------------------

void zQXPlayer::SetCurrentHitPoints(float hp)
{
    zPlayer::SetCurrentHitPoints(hp);
    // Read back instead of using hp, so the HUD shows what the base class actually stored. A
    // stored 0.4 is shown as 1, and 3 as 3.
    float shown = GetCurrentHitPoints();
    // The display never shows 0 while the hero lives, nor 1 once it is dead
    // (at most 1e-5, as the common player's IsDead counts).
    if (shown > kDeadHitPoints && shown < 1.0f)
        shown = 1.0f;
    zQXHudEvent(this, kEventSetCurrentHealth, shown);
}

void zQXPlayer::SetMaximumHitPoints(float hp)
{
    // The static keeps the value for the next Init, untruncated. The HUD gets whole points: 7.9 is
    // reported as 7.
    MAXplayerHP = hp;
    zPlayer::SetMaximumHitPoints(hp);
    zQXHudEvent(this, kEventSetMaxHealth, static_cast<int16_t>(static_cast<int>(GetMaximumHitPoints())));
}

void zQXPlayer::ResetHealth()
{
    zCommonPlayer::ResetHealth();
    // Setting the maximum to itself looks idle, but it passes through the override and so updates
    // MAXplayerHP and the HUD after the base reset.
    SetMaximumHitPoints(GetMaximumHitPoints());
}

void zQXPlayer::ResetInvincibilityTimer()
{
    const zCombat* c = GetCombat();
    const float lastDamage = c ? c->lastHitDamage : 0.0f;
    // The period of grace after a hit starts only if the hit took health, or came from a surface
    // while the hero was not invincible. A harmless hit from another source gives none.
    if (lastDamage > 0.0f ||
        (lastDamageType == Sext::eHitSource::eHitSourceSURFACE && powerupState != ePowerup_Invincibility))
        zCommonPlayer::ResetInvincibilityTimer();
}

// --- Queries ------------------------------------------------------------------------------

bool zQXPlayer::IsGooFilledState() const
{
    // Relies on the enumeration's order: the four filled states must stay together, from full down
    // to 25.
    return gooState >= eGoo_FilledWithGoo && gooState <= eGoo_FilledWithGoo25;
}

bool zQXPlayer::IsGooFilled()
{
    return IsGooFilledState();
}

bool zQXPlayer::IsInAnyGooState() const
{
    // Also an order test: absorbing must come first and draining last, with the filled states
    // between them.
    return gooState >= eGoo_AbsorbingGoo && gooState <= eGoo_DrainingGoo;
}

bool zQXPlayer::IsOnSlipperySurface(float t) const
{
    // The time limit lets a short hop still count as being on the surface. Without a surface the
    // answer is false.
    return fallingTime < t && pSurface && pSurface->Friction.get() < 0.3f;
}

int zQXPlayer::GetPuckAmmo() const
{
    return puckAmmoCounter ? puckAmmoCounter->count : 1;
}

float zQXPlayer::GetSpinCooldownTimerPercent() const
{
    // A fraction from 0 to 1, not 0 to 100: 0 just after a spin, 0.5 halfway through the cooldown,
    // 1 when ready. The clamp covers a timer that has run below zero.
    return std::clamp(1.0f - spinCooldownTimer / kSpinCooldown, 0.0f, 1.0f);
}

bool zQXPlayer::IsAiming()
{
    const uint32_t id = CurrentActionID();
    if (id == QX_ACTION_BUNGEE_BALL)
        return true;
    // The puck action by itself is not enough; it must also report that it is aiming.
    return id == QX_ACTION_PUCK_ATTACK && actions.puckAttack.IsAiming();
}

bool zQXPlayer::IsFluidSpray()
{
    return CurrentActionID() == QX_ACTION_FLUID_SPRAY;
}

bool zQXPlayer::IsInBungeeBall() const
{
    // The link alone does not decide: with any power-up other than the buff the hero does not
    // count as in the ball.
    return bungeeBallActiveLink && (powerupState == ePowerup_None || powerupState == ePowerup_Tumbelbuff);
}

bool zQXPlayer::IsUsingPhysicsDrive(zPlatform* floor)
{
    return RidesByPhysicsDrive(floor);
}

float zQXPlayer::GetWalkStartMag() const
{
    // Goo is tested first, so a filled hero uses its own threshold in the air as well as on the
    // ground.
    if (IsGooFilledState())
        return gooWalkStart;
    return (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) ? normalWalkStart : jumpWalkStart;
}

float zQXPlayer::GetRunStartMag() const
{
    if (IsGooFilledState())
        return gooRunStart;
    return (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) ? normalRunStart : jumpRunStart;
}

xVec3 zQXPlayer::GetPositionToTarget()
{
    xVec3 pos = ModelPosition(*this);
    // Adds the sink distance back to the model's height, so the target point does not drop by that
    // amount as the hero sinks.
    pos.y += quicksandSinkDistance;
    return pos;
}
