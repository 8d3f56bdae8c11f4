// The Flash module against the recording player: the order of one update's
// steps, the 39 queued notifications with their availability tests, and
// which views each layer draws.
#include "Tests/fixtures/FlashHost.h"

#include "Engine/Memory/Allocators.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Fixtures::FlashHost;
using Scaleform::ViewNode;
using Strings = std::vector<std::string>;

// Drives the module by hand and compares the recording player's log with the exact lines expected.
// Calls go in through the coordinator, wait in a view's queue, and reach the movie when Update
// runs; display then draws the views that the layer mask selects. Take returns the log and empties
// it, so a test calls it after its setup to see only the lines its own steps cause. Views are
// numbered in the log as they are made: menu#1, menu#2 and so on.
class FlashModule : public FlashHost
{
protected:
    // A movie "menu" playing for listener "l" on layer `viewnum`, stepped once.
    ViewNode* PlayOne(unsigned viewnum = 4, Graphics::Rect2D rect = {0, 0, 640, 480})
    {
        EXPECT_TRUE(Load("menu"));
        StartModule();
        coordinator->PlayMovie("menu", &Listener("l", 0, rect), "", viewnum, rect, false);
        // The view must have started before a test looks at it, since its first step logs an extra
        // advance of zero seconds. The Take below drops those lines.
        EXPECT_TRUE(StepUntilStarted(listeners.back().get()));
        player().Take();
        return coordinator->GetMovieByAsset(listeners.back().get());
    }
};

TEST_F(FlashModule, TheFirstUpdateOnlySwitchesListsAndQueuedCallsRunBeforeTheAdvance)
{
    ASSERT_TRUE(Load("menu"));
    // The module is started by hand instead of through StartModule, so that its very first Update
    // falls inside this test.
    module = std::make_unique<Scaleform::ScaleformModule>();
    module->Startup(2);
    auto& l = Listener("l");
    coordinator->LoadTextures();
    coordinator->PlayMovie("menu", &l, "", 4, {0, 0, 640, 480}, false);
    const float v = 7.0f;
    // Queued before any update has run: the call must survive the first Update, which leaves the
    // player's log empty, and come out at the second.
    coordinator->InvokeASFunc(&l, "_root.go", 1, &v);
    player().Take();

    module->Update(3); // the first: lists only
    EXPECT_TRUE(player().Take().empty());
    module->SwapUpdate(2);
    module->Update(3);
    // A view's first step has three parts in this order: an advance of zero, the queued calls,
    // then the advance for the frame. 0.0167 is 1/60 s rounded to four places.
    EXPECT_EQ(player().Take(), (Strings{"menu#1: Advance 0.0000 0", "menu#1: Invoke _root.go [7]",
                                        "menu#1: Advance 0.0167 2"}));
    EXPECT_TRUE(coordinator->GetMovieByAsset(&l)->pendingEventsList.Empty());

    // A view added between two updates is first stepped at the next one.
    auto& later = Listener("later");
    coordinator->PlayMovie("menu", &later, "", 4, {0, 0, 640, 480}, false);
    const Strings played = player().Take();
    // Only the zero advance is looked for, because it marks a view's first step. PlayMovie may log
    // other lines for the new view without failing the test.
    EXPECT_EQ(std::count(played.begin(), played.end(), "menu#2: Advance 0.0000 0"), 0);
    // One Update is enough for the late view to make both its zero advance and its frame advance;
    // the idle first update belongs to the module, not to each view.
    module->Update(3);
    EXPECT_EQ(player().Lines("menu#2: Advance"), (Strings{"menu#2: Advance 0.0000 0", "menu#2: Advance 0.0167 2"}));
}

