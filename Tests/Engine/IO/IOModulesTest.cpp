// The file input modules in the order the module manager gives them.
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using System::Module;
using System::ModuleManager;

std::vector<std::string> OrderOf(Module::EventType e, int stage)
{
    std::vector<std::string> names;
    const int binding = e * Module::STAGE_COUNT + stage;
    for (int i = 0; i < ModuleManager::GetSubscriberCount(binding); ++i)
        names.push_back(ModuleManager::GetSubscriber(binding, i)->name);
    return names;
}

// Position of the module in the order, -1 when it does not take part.
int At(const std::vector<std::string>& order, const char* name)
{
    const auto it = std::find(order.begin(), order.end(), name);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

TEST(IOModules, TakePartInTheirStagesInRelationOrder)
{
    ASSERT_TRUE(ModuleManager::Create());
    const auto startup0 = OrderOf(Module::EVENT_STARTUP, 0);
    const auto startup1 = OrderOf(Module::EVENT_STARTUP, 1);
    const auto shutdown0 = OrderOf(Module::EVENT_SHUTDOWN, 0);
    ModuleManager::Destroy();

    struct Case
    {
        const char* module;
        bool startup0, startup1, shutdown0;
    };
    const Case cases[] = {
        {"IO::FileModule", true, true, true},
        {"IO::LFDeviceModule", true, false, false},
        {"IO::MediaModule", true, true, true},
        {"IO::MediaModuleLFS", true, false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(At(startup0, c.module) >= 0, c.startup0) << c.module;
        EXPECT_EQ(At(startup1, c.module) >= 0, c.startup1) << c.module;
        EXPECT_EQ(At(shutdown0, c.module) >= 0, c.shutdown0) << c.module;
    }
    // Devices register after the registration list is emptied; the local-file
    // handler registers once the registry exists and is destroyed after its thread
    // has stopped.
    EXPECT_LT(At(startup0, "IO::FileModule"), At(startup0, "IO::LFDeviceModule"));
    EXPECT_LT(At(startup0, "IO::MediaModule"), At(startup0, "IO::MediaModuleLFS"));
    EXPECT_LT(At(shutdown0, "IO::MediaModule"), At(shutdown0, "IO::MediaModuleLFS"));
}

} // namespace
