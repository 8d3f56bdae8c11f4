// The widget base: anchors by screen shape, focus, selection and visibility
// with their signals, the automatic menu past locked widgets, and pad presses
// turned into events.
#include "Tests/Game/UI/UIWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace UITest;
using namespace zPlayerInputNS;

// Uids handed to Controller. The table of anchor cases counts up from kA, so its twelve widgets
// run past kD, to kA + 11.
constexpr uint64_t kA = 0xA100000000000001ull;
constexpr uint64_t kB = 0xA100000000000002ull;
constexpr uint64_t kC = 0xA100000000000003ull;
constexpr uint64_t kD = 0xA100000000000004ull;

constexpr uint32_t kFocusDrivesVisibility = 1u << 8;
constexpr uint32_t kAutoMenu = 1u << 10;

// The expected offsets fit a 4:3 base of 864 by 648. At 16:9 the same height is 1152 wide, and
// half the extra 288 is 144. At 5:4 the same width is 691.2 high, and half the extra 43.2 is 21.6.
// A wider screen therefore moves only left and right anchors, a taller one only top and bottom
// anchors, with y growing upwards.
TEST(zUIAnchors, SideAnchoredWidgetsMoveOutwardsByTheScreensShape)
{
    const struct
    {
        float aspect;
        const char* anchor;
        float dx, dy; // from the stored (100, 50)
    } cases[] = {
        {16.0f / 9.0f, "Right", 144.0f, 0.0f},   {16.0f / 9.0f, "Left", -144.0f, 0.0f},
        {16.0f / 9.0f, "BottomRight", 144.0f, 0.0f}, {16.0f / 9.0f, "Top", 0.0f, 0.0f},
        {16.0f / 9.0f, "Center", 0.0f, 0.0f},    {4.0f / 3.0f, "Right", 0.0f, 0.0f},
        {4.0f / 3.0f, "Left", 0.0f, 0.0f},       {4.0f / 3.0f, "Top", 0.0f, 0.0f},
        {5.0f / 4.0f, "Top", 0.0f, 21.6f},       {5.0f / 4.0f, "TopLeft", 0.0f, 21.6f},
        {5.0f / 4.0f, "Bottom", 0.0f, -21.6f},   {5.0f / 4.0f, "Right", 0.0f, 0.0f},
    };
    UIWorld world;
    // One world serves all the cases, so each widget needs a uid of its own.
    uint64_t id = kA;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.anchor) + " at " + std::to_string(c.aspect));
        // The aspect has to be set before the widget is made, because the position is read
        // straight after Controller with no update between.
        zUI::SetScreenAspect(c.aspect);
        zUI* widget = world.Controller(id++, 100.0f, 50.0f, 0, nlohmann::json::array(), {{"anchor", c.anchor}});
        ASSERT_NE(widget, nullptr);
        EXPECT_NEAR(widget->GetX(), 100.0f + c.dx, 1e-3f);
        EXPECT_NEAR(widget->GetY(), 50.0f + c.dy, 1e-3f);
    }
}

TEST(zUIAnchors, AWidgetAnchoredToAnotherSitsRelativeToItAndKeepsItsPlaceWithoutIt)
{
    UIWorld world;
    world.Controller(kA, 200.0f, 100.0f, 0);
    zUI* child = world.Controller(kB, 230.0f, 90.0f, 0, nlohmann::json::array(),
                                  {{"anchor", "Widget"}, {"anchorWidget", kA}});
    // No widget here has the uid 0xDEAD, so the lookup of the anchor fails.
    zUI* orphan = world.Controller(kC, 230.0f, 90.0f, 0, nlohmann::json::array(),
                                   {{"anchor", "Widget"}, {"anchorWidget", 0xDEAD}});
    ASSERT_NE(child, nullptr);
    ASSERT_NE(orphan, nullptr);
    // The local position is the stored one less the anchor's: 230 - 200 = 30 and 90 - 100 = -10.
    // GetX and GetY add the anchor back, so the child still shows up where its record put it.
    EXPECT_FLOAT_EQ(child->current.position.x(), 30.0f);
    EXPECT_FLOAT_EQ(child->current.position.y(), -10.0f);
    EXPECT_FLOAT_EQ(child->GetX(), 230.0f);
    EXPECT_FLOAT_EQ(child->GetY(), 90.0f);
    // No anchor widget: the stored position stands.
    EXPECT_EQ(orphan->parent, nullptr);
    EXPECT_FLOAT_EQ(orphan->GetX(), 230.0f);
}

