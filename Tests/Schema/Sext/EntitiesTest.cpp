// Entity records and the objects built like them: the entity part as a base and
// under its own key, the platform's motion kinds, the destructible's damage
// states, breakaway platforms, POW volumes and launchers.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Breakables.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Launchers.h"
#include "Schema/Sext/Logic.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Entity records and their relatives are written from JSON, fixed and read through their structs.
// A shared model and physics value, with one helper that checks them, shows that the entity part
// is fixed alike as the base of a platform, player or bomb and as loose event parameters. Other
// tests follow selectors into motion kinds, break stages and volumes, and arrays into their
// elements. SetUp fills the type table before each test, as the lookups by name need it.
class EntityRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

// Every type of the entity, object, animation and camera families is fixed by
// its record; the two types without a fix still have a record for the tools.
TEST_F(EntityRecords, EveryTypeOfTheFamiliesFixesWithItsRecord)
{
    struct Case
    {
        const char* type;
        size_t size;
        // False means the table row must have no fix although a record exists, as for
        // PlayerTemplate and BadgePoint.
        bool fixed;
    } const cases[] = {
        {"PlayerOG", 320, true},        {"Platform", 352, true},          {"SimpleObjectOG", 288, true},
        {"BSP", 272, true},             {"ExplosiveObject", 304, true},   {"Springboard", 80, true},
        {"Catapult", 56, true},         {"Destructible", 80, true},       {"SurfaceGamePlay", 168, true},
        {"AnimList", 8, true},          {"AnimationSet", 12, true},       {"AnimPackage", 24, true},
        {"ProjectileAsset", 320, true}, {"ProjectileSpawner", 80, true},  {"ExplosiveProperties", 64, true},
        {"RandomModelList", 32, true},  {"POWObject", 120, true},         {"POWGroup", 160, true},
        {"BreakawayPlatform", 288, true}, {"FloatingCollectible", 176, true},
        {"FloatingCollectibleSpawner", 208, true}, {"CollectibleSpawner", 64, true},
        {"FloatingCollectibleGroup", 24, true}, {"LaserAsset", 16, true}, {"LaserTurret", 256, true},
        {"Camera", 144, true},          {"CameraD", 144, true},           {"MG2PCamera", 48, true},
        {"CurveCamera", 120, true},     {"Camera_Tweak", 80, true},       {"CamTweakCurve", 48, true},
        {"transition_time", 80, true},  {"binary_poi", 96, true},         {"Flythrough", 48, true},
        {"PlayerTemplate", 80, false},  {"BadgePoint", 20, false},
    };
    for (const Case& c : cases)
    {
        // A negative index means the name is unknown. The test stops here, because the next line
        // indexes the table with it.
        const int tid = Util::RTTID_FindName(c.type);
        ASSERT_GE(tid, 0) << c.type;
        const Util::RTTID_Data& row = Util::g_rttidDataTable[tid];
        // The record is found by the row's key and not through fixCB, so types without a fix can
        // be checked for size as well.
        const Schema::RecordType* record = Schema::FindRecordType(row.wmlType);
        ASSERT_NE(record, nullptr) << c.type << " has no record";
        EXPECT_EQ(record->size, c.size) << c.type;
        // Pointers are compared, so the row must refer to the very record found by key; another
        // record of equal size would fail. For an unfixed type the row must hold null.
        EXPECT_EQ(row.fixCB, c.fixed ? record : nullptr) << c.type;
    }
}

// A model placement with a customizer and a parameter, and three sounds.
const json kEntityModel = {{"modelPrototypeID", "0x40"},
                     {"instanceParams", {{{"key", 1}, {"words", {10, 20}}}}},
                     {"renderCustomizers", {{{"instanceParamKey", 5}, {"customizerUID", "0x7"}}}}};
// Only SoundScrape has an index path. One value thus covers both cases of indices: a relocated
// path and a stored 0 that stays null.
const json kEntityPhysics = {{"mass", 2.5},
                       {"SoundsPhysics",
                        {{"SoundHit", {{"sourceString", "hit"}}},
                         {"SoundScrape", {{"sourceString", "scrape"}, {"indices", {{"entries", {3, 4}}}}}},
                         {"SoundRoll", {{"sourceString", "roll"}}}}}};

