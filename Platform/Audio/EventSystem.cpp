// The event system: memory, files, the loader thread, projects and their
// groups, categories and the music system.
#include "Platform/Audio/AudioInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Audio {

namespace Detail {

namespace {

// Each block carries its size in a header of one alignment unit.
constexpr size_t kAlign = 32;

// Holds the caller's callbacks, used only while s_memorySet is true. Otherwise Alloc and Free both
// fall back to HostAlloc and HostFree, so the two must read the same flag.
MemoryCallbacks s_memory{};
bool s_memorySet = false;
// Both counters hold the sizes callers asked for. Header and alignment room are not counted, so
// the host hands out more than these figures show. They are atomic because the loader thread
// allocates without holding s_lock.
std::atomic<size_t> s_current{0};
std::atomic<size_t> s_peak{0};

EventSystemImpl* s_system = nullptr;
// Recursive because public methods call one another while holding it: load calls getProject, and
// release calls unload.
std::recursive_mutex s_lock;

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
// becomes 131 / 32 * 32 = 128.
void* HostAlloc(size_t size, void*)
{
    return std::aligned_alloc(kAlign, (size + kAlign - 1) / kAlign * kAlign);
}
void HostFree(void* block, void*)
{
    std::free(block);
}

} // namespace

// Lays out a block as padding, a 32-byte header, then the payload returned to the caller. The
// header keeps the requested size and the distance back to the callback's own pointer; Free needs
// both. Returns null when the callback does or when the size would overflow.
void* Alloc(size_t size)
{
    // Without this test, size + 2 * kAlign could wrap to a small number and the callback would
    // return a block far shorter than asked for.
    if (size > SIZE_MAX - 2 * kAlign)
        return nullptr;
    const MemoryCallbacks& m = s_memorySet ? s_memory : MemoryCallbacks{HostAlloc, HostFree, nullptr};
    // The callback's blocks are aligned to 16 at least: ask for room to move up to 32.
    auto* raw = static_cast<uint8_t*>(m.alloc(size + 2 * kAlign, m.userData));
    if (!raw)
        return nullptr;
    // Rounds up to a 32-byte boundary that leaves at least one whole unit in front for the header.
    // With raw at 0x1010, adding 63 gives 0x104F and the mask gives 0x1040: the payload starts 48
    // bytes in and the header sits at 0x1020, still inside the block.
    uint8_t* payload = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 2 * kAlign - 1) & ~(kAlign - 1));
    auto* header = reinterpret_cast<size_t*>(payload - kAlign);
    header[0] = size;
    header[1] = size_t(payload - raw);
    const size_t now = s_current.fetch_add(size) + size;
    size_t peak = s_peak.load();
    // A failed exchange reloads peak with the current value, so the loop ends either when this
    // thread has stored its figure or when another has stored one at least as high.
    while (now > peak && !s_peak.compare_exchange_weak(peak, now))
    {
    }
    return payload;
}

// Takes payload pointers from Alloc, as it reads the header just before them; null is ignored. The
// block goes back through the callbacks in force now, which is why Memory_Initialize refuses to
// change them while a system exists.
void Free(void* block)
{
    if (!block)
        return;
    auto* payload = static_cast<uint8_t*>(block);
    const auto* header = reinterpret_cast<const size_t*>(payload - kAlign);
    s_current.fetch_sub(header[0]);
    const MemoryCallbacks& m = s_memorySet ? s_memory : MemoryCallbacks{HostAlloc, HostFree, nullptr};
    m.free(payload - header[1], m.userData);
}

// Null before EventSystem_Create and after release. The loader thread reaches it through OpenPath
// without the lock, so release must join that thread before clearing the pointer.
EventSystemImpl* TheSystem()
{
    return s_system;
}

// The one lock behind the public calls. Loader jobs must not take it, because callers wait for the
// loader while holding it.
std::recursive_mutex& Lock()
{
    return s_lock;
}

// ---- Files ------------------------------------------------------------------

namespace {

// The media path joined to a name (a separator between them when the path
// does not end in one).
void MediaName(const EventSystemImpl& system, const char* name, char* out, size_t size)
{
    const size_t length = std::strlen(system.mediaPath);
    // An empty media path adds no separator, so the name is used as it stands. "media" and
    // "media/" both turn "a" into "media/a", and a trailing backslash counts as a separator too. A
    // result longer than size is cut but stays terminated.
    const bool separator = length > 0 && system.mediaPath[length - 1] != '/' && system.mediaPath[length - 1] != '\\';
    std::snprintf(out, size, "%s%s%s", system.mediaPath, separator ? "/" : "", name);
}

} // namespace

// For names relative to the media path. Callers that already hold a full path, such as a bank's
// stored one, go to OpenPath.
Result OpenFile(const char* name, File& file)
{
    EventSystemImpl* system = TheSystem();
    if (!system)
        return ERR_UNINITIALIZED;
    char path[512];
    MediaName(*system, name, path, sizeof path);
    return OpenPath(path, file);
}

// Uses the path as given and resets file first, so nothing from an earlier open survives in it. It
// takes no lock, since ReadSample calls it from the loader thread.
Result OpenPath(const char* path, File& file)
{
    EventSystemImpl* system = TheSystem();
    if (!system || !system->filesSet)
        return ERR_UNINITIALIZED;
    file = File{};
    return system->files.open(path, &file.size, &file.handle, system->files.userData);
}

// Clearing the handle makes a second call do nothing, and a file that was never opened is skipped.
void CloseFile(File& file)
{
    EventSystemImpl* system = TheSystem();
    if (file.handle && system && system->filesSet)
        system->files.close(file.handle, system->files.userData);
    file.handle = nullptr;
}

namespace {

// A read of whole 32-byte units at a position on a unit's boundary.
Result ReadUnits(EventSystemImpl& system, File& file, unsigned int position, void* buffer, unsigned int size)
{
    // Rounds up to whole units, so 70 becomes 96. Both the memset and the read cover this rounded
    // length, so buffer needs room for it and not just for size.
    const unsigned int whole = (size + 31u) & ~31u;
    std::memset(buffer, 0, whole);
    Result r = system.files.seek(file.handle, position, system.files.userData);
    if (r != OK)
        return r;
    unsigned int done = 0;
    r = system.files.read(file.handle, buffer, whole, &done, system.files.userData);
    // The last unit of a file reads short: what was asked for is there.
    if ((r == OK || r == ERR_FILE_EOF) && done >= size)
        return OK;
    // A read that reports OK but delivers too little becomes ERR_FILE_EOF. For size 70 and whole
    // 96, 80 bytes left in the file are enough, while 60 are not. Other errors pass through
    // unchanged.
    return r == OK ? ERR_FILE_EOF : r;
}

} // namespace

