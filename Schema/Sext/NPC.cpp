// Registration of the NPC records under their type names; a record that several
// types share is registered once per type, and the NPC and NPC-group parts also
// under the keys by which the any-type fix reaches them.
#include "Schema/Sext/NPC.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD_KEY(NPCAssetRecord, "NPCAsset", 0x2CA149A3, 400);
QX_RECORD(NPCAssetRecord, "QVGeneric", 400);
QX_RECORD(NPCAssetRecord, "AnimViewer", 400);
QX_RECORD(NPCAssetRecord, "QVBiplane", 400);
QX_RECORD(NPCAssetRecord, "WQJet", 400);
QX_RECORD(NPCGeneric, "NPCGeneric", 432);
QX_RECORD(NPCGeneric, "QXGeneric", 432);
QX_RECORD(GenericSpawner, "GenericSpawner", 448);
QX_RECORD(GenericSwarm, "GenericSwarm", 416);

QX_RECORD_KEY(NPCGroupAsset, "NPCGroupAsset", 0xF3BB3AE2, 32);
QX_RECORD(NPCGroupAsset, "NPCGroupCentipede", 32);
QX_RECORD(NPCGroupAsset, "NPCGroupCircle", 32);
QX_RECORD(NPCGroupAsset, "NPCGroupSpaceInvaders", 32);

QX_RECORD(CharacterAssets, "CharacterAssets", 224);
QX_RECORD(NPC_Combat, "NPC_Combat", 28);
QX_RECORD(NPCTemplate, "NPCTemplate", 296);
QX_RECORD(NPCPerceptionAsset, "NPC_Perception", 8);
QX_RECORD(NPCCounterPattern, "NPCCounterPattern", 12);
QX_RECORD(zNPCGenericPoolAsset, "NPCGenericPool", 24);
QX_RECORD(zTacticalCommanderAsset, "TacticalCommander", 48);
QX_RECORD(zBugSpawnerAsset, "BugSpawner", 144);
QX_RECORD(VehicleConfiguration, "VehicleConfiguration", 28);
QX_RECORD(TargetList, "TargetList", 8);
QX_RECORD(BiplaneCurve, "BiplaneCurve", 24);
QX_RECORD(CustomRobot, "CustomRobot", 48);

} // namespace Sext
