// The hero installed into the game: the roster's hero kinds create it, combat
// asks it about its attack state, kills and goo, the save keeps its maximum
// hit points, and the state dump's player object of the hero gains a "hero"
// object.
#include "Game/Hero/zQXPlayer.h"

#include "Engine/System/StateDump.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Hero/zQXProjectileManager.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"

namespace {

// The roster's kind that makes the hero on foot ("PLYS"). The balance-board
// hero's kind ("PLYB") is another class, installed by zBoardPlayerInstall;
// without it the roster refuses that kind with its report rather than make a
// second hero on foot.
constexpr int kHeroKinds[] = {0};

class HeroCombat final : public zQXPlayerCombat
{
public:
    // Either hero's attack state and goo.
    Sext::eRPSAttackTypes AttackState(const xBase* hero) override
    {
        const zQXHeroCommon* qx = zQXHeroFrom(const_cast<xBase*>(hero));
        return qx ? qx->attackState : Sext::eRPSAttackTypes::eRPSAttackType_None;
    }
    // The hammer's recoil is the hammer attack's (action 21).
    bool HammerHasAlreadyRecoiled(xBase* hero) override
    {
        const zQXPlayer* qx = zQXPlayerFrom(hero);
        return qx && qx->actions.hammerAttack.HasAlreadyRecoiled();
    }
    void HammerReportHit(xBase* hero, xBase* object, const xVec3& location) override
    {
        if (zQXPlayer* qx = zQXPlayerFrom(hero))
            qx->actions.hammerAttack.ReportHit(object, location);
    }
    void IncreaseBuffKillCounter(xBase* hero) override
    {
        if (zQXPlayer* qx = zQXPlayerFrom(hero))
            qx->IncreaseBuffKillCounter();
    }
    bool IsGooFilled(const xBase* player) override
    {
        const zQXHeroCommon* qx = zQXHeroFrom(const_cast<xBase*>(player));
        return qx && qx->gooState >= eGoo_FilledWithGoo && qx->gooState <= eGoo_FilledWithGoo25;
    }
    bool IsInAnyGooState(const xBase* player) override
    {
        const zQXPlayer* qx = zQXPlayerFrom(const_cast<xBase*>(player));
        return qx && qx->IsInAnyGooState();
    }
    int32_t GooState(const xBase* player) override
    {
        const zQXHeroCommon* qx = zQXHeroFrom(const_cast<xBase*>(player));
        return qx ? qx->gooState : eGoo_NoGoo;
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
zPlayerDumpWriter s_writerBefore = nullptr;

void WriteHero(System::JsonWriter& json, const zPlayer& player)
{
    if (s_writerBefore)
        s_writerBefore(json, player);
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
    // The hit being reacted to, the chosen defeat of each kind (the state
    // names) and the trampoline the hero is linked to (its id; null for none).
    json.Key("currentHitType");
    json.Int(hero->currentHitType);
    json.Key("defeatVariants");
    json.BeginObject();
    const zPlayerDefeatedQX& defeated = hero->actions.defeated;
    const struct
    {
        const char* kind;
        xAnimState* const* list;
        int count;
    } kinds[] = {{"stand", defeated.variants, defeated.numVariants},
                 {"lava", defeated.lavaVariants, defeated.numLavaVariants},
                 {"goo", defeated.gooVariants, defeated.numGooVariants},
                 {"acid", defeated.acidVariants, defeated.numAcidVariants}};
    for (const auto& k : kinds)
    {
        json.Key(k.kind);
        const xAnimState* chosen = nullptr;
        for (int i = 0; i < k.count && !chosen; ++i)
            chosen = zQXVariants::IsChosen(k.list[i]) ? k.list[i] : nullptr;
        if (chosen && chosen->Name)
            json.String(chosen->Name);
        else
            json.Null();
    }
    json.EndObject();
    json.Key("trampolineLink");
    if (hero->trampolineLink)
        json.Hex(hero->trampolineLink->id);
    else
        json.Null();
    // The hose: the fluid left (seconds), whether it squirts or winds down,
    // the jet's first hidden row (64: all shown) and the object it hits.
    const zQXPlayerHoseMode& hose = hero->hoseMode;
    json.Key("fluidTime");
    json.Float(hose.fluidTimeLeft);
    json.Key("hose");
    json.String(!hose.isSquirting ? "off" : hose.shouldStopSquirting ? "windingDown" : "squirting");
    json.Key("hoseCutRow");
    json.Int(hose.lastAlphaScaleIdx);
    json.Key("hoseTarget");
    if (hose.hitObj)
        json.Hex(hose.hitObj->id);
    else
        json.Null();
    // The rock-paper-scissors attacks: the attack count, the spin queue, the
    // hammer's recoil, the puck's aim and the active pucks.
    json.Key("attackID");
    json.Int(hero->attackID);
    json.Key("spinsQueued");
    json.Int(hero->actions.spinAttack.numSpinsQueued);
    json.Key("hammerInterrupt");
    json.Int(hero->actions.hammerAttack.interrupt);
    json.Key("isAiming");
    json.Bool(hero->actions.puckAttack.IsAiming());
    json.Key("activePucks");
    json.Int(g_worldObjectCombat->NumActiveProjectiles(zQXProjectileManager::kPuckProjectileType));
    // Off the floor: how far the jump is and how long the hero has fallen.
    if (!(hero->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT))
    {
        json.Key("jumpTime");
        json.Float(hero->actions.jump.time);
        json.Key("fallingTime");
        json.Float(hero->fallingTime);
    }
    // The grounds that hold the hero and the objects that carry him (null: none).
    json.Key("quicksandSinkDistance");
    json.Float(hero->quicksandSinkDistance);
    const auto uid = [&](const char* key, bool linked, uint64_t id) {
        json.Key(key);
        if (linked)
            json.Hex(id);
        else
            json.Null();
    };
    uid("bungeeBall", hero->bungeeBallActiveLink, g_heroWorld->BallUID(hero->bungeeBallActiveLink));
    uid("bomb", hero->bombLink, g_heroWorld->BombUID(hero->bombLink));
    uid("plantTrap", hero->kelpTrapLink, g_heroWorld->PlantTrapUID(hero->kelpTrapLink));
    json.Key("bombMountTimer");
    json.Float(hero->bombMountTimer);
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
    s_writerBefore = zPlayerDumpSetCharacterWriter(WriteHero);
    s_installed = true;
}

void zQXPlayerRemove()
{
    if (!s_installed)
        return;
    zPlayerDumpSetCharacterWriter(s_writerBefore);
    s_writerBefore = nullptr;
    zPlayerFrameworkSetHeroMaxHP(nullptr);
    g_heroCombat.Install(nullptr);
    for (size_t i = 0; i < std::size(kHeroKinds); ++i)
        zPlayerRoster::SetCreateFunction(kHeroKinds[i], s_before[i]);
    s_installed = false;
}
