// POW groups in a physics world the tools' records fill, with the world
// objects installed and the POW manager's factory laid out: where a group's
// volume puts its objects, the container that keeps them inert until it
// breaks and bursts them away from the first player, their lifetimes and
// fade, water, the reset that brings them back on the third update, the
// magnetic charge on their bodies and the impulse of a hit; random model
// lists.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zModule.h"
#include "Game/Frame/zScene.h"
#include "Game/WorldObjects/zPOWGroup.h"
#include "Game/WorldObjects/zPOWManager.h"
#include "Game/WorldObjects/zPhysicsObject.h"
#include "Game/WorldObjects/zRandomModelList.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Game/WorldObjects/zTriggerEvents.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/Events.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tools/Physics/CollisionMeshWriter.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace zPOWGroupTest {

using nlohmann::json;

// Kept below the ids that nextUid hands out from 0x9000. Tests that need other physics record a
// kind of their own at kKind + 1.
constexpr uint64_t kChipMesh = 0x402, kChipModel = 0x7000, kChipRef = 0x7800, kKind = 0x6000, kBarrelRecord = 0x6100;
constexpr float kMass = 10.0f;

// The first player stands where the test puts it.
class OnePlayer : public zPlayerQueriesNone
{
public:
    bool ModelPosition(int index, xVec3& position) const override
    {
        // The position is written for every index, but only index 0 reports that there is a
        // player.
        position = at;
        return index == 0;
    }
    // On the negative z side, so a burst near the origin pushes mostly towards positive z.
    xVec3 at{0, 0, -10};
};

json Vec(const xVec3& v)
{
    return {{"x", v.x}, {"y", v.y}, {"z", v.z}};
}

// A box volume's stored frame: the axes as columns, the translation last.
json BoxTransform(const xVec3& x, const xVec3& y, const xVec3& z, const xVec3& at)
{
    // Three rows of four. With unit axes and a centre of (3, 1, -2) they are (1, 0, 0, 3), (0, 1,
    // 0, 1) and (0, 0, 1, -2).
    return {{"v",
             {{{"data", {x.x, y.x, z.x, at.x}}}, {{"data", {x.y, y.y, z.y, at.y}}}, {{"data", {x.z, y.z, z.z, at.z}}}}}};
}

bool Near(const xVec3& a, const xVec3& b, float tolerance = 1e-4f)
{
    // A position that is no number compares false, so it counts as not near and fails the test.
    return (a - b).length() <= tolerance;
}

