// Screen warps at world positions: the placed kind and the effects' kind.
#include "Game/Effects/zScreenWarpEntity.h"

#include "Core/x/xEvent.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xVec3.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/zCam.h"
#include "Game/Effects/zFXResourceKind.h"
#include "Game/Effects/zFXSpawn.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zViewport.h"
#include "Schema/Sext/Effects.h"
#include "Schema/Sext/Scene.h"

#include <new>

namespace {

// Starts, places and ends screen warps for two kinds of owner. The placed kind is driven by events
// and by the scene's update row, the effect kind by the calls a zFXSpawn makes on its entries;
// both end in EmitAt, which projects a world point, emits a warp if asked to start, then shows,
// hides and sizes it. The manager holds the warps, and an emitter keeps a pointer that the free
// callback clears, so a null mWarp means that none is live. An effect entry needs Setup before
// Start, and Release destroys what Setup made.
constexpr uint32_t kEventScreenWarpStart = Util::EventId("Screen Warp Start");
constexpr uint32_t kEventScreenWarpStop = Util::EventId("Screen Warp Stop");
// The ids are hashed from the names. A change to a name or to the hash that moved them from these
// values stops the build here.
static_assert(kEventScreenWarpStart == 0xEB5E65AA && kEventScreenWarpStop == 0x51EB409A);

Util::RTTID_CreateRegistration s_screenWarpCreate("ScreenWarp",
                                                  &xBaseCreateEntry<Sext::ScreenWarp, &ScreenWarp::Create>);

int StaticHandleEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    ScreenWarp* warp = xBaseCast<ScreenWarp>(to);
    return warp ? warp->HandleEvent(from, event, params) : 0;
}

Graphics::eScreenWarpTypes TypeOf(uint16_t type)
{
    return type < Graphics::SCREEN_WARP_MAX_TYPE ? static_cast<Graphics::eScreenWarpTypes>(type)
                                                 : Graphics::SCREEN_WARP_TYPE_INVALID;
}

// A placed warp shows only nearer than its cull distance (a negative one hides
// it always); an effect's warp with a negative one is never hidden for distance.
xVec3 LocationOf(const Sext::ScreenWarp& asset)
{
    return {asset.location.x.get(), asset.location.y.get(), asset.location.z.get()};
}

// Strictly nearer: with a cull distance of 50 a point at 30 shows and one at exactly 50 does not.
// With -1 nothing passes, as a distance is not negative.
bool PlacedCullPasses(float distance, float cullDistance)
{
    return distance < cullDistance;
}

// The same test, but -1 lets every distance pass. A cull distance of 0 still hides the warp.
bool EffectCullPasses(float distance, float cullDistance)
{
    return distance < cullDistance || cullDistance < 0.0f;
}

} // namespace

// --- Shared -----------------------------------------------------------------------

zScreenWarpSettings zScreenWarpSettingsOf(const Sext::ScreenWarp& asset)
{
    return {TypeOf(asset.type.get()),     asset.radius.get(),    asset.cullDistance.get(),
            asset.intensity.get(),        asset.frequency.get(), asset.duration.get()};
}

zScreenWarpSettings zScreenWarpSettingsOf(const Sext::FXScreenWarp& asset)
{
    return {TypeOf(asset.type.get()),     asset.radius.get(),    asset.cullDistance.get(),
            asset.intensity.get(),        asset.frequency.get(), asset.duration.get()};
}

// Projects the point, starts a warp if `update` is false, then places it in the same call. The
// manager is given `this` as user data, so the emitter must keep its address while its warp lives.
void zScreenWarpEmitter::EmitAt(const xVec3& world, bool update, bool infinite, const zScreenWarpSettings& settings,
                                bool (*cullPasses)(float, float))
{
    xVec2 screen = {};
    float k = 0.0f;
    const bool onScreen = zViewportWorldToScreen(0, world, screen, k, false);

    if (!update)
    {
        // Comes before the flags are set, because Kill zeroes them, and before the emission, so
        // that one emitter has no more than one live warp.
        Kill();
        mScreenWarpFlags = infinite ? kInfiniteFlags : kFlags;
        // A full manager leaves the object with its screen position only.
        mWarp = Graphics::gScreenWarpManager->Emit(mLocation, settings.radius, settings.duration, settings.type,
                                                    settings.intensity, settings.frequency, mScreenWarpFlags,
                                                    FreeWarpCallBack, this);
    }

    // Off the screen the last mLocation is kept and the warp stays alive but hidden, ready to be
    // shown when the point comes back.
    if (!onScreen)
    {
        if (mWarp)
            mWarp->flags |= Graphics::ScreenWarp::kHidden;
        return;
    }
    // From [-1, 1] with y up to [0, 1] with y down: (0, 0) gives the middle (0.5, 0.5), and (0.5,
    // 0.5) gives (0.75, 0.25). Written before kHidden is cleared below, so a new warp is not shown
    // at its old location.
    mLocation = {{0.5f * (1.0f + screen.x), 0.5f * (1.0f - screen.y)}};
    if (!mWarp)
        return;
    const xVec3& camera = zViewportGetCamera(0).camGroup.mat.pos;
    if (cullPasses(xVec3Dist(&world, &camera), settings.cullDistance))
    {
        mWarp->flags &= ~Graphics::ScreenWarp::kHidden;
        // Worked out from the record's radius each time, not from the warp's current one, so the
        // scaling does not build up: radius 0.2 with k 0.5 stays 0.1 however many updates run.
        mWarp->radius = settings.radius * k;
    }
    else
        mWarp->flags |= Graphics::ScreenWarp::kHidden;
}

