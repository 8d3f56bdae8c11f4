// Logical pads and the devices that feed them. Game code reads a controller
// through an IO::Pad, one for each attached device, holding its latest input
// record. Pad devices are registered by device modules; the pad module polls
// every attached pad at the start of each frame, attaches pads for newly
// connected devices and detaches pads whose device disconnected.
#pragma once

#include "Engine/IO/PadInput.h"
#include "Engine/Util/PoolArray.h"
#include "Engine/Util/PoolList.h"

#include <cstdint>

namespace System {
class Module;
}

namespace IO {

class Pad;

class PadDevice
{
public:
    // A device that is destroyed lets go of its pad.
    virtual ~PadDevice();
    // Reads the device into input and records whether it delivered data.
    virtual void Poll(PadInput& input) = 0;
    virtual void StartRumble(int port, float strength) = 0;
    virtual void StopRumble(int port) = 0;
    // The console port the device reads; 0 for a device without one.
    virtual int GetPort() const { return 0; }

    // Stores name and priority; no owner, not connected.
    void Setup(const char* deviceName, int devicePriority);
    // Puts the device on the pad registration list; device modules do this in
    // their Startup, before the pad module commits the list in stage 1.
    void Register();

    const char* name = nullptr;
    Pad* owner = nullptr;
    bool connected = false;
    int priority = 0; // lower is earlier in the device order
    PadDevice* registryNext = nullptr;
};

class Pad
{
public:
    // An inactive pad with a reset record and no device.
    Pad();

    // A pad from the pool bound to the device and polled once; null when the
    // pool is used up.
    static Pad* Attach(PadDevice* device);
    // Unbinds the pad and returns it to the pool.
    void Detach();
    void Create(PadDevice* padDevice);
    void Destroy();

    // The device's port; 0 without a device.
    int GetDevicePort() const;
    // Makes the balance board's present load its zero point.
    void ResetZeroPoint();

    bool isActive = false;
    uint32_t mDeviceID = 0; // the device's index in the device order
    PadInput istate;
    PadDevice* device = nullptr;

    static constexpr int kPadCount = 4;

    static PadDevice* headDevice;               // registration list, newest first
    static Util::PoolArray<PadDevice*> devices; // by priority, then registration order
    static Util::PoolList<Pad> attachedList;    // pool of kPadCount pads
};

// The pad attached for device index i, or null (also beyond the device count).
Pad* GetPadFromPort(unsigned int i);
// The same, but null unless the pad has a device.
Pad* GetAttachedPadFromPort(unsigned int i);

extern System::Module* const padModule;

} // namespace IO
