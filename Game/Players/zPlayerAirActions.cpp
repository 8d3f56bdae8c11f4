// The common actions of the air: jump, double jump, fall, land and the fall
// to death.
#include "Game/Players/zPlayerAirActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zPlayerInput.h"

#include <algorithm>
#include <cmath>

namespace {

// The jump is looked up through the transition's destination, because the state now playing may
// belong to another action. A pass is not free of effect: JumpCheck sets its latch as it returns
// true.
uint32_t anJumpCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* jump = zCommonPlayerAction::EnteredAction<zPlayerJump>(tran);
    return jump && jump->JumpCheck();
}

// Here the fall is found through the playing state, since the transitions that use this check stay
// inside the fall.
uint32_t anFallHighCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    auto* fall = zCommonPlayerAction::PlayingAction<zPlayerFall>(single);
    return fall && fall->FallHighCheck();
}

// Keeps the fall current through its high states.
uint32_t anFallNothingCB(xAnimTransition*, xAnimSingle*, void*)
{
    return 0;
}

// Shares the landing between two checks by the player's speed class: below 2 passes here, 2 and
// above in anLandRunCheck. For a given speed at most one of the two can pass, so their order in
// the table does not decide the landing.
uint32_t anLandWalkCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* land = zCommonPlayerAction::EnteredAction<zPlayerLand>(tran);
    return land && land->JumpLandCheck() && land->Player()->speed < 2;
}

uint32_t anLandRunCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* land = zCommonPlayerAction::EnteredAction<zPlayerLand>(tran);
    return land && land->JumpLandCheck() && land->Player()->speed >= 2;
}

uint32_t anFallToDeathStartCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* death = zCommonPlayerAction::EnteredAction<zPlayerFallToDeath>(tran);
    return death && death->StartCheck();
}

} // namespace

// --- Jump (5) -------------------------------------------------------------------------

void zPlayerJump::AddStates(xAnimTable* table)
{
    zCommonPlayerAction::AddStates(table, "JumpStart01", 3, AnimState_EndTransition, 0x414);
}

void zPlayerJump::AddActionTransitions(xAnimTable* table)
{
    // The fall is not among these ways out, so this call alone gives a jump no path into it.
    AddStandardInto(table, "Jump*",
                    {PLAYER_ACTION_LAND, PLAYER_ACTION_HIT_LAUNCH, PLAYER_ACTION_DEFEATED, PLAYER_ACTION_DASH});
}

void zPlayerJump::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                     Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                     uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "JumpStart01", anJumpCheck, conditional, callback, priority, blendTime,
                        flags, userFlags);
}

// Works as a latch. The first call that finds the button pressed with floor contact sets jumped
// and passes; later calls are refused until End clears it, even if the button still reads as
// pressed. A player without an input object cannot jump.
bool zPlayerJump::JumpCheck()
{
    if (player->ignoreInputThisFrame || jumped || !player->playerInput)
        return false;
    if (player->playerInput->Pressed(zPlayerInputNS::GAMEACTION_CONTEXT, false, true) &&
        (player->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT))
    {
        jumped = true;
        return true;
    }
    return false;
}

void zPlayerJump::Begin()
{
    // Set again here so that a jump entered by a way other than JumpCheck also blocks a second one
    // until End.
    jumped = true;
    time = 0.0f;
    y = ModelPosition().y;
}

void zPlayerJump::Move(xScene* scene, float dt, xEntFrame* frame)
{
    // Control is handled before movement, so the step taken this frame already follows this
    // frame's control.
    Player()->HandleControl(dt);
    time += dt;
    Player()->HandleMovement(scene, dt, frame);
}

// Adds the gust to the frame's displacement and leaves the velocity alone, so nothing of it
// carries over from here. Only x and z are used: a gust cannot change the height of the jump. It
// is not scaled by dt, so the caller's vector counts as the push for this one frame.
void zPlayerJump::ApplyGust(xVec3& gust)
{
    if (gustTime <= 0.0f || !player->frame)
        return;
    player->frame->mode |= XENT_FRAME_DPOS;
    player->frame->dpos.x += gust.x;
    player->frame->dpos.z += gust.z;
}

void zPlayerJump::Timestep(float dt)
{
    // Stops at exactly 0, the value at which ApplyGust ignores gusts: 0.01 s left and a step of
    // 0.016 s give 0, not -0.006.
    gustTime = std::max(gustTime - dt, 0.0f);
}

// --- Double jump ----------------------------------------------------------------------

void zPlayerDoubleJump::AddActionTransitions(xAnimTable* table)
{
    // The base adds no states itself, so a character's double jump must give its states names that
    // begin with "DoubleJump" to get these exits.
    AddStandardInto(table, "DoubleJump*", {PLAYER_ACTION_LAND, PLAYER_ACTION_HIT_LAUNCH});
}

