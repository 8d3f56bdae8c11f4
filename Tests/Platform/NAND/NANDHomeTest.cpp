/*
 * Checks the NAND calls on home files, which the host keeps as files in a save directory: creation
 * and deletion, safe writes, the tidying done by NANDInit, the quota, injected failures and
 * asynchronous calls. A safe write works on a copy beside the file, which takes the file's place
 * when it is closed and is dropped when it is cancelled. The tests issue calls on paths from
 * Flash, then look at the directory itself through Bytes and Names, so both the result and what is
 * left on disk are checked. Where a second run is needed, a forked child plays it.
 */
#include "Platform/NAND/NAND.h"
#include "Platform/NAND/NANDHost.h"
#include "Platform/OS/OS.h"

#include "Tests/fixtures/SaveDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kOwnerRW = NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE;

class NANDHomeTest : public Fixtures::SaveDirTest
{
protected:
    // Replaces a home file's contents through a safe write.
    int32_t SafeWrite(const char* name, const std::vector<unsigned char>& bytes)
    {
        NANDFileInfo file;
        char buffer[1024];
        // An open that fails leaves nothing to cancel, so its result goes straight back to the
        // caller.
        int32_t result = NANDSimpleSafeOpen(Flash(name).c_str(), &file, NAND_ACCESS_WRITE, buffer, sizeof buffer);
        if (result != NAND_RESULT_OK)
            return result;
        result = NANDWrite(&file, bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Success is the full byte count, so a short count fails as well as an error code. An
        // empty vector gives 0 on both sides and goes on to the close.
        if (result != static_cast<int32_t>(bytes.size()))
        {
            // The cancel ends the safe write and drops the copy, so the file keeps its former
            // bytes and no copy is left for the next call to Names. The quota and injection tests
            // rely on this after their refused writes.
            NANDSimpleSafeCancel(&file);
            return result;
        }
        return NANDSimpleSafeClose(&file);
    }
};

TEST_F(NANDHomeTest, HomeFilesLiveInThePrivateSaveDirectoryMadeOnFirstCreate)
{
    EXPECT_FALSE(std::filesystem::exists(saveDir)) << "nothing is made before a file is";
    uint8_t type = 0;
    EXPECT_EQ(NANDGetType(Flash("slot.sav").c_str(), &type), NAND_RESULT_NOEXISTS);

    EXPECT_EQ(NANDCreate(Flash("slot.sav").c_str(), kOwnerRW, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreate(Flash("slot.sav").c_str(), kOwnerRW, 0), NAND_RESULT_EXISTS);
    struct stat info;
    ASSERT_EQ(stat(saveDir.c_str(), &info), 0);
    // The mask drops the file type bits. 0700 lets the owner alone list or enter the directory.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(NANDGetType(Flash("slot.sav").c_str(), &type), NAND_RESULT_OK);
    EXPECT_EQ(type, NAND_TYPE_FILE);
    EXPECT_EQ(Names(), std::vector<std::string>{"slot.sav"});

    // In turn: a step up to the parent, a subdirectory, an empty name and a path outside the home
    // directory. None of them names a file directly in the save directory, and each is answered as
    // if the place did not exist.
    for (const std::string& path : {Flash("../escape"), Flash("a/b"), Flash(""), std::string("/title/other/x")})
        EXPECT_EQ(NANDCreate(path.c_str(), kOwnerRW, 0), NAND_RESULT_NOEXISTS) << path;
    EXPECT_EQ(NANDDelete(Flash("slot.sav").c_str()), NAND_RESULT_OK);
    EXPECT_EQ(NANDDelete(Flash("slot.sav").c_str()), NAND_RESULT_NOEXISTS);
}

TEST_F(NANDHomeTest, ASafeWriteReplacesTheFileWholeOnlyWhenClosed)
{
    // The new save is shorter than the old one, 30000 against 40000 bytes, so that the last part
    // of the test can see what happens to the old tail.
    const std::vector<unsigned char> before = Fixtures::PatternBytes(40000, 1);
    const std::vector<unsigned char> after = Fixtures::PatternBytes(30000, 2);
    ASSERT_EQ(NANDCreate(Flash("slot.sav").c_str(), kOwnerRW, 0), NAND_RESULT_OK);
    ASSERT_EQ(SafeWrite("slot.sav", before), NAND_RESULT_OK);
    EXPECT_EQ(Bytes("slot.sav"), before);

    NANDFileInfo file;
    char buffer[512];
    ASSERT_EQ(NANDSimpleSafeOpen(Flash("slot.sav").c_str(), &file, NAND_ACCESS_WRITE, buffer, sizeof buffer),
              NAND_RESULT_OK);
    // The refused close must leave the safe write open, because the next write goes through the
    // same file info.
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_INVALID) << "a safe write ends with its own close";
    ASSERT_EQ(NANDWrite(&file, after.data(), 100), 100);
    // Bytes reads the file under its own name, so the 100 bytes already written must not show up
    // here.
    EXPECT_EQ(Bytes("slot.sav"), before) << "the file is untouched while the copy is written";
    ASSERT_EQ(NANDSimpleSafeCancel(&file), NAND_RESULT_OK);
    EXPECT_EQ(Bytes("slot.sav"), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"slot.sav"}) << "the copy is gone";

