// The queue of sphere explosions: every blast is queued with sphere_damage and
// resolved in two passes around the physics step, so that it finds bodies
// where the step has just put them (after the step) and deals its damage
// through combat like any other hit (in the next frame's damage pass).
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Engine/System/CriticalSection.h"
#include "Game/Combat/zCombatDamage.h"

#include <cstdint>

class xBase;

// One queued explosion.
struct zBombInfo
{
    xSphere sphere;
    xBase* fromEnt;
    float player_damage;
    float obj_damage;
    float npc_damage;
    float awayKnockback;
    float upKnockback;
    Sext::eHitSource hitSource;
    zHitTarget hitTarget;
    uint32_t hitFlags; // 0x20: the blast hits its own source too
    xVec3 optNormalToChkStorage;
    const xVec3* optNormalToChk; // only the normal's side is hit; null: the whole sphere
    int attackID;
};

// One victim a blast found.
struct zBombDamageInfo
{
    xBase* toEnt;
    int flags;
    xBase* from;
    float player_damage;
    float obj_damage;
    float npc_damage;
    Sext::eHitSource source;
    zHitTarget target;
    xVec3 knockback;
    xVec3 hitLocation;
    int attackID;
};

class zBombManager
{
public:
    static constexpr uint32_t kMaxBombs = 16;
    static constexpr uint32_t kMaxDamages = 128;
    // Victims one blast finds at most.
    static constexpr uint32_t kMaxVictims = 64;
    // The blast's own bit of hitFlags: it hits its source too.
    static constexpr uint32_t kHitsSource = 0x20;

    // Queues a blast; one past the queue's room is dropped.
    void AddBomb(const xSphere& sphere, xBase* from, float playerDamage, float objDamage, float npcDamage,
                 float awayKnockback, float upKnockback, Sext::eHitSource source, zHitTarget target,
                 uint32_t hitFlags, const xVec3* optNormal);
    // The damage pass: each victim found by the last resolve pass is hurt.
    void UpdateInUpdate();
    // The resolve pass, after the physics step: each queued blast finds its victims.
    void UpdateInHavok();
    void SceneInit();
    void SceneReset();

    uint32_t PendingBombs() const { return bombCount; }
    // Queued blast i (i < PendingBombs()).
    const zBombInfo& PendingBomb(uint32_t i) const { return pendingBombs[i]; }
    uint32_t PendingDamages() const { return damageCount; }
    // The blasts the last resolve pass took and the victims the last damage pass hurt.
    uint32_t lastBombs = 0;
    uint32_t lastDamages = 0;

private:
    zBombInfo pendingBombs[kMaxBombs] = {};
    uint32_t bombCount = 0;
    zBombDamageInfo pendingDamages[kMaxDamages] = {};
    uint32_t damageCount = 0;
    bool inUpdateInUpdate = false;
    System::CriticalSection bombManagerCS;
};

extern zBombManager gBombManager;

// Queues a blast whose player, object and NPC damage are all `damage`.
void sphere_damage(xBase* from, const xVec3& center, float radius, float damage, float awayKnockback,
                   float upKnockback, Sext::eHitSource source, zHitTarget target, uint32_t hitFlags,
                   const xVec3* optNormal);
// Queues a blast with its own player, object and NPC damage.
void sphere_damage(xBase* from, const xVec3& center, float radius, float playerDamage, float objDamage,
                   float npcDamage, float awayKnockback, float upKnockback, Sext::eHitSource source,
                   zHitTarget target, uint32_t hitFlags, const xVec3* optNormal);

// The bomb manager as the game loop's passes, its scene duties and its state dump.
void zBombManagerInstall();
void zBombManagerRemove();
