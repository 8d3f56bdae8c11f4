// Registration of the base, link and text-parameter records.
#include "Schema/Sext/Base.h"

#include "Engine/Util/StringHash.h"
#include "Schema/RecordType.h"

namespace Sext {

// Records whose fix is only the header's.
QX_RECORD(xBaseAsset, "xBaseAsset", 16);
QX_RECORD(xBaseScene, "xBaseScene", 16);
QX_RECORD(xBaseEnt, "xBaseEnt", 16);
QX_RECORD(xBaseAsset, "Surface", 16);
QX_RECORD(xBaseAsset, "SoundEntity", 16);
QX_RECORD(xBaseAsset, "UIText", 16);
QX_RECORD(xBaseAsset, "zUI", 16);
QX_RECORD(xBaseAsset, "zUIMessageTarget", 16);
QX_RECORD_KEY(xBaseAsset, "InteractionQV", 0xDD3934B5, 16);
QX_RECORD_KEY(xBaseAsset, "InteractionQvWithIcons", 0x68BE2413, 16);

QX_RECORD(LinkAsset, "LinkAsset", 8);
QX_RECORD(LinkAssetBaseNew, "LinkAssetBaseNew", 40);

// Parameter records that hold text, under their own names and under the ids of
// the events that carry them.
QX_RECORD(EventActionOneString, "EventActionOneString", 4);
QX_RECORD(EventActionTextboxOn, "EventActionTextboxOn", 12);
QX_RECORD_KEY(EventActionTextboxOn, "Textbox On", Util::EventId("Textbox On"), 12);
QX_RECORD_KEY(EventActionOneString, "Play Sound by Name", Util::EventId("Play Sound by Name"), 4);
QX_RECORD_KEY(EventActionOneString, "Stop Sound by Name", Util::EventId("Stop Sound by Name"), 4);
QX_RECORD_KEY(EventActionOneString, "Textbox Set String", Util::EventId("Textbox Set String"), 4);
QX_RECORD_KEY(EventActionOneString, "Debug Text", Util::EventId("Debug Text"), 4);

} // namespace Sext
