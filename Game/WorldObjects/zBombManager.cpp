// The bomb manager: the blast queue, the probe that finds each blast's victims
// after the physics step, and the damage pass.
#include "Game/WorldObjects/zBombManager.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerCombat.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpShape.h"

namespace {

// Collects sphere blasts and turns them into combat damage in two passes. AddBomb copies a blast
// into pendingBombs; UpdateInHavok sets a temporary phantom sphere into the physics world for each
// blast, gathers the owners it overlaps, writes a record for each victim that passes the filters
// and empties the blast queue. UpdateInUpdate later hands the records to zCombatDamage and empties
// theirs. Both queues are fixed arrays guarded by bombManagerCS, and inUpdateInUpdate marks that
// the damage pass holds that lock, so that its reactions can queue new blasts.
constexpr uint16_t kEntityFlag = 0x20; // set on every entity
constexpr uint16_t kNPCFlag = 0x100;   // set on an NPC's entity
constexpr uint32_t kTikiType = 161;

// The lock, unless the damage pass holds it already on this thread.
class QueueLock
{
public:
    // cs_ records the choice made here, so the destructor undoes exactly this Enter and does not
    // look at the flag again. UpdateInUpdate relies on that, as it changes the flag while its own
    // guard is alive.
    QueueLock(System::CriticalSection& cs, bool held) : cs_(held ? nullptr : &cs)
    {
        if (cs_)
            cs_->Enter();
    }
    ~QueueLock()
    {
        if (cs_)
            cs_->Exit();
    }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    System::CriticalSection* cs_;
};

// A blast with no source, or with one that is not a player, gets -1.
int AttackIDOf(xBase* from)
{
    return from && from->baseType == zPlayer::kType ? g_playerCombat->AttackID(from) : -1;
}

// Each owner object a blast's probe meets, once, with its position: entities
// and tikis only; at kMaxVictims the query stops.
class hkBombCdBodyPairCollector final : public hkpCdBodyPairCollector
{
public:
    struct xEntAndPos
    {
        xBase* ent;
        xVec3 pos;
    };

    explicit hkBombCdBodyPairCollector(const hkpCollidable* probe) : ignored(probe) {}

    // The order of the pair does not matter: both bodies take the same check, and the probe drops
    // out there as `ignored`.
    void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) override
    {
        CheckAndAddCollidable(bodyA.getRootCollidable());
        CheckAndAddCollidable(bodyB.getRootCollidable());
    }

    const hkpCollidable* ignored;
    xEntAndPos collidingEntities[zBombManager::kMaxVictims] = {};
    uint32_t collidingEntitiesCount = 0;

private:
    void CheckAndAddCollidable(const hkpCollidable* collidable)
    {
        // The count is tested here as well as through m_earlyOut because one pair can bring two
        // owners: with 63 held, bodyA fills the last slot and bodyB must still be turned away.
        if (!collidable || collidable == ignored || collidingEntitiesCount >= zBombManager::kMaxVictims)
            return;
        xBase* owner = xBaseFromHavok(collidable);
        if (!owner || (!(owner->baseFlags & kEntityFlag) && owner->baseType != kTikiType))
            return;
        for (uint32_t i = collidingEntitiesCount; i-- > 0;)
        {
            if (collidingEntities[i].ent == owner)
                return;
        }
        // An owner that is no xOGEntity, or has no model, is placed by the origin of the body that
        // was hit. The position later gives the knockback direction, the side test and the hit
        // location.
        auto* object = dynamic_cast<World::xOGEntity*>(owner);
        const World::xOGModel* model = object ? object->ogModel.data : nullptr;
        xVec3 pos{};
        if (model)
            pos = model->Mat.pos;
        else
        {
            const hkVector4& at = collidable->getTransform().getOrigin();
            pos = {at.x(), at.y(), at.z()};
        }
        collidingEntities[collidingEntitiesCount++] = {owner, pos};
        if (collidingEntitiesCount >= zBombManager::kMaxVictims)
            m_earlyOut = true;
    }
};

