// The hero's springboard and ledge actions.
#include "Game/Hero/zQXPlayerSpringboardActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zInteractionManager.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpRigidBody.h"

#include <algorithm>

namespace {

constexpr uint32_t kSpringboardFlags = 0x4;           // user flag of the springboard states
// Same value as kSpringboardFlags but a different set of bits: that one goes on animation states,
// this one belongs to the player's flags. The two are not interchangeable.
constexpr uint32_t kControlStep = 0x4; // zPlayerFlags bit the springboard's move clears
constexpr uint32_t kLedgeFlags = 0x40A0;   // user flags of the climb

} // namespace

// --- Springboard (24) -------------------------------------------------------------------

bool zPlayerSpringboardQX::QXSpringboardCheck()
{
    zQXPlayer* hero = Hero();
    // The link names the springboard the hero is on; without one there is nothing to launch from.
    if (hero->ignoreInputThisFrame || !hero->trampolineLink)
        return false;
    // This guard has a side effect: passing it empties the goo, before the action's Begin runs. It
    // comes after both refusals, so a hero without a springboard keeps its goo.
    hero->SetGooState(eGoo_NoGoo);
    return true;
}

bool zPlayerSpringboardQX::QXSpringboardDoubleJumpCheck()
{
    // The double jump opens only once the rise has slowed to the limit, which itself counts, so it
    // cannot cut off the strong first part of the launch. Without a frame the answer is no.
    return player->frame && player->frame->vel.y <= kDoubleJumpMaxRise;
}

bool zPlayerSpringboardQX::TouchesBodyOf(const xBase* object) const
{
    const hkpCharacterProxy* proxy = player->characterController.GetCharacterProxy();
    if (!proxy || !object)
        return false;
    // The manifold is the proxy's list of current contacts. When it is empty, any_of gives false,
    // so a hero in mid-air touches nothing.
    const hkArray<hkpRootCdPoint>& manifold = proxy->getManifold();
    return std::any_of(manifold.begin(), manifold.end(), [object](const hkpRootCdPoint& point) {
        const hkpRigidBody* body = hkGetRigidBody(point.m_rootCollidableB);
        // A contact may belong to a collidable that is not a rigid body, so the body is tested
        // before its owner is looked up.
        return body && xBaseFromHavok(body) == object;
    });
}

uint32_t zPlayerSpringboardQX::anQXSpringboardCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerSpringboardQX>(tran, [](zPlayerSpringboardQX& a) { return a.QXSpringboardCheck(); });
}

uint32_t zPlayerSpringboardQX::anQXSpringboardDoubleJumpCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zPlayerSpringboardQX>(
        single, [](zPlayerSpringboardQX& a) { return a.QXSpringboardDoubleJumpCheck(); }, true);
}

void zPlayerSpringboardQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                              Conditional callback, uint16_t, float, uint32_t, uint32_t,
                                              SpecialActions)
{
    // Uses the action's own priority, blend time and flags; those passed by the caller are
    // ignored, unlike in the ledge's version.
    AddActionTransition(table, fromName, "SprBoStartIdle01", anQXSpringboardCheck, check, callback, kPriority, kBlend,
                        0, 0);
}

void zPlayerSpringboardQX::AddStates(xAnimTable* table)
{
    AddState(table, "SprBoStartIdle01", AnimState_EndTransition, kSpringboardFlags, zQXAnimPackageBE);
    // Kept for the loaded sets that have it; no transition leads into it.
    AddState(table, "SprBoStartMoving01", AnimState_EndTransition, kSpringboardFlags, zQXAnimPackageBE);
}

void zPlayerSpringboardQX::AddActionTransitions(xAnimTable* table)
{
    // Each start state has its matching fall and landing, so these pairs name their target states
    // directly. The first two rows are the default way out when the start animation ends; the last
    // two need the landing guard and can cut it short.
    const struct
    {
        const char* from;
        const char* to;
        Conditional entry;
        uint32_t flags;
    } direct[] = {
        {"SprBoStartIdle01", "FallSprBoIdle01", nullptr, AnimTran_Default},
        {"SprBoStartMoving01", "FallSprBoMoving01", nullptr, AnimTran_Default},
        {"SprBoStartIdle01", "LandSprBoIdle01", anQXLandCheck, 0},
        {"SprBoStartMoving01", "LandSprBoMoving01", anQXLandCheck, 0},
    };
    for (const auto& d : direct)
        AddActionTransition(table, d.from, d.to, d.entry, nullptr, ActionChange, kPriority, kBlend, d.flags, 0);
    // The pattern covers both start states, so the double jump needs adding only once.
    manager->AddTransitionsTo(QX_ACTION_DOUBLE_JUMP, table, "SprBo*", anQXSpringboardDoubleJumpCheck, nullptr,
                              kPriority, kBlend, 0, 0, DefaultAction);
    AddInto(table, "SprBo*", {QX_ACTION_LEDGE}, kPriority, kBlend, 0);
    AddStandardInto(table, "SprBo*",
                    {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH,
                     QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_DRAIN_GOO, QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP});
}