    // The copy starts as the file: a shorter write keeps the rest.
    ASSERT_EQ(NANDSimpleSafeOpen(Flash("slot.sav").c_str(), &file, NAND_ACCESS_WRITE, buffer, sizeof buffer),
              NAND_RESULT_OK);
    ASSERT_EQ(NANDWrite(&file, after.data(), 30000), 30000);
    ASSERT_EQ(NANDSimpleSafeClose(&file), NAND_RESULT_OK);
    // The expected file is the 30000 new bytes followed by the last 10000 old ones, 40000 in all.
    std::vector<unsigned char> expected = after;
    expected.insert(expected.end(), before.begin() + 30000, before.end());
    EXPECT_EQ(Bytes("slot.sav"), expected);
    // The first close ended the write, so a second one finds nothing to close.
    EXPECT_EQ(NANDSimpleSafeClose(&file), NAND_RESULT_INVALID);
    // A safe open needs an existing file and does not create one, which is why the tests call
    // NANDCreate first.
    EXPECT_EQ(NANDSimpleSafeOpen(Flash("missing.sav").c_str(), &file, NAND_ACCESS_WRITE, buffer, sizeof buffer),
              NAND_RESULT_NOEXISTS);
}

TEST_F(NANDHomeTest, ASafeWriteCopiesNoMoreThanItsLimitAndTellsTheLength)
{
    const std::vector<unsigned char> before = Fixtures::PatternBytes(40000, 1);
    ASSERT_EQ(NANDCreate(Flash("slot.sav").c_str(), kOwnerRW, 0), NAND_RESULT_OK);
    ASSERT_EQ(SafeWrite("slot.sav", before), NAND_RESULT_OK);

    NANDFileInfo file;
    uint32_t length = 0;
    ASSERT_EQ(NANDOpen(Flash("slot.sav").c_str(), &file, NAND_ACCESS_READ), NAND_RESULT_OK);
    EXPECT_EQ(NANDGetLength(&file, &length), NAND_RESULT_OK);
    EXPECT_EQ(length, 40000u);
    ASSERT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(NANDGetLength(&file, &length), NAND_RESULT_INVALID) << "a closed file";

    char buffer[512];
    // The last argument limits how much of the file goes into the copy: 1000 of its 40000 bytes.
    ASSERT_EQ(NANDSimpleSafeOpen(Flash("slot.sav").c_str(), &file, NAND_ACCESS_WRITE, buffer, sizeof buffer, 1000),
              NAND_RESULT_OK);
    EXPECT_EQ(NANDGetLength(&file, &length), NAND_RESULT_OK);
    EXPECT_EQ(length, 1000u) << "the copy";
    // These 10 bytes lie within the copy and equal what it already holds, so the length stays 1000
    // and the contents do not change.
    ASSERT_EQ(NANDWrite(&file, before.data(), 10), 10);
    ASSERT_EQ(NANDSimpleSafeClose(&file), NAND_RESULT_OK);
    // The close puts the copy in the file's place, so the bytes beyond the limit are lost: the
    // file shrinks from 40000 to 1000 bytes.
    EXPECT_EQ(Bytes("slot.sav"), std::vector<unsigned char>(before.begin(), before.begin() + 1000));
}

