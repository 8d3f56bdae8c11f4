// The spin, hammer and puck power-up attacks: their attack entries, checks,
// states, internal cycles, the hammer's lunge and splash, and the hand-overs.
#include "Game/Hero/zQXPlayerPowerupAttacks.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Game/Combat/zCombat.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Hero/zQXProjectileManager.h"
#include "Game/Services/zWorldObjectCombat.h"

#include <algorithm>
#include <vector>

namespace {

// The same radius serves the attack as a whole and each bone slot that gets filled, so changing it
// here widens both at once for the spin and the hammer.
constexpr float kAttackRadius = 0.5f;
constexpr float kAttackDamage = 3.0f;
constexpr float kAttackWindow = 3.0f;        // seconds
constexpr uint16_t kRehitAfterASecond = 0x10; // combat hits an object again once its hit is 1 s old
constexpr uint16_t kLeavePriority = 1010;

// One attack entry of a power-up attack on the given bones.
void PowerupAttackEntry(zCombatAttack& attack, const char* state, std::initializer_list<uint16_t> bones,
                        Sext::eHitSource source, uint16_t flags, float impact)
{
    // The entry is tied to its animation state only by this hash, so the name must match the one
    // the state is added under, letter for letter.
    attack.state = xStrHash(state);
    attack.attackStart = 0.0f;
    attack.attackEnd = kAttackWindow;
    attack.attackRadius = kAttackRadius;
    int slot = 0;
    for (uint16_t bone : bones)
    {
        // Bones beyond kCombatHitBones are dropped without a word. With two bones given, slots 0
        // and 1 are filled and slot stands at 2 when the loop ends.
        if (slot < kCombatHitBones)
        {
            attack.hitBones[slot].bone = bone;
            attack.hitBones[slot].radius = kAttackRadius;
            attack.hitBones[slot].boneOffset = {};
            ++slot;
        }
    }
    // The table may hold anything before this call, so the slots left over are marked as having no
    // bone. Their radius and offset are not written.
    for (; slot < kCombatHitBones; ++slot)
        attack.hitBones[slot].bone = kNoHitBone;
    attack.damage = kAttackDamage;
    attack.source = source;
    attack.flags = flags;
    attack.impact = impact;
}

// Lets a caller pass fewer bones than an attack takes: a list of one bone gives that bone for 0
// and kNoHitBone for 1, without reading past the list's end.
uint16_t BoneOr(std::initializer_list<uint16_t> bones, size_t i)
{
    return i < bones.size() ? bones.begin()[i] : kNoHitBone;
}

} // namespace

// --- Spin power-up attack (28) ----------------------------------------------------------

void zQXPlayerSpinPowerupAttack::AddAttacks(zCombatAttack* table, uint16_t boneA, uint16_t boneB)
{
    // Each entry carries its own index into the hero's attack table, so the table must already be
    // large enough for it; nothing is appended or checked here.
    for (const zQXAttackEntry& entry : kQXSpinPowerupAttackEntries)
        PowerupAttackEntry(table[entry.index], entry.state, {boneA, boneB},
                           Sext::eHitSource::eHitSourceSPIN_POWERUP_ATTACK, kRehitAfterASecond, 0.0f);
}

void zQXPlayerSpinPowerupAttack::AddAttacks(zCombatAttack* table, std::initializer_list<uint16_t> bones)
{
    // Only the first two bones of the list count. A shorter list still fills two slots, the
    // missing ones holding kNoHitBone.
    AddAttacks(table, BoneOr(bones, 0), BoneOr(bones, 1));
}

bool zQXPlayerSpinPowerupAttack::SpinPowerupCheck()
{
    // Both must agree: the state changes when the power-up starts or runs out, the model state
    // when the look does. In the gap between the two the attack may not begin.
    return Hero()->powerupState == ePowerup_Spin && Hero()->powerupModelState == ePowerup_Spin;
}