// Takes the entity base by reference, so records that derive from it can be passed directly. The
// expected values are those of kEntityModel and kEntityPhysics and have to change with them.
// typeIndex is a parameter because the header differs by record: 86 for the platform, 85 for the
// player, 0 for event parameters.
void ExpectEntityPartFixed(const Sext::xEntAsset& ent, uint32_t typeIndex)
{
    EXPECT_EQ(ent.base.baseType.get(), typeIndex);
    EXPECT_EQ(ent.modelInstance.modelPrototypeID.Get(), 0x40u);
    EXPECT_EQ(ent.modelInstance.renderCustomizers->customizerUID.Get(), 0x7u);
    // Key 1 has a low byte of 1, so the entry holds two words, 10 and 20, and index 1 gives 20.
    EXPECT_EQ(ent.modelInstance.instanceParams->Words()[1].get(), 20u);
    EXPECT_EQ(ent.physicsData.mass.get(), 2.5f);
    EXPECT_STREQ(ent.physicsData.SoundsPhysics.SoundHit.sourceString.Get(), "hit");
    EXPECT_EQ(ent.physicsData.SoundsPhysics.SoundScrape.indices->Entries()[1].get(), 4);
    EXPECT_EQ(ent.physicsData.SoundsPhysics.SoundRoll.indices.Get(), nullptr) << "indices left at 0";
}

TEST_F(EntityRecords, PlatformFixesItsEntityPartAndLinksAndReadsItsMotionByKind)
{
    // The entity's members stand at the top level beside the platform's own, because the entity
    // part is a base class here and not a named member.
    const json value = {{"base", {{"id", "0x10"}}},
                        {"Pos", {{"x", 1}, {"y", 2}, {"z", 3}}},
                        {"modelInstance", kEntityModel},
                        {"physicsData", kEntityPhysics},
                        {"EventLinksNew", {{"EventLinksArray", {{{"srcEvent", {{"event", "Debug Text"},
                                                                              {"params", {{"param0", "on"}}}}}}}}}},
                        {"type", "Mech"},
                        {"Mech", {{"MotionFlags", 0x80}, {"MechType", 3}, {"SlideDistance", 4}, {"ScaleDuration", 9}}},
                        {"Destructible", "0x99"}};
    RecordBlob blob("Platform", value);
    ASSERT_TRUE(blob.Fix("Platform"));
    auto& platform = blob.As<Sext::xPlatformAsset>();
    ExpectEntityPartFixed(platform, 86);
    EXPECT_EQ(platform.Pos.z.get(), 3.0f);
    // The event's parameters are reached through an untyped pointer, so the cast has to suit the
    // event named in the JSON: Debug Text carries one string, param0.
    EXPECT_STREQ(reinterpret_cast<const Sext::EventActionOneString*>(
                     platform.EventLinksNew.EventLinksArray[0].srcEvent.v.GetRaw())->param0.Get(),
                 "on");
    EXPECT_EQ(platform.Motion.Type(), Sext::xEntMotionAsset::Kind::Mech);
    EXPECT_EQ(platform.Motion.Mech.MotionFlags.get(), 0x80u);
    EXPECT_EQ(platform.Motion.Mech.ScaleDuration.get(), 9.0f);
    // The sum separates two facts: 256 is also the size of the entity record alone, and 60 is the
    // place of the field after that point.
    EXPECT_EQ(blob.OffsetOf(&platform.Motion.Mech.ScaleDuration), 256u + 60u);
    EXPECT_EQ(platform.Destructible.Get(), 0x99u);

    const json read = Tools::ReadRecord(RecordBlob::Type("Platform"), blob.data);
    EXPECT_EQ(read["type"], "Mech");
    // The input was the integer 4 and the record yields a floating-point value; the JSON library
    // compares the two by value, so they are equal.
    EXPECT_EQ(read["Mech"]["SlideDistance"], 4.0);
    EXPECT_FALSE(read.contains("Spline")) << "only the kind's variant is read";
    EXPECT_EQ(read["base"]["baseType"], "Platform");

    // Each kind is stored in the same 64 bytes after the shared ones.
    RecordBlob teeter("Platform", {{"type", "Teeter"}, {"Teeter", {{"MaxTilt", {{"Degrees", 30}}}, {"TiltBack", true}}}});
    // MaxTilt is a structure of its own inside the Teeter variant, which makes this a check of a
    // nested value as well as of a second motion kind.
    ASSERT_TRUE(teeter.Fix("Platform"));
    EXPECT_EQ(teeter.As<Sext::xPlatformAsset>().Motion.Teeter.MaxTilt.Degrees.get(), 30.0f);
    // An object for a kind that type does not select is an error even when it is empty. Otherwise
    // the writer would have to drop it silently.
    EXPECT_THROW(RecordBlob("Platform", {{"type", "Mech"}, {"Spline", json::object()}}), Tools::RecordError);
}

