// The hero's defeated and fall-to-death actions: the choice of the death
// animation, its variants, the freezing vent's slide and the fade that ends
// in the scene's reset.
#include "Game/Hero/zQXPlayerDefeatActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Core/x/xRand.h"
#include "Engine/Util/FourCC.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"

#include <algorithm>
#include <cmath>

namespace {

using Sext::eHitSource;

// Picks the death the hero plays, then plays it out until the scene fades and resets. Guards on
// the transitions into the defeated action sort the cause by surface, last damage and scene;
// special causes refuse the standing deaths, which serve as the fallback. Some guards also prepare
// the death they accept, by turning the hero, setting the fade time or letting go of a trap, and
// this happens before Begin. User flags on the playing state then tell Update when to fade and
// Move whether to slide. The fall to death needs no such choice and fades after a fixed delay.
constexpr uint32_t kFrozenScene = Util::FourCC("SL05"); // the scene of freezing goo and vents
constexpr uint32_t kDefeatFlags = 0x20;                 // user flags of every defeat state

bool InFrozenScene()
{
    return globals.sceneCur && globals.sceneCur->sceneID == kFrozenScene;
}

// Stops every event of the "dialog" sound category.
void StopDialog()
{
    g_game.sound->StopCategoryEvents("dialog");
}

} // namespace

// --- Defeated (13) ----------------------------------------------------------------------

bool zPlayerDefeatedQX::PowerupStateCheck()
{
    // Every cause below refuses while one of these three forms is active, so none of this action's
    // opening states can be entered then.
    const QXPowerupState state = Hero()->powerupState;
    return state == ePowerup_Spin || state == ePowerup_Hammer || state == ePowerup_Puck;
}

bool zPlayerDefeatedQX::LavaDeathCheck()
{
    // The lava, goo and acid checks go by the recorded surface alone; they do not ask IsDead,
    // unlike the checks for the other causes.
    return !PowerupStateCheck() && Hero()->surfaceDefeatedByType == 10;
}

bool zPlayerDefeatedQX::GooDeathCheck()
{
    return !PowerupStateCheck() && Hero()->surfaceDefeatedByType == QX_SURFACE_GOO;
}

bool zPlayerDefeatedQX::AcidDeathCheck()
{
    return !PowerupStateCheck() && Hero()->surfaceDefeatedByType == QX_SURFACE_ACID;
}

bool zPlayerDefeatedQX::FrozenGooDeathCheck()
{
    // This reads the surface the hero is on now, not the recorded one, and so has to confirm the
    // death itself.
    return !PowerupStateCheck() && InFrozenScene() && Hero()->SurfaceType() == QX_SURFACE_GOO && Hero()->IsDead();
}

bool zPlayerDefeatedQX::FrozenVentDeathCheck()
{
    if (PowerupStateCheck() || !InFrozenScene() || !Hero()->IsDead() ||
        Hero()->lastDamageType != eHitSource::eHitSourceDOT)
        return false;
    // The vent's state fades by time, so its delay is set as the cause is recognised. Begin leaves
    // resetTime alone; clearing it there would start the fade at once.
    resetTime = kFrozenVentResetTime;
    FaceCameraCB();
    return true;
}

bool zPlayerDefeatedQX::FragZuntCheck()
{
    // The damage is reduced to its base attack first, so variants that share the hammer as their
    // base lead to the same death.
    return Hero()->IsDead() && !PowerupStateCheck() &&
           zCombatGetBaseAttackQX(Hero()->lastDamageType) == eHitSource::eHitSourceHAMMER_ATTACK;
}

bool zPlayerDefeatedQX::KelpTrapCheck()
{
    zQXPlayer* hero = Hero();
    if (!hero->IsDead() || PowerupStateCheck() || hero->lastDamageType != eHitSource::eHitSourcePLANT)
        return false;
    FaceCameraCB();
    if (hero->kelpTrapLink)
    {
        // DeathCheck calls this check too, so it can run more than once for one death. Clearing
        // the link after the release keeps the trap from being released twice.
        g_heroWorld->PlantTrapRelease(hero->kelpTrapLink);
        hero->kelpTrapLink = nullptr;
    }
    return true;
}

