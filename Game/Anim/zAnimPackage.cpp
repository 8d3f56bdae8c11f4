// Animation packages: the entries built from the stored items and their look-ups.
#include "Game/Anim/zAnimPackage.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimFile.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/Util/RTTID.h"
#include "Platform/OS/OS.h"

namespace {

// Turns the stored items of a package into entries and answers look-ups of blobs, sounds and
// effects by character and state id or by index. Init must run first; LoadDefaultAnimSetEffects
// may then fill the gaps with lists borrowed from a table. Entries therefore hold a mix of owned
// and borrowed lists, and Deactivate tells them apart by the stored record. Look-ups hand out the
// entries' own pointers, not copies, so results must not be used after Deactivate.
void* RawDataOf(const zAnimPackage::AnimEntry& entry, int kind)
{
    // The entry's kind and the requested kind are separate numbers: an entry of kind 0 gives its
    // one blob whatever is requested.
    if (entry.kind == 0)
        return entry.rawData;
    return kind == 0 ? entry.rawDataL : kind == 2 ? entry.rawDataR : entry.rawData;
}

World::Entity* CreateAnimPackage(World::EntityHandleBase* handle, void* record)
{
    zAnimPackage* package = xBaseNew<zAnimPackage>(handle);
    // Only a failed allocation of the package itself gives null. If Init finds no memory for the
    // entries, the package is still returned, with none.
    if (!package)
        return nullptr;
    xBaseInit(package, handle);
    package->Init(static_cast<const Sext::AnimPackage*>(record), handle->blobUID);
    return package;
}

Util::RTTID_CreateRegistration s_animPackageCreate("AnimPackage", &CreateAnimPackage);

} // namespace

int zAnimPackageCharacter(int8_t code)
{
    if (code == 2)
        return 6;
    if (code == 3)
        return 8;
    // Code 7, for example, gives character 3. Negative codes, 0, 1 and those above 9 fall through
    // to unknown.
    if (code >= 4 && code <= 9)
        return code - 4;
    return zAnimPackage::kPlayerUnknown;
}

void zAnimPackage::Init(const Sext::AnimPackage* record, uint64_t id)
{
    asset = record;
    variationID = record->VariationNameString.Get();
    const uint32_t count = record->ItemList.size();
    entries = count ? Memory::NewArray<AnimEntry>(Memory::GlobalHeap, eMemMgrTag_xOGEntity, count) : nullptr;
    if (count && !entries)
    {
        OSReport("zAnimPackage 0x%016llX: no memory for its %u entries\n", static_cast<unsigned long long>(id), count);
        // entryCount is still 0 here, so look-ups find nothing and do not touch the null array.
        return;
    }
    entryCount = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Sext::AnimPackage::Item& item = record->ItemList[i];
        AnimEntry& e = entries[i];
        // Null blobs and lists are the starting point that the steps below rely on: an item of
        // another kind, or a failed allocation, simply leaves them so.
        e = AnimEntry{};
        e.stateID = item.StateID.get();
        e.characterName = zAnimPackageCharacter(item.Character.get());
        e.kind = item.Kind.get();
        if (e.kind == 0)
            e.rawData = GetAnimationData(item.Blob.Get());
        else if (e.kind == 1)
        {
            e.rawDataL = GetAnimationData(item.Blob.Get());
            e.rawData = GetAnimationData(item.BlobMiddle.Get());
            e.rawDataR = GetAnimationData(item.BlobRight.Get());
        }
        e.overwriteSound = item.ReplaceSounds.get() != 0;
        // An item can replace sounds with an empty list: overwriteSound is then true while
        // SoundEffects stays null.
        const uint32_t sounds = e.overwriteSound ? xAnimKeptEvents(item.Sounds.size()) : 0;
        if (sounds)
        {
            e.SoundEffects = Memory::NewArray<xAnimSoundEffect>(Memory::GlobalHeap, eMemMgrTag_xOGEntity, sounds);
            if (e.SoundEffects)
                xAnimSoundEffectsFill(e.SoundEffects, item.Sounds, nullptr, record);
        }
        e.overwriteVFX = item.ReplaceEffects.get() != 0;
        if ((e.overwriteVFX && item.Effects.size() > kAnimMaxStateEvents) ||
            (e.overwriteSound && item.Sounds.size() > kAnimMaxStateEvents))
            OSReport("zAnimPackage 0x%016llX: item %u has %u effects and %u sounds; a state keeps the first %u of each\n",
                     static_cast<unsigned long long>(id), i, item.Effects.size(), item.Sounds.size(),
                     kAnimMaxStateEvents);
        if (e.overwriteVFX)
        {
            const uint32_t kept = xAnimKeptEvents(item.Effects.size());
            e.VFXEffects =
                kept ? Memory::NewArray<xAnimVFX_Effect>(Memory::GlobalHeap, eMemMgrTag_xOGEntity, kept) : nullptr;
            if (e.VFXEffects)
            {
                xAnimVFXEffectsFill(e.VFXEffects, item.Effects);
                // The count is set only once the array exists, so a failed allocation leaves a
                // null list with count 0.
                e.mNumVFXEffects = kept;
            }
        }
    }
}

