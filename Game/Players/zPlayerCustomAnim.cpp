// The custom-animation action: stored sequences of one-shot and looping
// animations played through two pairs of states.
#include "Game/Players/zPlayerCustomAnim.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Schema/Sext/Control.h"

namespace {

constexpr uint32_t kCustomAnimDone = 0x4F53236B;

// A check of the playing custom action; when it passes, the entry's blend
// goes on the transition.
template <class Check>
uint32_t CustomCheck(xAnimTransition* tran, xAnimSingle* single, Check check)
{
    // Only the action that is playing is asked, so these checks suit transitions out of custom
    // states; the entries use EnteredAction instead.
    auto* custom = zCommonPlayerAction::PlayingAction<zPlayerCustomAnim>(single);
    if (!custom || !check(*custom))
        return 0;
    // Replaces the blend given when the table was built. It has to happen in the check, while
    // blend still belongs to the entry about to be entered: anNewStateCB then prepares the one
    // after and may overwrite it.
    custom->SetBlend(tran);
    return 1;
}

// The Def checks leave out startNewState because they sit on the default transitions, where a
// one-shot gives way to the next entry without being asked. Their counterparts below require the
// flag, so that PlayNext can move on earlier.
uint32_t anTranToTranDefCheck(xAnimTransition* t, xAnimSingle* s, void*)
{
    return CustomCheck(t, s, [](zPlayerCustomAnim& c) { return !c.IsLastEntry() && !c.looping; });
}
// Buffer is the value after SetAnim has flipped it, so it names the state not just loaded. An
// entry loaded into loopStates[0], "CustomLoop01", leaves loopBackBuffer at 1; that is why the
// transitions to "CustomLoop01" use 1 and those to "CustomLoop02" use 0.
template <uint32_t Buffer>
uint32_t anTranToLoopDefCheck(xAnimTransition* t, xAnimSingle* s, void*)
{
    return CustomCheck(t, s, [](zPlayerCustomAnim& c) {
        return !c.IsLastEntry() && c.looping && c.loopBackBuffer == Buffer;
    });
}
uint32_t anTranToTranCheck(xAnimTransition* t, xAnimSingle* s, void*)
{
    return CustomCheck(t, s, [](zPlayerCustomAnim& c) { return !c.IsLastEntry() && c.startNewState && !c.looping; });
}
template <uint32_t Buffer>
uint32_t anTranToLoopCheck(xAnimTransition* t, xAnimSingle* s, void*)
{
    return CustomCheck(t, s, [](zPlayerCustomAnim& c) {
        return !c.IsLastEntry() && c.startNewState && c.looping && c.loopBackBuffer == Buffer;
    });
}
// No buffer test is needed between two loops: they take turns, so the prepared loop lies in the
// state that is not playing.
uint32_t anLoopToLoopCheck(xAnimTransition* t, xAnimSingle* s, void*)
{
    return CustomCheck(t, s, [](zPlayerCustomAnim& c) { return !c.IsLastEntry() && c.startNewState && c.looping; });
}
// Same rule as for the loops: a tranBackBuffer of 1 means that "CustomTran01" was loaded last.
template <uint32_t Buffer>
uint32_t anLoopToTranCheck(xAnimTransition* t, xAnimSingle* s, void*)
{
    return CustomCheck(t, s, [](zPlayerCustomAnim& c) {
        return !c.IsLastEntry() && c.startNewState && !c.looping && c.tranBackBuffer == Buffer;
    });
}
// Ends a sequence whose playing entry has none after it. It is used on the one-shot states only; a
// loop leaves through anStopCheck.
uint32_t anStopDefCheck(xAnimTransition* t, xAnimSingle* s, void*)
{
    return CustomCheck(t, s, [](zPlayerCustomAnim& c) { return c.IsEnabled() && c.IsLastEntry(); });
}
uint32_t anStopCheck(xAnimTransition* t, xAnimSingle* s, void*)
{
    return CustomCheck(t, s, [](zPlayerCustomAnim& c) { return c.IsEnabled() && c.stop; });
}

// Entries into the action: the destination's action enabled.
uint32_t anStartTranCheck(xAnimTransition* t, xAnimSingle*, void*)
{
    // Of the two entry checks only the one matching the prepared entry's kind can pass, and
    // neither does before StartSequence has raised startNewState.
    auto* custom = zCommonPlayerAction::EnteredAction<zPlayerCustomAnim>(t);
    if (!custom || !custom->startNewState || custom->looping)
        return 0;
    custom->SetBlend(t);
    return 1;
}
uint32_t anStartLoopCheck(xAnimTransition* t, xAnimSingle*, void*)
{
    auto* custom = zCommonPlayerAction::EnteredAction<zPlayerCustomAnim>(t);
    if (!custom || !custom->startNewState || !custom->looping)
        return 0;
    custom->SetBlend(t);
    return 1;
}

// Moves on to the entered entry; the action stays current.
uint32_t anNewStateCB(xAnimTransition*, xAnimSingle* single, void*)
{
    // SetNextState also lowers startNewState, so one request moves the sequence on by one entry.
    if (auto* custom = zCommonPlayerAction::PlayingAction<zPlayerCustomAnim>(single))
        custom->SetNextState();
    return 0;
}

// Gives null both without a sequence and past its end, so callers have a single case to test.
const Sext::PlayerAnimSeq::Entry* EntryAt(const Sext::PlayerAnimSeq* seq, uint32_t index)
{
    return seq && index < seq->Entries.size() ? &seq->Entries[index] : nullptr;
}

} // namespace

