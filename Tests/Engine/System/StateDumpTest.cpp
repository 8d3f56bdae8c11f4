// The state dump's JSON writer: whatever bytes game data holds, the text is
// JSON that a strict reader (one that checks UTF-8) takes.
#include "Engine/System/StateDump.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

TEST(JsonWriter, StringsComeOutAsValidJsonWhateverTheirBytes)
{
    const struct
    {
        const char* name;
        std::string bytes;
        std::string decoded; // what a strict reader gives back, as UTF-8
    } cases[] = {
        {"ASCII", "level01", "level01"},
        {"quotes and controls", "a\"b\\c\n\t\x01", "a\"b\\c\n\t\x01"},
        {"two-byte UTF-8", "d\xC3\xA9mo", "d\xC3\xA9mo"},
        {"three-byte UTF-8", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"four-byte UTF-8", "\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
        {"stray bytes FF FE", "\xFF\xFE", "\xC3\xBF\xC3\xBE"},
        {"a stray continuation byte", "a\x80z", "a\xC2\x80z"},
        {"an overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"a cut sequence at the end", "ok\xE2\x82", "ok\xC3\xA2\xC2\x82"},
        {"Latin-1 text", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        System::JsonWriter json;
        json.BeginObject();
        json.Key(c.bytes.c_str());
        json.String(c.bytes.c_str());
        json.EndObject();
        nlohmann::json parsed;
        ASSERT_NO_THROW(parsed = nlohmann::json::parse(json.Text())) << c.name << ": " << json.Text();
        ASSERT_EQ(parsed.size(), 1u) << c.name;
        EXPECT_EQ(parsed.begin().key(), c.decoded) << c.name;
        EXPECT_EQ(parsed.begin().value(), c.decoded) << c.name;
    }
}

} // namespace
