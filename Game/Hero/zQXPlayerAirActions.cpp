// The hero's jump, double jump, fall and heavy landing: the height curves of
// the jumps, the checks that guard them, their states and transitions and the
// hand-overs from them.
#include "Game/Hero/zQXPlayerAirActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerInput.h"

#include <string>

namespace zQXPlayerActionsNS {
// At -25 units a second squared the starting speed of 5 reaches zero after 0.2 s, which is
// kRiseTime less kConstTime. The extern declaration in the header gives this constant external
// linkage; a const at namespace scope would otherwise be private to this file.
const float DOUBLE_JUMP_DECEL = -DOUBLE_JUMP_VELOCITY / 0.2f;
} // namespace zQXPlayerActionsNS

namespace {

using namespace zQXPlayerActionsNS;

constexpr uint16_t kMovingPriority = 1010; // the moving take-off wins over the standing one
constexpr uint32_t kInAir = 0x4;           // user flag of every state in the air

// The hero's jump button was pressed this frame: B of the Classic controller
// while one is connected, else the jump.
bool JumpPressed(zPlayer* player)
{
    zPlayerInput* input = player->playerInput;
    // Without an input object there is no press, so the jump and the double jump are both refused.
    if (!input)
        return false;
    // The button is chosen anew on each call, so connecting or removing the controller takes
    // effect at the next check.
    const uint32_t button = input->IsWiiClassicControllerConnected() ? zPlayerInputNS::MISCACTION_B
                                                                      : zPlayerInputNS::GAMEACTION_JUMP;
    return input->Pressed(button, false, true);
}

// The vertical velocity of a curve this frame: its rise over the frame. With
// no frame time the velocity stays as it was.
template <class Curve>
void RiseBy(xEntFrame* frame, const Curve& curve, float now, float dt, float scale)
{
    // This is the mean velocity over the frame, not the slope at its end, so moving by it for dt
    // follows the curve at any frame rate. For the normal jump with dt 0.1 and now 0.3, the curve
    // rises 0.375, which gives 3.75, halfway between the speeds 5 and 2.5 at the frame's ends. The
    // take-off height cancels out in the difference.
    if (frame && dt > 0.0f)
        frame->vel.y = (curve(now) - curve(now - dt)) * scale / dt;
}

float ModelHeight(zPlayer* player)
{
    // A missing player or model counts as height 0. The rise of a jump does not depend on this
    // value, but the fall measures its depth from it.
    const World::xOGModel* model = player ? player->Model() : nullptr;
    return model ? model->Mat.pos.y : 0.0f;
}

// Transitions straight into another action's state, which becomes current.
void Direct(xAnimTable* table, const char* from, const char* to, zPlayerAction::Conditional entry)
{
    // The entry check is the only test given here. Priority and blend are the shared ones, so
    // callers choose just the two states and the check.
    xAnimTableNewTransition(table, from, to, entry, nullptr, zPlayerAction::ActionChange, 0, 0, 0.0f, 0.0f,
                            zCommonPlayerAction::kPriority, 0, zCommonPlayerAction::kBlend, nullptr);
}

} // namespace

// --- Jump (5) ---------------------------------------------------------------------------

float zPlayerJumpQX::GetY(float t) const
{
    // The result is the unscaled height; scaleJump is applied only when Move turns it into a
    // velocity.
    if (t < Jump_Time_Const)
        return y + t * Jump_Velocity;
    const float u = t - Jump_Time_Const;
    // The second part starts from the height and speed at which the first ends, so the curve has
    // no step. For the normal jump the apex is 0.2 * 5 + 0.2 * 5 - 0.5 * 25 * 0.04 = 1.5 above y.
    // Past Jump_Time_Total the formula would come down again, but Move stops using it there.
    return y + Jump_Time_Const * Jump_Velocity + u * Jump_Velocity + 0.5f * Jump_Decel * u * u;
}

