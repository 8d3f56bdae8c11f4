/*
 * Checks the string hashes against a table of fixed values, then the event ids built on them. The
 * values follow from multiplying the running hash by 131 and adding the next character, modulo
 * 2^32: "ab" is 97 * 131 + 98 = 12805. The variants differ in case folding, in where they stop and
 * in whether bytes count as signed. These values act as identifiers, so a change to one means that
 * names no longer match ids computed before.
 */
#include "Engine/Util/StringHash.h"

#include "Core/x/xStrHash.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Names become constants at compile time.
static_assert(Util::StringHash("ab") == 12805);
static_assert(xStrHash("CountIs") == 0xC7296509);
// The space is dropped before hashing, so both spellings give one id.
static_assert(Util::EventId("Count Is") == 0xC7296509);

struct HashRow
{
    const char* text;
    uint32_t stringHash;
    // Stops at the first closing brace: "ab}cd" hashes as "ab", and "}x" as nothing, which is 0.
    uint32_t stringHashBB;
    uint32_t lower;         // domain-directory names
    uint32_t upper;         // xStrHash
    // Differs from upper just for bytes above 0x7F. For "a\xE9" the folded last byte adds 201 here
    // and -55 there, giving 0x220C against 0x210C.
    uint32_t upperUnsigned; // pack-table string records
};

// Expected values computed independently of the code under test.
const HashRow kHashRows[] = {
    {"", 0, 0, 0, 0, 0},
    {"a", 97, 97, 97, 65, 65},
    {"ab", 12805, 12805, 12805, 0x2185, 0x2185},
    {"A", 65, 65, 97, 65, 65},
    {"ab}cd", 0xB3F4B879, 12805, 0xB3F4B879, 0x7DEBC959, 0x7DEBC959},
    {"}x", 0x406F, 0, 0x406F, 0x2FEF, 0x2FEF},
    // A byte above 0x7F adds a negative value (0xE9 adds -23) unless taken unsigned.
    {"\xE9", 0xFFFFFFE9, 0xFFFFFFE9, 0xFFFFFFE9, 0xFFFFFFC9, 0xC9},
    {"a\xE9", 0x318C, 0x318C, 0x318C, 0x210C, 0x220C},
    {"Level01", 0x052F10D5, 0x052F10D5, 0x9B828BF5, 0x5E9CC3D5, 0x5E9CC3D5},
    {"CountIs", 0x6DBBB229, 0x6DBBB229, 0x040F3DA9, 0xC7296509, 0xC7296509},
    {"countis", 0x040F3DA9, 0x040F3DA9, 0x040F3DA9, 0xC7296509, 0xC7296509},
    // The upper fold tests bits only: 0x7E and 0x7F fold onto 0x5E and 0x5F.
    {"~\x7F", 0x40F9, 0x40F9, 0x40F9, 0x3079, 0x3079},
    {"DefaultModelRef", 0x13673D1B, 0x13673D1B, 0x57F7AEBB, 0xEBC9781B, 0xEBC9781B},
};

TEST(StringHash, EveryHashOverTheTable)
{
    for (const HashRow& row : kHashRows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Util::StringHash(row.text), row.stringHash);
        EXPECT_EQ(Util::StringHashBB(row.text), row.stringHashBB);
        EXPECT_EQ(Util::StringHashLower(row.text), row.lower);
        EXPECT_EQ(Util::StringHashUpper(row.text), row.upper);
        // Shares a column with StringHashUpper because the two functions must agree on every row.
        EXPECT_EQ(xStrHash(row.text), row.upper);
        EXPECT_EQ(Util::StringHashUpperUnsigned(row.text), row.upperUnsigned);
    }
}

TEST(StringHash, RelationsBetweenTheHashes)
{
    EXPECT_EQ(Util::StringHashBB("ab}cd"), Util::StringHash("ab"));
    EXPECT_EQ(Util::StringHashLower("Level01"), Util::StringHash("level01"));
    EXPECT_EQ(Util::StringHashLower("LEVEL01"), Util::StringHashLower("level01"));
    EXPECT_EQ(xStrHash("CountIs"), xStrHash("countis"));
}

TEST(StringHash, BoundedFormStopsAtCountOrTerminator)
{
    // The limit of 7 is the length of "CountIs", so the rest of the text has no effect.
    EXPECT_EQ(xStrHash("CountIsMore", 7), xStrHash("CountIs"));
    EXPECT_EQ(xStrHash("ab", 100), xStrHash("ab"));
    EXPECT_EQ(xStrHash("ab", 0), 0u);
}

struct EventRow
{
    // Case, spaces and punctuation do not count: "Count Is" and "count-is!" share an id.
    const char* displayName;
    uint32_t id;
};

TEST(EventId, DisplayNameHashedWithOnlyLettersAndDigits)
{
    const EventRow rows[] = {
        {"Count Is", 0xC7296509},
        {"count-is!", 0xC7296509},
        {"AnimPlay", 0x6A66E1C9},
        {"AnimPlayLoop", 0x8E0B3921},
        {"AnimStop", 0x6ACFEA03},
        {"AnimRefModelPlay", 0x8C698AEF},
        {"TriggeredAnimDone", 0x7543E2E6},
        {"visible", 0x27858BA2},
    };
    for (const EventRow& row : rows)
        EXPECT_EQ(Util::EventId(row.displayName), row.id) << row.displayName;
}

TEST(EventId, FamiliesWithTheirOwnFormHashThatForm)
{
    // The save-load widget's events hash the name with underscores for spaces.
    constexpr uint32_t requestSave = xStrHash("SaveLoad_Request_Save");
    EXPECT_EQ(requestSave, 0x55EB2461u);
    // EventId drops the spaces and so hashes 19 characters, while the underscored form hashes 21.
    EXPECT_NE(Util::EventId("SaveLoad Request Save"), requestSave);
}

TEST(EventId, PerPlayerVariantsAddThePlayerIndex)
{
    EXPECT_EQ(Util::PlayerEventId("Enter P1", 0), Util::EventId("Enter P1"));
    // The last character enters the hash with weight 1, so adding 1 to the id of "Enter P1" is the
    // same as turning its final '1' into '2'.
    EXPECT_EQ(Util::PlayerEventId("Enter P1", 1), Util::EventId("Enter P2"));
    // Compared with a sum and not with a name: '1' plus 15 is '@', which an event id leaves out,
    // and "P16" has one character more and hashes differently.
    EXPECT_EQ(Util::PlayerEventId("Exit P1", 15), Util::EventId("Exit P1") + 15);
}

} // namespace
