// The widget base: initialisation from the record, the start state with the
// anchors by screen shape, the event table, Signal through the widget's own
// links, focus, selection and visibility, the automatic menu and the pad input
// step. The motion player is in zUIMotion.cpp.
#include "Game/UI/zUI.h"

#include "Core/x/xSerial.h"
#include "Core/x/xTRCPad.h"
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/View.h"
#include "Engine/System/StateDump.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/UI/zUIMgr.h"
#include "Schema/Sext/VectorLoad.h"

#include <cmath>

// False stops UpdateInput at its first test, so neither joining nor button events happen; DoUpdate
// still advances a running motion.
bool zUIInputSwitches::bAllowInput = true;
// Gates just the table entries marked select, for both release and press; the other buttons are
// read regardless.
bool zUI::bAllowSelectInput = true;
// One entry per game port 0 to 3. A zero keeps Start from activating a present pad on that port,
// except for the first Start on the title screen, which does not ask.
uint8_t zUI::gAllowPortActivationThisFrame[4] = {1, 1, 1, 1};
// While set, Signal hands each matching link to this handler instead of delivering the event
// itself.
zUISignalHandler zUI::signalHandler = nullptr;
void* zUI::signalUser = nullptr;

using namespace zPlayerInputNS;

namespace {

// The screen's shape once found (0: not yet).
float s_uiScreenAspect = 0.0f;

// Bits of the record's flags.
enum zUIFlagBits : uint32_t
{
    kUIVisibleAtReset = 1u << 0,
    kUIFocusAtReset = 1u << 1,
    kUISelectedAtReset = 1u << 2,
    // This bit and the next write the focus field directly, not through FocusOn or FocusOff, so
    // they send no focus events and cannot loop with kUIFocusDrivesVisibility.
    kUIVisibleSetsFocus = 1u << 3,
    kUIInvisibleClearsFocus = 1u << 4,
    kUIReadsPadsWithoutFocus = 1u << 5,
    // The motion bits work as a pair: if just one of the two is set, the opposite change of
    // selection stops the motion instead of running one.
    kUISelectRunsMotion = 1u << 6,
    kUIUnselectRunsMotion = 1u << 7,
    kUIFocusDrivesVisibility = 1u << 8,
    kUIBrightenedAtReset = 1u << 9,
    kUIAutoMenu = 1u << 10,
    kUISelectRestarts = 1u << 11,
    kUIUnselectRestarts = 1u << 12,
    kUISelectLoops = 1u << 13,
    kUIUnselectLoops = 1u << 14,
    kUIReadsPadsInSystemMessage = 1u << 15,
};

// The answer is 1 even when the target is not a widget and nothing was done.
int zUIEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (zUI* widget = zUIFromBase(to))
        widget->DoHandleEvent(from, event, params);
    return 1;
}

uint32_t UIFlags(const zUI* widget)
{
    // A widget without a record counts as having no flags set.
    return widget->asset ? widget->asset->flags.get() : 0;
}

// A pad's release and press events, in the order they are read.
struct zUIPadEvent
{
    uint32_t action;
    uint32_t event;
    bool select; // only while Select input is allowed
};

// ReadPad goes through these before it asks whether the game is paused, so releases are signalled
// in a pause too.
constexpr zUIPadEvent kUIReleases[] = {
    {MISCACTION_UP, Util::EventId("PadReleaseUp"), false},
    {MISCACTION_DOWN, Util::EventId("PadReleaseDown"), false},
    {MISCACTION_LEFT, Util::EventId("PadReleaseLeft"), false},
    {MISCACTION_RIGHT, Util::EventId("PadReleaseRight"), false},
    {MISCACTION_A, Util::EventId("PadReleaseX"), false},
    {MISCACTION_B, Util::EventId("PadReleaseO"), false},
    {MISCACTION_C, Util::EventId("PadReleaseSquare"), false},
    {MISCACTION_D, Util::EventId("PadReleaseTriangle"), false},
    {MISCACTION_L1, Util::EventId("PadReleaseL1"), false},
    {MISCACTION_L2, Util::EventId("PadReleaseL2"), false},
    {MISCACTION_R1, Util::EventId("PadReleaseR1"), false},
    {MISCACTION_R2, Util::EventId("PadReleaseR2"), false},
    {MISCACTION_SELECT, Util::EventId("PadReleaseSelect"), true},
};

