// The hero's spin attack and puck attack, and the start conditions the hero's
// rock-paper-scissors attacks share.
#include "Game/Hero/zQXPlayerAttackActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Game/Combat/zCombat.h"
#include "Game/Frame/zViewport.h"
#include "Game/Cameras/zCam.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Hero/zQXProjectileManager.h"
#include "Game/Players/zPlayerInput.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Schema/Sext/Control.h"

#include <algorithm>
#include <cmath>

using namespace zPlayerInputNS;

namespace {

// Runs two of the hero's attacks as animation states joined by guarded transitions. A start check
// weighs the hero's condition and the controller; once the attack plays, Begin resets its state,
// Update turns input into a queue of spins or a held charge, and Move shapes the motion before
// handing over to HandleMovement. The transition guards read what Update left behind: the spin
// counters keep a cycle going, and the charge flag decides when the puck is shot. Some guards
// change state as they answer, so how often they are evaluated matters. Begin and End bracket the
// hero's attackState.
constexpr float kSwingMin2 = 0.3025f; // squared length of a swing that counts (0.55)
constexpr int kSwingSteady = 5;        // stability count below which a swing is fresh

// One spin-table entry: five (or four) spheres on the bone, radius from the entry.
void WriteSpinEntry(zCombatAttack& attack, const char* state, uint16_t bone, const xVec3* offsets, int count,
                    float damage, Sext::eHitSource source, uint16_t flags, float impact)
{
    attack.state = xStrHash(state);
    attack.attackStart = 0.0f;
    attack.attackEnd = 3.0f;
    attack.attackRadius = 0.5f;
    // Every slot is written, so nothing stale survives in the entry. With the four buffed offsets,
    // slots from index 4 on get kNoHitBone and a zero offset, and offsets is not read past count.
    for (int i = 0; i < kCombatHitBones; ++i)
    {
        attack.hitBones[i].radius = 0.0f;
        attack.hitBones[i].bone = i < count ? bone : kNoHitBone;
        attack.hitBones[i].boneOffset = i < count ? offsets[i] : xVec3{0.0f, 0.0f, 0.0f};
    }
    attack.damage = damage;
    attack.source = source;
    attack.flags = flags;
    attack.impact = impact;
}

} // namespace

bool zQXAttackPowerupAllows(const zQXPlayer& hero)
{
    return hero.HasNoPowerup() || hero.powerupState == ePowerup_Invincibility ||
           hero.powerupState == ePowerup_Tumbelbuff;
}

bool zQXSwingCounts(zPlayerInput* input, int pad)
{
    if (!input)
        return false;
    int count = 0;
    const xVec2 swing = input->GetSwing2D(static_cast<Sext::ePad>(pad), count);
    // Squares are compared, so no root is needed: a swing of (0.4, 0.4) gives 0.32 and is long
    // enough, while (0.3, 0.4) gives 0.25 and is not. A long swing is still refused once the count
    // reaches 5.
    return count < kSwingSteady && swing.x * swing.x + swing.y * swing.y >= kSwingMin2;
}

// --- Spin attack (20) -----------------------------------------------------------------------

