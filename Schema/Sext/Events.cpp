// Registration of the event-parameter records: under their own names, and the
// records that carry text also under the ids of the events that send them.
#include "Schema/Sext/Events.h"

#include "Engine/Util/StringHash.h"
#include "Schema/RecordType.h"

namespace Sext {

// Each entry ties a struct from Events.h to the string of its own name and to a number that equals
// the struct's size in bytes, padding included, so a change to a struct's fields has to be matched
// here. The two base records and EventActionNoParams are entered as 0 because they hold no fields,
// although sizeof an empty C++ struct is at least 1. The keyed entries at the end list some of the
// same structs again, this time to be found by event id.
QX_RECORD(EventActionNew, "EventActionNew", 0);
QX_RECORD(EventNotifyNew, "EventNotifyNew", 0);
QX_RECORD(EventActionNoParams, "EventActionNoParams", 0);
QX_RECORD(EventNotifyCountIs, "EventNotifyCountIs", 2);
QX_RECORD(EventNotifyReachedHitpoint, "EventNotifyReachedHitpoint", 8);
// ReachedHitpoint inherits both floats of EventNotifyReachedHitpoint and adds none, so the two
// entries must keep the same size: 2 x 4 = 8.
QX_RECORD(ReachedHitpoint, "ReachedHitpoint", 8);
QX_RECORD(EventNotifyCinematicDone, "EventNotifyCinematicDone", 1);
QX_RECORD(EventNotifyTriggeredAnimDone, "EventNotifyTriggeredAnimDone", 4);
QX_RECORD(EventNotifyDispatcher_CombinedGameState, "EventNotifyDispatcher_CombinedGameState", 4);
QX_RECORD(ButtonPressed, "ButtonPressed", 4);
// The position takes 12 bytes and the trap type one; 13 is rounded up to 16 by alignment.
QX_RECORD(EventNotifyTrap, "EventNotifyTrap", 16);
QX_RECORD(PlantWasDestroyed, "PlantWasDestroyed", 4);
QX_RECORD(EventActionOneFloat, "EventActionOneFloat", 4);
QX_RECORD(EventActionOneInt, "EventActionOneInt", 2);
QX_RECORD(EventActionOneUnsignedInt, "EventActionOneUnsignedInt", 4);
QX_RECORD(EventActionOneWidget, "EventActionOneWidget", 8);
QX_RECORD(EventActionVector, "EventActionVector", 12);
// The layout is inherited from EventActionVector, so the name is what tells the two apart.
QX_RECORD(QXFillWithGooVec, "QXFillWithGooVec", 12);
QX_RECORD(EventActionSetCount, "EventActionSetCount", 16);
QX_RECORD(EventActionLegacy, "EventActionLegacy", 24);
QX_RECORD(EventActionSetColorIntensity, "EventActionSetColorIntensity", 16);
QX_RECORD(EventActionScale, "EventActionScale", 16);
QX_RECORD(EventActionPlatformMotion, "EventActionPlatformMotion", 16);
QX_RECORD(EventActionDirection, "EventActionDirection", 8);
QX_RECORD(EventActionEnt, "EventActionEnt", 8);
QX_RECORD(EventActionEntOrGroup, "EventActionEntOrGroup", 8);
QX_RECORD(EventActionSwitchWallNet, "EventActionSwitchWallNet", 8);
QX_RECORD(EventActionMovePoint, "EventActionMovePoint", 8);
QX_RECORD(EventActionStoreCheckPoint, "EventActionStoreCheckPoint", 8);
QX_RECORD(EventActionPortal, "EventActionPortal", 8);
QX_RECORD(EventActionGoodPosDrive, "EventActionGoodPosDrive", 8);
QX_RECORD(EventActionMoveToTarget, "EventActionMoveToTarget", 16);
// Three floats end at 12, the uid after them begins at 16 and the record ends at 24, not at the 20
// bytes its fields add up to.
QX_RECORD(EventActionTransToAbsoluteDirection, "EventActionTransToAbsoluteDirection", 24);
QX_RECORD(EventActionRotSetOrientation, "EventActionRotSetOrientation", 12);
QX_RECORD(EventActionRotGotoOrientation, "EventActionRotGotoOrientation", 24);
QX_RECORD(EventActionAccelerate, "EventActionAccelerate", 8);
// Equal size does not make these four records interchangeable: On, Timer and Toggle hold a float,
// Visible an integer. A wrong type here would not show up in the number.
QX_RECORD(EventActionOn, "EventActionOn", 4);
QX_RECORD(EventActionTimer, "EventActionTimer", 4);
QX_RECORD(EventActionToggle, "EventActionToggle", 4);
QX_RECORD(EventActionVisible, "EventActionVisible", 4);
QX_RECORD(EventActionHit, "EventActionHit", 24);
QX_RECORD(EventActionDamagePlayer, "EventActionDamagePlayer", 12);
QX_RECORD(EventActionAdjustHitpoint, "EventActionAdjustHitpoint", 8);
QX_RECORD(EventActionHealth, "EventActionHealth", 4);
QX_RECORD(EventActionHealthF, "EventActionHealthF", 8);
QX_RECORD(EventActionKill, "EventActionKill", 4);
QX_RECORD(EventActionDestructableFlag, "EventActionDestructableFlag", 1);
QX_RECORD(EventActionQXPowerup, "EventActionQXPowerup", 1);
QX_RECORD(EventActionQXTurnAttackOnOrOff, "EventActionQXTurnAttackOnOrOff", 2);
QX_RECORD(EventActionQXBungeeReturn, "EventActionQXBungeeReturn", 2);
QX_RECORD(EventActionDrivenBy, "EventActionDrivenBy", 24);
QX_RECORD(EventActionSetPlayerPosition, "EventActionSetPlayerPosition", 16);
QX_RECORD(EventActionTeleportPlayer, "EventActionTeleportPlayer", 2);
QX_RECORD(EventActionSpawnCollectibleAtPosition, "EventActionSpawnCollectibleAtPosition", 24);
QX_RECORD(EventActionFollowPath, "EventActionFollowPath", 16);
QX_RECORD(NPCFollowPath, "NPCFollowPath", 16);
QX_RECORD(EventProjectileApproach, "EventProjectileApproach", 4);
QX_RECORD(EventActionHudSetPlayer, "EventActionHudSetPlayer", 8);
QX_RECORD(EventActionHudContextAction, "EventActionHudContextAction", 8);
QX_RECORD(EventActionShowCounter, "EventActionShowCounter", 16);
QX_RECORD(EventActionShowBossMeter, "EventActionShowBossMeter", 4);
QX_RECORD(EventActionDispatcher_SetPlayerCharacter, "EventActionDispatcher_SetPlayerCharacter", 16);
// Five one-byte flags with no wider field beside them need no padding, so the size is odd and does
// not divide into whole 32-bit words.
QX_RECORD(EventActionControlOff, "EventActionControlOff", 5);
QX_RECORD(EventActionPointerControl, "EventActionPointerControl", 4);
QX_RECORD(EventActionEndOfLevel, "EventActionEndOfLevel", 16);
QX_RECORD(EventActionAnimPlay, "EventActionAnimPlay", 12);
QX_RECORD(EventActionAnimPlayRandom, "EventActionAnimPlayRandom", 12);
QX_RECORD(EventActionAnimPlayMaybe, "EventActionAnimPlayMaybe", 12);
QX_RECORD(EventActionAnimRefModelPlay, "EventActionAnimRefModelPlay", 32);
QX_RECORD(EventActionAnimRefModelStop, "EventActionAnimRefModelStop", 16);
QX_RECORD(EventActionJawboneAnimateOnPlayer, "EventActionJawboneAnimateOnPlayer", 32);
// Eight bytes more than the player and platform versions: 20 bytes stand before the uid instead of
// 16, which pushes it from offset 16 to 24, and the bone index behind it is followed by four bytes
// of padding.
QX_RECORD(EventActionJawboneAnimateOnNPC, "EventActionJawboneAnimateOnNPC", 40);
QX_RECORD(EventActionJawboneAnimateOnPlatform, "EventActionJawboneAnimateOnPlatform", 32);
QX_RECORD(EventActionStartLightEffect, "EventActionStartLightEffect", 16);
QX_RECORD(EventActionSetColorMultiplier, "EventActionSetColorMultiplier", 12);
QX_RECORD(EventActionSetTextureBlend, "EventActionSetTextureBlend", 32);
QX_RECORD(EventActionSetShadowCastDepth, "EventActionSetShadowCastDepth", 4);
QX_RECORD(EventAttachArcPoint, "EventAttachArcPoint", 16);
QX_RECORD(EventActionAttachUIImage, "EventActionAttachUIImage", 16);
QX_RECORD(EventActionPlayMovie, "EventActionPlayMovie", 24);
// The base, EventActionNoParams, is entered as 0; the 8 comes from the uid this struct adds.
QX_RECORD(Dispatcher_SubtitlesOn, "Dispatcher_SubtitlesOn", 8);
QX_RECORD(EventActionSetGlobalReverb, "EventActionSetGlobalReverb", 8);
QX_RECORD(EventActionSwitch, "EventActionSwitch", 8);
QX_RECORD(EventActionSwitchToBW, "EventActionSwitchToBW", 8);
QX_RECORD(EventActionActivateFog, "EventActionActivateFog", 4);
QX_RECORD(EventActionSetFogStartEnd, "EventActionSetFogStartEnd", 12);
QX_RECORD(EventActionSetFogColor, "EventActionSetFogColor", 12);
QX_RECORD(EventActionSetSkyDome, "EventActionSetSkyDome", 2);
QX_RECORD(EventActionSetZPlaneParams, "EventActionSetZPlaneParams", 8);
QX_RECORD(EventActionSetNearFar, "EventActionSetNearFar", 16);
QX_RECORD(EventActionSetDoF, "EventActionSetDoF", 24);
QX_RECORD(EventActionLightKitScene, "EventActionLightKitScene", 16);
QX_RECORD(EventActionSetGravity, "EventActionSetGravity", 12);
QX_RECORD(EventActionSetSplitScreenMode, "EventActionSetSplitScreenMode", 8);
QX_RECORD(EventActionSaveInfoToTextDepot, "EventActionSaveInfoToTextDepot", 16);
QX_RECORD(EventActionAllowAllPadActiveOnPressStart, "EventActionAllowAllPadActiveOnPressStart", 1);
QX_RECORD(EventActionResetPadStatus, "EventActionResetPadStatus", 4);
QX_RECORD(EventActionAllowDeviceLostSelection, "EventActionAllowDeviceLostSelection", 1);
// Four bytes of type, four of padding and a 16-byte union make 24, whichever kind of animation is
// chosen.
QX_RECORD(EventActionQXPlayCustomAnim, "EventActionQXPlayCustomAnim", 24);
QX_RECORD(SpawnProjectile, "SpawnProjectile", 24);
// The text is held as a 32-bit offset and not inside the record, so the length of the string does
// not change this size.
QX_RECORD(EventActionOneString, "EventActionOneString", 4);
QX_RECORD(EventActionTextboxOn, "EventActionTextboxOn", 12);

// Events whose parameter record holds text: the record is fixed by the event id.
QX_RECORD_KEY(EventActionTextboxOn, "Textbox On", Util::EventId("Textbox On"), 12);
// The event name stands twice in such an entry, as text and as the input of Util::EventId; both
// copies have to change together, or the entry's name and its key part ways.
QX_RECORD_KEY(EventActionOneString, "Play Sound by Name", Util::EventId("Play Sound by Name"), 4);
QX_RECORD_KEY(EventActionOneString, "Stop Sound by Name", Util::EventId("Stop Sound by Name"), 4);
QX_RECORD_KEY(EventActionOneString, "Textbox Set String", Util::EventId("Textbox Set String"), 4);
QX_RECORD_KEY(EventActionOneString, "Debug Text", Util::EventId("Debug Text"), 4);

// The widgets' and widget groups' events: four floats and a uid.
QX_RECORD_KEY(EventActionLegacy, "UI Set Motion", Util::EventId("UI Set Motion"), 24);
// The events of this group reuse EventActionLegacy, so a change to its layout reaches all five of
// them as well as the plain entry further up.
QX_RECORD_KEY(EventActionLegacy, "UI Group Set Next Group", Util::EventId("UI Group Set Next Group"), 24);
QX_RECORD_KEY(EventActionLegacy, "UI Group Set Transitions", Util::EventId("UI Group Set Transitions"), 24);
// Here and on the next line the key is a literal and is not computed from the string, so editing
// the string leaves the key as it was.
QX_RECORD_KEY(EventActionLegacy, "UI Group Activate", 0x1B0D2672, 24);
QX_RECORD_KEY(EventActionLegacy, "UI Group Deactivate", 0x8F188D7B, 24);

} // namespace Sext
