// The common ground actions: idle, walk start, walk, run, skid stop and slip.
#include "Game/Players/zPlayerGroundActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xRand.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zPlayerAirActions.h"
#include "Game/Players/zPlayerHitActions.h"
#include "Game/Players/zPlayerInput.h"
#include "Schema/Sext/Scene.h"

#include <algorithm>
#include <cmath>

namespace {

// Checks and callbacks of the idle states (the playing state's action).
template <int Extra>
uint32_t anInactiveCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // The action is found from the single that is playing, because the transition tested here
    // leaves an idle state and its owner holds the draw.
    auto* idle = zCommonPlayerAction::PlayingAction<zPlayerIdle>(single);
    // At most one of the four instances can pass, as nextExtraIdle holds one number: at 4 only
    // anInactiveCheck<4> does, which leads to Idle04. The initial 0 matches none, so no extra idle
    // plays until Reset has drawn one.
    return idle && idle->IsEnabled() && idle->InactiveCheck() && idle->nextExtraIdle == Extra;
}

// The check has already used nextExtraIdle when this runs, so InactiveIdleCB is free to replace it
// with the draw for the next time.
uint32_t anInactiveIdleCB(xAnimTransition*, xAnimSingle* single, void*)
{
    if (auto* idle = zCommonPlayerAction::PlayingAction<zPlayerIdle>(single))
        idle->InactiveIdleCB();
    return 0;
}

// Sits on the ways back to Idle01, so time that built up during an extra idle is dropped and the
// wait starts from its end.
uint32_t anIdleCB(xAnimTransition*, xAnimSingle* single, void*)
{
    if (auto* idle = zCommonPlayerAction::PlayingAction<zPlayerIdle>(single))
        idle->IdleCB();
    return 0;
}

// Asks the action the transition leads to, not the playing one, so states of other actions can
// share this check on their way into Idle01.
uint32_t anIdleNormalCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* idle = zCommonPlayerAction::EnteredAction<zPlayerIdle>(tran);
    return idle && idle->Player()->speed == 0;
}

uint32_t anStartWalkCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* start = zCommonPlayerAction::EnteredAction<zPlayerWalkStart>(tran);
    return start && start->StartWalkCheck();
}

// zPlayerRun::Update zeroes runTimer in the first frame the stick is below 0.95, so letting go
// ends the fast cycle without a wait. A cycle entered early ends too: with 3.2 s counted this
// passes at once.
uint32_t anSlowRunCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    auto* run = zCommonPlayerAction::PlayingAction<zPlayerRun>(single);
    return run && run->runTimer < 5.0f;
}

// The fast-run start is entered by the characters, never by the table.
uint32_t anNeverCheck(xAnimTransition*, xAnimSingle*, void*)
{
    return 0;
}

uint32_t anSlipCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // Both conditions are needed: a player standing still on a slippery floor does not start to
    // slip, and neither does one moving while slipping is 0.
    auto* slip = zCommonPlayerAction::EnteredAction<zPlayerSlip>(tran);
    return slip && slip->Player()->speed > 0 && slip->slipping == 1;
}

// The gust's horizontal part added to the frame's displacement.
void AddHorizontalGust(zPlayer* player, const xVec3& gust)
{
    if (!player->frame)
        return;
    // The mode bit and the offsets are added to what the frame holds, so displacement stored
    // earlier in the frame is kept. A gust of (2, 5, -1) on a dpos of (1, 0, 0) gives (3, 0, -1);
    // the height is left alone.
    player->frame->mode |= XENT_FRAME_DPOS;
    player->frame->dpos.x += gust.x;
    player->frame->dpos.z += gust.z;
}

} // namespace

// --- Idle (0) -------------------------------------------------------------------------

void zPlayerIdle::AddStates(xAnimTable* table)
{
    // Five states counted up from the given name, Idle01 to Idle05. The numbers matter:
    // nextExtraIdle and the anInactiveCheck instances use the same ones.
    zCommonPlayerAction::AddStates(table, "Idle01", 5, AnimState_EndTranToSelf, 0x02000400);
}

