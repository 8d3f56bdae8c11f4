// Saving and loading as a user's run does it: qx runs a boot scene whose logic
// saves through the SaveLoad widget into save slot 1, another run of the same
// scene loads the slot back, and a run killed in the middle of its saves leaves
// a whole slot file behind, which the next run loads. The save service's start-up
// check finds a damaged slot and asks the user with the console's message box.
#include "Core/x/xMemMgr.h"
#include "Core/x/xSerial.h"
#include "Engine/Util/FourCC.h"
#include "Game/Frame/zSaveLoad.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Root/Description.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace SaveLoadRunTest {

using json = nlohmann::json;

constexpr int kSlotFileSize = 87520;
constexpr int kHeaderSize = 24;

// A link of an object's record; events by name or id.
Tools::Json Link(const Tools::Json& source, const Tools::Json& destinationEvent, const char* destination)
{
    return {{"srcEvent", {{"event", source}}}, {"dstEvent", {{"event", destinationEvent}}}, {"dstAssetID", destination}};
}

Tools::Json Blob(uint64_t uid, const char* name, const char* type, Tools::Json record, int baseFlags)
{
    record["base"] = {{"id", name}, {"baseFlags", baseFlags}};
    return {{"uid", uid}, {"name", name}, {"type", type}, {"flags", 1}, {"record", record}};
}

// A game root whose boot scene "sv01" is made of `blobs`.
void WriteBootScene(const std::filesystem::path& dir, const std::vector<Tools::Json>& blobs)
{
    Tools::Json parcel = {{"kind", "P"}, {"blobs", blobs}};
    Tools::Json domain = {{"name", "sv01"}, {"parcels", Tools::Json::array({parcel})}};
    Tools::Json root = {{"bootIni", {{"FirstDomain", "sv01"}}},
                        {"gameIni", {{"BOOT", "sv01"}}},
                        {"packs", Tools::Json::array({{{"path", "packs/sv01.pak"}, {"domains", {domain}}}})}};
    Tools::BuildGameRoot(root, Tools::BuildContext{}).WriteTo(dir);
}

// The boot scene "sv01": a persistent counter that asks the SaveLoad widget to
// load slot 1 at the scene's start; with `saving`, a timer that every 0.1 s
// counts the counter up and saves (forced past the 240-second spacing).
void WriteRoot(const std::filesystem::path& dir, bool saving)
{
    Tools::Json counterLinks = Tools::Json::array({Link("Scene Enter", eEventSaveLoadRequestLoad, "saver")});
    std::vector<Tools::Json> blobs = {Blob(0x20, "saver", "SaveLoad", Tools::Json::object(), 1)};
    if (saving)
    {
        Tools::Json links = Tools::Json::array({
            Link("Scene Enter", "Run", "tick"),
            Link("Expired", "Increment", "kept count"),
            Link("Expired", eEventSaveLoadForceNextSave, "saver"),
            Link("Expired", eEventSaveLoadRequestSave, "saver"),
            Link("Expired", "Run", "tick"),
        });
        blobs.push_back(Blob(0x30, "tick", "Timer", {{"Value", 0.1}, {"EventLinksNew", {{"EventLinksArray", links}}}}, 1));
    }
    blobs.push_back(Blob(0x10, "kept count", "Counter",
                         {{"Value", 0}, {"EventLinksNew", {{"EventLinksArray", counterLinks}}}}, 3));
    WriteBootScene(dir, blobs);
}

std::vector<std::string> RunArgs(const std::filesystem::path& root, const std::filesystem::path& saves)
{
    return {"-path=" + root.string(), "--headless", "--deterministic", "--save-dir=" + saves.string()};
}