class POWGroups : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        // Chips: boxes of 0.1 on a side, so that a grid's cells hold them apart.
        Tools::CollisionMeshDesc desc;
        // The sizes are half extents, so 0.05 makes a side of 0.1.
        desc.shapes.push_back(Tools::CollisionShapeDesc::Box({0.05f, 0.05f, 0.05f}));
        desc.rootShape = 0;
        ASSERT_NE(Load(kChipMesh, desc), nullptr) << assets.reports;
        QuadModel(kChipModel, kChipMesh);
        assets.Record(kChipRef, "UIDModelReference", {{"mia", {{"modelPrototypeID", kChipModel}, {"shadowType", 1}}}});
        // The default kind has no charge and no settle time, which means its bodies are added
        // asleep. Tests that need falling objects record one with a settle time.
        Kind(kKind, 0, 0.0f);
        zWorldObjectsInstall();
        // The service keeps a pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture is gone.
        zSetPlayerQueries(&players);
        // The factory must be laid out before Make, since each object and its render part take a
        // block from it.
        gPOWManager.ScenePrepare();
    }
    void TearDown() override
    {
        // Gives the objects back while their groups and the physics world still exist.
        gPOWManager.SceneExit();
        // Make put the groups into the scene's list by hand, so they are taken out by hand as
        // well.
        for (zPOWGroup* group : groups)
            scene.baseInfo[zPOWGroup::kType].Remove(group);
        if (barrel)
        {
            // The destructible is closed while the barrel that owns it is still in the scene's
            // list.
            zDestructible_SceneExit(barrel->destructible, barrel);
            scene.baseInfo[zEntSimpleObj::kType].Remove(barrel);
        }
        zSetPlayerQueries(nullptr);
        zWorldObjectsRemove();
        globals.sceneCur = nullptr;
        BoxWorld::TearDown();
    }

    // A POW asset of chips with the magnetic charge and settle time given.
    void Kind(uint64_t uid, int charge, float settleTimer, float mass = kMass)
    {
        // The charge is stored as one unsigned byte, so -1 is written as 255; the test of the
        // magnetic property expects it back as -1.
        assets.Record(uid, "POWObject",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"ModelInstanceReference", kChipRef},
                       {"PhysicsData",
                        {{"mass", mass},
                         {"friction", 0.5},
                         {"elasticity", 0.1},
                         {"linearDamping", 0},
                         {"angularDamping", 0.05},
                         {"settleTimer", settleTimer},
                         {"magnetic_Charge", charge & 0xFF}}}});
    }

    // A group of `count` objects of kind `kind` in the volume `volume` (its
    // type and its member), set up as the scene does.
    zPOWGroup* Make(int count, json volume, uint64_t container = 0, uint64_t kind = kKind)
    {
        const uint64_t uid = nextUid++;
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"NumObj", count},
                       {"POWObj", kind},
                       {"DestructibleObj", container},
                       {"initialCollisionFilter", zPhysicsObject::kDefaultCollision}};
        // Adds the volume type and its member at the top level, and the trigger list too when a
        // test passes one.
        record.update(volume);
        assets.Record(uid, "POWGroup", record);
        auto* group = xBaseCast<zPOWGroup>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(group, nullptr) << assets.reports;
        if (!group)
            return nullptr;
        // Done before Setup, and noted in `groups` so that TearDown can undo it even if the test
        // stops early.
        scene.baseInfo[zPOWGroup::kType].PushBack(group);
        groups.push_back(group);
        group->Setup();
        return group;
    }

    static json Sphere(const xVec3& centre, float radius)
    {
        return {{"VolumeType", "Sphere"}, {"Sphere", {{"Center", Vec(centre)}, {"Radius", radius}}}};
    }

    // A barrel whose destructible breaks at its first point of damage.
    zEntSimpleObj* Barrel(const xVec3& at)
    {
        // One hit point and a single state at 0 percent, so a hit of damage 1 is enough to break
        // it.
        assets.Record(kBarrelRecord, "Destructible",
                      {{"base", {{"id", kBarrelRecord}}},
                       {"HitPoints", 1},
                       {"HitFilter", {{"CommonFilters", 2}, {"type", "NONE"}}},
                       {"HitFilterExcluded", {{"CommonFilters", 0}, {"type", "NONE"}}},
                       {"States", {{{"percent", 0}}}}});
        const uint64_t uid = nextUid++;
        json record = {{"base", {{"id", uid}, {"baseType", "SimpleObjectOG"}, {"baseFlags", 1}}},
                       {"flags", 1},
                       {"Pos", Vec(at)},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", WorldObjectsFixture::kBoxModel}}},
                       {"Destructible", kBarrelRecord}};
        // The asset type and the record type have different names here, so the bytes are written
        // with the SimpleObject schema and registered as SimpleObjectOG.
        assets.Register(uid, "SimpleObjectOG", Tools::WriteRecord(*Schema::FindRecordType("SimpleObject"), record));
        // Kept in the fixture for TearDown, which releases just this one, so a test may make one
        // barrel at most.
        barrel = dynamic_cast<zEntSimpleObj*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(barrel, nullptr) << assets.reports;
        if (!barrel)
            return nullptr;
        scene.baseInfo[zEntSimpleObj::kType].PushBack(barrel);
        zEntSimpleObj_Setup(barrel);
        return barrel;
    }

    static void Hit(xBase* to, float damage, const xVec3& knockback)
    {
        // Starts from all zeros, so the members not set below are 0 in every hit.
        Sext::EventActionHit hit{};
        hit.damage = damage;
        hit.hitSource = Sext::eHitSource::eHitSourceGENERAL;
        hit.knockback.x = knockback.x;
        hit.knockback.y = knockback.y;
        hit.knockback.z = knockback.z;
        zEntEvent(nullptr, 0, to, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit), sizeof hit, FE_NO);
    }

    static std::vector<xVec3> Positions(const zPOWGroup* group)
    {
        // Empty slots are skipped, so the size is the number of objects left. An index matches its
        // slot only while no slot before it is empty. The positions are the entities', not those
        // of the physics bodies.
        std::vector<xVec3> out;
        for (int i = 0; i < group->numObjs; ++i)
            if (const zPhysicsObject* object = group->objPtrs[i]; object && object->entity)
                out.push_back(object->entity->matrix.pos);
        return out;
    }

    static bool CastsShadow(const zPhysicsObject* object)
    {
        Graphics::Model* model = object->entity->modelRenderData->GetRenderModel();
        // Looks at the first renderable only; an object without a model or renderables counts as
        // casting none.
        return model && model->renderableCount > 0 &&
               (model->GetRenderable(0)->viewportVisibleMask & Graphics::Viewport::VISIBILITY_MASK_SHADOW);
    }

    static uint32_t Layer(const zPhysicsObject* object)
    {
        // The low five bits of a body's filter info hold its collision layer, 0 to 31.
        return object->havokSimObj->getCollisionFilterInfo() & 0x1F;
    }

    OnePlayer players;
    std::vector<zPOWGroup*> groups;
    zEntSimpleObj* barrel = nullptr;
    uint64_t nextUid = 0x9000;
};