bool zPlayerJumpQX::QXJumpCheck()
{
    zQXPlayer* hero = Hero();
    // Lost control does not stop a hero run by the AI. Time off the floor is compared with the
    // coyote time, so 0.04 s still jumps and 0.06 s does not.
    if (hero->ignoreInputThisFrame || (hero->controlOff && !hero->IsAI()) || hero->fallingTime > kCoyoteTime ||
        InHubScene() || (hero->zPlayerFlags & 0x2000))
        return false;
    // The base type is read only for these two kinds of floor and only through a pointer that is
    // set; with any other floor this test does not refuse the jump.
    const FloorObject& floor = hero->floor_object;
    if ((floor.type == FLOOR_XENT || floor.type == FLOOR_XBASE) && floor.pointer &&
        floor.pointer->baseType == QX_RTTID_NPC_ENTITY)
        return false;
    return JumpPressed(hero) && !hero->hoseMode.isSquirting;
}

bool zPlayerJumpQX::QXJumpMovingCheck()
{
    // A stick exactly at the run start counts as moving. Every press that passes here passes
    // QXJumpCheck too, so both take-offs qualify and the priority has to decide between them.
    return QXJumpCheck() && StickMag() >= Hero()->GetRunStartMag();
}

uint32_t zPlayerJumpQX::anQXJumpCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // At take-off the jump is not the current action yet, so the question goes to the action being
    // entered, found through the transition.
    return EnteredAnswers<zPlayerJumpQX>(tran, [](zPlayerJumpQX& a) { return a.QXJumpCheck(); });
}

uint32_t zPlayerJumpQX::anQXJumpMovingCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerJumpQX>(tran, [](zPlayerJumpQX& a) { return a.QXJumpMovingCheck(); });
}

uint32_t zPlayerJumpQX::anApexCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // Here the jump is already playing, so its action is found through the playing state instead
    // of the transition's target.
    return PlayingAnswers<zPlayerJumpQX>(single, [](zPlayerJumpQX& a) { return a.ApexCheck(); });
}

// Sets up the whole curve for one jump. The branch picks times, height and scale, and the three
// derived values after it must be computed in their order, since the deceleration needs the
// velocity.
void zPlayerJumpQX::Begin()
{
    zQXPlayer* hero = Hero();
    time = 0.0f;
    y = ModelHeight(hero);
    if (hero->IsGooFilled())
    {
        // The goo-filled curve gives a constant part of 0.2 s, a velocity of 5 / (0.6 - 0.2) =
        // 12.5 and a deceleration of -31.25. Scaled by 0.3 it starts at 3.75 units a second and
        // peaks at 1.5 units, as high as the normal jump but 0.2 s later.
        Jump_Time_Total = 0.6f;
        Jump_Time_Decel = 0.4f;
        Jump_Height = 5.0f;
        Jump_Float = 2.0f;
        scaleJump = 0.3f;
    }
    else
    {
        Jump_Time_Total = 0.4f;
        Jump_Time_Decel = 0.2f;
        Jump_Height = 1.5f;
        Jump_Float = 1.0f;
        scaleJump = 1.0f;
    }
    Jump_Time_Const = Jump_Time_Total - Jump_Time_Decel;
    // The decelerating part covers half the distance it would at full speed, so the height is
    // velocity * (total - decel / 2). Solved for the normal jump this gives 1.5 / (0.4 - 0.1) = 5
    // units a second.
    Jump_Velocity = Jump_Height / (Jump_Time_Total - 0.5f * Jump_Time_Decel);
    // Chosen so that the speed is exactly zero at Jump_Time_Total: -5 / 0.2 = -25 for the normal
    // jump.
    Jump_Decel = -Jump_Velocity / Jump_Time_Decel;
    // Each take-off allows one double jump, whose own Begin takes the permission back. In any goo
    // state the jump withholds it.
    hero->canDoubleJump = !hero->IsInAnyGooState();
    hero->canSpinGlide = true;
}