void zQXPlayerSpinAttack::AddAttacks(zCombatAttack* table, uint16_t bone)
{
    // Four spheres lie 1.25 units out along x and z and a fifth sits at 0.625, so with the 0.5
    // radius the reach is 1.75 units.
    const xVec3 plain[] = {{1.25f, 0, 0}, {-1.25f, 0, 0}, {0, 0, 1.25f}, {0, 0, -1.25f}, {0, 0, 0.625f}};
    // Three spheres stand 120 degrees apart, each about 1.75 units out (0.875 and 1.516 are the
    // legs of that length), and a fourth fills the inside. The reach grows to 2.25 units.
    const xVec3 buffed[] = {{1.75f, 0, 0}, {-0.875f, 0, -1.516f}, {-0.875f, 0, 1.516f}, {0, 0, 0.875f}};
    using Sext::eHitSource;
    // The names are hashed here and must match the states made in AddStates, or the entry fits no
    // spin state. The table needs at least eight entries; 2 to 5 are left untouched.
    WriteSpinEntry(table[0], "SpinAttackCycle01", bone, plain, 5, 1.0f, eHitSource::eHitSourceSPIN_ATTACK, 0, 0.0f);
    WriteSpinEntry(table[1], "SpinAttackCycleMoving01", bone, plain, 5, 1.0f, eHitSource::eHitSourceSPIN_ATTACK, 0,
                   0.0f);
    WriteSpinEntry(table[6], "SpinTumbelbuffCycle01", bone, buffed, 4, 2.0f,
                   eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK, 0x08, 1.0f);
    WriteSpinEntry(table[7], "SpinTumbelbuffCycleMoving01", bone, buffed, 4, 2.0f,
                   eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK, 0x08, 1.0f);
}

void zQXPlayerSpinAttack::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                             Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                             uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "SpinAttackIn01", anStartSpinAttackCheck, check, callback, priority,
                        blendTime, flags, userFlags);
}

void zQXPlayerSpinAttack::AddStates(xAnimTable* table)
{
    // The way in and the two ways out carry no user flags; the four cycles alone carry
    // kStateContinuesAttack, and their names are the ones AddAttacks gives spheres to.
    AddState(table, "SpinAttackIn01", AnimState_EndTransition, 0, zQXAnimPackageBE);
    AddState(table, "SpinAttackCycle01", AnimState_EndTranToSelf, zCombat::kStateContinuesAttack, zQXAnimPackageBE);
    AddState(table, "SpinAttackCycleMoving01", AnimState_EndTranToSelf, zCombat::kStateContinuesAttack | 0x10,
             zQXAnimPackageBE);
    AddState(table, "SpinAttackOut01", AnimState_EndTransition, 0, zQXAnimPackageBE);
    AddState(table, "SpinTumbelbuffCycle01", AnimState_EndTranToSelf, zCombat::kStateContinuesAttack,
             zQXAnimPackageBE);
    AddState(table, "SpinTumbelbuffCycleMoving01", AnimState_EndTranToSelf, zCombat::kStateContinuesAttack | 0x10,
             zQXAnimPackageBE);
    AddState(table, "SpinAttackNULL01", AnimState_EndTransition, 0, zQXAnimPackageBE);
}

