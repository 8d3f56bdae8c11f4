// Registration of the camera records, under their type names.
#include "Schema/Sext/Cameras.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(xCamAsset, "Camera", 144);
QX_RECORD(xCamAssetD, "CameraD", 144);
QX_RECORD(zMG2PCamAsset, "MG2PCamera", 48);
QX_RECORD(CurveCamera, "CurveCamera", 120);
QX_RECORD(Camera_Tweak, "Camera_Tweak", 80);
QX_RECORD(zCamTweakCurveAsset, "CamTweakCurve", 48);
QX_RECORD(transition_time, "transition_time", 80);
QX_RECORD(binary_poi, "binary_poi", 96);
QX_RECORD(Flythrough, "Flythrough", 48);

} // namespace Sext
