// Values of the demo that are no use, in a user's run of qx (built with the
// tests' sanitizers, headless and deterministic): fields of view that are no
// number or no angle in qx09.ini, a player start placed at no number, and a
// scene's player mapping naming a player pack no player kind has. Each is
// said once and refused; the run goes on with the default, and shows what it
// shows without the value.
#include "Schema/RecordType.h"
#include "Schema/Sext/Entities.h"
#include "Tests/fixtures/DamagedDemo.h"
#include "Tests/fixtures/DemoRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace DemoRefusedValuesRunTest {

using Fixtures::DamagedDemo;
namespace fs = std::filesystem;

// Frames of play before the picture is taken: the hero stands at its start
// and the follow camera has settled behind it.
constexpr int kPlayFrames = 60;

// A run of the demo as `demo` describes it (and `damage` leaves it), its
// picture taken after kPlayFrames frames of play.
Fixtures::DemoRun RunWithPicture(const DamagedDemo& demo, const DamagedDemo::Damage& damage = nullptr)
{
    Fixtures::TempDir dir;
    if (!demo.WriteRoot(dir.path / "root", damage))
        return {};
    return Fixtures::RunDemoDeterministic(Fixtures::DemoSceneStartFrame() + kPlayFrames, true, {},
                                          (dir.path / "root").string());
}

void ExpectNoSanitizerReport(const Fixtures::DemoRun& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const char* sanitizer : {"runtime error:", "Sanitizer"})
        EXPECT_EQ(run.errors.find(sanitizer), std::string::npos) << run.errors;
}

// Whether `line` is said exactly once.
bool SaidOnce(const std::string& errors, const std::string& line)
{
    const size_t first = errors.find(line);
    return first != std::string::npos && errors.find(line, first + 1) == std::string::npos;
}

int LitPixels(const Platform::RgbaImage& picture)
{
    int lit = 0;
    for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
        lit += picture.pixels[i] + picture.pixels[i + 1] + picture.pixels[i + 2] > 48;
    return lit;
}

TEST(DemoRefusedValuesRun, AFieldOfViewThatIsNoAngleIsRefusedAndThePictureIsTheDefaults)
{
    DamagedDemo demo;
    ASSERT_EQ(demo.description["gameIni"].erase("g.CameraFOV"), 1u);
    const Fixtures::DemoRun plain = RunWithPicture(demo);
    ExpectNoSanitizerReport(plain);
    ASSERT_FALSE(plain.picture.pixels.empty());
    ASSERT_GT(LitPixels(plain.picture), 0) << "the default view shows the level";

    for (const char* value : {"nan", "inf", "1e39", "0", "-5"})
    {
        SCOPED_TRACE(value);
        demo.description["gameIni"]["g.CameraFOV"] = value;
        const Fixtures::DemoRun run = RunWithPicture(demo);
        ExpectNoSanitizerReport(run);
        EXPECT_TRUE(SaidOnce(run.errors, std::string("qx09.ini: g.CameraFOV \"") + value +
                                             "\" is not a field of view above 0 and below 180 degrees; 99 stays\n"))
            << run.errors;
        EXPECT_TRUE(run.picture.pixels == plain.picture.pixels) << "the picture of the default field of view";
    }
}

TEST(DemoRefusedValuesRun, APlayerStartAtNoNumberStartsTheHeroAtTheLevelsDefaultStart)
{
    DamagedDemo demo;
    const uint64_t start = Fixtures::Uid(demo.Blob("hero start"));
    const Schema::RecordType* player = Schema::FindRecordType("Player");
    ASSERT_NE(player, nullptr);
    // The stored x of the first player record: a quiet NaN, big-endian.
    bool damaged = false;
    const Fixtures::DemoRun run = RunWithPicture(demo, [&](const Tools::GameRoot& root, const fs::path& dir) {
        damaged = DamagedDemo::Poke(root, dir, start, player->key, offsetof(Sext::xEntAsset, Pos),
                                    {char(0x7F), char(0xC0), 0, 0});
    });
    ASSERT_TRUE(damaged) << "the hero's start was found and changed";
    ExpectNoSanitizerReport(run);
    EXPECT_TRUE(SaidOnce(run.errors, "PlayerOG " + Fixtures::Hex16(start) +
                                         ": its Pos.x is nan, not a finite number; it is placed at the level's "
                                         "default start, the origin, unturned and at unit scale\n"))
        << run.errors;

    ASSERT_TRUE(run.dump.is_object());
    const nlohmann::json& hero = run.dump["players"]["players"][0];
    const nlohmann::json& position = hero["position"];
    ASSERT_EQ(position.size(), 3u) << hero.dump();
    for (const nlohmann::json& v : position)
        EXPECT_TRUE(v.is_number() && std::isfinite(v.get<double>())) << hero.dump();
    EXPECT_NEAR(position[0].get<double>(), 0.0, 0.5) << "at the origin";
    EXPECT_NEAR(position[2].get<double>(), 0.0, 0.5) << "at the origin";
    const nlohmann::json& camera = run.dump["cameras"]["viewports"][0];
    for (const nlohmann::json& row : camera["matrix"])
        for (const nlohmann::json& v : row)
            EXPECT_TRUE(v.is_number() && std::isfinite(v.get<double>())) << "the follow camera: " << camera.dump();
    EXPECT_GT(LitPixels(run.picture), 0) << "the picture is not black";
}

TEST(DemoRefusedValuesRun, AnUnknownPlayerPackInTheScenesMappingKeepsTheHeroFirstAndTheVillainSecond)
{
    DamagedDemo demo;
    demo.description["gameIni"]["ScenePlayerMapping"] = "LEVE QQQQ PLYP";
    Fixtures::TempDir dir;
    ASSERT_TRUE(demo.WriteRoot(dir.path / "root"));
    const Fixtures::DemoRun run =
        Fixtures::RunDemoDeterministic(Fixtures::DemoSceneStartFrame() + 10, false, {}, (dir.path / "root").string());
    ExpectNoSanitizerReport(run);
    EXPECT_TRUE(SaidOnce(run.errors, "names the player pack 'QQQQ', which no player kind has; it is left out"))
        << run.errors;
    ASSERT_TRUE(run.dump.is_object());
    const nlohmann::json& players = run.dump["players"]["players"];
    ASSERT_EQ(players.size(), 2u) << run.dump["players"].dump();
    EXPECT_EQ(players[0]["class"], "zQXPlayer") << "the hero is player 1";
    EXPECT_EQ(players[1]["class"], "zGrumwickPlayer") << "the villain is player 2";
    for (const nlohmann::json& player : players)
        for (const nlohmann::json& v : player["position"])
            EXPECT_TRUE(v.is_number() && std::isfinite(v.get<double>())) << player.dump();
}

} // namespace DemoRefusedValuesRunTest
