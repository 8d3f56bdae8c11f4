// The hero's shared action code: the checks and conditionals every hero action
// guards its transitions with, the attack-table entries, the animation
// packages put on entered states and the look changes of the before-enter
// callbacks.
#include "Game/Hero/zQXPlayerAction.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Combat/zCombat.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Hero/zQXPlayerActions.h"
#include "Game/Players/zPlayerInput.h"

// --- Attack entries ---------------------------------------------------------------------

const zQXAttackEntry kQXCandyAttackEntries[2] = {{18, "CandyBuffIdle"}, {19, "CandyBuffWalk"}};
// The four tables in this file cover indices 12 to 21 without a gap or a repeat. The header's
// extern declarations repeat the array sizes, so an added entry means changing both places.
const zQXAttackEntry kQXBungeeBallAttackEntries[2] = {{20, "BungeeBallFling"}, {21, "BungeeBallBuffFling"}};
const zQXAttackEntry kQXSpinPowerupAttackEntries[2] = {{12, "SpinPowerupAttack"}, {13, "SpinPowerupAttack_Moving"}};
const zQXAttackEntry kQXHammerPowerupAttackEntries[4] = {
    {14, "HammerPowerupAttack_Idle_Hit"}, {15, "HammerPowerupAttack_Walk_Hit_L"},
    {16, "HammerPowerupAttack_Walk_Hit_R"}, {17, "HammerPowerupAttack_Run_Hit"}};

// --- Checks -----------------------------------------------------------------------------

zQXPlayer* zQXPlayerAction::Hero() const
{
    // Unchecked cast: these actions must be filed only on a zQXPlayer. A null player stays null,
    // and the checks below use the result untested; EnteredAnswers makes that test before it calls
    // them.
    return static_cast<zQXPlayer*>(player);
}

bool zQXPlayerAction::InHubScene()
{
    // Between scenes, with no current scene, the answer is false.
    return globals.sceneCur && globals.sceneCur->sceneID == kSceneIDHub;
}

float zQXPlayerAction::StickMag() const
{
    // A missing player or input reads as a centred stick.
    zPlayerInput* input = player ? player->playerInput : nullptr;
    return input ? input->GetStickMag(0, zPlayerInputNS::PADTYPE_GAME) : 0.0f;
}

bool zQXPlayerAction::QXWalkCheck(xAnimTransition*, xAnimSingle*)
{
    const zQXPlayer* hero = Hero();
    const float stick = StickMag();
    // The walk band includes its lower end and excludes its upper one. If walking started at 0.2
    // and running at 0.7, a stick of 0.2 would walk and 0.7 would already run. A squirting hose
    // holds the hero in place within this band.
    return hero->GetWalkStartMag() <= stick && stick < hero->GetRunStartMag() && !hero->hoseMode.isSquirting;
}

bool zQXPlayerAction::QXRunCheck(xAnimTransition*, xAnimSingle*)
{
    // The hose is not asked here, so while squirting with the stick past the run start both this
    // and QXStopCheck are true.
    return StickMag() >= Hero()->GetRunStartMag();
}

bool zQXPlayerAction::QXStopCheck(xAnimTransition*, xAnimSingle*)
{
    // Below the run start this is the exact opposite of QXWalkCheck, so one of the two holds at
    // every stick value there.
    return StickMag() < Hero()->GetWalkStartMag() || Hero()->hoseMode.isSquirting;
}

bool zQXPlayerAction::QXLandCheck(xAnimTransition*, xAnimSingle*)
{
    // The vetoes come first, and the contact flags decide only when none applies. A jump action of
    // another class gives a null cast and simply no veto.
    zQXPlayer* hero = Hero();
    const uint32_t current = hero->CurrentActionID();
    // The rise of the jump and the first 0.4 s of the double jump never land.
    if (current == QX_ACTION_JUMP)
    {
        // Just after take-off the ground may still count as touched; without this wait the jump
        // could land before it has risen.
        const auto* jump = hero->Action<zPlayerJumpQX>(QX_ACTION_JUMP);
        if (jump && jump->time <= jump->Jump_Time_Total)
            return false;
    }
    if (current == QX_ACTION_DOUBLE_JUMP)
    {
        const auto* doubleJump = hero->Action<zPlayerDoubleJumpQX>(QX_ACTION_DOUBLE_JUMP);
        if (doubleJump && doubleJump->timer <= zPlayerDoubleJumpQX::kRiseTime)
            return false;
    }
    // Touching a trampoline does not count as landing, so the land states do not cut into the
    // bounce. The entity flag is tested before the type is compared.
    const xBase* floor = hero->floor_object.pointer;
    if (floor && (floor->baseFlags & XBASE_ENTITY) && floor->baseType == QX_RTTID_TRAMPOLINE)
        return false;
    const uint32_t flags = hero->zPlayerFlags;
    // Contact alone is not enough: the floor must also hold the hero up, which a slope that is too
    // steep does not. Flag 0x2000 vetoes the landing even with both present.
    return (flags & PLAYER_FLAG_FLOOR_CONTACT) && (flags & PLAYER_FLAG_GROUND_SUPPORT) && !(flags & 0x2000);
}

