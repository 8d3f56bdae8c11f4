// The virtual keyboard's module: on this console it only clears its state at
// start-up; no keyboard is ever shown.
#include "Engine/System/Module.h"

namespace IO {

namespace {

class VirtualKeyboardModule : public System::Module
{
public:
    VirtualKeyboardModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_UPDATE; }

    void Startup(int) override
    {
        curState = 0;
        curContext = nullptr;
    }

    int curState = 0;
    void* curContext = nullptr; // the keyboard's caller while one is open
};

VirtualKeyboardModule s_virtualKeyboardModule;
System::ModuleRegistrator s_virtualKeyboardRegistrator(&s_virtualKeyboardModule, "IO::VirtualKeyboardModule");

} // namespace

} // namespace IO
