// The hero's bungee ball, bomb roll and plant trap actions: their states,
// checks, internal transitions and hand-overs, and what each does to the hero
// and its object while it runs.
#include "Game/Hero/zQXPlayerRideActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Combat/zCombat.h"
#include "Game/Frame/zCheat.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zQXHeroWorld.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks a transition that waits for its animation to end. Those added without it are tested while
// the animation still plays.
constexpr uint32_t kDefault = AnimTran_Default;
constexpr uint32_t kFrameRotates = 0x20; // xEntFrame mode: the frame's rotation changes
constexpr uint8_t kBungeeCordsPart = 8;  // the model part of the cords in the hero's hands

// The offset moved toward zero by `speed` x dt; none once it is at most `near`.
// True when it was already there.
bool SlideOffset(xVec3& offset, float speed, float dt, float near)
{
    // The test against near comes before the division below, so a zero offset is never divided by.
    // An offset within near is left as it is.
    const float length = offset.length();
    if (length <= near)
        return true;
    // Scales the length and keeps the direction: an offset 2 long, at speed 10 and dt 0.05, is
    // multiplied by 1.5 / 2 = 0.75. The max stops it at zero instead of passing through to the
    // other side; true then follows on the next call.
    offset *= std::max(length - speed * dt, 0.0f) / length;
    return false;
}

void SetModelPosition(zQXPlayer* hero, const xVec3& at)
{
    if (World::xOGModel* model = hero->Model())
        model->Mat.pos = at;
}

xVec3 ModelPos(zQXPlayer* hero)
{
    const World::xOGModel* model = hero->Model();
    // Without a model the answer is the origin, so an offset worked out from it is only meaningful
    // when the hero has one.
    return model ? model->Mat.pos : xVec3{};
}

// The ride's callbacks run after the destination is entered: the state that
// plays then is the ride's own.
zQXPlayerBungeeBall* CallbackRide(xAnimSingle* single)
{
    // Null unless the ride is playing, enabled and has a hero, so the callbacks need just this one
    // test before they use Hero().
    auto* ride = zQXPlayerAction::PlayingAction<zQXPlayerBungeeBall>(single);
    return ride && ride->IsEnabled() && ride->Hero() ? ride : nullptr;
}

} // namespace

// --- Bungee ball (35) -------------------------------------------------------------------

bool zQXPlayerBungeeBall::QXBungeeBallCheck()
{
    // A link alone is enough for a hero in the Tumbelbuff form; otherwise he must also be in a
    // state that the default check accepts.
    return Hero()->bungeeBallLink &&
           (DefaultStateCheck(nullptr, nullptr) || Hero()->powerupState == ePowerup_Tumbelbuff);
}

bool zQXPlayerBungeeBall::QXBungeeBallHitExitCheck()
{
    zQXPlayer* hero = Hero();
    // A dead hero is left to the defeat transitions, and without a pending hit the last damage
    // type is only a leftover.
    if (hero->currentHitType == eHitType_None || hero->IsDead())
        return false;
    using Sext::eHitSource;
    const eHitSource source = hero->lastDamageType;
    // These three sources knock the hero off the ball. Other hits keep him on it and go to the
    // special hit state.
    return source == eHitSource::eHitSourceSPIN_ATTACK || source == eHitSource::eHitSourceHAMMER_ATTACK ||
           source == eHitSource::eHitSourcePUCK_ATTACK;
}

bool zQXPlayerBungeeBall::QXBungeeBallFlattenedCheck()
{
    zQXPlayer* hero = Hero();
    zBungeeBall* ball = hero->bungeeBallActiveLink;
    if (!ball || !g_heroWorld->BallIsFlattened(ball))
        return false;
    // The check also changes the hit, but only once the exit is certain: a knock from the back or
    // front becomes a light one as the hero comes off the ball. Other hit types stay as they are.
    if (hero->currentHitType == eHitType_BackPlayerHit || hero->currentHitType == eHitType_FrontPlayerHit)
        hero->currentHitType = eHitType_Light;
    return true;
}

bool zQXPlayerBungeeBall::QXBungeeBallHitCheck()
{
    zQXPlayer* hero = Hero();
    if (hero->currentHitType == eHitType_None || hero->IsDead())
        return false;
    // A hit costs the buffed hero his form, unless the cheat keeps it. This happens inside the
    // check, so calling it merely to ask would already take the power-up away.
    if (hero->powerupModelState == ePowerup_Tumbelbuff && !(gGameCheats & zCheatBit_tumbelBuffMode))
    {
        hero->SetPowerupState(ePowerup_None);
        // State and model state are cleared together, so the power-up and the look still agree and
        // the separate losing action finds no difference to act on.
        hero->powerupModelState = ePowerup_None;
        // The model is not swapped here, in the middle of the animation's checks; the flag leaves
        // that for later.
        hero->powerupPerformDeferredModelSwap = true;
        hero->PlayLosePowerupFX();
        zEntEvent(nullptr, 0, hero, kEventBuffLost, nullptr, 0, FE_NO);
    }
    return true;
}