Result ReadFileAt(File& file, unsigned int position, void* buffer, unsigned int size)
{
    EventSystemImpl* system = TheSystem();
    if (!system || !file.handle)
        return ERR_INVALID_HANDLE;
    // The disc reads from unit boundaries only: a read that starts inside a
    // unit goes through a block of the layer's own.
    const unsigned int skip = position & 31u;
    // An aligned read goes straight into the caller's buffer, which then has to hold size rounded
    // up to 32.
    if (skip == 0)
        return ReadUnits(*system, file, position, buffer, size);
    // The extra 32 bytes hold what ReadUnits adds when it rounds up. For position 100 and size 50,
    // skip is 4, the read starts at 96, and 54 bytes round to 64, well within the 86 allocated.
    auto* bounce = static_cast<uint8_t*>(Alloc(size_t(skip) + size + 32));
    if (!bounce)
        return ERR_MEMORY;
    const Result r = ReadUnits(*system, file, position - skip, bounce, skip + size);
    if (r == OK)
        std::memcpy(buffer, bounce + skip, size);
    Free(bounce);
    return r;
}

// ---- The loader thread --------------------------------------------------------

void Loader::Start()
{
    // Set before the thread exists, so no lock is needed. It also lets the loader start again
    // after a Stop.
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
}

// Ends the thread once the job in hand is finished. Jobs still queued are dropped without running,
// and their done flag stays false. Calling it when no thread was started is harmless because of
// the joinable test.
void Loader::Stop()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // The thread has been joined by now, so the queue can be touched without the mutex. The jobs
    // themselves are not freed: the queue holds bare pointers to jobs owned elsewhere, such as
    // those inside sample slots.
    queue_.clear();
}

// The caller keeps ownership, and the job must stay alive and unmoved until done is true or the
// loader is stopped.
void Loader::Submit(Job* job)
{
    // Cleared before the job is queued. Otherwise a slot that loads a second time could be
    // published on the flag left by its first load.
    job->done.store(false);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        queue_.push_back(job);
    }
    wake_.notify_one();
}

// Waits for the whole queue and the running job, not for one particular job. Callers hold the
// audio lock meanwhile, so a job that took that lock would deadlock here.
void Loader::WaitIdle()
{
    std::unique_lock<std::mutex> hold(mutex_);
    idle_.wait(hold, [this] { return queue_.empty() && running_ == 0; });
}

// Counts the job being run as well as those queued, so it falls to zero exactly when WaitIdle
// would return.
int Loader::Pending()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return int(queue_.size()) + running_;
}

// The thread's body: takes jobs in the order submitted and holds the mutex except while a job
// runs. Stopping is tested before the queue, so a stop wins over work still waiting.
void Loader::Run()
{
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;)
    {
        wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            break;
        Job* job = queue_.front();
        queue_.pop_front();
        // Counted before the mutex is released. Without it, WaitIdle could see an empty queue and
        // return while the last job was still writing its results.
        ++running_;
        // The job runs unlocked so that Submit and Pending do not have to wait for a whole file
        // read.
        hold.unlock();
        job->run(job);
        // The last touch of the job here, since its owner may reuse it as soon as done is true.
        // The release order pairs with the acquire in PublishSlot and makes the job's writes, pcm
        // and result among them, visible to that reader.
        job->done.store(true, std::memory_order_release);
        hold.lock();
        --running_;
        if (queue_.empty() && running_ == 0)
            idle_.notify_all();
    }
}

// ---- Categories -------------------------------------------------------------

CategoryImpl* FindCategory(EventSystemImpl& system, const char* name)
{
    for (CategoryImpl* c = system.categories; c; c = c->next)
    {
        if (std::strcmp(c->name, name) == 0)
            return c;
    }
    return nullptr;
}

namespace {

// Names are unique across all projects. When the name exists already, that category is returned as
// it is and the volume passed here is ignored, so the first project to name a category sets its
// volume.
CategoryImpl* AddCategory(EventSystemImpl& system, const char* name, float volume)
{
    if (CategoryImpl* found = FindCategory(system, name))
        return found;
    auto* c = New<CategoryImpl>();
    if (!c)
        return nullptr;
    std::snprintf(c->name, sizeof c->name, "%s", name);
    c->volume = volume;
    // Categories are removed only when the system is released, so an index stays valid and is
    // never given to another category in that time.
    c->index = system.categoryCount++;
    // Appended, so that the list keeps the order categories came in.
    CategoryImpl** tail = &system.categories;
    while (*tail)
        tail = &(*tail)->next;
    *tail = c;
    return c;
}

} // namespace

// A pause anywhere up the parent chain counts. The walk relies on the chain having no loop, which
// BuildProject sees to when it sets parents.
bool CategoryPaused(const CategoryImpl* category)
{
    for (const CategoryImpl* c = category; c; c = c->parent)
    {
        if (c->paused)
            return true;
    }
    return false;
}

// Multiplies the volumes from the category up to the root: 0.5 under a parent at 0.8 gives 0.4.
// One muted link makes the product 0 and it stays 0 for the rest of the walk. A null category
// gives 1.
float CategoryGain(const CategoryImpl* category)
{
    float gain = 1.0f;
    for (const CategoryImpl* c = category; c; c = c->parent)
        gain = c->muted ? 0.0f : gain * c->volume;
    return gain;
}

// ---- Banks ------------------------------------------------------------------

const SampleRecord* BankImpl::Sample(uint32_t i) const
{
    // The samples offset counts from the start of the table block, which holds the file from its
    // first byte. The index is not checked here; EventDef::Sample checks it first, and slots carry
    // indices below sampleCount.
    const auto* header = reinterpret_cast<const BankHeader*>(table);
    return reinterpret_cast<const SampleRecord*>(table + header->samplesOffset.get()) + i;
}

// Null when the bank was refused or the event names a sample past the bank's end. Callers treat
// that as missing data, which is how events of an absent bank fail to load without any special
// case.
const SampleRecord* EventDef::Sample() const
{
    return bank && bank->present && record->sample.get() < bank->sampleCount ? bank->Sample(record->sample.get())
                                                                              : nullptr;
}

SampleSlot* EventDef::Slot() const
{
    // Going through Sample applies the same tests before the slot array is indexed.
    return Sample() ? &bank->slots[record->sample.get()] : nullptr;
}

