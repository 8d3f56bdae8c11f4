// The hero's candy and quicksand actions: their states, checks, internal
// transitions and hand-overs, the buffed candy attacks and the quicksand
// jump's lift.
#include "Game/Hero/zQXPlayerSurfaceActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xStrHash.h"
#include "Game/Combat/zCombat.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerInput.h"

#include <algorithm>

namespace {

constexpr uint32_t kSurfaceIdleTimer = 0x2000000;     // the idle-animation timer runs while the state plays
constexpr uint32_t kCandyCarriesAttack = 0x8000000;   // the state's attack entry becomes the running attack
constexpr uint32_t kSurfaceHeldWhileBlending = 0x04;  // transition flag: not while the layer still blends

// The buffed candy attacks: one window over the whole loop, a second's grace
// before the same foe is hit again.
constexpr float kCandyAttackEnd = 3.0f;
constexpr float kCandyAttackRadius = 0.5f;
constexpr float kCandyDamage = 1.0f;
constexpr float kCandyImpact = 1.0f;

} // namespace

// --- Candy (32) -------------------------------------------------------------------------

void zQXPlayerCandy::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                        Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                        uint32_t userFlags, SpecialActions)
{
    // The buffed entry, registered second, is tried first.
    AddActionTransition(table, fromName, "CandyGetOn", anQXCandyCheck, check, callback, priority, blendTime, flags,
                        userFlags);
    AddActionTransition(table, fromName, "CandyBuffGetOn", anQXCandyBuffCheck, check, callback, priority, blendTime,
                        flags, userFlags);
}

// Get-on and get-off are one-shot states, while idle and walk loop. Of the buffed form, only the
// two loops carry kCandyCarriesAttack, so stepping on or off runs no attack entry, while standing
// or wading does. The names given here must match those used in the transition methods and, for
// the buffed loops, the attack entries that AddAttacks fills.
void zQXPlayerCandy::AddStates(xAnimTable* table)
{
    AddState(table, "CandyGetOn", AnimState_EndTransition, 0x3);
    AddState(table, "CandyIdle", AnimState_EndLoop, kSurfaceIdleTimer);
    AddState(table, "CandyWalk", AnimState_EndLoop, 0x13);
    AddState(table, "CandyGetOff", AnimState_EndTransition, 0x3);
    AddState(table, "CandyBuffGetOn", AnimState_EndTransition, 0x3);
    AddState(table, "CandyBuffIdle", AnimState_EndLoop, kCandyCarriesAttack | kSurfaceIdleTimer);
    AddState(table, "CandyBuffWalk", AnimState_EndLoop, kCandyCarriesAttack | 0x13);
    AddState(table, "CandyBuffGetOff", AnimState_EndTransition, 0x3);
}

// Builds the same eight links for each form: get-on to idle or walk, idle and walk to each other,
// all three to get-off, and get-off back to get-on. With no link between the two rows, a change of
// form on candy has to go through another action and a new entry.
void zQXPlayerCandy::AddInternalTransitions(xAnimTable* table)
{
    // The buffed states link only among themselves: a hero who takes the
    // buffed form on candy keeps the plain ones until he leaves.
    struct Form
    {
        const char *getOn, *idle, *walk, *getOff;
        Conditional backOn; // from the get-off back onto this form's get-on
    };
    const Form forms[] = {{"CandyGetOn", "CandyIdle", "CandyWalk", "CandyGetOff", anQXCandyCheck},
                          {"CandyBuffGetOn", "CandyBuffIdle", "CandyBuffWalk", "CandyBuffGetOff", anQXCandyBuffCheck}};
    for (const Form& f : forms)
    {
        // Two links leave get-on for the loops, so a hero who is already moving goes straight to
        // the walk without a frame of idle.
        AddInternal(table, f.getOn, f.idle, anQXStopCheck, nullptr, kPriority, kBlend, AnimTran_Default);
        AddInternal(table, f.getOn, f.walk, anQXMoveCheck, nullptr, kPriority, kBlend, AnimTran_Default);
        AddInternal(table, f.walk, f.idle, anQXStopCheck, nullptr, kPriority, kBlend, kSurfaceHeldWhileBlending);
        AddInternal(table, f.idle, f.walk, anQXMoveCheck, nullptr, kPriority, kBlend, kSurfaceHeldWhileBlending);
        // Get-on is a source too, so a hero who crosses a narrow strip of candy can step off
        // without reaching a loop first. These links share kPriority with the ones above and are
        // registered after them, which puts leaving the candy ahead of the change between idle and
        // walk.
        for (const char* from : {f.walk, f.idle, f.getOn})
            AddInternal(table, from, f.getOff, anQXNotCandyCheck, nullptr, kPriority, kBlend,
                        kSurfaceHeldWhileBlending);
        // Returning to the candy during the step off resumes the same form, each form with its own
        // candy check.
        AddInternal(table, f.getOff, f.getOn, f.backOn, nullptr, kPriority, kBlend, kSurfaceHeldWhileBlending);
    }
}