// Read only while the game is not paused. Start is absent because ReadPad handles it on its own,
// ahead of this table.
constexpr zUIPadEvent kUIPresses[] = {
    {MISCACTION_UP, Util::EventId("PadPressUp"), false},
    {MISCACTION_DOWN, Util::EventId("PadPressDown"), false},
    {MISCACTION_LEFT, Util::EventId("PadPressLeft"), false},
    {MISCACTION_RIGHT, Util::EventId("PadPressRight"), false},
    {MISCACTION_A, Util::EventId("PadPressX"), false},
    {MISCACTION_B, Util::EventId("PadPressO"), false},
    {MISCACTION_C, Util::EventId("PadPressSquare"), false},
    {MISCACTION_D, Util::EventId("PadPressTriangle"), false},
    {MISCACTION_SELECT, Util::EventId("PadPressSelect"), true},
    {MISCACTION_L1, Util::EventId("PadPressL1"), false},
    {MISCACTION_L2, Util::EventId("PadPressL2"), false},
    {MISCACTION_R1, Util::EventId("PadPressR1"), false},
    {MISCACTION_R2, Util::EventId("PadPressR2"), false},
};

// The next pad slot from `i` on that the input step reads, by the pause type:
// active pads, or (joining while paused, or in the main menu) present ones.
bool NextInputPad(int& i)
{
    const uint32_t pauseType = zUIGetPauseType();
    if (pauseType == PAUSE_NORMAL || pauseType == PAUSE_STATS || pauseType == PAUSE_UPGRADE)
    {
        // The search runs on a copy, so the caller's index moves only when an active pad was
        // found.
        int at = i;
        if (xTRCPadFindFirst(at, TRC_PadActive))
        {
            i = at;
            return true;
        }
    }
    if ((zGameIsPaused() && pauseType == PAUSE_JOIN) || pauseType == PAUSE_MAINMENU)
        return xTRCPadFindFirstPadState(i, TRC_PadStatePresent);
    return false;
}

} // namespace

zUI* zUIFromBase(xBase* object)
{
    // Gives null for a null object as well as for an object that is not a widget, so callers need
    // just one test.
    return dynamic_cast<zUI*>(object);
}

void zUI_Init(zUI* widget, Sext::zUIPart* record)
{
    xBaseInit(widget, &record->base);
    // The record must be in place before DoInit and DoReset, which both read it. DoReset comes
    // last because it builds the start state that the widget keeps.
    widget->asset = record;
    widget->eventFunc = &zUIEventCB;
    widget->DoInit();
    widget->DoReset();
}

void zUISetCustomSignalHandler(zUISignalHandler handler, void* user)
{
    zUI::signalHandler = handler;
    zUI::signalUser = user;
}

void zUI::ResetAllowPadActivationThisFrame()
{
    for (uint8_t& allow : gAllowPortActivationThisFrame)
        allow = 1;
}

void zUI::SetAllowPadActivationThisFrame(int port, bool allow)
{
    // Ports outside 0 to 3 are ignored, which covers the -1 a widget holds before it has looked at
    // a pad.
    if (port >= 0 && port < 4)
        gAllowPortActivationThisFrame[port] = allow ? 1 : 0;
}

