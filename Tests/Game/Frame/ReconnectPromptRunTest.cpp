// The console's reconnect prompt in the program, as a user meets it: qx runs
// the demo's boot scene (the front end passed through, so the first remote is
// enforced), the remote is unplugged from an input script while the scene plays
// or while the game starts, the prompt comes up with the game paused, in the
// state dump and on the screen, and plugging the remote back in takes it away
// and resumes the game.
#include "Engine/UI/NGStrings.h"
#include "Platform/PNG/PNG.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Ini/IniWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ReconnectPromptRunTest {

using json = nlohmann::json;

class ReconnectPromptRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::copy(Fixtures::DemoRootPath(), root, fs::copy_options::recursive);
        Tools::IniWriter ini(Tools::IniDialect::Game);
        ini.Set("", "BOOT", "Level01").Set("", "ShowMenuOnBoot", "0");
        std::ofstream(root / "qx09.ini") << ini.Text();
    }

    // The remote is on port 0 from the start, lost at frame `lost` and back at `back`.
    void Script(int lost, int back)
    {
        std::ofstream(dir.path / "input.txt") << "0 0 connect remote nunchuk\n"
                                              << lost << " 0 disconnect remote\n"
                                              << back << " 0 connect remote nunchuk\n";
    }

    // The state dump after `frames` frames, driven by the script (or by no
    // script); the screenshot beside it.
    json Run(int frames, bool script = true)
    {
        const std::string prefix = (dir.path / std::to_string(frames)).string();
        std::vector<std::string> args = {"-path=" + root.string(), "--headless", "--deterministic",
                                         "--frames=" + std::to_string(frames), "--dump-state=" + prefix + ".json",
                                         "--screenshot=" + prefix + ".png"};
        if (script)
            args.push_back("--input=" + (dir.path / "input.txt").string());
        const Fixtures::ProgramRun run = Fixtures::RunProgram(args, 300.0, {}, {Fixtures::PicturesAsDrawn()});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        errors = run.errors;
        std::ifstream in(prefix + ".json");
        return in ? json::parse(in, nullptr, false) : json();
    }

    // In the screenshot of the run of `frames`, inside the host's dialogue box
    // (the panel from (48, 128) to (592, 352)): pixels of the panel's colour, and
    // light pixels (the text) on its first line.
    std::pair<int, int> BoxPixels(int frames)
    {
        Platform::RgbaImage image;
        std::string error;
        const std::string path = (dir.path / (std::to_string(frames) + ".png")).string();
        EXPECT_TRUE(Platform::ReadPng(path.c_str(), &image, &error)) << error;
        int panel = 0, text = 0;
        for (int y = 128; y < std::min(352, image.height); ++y)
        {
            for (int x = 48; x < std::min(592, image.width); ++x)
            {
                const uint8_t* pixel = image.At(x, y);
                panel += pixel[0] == 16 && pixel[1] == 24 && pixel[2] == 64;
                text += y >= 140 && y < 166 && pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128;
            }
        }
        return {panel, text};
    }

    Fixtures::TempDir dir;
    std::filesystem::path root = dir.path / "root";
    std::string errors;
};

TEST_F(ReconnectPromptRun, UnpluggingTheRemoteShowsThePromptAndPluggingItInResumes)
{
    // The boot scene plays from about frame 240 on.
    const struct
    {
        int lost, back;     // frames of the script
        int shown, resumed; // frames of the two runs
    } cases[] = {
        {300, 400, 360, 480}, // while the scene plays
        {150, 300, 280, 400}, // while the game starts: the prompt comes once the scene plays
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lost);
        Script(c.lost, c.back);

        // Lost: the reconnect box is on screen and the game waits in the console pause.
        const json lost = Run(c.shown);
        ASSERT_TRUE(lost.is_object());
        const json& box = lost["messageBoxes"]["current"];
        ASSERT_TRUE(box.is_object()) << lost["messageBoxes"].dump();
        EXPECT_EQ(box["message"], "=UI_TXT_RECONNECT_CONTROLLER_1");
        EXPECT_EQ(box["state"], "visible");
        EXPECT_EQ(lost["game"]["scene"], "level01");
        EXPECT_EQ(lost["game"]["state"], "eState_Pause_TRC");
        EXPECT_EQ(lost["game"]["paused"], true);
        // The demo root has no string table: the box shows the text system's fallback text, not the key.
        EXPECT_NE(errors.find(std::string("qx: message box: ") + NGStrings::wrongLangagePacked +
                              " (the game's texts lack UI_TXT_RECONNECT_CONTROLLER_1)"),
                  std::string::npos)
            << errors;
        // The box over the picture: its panel with the text in the ROM font.
        const auto [panel, text] = BoxPixels(c.shown);
        EXPECT_GT(panel, 544 * 224 * 9 / 10);
        EXPECT_GT(text, 500);

        // Back: no box, the game plays on.
        const json back = Run(c.resumed);
        ASSERT_TRUE(back.is_object());
        EXPECT_TRUE(back["messageBoxes"]["current"].is_null());
        EXPECT_TRUE(back["messageBoxes"]["queue"].empty());
        EXPECT_EQ(back["game"]["state"], "eState_Game_Playing");
        EXPECT_EQ(back["game"]["paused"], false);
        EXPECT_LT(BoxPixels(c.resumed).first, 544 * 224 / 100) << "the box is gone from the picture";
    }
}

TEST_F(ReconnectPromptRun, HeadlessAndScriptedRunsHoldTheFirstRemoteAndPlayTheBootScene)
{
    // A headless run reads no host devices: it is a console whose player holds
    // the first remote and presses nothing. A script that says nothing of
    // port 0's remote starts so too.
    std::ofstream(dir.path / "input.txt") << "0 1 connect remote\n";
    for (const bool script : {false, true})
    {
        SCOPED_TRACE(script ? "a script of port 1" : "no script");
        const json played = Run(400, script);
        ASSERT_TRUE(played.is_object()) << errors;
        EXPECT_TRUE(played["messageBoxes"]["current"].is_null()) << played["messageBoxes"].dump();
        EXPECT_TRUE(played["messageBoxes"]["queue"].empty()) << played["messageBoxes"].dump();
        EXPECT_EQ(played["game"]["scene"], "level01");
        EXPECT_EQ(played["game"]["state"], "eState_Game_Playing");
        EXPECT_EQ(played["game"]["paused"], false);
        EXPECT_GT(played["game"]["sceneFrames"].get<int>(), 60) << "the scene plays on";
        EXPECT_EQ(errors.find("qx: message box"), std::string::npos) << errors;
    }
}

} // namespace ReconnectPromptRunTest
