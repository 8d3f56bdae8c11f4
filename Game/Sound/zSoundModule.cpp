// The sound module: start-up of the audio layer, its file callbacks, the
// categories and their volumes, the master fade, the pause of game sound, the
// listener and the per-frame step.
#include "Game/Sound/zSoundModule.h"

#include "Core/x/xGameServices.h"
#include "Engine/IO/DVDWrap.h"
#include "Engine/IO/PadNative.h"
#include "Engine/Memory/ArenaHeap.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/Game.h"
#include "Engine/System/Globals.h"
#include "Engine/TRC/DiscError.h"
#include "Engine/TRC/DiscErrorScreen.h"
#include "Engine/TRC/Shutdown.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zViewport.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The one instance: the static pause callbacks and the free functions at the end of the file have
// no object of their own and reach the module through it.
zSoundModule soundMod;
System::ModuleRegistrator s_soundRegistrator(&soundMod, "SoundModule");

// The layer's memory: the engine's heap over the module's 8 MiB block.
Memory::ArenaHeap s_soundHeap;

// Returns null when the block is used up. The alignment is 16; FileOpen goes to the heap directly
// because it wants 32 for its record.
void* HeapAlloc(size_t size, void*)
{
    return s_soundHeap.Alloc(size, 16);
}

void HeapFree(void* block, void*)
{
    s_soundHeap.Free(block);
}

// Every operation does nothing once the console has asked the game to end.
bool ForceExit()
{
    return System::gSysForceExit;
}

// The results that CheckDirtyDisc answers with the disc error screen. Memory, parameter and
// uninitialized errors are not among them, so a forced exit or a null argument does not bring the
// screen up.
bool IsFileError(Audio::Result r)
{
    return r == Audio::ERR_FILE_BAD || r == Audio::ERR_FILE_COULDNOTSEEK || r == Audio::ERR_FILE_EOF ||
           r == Audio::ERR_FILE_NOTFOUND || r == Audio::ERR_FILE_UNWANTED;
}

// ---- File callbacks: the layer reads every file through these --------------------

Audio::Result FileOpen(const char* name, unsigned int* fileSize, void** handle, void*)
{
    // The size and the handle are written only on success. On a failed open the record is
    // destroyed and its memory returned here, since the caller then has no handle to close.
    if (!name || !fileSize || !handle)
        return Audio::ERR_INVALID_PARAM;
    // The file's record comes from the layer's own memory.
    void* block = s_soundHeap.Alloc(sizeof(IO::FileHandleData), 32);
    if (!block)
        return Audio::ERR_MEMORY;
    // Placement new on heap memory: the record has to end with an explicit destructor call and
    // s_soundHeap.Free, as here and in FileClose, never with delete.
    auto* file = new (block) IO::FileHandleData();
    file->curPos = 0;
    if (!IO::DVDWrap::Open(name, file))
    {
        file->~FileHandleData();
        s_soundHeap.Free(block);
        return Audio::ERR_FILE_NOTFOUND;
    }
    // The disc's files are whole 32-byte units.
    *fileSize = (file->length + 31u) & ~31u;
    *handle = file;
    return Audio::OK;
}

// Undoes FileOpen in reverse: the file is closed while its record is still alive, then the record
// is destroyed, then its memory goes back to the heap.
Audio::Result FileClose(void* handle, void*)
{
    if (!handle)
        return Audio::ERR_INVALID_PARAM;
    auto* file = static_cast<IO::FileHandleData*>(handle);
    IO::DVDWrap::Close(file);
    file->~FileHandleData();
    s_soundHeap.Free(file);
    return Audio::OK;
}

// Reads at the file's current position. With 100 bytes in the file, the position at 64 and 64
// wanted, 36 are left: 32 go straight into the buffer, the last 4 come through the local unit, and
// bytesRead is 36.
Audio::Result FileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    if (!handle || !bytesRead)
        return Audio::ERR_INVALID_PARAM;
    auto* file = static_cast<IO::FileHandleData*>(handle);
    *bytesRead = 0;
    // The true length counts here, not the rounded size FileOpen reported. A file of 100 bytes is
    // announced as 128, so the layer may well ask for bytes past the end.
    const long length = long(file->length);
    if (file->curPos >= length)
        return Audio::ERR_FILE_EOF;
    // Whole units are read directly into the caller's memory, so the buffer must start on a
    // 32-byte boundary; any other is refused before the disc is touched.
    if (reinterpret_cast<uintptr_t>(buffer) % 32 != 0)
        return Audio::ERR_FILE_BAD;
    // A request past the end is cut to the rest: the rest's whole units are
    // read into the buffer, its last part unit through a unit of our own.
    long wanted = long(size);
    long tail = 0;
    if (file->curPos + wanted > length)
    {
        wanted = length - file->curPos;
        tail = wanted % 32;
        wanted -= tail;
    }
    long read = 0;
    if (wanted > 0)
    {
        read = IO::DVDWrap::ReadPrio(file, buffer, wanted, file->curPos, 1);
        if (read < 0)
            return Audio::ERR_FILE_BAD;
    }
    if (tail > 0)
    {
        // The last read takes a full unit even if only a few bytes count. Read straight into the
        // buffer it could overrun it: with 40 bytes asked for and 36 left, 32 plus 32 would be
        // written.
        alignas(32) uint8_t unit[32];
        const long last = IO::DVDWrap::ReadPrio(file, unit, 32, file->curPos, 1);
        if (last < 0)
            return Audio::ERR_FILE_BAD;
        std::memcpy(static_cast<uint8_t*>(buffer) + read, unit, size_t(tail));
        // The position stays at the file's end, not past it.
        file->curPos = length;
        *bytesRead = unsigned(read + tail);
        return Audio::OK;
    }
    *bytesRead = unsigned(read);
    // Fewer bytes than asked for are reported as the end of the file, with bytesRead already
    // telling how many did arrive.
    return read == long(size) ? Audio::OK : Audio::ERR_FILE_EOF;
}