TEST_F(FlashModule, EachQueuedNotificationReachesTheMovieAsItsRowSays)
{
    ViewNode* view = PlayOne();
    ASSERT_NE(view, nullptr);
    using namespace Scaleform;
    // A set holding "*" makes the player answer yes to every availability question, and an empty
    // set makes it answer no. A row that uses none and still expects an Invoke or SetVariable
    // shows a notification sent without asking first, such as TextboxSetType.
    const std::set<std::string> all{"*"}, none{};
    const struct
    {
        // An int and not the enum, so that the last row can give the bare number 39, which must
        // reach the player with nothing at all.
        int type;
        // Numbers are converted where the movie expects booleans: SetUserLoggedIn turns 1, 0, 2, 0
        // into true, false, true, false, so 2 counts as true. With three values instead of four it
        // sends nothing, not even the availability question. SetPlayerInControl likewise stays
        // silent without its value.
        std::vector<GFxValue> values;
        const char* path; // the node's own path
        // A variable and the call that announces it are tested separately. In the
        // TextboxSetCounter row only currentCounterChanged is available, so the variable is
        // skipped and the call is still made.
        std::set<std::string> available;
        Strings lines; // after "menu#1: "
    } rows[] = {
        {eSFEvent_SetTargetLoc, {}, "", all, {}},
        {eSFEvent_SetViewportNum, {}, "", all, {}},
        {eSFEvent_SetUserLoggedIn,
         {GFxValue(1.0), GFxValue(0.0), GFxValue(2.0), GFxValue(0.0)},
         "",
         all,
         {"IsAvailable _root.driver.profileDetected yes",
          "SetVariableArray 5 _root.driver.profileDetected from 0 [true, false, true, false] kind 1"}},
        {eSFEvent_SetUserLoggedIn, {GFxValue(1.0), GFxValue(1.0), GFxValue(1.0)}, "", all, {}}, // too few values
        {eSFEvent_SetStorageDeviceSelected,
         {GFxValue(0.0)},
         "",
         all,
         {"IsAvailable _root.driver.storageDeviceDetected yes",
          "SetVariable _root.driver.storageDeviceDetected = false kind 1"}},
        {eSFEvent_SetSaveFileExists, {GFxValue(1.0)}, "", all, {}},
        {eSFEvent_SetPlayerInControl,
         {GFxValue(2.0)},
         "",
         all,
         {"IsAvailable _root.driver.playerWithControl yes", "SetVariable _root.driver.playerWithControl = 2 kind 1"}},
        {eSFEvent_SetPlayerInControl, {}, "", all, {}},
        {eSFEvent_SendSavedValues, {}, "", all, {}},
        {eSFEvent_SavingStarted,
         {},
         "",
         all,
         {"IsAvailable _root.driver.autosavingStart yes", "Invoke _root.driver.autosavingStart []"}},
        {eSFEvent_SavingFinished, {}, "", none, {"IsAvailable _root.driver.autosavingStop no"}},
        {eSFEvent_TextboxOn, {}, "", all, {"IsAvailable _root.driver.talkboxOn yes", "Invoke _root.driver.talkboxOn []"}},
        {eSFEvent_TextboxOff,
         {},
         "",
         all,
         {"IsAvailable _root.driver.talkboxOff yes", "Invoke _root.driver.talkboxOff []"}},
        {eSFEvent_TextboxRetract,
         {},
         "",
         all,
         {"IsAvailable _root.driver.talkboxRetract yes", "Invoke _root.driver.talkboxRetract []"}},
        {eSFEvent_TextboxExpand,
         {},
         "",
         all,
         {"IsAvailable _root.driver.talkboxExpand yes", "Invoke _root.driver.talkboxExpand []"}},
        {eSFEvent_TextboxSetString,
         {GFxValue("hi")},
         "",
         all,
         {"IsAvailable _root.driver.talkboxString yes", "SetVariable _root.driver.talkboxString = \"hi\" kind 1",
          "IsAvailable _root.driver.talkboxStringUpdate yes", "Invoke _root.driver.talkboxStringUpdate []"}},
        {eSFEvent_TextboxSetString,
         {GFxValue("hi")},
         "",
         none,
         {"IsAvailable _root.driver.talkboxString no", "IsAvailable _root.driver.talkboxStringUpdate no"}},
        {eSFEvent_TextboxSetType, {GFxValue(1.0)}, "", none, {"SetVariable _root.driver.talkboxType = 1 kind 1"}},
        {eSFEvent_TextboxSetCounter,
         {GFxValue(3.0)},
         "",
         {"_root.driver.currentCounterChanged"},
         {"IsAvailable _root.driver.currentCounterNum no", "IsAvailable _root.driver.currentCounterChanged yes",
          "Invoke _root.driver.currentCounterChanged []"}},
        {eSFEvent_TextboxSetTotalCounter,
         {GFxValue(9.0)},
         "",
         all,
         {"IsAvailable _root.driver.totalCounterNum yes", "SetVariable _root.driver.totalCounterNum = 9 kind 1",
          "IsAvailable _root.driver.totalCounterChanged yes", "Invoke _root.driver.totalCounterChanged []"}},
        {eSFEvent_TextboxSetMinutes,
         {GFxValue(4.0)},
         "",
         all,
         {"IsAvailable _root.driver.timerMinutes yes", "SetVariable _root.driver.timerMinutes = 4 kind 1",
          "IsAvailable _root.driver.currentTimeChanged yes", "Invoke _root.driver.currentTimeChanged []"}},
        {eSFEvent_TextboxSetSeconds,
         {GFxValue(5.0)},
         "",
         all,
         {"IsAvailable _root.driver.timerSeconds yes", "SetVariable _root.driver.timerSeconds = 5 kind 1",
          "IsAvailable _root.driver.currentTimeChanged yes", "Invoke _root.driver.currentTimeChanged []"}},
        {eSFEvent_TextboxSetAnimationType,
         {GFxValue(1.0)},
         "",
         all,
         {"IsAvailable _root.driver.tutorialAnimationsNum yes",
          "SetVariable _root.driver.tutorialAnimationsNum = 1 kind 1"}},
        {eSFEvent_InvokeASFunc, {GFxValue(1.0), GFxValue("s")}, "_root.f", none, {"Invoke _root.f [1, \"s\"]"}},
        {eSFEvent_SetASVar, {GFxValue(3.0)}, "_root.v", none, {"SetVariable _root.v = 3 kind 1"}},
        {eSFEvent_SetASArray,
         {GFxValue(1.0), GFxValue(2.0)},
         "_root.arr",
         none,
         {"SetVariableArray 5 _root.arr from 0 [1, 2] kind 1"}},
        {eSFEvent_SetMultiplayerIRMouse, {}, "", all, {}},
        {eSFEvent_Initialize,
         {},
         "",
         all,
         {"IsAvailable _root.driver.initialize yes", "Invoke _root.driver.initialize []"}},
        {eSFEvent_SaveLoad_Wii_NAND02, {}, "", all, {}},
        {eSFEvent_SaveLoad_Wii_NAND03, {}, "", all, {}},
        {eSFEvent_SaveLoad_Wii_NAND05, {}, "", all, {}},
        {eSFEvent_SaveLoad_Wii_NAND06, {}, "", all, {}},
        {eSFEvent_SaveLoad_Wii_NAND07, {}, "", all, {}},
        {eSFEvent_SaveLoad_Wii_NAND08, {}, "", all, {}},
        {eSFEvent_SaveLoad_Wii_NAND11, {}, "", all, {}},
        {eSFEvent_Nunchuk_Disconnected, {}, "", all, {}},
        {eSFEvent_Nunchuk_Connected, {}, "", all, {}},
        {eSFEvent_MovieFinished,
         {},
         "",
         all,
         {"IsAvailable _root.driver.movieFinished yes", "Invoke _root.driver.movieFinished []"}},
        {eSFEvent_MovieCancelled,
         {},
         "",
         all,
         {"IsAvailable _root.driver.movieCancelled yes", "Invoke _root.driver.movieCancelled []"}},
        {eSFEvent_MotionPlusDisconnected,
         {},
         "",
         all,
         {"IsAvailable _level0.subMenu.driver.DisableMP yes", "Invoke _level0.subMenu.driver.DisableMP []"}},
        {eSFEvent_CheckSaveSuccessful, {}, "", none, {"Invoke _root.driver.setSavedDataDetected [true]"}},
        {eSFEvent_CheckSaveFailed, {}, "", none, {"Invoke _root.driver.setSavedDataDetected [false]"}},
        {39, {}, "", all, {}},
    };
    for (const auto& row : rows)
    {
        // The node is made with room for exactly this row's values, and its type and value count
        // are fixed here; the loop below fills the arguments in.
        auto* node = Memory::New<Scaleform::SFEventNode>(Memory::GlobalHeap, eMemMgrTag_Scaleform,
                                                         Scaleform::eSFEventType(row.type),
                                                         unsigned(row.values.size()));
        for (size_t i = 0; i < row.values.size(); ++i)
            node->arg[i] = row.values[i];
        // The path is copied into the node's fixed buffer, cut if too long and always terminated.
        // The notifications with a path of their own in the table, InvokeASFunc, SetASVar and
        // SetASArray, take their target from it.
        std::snprintf(node->str, sizeof node->str, "%s", row.path);
        ASSERT_TRUE(view->Queue(node));
        player().available = row.available;
        // applyEvents is called directly instead of Update, so no advance line mixes with the
        // row's own lines.
        module->applyEvents(view);
        // Without this the row's node could still be queued when the next row is applied, and its
        // lines would appear there.
        view->ClearQueue();
        Strings expected;
        for (const std::string& line : row.lines)
            expected.push_back("menu#1: " + line);
        EXPECT_EQ(player().Take(), expected) << "type " << row.type;
    }
}

