// The audio event layer: the host's stand-in for the console's audio event kit,
// on OpenAL Soft. It loads event projects and their sample banks (its own file
// forms, EventFile.h) through the four file callbacks the program gives it,
// and plays events: 2D and 3D voices, one listener, categories with volume,
// pause, mute and stop-all, parameters with key-off, streams read from disc
// as they play, and a music system of cues. README.md in this folder tells
// what each call answers.
//
// Every call returns a Result. Calls may come from any thread: the layer
// holds one lock around its state. Loads asked for without blocking run on
// the layer's own loader thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Audio {

enum Result : int
{
    OK = 0,
    ERR_FILE_BAD = 19,          // a read failed, or the file is not what it claims to be
    ERR_FILE_COULDNOTSEEK = 20,
    ERR_FILE_EOF = 22,          // a read reached the end of the file
    ERR_FILE_NOTFOUND = 23,
    ERR_FILE_UNWANTED = 24,
    ERR_FORMAT = 25,            // the file is not a project or bank this layer reads
    ERR_INITIALIZATION = 32,    // the output could not be opened
    ERR_INVALID_HANDLE = 36,
    ERR_INVALID_PARAM = 37,
    ERR_MEMORY = 44,            // the layer's memory is used up
    ERR_NOTREADY = 46,          // still loading
    ERR_UNINITIALIZED = 79,
    ERR_EVENT_FAILED = 82,      // no voice or instance left
    ERR_EVENT_INFOONLY = 83,    // an information-only event cannot play
    ERR_EVENT_NOTFOUND = 86,
};

// A point or direction: x right, y up, z forward (the game's own axes).
struct Vector
{
    float x, y, z;
};

// Modes of getEventByIndex and getEvent.
enum : unsigned int
{
    EVENT_DEFAULT = 0,     // the event's data is loaded now when it is not
    EVENT_NONBLOCKING = 1, // the data loads on the loader thread; the event is "loading" meanwhile
    EVENT_INFOONLY = 4,    // a handle for questions only: it never plays
};

// Event state bits (Event::getState).
enum : unsigned int
{
    EVENT_STATE_READY = 0x1,          // its data is loaded
    EVENT_STATE_LOADING = 0x2,        // its data, or its stream's first data, is on the way
    EVENT_STATE_ERROR = 0x4,          // its data failed to load
    EVENT_STATE_PLAYING = 0x8,        // started and not ended
    EVENT_STATE_CHANNELSACTIVE = 0x10, // a voice of it sounds (or waits, paused)
    EVENT_STATE_INFOONLY = 0x20,
    EVENT_STATE_STARVING = 0x40,      // its stream ran dry before the disc delivered
};

// Event properties by index.
enum : int
{
    EVENTPROPERTY_MAX_PLAYBACKS = 12,   // int
    EVENTPROPERTY_MODE = 14,            // int: 0x8 2D, 0x10 3D
    EVENTPROPERTY_3D_MIN_DISTANCE = 17, // float
    EVENTPROPERTY_3D_MAX_DISTANCE = 18, // float
    EVENTPROPERTY_VOLUME = 19,          // float
    EVENTPROPERTY_PITCH = 20,           // float
    EVENTPROPERTY_REMOTE_SPEAKER = 42,  // int: -1 none, 0 to 3 the remote that plays it
};

// Speaker modes.
enum SpeakerMode : int
{
    SPEAKERMODE_DEFAULT = 0,
    SPEAKERMODE_MONO = 1,
    SPEAKERMODE_STEREO = 2,
    SPEAKERMODE_SURROUND = 7, // mixed as stereo on the host
};

// Resources of loadEventData and loadSoundData.
enum : int
{
    EVENT_RESOURCE_STREAMS_AND_SAMPLES = 0,
};

// Event callback types.
enum : int
{
    EVENT_CALLBACKTYPE_EVENTFINISHED = 1, // the event ended on its own or was stopped
};

class Event;
class EventGroup;
class EventProject;
class EventCategory;
class EventParameter;
class EventSystem;
class Geometry;
class MusicPrompt;
class MusicSystem;
class System;

using EventCallback = Result (*)(Event* event, int type, void* param1, void* param2, void* userData);