void zPlayerIdle::AddInternalTransitions(xAnimTable* table)
{
    // The basic idle loops; when an extra idle is due one of the four others
    // plays once and returns.
    AddInternal(table, "Idle01", "Idle01", nullptr, nullptr, kPriority, 0.0f, AnimTran_Default);
    // The order of these four lines does not decide which idle plays, since their checks exclude
    // each other. A further extra idle needs a line here, a state, an entry in the return loop and
    // wider draws in Reset and InactiveIdleCB.
    AddInternal(table, "Idle01", "Idle02", anInactiveCheck<2>, anInactiveIdleCB, kPriority, 0.0f, AnimTran_Default);
    AddInternal(table, "Idle01", "Idle03", anInactiveCheck<3>, anInactiveIdleCB, kPriority, 0.0f, AnimTran_Default);
    AddInternal(table, "Idle01", "Idle04", anInactiveCheck<4>, anInactiveIdleCB, kPriority, 0.0f, AnimTran_Default);
    AddInternal(table, "Idle01", "Idle05", anInactiveCheck<5>, anInactiveIdleCB, kPriority, 0.0f, AnimTran_Default);
    for (const char* extra : {"Idle02", "Idle03", "Idle04", "Idle05"})
        AddInternal(table, extra, "Idle01", nullptr, anIdleCB, kPriority, 0.0f, AnimTran_Default);
}

void zPlayerIdle::AddActionTransitions(xAnimTable* table)
{
    // The pattern takes in the extra idles, so walking off or a launch can cut one short. Defeat
    // comes in through the standard way here, while walk and run add their own transition to the
    // moving defeat.
    AddStandardInto(table, "Idle*",
                    {PLAYER_ACTION_WALK, PLAYER_ACTION_RUN, PLAYER_ACTION_SLIP, PLAYER_ACTION_TRIGGERED,
                     PLAYER_ACTION_HIT_LAUNCH, PLAYER_ACTION_DEFEATED, PLAYER_ACTION_FALL, PLAYER_ACTION_DASH});
}

void zPlayerIdle::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                     Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                     uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Idle01", anIdleNormalCheck, conditional, callback, priority, blendTime,
                        flags, userFlags);
}

void zPlayerIdle::Reset()
{
    // Without a first layer only the animation part is skipped; idle still becomes the current
    // action and an extra idle is still drawn.
    if (xAnimSingle* layer = FirstLayer())
    {
        if (xAnimState* state = xAnimTableGetState(layer->Play->Table, "Idle01"))
            xAnimPlaySetState(layer, state, 0.0f);
    }
    manager->SetCurrentAction(this);
    // Both ends count, so this gives 2, 3, 4 or 5. previousExtraIdle stays as it was, as
    // InactiveIdleCB sets it from nextExtraIdle before reading it.
    nextExtraIdle = xrand_RandomRange(2, 5);
}

void zPlayerIdle::End()
{
    // The cast gives null for a missing action as well as for one of another class; in both cases
    // no height is stored.
    if (auto* fall = dynamic_cast<zPlayerFall*>(manager->GetAction(PLAYER_ACTION_FALL)))
        fall->fallYPos = ModelPosition().y;
}

void zPlayerIdle::ApplyGust(xVec3& gust)
{
    // Needs the contact flag and a surface together, so an idle player without a floor below is
    // not pushed by this action.
    if ((player->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) && player->pSurface)
        AddHorizontalGust(player, gust);
}

bool zPlayerIdle::InactiveCheck()
{
    zCommonPlayer* p = Player();
    // Exactly a quarter still refuses: with a maximum of 40, 10 points give no extra idle and 11
    // do.
    if (p->GetCurrentHitPoints() <= 0.25f * p->GetMaximumHitPoints())
        return false;
    const zScene* scene = globals.sceneCur;
    if (!scene || !scene->parameters)
        return false;
    // Reaching the delay is enough: at a delay of 10 a timer of 10.0 passes. IdleCB zeroes the
    // timer, which makes this fail again after an extra idle has started.
    return p->extraIdleTimer >= static_cast<float>(scene->parameters->ExtraIdleDelay);
}

void zPlayerIdle::InactiveIdleCB()
{
    // Must come before the draw, as nextExtraIdle still names the idle that is starting now.
    previousExtraIdle = nextExtraIdle;
    // One of the other three, each as likely: a draw from three values that
    // steps over the one just played (no redrawing loop on a stuck generator).
    if (previousExtraIdle >= 2 && previousExtraIdle <= 5)
    {
        // With 3 just played, a draw of 2 stays 2, 3 becomes 4 and 4 becomes 5, so 3 cannot come
        // up and the others have one draw each.
        nextExtraIdle = xrand_RandomRange(2, 4);
        if (nextExtraIdle >= previousExtraIdle)
            ++nextExtraIdle;
    }
    else
        nextExtraIdle = xrand_RandomRange(2, 5);
    IdleCB();
}

