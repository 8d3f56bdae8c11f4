// The hero's hit and hit-launch actions: the guards that pick the reaction
// from the recorded blow, their states and transitions, the hammer-hit
// variants and the electric arc's hidden model.
#include "Game/Hero/zQXPlayerHitActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zCheat.h"
#include "Game/Hero/zQXPlayer.h"

#include <algorithm>

// --- Variants ---------------------------------------------------------------------------

namespace zQXVariants {

namespace {

// The variant that may be chosen at `n`, skipping `skip` (may be null).
void Mark(xAnimState* const* list, int count, int n, const xAnimState* skip)
{
    // `index` counts only the variants that may be chosen, so `n` is a position among those and
    // not in `list`. With variants A, B and C, B excluded and `n` 1, A takes position 0 and is
    // cleared, B is passed over, and C takes position 1 and is marked. An `n` past the last
    // candidate leaves no variant marked.
    int index = 0;
    for (int i = 0; i < count; ++i)
    {
        xAnimState* state = list[i];
        // Excluded and skipped states still lose `kChosen`, so a mark from an earlier draw cannot
        // stay beside the new one. Null entries have nothing to clear.
        if (!state || (state->UserData & kExcluded) || state == skip)
        {
            if (state)
                state->UserData &= ~kChosen;
            continue;
        }
        if (index++ == n)
            state->UserData |= kChosen;
        else
            state->UserData &= ~kChosen;
    }
}

// Sixteen random bits, so that multiplying by a count and shifting right by 16 gives an index from
// 0 to count - 1 without a division.
uint32_t Random16()
{
    return xrand_GenRandInt32() & 0xFFFFu;
}

} // namespace

// Must run after the list is filled and before the first guard asks for the chosen variant.
// Returns how many variants may be drawn, the `valid` that `Choose` expects for the same list; an
// empty list gives 0.
int Reset(xAnimState* const* list, int count)
{
    int valid = 0;
    for (int i = 0; i < count; ++i)
    {
        xAnimState* state = list[i];
        if (!state)
            continue;
        // The first entry is never excluded for being lent, so a list whose states are all lent
        // still has one to play. Nothing here takes `kExcluded` away again, so an exclusion
        // outlasts later resets.
        if (i > 0 && (state->UserFlags & kLent))
            state->UserData |= kExcluded;
        if (!(state->UserData & kExcluded))
            ++valid;
    }
    // Repeats are allowed in this draw whatever the owner's setting, which starts the list with
    // one marked variant for later draws to avoid.
    Choose(list, count, valid, false);
    return valid;
}

// `valid` has to be the count of variants in `list` that are not excluded. A larger one could draw
// a position that no variant holds, and then none would be marked. With 0 the marks stay as they
// are.
void Choose(xAnimState* const* list, int count, int valid, bool noRepeats)
{
    if (valid <= 0)
        return;
    // With a single valid variant the rule against repeats is dropped, since skipping that one
    // would leave nothing to play.
    if (noRepeats && valid > 1)
    {
        // The mark itself is the memory of the last draw, so it must be read before `Mark` moves
        // it.
        const xAnimState* last = nullptr;
        for (int i = 0; i < count && !last; ++i)
        {
            if (list[i] && !(list[i]->UserData & kExcluded) && (list[i]->UserData & kChosen))
                last = list[i];
        }
        // The last variant is out of the draw, so only `valid` - 1 positions are left. With 3
        // valid and a random 32768, 2 * 32768 >> 16 is 1: the second of the two others.
        const int n = static_cast<int>((static_cast<uint32_t>(valid - 1) * Random16()) >> 16);
        Mark(list, count, n, last);
        return;
    }
    // With 2 valid variants, a random 32767 gives 65534 >> 16 = 0 and 32768 gives 65536 >> 16 = 1,
    // so each takes half of the range.
    const int n = static_cast<int>((static_cast<uint32_t>(valid) * Random16()) >> 16);
    Mark(list, count, n, nullptr);
}

} // namespace zQXVariants

