// Registration of the texture, light-kit and global post-effect records.
#include "Schema/World/TextureAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(TextureResourceAsset, "Texture", 16);
QX_RECORD(TextureResourceAsset, "ScaleformTexture", 16);
QX_RECORD(LightKitAsset, "LightKit", 144);

} // namespace World

namespace Sext {

QX_RECORD(LightKitSceneAsset, "LightKitScene", 32);
QX_RECORD(GlobalFX, "GlobalFX", 72);

} // namespace Sext
