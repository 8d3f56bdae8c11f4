// Runs the pad module and the console pad devices over an input script with a
// fake clock: the start-up reads script frame 0, and each Step is one frame of
// 1/60 s that reads the script's next frame.
#pragma once

#include "Engine/IO/ConsolePadDevice.h"
#include "Engine/IO/Pad.h"
#include "Engine/IO/PadNative.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/OS/OS.h"
#include "Platform/Pad/PadScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PadTest {

class Rig
{
public:
    explicit Rig(const std::string& text, std::vector<System::Module*> extra = {})
    {
        std::string error;
        parsed = script.Parse(text, error);
        EXPECT_TRUE(parsed) << error;
        OSSetClock(&clock);
        PadHostSetBackend(&script);
        Memory::CreateThreadStack(kThreadStack, 0); // the device registry orders on it
        std::vector<System::Module*> modules = {IO::padModule, IO::consolePadModule};
        modules.insert(modules.end(), extra.begin(), extra.end());
        System::ModuleManager::Create(modules.data(), static_cast<int>(modules.size()));
        System::ModuleManager::Startup();
    }

    ~Rig()
    {
        System::ModuleManager::DispatchEvent(System::Module::EVENT_FINAL_STEP_END);
        System::ModuleManager::Shutdown();
        System::ModuleManager::Destroy();
        PadHostSetBackend(nullptr);
        OSSetClock(nullptr);
        Memory::DestroyThreadStack();
        IO::PadNative::accessoryChecks = nullptr;
        IO::PadNative::homeMenuActive = nullptr;
        IO::PadNative::WiimoteSpeakerCB = nullptr;
    }

    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // One frame: StepBegin (the library samples, attached pads are polled), then
    // Update (detach or attach), then StepEnd.
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            // Frame n starts at exactly n / 60 s (in whole nanosecond ticks).
            ++frame;
            clock.ticks = static_cast<OSTime>(frame) * 1'000'000'000 / 60;
            System::ModuleManager::DispatchEvent(System::Module::EVENT_STEP_BEGIN);
            System::ModuleManager::DispatchEvent(System::Module::EVENT_UPDATE);
            System::ModuleManager::DispatchEvent(System::Module::EVENT_STEP_END);
        }
    }

    // The record of the pad at a device index; fails the test when none is attached.
    const IO::PadInput& Input(unsigned int port = 0)
    {
        IO::Pad* pad = IO::GetPadFromPort(port);
        EXPECT_NE(pad, nullptr) << "no pad on port " << port;
        return pad ? pad->istate : empty;
    }

    static constexpr int kThreadStack = 64 * 1024;

    PadScript script;
    OSFakeClock clock;
    int frame = 0;
    bool parsed = false;
    IO::PadInput empty;
};

inline int Bit(IO::PadButtonIndex index)
{
    return 1 << index;
}

} // namespace PadTest