class BombPasses final : public zGameBombs
{
public:
    void UpdateInUpdate() override { gBombManager.UpdateInUpdate(); }
    void UpdateInHavok() override { gBombManager.UpdateInHavok(); }
};

BombPasses s_passes;

void DumpBombs(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("bombs");
    // The last passes' counts are reported, since the queue counts are back at 0 once a pass has
    // run.
    json.Int(gBombManager.lastBombs);
    json.Key("damages");
    json.Int(gBombManager.lastDamages);
    json.EndObject();
}

System::StateDumpSection s_dumpSection("bombManager", DumpBombs);

} // namespace

zBombManager gBombManager;

void zBombManager::AddBomb(const xSphere& sphere, xBase* from, float playerDamage, float objDamage, float npcDamage,
                           float awayKnockback, float upKnockback, Sext::eHitSource source, zHitTarget target,
                           uint32_t hitFlags, const xVec3* optNormal)
{
    QueueLock lock(bombManagerCS, inUpdateInUpdate);
    if (bombCount >= kMaxBombs)
        return;
    zBombInfo& bomb = pendingBombs[bombCount++];
    bomb.sphere = sphere;
    bomb.fromEnt = from;
    bomb.player_damage = playerDamage;
    bomb.obj_damage = objDamage;
    bomb.npc_damage = npcDamage;
    bomb.awayKnockback = awayKnockback;
    bomb.upKnockback = upKnockback;
    bomb.hitSource = source;
    bomb.hitTarget = target;
    bomb.hitFlags = hitFlags;
    // The normal is copied, so the caller's vector need not outlive the call. The pointer aims
    // into this same array slot; a zBombInfo copied elsewhere would still point back here.
    bomb.optNormalToChkStorage = optNormal ? *optNormal : xVec3{};
    bomb.optNormalToChk = optNormal ? &bomb.optNormalToChkStorage : nullptr;
    bomb.attackID = AttackIDOf(from);
}

void zBombManager::UpdateInHavok()
{
    QueueLock lock(bombManagerCS, inUpdateInUpdate);
    lastBombs = bombCount;
    hkpWorld* world = xHavok_GetWorld();
    // Without a physics world no victims are sought, yet the queue is emptied below, so those
    // blasts are dropped and not kept for later.
    for (uint32_t b = 0; world && b < bombCount; ++b)
    {
        const zBombInfo& bomb = pendingBombs[b];
        auto* shape = new hkpSphereShape(bomb.sphere.r);
        const hkTransform at(hkQuaternion::getIdentity(),
                             hkVector4(bomb.sphere.center.x, bomb.sphere.center.y, bomb.sphere.center.z));
        auto* probe = new hkpSimpleShapePhantom(shape, at, ePlayerLayer);
        // The phantom holds its own reference to the shape, so the shape goes when the probe goes.
        shape->removeReference();
        // The world takes the creation's reference and lets it go on removal.
        xHavok_AddToSimWorld(probe);
        hkBombCdBodyPairCollector collector(probe->getCollidable());
        world->getPenetrations(probe->getCollidable(), *world->getCollisionInput(), collector);
        // The probe leaves before the next blast is handled, so that blasts do not find each
        // other's probes.
        xHavok_RemoveFromSimWorld(probe);
        for (uint32_t v = 0; v < collector.collidingEntitiesCount; ++v)
        {
            const auto& [victim, p] = collector.collidingEntities[v];
            if (victim == bomb.fromEnt && !(bomb.hitFlags & kHitsSource))
                continue;
            const xVec3 offset = p - bomb.sphere.center;
            // With a normal of (0, 1, 0), a victim one unit below the centre gives -1 and is
            // spared; one exactly on the plane gives 0 and is hit.
            if (bomb.optNormalToChk && offset.dot(*bomb.optNormalToChk) < 0.0f)
                continue;
            xVec3 away{offset.x, 0.0f, offset.z};
            const float length = away.length();
            // The push away is horizontal and has the same strength at any distance. An offset of
            // (3, 5, 4) has a flat length of 5, so an awayKnockback of 10 gives (6, 0, 8). A
            // victim straight above or below has length 0 and gets the upward part alone, which
            // avoids a division by zero.
            away = length > 0.0f ? away * (bomb.awayKnockback / length) : xVec3{};
            if (damageCount >= kMaxDamages)
                continue;
            zBombDamageInfo& damage = pendingDamages[damageCount++];
            damage = {victim,
                      int(bomb.hitFlags),
                      bomb.fromEnt,
                      bomb.player_damage,
                      bomb.obj_damage,
                      bomb.npc_damage,
                      bomb.hitSource,
                      bomb.hitTarget,
                      away + xVec3{0.0f, bomb.upKnockback, 0.0f},
                      p,
                      AttackIDOf(bomb.fromEnt)};
        }
    }
    bombCount = 0;
}

