// The newer engine's INI files: parsed once into a tree of files, sections and
// key/value entries in the global heap, and read through the INIAccess cursor.
// Section names and keys are compared by Util::StringHash only (case-sensitive;
// two names with one hash are one name); files by their full name.
//
// Syntax: a line ends at its first '#', ';' or "//", inside quotes too; a line
// "[name]" opens or continues a section; "key = value" adds an entry; a value
// that starts with '"' runs to the next '"'. Lines before any header belong to
// section "Default". Lines that say nothing (empty, comments only) are skipped;
// a line without '=', a key or value left empty, a header without ']' and a
// leading UTF-8 byte-order mark (which stays part of the first line) are
// reported under the file's name, and the line is dropped or read as the
// syntax says.
#pragma once

#include "Engine/AssetManager/MemVolume.h"

#include <cstdint>

namespace Configs {

// An append-only list of records that start with their `next` link.
template <class T>
struct INIList
{
    void Append(T* item)
    {
        item->next = nullptr;
        (tail ? tail->next : head) = item;
        tail = item;
    }

    T* head = nullptr;
    T* tail = nullptr;
};

struct INIEntry
{
    INIEntry* next;
    uint32_t keyHash;
    char* keyString;   // own copy
    char* valueString; // own copy
};

struct INISection
{
    // Appends an entry (no duplicate check: the first of a key wins lookups).
    // False, reported, when memory is short.
    bool AddKeyValuePair(const char* key, const char* value);
    const INIEntry* FindEntry(uint32_t keyHash) const;

    INISection* next;
    uint32_t nameHash;
    char* name; // own copy
    INIList<INIEntry> entryList;
};

// What the parser keeps while it walks a buffer.
struct ParseState
{
    INISection* currSection = nullptr;
    char* currLineBeg = nullptr;
    char* currLineEnd = nullptr; // the line's terminator, or lastByteEOF
    char* lastByteEOF = nullptr; // one past the last byte
};

class INIFile
{
public:
    // Registers the file's name (cut to 63 characters).
    void Assign(const char* name);
    // Parses `length` bytes of text, overwriting line ends in `buffer` with
    // NULs; the tree keeps copies, not pointers into the buffer. False when
    // memory ran short (the lines read so far stay).
    bool Parse(char* buffer, int length);
    INISection* FindSection(uint32_t nameHash) const;
    // The section of that name, appended when absent; null when memory is short.
    INISection* FindOrAddSection(const char* name);
    // Frees every section, entry and string.
    void FreeTree();

    INIFile* next;
    char iniName[64];
    INIList<INISection> sectionList;

private:
    bool ProcessLine(ParseState& state, char* line);
};

class ConfigManager
{
public:
    // Parses `size` bytes at the handle's address into a new file registered
    // under `name`; the caller releases the buffer afterwards. Null, reported,
    // when the buffer is missing or shorter than `size`, or memory is short.
    INIFile* AddINIFile(const char* name, Domains::MemHandle* data, int size);
    INIFile* FindINI(const char* name) const;

    INIList<INIFile> iniFileList;
};

// Makes the manager (global heap, tag eMemMgrTag_AssetManager); null, reported,
// when memory is short. Returns the existing one when there is one.
ConfigManager* Startup();
// Frees the manager with every file it holds.
void Shutdown();
ConfigManager* Manager();

// The kind of memory an INI file is loaded into.
extern Domains::MemCallbacks memCB_INIData;

// A cursor over the parsed files: select a file (and its "Default" section),
// optionally another section, then read values.
class INIAccess
{
public:
    // Selects the file and its section "Default"; false when there is no such file.
    bool FindINI(const char* name);
    // Selects the current file's section of that name; false (no section) when absent.
    bool GotoSection(const char* name);
    // The value of the current section's first entry with that key, else `def`.
    const char* GetValue(const char* key, const char* def) const;
    int GetValueInt(const char* key, int def) const;

    INIFile* currINI = nullptr;
    INISection* currSection = nullptr;
};

} // namespace Configs
