// Damage into and out of an NPC: the NPC's combat component judges each hit
// on its body, the NPC hears of the hits it takes and deals, and dies of
// damage only through its combat component.
#include "Core/x/xGameServices.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCLogic.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"

namespace {

// From the player that killed the NPC to the NPC's body.
constexpr uint32_t kEventKilledByPlayer = 0x3690C08D;

} // namespace

void zNPCBase::NPCGetsDamage(const zNPCGetsDamageInfo& info)
{
    if (npcLogic)
        npcLogic->LogicGetsDamage(info);
}

void zNPCBase::NPCGivesDamage(const zNPCGivesDamageInfo& info)
{
    if (npcLogic)
        npcLogic->LogicGivesDamage(info);
}

bool zNPCBase::HandleNPCDamage(xEnt* npcEntity, const zCombatDamageInfo& info, zNPCGetsDamageInfo* out)
{
    auto* body = dynamic_cast<zNPCEntity*>(npcEntity);
    if (npcCombat)
        return npcCombat->HandleNPCDamage(body, info, out);
    *out = {};
    out->from = info.from;
    out->npcEntity = body;
    out->damageHP = info.damage;
    out->hitSource = info.source;
    out->hitTarget = info.target;
    out->hitReaction = eNPCHitReaction_Unknown;
    out->knockback = info.knockback;
    return true;
}

void zNPCBase::GiveNPCDamage(xEnt* npcEntity, const zCombatDamageInfo& info)
{
    zNPCGetsDamageInfo hit;
    if (!HandleNPCDamage(npcEntity, info, &hit))
        return;
    NPCGetsDamage(hit);
    if (!npcCombat || !npcCombat->IsDead())
        return;
    if (zCombatIsPlayer(info.from))
    {
        zEntEvent(info.from, 0, npcEntity, kEventKilledByPlayer, nullptr, 0, FE_YES);
        if (zPlayerNameOf(info.from) == PLAYER_TUMBELZUNT)
            g_heroCombat->IncreaseBuffKillCounter(info.from);
    }
    Kill(false);
}

void zNPCBase::NPCGivesDamage(xEnt* npcEntity, xEnt* target, const zCombatDamageInfo& info)
{
    zNPCGivesDamageInfo given;
    given.toEnt = target;
    given.npcEntity = dynamic_cast<zNPCEntity*>(npcEntity);
    given.damageHP = info.damage;
    given.hitSource = info.source;
    given.hitTarget = info.target;
    NPCGivesDamage(given);
}
