// The loader's file readers.
#include "Engine/AssetManager/FileLoaders.h"

#include "Engine/AssetManager/PackFile.h"
#include "Platform/OS/OS.h"

#include <climits>
#include <cstdint>
#include <cstdio>

namespace Loader {

namespace {

using Domains::DynaMem;
using Domains::MemHandle;

// Open flags of a read-only open.
constexpr int kOpenRead = 1;

// Reads a whole file, a pack file's master table or one domain's section table without blocking.
// Each reader is a stage machine: Init sets it to STANDBY, the stage is then set to OPEN, and
// Update advances at most one stage per call until it returns true. The shared step templates send
// a request or poll it and return the next stage. Failures go to the error callback, and the
// machine still runs to its end, so completion alone does not mean success: the memory handle
// shows whether data arrived.
void Report(LoadErrorCB* errorCB, LoadErrorCB::enError error)
{
    if (errorCB)
        errorCB->HandleError(error);
}

// Takes the handle by reference and clears it, so a reader's later stages and its final result see
// "no data" rather than a released block.
void DropMemory(MemHandle*& handle)
{
    if (!handle)
        return;
    handle->Unlock();
    DynaMem::Release(handle);
    handle = nullptr;
}

// The stages the three readers share, each given the reader's own stage
// values. Every step returns the reader's next stage.

template <class Stage>
Stage StepOpen(IO::MediaFile* file, const char* name, LoadErrorCB* errorCB, Stage wait, Stage ended)
{
    if (OpenForRead(file, name, IO::MEDIA_TGT_HDLOCAL, IO::MediaObject::PRIORITY_NORMAL))
        return wait;
    // The request was not accepted, so there is nothing to wait for or close and the reader goes
    // straight to its end.
    Report(errorCB, LoadErrorCB::LOADERROR_FILE_NOT_FOUND);
    return ended;
}

// Waits for the request: `self` while busy, `ready` once done; on a failure
// the error is reported, `*drop` (the block being read into) is released and
// the step goes to `failed`.
template <class Stage>
Stage StepWait(IO::MediaFile* file, Stage self, Stage ready, Stage failed, LoadErrorCB* errorCB,
               LoadErrorCB::enError error, MemHandle** drop = nullptr)
{
    switch (PollMediaFile(file))
    {
    case MediaWait::BUSY:
        return self;
    case MediaWait::READY:
        return ready;
    case MediaWait::FAILED:
        break;
    }
    // The block is released before the error is reported, so the callback already finds the reader
    // without data.
    if (drop)
        DropMemory(*drop);
    Report(errorCB, error);
    return failed;
}

// Reads `bytes` at the file's position into a new block of the volume (its
// size rounded up to 32): `wait` once the read is sent; `failed`, with the
// error reported, when there is no room for it.
template <class Stage>
Stage StepRead(IO::MediaFile* file, int64_t bytes, Domains::enVolIdx volume, Domains::MemCallbacks* callbacks,
               MemHandle*& block, LoadErrorCB* errorCB, LoadErrorCB::enError error, Stage wait, Stage failed)
{
    // The size is rounded up because the read is sent in whole units: 33 bytes become 64. A count
    // above INT_MAX gives -1 instead of being cut to an int.
    const int readSize = bytes >= 1 && bytes <= INT_MAX ? IO::MediaFile::GetReadSize(int(bytes)) : -1;
    // The comparison turns that -1, or a rounding that wrapped below the wanted size, into "no
    // room" and keeps it from Acquire.
    block = readSize >= bytes ? DynaMem::Acquire(readSize, -1, callbacks, volume) : nullptr;
    if (block)
    {
        // The read fills the block after this call returns, so the block must stay in place and
        // unreleased until StepWait sees the request end.
        file->ReadAsync(static_cast<char*>(block->Data()), readSize);
        return wait;
    }
    OSReport("Loader: no room to read %lld bytes\n", static_cast<long long>(bytes));
    Report(errorCB, error);
    return failed;
}

// Bytes of `size` bytes read as whole sectors.
int64_t WholeSectors(int size, int sectorSize)
{
    // Rounds up in 64 bits, so a size near INT_MAX does not overflow: 5000 bytes with 2048-byte
    // sectors give 7047 / 2048 = 3 sectors, or 6144 bytes. The sector size must be positive.
    return (int64_t(size) + sectorSize - 1) / sectorSize * sectorSize;
}

} // namespace

const char* LoadErrorCB::ErrorName(enError error)
{
    // Indexed by the error value, so the order must follow enError. A value added at the end also
    // needs the bound below moved.
    static const char* const kNames[] = {
        "none",
        "unknown",
        "the file cannot be opened",
        "reading the file",
        "closing the file",
        "reading the pack header",
        "no master table",
        "reading the master table",
        "no master-table entry",
        "no section table",
        "reading the section table",
        "no section entry",
    };
    return error >= 0 && error <= LOADERROR_NO_SECTION_ENTRY ? kNames[error] : "?";
}

MediaWait PollMediaFile(IO::MediaFile* file)
{
    switch (file->GetStatus())
    {
    case IO::STATUS_BUSY:
        return MediaWait::BUSY;
    case IO::STATUS_READY:
        return MediaWait::READY;
    // Any status other than busy or ready counts as a failure, so a waiting stage cannot hang on
    // an unexpected one.
    default:
        return MediaWait::FAILED;
    }
}

bool OpenForRead(IO::MediaFile* file, const char* name, IO::enMediaTarget target,
                 IO::MediaObject::enPriority priority)
{
    return file->OpenAsync(name, kOpenRead, target, priority);
}

// Blocks the calling thread, unlike the readers' stages. A request in flight is waited out before
// the close is sent, and the close is waited out too, so the file is idle on return.
void SettleMediaFile(IO::MediaFile* file)
{
    while (file->GetStatus() == IO::STATUS_BUSY)
        OSYieldThread();
    // No media data means nothing is open, as after a failed open, so no close is sent.
    if (!file->mediaData)
        return;
    file->CloseAsync();
    while (file->GetStatus() == IO::STATUS_BUSY)
        OSYieldThread();
}

// --- Whole file -----------------------------------------------------------------

void WholeFile::Init(Domains::enVolIdx volume, IO::MediaFile* file, Domains::MemCallbacks* memCallbacks,
                     LoadErrorCB* errorCallback)
{
    // The old handle is overwritten, not released, so an earlier result must be taken with
    // GetLoaded before the reader is initialised again. The file name is cleared as well and has
    // to be set afterwards.
    loadStage = STANDBY;
    loadFile = file;
    fileSize = 0;
    errorCB = errorCallback;
    fileName[0] = '\0';
    memHandle = nullptr;
    useMemVolume = volume;
    useMemCB = memCallbacks;
}

bool WholeFile::Update()
{
    using enum LoadErrorCB::enError;
    // One stage per call: with no busy wait, a file with data returns true on the eighth call and
    // an empty one on the seventh, since it skips READ_WAIT.
    switch (loadStage)
    {
    case STANDBY:
        break;
    case OPEN:
        loadStage = StepOpen(loadFile, fileName, errorCB, OPEN_WAIT, ENDED);
        break;
    case OPEN_WAIT: // a failed open leaves nothing to close
        loadStage = StepWait(loadFile, OPEN_WAIT, READ, ENDED, errorCB, LOADERROR_FILE_NOT_FOUND);
        break;
    case READ:
        // The size is asked for only now because the open has to complete first.
        fileSize = loadFile->GetSize();
        loadStage = fileSize == 0 ? CLOSE // an empty file: no data
                                  : StepRead(loadFile, fileSize, useMemVolume, useMemCB, memHandle, errorCB,
                                             LOADERROR_READING_FILE, READ_WAIT, CLOSE);
        break;
    case READ_WAIT:
        // Both outcomes lead to CLOSE because the file is open either way; a failure has already
        // dropped the block.
        loadStage = StepWait(loadFile, READ_WAIT, CLOSE, CLOSE, errorCB, LOADERROR_READING_FILE, &memHandle);
        break;
    case CLOSE:
        loadFile->CloseAsync();
        loadStage = CLOSE_WAIT;
        break;
    case CLOSE_WAIT:
        // A failed close is reported but the data is kept, so a reported error does not by itself
        // mean that nothing was loaded.
        loadStage = StepWait(loadFile, CLOSE_WAIT, ENDED, ENDED, errorCB, LOADERROR_CLOSING_FILE);
        break;
    case ENDED:
        // The handle is null here after an empty file or a failed open or read.
        if (memHandle)
            memHandle->Unlock();
        loadStage = ENDED_WAIT;
        break;
    case ENDED_WAIT:
        // The stage does not change any more, so further calls keep returning true until the
        // reader is set up again.
        return true;
    }
    return false;
}

MemHandle* WholeFile::GetLoaded(int* size)
{
    // Ownership passes to the caller, who must release the block; a second call gives null and
    // size 0. The size is the file's own, not the rounded read: a 100-byte file is read as 128
    // bytes but reported as 100.
    MemHandle* data = memHandle;
    memHandle = nullptr;
    if (size)
        *size = data ? fileSize : 0;
    return data;
}

// --- Master table -------------------------------------------------------------------

void ExtractMastST::Init(Domains::enVolIdx volume, IO::MediaFile* file, Domains::MemCallbacks* memCallbacks,
                         LoadErrorCB* errorCallback)
{
    loadStage = STANDBY;
    loadFile = file;
    errorCB = errorCallback;
    // This also wipes the pack file's name, so the name must be filled in after Init and before
    // the stage becomes OPEN.
    pfInfo = PFInfo{};
    // Stays -1 until a header has passed its check, so a failed run leaves no usable sector size.
    pfInfo.sectorSize = -1;
    useMemVolume = volume;
    useMemCB = memCallbacks;
    finfHandle = nullptr;
    memHandle = nullptr;
}

bool ExtractMastST::Update()
{
    using enum LoadErrorCB::enError;
    switch (loadStage)
    {
    case STANDBY:
        break;
    case OPEN:
        loadStage = StepOpen(loadFile, pfInfo.packfileName, errorCB, OPEN_WAIT, ENDED);
        break;
    case OPEN_WAIT:
        loadStage = StepWait(loadFile, OPEN_WAIT, READ_FILEINFO, ENDED, errorCB, LOADERROR_FILE_NOT_FOUND);
        break;
    case READ_FILEINFO:
        loadStage = StepRead(loadFile, sizeof(FileHeader), useMemVolume, useMemCB, finfHandle, errorCB,
                             LOADERROR_READING_HEADER, READ_FILEINFO_WAIT, CLOSE);
        break;
    case READ_FILEINFO_WAIT:
        loadStage = StepWait(loadFile, READ_FILEINFO_WAIT, MAKE_ROOM_FOR_TABLE, CLOSE, errorCB,
                             LOADERROR_READING_HEADER, &finfHandle);
        // Reached in the same call in which the header arrives; while the read is busy or after it
        // failed, the stage differs and the block is not touched.
        if (loadStage == MAKE_ROOM_FOR_TABLE)
        {
            const auto& header = *static_cast<const FileHeader*>(finfHandle->Data());
            // The header's values drive the seek and the size of the next read, so none of them is
            // copied before this check.
            if (!CheckFileHeader(header, loadFile->GetSize(), pfInfo.packfileName))
            {
                DropMemory(finfHandle);
                Report(errorCB, LOADERROR_READING_HEADER);
                // The file is still open, so a bad header ends through CLOSE and not directly in
                // ENDED.
                loadStage = CLOSE;
                break;
            }
            // The values are copied out so that the later stages do not depend on the header
            // block.
            pfInfo.sectorSize = header.sectorSize;
            pfInfo.tableStart = header.startSector;
            pfInfo.tableSize = header.tableSize;
            finfHandle->Unlock();
        }
        break;
    case MAKE_ROOM_FOR_TABLE: // blocks never move: there is nothing to make room for
        loadStage = MAKE_ROOM_FOR_TABLE_WAIT;
        break;
    case MAKE_ROOM_FOR_TABLE_WAIT:
        loadStage = SEEK_MST;
        break;
    case SEEK_MST:
        // CheckFileHeader placed the table inside the file, so the offset fits.
        loadFile->SeekAsync(IO::MediaFile::ORIGIN_START, pfInfo.tableStart * pfInfo.sectorSize);
        loadStage = SEEK_MST_WAIT;
        break;
    case SEEK_MST_WAIT: // the file layer closes a file whose seek failed
        // For that reason a failed seek goes to ENDED; passing through CLOSE would close the file
        // a second time.
        loadStage = StepWait(loadFile, SEEK_MST_WAIT, READ_MST, ENDED, errorCB, LOADERROR_NO_MASTER_TABLE);
        break;
    case READ_MST:
        // The table is read in whole sectors, so the block can be larger than the table; its real
        // length stays in pfInfo.tableSize.
        loadStage = StepRead(loadFile, WholeSectors(pfInfo.tableSize, pfInfo.sectorSize), useMemVolume, useMemCB,
                             memHandle, errorCB, LOADERROR_READING_MASTER_TABLE, READ_MST_WAIT, CLOSE);
        break;
    case READ_MST_WAIT:
        loadStage =
            StepWait(loadFile, READ_MST_WAIT, CLOSE, CLOSE, errorCB, LOADERROR_READING_MASTER_TABLE, &memHandle);
        break;
    case CLOSE:
        loadFile->CloseAsync();
        loadStage = CLOSE_WAIT;
        break;
    case CLOSE_WAIT:
        loadStage = StepWait(loadFile, CLOSE_WAIT, ENDED, ENDED, errorCB, LOADERROR_CLOSING_FILE);
        break;
    case ENDED:
        // Only the table's block is handled here; the header block remains held until Done.
        if (memHandle)
            memHandle->Unlock();
        loadStage = ENDED_WAIT;
        break;
    case ENDED_WAIT:
        return true;
    }
    return false;
}

void ExtractMastST::Done()
{
    // Frees the header block but leaves the master table in memHandle. After a refused or unread
    // header the handle is already null and nothing happens.
    DropMemory(finfHandle);
}

// --- Domain table -------------------------------------------------------------------

void ExtractNormST::Init(Domains::enVolIdx volume, IO::MediaFile* file, Domains::MemCallbacks* memCallbacks,
                         LoadErrorCB* errorCallback)
{
    loadStage = STANDBY;
    loadFile = file;
    errorCB = errorCallback;
    tableSize = 0;
    tableOffset = 0;
    pfInfo = PFInfo{};
    useMemVolume = volume;
    useMemCB = memCallbacks;
    memHandle = nullptr;
}

// Must follow Init, which supplies the file and the volume and would wipe these values. The offset
// is in bytes, whereas the master table's start is kept in sectors. A name too long for the buffer
// is cut short.
void ExtractNormST::Begin(const char* packfileName, int offset, int size, int sectorSize)
{
    std::snprintf(pfInfo.packfileName, sizeof pfInfo.packfileName, "%s", packfileName);
    pfInfo.sectorSize = sectorSize;
    tableOffset = offset;
    tableSize = size;
    loadStage = OPEN;
}

bool ExtractNormST::Update()
{
    using enum LoadErrorCB::enError;
    switch (loadStage)
    {
    case STANDBY:
        break;
    case OPEN:
        loadStage = StepOpen(loadFile, pfInfo.packfileName, errorCB, OPEN_WAIT, ENDED);
        break;
    case OPEN_WAIT:
        loadStage = StepWait(loadFile, OPEN_WAIT, MAKE_ROOM_FOR_TABLE, ENDED, errorCB, LOADERROR_FILE_NOT_FOUND);
        break;
    case MAKE_ROOM_FOR_TABLE: // blocks never move: there is nothing to make room for
        loadStage = MAKE_ROOM_FOR_TABLE_WAIT;
        break;
    case MAKE_ROOM_FOR_TABLE_WAIT:
        loadStage = SEEK_TABLE;
        break;
    case SEEK_TABLE:
        // The values come from the caller, so they are checked once the file is open and its size
        // is known. The sum is 64-bit so it cannot wrap. A table that ends exactly at the file's
        // end passes the range test: offset 6144 plus 2048 bytes in a file of 8192.
        if (pfInfo.sectorSize < 1 || tableOffset < 0 || tableSize < int(sizeof(TableHeader)) ||
            int64_t(tableOffset) + tableSize > loadFile->GetSize())
        {
            OSReport("Loader: pack file %s: section table (offset %d, %d bytes) outside the file's %d bytes\n",
                     pfInfo.packfileName, tableOffset, tableSize, loadFile->GetSize());
            Report(errorCB, LOADERROR_NO_SECTION_TABLE);
            // Nothing has been read yet, but the open file still has to be closed.
            loadStage = CLOSE;
            break;
        }
        loadFile->SeekAsync(IO::MediaFile::ORIGIN_START, tableOffset);
        loadStage = SEEK_TABLE_WAIT;
        break;
    case SEEK_TABLE_WAIT: // the file layer closes a file whose seek failed
        loadStage = StepWait(loadFile, SEEK_TABLE_WAIT, READ_TABLE, ENDED, errorCB, LOADERROR_NO_SECTION_TABLE);
        break;
    case READ_TABLE:
        // SEEK_TABLE has ensured a sector size of at least 1, so the rounding cannot divide by
        // zero.
        loadStage = StepRead(loadFile, WholeSectors(tableSize, pfInfo.sectorSize), useMemVolume, useMemCB,
                             memHandle, errorCB, LOADERROR_READING_SECTION_TABLE, READ_TABLE_WAIT, CLOSE);
        break;
    case READ_TABLE_WAIT:
        loadStage = StepWait(loadFile, READ_TABLE_WAIT, CLOSE, CLOSE, errorCB, LOADERROR_READING_SECTION_TABLE,
                             &memHandle);
        break;
    case CLOSE:
        loadFile->CloseAsync();
        loadStage = CLOSE_WAIT;
        break;
    case CLOSE_WAIT:
        loadStage = StepWait(loadFile, CLOSE_WAIT, ENDED, ENDED, errorCB, LOADERROR_CLOSING_FILE);
        break;
    case ENDED:
        if (memHandle)
            memHandle->Unlock();
        loadStage = ENDED_WAIT;
        break;
    case ENDED_WAIT:
        return true;
    }
    return false;
}

// --- Limits -------------------------------------------------------------------------

int64_t VolumeCapacity(Domains::enVolIdx volume)
{
    // Computed from the configured sizes and not from the live volume, so it works without a
    // manager and ignores blocks in use. An index outside the table gives 0.
    return volume >= 0 && volume < Domains::MEMVOL_IDX_NOMORE
               ? Domains::MemVolume::FreshFreeBytes(Domains::g_volumeProps[volume])
               : 0;
}

int64_t BootFilesBytes(int64_t bootIniBytes, int64_t directoryBytes)
{
    // Whole 32-byte units into blocks of whole 64-byte lines; an empty file
    // takes no block.
    const auto block = [](int64_t bytes) { return bytes > 0 ? Domains::MemVolume::BlockBytes(bytes) : 0; };
    // The two files are rounded separately because each is loaded into a block of its own.
    return block(bootIniBytes) + block(directoryBytes);
}

int64_t PackTablesBytes(int64_t masterTableBytes, int64_t domainTableBytes, int sectorSize)
{
    using Domains::MemVolume;
    // Matches how the readers size their reads: whole sectors first, then the block around them.
    // With 2048-byte sectors, a table of 2049 bytes counts as a 4096-byte read.
    const auto sectors = [&](int64_t bytes) {
        return MemVolume::BlockBytes((bytes + sectorSize - 1) / sectorSize * sectorSize);
    };
    // The header's block is part of the sum because ExtractMastST still holds it while the master
    // table is read.
    return MemVolume::BlockBytes(sizeof(FileHeader)) + sectors(masterTableBytes) + sectors(domainTableBytes);
}

} // namespace Loader
