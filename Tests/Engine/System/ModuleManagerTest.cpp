/*
 * Checks how the module manager orders modules and calls them. Each test builds a few recording
 * modules with declared relations, sets their stage words, and hands them to Create, which sorts
 * every binding, that is, every pair of event and stage. The order is then seen in two ways: by
 * dispatching an event and reading the shared call log, or by listing a binding's subscribers.
 * Stage words and relations have to be in place before Create, while the enabled flag may change
 * after it.
 */
#include "Engine/System/ModuleManager.h"

#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using System::Module;
using System::ModuleManager;
using System::RelativePriority;

// Every call a test module receives, in order: "name:Event:stage".
std::vector<std::string> g_calls;

// A module whose relations are given by the test and which logs its Startup, Update and StepEnd
// calls. It subscribes to nothing by itself: the test fills in events.stage before Create.
class RecordingModule : public Module
{
public:
    RecordingModule(const char* moduleName, std::vector<RelativePriority> relations = {})
        : relations_(std::move(relations))
    {
        name = moduleName;
    }

    // The returned array belongs to the module, so it is valid only as long as the module lives.
    const RelativePriority* GetPriority(int& count) const override
    {
        count = static_cast<int>(relations_.size());
        return relations_.data();
    }

    void Startup(int stage) override { Record("Startup", stage); }
    void Update(int stage) override { Record("Update", stage); }
    void StepEnd(int stage) override { Record("StepEnd", stage); }

private:
    void Record(const char* event, int stage)
    {
        g_calls.push_back(std::string(name) + ":" + event + ":" + std::to_string(stage));
    }

    std::vector<RelativePriority> relations_;
};

// Reads the sorted order without calling any module, so disabled modules are listed too.
std::vector<std::string> OrderOf(int binding)
{
    std::vector<std::string> names;
    for (int i = 0; i < ModuleManager::GetSubscriberCount(binding); ++i)
        names.push_back(ModuleManager::GetSubscriber(binding, i)->name);
    return names;
}

// Bindings are numbered event by event, with the stages of one event next to each other.
constexpr int Binding(Module::EventType e, int stage)
{
    return e * Module::STAGE_COUNT + stage;
}

class ModuleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        // The sink is a plain function without captures, so the fixture travels as the second
        // argument and comes back as self.
        OSSetReportSink([](const char* text, void* self) { static_cast<ModuleManagerTest*>(self)->reports += text; },
                        this);
    }
    void TearDown() override
    {
        // Removed first, because the sink still points at this fixture.
        OSSetReportSink(nullptr, nullptr);
        ModuleManager::Destroy();
    }

    // Passes on the manager's result, which is false when relations form a cycle. The order of the
    // vector matters: it is what a cyclic binding falls back to.
    bool Create(std::vector<Module*> modules)
    {
        return ModuleManager::Create(modules.data(), static_cast<int>(modules.size()));
    }

    std::string reports;
};

TEST_F(ModuleManagerTest, RelationsGiveTheDeclaredOrderWhateverTheRegistrationOrder)
{
    // A before B (declared by A), C after B (declared by C); handed over in reverse.
    RecordingModule a("A", {{System::PRIORITY_BEFORE, "B", Module::EB_UPDATE}});
    RecordingModule b("B");
    RecordingModule c("C", {{System::PRIORITY_AFTER, "B", Module::EB_UPDATE}});
    for (Module* m : {static_cast<Module*>(&a), static_cast<Module*>(&b), static_cast<Module*>(&c)})
        m->events.stage[0] = Module::EB_UPDATE;

    ASSERT_TRUE(Create({&c, &b, &a}));
    ModuleManager::DispatchEvent(Module::EVENT_UPDATE);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:Update:0", "B:Update:0", "C:Update:0"}));
}

// C is one step from A directly and two steps through B. Counting the short way would put B and C
// level, and C was handed over before B.
TEST_F(ModuleManagerTest, LongestChainDecidesTheDepth)
{
    // A before C directly and through B: C must still come after B.
    RecordingModule a("A", {{System::PRIORITY_BEFORE, "C", Module::EB_UPDATE},
                            {System::PRIORITY_BEFORE, "B", Module::EB_UPDATE}});
    RecordingModule b("B", {{System::PRIORITY_BEFORE, "C", Module::EB_UPDATE}});
    RecordingModule c("C");
    for (Module* m : {static_cast<Module*>(&a), static_cast<Module*>(&b), static_cast<Module*>(&c)})
        m->events.stage[1] = Module::EB_UPDATE;

    ASSERT_TRUE(Create({&a, &c, &b}));
    EXPECT_EQ(OrderOf(Binding(Module::EVENT_UPDATE, 1)), (std::vector<std::string>{"A", "B", "C"}));
}

// A module has one position per binding, not one for all: Twice is second in stage 0, behind
// First, and alone at the front of stage 2.
TEST_F(ModuleManagerTest, ModuleInTwoStagesIsCalledInBothWithItsOwnPositions)
{
    RecordingModule first("First", {{System::PRIORITY_BEFORE, "Twice", Module::EB_UPDATE}});
    RecordingModule twice("Twice");
    first.events.stage[0] = Module::EB_UPDATE;
    twice.events.stage[0] = Module::EB_UPDATE;
    twice.events.stage[2] = Module::EB_UPDATE;

    ASSERT_TRUE(Create({&twice, &first}));
    ModuleManager::DispatchEvent(Module::EVENT_UPDATE);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"First:Update:0", "Twice:Update:0", "Twice:Update:2"}));

    for (int b = 0; b < Module::BINDING_COUNT; ++b)
    {
        // Index 1 behind First in stage 0, 0 in stage 2, and -1 in every binding the module does
        // not take part in.
        const int expected = b == Binding(Module::EVENT_UPDATE, 0) ? 1 : b == Binding(Module::EVENT_UPDATE, 2) ? 0 : -1;
        EXPECT_EQ(twice.eventBindingIndices[b], expected) << "binding " << b;
    }
}

