// Media handlers: one worker thread per media target, each fed through its own
// command queue, found through the handler registry (the mogul).
#pragma once

#include "Engine/IO/MediaCmd.h"
#include "Engine/IO/MediaFile.h"
#include "Engine/System/Thread.h"
#include "Engine/Util/PoolArray.h"

namespace IO {

class MediaHandler
{
public:
    // Bytes of the command ring: room for three commands.
    static constexpr int kCmdQueueSize = 1024;

    virtual ~MediaHandler() = default;

    // The body of the handler's worker thread.
    virtual System::Thread::Runnable* CreateRunner() = 0;
    virtual int GetCmdQueueSize() const { return kCmdQueueSize; }

    // Makes the thread "MediaHandler" and the command queue, and starts the worker.
    bool ThreadCreate();
    // Sends the halt command, waits for the worker to end and frees the thread and
    // the queue. The worker first finishes the work its queue holds.
    void ThreadDone();
    bool IsRunning() const { return running_; }
    // Waits until the worker has finished every command sent to it so far.
    void WaitSettled();

    enMediaTarget tgtDevice = MEDIA_NOMORE;
    CmdQueue* cmdQueue = nullptr;
    System::Thread thread;

private:
    bool running_ = false;
};

// The registry of media handlers, one per target.
class MediaMogul
{
public:
    static constexpr int kMaxHandlers = 32;

    // The registry, made at media-module start-up; null before and after.
    static MediaMogul* Get() { return s_mogul; }
    static bool Create();
    // Stops every handler's thread, in registration order, and frees the registry.
    static void Done();

    // Registers the handler for its target.
    bool AddHandler(enMediaTarget target, MediaHandler* handler);
    // The handler registered for the target, or null.
    MediaHandler* FindHandler(enMediaTarget target);
    // True when the handler is registered (and so alive).
    bool Serves(const MediaHandler* handler) const;
    // Starts every registered handler's thread.
    void StartHandlers();
    // Waits until every running handler has finished the commands sent to it.
    void WaitSettled();

    Util::PoolArray<MediaHandler*> handlerArray;

private:
    static MediaMogul* s_mogul;
};

} // namespace IO
