// The host controller library: per-port remote state, samples, callbacks,
// motion-plus integration and the GameCube ports, over a back end.
#include "Platform/Pad/Pad.h"
#include "Platform/Pad/PadBackend.h"
#include "Platform/Pad/PadVec.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace {

// Turns the back end's frame into remote samples, callbacks and GameCube port status. KPADHostStep
// lets the back end update s_frame in place, then StepPort takes a port through connection,
// motion-plus, attachment and sampling, in that order. Samples wait in the port's ring until
// KPADRead takes them, while PADRead works straight from s_frame with no queue. The allocator must
// be set before KPADInit. Callbacks, port settings and the motion-plus work area must be set after
// it, because KPADInit builds fresh ports and drops the work area.
constexpr float kCalibrationSeconds = 1.0f;
constexpr float kMaxStepSeconds = 0.1f; // longer frames integrate as this much
// Acceleration revision: pull towards gravity at this rate (per second) while
// the remote reads about 1 g and turns slower than kRestRate (turns per second).
constexpr float kAccReviseRate = 2.0f;
constexpr float kRestRate = 0.25f;
constexpr float kZeroDrift[3] = {0.002f, 0.004f, 0.008f};
constexpr uint8_t kDefaultAutoSleepMinutes = 5;

// Motion-plus state of one port; lives in the caller's work area.
struct MotionPlusWork
{
    // Plain per-axis sums of rate times time, not wrapped at a full turn; the real orientation is
    // dir.
    PadVec3 angle;
    // The remote's x, y and z axes written in the frame it started in, so dir[i].y is how far axis
    // i points up.
    PadVec3 dir[3];
    PadVec3 bias;     // rate read at rest, subtracted from every reading
    PadVec3 calibSum; // turns accumulated while calibrating
    float calibTime;  // seconds calibrated so far
    float progress;   // 0..1
    bool calibrating;
};

// Lives in a block from the caller's allocator: KPADInit constructs it there and KPADShutdown
// destroys it by hand. Callbacks, filter settings, the requested motion-plus mode and the board's
// zero point outlast a disconnect; Connect resets the sampled state.
struct Port
{
    WPADConnectCallback connectCallback = nullptr;
    WPADExtensionCallback extensionCallback = nullptr;
    KPADMotionPlusCallback motionPlusCallback = nullptr;

    bool connected = false;
    bool asleep = false;    // disconnected by request or idleness until a button is pressed
    float idleSeconds = 0.0f;
    // Followed even while the remote is asleep, unlike prevHold, so a button held through the
    // disconnect does not count as the press that wakes it.
    uint32_t lastButtons = 0; // the back end's buttons of the previous frame
    // The kind last reported to the engine, which can be one of the motion-plus kinds, not the
    // back end's raw attachment.
    uint8_t attachment = WPAD_ATTACH_NONE;
    uint32_t dataFormat = 0;
    bool dpdEnabled = true;
    bool motor = false;

    float posPlay = 0.0f, posSensitivity = 1.0f;
    float accPlay = 0.0f, accSensitivity = 1.0f;
    PadVec2 pos{0.0f, 0.0f};
    PadVec3 acc{0.0f, -1.0f, 0.0f};
    // Zeroed by Connect, so a button that is down when the remote connects shows up as a trigger
    // in its first sample.
    uint32_t prevHold = 0;

    uint8_t motionPlusMode = KPAD_MOTIONPLUS_OFF;   // requested
    uint8_t motionPlusActive = KPAD_MOTIONPLUS_OFF; // delivering
    bool motionPlusConnecting = false;
    uint32_t zeroDriftMode = 0;
    bool accRevise = false;

    float boardZero[4] = {};

    KPADSample ring[KPAD_MAX_SAMPLES];
    int newest = -1; // ring index of the newest sample, -1 when empty
    int queued = 0;  // samples not read yet
};

