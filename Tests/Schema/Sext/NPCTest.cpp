// NPC records: the NPC part with its own header and the entity part's, the NPC
// kinds and groups registered once per type, combat data with hit spots,
// character assets, perception and templates.
#include "Core/x/xStrHash.h"
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Logic.h"
#include "Schema/Sext/NPC.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace NPCTest {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Checks NPC records in three ways: their registered sizes, values read in place after Fix, and
// refusal of damaged bytes. RecordBlob turns JSON into stored bytes, Fix makes the pointers in
// them usable, and As then views the same memory as a Sext struct, so Fix has to succeed before
// nested data is followed. Read goes the other way and gives JSON again. The last test hands a
// table of damages to a shared helper instead of fixing blobs itself. SetUp calls RTTID_TableInit
// before each test.
class NPCRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

TEST_F(NPCRecords, EveryTypeOfTheFamilyFixesWithItsRecord)
{
    // Each row pairs a type name with its stored size in bytes. A change to a struct's layout must
    // be matched here, or the row no longer agrees with the record.
    const Fixtures::TypeRecord cases[] = {
        {"CharacterAssets", 224},   {"TacticalCommander", 48},   {"NPC_Combat", 28},     {"BugSpawner", 144},
        {"NPCGenericPool", 24},     {"VehicleConfiguration", 28}, {"TargetList", 8},     {"NPC_Perception", 8},
        {"NPCGroupCentipede", 32},  {"NPCGroupCircle", 32},      {"NPCGroupSpaceInvaders", 32},
        {"NPCCounterPattern", 12},  {"NPCTemplate", 296},        {"AnimViewer", 400},    {"QVGeneric", 400},
        {"NPCGeneric", 432},        {"QXGeneric", 432},          {"GenericSpawner", 448}, {"GenericSwarm", 416},
        {"QVBiplane", 400},         {"WQJet", 400},              {"BiplaneCurve", 24},   {"CustomRobot", 48},
    };
    Fixtures::ExpectFixedByRecords(cases);
    // These two records are looked up by number instead of by name. Only the first pair spells out
    // std::pair: that fixes the element type of the list, and the second can then be plain braces.
    for (const auto& [key, size] : {std::pair{0x2CA149A3u, 400u}, {0xF3BB3AE2u, 32u}})
    {
        // The assertion must come before the size check, which would otherwise read through a null
        // record. It also ends the test, so a missing first key leaves the second unchecked.
        const Schema::RecordType* record = Schema::FindEventParamsType(key);
        ASSERT_NE(record, nullptr) << std::hex << key;
        EXPECT_EQ(record->size, size);
    }
}

// Shared by the tests below wherever a model is needed. Its one customizer lies behind a pointer,
// so reading customizerUID 0x7 shows that Fix reached the model inside the record under test.
const json kModel = {{"modelPrototypeID", "0x40"}, {"renderCustomizers", {{{"customizerUID", "0x7"}}}}};