// The outcome of the seek is not passed on. A position at or past the end shows up at the next
// FileRead, which answers it with ERR_FILE_EOF.
Audio::Result FileSeek(void* handle, unsigned int position, void*)
{
    if (!handle)
        return Audio::ERR_INVALID_PARAM;
    IO::DVDWrap::Seek(static_cast<IO::FileHandleData*>(handle), long(position), false);
    return Audio::OK;
}

} // namespace

// True while a movie holds the master pause. PauseMaster then does nothing, and only
// UnPauseMaster(true) lets go, so a system pause that ends during a movie does not bring game
// sound back.
bool zSoundModule::muteByFMV = false;

zSoundModule* GlobalGetSoundModule()
{
    return &soundMod;
}

zSoundModule::zSoundModule()
{
    events.stage[0] = EB_STARTUP | EB_SHUTDOWN;
    // The step runs in the game's update stage, after its frame (GetPriority).
    events.stage[2] = EB_UPDATE;
}

const System::RelativePriority* zSoundModule::GetPriority(int& count) const
{
    // The step follows the game's frame: the events it started and the
    // listener it placed are heard in the same frame, and a forced exit takes
    // the layer down only after the frame has been played and written out.
    static const System::RelativePriority kRelations[] = {
        {System::PRIORITY_AFTER, "EngineOGModule", EB_UPDATE},
    };
    return Relations(kRelations, count);
}

// ---- Start-up and shut-down ---------------------------------------------------------

void zSoundModule::Startup(int)
{
    // The state is reset before anything can fail. If a step below fails, eventSystem and
    // lowLevelSystem are null and the methods that use them test for that, so the game runs on
    // without sound.
    masterVolumeMusic = masterVolumeSFX = masterVolumeCine = masterVolumeDialog = 1.0f;
    masterVolumeChanged = false;
    fadeFraction = 0.0f;
    fadeCurrentTime = 0.0f;
    fadeTotalTime = 1.0f;
    isFadeIn = false;
    beforeFadeInTime = 0.0f;
    unPauseFromSystemCount = 0;
    loadingEventList.clear();
    muteByFMV = false;
    // Update returns at once while this is set, so a value left from an earlier run would stop the
    // step altogether.
    System::gSoundReadyToExit = false;

    soundMemory = Memory::AllocPhysicalMemory(kMemorySize, 16, Memory::PHYS_MEM_SECONDARY);
    if (!soundMemory || !s_soundHeap.Create(soundMemory, kMemorySize))
    {
        OSReport("zSoundModule: no %d bytes for the sound layer: the game plays silently\n", kMemorySize);
        return;
    }
    // The heap is handed over before the layer is created, so that what the layer allocates comes
    // out of the module's block from the start.
    const Audio::MemoryCallbacks memory{HeapAlloc, HeapFree, nullptr};
    Audio::Memory_Initialize(&memory);
    if (Audio::EventSystem_Create(&eventSystem) != Audio::OK)
    {
        OSReport("zSoundModule: the sound layer cannot be made: the game plays silently\n");
        eventSystem = nullptr;
        return;
    }
    unsigned int version = 0;
    eventSystem->getVersion(&version);
    eventSystem->getSystemObject(&lowLevelSystem);
    IO::PadNative::SetWiimoteSpeakerCB(TurnOnWiimoteSpeaker);
    // The console's setting is applied between creation and init, because the speaker mode has to
    // be known before the mixer starts. An unknown setting leaves the layer's own mode.
    switch (SCGetSoundMode())
    {
    case SC_SOUND_MODE_MONO: lowLevelSystem->setSpeakerMode(Audio::SPEAKERMODE_MONO); break;
    case SC_SOUND_MODE_STEREO: lowLevelSystem->setSpeakerMode(Audio::SPEAKERMODE_STEREO); break;
    case SC_SOUND_MODE_SURROUND: lowLevelSystem->setSpeakerMode(Audio::SPEAKERMODE_SURROUND); break;
    default: break;
    }
    if (eventSystem->init(kMaxChannels, 0, nullptr, 0) != Audio::OK)
    {
        OSReport("zSoundModule: the sound layer cannot mix: the game plays silently\n");
        eventSystem->release();
        eventSystem = nullptr;
        lowLevelSystem = nullptr;
        return;
    }
    lowLevelSystem->setStreamBufferSize(0x8000, 8);
    const Audio::FileCallbacks files = FileCallbacks();
    eventSystem->setFileSystem(&files, -1);
    char path[256];
    // Without a configuration the delimiter is a slash, so a content root of "disc" gives
    // "disc/media".
    const StartupConfig* config = System::config;
    std::snprintf(path, sizeof path, "%s%c%s", System::ContentRoot(), config ? config->io.mediaIO.pathDelim : '/',
                  "media");
    SetMediaPath(path);
    TRC::SetSoundControlCallbacks(TRCPauseMaster, TRCUnPauseMaster);
    // Done last: the module becomes the sound assets' system only once the layer works. After a
    // failed start it is never registered.
    zSetSoundAssetSystem(this);
}