bool zQXPlayerAction::QXFallCheck(xAnimTransition*, xAnimSingle*)
{
    // The delay keeps a brief loss of support, as over a small step, from starting the fall. The
    // comparison is strict, so exactly 0.13 does not fall yet.
    return !(Hero()->zPlayerFlags & PLAYER_FLAG_GROUND_SUPPORT) && Hero()->fallingTime > 0.13f;
}

bool zQXPlayerAction::DefaultStateCheck(xAnimTransition*, xAnimSingle*)
{
    // Absorbing and draining count as goo states too, so the hero is plain again only once the goo
    // is gone entirely.
    return Hero()->HasNoPowerup() && !Hero()->IsInAnyGooState();
}

bool zQXPlayerAction::QXCandyCheck(xAnimTransition* tran, xAnimSingle* single)
{
    // Only the plain or the buffed hero runs on candy; the other power-ups keep their own
    // movement. The buffed form passes without the goo test, which sits inside DefaultStateCheck.
    return Hero()->IsOnCandy() &&
           (DefaultStateCheck(tran, single) || Hero()->powerupState == ePowerup_Tumbelbuff);
}

bool zQXPlayerAction::QXCandyBuffCheck(xAnimTransition* tran, xAnimSingle* single)
{
    // A narrower case of QXCandyCheck, which is also true for the buffed hero. The two do not
    // exclude each other.
    return QXCandyCheck(tran, single) && Hero()->powerupState == ePowerup_Tumbelbuff;
}

bool zQXPlayerAction::QXQuicksandMoveCheck(xAnimTransition* tran, xAnimSingle* single)
{
    // Walk and run together accept every stick from the walk start up; squirting removes only the
    // walk part. Unlike candy, quicksand asks nothing about power-ups, only about goo.
    return Hero()->IsOnQuicksand() && (QXWalkCheck(tran, single) || QXRunCheck(tran, single)) &&
           !Hero()->IsInAnyGooState();
}

bool zQXPlayerAction::QXQuicksandStopCheck(xAnimTransition* tran, xAnimSingle* single)
{
    return Hero()->IsOnQuicksand() && QXStopCheck(tran, single) && !Hero()->IsInAnyGooState();
}

// --- Conditionals -----------------------------------------------------------------------

uint32_t zQXPlayerAction::anQXMoveCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    // The action asked is the one that owns the destination state, and the hero is reached through
    // it, so the object argument goes unused. The lambda may capture by reference because it runs
    // before this call returns.
    return EnteredAnswers<zQXPlayerAction>(
        tran, [&](zQXPlayerAction& a) { return a.QXWalkCheck(tran, single) || a.QXRunCheck(tran, single); });
}

uint32_t zQXPlayerAction::anQXWalkCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerAction>(tran, [&](zQXPlayerAction& a) { return a.QXWalkCheck(tran, single); });
}

uint32_t zQXPlayerAction::anQXRunCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerAction>(tran, [&](zQXPlayerAction& a) { return a.QXRunCheck(tran, single); });
}

uint32_t zQXPlayerAction::anQXStopCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerAction>(tran, [&](zQXPlayerAction& a) { return a.QXStopCheck(tran, single); });
}

uint32_t zQXPlayerAction::anQXLandCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerAction>(tran, [&](zQXPlayerAction& a) { return a.QXLandCheck(tran, single); });
}

uint32_t zQXPlayerAction::anQXCandyCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerAction>(tran, [&](zQXPlayerAction& a) { return a.QXCandyCheck(tran, single); });
}

uint32_t zQXPlayerAction::anQXCandyBuffCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerAction>(tran, [&](zQXPlayerAction& a) { return a.QXCandyBuffCheck(tran, single); });
}

uint32_t zQXPlayerAction::anQXNotCandyCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // Not the plain inverse of anQXCandyCheck: with the destination's action disabled or without a
    // hero, both answer 0.
    return EnteredAnswers<zQXPlayerAction>(tran, [](zQXPlayerAction& a) { return !a.Hero()->IsOnCandy(); });
}

uint32_t zQXPlayerAction::anQXNotQuicksandCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerAction>(tran, [](zQXPlayerAction& a) { return !a.Hero()->IsOnQuicksand(); });
}

uint32_t zQXPlayerAction::anQXQuicksandMoveCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerAction>(
        tran, [&](zQXPlayerAction& a) { return a.QXQuicksandMoveCheck(tran, single); });
}

