// Projectile, laser and pick-up records: the projectile's kind parameters,
// lifetime and explosion chosen by their selectors, the laser turret's links,
// and collectibles read in their game's kind list.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Collectibles.h"
#include "Schema/Sext/Projectiles.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

class ProjectileRecords : public ::testing::Test
{
protected:
    // gtest makes a new fixture object for each test and calls SetUp first, so the type table is
    // filled before a test writes or fixes a record, whichever tests are run and in whatever
    // order.
    void SetUp() override { Util::RTTID_TableInit(); }
};

// The description goes through the writer into a blob, the fix turns the stored offsets into
// pointers in place, and the struct view then reads the same bytes. The checks therefore hold the
// writer's record and the C++ struct to one layout.
TEST_F(ProjectileRecords, ProjectileAssetFixesItsModelAndSoundsAndReadsItsKindParameters)
{
    // In these brace lists, a list of name and value pairs becomes an object and other lists
    // become arrays, so renderCustomizers is an array of one object. UIDs are given as hex strings
    // and come back as numbers: "0x7" is read as 0x7.
    const json value = {{"ModelInstance", {{"renderCustomizers", {{{"customizerUID", "0x7"}}}}}},
                        {"ProjectilePhysicsData",
                         {{"addedGravity", 4}, {"SoundsPhysics", {{"SoundRoll", {{"sourceString", "roll"}}}}}}},
                        {"projectileUnion",
                         {{"type", "eProjectileType_QX_Puck"},
                          {"QX_Puck", {{"puckType", "Turret"}, {"homing", true}, {"activeFXSpawnID", "0x31"}}}}},
                        {"lifetimeType", "e_Lifetime_Finite"},
                        {"Finite", {{"lifetime", 3}, {"TimeoutFXSpawnID", "0x32"}}},
                        {"explosionType", "e_Explosion_Explodes"},
                        {"Explodes", {{"damage", 5}, {"damagesOwner", true}}},
                        {"DecalGenID", "0x33"}};
    RecordBlob blob("ProjectileAsset", value);
    ASSERT_TRUE(blob.Fix("ProjectileAsset"));
    auto& p = blob.As<Sext::ProjectileAsset>();
    // The description sets no base type, so 87 has to come from the record's type and not from the
    // input.
    EXPECT_EQ(p.base.baseType.get(), 87u);
    EXPECT_EQ(p.ModelInstance.renderCustomizers->customizerUID.Get(), 0x7u);
    EXPECT_STREQ(p.ProjectilePhysicsData.SoundsPhysics.SoundRoll.sourceString.Get(), "roll");
    EXPECT_EQ(p.ProjectilePhysicsData.addedGravity.get(), 4.0f);
    EXPECT_EQ(p.projectileUnion.u.QX_Puck.puckType.get(), Sext::ePuckType::Turret);
    // OffsetOf measures from the start of the blob. A position check fails when the struct moves a
    // field, and the value check after it fails when the writer puts the UID at another byte than
    // 200.
    EXPECT_EQ(blob.OffsetOf(&p.projectileUnion.u.QX_Puck.activeFXSpawnID), 200u);
    EXPECT_EQ(p.projectileUnion.u.QX_Puck.activeFXSpawnID.Get(), 0x31u);
    // The description keeps lifetimeType and Finite at the top level of the record, while the
    // struct groups them under lifetime. The explosion fields below are split in the same way.
    EXPECT_EQ(blob.OffsetOf(&p.lifetime.Finite.TimeoutFXSpawnID), 256u);
    EXPECT_EQ(p.lifetime.Finite.TimeoutFXSpawnID.Get(), 0x32u);
    EXPECT_TRUE(p.explosionBehavior.Explodes.damagesOwner.get());
    EXPECT_EQ(blob.OffsetOf(&p.explosionBehavior.Explodes.damagesOwner), 290u);

    // The kind without a member name, and the missile's own modes.
    RecordBlob homing("ProjectileAsset", {{"projectileUnion", {{"type", 9}, {"HomingMissile", {{"Slerp", 0.25}}}}}});
    // The selector is the plain number 9 here, so the writer takes numbers as well as member
    // names. 0.25, like the 0.5 further down, is exact in binary, which is why the floats can be
    // compared for equality.
    ASSERT_TRUE(homing.Fix("ProjectileAsset"));
    EXPECT_EQ(homing.As<Sext::ProjectileAsset>().projectileUnion.u.HomingMissile.Slerp.get(), 0.25f);

    // Three selectors share one missile object, so the two timed variants need different names
    // there, ActivationTimed and DurationTimed. In the struct both are called Timed, because each
    // lies in a union of its own.
    const json missile = {{"targetingMode", "e_WQ_Missile_TargetingMode_PredictiveHoming"},
                          {"PredictiveHoming", {{"homing_TurnSpeed", 90}}},
                          {"thrusterActivation", "e_WQ_Missile_ThrusterActivation_Timed"},
                          {"ActivationTimed", {{"thrusterActivation_Time", 0.5}}},
                          {"thrusterDuration", "e_WQ_Missile_ThrusterDuration_Timed"},
                          {"DurationTimed", {{"thrusterDuration_Time", 2}}}};
    RecordBlob wq("ProjectileAsset",
                  {{"projectileUnion", {{"type", "eProjectileType_WQ_Missile"}, {"WQ_Missile", missile}}}});
    ASSERT_TRUE(wq.Fix("ProjectileAsset"));
    const auto& m = wq.As<Sext::ProjectileAsset>().projectileUnion.u.WQ_Missile;
    EXPECT_EQ(m.targetingModeUnion.PredictiveHoming.homing_TurnSpeed.get(), 90.0f);
    EXPECT_EQ(m.thrusterActivationUnion.Timed.thrusterActivation_Time.get(), 0.5f);
    EXPECT_EQ(m.thrusterDurationUnion.Timed.thrusterDuration_Time.get(), 2.0f);
    // The reader runs on the blob after the fix. The description leaves deflectionMode out, so
    // what is read is the default, whose name ends in Enabled, and the variant which that selector
    // chooses appears although nothing was given for it.
    const json read = Tools::ReadRecord(RecordBlob::Type("ProjectileAsset"), wq.data);
    EXPECT_EQ(read["projectileUnion"]["WQ_Missile"]["deflectionMode"], "e_WQ_Missile_DeflectionMode_Enabled");
    EXPECT_TRUE(read["projectileUnion"]["WQ_Missile"].contains("Enabled"));
}

