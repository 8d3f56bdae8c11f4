// Every registered module against the engine's module table: its stage words and
// its relations, as the table gives them; the host's deliberate changes are listed
// apart. Modules of the table that are not built yet are simply absent.
#include "Engine/System/Module.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using System::Module;
using System::PRIORITY_AFTER;
using System::PRIORITY_BEFORE;

constexpr int SU = Module::EB_STARTUP, SD = Module::EB_SHUTDOWN, SB = Module::EB_STEP_BEGIN,
              SE = Module::EB_STEP_END, FSE = Module::EB_FINAL_STEP_END, FU = Module::EB_FIRST_UPDATE,
              UP = Module::EB_UPDATE, RSU = Module::EB_RENDER_STARTUP, RSD = Module::EB_RENDER_SHUTDOWN,
              RFB = Module::EB_RENDER_FRAME_BEGIN, RFE = Module::EB_RENDER_FRAME_END,
              TS = Module::EB_THREAD_START, TSP = Module::EB_THREAD_STOP, SWU = Module::EB_SWAP_UPDATE,
              SWR = Module::EB_SWAP_RENDER;

struct Relation
{
    System::PriorityOrder order;
    const char* associate;
    int events;
};

struct Entry
{
    const char* name;
    int stage[Module::STAGE_COUNT];
    std::vector<Relation> relations;
};

