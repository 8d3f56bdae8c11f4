// The ledge, triggered, dash and cheat actions and the interaction base.
#include "Game/Players/zPlayerSpecialActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Game/Frame/zEntEvent.h"
#include "Schema/Sext/Events.h"

#include <algorithm>

namespace {

// Registers the animation states and transitions of several player actions and handles what
// changes when they start, run and end. The check functions are called with a transition or the
// playing animation, find their action from it, and then read a value set elsewhere: the ledge
// state, the requested index, the dash amount or the player's cheat mode. Setting such a value
// therefore starts nothing by itself; the change comes when the table examines the transition.
// Begin and End bracket an action, so whatever Begin changes on the player has to be put back by
// End, however the action is left.
constexpr uint32_t kFirstLedgeGrabEvent = 0xCE238D9D;
constexpr uint32_t kTriggeredAnimDone = 0x7543E2E6;

// Passes only while the ledge state is Grab. The climb's callback and End both set it to None, so
// one grab cannot enter the action twice.
uint32_t anLedgeGrabCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* ledge = zCommonPlayerAction::EnteredAction<zPlayerLedge>(tran);
    return ledge && ledge->Player()->ledge.state == LedgeState_Grab;
}

// The hang ends as the climb begins; the ledge stays current.
uint32_t anLedgeGrabUpCB(xAnimTransition*, xAnimSingle* single, void*)
{
    if (auto* ledge = zCommonPlayerAction::PlayingAction<zPlayerLedge>(single))
    {
        // Cleared here and not left to End, so that anLedgeGrabCheck already fails while the climb
        // is still playing.
        ledge->Player()->ledge.state = LedgeState_None;
        ledge->Player()->ledge.delay = 1.0f;
    }
    return 0;
}

uint32_t anTriggeredAnimCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* triggered = zCommonPlayerAction::EnteredAction<zPlayerTriggered>(tran);
    if (!triggered)
        return 0;
    // The range test comes before the array is read and also rejects kNone, which is 4, the same
    // as kAnims. With index 2, only the transition whose destination is triggeredAnims[2],
    // "Triggered03", passes; the other three fail.
    const int32_t index = triggered->triggeredAnimIndex;
    return index >= 0 && index < zPlayerTriggered::kAnims && tran->Dest == triggered->triggeredAnims[index];
}

uint32_t anDashStartCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    zCommonPlayerAction::EnteredAction<zCommonPlayerDash>(tran);
    return 0;
}

uint32_t anDashEndCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    auto* dash = zCommonPlayerAction::PlayingAction<zCommonPlayerDash>(single);
    // Timestep clamps the amount at exactly 0, so this is sure to pass once the dash has drained.
    return dash && dash->dashAmount <= 0.0f;
}

} // namespace

// --- Ledge (9) ------------------------------------------------------------------------

void zPlayerLedge::AddStates(xAnimTable* table)
{
    AddState(table, "LedgeGrab01", AnimState_EndTransition, 0x80);
    // 0x40A0 includes the 0x4000 bit by which Update recognises the climb. The grab's 0x80 and the
    // landing's 0x20 lack it, so keep the bit on this state alone.
    AddState(table, "LedgeUp01", AnimState_EndTransition, 0x40A0);
    AddState(table, "LedgeLand01", AnimState_EndTransition, 0x20);
}

void zPlayerLedge::AddInternalTransitions(xAnimTable* table)
{
    AddInternal(table, "LedgeGrab01", "LedgeUp01", nullptr, anLedgeGrabUpCB, 1001, 0.1f, AnimTran_Default);
    AddInternal(table, "LedgeUp01", "LedgeLand01", nullptr, nullptr, 1001, kBlend, AnimTran_Default);
}

void zPlayerLedge::AddActionTransitions(xAnimTable* table)
{
    // The wildcard covers all three ledge states, so a launching hit can break off the hang or the
    // climb. Idle, walk and run are offered only from the landing.
    AddStandardInto(table, "Ledge*", {PLAYER_ACTION_HIT_LAUNCH});
    AddStandardInto(table, "LedgeLand01", {PLAYER_ACTION_WALK, PLAYER_ACTION_RUN});
    AddInto(table, "LedgeLand01", {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN}, kPriority, 0.1f,
            AnimTran_Default);
}

