// The game window's module: registered so that it has its place among the
// modules; it takes no event.
#include "Engine/System/Module.h"

namespace System {

class GameWindowModule : public Module
{
};

namespace {
GameWindowModule s_gameWindowModule;
ModuleRegistrator s_gameWindowRegistrator(&s_gameWindowModule, "System::GameWindowModule");
} // namespace

} // namespace System
