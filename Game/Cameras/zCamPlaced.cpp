// The placed cameras' shared pieces: target positions, "Switch" parameters,
// pool activation and their part in the camera transitions.
#include "Game/Cameras/zCamPlaced.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xUtil.h"
#include "Engine/Physics/HavokEntity.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Cameras/xCamTransition.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamMG2P.h"
#include "Game/Cameras/zCameraCurve.h"
#include "Game/Cameras/zCamPOI.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zCamWorld.h"
#include "Game/Frame/zViewport.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"

namespace {

// Carries a switch request from event parameters to a running camera. The parameters become a
// viewport index and a restart flag, a pool camera is taken and marked with its owner, and the
// viewport's camera group makes the transition. Camera transitions reach the same Activate methods
// through functions registered per type number. The object position lookup stands apart from that
// path and keeps no state.
constexpr uint32_t kNPCType = 57;
constexpr uint32_t kMovePointType = 81;
constexpr uint8_t kPlacedPriority = 0x81;

} // namespace

// The pointer leads into storage held by the object, its entity or its model, so it must not be
// kept beyond their lifetime.
const xVec3* zCamObjectPositionRef(xBase* object, bool players)
{
    if (!object)
        return nullptr;
    // The type number picks the case and the cast then confirms it, so an object whose class does
    // not match its number yields null instead of a bad pointer.
    switch (object->baseType)
    {
    case kNPCType:
        if (auto* npc = dynamic_cast<zNPCBase*>(object); npc && npc->npcEntity)
            return &npc->npcEntity->Mat()->pos;
        return nullptr;
    case kMovePointType:
        if (auto* point = dynamic_cast<xMovePoint*>(object))
            return point->pos;
        return nullptr;
    case kPlayerOGType:
        if (!players)
            return nullptr;
        // A player that is allowed here is looked up through its model, just like a platform or
        // simple object.
        [[fallthrough]];
    case kRTTID_Platform:
    case kRTTID_SimpleObjectOG:
        if (auto* ent = dynamic_cast<xEnt*>(object))
            return &ent->Mat()->pos;
        // Tried only when the object is no xEnt, and needs model data to be present.
        if (auto* og = dynamic_cast<World::xOGEntity*>(object); og && og->ogModel.data)
            return &og->ogModel.data->Mat.pos;
        return nullptr;
    default: return nullptr;
    }
}

bool zCamObjectPosition(xBase* object, bool players, xVec3& out)
{
    const xVec3* position = zCamObjectPositionRef(object, players);
    if (!position)
        return false;
    out = *position;
    return true;
}

bool zCamSwitchParams(const xBase& to, const Sext::EventAny* params, int& viewport, bool& forceRestart)
{
    // Both values begin at zero, so a parameter that is not supplied means the first viewport and
    // no forced restart.
    int32_t counted = 0;
    uint8_t restart = 0;
    zEntEventParam(params, 0, counted);
    zEntEventParam(params, 4, restart);
    // Turns the count from 1 into an index: 2 gives 1, while 1, 0 and -3 all give 0. Only the
    // upper bound is left to test.
    viewport = counted - 1 < 0 ? 0 : counted - 1;
    forceRestart = restart != 0;
    if (viewport >= zViewportNS::kViewportCount)
    {
        static xReportOnce once;
        // Prints the number as the event gave it, counted from 1, not the index derived from it.
        once("placed camera 0x%016llX: \"Switch\" names viewport %d of %d; ignored\n",
             static_cast<unsigned long long>(to.id), static_cast<int>(counted), zViewportNS::kViewportCount);
        return false;
    }
    return true;
}

xCam* zCamPlacedTake(zCamPoolBase& pool, uint64_t owner)
{
    // With all its cameras busy the pool stops them to free one, so taking a camera can end views
    // that are still running.
    xCam* camera = pool.GetNextCamera();
    if (!camera)
        return nullptr;
    // GetCamera later finds the running camera by this owner.
    camera->owner = owner;
    camera->cfg_common.priority = kPlacedPriority;
    camera->flags = (camera->flags | XCAM_PLACED) & ~XCAM_NO_COLLISION;
    return camera;
}

bool zCamPlacedSwitch(xCam& camera, int viewport, const xCamTransitionParams* params, bool forceRestart)
{
    // A refused switch involves no hand-back: the pool goes by the started flag alone, so a camera
    // that was not started can be given out again.
    return zViewportGetCamera(viewport).camGroup.transition_to(camera, params, forceRestart, false);
}

// --- The transitions' activations -------------------------------------------

namespace {

// Each instantiation is a plain function that fits the transition table. A camera of another class
// fails the cast and answers false, and `snap` is passed on as the forced restart.
template <class Object>
bool ActivateKind(xBase* camera, int viewport, const xCamTransitionParams& params, bool snap)
{
    auto* object = dynamic_cast<Object*>(camera);
    return object && object->Activate(viewport, &params, snap);
}

} // namespace

void zCamPlacedInstallActivations()
{
    xCamTransitionSetActivation(zCamFixed::kType, &ActivateKind<zCamFixed>);
    xCamTransitionSetActivation(zCamDrivable::kType, &ActivateKind<zCamDrivable>);
    xCamTransitionSetActivation(zCamMG2PWidget::kType, &ActivateKind<zCamMG2PWidget>);
    xCamTransitionSetActivation(zCamBinaryPOI::kType, &ActivateKind<zCamBinaryPOI>);
    xCamTransitionSetActivation(zCameraCurve::kType, &ActivateKind<zCameraCurve>);
}

void zCamPlacedRemoveActivations()
{
    // This list must match the installed one; a kind left out here would keep its activation
    // registered after removal.
    for (uint32_t type : {zCamFixed::kType, zCamDrivable::kType, zCamMG2PWidget::kType, zCamBinaryPOI::kType,
                          zCameraCurve::kType})
        xCamTransitionSetActivation(type, nullptr);
}
