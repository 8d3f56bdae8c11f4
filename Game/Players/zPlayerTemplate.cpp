// A player's combat and jump parameters from its template asset.
#include "Game/Players/zPlayerTemplate.h"

#include "Core/x/xMemMgr.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Combat/zCombat.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/NPC.h"

#include <new>

namespace {

// Turns a player's template asset into the hit points, attack table and jump values kept in
// zPlayerTemplate. Setup looks up the combat asset the template names, copies its attacks into a
// newly allocated table, and then works out the jump. A missing asset is not an error at any step:
// the defaults apply and the attack table stays empty.
constexpr uint32_t kTypeNPCCombat = 83; // "NPC_Combat"

// Returns null for id 0 or when there is no entity manager. The cast relies on the lookup being
// limited to this asset type.
const Sext::NPC_Combat* FindCombatAsset(uint64_t id)
{
    const World::EntityManager* manager = World::GetEntityManager();
    return id && manager ? static_cast<const Sext::NPC_Combat*>(manager->FindAssetOfType(id, kTypeNPCCombat))
                         : nullptr;
}

} // namespace

zPlayerTemplate::zPlayerTemplate()
    : templateAsset(nullptr), combatParams{kDefaultHitPoints, nullptr, 0}, jumpParams{}
{
    // Gives a usable default jump even if Setup is not called.
    InitJumpParams(nullptr);
}

void zPlayerTemplate::Setup(const Sext::PlayerTemplate* asset)
{
    templateAsset = asset;
    const Sext::NPC_Combat* combat = asset ? FindCombatAsset(asset->CombatAsset.Get()) : nullptr;
    // Also called with null, which clears the table of an earlier Setup.
    InitAttackTable(combat);
    combatParams.hitPoints = combat ? combat->HitPoints.get() : kDefaultHitPoints;
    InitJumpParams(asset);
}

void zPlayerTemplate::InitJumpParams(const Sext::PlayerTemplate* asset)
{
    jumpParams.height = asset ? asset->JumpParameter.Height.get() : kDefaultJumpHeight;
    jumpParams.time = asset ? asset->JumpParameter.AirTime.get() : kDefaultJumpTime;
    // With the defaults, 0.775 s in the air gives an apex at 0.3875 s, a launch speed of 4.2 /
    // 0.3875 = about 10.84 and a deceleration of about -27.97. The air time must not be zero, as
    // both values are divided by timeApex.
    jumpParams.timeApex = jumpParams.time / 2;
    // Rising at v0 and slowing at a constant rate, the player stops at the apex
    // after timeApex, having risen v0 timeApex / 2 = height.
    jumpParams.initialVelocity = 2 * jumpParams.height / jumpParams.timeApex;
    jumpParams.deceleration = -jumpParams.initialVelocity / jumpParams.timeApex;
}

void zPlayerTemplate::InitAttackTable(const Sext::NPC_Combat* combat)
{
    // Cleared first, so that each early return below leaves a null table with size 0.
    combatParams.attackTable = nullptr;
    combatParams.attackTableSize = 0;
    if (!combat || combat->Attacks.size() == 0)
        return;
    const uint32_t count = combat->Attacks.size();
    void* block = xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(count * sizeof(zCombatAttack)), 0,
                            eMemMgrTag_Attack);
    if (!block)
        return;
    auto* table = static_cast<zCombatAttack*>(block);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Sext::NPC_Combat::CombatAttack& stored = combat->Attacks[i];
        // The block is raw memory, so each attack is constructed in place before its fields are
        // set.
        zCombatAttack* attack = new (&table[i]) zCombatAttack();
        attack->state = stored.Name.get();
        attack->attackStart = stored.StartTime.get();
        attack->attackEnd = stored.EndTime.get();
        attack->attackRadius = stored.Radius.get();
        // An attack has a fixed number of bone slots. Stored spheres beyond that number are
        // ignored, and slots without a sphere are marked kNoHitBone; with one sphere, slot 0 takes
        // it and the later slots are marked.
        for (uint32_t b = 0; b < static_cast<uint32_t>(kCombatHitBones); ++b)
        {
            hitBoneInfo& bone = attack->hitBones[b];
            if (b < stored.Spheres.size())
            {
                const Sext::NPC_Combat::AttackSphere& sphere = stored.Spheres[b];
                bone.bone = sphere.BoneIndex.get();
                bone.boneOffset = {sphere.Offset.x.get(), sphere.Offset.y.get(), sphere.Offset.z.get()};
                bone.radius = sphere.Radius.get();
            }
            else
                bone.bone = kNoHitBone;
        }
        attack->damage = stored.Damage.get();
        attack->source = stored.SourceType.get();
        attack->impact = stored.Impact.get();
        attack->flags = static_cast<uint16_t>(stored.AttackFlags.get());
        attack->chainStateID = stored.ChainAttackState.get();
        attack->hitFilter = static_cast<E_HAVOK_COLLIDE_FILTER_LAYER>(stored.HitFilter.get());
    }
    // Set only once every attack is filled in, so pointer and size never describe a half-built
    // table.
    combatParams.attackTable = table;
    combatParams.attackTableSize = count;
}