uint32_t zQXPlayerSpinPowerupAttack::anSpinPowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // Asked of the action the transition leads to, since the spin is not yet the one playing when
    // its entry is tested.
    return EnteredAnswers<zQXPlayerSpinPowerupAttack>(tran,
                                                      [](zQXPlayerSpinPowerupAttack& a) { return a.SpinPowerupCheck(); });
}

void zQXPlayerSpinPowerupAttack::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                                    Conditional callback, uint16_t priority, float blendTime,
                                                    uint32_t flags, uint32_t userFlags, SpecialActions)
{
    // Whatever action the hero comes from, the spin begins in its standing state; the internal
    // transition moves it on if he is moving. The caller's own check is handed on beside the
    // power-up check.
    AddActionTransition(table, fromName, "SpinPowerupAttack", anSpinPowerupCheck, check, callback, priority,
                        blendTime, flags, userFlags);
}

void zQXPlayerSpinPowerupAttack::AddStates(xAnimTable* table)
{
    // Both states loop, so the spin never ends by itself: it takes a hit or the loss of the
    // power-up to leave it. Their user flags are equal, so a change of pace changes nothing but
    // the animation.
    AddState(table, "SpinPowerupAttack", AnimState_EndLoop, 0x4000003, zQXAnimPackageBE);
    AddState(table, "SpinPowerupAttack_Moving", AnimState_EndLoop, 0x4000003, zQXAnimPackageBE);
}

void zQXPlayerSpinPowerupAttack::AddInternalTransitions(xAnimTable* table)
{
    // The moving spin continues at the standing one's time and back.
    AddInternal(table, "SpinPowerupAttack", "SpinPowerupAttack_Moving", anQXMoveCheck, nullptr, kPriority, kBlend,
                0x20);
    AddInternal(table, "SpinPowerupAttack_Moving", "SpinPowerupAttack", anQXStopCheck, nullptr, kPriority, kBlend,
                0x20);
}

void zQXPlayerSpinPowerupAttack::AddActionTransitions(xAnimTable* table)
{
    AddInto(table, "SpinPowerupAttack*", {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH}, kPriority, kBlend, 0);
    // The loss has its own priority, 1010, instead of the kPriority used for hits, so the two are
    // ranked when both apply in one frame.
    AddInto(table, "SpinPowerupAttack*", {QX_ACTION_LOSE_POWERUP}, kLeavePriority, kBlend, 0);
}

void zQXPlayerSpinPowerupAttack::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    // The stick is read first and the movement handled last, so that HandleMovement works with the
    // fall speed set in between.
    hero->HandleControl(dt);
    if (frame && !hero->IsFloorColliding())
    {
        float& vy = frame->vel.y;
        // The speed nears -1.5 from either side by 20 x dt and is clamped so as not to overshoot.
        // With dt 0.05 the step is 1: a fall of -6 slows to -5, a rise of 2 drops to 1, and -2
        // becomes -1.5 rather than -1.
        if (vy > kGlideSpeed)
            vy = std::max(vy - kGlideRate * dt, kGlideSpeed);
        else
            vy = std::min(vy + kGlideRate * dt, kGlideSpeed);
        // Marks the vertical speed as this action's own. End takes the mark off, so it can't
        // outlive the spin.
        hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    }
    hero->HandleMovement(scene, dt, frame);
}

void zQXPlayerSpinPowerupAttack::Begin()
{
    Hero()->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Spin;
}

