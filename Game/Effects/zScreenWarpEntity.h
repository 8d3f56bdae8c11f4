// Screen warps started at a world position: the placed screen warp (type
// ScreenWarp), started and stopped by events and placed again every frame by
// the scene, and the effect screen warp (type FXScreenWarp), a resource of
// effect scripts of which the effect keeps one copy per event. Each time they
// start or update they project their world point through viewport 0: the
// warp follows the point on the screen, its radius shrinks with the point's
// distance, and it is hidden while the point is off the screen or too far
// from the camera.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Engine/Graphics/ScreenWarp.h"
#include "Game/Effects/zFXResourceKind.h"

#include <cstdint>

namespace Sext {
struct ScreenWarp;
struct FXScreenWarp;
} // namespace Sext

namespace System {
class JsonWriter;
}

// What a warp is started with, from either record.
struct zScreenWarpSettings
{
    Graphics::eScreenWarpTypes type = Graphics::SCREEN_WARP_TYPE_INVALID;
    float radius = 0.0f;
    float cullDistance = 0.0f;
    float intensity = 0.0f;
    float frequency = 0.0f;
    float duration = 0.0f;
};

// The part both kinds share: the screen position handed to the manager as the
// followed location, and the live warp.
class zScreenWarpEmitter
{
public:
    // Flags given to the manager: follow the location, hidden until the first
    // projection shows it; infinite adds the wrap.
    static constexpr uint16_t kFlags = Graphics::ScreenWarp::kFollow | Graphics::ScreenWarp::kHidden;
    static constexpr uint16_t kInfiniteFlags = kFlags | Graphics::ScreenWarp::kInfinite;

    // Starts (update false: any previous warp freed first, a new one emitted)
    // or places again (update true) the warp at `world`. `cullPasses` tells
    // whether a point at a distance from the camera is near enough to show.
    void EmitAt(const xVec3& world, bool update, bool infinite, const zScreenWarpSettings& settings,
                bool (*cullPasses)(float distance, float cullDistance));
    // Frees the live warp; flags 0.
    void Kill();
    // The manager freed the warp: its owner forgets it.
    static void FreeWarpCallBack(Graphics::ScreenWarp::Warp& warp);

    Math::Vector2 mLocation = {};                 // x right, y down, in [0, 1]
    Graphics::ScreenWarp::Warp* mWarp = nullptr;  // null: none
    uint16_t mScreenWarpFlags = 0;
};

class ScreenWarp : public World::xOGEntity, public zScreenWarpEmitter
{
public:
    static constexpr uint32_t kType = 195;

    explicit ScreenWarp(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~ScreenWarp() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::ScreenWarp* asset);
    void Init(Sext::ScreenWarp* asset);
    // "Screen Warp Start" and DebugReset start the warp, "Screen Warp Stop"
    // kills it.
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // Start (false) or the frame's placement (true).
    void Emit(bool update);

    // The base's state, then "screenWarp": the screen position, the warp.
    void DumpState(System::JsonWriter& json) const override;

    Sext::ScreenWarp* mAsset = nullptr;
    const xVec3* mLocationOG = nullptr; // the followed entity's model position, or null
};

// One effect event's screen warp. The effect places it at its own position.
class FXScreenWarp : public zScreenWarpEmitter
{
public:
    explicit FXScreenWarp(const Sext::FXScreenWarp* asset) : mAsset(asset) {}
    ~FXScreenWarp() { Kill(); }
    FXScreenWarp(const FXScreenWarp&) = delete;
    FXScreenWarp& operator=(const FXScreenWarp&) = delete;

    // The first call starts the warp at `position`, later ones place it again.
    void Update(const xVec3& position, bool infinite);
    void Emit(bool update, bool infinite);

    const Sext::FXScreenWarp* mAsset = nullptr;
    xVec3 mLocationOG = {};
};

// A record's warp settings; a type outside the six is the invalid one (the
// manager refuses it).
zScreenWarpSettings zScreenWarpSettingsOf(const Sext::ScreenWarp& asset);
zScreenWarpSettings zScreenWarpSettingsOf(const Sext::FXScreenWarp& asset);

// The placed kind's frame update by the scene.
void zScreenWarpInstall();
void zScreenWarpRemove();

namespace FX {

// The effects' screen-warp kind: each event's entry holds its FXScreenWarp,
// made at the effect's set-up, started with the event at the effect's
// position, placed with every update while its warp lives and killed when the
// event stops. The event has finished once its warp is gone.
class zFXScreenWarpKind final : public zFXResourceKind
{
public:
    size_t EntrySize() const override;
    void Setup(zFXSpawn& spawn, uint32_t event, void* entry) override;
    bool EndsByItself(const zFXSpawn& spawn, uint32_t event) const override;
    eFXState Start(zFXSpawn& spawn, uint32_t event, void* entry) override;
    void Update(zFXSpawn& spawn, uint32_t event, void* entry, const xMat4x3& frame, bool initial,
                bool emit) override;
    bool PlacedWhenUnattached() const override;
    void Stop(zFXSpawn& spawn, uint32_t event, void* entry, bool hard) override;
    bool Finished(const zFXSpawn& spawn, uint32_t event, const void* entry) const override;
    void Release(zFXSpawn& spawn, uint32_t event, void* entry) override;
    bool SoundPosition(const zFXSpawn& spawn, uint32_t event, const void* entry, xVec3& at) const override;
    // The warp's visibility is its projection's, every update.
    void SetVisible(zFXSpawn& spawn, uint32_t event, void* entry, bool visible) override;
    void PreloadStep(zFXSpawn& spawn, uint32_t event, void* entry, float dt) override;
    void SetForcedAgeRate(zFXSpawn& spawn, uint32_t event, void* entry, float rate) override;
};

extern zFXScreenWarpKind g_fxScreenWarpKind;

} // namespace FX
