// Asynchronous flash calls: a queue served by one thread of the layer, which runs
// each operation and calls its callback, in the order the calls were issued.
#include "Platform/NAND/NAND.h"

#include "Platform/NAND/NANDHost.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>

namespace {

// One queued call. The block is held by pointer and handed back to the callback untouched; the
// callback may be null, in which case the result is dropped.
struct Job
{
    std::function<int32_t()> run;
    NANDAsyncCallback callback;
    NANDCommandBlock* block;
};

// Owns the queue and its single thread. lock_ guards the queue, the flags and the start of the
// thread, but is not held while an operation or its callback runs.
class Worker
{
public:
    // The prepare handler takes lock_ before the fork, so the child copies the queue and flags in
    // a consistent state; parent and child each release their own copy. Jobs pending in the parent
    // are cleared in the child, so they run only once, in the parent.
    Worker()
    {
        // A forked child has no worker thread: it starts its own on its first
        // call. The conditions start afresh, since the parent's thread may have
        // been waiting on them when the process forked.
        pthread_atfork([] { Get().lock_.lock(); }, [] { Get().lock_.unlock(); },
                       [] {
                           Worker& worker = Get();
                           new (&worker.wake_) std::condition_variable;
                           new (&worker.idle_) std::condition_variable;
                           worker.started_ = false;
                           worker.busy_ = false;
                           worker.jobs_.clear();
                           worker.lock_.unlock();
                       });
    }

    // Lets a running job and its callback finish, then joins the thread. Jobs still queued are
    // dropped without a callback, because Serve tests stop_ before it takes another job.
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!started_)
                return;
            stop_ = true;
        }
        wake_.notify_all();
        pthread_join(thread_, nullptr);
    }

    static Worker& Get()
    {
        static Worker worker;
        return worker;
    }

    // Returns a nonzero result only when nothing was queued, and then the callback is not called.
    // On success the callback may run before this returns to the issuer, so the block must be
    // filled in beforehand.
    int32_t Queue(NANDHostOp op, std::function<int32_t()> run, NANDAsyncCallback callback, NANDCommandBlock* block)
    {
        if (const int32_t fault = NANDHost::TakeFault(op, true))
            return fault;
        if (!block)
            return NAND_RESULT_INVALID;
        std::lock_guard<std::mutex> guard(lock_);
        // The thread starts with the first call. Starting it under lock_ keeps two first callers
        // from each making one, and Serve cannot look at the queue until the job is in it.
        if (!started_)
        {
            if (pthread_create(&thread_, nullptr, &Worker::Main, this) != 0)
                return NAND_RESULT_ALLOC_FAILED;
            started_ = true;
        }
        jobs_.push_back({std::move(run), callback, block});
        wake_.notify_all();
        return NAND_RESULT_OK;
    }

    // Must not be called from a callback: busy_ stays set until that callback returns, so the wait
    // would never end.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> guard(lock_);
        idle_.wait(guard, [this] { return jobs_.empty() && !busy_; });
    }

private:
    static void* Main(void* self)
    {
        static_cast<Worker*>(self)->Serve();
        return nullptr;
    }

    void Serve()
    {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;)
        {
            wake_.wait(guard, [this] { return stop_ || !jobs_.empty(); });
            if (stop_)
                return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set before the lock is released. With one job queued, the pop leaves jobs_ empty
            // while the job has yet to run, and busy_ alone keeps WaitIdle from returning early.
            busy_ = true;
            // Unlocked so that a callback can issue the next call, which takes lock_ in Queue.
            guard.unlock();
            const int32_t result = job.run();
            if (job.callback)
                job.callback(result, job.block);
            guard.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    pthread_t thread_{};
    bool started_ = false;
    bool busy_ = false;
    bool stop_ = false;
};

int32_t Queue(NANDHostOp op, std::function<int32_t()> run, NANDAsyncCallback callback, NANDCommandBlock* block)
{
    return Worker::Get().Queue(op, std::move(run), callback, block);
}

