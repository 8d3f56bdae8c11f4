// The demo's music, placed sound, sound mask and rumble as qx plays them: the
// hero's course script run headless and deterministic with its sound captured,
// once as the demo stands and once built without its sound mask. The level's
// cue plays its 220 Hz and 330 Hz chord from the level's start; the platform's
// 700 Hz hum is quieter by the mask's direct occlusion while the mask's wall
// stands between it and the listener; the dump tells the banks, the cue stack,
// the placed sound with its occlusion and the rumble of the sphere by the tiki.
#include "Platform/Audio/HostOutput.h"
#include "Platform/Audio/Wav.h"
#include "Tests/fixtures/DemoRun.h"
#include "Tests/fixtures/SoundFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace DemoPlacedSoundRunTest {

// Frames of play the dumps are taken at, and the run's length past the level's start.
constexpr int kEarly = 30;
constexpr int kLate = 45;
constexpr int kPlayFrames = 60;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr float kMaskDirect = 0.5f;

struct Capture
{
    Audio::WavData wav;
    Fixtures::DemoSequence run;
};

Capture Run(const std::string& root)
{
    Fixtures::TempDir dir;
    const std::string wav = (dir.path / "course.wav").string();
    Capture c;
    const int frames = Fixtures::DemoSceneStartFrame() + kPlayFrames;
    c.run = Fixtures::RunDemoSequence(
        frames, {kEarly, kLate}, {},
        {"--input=" + Fixtures::DemoContentPath("hero-run.input"), "--audio-capture=" + wav}, root);
    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    EXPECT_TRUE(Audio::ReadWav(bytes.data(), bytes.size(), c.wav, error)) << error << "\n" << c.run.errors;
    return c;
}

// The level of `frequency` over frames of play [from, to).
double Level(const Audio::WavData& wav, int from, int to, double frequency)
{
    const int start = Fixtures::DemoSceneStartFrame();
    const size_t first = size_t((start + from) * kFrameSeconds * wav.rate);
    const size_t last = size_t((start + to) * kFrameSeconds * wav.rate);
    if (last > size_t(wav.Frames()) || first >= last)
        return -1.0;
    return Fixtures::ToneLevel(wav.samples.data() + 2 * first, last - first, frequency, wav.rate);
}

const Capture& WithMask()
{
    static const Capture c = Run(Fixtures::DemoRootPath());
    return c;
}

const Capture& WithoutMask()
{
    static Fixtures::TempDir dir;
    static const Capture c = Run(Fixtures::BuildDemoRootVariant(dir, [](Tools::Json& blobs) {
        for (auto it = blobs.begin(); it != blobs.end(); ++it)
        {
            if (it->value("name", "") == "platform hum mask")
            {
                blobs.erase(it);
                return;
            }
        }
    }));
    return c;
}

const nlohmann::json* Placed(const nlohmann::json& sound, const char* uid)
{
    for (const auto& p : sound["placed"])
    {
        if (p["id"] == uid)
            return &p;
    }
    return nullptr;
}

TEST(DemoPlacedSoundRun, TheLevelsCuePlaysItsChordFromTheStartAndTheDumpTellsTheMusic)
{
    const Capture& c = WithMask();
    ASSERT_EQ(c.run.exitCode, 0) << c.run.errors;
    // The scene starts the sound's master fade-in (one second), so the chord
    // rises from the first frames of play: near a third of its full level
    // (about 0.06 each) over the first half second, three quarters over the
    // next.
    for (const double frequency : {220.0, 330.0})
    {
        EXPECT_GT(Level(c.wav, 5, kEarly, frequency), 0.01) << frequency;
        EXPECT_GT(Level(c.wav, kEarly, kPlayFrames, frequency), 0.03) << frequency;
    }
    EXPECT_LT(Level(c.wav, -60, -5, 220), 0.002) << "no music before the level";

    const nlohmann::json& sound = Fixtures::SequenceDump(c.run, kEarly)["sound"];
    ASSERT_TRUE(sound.is_object()) << c.run.errors;
    bool music = false;
    for (const auto& bank : sound["banks"])
        music |= bank["name"] == "MUSCs.fdp" && bank["folder"] == "EN_US";
    EXPECT_TRUE(music) << sound["banks"].dump();
    ASSERT_EQ(sound["cueStack"].size(), 1u) << sound["cueStack"].dump();
    EXPECT_EQ(sound["cueStack"][0]["cueID"], 1);
    EXPECT_TRUE(sound["cueStack"][0]["active"].get<bool>());
}