WPADAllocFunc s_alloc = nullptr;
WPADFreeFunc s_free = nullptr;
Port* s_ports = nullptr;
MotionPlusWork* s_motionPlusWork = nullptr;
PadBackend* s_installedBackend = nullptr;
std::unique_ptr<PadBackend> s_ownedBackend;
// The back end in use, whether installed or owned. It can be null, so it is tested before use.
PadBackend* s_backend = nullptr;
// Kept between steps, because the back end updates the previous frame instead of filling a new
// one. The GameCube calls and the balance board's zero point read it too.
PadHostFrame s_frame;
uint8_t s_autoSleepMinutes = kDefaultAutoSleepMinutes;
bool s_gamecubeNeedsReset[PAD_MAX_PORTS] = {};
// The rest positions of each GameCube port's sticks and triggers (PADRecalibrate).
PadHostGameCube s_gamecubeRest[PAD_MAX_PORTS];

// Null when the library is closed as well as when the port is out of range, which turns the public
// setters into no-ops in both cases.
Port* PortOf(int32_t port)
{
    if (!s_ports || port < 0 || port >= WPAD_MAX_PORTS)
        return nullptr;
    return &s_ports[port];
}

// --- Filters ----------------------------------------------------------------------

// A change within the play radius is held back; a larger one moves the value by
// sensitivity times the change.
template <class V>
V Play(V last, V now, float radius, float sensitivity)
{
    // With radius 0.15 and sensitivity 0.5, a value at 0 whose input jumps to 0.4 goes to 0.2,
    // then 0.3, and stays there because the remaining 0.1 is within the radius. The defaults, 0
    // and 1, pass the input through.
    if (Length(now - last) <= radius)
        return last;
    return last + (now - last) * sensitivity;
}

// --- Motion-plus ----------------------------------------------------------------

void ResetMotionPlusDirection(MotionPlusWork& work)
{
    work.angle = {0.0f, 0.0f, 0.0f};
    work.dir[0] = {1.0f, 0.0f, 0.0f};
    work.dir[1] = {0.0f, 1.0f, 0.0f};
    work.dir[2] = {0.0f, 0.0f, 1.0f};
}

// Turns the remote's axes by the rotation vector w (radians, in the remote's own
// frame), then makes them orthonormal again.
void Rotate(MotionPlusWork& work, PadVec3 w)
{
    const float angle = Length(w);
    // Guards the division by angle below. A step without rotation still goes through the
    // orthonormalising at the end.
    if (angle > 1e-9f)
    {
        // Rodrigues: column j of the rotation is e_j turned about k by angle.
        const PadVec3 k = w * (1.0f / angle);
        const float c = std::cos(angle), s = std::sin(angle);
        const PadVec3 basis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        PadVec3 turned[3];
        for (int j = 0; j < 3; ++j)
        {
            const PadVec3 e = basis[j];
            turned[j] = e * c + Cross(k, e) * s + k * (Dot(k, e) * (1.0f - c));
        }
        // The three new axes are each built from all three old ones, so they are collected here
        // before work.dir is overwritten. A quarter turn about z gives turned[0] = (0, 1, 0): the
        // new x axis is the old y axis.
        PadVec3 dir[3];
        for (int j = 0; j < 3; ++j)
            dir[j] = work.dir[0] * turned[j].x + work.dir[1] * turned[j].y + work.dir[2] * turned[j].z;
        for (int j = 0; j < 3; ++j)
            work.dir[j] = dir[j];
    }
    // Rounding would slowly skew the axes. The z axis keeps its direction, x is rebuilt
    // perpendicular to y and z, and y follows from those two; being the product of perpendicular
    // unit vectors, it needs no normalising.
    work.dir[2] = Normalized(work.dir[2], {0, 0, 1});
    work.dir[0] = Normalized(Cross(work.dir[1], work.dir[2]), {1, 0, 0});
    work.dir[1] = Cross(work.dir[2], work.dir[0]);
}

// The calibrated rate of this frame's reading.
PadVec3 MotionPlusRate(const Port& p, const MotionPlusWork& work, PadVec3 gyro)
{
    // The bias goes first, so the rest threshold applies to the corrected rate, axis by axis. In
    // mode 1 with a bias of 0.010, a reading of 0.013 leaves 0.003, below 0.004, and becomes 0; a
    // reading of 0.020 gives the full 0.010, not reduced by the threshold.
    PadVec3 rate = gyro - work.bias;
    const float rest = kZeroDrift[p.zeroDriftMode < 3 ? p.zeroDriftMode : 2];
    for (float* c : {&rate.x, &rate.y, &rate.z})
    {
        if (std::fabs(*c) < rest)
            *c = 0.0f;
    }
    return rate;
}

