// Registration of the small control records, under their type names.
#include "Schema/Sext/Control.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(Button_Masher_Widget, "Button_Masher_Widget", 56);
QX_RECORD(Player_Location_Ent_Connector, "Player_Location_Ent_Connector", 64);
QX_RECORD(InputMappingAsset, "InputMapping", 8);
QX_RECORD(PlayerAnimSeq, "PlayerAnimSeq", 12);
QX_RECORD(UIDReference, "UIDReference", 16);
QX_RECORD(UIDModelReference, "UIDModelReference", 96);
QX_RECORD(RuntimeEntityAsset, "RuntimeEntityAsset", 176);
QX_RECORD(Locator, "Locator", 0);
QX_RECORD(Pointer, "Pointer", 32);

} // namespace Sext
