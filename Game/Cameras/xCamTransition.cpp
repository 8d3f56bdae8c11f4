// "Camera Transition" objects: their creation from the record, their event, the
// start of a switch and its end.
#include "Game/Cameras/xCamTransition.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xUtil.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamDriver.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"

#include <iterator>

namespace {

constexpr uint32_t kEventTransitionBegin = 0x7C2B3753; // "Camera Transition Begin"
constexpr uint32_t kEventTransitionDone = 0x6CB500F8;  // "Camera Transition Done"
// The ends of a Curve transition: back at the source, or at the destination.
constexpr uint32_t kEventCurveAtSource = 0xCABC33F6;
constexpr uint32_t kEventCurveAtDestination = 0xDC49EA47;
constexpr uint8_t kTransitionPriority = 129;

// The placed cameras' activations by type index.
struct Activation
{
    uint32_t type;
    xCamActivateFn activate;
};

// Only the types listed here can ever be activated. Their functions start out null and are filled
// in at run time, so a new kind of placed camera needs a row here as well as its own call to
// xCamTransitionSetActivation.
Activation s_activations[] = {{70, nullptr}, {71, nullptr}, {72, nullptr}, {73, nullptr}, {248, nullptr}};

Activation* FindActivation(uint32_t type)
{
    for (Activation& a : s_activations)
    {
        if (a.type == type)
            return &a;
    }
    return nullptr;
}

// The record is taken to be a transition_time without a check, which holds because the function is
// registered under that name only. A failed allocation is passed on as null, without Init.
World::Entity* CreateTransition(World::EntityHandleBase* handle, void* record)
{
    auto* transition = xBaseNew<xCamTransition>(handle);
    if (transition)
        transition->Init(static_cast<Sext::transition_time*>(record));
    return transition;
}

Util::RTTID_CreateRegistration s_transitionCreate("transition_time", &CreateTransition);

} // namespace

// A type without a row in the table is ignored silently.
void xCamTransitionSetActivation(uint32_t type, xCamActivateFn activate)
{
    if (Activation* a = FindActivation(type))
        a->activate = activate;
}

// The object keeps pointers into the record (mAsset, linkArray), so the record has to outlive it.
// The trigger volume is looked up once, here; if it is not found, each later Start of a Curve
// transition does nothing.
void xCamTransition::Init(Sext::transition_time* asset)
{
    xBaseInit(this, &asset->base);
    mAsset = asset;
    mType = static_cast<int32_t>(asset->mType.get());
    eventFunc = &zCamTransition_EventCB;
    linkArray = &asset->EventLinksNew;
    mActive = false;
    // Null also means that the path bias is not built yet; the first Start that gets as far as
    // SetupPathBias builds it.
    mCamBlendBias = nullptr;
    mTransitionVolume = mType == static_cast<int32_t>(Sext::TransType::Curve)
                            ? zSceneFindObject(asset->TransitionType_data.CurveTransition.mTriggerID.Get())
                            : nullptr;
}

bool xCamTransition::IsCut() const
{
    if (mType != static_cast<int32_t>(Sext::TransType::Time))
        return false;
    // Zero and negative times are cuts: 0.5 gives false, 0 and -1 give true. The type test above
    // keeps a Curve transition, whose blend time also reads as 0, from counting as one.
    return !(mAsset->TransitionType_data.Time.mTime.get() > 0.0f);
}

void xCamTransition::GetParams(xCamTransitionParams& params)
{
    params.blend_time =
        mType == static_cast<int32_t>(Sext::TransType::Time) ? mAsset->TransitionType_data.Time.mTime.get() : 0.0f;
    params.priority = kTransitionPriority;
    params.mTransitionObject = this;
}

// Built on first use and kept. When the curve is not found, or the entity under its id is of
// another kind, mCamBlendBias stays null, so the next Start looks for the curve again.
bool xCamTransition::SetupPathBias()
{
    if (mCamBlendBias)
        return true;
    const uint64_t curveID = mAsset->TransitionType_data.CurveTransition.mCurveID.Get();
    World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = manager ? manager->FindHandle(curveID) : nullptr;
    auto* curve = handle ? dynamic_cast<World::CurveEntity*>(handle->entity) : nullptr;
    if (!curve)
    {
        static xReportOnce once;
        once("xCamTransition 0x%016llX: its curve 0x%016llX is not loaded; the transition does nothing\n",
             static_cast<unsigned long long>(id), static_cast<unsigned long long>(curveID));
        return false;
    }
    mPathBias.Init(curve, this);
    mCamBlendBias = &mPathBias;
    return true;
}