void zQXPlayerSpinAttack::AddInternalTransitions(xAnimTable* table)
{
    constexpr uint32_t kDefault = AnimTran_Default;
    constexpr uint32_t kKeepTime = AnimTran_TimeKeep;
    // These two rows test for stopping or moving but not for the buffed form, so while buffed they
    // can hold together with the SpinTumbelbuff rows below. The priorities, 999 here and kPriority
    // there, decide between them.
    AddInternal(table, "SpinAttackIn01", "SpinAttackCycle01", anQXStopCheck, nullptr, 999, 0.0f, kDefault);
    AddInternal(table, "SpinAttackIn01", "SpinAttackCycleMoving01", anQXMoveCheck, nullptr, 999, 0.0f, kDefault);
    // Keeping the time lets the hero start or stop walking in mid spin without the cycle starting
    // over.
    AddInternal(table, "SpinAttackCycle01", "SpinAttackCycleMoving01", anQXMoveCheck, nullptr, kPriority, kBlend,
                kKeepTime);
    AddInternal(table, "SpinAttackCycleMoving01", "SpinAttackCycle01", anQXStopCheck, nullptr, kPriority, kBlend,
                kKeepTime);
    // The wildcard covers both the standing and the moving cycle, but not the buffed ones, whose
    // names begin differently.
    AddInternal(table, "SpinAttackCycle*", "SpinAttackOut01", anFinishedQueueCheck, nullptr, kPriority, 0.0f,
                kDefault);
    AddInternal(table, "SpinAttackIn01", "SpinTumbelbuffCycle01", anTumbelbuffIdleSpinCheck, nullptr, kPriority, 0.0f,
                kDefault);
    AddInternal(table, "SpinAttackIn01", "SpinTumbelbuffCycleMoving01", anTumbelbuffMovingSpinCheck, nullptr,
                kPriority, 0.0f, kDefault);
    AddInternal(table, "SpinTumbelbuffCycle01", "SpinTumbelbuffCycle01", anTumbelbuffIdleSpinCheck, nullptr,
                kPriority, kBlend, kDefault);
    AddInternal(table, "SpinTumbelbuffCycleMoving01", "SpinTumbelbuffCycleMoving01", anTumbelbuffMovingSpinCheck,
                nullptr, kPriority, kBlend, kDefault);
    AddInternal(table, "SpinTumbelbuffCycle01", "SpinTumbelbuffCycleMoving01", anTumbelbuffMovingSpinCheck, nullptr,
                kPriority, kBlend, kKeepTime);
    AddInternal(table, "SpinTumbelbuffCycleMoving01", "SpinTumbelbuffCycle01", anTumbelbuffIdleSpinCheck, nullptr,
                kPriority, kBlend, kKeepTime);
    // The buffed cycles also have transitions to themselves, so the way out gets a priority one
    // higher than theirs and does not tie with them when both hold.
    AddInternal(table, "SpinTumbelbuffCycle*", "SpinAttackOut01", anFinishedQueueCheck, nullptr, kPriority + 1, 0.0f,
                kDefault);
    // Each cycle can also be broken off through nullInterrupt, without waiting for the queue.
    // These rows pass no flags, unlike the default rows above.
    for (const char* cycle :
         {"SpinAttackCycle01", "SpinAttackCycleMoving01", "SpinTumbelbuffCycle01", "SpinTumbelbuffCycleMoving01"})
        AddInternal(table, cycle, "SpinAttackNULL01", anNULLAttackCheck, nullptr, kPriority, kBlend, 0);
}

void zQXPlayerSpinAttack::AddActionTransitions(xAnimTable* table)
{
    // Two sets of source states are used below. Ordinary movement waits for one of the two closing
    // states, while defeat, hits, candy and the traps may cut in from any spin state, including
    // the way in.
    const char* ends = "SpinAttackOut01 SpinAttackNULL01";
    const char* all = "SpinAttack* SpinTumbelbuff*";
    // The queue check guards these rows as well, so evaluating them can also take a queued spin.
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN})
        manager->AddTransitionsTo(id, table, ends, anFinishedQueueCheck, nullptr, kPriority, kBlend,
                                  AnimTran_Default, 0, DefaultAction);
    AddInto(table, ends, {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddInto(table, all, {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH,
                         QX_ACTION_CANDY},
            kPriority, 0.0f, 0);
    AddStandardInto(table, ends, {QX_ACTION_FILL_WITH_GOO, QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP});
    AddStandardInto(table, all, {QX_ACTION_BUNGEE_BALL, QX_ACTION_KELP_TRAP});
    AddStandardInto(table, ends, {QX_ACTION_CELEBRATION});
}

bool zQXPlayerSpinAttack::StartSpinAttackCheck()
{
    zQXPlayer* hero = Hero();
    // The hero's condition is settled before the controller is read. In the air a spin needs
    // canSpinGlide, which Begin takes away, so a second spin in the same flight is refused until
    // the floor is touched or the flag is given back.
    if (hero->ignoreInputThisFrame != 0 || !HasControl() || !zQXAttackPowerupAllows(*hero) ||
        hero->IsOnQuicksand() || !hero->spinEnabled || hero->GetSpinCooldownTimerPercent() < 1.0f ||
        !(hero->IsFloorColliding() || hero->canSpinGlide) || InHubScene() || hero->IsInAnyGooState())
        return false;
    zPlayerInput* input = hero->playerInput;
    if (!input)
        return false;
    if (input->IsWiiClassicControllerConnected())
    {
        if (!input->Pressed(MISCACTION_A, false, true))
            return false;
    }
    else if (input->IsGamecubeControllerEnabled())
    {
        if (!input->Pressed(MISCACTION_D, false, true))
            return false;
    }
    else
    {
        if (!zQXSwingCounts(input, int(Sext::ePad::ePad_Primary)))
            return false;
        // The swing that starts the attack must settle before another can be queued; otherwise
        // Update would count the same movement again as a further spin.
        swingGestureComplete = false;
    }
    rotationOffset = 0.0f;
    return true;
}

// Answering false has a price: one queued spin moves to the executed count, so this should be
// evaluated once for each finished cycle. Begin leaves 1 executed, so at most four more are taken
// (1 to 5) before kMaxSpins ends the attack. With invincibility Update never fills the queue, so
// the first answer is true.
bool zQXPlayerSpinAttack::FinishedQueueCheck()
{
    zQXPlayer* hero = Hero();
    if (hero->powerupState == ePowerup_None || !hero->IsFloorColliding() || numSpinsExecuted >= kMaxSpins ||
        numSpinsQueued <= 0)
        return true;
    ++numSpinsExecuted;
    --numSpinsQueued;
    return false;
}

bool zQXPlayerSpinAttack::TumbelbuffIdleSpinCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return Hero()->powerupState == ePowerup_Tumbelbuff && QXStopCheck(tran, single);
}

