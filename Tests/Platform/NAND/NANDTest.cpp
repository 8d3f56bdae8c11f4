/*
 * Checks that NAND paths under /tmp become files in a scratch directory of the host that belongs
 * to this run and this user. The tests cover the directory's permissions, the life of a file from
 * creation to close, the paths that are refused and the removal of everything at exit. Tests in
 * one process share the directory, so each needs file names of its own.
 */
#include "Platform/NAND/NAND.h"

#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

TEST(NAND, TheScratchDirectoryIsPrivateToTheUser)
{
    const char* dir = NANDHostScratchDir();
    ASSERT_NE(dir, nullptr);
    struct stat info;
    ASSERT_EQ(stat(dir, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(std::strstr(dir, "/tmp/memcache"), nullptr) << "no fixed shared path";
    EXPECT_STREQ(NANDHostScratchDir(), dir) << "one directory for the run";
}

TEST(NAND, FilesAreCreatedOnceWrittenAndReadBack)
{
    EXPECT_EQ(NANDCreate("/tmp/nandtest", NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreate("/tmp/nandtest", NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0), NAND_RESULT_EXISTS);
    struct stat info;
    // The part after /tmp/ is the file's name in the scratch directory, and the owner's read and
    // write permissions become mode 0600.
    ASSERT_EQ(stat((std::string(NANDHostScratchDir()) + "/nandtest").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("/tmp/nandtest", &file, NAND_ACCESS_RW), NAND_RESULT_OK);
    const std::vector<unsigned char> bytes = Fixtures::PatternBytes(4096);
    EXPECT_EQ(NANDWrite(&file, bytes.data(), 4096), 4096);
    // The write leaves the position at 4096, so without the seek the read would start at the end
    // and return 0.
    EXPECT_EQ(NANDSeek(&file, 0, NAND_SEEK_SET), 0);
    std::vector<unsigned char> back(4096);
    EXPECT_EQ(NANDRead(&file, back.data(), 4096), 4096);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(NANDRead(&file, back.data(), 16), 0) << "at the end";
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_ACCESS);
    EXPECT_EQ(NANDRead(&file, back.data(), 16), NAND_RESULT_ACCESS);
}

TEST(NAND, OnlySingleNamesInTheScratchDirectoryAreKept)
{
    NANDFileInfo file;
    // Each path breaks the rule in its own way: climbing out, a subdirectory, an empty name, the
    // parent itself, another root and a relative path.
    for (const char* path : {"/tmp/../etc/passwd", "/tmp/a/b", "/tmp/", "/tmp/..", "/title/save.dat", "relative"})
    {
        EXPECT_EQ(NANDCreate(path, NAND_PERM_OWNER_READ, 0), NAND_RESULT_NOEXISTS) << path;
        EXPECT_EQ(NANDOpen(path, &file, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS) << path;
    }
    // A proper name, but opening does not create the file.
    EXPECT_EQ(NANDOpen("/tmp/never-made", &file, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
}

// The exit itself is what is checked, so it runs in a child process that starts
// afresh; the child re-runs this test and finds the parent's directory through
// the environment.
TEST(NANDDeathTest, TheScratchDirectoryIsRemovedAtExit)
{
    // In this style the child runs the program again from the start of this test instead of going
    // on from a fork, so it passes through the lines below as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static constexpr char kBaseVariable[] = "QX_NAND_EXIT_TEST_BASE";
    std::string base;
    if (const char* inherited = std::getenv(kBaseVariable))
        base = inherited;
    else
    {
        base = (std::filesystem::temp_directory_path() / "qx-nand-XXXXXX").string();
        // mkdtemp replaces the X's in place, so `base` then holds the real name.
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        setenv(kBaseVariable, base.c_str(), 1);
    }
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";
    // Set before the child first asks for its scratch directory, so that the directory is made
    // under `base`.
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);

    // The child exits with 0 only if it made a file and its directory lies under `base`. Otherwise
    // an empty `base` would prove nothing. std::exit is needed because it runs the exit handlers,
    // which _exit would skip.
    EXPECT_EXIT(
        {
            const bool made = NANDCreate("/tmp/probe", NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0) ==
                              NAND_RESULT_OK;
            const char* dir = NANDHostScratchDir();
            std::exit(made && dir && std::strncmp(dir, base.c_str(), base.size()) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_TRUE(std::filesystem::is_empty(base)) << "the run's directory and its files are gone";
    std::filesystem::remove_all(base);
    // Both variables are put back, so that later tests see the environment as it was.
    unsetenv(kBaseVariable);
    if (previous)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