// Runs `body` in a child process (another run of the program on the same save
// directory) and waits for it; the child's exit code.
int InAnotherProcess(void (*body)())
{
    // `body` is a plain function pointer, so a lambda passed here cannot capture. What it needs
    // must be reachable without the test's locals.
    const pid_t child = fork();
    if (child == 0)
    {
        // The child inherits the parent's standard error, so a parent that captures it around this
        // call also gets the child's reports.
        OSSetReportSink([](const char* text, void*) { std::fputs(text, stderr); }, nullptr);
        body();
        // _exit skips the exit handlers and static destructors the child inherited. They belong to
        // the parent, which is still in the middle of its test.
        _exit(0);
    }
    int status = -1;
    // A failed fork, a failed wait and a child killed by a signal all give -1, which cannot be
    // mistaken for an exit code, since those run from 0 to 255.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(NANDHomeTest, InitRemovesTheCopiesOfWritesWhoseProgramEnded)
{
    ASSERT_EQ(NANDCreate(Flash("slot.sav").c_str(), kOwnerRW, 0), NAND_RESULT_OK);
    // A run that dies in the middle of a safe write leaves its copy.
    const int died = InAnotherProcess([] {
        NANDFileInfo file;
        const char byte = 7;
        // Exit code 1 says the child could not even start its write, so the parent does not take a
        // failed preparation for an abandoned save.
        if (NANDSimpleSafeOpen(Flash("slot.sav").c_str(), &file, NAND_ACCESS_WRITE, nullptr, 0) != NAND_RESULT_OK ||
            NANDWrite(&file, &byte, 1) != 1)
            _exit(1);
        _exit(0); // gone without a close or a cancel
    });
    ASSERT_EQ(died, 0);
    // The file and the abandoned copy. Without this check the test would also pass if there had
    // been no copy to remove.
    ASSERT_EQ(Names().size(), 2u);
    ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    EXPECT_EQ(Names(), std::vector<std::string>{"slot.sav"});
}

TEST_F(NANDHomeTest, InitPutsACopyThatWasWholeInThePlaceOfAMissingOrEmptyFile)
{
    // What a run stopped in a safe write's close leaves: the copy under its
    // sealed name (its data flushed), or an unfinished copy.
    const std::vector<unsigned char> older = Fixtures::PatternBytes(400, 1);
    // Both have 400 bytes, so only the contents can tell which copy was taken.
    const std::vector<unsigned char> newer = Fixtures::PatternBytes(400, 2);
    const std::vector<unsigned char> kept = Fixtures::PatternBytes(300, 3);
    // Leaves one copy in the save directory, modified `age` seconds before a fixed moment. Setting
    // the times makes the order independent of how fast the files are written: age 5 gives 999995
    // and age 1 gives 999999, so the second is the newer.
    auto leave = [&](const std::string& prefix, const std::string& name, const char* suffix,
                     const std::vector<unsigned char>& bytes, int age) {
        const std::string path = saveDir + "/" + prefix + name + suffix;
        temp.Write("saves/" + prefix + name + suffix, bytes);
        const struct timespec times[2] = {{1'000'000 - age, 0}, {1'000'000 - age, 0}};
        // A failed assertion here returns from the lambda only, and the test goes on after the
        // call.
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const std::string sealed = NANDHost::kSealedCopyPrefix, unfinished = NANDHost::kSafeCopyPrefix;
    // a.sav is missing, b.sav empty (created, never written), c.sav holds a
    // save, d.sav is empty with only an unfinished copy.
    leave(sealed, "a.sav", "-Qx1abc", newer, 0);
    temp.Write("saves/b.sav", std::vector<unsigned char>());
    leave(sealed, "b.sav", "-old123", older, 5);
    leave(sealed, "b.sav", "-new456", newer, 1);
    temp.Write("saves/c.sav", kept);
    leave(sealed, "c.sav", "-Zz9zz9", newer, 0);
    temp.Write("saves/d.sav", std::vector<unsigned char>());
    leave(unfinished, "d.sav", "-unf000", newer, 0);

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    const std::string reports = ::testing::internal::GetCapturedStderr();
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
        // Whether NANDInit must report that it restored this file.
        bool said;
    } cases[] = {
        {"a.sav", newer, true},  // the sealed copy takes the missing file's place
        {"b.sav", newer, true},  // the newest of two, in the empty file's place
        {"c.sav", kept, false},  // a file that holds data stays
        {"d.sav", {}, false},    // an unfinished copy is no save
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Bytes(c.name), c.bytes) << c.name;
        // The searched text holds the whole path, so a report about one save cannot count for
        // another.
        EXPECT_EQ(reports.find(saveDir + "/" + c.name + ", which a stopped run had written whole") != std::string::npos,
                  c.said)
            << c.name << ": " << reports;
    }
    // Of the five copies left above, two supplied a.sav and b.sav. The other three are gone,
    // including the whole one beside c.sav.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.sav", "b.sav", "c.sav", "d.sav"})) << "no copy is left";
}

