// One-writer, one-reader command ring.
#include "Engine/System/CommChannel.h"

#include "Platform/OS/OS.h"

#include <cstdint>
#include <cstring>

namespace System {

namespace {

// Indices of the three header ints for Field and SetField, which multiply them by 4: SIZE lies at
// byte 4 of an entry, TOTAL_SIZE at byte 8.
enum EntryField
{
    HEADER_SIZE,
    SIZE,
    TOTAL_SIZE,
};

} // namespace

int CommChannel::Field(int offset, int index) const
{
    int value;
    std::memcpy(&value, poolInfo.pool + offset + 4 * index, sizeof value);
    return value;
}

void CommChannel::SetField(int offset, int index, int value)
{
    std::memcpy(poolInfo.pool + offset + 4 * index, &value, sizeof value);
}

void CommChannel::Init(int options)
{
    flagOptions = options;
    waitSendSize = 0;
    waitReceive = false;
    cs.Init();
    lessTraffic.Create();
    trafficSent.Create();
}

// Takes no lock and forgets whatever the ring held, so it belongs before either thread uses the
// channel. The storage stays the caller's and must outlive that use.
void CommChannel::SetPool(char* pool, int size)
{
    poolInfo.pool = pool;
    poolInfo.size = size;
    traffic.offset = 0;
    traffic.length = 0;
}

void* CommChannel::Acquire(int size, int align)
{
    if (align < 4)
        align = 4;
    // Upper bound of the entry's length, whatever padding its place needs. For size 10 and align 4
    // it is 28, while the entry itself takes 24 at a 4-aligned address.
    const int need = (size + align + 15) & ~3;
    if (size < 0 || need > poolInfo.size)
    {
        // It would wait for room forever.
        OSReport("CommChannel: an entry of %d bytes cannot fit a %d-byte ring\n", size, poolInfo.size);
        return nullptr;
    }
    cs.Enter();
    int place = 0;
    for (;;)
    {
        const int end = traffic.offset + traffic.length;
        int room;
        if (end < poolInfo.size)
        {
            place = end;
            room = poolInfo.size - end;
            // In a 100-byte ring with offset 40 and length 50, the tail has 10 bytes. A need of 28
            // consumes them, length becomes 60, and the entry goes to place 0 with 40 bytes of
            // room.
            if (room < need)
            {
                // Consume the tail and try the ring's start.
                if (room >= kHeaderSize)
                {
                    SetField(end, HEADER_SIZE, kHeaderSize);
                    SetField(end, SIZE, -1);
                    SetField(end, TOTAL_SIZE, room);
                }
                else
                {
                    std::memset(poolInfo.pool + end, kTailFill, static_cast<size_t>(room));
                }
                // The skipped tail counts as traffic, so the reader passes over it in order. If
                // the writer then waits, its next look finds the region wrapped and does not
                // consume the tail twice.
                traffic.length += room;
                place = 0;
                room = traffic.offset;
            }
        }
        else
        {
            place = end - poolInfo.size;
            room = poolInfo.size - traffic.length;
        }
        if (room >= need)
            break;
        // Set before the lock is given up, so an Acknowledge that comes before the wait already
        // sees a blocked writer. The lock must be free during the wait, or the reader could
        // release nothing. One release may free too little, hence the loop.
        waitSendSize = need;
        cs.Exit();
        lessTraffic.Wait();
        cs.Enter();
        waitSendSize = -1;
    }

    // The payload goes at the first address past a 12-byte header on the alignment.
    const uintptr_t entry = reinterpret_cast<uintptr_t>(poolInfo.pool + place);
    // Rounds up to a multiple of align. An entry at address 4100 with align 32 gets its payload at
    // 4128, a header of 28 bytes, and for size 10 a total of 40.
    const uintptr_t payload = (entry + kHeaderSize + static_cast<uintptr_t>(align) - 1) /
                              static_cast<uintptr_t>(align) * static_cast<uintptr_t>(align);
    const int headerSize = static_cast<int>(payload - entry);
    const int totalSize = (headerSize + size + 3) & ~3;
    SetField(place, HEADER_SIZE, headerSize);
    SetField(place, SIZE, size);
    SetField(place, TOTAL_SIZE, totalSize);
    // traffic.length does not grow yet, so the reader cannot see the entry while its payload is
    // being filled. Each Acquire needs its Commit before the next one.
    sizePending = totalSize;
    cs.Exit();
    return reinterpret_cast<void*>(payload);
}

void CommChannel::Commit()
{
    if (sizePending <= 0)
        return;
    cs.Enter();
    traffic.length += sizePending;
    sizePending = -1;
    if (waitReceive)
    {
        waitReceive = false;
        trafficSent.Signal();
    }
    cs.Exit();
}

void* CommChannel::Receive(int* size, bool wait)
{
    *size = 0;
    cs.Enter();
    void* result = nullptr;
    for (;;)
    {
        if (traffic.length <= 0)
        {
            if (!wait)
                break;
            waitReceive = true;
            cs.Exit();
            trafficSent.Wait();
            cs.Enter();
            // A wake that finds nothing ends the call with null instead of waiting again.
            if (traffic.length <= 0)
                break;
        }
        const int o = traffic.offset;
        const int tail = poolInfo.size - o;
        // A 12-byte filler is dropped here too, by its length alone, with the same effect as
        // reading its header.
        if (tail < kMinEntry)
        {
            traffic.length -= tail;
            traffic.offset = 0;
            continue;
        }
        if (Field(o, SIZE) == -1)
        {
            const int filler = Field(o, TOTAL_SIZE);
            traffic.length -= filler;
            traffic.offset = (o + filler) % poolInfo.size;
            continue;
        }
        *size = Field(o, SIZE);
        // Points into the ring without a copy. The entry still counts in traffic.length, so the
        // writer cannot reuse its bytes before Acknowledge.
        result = poolInfo.pool + o + Field(o, HEADER_SIZE);
        break;
    }
    cs.Exit();
    return result;
}

void CommChannel::Acknowledge()
{
    cs.Enter();
    if (traffic.length > 0)
    {
        // Relies on Receive having moved the offset past any filler or short tail to a real
        // header, so call this once after each Receive that returned an entry.
        const int totalSize = Field(traffic.offset, TOTAL_SIZE);
        traffic.offset = (traffic.offset + totalSize) % poolInfo.size;
        traffic.length -= totalSize;
        if (waitSendSize > 0)
            lessTraffic.Signal();
    }
    cs.Exit();
}

} // namespace System
