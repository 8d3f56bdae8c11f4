/*
 * Checks the mapping from names such as "en_AU" to language ids, and the table behind it. An id
 * holds the region above bit 10 and the base language below: 0xC09 is region 3, language 9. An
 * unknown country falls back to the base language, an unknown language to 0xFFFF.
 */
#include "Engine/Util/Language.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Language, StringToId)
{
    const struct
    {
        const char* text;
        unsigned short id;
    } rows[] = {
        {"en_AU", 0xC09}, {"en", 0x9},      {"en_XX", 0x9},    {"xx", 0xFFFF},  {"EN_uk", 0x809},
        {"EN_US", 0x409}, {"zh_tw", 0x404}, {"pt_BZ", 0x416},  {"pt", 0x16},    {"es_ES", 0xC0A},
        {"US", 0},        {"uk_UA", 0x422}, {"uk", 0x22},      {"de_CH_x", 0x807}, {"en-AU", 0x9},
        {"e", 0xFFFF},    {"", 0xFFFF},     {"en_A", 0x9},     {"en_", 0x9},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LangStringToLangID(row.text), row.id) << '"' << row.text << '"';
    EXPECT_EQ(LangStringToLangID(nullptr), 0xFFFF);
}

// After "fr" and 60 fillers the '_' is character 63, so the country is cut off. With two fillers
// fewer, "_FR" fills the last three places and still counts.
TEST(Language, OnlyTheFirst63CharactersAreLookedAt)
{
    std::string text = "fr";
    text.append(60, 'x');
    EXPECT_EQ(LangStringToLangID((text + "_FR").c_str()), 0xC) << "the '_' at 62 is beyond the copy's country";
    EXPECT_EQ(LangStringToLangID((text.substr(0, 60) + "_FR").c_str()), 0x40C);
}

TEST(Language, TableRowsAgreeWithTheirNames)
{
    for (const LanguageTableEntry& row : LanguageNamesArray)
    {
        const std::string name = row.language;
        if (row.languageID == Neutral)
            continue;
        EXPECT_EQ(name, std::string(row.primaryLanguage) + "_" + row.subLanguageID);
        EXPECT_EQ(LangStringToLangID(row.language), row.languageID) << name;
        EXPECT_EQ(row.languageID & kLanguageBaseMask, static_cast<uint32_t>(row.primaryLangID)) << name;
        EXPECT_EQ(row.languageID >> 10, static_cast<uint32_t>(row.regionID)) << name;
    }
}

// Only the low bits are compared: 0x409 and 0x809 share 9, while 0x40C has 0xC.
TEST(Language, SubsetSharesTheBaseLanguage)
{
    EXPECT_TRUE(IsSubSetOfLanguage(0x409, 0x809));
    EXPECT_TRUE(IsSubSetOfLanguage(0x409, 0x409));
    EXPECT_TRUE(IsSubSetOfLanguage(0x9, 0xC09));
    EXPECT_FALSE(IsSubSetOfLanguage(0x409, 0x40C));
}

} // namespace