// A copy of a path that the caller may reuse before the operation runs.
std::string PathOf(const char* path)
{
    // A null path becomes an empty one, since a std::string cannot be built from null.
    return path ? path : "";
}

} // namespace

void NANDSetUserData(NANDCommandBlock* block, void* data)
{
    block->userData = data;
}

void* NANDGetUserData(const NANDCommandBlock* block)
{
    return block->userData;
}

void NANDHostWaitIdle()
{
    Worker::Get().WaitIdle();
}

int32_t NANDGetTypeAsync(const char* path, uint8_t* type, NANDAsyncCallback callback, NANDCommandBlock* block)
{
    // Only the path is copied; type is written on the worker thread, so it must stay valid until
    // the callback.
    return Queue(NAND_OP_GET_TYPE, [p = PathOf(path), type] { return NANDGetType(p.c_str(), type); }, callback, block);
}

int32_t NANDCheckAsync(uint32_t blocks, uint32_t files, uint32_t* answer, NANDAsyncCallback callback,
                       NANDCommandBlock* block)
{
    return Queue(NAND_OP_CHECK, [=] { return NANDCheck(blocks, files, answer); }, callback, block);
}

int32_t NANDCreateAsync(const char* path, uint8_t permission, uint8_t attributes, NANDAsyncCallback callback,
                        NANDCommandBlock* block)
{
    return Queue(NAND_OP_CREATE, [p = PathOf(path), permission, attributes] {
        return NANDCreate(p.c_str(), permission, attributes);
    }, callback, block);
}

int32_t NANDOpenAsync(const char* path, NANDFileInfo* info, uint8_t access, NANDAsyncCallback callback,
                      NANDCommandBlock* block)
{
    return Queue(NAND_OP_OPEN, [p = PathOf(path), info, access] { return NANDOpen(p.c_str(), info, access); },
                 callback, block);
}

int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, uint32_t length, NANDAsyncCallback callback,
                      NANDCommandBlock* block)
{
    // The capture copies the pointers, not what they point to: info and buffer must live until the
    // operation has run.
    return Queue(NAND_OP_READ, [=] { return NANDRead(info, buffer, length); }, callback, block);
}

int32_t NANDWriteAsync(NANDFileInfo* info, const void* buffer, uint32_t length, NANDAsyncCallback callback,
                       NANDCommandBlock* block)
{
    // The data is read from buffer when the job runs, not when it is queued, so the caller must
    // leave it unchanged until the callback.
    return Queue(NAND_OP_WRITE, [=] { return NANDWrite(info, buffer, length); }, callback, block);
}

int32_t NANDCloseAsync(NANDFileInfo* info, NANDAsyncCallback callback, NANDCommandBlock* block)
{
    return Queue(NAND_OP_CLOSE, [=] { return NANDClose(info); }, callback, block);
}

int32_t NANDSimpleSafeOpenAsync(const char* path, NANDFileInfo* info, uint8_t access, void* buffer, uint32_t length,
                                NANDAsyncCallback callback, NANDCommandBlock* block, uint32_t copyLimit)
{
    // The operation uses the caller's buffer on the worker thread, so buffer and info must both
    // outlast it.
    return Queue(NAND_OP_SAFE_OPEN, [p = PathOf(path), info, access, buffer, length, copyLimit] {
        return NANDSimpleSafeOpen(p.c_str(), info, access, buffer, length, copyLimit);
    }, callback, block);
}

int32_t NANDSimpleSafeCloseAsync(NANDFileInfo* info, NANDAsyncCallback callback, NANDCommandBlock* block)
{
    return Queue(NAND_OP_SAFE_CLOSE, [=] { return NANDSimpleSafeClose(info); }, callback, block);
}

int32_t NANDSimpleSafeCancelAsync(NANDFileInfo* info, NANDAsyncCallback callback, NANDCommandBlock* block)
{
    return Queue(NAND_OP_SAFE_CANCEL, [=] { return NANDSimpleSafeCancel(info); }, callback, block);
}