// Two states of each kind let the next entry be loaded into one while the other still plays.
// Loading into the playing state would replace the animation to blend from.
void zPlayerCustomAnim::AddStates(xAnimTable* table)
{
    AddState(table, "CustomTran01", AnimState_EndTransition, 0);
    AddState(table, "CustomTran02", AnimState_EndTransition, 0);
    AddState(table, "CustomLoop01", AnimState_EndLoop, 0);
    AddState(table, "CustomLoop02", AnimState_EndLoop, 0);
}

void zPlayerCustomAnim::AddInternalTransitions(xAnimTable* table)
{
    constexpr uint16_t kDefaultPriority = 1010;
    // The first four transitions are the defaults out of the one-shots; the eight after them wait
    // for startNewState. The loops have no default here: they go on until their time runs out,
    // PlayNext is called or the sequence stops.
    AddInternal(table, "CustomTran01", "CustomTran02", anTranToTranDefCheck, anNewStateCB, kDefaultPriority, kBlend,
                AnimTran_Default);
    AddInternal(table, "CustomTran02", "CustomTran01", anTranToTranDefCheck, anNewStateCB, kDefaultPriority, kBlend,
                AnimTran_Default);
    AddInternal(table, "CustomTran#", "CustomLoop01", anTranToLoopDefCheck<1>, anNewStateCB, kDefaultPriority, kBlend,
                AnimTran_Default);
    AddInternal(table, "CustomTran#", "CustomLoop02", anTranToLoopDefCheck<0>, anNewStateCB, kDefaultPriority, kBlend,
                AnimTran_Default);

    AddInternal(table, "CustomTran01", "CustomTran02", anTranToTranCheck, anNewStateCB, kPriority, kBlend);
    AddInternal(table, "CustomTran02", "CustomTran01", anTranToTranCheck, anNewStateCB, kPriority, kBlend);
    AddInternal(table, "CustomTran#", "CustomLoop01", anTranToLoopCheck<1>, anNewStateCB, kPriority, kBlend);
    AddInternal(table, "CustomTran#", "CustomLoop02", anTranToLoopCheck<0>, anNewStateCB, kPriority, kBlend);
    AddInternal(table, "CustomLoop01", "CustomLoop02", anLoopToLoopCheck, anNewStateCB, kPriority, kBlend);
    AddInternal(table, "CustomLoop02", "CustomLoop01", anLoopToLoopCheck, anNewStateCB, kPriority, kBlend);
    AddInternal(table, "CustomLoop#", "CustomTran01", anLoopToTranCheck<1>, anNewStateCB, kPriority, kBlend);
    AddInternal(table, "CustomLoop#", "CustomTran02", anLoopToTranCheck<0>, anNewStateCB, kPriority, kBlend);
}

