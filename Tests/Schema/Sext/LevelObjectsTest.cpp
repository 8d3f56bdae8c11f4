// Interaction points, interactive objects, effects, sound and interface records:
// every type fixes with its record, and the records with nested arrays, inline
// lists and effect data fix what lies inside them.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Effects.h"
#include "Schema/Sext/Interaction.h"
#include "Schema/Sext/InteractiveObjects.h"
#include "Schema/Sext/Interface.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace LevelObjectsTest {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Level object records are checked first by table, type name against record size, and then in
// detail where arrays, inline lists or models lie inside them. The detailed tests write JSON to a
// blob, fix it and read it through the struct. One test registers raw bytes with a LogicWorld
// instead, because it also needs the reports, and the last expects damaged blobs to be refused
// unchanged. SetUp fills the type table before each test.
class LevelObjectRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

TEST_F(LevelObjectRecords, EveryTypeOfTheFamiliesFixesWithItsRecord)
{
    // Sizes are in bytes and belong to the whole record, without the arrays and texts stored after
    // it. A field added to a struct has to be matched here.
    const Fixtures::TypeRecord cases[] = {
        // interaction points
        {"House", 112}, {"QvFloatingObjectGenerator", 304}, {"QvFloatingBridge", 224}, {"SwingVine", 160},
        {"WimblyRope", 112}, {"DragRope", 112}, {"InteractRopeTie", 72}, {"Lever", 448}, {"DogPack", 72},
        {"Ledge", 56}, {"LedgeGrab", 40}, {"WimblyDanglePoint", 80}, {"SkawkDanglePoint", 112},
        {"OdrowLedgeHoist", 64}, {"PushPull", 128}, {"Crawlspace", 128}, {"HouseFloat", 208}, {"StepUp", 112},
        {"Snifflist", 96}, {"HouseBalloonBounce", 176}, {"SkawkSpringboard", 160}, {"Pry", 128},
        {"TobbinLever", 288}, {"Crank", 528}, {"RopeCut", 128}, {"LedgeShimmy", 96}, {"BranchSwitch", 208},
        {"Slope", 96}, {"SinkingSurface", 112}, {"Water", 88}, {"Current", 48}, {"Whirlpool", 56}, {"Geyser", 288},
        {"QvQuestCard", 32},
        // interactive objects
        {"HitButton", 240}, {"Trampoline", 272}, {"PuckReflector", 160}, {"Spinner", 160}, {"Hammer", 192},
        {"RubberBand", 160}, {"Fountain", 160}, {"Tiki", 224}, {"BungeeBall", 160}, {"InflatablePlatform", 144},
        {"WaterWheel", 128}, {"HintSphere", 112}, {"Trap", 288}, {"Trip", 64}, {"Plant", 192}, {"PlantTrap", 240},
        {"CaveWorm", 192},
        // effects, lights and rumble
        {"Decal", 88}, {"ParticleSink", 56}, {"GradientCurve", 48}, {"LensFlareSpawnPt", 80}, {"ElectricPoint", 128},
        {"ElectricArc", 96}, {"FXParticleSystem", 496}, {"FXObjectSystem", 560}, {"FXSpawn", 128},
        {"FXInstance", 128}, {"Cloud", 128}, {"FXScreenWarp", 40}, {"Ribbon", 96}, {"Rumble", 64},
        {"Rumble_Box_Emitter", 64}, {"Rumble_Spherical_Emitter", 56}, {"ScreenFade", 40}, {"ShrapnelAssetDef", 32},
        {"light", 192}, {"Light_Effect_Flicker", 56}, {"Light_Effect_Strobe", 64},
        // sound and interface
        {"SoundCue", 32}, {"SoundsNamed", 32}, {"SoundFX", 56}, {"SoundFXMultiple", 32},
        {"SoundWiimoteSpeakerList", 24}, {"SoundMask", 24}, {"InteractiveMusic", 48}, {"ZoneMarker", 80},
        {"text_box", 152}, {"UI_Text", 224}, {"UI_User_String", 240}, {"UI_Image", 256}, {"UI_Model", 256},
        {"UI_Box", 800}, {"UI_Controller", 176}, {"ScaleformPlayer", 240}, {"UI_Motion", 56}, {"UI_Group", 56},
        {"HudQv", 496}, {"HudQX", 32}, {"GrumwickReticle", 32}, {"TikiScreen", 48}, {"BuyScreen", 32},
        {"LoadingScreen", 80}, {"UI_Flash_On_Screen_Text", 40}, {"UI_Hint_Box", 32}, {"InWorldIconWidget", 80},
        {"Subtitles", 24}, {"FMVReference", 32}, {"CinematicPlayer", 56},
    };
    Fixtures::ExpectFixedByRecords(cases);
}