float zUI::ScreenAspect()
{
    // Measured once and then kept, so a later change of screen size has no effect here until
    // SetScreenAspect stores a new value. A 1280 x 720 screen with a pixel aspect of 1 gives 1.78;
    // a height of zero gives 4:3.
    if (s_uiScreenAspect == 0.0f)
    {
        const int width = Graphics::Display::GetScreenWidth();
        const int height = Graphics::Display::GetScreenHeight();
        float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 4.0f / 3.0f;
        if (Graphics::ScreenView* view = Graphics::HackGetScreenView())
        {
            // Without a screen view or a UI viewport the plain width to height ratio is what gets
            // stored.
            if (const Graphics::Viewport* ui = view->GetViewport(Graphics::Viewport::VIEWPORT_UI, 0))
                aspect *= ui->pixel_aspect;
        }
        s_uiScreenAspect = aspect;
    }
    return s_uiScreenAspect;
}

void zUI::SetScreenAspect(float aspect)
{
    // Storing 0 makes the next ScreenAspect call measure again. Widgets use the new value only
    // when DoResetMotion next places them.
    s_uiScreenAspect = aspect;
}

float zUI::GetX() const
{
    // With a parent, the position is an offset in the parent's frame and is turned and moved by
    // it, but not scaled. An offset of 20 under an unrotated parent at x 100 gives 120.
    if (!parent)
        return current.position.x();
    Math::Matrix43 frame;
    parent->GetNoScaleTransform(frame);
    Math::Vector at;
    Math::Mul(at, Math::Vector(current.position.x(), current.position.y(), current.position.z()), frame);
    return at.data[0];
}

float zUI::GetY() const
{
    if (!parent)
        return current.position.y();
    Math::Matrix43 frame;
    parent->GetNoScaleTransform(frame);
    Math::Vector at;
    Math::Mul(at, Math::Vector(current.position.x(), current.position.y(), current.position.z()), frame);
    return at.data[1];
}

void zUI::GetNoScaleTransform(Math::Matrix43& out) const
{
    out.MakeEulerInternal(current.rotation.x(), current.rotation.y(), current.rotation.z());
    out.SetPos(current.position.x(), current.position.y(), current.position.z());
    // Recursion climbs to the widget without a parent, applying the own frame first and then each
    // one above, so the chain of anchors must not form a ring.
    if (parent && parent != this)
    {
        Math::Matrix43 above;
        parent->GetNoScaleTransform(above);
        Math::Mul(out, out, above);
    }
}

void zUI::GetTransform(Math::Matrix43& out) const
{
    // Only the widget's own scale goes in; what comes from above is the parent's transform without
    // scale, so scaling an anchor widget does not resize those placed on it.
    Math::Matrix43 scale;
    scale.MakeScale(current.scale.x(), current.scale.y(), current.scale.z());
    Math::Matrix43 turn;
    turn.MakeEulerInternal(current.rotation.x(), current.rotation.y(), current.rotation.z());
    Math::Mul(out, scale, turn);
    // Set after the product of scale and turn, so the position is neither scaled nor rotated by
    // the widget's own values.
    out.SetPos(current.position.x(), current.position.y(), current.position.z());
    if (parent && parent != this)
    {
        Math::Matrix43 above;
        parent->GetNoScaleTransform(above);
        Math::Mul(out, out, above);
    }
}

void zUI::DoInit()
{
    World::EntityManager* manager = World::GetEntityManager();
    auto findMotion = [&](uint64_t id) {
        // An id of zero, or no entity manager yet, gives null; Select and Unselect test for that
        // before they run the motion.
        return id && manager ? static_cast<Sext::UI_Motion*>(manager->FindAssetOfType(id, kUIMotionType)) : nullptr;
    };
    selectedMotion = findMotion(asset->selectedMotion.Get());
    unselectedMotion = findMotion(asset->unselectedMotion.Get());
    hdrPass = false;
    locked = false;
    // No pad looked at yet; UpdateInput fills in the port of each pad as it goes through them.
    port = -1;
    restoreFocus = true;
    UIViewportMask = 2;
}

