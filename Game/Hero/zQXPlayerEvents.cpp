// The hero's events from the level, cues, NPCs and world objects; and its
// dealings with hits: the damage filter that decides whether a hit
// hurts (damaging ground, the power-ups and the buffed form's grace, and the
// rock-paper-scissors of the hero's attack against the attacker's), with the
// push of a spin against a spin; and what follows the hero's death.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xBase.h"
#include "Core/x/xCounter.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Nav/zDirection.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Shared/Assets/BigEndian.h"

#include <cstddef>

namespace {

using Sext::eRPSAttackTypes;

// The lives counter and the hub's portal, found by their reference names.
constexpr const char* kLivesCounterName = "COLLECTIBLE_LIFE_reference";
constexpr const char* kHubPortalName = "HUB_PORTAL_reference";
constexpr uint32_t kTeleportPlayer = Util::EventId("Teleport Player");

// The hero's events (display names, or ids of events that have none).
constexpr uint32_t kEventPowerup = Util::EventId("QX: Powerup");
constexpr uint32_t kEventFillWithGoo = Util::EventId("QX: Fill with Goo");
constexpr uint32_t kEventFillWithGooToward = 0xAA890501; // x, y, z floats: the turn direction
constexpr uint32_t kEventDrainGoo = Util::EventId("QX: Drain Goo");
constexpr uint32_t kEventPlayCelebration = Util::EventId("QX: Play Celebration");
constexpr uint32_t kEventKill = Util::EventId("Kill");
constexpr uint32_t kEventHappiness = 0x645BC954; // one byte: 1 happy, 2 happier
constexpr uint32_t kEventStartSmokeFX = Util::EventId("QX: Start Smoke FX");
constexpr uint32_t kEventEnterColdArea = Util::EventId("QX: Enter Cold Area");
constexpr uint32_t kEventExitColdArea = Util::EventId("QX: Exit Cold Area");
constexpr uint32_t kEventEnableAttack = 0x1DF3F55D; // two bytes: attack (0 spin, 1 hammer, 2 puck), disable
constexpr uint32_t kShowPuckAmmo = Util::EventId("Show Puck Ammo");
constexpr uint32_t kHidePuckAmmo = Util::EventId("Hide Puck Ammo");
constexpr uint32_t kCueStart = 0x6F18692D;
constexpr uint32_t kEventNullAttack = 0x9D9D3842;         // x, y, z floats: where the spin was nullified
constexpr uint32_t kEventSingleCustomAnim = 0xF488F399;   // from package, -, animation or package id, index
constexpr uint32_t kEventSingleCustomAnimStop = 0x47B123E3;
constexpr uint32_t kEventBungeeBallHit = 0x3F8F018C;      // two bytes: hit effect, return
// The common player's custom-animation events, kept from it during a story moment.
constexpr uint32_t kEventCustomAnimNext = 0xEFF8C154;
constexpr uint32_t kEventCustomAnimStop = 0x5156FF3B;
constexpr uint32_t kEventCustomAnimStart = 0x50EDF701;
constexpr uint32_t kEventPlayerLookAt = Util::EventId("Player Look At");
constexpr uint32_t kEventControlOff = Util::EventId("ControlOff");
constexpr uint32_t kEventControlOn = Util::EventId("ControlOn");
constexpr float kLookAtTurnRate = 12.566371f; // radians a second (4 pi)

bool BuffCheatOn()
{
    return (gGameCheats & zCheatBit_tumbelBuffMode) != 0;
}

void StartCue(xBase* cue)
{
    if (cue)
        zEntEvent(nullptr, 0, cue, kCueStart, nullptr, 0, FE_NO);
}

} // namespace

