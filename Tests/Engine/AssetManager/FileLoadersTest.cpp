// The loader's file readers against a running media handler on the fake drive.
#include "Engine/AssetManager/FileLoaders.h"

#include "Engine/AssetManager/PackFile.h"
#include "Engine/IO/MediaHandlerLFS.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Game.h"
#include "Tests/Engine/IO/DiscFixture.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using Loader::LoadErrorCB;
using Bytes = std::vector<unsigned char>;

// Each reader gets this by address through Init. At namespace scope it outlives the readers and
// the blocks they allocate.
Domains::MemCallbacks kTestKind("file loader test");

// A pack file of `sectors` sectors of 2,048 bytes (a pattern) whose header puts
// a master table of `tableSize` bytes at `startSector`.
Bytes PackImage(int sectors, int32_t sectorSize, int32_t startSector, int32_t tableSize)
{
    // The whole file is sectors of 2,048 bytes whatever `sectorSize` says, so a header can carry a
    // false sector size, such as 0, in a file of normal length.
    Bytes file = Fixtures::PatternBytes(size_t(sectors) * 2048);
    // The pattern would otherwise show through in the header fields not set below; cleared, they
    // read as 0. The three fields that matter are stored big-endian.
    std::memset(file.data(), 0, sizeof(Loader::FileHeader));
    Endian::StoreBig(&file[offsetof(Loader::FileHeader, sectorSize)], sectorSize);
    Endian::StoreBig(&file[offsetof(Loader::FileHeader, startSector)], startSector);
    Endian::StoreBig(&file[offsetof(Loader::FileHeader, tableSize)], tableSize);
    return file;
}

// Each test puts a file on the fake drive, points a reader at it and lets Run step the reader
// while the media handler serves the requests. The outcome is then read from `errors`, `stages`,
// the reader's handle and the allocated bytes of the volume.
class FileLoaders : public Fixtures::FakeDiscTest
{
protected:
    void SetUp() override
    {
        FakeDiscTest::SetUp();
        System::Game::LoadDefaultStartupConfig();
        ASSERT_TRUE(Domains::DynaMemMgr::Create());
        ASSERT_TRUE(IO::MediaMogul::Create());
        handler = Memory::New<IO::MediaHandlerLFS>(Memory::GlobalHeap, eMemMgrTag_IO);
        // The handler has to be registered before StartHandlers. The fixture keeps ownership of it
        // and deletes it in TearDown.
        ASSERT_TRUE(IO::MediaMogul::Get()->AddHandler(IO::MEDIA_TGT_HDLOCAL, handler));
        IO::MediaMogul::Get()->StartHandlers();
        track = Domains::DynaMemMgr::Get()->GetVolume(Domains::MEMVOL_IDX_TRACK);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the media layer ends before the handler it was given is
        // deleted, and the memory manager goes after both. `track` is not valid beyond Destroy.
        IO::MediaMogul::Done();
        Memory::Delete(Memory::GlobalHeap, handler);
        Domains::DynaMemMgr::Destroy();
        FakeDiscTest::TearDown();
    }

