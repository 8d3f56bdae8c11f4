// The util module: registered so that it has its place among the modules; it
// takes Startup and Shutdown in stage 0 and has nothing to do in them.
#include "Engine/System/Module.h"

namespace Util {

namespace {

class UtilModule : public System::Module
{
public:
    UtilModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN; }
};

UtilModule s_utilModule;
System::ModuleRegistrator s_utilRegistrator(&s_utilModule, "UtilModule");

} // namespace

} // namespace Util
