/*
 * Covers the registry that picks a device factory for a file name, and the local-file device
 * opened through it. Tests register factories, commit them into an ordered table and then open
 * files; destroying the registry raises the shutting-down flag and ends all opening. Because the
 * registry is global, the base fixture sets the program's list aside and puts it back after each
 * test. The derived fixture adds the local-file factory and a temporary directory with known
 * contents.
 */
#include "Engine/IO/LFDevice.h"

#include "Engine/Memory/StackAllocator.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A factory that accepts every name and opens nothing: it records what it was asked.
class RecordingFactory : public IO::FileDeviceFactory
{
public:
    RecordingFactory(const char* name, int priority, bool accepts = true)
        : FileDeviceFactory(name, priority), accepts_(accepts)
    {
    }
    bool CanOpen(const char*, int) override { return accepts_; }
    // Leaves the error untouched and returns null, so an open that gets here fails and the counter
    // is the only trace.
    IO::FileDevice* OpenDevice(const char*, int, IO::FileError&) override
    {
        ++opens;
        return nullptr;
    }
    int opens = 0;

private:
    bool accepts_;
};

// Each test builds its own registry; the program's is put back afterwards.
class FileRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made first and destroyed last, so the thread's stack exists for as long as the test's
        // registry does.
        Memory::CreateThreadStack(0x10000, 0);
        savedHead_ = IO::FileDeviceFactory::registryHead;
        // An empty list keeps the program's own factories out of the order and the count that the
        // tests check.
        IO::FileDeviceFactory::registryHead = nullptr;
    }
    void TearDown() override
    {
        // Has to come before the saved head is put back, so that it works on the test's list and
        // not on the program's.
        IO::FileDeviceFactory::DestroyRegistry();
        IO::FileDeviceFactory::registryHead = savedHead_;
        // Destroying the registry raised this flag; left set, it would make later opens fail.
        IO::g_FileSystemShuttingDown = false;
        Memory::DestroyThreadStack();
    }

private:
    IO::FileDeviceFactory* savedHead_ = nullptr;
};

TEST_F(FileRegistryTest, FactoriesAreTriedByPriorityThenRegistrationOrder)
{
    RecordingFactory first("first", 100), second("second", 50), third("third", 100);
    first.Register();
    second.Register();
    third.Register();
    IO::FileDeviceFactory::CommitRegistry();
    ASSERT_EQ(IO::FileDeviceFactory::factoryCount, 3);
    // The lower number goes first: 50 comes before both 100s, and these keep their order of
    // registration.
    const IO::FileDeviceFactory* expected[] = {&second, &first, &third};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(IO::FileDeviceFactory::factories[i], expected[i]) << i;
}

TEST_F(FileRegistryTest, TheFirstAcceptingFactoryDecides)
{
    // Asked in the order 10, 20, 30: the first declines in CanOpen, the second accepts but yields
    // no device, and the third is never asked to open.
    RecordingFactory refuses("refuses", 10, false), nothing("nothing", 20), later("later", 30);
    refuses.Register();
    nothing.Register();
    later.Register();
    IO::FileDeviceFactory::CommitRegistry();
    IO::File file;
    EXPECT_FALSE(file.Open("name", IO::FILE_OPEN_READ, IO::File::okay));
    EXPECT_EQ(nothing.opens, 1);
    EXPECT_EQ(later.opens, 0) << "a null device from the accepting factory is final";

    IO::FileDeviceFactory::DestroyRegistry();
    EXPECT_TRUE(IO::g_FileSystemShuttingDown);
    // Returns null without asking a factory, which is why the counter stays at 1.
    EXPECT_EQ(IO::FileDeviceFactory::OpenAny("name", IO::FILE_OPEN_READ, IO::File::okay), nullptr);
    EXPECT_EQ(nothing.opens, 1);
}

class LFDeviceTest : public FileRegistryTest
{
protected:
    void SetUp() override
    {
        FileRegistryTest::SetUp();
        factory.Register();
        IO::FileDeviceFactory::CommitRegistry();
    }

    // Replaces the expected bytes, so they match only the file written last. Returns the path to
    // open.
    std::string Write(const char* name, size_t size)
    {
        bytes = Fixtures::PatternBytes(size);
        return dir.Write(name, bytes);
    }

    // A member outlives TearDown, so the factory still exists when the registry that points to it
    // is destroyed.
    IO::LFDeviceFactory factory;
    Fixtures::TempDir dir;
    std::vector<unsigned char> bytes;
    IO::FileError err;
};

