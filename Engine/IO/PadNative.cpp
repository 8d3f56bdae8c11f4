// The console controller layer: library set-up, per-port state and callbacks,
// the pointer's reference counts, accessory permissions and the poll that turns
// a port's samples into the input record.
#include "Engine/IO/PadNative.h"

#include "Engine/IO/PadAccessoryChecks.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Platform/OS/OS.h"

#include <algorithm>

namespace zScaleformNS {
bool QX09Hack_disableMotionPlus = false;
} // namespace zScaleformNS

namespace IO {

namespace {

// These limits are shared by the remote's attachments and the GameCube pad. Sources are expected
// in about -1..1, so any new source has to be scaled to that before it goes through Sticks.
constexpr float kStickCentre = 0.0f;
constexpr float kStickMin = -0.99f;
constexpr float kStickMax = 0.99f;
constexpr float kDeadLo = -0.05f;
constexpr float kDeadHi = 0.05f;
constexpr float kClassicTriggerLo = 0.6f; // classic triggers read 0..1
constexpr float kClassicTriggerHi = 1.0f;
constexpr float kGameCubeTriggerLo = 30.0f; // GameCube triggers read 0..255
constexpr float kGameCubeTriggerHi = 170.0f;
// Raw GameCube stick counts are scaled so that 100 counts is a full unit: a reading of 50 becomes
// 0.5, and 110 becomes 1.1, which is past kStickMax and so gives full deflection.
constexpr float kGameCubeStickScale = 1.0f / 100.0f;
// A board carrying less than this (kg) has no centre of balance: its stick is centred.
constexpr float kMinBoardLoad = 1.0f;
// Passed to CheckAccessoryActivity as one mask, this asks whether the port has a requirement for
// an accessory of one of these types.
constexpr int kAllAccessories = TRC::AccessoryType_Nunchuk | TRC::AccessoryType_Classic | TRC::AccessoryType_GameCube;
// The bits START to B, which an accessory prompt holds back.
constexpr int kPromptedBits = (1 << (PAD_BUTTON_INDEX_B + 1)) - 1;
// Pressing A or START on the initial-accessory screen is what marks an accessory as the one being
// held.
constexpr int kHoldingBits = (1 << PAD_BUTTON_INDEX_A) | (1 << PAD_BUTTON_INDEX_START);

// The remote library gets its memory through this function once Create has installed it. It must
// use the same heap as PadMemFree.
void* PadMemAlloc(uint32_t size)
{
    return Memory::AllocGlobalHeap(size, Memory::GlobalHeap, eMemMgrTag_IO);
}

int PadMemFree(void* block)
{
    Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
    // The allocator interface wants an int from the free function; this one reports 1 for every
    // block.
    return 1;
}

// Guards the per-port arrays. The library callbacks pass their port through it too, since the
// number is used directly as an index.
bool ValidRemotePort(int port)
{
    return port >= 0 && port < WPAD_MAX_PORTS;
}

// Motion-plus pass-through kinds map to the layout of the accessory plugged in behind them, so the
// rest of the engine sees a nunchuk either way. Motion-plus alone counts as no attachment.
PadSubLayout SubLayoutOf(unsigned kind)
{
    switch (kind)
    {
    case WPAD_ATTACH_NONE:
    case WPAD_ATTACH_MOTIONPLUS: return PSL_NONE;
    case WPAD_ATTACH_NUNCHUK:
    case WPAD_ATTACH_MOTIONPLUS_NUNCHUK: return PSL_WII_NUNCHUK;
    case WPAD_ATTACH_CLASSIC:
    case WPAD_ATTACH_MOTIONPLUS_CLASSIC: return PSL_WII_CLASSIC;
    case WPAD_ATTACH_BALANCE_BOARD: return PSL_WII_BALANCE;
    default: return PSL_WII_UNKNOWN;
    }
}

float MillisecondsSince(System::Time then)
{
    return (System::GetTime() - then).Milliseconds();
}

void Sticks(PadInput& input, const Math::Vector2* sources, int count)
{
    PadNative::TransformSticks(input.stick, sources, count, kStickCentre, kStickMin, kStickMax, kDeadLo, kDeadHi);
}

// Centre of balance from the four loads, -1..1 each way; centred on an empty board.
Math::Vector2 CentreOfBalance(const float* w)
{
    const float total = w[0] + w[1] + w[2] + w[3];
    // Written as a negated comparison so that a NaN total is also treated as an empty board, and
    // so that the division below cannot see zero.
    if (!(total > kMinBoardLoad))
        return Math::vec2Zero;
    // Loads 0 and 1 push x up, loads 0 and 2 push y up. With loads 30, 10, 20, 20 the total is 80,
    // x is (40 - 40) / 80 = 0 and y is (50 - 30) / 80 = 0.25.
    return Math::Vector2{{((w[0] + w[1]) - (w[2] + w[3])) / total, ((w[0] + w[2]) - (w[1] + w[3])) / total}};
}

// One poll's reading of accessories' buttons into the record, through the pad
// manager's prompts.
class ButtonReader
{
public:
    ButtonReader(PadInput& input, int port) : input_(input), port_(port), checks_(PadNative::accessoryChecks)
    {
        // Only port 0 can be on the initial-accessory screen. A true initial_ also implies that
        // checks_ is not null, which Read relies on when it uses checks_ without testing it.
        initial_ = checks_ && port == 0 && checks_->CheckInitialAccessory();
    }

