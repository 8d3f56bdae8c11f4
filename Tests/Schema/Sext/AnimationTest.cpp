// Animation records: a set's states with their names, blob grids, sounds and
// effects; packages of replacements; lists of a simple object's blobs.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Animation.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Each test writes a record from JSON, fixes it in place and then reads the same bytes through the
// record's struct. SetUp runs before each test, so the type table stands before the first record
// is built.
class AnimationRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

// Shared by a set's state and a package's item. Its one string lies two levels down, in Sound, so
// finding "step" there shows that the fix went into the nested source and did not stop at the
// array.
const json kStepSound = {{"StartTime", 0.5}, {"EndTime", 1}, {"Sound", {{"sourceString", "step"}}}};
// A braced list becomes a JSON object when each element is a pair led by a string, and an array
// otherwise. The extra braces around the override therefore matter: they make an array that holds
// one object.
const json kDustEffect = {{"FXSpawnID", "0x9"}, {"SurfaceOverrides", {{{"surfaceEffectType", 2}, {"effectID", "0x10"}}}}};

TEST_F(AnimationRecords, SetStatesFixTheirNamesSoundsEffectsAndTriggers)
{
    // Three blob ids match the layout "Three". Each list holds one element, so a single fix has to
    // go through the strings, sounds, effects and triggers of one state.
    const json walk = {{"Name", "walk00"},
                       {"Variant", "/@2"},
                       {"Loop", 1},
                       {"Speed", 1.5},
                       {"BlobLayout", "Three"},
                       {"Blobs", {"0x1", "0x2", "0x3"}},
                       {"Sounds", {kStepSound}},
                       {"Effects", {kDustEffect}},
                       {"SoundTriggers", {{{"UID", "0x44"}, {"EventType", 3}}}},
                       {"HintSphere", "0x45"}};
    // The second state has nothing but a name. It shows that the fix steps on to the next state
    // and how it treats arrays that were left empty.
    RecordBlob blob("AnimationSet", {{"AnimSetType", 7}, {"Animations", {walk, {{"Name", "idle"}}}}});
    ASSERT_TRUE(blob.Fix("AnimationSet"));
    // The reference looks straight into the blob's bytes, so its strings and arrays can be
    // followed only once the fix has turned the stored offsets into addresses.
    auto& set = blob.As<Sext::AnimationSet>();
    ASSERT_EQ(set.Animations.size(), 2u);
    const auto& state = set.Animations[0];
    EXPECT_STREQ(state.Name.Get(), "walk00");
    EXPECT_STREQ(state.Variant.Get(), "/@2");
    EXPECT_EQ(state.Blobs[2].Get(), 3u);
    EXPECT_STREQ(state.Sounds[0].Sound.sourceString.Get(), "step");
    EXPECT_EQ(state.Effects[0].SurfaceOverrides[0].effectID.Get(), 0x10u);
    EXPECT_EQ(state.SoundTriggers[0].UID.Get(), 0x44u);
    EXPECT_EQ(state.HintSphere.Get(), 0x45u);
    EXPECT_STREQ(set.Animations[1].Name.Get(), "idle");
    EXPECT_EQ(set.Animations[1].Sounds.size(), 0u);
    // The stored offset is 0, and 0 plus the base is the base. An empty array is therefore not
    // null after the fix, and callers must go by size().
    EXPECT_EQ(static_cast<void*>(set.Animations[1].Sounds.begin()), static_cast<void*>(blob.data))
        << "an empty array's data is relocated all the same";
}