namespace {

// Reads a bank's header and sample table; a missing or bad bank leaves it
// absent, and the events that use it fail to load.
void OpenBank(BankImpl& bank)
{
    File file;
    if (OpenPath(bank.path, file) != OK)
    {
        std::fprintf(stderr, "audio: bank \"%s\" cannot be opened; its events stay silent\n", bank.name);
        return;
    }
    // Aligned to the unit size, like the blocks Alloc returns, as the file callback reads straight
    // into it.
    alignas(32) uint8_t first[sizeof(BankHeader)];
    const char* fault = nullptr;
    const auto* header = reinterpret_cast<const BankHeader*>(first);
    if (ReadFileAt(file, 0, first, sizeof first) != OK)
        fault = "it cannot be read";
    else if (header->magic.get() != kBankMagic || header->version.get() != kFileVersion)
        fault = "it is not a bank of this layer's version";
    else
    {
        // Worked out in 64 bits, because a 32-bit offset plus count times record size could wrap
        // and pass the test against the file size.
        const uint64_t tableEnd =
            uint64_t(header->samplesOffset.get()) + uint64_t(header->sampleCount.get()) * sizeof(SampleRecord);
        // The chain stops at the first fault, so the table is allocated only after its end has
        // been checked, and CheckBankFile sees it only after a full read. The second read starts
        // at 0 again, so the table block contains the header too.
        if (tableEnd > file.size || tableEnd < sizeof(BankHeader))
            fault = "its sample table lies outside it";
        else if (!(bank.table = static_cast<uint8_t*>(Alloc(size_t(tableEnd)))))
            fault = "the layer's memory is used up";
        else if (ReadFileAt(file, 0, bank.table, unsigned(tableEnd)) != OK)
            fault = "it cannot be read";
        else
            fault = CheckBankFile(bank.table, size_t(tableEnd), file.size);
    }
    CloseFile(file);
    if (!fault)
    {
        bank.sampleCount = reinterpret_cast<const BankHeader*>(bank.table)->sampleCount.get();
        // A bank with no samples is accepted; its slot array may then be null.
        bank.slots = NewArray<SampleSlot>(bank.sampleCount);
        if (bank.sampleCount && !bank.slots)
            fault = "the layer's memory is used up";
    }
    // Reached with table either null or owned by this function alone, and with no slots to free.
    // The bank object stays in the system's list, so its users still have something to drop.
    if (fault)
    {
        std::fprintf(stderr, "audio: bank \"%s\" is refused: %s; its events stay silent\n", bank.name, fault);
        Free(bank.table);
        bank.table = nullptr;
        bank.sampleCount = 0;
        return;
    }
    for (uint32_t i = 0; i < bank.sampleCount; ++i)
    {
        // The loader is handed only a slot, so the slot must lead back to its bank for the path
        // and to its own record.
        bank.slots[i].bank = &bank;
        bank.slots[i].index = i;
    }
    // Set last: until then EventDef::Sample reports no sample for this bank.
    bank.present = true;
}

// Returns the bank of that name with one more user, so projects that name the same bank share its
// samples. Null means out of memory and nothing else: a bank that cannot be opened is still
// returned, marked absent, and is not tried again while someone uses it.
BankImpl* UseBank(EventSystemImpl& system, const char* name)
{
    for (BankImpl* b = system.banks; b; b = b->next)
    {
        if (std::strcmp(b->name, name) == 0)
        {
            ++b->users;
            return b;
        }
    }
    auto* bank = New<BankImpl>();
    if (!bank)
        return nullptr;
    std::snprintf(bank->name, sizeof bank->name, "%s", name);
    // The full path is fixed here. A later setMediaPath does not move banks already in the list.
    MediaName(system, name, bank->path, sizeof bank->path);
    bank->users = 1;
    bank->next = system.banks;
    system.banks = bank;
    OpenBank(*bank);
    return bank;
}

// Gives back one use, and the last one destroys the bank. Null is accepted, so the cleanup of a
// half-built project can pass entries it never filled.
void DropBank(EventSystemImpl& system, BankImpl* bank)
{
    if (!bank || --bank->users > 0)
        return;
    // Walks the links rather than the banks, so removing the first entry needs no separate case.
    for (BankImpl** link = &system.banks; *link; link = &(*link)->next)
    {
        if (*link == bank)
        {
            *link = bank->next;
            break;
        }
    }
    for (uint32_t i = 0; i < bank->sampleCount; ++i)
    {
        SampleSlot& slot = bank->slots[i];
        // The job lives inside the slot and writes slot.pcm. The loader has to be finished with it
        // before either is freed.
        if (slot.state == SampleSlot::LOADING)
            system.loader.WaitIdle();
        if (slot.buffer)
            alDeleteBuffers(1, &slot.buffer);
        Free(slot.pcm);
    }
    DeleteArray(bank->slots, bank->sampleCount);
    Free(bank->table);
    Delete(bank);
}

} // namespace

// ---- Sample data --------------------------------------------------------------

namespace {

// Reads a sample's data into the layer's memory (any thread).
Result ReadSample(SampleSlot& slot)
{
    // Opens the bank anew for each sample, so no file handle is shared between threads. It fills
    // in slot.pcm on success and leaves the slot's state alone; that change belongs to
    // FinishSample.
    const SampleRecord* sample = slot.bank->Sample(slot.index);
    const uint32_t size = sample->dataSize.get();
    // Rounded up to whole units because an aligned ReadFileAt fills whole units: 70 bytes of data
    // take a block of 96.
    auto* pcm = static_cast<uint8_t*>(Alloc((size + 31u) & ~31u));
    if (!pcm)
        return ERR_MEMORY;
    File file;
    Result r = OpenPath(slot.bank->path, file);
    if (r == OK)
    {
        r = ReadFileAt(file, sample->dataOffset.get(), pcm, size);
        CloseFile(file);
    }
    if (r != OK)
    {
        Free(pcm);
        return r;
    }
    slot.pcm = pcm;
    return OK;
}

// Hands a read sample to the mix.
void FinishSample(SampleSlot& slot, Result read)
{
    // Kept so that a later LoadDefData can report the cause to events that share the slot.
    slot.error = read;
    if (read != OK)
    {
        slot.state = SampleSlot::FAILED;
        std::fprintf(stderr, "audio: sample %u of bank \"%s\" cannot be read (%d)\n", slot.index, slot.bank->name,
                     int(read));
        return;
    }
    const SampleRecord* sample = slot.bank->Sample(slot.index);
    // OpenAL calls for samples are made here and not in the job, so the loader thread only reads
    // files. The data is 16-bit; one channel is mono and any other count is taken as stereo.
    alGenBuffers(1, &slot.buffer);
    alBufferData(slot.buffer, sample->channels.get() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, slot.pcm,
                 ALsizei(sample->dataSize.get()), ALsizei(sample->rate.get()));
    // slot.pcm is kept whichever way this goes; FreeDefData or DropBank frees it.
    slot.state = alGetError() == AL_NO_ERROR ? SampleSlot::LOADED : SampleSlot::FAILED;
    if (slot.state == SampleSlot::FAILED)
        slot.error = ERR_MEMORY; // the mix has no room for it
}

// The result is parked in the job, not in the slot, until PublishSlot takes it up after seeing
// done.
void RunSampleJob(Job* job)
{
    auto* load = static_cast<SampleSlot::LoadJob*>(job);
    load->result = ReadSample(*load->slot);
}

// Moves a finished background load into the mix. The test for LOADING keeps a slot from being
// finished twice, as FinishSample always leaves that state.
void PublishSlot(SampleSlot& slot)
{
    if (slot.state == SampleSlot::LOADING && slot.job.done.load(std::memory_order_acquire))
        FinishSample(slot, slot.job.result);
}

} // namespace