// Puts one id, n, into each of the ten arrays, so the value read back tells which list it came
// from. n is written in decimal after 0x, so it keeps its value only up to 9: 10 would be read as
// 16.
json ImageListOf(int n)
{
    json list = json::object();
    for (const char* array : {"radarArrows", "radarIcons", "grayPlayerRings", "bluePlayerRings", "yellowPlayerRings",
                              "redPlayerRings", "grayObjectRings", "blueObjectRings", "yellowObjectRings",
                              "redObjectRings"})
        list[array] = {"0x" + std::to_string(n)};
    // The target is the same in every list and does not depend on n.
    list["target"] = "0x99";
    return list;
}

TEST_F(LevelObjectRecords, HudImageListsAreFixedUpToTheirCount)
{
    // With a count of 2, imageList0 and imageList1 are in use and imageList2 must not appear on
    // reading, although the record has room for four.
    RecordBlob two("HudQv", {{"count", 2}, {"imageList0", ImageListOf(1)}, {"imageList1", ImageListOf(2)}});
    ASSERT_TRUE(two.Fix("HudQv"));
    const auto& hud = two.As<Sext::HudQv>();
    // The array checked is the last one named in ImageListOf, in the last list in use, so a fix
    // that ends too early is noticed.
    EXPECT_EQ(hud.imageList[1].redObjectRings[0].Get(), 2u);
    EXPECT_EQ(hud.imageList[0].target.Get(), 0x99u);
    EXPECT_EQ(two.Read("HudQv")["imageList1"]["radarIcons"][0], "0x2");
    EXPECT_FALSE(two.Read("HudQv").contains("imageList2"));
}

// A count above the four lists the record holds would relocate past the
// record: the four are fixed, nothing past them, and the blob is reported once.
TEST_F(LevelObjectRecords, HudCountAboveFourFixesTheFourListsAndIsReported)
{
    json value = {{"count", 4}};
    for (int i = 0; i < 4; ++i)
        value["imageList" + std::to_string(i)] = ImageListOf(i + 1);
    // Write gives the plain stored bytes, which can still be changed before they are registered.
    std::vector<uint8_t> bytes = RecordBlob::Write("HudQv", value);
    // The words past the record, where a fifth list would lie, look like offsets.
    const size_t end = bytes.size();
    // The word at 32 is the count. It goes from the valid 4 to 7, which claims three lists more
    // than the record holds.
    Fixtures::SetStoredWord(bytes, 32, 7);
    // Adds 336 bytes, three lists of 112. Lists five to seven would take 496 to 832, which now
    // lies inside the blob, so a plain bounds check would not stop a fix that went by the count of
    // 7.
    bytes.resize(end + 112 * 3, 0);
    for (size_t at = end; at < bytes.size(); at += 8)
        Fixtures::SetStoredWord(bytes, at + 4, 16);
    // Copied before registration, so it keeps the stored values. It starts at 496, the end of the
    // record, and so covers the id arrays stored there as well as the added bytes.
    const std::vector<uint8_t> past(bytes.begin() + 496, bytes.end());

    Fixtures::LogicWorld world;
    World::EntityHandleBase* handle = nullptr;
    // Registration must succeed: a count that is too high is reported, but it does not cause the
    // blob to be refused.
    ASSERT_TRUE(world.TryRegisterBytes(0x700, xStrHash("HudQv"), bytes, handle)) << world.reports;
    const auto* hud = static_cast<const Sext::HudQv*>(handle->BlobData());
    // ImageListOf got i + 1, so list 0 holds 1 and list 3 holds 4; an array relocated to the wrong
    // list would give another number.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(hud->imageList[i].yellowObjectRings[0].Get(), i + 1) << "list " << i;
    const auto* data = static_cast<const uint8_t*>(handle->BlobData());
    EXPECT_EQ(0, std::memcmp(data + 496, past.data(), past.size())) << "nothing past the record is touched";
    EXPECT_NE(world.reports.find("0x0000000000000700 of type HudQv: 'count'"), std::string::npos) << world.reports;
    // The first and last occurrence of the name are the same only if it occurs once. The line
    // above covers the case of no occurrence, in which both searches would also agree.
    EXPECT_EQ(world.reports.find("HudQv"), world.reports.rfind("HudQv")) << "one report: " << world.reports;
}