TEST_F(ProjectileRecords, LasersFixTheirLinksAndOffsets)
{
    RecordBlob turret("LaserTurret", {{"physicsData", {{"SoundsPhysics", {{"SoundHit", {{"sourceString", "zap"}}}}}}},
                                      {"EventLinksNew", {{"EventLinksArray", {json::object(), json::object()}}}}});
    ASSERT_TRUE(turret.Fix("LaserTurret"));
    auto& t = turret.As<Sext::LaserTurret>();
    EXPECT_EQ(t.base.baseType.get(), 186u);
    EXPECT_STREQ(t.physicsData.SoundsPhysics.SoundHit.sourceString.Get(), "zap");
    EXPECT_EQ(turret.OffsetOf(&t.EventLinksNew), 248u);
    EXPECT_EQ(t.EventLinksNew.EventLinksArray.size(), 2u);

    // These are plain offsets, not arrays that the writer places. The fix adds the blob's start to
    // each, so a stored 8 points at data + 8. Both targets lie inside the record itself, which
    // keeps them within the blob.
    RecordBlob laser("LaserAsset", {{"offset4", 8}, {"offset12", 4}});
    ASSERT_TRUE(laser.Fix("LaserAsset"));
    EXPECT_EQ(laser.As<Sext::OffsetsAt4And12>().offset4.GetRaw(), laser.data + 8);
    EXPECT_EQ(laser.As<Sext::OffsetsAt4And12>().offset12.GetRaw(), laser.data + 4);
}

