// Flash files on the host: the scratch and home directories, POSIX files in
// them, injected failures and the home directory's quota.
#include "Platform/NAND/NAND.h"

#include "Platform/NAND/NANDHost.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace {

// sizeof counts the closing zero, hence the - 1 where this prefix is compared or skipped.
constexpr char kScratchPrefix[] = "/tmp/";

// The run's private directory; removed at exit by the process that made it
// (a forked child leaves its parent's directory alone).
class ScratchDir
{
public:
    // Makes the directory at the first request, once even with several threads asking. A failure
    // is not tried again: each later call gives null too.
    const char* Get()
    {
        std::call_once(once_, [this] { Make(); });
        return path_.empty() ? nullptr : path_.c_str();
    }

    // Only plain files are removed, which is enough because Resolve allows no subdirectories.
    // Anything else left inside makes rmdir fail, and the directory stays.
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
    // Takes only an absolute path to an existing directory; an unset variable comes in as null and
    // is refused.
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
        // mkdtemp replaces the six X in place, so the string holds the real path afterwards.
        std::string pattern = std::string(base) + "/qx-flash-XXXXXX";
        // mkdtemp makes the directory with mode 0700 under a fresh name.
        if (!mkdtemp(pattern.data()))
        {
            OSReport("NAND: cannot make the flash scratch directory under %s: %s\n", base, std::strerror(errno));
            return;
        }
        // Set only after success: an empty path_ is how Get and the destructor know that there is
        // no directory.
        path_ = pattern;
        owner_ = getpid();
    }

    std::once_flag once_;
    std::string path_;
    pid_t owner_ = 0;
};

ScratchDir s_scratch;

// The home directory's flash path; it is kept in the host's save directory.
constexpr char kHomeDir[] = "/title/qx/data";

// State of the host layer shared by the calling threads and the asynchronous one.
struct HostState
{
    // Guards every other field. It is not recursive, so code that holds it must not call SaveDir,
    // TakeFault, ReportUnwritable or the quota functions, which take it themselves.
    std::mutex lock;
    // Empty until NANDInit has run; Resolve refuses home paths as long as it is.
    std::string saveDir;         // host directory of the home directory
    std::string saveDirOverride; // NANDHostSetSaveDir
    // The second index is the atIssue flag: 0 for when run, 1 for when issued. Each entry serves
    // one call, oldest first.
    std::deque<int32_t> faults[NAND_OP_COUNT][2]; // per operation: when run, when issued
    uint32_t quotaBlocks = 0;
    // 0 sets no limit on the number of files.
    uint32_t quotaFiles = 0;
    std::string writeFault; // why the save directory takes no file; empty while it does
};

// Built at its first use, so it does not depend on the order in which static objects are set up.
HostState& State()
{
    static HostState state;
    return state;
}

// The user's data directory for qx: $XDG_DATA_HOME/qx, else ~/.local/share/qx.
std::string DefaultSaveDir()
{
    // A relative path in either variable is passed over as if it were unset. With neither usable
    // the result is empty, which NANDInit reports as an error.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/qx";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/qx";
    return {};
}

