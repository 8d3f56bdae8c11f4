// String tables written by the tools, made live as a pack's blobs are: look-ups
// by key and by hash, the first table serving until it goes, the fallback text
// without one, and damaged tables refused.
#include "Engine/UI/NGStrings.h"

#include "Engine/Util/StringHash.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tools/Records/StringTableWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace NGStringsTest {

using Texts = std::vector<std::pair<std::string, std::string>>;

// The empty text must be found as a text of length 0, which is not the null a missing key gives.
// The length counts bytes, not characters: the last text is 5 + 1 + 3 = 9 long.
const Texts kTexts = {
    {"MNU_NAVHELP_YES", "Yes"},
    {"MNU_NAVHELP_NO", "Non merci"},
    {"mnu_navhelp_yes", "lower-case key"},
    {"UI_TXT_EMPTY", ""},
    {"UI_TXT_UTF8", "caf\xC3\xA9 \xE2\x82\xAC"},
};

struct StringsWorld : Fixtures::RenderAssetWorld
{
    // Registers the blob and activates it in one step. A refused table gives null, so callers
    // assert on the pointer before they look anything up.
    World::StringsAssetBlobEntity* Table(uint64_t uid, const Texts& texts)
    {
        Register(uid, "StringsAsset", Tools::WriteStringTable(texts, "table"));
        return Activate<World::StringsAssetBlobEntity>(uid);
    }
};

// The length starts at 12345, which no text here has, so a look-up that finds the text but leaves
// the length unwritten still fails. The null check comes first because a std::string must not be
// built from null; it leaves only this helper, so a caller's loop goes on to its next key.
void ExpectText(const char* key, const std::string& text)
{
    unsigned length = 12345;
    const char* found = NGStrings::FindString(key, &length);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(std::string(found), text) << key;
    EXPECT_EQ(length, text.size()) << key;
}

// Each step is hash * 131 + character, so "AB" gives 65 * 131 + 66 = 8581 = 0x2185, and a "}" ends
// the key without being added. The bytes of "\xC3\xA9" count as -61 and -87: -61 * 131 - 87 =
// -8078, which is 0xFFFFE072 unsigned.
TEST(NGStrings, KeyHashesOfNarrowAndWideKeys)
{
    const struct
    {
        const char* key;
        const wchar_t* wide; // null: no wide form of the same characters
        uint32_t hash;
    } cases[] = {
        {"AB", L"AB", 0x2185},
        {"ab", L"ab", 0x3205},
        {"AB}xyz", L"AB}xyz", 0x2185},
        {"\xC3\xA9", nullptr, 0xFFFFE072}, // bytes are signed
        {"", L"", 0},
        {"}", L"}", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Util::StringHashBB(c.key), c.hash) << c.key;
        if (c.wide)
        {
            EXPECT_EQ(NGStrings::WideKeyHash(c.wide), c.hash) << c.key;
        }
    }
    // Wide characters are unsigned 16-bit values: U+00E9 is 0xE9, not -23.
    EXPECT_EQ(NGStrings::WideKeyHash(L"\u00E9"), 0xE9u);
}