void zUI::DoReset()
{
    // The state fields below are written directly instead of through Visible, FocusOn or Select. A
    // reset therefore sends no events, starts no motion and lets no flag couple visibility with
    // focus.
    DoResetMotion();
    const uint32_t flags = UIFlags(this);
    visible = (flags & kUIVisibleAtReset) != 0;
    focus = (flags & kUIFocusAtReset) != 0;
    selected = (flags & kUISelectedAtReset) != 0;
    brighten = (flags & kUIBrightenedAtReset) != 0;
}

void zUI::DoResetMotion()
{
    // Splits the record's matrix into scale, position and Euler angles, the separate values that
    // GetTransform puts together again. Whatever a motion did to them is overwritten.
    const Math::Matrix43 transform = Sext::LoadMatrix43(asset->Transform);
    const Math::Vector scale = transform.GetScale();
    current.scale = Math::Vector4(scale.data[0], scale.data[1], scale.data[2], 0.0f);
    const Math::Vector at = transform.GetPos();
    current.position = Math::Vector4(at.data[0], at.data[1], at.data[2], 0.0f);
    Math::Matrix43 turn;
    // The scale has to be taken out of the axes before angles are read from them, since it is
    // already held in current.scale.
    Math::SafeNormalize(turn, transform, Math::_matIdentity, 0.00001f);
    float ex = 0.0f, ey = 0.0f, ez = 0.0f;
    turn.GetEuler(ex, ey, ez);
    current.rotation = Math::Vector4(ex, ey, ez, 0.0f);

    const auto anchor = asset->anchor.get();
    // Cleared first, so a widget whose anchor is not found ends up without a parent and not with
    // the one from before.
    parent = nullptr;
    if (anchor == Sext::eAnchorType::Widget)
    {
        // Placed relative to the anchor widget; without it the stored position
        // stands (as a screen position).
        zUI* anchorWidget = zUIFromBase(zSceneFindEntity(asset->anchorWidget.Get()));
        if (anchorWidget && anchorWidget != this && anchorWidget->asset)
        {
            // The anchor's position comes from its record, not from its current state, so the
            // order in which the two are reset does not matter. With the anchor stored at x 300
            // and this widget at 350, the offset is 50; if the anchor has since moved to 320,
            // unrotated, GetX gives 370.
            const Math::Vector origin = Sext::LoadMatrix43(anchorWidget->asset->Transform).GetPos();
            current.position.x() -= origin.data[0];
            current.position.y() -= origin.data[1];
            current.position.z() -= origin.data[2];
            parent = anchorWidget;
        }
    }
    else
    {
        // Widgets anchored to a screen side move outwards by 0.9 of the extra
        // half-width (a wide screen) or half-height (a tall one) of a 960 x 720
        // screen: on 16:9, 0.9 x (480 - 360 x 16/9) = -144.
        const float a = ScreenAspect();
        using enum Sext::eAnchorType;
        // At exactly 4:3 neither branch runs. Corner anchors move only sideways on a wide screen
        // and only up or down on a tall one.
        if (a > 4.0f / 3.0f)
        {
            const float shift = 0.9f * (480.0f - 360.0f * a);
            // The shift is negative here, so adding it moves the left side further left and
            // subtracting it moves the right side further right.
            if (anchor == TopLeft || anchor == Left || anchor == BottomLeft)
                current.position.x() += shift;
            else if (anchor == TopRight || anchor == Right || anchor == BottomRight)
                current.position.x() -= shift;
        }
        else if (a < 4.0f / 3.0f)
        {
            // Negative as well: an aspect of 1 gives 0.9 x (360 - 480) = -108, so top widgets gain
            // 108 in y and bottom ones lose 108, y growing upwards.
            const float shift = 0.9f * (360.0f - 480.0f / a);
            if (anchor == TopLeft || anchor == Top || anchor == TopRight)
                current.position.y() -= shift;
            else if (anchor == BottomLeft || anchor == Bottom || anchor == BottomRight)
                current.position.y() += shift;
        }
    }
    current.color = asset->color.get();
    current.brightness = asset->brightness.get();
    // Drops a running motion, so that the next DoUpdate does not apply it over the values just
    // restored.
    motion = nullptr;
    motionTime = 0.0f;
    motionFiredEvent = false;
}