void zQXPlayer::HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params)
{
    switch (id)
    {
    case kEventPowerup:
    {
        uint8_t which = 0;
        zEntEventParam(params, 0, which);
        if (gooState != eGoo_NoGoo)
            return; // no power-up while in goo
        static constexpr QXPowerupState kHandedOver[] = {ePowerup_SpinIn, ePowerup_HammerIn, ePowerup_PuckIn,
                                                         ePowerup_Invincibility};
        xBase* const cues[] = {scSpin, scHammer, scPuck, scInvincible};
        if (which == 0)
            SetPowerupState(ePowerup_None);
        else if (which == 1)
        {
            if (powerupState == ePowerup_None)
            {
                SetPowerupState(ePowerup_Tumbelbuff);
                buffKillCounter = 0;
                StartCue(scBuff);
            }
            else
                returnToBuff = true; // the buff waits for the power-up to end
        }
        else if (which <= 5)
        {
            if (powerupState == ePowerup_Tumbelbuff)
                returnToBuff = true;
            SetPowerupState(kHandedOver[which - 2]);
            StartCue(cues[which - 2]);
        }
        return;
    }
    case kEventFillWithGoo:
    case kEventFillWithGooToward:
    {
        bool turn = false;
        xVec3 toward{};
        if (id == kEventFillWithGooToward)
        {
            turn = zEntEventParam(params, 0, toward.x) && zEntEventParam(params, 4, toward.y) &&
                   zEntEventParam(params, 8, toward.z);
        }
        else
        {
            // The parameter names a direction object; only a live one turns the
            // hero (anything else acts as no parameter).
            uint64_t directionID = 0;
            xBase* object = zEntEventParam(params, 0, directionID) ? zSceneFindObject(directionID) : nullptr;
            if (object && object->baseType == zDirection::kType)
            {
                static_cast<const zDirection*>(object)->GetDirection(toward);
                turn = true;
            }
        }
        if (gooState == eGoo_NoGoo)
        {
            if (powerupState == ePowerup_None)
                SetGooState(eGoo_AbsorbingGoo);
            else if (powerupState == ePowerup_Tumbelbuff)
            {
                SetGooState(eGoo_AbsorbingGoo);
                SetPowerupState(ePowerup_None);
            }
            FillWithGooShouldTurn = turn;
            if (turn)
            {
                toward.y = 0.0f;
                toward.NormalizeSafe();
                FillWithGooTurnTarget = toward;
            }
        }
        else if (gooState == eGoo_FilledWithGoo)
        {
            SetGooState(eGoo_FilledWithGoo);
            hoseMode.SetFluidToMax();
        }
        else
            SetGooState(eGoo_AbsorbingGoo);
        return;
    }
    case kEventDrainGoo:
        if (IsGooFilledState())
            SetGooState(eGoo_DrainingGoo);
        return;
    case kEventPlayCelebration:
        SetPowerupState(ePowerup_None);
        if (IsInAnyGooState())
            SetGooState(eGoo_DrainingGoo);
        performCelebration = true;
        return;
    case kEventKill:
    {
        int32_t how = 0;
        zEntEventParam(params, 0, how);
        if (how == 2)
        {
            if (powerupState != ePowerup_None)
                SetPowerupState(ePowerup_None);
            currentHitType = eHitType_InfiniteFall;
        }
        else
            SetCurrentHitPoints(0.0f);
        globals.EverDieInStoryLevel = true;
        return;
    }
    case kEventHappiness:
    {
        uint8_t level = 0;
        zEntEventParam(params, 0, level);
        happinessState = level == 1 ? eHappy_Happy : level == 2 ? eHappy_Happier : eHappy_Normal;
        return;
    }
    case zCombatEvent_NPCKilledByPlayer:
        NoteEnemyKilled();
        break;
    case zCombatEvent_NPCKilledOther:
        if (nearbyEnemyState != eEnemy_Nearby)
        {
            ++npcsKilled;
            return;
        }
        NoteEnemyKilled();
        break;
    case kEventCustomAnimNext:
    case kEventCustomAnimStop:
    case kEventCustomAnimStart:
        if (g_game.ui->StoryMomentActive() && !IsAI())
            return; // a story moment plays the hero's animations itself
        break;
    case kEventPlayerLookAt:
    {
        // Only a live entity of the scene is turned to: a loaded record that no
        // live object stands for has no model to face.
        uint64_t object = 0;
        zEntEventParam(params, offsetof(Sext::EventActionEnt, paramWidgetAssetID), object);
        const xEnt* ent = object ? xEntFromBase(zSceneFindObject(object)) : nullptr;
        if (const World::xOGModel* model = ent ? ent->Model() : nullptr)
            SetTurnToFacePos(model->Mat.pos, kLookAtTurnRate, false);
        break;
    }
    case kEventControlOff:
        if (nearDeathSound && g_game.sound->SoundObjectPlaying(nearDeathSound))
            g_game.sound->PauseSoundObject(nearDeathSound);
        break;
    case kEventControlOn:
        if (nearDeathSound && g_game.sound->SoundObjectPaused(nearDeathSound))
            g_game.sound->UnpauseSoundObject(nearDeathSound);
        break;
    case kEventNullAttack:
    {
        if (CurrentActionID() != QX_ACTION_SPIN_ATTACK)
            return;
        xVec3 at{};
        zEntEventParam(params, 0, at.x);
        zEntEventParam(params, 4, at.y);
        zEntEventParam(params, 8, at.z);
        if (auto* spin = dynamic_cast<zQXSpinAttackShared*>(actionManager.GetAction(QX_ACTION_SPIN_ATTACK)))
            spin->nullInterrupt = true;
        PlayNullAttackFX(at);
        return;
    }
    case kEventSingleCustomAnim:
    {
        int32_t fromPackage = 0, index = 0;
        uint64_t animation = 0;
        auto* custom =
            dynamic_cast<zQXSingleCustomAnimShared*>(actionManager.GetAction(QX_ACTION_SINGLE_CUSTOM_ANIM));
        if (custom && zEntEventParam(params, 0, fromPackage) && zEntEventParam(params, 8, animation))
        {
            if (fromPackage == 0)
                custom->PlayAnim(animation);
            else if (zEntEventParam(params, 16, index) && index > 0)
                custom->PlayAnimFromAnimPackage(animation, static_cast<uint32_t>(index - 1)); // stored from 1
        }
        break;
    }
    case kEventSingleCustomAnimStop:
        // Kept until the custom animation next begins, even when none plays.
        if (auto* custom =
                dynamic_cast<zQXSingleCustomAnimShared*>(actionManager.GetAction(QX_ACTION_SINGLE_CUSTOM_ANIM)))
            custom->stopAnimation = true;
        break;
    case kEventBungeeBallHit:
    {
        uint8_t hitEffect = 0, turnBack = 0;
        zEntEventParam(params, 0, hitEffect);
        zEntEventParam(params, 1, turnBack);
        // Only while the ridden ball still holds the hero: one that let go
        // may be gone.
        if (bungeeBallActiveLink && bungeeBallActiveLink == bungeeBallLink &&
            g_heroWorld->BallIsPerformingFling(bungeeBallActiveLink))
        {
            if (turnBack)
                g_heroWorld->BallReturn(bungeeBallActiveLink);
            if (hitEffect)
                PlayBungeeBallHitObjectFX();
        }
        break;
    }
    case kEventStartSmokeFX:
        smokeTrailFXEnabled = true;
        break;
    case kEventEnterColdArea:
        coldArea = true;
        break;
    case kEventExitColdArea:
        coldArea = false;
        break;
    case kEventEnableAttack:
    {
        uint8_t attack = 0xFF, disable = 0;
        if (!zEntEventParam(params, 0, attack) || !zEntEventParam(params, 1, disable))
            break;
        const bool enabled = disable == 0;
        if (attack == 0)
            spinEnabled = enabled;
        else if (attack == 1)
            hammerEnabled = enabled;
        else if (attack == 2)
        {
            puckEnabled = enabled;
            zQXHudEvent(this, enabled ? kShowPuckAmmo : kHidePuckAmmo);
        }
        break;
    }
    default:
        break;
    }
    zCommonPlayer::HandleEvent(from, id, params);
}