    // The accessory's bindings into the record; returns the bits they set. With
    // holdBack the bits START to B are dropped (the prompt is up).
    template <class Word>
    int Read(int type, bool holdBack, const Word* words, const float* analog, const ConsoleButtonBinding* bindings,
             int count, float lo, float hi)
    {
        if (initial_ && checks_->CheckLockToHolding() && !checks_->CheckHolding(type))
            return 0; // the initial-accessory screen reads only the accessory held
        // The flags gathered so far are set aside and cleared, because TransformButtons only ever
        // sets bits. What is in flags afterwards is then exactly what this table contributed, and
        // hold-back can remove it without touching bits from earlier tables.
        const int before = input_.flags;
        input_.flags = 0;
        PadNative::TransformButtons(input_, words, analog, bindings, count, lo, hi);
        int bits = input_.flags;
        if (holdBack)
        {
            // The pressure is written along with the bit, so a held-back button needs both
            // removed; otherwise code that reads pressures would still see the press.
            for (int i = 0; i <= PAD_BUTTON_INDEX_B; ++i)
            {
                if (bits & (1 << i))
                    input_.pressure[i] = 0.0f;
            }
            bits &= ~kPromptedBits;
        }
        // The test uses the bits left after the hold-back, so a press that the prompt swallowed
        // cannot claim the screen. Once an accessory has claimed it and CheckHolding(0) no longer
        // holds, later presses leave the choice alone.
        if (initial_ && (bits & kHoldingBits) && checks_->CheckHolding(0))
            checks_->SetHolding(type);
        // Merging with the saved flags keeps PAD_FLAG_CONNECTED and the bits of tables read
        // earlier in the same poll.
        input_.flags = before | bits;
        return bits;
    }