// The engine's module table.
const Entry kTable[] = {
    {"DomainModule", {SU | SD | UP, 0, 0, 0},
     {{PRIORITY_AFTER, "BootStrapModule", SU}, {PRIORITY_BEFORE, "BootStrapModule", SD}}},
    {"BootStrapModule", {SU | SD, SU, 0, 0},
     {{PRIORITY_AFTER, "Test::TestSuite", SU}, {PRIORITY_BEFORE, "Test::TestSuite", SD},
      {PRIORITY_AFTER, "IO::MediaModule", SU}, {PRIORITY_BEFORE, "IO::MediaModule", SD},
      {PRIORITY_AFTER, "DynaMemModule", SU}, {PRIORITY_BEFORE, "DynaMemModule", SD},
      {PRIORITY_AFTER, "MSTQueryModule", SU}, {PRIORITY_BEFORE, "MSTQueryModule", SD},
      {PRIORITY_AFTER, "TRCModule", SU}}},
    {"MSTQueryModule", {SU | SD | UP, 0, 0, 0},
     {{PRIORITY_AFTER, "Test::TestSuite", SU}, {PRIORITY_BEFORE, "Test::TestSuite", SD},
      {PRIORITY_AFTER, "IO::MediaModule", SU}, {PRIORITY_BEFORE, "IO::MediaModule", SD},
      {PRIORITY_AFTER, "DynaMemModule", SU}, {PRIORITY_BEFORE, "DynaMemModule", SD}}},
    {"LSPoolModule", {SU | SD | UP, 0, 0, 0},
     {{PRIORITY_AFTER, "Test::TestSuite", SU}, {PRIORITY_BEFORE, "Test::TestSuite", SD},
      {PRIORITY_AFTER, "IO::MediaModule", SU}, {PRIORITY_BEFORE, "IO::MediaModule", SD}}},
    {"DynaMemModule", {SU | FU | UP, 0, 0, SD},
     {{PRIORITY_AFTER, "Test::TestSuite", SU}, {PRIORITY_BEFORE, "Test::TestSuite", SD}}},
    {"CoordinatorModule", {SU | SD | FU | UP, 0, 0, 0},
     {{PRIORITY_AFTER, "DomainModule", SU}, {PRIORITY_BEFORE, "DomainModule", SD}}},
    {"BasicColorModule", {SU, 0, 0, 0}, {}},
    {"Builder", {SU | SD, 0, 0, 0}, {{PRIORITY_AFTER, "CoreTasking", SU}, {PRIORITY_AFTER, "Tasking", SD}}},
    {"BuildMemory", {RSU | RSD | RFE, 0, 0, 0},
     {{PRIORITY_AFTER, "Display", RSU}, {PRIORITY_BEFORE, "Display", RSD},
      {PRIORITY_BEFORE, "Graphics::SceneGraphModule", SB}, {PRIORITY_AFTER, "Graphics::SceneGraphModule", SE}}},
    {"Display", {RSU | RSD, 0, 0, 0}, {}},
    {"Effect", {SU | FU | RSU, 0, 0, 0}, {{PRIORITY_AFTER, "Graphics::RenderModule", SU}}},
    {"Graphics::RenderModule", {SU | SD | UP, 0, 0, 0}, {}},
    {"Graphics::PrimitiveModule", {RSU | RSD | RFB | RFE, 0, 0, 0}, {}},
    {"Graphics::RenderStateModule", {RSU, 0, 0, 0}, {{PRIORITY_AFTER, "Graphics::SceneGraphModule", RSU}}},
    {"Sampler", {RSU | RFB, 0, 0, 0}, {{PRIORITY_AFTER, "Graphics::RenderStateModule", RSU}}},
    {"Scene", {SU | SD, 0, 0, 0},
     {{PRIORITY_AFTER, "Graphics::SceneGraphModule", SU}, {PRIORITY_BEFORE, "Graphics::SceneGraphModule", SD}}},
    {"IO::ConsolePadDeviceModule", {SU | SD | SB | SE, 0, 0, 0},
     {{PRIORITY_AFTER, "IO::PadModule", SU}, {PRIORITY_BEFORE, "IO::PadModule", SB},
      {PRIORITY_AFTER, "IO::PadModule", SE}}},
    {"IO::FileModule", {SU | SD, SU, 0, 0}, {}},
    {"IO::MediaModuleLFS", {SU | SD, 0, 0, 0}, {{PRIORITY_AFTER, "IO::MediaModule", SU | SD}}},
    {"IO::MediaModule", {SU | SD, SU, 0, 0},
     {{PRIORITY_AFTER, "Test::TestSuite", SU}, {PRIORITY_BEFORE, "Test::TestSuite", SD}}},
    {"IO::VirtualKeyboardModule", {SU | SD | UP, 0, 0, 0}, {}},
    {"IO::PadModule", {SU | SD | SB | FSE | UP, SU, 0, 0}, {}},
    {"Graphics::SceneGraphModule", {SU | SD | SB | SE | UP | RSU | RSD | RFB | RFE, 0, 0, 0},
     {{PRIORITY_AFTER, "Display", RSU}, {PRIORITY_BEFORE, "Display", RSD}}},
    {"ScreenWarpManager", {UP | SWU, 0, 0, 0}, {}},
    {"IO::LFDeviceModule", {SU, 0, 0, 0}, {{PRIORITY_AFTER, "IO::FileModule", SU}}},
    {"MathModule", {SU, 0, 0, 0}, {}},
    {"Memory::AllocModule", {SU | SD | FU, 0, 0, 0}, {}},
    {"PhysicsModule", {SU | SD, 0, 0, 0}, {{PRIORITY_AFTER, "Memory::AllocModule", SU}}},
    {"HavokModule", {0, SU | SD, 0, 0}, {{PRIORITY_AFTER, "BootStrapModule", SU}}},
    {"ScaleformModule", {0, 0, SU | SWU, UP}, {}},
    {"CoreTasking", {SU | SD | UP, 0, 0, 0}, {{PRIORITY_AFTER, "Tasking", SU | SD}}},
    {"System::GameWindowModule", {0, 0, 0, 0}, {}},
    {"HomeMenuModule", {SWR, 0, 0, 0}, {}},
    {"Tasking", {SU | SD, SU, 0, 0}, {}},
    {"Time", {SU, 0, 0, 0}, {}},
    {"Test::TestSuite", {SU | SD, SU, SU | SD | UP, 0}, {}},
    {"TRCModule", {SU, 0, UP, 0},
     {{PRIORITY_AFTER, "IO::PadModule", UP}, {PRIORITY_AFTER, "IO::ConsolePadDeviceModule", UP},
      {PRIORITY_BEFORE, "ScaleformModule", UP}}},
    {"Font", {SU | SD | SB | SE | FSE | FU, 0, 0, 0}, {}},
    {"UtilModule", {SU | SD, 0, 0, 0}, {}},
    {"CinematicModule", {0, 0, SU | SD | UP, 0}, {}},
    {"EntityModule", {SU, 0, 0, 0}, {{PRIORITY_AFTER, "WorldModule", SU}}},
    {"EntityMgrModule", {SU | SD, 0, 0, 0}, {}},
    {"WorldModule", {SU | SD | SE | UP, 0, 0, 0}, {}},
    {"GlobalsModule", {SU | SD | TS | TSP, 0, 0, 0}, {}},
    {"EngineOGModule", {SU, 0, SU | SD | SE | FU | UP | RSU | RSD, 0},
     {{PRIORITY_AFTER, "TRCModule", UP}, {PRIORITY_BEFORE, "CinematicModule", UP},
      {PRIORITY_AFTER, "Memory::AllocModule", SU}}},
    {"SoundModule", {0, 0, SU | SD | UP, 0}, {}},
};

