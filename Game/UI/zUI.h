// The widget base: every on-screen widget of the older engine (controllers now;
// images, boxes, models, texts and Flash players as they come) is a zUI made
// from a stored widget record. It keeps a current and a start screen state in
// units of a screen 720 high with the origin at the centre (x right, y up),
// plays one motion at a time, has focus, selection, visibility and brightening
// flags, turns the pad presses of the players it serves into events, and sends
// everything it does on through its own links (Signal), so that menus are wired
// together by links alone.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xGameServices.h"
#include "Engine/Math/Matrix.h"
#include "Engine/Util/StringHash.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Interface.h"

#include <cstdint>

// Event ids of the widgets. Those without a display name are given by value.
constexpr uint32_t eEventUIShow = 0x27858BA2; // xStrHash("visible")
constexpr uint32_t eEventUIHide = 0xAE72E9E5;
constexpr uint32_t eEventUIFocusOnSelect = 0xF9F2A2BC;
constexpr uint32_t eEventUIFocusOffUnselect = 0xF72073ED;
constexpr uint32_t eEventUIShowFocusOnSelect = 0xBE78B459;
constexpr uint32_t eEventUIFocusOffUnselectHide = 0xC1424617;
constexpr uint32_t eEventUIMotionInFinished = 0xE8EC4E51;
constexpr uint32_t eEventUIMotionOutFinished = 0x30EDA992;
constexpr uint32_t eEventUIFocusOn = Util::EventId("UI Focus On");
constexpr uint32_t eEventUIFocusOff = Util::EventId("UI Focus Off");
constexpr uint32_t eEventUISelect = Util::EventId("UI Select");
constexpr uint32_t eEventUIUnselect = Util::EventId("UI Unselect");
constexpr uint32_t eEventUIFlipVisibility = Util::EventId("UI Flip Visibility");
constexpr uint32_t eEventUIBrighten = Util::EventId("UI Brighten");
constexpr uint32_t eEventUIUnbrighten = Util::EventId("UI Unbrighten");
constexpr uint32_t eEventUIReset = Util::EventId("UI Reset");
constexpr uint32_t eEventUIResetMotion = Util::EventId("UI Reset Motion");
constexpr uint32_t eEventUISetMotion = Util::EventId("UI Set Motion");
constexpr uint32_t eEventUIMotionFinished = Util::EventId("UI Motion Finished");
constexpr uint32_t eEventUIMotionLoop = Util::EventId("UI Motion Loop");
constexpr uint32_t eEventUIAutoMenuRun = Util::EventId("UI Auto Menu Run");
constexpr uint32_t eEventUIAutoMenuRunUp = Util::EventId("UI Auto Menu Run Up");
constexpr uint32_t eEventUIAutoMenuRunDown = Util::EventId("UI Auto Menu Run Down");
constexpr uint32_t eEventUIAutoMenuRunLeft = Util::EventId("UI Auto Menu Run Left");
constexpr uint32_t eEventUIAutoMenuRunRight = Util::EventId("UI Auto Menu Run Right");
constexpr uint32_t eEventPadPressStart = Util::EventId("PadPressStart");

// The type index of the stored motions ("UI_Motion").
constexpr uint32_t kUIMotionType = 216;

// One step of a motion: what its commands make of the widget's start state.
struct zUIMotionFrame
{
    float offsetX, offsetY; // screen units
    float scaleX, scaleY;
    float textScaleX, textScaleY;
    float rotation; // degrees
    float offsetU, offsetV;
    uint32_t color; // red in the top byte, alpha in the low byte
    uint8_t brightness;
    bool visible;
};

// The custom signal handler: the sender, the link's destination id, event and
// parameters, and the user pointer given with it.
using zUISignalHandler = void (*)(xBase* from, uint64_t destination, uint32_t event, Sext::EventAny* params,
                                  void* user);

class zUI : public World::xOGEntity, public zUIInputSwitches
{
public:
    // The screen state: position (z only sorts), scale (x, y: width and height
    // factors), Euler rotation in radians (motions turn z), colour and brightness.
    struct State
    {
        Math::Vector4 position;
        Math::Vector4 scale;
        Math::Vector4 rotation;
        uint32_t color = 0;
        uint8_t brightness = 0;
    };