// Makes one event's sample available. Blocking calls return with the load settled. Non-blocking
// ones return OK once the load is queued, so a failed read shows up only in a later call. The
// caller holds the audio lock.
Result LoadDefData(EventDef& def, bool blocking)
{
    if (def.Streamed())
        return def.Sample() ? OK : ERR_FILE_NOTFOUND; // streams read as they play
    SampleSlot* slot = def.Slot();
    if (!slot)
        return ERR_FILE_NOTFOUND;
    // An event counts once in refs however often it is loaded. Two events on one sample give refs
    // 2, and loading either of them again leaves it at 2.
    if (!def.holdsData)
    {
        def.holdsData = true;
        ++slot->refs;
    }
    EventSystemImpl& system = *TheSystem();
    // A retry needs this event to be the only holder. If A failed alone, refs is 1 and its next
    // load reads again; if B also holds the slot, refs is 2 and both get the stored error.
    if (slot->state == SampleSlot::FAILED && slot->refs == 1)
        slot->state = SampleSlot::UNLOADED; // a later load tries again
    if (slot->state == SampleSlot::UNLOADED)
    {
        if (blocking)
        {
            // No job is queued on this path: the read happens on the calling thread, and
            // FinishSample replaces the state at once.
            slot->state = SampleSlot::LOADING;
            FinishSample(*slot, ReadSample(*slot));
        }
        else
        {
            slot->state = SampleSlot::LOADING;
            slot->job.slot = slot;
            slot->job.run = RunSampleJob;
            system.loader.Submit(&slot->job);
        }
    }
    else if (slot->state == SampleSlot::LOADING && blocking)
    {
        // After the wait the job's done flag is set, so PublishSlot finishes the slot and the
        // state below is final.
        system.loader.WaitIdle();
        PublishSlot(*slot);
    }
    return slot->state == SampleSlot::FAILED ? slot->error : OK;
}

// Gives back the event's hold on its sample; the last holder frees the data. Streamed events never
// set holdsData, so for them this only stops what is playing.
void FreeDefData(EventDef& def)
{
    // Playback ends before the buffer is deleted, since OpenAL refuses to delete a buffer that a
    // source still uses.
    StopDef(def);
    SampleSlot* slot = def.Slot();
    if (!def.holdsData || !slot)
        return;
    def.holdsData = false;
    if (--slot->refs > 0)
        return;
    // The job still writes to this slot, so it must end first. Publishing then settles the state,
    // and a buffer made there is deleted just below along with the rest.
    if (slot->state == SampleSlot::LOADING)
    {
        TheSystem()->loader.WaitIdle();
        PublishSlot(*slot);
    }
    if (slot->buffer)
        alDeleteBuffers(1, &slot->buffer);
    slot->buffer = 0;
    Free(slot->pcm);
    slot->pcm = nullptr;
    slot->state = SampleSlot::UNLOADED;
}

// Takes up whatever the loader has finished, for bank samples and for the streams of event
// instances. It never waits: loads still under way are left for the next call.
void PublishLoads(EventSystemImpl& system)
{
    for (BankImpl* bank = system.banks; bank; bank = bank->next)
    {
        for (uint32_t i = 0; i < bank->sampleCount; ++i)
            PublishSlot(bank->slots[i]);
    }
    for (ProjectImpl* project : system.projects)
    {
        if (!project)
            continue;
        for (uint32_t e = 0; e < project->EventCount(); ++e)
        {
            for (EventInstance* i = project->defs[e].instances; i; i = i->next)
            {
                if (i->stream)
                    StreamPublish(*i->stream);
            }
        }
    }
}

// ---- Projects ---------------------------------------------------------------

