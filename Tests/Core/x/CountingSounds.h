// A sound system for tests of the animation sounds: it knows every event and
// counts what each sound asset is asked, installed for its lifetime.
#pragma once

#include "Core/x/zSoundAsset.h"

#include <map>

// Counts what each asset was asked.
class CountingSounds : public zSoundAssetSystem
{
public:
    CountingSounds() { zSetSoundAssetSystem(this); }
    ~CountingSounds() override { zSetSoundAssetSystem(nullptr); }

    bool Setup(zSoundAssetMultiple*) override { return true; }
    uint32_t Play(zSoundAssetMultiple*, uint64_t, const xVec3*, uint32_t) override { return 1; }
    void SetVolume(uint32_t, float) override {}
    void Stop(zSoundAssetMultiple*, uint64_t) override {}
    void KeyOff(zSoundAssetMultiple*, uint64_t) override {}
    void StopAll(zSoundAssetMultiple* a) override { ++stopped[a]; }
    bool IsLooping(const zSoundAssetMultiple*) override { return false; }
    void Unregister(zSoundAssetMultiple* a) override { ++unregistered[a]; }

    std::map<const zSoundAssetMultiple*, int> stopped, unregistered;
};