// Also called from Update at a forced exit, so it does not test ForceExit as most other methods
// do. The pointers are set to null, which lets a second call pass without releasing anything
// twice.
void zSoundModule::Shutdown(int)
{
    loadingEventList.clear();
    // Only the module's own registration is withdrawn; another system set in the meantime stays.
    if (&zSoundAssets() == this)
        zSetSoundAssetSystem(nullptr);
    TRC::SetSoundControlCallbacks(nullptr, nullptr);
    if (eventSystem)
    {
        // The layer's memory lies inside soundMemory, so it must be unloaded and released before
        // the callbacks are withdrawn and the block is freed below.
        eventSystem->unload();
        eventSystem->release();
    }
    eventSystem = nullptr;
    lowLevelSystem = nullptr;
    if (soundMemory)
    {
        Audio::Memory_Initialize(nullptr);
        Memory::FreePhysicalMemory(soundMemory, kMemorySize, Memory::PHYS_MEM_SECONDARY);
    }
    soundMemory = nullptr;
}

// The count matches the one zSoundAsset_Update3DListener passes each time, so
// Set3DListenerAttributes normally finds nothing to change.
void zSoundModule::SceneSetup()
{
    if (!ForceExit() && lowLevelSystem)
        lowLevelSystem->set3DNumListeners(1);
}

void zSoundModule::SceneExit()
{
    if (!ForceExit())
        loadingEventList.clear();
}

// ---- The per-frame step -------------------------------------------------------------

void zSoundModule::Update(int)
{
    static bool wasMuted = false; // paused after a disc error, until the streams have refilled
    if (System::gSoundReadyToExit)
        return;
    if (!TRC::IsShutdownInProgress())
    {
        // After a disc error the master is paused again and stays so until the streams are no
        // longer starving. Both calls pass false, so a pause held by a movie is left as it is.
        if (TRC::RestorePreviousMasterVolume())
        {
            PauseMaster(false);
            wasMuted = true;
        }
        if (wasMuted && !zSoundAsset_IsStarving())
        {
            UnPauseMaster(false);
            wasMuted = false;
        }
    }
    // The flag of a system unpause lives six updates.
    if (globals.unpauseFromSystem && ++unPauseFromSystemCount > 5)
    {
        unPauseFromSystemCount = 0;
        globals.unpauseFromSystem = false;
    }
    // A delay is used up first, and the update that ends it does not start the fade yet. ApplyFade
    // does not run during the delay, so whoever sets one must silence the categories itself, as
    // TRCUnPauseMaster does.
    if (fadeCurrentTime > 0.0f)
    {
        const float dt = Globals::dt;
        if (beforeFadeInTime > 0.0f)
            beforeFadeInTime -= dt;
        else
        {
            // With a total of 2 seconds and 0.5 left, a fade-in stands at 0.75 and a fade-out at
            // 0.25. Landing on exactly zero needs no special case, since the formulas then give 1
            // and 0.
            fadeCurrentTime -= dt;
            if (fadeCurrentTime < 0.0f)
            {
                unPauseFromSystemCount = 0;
                beforeFadeInTime = 0.0f;
                fadeCurrentTime = 0.0f;
                fadeFraction = isFadeIn ? 1.0f : 0.0f;
            }
            else
                fadeFraction = isFadeIn ? (fadeTotalTime - fadeCurrentTime) / fadeTotalTime
                                        : fadeCurrentTime / fadeTotalTime;
            ApplyFade();
        }
    }
    zSoundAsset_Update();
    if (lowLevelSystem)
        lowLevelSystem->update();
    if (eventSystem)
        eventSystem->update();
    // Cleared only after zSoundAsset_Update, so a volume changed since the last step can still be
    // noticed during this one.
    masterVolumeChanged = false;
    // The flag is raised after the layer has been taken down, telling the rest of the engine that
    // sound no longer holds up the exit. From then on Update returns at its first test.
    if (System::gSysForceExit && !System::gSoundReadyToExit)
    {
        Shutdown(0);
        System::gSoundReadyToExit = true;
    }
}

