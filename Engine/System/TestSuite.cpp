// "Test::TestSuite": the engine's test-suite module. It handles no event; the
// loader and media modules order their start-up after it and their shut-down
// before it, so it stands in the module order as registered.
#include "Engine/System/Module.h"

namespace Test {

namespace {

class TestSuite : public System::Module
{
public:
    TestSuite()
    {
        events.stage[0] = EB_STARTUP | EB_SHUTDOWN;
        events.stage[1] = EB_STARTUP;
        events.stage[2] = EB_STARTUP | EB_SHUTDOWN | EB_UPDATE;
    }
};

TestSuite s_testSuite;
System::ModuleRegistrator s_testSuiteRegistrator(&s_testSuite, "Test::TestSuite");

} // namespace

} // namespace Test