    // An accessory prompt is up for this port and does not let `type` through:
    // the port has a requirement that the accessory does not meet, and no change
    // that it was the accessory before is being confirmed.
    bool Restricted(int type) const
    {
        // With no checks installed, or no requirement on the port, nothing is restricted. As an
        // example, a port that requires only the classic controller restricts the nunchuk type but
        // not the classic type.
        if (!checks_ || !checks_->CheckAccessoryActivity(port_, kAllAccessories))
            return false;
        if (checks_->CheckAccessoryActivity(port_, type))
            return false;
        // While a change of accessory is being confirmed, the previous accessory must still get
        // through, or the player could not answer the prompt with the controller in hand.
        return !(checks_->CheckPadAccessoryChangeConfirm(port_) && checks_->CheckPreviousAccessoryActivity(port_, type));
    }

private:
    // Held by reference, so a reader must not outlive the record it fills; the callers create one
    // on the stack for each poll.
    PadInput& input_;
    int port_;
    PadAccessoryChecks* checks_;
    bool initial_ = false;
};

// Turns the attachment's stick, or the lean on a balance board, into input.stick. Kinds without a
// stick fall through and write nothing.
void ReadRemoteSticks(PadInput& input, int port, unsigned kind, const KPADSample& s)
{
    switch (kind)
    {
    case WPAD_ATTACH_NUNCHUK:
    case WPAD_ATTACH_MOTIONPLUS_NUNCHUK:
    {
        const Math::Vector2 source{{s.nunchuk.stick.x, s.nunchuk.stick.y}};
        Sticks(input, &source, 1);
        break;
    }
    case WPAD_ATTACH_CLASSIC:
    case WPAD_ATTACH_MOTIONPLUS_CLASSIC:
        // The classic controller's sticks count only on a port where the game permits it, in step
        // with the button tables in ReadRemoteButtons.
        if (PadNative::wiiClassicControllerStatus[port])
        {
            const Math::Vector2 sources[2] = {{{s.classic.leftStick.x, s.classic.leftStick.y}},
                                              {{s.classic.rightStick.x, s.classic.rightStick.y}}};
            Sticks(input, sources, 2);
        }
        break;
    case WPAD_ATTACH_BALANCE_BOARD:
        input.wbc_err = s.board.error;
        // A board code below 1 means no usable reading, so weight and sticks are cleared rather
        // than left showing the last lean.
        if (s.board.error < 1)
        {
            input.tgc_weight = 0.0f;
            for (PadStick& stick : input.stick)
                stick.Reset();
        }
        else
        {
            // Weight is reported only once the zero point has been set. The stick is worked out
            // regardless, because the centre of balance is a ratio of the loads.
            input.tgc_weight = input.zeroPointSet ? s.board.weight : 0.0f;
            const Math::Vector2 centre = CentreOfBalance(s.board.load);
            Sticks(input, &centre, 1);
        }
        break;
    default: break;
    }
}

// Chooses the binding tables by what the game permits on the port. Each Read adds its bits to the
// record, so the tables can be applied one after another; PAD_FLAG_CONNECTED must already be in
// the flags.
void ReadRemoteButtons(PadInput& input, int port, unsigned kind, const KPADSample& s)
{
    using PN = PadNative;
    ButtonReader reader(input, port);
    const bool classicAllowed = PN::wiiClassicControllerStatus[port] != 0;
    const bool gamecubeAllowed = PN::gamecubeControllerStatus[port] != 0;
    const bool classicAttached = kind == WPAD_ATTACH_CLASSIC || kind == WPAD_ATTACH_MOTIONPLUS_CLASSIC;
    const float classicTriggers[2] = {s.classic.leftTrigger, s.classic.rightTrigger};
    const int remote = TRC::AccessoryType_Nunchuk;
    const int classic = TRC::AccessoryType_Classic;

    const bool remoteHeld = reader.Restricted(remote);
    const bool classicHeld = reader.Restricted(classic);

    // With neither other controller permitted, the remote is the main controller and gets its full
    // table. Once one is permitted, the remote is cut down to the two-entry table so that its
    // other buttons do not mix with that controller's.
    if (!classicAllowed && !gamecubeAllowed)
    {
        reader.Read(remote, remoteHeld, &s.hold, nullptr, PN::baseButtonMap, 13, 0.0f, 0.0f);
        return;
    }
    if (classicAllowed)
    {
        reader.Read(remote, remoteHeld, &s.hold, nullptr, PN::baseForJustHomeButtonMap, 2, 0.0f, 0.0f);
        if (classicAttached)
            reader.Read(classic, classicHeld, &s.classic.hold, classicTriggers, PN::classicButtonMap, 15,
                        kClassicTriggerLo, kClassicTriggerHi);
    }
    // Both permissions can be on at once. The remote's short table is then read twice, which is
    // harmless since the second pass sets the same bits. An attached classic controller adds only
    // its two-entry table here, its full one having come from the block above.
    if (gamecubeAllowed)
    {
        reader.Read(remote, remoteHeld, &s.hold, nullptr, PN::baseForJustHomeButtonMap, 2, 0.0f, 0.0f);
        if (classicAttached)
            reader.Read(classic, classicHeld, &s.classic.hold, nullptr, PN::classicJustForHomeButtonMap, 2, 0.0f,
                        0.0f);
    }
}

// The remote's part of a poll: its samples into the record. True when a good
// sample was taken.
bool ReadRemote(PadInput& input, int port, unsigned kind)
{
    using PN = PadNative;
    input.padSubLayout = SubLayoutOf(kind);
    KPADSample samples[KPAD_MAX_SAMPLES];
    // A negative result is clamped to zero, so a failed read behaves like a poll with no samples
    // and both loops below are skipped.
    const int count = std::max(0, KPADRead(port, samples, KPAD_MAX_SAMPLES));
    // The flag is raised on connection and disconnection. It is cleared only when samples have
    // arrived, and the reset comes before they are used, so angles from the previous connection do
    // not carry into the new one.
    if (count > 0 && PN::wiiExtensionStatus[port].dirty)
    {
        input.irPointer.Reset();
        for (PadTilt& tilt : input.tilt)
            tilt.Reset();
        PN::wiiExtensionStatus[port].dirty = false;
    }

    // The library delivers the newest sample first, so the first good one found is the most recent
    // good one.
    const KPADSample* taken = nullptr;
    for (int i = 0; i < count && !taken; ++i)
    {
        if (samples[i].error == WPAD_RESULT_OK)
            taken = &samples[i];
    }
    if (taken)
    {
        ReadRemoteSticks(input, port, kind, *taken);
        // Motion-plus values follow the status: copied while it is on, cleared
        // otherwise; a library that stopped delivering drops the status.
        if (PN::wiiMotionPlusStatus[port] == WMPLS_ON && KPADGetMotionPlusMode(port) == KPAD_MOTIONPLUS_OFF)
            PN::wiiMotionPlusStatus[port] = WMPLS_NOTCONNECTED;
        PN::SetWiiMotionPlusData(port, input, *taken);
        // This is an assignment, not an or: it drops the previous poll's buttons. It has to come
        // before ReadRemoteButtons, which adds to it.
        input.flags = PAD_FLAG_CONNECTED;
        ReadRemoteButtons(input, port, kind, *taken);
        // Mode 2 carries pointer data. In lower modes the pointer is reset and the roll is taken
        // from gravity instead.
        if (PN::wiimoteDataMode[port] >= 2)
            PN::SetPadIRPointerData(input, *taken);
        else
        {
            input.irPointer.Reset();
            input.tilt[PAD_TILT_MAIN].rollAngle = PN::GravityRoll(*taken);
        }
    }

    // Swing over every good sample, oldest first, then the newest one's tilt.
    for (PadTilt& tilt : input.tilt)
        tilt.accRecordLength = 0;
    // Runs from the highest index down because swing builds up in time order: with three samples
    // it visits 2, 1, 0. Bad samples are skipped, and so is everything while the data mode is
    // below 1, which has no acceleration.
    for (int i = count - 1; i >= 0; --i)
    {
        if (samples[i].error != WPAD_RESULT_OK || PN::wiimoteDataMode[port] < 1)
            continue;
        PN::CalculateSwingVector(input, samples[i], PAD_TILT_MAIN);
        if (input.padSubLayout == PSL_WII_NUNCHUK)
            PN::CalculateSwingVector(input, samples[i], PAD_TILT_EXTENDED);
    }
    if (taken)
        PN::SetPadTiltData(input, *taken);
    else
        input.changed = 0;

    // Motion-plus wanted but not there: keep asking while nothing is attached.
    if (kind == WPAD_ATTACH_NONE && PN::wiiMotionPlusStatus[port] == WMPLS_NOTCONNECTED)
        KPADEnableMotionPlus(port, static_cast<uint8_t>(PN::wiiMotionPlusDesiredMode[port]));
    return taken != nullptr;
}

// The GameCube pad's part of a poll, when the game or the pad manager wants one
// on the port.
void ReadGameCube(PadInput& input, int port, bool remoteTaken)
{
    using PN = PadNative;
    // When a GameCube pad is wanted it owns the sticks, so whatever the remote part wrote to them
    // is discarded first.
    for (PadStick& stick : input.stick)
        stick.Reset();
    // If the remote delivered, its button bits stay and the pad's are added to them. Otherwise the
    // flags still hold an older poll's buttons and must be cleared.
    if (!remoteTaken)
        input.flags = 0;
    // Set even when no pad is plugged in, so the port counts as connected while one is wanted;
    // gamecubeControllerConnected tells whether it is really there.
    input.flags |= PAD_FLAG_CONNECTED;

    PADPortStatus status[PAD_MAX_PORTS];
    // PADRead fills all ports at once, which is why empty ports are looked after here whichever
    // port is being polled.
    PADRead(status);
    uint32_t resetMask = 0;
    for (int p = 0; p < PAD_MAX_PORTS; ++p)
    {
        // Channel bits run downwards from the top one, so port 2 is PAD_CHAN0_BIT shifted right by
        // two. Resetting the empty ports lets the library detect a pad plugged in later.
        if (status[p].error == WPAD_RESULT_NO_CONTROLLER)
            resetMask |= PAD_CHAN0_BIT >> p;
    }
    if (resetMask)
        PADReset(resetMask);

    const PADPortStatus& pad = status[port];
    // A transfer error still counts as plugged in, so one failed exchange does not report the pad
    // as removed.
    input.gamecubeControllerConnected = pad.error == WPAD_RESULT_OK || pad.error == WPAD_RESULT_TRANSFER;
    if (!input.gamecubeControllerConnected)
        return;

    ButtonReader reader(input, port);
    const int gamecube = TRC::AccessoryType_GameCube;
    const float triggers[2] = {static_cast<float>(pad.triggerL), static_cast<float>(pad.triggerR)};
    // A prompt restricts the GameCube pad to its B button.
    if (reader.Restricted(gamecube))
        reader.Read(gamecube, false, &pad.buttons, nullptr, PN::gamecubeButtonMapForJustB, 1, 0.0f, 0.0f);
    else
        reader.Read(gamecube, false, &pad.buttons, triggers, PN::gamecubeButtonMap, 13, kGameCubeTriggerLo,
                    kGameCubeTriggerHi);
    const Math::Vector2 sources[2] = {
        {{pad.stickX * kGameCubeStickScale, pad.stickY * kGameCubeStickScale}},
        {{pad.cStickX * kGameCubeStickScale, pad.cStickY * kGameCubeStickScale}},
    };
    Sticks(input, sources, 2);
}

} // namespace

// --- Statics -------------------------------------------------------------------------

const int PadNative::wiimoteControllerDataMode[5][4] = {
    {0, 1, 2, 9},     // nothing attached
    {3, 4, 5, -1},    // nunchuk
    {6, 7, 5, -1},    // classic controller
    {16, 16, 16, -1}, // motion-plus, with or without a passed-through attachment
    {12, 12, 12, -1}, // balance board
};

// Per-port state shared by the polling code and the library callbacks.
WiiExtensionStatus PadNative::wiiExtensionStatus[WPAD_MAX_PORTS];
int PadNative::wiimoteDataMode[WPAD_MAX_PORTS] = {2, 2, 2, 2};
WiiMotionPlusStatus PadNative::wiiMotionPlusStatus[WPAD_MAX_PORTS];
int PadNative::wiiMotionPlusDesiredMode[WPAD_MAX_PORTS];
int PadNative::dpdRefCount[WPAD_MAX_PORTS];
System::Time PadNative::wiiRemoteDisconnectTime[WPAD_MAX_PORTS];
System::Time PadNative::wiiRemoteConnectTime;
unsigned char PadNative::wiiClassicControllerStatus[WPAD_MAX_PORTS];
unsigned char PadNative::gamecubeControllerStatus[WPAD_MAX_PORTS];
PadNative::SpeakerCallback PadNative::WiimoteSpeakerCB = nullptr;
PadAccessoryChecks* PadNative::accessoryChecks = nullptr;
bool (*PadNative::homeMenuActive)() = nullptr;
// Owned here: allocated in Create, lent to the library, and freed in Destroy.
void* PadNative::motionPlusWorkArea = nullptr;

// Marks the port as not yet identified. Until a kind is stored again, Poll holds back the remote's
// data for up to extensionConnectWaitTime after a connection.
void WiiExtensionStatus::Reset()
{
    extensionStatus = WPAD_ATTACH_UNKNOWN;
    dataMode = 0;
    dirty = true;
}

// --- Life ------------------------------------------------------------------------------

void PadNative::Create()
{
    // Installed before KPADInit, so that the library has its allocator when it starts.
    WPADSetAllocator(PadMemAlloc, PadMemFree);
    KPADInit();

    // Every port starts as after a disconnection long past: no attachment known,
    // no pointer users, nothing permitted, and no lost-remote grace running.
    const System::Time now = System::GetTime();
    // Backdated by the full 1000 ms, so Poll does not wait for an attachment kind on account of a
    // connection that never happened.
    wiiRemoteConnectTime = now - System::Time(extensionConnectWaitTime / 1000.0f);
    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
    {
        wiiExtensionStatus[port].Reset();
        wiimoteDataMode[port] = 2;
        wiiMotionPlusDesiredMode[port] = 0;
        dpdRefCount[port] = 0;
        wiiClassicControllerStatus[port] = 0;
        gamecubeControllerStatus[port] = 0;
        // Backdated by 500 ms for the same reason: the elapsed time is then never below
        // powerCallbackWaitTime, and an absent remote reads as disconnected at once.
        wiiRemoteDisconnectTime[port] = now - System::Time(powerCallbackWaitTime / 1000.0f);

        WPADSetConnectCallback(port, WiimoteConnectCallback);
        KPADSetMotionPlusCallback(port, WiiMotionPlusConnectCallback);
        KPADSetPosParam(port, 0.05f, 1.0f);
        KPADSetAccParam(port, 0.05f, 1.0f);
    }

    // The library dictates the size and goes on using the block after it is handed over, so it
    // must stay allocated until KPADShutdown. OSPanic does not return, so the pointer is valid
    // below.
    motionPlusWorkArea = Memory::AllocGlobalHeap(KPADGetMotionPlusWorkSize(), Memory::GlobalHeap, eMemMgrTag_IO);
    if (!motionPlusWorkArea)
        OSPanic("ConsolePadDeviceNativeWii.cpp", 403, "Cannot allocate work area for KMPLS!\n");
    KPADSetMotionPlusWorkArea(motionPlusWorkArea);

    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
    {
        // Motion-plus starts off on every port; SetGameCanUseWiiMotionPlus turns it on.
        wiiMotionPlusStatus[port] = WMPLS_OFF;
        KPADInitMotionPlusZeroDriftMode(port);
        KPADSetMotionPlusZeroDriftMode(port, 2);
        KPADSetMotionPlusDirRevise(port, false);
        KPADSetMotionPlusAccRevise(port, true);
        KPADSetMotionPlusDpdRevise(port, true);
    }
}

void PadNative::Destroy()
{
    // The library must stop before its work area is freed, since it may write there while running.
    KPADShutdown();
    if (motionPlusWorkArea)
    {
        Memory::FreeGlobalHeap(motionPlusWorkArea, Memory::GlobalHeap);
        motionPlusWorkArea = nullptr;
    }
}

// --- Polling -------------------------------------------------------------------------

bool PadNative::Poll(PadInput& input, int port)
{
    if (!ValidRemotePort(port))
        return false;
    PadAccessoryChecks* checks = accessoryChecks;
    // A GameCube pad is read if the game permits it, if the port's accessory requirement includes
    // it, or if port 0 is on the initial-accessory screen, where any accessory may be picked up.
    const bool wantGameCube = gamecubeControllerStatus[port] ||
                              (checks && checks->CheckAccessoryActivity(port, TRC::AccessoryType_GameCube)) ||
                              (checks && port == 0 && checks->CheckInitialAccessory());

    uint8_t kind = WPAD_ATTACH_UNKNOWN;
    const int32_t probe = WPADProbe(port, &kind);
    bool taken = false;
    if (probe == WPAD_RESULT_OK)
    {
        // The remote is connected but its attachment is not known yet. For 1000 ms the poll
        // reports no data, giving the extension callback time to answer: at 400 ms it returns
        // false, at 1200 ms it settles for no attachment. Storing that kind ends the wait until
        // the next Reset.
        if (wiiExtensionStatus[port].extensionStatus == WPAD_ATTACH_UNKNOWN)
        {
            if (MillisecondsSince(wiiRemoteConnectTime) < extensionConnectWaitTime)
                return false;
            UpdateWiimoteDataFormat(port, WPAD_ATTACH_NONE);
        }
        taken = ReadRemote(input, port, kind);
    }
    else if (!wantGameCube)
    {
        // The remote is there but the probe failed for another reason. The record keeps its last
        // state with no changes marked, so a brief error does not look like released buttons.
        if (probe != WPAD_RESULT_NO_CONTROLLER)
        {
            input.changed = 0;
            return true;
        }
        // A remote that went away counts as connected (and idle) for a moment,
        // so that a short radio loss does not detach its pad.
        input.Reset();
        // Example with the 500 ms limit: 200 ms after the loss the port returns true with an
        // empty, connected record; at 600 ms it returns false.
        if (MillisecondsSince(wiiRemoteDisconnectTime[port]) < powerCallbackWaitTime)
        {
            input.flags = PAD_FLAG_CONNECTED;
            return true;
        }
        return false;
    }

    // Once a GameCube pad is wanted the poll returns true whether or not the remote delivered;
    // `taken` only decides if the remote's buttons are kept.
    if (wantGameCube)
    {
        ReadGameCube(input, port, taken);
        return true;
    }
    return taken;
}

// --- Pointer ---------------------------------------------------------------------------

void PadNative::DPDOn(int port)
{
    if (!ValidRemotePort(port))
        return;
    // Only the step from 0 to 1 touches the hardware; a second user just raises the count to 2.
    if (dpdRefCount[port]++ == 0)
    {
        KPADEnableDPD(port);
        wiimoteDataMode[port] = 2;
    }
}

void PadNative::DPDOff(int port)
{
    // A surplus DPDOff is ignored. If the count could go below zero, the next DPDOn would not see
    // 0 and would leave the pointer off.
    if (!ValidRemotePort(port) || dpdRefCount[port] <= 0)
        return;
    if (--dpdRefCount[port] == 0)
    {
        KPADDisableDPD(port);
        wiimoteDataMode[port] = 1;
    }
}

void PadNative::DPDOn()
{
    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
        DPDOn(port);
}

void PadNative::DPDOff()
{
    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
        DPDOff(port);
}

// Drops every user at once. DPDOff calls that earlier users still make are then ignored while the
// count is 0, and the next DPDOn enables the pointer again.
void PadNative::DPDForceOff()
{
    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
    {
        dpdRefCount[port] = 0;
        KPADDisableDPD(port);
        wiimoteDataMode[port] = 1;
    }
}

// --- Permissions and settings ------------------------------------------------------

void PadNative::SetGameCanUseWiiClassicController(bool can, int port)
{
    if (ValidRemotePort(port))
        wiiClassicControllerStatus[port] = can;
}

void PadNative::SetGameCanUseGamecubeController(bool can, int port)
{
    if (ValidRemotePort(port))
        gamecubeControllerStatus[port] = can;
}

bool PadNative::IsMotionControlNeeded()
{
    return !wiiClassicControllerStatus[0] && !gamecubeControllerStatus[0];
}

void PadNative::SetGameCanUseWiiMotionPlus(bool on, int port, bool withExtension)
{
    if (!ValidRemotePort(port))
        return;
    if (on)
    {
        // A port that is already on returns here with its current mode, so withExtension has no
        // effect on it.
        if (wiiMotionPlusStatus[port] == WMPLS_ON)
            return;
        // While this status stands and nothing is attached, ReadRemote repeats the enable request
        // on each poll using the desired mode stored below.
        wiiMotionPlusStatus[port] = WMPLS_NOTCONNECTED;
        wiiMotionPlusDesiredMode[port] = withExtension ? KPAD_MOTIONPLUS_NUNCHUK : KPAD_MOTIONPLUS_ALONE;
        KPADEnableMotionPlus(port, static_cast<uint8_t>(wiiMotionPlusDesiredMode[port]));
        KPADSetMotionPlusDpdRevise(port, true);
        KPADSetMotionPlusAccRevise(port, true);
        return;
    }
    // Clearing the status also stops ReadRemote from asking again. The connection callback comes
    // through here too when the library reports a failure.
    wiiMotionPlusStatus[port] = WMPLS_OFF;
    wiiMotionPlusDesiredMode[port] = KPAD_MOTIONPLUS_OFF;
    KPADDisableMotionPlus(port);
    zScaleformNS::QX09Hack_disableMotionPlus = true;
}

void PadNative::ForceWiiMotionPlusCalibration(int port)
{
    // Calibration is requested only while motion-plus is delivering; in other states the call does
    // nothing.
    if (ValidRemotePort(port) && wiiMotionPlusStatus[port] == WMPLS_ON)
        KPADStartMotionPlusCalibration(port);
}

void PadNative::SetAutoSleepTime(int minutes)
{
    // Clamped before the cast because the library takes a byte: 300 becomes 255, where a bare cast
    // would wrap it to 44. Negative values become 0.
    WPADSetAutoSleepTime(static_cast<uint8_t>(minutes < 0 ? 0 : minutes > 255 ? 255 : minutes));
}

void PadNative::DisconnectPad(int port)
{
    WPADDisconnect(port);
}

void PadNative::SetWiimoteSpeakerCB(SpeakerCallback callback)
{
    if (!callback)
        return;
    WiimoteSpeakerCB = callback;
    callback(4, true);
}

// --- Callbacks -------------------------------------------------------------------------

void PadNative::WiimoteConnectCallback(int32_t port, int32_t result)
{
    if (!ValidRemotePort(port))
        return;
    if (result == WPAD_RESULT_OK)
    {
        // The reset must come before UpdateWiimoteDataFormat, which stores the new kind; the other
        // way round would throw that kind away.
        wiiExtensionStatus[port].Reset();
        WPADSetExtensionCallback(port, WiimoteExtensionConnectCallback);
        // Starts as unknown, so if the probe does not fill it in, no format is set and Poll waits
        // for the extension callback.
        uint8_t kind = WPAD_ATTACH_UNKNOWN;
        WPADProbe(port, &kind);
        UpdateWiimoteDataFormat(port, kind);
        wiiRemoteConnectTime = System::GetTime();
        // The speaker callback is held back while the home-button menu is up. With no
        // homeMenuActive hook installed the menu counts as closed.
        const bool homeMenu = homeMenuActive && homeMenuActive();
        if (!homeMenu && WiimoteSpeakerCB)
            WiimoteSpeakerCB(4, true);
    }
    else if (result == WPAD_RESULT_NO_CONTROLLER)
    {
        // Starts the 500 ms grace that Poll gives a lost remote. Results other than success and no
        // controller leave the port's state alone.
        wiiRemoteDisconnectTime[port] = System::GetTime();
        wiiExtensionStatus[port].Reset();
    }
}

void PadNative::WiimoteExtensionConnectCallback(int32_t port, int32_t kind)
{
    // Unknown means the library has not identified the attachment yet, so the stored kind is kept.
    if (kind == WPAD_ATTACH_UNKNOWN)
        return;
    // The valid kinds form two separate ranges, plain and motion-plus. Anything outside them is
    // treated as nothing attached, so the remote itself keeps working.
    const bool known = (kind >= WPAD_ATTACH_NONE && kind <= WPAD_ATTACH_BALANCE_BOARD) ||
                       (kind >= WPAD_ATTACH_MOTIONPLUS && kind <= WPAD_ATTACH_MOTIONPLUS_CLASSIC);
    UpdateWiimoteDataFormat(port, known ? static_cast<unsigned>(kind) : unsigned{WPAD_ATTACH_NONE});
}

void PadNative::WiiMotionPlusConnectCallback(int32_t port, int32_t result)
{
    if (!ValidRemotePort(port))
        return;
    switch (result)
    {
    case KPAD_MOTIONPLUS_CONNECTING: wiiMotionPlusStatus[port] = WMPLS_CONNECTING; break;
    case KPAD_MOTIONPLUS_ON:
    {
        wiiMotionPlusStatus[port] = WMPLS_ON;
        // The mode tells whether a nunchuk is passed through, and so which kind to record. For
        // other modes the data format stays as it was.
        const uint8_t mode = KPADGetMotionPlusMode(port);
        if (mode == KPAD_MOTIONPLUS_NUNCHUK)
            UpdateWiimoteDataFormat(port, WPAD_ATTACH_MOTIONPLUS_NUNCHUK);
        else if (mode == KPAD_MOTIONPLUS_ALONE)
            UpdateWiimoteDataFormat(port, WPAD_ATTACH_MOTIONPLUS);
        KPADStartMotionPlusCalibration(port);
        break;
    }
    case KPAD_MOTIONPLUS_BLOCKED:
    {
        uint8_t kind = WPAD_ATTACH_UNKNOWN;
        // Only a directly attached nunchuk makes the port give up on motion-plus here; other
        // attachments leave the request in place.
        if (WPADProbe(port, &kind) == WPAD_RESULT_OK && kind == WPAD_ATTACH_NUNCHUK)
            KPADDisableMotionPlus(port);
        break;
    }
    // Goes through the normal switch-off, which clears the desired mode, so polls stop retrying
    // until the game asks for motion-plus again.
    case KPAD_MOTIONPLUS_FAILED: SetGameCanUseWiiMotionPlus(false, port, false); break;
    default: break;
    }
}

void PadNative::UpdateWiimoteDataFormat(int port, unsigned kind)
{
    if (!ValidRemotePort(port))
        return;
    WiiExtensionStatus& status = wiiExtensionStatus[port];
    // Stored before the format is looked up, so the kind is recorded even when no format follows
    // from it.
    status.extensionStatus = kind;
    int group;
    switch (kind)
    {
    case WPAD_ATTACH_NONE: group = 0; break;
    case WPAD_ATTACH_NUNCHUK: group = 1; break;
    case WPAD_ATTACH_CLASSIC: group = 2; break;
    case WPAD_ATTACH_BALANCE_BOARD: group = 4; break;
    case WPAD_ATTACH_MOTIONPLUS:
    case WPAD_ATTACH_MOTIONPLUS_NUNCHUK:
    case WPAD_ATTACH_MOTIONPLUS_CLASSIC: group = 3; break;
    default: return;
    }
    const int mode = wiimoteDataMode[port];
    // The mode picks the column: a nunchuk (row 1) in mode 2 gives format 5, and in mode 1 gives
    // 4. The range check keeps the index within the four columns, and -1 entries mean the group
    // has no format for that mode.
    const int format = mode >= 0 && mode < 4 ? wiimoteControllerDataMode[group][mode] : -1;
    if (format < 0)
        return; // no format for this mode: keep the one in force
    status.dataMode = format;
    WPADSetDataFormat(port, static_cast<uint32_t>(format));
}

} // namespace IO