bool zQXPlayerBungeeBall::QXBungeeBallFlingCheck()
{
    zBungeeBall* ball = Hero()->bungeeBallActiveLink;
    // A returning ball counts as no fling even if it still reports one, so the return state can
    // take over. The last test divides the work with the buffed check: for one ball at most one of
    // them passes.
    return ball && g_heroWorld->BallIsPerformingFling(ball) && !g_heroWorld->BallIsReturning(ball) &&
           Hero()->powerupState != ePowerup_Tumbelbuff;
}

bool zQXPlayerBungeeBall::QXBungeeBallBuffFlingCheck()
{
    zBungeeBall* ball = Hero()->bungeeBallActiveLink;
    return ball && g_heroWorld->BallIsPerformingFling(ball) && !g_heroWorld->BallIsReturning(ball) &&
           Hero()->powerupState == ePowerup_Tumbelbuff;
}

bool zQXPlayerBungeeBall::QXBungeeBallDeathCheck()
{
    zQXPlayer* hero = Hero();
    if (!hero->IsDead())
        return false;
    // Passing has effects: the defeat is counted and the reset flag set as the defeated state is
    // chosen, well before that state's end resets the scene.
    ++hero->playStats.timesDefeated;
    hero->zPlayerFlags |= PLAYER_FLAG_RESET_CLEARS;
    return true;
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // The entry is asked of the action being entered. The ride's other checks ask the one that is
    // playing, as they only matter once the ride is under way.
    return EnteredAnswers<zQXPlayerBungeeBall>(tran, [](zQXPlayerBungeeBall& a) { return a.QXBungeeBallCheck(); });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallIdleCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(single, [](zQXPlayerBungeeBall& a) {
        zBungeeBall* ball = a.Hero()->bungeeBallActiveLink;
        // With no active ball this and the other ball checks answer no, so the ride waits in its
        // state instead of asking a null ball.
        return ball && g_heroWorld->BallIsReadyForFling(ball);
    });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallFlingCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(single,
                                               [](zQXPlayerBungeeBall& a) { return a.QXBungeeBallFlingCheck(); });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallBuffFlingCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(single,
                                               [](zQXPlayerBungeeBall& a) { return a.QXBungeeBallBuffFlingCheck(); });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallReturnCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(single, [](zQXPlayerBungeeBall& a) {
        zBungeeBall* ball = a.Hero()->bungeeBallActiveLink;
        return ball && g_heroWorld->BallIsReturning(ball);
    });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallHitCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(single, [](zQXPlayerBungeeBall& a) { return a.QXBungeeBallHitCheck(); });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallDeathCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(single,
                                               [](zQXPlayerBungeeBall& a) { return a.QXBungeeBallDeathCheck(); });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallTransferCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // Update raises the flag when the hero is handed to another ball, and the transition's
    // callback lowers it, so one hand-over plays one transfer.
    return PlayingAnswers<zQXPlayerBungeeBall>(single, [](zQXPlayerBungeeBall& a) { return a.bungeeBallTransfer; });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallHitExitCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(single,
                                               [](zQXPlayerBungeeBall& a) { return a.QXBungeeBallHitExitCheck(); });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallFlattenedCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(single,
                                               [](zQXPlayerBungeeBall& a) { return a.QXBungeeBallFlattenedCheck(); });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallExitCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBungeeBall>(
        single, [&](zQXPlayerBungeeBall&) { return !(single->State->UserFlags & kNoFling); });
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallHitCB(xAnimTransition*, xAnimSingle* single, void*)
{
    if (zQXPlayerBungeeBall* ride = CallbackRide(single))
    {
        if (zBungeeBall* ball = ride->Hero()->bungeeBallActiveLink)
            g_heroWorld->BallReturn(ball);
    }
    return 0;
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallHitEndCB(xAnimTransition*, xAnimSingle* single, void*)
{
    if (zQXPlayerBungeeBall* ride = CallbackRide(single))
    {
        // As long as the hit type stands, the hit check passes again. Clearing it at the end of
        // the animation is what lets the ride go on, and the timer is reset along with it.
        ride->Hero()->currentHitType = eHitType_None;
        ride->Hero()->ResetInvincibilityTimer();
    }
    return 0;
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallDeathEndCB(xAnimTransition*, xAnimSingle* single, void*)
{
    if (zQXPlayerBungeeBall* ride = CallbackRide(single))
        ride->Hero()->PlayerDiedSceneReset();
    return 0;
}

uint32_t zQXPlayerBungeeBall::anQXBungeeBallTransferCB(xAnimTransition*, xAnimSingle* single, void*)
{
    if (zQXPlayerBungeeBall* ride = CallbackRide(single))
        ride->bungeeBallTransfer = false;
    return 0;
}

void zQXPlayerBungeeBall::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                             Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                             uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "BungeeEnter", anQXBungeeBallCheck, check, callback, priority, blendTime,
                        flags, userFlags);
}

void zQXPlayerBungeeBall::AddStates(xAnimTable* table)
{
    // The three passing states let the hero turn while they play, and each ends by moving to
    // whichever state the ball is in.
    AddState(table, "BungeeEnter", AnimState_EndTransition, kTurns, zQXAnimPackageBE);
    AddState(table, "BungeeTransfer", AnimState_EndTransition, kTurns, zQXAnimPackageBE);
    AddState(table, "BungeeReturned", AnimState_EndTransition, kTurns, zQXAnimPackageBE);
    AddState(table, "BungeeBallIdle", AnimState_EndLoop, kTurns | 0x10, zQXAnimPackageBE);
    // Both flings start an attack and lack kTurns, so the stick does not steer the hero while he
    // flies. Their names are what AddAttacks hashes for its entries.
    AddState(table, "BungeeBallFling", AnimState_EndLoop, zCombat::kStateStartsAttack, zQXAnimPackageBE);
    AddState(table, "BungeeBallBuffFling", AnimState_EndLoop, zCombat::kStateStartsAttack, zQXAnimPackageBE);
    AddState(table, "BungeeBallReturn", AnimState_EndLoop, 0, zQXAnimPackageBE);
    // kNoFling bars both a new fling in Move and the jump off the ball.
    AddState(table, "BungeeSpecialHit", AnimState_EndTransition, kNoFling, zQXAnimPackageBE);
    AddState(table, "BungeeSpecialDefeated", AnimState_EndTransition, kNoFling, zQXAnimPackageBE);
}

void zQXPlayerBungeeBall::AddInternalTransitions(xAnimTable* table)
{
    // After the entry, a transfer or a return: the state the ball is in.
    for (const char* from : {"BungeeEnter", "BungeeTransfer", "BungeeReturned"})
    {
        // These wait for the end of the animation and then sort by the ball. If none of the four
        // checks passes, no row here leads on.
        AddInternal(table, from, "BungeeBallIdle", anQXBungeeBallIdleCheck, nullptr, kPriority, kBlend, kDefault);
        AddInternal(table, from, "BungeeBallFling", anQXBungeeBallFlingCheck, nullptr, kPriority, kBlend, kDefault);
        AddInternal(table, from, "BungeeBallBuffFling", anQXBungeeBallBuffFlingCheck, nullptr, kPriority, kBlend,
                    kDefault);
        AddInternal(table, from, "BungeeBallReturn", anQXBungeeBallReturnCheck, nullptr, kPriority, kBlend, kDefault);
    }
    // A fling started while the return's landing still plays.
    AddInternal(table, "BungeeReturned", "BungeeBallFling", anQXBungeeBallFlingCheck, nullptr, kPriority, kBlend);
    // Together with the plain fling above, this lets the player fling again without waiting for
    // the landing to finish.
    AddInternal(table, "BungeeReturned", "BungeeBallBuffFling", anQXBungeeBallBuffFlingCheck, nullptr, kPriority,
                kBlend);
    // The end of a hit clears it.
    AddInternal(table, "BungeeSpecialHit", "BungeeBallIdle", anQXBungeeBallIdleCheck, anQXBungeeBallHitEndCB,
                kPriority, kBlend, kDefault);
    // The hit-end callback goes with each of the four ways out of the special hit. Any new way out
    // needs it too, or the old hit would start the state over.
    AddInternal(table, "BungeeSpecialHit", "BungeeBallFling", anQXBungeeBallFlingCheck, anQXBungeeBallHitEndCB,
                kPriority, kBlend, kDefault);
    AddInternal(table, "BungeeSpecialHit", "BungeeBallBuffFling", anQXBungeeBallBuffFlingCheck,
                anQXBungeeBallHitEndCB, kPriority, kBlend, kDefault);
    AddInternal(table, "BungeeSpecialHit", "BungeeBallReturn", anQXBungeeBallReturnCheck, anQXBungeeBallHitEndCB,
                kPriority, kBlend, kDefault);
    // Unconditional and without a blend: the callback resets the scene, so there is no pose worth
    // blending from.
    AddInternal(table, "BungeeSpecialDefeated", "BungeeBallIdle", nullptr, anQXBungeeBallDeathEndCB, kPriority, 0.0f,
                kDefault);
    // The priorities form a ladder: defeat 1100, thrown off by an attack 1006, special hit 1005,
    // leaving 1002, transfer 1001. Keep the order when adding to it, as several of these can be
    // true in one frame.
    AddInternal(table, "Bungee*", "BungeeSpecialHit", anQXBungeeBallHitCheck, anQXBungeeBallHitCB, 1005, kBlend);
    AddInternal(table, "Bungee*", "BungeeSpecialDefeated", anQXBungeeBallDeathCheck, nullptr, 1100, kBlend);
    // The wildcard covers idle, both flings and the return, but not the entry, transfer, returned
    // or special states, whose names lack "Ball". Those follow the rows above.
    AddInternal(table, "BungeeBall*", "BungeeBallIdle", anQXBungeeBallIdleCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "BungeeBall*", "BungeeBallFling", anQXBungeeBallFlingCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "BungeeBall*", "BungeeBallBuffFling", anQXBungeeBallBuffFlingCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "BungeeBall*", "BungeeBallReturn", anQXBungeeBallReturnCheck, nullptr, kPriority, kBlend);
    // Shares its check with the wildcard row into BungeeBallIdle, which also matches the return.
    // Its own priority, 1001, is there to pick the landing over a direct cut to the idle.
    AddInternal(table, "BungeeBallReturn", "BungeeReturned", anQXBungeeBallIdleCheck, nullptr, 1001, kBlend);
    AddInternal(table, "BungeeBall*", "BungeeTransfer", anQXBungeeBallTransferCheck, anQXBungeeBallTransferCB, 1001,
                kBlend);
}

void zQXPlayerBungeeBall::AddActionTransitions(xAnimTable* table)
{
    constexpr uint16_t kOff = 1002;
    // The jump is offered in two calls, one for the looping states and one for the passing ones.
    // The special states appear in neither, and the exit check refuses them as well.
    manager->AddTransitionsTo(QX_ACTION_JUMP, table, "BungeeBall*", anQXBungeeBallExitCheck, nullptr, kOff, kBlend, 0,
                              0, DefaultAction);
    manager->AddTransitionsTo(QX_ACTION_JUMP, table, "BungeeEnter BungeeTransfer BungeeReturned",
                              anQXBungeeBallExitCheck, nullptr, kOff, kBlend, 0, 0, DefaultAction);
    // A spin, hammer or puck hit throws the hero off, before the special hit.
    manager->AddTransitionsTo(QX_ACTION_HIT, table, "Bungee*", anQXBungeeBallHitExitCheck, nullptr, 1006, kBlend, 0, 0,
                              DefaultAction);
    // A flattened ball can't hold the hero, so he is put back on his feet through the ordinary
    // ground actions.
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_RUN, QX_ACTION_WALK})
        manager->AddTransitionsTo(id, table, "Bungee*", anQXBungeeBallFlattenedCheck, nullptr, kOff, kBlend, 0, 0,
                                  DefaultAction);
    AddStandardInto(table, "BungeeBall*", {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
}

bool zQXPlayerBungeeBall::FlingRequested()
{
    zPlayerInput* input = player->playerInput;
    // With no input there is no fling, and the calls below need the pointer.
    if (!input)
        return false;
    // The kind of controller decides the gesture: a button on the classic or GameCube controller,
    // and a swing of the remote for the rest. The first match returns, so the swing is not read
    // when a button is in use.
    if (input->IsWiiClassicControllerConnected())
        return input->Pressed(zPlayerInputNS::MISCACTION_D, false, true);
    if (input->IsGamecubeControllerEnabled())
        return input->Pressed(zPlayerInputNS::MISCACTION_B, false, true);
    int count = 0;
    const xVec2 swing = input->GetSwing2D(Sext::ePad::ePad_Primary, count);
    // A swing counts only while it is recent and long enough. The squared length is compared with
    // a squared limit, which spares the root.
    return count <= kSwingMaxAge && swing.x * swing.x + swing.y * swing.y > kSwingMinLength2;
}

void zQXPlayerBungeeBall::Turn(float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    zPlayerInput* input = hero->playerInput;
    // Without input the stick counts as centred, so the turn dies away instead of stopping the
    // function.
    const float x = input ? input->GetStickOffset(0, zPlayerInputNS::PADTYPE_GAME).x : 0.0f;
    const bool full = std::fabs(x) >= kFullStick;
    float rate; // degrees a second
    if (!full)
        rate = x / kFullStick * kSlowTurn;
    else
    {
        float ramp;
        // The timer counts the seconds at full stick, and the rate climbs from kRampFrom to
        // kRampTo over the first one. After 0.25 s it is a quarter of the way up.
        if (std::fabs(pastConstSpeedPercTimer) <= 1e-5f)
            ramp = kRampFrom;
        else if (pastConstSpeedPercTimer >= 1.0f)
            ramp = kRampTo;
        else
            ramp = kRampFrom + (kRampTo - kRampFrom) * pastConstSpeedPercTimer;
        rate = ramp * x;
        // Added after use, so the first frame at full stick turns at kRampFrom exactly.
        pastConstSpeedPercTimer += dt;
    }
    // Half this frame's turn, half the last one's.
    const float turn = 0.5f * (rate * dt * PI / 180.0f) + 0.5f * lastTurnSpeed;
    // The averaging softens starts and stops. At a steady 90 degrees a second and dt 0.1 the full
    // step is 0.157 radians; from rest the turns are 0.079, 0.118, 0.137 and so on toward it. The
    // minus makes a positive stick turn the hero by a negative angle.
    frame->drot.angle = -turn;
    frame->mode |= kFrameRotates;
    // Easing off the stick loses the ramp, so the next full push starts slowly again.
    if (!full)
        pastConstSpeedPercTimer = 0.0f;
    // Keeps the smoothed turn, not the raw one, so after the stick is released the turn halves
    // each frame.
    lastTurnSpeed = turn;
    // The lean is centred on 1, the value Move passes when the hero isn't turning; a stick of -1
    // gives 0 and a stick of 1 gives 2.
    hero->UpdateLean(dt, 1.0f + x);
}

void zQXPlayerBungeeBall::Move(xScene*, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    zBungeeBall* ball = hero->bungeeBallActiveLink;
    // Nothing can be placed without a ball, nor turned without a frame. The hero then keeps his
    // position.
    if (!ball || !frame)
        return;
    xAnimSingle* layer = FirstLayer();
    // With no playing state the flags are 0: no turning by stick, but no bar on a fling either.
    const uint32_t flags = layer && layer->State ? layer->State->UserFlags : 0;

    bool fling = false;
    if (hero->ignoreInputThisFrame || !HasControl())
        hero->UpdateLean(dt, 1.0f);
    else
    {
        // Read before the ball's state is looked at, whether or not a fling is possible this
        // frame.
        fling = FlingRequested();
        // Turn assigns the frame's angle outright, so it has to run before the ball's yaw and the
        // clamp are added.
        if (!g_heroWorld->BallIsPerformingFling(ball) && (flags & kTurns))
            Turn(dt, frame);
        else
            hero->UpdateLean(dt, 1.0f);
    }

    // The ball's own turn carries the hero while it is ready.
    const float yaw = g_heroWorld->BallGetYaw(ball);
    if (g_heroWorld->BallIsReadyForFling(ball))
        frame->drot.angle += yaw - lastYaw;
    // Kept up to date even when the ball is not ready. If it turns from 1.0 to 1.2 in a fling and
    // is ready at 1.25, the hero gets 0.05 and not a jump of 0.25.
    lastYaw = yaw;
    frame->mode |= kFrameRotates;

    float correction = 0.0f;
    // The limit applies to the angle the hero will have after this frame, so both parts are summed
    // before asking.
    if (g_heroWorld->BallClampYaw(ball, frame->rot.angle + frame->drot.angle, correction))
        frame->drot.angle += correction;

    // Comes after the clamp, so the ball is flung along the final heading and not one the limit
    // has just refused.
    if (!(flags & kNoFling) && g_heroWorld->BallIsReadyForFling(ball) && fling)
        g_heroWorld->BallFling(ball, g_heroWorld->BallFlingDirection(ball, frame->rot.angle + frame->drot.angle));

    // The offset shrinks before it is used, so the hero nears his place on the ball each frame
    // while still following the ball's movement.
    SlideOffset(hero->bungeeBallOffset, kSlideSpeed, dt, 1e-5f);
    SetModelPosition(hero, g_heroWorld->BallPlayerPosition(ball) + hero->bungeeBallOffset);
}

void zQXPlayerBungeeBall::Update(float dt)
{
    zQXPlayer* hero = Hero();
    hero->DefaultUpdate(dt);
    // Hanging from the ball is not a fall, so the time is kept at zero and can't build up during a
    // long ride.
    hero->fallingTime = 0.0f;
    zBungeeBall* next = hero->bungeeBallLink;
    // A link that has gone null does not end the ride here: the active ball stays in use until the
    // hero leaves.
    if (!next || next == hero->bungeeBallActiveLink)
        return;
    // Handed to another ball: the hero stays where he is and slides over.
    if (hero->bungeeBallActiveLink)
        g_heroWorld->BallEvent(hero->bungeeBallActiveLink, hero, kEventLetGo);
    hero->bungeeBallActiveLink = next;
    g_heroWorld->BallEvent(next, hero, kEventTakeHold);
    // Makes the new position equal the old one at the moment of the change. With the hero at (5,
    // 3, 0) and his place on the new ball at (8, 3, 0), the offset is (-3, 0, 0), and Move then
    // shortens it.
    hero->bungeeBallOffset = ModelPos(hero) - g_heroWorld->BallPlayerPosition(next);
    // Taken from the new ball, or the difference between the two balls' yaws would turn the hero
    // in a single frame.
    lastYaw = g_heroWorld->BallGetYaw(next);
    bungeeBallTransfer = true;
}

void zQXPlayerBungeeBall::Begin()
{
    zQXPlayer* hero = Hero();
    hero->canSpinGlide = true;
    // The active link is the ball this ride works with, and the other link is the request. Setting
    // both equal keeps Update from seeing a hand-over on the first frame.
    zBungeeBall* ball = hero->bungeeBallActiveLink = hero->bungeeBallLink;
    if (ball)
    {
        g_heroWorld->BallEvent(ball, hero, kEventTakeHold);
        // As in a hand-over, the hero starts from where he was when he caught the ball and slides
        // into place.
        hero->bungeeBallOffset = ModelPos(hero) - g_heroWorld->BallPlayerPosition(ball);
        lastYaw = g_heroWorld->BallGetYaw(ball);
    }
    // A flag left from an earlier ride would play a transfer right after the entry.
    bungeeBallTransfer = false;
    if (World::xOGModel* model = hero->Model())
        model->ShowPart(kBungeeCordsPart);
}

void zQXPlayerBungeeBall::End()
{
    zQXPlayer* hero = Hero();
    if (zBungeeBall* ball = hero->bungeeBallActiveLink)
    {
        // The break-free effect is for a living hero leaving a whole ball. A flattened ball or a
        // death ends the ride without it.
        if (!g_heroWorld->BallIsFlattened(ball) && !hero->IsDead())
            hero->PlayBungeeBallBreakFreeFX();
        // The ball hears of the hero letting go before it is released, and both happen while the
        // pointer is still at hand.
        g_heroWorld->BallEvent(ball, hero, kEventLetGo);
        g_heroWorld->BallRelease(ball);
    }
    hero->bungeeBallActiveLink = nullptr;
    hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    // Undoes Begin. This runs even if there was no ball, so the cords never stay in the hero's
    // hands.
    if (World::xOGModel* model = hero->Model())
        model->HidePart(kBungeeCordsPart);
}

void zQXPlayerBungeeBall::AddAttacks(zCombatAttack* table, uint16_t bone1, uint16_t bone2)
{
    const struct
    {
        int index;
        uint16_t bone;
        Sext::eHitSource source;
    } entries[] = {{kFlingEntry, bone1, Sext::eHitSource::eHitSourceBUNGEE},
                   {kBuffFlingEntry, bone2, Sext::eHitSource::eHitSourceTUMBELBUFF_BUNGEE}};
    for (const auto& e : entries)
    {
        zCombatAttack& attack = table[e.index];
        // The name list starts at the first fling while the table index does not, so kFlingEntry
        // is subtracted: the plain fling reads name 0.
        attack.state = xStrHash(kQXBungeeBallAttackEntries[e.index - kFlingEntry].state);
        attack.attackStart = 0.0f;
        attack.attackEnd = 3.0f;
        attack.attackRadius = 0.5f;
        // All slots are emptied first because the table may hold old bones; then slot 0 alone is
        // set.
        for (hitBoneInfo& hit : attack.hitBones)
            hit = {0.0f, kNoHitBone, {}};
        attack.hitBones[0] = {0.0f, e.bone, {}}; // radius 0: the attack's
        attack.damage = 1.0f;
        attack.source = e.source;
        attack.impact = 0.0f;
        attack.hitCB = nullptr;
    }
}

// --- Bomb roll (36) ---------------------------------------------------------------------

bool zQXPlayerBombRoll::Mounting()
{
    zProjectile* bomb = Hero()->bombLink;
    // Mounting lasts from the moment the bomb takes the hero until he has slid onto it, when Move
    // changes the state to attached.
    return bomb && g_heroWorld->BombMountState(bomb) == kMountMounting;
}

bool zQXPlayerBombRoll::QXNoBombCheck()
{
    return !Hero()->bombLink;
}

bool zQXPlayerBombRoll::QXBombStopCheck()
{
    // While mounting the hero counts as standing whatever the stick says, so he doesn't run in the
    // air on his way to the bomb.
    return Mounting() || QXStopCheck(nullptr, nullptr);
}

bool zQXPlayerBombRoll::QXBombMoveCheck()
{
    // The counterpart of the stop check: the mounting test is reversed in it, so the two can't
    // both pass during the mount.
    return !Mounting() && (QXWalkCheck(nullptr, nullptr) || QXRunCheck(nullptr, nullptr));
}

uint32_t zQXPlayerBombRoll::anQXBombRollCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // The link is the whole condition: whatever sets bombLink puts the hero on the bomb.
    return EnteredAnswers<zQXPlayerBombRoll>(tran, [](zQXPlayerBombRoll& a) { return a.Hero()->bombLink != nullptr; });
}

