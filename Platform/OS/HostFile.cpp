// Opening and reading host data files: regular files only, never a blocking open.
#include "Platform/OS/HostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Host {

namespace {

// Opens host files for reading and names the reason when it cannot. OpenReadableFile checks the
// path by name, opens it without waiting, then checks the descriptor again, because the name may
// have changed in between; FailureOfStat judges both looks and FailureOfError translates errno.
// ReadWholeFile builds on it and holds the limit against the bytes it really reads. The caller of
// OpenReadableFile owns the descriptor, while ReadWholeFile closes its own.
FileFailure FailureOfError(int error)
{
    switch (error)
    {
    case ENOENT:
    // A part of the path that is not a directory means the file cannot be there either.
    case ENOTDIR:
        return FileFailure::NOT_FOUND;
    case EACCES:
    case EPERM:
        return FileFailure::PERMISSION_DENIED;
    case EISDIR:
        return FileFailure::DIRECTORY;
    case EFBIG:
    case EOVERFLOW:
        return FileFailure::TOO_LARGE;
    default:
        return FileFailure::OTHER;
    }
}

// NONE for a regular file of at most maxBytes; else what is wrong with it.
FileFailure FailureOfStat(const struct stat& info, uint64_t maxBytes)
{
    switch (info.st_mode & S_IFMT)
    {
    case S_IFREG:
        // A file of exactly maxBytes is accepted.
        return static_cast<uint64_t>(info.st_size) > maxBytes ? FileFailure::TOO_LARGE : FileFailure::NONE;
    case S_IFDIR:
        return FileFailure::DIRECTORY;
    case S_IFIFO:
        return FileFailure::FIFO;
    case S_IFCHR:
        return FileFailure::CHARACTER_DEVICE;
    case S_IFBLK:
        return FileFailure::BLOCK_DEVICE;
    case S_IFSOCK:
        return FileFailure::SOCKET;
    default:
        return FileFailure::OTHER;
    }
}

} // namespace

const char* FileFailureText(FileFailure failure)
{
    // There is no default case, so a compiler can warn when a new failure has no text.
    switch (failure)
    {
    case FileFailure::NONE: return "no failure";
    case FileFailure::NOT_FOUND: return "file not found";
    case FileFailure::PERMISSION_DENIED: return "permission denied";
    case FileFailure::DIRECTORY: return "not a regular file (a directory)";
    case FileFailure::FIFO: return "not a regular file (a FIFO)";
    case FileFailure::CHARACTER_DEVICE: return "not a regular file (a character device)";
    case FileFailure::BLOCK_DEVICE: return "not a regular file (a block device)";
    case FileFailure::SOCKET: return "not a regular file (a socket)";
    case FileFailure::TOO_LARGE: return "the file is too large";
    case FileFailure::OTHER: break;
    }
    return "the file cannot be opened";
}

ReadableFile OpenReadableFile(const char* path, uint64_t maxBytes)
{
    ReadableFile file;
    struct stat info;
    // Looked at before it is opened: opening a device can have effects of its own.
    if (!path || ::stat(path, &info) != 0)
    {
        // A null path never reaches stat, so errno would say nothing about it.
        file.failure = path ? FailureOfError(errno) : FileFailure::NOT_FOUND;
        return file;
    }
    if ((file.failure = FailureOfStat(info, maxBytes)) != FileFailure::NONE)
        return file;
    // Without waiting: the name may have been replaced by a FIFO meanwhile.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        file.failure = FailureOfError(errno);
        return file;
    }
    // This asks the opened file, not the name, and refreshes info, so the size returned below
    // belongs to the descriptor.
    if (::fstat(fd, &info) != 0)
        file.failure = FailureOfError(errno);
    else
        file.failure = FailureOfStat(info, maxBytes);
    // A regular file's reads block as they always do.
    const int flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the status flags as a whole, hence the read of them first and the removal
    // of one bit.
    if (file.failure == FileFailure::NONE && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        file.failure = FailureOfError(errno);
    if (file.failure != FileFailure::NONE)
    {
        ::close(fd);
        return file;
    }
    // Set only here, so fd stays -1 on every failure.
    file.fd = fd;
    file.size = static_cast<uint64_t>(info.st_size);
    return file;
}

FileFailure ReadWholeFile(const char* path, uint64_t maxBytes, std::string& out)
{
    out.clear();
    const ReadableFile file = OpenReadableFile(path, maxBytes);
    if (file.fd < 0)
        return file.failure;
    FileFailure failure = FileFailure::NONE;
    char chunk[16384];
    for (;;)
    {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            failure = FailureOfError(errno);
            break;
        }
        if (n == 0)
            break;
        // Tested before the append, so out never grows past the limit. With maxBytes 20000, a file
        // that claims 0 bytes but holds 20001 passes the open and is refused here.
        if (out.size() + static_cast<uint64_t>(n) > maxBytes)
        {
            failure = FileFailure::TOO_LARGE;
            break;
        }
        out.append(chunk, static_cast<size_t>(n));
    }
    ::close(file.fd);
    // A failure leaves no partial content behind.
    if (failure != FileFailure::NONE)
        out.clear();
    return failure;
}

} // namespace Host