// The any-type fix of the key xEntAsset: its header, the model placement at 80
// and the physics data at 152 of a record sent as event parameters.
TEST_F(EntityRecords, EntityPartUnderItsOwnKeyIsFixedWhereItIsSent)
{
    // The entity part is looked up by a numeric key, and the name check below confirms which
    // record that key belongs to.
    const Schema::RecordType* entity = Schema::FindRecordType(0xE2614389u);
    ASSERT_NE(entity, nullptr);
    EXPECT_STREQ(entity->name, "xEntAsset");
    EXPECT_EQ(entity->size, 256u);

    const json params = {{"modelInstance", kEntityModel}, {"physicsData", kEntityPhysics}};
    // The timer is just a carrier. Its link names the entity key as the destination event, so the
    // entity's bytes lie elsewhere in the blob and are reached through dstEvent.
    RecordBlob blob("Timer", {{"EventLinksNew",
                              {{"EventLinksArray", {{{"dstEvent", {{"event", 0xE2614389u}, {"params", params}}}}}}}}});
    ASSERT_TRUE(blob.Fix("Timer"));
    const auto& link = blob.As<Sext::xTimerAsset>().EventLinksNew.EventLinksArray[0];
    const auto* ent = static_cast<const Sext::xEntAsset*>(link.dstEvent.v.GetRaw());
    // The offset is measured from the start of the blob, so this checks where the writer put the
    // parameters and not where the blob happens to lie in memory.
    EXPECT_EQ(blob.OffsetOf(ent) % 16, 0u) << "placed 16-byte aligned";
    ExpectEntityPartFixed(*ent, 0); // its key names no type
}

TEST_F(EntityRecords, PlayerAndSimpleObjectRecordsFollowTheEntityPartAt248)
{
    // The selector value TEAMS_QX goes with the JSON key _TEAMS_QX, which has a leading underscore
    // that the struct member lacks. The data value is given by enumerator name and stored as its
    // number.
    RecordBlob player("Player", {{"modelInstance", kEntityModel},
                                 {"physicsData", kEntityPhysics},
                                 {"ChrAsset", "0x77"},
                                 {"Team", {{"type", "TEAMS_QX"}, {"_TEAMS_QX", {{"data", "QX_TEAM_2"}}}}},
                                 {"EventLinksNew", {{"EventLinksArray", {json::object()}}}}});
    ASSERT_TRUE(player.Fix("Player"));
    auto& p = player.As<Sext::xEntPlayerAsset>();
    ExpectEntityPartFixed(p, 85);
    // 248 is below the 256 bytes of the entity record alone, so the player's first own field lies
    // within that size. Code that assumes derived fields start at 256 would read the wrong place.
    EXPECT_EQ(player.OffsetOf(&p.ChrAsset), 248u);
    EXPECT_EQ(p.ChrAsset.Get(), 0x77u);
    EXPECT_EQ(p.Team.u.TEAMS_QX.data.get(), Sext::Teams_QX::QX_TEAM_2);
    EXPECT_EQ(p.EventLinksNew.EventLinksArray.size(), 1u);

    RecordBlob bomb("ExplosiveObject", {{"modelInstance", kEntityModel},
                                        {"physicsData", kEntityPhysics},
                                        {"Collision", 2},
                                        {"ExplosiveProperties", "0x55"},
                                        {"EventLinksNew", {{"EventLinksArray", {json::object(), json::object()}}}}});
    ASSERT_TRUE(bomb.Fix("ExplosiveObject"));
    auto& b = bomb.As<Sext::ExplosiveObject>();
    ExpectEntityPartFixed(b, 119);
    EXPECT_EQ(b.Collision.get(), 2u);
    // Two empty links were written, so a size of 2 shows that links count even when nothing in
    // them is set.
    EXPECT_EQ(b.EventLinksNew.EventLinksArray.size(), 2u);
    // The field follows the embedded event links, so a change in the size of what stands before it
    // would move it away from 288.
    EXPECT_EQ(bomb.OffsetOf(&b.ExplosiveProperties), 288u);
    EXPECT_EQ(b.ExplosiveProperties.Get(), 0x55u);
}

