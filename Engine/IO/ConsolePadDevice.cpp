// The console pad devices and their module.
#include "Engine/IO/ConsolePadDevice.h"

#include "Engine/IO/PadNative.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Module.h"

#include <cstdio>

namespace IO {

namespace {
// Passed to Setup with the device's name when the module makes each device.
constexpr int kConsolePadPriority = 100;
ConsolePadDevice* s_devices[WPAD_MAX_PORTS] = {};
// Last strength asked for per motor port, kept here because WPADControlMotor takes just on or off;
// MotorStrength reads it back.
float s_motorStrength[WPAD_MAX_PORTS] = {};

void RecordStrength(int motorPort, float strength)
{
    if (motorPort >= 0 && motorPort < WPAD_MAX_PORTS)
        s_motorStrength[motorPort] = strength;
}
} // namespace

ConsolePadDevice::ConsolePadDevice(int devicePort) : port(devicePort)
{
    // The longest possible result, ten letters and an eleven-character int, fits the 32 bytes with
    // its terminator.
    std::snprintf(nameBuffer, sizeof nameBuffer, "ConsolePad%d", devicePort);
}

void ConsolePadDevice::Poll(PadInput& input)
{
    // Saved before the poll, because flags is overwritten below and the old value is needed for
    // the change bits.
    oldFlags = flags;
    connected = PadNative::Poll(input, port);
    if (!connected)
        input.Reset();
    // Computed after a possible Reset, so a pad that drops out is compared by its reset record.
    // Old flags 0x3 and new flags 0x6 give 0x5: bit 0 went off and bit 2 came on.
    input.changed = input.flags ^ oldFlags;
    flags = input.flags;
}

void ConsolePadDevice::StartRumble(int motorPort, float strength)
{
    RecordStrength(motorPort, strength);
    WPADControlMotor(motorPort, true);
}

void ConsolePadDevice::StopRumble(int motorPort)
{
    // Strength 0 is what MotorStrength reports for a stopped motor.
    RecordStrength(motorPort, 0.0f);
    WPADControlMotor(motorPort, false);
}

float ConsolePadDevice::MotorStrength(int motorPort)
{
    return motorPort >= 0 && motorPort < WPAD_MAX_PORTS ? s_motorStrength[motorPort] : 0.0f;
}

void ConsolePadDevice::StopAllRumble()
{
    for (ConsolePadDevice* device : s_devices)
    {
        // A slot is null before Startup, after Shutdown, or when its allocation failed.
        if (device)
            device->StopRumble(device->port);
    }
}

namespace {

class ConsolePadDeviceModule : public System::Module
{
public:
    ConsolePadDeviceModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_STEP_BEGIN | EB_STEP_END; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // At the start of a step the controller library must sample before IO::PadModule's own
        // work there, hence BEFORE for that event alone.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "IO::PadModule", EB_STARTUP},
            {System::PRIORITY_BEFORE, "IO::PadModule", EB_STEP_BEGIN},
            {System::PRIORITY_AFTER, "IO::PadModule", EB_STEP_END},
        };
        return Relations(kRelations, count);
    }

    void Startup(int) override
    {
        // Must precede the first Poll below, which reads through PadNative.
        PadNative::Create();
        // The host's controller library samples when told: once now, for the
        // controllers present at start-up, then at the start of every frame.
        KPADHostStep();
        for (int port = 0; port < WPAD_MAX_PORTS; ++port)
        {
            ConsolePadDevice* device = Memory::New<ConsolePadDevice>(Memory::GlobalHeap, eMemMgrTag_IO, port);
            s_devices[port] = device;
            if (!device)
                continue;
            // The name points into the device itself, so it stays valid as long as the device
            // does.
            device->Setup(device->nameBuffer, kConsolePadPriority);
            device->Register();
        }
        for (ConsolePadDevice* device : s_devices)
        {
            // The input is thrown away; the poll is for its side effect on connected and flags.
            // The next poll then reports changes against the state at start-up, so a button
            // already held does not show up as newly changed.
            PadInput scratch;
            if (device)
                device->Poll(scratch);
        }
    }

    void StepBegin(int) override { KPADHostStep(); }

    void Shutdown(int) override
    {
        for (ConsolePadDevice*& device : s_devices)
        {
            // The loop variable is a reference, so clearing it empties the slot in s_devices and
            // StopAllRumble skips it from then on.
            Memory::Delete(Memory::GlobalHeap, device);
            device = nullptr;
        }
        PadNative::Destroy();
    }
};

ConsolePadDeviceModule s_consolePadModule;
System::ModuleRegistrator s_consolePadRegistrator(&s_consolePadModule, "IO::ConsolePadDeviceModule");

} // namespace

System::Module* const consolePadModule = &s_consolePadModule;

} // namespace IO
