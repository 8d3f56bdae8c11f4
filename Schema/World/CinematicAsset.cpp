// Registration of the camera-flight and cinematic blobs.
#include "Schema/World/CinematicAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(CameraFlyAsset, "CameraFly", 16);
QX_RECORD(CinematicAsset, "Cinematic", 532);

} // namespace World