uint32_t zQXPlayerBombRoll::anQXBombStopCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBombRoll>(single, [](zQXPlayerBombRoll& a) { return a.QXBombStopCheck(); });
}

uint32_t zQXPlayerBombRoll::anQXBombMoveCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBombRoll>(single, [](zQXPlayerBombRoll& a) { return a.QXBombMoveCheck(); });
}

uint32_t zQXPlayerBombRoll::anQXNoBombCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerBombRoll>(single, [](zQXPlayerBombRoll& a) { return a.QXNoBombCheck(); });
}

void zQXPlayerBombRoll::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                           Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                           uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "BombRollEnter", anQXBombRollCheck, check, callback, priority, blendTime,
                        flags, userFlags);
}

void zQXPlayerBombRoll::AddStates(xAnimTable* table)
{
    AddState(table, "BombRollEnter", AnimState_EndTransition, 0, zQXAnimPackageBE);
    AddState(table, "BombRollIdle", AnimState_EndLoop, 0, zQXAnimPackageBE);
    AddState(table, "BombRollMoving", AnimState_EndLoop, 0x10, zQXAnimPackageBE);
}

void zQXPlayerBombRoll::AddInternalTransitions(xAnimTable* table)
{
    // The entry animation plays to its end before standing or rolling is chosen, while the two
    // rows between idle and moving react at once.
    AddInternal(table, "BombRollEnter", "BombRollIdle", anQXBombStopCheck, nullptr, kPriority, kBlend, kDefault);
    AddInternal(table, "BombRollEnter", "BombRollMoving", anQXBombMoveCheck, nullptr, kPriority, kBlend, kDefault);
    AddInternal(table, "BombRollIdle", "BombRollMoving", anQXBombMoveCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "BombRollMoving", "BombRollIdle", anQXBombStopCheck, nullptr, kPriority, kBlend);
}