// Calibration comes first, so a bias completed in this frame already corrects this frame's rate.
// The rate then feeds both the per-axis angles and the true rotation of the axes.
void IntegrateMotionPlus(const Port& p, MotionPlusWork& work, const PadHostRemote& r, float dt)
{
    if (work.calibrating)
    {
        // Sums the raw reading, not the corrected rate, so a new calibration replaces the old bias
        // instead of adding to it. Until it finishes, the old bias stays in force.
        work.calibSum = work.calibSum + r.gyro * dt;
        work.calibTime += dt;
        work.progress = work.calibTime >= kCalibrationSeconds ? 1.0f : work.calibTime / kCalibrationSeconds;
        if (work.calibTime >= kCalibrationSeconds)
        {
            // Divides by the time really summed, which can overshoot one second by part of a step:
            // 0.0105 turns over 1.05 s give a bias of 0.01.
            work.bias = work.calibSum * (1.0f / work.calibTime);
            work.calibrating = false;
        }
    }
    const PadVec3 rate = MotionPlusRate(p, work, r.gyro);
    work.angle = work.angle + rate * dt;

    // Pitch nose-up turns about the remote's right (-x), yaw nose-right about
    // its down (-y), roll clockwise about its forward axis (+z).
    PadVec3 w = PadVec3{-rate.x, -rate.y, rate.z} * (kPadTwoPi * dt);
    // Acceleration shows which way is down only while the remote is not being moved, hence the
    // limits: a reading between 0.9 and 1.1 g and a slow turn rate.
    if (p.accRevise && std::fabs(Length(r.acc) - 1.0f) < 0.1f && Length(rate) < kRestRate)
    {
        // World up as the direction holds it, and as gravity shows it, both in the
        // remote's frame; turning by (measured x held) moves the first onto the second.
        const PadVec3 held{work.dir[0].y, work.dir[1].y, work.dir[2].y};
        // The reading points along gravity, so its negative is up: a remote lying flat reads (0,
        // -1, 0), which gives (0, 1, 0), the same as a freshly reset direction holds.
        const PadVec3 measured = Normalized(r.acc * -1.0f, held);
        // The product is perpendicular to up, so this corrects tilt and leaves the heading alone.
        // For a small error of 0.1 radians at 60 frames a second it turns by about 0.1 * 2 / 60 =
        // 0.0033 radians, a thirtieth of the error.
        w = w + Cross(measured, held) * (kAccReviseRate * dt);
    }
    Rotate(work, w);
}

// Takes a port from off to connecting to delivering, one stage per step; integration starts on the
// step after ON is reported.
void StepMotionPlus(int port, Port& p, const PadHostRemote& r, float dt)
{
    if (p.motionPlusMode == KPAD_MOTIONPLUS_OFF || !s_motionPlusWork || !r.motionPlus)
    {
        // Off, or the accessory went away: the engine sees the mode drop to OFF.
        p.motionPlusActive = KPAD_MOTIONPLUS_OFF;
        // An accessory that comes back therefore goes through CONNECTING and ON again.
        p.motionPlusConnecting = false;
        return;
    }
    MotionPlusWork& work = s_motionPlusWork[port];
    if (p.motionPlusActive == KPAD_MOTIONPLUS_OFF)
    {
        if (!p.motionPlusConnecting)
        {
            // Set before the callback, because a mode change made inside the callback clears this
            // flag and must not be overwritten afterwards.
            p.motionPlusConnecting = true;
            if (p.motionPlusCallback)
                p.motionPlusCallback(port, KPAD_MOTIONPLUS_CONNECTING);
            return;
        }
        p.motionPlusConnecting = false;
        p.motionPlusActive = p.motionPlusMode;
        // Angles and axes start anew whenever motion-plus comes on; the bias and the calibration
        // progress are kept.
        ResetMotionPlusDirection(work);
        if (p.motionPlusCallback)
            p.motionPlusCallback(port, KPAD_MOTIONPLUS_ON);
        return;
    }
    IntegrateMotionPlus(p, work, r, dt);
}

