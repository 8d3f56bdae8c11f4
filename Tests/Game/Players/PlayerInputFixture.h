// The player inputs' test rig: the pad module over four pad devices whose
// records the test fills (console ports 0 to 3, each recording the rumble it
// was told), a fake clock, the pad manager started with its inputs, and fake
// players that record the inputs they are given and their switches between
// human and AI. The console-requirement records and the pad layer's accessory
// switches the inputs touch, the tutorial question and its movie are put back
// afterwards.
#pragma once

#include "Core/x/xTRCPad.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/IO/Pad.h"
#include "Engine/IO/PadNative.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"
#include "Engine/TRC/MsgBox.h"
#include "Engine/TRC/TRCModule.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayerInputAI.h"
#include "Game/Players/zPlayerInputHuman.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace PlayerInputTest {

inline uint32_t Bit(IO::PadButtonIndex index)
{
    return 1u << index;
}

// A console pad device whose record the test writes. The change bits are the
// held buttons that differ from the previous poll's, as the console's device
// makes them.
class FakePadDevice : public IO::PadDevice
{
public:
    void Poll(IO::PadInput& input) override
    {
        const int flags = plugged ? static_cast<int>(held) | IO::PAD_FLAG_CONNECTED : 0;
        input = record;
        input.flags = flags;
        input.changed = flags ^ lastFlags;
        lastFlags = flags;
        connected = plugged;
    }
    void StartRumble(int rumblePort, float strength) override
    {
        rumble.push_back("start " + std::to_string(rumblePort) + " " + std::to_string(strength));
    }
    void StopRumble(int rumblePort) override { rumble.push_back("stop " + std::to_string(rumblePort)); }
    int GetPort() const override { return port; }

    int port = 0;
    bool plugged = true;
    uint32_t held = 0;     // buttons held (IO::PadButtonIndex bits)
    IO::PadInput record;   // everything but the buttons
    int lastFlags = 0;
    std::vector<std::string> rumble;
};

// Registers the four devices in Startup, after the pad module emptied the list.
class FakePadModule : public System::Module
{
public:
    FakePadModule()
    {
        name = "PlayerInputTestPads";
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
        for (int i = 0; i < 4; ++i)
        {
            names[i] = "TestPad" + std::to_string(i);
            devices[i].port = i;
            devices[i].Setup(names[i].c_str(), i);
            devices[i].Register();
        }
    }

    FakePadDevice devices[4];
    std::string names[4];
};

// A player as the pad manager sees it.
struct FakePlayer
{
    zPlayer* Self() { return reinterpret_cast<zPlayer*>(this); }

    zPlayerInput* input = nullptr;
    bool canJoinDrop = true;
    int playerIndex = 0;
    int viewportIndex = 0;
    int name = 0;
    std::vector<std::string> switches; // "human" and "ai", in order
};

class FakePlayers : public zPadManagerPlayersStandIn
{
public:
    static FakePlayer& Of(const zPlayer* player)
    {
        return *reinterpret_cast<FakePlayer*>(const_cast<zPlayer*>(player));
    }
    zPlayerInput* Input(const zPlayer* player) const override { return Of(player).input; }
    void SetInput(zPlayer* player, zPlayerInput* input) override { Of(player).input = input; }
    void SwitchedToHuman(zPlayer* player, bool) override { Of(player).switches.push_back("human"); }
    void SwitchedToAI(zPlayer* player, bool) override { Of(player).switches.push_back("ai"); }
    bool CanJoinDrop(const zPlayer* player) const override { return Of(player).canJoinDrop; }
    int PlayerIndex(const zPlayer* player) const override { return Of(player).playerIndex; }
    int ViewportIndex(const zPlayer* player) const override { return Of(player).viewportIndex; }
    int Name(const zPlayer* player) const override { return Of(player).name; }
};

class Rig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::copy(std::begin(gTrcPad), std::end(gTrcPad), savedTrcPads);
        std::copy(std::begin(gTrcPortPlayerMap), std::end(gTrcPortPlayerMap), savedPortMap);
        clock.ticks = 1000ll * OSGetBusClock(); // an hour after the console started
        OSSetClock(&clock);
        Memory::CreateThreadStack(64 * 1024, 0); // the device registry orders on it
        System::Module* modules[] = {IO::padModule, &pads};
        ASSERT_TRUE(System::ModuleManager::Create(modules, 2));
        System::ModuleManager::Startup();
        zPlayerInputNS::padManager.ShutDown();
        zPlayerInputNS::padManager.StartUp();
        zPlayerInputNS::padPlayers.Install(&players);
        globals.playerPort = 0;
        globals.player2Port = -1;
    }

    void TearDown() override
    {
        TRC::MsgBoxManager::Instance().Remove(&zPlayerInputNS::padManager.grumwickTutorialMsgBox);
        Graphics::ClearMovieQueue();
        zPlayerInputNS::padPlayers.Install(nullptr);
        zPlayerInputNS::padManager.ShutDown();
        System::ModuleManager::DispatchEvent(System::Module::EVENT_FINAL_STEP_END);
        System::ModuleManager::Shutdown();
        System::ModuleManager::Destroy();
        Memory::DestroyThreadStack();
        OSSetClock(nullptr);
        std::copy(std::begin(savedTrcPads), std::end(savedTrcPads), gTrcPad);
        std::copy(std::begin(savedPortMap), std::end(savedPortMap), gTrcPortPlayerMap);
        TRC::trcModule.trcPadManager = TRC::TRCPadManager();
        std::fill(std::begin(IO::PadNative::wiiClassicControllerStatus),
                  std::end(IO::PadNative::wiiClassicControllerStatus), 0);
        std::fill(std::begin(IO::PadNative::gamecubeControllerStatus),
                  std::end(IO::PadNative::gamecubeControllerStatus), 0);
        globals.playerPort = -1;
        globals.player2Port = -1;
        globals.players = {};
        globals.update_dt = 0.0f;
        globals.enableFriendlyFly = false;
        globals.demoType = zDT_NONE;
    }

    // One frame of the pads: every device is polled into its pad, pads come and
    // go; then the pad manager's update binds the inputs.
    void Step()
    {
        System::ModuleManager::DispatchEvent(System::Module::EVENT_STEP_BEGIN);
        System::ModuleManager::DispatchEvent(System::Module::EVENT_UPDATE);
        zPlayerInputNS::padManager.zPlayerInputUpdate();
    }

    void AdvanceMilliseconds(double ms) { clock.AdvanceSeconds(ms / 1000.0); }

    FakePadDevice& Device(int port) { return pads.devices[port]; }
    zPlayerInputHuman& Human(int slot) { return *zPlayerInputNS::padManager.HumanInput(slot); }
    zPlayerInputAI& AI(int slot) { return *zPlayerInputNS::padManager.AIInput(slot); }

    OSFakeClock clock;
    FakePadModule pads;
    FakePlayers players;
    _tagTRCPadInfo savedTrcPads[kTRCPadCount];
    int savedPortMap[kTRCPadCount] = {};
};

} // namespace PlayerInputTest