void zQXPlayerSpinPowerupAttack::End()
{
    // Cleared whether or not the hero left the floor during the spin; without this the next action
    // would inherit the mark.
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

// --- The hammer's and the puck's machine ---------------------------------------------------

bool zQXPlayerPowerupCycleAttack::PowerupCheck()
{
    // One test serves both attacks, as powerup_ is the value each constructor hands in:
    // ePowerup_Hammer or ePowerup_Puck.
    return Hero()->powerupState == powerup_ && Hero()->powerupModelState == powerup_;
}

bool zQXPlayerPowerupCycleAttack::PowerupMovingCheck()
{
    // Walking and running are not told apart here, because both enter through the run's lift.
    return (QXWalkCheck(nullptr, nullptr) || QXRunCheck(nullptr, nullptr)) && PowerupCheck();
}

void zQXPlayerPowerupCycleAttack::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                                     Conditional callback, uint16_t priority, float blendTime,
                                                     uint32_t flags, uint32_t userFlags, SpecialActions)
{
    // Entry is always in a lift, so the first smash or shot comes after a full wind-up. That also
    // means the liftToHit_ callback has not yet run when the attack begins.
    AddActionTransition(table, fromName, names_.idleL, idleCheck_, check, callback, priority, blendTime, flags,
                        userFlags);
    // A walking hero enters the run's lift as well; the pace table then takes him to walkLL once
    // the walk check passes.
    AddActionTransition(table, fromName, names_.runL, movingCheck_, check, callback, priority, blendTime, flags,
                        userFlags);
}

void zQXPlayerPowerupCycleAttack::AddStates(xAnimTable* table)
{
    // Each smash state's flags are those of its lift with 0x4000000 added, as 0x12 becomes
    // 0x4000012 for the walk. A new pair of states should keep that relation.
    const struct
    {
        const char* name;
        uint32_t userFlags;
    } states[] = {
        {names_.idleL, 0x2000000},  {names_.idleH, 0x6000000},  {names_.walkLL, 0x12},
        {names_.walkLR, 0x12},      {names_.walkHL, 0x4000012}, {names_.walkHR, 0x4000012},
        {names_.runL, 0x13},        {names_.runH, 0x4000013},
    };
    for (const auto& state : states)
        AddState(table, state.name, AnimState_EndTransition, state.userFlags, zQXAnimPackageBE);
}

void zQXPlayerPowerupCycleAttack::AddInternalTransitions(xAnimTable* table)
{
    const Names& n = names_;
    // The cycle when each animation ends: a walk alternates lift left, smash
    // right, lift right, smash left.
    const struct
    {
        const char* from;
        const char* to;
        // May be null: the puck has nothing to do on its way back to the charge.
        Conditional callback;
    } cycle[] = {
        {n.idleL, n.idleH, liftToHit_}, {n.idleH, n.idleL, hitToLift_},   {n.walkLL, n.walkHR, liftToHit_},
        {n.walkHL, n.walkLL, hitToLift_}, {n.walkLR, n.walkHL, liftToHit_}, {n.walkHR, n.walkLR, hitToLift_},
        {n.runL, n.runH, liftToHit_},   {n.runH, n.runL, hitToLift_},
    };
    // There is no condition, so each phase runs to its animation's end. The callback belongs to
    // the step between phases, which gives one lunge, splash or salvo for each pass through it.
    for (const auto& row : cycle)
        AddInternal(table, row.from, row.to, nullptr, row.callback, kPriority, kBlend, AnimTran_Default);
    // A change of pace keeps the phase and the animation's time.
    const struct
    {
        const char* from;
        const char* to;
        Conditional exit;
    } pace[] = {
        {n.idleL, n.walkLL, anQXWalkCheck}, {n.idleH, n.walkHL, anQXWalkCheck}, {n.idleL, n.runL, anQXRunCheck},
        {n.idleH, n.runH, anQXRunCheck},    {n.walkLL, n.idleL, anQXStopCheck}, {n.walkHL, n.idleH, anQXStopCheck},
        {n.walkLL, n.runL, anQXRunCheck},   {n.walkHL, n.runH, anQXRunCheck},   {n.walkLR, n.idleL, anQXStopCheck},
        {n.walkHR, n.idleH, anQXStopCheck}, {n.walkLR, n.runL, anQXRunCheck},   {n.walkHR, n.runH, anQXRunCheck},
        {n.runL, n.idleL, anQXStopCheck},   {n.runH, n.idleH, anQXStopCheck},   {n.runL, n.walkLL, anQXWalkCheck},
        {n.runH, n.walkHL, anQXWalkCheck},
    };
    // No callback is passed, as each row stays within its phase: a change from a walking lift to a
    // running lift must not fire the lunge or the shot. The side is not kept, however: from walkLR
    // to runL and back to a walk, the hero is in walkLL.
    for (const auto& row : pace)
        AddInternal(table, row.from, row.to, row.exit, nullptr, kPriority, kBlend, 0x20);
}

