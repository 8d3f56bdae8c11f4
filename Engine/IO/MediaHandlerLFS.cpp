// The local-file-system media handler and its worker.
#include "Engine/IO/MediaHandlerLFS.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/Module.h"
#include "Engine/TRC/DiscError.h"
#include "Platform/OS/OS.h"

#include <cstdio>
#include <cstring>

namespace IO {

namespace {

// The failure's system side, for the messages: the file's last disc result and
// its request's state.
const char* SysErr(const FileHandleData* handle, char (&text)[48])
{
    // The text goes into the caller's 48-byte array, cut to fit if need be, and the returned
    // pointer is valid only as long as that array.
    if (handle)
        std::snprintf(text, sizeof text, "disc result %ld, state %d", handle->lastResult, handle->cb.state);
    else
        std::snprintf(text, sizeof text, "no file");
    return text;
}

// Once the program is ending, the disc calls give up on purpose: the request
// fails with its code, but that is no disc failure to report or to show.
bool CancelledByShutdown()
{
    return TRC::IsShutdownInProgress();
}

} // namespace

// --- Tasks ----------------------------------------------------------------------

bool MediaLFSTask::ExecuteStep(MediaLFSJob* job)
{
    // Runs one step on the worker thread. True means the task is over, whether it worked or not; a
    // failure is left in error.errCode, which TaskDoneConfirmed later turns into the status. False
    // would keep the task queued for another step.
    MediaFile* file = job->File();
    MediaError& error = file->error;
    char sysErr[48];
    switch (taskType)
    {
    case TASK_TYPE_FILE_OPEN:
    {
        FileHandleData* handle = Memory::New<FileHandleData>(Memory::GlobalHeap, eMemMgrTag_IO);
        if (!handle || !DVDWrap::Open(open.filename, handle))
        {
            error.errCode = ERR_OPEN_FAIL;
            // Without a handle the allocation itself failed, so there is no drive reason to pass
            // on and OTHER stands in for it.
            error.openFailure = handle ? handle->openFailure : Host::FileFailure::OTHER;
            if (!CancelledByShutdown())
            {
                error.SetMsg("File open failed: %s { SysErr: %s }", open.filename,
                             error.openFailure != Host::FileFailure::NONE ? Host::FileFailureText(error.openFailure)
                                                                          : SysErr(handle, sysErr));
                TRC::ShowDiscError(TRC::DISC_ACCESS_OPEN, open.filename);
            }
            Memory::Delete(Memory::GlobalHeap, handle);
            // The job has no file to serve. The mark makes TaskDoneConfirmed unlink it from the
            // object and CycleBucket return its node.
            job->markedForDestroy = true;
            return true;
        }
        // From here the job owns the handle, and it is freed by a close task or by CloseFile.
        job->fileHandle = handle;
        file->fileData.size = static_cast<int>(handle->length);
        file->fileData.offset = 0;
        return true;
    }
    case TASK_TYPE_FILE_CLOSE:
    {
        // A job without a handle counts as a failed close.
        const bool closed = job->fileHandle && DVDWrap::Close(job->fileHandle);
        if (!closed)
        {
            error.errCode = ERR_CLOSE_FAIL;
            if (!CancelledByShutdown())
            {
                error.SetMsg("File close failed. { SysErr: %s }", SysErr(job->fileHandle, sysErr));
                TRC::ShowDiscError(TRC::DISC_ACCESS_CLOSE, nullptr);
            }
        }
        // Freed even when the close failed, so a file gets one close attempt and the job is let go
        // either way. The message above still needed the handle, hence the order.
        Memory::Delete(Memory::GlobalHeap, job->fileHandle);
        job->fileHandle = nullptr;
        job->markedForDestroy = true;
        return true;
    }
    case TASK_TYPE_FILE_READ:
    {
        FileHandleData* handle = job->fileHandle;
        // Asks for everything that remains in one call, at the handle's current position. A
        // missing handle is turned into a disc error so that both cases fail below.
        const long got = handle ? DVDWrap::Read(handle, read.tgtBuffer, read.cntRemain, handle->curPos)
                                : static_cast<long>(DVD_RESULT_FATAL_ERROR);
        // A short read is a failure too, not partial progress. Unlike a failed seek, it leaves the
        // file open, so the owner can still seek, read again or close.
        if (got != read.cntRemain)
        {
            error.errCode = ERR_READ_FAIL;
            if (!CancelledByShutdown())
            {
                error.SetMsg("File read failed. { SysErr: %s }", SysErr(handle, sysErr));
                TRC::ShowDiscError(TRC::DISC_ACCESS_READ, nullptr);
            }
            return true;
        }
        read.cntRemain -= static_cast<int>(got);
        read.tgtBuffer += got;
        // Since got equals the remainder here, a read of 4096 bytes leaves 0 and finishes in this
        // one step.
        return read.cntRemain <= 0;
    }
    case TASK_TYPE_FILE_WRITE:
        // Refused without a disc call, so there is no shutdown case to keep quiet about.
        error.errCode = ERR_WRITE_FAIL;
        error.SetMsg("File write failed. { SysErr: %s }", "the disc is read-only");
        return true;
    case TASK_TYPE_FILE_SEEK:
    {
        FileHandleData* handle = job->fileHandle;
        // An offset from the start is used as it is. From position 200, an offset of -50 with
        // ORIGIN_CURR gives 150; in a file of 1000 bytes, an offset of 100 with ORIGIN_END gives
        // 900.
        long long position = seek.byteOffset;
        if (handle && seek.seekFrom == MediaFile::ORIGIN_CURR)
            position = handle->curPos + static_cast<long long>(seek.byteOffset);
        else if (handle && seek.seekFrom == MediaFile::ORIGIN_END)
            position = static_cast<long long>(handle->length) - seek.byteOffset;
        if (!handle || !DVDWrap::Seek(handle, static_cast<long>(position), false))
        {
            // After this failure the object loses its job, so further requests end as "not open"
            // until the file is opened again.
            error.errCode = ERR_SEEK_FAIL;
            if (!CancelledByShutdown())
            {
                error.SetMsg("File seek failed. { SysErr: position %lld }", position);
                TRC::ShowDiscError(TRC::DISC_ACCESS_READ, nullptr);
            }
            // Callers give up on a file whose seek failed without closing it.
            job->CloseFile();
        }
        return true;
    }
    default:
        return true;
    }
}

// --- Jobs -----------------------------------------------------------------------

void MediaLFSJob::Init(MediaObject* object, LFSJobBucket* bucket)
{
    // Links object and job both ways: ParseCmd finds the job through mediaData, and
    // TaskDoneConfirmed finds the object through mediaObject. Whoever lets a job go has to cut
    // both links.
    mediaObject = object;
    object->mediaData = this;
    ownerBucket = bucket;
    fileHandle = nullptr;
    markedForDestroy = false;
    // No task yet. The job does nothing until InputCommand fills one in.
    task.status = TASK_NONE;
    task.taskType = TASK_TYPE_NONE;
    task.ownJob = this;
}

void MediaLFSJob::InputCommand(const MediaCmd* cmd)
{
    // A job holds one task at a time, and a new command overwrites it. The status stays TASK_NONE
    // while the fields are filled, so an unknown command leaves no task behind.
    task.status = TASK_NONE;
    switch (cmd->cmdType)
    {
    case MEDIA_CMD_FILE_OPEN:
        task.taskType = TASK_TYPE_FILE_OPEN;
        // The name is copied, not pointed to, because the command's place in the ring is released
        // right after parsing.
        std::memcpy(task.open.filename, cmd->open.filename, sizeof task.open.filename);
        task.open.filename[sizeof task.open.filename - 1] = 0;
        task.open.modeFlags = cmd->open.openFlags;
        break;
    case MEDIA_CMD_FILE_CLOSE:
        task.taskType = TASK_TYPE_FILE_CLOSE;
        break;
    case MEDIA_CMD_FILE_SEEK:
        task.taskType = TASK_TYPE_FILE_SEEK;
        task.seek.seekFrom = cmd->seek.seekType;
        task.seek.byteOffset = cmd->seek.offset;
        break;
    case MEDIA_CMD_FILE_READDATA:
        task.taskType = TASK_TYPE_FILE_READ;
        task.read.cntRemain = task.read.numToReadTotal = cmd->read.numBytesToRead;
        task.read.tgtBuffer = cmd->read.tgtBuffer;
        break;
    case MEDIA_CMD_FILE_WRITEDATA:
        task.taskType = TASK_TYPE_FILE_WRITE;
        task.write.cntRemain = task.write.numToWriteTotal = cmd->write.numBytesToWrite;
        task.write.srcBuffer = cmd->write.srcBuffer;
        break;
    default:
        return;
    }
    // TASK_READY is what makes the next CycleBucket pass put the job in the queue.
    task.status = TASK_READY;
}

void MediaLFSJob::CloseFile()
{
    // The handle is cleared after the close, so calling this again only sets the mark. The job
    // itself stays in its list until CycleBucket or CloseAbandoned erases it.
    if (fileHandle)
    {
        DVDWrap::Close(fileHandle);
        Memory::Delete(Memory::GlobalHeap, fileHandle);
        fileHandle = nullptr;
    }
    markedForDestroy = true;
}

// --- Buckets --------------------------------------------------------------------

bool LFSJobBucket::Create(int count, int flags)
{
    bucketFlags = flags;
    // Both pools get count nodes, one queue entry for each job, since a job has at most one task.
    jobNodes_ = static_cast<Util::PoolList<MediaLFSJob>::Node*>(Memory::AllocGlobalHeap(
        sizeof(Util::PoolList<MediaLFSJob>::Node) * static_cast<unsigned long>(count), Memory::GlobalHeap,
        eMemMgrTag_IO));
    queueNodes_ = static_cast<Util::PoolList<MediaLFSJob*>::Node*>(Memory::AllocGlobalHeap(
        sizeof(Util::PoolList<MediaLFSJob*>::Node) * static_cast<unsigned long>(count), Memory::GlobalHeap,
        eMemMgrTag_IO));
    if (!jobNodes_ || !queueNodes_)
    {
        OSReport("IO: no memory for a bucket of %d media jobs\n", count);
        // Either allocation may have succeeded, and Destroy releases whichever did.
        Destroy();
        return false;
    }
    jobList.SetPool(jobNodes_, count);
    jobQueue.SetPool(queueNodes_, count);
    return true;
}

void LFSJobBucket::Destroy()
{
    // The queue holds pointers to jobs in jobList, so it is emptied first. Both lists are then
    // detached from their nodes before the memory goes.
    jobQueue.Clear();
    jobList.Clear();
    jobQueue.SetPool(nullptr, 0);
    jobList.SetPool(nullptr, 0);
    Memory::FreeGlobalHeap(queueNodes_, Memory::GlobalHeap);
    Memory::FreeGlobalHeap(jobNodes_, Memory::GlobalHeap);
    queueNodes_ = nullptr;
    jobNodes_ = nullptr;
}

bool LFSJobBucket::HasTask()
{
    for (MediaLFSJob& job : jobList)
    {
        // A completed task counts as well until its object has been told. An open file with no
        // request pending does not count.
        if (job.task.status != TASK_NONE)
            return true;
    }
    return false;
}

// --- The worker -----------------------------------------------------------------

void MediaThreadLFS::Run()
{
    RunBegin();
    while (RunUpdate())
        OSYieldThread();
    RunEnd();
}

void MediaThreadLFS::RunBegin()
{
    // The runner is a static object that a later thread would use again, so the flag of an earlier
    // halt has to be reset.
    haltCmdReceived = false;
    DVDInit();
    bucketNormal.Create(kNormalJobs, 0);
    bucketStream.Create(kStreamJobs, LFSJobBucket::FLAG_SERVE_ALL);
}

bool MediaThreadLFS::RunUpdate()
{
    const bool working = bucketNormal.HasTask() || bucketStream.HasTask();
    // The halt takes effect only when neither bucket has a task, so requests received before it
    // are carried out and their objects told.
    if (haltCmdReceived && !working)
    {
        CloseAbandoned();
        return false;
    }
    CmdQueue* queue = handler->cmdQueue;
    // The worker may sleep only with no task left and no halt pending. Otherwise it just polls the
    // queue, so that the tasks keep moving.
    const bool idle = !working && !haltCmdReceived;
    // Has to come before the blocking receive. A thread in WaitSettled would otherwise sleep on
    // while the worker slept too.
    if (idle)
        queue->CmdIdle();
    const MediaCmd* cmd = queue->CmdReceive(idle);
    // Empties the ring before any task is stepped, so an abort waiting right behind a read drops
    // that read before it reaches the disc.
    while (cmd)
    {
        ParseCmd(cmd);
        // Releases the ring space, so ParseCmd must have copied out all it needs and cmd may not
        // be used afterwards.
        queue->CmdAcknowledge();
        cmd = queue->CmdReceive(false);
    }
    ProcessBuckets();
    return true;
}

void MediaThreadLFS::RunEnd()
{
    bucketNormal.Destroy();
    bucketStream.Destroy();
}

void MediaThreadLFS::CloseAbandoned()
{
    // Reached only when no task is left, so what remains in the lists is files that were opened
    // and never closed.
    int closed = 0;
    for (LFSJobBucket* bucket : {&bucketNormal, &bucketStream})
    {
        for (auto it = bucket->jobList.Begin(); it != bucket->jobList.End();)
        {
            if (it->fileHandle)
                ++closed;
            it->CloseFile();
            // The object may outlive the worker, and its job pointer must not lead into a pool
            // about to be freed. A job let go by a reopen has no object.
            if (it->mediaObject)
                it->mediaObject->mediaData = nullptr;
            it = bucket->jobList.Erase(it);
        }
        bucket->jobQueue.Clear();
    }
    if (closed > 0)
        OSReport("IO: the media handler closed %d file(s) still open when it was halted\n", closed);
}

void MediaThreadLFS::ParseCmd(const MediaCmd* cmd)
{
    MediaObject* object = cmd->owner;
    // Only sets a flag. RunUpdate decides when the worker can really end.
    if (cmd->cmdType == MEDIA_SYSCMD_HALT_THREAD)
    {
        haltCmdReceived = true;
        return;
    }
    // Any other command without an owner, such as MEDIA_SYSCMD_DUMP_STATUS, has no effect here.
    if (!object)
        return;
    // Read without a lock because the worker is the only one that writes mediaData. Null means the
    // object has no open file.
    MediaLFSJob* job = static_cast<MediaLFSJob*>(object->mediaData);
    switch (cmd->cmdType)
    {
    case MEDIA_CMD_FILE_OPEN:
    {
        // The priority given at the open picks the bucket for the file's whole life; later
        // commands reach it through the job. An unknown priority yields null and is refused below.
        LFSJobBucket* bucket = cmd->open.priority == MediaObject::PRIORITY_STREAM   ? &bucketStream
                               : cmd->open.priority == MediaObject::PRIORITY_NORMAL ? &bucketNormal
                                                                                    : nullptr;
        if (job)
        {
            // Opened again while open: the earlier file is closed and its job let go.
            for (auto it = job->ownerBucket->jobQueue.Begin(); it != job->ownerBucket->jobQueue.End();)
                it = *it == job ? job->ownerBucket->jobQueue.Erase(it) : ++it;
            // With no task and the destroy mark set by CloseFile, the old job is erased on its
            // bucket's next cycle.
            job->task.status = TASK_NONE;
            job->CloseFile();
            // Unlinked so that nothing done later for the old job can complete or alter an object
            // that now belongs to the new one.
            job->mediaObject = nullptr;
            object->mediaData = nullptr;
        }
        // Null when the bucket's jobs are all taken or the priority was unknown; the message below
        // tells the two apart.
        MediaLFSJob* fresh = bucket ? bucket->jobList.PushBack() : nullptr;
        if (!fresh)
        {
            object->error.SetMsg("File open failed: %s { SysErr: %s }", cmd->open.filename,
                                 bucket ? "too many files open" : "unknown priority");
            // CmdCommit left the object busy, so the refusal has to end the request here, as no
            // job exists to do it.
            object->Fail(ERR_OPEN_FAIL);
            return;
        }
        // Init comes first because it clears the task that InputCommand then fills. The object
        // stays busy until TaskDoneConfirmed.
        fresh->Init(object, bucket);
        fresh->InputCommand(cmd);
        return;
    }
    case MEDIA_CMD_FILE_CLOSE:
    case MEDIA_CMD_FILE_SEEK:
    case MEDIA_CMD_FILE_READDATA:
    case MEDIA_CMD_FILE_WRITEDATA:
        if (job)
        {
            job->InputCommand(cmd);
            return;
        }
        // No open file to work on (never opened, closed, or its open failed).
        object->error.SetMsg("IO: request 0x%x for a file that is not open", cmd->cmdType);
        object->Fail(cmd->cmdType == MEDIA_CMD_FILE_CLOSE     ? ERR_CLOSE_FAIL
                     : cmd->cmdType == MEDIA_CMD_FILE_SEEK    ? ERR_SEEK_FAIL
                     : cmd->cmdType == MEDIA_CMD_FILE_READDATA ? ERR_READ_FAIL
                                                               : ERR_WRITE_FAIL);
        return;
    case MEDIA_CMD_FILE_ABORT:
        // Even with no job to abort the request must be completed, or the object would stay busy.
        if (job)
            AbortJobTask(job->ownerBucket, job);
        else
            object->Complete(STATUS_READY);
        return;
    default:
        return;
    }
}

void MediaThreadLFS::TaskDoneConfirmed(MediaLFSJob* job, bool aborted)
{
    // Frees the job for its next command, or for erasure if it is marked.
    job->task.status = TASK_NONE;
    MediaObject* object = job->mediaObject;
    if (!object)
        return;
    // Both links are cut before Complete, because the owner may destroy or reuse the object as
    // soon as it sees the new status. MediaFile's destructor also reads mediaData right after the
    // status to decide whether a close is needed.
    if (job->markedForDestroy)
    {
        object->mediaData = nullptr;
        job->mediaObject = nullptr;
    }
    // An aborted request ends as STATUS_READY even if an error code is set. For example, a read
    // that failed and was then aborted reads as ready with ERR_READ_FAIL still in the record.
    object->Complete(!aborted && object->error.errCode != ERR_NONE ? STATUS_ERROR : STATUS_READY);
}

void MediaThreadLFS::AbortJobTask(LFSJobBucket* bucket, MediaLFSJob* job)
{
    // Commands are parsed between steps on the same thread, so no disc call of this job is running
    // here. An abort drops a waiting or finished task but never interrupts one.
    bool confirmed = false;
    for (auto it = bucket->jobQueue.Begin(); it != bucket->jobQueue.End();)
    {
        if (*it != job)
        {
            ++it;
            continue;
        }
        it = bucket->jobQueue.Erase(it);
        TaskDoneConfirmed(job, true);
        confirmed = true;
    }
    // Nothing queued yet (or nothing asked at all): the abort still ends, and a
    // task that was waiting for the queue is dropped with it.
    if (!confirmed)
        TaskDoneConfirmed(job, true);
}

// Four passes in a fixed order, moving a task from TASK_READY through TASK_IN_QUEUE and
// TASK_COMPLETE to TASK_NONE. A task can be queued and stepped in one cycle, but its object is
// told at the start of the next.
void MediaThreadLFS::CycleBucket(LFSJobBucket& bucket)
{
    // Tell the objects of finished tasks.
    for (auto it = bucket.jobQueue.Begin(); it != bucket.jobQueue.End();)
    {
        if ((*it)->task.status == TASK_COMPLETE)
        {
            // The pointer is saved first, because erasing the queue entry invalidates the
            // iterator.
            MediaLFSJob* job = *it;
            it = bucket.jobQueue.Erase(it);
            TaskDoneConfirmed(job, false);
        }
        else
            ++it;
    }
    // Let go of the jobs of closed and failed files.
    for (auto it = bucket.jobList.Begin(); it != bucket.jobList.End();)
    {
        // A failed open is marked while its task is still TASK_COMPLETE. Waiting for TASK_NONE
        // keeps the job until its object has been told.
        if (it->markedForDestroy && it->task.status == TASK_NONE)
        {
            it->mediaObject = nullptr;
            it = bucket.jobList.Erase(it);
        }
        else
            ++it;
    }
    // Queue the new tasks while there is room.
    for (MediaLFSJob& job : bucket.jobList)
    {
        if (job.task.status != TASK_READY)
            continue;
        // When the queue is full, the remaining jobs stay TASK_READY and are tried again next
        // cycle.
        MediaLFSJob** entry = bucket.jobQueue.PushBack();
        if (!entry)
            break;
        *entry = &job;
        job.task.status = TASK_IN_QUEUE;
    }
    // Step the queued tasks: one, or all of them in a bucket that serves all.
    for (MediaLFSJob* job : bucket.jobQueue)
    {
        if (job->task.status != TASK_IN_QUEUE)
            continue;
        // A step that returns false leaves the task in the queue, and the next cycle steps it
        // again.
        if (job->task.ExecuteStep(job))
            job->task.status = TASK_COMPLETE;
        // With three reads queued, a bucket without the flag steps one per cycle and needs three
        // cycles, while the stream bucket steps all three in one. Between cycles the worker looks
        // for new commands, so stream requests can get ahead of queued normal ones.
        if (!(bucket.bucketFlags & LFSJobBucket::FLAG_SERVE_ALL))
            break;
    }
}

void MediaThreadLFS::ProcessBuckets()
{
    CycleBucket(bucketStream);
    // A stream task finished in this cycle still counts until it is confirmed. So after a single
    // stream read, the normal bucket is skipped once and runs in the next cycle, unless new stream
    // work has arrived. Confirming finished normal tasks waits as well.
    if (bucketStream.HasTask())
        return;
    CycleBucket(bucketNormal);
}

// --- The handler and its module ---------------------------------------------------

System::Thread::Runnable* MediaHandlerLFS::CreateRunner()
{
    // One worker body for the process.
    static MediaThreadLFS s_runner;
    // Set before the thread starts, since the worker reaches its command queue through this
    // pointer. The shared runner means one handler of this class can run at a time.
    s_runner.handler = this;
    return &s_runner;
}

namespace {

// Makes the local-file handler and registers it for MEDIA_TGT_HDLOCAL once the
// media module has made the registry; destroys it after the media module has
// stopped its thread.
class MediaModuleLFS : public System::Module
{
public:
    // Only stage 0 is asked for, which is why Startup and Shutdown ignore their argument.
    MediaModuleLFS() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // The order matters at both ends: Startup needs the registry to exist, and
        // MediaMogul::Done still calls ThreadDone on this handler, so it must not be deleted
        // earlier.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "IO::MediaModule", EB_STARTUP | EB_SHUTDOWN},
        };
        return Relations(kRelations, count);
    }

    void Startup(int) override
    {
        MediaMogul* mogul = MediaMogul::Get();
        handler_ = Memory::New<MediaHandlerLFS>(Memory::GlobalHeap, eMemMgrTag_IO);
        // If any part fails, the registry holds no pointer to the handler, so it can be deleted
        // here. Opens for this target then find no handler and return false.
        if (!mogul || !handler_ || !mogul->AddHandler(MEDIA_TGT_HDLOCAL, handler_))
        {
            OSReport("IO: the local-file media handler could not be registered\n");
            Memory::Delete(Memory::GlobalHeap, handler_);
            handler_ = nullptr;
        }
    }

    void Shutdown(int) override
    {
        // The pointer is null here when Startup failed.
        Memory::Delete(Memory::GlobalHeap, handler_);
        handler_ = nullptr;
    }

private:
    MediaHandlerLFS* handler_ = nullptr;
};

MediaModuleLFS s_mediaModuleLFS;
System::ModuleRegistrator s_mediaModuleLFSRegistrator(&s_mediaModuleLFS, "IO::MediaModuleLFS");

} // namespace

} // namespace IO
