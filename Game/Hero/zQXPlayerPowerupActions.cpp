// Gaining and losing a power-up's look: their checks, states, internal
// transitions and hand-overs, the costume of the transformation and what the
// end of each leaves behind.
#include "Game/Hero/zQXPlayerPowerupActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Util/StringHash.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Hero/zQXPlayerGooActions.h"

namespace {

constexpr uint32_t kPowerupLoop = AnimState_EndLoop;
constexpr uint32_t kPowerupOnce = AnimState_EndTransition;
constexpr uint32_t kEventGainedPowerup = Util::EventId("QX: Powerup");
// Two state names in one string, separated by a space. The sidekick chain is left out, so the
// exits to idle, run and walk that use this list start only from these two states.
constexpr const char* kGainEnds = "GainPowerup_Tumbelbuff GainPowerup_Invincibility";

} // namespace

// --- Gain power-up (27) -----------------------------------------------------------------

bool zQXPlayerGainPowerup::GainTumbelbuffPowerupCheck()
{
    zQXPlayer* hero = Hero();
    // The power-up must be held while no look is worn yet. The check itself claims the look on
    // success, so a second call answers false, and LosePowerupCheck stays quiet as long as state
    // and look agree. Do not call it as a plain query.
    if (hero->powerupState != ePowerup_Tumbelbuff || hero->powerupModelState != ePowerup_None)
        return false;
    hero->powerupModelState = ePowerup_Tumbelbuff;
    return true;
}

// Works like the Tumbelbuff check, including the write: a yes sets powerupModelState, so the same
// gain is not accepted twice.
bool zQXPlayerGainPowerup::GainInvincibilityPowerupCheck()
{
    zQXPlayer* hero = Hero();
    if (hero->powerupState != ePowerup_Invincibility || hero->powerupModelState != ePowerup_None)
        return false;
    hero->powerupModelState = ePowerup_Invincibility;
    return true;
}

bool zQXPlayerGainPowerup::GainSidekickPowerupCheck()
{
    const QXPowerupState s = Hero()->powerupState;
    // Unlike the two checks above, this one changes nothing: powerupModelState stays
    // ePowerup_None, and the hand-over checks below pick the branch from the same three states.
    return Hero()->powerupModelState == ePowerup_None &&
           (s == ePowerup_SpinIn || s == ePowerup_HammerIn || s == ePowerup_PuckIn);
}

namespace {

// Tests and acts in one step: when the hero holds the expected state, his attack type is set
// before the transition is accepted. On a mismatch attackState is left untouched, so the other two
// hand-over checks can be tried without harm.
bool HandedOver(zQXPlayer* hero, QXPowerupState handed, Sext::eRPSAttackTypes attack)
{
    if (hero->powerupState != handed)
        return false;
    hero->attackState = attack;
    return true;
}

} // namespace

bool zQXPlayerGainPowerup::GainSpinPowerupCheck()
{
    return HandedOver(Hero(), ePowerup_SpinIn, Sext::eRPSAttackTypes::eRPSAttackType_Spin);
}

bool zQXPlayerGainPowerup::GainHammerPowerupCheck()
{
    return HandedOver(Hero(), ePowerup_HammerIn, Sext::eRPSAttackTypes::eRPSAttackType_Hammer);
}

bool zQXPlayerGainPowerup::GainPuckPowerupCheck()
{
    return HandedOver(Hero(), ePowerup_PuckIn, Sext::eRPSAttackTypes::eRPSAttackType_Puck);
}

// The static form fits the animation table's Conditional slot and leads to the member check. The
// lambda captures nothing, so the action has to come in as its argument. The other wrappers follow
// the same pattern.
uint32_t zQXPlayerGainPowerup::anGainTumbelbuffPowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerGainPowerup>(tran,
                                                [](zQXPlayerGainPowerup& a) { return a.GainTumbelbuffPowerupCheck(); });
}

uint32_t zQXPlayerGainPowerup::anGainInvincibilityPowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerGainPowerup>(
        tran, [](zQXPlayerGainPowerup& a) { return a.GainInvincibilityPowerupCheck(); });
}

uint32_t zQXPlayerGainPowerup::anGainSidekickPowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerGainPowerup>(tran,
                                                [](zQXPlayerGainPowerup& a) { return a.GainSidekickPowerupCheck(); });
}

uint32_t zQXPlayerGainPowerup::anGainSpinPowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerGainPowerup>(tran, [](zQXPlayerGainPowerup& a) { return a.GainSpinPowerupCheck(); });
}

uint32_t zQXPlayerGainPowerup::anGainHammerPowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerGainPowerup>(tran,
                                                [](zQXPlayerGainPowerup& a) { return a.GainHammerPowerupCheck(); });
}