TEST_F(LFDeviceTest, AWholeFileReadAsksForWholeUnits)
{
    // 33 rounds up to 64, while 64 is already whole and must not gain another unit. Size reports
    // the true length in both cases.
    for (size_t size : {33, 64})
    {
        SCOPED_TRACE(size);
        IO::File file;
        ASSERT_TRUE(file.Open(Write("ini.txt", size).c_str(), IO::FILE_OPEN_READ | IO::FILE_OPEN_TEXT, err));
        EXPECT_EQ(file.stream->Size(err), static_cast<long long>(size));
        EXPECT_EQ(file.stream->ReadSize(err), 64);
        EXPECT_EQ(file.stream->ReadAlign(err), 32);

        alignas(32) unsigned char buffer[96];
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(file.stream->Read(buffer, static_cast<int>(file.stream->ReadSize(err)), err), 64);
        EXPECT_EQ(std::memcmp(buffer, bytes.data(), size), 0);
        // Checks 31 bytes of padding for the 33-byte file and none for the 64-byte one.
        for (size_t i = size; i < 64; ++i)
            EXPECT_EQ(buffer[i], 0) << i;
        // The first byte past the request keeps its fill, so the read did not run over.
        EXPECT_EQ(buffer[64], 0xEE);
        EXPECT_EQ(file.stream->Tell(err), 64);
        EXPECT_EQ(file.stream->Write(buffer, 4, err), -1);
        EXPECT_TRUE(file.Close(err));
        EXPECT_EQ(file.stream, nullptr);
        EXPECT_TRUE(file.Close(err)) << "closing a closed file";
    }
}

TEST_F(LFDeviceTest, OpenFlagsDecideWhetherAndWhereTheFileOpens)
{
    const std::string path = Write("flags.bin", 100);
    struct Case
    {
        int flags;
        bool opens;
        long long position;
    };
    // 0x01 opens at the start, but not together with 0x02, 0x04 or 0x08. 0x40 opens by itself,
    // with the position at the end of the 100 bytes.
    const Case cases[] = {
        {0x01, true, 0}, {0x11, true, 0}, {0x05, false, 0}, {0x09, false, 0},
        {0x40, true, 100}, {0x02, false, 0}, {0x03, false, 0}, {0x0D, false, 0},
    };
    for (const Case& c : cases)
    {
        IO::File file;
        EXPECT_EQ(file.Open(path.c_str(), c.flags, err), c.opens) << std::hex << c.flags;
        if (file.stream)
        {
            EXPECT_EQ(file.stream->Tell(err), c.position) << std::hex << c.flags;
        }
    }
}

TEST_F(LFDeviceTest, SeeksCountFromTheStartTheCurrentPositionOrTheEnd)
{
    IO::File file;
    ASSERT_TRUE(file.Open(Write("seek.bin", 100).c_str(), IO::FILE_OPEN_READ, err));
    IO::FileDevice& device = *file.stream;
    // An offset from the end counts backwards: 100 - 16 = 84. The next seek is signed, 84 - 20 =
    // 64.
    EXPECT_TRUE(device.Seek(16, IO::File::SEEKORIGIN_END, err));
    EXPECT_EQ(device.Tell(err), 84);
    EXPECT_TRUE(device.Seek(-20, IO::File::SEEKORIGIN_CURRENT, err));
    EXPECT_EQ(device.Tell(err), 64);
    EXPECT_TRUE(device.Seek(32, IO::File::SEEKORIGIN_START, err));
    EXPECT_EQ(device.Tell(err), 32);
    EXPECT_FALSE(device.Seek(-1, IO::File::SEEKORIGIN_START, err));
    EXPECT_EQ(device.Tell(err), 32);

    alignas(32) unsigned char buffer[32];
    // Reading shows that the seeks moved the place where data comes from, and not just the number
    // that Tell returns.
    EXPECT_EQ(device.Read(buffer, 32, err), 32);
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + 32, 32), 0);
}

TEST_F(LFDeviceTest, ANameTooLongForThePathBufferIsRefusedNotCut)
{
    // A file whose path is exactly 255 characters, and a 300-character name that
    // begins with that path: cut to 255 it would open the wrong file.
    const std::string dirPath = dir.path.string() + "/";
    // Leaves at least 56 characters for the file name, and keeps the unsigned subtraction below
    // from wrapping.
    ASSERT_LT(dirPath.size(), 200u);
    const std::string exact = Write(std::string(255 - dirPath.size(), 'n').c_str(), 40);
    ASSERT_EQ(exact.size(), 255u);
    IO::File file;
    EXPECT_TRUE(file.Open(exact.c_str(), IO::FILE_OPEN_READ, err));
    EXPECT_TRUE(file.Close(err));
    // 255 + 1 + 44 = 300 characters, with the existing file's path as the first 255.
    const std::string longer = exact + "/" + std::string(44, 'x');
    EXPECT_FALSE(file.Open(longer.c_str(), IO::FILE_OPEN_READ, err));
    EXPECT_EQ(file.stream, nullptr);
}

TEST_F(LFDeviceTest, OpeningAgainClosesTheFirstFileAndMissingFilesFail)
{
    IO::File file;
    ASSERT_TRUE(file.Open(Write("one.bin", 40).c_str(), IO::FILE_OPEN_READ, err));
    // Written through the directory itself, so the member bytes still describe the first file; the
    // size of 70 tells the two apart.
    ASSERT_TRUE(file.Open(dir.Write("two.bin", Fixtures::PatternBytes(70)).c_str(), IO::FILE_OPEN_READ, err));
    EXPECT_EQ(file.stream->Size(err), 70);
    // The earlier file is given up even when the new open fails, so the stream is null afterwards
    // and not the old device.
    EXPECT_FALSE(file.Open((dir.path / "none.bin").c_str(), IO::FILE_OPEN_READ, err));
    EXPECT_EQ(file.stream, nullptr);
}

} // namespace
