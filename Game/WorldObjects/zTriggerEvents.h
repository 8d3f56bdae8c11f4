// The events that triggers raise about themselves and answer, by id: the
// entry and exit events of every trigger kind, the replies to what entered or
// left, the counts and weights against a trigger's thresholds, the camera's
// entry into a box phantom, the phantom's detection switch and the
// checkpoint's activation.
#pragma once

#include "Engine/Util/StringHash.h"

#include <cstdint>

constexpr uint32_t eEventEnterAny = Util::EventId("Enter Any");
constexpr uint32_t eEventExitAny = Util::EventId("Exit Any");
constexpr uint32_t eEventEnterReply = Util::EventId("Enter Reply");
constexpr uint32_t eEventExitReply = Util::EventId("Exit Reply");
constexpr uint32_t eEventEnterAll = Util::EventId("Enter All");
constexpr uint32_t eEventExitAll = Util::EventId("Exit All");
constexpr uint32_t eEventEnterThreshold = Util::EventId("Enter Threshold");
constexpr uint32_t eEventExitThreshold = Util::EventId("Exit Threshold");
constexpr uint32_t eEventEnterWeightThreshold = Util::EventId("Enter Weight Threshold");
constexpr uint32_t eEventExitWeightThreshold = Util::EventId("Exit Weight Threshold");
constexpr uint32_t eEventEnterCamera = Util::EventId("Enter Camera");
constexpr uint32_t eEventExitCamera = Util::EventId("Exit Camera");
// "Enter P1" / "Exit P1" plus a player's index name that player.
constexpr uint32_t eEventEnterP1 = Util::EventId("Enter P1");
constexpr uint32_t eEventExitP1 = Util::EventId("Exit P1");
// A phantom trigger's detection switched on or off.
constexpr uint32_t eEventPhantomOn = 0x5568A8C3;
constexpr uint32_t eEventPhantomOff = 0x52183048;
constexpr uint32_t eEventCheckpointActivate = Util::EventId("CheckpointActivate");
