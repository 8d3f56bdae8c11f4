// What the console controller layer asks, while it polls, of the
// console-requirement pad manager: which accessory the game requires on a port,
// whether an accessory change is being confirmed, and the accessory held on the
// initial-accessory screen. The pad manager implements it and installs itself
// (IO::PadNative::accessoryChecks); with none installed nothing is required and
// no button is held back.
#pragma once

namespace TRC {

// Accessory requirements, as bits of one int.
enum AccessoryType : int
{
    AccessoryType_Nunchuk = 1, // a remote, alone or with its nunchuk
    AccessoryType_Classic = 2,
    AccessoryType_GameCube = 4,
};

} // namespace TRC

namespace IO {

class PadAccessoryChecks
{
public:
    virtual ~PadAccessoryChecks() = default;

    // The accessory requirement (or the one before the last change) of the port
    // shares a bit with `types`.
    virtual bool CheckAccessoryActivity(int port, int types) const = 0;
    virtual bool CheckPreviousAccessoryActivity(int port, int types) const = 0;
    // A change of accessory is being confirmed on the port.
    virtual bool CheckPadAccessoryChangeConfirm(int port) const = 0;
    // Port 0 is on the initial-accessory screen (every accessory allowed).
    virtual bool CheckInitialAccessory() const = 0;
    // Only the held accessory is read.
    virtual bool CheckLockToHolding() const = 0;
    // `type` is the accessory held (0: none held yet).
    virtual bool CheckHolding(int type) const = 0;
    // Records the accessory held on the initial-accessory screen.
    virtual void SetHolding(int type) = 0;
};

} // namespace IO
