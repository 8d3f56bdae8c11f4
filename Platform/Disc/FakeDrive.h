// A drive for tests: files held in memory, drive states set by the test, and
// reads that fail on chosen calls.
//
// States and what they do to requests:
// - DVD_STATE_END (ready) serves every request at once.
// - No disc and wrong disc: opens fail; reads and seeks wait.
// - Cover open, motor stopped, retry: opens succeed (the file table is in memory),
//   reads and seeks wait.
// - Fatal error: opens fail; reads and seeks complete with DVD_RESULT_FATAL_ERROR.
// A waiting request completes at the first status query that finds the drive
// ready, on the thread that asks, as the disc's interrupt would; Cancel ends it
// with DVD_RESULT_CANCELED.
#pragma once

#include "Platform/Disc/Disc.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Disc {

class FakeDrive : public Drive
{
public:
    void AddFile(const std::string& path, const void* data, size_t size);
    void AddFile(const std::string& path, const std::vector<unsigned char>& bytes);

    // The drive reports `state` for the next `queries` drive-status queries and is
    // ready afterwards; a negative count keeps the state until the next call.
    void SetState(int32_t state, int queries = -1);
    // The drive reports `state` until `opens` opens have failed on it and is
    // ready at once afterwards: a disc put back while an open is failing.
    void SetStateForOpens(int32_t state, int opens);
    // Read number `call` (0 is the first read this drive starts) completes with
    // `result`: a negative DVD_RESULT_*, or a count smaller than asked, of which
    // that many bytes arrive.
    void FailRead(int call, int32_t result);

    int ReadCount();
    int OpenCount();
    // Files opened and not yet closed.
    int OpenFiles();
    int StatusQueryCount();
    int32_t LastReadPriority();

    bool Open(const char* path, DVDFileInfo* file) override;
    bool Close(DVDFileInfo* file) override;
    bool ReadAsync(DVDFileInfo* file, void* buffer, int32_t length, int32_t offset, DVDCallback callback,
                   int32_t priority) override;
    bool SeekAsync(DVDFileInfo* file, int32_t offset, DVDCallback callback, int32_t priority) override;
    int32_t Cancel(DVDCommandBlock* block) override;
    int32_t GetCommandBlockStatus(const DVDCommandBlock* block) override;
    int32_t GetDriveStatus() override;

private:
    struct Pending
    {
        DVDFileInfo* file;
        bool isRead;
        int readIndex;
    };
    struct Completion
    {
        DVDFileInfo* file;
        int32_t result;
        int32_t state = DVD_STATE_END; // the block's state once done
    };

    // Serves the request now (the lock is held); the caller runs the callbacks.
    Completion Serve(const Pending& request);
    // The waiting requests, served when the drive has become ready.
    std::vector<Completion> ServeWaiting();
    static void Deliver(const std::vector<Completion>& done);
    bool Serving() const;

    std::mutex mutex_;
    std::vector<std::vector<unsigned char>> files_; // a file's handle is its index
    std::map<std::string, int> names_;
    std::map<int, int32_t> readFailures_;
    std::vector<Pending> waiting_;
    int32_t state_ = DVD_STATE_END;
    int stateQueries_ = -1;
    int stateOpens_ = -1;
    int reads_ = 0;
    int opens_ = 0;
    int openFiles_ = 0;
    int statusQueries_ = 0;
    int32_t lastReadPriority_ = -1;
};

} // namespace Disc
