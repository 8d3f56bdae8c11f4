// Records that the any-type fix knows by key: offsets at their places, offsets
// relocated only when not zero or when a selector names them, and event
// parameters reached through the records that carry them.
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Logic.h"
#include "Schema/Sext/Physics.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Throws where the lookup finds nothing, so a key missing from the table fails the test with a
// message instead of going on with a null reference.
const Schema::RecordType& TypeOf(uint32_t key)
{
    const Schema::RecordType* type = Schema::FindRecordType(key);
    if (!type)
        throw std::invalid_argument("no record type for the key");
    return *type;
}

// The address a fixed offset at `at` holds (null for one left at 0).
char* Target(RecordBlob& blob, size_t at)
{
    // Goes by byte position and not by field, so a test can state where an offset lies without a
    // struct for the record. The answer means something only after the fix; before it, the word
    // still holds the stored offset.
    return static_cast<char*>(reinterpret_cast<Pointer32Base*>(blob.data + at)->GetRaw());
}

// Fixes a record by key where RecordBlob's own Fix goes by name. The record starts at the blob's
// start, which is also the base that offsets are added to, so a stored 2 becomes blob.data + 2.
// The end is taken from the stored size, and whatever reaches past it is refused.
bool Fix(RecordBlob& blob, uint32_t key, std::string* error = nullptr)
{
    return Schema::CheckAndFix(TypeOf(key), blob.data, blob.data + blob.stored.size(), blob.data, error);
}

class AnyType : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

// One row stands for one offset. A record with two of them, such as 0x2EF33CDB with 12 and 20, has
// two rows, and each offset is tried in a blob of its own.
TEST_F(AnyType, OffsetsAreRelocatedAtTheirPlaces)
{
    struct Case
    {
        uint32_t key;
        const char* field;
        size_t at;     // where the offset lies
        uint32_t size; // of the record
    } const cases[] = {
        {0x9BC58FD9, "offset0", 0, 4},  {0x1122D0E8, "offset0", 0, 4},   {0x44FBB98A, "offset0", 0, 4},
        {0xD43D412D, "offset0", 0, 4},  {0x0FFCE437, "offset4", 4, 8},   {0x2F9D1229, "offset0", 0, 8},
        {0x2F9D1229, "offset4", 4, 8},  {0x4E697432, "offset4", 4, 8},   {0xD66A6574, "offset8", 8, 12},
        {0x035AF56D, "offset8", 8, 12}, {0x7CC4B67F, "offset8", 8, 12},  {0xCE96EFE0, "offset4", 4, 16},
        {0x0B52A6E9, "offset12", 12, 16}, {0x2EF33CDB, "offset12", 12, 24}, {0x2EF33CDB, "offset20", 20, 24},
        {0x7F5F5A5B, "offset32", 32, 56}, {0xB4CDCDC3, "offset52", 52, 56},
    };
    for (const Case& c : cases)
    {
        const Schema::RecordType& type = TypeOf(c.key);
        EXPECT_EQ(type.size, c.size) << c.field;
        // The value 2 lies inside even the smallest record, of 4 bytes, so the range check passes.
        // It also differs from 0, so the expected address cannot be mistaken for that of an offset
        // left empty.
        RecordBlob blob(Tools::WriteRecord(type, {{c.field, 2}}));
        ASSERT_TRUE(Fix(blob, c.key)) << std::hex << c.key;
        EXPECT_EQ(Target(blob, c.at), blob.data + 2) << std::hex << c.key << " " << c.field;
    }
}

TEST_F(AnyType, ScenePackageRelocatesEveryEntryOfItsTableAndItsLinks)
{
    const uint32_t key = xStrHash("ScenePackage");
    // The table mixes set entries with an empty one: 4, 0 and 12 must become base + 4, the base
    // and base + 12. The link carries an event with its own text, which lies outside the table and
    // is reached by way of EventLinksNew.
    RecordBlob blob(Tools::WriteRecord(
        TypeOf(key), {{"entries", {4, nullptr, 12}},
                      {"EventLinksNew", {{"EventLinksArray", {{{"srcEvent", {{"event", "Debug Text"}, {"params", {{"param0", "p"}}}}}}}}}}}));
    ASSERT_TRUE(Fix(blob, key));
    const auto& package = blob.As<Sext::ScenePackage>();
    ASSERT_EQ(package.entries.size(), 3u);
    EXPECT_EQ(package.entries[0].GetRaw(), blob.data + 4);
    EXPECT_EQ(package.entries[1].GetRaw(), blob.data) << "a stored 0 becomes the base";
    EXPECT_EQ(package.entries[2].GetRaw(), blob.data + 12);
    const auto& link = package.EventLinksNew.EventLinksArray[0];
    // The parameters are held as an untyped pointer. The struct to cast to follows from the event,
    // and for "Debug Text" it is the one with a single string.
    EXPECT_STREQ(reinterpret_cast<const Sext::EventActionOneString*>(link.srcEvent.v.GetRaw())->param0.Get(), "p");
    EXPECT_EQ(package.base.baseType.get(), Util::RTTID_ROOT) << "no type has the key";
}

