// Stored shapes beyond plain references: arrays that follow their record, offsets
// to undescribed bytes, nested blobs with their own base, blocks located from an
// origin, and references whose target type depends on a selector. Each shape is
// declared on a small record of its own here, checked, fixed, written and read.
#include "Core/x/xStrHash.h"
#include "Schema/RecordType.h"
#include "Tools/Records/RecordJson.h"

#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

namespace {

using json = nlohmann::json;

// Three arrays after an 8-byte header: bytes, words from the next multiple of 8
// (which the fix points `words` at), and halves that share the words' count.
struct TailShape
{
    // Counts the words and the halves alike, so both arrays must have the same length.
    be<uint16_t> wordCount;
    be<uint8_t> byteCount;
    be<uint8_t> pad;
    // Needs no valid stored value: the fix works out the address from where the words lie.
    Pointer32<be<uint32_t>> words;

    template <class V>
    void VisitFields(V& v)
    {
        // The tail starts at the end of the record and each array begins where the one before it
        // ended, so the order of the calls is the layout. With 2 bytes and 3 words, the bytes lie
        // at 8, the words at 16 and the halves at 28.
        Fields::Tail tail(*this);
        v.Following("bytes", tail.Of<be<uint8_t>>(), byteCount);
        v.Following("words", tail.Of<be<uint32_t>>(8), wordCount, words);
        // Passes the count's value and not the field: the words own the count, and the halves are
        // only held to it.
        v.Following("halves", tail.Of<be<uint16_t>>(), wordCount.get());
        v("pad", pad);
    }
};

// A block whose offsets count from its own start.
struct BlockShape
{
    be<uint32_t> tag;
    Pointer32<char> name;

    QX_FIELDS(tag, name)
};

struct BlockEntry
{
    // Stays an offset after the fix, so each access has to supply the region it counts from.
    Fields::BlockOffset<BlockShape> block;
    // Makes an entry 8 bytes long; the tests step by that to reach the second entry.
    be<uint32_t> spare;

    QX_FIELDS(block, spare)
};

// A nested blob, and blocks located from the start of a region.
struct NestedShape
{
    // Bounds the nested blob: its references must stay within this many bytes from its start, even
    // if the outer blob goes on. The tests reach the fields by offset: size 0, region 4, inner 8,
    // block count 12, block entries 16, spare 20.
    be<uint32_t> innerSize;
    Pointer32<Fields::Opaque> region;
    Pointer32<BlockShape> inner;
    Array32<BlockEntry> blocks;
    Pointer32<Fields::Opaque> spare; // relocated when not zero

    template <class V>
    void VisitFields(V& v)
    {
        // The region is visited before it serves as the origin of the block offsets below.
        v("region", region);
        v.Nested("inner", inner, innerSize);
        v.WithOrigin(region, [&] { v("blocks", blocks); });
        // Keeps a stored 0 as null, whereas the plain visit of the region turns 0 into the address
        // of the blob's start.
        v.Optional("spare", spare);
    }
};

// A reference whose target type its selector decides.
struct SelectorShape
{
    be<uint8_t> kind; // 0: `count` words, 1: text, 2: one block, other: undescribed
    be<uint8_t> pad;
    be<uint16_t> count;
    union
    {
        // All four members are the same word at offset 4; the kind alone tells which of them may
        // be used.
        Pointer32<be<uint32_t>> words;
        Pointer32<char> text;
        Pointer32<BlockShape> block;
        Pointer32<Fields::Opaque> other;
    };

    template <class V>
    void VisitFields(V& v)
    {
        // Has to come before the switch, which reads it: when a record is built from JSON the kind
        // must be set by then.
        v("kind", kind);
        v("pad", pad);
        switch (kind.get())
        {
        // Returns instead of breaking because the words own the count here. Visiting it again
        // below would list it as a member of its own; for the other kinds it is a plain number.
        case 0: v.Counted("words", words, count); return;
        case 1: v("text", text); break;
        case 2: v("block", block); break;
        default: v("other", other); break;
        }
        v("count", count);
    }
};

// An entry as long as its payload: entries of a run lie one after another.
struct RunEntry
{
    // The number of 16-bit halves in the payload, in spite of the name.
    be<uint32_t> words;

    template <class V>
    void VisitFields(V& v)
    {
        Fields::Tail tail(*this);
        v.Following("payload", tail.Of<be<uint16_t>>(), words);
    }
};

// A run of variable-size entries, and a slot that its owner fixes later.
struct RunShape
{
    be<uint32_t> count;
    // Cannot be indexed like an array, because an entry with a payload is longer than its 4-byte
    // record. The start of the next entry is known only from the count of the one before.
    Pointer32<RunEntry> entries;
    Pointer32<be<uint32_t>> slot; // a byte offset into some other array until its owner fixes it

