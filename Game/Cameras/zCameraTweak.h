// The camera tweaks' global step, which the viewport camera manager runs each
// frame and at its reset, and the blended values in force that the follow
// camera and its driver read. The tweaks are not built yet: the step changes
// nothing and the values stay neutral (no offsets, no change).
#pragma once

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