void zUI::DoHandleEvent(xBase* /*from*/, uint32_t event, Sext::EventAny* params)
{
    // The simple cases only change this widget. The combined ones make all their changes first and
    // then signal each part, so links on the simple events fire too and see the final state.
    // Signal comes back into this switch, so no case may signal its own event, or the calls would
    // not end.
    switch (event)
    {
    case eEventEnable: baseFlags |= XBASE_ENABLED; break;
    case eEventDisable: baseFlags &= ~XBASE_ENABLED; break;
    case eEventUIFocusOn: FocusOn(); break;
    case eEventUIFocusOff: FocusOff(); break;
    case eEventUISelect: Select(); break;
    case eEventUIUnselect: Unselect(); break;
    case eEventUIFocusOnSelect:
        FocusOn();
        Select();
        Signal(this, eEventUIFocusOn);
        Signal(this, eEventUISelect);
        break;
    case eEventUIFocusOffUnselect:
        FocusOff();
        Unselect();
        Signal(this, eEventUIFocusOff);
        Signal(this, eEventUIUnselect);
        break;
    case eEventUIShowFocusOnSelect:
        Visible();
        FocusOn();
        Select();
        Signal(this, eEventUIShow);
        Signal(this, eEventUIFocusOn);
        Signal(this, eEventUISelect);
        break;
    case eEventUIFocusOffUnselectHide:
        FocusOff();
        Unselect();
        Invisible();
        Signal(this, eEventUIFocusOff);
        Signal(this, eEventUIUnselect);
        Signal(this, eEventUIHide);
        break;
    case eEventUIShow: Visible(); break;
    case eEventUIHide: Invisible(); break;
    case eEventUIFlipVisibility:
        // Signals the resulting hide or show, never the flip, so the re-entry through Signal
        // repeats the same state and does not flip it back.
        if (visible)
        {
            Invisible();
            Signal(this, eEventUIHide);
        }
        else
        {
            Visible();
            Signal(this, eEventUIShow);
        }
        break;
    case eEventUIBrighten: brighten = true; break;
    case eEventUIUnbrighten: brighten = false; break;
    case eEventReset:
    case eEventUIReset:
    case eEventDebugReset: DoReset(); break;
    // Restores placement, colour and brightness and drops the motion, but leaves visible, focus,
    // selected and brighten as they are.
    case eEventUIResetMotion: DoResetMotion(); break;
    case eEventUISetMotion:
    {
        // Without parameters the event means stop. Signal passes none to the widget itself, so
        // signalling this event also stops its motion.
        if (!params)
        {
            StopMotion();
            break;
        }
        float loop = 0.0f, restart = 0.0f;
        uint64_t id = 0;
        // Loop and restart arrive as floats, where any value but zero means yes; the motion's id
        // sits at offset 16.
        zEntEventParam(params, 0, loop);
        zEntEventParam(params, 4, restart);
        zEntEventParam(params, 16, id);
        // A record that names no loaded motion leaves the widget as it is.
        World::EntityManager* manager = World::GetEntityManager();
        auto* next = id && manager ? static_cast<Sext::UI_Motion*>(manager->FindAssetOfType(id, kUIMotionType))
                                   : nullptr;
        if (next)
            RunMotion(next, loop != 0.0f, restart != 0.0f);
        break;
    }
    default: break;
    }
}

