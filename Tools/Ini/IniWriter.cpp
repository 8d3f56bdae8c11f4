// INI text writers.
#include "Tools/Ini/IniWriter.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Tools {

namespace {

// Collects key and value lines by section and joins them into INI text, refusing what the chosen
// dialect could not read back. Set does the checking and stores the value already in its written
// form, with quotes where needed, so Text only concatenates. The small helpers here decide what
// counts as a blank end, a line break or a comment.
bool HasOuterSpace(const std::string& text)
{
    // The casts matter: isspace is undefined for a negative char, which bytes above 127 can be.
    return !text.empty() && (std::isspace(uint8_t(text.front())) || std::isspace(uint8_t(text.back())));
}

// Characters that end or split a line in either parser.
bool HasLineBreak(const std::string& text)
{
    return text.find_first_of(std::string("\n\r\f\0", 4)) != std::string::npos;
}

// What the dialect's parser would cut a line at.
bool HasComment(IniDialect dialect, const std::string& text)
{
    if (dialect == IniDialect::Game)
        return text.find('#') != std::string::npos;
    return text.find_first_of("#;") != std::string::npos || text.find("//") != std::string::npos;
}

[[noreturn]] void Refuse(const std::string& section, const std::string& key, const std::string& why)
{
    throw std::runtime_error("ini [" + section + "] " + key + ": " + why);
}

} // namespace

// Nothing is stored until the checks have passed, so a throw leaves the writer as it was.
IniWriter& IniWriter::Set(const std::string& section, const std::string& key, const std::string& value)
{
    for (const std::string* text : {&section, &key, &value})
    {
        if (HasLineBreak(*text))
            Refuse(section, key, "holds a line break");
        if (HasComment(dialect, *text))
            Refuse(section, key, "holds a character the parser reads as a comment");
    }
    if (section.find(']') != std::string::npos || HasOuterSpace(section))
        Refuse(section, key, "a section name holds no ']' and no blanks at its ends");
    // The empty test comes first because front() needs a character.
    if (key.empty() || HasOuterSpace(key) || key.find('=') != std::string::npos || key.front() == '[')
        Refuse(section, key, "a key is not empty, holds no '=', starts with no '[' and has no blanks at its ends");

    std::string written = value;
    if (dialect == IniDialect::Engine)
    {
        // The engine's parser drops empty values and trims blanks unless quoted.
        if (value.empty())
            Refuse(section, key, "an empty value is not read");
        // A value of a, blank is written as "a " in quotes, while a quote in the middle, as in
        // a"b, stays as it is.
        if (HasOuterSpace(value) || value.front() == '"')
        {
            if (value.find('"') != std::string::npos)
                Refuse(section, key, "a value with blanks at its ends or a leading quote cannot hold a quote");
            written = '"' + value + '"';
        }
    }
    else if (HasOuterSpace(value))
        Refuse(section, key, "the parser trims blanks at a value's ends");

    auto found = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name == section; });
    if (found == sections.end())
    {
        // push_back may move the sections, so the iterator is taken anew.
        sections.push_back({section, {}});
        found = sections.end() - 1;
    }
    // A repeated key is appended as a second line; the earlier one stays.
    found->values.emplace_back(key, written);
    return *this;
}

std::string IniWriter::Text() const
{
    std::string text;
    for (const Section& section : sections)
    {
        if (!section.name.empty())
            text += (text.empty() ? "[" : "\n[") + section.name + "]\n";
        for (const auto& [key, value] : section.values)
            text += key + " = " + value + "\n";
    }
    return text;
}

} // namespace Tools
