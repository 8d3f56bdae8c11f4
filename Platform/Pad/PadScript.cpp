// The input script: parsing into commands, and their replay frame by frame.
#include "Platform/Pad/PadScript.h"

#include "Platform/OS/HostFile.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace {

// One word of the script and the console constant it stands for. The tables below are searched by
// FindName, which hands back a pointer into the table, so they must outlive the parse; as
// namespace constants they do.
struct Name
{
    const char* text;
    uint32_t value;
};

// Each device has its own table, so a name is valid just where the device has that button: ZL is
// accepted after 'buttons classic' and refused after 'buttons remote'. C and Z are listed with the
// remote, so 'buttons remote C Z' presses them.
const Name kRemoteButtons[] = {
    {"A", REMOTE_A},       {"B", REMOTE_B},         {"1", REMOTE_ONE},   {"2", REMOTE_TWO},
    {"PLUS", REMOTE_PLUS}, {"MINUS", REMOTE_MINUS}, {"HOME", REMOTE_HOME}, {"UP", REMOTE_UP},
    {"DOWN", REMOTE_DOWN}, {"LEFT", REMOTE_LEFT},   {"RIGHT", REMOTE_RIGHT}, {"C", REMOTE_C},
    {"Z", REMOTE_Z},
};
const Name kClassicButtons[] = {
    {"A", CLASSIC_A},         {"B", CLASSIC_B},         {"X", CLASSIC_X},       {"Y", CLASSIC_Y},
    {"L", CLASSIC_L},         {"R", CLASSIC_R},         {"ZL", CLASSIC_ZL},     {"ZR", CLASSIC_ZR},
    {"PLUS", CLASSIC_PLUS},   {"MINUS", CLASSIC_MINUS}, {"HOME", CLASSIC_HOME}, {"UP", CLASSIC_UP},
    {"DOWN", CLASSIC_DOWN},   {"LEFT", CLASSIC_LEFT},   {"RIGHT", CLASSIC_RIGHT},
};
const Name kGameCubeButtons[] = {
    {"A", GAMECUBE_A},     {"B", GAMECUBE_B},         {"X", GAMECUBE_X},       {"Y", GAMECUBE_Y},
    {"Z", GAMECUBE_Z},     {"L", GAMECUBE_L},         {"R", GAMECUBE_R},       {"START", GAMECUBE_START},
    {"UP", GAMECUBE_UP},   {"DOWN", GAMECUBE_DOWN},   {"LEFT", GAMECUBE_LEFT}, {"RIGHT", GAMECUBE_RIGHT},
};
// Keep "none" first: ReadAttachment takes entry 0 when a line names motionplus without a kind.
const Name kAttachments[] = {
    {"none", WPAD_ATTACH_NONE},
    {"nunchuk", WPAD_ATTACH_NUNCHUK},
    {"classic", WPAD_ATTACH_CLASSIC},
    {"board", WPAD_ATTACH_BALANCE_BOARD},
};

// Ignores the case of ASCII letters and does not depend on the locale. It serves button and
// attachment names; the command and device words in ReadCommand are compared exactly, so 'a' works
// as a button but 'Connect' is an unknown command.
bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Upper and lower case ASCII letters lie 32 apart: 'A' is 65 and 'a' is 97.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Linear search over a table whose size comes from its type. Returns null when nothing matches,
// which includes the empty word that LineReader::Word gives past the end of a line.
template <size_t N>
const Name* FindName(const Name (&table)[N], std::string_view word)
{
    for (const Name& n : table)
    {
        if (SameWord(word, n.text))
            return &n;
    }
    return nullptr;
}