void zPlayerJumpQX::End()
{
    // Move sets this flag while rising and does not clear it at the apex, so it lasts through the
    // float. Without this line it would outlive the jump.
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

void zPlayerJumpQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    hero->HandleControl(dt);
    // Time advances before the curve is sampled, so the first frame covers the span from 0 to dt
    // and no part of the rise is skipped at the start.
    time += dt;
    // The frame that reaches the apex time already takes the float branch. The float grows with
    // the time past the apex: 0.05 s after it, the normal jump gets 0.05 units a second upward and
    // the goo-filled one 0.3 * 2 * 0.05 = 0.03.
    if (time < Jump_Time_Total)
    {
        RiseBy(frame, [this](float t) { return GetY(t); }, time, dt, scaleJump);
        hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    }
    else
        hero->ImpartMomentumlessVelocity({0.0f, scaleJump * Jump_Float * (time - Jump_Time_Total), 0.0f});
    // Comes last so that this frame's movement sees the velocity and the flag set above.
    hero->HandleMovement(scene, dt, frame);
}

void zPlayerJumpQX::UpdateFall(float dt)
{
    // The same limit as in Move, so the falling time starts to count from the apex and not from
    // take-off.
    if (time < Jump_Time_Total)
        player->fallingTime = 0.0f;
    else
        player->DefaultUpdateFall(dt);
}

void zPlayerJumpQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                       Conditional callback, uint16_t, float, uint32_t, uint32_t, SpecialActions)
{
    // The caller's check and callback are passed on, but its priority, blend and flags are
    // ignored. With the stick at the run start both take-offs pass, and 1010 against 1000 selects
    // this one.
    AddActionTransition(table, fromName, "JumpStartMoving01", anQXJumpMovingCheck, check, callback, kMovingPriority,
                        kBlend, 0, 0);
    AddActionTransition(table, fromName, "JumpStartIdle01", anQXJumpCheck, check, callback, kPriority, kBlend, 0, 0);
}

void zPlayerJumpQX::AddStates(xAnimTable* table)
{
    // The take-offs end in a transition to their cycles, while the cycles loop because the rise
    // may last longer than the clip.
    AddState(table, "JumpStartIdle01", AnimState_EndTransition, kInAir, zQXAnimPackageBE);
    AddState(table, "JumpCycleIdle01", AnimState_EndLoop, kInAir, zQXAnimPackageBE);
    AddState(table, "JumpStartMoving01", AnimState_EndTransition, kInAir, zQXAnimPackageBE);
    AddState(table, "JumpCycleMoving01", AnimState_EndLoop, kInAir, zQXAnimPackageBE);
}

void zPlayerJumpQX::AddInternalTransitions(xAnimTable* table)
{
    AddInternal(table, "JumpStartIdle01", "JumpCycleIdle01", nullptr, nullptr, kPriority, 0.0f, AnimTran_Default);
    AddInternal(table, "JumpStartMoving01", "JumpCycleMoving01", nullptr, nullptr, kPriority, 0.0f, AnimTran_Default);
}

void zPlayerJumpQX::AddActionTransitions(xAnimTable* table)
{
    // Only the cycles test the apex. A take-off clip still playing when the rise ends therefore
    // goes through its cycle before the fall.
    Direct(table, "JumpCycleIdle01", "FallIdle01", anApexCheck);
    Direct(table, "JumpCycleMoving01", "FallMoving01", anApexCheck);
    // Only the take-offs land directly; once in a cycle, the hero reaches a landing by way of the
    // fall.
    Direct(table, "JumpStartIdle01", "LandIdle01", anQXLandCheck);
    Direct(table, "JumpStartMoving01", "LandMoving01", anQXLandCheck);
    // The pattern covers all four jump states, take-offs and cycles alike.
    AddInto(table, "Jump*", {QX_ACTION_DOUBLE_JUMP, QX_ACTION_SPRINGBOARD, QX_ACTION_LEDGE}, kPriority, kBlend, 0);
    AddStandardInto(table, "Jump*",
                    {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH,
                     QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_DRAIN_GOO, QX_ACTION_GAIN_POWERUP});
    // At 1010 this wins over the hand-overs registered at 1000 when several pass in the same
    // frame.
    AddInto(table, "Jump*", {QX_ACTION_LOSE_POWERUP}, kMovingPriority, kBlend, 0);
    AddStandardInto(table, "Jump*", {QX_ACTION_BUNGEE_BALL, QX_ACTION_KELP_TRAP, QX_ACTION_SLAM_START});
}