bool zQXPlayer::ShouldDamage(const zCombatDamageInfo* info)
{
    if (!info)
        return false;
    const Sext::eHitSource source = info->source;
    // Damaging ground always hurts, and costs the buffed form.
    if (source == eHitSourceSURFACE)
    {
        if (powerupState == ePowerup_Tumbelbuff && !BuffCheatOn())
        {
            SetPowerupState(ePowerup_None);
            buffKillCounter = 0;
        }
        return true;
    }
    if (source == eHitSourceRUBBER_BAND || source == eHitSourceEVENT_KILL)
        return true;
    // A sidekick power-up or invincibility in force, a power-up changing
    // hands, or a hit reaction under way: nothing hurts.
    if (powerupState >= ePowerup_Spin && powerupState <= ePowerup_Invincibility)
        return false;
    const uint32_t action = CurrentActionID();
    if (action == 27 || action == 31 || action == 11 || action == 12)
        return false;

    // Rock-paper-scissors: the hero's attack against the hit's base attack.
    bool blocked = false;
    bool knockedBack = false;
    if (attackState != eRPSAttackTypes::eRPSAttackType_None)
    {
        const Sext::eHitSource base = zCombatGetBaseAttackQX(source);
        const bool spin = base == eHitSourceSPIN_ATTACK && source != eHitSourceSPIN_NOHAMMER_ATTACK;
        if (attackState == eRPSAttackTypes::eRPSAttackType_Hammer && spin && info->target != zHT_ENV)
        {
            // The hammer blocks a spin from in front of the hero.
            blocked = HitFromFront(*info);
        }
        else if (attackState == eRPSAttackTypes::eRPSAttackType_Spin && base == eHitSourceSPIN_ATTACK)
        {
            blocked = true;
            knockedBack = true;
        }
        else if (attackState == eRPSAttackTypes::eRPSAttackType_Spin && base == eHitSourcePUCK_ATTACK)
            blocked = true;
        if (source == eHitSourceSPLASH_HAMMER && info->from == this)
            blocked = true;
    }
    // A spin against a spin pushes the two apart, once a second.
    if (knockedBack)
        ApplyRPSKnockback(*info, true);
    if (blocked)
        return false;
    // The buffed form takes a hit for the hero: within its grace nothing
    // happens, after it the buff is lost; either way the hit does not hurt.
    if (powerupState == ePowerup_Tumbelbuff && !BuffCheatOn() && info->damage > 0.0f)
    {
        if (buffInvincibilityTimer <= 0.0f)
        {
            SetPowerupState(ePowerup_None);
            buffKillCounter = 0;
            if (bungeeBallActiveLink)
                currentHitType = eHitType_Light;
        }
        return false;
    }
    return true;
}