void zAnimPackage::Deactivate()
{
    AnimSetup::UnregisterAnimSounds(asset);
    // Borrowed lists belong to their tables; only the package's own are freed.
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        // The stored item decides what is freed, not the entry's overwrite flags, because
        // LoadDefaultAnimSetEffects also sets those for borrowed lists. Going by the flags would
        // free memory that belongs to a table.
        const Sext::AnimPackage::Item& item = asset->ItemList[i];
        if (item.ReplaceEffects.get() != 0)
            Memory::DeleteArray(Memory::GlobalHeap, entries[i].VFXEffects, entries[i].mNumVFXEffects);
        // The entry keeps no sound count, so it is worked out again just as in Init; the two must
        // stay in step.
        if (item.ReplaceSounds.get() != 0 && item.Sounds.size() != 0)
            Memory::DeleteArray(Memory::GlobalHeap, entries[i].SoundEffects, xAnimKeptEvents(item.Sounds.size()));
    }
    Memory::DeleteArray(Memory::GlobalHeap, entries, entryCount);
    entries = nullptr;
    entryCount = 0;
    xOGEntity::Deactivate();
}

// Does not look at the entry's kind, so the sound and effect look-ups also accept entries whose
// blobs GetRawData passes over.
const zAnimPackage::AnimEntry* zAnimPackage::Find(int player, uint32_t stateID) const
{
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        if (entries[i].characterName == player && entries[i].stateID == stateID)
            return &entries[i];
    }
    return nullptr;
}

const zAnimPackage::AnimEntry* zAnimPackage::At(int player, uint32_t index) const
{
    // The index counts all entries of the package, not those of one player. If the characters are
    // 0, 0 and 6, the entry of player 6 is at index 2, and index 0 gives null for that player.
    return index < entryCount && entries[index].characterName == player ? &entries[index] : nullptr;
}

void* zAnimPackage::GetRawData(int player, uint32_t stateID, int kind) const
{
    // Entries of a kind the package does not know are passed over.
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        const AnimEntry& e = entries[i];
        // Find would stop at the first match of whatever kind; this search goes on to a later
        // entry with a known kind.
        if (e.characterName == player && e.stateID == stateID && (e.kind == 0 || e.kind == 1))
            return RawDataOf(e, kind);
    }
    return nullptr;
}

// Without an entry it returns 0 and leaves *out as it was, so the caller must set it beforehand or
// test the result. A result of 1 can still come with a null list.
int zAnimPackage::GetSoundData(int player, uint32_t stateID, xAnimSoundEffect** out) const
{
    const AnimEntry* e = Find(player, stateID);
    if (!e)
        return 0;
    *out = e->SoundEffects;
    return 1;
}

bool zAnimPackage::GetShouldOverwriteSound(int player, uint32_t stateID) const
{
    const AnimEntry* e = Find(player, stateID);
    // False means either no entry or an entry that leaves the state's sounds alone.
    return e && e->overwriteSound;
}

// Unlike GetSoundData it writes both outputs even without an entry, as null and 0.
int zAnimPackage::GetVFXData(int player, uint32_t stateID, xAnimVFX_Effect** out, uint32_t* count) const
{
    const AnimEntry* e = Find(player, stateID);
    *out = e ? e->VFXEffects : nullptr;
    *count = e ? e->mNumVFXEffects : 0;
    return e ? 1 : 0;
}

bool zAnimPackage::GetShouldOverwriteVFX(int player, uint32_t stateID) const
{
    const AnimEntry* e = Find(player, stateID);
    return e && e->overwriteVFX;
}

void* zAnimPackage::GetRawDataByIndex(int player, uint32_t index, int kind) const
{
    const AnimEntry* e = At(player, index);
    // Null can mean a wrong index or player, an unknown kind, or a blob that is not loaded.
    return e && (e->kind == 0 || e->kind == 1) ? RawDataOf(*e, kind) : nullptr;
}

int zAnimPackage::GetSoundDataByIndex(int player, uint32_t index, xAnimSoundEffect** out) const
{
    const AnimEntry* e = At(player, index);
    // As in GetSoundData, *out is left unwritten when there is no entry.
    if (!e)
        return 0;
    *out = e->SoundEffects;
    return 1;
}

int zAnimPackage::GetVFXDataByIndex(int player, uint32_t index, xAnimVFX_Effect** out, uint32_t* count) const
{
    const AnimEntry* e = At(player, index);
    *out = e ? e->VFXEffects : nullptr;
    *count = e ? e->mNumVFXEffects : 0;
    return e ? 1 : 0;
}

void zAnimPackage::LoadDefaultAnimSetEffects(xAnimTable* table)
{
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        AnimEntry& e = entries[i];
        // Effects and sounds are judged separately: an entry that replaces only its sounds still
        // borrows the effects.
        if (e.overwriteVFX && e.overwriteSound)
            continue;
        const xAnimState* state = xAnimTableGetStateID(table, e.stateID);
        // The entry keeps its flags, so a later call with a table that has the state can still
        // fill it.
        if (!state)
            continue;
        if (!e.overwriteVFX)
        {
            e.mNumVFXEffects = state->mNumVFXEffects;
            // Only the pointer is taken, so the table's lists must outlive their use through this
            // package.
            e.VFXEffects = state->VFXEffects;
            // Set even if the state has no effects. A second call then skips this part, so the
            // lists of the first table that had the state remain.
            e.overwriteVFX = true;
        }
        if (!e.overwriteSound)
        {
            e.SoundEffects = state->SoundEffects;
            e.overwriteSound = true;
        }
    }
}