void zPlayerIdle::IdleCB()
{
    zCommonPlayer* p = Player();
    // Only the two launch types are cleared. Left set, they would let the launch check pass again
    // from idle; a light hit or a drowning is kept for the action that answers it.
    if (p->currentHitType == eHitType_BackPlayerHit || p->currentHitType == eHitType_FrontPlayerHit)
        p->currentHitType = eHitType_None;
    p->extraIdleTimer = 0.0f;
}

// --- Walk start (16) ------------------------------------------------------------------

void zPlayerWalkStart::AddStates(xAnimTable* table)
{
    AddState(table, "StartWalk01", AnimState_EndTransition, 0x402, xAnimDefaultBeforeEnter);
}

void zPlayerWalkStart::AddActionTransitions(xAnimTable* table)
{
    AddStandardInto(table, "StartWalk#", {PLAYER_ACTION_SKID_STOP});
    for (uint32_t id : {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN})
        manager->AddDefaultTransitionsTo(id, table, "StartWalk#");
    AddStandardInto(table, "StartWalk#",
                    {PLAYER_ACTION_SLIP, PLAYER_ACTION_FALL, PLAYER_ACTION_TRIGGERED, PLAYER_ACTION_HIT_LAUNCH,
                     PLAYER_ACTION_DASH});
}

void zPlayerWalkStart::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                          Conditional callback, uint16_t priority, float, uint32_t flags,
                                          uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "StartWalk01", anStartWalkCheck, conditional, callback, priority, 0.05f,
                        flags, userFlags);
}

void zPlayerWalkStart::Update(float dt)
{
    // The speed is written after DefaultUpdate so that it has the last word: the start plays at
    // its normal rate whatever DefaultUpdate has set on the layer.
    player->DefaultUpdate(dt);
    if (xAnimSingle* layer = FirstLayer())
        layer->CurrentSpeed = 1.0f;
}

bool zPlayerWalkStart::StartWalkCheck()
{
    // True only in the frame of the change: 0 to 1 or 0 to 3 passes, 1 to 2 does not. Once
    // lastSpeed has caught up, the walk start can no longer be entered this way.
    return Player()->lastSpeed == 0 && Player()->speed >= 1;
}

// --- Walk (2) -------------------------------------------------------------------------

void zPlayerWalk::AddStates(xAnimTable* table)
{
    AddState(table, "Walk01", AnimState_EndLoop, 0x412, xAnimDefaultBeforeEnter);
}

void zPlayerWalk::AddActionTransitions(xAnimTable* table)
{
    AddStandardInto(table, "Walk*",
                    {PLAYER_ACTION_IDLE, PLAYER_ACTION_SKID_STOP, PLAYER_ACTION_RUN, PLAYER_ACTION_SLIP,
                     PLAYER_ACTION_FALL, PLAYER_ACTION_TRIGGERED, PLAYER_ACTION_HIT_LAUNCH, PLAYER_ACTION_DASH});
    // Added by hand because the standard way into defeat starts the standing animation. The check
    // refuses drowning and the endless fall, so this line serves the other deaths.
    AddActionTransition(table, "Walk*", "DefeatedBeginMove01", zPlayerDefeated::anDeathCheck, nullptr, nullptr,
                        kPriority, 0.0f, 0, 0);
}

void zPlayerWalk::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                     Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                     uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Walk01", anWalkCheck, conditional, callback, priority, blendTime, flags,
                        userFlags);
}

// --- Run (3) --------------------------------------------------------------------------

void zPlayerRun::AddStates(xAnimTable* table)
{
    AddState(table, "Run01", AnimState_EndLoop, 0x413, xAnimDefaultBeforeEnter);
    AddState(table, "RunFastStart01", AnimState_EndTransition, 0x413, xAnimDefaultBeforeEnter);
    AddState(table, "RunFastCycle01", AnimState_EndLoop, 0x415, xAnimDefaultBeforeEnter);
    AddState(table, "RunFastEnd01", AnimState_EndTransition, 0x415, xAnimDefaultBeforeEnter);
}

