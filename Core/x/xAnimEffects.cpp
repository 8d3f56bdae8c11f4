// The effect arrays that animation states and packages make from stored records.
#include "Core/x/xAnimEffects.h"

uint32_t xAnimKeptEvents(uint32_t stored)
{
    return stored < kAnimMaxStateEvents ? stored : kAnimMaxStateEvents;
}

void xAnimVFXEffectsFill(xAnimVFX_Effect* out, const Array32<Sext::AnimVFX>& records)
{
    for (uint32_t i = 0; i < xAnimKeptEvents(records.size()); ++i)
    {
        const Sext::AnimVFX& vfx = records[i];
        out[i] = xAnimVFX_Effect{{0.0f, vfx.StartTime.get(), vfx.EndTime.get()}, &vfx, nullptr};
    }
}
