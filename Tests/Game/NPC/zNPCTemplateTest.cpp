// NPC types and templates: the registry's rows; the create functions of the
// NPC and group records hand the manager their record sizes; the record's
// preparation (entity id, links, type, model); the run-time template from its
// stored template, combat record and counter pattern (written by the tools):
// movement, head tracking and jaw, the attack table with at most six spheres
// an attack, hit spots and multipliers, at most four counters, an empty
// pattern for a uid that names none, and the collectible spawners.
#include "Game/NPC/zNPCTemplate.h"

#include "Core/x/xCounter.h"
#include "Game/Combat/zCombat.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCGroup.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCType.h"
#include "Schema/Sext/NPC.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/NPCManagerScope.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zNPCTemplateTest {

using json = nlohmann::json;

// Every record in these tests gets its own uid, since they share one world and refer to each other
// by uid. The counter pattern test relies on 0xC1000000000000EE being absent from this list.
constexpr uint64_t kTemplate = 0xC100000000000001ull;
constexpr uint64_t kCombat = 0xC100000000000002ull;
constexpr uint64_t kPattern = 0xC100000000000003ull;
constexpr uint64_t kSpawnerA = 0xC100000000000004ull;
constexpr uint64_t kSpawnerB = 0xC100000000000005ull;
constexpr float kPi = 3.1415927f;

// GoogleTest builds a new fixture for each test, so no record survives from one test to the next.
// A test registers its records first, then runs Setup on the stored template, because the
// references in it are looked up by uid.
class zNPCTemplateTest : public ::testing::Test
{
protected:
    // A record without a header of its own, written by the tools.
    void Record(uint64_t uid, const char* type, const json& record)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so a misspelt type name
        // is reported here and the test body still runs on.
        const Schema::RecordType* recordType = Schema::FindRecordType(type);
        ASSERT_NE(recordType, nullptr) << type;
        world.RegisterBytes(uid, recordType->key, Tools::WriteRecord(*recordType, record));
    }
    // The cast is unchecked and relies on 237 being the type number that Record registers an
    // NPCTemplate under. Repeated calls give the same pointer while the record stays registered,
    // which lets a test compare it with templateAsset.
    const Sext::NPCTemplate* StoredTemplate()
    {
        return static_cast<const Sext::NPCTemplate*>(World::GetEntityManager()->FindAssetOfType(kTemplate, 237));
    }

    // The world outlives the templates that a test body declares. That order matters because
    // templateAsset is the very pointer given to Setup, not a copy of the record.
    Fixtures::LogicWorld world;
};

// The y offset repeats the bone index, so a check on one slot also shows which sphere landed
// there: bone 4 must arrive with y = 4.
json Sphere(int bone, float radius)
{
    return {{"BoneIndex", bone}, {"Offset", {{"x", 0.5}, {"y", float(bone)}}}, {"Radius", radius}};
}

