// Records of the logic widgets.
#pragma once

#include "Schema/Sext/Base.h"

namespace Sext {

// A countdown timer (type Timer).
struct xTimerAsset
{
    xBaseScene base;
    be<float> Value;      // seconds
    be<float> Randomness; // seconds, added or taken at random
    be<bool> runsInPause;
    be<uint8_t> pad1;
    be<uint8_t> pad2;
    be<uint8_t> pad3;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Value, Randomness, runsInPause, pad1, pad2, pad3, EventLinksNew)
};

} // namespace Sext