TEST_F(NPCRecords, GenericNPCFixesBothHeadersItsEntityPartAndItsVariant)
{
    // Several fields here are selectors that choose which sibling object is stored: SpawnType goes
    // with SpawnJump, LODType with LODCylinder, variantType with T_QX_BombEnemy. Inside the last,
    // fuseDurationType does the same for eFuseDuration_Enabled. Change a selector and its object
    // together.
    const json value = {
        {"base", {{"id", "0x900"}}},
        {"EntAsset", {{"base", {{"id", "0x900"}, {"baseType", "NPCGeneric"}}},
                      {"Pos", {{"x", 1}, {"y", 2}, {"z", 3}}},
                      {"modelInstance", kModel},
                      {"physicsData", {{"SoundsPhysics", {{"SoundHit", {{"sourceString", "thud"}}}}}}}}},
        {"ChrAssetID", "0x901"},
        {"NPCTemplate", "0x902"},
        {"WallNet", "0x903"},
        {"SpawnType", "SpawnJump"},
        {"SpawnJump", {{"ToMP", "0x904"}}},
        {"LODType", "eNPCLODType_LODCylinder"},
        {"LODCylinder", {{"Radius", 40}, {"HeightUp", 10}, {"HeightDown", 5}}},
        {"EventLinksNew", {{"EventLinksArray", {{{"srcEvent", {{"event", "Debug Text"}, {"params", {{"param0", "x"}}}}}}}}}},
        {"Team", {{"type", "TEAMS_QX"}, {"_TEAMS_QX", {{"data", "QX_TEAM_2"}}}}},
        {"variantType", "T_QX_BombEnemy"},
        {"T_QX_BombEnemy", {{"fuseDurationType", "eFuseDuration_Enabled"},
                            {"eFuseDuration_Enabled", {{"fuseDuration", 3}, {"redStateDuration", 1}}},
                            {"fuseDurationOverride", 1}}},
    };
    RecordBlob blob("NPCGeneric", value);
    ASSERT_TRUE(blob.Fix("NPCGeneric"));
    const auto& npc = blob.As<Sext::NPCGeneric>();
    // The JSON names a baseType only in the entity part's header. The outer header must come out
    // as 240 too, without being told.
    EXPECT_EQ(npc.base.baseType.get(), 240u);
    EXPECT_EQ(npc.EntAsset.base.baseType.get(), 240u);
    EXPECT_EQ(npc.EntAsset.modelInstance.renderCustomizers->customizerUID.Get(), 0x7u);
    EXPECT_STREQ(npc.EntAsset.physicsData.SoundsPhysics.SoundHit.sourceString.Get(), "thud");
    EXPECT_EQ(npc.ChrAssetID.Get(), 0x901u);
    EXPECT_EQ(npc.SpawnJump.ToMP.Get(), 0x904u);
    EXPECT_EQ(npc.LODCylinder.HeightDown.get(), 5.0f);
    EXPECT_EQ(npc.T_QX_BombEnemy.eFuseDuration_Enabled.fuseDuration.get(), 3.0f);
    // The record is 432 bytes long, so a variant starting at 404 has the last 28 bytes. Fields
    // added before it would move it and break this offset.
    EXPECT_EQ(blob.OffsetOf(&npc.T_QX_BombEnemy), 404u);
    EXPECT_EQ(npc.EventLinksNew.EventLinksArray.size(), 1u);

    json read = blob.Read("NPCGeneric");
    EXPECT_EQ(read["EntAsset"]["Pos"]["z"], 3.0);
    EXPECT_EQ(read["SpawnJump"]["ToMP"], "0x904");
    // SpawnType chose SpawnJump, so the reader must leave the other spawn variant out.
    EXPECT_FALSE(read.contains("SpawnPop"));

    // The NPC part under its any-type key, as event parameters.
    const json part = {{"EntAsset", {{"modelInstance", kModel}}}, {"LODType", 1}, {"LODCylinder", {{"Radius", 2}}}};
    // The event is given as a number, the same key that the first test looks up with size 400. The
    // part travels as the parameters of a timer's event link, so Fix has to follow the link, then
    // the parameters, then the model within them.
    RecordBlob sent("Timer", {{"EventLinksNew",
                               {{"EventLinksArray", {{{"dstEvent", {{"event", 0x2CA149A3u}, {"params", part}}}}}}}}});
    ASSERT_TRUE(sent.Fix("Timer"));
    // GetRaw gives an untyped address, so the cast is right only while the key above stands for
    // the NPC part's record.
    const auto* params = static_cast<const Sext::NPCAsset*>(
        sent.As<Sext::xTimerAsset>().EventLinksNew.EventLinksArray[0].dstEvent.v.GetRaw());
    EXPECT_EQ(params->EntAsset.modelInstance.renderCustomizers->customizerUID.Get(), 0x7u);
    EXPECT_EQ(params->LODCylinder.Radius.get(), 2.0f);
}