void zPlayerSpringboardQX::Begin()
{
    // Both are given back at every launch, so a hero that used up its double jump or spin glide
    // before reaching the springboard has them again.
    Hero()->canDoubleJump = true;
    Hero()->canSpinGlide = true;
}

void zPlayerSpringboardQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    // Cleared on each frame ahead of DefaultMove, so that the move runs without this bit.
    hero->zPlayerFlags &= ~kControlStep;
    hero->DefaultMove(scene, dt, frame);
    // The link lasts only while the hero touches the springboard's body and is dropped at the
    // first frame without contact. Testing the link first saves the walk through the contacts once
    // it is gone.
    if (hero->trampolineLink && !TouchesBodyOf(hero->trampolineLink))
        hero->trampolineLink = nullptr;
}

void zPlayerSpringboardQX::End()
{
    // The action can end while the hero still touches the springboard. A link left over would let
    // QXSpringboardCheck pass again and launch the hero a second time.
    Hero()->trampolineLink = nullptr;
}

// --- Ledge (9) --------------------------------------------------------------------------

zQXPlayer* zPlayerLedgeQX::Hero() const
{
    // An unchecked cast: this action must only be given to a zQXPlayer.
    return static_cast<zQXPlayer*>(player);
}

bool zPlayerLedgeQX::StartLedgeCheck()
{
    const zQXPlayer* hero = Hero();
    // The climb is for the plain hero: a power-up or any goo state rules it out before the
    // interaction is looked at.
    if (!hero->HasNoPowerup() || hero->IsInAnyGooState())
        return false;
    // The interaction manager decides whether a ledge is within use; this only compares its
    // current type with the one this action serves.
    return hero->interactionManager.GetCurrentInteractionType() == InteractionType();
}

uint32_t zPlayerLedgeQX::anStartLedgeCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    zPlayerLedgeQX* ledge = EnteredAction<zPlayerLedgeQX>(tran);
    // The action is looked up by hand here, so both it and its player are tested before
    // StartLedgeCheck, which uses the player without a test.
    return ledge && ledge->player && ledge->StartLedgeCheck() ? 1u : 0u;
}

void zPlayerLedgeQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                        Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                        uint32_t userFlags, SpecialActions)
{
    // The caller's priority, blend time and flags are kept, so each action that leads to the ledge
    // decides how readily it gives way to the climb.
    AddActionTransition(table, fromName, "LedgeUp01", anStartLedgeCheck, check, callback, priority, blendTime, flags,
                        userFlags);
}

void zPlayerLedgeQX::AddStates(xAnimTable* table)
{
    AddState(table, "LedgeUp01", AnimState_EndTransition, kLedgeFlags, xAnimDefaultBeforeEnter);
}

void zPlayerLedgeQX::AddActionTransitions(xAnimTable* table)
{
    // Idle is the one target at the climb's normal end; the transitions below are interruptions.
    AddInto(table, "LedgeUp01", {QX_ACTION_IDLE}, kPriority, kBlend, AnimTran_Default);
    AddStandardInto(table, "Ledge*",
                    {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH,
                     QX_ACTION_FILL_WITH_GOO, QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP});
}

void zPlayerLedgeQX::Begin()
{
    zCommonPlayerInterAction::Begin();
    player->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    // Gravity is off during the climb, so nothing would wear down the upward or downward speed of
    // the jump that led here. It has to be removed at the start.
    if (player->frame)
        player->frame->vel = 0.0f;
}

void zPlayerLedgeQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    // Repeated on every frame before the move, so gravity stays suspended even if the bit was
    // cleared since Begin.
    player->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerLedgeQX::UpdateFall(float)
{
    // The hero is off the floor while climbing, but this is no fall. Holding the timer at 0 keeps
    // the climb from counting as falling time when the hero moves on.
    player->fallingTime = 0.0f;
}

void zPlayerLedgeQX::End()
{
    zCommonPlayerInterAction::End();
    // Gives gravity back however the climb ends, whether into idle or through a hit or a defeat.
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}