// --- Samples --------------------------------------------------------------------

uint8_t ReportedAttachment(const Port& p, const PadHostRemote& r)
{
    // Follows the mode that is delivering, not the one requested, so the motion-plus kinds appear
    // from the ON step onwards. A nunchuk plugged in under KPAD_MOTIONPLUS_ALONE is reported as
    // plain motion-plus, and QueueSample then leaves its data out.
    if (p.motionPlusActive == KPAD_MOTIONPLUS_OFF)
        return r.attachment;
    if (p.motionPlusActive == KPAD_MOTIONPLUS_NUNCHUK && r.attachment == WPAD_ATTACH_NUNCHUK)
        return WPAD_ATTACH_MOTIONPLUS_NUNCHUK;
    return WPAD_ATTACH_MOTIONPLUS;
}

void QueueSample(int port, Port& p, const PadHostRemote& r)
{
    KPADSample s{};
    s.hold = r.buttons;
    // Edges are taken between steps, not between reads: if A and B were held and now B and ONE
    // are, trigger has ONE and release has A. A reader that looks at the newest sample alone can
    // miss edges held in older ones.
    s.trigger = r.buttons & ~p.prevHold;
    s.release = ~r.buttons & p.prevHold;
    p.prevHold = r.buttons;

    p.acc = Play(p.acc, r.acc, p.accPlay, p.accSensitivity);
    s.acc = p.acc;

    s.dpdValid = p.dpdEnabled && r.pointerSeen ? r.lights : 0;
    // Without a pointer the filtered position stays as it was, and the sample repeats it with a
    // level horizon and a distance of 0.
    if (s.dpdValid > 0)
    {
        p.pos = Play(p.pos, r.pointer, p.posPlay, p.posSensitivity);
        s.horizon = r.horizon;
        s.dist = r.distance;
    }
    else
    {
        s.horizon = {1.0f, 0.0f};
    }
    s.pos = p.pos;
    s.error = r.error;
    s.dataFormat = static_cast<uint8_t>(p.dataFormat);
    s.attachment = p.attachment;

    // Just the reported attachment's part is filled in; the others keep the zeros of the sample's
    // initialisation.
    if (p.attachment == WPAD_ATTACH_NUNCHUK || p.attachment == WPAD_ATTACH_MOTIONPLUS_NUNCHUK)
    {
        s.nunchuk.stick = r.nunchukStick;
        s.nunchuk.acc = r.nunchukAcc;
    }
    if (p.attachment == WPAD_ATTACH_CLASSIC)
    {
        s.classic.hold = r.classicButtons;
        s.classic.leftStick = r.classicLeft;
        s.classic.rightStick = r.classicRight;
        s.classic.leftTrigger = r.classicTriggerL;
        s.classic.rightTrigger = r.classicTriggerR;
    }
    if (p.attachment == WPAD_ATTACH_BALANCE_BOARD)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Loads are relative to the stored zero point, so a corner carrying less than it did
            // then reads below 0.
            s.board.load[i] = r.boardLoad[i] - p.boardZero[i];
            s.board.weight += s.board.load[i];
        }
        s.board.error = r.boardError;
    }

    // The unturned axes, so that a reader gets a valid direction while motion-plus is off.
    s.motionPlus.dir[0] = {1.0f, 0.0f, 0.0f};
    s.motionPlus.dir[1] = {0.0f, 1.0f, 0.0f};
    s.motionPlus.dir[2] = {0.0f, 0.0f, 1.0f};
    if (p.motionPlusActive != KPAD_MOTIONPLUS_OFF)
    {
        const MotionPlusWork& work = s_motionPlusWork[port];
        s.motionPlus.rate = MotionPlusRate(p, work, r.gyro);
        s.motionPlus.angle = work.angle;
        for (int i = 0; i < 3; ++i)
            s.motionPlus.dir[i] = work.dir[i];
    }

    // The index starts at -1, so the first sample lands in slot 0, and slot 15 is followed by slot
    // 0. When the ring is full the oldest unread sample is overwritten and queued stays at
    // KPAD_MAX_SAMPLES.
    p.newest = (p.newest + 1) % KPAD_MAX_SAMPLES;
    p.ring[p.newest] = s;
    if (p.queued < KPAD_MAX_SAMPLES)
        ++p.queued;
}