TEST_F(POWGroups, EachVolumePlacesItsObjectsInItsCellsInOrder)
{
    const xVec3 centre{3, 1, -2};
    const xVec3 unitX{1, 0, 0}, unitY{0, 1, 0}, unitZ{0, 0, 1};
    struct Case
    {
        const char* what;
        int count;
        json volume;
        std::vector<xVec3> want; // in slot order
    };
    // Cells run from corner to corner, so a side of length 1 with 3 cells has them at -0.5, 0 and
    // 0.5, and a side with one cell has it at -0.5. In the first case one cell is too few for five
    // objects, and the grid grows to 2 x 2 x 2 = 8. For ten in a sphere, grids of 3 and 4 a side
    // have just 7 and 8 cells within 0.5 of the centre, so 5 a side is the first that holds them.
    const std::vector<Case> cases = {
        {"five in a box of grid 1 x 1 x 1: a 2 x 2 x 2 grid, x outermost, then z, then y; three cells empty",
         5,
         {{"VolumeType", "Box"},
          {"Box", {{"Transform", BoxTransform(unitX, unitY, unitZ, centre)}, {"NumX", 1}, {"NumY", 1}, {"NumZ", 1}}}},
         {centre + xVec3{-0.5f, -0.5f, -0.5f}, centre + xVec3{-0.5f, 0.5f, -0.5f}, centre + xVec3{-0.5f, -0.5f, 0.5f},
          centre + xVec3{-0.5f, 0.5f, 0.5f}, centre + xVec3{0.5f, -0.5f, -0.5f}}},
        {"the grid spans the box's axes, corner to corner",
         3,
         {{"VolumeType", "Box"},
          {"Box",
           {{"Transform", BoxTransform({4, 0, 0}, unitY, unitZ, centre)}, {"NumX", 3}, {"NumY", 1}, {"NumZ", 1}}}},
         {centre + xVec3{-2, -0.5f, -0.5f}, centre + xVec3{0, -0.5f, -0.5f}, centre + xVec3{2, -0.5f, -0.5f}}},
        {"a grid count below 1 counts as 1",
         3,
         {{"VolumeType", "Box"},
          {"Box", {{"Transform", BoxTransform(unitX, unitY, unitZ, centre)}, {"NumX", 0}, {"NumY", 3}, {"NumZ", -2}}}},
         {centre + xVec3{-0.5f, -0.5f, -0.5f}, centre + xVec3{-0.5f, 0, -0.5f}, centre + xVec3{-0.5f, 0.5f, -0.5f}}},
        {"ten in a sphere: a 5 x 5 x 5 grid over the unit cube, the first ten cells inside",
         10,
         Sphere(centre, 2),
         {centre + xVec3{-0.5f, 0, 0}, centre + xVec3{-0.25f, -0.25f, -0.25f}, centre + xVec3{-0.25f, 0, -0.25f},
          centre + xVec3{-0.25f, 0.25f, -0.25f}, centre + xVec3{-0.25f, -0.25f, 0}, centre + xVec3{-0.25f, 0, 0},
          centre + xVec3{-0.25f, 0.25f, 0}, centre + xVec3{-0.25f, -0.25f, 0.25f}, centre + xVec3{-0.25f, 0, 0.25f},
          centre + xVec3{-0.25f, 0.25f, 0.25f}}},
        {"one in a sphere: at its centre", 1, Sphere(centre, 2), {centre}},
        {"a point: every object there",
         3,
         {{"VolumeType", "Point"}, {"Point", {{"Position", Vec(centre)}}}},
         {centre, centre, centre}},
        {"no objects for a count of 0", 0, Sphere(centre, 2), {}},
        {"no objects for a negative count", -4, Sphere(centre, 2), {}},
        {"no objects in a volume that is no number", 3,
         Sphere({std::numeric_limits<float>::quiet_NaN(), 0, 0}, 2), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zPOWGroup* group = Make(c.count, c.volume);
        ASSERT_NE(group, nullptr);
        const std::vector<xVec3> got = Positions(group);
        // Stops the test on a wrong count, because the loop indexes both lists and the group's
        // slots together.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_TRUE(Near(got[i], c.want[i])) << "object " << i << " at (" << got[i].x << ", " << got[i].y << ", "
                                                 << got[i].z << ")";
            // The start kept here is the place a reset returns the object to.
            EXPECT_TRUE(Near(group->objPtrs[i]->entity->origPos, c.want[i])) << "its start " << i;
        }
        // Run for every case, so a group that has no objects must come through an update too.
        group->Update(1.0f / 60);
    }
}

