// INI files: parser, tree and cursor.
#include "Engine/AssetManager/INIFile.h"

#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/StringHash.h"
#include "Platform/OS/OS.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Configs {

// Turns INI text into a tree of files, sections and entries in the global heap and answers lookups
// in it by hash. AddINIFile makes a file record, Parse cuts the caller's buffer into lines, and
// ProcessLine adds what each line says to the section opened last. The files hang off one manager,
// s_configManager, so Startup has to run before INIAccess can find anything. The strings a cursor
// returns belong to the tree and die with it in Shutdown.
Domains::MemCallbacks memCB_INIData{"INIData"};

namespace {

constexpr const char* kDefaultSection = "Default";

ConfigManager* s_configManager = nullptr;

void* Allocate(size_t bytes)
{
    void* memory = Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, eMemMgrTag_AssetManager);
    if (!memory)
        OSReport("Configs: out of memory (%zu bytes)\n", bytes);
    return memory;
}

void Free(void* memory)
{
    Memory::FreeGlobalHeap(memory, Memory::GlobalHeap);
}

// Value-initialises the record, so its links, hashes and string pointers start out zero. Records
// go back through plain Free, with no destructor call, so T must not own anything that needs one.
template <class T>
T* NewRecord()
{
    void* memory = Allocate(sizeof(T));
    return memory ? new (memory) T{} : nullptr;
}

