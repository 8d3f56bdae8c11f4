// Host threads, mutexes and conditions on pthreads.
#include "Platform/OS/OS.h"

#include <sched.h>
#include <unistd.h>

#include <cstring>

namespace {

// Host stack for every OS thread, bytes.
constexpr size_t kHostStackSize = 1u << 20;

// Null until the thread enters through ThreadEntry or first calls OSGetCurrentThread, which then
// fills it in.
thread_local OSThread* t_current = nullptr;
thread_local OSThread t_foreign; // record of a thread the OS layer did not create

// Runs first on each new host thread and publishes the record before the body starts, so
// OSGetCurrentThread called inside the body finds the caller's own record and not the foreign one.
void* ThreadEntry(void* arg)
{
    OSThread* thread = static_cast<OSThread*>(arg);
    t_current = thread;
    // The record may be freed once func returns (its owner waits for the body's
    // own end signal), so it is not touched afterwards.
    return thread->func(thread->arg);
}

} // namespace

bool OSCreateThread(OSThread* thread, OSThreadFunc func, void* arg, void* stackTop, uint32_t stackSize,
                    int32_t priority, uint16_t attr)
{
    if (priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX || !func)
        return false;
    // Clears `running` and the host handle as well, so a record must not be created again while
    // its thread still runs or waits to be joined.
    std::memset(static_cast<void*>(thread), 0, sizeof *thread);
    thread->func = func;
    thread->arg = arg;
    thread->stackTop = stackTop;
    thread->stackSize = stackSize;
    thread->priority = priority;
    thread->attr = attr;
    // A new thread starts out suspended once: no host thread exists until OSResumeThread brings
    // this count to zero.
    thread->suspend = 1;
    return true;
}

// Lowers the suspend count and creates the host thread when it reaches zero. Returns the count
// from before the call: a fresh record gives 1 and starts, and a second call gives 0 and changes
// nothing.
int32_t OSResumeThread(OSThread* thread)
{
    const int32_t before = thread->suspend;
    if (before <= 0)
        return before;
    thread->suspend = before - 1;
    if (thread->suspend > 0 || thread->running)
        return before;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kHostStackSize);
    if (thread->attr & OS_THREAD_ATTR_DETACH)
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Set before the thread exists, because the body may end and its owner free the record at
    // once; after a successful create this function leaves the record alone.
    thread->running = true;
    const int rc = pthread_create(&thread->handle, &attributes, ThreadEntry, thread);
    pthread_attr_destroy(&attributes);
    if (rc != 0)
    {
        thread->running = false;
        // Puts the count back, so a later resume tries the creation again.
        thread->suspend = before;
        OSReport("OSResumeThread: the host could not create a thread (error %d)\n", rc);
    }
    return before;
}

// Waits for the body to return and hands over its result. Clearing `running` makes a second join
// return false instead of joining a dead handle.
bool OSJoinThread(OSThread* thread, void** result)
{
    if (!thread->running || (thread->attr & OS_THREAD_ATTR_DETACH))
        return false;
    void* value = nullptr;
    if (pthread_join(thread->handle, &value) != 0)
        return false;
    thread->running = false;
    if (result)
        *result = value;
    return true;
}

// A thread made elsewhere, such as the main one, gets its thread-local record on the first call;
// that record dies with the thread, so the pointer must not outlive it.
OSThread* OSGetCurrentThread()
{
    if (!t_current)
    {
        t_foreign.handle = pthread_self();
        t_foreign.priority = 16;
        t_foreign.running = true;
        t_current = &t_foreign;
    }
    return t_current;
}

int32_t OSGetThreadPriority(const OSThread* thread)
{
    return thread->priority;
}

// Changes the record only; the host's scheduler is not told.
bool OSSetThreadPriority(OSThread* thread, int32_t priority)
{
    if (priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX)
        return false;
    thread->priority = priority;
    return true;
}

void OSYieldThread()
{
    sched_yield();
}

void OSSleepMicroseconds(uint32_t microseconds)
{
    usleep(microseconds);
}

void OSInitMutex(OSMutex* mutex)
{
    pthread_mutex_init(&mutex->mutex, nullptr);
}

void OSLockMutex(OSMutex* mutex)
{
    pthread_mutex_lock(&mutex->mutex);
}

void OSUnlockMutex(OSMutex* mutex)
{
    pthread_mutex_unlock(&mutex->mutex);
}

bool OSTryLockMutex(OSMutex* mutex)
{
    return pthread_mutex_trylock(&mutex->mutex) == 0;
}

void OSInitCond(OSCond* cond)
{
    pthread_cond_init(&cond->cond, nullptr);
}

// The caller must hold the mutex; it is released during the wait and held again on return. Wakes
// can be spurious, so test the awaited state in a loop.
void OSWaitCond(OSCond* cond, OSMutex* mutex)
{
    pthread_cond_wait(&cond->cond, &mutex->mutex);
}

// Wakes every waiter, not just one, so each has to check its state again.
void OSSignalCond(OSCond* cond)
{
    pthread_cond_broadcast(&cond->cond);
}