// Serves arrival and departure alike, and clears the ring so that samples from before the change
// are not read after it.
void Connect(int port, Port& p, const PadHostRemote& r, bool present)
{
    p.connected = present;
    p.newest = -1;
    p.queued = 0;
    p.prevHold = 0;
    p.acc = {0.0f, -1.0f, 0.0f};
    p.pos = {0.0f, 0.0f};
    p.motionPlusActive = KPAD_MOTIONPLUS_OFF;
    p.motionPlusConnecting = false;
    // Recorded before the connect callback, which can thus learn the attachment from WPADProbe. As
    // motion-plus is off at this point, the same step finds no difference and runs no extension
    // callback.
    p.attachment = present ? r.attachment : uint8_t{WPAD_ATTACH_NONE};
    // A sleeping remote may still be present at the back end, so its motor has to be stopped here;
    // WPADControlMotor ignores a port that is not connected.
    if (!present && p.motor)
    {
        p.motor = false;
        if (s_backend)
            s_backend->SetMotor(port, false);
    }
    if (p.connectCallback)
        p.connectCallback(port, present ? WPAD_RESULT_OK : WPAD_RESULT_NO_CONTROLLER);
}

void StepPort(int port, Port& p, const PadHostRemote& r, float dt)
{
    // Must be worked out before lastButtons is overwritten on the next line.
    const bool newPress = (r.buttons & ~p.lastButtons) != 0;
    p.lastButtons = r.buttons;
    // Idle time counts while connected with no button down.
    p.idleSeconds = r.buttons || !p.connected ? 0.0f : p.idleSeconds + dt;

    // A remote that leaves the back end loses its sleep mark, so it connects without a press when
    // it returns. A sleeping one needs a new press. Idleness puts a connected one to sleep, at the
    // default of 5 minutes after 300 s without a button.
    if (!r.present)
        p.asleep = false;
    else if (p.asleep && newPress)
        p.asleep = false;
    else if (p.connected && s_autoSleepMinutes > 0 && p.idleSeconds >= s_autoSleepMinutes * 60.0f)
        p.asleep = true;

    const bool present = r.present && !p.asleep;
    if (present != p.connected)
        Connect(port, p, r, present);
    if (!p.connected)
        return;

    // Motion-plus goes first because it decides the reported attachment, and the attachment is
    // settled before the sample that carries it. The extension callback thus runs before the first
    // sample of the new kind is queued.
    StepMotionPlus(port, p, r, dt);
    const uint8_t attachment = ReportedAttachment(p, r);
    if (attachment != p.attachment)
    {
        p.attachment = attachment;
        if (p.extensionCallback)
            p.extensionCallback(port, attachment);
    }
    QueueSample(port, p, r);
}

} // namespace

void PadHostSetBackend(PadBackend* backend)
{
    // A back end already open stays in use until the next KPADInit.
    s_installedBackend = backend;
}

void WPADSetAllocator(WPADAllocFunc alloc, WPADFreeFunc free)
{
    s_alloc = alloc;
    // KPADShutdown frees the ports with the function set at that time, so the pair must not change
    // while the library is open.
    s_free = free;
}