// The copies of safe writes that a crash or power loss interrupted. Another run
// on the same directory may be writing one right now: only a run that gets
// the directory to itself (no safe write holds its shared lock) touches them.
// An unfinished copy is removed. A sealed one was whole on the disk when its
// run stopped, just before it replaced its file: when that file is missing or
// empty (a file created but never written, as a first save leaves it), the
// newest sealed copy takes its place; otherwise the file stays as it is.
void ResolveAbandonedCopies(const std::string& dir)
{
    // LOCK_NB makes this return at once instead of waiting for the other run. Failures other than
    // EWOULDBLOCK, such as a directory that does not exist yet, pass without a message.
    const int lock = NANDHost::LockDirectory(dir, LOCK_EX | LOCK_NB);
    if (lock < 0)
    {
        if (errno == EWOULDBLOCK)
            OSReport("NAND: another run is writing a save in %s; the unfinished copies there are left alone\n",
                     dir.c_str());
        return;
    }
    struct Sealed
    {
        std::string copy;
        struct timespec time;
    };
    std::map<std::string, Sealed> newest; // by the name of the file each replaces
    if (DIR* listing = opendir(dir.c_str()))
    {
        const int at = dirfd(listing);
        while (const dirent* entry = readdir(listing))
        {
            const std::string name = entry->d_name;
            if (name.starts_with(NANDHost::kSafeCopyPrefix))
            {
                unlinkat(at, entry->d_name, 0);
                continue;
            }
            if (!name.starts_with(NANDHost::kSealedCopyPrefix))
                continue;
            // A sealed name is prefix, target name and a suffix of fixed length, so cutting both
            // ends gives the file it replaces. A name with nothing in between has no target and is
            // removed, as is anything that is not a regular file; symbolic links are not followed.
            const size_t prefix = sizeof NANDHost::kSealedCopyPrefix - 1;
            struct stat info;
            if (name.size() <= prefix + NANDHost::kCopySuffixLength ||
                fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            {
                unlinkat(at, entry->d_name, 0);
                continue;
            }
            const std::string target = name.substr(prefix, name.size() - prefix - NANDHost::kCopySuffixLength);
            auto found = newest.find(target);
            // Compares the seconds first and the nanoseconds only when those are equal. Of two
            // copies with the same time, the one listed first stays.
            const bool newer = found == newest.end() ||
                               std::tie(info.st_mtim.tv_sec, info.st_mtim.tv_nsec) >
                                   std::tie(found->second.time.tv_sec, found->second.time.tv_nsec);
            if (!newer)
            {
                unlinkat(at, entry->d_name, 0);
                continue;
            }
            // The copy known so far is older, so it goes before its entry is overwritten; at most
            // one copy per target is left.
            if (found != newest.end())
                unlinkat(at, found->second.copy.c_str(), 0);
            newest[target] = {name, info.st_mtim};
        }
        // Starts after the whole directory has been read, since only then is the newest copy of
        // each file known.
        for (const auto& [target, sealed] : newest)
        {
            struct stat info;
            const bool missing = fstatat(at, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
            const bool empty = !missing && S_ISREG(info.st_mode) && info.st_size == 0;
            // The rename puts the whole file in place in one step, so no reader sees part of it.
            if ((missing || empty) && renameat(at, sealed.copy.c_str(), at, target.c_str()) == 0)
            {
                OSReport("NAND: %s/%s, which a stopped run had written whole, takes its place\n", dir.c_str(),
                         target.c_str());
                // Syncs the directory, so that the new name itself survives a power loss.
                fsync(at);
            }
            else
                unlinkat(at, sealed.copy.c_str(), 0);
        }
        // Also closes `at`, which belongs to the listing and must not be closed separately.
        closedir(listing);
    }
    // Closing the descriptor gives up the lock on the directory.
    close(lock);
}

// Keeps flash paths directly inside their directory: an empty name, one with a slash, "." and ".."
// would name the directory itself or lead out of it.
bool SingleName(const char* name)
{
    return *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace

namespace NANDHost {

// Maps the two flash directories to host ones: "/tmp/a" to file a in the scratch directory,
// "/title/qx/data/a" to file a in the save directory. Other paths fail. It only builds the path,
// so the file need not exist. `out` is not touched on failure.
bool Resolve(const char* flashPath, HostPath& out)
{
    if (!flashPath)
        return false;
    const char* name = nullptr;
    if (std::strncmp(flashPath, kScratchPrefix, sizeof kScratchPrefix - 1) == 0)
    {
        name = flashPath + sizeof kScratchPrefix - 1;
        const char* dir = s_scratch.Get();
        if (!SingleName(name) || !dir)
            return false;
        out.dir = dir;
        out.home = false;
    }
    else if (std::strncmp(flashPath, kHomeDir, sizeof kHomeDir - 1) == 0 && flashPath[sizeof kHomeDir - 1] == '/')
    {
        // No - 1 here: the counted zero stands for the slash just checked. The directory has 14
        // characters and sizeof gives 15, where the name starts.
        name = flashPath + sizeof kHomeDir;
        // Held while saveDir is tested and copied, so that a NANDInit on another thread cannot
        // change it in between.
        std::lock_guard<std::mutex> guard(State().lock);
        if (!SingleName(name) || State().saveDir.empty())
            return false;
        out.dir = State().saveDir;
        out.home = true;
    }
    else
        return false;
    out.name = name;
    out.path = out.dir + "/" + name;
    return true;
}

// Returns a copy, which stays usable after the lock is released.
std::string SaveDir()
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().saveDir;
}

// Fails when there is no save directory or a component cannot be made; the second case is also
// kept as the write fault.
bool MakeHomeDir()
{
    const std::string dir = SaveDir();
    if (dir.empty())
        return false;
    // Every missing component, like mkdir -p, private to the user.
    for (size_t slash = dir.find('/', 1); ; slash = dir.find('/', slash + 1))
    {
        // For "/a/b" the parts are "/a" and then "/a/b": the last search finds no slash, and
        // substr with npos takes the whole path. Starting at 1 skips the root.
        const std::string part = dir.substr(0, slash);
        // A component that is already there is the usual case and no error.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            ReportUnwritable(part, errno);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

// Tells errors that make the whole directory unusable for saving from those of a single file. A
// full disk is not among them.
bool IsDirectoryFault(int error)
{
    switch (error)
    {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case ENOENT:
        return true;
    default:
        return false;
    }
}

// Keeps the first fault only; later ones are neither stored nor printed until NANDHostReset clears
// it.
void ReportUnwritable(const std::string& dir, int error)
{
    std::lock_guard<std::mutex> guard(State().lock);
    if (!State().writeFault.empty())
        return;
    State().writeFault = "the save directory " + dir + " cannot be written: " + std::strerror(error);
    OSReport("NAND: %s; nothing is saved\n", State().writeFault.c_str());
}

// Takes one injected result off the queue. Callers go on when it is zero, so an injected
// NAND_RESULT_OK uses up its entry and lets that call run as usual.
int32_t TakeFault(NANDHostOp op, bool atIssue)
{
    std::lock_guard<std::mutex> guard(State().lock);
    std::deque<int32_t>& faults = State().faults[op][atIssue];
    if (faults.empty())
        return NAND_RESULT_OK;
    const int32_t result = faults.front();
    faults.pop_front();
    return result;
}

uint32_t QuotaBlocks()
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().quotaBlocks;
}

uint32_t QuotaFiles()
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().quotaFiles;
}

// Carries over the read and write bits only, so files are never executable. The process's umask
// still takes bits away when open applies the mode.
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

// Takes an errno value, which has to be read before another library call can change it. Several
// errors share a result, and one not listed becomes NAND_RESULT_FATAL_ERROR.
int32_t ResultOf(int error)
{
    switch (error)
    {
    case EEXIST:
        return NAND_RESULT_EXISTS;
    case ENOENT:
    case ENOTDIR:
        return NAND_RESULT_NOEXISTS;
    case EACCES:
    case EPERM:
    case ELOOP:
    case EBADF:
        return NAND_RESULT_ACCESS;
    case ENOSPC:
    case EDQUOT:
        return NAND_RESULT_MAXBLOCKS;
    case EMFILE:
    case ENFILE:
        return NAND_RESULT_MAXFD;
    case EINVAL:
    case ENAMETOOLONG:
        return NAND_RESULT_INVALID;
    default:
        return NAND_RESULT_FATAL_ERROR;
    }
}

} // namespace NANDHost

using NANDHost::ResultOf;
using NANDHost::TakeFault;

const char* NANDHostScratchDir()
{
    return s_scratch.Get();
}

// Takes effect at the next NANDInit; paths resolve to the old directory until then. Null or an
// empty string removes the override.
void NANDHostSetSaveDir(const char* dir)
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().saveDirOverride = dir ? dir : "";
}

// Adds to what is already queued for the operation, so several calls build up a sequence of
// results. A count of 0 or less adds nothing.
void NANDHostFailNext(NANDHostOp op, int32_t result, int count, bool atIssue)
{
    if (op < 0 || op >= NAND_OP_COUNT)
        return;
    std::lock_guard<std::mutex> guard(State().lock);
    for (int i = 0; i < count; ++i)
        State().faults[op][atIssue].push_back(result);
}

void NANDHostSetQuota(uint32_t blocks, uint32_t files)
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().quotaBlocks = blocks;
    State().quotaFiles = files;
}