bool zPlayerDefeatedQX::DeathCheck(xAnimTransition* tran)
{
    // The standing deaths give way to every special cause whatever order the transitions are tried
    // in. These calls are not pure: the vent and kelp checks turn the hero when they accept.
    if (PowerupStateCheck() || LavaDeathCheck() || GooDeathCheck() || FrozenGooDeathCheck() ||
        FrozenVentDeathCheck() || AcidDeathCheck() || FragZuntCheck() || KelpTrapCheck())
        return false;
    // Several standing deaths share this guard, and the variant choice lets through the one whose
    // state was picked.
    return Hero()->IsDead() && tran && zQXVariants::IsChosen(tran->Dest);
}

void zPlayerDefeatedQX::FaceCameraCB()
{
    const float u = static_cast<float>(xrand_GenRandInt32()) / 4294967296.0f;
    // The random number is scaled to between 0 and 1 and spread over 30 degrees around the
    // camera's direction: 0 gives -15 degrees, 0.5 gives 0, and 0.75 gives 7.5 degrees, about
    // 0.131 radians.
    Hero()->SetFaceCamera(PI * (30.0f * u - 15.0f) / 180.0f);
}

uint32_t zPlayerDefeatedQX::anDeathCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDefeatedQX>(tran, [tran](zPlayerDefeatedQX& a) { return a.DeathCheck(tran); });
}

uint32_t zPlayerDefeatedQX::anFragZuntCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDefeatedQX>(tran, [](zPlayerDefeatedQX& a) { return a.FragZuntCheck(); });
}

uint32_t zPlayerDefeatedQX::anKelpTrapCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDefeatedQX>(tran, [](zPlayerDefeatedQX& a) { return a.KelpTrapCheck(); });
}

uint32_t zPlayerDefeatedQX::anLavaVersionCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDefeatedQX>(
        tran, [tran](zPlayerDefeatedQX& a) { return a.LavaDeathCheck() && zQXVariants::IsChosen(tran->Dest); });
}

uint32_t zPlayerDefeatedQX::anGooVersionCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDefeatedQX>(
        tran, [tran](zPlayerDefeatedQX& a) { return a.GooDeathCheck() && zQXVariants::IsChosen(tran->Dest); });
}

uint32_t zPlayerDefeatedQX::anFrozenGooDeathCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDefeatedQX>(tran, [](zPlayerDefeatedQX& a) { return a.FrozenGooDeathCheck(); });
}

uint32_t zPlayerDefeatedQX::anAcidVersionCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDefeatedQX>(
        tran, [tran](zPlayerDefeatedQX& a) { return a.AcidDeathCheck() && zQXVariants::IsChosen(tran->Dest); });
}

uint32_t zPlayerDefeatedQX::anFrozenVentDeathCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerDefeatedQX>(tran, [](zPlayerDefeatedQX& a) { return a.FrozenVentDeathCheck(); });
}

uint32_t zPlayerDefeatedQX::anFaceCameraCB(xAnimTransition*, xAnimSingle* single, void*)
{
    // As a callback this has no say in whether the transition happens; it does nothing when the
    // action or its player is missing.
    if (zPlayerDefeatedQX* defeated = PlayingAction<zPlayerDefeatedQX>(single); defeated && defeated->player)
        defeated->FaceCameraCB();
    return 0;
}

void zPlayerDefeatedQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                           Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                           uint32_t userFlags, SpecialActions)
{
    // Special causes rank 1000 above the caller's priority, so 100 becomes 1100. The sum must fit
    // 16 bits: a priority above 64535 would wrap round to a small number.
    const uint16_t special = static_cast<uint16_t>(priority + 1000);
    const struct
    {
        const char* state;
        Conditional guard;
        uint16_t priority;
        // The three rows that set this lead to states with an animation package of their own, and
        // they cut in without a blend whatever blend time the caller passes.
        bool noBlend;
    } rows[] = {
        {"DefeatedBeginStand01", anDeathCheck, priority, false},
        {"DefeatedBeginStand02", anDeathCheck, priority, false},
        {"DefeatedBeginStand03", anDeathCheck, priority, false},
        {"DefeatedBeginFragZunt01", anFragZuntCheck, special, true},
        {"DefeatedBeginKelpTrap01", anKelpTrapCheck, special, true},
        {"DefeatedBeginLava01", anLavaVersionCheck, special, false},
        {"DefeatedBeginLava02", anLavaVersionCheck, special, false},
        {"DefeatedBeginLava03", anLavaVersionCheck, special, false},
        {"DefeatedBeginGoo01", anGooVersionCheck, special, false},
        {"DefeatedBeginGoo02", anGooVersionCheck, special, false},
        {"DefeatedBeginFrozenGoo01", anFrozenGooDeathCheck, special, false},
        {"DefeatedBeginAcid01", anAcidVersionCheck, special, false},
        {"DefeatedBeginAcid02", anAcidVersionCheck, special, false},
        {"DefeatedFrozenVent01", anFrozenVentDeathCheck, special, true},
    };
    for (const auto& row : rows)
        AddActionTransition(table, fromName, row.state, row.guard, check, callback, row.priority,
                            row.noBlend ? 0.0f : blendTime, flags, userFlags);
}

