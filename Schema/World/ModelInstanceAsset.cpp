// Registration of the model instance placement under the keys whose records the
// any-type fix fixes as one placement at their start.
#include "Schema/World/ModelInstanceAsset.h"

#include "Schema/RecordType.h"

namespace World {

QX_RECORD(ModelInstanceAsset, "ModelInstance", 64);
QX_RECORD(ModelInstanceAsset, "VehiclePart", 64);
QX_RECORD(ModelInstanceAsset, "Action_NPC_Dog_FloatOffScreen", 64);
QX_RECORD_KEY(ModelInstanceAsset, "Unnamed18F654CB", 0x18F654CB, 64);
QX_RECORD_KEY(ModelInstanceAsset, "Unnamed1A588C1A", 0x1A588C1A, 64);
QX_RECORD_KEY(ModelInstanceAsset, "Unnamed21EB3D15", 0x21EB3D15, 64);
QX_RECORD_KEY(ModelInstanceAsset, "Unnamed34E266A5", 0x34E266A5, 64);
QX_RECORD_KEY(ModelInstanceAsset, "Unnamed5C69F5B6", 0x5C69F5B6, 64);
QX_RECORD_KEY(ModelInstanceAsset, "Unnamed70088C05", 0x70088C05, 64);
QX_RECORD_KEY(ModelInstanceAsset, "Unnamed8E308D29", 0x8E308D29, 64);
QX_RECORD_KEY(ModelInstanceAsset, "Unnamed9793AE39", 0x9793AE39, 64);
QX_RECORD_KEY(ModelInstanceAsset, "UnnamedD474213C", 0xD474213C, 64);
QX_RECORD_KEY(ModelInstanceAsset, "UnnamedFAA1095E", 0xFAA1095E, 64);

} // namespace World
