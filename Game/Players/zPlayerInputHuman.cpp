// The human input's binding to a pad, its gates, buttons, sticks, rumble,
// accessories and cheat queries.
#include "Game/Players/zPlayerInputHuman.h"

#include "Core/x/xTRCPad.h"
#include "Engine/IO/Pad.h"
#include "Engine/IO/PadNative.h"
#include "Engine/TRC/TRCModule.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayerInputPadMgr.h"

#include <bit>
#include <cmath>

using namespace zPlayerInputNS;

namespace {

// A reference to the one shared manager, so the accessory calls below all read and change the same
// state.
TRC::TRCPadManager& TrcPads()
{
    return TRC::trcModule.trcPadManager;
}

} // namespace

zPlayerInputHuman::zPlayerInputHuman() = default;

// --- The pad and its binding -------------------------------------------------------

IO::PadLayout zPlayerInputHuman::GetPadLayout() const
{
    // This getter and the ones below answer a neutral value while unbound, so a caller can ask
    // without first checking for a pad.
    return curPad ? curPad->istate.padLayout : IO::PL_INVALID;
}

IO::PadSubLayout zPlayerInputHuman::GetPadSubLayout() const
{
    return curPad ? curPad->istate.padSubLayout : IO::PSL_NONE;
}

int zPlayerInputHuman::GetPadWbcErr() const
{
    return curPad ? curPad->istate.wbc_err : 0;
}

float zPlayerInputHuman::GetPadWeight() const
{
    return curPad ? curPad->istate.tgc_weight : 0.0f;
}

void zPlayerInputHuman::ResetZeroPoint()
{
    if (curPad)
        curPad->ResetZeroPoint();
}

bool zPlayerInputHuman::GetZeroPointSet() const
{
    return curPad && curPad->istate.zeroPointSet;
}

// One call either binds, releases or maintains, never two of these. When the asked port changes,
// this call lets the old pad go and a later call binds the new one, so the input is without a pad
// in between.
void zPlayerInputHuman::Update(unsigned int port)
{
    if (!curPad)
    {
        IO::Pad* pad = IO::GetAttachedPadFromPort(port);
        // The pad is used right after this test, so a true answer has to mean a real pad.
        if (padManager.AcquirePad(pad))
        {
            // Taken before curPort is overwritten, because the port swap below needs the port held
            // before this bind; that is kNoPort on a first bind or after a release.
            const unsigned int oldPort = curPort;
            curPad = pad;
            curPort = port;
            // Binding enables the input again, even when DisablePad was called while it had no
            // pad.
            isDisabled = false;
            xTRCPadInsert(static_cast<int>(port));
            xTRCSwapPorts(static_cast<int>(oldPort), pad->GetDevicePort());
            // The device's own port has the last word over the asked one, since rumble and the
            // connection checks use curPort.
            curPort = static_cast<unsigned int>(pad->GetDevicePort());
        }
    }
    else
    {
        const IO::PadInput& input = curPad->istate;
        // The changed bit alone would also be set on the frame a pad connects. Together with a
        // clear connected flag it means the pad left just now.
        const bool left = (input.changed & IO::PAD_FLAG_CONNECTED) && !(input.flags & IO::PAD_FLAG_CONNECTED);
        if (left || port != curPort)
        {
            // If the manager does not release the pad, nothing is cleared here: pad, port and
            // enabled state stay together as they were.
            if (padManager.ReleasePad(curPad))
            {
                curPort = kNoPort;
                curPad = nullptr;
                isDisabled = true;
                xTRCPadRemove(static_cast<int>(port));
            }
        }
        else
        {
            // The range test comes first because allowedPorts has four entries. With the defaults,
            // ports 2 and 3 are disconnected here, while the input itself stays bound for this
            // call.
            if (port >= 4 || !allowedPorts[port])
                IO::PadNative::DisconnectPad(static_cast<int>(port));
            switch (input.padSubLayout)
            {
            case IO::PSL_WII_NUNCHUK:
                nunchukConnected = true;
                wiiClassicControllerConnected = false;
                break;
            case IO::PSL_WII_CLASSIC:
                nunchukConnected = false;
                wiiClassicControllerConnected = true;
                break;
            // A balance board leaves both accessory flags as they last were, where the default
            // case clears them.
            case IO::PSL_WII_BALANCE:
                break;
            default:
                nunchukConnected = false;
                wiiClassicControllerConnected = false;
                break;
            }
        }
    }
    // Follows a bound pad whose device has moved to another port, before the requests below are
    // applied.
    if (curPad && curPad->device && static_cast<unsigned int>(curPad->GetDevicePort()) != curPort)
        curPort = static_cast<unsigned int>(curPad->GetDevicePort());
    // Requests may only be applied with a pad. Without one, the enable and disable methods would
    // just store the request again, and ApplyPendingRequests would then wipe it.
    if (curPad)
        ApplyPendingRequests();
}

