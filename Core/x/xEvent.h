// Ids of the events the older engine's core and logic objects send and answer.
// An event's id is the hash of its display name with every character but letters
// and digits left out (Util::EventId); the ids without a display name carry the
// names the code knows them by.
#pragma once

#include "Engine/Util/StringHash.h"

#include <cstdint>

constexpr uint32_t eEventEnable = Util::EventId("Enable");
constexpr uint32_t eEventDisable = Util::EventId("Disable");
constexpr uint32_t eEventReset = Util::EventId("Reset");
constexpr uint32_t eEventRun = Util::EventId("Run");
constexpr uint32_t eEventStop = Util::EventId("Stop");
constexpr uint32_t eEventStart = Util::EventId("Start");
constexpr uint32_t eEventPause = Util::EventId("Pause");
constexpr uint32_t eEventUnpause = Util::EventId("Unpause");
constexpr uint32_t eEventExpired = Util::EventId("Expired");
constexpr uint32_t eEventTrue = Util::EventId("True");
constexpr uint32_t eEventFalse = Util::EventId("False");
constexpr uint32_t eEventEvaluate = Util::EventId("Evaluate");
constexpr uint32_t eEventEvaluateCounterValue = Util::EventId("Evaluate Counter Value");
constexpr uint32_t eEventIncrement = Util::EventId("Increment");
constexpr uint32_t eEventDecrement = Util::EventId("Decrement");
constexpr uint32_t eEventSetCount = Util::EventId("Set Count");
constexpr uint32_t eEventCountChanged = Util::EventId("Count Changed");
constexpr uint32_t eEventCountIs = Util::EventId("Count Is");
constexpr uint32_t eEventTimerSet = Util::EventId("Timer Set");
constexpr uint32_t eEventTimerAdd = Util::EventId("Timer Add");
constexpr uint32_t eEventSetScaleFactor = Util::EventId("SetScaleFactor");
constexpr uint32_t eEventScriptReset = Util::EventId("ScriptReset");
constexpr uint32_t eEventScriptNoOp = Util::EventId("Script No Op");
constexpr uint32_t eEventForceSceneReset = Util::EventId("Force Scene Reset");
constexpr uint32_t eEventResetFrequency = Util::EventId("Reset Frequency");
constexpr uint32_t eEventGroupAddItem = Util::EventId("Group Add Item");
constexpr uint32_t eEventGroupRemoveItem = Util::EventId("Group Remove Item");
constexpr uint32_t eEventGroupEmptyList = Util::EventId("Group Empty List");
constexpr uint32_t eEventGroupAddAllPlayers = Util::EventId("Group Add All Players");
constexpr uint32_t eEventDisableGroupContents = Util::EventId("Disable Group Contents");
constexpr uint32_t eEventEnableGroupContents = Util::EventId("Enable Group Contents");
constexpr uint32_t eEventFastVisible = Util::EventId("Fast Visible");
constexpr uint32_t eEventFastInvisible = Util::EventId("Fast Invisible");
constexpr uint32_t eEventSetReference = Util::EventId("Set Reference");
constexpr uint32_t eEventCopyReference = Util::EventId("Copy Reference");
constexpr uint32_t eEventReachedHitpoint = Util::EventId("Reached Hitpoint");
constexpr uint32_t eEventCollisionOn = Util::EventId("Collision On");
constexpr uint32_t eEventCollisionOff = Util::EventId("Collision Off");
constexpr uint32_t eEventOn = Util::EventId("On");
constexpr uint32_t eEventOff = Util::EventId("Off");
constexpr uint32_t eEventSceneEnter = Util::EventId("Scene Enter");
constexpr uint32_t eEventLevelBegin = Util::EventId("Level Begin");
// Told to the owner of a path motion.
constexpr uint32_t eEventOnDepart = Util::EventId("OnDepart");
constexpr uint32_t eEventOnStopAccelerate = Util::EventId("OnStopAccelerate");
constexpr uint32_t eEventOnStartDecelerate = Util::EventId("OnStartDecelerate");
constexpr uint32_t eEventOnArrive = Util::EventId("OnArrive");

// Delivered whether or not the receiver is enabled: the receiver finds its asset
// again by its own id and rebuilds itself from it.
constexpr uint32_t eEventDebugReset = 0x389E01C0;
// Attach the receiver to a driver; a template passes it to its primary member only.
constexpr uint32_t eEventDrivenBy = 0x3FE52B13;
// A function generator's cycle and pulse widths from the first two floats.
constexpr uint32_t eEventFrequencyOverride = 0x0E3E0B4F;
constexpr uint32_t eEventAppear = 0x34716A29;
constexpr uint32_t eEventDisappear = 0xD6094F29;
// Sent to every object when a scene has begun (and after a reset).
constexpr uint32_t eEventSceneBegin = 0xD576CA21;
constexpr uint32_t eEventSceneBeginLate = 0xD9B20356;
// Sent to every object at a scene reset and at the scene's exit.
constexpr uint32_t eEventSceneEnd = 0x2DE3146B;
// An NPC's steering and perception move to the wall net whose 64-bit uid the
// parameters carry.
constexpr uint32_t eEventSwitchWallNet = Util::EventId("Switch WallNet");