void zPlayerDoubleJump::Begin()
{
    doubleJumped = true;
    timer = 0.62f;
    // The vertical speed is replaced, not added to, so the take-off is the same from a rise or a
    // drop: the square root of 228.8, about 15.13 units/s.
    if (player->frame)
        player->frame->vel.y = std::sqrt(kTakeOffSquared);
    if (auto* fall = dynamic_cast<zPlayerFall*>(manager->GetAction(PLAYER_ACTION_FALL)))
        fall->beginFall = 0;
}

// Move sets this flag on each of its frames. Left set, it would keep the scene's gravity off the
// player in the next action too.
void zPlayerDoubleJump::End()
{
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

void zPlayerDoubleJump::Timestep(float dt)
{
    // The mark holds through the double jump and the fall after it.
    zPlayerAction* current = manager->GetCurrentAction();
    // This test matters while another action is current. Going from the double jump into the fall
    // keeps the mark; any other current action, a landing for instance, clears it.
    if (current != this && manager->GetCurrentActionID() != PLAYER_ACTION_FALL)
        doubleJumped = false;
    timer = std::max(timer - dt, 0.0f);
}

void zPlayerDoubleJump::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Player()->HandleControl(dt);
    if (player->frame)
    {
        // Gravity grows with the speed: at least 25 down, 130 x |vy| / take-off.
        const float vy = player->frame->vel.y;
        // std::min picks the stronger downward pull, as both values are negative. At take-off |vy|
        // is 15.13 and the pull is 130; at the top vy is 0 and the floor of 25 applies, as it does
        // for any speed below about 2.9. The absolute value makes rise and drop alike. A first
        // step of 1/60 s takes about 2.17 off the speed.
        const float a = std::min(-std::fabs(130.0f * vy / std::sqrt(kTakeOffSquared)), -25.0f);
        player->frame->vel.y += dt * a;
    }
    // Must be set before HandleMovement, which would otherwise run the first frame without it.
    player->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION; // no scene gravity on top
    Player()->HandleMovement(scene, dt, frame);
}

// --- Fall (6) -------------------------------------------------------------------------

void zPlayerFall::AddStates(xAnimTable* table)
{
    AddState(table, "FallIdle01", AnimState_EndLoop, 0x410);
    AddState(table, "FallMoving01", AnimState_EndLoop, 0x414);
    AddState(table, "FallHighIdle01", AnimState_EndLoop, 0x404);
    AddState(table, "FallHighMoving01", AnimState_EndLoop, 0x404);
}

void zPlayerFall::AddInternalTransitions(xAnimTable* table)
{
    // Each low loop leads to the high loop of its own kind. No transition here leads back, so a
    // fall that has turned high stays so until another action takes over.
    AddInternal(table, "FallIdle01", "FallHighIdle01", anFallHighCheck, anFallNothingCB, kPriority, 0.2f);
    AddInternal(table, "FallMoving01", "FallHighMoving01", anFallHighCheck, anFallNothingCB, kPriority, 0.2f);
}

void zPlayerFall::AddActionTransitions(xAnimTable* table)
{
    AddStandardInto(table, "Fall*", {PLAYER_ACTION_HIT_LAUNCH, PLAYER_ACTION_DASH, PLAYER_ACTION_DEFEATED});
    // The low and high loops enter the landing separately because SpecialAction1 is what tells
    // zPlayerLand::AddTransitionsFrom to use "LandHighIdle01".
    AddInto(table, "FallIdle01 FallMoving01", {PLAYER_ACTION_LAND}, kPriority, kBlend, 0);
    AddInto(table, "FallHigh*", {PLAYER_ACTION_LAND}, kPriority, kBlend, 0, SpecialAction1);
}

void zPlayerFall::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                     Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                     uint32_t userFlags, SpecialActions special)
{
    AddActionTransition(table, fromName, special == SpecialAction1 ? "FallMoving01" : "FallIdle01", anFallCheck,
                        conditional, callback, priority, blendTime, flags, userFlags);
}

void zPlayerFall::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    AddTransitionsFrom(table, fromName, nullptr, nullptr, kPriority, 0.1f, 0, 0, DefaultAction);
}

// A fall that follows a dash keeps the height stored before, so the drops on both sides of the
// dash add up. With a fall begun at 20 and a dash at 14, the fall turns high just below 8, though
// it is only 6 below the dash.
void zPlayerFall::Begin()
{
    if (manager->prevActionID != PLAYER_ACTION_DASH)
        fallYPos = ModelPosition().y;
}

bool zPlayerFall::FallHighCheck()
{
    return fallYPos - ModelPosition().y > kHighFall;
}

// --- Land (7) -------------------------------------------------------------------------

void zPlayerLand::AddStates(xAnimTable* table)
{
    // Only the two low landings choose their file on entry. The high landing states have no such
    // callback, so landHint has no part in them and is not used up by them.
    AddState(table, "LandIdle01", AnimState_EndTransition, 0x02000000, anLandBeforeEnter);
    AddState(table, "LandMoving01", AnimState_EndTransition, 3, anLandBeforeEnter);
    AddState(table, "LandHighIdle01", AnimState_EndTransition, 0x02000000);
    AddState(table, "LandHighOut01", AnimState_EndTransition, 0x02000000);
}

