// Host data files: only regular files open, nothing blocks, and each refusal
// says what the file is.
#include "Platform/OS/HostFile.h"

#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Host::FileFailure;

// Builds one node of each kind that the tests open: a regular file, a FIFO, a socket, and links to
// the first two.
class HostFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        regular = temp.Write("regular.bin", Fixtures::PatternBytes(100));
        fifo = (temp.path / "fifo").string();
        // No one ever opens the writing end, so an ordinary blocking open for reading would hang
        // the test.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        fs::create_symlink(regular, temp.path / "link-to-regular");
        fs::create_symlink(fifo, temp.path / "link-to-fifo");
        // A bound socket leaves its node in the file system.
        socketPath = (temp.path / "socket").string();
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than the array, since copy adds no terminator: the zeroed
        // address supplies it.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // If SetUp stopped before making the socket, this closes -1, which fails without effect.
    void TearDown() override { close(socketFd); }

    Fixtures::TempDir temp;
    std::string regular;
    std::string fifo;
    std::string socketPath;
    int socketFd = -1;
};

TEST_F(HostFileTest, OnlyRegularFilesWithinTheLimitOpen)
{
    // The limit is inclusive: the file of 100 bytes opens with a limit of 100 and is refused with
    // 99. Links are judged by what they point to, and a path that goes on below a regular file
    // counts as not found.
    const struct
    {
        std::string path;
        uint64_t maxBytes;
        FileFailure failure;
        const char* text;
    } cases[] = {
        {regular, 100, FileFailure::NONE, "no failure"},
        {(temp.path / "link-to-regular").string(), 100, FileFailure::NONE, "no failure"},
        {regular, 99, FileFailure::TOO_LARGE, "the file is too large"},
        {(temp.path / "missing").string(), 100, FileFailure::NOT_FOUND, "file not found"},
        {regular + "/below-a-file", 100, FileFailure::NOT_FOUND, "file not found"},
        {temp.path.string(), 100, FileFailure::DIRECTORY, "not a regular file (a directory)"},
        {fifo, 100, FileFailure::FIFO, "not a regular file (a FIFO)"},
        {(temp.path / "link-to-fifo").string(), 100, FileFailure::FIFO, "not a regular file (a FIFO)"},
        {"/dev/zero", 100, FileFailure::CHARACTER_DEVICE, "not a regular file (a character device)"},
        {socketPath, 100, FileFailure::SOCKET, "not a regular file (a socket)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Host::ReadableFile file = Host::OpenReadableFile(c.path.c_str(), c.maxBytes);
        EXPECT_EQ(file.failure, c.failure);
        EXPECT_STREQ(Host::FileFailureText(file.failure), c.text);
        // A descriptor comes back exactly when there is no failure.
        EXPECT_EQ(file.fd >= 0, c.failure == FileFailure::NONE);
        if (file.fd < 0)
            continue;
        EXPECT_EQ(file.size, 100u);
        // Larger than the file, so a result of 100 shows that nothing follows its expected end.
        char bytes[128];
        EXPECT_EQ(read(file.fd, bytes, sizeof bytes), 100) << "a plain blocking read";
        // The caller owns the descriptor and has to close it.
        close(file.fd);
    }
}

TEST_F(HostFileTest, AFileWithoutReadPermissionIsRefusedAsSuch)
{
    // Permission bits do not stop root, so the refusal could not be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ASSERT_EQ(chmod(regular.c_str(), 0), 0);
    const Host::ReadableFile file = Host::OpenReadableFile(regular.c_str(), 100);
    EXPECT_EQ(file.fd, -1);
    EXPECT_STREQ(Host::FileFailureText(file.failure), "permission denied");
}

TEST_F(HostFileTest, AWholeFileIsReadToItsEndWithinTheLimit)
{
    std::string text;
    EXPECT_EQ(Host::ReadWholeFile(regular.c_str(), 100, text), FileFailure::NONE);
    EXPECT_EQ(text.size(), 100u);
    // Files of /proc say they hold 0 bytes: they are read to their end all the same.
    EXPECT_EQ(Host::ReadWholeFile("/proc/self/status", 1 << 20, text), FileFailure::NONE);
    EXPECT_NE(text.find("SigCgt:"), std::string::npos);
    // ...and one that turns out longer than the limit is refused, with nothing kept.
    EXPECT_EQ(Host::ReadWholeFile("/proc/self/status", 16, text), FileFailure::TOO_LARGE);
    // `text` still held the earlier, successful read, so being empty shows that it was cleared.
    EXPECT_TRUE(text.empty());
    // This device never ends and the FIFO has no writer, so both must be refused by their kind
    // before anything is read.
    EXPECT_EQ(Host::ReadWholeFile("/dev/zero", 1 << 20, text), FileFailure::CHARACTER_DEVICE);
    EXPECT_EQ(Host::ReadWholeFile(fifo.c_str(), 1 << 20, text), FileFailure::FIFO);
}

} // namespace