namespace {

using Sext::eHitSource;

constexpr uint32_t kHitFlags = 0x20;    // user flags of every hit state
constexpr uint32_t kLaunchFlags = 0x60; // user flags of every launch state
constexpr uint16_t kPowerupAttackPriority = 1100;

// Compares the base attack and not the source itself, so every source that reduces to the hammer
// attack counts as a hammer blow.
bool ByHammer(eHitSource source)
{
    return zCombatGetBaseAttackQX(source) == eHitSource::eHitSourceHAMMER_ATTACK;
}

// Shared frame of the entry guards. The action is found through the transition, while the exit
// guards further down look it up from the playing animation. Without an action or a player the
// answer is 0 and `check` is not run, so the checks may use `player` without testing it.
template <class Check>
uint32_t HitAnswers(xAnimTransition* tran, Check check)
{
    zPlayerHitQX* hit = zCommonPlayerAction::EnteredAction<zPlayerHitQX>(tran);
    return hit && hit->player && check(*hit) ? 1u : 0u;
}

// The same frame for the launch action's entry guards.
template <class Check>
uint32_t LaunchAnswers(xAnimTransition* tran, Check check)
{
    zPlayerHitLaunchQX* launch = zCommonPlayerAction::EnteredAction<zPlayerHitLaunchQX>(tran);
    return launch && launch->player && check(*launch) ? 1u : 0u;
}

} // namespace

// --- Hit (11) ---------------------------------------------------------------------------

zQXPlayer* zPlayerHitQX::Hero() const
{
    // An unchecked cast: this action may only be given to a player that is a `zQXPlayer`.
    return static_cast<zQXPlayer*>(player);
}

bool zPlayerHitQX::IsFront() const
{
    const World::xOGModel* model = player->Model();
    if (!model)
        return true;
    // A blow that points against the hero's facing came from the front. Facing (0, 0, 1), a
    // `damageVec` of (0, 0, -1) gives -1 and is a front hit, while (0, 0, 1) gives 1 and is a back
    // hit. A blow straight from the side gives 0 and counts as front, as does a hero without a
    // model.
    return Hero()->damageVec.dot(model->Mat.at) <= 0.0f;
}

bool zPlayerHitQX::AnyHitCheck()
{
    return !Hero()->IsDead() && Hero()->currentHitType != eHitType_None;
}

bool zPlayerHitQX::LightHit()
{
    return Hero()->currentHitType == eHitType_Light && !Hero()->IsDead();
}

// The arc and damage-over-time reactions ask for this, so a hero with a powerup or in any goo
// state does not get them.
bool zPlayerHitQX::Plain()
{
    return Hero()->HasNoPowerup() && !Hero()->IsInAnyGooState();
}

// Takes no account of the side of the blow, as there is a single powerup reaction. Rubber band and
// surface hits are refused here even while a powerup is on.
bool zPlayerHitQX::HitPowerupCheck()
{
    const eHitSource source = Hero()->lastDamageType;
    return source != eHitSource::eHitSourceRUBBER_BAND && source != eHitSource::eHitSourceSURFACE && AnyHitCheck() &&
           Hero()->powerupState != ePowerup_None;
}

// Tests the form only, not whether there was a hit; the guards that use it add that test with the
// side. Without the cheat bit a Tumbelbuff hero fails here but can still pass `HitPowerupCheck`.
bool zPlayerHitQX::HitBuffCheck()
{
    return (gGameCheats & zCheatBit_tumbelBuffMode) && Hero()->powerupState == ePowerup_Tumbelbuff;
}

// Not a pure test: when it passes it also sets the arc's timer and may hide the model. All
// refusals therefore come first, so that a failed guard changes nothing.
bool zPlayerHitQX::HitElectricArcCheck(xAnimTransition* tran)
{
    if (!Plain() || !AnyHitCheck() || Hero()->lastDamageType != eHitSource::eHitSourceQX_ELECTRIC_ARC)
        return false;
    const xAnimState* dest = tran ? tran->Dest : nullptr;
    // The arc lasts as long as the first visual effect of the state being entered. If that effect
    // ends at 1.5, the timer starts at 1.5 and the model is hidden meanwhile. Without an effect,
    // or with an end time of 0, the default time is used and the hero stays visible.
    const float end = dest && dest->mNumVFXEffects > 0 && dest->VFXEffects ? dest->VFXEffects[0].endTime : 0.0f;
    if (end > 0.0f)
    {
        hitElectricityTimer = end;
        if (World::xOGModel* model = player->Model())
        {
            model->Hide();
            // Set only when a model was really hidden; `End` relies on it to know whether one must
            // be shown again.
            arcHidModel = true;
        }
    }
    else
        hitElectricityTimer = kArcDefaultTime;
    return true;
}

