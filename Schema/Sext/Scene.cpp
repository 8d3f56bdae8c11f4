// Registration of the scene-control records, under their type names.
#include "Schema/Sext/Scene.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(xPortalAsset, "Portal", 64);
QX_RECORD(zCheckpointAsset, "Checkpoint", 96);
QX_RECORD(Scene, "Scene", 208);
QX_RECORD(xMovePointAsset, "MovePoint", 80);
QX_RECORD(zDirectionAsset, "Direction", 48);
QX_RECORD(xEnvAsset, "Env", 160);
QX_RECORD(zFogAsset, "Fog", 56);
QX_RECORD(ScreenWarp, "ScreenWarp", 72);
QX_RECORD(CylinderAsset, "CylinderAsset", 144);

// Records whose only stored part the program knows is the header.
QX_RECORD(xBaseScene, "JumpZone", 16);
QX_RECORD(xBaseScene, "RainControl", 16);

} // namespace Sext