// The ordinary ground actions are linked from the two get-off states alone, so walking off candy
// always plays a step off first. They pass no extra check, leaving the choice to each target's
// own. The interruptions below use "Candy*", which matches the states of both forms, since the
// buffed names start with "Candy" as well.
void zQXPlayerCandy::AddActionTransitions(xAnimTable* table)
{
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN})
        manager->AddTransitionsTo(id, table, "CandyGetOff CandyBuffGetOff", nullptr, nullptr, kPriority, kBlend,
                                  AnimTran_Default, 0, DefaultAction);
    // No jump, attack or power-up from candy.
    AddStandardInto(table, "Candy*",
                    {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH,
                     QX_ACTION_LOSE_POWERUP});
}

// Fills the entries of the caller's table in place. The table must reach the highest index in
// kQXCandyAttackEntries, and fields not assigned here keep what they held.
void zQXPlayerCandy::AddAttacks(zCombatAttack* table, uint16_t boneA, uint16_t boneB)
{
    for (const zQXAttackEntry& entry : kQXCandyAttackEntries)
    {
        zCombatAttack& attack = table[entry.index];
        attack.state = xStrHash(entry.state);
        attack.attackStart = 0.0f;
        attack.attackEnd = kCandyAttackEnd;
        attack.attackRadius = kCandyAttackRadius;
        // Clears every slot first, so that only the two set below name a bone and none is left
        // over from earlier contents.
        for (hitBoneInfo& hit : attack.hitBones)
            hit = {0.0f, kNoHitBone, {}};
        attack.hitBones[0] = {0.0f, boneA, {}}; // radius 0: the attack's
        attack.hitBones[1] = {0.0f, boneB, {}};
        attack.damage = kCandyDamage;
        attack.source = Sext::eHitSource::eHitSourceTUMBELBUFF_CANDY;
        attack.flags = zCombatAttack_HitsExpire;
        attack.impact = kCandyImpact;
    }
}

// --- Quicksand jump (33) ----------------------------------------------------------------

bool zQXPlayerQuicksandJump::QXQuicksandJumpCheck()
{
    zQXPlayer* hero = Hero();
    if (hero->ignoreInputThisFrame || !HasControl())
        return false;
    // Both are tested because the model is swapped later than the state changes; in between, one
    // can be none while the other is not.
    if (hero->powerupState != ePowerup_None || hero->powerupModelState != ePowerup_None)
        return false;
    // The least depth also keeps the lift from taking the sink below zero. At the sink rate of 0.5
    // a second, a hero starting at 0 needs about 0.54 s to reach 0.27; after a jump from the full
    // 0.5 he is left at 0.23 and must sink a little before the next.
    if (!hero->IsOnQuicksand() || hero->quicksandSinkDistance < kLift)
        return false;
    zPlayerInput* input = hero->playerInput;
    if (!input)
        return false;
    const uint32_t button = input->IsWiiClassicControllerConnected() ? zPlayerInputNS::MISCACTION_B
                                                                      : zPlayerInputNS::GAMEACTION_JUMP;
    return input->Pressed(button, false, true);
}

uint32_t zQXPlayerQuicksandJump::anQXQuicksandJumpCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // The jump is not playing yet when this is asked, so its action is found through the
    // transition that would enter it.
    return EnteredAnswers<zQXPlayerQuicksandJump>(tran,
                                                  [](zQXPlayerQuicksandJump& a) { return a.QXQuicksandJumpCheck(); });
}

uint32_t zQXPlayerQuicksandJump::anQXQuicksandApexCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // Here the transition leads to another action, so the jump is found through the state that
    // plays. Move clamps time to exactly kDuration, so the comparison is sure to come true.
    return PlayingAnswers<zQXPlayerQuicksandJump>(single,
                                                  [](zQXPlayerQuicksandJump& a) { return a.time >= kDuration; });
}

void zQXPlayerQuicksandJump::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                                Conditional callback, uint16_t, float, uint32_t flags,
                                                uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "QuicksandJump", anQXQuicksandJumpCheck, check, callback, kEntryPriority,
                        kBlend, flags, userFlags);
}