bool zPlayerHitQX::HitByDOTCheck()
{
    return Plain() && AnyHitCheck() && Hero()->lastDamageType == eHitSource::eHitSourceDOT;
}

// Both `HammerHitIn` rows use this guard with the same priority, and the mark on the destination
// state decides which of them opens. The hero must stand on the floor: `LaunchCheck` refuses
// hammer blows in just that case, so the two actions do not compete for one.
bool zPlayerHitQX::HitHammerCheck(xAnimTransition* tran)
{
    return Hero()->IsFloorColliding() && AnyHitCheck() && ByHammer(Hero()->lastDamageType) && !Hero()->IsGooFilled() &&
           tran && zQXVariants::IsChosen(tran->Dest);
}

// Only the electric arc holds the hero back, until its timer has run out; other states, or no
// state at all, may be left at once. The model is shown before the exit is granted, so the next
// action starts with a visible hero.
bool zPlayerHitQX::CanExitCheck()
{
    const xAnimSingle* layer = FirstLayer();
    if (!layer || !layer->State || !(layer->State->UserFlags & kElectricArc))
        return true;
    if (hitElectricityTimer > 0.0f)
        return false;
    ShowArcHiddenModel();
    return true;
}

void zPlayerHitQX::ShowArcHiddenModel()
{
    if (World::xOGModel* model = player ? player->Model() : nullptr)
        model->Show();
    // Cleared even when there is no model, so that `End` does not show it a second time.
    arcHidModel = false;
}

uint32_t zPlayerHitQX::anHitGooFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) { return a.Hero()->IsGooFilled() && a.AnyHitFrontCheck(); });
}

uint32_t zPlayerHitQX::anHitGooBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) { return a.Hero()->IsGooFilled() && a.AnyHitBackCheck(); });
}

uint32_t zPlayerHitQX::anHitPowerupCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) { return a.HitPowerupCheck(); });
}

uint32_t zPlayerHitQX::anHitBuffFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) { return a.HitBuffCheck() && a.AnyHitFrontCheck(); });
}

uint32_t zPlayerHitQX::anHitBuffBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) { return a.HitBuffCheck() && a.AnyHitBackCheck(); });
}

uint32_t zPlayerHitQX::anHitFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) { return a.HitFrontCheck(); });
}

uint32_t zPlayerHitQX::anHitBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) { return a.HitBackCheck(); });
}

// Accepts a subset of what `anHitFrontCheck` accepts. Both pass for a spin hit, and the row's
// priority, 10 above the plain one, is what separates them. The back and puck guards work the same
// way.
uint32_t zPlayerHitQX::anHitSpinFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) {
        return a.HitFrontCheck() && a.Hero()->lastDamageType == eHitSource::eHitSourceSPIN_ATTACK;
    });
}

uint32_t zPlayerHitQX::anHitSpinBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) {
        return a.HitBackCheck() && a.Hero()->lastDamageType == eHitSource::eHitSourceSPIN_ATTACK;
    });
}

uint32_t zPlayerHitQX::anHitPuckFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) {
        return a.HitFrontCheck() && a.Hero()->lastDamageType == eHitSource::eHitSourcePUCK_ATTACK;
    });
}

uint32_t zPlayerHitQX::anHitPuckBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) {
        return a.HitBackCheck() && a.Hero()->lastDamageType == eHitSource::eHitSourcePUCK_ATTACK;
    });
}

uint32_t zPlayerHitQX::anHitElectricArcCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [tran](zPlayerHitQX& a) { return a.HitElectricArcCheck(tran); });
}

uint32_t zPlayerHitQX::anHitByDOTCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [](zPlayerHitQX& a) { return a.HitByDOTCheck(); });
}

uint32_t zPlayerHitQX::anHitHammerCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return HitAnswers(tran, [tran](zPlayerHitQX& a) { return a.HitHammerCheck(tran); });
}

uint32_t zPlayerHitQX::anCanExitCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    zPlayerHitQX* hit = PlayingAction<zPlayerHitQX>(single);
    return hit && hit->IsEnabled() && hit->player && hit->CanExitCheck() ? 1u : 0u;
}

