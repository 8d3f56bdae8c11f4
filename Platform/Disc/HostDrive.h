// The real drive: host files, read in place of the disc.
//
// A host read takes no time worth queueing for, so every request is carried out
// inside the call that starts it and its callback runs before that call returns;
// priorities therefore never decide an order, and there is never anything to
// cancel. The drive is always ready: the host has no cover, motor or disc to lose.
#pragma once

#include "Platform/Disc/Disc.h"

namespace Disc {

class HostDrive : public Drive
{
public:
    // Opens a regular host file of at most DVD_MAX_FILE_LENGTH bytes.
    bool Open(const char* path, DVDFileInfo* file) override;
    bool Close(DVDFileInfo* file) override;
    bool ReadAsync(DVDFileInfo* file, void* buffer, int32_t length, int32_t offset, DVDCallback callback,
                   int32_t priority) override;
    bool SeekAsync(DVDFileInfo* file, int32_t offset, DVDCallback callback, int32_t priority) override;
    int32_t Cancel(DVDCommandBlock* block) override;
    int32_t GetCommandBlockStatus(const DVDCommandBlock* block) override;
    int32_t GetDriveStatus() override;
};

} // namespace Disc