void zQXPlayerBombRoll::AddActionTransitions(xAnimTable* table)
{
    // The double jump is the player's own way off the bomb, which is why Begin grants it.
    AddInto(table, "BombRoll*", {QX_ACTION_DOUBLE_JUMP}, kPriority, kBlend, 0);
    // The ride ends when the bomb lets go of the hero.
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN, QX_ACTION_FALL})
        manager->AddTransitionsTo(id, table, "BombRoll*", anQXNoBombCheck, nullptr, kPriority, kBlend, 0, 0,
                                  DefaultAction);
    AddStandardInto(table, "BombRoll*",
                    {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH,
                     QX_ACTION_CELEBRATION, QX_ACTION_CUSTOM_ANIM, QX_ACTION_SINGLE_CUSTOM_ANIM});
}

void zQXPlayerBombRoll::Begin()
{
    zQXPlayer* hero = Hero();
    // Measured before the first Move, so the hero glides from where he stood instead of snapping
    // onto the bomb.
    if (zProjectile* bomb = hero->bombLink)
        hero->bombRollOffset = ModelPos(hero) - g_heroWorld->BombPlayerPosition(bomb);
    hero->canDoubleJump = true; // the hero may jump off the bomb
}

void zQXPlayerBombRoll::Move(xScene*, float dt, xEntFrame*)
{
    zQXPlayer* hero = Hero();
    // Between the bomb letting go and the exit there is nothing to ride.
    zProjectile* bomb = hero->bombLink;
    if (!bomb)
        return;
    // The bomb carries him, so height lost on the ride does not count as a fall.
    hero->fallingTime = 0.0f;
    const xVec3 rolling = g_heroWorld->BombLastMovementDir(bomb);
    // A bomb at rest has no direction to face, and the hero then keeps the one he has.
    if (rolling.length2() > 0.0f)
        xEntTurnToFace(hero, &rolling, 2.0f * PI, dt);
    // The slide must stand on the left: it runs every frame, and the mount state is asked only
    // once the hero is in place. Swapped, the offset would stop shrinking after the mount.
    if (SlideOffset(hero->bombRollOffset, kSlideSpeed, dt, kOnPosition) && Mounting())
        g_heroWorld->BombSetMountState(bomb, kMountAttached);
    // Set from the bomb's current position each frame, so the hero follows it even after the
    // offset has run out.
    SetModelPosition(hero, g_heroWorld->BombPlayerPosition(bomb) + hero->bombRollOffset);
}