TEST_F(LevelObjectRecords, NestedArraysOfHintsQuestCardsAndShrapnelAreFixed)
{
    // Levels hold hints and hints hold sounds, so three arrays are nested. The levels differ in
    // shape, two sounds in the first and one with an index path in the second, so the second level
    // has to be fixed from its own offsets.
    RecordBlob hint("HintSphere",
                    {{"HintType", 0},
                     {"Sphere", {{"Radius", 4}}},
                     {"HintLevel",
                      {{{"Repeat", -1},
                        {"Delay", 2.5},
                        {"Hints",
                         {{{"Player", 2},
                           {"Sounds", {{{"sourceString", "hint_a"}}, {{"sourceString", "hint_b"}, {"Delay", 0.25}}}}}}}},
                       {{"Hints", {{{"Sounds", {{{"sourceString", "hint_c"}, {"indices", {{"entries", {4}}}}}}}}}}}}}});
    ASSERT_TRUE(hint.Fix("HintSphere"));
    const auto& levels = hint.As<Sext::zHintSphereAsset>().HintLevels;
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].Repeat.get(), -1);
    EXPECT_EQ(levels[0].Delay.get(), 2.5f);
    EXPECT_EQ(levels[0].Hints[0].Player.get(), 2);
    // The JSON keeps sourceString and Delay side by side, while the struct puts the text under
    // Source. Index 1 also checks the step from one sound to the next.
    EXPECT_STREQ(levels[0].Hints[0].Sounds[1].Source.sourceString.Get(), "hint_b");
    EXPECT_EQ(levels[0].Hints[0].Sounds[1].Delay.get(), 0.25f);
    EXPECT_EQ(levels[1].Hints[0].Sounds[0].Source.indices->Entries()[0].get(), 4);

    RecordBlob card("QvQuestCard", {{"QuestCard", {{{"entries", {nullptr, nullptr}}}}}});
    ASSERT_TRUE(card.Fix("QvQuestCard"));
    const auto& entries = card.As<Sext::zQvQuestCardAsset>().QuestCards[0].entries;
    ASSERT_EQ(entries.size(), 2u);
    // A null entry is stored as offset 0 and relocated like any other, so it ends up at the start
    // of the blob and not as a null pointer.
    EXPECT_EQ(entries[1].GetRaw(), card.data) << "each entry relocated: offset 0 is the blob's start";

    // A fragment has one sound of its own and others inside its physics data. Both lie in an array
    // element, so the fix has to go down through the physics structure too.
    RecordBlob shrapnel("ShrapnelAssetDef",
                        {{"fragList", {{{"PhysicsData", {{"mass", 3}, {"SoundsPhysics", {{"SoundRoll", {{"sourceString", "roll"}}}}}}},
                                        {"Sound", {{"sourceString", "clink"}}}}}}});
    ASSERT_TRUE(shrapnel.Fix("ShrapnelAssetDef"));
    const auto& frag = shrapnel.As<Sext::ShrapnelAssetDef>().fragList[0];
    EXPECT_STREQ(frag.Sound.sourceString.Get(), "clink");
    EXPECT_STREQ(frag.PhysicsData.SoundsPhysics.SoundRoll.sourceString.Get(), "roll");
}