// `Begin` puts the timer at 0, which already satisfies this test, so the cycle lasts only as long
// as the timer has been raised since then.
uint32_t zPlayerHitQX::anHammerTimerDone(xAnimTransition*, xAnimSingle* single, void*)
{
    const zPlayerHitQX* hit = PlayingAction<zPlayerHitQX>(single);
    return hit && hit->hitHammerTimer <= 0.0f ? 1u : 0u;
}

// Draws the variant for the next hammer hit while this one is ending. `HitHammerCheck` reads the
// mark before the action is entered, so the choice has to be made in advance. It needs the count
// stored by `Reset`.
uint32_t zPlayerHitQX::anHammerHitCB(xAnimTransition*, xAnimSingle* single, void*)
{
    if (zPlayerHitQX* hit = PlayingAction<zPlayerHitQX>(single))
        zQXVariants::Choose(hit->variants, hit->numVariants, hit->numValid, hit->noRepeats);
    return 0;
}

void zPlayerHitQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                      Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                      uint32_t userFlags, SpecialActions)
{
    // For a caller's priority of 1000, goo, powerup and Tumbelbuff reactions get 1100, those for a
    // particular source 1000 and the plain front and back ones 990. A priority under 10 would wrap
    // round in `below` to a very high value.
    const uint16_t above = static_cast<uint16_t>(priority + 100);
    const uint16_t below = static_cast<uint16_t>(priority - 10);
    const struct
    {
        const char* state;
        Conditional guard;
        uint16_t priority;
        // Rows with this set ignore the caller's blend time and cut straight to the state.
        bool noBlend;
    } rows[] = {
        {"HitGooFront01", anHitGooFrontCheck, above, false},
        {"HitGooBack01", anHitGooBackCheck, above, false},
        {"HitPowerup01", anHitPowerupCheck, above, false},
        {"HitTumbelbuffFront01", anHitBuffFrontCheck, above, false},
        {"HitTumbelbuffBack01", anHitBuffBackCheck, above, false},
        {"HitFront01", anHitFrontCheck, below, false},
        {"HitBack01", anHitBackCheck, below, false},
        {"HitSpinFront01", anHitSpinFrontCheck, priority, false},
        {"HitSpinBack01", anHitSpinBackCheck, priority, false},
        {"HitPuckFront01", anHitPuckFrontCheck, priority, false},
        {"HitPuckBack01", anHitPuckBackCheck, priority, false},
        {"HitElectricArc01", anHitElectricArcCheck, priority, false},
        {"HitByDOT01", anHitByDOTCheck, priority, false},
        {"HammerHitIn01", anHitHammerCheck, priority, true},
        {"HammerHitIn02", anHitHammerCheck, priority, true},
    };
    // Each row keeps its own guard, and the caller's `check` and `callback` are passed along with
    // it.
    for (const auto& row : rows)
        AddActionTransition(table, fromName, row.state, row.guard, check, callback, row.priority,
                            row.noBlend ? 0.0f : blendTime, flags, userFlags);
}

void zPlayerHitQX::AddStates(xAnimTable* table)
{
    for (const char* name : {"HitFront01", "HitBack01", "HitSpinFront01", "HitSpinBack01", "HitPuckFront01",
                             "HitPuckBack01", "HitGooFront01", "HitGooBack01"})
        AddState(table, name, AnimState_EndTransition, kHitFlags, zQXAnimPackageBE);
    AddState(table, "HitTumbelbuffFront01", AnimState_EndTransition, kHitFlags);
    AddState(table, "HitTumbelbuffBack01", AnimState_EndTransition, kHitFlags);
    // Loops, as its length comes from the timer and not from the animation; `kElectricArc` is what
    // `Update` and `CanExitCheck` recognise it by.
    AddState(table, "HitElectricArc01", AnimState_EndLoop, kElectricArc | kHitFlags, zQXAnimPackageBE);
    AddState(table, "HitByDOT01", AnimState_EndTransition, kHitFlags, zQXAnimPackageBE);
    AddState(table, "HitPowerup01", AnimState_EndTransition, kHitFlags, zQXAnimPackageBE);
    // Starting again from 0 lets the states be added to another table without running past the end
    // of `variants`. The order matters too: the first entry is the one `Reset` never excludes as
    // lent.
    numVariants = 0;
    for (const char* name : {"HammerHitIn01", "HammerHitIn02"})
        variants[numVariants++] = AddState(table, name, AnimState_EndTransition, kHammerHit | kHitFlags, zHitByHammerBE);
    noRepeats = false;
    // Carries two marks: `kHammerHit` keeps the hero in place in `Move`, and `kHammerCycle` lets
    // the timer run in `Update`. The In, Out and Recover states have only the first.
    AddState(table, "HammerHitCycle01", AnimState_EndLoop, kHammerCycle | kHammerHit | kHitFlags, zQXAnimPackageBE);
    AddState(table, "HammerHitCycle02", AnimState_EndLoop, kHammerCycle | kHammerHit | kHitFlags, zQXAnimPackageBE);
    AddState(table, "HammerHitOut01", AnimState_EndTransition, kHammerHit | kHitFlags, zQXAnimPackageBE);
    AddState(table, "HammerHitOut02", AnimState_EndTransition, kHammerHit | kHitFlags, zQXAnimPackageBE);
    AddState(table, "HammerHitRecover01", AnimState_EndTransition, kHammerHit | kHitFlags, zRestoreFromHitByHammerBE);
}

