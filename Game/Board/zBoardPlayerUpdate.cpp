// The board hero's per-frame upkeep around its actions (the late model swap,
// harmful ground, quicksand, candy and bungee balls ending power-ups and goo,
// the timers, nearby enemies, the puck aimer, the hose, the balance board's
// zero point; then the read-back of the physics step and the invincibility
// effects), its events, its damage gate and its health reports, and the goo
// and power-up state changes with their HUD events and the happy music.
#include "Game/Board/zBoardPlayer.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zDirection.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCType.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Services/zGameServices.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>

namespace {

using Sext::eRPSAttackTypes;

constexpr uint32_t kEventShowFluidMeter = Util::EventId("Show Fluid Meter");
// Each id made by Util::EventId is computed from the text of its name, so rewording a string
// changes the id and cuts the link with whoever sends or hears that event.
constexpr uint32_t kEventHideFluidMeter = Util::EventId("Hide Fluid Meter");
constexpr uint32_t kEventQXPowerup = Util::EventId("QX: Powerup");
constexpr uint32_t kEventSetPowerupTimer = Util::EventId("Set Powerup Timer");
constexpr uint32_t kEventSetCurrentHealth = Util::EventId("Set Current Health");
constexpr uint32_t kEventSetMaxHealth = Util::EventId("Set Max Health");
constexpr uint32_t kEventFillWithGoo = Util::EventId("QX: Fill with Goo");
constexpr uint32_t kEventFillWithGooToward = 0xAA890501; // x, y, z floats: the turn direction
constexpr uint32_t kEventDrainGoo = Util::EventId("QX: Drain Goo");
constexpr uint32_t kEventPlayCelebration = Util::EventId("QX: Play Celebration");
constexpr uint32_t kEventKill = Util::EventId("Kill");
// Notifications that enemies were defeated (the second only while some are near).
constexpr uint32_t kEventEnemiesDefeated = 0x81093B7B;
constexpr uint32_t kEventNearbyEnemiesDefeated = 0xED7E51A7;
// The common player's custom-animation events, kept from it during a story moment.
constexpr uint32_t kEventCustomAnimNext = 0xEFF8C154;
constexpr uint32_t kEventCustomAnimStop = 0x5156FF3B;
constexpr uint32_t kEventCustomAnimStart = 0x50EDF701;
// The music cue's start and end.
constexpr uint32_t kCueStart = 0x6F18692D;
constexpr uint32_t kCueEnd = 0x5D2F4217;
constexpr const char* kHappyCue = "UID_A_BOOT_MusicHappy";

// SetGooState turns these angles into cosines for the controller: about 0.766 for 40 degrees and
// about 0 for 90. CheckGroundSupport refuses a floor whose normal has a y below that cosine.
constexpr float kSlope40 = 0.6981317f;  // radians: the filled hero's steepest floor
constexpr float kSlope90 = 1.5707964f;  // radians: any floor
constexpr float kDeadHitPoints = 0.00001f; // at most this many: dead
constexpr float kAimerAhead = 2.0f;     // metres in front of the hero
constexpr float kAimerUp = 0.25f;       // metres above it

// The cue is looked up by name at each call, and a scene without it simply gets no event.
void CueEvent(uint32_t event)
{
    if (xBase* cue = zSceneFindObject(kHappyCue))
        zEntEvent(nullptr, 0, cue, event, nullptr, 0, FE_NO);
}

} // namespace

// --- Goo and power-ups --------------------------------------------------------------------

