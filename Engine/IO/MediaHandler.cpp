// Media handlers, their registry and the media module.
#include "Engine/IO/MediaHandler.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/Module.h"
#include "Platform/OS/OS.h"

namespace IO {

MediaMogul* MediaMogul::s_mogul = nullptr;

bool MediaHandler::ThreadCreate()
{
    if (!thread.Create("MediaHandler", 0, 0, 0, -1, System::TP_NORMAL))
        return false;
    cmdQueue = Memory::New<CmdQueue>(Memory::GlobalHeap, eMemMgrTag_IO);
    // A failed Init has already released its channel and ring, so only the queue object is left to
    // delete.
    if (!cmdQueue || !cmdQueue->Init(GetCmdQueueSize()))
    {
        Memory::Delete(Memory::GlobalHeap, cmdQueue);
        cmdQueue = nullptr;
        // The thread never started: its records can go at once.
        thread.Destroy();
        return false;
    }
    // Set once the queue is usable, since MediaFile takes a running handler as leave to write to
    // cmdQueue.
    running_ = true;
    thread.Start(CreateRunner());
    return true;
}

void MediaHandler::ThreadDone()
{
    // Covers a handler that never started as well as a second call.
    if (!running_)
        return;
    // The halt travels through the same ring as the requests, so the worker receives it after
    // everything committed earlier.
    MediaCmd* halt = cmdQueue->CmdAcquire(MEDIA_SYSCMD_HALT_THREAD, nullptr);
    halt->halt.haltType = HALT_GRACEFUL;
    cmdQueue->CmdCommit(halt);
    // The worker reads the queue until its last pass, so the queue may be freed only after this
    // wait.
    thread.WaitForStop();
    running_ = false;
    cmdQueue->Done();
    Memory::Delete(Memory::GlobalHeap, cmdQueue);
    cmdQueue = nullptr;
    thread.Destroy();
}

void MediaHandler::WaitSettled()
{
    // A handler that is not running has no queue to wait on.
    if (running_)
        cmdQueue->WaitSettled();
}

bool MediaMogul::Create()
{
    if (s_mogul)
        return true;
    MediaHandler** slots = static_cast<MediaHandler**>(
        Memory::AllocGlobalHeap(sizeof(MediaHandler*) * kMaxHandlers, Memory::GlobalHeap, eMemMgrTag_IO));
    // The registry is made only when its slot array exists, so one test of s_mogul covers both
    // allocations.
    s_mogul = slots ? Memory::New<MediaMogul>(Memory::GlobalHeap, eMemMgrTag_IO) : nullptr;
    if (!s_mogul)
    {
        OSReport("IO: no memory for the media handler registry\n");
        Memory::FreeGlobalHeap(slots, Memory::GlobalHeap);
        return false;
    }
    s_mogul->handlerArray.SetPool(slots, kMaxHandlers);
    return true;
}

void MediaMogul::Done()
{
    if (!s_mogul)
        return;
    // Stops the threads but does not delete the handlers. They belong to the modules that made
    // them and must still be alive here.
    for (MediaHandler* handler : s_mogul->handlerArray)
        handler->ThreadDone();
    // The slot array's address is kept in the registry, so it goes first.
    Memory::FreeGlobalHeap(s_mogul->handlerArray.pool, Memory::GlobalHeap);
    Memory::Delete(Memory::GlobalHeap, s_mogul);
    s_mogul = nullptr;
}

bool MediaMogul::AddHandler(enMediaTarget target, MediaHandler* handler)
{
    handler->tgtDevice = target;
    // False when the array has no slot left, that is, once kMaxHandlers (32) handlers are
    // registered.
    return handlerArray.PushBack(handler) != nullptr;
}

MediaHandler* MediaMogul::FindHandler(enMediaTarget target)
{
    for (MediaHandler* handler : handlerArray)
    {
        // The first match in registration order wins.
        if (handler->tgtDevice == target)
            return handler;
    }
    return nullptr;
}

bool MediaMogul::Serves(const MediaHandler* handler) const
{
    // Compares addresses and never follows the pointer, so a file may ask about a handler that has
    // since been destroyed.
    for (const MediaHandler* registered : handlerArray)
    {
        if (registered == handler)
            return true;
    }
    return false;
}

void MediaMogul::StartHandlers()
{
    for (MediaHandler* handler : handlerArray)
    {
        // One failed start does not hold back the others. Requests to the failed handler then end
        // at once in MediaFile::Acquire, because IsRunning stays false.
        if (!handler->IsRunning() && !handler->ThreadCreate())
            OSReport("IO: the media handler for target %d did not start\n", handler->tgtDevice);
    }
}

void MediaMogul::WaitSettled()
{
    for (MediaHandler* handler : handlerArray)
        handler->WaitSettled();
}

namespace {

// Stage 0 of Startup makes the registry, into which the handler modules then
// register; stage 1 starts the handlers' threads. Shutdown stops them.
class MediaModule : public System::Module
{
public:
    MediaModule()
    {
        events.stage[0] = EB_STARTUP | EB_SHUTDOWN;
        events.stage[1] = EB_STARTUP;
    }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // Starts after the test suite and shuts down before it, so the worker threads live
        // entirely within the suite's lifetime.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "Test::TestSuite", EB_STARTUP},
            {System::PRIORITY_BEFORE, "Test::TestSuite", EB_SHUTDOWN},
        };
        return Relations(kRelations, count);
    }

    void Startup(int stage) override
    {
        // Stage 1 checks the registry again because Create may have failed in stage 0.
        if (stage == 0)
            MediaMogul::Create();
        else if (stage == 1 && MediaMogul::Get())
            MediaMogul::Get()->StartHandlers();
    }

    void Shutdown(int stage) override
    {
        if (stage == 0)
            MediaMogul::Done();
    }
};

MediaModule s_mediaModule;
System::ModuleRegistrator s_mediaRegistrator(&s_mediaModule, "IO::MediaModule");

} // namespace

} // namespace IO