void KPADInit()
{
    // Closing first lets KPADInit be called again on an open library. It also forgets the
    // motion-plus work area, which must then be handed over anew.
    KPADShutdown();
    if (!s_alloc || !s_free)
    {
        OSReport("Pad: no allocator set; the controller library stays closed\n");
        return;
    }
    void* block = s_alloc(sizeof(Port) * WPAD_MAX_PORTS);
    if (!block)
    {
        OSReport("Pad: out of memory for the controller library\n");
        return;
    }
    s_ports = static_cast<Port*>(block);
    for (int i = 0; i < WPAD_MAX_PORTS; ++i)
        new (&s_ports[i]) Port();
    // No pad or remote is present until the first step, so a PADRead made before it marks the
    // GameCube ports as needing PADReset.
    s_frame = PadHostFrame();
    s_autoSleepMinutes = kDefaultAutoSleepMinutes;
    for (bool& reset : s_gamecubeNeedsReset)
        reset = false;
    for (PadHostGameCube& rest : s_gamecubeRest)
        rest = PadHostGameCube();
    if (s_installedBackend)
        s_backend = s_installedBackend;
    else
    {
        s_ownedBackend = PadHostOpenDefaultBackend();
        s_backend = s_ownedBackend.get();
    }
}

// Motors are stopped while the back end still exists, and the ports are destroyed before their
// block is freed. No callbacks run. An installed back end stays installed for the next KPADInit.
void KPADShutdown()
{
    if (s_ports)
    {
        for (int i = 0; i < WPAD_MAX_PORTS; ++i)
        {
            if (s_ports[i].motor && s_backend)
                s_backend->SetMotor(i, false);
            s_ports[i].~Port();
        }
        s_free(s_ports);
        s_ports = nullptr;
    }
    s_backend = nullptr;
    s_ownedBackend.reset();
    // Just forgotten, not freed: the area belongs to the caller.
    s_motionPlusWork = nullptr;
}

void KPADHostStep()
{
    if (!s_ports)
        return;
    if (s_backend)
        s_backend->Step(s_frame);
    float dt = s_frame.dt;
    // Written as a negation so that NaN, which fails every comparison, becomes 0 along with
    // negative times.
    if (!(dt >= 0.0f))
        dt = 0.0f;
    // A two-second stall counts as 0.1 s, so one stale gyro reading cannot swing the direction
    // far. Idle time is counted with the same limited step.
    if (dt > kMaxStepSeconds)
        dt = kMaxStepSeconds;
    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
        StepPort(port, s_ports[port], s_frame.remote[port], dt);
}

int KPADHostReplayFrame()
{
    return s_backend ? s_backend->ReplayFrame() : -1;
}

void WPADSetConnectCallback(int32_t port, WPADConnectCallback callback)
{
    if (Port* p = PortOf(port))
        p->connectCallback = callback;
}

void WPADSetExtensionCallback(int32_t port, WPADExtensionCallback callback)
{
    if (Port* p = PortOf(port))
        p->extensionCallback = callback;
}

int32_t WPADProbe(int32_t port, uint8_t* attachment)
{
    const Port* p = PortOf(port);
    if (!p || !p->connected)
        return WPAD_RESULT_NO_CONTROLLER;
    // The output is optional, and it is left untouched when no remote is connected.
    if (attachment)
        *attachment = p->attachment;
    return WPAD_RESULT_OK;
}

void WPADSetDataFormat(int32_t port, uint32_t format)
{
    if (Port* p = PortOf(port))
        p->dataFormat = format;
}

uint32_t WPADGetDataFormat(int32_t port)
{
    const Port* p = PortOf(port);
    return p ? p->dataFormat : 0;
}

void WPADControlMotor(int32_t port, bool on)
{
    Port* p = PortOf(port);
    // Asking for the state the motor is already in does not reach the back end.
    if (!p || !p->connected || p->motor == on)
        return;
    p->motor = on;
    if (s_backend)
        s_backend->SetMotor(port, on);
}

bool WPADIsMotorOn(int32_t port)
{
    const Port* p = PortOf(port);
    return p && p->motor;
}

void WPADSetAutoSleepTime(uint8_t minutes)
{
    // Shared by all ports; KPADInit sets it back to the default.
    s_autoSleepMinutes = minutes;
}

void WPADDisconnect(int32_t port)
{
    // A remote already disconnected stays so: asking again must not wake it.
    Port* p = PortOf(port);
    // Only marks the remote. The port disconnects and runs its callback in a later KPADHostStep;
    // until then WPADProbe still answers OK.
    if (p && p->connected)
        p->asleep = true;
}

