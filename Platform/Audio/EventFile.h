// The audio layer's own files: the event project (".fev") and the sample bank
// (".bnk"). Both are big-endian, as every stored form of the system is, and
// both are read where they lie once checked; the tools write them from these
// same declarations. README.md in this folder describes the forms.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <cstdint>

namespace Audio {

// "QXEV" and "QXSB", and the version this layer reads.
constexpr uint32_t kProjectMagic = 0x51584556;
constexpr uint32_t kBankMagic = 0x51585342;
constexpr uint32_t kFileVersion = 1;

// The longest project name (the game keeps it in six characters with the NUL).
constexpr size_t kMaxProjectName = 5;
// Deepest nesting of groups below a project's top groups (a top group is
// depth 1): index paths through the tree are at most this long after their
// project entry.
constexpr int kMaxGroupDepth = 8;

// Offsets in a project file count from the file's start; string references
// count from the start of the string table and name a NUL-terminated string
// that ends inside it. A table of N records of size S at offset O lies wholly
// inside the file.
struct ProjectHeader
{
    be<uint32_t> magic;
    be<uint32_t> version;
    char name[8];                 // up to kMaxProjectName characters, NUL-padded
    be<uint32_t> topGroupCount;   // the first topGroupCount groups are the top groups
    be<uint32_t> groupCount;
    be<uint32_t> groupsOffset;
    be<uint32_t> eventCount;
    be<uint32_t> eventsOffset;
    be<uint32_t> categoryCount;
    be<uint32_t> categoriesOffset;
    be<uint32_t> parameterCount;
    be<uint32_t> parametersOffset;
    be<uint32_t> propertyCount;
    be<uint32_t> propertiesOffset;
    be<uint32_t> bankCount;
    be<uint32_t> banksOffset;     // bankCount string references: the bank files' names
    be<uint32_t> cueCount;
    be<uint32_t> cuesOffset;
    be<uint32_t> stringsOffset;
    be<uint32_t> stringsSize;
    be<uint32_t> reserved[3];
};
static_assert(sizeof(ProjectHeader) == 96);

// A group: its sub-groups are groups [firstGroup, firstGroup + groupCount), all
// of which name it as their parent and come after it; its events are events
// [firstEvent, firstEvent + eventCount), all of which name it as their group.
struct GroupRecord
{
    be<uint32_t> name;
    be<int32_t> parent; // -1 for a top group
    be<uint32_t> firstGroup;
    be<uint32_t> groupCount;
    be<uint32_t> firstEvent;
    be<uint32_t> eventCount;
};
static_assert(sizeof(GroupRecord) == 24);

// Event flags.
enum : uint32_t
{
    EVENT_FLAG_LOOP = 0x1,     // the sample repeats until the event stops or is keyed off
    EVENT_FLAG_STREAMED = 0x2, // played from the bank on disc as it sounds, never loaded whole
};

// Event modes (property 14): how the event is placed.
enum : uint32_t
{
    EVENT_MODE_2D = 0x8,
    EVENT_MODE_3D = 0x10,
};

struct EventRecord
{
    be<uint32_t> name;
    be<uint32_t> group;    // the group that holds it
    be<uint32_t> category; // index into the project's categories
    be<uint32_t> bank;     // index into the project's banks
    be<uint32_t> sample;   // index into that bank's samples
    be<uint32_t> flags;    // EVENT_FLAG_*
    be<uint32_t> mode;     // EVENT_MODE_2D or EVENT_MODE_3D
    be<int32_t> maxPlaybacks;
    be<float> volume;      // linear gain, 0 to 1
    be<float> pitch;       // playback-rate factor, > 0
    be<float> minDistance; // 3D: full volume up to here
    be<float> maxDistance; // 3D: silent from here on
    be<uint32_t> firstParameter;
    be<uint32_t> parameterCount;
    be<uint32_t> firstProperty;
    be<uint32_t> propertyCount;
};
static_assert(sizeof(EventRecord) == 64);

// A category: its volume multiplies that of its parent, and pausing or muting
// it pauses or mutes everything below it. The categories of all loaded
// projects form one tree by name; "master" is its root.
struct CategoryRecord
{
    be<uint32_t> name;
    be<uint32_t> parent; // a string reference: the parent's name; 0xFFFFFFFF for none (below "master")
    be<float> volume;
};
static_assert(sizeof(CategoryRecord) == 12);

// What an event parameter's value drives.
enum : uint32_t
{
    PARAMETER_EFFECT_NONE = 0,
    PARAMETER_EFFECT_VOLUME = 1, // gain follows the value from 0 at minimum to 1 at maximum
    PARAMETER_EFFECT_PITCH = 2,  // the playback rate is multiplied by the value
};
enum : uint32_t
{
    PARAMETER_FLAG_KEYOFF = 0x1, // keying it off ends the event's loop
};

struct ParameterRecord
{
    be<uint32_t> name;
    be<float> minimum;
    be<float> maximum;
    be<float> initial;
    be<uint32_t> flags;  // PARAMETER_FLAG_*
    be<uint32_t> effect; // PARAMETER_EFFECT_*
};
static_assert(sizeof(ParameterRecord) == 24);

// A user property of an event, found by its name ("ANIM").
enum : uint32_t
{
    PROPERTY_TYPE_INT = 0,
    PROPERTY_TYPE_FLOAT = 1,
    PROPERTY_TYPE_STRING = 2,
};
struct PropertyRecord
{
    be<uint32_t> name;
    be<uint32_t> type;  // PROPERTY_TYPE_*
    be<uint32_t> value; // the integer, the float's bits, or a string reference
};
static_assert(sizeof(PropertyRecord) == 12);

// A music cue: the music system plays `event` (an index into the events) for it.
struct CueRecord
{
    be<uint32_t> id;
    be<uint32_t> name;
    be<uint32_t> event;
};
static_assert(sizeof(CueRecord) == 12);

// A sample bank: the header, `sampleCount` sample records at `samplesOffset`,
// then the samples' data, each starting on a 32-byte boundary.
struct BankHeader
{
    be<uint32_t> magic;
    be<uint32_t> version;
    be<uint32_t> sampleCount;
    be<uint32_t> samplesOffset;
    be<uint32_t> reserved[4];
};
static_assert(sizeof(BankHeader) == 32);

// Sample formats.
enum : uint32_t
{
    SAMPLE_FORMAT_PCM16 = 1, // signed 16-bit little-endian, channels interleaved (as in a WAV file)
};

struct SampleRecord
{
    be<uint32_t> format;     // SAMPLE_FORMAT_*
    be<uint32_t> channels;   // 1 or 2
    be<uint32_t> rate;       // frames a second
    be<uint32_t> frames;
    be<uint32_t> dataOffset; // from the bank's start, a multiple of 32
    be<uint32_t> dataSize;   // frames x channels x 2
    be<uint32_t> loopStart;  // frames; the loop is [loopStart, loopEnd)
    be<uint32_t> loopEnd;
};
static_assert(sizeof(SampleRecord) == 32);

constexpr uint32_t kNoParent = 0xFFFFFFFFu;
// Highest sample rate and channel count a bank may give.
constexpr uint32_t kMaxSampleRate = 192000;
constexpr uint32_t kMaxChannels = 2;

// What checking a file found wrong: null for a good file, else a short text.
// Checking never reads outside [data, data + size), which need not be aligned.
const char* CheckProjectFile(const uint8_t* data, size_t size);
const char* CheckBankFile(const uint8_t* data, size_t size, size_t fileSize);

// The string at `ref` of a checked project's string table.
const char* ProjectString(const uint8_t* project, uint32_t ref);

} // namespace Audio