void zUI::Signal(xBase* from, uint32_t event)
{
    // The widget reacts before its links are walked, so the receivers find it already changed. An
    // event the switch does not know, such as a pad press, goes straight to the links.
    DoHandleEvent(from, event, nullptr);
    // The reaction may change the links under the walk: the array and its count
    // are read again for every link.
    for (uint32_t i = 0; linkArray && i < linkArray->EventLinksArray.count.get(); ++i)
    {
        const Sext::LinkAssetBaseNew& link = linkArray->EventLinksArray[i];
        if (link.disabled.get() || static_cast<uint32_t>(link.srcEvent.type.get()) != event)
            continue;
        const uint64_t destination = link.dstAssetID.Get();
        const auto destinationEvent = static_cast<uint32_t>(link.dstEvent.type.get());
        Sext::EventAny* sent = link.dstEvent.v.Get();
        // The handler gets the destination as an id, before any lookup, and takes the place of the
        // normal delivery for this link.
        if (signalHandler)
        {
            signalHandler(from, destination, destinationEvent, sent, signalUser);
            continue;
        }
        // A link whose destination cannot be found is passed over, and the walk goes on with the
        // next one.
        if (xBase* to = zEntEventDestination(destination))
            zEntEvent(from, 0, to, destinationEvent, sent, xBaseAssetBytesFrom(this, sent), FE_NO);
    }
}

void zUI::FocusOn()
{
    focus = true;
    // Signal makes the widget handle the show event itself, which calls Visible a second time.
    // That ends there, because Visible signals nothing.
    if (UIFlags(this) & kUIFocusDrivesVisibility)
    {
        Visible();
        Signal(this, eEventUIShow);
    }
}

void zUI::FocusOff()
{
    focus = false;
    if (UIFlags(this) & kUIFocusDrivesVisibility)
    {
        Invisible();
        Signal(this, eEventUIHide);
    }
}

void zUI::Visible()
{
    // Raised whenever a widget is shown; Invisible does not lower it again.
    uiAnyActive = 1;
    visible = true;
    if (UIFlags(this) & kUIVisibleSetsFocus)
        focus = true;
}

void zUI::Invisible()
{
    visible = false;
    if (UIFlags(this) & kUIInvisibleClearsFocus)
        focus = false;
}

void zUI::Select()
{
    selected = true;
    const uint32_t flags = UIFlags(this);
    // With kUISelectRunsMotion set but no motion loaded, the current motion goes on. With just
    // kUIUnselectRunsMotion set, selecting stops the motion that unselecting began. With neither
    // bit, motion is left alone.
    if (flags & kUISelectRunsMotion)
    {
        if (selectedMotion)
            RunMotion(selectedMotion, (flags & kUISelectLoops) != 0, (flags & kUISelectRestarts) != 0);
    }
    else if (flags & kUIUnselectRunsMotion)
        StopMotion();
}

void zUI::Unselect()
{
    selected = false;
    const uint32_t flags = UIFlags(this);
    // The mirror of Select: the unselect bit runs the other motion with its own loop and restart
    // bits, and the select bit alone means stop.
    if (flags & kUIUnselectRunsMotion)
    {
        if (unselectedMotion)
            RunMotion(unselectedMotion, (flags & kUIUnselectLoops) != 0, (flags & kUIUnselectRestarts) != 0);
    }
    else if (flags & kUISelectRunsMotion)
        StopMotion();
}

// Moves focus and selection to the widget named by one of the record's four neighbour fields. An
// empty id, a neighbour that is not in the scene or one that is this widget itself changes nothing
// and sends no events.
void zUI::AutoMenu(Sext::uid Sext::zUIPart::*neighbour, uint32_t directionEvent)
{
    const uint64_t id = (asset->*neighbour).Get();
    if (!id)
        return;
    zUI* next = zUIFromBase(zSceneFindEntity(id));
    if (!next || next == this)
        return;
    // Going down from A over a locked B to C, the inner call runs on B: it signals B's menu
    // events, takes focus from B and gives it to C. Only then does A signal its own and lose
    // focus.
    if (next->locked)
    {
        // Focus skips a locked widget in a column (a chain of them to its end);
        // sideways it only leaves this widget.
        if (directionEvent == eEventUIAutoMenuRunUp || directionEvent == eEventUIAutoMenuRunDown)
            next->AutoMenu(neighbour, directionEvent);
        Signal(this, eEventUIAutoMenuRun);
        Signal(this, directionEvent);
        DoHandleEvent(this, eEventUIFocusOffUnselect, nullptr);
        Signal(this, eEventUIFocusOffUnselect);
        return;
    }
    // The run and direction events go out while this widget still has focus; then it lets go, and
    // the neighbour takes over last, with this widget as the sender.
    Signal(this, eEventUIAutoMenuRun);
    Signal(this, directionEvent);
    DoHandleEvent(this, eEventUIFocusOffUnselect, nullptr);
    Signal(this, eEventUIFocusOffUnselect);
    next->DoHandleEvent(this, eEventUIFocusOnSelect, nullptr);
    next->Signal(this, eEventUIFocusOnSelect);
}