void zPlayerLedge::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                      Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                      uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "LedgeGrab01", anLedgeGrabCheck, conditional, callback, priority, blendTime,
                        flags, userFlags);
}

void zPlayerLedge::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    AddTransitionsFrom(table, fromName, nullptr, nullptr, kPriority, 0.1f, 0, 0, DefaultAction);
}

void zPlayerLedge::Begin()
{
    // The two flags change together: disabled, and in charge of its own vertical motion. Update
    // reverses both late in the climb, and End does so again.
    player->zPlayerFlags = (player->zPlayerFlags & ~PLAYER_FLAG_ENABLED) | PLAYER_FLAG_OWN_VERTICAL_MOTION;
    if (player->frame)
        player->frame->vel = 0.0f;
    // The event goes out only while bit 0x80 of the ledge flags is clear. This method tests the
    // bit but does not change it.
    if (!(Player()->ledge.flags & 0x80))
        zEntEvent(nullptr, 0, player, kFirstLedgeGrabEvent, nullptr, 0, FE_NO);
}

void zPlayerLedge::Update(float dt)
{
    // Runs before the early return below, so the hang and the landing get the default update too.
    player->DefaultUpdate(dt);
    const xAnimSingle* layer = FirstLayer();
    if (!layer || !layer->State || !(layer->State->UserFlags & 0x4000))
        return;
    // A climb lasting 2 s gives the flags back from 1.7 s on, as 1.7 / 2 = 0.85. Missing data
    // counts as duration 0, which the first half of the test catches before the division. Setting
    // the flags again on later frames changes nothing.
    const float duration = layer->State->Data ? layer->State->Data->Duration : 0.0f;
    // A climb without an animation has played it all.
    if (duration <= 0.0f || layer->Time / duration >= kGravityBack)
        player->zPlayerFlags = (player->zPlayerFlags | PLAYER_FLAG_ENABLED) & ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

void zPlayerLedge::End()
{
    Player()->extraIdleTimer = 0.0f;
    // Needed for a hang broken off before the climb, when anLedgeGrabUpCB has not run.
    Player()->ledge.state = LedgeState_None;
    // Repeats what Update does, because the action can end before the climb reaches that point, or
    // without any climb.
    player->zPlayerFlags = (player->zPlayerFlags | PLAYER_FLAG_ENABLED) & ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

// --- Triggered (8) --------------------------------------------------------------------

void zPlayerTriggered::AddStates(xAnimTable* table)
{
    static constexpr const char* kNames[kAnims] = {"Triggered01", "Triggered02", "Triggered03", "Triggered04"};
    // The order of the names fixes what an index means: 0 is "Triggered01", 3 is "Triggered04".
    // The states are kept because anTriggeredAnimCheck compares them with a transition's
    // destination.
    for (int i = 0; i < kAnims; ++i)
        triggeredAnims[i] = AddState(table, kNames[i], AnimState_EndTransition, 0x20);
}

void zPlayerTriggered::AddActionTransitions(xAnimTable* table)
{
    AddInto(table, "Triggered#", {PLAYER_ACTION_IDLE}, 2000, kBlend, AnimTran_Default);
}

void zPlayerTriggered::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                          Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                          uint32_t userFlags, SpecialActions)
{
    // All four transitions share one check, which tells them apart by destination. The table can
    // thus be built before it is known which animation will be asked for.
    for (const char* name : {"Triggered01", "Triggered02", "Triggered03", "Triggered04"})
        AddActionTransition(table, fromName, name, anTriggeredAnimCheck, conditional, callback, priority, blendTime,
                            flags, userFlags);
}

void zPlayerTriggered::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    AddTransitionsFrom(table, fromName, nullptr, nullptr, 200, kBlend, 0, 0, DefaultAction);
}

void zPlayerTriggered::End()
{
    // Through the player's links, so that they can filter on the requester.
    Sext::EventNotifyTriggeredAnimDone done{};
    // Read before the index is reset below, or the requester would be told kNone.
    done.param0 = static_cast<uint32_t>(triggeredAnimIndex);
    zEntEvent(triggeredAnimSender, 0, player, kTriggeredAnimDone, reinterpret_cast<Sext::EventAny*>(&done),
              sizeof done, FE_NO);
    // Only the index marks a request as pending; the sender stays as it was.
    triggeredAnimIndex = kNone;
}

