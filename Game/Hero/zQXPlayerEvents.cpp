// The hero's dealings with hits: the damage filter that decides whether a hit
// hurts (damaging ground, the power-ups and the buffed form's grace, and the
// rock-paper-scissors of the hero's attack against the attacker's), with the
// push of a spin against a spin; and what follows the hero's death.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xBase.h"
#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCSteering.h"
#include "Shared/Assets/BigEndian.h"

namespace {

using Sext::eRPSAttackTypes;

constexpr float kKnockbackLockout = 1.0f; // seconds between two spin-against-spin pushes
constexpr float kKnockbackSpeed = 7.5f;   // units a second
// The lives counter and the hub's portal, found by their reference names.
constexpr const char* kLivesCounterName = "COLLECTIBLE_LIFE_reference";
constexpr const char* kHubPortalName = "HUB_PORTAL_reference";
constexpr uint32_t kTeleportPlayer = Util::EventId("Teleport Player");

bool BuffCheatOn()
{
    return (gGameCheats & zCheatBit_tumbelBuffMode) != 0;
}

// Where a hit comes from: the attacker's model when it is an entity, else the
// hit's location.
xVec3 HitOrigin(const zCombatDamageInfo& info)
{
    if (info.from && (info.from->baseFlags & XBASE_ENTITY))
    {
        if (const World::xOGModel* model = static_cast<xEnt*>(info.from)->Model())
            return model->Mat.pos;
    }
    return info.hitLocation;
}

// The direction from the hit's origin to the hero, normalised safely.
xVec3 FromOriginTo(const zCombatDamageInfo& info, const xVec3& hero)
{
    xVec3 d = hero - HitOrigin(info);
    d.NormalizeSafe();
    return d;
}

} // namespace

bool zQXPlayer::Damage(const zCombatDamageInfo& info)
{
    return ShouldDamage(&info) && zCommonPlayer::Damage(info);
}

bool zQXPlayer::ShouldDamage(const zCombatDamageInfo* info)
{
    if (!info)
        return false;
    const Sext::eHitSource source = info->source;
    // Damaging ground always hurts, and costs the buffed form.
    if (source == eHitSourceSURFACE)
    {
        if (powerupState == ePowerup_Tumbelbuff && !BuffCheatOn())
        {
            SetPowerupState(ePowerup_None);
            buffKillCounter = 0;
        }
        return true;
    }
    if (source == eHitSourceRUBBER_BAND || source == eHitSourceEVENT_KILL)
        return true;
    // A sidekick power-up or invincibility in force, a power-up changing
    // hands, or a hit reaction under way: nothing hurts.
    if (powerupState >= ePowerup_Spin && powerupState <= ePowerup_Invincibility)
        return false;
    const uint32_t action = CurrentActionID();
    if (action == 27 || action == 31 || action == 11 || action == 12)
        return false;

    // Rock-paper-scissors: the hero's attack against the hit's base attack.
    bool blocked = false;
    bool knockedBack = false;
    const xVec3 heroAt = Model() ? Model()->Mat.pos : xVec3{};
    if (attackState != eRPSAttackTypes::eRPSAttackType_None)
    {
        const Sext::eHitSource base = zCombatGetBaseAttackQX(source);
        const bool spin = base == eHitSourceSPIN_ATTACK && source != eHitSourceSPIN_NOHAMMER_ATTACK;
        if (attackState == eRPSAttackTypes::eRPSAttackType_Hammer && spin && info->target != zHT_ENV)
        {
            // The hammer blocks a spin from in front of the hero.
            const xVec3 d = FromOriginTo(*info, heroAt);
            const xVec3 forward = Model() ? Model()->Mat.at : xVec3{0.0f, 0.0f, 1.0f};
            blocked = d.x * forward.x + d.z * forward.z <= 0.0f;
        }
        else if (attackState == eRPSAttackTypes::eRPSAttackType_Spin && base == eHitSourceSPIN_ATTACK)
        {
            blocked = true;
            knockedBack = true;
        }
        else if (attackState == eRPSAttackTypes::eRPSAttackType_Spin && base == eHitSourcePUCK_ATTACK)
            blocked = true;
        if (source == eHitSourceSPLASH_HAMMER && info->from == this)
            blocked = true;
    }
    // A spin against a spin pushes the two apart, once a second.
    if (knockedBack && RPSKnockbackTimer <= 0.0f)
    {
        RPSKnockbackTimer = kKnockbackLockout;
        xVec3 push = info->knockback;
        if (push.x == 0.0f && push.y == 0.0f && push.z == 0.0f)
        {
            xVec3 flat = heroAt - HitOrigin(*info);
            flat.y = 0.0f;
            flat.safe_normalize(xVec3{1.0f, 0.0f, 0.0f});
            push = xVec3{flat.x, 1.0f, flat.z} * kKnockbackSpeed;
        }
        ImpartVelocity(push);
        if (info->from && info->from->baseType == zNPCEntity::kType)
        {
            const zNPCBase* npc = static_cast<zNPCEntity*>(info->from)->owner;
            if (npc && npc->npcSteering)
                npc->npcSteering->externalVelocityAccum -= push;
        }
    }
    if (blocked)
        return false;
    // The buffed form takes a hit for the hero: within its grace nothing
    // happens, after it the buff is lost; either way the hit does not hurt.
    if (powerupState == ePowerup_Tumbelbuff && !BuffCheatOn() && info->damage > 0.0f)
    {
        if (buffInvincibilityTimer <= 0.0f)
        {
            SetPowerupState(ePowerup_None);
            buffKillCounter = 0;
            if (bungeeBallActiveLink)
                currentHitType = eHitType_Light;
        }
        return false;
    }
    return true;
}

void zQXPlayer::PlayerDiedSceneReset()
{
    // One life less; a missing counter drops the event.
    xBase* lives = zSceneFindObject(kLivesCounterName);
    unsigned char one[2];
    Endian::StoreBig(one, int16_t{1});
    zEntEvent(nullptr, 0, lives, eEventDecrement, reinterpret_cast<Sext::EventAny*>(one), sizeof one, FE_NO);
    // Only a counter has a count to read; anything else named so counts as
    // no lives left.
    const auto* counter = lives && lives->baseType == xCounter::kType ? static_cast<const xCounter*>(lives) : nullptr;
    if (counter && counter->count > 0)
    {
        zSceneReset(); // back to the checkpoint
        return;
    }
    zEntEvent(nullptr, 0, lives, eEventReset, nullptr, 0, FE_NO);
    const bool fromMenu = sShowMenuOnBoot != 0 || gameSceneID == Util::FourCC("MNUS");
    xBase* portal = fromMenu && globals.demoType == zDT_NONE ? zSceneFindObject(kHubPortalName) : nullptr;
    if (portal)
    {
        // Back to the hub.
        unsigned char none[2] = {0, 0};
        zEntEvent(nullptr, 0, portal, kTeleportPlayer, reinterpret_cast<Sext::EventAny*>(none), sizeof none, FE_NO);
    }
    else
        zSceneReset();
}

void _PlayerDeadSceneResetCB()
{
    if (zQXPlayer* hero = zQXPlayerGet())
        hero->PlayerDiedSceneReset();
}