void zPlayerCustomAnim::AddActionTransitions(xAnimTable* table)
{
    AddActionTransition(table, "CustomTran#", "Idle01", nullptr, anStopDefCheck, nullptr, kPriority, 0.0f,
                        AnimTran_Default, 0);
    AddActionTransition(table, "Custom*", "Idle01", nullptr, anStopCheck, nullptr, kPriority, 0.0f, 0, 0);
}

void zPlayerCustomAnim::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                           Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                           uint32_t userFlags, SpecialActions)
{
    // Entry leads to the first state of each kind, which holds the right animation because Reset
    // puts both back buffers to 0.
    AddActionTransition(table, fromName, "CustomTran01", anStartTranCheck, conditional, callback, priority, blendTime,
                        flags, userFlags);
    AddActionTransition(table, fromName, "CustomLoop01", anStartLoopCheck, conditional, callback, priority, blendTime,
                        flags, userFlags);
}

void zPlayerCustomAnim::Setup()
{
    // Without a player or a table all four pointers become null, which StartSequence takes as a
    // reason to look them up again and then to refuse.
    xAnimTable* table = player ? player->playerAnimTable : nullptr;
    tranStates[0] = table ? xAnimTableGetState(table, "CustomTran01") : nullptr;
    tranStates[1] = table ? xAnimTableGetState(table, "CustomTran02") : nullptr;
    loopStates[0] = table ? xAnimTableGetState(table, "CustomLoop01") : nullptr;
    loopStates[1] = table ? xAnimTableGetState(table, "CustomLoop02") : nullptr;
}

// The back buffers must return to 0, as the action is entered through the states numbered 01.
// nextEntry, looping and blend are left alone here; StartSequence and SetAnim set them for the
// next sequence.
void zPlayerCustomAnim::Reset()
{
    currSeq = nullptr;
    startNewState = stop = false;
    tranBackBuffer = loopBackBuffer = 0;
    loopTime = 0.0f;
}

void zPlayerCustomAnim::StartSequence(uint64_t id)
{
    // Without its four states there is nowhere to play a sequence.
    if (!tranStates[0] || !tranStates[1] || !loopStates[0] || !loopStates[1])
        Setup();
    const World::EntityManager* assets = World::GetEntityManager();
    const auto* seq =
        assets ? static_cast<const Sext::PlayerAnimSeq*>(assets->FindAssetOfType(id, kTypePlayerAnimSeq)) : nullptr;
    // A refused request returns before currSeq changes, so a sequence already running goes on.
    if (!seq || seq->Entries.size() == 0 || !tranStates[0] || !tranStates[1] || !loopStates[0] || !loopStates[1])
        return;
    currSeq = seq;
    nextEntry = 0;
    // SetAnim reads currSeq and nextEntry, so both are set before it. startNewState comes last and
    // opens the entry checks.
    SetAnim();
    startNewState = true;
}

// Only raises a flag; the change happens when a transition check next sees it. With LoopSeq
// nextEntry wraps round, so a playing sequence moves on here instead of stopping.
void zPlayerCustomAnim::PlayNext()
{
    if (!currSeq)
        return;
    if (IsLastEntry())
        stop = true;
    else
        startNewState = true;
}

bool zPlayerCustomAnim::IsLastEntry() const
{
    // nextEntry is the prepared entry, one ahead of the playing one. With three entries it is 3
    // while the third plays, and the result is true. Having no sequence counts as the end as well.
    return !currSeq || nextEntry >= currSeq->Entries.size();
}