namespace {

// Also undoes a project whose BuildProject stopped halfway, hence the tests on defs and banks.
// Events go before banks, because FreeDefData finds its slot through the bank. The loader should
// be idle, or this waits for it when it meets a loading sample.
void DestroyProject(EventSystemImpl& system, ProjectImpl* project)
{
    for (uint32_t e = 0; project->defs && e < project->EventCount(); ++e)
    {
        FreeDefData(project->defs[e]);
        DestroyInstances(project->defs[e]);
    }
    for (uint32_t b = 0; project->banks && b < project->header->bankCount.get(); ++b)
        DropBank(system, project->banks[b]);
    DeleteArray(project->defs, project->EventCount());
    DeleteArray(project->groups, project->GroupCount());
    // Frees the array of pointers, not the categories. Those belong to the system, may be shared
    // with other projects, and live until it is released.
    Free(project->categories);
    Free(project->banks);
    // The header and all records point into this block, so it is freed after everything that reads
    // their counts.
    Free(project->file);
    // A project that found no free place in the table has no index and nothing to clear.
    if (project->index >= 0)
        system.projects[project->index] = nullptr;
    Delete(project);
}

// Builds the project's records from its checked file.
Result BuildProject(EventSystemImpl& system, ProjectImpl& p)
{
    // The records are used in place inside p.file, so the file block must live as long as the
    // project. On an error the function just returns, and load hands the partial project to
    // DestroyProject.
    const ProjectHeader& h = *p.header;
    const auto* groupRecords = reinterpret_cast<const GroupRecord*>(p.file + h.groupsOffset.get());
    const auto* eventRecords = reinterpret_cast<const EventRecord*>(p.file + h.eventsOffset.get());
    const auto* categoryRecords = reinterpret_cast<const CategoryRecord*>(p.file + h.categoriesOffset.get());
    const auto* bankNames = reinterpret_cast<const be<uint32_t>*>(p.file + h.banksOffset.get());
    const auto* cues = reinterpret_cast<const CueRecord*>(p.file + h.cuesOffset.get());

    p.groups = NewArray<GroupImpl>(h.groupCount.get());
    p.defs = NewArray<EventDef>(h.eventCount.get());
    p.categories = NewArray<CategoryImpl*>(h.categoryCount.get());
    p.banks = NewArray<BankImpl*>(h.bankCount.get());
    // A null array counts as a failure only when its count is not zero.
    if ((h.groupCount.get() && !p.groups) || (h.eventCount.get() && !p.defs) ||
        (h.categoryCount.get() && !p.categories) || (h.bankCount.get() && !p.banks))
        return ERR_MEMORY;

    // Categories: one tree by name across projects, "master" at its root.
    CategoryImpl* master = AddCategory(system, "master", 1.0f);
    if (!master)
        return ERR_MEMORY;
    // Two passes: every category is created before any parent is looked up, so a parent may come
    // later in the file than its child.
    for (uint32_t c = 0; c < h.categoryCount.get(); ++c)
    {
        CategoryImpl* category = AddCategory(system, p.String(categoryRecords[c].name.get()),
                                             categoryRecords[c].volume.get());
        if (!category)
            return ERR_MEMORY;
        p.categories[c] = category;
    }
    for (uint32_t c = 0; c < h.categoryCount.get(); ++c)
    {
        CategoryImpl* category = p.categories[c];
        if (category == master)
            continue;
        const uint32_t parentRef = categoryRecords[c].parent.get();
        // Takes master when the record names no parent; a name that is not found also ends up at
        // master below.
        CategoryImpl* parent = parentRef == kNoParent ? master : FindCategory(system, p.String(parentRef));
        // A parent chain that would come back to the category is cut at master.
        for (CategoryImpl* up = parent; up; up = up->parent)
        {
            // If A names B as parent and B names A, A is given B first. For B the walk from A then
            // reaches B itself, so B goes under master and the chain is A, B, master. Left as a
            // loop, CategoryGain would never end.
            if (up == category)
            {
                parent = master;
                break;
            }
        }
        // A category that already has a parent from an earlier project keeps it, so loading
        // another project does not move it in the tree.
        if (!category->parent)
            category->parent = parent ? parent : master;
    }
    for (uint32_t b = 0; b < h.bankCount.get(); ++b)
    {
        p.banks[b] = UseBank(system, p.String(bankNames[b].get()));
        if (!p.banks[b])
            return ERR_MEMORY;
    }
    for (uint32_t g = 0; g < h.groupCount.get(); ++g)
    {
        GroupImpl& group = p.groups[g];
        group.project = &p;
        group.record = &groupRecords[g];
        const int32_t parent = groupRecords[g].parent.get();
        group.parent = parent >= 0 ? &p.groups[parent] : nullptr;
        // The index counts within the parent: group 6 under a parent whose firstGroup is 4 gets
        // index 2. Top groups use their place in the table, which getGroupByIndex relies on.
        group.index = parent >= 0 ? int(g - groupRecords[parent].firstGroup.get()) : int(g);
    }
    for (uint32_t e = 0; e < h.eventCount.get(); ++e)
    {
        EventDef& def = p.defs[e];
        def.project = &p;
        def.record = &eventRecords[e];
        // The group, category and bank numbers are used as read. Only a file that CheckProjectFile
        // accepted gets this far.
        def.group = &p.groups[eventRecords[e].group.get()];
        def.category = p.categories[eventRecords[e].category.get()];
        def.bank = p.banks[eventRecords[e].bank.get()];
        // Counted from the group's first event, so event 12 in a group starting at 10 has index 2.
        def.index = int(e - def.group->record->firstEvent.get());
    }
    // Several cues may name one event; it is marked once, and ForEachCueDef then visits it once.
    for (uint32_t c = 0; c < h.cueCount.get(); ++c)
        p.defs[cues[c].event.get()].isCue = true;
    return OK;
}

} // namespace

// ---- Event system -------------------------------------------------------------

} // namespace Detail

using namespace Detail;

// Call it before EventSystem_Create. Once a system exists, live blocks came from the current
// callbacks and must go back to them, so the change is refused. Null callbacks select the host
// allocator again, and the statistics restart at zero.
Result Memory_Initialize(const MemoryCallbacks* callbacks)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (TheSystem())
        return ERR_INVALID_PARAM;
    s_memorySet = callbacks != nullptr;
    if (callbacks)
        s_memory = *callbacks;
    s_current.store(0);
    s_peak.store(0);
    return OK;
}

// Either pointer may be null. The two values are read one after the other, so they need not come
// from the same instant when another thread allocates.
void Memory_GetStats(size_t* current, size_t* peak)
{
    if (current)
        *current = s_current.load();
    if (peak)
        *peak = s_peak.load();
}

// One system at a time: a second call fails and sets *out to null until the first system is
// released. The system still needs init before projects can load.
Result EventSystem_Create(EventSystem** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!out)
        return ERR_INVALID_PARAM;
    *out = nullptr;
    if (s_system)
        return ERR_INVALID_PARAM;
    s_system = New<EventSystemImpl>();
    if (!s_system)
        return ERR_MEMORY;
    *out = s_system;
    return OK;
}

namespace {

EventSystemImpl* Self(EventSystem* s)
{
    return static_cast<EventSystemImpl*>(s);
}

} // namespace

Result EventSystem::init(int maxChannels, unsigned int, void*, unsigned int)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl* self = Self(this);
    // A second init succeeds and changes nothing, even when it asks for another number of
    // channels.
    if (self->initialized)
        return OK;
    if (maxChannels <= 0)
        return ERR_INVALID_PARAM;
    self->voices = NewArray<Voice>(size_t(maxChannels));
    if (!self->voices)
        return ERR_MEMORY;
    if (!MixerOpen(maxChannels))
    {
        // Undone so that a failed init leaves no voices behind and can be called again.
        DeleteArray(self->voices, size_t(maxChannels));
        self->voices = nullptr;
        return ERR_INITIALIZATION;
    }
    // Set once the voices are there to stay: release uses it as the array's length, and
    // stopAllEvents as the range to walk.
    self->maxChannels = maxChannels;
    self->loader.Start();
    self->initialized = true;
    MixerApplyListener(self->system);
    return OK;
}

Result EventSystem::getVersion(unsigned int* version)
{
    // Reports the same number that OpenBank demands in a bank's header.
    if (!version)
        return ERR_INVALID_PARAM;
    *version = kFileVersion;
    return OK;
}

Result EventSystem::getSystemObject(System** system)
{
    // The object is a member of the event system, so the pointer is valid until release and must
    // not be freed. The same goes for the music system.
    if (!system)
        return ERR_INVALID_PARAM;
    *system = &Self(this)->system;
    return OK;
}

Result EventSystem::getMusicSystem(MusicSystem** music)
{
    if (!music)
        return ERR_INVALID_PARAM;
    *music = &Self(this)->music;
    return OK;
}

Result EventSystem::setFileSystem(const FileCallbacks* callbacks, int)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // All four functions are required, because the file helpers call them without testing each
    // one. The struct is copied, so the caller's need not outlive the call.
    if (!callbacks || !callbacks->open || !callbacks->close || !callbacks->read || !callbacks->seek)
        return ERR_INVALID_PARAM;
    Self(this)->files = *callbacks;
    Self(this)->filesSet = true;
    return OK;
}

