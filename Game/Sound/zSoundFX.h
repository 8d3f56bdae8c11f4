// Placed sound effects: a positional sound that stands at a point or follows
// an entity, an NPC or a swarm, played, keyed off and stopped by events. One
// marked needUpdate is started again when it has stopped while the listener
// is within its reach.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Core/x/zSoundAsset.h"

#include <cstdint>

class xEnt;
namespace Sext {
struct EventAny;
struct zSoundFXAsset;
} // namespace Sext
namespace System {
class JsonWriter;
}

class zSoundFX : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 61; // "SoundFX"
    static constexpr uint32_t kEventPlay = 0x3835F5B0;
    static constexpr uint32_t kEventKeyOff = 0xCE48D967;
    static constexpr uint32_t kEventStop = 0x48B5A5BE;
    // Seconds between two looks whether a stopped needUpdate sound restarts.
    static constexpr float kRestartInterval = 0.5f;

    explicit zSoundFX(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zSoundFX() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zSoundFXAsset* asset);
    void Init(Sext::zSoundFXAsset* record);
    // The followed entity found again; the restart rule off.
    void Reset();
    void SceneExit();
    // The restart rule (dt seconds).
    void Update(float dt);
    // Played (with the record's needUpdate) and placed.
    void Play(int a = 0, int b = -1);
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The place the played sound follows: the record's point, the swarm's
    // middle, the NPC's body or the entity's model.
    const xVec3* PlacePosition();
    // Its id, place, whether it plays and the occlusion it is heard through.
    void Dump(System::JsonWriter& json) const;

    zSoundAsset zsa;
    Sext::zSoundFXAsset* asset = nullptr;
    xBase* attachedTo = nullptr;
    bool needUpdate = false;
    float lastUpdateTime = 0.0f;
    xVec3 position{}; // the record's point
    const xVec3* lastPlace = nullptr;
};

// zSoundFX_SceneExit: every sound effect of the scene lets its sound go, then
// the event data of every project and the music data are freed.
void zSoundFX_SceneExit();
// The scene's kind rows of sound effects: set-up, update and reset.
void zSoundFXInstallSceneKinds();
void zSoundFXRemoveSceneKinds();