TEST_F(POWGroups, AnIntactContainerKeepsThemInertAndItsBreakBurstsThemAwayFromThePlayer)
{
    const xVec3 centre{0, 0, 0};
    // The barrel has to exist first: the group's record names it by its id.
    ASSERT_NE(Barrel(centre), nullptr);
    // Three along x, 4 apart: only the middle one lies within sqrt(5) of the
    // centre.
    zPOWGroup* group = Make(3,
                            {{"VolumeType", "Box"},
                             {"Box",
                              {{"Transform", BoxTransform({8, 0, 0}, {0, 1, 0}, {0, 0, 1}, centre)},
                               {"NumX", 3},
                               {"NumY", 1},
                               {"NumZ", 1}}}},
                            barrel->id);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(Positions(group).size(), 3u);
    // While the container stands, the objects are in the world but on the layer without
    // collisions, cast no shadow and sleep.
    EXPECT_TRUE(group->collisionDisabled);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Layer(group->objPtrs[i]), uint32_t(eNoCollisionLayer)) << i;
        EXPECT_FALSE(CastsShadow(group->objPtrs[i])) << i;
        EXPECT_FALSE(group->objPtrs[i]->havokSimObj->isActive()) << "added asleep (no settle time) " << i;
    }
    group->Update(0.1f);
    EXPECT_TRUE(group->collisionDisabled) << "the container stands";
    EXPECT_EQ(group->collidedWithPlayer, 0);

    // Breaking the barrel changes nothing in the group by itself; the group notices at its next
    // Update.
    Hit(barrel, 1, {});
    ASSERT_FALSE(barrel->destructible->active);
    group->Update(0.1f);
    EXPECT_FALSE(group->collisionDisabled);
    EXPECT_EQ(group->collidedWithPlayer, 1);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const zPhysicsObject* object = group->objPtrs[i];
        EXPECT_EQ(Layer(object), uint32_t(ePOWLayer));
        EXPECT_TRUE(CastsShadow(object));
        EXPECT_TRUE(object->lifetimeSet);
        // Each lifetime lies from 18 up to, but not including, 22 seconds, which spreads out the
        // vanishing.
        EXPECT_GE(object->lifetime, 18.0f);
        EXPECT_LT(object->lifetime, 22.0f);
    }
    // Read before any physics step, so neither gravity nor damping has changed the velocity yet:
    // it is the impulse divided by the mass.
    const hkVector4 pushed = group->objPtrs[1]->havokSimObj->getLinearVelocity();
    // The middle object is at (0, -0.5, -0.5) and the player at (0, 0, -10). The difference (0,
    // -0.5, 9.5) has length 9.51, so the push points along about (0, -0.053, 0.999).
    xVec3 away = group->objPtrs[1]->entity->matrix.pos - players.at;
    away.normalize();
    EXPECT_NEAR(pushed.x(), away.x * zPOWGroup::kBurstImpulse / kMass, 1e-2f);
    EXPECT_NEAR(pushed.y(), away.y * zPOWGroup::kBurstImpulse / kMass, 1e-2f);
    EXPECT_NEAR(pushed.z(), away.z * zPOWGroup::kBurstImpulse / kMass, 1e-2f);
    // The outer two are about 4.06 from the centre, beyond sqrt(5) = 2.24. They get collisions,
    // shadow and a lifetime like the middle one, but no push, and so they sleep on.
    for (int i : {0, 2})
    {
        EXPECT_FALSE(group->objPtrs[i]->havokSimObj->isActive()) << "beyond the burst " << i;
        EXPECT_FLOAT_EQ(group->objPtrs[i]->havokSimObj->getLinearVelocity().length(), 0.0f) << i;
    }
}