Result EventSystem::setMediaPath(const char* path)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!path)
        return ERR_INVALID_PARAM;
    std::snprintf(Self(this)->mediaPath, sizeof Self(this)->mediaPath, "%s", path);
    return OK;
}

// Reads the whole project file, checks it, then builds the project in a free place of the table.
// Failures up to the check free the block and the object directly; after that DestroyProject does
// the cleaning. Missing banks do not make it fail, only the events that use them.
Result EventSystem::load(const char* name, void*, EventProject** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl& self = *Self(this);
    if (out)
        *out = nullptr;
    if (!name || !*name)
        return ERR_INVALID_PARAM;
    if (!self.initialized)
        return ERR_UNINITIALIZED;
    File file;
    Result r = OpenFile(name, file);
    if (r != OK)
        return r;
    auto* project = New<ProjectImpl>();
    uint8_t* bytes = file.size ? static_cast<uint8_t*>(Alloc(file.size)) : nullptr;
    // An empty file has no block either, so the size tells the two cases apart: ERR_FORMAT for
    // size 0, ERR_MEMORY otherwise.
    if (!project || !bytes)
        r = file.size ? ERR_MEMORY : ERR_FORMAT;
    else
        r = ReadFileAt(file, 0, bytes, file.size);
    CloseFile(file);
    if (r == ERR_FILE_EOF)
    {
        // The disc gave the size; a project ends on it (the tools pad it to
        // whole units), so a file that ends short of it is damaged, not the disc.
        std::fprintf(stderr, "audio: project \"%s\" is refused: it ends before its size\n", name);
        r = ERR_FORMAT;
    }
    if (r == OK)
    {
        if (const char* fault = CheckProjectFile(bytes, file.size))
        {
            std::fprintf(stderr, "audio: project \"%s\" is refused: %s\n", name, fault);
            r = ERR_FORMAT;
        }
    }
    if (r != OK)
    {
        Free(bytes);
        Delete(project);
        return r;
    }
    project->file = bytes;
    project->fileSize = file.size;
    project->header = reinterpret_cast<const ProjectHeader*>(bytes);
    // A project of the same name already loaded is that project.
    EventProject* existing = nullptr;
    // The name compared is the one inside the file, not the file's name, so the duplicate can be
    // noticed only after reading. The new copy is dropped, and the caller gets OK with the loaded
    // project.
    if (getProject(project->header->name, &existing) == OK)
    {
        Free(bytes);
        Delete(project);
        if (out)
            *out = existing;
        return OK;
    }
    // Takes the first free place, so the index of a released project is given out again. A full
    // table is reported as ERR_MEMORY.
    const auto slot = std::find(std::begin(self.projects), std::end(self.projects), nullptr);
    if (slot == std::end(self.projects))
        r = ERR_MEMORY;
    else
    {
        // Entered in the table before building, with the index set, so DestroyProject can clear
        // the entry if building fails.
        project->index = int(slot - std::begin(self.projects));
        *slot = project;
        r = BuildProject(self, *project);
    }
    if (r != OK)
    {
        DestroyProject(self, project);
        return r;
    }
    if (out)
        *out = project;
    return OK;
}

Result EventSystem::getProject(const char* name, EventProject** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!name || !out)
        return ERR_INVALID_PARAM;
    for (ProjectImpl* p : Self(this)->projects)
    {
        if (p && std::strcmp(p->header->name, name) == 0)
        {
            *out = p;
            return OK;
        }
    }
    *out = nullptr;
    return ERR_EVENT_NOTFOUND;
}

Result EventSystem::getProjectByIndex(int index, EventProject** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // The index is a place in the table, and released projects leave gaps. With projects at 0 and
    // 2, getNumProjects says 2, index 1 is refused and index 2 is accepted.
    if (!out || index < 0 || index >= kMaxProjects || !Self(this)->projects[index])
        return ERR_INVALID_PARAM;
    *out = Self(this)->projects[index];
    return OK;
}

Result EventSystem::getNumProjects(int* count)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!count)
        return ERR_INVALID_PARAM;
    *count = int(std::count_if(std::begin(Self(this)->projects), std::end(Self(this)->projects),
                               [](const ProjectImpl* p) { return p != nullptr; }));
    return OK;
}

Result EventSystem::getCategory(const char* name, EventCategory** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!name || !out)
        return ERR_INVALID_PARAM;
    *out = FindCategory(*Self(this), name);
    return *out ? OK : ERR_EVENT_NOTFOUND;
}

Result EventSystem::getNumCategories(int* count)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!count)
        return ERR_INVALID_PARAM;
    *count = Self(this)->categoryCount;
    return OK;
}

Result EventSystem::getCategoryByIndex(int index, EventCategory** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!out)
        return ERR_INVALID_PARAM;
    *out = nullptr;
    for (CategoryImpl* c = Self(this)->categories; c; c = c->next)
    {
        if (c->index == index)
        {
            *out = c;
            return OK;
        }
    }
    return ERR_INVALID_PARAM;
}

// numEvents counts event definitions, while numPlayingEvents counts playing instances, so one
// event playing three times adds 1 to the first and 3 to the second.
Result EventSystem::getInfo(EventSystemInfo* info)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!info)
        return ERR_INVALID_PARAM;
    EventSystemImpl& self = *Self(this);
    *info = EventSystemInfo{};
    for (ProjectImpl* p : self.projects)
    {
        if (!p)
            continue;
        info->numEvents += int(p->EventCount());
        for (uint32_t e = 0; e < p->EventCount(); ++e)
        {
            for (EventInstance* i = p->defs[e].instances; i; i = i->next)
                info->numPlayingEvents += i->playing ? 1 : 0;
        }
    }
    info->numInstances = self.instanceCount;
    // The loader starts in init, so before that there is nothing to ask it.
    info->numLoadsPending = self.initialized ? self.loader.Pending() : 0;
    return OK;
}

// Destroys all projects but keeps the system usable. Categories remain, with the volumes and
// parents they had, and a project loaded afterwards finds them by name.
Result EventSystem::unload()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl& self = *Self(this);
    // Waiting once here settles the queued loads before any slot or stream they write to is taken
    // down.
    if (self.initialized)
        self.loader.WaitIdle();
    for (ProjectImpl*& p : self.projects)
    {
        // DestroyProject clears the table entry itself through the project's index.
        if (p)
            DestroyProject(self, p);
    }
    return OK;
}

Result EventSystem::update()
{
    // Loads taken up and voices serviced: the low-level system's step.
    return Self(this)->system.update();
}

