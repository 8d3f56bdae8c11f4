// Shared multi-instance sounds: a placed sound that effect scripts, animations
// and objects play by key, one instance per owner.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/zSoundAsset.h"

#include <cstdint>

namespace Sext {
struct zSoundFXMultipleAsset;
}

class zSoundFXMultiple : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 62; // "SoundFXMultiple"

    explicit zSoundFXMultiple(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zSoundFXMultiple() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zSoundFXMultipleAsset* asset);
    void Init(Sext::zSoundFXMultipleAsset* record);
    // Registered again when the scene's exit took it out.
    void Setup();
    void SceneExit();

    zSoundAssetMultiple zsam;
    Sext::zSoundFXMultipleAsset* asset = nullptr;
    bool registered = false;
};

// The sound of the placed multi-instance sound `uid`; null when there is none.
zSoundAssetMultiple* zSoundFXMultipleFind(uint64_t uid);
// The scene's kind rows: set-up and scene exit.
void zSoundFXMultipleInstallSceneKinds();
void zSoundFXMultipleRemoveSceneKinds();