// The pointer leads into the shared state and holds until NANDHostReset clears the text. Null
// means that no fault has been seen.
const char* NANDHostWriteFault()
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().writeFault.empty() ? nullptr : State().writeFault.c_str();
}

// Clears faults and quotas but keeps the save directory and its override.
void NANDHostReset()
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().writeFault.clear();
    for (auto& forOp : State().faults)
        for (std::deque<int32_t>& faults : forOp)
            faults.clear();
    State().quotaBlocks = 0;
    State().quotaFiles = 0;
}

// The override comes first, then the command line option, then the user's data directory. The
// directory is not made here: MakeHomeDir does that when the first file is created.
int32_t NANDInit()
{
    std::string dir;
    {
        // The inner block releases the lock before the disk work below, which then uses the copy
        // in `dir`.
        std::lock_guard<std::mutex> guard(State().lock);
        HostState& state = State();
        state.saveDir = !state.saveDirOverride.empty()   ? state.saveDirOverride
                        : !Host::GetOptions().saveDir.empty() ? Host::GetOptions().saveDir
                                                              : DefaultSaveDir();
        // Absolute, so that the directory stays the same whatever the working directory.
        if (!state.saveDir.empty() && state.saveDir[0] != '/')
        {
            char cwd[4096];
            // When the working directory cannot be read the path becomes empty, and the call fails
            // below instead of using a relative one.
            state.saveDir = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + state.saveDir : std::string();
        }
        dir = state.saveDir;
    }
    if (dir.empty())
    {
        OSReport("NAND: no save directory (give --save-dir=DIR or set HOME)\n");
        return NAND_RESULT_FATAL_ERROR;
    }
    // Done at the start, so that a save recovered here is in place before the caller opens it.
    ResolveAbandonedCopies(dir);
    return NAND_RESULT_OK;
}

