// JSON writer and the list of state-dump sections.
#include "Engine/System/StateDump.h"

#include "Platform/ENC/ENC.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string_view>

namespace System {
namespace {

// Builds one JSON object out of sections that link themselves into a list, and writes it to a
// file. Each StateDumpSection puts itself at the head of s_sections when constructed;
// BuildStateDump gathers the list, sorts it by name and passes one JsonWriter through the
// sections. The writer keeps a stack of flags, one for the top level and one per open container,
// that decides where commas go. A section must write exactly one value after its key and close
// what it opens, or the text stops being valid JSON.
StateDumpSection* s_sections = nullptr;

} // namespace

void JsonWriter::BeforeValue()
{
    // A value right after its key takes no comma, because Key already asked for one on behalf of
    // the pair. In {"a":1,"b":2} the comma comes from Key("b"), and Int(2) only clears afterKey_.
    if (afterKey_)
    {
        afterKey_ = false;
        return;
    }
    if (!first_.back())
        text_ += ',';
    first_.back() = false;
}

void JsonWriter::Open(char c)
{
    // The parent's flag must still be on top here, since the container counts as one value of its
    // parent; its own flag is pushed afterwards.
    BeforeValue();
    text_ += c;
    first_.push_back(true);
}

void JsonWriter::Close(char c)
{
    first_.pop_back();
    text_ += c;
}

void JsonWriter::Quote(const char* text)
{
    text_ += '"';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        switch (*p)
        {
        case '"': text_ += "\\\""; break;
        case '\\': text_ += "\\\\"; break;
        case '\n': text_ += "\\n"; break;
        case '\t': text_ += "\\t"; break;
        case '\r': text_ += "\\r"; break;
        default:
        {
            // Control characters and bytes that are not UTF-8 (game data may
            // hold any bytes) are escaped; a stray byte is written as the
            // character of its value, U+0080 to U+00FF, so JSON stays valid.
            uint32_t codePoint = 0;
            const int length = *p < 0x20 ? 0 : ENCDecodeUtf8(reinterpret_cast<const char*>(p), &codePoint);
            if (length > 0)
            {
                text_.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
                // The loop's own ++p steps over the last byte, so a three-byte character advances
                // by 2 here and 1 there.
                p += length - 1;
            }
            else
            {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", *p);
                text_ += escaped;
            }
        }
        }
    }
    text_ += '"';
}

void JsonWriter::Key(const char* key)
{
    BeforeValue();
    Quote(key);
    text_ += ':';
    afterKey_ = true;
}

void JsonWriter::String(const char* text)
{
    BeforeValue();
    Quote(text ? text : "");
}

void JsonWriter::Int(int64_t value)
{
    BeforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::Float(float value)
{
    BeforeValue();
    if (!std::isfinite(value))
    {
        text_ += "null";
        return;
    }
    char text[32];
    // Nine significant digits identify any float, so the last pass needs no fallback. 0.1f stops
    // at six digits as 0.1, while 16777216 needs eight: six digits read back as 16777200.
    for (int digits = 6; digits <= 9; ++digits)
    {
        snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    text_ += text;
}

void JsonWriter::Hex(uint64_t value)
{
    char text[24];
    snprintf(text, sizeof text, "0x%" PRIX64, value);
    // String calls BeforeValue, so this method must not call it as well. The digits are upper case
    // without padding: 255 gives "0xFF".
    String(text);
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::Null()
{
    BeforeValue();
    text_ += "null";
}

// Keeps only pointers, so the section and its name must live until the dump is built. s_sections
// is null before any constructor runs, which lets static sections in different files register in
// any order.
StateDumpSection::StateDumpSection(const char* sectionName, WriteFn writeFn)
    : name(sectionName), write(writeFn), next(s_sections)
{
    s_sections = this;
}

std::string BuildStateDump()
{
    std::vector<StateDumpSection*> sections;
    for (StateDumpSection* s = s_sections; s; s = s->next)
        sections.push_back(s);
    // List order follows construction order, which C++ leaves open between source files; sorting
    // makes the output independent of it. The string_view makes < compare the text and not the
    // pointers.
    std::sort(sections.begin(), sections.end(),
              [](const StateDumpSection* a, const StateDumpSection* b) { return std::string_view(a->name) < b->name; });

    JsonWriter json;
    json.BeginObject();
    for (StateDumpSection* s : sections)
    {
        json.Key(s->name);
        s->write(json);
    }
    json.EndObject();
    return json.Text() + "\n";
}

bool WriteStateDump(const char* path)
{
    const std::string text = BuildStateDump();
    FILE* file = fopen(path, "wb");
    if (!file)
    {
        OSReport("qx: cannot write the state dump to '%s'\n", path);
        return false;
    }
    const bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, as buffered bytes may fail to reach the disk only at this point.
    if (fclose(file) != 0 || !ok)
    {
        OSReport("qx: writing the state dump to '%s' failed\n", path);
        return false;
    }
    return true;
}

} // namespace System