// The source needs no terminator, which is what lets Parse copy a last line that ends at the
// buffer's edge.
char* CopyString(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(Allocate(length + 1));
    if (copy)
    {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

char* CopyString(const char* text)
{
    return CopyString(text, std::strlen(text));
}

// The cast matters: bytes from 0x80 up are negative where char is signed, and std::isspace is
// undefined for those.
bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsLineEnd(char c)
{
    return c == '\0' || c == '\n' || c == '\f' || c == '\r';
}

char* SkipSpace(char* text)
{
    while (IsSpace(*text))
        ++text;
    return text;
}

void TrimEnd(char* text)
{
    size_t length = std::strlen(text);
    while (length > 0 && IsSpace(text[length - 1]))
        text[--length] = '\0';
}

// Returns a pointer into the same text, so the result must not be freed on its own.
char* Trim(char* text)
{
    text = SkipSpace(text);
    TrimEnd(text);
    return text;
}

} // namespace

// --- Sections -----------------------------------------------------------------

bool INISection::AddKeyValuePair(const char* key, const char* value)
{
    // Each allocation is tried only when the one before it succeeded, so a null valueCopy stands
    // for a failure of any of the three. The entry joins the list only when complete, and lookups
    // never meet a null string.
    auto* entry = NewRecord<INIEntry>();
    char* keyCopy = entry ? CopyString(key) : nullptr;
    char* valueCopy = keyCopy ? CopyString(value) : nullptr;
    if (!valueCopy)
    {
        Free(keyCopy);
        Free(entry);
        return false;
    }
    entry->keyHash = Util::StringHash(key);
    entry->keyString = keyCopy;
    entry->valueString = valueCopy;
    entryList.Append(entry);
    return true;
}

const INIEntry* INISection::FindEntry(uint32_t keyHash) const
{
    for (const INIEntry* entry = entryList.head; entry; entry = entry->next)
    {
        if (entry->keyHash == keyHash)
            return entry;
    }
    return nullptr;
}

// --- Files --------------------------------------------------------------------

void INIFile::Assign(const char* name)
{
    // strncpy leaves no terminator when the name fills the field, so the last byte is set by hand.
    std::strncpy(iniName, name, sizeof iniName - 1);
    iniName[sizeof iniName - 1] = '\0';
}

INISection* INIFile::FindSection(uint32_t nameHash) const
{
    for (INISection* section = sectionList.head; section; section = section->next)
    {
        if (section->nameHash == nameHash)
            return section;
    }
    return nullptr;
}

INISection* INIFile::FindOrAddSection(const char* name)
{
    // A header that comes up again finds its old section: after [A], [B], [A], the entries of both
    // A blocks are in one list.
    const uint32_t hash = Util::StringHash(name);
    if (INISection* section = FindSection(hash))
        return section;
    auto* section = NewRecord<INISection>();
    char* copy = section ? CopyString(name) : nullptr;
    if (!copy)
    {
        Free(section);
        return nullptr;
    }
    section->nameHash = hash;
    section->name = copy;
    sectionList.Append(section);
    return section;
}

bool INIFile::Parse(char* buffer, int length)
{
    ParseState state;
    // Made before any line is read, so currSection is never null in ProcessLine, and even an empty
    // file has the section that INIAccess::FindINI selects.
    state.currSection = FindOrAddSection(kDefaultSection);
    if (!state.currSection || !buffer || length <= 0)
        return state.currSection != nullptr;

    // The parser knows no byte-order mark: it stays part of the first line.
    if (length >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0)
        OSReport("Configs: %s: the file begins with a UTF-8 byte-order mark, which becomes part of its first line\n",
                 iniName);

    // Every line end becomes a terminator. A line is a run of other bytes; the
    // first starts at the first byte, later ones at the next non-NUL byte.
    state.lastByteEOF = buffer + length;
    for (char* p = buffer; p < state.lastByteEOF; ++p)
    {
        if (IsLineEnd(*p))
            *p = '\0';
    }
    for (state.currLineBeg = buffer; state.currLineBeg < state.lastByteEOF;)
    {
        // The search is limited to the bytes left, because nothing guarantees a NUL after the last
        // line.
        state.currLineEnd = static_cast<char*>(
            std::memchr(state.currLineBeg, 0, size_t(state.lastByteEOF - state.currLineBeg)));
        bool ok = true;
        if (state.currLineEnd)
            ok = ProcessLine(state, state.currLineBeg);
        else
        {
            // The last line has no line end: parse a terminated copy of it.
            state.currLineEnd = state.lastByteEOF;
            char* line = CopyString(state.currLineBeg, size_t(state.currLineEnd - state.currLineBeg));
            ok = line && ProcessLine(state, line);
            // Freed before ok is looked at, so a failed line does not leak its copy. The tree
            // holds its own strings by then.
            Free(line);
        }
        if (!ok)
            return false;
        state.currLineBeg = state.currLineEnd;
        // Steps over the second half of a CR LF pair and over empty lines: in "a=1\r\n\r\nb=2" the
        // first line ends at offset 3 and the next begins at 7.
        while (state.currLineBeg < state.lastByteEOF && *state.currLineBeg == '\0')
            ++state.currLineBeg;
    }
    return true;
}

bool INIFile::ProcessLine(ParseState& state, char* line)
{
    line = SkipSpace(line);

    // Comments: scanning back from the end, every '#' and ';' and every '/'
    // followed by '/' ends the line there.
    for (size_t i = std::strlen(line); i-- > 0;)
    {
        // Looking at line[i + 1] stays in bounds for the last character too, where it is the
        // terminator.
        if (line[i] == '#' || line[i] == ';' || (line[i] == '/' && line[i + 1] == '/'))
            line[i] = '\0';
    }
    // Has to follow the comment cut, which leaves the blanks that stood before the comment: "a = 1
    // ; x" becomes "a = 1".
    TrimEnd(line);
    if (*line == '\0')
        return true;

    if (*line == '[')
    {
        char* name = line + 1;
        char* close = std::strchr(name, ']');
        // Whatever follows the ']' is dropped with it, so "[ Video ] x" names the section "Video".
        if (close)
            *close = '\0';
        name = Trim(name);
        if (!close)
            OSReport("Configs: %s: the section header \"[%.60s\" has no ']'; the section is named \"%.60s\"\n", iniName,
                     name, name);
        INISection* section = FindOrAddSection(name);
        if (!section)
            return false;
        state.currSection = section;
        return true;
    }

    // Only the first '=' splits the line: "a = b=c" gives key "a" and value "b=c".
    char* equals = std::strchr(line, '=');
    if (!equals)
    {
        OSReport("Configs: %s: the line \"%.60s\" has no '='; it is ignored\n", iniName, line);
        return true;
    }
    *equals = '\0';
    char* key = Trim(line);
    char* value = Trim(equals + 1);
    // Blanks inside the quotes survive, since trimming came earlier, and text after the closing
    // quote is dropped. Without a closing quote the value runs to the end of the line.
    if (*value == '"')
    {
        ++value;
        if (char* close = std::strchr(value, '"'))
            *close = '\0';
    }
    // An empty pair of quotes also counts as no value, so such a key is not stored and lookups
    // return the caller's default.
    if (*key == '\0' || *value == '\0')
    {
        if (*key == '\0')
            OSReport("Configs: %s: a line has no key before its '='; it is ignored\n", iniName);
        else
            OSReport("Configs: %s: the key \"%.60s\" has no value; it is ignored\n", iniName, key);
        // An ignored line is no failure; false is kept for lack of memory, which stops the parse.
        return true;
    }
    return state.currSection->AddKeyValuePair(key, value);
}

void INIFile::FreeTree()
{
    while (INISection* section = sectionList.head)
    {
        // The list moves on before the record is freed, because the link to the next one lives
        // inside it.
        sectionList.head = section->next;
        while (INIEntry* entry = section->entryList.head)
        {
            section->entryList.head = entry->next;
            Free(entry->keyString);
            Free(entry->valueString);
            Free(entry);
        }
        Free(section->name);
        Free(section);
    }
    // Append writes through tail when it is set, so a stale tail would point into freed memory.
    sectionList.tail = nullptr;
}

// --- Manager ------------------------------------------------------------------

INIFile* ConfigManager::AddINIFile(const char* name, Domains::MemHandle* data, int size)
{
    // Parse writes terminators into the buffer, so size must not go past the block. A size of 0
    // passes and gives a file with only its "Default" section.
    if (!data || !data->Data() || size < 0 || size > data->Size())
    {
        OSReport("Configs: %s: no data to parse\n", name);
        return nullptr;
    }
    auto* file = NewRecord<INIFile>();
    if (!file)
        return nullptr;
    file->Assign(name);
    // A parse that runs short is still registered and returned, with the lines read up to that
    // point.
    if (!file->Parse(static_cast<char*>(data->Data()), size))
        OSReport("Configs: %s: out of memory while parsing; later lines are dropped\n", name);
    iniFileList.Append(file);
    return file;
}

INIFile* ConfigManager::FindINI(const char* name) const
{
    // When a name was added twice, the file added first is found.
    for (INIFile* file = iniFileList.head; file; file = file->next)
    {
        if (std::strcmp(file->iniName, name) == 0)
            return file;
    }
    return nullptr;
}

ConfigManager* Startup()
{
    if (!s_configManager)
        s_configManager = NewRecord<ConfigManager>();
    return s_configManager;
}

void Shutdown()
{
    if (!s_configManager)
        return;
    while (INIFile* file = s_configManager->iniFileList.head)
    {
        s_configManager->iniFileList.head = file->next;
        file->FreeTree();
        Free(file);
    }
    Free(s_configManager);
    // Makes Manager() return null again and lets a later Startup build a new manager.
    s_configManager = nullptr;
}

ConfigManager* Manager()
{
    return s_configManager;
}

// --- Cursor -------------------------------------------------------------------

bool INIAccess::FindINI(const char* name)
{
    currINI = s_configManager ? s_configManager->FindINI(name) : nullptr;
    currSection = currINI ? currINI->FindSection(Util::StringHash(kDefaultSection)) : nullptr;
    return currINI != nullptr;
}

bool INIAccess::GotoSection(const char* name)
{
    // A miss clears the section, so later reads give their defaults and not values of the section
    // selected before.
    currSection = currINI ? currINI->FindSection(Util::StringHash(name)) : nullptr;
    return currSection != nullptr;
}

const char* INIAccess::GetValue(const char* key, const char* def) const
{
    const INIEntry* entry = currSection ? currSection->FindEntry(Util::StringHash(key)) : nullptr;
    return entry ? entry->valueString : def;
}

int INIAccess::GetValueInt(const char* key, int def) const
{
    // The null default tells a missing key from a stored one.
    const char* value = GetValue(key, nullptr);
    // Text that does not start with a number reads as 0, not as def, and "12ms" reads as 12.
    return value ? std::atoi(value) : def;
}

} // namespace Configs
