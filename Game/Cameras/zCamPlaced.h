// What the placed cameras (fixed, drivable, mini-game two-player, point of
// interest, curve) share: the position of the object a camera looks at, the
// "Switch" event's parameters, and the activation that hands a pool's camera
// to a viewport's camera group.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Game/Cameras/xCam.h"

#include <cstdint>

class xCam;
class zCamPoolBase;
struct xCamTransitionParams;

// Where `object` stands: an NPC's body, a platform's or simple object's model
// (a player's too, with `players`), a move point's position. Null for any
// other object (and for none). The pointer follows the object as it moves.
const xVec3* zCamObjectPositionRef(xBase* object, bool players);
// The same position copied; false, `out` untouched, without one.
bool zCamObjectPosition(xBase* object, bool players, xVec3& out);

// The "Switch" event's parameters: the viewport counted from 1 (0, a negative
// value or no parameters: the first) and the forced restart. False, reported
// once, when the viewport lies past the viewports.
bool zCamSwitchParams(const xBase& to, const Sext::EventAny* params, int& viewport, bool& forceRestart);

// The pool's next camera, owned by `owner` at priority 0x81, made a placed
// camera (flag 0x02 on, no-collision off) and switched to in the viewport's
// camera group. Null when the pool has no camera or the switch is refused.
// `setup` runs on the camera before the switch (which starts it).
template <class Setup>
xCam* zCamPlacedActivate(zCamPoolBase& pool, uint64_t owner, int viewport, const xCamTransitionParams* params,
                         bool forceRestart, Setup&& setup);
xCam* zCamPlacedTake(zCamPoolBase& pool, uint64_t owner);
bool zCamPlacedSwitch(xCam& camera, int viewport, const xCamTransitionParams* params, bool forceRestart);

template <class Setup>
xCam* zCamPlacedActivate(zCamPoolBase& pool, uint64_t owner, int viewport, const xCamTransitionParams* params,
                         bool forceRestart, Setup&& setup)
{
    xCam* camera = zCamPlacedTake(pool, owner);
    if (!camera)
        return nullptr;
    setup(*camera);
    return zCamPlacedSwitch(*camera, viewport, params, forceRestart) ? camera : nullptr;
}

// A record's six depth-of-field values onto a camera.
template <class R>
void zCamPlacedCopyDof(xCam& camera, const R& record)
{
    camera.dofEnabled = record.dofEnabled.get();
    camera.dofBlur = record.dofBlur.get();
    camera.dofNearFocusPoint = record.dofNearFocusPoint.get();
    camera.dofNearFocusFalloff = record.dofNearFocusFalloff.get();
    camera.dofFarFocusPoint = record.dofFarFocusPoint.get();
    camera.dofFarFocusFalloff = record.dofFarFocusFalloff.get();
}

// Degrees to radians as the records' readers convert them (single precision).
constexpr float kCamDegToRad = 0.017453292f;

// Flag 0x02 of a placed camera.
constexpr int32_t XCAM_PLACED = 0x2;

// Installs the placed cameras' activations into the camera transitions (every
// kind: fixed, drivable, mini-game two-player, curve, point of interest).
void zCamPlacedInstallActivations();
void zCamPlacedRemoveActivations();