void KPADSetPosParam(int32_t port, float playRadius, float sensitivity)
{
    if (Port* p = PortOf(port))
    {
        p->posPlay = playRadius;
        p->posSensitivity = sensitivity;
    }
}

void KPADSetAccParam(int32_t port, float playRadius, float sensitivity)
{
    if (Port* p = PortOf(port))
    {
        p->accPlay = playRadius;
        p->accSensitivity = sensitivity;
    }
}

int32_t KPADRead(int32_t port, KPADSample* samples, uint32_t max)
{
    Port* p = PortOf(port);
    if (!p || !p->connected || p->newest < 0 || max == 0)
        return 0;
    // With nothing new the newest sample is handed out again, with the same trigger and release
    // bits as before.
    int count = p->queued > 0 ? p->queued : 1;
    if (count > static_cast<int>(max))
        count = static_cast<int>(max);
    // Walks backwards round the ring: with the newest in slot 1 and four samples to copy, it reads
    // slots 1, 0, 15 and 14.
    for (int i = 0; i < count; ++i)
        samples[i] = p->ring[(p->newest - i + KPAD_MAX_SAMPLES) % KPAD_MAX_SAMPLES];
    // Samples that did not fit in max count as read too, so a short buffer loses the older ones.
    p->queued = 0;
    return count;
}

void KPADEnableDPD(int32_t port)
{
    if (Port* p = PortOf(port))
        p->dpdEnabled = true;
}

void KPADDisableDPD(int32_t port)
{
    if (Port* p = PortOf(port))
        p->dpdEnabled = false;
}

bool KPADIsDPDEnabled(int32_t port)
{
    const Port* p = PortOf(port);
    return p && p->dpdEnabled;
}

void KPADResetWbcZeroPoint()
{
    if (!s_ports)
        return;
    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
    {
        // Uses the loads of the last step. Samples already queued keep the zero point they were
        // made with.
        const PadHostRemote& r = s_frame.remote[port];
        if (r.present && r.attachment == WPAD_ATTACH_BALANCE_BOARD)
        {
            for (int i = 0; i < 4; ++i)
                s_ports[port].boardZero[i] = r.boardLoad[i];
        }
    }
}

uint32_t KPADGetMotionPlusWorkSize()
{
    return sizeof(MotionPlusWork) * WPAD_MAX_PORTS;
}

void KPADSetMotionPlusWorkArea(void* work)
{
    s_motionPlusWork = static_cast<MotionPlusWork*>(work);
    if (!s_motionPlusWork)
        return;
    for (int i = 0; i < WPAD_MAX_PORTS; ++i)
    {
        // Builds all ports' state in the caller's memory, which must be suitably aligned for it
        // and stay valid until it is replaced or the library closes. Handing over an area starts
        // every port uncalibrated.
        MotionPlusWork& w = *new (&s_motionPlusWork[i]) MotionPlusWork();
        ResetMotionPlusDirection(w);
    }
}

void KPADSetMotionPlusCallback(int32_t port, KPADMotionPlusCallback callback)
{
    if (Port* p = PortOf(port))
        p->motionPlusCallback = callback;
}

void KPADEnableMotionPlus(int32_t port, uint8_t mode)
{
    Port* p = PortOf(port);
    // Asking again for the same mode leaves running motion-plus alone. A different mode drops it
    // to OFF at once, and the following steps report CONNECTING and ON anew.
    if (!p || p->motionPlusMode == mode)
        return;
    p->motionPlusMode = mode;
    p->motionPlusActive = KPAD_MOTIONPLUS_OFF;
    p->motionPlusConnecting = false;
}

void KPADDisableMotionPlus(int32_t port)
{
    KPADEnableMotionPlus(port, KPAD_MOTIONPLUS_OFF);
}

uint8_t KPADGetMotionPlusMode(int32_t port)
{
    const Port* p = PortOf(port);
    // The delivering mode, so it reads OFF between the request and the ON callback.
    return p ? p->motionPlusActive : uint8_t{KPAD_MOTIONPLUS_OFF};
}

