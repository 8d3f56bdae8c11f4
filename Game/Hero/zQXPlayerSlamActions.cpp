// The slam's rise, fall and landing: the slam input, the vertical speeds,
// the landing guard and the goo emptied on landing.
#include "Game/Hero/zQXPlayerSlamActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Hero/zQXPlayerGooActions.h"
#include "Game/Players/zPlayerInput.h"

namespace {

// The rise and the fall loop because their length is not known beforehand: a guard on speed or
// floor contact ends them. The landing plays once and leaves at its end.
constexpr uint32_t kSlamLoop = AnimState_EndLoop;
constexpr uint32_t kSlamOnce = AnimState_EndTransition;
// Used for the entries of all three slam actions, whose AddTransitionsFrom leave the caller's
// priority, blend time and flags unnamed and unused.
constexpr uint16_t kSlamPriority = 1010;
constexpr uint32_t kSlamInAir = 0x4; // user flag of the slam's states

} // namespace

// --- Slam start (38) --------------------------------------------------------------------

bool zPlayerSlamStartQX::SlamCheck()
{
    zQXPlayer* hero = Hero();
    // controlOff stops a player's hero but not one run by the AI, while ignoreInputThisFrame stops
    // both.
    if (hero->ignoreInputThisFrame || !hero->IsGooFilled() || (hero->controlOff && !hero->IsAI()))
        return false;
    zPlayerInput* input = hero->playerInput;
    if (!input)
        return false;
    // With either of these controllers the button alone decides, and the swing below is not looked
    // at.
    if (input->IsWiiClassicControllerConnected() || input->IsGamecubeControllerEnabled())
        return input->Pressed(zPlayerInputNS::MISCACTION_C, false, true);
    int count = 0;
    const xVec2 swing = input->GetSwing2D(Sext::ePad::ePad_Secondary, count);
    // Comparing squares avoids a square root. A swing of (0.4, 0.4) gives 0.32 and passes; (0.3,
    // 0.4) gives 0.25 and does not. A count of 4 is still accepted, 5 is not.
    return count < kSwingSettled && swing.x * swing.x + swing.y * swing.y >= kSwingSquared;
}

uint32_t zPlayerSlamStartQX::anSlamCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerSlamStartQX>(tran, [](zPlayerSlamStartQX& a) { return a.SlamCheck(); });
}

uint32_t zPlayerSlamStartQX::anSlamApexCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // The comparison is strict: with a threshold of 0 the rise goes on at exactly 0 and ends at
    // the first negative speed. Without a frame there is no speed to judge and the answer is no.
    return PlayingAnswers<zPlayerSlamStartQX>(
        single,
        [](zPlayerSlamStartQX& a) { return a.player->frame && a.VELTHRESHOLD > a.player->frame->vel.y; }, true);
}

void zPlayerSlamStartQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                            Conditional callback, uint16_t, float, uint32_t, uint32_t, SpecialActions)
{
    AddActionTransition(table, fromName, "SlamStart01", anSlamCheck, check, callback, kSlamPriority, kBlend, 0, 0);
}

void zPlayerSlamStartQX::AddStates(xAnimTable* table)
{
    AddState(table, "SlamStart01", kSlamLoop, kSlamInAir, zQXAnimPackageBE);
}