void zBoardPlayer::SetGooState(QXGooFilledState state)
{
    // Asking for the present state again does nothing, so callers such as the candy check in
    // DefaultUpdate can repeat their request every frame without sending the HUD event twice.
    if (state == gooState)
        return;
    gooState = state;
    // The meter appears when absorbing starts and goes away once no goo is left. Filling and
    // draining send neither event, so it stays up through both.
    if (state == eGoo_AbsorbingGoo)
        zQXHudEvent(this, kEventShowFluidMeter);
    else if (state == eGoo_NoGoo)
        zQXHudEvent(this, kEventHideFluidMeter);
    if (state == eGoo_FilledWithGoo)
    {
        // The filled hero alone gets the large capsule, the 40 degree slope limit and a full hose.
        // Absorbing and draining both use the small size and the open limit below, so the body
        // shrinks as soon as draining starts, not when it ends.
        SetCapsuleSize(0.7f, 2.0f);
        characterController.SetMaxSlopeCosine(std::cos(kSlope40));
        hoseMode.SetFluidToMax();
    }
    else
    {
        SetCapsuleSize(0.32f, 1.0f);
        characterController.SetMaxSlopeCosine(std::cos(kSlope90));
    }
}

void zBoardPlayer::SetPowerupState(BoardPowerupState state)
{
    // Being given the power-up already held is a refill: the timer goes back to its maximum, and
    // neither the HUD's power-up event nor the music's end is sent.
    if (state == powerupState)
    {
        SetPowerupTimerToMax(state);
        return;
    }
    // The HUD is told that the old power-up is over even when another one replaces it directly,
    // while the music ends only on a change to none. The start of the music is not sent here but
    // by the power-up event in HandleEvent.
    if (powerupState != eBoardPowerup_None)
        zQXHudEvent(this, kEventQXPowerup, uint8_t{0});
    if (state == eBoardPowerup_None)
        CueEvent(kCueEnd);
    powerupState = state;
    // A timer of 0 stands still, since UpdateTimers counts down only what is above 0. A newly
    // given power-up therefore doesn't run out until SetPowerupTimerToMax has been called for it.
    powerupTimer = 0.0f;
}

void zBoardPlayer::SetPowerupTimerToMax(BoardPowerupState state)
{
    // The -1 means no time limit: UpdateTimers skips it, and this power-up lasts until something
    // else ends it, such as a hit in ShouldDamage or the start of goo in FillWithGoo.
    powerupTimer = state == eBoardPowerup_Tumbelbuff ? -1.0f : kPowerupTime;
    zQXHudEvent(this, kEventSetPowerupTimer, powerupTimer);
}

void zBoardPlayer::SwapToCurrentPowerupModel()
{
    // The look comes from powerupModelState, a field apart from powerupState, so what the hero
    // shows and which rules apply to it can differ for a while. Look 1 takes ExtraModels[0]; with
    // two extra models, look 3 would need index 2 and falls back to the base model.
    const int look = powerupModelState;
    if (const Sext::CharacterAssets* character = m_charAssets)
    {
        const World::ModelInstanceAsset* asset = &character->ModelInstance;
        // One extra model a look, in the order of the power-up states; a look
        // past the character's list shows the base model.
        if (look > 0 && static_cast<uint32_t>(look - 1) < character->ExtraModels.size())
            asset = &character->ExtraModels[look - 1];
        else if (look > 0 && !reportedMissingLook)
        {
            OSReport("zBoardPlayer: the character has %u extra models, none for look %d; the base model is shown\n",
                     static_cast<unsigned>(character->ExtraModels.size()), look);
            // The flag keeps the report to one for this hero, however often the swap is repeated.
            reportedMissingLook = true;
        }
        ogModel.SwapRenderModel(*asset);
    }
    // The effect's wish follows the look, not powerupState, and is set even when there are no
    // character assets to swap.
    if (look == eBoardPowerup_Invincibility)
        invincibilityFXEnabled = true;
    else
        StopInvincibilityFX();
}

// --- Health -------------------------------------------------------------------------------

void zBoardPlayer::SetCurrentHitPoints(float hp)
{
    zPlayer::SetCurrentHitPoints(hp);
    float shown = GetCurrentHitPoints();
    // A living hero never shows as empty: 0.3 hit points are sent as 1, while exactly 0 is sent as
    // 0. Only the HUD's number is raised, not the stored health.
    if (shown > 0.0f && shown < 1.0f)
        shown = 1.0f;
    zQXHudEvent(this, kEventSetCurrentHealth, shown);
}

