// What combat and the players ask of the hero on foot: its rock-paper-scissors
// attack state, its hammer attack's recoil, its count of kills and its goo
// state. The hero installs its own; until then the stand-in has no attack
// state, never recoils, counts nothing and holds no goo, and says so once at
// start-up. The hero's power-up state and current action come from the player
// queries (Core/x/xGameServices.h).
#pragma once

#include "Game/Services/zServiceSeam.h"

#include "Schema/Sext/NPC.h"

#include <cstdint>

class xBase;
struct xAnimPlay;
struct xAnimState;
struct xVec3;

// Hero action ids that combat looks for (zPlayerQueries::CurrentActionID).
constexpr int kQXActionSpinAttack = 20;
constexpr int kQXActionHammerAttack = 21;

// The hero's goo state (zQXPlayer::gooState).
enum QXGooFilledState : int32_t
{
    eGoo_NoGoo = 0,
    eGoo_AbsorbingGoo = 1,
    eGoo_FilledWithGoo = 2,
    eGoo_FilledWithGoo75 = 3,
    eGoo_FilledWithGoo50 = 4,
    eGoo_FilledWithGoo25 = 5,
    eGoo_DrainingGoo = 6,
    eGoo_Count = 7,
};

class zQXPlayerCombat
{
public:
    virtual ~zQXPlayerCombat() = default;
    // zQXPlayer::attackState.
    virtual Sext::eRPSAttackTypes AttackState(const xBase* /*hero*/) = 0;
    // zQXPlayerHammerAttack::HasAlreadyRecoiled: the running hammer attack has
    // recoiled already.
    virtual bool HammerHasAlreadyRecoiled(xBase* /*hero*/) = 0;
    // zQXPlayerHammerAttack::ReportHit: the hammer touched `object` at
    // `location`; the hammer action decides a recoil.
    virtual void HammerReportHit(xBase* /*hero*/, xBase* /*object*/, const xVec3& /*location*/) = 0;
    // zQXPlayer::IncreaseBuffKillCounter: the hero killed an NPC.
    virtual void IncreaseBuffKillCounter(xBase* /*hero*/) = 0;
    // zQXPlayer::IsGooFilled: `player` is the hero or the balance-board hero
    // and its goo state is one of the filled ones (2 to 5).
    virtual bool IsGooFilled(const xBase* /*player*/) = 0;
    // zQXPlayer::IsInAnyGooState: `player` is the hero and its goo state is
    // absorbing, a filled level or draining.
    virtual bool IsInAnyGooState(const xBase* /*player*/) = 0;
    // zQXPlayer::gooState of the hero `player` (eGoo_NoGoo for anything else).
    virtual int32_t GooState(const xBase* /*player*/) = 0;
    // zQXAnimPackageBE: the state's animation from the hero's current
    // animation package (by costume and power-up); the stand-in leaves the
    // state's file.
    virtual void AnimPackageBeforeEnter(xAnimPlay* /*play*/, xAnimState* /*state*/, void* /*object*/) = 0;
    // zQXPlayer::UpdateMinibossVospenVortexFX and StopMinibossVospenVortexFX:
    // the hero's effect of being pulled into a spinning vortex along `pull`.
    virtual void UpdateVortexFX(xBase* /*hero*/, const xVec3& /*pull*/) = 0;
    virtual void StopVortexFX(xBase* /*hero*/) = 0;
};

// The stand-in: no attack state, no recoil, no goo.
class zQXPlayerCombatStandIn : public zQXPlayerCombat
{
public:
    Sext::eRPSAttackTypes AttackState(const xBase* /*hero*/) override
    {
        return Sext::eRPSAttackTypes::eRPSAttackType_None;
    }
    bool HammerHasAlreadyRecoiled(xBase* /*hero*/) override { return false; }
    void HammerReportHit(xBase* /*hero*/, xBase* /*object*/, const xVec3& /*location*/) override {}
    void IncreaseBuffKillCounter(xBase* /*hero*/) override {}
    bool IsGooFilled(const xBase* /*player*/) override { return false; }
    bool IsInAnyGooState(const xBase* /*player*/) override { return false; }
    int32_t GooState(const xBase* /*player*/) override { return eGoo_NoGoo; }
    void AnimPackageBeforeEnter(xAnimPlay* /*play*/, xAnimState* /*state*/, void* /*object*/) override {}
    void UpdateVortexFX(xBase* /*hero*/, const xVec3& /*pull*/) override {}
    void StopVortexFX(xBase* /*hero*/) override {}
};

// The installed zQXPlayerCombat (the stand-in until one is installed).
inline zServiceSeam<zQXPlayerCombat, zQXPlayerCombatStandIn> g_heroCombat{
    zSubsystems::hero, "the hero's attack state, hammer recoil and goo state"};
