// The loader's modules in the orders the module manager gives them.
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using System::Module;
using System::ModuleManager;

// A copy of the module manager's subscriber lists, one list for each pair of event and stage, in
// the order the manager gives them. It stays usable after the manager is destroyed.
struct Orders
{
    std::vector<std::string> of[Module::EVENT_COUNT][Module::STAGE_COUNT];

    // Gives a module's place in one list, or -1 if it does not take part there. Places can be
    // compared within the same event and stage only, since each list counts from 0.
    int At(Module::EventType e, int stage, const char* name) const
    {
        const auto& order = of[e][stage];
        const auto it = std::find(order.begin(), order.end(), name);
        return it == order.end() ? -1 : static_cast<int>(it - order.begin());
    }
};

// Creates the manager, copies the names out of its lists and destroys it again, so each test
// starts with a manager of its own.
Orders Order()
{
    Orders orders;
    EXPECT_TRUE(ModuleManager::Create());
    for (int e = 0; e < Module::EVENT_COUNT; ++e)
    {
        for (int stage = 0; stage < Module::STAGE_COUNT; ++stage)
        {
            // The manager numbers its lists event by event, with the stages of one event next to
            // each other. Were there 4 stages, stage 1 of event 2 would be list 2 * 4 + 1 = 9.
            const int binding = e * Module::STAGE_COUNT + stage;
            for (int i = 0; i < ModuleManager::GetSubscriberCount(binding); ++i)
                orders.of[e][stage].push_back(ModuleManager::GetSubscriber(binding, i)->name);
        }
    }
    ModuleManager::Destroy();
    return orders;
}

TEST(LoaderModules, TakePartInTheirStages)
{
    const Orders orders = Order();
    struct Case
    {
        const char* module;
        std::vector<std::pair<Module::EventType, int>> bindings;
    };
    const Case cases[] = {
        {"BootStrapModule", {{Module::EVENT_STARTUP, 0}, {Module::EVENT_STARTUP, 1}, {Module::EVENT_SHUTDOWN, 0}}},
        {"MSTQueryModule", {{Module::EVENT_STARTUP, 0}, {Module::EVENT_SHUTDOWN, 0}, {Module::EVENT_UPDATE, 0}}},
        {"LSPoolModule", {{Module::EVENT_STARTUP, 0}, {Module::EVENT_SHUTDOWN, 0}, {Module::EVENT_UPDATE, 0}}},
        {"DomainModule", {{Module::EVENT_STARTUP, 0}, {Module::EVENT_SHUTDOWN, 0}, {Module::EVENT_UPDATE, 0}}},
        {"CoordinatorModule",
         {{Module::EVENT_STARTUP, 0}, {Module::EVENT_SHUTDOWN, 0}, {Module::EVENT_FIRST_UPDATE, 0},
          {Module::EVENT_UPDATE, 0}}},
    };
    for (const Case& c : cases)
    {
        // Goes through all pairs of event and stage, not just the expected ones, so a subscription
        // too many fails the test as surely as a missing one.
        for (int e = 0; e < Module::EVENT_COUNT; ++e)
        {
            for (int stage = 0; stage < Module::STAGE_COUNT; ++stage)
            {
                const bool expected = std::count(c.bindings.begin(), c.bindings.end(),
                                                 std::make_pair(Module::EventType(e), stage)) > 0;
                EXPECT_EQ(orders.At(Module::EventType(e), stage, c.module) >= 0, expected)
                    << c.module << " in " << Module::EventName(Module::EventType(e)) << " stage " << stage;
            }
        }
    }
}

TEST(LoaderModules, StartInRelationOrderAndShutDownInTheReverse)
{
    const Orders orders = Order();
    // Each pair: the first starts before the second and shuts down after it.
    const std::pair<const char*, const char*> pairs[] = {
        {"DynaMemModule", "MSTQueryModule"},   {"IO::MediaModule", "MSTQueryModule"},
        {"MSTQueryModule", "BootStrapModule"}, {"IO::MediaModule", "BootStrapModule"},
        {"IO::MediaModule", "LSPoolModule"},   {"BootStrapModule", "DomainModule"},
        {"DomainModule", "CoordinatorModule"},
    };
    for (const auto& [first, second] : pairs)
    {
        // A smaller index means an earlier call. Startup is compared within stage 0, where both
        // modules of a pair must subscribe for the comparison to mean anything.
        EXPECT_LT(orders.At(Module::EVENT_STARTUP, 0, first), orders.At(Module::EVENT_STARTUP, 0, second))
            << first << " starts before " << second;
        const int firstDown = orders.At(Module::EVENT_SHUTDOWN, 0, first);
        if (firstDown >= 0) // the volumes shut down in stage 3, after every stage-0 module
        {
            // The same relation read backwards: the module that started first has to have the
            // larger index at shut-down, so that what the second one uses outlives it.
            EXPECT_GT(firstDown, orders.At(Module::EVENT_SHUTDOWN, 0, second))
                << first << " shuts down after " << second;
        }
    }
    // The boot files are read in stage 1, once the media handler's thread runs.
    EXPECT_LT(orders.At(Module::EVENT_STARTUP, 1, "IO::MediaModule"),
              orders.At(Module::EVENT_STARTUP, 1, "BootStrapModule"));
    // The domains drop their entities before the entity manager goes.
    EXPECT_LT(orders.At(Module::EVENT_SHUTDOWN, 0, "DomainModule"),
              orders.At(Module::EVENT_SHUTDOWN, 0, "EntityMgrModule"));
}

} // namespace
