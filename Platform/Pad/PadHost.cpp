// The host's choice of controller back end for a run.
#include "Platform/Pad/PadBackend.h"
#include "Platform/Pad/PadScript.h"
#include "Platform/Pad/SDLPadBackend.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"

#include <memory>

// The script of --input when it reads cleanly (a bad one is reported and
// ignored), else SDL's devices when the run has a window. A run without a
// window or a script is a console whose first player holds the remote and
// presses nothing; a script starts so too unless it says otherwise: a game
// that asks for the first remote finds it, as it would on a console with its
// controllers connected.
std::unique_ptr<PadBackend> PadHostOpenDefaultBackend()
{
    const Host::Options& options = Host::GetOptions();
    if (!options.input.empty())
    {
        auto script = std::make_unique<PadScript>();
        std::string error;
        if (script->LoadFile(options.input, error))
        {
            script->ConnectFirstRemote();
            script->StartAt(options.inputFrame);
            return script;
        }
        OSReport("qx: --input=%s: %s; the script is ignored\n", options.input.c_str(), error.c_str());
    }
    if (!options.headless)
        return SDLPadBackend::Open();
    auto idle = std::make_unique<PadScript>();
    idle->ConnectFirstRemote();
    return idle;
}