void zScreenWarpEmitter::Kill()
{
    // The callback clears mWarp. A warp the scene's exit took back without
    // callbacks may since be another owner's: that one is left alone.
    if (mWarp && mWarp->userData == this)
        Graphics::gScreenWarpManager->FreeWarp(mWarp);
    // Needed as well as the callback, which does not run for a warp that is left alone above.
    mWarp = nullptr;
    mScreenWarpFlags = 0;
}

// Leaves mScreenWarpFlags as it is, so after a warp ends by its duration the flags still tell how
// it was started; Kill is what zeroes them.
void zScreenWarpEmitter::FreeWarpCallBack(Graphics::ScreenWarp::Warp& warp)
{
    if (auto* owner = static_cast<zScreenWarpEmitter*>(warp.userData))
        owner->mWarp = nullptr;
}

// --- Placed screen warps ----------------------------------------------------------

World::Entity* ScreenWarp::Create(World::EntityHandleBase* handle, Sext::ScreenWarp* asset)
{
    ScreenWarp* warp = xBaseNew<ScreenWarp>(handle);
    if (warp)
        warp->Init(asset);
    return warp;
}

ScreenWarp::~ScreenWarp()
{
    // The manager must not call back into a gone object.
    Kill();
}

// Starts nothing: the warp waits for a start event. The flags are set already, so a state dump
// taken before then shows which kind it will be.
void ScreenWarp::Init(Sext::ScreenWarp* asset)
{
    mAsset = asset;
    xBaseInit(this, &asset->base);
    eventFunc = StaticHandleEvent;
    linkArray = &asset->EventLinksNew;
    mWarp = nullptr;
    mScreenWarpFlags = asset->infinite.get() ? kInfiniteFlags : kFlags;
}

int ScreenWarp::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case kEventScreenWarpStart:
    case eEventDebugReset: Emit(false); break;
    case kEventScreenWarpStop: Kill(); break;
    default: break;
    }
    // Answers 1 for events it does not act on too; the 0 in StaticHandleEvent is for an object of
    // another type.
    return 1;
}

// A start decides what the warp follows and stores it in mLocationOG; the frame updates reuse that
// pointer and look up no entity.
void ScreenWarp::Emit(bool update)
{
    xVec3 world = {0.0f, 0.0f, 0.0f};
    if (update)
        world = mLocationOG ? *mLocationOG : LocationOf(*mAsset);
    else if (const uint64_t attach = mAsset->attachTo.Get())
    {
        // A missing entity puts the warp at the origin until the next start.
        mLocationOG = nullptr;
        auto* entity = dynamic_cast<World::xOGEntity*>(zSceneFindEntity(attach));
        if (entity && entity->ogModel.data)
        {
            // Points into the model's own matrix, so later updates read the place the entity has
            // moved to.
            mLocationOG = &entity->ogModel.data->Mat.pos;
            world = *mLocationOG;
        }
    }
    else
    {
        mLocationOG = nullptr;
        world = LocationOf(*mAsset);
    }
    EmitAt(world, update, mAsset->infinite.get(), zScreenWarpSettingsOf(*mAsset), PlacedCullPasses);
}

void ScreenWarp::DumpState(System::JsonWriter& json) const
{
    json.Key("screenWarp");
    json.BeginObject();
    json.Key("location");
    json.BeginArray();
    json.Float(mLocation.x());
    json.Float(mLocation.y());
    json.EndArray();
    json.Key("live");
    json.Bool(mWarp != nullptr);
    json.Key("flags");
    json.Int(mScreenWarpFlags);
    json.EndObject();
}

// --- Effect screen warps ----------------------------------------------------------

void FXScreenWarp::Update(const xVec3& position, bool infinite)
{
    mLocationOG = position;
    // A live warp is moved, and without one a new warp is started. Callers that must not restart
    // an ended warp have to test mWarp first, as the kind's Update does.
    Emit(mWarp != nullptr, infinite);
}

