// The effect and sound lists that animation sets and packages make from stored
// records, and the queue of their sounds.
#include "Core/x/xAnimEffects.h"

#include "Platform/OS/OS.h"

namespace {

// The ring of sound entries: entry k (k < count) at (start + k) mod size.
struct SAQueue
{
    AnimSetup::AnimSoundEntry entries[AnimSetup::kSAQueueSize];
    int start = 0;
    int count = 0;

    // Position k counts from start and wraps, so with start 1023 position 1 is slot 0. Passing k
    // equal to count gives the first free slot, which appending relies on.
    AnimSetup::AnimSoundEntry& At(int k) { return entries[(start + k) % AnimSetup::kSAQueueSize]; }
};
SAQueue s_saQueue;

// Removes every entry `match` accepts, unregistering its sound; the last entry
// takes a removed one's place.
template <class Match>
void RemoveSounds(Match&& match)
{
    // k stays put after a removal because the entry moved in from the end has not been tested yet.
    for (int k = 0; k < s_saQueue.count;)
    {
        if (!match(s_saQueue.At(k)))
        {
            ++k;
            continue;
        }
        zSoundAsset_Unregister(s_saQueue.At(k).sasset);
        s_saQueue.At(k) = s_saQueue.At(s_saQueue.count - 1);
        --s_saQueue.count;
    }
}

} // namespace

uint32_t xAnimKeptEvents(uint32_t stored)
{
    return stored < kAnimMaxStateEvents ? stored : kAnimMaxStateEvents;
}

void xAnimVFXEffectsFill(xAnimVFX_Effect* out, const Array32<Sext::AnimVFX>& records)
{
    for (uint32_t i = 0; i < xAnimKeptEvents(records.size()); ++i)
    {
        const Sext::AnimVFX& vfx = records[i];
        // The effect keeps a pointer to the stored record, so the records must outlive the filled
        // array.
        out[i] = xAnimVFX_Effect{{0.0f, vfx.StartTime.get(), vfx.EndTime.get()}, &vfx, nullptr};
    }
}

void xAnimSoundEffectsFill(xAnimSoundEffect* out, const Array32<Sext::AnimSound>& records,
                           const Sext::AnimationSet* set, const Sext::AnimPackage* package)
{
    const uint32_t kept = xAnimKeptEvents(records.size());
    for (uint32_t i = 0; i < kept; ++i)
    {
        const Sext::AnimSound& record = records[i];
        xAnimSoundEffect& sound = out[i];
        sound.totalTime = 0.0f;
        sound.startTime = record.StartTime.get();
        sound.endTime = record.EndTime.get();
        // The link stops at the kept count: with six records, the fourth sound ends the list.
        sound.Next = i + 1 < kept ? &out[i + 1] : nullptr;
        sound.SoundAsset.Setup(record.Sound);
        sound.SoundAsset.stopOnAnimEnd = true;
        sound.surfaceTypeID = 0;
        // The queue holds the address of the sound inside out, so the array must stay in place
        // until its maker unregisters it.
        AnimSetup::AddToSAQueue({set, package, &sound.SoundAsset});
    }
}

namespace AnimSetup {

void AddToSAQueue(const AnimSoundEntry& entry)
{
    if (s_saQueue.count == kSAQueueSize)
    {
        static bool said = false;
        if (!said)
            OSReport("AnimSetup: more than %d animation sounds; the oldest are unregistered to make room\n",
                     kSAQueueSize);
        said = true;
        // On a full ring with start 0, slot 0 is unregistered, start becomes 1 and count 1023; the
        // append then lands at (1 + 1023) mod 1024, the slot just freed.
        zSoundAsset_Unregister(s_saQueue.At(0).sasset);
        s_saQueue.start = (s_saQueue.start + 1) % kSAQueueSize;
        --s_saQueue.count;
    }
    s_saQueue.At(s_saQueue.count++) = entry;
}

void UnregisterAnimSounds(const Sext::AnimationSet* set)
{
    // A null set matches nothing; otherwise it would sweep up the entries queued with no set.
    RemoveSounds([set](const AnimSoundEntry& e) { return set && e.animset == set; });
}

void UnregisterAnimSounds(const Sext::AnimPackage* package)
{
    RemoveSounds([package](const AnimSoundEntry& e) { return package && e.animPackage == package; });
}

int SAQueueCount()
{
    return s_saQueue.count;
}

} // namespace AnimSetup

void AnimationSoundsSceneExit()
{
    // Sounds are only stopped here; the entries stay queued, so their makers can still unregister
    // them.
    for (int k = 0; k < s_saQueue.count; ++k)
        s_saQueue.At(k).sasset->StopAll();
}
