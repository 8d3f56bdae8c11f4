// Animation sets: each record's file from its blobs, the owner's tables by the
// set's type, the records' states with their effects, triggers and speed, and
// the fileless states that borrow the table's first file.
#include "Core/x/xAnimSet.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUtil.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Util/RTTID.h"
#include "Platform/OS/OS.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using Record = Sext::AnimationSet::Animation;
using Layout = Record::Layout;

// User flags the set gives states.
constexpr uint32_t kUserFlagMarked = 0x04000000; // record byte 9 is 1
constexpr uint32_t kUserFlagBorrowed = 0x40000000; // the state plays the table's first file

// The seven object classes with tables of their own, by set type.
struct ObjectClass
{
    uint32_t type;
    const char* name;
};
constexpr ObjectClass kObjectClasses[] = {
    {eAnimSetType_Springboard, "zSpringboard"}, {eAnimSetType_BreakawayPlatform, "zBreakawayPlatform"},
    {eAnimSetType_PlantTrap, "zPlantTrap"},     {eAnimSetType_Hammer, "zHammer"},
    {eAnimSetType_Spinner, "zSpinner"},         {eAnimSetType_Tiki, "zTiki"},
    {eAnimSetType_HitButton, "zHitButton"},
};
constexpr int kObjectClassCount = sizeof(kObjectClasses) / sizeof(kObjectClasses[0]);

int ObjectClassOf(uint32_t type)
{
    for (int i = 0; i < kObjectClassCount; ++i)
    {
        if (kObjectClasses[i].type == type)
            return i;
    }
    return -1;
}

bool IsPlayerType(uint32_t type)
{
    return type == eAnimSetType_Hero || type == eAnimSetType_Villain || type == eAnimSetType_HubHero ||
           type == eAnimSetType_BalanceBoardHero || type == eAnimSetType_ShootingPlayer;
}

// Until a class exists its sets build no table, which is said once per class.
class ObjectOwnerStandIn : public xAnimSetObjectOwner
{
public:
    explicit ObjectOwnerStandIn(const char* name) : name_(name) {}
    xAnimTable* CreateAnimTable(uint64_t assetID) override
    {
        if (!said_)
            OSReport("AnimationSet 0x%016llX: %s is not built yet; its animation sets build no table\n",
                     static_cast<unsigned long long>(assetID), name_);
        said_ = true;
        return nullptr;
    }
    void RemoveAnimTable(uint64_t) override {}

private:
    const char* name_;
    bool said_ = false;
};

ObjectOwnerStandIn s_objectStandIns[kObjectClassCount] = {
    ObjectOwnerStandIn(kObjectClasses[0].name), ObjectOwnerStandIn(kObjectClasses[1].name),
    ObjectOwnerStandIn(kObjectClasses[2].name), ObjectOwnerStandIn(kObjectClasses[3].name),
    ObjectOwnerStandIn(kObjectClasses[4].name), ObjectOwnerStandIn(kObjectClasses[5].name),
    ObjectOwnerStandIn(kObjectClasses[6].name)};
xAnimSetObjectOwner* s_objectOwners[kObjectClassCount] = {};
xAnimSetNPCTables* s_npcTables = nullptr;

xAnimSetObjectOwner& ObjectOwner(int index)
{
    return s_objectOwners[index] ? *s_objectOwners[index] : s_objectStandIns[index];
}


// The grid of a record's blobs: its sizes and stored ids; false for a layout
// the set does not know or a grid size of 0 or below.
struct RecordGrid
{
    int size[3];
    const Sext::uid* ids;
};

bool GridOf(uint64_t setID, const Record& record, RecordGrid& grid)
{
    switch (record.BlobLayout.get())
    {
    case Layout::One: grid = {{1, 1, 1}, record.Blobs}; return true;
    case Layout::Two: grid = {{2, 1, 1}, record.Blobs}; return true;
    case Layout::Three: grid = {{3, 1, 1}, record.Blobs}; return true;
    case Layout::Six: grid = {{3, 2, 1}, record.Blobs}; return true;
    case Layout::Grid:
    {
        // Stored as signed bytes: a size of 0 or below would make an empty grid
        // whose first blob is read anyway.
        const int sizes[3] = {static_cast<int8_t>(record.Grid.SizeX.get()), static_cast<int8_t>(record.Grid.SizeY.get()),
                              static_cast<int8_t>(record.Grid.SizeZ.get())};
        if (sizes[0] < 1 || sizes[1] < 1 || sizes[2] < 1)
        {
            OSReport("AnimationSet 0x%016llX: state '%s' has a grid of %d x %d x %d blobs; each size is at least 1, "
                     "so it has no animation\n",
                     static_cast<unsigned long long>(setID), record.Name.Get(), sizes[0], sizes[1], sizes[2]);
            return false;
        }
        grid = {{sizes[0], sizes[1], sizes[2]}, record.Grid.Blobs.Get()};
        return grid.ids != nullptr;
    }
    default: return false;
    }
}

