// The models' updaters: the older engine's module ends every frame with the
// default updater's models in list order, then the NPC entities' updater; the
// models of the updater that never updates stay as they are.
#include "Core/x/xOGModelUpdater.h"
#include "Game/Frame/zMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xOGModelUpdaterTest {

std::vector<std::string> s_updated;

World::xOGModel* Model(const char* name)
{
    return reinterpret_cast<World::xOGModel*>(const_cast<char*>(name));
}

void RecordUpdateRender(World::xOGModel* model)
{
    s_updated.push_back(reinterpret_cast<const char*>(model));
}

class NPCUpdater : public World::xOGModelUpdater
{
public:
    void DoUpdate() override { s_updated.push_back("NPC entities"); }
};

TEST(xOGModelUpdater, TheModuleEndsEachFrameWithTheDefaultModelsThenTheNPCs)
{
    EXPECT_TRUE(EngineOG::zMainOGModuleInstance.events.stage[2] & System::Module::EB_STEP_END);
    const auto real = World::xOGModelUpdater::updateRender;
    World::xOGModelUpdater::updateRender = RecordUpdateRender;
    World::xOGModelUpdateNode a{{nullptr, nullptr}, Model("a")};
    World::xOGModelUpdateNode b{{nullptr, nullptr}, Model("b")};
    World::xOGModelUpdateNode c{{nullptr, nullptr}, Model("c")};
    World::g_modelUpdateDefault.Add(&b);
    World::g_modelUpdateDefault.Add(&a);
    World::g_modelUpdateDefault.Add(&b); // listed once
    World::g_modelUpdateNone.Add(&c);
    World::g_modelUpdateNone.Add(&a); // on the default list already
    NPCUpdater npcs;
    g_npcEntityModelUpdaterPtr = &npcs;

    s_updated.clear();
    EngineOG::zMainOGModuleInstance.StepEnd(2);
    EXPECT_EQ(s_updated, (std::vector<std::string>{"b", "a", "NPC entities"}));

    // Off the list: no longer updated; taking a model off a list it is not on
    // changes nothing.
    World::g_modelUpdateNone.Remove(&b);
    World::g_modelUpdateDefault.Remove(&b);
    EXPECT_EQ(b.updater, nullptr);
    g_npcEntityModelUpdaterPtr = nullptr;
    s_updated.clear();
    EngineOG::zMainOGModuleInstance.StepEnd(2);
    EXPECT_EQ(s_updated, (std::vector<std::string>{"a"}));

    World::g_modelUpdateDefault.Remove(&a);
    World::g_modelUpdateNone.Remove(&c);
    EXPECT_TRUE(World::g_modelUpdateDefault.updList.Empty());
    EXPECT_TRUE(World::g_modelUpdateNone.updList.Empty());
    World::xOGModelUpdater::updateRender = real;
}

} // namespace xOGModelUpdaterTest
