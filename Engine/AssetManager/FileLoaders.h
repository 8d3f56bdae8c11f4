// The loader's file readers: small state machines, each advanced one stage per
// call, that drive an IO::MediaFile and never block. WholeFile reads a whole
// file into movable memory, ExtractMastST a pack file's header and master
// section table, ExtractNormST one domain section table.
//
// Every reader reports failures through its error callback and still runs to
// its end stage. It hands over data only when all of it arrived: after an
// error its buffer is released, so nothing is ever taken from a partly filled
// block.
#pragma once

#include "Engine/AssetManager/DynaMem.h"
#include "Engine/IO/MediaFile.h"

namespace Loader {

class LoadErrorCB
{
public:
    enum enError
    {
        LOADERROR_NONE = 0,
        LOADERROR_UNKNOWN = 1,
        LOADERROR_FILE_NOT_FOUND = 2,
        LOADERROR_READING_FILE = 3,
        LOADERROR_CLOSING_FILE = 4,
        LOADERROR_READING_HEADER = 5,
        LOADERROR_NO_MASTER_TABLE = 6,
        LOADERROR_READING_MASTER_TABLE = 7,
        LOADERROR_NO_MASTER_ENTRY = 8,
        LOADERROR_NO_SECTION_TABLE = 9,
        LOADERROR_READING_SECTION_TABLE = 10,
        LOADERROR_NO_SECTION_ENTRY = 11,
    };

    virtual ~LoadErrorCB() = default;
    virtual void HandleError(enError error) = 0;

    static const char* ErrorName(enError error);
};

// Keeps the last error it was told.
class DrudgeLoadErrorCB : public LoadErrorCB
{
public:
    void HandleError(enError error) override { errorStatus = error; }

    enError errorStatus = LOADERROR_NONE;
};

// How a media file's request stands, as the readers see it.
enum class MediaWait
{
    BUSY,
    READY,
    FAILED,
};
MediaWait PollMediaFile(IO::MediaFile* file);

// Starts opening a file for reading; false when the request could not even be
// sent (the name was refused or nothing serves the target).
bool OpenForRead(IO::MediaFile* file, const char* name, IO::enMediaTarget target,
                 IO::MediaObject::enPriority priority);

// Waits until the file's request is done and closes the file when it is open,
// so that nothing reads into memory that is about to go (shut-down, abort).
void SettleMediaFile(IO::MediaFile* file);

// A whole file into one block of a volume (its size rounded up to 32 bytes).
class WholeFile
{
public:
    enum enLoadStage
    {
        STANDBY = 0,
        OPEN = 1,
        OPEN_WAIT = 2,
        READ = 3,
        READ_WAIT = 4,
        CLOSE = 5,
        CLOSE_WAIT = 6,
        ENDED = 7,
        ENDED_WAIT = 8,
    };

    // STANDBY, no data. The caller then writes fileName and sets OPEN.
    void Init(Domains::enVolIdx volume, IO::MediaFile* file, Domains::MemCallbacks* memCallbacks,
              LoadErrorCB* errorCallback);
    // One stage; true once ENDED_WAIT is reached.
    bool Update();
    // Hands the data over (the loader forgets it) with the file's size in bytes;
    // null when nothing was read.
    Domains::MemHandle* GetLoaded(int* size);