uint32_t zQXPlayerAction::anQXQuicksandStopCheck(xAnimTransition* tran, xAnimSingle* single, void*)
{
    return EnteredAnswers<zQXPlayerAction>(
        tran, [&](zQXPlayerAction& a) { return a.QXQuicksandStopCheck(tran, single); });
}

// --- Animation packages -----------------------------------------------------------------

const char* const kQXAnimPackageNames[kQXAnimPackages] = {
    "DefaultAnimPackage_Ref",         "TumbelbuffAnimPackage_Ref",     "SpinPowerupAnimPackage_Ref",
    "HammerPowerupAnimPackage_Ref",   "PuckPowerupAnimPackage_Ref",    "InvincibilityPowerupAnimPackage_Ref",
    "HammerHitAnimPackage_Ref",       "DeathModelSwapAnimPackage_Ref", "FluidAnimPackage_Ref",
    "FluidAnimPackage75_Ref",         "FluidAnimPackage50_Ref",        "FluidAnimPackage25_Ref",
    "MiscModelSwapAnimPackage_Ref",
};

// The goo level counts only without a look: Spin at the 50 level still gives the spin package,
// while None at the same level gives FluidAnimPackage50_Ref. The result is never null, since
// unknown values end at the default package.
const char* zQXAnimPackageName(int look, int goo)
{
    switch (look)
    {
    case ePowerup_None:
        switch (goo)
        {
        case eGoo_FilledWithGoo:
        // Draining plays from the full level's package; goo states not listed here, such as
        // absorbing, use the default one.
        case eGoo_DrainingGoo:
            return "FluidAnimPackage_Ref";
        case eGoo_FilledWithGoo75:
            return "FluidAnimPackage75_Ref";
        case eGoo_FilledWithGoo50:
            return "FluidAnimPackage50_Ref";
        case eGoo_FilledWithGoo25:
            return "FluidAnimPackage25_Ref";
        default:
            return "DefaultAnimPackage_Ref";
        }
    case ePowerup_Tumbelbuff:
        return "TumbelbuffAnimPackage_Ref";
    case ePowerup_Spin:
    // The hand-over look shares the package of the finished power-up, so passing from one to the
    // other changes no animation data.
    case ePowerup_SpinIn:
        return "SpinPowerupAnimPackage_Ref";
    case ePowerup_Hammer:
    case ePowerup_HammerIn:
        return "HammerPowerupAnimPackage_Ref";
    case ePowerup_Puck:
    case ePowerup_PuckIn:
        return "PuckPowerupAnimPackage_Ref";
    case ePowerup_Invincibility:
        return "InvincibilityPowerupAnimPackage_Ref";
    case ePowerup_HitByHammer:
        return "HammerHitAnimPackage_Ref";
    case ePowerup_DefeatedIce:
    case ePowerup_Gravestone:
    case ePowerup_DeathBones:
    case ePowerup_FragZunt:
        return "DeathModelSwapAnimPackage_Ref";
    default:
        return "DefaultAnimPackage_Ref";
    }
}

zAnimPackage* zQXFindAnimPackage(const char* name)
{
    const World::EntityManager* manager = World::GetEntityManager();
    // The name is hashed, the hash looked up as a UID and the UID as a handle. Nothing is cached,
    // so a package that has left the scene is not held on to; an entity of another class gives
    // null.
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(xUIDMgrFindUID(xStrHash(name))) : nullptr;
    return handle ? dynamic_cast<zAnimPackage*>(handle->entity) : nullptr;
}

namespace {

zQXPlayer* HeroOf(void* object)
{
    return zQXPlayerFrom(static_cast<xBase*>(object));
}

// The look put on and its package applied; the model swaps at the next update.
void ChangeLook(xAnimPlay* play, xAnimState* state, void* object, QXPowerupState look)
{
    zQXPlayer* hero = HeroOf(object);
    if (!hero)
        return;
    // The look must be set before the package is applied, because zQXAnimPackageBE reads it back
    // to choose the name. In the other order the state would get the previous look's animation.
    hero->powerupModelState = look;
    zQXAnimPackageBE(play, state, object);
    hero->powerupPerformDeferredModelSwap = true;
}

} // namespace

void zQXAnimPackageBE(xAnimPlay*, xAnimState* state, void* object)
{
    zQXPlayer* hero = HeroOf(object);
    if (!hero || !state)
        return;
    // The name comes from the hero's look, not from its power-up state; the two can differ, as
    // during a hammer hit.
    zQXApplyAnimPackage(*hero, state, zQXAnimPackageName(hero->powerupModelState, hero->gooState));
}

