// The timed events that animation states carry: effects (started on the
// owner once the playing layer's time reaches their start) and sounds, their
// timing, the arrays made from stored records, and the queue through which the
// sets and packages that made sounds unregister them.
#pragma once

#include "Core/x/zSoundAsset.h"
#include "Schema/Sext/AnyType.h"

#include <cstdint>

namespace Sext {
struct AnimationSet;
struct AnimPackage;
struct SurfaceGamePlay;
} // namespace Sext

// When an event of a state runs, in seconds of layer time.
struct xAnimEffectTiming
{
    float totalTime; // 0 on creation and when the event is stopped
    float startTime;
    float endTime; // 0 or less: no end
};

// A state's most running events of each kind; a record's further ones are not kept.
constexpr uint32_t kAnimMaxStateEvents = 4;

// A timed effect: its timing and the stored record that names the effect
// (with its overrides per surface).
struct xAnimVFX_Effect : xAnimEffectTiming
{
    const Sext::AnimVFX* spawnSource;
    const Sext::SurfaceGamePlay* surface; // the owner's surface when the effect last started
};

// How many of `stored` events a state keeps: the first kAnimMaxStateEvents.
uint32_t xAnimKeptEvents(uint32_t stored);

// Fills `out` (room for xAnimKeptEvents(records.size())) with the kept
// records' effects: their timing, totalTime 0, the record as spawn source.
void xAnimVFXEffectsFill(xAnimVFX_Effect* out, const Array32<Sext::AnimVFX>& records);

// A timed sound: one of a state's list, in record order.
struct xAnimSoundEffect : xAnimEffectTiming
{
    xAnimSoundEffect* Next;
    zSoundAssetMultiple SoundAsset; // stopOnAnimEnd: leaving the state stops it
    uint64_t surfaceTypeID;
};

namespace AnimSetup {

// A sound that an animation set or package made, kept so that it can be
// unregistered when its maker goes.
struct AnimSoundEntry
{
    const Sext::AnimationSet* animset;
    const Sext::AnimPackage* animPackage;
    zSoundAssetMultiple* sasset;
};
constexpr int kSAQueueSize = 1024;

// Appends an entry; on a full queue the oldest entry's sound is unregistered
// before the entry is overwritten (its maker could no longer unregister it).
void AddToSAQueue(const AnimSoundEntry& entry);
// Removes (and unregisters) every entry of the set or package.
void UnregisterAnimSounds(const Sext::AnimationSet* set);
void UnregisterAnimSounds(const Sext::AnimPackage* package);
// Entries queued.
int SAQueueCount();

} // namespace AnimSetup

// Every queued sound stopped (scene exit).
void AnimationSoundsSceneExit();

// Fills `out` (room for xAnimKeptEvents(records.size()), zero-filled) with the
// kept records' sounds in order, linked by Next: timing, the sound set up from
// the record's source and stopped when the state is left, surfaceTypeID 0; each
// queued for the set or package that made it.
void xAnimSoundEffectsFill(xAnimSoundEffect* out, const Array32<Sext::AnimSound>& records,
                           const Sext::AnimationSet* set, const Sext::AnimPackage* package);