TEST_F(LevelObjectRecords, LeverAndBoxFixTheirModelsAndCards)
{
    const json model = {{"modelPrototypeID", "0x40"}, {"renderCustomizers", {{{"customizerUID", "0x7"}}}}};
    // The same model value is used twice, and the check is made on barModel, so fixing
    // modelInstance alone is not enough.
    RecordBlob lever("Lever", {{"modelInstance", model},
                               {"barModel", model},
                               {"SoundTilt", {{"sourceString", "creak"}}},
                               {"launches", {"0x1", "0x2"}},
                               {"EventLinksNew", {{"EventLinksArray", {json::object()}}}}});
    ASSERT_TRUE(lever.Fix("Lever"));
    const auto& l = lever.As<Sext::zLeverAsset>();
    EXPECT_EQ(l.barModel.renderCustomizers->customizerUID.Get(), 7u);
    EXPECT_STREQ(l.SoundTilt.sourceString.Get(), "creak");
    EXPECT_EQ(l.launches[1].Get(), 2u);

    RecordBlob box("UI_Box", {{"center", {{"ImmediateData", {{"rendSettings", {{{"rendParams", json::array()}}}}}}}},
                              {"forceAlphaWrite", true}});
    ASSERT_TRUE(box.Fix("UI_Box"));
    const auto& b = box.As<Sext::UI_Box>();
    // rendCount is not in the JSON. It comes from the length of rendSettings, one element, whose
    // own rendParams array is empty.
    EXPECT_EQ(b.center.ImmediateData.rendCount.get(), 1u);
    EXPECT_NE(b.center.ImmediateData.rendSettings.Get(), nullptr);
    EXPECT_TRUE(b.forceAlphaWrite.get());
}

TEST_F(LevelObjectRecords, DamagedLevelObjectsAreRefusedAndLeftAsStored)
{
    using Fixtures::SetStoredWord;
    using Fixtures::StoredWord;
    // The first case follows two stored offsets by hand: the word at 96 leads to the first level,
    // the word 12 bytes into that to its first hint, and the word 4 bytes into the hint becomes
    // 1000. The damage therefore sits in the innermost array, and the refusal has to leave the
    // outer levels unrelocated as well.
    const Fixtures::BlobDamage cases[] = {
        {"hint sounds past the end", "HintSphere",
         {{"HintLevel", {{{"Hints", {{{"Sounds", {{{"sourceString", "a"}}}}}}}}}}},
         [](auto& b) { SetStoredWord(b, StoredWord(b, StoredWord(b, 96) + 12) + 4, 1000); }, "Sounds"},
        {"quest card entries past the end", "QvQuestCard", {{"QuestCard", {{{"entries", {nullptr}}}}}},
         [](auto& b) { SetStoredWord(b, StoredWord(b, 20) + 8, 1000); }, "entries"},
        {"keyframes past the end", "InflatablePlatform",
         {{"Control", 1}, {"KeyframeControlType", {{"ScaleSequence", {json::object()}}}}},
         [](auto& b) { SetStoredWord(b, 108, 0x10000000); }, "ScaleSequence"},
        {"ledge points past the end", "Ledge", {{"LedgeType", 0}, {"Line", {{"Points", {json::object()}}}}},
         [](auto& b) { SetStoredWord(b, 28, 0x7FFFFFF0); }, "Points"},
    };
    // The last string of each case names the array the report should point to, so a refusal for
    // some other reason does not count.
    Fixtures::ExpectRefusedUntouched(cases);
}

} // namespace LevelObjectsTest
