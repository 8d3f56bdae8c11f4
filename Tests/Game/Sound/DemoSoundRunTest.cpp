// The demo's sound as qx plays it: the hero's course script run headless and
// deterministic with its sound captured (--audio-capture). Each jump press is
// heard (the 880 Hz tone of the jump start's sound record) and nothing of it
// before the first; two runs capture the same bytes; the state dump's "sound"
// just after the first jump tells the categories, the fade, the listener, the
// references and the jump's event playing.
#include "Platform/Audio/HostOutput.h"
#include "Platform/Audio/Wav.h"
#include "Tests/fixtures/DemoRun.h"
#include "Tests/fixtures/SoundFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// The engine frames of the course script's jump presses (hero-run.input).
constexpr int kJumps[] = {697, 759, 1087, 1375};
constexpr int kFrames = 1400;
constexpr double kFrameSeconds = 1.0 / 60.0;

// The frame of play a little after the first jump press (its tone lasts 0.2 s).
int JumpDumpFrame()
{
    return kJumps[0] - Fixtures::DemoSceneStartFrame() + 4;
}

struct Capture
{
    std::vector<uint8_t> bytes;
    Audio::WavData wav;
    Fixtures::DemoSequence run;
};

Capture RunCourse()
{
    Fixtures::TempDir dir;
    const std::string wav = (dir.path / "course.wav").string();
    Capture c;
    c.run = Fixtures::RunDemoSequence(kFrames, {JumpDumpFrame()}, {},
                                      {"--input=" + Fixtures::DemoContentPath("hero-run.input"), "--audio-capture=" + wav});
    std::ifstream in(wav, std::ios::binary);
    c.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string error;
    EXPECT_TRUE(Audio::ReadWav(c.bytes.data(), c.bytes.size(), c.wav, error)) << error << "\n" << c.run.errors;
    return c;
}

// The 880 Hz level over [from, to) seconds of the capture.
double JumpLevel(const Audio::WavData& wav, double from, double to)
{
    const size_t first = size_t(std::max(0.0, from) * wav.rate), last = size_t(to * wav.rate);
    if (last > size_t(wav.Frames()) || first >= last)
        return -1.0;
    return Fixtures::ToneLevel(wav.samples.data() + 2 * first, last - first, 880.0, wav.rate);
}

TEST(DemoSoundRun, EveryJumpIsHeardAndTwoRunsCaptureTheSameBytes)
{
    const Capture first = RunCourse();
    ASSERT_EQ(first.run.exitCode, 0) << first.run.errors;
    ASSERT_EQ(first.wav.channels, 2);
    ASSERT_EQ(first.wav.rate, Audio::kOutputRate);
    EXPECT_EQ(first.wav.Frames(), kFrames * Audio::kOutputRate / 60) << "one frame of sound each frame";

    // Each press: the tone within 0.1 s (the frame of the press and its step
    // come first: a frame's sound is mixed as the next frame begins).
    for (int press : kJumps)
    {
        const double at = press * kFrameSeconds;
        EXPECT_GT(JumpLevel(first.wav, at, at + 0.1 + 2 * kFrameSeconds), 0.05) << "the jump at frame " << press;
    }
    const double before = kJumps[0] * kFrameSeconds;
    EXPECT_LT(JumpLevel(first.wav, before - 1.0, before), 0.002) << "nothing of it in the second before the first jump";

    const Capture second = RunCourse();
    EXPECT_TRUE(first.bytes == second.bytes) << "the same script gives the same capture";

    // The dump's "sound" as the first jump is heard (the dump after the run
    // shows the layer taken down by the exit).
    const nlohmann::json& sound = Fixtures::SequenceDump(first.run, JumpDumpFrame())["sound"];
    ASSERT_TRUE(sound.is_object()) << first.run.errors;
    EXPECT_TRUE(sound["running"].get<bool>());
    std::map<std::string, float> volumes;
    for (const auto& c : sound["categories"])
        volumes[c["name"].get<std::string>()] = c["volume"].get<float>();
    EXPECT_FLOAT_EQ(volumes["SFX"], 0.4f) << "the faded-in effects' volume";
    EXPECT_EQ(volumes.count("master"), 1u);
    EXPECT_EQ(sound["fade"]["fraction"].get<float>(), 1.0f);
    EXPECT_GE(sound["registered"].get<int>(), 3) << "the jump and walk sounds of the hero's states";
    EXPECT_EQ(sound["listener"].size(), 3u);
    EXPECT_EQ(sound["waitingStreams"].get<int>(), 0);
    bool jumpPlays = false;
    for (const auto& e : sound["events"])
        jumpPlays |= e["event"] == "jump" && e["project"] == "OBJTs";
    EXPECT_TRUE(jumpPlays) << sound["events"].dump();
}

} // namespace