// --- Double jump (23) -------------------------------------------------------------------

float zPlayerDoubleJumpQX::GetY(float t) const
{
    if (t < kConstTime)
        return y + DOUBLE_JUMP_VELOCITY * t;
    // At kRiseTime u is 0.2 and the height is 1 + 1 - 0.5 = 1.5 above y, the apex. kRiseTime,
    // kConstTime and DOUBLE_JUMP_DECEL must change together, or the rise would stop short of the
    // apex or run past it into the descent.
    const float u = t - kConstTime;
    return y + DOUBLE_JUMP_VELOCITY * kConstTime + DOUBLE_JUMP_VELOCITY * u + 0.5f * DOUBLE_JUMP_DECEL * u * u;
}

bool zPlayerDoubleJumpQX::DoubleJumpStartCheck()
{
    // The flag is set by the first jump's Begin and cleared by this action's own, so a further
    // press before another jump begins finds it false.
    return Hero()->canDoubleJump && JumpPressed(Hero());
}

bool zPlayerDoubleJumpQX::DoubleJumpStartMovingCheck()
{
    return DoubleJumpStartCheck() && StickMag() >= Hero()->GetRunStartMag();
}

uint32_t zPlayerDoubleJumpQX::anDoubleJumpStartCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDoubleJumpQX>(tran,
                                               [](zPlayerDoubleJumpQX& a) { return a.DoubleJumpStartCheck(); });
}

uint32_t zPlayerDoubleJumpQX::anDoubleJumpStartMovingCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDoubleJumpQX>(tran,
                                        [](zPlayerDoubleJumpQX& a) { return a.DoubleJumpStartMovingCheck(); });
}

uint32_t zPlayerDoubleJumpQX::anTransToFallCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zPlayerDoubleJumpQX>(single,
                                               [](zPlayerDoubleJumpQX& a) { return a.TransToFallCheck(); });
}

void zPlayerDoubleJumpQX::Begin()
{
    timer = 0.0f;
    y = ModelHeight(player);
    Hero()->canDoubleJump = false;
}

void zPlayerDoubleJumpQX::End()
{
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

void zPlayerDoubleJumpQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    hero->HandleControl(dt);
    timer += dt;
    if (timer < kRiseTime)
    {
        // The scale is fixed at 1 because this curve has no goo-filled variant.
        RiseBy(frame, [this](float t) { return GetY(t); }, timer, dt, 1.0f);
        hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    }
    else
        hero->ImpartMomentumlessVelocity({0.0f, timer - kRiseTime, 0.0f});
    hero->HandleMovement(scene, dt, frame);
}

void zPlayerDoubleJumpQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                             Conditional callback, uint16_t, float, uint32_t, uint32_t,
                                             SpecialActions)
{
    // Ordered by priority like the first jump's pair: a pushed stick satisfies both checks and the
    // moving take-off wins.
    AddActionTransition(table, fromName, "DoubleJumpInMoving01", anDoubleJumpStartMovingCheck, check, callback,
                        kMovingPriority, kBlend, 0, 0);
    AddActionTransition(table, fromName, "DoubleJumpInIdle01", anDoubleJumpStartCheck, check, callback, kPriority,
                        kBlend, 0, 0);
}