uint32_t zQXPlayerGainPowerup::anGainPuckPowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerGainPowerup>(tran, [](zQXPlayerGainPowerup& a) { return a.GainPuckPowerupCheck(); });
}

void zQXPlayerGainPowerup::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                              Conditional callback, uint16_t priority, float blendTime,
                                              uint32_t flags, uint32_t userFlags, SpecialActions)
{
    // The three entries exclude one another because powerupState holds a single value, so at most
    // one check can pass whatever the order. The caller's own check and callback are passed along
    // with each.
    AddActionTransition(table, fromName, "GainPowerup_Tumbelbuff", anGainTumbelbuffPowerupCheck, check, callback,
                        priority, blendTime, flags, userFlags);
    AddActionTransition(table, fromName, "GainPowerup_Invincibility", anGainInvincibilityPowerupCheck, check,
                        callback, priority, blendTime, flags, userFlags);
    AddActionTransition(table, fromName, "GainPowerup_In", anGainSidekickPowerupCheck, check, callback, priority,
                        blendTime, flags, userFlags);
}

void zQXPlayerGainPowerup::AddStates(xAnimTable* table)
{
    // Only this state carries kCostumeState, the flag Update looks for before it changes the
    // costume. Without it the gain would play with the old texture and parts.
    AddState(table, "GainPowerup_Tumbelbuff", kPowerupOnce, kCostumeState);
    AddState(table, "GainPowerup_Invincibility", kPowerupOnce, 0);
    AddState(table, "GainPowerup_In", kPowerupOnce, 0);
    for (const char* name : {"GainPowerup_Prop_Spin", "GainPowerup_Prop_Hammer", "GainPowerup_Prop_Puck"})
        AddState(table, name, kPowerupOnce, 0, zGainPowerupPropBE);
    for (const char* name : {"GainPowerup_Sidekick_Spin", "GainPowerup_Sidekick_Hammer", "GainPowerup_Sidekick_Puck"})
        AddState(table, name, kPowerupOnce, 0, zGainPowerupSidekickBE);
}

void zQXPlayerGainPowerup::AddInternalTransitions(xAnimTable* table)
{
    // The sidekick gain is a chain: In, then Prop, then Sidekick. The hand-over check is made only
    // on leaving In; the later rows need no condition because the Prop state already fixes the
    // branch, so a spin gain cannot end in the hammer's sidekick state.
    const struct
    {
        const char* from;
        const char* to;
        Conditional exit;
    } rows[] = {{"GainPowerup_In", "GainPowerup_Prop_Spin", anGainSpinPowerupCheck},
                {"GainPowerup_In", "GainPowerup_Prop_Hammer", anGainHammerPowerupCheck},
                {"GainPowerup_In", "GainPowerup_Prop_Puck", anGainPuckPowerupCheck},
                {"GainPowerup_Prop_Spin", "GainPowerup_Sidekick_Spin", nullptr},
                {"GainPowerup_Prop_Hammer", "GainPowerup_Sidekick_Hammer", nullptr},
                {"GainPowerup_Prop_Puck", "GainPowerup_Sidekick_Puck", nullptr}};
    for (const auto& row : rows)
        AddInternal(table, row.from, row.to, row.exit, nullptr, kPriority, 0.0f, AnimTran_Default);
}

void zQXPlayerGainPowerup::AddActionTransitions(xAnimTable* table)
{
    // The wildcard covers the whole family of gain states, so an attack can follow any of them.
    // The plain movement exits below are limited to kGainEnds and carry a priority one lower.
    AddInto(table, "GainPowerup*",
            {QX_ACTION_SPIN_POWERUP_ATTACK, QX_ACTION_HAMMER_POWERUP_ATTACK, QX_ACTION_PUCK_POWERUP_ATTACK}, kPriority,
            0.0f, AnimTran_Default);
    AddInto(table, kGainEnds, {QX_ACTION_IDLE, QX_ACTION_RUN, QX_ACTION_WALK}, kPriority - 1, 0.0f, AnimTran_Default);
}

void zQXPlayerGainPowerup::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Hero()->HandleMovement(scene, dt, frame);
}

void zQXPlayerGainPowerup::Update(float dt)
{
    zQXPlayer* hero = Hero();
    // The common update comes first because the tests below return early for gain states without a
    // costume change.
    hero->DefaultUpdate(dt);
    const xAnimSingle* single = FirstLayer();
    if (!single || !single->State || !(single->State->UserFlags & kCostumeState))
        return;
    // True only in the update that carries the animation time over the mark, so the swap is done
    // once. If the mark were 1.0 and dt 0.1, a time of 1.05 passes (0.95 before), while the next,
    // 1.15, does not (1.05 before).
    if (single->Time >= kCostumeTime && single->Time - dt < kCostumeTime)
    {
        if (World::xOGModel* model = hero->Model())
        {
            model->SetTextureParamFromUID(xUIDMgrFindUID(xStrHash("Costume_Tumbelbuff_Ref")), 0, false);
            for (uint8_t part : {12, 13, 14})
                model->HidePart(part);
        }
    }
}