std::vector<unsigned char> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The counter's count in a whole slot file (both CRCs right), read back
// through the save state's own cursor; -1 for a torn or empty file.
int SavedCount(const std::vector<unsigned char>& slot)
{
    if (slot.size() != static_cast<size_t>(kSlotFileSize) || slot[0] != 3 || slot[1] != 0)
        return -1;
    const auto be32 = [&slot](int at) {
        return uint32_t(slot[at]) << 24 | uint32_t(slot[at + 1]) << 16 | uint32_t(slot[at + 2]) << 8 | slot[at + 3];
    };
    if (be32(20) != OSCalcCRC32(slot.data(), 4) ||
        be32(16) != OSCalcCRC32(slot.data() + kHeaderSize, kSaveStateBufferSize))
        return -1;
    if (gxMemWatermark.numWatermarks == 0)
        xMemInit();
    const int level = xMemPushBase();
    int count = -1;
    if (xSerialStartup(kSaveStateAreas, g_xser_sizeinfo))
    {
        std::memcpy(xSerialBuffer(), slot.data() + kHeaderSize, kSaveStateBufferSize);
        // Tags outside the size table take the free areas in the order of their
        // first use, as the scene's save opens them: 'MISH', then the scene's
        // own. The scene's client holds its marker, then the counter: enabled
        // bit, state (8 bits), count (16 bits).
        xSerial serial;
        serial.setClient(Util::FourCC("MISH"));
        serial.setClient(Util::FourCC("SV01"));
        int bit = 0;
        char state = 0;
        unsigned short value = 0;
        if (serial.Read_b1(&bit))
        {
            serial.Read_b1(&bit);
            serial.Read(&state);
            serial.Read(&value);
            count = static_cast<int16_t>(value);
        }
        xSerialShutdown();
    }
    xMemPopBase(level);
    return count;
}

// A run's state dump; not an object when there is none.
json ReadDump(const std::filesystem::path& dump)
{
    std::ifstream in(dump);
    return json::parse(in, nullptr, false);
}

// The count of the counter `uid` in a run's state dump.
int DumpedCount(const std::filesystem::path& dump, const char* uid = "0x10")
{
    const json state = ReadDump(dump);
    if (!state.is_object())
        return -1;
    for (const json& object : state["objects"])
    {
        if (object["uid"] == uid)
            return object["count"].get<int>();
    }
    return -1;
}

// The two game roots of a test and its save directory, in a directory of its own.
struct SaveRoots
{
    SaveRoots()
    {
        WriteRoot(saving, true);
        WriteRoot(loading, false);
    }

    Fixtures::TempDir dir;
    const std::filesystem::path saving = dir.path / "saving";
    const std::filesystem::path loading = dir.path / "loading";
    const std::filesystem::path saves = dir.path / "saves";
    const std::filesystem::path slot = saves / "default1.sav";
};

TEST(SaveLoadRun, TheScenesLogicSavesToTheSlotAndAnotherRunLoadsItBack)
{
    const SaveRoots roots;
    const auto& [dir, saving, loading, saves, slot] = roots;

    std::vector<std::string> args = RunArgs(saving, saves);
    args.push_back("--frames=200");
    args.push_back("--dump-state=" + (dir.path / "saved.json").string());
    const Fixtures::ProgramRun save = Fixtures::RunProgram(args);
    ASSERT_EQ(save.exitCode, 0) << save.errors;
    const int saved = SavedCount(ReadFile(slot));
    EXPECT_GT(saved, 0) << save.errors;
    EXPECT_LE(saved, DumpedCount(dir.path / "saved.json"));
    EXPECT_GT(DumpedCount(dir.path / "saved.json"), 0);

    args = RunArgs(loading, saves);
    args.push_back("--frames=150");
    args.push_back("--dump-state=" + (dir.path / "loaded.json").string());
    const Fixtures::ProgramRun load = Fixtures::RunProgram(args);
    ASSERT_EQ(load.exitCode, 0) << load.errors;
    EXPECT_EQ(DumpedCount(dir.path / "loaded.json"), saved) << load.errors;
}