// The words of one line and the reading of its values, with the first error.
class LineReader
{
public:
    // Splits the line once; the words are views into the caller's text, so that text must outlive
    // the reader. Commands keep numbers and no views, so they may outlive both.
    LineReader(std::string_view line, int number) : number_(number)
    {
        // Without a '#', find gives npos and substr keeps the whole line. The cut ignores word
        // borders, so 'A#B' leaves the word 'A'.
        line = line.substr(0, line.find('#'));
        size_t i = 0;
        while (i < line.size())
        {
            // Counting '\r' as a blank lets files with CRLF line ends parse: the split at '\n'
            // leaves a '\r' at the end of each line, which would otherwise stick to the last word.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            // Trailing blanks end the loop with an empty stretch, which must not count as a word,
            // since the callers check exact counts.
            if (i > start)
                words_.push_back(line.substr(start, i - start));
        }
    }

    size_t Count() const { return words_.size(); }
    // An index past the end gives an empty word, so optional words can be looked at without
    // checking Count first.
    std::string_view Word(size_t i) const { return i < words_.size() ? words_[i] : std::string_view(); }

    // Returns false in every case so that callers can write 'return Fail(...)'. The first message
    // wins, as later ones may just follow from it.
    bool Fail(const std::string& message)
    {
        if (error_.empty())
            error_ = "line " + std::to_string(number_) + ": " + message;
        return false;
    }
    const std::string& Error() const { return error_; }