// Sends the fade to the three game categories; those whose names begin with UI are left out and
// stay audible. At the end of a fade-out, dialog is stopped rather than turned down, so no line
// goes on unheard. A fade-in that is still at zero only sets its volume.
void zSoundModule::ApplyFade()
{
    if (fadeFraction == 0.0f && !isFadeIn)
        SoundCategoryStopAllEvents("dialog");
    else
        SetCategory("dialog", masterVolumeDialog * fadeFraction * kDialogFactor);
    SetCategory("music", masterVolumeMusic * fadeFraction * kMusicFactor);
    SetCategory("SFX", masterVolumeSFX * fadeFraction * kSFXFactor);
}

// ---- Projects and groups -----------------------------------------------------------------

void zSoundModule::SetMediaPath(const char* path)
{
    if (ForceExit() || !path)
        return;
    if (eventSystem)
        eventSystem->setMediaPath(path);
    std::snprintf(mediaPath, sizeof mediaPath, "%s", path);
}

// Loads the groups directly under the project and goes on past one that fails. The result is that
// of the last group handled, and a project without groups counts as loaded. With nonBlocking the
// data may still be on its way when this returns.
bool zSoundModule::LoadGroupData(const char* project, bool nonBlocking)
{
    if (ForceExit() || TRC::IsShutdownInProgress() || !eventSystem || !project)
        return false;
    Audio::EventProject* found = nullptr;
    if (eventSystem->getProject(project, &found) != Audio::OK || !found)
        return false;
    int groups = 0;
    found->getNumGroups(&groups);
    Audio::Result last = Audio::OK;
    for (int g = 0; g < groups; ++g)
    {
        Audio::EventGroup* group = nullptr;
        last = GetGroupByIndex(found, g, true, &group);
        if (last != Audio::OK || !group)
            continue;
        last = group->loadEventData(Audio::EVENT_RESOURCE_STREAMS_AND_SAMPLES,
                                    nonBlocking ? Audio::EVENT_NONBLOCKING : Audio::EVENT_DEFAULT);
        CheckDirtyDisc(last);
    }
    return last == Audio::OK;
}

// The waiting list is cleaned before the project is released, because asking an event for its
// group and project needs both to be alive. Null entries are dropped along the way.
bool zSoundModule::FreeGroupData(const char* project)
{
    Audio::EventProject* found = nullptr;
    if (ForceExit() || !eventSystem || !project || eventSystem->getProject(project, &found) != Audio::OK)
        return false;
    // Streamed events of the project still waiting for their data go with it:
    // the list must not hand a freed event to the next update.
    for (int k = 0; k < loadingEventList.size;)
    {
        Audio::Event* event = nullptr;
        loadingEventList.fetch_queue_copy_offset(event, k);
        Audio::EventGroup* group = nullptr;
        Audio::EventProject* owner = nullptr;
        if (!event || (event->getParentGroup(&group) == Audio::OK && group &&
                       group->getParentProject(&owner) == Audio::OK && owner == found))
        {
            Audio::Event* removed = nullptr;
            loadingEventList.get_queue(removed, k); // the last takes its place: looked at next
            continue;
        }
        ++k;
    }
    return found->release() == Audio::OK;
}

// Works in three steps: stop what plays, wait until nothing does, then free the groups' data.
// Freeing first would take sample data away from playing events.
void zSoundModule::FreeEventDataForAllProject()
{
    if (ForceExit() || !eventSystem)
        return;
    int count = 0;
    eventSystem->getNumProjects(&count);
    const auto forEachProject = [&](auto&& visit) {
        // Project indices may have gaps, so the loop counts the projects it finds instead of
        // trusting the index. With two projects at 0 and 3 it passes over 1 and 2 and ends after
        // 3. The bound of 64 ends the search if the count is never reached.
        for (int index = 0, seen = 0; seen < count && index < 64; ++index)
        {
            Audio::EventProject* project = nullptr;
            if (eventSystem->getProjectByIndex(index, &project) != Audio::OK || !project)
                continue;
            ++seen;
            visit(project);
        }
    };
    forEachProject([](Audio::EventProject* p) { p->stopAllEvents(true); });
    // The layer stops at once; a layer that did not would be waited for (a while).
    Audio::EventSystemInfo info{};
    // At most 1000 waits of a millisecond each, so an event that will not stop delays the caller
    // by about a second instead of hanging the game.
    for (int tries = 0; tries < 1000 && eventSystem->getInfo(&info) == Audio::OK && info.numPlayingEvents > 0; ++tries)
        OSSleepMicroseconds(1000);
    forEachProject([](Audio::EventProject* p) {
        int groups = 0;
        p->getNumGroups(&groups);
        for (int g = 0; g < groups; ++g)
        {
            Audio::EventGroup* group = nullptr;
            if (p->getGroupByIndex(g, false, &group) == Audio::OK && group)
                group->freeEventData(nullptr, true);
        }
    });
}

