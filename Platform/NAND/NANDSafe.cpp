// Safe writes (a copy renamed over the file when done), the free-space check and
// the home directory's use of space.
#include "Platform/NAND/NAND.h"

#include "Platform/NAND/NANDHost.h"
#include "Platform/OS/OS.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// One safe write in progress: the file it replaces and its copy.
struct SafeWrite
{
    // Marks a taken slot. ClaimSafeWrite sets it and ReleaseSafeWrite resets the whole slot, both
    // under s_safeLock.
    bool used = false;
    // Only a write in the home directory counts against the quota.
    bool home = false;
    std::string target;
    std::string copy;
    std::string dir;
    // The plain file name, which the quota check leaves out of the usage because the copy will
    // replace that file.
    std::string name;
    int dirLock = -1; // the directory, locked shared while the copy exists
};

// As many as the console lets a program keep open at once.
constexpr int kSafeWriteCount = 8;

// Guards the table below. It is held just to read or change a slot, never during disk work.
std::mutex s_safeLock;
SafeWrite s_safeWrites[kSafeWriteCount];

// Takes the first free slot and returns its index, which becomes info->safeWrite. On success the
// slot owns dirLock; on -1 (all slots taken) the caller still has to close it.
int ClaimSafeWrite(const NANDHost::HostPath& host, const std::string& copy, int dirLock)
{
    std::lock_guard<std::mutex> guard(s_safeLock);
    for (int i = 0; i < kSafeWriteCount; ++i)
    {
        if (!s_safeWrites[i].used)
        {
            s_safeWrites[i] = {true, host.home, host.path, copy, host.dir, host.name, dirLock};
            return i;
        }
    }
    return -1;
}

// The safe write of info, released; false when info is not one.
bool ReleaseSafeWrite(NANDFileInfo* info, SafeWrite& out)
{
    if (!info || info->hostFile < 0 || info->safeWrite < 0 || info->safeWrite >= kSafeWriteCount)
        return false;
    std::lock_guard<std::mutex> guard(s_safeLock);
    SafeWrite& write = s_safeWrites[info->safeWrite];
    if (!write.used)
        return false;
    // The slot is copied out and freed in one step under the lock, so of two callers ending the
    // same write only one gets it and does the disk work.
    out = write;
    write = SafeWrite();
    return true;
}

// Copies file `from` to `to` through the buffer, up to `limit` bytes.
int32_t CopyFile(int from, int to, char* buffer, uint32_t length, uint32_t limit)
{
    // With limit 10000 and length 4096 the reads ask for 4096, 4096 and 1808 bytes, then left is 0
    // and the copy ends as a success. A shorter file ends it earlier, at read's 0.
    for (uint32_t left = limit;;)
    {
        const ssize_t n = left ? read(from, buffer, std::min(length, left)) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return NANDHost::ResultOf(errno);
        if (n == 0)
            return NAND_RESULT_OK;
        // write may take fewer bytes than asked, so the rest of the chunk is offered again until
        // all n are out.
        for (ssize_t done = 0; done < n;)
        {
            const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return NANDHost::ResultOf(errno);
            done += w;
        }
        left -= static_cast<uint32_t>(n);
    }
}

// Flushes a directory's entries (a rename in it) to the disk.
bool SyncDirectory(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

} // namespace

namespace NANDHost {

std::string SealedName(const std::string& copy)
{
    const size_t slash = copy.rfind('/');
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    // Only the prefix of the last component changes: "/s/.qxsafe-a-Ab12Cd" becomes
    // "/s/.qxdone-a-Ab12Cd". The name must start with kSafeCopyPrefix, as this is not checked; the
    // -1 drops the array's terminating zero.
    return copy.substr(0, at) + kSealedCopyPrefix + copy.substr(at + sizeof kSafeCopyPrefix - 1);
}

int LockDirectory(const std::string& dir, int operation)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc;
    while ((rc = flock(fd, operation)) != 0 && errno == EINTR)
    {
    }
    if (rc == 0)
        return fd;
    // close may change errno, and callers read the reason of the failed lock from it.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

Usage HomeUsage(const std::string& leaveOut)
{
    Usage usage;
    DIR* listing = opendir(SaveDir().c_str());
    if (!listing)
        return usage;
    while (const dirent* entry = readdir(listing))
    {
        // The dot test skips "." and ".." and also the copies of safe writes, as both of their
        // prefixes begin with a dot.
        if (entry->d_name[0] == '.' || leaveOut == entry->d_name)
            continue;
        struct stat info;
        // Links are not followed, so a symbolic link counts as neither file nor blocks, like a
        // directory.
        if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Each file is rounded up by itself: two files of one byte use two blocks.
        usage.blocks += BlocksOf(static_cast<uint64_t>(info.st_size));
        usage.files += 1;
    }
    closedir(listing);
    return usage;
}

int32_t CheckSafeWriteQuota(const NANDFileInfo* info, uint32_t length)
{
    const uint32_t quota = QuotaBlocks();
    // Without a block quota, or for a file that is not a safe write, there is nothing to hold the
    // write against.
    if (!quota || !info || info->hostFile < 0 || info->safeWrite < 0 || info->safeWrite >= kSafeWriteCount)
        return NAND_RESULT_OK;
    std::string name;
    {
        std::lock_guard<std::mutex> guard(s_safeLock);
        const SafeWrite& write = s_safeWrites[info->safeWrite];
        if (!write.used || !write.home)
            return NAND_RESULT_OK;
        // The name is copied so that the directory is listed after the lock is released.
        name = write.name;
    }
    const int fd = static_cast<int>(info->hostFile);
    struct stat st;
    // A seek by 0 from the current position only reads the position.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || fstat(fd, &st) != 0)
        return ResultOf(errno);
    // The file's size after the write: 100 bytes with 50 written at 90 gives 140, with 50 written
    // at 0 it stays 100. The 64-bit sum cannot wrap as a 32-bit one could.
    const uint64_t size = std::max<uint64_t>(static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(at) + length);
    return HomeUsage(name).blocks + BlocksOf(size) > quota ? NAND_RESULT_MAXBLOCKS : NAND_RESULT_OK;
}

} // namespace NANDHost

