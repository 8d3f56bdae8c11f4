// A ring buffer that carries variable-size commands from one writing thread to
// one reading thread. The writer reserves an entry (Acquire), fills its payload
// and publishes it (Commit); the reader takes the oldest entry (Receive) and
// releases it (Acknowledge). A writer that finds no room waits for the reader,
// a reader may wait for the writer.
//
// Entry layout in the ring (32-bit host ints): headerSize (bytes to the payload,
// at least 12, chosen so that the payload is aligned), size (payload bytes, -1
// for a filler), totalSize (the entry's length rounded up to 4; a filler's whole
// length). A tail too short for the next entry is consumed: 12 bytes or more
// become a filler entry, fewer are filled with 0x33 and skipped by the reader.
#pragma once

#include "Engine/System/CriticalSection.h"
#include "Engine/System/SyncEvent.h"

namespace System {

class CommChannel
{
public:
    static constexpr int kHeaderSize = 12;
    static constexpr int kMinEntry = 13; // a tail shorter than this holds no entry
    static constexpr unsigned char kTailFill = 0x33;

    void Init(int flagOptions);
    // The ring's storage (4-byte aligned); the channel is empty.
    void SetPool(char* pool, int size);

    // Reserves an entry for size payload bytes aligned to align (at least 4) and
    // returns the payload; waits while the ring has no room. Null when the entry
    // could never fit in the ring.
    void* Acquire(int size, int align);
    // Publishes the entry of the last Acquire.
    void Commit();
    // The oldest entry's payload and its size, or null (size 0) when the channel
    // is empty (after waiting for the writer when wait is set). The entry stays
    // until Acknowledge.
    void* Receive(int* size, bool wait);
    // Releases the oldest entry.
    void Acknowledge();

    struct
    {
        char* pool;
        int size;
    } poolInfo = {nullptr, 0};
    struct
    {
        int offset; // start of the readable region
        int length; // its bytes; the region may wrap
    } traffic = {0, 0};
    int sizePending = -1; // bytes of the acquired, uncommitted entry
    int flagOptions = 0;
    CriticalSection cs;
    int waitSendSize = -1; // bytes a blocked writer needs
    bool waitReceive = false;
    SyncEvent trafficSent;
    SyncEvent lessTraffic;

private:
    int Field(int offset, int index) const;
    void SetField(int offset, int index, int value);
};

} // namespace System
