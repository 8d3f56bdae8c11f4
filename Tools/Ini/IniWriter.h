// INI text writers for the two dialects the program reads: the newer engine's
// ("boot.ini": '#', ';' and "//" start comments anywhere on a line, values may
// be quoted) and the older engine's ("qx09.ini": '#' starts a comment).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Tools {

enum class IniDialect
{
    Engine, // boot.ini
    Game,   // qx09.ini
};

class IniWriter
{
public:
    explicit IniWriter(IniDialect dialect) : dialect(dialect) {}

    // Appends a key to a section (made on first use, sections in that order).
    // Keys of the section "" are written before any header, where both parsers
    // file them under their first section ("Default" for boot.ini). Throws
    // std::runtime_error when the parser could not read the text back as given.
    IniWriter& Set(const std::string& section, const std::string& key, const std::string& value);

    std::string Text() const;

private:
    struct Section
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values; // key, value as written
    };

    IniDialect dialect;
    std::vector<Section> sections{Section{}};
};

} // namespace Tools
