// The pad module with devices under the test's control: device order,
// attaching, detaching and the per-frame rule between them.
#include "Engine/IO/Pad.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using IO::Pad;
using IO::PadInput;

class FakeDevice : public IO::PadDevice
{
public:
    void Poll(PadInput& input) override
    {
        ++polls;
        connected = present;
        if (!present)
        {
            input.Reset();
            return;
        }
        input.flags = IO::PAD_FLAG_CONNECTED | buttons;
    }
    void StartRumble(int, float) override {}
    void StopRumble(int) override {}

    bool present = false;
    int buttons = 0;
    int polls = 0;
};

// Registers its devices in Startup, after the pad module has emptied the list.
class FakeDeviceModule : public System::Module
{
public:
    FakeDeviceModule()
    {
        name = "FakeDevices";
        events.stage[0] = EB_STARTUP;
    }
    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "IO::PadModule", EB_STARTUP},
        };
        return Relations(kRelations, count);
    }
    void Startup(int) override
    {
        for (size_t i = 0; i < devices.size(); ++i)
        {
            devices[i].Setup(names[i].c_str(), priorities[i]);
            devices[i].Register();
        }
    }

    std::vector<FakeDevice> devices;
    std::vector<std::string> names;
    std::vector<int> priorities;
};

class PadModuleTest : public ::testing::Test
{
protected:
    // Devices named d0, d1, ... with the given priorities, registered in that order.
    void Start(std::vector<int> priorities, std::vector<bool> present)
    {
        fakes.devices.resize(priorities.size());
        fakes.priorities = priorities;
        for (size_t i = 0; i < priorities.size(); ++i)
        {
            fakes.names.push_back("d" + std::to_string(i));
            fakes.devices[i].present = present[i];
        }
        Memory::CreateThreadStack(64 * 1024, 0); // the device registry orders on it
        System::Module* modules[] = {IO::padModule, &fakes};
        ASSERT_TRUE(System::ModuleManager::Create(modules, 2));
        System::ModuleManager::Startup();
        started = true;
    }

    void TearDown() override
    {
        OSSetReportSink(nullptr, nullptr);
        if (!started)
            return;
        System::ModuleManager::DispatchEvent(System::Module::EVENT_FINAL_STEP_END);
        System::ModuleManager::Shutdown();
        System::ModuleManager::Destroy();
        Memory::DestroyThreadStack();
    }

    void Step()
    {
        System::ModuleManager::DispatchEvent(System::Module::EVENT_STEP_BEGIN);
        System::ModuleManager::DispatchEvent(System::Module::EVENT_UPDATE);
    }

    FakeDevice& Device(int i) { return fakes.devices[static_cast<size_t>(i)]; }

    FakeDeviceModule fakes;
    bool started = false;
};