bool zQXPlayerSpinAttack::TumbelbuffMovingSpinCheck(xAnimTransition* tran, xAnimSingle* single)
{
    // Walking and running share the one moving cycle, so either check is enough.
    return Hero()->powerupState == ePowerup_Tumbelbuff && (QXWalkCheck(tran, single) || QXRunCheck(tran, single));
}

// The action is looked up through the transition, because the state playing at this moment still
// belongs to whatever the hero was doing before the spin.
uint32_t zQXPlayerSpinAttack::anStartSpinAttackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerSpinAttack>(tran, [](zQXPlayerSpinAttack& a) { return a.StartSpinAttackCheck(); });
}

// Here the spin is already playing, so the playing state leads to the action.
uint32_t zQXPlayerSpinAttack::anFinishedQueueCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerSpinAttack>(single, [](zQXPlayerSpinAttack& a) { return a.FinishedQueueCheck(); });
}

uint32_t zQXPlayerSpinAttack::anTumbelbuffIdleSpinCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerSpinAttack>(
        tran, [&](zQXPlayerSpinAttack& a) { return a.TumbelbuffIdleSpinCheck(tran, single); });
}

uint32_t zQXPlayerSpinAttack::anTumbelbuffMovingSpinCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerSpinAttack>(
        tran, [&](zQXPlayerSpinAttack& a) { return a.TumbelbuffMovingSpinCheck(tran, single); });
}

uint32_t zQXPlayerSpinAttack::anNULLAttackCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerSpinAttack>(single, [](zQXPlayerSpinAttack& a) { return a.nullInterrupt; });
}

void zQXPlayerSpinAttack::Begin()
{
    zQXPlayer* hero = Hero();
    // The queue starts one below empty: the first further press raises it to 0, which
    // FinishedQueueCheck still treats as nothing queued, and the second raises it to 1, which
    // earns another cycle.
    numSpinsQueued = -1;
    numSpinsExecuted = 1;
    nullInterrupt = false;
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Spin;
    // One spin in the air a jump: it glides.
    if (!hero->IsFloorColliding())
        hero->canSpinGlide = false;
}