// Gives the index of the project, not of a group. It is -1 at a forced exit and 0 when the project
// is not found, which is also the value for a project whose index is 0.
int zSoundModule::GetGroupIndex(const char* project)
{
    Audio::EventProject* found = nullptr;
    if (ForceExit())
        return -1;
    if (!eventSystem || !project || eventSystem->getProject(project, &found) != Audio::OK || !found)
        return 0;
    Audio::ProjectInfo info{};
    found->getInfo(&info);
    return info.index;
}

// At a forced exit or with a null project the out pointer is not written, so callers set theirs to
// null first and test it along with the result. The overload for sub-groups and GetEventByIndex
// keep the same rule.
Audio::Result zSoundModule::GetGroupByIndex(Audio::EventProject* project, int index, bool cacheEvents,
                                            Audio::EventGroup** out)
{
    if (ForceExit())
        return Audio::ERR_UNINITIALIZED;
    if (!project)
        return Audio::ERR_INVALID_PARAM;
    const Audio::Result r = project->getGroupByIndex(index, cacheEvents, out);
    CheckDirtyDisc(r);
    return r;
}

Audio::Result zSoundModule::GetGroupByIndex(Audio::EventGroup* parent, int index, bool cacheEvents,
                                            Audio::EventGroup** out)
{
    if (ForceExit())
        return Audio::ERR_UNINITIALIZED;
    if (!parent)
        return Audio::ERR_INVALID_PARAM;
    const Audio::Result r = parent->getGroupByIndex(index, cacheEvents, out);
    CheckDirtyDisc(r);
    return r;
}

Audio::Result zSoundModule::GetEventByIndex(Audio::EventGroup* group, int index, unsigned int mode,
                                            Audio::Event** out)
{
    if (ForceExit())
        return Audio::ERR_UNINITIALIZED;
    if (!group)
        return Audio::ERR_INVALID_PARAM;
    const Audio::Result r = group->getEventByIndex(index, mode, out);
    CheckDirtyDisc(r);
    return r;
}

// ---- Playing --------------------------------------------------------------------------------

Audio::Event* zSoundModule::Play(zSoundAsset* ref, int, int, const char* eventName, uint32_t, int speaker,
                                 bool infoOnly)
{
    // Walks from the project's first group down the reference's index path, then starts the event
    // found there or the one named by eventName in the last group reached. Null means that nothing
    // was resolved or the start failed.
    if (ForceExit() || !eventSystem || !ref || ref->indicesCount <= 0)
        return nullptr;
    // The root name is filled in on first use. If it is still empty afterwards, the test below
    // gives up.
    if (!ref->rootGroupName[0])
        zSoundAsset_Fix(ref);
    Audio::EventProject* project = nullptr;
    if (!ref->rootGroupName[0] || eventSystem->getProject(ref->rootGroupName, &project) != Audio::OK || !project)
        return nullptr;
    Audio::EventGroup* group = nullptr;
    if (GetGroupByIndex(project, 0, true, &group) != Audio::OK || !group)
        return nullptr;
    // Streamed sounds are fetched without blocking, so the event may come back before its data.
    // That is why it is paused and queued further down.
    const unsigned int mode = infoOnly ? Audio::EVENT_INFOONLY
                                       : (ref->streamed ? Audio::EVENT_NONBLOCKING : Audio::EVENT_DEFAULT);
    const bool music = globals.NoMusic && std::strcmp(ref->rootGroupName, "MUSCs") == 0;
    Audio::Event* event = nullptr;
    // The walk begins at entry 1, since the group at index 0 was already taken above. A sub-group
    // entry moves down and forgets the event, so a path that ends in a group yields no event
    // unless eventName is given.
    for (int i = 1; i < ref->indicesCount; ++i)
    {
        const int32_t entry = ref->indicesTree[i] & ~zSoundAsset::kClearedBits;
        if (entry & zSoundAsset::kSubGroup)
        {
            // Groups of the path lie inside the tree: an index past a group's
            // sub-groups resolves nothing.
            Audio::EventGroup* sub = nullptr;
            if (GetGroupByIndex(group, entry & 0x7FFF, true, &sub) != Audio::OK || !sub)
                return nullptr;
            group = sub;
            event = nullptr;
        }
        else if (GetEventByIndex(group, entry & ~zSoundAsset::kClearedEventBit, mode, &event) != Audio::OK ||
                 !event)
            return nullptr;
    }
    if (eventName)
    {
        event = nullptr;
        const Audio::Result r = group->getEvent(eventName, mode, &event);
        CheckDirtyDisc(r);
        if (r != Audio::OK)
            return nullptr;
    }
    // The event is handed back without being started when only information is wanted, or when
    // music is turned off and the sound belongs to the music project.
    if (!event || infoOnly || music)
        return event;
    event->setCallback(ref->userCallback, ref->userCallbackData);
    const char* anim = nullptr;
    // Only the ANIM property with the value "noStop" turns this off; an event without the property
    // counts as one that stops with its animation.
    ref->stopOnAnimEnd = !(event->getProperty("ANIM", &anim, true) == Audio::OK && anim &&
                           std::strcmp(anim, "noStop") == 0);
    if (ref->streamed)
    {
        // Paused before the start below, so that a streamed event does not run before its data is
        // there. UpdateLoadingEvent resumes it.
        Pause(event);
        AddLoadingStreamingEvent(event);
    }
    // The range takes in -1, so the property is also written when no remote is chosen. Other
    // values leave it as it was.
    if (speaker >= -1 && speaker <= 3)
        event->setPropertyByIndex(Audio::EVENTPROPERTY_REMOTE_SPEAKER, &speaker, true);
    if (speaker >= 0 && speaker <= 3)
    {
        static bool said = false;
        if (!said)
            OSReport("zSoundModule: the remotes' speakers are not on the host; their sounds play in the main mix\n");
        said = true;
    }
    if (event->start() != Audio::OK)
        return nullptr;
    return event;
}