TEST_F(AnyType, VecListRelocatesItsLastFourOffsetsOnlyWhenNotZero)
{
    // Only the optional offset at 28 is set, so one blob shows three outcomes: required ones left
    // at 0, optional ones left at 0, and an optional one in use.
    RecordBlob blob(Tools::WriteRecord(TypeOf(xStrHash("VecList")), {{"optional28", 4}}));
    ASSERT_TRUE(Fix(blob, xStrHash("VecList")));
    for (size_t at : {4, 12, 20})
        EXPECT_EQ(Target(blob, at), blob.data) << at << ": a stored 0 becomes the base";
    // Reads the word itself, since the point is that it keeps the value 0. A reader can then tell
    // an unset optional offset from a set one, which the three required offsets above do not
    // allow.
    for (size_t at : {24, 32, 36})
        EXPECT_EQ(Endian::LoadBig<uint32_t>(blob.data + at), 0u) << at << " stays 0";
    EXPECT_EQ(Target(blob, 28), blob.data + 4);
}

TEST_F(AnyType, TheSelectorAt40NamesTheOneOffset)
{
    const size_t slots[] = {12, 20, 28, 36};
    const char* offsets[] = {"offset12", "offset20", "offset28", "offset36"};
    const char* words[] = {"word12", "word20", "word28", "word36"};
    // Selectors 0 to 3 pick the words at 12, 20, 28 and 36, that is 12 + 8 * selector. The round
    // with 4 picks none, and all four words must then stay as stored.
    for (uint32_t selector = 0; selector < 5; ++selector)
    {
        json value = {{"selector", selector}};
        // The same place can be written under two names, as an offset or as a plain word. For
        // selector 1 the word at 20 gets 8 and the other three get 7. A 7 would be in range as an
        // offset too, so relocating it by mistake would not be refused but would show as a changed
        // value.
        for (uint32_t i = 0; i < 4; ++i)
            value[i == selector ? offsets[i] : words[i]] = i == selector ? 8 : 7;
        RecordBlob blob(Tools::WriteRecord(TypeOf(0x8A8E1B6C), value));
        ASSERT_TRUE(Fix(blob, 0x8A8E1B6C)) << selector;
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (i == selector)
                EXPECT_EQ(Target(blob, slots[i]), blob.data + 8) << selector;
            else
                EXPECT_EQ(Endian::LoadBig<uint32_t>(blob.data + slots[i]), 7u) << selector << ": not an offset";
        }
    }
}

TEST_F(AnyType, UnionVariantTestFollowsItsVariantToAWhatever2)
{
    const uint32_t key = xStrHash("UnionVariantTest");
    // Selector 2 makes the word at 40 the offset of variant2. The word at 4 of that target leads
    // on to a dev_TestClass, so the fix has to follow two offsets before it comes to the Whatever2
    // and the stored 6 in it.
    RecordBlob blob(Tools::WriteRecord(
        TypeOf(key), {{"selector", 2}, {"variant2", {{"word0", 1}, {"test", {{"whatever", {{"offset8", 6}}}}}}}}));
    ASSERT_TRUE(Fix(blob, key));
    const auto& test = blob.As<Sext::UnionVariantTest>();
    ASSERT_NE(test.variant2.Get(), nullptr);
    const Sext::dev_TestClass* target = test.variant2->test.Get();
    ASSERT_NE(target, nullptr) << "the word at 4 of the target is relocated";
    EXPECT_EQ(target->whatever.offset8.GetRaw(), blob.data + 6) << "Whatever2 12 bytes past it is fixed";

    // Left at 0: the word at 4 of the target, and the Whatever2's offset.
    RecordBlob empty(Tools::WriteRecord(TypeOf(key), {{"selector", 2}, {"variant2", {{"word0", 1}}}}));
    ASSERT_TRUE(Fix(empty, key));
    EXPECT_EQ(empty.As<Sext::UnionVariantTest>().variant2->test.Get(), nullptr);
    // Fixes the inner record under its own key, with nothing set in it.
    RecordBlob zero(Tools::WriteRecord(TypeOf(xStrHash("dev_TestClass")), json::object()));
    ASSERT_TRUE(Fix(zero, xStrHash("dev_TestClass")));
    // The Whatever2 starts at 12 and its offset lies 8 into it, so the word to look at is 12 + 8 =
    // 20.
    EXPECT_EQ(Endian::LoadBig<uint32_t>(zero.data + 20), 0u);

    // Another selector: the offset is relocated and its target not read.
    RecordBlob other(Tools::WriteRecord(TypeOf(key), {{"selector", 1}, {"other", 4}}));
    const std::vector<uint8_t> before = other.stored;
    ASSERT_TRUE(Fix(other, key));
    EXPECT_EQ(Target(other, 40), other.data + 4);
    // Stops at 40 because the word there is the one the fix is meant to change.
    EXPECT_EQ(0, std::memcmp(other.data, before.data(), 40)) << "nothing else changes";
}