void zQXPlayerSpinAttack::Update(float dt)
{
    zQXPlayer* hero = Hero();
    hero->DefaultUpdate(dt);
    // Outside these two forms no further spins are gathered, so the queue keeps its value from
    // Begin.
    if (hero->powerupState != ePowerup_Tumbelbuff && hero->powerupState != ePowerup_Spin)
        return;
    zPlayerInput* input = hero->playerInput;
    if (!input)
        return;
    if (input->IsWiiClassicControllerConnected())
    {
        if (input->Pressed(MISCACTION_A, false, true))
            ++numSpinsQueued;
    }
    else if (input->IsGamecubeControllerEnabled())
    {
        if (input->Pressed(MISCACTION_D, false, true))
            ++numSpinsQueued;
    }
    else if (!swingGestureComplete)
    {
        int count = 0;
        input->GetSwing2D(Sext::ePad::ePad_Primary, count);
        // A swing settles above 5 but counts as fresh below 5. A count of exactly 5 does neither,
        // which keeps one movement from flickering between the two.
        if (count > kSwingSteady)
            swingGestureComplete = true;
    }
    else if (zQXSwingCounts(input, int(Sext::ePad::ePad_Primary)))
    {
        // Each queued swing closes the gate again, so one long movement adds a single spin however
        // many frames it lasts.
        swingGestureComplete = false;
        ++numSpinsQueued;
    }
}

void zQXPlayerSpinAttack::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    hero->HandleControl(dt);
    if (!hero->IsFloorColliding() && frame)
    {
        float& vy = frame->vel.y;
        const float step = kGlideAccel * dt;
        // The vertical speed approaches kGlideSpeed from either side and is clamped there, never
        // stepping past it. At 60 frames a second the step is about 0.33: a rise of 3 becomes
        // 2.67, a fall of -10 becomes -9.67, and -1.6 lands on -1.5.
        vy = vy > kGlideSpeed ? std::max(vy - step, kGlideSpeed) : std::min(vy + step, kGlideSpeed);
        // Raised before HandleMovement so that this frame's movement already sees it; End lowers
        // it again.
        hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    }
    hero->HandleMovement(scene, dt, frame);
}

void zQXPlayerSpinAttack::End()
{
    zQXPlayer* hero = Hero();
    hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_None;
    // The cooldown is set when the spin ends, not when it begins, so a long chain of spins does
    // not use it up.
    hero->spinCooldownTimer = zQXPlayer::kSpinCooldown;
}

// --- Puck attack (22) -----------------------------------------------------------------------

void zQXPlayerPuckAttack::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                             Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                             uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "PuckAttackIn01", anStartPuckAttackCheck, check, callback, priority,
                        blendTime, flags, userFlags);
}

void zQXPlayerPuckAttack::AddStates(xAnimTable* table)
{
    AddState(table, "PuckAttackIn01", AnimState_EndTransition, 0, zQXAnimPackageBE);
    // The charging loop alone carries kAimingState, and InAimingState relies on that to tell
    // aiming from the other puck states.
    AddState(table, "PuckAttackCharging01", AnimState_EndLoop, kAimingState | 0x10, zQXAnimPackageBE);
    AddState(table, "PuckAttackShoot01", AnimState_EndTransition, 0, zQXAnimPackageBE);
    AddState(table, "PuckAttackRecover01", AnimState_EndTransition, 0, zQXAnimPackageBE);
}

void zQXPlayerPuckAttack::AddInternalTransitions(xAnimTable* table)
{
    // The two ways on from the opening test the same flag in opposite senses, so exactly one
    // holds: a button still held leads to the charging loop, and one already released goes
    // straight to the shot.
    AddInternal(table, "PuckAttackIn01", "PuckAttackCharging01", anAimPuckCheck, nullptr, kPriority, kBlend,
                AnimTran_Default);
    AddInternal(table, "PuckAttackIn01", "PuckAttackShoot01", anShootPuckCheck, nullptr, kPriority, kBlend,
                AnimTran_Default);
    AddInternal(table, "PuckAttackCharging01", "PuckAttackShoot01", anShootPuckCheck, nullptr, kPriority, kBlend, 0);
    // The puck is made on leaving the shoot state, not on entering it. A hit or defeat that cuts
    // the shot short takes another transition, so no puck appears and no ammunition is spent.
    AddInternal(table, "PuckAttackShoot01", "PuckAttackRecover01", nullptr, anFirePuckCB, kPriority, kBlend,
                AnimTran_Default);
}