TEST_F(EntityRecords, DestructibleStatesFixTheirThreeSounds)
{
    // Only hitSound has an index path, so the three sounds differ in text and in whether indices
    // is set; mixing them up would show.
    const json state = {{"percent", 50},
                        {"model", "0x3"},
                        {"idleSound", {{"sourceString", "idle"}}},
                        {"hitSound", {{"sourceString", "hit"}, {"indices", {{"entries", {7}}}}}},
                        {"switchSound", {{"sourceString", "switch"}}}};
    // The first state is empty and the full one comes second. Finding the texts at index 1 proves
    // that the fix steps by the right element size and does not stop after the first state.
    RecordBlob blob("Destructible", {{"HitPoints", 10},
                                     {"HitFilter", {{"CommonFilters", 6}, {"type", "QXFilters"}, {"_QXFilters", {{"data", 8}}}}},
                                     {"States", {json::object(), state}},
                                     {"SoundIdle", {{"sourceString", "loop"}}}});
    ASSERT_TRUE(blob.Fix("Destructible"));
    auto& d = blob.As<Sext::DestructibleAsset>();
    EXPECT_EQ(d.base.baseType.get(), 64u);
    EXPECT_EQ(d.HitFilter.type.get(), Sext::eGameType::QXFilters);
    EXPECT_EQ(d.HitFilter.u.QXFilters.data.get(), 8u);
    ASSERT_EQ(d.States.size(), 2u);
    // sourceString is relocated even when 0, so a missing text points at the first byte of the
    // blob and not at null. A null test therefore cannot tell whether a sound was named.
    EXPECT_EQ(d.States[0].idleSound.sourceString.Get(), blob.data) << "a stored 0 becomes the base";
    EXPECT_STREQ(d.States[1].idleSound.sourceString.Get(), "idle");
    EXPECT_EQ(d.States[1].hitSound.indices->Entries()[0].get(), 7);
    EXPECT_STREQ(d.States[1].switchSound.sourceString.Get(), "switch");
    EXPECT_STREQ(d.SoundIdle.sourceString.Get(), "loop");
}

TEST_F(EntityRecords, BreakawayPlatformReadsEachStageByItsSelector)
{
    // Selectors are nested here: AnimationType picks Programmatic, and inside it WarningType,
    // BreakType and AppearType each pick their own object.
    const json value = {{"ModelInstance", kEntityModel},
                        {"MotionType", "MovePointMotion"},
                        {"MovePointMotion", {{"FirstMovePoint", "0x21"}, {"Speed", 2}, {"Flags", 4}}},
                        {"AnimationType", "Programmatic"},
                        {"Programmatic",
                         {{"WarningType", "Flash"},
                          {"Flash", {{"Frequency", 5}, {"Duration", 1}}},
                          {"BreakType", "Rotate"},
                          {"Rotate", {{"Axis", 2}, {"Angle", 90}}},
                          {"AppearType", "TranslateBack"},
                          {"TranslateBack", {{"Distance", 3}}}}},
                        {"SoundBreak", {{"sourceString", "crack"}}},
                        {"ForceUpdateDistanceValue", 40}};
    RecordBlob blob("BreakawayPlatform", value);
    ASSERT_TRUE(blob.Fix("BreakawayPlatform"));
    auto& b = blob.As<Sext::zBreakawayPlatformAsset>();
    EXPECT_EQ(b.base.baseType.get(), 110u);
    EXPECT_EQ(b.ModelInstance.renderCustomizers->customizerUID.Get(), 0x7u);
    EXPECT_EQ(b.MovePointMotion.FirstMovePoint.Get(), 0x21u);
    // The three stages have separate places, 192 for the warning field, 212 for the break field
    // and 224 for the appear field. They can therefore be set together, unlike variants of one
    // selector.
    EXPECT_EQ(blob.OffsetOf(&b.Programmatic.Flash.Frequency), 192u);
    EXPECT_EQ(b.Programmatic.Flash.Frequency.get(), 5.0f);
    EXPECT_EQ(blob.OffsetOf(&b.Programmatic.Rotate.Angle), 212u);
    EXPECT_EQ(b.Programmatic.Rotate.Angle.get(), 90.0f);
    EXPECT_EQ(blob.OffsetOf(&b.Programmatic.TranslateBack.Distance), 224u);
    EXPECT_STREQ(b.SoundBreak.sourceString.Get(), "crack");
    // SoundWarning was left out of the JSON, so its stored 0 is relocated to the start of the
    // blob.
    EXPECT_EQ(b.SoundWarning.sourceString.Get(), blob.data);

    const json read = Tools::ReadRecord(RecordBlob::Type("BreakawayPlatform"), blob.data);
    EXPECT_EQ(read["Programmatic"]["BreakType"], "Rotate");
    // Shake and, one level up, Animated were not selected, so the reader has to apply the
    // selectors at both levels.
    EXPECT_FALSE(read["Programmatic"].contains("Shake"));
    EXPECT_FALSE(read.contains("Animated"));
}

