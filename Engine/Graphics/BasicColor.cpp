// "BasicColorModule": subscribes start-up and handles nothing; registered so that
// the module order holds every module the engine registers.
#include "Engine/System/Module.h"

namespace {

class BasicColorModule : public System::Module
{
public:
    BasicColorModule() { events.stage[0] = EB_STARTUP; }
};

BasicColorModule s_basicColorModule;
System::ModuleRegistrator s_basicColorRegistrator(&s_basicColorModule, "BasicColorModule");

} // namespace
