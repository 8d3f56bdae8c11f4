// The hero installed into the game: the roster's hero kinds create it, combat
// asks it about its attack state, kills and goo, the save keeps its maximum
// hit points, and the state dump's player object of the hero gains a "hero"
// object.
#include "Game/Hero/zQXPlayer.h"

#include "Engine/System/StateDump.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Services/zQXPlayerCombat.h"

namespace {

// The roster's kinds that make the hero: the hero on foot ("PLYS") and the
// balance-board hero.
constexpr int kHeroKinds[] = {0, 3};

class HeroCombat final : public zQXPlayerCombat
{
public:
    Sext::eRPSAttackTypes AttackState(const xBase* hero) override
    {
        const zQXPlayer* qx = zQXPlayerFrom(const_cast<xBase*>(hero));
        return qx ? qx->attackState : Sext::eRPSAttackTypes::eRPSAttackType_None;
    }
    // The hammer's recoil is the hammer attack's (action 21), whose
    // placeholder never runs: no recoil yet.
    bool HammerHasAlreadyRecoiled(xBase*) override { return false; }
    void HammerReportHit(xBase*, xBase*, const xVec3&) override {}
    void IncreaseBuffKillCounter(xBase* hero) override
    {
        if (zQXPlayer* qx = zQXPlayerFrom(hero))
            qx->IncreaseBuffKillCounter();
    }
    bool IsGooFilled(const xBase* player) override
    {
        const zQXPlayer* qx = zQXPlayerFrom(const_cast<xBase*>(player));
        return qx && qx->IsGooFilledState();
    }
    bool IsInAnyGooState(const xBase* player) override
    {
        const zQXPlayer* qx = zQXPlayerFrom(const_cast<xBase*>(player));
        return qx && qx->IsInAnyGooState();
    }
    void AnimPackageBeforeEnter(xAnimPlay* play, xAnimState* state, void* object) override
    {
        zQXAnimPackageBE(play, state, object);
    }
    void UpdateVortexFX(xBase* hero, const xVec3& pull) override
    {
        if (zQXPlayer* qx = zQXPlayerFrom(hero))
            qx->UpdateMinibossVospenVortexFX(pull);
    }
    void StopVortexFX(xBase* hero) override
    {
        if (zQXPlayer* qx = zQXPlayerFrom(hero))
            qx->StopMinibossVospenVortexFX();
    }
};

HeroCombat s_combat;
zPlayerRoster::CreateFn s_before[std::size(kHeroKinds)] = {};
bool s_installed = false;

void WriteHero(System::JsonWriter& json, const zPlayer& player)
{
    const auto* hero = dynamic_cast<const zQXPlayer*>(&player);
    if (!hero)
        return;
    json.Key("hero");
    json.BeginObject();
    json.Key("goo");
    json.Int(hero->gooState);
    json.Key("powerup");
    json.Int(hero->powerupState);
    json.Key("powerupTimer");
    json.Float(hero->powerupTimer);
    json.Key("look");
    json.Int(hero->powerupModelState);
    json.Key("attackState");
    json.Int(static_cast<int32_t>(hero->attackState));
    json.Key("floorSurfaceType");
    json.Int(hero->SurfaceType());
    json.Key("canDoubleJump");
    json.Bool(hero->canDoubleJump);
    // The movement of the frame (speed and leanLerp are the common entry's).
    json.Key("maxSpeed");
    json.Float(hero->maxSpeed);
    json.Key("inputAcceleration");
    json.BeginArray();
    json.Float(hero->inputAcceleration.x);
    json.Float(hero->inputAcceleration.y);
    json.Float(hero->inputAcceleration.z);
    json.EndArray();
    json.Key("frictionBoostActive");
    json.Bool(hero->frictionBoostActive);
    // Off the floor: how far the jump is and how long the hero has fallen.
    if (!(hero->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT))
    {
        json.Key("jumpTime");
        json.Float(hero->actions.jump.time);
        json.Key("fallingTime");
        json.Float(hero->fallingTime);
    }
    json.EndObject();
}

} // namespace

void zQXPlayerInstall()
{
    if (s_installed)
        return;
    for (size_t i = 0; i < std::size(kHeroKinds); ++i)
        s_before[i] = zPlayerRoster::SetCreateFunction(kHeroKinds[i], zQXPlayerCreate);
    g_heroCombat.Install(&s_combat);
    zPlayerFrameworkSetHeroMaxHP(&zQXPlayer::MAXplayerHP);
    zPlayerDumpSetCharacterWriter(WriteHero);
    s_installed = true;
}

void zQXPlayerRemove()
{
    if (!s_installed)
        return;
    zPlayerDumpSetCharacterWriter(nullptr);
    zPlayerFrameworkSetHeroMaxHP(nullptr);
    g_heroCombat.Install(nullptr);
    for (size_t i = 0; i < std::size(kHeroKinds); ++i)
        zPlayerRoster::SetCreateFunction(kHeroKinds[i], s_before[i]);
    s_installed = false;
}