    // The whole word must be the number: '12x' stops from_chars early and is refused, and so is
    // '+5', since from_chars takes no plus sign. On failure out may already have been written, so
    // callers must drop it.
    bool Int(size_t i, int lo, int hi, int& out)
    {
        const std::string_view w = Word(i);
        auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
        if (w.empty() || ec != std::errc() || ptr != w.data() + w.size() || out < lo || out > hi)
            return Fail("expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                        ", found '" + std::string(w) + "'");
        return true;
    }

    bool Float(size_t i, float lo, float hi, float& out)
    {
        const std::string_view w = Word(i);
        auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
        // from_chars also reads 'inf' and 'nan'. A NaN would pass both range comparisons, as each
        // is false for it, so isfinite has to refuse it.
        if (w.empty() || ec != std::errc() || ptr != w.data() + w.size() || !std::isfinite(out) || out < lo ||
            out > hi)
        {
            std::ostringstream range;
            range << "expected a number from " << lo << " to " << hi << ", found '" << w << "'";
            return Fail(range.str());
        }
        return true;
    }

    // Exactly `count` values from word `first` on.
    bool Floats(size_t first, size_t count, float lo, float hi, float* out)
    {
        // Both missing and extra words are errors. The message names the word before the values,
        // so first must be at least 1.
        if (Count() != first + count)
            return Fail("expected " + std::to_string(count) + " values after '" + std::string(Word(first - 1)) + "'");
        for (size_t k = 0; k < count; ++k)
        {
            if (!Float(first + k, lo, hi, out[k]))
                return false;
        }
        return true;
    }

    // Like Floats but for whole numbers, stored as floats to share Command::value. The ranges used
    // here are small enough for a float to hold each number exactly.
    bool Ints(size_t first, size_t count, int lo, int hi, float* out)
    {
        if (Count() != first + count)
            return Fail("expected " + std::to_string(count) + " values after '" + std::string(Word(first - 1)) + "'");
        for (size_t k = 0; k < count; ++k)
        {
            int v = 0;
            if (!Int(first + k, lo, hi, v))
                return false;
            out[k] = static_cast<float>(v);
        }
        return true;
    }

private:
    std::vector<std::string_view> words_;
    std::string error_;
    int number_;
};

// A finite limit for values with no natural range, so they can go through the same range check as
// the others; 1e31 is refused.
constexpr float kUnbounded = 1e30f;

// Reads "KIND [motionplus]" from word i on; the kind may be left out (none)
// when it is optional.
bool ReadAttachment(LineReader& in, size_t i, PadScript::Command& c, bool kindOptional)
{
    const Name* kind = FindName(kAttachments, in.Word(i));
    // next is the index of the first word not yet used. For 'connect remote nunchuk motionplus' i
    // is 4, next goes from 5 to 6, and 6 is also the word count, so nothing is left over.
    size_t next = i + 1;
    if (!kind && kindOptional && SameWord(in.Word(i), "motionplus"))
    {
        kind = &kAttachments[0];
        // The word at i is motionplus itself, not a kind, so next stays on it and the check below
        // consumes it and sets the flag.
        next = i;
    }
    if (!kind)
        return in.Fail("expected none, nunchuk, classic or board, found '" + std::string(in.Word(i)) + "'");
    c.bits = kind->value;
    if (in.Count() > next && SameWord(in.Word(next), "motionplus"))
    {
        c.flag = true;
        ++next;
    }
    // Any word left over is an error, so a misspelt 'motionplus' is reported rather than ignored.
    if (in.Count() != next)
        return in.Fail("unexpected '" + std::string(in.Word(next)) + "'");
    if (c.flag && kind->value == WPAD_ATTACH_BALANCE_BOARD)
        return in.Fail("a balance board takes no motion-plus");
    return true;
}

// Builds the full set of held buttons, not a change to it. A line with no names leaves bits at 0,
// which releases all the buttons of that device.
template <size_t N>
bool ReadButtons(LineReader& in, const Name (&table)[N], PadScript::Command& c)
{
    c.bits = 0;
    for (size_t i = 4; i < in.Count(); ++i) // FRAME PORT buttons DEVICE NAME...
    {
        const Name* button = FindName(table, in.Word(i));
        if (!button)
            return in.Fail("unknown button '" + std::string(in.Word(i)) + "' for " + std::string(in.Word(3)));
        c.bits |= button->value;
    }
    return true;
}

// Fills the command of the words after "FRAME PORT"; the command word is word 2.
bool ReadCommand(LineReader& in, PadScript::Command& c)
{
    using Op = PadScript::Op;
    const std::string_view verb = in.Word(2);
    const std::string_view what = in.Word(3);
    // Used once word 3 has matched, so there are at least four words and Word(count) is the first
    // extra one.
    auto expectOnly = [&](size_t count) {
        return in.Count() == count || in.Fail("unexpected '" + std::string(in.Word(count)) + "'");
    };

    if (verb == "connect" || verb == "disconnect")
    {
        const bool connect = verb == "connect";
        if (what == "remote")
        {
            c.op = connect ? Op::CONNECT_REMOTE : Op::DISCONNECT_REMOTE;
            if (!connect)
                return expectOnly(4);
            // 'connect remote' alone means no attachment and, with flag still false from Parse, no
            // motion-plus.
            c.bits = WPAD_ATTACH_NONE;
            return in.Count() == 4 || ReadAttachment(in, 4, c, true);
        }
        if (what == "gamecube")
        {
            c.op = connect ? Op::CONNECT_GAMECUBE : Op::DISCONNECT_GAMECUBE;
            return expectOnly(4);
        }
        return in.Fail("expected remote or gamecube after '" + std::string(verb) + "'");
    }
    if (verb == "attach")
    {
        c.op = Op::ATTACH;
        return ReadAttachment(in, 3, c, false);
    }
    if (verb == "buttons")
    {
        if (what == "remote")
        {
            c.op = Op::REMOTE_BUTTONS;
            return ReadButtons(in, kRemoteButtons, c);
        }
        if (what == "classic")
        {
            c.op = Op::CLASSIC_BUTTONS;
            return ReadButtons(in, kClassicButtons, c);
        }
        if (what == "gamecube")
        {
            c.op = Op::GAMECUBE_BUTTONS;
            return ReadButtons(in, kGameCubeButtons, c);
        }
        return in.Fail("expected remote, classic or gamecube after 'buttons'");
    }
    if (verb == "stick")
    {
        const struct
        {
            const char* name;
            Op op;
            bool gamecube;
        } kSticks[] = {
            {"nunchuk", Op::NUNCHUK_STICK, false},       {"classic-left", Op::CLASSIC_LEFT_STICK, false},
            {"classic-right", Op::CLASSIC_RIGHT_STICK, false}, {"gamecube", Op::GAMECUBE_STICK, true},
            {"gamecube-c", Op::GAMECUBE_C_STICK, true},
        };
        // The two groups use different units: GameCube sticks take whole numbers from -128 to 127,
        // the others fractions from -1 to 1.
        for (const auto& s : kSticks)
        {
            if (what != s.name)
                continue;
            c.op = s.op;
            return s.gamecube ? in.Ints(4, 2, -128, 127, c.value) : in.Floats(4, 2, -1.0f, 1.0f, c.value);
        }
        return in.Fail("expected nunchuk, classic-left, classic-right, gamecube or gamecube-c after 'stick'");
    }
    if (verb == "trigger")
    {
        if (what == "classic")
        {
            c.op = Op::CLASSIC_TRIGGERS;
            return in.Floats(4, 2, 0.0f, 1.0f, c.value);
        }
        if (what == "gamecube")
        {
            c.op = Op::GAMECUBE_TRIGGERS;
            return in.Ints(4, 2, 0, 255, c.value);
        }
        return in.Fail("expected classic or gamecube after 'trigger'");
    }
    if (verb == "pointer")
    {
        if (what == "off")
        {
            c.op = Op::POINTER_OFF;
            return expectOnly(4);
        }
        c.op = Op::POINTER;
        // X Y [DISTANCE [HX HY [LIGHTS]]]
        const size_t n = in.Count() - 3;
        // Counts the words after 'pointer'; Parse has made sure of three words, so the subtraction
        // cannot wrap. Four values are refused because HX needs its HY.
        if (n != 2 && n != 3 && n != 5 && n != 6)
            return in.Fail("expected 'pointer X Y [DISTANCE [HX HY [LIGHTS]]]' or 'pointer off'");
        // Defaults for the values left out: distance 2, a level horizon (1, 0) and two lights.
        // Apply reads all six values whatever the line gave.
        c.value[2] = 2.0f;
        c.value[3] = 1.0f;
        c.value[4] = 0.0f;
        c.value[5] = 2.0f;
        if (!in.Float(3, -kUnbounded, kUnbounded, c.value[0]) || !in.Float(4, -kUnbounded, kUnbounded, c.value[1]))
            return false;
        if (n >= 3 && !in.Float(5, 0.01f, kUnbounded, c.value[2]))
            return false;
        if (n >= 5 && (!in.Float(6, -1.0f, 1.0f, c.value[3]) || !in.Float(7, -1.0f, 1.0f, c.value[4])))
            return false;
        // Catches directions too short to mean anything: 0.3 0.3 has length 0.42 and fails, 0.6
        // 0.8 has length 1 and passes. The values are stored as written, not scaled to unit
        // length.
        if (n >= 5 && std::hypot(c.value[3], c.value[4]) < 0.5f)
            return in.Fail("the horizon must be a direction (length about 1)");
        int lights = 2;
        // LIGHTS is word 8, after three leading words and five values; with fewer values lights
        // keeps its 2.
        if (n == 6 && !in.Int(8, 1, 2, lights))
            return false;
        c.value[5] = static_cast<float>(lights);
        return true;
    }
    if (verb == "acc")
    {
        if (what != "remote" && what != "nunchuk")
            return in.Fail("expected remote or nunchuk after 'acc'");
        c.op = what == "remote" ? Op::REMOTE_ACC : Op::NUNCHUK_ACC;
        return in.Floats(4, 3, -kUnbounded, kUnbounded, c.value);
    }
    if (verb == "gyro")
    {
        c.op = Op::GYRO;
        return in.Floats(3, 3, -kUnbounded, kUnbounded, c.value);
    }
    if (verb == "board")
    {
        c.op = Op::BOARD;
        return in.Floats(3, 4, -kUnbounded, kUnbounded, c.value);
    }
    if (verb == "board-error" || verb == "error")
    {
        c.op = verb == "error" ? Op::REMOTE_ERROR : Op::BOARD_ERROR;
        if (in.Count() != 4)
            return in.Fail("expected one value after '" + std::string(verb) + "'");
        int code = 0;
        if (!in.Int(3, -1000, 1000, code))
            return false;
        c.value[0] = static_cast<float>(code);
        return true;
    }
    return in.Fail("unknown command '" + std::string(verb) + "'");
}

PadVec2 Vec2(const float* v) { return {v[0], v[1]}; }
PadVec3 Vec3(const float* v) { return {v[0], v[1], v[2]}; }
// Axis and Trigger need no rounding or clamping: Ints has already limited the values to whole
// numbers in range.
int8_t Axis(float v) { return static_cast<int8_t>(v); }
uint8_t Trigger(float v) { return static_cast<uint8_t>(v); }

} // namespace

