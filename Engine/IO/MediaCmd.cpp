// Media commands: name qualification and the command queue.
#include "Engine/IO/MediaCmd.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/Game.h"
#include "Platform/OS/OS.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace IO {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// True when a component of the name, between separators, is "..".
bool ClimbsOut(const char* name)
{
    // Walks the name one component at a time and compares whole components, so "a/../b" is caught
    // at its second part while "a..b" and "..." pass.
    for (const char* part = name; *part;)
    {
        const char* end = part;
        while (*end && !IsSeparator(*end))
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return true;
        // Steps over one separator or stays on the terminating 0, so a doubled or trailing
        // separator only yields an empty part or ends the loop.
        part = *end ? end + 1 : end;
    }
    return false;
}

} // namespace

bool MediaCmdOpen::FullyQualify(char* buffer, int capacity, const char* name)
{
    if (capacity <= 0)
        return false;
    // From here on each refusal leaves an empty string in the buffer, not stale text.
    buffer[0] = 0;
    if (!name)
        return false;
    if (ClimbsOut(name))
    {
        OSReport("IO: refused \"%s\": a \"..\" in a file name would leave the content root\n", name);
        return false;
    }
    const char* root = System::ContentRoot();
    const char delimiter = System::config ? System::config->io.mediaIO.pathDelim : '/';
    const int length = IsSeparator(name[0]) ? std::snprintf(buffer, static_cast<size_t>(capacity), "%s%s", root, name)
                                            : std::snprintf(buffer, static_cast<size_t>(capacity), "%s%c%s", root,
                                                            delimiter, name);
    // snprintf returns the length the full text needs, without the terminating 0. With a capacity
    // of 256, a length of 255 fits and 256 is refused.
    if (length < 0 || length >= capacity)
    {
        OSReport("IO: refused \"%.60s\": with the content root it is %d characters, more than %d\n", name, length,
                 capacity - 1);
        buffer[0] = 0;
        return false;
    }
    // Starts at the front of the buffer, so separators inside the content root are converted along
    // with those of the name.
    for (char* c = buffer; *c; ++c)
    {
        if (IsSeparator(*c))
            *c = delimiter;
    }
    return true;
}

bool CmdQueue::Init(int poolBytes)
{
    commChan = Memory::New<System::CommChannel>(Memory::GlobalHeap, eMemMgrTag_IO);
    char* ring = static_cast<char*>(
        Memory::AllocGlobalHeap(static_cast<unsigned long>(poolBytes), Memory::GlobalHeap, eMemMgrTag_IO));
    if (!commChan || !ring)
    {
        OSReport("IO: no memory for a command queue of %d bytes\n", poolBytes);
        Memory::FreeGlobalHeap(ring, Memory::GlobalHeap);
        Memory::Delete(Memory::GlobalHeap, commChan);
        // A null commChan is how Done knows there is nothing to free.
        commChan = nullptr;
        return false;
    }
    commChan->Init(0);
    commChan->SetPool(ring, poolBytes);
    return true;
}

void CmdQueue::Done()
{
    if (!commChan)
        return;
    // The ring's address is kept only in the channel, so the ring has to be freed before the
    // channel is.
    Memory::FreeGlobalHeap(commChan->poolInfo.pool, Memory::GlobalHeap);
    Memory::Delete(Memory::GlobalHeap, commChan);
    commChan = nullptr;
}

MediaCmd* CmdQueue::CmdAcquire(enMediaCmdType type, MediaObject* owner)
{
    void* entry = commChan->Acquire(sizeof(MediaCmd), alignof(MediaCmd));
    if (!entry)
        return nullptr;
    // Built in place in the ring. The union is left unset, so the caller fills the member that
    // matches the type before CmdCommit.
    MediaCmd* cmd = new (entry) MediaCmd;
    cmd->cmdType = type;
    cmd->owner = owner;
    return cmd;
}

void CmdQueue::CmdCommit(MediaCmd* cmd)
{
    if (MediaObject* owner = cmd->owner)
    {
        System::CriticalSectionScope lock(owner->critStatus);
        owner->opStatus = STATUS_BUSY;
    }
    // Counted before the command is published. Otherwise the worker could receive it and go idle
    // while WaitSettled still compared against the old count.
    OSLockMutex(&settleLock);
    ++committed;
    OSUnlockMutex(&settleLock);
    commChan->Commit();
}

MediaCmd* CmdQueue::CmdReceive(bool wait)
{
    int size = 0;
    MediaCmd* cmd = static_cast<MediaCmd*>(commChan->Receive(&size, wait));
    if (cmd)
    {
        OSLockMutex(&settleLock);
        ++received;
        OSUnlockMutex(&settleLock);
    }
    return cmd;
}

void CmdQueue::CmdIdle()
{
    OSLockMutex(&settleLock);
    // Takes the received count, not the committed one: with 5 committed and 4 received, idleAt
    // becomes 4 and WaitSettled keeps sleeping.
    idleAt = received;
    OSUnlockMutex(&settleLock);
    OSSignalCond(&settled);
}

void CmdQueue::WaitSettled()
{
    OSLockMutex(&settleLock);
    // The counts are tested again after each wake-up, because a signal only says that the worker
    // went idle, possibly before the latest command reached it.
    while (idleAt != committed)
        OSWaitCond(&settled, &settleLock);
    OSUnlockMutex(&settleLock);
}

void CmdQueue::CmdAcknowledge()
{
    commChan->Acknowledge();
}

} // namespace IO