// The word at 32 of a state is an offset only for the grid layout; for the others
// it is the upper half of the second blob id and stays as stored.
TEST_F(AnimationRecords, OnlyTheGridLayoutRelocatesTheWordAt32)
{
    // The sizes multiply to the number of ids the grid needs: 3 * 2 * 1 = 6, just as many as are
    // listed, so index 5 is the last.
    RecordBlob grid("AnimationSet",
                    {{"Animations",
                      {{{"BlobLayout", "Grid"},
                        {"Grid", {{"SizeX", 3}, {"SizeY", 2}, {"SizeZ", 1}, {"Blobs", {"0x1", "0x2", "0x3", "0x4", "0x5", "0x6"}}}}}}}});
    ASSERT_TRUE(grid.Fix("AnimationSet"));
    const auto& cell = grid.As<Sext::AnimationSet>().Animations[0].Grid;
    EXPECT_EQ(cell.Blobs.Get()[5].Get(), 6u);

    for (const char* layout : {"One", "Two", "Three", "Six"})
    {
        // The ids start at 24 and take 8 bytes each, so the second lies at 32. The upper half of
        // 0x123456789 is 1, not 0: a fix that took that word for an offset would change it, and
        // the id read below would differ.
        RecordBlob blobs("AnimationSet", {{"Animations", {{{"BlobLayout", layout}, {"Blobs", {"0x1", "0x123456789"}}}}}});
        ASSERT_TRUE(blobs.Fix("AnimationSet")) << layout;
        const auto& state = blobs.As<Sext::AnimationSet>().Animations[0];
        EXPECT_EQ(state.Blobs[1].Get(), 0x123456789u) << layout << ": the word at 32 is left alone";
    }

    // A grid larger than the blob holds is refused.
    std::vector<uint8_t> bytes = grid.stored;
    // The bytes are in stored form, where the word at 8 is the offset of the states from the
    // blob's start. That makes it usable as an index into the vector.
    const uint32_t state = Fixtures::StoredWord(bytes, 8);
    // The grid opens at 24 with its sizes, ahead of the offset at 32. A 200 there asks for far
    // more ids than the six that follow.
    bytes[state + 24] = 200;
    std::string error;
    EXPECT_FALSE(RecordBlob(bytes).Fix("AnimationSet", &error));
    // The report has to name the field that failed, so that a refusal for some other reason does
    // not pass for this one.
    EXPECT_NE(error.find("'Blobs'"), std::string::npos) << error;
}

TEST_F(AnimationRecords, PackageItemsFixTheirSoundsAndEffects)
{
    // The same sound is given twice so that the check on index 1 proves the fix goes beyond the
    // first element.
    RecordBlob blob("AnimPackage", {{"ItemList",
                                     {{{"StateID", 0x1234},
                                       {"Character", 2},
                                       {"Kind", 1},
                                       {"BlobRight", "0x33"},
                                       {"ReplaceSounds", 1},
                                       {"Sounds", {kStepSound, kStepSound}},
                                       {"Effects", {kDustEffect}}}}},
                                    {"id", {{"Uid", "0x77"}}},
                                    {"VariationNameString", "costume"}});
    ASSERT_TRUE(blob.Fix("AnimPackage"));
    auto& package = blob.As<Sext::AnimPackage>();
    const auto& item = package.ItemList[0];
    EXPECT_EQ(item.BlobRight.Get(), 0x33u);
    ASSERT_EQ(item.Sounds.size(), 2u);
    EXPECT_STREQ(item.Sounds[1].Sound.sourceString.Get(), "step");
    EXPECT_EQ(item.Effects[0].FXSpawnID.Get(), 0x9u);
    EXPECT_EQ(package.id.Uid.Get(), 0x77u);
    EXPECT_STREQ(package.VariationNameString.Get(), "costume");
}

TEST_F(AnimationRecords, ListEntriesFixTheirSoundsAndAnEmptyListOnlyItsData)
{
    // The second entry has no sound, and its id is still read properly after the fix.
    RecordBlob blob("AnimList", {{"EntryList", {{{"AnimID", "0x5"}, {"RandomStart", 1}, {"Sound", {{"sourceString", "s"}}}},
                                                {{"AnimID", "0x6"}}}}});
    ASSERT_TRUE(blob.Fix("AnimList"));
    const auto& entries = blob.As<Sext::AnimList>().EntryList;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].RandomStart.get(), 1);
    EXPECT_STREQ(entries[0].Sound.sourceString.Get(), "s");
    EXPECT_EQ(entries[1].AnimID.Get(), 6u);

    RecordBlob empty("AnimList", json::object());
    ASSERT_TRUE(empty.Fix("AnimList"));
    EXPECT_EQ(empty.stored.size(), 8u) << "nothing follows the record";
    // With no entries the stored offset is 0, which becomes the blob's start. It points at the
    // record itself, not at an entry, so it must not be read through.
    EXPECT_EQ(static_cast<void*>(empty.As<Sext::AnimList>().EntryList.begin()), static_cast<void*>(empty.data));
}

} // namespace