TEST_F(ModuleManagerTest, RelationToAModuleOfAnotherStageOrNotPresentHasNoEffect)
{
    // "Late" asks to run before "Early", but Early takes Update only in stage 0 and
    // Late only in stage 1: the stage order alone decides. "Ghost" is not present.
    RecordingModule early("Early");
    RecordingModule late("Late", {{System::PRIORITY_BEFORE, "Early", Module::EB_UPDATE},
                                  {System::PRIORITY_AFTER, "Ghost", Module::EB_UPDATE}});
    early.events.stage[0] = Module::EB_UPDATE;
    late.events.stage[1] = Module::EB_UPDATE;

    // A relation without effect is no error either: Create still succeeds.
    ASSERT_TRUE(Create({&late, &early}));
    ModuleManager::DispatchEvent(Module::EVENT_UPDATE);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Early:Update:0", "Late:Update:1"}));
}

TEST_F(ModuleManagerTest, RelationAppliesOnlyToItsEvents)
{
    // B before A in Startup only; in Update the two have no relation and A's
    // after-relation of Update decides.
    RecordingModule a("A", {{System::PRIORITY_AFTER, "B", Module::EB_STARTUP}});
    RecordingModule b("B", {{System::PRIORITY_AFTER, "A", Module::EB_UPDATE}});
    for (Module* m : {static_cast<Module*>(&a), static_cast<Module*>(&b)})
        m->events.stage[0] = Module::EB_UPDATE | Module::EB_STARTUP;

    // Taken together, regardless of event, the two relations would form a cycle; Create succeeds
    // because each binding is sorted with its own relations only.
    ASSERT_TRUE(Create({&a, &b}));
    EXPECT_EQ(OrderOf(Binding(Module::EVENT_STARTUP, 0)), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(OrderOf(Binding(Module::EVENT_UPDATE, 0)), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ModuleManagerTest, DisabledModuleKeepsItsPlaceAndIsSkipped)
{
    RecordingModule a("A", {{System::PRIORITY_BEFORE, "B", Module::EB_UPDATE}});
    RecordingModule b("B", {{System::PRIORITY_BEFORE, "C", Module::EB_UPDATE}});
    RecordingModule c("C");
    for (Module* m : {static_cast<Module*>(&a), static_cast<Module*>(&b), static_cast<Module*>(&c)})
        m->events.stage[0] = Module::EB_UPDATE;
    ASSERT_TRUE(Create({&c, &a, &b}));

    // Changed after Create on purpose: the flag is looked at when an event is dispatched, so a
    // module can be switched off and on without sorting again. C does not move up, and B keeps
    // index 1.
    b.enabled = false;
    ModuleManager::DispatchEvent(Module::EVENT_UPDATE);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:Update:0", "C:Update:0"}));
    EXPECT_EQ(OrderOf(Binding(Module::EVENT_UPDATE, 0)), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(b.eventBindingIndices[Binding(Module::EVENT_UPDATE, 0)], 1);
}

// A cycle makes Create return false, but the bindings are built all the same and can be
// dispatched.
TEST_F(ModuleManagerTest, CycleIsReportedWithItsModulesAndEveryModuleStillRuns)
{
    RecordingModule a("A", {{System::PRIORITY_BEFORE, "B", Module::EB_UPDATE}});
    RecordingModule b("B", {{System::PRIORITY_BEFORE, "C", Module::EB_UPDATE}});
    RecordingModule c("C", {{System::PRIORITY_BEFORE, "A", Module::EB_UPDATE}});
    // Has no relations, and shows that a module outside the cycle is neither named in the report
    // nor dropped from the binding.
    RecordingModule free("Free");
    for (Module* m : {static_cast<Module*>(&a), static_cast<Module*>(&b), static_cast<Module*>(&c),
                      static_cast<Module*>(&free)})
        m->events.stage[0] = Module::EB_UPDATE | Module::EB_STEP_END;

    EXPECT_FALSE(Create({&a, &b, &c, &free}));
    // The report follows the relations round and repeats the first module at the end, so the whole
    // loop can be read from it.
    EXPECT_NE(reports.find("Update stage 0 form a cycle: A -> B -> C -> A"), std::string::npos) << reports;
    // All four modules take StepEnd as well, but the relations name Update only.
    EXPECT_EQ(reports.find("StepEnd"), std::string::npos) << "a binding without relations has no cycle";

    ModuleManager::DispatchEvent(Module::EVENT_UPDATE);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:Update:0", "B:Update:0", "C:Update:0", "Free:Update:0"}))
        << "the binding falls back to the order the modules were given in";
}

TEST_F(ModuleManagerTest, StartupRunsStagesInOrder)
{
    RecordingModule a("A");
    RecordingModule b("B");
    // The stages are spread over both modules and set out of order, so neither the order of
    // assignment nor that of the modules can give the expected result.
    a.events.stage[3] = Module::EB_STARTUP;
    b.events.stage[0] = Module::EB_STARTUP;
    a.events.stage[1] = Module::EB_STARTUP;
    ASSERT_TRUE(Create({&a, &b}));
    // One call runs through all stages of the event: stage 0 of B comes before stage 1 of A,
    // although A was handed over first.
    ModuleManager::Startup();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:Startup:0", "A:Startup:1", "A:Startup:3"}));
}

} // namespace
