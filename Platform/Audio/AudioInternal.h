// The audio layer's own state behind the handles of Audio.h: the handle
// classes there have no members; each is the base of one record here, and a
// call casts its handle back to the record.
#pragma once

#include "Platform/Audio/Audio.h"
#include "Platform/Audio/EventFile.h"

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace Audio::Detail {

// ---- Memory ---------------------------------------------------------------

// A block of the layer's memory aligned to 32 bytes (disc reads land in it),
// or null when the memory is used up.
void* Alloc(size_t size);
void Free(void* block);

template <class T, class... Args>
T* New(Args&&... args)
{
    void* p = Alloc(sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void Delete(T* object)
{
    if (object)
    {
        object->~T();
        Free(object);
    }
}
// `count` value-initialised Ts; null when the memory is used up (or count is 0).
template <class T>
T* NewArray(size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T))
        return nullptr;
    T* p = static_cast<T*>(Alloc(count * sizeof(T)));
    if (p)
        for (size_t i = 0; i < count; ++i)
            new (p + i) T();
    return p;
}
template <class T>
void DeleteArray(T* array, size_t count)
{
    if (!array)
        return;
    for (size_t i = 0; i < count; ++i)
        array[i].~T();
    Free(array);
}

// ---- Files ----------------------------------------------------------------

// A file opened through the program's callbacks.
struct File
{
    void* handle = nullptr;
    unsigned int size = 0; // as the callback reports it (whole 32-byte units)
};

// A file by its name in the media path.
Result OpenFile(const char* name, File& file);
// A file by its whole path (the media path it was found under kept).
Result OpenPath(const char* path, File& file);
void CloseFile(File& file);
// Reads `size` bytes at `position` into `buffer` (32-byte aligned, room for
// `size` rounded up to 32). Bytes past the file's end read as zeros.
Result ReadFileAt(File& file, unsigned int position, void* buffer, unsigned int size);

// ---- The loader thread -----------------------------------------------------

// Work the loader thread does: `run` reads; the result is taken up on the
// thread that asked (Publish) once `done` is set.
struct Job
{
    void (*run)(Job*) = nullptr;
    std::atomic<bool> done{false};
    Result result = OK;
};

class Loader
{
public:
    void Start();
    void Stop();
    void Submit(Job* job);
    // Waits until every job submitted so far has run.
    void WaitIdle();
    int Pending();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job*> queue_;
    int running_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// ---- Records behind the handles ---------------------------------------------

struct EventInstance;
struct EventDef;
struct ProjectImpl;
struct MusicPromptImpl;

struct CategoryImpl : EventCategory
{
    char name[32] = {};
    CategoryImpl* parent = nullptr;
    CategoryImpl* next = nullptr; // the system's list
    int index = 0;
    float volume = 1.0f;
    bool paused = false;
    bool muted = false;
};

// One sample of a bank, loaded for the events that use it.
struct SampleSlot
{
    enum State : uint8_t
    {
        UNLOADED,
        LOADING,
        LOADED,
        FAILED,
    };
    struct LoadJob : Job
    {
        SampleSlot* slot = nullptr;
    };
    State state = UNLOADED;
    Result error = OK;    // why it failed
    int refs = 0;         // events whose data holds it
    ALuint buffer = 0;    // the mix's copy
    uint8_t* pcm = nullptr; // the layer's copy, dataSize bytes
    LoadJob job;
    struct BankImpl* bank = nullptr;
    uint32_t index = 0;
};

struct BankImpl
{
    char name[64] = {};
    char path[512] = {}; // the media path when its project loaded, and the name
    BankImpl* next = nullptr;
    int users = 0;               // projects that name it
    bool present = false;        // the file was found and checked
    uint8_t* table = nullptr;    // header and sample records, as read
    uint32_t sampleCount = 0;
    SampleSlot* slots = nullptr; // one per sample
    const SampleRecord* Sample(uint32_t i) const;
};

struct GroupImpl : EventGroup
{
    ProjectImpl* project = nullptr;
    GroupImpl* parent = nullptr;
    const GroupRecord* record = nullptr;
    int index = 0; // within its parent (or among the top groups)
};

struct ParameterImpl : EventParameter
{
    EventInstance* owner = nullptr;
    const ParameterRecord* record = nullptr;
    int index = 0;
    float value = 0.0f;
};

struct EventDef
{
    ProjectImpl* project = nullptr;
    const EventRecord* record = nullptr;
    GroupImpl* group = nullptr;
    CategoryImpl* category = nullptr;
    BankImpl* bank = nullptr;
    int index = 0;          // within its group
    bool holdsData = false; // its sample slot counts it
    bool isCue = false;     // a music cue plays it
    EventInstance* info = nullptr;
    EventInstance* instances = nullptr; // linked by next
    int instanceCount = 0;

    bool Streamed() const { return (record->flags.get() & EVENT_FLAG_STREAMED) != 0; }
    bool Looping() const { return (record->flags.get() & EVENT_FLAG_LOOP) != 0; }
    bool Is3D() const { return record->mode.get() == EVENT_MODE_3D; }
    const SampleRecord* Sample() const;
    SampleSlot* Slot() const;
};

struct Voice;
struct Stream;

struct EventInstance : Event
{
    EventDef* def = nullptr;
    EventInstance* next = nullptr;
    bool infoOnly = false;
    bool playing = false;      // started, not ended
    bool startPending = false; // started while its data loads
    bool paused = false;
    bool keyedOff = false;
    float volume = 1.0f;
    int speaker = -1;
    Vector position{0, 0, 0};
    Vector velocity{0, 0, 0};
    EventCallback callback = nullptr;
    void* callbackData = nullptr;
    Voice* voice = nullptr;
    Stream* stream = nullptr;
    float occlusionDirect = 0.0f; // as last applied
    float occlusionReverb = 0.0f;
    // The music prompt that began it, until the instance is handed out again:
    // instances of an event are reused once stopped, and two prompts of cues
    // that play one event must not both take the same instance for theirs.
    MusicPromptImpl* prompt = nullptr;
    ParameterImpl* parameters = nullptr;
    int parameterCount = 0;
};

// One of the streams' chunks: read by the loader, queued on the voice.
struct StreamChunk
{
    struct ReadJob : Job
    {
        StreamChunk* chunk = nullptr;
        Stream* stream = nullptr;
    };
    enum State : uint8_t
    {
        EMPTY,
        READING,
        READY,
        QUEUED,
    };
    State state = EMPTY;
    uint8_t* data = nullptr;
    uint32_t position = 0; // in the file
    uint32_t bytes = 0;
    uint32_t sequence = 0; // order in which chunks play
    ALuint buffer = 0;
    ReadJob job;
};

constexpr int kStreamChunks = 3;

struct Stream
{
    EventInstance* owner = nullptr;
    File file;
    bool open = false;
    bool failed = false;
    uint32_t chunkBytes = 0;
    uint32_t dataStart = 0;  // the sample's data in the bank
    uint32_t cursor = 0;     // bytes of the sample's data asked for so far
    bool allRead = false;    // the end of the data has been asked for (no loop)
    bool starving = false;
    bool used = false;       // a voice has played it since its last rewind
    uint32_t nextSequence = 0;
    uint32_t playSequence = 0; // the next chunk to queue
    StreamChunk chunks[kStreamChunks];
};

struct Voice
{
    ALuint source = 0;
    ALuint filter = 0; // its direct path's low-pass (occlusion); 0 until needed
    EventInstance* owner = nullptr;
    bool started = false; // alSourcePlay was issued
};

struct ProjectImpl : EventProject
{
    int index = -1;
    uint8_t* file = nullptr;
    unsigned int fileSize = 0;
    const ProjectHeader* header = nullptr;
    GroupImpl* groups = nullptr;
    EventDef* defs = nullptr;
    CategoryImpl** categories = nullptr; // by the project's category index
    BankImpl** banks = nullptr;          // by the project's bank index

    const char* String(uint32_t ref) const { return ProjectString(file, ref); }
    uint32_t GroupCount() const { return header->groupCount.get(); }
    uint32_t EventCount() const { return header->eventCount.get(); }
};

struct SystemImpl : System
{
    int listeners = 1;
    Vector listenerPosition{0, 0, 0};
    Vector listenerVelocity{0, 0, 0};
    Vector listenerForward{0, 0, 1};
    Vector listenerUp{0, 1, 0};
    SpeakerMode speakerMode = SPEAKERMODE_STEREO;
    unsigned int streamBufferSize = 0x8000;
};

struct MusicImpl : MusicSystem
{
    bool paused = false;
    float volume = 1.0f;
    bool dataLoaded = false;
};

struct GeometryPolygon
{
    float direct = 0.0f;
    float reverb = 0.0f;
    bool doubleSided = true;
    int vertexCount = 0;
    Vector* vertices = nullptr; // in the geometry's block
};

struct GeometryImpl : Geometry
{
    GeometryImpl* next = nullptr; // the system's list
    bool active = false;
    int maxPolygons = 0;
    int maxVertices = 0;
    int polygonCount = 0;
    GeometryPolygon* polygons = nullptr;
    Vector* vertices = nullptr; // maxPolygons x maxVertices
};

struct MusicPromptImpl : MusicPrompt
{
    MusicPromptImpl* next = nullptr; // the system's list
    uint32_t cueId = 0;
    EventInstance* instance = nullptr; // the instance begun last: its own while it is in the cue's event and marked with the prompt
};

constexpr int kMaxProjects = 64;
constexpr int kMaxInstancesPerEvent = 64;

struct EventSystemImpl : EventSystem
{
    bool initialized = false;
    int maxChannels = 0;
    FileCallbacks files{};
    bool filesSet = false;
    char mediaPath[256] = {};
    ProjectImpl* projects[kMaxProjects] = {};
    CategoryImpl* categories = nullptr;
    int categoryCount = 0;
    BankImpl* banks = nullptr;
    Voice* voices = nullptr;
    int instanceCount = 0;
    SystemImpl system;
    MusicImpl music;
    GeometryImpl* geometries = nullptr;
    MusicPromptImpl* prompts = nullptr;
    Loader loader;
};

// The one event system, and the lock every call holds.
EventSystemImpl* TheSystem();
std::recursive_mutex& Lock();

// ---- Shared inside the layer ------------------------------------------------

CategoryImpl* FindCategory(EventSystemImpl& system, const char* name);
// The event's data loaded or asked for (non-blocking: on the loader).
Result LoadDefData(EventDef& def, bool blocking);
// The event's data freed; its instances stop first.
void FreeDefData(EventDef& def);
// Completed loads and stream reads taken up; events waiting for them start.
void PublishLoads(EventSystemImpl& system);
void StopInstance(EventInstance& instance, bool callback);
// Every playing instance of the def stopped.
void StopDef(EventDef& def);
// The instance's gain, rate, place and pause put on its voice.
void ApplyVoice(EventInstance& instance);
// Whether a category or any above it is paused, and the product of the
// volumes down to it (0 when one is muted).
bool CategoryPaused(const CategoryImpl* category);
float CategoryGain(const CategoryImpl* category);
// Every voice of events below `category` (null: all) made current.
void ApplyVoices(EventSystemImpl& system, const CategoryImpl* category);
void DestroyInstances(EventDef& def);
// Voices that ended are given back and their events end; streams refilled.
void UpdateVoices(EventSystemImpl& system);
bool VoiceActive(const EventInstance& instance);
// An instance of the event to play (its data loaded as `mode` says).
Result GetPlayableInstance(EventDef& def, unsigned int mode, Event** out);

// Occlusion (Geometry.cpp): the direct and reverb occlusion of the path from
// listener 0 to `at` through the active geometry.
void OcclusionAt(const EventSystemImpl& system, const Vector& at, float& direct, float& reverb);
// Every geometry and prompt released (the system goes).
void ReleaseGeometries(EventSystemImpl& system);
void ReleasePrompts(EventSystemImpl& system);

// The mix (Mixer.cpp).
bool MixerOpen(int maxVoices);
void MixerClose();
bool MixerOpenNow();
ALuint MixerNewSource();
void MixerApplyListener(const SystemImpl& system);
// The voice's direct path through a low-pass filter that keeps `gainHF` of
// its high frequencies (1: no filter).
void MixerSetDirectFilter(Voice& voice, float gainHF);
void MixerDeleteFilter(Voice& voice);

// Streams (Stream.cpp).
Stream* StreamCreate(EventInstance& owner, bool blocking);
void StreamDestroy(Stream* stream);
// Back to the sample's start; the first chunks asked for.
Result StreamRewind(Stream& stream, bool blocking);
void StreamPublish(Stream& stream);
// Processed chunks taken off the voice, read ones queued, empty ones asked for.
void StreamService(Stream& stream, Voice& voice);
bool StreamHasData(const Stream& stream);
// The stream has nothing left to play.
bool StreamFinished(const Stream& stream, const Voice& voice);

} // namespace Audio::Detail
