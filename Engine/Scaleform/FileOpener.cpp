// Movies as files in memory.
#include "Engine/Scaleform/FileOpener.h"

#include "Engine/Memory/Allocators.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Scaleform {

namespace {

// The part of a path after its last "/".
const char* MemoryFileName(const char* path)
{
    // "ui/hud.gfx" gives "hud.gfx"; a path without a slash comes back whole, and the result points
    // into `path` itself.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

GSFMemoryFile::GSFMemoryFile(const char* name, const uint8_t* data, int size, int header)
    : filemem(data), fileSize(size), headerSize(header)
{
    const size_t length = std::strlen(name) + 1;
    // When this allocation fails the name stays null, and Find passes over such a file.
    filename = static_cast<char*>(Memory::AllocGlobalHeap(length, Memory::GlobalHeap, eMemMgrTag_Scaleform));
    if (filename)
        std::memcpy(filename, name, length);
    setValid(true);
}

GSFMemoryFile::~GSFMemoryFile()
{
    Memory::FreeGlobalHeap(filename, Memory::GlobalHeap);
}

void GSFMemoryFile::setValid(bool v)
{
    // The header must be strictly shorter: 8 bytes with an 8-byte header are invalid, 9 are valid.
    valid = v && filemem != nullptr && headerSize < fileSize;
}

int GSFMemoryFile::Read(uint8_t* buffer, int count)
{
    const int left = fileSize - fileIndex;
    // At position 90 of 100, a request for 20 copies 10 and the next one returns 0. The lower
    // bound keeps a negative count from reaching memcpy as a huge size.
    const int n = std::max(0, std::min(count, left));
    if (n > 0)
        std::memcpy(buffer, filemem + fileIndex, size_t(n));
    fileIndex += n;
    return n;
}

int GSFMemoryFile::SkipBytes(int count)
{
    const int skipped = std::min(count, fileSize - fileIndex);
    fileIndex += count;
    return skipped;
}

int GSFMemoryFile::Seek(int offset, int origin)
{
    switch (origin)
    {
    case Seek_Set:
        fileIndex = std::min(offset, fileSize);
        break;
    case Seek_Cur:
        // In 64 bits: a large offset must not wrap the position.
        fileIndex = int(std::min<int64_t>(int64_t(fileIndex) + offset, fileSize));
        break;
    case Seek_End:
        fileIndex = offset < fileSize ? fileSize - offset : 0;
        break;
    default:
        break;
    }
    // The cases above may leave a negative position: from 10, moving by -30 gives -20, which
    // becomes 0 here.
    fileIndex = std::max(fileIndex, 0);
    return fileIndex;
}

int64_t GSFMemoryFile::LSeek(int64_t offset, int origin)
{
    return Seek(int(uint32_t(uint64_t(offset))), origin);
}

bool GSFMemoryFile::ChangeSize(int newSize)
{
    if (newSize < 0)
        return false;
    fileSize = newSize;
    // Shrinking pulls the position back with the end: at 80, a new size of 50 leaves it at 50.
    fileIndex = std::min(fileIndex, newSize);
    return true;
}

int GSFMemoryFile::Close()
{
    // Only the flag drops; the name, bytes and position stay until destruction.
    valid = false;
    return 0;
}

FileOpener::FileOpener()
{
    nodes = Memory::NewArray<Util::PoolList<GSFMemoryFile*>::Node>(Memory::GlobalHeap, eMemMgrTag_Scaleform,
                                                                   kMaxFiles);
    // Without the node array the pool has no places, so every AddMemFile fails.
    fileList.SetPool(nodes, nodes ? kMaxFiles : 0);
}

FileOpener::~FileOpener()
{
    for (GSFMemoryFile* file : fileList)
        file->Release();
    // The list's nodes live in the array freed next, so the list is emptied first.
    fileList.Clear();
    Memory::DeleteArray(Memory::GlobalHeap, nodes, kMaxFiles);
}

bool FileOpener::AddMemFile(GSFMemoryFile* file)
{
    GSFMemoryFile** slot = fileList.PushBack();
    if (!slot)
    {
        if (!reportedFull)
            OSReport("Scaleform: the file opener holds %d movies already; \"%s\" and later ones are not registered\n",
                     kMaxFiles, OSQuoted(file->GetFilePath() ? file->GetFilePath() : "").c_str());
        reportedFull = true;
        return false;
    }
    // This reference is given back by RemoveFile or the destructor.
    file->AddRef();
    *slot = file;
    return true;
}

GSFMemoryFile* FileOpener::Find(const char* path, Util::PoolList<GSFMemoryFile*>::Iterator* where)
{
    // Only the searched path is cut; stored names are compared whole and by case, so a file
    // registered as "ui/hud.gfx" is never found.
    const char* name = MemoryFileName(path);
    for (auto it = fileList.Begin(); it != fileList.End(); ++it)
    {
        if ((*it)->filename && std::strcmp((*it)->filename, name) == 0)
        {
            if (where)
                *where = it;
            return *it;
        }
    }
    return nullptr;
}

void FileOpener::RemoveFile(const char* path)
{
    auto it = fileList.End();
    if (GSFMemoryFile* file = Find(path, &it))
    {
        // The entry goes before the reference, so the list never holds a pointer to a file already
        // destroyed.
        fileList.Erase(it);
        file->Release();
    }
}

GFile* FileOpener::OpenFile(const char* url, int, int)
{
    const GSFMemoryFile* file = Find(url, nullptr);
    if (!file)
        return nullptr;
    // Each opening gets its own position and name copy but shares the bytes, which must outlive
    // it.
    return new GSFMemoryFile(file->filename, file->filemem, file->fileSize, file->headerSize);
}

} // namespace Scaleform
