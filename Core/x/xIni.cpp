// The older engine's ini parser and getters.
//
// The parse makes one block: the record, room for one value per line, one
// section per "[", and a copy of the text after the last line break (the
// caller's buffer is not terminated, so that line is parsed from the copy).
#include "Core/x/xIni.h"

#include "Core/x/xString.h"
#include "Engine/Memory/GlobalHeap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kLineBreaks = "\n\r";

void ParseLine(xIniFile* ini, char* line)
{
    line = TrimWhitespace(line);
    if (*line == '\0' || *line == '#')
        return;

    if (*line == '[')
    {
        char* close = strchr(line, ']');
        if (!close)
            return;
        *close = '\0';
        char* name = TrimWhitespace(line + 1);
        if (*name)
            ini->Sections[ini->NumSections++] = {name, ini->NumValues, 0};
        return;
    }

    char* equals = strchr(line, '=');
    if (!equals)
        return;
    *equals = '\0';
    char* key = TrimWhitespace(line);
    if (!*key)
        return;
    char* value = equals + 1;
    if (char* comment = strchr(value, '#'))
        *comment = '\0';
    ini->Values[ini->NumValues++] = {key, TrimWhitespace(value)};
    if (ini->NumSections > 0)
        ++ini->Sections[ini->NumSections - 1].count;
}

void ParseLines(xIniFile* ini, char* text)
{
    char* save = nullptr;
    for (char* line = xStrTok(text, kLineBreaks, &save); line; line = xStrTok(nullptr, kLineBreaks, &save))
        ParseLine(ini, line);
}

} // namespace

char* TrimWhitespace(char* s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    char* end = s + strlen(s);
    while (end > s && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    *end = '\0';
    return s;
}

xIniFile* xIniParse(char* buf, int len)
{
    if (!buf || len < 0)
        len = 0;

    // Every line holds at most one value: lines are split at each "\n" and
    // each "\r", so there are at most (their number + 1) lines.
    int breaks = 0;
    int brackets = 0;
    int last = -1;
    for (int i = 0; i < len; ++i)
    {
        const char c = buf[i];
        if (c == '\n' || c == '\r')
        {
            ++breaks;
            last = i;
        }
        else if (c == '[')
        {
            ++brackets;
        }
    }
    const size_t entries = static_cast<size_t>(breaks) + 1;
    const size_t tailLength = static_cast<size_t>(len - last - 1); // characters after the last break

    const size_t valuesBytes = sizeof(xIniValue) * entries;
    const size_t sectionsBytes = sizeof(xIniSection) * static_cast<size_t>(brackets);
    const size_t bytes = sizeof(xIniFile) + valuesBytes + sectionsBytes + tailLength + 1;
    auto* block = static_cast<unsigned char*>(Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, eMemMgrTag_IO));
    if (!block)
        return nullptr;

    auto* ini = reinterpret_cast<xIniFile*>(block);
    ini->NumValues = 0;
    ini->NumSections = 0;
    ini->Values = reinterpret_cast<xIniValue*>(block + sizeof(xIniFile));
    ini->Sections = reinterpret_cast<xIniSection*>(block + sizeof(xIniFile) + valuesBytes);
    ini->name[0] = '\0';
    ini->pathname[0] = '\0';
    char* tail = reinterpret_cast<char*>(block + sizeof(xIniFile) + valuesBytes + sectionsBytes);
    if (tailLength > 0)
        memcpy(tail, buf + (last + 1), tailLength);
    tail[tailLength] = '\0';

    // The last break becomes the terminator of the text before it.
    if (last >= 0)
    {
        buf[last] = '\0';
        ParseLines(ini, buf);
    }
    ParseLines(ini, tail);
    return ini;
}

void xIniFree(xIniFile* ini)
{
    if (ini)
        Memory::FreeGlobalHeap(ini, Memory::GlobalHeap);
}

int xIniGetIndex(xIniFile* ini, const char* key, int start)
{
    if (!ini || !key || start < 0)
        return -1;
    for (int i = start; i < ini->NumValues; ++i)
    {
        if (xStricmp(ini->Values[i].tok, key) == 0)
            return i;
    }
    return -1;
}

int xIniGetInt(xIniFile* ini, const char* key, int def)
{
    const int i = xIniGetIndex(ini, key);
    if (i < 0)
        return def;
    // atoi's reading, saturated: a number no int holds gives the nearest one.
    const long long value = std::strtoll(ini->Values[i].val, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

float xIniGetFloat(xIniFile* ini, const char* key, float def)
{
    const int i = xIniGetIndex(ini, key);
    // strtof: a number beyond every float is an infinity, not a conversion
    // that no float holds.
    return i < 0 ? def : std::strtof(ini->Values[i].val, nullptr);
}

const char* xIniGetString(xIniFile* ini, const char* key, const char* def)
{
    const int i = xIniGetIndex(ini, key);
    return i < 0 ? def : ini->Values[i].val;
}

const char* xIniGetString(xIniFile* ini, const char* key, const char* def, int& index)
{
    const int i = xIniGetIndex(ini, key, index);
    if (i < 0)
    {
        index = -1;
        return def;
    }
    index = i + 1;
    return ini->Values[i].val;
}

xIniSection* xIniGetSection(xIniFile* ini, const char* name)
{
    if (!ini || !name)
        return nullptr;
    for (int i = 0; i < ini->NumSections; ++i)
    {
        if (xStricmp(ini->Sections[i].sec, name) == 0)
            return &ini->Sections[i];
    }
    return nullptr;
}