// The record's file over its blobs; null when a blob is missing (the state
// then borrows the table's first file).
xAnimFile* RecordFile(uint64_t setID, const Record& record)
{
    RecordGrid grid;
    if (!GridOf(setID, record, grid))
        return nullptr;
    const unsigned count = unsigned(grid.size[0]) * unsigned(grid.size[1]) * unsigned(grid.size[2]);
    void* inPlace[6];
    void** blobs = count <= 6 ? inPlace : static_cast<void**>(xMemAlloc(Memory::GlobalHeap, count * sizeof(void*), 0,
                                                                         eMemMgrTag_Anim));
    if (!blobs)
        return nullptr;
    for (unsigned i = 0; i < count; ++i)
    {
        blobs[i] = GetAnimationData(grid.ids[i].Get());
        if (!blobs[i])
            return nullptr;
    }
    return xAnimFileNewBilinear(blobs, record.Name.Get(), xStrHash(record.Name.Get()), 0, nullptr, grid.size[0],
                                grid.size[1], grid.size[2]);
}

// The record's effects and sounds (the first four of each; the sounds queued
// for the set), triggers (the first four; the rest cleared), hint sphere and
// speed go to its state.
void TakeRecord(uint64_t setID, const Sext::AnimationSet* set, xAnimState* state, const Record& record)
{
    const uint32_t effects = record.Effects.size();
    if (effects > kAnimMaxStateEvents || record.SoundTriggers.size() > kAnimMaxStateEvents ||
        record.Sounds.size() > kAnimMaxStateEvents)
        OSReport("AnimationSet 0x%016llX: state '%s' has %u effects, %u sounds and %u placed-sound triggers; a "
                 "state keeps the first %u of each\n",
                 static_cast<unsigned long long>(setID), record.Name.Get(), effects, record.Sounds.size(),
                 record.SoundTriggers.size(), kAnimMaxStateEvents);
    const uint32_t kept = xAnimKeptEvents(effects);
    xAnimVFX_Effect* array = kept ? Memory::NewArray<xAnimVFX_Effect>(xMemStatic, eMemMgrTag_Anim, kept) : nullptr;
    state->mNumVFXEffects = array ? kept : 0;
    state->VFXEffects = array;
    if (array)
        xAnimVFXEffectsFill(array, record.Effects);
    const uint32_t sounds = xAnimKeptEvents(record.Sounds.size());
    xAnimSoundEffect* list = sounds ? Memory::NewArray<xAnimSoundEffect>(xMemStatic, eMemMgrTag_Anim, sounds) : nullptr;
    if (list)
        xAnimSoundEffectsFill(list, record.Sounds, set, nullptr);
    state->SoundEffects = list;
    state->TriggerHintSphere = record.HintSphere.Get();
    for (uint32_t i = 0; i < kAnimMaxStateEvents; ++i)
    {
        state->SoundFXMultiples[i] = i < record.SoundTriggers.size()
                                         ? xAnimSoundFXM{record.SoundTriggers[i].UID.Get(),
                                                         record.SoundTriggers[i].EventType.get()}
                                         : xAnimSoundFXM{};
    }
    // A speed that is no finite number would make the state's time, and every
    // pose and matrix drawn from it, none: the state plays at its own pace.
    const float speed = record.Speed.get();
    if (!std::isfinite(speed))
        OSReport("AnimationSet 0x%016llX: state '%s' has a Speed of %g, not a finite number; it plays at speed 1\n",
                 static_cast<unsigned long long>(setID), record.Name.Get(), speed);
    state->Speed = std::isfinite(speed) ? speed : 1.0f;
}

// The tables that the set's owner builds; how many.
int OwnerTables(uint64_t setID, uint32_t type, xAnimTable** tables, World::EntityHandleBase* handle)
{
    if (type == eAnimSetType_None)
        return 0;
    if (IsPlayerType(type))
    {
        const int built = zPlayerResourcesCreatePlayers(type, tables, handle);
        return built < 0 ? 0 : built > kAnimSetMaxTables ? kAnimSetMaxTables : built;
    }
    const int object = ObjectClassOf(type);
    // The NPC manager owns every other type's table (none while it is not installed).
    if (object >= 0)
        tables[0] = ObjectOwner(object).CreateAnimTable(setID);
    else
        tables[0] = s_npcTables ? s_npcTables->_CreateAnimTable(type, setID) : nullptr;
    return tables[0] ? 1 : 0;
}