void zPlayerDoubleJumpQX::AddStates(xAnimTable* table)
{
    AddState(table, "DoubleJumpInIdle01", AnimState_EndTransition, kInAir, zQXAnimPackageBE);
    AddState(table, "DoubleJumpInMoving01", AnimState_EndTransition, kInAir, zQXAnimPackageBE);
    AddState(table, "DoubleJumpCycleIdle01", AnimState_EndLoop, kInAir, zQXAnimPackageBE);
    AddState(table, "DoubleJumpCycleMoving01", AnimState_EndLoop, kInAir, zQXAnimPackageBE);
}

void zPlayerDoubleJumpQX::AddInternalTransitions(xAnimTable* table)
{
    // Unlike the first jump, which cuts to its cycle with no blend, the double jump blends into
    // it.
    AddInternal(table, "DoubleJumpInIdle01", "DoubleJumpCycleIdle01", nullptr, nullptr, kPriority, kBlend,
                AnimTran_Default);
    AddInternal(table, "DoubleJumpInMoving01", "DoubleJumpCycleMoving01", nullptr, nullptr, kPriority, kBlend,
                AnimTran_Default);
}

void zPlayerDoubleJumpQX::AddActionTransitions(xAnimTable* table)
{
    Direct(table, "DoubleJumpInIdle01", "LandDoubleJumpIdle01", anQXLandCheck);
    Direct(table, "DoubleJumpInMoving01", "LandDoubleJumpMoving01", anQXLandCheck);
    // The apex is tested from the take-offs as well as the cycles, so this rise can pass to the
    // fall before its take-off clip has ended.
    Direct(table, "DoubleJumpInIdle01", "FallDoubleJumpIdle01", anTransToFallCheck);
    Direct(table, "DoubleJumpCycleIdle01", "FallDoubleJumpIdle01", anTransToFallCheck);
    Direct(table, "DoubleJumpInMoving01", "FallDoubleJumpMoving01", anTransToFallCheck);
    Direct(table, "DoubleJumpCycleMoving01", "FallDoubleJumpMoving01", anTransToFallCheck);
    AddInto(table, "DoubleJump*", {QX_ACTION_LEDGE}, kPriority, kBlend, 0);
    AddStandardInto(table, "DoubleJump*",
                    {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
    AddInto(table, "DoubleJump*", {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddStandardInto(table, "DoubleJump*",
                    {QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_DRAIN_GOO, QX_ACTION_GAIN_POWERUP});
    AddInto(table, "DoubleJump*", {QX_ACTION_LOSE_POWERUP}, kMovingPriority, kBlend, 0);
    AddStandardInto(table, "DoubleJump*", {QX_ACTION_BUNGEE_BALL, QX_ACTION_KELP_TRAP});
}

// --- Fall (6) ---------------------------------------------------------------------------

bool zPlayerFallQX::FallIdleCheck()
{
    // The shared checks have the signature of a transition check; asked directly like this, there
    // is no transition or state to hand them.
    return QXFallCheck(nullptr, nullptr) && QXStopCheck(nullptr, nullptr);
}

bool zPlayerFallQX::FallMovingCheck()
{
    return QXFallCheck(nullptr, nullptr) && (QXWalkCheck(nullptr, nullptr) || QXRunCheck(nullptr, nullptr));
}

bool zPlayerFallQX::FallHighCheck()
{
    // The drop must exceed the limit: from 30, a height of 19.5 qualifies and exactly 20 does not.
    // After a jump the drop is counted from where the fall took over, near the apex, not from
    // take-off.
    return fallYPos - ModelHeight(player) > kHighFall && DefaultStateCheck(nullptr, nullptr);
}

uint32_t zPlayerFallQX::anFallIdleCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerFallQX>(tran, [](zPlayerFallQX& a) { return a.FallIdleCheck(); });
}

uint32_t zPlayerFallQX::anFallMovingCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerFallQX>(tran, [](zPlayerFallQX& a) { return a.FallMovingCheck(); });
}

uint32_t zPlayerFallQX::anFallHighCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // The high fall is asked of the falling state's action even when it is disabled.
    return PlayingAnswers<zPlayerFallQX>(single, [](zPlayerFallQX& a) { return a.FallHighCheck(); }, true);
}

uint32_t zPlayerFallQX::anLandWalkCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    // Asked through the base class because the landing entered may be the ordinary or the heavy
    // one, which are different actions.
    return EnteredAnswers<zQXPlayerAction>(tran, [&](zQXPlayerAction& a) {
        return a.QXLandCheck(tran, single) && !a.QXRunCheck(tran, single);
    });
}