void FXScreenWarp::Emit(bool update, bool infinite)
{
    // With no record nothing is emitted, mWarp stays null and the event counts as finished.
    if (mAsset)
        EmitAt(mLocationOG, update, infinite, zScreenWarpSettingsOf(*mAsset), EffectCullPasses);
}

// --- The effects' kind ------------------------------------------------------------

namespace FX {

zFXScreenWarpKind g_fxScreenWarpKind;

namespace {

constexpr uint32_t kFXScreenWarpType = 263;

// The entry: room for the warp and the pointer to it once made (the entries
// start zero-filled: no warp).
struct Slot
{
    FXScreenWarp* warp;
    alignas(FXScreenWarp) unsigned char storage[sizeof(FXScreenWarp)];
};

FXScreenWarp* WarpIn(const void* entry)
{
    return entry ? static_cast<const Slot*>(entry)->warp : nullptr;
}

void ReleaseSlot(void* entry)
{
    if (!entry)
        return;
    Slot& slot = *static_cast<Slot*>(entry);
    // Called by hand because the object was built in the slot's storage with placement new. The
    // destructor kills the live warp, so the manager is not left with a pointer into the entry.
    if (slot.warp)
        slot.warp->~FXScreenWarp();
    slot.warp = nullptr;
}

} // namespace

size_t zFXScreenWarpKind::EntrySize() const
{
    return sizeof(Slot);
}

void zFXScreenWarpKind::Setup(zFXSpawn& spawn, uint32_t event, void* entry)
{
    if (!entry)
        return;
    // An entry set up a second time gives up its old warp first; building over it would leave a
    // live warp whose user data points at the replaced object.
    ReleaseSlot(entry);
    World::EntityManager* manager = World::GetEntityManager();
    auto* asset = manager ? static_cast<const Sext::FXScreenWarp*>(
                                manager->FindAssetOfType(spawn.Event(event).effectId.Get(), kFXScreenWarpType))
                          : nullptr;
    Slot& slot = *static_cast<Slot*>(entry);
    slot.warp = new (slot.storage) FXScreenWarp(asset);
}

bool zFXScreenWarpKind::EndsByItself(const zFXSpawn&, uint32_t) const
{
    return false;
}

eFXState zFXScreenWarpKind::Start(zFXSpawn& spawn, uint32_t, void* entry)
{
    if (FXScreenWarp* warp = WarpIn(entry))
    {
        // Started again before it stopped: a new warp replaces the old.
        warp->Kill();
        // mWarp was cleared just above, so this starts a warp at the effect's position instead of
        // moving one. It is not infinite.
        warp->Update(spawn.mBaseTransform.pos, false);
    }
    // Running even if no warp could be made; Finished then reports the end.
    return eRunning;
}

void zFXScreenWarpKind::Update(zFXSpawn&, uint32_t, void* entry, const xMat4x3& frame, bool, bool)
{
    // Only a live warp is placed: one whose duration ended stays ended.
    if (FXScreenWarp* warp = WarpIn(entry); warp && warp->mWarp)
        warp->Update(frame.pos, false);
}

bool zFXScreenWarpKind::PlacedWhenUnattached() const
{
    return true;
}

void zFXScreenWarpKind::Stop(zFXSpawn&, uint32_t, void* entry, bool)
{
    if (FXScreenWarp* warp = WarpIn(entry))
        warp->Kill();
}

bool zFXScreenWarpKind::Finished(const zFXSpawn&, uint32_t, const void* entry) const
{
    const FXScreenWarp* warp = WarpIn(entry);
    return !warp || !warp->mWarp;
}

void zFXScreenWarpKind::Release(zFXSpawn&, uint32_t, void* entry)
{
    ReleaseSlot(entry);
}

bool zFXScreenWarpKind::SoundPosition(const zFXSpawn&, uint32_t, const void* entry, xVec3& at) const
{
    const FXScreenWarp* warp = WarpIn(entry);
    if (!warp || !warp->mWarp)
        return false;
    // The world point last given to Update, not the screen position. `at` is left untouched when
    // no warp is live.
    at = warp->mLocationOG;
    return true;
}

void zFXScreenWarpKind::SetVisible(zFXSpawn&, uint32_t, void*, bool) {}
void zFXScreenWarpKind::PreloadStep(zFXSpawn&, uint32_t, void*, float) {}
void zFXScreenWarpKind::SetForcedAgeRate(zFXSpawn&, uint32_t, void*, float) {}

} // namespace FX

void zScreenWarpInstall()
{
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, ScreenWarp::kType))
        kind->update = [](xBase* object, xScene*, float) {
            // Runs for stopped warps too: with mWarp null EmitAt just refreshes the screen
            // position, so the scene's update starts nothing.
            if (ScreenWarp* warp = xBaseCast<ScreenWarp>(object))
                warp->Emit(true);
        };
}

void zScreenWarpRemove()
{
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, ScreenWarp::kType))
        kind->update = nullptr;
}