// The fast run is a chain: start, cycle, end, then back to Run01. The table never starts it by
// itself, and the only tested link inside it is the one from cycle to end, which depends on
// runTimer.
void zPlayerRun::AddInternalTransitions(xAnimTable* table)
{
    AddInternal(table, "Run#", "RunFastStart01", anNeverCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "RunFastStart01", "RunFastCycle01", nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
    AddInternal(table, "RunFastCycle01", "RunFastEnd01", anSlowRunCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "RunFastEnd01", "Run01", nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
}

void zPlayerRun::AddActionTransitions(xAnimTable* table)
{
    // The pattern covers the fast-run states too, so they have the same exits as Run01.
    // zPlayerIdle ignores the SpecialAction1 passed along here.
    AddInto(table, "Run*", {PLAYER_ACTION_IDLE}, kPriority, kBlend, 0, SpecialAction1);
    AddStandardInto(table, "Run*", {PLAYER_ACTION_SKID_STOP});
    AddInto(table, "Run*", {PLAYER_ACTION_WALK}, kPriority, 0.4f, 0);
    AddStandardInto(table, "Run*",
                    {PLAYER_ACTION_SLIP, PLAYER_ACTION_TRIGGERED, PLAYER_ACTION_HIT_LAUNCH, PLAYER_ACTION_DASH});
    AddInto(table, "Run*", {PLAYER_ACTION_FALL}, kPriority, kBlend, 0, SpecialAction1);
    AddActionTransition(table, "Run*", "DefeatedBeginMove01", zPlayerDefeated::anDeathCheck, nullptr, nullptr,
                        kPriority, 0.0f, 0, 0);
}

void zPlayerRun::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                    Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                    uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Run01", anRunCheck, conditional, callback, priority, blendTime, flags,
                        userFlags);
}

void zPlayerRun::Update(float dt)
{
    // Stays 0 without an input, which counts as a released stick and clears the timer.
    float stick = 0.0f;
    if (player->playerInput)
    {
        const xVec2 offset = player->playerInput->GetStickOffset(0, zPlayerInputNS::PADTYPE_GAME);
        // The larger axis counts, not the length: (0.2, -0.96) gives 0.96 and keeps the timer
        // going, while a diagonal of (0.7, 0.7) gives 0.7 and clears it, although its length is
        // about 0.99.
        stick = std::max(std::fabs(offset.x), std::fabs(offset.y));
    }
    // One frame below the limit loses all the time gathered. At 60 frames a second it takes about
    // 300 full-stick frames in a row to reach the 5 s of anSlowRunCheck.
    runTimer = stick >= 0.95f ? runTimer + dt : 0.0f;
    player->DefaultUpdate(dt);
}

// --- Skid stop (1) --------------------------------------------------------------------

void zPlayerSkidStop::AddStates(xAnimTable* table)
{
    zCommonPlayerAction::AddStates(table, "SkidStop01", 2, AnimState_EndTransition, 0x409, xAnimDefaultBeforeEnter);
}

void zPlayerSkidStop::AddActionTransitions(xAnimTable* table)
{
    // Idle is the default way on from the skid; the actions below come in through their standard
    // transitions, with their own checks.
    manager->AddDefaultTransitionsTo(PLAYER_ACTION_IDLE, table, "SkidStop#");
    AddStandardInto(table, "SkidStop#",
                    {PLAYER_ACTION_WALK, PLAYER_ACTION_RUN, PLAYER_ACTION_SLIP, PLAYER_ACTION_TRIGGERED,
                     PLAYER_ACTION_HIT_LAUNCH, PLAYER_ACTION_DEFEATED, PLAYER_ACTION_DASH});
}

// --- Slip (4) -------------------------------------------------------------------------

void zPlayerSlip::AddStates(xAnimTable* table)
{
    AddState(table, "Slip01", AnimState_EndLoop, 0x412, xAnimDefaultBeforeEnter);
}

void zPlayerSlip::AddActionTransitions(xAnimTable* table)
{
    // Dash and skid stop are not in the list, so this class gives no way from a slip straight into
    // either.
    AddStandardInto(table, "Slip#",
                    {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN, PLAYER_ACTION_FALL,
                     PLAYER_ACTION_TRIGGERED, PLAYER_ACTION_HIT_LAUNCH});
}

void zPlayerSlip::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                     Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                     uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Slip01", anSlipCheck, conditional, callback, priority, blendTime, flags,
                        userFlags);
}

void zPlayerSlip::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    // zPlayerHitLaunch uses the same 1100, so neither outranks the other by priority; raising one
    // number alone would change that.
    AddTransitionsFrom(table, fromName, nullptr, nullptr, 1100, kBlend, 0, 0, DefaultAction);
}

void zPlayerSlip::ApplyGust(xVec3& gust)
{
    // Unlike idle there is no test for floor contact: a slipping player is pushed whenever there
    // is a frame to write to.
    AddHorizontalGust(player, gust);
}