TEST_F(EntityRecords, POWGroupVolumeFollowsItsVolumeType)
{
    // The triggers are written beside the volume and are an array of their own, so they have to be
    // fixed whichever volume is selected.
    RecordBlob sphere("POWGroup", {{"NumObj", 12},
                                   {"VolumeType", "Sphere"},
                                   {"Sphere", {{"Center", {{"y", 2}}}, {"Radius", 3}}},
                                   {"triggers", {"0x1", "0x2"}}});
    ASSERT_TRUE(sphere.Fix("POWGroup"));
    auto& group = sphere.As<Sext::zPOWGroupAsset>();
    EXPECT_EQ(group.Sphere.Radius.get(), 3.0f);
    EXPECT_EQ(group.triggers[1].Get(), 2u);

    // NumZ is the single Box value given. Its place, 152, is checked along with the value, so a
    // shifted Box layout cannot pass unnoticed.
    RecordBlob box("POWGroup", {{"VolumeType", "Box"}, {"Box", {{"NumZ", 4}}}});
    ASSERT_TRUE(box.Fix("POWGroup"));
    EXPECT_EQ(box.OffsetOf(&box.As<Sext::zPOWGroupAsset>().Box.NumZ), 152u);
    EXPECT_EQ(box.As<Sext::zPOWGroupAsset>().Box.NumZ.get(), 4);
}

TEST_F(EntityRecords, LaunchersAndModelListsFixTheirLinksAndModels)
{
    RecordBlob springboard("Springboard", {{"Angle", 45}, {"EventLinksNew", {{"EventLinksArray", {json::object()}}}}});
    ASSERT_TRUE(springboard.Fix("Springboard"));
    EXPECT_EQ(springboard.As<Sext::Springboard>().base.baseType.get(), 250u);
    EXPECT_EQ(springboard.As<Sext::Springboard>().EventLinksNew.EventLinksArray.size(), 1u);

    RecordBlob catapult("Catapult", {{"DrivenBy", "0x8"}, {"ThrowTime", 1.5}});
    ASSERT_TRUE(catapult.Fix("Catapult"));
    EXPECT_EQ(catapult.As<Sext::Catapult>().base.baseType.get(), 254u);
    EXPECT_EQ(catapult.As<Sext::Catapult>().ThrowTime.get(), 1.5f);

    // The second element has a weight but no model. Its weight of 1 shows the right element size,
    // and the missing model must not make the fix fail.
    RecordBlob models("RandomModelList", {{"ModelList", {{{"Model", kEntityModel}, {"Weight", 2}}, {{"Weight", 1}}}}});
    ASSERT_TRUE(models.Fix("RandomModelList"));
    const auto& list = models.As<Sext::zRandomModelListAsset>().ModelList;
    ASSERT_EQ(list.size(), 2u);
    // The customizer is two steps away: the list's offset leads to the element, and the model
    // inside it has another offset of its own.
    EXPECT_EQ(list[0].Model.renderCustomizers->customizerUID.Get(), 0x7u);
    EXPECT_EQ(list[1].Weight.get(), 1.0f);
}

} // namespace
