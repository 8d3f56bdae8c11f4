// The hero's fill, drain, spray and burst: their checks, states, internal
// transitions and hand-overs.
#include "Game/Hero/zQXPlayerGooActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zWorldObjectCombat.h"

#include <algorithm>
#include <cmath>

namespace {

// Four hero actions hook into the animation table here, each registering its states, the entry
// checks that lead into them and the transitions that lead out. Control goes from an entry check
// to Begin, then to Move, which ends in HandleMovement, and to End where an action has one. They
// share the hero's gooState and hoseMode. Filling and draining write the new goo state inside the
// entry check itself, while the burst waits until Begin, so calling a fill or drain check has an
// effect even if its answer is dropped.
constexpr uint32_t kGooLoop = AnimState_EndLoop;
// A state that plays once can be left by an AnimTran_Default transition when it ends. A looping
// state has no such end, so it needs a check that lets it go.
constexpr uint32_t kGooOnce = AnimState_EndTransition;
constexpr float kGooPi = 3.14159265358979f;

} // namespace

void zQXActionHalt(zQXPlayer* hero)
{
    // The velocity is cleared only when the hero has a frame, but the flag below is cleared either
    // way.
    if (hero->frame)
        hero->frame->zeroVel();
    hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

void zQXSendGooSpent(zQXPlayer* hero)
{
    // The drain and the burst send this from End, so it goes out when the action is left and not
    // when the goo is emptied.
    zEntEvent(nullptr, 0, hero, kQXEventGooSpent, nullptr, FE_NO);
}

void zQXFluidExplosion(zQXPlayer* hero, float radius, float damage, float awayKnockback, float upKnockback)
{
    const World::xOGModel* model = hero->Model();
    const xVec3 centre = model ? model->Mat.pos : xVec3{};
    // The one damage value goes into three arguments in a row, and the two knockbacks follow with
    // away before up. All of these are floats, so the compiler would not notice if they were
    // swapped.
    g_worldObjectCombat->SphereDamage(hero, centre, radius, damage, damage, damage, awayKnockback, upKnockback,
                                      Sext::eHitSource::eHitSourcePLAYER_FLUID, zHT_GENERAL, 0, nullptr);
}

// --- Fill with goo (25) -----------------------------------------------------------------

bool zQXPlayerFillWithGoo::StartFillWithGooCheck()
{
    const zQXPlayer* hero = Hero();
    return hero->gooState == eGoo_AbsorbingGoo && hero->powerupState == ePowerup_None &&
           hero->powerupModelState == ePowerup_None;
}

bool zQXPlayerFillWithGoo::FillWithGooFrom100Check()
{
    // The state and power-up test comes first, so lastGooState is looked at only while goo is
    // being absorbed.
    if (!StartFillWithGooCheck())
        return false;
    const QXGooFilledState last = Hero()->lastGooState;
    // This check takes whatever the three partial levels leave over, so a hero whose last state
    // was empty comes through here as well as a full one. With FillFrom covering 75, 50 and 25,
    // one of the four checks fits any lastGooState.
    if (last == eGoo_FilledWithGoo75 || last == eGoo_FilledWithGoo50 || last == eGoo_FilledWithGoo25)
        return false;
    // Passing the check already moves the hero out of eGoo_AbsorbingGoo. StartFillWithGooCheck
    // needs that state, so the other fill checks stop matching once one has passed.
    Hero()->SetGooState(eGoo_FilledWithGoo);
    return true;
}

namespace {

bool FillFrom(zQXPlayerFillWithGoo& fill, QXGooFilledState level)
{
    // The level must match exactly: with a lastGooState of eGoo_FilledWithGoo50, the 50 check
    // passes and the 25 and 75 checks fail without touching the goo state.
    if (!fill.StartFillWithGooCheck() || fill.Hero()->lastGooState != level)
        return false;
    fill.Hero()->SetGooState(eGoo_FilledWithGoo);
    return true;
}

} // namespace

bool zQXPlayerFillWithGoo::FillWithGooFrom25Check()
{
    return FillFrom(*this, eGoo_FilledWithGoo25);
}

bool zQXPlayerFillWithGoo::FillWithGooFrom50Check()
{
    return FillFrom(*this, eGoo_FilledWithGoo50);
}

bool zQXPlayerFillWithGoo::FillWithGooFrom75Check()
{
    return FillFrom(*this, eGoo_FilledWithGoo75);
}

uint32_t zQXPlayerFillWithGoo::anFillWithGooFrom100Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    // Entry checks look their action up through the transition, because the state being entered is
    // not playing yet. Exit checks such as anTurnDoneCheck start from the playing single instead.
    return EnteredAnswers<zQXPlayerFillWithGoo>(tran, [](zQXPlayerFillWithGoo& a) { return a.FillWithGooFrom100Check(); });
}