TEST_F(NPCRecords, CombatDataHoldsAttacksWithSpheresAndHitSpotsOf48Bytes)
{
    const json value = {
        {"HitPoints", 12},
        {"DamageMultipliers", {{{"SourceType", 2}, {"Multiplier", 0.5}}}},
        {"Attacks", {{{"Name", 123}, {"StartTime", 0.2}, {"EndTime", 0.4},
                      {"Spheres", {{{"BoneIndex", 7}, {"Radius", 0.75}}}}, {"Damage", 3},
                      {"RumbleEmitter", {{"RumbleEmitterID", "0x77"}, {"QXScreenShake", {{"MaxScreenShake", 1}}}}}},
                     {{"Name", {{"hash", "STRIKE"}}}, {"Damage", 1}}}},
        {"HitSpots", {{{"BoneIndex", 4}, {"Radius", 0.5}, {"Angle", 45}, {"Direction", {{"z", -1}}}},
                      {{"Animation", 99}, {"Profiles", 3}, {"BoneIndex", 9}, {"EndTime", 2}}}},
    };
    RecordBlob blob("NPC_Combat", value);
    ASSERT_TRUE(blob.Fix("NPC_Combat"));
    const auto& combat = blob.As<Sext::NPC_Combat>();
    ASSERT_EQ(combat.HitSpots.size(), 2u);
    // The distance between two neighbours is the array's stride. If the struct's size drifted from
    // 48, the second hit spot would be read from the wrong bytes.
    EXPECT_EQ(blob.OffsetOf(&combat.HitSpots[1]) - blob.OffsetOf(&combat.HitSpots[0]), 48u);
    EXPECT_EQ(combat.HitSpots[0].Direction.z.get(), -1.0f);
    EXPECT_EQ(combat.HitSpots[1].Profiles.get(), 3u);
    EXPECT_EQ(combat.Attacks[0].Spheres[0].Radius.get(), 0.75f);
    EXPECT_EQ(combat.Attacks[0].RumbleEmitter.RumbleEmitterID.Get(), 0x77u);
    EXPECT_EQ(blob.Read("NPC_Combat")["HitSpots"][1]["Animation"], 99);
    // An attack named by its animation state's name holds the name's hash;
    // the name must be text.
    EXPECT_EQ(combat.Attacks[0].Name.get(), 123u);
    // The first attack gives its name as the number 123 and keeps it unchanged; the second gives
    // text under "hash" and stores xStrHash of that text.
    EXPECT_EQ(combat.Attacks[1].Name.get(), xStrHash("STRIKE"));
    EXPECT_THROW(RecordBlob("NPC_Combat", {{"Attacks", {{{"Name", {{"hash", 5}}}}}}}), Tools::RecordError);
}

// A character's effects: scripted effects (kinds 0 and 1) keep their floats;
// only the card kind (2) holds immediate instances whose settings are relocated.
TEST_F(NPCRecords, CharacterEffectsFixImmediateInstancesOnlyForTheCardKind)
{
    // The first effect is a scripted loop and the second a card. Offsets of 1, 2 and 3 and a roll
    // of 0.5 are non-zero floats, so a relocation wrongly applied to the first effect would show
    // up as changed numbers.
    const json value = {
        {"ModelInstance", kModel},
        {"NPCFXs",
         {{{"kind", "eNPCFXTypeLoop"},
           {"FXScript", {{"AttachOffset", {{"x", 1}, {"y", 2}, {"z", 3}}}, {"AttachOrientation", {{"roll", 0.5}}},
                         {"FXSpawnID", "0x31"}}}},
          {{"kind", "eNPCFXTypeImmediateInstanceLoop"},
           {"ImmediateInstance", {{"Texture1", {{"immediatePrototypeID", "0x32"}}},
                                  {"Texture4", {{"immediatePrototypeID", "0x33"}}}}}}}},
        {"DefaultPerception", "0x34"},
        {"ExtraModels", {kModel}},
    };
    RecordBlob blob("CharacterAssets", value);
    ASSERT_TRUE(blob.Fix("CharacterAssets"));
    const auto& chr = blob.As<Sext::CharacterAssets>();
    EXPECT_EQ(chr.NPCFXs[0].FXScript.AttachOffset.z.get(), 3.0f);
    EXPECT_EQ(chr.NPCFXs[0].FXScript.AttachOrientation.roll.get(), 0.5f);
    EXPECT_EQ(chr.NPCFXs[0].FXScript.FXSpawnID.Get(), 0x31u);
    EXPECT_EQ(chr.NPCFXs[1].ImmediateInstance.Texture4.immediatePrototypeID.Get(), 0x33u);
    EXPECT_EQ(chr.ExtraModels[0].renderCustomizers->customizerUID.Get(), 0x7u);
    EXPECT_EQ(chr.DefaultPerception.Get(), 0x34u);
    // DefaultPerception sits directly behind the NPCFXs word at 188, which the damage test below
    // reads, so the two offsets must move together.
    EXPECT_EQ(blob.OffsetOf(&chr.DefaultPerception), 192u);
}

