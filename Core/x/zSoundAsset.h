// The sounds that entities, animation states and physics bodies carry: a sound
// asset (zSoundAssetMultiple) names one event of a sound bank by the bank's
// source name and an index path through its project, and plays instances of it
// for owners; a physics sound set (zSoundSourcesPhysics) holds the hit, scrape
// and roll sounds of one physics object. The sound system itself comes with
// its own subsystem and installs itself through zSoundAssetSystem; until then
// a stand-in plays nothing (the game's start-up report names it) and tests
// install recording fakes.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

namespace Sext {
struct SoundBankSource;
struct SoundSourcesPhysics;
struct SoundPhysicsData;
} // namespace Sext

class zSoundAssetMultiple;

// What the sound assets ask of the sound system. Instances are named by the
// handle Play returns (0: nothing started).
class zSoundAssetSystem
{
public:
    virtual ~zSoundAssetSystem() = default;
    // The asset's event resolved in its bank (asset->systemData is the sound
    // system's own); false when the bank or the event is unknown.
    virtual bool Setup(zSoundAssetMultiple* asset) = 0;
    // One instance for `owner` at `position` (null: not positioned), `variant`
    // the surface's sound type for a surface-dependent event, else 0xFFFFFFFF.
    virtual uint32_t Play(zSoundAssetMultiple* asset, uint64_t owner, const xVec3* position, uint32_t variant) = 0;
    virtual void SetVolume(uint32_t instance, float volume) = 0;
    // Every instance the owner has of the asset stopped at once, or let fade
    // (key off).
    virtual void Stop(zSoundAssetMultiple* asset, uint64_t owner) = 0;
    virtual void KeyOff(zSoundAssetMultiple* asset, uint64_t owner) = 0;
    virtual void StopAll(zSoundAssetMultiple* asset) = 0;
    // The asset's event loops (it plays until stopped).
    virtual bool IsLooping(const zSoundAssetMultiple* asset) = 0;
    // The asset leaves the sound system's registry (its instances stop).
    virtual void Unregister(zSoundAssetMultiple* asset) = 0;
};

// The installed sound system; the stand-in when none is installed.
zSoundAssetSystem& zSoundAssets();
// Installs `system` (null: the stand-in back).
void zSetSoundAssetSystem(zSoundAssetSystem* system);
// True while the stand-in answers.
bool zSoundAssetsAreStandIn();

// One sound event of a bank, played for owners. Constructed in place inside
// zero-filled records (animation sound effects, physics sound sets), so every
// member is valid at zero.
class zSoundAssetMultiple
{
public:
    // Flag of an event path entry: the event has one variant per surface
    // sound type.
    static constexpr int32_t kSurfaceDependent = 0x20000;
    // Longest index path kept; a longer one makes the asset unusable.
    static constexpr int kMaxPath = 8;

    // Takes the bank's source name, index path and streamed flag, then asks the
    // sound system to resolve it. False (the asset stays unusable) for an empty
    // name, no path, a path longer than kMaxPath or a sound system that knows
    // no such event.
    bool Setup(const Sext::SoundBankSource& source);

    // Starts one instance; 0 when none was started (unusable asset).
    uint32_t Play(uint64_t owner, const xVec3* position, uint32_t variant);
    void Stop(uint64_t owner);
    void KeyOff(uint64_t owner);
    void StopAll();
    // The event loops; false for an unusable asset.
    bool IsLooping() const;

    bool IsInitialized() const { return initialized; }
    // The last entry of the event path carries kSurfaceDependent.
    bool IsSurfaceDependent() const;
    // Set up from a source of the same bank name, index path and streamed flag.
    bool IsEqual(const Sext::SoundBankSource& source) const;

    const char* sourceName = nullptr; // the bank's name, in the asset it came from
    int32_t eventPath[kMaxPath] = {};
    int32_t eventPathCount = 0;
    bool streamed = false;
    bool stopOnAnimEnd = false; // leaving the animation state stops it
    bool initialized = false;   // Setup succeeded
    void* systemData = nullptr; // the sound system's own
};

// Removes a sound asset from the sound system's registry; null is accepted.
void zSoundAsset_Unregister(zSoundAssetMultiple* asset);

// The hit, scrape and roll sounds of one physics object with their speed
// ranges. Zero-filled is empty.
struct zSoundSourcesPhysics
{
    // Sound records each scene holds for the physics objects' sounds.
    static constexpr int kSceneSlots = 32;

    // The scene's kSceneSlots sound records from the global heap (those of a
    // scene that never exited are released first).
    static void InitMemory();
    // Every sound handed out stopped and taken out of the sound system, the
    // records given back; sets that still name them must be cleared.
    static void DeInitInstances();
    // Records handed out since InitMemory.
    static int SlotsInUse();

    // Sets up each of the three sounds whose source has a name (the others
    // stay null) through _Init; the speed ranges are those of `sounds`, which
    // must outlive the set.
    static void Init(zSoundSourcesPhysics& set, const Sext::SoundSourcesPhysics& sounds, uint64_t ownerId);
    // The scene's record of a named sound: the first one already set up from
    // the same source is shared (instances are kept apart by owner), else the
    // next free one is set up; null, reported once a scene, when none is left.
    static zSoundAssetMultiple* _Init(const Sext::SoundBankSource& source);

    // At least one of the three exists and is set up.
    bool IsInitialized() const;
    // Each existing sound stopped for the owner.
    void StopAll();
    // The three sounds forgotten (their records go back at the scene's exit).
    void Clear();

    zSoundAssetMultiple* m_soundHit = nullptr;
    zSoundAssetMultiple* m_soundScrape = nullptr;
    zSoundAssetMultiple* m_soundRoll = nullptr;
    const Sext::SoundPhysicsData* m_soundPhysicsData = nullptr;
    uint64_t m_owner = 0;
};
