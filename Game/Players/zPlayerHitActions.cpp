// The hit, hit-launch and defeated actions.
#include "Game/Players/zPlayerHitActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xStrHash.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXPlayerCombat.h"

#include <algorithm>

namespace {

uint32_t anHitCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* hit = zCommonPlayerAction::EnteredAction<zPlayerHit>(tran);
    // A light hit that kills leaves the type at eHitType_Light, so the type alone is not enough.
    // The IsDead test keeps the hit reaction out and leaves the player to the death check.
    return hit && hit->Player()->currentHitType == eHitType_Light && !hit->Player()->IsDead();
}

uint32_t anLaunchCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* launch = zCommonPlayerAction::EnteredAction<zPlayerHitLaunch>(tran);
    if (!launch)
        return 0;
    // Death is not asked about here, so a launch that kills still plays as a launch.
    const HitType type = launch->Player()->currentHitType;
    return type == eHitType_FrontPlayerHit || type == eHitType_BackPlayerHit;
}

void anDefeatedStandBE(xAnimPlay* play, xAnimState* state, void* object)
{
    // The combat side prepares the animation just before the state is entered, so g_heroCombat
    // must be set by the time a player can be defeated.
    g_heroCombat->AnimPackageBeforeEnter(play, state, object);
}

} // namespace

// --- Hit (11) -------------------------------------------------------------------------

void zPlayerHit::AddStates(xAnimTable* table)
{
    AddState(table, "Hit01", AnimState_EndTransition, 0x20, zHitBE);
}

void zPlayerHit::AddActionTransitions(xAnimTable* table)
{
    // Idle, walk and run are the only ways out added here, so this class offers no dash or slip
    // that would cut the reaction short.
    AddInto(table, "Hit*", {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN}, kPriority, 0.0f,
            AnimTran_Default);
}

void zPlayerHit::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                    Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                    uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Hit01", anHitCheck, conditional, callback, priority, blendTime, flags,
                        userFlags);
}

void zPlayerHit::Begin()
{
    // End does not set the flag again: an action that moves the player vertically by itself has to
    // set it when it begins.
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION; // gravity applies
}

void zPlayerHit::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Player()->HandleMovement(scene, dt, frame);
}

void zPlayerHit::End()
{
    // Clearing the type keeps anHitCheck from passing again for the same hit. The invincibility
    // timer is reset here, at the end of the reaction, not at its start.
    Player()->currentHitType = eHitType_None;
    Player()->ResetInvincibilityTimer();
}

void zPlayerHit::zHitBE(xAnimPlay*, xAnimState* state, void*)
{
    if (!state || !state->MultiFile)
        return;
    const xAnimMultiFile& list = *state->MultiFile;
    // Only the first three entries are looked at, so a "Normal" in fourth place is not found and
    // the first file is used.
    const uint32_t count = std::min<uint32_t>(list.Count, 3);
    if (count == 0)
        return; // nothing to choose from: the state keeps its file
    constexpr uint32_t kNormal = xStrHash("Normal");
    // The first file is the fallback. With "Normal" second of three, Files[1] is chosen; with no
    // "Normal" among them, Files[0] stays. The empty list has to be ruled out before this line
    // reads it.
    xAnimFile* chosen = list.Files[0].File;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (list.Files[i].ID == kNormal)
        {
            chosen = list.Files[i].File;
            break;
        }
    }
    // Written into the state itself, so the choice stays after the hit and is made anew at the
    // next entry.
    state->Data = chosen;
}

// --- Hit launch (12) ------------------------------------------------------------------

void zPlayerHitLaunch::AddStates(xAnimTable* table)
{
    AddState(table, "Launch01", AnimState_EndTransition, 0x02000020);
}

void zPlayerHitLaunch::AddActionTransitions(xAnimTable* table)
{
    AddInto(table, "Launch*", {PLAYER_ACTION_IDLE, PLAYER_ACTION_WALK, PLAYER_ACTION_RUN}, kPriority, 0.0f,
            AnimTran_Default);
}