void zQXPlayerPowerupCycleAttack::AddActionTransitions(xAnimTable* table)
{
    // The wildcard name covers all eight states, so the attack can be left in the middle of a lift
    // or a smash as well as at its end.
    AddStandardInto(table, names_.all,
                    {QX_ACTION_JUMP, QX_ACTION_FALL, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_LOSE_POWERUP,
                     QX_ACTION_KELP_TRAP});
}

// --- Hammer power-up attack (29) --------------------------------------------------------

zQXPlayerHammerPowerupAttack::zQXPlayerHammerPowerupAttack()
    : zQXPlayerPowerupCycleAttack(ePowerup_Hammer,
                                  {"HammerPowerupAttack_Idle_Lift", "HammerPowerupAttack_Idle_Hit",
                                   "HammerPowerupAttack_Walk_Lift_L", "HammerPowerupAttack_Walk_Lift_R",
                                   "HammerPowerupAttack_Walk_Hit_L", "HammerPowerupAttack_Walk_Hit_R",
                                   "HammerPowerupAttack_Run_Lift", "HammerPowerupAttack_Run_Hit",
                                   "HammerPowerupAttack*"},
                                  anHammerPowerupIdleCheck, anHammerPowerupMovingCheck, anAttackPushCB, anSplashCB)
{
}

void zQXPlayerHammerPowerupAttack::AddAttacks(zCombatAttack* table, uint16_t boneA, uint16_t boneB, uint16_t boneC)
{
    // Only smash states have entries, so lifting the hammer hurts nothing by contact. Unlike the
    // spin, these carry no flag for hitting the same object again, and they have an impact of 1.
    for (const zQXAttackEntry& entry : kQXHammerPowerupAttackEntries)
        PowerupAttackEntry(table[entry.index], entry.state, {boneA, boneB, boneC},
                           Sext::eHitSource::eHitSourceHAMMER_POWERUP_ATTACK, 0, 1.0f);
}

void zQXPlayerHammerPowerupAttack::AddAttacks(zCombatAttack* table, std::initializer_list<uint16_t> bones)
{
    // The first three bones count; missing ones become kNoHitBone, as with the spin.
    AddAttacks(table, BoneOr(bones, 0), BoneOr(bones, 1), BoneOr(bones, 2));
}

uint32_t zQXPlayerHammerPowerupAttack::anHammerPowerupIdleCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    // Together with the moving check this picks the entry state: a standing hero starts in the
    // idle lift, a walking or running one in the run's lift.
    return EnteredAnswers<zQXPlayerHammerPowerupAttack>(tran, [&](zQXPlayerHammerPowerupAttack& a) {
        return a.QXStopCheck(tran, single) && a.PowerupCheck();
    });
}

uint32_t zQXPlayerHammerPowerupAttack::anHammerPowerupMovingCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerHammerPowerupAttack>(
        tran, [](zQXPlayerHammerPowerupAttack& a) { return a.PowerupMovingCheck(); });
}

void zQXPlayerHammerPowerupAttack::AttackPushCB()
{
    const World::xOGModel* model = player->Model();
    // The push follows the model's facing, not the stick: facing (0, 0, 1) gives a velocity of (0,
    // 0, 5.62). It is imparted once, as the smash starts, and nothing here renews it.
    if (model)
        player->ImpartVelocity(model->Mat.at * kLunge);
}