TEST_F(POWGroups, OnceBurstEachVanishesEighteenToTwentyTwoSecondsLaterAfterASecondsFade)
{
    ASSERT_NE(Barrel({0, 0, 0}), nullptr);
    zPOWGroup* group = Make(10, Sphere({0, 0, 0}, 1), barrel->id);
    ASSERT_NE(group, nullptr);
    Hit(barrel, 1, {});
    constexpr float kStep = 0.05f;
    // A time of -1 means that it hasn't happened yet.
    std::vector<float> fadeStart(10, -1), vanished(10, -1);
    // A copy of the pointers, to show that an object stays in its own slot while others vanish
    // around it.
    std::vector<zPhysicsObject*> objects(group->objPtrs, group->objPtrs + 10);
    float t = 0;
    // 24 seconds in steps of 0.05, two more than the longest lifetime, so every object must be
    // gone by the end.
    for (int frame = 0; frame < 24 / kStep; ++frame)
    {
        group->Update(kStep);
        for (int i = 0; i < 10; ++i)
        {
            if (vanished[i] >= 0)
                continue;
            if (!group->objPtrs[i])
            {
                vanished[i] = t;
                continue;
            }
            EXPECT_EQ(group->objPtrs[i], objects[i]);
            // Takes the first frame in which the object is no longer opaque.
            if (fadeStart[i] < 0 && group->objPtrs[i]->entity->alpha < 1.0f)
                fadeStart[i] = t;
        }
        // Advanced after the checks, so a recorded time is that of the frame's start. A lifetime
        // of exactly 18 may show as 17.95, which is why the limits below are widened by a step.
        t += kStep;
    }
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GE(vanished[i], 18.0f - kStep);
        EXPECT_LE(vanished[i], 22.0f + kStep);
        // Both times are rounded to whole steps, so their difference may be off by up to two.
        EXPECT_NEAR(vanished[i] - fadeStart[i], 1.0f, 2 * kStep) << "fully opaque until its last second";
    }
}

