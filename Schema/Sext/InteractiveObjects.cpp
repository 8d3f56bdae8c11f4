// Registration of the interactive object records under their type names.
#include "Schema/Sext/InteractiveObjects.h"

#include "Schema/RecordType.h"
#include "Schema/Sext/Interaction.h"

namespace Sext {

// Ties the interactive object structs to the type names their records carry and to their sizes in
// bytes. The size repeats the sizeof asserted in the header, so the 240 of HitButton has to change
// together with the struct.
QX_RECORD(zHitButtonAsset, "HitButton", 240);
QX_RECORD(zTrampolineAsset, "Trampoline", 272);
QX_RECORD(zPuckReflectorAsset, "PuckReflector", 160);
QX_RECORD(zSpinnerAsset, "Spinner", 160);
QX_RECORD(zHammerAsset, "Hammer", 192);
QX_RECORD(zRubberBandAsset, "RubberBand", 160);
QX_RECORD(zFountainAsset, "Fountain", 160);
QX_RECORD(zTikiAsset, "Tiki", 224);
QX_RECORD(zBungeeBallAsset, "BungeeBall", 160);
QX_RECORD(zInflatablePlatformAsset, "InflatablePlatform", 144);
QX_RECORD(zWaterWheelAsset, "WaterWheel", 128);
QX_RECORD(zHintSphereAsset, "HintSphere", 112);
QX_RECORD(zTrapAsset, "Trap", 288);
// Trip goes through the LinksAt template instead of a struct of the header: 56 plus the 8 bytes of
// a LinkAsset gives 64.
QX_RECORD(LinksAt<56>, "Trip", 64);
QX_RECORD(zManEatingPlantAsset, "Plant", 192);
QX_RECORD(zPlantTrapAsset, "PlantTrap", 240);
QX_RECORD(zCaveWormAsset, "CaveWorm", 192);

} // namespace Sext
