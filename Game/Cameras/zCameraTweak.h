// The camera tweaks' global step, which the viewport camera manager runs each
// frame and at its reset, and the blended values in force that the follow
// camera and its driver read. The tweaks are not built yet: the step changes
// nothing and the values stay neutral (no offsets, no change).
#pragma once

#include "Core/x/xVec3.h"

namespace zCameraTweakNS {

// True from a change of the tweak in force until its blend has run out.
extern bool tweakChanged;

} // namespace zCameraTweakNS

// The blended offsets in force: pitch (radians), distance and pivot height
// (world units) and field of view (radians).
extern float sCamTweakPitchCur;
extern float sCamTweakDistAdjCur;
extern float sCamTweakPivotHeightCur;
extern float sCamTweakFOVCur;

// dt in seconds.
void zCameraTweakGlobal_Update(float dt);

// Suspends the tweaks (true) while the follow camera aims, or lets them work
// again (false). Noted only until the tweaks are built.
void zCameraTweakGlobal_ForceDefault(bool force);
bool zCameraTweakGlobal_IsForcedDefault();
// The position the first tweak in force makes the camera face; false when
// none does (always, until the tweaks are built).
bool zCameraTweakGlobal_GetFirstTargetPosition(xVec3& position);
// The yaw (or pitch) a tweak in force turns the camera to, the range around
// it left free and the rigidity of the turn; false when no tweak's direction
// range is active (always, until the tweaks are built).
bool zCameraTweakGlobal_GetDirectionYaw(float& yaw, float& range, float& rigidity);
bool zCameraTweakGlobal_GetDirectionPitch(float& pitch, float& range, float& rigidity);
