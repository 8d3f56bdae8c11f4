// Lists of sounds played and stopped by name, from events and Flash screens.
// The fourth and fifth sounds of a list also sound on the hero's remote.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/zSoundAsset.h"

#include <cstdint>

namespace Sext {
struct EventAny;
struct SoundNamed;
struct zSoundsNamedAsset;
} // namespace Sext

struct zSoundNamed
{
    // Its reference set up from the stored source when it has a name.
    void Setup();

    // The stored entry (its references are relative to where they lie, so the
    // entry is kept where it lies rather than copied).
    const Sext::SoundNamed* m_asset = nullptr;
    zSoundAsset m_soundAsset;
};

class zSoundsNamed : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 60; // "SoundsNamed"
    // The entries that also ask for remote-speaker sounds 0 and 1.
    static constexpr uint32_t kFirstSpeakerEntry = 3;

    explicit zSoundsNamed(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zSoundsNamed() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zSoundsNamedAsset* asset);
    void Setup();
    void DeInit();
    void Play(const char* name);
    void Stop(const char* name);
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    // Setup / DeInit of every list of the scene.
    static void SceneSetup();
    static void SceneExit();

    Sext::zSoundsNamedAsset* asset = nullptr;
    zSoundNamed* m_pSounds = nullptr;
    uint32_t m_soundsQuantity = 0;
};
