// Per-frame globals and their module.
#include "Engine/System/Globals.h"

#include "Engine/System/Module.h"

namespace Globals {

float dt = 0.0f;
int updateFrameNumber = 0;
Math::RandomTwist updateRandomizer;
void* g_EnviromentLightKit = nullptr;

} // namespace Globals

namespace GlobalsPrivate {

// Takes part in start-up, shut-down and the thread events and handles none of
// them: it keeps its place in those bindings.
class GlobalsModule : public System::Module
{
public:
    GlobalsModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_THREAD_START | EB_THREAD_STOP; }
};

GlobalsModule globalsModule;
System::ModuleRegistrator globalsRegistrator(&globalsModule, "GlobalsModule");

} // namespace GlobalsPrivate