// Taken as signed numbers, 0x80000000 and 0xFFFFFFFF would sort below 1 and the search would turn
// to the wrong half. The result is an index, or -1 for a miss.
TEST(NGStrings, TheGenericSearchComparesUnsignedAndFindsBothEnds)
{
    const unsigned values[] = {1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (unsigned i = 0; i < std::size(values); ++i)
        EXPECT_EQ(xTextAssetBinaryLookup(values, values[i], xTextAssetCompFn, 4), int(i));
    for (unsigned missing : {0u, 2u, 0x80000001u})
        EXPECT_EQ(xTextAssetBinaryLookup(values, missing, xTextAssetCompFn, 4), -1) << missing;
    // With a count of 0 even the value in slot 0 must not be reported as found.
    EXPECT_EQ(xTextAssetBinaryLookup(values, 1u, xTextAssetCompFn, 0), -1);
}

TEST(NGStrings, EveryKeyOfALoadedTableGivesItsTextAndItsLength)
{
    StringsWorld world;
    ASSERT_NE(world.Table(0x100, kTexts), nullptr) << world.reports;
    for (const auto& [key, text] : kTexts)
        ExpectText(key.c_str(), text);
    // The hash overload; a key ends at "}" (a markup tag's key read in place).
    EXPECT_STREQ(NGStrings::FindString(Util::StringHashBB("MNU_NAVHELP_NO")), "Non merci");
    EXPECT_STREQ(NGStrings::FindString("MNU_NAVHELP_YES}and the rest of the tag"), "Yes");
    EXPECT_STREQ(NGStrings::FindString("mnu_navhelp_yes"), "lower-case key") << "keys keep their case";
    EXPECT_STREQ(NGStrings::FindString(L"MNU_NAVHELP_NO", nullptr), "Non merci") << "a wide key";

    unsigned length = 77;
    EXPECT_EQ(NGStrings::FindString("UI_TXT_MISSING", &length), nullptr);
    EXPECT_EQ(length, 77u) << "a miss leaves the length alone";
    EXPECT_EQ(NGStrings::FindString(""), nullptr);
}

TEST(NGStrings, TheSearchFindsBothEndsAndSortsHashesAsUnsignedNumbers)
{
    // Enough keys for hashes on both sides of 0x80000000.
    Texts texts;
    bool low = false, high = false;
    for (int i = 0; i < 300; ++i)
    {
        std::string key = "KEY_" + std::to_string(i * 7919);
        const uint32_t hash = Util::StringHashBB(key.c_str());
        (hash < 0x80000000u ? low : high) = true;
        texts.emplace_back(std::move(key), "text " + std::to_string(i));
    }
    // Stops if the generated keys all hash to one side, as the look-ups below would then pass with
    // a signed comparison too.
    ASSERT_TRUE(low && high);
    {
        // The scope ends this world and its table before the empty one comes; otherwise the first
        // table would go on serving and the empty one would not be asked.
        StringsWorld world;
        ASSERT_NE(world.Table(0x100, texts), nullptr) << world.reports;
        for (const auto& [key, text] : texts)
            ExpectText(key.c_str(), text);
    }

    // A table of no strings answers nothing (and is still the table).
    StringsWorld empty;
    ASSERT_NE(empty.Table(0x200, {}), nullptr) << empty.reports;
    // Null rather than the fallback text shows that a table is live and merely lacks the key.
    EXPECT_EQ(NGStrings::FindString("KEY_0"), nullptr);
}

TEST(NGStrings, TheFirstTableServesUntilItGoesThenTheFallbackText)
{
    // With no table serving, a look-up gives the fallback text and writes its length, unlike a
    // miss in a live table, which gives null and leaves the length as it was.
    const auto expectFallback = [](const char* key) {
        unsigned length = 0;
        EXPECT_STREQ(NGStrings::FindString(key, &length), NGStrings::wrongLangagePacked) << key;
        EXPECT_EQ(length, std::strlen(NGStrings::wrongLangagePacked));
    };
    expectFallback("MNU_NAVHELP_YES");
    expectFallback("NO_SUCH_KEY");
    {
        StringsWorld world;
        ASSERT_NE(world.Table(0x100, {{"GREETING", "first"}}), nullptr);
        ASSERT_NE(world.Table(0x200, {{"GREETING", "second"}, {"OTHER", "only in the second"}}), nullptr);
        EXPECT_STREQ(NGStrings::FindString("GREETING"), "first");
        EXPECT_EQ(NGStrings::FindString("OTHER"), nullptr) << "the second table does not take over";
        // The second table stays active here but is not promoted, so even its own key "OTHER" gets
        // the fallback text.
        world.Deactivate(0x100);
        expectFallback("GREETING");
        expectFallback("OTHER");
    }
    expectFallback("GREETING");
}

TEST(NGStrings, ADamagedTableIsRefusedWithItsReason)
{
    // The count is at byte 0, the hashes at 8 and 12, the offsets at 16 and 20, the texts from 24.
    // The hashes are 65 and 66; the offsets are 0 and 6, as "alpha" and its NUL take 6 bytes. So
    // 0xFFFFFFFF at byte 8 leaves string 1 with the smaller hash, and offset 100 lies past the 11
    // bytes of text.
    const Tools::Bytes good = Tools::WriteStringTable({{"A", "alpha"}, {"B", "beta"}}, "table");
    const auto word = [](Tools::Bytes& bytes, size_t at, uint32_t value) {
        be<uint32_t> stored;
        stored = value;
        std::memcpy(bytes.data() + at, &stored, 4);
    };
    const struct
    {
        const char* what;
        // Only a lambda without captures converts to a plain function pointer, so the word helper
        // has to come in as an argument.
        void (*damage)(Tools::Bytes&, decltype(word)&);
        const char* says;
    } cases[] = {
        {"no header", [](Tools::Bytes& b, decltype(word)&) { b.resize(6); }, "shorter than a string table's header"},
        {"a count past the blob", [](Tools::Bytes& b, decltype(word)& w) { w(b, 0, 0x40000000); },
         "bytes of hashes and offsets"},
        {"hashes out of order", [](Tools::Bytes& b, decltype(word)& w) { w(b, 8, 0xFFFFFFFF); },
         "not in ascending order at string 1"},
        {"an offset past the data", [](Tools::Bytes& b, decltype(word)& w) { w(b, 20, 100); },
         "string 1 (offset 100) does not end inside the blob"},
        {"a last string without its NUL", [](Tools::Bytes& b, decltype(word)&) { b.pop_back(); },
         "string 1 (offset 6) does not end inside the blob"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Tools::Bytes bytes = good;
        c.damage(bytes, word);
        std::string error;
        EXPECT_FALSE(NGStrings::CheckTable(bytes.data(), bytes.size(), &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;

        // A new world for each case keeps one case's reports and tables out of the next.
        StringsWorld world;
        world.Register(0x100, "StringsAsset", bytes);
        EXPECT_EQ(world.Activate(0x100), nullptr);
        // A blob shorter than the header is refused before the table's own check.
        if (bytes.size() >= sizeof(World::StringsBlobAsset))
        {
            EXPECT_NE(world.reports.find("string table 0x0000000000000100 refused: " + error), std::string::npos)
                << world.reports;
        }
        EXPECT_STREQ(NGStrings::FindString("A"), NGStrings::wrongLangagePacked) << "no table serves";
    }
    std::string error;
    EXPECT_TRUE(NGStrings::CheckTable(good.data(), good.size(), &error)) << error;
}

// A look-up goes by hash, so two keys with one hash could not be told apart: both here come to
// 8613. A key with "}" in it would be cut there and hashed as "KEY".
TEST(NGStrings, TheWriterRefusesKeysALookUpCouldNotFind)
{
    // "Ab" and "B\xDF" hash alike: 'A' * 131 + 'b' = 'B' * 131 + (signed) 0xDF.
    ASSERT_EQ(Util::StringHashBB("Ab"), Util::StringHashBB("B\xDF"));
    const struct
    {
        Texts texts;
        const char* says;
    } cases[] = {
        {{{"", "text"}}, "table: a text needs a key"},
        {{{"KEY}", "text"}}, "table.KEY}: a key holds no \"}\""},
        {{{"Ab", "one"}, {"B\xDF", "two"}}, "has the key hash of \"Ab\""},
        {{{"KEY", std::string("a\0b", 3)}}, "table.KEY: a text holds no NUL"},
    };
    for (const auto& c : cases)
    {
        try
        {
            Tools::WriteStringTable(c.texts, "table");
            ADD_FAILURE() << "written: " << c.says;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

} // namespace NGStringsTest