TEST_F(FlashModule, ABroadcastSaveCheckPassesExactlyOneBoolean)
{
    PlayOne();
    // Nothing is available, so a notification that asked first would log a "no" and stop. The save
    // check has to arrive regardless.
    player().available = {};
    // Unlike the rows above, this goes through the coordinator's broadcast, which must add no
    // argument of its own: the movie sees the single value false.
    coordinator->BroadcastEvent(Scaleform::eSFEvent_CheckSaveFailed);
    module->Update(3);
    EXPECT_EQ(player().Take(), (Strings{"menu#1: Invoke _root.driver.setSavedDataDetected [false]",
                                        "menu#1: Advance 0.0167 2"}));
}

TEST_F(FlashModule, EachLayerDrawsItsOwnViewsOnlyAndTheFullScreenLayerTakesOtherMasks)
{
    ASSERT_TRUE(Load("menu"));
    StartModule();
    // The order of creation fixes the names in the log: layer 0 is menu#1, layer 1 is menu#2 and
    // layer 4 is menu#3.
    for (unsigned viewnum : {0u, 1u, 4u})
        coordinator->PlayMovie("menu", &Listener("v" + std::to_string(viewnum)), "", viewnum, {0, 0, 640, 480},
                               false);
    // Not yet stepped: their first update is pending, so nothing is drawn.
    player().Take();
    module->display(0x30);
    EXPECT_TRUE(player().Lines("menu").empty());
    module->Update(3);
    player().Take();

    // Layers 0 and 1 answer to 0x10 and 0x20. The value 0x30 is not the two together: it draws
    // layer 4 alone, as 0x01 does. 0x40 and 0x80 draw nothing because no view was put on a layer
    // they select.
    const struct
    {
        unsigned mask;
        const char* drawn;
    } layers[] = {{0x10, "menu#1: Display"}, {0x20, "menu#2: Display"}, {0x40, nullptr},
                  {0x80, nullptr},           {0x30, "menu#3: Display"}, {0x01, "menu#3: Display"}};
    for (const auto& layer : layers)
    {
        module->display(layer.mask);
        // The whole log is compared, so a view of another layer drawn by the same call would fail
        // the row.
        EXPECT_EQ(player().Take(), layer.drawn ? Strings{layer.drawn} : Strings{}) << std::hex << layer.mask;
    }
}