void zSoundModule::Stop(Audio::Event* event)
{
    if (!ForceExit() && event)
        event->stop(false);
}

void zSoundModule::Pause(Audio::Event* event)
{
    if (!ForceExit() && event)
        event->setPaused(true);
}

// The null test is needed here: UpdateLoadingEvent passes on entries of the list without checking
// them.
void zSoundModule::Unpause(Audio::Event* event)
{
    if (!ForceExit() && event)
        event->setPaused(false);
}

void zSoundModule::AddLoadingStreamingEvent(Audio::Event* event)
{
    if (ForceExit())
        return;
    if (loadingEventList.size == kLoadingEvents)
    {
        // The oldest leaves the full list: resumed, so that it is not left
        // paused on its voice for good.
        Audio::Event* oldest = nullptr;
        loadingEventList.fetch_queue_copy_offset(oldest, 0);
        Unpause(oldest);
        OSReportOncePerCause("zSoundModule: more than %d streamed events wait for their data; the oldest is "
                             "resumed before its data has come\n",
                             kLoadingEvents);
    }
    loadingEventList.put_queue(event);
}

// An event stays paused only while the layer reports it as loading. Once loaded, or if its state
// can no longer be read, it is resumed and removed, so a failed one does not hold its place. The
// index moves on only past entries that are kept.
void zSoundModule::UpdateLoadingEvent()
{
    if (ForceExit())
        return;
    for (int k = 0; k < loadingEventList.size;)
    {
        Audio::Event* event = nullptr;
        loadingEventList.fetch_queue_copy_offset(event, k);
        unsigned int state = 0;
        if (event && event->getState(&state) == Audio::OK && (state & Audio::EVENT_STATE_LOADING))
        {
            ++k;
            continue;
        }
        Unpause(event);
        Audio::Event* removed = nullptr;
        loadingEventList.get_queue(removed, k); // the last takes its place: looked at next
    }
}

void zSoundModule::LoadMusicData()
{
    zSoundLoadMusicData();
}

void zSoundModule::SetUpdateEnabled(bool on)
{
    enabled = on;
}

bool zSoundModule::InMenuScene()
{
    return zSceneInMainMenu();
}

// ---- Volumes and categories ----------------------------------------------------------------

void zSoundModule::SetCategory(const char* name, float volume)
{
    // A category that cannot be found is passed over silently. The master volumes live in the
    // module's fields, so a later ApplyFade can still bring them to it.
    if (Audio::EventCategory* category = SoundCategoryGetCategory(name))
        category->setVolume(volume);
}

// The game's category follows the fade while its UI counterpart does not. At volume 0.5 halfway
// through a fade, "music" gets 0.25 and "UImusic" 0.5, each times kMusicFactor. The SFX and dialog
// setters work the same way.
void zSoundModule::SetMasterVolumeMusic(float volume)
{
    if (ForceExit())
        return;
    masterVolumeMusic = volume;
    masterVolumeChanged = true;
    SetCategory("music", volume * fadeFraction * kMusicFactor);
    SetCategory("UImusic", volume * kMusicFactor);
}

void zSoundModule::SetMasterVolumeSFX(float volume)
{
    if (ForceExit())
        return;
    masterVolumeSFX = volume;
    masterVolumeChanged = true;
    SetCategory("SFX", volume * fadeFraction * kSFXFactor);
    SetCategory("UI", volume * kSFXFactor);
}

void zSoundModule::SetMasterVolumeDialog(float volume)
{
    if (ForceExit())
        return;
    masterVolumeDialog = volume;
    masterVolumeChanged = true;
    SetCategory("dialog", volume * fadeFraction * kDialogFactor);
    SetCategory("UIdialog", volume * kDialogFactor);
}

// Only a UI category hangs on this volume, so it takes no part in the fade and is not announced
// through masterVolumeChanged.
void zSoundModule::SetMasterVolumeCine(float volume)
{
    if (ForceExit())
        return;
    masterVolumeCine = volume;
    SetCategory("UIcine", volume * kCineFactor);
}

