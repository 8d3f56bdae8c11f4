/*
 * Checks that INI text from the writer means to its reader what was passed to Set. The engine
 * dialect is proved by a round trip through the engine's own parser, the game dialect by
 * comparison with literal text. Input that the text could not carry unchanged has to make Set
 * throw, and which input that is depends on the dialect given to the writer's constructor.
 */
#include "Engine/AssetManager/INIFile.h"
#include "Engine/Util/StringHash.h"
#include "Tools/Ini/IniWriter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tools::IniDialect;
using Tools::IniWriter;

struct Value
{
    const char* section;
    const char* key;
    const char* value;
};

TEST(IniWriter, TheEngineParserReadsBackEveryValueAsWritten)
{
    // Options comes back after Other, so a section's keys need not be set together. The values
    // cover outer blanks, inner quotes and an equals sign, which a plain key = value line could
    // lose.
    const Value values[] = {
        {"", "FirstDomain", "level01"},
        {"", "Padded", "  two blanks  "},
        {"", "Inner", "say \"hi\""},
        {"Options", "LockFramerate", "2"},
        {"Options", "Path", "a/b/c.pak"},
        {"Other", "Key", "x = y"},
        {"Options", "Later", "back in Options"},
    };
    IniWriter writer(IniDialect::Engine);
    for (const Value& v : values)
        writer.Set(v.section, v.key, v.value);
    std::string text = writer.Text();

    Configs::INIFile file{};
    ASSERT_TRUE(file.Parse(text.data(), int(text.size())));
    for (const Value& v : values)
    {
        const Configs::INISection* section =
            file.FindSection(Util::StringHash(*v.section ? v.section : "Default"));
        ASSERT_NE(section, nullptr) << v.section;
        const Configs::INIEntry* entry = section->FindEntry(Util::StringHash(v.key));
        ASSERT_NE(entry, nullptr) << v.key;
        EXPECT_STREQ(entry->valueString, v.value) << v.key;
    }
    file.FreeTree();
}

TEST(IniWriter, GameTextPutsTopLevelKeysBeforeAnyHeader)
{
    IniWriter writer(IniDialect::Game);
    // The sectioned key is set first yet written last: a top-level key after a header would be
    // read as part of that section. The empty value is accepted here, while the engine dialect
    // refuses one below.
    writer.Set("Scene Dependencies", "XY01", "XY00").Set("", "BOOT", "MNUS").Set("", "g.Gravity", "");
    EXPECT_EQ(writer.Text(), "BOOT = MNUS\ng.Gravity = \n\n[Scene Dependencies]\nXY01 = XY00\n");
}

TEST(IniWriter, TextTheParserWouldReadOtherwiseIsRefused)
{
    // The refused values hold comment marks, nothing at all, blanks around quotes, a lone opening
    // quote or a line break. The refused keys and sections hold an equals sign, a bracket, a
    // leading blank or a leading comment mark, or the key is empty.
    const struct
    {
        IniDialect dialect;
        Value value;
    } cases[] = {
        {IniDialect::Engine, {"", "k", "a;b"}},
        {IniDialect::Engine, {"", "k", "http://x"}},
        {IniDialect::Engine, {"", "k", "a#b"}},
        {IniDialect::Engine, {"", "k", ""}},
        {IniDialect::Engine, {"", "k", " \"x\" "}},
        {IniDialect::Engine, {"", "k", "\"x"}},
        {IniDialect::Engine, {"", "k=1", "v"}},
        {IniDialect::Engine, {"", " k", "v"}},
        {IniDialect::Engine, {"", "", "v"}},
        {IniDialect::Engine, {"", "[k", "v"}},
        {IniDialect::Engine, {"A]", "k", "v"}},
        {IniDialect::Engine, {" A", "k", "v"}},
        {IniDialect::Engine, {"", "k", "two\nlines"}},
        {IniDialect::Game, {"", "k", "a # b"}},
        {IniDialect::Game, {"", "k", " v"}},
        {IniDialect::Game, {"", "#k", "v"}},
    };
    for (const auto& c : cases)
    {
        // A new writer for each case, so nothing left from one refused call can affect the next.
        IniWriter writer(c.dialect);
        EXPECT_THROW(writer.Set(c.value.section, c.value.key, c.value.value), std::runtime_error)
            << "[" << c.value.section << "] " << c.value.key << " = " << c.value.value;
    }
    // What only the engine's parser cuts is fine for the game's.
    IniWriter game(IniDialect::Game);
    EXPECT_NO_THROW(game.Set("", "LevelProgression", "a;b;c//d"));
}

} // namespace
