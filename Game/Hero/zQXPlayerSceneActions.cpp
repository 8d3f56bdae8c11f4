// The hero's celebration, single custom animation and cheat actions.
#include "Game/Hero/zQXPlayerSceneActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Hero/zQXPlayer.h"

namespace {

constexpr uint32_t kOwnFlags = 0x20; // user flags of the celebration and custom states
// Far above the 1010 of the slam's entries and close to the top of the 16-bit range (65535), so
// the cheat's entry outranks the ordinary transitions of the state the hero is in.
constexpr uint16_t kCheatPriority = 64000;
// One below the 1000 of the power-up exits, so a power-up exit whose checks pass is taken before a
// ground action.
constexpr uint16_t kCheatGroundPriority = 999;

} // namespace

// --- Celebration (43) -------------------------------------------------------------------

bool zPlayerCelebrationQX::CelebrationCheck(xAnimTransition* tran, xAnimSingle* single)
{
    // Only reads the request. A celebration asked for in mid-air fails on the floor test and keeps
    // waiting, because the flag is cleared in Begin and not here.
    return DefaultStateCheck(tran, single) && Hero()->IsFloorColliding() && Hero()->performCelebration;
}

uint32_t zPlayerCelebrationQX::anCelebrationCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    // The guard runs before the action is entered, so the action is looked up from the transition
    // and not from the animation being played.
    return EnteredAnswers<zPlayerCelebrationQX>(
        tran, [&](zPlayerCelebrationQX& a) { return a.CelebrationCheck(tran, single); });
}

void zPlayerCelebrationQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                              Conditional callback, uint16_t priority, float blendTime,
                                              uint32_t flags, uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Celebration01", anCelebrationCheck, check, callback, priority, blendTime,
                        flags, userFlags);
}

void zPlayerCelebrationQX::AddStates(xAnimTable* table)
{
    // The state plays once and ends through a transition; the AnimTran_Default exits below provide
    // it.
    AddState(table, "Celebration01", AnimState_EndTransition, kOwnFlags);
}

void zPlayerCelebrationQX::AddActionTransitions(xAnimTable* table)
{
    AddInto(table, "Celebration*", {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN}, kPriority, kBlend,
            AnimTran_Default);
}

void zPlayerCelebrationQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    // HandleControl is not called, unlike in the slam landing's Move, so the stick does not steer
    // the hero during the cheer.
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerCelebrationQX::Begin()
{
    // Cleared on entry because a guard may be evaluated without its transition being taken. Left
    // set, it would let CelebrationCheck pass again as soon as the hero is back in a state that
    // leads here.
    Hero()->performCelebration = false;
}

// --- Single custom animation (44) -------------------------------------------------------

uint32_t zPlayerSingleCustomAnimQX::anStartAnimationCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerSingleCustomAnimQX>(tran,
                                                     [](zPlayerSingleCustomAnimQX& a) { return a.startAnimation; });
}

uint32_t zPlayerSingleCustomAnimQX::anEarlyStopCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // The stop concerns the animation now running, so the action is found through the playing
    // single, not through the transition's target.
    return PlayingAnswers<zPlayerSingleCustomAnimQX>(single,
                                                     [](zPlayerSingleCustomAnimQX& a) { return a.stopAnimation; });
}

uint32_t zPlayerSingleCustomAnimQX::anStartNewCustomAnimCB(xAnimTransition*, xAnimSingle* single, void*)
{
    // The switches between the two custom states carry this callback where the exits carry
    // ActionChange, so the waiting request is used up here. If it stayed set, the guard of the
    // opposite switch would pass at once and the two states would keep swapping. nextState needs
    // no change, since Loaded has already moved it on.
    if (zPlayerSingleCustomAnimQX* custom = PlayingAction<zPlayerSingleCustomAnimQX>(single))
        custom->startAnimation = false;
    return 0;
}

void zPlayerSingleCustomAnimQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                                   Conditional callback, uint16_t priority, float blendTime,
                                                   uint32_t flags, uint32_t userFlags, SpecialActions)
{
    // Entry from outside is into the first state whatever was played before, so the first request
    // must have been loaded into aState[0]. Reset puts nextState back to 0 for this reason.
    AddActionTransition(table, fromName, "SingleCustom01", anStartAnimationCheck, check, callback, priority,
                        blendTime, flags, userFlags);
}

void zPlayerSingleCustomAnimQX::AddStates(xAnimTable* table)
{
    // The pointers are kept so that a request can replace a state's data at run time. Index 0 must
    // be "SingleCustom01", the state the action is entered by.
    aState[0] = AddState(table, "SingleCustom01", AnimState_EndTransition, kOwnFlags);
    aState[1] = AddState(table, "SingleCustom02", AnimState_EndTransition, kOwnFlags);
}

void zPlayerSingleCustomAnimQX::AddActionTransitions(xAnimTable* table)
{
    // Straight into the idle's first state: no check of the idle applies.
    AddActionTransition(table, "SingleCustom*", "Idle01", nullptr, nullptr, ActionChange, kPriority, kBlend,
                        AnimTran_Default, 0);
    // Flags 0 instead of AnimTran_Default: this exit depends on the stop request and does not wait
    // for the animation's end.
    AddActionTransition(table, "SingleCustom*", "Idle01", nullptr, anEarlyStopCheck, ActionChange, kPriority, kBlend,
                        0, 0);
    // Registered after the stop, so a stop and a new request together stop.
    AddInternal(table, "SingleCustom01", "SingleCustom02", anStartAnimationCheck, anStartNewCustomAnimCB, kPriority,
                kBlend);
    // The way back, which lets requests follow one another without limit. The first loads state 0
    // and plays 01, the second loads state 1 and moves to 02, the third loads state 0 again while
    // 02 is playing.
    AddInternal(table, "SingleCustom02", "SingleCustom01", anStartAnimationCheck, anStartNewCustomAnimCB, kPriority,
                kBlend);
}