// Only records the request. A second one made before the first has started replaces it, and an
// index outside 0 to 3 is stored but never passes the check.
void zPlayerTriggered::Request(int32_t index, xBase* sender)
{
    triggeredAnimIndex = index;
    triggeredAnimSender = sender;
}

// --- Dash (15) ------------------------------------------------------------------------

void zCommonPlayerDash::AddStates(xAnimTable* table)
{
    AddState(table, "DashStart01", AnimState_EndTransition, 0x405, xAnimDefaultBeforeEnter);
    // This state loops, so it is left through anDashEndCheck when the amount is used up.
    AddState(table, "DashCycle01", AnimState_EndLoop, 0x415, xAnimDefaultBeforeEnter);
    AddState(table, "DashEnd01", AnimState_EndTransition, 0x405, xAnimDefaultBeforeEnter);
}

void zCommonPlayerDash::AddInternalTransitions(xAnimTable* table)
{
    AddInternal(table, "DashStart01", "DashCycle01", nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
    AddInternal(table, "DashCycle01", "DashEnd01", anDashEndCheck, nullptr, kPriority, kBlend);
}

void zCommonPlayerDash::AddActionTransitions(xAnimTable* table)
{
    // A triggered animation may interrupt any part of the dash, while idle, walk and run follow
    // only from "DashEnd01".
    AddStandardInto(table, "Dash*", {PLAYER_ACTION_TRIGGERED});
    AddInto(table, "DashEnd01", {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN}, kPriority, kBlend,
            AnimTran_Default);
}

void zCommonPlayerDash::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                           Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                           uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "DashStart01", anDashStartCheck, conditional, callback, priority, blendTime,
                        flags, userFlags);
}

// Has to run for the action even when it is not current, or the amount would not refill. A full
// dash lasts 3 s and an empty one is full again after 1 s; the clamps keep the amount within 0 to
// 1.
void zCommonPlayerDash::Timestep(float dt)
{
    if (manager->GetCurrentAction() == this)
        dashAmount = std::max(dashAmount - dt / 3.0f, 0.0f);
    else
        dashAmount = std::min(dashAmount + dt, 1.0f);
}

// --- Cheat (17) -----------------------------------------------------------------------

void zPlayerCheat::AddStates(xAnimTable* table)
{
    AddState(table, "Cheat01", AnimState_EndLoop, 0x2, xAnimDefaultBeforeEnter);
}

void zPlayerCheat::AddActionTransitions(xAnimTable* table)
{
    // 64000 is far above the other priorities given here as numbers (200, 1001 and 2000), so the
    // cheat is examined ahead of those, and it cuts in without a blend.
    AddActionTransition(table, "*", "Cheat01", anCheatBeginCheck, nullptr, nullptr, 64000, 0.0f, 0, 0);
    // Each target action adds its own transitions out of "Cheat01", with anCheatEndCheck passed
    // along as the extra condition.
    for (uint32_t id : {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN})
        manager->AddTransitionsTo(id, table, "Cheat01", anCheatEndCheck, nullptr, kPriority, kBlend, 0, 0,
                                  DefaultAction);
}

uint32_t zPlayerCheat::anCheatBeginCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* cheat = EnteredAction<zPlayerCheat>(tran);
    return cheat && cheat->player->cheatMode;
}

uint32_t zPlayerCheat::anCheatEndCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    auto* action = PlayingAction<zCommonPlayerAction>(single);
    // Turning the cheat off is not enough: the playing action must also be enabled before the pose
    // is left.
    return action && action->IsEnabled() && !action->player->cheatMode;
}

// --- Interaction base -----------------------------------------------------------------

void zCommonPlayerInterAction::Begin()
{
    // The interaction must already be the manager's current one when the action begins, as the
    // pointer is taken only here.
    theInteraction = Player()->interactionManager.currentInteraction;
}

void zCommonPlayerInterAction::End()
{
    // Can be cleared first because the stop below goes through the manager's current interaction,
    // not this pointer.
    theInteraction = nullptr;
    Player()->interactionManager.StopCurrentInteraction();
}