void zQXPlayerPuckAttack::AddActionTransitions(xAnimTable* table)
{
    AddInto(table, "PuckAttackRecover01", {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN}, kPriority, kBlend,
            AnimTran_Default);
    AddStandardInto(table, "PuckAttack*",
                    {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH,
                     QX_ACTION_FILL_WITH_GOO, QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP, QX_ACTION_CANDY,
                     QX_ACTION_BUNGEE_BALL, QX_ACTION_KELP_TRAP, QX_ACTION_CELEBRATION});
}

uint32_t zQXPlayerPuckAttack::FireButton() const
{
    const zPlayerInput* input = player ? player->playerInput : nullptr;
    // StartPuckAttackCheck and Update must ask for the same button, or the charge would drop in
    // the first update. Without a player or input the answer is MISCACTION_B.
    return input && const_cast<zPlayerInput*>(input)->IsWiiClassicControllerConnected() ? MISCACTION_D
                                                                                       : MISCACTION_B;
}

bool zQXPlayerPuckAttack::StartPuckAttackCheck()
{
    zQXPlayer* hero = Hero();
    // The ammunition is read as signed, so a count of 65535 becomes -1 and blocks the attack. The
    // cooldown is not tested here but in FirePuckCB, so the attack can play through without
    // producing a puck.
    if (hero->ignoreInputThisFrame != 0 || !HasControl() || !hero->puckEnabled ||
        static_cast<int16_t>(hero->GetPuckAmmo()) <= 0 || !zQXAttackPowerupAllows(*hero) ||
        hero->IsInAnyGooState() || hero->IsOnQuicksand() || InHubScene())
        return false;
    zPlayerInput* input = hero->playerInput;
    return input && input->Pressed(FireButton(), false, true);
}

bool zQXPlayerPuckAttack::InAimingState() const
{
    const xAnimSingle* layer = FirstLayer();
    return layer && layer->State && (layer->State->UserFlags & kAimingState);
}

bool zQXPlayerPuckAttack::IsAiming() const
{
    return InAimingState() && facingState == PUCK_FacingCam;
}

bool zQXPlayerPuckAttack::FirePuckCB()
{
    zQXPlayer* hero = Hero();
    // The cooldown counts as over when its share is within 0.00001 of 1. Before that nothing is
    // fired and no ammunition is lost.
    if (std::fabs(hero->GetPuckCooldownTimerPercent() - 1.0f) <= 0.00001f)
    {
        hero->ResetPuckCooldownTimer();
        zQXProjectileManager::GeneratePlayerPuck(hero);
        hero->DecrementPuckAmmo();
    }
    return true;
}

uint32_t zQXPlayerPuckAttack::anStartPuckAttackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerPuckAttack>(tran, [](zQXPlayerPuckAttack& a) { return a.StartPuckAttackCheck(); });
}

uint32_t zQXPlayerPuckAttack::anAimPuckCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerPuckAttack>(single, [](zQXPlayerPuckAttack& a) { return a.AimPuckCheck(); }, true);
}

uint32_t zQXPlayerPuckAttack::anShootPuckCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerPuckAttack>(single, [](zQXPlayerPuckAttack& a) { return a.ShootPuckCheck(); },
                                               true);
}

uint32_t zQXPlayerPuckAttack::anFirePuckCB(xAnimTransition*, xAnimSingle* single, void*)
{
    PlayingAnswers<zQXPlayerPuckAttack>(single, [](zQXPlayerPuckAttack& a) { return a.FirePuckCB(); }, true);
    return 1;
}

