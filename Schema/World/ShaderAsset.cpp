// Registration of the shader and render-mode records.
#include "Schema/World/ShaderAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(ShaderCodeBlobAsset, "ShaderCodeBlob", 8);
// The debug shapes of the newer engine store the same layout.
QX_RECORD(ShaderCodeBlobAsset, "BasicCurve", 8);
QX_RECORD(ShaderCodeBlobAsset, "BasicPolygon", 8);
QX_RECORD(GenericShaderAsset, "GenericShader", 72);
QX_RECORD(RenderModeAsset, "RenderMode", 4);

} // namespace World
