// The common actions' base: its shared checks, state and transition helpers
// and the normal transitions back to the ground.
#include "Game/Players/zCommonPlayerAction.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Game/Players/zPlayerGroundActions.h"

// Supplies player actions with a per-frame push, the ground and control tests that gate animation
// transitions, and shorthand for building states and transitions. The static checks take the
// action from the transition's destination state, refuse a null or disabled one, then ask its
// member check, so the answer concerns the action being entered and not the one playing. The
// member checks use the player unguarded, so it must be set by then; the push and the model
// lookups accept a null player. Pushes add to dpos, so several in one frame sum.
void zCommonPlayerAction::ApplyBasicPhysics(const xVec3& v)
{
    if (!player || !player->frame)
        return;
    player->frame->mode |= XENT_FRAME_DPOS;
    player->frame->dpos += v;
}

// --- Shared checks --------------------------------------------------------------------

bool zCommonPlayerAction::JumpLandCheck()
{
    zCommonPlayer* p = Player();
    // The velocity limit keeps a jump that still has floor contact from counting as a landing:
    // rising at 5.0 fails, resting at 0.0 or falling passes.
    return (p->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) && !(p->zPlayerFlags & 0x2000) && p->frame &&
           p->frame->vel.y <= 0.01f;
}

bool zCommonPlayerAction::FallCheck()
{
    zCommonPlayer* p = Player();
    // The delay lets brief losses of contact pass: 0.10 s off the floor is not yet a fall, 0.20 s
    // is.
    return !(p->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) && p->fallingTime > 0.15f;
}

bool zCommonPlayerAction::HasControl()
{
    // Control-off bits do not hold back an AI-driven player.
    return player->controlOff == 0 || player->IsAI();
}

namespace {

// The slip action makes the player slip: no walk or run then.
bool SlipActive(zPlayerActionManager* manager)
{
    // A manager without a slip action, or with another type under that id, gives null, which
    // counts as not slipping.
    auto* slip = manager ? dynamic_cast<zPlayerSlip*>(manager->GetAction(PLAYER_ACTION_SLIP)) : nullptr;
    return slip && slip->slipping != 0;
}

} // namespace

bool zCommonPlayerAction::WalkCheck()
{
    // Walk needs class 1 and run class 2, so the two never pass together, and class 0 fails both.
    return HasControl() && Player()->speed == 1 && !SlipActive(manager);
}

bool zCommonPlayerAction::RunCheck()
{
    return HasControl() && Player()->speed == 2 && !SlipActive(manager);
}

bool zCommonPlayerAction::MoveCheck()
{
    return HasControl() && (WalkCheck() || RunCheck());
}

uint32_t zCommonPlayerAction::anMoveCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* action = EnteredAction<zCommonPlayerAction>(tran);
    // EnteredAction casts the state's CallbackData straight to zPlayerAction, so a state entered
    // through these checks must carry such an action there, or null, which refuses the transition.
    return action && action->MoveCheck();
}

uint32_t zCommonPlayerAction::anWalkCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* action = EnteredAction<zCommonPlayerAction>(tran);
    return action && action->WalkCheck();
}

uint32_t zCommonPlayerAction::anRunCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* action = EnteredAction<zCommonPlayerAction>(tran);
    return action && action->RunCheck();
}

uint32_t zCommonPlayerAction::anLandCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* action = EnteredAction<zCommonPlayerAction>(tran);
    return action && action->LandCheck();
}

uint32_t zCommonPlayerAction::anFallCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* action = EnteredAction<zCommonPlayerAction>(tran);
    return action && action->FallCheck();
}

xVec3 zCommonPlayerAction::ModelPosition() const
{
    const World::xOGModel* model = player ? player->Model() : nullptr;
    // A caller cannot tell a missing model from one standing at the origin.
    return model ? model->Mat.pos : xVec3{};
}

xAnimSingle* zCommonPlayerAction::FirstLayer() const
{
    World::xOGModel* model = player ? player->Model() : nullptr;
    // NumSingle is tested first because Single[0] is no valid layer when the count is 0.
    return model && model->Anim && model->Anim->NumSingle ? &model->Anim->Single[0] : nullptr;
}

// --- Building -------------------------------------------------------------------------

xAnimState* zCommonPlayerAction::AddState(xAnimTable* table, const char* name, uint32_t flags, uint32_t userFlags,
                                          StateCB beforeEnter)
{
    return NewState(table, name, flags, userFlags, 1.0f, nullptr, nullptr, 0.0f, nullptr, beforeEnter, nullptr,
                    nullptr, nullptr, 0);
}

void zCommonPlayerAction::AddStates(xAnimTable* table, const char* name, int count, uint32_t flags,
                                    uint32_t userFlags, StateCB beforeEnter)
{
    NewStateMany(table, name, count, flags, userFlags, 1.0f, nullptr, nullptr, 0.0f, nullptr, beforeEnter, nullptr,
                 nullptr, nullptr, 0);
}

xAnimTransition* zCommonPlayerAction::AddInternal(xAnimTable* table, const char* source, const char* destination,
                                                  Conditional exitCheck, Conditional callback, uint16_t priority,
                                                  float blendTime, uint32_t flags)
{
    // Flags come before priority in this call but after it in AddInternal; both are integers, so a
    // swap would still compile.
    return xAnimTableNewTransition(table, source, destination, nullptr, exitCheck, callback, flags, 0, 0.0f, 0.0f,
                                   priority, 0, blendTime, nullptr);
}

void zCommonPlayerAction::AddStandardInto(xAnimTable* table, const char* fromName, std::initializer_list<uint32_t> ids)
{
    for (uint32_t id : ids)
        manager->AddStandardTransitionsTo(id, table, fromName);
}

void zCommonPlayerAction::AddInto(xAnimTable* table, const char* fromName, std::initializer_list<uint32_t> ids,
                                  uint16_t priority, float blendTime, uint32_t flags, SpecialActions special)
{
    // The two nulls sit where the normal transitions below pass their conditional and callback, so
    // no replacement check is handed on.
    for (uint32_t id : ids)
        manager->AddTransitionsTo(id, table, fromName, nullptr, nullptr, priority, blendTime, flags, 0, special);
}

void zCommonPlayerActionsNormalTransitions(zPlayerActionManager* manager, xAnimTable* table, const char* fromName,
                                           zPlayerAction::Conditional conditional, zPlayerAction::Conditional callback,
                                           uint16_t priority, uint32_t flags, uint32_t userFlags, float blendTime)
{
    // All three destinations get the same conditional, so one that must tell them apart has to
    // look at the transition's destination, as the static checks above do. The default bit is
    // added to the caller's flags: 0x1 becomes 0x11.
    for (uint32_t id : {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN})
        manager->AddTransitionsTo(id, table, fromName, conditional, callback, priority, blendTime,
                                  flags | AnimTran_Default, userFlags, zPlayerAction::DefaultAction);
}
