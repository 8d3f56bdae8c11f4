// The user-interface manager: drawing order and what is never drawn, the idle
// update, the pointer-disabled timers and the widget limit.
#include "Tests/Game/UI/UIWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace UITest;

// Runs the user-interface manager on widgets that note when they are drawn or updated. Widget
// appends one to the manager's list, zUIMgrSetupList readies the list, and zUIMgrRender and
// zUIMgrUpdate then work on it, with DoRender writing names into the fixture's vector through
// s_drawn. The fixture clears that pointer and the running cinematic at the end, because both are
// globals that outlast a test.
std::vector<std::string>* s_drawn = nullptr;

// A widget of its own record that notes its drawing and updates.
class DrawnWidget : public zUI
{
public:
    // The base starts without an asset and is then pointed at the widget's own record. DoReset
    // comes last because it takes the starting state from that record.
    DrawnWidget(const char* widgetName, float z, uint64_t key, uint32_t color) : zUI(nullptr), name(widgetName)
    {
        record.Transform.v[2].data[3] = z;
        record.color = color;
        record.flags = 0x1; // visible
        asset = &record;
        sortKey = key;
        baseFlags = XBASE_ENABLED;
        DoReset();
    }
    uint64_t GetSortKey() const override { return sortKey; }
    void DoRender() const override { s_drawn->push_back(name); }
    void DoUpdate(float dt) override
    {
        ++updates;
        zUI::DoUpdate(dt);
    }

    Sext::zUIPart record{};
    const char* name;
    uint64_t sortKey = 0;
    int updates = 0;
};

class zUIMgrTest : public ::testing::Test
{
protected:
    zUIMgrTest() { s_drawn = &drawn; }
    ~zUIMgrTest() override
    {
        s_drawn = nullptr;
        globals.runningCinematic = nullptr;
    }

    DrawnWidget* Widget(const char* name, float z, uint64_t key, uint32_t color = 0xFFFFFFFF)
    {
        // The manager is given plain pointers; unique_ptr keeps the widgets at their addresses
        // while the vector grows.
        widgets.push_back(std::make_unique<DrawnWidget>(name, z, key, color));
        EXPECT_TRUE(zUIMgrAppend(widgets.back().get()));
        return widgets.back().get();
    }

    UIWorld world;
    std::vector<std::string> drawn;
    std::vector<std::unique_ptr<DrawnWidget>> widgets;
};

TEST_F(zUIMgrTest, TheSmallestDepthIsDrawnLastAndAtEqualDepthTheLargerKeyLater)
{
    // Depth 5 is drawn first and -1 last; among the widgets at depth 0 the keys 1, 2 and 4 decide.
    // The one with key 3 has alpha 0 and is left out.
    Widget("near", -1.0f, 0);
    Widget("low key", 0.0f, 1);
    Widget("high key", 0.0f, 2);
    Widget("clear", 0.0f, 3, 0xFFFFFF00);
    Widget("far", 5.0f, 9);
    DrawnWidget* cinematicOne = Widget("cinematic", 0.0f, 4);
    cinematicOne->baseFlags |= 0x8;
    zUIMgrSetupList();

    zUIMgrRender();
    EXPECT_EQ(drawn, (std::vector<std::string>{"far", "low key", "high key", "cinematic", "near"}));

    // During a cinematic only the widgets that ask for it; never a clear one.
    drawn.clear();
    // The pointer just has to be non-null. It leads to a widget, so nothing may read it as a
    // zCinematic.
    globals.runningCinematic = reinterpret_cast<zCinematic*>(widgets.front().get());
    zUIMgrRender();
    EXPECT_EQ(drawn, std::vector<std::string>{"cinematic"});

    drawn.clear();
    globals.runningCinematic = nullptr;
    zUIMgrEnableHDR(true);
    zUIMgrRender();
    EXPECT_TRUE(drawn.empty());
    zUIMgrEnableHDR(false);
}

TEST_F(zUIMgrTest, AnIdleInterfaceWaitsForAWidgetToBeShownWhileTheTimersRun)
{
    DrawnWidget* w = Widget("w", 0.0f, 0);
    zUIMgrSetupList();
    w->visible = false;
    zUIMgrUpdate(0.1f);
    EXPECT_EQ(w->updates, 0);
    EXPECT_EQ(uiAnyActive, 0);

    // Port 1 is bit 1, so the mask below reads 2.
    zUIMgrResetDisabledPointerTimer(1);
    w->focus = true; // focus alone does not wake the manager
    zUIMgrUpdate(0.5f);
    EXPECT_EQ(w->updates, 0);
    EXPECT_EQ(zUIMgrGetPointerDisabled(), 2u);

    w->Visible();
    zUIMgrUpdate(0.5f);
    EXPECT_EQ(w->updates, 1);
    // The focus set while the manager was idle is taken up by the first update that reaches the
    // widget.
    EXPECT_TRUE(w->lastFocus);
}

TEST_F(zUIMgrTest, APortsPointerStaysDisabledForTwoSecondsOfUpdates)
{
    EXPECT_FALSE(zUIMgrIsPointerDisabled(0));
    zUIMgrResetDisabledPointerTimer(1);
    // The time adds up to 0.5, 1.25, 1.75 and 2.0 s. These sums are exact in binary, so the last
    // step lands right on the limit and clears the bit.
    const struct
    {
        float dt;
        uint32_t disabled;
    } steps[] = {{0.5f, 2}, {0.75f, 2}, {0.5f, 2}, {0.25f, 0}};
    for (const auto& step : steps)
    {
        zUIMgrUpdate(step.dt);
        EXPECT_EQ(zUIMgrGetPointerDisabled(), step.disabled);
        EXPECT_EQ(zUIMgrIsPointerDisabled(0x2), step.disabled != 0);
        EXPECT_FALSE(zUIMgrIsPointerDisabled(0x1));
    }
    zUIMgrResetDisabledPointerTimer(7); // no such port
    EXPECT_EQ(zUIMgrGetPointerDisabled(), 0u);
}

TEST_F(zUIMgrTest, The513thWidgetIsLeftOutAndSaidOnce)
{
    DrawnWidget* w = Widget("w", 0.0f, 0);
    // Appending the same widget again takes a further place, so one object fills the list. The
    // count starts at 1 because Widget has already added it once.
    for (int i = 1; i < kUIMaxElements; ++i)
        EXPECT_TRUE(zUIMgrAppend(w));
    EXPECT_FALSE(zUIMgrAppend(w));
    EXPECT_FALSE(zUIMgrAppend(w));
    EXPECT_EQ(zUIMgrCount(), kUIMaxElements);
    const std::string said = "more than 512 widgets";
    const size_t first = world.reports.find(said);
    EXPECT_NE(first, std::string::npos) << world.reports;
    // Two appends were refused, yet the text may occur once; this search starts behind the first
    // match.
    EXPECT_EQ(world.reports.find(said, first + 1), std::string::npos);
}

TEST_F(zUIMgrTest, SelectPressesAreOffWhileACinematicRuns)
{
    Widget("w", 0.0f, 0);
    zUIMgrSetupList();
    globals.runningCinematic = reinterpret_cast<zCinematic*>(widgets.front().get());
    zUIMgrUpdate(0.1f);
    EXPECT_FALSE(zUI::bAllowSelectInput);
    globals.runningCinematic = nullptr;
    // The flag is set during an update, so it takes another one to allow presses again.
    zUIMgrUpdate(0.1f);
    EXPECT_TRUE(zUI::bAllowSelectInput);
}

} // namespace