uint32_t zQXPlayerFillWithGoo::anFillWithGooFrom25Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerFillWithGoo>(tran, [](zQXPlayerFillWithGoo& a) { return a.FillWithGooFrom25Check(); });
}

uint32_t zQXPlayerFillWithGoo::anFillWithGooFrom50Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerFillWithGoo>(tran, [](zQXPlayerFillWithGoo& a) { return a.FillWithGooFrom50Check(); });
}

uint32_t zQXPlayerFillWithGoo::anFillWithGooFrom75Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerFillWithGoo>(tran, [](zQXPlayerFillWithGoo& a) { return a.FillWithGooFrom75Check(); });
}

uint32_t zQXPlayerFillWithGoo::anTurnDoneCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerFillWithGoo>(single, [](zQXPlayerFillWithGoo& a) { return a.turnDone; }, true);
}

void zQXPlayerFillWithGoo::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                              Conditional callback, uint16_t priority, float blendTime,
                                              uint32_t flags, uint32_t userFlags, SpecialActions)
{
    // The caller's check, callback, priority and blend apply to this full fill, which starts with
    // the turn state.
    AddActionTransition(table, fromName, "FillWithGooTurn01", anFillWithGooFrom100Check, check, callback, priority,
                        blendTime, flags, userFlags);
    // Top-ups skip the turn and join FillWithGooIn01 part way in, later the more goo was left: 0.3
    // s from 25, about 0.367 s from 50 and 0.4 s from 75. They use the class's own priority and
    // blend, not the caller's.
    const struct
    {
        Conditional entry;
        float destTime;
    } topUps[] = {{anFillWithGooFrom25Check, kFrom25Time},
                  {anFillWithGooFrom50Check, kFrom50Time},
                  {anFillWithGooFrom75Check, kFrom75Time}};
    for (const auto& topUp : topUps)
        xAnimTableNewTransition(table, fromName, "FillWithGooIn01", topUp.entry, nullptr, ActionChange, 0, 0, 0.0f,
                                topUp.destTime, kPriority, 0, kTopUpBlend, nullptr);
}

void zQXPlayerFillWithGoo::AddStates(xAnimTable* table)
{
    // The turn loops because its length depends on the angle to cover; the filling after it plays
    // once.
    AddState(table, "FillWithGooTurn01", kGooLoop, 0, zQXAnimPackageBE);
    AddState(table, "FillWithGooIn01", kGooOnce, 0, zQXAnimPackageBE);
}

void zQXPlayerFillWithGoo::AddInternalTransitions(xAnimTable* table)
{
    // This is the way out of the turn state, so turnDone has to become true in Begin or Move or
    // the hero would keep turning on the spot.
    AddInternal(table, "FillWithGooTurn01", "FillWithGooIn01", anTurnDoneCheck, nullptr, kPriority, kBlend);
}