// Each accessory has a single request field, so the last request made while unbound wins: an
// enable followed by a disable leaves only the disable to carry out.
void zPlayerInputHuman::ApplyPendingRequests()
{
    if (shouldEnableWiiClassicController == Connect_Enable)
        EnableWiiClassicController();
    else if (shouldEnableWiiClassicController == Connect_Disable)
        DisableWiiClassicController();
    // The enable and disable methods do not clear the request themselves. Clearing it here makes
    // it run once instead of on every update.
    shouldEnableWiiClassicController = Connect_None;

    if (shouldEnableGamecubeController == Connect_Enable)
        EnableGamecubeController();
    else if (shouldEnableGamecubeController == Connect_Disable)
        DisableGamecubeController();
    shouldEnableGamecubeController = Connect_None;

    if (shouldEnableWiiMotionPlus == Connect_Enable)
        EnableWiiMotionPlus(wiiMotionPlusExtension);
    else if (shouldEnableWiiMotionPlus == Connect_Disable)
        DisableWiiMotionPlus();
    shouldEnableWiiMotionPlus = Connect_None;
}

// Forgets only the motion history. The binding, the disabled flags, the pad type and the pending
// requests survive a reset.
void zPlayerInputHuman::Reset()
{
    lastAcc.assign(0.0f);
    swingVec.assign(0.0f);
    swingSpeedMax = 0.0f;
    swingDir.assign(1.0f, 0.0f, 0.0f);
    wasSwinging = false;
    for (ShakeRecognition& shake : shakeRecognition)
    {
        shake.shakeInProgress = false;
        shake.shakeCounter = 0;
    }
}

void zPlayerInputHuman::EnablePad()
{
    if (curPad)
        isDisabled = false;
}

void zPlayerInputHuman::DisablePadType(PadType type)
{
    // A type outside the table is ignored, which keeps the write inside disabledTypes.
    if (type >= 0 && type < PADTYPE_LAST)
        disabledTypes[type] = true;
}

void zPlayerInputHuman::EnablePadType(PadType type)
{
    if (type >= 0 && type < PADTYPE_LAST)
        disabledTypes[type] = false;
}

bool zPlayerInputHuman::IsPadTypeDisabled(PadType type) const
{
    if (!curPad || type < 0 || type >= PADTYPE_LAST)
        return true;
    return disabledTypes[type];
}

// --- Gates --------------------------------------------------------------------------

bool zPlayerInputHuman::Allowed(PadType type) const
{
    // The range tests must stay ahead of the disabledTypes lookup, which uses the type as its
    // index.
    if (isDisabled || !curPad || type < 0 || type >= PADTYPE_LAST || disabledTypes[type])
        return false;
    // The rule works one way: in PADTYPE_DEBUG a PADTYPE_GAME query is refused, but in
    // PADTYPE_GAME a PADTYPE_DEBUG query passes.
    return !(curPadType == PADTYPE_DEBUG && type != PADTYPE_DEBUG);
}

bool zPlayerInputHuman::RowAllowed(const ButtonMapRow& row, bool pressed) const
{
    // Checked before the exceptions below, so disabling PADTYPE_MISC or PADTYPE_PAUSE refuses
    // their rows too.
    if (row.type >= 0 && row.type < PADTYPE_LAST && disabledTypes[row.type])
        return false;
    // Pause rows pass in any pad type for a press only. On and Released reach them just while the
    // current type is PADTYPE_PAUSE.
    return row.type == curPadType || row.type == PADTYPE_MISC || (pressed && row.type == PADTYPE_PAUSE);
}

// A true answer also promises a bound pad, and the button methods read curPad on the strength of
// it. The mask is written only when the answer is true.
bool zPlayerInputHuman::QueryMask(uint32_t action, bool mapped, bool pressed, uint32_t& mask) const
{
    if (isDisabled || !curPad)
        return false;
    // A raw mask skips the row gate, so a disabled pad type does not stop it.
    if (!mapped)
    {
        mask = action;
        return true;
    }
    // The row is looked up by the pad's layout, so one action can stand for different buttons on
    // different pads.
    const ButtonMapRow* row = FindButtonMapRow(action, curPad->istate.padLayout);
    if (!row || !RowAllowed(*row, pressed))
        return false;
    mask = row->buttons;
    return true;
}

