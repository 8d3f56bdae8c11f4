// The pad device of one console controller port: reads the remote (and its
// attachments) or the GameCube pad of that port through IO::PadNative. Its
// module makes one for each of the four ports.
#pragma once

#include "Engine/IO/Pad.h"

namespace IO {

class ConsolePadDevice : public PadDevice
{
public:
    explicit ConsolePadDevice(int devicePort);

    // Reads the port; a port that delivers nothing gets a reset record. The
    // change bits are the flags that differ from the previous poll's.
    void Poll(PadInput& input) override;
    // The remote's motor of `port`, on or off (the console's motor has no
    // strength); the strength asked for is recorded for the host.
    void StartRumble(int port, float strength) override;
    void StopRumble(int port) override;
    // The strength last asked for on a motor port; 0 while it is stopped (or
    // for a port outside 0 to 3).
    static float MotorStrength(int port);
    int GetPort() const override { return port; }

    // StopRumble on every console device.
    static void StopAllRumble();

    int port;
    int flags = 0;
    int oldFlags = 0;
    char nameBuffer[32]; // "ConsolePad%d"
};

extern System::Module* const consolePadModule;

} // namespace IO