TEST_F(ProjectileRecords, CollectibleKindIsReadInTheListItsGameNames)
{
    // GameName chooses the variant: 1 goes with QXItemType and 0 with QVItemType. The name occurs
    // twice because the outer one is the variant and the inner one the field in it.
    RecordBlob ours("FloatingCollectible", {{"GameName", 1},
                                            {"QXItemType", {{"QXItemType", "eQXFloatingItemType_PuckAmmo"}}},
                                            {"DriveType", "DrivenByObject"},
                                            {"DrivenByObject", {{"DriverObject", "0x61"}}},
                                            {"ModelInstance", {{"modelPrototypeID", "0x62"}}}});
    ASSERT_TRUE(ours.Fix("FloatingCollectible"));
    auto& c = ours.As<Sext::zFloatingCollectibleAsset>();
    EXPECT_EQ(c.base.baseType.get(), 109u);
    EXPECT_EQ(c.uGameName.QXItemType.QXItemType.get(), Sext::eQXFloatingItemType::eQXFloatingItemType_PuckAmmo);
    EXPECT_EQ(c.DrivenByObject.DriverObject.Get(), 0x61u);
    EXPECT_EQ(c.ModelInstance.modelPrototypeID.Get(), 0x62u);

    RecordBlob other("FloatingCollectible", {{"GameName", 0}, {"QVItemType", {{"QVItemType", 4}}}});
    ASSERT_TRUE(other.Fix("FloatingCollectible"));
    const json read = Tools::ReadRecord(RecordBlob::Type("FloatingCollectible"), other.data);
    // The kind comes back as the number 4 and not as a member name from the other game's list.
    EXPECT_EQ(read["QVItemType"]["QVItemType"], 4);
    EXPECT_FALSE(read.contains("QXItemType"));
    // The writer refuses a variant that the selector does not choose, even an empty one. The
    // exception comes out of the constructor, so there is no blob to fix.
    EXPECT_THROW(RecordBlob("FloatingCollectible", {{"GameName", 0}, {"QXItemType", json::object()}}),
                 Tools::RecordError);
}

TEST_F(ProjectileRecords, SpawnersFixTheirTablesAndGroupsTheirOffset)
{
    RecordBlob spawner("CollectibleSpawner",
                       {{"Collectibles", {{{"collectible", "0x71"}, {"count", 3}, {"randomArc", true}}}},
                        {"EventLinksNew", {{"EventLinksArray", {json::object()}}}}});
    ASSERT_TRUE(spawner.Fix("CollectibleSpawner"));
    // Indexing the table follows the pointer made by the fix, so it may only be done once Fix has
    // succeeded. That is why the line above asserts instead of expecting.
    const auto& drop = spawner.As<Sext::CollectibleSpawnerAsset>().Collectibles[0];
    EXPECT_EQ(drop.collectible.Get(), 0x71u);
    EXPECT_EQ(drop.count.get(), 3);

    RecordBlob floating("FloatingCollectibleSpawner", {{"CollectibleList", {"0x1", "0x2"}}, {"Gold", 5}});
    ASSERT_TRUE(floating.Fix("FloatingCollectibleSpawner"));
    EXPECT_EQ(floating.As<Sext::zFloatingCollectibleSpawnerAsset>().CollectibleList[1].Get(), 2u);

    RecordBlob group("FloatingCollectibleGroup", {{"offset20", 16}});
    ASSERT_TRUE(group.Fix("FloatingCollectibleGroup"));
    EXPECT_EQ(group.As<Sext::FloatingCollectibleGroup>().offset20.GetRaw(), group.data + 16);
    EXPECT_EQ(group.As<Sext::FloatingCollectibleGroup>().base.baseType.get(), 107u);
}

} // namespace