TEST_F(zNPCTemplateTest, MovementHeadTrackingAndJawComeFromTheStoredTemplate)
{
    // Neighbouring values differ throughout, so two swapped fields cannot cancel out. The angles
    // are in degrees here and in radians after Setup.
    Record(kTemplate, "NPCTemplate",
           {{"HoverHeight", 1.5},
            {"MoseyData", {{"MaxSpeed", 1}, {"MaxAcceleration", 2}, {"TurningRadius", 3}, {"TurnSpring", 4}}},
            {"ChargeData", {{"MaxSpeed", 9}, {"MaxAcceleration", 10}, {"TurningRadius", 11}, {"TurnSpring", 12}}},
            {"EnableHeadTracking", true},
            {"FirstHeadBone", 3},
            {"LastHeadBone", 5},
            {"FacingDirBone", 4},
            {"MinPitch", 30},
            {"MaxPitch", 60},
            {"MinYaw", 45},
            {"MaxYaw", 90},
            {"StopTrackDistance", 12},
            {"EnableJawFlapping", true},
            {"FirstBone", 7},
            {"LastBone", 8}});
    zNPCTemplate t;
    t.Setup(StoredTemplate());
    EXPECT_EQ(t.templateAsset, StoredTemplate());
    EXPECT_FLOAT_EQ(t.hoverHeight, 1.5f);
    // Each stored movement block has a fixed slot in moveData: MoseyData goes to 0 and ChargeData
    // to 6.
    const zNPCTemplate::MoveData& mosey = t.moveData[0];
    const zNPCTemplate::MoveData& charge = t.moveData[6];
    EXPECT_EQ((std::vector<float>{mosey.maxSpeed, mosey.maxAcceleration, mosey.turningRadius, mosey.turnSpring}),
              (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<float>{charge.maxSpeed, charge.maxAcceleration, charge.turningRadius, charge.turnSpring}),
              (std::vector<float>{9, 10, 11, 12}));
    EXPECT_EQ(t.moveData[7].maxSpeed, -1.0f) << "the custom slot waits for behaviour";

    const zNPCHeadTrackParams& head = t.headTrackParams;
    EXPECT_EQ((std::vector<int>{head.firstBone, head.lastBone, head.facingDirBone}), (std::vector<int>{3, 5, 4}));
    // The lower limits change sign as well as unit: 45 degrees is 0.785 radians and is kept as
    // -0.785, while MaxYaw 90 becomes +1.571. MinPitch 30 and MaxPitch 60 follow the same pattern.
    EXPECT_FLOAT_EQ(head.minYaw, -kPi / 4) << "MinYaw 45 is stored as a magnitude";
    EXPECT_FLOAT_EQ(head.maxYaw, kPi / 2);
    EXPECT_FLOAT_EQ(head.minPitch, -kPi / 6);
    EXPECT_FLOAT_EQ(head.maxPitch, kPi / 3);
    EXPECT_FLOAT_EQ(head.stopTrackingDistance, 12.0f);
    EXPECT_TRUE(t.jawFlappingParams.enableJawFlapping);
    EXPECT_EQ(t.jawFlappingParams.firstBone, 7);
    EXPECT_EQ(t.jawFlappingParams.lastBone, 8);

    // Without a combat record: 1 hit point and no attacks.
    EXPECT_FLOAT_EQ(t.combatParams.hitPoints, 1.0f);
    // The table pointer and its size must agree: with no attacks the pointer is null and the size
    // 0, so a loop over the size never touches the pointer.
    EXPECT_EQ(t.combatParams.attackTable, nullptr);
    EXPECT_EQ(t.combatParams.attackTableSize, 0u);
}

