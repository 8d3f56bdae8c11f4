// Sound references: every sound the game plays is named in level and
// character data by a bank's name and an index path through the bank's
// project to one event. zSoundAsset is that reference at run time;
// zSoundAssetMultiple plays several instances of its event at once, one per
// 64-bit key (an owner's id). All references live in one registry, through
// which they are resolved together when sound data is fixed up, updated
// together every frame, stopped together when a bank goes away, and which
// tells the preload thread what to load. The sound module (Game/Sound)
// resolves and starts events for them through zSoundAssetSystem; until it is
// installed a stand-in plays nothing.
//
// Also here: the physics sound sets (zSoundSourcesPhysics), the hit, scrape
// and roll sounds of one physics object drawn from a pool of shared
// references.
#pragma once

#include "Core/x/xVec3.h"
#include "Platform/Audio/Audio.h"
#include "Platform/Audio/EventFile.h"
#include "Shared/Assets/BigEndian.h"

#include <cstdint>

namespace Sext {
struct SoundBankSource;
struct SoundSourcesPhysics;
struct SoundPhysicsData;
} // namespace Sext

class zSoundAsset;

// What the references ask of the sound module.
class zSoundAssetSystem
{
public:
    virtual ~zSoundAssetSystem() = default;
    // zSoundModule::Play: the reference's event resolved by its path (or by
    // `eventName` in the path's last group) and, unless `infoOnly`, started on
    // `speaker` (-1: none; 0 to 3 a remote's). Null when nothing resolves.
    // The integers and `variant` are handed on and select nothing.
    virtual Audio::Event* Play(zSoundAsset* ref, int a, int b, const char* eventName, uint32_t variant,
                               int speaker, bool infoOnly) = 0;
    // The index the event system gives the loaded project; 0 when it is not loaded.
    virtual int GetGroupIndex(const char* project) = 0;
    // Null-safe stop, pause and resume of an event.
    virtual void Stop(Audio::Event* event) = 0;
    virtual void Pause(Audio::Event* event) = 0;
    virtual void Unpause(Audio::Event* event) = 0;
    // Streamed events waiting for their data that have it are resumed.
    virtual void UpdateLoadingEvent() = 0;
    // The event data of the loaded project (false: none, or a failed load).
    virtual bool LoadGroupData(const char* project, bool nonBlocking) = 0;
    // zSoundLoadMusicData: the music system's data.
    virtual void LoadMusicData() = 0;
    // The module's per-frame update on or off (its `enabled` flag).
    virtual void SetUpdateEnabled(bool enabled) = 0;
    // The current scene is the front-end menu's ("MNUS").
    virtual bool InMenuScene() = 0;
};

// The installed sound module; the stand-in when none is installed.
zSoundAssetSystem& zSoundAssets();
// Installs `system` (null: the stand-in back).
void zSetSoundAssetSystem(zSoundAssetSystem* system);
// True while the stand-in answers.
bool zSoundAssetsAreStandIn();

// Longest index path a reference keeps: the project's entry, a path through
// the layer's deepest tree of groups and the event.
constexpr int kSoundPathMax = 1 + Audio::kMaxGroupDepth;
// Capacity of the registry.
constexpr int kSoundRegistrySize = 2048;

class zSoundAsset
{
public:
    // Bits of a path entry: a sub-group index; bits cleared before use.
    static constexpr int32_t kSubGroup = 0x8000;
    static constexpr int32_t kClearedBits = 0x10000 | 0x20000;
    static constexpr int32_t kClearedEventBit = 0x1000000;
    // Flag of an event path entry: the event has one variant per surface
    // sound type (the caller then hands the surface's type to Play).
    static constexpr int32_t kSurfaceDependent = 0x20000;

    zSoundAsset() = default;
    // A reference that goes while registered leaves the registry (its event,
    // which may outlive it, is not touched: its owner stops it first).
    virtual ~zSoundAsset();

    // Takes the bank's name, the path (its count word, then its entries, as
    // stored) and the streamed flag, and registers the reference. Returns the
    // word after the path (the reader of the record continues there), or null
    // when refused: no path; a path whose count is 0 or less or longer than
    // kSoundPathMax; a full registry. With sound effects off (NoSoundFX) or an
    // empty name the reference stays silent: past the path when there is one,
    // else null.
    virtual const be<int32_t>* Init(const char* name, const be<int32_t>* path, bool streamed);
    // The same from a stored record.
    const be<int32_t>* Init(const Sext::SoundBankSource& source);
    // Moves the kept event to the position followed when it is 3D, at least 1
    // away and audible.
    virtual void Update3DPosition();
    // Stops the kept event and forgets it.
    virtual void SceneExit();
    // What the reference learns once its project's name and index are fixed
    // up (zSoundAsset_Fix).
    virtual void FixUp() {}

