// Registration of the placed-model, clip, curve and render customizer records.
#include "Schema/Sext/Render.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(Basic3D, "Basic3D", 128);
QX_RECORD(Clip, "Clip", 16);
QX_RECORD(Curve, "Curve", 52);
QX_RECORD(UVMovementSettings, "UVMovementSettings", 40);
QX_RECORD(TextureAnimationSettings, "TextureAnimationSettings", 20);
QX_RECORD(DTRMovieSettings, "DTRMovieSettings", 32);
QX_RECORD(DTRFrontBufferSettings, "DTRFrontBufferSettings", 16);

} // namespace Sext
