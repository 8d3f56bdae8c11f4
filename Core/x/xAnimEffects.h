// The timed events that animation states carry: effects (started on the
// owner once the playing layer's time reaches their start), their timing, and
// the arrays made from stored records.
#pragma once

#include "Schema/Sext/AnyType.h"

#include <cstdint>

namespace Sext {
struct SurfaceGamePlay;
}

// When an event of a state runs, in seconds of layer time.
struct xAnimEffectTiming
{
    float totalTime; // 0 on creation and when the event is stopped
    float startTime;
    float endTime; // 0 or less: no end
};

// A state's most running events of each kind; a record's further ones are not kept.
constexpr uint32_t kAnimMaxStateEvents = 4;

// A timed effect: its timing and the stored record that names the effect
// (with its overrides per surface).
struct xAnimVFX_Effect : xAnimEffectTiming
{
    const Sext::AnimVFX* spawnSource;
    const Sext::SurfaceGamePlay* surface; // the owner's surface when the effect last started
};

// How many of `stored` events a state keeps: the first kAnimMaxStateEvents.
uint32_t xAnimKeptEvents(uint32_t stored);

// Fills `out` (room for xAnimKeptEvents(records.size())) with the kept
// records' effects: their timing, totalTime 0, the record as spawn source.
void xAnimVFXEffectsFill(xAnimVFX_Effect* out, const Array32<Sext::AnimVFX>& records);