// What the host does differently on purpose.
const Entry kHostChanges[] = {
    // The game window opens before the controllers start (keyboard and mouse
    // need it), is pumped before they are sampled and closes after they stop.
    {"System::GameWindowModule", {SU | SD | SB, 0, 0, 0},
     {{PRIORITY_BEFORE, "IO::ConsolePadDeviceModule", SU | SB},
      {PRIORITY_AFTER, "IO::ConsolePadDeviceModule", SD}}},
    // The graphics processor's host context opens before the display starts the
    // graphics library and closes (after the screenshot) once the display stops.
    {"System::GraphicsHostModule", {RSU | RSD, 0, 0, 0},
     {{PRIORITY_BEFORE, "Display", RSU}, {PRIORITY_AFTER, "Display", RSD}}},
    // Entities end before their manager does.
    {"DomainModule", {SU | SD | UP, 0, 0, 0},
     {{PRIORITY_AFTER, "BootStrapModule", SU}, {PRIORITY_BEFORE, "BootStrapModule", SD},
      {PRIORITY_BEFORE, "EntityMgrModule", SD}}},
    // The sound layer starts with the engine and steps after the game's frame,
    // so that a forced exit takes it down only once the last frame has been
    // heard and written out.
    {"SoundModule", {SU | SD, 0, UP, 0}, {{PRIORITY_AFTER, "EngineOGModule", UP}}},
    // The console's message boxes, shown by the host until the dialogue has a
    // movie: answered after the console-requirement module has updated them.
    {"zHostDialogue", {0, 0, SU, UP}, {{PRIORITY_AFTER, "TRCModule", UP}}},
};

// Modules that the test programs register to watch the frame.
const std::set<std::string> kTestProbes = {"Test::StepRecorder", "Test::LoadSetProbe", "Test::PackRemover"};

// Relations as (order, associate) -> the events they hold in, so that a table
// may write one relation per event or one for several.
using RelationMap = std::map<std::pair<int, std::string>, int>;

RelationMap Normalise(const std::vector<Relation>& relations)
{
    RelationMap map;
    for (const Relation& r : relations)
        map[{r.order, r.associate}] |= r.events;
    return map;
}

RelationMap Declared(const Module& module)
{
    int count = 0;
    const System::RelativePriority* relations = module.GetPriority(count);
    std::vector<Relation> list;
    for (int i = 0; i < count; ++i)
        list.push_back({relations[i].order, relations[i].associate, relations[i].events});
    return Normalise(list);
}

const Entry* Find(const char* name)
{
    for (const Entry* table : {kHostChanges, kTable})
    {
        const size_t size = table == kHostChanges ? std::size(kHostChanges) : std::size(kTable);
        for (size_t i = 0; i < size; ++i)
        {
            if (std::string(table[i].name) == name)
                return &table[i];
        }
    }
    return nullptr;
}

TEST(ModuleTable, EveryRegisteredModuleHasTheTablesStagesAndRelations)
{
    std::set<std::string> seen;
    for (System::ModuleRegistrator* r = System::ModuleRegistrator::head; r; r = r->next)
    {
        const Module& module = *r->mod;
        SCOPED_TRACE(module.name);
        EXPECT_TRUE(seen.insert(module.name).second) << "registered twice";
        if (kTestProbes.count(module.name))
            continue;
        const Entry* entry = Find(module.name);
        ASSERT_NE(entry, nullptr) << "a module the table does not have";
        for (int stage = 0; stage < Module::STAGE_COUNT; ++stage)
            EXPECT_EQ(module.events.stage[stage], entry->stage[stage]) << "stage " << stage;
        EXPECT_EQ(Declared(module), Normalise(entry->relations));
    }
    // The modules the rest of the table relates to are all registered.
    for (const char* name : {"Test::TestSuite", "BasicColorModule", "IO::MediaModule", "DynaMemModule",
                             "MSTQueryModule", "TRCModule", "EntityMgrModule"})
        EXPECT_TRUE(seen.count(name)) << name;
}

} // namespace
