// Placed "Camera Transition" objects: on "Camera Transition Begin" they switch
// a viewport to a level camera (or back to its default camera) over a timed
// blend, or blend between two cameras by where the players stand along a curve
// inside a trigger volume, and announce the end through their links.
#pragma once

#include "Core/x/xBase.h"
#include "Game/Cameras/xCamBlend.h"
#include "Game/Cameras/xCamGroup.h"
#include "Schema/Sext/Cameras.h"

#include <cstdint>

class xCamTransition : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 247;

    explicit xCamTransition(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    void Init(Sext::transition_time* asset);
    // A Time transition of no blend time.
    bool IsCut() const;
    // Priority 129 and the record's blend time (0 for a Curve transition).
    void GetParams(xCamTransitionParams& params);
    // Switches viewport `viewportIndex` to the destination (a placed camera,
    // activated by its kind, or the default camera).
    void Start(int viewportIndex);
    // The switch ended: with `done` the transition's end event goes out
    // through its links.
    void Completed(bool done);

    void DumpState(System::JsonWriter& json) const override;

    Sext::transition_time* mAsset = nullptr;
    xBase* mTransitionVolume = nullptr; // the Curve transition's trigger volume
    int32_t mType = 0;                  // Sext::TransType
    bool mActive = false;
    xCamBias* mCamBlendBias = nullptr; // the Curve transition's path bias
    xCamGroup* mCamGroup = nullptr;
    // The Curve transition's bias, built from the record's curve.
    xCamPathBias mPathBias;

private:
    // The path bias over the record's curve; false, reported once, without
    // the curve.
    bool SetupPathBias();
};

int zCamTransition_EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

// Activates a placed camera of one kind on a viewport for a transition
// (zCamFixed::Activate and its siblings): true when the switch was made. The
// placed cameras install theirs by their type index (70 fixed, 71 drivable,
// 72 mini-game two-player, 73 curve, 248 point of interest); until then a
// transition to one of them does nothing. Null takes one out.
using xCamActivateFn = bool (*)(xBase* camera, int viewportIndex, const xCamTransitionParams& params, bool snap);
void xCamTransitionSetActivation(uint32_t type, xCamActivateFn activate);