// An attack keeps its spheres up to six, the rest of its six hit bones empty;
// its fields come from the stored attack; the hit spots and multipliers and
// the hit points from the record.
TEST_F(zNPCTemplateTest, TheAttackTableKeepsAtMostSixSpheresAnAttack)
{
    // Bones 0 to 7 are numbered in order, so a kept sphere has its slot number as its bone. Slots
    // 0 to 5 must hold bones 0 to 5, and the spheres of bones 6 and 7 are dropped.
    json eight = json::array();
    for (int i = 0; i < 8; ++i)
        eight.push_back(Sphere(i, 0.1f * float(i + 1)));
    // The first attack fills in its fields with distinct values and has fewer spheres than slots;
    // the second has only a name and too many spheres. Together they cover both sides of the limit
    // of six.
    Record(kCombat, "NPC_Combat",
           {{"HitPoints", 30},
            {"DamageMultipliers", {{{"SourceType", 1}, {"Multiplier", 0.5}}, {{"SourceType", 9}, {"Multiplier", 2}}}},
            {"Attacks",
             {{{"Name", 0x1234},
               {"StartTime", 0.25},
               {"EndTime", 0.75},
               {"Radius", 1.5},
               {"Spheres", {Sphere(3, 0.4f), Sphere(4, 0.6f)}},
               {"Damage", 10},
               {"SourceType", 9},
               {"Impact", 6},
               {"AttackFlags", 0x12345},
               {"ChainAttackState", 0x99},
               {"HitFilter", 2},
               {"RumbleEmitter",
                {{"RumbleEmitterID", 0x77},
                 {"RumbleStartTime", 0.5},
                 {"QXScreenShake",
                  {{"MaxScreenShake", 1}, {"MaxScreenShakeDist", 2}, {"MinScreenShake", 3}, {"MinScreenShakeDist", 4}}}}}},
              {{"Name", 0x5678}, {"Spheres", eight}}}},
            {"HitSpots", {{{"BoneIndex", 2}, {"Radius", 0.5}}}}});
    // The template names its combat record only by uid, so both must be registered before Setup
    // can fill combatParams.
    Record(kTemplate, "NPCTemplate", {{"CombatAsset", kCombat}});
    zNPCTemplate t;
    t.Setup(StoredTemplate());
    const zNPCCombatParams& p = t.combatParams;
    EXPECT_FLOAT_EQ(p.hitPoints, 30.0f);
    // These two stop the test on failure because the code below indexes entries 0 and 1 of the
    // table.
    ASSERT_EQ(p.attackTableSize, 2u);
    ASSERT_NE(p.attackTable, nullptr);

    const zCombatAttack& a = p.attackTable[0];
    EXPECT_EQ(a.state, 0x1234u);
    EXPECT_FLOAT_EQ(a.attackStart, 0.25f);
    EXPECT_FLOAT_EQ(a.attackEnd, 0.75f);
    EXPECT_FLOAT_EQ(a.attackRadius, 1.5f);
    EXPECT_FLOAT_EQ(a.damage, 10.0f);
    EXPECT_FLOAT_EQ(a.impact, 6.0f);
    // The stored source is a plain number, and 9 must come out as this enumerator. The second
    // damage multiplier below uses the same 9.
    EXPECT_EQ(a.source, Sext::eHitSource::eHitSourceKNOCKBACK);
    // The stored flags are wider than the field: 0x12345 & 0xFFFF leaves 0x2345, so bit 16 is
    // lost.
    EXPECT_EQ(a.flags, 0x2345) << "the low 16 bits";
    EXPECT_EQ(a.chainStateID, 0x99u);
    EXPECT_EQ(int(a.hitFilter), 2);
    EXPECT_EQ(a.rumbleEffect.emitterID, 0x77u);
    EXPECT_FLOAT_EQ(a.rumbleEffect.startTime, 0.5f);
    EXPECT_EQ((std::vector<float>{a.rumbleEffect.QX_NMEHammerRumbleMax, a.rumbleEffect.QX_NMEHammerRumbleMaxDist,
                                  a.rumbleEffect.QX_NMEHammerRumbleMin, a.rumbleEffect.QX_NMEHammerRumbleMinDist}),
              (std::vector<float>{1, 2, 3, 4}));
    // The record above sets neither of these, so Setup has to leave them at false and null.
    EXPECT_FALSE(a.hitsBSP);
    EXPECT_EQ(a.hitCB, nullptr);
    // Two spheres fill slots 0 and 1, and the other four must hold kNoHitBone. Bone 0 is a valid
    // index, as the second attack shows, so zero could not mark an empty slot.
    const uint16_t bones[] = {3, 4, kNoHitBone, kNoHitBone, kNoHitBone, kNoHitBone};
    for (int k = 0; k < kCombatHitBones; ++k)
        EXPECT_EQ(a.hitBones[k].bone, bones[k]) << "hit bone " << k << " of 2 spheres";
    EXPECT_FLOAT_EQ(a.hitBones[1].radius, 0.6f);
    EXPECT_FLOAT_EQ(a.hitBones[1].boneOffset.y, 4.0f);

    const zCombatAttack& b = p.attackTable[1];
    for (int k = 0; k < kCombatHitBones; ++k)
        EXPECT_EQ(b.hitBones[k].bone, k) << "eight spheres: the first six";

    ASSERT_EQ(p.hitSpotCount, 1u);
    EXPECT_EQ(p.hitSpots[0].BoneIndex.get(), 2);
    ASSERT_EQ(p.damageMultiplierCount, 2u);
    EXPECT_EQ(p.damageMultipliers[1].SourceType, Sext::eHitSource::eHitSourceKNOCKBACK);
    EXPECT_FLOAT_EQ(p.damageMultipliers[1].Multiplier, 2.0f);
}