TEST(zUIFocus, FocusDrivesVisibilityAndSignalsShowButNotItsOwnEvent)
{
    UIWorld world;
    // Both widgets carry the same links, so the difference in what they signal comes from their
    // flags and the event sent.
    const nlohmann::json links = {LinkOn(eEventUIShow), LinkOn(eEventUIFocusOn), LinkOn(eEventUISelect)};
    zUI* shown = world.Controller(kA, 0, 0, kFocusDrivesVisibility, links);
    zUI* plain = world.Controller(kB, 0, 0, 0, links);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(shown->visible);

    // Show is signalled because gaining focus also made the widget visible. The FocusOn link stays
    // silent, although the widget has one.
    shown->DoHandleEvent(nullptr, eEventUIFocusOn, nullptr);
    EXPECT_TRUE(shown->focus);
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(world.Events(), std::vector<uint32_t>{eEventUIShow});

    world.signalled.clear();
    // A combined event does signal its parts, focus first and then selection. Without the flag
    // that ties visibility to focus, the widget stays hidden and its Show link is not fired.
    plain->DoHandleEvent(nullptr, eEventUIFocusOnSelect, nullptr);
    EXPECT_TRUE(plain->focus);
    EXPECT_TRUE(plain->selected);
    EXPECT_FALSE(plain->visible);
    EXPECT_EQ(world.Events(), (std::vector<uint32_t>{eEventUIFocusOn, eEventUISelect}));
    EXPECT_EQ(world.signalled[0].from, kB);
    EXPECT_EQ(world.signalled[0].to, kListener);
}

TEST(zUIFocus, ADisabledLinkNeverFiresAndTheCombinedEventsSignalInOrder)
{
    UIWorld world;
    // The combined event below would signal FocusOff first. With that link disabled, only Unselect
    // and Hide are left in the list, while the focus itself is still lost.
    nlohmann::json off = LinkOn(eEventUIFocusOff);
    off["disabled"] = true;
    zUI* widget = world.Controller(kA, 0, 0, 0x1 | 0x2,
                                   {off, LinkOn(eEventUIUnselect), LinkOn(eEventUIHide), LinkOn(eEventUIShow)});
    ASSERT_NE(widget, nullptr);
    widget->DoHandleEvent(nullptr, eEventUIFocusOffUnselectHide, nullptr);
    EXPECT_FALSE(widget->visible);
    EXPECT_FALSE(widget->focus);
    EXPECT_EQ(world.Events(), (std::vector<uint32_t>{eEventUIUnselect, eEventUIHide}));

    world.signalled.clear();
    // The widget was hidden by the event before, so the flip shows it and signals Show, the
    // outcome, through the ordinary Show link.
    widget->DoHandleEvent(nullptr, eEventUIFlipVisibility, nullptr);
    EXPECT_TRUE(widget->visible);
    EXPECT_EQ(world.Events(), std::vector<uint32_t>{eEventUIShow});
}