void zQXPlayer::PlayerDiedSceneReset()
{
    // One life less; a missing counter drops the event.
    xBase* lives = zSceneFindObject(kLivesCounterName);
    unsigned char one[2];
    Endian::StoreBig(one, int16_t{1});
    zEntEvent(nullptr, 0, lives, eEventDecrement, reinterpret_cast<Sext::EventAny*>(one), sizeof one, FE_NO);
    // Only a counter has a count to read; anything else named so counts as
    // no lives left.
    const auto* counter = lives && lives->baseType == xCounter::kType ? static_cast<const xCounter*>(lives) : nullptr;
    if (counter && counter->count > 0)
    {
        zSceneReset(); // back to the checkpoint
        return;
    }
    zEntEvent(nullptr, 0, lives, eEventReset, nullptr, 0, FE_NO);
    const bool fromMenu = sShowMenuOnBoot != 0 || gameSceneID == Util::FourCC("MNUS");
    xBase* portal = fromMenu && globals.demoType == zDT_NONE ? zSceneFindObject(kHubPortalName) : nullptr;
    if (portal)
    {
        // Back to the hub.
        unsigned char none[2] = {0, 0};
        zEntEvent(nullptr, 0, portal, kTeleportPlayer, reinterpret_cast<Sext::EventAny*>(none), sizeof none, FE_NO);
    }
    else
        zSceneReset();
}

void _PlayerDeadSceneResetCB()
{
    if (zQXPlayer* hero = zQXPlayerGet())
        hero->PlayerDiedSceneReset();
}
