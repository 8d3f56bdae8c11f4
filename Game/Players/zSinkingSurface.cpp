// Sinking surfaces.
#include "Game/Players/zSinkingSurface.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zSlope.h"
#include "Schema/Sext/Interaction.h"

namespace {

// Holds the settings of a surface that characters sink into and hands out the matching sinking
// animation. Creation only ties the object to its asset and event links; LoadValuesFromAsset
// copies the values and resolves ids to scene objects, and runs from Setup or the reload event.
// Events switch Alive on and off, and those not handled here go to the base class.
constexpr uint32_t kEventActivateSinkingSurface = 0x821FD9F9;
constexpr uint32_t kEventDeactivateSinkingSurface = 0x6B7D3FA2;

World::Entity* CreateSinkingSurface(World::EntityHandleBase* handle, Sext::zSinkingSurfaceAsset* asset)
{
    auto* surface = xBaseNew<zSinkingSurface>(handle);
    if (!surface)
        return nullptr;
    surface->Init(&asset->base);
    // The asset is pointed to, not copied, so it has to outlive the surface or be replaced through
    // a reload.
    surface->asset = asset;
    surface->linkArray = &asset->EventLinksNew;
    return surface;
}

// Runs during static initialisation and ties the type name to the creator, so nothing calls the
// creator by name in this code.
Util::RTTID_CreateRegistration s_sinkingSurfaceCreate(
    "SinkingSurface", &xBaseCreateEntry<Sext::zSinkingSurfaceAsset, &CreateSinkingSurface>);

zAnimPackage* SinkAnim(uint64_t id)
{
    // An id of 0, an unknown id and an object of another type all end as null, meaning no
    // animation.
    return id ? dynamic_cast<zAnimPackage*>(zSceneFindEntity(id)) : nullptr;
}

// The height of the surface's place: an object's model, or a position widget.
bool SurfaceY(uint64_t id, float& y)
{
    xBase* object = zSceneFindEntity(id);
    // The widget is tried first. On failure y is not written, so the result must be checked before
    // y is used.
    if (const auto* direction = xBaseCast<zDirection>(object))
    {
        y = direction->GetLocation()->y;
        return true;
    }
    if (const xEnt* ent = xEntFromBase(object); ent && ent->Model())
    {
        y = ent->Model()->Mat.pos.y;
        return true;
    }
    return false;
}

} // namespace

zSinkingSurface::~zSinkingSurface()
{
    FreeInteractionTriggers(triggers);
}

void zSinkingSurface::LoadValuesFromAsset()
{
    // Loading can happen more than once, so the old array is released before a new one is made.
    // The count drops to 0 at once, which also covers the return without an asset.
    FreeInteractionTriggers(triggers);
    triggerCount = 0;
    if (!asset)
        return;
    tobbinAnimSink = SinkAnim(asset->TobbinSinkingAnim.Get());
    wimblyAnimSink = SinkAnim(asset->WimblySinkingAnim.Get());
    odrowAnimSink = SinkAnim(asset->OdrowSinkingAnim.Get());
    skawkAnimSink = SinkAnim(asset->SkawkSinkingAnim.Get());
    triggers = AllocInteractionTriggers(asset->triggers.begin(), asset->triggers.size());
    // A failed allocation leaves the count at 0, so loops over the triggers do not touch a null
    // array.
    triggerCount = triggers ? asset->triggers.size() : 0;
    Alive = asset->Alive.get();
    canJump = asset->CanJump.get();
    sinkingSpeed = asset->SinkingRate.get();
    surfaceSpeed = asset->SurfaceWalkingSpeed.get();
    submergedSpeed = asset->SubmergedWalkingSpeed.get();
    jumpSpeed = asset->JumpSpeed.get();
    jumpTimerMax = asset->JumpTimerMax.get();
    // SurfaceType decides which id is read: 0 takes the entity, any other value the position
    // widget.
    const uint64_t place =
        asset->SurfaceType.get() == 0 ? asset->Object.SurfaceEntity.Get() : asset->Position.PositionDirWidget.Get();
    // When no height is found surfaceYValue keeps its old value; only the flag tells whether it
    // counts.
    hasSurfaceLevelSet = SurfaceY(place, surfaceYValue);
    // With type 0 deathDepth is left as it was and must be ignored while deathUseCharHeight is
    // set.
    if (asset->DeathType.get() == 0)
        deathUseCharHeight = true;
    else
    {
        deathUseCharHeight = false;
        deathDepth = asset->Specified.DeathDepth.get();
    }
}

void zSinkingSurface::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case kEventActivateSinkingSurface: Alive = true; return;
    case kEventDeactivateSinkingSurface: Alive = false; return;
    case kEventReload:
    {
        // The asset may have been replaced, so it and the links inside it are fetched again before
        // any value is read. A null result is allowed: the load then only empties the triggers.
        asset = static_cast<const Sext::zSinkingSurfaceAsset*>(FindOwnAsset());
        linkArray = asset ? &const_cast<Sext::zSinkingSurfaceAsset*>(asset)->EventLinksNew : nullptr;
        if (asset)
            xBaseReset(this, &asset->base);
        LoadValuesFromAsset();
        return;
    }
    case kEventReset: Reset(); return;
    default: zInteractionQV::HandleEvent(from, event, params); return;
    }
}

zAnimPackage* zSinkingSurface::GetAnimPackage(int32_t name)
{
    // The numbers do not follow the order of the fields, so match them by case. An unknown number
    // gives null.
    switch (name)
    {
    case 2: return tobbinAnimSink;
    case 0: return odrowAnimSink;
    case 1: return wimblyAnimSink;
    case 3: return skawkAnimSink;
    default: return nullptr;
    }
}