// The program's file access. `open` gives the file's size and a handle the
// other three take; `read` fills `buffer` (32-byte aligned) and reports what it
// read, ERR_FILE_EOF when it met the end; `seek` moves to an absolute position.
// `userData` is what setFileSystem was given.
struct FileCallbacks
{
    Result (*open)(const char* name, unsigned int* fileSize, void** handle, void* userData);
    Result (*close)(void* handle, void* userData);
    Result (*read)(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
    Result (*seek)(void* handle, unsigned int position, void* userData);
    void* userData;
};

// The layer's memory: every block of its own (projects, sample data, event
// instances, stream buffers) comes from `alloc` and goes back through `free`.
// Both may be called from any thread.
struct MemoryCallbacks
{
    void* (*alloc)(size_t size, void* userData);
    void (*free)(void* block, void* userData);
    void* userData;
};

// Installs the layer's memory; before any system is created. Null gives the
// host's heap (tests).
Result Memory_Initialize(const MemoryCallbacks* callbacks);
// Bytes the layer holds now, and the most it held.
void Memory_GetStats(size_t* current, size_t* peak);

// Creates the one event system (with its low-level system); ERR_INVALID_PARAM
// when one exists.
Result EventSystem_Create(EventSystem** system);

struct EventSystemInfo
{
    int numEvents;         // events of all loaded projects
    int numInstances;      // instances made so far
    int numPlayingEvents;  // instances playing now
    int numLoadsPending;   // loads and stream reads the loader has still to do
};

struct EventInfo
{
    const char* name;
    int lengthms;      // -1 while the event loops
    int instancesActive;
    int channelsPlaying;
    int positionms;    // where the playing voice is
};

struct ProjectInfo
{
    int index;         // the project's place in the event system
    const char* name;
    int numEvents;
    int numGroups;
};

class System
{
public:
    Result getVersion(unsigned int* version);
    Result set3DNumListeners(int count);
    Result get3DNumListeners(int* count);
    // Listener `listener` (only listener 0 is heard on the host).
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up);
    Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);
    Result setSpeakerMode(SpeakerMode mode);
    Result getSpeakerMode(SpeakerMode* mode);
    // Stream buffers: bytes each stream reads at a time (size type 8: raw bytes).
    Result setStreamBufferSize(unsigned int size, unsigned int sizeType);
    // Voices that have ended are given back; streams take what the disc delivered.
    Result update();
    // Occluding geometry of at most maxPolygons polygons of at most
    // maxVertices vertices each; it occludes once it is active (Geometry).
    Result createGeometry(int maxPolygons, int maxVertices, Geometry** geometry);
};

// Flat convex polygons between listener 0 and 3D events: the direct path of an
// event through a polygon loses the polygon's direct occlusion (0 nothing, 1
// all) as gain and as a low-pass filter on its voice; the occlusions of the
// polygons crossed combine as 1 - (1 - a)(1 - b). A polygon that is not
// double-sided occludes only what the listener hears from its front (the side
// its vertices turn anticlockwise to). Reverb occlusion is kept (there is no
// reverb on the host).
class Geometry
{
public:
    Result addPolygon(float directOcclusion, float reverbOcclusion, bool doubleSided, int numVertices,
                      const Vector* vertices, int* polygonIndex);
    Result getNumPolygons(int* count);
    Result setActive(bool active);
    Result getActive(bool* active);
    Result release();
};

class EventSystem
{
public:
    // Brings the layer up: at most maxChannels voices sound at once.
    Result init(int maxChannels, unsigned int flags, void* extraDriverData, unsigned int eventFlags);
    Result getVersion(unsigned int* version);
    Result getSystemObject(System** system);
    Result getMusicSystem(MusicSystem** music);
    Result setFileSystem(const FileCallbacks* callbacks, int blockAlign);
    // The folder (or file-name prefix) that project and bank names are joined to.
    Result setMediaPath(const char* path);
    // Loads a project file by name from the media path.
    Result load(const char* name, void* loadInfo, EventProject** project);
    Result getProject(const char* name, EventProject** project);
    Result getProjectByIndex(int index, EventProject** project);
    Result getNumProjects(int* count);
    Result getCategory(const char* name, EventCategory** category);
    // Categories in the order the projects brought them ("master" first).
    Result getNumCategories(int* count);
    Result getCategoryByIndex(int index, EventCategory** category);
    Result getInfo(EventSystemInfo* info);
    // Every project unloaded (their events stop).
    Result unload();
    Result update();
    Result release();
};