TEST_F(PadModuleTest, DevicesAreOrderedByPriorityThenRegistration)
{
    Start({100, 50, 100, 75}, {true, true, true, true});
    const char* expected[] = {"d1", "d3", "d0", "d2"};
    ASSERT_EQ(Pad::devices.Size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(Pad::devices[i]->name, expected[i]) << "index " << i;
        Pad* pad = IO::GetPadFromPort(static_cast<unsigned>(i));
        ASSERT_NE(pad, nullptr) << "index " << i;
        EXPECT_EQ(pad->device, Pad::devices[i]);
        EXPECT_EQ(pad->device->owner, pad);
        EXPECT_EQ(pad->mDeviceID, static_cast<uint32_t>(i));
        EXPECT_FALSE(pad->isActive);
    }
    for (unsigned beyond : {4u, 5u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(IO::GetPadFromPort(beyond), nullptr) << beyond;
        EXPECT_EQ(IO::GetAttachedPadFromPort(beyond), nullptr) << beyond;
    }
}

TEST_F(PadModuleTest, AttachedPadsArePolledAtTheStartOfEveryFrame)
{
    Start({100, 100}, {true, false});
    Pad* pad = IO::GetPadFromPort(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(IO::GetPadFromPort(1), nullptr);

    Device(0).buttons = 1 << IO::PAD_BUTTON_INDEX_A;
    const int polls = Device(0).polls;
    Step();
    EXPECT_EQ(Device(0).polls, polls + 1);
    EXPECT_EQ(pad->istate.flags, IO::PAD_FLAG_CONNECTED | (1 << IO::PAD_BUTTON_INDEX_A));
}

TEST_F(PadModuleTest, AnUnpluggedDeviceIsDetachedInItsFrameAndAttemptsResumeTheNext)
{
    Start({100, 100}, {true, false});
    Pad* first = IO::GetPadFromPort(0);
    ASSERT_NE(first, nullptr);
    first->istate.zeroPointSet = true; // state a poll does not touch
    first->istate.tgc_weight = 42.0f;

    // Frame n: device 0 goes away and device 1 arrives. The update detaches the
    // first and, having detached, attempts no connection this frame.
    Device(0).present = false;
    Device(1).present = true;
    Step();
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr);
    EXPECT_EQ(Device(0).owner, nullptr);
    EXPECT_EQ(IO::GetPadFromPort(1), nullptr);

    // Frame n + 1: attempts resume; device 1 gets its pad.
    Step();
    EXPECT_NE(IO::GetPadFromPort(1), nullptr);
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr);

    // The device comes back: a fresh pad with a reset record.
    Device(0).present = true;
    Step();
    Pad* again = IO::GetPadFromPort(0);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->istate.zeroPointSet);
    EXPECT_EQ(again->istate.tgc_weight, 0.0f);
    EXPECT_EQ(again->istate.flags, IO::PAD_FLAG_CONNECTED);
    EXPECT_EQ(again->device, &Device(0));
}

TEST_F(PadModuleTest, ADeviceThatNeverDeliversGetsNoPad)
{
    Start({100}, {false});
    for (int frame = 0; frame < 3; ++frame)
    {
        Step();
        EXPECT_EQ(IO::GetPadFromPort(0), nullptr) << "frame " << frame;
    }
}

TEST_F(PadModuleTest, MoreDevicesThanPadsLeaveTheRestWaiting)
{
    std::string reports;
    OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    Start({100, 100, 100, 100, 100}, {true, true, true, true, true});
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NE(IO::GetPadFromPort(i), nullptr) << i;
    EXPECT_EQ(IO::GetPadFromPort(4), nullptr);
    EXPECT_NE(reports.find("no free pad for device d4"), std::string::npos) << reports;

    // A pad that is given back lets the waiting device in (one frame to detach,
    // one to attach).
    Device(1).present = false;
    Step();
    Step();
    EXPECT_NE(IO::GetPadFromPort(4), nullptr);
}

TEST_F(PadModuleTest, TheFinalStepDetachesEveryPad)
{
    Start({100, 100}, {true, true});
    System::ModuleManager::DispatchEvent(System::Module::EVENT_FINAL_STEP_END);
    EXPECT_EQ(IO::GetPadFromPort(0), nullptr);
    EXPECT_EQ(IO::GetPadFromPort(1), nullptr);
    EXPECT_EQ(Device(0).owner, nullptr);
    EXPECT_EQ(Pad::attachedList.Size(), 0);
}

TEST(PadInput, ReleasedAndPressedReadTheChangeBits)
{
    constexpr int A = 1 << IO::PAD_BUTTON_INDEX_A;
    constexpr int B = 1 << IO::PAD_BUTTON_INDEX_B;
    struct Case
    {
        int flags, changed, mask, released, pressed;
    } const cases[] = {
        {0, A, A, A, 0},         // A went up in the last poll
        {A, A, A, 0, A},         // A went down
        {A, 0, A, 0, 0},         // A held through two polls
        {B, A | B, A | B, A, B}, // A up and B down at once
        {0, A, B, 0, 0},         // outside the mask
    };
    for (const Case& c : cases)
    {
        PadInput input;
        input.flags = c.flags;
        input.changed = c.changed;
        EXPECT_EQ(input.Released(c.mask), c.released) << c.flags << "/" << c.changed;
        EXPECT_EQ(input.Pressed(c.mask), c.pressed) << c.flags << "/" << c.changed;
    }
}

} // namespace
