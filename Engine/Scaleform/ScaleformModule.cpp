// The Flash module: stepping and drawing the movie views, and the game's
// notifications turned into script calls.
#include "Engine/Scaleform/ScaleformModule.h"

#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/ScaleformInternalEntity.h"
#include "Engine/Scaleform/Coordinator.h"
#include "Engine/System/Globals.h"
#include "Engine/System/StandInReport.h"

#include <iterator>

namespace Scaleform {

// Update steps the views and display draws them, both walking the coordinator's lists through
// GetNextMovie under its lock. Notifications wait in each view's queue until Update passes them to
// applyEvents, which looks up the action in a table indexed by event value. Startup must run
// first, as it fetches the coordinator and subscribes to the player state that gates both stepping
// and drawing. The first-frame flag holds stepping back until a display or a swap has happened.
ScaleformModule scaleformModule;

namespace {

// Only the module's address is taken here, and the module is defined above it, so it is already
// constructed when this runs.
System::ModuleRegistrator s_scaleformModuleRegistrator(&scaleformModule, "ScaleformModule");

// What a queued notification does to the movie.
enum class SFAction
{
    Nothing,
    SetBoolArray4,  // the path set as an array of 4 Booleans made from values 0-3
    SetBool,        // the path set to a Boolean made from the first value
    Set,            // the path set to the first value
    SetUntested,    // the same without the availability test
    Invoke,         // the path invoked without arguments
    SetThenInvoke,  // the path set to the first value, then the second path invoked
    InvokeNode,     // the node's own path invoked with all its values, untested
    SetNode,        // the node's own path set to the first value, untested
    SetArrayNode,   // the node's own path set as an array of its values, untested
    InvokeBool,     // the path invoked with one Boolean (`flag`), untested
};

struct SFEventRow
{
    eSFEventType type;
    SFAction action;
    const char* path;
    const char* second; // SetThenInvoke: the path invoked after the set
    bool flag;          // InvokeBool: the Boolean passed
};

// The game's notifications, by value; types beyond the table do nothing.
constexpr SFEventRow kSFEventRows[] = {
    {eSFEvent_SetTargetLoc, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SetViewportNum, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SetUserLoggedIn, SFAction::SetBoolArray4, "_root.driver.profileDetected", nullptr, false},
    {eSFEvent_SetStorageDeviceSelected, SFAction::SetBool, "_root.driver.storageDeviceDetected", nullptr, false},
    {eSFEvent_SetSaveFileExists, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SetPlayerInControl, SFAction::Set, "_root.driver.playerWithControl", nullptr, false},
    {eSFEvent_SendSavedValues, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SavingStarted, SFAction::Invoke, "_root.driver.autosavingStart", nullptr, false},
    {eSFEvent_SavingFinished, SFAction::Invoke, "_root.driver.autosavingStop", nullptr, false},
    {eSFEvent_TextboxOn, SFAction::Invoke, "_root.driver.talkboxOn", nullptr, false},
    {eSFEvent_TextboxOff, SFAction::Invoke, "_root.driver.talkboxOff", nullptr, false},
    {eSFEvent_TextboxRetract, SFAction::Invoke, "_root.driver.talkboxRetract", nullptr, false},
    {eSFEvent_TextboxExpand, SFAction::Invoke, "_root.driver.talkboxExpand", nullptr, false},
    {eSFEvent_TextboxSetString, SFAction::SetThenInvoke, "_root.driver.talkboxString",
     "_root.driver.talkboxStringUpdate", false},
    {eSFEvent_TextboxSetType, SFAction::SetUntested, "_root.driver.talkboxType", nullptr, false},
    {eSFEvent_TextboxSetCounter, SFAction::SetThenInvoke, "_root.driver.currentCounterNum",
     "_root.driver.currentCounterChanged", false},
    {eSFEvent_TextboxSetTotalCounter, SFAction::SetThenInvoke, "_root.driver.totalCounterNum",
     "_root.driver.totalCounterChanged", false},
    {eSFEvent_TextboxSetMinutes, SFAction::SetThenInvoke, "_root.driver.timerMinutes",
     "_root.driver.currentTimeChanged", false},
    {eSFEvent_TextboxSetSeconds, SFAction::SetThenInvoke, "_root.driver.timerSeconds",
     "_root.driver.currentTimeChanged", false},
    {eSFEvent_TextboxSetAnimationType, SFAction::Set, "_root.driver.tutorialAnimationsNum", nullptr, false},
    {eSFEvent_InvokeASFunc, SFAction::InvokeNode, nullptr, nullptr, false},
    {eSFEvent_SetASVar, SFAction::SetNode, nullptr, nullptr, false},
    {eSFEvent_SetASArray, SFAction::SetArrayNode, nullptr, nullptr, false},
    {eSFEvent_SetMultiplayerIRMouse, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_Initialize, SFAction::Invoke, "_root.driver.initialize", nullptr, false},
    {eSFEvent_SaveLoad_Wii_NAND02, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SaveLoad_Wii_NAND03, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SaveLoad_Wii_NAND05, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SaveLoad_Wii_NAND06, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SaveLoad_Wii_NAND07, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SaveLoad_Wii_NAND08, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_SaveLoad_Wii_NAND11, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_Nunchuk_Disconnected, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_Nunchuk_Connected, SFAction::Nothing, nullptr, nullptr, false},
    {eSFEvent_MovieFinished, SFAction::Invoke, "_root.driver.movieFinished", nullptr, false},
    {eSFEvent_MovieCancelled, SFAction::Invoke, "_root.driver.movieCancelled", nullptr, false},
    {eSFEvent_MotionPlusDisconnected, SFAction::Invoke, "_level0.subMenu.driver.DisableMP", nullptr, false},
    {eSFEvent_CheckSaveSuccessful, SFAction::InvokeBool, "_root.driver.setSavedDataDetected", nullptr, true},
    {eSFEvent_CheckSaveFailed, SFAction::InvokeBool, "_root.driver.setSavedDataDetected", nullptr, false},
};
// applyEvents uses the event value as the index, so each row must sit at the position of its
// value. The assert checks the count alone; a row put in the wrong place would still compile and
// run another event's action.
static_assert(std::size(kSFEventRows) == 39);

// The values a row reads.
unsigned SFValuesRead(SFAction action)
{
    switch (action)
    {
    case SFAction::SetBoolArray4:
        return 4;
    case SFAction::SetBool:
    case SFAction::Set:
    case SFAction::SetUntested:
    case SFAction::SetThenInvoke:
        return 1;
    default:
        return 0;
    }
}

// Any number other than zero becomes true, so 2 and -1 both give true.
GFxValue SFBoolOf(const GFxValue& v)
{
    return GFxValue(v.GetNumber() != 0.0);
}

} // namespace

ScaleformModule::ScaleformModule()
{
    // The index is the engine stage and the bits are the callbacks wanted there: startup and swap
    // update at stage 2, the per-frame update at stage 3.
    events.stage[2] = EB_STARTUP | EB_SWAP_UPDATE;
    events.stage[3] = EB_UPDATE;
}

void ScaleformModule::Startup(int)
{
    coordinator = Coordinator::GetCoord();
    // From here on the player's state changes arrive through sfPlayerStateChanged, which keeps
    // curState current.
    coordinator->AddListener(this);
    stopped = true;
    if (!coordinator->player->CanPlay())
        System::ReportStandIn("Flash player", "qx: no Flash movie player is built yet: movies are registered, "
                                              "their views kept and their calls queued, but no movie plays\n");
}

void ScaleformModule::SwapUpdate(int)
{
    // While the player is stopped the flag stays set, so the frame after a start still counts as
    // the first.
    if (curState != eState_Stopped)
        firstFrame = false;
}

void ScaleformModule::sfPlayerStateChanged(eSFPlayerState state)
{
    // Only the stop is recorded here; the flag is cleared by Update once it gets as far as
    // stepping views.
    if (state == eState_Stopped)
        stopped = true;
    curState = state;
}

void ScaleformModule::Update(int)
{
    if (curState == eState_Stopped || !coordinator || !coordinator->sfEnabled)
        return;
    System::CriticalSectionScope lock(coordinator->Lock());
    // With unloads pending, the whole update goes to cleaning up and switching the lists, and no
    // view is stepped. Queued calls stay where they are until a later update.
    if (coordinator->numUpdULMovies != 0)
    {
        coordinator->CleanupMovies();
        coordinator->SwitchMovies();
        return;
    }
    stopped = false;
    // Nothing is advanced before the first display or swap; the lists are still switched so that
    // new views can come through.
    if (firstFrame)
    {
        coordinator->SwitchMovies();
        return;
    }
    fsHandler = coordinator->fsHandler.Get();
    eiHandler = coordinator->eiHandler.Get();

    // The state is tested again before each view, so a change to unloading during the walk ends
    // it.
    while (curState != eState_Unloading)
    {
        ViewNode* view = coordinator->GetNextMovie(eSFBuffer_Update);
        if (!view)
            break;
        // The listener hears of the stop before the view is taken down. Clearing the loaded flag
        // makes this happen once, since the next walk falls through to the test below and skips
        // the view.
        if (view->destroyed && view->loaded)
        {
            if (view->curOGAsset)
                view->curOGAsset->movieStopped();
            coordinator->sfIntEnt->StopMovie(view);
            view->loaded = false;
            continue;
        }
        if (!view->loaded)
            continue;
        if (view->paused)
        {
            // A paused view keeps its queue and its picture; not advanced.
            if (!view->pauseCaughtUp && view->pMovieUpd)
                view->pauseCaughtUp = true;
            continue;
        }
        GFxMovieView* movie = view->pMovieUpd.Get();
        // Unlike an ordinary pause, this one leaves the caught-up flag alone; the queue is kept in
        // both cases.
        if (!movie || view->pausedByTRC)
            continue;
        view->pauseCaughtUp = false;
        // A zero-length step runs before any viewport work or queued call. Until it has been done,
        // display refuses to draw the view.
        if (view->firstUpdate)
        {
            movie->Advance(0.0f, 0);
            view->firstUpdate = false;
        }
        // The listener is asked for its rectangle, and a view without a listener counts as having
        // an empty one. Only a rectangle with both sides non-zero is accepted: it turns on
        // drawing, and a second zero-length step follows the new viewport before the movie is made
        // visible.
        if (view->refreshViewport)
        {
            const Graphics::Rect2D rect =
                view->curOGAsset ? view->curOGAsset->refreshViewport() : Graphics::Rect2D{0, 0, 0, 0};
            if (rect.w != 0 && rect.h != 0)
            {
                view->refreshViewport = false;
                view->renderMovie = true;
                view->RefreshViewport();
                movie->Advance(0.0f, 0);
                movie->SetVisible(true);
            }
            else
            {
                // With an empty rectangle, a view that is already drawn keeps asking on later
                // updates, while one not yet drawn stops asking until a new request is made.
                view->refreshViewport = view->renderMovie;
            }
        }
        // Placed after the refresh test on purpose of delay: a request made before update N
        // becomes a plain refresh request in N, and the listener is asked in N+1. Moved above the
        // test, it would be served one update early.
        if (view->refreshNextFrame)
        {
            view->refreshNextFrame = false;
            view->refreshViewport = true;
        }
        // An undrawn view keeps its queue, so calls made before its viewport is known are
        // performed once it is.
        if (!view->renderMovie)
            continue;
        // Calls go in before the advance so the movie's script sees them in the same frame, and
        // the queue is emptied right after so none is performed twice. A cleared view still
        // receives its calls but its time stands still.
        applyEvents(view);
        view->ClearQueue();
        if (!view->cleared)
            movie->Advance(Globals::dt, 2);
    }
    // Still under the lock, and only after the walk has finished with the current lists.
    coordinator->SwitchMovies();
}

// Each node is checked against the table, then carried out directly on the movie. A node with an
// unknown event or too few values is skipped and the rest go on. The queue itself is left for the
// caller to empty.
void ScaleformModule::applyEvents(ViewNode* view)
{
    GFxMovieView* movie = view->pMovieUpd.Get();
    if (!movie)
        return;
    // A set or invoke of a fixed path, tested first unless `untested`.
    const auto set = [movie](const char* path, const GFxValue& value, bool untested) {
        if (untested || movie->IsAvailable(path))
            movie->SetVariable(path, value, GFxMovieView::SV_Sticky);
    };
    const auto invoke = [movie](const char* path) {
        if (movie->IsAvailable(path))
            movie->Invoke(path, nullptr, nullptr, 0);
    };
    for (SFEventNode* node : view->pendingEventsList)
    {
        // The unsigned cast makes a negative event value fail this test too, which guards the
        // table lookup below.
        if (unsigned(node->e) >= std::size(kSFEventRows))
            continue;
        const SFEventRow& row = kSFEventRows[node->e];
        if (node->numArgs < SFValuesRead(row.action))
            continue;
        const GFxValue* values = node->arg;
        switch (row.action)
        {
        case SFAction::Nothing:
            break;
        case SFAction::SetBoolArray4:
            // All four values become Booleans whatever numbers were sent: 1, 0, 2, 0 arrives as
            // true, false, true, false.
            if (movie->IsAvailable(row.path))
            {
                const GFxValue bools[4] = {SFBoolOf(values[0]), SFBoolOf(values[1]), SFBoolOf(values[2]),
                                           SFBoolOf(values[3])};
                movie->SetVariableArray(GFxMovieView::SA_Value, row.path, 0, bools, 4, GFxMovieView::SV_Sticky);
            }
            break;
        case SFAction::SetBool:
            set(row.path, SFBoolOf(values[0]), false);
            break;
        case SFAction::Set:
            set(row.path, values[0], false);
            break;
        case SFAction::SetUntested:
            set(row.path, values[0], true);
            break;
        case SFAction::Invoke:
            invoke(row.path);
            break;
        // The set and the invoke test their own paths, so a missing variable does not stop the
        // second path from being invoked.
        case SFAction::SetThenInvoke:
            set(row.path, values[0], false);
            invoke(row.second);
            break;
        case SFAction::InvokeNode:
            movie->Invoke(node->str, nullptr, values, node->numArgs);
            break;
        case SFAction::SetNode:
            // The table check asks for no values here, so the first one must be tested for before
            // it is read.
            if (node->numArgs > 0)
                movie->SetVariable(node->str, values[0], GFxMovieView::SV_Sticky);
            break;
        case SFAction::SetArrayNode:
            movie->SetVariableArray(GFxMovieView::SA_Value, node->str, 0, values, node->numArgs,
                                    GFxMovieView::SV_Sticky);
            break;
        case SFAction::InvokeBool:
        {
            const GFxValue flag(row.flag);
            movie->Invoke(row.path, nullptr, &flag, 1);
            break;
        }
        }
    }
}

// Only an exact single bit selects a viewport layer. A combination such as 0x30 falls to 4, the
// full-screen layer, just as 0 does.
unsigned ScaleformModule::LayerOf(unsigned visibleMask)
{
    switch (visibleMask)
    {
    case 0x10:
        return 0;
    case 0x20:
        return 1;
    case 0x40:
        return 2;
    case 0x80:
        return 3;
    default:
        return 4;
    }
}

void ScaleformModule::display(unsigned visibleMask)
{
    if (!coordinator || !coordinator->sfEnabled)
        return;
    const unsigned layer = LayerOf(visibleMask);
    // In these states the views are left untouched, but the custom texts still appear in the
    // full-screen pass.
    if (curState == eState_Stopped || curState == eState_Unloading)
    {
        if (layer == 4)
            displayCustomTextsOnly();
        return;
    }
    System::CriticalSectionScope lock(coordinator->Lock());
    firstFrame = false;
    while (ViewNode* view = coordinator->GetNextMovie(eSFBuffer_Render))
    {
        GFxMovieView* movie = view->pMovieUpd.Get();
        // The view must be fully set up and belong to this layer. The first-update test keeps a
        // movie that has never been stepped off the screen.
        if (!view->loaded || !view->curOGAsset || !view->renderMovie || view->cleared || view->firstUpdate ||
            view->viewnum != layer || !movie)
            continue;
        // The position is rebuilt from the view's own rectangle each time, so offsets do not add
        // up: left 10 with offset 5 gives 15 on every draw. Width and height stay as the movie has
        // them.
        if (view->viewportOffsetEnabled)
        {
            GViewport viewport;
            movie->GetViewport(&viewport);
            viewport.Left = view->left + view->offsetX;
            viewport.Top = view->top + view->offsetY;
            movie->SetViewport(viewport);
        }
        movie->Display();
    }
    // The cursor is rewound so that the next layer's pass sees all the views again.
    coordinator->ResetViewIter(eSFBuffer_Render);
    if (layer == 4)
        coordinator->DisplayCustomText();
    // Movies and texts have just drawn, so the defaults are set again and the cached state
    // dropped; later engine drawing must not rely on what was cached before.
    Graphics::RenderState::WiiSetDefaultStates(true);
    Graphics::RenderState::InvalidateCache(false);
}

void ScaleformModule::skipDisplay()
{
    if (!coordinator || !coordinator->sfEnabled)
        return;
    System::CriticalSectionScope lock(coordinator->Lock());
    // The empty body is intended: the call itself moves the cursor, and null marks the end.
    while (coordinator->GetNextMovie(eSFBuffer_Render))
    {
    }
    coordinator->ResetViewIter(eSFBuffer_Render);
}

// Takes the lock itself, because display calls it from the branch that returns before locking.
void ScaleformModule::displayCustomTextsOnly()
{
    if (!coordinator || !coordinator->sfEnabled)
        return;
    System::CriticalSectionScope lock(coordinator->Lock());
    coordinator->DisplayCustomText();
}

void ScaleformModule::SetCustomText(const char* text, float x, float y, float x2, float y2,
                                    CustomTextRendererFontParams& font, CustomTextHAlignment hAlign,
                                    CustomTextVAlignment vAlign, float pixelOffsetX, float pixelOffsetY)
{
    // Without a coordinator or a text renderer the text is dropped, not kept for later.
    if (coordinator && coordinator->customTextRenderer)
        coordinator->customTextRenderer->SetText(text, x, y, x2, y2, font, hAlign, vAlign, pixelOffsetX,
                                                 pixelOffsetY);
}

void ScaleformModule::ClearCustomText()
{
    if (coordinator)
        coordinator->ClearCustomText();
}

} // namespace Scaleform