// Starts qx; its process id, or -1.
pid_t Spawn(const std::vector<std::string>& args)
{
    const std::string program = Fixtures::ProgramPath();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

TEST(SaveLoadRun, AKilledRunLeavesTheOldOrTheNewSaveAndTheNextRunLoadsIt)
{
    const SaveRoots roots;
    const auto& [dir, saving, loading, saves, slot] = roots;

    int last = 0;
    for (const int delayMs : {2, 5, 11, 17, 29, 43})
    {
        // The run saves again and again: kill it some time after it has saved
        // once more than the last run did.
        const pid_t pid = Spawn(RunArgs(saving, saves));
        ASSERT_GT(pid, 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (SavedCount(ReadFile(slot)) <= last && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (SavedCount(ReadFile(slot)) <= last)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "the run saved nothing new within a minute";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed, not ended";

        const int count = SavedCount(ReadFile(slot));
        EXPECT_GT(count, last) << "a whole slot file, newer than the last run's (delay " << delayMs << " ms)";
        last = std::max(last, count);
    }

    // The next run loads what the killed one left.
    std::vector<std::string> args = RunArgs(loading, saves);
    args.push_back("--frames=150");
    args.push_back("--dump-state=" + (dir.path / "loaded.json").string());
    const Fixtures::ProgramRun load = Fixtures::RunProgram(args);
    ASSERT_EQ(load.exitCode, 0) << load.errors;
    EXPECT_EQ(DumpedCount(dir.path / "loaded.json"), SavedCount(ReadFile(slot)));
}

// The boot scene asks for the save service's start-up check as it starts, as
// the front end does; the asking counter hears how it ended and counts it:
// "SaveLoad Disabled" (damaged data kept) on "kept", "SaveLoad Failed" on "failed".
void WriteCheckRoot(const std::filesystem::path& dir)
{
    const Tools::Json links = Tools::Json::array({
        Link("Scene Enter", eEventSaveLoadRequestRefreshInfo, "saver"),
        Link(eEventSaveLoadDisabled, "Increment", "kept"),
        Link(eEventSaveLoadFailed, "Increment", "failed"),
    });
    WriteBootScene(dir, {Blob(0x20, "saver", "SaveLoad", Tools::Json::object(), 1),
                         Blob(0x40, "kept", "Counter", {{"Value", 0}}, 1),
                         Blob(0x50, "failed", "Counter", {{"Value", 0}}, 1),
                         Blob(0x10, "asker", "Counter",
                              {{"Value", 0}, {"EventLinksNew", {{"EventLinksArray", links}}}}, 1)});
}

TEST(SaveLoadRun, ADamagedSlotAtTheStartUpCheckAsksTheUserAndTheAnswerKeepsOrClearsTheSlots)
{
    Fixtures::TempDir dir;
    const std::filesystem::path root = dir.path / "root";
    const std::filesystem::path saves = dir.path / "saves";
    const std::filesystem::path slot = saves / "default1.sav";
    WriteCheckRoot(root);

    // A first run's check makes the save files; then slot 1's header is damaged.
    std::vector<std::string> args = RunArgs(root, saves);
    args.push_back("--frames=60");
    const Fixtures::ProgramRun first = Fixtures::RunProgram(args);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    std::vector<unsigned char> damaged = ReadFile(slot);
    ASSERT_EQ(damaged.size(), static_cast<size_t>(kSlotFileSize));
    damaged[3] ^= 0x40; // the percentage, which the header's CRC covers

    // A run over the damaged slot that presses `button` at frame 200; its dump.
    const auto run = [&](const char* button, int frames) {
        std::ofstream(slot, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), kSlotFileSize);
        const std::filesystem::path input = dir.path / "input.txt";
        std::ofstream(input) << "0 0 connect remote nunchuk\n200 0 buttons remote " << button
                             << "\n202 0 buttons remote\n";
        const std::filesystem::path dump = dir.path / (std::string(button) + std::to_string(frames) + ".json");
        std::vector<std::string> runArgs = RunArgs(root, saves);
        runArgs.push_back("--frames=" + std::to_string(frames));
        runArgs.push_back("--input=" + input.string());
        runArgs.push_back("--dump-state=" + dump.string());
        const Fixtures::ProgramRun ran = Fixtures::RunProgram(runArgs);
        EXPECT_EQ(ran.exitCode, 0) << ran.errors;
        return dump;
    };

    // Before the answer: the damaged-data box is up and the game waits.
    const json asking = ReadDump(run("A", 150));
    ASSERT_TRUE(asking.is_object());
    const json& box = asking["messageBoxes"]["current"];
    ASSERT_TRUE(box.is_object()) << asking["messageBoxes"].dump();
    EXPECT_EQ(box["message"], "=UI_TXT_DATA_CORRUPT");
    EXPECT_EQ(box["state"], "visible");
    EXPECT_EQ(asking["game"]["paused"], true);

    // A (keep the data): the check ends with saving switched off; the slot stays.
    const std::filesystem::path kept = run("A", 300);
    EXPECT_TRUE(ReadDump(kept)["messageBoxes"]["current"].is_null());
    EXPECT_EQ(ReadDump(kept)["game"]["paused"], false);
    EXPECT_EQ(DumpedCount(kept, "0x40"), 1);
    EXPECT_EQ(DumpedCount(kept, "0x50"), 0);
    EXPECT_EQ(ReadFile(slot), damaged);

    // B (delete it): the check fails and the slot is written empty again.
    const std::filesystem::path cleared = run("B", 300);
    EXPECT_TRUE(ReadDump(cleared)["messageBoxes"]["current"].is_null());
    EXPECT_EQ(DumpedCount(cleared, "0x40"), 0);
    EXPECT_EQ(DumpedCount(cleared, "0x50"), 1);
    const std::vector<unsigned char> emptied = ReadFile(slot);
    ASSERT_GE(emptied.size(), static_cast<size_t>(kHeaderSize));
    EXPECT_EQ(emptied[1], 1) << "an empty slot";
    EXPECT_EQ(emptied[3], 0);
}

// The number of times `text` occurs in `in`.
size_t Occurrences(const std::string& in, const std::string& text)
{
    size_t count = 0;
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size()))
        ++count;
    return count;
}