void zBombManager::UpdateInUpdate()
{
    QueueLock lock(bombManagerCS, inUpdateInUpdate);
    inUpdateInUpdate = true;
    lastDamages = damageCount;
    // Reactions to the damage may queue blasts (resolved after this frame's
    // step), never damages: the count is read again each time round.
    for (uint32_t i = 0; i < damageCount; ++i)
    {
        const zBombDamageInfo& d = pendingDamages[i];
        // The player test comes before the NPC flag; whatever is neither, such as a tiki without
        // the flag, takes the object damage.
        const float amount = d.toEnt->baseType == zPlayer::kType ? d.player_damage
                             : (d.toEnt->baseFlags & kNPCFlag)   ? d.npc_damage
                                                                 : d.obj_damage;
        zCombatDamageInfo info(d.from, amount, d.source, d.target, d.knockback, d.hitLocation, xVec3{0, 0, 0},
                               d.flags, d.attackID);
        zCombatDamage(d.toEnt, info);
    }
    damageCount = 0;
    inUpdateInUpdate = false;
}

void zBombManager::SceneInit()
{
    SceneReset();
}

void zBombManager::SceneReset()
{
    // Called from a reaction inside the damage pass, this also ends that pass's loop, which
    // compares with damageCount again each round.
    QueueLock lock(bombManagerCS, inUpdateInUpdate);
    bombCount = 0;
    damageCount = 0;
}

void sphere_damage(xBase* from, const xVec3& center, float radius, float damage, float awayKnockback,
                   float upKnockback, Sext::eHitSource source, zHitTarget target, uint32_t hitFlags,
                   const xVec3* optNormal)
{
    sphere_damage(from, center, radius, damage, damage, damage, awayKnockback, upKnockback, source, target, hitFlags,
                  optNormal);
}

void sphere_damage(xBase* from, const xVec3& center, float radius, float playerDamage, float objDamage,
                   float npcDamage, float awayKnockback, float upKnockback, Sext::eHitSource source,
                   zHitTarget target, uint32_t hitFlags, const xVec3* optNormal)
{
    gBombManager.AddBomb({center, radius}, from, playerDamage, objDamage, npcDamage, awayKnockback, upKnockback,
                         source, target, hitFlags, optNormal);
}

void zBombManagerInstall()
{
    g_game.bombs = &s_passes;
    zSceneInstallDuty(SCENE_DUTY_START_BOMB_MANAGER, SCENE_OWNER_WORLD_OBJECTS,
                      [](zScene*, float) { gBombManager.SceneInit(); });
    zSceneInstallDuty(SCENE_DUTY_RESET_BOMB_MANAGER, SCENE_OWNER_WORLD_OBJECTS,
                      [](zScene*, float) { gBombManager.SceneReset(); });
}

void zBombManagerRemove()
{
    // The slot is given back only while it still holds these passes, so a later owner is left in
    // place.
    if (g_game.bombs == &s_passes)
        g_game.bombs = g_gameStandIns.bombs;
}
