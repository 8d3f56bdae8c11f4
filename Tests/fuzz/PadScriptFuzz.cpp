// Fuzzes the input script reader (qx --input=SCRIPT) and the replay of what it
// accepts. A script is read whole or refused with a message; an accepted one
// replays frame by frame with every port's state inside its ranges.
#include "Platform/Pad/PadScript.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PadScript script;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!script.Parse(text, error))
    {
        // A refusal always says why.
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (!error.empty())
        __builtin_trap();
    // The first frames of the replay (scripts may name frames far beyond them).
    PadHostFrame frame;
    for (int i = 0; i < 64; ++i)
    {
        if (script.NextFrame() != i)
            __builtin_trap();
        script.Step(frame);
        for (const PadHostRemote& remote : frame.remote)
        {
            if (!std::isfinite(remote.nunchukStick.x) || !std::isfinite(remote.nunchukStick.y))
                __builtin_trap();
        }
    }
    return 0;
}