void zQXPlayerBombRoll::End()
{
    zQXPlayer* hero = Hero();
    // If the bomb let go first, the link is already null and there is nothing to unmount.
    if (zProjectile* bomb = hero->bombLink)
    {
        g_heroWorld->UnMountedBomb(bomb); // which lets go of the hero's link
        // Keeps the hero from being caught again by the bomb he has just left. It is set only when
        // he leaves a bomb that still held him.
        hero->bombMountTimer = kRemountDelay;
    }
    hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

// --- Plant trap (37) --------------------------------------------------------------------

bool zQXPlayerKelpTrap::KelpTrapCheck()
{
    return Hero()->kelpTrapLink != nullptr;
}

bool zQXPlayerKelpTrap::KelpReleaseCheck()
{
    const zPlantTrap* trap = Hero()->kelpTrapLink;
    // A trap that is gone frees the hero, so he can't stay caught in the idle by a null link.
    if (!trap)
        return true;
    const int state = g_heroWorld->PlantTrapState(trap);
    // Any one of the three frees him: the plant ready again, the plant letting go, or its strength
    // worn down to exactly zero.
    return state == kPlantReady || state == kPlantReleasing || g_heroWorld->PlantTrapStrength(trap) == 0.0f;
}

uint32_t zQXPlayerKelpTrap::anKelpTrapCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerKelpTrap>(tran, [](zQXPlayerKelpTrap& a) { return a.KelpTrapCheck(); });
}

