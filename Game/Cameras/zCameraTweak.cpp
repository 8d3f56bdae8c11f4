// The camera tweaks' global step: nothing until the tweaks are built; the
// values in force stay neutral.
#include "Game/Cameras/zCameraTweak.h"

namespace zCameraTweakNS {

bool tweakChanged = false;

} // namespace zCameraTweakNS

float sCamTweakPitchCur = 0.0f;
float sCamTweakDistAdjCur = 0.0f;
float sCamTweakPivotHeightCur = 0.0f;
float sCamTweakFOVCur = 0.0f;

void zCameraTweakGlobal_Update(float) {}

namespace {

bool s_forcedDefault = false;

} // namespace

void zCameraTweakGlobal_ForceDefault(bool force)
{
    s_forcedDefault = force;
}

bool zCameraTweakGlobal_IsForcedDefault()
{
    return s_forcedDefault;
}

bool zCameraTweakGlobal_GetFirstTargetPosition(xVec3&)
{
    return false;
}

bool zCameraTweakGlobal_GetDirectionYaw(float&, float&, float&)
{
    return false;
}

bool zCameraTweakGlobal_GetDirectionPitch(float&, float&, float&)
{
    return false;
}