TEST_F(FlashModule, AClearedViewPerformsItsCallsButIsNeitherAdvancedNorDrawn)
{
    ViewNode* view = PlayOne();
    auto* l = listeners.back().get();
    coordinator->ClearMovie(l);
    const int n = 3;
    coordinator->InvokeASFunc(l, "_root.f", 1, &n);
    module->Update(3);
    module->display(0x01);
    // The single line proves three things: the queued call ran, no Advance followed it, and
    // display left the view out.
    EXPECT_EQ(player().Take(), Strings{"menu#1: Invoke _root.f [3]"});
    coordinator->UnclearMovie(l);
    // No Update comes in between: clearing only hides the view, so it can be drawn again as soon
    // as the flag is gone.
    module->display(0x01);
    EXPECT_EQ(player().Take(), Strings{"menu#1: Display"});
    EXPECT_FALSE(view->cleared);
}

TEST_F(FlashModule, APausedViewDropsInvokesKeepsBroadcastsAndIsDrawnFrozen)
{
    ViewNode* view = PlayOne();
    auto* l = listeners.back().get();
    coordinator->PauseMovie(l);
    const int n = 1;
    // An invoke on a paused view is lost at the call, while the broadcast below stays in the queue
    // until the view resumes.
    coordinator->InvokeASFunc(l, "_root.dropped", 1, &n);
    coordinator->BroadcastEvent(Scaleform::eSFEvent_MovieFinished);
    module->Update(3);
    module->display(0x01);
    // Only the drawing shows. The update neither advanced the movie nor delivered the broadcast
    // that is waiting.
    EXPECT_EQ(player().Take(), Strings{"menu#1: Display"});
    EXPECT_TRUE(view->pauseCaughtUp);

    coordinator->UnpauseMovie(l);
    module->Update(3);
    // The kept broadcast is delivered first and the advance follows, as on a normal update. The
    // dropped invoke does not come back.
    EXPECT_EQ(player().Take(), (Strings{"menu#1: IsAvailable _root.driver.movieFinished yes",
                                        "menu#1: Invoke _root.driver.movieFinished []", "menu#1: Advance 0.0167 2"}));

    // Paused by a console message: drawn, not advanced, its queue kept.
    coordinator->SetPausedByTRC(l, true);
    // The same call that an ordinary pause drops is queued here, and it is performed at the first
    // update after this pause ends.
    coordinator->InvokeASFunc(l, "_root.kept", 1, &n);
    module->Update(3);
    module->display(0x01);
    EXPECT_EQ(player().Take(), Strings{"menu#1: Display"});
    coordinator->SetPausedByTRC(l, false);
    module->Update(3);
    EXPECT_EQ(player().Take(), (Strings{"menu#1: Invoke _root.kept [1]", "menu#1: Advance 0.0167 2"}));
}

