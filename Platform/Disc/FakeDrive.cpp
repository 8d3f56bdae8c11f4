// The test drive: memory files, scripted states and read failures.
#include "Platform/Disc/FakeDrive.h"

#include <algorithm>
#include <cstring>

namespace Disc {

// Plays a disc drive from memory with no thread or clock of its own. ReadAsync and SeekAsync serve
// a request on the spot or park it in waiting_, and parked requests move on only when a status
// query or Cancel comes. State changes happen under the mutex, where Serve turns requests into
// completions. Deliver then runs the callbacks after the lock is released, because a callback may
// call the drive again and the mutex is not recursive.
void FakeDrive::AddFile(const std::string& path, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    AddFile(path, std::vector<unsigned char>(bytes, bytes + size));
}

void FakeDrive::AddFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The index is taken before the push, so it names the new entry. Adding a path again points
    // the name at the new bytes, while files already open keep their old index and contents.
    names_[path] = static_cast<int>(files_.size());
    files_.push_back(bytes);
}

// Replaces any open countdown, so only one of the two countdowns runs at a time. Waiting requests
// are not served here, even if the new state is ready; the next status query does that.
void FakeDrive::SetState(int32_t state, int queries)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    stateQueries_ = queries;
    stateOpens_ = -1;
}

void FakeDrive::SetStateForOpens(int32_t state, int opens)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    stateQueries_ = -1;
    // Counted down only by opens that fail on the state, not by status queries or by opens that
    // succeed.
    stateOpens_ = opens;
}

void FakeDrive::FailRead(int call, int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up when the read is served, not when it starts, so a read that is still waiting can
    // be made to fail too.
    readFailures_[call] = result;
}

int FakeDrive::ReadCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

int FakeDrive::OpenCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

int FakeDrive::OpenFiles()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openFiles_;
}

int FakeDrive::StatusQueryCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statusQueries_;
}

int32_t FakeDrive::LastReadPriority()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastReadPriority_;
}

// A fatal error counts as serving: its requests complete at once with an error instead of waiting.
bool FakeDrive::Serving() const
{
    switch (state_)
    {
    case DVD_STATE_NO_DISK:
    case DVD_STATE_WRONG_DISK:
    case DVD_STATE_COVER_OPEN:
    case DVD_STATE_MOTOR_STOPPED:
    case DVD_STATE_RETRY:
        return false;
    default:
        return true;
    }
}

bool FakeDrive::Open(const char* path, DVDFileInfo* file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Failed opens count too.
    ++opens_;
    file->cb = DVDCommandBlock{};
    file->hostFile = -1;
    file->length = 0;
    file->openFailure = Host::FileFailure::NONE;
    if (state_ == DVD_STATE_NO_DISK || state_ == DVD_STATE_WRONG_DISK || state_ == DVD_STATE_FATAL_ERROR)
    {
        // Nothing can be looked up; the block defers to the drive's state.
        file->cb.state = state_ == DVD_STATE_FATAL_ERROR ? DVD_STATE_FATAL_ERROR : DVD_STATE_WAITING;
        // With a count of 2, the first two opens fail and the second one makes the drive ready, so
        // the third looks up its path.
        if (stateOpens_ > 0 && --stateOpens_ == 0)
            state_ = DVD_STATE_END;
        return false;
    }
    // A null path is treated as a file that does not exist.
    const auto it = path ? names_.find(path) : names_.end();
    if (it == names_.end())
    {
        file->openFailure = Host::FileFailure::NOT_FOUND;
        return false;
    }
    file->hostFile = it->second;
    file->length = static_cast<uint32_t>(files_[static_cast<size_t>(it->second)].size());
    ++openFiles_;
    return true;
}

bool FakeDrive::Close(DVDFileInfo* file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Closing a file that is not open leaves the open count alone.
    if (file->hostFile < 0)
        return false;
    file->hostFile = -1;
    --openFiles_;
    return true;
}

