// Registration of the effect, light and rumble records under their type names.
#include "Schema/Sext/Effects.h"

#include "Schema/RecordType.h"

namespace Sext {

// The number is the byte size of the stored record and equals the sizeof asserted in Effects.h, 88
// for Decal in both places, so a change of fields there has to be carried over here.
QX_RECORD(Decal, "Decal", 88);
QX_RECORD(GradientCurve, "GradientCurve", 48);
QX_RECORD(LensFlareSpawnPt, "LensFlareSpawnPt", 80);
QX_RECORD(ElectricPointAsset, "ElectricPoint", 128);
QX_RECORD(ElectricArcAsset, "ElectricArc", 96);
QX_RECORD(FXParticleSystem, "FXParticleSystem", 496);
QX_RECORD(FXObjectSystem, "FXObjectSystem", 560);
QX_RECORD(FXSpawn, "FXSpawn", 128);
QX_RECORD(FXInstance, "FXInstance", 128);
QX_RECORD(FXScreenWarp, "FXScreenWarp", 40);
QX_RECORD(Ribbon, "Ribbon", 96);
QX_RECORD(Rumble, "Rumble", 64);
QX_RECORD(Rumble_Box_Emitter, "Rumble_Box_Emitter", 64);
QX_RECORD(Rumble_Spherical_Emitter, "Rumble_Spherical_Emitter", 56);
QX_RECORD(ScreenFade, "ScreenFade", 40);
QX_RECORD(ShrapnelAssetDef, "ShrapnelAssetDef", 32);
QX_RECORD(LightAsset, "light", 192);
QX_RECORD(Light_Effect_Flicker, "Light_Effect_Flicker", 56);
QX_RECORD(Light_Effect_Strobe, "Light_Effect_Strobe", 64);
QX_RECORD(ParticleSink, "ParticleSink", 56);
// Effects.h asserts where Cloud's model starts but not its size: 128 is that offset, 64, plus 64
// bytes of ModelInstanceAsset.
QX_RECORD(Cloud, "Cloud", 128);

} // namespace Sext