void zPlayerHitQX::AddInternalTransitions(xAnimTable* table)
{
    AddInternal(table, "HammerHitIn01", "HammerHitCycle01", nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
    AddInternal(table, "HammerHitIn02", "HammerHitCycle02", nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
    // A looping state has no end to wait for, so the timer guard alone leads out of it. Each In
    // state keeps to its own Cycle and Out, and both Outs meet in the one Recover.
    AddInternal(table, "HammerHitCycle01", "HammerHitOut01", anHammerTimerDone, nullptr, kPriority, kBlend);
    AddInternal(table, "HammerHitCycle02", "HammerHitOut02", anHammerTimerDone, nullptr, kPriority, kBlend);
    AddInternal(table, "HammerHitOut#", "HammerHitRecover01", nullptr, anHammerHitCB, kPriority, 0.0f,
                AnimTran_Default);
}

void zPlayerHitQX::AddActionTransitions(xAnimTable* table)
{
    // `Hit*` does not cover the names that begin with `HammerHit`. Of those only Recover is
    // listed, so a hammer hit has to play through In, Cycle and Out before the hero can walk or
    // attack again.
    constexpr const char* kEnds = "Hit* HammerHitRecover01";
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN})
        manager->AddTransitionsTo(id, table, kEnds, anCanExitCheck, nullptr, kPriority, kBlend, AnimTran_Default, 0,
                                  DefaultAction);
    for (uint32_t id : {QX_ACTION_SPIN_POWERUP_ATTACK, QX_ACTION_HAMMER_POWERUP_ATTACK, QX_ACTION_PUCK_POWERUP_ATTACK})
        manager->AddTransitionsTo(id, table, kEnds, anCanExitCheck, nullptr, kPowerupAttackPriority, kBlend,
                                  AnimTran_Default, 0, DefaultAction);
    // Not default transitions: the arc's loop is left as soon as its time is out.
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN})
        manager->AddTransitionsTo(id, table, "HitElectricArc01", anCanExitCheck, nullptr, kPriority, kBlend, 0, 0,
                                  DefaultAction);
    // Unlike the normal exits, falling to death may cut into every stage of a hammer hit.
    AddStandardInto(table, "Hit* HammerHit*", {QX_ACTION_FALL_TO_DEATH});
}

void zPlayerHitQX::Reset()
{
    // Depends on `AddStates` having filled `variants`. The count is kept for the draws in
    // `anHammerHitCB`.
    numValid = zQXVariants::Reset(variants, numVariants);
}

void zPlayerHitQX::Begin()
{
    const xAnimSingle* layer = FirstLayer();
    // The state on the first layer tells which reaction was entered. The arc's timer must not be
    // touched here, because its guard has already set it.
    if (layer && layer->State && (layer->State->UserFlags & kHammerHit))
        hitHammerTimer = 0.0f;
    Hero()->canDoubleJump = false;
}

void zPlayerHitQX::Update(float dt)
{
    player->DefaultUpdate(dt);
    const xAnimSingle* layer = FirstLayer();
    const uint32_t flags = layer && layer->State ? layer->State->UserFlags : 0;
    // Only the Cycle uses up the hammer timer; time spent in the In and Out states does not count.
    // A timer of 1.5 lasts about 90 updates at 60 a second.
    if (flags & kHammerCycle)
        hitHammerTimer -= dt;
    else if (flags & kElectricArc)
        hitElectricityTimer -= dt;
}

void zPlayerHitQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    const xAnimSingle* layer = FirstLayer();
    if (frame)
    {
        // Drops the sideways speed through the whole hammer sequence, so the blow cannot push the
        // hero along the ground.
        if (layer && layer->State && (layer->State->UserFlags & kHammerHit))
        {
            frame->vel.x = 0.0f;
            frame->vel.z = 0.0f;
        }
        // Limits only the upward speed; a falling hero keeps falling as fast as before. This and
        // the stop above must come before `HandleMovement`, which is given the changed frame.
        frame->vel.y = std::min(frame->vel.y, kMaxRise);
    }
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerHitQX::End()
{
    zPlayerHit::End();
    // Leaving the arc by any other way than its exit check would leave the
    // hero invisible.
    if (arcHidModel)
        ShowArcHiddenModel();
}

// --- Hit launch (12) --------------------------------------------------------------------

zQXPlayer* zPlayerHitLaunchQX::Hero() const
{
    return static_cast<zQXPlayer*>(player);
}

bool zPlayerHitLaunchQX::LaunchCheck(HitType type)
{
    zQXPlayer* hero = Hero();
    if (hero->IsDead() || hero->IsGooFilled())
        return false;
    // A hammer blow on a standing hero belongs to `HitHammerCheck`; in the air the same blow may
    // still launch him.
    if (ByHammer(hero->lastDamageType) && hero->IsFloorColliding())
        return false;
    return hero->currentHitType == type;
}

// The side is already part of the recorded hit type, so the launches do not work it out from the
// blow's direction as `IsFront` does.
bool zPlayerHitLaunchQX::LaunchFrontCheck()
{
    return LaunchCheck(eHitType_FrontPlayerHit);
}

bool zPlayerHitLaunchQX::LaunchBackCheck()
{
    return LaunchCheck(eHitType_BackPlayerHit);
}

// The goo launches ask for a goo-filled hero that the launch checks refuse:
// no transition enters them, and a goo-filled hero takes the hit's goo
// reactions instead.
uint32_t zPlayerHitLaunchQX::anLaunchGooFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return LaunchAnswers(tran, [](zPlayerHitLaunchQX& a) { return a.Hero()->IsGooFilled() && a.LaunchFrontCheck(); });
}

uint32_t zPlayerHitLaunchQX::anLaunchGooBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return LaunchAnswers(tran, [](zPlayerHitLaunchQX& a) { return a.Hero()->IsGooFilled() && a.LaunchBackCheck(); });
}

// A rubber band blow also passes `anLaunchFrontCheck`; the higher priority of this row keeps the
// two apart.
uint32_t zPlayerHitLaunchQX::anLaunchRubberBandFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return LaunchAnswers(tran, [](zPlayerHitLaunchQX& a) {
        return a.Hero()->lastDamageType == eHitSource::eHitSourceRUBBER_BAND && a.LaunchFrontCheck();
    });
}

uint32_t zPlayerHitLaunchQX::anLaunchRubberBandBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return LaunchAnswers(tran, [](zPlayerHitLaunchQX& a) {
        return a.Hero()->lastDamageType == eHitSource::eHitSourceRUBBER_BAND && a.LaunchBackCheck();
    });
}

uint32_t zPlayerHitLaunchQX::anLaunchFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return LaunchAnswers(tran, [](zPlayerHitLaunchQX& a) { return a.LaunchFrontCheck(); });
}

uint32_t zPlayerHitLaunchQX::anLaunchBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return LaunchAnswers(tran, [](zPlayerHitLaunchQX& a) { return a.LaunchBackCheck(); });
}

// The knockback rows lie between the plain launches and the rubber band ones in priority.
uint32_t zPlayerHitLaunchQX::anKnockbackFrontCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return LaunchAnswers(tran, [](zPlayerHitLaunchQX& a) {
        return a.Hero()->lastDamageType == eHitSource::eHitSourceKNOCKBACK && a.LaunchFrontCheck();
    });
}