uint32_t zQXPlayerKelpTrap::anKelpReleaseCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerKelpTrap>(
        single, [](zQXPlayerKelpTrap& a) { return a.KelpReleaseCheck(); }, true);
}

void zQXPlayerKelpTrap::BeforeEnter(xAnimPlay*, xAnimState* state, void* object)
{
    zQXPlayer* hero = zQXPlayerFrom(static_cast<xBase*>(object));
    // Leaves the state with the animation it already has; the same holds when no package or no
    // data is found below.
    if (!hero || !state || !hero->kelpTrapLink)
        return;
    // The trap supplies the hero's animations, chosen by his name, so the same three states can
    // look different from plant to plant.
    zAnimPackage* package = g_heroWorld->PlantTrapPlayerAnimPackage(hero->kelpTrapLink, hero->eName, hero);
    if (!package)
        return;
    if (void* raw = package->GetRawData(hero->eName, state->ID, -1))
        xAnimSetRawData(state, raw, 0);
}

void zQXPlayerKelpTrap::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                           Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                           uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "KelpTrapStart", anKelpTrapCheck, check, callback, priority, blendTime, flags,
                        userFlags);
}

void zQXPlayerKelpTrap::AddStates(xAnimTable* table)
{
    // All three states use this class's BeforeEnter in place of the package callback the other
    // rides pass, since their animations come from the trap.
    AddState(table, "KelpTrapStart", AnimState_EndTransition, 0, BeforeEnter);
    AddState(table, "KelpTrappedIdle", AnimState_EndLoop, 0, BeforeEnter);
    AddState(table, "KelpRelease", AnimState_EndTranToSelf, 0, BeforeEnter);
}