void zPlayerSlamStartQX::AddActionTransitions(xAnimTable* table)
{
    // The apex guard is handed over as the caller's check, and it is the only one on this path,
    // since the fall's own AddTransitionsFrom adds none.
    manager->AddTransitionsTo(QX_ACTION_SLAM_FALL, table, "SlamStart*", anSlamApexCheck, nullptr, kPriority, kBlend,
                              0, 0, DefaultAction);
    AddStandardInto(table, "SlamStart*", {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
}

void zPlayerSlamStartQX::Begin()
{
    // The timer has to restart with every slam, or the next rise would begin with its time already
    // used up. The three values below must be set before the first Move: their defaults of 0 would
    // give no upward speed.
    time = 0.0f;
    AIRTIME = 0.35f;
    ACCELERATION = 25.0f;
    VELTHRESHOLD = 0.0f;
}

void zPlayerSlamStartQX::End()
{
    // Move sets this bit on every frame, so it is cleared here for whichever action comes next,
    // including when defeat cuts the rise short.
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

void zPlayerSlamStartQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    hero->HandleControl(dt);
    // Time advances before the speed is computed. With steps of 0.05 s the first frame gives 25 *
    // (0.35 - 0.05) = 7.5, the speed is about 0 at 0.35 s, and at 0.40 s it is -1.25, which
    // satisfies the apex guard.
    time += dt;
    if (frame)
        frame->vel.y = ACCELERATION * (AIRTIME - time);
    // Must be set before HandleMovement, so that this frame's move already runs with gravity
    // suspended and keeps the speed written above.
    hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    hero->HandleMovement(scene, dt, frame);
}

// --- Slam fall (39) ---------------------------------------------------------------------

uint32_t zPlayerSlamFallQX::anSlamLandCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zPlayerSlamFallQX>(
        single,
        [](zPlayerSlamFallQX& a) {
            // The explosion is queued at every evaluation, as the landing guard does.
            zQXFluidExplosion(a.Hero(), a.radius, a.damage, a.awayKnockback, a.upKnockback);
            // Contact alone is not enough: the ground must also support the hero, and bit 0x2000
            // must be clear.
            const uint32_t flags = a.player->zPlayerFlags;
            return (flags & PLAYER_FLAG_FLOOR_CONTACT) && (flags & PLAYER_FLAG_GROUND_SUPPORT) && !(flags & 0x2000);
        },
        true);
}

void zPlayerSlamFallQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                           Conditional callback, uint16_t, float, uint32_t, uint32_t, SpecialActions)
{
    // No guard of its own: whoever adds the transition must pass the condition as the check, as
    // the slam's rise does with its apex guard.
    AddActionTransition(table, fromName, "SlamFall01", nullptr, check, callback, kSlamPriority, kBlend, 0, 0);
}

void zPlayerSlamFallQX::AddStates(xAnimTable* table)
{
    AddState(table, "SlamFall01", kSlamLoop, kSlamInAir, zQXAnimPackageBE);
}

void zPlayerSlamFallQX::AddActionTransitions(xAnimTable* table)
{
    manager->AddTransitionsTo(QX_ACTION_SLAM_LAND, table, "SlamFall*", anSlamLandCheck, nullptr, kPriority, kBlend,
                              0, 0, DefaultAction);
    AddStandardInto(table, "SlamFall*", {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
}

void zPlayerSlamFallQX::Begin()
{
    // The rise clears this bit in its End, so the fall sets it again for itself. Move does not
    // repeat it, so the bit has to last until End.
    player->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    // Replaces the speed of around 0 left at the apex, so the hero drops fast from the first frame
    // and does not build up from rest.
    if (player->frame)
        player->frame->vel.y = kStartSpeed;
}

void zPlayerSlamFallQX::End()
{
    player->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
}

void zPlayerSlamFallQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    if (frame)
    {
        // It may pass kMaxSpeed by one frame's step before it is held there.
        if (frame->vel.y > kMaxSpeed)
            frame->vel.y -= kAcceleration * dt;
        else
            frame->vel.y = kMaxSpeed;
    }
    Hero()->HandleMovement(scene, dt, frame);
}

// --- Slam land (40) ---------------------------------------------------------------------

void zPlayerSlamLandQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                           Conditional callback, uint16_t, float, uint32_t, uint32_t, SpecialActions)
{
    AddActionTransition(table, fromName, "SlamLand01", nullptr, check, callback, kSlamPriority, kBlend, 0, 0);
}

void zPlayerSlamLandQX::AddStates(xAnimTable* table)
{
    // Plays once, then leaves for idle or walk through the AnimTran_Default transitions below.
    AddState(table, "SlamLand01", kSlamOnce, kSlamInAir, zQXAnimPackageBE);
}

void zPlayerSlamLandQX::AddActionTransitions(xAnimTable* table)
{
    AddInto(table, "SlamLand*", {QX_ACTION_IDLE, QX_ACTION_WALK}, kPriority, kBlend, AnimTran_Default);
    AddStandardInto(table, "SlamLand*", {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
}

void zPlayerSlamLandQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    // Steering is back here, in contrast to the fall, whose Move leaves this call out.
    hero->HandleControl(dt);
    hero->HandleMovement(scene, dt, frame);
}

void zPlayerSlamLandQX::Begin()
{
    zQXPlayer* hero = Hero();
    // Done on entry, so the goo is gone even if the landing is cut short. SlamCheck asks for a
    // goo-filled hero, so another slam has to wait for a refill.
    hero->SetGooState(eGoo_NoGoo);
    hero->hoseMode.fluidTimeLeft = 0.0f;
}

void zPlayerSlamLandQX::End()
{
    // Sent on leaving, by which time Begin has already emptied the goo.
    zQXSendGooSpent(Hero());
}
