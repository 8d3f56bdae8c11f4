// The local-file-system media handler: its worker thread turns each object's
// commands into a job's task and carries the tasks out with the blocking disc
// wrapper. Jobs live in two buckets: stream jobs, all stepped on every pass and
// served before anything else, and normal jobs, one stepped per pass in queue
// order.
#pragma once

#include "Engine/IO/DVDWrap.h"
#include "Engine/IO/MediaHandler.h"
#include "Engine/Util/PoolList.h"

namespace IO {

enum enTaskStatus
{
    TASK_NONE = 0,
    TASK_READY = 1,    // a command set the task
    TASK_IN_QUEUE = 2, // waiting for its step in the bucket's queue
    TASK_COMPLETE = 3, // done; the object is told on the next pass
};

enum enTaskType
{
    TASK_TYPE_NONE = 0,
    TASK_TYPE_FILE_OPEN = 1,
    TASK_TYPE_FILE_CLOSE = 2,
    TASK_TYPE_FILE_READ = 3,
    TASK_TYPE_FILE_WRITE = 4,
    TASK_TYPE_FILE_SEEK = 5,
    TASK_TYPE_NOMORE = 6,
};

struct MediaLFSJob;
struct LFSJobBucket;

struct MediaLFSTask
{
    struct TaskFileOpen
    {
        char filename[kMediaFileNameCapacity];
        int modeFlags;
    };
    struct TaskFileRead
    {
        int cntRemain;
        int numToReadTotal;
        char* tgtBuffer;
    };
    struct TaskFileWrite
    {
        int cntRemain;
        int numToWriteTotal;
        const char* srcBuffer;
    };
    struct TaskFileSeek
    {
        MediaFile::enSeekOrigin seekFrom;
        int byteOffset;
    };

    // Carries out one step of the task; true when the task is done (every task
    // here is done in one step).
    bool ExecuteStep(MediaLFSJob* job);

    enTaskStatus status = TASK_NONE;
    enTaskType taskType = TASK_TYPE_NONE;
    union
    {
        TaskFileOpen open;
        TaskFileRead read;
        TaskFileWrite write;
        TaskFileSeek seek;
    };
    MediaLFSJob* ownJob = nullptr;
};

// The worker's record of one object: its open file and its current task.
struct MediaLFSJob : MediaData
{
    // Links job and object both ways; no file, no task.
    void Init(MediaObject* object, LFSJobBucket* bucket);
    // Makes the command the job's task, replacing whatever task it held.
    void InputCommand(const MediaCmd* cmd);
    // Closes the job's file, if it has one, and marks the job for destruction.
    void CloseFile();
    MediaFile* File() const { return static_cast<MediaFile*>(mediaObject); }

    MediaObject* mediaObject = nullptr;
    LFSJobBucket* ownerBucket = nullptr;
    FileHandleData* fileHandle = nullptr;
    bool markedForDestroy = false;
    MediaLFSTask task;
};

struct LFSJobBucket
{
    enum : int
    {
        FLAG_SERVE_ALL = 1, // step every queued job in one pass
    };

    // Room for count jobs and count queue entries, from the global heap.
    bool Create(int count, int flags);
    void Destroy();
    // True while a listed job has a task in any state but TASK_NONE.
    bool HasTask();

    Util::PoolList<MediaLFSJob> jobList;
    Util::PoolList<MediaLFSJob*> jobQueue;
    int bucketFlags = 0;

private:
    Util::PoolList<MediaLFSJob>::Node* jobNodes_ = nullptr;
    Util::PoolList<MediaLFSJob*>::Node* queueNodes_ = nullptr;
};

class MediaHandlerLFS;

// The worker thread's body.
class MediaThreadLFS : public System::Thread::Runnable
{
public:
    static constexpr int kNormalJobs = 48;
    static constexpr int kStreamJobs = 8;

    void Run() override;

    // The loop's parts, in the order Run calls them.
    void RunBegin();
    // One pass: the commands that have arrived, then the buckets; false once a
    // halt has arrived and no work is left.
    bool RunUpdate();
    void RunEnd();

    void ParseCmd(const MediaCmd* cmd);
    void ProcessBuckets();

    MediaHandlerLFS* handler = nullptr;
    bool haltCmdReceived = false;
    LFSJobBucket bucketNormal;
    LFSJobBucket bucketStream;

private:
    static void CycleBucket(LFSJobBucket& bucket);
    // The task is done (or dropped): back to TASK_NONE, the object detached when
    // the job is to be destroyed, and told its status.
    static void TaskDoneConfirmed(MediaLFSJob* job, bool aborted);
    static void AbortJobTask(LFSJobBucket* bucket, MediaLFSJob* job);
    // Closes the files of jobs still listed once a halt leaves no work.
    void CloseAbandoned();
};

class MediaHandlerLFS : public MediaHandler
{
public:
    System::Thread::Runnable* CreateRunner() override;
};

} // namespace IO