int32_t NANDGetHomeDir(char* path)
{
    if (!path)
        return NAND_RESULT_INVALID;
    // Copies the closing zero too: `path` needs room for 15 bytes.
    std::memcpy(path, kHomeDir, sizeof kHomeDir);
    return NAND_RESULT_OK;
}

int32_t NANDGetType(const char* path, uint8_t* type)
{
    if (const int32_t fault = TakeFault(NAND_OP_GET_TYPE, false))
        return fault;
    NANDHost::HostPath host;
    if (!NANDHost::Resolve(path, host) || !type)
        return NAND_RESULT_NOEXISTS;
    struct stat info;
    // lstat looks at the name itself, so a symbolic link is neither file nor directory and gives
    // NAND_RESULT_ACCESS.
    if (lstat(host.path.c_str(), &info) != 0)
        return ResultOf(errno);
    if (S_ISREG(info.st_mode))
        *type = NAND_TYPE_FILE;
    else if (S_ISDIR(info.st_mode))
        *type = NAND_TYPE_DIR;
    else
        return NAND_RESULT_ACCESS;
    return NAND_RESULT_OK;
}

// Makes an empty file and closes it again; writing needs a NANDOpen afterwards. The last parameter
// is ignored.
int32_t NANDCreate(const char* path, uint8_t permission, uint8_t)
{
    if (const int32_t fault = TakeFault(NAND_OP_CREATE, false))
        return fault;
    NANDHost::HostPath host;
    if (!NANDHost::Resolve(path, host))
        return NAND_RESULT_NOEXISTS;
    if (host.home)
    {
        if (!NANDHost::MakeHomeDir())
            return NAND_RESULT_FATAL_ERROR;
        const uint32_t quota = NANDHost::QuotaFiles();
        // A file that already exists skips the quota, so that open below reports it as existing
        // rather than as one too many. With a quota of 10 and 10 files there, 11 > 10 refuses a
        // new one.
        if (quota && access(host.path.c_str(), F_OK) != 0 && NANDHost::HomeUsage({}).files + 1 > quota)
            return NAND_RESULT_MAXFILES;
    }
    // O_EXCL makes the test for an existing file and its creation one step, so two callers cannot
    // both succeed.
    const int fd =
        open(host.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NANDHost::HostMode(permission));
    if (fd < 0)
    {
        // Saved first, because reporting makes calls that may change errno.
        const int error = errno;
        if (host.home && NANDHost::IsDirectoryFault(error))
            NANDHost::ReportUnwritable(host.dir, error);
        return ResultOf(error);
    }
    close(fd);
    return NAND_RESULT_OK;
}

int32_t NANDDelete(const char* path)
{
    if (const int32_t fault = TakeFault(NAND_OP_DELETE, false))
        return fault;
    NANDHost::HostPath host;
    if (!NANDHost::Resolve(path, host))
        return NAND_RESULT_NOEXISTS;
    // On a symbolic link this removes the link, not its target. A descriptor still open on the
    // file keeps working until it is closed.
    return unlink(host.path.c_str()) == 0 ? NAND_RESULT_OK : ResultOf(errno);
}