void zBoardPlayer::SetMaximumHitPoints(float hp)
{
    zPlayer::SetMaximumHitPoints(hp);
    zQXHudEvent(this, kEventSetMaxHealth, static_cast<int16_t>(static_cast<int>(GetMaximumHitPoints())));
}

void zBoardPlayer::ResetHealth()
{
    SetCurrentHitPoints(GetMaximumHitPoints());
    // The maximum is set to its own value so that the HUD is sent it again along with the refilled
    // health.
    SetMaximumHitPoints(GetMaximumHitPoints());
}

// --- Damage -------------------------------------------------------------------------------

bool zBoardPlayer::ShouldDamage(const zCombatDamageInfo* info)
{
    // The answer is true when the hit may hurt. This is more than a question: it can start a
    // knockback and use up the Tumbelbuff, so it should be asked once for each hit.
    if (!info)
        return false;
    const Sext::eHitSource source = info->source;
    // Surface damage passes before every other test, so neither invincibility nor an attack stops
    // it and the Tumbelbuff isn't spent on it. DamageFromSurface itself lowers the amount to 0 for
    // an invincible hero it throws back.
    if (source == eHitSourceSURFACE)
        return true;
    if (powerupState == eBoardPowerup_Invincibility)
        return false;
    const uint32_t action = CurrentActionID();
    if (action == BOARD_ACTION_GAIN_POWERUP || action == BOARD_ACTION_LOSE_POWERUP || action == BOARD_ACTION_HIT ||
        action == BOARD_ACTION_HIT_LAUNCH)
        return false;

    // Blocking and knockback are separate results: a hit can push the hero and still hurt it, or
    // be blocked without a push.
    bool blocked = false;
    bool knockedBack = false;
    bool crushing = false;
    if (attackState != eRPSAttackTypes::eRPSAttackType_None)
    {
        const Sext::eHitSource base = zCombatGetBaseAttackQX(source);
        switch (attackState)
        {
        case eRPSAttackTypes::eRPSAttackType_Hammer:
            // The crushing attack is tested by its exact source, before the base attack is looked
            // at, because it is blocked from any side and asks for a different kind of knockback.
            if (source == eHitSourceHAMMER_CRUSHING_ATTACK)
            {
                blocked = knockedBack = crushing = true;
            }
            else if (base == eHitSourceHAMMER_ATTACK || (base == eHitSourceSPIN_ATTACK && info->target != zHT_ENV))
            {
                // A hammer guards only against hits from the front. A hammer attack from behind
                // therefore hurts and also knocks back, while a spin attack never pushes here,
                // blocked or not.
                blocked = HitFromFront(*info);
                knockedBack = base == eHitSourceHAMMER_ATTACK;
            }
            break;
        case eRPSAttackTypes::eRPSAttackType_Spin:
            // Spin against spin blocks and pushes, and a puck is blocked without a push. A hammer
            // attack matches neither case and gets through a spinning hero.
            if (base == eHitSourceSPIN_ATTACK)
                blocked = knockedBack = true;
            else if (base == eHitSourcePUCK_ATTACK)
                blocked = true;
            break;
        case eRPSAttackTypes::eRPSAttackType_Puck:
            blocked = base == eHitSourceHAMMER_ATTACK || base == eHitSourcePUCK_ATTACK;
            break;
        default:
            break;
        }
    }
    // The hero's own splash hammer can't hurt it, whatever its attack state.
    if (source == eHitSourceSPLASH_HAMMER && info->from == this)
        blocked = true;
    // This comes before the return for blocked hits, which would otherwise lose their knockback.
    if (knockedBack)
        ApplyRPSKnockback(*info, !crushing);
    if (blocked)
        return false;
    // The buff is spent only on a hit that nothing above has stopped, and that hit then does no
    // damage.
    if (powerupState == eBoardPowerup_Tumbelbuff)
    {
        SetPowerupState(eBoardPowerup_None); // the buff takes the hit
        return false;
    }
    return true;
}

// --- Events -------------------------------------------------------------------------------