TEST(DemoPlacedSoundRun, ThePlatformsHumIsQuieterByTheMasksOcclusionWhileItsWallStandsBetween)
{
    const Capture& masked = WithMask();
    const Capture& open = WithoutMask();
    ASSERT_EQ(masked.run.exitCode, 0) << masked.run.errors;
    ASSERT_EQ(open.run.exitCode, 0) << open.run.errors;
    for (int frame : {kEarly, kLate})
    {
        SCOPED_TRACE(frame);
        const nlohmann::json* hum = Placed(Fixtures::SequenceDump(masked.run, frame)["sound"], "0x10000F502");
        ASSERT_NE(hum, nullptr);
        EXPECT_TRUE((*hum)["playing"].get<bool>());
        EXPECT_TRUE((*hum)["needUpdate"].get<bool>());
        EXPECT_FLOAT_EQ((*hum)["occlusion"]["direct"].get<float>(), kMaskDirect) << "the wall stands between";
        const nlohmann::json* free = Placed(Fixtures::SequenceDump(open.run, frame)["sound"], "0x10000F502");
        ASSERT_NE(free, nullptr);
        EXPECT_EQ((*free)["occlusion"]["direct"].get<float>(), 0.0f);
    }
    const double quiet = Level(masked.wav, 5, kEarly, 700), loud = Level(open.wav, 5, kEarly, 700);
    ASSERT_GT(loud, 0.01) << "the hum is heard without the mask";
    const double ratio = quiet / loud;
    EXPECT_GT(ratio, (1.0 - kMaskDirect) / std::sqrt(2.0)) << "within 3 dB of the mask's occlusion";
    EXPECT_LT(ratio, (1.0 - kMaskDirect) * std::sqrt(2.0));
}

TEST(DemoPlacedSoundRun, TheSphereByTheTikiRumblesTheHerosPadByItsDistance)
{
    const Capture& c = WithMask();
    const nlohmann::json& dump = Fixtures::SequenceDump(c.run, kLate);
    ASSERT_TRUE(dump.is_object()) << c.run.errors;
    const nlohmann::json& pad = dump["rumble"][0];
    ASSERT_EQ(pad["slots"].size(), 1u) << pad.dump();
    EXPECT_EQ(pad["slots"][0]["asset"], "0x10000F505");
    EXPECT_TRUE(pad["slots"][0]["forever"].get<bool>());
    const nlohmann::json& hero = Fixtures::SequenceHero(c.run, kLate);
    const float dx = hero["position"][0].get<float>() + 3.0f, dy = hero["position"][1].get<float>() + 2.0f,
                dz = hero["position"][2].get<float>() + 9.5f;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    ASSERT_LT(distance, 4.0f) << "the hero stands within the sphere";
    // 0.8 of the effect, falling off to the sphere's rim at 4.
    EXPECT_NEAR(pad["slots"][0]["strength"].get<float>(), 0.8f * (1.0f - distance / 4.0f), 0.02f);
    // The demo's options leave the pad's vibration off: its motor gets nothing.
    EXPECT_FALSE(pad["enabled"].get<bool>());
    EXPECT_EQ(pad["lastStrength"].get<float>(), 0.0f);
}

} // namespace DemoPlacedSoundRunTest