TEST_F(NANDHomeTest, AnotherRunStartingOnTheSaveDirectoryLeavesASaveInFlightAlone)
{
    const std::vector<unsigned char> old = Fixtures::PatternBytes(300, 1);
    const std::vector<unsigned char> fresh = Fixtures::PatternBytes(500, 2);
    ASSERT_EQ(NANDCreate(Flash("slot.sav").c_str(), kOwnerRW, 0), NAND_RESULT_OK);
    ASSERT_EQ(SafeWrite("slot.sav", old), NAND_RESULT_OK);

    NANDFileInfo file;
    ASSERT_EQ(NANDSimpleSafeOpen(Flash("slot.sav").c_str(), &file, NAND_ACCESS_WRITE, nullptr, 0), NAND_RESULT_OK);
    // 200 of 500 bytes, so the copy is incomplete when the second run starts.
    ASSERT_EQ(NANDWrite(&file, fresh.data(), 200), 200);
    // The second run starts while the first one's save is half written.
    ::testing::internal::CaptureStderr();
    // The child turns the result of its NANDInit into an exit code. Finding a save in flight is no
    // error: the start still succeeds and only reports it.
    const int started = InAnotherProcess([] { _exit(NANDInit() == NAND_RESULT_OK ? 0 : 1); });
    const std::string reports = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(started, 0);
    EXPECT_NE(reports.find("another run is writing a save in " + saveDir), std::string::npos) << reports;
    EXPECT_EQ(Names().size(), 2u) << "the copy being written is still there";

    // The write carries on at byte 200, and 200 + 300 gives the full 500. That covers all 300 old
    // bytes, so nothing of the old save remains.
    ASSERT_EQ(NANDWrite(&file, fresh.data() + 200, 300), 300);
    ASSERT_EQ(NANDSimpleSafeClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(Bytes("slot.sav"), fresh);
    EXPECT_EQ(Names(), std::vector<std::string>{"slot.sav"});
}

TEST_F(NANDHomeTest, TheQuotaLimitsBlocksAndFilesAndTheCheckAnswersWhatIsShort)
{
    ASSERT_EQ(NANDCreate(Flash("a.sav").c_str(), kOwnerRW, 0), NAND_RESULT_OK);
    ASSERT_EQ(SafeWrite("a.sav", Fixtures::PatternBytes(NAND_BLOCK_SIZE + 1)), NAND_RESULT_OK); // 2 blocks
    // From here 4 blocks and 2 files are allowed, of which a.sav already uses 2 blocks and 1 file.
    NANDHostSetQuota(4, 2);

    // What is asked for is added to what is in use: 2 + 2 blocks just fit in 4, while 2 + 3 do
    // not; 1 + 1 files just fit in 2, while 1 + 2 do not. A shortage shows in the answer's bits,
    // and the call itself still succeeds.
    struct Case
    {
        uint32_t blocks, files, answer;
    } const cases[] = {
        {2, 1, 0},
        {3, 1, NAND_CHECK_HOME_BLOCKS},
        {2, 2, NAND_CHECK_HOME_FILES},
        {9, 9, NAND_CHECK_HOME_BLOCKS | NAND_CHECK_HOME_FILES},
    };
    for (const Case& c : cases)
    {
        // Starts with bits set, so that an answer of 0 proves the call wrote it.
        uint32_t answer = 0xFFFF;
        EXPECT_EQ(NANDCheck(c.blocks, c.files, &answer), NAND_RESULT_OK);
        EXPECT_EQ(answer, c.answer) << c.blocks << " blocks, " << c.files << " files";
    }
    uint32_t answer = 0;
    EXPECT_EQ(NANDCheck(0xFFFFFFFFu, 1, &answer), NAND_RESULT_OK);
    // Only this bit is tested, as the request is far beyond the home quota too.
    EXPECT_TRUE(answer & NAND_CHECK_SYSTEM_BLOCKS) << "no host disk is that large";

    ASSERT_EQ(NANDCreate(Flash("b.sav").c_str(), kOwnerRW, 0), NAND_RESULT_OK);
    // a.sav and b.sav already make up the 2 files allowed.
    EXPECT_EQ(NANDCreate(Flash("c.sav").c_str(), kOwnerRW, 0), NAND_RESULT_MAXFILES);
    EXPECT_EQ(SafeWrite("b.sav", Fixtures::PatternBytes(2 * NAND_BLOCK_SIZE)), NAND_RESULT_OK) << "4 blocks in all";
    // One byte more makes b.sav 3 blocks, 5 with the 2 of a.sav.
    EXPECT_EQ(SafeWrite("b.sav", Fixtures::PatternBytes(2 * NAND_BLOCK_SIZE + 1)), NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(Bytes("b.sav").size(), 2 * NAND_BLOCK_SIZE) << "a refused write leaves the file as it was";
}

// Results in the order the callbacks ran. It lies outside the test so that a callback without
// captures can reach it, and it is read only after NANDHostWaitIdle.
std::vector<int32_t> g_results;

TEST_F(NANDHomeTest, InjectedFailuresComeFromTheCallOrItsCallback)
{
    const int32_t results[] = {NAND_RESULT_ALLOC_FAILED, NAND_RESULT_BUSY,     NAND_RESULT_CORRUPT,
                               NAND_RESULT_ECC_CRIT,     NAND_RESULT_MAXBLOCKS, NAND_RESULT_MAXFILES,
                               NAND_RESULT_NOEXISTS,     NAND_RESULT_AUTHENTICATION};
    ASSERT_EQ(NANDCreate(Flash("a.sav").c_str(), kOwnerRW, 0), NAND_RESULT_OK);
    NANDCommandBlock block;
    uint8_t type = 0;
    const auto record = [](int32_t result, NANDCommandBlock*) { g_results.push_back(result); };
    for (int32_t result : results)
    {
        g_results.clear();
        // Injected this way, the failure reaches the callback while the call itself still returns
        // OK.
        NANDHostFailNext(NAND_OP_GET_TYPE, result);
        EXPECT_EQ(NANDGetTypeAsync(Flash("a.sav").c_str(), &type, record, &block), NAND_RESULT_OK);
        // With the last argument true the call itself returns the failure and its callback does
        // not run. That is why three calls record only two results.
        NANDHostFailNext(NAND_OP_GET_TYPE, result, 1, true);
        EXPECT_EQ(NANDGetTypeAsync(Flash("a.sav").c_str(), &type, record, &block), result) << "at issue";
        // The injected failure is used up by one call, so this one succeeds.
        EXPECT_EQ(NANDGetTypeAsync(Flash("a.sav").c_str(), &type, record, &block), NAND_RESULT_OK);
        NANDHostWaitIdle();
        EXPECT_EQ(g_results, (std::vector<int32_t>{result, NAND_RESULT_OK})) << result;

        NANDHostFailNext(NAND_OP_WRITE, result);
        EXPECT_EQ(SafeWrite("a.sav", {1, 2, 3}), result);
    }
    EXPECT_TRUE(Bytes("a.sav").empty()) << "no failed write touched the file";
}

TEST_F(NANDHomeTest, AsynchronousCallsRunInOrderAndCarryTheirBlocksData)
{
    // Static, so that the callback can reach it without a capture, and therefore cleared at the
    // start of the test.
    static std::vector<std::pair<int32_t, void*>> done;
    done.clear();
    const auto record = [](int32_t result, NANDCommandBlock* block) {
        done.emplace_back(result, NANDGetUserData(block));
    };
    NANDCommandBlock blocks[6];
    int tags[6];
    // Only the addresses of the tags matter: they show which block came back with which result.
    for (int i = 0; i < 6; ++i)
        NANDSetUserData(&blocks[i], &tags[i]);
    NANDFileInfo file;
    const std::vector<unsigned char> bytes = Fixtures::PatternBytes(5000);
    std::vector<unsigned char> back(5000);
    const std::string path = Flash("async.sav");

    // These five calls are issued without waiting for one another, though each depends on those
    // before it: the write needs the file info filled by the open, and the last open uses it again
    // after the close. The blocks, the file info and the bytes must stay alive until the queue is
    // idle.
    EXPECT_EQ(NANDCreateAsync(path.c_str(), kOwnerRW, 0, record, &blocks[0]), NAND_RESULT_OK);
    EXPECT_EQ(NANDSimpleSafeOpenAsync(path.c_str(), &file, NAND_ACCESS_WRITE, nullptr, 0, record, &blocks[1]),
              NAND_RESULT_OK);
    EXPECT_EQ(NANDWriteAsync(&file, bytes.data(), 5000, record, &blocks[2]), NAND_RESULT_OK);
    EXPECT_EQ(NANDSimpleSafeCloseAsync(&file, record, &blocks[3]), NAND_RESULT_OK);
    EXPECT_EQ(NANDOpenAsync(path.c_str(), &file, NAND_ACCESS_READ, record, &blocks[4]), NAND_RESULT_OK);
    NANDHostWaitIdle();
    EXPECT_EQ(NANDReadAsync(&file, back.data(), 5000, record, &blocks[5]), NAND_RESULT_OK);
    NANDHostWaitIdle();
    NANDClose(&file);

    // A write or read hands its callback the byte count, 5000 here, and the other calls hand it
    // NAND_RESULT_OK.
    const std::vector<std::pair<int32_t, void*>> expected = {
        {NAND_RESULT_OK, &tags[0]}, {NAND_RESULT_OK, &tags[1]}, {5000, &tags[2]},
        {NAND_RESULT_OK, &tags[3]}, {NAND_RESULT_OK, &tags[4]}, {5000, &tags[5]}};
    EXPECT_EQ(done, expected);
    EXPECT_EQ(back, bytes);
}

} // namespace