void zQXPlayerQuicksandJump::AddStates(xAnimTable* table)
{
    // The clip loops, so its length does not end the jump; the apex check, the loss of quicksand
    // or an interruption does.
    AddState(table, "QuicksandJump", AnimState_EndLoop, 0x4);
}

void zQXPlayerQuicksandJump::AddActionTransitions(xAnimTable* table)
{
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN})
        manager->AddTransitionsTo(id, table, "QuicksandJump*", anQXNotQuicksandCheck, nullptr, kPriority, kBlend,
                                  kSurfaceHeldWhileBlending, 0, DefaultAction);
    // At the apex the hero is still in quicksand and goes back to being stuck, where that action's
    // own entries pick idle or walk. Unlike the links above, this one does not wait for a blend to
    // finish.
    manager->AddTransitionsTo(QX_ACTION_QUICKSAND_STUCK, table, "QuicksandJump*", anQXQuicksandApexCheck, nullptr,
                              kPriority, kBlend, 0, 0, DefaultAction);
    AddStandardInto(table, "QuicksandJump*",
                    {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH});
}

// Must run before Move, which works on this copy of the sink. While the jump lasts, Move writes
// the copy back over the hero's value, so the sinking that UpdateQuicksand adds each frame does
// not eat into the lift.
void zQXPlayerQuicksandJump::Begin()
{
    time = 0.0f;
    distance = Hero()->quicksandSinkDistance;
}

void zQXPlayerQuicksandJump::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    hero->HandleControl(dt);
    // Each frame lifts its share of the quarter second, so the whole jump
    // lifts kLift whatever the frame times.
    const float previous = time;
    // The clamp cuts the last frame to what is left of the duration. With frames of 0.1 s, time
    // goes 0.1, 0.2, 0.25 and the lifts are 0.108, 0.108 and 0.054, together 0.27. Later frames
    // lift nothing and just hold the sink.
    time = std::min(time + dt, kDuration);
    distance -= kLift * (time - previous) / kDuration;
    hero->quicksandSinkDistance = distance;
    hero->HandleMovement(scene, dt, frame);
}

// --- Quicksand stuck (34) ---------------------------------------------------------------

void zQXPlayerQuicksandStuck::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                                 Conditional callback, uint16_t priority, float blendTime,
                                                 uint32_t flags, uint32_t userFlags, SpecialActions)
{
    // The two entries split on stopped or moving, so the hero arrives in the matching loop. The
    // caller's priority and blend are kept here, unlike in the jump.
    AddActionTransition(table, fromName, "QuicksandStuckIdle", anQXQuicksandStopCheck, check, callback, priority,
                        blendTime, flags, userFlags);
    AddActionTransition(table, fromName, "QuicksandStuckWalk", anQXQuicksandMoveCheck, check, callback, priority,
                        blendTime, flags, userFlags);
}

void zQXPlayerQuicksandStuck::AddStates(xAnimTable* table)
{
    AddState(table, "QuicksandStuckIdle", AnimState_EndLoop, kSurfaceIdleTimer);
    AddState(table, "QuicksandStuckWalk", AnimState_EndLoop, 0x13);
}

// Switches between standing and wading only; leaving the quicksand is handled in
// AddActionTransitions.
void zQXPlayerQuicksandStuck::AddInternalTransitions(xAnimTable* table)
{
    AddInternal(table, "QuicksandStuckWalk", "QuicksandStuckIdle", anQXStopCheck, nullptr, kPriority, kBlend,
                kSurfaceHeldWhileBlending);
    AddInternal(table, "QuicksandStuckIdle", "QuicksandStuckWalk", anQXMoveCheck, nullptr, kPriority, kBlend,
                kSurfaceHeldWhileBlending);
}

// There is no step-off state as on candy: once off the quicksand, idle, walk or run follows
// directly. Both jumps are offered, but the quicksand jump needs a sink of at least kLift and
// enters at its own kEntryPriority.
void zQXPlayerQuicksandStuck::AddActionTransitions(xAnimTable* table)
{
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN})
        manager->AddTransitionsTo(id, table, "QuicksandStuck*", anQXNotQuicksandCheck, nullptr, kPriority, kBlend,
                                  kSurfaceHeldWhileBlending, 0, DefaultAction);
    AddStandardInto(table, "QuicksandStuck*",
                    {QX_ACTION_JUMP, QX_ACTION_QUICKSAND_JUMP, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH,
                     QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH});
}