TEST(SaveLoadRun, ASaveDirectoryThatCannotBeWrittenIsReportedOnceWithItsReasonAndTheBoxSaysSo)
{
    Fixtures::TempDir dir;
    const std::filesystem::path root = dir.path / "root";
    WriteRoot(root, true);
    // The save directory lies under a regular file: no run of any user makes it.
    const std::filesystem::path file = dir.path / "a file";
    std::ofstream(file) << "not a directory";
    const std::filesystem::path saves = file / "saves";
    // The box is answered with A at frame 100; saves go on every 0.1 s after it.
    const std::filesystem::path input = dir.path / "input.txt";
    std::ofstream(input) << "0 0 connect remote nunchuk\n100 0 buttons remote A\n102 0 buttons remote\n";
    const std::filesystem::path dump = dir.path / "dump.json";
    std::vector<std::string> args = RunArgs(root, saves);
    args.insert(args.end(), {"--frames=400", "--input=" + input.string(), "--dump-state=" + dump.string()});
    const Fixtures::ProgramRun run = Fixtures::RunProgram(args);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const std::string reason = "the save directory " + saves.string() + " cannot be written: Not a directory";
    EXPECT_EQ(Occurrences(run.errors, "NAND: " + reason + "; nothing is saved\n"), 1u) << run.errors;
    EXPECT_EQ(Occurrences(run.errors, "qx: message box: " + reason), 1u) << run.errors;
    EXPECT_EQ(Occurrences(run.errors, "cannot be written"), 2u) << "the report and the box, once each";
    const json state = ReadDump(dump);
    ASSERT_TRUE(state.is_object());
    EXPECT_TRUE(state["messageBoxes"]["current"].is_null()) << "answered";
    EXPECT_EQ(state["game"]["paused"], false);
    EXPECT_GT(DumpedCount(dump), 10) << "the scene went on saving";
    EXPECT_FALSE(std::filesystem::exists(saves));
}

} // namespace SaveLoadRunTest