// --- Buttons ---------------------------------------------------------------------------

void zPlayerInputHuman::ClearPressed(uint32_t buttons)
{
    // Only the change bits go. A held button still answers On, but neither Pressed nor Released
    // sees its change any more.
    if (curPad)
        curPad->istate.changed &= ~static_cast<int>(buttons);
}

bool zPlayerInputHuman::Pressed(uint32_t action, bool anyBit, bool mapped)
{
    uint32_t mask = 0;
    if (!QueryMask(action, mapped, true, mask))
        return false;
    const auto flags = static_cast<uint32_t>(curPad->istate.flags);
    const auto changed = static_cast<uint32_t>(curPad->istate.changed);
    // A raw query ignores anyBit: one newly pressed button of the mask is enough.
    if (!mapped)
        return (mask & flags & changed) != 0;
    const uint32_t held = mask & flags;
    const uint32_t newly = held & changed;
    if (anyBit)
        return newly != 0;
    // The whole row must be down and at least one button new. For mask 0x3 with 0x1 already held,
    // pressing 0x2 gives held 0x3 and newly 0x2, so true; 0x2 alone gives held 0x2, so false.
    return held == mask && newly != 0;
}

bool zPlayerInputHuman::On(uint32_t action, bool anyBit, bool mapped)
{
    uint32_t mask = 0;
    if (!QueryMask(action, mapped, false, mask))
        return false;
    const uint32_t held = mask & static_cast<uint32_t>(curPad->istate.flags);
    // anyBit counts only for mapped queries. A raw mask needs all its buttons down, and a mask of
    // 0 gets past the last comparison as true.
    if (mapped && anyBit)
        return held != 0;
    return held == mask;
}

bool zPlayerInputHuman::Released(uint32_t action, bool anyBit, bool mapped)
{
    uint32_t mask = 0;
    if (!QueryMask(action, mapped, false, mask))
        return false;
    const auto flags = static_cast<uint32_t>(curPad->istate.flags);
    // Buttons that changed and are now up. For mask 0x3 with 0x1 held and 0x2 just let go, flags
    // and released together cover 0x3, so the full-row test below passes.
    const uint32_t released = mask & static_cast<uint32_t>(curPad->istate.changed) & ~flags;
    if (!mapped || anyBit)
        return released != 0;
    // Every button of the row is still held or has just let go, one of them just now.
    return ((flags | released) & mask) == mask && released != 0;
}

float zPlayerInputHuman::Analog(uint32_t action)
{
    // The action indexes wiiButtonMap directly further down, so it has to be below ACTION_COUNT.
    if (isDisabled || !curPad || action >= ACTION_COUNT)
        return 0.0f;
    if (curPad->istate.padSubLayout != IO::PSL_WII_CLASSIC && !IsGamecubeControllerEnabled())
        return 0.0f;
    const ButtonMapRow& row = wiiButtonMap[action];
    // An empty mask must stop here: it has 32 leading zeros, which would make the index below -1.
    if (!RowAllowed(row, false) || row.buttons == 0)
        return 0.0f;
    // The pressure of the highest button, one further for a mask of several
    // buttons. MISCACTION_ALL's highest is HOME (17), which goes one past the
    // last pressure: such an index answers 0.
    int index = 31 - std::countl_zero(row.buttons);
    // Mask 0x20 has its highest bit at 5 and reads pressure 5; mask 0x30 has the same highest bit
    // but two buttons, so it reads pressure 6.
    if (std::popcount(row.buttons) > 1)
        ++index;
    if (index >= IO::PAD_BUTTON_INDEX_MAX_PAD_BUTTON)
        return 0.0f;
    return curPad->istate.pressure[index];
}