// The category methods of the module come through here, so the tests for a forced exit, a missing
// layer and a null name are made in this one place. They need only test the result for null.
Audio::EventCategory* zSoundModule::SoundCategoryGetCategory(const char* name)
{
    if (ForceExit() || !eventSystem || !name)
        return nullptr;
    Audio::EventCategory* category = nullptr;
    const Audio::Result r = eventSystem->getCategory(name, &category);
    CheckDirtyDisc(r);
    return r == Audio::OK ? category : nullptr;
}

void zSoundModule::SoundCategorySetMute(const char* name, bool mute)
{
    if (Audio::EventCategory* category = SoundCategoryGetCategory(name))
        category->setMute(mute);
}

void zSoundModule::SoundCategorySetVolume(const char* name, float volume)
{
    SetCategory(name, volume);
}

void zSoundModule::SoundCategoryStopAllEvents(const char* name)
{
    if (Audio::EventCategory* category = SoundCategoryGetCategory(name))
        category->stopAllEvents();
}

// Mutes instead of setting volumes to zero, so that fades and volume changes made meanwhile are
// kept and StartOfLevelUnmuteSound brings the right levels back. The UI categories go on sounding.
void zSoundModule::EndOfLevelMuteSound()
{
    for (const char* name : {"music", "dialog", "SFX"})
        SoundCategorySetMute(name, true);
}

void zSoundModule::StartOfLevelUnmuteSound()
{
    for (const char* name : {"music", "dialog", "SFX"})
        SoundCategorySetMute(name, false);
}

// Only records the fade; Update moves it and sends the volumes out. A fade-in asked for while the
// last one was also a fade-in is ignored unless forced, because it would start again from silence.
void zSoundModule::SetMasterFade(float time, bool fadeIn, bool force)
{
    if (ForceExit())
        return;
    if (!force && fadeIn && isFadeIn)
        return;
    beforeFadeInTime = 0.0f;
    if (time > 0.0f)
    {
        fadeCurrentTime = fadeTotalTime = time;
        isFadeIn = fadeIn;
        fadeFraction = fadeIn ? 0.0f : 1.0f; // from the opposite end
        return;
    }
    // Without a duration the fade ends here. As Update leaves a fade with no time remaining alone,
    // the categories must be silenced directly. The fraction of zero keeps them silent when a
    // master volume is set afterwards.
    fadeCurrentTime = 0.0f;
    fadeTotalTime = 1.0f;
    isFadeIn = fadeIn;
    fadeFraction = 0.0f;
    SoundCategoryStopAllEvents("dialog");
    SetCategory("music", 0.0f);
    SetCategory("SFX", 0.0f);
}

// Chooses between a long fade with a delay and a short one. The long one needs the system unpause
// flag, a positive time and no fade-out in progress, and it uses the flag up. Otherwise sound
// returns within 0.1 seconds without delay.
void zSoundModule::SetUnpauseFadeIn(float time, float delay)
{
    if (ForceExit())
        return;
    const bool fadingOut = fadeCurrentTime > 0.0f && !isFadeIn;
    if (globals.unpauseFromSystem && time > 0.0f && !fadingOut)
    {
        beforeFadeInTime = delay;
        fadeCurrentTime = fadeTotalTime = time;
        isFadeIn = true;
        fadeFraction = 0.0f;
        globals.unpauseFromSystem = false;
        return;
    }
    beforeFadeInTime = 0.0f;
    fadeCurrentTime = fadeTotalTime = 0.1f;
    isFadeIn = true;
    fadeFraction = 0.0f;
}

// ---- Pause of game sound -----------------------------------------------------------------------

void zSoundModule::SoundCategoryPauseUnpauseAllExceptUI(bool pause)
{
    if (ForceExit())
        return;
    // The music system has a pause of its own and would play on if only the categories were
    // paused.
    if (Audio::MusicSystem* music = zGetSoundMusicSystem())
        music->setPaused(pause);
    // Silenced when unpausing as well as when pausing: the sounds resume at zero and are raised by
    // the next fade, which avoids a sudden jump to full volume.
    for (const char* name : {"music", "dialog", "SFX"})
        SetCategory(name, 0.0f);
    for (const char* name : {"music", "dialog", "SFX"})
    {
        if (Audio::EventCategory* category = SoundCategoryGetCategory(name))
            category->setPaused(pause);
    }
}

void zSoundModule::PauseMaster(bool byMovie)
{
    if (ForceExit() || muteByFMV)
        return;
    if (Audio::EventCategory* master = SoundCategoryGetCategory("master"))
        master->setPaused(true);
    muteByFMV = byMovie;
}

void zSoundModule::UnPauseMaster(bool byMovie)
{
    // A movie's hold is released only by the movie's own call. That call also ends a pause made
    // for any other reason, since there is one pause state and no count.
    if (ForceExit() || (muteByFMV && !byMovie))
        return;
    if (Audio::EventCategory* master = SoundCategoryGetCategory("master"))
        master->setPaused(false);
    muteByFMV = false;
}