// The file's command block must be filled in beforehand, since the offset, length and target are
// read from it.
FakeDrive::Completion FakeDrive::Serve(const Pending& request)
{
    DVDFileInfo* file = request.file;
    if (state_ == DVD_STATE_FATAL_ERROR)
        return {file, DVD_RESULT_FATAL_ERROR};
    if (!request.isRead)
        return {file, DVD_RESULT_GOOD};

    // The handle is used as an index, so the file must stay open until its waiting read has been
    // served.
    const std::vector<unsigned char>& bytes = files_[static_cast<size_t>(file->hostFile)];
    const ReadExtent extent = PlanRead(file->length, file->cb.offset, file->cb.length);
    int32_t result = extent.copy + extent.zero;
    int32_t copy = extent.copy;
    int32_t zero = extent.zero;
    const auto failure = readFailures_.find(request.readIndex);
    if (failure != readFailures_.end())
    {
        // Only the first `result` bytes arrive (none for an error).
        result = failure->second;
        // With 50 file bytes and 14 zeros planned, a scripted result of 60 delivers 50 and 10, a
        // result of 10 delivers 10 and none, and a negative result delivers nothing. The clamp
        // keeps the copy within the planned extent.
        const int32_t arrive = std::max(0, std::min(result, copy + zero));
        copy = std::min(copy, arrive);
        zero = arrive - copy;
    }
    char* out = static_cast<char*>(file->cb.addr);
    if (copy > 0)
        std::memcpy(out, bytes.data() + file->cb.offset, static_cast<size_t>(copy));
    if (zero > 0)
        std::memset(out + copy, 0, static_cast<size_t>(zero));
    return {file, result};
}

void FakeDrive::Deliver(const std::vector<Completion>& done)
{
    for (const Completion& c : done)
    {
        // The block is finished before the callback runs, because the callback may start a new
        // request on the same file and a later write would overwrite its state.
        c.file->cb.state = c.state;
        c.file->cb.transferredSize = c.result > 0 ? c.result : 0;
        if (c.file->callback)
            c.file->callback(c.result, c.file);
    }
}

// Needs the lock held, and the caller must pass the result to Deliver after releasing it. Requests
// are served in the order they were made.
std::vector<FakeDrive::Completion> FakeDrive::ServeWaiting()
{
    std::vector<Completion> done;
    if (!Serving())
        return done;
    for (const Pending& request : waiting_)
        done.push_back(Serve(request));
    waiting_.clear();
    return done;
}

bool FakeDrive::ReadAsync(DVDFileInfo* file, void* buffer, int32_t length, int32_t offset, DVDCallback callback,
                          int32_t priority)
{
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!CanStart(file, buffer, length, offset))
            return false;
        file->callback = callback;
        file->cb = DVDCommandBlock{DVD_STATE_BUSY, priority, buffer, length, offset, 0};
        lastReadPriority_ = priority;
        // Only accepted reads take a number, and waiting ones take theirs now, so the order of
        // starting decides which read a scripted failure hits.
        const Pending request{file, true, reads_++};
        if (Serving())
            done.push_back(Serve(request));
        else
        {
            file->cb.state = DVD_STATE_WAITING;
            waiting_.push_back(request);
        }
    }
    // When the drive is serving, the callback has already run by the time this call returns true.
    Deliver(done);
    return true;
}

bool FakeDrive::SeekAsync(DVDFileInfo* file, int32_t offset, DVDCallback callback, int32_t priority)
{
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A seek moves no data, so it passes the check with no buffer and a length of 0.
        if (!CanStart(file, nullptr, 0, offset))
            return false;
        file->callback = callback;
        file->cb = DVDCommandBlock{DVD_STATE_BUSY, priority, nullptr, 0, offset, 0};
        // Seeks take no read number and leave the read count unchanged.
        const Pending request{file, false, -1};
        if (Serving())
            done.push_back(Serve(request));
        else
        {
            file->cb.state = DVD_STATE_WAITING;
            waiting_.push_back(request);
        }
    }
    Deliver(done);
    return true;
}

int32_t FakeDrive::Cancel(DVDCommandBlock* block)
{
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                     [block](const Pending& p) { return &p.file->cb == block; });
        // Only waiting requests can be found here; one already served is no longer in the list,
        // and its callback is not called a second time.
        if (it == waiting_.end())
            return 0;
        done.push_back({it->file, DVD_RESULT_CANCELED, DVD_STATE_CANCELED});
        waiting_.erase(it);
    }
    Deliver(done);
    return 0;
}

int32_t FakeDrive::GetCommandBlockStatus(const DVDCommandBlock* block)
{
    std::vector<Completion> done;
    int32_t drive;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This query can complete waiting requests, but it does not run down the state countdown
        // or add to the query count.
        done = ServeWaiting();
        drive = state_;
    }
    Deliver(done);
    // Read after Deliver, so a request completed by this very call already shows its final state.
    return block ? block->state : drive;
}

int32_t FakeDrive::GetDriveStatus()
{
    std::vector<Completion> done;
    int32_t status;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++statusQueries_;
        // The state is taken before the countdown. With a count of 1, this call still returns the
        // old state, yet the drive becomes ready and the waiting requests complete before it
        // returns.
        status = state_;
        if (stateQueries_ > 0 && --stateQueries_ == 0)
            state_ = DVD_STATE_END;
        done = ServeWaiting();
    }
    Deliver(done);
    return status;
}

} // namespace Disc