    template <class V>
    void VisitFields(V& v)
    {
        v.Counted("entries", entries, count);
        v.Unfixed("slot", slot);
    }
};

// The last number is the size of the record alone, without what follows it: 2 + 1 + 1 + 4 = 8
// bytes for this one. The name is what the tests hand to the writer, the fix and the reader.
QX_RECORD_KEY(TailShape, "test.TailShape", xStrHash("test.TailShape"), 8);
QX_RECORD_KEY(RunShape, "test.RunShape", xStrHash("test.RunShape"), 12);
QX_RECORD_KEY(NestedShape, "test.NestedShape", xStrHash("test.NestedShape"), 24);
QX_RECORD_KEY(SelectorShape, "test.SelectorShape", xStrHash("test.SelectorShape"), 8);

using Blob = Fixtures::RecordBlob;

TEST(BlobShapes, FollowingArraysLieAfterTheRecordOnTheirAlignment)
{
    const json value = {{"bytes", {1, 2, 3}}, {"words", {10, 20}}, {"halves", {5, 6}}, {"pad", 0}};
    Blob blob(Blob::Write("test.TailShape", value));
    // 8-byte header, 3 bytes at 8, words at the next multiple of 8 (16), halves at 24.
    ASSERT_EQ(blob.stored.size(), 28u);
    EXPECT_EQ(blob.stored[10], 3);
    EXPECT_EQ(blob.Word(16), 10u);
    EXPECT_EQ(Endian::LoadBig<uint16_t>(&blob.stored[26]), 6);
    EXPECT_EQ(blob.Word(4), 16u) << "the writer stores the words' offset in the field pointed at them";

    ASSERT_TRUE(blob.Fix("test.TailShape"));
    // The stored 16 has become the address 16 bytes into the working copy.
    EXPECT_EQ(static_cast<void*>(blob.As<TailShape>().words.Get()), blob.data + 16);
    EXPECT_EQ(blob.Read("test.TailShape"), value);
}

TEST(BlobShapes, ReadersFindFollowingArraysByTheFieldList)
{
    Blob blob(Blob::Write("test.TailShape", {{"bytes", {9, 8}}, {"words", {1, 2, 3}}, {"halves", {4, 5, 6}}}));
    ASSERT_TRUE(blob.Fix("test.TailShape"));
    const TailShape& shape = blob.As<TailShape>();
    const std::span<const be<uint16_t>> halves = Fields::FollowingOf<const be<uint16_t>>(shape, "halves");
    ASSERT_EQ(halves.size(), 3u);
    // The words start at 16 and three of them take 12 bytes. A reader cannot use a fixed offset,
    // since the place depends on the counts of the arrays before it.
    EXPECT_EQ(reinterpret_cast<const char*>(halves.data()), blob.data + 16 + 12);
    EXPECT_EQ(halves[2].get(), 6);
    EXPECT_EQ(Fields::FollowingOf<const be<uint8_t>>(shape, "bytes").size(), 2u);
    // A wrong element type or an unknown name gives an empty span and not an error, so a misspelt
    // name looks just like an empty array.
    EXPECT_TRUE(Fields::FollowingOf<const be<uint32_t>>(shape, "halves").empty()) << "another element type";
    EXPECT_TRUE(Fields::FollowingOf<const be<uint16_t>>(shape, "thirds").empty());
}

TEST(BlobShapes, EntriesWithFollowingDataFormARun)
{
    // Sizes with padding are 4 + 2 to 8, 4 + 6 to 12, and 4 for the entry without payload. That
    // one reads back as null, not as an empty list, or the comparison at the end would fail.
    const json value = {{"entries", {{{"payload", {1}}}, {{"payload", {2, 3, 4}}}, {{"payload", nullptr}}}},
                        {"slot", 0x1234}};
    Blob blob(Blob::Write("test.RunShape", value));
    // Entries at 12, 20 and 32: each a 4-byte count, its halves, then padding to 4.
    ASSERT_EQ(blob.stored.size(), 36u);
    EXPECT_EQ(blob.Word(4), 12u);
    EXPECT_EQ(blob.Word(20), 3u);
    EXPECT_EQ(blob.Word(32), 0u);

    ASSERT_TRUE(blob.Fix("test.RunShape"));
    EXPECT_EQ(blob.Word(8), 0x1234u) << "an unfixed slot keeps its stored value";
    EXPECT_EQ(Endian::LoadBig<uint32_t>(blob.data + 8), 0x1234u);
    EXPECT_EQ(blob.Read("test.RunShape"), value);
}

// The value 0x1234 lies far outside this small blob, so a fix that treated it as a stored offset
// would have to refuse.
TEST(BlobShapes, TheFixPointsAFieldAtItsFollowingArrayWhateverItHeld)
{
    Blob blob(Blob::Write("test.TailShape", {{"words", {7}}, {"halves", {1}}}));
    Endian::StoreBig<uint32_t>(blob.data + 4, 0x1234); // stored garbage: the fix does not read it
    ASSERT_TRUE(blob.Fix("test.TailShape"));
    EXPECT_EQ(blob.As<TailShape>().words->get(), 7u);
}

TEST(BlobShapes, WriterChecksArraysAgainstACountListedElsewhere)
{
    // The two words set the shared count to 2, which the single half does not match.
    EXPECT_THROW(Blob::Write("test.TailShape", {{"words", {1, 2}}, {"halves", {1}}}), Tools::RecordError);
    EXPECT_THROW(Blob::Write("test.SelectorShape", {{"kind", 0}, {"count", 3}}), Tools::RecordError)
        << "a count owned by its array is not a member of its own";
}

TEST(BlobShapes, NestedBlobsCountTheirOffsetsFromTheirOwnStart)
{
    const json value = {{"inner", {{"tag", 9}, {"name", "cam"}}}};
    Blob blob(Blob::Write("test.NestedShape", value));
    const uint32_t inner = blob.Word(8);
    // The writer starts a nested blob on a multiple of 16.
    EXPECT_EQ(inner % 16, 0u);
    EXPECT_EQ(blob.Word(0), blob.stored.size() - inner) << "the size field holds the nested blob's bytes";
    EXPECT_EQ(blob.Word(inner + 4), 8u) << "the name lies right after the nested record, counted from its start";

    ASSERT_TRUE(blob.Fix("test.NestedShape"));
    EXPECT_STREQ(blob.As<NestedShape>().inner->name.Get(), "cam");
    // Only this member is compared, because the JSON written names no other.
    EXPECT_EQ(blob.Read("test.NestedShape")["inner"], value["inner"]);
}

TEST(BlobShapes, BlocksAreLocatedFromTheirOriginAndStayOffsets)
{
    // Offset 24 is the end of the 24-byte record, so a block at offset n of the blob is stored as
    // n - 24.
    const json value = {{"region", 24},
                        {"blocks",
                         {{{"block", {{"tag", 1}, {"name", "a"}}}, {"spare", 0}},
                          {{"block", {{"tag", 2}, {"name", "bc"}}}, {"spare", 5}}}}};
    Blob blob(Blob::Write("test.NestedShape", value));
    ASSERT_TRUE(blob.Fix("test.NestedShape"));

    NestedShape& shape = blob.As<NestedShape>();
    char* region = static_cast<char*>(shape.region.GetRaw());
    ASSERT_EQ(region, blob.data + 24);
    const BlockEntry& second = shape.blocks[1];
    // Word reads the bytes as written, so Word(16) is still the offset of the entries after the
    // fix; adding 8 skips the first entry.
    EXPECT_EQ(second.block.offset.get(), blob.Word(blob.Word(16) + 8)) << "nothing changes a block offset";
    EXPECT_EQ(second.block.From(region)->tag.get(), 2u);
    EXPECT_STREQ(shape.blocks[0].block.From(region)->name.Get(), "a");
    EXPECT_STREQ(second.block.From(region)->name.Get(), "bc");

    json read = blob.Read("test.NestedShape");
    EXPECT_EQ(read["blocks"], value["blocks"]);
    EXPECT_EQ(read["region"], 24);
}

// In the first blob region and spare both store 0, and only the way the field list visits them
// makes one the base and the other null.
TEST(BlobShapes, OptionalOffsetsStayNullAndOthersAreRelocated)
{
    Blob blob(Blob::Write("test.NestedShape", json::object()));
    ASSERT_TRUE(blob.Fix("test.NestedShape"));
    EXPECT_EQ(blob.As<NestedShape>().spare.GetRaw(), nullptr);
    EXPECT_EQ(blob.As<NestedShape>().region.GetRaw(), blob.data) << "a stored 0 is the base";

    Blob relocated(Blob::Write("test.NestedShape", {{"spare", 4}}));
    ASSERT_TRUE(relocated.Fix("test.NestedShape"));
    EXPECT_EQ(relocated.As<NestedShape>().spare.GetRaw(), relocated.data + 4);
}

TEST(BlobShapes, TheSelectorChoosesWhatAReferenceHolds)
{
    struct Case
    {
        json value;
        // Three words take 12 bytes, "hi" with its terminator 3, and a block 8 plus 2 for its
        // name. An undescribed reference is just the number given, so nothing is placed for it.
        size_t targetBytes; // bytes the writer placed after the 8-byte record
    } const cases[] = {
        {{{"kind", 0}, {"pad", 0}, {"words", {1, 2, 3}}}, 12},
        {{{"kind", 1}, {"pad", 0}, {"text", "hi"}, {"count", 7}}, 3},
        {{{"kind", 2}, {"pad", 0}, {"block", {{"tag", 4}, {"name", "b"}}}, {"count", 1}}, 10},
        {{{"kind", 9}, {"pad", 0}, {"other", 6}, {"count", 2}}, 0},
    };
    for (const Case& c : cases)
    {
        Blob blob(Blob::Write("test.SelectorShape", c.value));
        EXPECT_EQ(blob.stored.size(), 8 + c.targetBytes) << c.value.dump();
        ASSERT_TRUE(blob.Fix("test.SelectorShape")) << c.value.dump();
        // The first case names no count, and none may come back: the length of the words stands
        // for it.
        EXPECT_EQ(blob.Read("test.SelectorShape"), c.value);
    }
}

using Fixtures::SetStoredWord;

TEST(BlobShapes, DamagedShapesAreRefusedAndLeftUntouched)
{
    const json tail = {{"bytes", {1}}, {"words", {1, 2}}, {"halves", {3, 4}}};
    const json run = {{"entries", {{{"payload", {1}}}, {{"payload", {2, 3}}}}}}; // entries at 12 and 20, 28 bytes
    const json nested = {{"inner", {{"name", "n"}}}, {"blocks", {{{"block", {{"name", "x"}}}}}}};
    // Several cases miss the end by little. In the 28-byte run, a count of 5 makes the first entry
    // 4 + 10 = 14 bytes, padded from 26 to 28, so the second would start at the very end. A count
    // of 3 in the second entry ends at 20 + 4 + 6 = 30. Three words from offset 0 cover bytes 0 to
    // 11 and with them their own pointer at 4, which the fix would overwrite.
    const Fixtures::BlobDamage cases[] = {
        {"following count past the end", "test.TailShape", tail, [](auto& b) { b[2] = 200; }, "run past"},
        {"following data cut off", "test.TailShape", tail, [](auto& b) { b.erase(b.end() - 2, b.end()); }, "run past"},
        {"run entry pushed past the end", "test.RunShape", run, [](auto& b) { SetStoredWord(b, 12, 5); }, "past"},
        {"run entry payload past the end", "test.RunShape", run, [](auto& b) { SetStoredWord(b, 20, 3); }, "run past"},
        {"run longer than its entries", "test.RunShape", run, [](auto& b) { SetStoredWord(b, 0, 3); }, "past"},
        {"nested size past the end", "test.NestedShape", nested, [](auto& b) { SetStoredWord(b, 0, 0x10000); }, "past"},
        {"nested blob past the end", "test.NestedShape", nested, [](auto& b) { SetStoredWord(b, 8, 0x7FFFFFF0); }, "past"},
        {"nested text counted from the blob's start",
         "test.NestedShape", nested,
         [](auto& b) {
             // The word at 8 is the nested blob's offset, and 4 bytes into that blob is its name
             // field.
             const uint32_t inner = Endian::LoadBig<uint32_t>(&b[8]);
             SetStoredWord(b, inner + 4, static_cast<uint32_t>(b.size() - inner)); // one past the nested blob's end
         },
         "past"},
        {"block offset past the end", "test.NestedShape", nested,
         [](auto& b) {
             // The word at 16 leads to the entries, and the first word of an entry is its block
             // offset.
             const uint32_t entries = Endian::LoadBig<uint32_t>(&b[16]);
             SetStoredWord(b, entries, 0x00FFFFFF);
         },
         "past the blob's end"},
        {"block misaligned", "test.NestedShape", nested,
         [](auto& b) {
             // Adding 2 to a good offset keeps the block's start inside the blob but off the
             // multiple of 4 it needs, so the alignment check has to catch it.
             const uint32_t entries = Endian::LoadBig<uint32_t>(&b[16]);
             SetStoredWord(b, entries, Endian::LoadBig<uint32_t>(&b[entries]) + 2);
         },
         "aligned"},
        {"origin past the end", "test.NestedShape", nested, [](auto& b) { SetStoredWord(b, 4, 0x7FFF0000); }, "past"},
        {"origin on its own field", "test.NestedShape", nested, [](auto& b) { SetStoredWord(b, 4, 4); }, "itself"},
        {"words counted over their own pointer", "test.SelectorShape", {{"kind", 0}, {"words", {1, 2, 3}}},
         [](auto& b) { SetStoredWord(b, 4, 0); }, "itself"},
        {"optional offset past the end", "test.NestedShape", nested, [](auto& b) { SetStoredWord(b, 20, 0x7FFF0000); }, "past"},
        {"selected words past the end", "test.SelectorShape", {{"kind", 0}, {"words", {1}}},
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[2], 3); }, "past"},
        {"selected text without its end", "test.SelectorShape", {{"kind", 1}, {"text", "ab"}},
         [](auto& b) { b.back() = 'c'; }, "past the blob's end"},
    };
    Fixtures::ExpectRefusedUntouched(cases);
}

} // namespace