// Meant to be called every frame. A press starts the timer, then later calls answer a tap on an
// early release or a hold once the time is up. All actions share the one timer, so a press of
// another action starts the measurement afresh.
bool zPlayerInputHuman::TapHold(TapHoldStatus& status, uint32_t action)
{
    status = TapHold_Undetermined;
    if (Pressed(action, false, true))
    {
        tapHoldBaseTime = System::GetTime();
        tapHoldTimerStart = true;
        return false;
    }
    // Nothing is being measured, either because no press came yet or because the last one has been
    // settled.
    if (!tapHoldTimerStart)
        return false;
    const float held = (System::GetTime() - tapHoldBaseTime).Milliseconds();
    if (held < kTapHoldMilliseconds)
    {
        // Still undecided while the button is down; a release inside the limit is a tap, reported
        // once because the timer stops.
        if (!Released(action, false, true))
            return false;
        tapHoldTimerStart = false;
        status = TapHold_Tap;
        return true;
    }
    // The button went up between the last early call and this one, for example down at 490 ms and
    // up at 510 ms. That counts as neither tap nor hold.
    if (!On(action, false, true))
    {
        tapHoldTimerStart = false;
        return false;
    }
    // The timer keeps running, so a hold is reported on each call until the button is let go.
    status = TapHold_Hold;
    return true;
}

// Right wins over left and up over down when both are held. A diagonal gives (1, 1), longer than
// 1, which GetStickOffset scales back.
xVec2 zPlayerInputHuman::GetDpadAsStick()
{
    xVec2 v = {0.0f, 0.0f};
    if (On(MISCACTION_RIGHT, false, true))
        v.x = 1.0f;
    else if (On(MISCACTION_LEFT, false, true))
        v.x = -1.0f;
    if (On(MISCACTION_UP, false, true))
        v.y = 1.0f;
    else if (On(MISCACTION_DOWN, false, true))
        v.y = -1.0f;
    return v;
}

// --- Sticks ------------------------------------------------------------------------------

bool zPlayerInputHuman::ValidateStick(int stick, PadType type)
{
    // Sticks 0 to 2 are valid. Passing this also means a pad is bound, so the stick methods read
    // curPad without another test.
    return stick >= 0 && stick <= 2 && Allowed(type);
}

bool zPlayerInputHuman::HasClassicOrGamecube()
{
    return (curPad && curPad->istate.padSubLayout == IO::PSL_WII_CLASSIC) || IsGamecubeControllerEnabled();
}

xVec2 zPlayerInputHuman::GetStickOffset(int stick, PadType type)
{
    if (!ValidateStick(stick, type))
        return {0.0f, 0.0f};
    // A bare remote has no second stick: its D-pad stands in, at length 1.
    if (stick == 1 && curPad->istate.padLayout == IO::PL_WII && !HasClassicOrGamecube())
    {
        xVec2 v = GetDpadAsStick();
        const float length2 = v.length2();
        // A diagonal has a squared length of 2 and becomes about 0.707 per axis. With no direction
        // held the length is 0, and the test avoids dividing by it.
        if (length2 >= 1e-7f)
            v *= 1.0f / std::sqrt(length2);
        return v;
    }
    const IO::PadStick& s = curPad->istate.stick[stick];
    return {s.off.x(), s.off.y()};
}

xVec2 zPlayerInputHuman::GetStickDir(int stick, PadType type)
{
    if (!ValidateStick(stick, type))
        return {0.0f, 0.0f};
    const IO::PadStick& s = curPad->istate.stick[stick];
    return {s.dir.x(), s.dir.y()};
}

float zPlayerInputHuman::GetStickMag(int stick, PadType type)
{
    return ValidateStick(stick, type) ? curPad->istate.stick[stick].mag : 0.0f;
}

float zPlayerInputHuman::GetStickNormMag(int stick, PadType type)
{
    return ValidateStick(stick, type) ? curPad->istate.stick[stick].normMag : 0.0f;
}

float zPlayerInputHuman::GetStickAng(int stick, PadType type)
{
    return ValidateStick(stick, type) ? curPad->istate.stick[stick].ang : 0.0f;
}

zPlayerInput::InputDirection zPlayerInputHuman::StickOn(int stick, PadType type)
{
    // A magnitude of exactly 0.5 already counts as a direction.
    if (!ValidateStick(stick, type) || GetStickMag(stick, type) < 0.5f)
        return INPUT_DIR_NONE;
    return AngleToDirection(GetStickAng(stick, type));
}

// --- Rumble ----------------------------------------------------------------------------

void zPlayerInputHuman::StartRumble(float intensity)
{
    // |prev / new - 1| > 0.00001, without dividing by a new intensity of 0.
    if (isDisabled || std::fabs(prevIntensity - intensity) <= 0.00001f * std::fabs(intensity))
        return;
    // A drop to 0 gets this far too: from 0.5 to 0 the difference 0.5 exceeds a tolerance of 0, so
    // the device is sent an intensity of 0.
    if (curPad && curPad->device)
        curPad->device->StartRumble(static_cast<int>(curPort), intensity);
    prevIntensity = intensity;
}