void zQXPlayerPuckAttack::Begin()
{
    zQXPlayer* hero = Hero();
    charging = true;
    chargingTimer = 0.0f;
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Puck;
    // A glide may have left this flag raised, and the puck attack does not steer its own fall.
    hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    cameraFacing = {0.0f, 0.0f, 0.0f};
    facingState = PUCK_Wait;
}

void zQXPlayerPuckAttack::Update(float dt)
{
    zQXPlayer* hero = Hero();
    hero->DefaultUpdate(dt);
    zPlayerInput* input = hero->playerInput;
    // Release is final: nothing but Begin raises the flag again, so pressing once more during the
    // shot does not resume the charge. A missing input counts as released.
    if (charging && !(input && input->On(FireButton(), false, true)))
        charging = false;
    if (charging)
    {
        chargingTimer = std::min(chargingTimer + dt, kMaxCharge);
        if (facingState == PUCK_Wait && chargingTimer >= kTurnDelay)
        {
            const xMat4x3& camera = zViewportGetCamera(hero->viewportIndex).camGroup.mat;
            // The direction is taken once, when the turn begins, so later camera movement does not
            // shift the target. Dropping y keeps the hero upright, and the safe normalisation
            // covers a camera looking straight down, where nothing level is left.
            cameraFacing = {camera.at.x, 0.0f, camera.at.z};
            cameraFacing.NormalizeSafe();
            facingState = PUCK_Turning;
        }
    }
    // The trampoline the hero stood on is forgotten once the proxy no longer
    // touches it.
    if (hero->trampolineLink)
    {
        // Without a proxy there are no contacts to go through, touching stays false and the link
        // is dropped.
        bool touching = false;
        if (const hkpCharacterProxy* proxy = hero->characterController.GetCharacterProxy())
        {
            for (const hkpRootCdPoint& point : proxy->getManifold())
                touching = touching || xBaseFromHavok(point.m_rootCollidableB) == hero->trampolineLink;
        }
        if (!touching)
            hero->trampolineLink = nullptr;
    }
}

void zQXPlayerPuckAttack::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    if (facingState == PUCK_Turning)
    {
        const bool done = xEntTurnToFace(hero, &cameraFacing, 4.0f * PI, dt);
        hero->UpdateLean(dt, frame && frame->drot.angle <= 0.0f ? 2.0f : 0.0f);
        if (done)
            facingState = PUCK_FacingCam;
    }
    else if (InAimingState() && frame)
    {
        zPlayerInput* input = hero->playerInput;
        const float x = input ? input->GetStickOffset(0, PADTYPE_GAME).x : 0.0f;
        float rate = 0.0f; // degrees a second
        if (std::fabs(x) < kFastStick)
            rate = x / kFastStick * kSlowRate;
        else
        {
            // The rate meets the slow one at the threshold: 0.8 of the stick gives 40 degrees a
            // second on both sides. Full stick starts at 50, grows to 100 after one second, and is
            // capped there.
            rate = std::min(kFastRate * (1.0f + pastConstSpeedPercTimer), kFastRateMax) * x;
            pastConstSpeedPercTimer += dt;
        }
        const float step = rate * dt * PI / 180.0f;
        frame->mode |= 0x20;
        // Half of the new step is mixed with half of the last result, so from rest a steady step s
        // turns the hero by 0.5s, 0.75s, then 0.875s.
        const float smoothed = 0.5f * step + 0.5f * lastTurnSpeed;
        frame->drot.angle = -smoothed;
        if (std::fabs(x) < kFastStick)
            pastConstSpeedPercTimer = 0.0f;
        lastTurnSpeed = smoothed;
        // The lean value runs from 0 at full left through 1 at rest to 2 at full right, matching
        // the 0 and 2 used during the turn to the camera.
        hero->UpdateLean(dt, 1.0f + x);
    }
    hero->HandleMovement(scene, dt, frame);
}

void zQXPlayerPuckAttack::End()
{
    Hero()->attackState = Sext::eRPSAttackTypes::eRPSAttackType_None;
}