int32_t NANDOpen(const char* path, NANDFileInfo* info, uint8_t access)
{
    if (!info)
        return NAND_RESULT_INVALID;
    // Set before anything can fail, so that after a failed open NANDRead, NANDWrite and NANDClose
    // refuse this info instead of using a stale descriptor.
    info->hostFile = -1;
    info->safeWrite = -1;
    if (const int32_t fault = TakeFault(NAND_OP_OPEN, false))
        return fault;
    NANDHost::HostPath host;
    if (!NANDHost::Resolve(path, host))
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
    // Without O_CREAT a missing file is an error, and without O_TRUNC a file opened for writing
    // keeps its contents.
    const int fd = open(host.path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ResultOf(errno);
    info->hostFile = fd;
    return NAND_RESULT_OK;
}

int32_t NANDClose(NANDFileInfo* info)
{
    // An injected failure returns before the file is touched, so it stays open and can be closed
    // again.
    if (const int32_t fault = TakeFault(NAND_OP_CLOSE, false))
        return fault;
    if (!info || info->hostFile < 0)
        return NAND_RESULT_ACCESS;
    // A safe write ends with its own close or cancel.
    if (info->safeWrite >= 0)
        return NAND_RESULT_INVALID;
    const int rc = close(static_cast<int>(info->hostFile));
    // Cleared even when close fails, since the descriptor must not be used again: its number may
    // soon belong to another file. A second NANDClose then gives NAND_RESULT_ACCESS.
    info->hostFile = -1;
    return rc == 0 ? NAND_RESULT_OK : NAND_RESULT_FATAL_ERROR;
}

namespace {

// read or write until length bytes have moved or the file ends.
template <class Transfer>
int32_t TransferAll(NANDFileInfo* info, uint32_t length, Transfer transfer)
{
    if (!info || info->hostFile < 0)
        return NAND_RESULT_ACCESS;
    // The byte count is returned as int32_t, which could not hold a larger one.
    if (length > INT32_MAX)
        return NAND_RESULT_ACCESS;
    uint32_t done = 0;
    while (done < length)
    {
        // The host may move fewer bytes than asked, so each round passes on how far it got and
        // what is left.
        const ssize_t n = transfer(static_cast<int>(info->hostFile), done, length - done);
        // A signal arrived before anything moved; the same part is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // The error replaces the count, even if earlier rounds moved bytes and the file position
        // with them.
        if (n < 0)
            return ResultOf(errno);
        // End of the file: asking for 100 bytes with 60 left moves 60, then 0, and returns 60.
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

} // namespace

int32_t NANDRead(NANDFileInfo* info, void* buffer, uint32_t length)
{
    if (const int32_t fault = TakeFault(NAND_OP_READ, false))
        return fault;
    char* out = static_cast<char*>(buffer);
    return TransferAll(info, length,
                       [out](int fd, uint32_t at, uint32_t n) { return read(fd, out + at, n); });
}

int32_t NANDWrite(NANDFileInfo* info, const void* buffer, uint32_t length)
{
    if (const int32_t fault = TakeFault(NAND_OP_WRITE, false))
        return fault;
    // Any result but zero ends the call before the first byte is written.
    if (const int32_t quota = NANDHost::CheckSafeWriteQuota(info, length))
        return quota;
    const char* in = static_cast<const char*>(buffer);
    return TransferAll(info, length,
                       [in](int fd, uint32_t at, uint32_t n) { return write(fd, in + at, n); });
}

// Asks for the file's size without moving its position. A size beyond 32 bits is given as
// UINT32_MAX.
int32_t NANDGetLength(NANDFileInfo* info, uint32_t* length)
{
    struct stat st;
    if (!info || info->hostFile < 0 || !length)
        return NAND_RESULT_INVALID;
    if (fstat(static_cast<int>(info->hostFile), &st) != 0)
        return ResultOf(errno);
    *length = static_cast<uint64_t>(st.st_size) > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
    return NAND_RESULT_OK;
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
    // The host moves the position and returns it counted from the start. A target before the start
    // fails with EINVAL, which becomes NAND_RESULT_INVALID, and the position stays; one past the
    // end is allowed.
    const off_t position = lseek(static_cast<int>(info->hostFile), offset, hostWhence);
    if (position < 0)
        return ResultOf(errno);
    return position > INT32_MAX ? NAND_RESULT_ACCESS : static_cast<int32_t>(position);
}
