// Flash files on the host: the scratch directory and POSIX files in it.
#include "Platform/NAND/NAND.h"

#include "Platform/OS/OS.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr char kScratchPrefix[] = "/tmp/";

// The run's private directory; removed at exit by the process that made it
// (a forked child leaves its parent's directory alone).
class ScratchDir
{
public:
    const char* Get()
    {
        std::call_once(once_, [this] { Make(); });
        return path_.empty() ? nullptr : path_.c_str();
    }

    ~ScratchDir()
    {
        if (path_.empty() || getpid() != owner_)
            return;
        if (DIR* dir = opendir(path_.c_str()))
        {
            while (const dirent* entry = readdir(dir))
            {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    unlinkat(dirfd(dir), entry->d_name, 0);
            }
            closedir(dir);
        }
        rmdir(path_.c_str());
    }

private:
    static bool UsableBase(const char* base)
    {
        struct stat info;
        return base && base[0] == '/' && stat(base, &info) == 0 && S_ISDIR(info.st_mode);
    }

    void Make()
    {
        const char* base = std::getenv("XDG_RUNTIME_DIR");
        if (!UsableBase(base))
            base = std::getenv("TMPDIR");
        if (!UsableBase(base))
            base = "/tmp";
        std::string pattern = std::string(base) + "/qx-flash-XXXXXX";
        // mkdtemp makes the directory with mode 0700 under a fresh name.
        if (!mkdtemp(pattern.data()))
        {
            OSReport("NAND: cannot make the flash scratch directory under %s: %s\n", base, std::strerror(errno));
            return;
        }
        path_ = pattern;
        owner_ = getpid();
    }

    std::once_flag once_;
    std::string path_;
    pid_t owner_ = 0;
};

ScratchDir s_scratch;

// The host path of a flash path, or empty when the flash path is not a
// "/tmp/NAME" this layer keeps.
std::string HostPath(const char* path)
{
    if (!path || std::strncmp(path, kScratchPrefix, sizeof kScratchPrefix - 1) != 0)
        return {};
    const char* name = path + sizeof kScratchPrefix - 1;
    if (!*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return {};
    const char* dir = s_scratch.Get();
    return dir ? std::string(dir) + "/" + name : std::string();
}

mode_t HostMode(uint8_t permission)
{
    mode_t mode = 0;
    if (permission & NAND_PERM_OWNER_READ)
        mode |= S_IRUSR;
    if (permission & NAND_PERM_OWNER_WRITE)
        mode |= S_IWUSR;
    if (permission & NAND_PERM_GROUP_READ)
        mode |= S_IRGRP;
    if (permission & NAND_PERM_GROUP_WRITE)
        mode |= S_IWGRP;
    if (permission & NAND_PERM_OTHER_READ)
        mode |= S_IROTH;
    if (permission & NAND_PERM_OTHER_WRITE)
        mode |= S_IWOTH;
    return mode;
}

int32_t ResultOf(int error)
{
    switch (error)
    {
    case EEXIST:
        return NAND_RESULT_EXISTS;
    case ENOENT:
        return NAND_RESULT_NOEXISTS;
    case EACCES:
    case EPERM:
    case ELOOP:
        return NAND_RESULT_ACCESS;
    default:
        return NAND_RESULT_FATAL_ERROR;
    }
}

} // namespace

const char* NANDHostScratchDir()
{
    return s_scratch.Get();
}

int32_t NANDCreate(const char* path, uint8_t permission, uint8_t)
{
    const std::string host = HostPath(path);
    if (host.empty())
        return NAND_RESULT_NOEXISTS;
    const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, HostMode(permission));
    if (fd < 0)
        return ResultOf(errno);
    close(fd);
    return NAND_RESULT_OK;
}

int32_t NANDOpen(const char* path, NANDFileInfo* info, uint8_t access)
{
    info->hostFile = -1;
    const std::string host = HostPath(path);
    if (host.empty())
        return NAND_RESULT_NOEXISTS;
    int flags;
    switch (access)
    {
    case NAND_ACCESS_READ:
        flags = O_RDONLY;
        break;
    case NAND_ACCESS_WRITE:
        flags = O_WRONLY;
        break;
    case NAND_ACCESS_RW:
        flags = O_RDWR;
        break;
    default:
        return NAND_RESULT_ACCESS;
    }
    const int fd = open(host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ResultOf(errno);
    info->hostFile = fd;
    return NAND_RESULT_OK;
}

int32_t NANDClose(NANDFileInfo* info)
{
    if (info->hostFile < 0)
        return NAND_RESULT_ACCESS;
    const int rc = close(static_cast<int>(info->hostFile));
    info->hostFile = -1;
    return rc == 0 ? NAND_RESULT_OK : NAND_RESULT_FATAL_ERROR;
}

namespace {

// read or write until length bytes have moved or the file ends.
template <class Transfer>
int32_t TransferAll(NANDFileInfo* info, uint32_t length, Transfer transfer)
{
    if (info->hostFile < 0)
        return NAND_RESULT_ACCESS;
    if (length > INT32_MAX)
        return NAND_RESULT_ACCESS;
    uint32_t done = 0;
    while (done < length)
    {
        const ssize_t n = transfer(static_cast<int>(info->hostFile), done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ResultOf(errno);
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

} // namespace

int32_t NANDRead(NANDFileInfo* info, void* buffer, uint32_t length)
{
    char* out = static_cast<char*>(buffer);
    return TransferAll(info, length,
                       [out](int fd, uint32_t at, uint32_t n) { return read(fd, out + at, n); });
}

int32_t NANDWrite(NANDFileInfo* info, const void* buffer, uint32_t length)
{
    const char* in = static_cast<const char*>(buffer);
    return TransferAll(info, length,
                       [in](int fd, uint32_t at, uint32_t n) { return write(fd, in + at, n); });
}

int32_t NANDSeek(NANDFileInfo* info, int32_t offset, int32_t whence)
{
    if (info->hostFile < 0)
        return NAND_RESULT_ACCESS;
    int hostWhence;
    switch (whence)
    {
    case NAND_SEEK_SET:
        hostWhence = SEEK_SET;
        break;
    case NAND_SEEK_CUR:
        hostWhence = SEEK_CUR;
        break;
    case NAND_SEEK_END:
        hostWhence = SEEK_END;
        break;
    default:
        return NAND_RESULT_ACCESS;
    }
    const off_t position = lseek(static_cast<int>(info->hostFile), offset, hostWhence);
    if (position < 0)
        return ResultOf(errno);
    return position > INT32_MAX ? NAND_RESULT_ACCESS : static_cast<int32_t>(position);
}
