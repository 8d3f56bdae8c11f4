// Event delivery between older-engine objects: one event to one object, then
// along that object's links and those of each template instance enclosing it.
// The deliveries the core calls (zEntEvent, the parameter readers, the link
// check) are declared in Core/x/xGameServices.h; the game's own forms are here.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xGameServices.h"

#include <cstdint>

// Only the receiver's callback, under the same delivery test; no flag changes and
// no links. Returns the callback's result (0 when it is not called).
int zEntEventInternal(xBase* from, uint32_t cause, xBase* to, uint32_t event, Sext::EventAny* params,
                      ForceEvent force);
int zEntEventInternal(xBase* to, uint32_t event, Sext::EventAny* params, ForceEvent force);

// The live object an event addressed to `uid` reaches; null when there is none,
// which the state dump counts (by the type of a loaded asset that has no live
// object yet, or as an unknown id).
xBase* zEntEventDestination(uint64_t uid);
