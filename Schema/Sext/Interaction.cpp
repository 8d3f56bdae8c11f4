// Registration of the interaction-point records under their type names; the
// records known by their fix only are registered once per type.
#include "Schema/Sext/Interaction.h"

#include "Schema/RecordType.h"

namespace Sext {

// The third argument matches the size of the record in the header, so a change of layout there has
// to be carried over here. HouseAsset, for one, is 16 + 32 + 64 = 112.
QX_RECORD(HouseAsset, "House", 112);
QX_RECORD(QvFloatingObjectGenerator, "QvFloatingObjectGenerator", 304);
QX_RECORD(zQvFloatingBridgeAsset, "QvFloatingBridge", 224);
QX_RECORD(zSwingVineAsset, "SwingVine", 160);
QX_RECORD(zWimblyRopeAsset, "WimblyRope", 112);
QX_RECORD(zDragRopeAsset, "DragRope", 112);
QX_RECORD(zInteractRopeTieAsset, "InteractRopeTie", 72);
QX_RECORD(zLeverAsset, "Lever", 448);
QX_RECORD(zDogPackAsset, "DogPack", 72);
QX_RECORD(Ledge, "Ledge", 56);
QX_RECORD(LedgeGrab, "LedgeGrab", 40);
// LinksAt<n> has its links at n and ends eight bytes later: 72 + 8 = 80 here, 104 + 8 = 112 and
// 120 + 8 = 128 below.
QX_RECORD(LinksAt<72>, "WimblyDanglePoint", 80);
QX_RECORD(LinksAt<104>, "SkawkDanglePoint", 112);
QX_RECORD(OdrowLedgeHoist, "OdrowLedgeHoist", 64);
QX_RECORD(zPushPullAsset, "PushPull", 128);
QX_RECORD(LinksAt<120>, "Crawlspace", 128);
QX_RECORD(zHouseFloatAsset, "HouseFloat", 208);
// Same C++ type as SkawkDanglePoint above; the type name alone tells the two registrations apart.
QX_RECORD(LinksAt<104>, "StepUp", 112);
// The type name need not follow the C++ name, so it can't be derived from it.
QX_RECORD(zSniffAsset, "Snifflist", 96);
QX_RECORD(zHouseBalloonBounceAsset, "HouseBalloonBounce", 176);
QX_RECORD(zSkawkSpringboardAsset, "SkawkSpringboard", 160);
QX_RECORD(zPryAsset, "Pry", 128);
QX_RECORD(zTobbinLeverAsset, "TobbinLever", 288);
QX_RECORD(zCrankAsset, "Crank", 528);
QX_RECORD(zRopeCutAsset, "RopeCut", 128);
QX_RECORD(zLedgeShimmyAsset, "LedgeShimmy", 96);
QX_RECORD(zBranchSwitchAsset, "BranchSwitch", 208);
QX_RECORD(zSlopeAsset, "Slope", 96);
QX_RECORD(zSinkingSurfaceAsset, "SinkingSurface", 112);
QX_RECORD(zWaterAsset, "Water", 88);
QX_RECORD(zCurrentAsset, "Current", 48);
QX_RECORD(zWhirlpoolAsset, "Whirlpool", 56);
QX_RECORD(zGeyserAsset, "Geyser", 288);
QX_RECORD(zQvQuestCardAsset, "QvQuestCard", 32);

} // namespace Sext