void zBoardPlayer::FillWithGoo(const xVec3* turnTarget, bool turnAsked)
{
    // What happens depends on the goo state: without goo the hero may begin absorbing, a filled
    // one just has its hose topped up, and a draining one goes back to absorbing. One that is
    // already absorbing stays as it is.
    if (gooState == eGoo_NoGoo)
    {
        // Tumbelbuff gives way to the goo and is ended; with any other power-up the hero doesn't
        // start absorbing.
        if (powerupState == eBoardPowerup_None)
            SetGooState(eGoo_AbsorbingGoo);
        else if (powerupState == eBoardPowerup_Tumbelbuff)
        {
            SetGooState(eGoo_AbsorbingGoo);
            SetPowerupState(eBoardPowerup_None);
        }
        if (turnTarget)
        {
            // Only the heading counts, so the height is dropped before normalizing: (3, 5, 4)
            // becomes (3, 0, 4) and then (0.6, 0, 0.8).
            xVec3 flat{turnTarget->x, 0.0f, turnTarget->z};
            flat.NormalizeSafe();
            FillWithGooShouldTurn = true;
            FillWithGooTurnTarget = flat;
        }
        else if (turnAsked)
            FillWithGooShouldTurn = false; // the named object is missing
    }
    else if (gooState == eGoo_FilledWithGoo)
        hoseMode.SetFluidToMax();
    else
        SetGooState(eGoo_AbsorbingGoo);
}

void zBoardPlayer::HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params)
{
    // Cases that return keep the event from the common player; those that break pass it on to
    // zCommonPlayer::HandleEvent at the end.
    switch (id)
    {
    case kEventPlayCelebration:
        SetPowerupState(eBoardPowerup_None);
        if (IsInAnyGooState())
            SetGooState(eGoo_DrainingGoo);
        performCelebration = true;
        return;
    case kEventFillWithGoo:
    {
        uint64_t uid = 0;
        // There are three outcomes: a direction object that is found sets the turn, an id that
        // leads to no such object cancels it, and an event without an id leaves the turn flag as
        // it was.
        const bool named = zEntEventParam(params, 0, uid);
        xBase* object = named ? zSceneFindObject(uid) : nullptr;
        xVec3 toward{};
        const bool found = object && object->baseType == zDirection::kType;
        if (found)
            static_cast<const zDirection*>(object)->GetDirection(toward);
        FillWithGoo(found ? &toward : nullptr, named);
        return;
    }
    case kEventFillWithGooToward:
    {
        xVec3 toward{};
        // The three floats lie at byte offsets 0, 4 and 8. If one can't be read, the goo still
        // fills but the turn flag is left alone.
        const bool given = zEntEventParam(params, 0, toward.x) && zEntEventParam(params, 4, toward.y) &&
                           zEntEventParam(params, 8, toward.z);
        FillWithGoo(given ? &toward : nullptr, false);
        return;
    }
    case kEventDrainGoo:
        // Only a filled hero can be drained by this event; one still absorbing carries on.
        if (gooState == eGoo_FilledWithGoo)
            SetGooState(eGoo_DrainingGoo);
        return;
    case kEventQXPowerup:
    {
        uint8_t which = 0;
        zEntEventParam(params, 0, which);
        // Any goo state shuts out the whole event, including a request for 0, which would end the
        // power-up.
        if (gooState != eGoo_NoGoo)
            return;
        static constexpr BoardPowerupState kGiven[] = {eBoardPowerup_None,    eBoardPowerup_Tumbelbuff,
                                                       eBoardPowerup_SpinIn,  eBoardPowerup_HammerIn,
                                                       eBoardPowerup_PuckIn,  eBoardPowerup_Invincibility};
        // The event's number is an index into kGiven, so the order of that table is part of the
        // event's format. A number past its end is ignored.
        if (which >= std::size(kGiven))
            return;
        // Tumbelbuff is given only to a hero with no power-up at all, so it neither replaces
        // another nor renews itself. The others may replace whatever is held.
        if (which == 1 && (powerupState != eBoardPowerup_None || IsInAnyGooState()))
            return;
        SetPowerupState(kGiven[which]);
        if (which != 0)
            CueEvent(kCueStart);
        return;
    }
    case kEventKill:
    {
        int32_t how = 0;
        // A value of 2 marks an endless fall and leaves the health alone; it doesn't overwrite a
        // hit that is already waiting. Any other value, or none, takes all health.
        if (zEntEventParam(params, 0, how) && how == 2)
        {
            if (currentHitType == eHitType_None)
                currentHitType = eHitType_InfiniteFall;
        }
        else
            SetCurrentHitPoints(0.0f);
        return;
    }
    case kEventNearbyEnemiesDefeated:
        if (nearbyEnemyState != eEnemy_Nearby)
            break;
        [[fallthrough]];
    case kEventEnemiesDefeated:
        // The message alone isn't enough: success is declared only if no enemy is left within the
        // radius. The timer set here keeps UpdateNearbyEnemies from clearing the state too early.
        if (!CheckForNearbyNPCs(kEnemyCheckRadius))
        {
            nearbyEnemyState = eEnemy_AllDefeated;
            successAnimTimer = kSuccessAnimTime;
        }
        break;
    case kEventCustomAnimNext:
    case kEventCustomAnimStop:
    case kEventCustomAnimStart:
        if (g_game.ui->StoryMomentActive() && !IsAI())
            return; // a story moment plays the hero's animations itself
        break;
    default:
        break;
    }
    zCommonPlayer::HandleEvent(from, id, params);
}