TEST_F(POWGroups, AnObjectInWaterVanishesAQuarterSecondLaterAndTheOthersStay)
{
    zPOWGroup* group = Make(3, Sphere({0, 0, 0}, 1));
    ASSERT_NE(group, nullptr);
    zPhysicsObject* wet = group->objPtrs[0];
    // Sets the flag directly, so the test needs no water volume.
    wet->collidedWithWater = true;
    group->Update(0.1f);
    EXPECT_TRUE(wet->lifetimeSet);
    EXPECT_TRUE(wet->collidedWithWaterHandled);
    group->Update(0.1f);
    group->Update(0.1f);
    // The first update sets the lifetime to 0.25, and the next two take 0.1 each, which leaves
    // 0.05.
    EXPECT_EQ(group->objPtrs[0], wet) << "0.05 s left";
    // Two further updates use up what is left and empty the slot.
    group->Update(0.1f);
    group->Update(0.1f);
    EXPECT_EQ(group->objPtrs[0], nullptr);
    for (int i : {1, 2})
    {
        ASSERT_NE(group->objPtrs[i], nullptr);
        EXPECT_FALSE(group->objPtrs[i]->lifetimeSet) << "no burst, no lifetime";
    }
}

TEST_F(POWGroups, ResetTakesTheBodiesAwayAndPutsThemBackAtTheirStartOnTheThirdUpdate)
{
    // A settle time of 2 seconds keeps the bodies awake through the one second of falling below.
    Kind(kKind + 1, 0, 2.0f);
    zPOWGroup* group = Make(5, Sphere({0, 5, 0}, 1), 0, kKind + 1);
    ASSERT_NE(group, nullptr);
    const std::vector<xVec3> start = Positions(group);
    ASSERT_EQ(start.size(), 5u);
    for (int frame = 0; frame < 30; ++frame)
    {
        group->Update(1.0f / 30);
        xHavok_UpdateSimWorld(1.0f / 30);
    }
    // The loop ends on a physics step, so the group gets one more update before the entities'
    // positions are read.
    group->Update(1.0f / 30);
    const std::vector<xVec3> fallen = Positions(group);
    ASSERT_EQ(fallen.size(), 5u);
    EXPECT_LT(fallen[0].y, start[0].y - 1) << "awake: they fall";

    zEntEvent(nullptr, 0, group, eEventReset, nullptr, FE_YES);
    // The checks come before each update: ahead of the first, second and third the bodies are gone
    // and the entities still stand where they fell. The third update then puts both back.
    for (int update = 1; update <= 3; ++update)
    {
        SCOPED_TRACE(update);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(group->objPtrs[i]->havokSimObj, nullptr) << "out of the world until the third update";
        EXPECT_TRUE(Near(Positions(group)[0], fallen[0]));
        group->Update(1.0f / 30);
    }
    const std::vector<xVec3> back = Positions(group);
    ASSERT_EQ(back.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(Near(back[i], start[i])) << i;
        ASSERT_NE(group->objPtrs[i]->havokSimObj, nullptr);
        EXPECT_TRUE(xHavok_InSimWorld(group->objPtrs[i]->havokSimObj));
    }
    // A count of -1 means that no reset is pending.
    EXPECT_EQ(group->countdownToActivation, -1);
}

std::vector<uint32_t> s_triggerHeard;

// Takes the place of the trigger's own handler and passes nothing on, so the trigger itself
// doesn't react; the test sees just what the group sends.
int HearTrigger(xBase*, xBase*, uint32_t event, Sext::EventAny*)
{
    s_triggerHeard.push_back(event);
    return 1;
}

TEST_F(POWGroups, AnObjectFallingThroughAListedTriggerTellsItOnceOnEntryAndOnceOnExit)
{
    const uint64_t trigger = nextUid++;
    assets.Record(trigger, "TriggerOG",
                  {{"base", {{"id", trigger}, {"baseFlags", 1}}},
                   {"subtype", "Sphere"},
                   {"Sphere", {{"Center", Vec({0, 0, 0})}, {"Radius", 1}}}});
    auto* shape = xBaseCast<zTrigger>(xBaseFromEntity(assets.Activate<World::Entity>(trigger)));
    ASSERT_NE(shape, nullptr) << assets.reports;
    shape->eventFunc = HearTrigger;
    // The list is global, so entries left from an earlier run must go first.
    s_triggerHeard.clear();
    // The settle time of 5 seconds outlasts the 2 seconds that the loop may take, so the object
    // can't be put to sleep on its way.
    Kind(kKind + 1, 0, 5.0f);
    // It starts at height 2, a full unit above the top of the trigger's sphere, so the entry
    // happens during the fall and not at set-up.
    zPOWGroup* group = Make(1, {{"VolumeType", "Point"}, {"Point", {{"Position", Vec({0, 2, 0})}}}, {"triggers", {trigger}}},
                            0, kKind + 1);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->numTriggers, 1);
    // Ends once the object is below -2, clear of the sphere; the 60 frames only keep a stuck
    // object from looping without end.
    for (int frame = 0; frame < 60 && Positions(group)[0].y > -2; ++frame)
    {
        group->Update(1.0f / 30);
        xHavok_UpdateSimWorld(1.0f / 30);
    }
    // Gives the group a look at the result of the last physics step.
    group->Update(1.0f / 30);
    EXPECT_LT(Positions(group)[0].y, -1.0f) << "fallen through";
    // The whole list is compared, so a repeated entry, a missing exit or the wrong order would
    // each fail.
    EXPECT_EQ(s_triggerHeard, (std::vector<uint32_t>{eEventEnterAny, eEventExitAny}));
}

