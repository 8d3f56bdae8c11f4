// The run-time template: the stored template's movement table, the combat
// parameters with their attack table, the counter pattern, head tracking and
// jaw flapping.
#include "Game/NPC/zNPCTemplate.h"

#include "Core/x/xGameServices.h"
#include "Engine/Memory/Factory.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombat.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <new>

namespace {

// Record types handed to FindRecord. Each must match the Sext type its result is cast to in Setup,
// since the cast itself checks nothing.
constexpr uint32_t kTypeNPCCombat = 83;
constexpr uint32_t kTypeNPCCounterPattern = 236;
// Degrees to radians, with π as the template's arithmetic takes it.
constexpr float kDegrees = 3.1415927f / 180.0f;

// A uid of 0 means no record is named. That, a missing manager and a failed lookup all come back
// as null, so callers need a single test.
const void* FindRecord(uint64_t uid, uint32_t type)
{
    const World::EntityManager* manager = World::GetEntityManager();
    return uid && manager ? manager->FindAssetOfType(uid, type) : nullptr;
}

// Null stands both for a count of zero and for a failed allocation. The elements are constructed
// in place, so fields with default values start from them. The caller owns the block and returns
// it to the global heap.
template <class T>
T* AllocTemplateArray(uint32_t count, eMemMgrTag tag)
{
    void* block = count ? Memory::AllocGlobalHeap(sizeof(T) * count, Memory::GlobalHeap, tag) : nullptr;
    return block ? new (block) T[count] : nullptr;
}

} // namespace

// The tables live on the global heap, apart from the factory block that holds the template. The
// destructor therefore has to run before that block is given back, or the tables leak.
zNPCTemplate::~zNPCTemplate()
{
    FreeAttackTable();
}

zNPCTemplate* zNPCTemplate::Create(Memory::Factory* factory)
{
    void* block = factory ? factory->AllocMem(sizeof(zNPCTemplate), Memory::eFactoryMemType_NPCTemplate) : nullptr;
    return block ? new (block) zNPCTemplate() : nullptr;
}

// Frees the attack table and the damage multipliers, the two blocks the template owns. The hit
// spots are not freed, because they point into the stored combat record.
void zNPCTemplate::FreeAttackTable()
{
    if (combatParams.attackTable)
        Memory::FreeGlobalHeap(combatParams.attackTable, Memory::GlobalHeap);
    // The field points to const data for its readers, but the block was allocated by this
    // template, so the const is cast away to free it.
    if (combatParams.damageMultipliers)
        Memory::FreeGlobalHeap(const_cast<DamageMultiplier*>(combatParams.damageMultipliers), Memory::GlobalHeap);
    // Resets all the combat parameters, not just the table. Both freed pointers must be null after
    // this, since the next InitAttackTable or the destructor comes through here again.
    combatParams.SetDefaults();
}

void zNPCTemplate::SetupMoveEntry(const Sext::MovementType& stored, MoveData& entry)
{
    // Filled by position, so the values must stay in the order of MoveData's fields.
    entry = {stored.MaxSpeed.get(), stored.MaxAcceleration.get(), stored.TurningRadius.get(),
             stored.TurnSpring.get()};
}

void zNPCTemplate::InitMoveTable(const Sext::NPCTemplate* asset)
{
    // The order is that of the move types that index moveData, so reordering this list would give
    // an NPC the wrong limits for its gait.
    const Sext::MovementType* stored[] = {&asset->MoseyData, &asset->WalkData,   &asset->JogData,  &asset->RunData,
                                          &asset->SprintData, &asset->StalkData, &asset->ChargeData};
    // Stops at 7 of the 8 slots. The last, the custom one, has no stored counterpart and is left
    // as it is.
    for (int i = 0; i < 7; ++i)
        SetupMoveEntry(*stored[i], moveData[i]);
}

void zNPCTemplate::InitAttackTable(const Sext::NPC_Combat* combat)
{
    // Comes first so a repeated setup does not leak the former tables. It also puts the other
    // combat parameters back to their defaults, which is why Setup fills those only after this
    // call.
    FreeAttackTable();
    const uint32_t count = combat ? combat->Attacks.size() : 0;
    zCombatAttack* table = AllocTemplateArray<zCombatAttack>(count, eMemMgrTag_Attack);
    if (!table)
        return; // none, or reported by the heap
    uint32_t i = 0;
    for (const Sext::NPC_Combat::CombatAttack& stored : combat->Attacks)
    {
        zCombatAttack& attack = table[i++];
        attack.state = stored.Name.get();
        attack.attackStart = stored.StartTime.get();
        attack.attackEnd = stored.EndTime.get();
        attack.attackRadius = stored.Radius.get();
        // The attack holds kCombatHitBones spheres; further ones are left out.
        int k = 0;
        for (const Sext::NPC_Combat::AttackSphere& sphere : stored.Spheres)
        {
            // With room for 6 spheres, a stored attack with 8 keeps its first 6 and stays within
            // hitBones.
            if (k == kCombatHitBones)
                break;
            attack.hitBones[k++] = {sphere.Radius.get(), sphere.BoneIndex.get(),
                                    {sphere.Offset.x.get(), sphere.Offset.y.get(), sphere.Offset.z.get()}};
        }
        // Marks the unused slots as empty: an attack with 2 spheres gets kNoHitBone in slots 2 to
        // 5.
        for (; k < kCombatHitBones; ++k)
            attack.hitBones[k].bone = kNoHitBone;
        attack.damage = stored.Damage.get();
        attack.impact = stored.Impact.get();
        attack.source = stored.SourceType.get();
        // Keeps the low 16 bits, the width of the field: 0x12345 becomes 0x2345.
        attack.flags = static_cast<uint16_t>(stored.AttackFlags.get() & 0xFFFF);
        attack.chainStateID = stored.ChainAttackState.get();
        attack.hitFilter = static_cast<E_HAVOK_COLLIDE_FILTER_LAYER>(stored.HitFilter.get());
        const auto& rumble = stored.RumbleEmitter;
        attack.rumbleEffect.startTime = rumble.RumbleStartTime.get();
        attack.rumbleEffect.emitterID = rumble.RumbleEmitterID.Get();
        attack.rumbleEffect.QX_NMEHammerRumbleMax = rumble.QXScreenShake.MaxScreenShake.get();
        attack.rumbleEffect.QX_NMEHammerRumbleMin = rumble.QXScreenShake.MinScreenShake.get();
        attack.rumbleEffect.QX_NMEHammerRumbleMaxDist = rumble.QXScreenShake.MaxScreenShakeDist.get();
        attack.rumbleEffect.QX_NMEHammerRumbleMinDist = rumble.QXScreenShake.MinScreenShakeDist.get();
    }
    // The table and its size are published together once every entry is filled; on the early
    // return above both keep their defaults.
    combatParams.attackTable = table;
    combatParams.attackTableSize = count;
}

