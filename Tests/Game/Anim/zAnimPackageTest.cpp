// Animation packages and lists built from records and blobs the tools write:
// look-ups by character and state or by index, the blob each kind answers, the
// effects of items and those lent by a table; a list's "stop" and "loop"
// states, their ends and transitions, with and without its first blob.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xStrHash.h"
#include "Game/Anim/zAnimList.h"
#include "Game/Anim/zAnimPackage.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Writes records as JSON, activates them as live packages and lists, and checks what their
// look-ups answer. Blobs are told apart by duration: the fixture registers four of different
// lengths, and Seconds turns a look-up's result into a number, with -1 for no blob. The package
// tests build entries with PackageItem and ask by player, which the package matches against each
// entry's character code. The list tests build entries with ListEntry and inspect the states of
// the resulting table by name. Load must run after the blobs are registered, which the fixture's
// constructor takes care of.
constexpr uint64_t kPackage = 0x6000, kList = 0x6100;
// Blobs of 1 to 4 seconds; a file's first blob tells which.
constexpr uint64_t kBlob1 = 0x7001, kBlob2 = 0x7002, kBlob3 = 0x7003, kBlob4 = 0x7004, kMissing = 0x7999;

class AnimDataTest : public xMemLevelTest
{
protected:
    AnimDataTest()
    {
        const uint64_t ids[] = {kBlob1, kBlob2, kBlob3, kBlob4};
        // Blob i + 1 lasts i + 1 seconds: AnimSpec(10) gives 1 second and AnimSpec(30) gives 3.
        // kMissing is left unregistered on purpose, so that references to it find nothing.
        for (int i = 0; i < 4; ++i)
            world.Register(ids[i], "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(10 * (i + 1))));
    }
    void TearDown() override
    {
        // Packages and lists go before the base fixture tears down what lies beneath them.
        world.ReleaseAll();
        xMemLevelTest::TearDown();
    }

    // A record must be in the world before its id can be activated, hence the two steps. The
    // caller picks an E that matches the type name; null results are left for the tests to assert
    // on.
    template <class E>
    E* Load(uint64_t uid, const char* type, const json& record)
    {
        world.Record(uid, type, record);
        return world.Activate<E>(uid);
    }

    // No real duration is negative, so -1 lets a missing blob be compared in the same table as the
    // others.
    static float Seconds(const void* blob)
    {
        return blob ? static_cast<const World::ComboAnimBlobAssetV2*>(blob)->duration.get() : -1.0f;
    }

    Fixtures::RenderAssetWorld world;
};

// Blobs fill the fields in order and at most three may be given. Fields without one are left out
// of the record altogether, rather than written as 0.
json PackageItem(uint32_t state, int character, int kind, std::vector<uint64_t> blobs)
{
    json item = {{"StateID", state}, {"Character", character}, {"Kind", kind}};
    const char* fields[] = {"Blob", "BlobMiddle", "BlobRight"};
    for (size_t i = 0; i < blobs.size(); ++i)
        item[fields[i]] = blobs[i];
    return item;
}

TEST_F(AnimDataTest, PackageLookUpsAnswerFromTheFirstEntryOfACharacterAndState)
{
    const uint32_t jump = xStrHash("jump"), land = xStrHash("land");
    json effects = json::array();
    // One effect more than an entry can lend; the fifth must be cut off.
    for (int i = 0; i < 5; ++i)
        effects.push_back({{"StartTime", 0.5 * i}, {"EndTime", 0}, {"FXSpawnID", 0x40 + i}});
    json first = PackageItem(jump, 2, 0, {kBlob1});
    first["ReplaceEffects"] = 1;
    first["Effects"] = effects;
    json sounds = json::array();
    for (int i = 0; i < 2; ++i)
        sounds.push_back({{"StartTime", 0.25 * i}, {"Sound", {{"sourceString", "bank"}, {"indices", {{"entries", {7}}}}}}});
    first["ReplaceSounds"] = 1;
    first["Sounds"] = sounds;
    // Index 0 and 1 share character and state, so the look-up by state must answer 1 second while
    // index 1 still reaches the 2 second blob. Index 3 has a kind that yields no blob, and index 4
    // lacks only its first one.
    json items = json::array({first, PackageItem(jump, 2, 0, {kBlob2}), PackageItem(land, 2, 1, {kBlob1, kBlob2, kBlob3}),
                              PackageItem(land, 4, 7, {kBlob4}), PackageItem(land, 5, 1, {kMissing, kBlob2, kBlob3})});
    auto* package = Load<zAnimPackage>(kPackage, "AnimPackage",
                                       {{"ItemList", items}, {"id", {{"Uid", kPackage}}}, {"VariationNameString", "gold"}});
    ASSERT_NE(package, nullptr);
    EXPECT_STREQ(package->variationID, "gold");
    // Players are not the character codes of the records: code 2 is player 6, code 4 is player 0
    // and code 5 is player 1, as the CodesNameCharacters test lists.
    const int hero = 6, player0 = 0, player1 = 1;

    // The entry's own kind decides how the requested kind is used. A kind 0 entry answers Blob
    // whatever is asked, so jump gives 1 second for kind 2. A kind 1 entry picks Blob for 0,
    // BlobRight for 2 and BlobMiddle otherwise, so land gives 2 seconds even for kind 5. Player 8
    // has no entry at all.
    const struct
    {
        int player;
        uint32_t state;
        int kind;
        float seconds; // -1: no blob
    } blobs[] = {
        {hero, jump, 0, 1.0f},    {hero, jump, 2, 1.0f},    {hero, land, 0, 1.0f},   {hero, land, 1, 2.0f},
        {hero, land, 2, 3.0f},    {hero, land, 5, 2.0f},    {player0, land, 0, -1.0f}, // kind 7: passed over
        {player1, land, 0, -1.0f}, {player1, land, 2, 3.0f}, {8, jump, 0, -1.0f},
    };
    for (const auto& c : blobs)
        EXPECT_EQ(Seconds(package->GetRawData(c.player, c.state, c.kind)), c.seconds)
            << "player " << c.player << " state " << c.state << " kind " << c.kind;

    xAnimVFX_Effect* vfx = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(package->GetVFXData(hero, jump, &vfx, &count), 1);
    ASSERT_EQ(count, 4u) << "the first four";
    EXPECT_EQ(vfx[3].spawnSource->FXSpawnID.Get(), 0x43u);
    // Effects keep their record order: the last one kept is i = 3, starting at 0.5 * 3 = 1.5.
    EXPECT_EQ(vfx[3].startTime, 1.5f);
    EXPECT_TRUE(package->GetShouldOverwriteVFX(hero, jump));
    EXPECT_FALSE(package->GetShouldOverwriteVFX(hero, land));
    // A failed look-up also resets both outputs, so the pointer and count left by the successful
    // call above cannot be mistaken for an answer.
    EXPECT_EQ(package->GetVFXData(player0, jump, &vfx, &count), 0);
    EXPECT_EQ(vfx, nullptr);
    EXPECT_EQ(count, 0u);

    // By index: the entry must exist and be the player's.
    EXPECT_EQ(Seconds(package->GetRawDataByIndex(hero, 1, 0)), 2.0f);
    EXPECT_EQ(Seconds(package->GetRawDataByIndex(hero, 2, 2)), 3.0f);
    // Entry 1 exists but belongs to player 6, so player 0 gets nothing.
    EXPECT_EQ(package->GetRawDataByIndex(player0, 1, 0), nullptr);
    // Five items end at index 4, so 5 is the first index out of range.
    EXPECT_EQ(package->GetRawDataByIndex(hero, 5, 0), nullptr);
    EXPECT_EQ(package->GetVFXDataByIndex(hero, 0, &vfx, &count), 1);
    EXPECT_EQ(count, 4u);
    xAnimSoundEffect* list = nullptr;
    EXPECT_EQ(package->GetSoundDataByIndex(hero, 9, &list), 0);

    // The first item's sounds, queued for the package until it goes.
    ASSERT_EQ(package->GetSoundData(hero, jump, &list), 1);
    // The sounds come back as a linked list without a count; its end is the null Next checked
    // below.
    ASSERT_TRUE(list && list->Next);
    EXPECT_EQ(list->Next->startTime, 0.25f);
    EXPECT_EQ(list->Next->Next, nullptr);
    EXPECT_TRUE(package->GetShouldOverwriteSound(hero, jump));
    EXPECT_EQ(AnimSetup::SAQueueCount(), 2);
    const zSoundAssetMultiple* asset = &list->SoundAsset;
    EXPECT_TRUE(zSoundAsset_Find(asset));
    world.ReleaseAll();
    EXPECT_EQ(AnimSetup::SAQueueCount(), 0);
    EXPECT_FALSE(zSoundAsset_Find(asset)) << "the package's release unregistered its sounds";
}

TEST_F(AnimDataTest, EntriesWithoutEffectsOrSoundsBorrowTheTablesStates)
{
    const uint32_t jump = xStrHash("jump");
    // This entry claims its own effects but lists none, which must not be confused with an entry
    // that claims nothing and may borrow. It makes no such claim for its sounds.
    json own = PackageItem(jump, 3, 0, {kBlob1});
    own["ReplaceEffects"] = 1;
    auto* package = Load<zAnimPackage>(
        kPackage, "AnimPackage", {{"ItemList", json::array({own, PackageItem(jump, 2, 0, {kBlob2}), PackageItem(1, 2, 0, {kBlob3})})}});
    ASSERT_NE(package, nullptr);

    xAnimTable* table = xAnimTableNew("hero", 0, nullptr, nullptr);
    xAnimState* state = xAnimTableNewState(table, "jump", 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, 0, 0);
    xAnimVFX_Effect effects[2]{};
    // The state is found by the hash of its name, "jump", matching the entries' StateID.
    xAnimSetVFX(state, effects, 2);
    package->LoadDefaultAnimSetEffects(table);

    xAnimVFX_Effect* vfx = nullptr;
    uint32_t count = 0;
    // The entry's record sets neither replace flag; both turn true because a state of the table
    // supplied its effects and sounds.
    EXPECT_TRUE(package->GetShouldOverwriteVFX(6, jump));
    EXPECT_TRUE(package->GetShouldOverwriteSound(6, jump));
    ASSERT_EQ(package->GetVFXData(6, jump, &vfx, &count), 1);
    // The very same array is answered, not a copy, so borrowed effects are valid only as long as
    // the table's own.
    EXPECT_EQ(vfx, effects);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(package->GetVFXData(8, jump, &vfx, &count), 1);
    EXPECT_EQ(count, 0u) << "the villain's entry has effects of its own (none)";
    EXPECT_TRUE(package->GetShouldOverwriteSound(8, jump)) << "but its sounds came from the table";
    EXPECT_FALSE(package->GetShouldOverwriteVFX(6, 1)) << "no state of that id lends anything";
}

TEST(zAnimPackageCharacter, CodesNameCharacters)
{
    // The index is the code: 2 to 9 name a character, while 0, 1 and anything outside the range
    // fall back to 13.
    const int expected[] = {13, 13, 6, 8, 0, 1, 2, 3, 4, 5, 13};
    for (int code = 0; code <= 10; ++code)
        EXPECT_EQ(zAnimPackageCharacter(static_cast<int8_t>(code)), expected[code]) << code;
    EXPECT_EQ(zAnimPackageCharacter(-1), 13);
}

// A blob id of 0 stands for an entry with no animation, unlike kMissing, which names one that
// cannot be found.
json ListEntry(uint64_t blob, bool randomStart = false)
{
    return {{"AnimID", blob}, {"RandomStart", randomStart ? 1 : 0}};
}

TEST_F(AnimDataTest, AListLoopsItsFirstStateAndReturnsToItFromTheOthers)
{
    auto* list = Load<zAnimList>(kList, "AnimList",
                                 {{"EntryList", json::array({ListEntry(kBlob1, true), ListEntry(kBlob2), ListEntry(0),
                                                             ListEntry(kMissing), ListEntry(kBlob3)})}});
    ASSERT_TRUE(list && list->atbl);
    // Of five entries, index 2 has no id and index 3 has no blob, which leaves three in use.
    EXPECT_EQ(list->anused, 3);
    // States are numbered by entry index, not by how many came before, so the third usable entry
    // is "stop04" and the gaps at 02 and 03 stay. The first entry loops even as "stop", while
    // later "stop" states play out and move on to "stop00". The randomize flag follows the entry's
    // own RandomStart.
    const struct
    {
        const char* state;
        uint32_t flags; // -1: no such state
        float seconds;
        bool toIdle;
    } cases[] = {
        {"stop00", AnimState_EndLoop | AnimState_Randomize, 1.0f, false},
        {"loop00", AnimState_EndLoop | AnimState_Randomize, 1.0f, false},
        {"stop01", AnimState_EndTransition, 2.0f, true},
        {"loop01", AnimState_EndLoop, 2.0f, false},
        {"stop02", ~0u, 0.0f, false},
        {"stop03", ~0u, 0.0f, false},
        {"stop04", AnimState_EndTransition, 3.0f, true},
        {"loop04", AnimState_EndLoop, 3.0f, false},
    };
    for (const auto& c : cases)
    {
        const xAnimState* state = xAnimTableGetState(list->atbl, c.state);
        if (c.flags == ~0u)
        {
            EXPECT_EQ(state, nullptr) << c.state;
            continue;
        }
        ASSERT_NE(state, nullptr) << c.state;
        EXPECT_EQ(state->Flags & (AnimState_EndMask | AnimState_Randomize), c.flags) << c.state;
        EXPECT_EQ(Seconds(xAnimFileBlob(state->Data)), c.seconds) << c.state;
        // The Default pointer alone is not enough: the transition must lead to "stop00", carry an
        // exit condition and have a zero BlendRecip.
        const bool toIdle = state->Default && state->Default->T->Dest &&
                            std::string(state->Default->T->Dest->Name) == "stop00" && state->Default->T->ExitConditional &&
                            state->Default->T->BlendRecip == 0.0f;
        EXPECT_EQ(toIdle, c.toIdle) << c.state;
    }
    // Only the "stop" state carries the blob's id; its "loop" twin plays the same blob under UID
    // 0.
    EXPECT_EQ(xAnimTableGetState(list->atbl, "stop00")->UID, kBlob1);
    EXPECT_EQ(xAnimTableGetState(list->atbl, "loop00")->UID, 0u);
}

TEST_F(AnimDataTest, WithoutItsFirstBlobAListsStatesHoldAndAnEmptyListHasNoTable)
{
    auto* lost = Load<zAnimList>(kList, "AnimList", {{"EntryList", json::array({ListEntry(kMissing), ListEntry(kBlob2)})}});
    ASSERT_TRUE(lost && lost->atbl);
    EXPECT_EQ(lost->anused, 1);
    EXPECT_EQ(xAnimTableGetState(lost->atbl, "stop00"), nullptr);
    const xAnimState* stop = xAnimTableGetState(lost->atbl, "stop01");
    ASSERT_NE(stop, nullptr);
    // With no "stop00" to return to, the state stops at its end instead of taking a transition.
    EXPECT_EQ(stop->Flags & AnimState_EndMask, AnimState_EndStop);
    EXPECT_EQ(stop->Default, nullptr);

    // What matters is the first entry's id: 0 leaves the list without a table although its second
    // entry is usable, whereas the unresolved id above still gave one.
    auto* none = Load<zAnimList>(kList + 1, "AnimList", {{"EntryList", json::array({ListEntry(0), ListEntry(kBlob2)})}});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->atbl, nullptr);
    auto* empty = Load<zAnimList>(kList + 2, "AnimList", json::object());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->atbl, nullptr);
    EXPECT_EQ(empty->anused, 0);
}

TEST_F(AnimDataTest, ListEntriesPastTheFortiethAreIgnored)
{
    json entries = json::array();
    // The four blob ids are consecutive, so j % 4 cycles through them and each entry has a real
    // blob; only the limit can drop one.
    for (int j = 0; j < 42; ++j)
        entries.push_back(ListEntry(kBlob1 + uint64_t(j % 4)));
    auto* list = Load<zAnimList>(kList, "AnimList", {{"EntryList", entries}});
    ASSERT_TRUE(list && list->atbl);
    EXPECT_EQ(list->anused, 40);
    // Index 39 is the fortieth and last entry kept. The whole count, 42, is still reported.
    ASSERT_NE(xAnimTableGetState(list->atbl, "loop39"), nullptr);
    EXPECT_EQ(xAnimTableGetState(list->atbl, "stop40"), nullptr);
    EXPECT_NE(report.find("42 entries"), std::string::npos) << report;
    // The number is padded to two digits, the form used to look up the states above; the flag
    // chooses "loop" over "stop".
    EXPECT_STREQ(zAnimListStateName(false, 7), "stop07");
    EXPECT_STREQ(zAnimListStateName(true, 39), "loop39");
}

} // namespace