// Works on a local list and replaces the members at the end, so a failed parse leaves the earlier
// script and its position as they were.
bool PadScript::Parse(std::string_view text, std::string& error)
{
    // Editors on some systems begin a UTF-8 text with a byte-order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    std::vector<Command> commands;
    int lastFrame = 0;
    int number = 0;
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack a '\n'; then end is npos, line takes the rest and text becomes
        // empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so messages give the line number an
        // editor shows.
        ++number;

        LineReader in(line, number);
        if (in.Count() == 0)
            continue;
        Command c{};
        int port = 0;
        if (in.Count() < 3)
            in.Fail("expected 'FRAME PORT COMMAND ...'");
        else if (in.Int(0, 0, 1 << 30, c.frame) && in.Int(1, 0, WPAD_MAX_PORTS - 1, port))
        {
            c.port = port;
            // Frames may repeat but not go back, because Step stops at the first command that is
            // still in the future.
            if (c.frame < lastFrame)
                in.Fail("frame " + std::to_string(c.frame) + " comes after frame " + std::to_string(lastFrame));
            else
                ReadCommand(in, c);
        }
        // Errors are collected in the reader, which is why the results of Fail and ReadCommand
        // above are not looked at.
        if (!in.Error().empty())
        {
            error = in.Error();
            return false;
        }
        lastFrame = c.frame;
        commands.push_back(c);
    }
    commands_ = std::move(commands);
    next_ = 0;
    frame_ = 0;
    return true;
}

