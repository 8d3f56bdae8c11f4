// The roster in a run of qx, as a user runs it: a level whose scene the game
// ini maps to the shooting player (whether the game boots into it or passes
// through the front-end menu first) loads its player pack before the level, reads
// its animation set (whose kind has its class: the roster does not say it is
// missing), names the template by its tag, and the state dump shows the mapping.
#include "Core/x/xStrHash.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Tools::Json;

Json Blob(uint64_t uid, const char* type, Json record)
{
    char id[24];
    std::snprintf(id, sizeof id, "0x%016llX", static_cast<unsigned long long>(uid));
    return {{"uid", id}, {"type", type}, {"flags", 1}, {"record", std::move(record)}};
}

Json Domain(const std::string& name, Json blobs)
{
    return {{"name", name}, {"parcels", Json::array({{{"kind", "P"}, {"blobs", std::move(blobs)}}})}};
}

// Run with the game ini's "ShowMenuOnBoot" 0 (straight into the level) and 1
// (through the front-end menu, which tells the roster the scene it starts: the
// level's own mapping holds, not the menu's default one).
class PlayerPackRun : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P(MenuOnBoot, PlayerPackRun, ::testing::Values(0, 1));

TEST_P(PlayerPackRun, TheScenesPlayerPackLoadsBeforeItAndItsSetsKindHasItsClass)
{
    Fixtures::TempDir dir;
    // The shooting player's pack: its template (named by the tag) and an
    // animation set of the shooting player's type.
    const Json playerPack = Json::array({
        Blob(0x200000001, "PlayerTemplate", {{"JumpParameter", {{"Height", 2}, {"AirTime", 1}}}}),
        Blob(0x200000002, "UIDReference", {{"nameHash", xStrHash("PLYT")}, {"target", 0x200000001}}),
        Blob(0x200000003, "AnimationSet", {{"AnimSetType", 48}, {"Animations", Json::array()}}),
    });
    // The level: the first player's record, bound to no player.
    const Json level = Json::array({
        Blob(0x100000001, "Player", {{"base", {{"id", 0x100000001}, {"baseFlags", 1}}}, {"PlayerIndex", 1}}),
    });
    const Json root = {
        {"bootIni", {{"FirstDomain", "pl01"}}},
        {"gameIni", {{"BOOT", "pl01"}, {"ShowMenuOnBoot", GetParam()}, {"ScenePlayerMapping", "PL01 PLYT"}}},
        {"packs",
         Json::array({{{"path", "packs/pl01.pak"}, {"domains", Json::array({Domain("pl01", level)})}},
                      {{"path", "packs/plyt.pak"},
                       {"domains", Json::array({Domain("/qx09/global_scenes/players/plyt", playerPack)})}}})}};
    Tools::BuildGameRoot(root, Tools::BuildContext{}).WriteTo(dir.path / "root");

    const std::filesystem::path dump = dir.path / "state.json";
    const Fixtures::ProgramRun run = Fixtures::RunProgram(
        {"-path=" + (dir.path / "root").string(), "--headless", "--deterministic", "--frames=400",
         "--save-dir=" + (dir.path / "saves").string(), "--dump-state=" + dump.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("the player kind PLYT (zShootingPlayer) is not built yet"), std::string::npos)
        << "the kind has its class: " << run.errors;
    EXPECT_EQ(run.errors.find("runs without the player framework"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("no player was made for slot 1"), std::string::npos) << run.errors;

    std::ifstream in(dump);
    const nlohmann::json state = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(state.is_object()) << run.errors;
    const nlohmann::json& players = state["players"];
    EXPECT_EQ(players["players"], nlohmann::json::array());
    EXPECT_EQ(players["mapping"]["entry"], "PL01");
    EXPECT_EQ(players["mapping"]["players"], (nlohmann::json{"PLYT"}));
    EXPECT_EQ(players["inventory"]["initialized"], true) << "the scene's start made it";
    bool packLoaded = false;
    for (const nlohmann::json& domain : state["domains"])
        packLoaded = packLoaded || domain["name"] == "/qx09/global_scenes/players/plyt";
    EXPECT_TRUE(packLoaded) << state["domains"].dump();
}

} // namespace