    explicit zUI(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // The tie-break of the manager's drawing order.
    virtual uint64_t GetSortKey() const = 0;
    virtual bool IsForceHDR() const { return forcehdr; }
    virtual bool IsRestoreFocus() const { return restoreFocus; }
    virtual void SetX(float x) { current.position.x() = x; }
    virtual void SetY(float y) { current.position.y() = y; }
    virtual void SetWidth(float w) { current.scale.x() = w; }
    virtual void SetHeight(float h) { current.scale.y() = h; }
    virtual void SetRotation(float radians) { current.rotation.z() = radians; }
    virtual void SetBrightness(uint8_t b) { current.brightness = b; }
    virtual void SetColor(uint32_t c) { current.color = c; }
    // With an anchor widget, the position taken through its transform.
    virtual float GetX() const;
    virtual float GetY() const;
    virtual float GetWidth() const { return current.scale.x(); }
    virtual float GetHeight() const { return current.scale.y(); }
    virtual float GetRotation() const { return current.rotation.z(); }
    virtual uint8_t GetBrightness() const { return current.brightness; }
    virtual uint32_t GetColor() const { return current.color; }

    virtual void DoInit();
    virtual void DoSetup() {}
    virtual void DoReset();
    virtual void DoResetMotion();
    virtual void DoHandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    virtual void DoRender() const = 0;
    // Pad input, then the motion step.
    virtual void DoUpdate(float dt);
    virtual void DoExit() {}
    virtual void DoInitMotion() { startMovement = current; }
    virtual void DoApplyMotionFrame(const zUIMotionFrame* frame);
    virtual void FocusOn();
    virtual void FocusOff();
    virtual void Select();
    virtual void Unselect();
    virtual void Visible();
    virtual void Invisible();

    // The widget's own reaction to `event`, then every enabled link of its own
    // whose source event it is.
    void Signal(xBase* from, uint32_t event);
    // Moves focus to the neighbour the asset names for a direction.
    void AutoMenu(Sext::uid Sext::zUIPart::*neighbour, uint32_t directionEvent);

    // Motions (zUIMotion.cpp).
    void RunMotion(Sext::UI_Motion* motion, bool loop, bool restart);
    void StopMotion();
    void ApplyMotion();
    // The eased part of `distance` covered at motionTime by a command running
    // from `start` to `end` (seconds) with those acceleration and deceleration
    // times (the first argument is not used).
    float CalcAcceleratedDistance(float, float distance, float start, float end, float accel, float decel) const;
    // The clock of a motion driven by a game value (parameterType), seconds.
    static float GetParameterizedMotionTime(float totalTime, uint16_t type, uint64_t object);

    // Scale, then rotation, then position; the anchor widget's no-scale
    // transform on top.
    void GetTransform(Math::Matrix43& out) const;
    void GetNoScaleTransform(Math::Matrix43& out) const;

    void DumpState(System::JsonWriter& json) const override;

    uint32_t UIViewportMask = 0;
    Sext::zUIPart* asset = nullptr;
    State current;
    State startMovement; // the state when the running motion started
    Sext::UI_Motion* selectedMotion = nullptr;
    Sext::UI_Motion* unselectedMotion = nullptr;
    int32_t port = -1; // the port of the last pad the input step examined
    zUI* parent = nullptr; // the anchor widget
    bool visible = false;
    bool focus = false;
    bool lastFocus = false; // focus at the start of this frame's manager update
    bool selected = false;
    bool brighten = false;
    bool hdrPass = false;
    bool locked = false; // ignores motions; automatic menus skip it
    bool forcehdr = false;
    bool restoreFocus = false;
    Sext::UI_Motion* motion = nullptr; // the running motion
    float motionTime = 0.0f;           // seconds
    bool motionFiredEvent = false;
    bool motionLoop = false;

    // Class-wide switches.
    static bool bAllowSelectInput;
    // One byte a pad port: whether a Start press may make that pad active.
    static uint8_t gAllowPortActivationThisFrame[4];
    static zUISignalHandler signalHandler;
    static void* signalUser;

    static void ResetAllowPadActivationThisFrame();
    static void SetAllowPadActivationThisFrame(int port, bool allow);

    // The screen's shape (width over height, times the interface viewport's
    // pixel aspect), found once for the program's life. SetScreenAspect fixes it
    // (tests); a value of 0 lets the next widget find it again.
    static float ScreenAspect();
    static void SetScreenAspect(float aspect);

private:
    // The input step of DoUpdate.
    void UpdateInput();
    // One pad's releases and presses; false when the input step ends.
    bool ReadPad(zPlayerInput* pad);
    // Fills a motion frame from the running motion at motionTime.
    void FillMotionFrame(zUIMotionFrame& frame) const;
};

// The widget that an older-engine object is, or null.
zUI* zUIFromBase(xBase* object);

// The common initialisation of every widget from its record: base, record,
// event callback, then DoInit and DoReset.
void zUI_Init(zUI* widget, Sext::zUIPart* record);

void zUISetCustomSignalHandler(zUISignalHandler handler, void* user);