// Turns one pad's buttons into events on this widget. False tells UpdateInput to read no further
// pads this frame; true lets it go on to the next.
bool zUI::ReadPad(zPlayerInput* pad)
{
    zSystemUIShowingChanged = 0;
    for (const zUIPadEvent& release : kUIReleases)
    {
        if (release.select && !bAllowSelectInput)
            continue;
        if (pad->Released(release.action, false, true))
            Signal(this, release.event);
    }
    // Asked after the releases, so a pause that one of their links has just begun already holds
    // back the presses.
    if (zGameIsPaused())
        return false;
    if (!UIMgr::noPressStart && pad->Pressed(MISCACTION_START, false, true))
    {
        // Start during the upgrade pause sends nothing and also drops this frame's other presses.
        if (zUIGetPauseType() == PAUSE_UPGRADE)
            return false;
        Signal(this, eEventPadPressStart);
        xTRCClearPadMsg();
    }
    for (const zUIPadEvent& press : kUIPresses)
    {
        if (press.select && !bAllowSelectInput)
            continue;
        if (pad->Pressed(press.action, false, true))
            Signal(this, press.event);
    }
    // The table above has already signalled the plain direction presses, so their links run before
    // focus moves. Up wins over down and left over right, but the two pairs are separate, so a
    // diagonal runs both.
    if (UIFlags(this) & kUIAutoMenu)
    {
        if (pad->Pressed(MISCACTION_UP, false, true))
            AutoMenu(&Sext::zUIPart::autoMenuUp, eEventUIAutoMenuRunUp);
        else if (pad->Pressed(MISCACTION_DOWN, false, true))
            AutoMenu(&Sext::zUIPart::autoMenuDown, eEventUIAutoMenuRunDown);
        if (pad->Pressed(MISCACTION_LEFT, false, true))
            AutoMenu(&Sext::zUIPart::autoMenuLeft, eEventUIAutoMenuRunLeft);
        else if (pad->Pressed(MISCACTION_RIGHT, false, true))
            AutoMenu(&Sext::zUIPart::autoMenuRight, eEventUIAutoMenuRunRight);
    }
    return true;
}