TEST_F(AnyType, EventParametersAreFixedByTheRecordsThatCarryThem)
{
    // A timer's link sends Action_SendEvent parameters whose own event carries text.
    const json send = {{"EventTargetType", 2},
                       {"Widget", "0x55"},
                       {"DestEvent", {{"event", "Debug Text"}, {"params", {{"param0", "hi"}}}}}};
    RecordBlob blob("Timer",
                    {{"EventLinksNew",
                      {{"EventLinksArray",
                        {{{"dstEvent", {{"event", xStrHash("Action_SendEvent")}, {"params", send}}}}}}}}});
    ASSERT_TRUE(blob.Fix("Timer"));
    const auto& link = blob.As<Sext::xTimerAsset>().EventLinksNew.EventLinksArray[0];
    // The cast has to match the event written above, since the pointer carries no type that the
    // compiler could check.
    const auto* action = reinterpret_cast<const Sext::Action_SendEvent*>(link.dstEvent.v.GetRaw());
    EXPECT_EQ(action->Widget.Get(), 0x55u);
    EXPECT_STREQ(reinterpret_cast<const Sext::EventActionOneString*>(action->DestEvent.v.GetRaw())->param0.Get(), "hi");

    // The same handling is reached directly here, with the action as the blob's outermost record
    // and not as some event's parameters.
    RecordBlob handle(Tools::WriteRecord(TypeOf(xStrHash("Action_HandleEvent")),
                                         {{"Event", {{"event", "Textbox On"}, {"params", {{"Text", "x"}}}}}}));
    ASSERT_TRUE(Fix(handle, xStrHash("Action_HandleEvent")));
    EXPECT_STREQ(
        reinterpret_cast<const Sext::EventActionTextboxOn*>(handle.As<Sext::Action_HandleEvent>().Event.v.GetRaw())
            ->Text.Get(),
        "x");
}

// A model instance with a customizer and a parameter of two words.
const json kModel = {{"modelPrototypeID", "0x40"},
                     {"instanceParams", {{{"key", 1}, {"words", {10, 20}}}}},
                     {"renderCustomizers", {{{"instanceParamKey", 5}, {"customizerUID", "0x7"}}}}};

TEST_F(AnyType, ModelInstancesAreFixedWhereTheirRecordsHoldThem)
{
    // Most rows are keys whose record is itself a model instance and so lies at 0. The last three
    // hold one as a field, at 16 or 32, and test that the fix is applied at that place.
    struct Case
    {
        uint32_t key;
        const char* field; // null: the record is the model instance
        size_t at;
    } const cases[] = {
        {0xBD6FBA96, nullptr, 0},  {0x7923E2A7, nullptr, 0}, {0xA09E2A5D, nullptr, 0}, {0x18F654CB, nullptr, 0},
        {0x1A588C1A, nullptr, 0},  {0x21EB3D15, nullptr, 0}, {0x34E266A5, nullptr, 0}, {0x5C69F5B6, nullptr, 0},
        {0x70088C05, nullptr, 0},  {0x8E308D29, nullptr, 0}, {0x9793AE39, nullptr, 0}, {0xD474213C, nullptr, 0},
        {0xFAA1095E, nullptr, 0},  {xStrHash("ModelVolume"), "ModelInstances", 16},
        {xStrHash("RenderedPhysicsModel"), "modelInstance", 32}, {xStrHash("volumeUnion"), "modelInstance", 32},
    };
    for (const Case& c : cases)
    {
        // Wraps the model in its field's name where the record merely holds it, and otherwise
        // writes it as the whole record.
        RecordBlob blob(Tools::WriteRecord(TypeOf(c.key), c.field ? json{{c.field, kModel}} : kModel));
        ASSERT_TRUE(Fix(blob, c.key)) << std::hex << c.key;
        World::ModelInstanceAsset& model = blob.As<World::ModelInstanceAsset>(c.at);
        EXPECT_EQ(model.modelPrototypeID.Get(), 0x40u) << std::hex << c.key;
        EXPECT_EQ(model.renderCustomizers->customizerUID.Get(), 0x7u) << std::hex << c.key;
        // The second word is read because it lies beyond the first one of a parameter whose length
        // varies. It must come out as 20, the second value of kModel.
        EXPECT_EQ(model.instanceParams->Words()[1].get(), 20u) << std::hex << c.key;
    }
}