void KPADStartMotionPlusCalibration(int32_t port)
{
    if (!PortOf(port) || !s_motionPlusWork)
        return;
    MotionPlusWork& work = s_motionPlusWork[port];
    // Progress advances only in steps where motion-plus delivers, so a calibration started earlier
    // waits at 0 until then.
    work.calibrating = true;
    work.calibTime = 0.0f;
    work.calibSum = {0.0f, 0.0f, 0.0f};
    work.progress = 0.0f;
}

float KPADGetMotionPlusCalibration(int32_t port)
{
    const Port* p = PortOf(port);
    if (!p || !s_motionPlusWork || p->motionPlusActive == KPAD_MOTIONPLUS_OFF)
        return -1.0f;
    return s_motionPlusWork[port].progress;
}

void KPADInitMotionPlusZeroDriftMode(int32_t port)
{
    KPADSetMotionPlusZeroDriftMode(port, 0);
}

void KPADSetMotionPlusZeroDriftMode(int32_t port, uint32_t mode)
{
    if (Port* p = PortOf(port))
        p->zeroDriftMode = mode < 3 ? mode : 2;
}

// The integrated direction has no reference direction to be pulled towards on
// the host.
void KPADSetMotionPlusDirRevise(int32_t, bool) {}

void KPADSetMotionPlusAccRevise(int32_t port, bool on)
{
    if (Port* p = PortOf(port))
        p->accRevise = on;
}

// The pointer is the mouse, not the remote's camera: nothing to correct by.
void KPADSetMotionPlusDpdRevise(int32_t, bool) {}

namespace {

// A stick axis or trigger read from its rest, within the field's range.
template <class T>
T FromRest(T value, T rest)
{
    // Computed as int, then limited to the field: a stick at 100 with its rest at -40 gives 140
    // and reads 127; a trigger at 10 with its rest at 30 gives -20 and reads 0.
    return static_cast<T>(std::clamp<int>(int(value) - int(rest), std::numeric_limits<T>::min(),
                                          std::numeric_limits<T>::max()));
}

} // namespace

void PADRead(PADPortStatus status[PAD_MAX_PORTS])
{
    for (int port = 0; port < PAD_MAX_PORTS; ++port)
    {
        PADPortStatus& out = status[port];
        out = PADPortStatus{};
        const PadHostGameCube& g = s_frame.gamecube[port];
        // A port that reported no pad answers again only after PADReset.
        if (!s_ports || !g.present || s_gamecubeNeedsReset[port])
        {
            // The mark stays until PADReset or KPADInit clears it, so a pad plugged in later keeps
            // reading NO_CONTROLLER until then.
            s_gamecubeNeedsReset[port] = true;
            out.error = WPAD_RESULT_NO_CONTROLLER;
            continue;
        }
        const PadHostGameCube& rest = s_gamecubeRest[port];
        out.buttons = g.buttons;
        out.stickX = FromRest(g.stickX, rest.stickX);
        out.stickY = FromRest(g.stickY, rest.stickY);
        out.cStickX = FromRest(g.cStickX, rest.cStickX);
        out.cStickY = FromRest(g.cStickY, rest.cStickY);
        out.triggerL = FromRest(g.triggerL, rest.triggerL);
        out.triggerR = FromRest(g.triggerR, rest.triggerR);
        out.error = WPAD_RESULT_OK;
    }
}

void PADReset(uint32_t portMask)
{
    for (int port = 0; port < PAD_MAX_PORTS; ++port)
    {
        // If the port is still empty, the next PADRead marks it again, so the reset has to be
        // repeated until a pad is there.
        if (portMask & (PAD_CHAN0_BIT >> port))
            s_gamecubeNeedsReset[port] = false;
    }
}

void PADRecalibrate(uint32_t portMask)
{
    PADReset(portMask);
    for (int port = 0; port < PAD_MAX_PORTS; ++port)
    {
        // Takes the raw positions of the last step, not those PADRead returns, so recalibrating
        // twice does not add up. A port without a pad goes back to a rest of 0.
        if (portMask & (PAD_CHAN0_BIT >> port))
            s_gamecubeRest[port] = s_frame.gamecube[port].present ? s_frame.gamecube[port] : PadHostGameCube();
    }
}
