// The demo's controls for --help. The actions are the game's (what the hero and
// the villain do with each control of their remotes); the keys and buttons that
// play the controls are the host's (Platform/Pad/PadHostControls.h), so the help names
// the keys the controllers read.
#include "Game/GameControls.h"

#include "Platform/Pad/PadHostControls.h"

#include <string>

namespace {

struct DemoControl
{
    int port;
    const char* action;
    PadHostControl control;
};

const DemoControl kDemoControls[] = {
    {0, "walk and run", PadHostControl::STICK},
    {0, "walk (with the stick keys)", PadHostControl::WALK},
    {0, "jump, again in the air", PadHostControl::A},
    {0, "spin; goo-filled: drain", PadHostControl::SWING},
    {0, "the same, swung sideways", PadHostControl::SWING_SIDEWAYS},
    {0, "hammer; goo-filled: slam", PadHostControl::NUNCHUK_SWING},
    {0, "puck; goo-filled: squirt", PadHostControl::B},
    {0, "turn the camera", PadHostControl::DPAD},
    {0, "re-centre the camera", PadHostControl::Z},
    {0, "home-button menu", PadHostControl::HOME},
    {0, "+ and - (no use yet)", PadHostControl::PLUS},
    {0, "", PadHostControl::MINUS},
    {0, "point (home-button menu)", PadHostControl::POINTER},
    {0, "the widget screen's masher", PadHostControl::ONE},
    {1, "join, drop", PadHostControl::PLUS},
    {1, "aim", PadHostControl::POINTER},
    {1, "grab (hold); yes", PadHostControl::A},
    {1, "stun zap; no", PadHostControl::B},
    {1, "shake what is grabbed", PadHostControl::SWING_SIDEWAYS},
};

const char* const kPlayers[] = {
    "port 0, the hero (a remote and Nunchuk):",
    "port 1, the villain (a remote; + joins the game):",
};

} // namespace

void GamePrintControls(FILE* out)
{
    std::fputs("\nThe demo's controls: keyboard (mouse) and game controller (a second one for port 1).\n"
               "F1-F5 make every port a remote and Nunchuk, a remote alone, a Classic controller, a GameCube\n"
               "pad or a balance board (the README's \"Controllers\" has their keys).\n",
               out);
    for (int port = 0; port < kHostKeyboardPorts; ++port)
    {
        std::fprintf(out, "%s\n", kPlayers[port]);
        for (const DemoControl& c : kDemoControls)
        {
            if (c.port != port)
                continue;
            std::fprintf(out, "  %-26s  %-22s  %-30s  %s\n", c.action, PadHostControlName(c.control),
                         PadHostKeysOf(port, c.control).c_str(), PadHostControllerOf(c.control));
        }
    }
}
