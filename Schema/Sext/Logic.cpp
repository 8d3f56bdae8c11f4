// Registration of the logic widget records, under their type names.
#include "Schema/Sext/Logic.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(zCondAsset, "Conditional", 64);
QX_RECORD(xCounterAsset, "Counter", 32);
QX_RECORD(zSaveLoadAsset, "SaveLoad", 32);
QX_RECORD(zDispatcherAsset, "Dispatcher", 24);
// The 40 bytes cover the fixed part only; the itemCount uids follow the record and come on top.
QX_RECORD(xGroupAsset, "Group", 40);
QX_RECORD(Script, "Script", 48);
QX_RECORD(xTimerAsset, "Timer", 40);
QX_RECORD(zEventSpyAsset, "EventSpy", 48);
QX_RECORD(EventArrayElement, "EventArrayElement", 8);
QX_RECORD(Reference, "Reference", 32);
QX_RECORD(StringReference, "StringReference", 32);
// Base and links take 24 bytes, eight floats 32 and four single-byte fields 4; padding brings 60
// to 64.
QX_RECORD(Function_Generator, "Function_Generator", 64);

} // namespace Sext