TEST_F(POWGroups, TheMagneticChargeIsABodyPropertyOfAttractingAndRepellingObjects)
{
    struct Case
    {
        int charge;
        bool has;
        int value;
    };
    for (const Case c : {Case{1, true, 1}, Case{-1, true, -1}, Case{0, false, 0}})
    {
        SCOPED_TRACE(c.charge);
        // A new kind for every charge, so no case reads the record of the one before.
        const uint64_t kind = nextUid++;
        Kind(kind, c.charge, 0);
        zPOWGroup* group = Make(1, Sphere({0, 0, 0}, 1), 0, kind);
        ASSERT_NE(group, nullptr);
        const hkpRigidBody* body = group->objPtrs[0]->havokSimObj;
        ASSERT_NE(body, nullptr);
        // A charge of 0 leaves the property off the body altogether rather than storing a 0.
        EXPECT_EQ(body->hasProperty(zPhysicsObject::kPropertyMagnetic), c.has);
        if (c.has)
        {
            EXPECT_EQ(body->getProperty(zPhysicsObject::kPropertyMagnetic).getInt(), c.value);
        }
        // The pointer is stored as xBase, so it must be read back as xBase before it is compared
        // with the object.
        EXPECT_EQ(reinterpret_cast<xBase*>(body->getUserData()), group->objPtrs[0]) << "the body's owner";
    }
}

TEST_F(POWGroups, AHitWithAnUpwardKnockBackLiftsASleepingObject)
{
    // Mass 1 and no settle time: the bodies sleep until something wakes them, so an active body
    // shows that the hit worked.
    Kind(kKind + 1, 0, 0, 1);
    zPOWGroup* group = Make(2, Sphere({0, 0, 0}, 1), 0, kKind + 1);
    ASSERT_NE(group, nullptr);
    zPhysicsObject* lifted = group->objPtrs[0];
    zPhysicsObject* spared = group->objPtrs[1];
    ASSERT_FALSE(lifted->havokSimObj->isActive());
    const float y = lifted->havokSimObj->getPosition().y();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad component is enough to refuse the whole knock-back, even with a good upward part.
    // This hit comes first, so the list of later checks also shows that lifting the other leaves
    // this object asleep.
    Hit(spared, 1, {nan, 10, 0});
    Hit(lifted, 1, {0, 10, 0});
    EXPECT_TRUE(lifted->havokSimObj->isActive());
    EXPECT_FALSE(spared->havokSimObj->isActive()) << "a knock-back that is no number is refused";
    // A tenth of a second of physics. The rise is checked with a margin, and the speed must still
    // point upwards despite gravity.
    for (int frame = 0; frame < 3; ++frame)
        xHavok_UpdateSimWorld(1.0f / 30);
    EXPECT_GT(lifted->havokSimObj->getPosition().y(), y + 0.05f);
    EXPECT_GT(lifted->havokSimObj->getLinearVelocity().y(), 0.0f);
}