// Lack of space is not an error here: the result is NAND_RESULT_OK and the bits of *answer say
// which limits the request would pass.
int32_t NANDCheck(uint32_t blocks, uint32_t files, uint32_t* answer)
{
    if (const int32_t fault = NANDHost::TakeFault(NAND_OP_CHECK, false))
        return fault;
    if (!answer)
        return NAND_RESULT_INVALID;
    *answer = 0;
    const uint32_t quotaBlocks = NANDHost::QuotaBlocks();
    const uint32_t quotaFiles = NANDHost::QuotaFiles();
    if (quotaBlocks || quotaFiles)
    {
        const NANDHost::Usage usage = NANDHost::HomeUsage({});
        // A request that fills the quota exactly still fits.
        if (quotaBlocks && usage.blocks + blocks > quotaBlocks)
            *answer |= NAND_CHECK_HOME_BLOCKS;
        if (quotaFiles && usage.files + files > quotaFiles)
            *answer |= NAND_CHECK_HOME_FILES;
    }
    // The host disk under the save directory (or its nearest existing parent).
    std::string dir = NANDHost::SaveDir();
    struct statvfs disk;
    while (!dir.empty() && statvfs(dir.c_str(), &disk) != 0)
        dir.resize(dir.find_last_of('/') == 0 ? 1 : dir.find_last_of('/'));
    if (!dir.empty())
    {
        // f_bavail counts units of f_frsize bytes, so it is turned into bytes, in 64 bits, before
        // the division into flash blocks.
        const uint64_t freeBlocks = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize / NAND_BLOCK_SIZE;
        if (freeBlocks < blocks)
            *answer |= NAND_CHECK_SYSTEM_BLOCKS;
        // File systems without a fixed number of files report none at all.
        if (disk.f_files != 0 && disk.f_favail < files)
            *answer |= NAND_CHECK_SYSTEM_FILES;
    }
    return NAND_RESULT_OK;
}