// Unlike StartRumble this does not look at isDisabled, so a rumble can still be stopped after the
// input was disabled.
void zPlayerInputHuman::StopRumble()
{
    if (std::fabs(prevIntensity) > 0.00001f && curPad && curPad->device)
        curPad->device->StopRumble(static_cast<int>(curPort));
    // Back to 0, so that the next start is sent even at the intensity used before the stop.
    prevIntensity = 0.0f;
}

// --- Accessories and connection ----------------------------------------------------

bool zPlayerInputHuman::IsWiiClassicControllerConnected()
{
    return IsWiiClassicControllerEnabled() && curPad && curPad->istate.padSubLayout == IO::PSL_WII_CLASSIC;
}

bool zPlayerInputHuman::IsWiiClassicControllerEnabled()
{
    // Accessory activity is kept under globals.playerPort, not this input's curPort, so the answer
    // does not depend on which pad is bound here.
    return TrcPads().CheckAccessoryActivity(globals.playerPort, TRC::AccessoryType_Classic);
}

bool zPlayerInputHuman::IsWiiClassicControllerPrevious()
{
    return TrcPads().CheckPreviousAccessoryActivity(globals.playerPort, TRC::AccessoryType_Classic);
}

void zPlayerInputHuman::EnableWiiClassicController()
{
    if (!curPad)
    {
        // Remembered for ApplyPendingRequests, which calls this method again once Update has bound
        // a pad.
        shouldEnableWiiClassicController = Connect_Enable;
        return;
    }
    // The native layer is told by the bound pad's device port, while the activity record below
    // goes by globals.playerPort.
    IO::PadNative::SetGameCanUseWiiClassicController(true, curPad->GetDevicePort());
    TrcPads().EnableAccessoryActivity(globals.playerPort, TRC::AccessoryType_Classic);
    wiiClassicControllerEnabled = true;
}

void zPlayerInputHuman::DisableWiiClassicController()
{
    if (!curPad)
    {
        shouldEnableWiiClassicController = Connect_Disable;
        return;
    }
    IO::PadNative::SetGameCanUseWiiClassicController(false, curPad->GetDevicePort());
    TrcPads().DisableAccessoryActivity(globals.playerPort, TRC::AccessoryType_Classic);
    wiiClassicControllerEnabled = false;
}

void zPlayerInputHuman::EnableWiiNunchuk()
{
    // Without a pad the nunchuk request is dropped, not remembered as the Classic, GameCube and
    // motion-plus requests are.
    if (curPad)
        TrcPads().EnableAccessoryActivity(globals.playerPort, TRC::AccessoryType_Nunchuk);
}

void zPlayerInputHuman::DisableWiiNunchuk()
{
    if (curPad)
        TrcPads().DisableAccessoryActivity(globals.playerPort, TRC::AccessoryType_Nunchuk);
}

bool zPlayerInputHuman::IsGamecubeControllerConnected()
{
    return IsGamecubeControllerEnabled() && curPad && curPad->istate.gamecubeControllerConnected;
}

bool zPlayerInputHuman::IsGamecubeControllerEnabled()
{
    return TrcPads().CheckAccessoryActivity(globals.playerPort, TRC::AccessoryType_GameCube);
}

bool zPlayerInputHuman::IsGamecubeControllerPrevious()
{
    return TrcPads().CheckPreviousAccessoryActivity(globals.playerPort, TRC::AccessoryType_GameCube);
}

void zPlayerInputHuman::EnableGamecubeController()
{
    if (!curPad)
    {
        shouldEnableGamecubeController = Connect_Enable;
        return;
    }
    IO::PadNative::SetGameCanUseGamecubeController(true, curPad->GetDevicePort());
    TrcPads().EnableAccessoryActivity(globals.playerPort, TRC::AccessoryType_GameCube);
    gamecubeControllerEnabled = true;
}

void zPlayerInputHuman::DisableGamecubeController()
{
    if (!curPad)
    {
        shouldEnableGamecubeController = Connect_Disable;
        return;
    }
    IO::PadNative::SetGameCanUseGamecubeController(false, curPad->GetDevicePort());
    TrcPads().DisableAccessoryActivity(globals.playerPort, TRC::AccessoryType_GameCube);
    gamecubeControllerEnabled = false;
}