void zQXPlayerFillWithGoo::AddActionTransitions(xAnimTable* table)
{
    // The pattern does not match FillWithGooTurn01, so these hand-overs apply once the filling
    // animation has begun. Idle and walk use AnimTran_Default and wait for its end, while the
    // springboard passes no flags and need not wait.
    AddInto(table, "FillWithGooIn*", {QX_ACTION_IDLE, QX_ACTION_WALK}, kPriority, kBlend, AnimTran_Default);
    AddInto(table, "FillWithGooIn*", {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddStandardInto(table, "FillWithGooIn*",
                    {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH});
}

void zQXPlayerFillWithGoo::Begin()
{
    zQXPlayer* hero = Hero();
    zQXActionHalt(hero);
    // A turn needs both a goo state and a request from the level. Without them turnDone starts
    // true and the turn state can be left at once; targetVector then keeps its old value, which
    // does no harm as Move rotates only while turnDone is false.
    if (hero->IsInAnyGooState() && hero->FillWithGooShouldTurn)
    {
        targetVector = hero->FillWithGooTurnTarget;
        turnDone = false;
    }
    else
        turnDone = true;
    // The request is dropped even when it was not used, so it cannot turn the hero in a later
    // fill.
    hero->FillWithGooShouldTurn = false;
}

void zQXPlayerFillWithGoo::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    const World::xOGModel* model = hero->Model();
    if (model && frame)
    {
        // With both vectors of unit length, this dot product is the cosine of the angle between
        // the hero's facing and the target.
        const xVec3& at = model->Mat.at;
        const float facing = at.x * targetVector.x + at.y * targetVector.y + at.z * targetVector.z;
        // A cosine of 0.99999 is about a quarter of a degree, close enough to stop without another
        // step.
        if (facing >= kTurnDoneDot)
            turnDone = true;
        if (!turnDone)
        {
            // Rounding can push the dot product slightly past 1, where acos gives NaN, hence the
            // clamp.
            const float remaining = std::acos(std::clamp(facing, -1.0f, 1.0f));
            // The rate is in degrees and the frame angle in radians. At 60 frames a second a step
            // is 720 / 60 = 12 degrees, so a half turn takes about 15 frames.
            float step = kTurnRate * dt * kGooPi / 180.0f;
            if (step >= remaining)
            {
                // The last step is cut to the angle that is left, so the hero lands on the target
                // and does not swing past it.
                step = remaining;
                turnDone = true;
            }
            const xVec3& left = model->Mat.left;
            // The sign of the target along the left axis picks the shorter way round. A target
            // straight behind gives 0 and goes the negative way.
            if (left.x * targetVector.x + left.y * targetVector.y + left.z * targetVector.z <= 0.0f)
                frame->drot.angle -= step;
            else
                frame->drot.angle += step;
            frame->mode |= XENT_FRAME_ROT;
        }
    }
    hero->HandleMovement(scene, dt, frame);
}

// --- Drain goo (26) ---------------------------------------------------------------------

bool zQXPlayerDrainGoo::StartDrainGooCheck()
{
    zQXPlayer* hero = Hero();
    bool drain = hero->gooState == eGoo_DrainingGoo;
    // A drain forced by the level needs no input. Otherwise the hero must be filled and have a
    // playerInput, and the gesture depends on the controller in use.
    if (!drain && hero->IsGooFilled())
    {
        if (zPlayerInput* input = hero->playerInput)
        {
            if (input->IsWiiClassicControllerConnected())
                drain = input->Pressed(zPlayerInputNS::MISCACTION_A, false, true);
            else if (input->IsGamecubeControllerEnabled())
                drain = input->Pressed(zPlayerInputNS::MISCACTION_D, false, true);
            else
            {
                int count = 0;
                const xVec2 swing = input->GetSwing2D(Sext::ePad::ePad_Primary, count);
                // Comparing squared lengths avoids a square root: a swing of (0.4, 0.4) gives 0.32
                // and passes 0.3025, while (0.3, 0.4) gives 0.25 and does not.
                drain = count < kSwingSettled && swing.x * swing.x + swing.y * swing.y >= kSwingSquared;
            }
        }
    }
    // The goo is emptied as the check passes, before the drain animation starts, for the forced
    // and the requested drain alike.
    if (drain)
        hero->SetGooState(eGoo_NoGoo);
    return drain;
}

uint32_t zQXPlayerDrainGoo::anStartDrainGooCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerDrainGoo>(tran, [](zQXPlayerDrainGoo& a) { return a.StartDrainGooCheck(); });
}

void zQXPlayerDrainGoo::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                           Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                           uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "DrainGooIn01", anStartDrainGooCheck, check, callback, priority, blendTime,
                        flags, userFlags);
}

void zQXPlayerDrainGoo::AddStates(xAnimTable* table)
{
    AddState(table, "DrainGooIn01", kGooOnce, 0x20, zQXAnimPackageBE);
}

void zQXPlayerDrainGoo::AddActionTransitions(xAnimTable* table)
{
    // Idle, walk and run wait for the drain animation to finish; the springboard can cut in
    // earlier.
    AddInto(table, "DrainGoo*", {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN}, kPriority, kBlend, AnimTran_Default);
    AddInto(table, "DrainGoo*", {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddStandardInto(table, "DrainGoo*",
                    {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH});
}

void zQXPlayerDrainGoo::Begin()
{
    zQXActionHalt(Hero());
}

void zQXPlayerDrainGoo::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Hero()->HandleMovement(scene, dt, frame);
}

void zQXPlayerDrainGoo::End()
{
    zQXSendGooSpent(Hero());
}

// --- Fluid spray (41) -------------------------------------------------------------------

bool zPlayerFluidSprayQX::SprayCheck(QXGooFilledState level)
{
    // The level has to be equal, not just high enough, so at most one of the four spray checks
    // passes at a time and their order in the table does not matter.
    return Hero()->hoseMode.isSquirting && Hero()->gooState == level;
}

uint32_t zPlayerFluidSprayQX::anSpray100Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerFluidSprayQX>(tran, [](zPlayerFluidSprayQX& a) { return a.SprayCheck(eGoo_FilledWithGoo); });
}

uint32_t zPlayerFluidSprayQX::anSpray75Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerFluidSprayQX>(tran,
                                               [](zPlayerFluidSprayQX& a) { return a.SprayCheck(eGoo_FilledWithGoo75); });
}