uint32_t zPlayerFallQX::anLandRunCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    // The exact complement of anLandWalkCheck: on touching down one of the two passes and never
    // both, so the pair can share one priority.
    return EnteredAnswers<zQXPlayerAction>(tran, [&](zQXPlayerAction& a) {
        return a.QXLandCheck(tran, single) && a.QXRunCheck(tran, single);
    });
}

void zPlayerFallQX::Begin()
{
    // FallHighCheck measures from this height, so it has to be taken anew for each fall.
    fallYPos = ModelHeight(player);
}

void zPlayerFallQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                       Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                       uint32_t userFlags, SpecialActions)
{
    // Here the caller's priority, blend and flags are used, unlike in the two jumps.
    AddActionTransition(table, fromName, "FallIdle01", anFallIdleCheck, check, callback, priority, blendTime, flags,
                        userFlags);
    AddActionTransition(table, fromName, "FallMoving01", anFallMovingCheck, check, callback, priority, blendTime,
                        flags, userFlags);
}

void zPlayerFallQX::AddStates(xAnimTable* table)
{
    // Every fall state loops, since the length of a fall is not known beforehand.
    for (const char* name : {"FallIdle01", "FallMoving01", "FallHighIdle01", "FallHighMoving01",
                             "FallDoubleJumpIdle01", "FallDoubleJumpMoving01", "FallSprBoIdle01", "FallSprBoMoving01"})
        AddState(table, name, AnimState_EndLoop, kInAir, zQXAnimPackageBE);
}

void zPlayerFallQX::AddInternalTransitions(xAnimTable* table)
{
    // Adds six transitions, three kinds by two poses. For example, "DoubleJump" with "Idle01"
    // leads from "FallDoubleJumpIdle01" to "FallHighIdle01". The high falls are not among the
    // sources, so they do not re-enter themselves.
    for (const char* kind : {"", "DoubleJump", "SprBo"})
    {
        for (const char* pose : {"Idle01", "Moving01"})
        {
            // Both strings end with this pass of the loop, so their character pointers are valid
            // only during the call below.
            const std::string from = std::string("Fall") + kind + pose;
            const std::string to = std::string("FallHigh") + pose;
            AddInternal(table, from.c_str(), to.c_str(), anFallHighCheck, nullptr, kPriority, 0.2f);
        }
    }
}