void zUI::UpdateInput()
{
    const uint32_t flags = UIFlags(this);
    // Leaves before the joining step as well, so a motion that locks input also keeps Start from
    // activating a pad.
    if ((motion && motion->lockInput.get()) || !bAllowInput || zPlayerInputNS::GetDebugPad())
        return;
    if (globals.inSystemMessage && !(flags & kUIReadsPadsInSystemMessage))
        return;
    // Tests lastFocus, which FocusOn and FocusOff do not touch. Focus handed over by AutoMenu
    // therefore does not by itself let the neighbour read the same press.
    if (!lastFocus && !(flags & kUIReadsPadsWithoutFocus))
        return;

    // Start on a pad that is only present makes it active (joining).
    for (int i = 0; i < kTRCPadCount && xTRCPadFindFirstPadState(i, TRC_PadStatePresent); ++i)
    {
        port = xTRCPadGetPadPort(i);
        zPlayerInput* pad = zPlayerInputNS::GetPadAtGamePort(port);
        // Joining needs focus itself, even for a widget that reads pads without it, and a pad that
        // is inserted and has just pressed Start.
        if (!pad || !focus || UIMgr::noPressStart || xTRCPadGetStateIdx(i) != TRC_PadInserted ||
            !pad->Pressed(GAMEACTION_PAUSE, false, true))
            continue;
        // Runs for the first Start on the title screen only, as firstStartPressed then closes it.
        // The start event is signalled last, when the pad is already active.
        if (!globals.firstStartPressed && zGameModeGet() == eGameMode_Title)
        {
            xSerialLoadBackUpBuffer();
            zSceneLoad(globals.sceneCur, false);
            globals.firstStartPressed = true;
            xTRCPadSetStatePadPort(port, TRC_PadActive);
            xTRCPadReOrder();
            xTRCClearPadMsg();
            Signal(this, eEventPadPressStart);
        }
        else if (globals.allowPadActiveOnStart && port >= 0 && port < 4 && gAllowPortActivationThisFrame[port])
        {
            xTRCPadSetStatePadPort(port, TRC_PadActive);
            xTRCPadReOrder();
            xTRCClearPadMsg();
        }
    }
    // When no menu is shown at boot, the first pad becomes active by being present, without a
    // Start press.
    if (!globals.showMenuOnBoot && xTRCPadGetPadStateIdx(0) == TRC_PadStatePresent)
        xTRCPadSetState(0, TRC_PadActive);

    // Every pad that drives the widget makes its own events.
    for (int i = 0; i < kTRCPadCount && !xTRCPadIsControlsDisabled(); ++i)
    {
        // The search moves i forward itself: if only slot 2 fits, i goes from 0 to 2, and the loop
        // then goes on from 3.
        if (!NextInputPad(i))
            return;
        port = xTRCPadGetPadPort(i);
        // The upper bound keeps the shift within the mask's 32 bits.
        if (port < 0 || port >= 32 || !(UIMgr::activeUIPads & (1u << port)))
            continue;
        const int player = xTRCPadGetPortPlayerMapOfPort(port);
        if (player < 0)
            continue;
        const uint32_t focusType = static_cast<uint32_t>(asset->focusType.get());
        // The focus type is read as a mask of players: 5 lets players 0 and 2 through. The primary
        // player setting is compared as a whole value and goes by port, not by player number.
        const bool served = (player < 32 && (focusType & (1u << player))) ||
                            (focusType == static_cast<uint32_t>(Sext::eFocusType::FocusPrimaryPlayer) &&
                             port == globals.playerPort);
        if (!served)
            continue;
        zPlayerInput* pad = zPlayerInputNS::GetPadAtGamePort(port);
        if (pad && !ReadPad(pad))
            return;
    }
}

void zUI::DoUpdate(float dt)
{
    // Input comes first, so a motion started by a press in this frame already advances by dt and
    // is applied in the same frame.
    UpdateInput();
    if (motion)
    {
        motionTime += dt;
        ApplyMotion();
    }
}

void zUI::DumpState(System::JsonWriter& json) const
{
    json.Key("anchor");
    json.Int(static_cast<int>(asset->anchor.get()));
    json.Key("position");
    json.BeginArray();
    // X and y are resolved through the parents, while z is the widget's own value, an offset if it
    // has a parent.
    json.Float(GetX());
    json.Float(GetY());
    json.Float(current.position.z());
    json.EndArray();
    json.Key("scale");
    json.BeginArray();
    json.Float(current.scale.x());
    json.Float(current.scale.y());
    json.EndArray();
    json.Key("color");
    json.Hex(current.color);
    json.Key("alpha");
    // Alpha is the lowest byte of the colour: 0x11223380 gives 128.
    json.Int(current.color & 0xFF);
    json.Key("visible");
    json.Bool(visible);
    json.Key("focused");
    json.Bool(focus);
    json.Key("selected");
    json.Bool(selected);
    json.Key("locked");
    json.Bool(locked);
    json.Key("motion");
    if (motion)
        json.Hex(motion->base.id.Get());
    else
        json.Null();
    json.Key("motionTime");
    json.Float(motionTime);
}