void zPlayerCustomAnim::SetAnim()
{
    const Sext::PlayerAnimSeq::Entry* entry = EntryAt(currSeq, nextEntry);
    void* animation = entry ? GetAnimationData(entry->Animation.Get()) : nullptr;
    if (!animation)
        return;
    looping = entry->PlayOnce == 0;
    blend = entry->BlendTime;
    xAnimState* state;
    if (looping)
    {
        state = loopStates[loopBackBuffer];
        // Flipped as soon as a state is chosen, so the next entry of this kind takes the other
        // one. The transition checks rely on the flipped value.
        loopBackBuffer ^= 1;
    }
    else
    {
        state = tranStates[tranBackBuffer];
        tranBackBuffer ^= 1;
    }
    if (!state)
        return;
    xAnimSetRawData(state, animation, 0);
    state->Speed = entry->Speed;
}

void zPlayerCustomAnim::SetNextState()
{
    startNewState = false;
    const Sext::PlayerAnimSeq::Entry* entry = EntryAt(currSeq, nextEntry);
    // Read before nextEntry moves and before SetAnim changes looping, since both still describe
    // the entry being entered. A loop time of 0 means no limit, as Update counts only values above
    // 0.
    loopTime = looping && entry ? entry->LoopTime.get() : 0.0f;
    nextEntry += 1;
    // On entering the last of three entries nextEntry goes from 2 to 3; LoopSeq turns it into 0
    // and the first entry is prepared again. Without LoopSeq it stays at 3 and nothing more is
    // loaded.
    if (IsLastEntry() && currSeq && currSeq->Options.LoopSeq)
        nextEntry = 0;
    if (!IsLastEntry())
        SetAnim();
}

void zPlayerCustomAnim::SetBlend(xAnimTransition* tran) const
{
    // The transition holds the reciprocal: a blend of 0.25 s gives 4 and a negative one 1 / 0.15,
    // about 6.67. Zero is handled apart to avoid a division by zero.
    if (blend < 0.0f)
        tran->BlendRecip = 1.0f / kDefaultBlend;
    else if (blend == 0.0f)
        tran->BlendRecip = 0.0f;
    else
        tran->BlendRecip = 1.0f / blend;
}

// Calls SetNextState itself, because the transitions into the action do not carry anNewStateCB.
// The velocity is cleared and the vertical motion taken over, so the player does not drift or fall
// from earlier movement; End puts both flags back.
void zPlayerCustomAnim::Begin()
{
    aiState = player->IsAI();
    player->zPlayerFlags = (player->zPlayerFlags & ~PLAYER_FLAG_ENABLED) | PLAYER_FLAG_OWN_VERTICAL_MOTION;
    if (player->frame)
        player->frame->vel = 0.0f;
    SetNextState();
}

void zPlayerCustomAnim::Update(float dt)
{
    player->DefaultUpdate(dt);
    if (loopTime > 0.0f)
    {
        // The test above lets the end be seen just once: 0.5 s with steps of 0.2 s gives 0.3, 0.1
        // and -0.1, and the third step raises the flag. After that the value is no longer above 0.
        loopTime -= dt;
        if (loopTime <= 0.0f)
        {
            if (!IsLastEntry())
                startNewState = true;
            else
                stop = true;
        }
    }
    if (player->IsAI() != aiState)
        stop = true; // a change between human and AI control ends the sequence
}

void zPlayerCustomAnim::Move(xScene* scene, float dt, xEntFrame* frame)
{
    // There is no HandleControl here, unlike in the jump, so this action does not steer the player
    // from input.
    Player()->HandleMovement(scene, dt, frame);
}

void zPlayerCustomAnim::End()
{
    Reset();
    player->zPlayerFlags = (player->zPlayerFlags | PLAYER_FLAG_ENABLED) & ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    // Sent last, after Reset: a receiver that starts another sequence in answer would otherwise
    // have it wiped at once.
    zEntEvent(nullptr, 0, player, kCustomAnimDone, nullptr, 0, FE_NO);
}
