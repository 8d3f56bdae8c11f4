// Control records and the structures they embed: sound references with their
// index paths, model instances with their parameter runs, input gestures,
// animation sequences.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Control.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Control records are built from JSON, fixed and read through their structs, with the weight on
// parts that lie inside other parts: sounds in animation entries, gestures behind actions, models
// in references. A blob has to be fixed before its pointers are followed, and the type table has
// to be filled before that, which SetUp does for each test. One case fails earlier, when the
// writer rejects JSON that contradicts itself.
class ControlRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

TEST_F(ControlRecords, SoundSourceRelocatesItsNameAlwaysAndItsIndexPathOnlyWhenSet)
{
    RecordBlob blob("SoundBankSource", {{"sourceString", "BANK_A"}});
    ASSERT_TRUE(blob.Fix("SoundBankSource"));
    auto& none = blob.As<Sext::SoundBankSource>();
    EXPECT_STREQ(none.sourceString.Get(), "BANK_A");
    EXPECT_EQ(none.indices.Get(), nullptr) << "a stored 0 stays none";

    // The 0 in the middle is an ordinary entry and ends nothing: the path must report three
    // entries, with 7 at index 2.
    RecordBlob withPath("SoundBankSource", {{"sourceString", "BANK_B"}, {"indices", {{"entries", {4, 0, 7}}}}});
    ASSERT_TRUE(withPath.Fix("SoundBankSource"));
    auto* path = withPath.As<Sext::SoundBankSource>().indices.Get();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->Entries().size(), 3u);
    EXPECT_EQ(path->Entries()[2].get(), 7);
}

TEST_F(ControlRecords, ModelInstanceParametersAreARunOfEntriesOfTheirOwnSizes)
{
    // Key low byte: payload words minus 1. One word pads its entry to 16 bytes,
    // three words to 24.
    const json mia = {{"modelPrototypeID", "0xABC"},
                      {"instanceParams", {{{"key", 0x1100}, {"words", {7}}}, {{"key", 0x2202}, {"words", {1, 2, 3}}}}},
                      {"renderCustomizers", {{{"instanceParamKey", 0x2202}, {"customizerUID", "0x5"}}}}};
    // The low byte of key 0x1100 is 0, so one word follows; that of 0x2202 is 2, so three words
    // follow. The JSON word lists have to match these counts.
    RecordBlob blob("UIDModelReference", {{"mia", mia}, {"location", {{"y", 2}}}});
    ASSERT_TRUE(blob.Fix("UIDModelReference"));

    auto& reference = blob.As<Sext::UIDModelReference>();
    World::ModelInstanceAsset& model = reference.mia;
    EXPECT_EQ(blob.OffsetOf(&model), 16u);
    ASSERT_EQ(model.instanceParamCount.get(), 2u);
    World::InstanceParam* first = model.instanceParams.Get();
    // Entries differ in size, so instanceParams cannot be indexed like a plain array. The second
    // entry is reached by stepping over the first in bytes, 16 here because it carries one word.
    auto* second = reinterpret_cast<World::InstanceParam*>(reinterpret_cast<char*>(first) + 16);
    ASSERT_EQ(first->Words().size(), 1u);
    EXPECT_EQ(first->Words()[0].get(), 7u);
    EXPECT_EQ(second->key.get(), 0x2202u);
    ASSERT_EQ(second->Words().size(), 3u);
    EXPECT_EQ(second->Words()[2].get(), 3u);
    EXPECT_EQ(model.renderCustomizers.Get()[0].customizerUID.Get(), 5u);
    EXPECT_EQ(reference.location.y.get(), 2.0f);
    EXPECT_EQ(Tools::ReadRecord(RecordBlob::Type("UIDModelReference"), blob.data)["mia"]["instanceParams"],
              mia["instanceParams"]);

    // The low byte of 0x1101 is 1, which calls for two words, but one is given. The throw comes
    // while the blob is being built, before any fix.
    EXPECT_THROW(RecordBlob("ModelInstance", {{"instanceParams", {{{"key", 0x1101}, {"words", {7}}}}}}),
                 Tools::RecordError)
        << "the key says two words";
}

TEST_F(ControlRecords, InputMappingGesturesFollowTheirInputKind)
{
    // The two actions use different input kinds, so each gesture has to be read by its own
    // inputType and not by that of its neighbour.
    RecordBlob blob("InputMapping",
                    {{"ActionsArray",
                      {{{"contextActionID", 4}, {"gesture", {{"inputType", "ePadInput_Tilt"}, {"Tilt", {{"TiltAngle", 30}}}}}},
                       {{"contextActionID", 9},
                        {"gesture", {{"inputType", "ePadInput_ShakeCount"}, {"ShakeCount", {{"ShakeCountNum", 3}}}}}}}}});
    ASSERT_TRUE(blob.Fix("InputMapping"));
    auto& actions = blob.As<Sext::InputMappingAsset>().ActionsArray;
    ASSERT_EQ(actions.size(), 2u);
    // The gesture is reached through a pointer in the action, so each array element has an offset
    // of its own to relocate.
    EXPECT_EQ(actions[0].gesture->Tilt.TiltAngle.get(), 30.0f);
    EXPECT_EQ(actions[1].gesture->ShakeCount.ShakeCountNum.get(), 3);
}

TEST_F(ControlRecords, PlayerAnimSeqEntriesFixTheirSoundSources)
{
    RecordBlob blob("PlayerAnimSeq",
                    {{"Options", {{"LoopSeq", true}}},
                     {"Entries", {{{"Animation", "0x40"}, {"Speed", 1.5}, {"Sound", {{"sourceString", "STEP"}}}}}}});
    ASSERT_TRUE(blob.Fix("PlayerAnimSeq"));
    auto& seq = blob.As<Sext::PlayerAnimSeq>();
    ASSERT_EQ(seq.Entries.size(), 1u);
    // The sound is embedded in the entry, so its text offset has to be relocated as part of fixing
    // the array's elements.
    EXPECT_STREQ(seq.Entries[0].Sound.sourceString.Get(), "STEP");
    EXPECT_EQ(seq.Entries[0].Speed.get(), 1.5f);
}

} // namespace
