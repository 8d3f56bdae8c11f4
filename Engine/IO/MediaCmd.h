// The commands that carry media requests to a handler's worker thread, the queue
// they travel in, and the qualification of file names with the content root.
#pragma once

#include "Engine/IO/MediaFile.h"
#include "Engine/System/CommChannel.h"
#include "Platform/OS/OS.h"

namespace IO {

enum enMediaCmdType
{
    MEDIA_SYSCMD_UNKNOWN = 0,
    MEDIA_SYSCMD__TAG_START = 0x100,
    MEDIA_SYSCMD_HALT_THREAD = 0x101,
    MEDIA_SYSCMD_DUMP_STATUS = 0x102,
    MEDIA_SYSCMD__TAG_END = 0x103,
    MEDIA_CMD_FILE__TAG_START = 0x200,
    MEDIA_CMD_FILE_OPEN = 0x201,
    MEDIA_CMD_FILE_CLOSE = 0x202,
    MEDIA_CMD_FILE_SEEK = 0x203,
    MEDIA_CMD_FILE_READDATA = 0x204,
    MEDIA_CMD_FILE_WRITEDATA = 0x205,
    MEDIA_CMD_FILE_ABORT = 0x206,
    MEDIA_CMD_FILE__TAG_END = 0x207,
    MEDIA_CMD_DIR__TAG_START = 0x300,
    MEDIA_CMD_DIR_OPEN = 0x301,
    MEDIA_CMD_DIR_CLOSE = 0x302,
    MEDIA_CMD_DIR_NEXTITEM = 0x303,
    MEDIA_CMD_DIR__TAG_END = 0x304,
    MEDIA_CMD_NOMORE = 0x305,
};

enum enHaltType
{
    HALT_GRACEFUL = 0,
    HALT_HATEFUL = 1,
};

// Capacity of a qualified file name, bytes including the terminating 0.
constexpr int kMediaFileNameCapacity = 256;

struct MediaSysHalt
{
    enHaltType haltType;
};

struct MediaCmdOpen
{
    // Joins the content root and the name into buffer (capacity bytes): a name
    // that begins with '/' or '\\' follows the root directly, any other after the
    // path delimiter; then every '/' and '\\' becomes the delimiter. So the name
    // always lands under the root. Refused, with a report, when the name has a ".."
    // component (it would leave the root) or the result does not fit: a cut name
    // would name another file.
    static bool FullyQualify(char* buffer, int capacity, const char* name);

    char filename[kMediaFileNameCapacity];
    int openFlags;
    MediaObject::enPriority priority;
};

struct MediaCmdRead
{
    char* tgtBuffer;
    int numBytesToRead;
};

struct MediaCmdWrite
{
    const char* srcBuffer;
    int numBytesToWrite;
};

struct MediaCmdSeek
{
    MediaFile::enSeekOrigin seekType;
    int offset;
};

struct MediaCmd
{
    enMediaCmdType cmdType;
    MediaObject* owner; // null for system commands
    union
    {
        MediaSysHalt halt;
        MediaCmdOpen open;
        MediaCmdRead read;
        MediaCmdWrite write;
        MediaCmdSeek seek;
    };
};

// A handler's command channel: written by the owners' thread, read by the worker.
class CmdQueue
{
public:
    // A channel over a ring of poolBytes from the global heap.
    bool Init(int poolBytes);
    void Done();

    // Reserves a command (waiting while the ring is full) and writes its header.
    MediaCmd* CmdAcquire(enMediaCmdType type, MediaObject* owner);
    // Marks the owner busy, then publishes the command, so that a poll right after
    // a request never sees the previous request's status.
    void CmdCommit(MediaCmd* cmd);
    // The next command, or null; waits for one only when wait is set.
    MediaCmd* CmdReceive(bool wait);
    // Releases the command last received.
    void CmdAcknowledge();

    // Worker side: every command received so far is settled and the worker has
    // nothing to do until the next one.
    void CmdIdle();
    // Owner side: waits until the worker has settled every command committed so
    // far (deterministic runs finish a frame's file work before the next frame).
    void WaitSettled();

    System::CommChannel* commChan = nullptr;

private:
    // Counts of commands, under settleLock: committed by the owners, received by
    // the worker, and received when the worker last went idle.
    OSMutex settleLock;
    OSCond settled;
    unsigned long long committed = 0;
    unsigned long long received = 0;
    unsigned long long idleAt = 0;
};

} // namespace IO