uint32_t zPlayerHitLaunchQX::anKnockbackBackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return LaunchAnswers(tran, [](zPlayerHitLaunchQX& a) {
        return a.Hero()->lastDamageType == eHitSource::eHitSourceKNOCKBACK && a.LaunchBackCheck();
    });
}

// With 1100 as the base, the goo rows get 1200, rubber band 1110, knockback 1100 and the plain
// launches 1090. No extra check is added to the rows' own guards.
void zPlayerHitLaunchQX::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    AddTransitionsFrom(table, fromName, nullptr, nullptr, 1100, kBlend, 0, 0, DefaultAction);
}

void zPlayerHitLaunchQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                            Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                            uint32_t userFlags, SpecialActions)
{
    const struct
    {
        const char* state;
        Conditional guard;
        int offset;
    } rows[] = {
        {"LaunchGooFront01", anLaunchGooFrontCheck, 100},
        {"LaunchGooBack01", anLaunchGooBackCheck, 100},
        {"LaunchRubberBandFront01", anLaunchRubberBandFrontCheck, 10},
        {"LaunchRubberBandBack01", anLaunchRubberBandBackCheck, 10},
        {"LaunchFront01", anLaunchFrontCheck, -10},
        {"LaunchBack01", anLaunchBackCheck, -10},
        {"LaunchKnockbackFront01", anKnockbackFrontCheck, 0},
        {"LaunchKnockbackBack01", anKnockbackBackCheck, 0},
    };
    for (const auto& row : rows)
        AddActionTransition(table, fromName, row.state, row.guard, check, callback,
                            static_cast<uint16_t>(priority + row.offset), blendTime, flags, userFlags);
}

namespace {

// Each launch loop and the landing it hands over to (the table keeps the names).
constexpr const char* kLaunchLoops[][2] = {
    {"LaunchFront01", "LaunchLandFront01"},
    {"LaunchBack01", "LaunchLandBack01"},
    {"LaunchKnockbackFront01", "LaunchLandKnockbackFront01"},
    {"LaunchKnockbackBack01", "LaunchLandKnockbackBack01"},
    {"LaunchGooFront01", "LaunchLandGooFront01"},
    {"LaunchGooBack01", "LaunchLandGooBack01"},
    {"LaunchRubberBandFront01", "LaunchLandRubberBandFront01"},
    {"LaunchRubberBandBack01", "LaunchLandRubberBandBack01"},
};

} // namespace

void zPlayerHitLaunchQX::AddStates(xAnimTable* table)
{
    // Both states of a pair come from the same table that `AddInternalTransitions` walks, so a new
    // launch needs only one new row there. The launch loops for as long as the flight lasts, and
    // the landing plays once.
    for (const auto& [loop, land] : kLaunchLoops)
    {
        AddState(table, loop, AnimState_EndLoop, kLaunchFlags, zQXAnimPackageBE);
        AddState(table, land, AnimState_EndTransition, kLaunchFlags, zQXAnimPackageBE);
    }
}

void zPlayerHitLaunchQX::AddInternalTransitions(xAnimTable* table)
{
    for (const auto& [loop, land] : kLaunchLoops)
        AddInternal(table, loop, land, anLandCheck, nullptr, kPriority, kBlend);
}

void zPlayerHitLaunchQX::AddActionTransitions(xAnimTable* table)
{
    // Only the landings lead back to the normal actions. A hero still in a launch loop has to land
    // first, or leave through the two standard exits below.
    zCommonPlayerActionsNormalTransitions(manager, table, "LaunchLand*", nullptr, nullptr, 990, 0, 0, 0.0f);
    // `Launch*` covers the loops and the landings alike, so death and defeat can interrupt the
    // flight.
    AddStandardInto(table, "Launch*", {QX_ACTION_FALL_TO_DEATH, QX_ACTION_DEFEATED});
    AddInto(table, "LaunchLand*",
            {QX_ACTION_SPIN_POWERUP_ATTACK, QX_ACTION_HAMMER_POWERUP_ATTACK, QX_ACTION_PUCK_POWERUP_ATTACK},
            kPowerupAttackPriority, kBlend, AnimTran_Default);
}

void zPlayerHitLaunchQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    // No speed is limited or stopped here, unlike in the hit action's `Move`, so the launch keeps
    // its full rise and push.
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerHitLaunchQX::Begin()
{
    // Clears the flag in case the action before the launch left it set; otherwise it would carry
    // over into the flight.
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}