void zPlayerInputHuman::EnableWiiMotionPlus(bool extension)
{
    // Stored before the pad test, because ApplyPendingRequests passes this field back in when it
    // carries out a remembered request.
    wiiMotionPlusExtension = extension;
    if (!curPad)
    {
        shouldEnableWiiMotionPlus = Connect_Enable;
        return;
    }
    IO::PadNative::SetGameCanUseWiiMotionPlus(true, curPad->GetDevicePort(), extension);
}

void zPlayerInputHuman::DisableWiiMotionPlus()
{
    if (!curPad)
    {
        shouldEnableWiiMotionPlus = Connect_Disable;
        return;
    }
    IO::PadNative::SetGameCanUseWiiMotionPlus(false, curPad->GetDevicePort(), false);
}

bool zPlayerInputHuman::NunchukPrevious()
{
    return TrcPads().CheckPreviousAccessoryActivity(globals.playerPort, TRC::AccessoryType_Nunchuk);
}

bool zPlayerInputHuman::IsControllerConnected()
{
    TRC::TRCPadManager& trc = TrcPads();
    const int dominant = globals.playerPort;
    // The sign test keeps a negative player port from being cast to a huge unsigned number and
    // compared with curPort.
    if (dominant >= 0 && curPort == static_cast<unsigned int>(dominant))
    {
        if (trc.CheckAccessoryActivity(dominant, TRC::AccessoryType_GameCube))
            return true;
        // GameCube activity is enough by itself, but a Classic controller hangs on a remote, so
        // both the accessory and the pad must be connected.
        if (trc.CheckAccessoryActivity(dominant, TRC::AccessoryType_Classic))
            return trc.CheckAccessoryConnected(dominant) && trc.CheckPadConnected(dominant);
    }
    // The manager is asked only for a real port; kNoPort stops at the first test.
    return curPort < kNoPort && trc.CheckPadConnected(static_cast<int>(curPort));
}

// --- The fly cheat and debug statistics -------------------------------------------

bool zPlayerInputHuman::FlyCheatAction(uint32_t gamecube, uint32_t classic, uint32_t plain)
{
    if (isDisabled || !globals.enableFriendlyFly)
        return false;
    // The GameCube test comes first, so an enabled GameCube controller decides the buttons even
    // when a Classic controller is attached.
    if (IsGamecubeControllerEnabled())
        return On(GAMEACTION_FLYCHEAT_SHIFT_GAMECUBE, false, true) && Pressed(gamecube, false, true);
    if (curPad && curPad->istate.padSubLayout == IO::PSL_WII_CLASSIC)
        return On(GAMEACTION_FLYCHEAT_SHIFT, false, true) && Pressed(classic, false, true);
    // Without either controller a single press is enough, with no shift to hold.
    return Pressed(plain, false, true);
}

bool zPlayerInputHuman::FlyCheat()
{
    // The third argument is the plain case, so the row ending in _CLASSIC is the one used when
    // neither a Classic nor a GameCube controller applies. The same holds for the four methods
    // below.
    return FlyCheatAction(GAMEACTION_FLYCHEAT, GAMEACTION_FLYCHEAT, GAMEACTION_FLYCHEAT_CLASSIC);
}

bool zPlayerInputHuman::FlyCheatAI()
{
    return FlyCheatAction(GAMEACTION_FLYCHEATAI_GAMECUBE, GAMEACTION_FLYCHEATAI, GAMEACTION_FLYCHEATAI_CLASSIC);
}

bool zPlayerInputHuman::FlyCheatUp()
{
    return FlyCheatAction(GAMEACTION_FLYCHEAT_UP, GAMEACTION_FLYCHEAT_UP, GAMEACTION_FLYCHEAT_UP_CLASSIC);
}

bool zPlayerInputHuman::FlyCheatDown()
{
    return FlyCheatAction(GAMEACTION_FLYCHEAT_DOWN, GAMEACTION_FLYCHEAT_DOWN, GAMEACTION_FLYCHEAT_DOWN_CLASSIC);
}

bool zPlayerInputHuman::FlyCheatBoost()
{
    return FlyCheatAction(GAMEACTION_FLYCHEAT_TURBO, GAMEACTION_FLYCHEAT_TURBO, GAMEACTION_FLYCHEAT_TURBO_CLASSIC);
}

bool zPlayerInputHuman::DebugStatsToggle()
{
    // MISCACTION_L1 must be down when MISCACTION_SELECT is pressed; pressing them the other way
    // round does nothing.
    return !isDisabled && On(MISCACTION_L1, false, true) && Pressed(MISCACTION_SELECT, false, true);
}