TEST_F(zNPCTemplateTest, ACounterPatternKeepsFourCountersAndAUidNamingNoneGivesAnEmptyOne)
{
    // The patterns run 0, 1, 2, 3, 4, 0 and the times 0.5 to 5.5. The four kept must be the first
    // four in order, ending with pattern 3 at 3.5.
    json six = json::array();
    for (int i = 0; i < 6; ++i)
        six.push_back({{"pattern", i % 5}, {"timeToReact", 0.5 + i}});
    // This record stays registered for all three cases, so the two empty results come from the uid
    // in the template and not from a world without patterns.
    Record(kPattern, "NPCCounterPattern", {{"Rank", 3}, {"Counters", six}});
    // An unknown uid and a uid of 0 must end alike: rank 0 and no counters, with Setup still
    // completing.
    const struct
    {
        const char* what;
        uint64_t pattern;
        int rank;
        int moves;
    } cases[] = {{"six counters", kPattern, 3, 4}, {"a uid naming no pattern", 0xC1000000000000EEull, 0, 0},
                 {"no pattern", 0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        World::EntityManager* manager = World::GetEntityManager();
        // Each case registers its template under the same uid, so the previous one is removed
        // first; otherwise the lookup could still find the old record. The first pass has nothing
        // to remove.
        if (World::EntityHandleBase* old = manager->FindHandle(kTemplate))
            manager->RemoveHandle(old);
        Record(kTemplate, "NPCTemplate", {{"NPCCounterPattern", c.pattern}});
        // A new template for each case keeps the rank 3 and four counters of the first case from
        // leaking into the empty ones.
        zNPCTemplate t;
        t.Setup(StoredTemplate());
        EXPECT_EQ(t.rank, c.rank);
        ASSERT_EQ(t.counterPattern.numCounterMoves, c.moves);
        for (int i = 0; i < c.moves; ++i)
        {
            EXPECT_EQ(t.counterPattern.entries[i].pattern, i % 5);
            EXPECT_FLOAT_EQ(t.counterPattern.entries[i].timeToReact, 0.5f + float(i));
        }
    }
}

TEST_F(zNPCTemplateTest, TheCollectibleSpawnerIsTheFirstEntryOfItsType)
{
    xCounter* a = world.Add<xCounter>(kSpawnerA, "Counter");
    xCounter* b = world.Add<xCounter>(kSpawnerB, "Counter");
    // If a spawner were null, a failed lookup returning null would compare equal to it and pass,
    // so both must exist before the checks mean anything.
    ASSERT_TRUE(a && b);
    // Type 1 is listed twice with different spawners. Getting the first one back shows that a
    // later duplicate does not replace it, and type 3, which is not listed, gives null.
    Record(kTemplate, "NPCTemplate",
           {{"Collectibles",
             {{{"Type", 1}, {"Spawner", kSpawnerA}}, {{"Type", 2}, {"Spawner", kSpawnerB}},
              {{"Type", 1}, {"Spawner", kSpawnerB}}}}});
    zNPCTemplate t;
    t.Setup(StoredTemplate());
    EXPECT_EQ(t.GetCollectibleSpawner(1), a);
    EXPECT_EQ(t.GetCollectibleSpawner(2), b);
    EXPECT_EQ(t.GetCollectibleSpawner(3), nullptr);
}

// The factory's template starts with default combat parameters; with no room
// there is none.
TEST_F(zNPCTemplateTest, TheFactoryMakesTemplatesWhileItHasRoom)
{
    // This call has to come before the scope below, which gives the manager its factory for the
    // rest of the test.
    EXPECT_EQ(zNPCTemplate::Create(&zNPCManager::factory), nullptr) << "no factory outside a scene";
    Fixtures::NPCManagerScope scope;
    zNPCTemplate* t = zNPCTemplate::Create(&zNPCManager::factory);
    ASSERT_NE(t, nullptr);
    // Setup has not run on this template, so these values come from Create alone: 1 hit point, no
    // attack table and zeroed head tracking.
    EXPECT_FLOAT_EQ(t->combatParams.hitPoints, 1.0f);
    EXPECT_EQ(t->combatParams.attackTable, nullptr);
    EXPECT_EQ(t->headTrackParams.maxYaw, 0.0f);
    // The template goes back to the manager while the scope is still open, since the scope closes
    // at the end of the test.
    zNPCManager::Free(t);
}

// --- The registry and the records ------------------------------------------------------

TEST(zNPCRegistryTest, SixTypeRowsAndTwoGroupRows)
{
    // The tid is unique to a row but the animation set is not: NPCGeneric and GenericSpawner share
    // one. Only the tid can therefore lead back to a single row.
    const struct
    {
        eNPCType row;
        const char* name;
        uint32_t tid;
        uint32_t animSet;
    } rows[] = {
        {eNPCType_AnimViewer, "AnimViewer", 238, NPC_TYPE_ANIMVIEWER},
        {eNPCType_NPCGeneric, "NPCGeneric", 240, NPC_TYPE_GENERIC},
        {eNPCType_GenericSpawner, "GenericSpawner", 242, NPC_TYPE_GENERIC},
        {eNPCType_QVGeneric, "QVGeneric", 239, NPC_TYPE_QV_GENERIC},
        {eNPCType_QXGeneric, "QXGeneric", 241, NPC_TYPE_QX_GENERIC},
        {eNPCType_GenericSwarm, "GenericSwarm", 243, NPC_TYPE_SWARMER},
    };
    for (const auto& r : rows)
    {
        const zNPCType* type = zNPCRegistry::GetNPCType(unsigned(r.row));
        // A failed lookup gives the address of the shared default type, not null, so a missing row
        // is recognised by comparing with that address.
        ASSERT_NE(type, &zNPCRegistry::npcDefaultType) << r.name;
        EXPECT_EQ(type->npcTypeEnum, r.row);
        EXPECT_STREQ(type->typeName, r.name);
        EXPECT_EQ(type->npcTID_ID, r.tid) << r.name;
        EXPECT_EQ(type->animSetType, r.animSet) << r.name;
        EXPECT_EQ(zNPCRegistry::FindNPCTypeByTID(r.tid), type);
    }
    // The generic rows allocate; the others wait for their classes.
    EXPECT_NE(zNPCRegistry::GetNPCType(eNPCType_NPCGeneric)->allocateNPCFunction, nullptr);
    EXPECT_NE(zNPCRegistry::GetNPCType(eNPCType_QXGeneric)->allocateNPCFunction, nullptr);
    // Indexes without a row give the default type, whose allocate function is null. A caller can
    // read the result without a null check but must test the function before calling it.
    for (unsigned i : {6u, 27u, 28u, 1000u})
        EXPECT_EQ(zNPCRegistry::GetNPCType(i), &zNPCRegistry::npcDefaultType) << "row " << i;
    EXPECT_EQ(zNPCRegistry::npcDefaultType.allocateNPCFunction, nullptr);
    EXPECT_EQ(zNPCRegistry::FindNPCTypeByTID(57), &zNPCRegistry::npcDefaultType);

    // Group rows follow the same scheme: the index equals the enum value, and index 2, past the
    // two rows, gives the group default.
    const uint32_t groupTids[] = {234, 235};
    for (unsigned i = 0; i < 2; ++i)
    {
        const zNPCGroupType* group = zNPCRegistry::GetNPCGroupType(i);
        EXPECT_EQ(group->npcGroupTypeEnum, eNPCGroupType(i));
        EXPECT_EQ(group->npcGroupTID_ID, groupTids[i]);
        EXPECT_NE(group->allocateNPCGroupFunction, nullptr);
    }
    EXPECT_EQ(zNPCRegistry::GetNPCGroupType(2), &zNPCRegistry::npcGroupDefaultType);
}

// The record size each create function hands the manager.
unsigned s_recordSize = 0;

// Stands in for a real NPC: its Load only notes the size it was given and returns false, so
// nothing is read from the record and the NPC stays unloaded.
class SizeNPC final : public zNPCBase
{
public:
    using zNPCBase::zNPCBase;
    bool Load(const zNPCType*, Sext::NPCAsset*, unsigned int recordSize) override
    {
        s_recordSize = recordSize;
        return false;
    }
};

zNPCBase* AllocateSizeNPC(World::EntityHandleBase* handle)
{
    return xBaseNew<SizeNPC>(handle);
}

TEST(zNPCRegistryTest, EachCreateFunctionHandsTheManagerItsRecordSize)
{
    Fixtures::LogicWorld world;
    const struct
    {
        const char* type;
        eNPCType row;
        unsigned size;
    } cases[] = {{"AnimViewer", eNPCType_AnimViewer, 400},         {"QVGeneric", eNPCType_QVGeneric, 400},
                 {"NPCGeneric", eNPCType_NPCGeneric, 432},         {"QXGeneric", eNPCType_QXGeneric, 432},
                 {"GenericSpawner", eNPCType_GenericSpawner, 448}, {"GenericSwarm", eNPCType_GenericSwarm, 416}};
    uint64_t uid = 0xC200000000000001ull;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // The registry is global, so the original row is kept to be put back. The probe lives only
        // for this pass of the loop, and a pointer left in the table would dangle.
        zNPCType* saved = zNPCRegistry::npcTypes[c.row];
        zNPCType probe;
        // The probe keeps the row's own tid, so a lookup by tid still ends at this row while the
        // allocator makes a SizeNPC.
        probe.Setup(c.row, 0, c.type, &AllocateSizeNPC, saved->npcTID_ID);
        zNPCRegistry::npcTypes[c.row] = &probe;
        // AnimViewer and QVGeneric both expect 400, so without this reset a create function that
        // never reached Load would pass on the size left by the case before.
        s_recordSize = 0;
        auto* npc = world.Add<SizeNPC>(uid, c.type, {{"EntAsset", {{"base", {{"id", uid}}}}}});
        // The row is restored before any check, because a failing ASSERT returns from the test at
        // once and would leave the probe in the registry.
        zNPCRegistry::npcTypes[c.row] = saved;
        ASSERT_NE(npc, nullptr);
        EXPECT_EQ(s_recordSize, c.size);
        // Add still returns the NPC although its Load returned false; the loaded flag is what
        // tells the two outcomes apart.
        EXPECT_FALSE(npc->loaded);
        ++uid;
    }

    // The group records make groups of their kind, loaded with 32.
    for (const char* kind : {"NPCGroupCircle", "NPCGroupSpaceInvaders"})
    {
        // The uids carry on from the NPC cases, so the groups never reuse one that is already in
        // this world.
        auto* group = world.Add<zNPCGroupBase>(uid++, kind);
        ASSERT_NE(group, nullptr) << kind;
        EXPECT_EQ(group->type, zNPCRegistry::FindNPCGroupTypeByTID(group->typeID));
        EXPECT_EQ(group->baseFlags, 1) << "enabled, not persistent";
        EXPECT_EQ(group->eventFunc, &zNPCGroupBase::EventWrapper);
    }
}