TEST_F(NPCRecords, TemplateAndPerceptionReadTheirFieldsWhereReadersLookForThem)
{
    RecordBlob tmpl("NPCTemplate", {{"ChrAssetID", "0x1"},
                                    {"BehaviorSet", "0x2"},
                                    {"flags", 5},
                                    {"IsBoss", true},
                                    {"HoverHeight", 3},
                                    {"MovementStyle", 2},
                                    {"RunData", {{"MaxSpeed", 9}}},
                                    {"Collectibles", {{{"Type", 1}, {"Spawner", "0x3"}}}}});
    ASSERT_TRUE(tmpl.Fix("NPCTemplate"));
    const auto& t = tmpl.As<Sext::NPCTemplate>();
    EXPECT_EQ(t.BehaviorSet.Get(), 2u);
    EXPECT_TRUE(t.IsBoss.get());
    EXPECT_EQ(t.RunData.MaxSpeed.get(), 9.0f);
    EXPECT_EQ(t.Collectibles[0].Spawner.Get(), 3u);

    // Two nodes with different shapes share one list. Reading Angle from the first and
    // HysteresisRatio from the second checks both the shape's own fields and a field that lies
    // outside the shape.
    RecordBlob perception(
        "NPC_Perception",
        {{"PerceptionTypes",
          {{{"Type", "eNPCPerception_TargetVisible"},
            {"MemoryTime", 2},
            {"PerceptionNodes",
             {{{"Shape", "AngularCylinder"}, {"AngularCylinder", {{"Radius", 20}, {"Angle", 90}}}, {"flags", 1}},
              {{"Shape", "Sphere"}, {"Sphere", {{"Radius", 5}}}, {"HysteresisRatio", 1.5}}}}}}}});
    ASSERT_TRUE(perception.Fix("NPC_Perception"));
    const auto& types = perception.As<Sext::NPCPerceptionAsset>().PerceptionTypes;
    ASSERT_EQ(types[0].PerceptionNodes.size(), 2u);
    EXPECT_EQ(types[0].PerceptionNodes[0].AngularCylinder.Angle.get(), 90.0f);
    EXPECT_EQ(types[0].PerceptionNodes[1].HysteresisRatio.get(), 1.5f);
}

TEST_F(NPCRecords, DamagedNPCRecordsAreRefusedAndLeftAsStored)
{
    using Fixtures::SetStoredWord;
    using Fixtures::StoredWord;
    // Each row holds a label, a type, the JSON of a good record, a change to its stored bytes and
    // the field the error must name. Offsets are byte positions. The first row raises the count at
    // 20 to 2 while one hit spot is stored. The others read a stored word to find where an array
    // begins and then damage a word inside its first element: with attacks, the word at 16 plus 16
    // is set to 100. Such numbers depend on the layout and must follow any change to it.
    const Fixtures::BlobDamage cases[] = {
        {"hit spots counted past the end", "NPC_Combat", {{"HitSpots", {json::object()}}},
         [](auto& b) { SetStoredWord(b, 20, 2); }, "HitSpots"},
        {"attack spheres past the end", "NPC_Combat", {{"Attacks", {{{"Spheres", {json::object()}}}}}},
         [](auto& b) { SetStoredWord(b, StoredWord(b, 16) + 16, 100); }, "Spheres"},
        {"perception nodes past the end", "NPC_Perception",
         {{"PerceptionTypes", {{{"PerceptionNodes", {json::object()}}}}}},
         [](auto& b) { SetStoredWord(b, StoredWord(b, 4) + 12, 0x7FFFFFF0); }, "PerceptionNodes"},
        {"card settings past the end", "CharacterAssets",
         {{"NPCFXs", {{{"kind", 2}, {"ImmediateInstance", {{"Texture2", {{"rendSettings", {json::object()}}}}}}}}}},
         [](auto& b) { SetStoredWord(b, StoredWord(b, 188) + 32 + 12, 0x7FFFFFF0); }, "rendSettings"},
    };
    Fixtures::ExpectRefusedUntouched(cases);
}

} // namespace NPCTest