// The walk keeps to one direction. Up from a meets the locked b, follows b's own up link and lands
// on c. Left from a meets the locked d, which has no left link, so the walk ends with nobody
// focused.
TEST(zUIAutoMenu, UpSkipsALockedNeighbourAndLeftTowardOneOnlyLeaves)
{
    UIWorld world;
    zUI* a = world.Controller(kA, 0, 0, kAutoMenu | 0x2, {}, {{"autoMenuUp", kB}, {"autoMenuLeft", kD}});
    zUI* b = world.Controller(kB, 0, 100, kAutoMenu, {}, {{"autoMenuUp", kC}});
    zUI* c = world.Controller(kC, 0, 200, kAutoMenu, {LinkOn(eEventUIFocusOn)});
    // The up link to c is there to show that a walk to the left does not take it.
    zUI* d = world.Controller(kD, -100, 0, kAutoMenu, {}, {{"autoMenuUp", kC}});
    ASSERT_TRUE(a && b && c && d);
    b->locked = true;
    d->locked = true;

    // The first argument picks the record field to follow at each widget, and the second is the
    // event for that direction, so the two must name the same one.
    a->AutoMenu(&Sext::zUIPart::autoMenuUp, eEventUIAutoMenuRunUp);
    EXPECT_FALSE(a->focus);
    EXPECT_FALSE(b->focus);
    EXPECT_TRUE(c->focus);
    EXPECT_TRUE(c->selected);
    // The neighbour's reaction signals its focus, and its Signal of the
    // combined event reacts once more.
    EXPECT_EQ(world.signalled,
              (std::vector<Signalled>{{kC, kListener, eEventUIFocusOn}, {kC, kListener, eEventUIFocusOn}}));

    // The first walk took focus from a and gave it to c. Writing the fields directly puts the
    // start back without sending any events.
    c->focus = false;
    a->focus = true;
    a->AutoMenu(&Sext::zUIPart::autoMenuLeft, eEventUIAutoMenuRunLeft);
    EXPECT_FALSE(a->focus);
    EXPECT_FALSE(d->focus);
    EXPECT_FALSE(c->focus);
}

// For each pad the release is signalled before the press, and the first pad's pair comes before
// the second's.
TEST(zUIPads, EachServedPadPressesAndPausedOnlyTheFirstPadsReleasesCount)
{
    UIWorld world;
    zUI* widget = world.Controller(kA, 0, 0, 0x2,
                                   {LinkOn(Util::EventId("PadPressUp")), LinkOn(Util::EventId("PadReleaseUp"))},
                                   {{"focusType", 3}});
    ASSERT_NE(widget, nullptr);
    FakePad first, second;
    world.ConnectPad(0, first);
    world.ConnectPad(1, second);
    for (FakePad* pad : {&first, &second})
    {
        // DoUpdate does not use these lists up, so the same presses and releases count again in
        // every update below.
        pad->pressed = {MISCACTION_UP};
        pad->released = {MISCACTION_UP};
    }
    // Pad input depends on lastFocus, the focus at the start of the frame, so the test sets it by
    // hand instead of running a frame first.
    widget->lastFocus = true;
    gGameMode = eGameMode_Game;

    widget->DoUpdate(0.0f);
    const uint32_t press = Util::EventId("PadPressUp");
    const uint32_t release = Util::EventId("PadReleaseUp");
    EXPECT_EQ(world.Events(), (std::vector<uint32_t>{release, press, release, press}));

    world.signalled.clear();
    gGameMode = eGameMode_Pause;
    // Of the four events made in play, one is left: both presses and the second pad's release drop
    // out.
    widget->DoUpdate(0.0f);
    EXPECT_EQ(world.Events(), std::vector<uint32_t>{release});

    // A pad whose player the widget does not serve makes nothing.
    world.signalled.clear();
    gGameMode = eGameMode_Game;
    // The asset is changed in place, and the next update already follows it. Only the second pad's
    // release and press remain.
    widget->asset->focusType = Sext::eFocusType::FocusSecondPlayer;
    widget->DoUpdate(0.0f);
    EXPECT_EQ(world.Events(), (std::vector<uint32_t>{release, press}));
    // Nor without focus at the start of the frame.
    world.signalled.clear();
    widget->lastFocus = false;
    widget->DoUpdate(0.0f);
    EXPECT_TRUE(world.signalled.empty());
}

TEST(zUIPads, DirectionPressesDriveTheAutomaticMenu)
{
    UIWorld world;
    zUI* a = world.Controller(kA, 0, 0, kAutoMenu | 0x2, {}, {{"autoMenuRight", kB}});
    zUI* b = world.Controller(kB, 100, 0, kAutoMenu, {}, {{"autoMenuLeft", kA}});
    ASSERT_TRUE(a && b);
    FakePad pad;
    world.ConnectPad(0, pad);
    pad.pressed = {MISCACTION_RIGHT};
    a->lastFocus = true;
    gGameMode = eGameMode_Game;
    // One press moves one step: a hands focus to b, and b's left link back to a plays no part.
    // Only a is updated, so b cannot react to the same press.
    a->DoUpdate(0.0f);
    EXPECT_FALSE(a->focus);
    EXPECT_TRUE(b->focus);
}

} // namespace