// The order matters: projects go first, while the loader can still be waited for, then the loader
// stops, and sources and filters are deleted before the mixer closes. The object itself is
// deleted, so no pointer obtained from the system may be used afterwards.
Result EventSystem::release()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl* self = Self(this);
    unload();
    ReleaseGeometries(*self);
    ReleasePrompts(*self);
    if (self->initialized)
        self->loader.Stop();
    while (CategoryImpl* c = self->categories)
    {
        self->categories = c->next;
        Delete(c);
    }
    // Each pass gives back one use, so a bank with several users takes several passes before it
    // leaves the list and the loop moves on.
    while (self->banks)
        DropBank(*self, self->banks);
    if (self->voices)
    {
        for (int v = 0; v < self->maxChannels; ++v)
        {
            MixerDeleteFilter(self->voices[v]);
            if (self->voices[v].source)
                alDeleteSources(1, &self->voices[v].source);
        }
        DeleteArray(self->voices, size_t(self->maxChannels));
    }
    if (self->initialized)
        MixerClose();
    Delete(self);
    // Cleared last: the loader thread and the cleanup above still look the system up through
    // TheSystem. From here a new system may be created.
    s_system = nullptr;
    return OK;
}

// ---- Projects -------------------------------------------------------------------

namespace {

ProjectImpl* Self(EventProject* p)
{
    return static_cast<ProjectImpl*>(p);
}

} // namespace

Result EventProject::getInfo(ProjectInfo* info)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!info)
        return ERR_INVALID_PARAM;
    // The name points into the project's file block, so it is valid until the project is released.
    ProjectImpl& p = *Self(this);
    *info = ProjectInfo{p.index, p.header->name, int(p.EventCount()), int(p.GroupCount())};
    return OK;
}

Result EventProject::getNumGroups(int* count)
{
    if (!count)
        return ERR_INVALID_PARAM;
    *count = int(Self(this)->header->topGroupCount.get());
    return OK;
}

Result EventProject::getGroupByIndex(int index, bool, EventGroup** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!out)
        return ERR_INVALID_PARAM;
    ProjectImpl& p = *Self(this);
    // Top groups stand at the front of the group table, so the index serves directly. Nested
    // groups are reached through EventGroup::getGroupByIndex.
    if (index < 0 || uint32_t(index) >= p.header->topGroupCount.get())
    {
        *out = nullptr;
        return ERR_INVALID_PARAM;
    }
    *out = &p.groups[index];
    return OK;
}

// Searches the top groups only; a nested group's name is not found here.
Result EventProject::getGroup(const char* name, bool, EventGroup** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!name || !out)
        return ERR_INVALID_PARAM;
    ProjectImpl& p = *Self(this);
    for (uint32_t g = 0; g < p.header->topGroupCount.get(); ++g)
    {
        if (std::strcmp(p.String(p.groups[g].record->name.get()), name) == 0)
        {
            *out = &p.groups[g];
            return OK;
        }
    }
    *out = nullptr;
    return ERR_EVENT_NOTFOUND;
}

Result EventProject::stopAllEvents(bool)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    ProjectImpl& p = *Self(this);
    for (uint32_t e = 0; e < p.EventCount(); ++e)
        StopDef(p.defs[e]);
    return OK;
}

Result EventProject::release()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl* system = TheSystem();
    if (!system)
        return ERR_UNINITIALIZED;
    // Waits for all queued loads, including those of other projects, so that none still writes to
    // what is destroyed next. The project object is gone when this returns.
    system->loader.WaitIdle();
    DestroyProject(*system, Self(this));
    return OK;
}

// ---- Groups -------------------------------------------------------------------

namespace {

GroupImpl* Self(EventGroup* g)
{
    return static_cast<GroupImpl*>(g);
}

// Every event of the group and of the groups below it.
template <class Visit>
void ForEachDef(GroupImpl& group, Visit&& visit)
{
    // A group's events and its child groups each form one unbroken range in the project's tables:
    // firstEvent 10 with eventCount 3 visits 10, 11 and 12. The recursion passes the same visitor
    // down, so results it captures gather over the whole subtree.
    ProjectImpl& p = *group.project;
    const GroupRecord& r = *group.record;
    for (uint32_t e = r.firstEvent.get(); e < r.firstEvent.get() + r.eventCount.get(); ++e)
        visit(p.defs[e]);
    for (uint32_t g = r.firstGroup.get(); g < r.firstGroup.get() + r.groupCount.get(); ++g)
        ForEachDef(p.groups[g], visit);
}

} // namespace

Result EventGroup::getInfo(int* index, const char** name)
{
    GroupImpl& g = *Self(this);
    if (index)
        *index = g.index;
    if (name)
        *name = g.project->String(g.record->name.get());
    return OK;
}

Result EventGroup::getNumGroups(int* count)
{
    if (!count)
        return ERR_INVALID_PARAM;
    *count = int(Self(this)->record->groupCount.get());
    return OK;
}

Result EventGroup::getGroupByIndex(int index, bool, EventGroup** out)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!out)
        return ERR_INVALID_PARAM;
    GroupImpl& g = *Self(this);
    *out = nullptr;
    // The index is relative to this group: with firstGroup 4, index 2 is group 6 of the project's
    // table.
    if (index < 0 || uint32_t(index) >= g.record->groupCount.get())
        return ERR_INVALID_PARAM;
    *out = &g.project->groups[g.record->firstGroup.get() + uint32_t(index)];
    return OK;
}

Result EventGroup::getNumEvents(int* count)
{
    if (!count)
        return ERR_INVALID_PARAM;
    *count = int(Self(this)->record->eventCount.get());
    return OK;
}

// Gives OK with null for a top group, so the result code alone does not tell whether there is a
// parent.
Result EventGroup::getParentGroup(EventGroup** out)
{
    if (!out)
        return ERR_INVALID_PARAM;
    *out = Self(this)->parent;
    return OK;
}

Result EventGroup::getParentProject(EventProject** out)
{
    if (!out)
        return ERR_INVALID_PARAM;
    *out = Self(this)->project;
    return OK;
}

Result EventGroup::loadEventData(int, unsigned int mode)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // One failure does not stop the rest from loading. The last error is returned, so earlier ones
    // are lost and events without an error are loaded or loading.
    Result last = OK;
    ForEachDef(*Self(this), [&](EventDef& def) {
        const Result r = LoadDefData(def, (mode & EVENT_NONBLOCKING) == 0);
        if (r != OK)
            last = r;
    });
    return last;
}