void zQXPlayerGainPowerup::Begin()
{
    zQXPlayer* hero = Hero();
    zQXActionHalt(hero);
    // Goo and a new power-up do not overlap: the goo state is cleared as the gain starts, before
    // any of its animation has played.
    hero->SetGooState(eGoo_NoGoo);
}

void zQXPlayerGainPowerup::End()
{
    zQXPlayer* hero = Hero();
    // Only a request: the flag is raised here and the model is not exchanged in this method.
    hero->powerupPerformDeferredModelSwap = true;
    hero->SetPowerupTimerToMax(hero->powerupState);
    // The power-up travels as a single byte, so the values of QXPowerupState must stay within 0 to
    // 255.
    zQXHudEvent(nullptr, kEventGainedPowerup, static_cast<uint8_t>(hero->powerupState));
    // Only the full spin state enlarges the capsule, and only in height; a gain that ends while
    // still in ePowerup_SpinIn keeps the old size.
    if (hero->powerupState == ePowerup_Spin)
        hero->SetCapsuleSize(hero->GetCapsuleRadius(), hero->GetCapsuleHeight() + kSpinCapsuleGrowth);
}

// --- Lose power-up (31) -----------------------------------------------------------------

bool zQXPlayerLosePowerup::LosePowerupCheck()
{
    zQXPlayer* hero = Hero();
    // The look has outlived its power-up, either because the state went back to none or because
    // another power-up replaced it. With look Tumbelbuff and state Invincibility the old look is
    // lost first; Begin then clears it, which the gain checks require.
    if (hero->powerupModelState != ePowerup_None && hero->powerupModelState != hero->powerupState)
        return true;
    // Death ends a power-up even when look and state still agree. The state is dropped inside the
    // check, so asking has a lasting effect on a dead hero.
    if (hero->powerupState != ePowerup_None && hero->IsDead())
    {
        hero->SetPowerupState(ePowerup_None);
        hero->currentHitType = eHitType_None;
        return true;
    }
    return false;
}

uint32_t zQXPlayerLosePowerup::anLosePowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerLosePowerup>(tran, [](zQXPlayerLosePowerup& a) { return a.LosePowerupCheck(); });
}

void zQXPlayerLosePowerup::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                              Conditional callback, uint16_t priority, float blendTime,
                                              uint32_t flags, uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "LosePowerup", anLosePowerupCheck, check, callback, priority, blendTime,
                        flags, userFlags);
}

void zQXPlayerLosePowerup::AddStates(xAnimTable* table)
{
    // This state loops where the gain states play once, so the way out has to come from the
    // transitions in AddActionTransitions.
    AddState(table, "LosePowerup", kPowerupLoop, 0, zQXAnimPackageBE);
}

void zQXPlayerLosePowerup::AddActionTransitions(xAnimTable* table)
{
    // Defeat and the fall to death are among the exits because LosePowerupCheck also sends a dead
    // hero through this state.
    AddInto(table, "LosePowerup*",
            {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN, QX_ACTION_SPRINGBOARD, QX_ACTION_FILL_WITH_GOO,
             QX_ACTION_CANDY, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH},
            kPriority, 0.0f, 0);
}

void zQXPlayerLosePowerup::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Hero()->HandleMovement(scene, dt, frame);
}

void zQXPlayerLosePowerup::Begin()
{
    zQXPlayer* hero = Hero();
    zQXActionHalt(hero);
    hero->PlayLosePowerupFX();
    // Tests the look, since powerupState has already moved on by now. It must therefore run before
    // the look is cleared below, or the event would never be sent.
    if (hero->powerupModelState == ePowerup_Tumbelbuff)
        zEntEvent(nullptr, 0, hero, kQXEventBuffLost, nullptr, FE_NO);
    // Stops LosePowerupCheck from reporting the same loss again and lets the gain checks accept a
    // new power-up.
    hero->powerupModelState = ePowerup_None;
}

void zQXPlayerLosePowerup::End()
{
    zQXPlayer* hero = Hero();
    hero->powerupPerformDeferredModelSwap = true;
    // Takes back the attack type that a sidekick hand-over set, so combat's AttackState query
    // reports none once the loss is over.
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_None;
}