void zPlayerLand::AddInternalTransitions(xAnimTable* table)
{
    AddInternal(table, "LandHighIdle01", "LandHighOut01", nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
}

void zPlayerLand::AddActionTransitions(xAnimTable* table)
{
    // "LandHighIdle01" is left out of this list, so from there the idle is reached by way of
    // "LandHighOut01", while walk and run get their own direct exits below.
    for (uint32_t id : {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN})
        manager->AddDefaultTransitionsTo(id, table, "LandIdle01 LandMoving01 LandHighOut01");
    AddInto(table, "LandHighIdle01", {PLAYER_ACTION_RUN, PLAYER_ACTION_WALK}, 1001, kBlend, AnimTran_Default);
    AddInto(table, "LandHighOut01", {PLAYER_ACTION_RUN, PLAYER_ACTION_WALK}, 1001, kBlend, 0);
    AddStandardInto(table, "Land*", {PLAYER_ACTION_HIT_LAUNCH, PLAYER_ACTION_DEFEATED, PLAYER_ACTION_DASH});
}

// Two transitions are added even for the high landing, where both lead to the same state: each
// check covers only its own speeds, so one alone would leave a walking or a running player without
// a landing. For the low landing, speed 1 gives "LandIdle01" and speed 2 "LandMoving01".
void zPlayerLand::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                     Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                     uint32_t userFlags, SpecialActions special)
{
    const bool high = special == SpecialAction1;
    AddActionTransition(table, fromName, high ? "LandHighIdle01" : "LandIdle01", anLandWalkCheck, conditional,
                        callback, priority, blendTime, flags, userFlags);
    AddActionTransition(table, fromName, high ? "LandHighIdle01" : "LandMoving01", anLandRunCheck, conditional,
                        callback, priority, blendTime, flags, userFlags);
}

void zPlayerLand::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    AddTransitionsFrom(table, fromName, nullptr, nullptr, kPriority, 0.05f, 0, 0, DefaultAction);
}

void zPlayerLand::LandBeforeEnter(xAnimState* state)
{
    if (state->MultiFile)
    {
        const uint32_t key = landHint ? landHint : kDefaultHint;
        const xAnimMultiFile& list = *state->MultiFile;
        // Only the first three files are looked at. If none carries the key, the state keeps the
        // data it already had.
        const uint32_t count = std::min<uint32_t>(list.Count, 3);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (list.Files[i].ID == key)
            {
                state->Data = list.Files[i].File;
                break;
            }
        }
    }
    // Cleared whether or not a file was found, so a hint serves one landing and cannot reach the
    // next.
    landHint = 0;
}

void zPlayerLand::anLandBeforeEnter(xAnimPlay*, xAnimState* state, void*)
{
    // CallbackData is untyped, so it is first cast to zPlayerAction and only then tested with
    // dynamic_cast, which yields null for an action of another class.
    if (auto* land = state ? dynamic_cast<zPlayerLand*>(static_cast<zPlayerAction*>(state->CallbackData)) : nullptr)
        land->LandBeforeEnter(state);
}

// --- Fall to death (14) ---------------------------------------------------------------

void zPlayerFallToDeath::AddStates(xAnimTable* table)
{
    AddState(table, "DeathFallFalling01", AnimState_EndLoop, 0);
    AddState(table, "DeathFallImpact01", AnimState_EndTransition, 0);
    AddState(table, "DeathFallImpactCycle01", AnimState_EndStop, 0);
}

void zPlayerFallToDeath::AddInternalTransitions(xAnimTable* table)
{
    // The falling loop ends when the landing check passes. The impact then goes on to its cycle
    // with no check and no blend.
    AddInternal(table, "DeathFallFalling01", "DeathFallImpact01", anLandCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "DeathFallImpact01", "DeathFallImpactCycle01", nullptr, nullptr, kPriority, 0.0f,
                AnimTran_Default);
}

void zPlayerFallToDeath::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                            Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                            uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "DeathFallFalling01", anFallToDeathStartCheck, conditional, callback,
                        priority, blendTime, flags, userFlags);
}

bool zPlayerFallToDeath::StartCheck()
{
    zCommonPlayer* p = Player();
    // An infinite-fall hit passes at any height. Otherwise, with a floor position at 10, the check
    // passes from -190 downwards, that height included.
    return p->currentHitType == eHitType_InfiniteFall || p->GetFloorPosition().y - kDepth >= ModelPosition().y;
}

void zPlayerFallToDeath::Begin()
{
    // One player's fall ends the game for all of them, not just for the player whose action this
    // is.
    zPlayer::KillAllPlayers(Sext::eHitSource::eHitSourceGENERAL);
    timer = 0.0f;
}

void zPlayerFallToDeath::Update(float dt)
{
    timer += dt;
    // The timer is not set back here, so the condition stays true once reached. With steps of 0.5
    // s the fourth update makes the first call, and the player is still updated in that same
    // frame.
    if (timer >= kResetDelay)
        zSceneReset();
    player->DefaultUpdate(dt);
}