// --- The middle update --------------------------------------------------------------------

void zBoardPlayer::DefaultUpdate(float dt)
{
    // The swap asked for earlier is done first, before anything else in this update.
    if (powerupPerformDeferredModelSwap)
    {
        SwapToCurrentPowerupModel();
        powerupPerformDeferredModelSwap = false;
    }
    DamageFromSurface();
    UpdateSpinPowerupHover(dt);
    // The depth grows on quicksand and shrinks off it, each at its own rate, and stays between 0
    // and kQuicksandMaxSink.
    if (IsOnQuicksand())
        quicksandSinkDistance = std::min(quicksandSinkDistance + kQuicksandSinkRate * dt, kQuicksandMaxSink);
    else
        quicksandSinkDistance = std::max(quicksandSinkDistance - kQuicksandRiseRate * dt, 0.0f);
    if (IsOnCandy() || bungeeBallLink)
    {
        auto notBuffed = [](BoardPowerupState s) { return s != eBoardPowerup_None && s != eBoardPowerup_Tumbelbuff; };
        // The look is tested beside the state because it may still show a power-up after the state
        // has changed. Tumbelbuff is the one power-up that survives candy and a bungee ball.
        if (notBuffed(powerupState) || notBuffed(powerupModelState))
            SetPowerupState(eBoardPowerup_None);
        if (gooState != eGoo_NoGoo)
            SetGooState(eGoo_DrainingGoo);
    }
    zCommonPlayer::DefaultUpdate(dt);
    UpdateTimers(dt);
    UpdateNearbyEnemies(dt);
    UpdateAimer();
    if (gooState == eGoo_FilledWithGoo)
        hoseMode.Update(dt);
    UpdateBalanceBoard();
}

void zBoardPlayer::DamageFromSurface()
{
    // Without a surface the damage is 0 and nothing happens. A running hitTimer also holds it off,
    // so standing on harmful ground doesn't hurt in every frame.
    const float damage = pSurface ? pSurface->InstantDamageAmount.get() : 0.0f;
    // A damage amount of no number, or below 0, hurts nobody.
    if (!(damage > 0.0f) || hitTimer != 0.0f)
        return;
    const float hp = GetCurrentHitPoints();
    xVec3 safe{};
    // The hero is thrown back to safety only if it would survive and a safe place is found. With 3
    // hit points, damage of 1 throws it back, while damage of 3 goes on to the defeat below.
    if (bouncedBackToSafety == 0 && damage < hp && zEntPlayerKnockToSafety(this, safe))
    {
        const float dealt = powerupState == eBoardPowerup_Invincibility ? 0.0f : damage;
        zCombatDamageInfo record(nullptr, dealt, eHitSourceSURFACE, zHT_GENERAL, safe, {}, {},
                                 zCombatDamage_Knockback, -1);
        zCombatDamage(this, record);
        // While this is set, the next harmful surface skips the rescue and takes all remaining
        // health, however small its damage.
        bouncedBackToSafety = 1;
        if (IsOnGoo())
            PlayGooSplashFX();
        return;
    }
    zCombatDamageInfo record;
    record.damage = hp;
    zCombatDamage(this, record);
    surfaceDefeatedByType = SurfaceType();
}