void xCamTransition::Start(int viewportIndex)
{
    zCam& manager = zViewportGetCamera(viewportIndex);
    mCamGroup = &manager.camGroup;
    const bool toDestination = mAsset->destType.get() == Sext::eDestCamTypes::eDestCamTypeDestination;
    xBase* destination = nullptr;
    if (mType == static_cast<int32_t>(Sext::TransType::Time))
    {
        // A Time transition whose destination camera is missing does nothing. One that is not
        // meant for a destination leaves `destination` null and goes on to the default camera
        // below.
        if (toDestination)
        {
            destination = zSceneFindObject(mAsset->Destination.mDestCameraID.Get());
            if (!destination)
                return;
        }
    }
    else if (mType == static_cast<int32_t>(Sext::TransType::Curve))
    {
        xBase* a = toDestination ? zSceneFindObject(mAsset->Destination.mDestCameraID.Get()) : nullptr;
        xBase* b = zSceneFindObject(mAsset->TransitionType_data.CurveTransition.mSrcCameraID.Get());
        // The look-at point must lie inside the volume at the moment of the start. Both end
        // cameras are needed too, so a Curve transition whose record names no destination camera
        // ends here.
        if (!a || !b || !mTransitionVolume || !g_game.world->TriggerContains(mTransitionVolume, manager.cameraLookAt))
            return;
        if (!SetupPathBias())
            return;
        mPathBias.viewportIndex = viewportIndex;
        // The raw bias tells which end of the curve is nearer, and the camera of that end becomes
        // the target. A value of 0.7 picks the destination camera and sets mReversed, 0.2 picks
        // the source camera and clears it; exactly 0.5 counts as the destination.
        const float r = mPathBias.GetInitialRawBias();
        mPathBias.mReversed = r >= 0.5f;
        destination = r >= 0.5f ? a : b;
        // The camera of this end is already showing, so there is nothing to switch.
        if (mCamGroup->primary && mCamGroup->primary->owner == destination->id)
            return;
    }
    else
        return;

    xCamTransitionParams params;
    GetParams(params);
    if (destination)
    {
        const Activation* activation = FindActivation(destination->baseType);
        if (!activation || !activation->activate)
            return;
        // A cut clears it again: only a blend has an end to announce.
        mActive = true;
        // The flag is set before the call, so a Completed call made during the switch has the last
        // word; setting it afterwards would mark an ended transition as running.
        if (!activation->activate(destination, viewportIndex, params, false))
            mActive = false;
        return;
    }
    xCam* camera = manager.zCamGetDefault();
    if (!camera)
        return;
    // With a blend time of exactly 0 a driving default camera starts at the angle taken from the
    // first player's facing. With a longer time, such as 0.5, it keeps its own start angle.
    // XCAM_DRIVING is what permits the cast to zCamDriver.
    float yaw = 0.0f;
    if ((camera->flags & XCAM_DRIVING) && mType == static_cast<int32_t>(Sext::TransType::Time) &&
        params.blend_time == 0.0f && zCam::FirstPlayerStartYaw(yaw))
        static_cast<zCamDriver*>(camera)->set_start_theta(yaw);
    mActive = true;
    if (!mCamGroup->transition_to(*camera, &params, false, false))
        mActive = false;
}

// The flag is cleared before the event goes out, so a link that starts this transition again
// during the event leaves it active. An end without `done` clears the flag and stays silent.
void xCamTransition::Completed(bool done)
{
    mActive = false;
    if (!done)
        return;
    uint32_t event = kEventTransitionDone;
    // Splits at 0.5 like Start: a current bias of 0.3 reports the source, 0.5 and above the
    // destination.
    if (mType == static_cast<int32_t>(Sext::TransType::Curve))
        event = mPathBias.mBias.mCurrent < 0.5f ? kEventCurveAtSource : kEventCurveAtDestination;
    zEntEvent(this, 0, this, event, nullptr, FE_NO);
}

int zCamTransition_EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (event != kEventTransitionBegin)
        return 1;
    // The viewport counted from 1; 0 or nothing means the first.
    int32_t viewport = 0;
    zEntEventParam(params, 0, viewport);
    // Viewports 0 and 1 both give index 0, 2 gives index 1, and negative numbers also fall to 0.
    // Numbers past the last viewport are not clamped but refused below.
    const int index = viewport - 1 < 0 ? 0 : viewport - 1;
    if (index >= zViewportNS::kViewportCount)
    {
        static xReportOnce once;
        once("xCamTransition 0x%016llX: \"Camera Transition Begin\" names viewport %d of %d; ignored\n",
             static_cast<unsigned long long>(to->id), static_cast<int>(viewport), zViewportNS::kViewportCount);
        return 1;
    }
    // Init installs this callback on its own object, which is why `to` can be cast without a
    // check.
    static_cast<xCamTransition*>(to)->Start(index);
    return 1;
}

void xCamTransition::DumpState(System::JsonWriter& json) const
{
    json.Key("transitionType");
    json.Int(mType);
    json.Key("active");
    json.Bool(mActive);
}
