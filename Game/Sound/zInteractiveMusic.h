// Interactive music: a placed object that plays one music event and sets its
// ten parameters from the track data of its record.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/zSoundAsset.h"

#include <cstdint>

namespace Sext {
struct EventAny;
struct zInteractiveMusicAsset;
struct ZoneMarker;
} // namespace Sext
namespace System {
class JsonWriter;
}

class zInteractiveMusic : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 188; // "InteractiveMusic"
    static constexpr uint32_t kZoneMarkerType = 189;
    static constexpr int kParameters = 10;
    static constexpr uint32_t kEventPlay = 0x3835F5B0;
    static constexpr uint32_t kEventStop = 0x48B5A5BE;

    explicit zInteractiveMusic(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zInteractiveMusic() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zInteractiveMusicAsset* asset);
    void Init(Sext::zInteractiveMusicAsset* record);
    // On first use the scene's zone markers are collected; then the object is
    // reset from its record.
    void Setup();
    // The music plays and its parameters are set from the track data:
    // parameter 0 from the float at byte 4, parameter i from the one at byte
    // 16 i. A parameter whose float lies past the track data is left as it is.
    void Play();
    // The record found again by the object's id, then set up anew.
    void DebugReset();
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // Its id, whether its music plays and the parameters last set.
    void Dump(System::JsonWriter& json) const;

    Sext::zInteractiveMusicAsset* asset = nullptr;
    zSoundAsset music;
    float CurrentValue[kParameters] = {};
    const Sext::ZoneMarker** zone = nullptr;
    int32_t zoneCount = -1; // -1 until collected
};
