// Sound assets and physics sound sets over the installed sound system.
#include "Core/x/zSoundAsset.h"

#include "Engine/Memory/Allocators.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Sound.h"

#include <cstring>

namespace {

// The sound system until its subsystem installs itself: nothing resolves, so
// no asset becomes usable and nothing plays.
class SilentSoundAssets final : public zSoundAssetSystem
{
public:
    bool Setup(zSoundAssetMultiple*) override { return false; }
    uint32_t Play(zSoundAssetMultiple*, uint64_t, const xVec3*, uint32_t) override { return 0; }
    void SetVolume(uint32_t, float) override {}
    void Stop(zSoundAssetMultiple*, uint64_t) override {}
    void KeyOff(zSoundAssetMultiple*, uint64_t) override {}
    void StopAll(zSoundAssetMultiple*) override {}
    bool IsLooping(const zSoundAssetMultiple*) override { return false; }
    void Unregister(zSoundAssetMultiple*) override {}
};

SilentSoundAssets s_standIn;
zSoundAssetSystem* s_system = &s_standIn;

} // namespace

zSoundAssetSystem& zSoundAssets()
{
    return *s_system;
}

void zSetSoundAssetSystem(zSoundAssetSystem* system)
{
    s_system = system ? system : &s_standIn;
}

bool zSoundAssetsAreStandIn()
{
    return s_system == &s_standIn;
}

bool zSoundAssetMultiple::Setup(const Sext::SoundBankSource& source)
{
    initialized = false;
    sourceName = source.sourceString.Get();
    streamed = source.streamed.get();
    eventPathCount = 0;
    const Sext::SoundBankSource::IndexPath* path = source.indices.Get();
    if (!sourceName || !sourceName[0] || !path)
        return false;
    const int32_t count = path->count.get();
    if (count <= 0 || count > kMaxPath)
        return false;
    const auto entries = const_cast<Sext::SoundBankSource::IndexPath*>(path)->Entries();
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(entries.size()); ++i)
        eventPath[eventPathCount++] = entries[i].get();
    initialized = eventPathCount == count && zSoundAssets().Setup(this);
    return initialized;
}

bool zSoundAssetMultiple::IsEqual(const Sext::SoundBankSource& source) const
{
    const char* name = source.sourceString.Get();
    const Sext::SoundBankSource::IndexPath* path = source.indices.Get();
    if (!sourceName || !name || std::strcmp(sourceName, name) != 0 || streamed != source.streamed.get() || !path ||
        path->count.get() != eventPathCount)
        return false;
    const auto entries = const_cast<Sext::SoundBankSource::IndexPath*>(path)->Entries();
    if (entries.size() < size_t(eventPathCount))
        return false;
    for (int32_t i = 0; i < eventPathCount; ++i)
    {
        if (entries[size_t(i)].get() != eventPath[i])
            return false;
    }
    return true;
}

bool zSoundAssetMultiple::IsSurfaceDependent() const
{
    return eventPathCount > 0 && (eventPath[eventPathCount - 1] & kSurfaceDependent) != 0;
}

uint32_t zSoundAssetMultiple::Play(uint64_t owner, const xVec3* position, uint32_t variant)
{
    return initialized ? zSoundAssets().Play(this, owner, position, variant) : 0;
}

void zSoundAssetMultiple::Stop(uint64_t owner)
{
    if (initialized)
        zSoundAssets().Stop(this, owner);
}

void zSoundAssetMultiple::KeyOff(uint64_t owner)
{
    if (initialized)
        zSoundAssets().KeyOff(this, owner);
}

void zSoundAssetMultiple::StopAll()
{
    if (initialized)
        zSoundAssets().StopAll(this);
}

bool zSoundAssetMultiple::IsLooping() const
{
    return initialized && zSoundAssets().IsLooping(this);
}

void zSoundAsset_Unregister(zSoundAssetMultiple* asset)
{
    if (asset && asset->initialized)
        zSoundAssets().Unregister(asset);
}

namespace {

// The scene's records for physics sounds and how many are handed out.
zSoundAssetMultiple* s_slots = nullptr;
int s_slotsUsed = 0;
bool s_slotsReported = false;

// A sound of the set when its source names a bank; null otherwise.
zSoundAssetMultiple* PhysicsSound(const Sext::SoundBankSource& source)
{
    const char* name = source.sourceString.Get();
    return name && name[0] ? zSoundSourcesPhysics::_Init(source) : nullptr;
}

} // namespace

void zSoundSourcesPhysics::InitMemory()
{
    DeInitInstances();
    s_slots = Memory::NewArray<zSoundAssetMultiple>(Memory::GlobalHeap, eMemMgrTag_Audio, kSceneSlots);
}

void zSoundSourcesPhysics::DeInitInstances()
{
    for (int i = 0; i < s_slotsUsed; ++i)
    {
        s_slots[i].StopAll();
        zSoundAsset_Unregister(&s_slots[i]);
    }
    Memory::DeleteArray(Memory::GlobalHeap, s_slots, kSceneSlots);
    s_slots = nullptr;
    s_slotsUsed = 0;
    s_slotsReported = false;
}

zSoundAssetMultiple* zSoundSourcesPhysics::_Init(const Sext::SoundBankSource& source)
{
    for (int i = 0; i < s_slotsUsed; ++i)
    {
        if (s_slots[i].IsEqual(source))
            return &s_slots[i];
    }
    if (!s_slots || s_slotsUsed == kSceneSlots)
    {
        if (!s_slotsReported)
        {
            const char* name = source.sourceString.Get();
            OSReport("qx: no physics sound record left for \"%s\" (%d a scene): the object plays without it\n",
                     name ? name : "", s_slots ? kSceneSlots : 0);
        }
        s_slotsReported = true;
        return nullptr;
    }
    zSoundAssetMultiple* sound = &s_slots[s_slotsUsed++];
    sound->Setup(source);
    return sound;
}

int zSoundSourcesPhysics::SlotsInUse()
{
    return s_slotsUsed;
}

void zSoundSourcesPhysics::Init(zSoundSourcesPhysics& set, const Sext::SoundSourcesPhysics& sounds, uint64_t ownerId)
{
    set.m_owner = ownerId;
    set.m_soundPhysicsData = &sounds.PhysicsData;
    set.m_soundHit = PhysicsSound(sounds.SoundHit);
    set.m_soundScrape = PhysicsSound(sounds.SoundScrape);
    set.m_soundRoll = PhysicsSound(sounds.SoundRoll);
}

bool zSoundSourcesPhysics::IsInitialized() const
{
    for (const zSoundAssetMultiple* sound : {m_soundHit, m_soundScrape, m_soundRoll})
    {
        if (sound && sound->IsInitialized())
            return true;
    }
    return false;
}

void zSoundSourcesPhysics::StopAll()
{
    for (zSoundAssetMultiple* sound : {m_soundHit, m_soundScrape, m_soundRoll})
    {
        if (sound)
            sound->Stop(m_owner);
    }
}

void zSoundSourcesPhysics::Clear()
{
    m_soundHit = m_soundScrape = m_soundRoll = nullptr;
}