    bool IsInitialized() const;
    // Same name and entries 1 to n-1 of the path (entry 0 is the project's).
    bool IsEqual(const char* name, const be<int32_t>* path) const;
    bool IsEqual(const Sext::SoundBankSource& source) const;
    // The last entry of the path carries kSurfaceDependent.
    bool IsSurfaceDependent() const;

    void Play(int a = 0, int b = -1, const char* eventName = nullptr);
    void Play(uint32_t variant);
    void PlayWiimote(int remote);
    void Stop(bool freeData);
    void Pause();
    void Unpause();
    void KeyOff();
    void SetParameterByIndex(int index, float value);
    // Follows `p` (the caller keeps it alive while the sound plays).
    void SetPosition(const xVec3* p);
    // The listener of the last frame is within the event's 3D maximum distance.
    bool isAudible() const;
    bool IsLoopingEvent() const;
    bool IsPlaying() const;
    bool IsPaused() const;

    const char* soundSourceName = nullptr; // the bank's file name, in the asset; null: no sound
    int32_t soundSourceIdx = 0;
    int32_t level = 0;
    int32_t indicesCount = 0; // 0: not initialised
    int32_t indicesTree[kSoundPathMax] = {};
    Audio::Event* event = nullptr; // the event last started
    void* channel = nullptr;
    uint64_t idLoopingSoundOwner = 0;
    const xVec3* pos = nullptr;
    Audio::EventCallback userCallback = nullptr;
    void* userCallbackData = nullptr;
    char rootGroupName[6] = {}; // the project: the name up to its first "."
    bool streamed = false;
    bool stopOnAnimEnd = true;  // unless the event's "ANIM" property is "noStop"
    float max3Ddistance = 0.0f; // 0 until read
};

// One sound event of a bank, played for owners: an instance per key.
class zSoundAssetMultiple : public zSoundAsset
{
public:
    // Instances kept at most (the event's maximum playbacks and one more,
    // capped here).
    static constexpr int kMaxInstances = 8;

    const be<int32_t>* Init(const char* name, const be<int32_t>* path, bool streamed) override;
    using zSoundAsset::Init;
    // Init from a stored record; false when it plays nothing.
    bool Setup(const Sext::SoundBankSource& source) { return Init(source) != nullptr && InstanceListSize > 0; }
    // Plays for `key` at `pos` by the choice rule; the event started, or null.
    Audio::Event* Play(uint64_t key, const xVec3* pos, uint32_t variant);
    // Makes the key's instance the base reference's event, position and
    // distance; its event, or null (then event and pos are null).
    Audio::Event* GetEvent(uint64_t key);
    void Stop(uint64_t key);
    void KeyOff(uint64_t key);
    void StopAll();
    // An instance's event loops (it plays until stopped); false when none plays.
    bool IsLooping() const;
    void SceneExit() override;
    void Update3DPosition() override;
    // A reference set up before its project was loaded learns its instance
    // count here.
    void FixUp() override;

    bool IsInitialized() const { return zSoundAsset::IsInitialized() && InstanceListSize > 0; }
    int InstanceCount() const { return instanceCount; }

    struct Instance
    {
        uint64_t key;
        Audio::Event* event;
        const xVec3* pos;
        float max3Ddistance;
    };
    const Instance& InstanceAt(int i) const { return instances[i]; }

    int32_t InstanceListSize = 0; // 0: cannot play

private:
    void Remove(int i);

    Instance instances[kMaxInstances] = {};
    int instanceCount = 0; // in list order
};

// Registry.
void zSoundAsset_Register(zSoundAsset* ref);
void zSoundAsset_Unregister(zSoundAsset* ref);
bool zSoundAsset_Find(const zSoundAsset* ref);
// Every reference of the bank stopped (its data freed) and removed.
void zSoundAsset_UnregisterBank(const char* bankName);
// Every registered reference's project name and project index filled in.
void zSoundAsset_Fix();
void zSoundAsset_Fix(zSoundAsset* ref);
// Waiting streams resumed, then every reference's 3D position followed.
void zSoundAsset_Update();
bool zSoundAsset_IsStarving();
int zSoundAsset_RegisteredCount();
zSoundAsset* zSoundAsset_RegisteredAt(int i);
// The preload thread "zSoundAsset_Preload" started; the module's update is off
// until zSoundAsset_Preload_Step sees it ended (true then).
void zSoundAsset_Preload_Start();
bool zSoundAsset_Preload_Step();
// A preload under way waited for and ended, as its Step would once it saw it end.
void zSoundAsset_Preload_Finish();

// The hit, scrape and roll sounds of one physics object with their speed
// ranges. Zero-filled is empty.
struct zSoundSourcesPhysics
{
    // Sound records each scene holds for the physics objects' sounds.
    static constexpr int kSceneSlots = 32;

    // The scene's kSceneSlots sound records from the global heap (those of a
    // scene that never exited are released first).
    static void InitMemory();
    // Every sound handed out stopped and taken out of the registry, the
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