void zQXPlayerKelpTrap::AddInternalTransitions(xAnimTable* table)
{
    AddInternal(table, "KelpTrapStart", "KelpTrappedIdle", nullptr, nullptr, kInternalPriority, kBlend, kDefault);
    // Tested while the start still plays, so a plant that lets go early does not make the hero
    // wait for the trapped idle.
    AddInternal(table, "KelpTrapStart", "KelpRelease", anKelpReleaseCheck, nullptr, kInternalPriority, kBlend);
    AddInternal(table, "KelpTrappedIdle", "KelpRelease", anKelpReleaseCheck, nullptr, kInternalPriority, kBlend);
}

void zQXPlayerKelpTrap::AddActionTransitions(xAnimTable* table)
{
    // The sure way out: at the end of the release the idle follows without a condition. The last
    // line of this function adds an earlier one.
    manager->AddTransitionsTo(QX_ACTION_IDLE, table, "KelpRelease", nullptr, nullptr, kPriority, kBlend, kDefault, 0,
                              DefaultAction);
    AddStandardInto(table, "Kelp*", {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
    // During the release as soon as the idle's own entry allows.
    AddStandardInto(table, "KelpRelease", {QX_ACTION_IDLE});
}

void zQXPlayerKelpTrap::Begin()
{
    zQXPlayer* hero = Hero();
    // Stops him sideways so he doesn't slide out of the plant. The vertical speed is not touched
    // here.
    if (hero->frame)
        hero->frame->vel.x = hero->frame->vel.z = 0.0f;
    // One assignment raises the mark for own vertical motion and drops the enabled flag, leaving
    // the other flags alone.
    hero->zPlayerFlags = (hero->zPlayerFlags | PLAYER_FLAG_OWN_VERTICAL_MOTION) & ~PLAYER_FLAG_ENABLED;
    // Caught: the power-up, the buffed look and the goo are gone at once.
    hero->SetPowerupState(ePowerup_None);
    // Cleared with the power-up state so that the two agree and no separate losing action is
    // called for.
    hero->powerupModelState = ePowerup_None;
    hero->SetGooState(eGoo_NoGoo);
    // The bare model is put on later, not in this call.
    hero->powerupPerformDeferredModelSwap = true;
}

void zQXPlayerKelpTrap::Move(xScene*, float, xEntFrame*)
{
    zQXPlayer* hero = Hero();
    if (!hero->kelpTrapLink)
        return;
    const xVec3 at = g_heroWorld->PlantTrapPosition(hero->kelpTrapLink);
    // The hero is held through his character controller, where the ball and bomb rides set the
    // model's position directly. Repeating it each frame keeps him with the plant if it moves.
    hero->characterController.SetPosition(hkVector4(at.x, at.y, at.z));
}

void zQXPlayerKelpTrap::End()
{
    zQXPlayer* hero = Hero();
    // The entry check looks at nothing but this link, so leaving it set would catch the hero again
    // at once.
    hero->kelpTrapLink = nullptr;
    hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    // A hit taken while trapped is dropped, so it doesn't set off a hit reaction as soon as he is
    // free.
    hero->currentHitType = eHitType_None;
}