// Before an NPC loads, its entity part takes the record's id (split when its
// high word is 0), link count, the NPC base type and the character's model.
TEST(zNPCRegistryTest, PreparingTheRecordFillsItsEntityPart)
{
    Fixtures::LogicWorld world;
    // In the first id the high word is 0, so its top byte 0x12 moves up to become the high word
    // and the low 24 bits, 0x345678, stay behind. The second has a high word of 1 and passes
    // unchanged.
    const struct
    {
        uint64_t id;
        uint64_t entityID;
    } cases[] = {{0x12345678ull, 0x1200345678ull}, {0x0000000100000002ull, 0x0000000100000002ull}};
    for (const auto& c : cases)
    {
        Fixtures::RecordBlob blob("NPCAsset", {{"base", {{"id", 0x1}, {"linkCount", 3}}}});
        ASSERT_TRUE(blob.Fix("NPCAsset"));
        // Prepare writes into the record itself, while the blob hands out only const references,
        // hence the cast.
        auto& asset = const_cast<Sext::NPCAsset&>(blob.As<Sext::NPCAsset>());
        asset.base.id.internalUid = c.id; // as stored, unsplit
        Fixtures::RecordBlob character("CharacterAssets", {{"ModelInstance", {{"modelPrototypeID", 0xABCD}}}});
        ASSERT_TRUE(character.Fix("CharacterAssets"));
        zNPCAsset_Prepare(&asset, &character.As<Sext::CharacterAssets>());
        EXPECT_EQ(asset.EntAsset.base.id.Get(), c.entityID) << std::hex << c.id;
        EXPECT_EQ(asset.EntAsset.base.linkCount.get(), 3);
        EXPECT_EQ(asset.EntAsset.base.baseType.get(), zNPCBase::kType);
        EXPECT_EQ(asset.EntAsset.modelInstance.modelPrototypeID.Get(), 0xABCDu) << "copied as it stands";
        // This second call reuses the asset that already holds 0xABCD, which shows that a null
        // character clears the model and does not just leave it alone.
        zNPCAsset_Prepare(&asset, nullptr);
        EXPECT_EQ(asset.EntAsset.modelInstance.modelPrototypeID.Get(), 0u) << "no character: no model";
        EXPECT_EQ(zNPCAsset_GetModelAssetInfo(&asset), nullptr);
    }
}

} // namespace zNPCTemplateTest