class EventProject
{
public:
    Result getInfo(ProjectInfo* info);
    Result getNumGroups(int* count);
    Result getGroupByIndex(int index, bool cacheEvents, EventGroup** group);
    Result getGroup(const char* name, bool cacheEvents, EventGroup** group);
    Result stopAllEvents(bool immediate);
    // Unloads the project: its events stop and its handles go.
    Result release();
};

class EventGroup
{
public:
    Result getInfo(int* index, const char** name);
    Result getNumGroups(int* count);
    Result getGroupByIndex(int index, bool cacheEvents, EventGroup** group);
    Result getNumEvents(int* count);
    Result getEventByIndex(int index, unsigned int mode, Event** event);
    Result getEvent(const char* name, unsigned int mode, Event** event);
    Result getParentGroup(EventGroup** group);
    Result getParentProject(EventProject** project);
    // Loads the data of every event of the group and its sub-groups
    // (mode EVENT_NONBLOCKING: on the loader thread).
    Result loadEventData(int resource, unsigned int mode);
    // Frees the data of one event of the group (null: all of them and their
    // sub-groups'); their playing instances stop first.
    Result freeEventData(Event* event, bool waitUntilReady);
};

class Event
{
public:
    Result start();
    Result stop(bool immediate);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result getState(unsigned int* state);
    Result set3DAttributes(const Vector* position, const Vector* velocity, const Vector* orientation);
    Result get3DAttributes(Vector* position, Vector* velocity, Vector* orientation);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result getPropertyByIndex(int index, void* value, bool thisInstance);
    Result setPropertyByIndex(int index, void* value, bool thisInstance);
    // A user property by name: an int, a float or a string (const char**).
    Result getProperty(const char* name, void* value, bool thisInstance);
    // Parameter `index` (-1: the primary parameter, the first).
    Result getParameterByIndex(int index, EventParameter** parameter);
    Result getNumParameters(int* count);
    Result setCallback(EventCallback callback, void* userData);
    Result getInfo(int* index, const char** name, EventInfo* info);
    Result getParentGroup(EventGroup** group);
    Result getCategory(EventCategory** category);
    // The occlusion of its direct path and of its reverb when its voice was
    // last made current (0 for a 2D event).
    Result get3DOcclusion(float* direct, float* reverb);
};

class EventParameter
{
public:
    Result setValue(float value);
    Result getValue(float* value);
    Result getRange(float* minimum, float* maximum);
    // Ends the event's loop: the sample plays to its end.
    Result keyOff();
    Result getInfo(int* index, const char** name);
};

class EventCategory
{
public:
    Result getInfo(int* index, const char** name);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result stopAllEvents();
    Result getParentCategory(EventCategory** category);
};

class MusicSystem
{
public:
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    // The gain of every cue's event.
    Result setVolume(float volume);
    Result getVolume(float* volume);
    // The data of every cue's event.
    Result loadSoundData(int resource, unsigned int mode);
    Result freeSoundData(bool waitUntilReady);
    // Every playing cue's event stops.
    Result reset();
    Result getNumCues(int* count);
    // A prompt of the cue with this id; the cue's event begins at once.
    // ERR_EVENT_NOTFOUND when no loaded project has the cue.
    Result prepareCue(unsigned int id, MusicPrompt** prompt);
};

// A cue of the music system, held by the game while it may play. A prompt
// lives until its release or its system's; a call on a prompt its system
// took along answers ERR_INVALID_HANDLE.
class MusicPrompt
{
public:
    // The cue's event plays (from its start, when it was not playing).
    Result begin();
    // The cue's event stops.
    Result end();
    // The cue's event plays.
    Result isActive(bool* active);
    // The prompt goes (its event is left alone).
    Result release();
};

} // namespace Audio