void zQXPlayerHammerPowerupAttack::SplashCB()
{
    const World::xOGModel* model = player->Model();
    if (!model)
        return;
    // One unit ahead along the facing: at (10, 0, 4) facing (0, 0, 1) the centre is (10, 0, 5).
    // With a radius of 2 the splash reaches 3 ahead of the hero and 1 behind him.
    const xVec3 centre = model->Mat.pos + model->Mat.at;
    // This damage is separate from the bone hits of the smash and has its own source, so one swing
    // can deal both.
    g_worldObjectCombat->SphereDamage(player, centre, kSplashRadius, 0.0f, 1.0f, 1.0f, kSplashAway, kSplashUp,
                                      Sext::eHitSource::eHitSourceSPLASH_HAMMER, zHT_GENERAL, 1, nullptr);
}

uint32_t zQXPlayerHammerPowerupAttack::anAttackPushCB(xAnimTransition* tran, xAnimSingle*, void*)
{
    // The hammer is looked up from the transition and may not be found, in which case the smash
    // still plays but without its lunge.
    if (auto* hammer = EnteredAction<zQXPlayerHammerPowerupAttack>(tran))
        hammer->AttackPushCB();
    return 0;
}

uint32_t zQXPlayerHammerPowerupAttack::anSplashCB(xAnimTransition* tran, xAnimSingle*, void*)
{
    if (auto* hammer = EnteredAction<zQXPlayerHammerPowerupAttack>(tran))
        hammer->SplashCB();
    return 0;
}

void zQXPlayerHammerPowerupAttack::Begin()
{
    // Set once for the whole attack, lifts included, since moving between the eight states does
    // not leave the action.
    Hero()->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Hammer;
}

// --- Puck power-up attack (30) ----------------------------------------------------------

zQXPlayerPuckPowerupAttack::zQXPlayerPuckPowerupAttack()
    : zQXPlayerPowerupCycleAttack(ePowerup_Puck,
                                  {"PuckPowerupAttack_Idle_Charge", "PuckPowerupAttack_Idle_Shoot",
                                   "PuckPowerupAttack_Walk_Charge_L", "PuckPowerupAttack_Walk_Charge_R",
                                   "PuckPowerupAttack_Walk_Shoot_L", "PuckPowerupAttack_Walk_Shoot_R",
                                   "PuckPowerupAttack_Run_Charge", "PuckPowerupAttack_Run_Shoot", "PuckPowerupAttack*"},
                                  anPuckPowerupIdleCheck, anPuckPowerupMovingCheck, anFirePuckCB, nullptr)
{
}

uint32_t zQXPlayerPuckPowerupAttack::anPuckPowerupIdleCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    // The same pairing as the hammer's, but answered by the puck action, whose powerup_ differs.
    return EnteredAnswers<zQXPlayerPuckPowerupAttack>(tran, [&](zQXPlayerPuckPowerupAttack& a) {
        return a.QXStopCheck(tran, single) && a.PowerupCheck();
    });
}

uint32_t zQXPlayerPuckPowerupAttack::anPuckPowerupMovingCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerPuckPowerupAttack>(
        tran, [](zQXPlayerPuckPowerupAttack& a) { return a.PowerupMovingCheck(); });
}

void zQXPlayerPuckPowerupAttack::FirePuckCB()
{
    // Runs on the way from charge to shot, so each finished charge gives one salvo. This class
    // fills no attack entries of its own: the salvo is the attack.
    zQXProjectileManager::GeneratePlayerPuckSalvo(player, 3, 15.0f, 0.0f);
}

uint32_t zQXPlayerPuckPowerupAttack::anFirePuckCB(xAnimTransition* tran, xAnimSingle*, void*)
{
    if (auto* puck = EnteredAction<zQXPlayerPuckPowerupAttack>(tran))
        puck->FirePuckCB();
    return 0;
}

void zQXPlayerPuckPowerupAttack::Begin()
{
    Hero()->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Puck;
}