void zSoundModule::TRCPauseMaster()
{
    soundMod.PauseMaster(false);
    if (Audio::MusicSystem* music = zGetSoundMusicSystem())
        music->setPaused(true);
}

void zSoundModule::TRCUnPauseMaster()
{
    // Must come before SetUnpauseFadeIn, which reads the flag to choose the long fade and then
    // clears it.
    globals.unpauseFromSystem = true;
    soundMod.SetUnpauseFadeIn(2.0f, 1.0f);
    // During the one-second delay no fade volume is sent. Without this the categories would resume
    // at their old level and then drop to silence when the fade begins.
    for (const char* name : {"music", "dialog", "SFX"})
        soundMod.SetCategory(name, 0.0f);
    soundMod.UnPauseMaster(false);
    if (Audio::MusicSystem* music = zGetSoundMusicSystem())
        music->setPaused(false);
}

// ---- Listener and remote speakers ------------------------------------------------------------

void zSoundModule::Set3DListenerAttributes(int count, int listener, const Audio::Vector* position,
                                           const Audio::Vector* velocity, const Audio::Vector* forward,
                                           const Audio::Vector* up)
{
    if (ForceExit() || !lowLevelSystem)
        return;
    int current = 0;
    lowLevelSystem->get3DNumListeners(&current);
    // The count is brought up to date before the attributes are set, so that the listener index
    // belongs to a listener that exists.
    if (current != count)
        lowLevelSystem->set3DNumListeners(count);
    lowLevelSystem->set3DListenerAttributes(listener, position, velocity, forward, up);
}

void zSoundModule::TurnOnWiimoteSpeaker(int, bool)
{
    // The host's remotes have no speaker to turn on or off (the pad layer asks
    // at every start); a sound sent to one says so when it plays.
}

Audio::FileCallbacks zSoundModule::FileCallbacks()
{
    return {FileOpen, FileClose, FileRead, FileSeek, nullptr};
}

void zSoundModule::CheckDirtyDisc(Audio::Result result)
{
    if (IsFileError(result))
        TRC::ShowDiscError(TRC::DiscAccessType(0), nullptr);
}

// Null until a start-up has succeeded and again after Shutdown, so callers have to test it.
Audio::System* zGetSoundSystem()
{
    return soundMod.lowLevelSystem;
}

Audio::MusicSystem* zGetSoundMusicSystem()
{
    Audio::MusicSystem* music = nullptr;
    if (soundMod.eventSystem)
        soundMod.eventSystem->getMusicSystem(&music);
    return music;
}

void zSoundAsset_Update3DListener()
{
    // The game's listener position follows even at a forced exit (the layer is
    // then left alone by Set3DListenerAttributes).
    const xMat4x3& camera = zViewportGetCamera(0).camGroup.mat;
    const xVec3 centre = zPlayerConstrainer::GetPlayerCenter();
    // The listener lies on the line from the camera to the players' centre: 0 would put it at the
    // camera, 1 at the centre. With 0.5, a camera at x 0 and a centre at x 10 would give x 5.
    const float t = zSoundModule::LISTENER_POSITION;
    const xVec3 position{camera.pos.x + t * (centre.x - camera.pos.x), camera.pos.y + t * (centre.y - camera.pos.y),
                         camera.pos.z + t * (centre.z - camera.pos.z)};
    // A velocity of zero keeps the listener's own movement, camera cuts included, out of the
    // Doppler shift.
    const Audio::Vector at{position.x, position.y, position.z}, still{0, 0, 0};
    const Audio::Vector forward{camera.at.x, camera.at.y, camera.at.z};
    // The camera's up axis is handed over negated while forward is not. The two belong together:
    // changing the sign of one alone would swap left and right.
    const Audio::Vector up{-camera.up.x, -camera.up.y, -camera.up.z};
    soundMod.Set3DListenerAttributes(1, 0, &at, &still, &forward, &up);
    globals.sound3DListenerPosition[0] = position;
}

namespace {

bool s_musicLoaded = false; // the music system's sound data is loaded

} // namespace

// Can be called repeatedly, as the data is asked for only once until zSoundFreeMusicData has run.
void zSoundLoadMusicData()
{
    Audio::MusicSystem* music = zGetSoundMusicSystem();
    if (ForceExit() || !music || s_musicLoaded)
        return;
    music->loadSoundData(Audio::EVENT_RESOURCE_STREAMS_AND_SAMPLES, Audio::EVENT_NONBLOCKING);
    // Set as soon as the load is requested. Since it does not block, the data may still be
    // arriving while this is already true.
    s_musicLoaded = true;
}

// Frees only what zSoundLoadMusicData asked for, then resets the music system. Clearing the flag
// at the end allows the data to be loaded again.
void zSoundFreeMusicData()
{
    Audio::MusicSystem* music = zGetSoundMusicSystem();
    if (ForceExit() || !music || !s_musicLoaded)
        return;
    music->freeSoundData(false);
    music->reset();
    s_musicLoaded = false;
}