Result EventGroup::freeEventData(Event* event, bool)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    GroupImpl& g = *Self(this);
    // With an event given, the data of its definition is freed, which stops all instances of it
    // and not just this one. The event must belong to this very group; one from a nested group is
    // refused, though a null event does reach the nested groups.
    if (event)
    {
        EventDef* def = static_cast<EventInstance*>(event)->def;
        if (def->group != &g)
            return ERR_INVALID_PARAM;
        FreeDefData(*def);
        return OK;
    }
    ForEachDef(g, [](EventDef& def) { FreeDefData(def); });
    return OK;
}

// ---- Categories ------------------------------------------------------------------

namespace {

CategoryImpl* Self(EventCategory* c)
{
    return static_cast<CategoryImpl*>(c);
}

} // namespace

Result EventCategory::getInfo(int* index, const char** name)
{
    if (index)
        *index = Self(this)->index;
    if (name)
        *name = Self(this)->name;
    return OK;
}

Result EventCategory::setVolume(float volume)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // Written as a negated test so that a NaN is refused along with negative values. Values above
    // 1 are cut to 1 rather than refused: 2.5 is stored as 1.
    if (!(volume >= 0.0f))
        return ERR_INVALID_PARAM;
    Self(this)->volume = std::min(volume, 1.0f);
    // The stored volume has no effect on voices already playing until it is applied to them;
    // pausing and muting need the same step.
    ApplyVoices(*TheSystem(), Self(this));
    return OK;
}

Result EventCategory::getVolume(float* volume)
{
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = Self(this)->volume;
    return OK;
}

Result EventCategory::setPaused(bool paused)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    Self(this)->paused = paused;
    ApplyVoices(*TheSystem(), Self(this));
    return OK;
}

// Tells the category's own flag. A category silent because its parent is paused still gives false;
// CategoryPaused takes in the whole chain.
Result EventCategory::getPaused(bool* paused)
{
    if (!paused)
        return ERR_INVALID_PARAM;
    *paused = Self(this)->paused;
    return OK;
}

// Kept apart from the volume, so unmuting brings back the volume that was set.
Result EventCategory::setMute(bool mute)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    Self(this)->muted = mute;
    ApplyVoices(*TheSystem(), Self(this));
    return OK;
}

Result EventCategory::getMute(bool* mute)
{
    if (!mute)
        return ERR_INVALID_PARAM;
    *mute = Self(this)->muted;
    return OK;
}

// Stops the events of this category and of those below it, by walking up from each event's
// category to see whether this one is met. Two passes are needed, as an event waiting for its data
// may not own a voice yet.
Result EventCategory::stopAllEvents()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl& system = *TheSystem();
    const CategoryImpl* category = Self(this);
    for (int v = 0; v < system.maxChannels; ++v)
    {
        EventInstance* owner = system.voices[v].owner;
        if (!owner)
            continue;
        for (const CategoryImpl* c = owner->def->category; c; c = c->parent)
        {
            if (c == category)
            {
                StopInstance(*owner, true);
                break;
            }
        }
    }
    // Events still waiting for their data to start stop too.
    for (ProjectImpl* p : system.projects)
    {
        for (uint32_t e = 0; p && e < p->EventCount(); ++e)
        {
            for (EventInstance* i = p->defs[e].instances; i; i = i->next)
            {
                if (!i->startPending)
                    continue;
                for (const CategoryImpl* c = i->def->category; c; c = c->parent)
                {
                    if (c == category)
                    {
                        StopInstance(*i, true);
                        break;
                    }
                }
            }
        }
    }
    return OK;
}

// Gives null for master, the root of the tree.
Result EventCategory::getParentCategory(EventCategory** out)
{
    if (!out)
        return ERR_INVALID_PARAM;
    *out = Self(this)->parent;
    return OK;
}

// ---- Music system -------------------------------------------------------------------

namespace {

// Visits the events that cues refer to, in all projects, by the isCue mark BuildProject set. The
// music calls act on these events alone.
template <class Visit>
void ForEachCueDef(EventSystemImpl& system, Visit&& visit)
{
    for (ProjectImpl* p : system.projects)
    {
        for (uint32_t e = 0; p && e < p->EventCount(); ++e)
        {
            if (p->defs[e].isCue)
                visit(p->defs[e]);
        }
    }
}

} // namespace

// The flag is stored on the system's music object first, then each cue instance is applied again
// so that it takes effect now. Event categories keep their own pause flags untouched.
Result MusicSystem::setPaused(bool paused)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl& system = *TheSystem();
    system.music.paused = paused;
    ForEachCueDef(system, [](EventDef& def) {
        for (EventInstance* i = def.instances; i; i = i->next)
            ApplyVoice(*i);
    });
    return OK;
}

Result MusicSystem::getPaused(bool* paused)
{
    if (!paused)
        return ERR_INVALID_PARAM;
    *paused = static_cast<MusicImpl*>(this)->paused;
    return OK;
}

Result MusicSystem::setVolume(float volume)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // Same rule as for categories: NaN and negative values are refused, larger ones cut to 1.
    if (!(volume >= 0.0f))
        return ERR_INVALID_PARAM;
    EventSystemImpl& system = *TheSystem();
    system.music.volume = std::min(volume, 1.0f);
    ForEachCueDef(system, [](EventDef& def) {
        for (EventInstance* i = def.instances; i; i = i->next)
            ApplyVoice(*i);
    });
    return OK;
}

Result MusicSystem::getVolume(float* volume)
{
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = static_cast<MusicImpl*>(this)->volume;
    return OK;
}

// Loads the data of all cue events, going on past failures and returning the last error. In the
// non-blocking mode an OK means queued, not loaded.
Result MusicSystem::loadSoundData(int, unsigned int mode)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl& system = *TheSystem();
    Result last = OK;
    ForEachCueDef(system, [&](EventDef& def) {
        const Result r = LoadDefData(def, (mode & EVENT_NONBLOCKING) == 0);
        if (r != OK)
            last = r;
    });
    system.music.dataLoaded = true;
    return last;
}

// Also stops cues that are playing, because FreeDefData stops an event before it gives up its
// data.
Result MusicSystem::freeSoundData(bool)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl& system = *TheSystem();
    ForEachCueDef(system, [](EventDef& def) { FreeDefData(def); });
    system.music.dataLoaded = false;
    return OK;
}

// Stops the cues but leaves their data loaded, and the music's pause and volume as they are.
Result MusicSystem::reset()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    ForEachCueDef(*TheSystem(), [](EventDef& def) { StopDef(def); });
    return OK;
}

// Counts cue records, not events: two cues that start the same event count as 2, although
// ForEachCueDef visits that event once.
Result MusicSystem::getNumCues(int* count)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!count)
        return ERR_INVALID_PARAM;
    int n = 0;
    for (ProjectImpl* p : TheSystem()->projects)
        n += p ? int(p->header->cueCount.get()) : 0;
    *count = n;
    return OK;
}

} // namespace Audio