void zPlayerHitLaunch::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                          Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                          uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Launch01", anLaunchCheck, conditional, callback, priority, blendTime,
                        flags, userFlags);
}

void zPlayerHitLaunch::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    // The higher number puts the launch ahead of walking and running, so a player on the move is
    // thrown instead of carrying on.
    AddTransitionsFrom(table, fromName, nullptr, nullptr, 1100, kBlend, 0, 0, DefaultAction);
}

void zPlayerHitLaunch::Begin()
{
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

void zPlayerHitLaunch::Move(xScene* scene, float dt, xEntFrame* frame)
{
    Player()->HandleMovement(scene, dt, frame);
}

void zPlayerHitLaunch::End()
{
    // Going over into a fall keeps the velocity, so the flight carries on; any other next action
    // starts without the launch's speed. nextActionID must therefore be set before End is called.
    if (manager->nextActionID != PLAYER_ACTION_FALL && player->frame)
        player->frame->vel = 0.0f;
    Player()->currentHitType = eHitType_None;
    Player()->ResetInvincibilityTimer();
}

// --- Defeated (13) --------------------------------------------------------------------

void zPlayerDefeated::AddStates(xAnimTable* table)
{
    // The defeated states stop at their end; what follows is the scene reset in Update. The
    // standard transitions enter only the standing and the liquid one, while walk and run lead to
    // the moving one.
    AddState(table, "DefeatedBeginStand01", AnimState_EndStop, 0x20, anDefeatedStandBE);
    AddState(table, "DefeatedBeginMove01", AnimState_EndStop, 0x20);
    AddState(table, "DefeatedBeginLandBack01", AnimState_EndStop, 0x20);
    AddState(table, "DefeatedBeginLandFront01", AnimState_EndStop, 0x20);
    AddState(table, "DefeatedBeginLiquid01", AnimState_EndStop, 0x20);
}

void zPlayerDefeated::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                         Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                         uint32_t userFlags, SpecialActions)
{
    // The two checks exclude each other, as one refuses drowning and the other requires it. An
    // endless fall passes neither and starts no animation from here.
    AddActionTransition(table, fromName, "DefeatedBeginStand01", anDeathCheck, conditional, callback, priority,
                        blendTime, flags, userFlags);
    AddActionTransition(table, fromName, "DefeatedBeginLiquid01", anDrownCheck, conditional, callback, priority,
                        blendTime, flags, userFlags);
}

void zPlayerDefeated::Begin()
{
    g_game.sound->StopCategoryEvents("dialog");
    // Counted on entry, so each time the action begins adds one defeat.
    player->playStats.timesDefeated += 1;
    player->zPlayerFlags |= PLAYER_FLAG_RESET_CLEARS; // the defeat mark the health events respect
}

void zPlayerDefeated::Update(float dt)
{
    player->DefaultUpdate(dt);
    const xAnimSingle* layer = FirstLayer();
    // The scene is reset once the animation has run its length: at 2.4 s, a time of 2.39 waits and
    // 2.4 resets. A state without data counts as 0 s long and resets at once.
    if (layer && layer->State && layer->Time >= (layer->State->Data ? layer->State->Data->Duration : 0.0f))
        zSceneReset();
}

bool zPlayerDefeated::DeathCheck()
{
    zCommonPlayer* p = Player();
    return p->IsDead() && p->currentHitType != eHitType_Drown && p->currentHitType != eHitType_InfiniteFall;
}

bool zPlayerDefeated::DrownCheck()
{
    return Player()->IsDead() && Player()->currentHitType == eHitType_Drown;
}

// A static member so that walk and run can use it for their own transition to DefeatedBeginMove01.
// The action is found from the transition entered, so it works whatever action is playing.
uint32_t zPlayerDefeated::anDeathCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* defeated = EnteredAction<zPlayerDefeated>(tran);
    return defeated && defeated->DeathCheck();
}

uint32_t zPlayerDefeated::anDrownCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    auto* defeated = EnteredAction<zPlayerDefeated>(tran);
    return defeated && defeated->DrownCheck();
}