bool PadScript::LoadFile(const std::string& path, std::string& error)
{
    std::string text;
    const Host::FileFailure failure = Host::ReadWholeFile(path.c_str(), kMaxFileBytes, text);
    // Handled apart from the other failures so that the message can state the limit.
    if (failure == Host::FileFailure::TOO_LARGE)
    {
        error = "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    if (failure != Host::FileFailure::NONE)
    {
        error = std::string("cannot read the file: ") + Host::FileFailureText(failure);
        return false;
    }
    return Parse(text, error);
}

// Writes just the fields its command sets and leaves the rest of the frame alone. A state thus
// holds as long as the caller passes the same frame contents on to the next Step.
void PadScript::Apply(const Command& c, PadHostFrame& frame) const
{
    PadHostRemote& r = frame.remote[c.port];
    PadHostGameCube& g = frame.gamecube[c.port];
    switch (c.op)
    {
    case Op::CONNECT_REMOTE:
        r.present = true;
        // Connecting also sets the attachment and motion-plus, exactly as ATTACH does; ATTACH
        // alone does not make the remote present.
        [[fallthrough]];
    case Op::ATTACH:
        r.attachment = static_cast<uint8_t>(c.bits);
        r.motionPlus = c.flag;
        break;
    case Op::CONNECT_GAMECUBE: g.present = true; break;
    // Clears presence and nothing else: buttons, sticks and the rest keep their values.
    case Op::DISCONNECT_REMOTE: r.present = false; break;
    case Op::DISCONNECT_GAMECUBE: g.present = false; break;
    case Op::REMOTE_BUTTONS: r.buttons = c.bits; break;
    case Op::CLASSIC_BUTTONS: r.classicButtons = c.bits; break;
    case Op::GAMECUBE_BUTTONS: g.buttons = static_cast<uint16_t>(c.bits); break;
    case Op::NUNCHUK_STICK: r.nunchukStick = Vec2(c.value); break;
    case Op::CLASSIC_LEFT_STICK: r.classicLeft = Vec2(c.value); break;
    case Op::CLASSIC_RIGHT_STICK: r.classicRight = Vec2(c.value); break;
    case Op::GAMECUBE_STICK:
        g.stickX = Axis(c.value[0]);
        g.stickY = Axis(c.value[1]);
        break;
    case Op::GAMECUBE_C_STICK:
        g.cStickX = Axis(c.value[0]);
        g.cStickY = Axis(c.value[1]);
        break;
    case Op::CLASSIC_TRIGGERS:
        r.classicTriggerL = c.value[0];
        r.classicTriggerR = c.value[1];
        break;
    case Op::GAMECUBE_TRIGGERS:
        g.triggerL = Trigger(c.value[0]);
        g.triggerR = Trigger(c.value[1]);
        break;
    case Op::POINTER:
        r.pointerSeen = true;
        r.pointer = Vec2(c.value);
        r.distance = c.value[2];
        // The horizon is stored at value[3] and value[4], after the position and the distance.
        r.horizon = Vec2(c.value + 3);
        r.lights = static_cast<int8_t>(c.value[5]);
        break;
    case Op::POINTER_OFF: r.pointerSeen = false; break;
    case Op::REMOTE_ACC: r.acc = Vec3(c.value); break;
    case Op::NUNCHUK_ACC: r.nunchukAcc = Vec3(c.value); break;
    case Op::GYRO: r.gyro = Vec3(c.value); break;
    case Op::BOARD:
        for (int i = 0; i < 4; ++i)
            r.boardLoad[i] = c.value[i];
        break;
    case Op::BOARD_ERROR: r.boardError = static_cast<int32_t>(c.value[0]); break;
    case Op::REMOTE_ERROR: r.error = static_cast<int32_t>(c.value[0]); break;
    }
}

// Call it after Parse, which replaces the list, and before the first Step, since next_ is an index
// that an insertion at the front would shift.
void PadScript::ConnectFirstRemote()
{
    for (const Command& c : commands_)
    {
        if (c.frame > 0)
            break;
        // An attach line does not count. With '0 0 attach classic' the remote is still added, and
        // the attach line then swaps its Nunchuk for a classic controller.
        if (c.port == 0 && (c.op == Op::CONNECT_REMOTE || c.op == Op::DISCONNECT_REMOTE ||
                            c.op == Op::CONNECT_GAMECUBE || c.op == Op::DISCONNECT_GAMECUBE))
            return;
    }
    Command connect{};
    connect.frame = 0;
    connect.port = 0;
    connect.op = Op::CONNECT_REMOTE;
    connect.bits = WPAD_ATTACH_NUNCHUK;
    // At the front it keeps the frames in order and runs before the script's own frame 0 lines, so
    // those can override it.
    commands_.insert(commands_.begin(), connect);
}

void PadScript::Step(PadHostFrame& frame)
{
    frame.dt = 1.0f / 60.0f;
    // Uses <= rather than == so that after StartAt(100) on a fresh script one Step runs all
    // commands of frames 0 to 100. They run in file order, so the later of two lines for the same
    // state wins.
    while (next_ < commands_.size() && commands_[next_].frame <= frame_)
        Apply(commands_[next_++], frame);
    ++frame_;
}

void PadScript::SetMotor(int port, bool on)
{
    // Ports out of range are ignored. The state is just recorded, for IsMotorOn to report.
    if (port >= 0 && port < WPAD_MAX_PORTS)
        motor_[port] = on;
}
