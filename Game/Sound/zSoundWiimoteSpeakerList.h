// The list of sounds for the remotes' speakers: the first list a scene makes
// is the one in use for the rest of the run (until its object goes); a later
// one gets no sounds. Sounds are played on a remote by index.
#pragma once

#include "Core/x/xBase.h"

#include <cstdint>

class zPlayer;
class zSoundAsset;
namespace Sext {
struct EventAny;
struct zSoundWiimoteSpeakerListAsset;
} // namespace Sext

class zSoundWiimoteSpeakerList : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 63; // "SoundWiimoteSpeakerList"
    static constexpr uint32_t kEventPlay = 0x09FF6C82;
    static constexpr uint32_t kEventStop = 0x1A7F1C90;
    static constexpr uint32_t kEventDebugReset = 0x389E01C0;

    explicit zSoundWiimoteSpeakerList(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    // The list in use is cleared when its object goes.
    ~zSoundWiimoteSpeakerList() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zSoundWiimoteSpeakerListAsset* asset);
    void Init(Sext::zSoundWiimoteSpeakerListAsset* record);
    bool _Play(int index, int remote);
    void _Stop(int index);
    void SceneExit();
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    // False without a list in use; else the list's _Play and true.
    static bool Play(int index, int remote);
    // On the player's remote: false for no player or input, and for the hero
    // while its GameCube or Classic controller is in use.
    static bool Play(int index, zPlayer* player);

    static zSoundWiimoteSpeakerList* SoundList;

    Sext::zSoundWiimoteSpeakerListAsset* asset = nullptr;
    zSoundAsset* soundAssetList = nullptr;
    int32_t soundCount = 0;
};

// zSoundWiimoteSpeakerList_SceneExit: every list of the scene lets its sounds go.
void zSoundWiimoteSpeakerList_SceneExit();
