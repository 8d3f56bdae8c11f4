// Shared pieces of the host flash layer: flash paths to host paths, host errors
// to flash results, injected failures and the home directory's quota.
#pragma once

#include "Platform/NAND/NAND.h"

#include <sys/types.h>

#include <string>

namespace NANDHost {

// The host directory of the home directory (empty before NANDInit).
std::string SaveDir();

// A flash path's place on the host.
struct HostPath
{
    std::string path; // the host file
    std::string dir;  // its host directory
    std::string name; // the single-component name
    bool home = false;
};

// False for a flash path this layer does not keep (not "/tmp/NAME" or
// "<home>/NAME", or a name that is not one component).
bool Resolve(const char* flashPath, HostPath& out);
// The home directory on the host exists (made with mode 0700 when missing).
bool MakeHomeDir();

int32_t ResultOf(int error);
// True for an error that says the directory takes no new file (no right to
// write, read-only, not a directory, missing).
bool IsDirectoryFault(int error);
// The save directory took no new file (errno `error` of making it or a file in
// it): reported once a run, with the directory and the system's reason, which
// NANDHostWriteFault gives from then on.
void ReportUnwritable(const std::string& dir, int error);
mode_t HostMode(uint8_t permission);

// A failure injected for the next call of op (of its asynchronous form with
// atIssue), or NAND_RESULT_OK.
int32_t TakeFault(NANDHostOp op, bool atIssue);

// Blocks and files the home directory holds, leaving out one name (a file being
// rewritten) and the copies of safe writes.
struct Usage
{
    uint64_t blocks = 0;
    uint32_t files = 0;
};
Usage HomeUsage(const std::string& leaveOut);
uint32_t QuotaBlocks();
uint32_t QuotaFiles();
inline uint64_t BlocksOf(uint64_t bytes)
{
    return (bytes + NAND_BLOCK_SIZE - 1) / NAND_BLOCK_SIZE;
}

// MAXBLOCKS when writing length bytes at the position of a safe write in the
// home directory would pass the quota; NAND_RESULT_OK otherwise.
int32_t CheckSafeWriteQuota(const NANDFileInfo* info, uint32_t length);

// Names of the copies of safe writes: the prefix, the file's name, a suffix of
// a dash and six characters. A copy whose write has been closed (its data on
// the disk, whole) takes the sealed prefix for its last moment before it
// replaces the file.
constexpr char kSafeCopyPrefix[] = ".qxsafe-";
constexpr char kSealedCopyPrefix[] = ".qxdone-";
constexpr size_t kCopySuffixLength = 7;
// The sealed name of a copy (a host path).
std::string SealedName(const std::string& copy);

// The directory, opened and locked with flock(operation): LOCK_SH by every
// safe write while its copy exists, LOCK_EX | LOCK_NB by a run that removes
// the copies others left, so that runs sharing a save directory never remove
// a copy that is still being written. The descriptor (close it to unlock), or
// -1 with errno set (EWOULDBLOCK: another holds it).
int LockDirectory(const std::string& dir, int operation);

} // namespace NANDHost