TEST_F(FlashModule, ASplitScreenViewWithoutARectangleWaitsForRefreshViewports)
{
    ASSERT_TRUE(Load("menu"));
    StartModule();
    // Held by reference, so that the rectangle assigned further down changes the very listener the
    // view belongs to. It starts with no area, and so does the rectangle given to PlayMovie.
    auto& l = Listener("l", 0, {0, 0, 0, 0});
    coordinator->PlayMovie("menu", &l, "", 1, {0, 0, 0, 0}, false);
    ViewNode* view = coordinator->GetMovieByAsset(&l);
    // Without an area the view exists but is not rendered, and the update and display below must
    // not change that.
    EXPECT_FALSE(view->renderMovie);
    module->Update(3);
    module->display(0x20);
    EXPECT_TRUE(player().Lines("menu#1: Display").empty());

    coordinator->RefreshViewports();
    module->Update(3); // the request turns into a refresh for the next update
    // The rectangle is set after the first update and before the second, because it is the second
    // that calls the listener's refreshViewport and makes the movie visible.
    l.rect = {0, 0, 320, 240};
    player().Take();
    module->Update(3);
    const Strings log = player().Take();
    // The lines are searched for, not compared as a whole, so the refresh may log others around
    // them in any order.
    EXPECT_NE(std::find(log.begin(), log.end(), "l refreshViewport"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "menu#1: SetVisible true"), log.end());
    module->display(0x20);
    EXPECT_EQ(player().Take(), Strings{"menu#1: Display"});
}

TEST_F(FlashModule, AfterStopAllMoviesTheFullScreenLayerDrawsOnlyCustomTexts)
{
    PlayOne();
    coordinator->StopAllMovies();
    // The state changes within StopAllMovies itself, before any update has run.
    EXPECT_EQ(module->curState, Scaleform::eState_Unloading);
    player().Take();
    module->Update(3);
    module->display(0x01);
    // Lines of other kinds may appear, and an empty log passes as well; what must not appear is a
    // movie's Display.
    for (const std::string& line : player().Take())
        EXPECT_EQ(line.find("Display"), std::string::npos) << line;
}

} // namespace