TEST_F(AnyType, SoundSourcesRelocateTheirNameAndTheirIndicesOnlyWhenSet)
{
    // A source without indices: the name is required and gets relocated, while the indices are
    // optional and stay null.
    RecordBlob plain(Tools::WriteRecord(TypeOf(xStrHash("AnimSound")), {{"Sound", {{"sourceString", "bank.fdp"}}}}));
    ASSERT_TRUE(Fix(plain, xStrHash("AnimSound")));
    const Sext::SoundBankSource& sound = plain.As<Sext::AnimSound>().Sound;
    EXPECT_STREQ(sound.sourceString.Get(), "bank.fdp");
    EXPECT_EQ(sound.indices.Get(), nullptr);
    // The source starts at 8 of the record and its indices lie 8 into the source, which gives 16.
    EXPECT_EQ(Endian::LoadBig<uint32_t>(plain.data + 16), 0u) << "indices stay 0";

    RecordBlob empty(Tools::WriteRecord(TypeOf(xStrHash("AnimSound")), json::object()));
    ASSERT_TRUE(Fix(empty, xStrHash("AnimSound")));
    // A name that was not given is the blob's start and not null, so a null test does not reveal
    // it.
    EXPECT_EQ(empty.As<Sext::AnimSound>().Sound.sourceString.Get(), empty.data) << "a stored 0 becomes the base";

    // Only the middle source has indices. The three lie 12 bytes apart, at 28, 40 and 52, so a
    // wrong size for one would put the next at the wrong place.
    const json physics = {{"SoundsPhysics",
                           {{"SoundHit", {{"sourceString", "h"}}},
                            {"SoundScrape", {{"sourceString", "s"}, {"indices", {{"entries", {3, 4}}}}}},
                            {"SoundRoll", {{"sourceString", "r"}}}}}};
    RecordBlob body(Tools::WriteRecord(TypeOf(xStrHash("PhysicsDataStruct")), physics));
    ASSERT_TRUE(Fix(body, xStrHash("PhysicsDataStruct")));
    EXPECT_STREQ(body.As<Sext::SoundBankSource>(28).sourceString.Get(), "h");
    EXPECT_EQ(body.As<Sext::SoundBankSource>(40).indices->Entries()[1].get(), 4);
    EXPECT_STREQ(body.As<Sext::SoundBankSource>(52).sourceString.Get(), "r");

    // Here a name comes before the source, so the source starts at 4 and its indices lie at 4 + 8
    // = 12. The damage test below relies on that position.
    RecordBlob named(Tools::WriteRecord(TypeOf(xStrHash("SoundNamed")),
                                        {{"Name", "door"}, {"BankSource", {{"sourceString", "b"}}}}));
    ASSERT_TRUE(Fix(named, xStrHash("SoundNamed")));
    EXPECT_STREQ(named.As<Sext::SoundNamed>().Name.Get(), "door");
    EXPECT_STREQ(named.As<Sext::SoundNamed>().BankSource.sourceString.Get(), "b");
}

// The lookup must still find these keys, since TypeOf throws otherwise. Size 0 says that there is
// nothing to check or relocate.
TEST_F(AnyType, KeysWhoseFixDoesNothingHaveRecordsOfNoBytes)
{
    for (uint32_t key : {Util::EventId("Set Active Players"), xStrHash("TestWidget2"), 0xDB45F4C1u})
        EXPECT_EQ(TypeOf(key).size, 0u) << std::hex << key;
}