void zBoardPlayer::UpdateTimers(float dt)
{
    if ((powerupState != eBoardPowerup_None || powerupModelState != eBoardPowerup_None) && powerupTimer > 0.0f)
    {
        powerupTimer -= dt;
        zQXHudEvent(this, kEventSetPowerupTimer, powerupTimer);
        // Ending it through SetPowerupState also tells the HUD and the music, which setting the
        // field directly would not.
        if (powerupTimer <= 0.0f)
            SetPowerupState(eBoardPowerup_None);
    }
    if (attackState != eRPSAttackTypes::eRPSAttackType_None && attackStateTimer > 0.0f)
    {
        // With 0.02 seconds left and a step of 0.033 the timer falls to -0.013, so the attack ends
        // and the timer is parked at -1. An attack whose timer isn't above 0 is not ended here.
        attackStateTimer -= dt;
        if (attackStateTimer <= 0.0f)
        {
            attackState = eRPSAttackTypes::eRPSAttackType_None;
            attackStateTimer = -1.0f;
        }
    }
    CountDownCooldowns(dt);
}

void zBoardPlayer::UpdateNearbyEnemies(float dt)
{
    // Enemies are looked for once a period rather than every frame. One found replaces any other
    // state, but with none near, eEnemy_AllDefeated is kept until successAnimTimer has run out.
    if (enemyProximityCheckTimer <= 0.0f)
    {
        enemyProximityCheckTimer = kEnemyCheckPeriod;
        if (CheckForNearbyNPCs(kEnemyCheckRadius))
            nearbyEnemyState = eEnemy_Nearby;
        else if (successAnimTimer <= 0.0f)
            nearbyEnemyState = eEnemy_None;
    }
    else
        enemyProximityCheckTimer -= dt;
    if (successAnimTimer > 0.0f)
        successAnimTimer -= dt;
}

void zBoardPlayer::UpdateAimer()
{
    World::xOGModel* model = Model();
    World::xOGModel* aim = aimer ? aimer->Model() : nullptr;
    if (!model || !aim)
        return;
    // The aimer takes the hero's whole matrix, so it turns with it. A hero at (0, 1, 0) facing (0,
    // 0, 1) puts it at (0, 1.25, 2); the lift is along the world's y, not the hero's own up.
    xMat4x3 mat = model->Mat;
    mat.pos += mat.at * kAimerAhead;
    mat.pos.y += kAimerUp;
    aim->Mat = mat;
    aim->UpdateRender();
}

void zBoardPlayer::UpdateBalanceBoard()
{
    zPlayerInput* pad = zPlayerInputNS::GetPadManager()->GetBalancePad();
    if (!pad)
        return;
    // The zero point is asked for once the board reports it can be set.
    if (pad->GetPadWbcErr() >= 1 && !pad->GetZeroPointSet())
        pad->ResetZeroPoint();
}

// --- The end update -----------------------------------------------------------------------

void zBoardPlayer::DefaultEndUpdate(float dt)
{
    // The common player's end update comes first, so the feedback and the effects below work from
    // the state it leaves.
    zCommonPlayer::DefaultEndUpdate(dt);
    if (!cheatMode)
        FeedbackMotion(dt);
    // The invincibility effect follows the wish; its moving variant the speed.
    UpdateInvincibilityFX();
}