void zPlayerDefeatedQX::AddStates(xAnimTable* table)
{
    // States that stop at their end carry the fade flag. Those that end in a transition do not,
    // because a second state follows and carries it instead; flagging the first would fade the
    // screen halfway through the death.
    const uint32_t atEnd = kFadeAtEnd | kDefeatFlags;
    variants[0] = AddState(table, "DefeatedBeginStand01", AnimState_EndStop, atEnd);
    variants[1] = AddState(table, "DefeatedBeginStand02", AnimState_EndTransition, kDefeatFlags);
    variants[2] = AddState(table, "DefeatedBeginStand03", AnimState_EndStop, atEnd);
    AddState(table, "DefeatedGravestoneSpecial01", AnimState_EndStop, atEnd, zGravestoneBE);
    AddState(table, "DefeatedBeginFragZunt01", AnimState_EndStop, atEnd, zDefeatedFragZuntBE);
    gooVariants[0] = AddState(table, "DefeatedBeginGoo01", AnimState_EndStop, atEnd);
    gooVariants[1] = AddState(table, "DefeatedBeginGoo02", AnimState_EndStop, atEnd);
    acidVariants[0] = AddState(table, "DefeatedBeginAcid01", AnimState_EndStop, atEnd);
    acidVariants[1] = AddState(table, "DefeatedBeginAcid02", AnimState_EndStop, atEnd);
    AddState(table, "DefeatedBeginFrozenGoo01", AnimState_EndTransition, kDefeatFlags);
    AddState(table, "DefeatedFrozenGooSpecial01", AnimState_EndStop, atEnd, zDefeatedFrozenBE);
    // The one state that slides and fades by time: Move reads kSlide, and Update compares its
    // timer with the resetTime set by FrozenVentDeathCheck.
    AddState(table, "DefeatedFrozenVent01", AnimState_EndStop, kSlide | kFadeAtTime | kDefeatFlags, zDefeatedFrozenBE);
    AddState(table, "DefeatedBeginKelpTrap01", AnimState_EndStop, atEnd, zDefeatedDeathBonesBE);
    lavaVariants[0] = AddState(table, "DefeatedBeginLava01", AnimState_EndTransition, kDefeatFlags);
    AddState(table, "DefeatedLavaSpecial01", AnimState_EndStop, atEnd, zDefeatedDeathBonesBE);
    lavaVariants[1] = AddState(table, "DefeatedBeginLava02", AnimState_EndTransition, kDefeatFlags);
    AddState(table, "DefeatedLavaSpecial02", AnimState_EndStop, atEnd, zDefeatedDeathBonesBE);
    lavaVariants[2] = AddState(table, "DefeatedBeginLava03", AnimState_EndTransition, kDefeatFlags);
    AddState(table, "DefeatedLavaSpecial03", AnimState_EndStop, atEnd, zDefeatedDeathBonesBE);
}