void zPlayerFallQX::AddActionTransitions(xAnimTable* table)
{
    // Each falling loop lands in its own landing, by the stick.
    const struct
    {
        const char* fall;
        const char* landIdle;
        const char* landMoving;
    } landings[] = {
        {"FallIdle01", "LandIdle01", "LandMoving01"},
        {"FallMoving01", "LandIdle01", "LandMoving01"},
        {"FallHighIdle01", "HighFallLandIdle01", "HighFallLandMoving01"},
        {"FallHighMoving01", "HighFallLandIdle01", "HighFallLandMoving01"},
        {"FallDoubleJumpIdle01", "LandDoubleJumpIdle01", "LandDoubleJumpMoving01"},
        {"FallDoubleJumpMoving01", "LandDoubleJumpIdle01", "LandDoubleJumpMoving01"},
        {"FallSprBoIdle01", "LandSprBoIdle01", "LandSprBoMoving01"},
        {"FallSprBoMoving01", "LandSprBoIdle01", "LandSprBoMoving01"},
    };
    for (const auto& l : landings)
    {
        // The stick at touchdown decides, not the pose of the fall: "FallHighIdle01" with the
        // stick at the run start lands in "HighFallLandMoving01". In this table the heavy landings
        // are reached only from the high falls.
        Direct(table, l.fall, l.landIdle, anLandWalkCheck);
        Direct(table, l.fall, l.landMoving, anLandRunCheck);
    }
    // The pattern takes in all eight fall states, the high falls and those after a double jump
    // included.
    AddInto(table, "Fall*", {QX_ACTION_DOUBLE_JUMP, QX_ACTION_LEDGE}, kPriority, kBlend, 0);
    AddStandardInto(table, "Fall*",
                    {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
    AddInto(table, "Fall*", {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddStandardInto(table, "Fall*",
                    {QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_DRAIN_GOO, QX_ACTION_SLAM_START, QX_ACTION_GAIN_POWERUP});
    AddInto(table, "Fall*", {QX_ACTION_LOSE_POWERUP}, kMovingPriority, kBlend, 0);
    // Blends in a thirtieth of a second, far quicker than the 0.15 s of the hand-overs around it.
    AddInto(table, "Fall*", {QX_ACTION_CANDY}, kPriority, 0.033333335f, 0);
    AddStandardInto(table, "Fall*",
                    {QX_ACTION_QUICKSAND_STUCK, QX_ACTION_BUNGEE_BALL, QX_ACTION_BOMB_ROLL, QX_ACTION_KELP_TRAP});
}

// --- Heavy landing (18) -----------------------------------------------------------------

void zPlayerLandHighQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                           Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                           uint32_t userFlags, SpecialActions)
{
    // With no check of its own, this entry depends on the caller's alone. The moving variant is
    // not offered here; the fall enters it directly.
    AddActionTransition(table, fromName, "HighFallLandIdle01", nullptr, check, callback, priority, blendTime, flags,
                        userFlags);
}

void zPlayerLandHighQX::AddStates(xAnimTable* table)
{
    // The user flags are 0 instead of kInAir because the hero is on the floor in these states.
    for (const char* name : {"HighFallLandIdle01", "HighFallLandMoving01", "HighFallLandGetUp01"})
        AddState(table, name, AnimState_EndTransition, 0, zQXAnimPackageBE);
}

void zPlayerLandHighQX::AddInternalTransitions(xAnimTable* table)
{
    // Both variants meet in the same getting-up state, so what follows the landing is written
    // once.
    AddInternal(table, "HighFallLandIdle01", "HighFallLandGetUp01", nullptr, nullptr, kPriority, kBlend,
                AnimTran_Default);
    AddInternal(table, "HighFallLandMoving01", "HighFallLandGetUp01", nullptr, nullptr, kPriority, kBlend,
                AnimTran_Default);
}

void zPlayerLandHighQX::AddActionTransitions(xAnimTable* table)
{
    // Idle is offered only from getting up, so neither impact state can be cut short by it.
    AddInto(table, "HighFallLandGetUp01", {QX_ACTION_IDLE}, kPriority, kBlend, AnimTran_Default);
    AddStandardInto(table, "HighFallLand*",
                    {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_FILL_WITH_GOO, QX_ACTION_DRAIN_GOO,
                     QX_ACTION_GAIN_POWERUP});
    // These three use the higher priority, so they win over the hand-overs at 1000 when both pass.
    AddInto(table, "HighFallLand*",
            {QX_ACTION_HAMMER_POWERUP_ATTACK, QX_ACTION_PUCK_POWERUP_ATTACK, QX_ACTION_LOSE_POWERUP}, kMovingPriority,
            kBlend, 0);
    AddStandardInto(table, "HighFallLand*", {QX_ACTION_CELEBRATION});
}

void zPlayerLandHighQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerLandHighQX::End()
{
    Hero()->StopSmokeTrailFX();
}
