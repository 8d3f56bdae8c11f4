// The scripted back end: controller input replayed from a text script, one
// frame at a time, for tests and reproducible runs (qx --input=SCRIPT). Each line
// says from which frame on a port's remote, attachment or GameCube pad is in
// some state; the state holds until a later line changes it. The format is
// described in Platform/Pad/README.md.
#pragma once

#include "Platform/Pad/PadBackend.h"

#include <string>
#include <string_view>
#include <vector>

class PadScript : public PadBackend
{
public:
    // Reads a whole script; on error returns false with a message that names the
    // line, and keeps nothing of the text.
    bool Parse(std::string_view text, std::string& error);
    // Reads a script file: a regular file of at most kMaxFileBytes (a FIFO, a
    // device or a directory is refused, so that nothing blocks or never ends).
    bool LoadFile(const std::string& path, std::string& error);

    // Far more than an hour of frames, each with all its lines.
    static constexpr uint64_t kMaxFileBytes = 64u << 20;

    // Applies the lines of the next frame (the first call is frame 0) and
    // reports a frame of 1/60 s.
    void Step(PadHostFrame& frame) override;
    void SetMotor(int port, bool on) override;

    bool IsMotorOn(int port) const { return motor_[port]; }
    // The frame the next Step applies.
    int NextFrame() const { return frame_; }
    int ReplayFrame() const override { return frame_; }
    // Goes on from `frame`: the next Step applies every line up to it, so
    // that the states it sets hold as they did at that frame.
    void StartAt(int frame) { frame_ = frame; }
    // A console whose player holds the first remote: unless the lines of
    // frame 0 say what port 0 holds (a remote, a GameCube pad, or neither),
    // port 0 starts with a remote and a Nunchuk, as the host devices do.
    void ConnectFirstRemote();

    enum class Op
    {
        CONNECT_REMOTE,
        CONNECT_GAMECUBE,
        DISCONNECT_REMOTE,
        DISCONNECT_GAMECUBE,
        ATTACH,
        REMOTE_BUTTONS,
        CLASSIC_BUTTONS,
        GAMECUBE_BUTTONS,
        NUNCHUK_STICK,
        CLASSIC_LEFT_STICK,
        CLASSIC_RIGHT_STICK,
        GAMECUBE_STICK,
        GAMECUBE_C_STICK,
        CLASSIC_TRIGGERS,
        GAMECUBE_TRIGGERS,
        POINTER,
        POINTER_OFF,
        REMOTE_ACC,
        NUNCHUK_ACC,
        GYRO,
        BOARD,
        BOARD_ERROR,
        REMOTE_ERROR,
    };

    // One line: from `frame` on, `op` with its values on `port`.
    struct Command
    {
        int frame;
        int port;
        Op op;
        uint32_t bits;   // buttons; the attachment kind for CONNECT_REMOTE and ATTACH
        bool flag;       // motion-plus for CONNECT_REMOTE and ATTACH
        float value[6];
    };

private:
    void Apply(const Command& command, PadHostFrame& frame) const;

    std::vector<Command> commands_;
    size_t next_ = 0;
    int frame_ = 0;
    bool motor_[WPAD_MAX_PORTS] = {};
};