    // Steps the reader as the frames would until it ends; the stages it went
    // through are recorded. `beforeStep` runs before each step.
    template <class Reader>
    void Run(Reader& reader, const std::function<void(Reader&)>& beforeStep = nullptr)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        stages.clear();
        for (;;)
        {
            // Recorded before Update, so the set holds the stages in which an Update began. A
            // stage entered and left within a single Update does not show up.
            stages.insert(int(reader.loadStage));
            if (beforeStep)
                beforeStep(reader);
            if (reader.Update())
                return;
            // A failed assertion leaves only Run, not the calling test, so the lines after the
            // call still execute.
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the reader does not end";
            // The pause gives the media handler's thread time to finish a request between two
            // steps.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    IO::MediaHandlerLFS* handler = nullptr;
    Domains::MemVolume* track = nullptr;
    IO::MediaFile file;
    // Shared by all cases of a test. The loops set errorStatus back to LOADERROR_NONE first, so
    // that no case passes on the error of the one before.
    Loader::DrudgeLoadErrorCB errors;
    std::set<int> stages;
};

TEST_F(FileLoaders, AWholeFileOf33BytesArrivesInA64ByteBlock)
{
    // One byte more than 32, so the block (64 bytes) and the reported size (33) must differ.
    const Bytes text = Fixtures::PatternBytes(33);
    drive.AddFile("./boot.ini", text);
    Loader::WholeFile reader;
    reader.Init(Domains::MEMVOL_IDX_WORK, &file, &kTestKind, &errors);
    std::strcpy(reader.fileName, "boot.ini");
    // Setting the stage by hand starts the reader; the file name has to be in place before the
    // first Update.
    reader.loadStage = Loader::WholeFile::OPEN;
    Run(reader);

    EXPECT_EQ(errors.errorStatus, LoadErrorCB::LOADERROR_NONE);
    int size = 0;
    Domains::MemHandle* data = reader.GetLoaded(&size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 33);
    EXPECT_EQ(data->Size(), 64);
    EXPECT_EQ(std::memcmp(data->Data(), text.data(), 33), 0);
    EXPECT_FALSE(data->lockFlags & Domains::MemHandle::LOCK_LOCKED) << "unlocked at the end";
    EXPECT_EQ(reader.GetLoaded(&size), nullptr) << "handed over once";
    EXPECT_EQ(drive.OpenFiles(), 0);
    // The first GetLoaded passed the block to the test, which therefore has to release it.
    Domains::DynaMem::Release(data);
}

TEST_F(FileLoaders, AWholeFileThatIsMissingOrCannotBeReadGivesNoData)
{
    drive.AddFile("./broken.ini", Fixtures::PatternBytes(100));
    // Fails the first read on the drive. missing.ini is never opened and so reads nothing, which
    // leaves the failure for broken.ini.
    drive.FailRead(0, DVD_RESULT_FATAL_ERROR);
    Domains::MemVolume* work = Domains::DynaMemMgr::Get()->GetVolume(Domains::MEMVOL_IDX_WORK);
    const struct
    {
        const char* name;
        LoadErrorCB::enError error;
        bool closes;
    } cases[] = {
        {"missing.ini", LoadErrorCB::LOADERROR_FILE_NOT_FOUND, false},
        {"broken.ini", LoadErrorCB::LOADERROR_READING_FILE, true},
    };
    for (const auto& c : cases)
    {
        errors.errorStatus = LoadErrorCB::LOADERROR_NONE;
        Loader::WholeFile reader;
        reader.Init(Domains::MEMVOL_IDX_WORK, &file, &kTestKind, &errors);
        std::strcpy(reader.fileName, c.name);
        reader.loadStage = Loader::WholeFile::OPEN;
        Run(reader);
        EXPECT_EQ(errors.errorStatus, c.error) << c.name;
        EXPECT_EQ(stages.count(Loader::WholeFile::CLOSE) > 0, c.closes) << c.name;
        // Starts at -1 so that the 0 expected below shows that GetLoaded writes the size even when
        // it has no data.
        int size = -1;
        EXPECT_EQ(reader.GetLoaded(&size), nullptr) << c.name;
        EXPECT_EQ(size, 0);
        EXPECT_EQ(work->AllocatedBytes(), 0) << "a failed read's block is released";
        EXPECT_EQ(drive.OpenFiles(), 0);
    }
}

TEST_F(FileLoaders, TheMasterTableIsReadAsWholeSectorsFromItsStartSector)
{
    // The table starts at 3 x 2,048 = 6,144, inside the file's 10,240 bytes, and its 100 bytes
    // round up to one sector of 2,048.
    const Bytes pack = PackImage(5, 2048, 3, 100);
    drive.AddFile("./pack.pak", pack);
    Loader::ExtractMastST reader;
    reader.Init(Domains::MEMVOL_IDX_TRACK, &file, &kTestKind, &errors);
    std::strcpy(reader.pfInfo.packfileName, "pack.pak");
    reader.loadStage = Loader::ExtractMastST::OPEN;
    Run(reader);

    EXPECT_EQ(errors.errorStatus, LoadErrorCB::LOADERROR_NONE);
    EXPECT_EQ(reader.pfInfo.sectorSize, 2048);
    EXPECT_EQ(reader.pfInfo.tableStart, 3);
    EXPECT_EQ(reader.pfInfo.tableSize, 100);
    ASSERT_NE(reader.memHandle, nullptr);
    EXPECT_EQ(reader.memHandle->Size(), 2048);
    EXPECT_EQ(std::memcmp(reader.memHandle->Data(), pack.data() + 6144, 2048), 0) << "read from byte 6,144";
    // Done gives up the header's block but leaves memHandle, which the test releases itself.
    reader.Done();
    EXPECT_EQ(reader.finfHandle, nullptr);
    EXPECT_EQ(track->AllocatedBytes(), 2048) << "only the table stays";
    EXPECT_EQ(drive.OpenFiles(), 0);
    Domains::DynaMem::Release(reader.memHandle);
}

TEST_F(FileLoaders, AFailedHeaderIsReportedAndTheFileStillClosesAFailedSeekEndsWithoutAClose)
{
    drive.AddFile("./pack.pak", PackImage(5, 2048, 3, 100));
    drive.AddFile("./zero.pak", PackImage(5, 0, 3, 100));
    // Only the first read fails, so the order of the cases matters: the first case uses the
    // failure up, and the third gets past the header of the same file.
    drive.FailRead(0, DVD_RESULT_FATAL_ERROR);
    const struct
    {
        const char* name;
        bool shutDownAtSeek; // the host's seek fails only during a shut-down
        LoadErrorCB::enError error;
        bool closes;
    } cases[] = {
        {"pack.pak", false, LoadErrorCB::LOADERROR_READING_HEADER, true}, // the failed read
        {"zero.pak", false, LoadErrorCB::LOADERROR_READING_HEADER, true}, // sector size 0 is refused
        {"pack.pak", true, LoadErrorCB::LOADERROR_NO_MASTER_TABLE, false},
    };
    for (const auto& c : cases)
    {
        errors.errorStatus = LoadErrorCB::LOADERROR_NONE;
        Loader::ExtractMastST reader;
        reader.Init(Domains::MEMVOL_IDX_TRACK, &file, &kTestKind, &errors);
        std::strcpy(reader.pfInfo.packfileName, c.name);
        reader.loadStage = Loader::ExtractMastST::OPEN;
        // The reader type is spelled out because a lambda does not match the std::function
        // parameter during template deduction.
        Run<Loader::ExtractMastST>(reader, [&](Loader::ExtractMastST& r) {
            // Raised just before the Update that handles the seek, so opening the file and reading
            // its header still go normally.
            if (c.shutDownAtSeek && r.loadStage == Loader::ExtractMastST::SEEK_MST)
                TRC::shutdown = true;
        });
        // The flag is global and would otherwise reach the later cases and tests.
        TRC::shutdown = false;
        reader.Done();
        EXPECT_EQ(errors.errorStatus, c.error) << c.name;
        EXPECT_EQ(stages.count(Loader::ExtractMastST::CLOSE) > 0, c.closes) << c.name;
        EXPECT_EQ(reader.memHandle, nullptr);
        EXPECT_EQ(track->AllocatedBytes(), 0);
        EXPECT_EQ(drive.OpenFiles(), 0) << "the file layer closes a file whose seek failed";
    }
    // A failed read and a refused sector size give the same error code; the report text tells them
    // apart.
    EXPECT_NE(Reports().find("sector size 0"), std::string::npos) << Reports();
}

TEST_F(FileLoaders, ADomainTableIsReadFromItsOffsetAndOneOutsideTheFileIsRefused)
{
    const Bytes pack = PackImage(6, 2048, 3, 100);
    drive.AddFile("./pack.pak", pack);
    // 2,100 bytes need two sectors, 4,096 bytes. The second case would end at 10,240 + 4,096 =
    // 14,336, and the third starts before the file.
    const struct
    {
        int offset;
        int size;
        LoadErrorCB::enError error;
    } cases[] = {
        {4096, 2100, LoadErrorCB::LOADERROR_NONE},
        {10240, 4096, LoadErrorCB::LOADERROR_NO_SECTION_TABLE}, // runs past the file's 12,288 bytes
        {-2048, 100, LoadErrorCB::LOADERROR_NO_SECTION_TABLE},
    };
    for (const auto& c : cases)
    {
        errors.errorStatus = LoadErrorCB::LOADERROR_NONE;
        Loader::ExtractNormST reader;
        reader.Init(Domains::MEMVOL_IDX_TRACK, &file, &kTestKind, &errors);
        // Begin takes the name, offset, size and sector size and starts the reader, so no stage is
        // set by hand.
        reader.Begin("pack.pak", c.offset, c.size, 2048);
        Run(reader);
        EXPECT_EQ(errors.errorStatus, c.error) << c.offset;
        if (c.error == LoadErrorCB::LOADERROR_NONE)
        {
            ASSERT_NE(reader.memHandle, nullptr);
            EXPECT_EQ(reader.memHandle->Size(), 4096) << "two whole sectors";
            // Compares both sectors in full, including the bytes after the 2,100 asked for.
            EXPECT_EQ(std::memcmp(reader.memHandle->Data(), pack.data() + c.offset, 4096), 0);
            Domains::DynaMem::Release(reader.memHandle);
        }
        else
            EXPECT_EQ(reader.memHandle, nullptr);
        EXPECT_EQ(drive.OpenFiles(), 0);
    }
}

} // namespace