void zPlayerSingleCustomAnimQX::Reset()
{
    startAnimation = false;
    nextState = 0;
}

void zPlayerSingleCustomAnimQX::Begin()
{
    // The request that led here is now being played; left set, it would trigger the switch to the
    // other state, which holds no new animation.
    startAnimation = false;
    // A stop asked for before this entry must not cut off the animation that is just starting.
    stopAnimation = false;
    // End sets only the enabled bit again. The vertical motion bit stays clear, as this action
    // does not drive the vertical speed itself.
    player->zPlayerFlags &= ~(PLAYER_FLAG_ENABLED | PLAYER_FLAG_OWN_VERTICAL_MOTION);
    if (player->frame)
        player->frame->vel = 0.0f;
}

void zPlayerSingleCustomAnimQX::End()
{
    // Also drops a request still waiting when the action is left, and makes state 0 the next to be
    // loaded, to match the entry through "SingleCustom01".
    Reset();
    player->zPlayerFlags |= PLAYER_FLAG_ENABLED;
}

void zPlayerSingleCustomAnimQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerSingleCustomAnimQX::Loaded()
{
    startAnimation = true;
    // Flips 0 to 1 and 1 to 0. Call this only after the state's data is written, because the
    // callers pick their state with the old value.
    nextState = static_cast<uint8_t>(1 - nextState);
}

void zPlayerSingleCustomAnimQX::PlayAnim(uint64_t animationId)
{
    // Only an animation asset: any other asset of the id would be read as one.
    void* data = GetAnimationData(animationId);
    // The mask keeps the index inside the two entries. The pointer is null until AddStates has
    // run, in which case the request is ignored.
    xAnimState* state = aState[nextState & 1];
    if (!data || !state)
        return;
    xAnimSetRawData(state, data, 0);
    // A loose animation brings no effects or sounds, and the state may still hold those of a
    // package entry it played earlier, so both are cleared.
    xAnimSetVFX(state, nullptr, 0);
    xAnimSetSound(state, nullptr);
    Loaded();
}

void zPlayerSingleCustomAnimQX::PlayAnimFromAnimPackage(uint64_t packageId, uint32_t index)
{
    const World::EntityManager* manager = World::GetEntityManager();
    // An id of 0 or a missing manager gives no handle, and the request then ends at the test below
    // with the state untouched.
    const World::EntityHandleBase* handle = packageId && manager ? manager->FindHandle(packageId) : nullptr;
    // The cast gives null when the entity is of another type, so an id that names something else
    // counts as no package.
    auto* package = handle ? dynamic_cast<zAnimPackage*>(handle->entity) : nullptr;
    xAnimState* state = aState[nextState & 1];
    // The entry must be in the package and be the hero's.
    const int who = player->eName;
    // The order matters: the package is tested before its count is read, and the index before the
    // entry is. With 3 entries, index 2 is the last accepted and index 3 is refused.
    if (!package || !state || index >= package->entryCount || package->entries[index].characterName != who)
        return;
    if (void* raw = package->GetRawDataByIndex(who, index, -1))
        xAnimSetRawData(state, raw, 0);
    xAnimVFX_Effect* effects = nullptr;
    uint32_t effectCount = 0;
    // A result of 0 means no effects. Passing null and 0 on to xAnimSetVFX then removes those left
    // from the state's previous animation; the sounds below are treated alike.
    if (package->GetVFXDataByIndex(who, index, &effects, &effectCount) == 0)
    {
        effects = nullptr;
        effectCount = 0;
    }
    xAnimSetVFX(state, effects, effectCount);
    xAnimSoundEffect* sounds = nullptr;
    if (package->GetSoundDataByIndex(who, index, &sounds) == 0)
        sounds = nullptr;
    xAnimSetSound(state, sounds);
    Loaded();
}

// --- Cheat (17) -------------------------------------------------------------------------

void zPlayerCheatQX::AddStates(xAnimTable* table)
{
    // The pose loops, so it has no end of its own and is left only through the guarded transitions
    // below.
    AddState(table, "Cheat01", AnimState_EndLoop, 0x2, zQXAnimPackageBE);
}

void zPlayerCheatQX::AddActionTransitions(xAnimTable* table)
{
    AddActionTransition(table, "*", "Cheat01", anCheatBeginCheck, nullptr, ActionChange, kCheatPriority, 0.0f, 0, 0);
    // These exits and the ground ones below share one guard, so once the cheat ends the targets'
    // own checks and the two priorities decide where the hero goes.
    for (uint32_t id : {QX_ACTION_SPIN_POWERUP_ATTACK, QX_ACTION_HAMMER_POWERUP_ATTACK, QX_ACTION_PUCK_POWERUP_ATTACK,
                        QX_ACTION_LOSE_POWERUP})
        manager->AddTransitionsTo(id, table, "Cheat01", anCheatEndCheck, nullptr, kPriority, 0.0f, 0, 0,
                                  DefaultAction);
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_RUN, QX_ACTION_WALK})
        manager->AddTransitionsTo(id, table, "Cheat01", anCheatEndCheck, nullptr, kCheatGroundPriority, 0.0f, 0, 0,
                                  DefaultAction);
}
