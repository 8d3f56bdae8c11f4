// The human inputs over the console's controller layer and an input script:
// only ports 0 and 1 are allowed, so a remote bound on port 2 is disconnected
// by the next update, and once its pad stops delivering the input lets it go.
#include "Core/x/xTRCPad.h"
#include "Game/Players/zPlayerInputHuman.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Platform/Pad/Pad.h"
#include "Tests/Engine/IO/PadTestRig.h"

#include <algorithm>
#include <iterator>

namespace zPlayerInputConsolePadTest {

using zPlayerInputNS::padManager;

TEST(PlayerInputConsolePads, ARemoteOnAPortNotAllowedIsDisconnectedAndLetGo)
{
    _tagTRCPadInfo saved[kTRCPadCount];
    std::copy(std::begin(gTrcPad), std::end(gTrcPad), saved);
    PadTest::Rig rig("0 0 connect remote\n0 1 connect remote\n0 2 connect remote\n");
    padManager.ShutDown();
    padManager.StartUp();
    auto frame = [&] {
        rig.Step();
        padManager.zPlayerInputUpdate();
    };

    frame(); // each slot binds the remote of its port
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(padManager.HumanInput(slot)->GetPlayerInputPort(), static_cast<unsigned>(slot)) << slot;
    IO::Pad* port2 = padManager.HumanInput(2)->curPad;

    frame(); // port 2 is not allowed: the layer disconnects its remote
    frame();
    uint8_t kind = 0;
    EXPECT_EQ(WPADProbe(2, &kind), WPAD_RESULT_NO_CONTROLLER);
    EXPECT_EQ(WPADProbe(1, &kind), WPAD_RESULT_OK);
    // The layer still counts a lost remote as connected for half a second; then
    // its pad delivers nothing and the input lets it go.
    for (int i = 0; i < 40; ++i)
        frame();
    const zPlayerInputHuman& third = *padManager.HumanInput(2);
    EXPECT_TRUE(third.IsPadDisabled());
    EXPECT_EQ(third.BoundPad(), nullptr);
    EXPECT_EQ(std::find(std::begin(padManager.acquiredPads), std::end(padManager.acquiredPads), port2),
              std::end(padManager.acquiredPads));
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_FALSE(padManager.HumanInput(slot)->IsPadDisabled()) << "port " << slot << " stays";

    padManager.ShutDown();
    std::copy(std::begin(saved), std::end(saved), gTrcPad);
}

} // namespace zPlayerInputConsolePadTest