    enLoadStage loadStage = STANDBY;
    IO::MediaFile* loadFile = nullptr;
    int fileSize = 0;
    LoadErrorCB* errorCB = nullptr;
    char fileName[256] = {};
    Domains::MemHandle* memHandle = nullptr;
    Domains::enVolIdx useMemVolume = Domains::MEMVOL_IDX_WORK;
    Domains::MemCallbacks* useMemCB = nullptr;
};

// What a pack file's header says.
struct PFInfo
{
    char packfileName[256];
    int sectorSize;  // bytes per sector
    int tableSize;   // bytes of the master table
    int tableStart;  // first sector of the master table
};

// A pack file's header (checked against the file's size) and its master table,
// read as whole sectors.
class ExtractMastST
{
public:
    enum enLoadStage
    {
        STANDBY = 0,
        OPEN = 1,
        OPEN_WAIT = 2,
        READ_FILEINFO = 3,
        READ_FILEINFO_WAIT = 4,
        MAKE_ROOM_FOR_TABLE = 5,
        MAKE_ROOM_FOR_TABLE_WAIT = 6,
        SEEK_MST = 7,
        SEEK_MST_WAIT = 8,
        READ_MST = 9,
        READ_MST_WAIT = 10,
        CLOSE = 11,
        CLOSE_WAIT = 12,
        ENDED = 13,
        ENDED_WAIT = 14,
    };

    // The caller then writes pfInfo.packfileName and sets OPEN.
    void Init(Domains::enVolIdx volume, IO::MediaFile* file, Domains::MemCallbacks* memCallbacks,
              LoadErrorCB* errorCallback);
    bool Update();
    // Releases the header buffer; the master table stays in memHandle.
    void Done();

    enLoadStage loadStage = STANDBY;
    IO::MediaFile* loadFile = nullptr;
    LoadErrorCB* errorCB = nullptr;
    PFInfo pfInfo = {};
    Domains::enVolIdx useMemVolume = Domains::MEMVOL_IDX_TRACK;
    Domains::MemCallbacks* useMemCB = nullptr;
    Domains::MemHandle* finfHandle = nullptr; // the 2,048-byte header
    Domains::MemHandle* memHandle = nullptr;  // the master table
};

// One domain section table of a pack file.
class ExtractNormST
{
public:
    enum enLoadStage
    {
        STANDBY = 0,
        OPEN = 1,
        OPEN_WAIT = 2,
        MAKE_ROOM_FOR_TABLE = 3,
        MAKE_ROOM_FOR_TABLE_WAIT = 4,
        SEEK_TABLE = 5,
        SEEK_TABLE_WAIT = 6,
        READ_TABLE = 7,
        READ_TABLE_WAIT = 8,
        CLOSE = 9,
        CLOSE_WAIT = 10,
        ENDED = 11,
        ENDED_WAIT = 12,
    };

    void Init(Domains::enVolIdx volume, IO::MediaFile* file, Domains::MemCallbacks* memCallbacks,
              LoadErrorCB* errorCallback);
    // The table of `size` bytes at byte `offset` of the pack file; stage OPEN.
    void Begin(const char* packfileName, int offset, int size, int sectorSize);
    bool Update();

    enLoadStage loadStage = STANDBY;
    IO::MediaFile* loadFile = nullptr;
    LoadErrorCB* errorCB = nullptr;
    int tableSize = 0;
    int tableOffset = 0; // bytes from the start of the pack file
    PFInfo pfInfo = {};
    Domains::enVolIdx useMemVolume = Domains::MEMVOL_IDX_TRACK;
    Domains::MemCallbacks* useMemCB = nullptr;
    Domains::MemHandle* memHandle = nullptr;
};

// --- What the readers can read, for the tools that write game roots -------------
//
// Every file goes into a block of a volume of its own, and the boot files and a
// pack's tables are all in their volumes at once (boot.ini's block is given
// back before the directory is read, but a freed block is not joined to the
// free space after it until a later frame).

// The bytes a volume can give at most (a new one, nothing in it).
int64_t VolumeCapacity(Domains::enVolIdx volume);
// Work-volume bytes that reading boot.ini and the domain directory takes.
int64_t BootFilesBytes(int64_t bootIniBytes, int64_t directoryBytes);
// Track-volume bytes that reading one domain of a pack takes: the pack's
// header, its master table and the domain's section table, the tables read in
// whole sectors.
int64_t PackTablesBytes(int64_t masterTableBytes, int64_t domainTableBytes, int sectorSize);

} // namespace Loader