TEST_F(POWGroups, SleepWakeDestroyDisableAndEnableReachEveryObject)
{
    Kind(kKind + 1, 0, 5.0f);
    zPOWGroup* group = Make(3, Sphere({0, 0, 0}, 1), 0, kKind + 1);
    ASSERT_NE(group, nullptr);
    const auto awake = [group] {
        int count = 0;
        // Empty slots count as not awake, but an object that is present must have a body.
        for (int i = 0; i < group->numObjs; ++i)
            count += group->objPtrs[i] && group->objPtrs[i]->havokSimObj->isActive() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(awake(), 3) << "a settle time: added awake";
    zEntEvent(nullptr, group, eEventPhysicsSleep, nullptr);
    EXPECT_EQ(awake(), 0);
    zEntEvent(nullptr, group, eEventPhysicsWake, nullptr);
    EXPECT_EQ(awake(), 3);
    // 20 updates of a quarter second add up to exactly the settle time of 5 seconds.
    for (int frame = 0; frame < 5.0f / 0.25f; ++frame)
        group->Update(0.25f);
    EXPECT_EQ(awake(), 0) << "settled when the settle time ran out";

    zEntEvent(nullptr, group, Util::EventId("Destroy"), nullptr);
    EXPECT_TRUE(Positions(group).empty());
    zEntEvent(nullptr, group, eEventEnable, nullptr);
    EXPECT_TRUE(Positions(group).empty()) << "enabled all along: nothing to make again";
    // Disabling alone takes nothing away. The update that follows, while disabled, gives the
    // objects back, and the next enable then makes new ones.
    zEntEvent(nullptr, group, eEventDisable, nullptr);
    group->Update(0.1f);
    zEntEvent(nullptr, group, eEventEnable, nullptr);
    EXPECT_EQ(Positions(group).size(), 3u) << "enabled again after a disabled update: the objects are made anew";
    // The objects are still there right after the event; the check after the update shows when
    // they go.
    zEntEvent(nullptr, group, eEventDisable, nullptr);
    EXPECT_EQ(Positions(group).size(), 3u);
    group->Update(0.1f);
    EXPECT_TRUE(Positions(group).empty()) << "a disabled group gives its objects back at its update";
}

TEST_F(POWGroups, TheManagerJoinsTheModulesAndItsSceneExitGivesEveryObjectBack)
{
    EXPECT_EQ(g_gameModules[GAME_MODULE_POW_MANAGER], &gPOWManager);
    zPOWGroup* group = Make(4, Sphere({0, 0, 0}, 1));
    ASSERT_NE(group, nullptr);
    // Four objects with two blocks each.
    EXPECT_EQ(zPOWManager::factory.BlocksInUse(), 8u) << "an object and its render part each";
    gPOWManager.SceneExit();
    EXPECT_EQ(zPOWManager::factory.BlocksInUse(), 0u);
    EXPECT_TRUE(Positions(group).empty());
    // Lays the factory out again, so that the SceneExit in TearDown has its ScenePrepare as in the
    // other tests.
    gPOWManager.ScenePrepare();
}

TEST_F(POWGroups, ARandomModelListSumsItsWeights)
{
    const uint64_t uid = nextUid++;
    // The weights 1, 2 and 3 sum to 6. The third entry has no model, and its weight counts all the
    // same.
    assets.Record(uid, "RandomModelList",
                  {{"base", {{"id", uid}, {"baseFlags", 1}}},
                   {"ModelList",
                    {{{"Model", {{"modelPrototypeID", kChipModel}}}, {"Weight", 1}},
                     {{"Model", {{"modelPrototypeID", kChipModel}}}, {"Weight", 2}},
                     {{"Weight", 3}}}}});
    auto* list = xBaseCast<zRandomModelList>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
    ASSERT_NE(list, nullptr) << assets.reports;
    EXPECT_FLOAT_EQ(list->totalWeight, 6.0f);
    // The sum must stay 6 after the event: adding the weights again without starting from 0 would
    // give 12.
    zEntEvent(nullptr, 0, list, eEventDebugReset, nullptr, FE_YES);
    EXPECT_FLOAT_EQ(list->totalWeight, 6.0f);
    EXPECT_TRUE(xBaseIsEnabled(list));
}

} // namespace zPOWGroupTest