void zQXApplyAnimPackage(const zPlayer& hero, xAnimState* state, const char* packageName)
{
    zAnimPackage* chosen = zQXFindAnimPackage(packageName);
    // Without the chosen package the state keeps whatever was last written to it; the default
    // package does not step in for a missing one, only for missing parts.
    if (!chosen || !state)
        return;
    zAnimPackage* fallback = zQXFindAnimPackage("DefaultAnimPackage_Ref");
    const int who = hero.eName;
    const uint32_t id = state->ID;
    // The fallback works piece by piece. If the chosen package holds only variant 1, slot 1 comes
    // from it and slots 0 and 2 from the default.
    auto data = [&](int kind) -> void* {
        void* raw = chosen->GetRawData(who, id, kind);
        if (!raw && fallback)
            raw = fallback->GetRawData(who, id, kind);
        return raw;
    };
    if (state->UserFlags & 0x10)
    {
        // The lean or aim variants, each from the chosen package or the default's.
        for (int variant = 0; variant < 3; ++variant)
        {
            // A variant that neither package has leaves its slot as it was. A state without the
            // flag asks for kind -1 instead and fills slot 0 alone.
            if (void* raw = data(variant))
                xAnimSetRawData(state, raw, variant);
        }
    }
    else if (void* raw = data(-1))
        xAnimSetRawData(state, raw, 0);

    xAnimVFX_Effect* effects = nullptr;
    uint32_t effectCount = 0;
    // The package's overwrite flag decides here, not whether it has effects, so a package can also
    // replace the default's effects with none.
    if (chosen->GetShouldOverwriteVFX(who, id))
    {
        chosen->GetVFXData(who, id, &effects, &effectCount);
        xAnimSetVFX(state, effects, effectCount);
    }
    else if (fallback)
    {
        fallback->GetVFXData(who, id, &effects, &effectCount);
        xAnimSetVFX(state, effects, effectCount);
    }

    xAnimSoundEffect* sounds = nullptr;
    if (chosen->GetShouldOverwriteSound(who, id))
    {
        chosen->GetSoundData(who, id, &sounds);
        xAnimSetSound(state, sounds);
    }
    else if (fallback && fallback->GetSoundData(who, id, &sounds))
    {
        // A state the default package has no entry for keeps the sounds of
        // its animation set's records.
        xAnimSetSound(state, sounds);
    }
}

void zGainPowerupPropBE(xAnimPlay* play, xAnimState* state, void* object)
{
    // The look follows the power-up state, which must therefore be set before this state is
    // entered.
    if (zQXPlayer* hero = HeroOf(object))
        ChangeLook(play, state, object, hero->powerupState);
}

void zGainPowerupSidekickBE(xAnimPlay* play, xAnimState* state, void* object)
{
    zQXPlayer* hero = HeroOf(object);
    if (!hero)
        return;
    // Turns the hand-over look into the real power-up. From SpinIn, the state becomes Spin, the
    // call below copies it into the look, and the spin package goes on the state.
    switch (hero->powerupModelState)
    {
    case ePowerup_SpinIn:
        hero->SetPowerupState(ePowerup_Spin);
        break;
    case ePowerup_HammerIn:
        hero->SetPowerupState(ePowerup_Hammer);
        break;
    case ePowerup_PuckIn:
        hero->SetPowerupState(ePowerup_Puck);
        break;
    default:
        break;
    }
    // Must come after the switch, since it reads the power-up state just set. For other looks it
    // only brings the look in line with the current state.
    zGainPowerupPropBE(play, state, object);
}

void zHitByHammerBE(xAnimPlay* play, xAnimState* state, void* object)
{
    // Only the look changes; the power-up state is left alone.
    ChangeLook(play, state, object, ePowerup_HitByHammer);
}

void zRestoreFromHitByHammerBE(xAnimPlay* play, xAnimState* state, void* object)
{
    // With the look back at None the goo level chooses the package again: a hero at the 50 level
    // returns to FluidAnimPackage50_Ref, not to the default.
    ChangeLook(play, state, object, ePowerup_None);
}

void zDefeatedFrozenBE(xAnimPlay* play, xAnimState* state, void* object)
{
    // This and the three callbacks below share one animation package, so their looks differ only
    // in the model swapped in later.
    ChangeLook(play, state, object, ePowerup_DefeatedIce);
}

void zGravestoneBE(xAnimPlay* play, xAnimState* state, void* object)
{
    ChangeLook(play, state, object, ePowerup_Gravestone);
}

void zDefeatedDeathBonesBE(xAnimPlay* play, xAnimState* state, void* object)
{
    ChangeLook(play, state, object, ePowerup_DeathBones);
}

void zDefeatedFragZuntBE(xAnimPlay* play, xAnimState* state, void* object)
{
    ChangeLook(play, state, object, ePowerup_FragZunt);
}