int32_t NANDSimpleSafeOpen(const char* path, NANDFileInfo* info, uint8_t access, void* buffer, uint32_t length,
                           uint32_t copyLimit)
{
    if (!info)
        return NAND_RESULT_INVALID;
    // Set before anything can fail, so that after a failed open ReleaseSafeWrite refuses this
    // info.
    info->hostFile = -1;
    info->safeWrite = -1;
    if (const int32_t fault = NANDHost::TakeFault(NAND_OP_SAFE_OPEN, false))
        return fault;
    if (access != NAND_ACCESS_WRITE && access != NAND_ACCESS_RW)
        return NAND_RESULT_ACCESS;
    NANDHost::HostPath host;
    if (!NANDHost::Resolve(path, host))
        return NAND_RESULT_NOEXISTS;
    // The file must exist already, since a safe write only replaces. O_NOFOLLOW makes the open
    // fail when the name itself is a symbolic link.
    const int original = open(host.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (original < 0)
        return NANDHost::ResultOf(errno);
    struct stat st;
    if (fstat(original, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(original);
        return NAND_RESULT_ACCESS;
    }

    // Another run that starts now cleans only copies whose writers are gone:
    // while this copy exists the directory is locked shared.
    const int dirLock = NANDHost::LockDirectory(host.dir, LOCK_SH);
    // The copy lies in the file's own directory because rename cannot cross file systems. mkostemp
    // writes its six characters over the X's in place, so afterwards copy holds the real name.
    std::string copy = host.dir + "/" + NANDHost::kSafeCopyPrefix + host.name + "-XXXXXX";
    const int fd = dirLock >= 0 ? mkostemp(copy.data(), O_CLOEXEC) : -1;
    if (fd < 0)
    {
        // Saved first, as the report and the closes below may change errno. It comes from
        // LockDirectory when the lock failed, else from mkostemp.
        const int error = errno;
        if (host.home && NANDHost::IsDirectoryFault(error))
            NANDHost::ReportUnwritable(host.dir, error);
        const int32_t result = NANDHost::ResultOf(error);
        if (dirLock >= 0)
            close(dirLock);
        close(original);
        return result;
    }
    char local[4096];
    char* chunk = buffer && length ? static_cast<char*>(buffer) : local;
    // mkostemp creates the copy with mode 0600; without this the replaced file would lose its own
    // permissions.
    int32_t result = fchmod(fd, st.st_mode & 0777) == 0 ? NAND_RESULT_OK : NANDHost::ResultOf(errno);
    if (result == NAND_RESULT_OK)
        result = CopyFile(original, fd, chunk, chunk == local ? sizeof local : length, copyLimit);
    close(original);
    // Copying leaves the position at the end, while the program expects an opened file to start at
    // 0.
    if (result == NAND_RESULT_OK && lseek(fd, 0, SEEK_SET) != 0)
        result = NAND_RESULT_FATAL_ERROR;
    // The slot is claimed last, so the table only holds copies that are complete and ready to use.
    const int slot = result == NAND_RESULT_OK ? ClaimSafeWrite(host, copy, dirLock) : -1;
    if (result == NAND_RESULT_OK && slot < 0)
        result = NAND_RESULT_MAXFD;
    if (result != NAND_RESULT_OK)
    {
        close(fd);
        // The copy goes before the lock does, so no cleaning run can meet it unlocked.
        unlink(copy.c_str());
        close(dirLock);
        return result;
    }
    info->hostFile = fd;
    info->safeWrite = slot;
    return NAND_RESULT_OK;
}

int32_t NANDSimpleSafeClose(NANDFileInfo* info)
{
    // An injected fault returns before the release, so the write stays open and can still be
    // closed or cancelled.
    if (const int32_t fault = NANDHost::TakeFault(NAND_OP_SAFE_CLOSE, false))
        return fault;
    SafeWrite write;
    if (!ReleaseSafeWrite(info, write))
        return NAND_RESULT_INVALID;
    const int fd = static_cast<int>(info->hostFile);
    info->hostFile = -1;
    info->safeWrite = -1;
    // The copy's data reach the disk before its name replaces the file's, and
    // the rename reaches it before the write counts as done. On the way the
    // copy takes its sealed name: a run stopped before the last rename leaves
    // a copy that the next run knows to be whole (NANDInit).
    int32_t result = fsync(fd) == 0 ? NAND_RESULT_OK : NANDHost::ResultOf(errno);
    // The descriptor is closed even after a failed fsync, and the first error is the one kept.
    if (close(fd) != 0 && result == NAND_RESULT_OK)
        result = NANDHost::ResultOf(errno);
    const std::string sealed = NANDHost::SealedName(write.copy);
    if (result == NAND_RESULT_OK && rename(write.copy.c_str(), sealed.c_str()) != 0)
        result = NANDHost::ResultOf(errno);
    if (result == NAND_RESULT_OK && rename(sealed.c_str(), write.target.c_str()) != 0)
    {
        result = NANDHost::ResultOf(errno);
        unlink(sealed.c_str());
    }
    if (result != NAND_RESULT_OK)
    {
        // The old file is untouched on this path. If the copy had already taken its sealed name,
        // this unlink finds nothing, as the sealed one was removed above.
        unlink(write.copy.c_str());
        close(write.dirLock);
        return result;
    }
    // The new file is already in place, so a failed flush is reported but the close still
    // succeeds.
    if (!SyncDirectory(write.dir))
        OSReport("NAND: cannot flush the directory %s: %s\n", write.dir.c_str(), std::strerror(errno));
    close(write.dirLock);
    return NAND_RESULT_OK;
}

int32_t NANDSimpleSafeCancel(NANDFileInfo* info)
{
    if (const int32_t fault = NANDHost::TakeFault(NAND_OP_SAFE_CANCEL, false))
        return fault;
    SafeWrite write;
    if (!ReleaseSafeWrite(info, write))
        return NAND_RESULT_INVALID;
    close(static_cast<int>(info->hostFile));
    info->hostFile = -1;
    info->safeWrite = -1;
    // The target was never written to, so removing the copy is all it takes to undo the write.
    unlink(write.copy.c_str());
    close(write.dirLock);
    return NAND_RESULT_OK;
}