uint32_t zPlayerFluidSprayQX::anSpray50Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerFluidSprayQX>(tran,
                                               [](zPlayerFluidSprayQX& a) { return a.SprayCheck(eGoo_FilledWithGoo50); });
}

uint32_t zPlayerFluidSprayQX::anSpray25Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerFluidSprayQX>(tran,
                                               [](zPlayerFluidSprayQX& a) { return a.SprayCheck(eGoo_FilledWithGoo25); });
}

uint32_t zPlayerFluidSprayQX::anSprayEndCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // This tests the hose alone and not the level, so one check serves all four spray states.
    return PlayingAnswers<zPlayerFluidSprayQX>(single,
                                               [](zPlayerFluidSprayQX& a) { return !a.Hero()->hoseMode.isSquirting; });
}

void zPlayerFluidSprayQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                             Conditional callback, uint16_t priority, float blendTime,
                                             uint32_t flags, uint32_t userFlags, SpecialActions)
{
    // One entry per goo level lets a spray begun at half goo start straight in Spray50 without
    // passing through the fuller states.
    const struct
    {
        const char* state;
        Conditional entry;
    } sprays[] = {{"Spray100", anSpray100Check},
                  {"Spray75", anSpray75Check},
                  {"Spray50", anSpray50Check},
                  {"Spray25", anSpray25Check}};
    for (const auto& spray : sprays)
        AddActionTransition(table, fromName, spray.state, spray.entry, check, callback, priority, blendTime, flags,
                            userFlags);
}

void zPlayerFluidSprayQX::AddStates(xAnimTable* table)
{
    for (const char* name : {"Spray100", "Spray75", "Spray50", "Spray25"})
        AddState(table, name, kGooLoop, 0x2000010);
}

void zPlayerFluidSprayQX::AddInternalTransitions(xAnimTable* table)
{
    // Only ever down a level, as the hose drains.
    AddInternal(table, "Spray100", "Spray75", anSpray75Check, nullptr, kPriority, kBlend);
    // Links join neighbouring levels and reuse the entry checks, so each fires when the goo
    // reaches exactly the next level while the hose still squirts.
    AddInternal(table, "Spray75", "Spray50", anSpray50Check, nullptr, kPriority, kBlend);
    AddInternal(table, "Spray50", "Spray25", anSpray25Check, nullptr, kPriority, kBlend);
}

void zPlayerFluidSprayQX::AddActionTransitions(xAnimTable* table)
{
    // Spray states loop, so idle and walk are held back by anSprayEndCheck rather than by the end
    // of an animation. The standard hand-overs below do not carry that check.
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK})
        manager->AddTransitionsTo(id, table, "Spray*", anSprayEndCheck, nullptr, kPriority, kBlend, 0, 0,
                                  DefaultAction);
    AddStandardInto(table, "Spray*",
                    {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
}

void zPlayerFluidSprayQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerFluidSprayQX::End()
{
    // A hit can end the spray while the hose is still squirting; this request keeps it from
    // running on without the action.
    Hero()->hoseMode.shouldStopSquirting = true;
}

// --- Fluid burst (42) -------------------------------------------------------------------

bool zPlayerFluidBurstQX::FluidBurstCheck()
{
    // Written as a negated comparison, this accepts zero and negative time left, and a NaN as
    // well.
    return Hero()->IsGooFilled() && !(Hero()->hoseMode.fluidTimeLeft > 0.0f);
}

uint32_t zPlayerFluidBurstQX::anFluidBurstCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerFluidBurstQX>(tran, [](zPlayerFluidBurstQX& a) { return a.FluidBurstCheck(); });
}

void zPlayerFluidBurstQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                             Conditional callback, uint16_t priority, float blendTime,
                                             uint32_t flags, uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Burst01", anFluidBurstCheck, check, callback, priority, blendTime, flags,
                        userFlags);
}

void zPlayerFluidBurstQX::AddStates(xAnimTable* table)
{
    AddState(table, "Burst01", kGooOnce, 0x20, zQXAnimPackageBE);
}

void zPlayerFluidBurstQX::AddInternalTransitions(xAnimTable* table)
{
    AddInto(table, "Burst01", {QX_ACTION_IDLE}, kPriority, kBlend, AnimTran_Default);
}

void zPlayerFluidBurstQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerFluidBurstQX::Begin()
{
    zQXPlayer* hero = Hero();
    // Emptying the goo here makes FluidBurstCheck fail from now on, so the burst cannot be entered
    // again until the hero is refilled.
    hero->SetGooState(eGoo_NoGoo);
    hero->hoseMode.fluidTimeLeft = 0.0f;
    zQXFluidExplosion(hero, radius, damage, awayKnockback, upKnockback);
}

void zPlayerFluidBurstQX::End()
{
    zQXSendGooSpent(Hero());
}