// Every state without a file of its own plays the first file in list order
// and is marked; nothing when no state has a file.
void LendFirstFile(xAnimTable* table)
{
    xAnimFile* first = nullptr;
    for (xAnimState* s = table->StateList; s && !first; s = s->Next)
    {
        if (!(s->UserFlags & kUserFlagBorrowed))
            first = s->Data;
    }
    for (xAnimState* s = table->StateList; first && s; s = s->Next)
    {
        if (s->Data && !(s->UserFlags & kUserFlagBorrowed))
            continue;
        s->UserFlags |= kUserFlagBorrowed;
        xAnimTableAddFileID(table, first, s->ID, 0, 0);
    }
}

} // namespace

void xAnimSetInstallObjectOwner(uint32_t type, xAnimSetObjectOwner* owner)
{
    const int object = ObjectClassOf(type);
    if (object >= 0)
        s_objectOwners[object] = owner;
}

void xAnimSetInstallNPCTables(xAnimSetNPCTables* npcs)
{
    s_npcTables = npcs;
}

uint32_t AnimationSetVariantID(const char* variant)
{
    if (!variant || variant[0] == '\0' || variant[0] == ' ')
        return 0;
    if (variant[0] == '/' && variant[1] == '@' && variant[2] >= '0' && variant[2] <= '9')
        return static_cast<uint32_t>(std::strtoul(variant + 2, nullptr, 10));
    return xStrHash(variant);
}

void AnimationSetRead(uint64_t assetID, const Sext::AnimationSet* set, World::EntityHandleBase* handle)
{
    const uint32_t count = set->Animations.size();
    xAnimFile** files = count ? Memory::NewArray<xAnimFile*>(xMemStatic, eMemMgrTag_Anim, count) : nullptr;
    if (count && !files)
    {
        OSReport("AnimationSet 0x%016llX: no memory for its %u animations\n", static_cast<unsigned long long>(assetID),
                 count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        files[i] = set->Animations[i].Name.Get() ? RecordFile(assetID, set->Animations[i]) : nullptr;

    xAnimTable* tables[kAnimSetMaxTables] = {};
    const int built = OwnerTables(assetID, set->AnimSetType.get(), tables, handle);
    for (int t = 0; t < built; ++t)
    {
        xAnimTable* table = tables[t];
        if (!table)
            continue;
        for (uint32_t i = 0; i < count; ++i)
        {
            const Record& record = set->Animations[i];
            if (!files[i])
                continue;
            const char* name = record.Name.Get();
            const uint32_t id = xStrHash(name);
            if (!xAnimTableGetStateID(table, id))
                xAnimTableNewState(table, name, record.Loop.get() == 1 ? AnimState_EndLoop : AnimState_EndStop,
                                   record.UserFlag.get() == 1 ? kUserFlagMarked : 0, 1.0f, nullptr, nullptr, 0.0f,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
            const uint32_t variant = AnimationSetVariantID(record.Variant.Get());
            xAnimState* state = xAnimTableAddFileID(table, files[i], id, variant, variant ? 3 : 0);
            if (state)
            {
                state->UserFlags &= ~kUserFlagBorrowed;
                TakeRecord(assetID, set, state, record);
            }
        }
        LendFirstFile(table);
    }
}

void AnimationSetUnload(uint64_t assetID, const Sext::AnimationSet* set)
{
    AnimSetup::UnregisterAnimSounds(set);
    const uint32_t type = set->AnimSetType.get();
    if (type == eAnimSetType_Hero || type == eAnimSetType_Villain || type == eAnimSetType_HubHero)
        return;
    const int object = ObjectClassOf(type);
    if (object >= 0)
        ObjectOwner(object).RemoveAnimTable(assetID);
    else if (s_npcTables)
        s_npcTables->_DestroyAnimTable(type, assetID);
}

namespace World {

xOGAnimationSetEntity::xOGAnimationSetEntity(EntityHandleBase* handle, const Sext::AnimationSet* set)
    : xOGEntity(handle), set_(set)
{
}

void xOGAnimationSetEntity::Deactivate()
{
    AnimationSetUnload(handle->blobUID, set_);
    xOGEntity::Deactivate();
}

} // namespace World

namespace {

World::Entity* CreateAnimationSet(World::EntityHandleBase* handle, void* record)
{
    const auto* set = static_cast<const Sext::AnimationSet*>(record);
    // Zero-filled first, as every older-engine object is made.
    void* block = Memory::AllocGlobalHeap(sizeof(World::xOGAnimationSetEntity), Memory::GlobalHeap, 16,
                                          eMemMgrTag_xOGEntity, false);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(World::xOGAnimationSetEntity));
    auto* entity = new (block) World::xOGAnimationSetEntity(handle, set);
    AnimationSetRead(handle->blobUID, set, handle);
    return entity;
}

Util::RTTID_CreateRegistration s_animationSetCreate("AnimationSet", &CreateAnimationSet);

} // namespace