TEST_F(AnyType, AnimVFXSurfaceOverridesAreRelocated)
{
    // FXSpawnID is a plain id beside the array and must come through the fix unchanged.
    RecordBlob blob(Tools::WriteRecord(
        TypeOf(xStrHash("AnimVFX")),
        {{"FXSpawnID", "0x9"}, {"SurfaceOverrides", {{{"surfaceEffectType", 2}, {"effectID", "0x10"}}}}}));
    ASSERT_TRUE(Fix(blob, xStrHash("AnimVFX")));
    const auto& vfx = blob.As<Sext::AnimVFX>();
    EXPECT_EQ(vfx.SurfaceOverrides[0].effectID.Get(), 0x10u);
    EXPECT_EQ(vfx.FXSpawnID.Get(), 0x9u);
}

TEST_F(AnyType, DamagedRecordsAreRefusedWithAReport)
{
    // Each row gives a valid record and a change that breaks it. The changes work on stored bytes,
    // where words are big-endian, so setting a word's last byte gives it a small value: b[39] =
    // 200 makes the word at 36 an offset of 200. Some rows first read a stored offset to find the
    // word to break, as for the sound indices, whose offset lies at 12.
    struct Damage
    {
        const char* what;
        uint32_t key;
        json value;
        std::function<void(std::vector<uint8_t>&)> apply;
        // A part of the expected report, not the whole text. It tells a target that starts or
        // counts past the end from data that runs past it.
        const char* error;
    } const cases[] = {
        {"offset past the end", 0xCE96EFE0, json::object(), [](auto& b) { b[15] = 200; }, "past"},
        {"optional offset past the end", xStrHash("VecList"), json::object(), [](auto& b) { b[39] = 200; }, "past"},
        {"selected offset past the end", 0x8A8E1B6C, {{"selector", 3}},
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[36], 0x1000); }, "past"},
        {"variant past the end", xStrHash("UnionVariantTest"), {{"selector", 2}, {"variant2", json::object()}},
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[40], 0x1000); }, "past"},
        {"variant's target past the end", xStrHash("UnionVariantTest"),
         {{"selector", 2}, {"variant2", {{"test", json::object()}}}},
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[Endian::LoadBig<uint32_t>(&b[40]) + 4], 0x1000); }, "past"},
        {"event parameters past the end", xStrHash("Action_SendEvent"),
         {{"DestEvent", {{"event", "Debug Text"}, {"params", {{"param0", "a"}}}}}},
         [](auto& b) { Endian::StoreBig<uint32_t>(&b[16], 0x1000); }, "past"},
        {"surface overrides past the end", xStrHash("AnimVFX"), {{"SurfaceOverrides", {json::object()}}},
         [](auto& b) { b[19] = 2; }, "past"},
        {"customizers past the end", xStrHash("ModelVolume"), {{"ModelInstances", kModel}},
         [](auto& b) { b[16 + 23] = 9; }, "past"},
        {"instance parameter longer than the blob", 0x7923E2A7, kModel,
         [](auto& b) { b[Endian::LoadBig<uint32_t>(&b[24]) + 7] = 200; }, "run past"},
        {"sound indices past the end", xStrHash("SoundNamed"),
         {{"Name", "n"}, {"BankSource", {{"sourceString", "b"}, {"indices", {{"entries", {1}}}}}}},
         [](auto& b) { b[Endian::LoadBig<uint32_t>(&b[12]) + 3] = 9; }, "run past"},
        {"sound name without its end", xStrHash("AnimSound"), {{"Sound", {{"sourceString", "x"}}}},
         [](auto& b) { b.back() = 'y'; }, "past the blob's end"},
    };
    for (const Damage& c : cases)
    {
        std::vector<uint8_t> bytes = Tools::WriteRecord(TypeOf(c.key), c.value);
        {
            // Shows first that the bytes pass as written, so that the refusal further down can
            // come only from the damage.
            RecordBlob intact(bytes);
            ASSERT_TRUE(Fix(intact, c.key)) << c.what << ": the undamaged blob passes";
        }
        c.apply(bytes);
        RecordBlob blob(bytes);
        std::string error;
        EXPECT_FALSE(Fix(blob, c.key, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // The whole blob is compared, not just the damaged word. Some rows break something deep
        // down, such as the target of a variant, after other offsets have proved good. A fix that
        // relocated while it was still checking would leave those changed.
        EXPECT_EQ(0, std::memcmp(blob.data, bytes.data(), bytes.size())) << c.what << ": nothing is written";
    }
}

} // namespace