void zNPCTemplate::Setup(const Sext::NPCTemplate* asset, zNPCBase*)
{
    // Stored before the null test, so GetCollectibleSpawner sees the same null and finds nothing.
    // The asset is not copied and must outlive its use here.
    templateAsset = asset;
    if (!asset)
        return;
    InitMoveTable(asset);
    hoverHeight = asset->HoverHeight.get();

    const auto* combat = static_cast<const Sext::NPC_Combat*>(FindRecord(asset->CombatAsset.Get(), kTypeNPCCombat));
    // Called even when there is no combat record, so that parameters from an earlier setup are
    // dropped.
    InitAttackTable(combat);
    if (combat)
    {
        // Points into the stored record instead of at a copy, so that record must stay loaded
        // while the template is used. An empty list gives null.
        combatParams.hitSpots = combat->HitSpots.size() ? combat->HitSpots.begin() : nullptr;
        combatParams.hitSpotCount = combat->HitSpots.size();
        // The multipliers in the host's order of bytes, owned by the template.
        const uint32_t multipliers = combat->DamageMultipliers.size();
        // When the copy is null, for no multipliers or a failed allocation, the pointer and the
        // count both keep their defaults and so agree.
        if (DamageMultiplier* copy = AllocTemplateArray<DamageMultiplier>(multipliers, eMemMgrTag_Enemy))
        {
            uint32_t i = 0;
            for (const auto& stored : combat->DamageMultipliers)
                copy[i++] = {stored.SourceType.get(), stored.Multiplier.get()};
            combatParams.damageMultipliers = copy;
            combatParams.damageMultiplierCount = multipliers;
        }
        combatParams.hitPoints = combat->HitPoints.get();
    }
    else
        combatParams.hitPoints = 1.0f;

    // A uid that names no pattern gives an empty one; a pattern keeps at most
    // kMaxCounterMoves counters.
    rank = 0;
    // Cleared before filling, because the loop below appends at numCounterMoves and a second setup
    // would otherwise add to the old counters.
    counterPattern = {};
    if (const auto* pattern = static_cast<const Sext::NPCCounterPattern*>(
            FindRecord(asset->NPCCounterPattern.Get(), kTypeNPCCounterPattern)))
    {
        rank = static_cast<int>(pattern->Rank.get());
        for (const Sext::NPCCounterPattern::Counter& counter : pattern->Counters)
        {
            // Counters past the limit are dropped: a pattern of 5 keeps its first 4.
            if (counterPattern.numCounterMoves == kMaxCounterMoves)
                break;
            counterPattern.entries[counterPattern.numCounterMoves++] = {counter.pattern.get(),
                                                                        counter.timeToReact.get()};
        }
    }

    // Without head tracking the parameters are not written at all and keep what they held, the
    // zero defaults on a new template.
    if (asset->EnableHeadTracking.get())
    {
        headTrackParams.firstBone = asset->FirstHeadBone.get();
        headTrackParams.lastBone = asset->LastHeadBone.get();
        headTrackParams.facingDirBone = asset->FacingDirBone.get();
        // The minimums are stored as positive magnitudes.
        headTrackParams.minPitch = -asset->MinPitch.get() * kDegrees;
        // Stored in degrees, kept in radians: a maximum of 90 becomes about 1.571, and a minimum
        // stored as 30 becomes about -0.524.
        headTrackParams.maxPitch = asset->MaxPitch.get() * kDegrees;
        headTrackParams.minYaw = -asset->MinYaw.get() * kDegrees;
        headTrackParams.maxYaw = asset->MaxYaw.get() * kDegrees;
        headTrackParams.stopTrackingDistance = asset->StopTrackDistance.get();
    }
    // The bones are copied whether or not the flapping is enabled, so readers have to look at the
    // flag.
    jawFlappingParams.enableJawFlapping = asset->EnableJawFlapping.get();
    jawFlappingParams.firstBone = asset->FirstBone.get();
    jawFlappingParams.lastBone = asset->LastBone.get();
}

xBase* zNPCTemplate::GetCollectibleSpawner(uint32_t collectibleType) const
{
    if (!templateAsset)
        return nullptr;
    // The first entry of the wanted type decides. Its spawner is looked up in the scene at each
    // call, and later entries of that type are not tried.
    for (const Sext::NPCTemplate::Collectible& entry : templateAsset->Collectibles)
    {
        if (entry.Type.get() == collectibleType)
            return zSceneFindObject(entry.Spawner.Get());
    }
    return nullptr;
}
