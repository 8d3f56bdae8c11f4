// Movies as files in memory: each loaded movie blob's movie bytes are
// registered with the file opener under the movie's name, and the player opens
// them from there; nothing is read from disc by the player.
#pragma once

#include "Engine/Scaleform/ScaleformHeapObject.h"
#include "Engine/Util/PoolList.h"
#include "Platform/SWF/GFx.h"

namespace Scaleform {

// A file over bytes that stay where they are (inside a loaded blob). The
// position and the length are in bytes; the first `headerSize` bytes are a
// header that does not count towards validity.
class GSFMemoryFile : public GFile, public ScaleformHeapObject
{
public:
    // A file named `name` (copied) over `size` bytes at `data`, at position 0.
    GSFMemoryFile(const char* name, const uint8_t* data, int size, int headerSize = 0);
    ~GSFMemoryFile() override;

    const char* GetFilePath() override { return filename; }
    bool IsValid() override { return valid; }
    bool IsWritable() override { return false; }
    int Tell() override { return fileIndex; }
    int64_t LTell() override { return fileIndex; }
    int GetLength() override { return fileSize; }
    int64_t LGetLength() override { return fileSize; }
    int GetErrorCode() override { return 0; }
    int Write(const uint8_t*, int) override { return 0; }
    int Read(uint8_t* buffer, int count) override;
    int SkipBytes(int count) override;
    int BytesAvailable() override { return fileSize - fileIndex; }
    bool Flush() override { return true; }
    // origin 0: from the start, 1: from the position, 2: back from the end;
    // the position stays within 0 and the length.
    int Seek(int offset, int origin) override;
    int64_t LSeek(int64_t offset, int origin) override;
    bool ChangeSize(int newSize) override;
    int CopyFromStream(GFile*, int) override { return 0; }
    int Close() override;

    // Valid when asked so, the file has memory and its header is shorter than it.
    void setValid(bool v);

    char* filename = nullptr; // own copy, from the global heap
    const uint8_t* filemem = nullptr;
    int fileIndex = 0;
    int fileSize = 0;
    int headerSize = 0;
    bool valid = false;
};

// The player's file opener over the registered memory files: a url is looked
// up by its part after the last "/"; of two files of one name the first
// registered wins.
class FileOpener : public GFxFileOpener, public ScaleformHeapObject
{
public:
    static constexpr int kMaxFiles = 96;

    FileOpener();
    ~FileOpener() override;

    // Registers `file` (the opener keeps a reference); false, reported once,
    // when all 96 places are taken (the file is not registered).
    bool AddMemFile(GSFMemoryFile* file);
    // Releases and forgets the first file named as `path`'s last component.
    void RemoveFile(const char* path);
    // A new file over the same bytes as the registered one (the caller owns
    // it), at position 0; null when none is registered under the name.
    GFile* OpenFile(const char* url, int flags, int mode) override;
    int64_t GetFileModifyTime(const char*) override { return 0; }

    int Count() { return fileList.Size(); }

    Util::PoolList<GSFMemoryFile*> fileList;
    Util::PoolList<GSFMemoryFile*>::Node* nodes = nullptr;
    bool mSpam = false;
    bool reportedFull = false;

private:
    GSFMemoryFile* Find(const char* path, Util::PoolList<GSFMemoryFile*>::Iterator* where);
};

} // namespace Scaleform