void zPlayerDefeatedQX::AddInternalTransitions(xAnimTable* table)
{
    const struct
    {
        const char* from;
        const char* to;
        Conditional callback;
    } rows[] = {
        {"DefeatedBeginFrozenGoo01", "DefeatedFrozenGooSpecial01", anFaceCameraCB},
        {"DefeatedBeginStand02", "DefeatedGravestoneSpecial01", anFaceCameraCB},
        {"DefeatedBeginLava01", "DefeatedLavaSpecial01", nullptr},
        {"DefeatedBeginLava02", "DefeatedLavaSpecial02", anFaceCameraCB},
        {"DefeatedBeginLava03", "DefeatedLavaSpecial03", anFaceCameraCB},
    };
    // No guard is given, so the second part follows whenever the first ends, and without a blend.
    for (const auto& row : rows)
        AddInternal(table, row.from, row.to, nullptr, row.callback, kPriority, 0.0f, AnimTran_Default);
}

void zPlayerDefeatedQX::Reset()
{
    resetTime = 0.0f;
    // A variant excluded once stays excluded: its animation was lent.
    numValid = zQXVariants::Reset(variants, numVariants);
    numLavaValid = zQXVariants::Reset(lavaVariants, numLavaVariants);
    numGooValid = zQXVariants::Reset(gooVariants, numGooVariants);
    numAcidValid = zQXVariants::Reset(acidVariants, numAcidVariants);
}

void zPlayerDefeatedQX::Begin()
{
    StopDialog();
    player->playStats.timesDefeated += 1;
    // The vertical motion flag may be left from a glide, and a defeated hero must not keep it.
    player->zPlayerFlags = (player->zPlayerFlags | PLAYER_FLAG_RESET_CLEARS) & ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    globals.EverDieInStoryLevel = true;
    timer = 0.0f;
    frozenVentCurSpeed = 0.0f;
    screenFadeStarted = false;
}

uint32_t zPlayerDefeatedQX::PlayingFlags() const
{
    const xAnimSingle* layer = FirstLayer();
    return layer && layer->State ? layer->State->UserFlags : 0;
}

void zPlayerDefeatedQX::Update(float dt)
{
    player->DefaultUpdate(dt);
    timer += dt;
    // The timer keeps running, but the fade is requested once; without this return it would be
    // asked for again on every later frame.
    if (screenFadeStarted)
        return;
    const uint32_t flags = PlayingFlags();
    bool start = (flags & kFadeAtTime) && timer >= resetTime;
    if (!start && (flags & kFadeAtEnd))
    {
        // The layer needs no null test here: PlayingFlags returns 0 without a layer and state, and
        // then this branch is not reached. A state without data has duration 0 and fades at once.
        const xAnimSingle* layer = FirstLayer();
        const float duration = layer->State->Data ? layer->State->Data->Duration : 0.0f;
        start = layer->Time >= duration;
    }
    if (start)
    {
        screenFadeStarted = true;
        zSceneFadeOut(_PlayerDeadSceneResetCB, true);
    }
}

void zPlayerDefeatedQX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    if ((PlayingFlags() & kSlide) && frame)
    {
        // The slide gains one unit a second for each second, so after half a second it moves at
        // 0.5, up to kFrozenVentMaxSpeed.
        frozenVentCurSpeed = std::min(frozenVentCurSpeed + dt, kFrozenVentMaxSpeed);
        xVec3 dir = Hero()->frozenGooVentMoveDir;
        // A zero direction stays zero, so the hero then stands still instead of sliding on an
        // undefined heading. The vertical speed is left to HandleMovement.
        dir.safe_normalize({0.0f, 0.0f, 0.0f});
        frame->vel.x = dir.x * frozenVentCurSpeed;
        frame->vel.z = dir.z * frozenVentCurSpeed;
    }
    Hero()->HandleMovement(scene, dt, frame);
}

void zPlayerDefeatedQX::End()
{
    Hero()->currentHitType = eHitType_None;
}

// --- Fall to death (14) -----------------------------------------------------------------

void zPlayerFallToDeathQX::Begin()
{
    // Like a defeat, the death cuts the dialogue short.
    StopDialog();
    zPlayerFallToDeath::Begin();
}

void zPlayerFallToDeathQX::Update(float dt)
{
    // The fade starts in the one frame that crosses kFadeDelay: the timer is still below it and
    // this step reaches it. On the next frame the first test fails, so no separate flag is needed,
    // but the timer must advance after the test.
    if (timer < kFadeDelay && timer + dt >= kFadeDelay)
        zSceneFadeOut(_PlayerDeadSceneResetCB, true);
    timer += dt;
    player->DefaultUpdate(dt);
}
