// The NPC model: the cone helpers, the ray collector in a real world, the body's
// bound, facing, listeners and character proxy, the NPC-type test, the kill
// notice and the NPC's position. Templates and entity parts are written by the
// tools.
#include "Core/x/xEvent.h"
#include "Engine/Util/RTTID.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCHelper.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Tests/fixtures/NPCBodyWorld.h"
#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zNPCModelTest {

constexpr float kPi = 3.14159265f;

// A point at `degrees` off the heading (turned about Y), at distance 10.
xVec3 Around(const xVec3& origin, float headingYaw, float degrees, float up = 0.0f)
{
    // Yaw 0 looks along +Z and a quarter turn along +X, so sine goes to x and cosine to z. The
    // height comes on top of the 10 units, which stay the horizontal distance whatever `up` is.
    const float a = headingYaw + degrees * kPi / 180.0f;
    return origin + xVec3{10.0f * std::sin(a), up, 10.0f * std::cos(a)};
}

// Both helpers give a tangent whose sign tells front from behind, not left from right: 60 degrees
// to either side reads the same. GetTanTheta2 gives the square with that sign put back, so 30
// degrees reads 0.57735 in XZ and 1/3 squared, and 150 degrees reads the same two numbers negated.
// A caller comparing against a cone's limit must square the limit for the first helper and not for
// the second.
TEST(zNPCHelper, TangentsMeasureTheAngleOffTheHeadingAndAreNegativeBehind)
{
    const xVec3 origin{2.0f, 1.0f, -3.0f};
    const struct
    {
        float headingYaw; // radians
        float degrees;    // off the heading, about Y
        float tan2;
        float tanXZ;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 30.0f, 1.0f / 3.0f, 0.57735f},
        {0.0f, -60.0f, 3.0f, 1.73205f},
        {kPi / 2, 45.0f, 1.0f, 1.0f},       // heading +X
        {kPi / 2, 180.0f, -0.0f, -0.0f},    // straight behind
        {-kPi / 4, 150.0f, -1.0f / 3.0f, -0.57735f},
    };
    // Each row is tried with the forward vector built from the same yaw that places the point, so
    // a result depends on the angle between the two and not on where the heading points in the
    // world.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "heading " << c.headingYaw << ", " << c.degrees << " degrees");
        const xVec3 forward{std::sin(c.headingYaw), 0.0f, std::cos(c.headingYaw)};
        const xVec3 point = Around(origin, c.headingYaw, c.degrees);
        EXPECT_NEAR(zNPCHelper::GetTanTheta2(&origin, &forward, &point), c.tan2, 1e-4f);
        EXPECT_NEAR(zNPCHelper::GetTanThetaXZ(&origin, &forward, &point), c.tanXZ, 1e-4f);
    }

    // Height counts in the squared form only.
    const xVec3 forward{0.0f, 0.0f, 1.0f};
    // Ten up and ten ahead is 45 degrees off the axis in space, so the squared form gives 1. Seen
    // from above, the point lies straight ahead and the XZ form gives 0.
    const xVec3 above = origin + xVec3{0.0f, 10.0f, 10.0f};
    EXPECT_NEAR(zNPCHelper::GetTanTheta2(&origin, &forward, &above), 1.0f, 1e-5f);
    EXPECT_NEAR(zNPCHelper::GetTanThetaXZ(&origin, &forward, &above), 0.0f, 1e-6f);
    // The height adds to the size of the squared value but does not decide its sign: ten behind
    // and ten up is still negative.
    const xVec3 behindAbove = origin + xVec3{0.0f, 10.0f, -10.0f};
    EXPECT_LT(zNPCHelper::GetTanTheta2(&origin, &forward, &behindAbove), 0.0f);
}

// Near the plane through the origin the forward distance approaches 0 and the ratio would blow up,
// so it is held at a limit. The limits fit a divisor of 0.00001: a point 1 to the side gives 1 /
// 0.00001 = 1e5, squared 1e10. The origin itself gives 0 over that, which is 0, so it reads as on
// the axis and in front.
TEST(zNPCHelper, APointLevelWithTheOriginReadsAsFarOffTheAxisOnItsSide)
{
    const xVec3 origin{0.0f, 0.0f, 0.0f};
    const xVec3 forward{0.0f, 0.0f, 1.0f};
    const struct
    {
        xVec3 point;
        float tan2;
        float tanXZ;
    } cases[] = {
        {{1.0f, 0.0f, 0.0f}, 1e10f, 1e5f},           // z 0 counts as in front
        {{1.0f, 0.0f, 0.000005f}, 1e10f, 1e5f},      // below 0.00001 in front
        {{1.0f, 0.0f, -0.000005f}, -1e10f, -1e5f},   // above -0.00001 behind
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},            // the origin itself
        {{0.5f, 0.0f, 0.00002f}, 625e6f, 25000.0f},  // far enough: the true ratio
    };
    // The comparison is relative here: an absolute tolerance like the one used for ordinary angles
    // would mean nothing at 1e10. The last row is past the limit and gives 0.5 / 0.00002 = 25000,
    // squared 625e6.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "point " << c.point.x << ", " << c.point.z);
        EXPECT_FLOAT_EQ(zNPCHelper::GetTanTheta2(&origin, &forward, &c.point), c.tan2);
        EXPECT_FLOAT_EQ(zNPCHelper::GetTanThetaXZ(&origin, &forward, &c.point), c.tanXZ);
    }
}

// The local frame has the heading as its Z axis and keeps the world's Y. With the heading along
// +X, the world vector (3, 4, 0) is 3 ahead, 4 up and 0 to the side, hence (0, 4, 3).
TEST(zNPCHelper, RotatesIntoTheHeadingsFrame)
{
    xVec3 out{};
    zNPCHelper::RotateWorldToLocal(out, xVec3{3.0f, 4.0f, 0.0f}, xVec3{1.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.y, 4.0f);
    EXPECT_FLOAT_EQ(out.z, 3.0f);
}

// --- The ray collector in a real world ------------------------------------------------

class zNPCRayHitCollectorTest : public Fixtures::PhysicsWorld
{
protected:
    // A box on the NPC layer owned by `owner` (null: level geometry), its near
    // face at z.
    hkpRigidBody* Wall(float z, xBase* owner)
    {
        // The third vector holds half sizes, so a centre at z + 0.5 with a half depth of 0.5 puts
        // the near face exactly at z. In X and Y the wall reaches from -2 to 2.
        hkpRigidBody* body = AddBox(hkVector4(0, 0, z + 0.5f), hkVector4(2, 2, 0.5f), hkpMotion::MOTION_FIXED, eNPCLayer);
        // The user data is how the collector gets from a body to its object. It is stored as an
        // xBase pointer and has to be read back as one; 0 marks a body no object owns.
        body->setUserData(reinterpret_cast<uintptr_t>(owner));
        return body;
    }
    // The ray is 10 units long from the origin, so the hit fraction is the wall's z divided by 10:
    // a wall at 4 is hit at 0.4.
    void Cast(zNPCRayHitCollector& collector)
    {
        xHavok_TestRayInSimWorld(hkVector4(0, 0, 0), hkVector4(0, 0, 10), collector, eNPCLayer, nullptr);
    }

    // Plain objects are enough, since the tests compare only their addresses.
    xBase self{nullptr}, near{nullptr}, far{nullptr};
};

// The ignored wall at 2 is the nearest of the three, so a collector that took the first hit would
// report it. The one at 4 must win over the one at 6 in whatever order the world reports them. The
// normal points back at the ray's start, along -Z.
TEST_F(zNPCRayHitCollectorTest, TheNearestOwnedHitWinsAndTheIgnoredObjectIsPassed)
{
    Wall(2.0f, &self);
    Wall(4.0f, &near);
    Wall(6.0f, &far);
    zNPCRayHitCollector collector(&self);
    Cast(collector);
    EXPECT_TRUE(collector.hitIt);
    EXPECT_EQ(collector.hitObj, &near);
    EXPECT_NEAR(collector.nearDist, 0.4f, 1e-3f);
    EXPECT_NEAR(collector.hitNormal.z, -1.0f, 1e-3f);

    // A ray at x 5 passes beside the walls, which end at x 2. With no hit the distance stays at 1,
    // the whole ray, so it can be used as a fraction without looking at hitIt first.
    zNPCRayHitCollector clear(&self);
    xHavok_TestRayInSimWorld(hkVector4(5, 0, 0), hkVector4(5, 0, 10), clear, eNPCLayer, nullptr);
    EXPECT_FALSE(clear.hitIt);
    EXPECT_EQ(clear.hitObj, nullptr);
    EXPECT_FLOAT_EQ(clear.nearDist, 1.0f);
}

// A body without an owner ends the search: hitIt is set while hitObj stays null, so a caller must
// not take hitIt to mean that there is an object. The level wall at 3 stands before the object at
// 6 and the distance is 3 / 10.
TEST_F(zNPCRayHitCollectorTest, LevelGeometryBlocksTheLineOutrightAndKeepsItsDistance)
{
    Wall(6.0f, &near);
    Wall(3.0f, nullptr);
    zNPCRayHitCollector collector(&self);
    Cast(collector);
    EXPECT_TRUE(collector.hitIt);
    EXPECT_EQ(collector.hitObj, nullptr) << "the level is no object";
    EXPECT_NEAR(collector.nearDist, 0.3f, 1e-3f) << "a distance measured over level ground is the ground's";
    // Havok drops hits beyond the early-out fraction, so a fraction of 0 keeps the object's wall
    // behind the level from replacing the result.
    EXPECT_FLOAT_EQ(collector.m_earlyOutHitFraction, 0.0f) << "nothing after it counts";
}

// --- The bound ---------------------------------------------------------------------------

class zNPCBody : public Fixtures::NPCBodyWorld
{
};

// The unit box stands on the feet, with its centre half its height up. It is scaled by the
// template's scale times the model's, and then the offset is added. For instance (1, 2, 1) times
// (2, 1, 4) is (2, 2, 4), so the half sizes are (1, 1, 2) and the centre is at y 1. The offset
// comes last and is not scaled or pulled back to the feet: with an offset of 2 in y the box starts
// at y 2.
TEST_F(zNPCBody, TheBoundIsTheScaledUnitBoxFromTheFeetUpMovedByTheOffset)
{
    const struct
    {
        const char* what;
        nlohmann::json fields;
        xVec3 scale;
        xVec3 center, extent;
        // Both radii come from the half sizes in X and Z: the first is the larger, the second the
        // smaller. Height has no part in either.
        float radiusXZ, minRadiusXZ;
    } cases[] = {
        {"no template scale", {{"BoundScaleV", {{"x", 1}, {"y", 1}, {"z", 1}}}}, {1, 1, 1}, {0, 0.5f, 0},
         {0.5f, 0.5f, 0.5f}, 0.5f, 0.5f},
        {"template scale", {{"BoundScaleV", {{"x", 2}, {"y", 3}, {"z", 1}}}}, {1, 1, 1}, {0, 1.5f, 0},
         {1, 1.5f, 0.5f}, 1.0f, 0.5f},
        {"model scale too", {{"BoundScaleV", {{"x", 1}, {"y", 2}, {"z", 1}}}}, {2, 1, 4}, {0, 1, 0}, {1, 1, 2},
         2.0f, 1.0f},
        {"offset", {{"BoundScaleV", {{"x", 1}, {"y", 1}, {"z", 1}}}, {"BoundOffset", {{"x", 1}, {"y", 2}, {"z", 3}}}},
         {1, 1, 1}, {1, 2.5f, 3}, {0.5f, 0.5f, 0.5f}, 0.5f, 0.5f},
        // Upside down the box lies below the feet: it is stretched to reach them.
        {"negative height", {{"BoundScaleV", {{"x", 1}, {"y", -2}, {"z", 1}}}}, {1, 1, 1}, {0, -1, 0},
         {0.5f, 1, 0.5f}, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCBound bound;
        bound.Init(nullptr, &Template(c.fields), &c.scale);
        EXPECT_TRUE(bound.isInit);
        // The half sizes must come out positive even for the negative height, where -2 gives a
        // centre at y -1 and a half height of 1.
        const float got[] = {bound.center.x, bound.center.y, bound.center.z,
                             bound.extent.x, bound.extent.y, bound.extent.z};
        const float want[] = {c.center.x, c.center.y, c.center.z, c.extent.x, c.extent.y, c.extent.z};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(got[i], want[i]) << "component " << i;
        EXPECT_FLOAT_EQ(bound.GetBoundRadiusXZ(), c.radiusXZ);
        EXPECT_FLOAT_EQ(bound.GetBoundMinRadiusXZ(), c.minRadiusXZ);
    }
}

// CollisionShape decides where the box comes from: 0, 2 and 4 use the render parts, 6 uses the
// collision mesh, and the other shapes tried here, 1 and 7, use the unit box. A source that the
// model lacks also falls back to the unit box.
TEST_F(zNPCBody, TheBoundTakesTheModelsBoxesByShapeAndStillStartsAtTheFeet)
{
    // A box lying above the origin (y 2 to 3) as the model's one render part,
    // and the quad model whose prototype names a collision mesh whose points
    // span x -1 to 1, y 0.5 to 2 and z -0.5 to 0.5.
    constexpr uint64_t kHighBox = 0x5000, kMesh = 0x5100;
    // This part spans y 2 to 3, with its centre at z 0.1. Stretched down to the feet it spans y 0
    // to 3, so the centre and the half height are both 1.5 while X and Z stay as they were.
    assets.Mesh(kHighBox,
                "v -0.3 2 -0.2\nv 0.3 2 -0.2\nv 0.3 3 0.4\nv -0.3 3 0.4\n"
                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n",
                kQuadModel + 0x100);
    // The mesh starts at y 0.5, so it is stretched as well: y 0 to 2 gives a centre at 1 and a
    // half height of 1.
    Tools::CollisionMeshDesc mesh;
    mesh.shapes.push_back(Tools::CollisionShapeDesc::Mesh(
        {{-1.0f, 0.5f, -0.5f}, {1.0f, 0.5f, -0.5f}, {-1.0f, 2.0f, 0.5f}, {1.0f, 2.0f, 0.5f}}, {{0, 1, 2}, {1, 3, 2}}));
    // The root names the mesh's shape by its place in `shapes`; here it is the one just added.
    mesh.rootShape = 0;
    ASSERT_NE(Load(kMesh, mesh), nullptr) << assets.reports;
    MeshModel(kMesh);
    World::xOGModel* high = World::xOGModel::Create(Asset({{"modelInstance", {{"modelPrototypeID", kHighBox}}}}).modelInstance,
                                                    World::ModelInstanceArticle::eDontCastShadow);
    World::xOGModel* meshed = World::xOGModel::Create(Asset({{"modelInstance", {{"modelPrototypeID", kMeshModel}}}}).modelInstance,
                                                      World::ModelInstanceArticle::eDontCastShadow);
    ASSERT_NE(high, nullptr) << assets.reports;
    ASSERT_NE(meshed, nullptr) << assets.reports;

    const struct
    {
        const char* what;
        World::xOGModel* model;
        int shape;
        xVec3 center, extent;
    } cases[] = {
        // From the part's box, stretched down to the feet.
        {"shape 0, box above the origin", high, 0, {0, 1.5f, 0.1f}, {0.3f, 1.5f, 0.3f}},
        {"shape 2", high, 2, {0, 1.5f, 0.1f}, {0.3f, 1.5f, 0.3f}},
        {"shape 4", high, 4, {0, 1.5f, 0.1f}, {0.3f, 1.5f, 0.3f}},
        // The render parts win over the collision mesh (the flat quad, which
        // reaches below the feet already).
        {"shape 0 with a mesh", meshed, 0, {0, 0, 0}, {1, 1, 0}},
        {"shape 6: the collision mesh", meshed, 6, {0, 1, 0}, {1, 1, 0.5f}},
        {"shape 6 without a mesh: the unit box", high, 6, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}},
        {"shape 1: the unit box", high, 1, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}},
        {"shape 7: the unit box", meshed, 7, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}},
        {"shape 0 without a model: the unit box", nullptr, 0, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCBound bound;
        const xVec3 scale{1.0f, 1.0f, 1.0f};
        bound.Init(c.model, &Template({{"CollisionShape", c.shape}, {"BoundScaleV", {{"x", 1}, {"y", 1}, {"z", 1}}}}),
                   &scale);
        // The bound keeps the pointer it was given whichever source the box came from, null
        // included.
        EXPECT_EQ(bound.modelInst, c.model);
        EXPECT_NEAR((bound.center - c.center).length(), 0.0f, 1e-5f)
            << bound.center.x << ", " << bound.center.y << ", " << bound.center.z;
        EXPECT_NEAR((bound.extent - c.extent).length(), 0.0f, 1e-5f)
            << bound.extent.x << ", " << bound.extent.y << ", " << bound.extent.z;
        // At or below rather than equal: the flat quad reaches down to y -1 and is not cut off at
        // the feet.
        EXPECT_LE(bound.center.y - bound.extent.y, 0.0f) << "the bound reaches down to the feet";
    }
    // The test made these two models itself, so it also destroys them.
    high->Destroy();
    meshed->Destroy();
}

// Along the longest axis, a capsule's radius is the larger of the two other half sizes, and its
// ends are drawn in by that radius so that the round caps stay inside the box. For the tall box
// that is 0.9 - 0.4 = 0.5 either side of y 0.9, giving 0.4 and 1.4. A cylinder has flat ends and
// keeps the full length, 0 to 1.8.
TEST_F(zNPCBody, CapsulesRunAlongTheLongestAxisAndNeverCollapseToAPoint)
{
    const struct
    {
        const char* what;
        xVec3 extent;
        // In these rows 0 lets the cylinder follow the longest axis and 2 puts it on Y. The
        // capsule runs along the longest axis even in the row with 2. There the cylinder's radius
        // is 1, the larger half size across Y, and its ends are 0.9 - 0.2 and 0.9 + 0.2.
        int mainAxis;
        xVec3 capA, capB;
        float capRadius;
        xVec3 cylA, cylB;
        float cylRadius;
    } cases[] = {
        {"tall", {0.4f, 0.9f, 0.3f}, 0, {0, 0.4f, 0}, {0, 1.4f, 0}, 0.4f, {0, 0, 0}, {0, 1.8f, 0}, 0.4f},
        {"long in Z", {0.3f, 0.2f, 1.0f}, 0, {0, 0.9f, -0.7f}, {0, 0.9f, 0.7f}, 0.3f, {0, 0.9f, -1}, {0, 0.9f, 1}, 0.3f},
        {"long in X, cylinder on Y", {1.0f, 0.2f, 0.3f}, 2, {-0.7f, 0.9f, 0}, {0.7f, 0.9f, 0}, 0.3f,
         {0, 0.7f, 0}, {0, 1.1f, 0}, 1.0f},
        // A ball: the capsule's ends meet and are pulled 0.00001 apart.
        {"round", {0.5f, 0.5f, 0.5f}, 0, {0, 0.9f, 0}, {0.00001f, 0.9f, 0}, 0.5f, {-0.5f, 0.9f, 0},
         {0.5f, 0.9f, 0}, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCBound bound;
        // The fields are filled by hand instead of through Init, so the results rest only on the
        // centre, the half sizes and the axis. With three equal half sizes the X axis is taken.
        bound.center.assign(0.0f, 0.9f, 0.0f);
        bound.extent = c.extent;
        bound.mainAxis = static_cast<eNPCEntityCollMainAxis>(c.mainAxis);
        xVec3 a{}, b{};
        float r = 0.0f;
        bound.GetCapsuleLocal(a, b, r);
        EXPECT_NEAR((a - c.capA).length(), 0.0f, 1e-5f) << "capsule start";
        EXPECT_NEAR((b - c.capB).length(), 0.0f, 1e-5f) << "capsule end";
        EXPECT_FLOAT_EQ(r, c.capRadius);
        bound.GetCylinderLocal(a, b, r);
        EXPECT_NEAR((a - c.cylA).length(), 0.0f, 1e-5f) << "cylinder start";
        EXPECT_NEAR((b - c.cylB).length(), 0.0f, 1e-5f) << "cylinder end";
        EXPECT_FLOAT_EQ(r, c.cylRadius);
    }
}

// --- The body ------------------------------------------------------------------------------

TEST_F(zNPCBody, AttachingMarksTheBodyAsAnNPCsAndPlacesItWhereItsStatusSays)
{
    // The place and yaw given here are the status the body must take up when it is attached. The
    // later checks read them back through the NPC and through the body.
    zNPCBase* npc = NPC(&Template(), xVec3{3.0f, 2.0f, -1.0f}, kPi / 2);
    zNPCEntity* body = npc->npcEntity;
    EXPECT_EQ(body->baseType, zNPCEntity::kType);
    EXPECT_EQ(body->baseFlags & 0x109, 0x109) << "enabled, NPC body and the reset bits";
    ASSERT_NE(body->frame, nullptr);
    xVec3 at{};
    npc->GetPosition(at);
    EXPECT_NEAR((at - xVec3{3.0f, 2.0f, -1.0f}).length(), 0.0f, 1e-5f);
    EXPECT_NEAR(body->GetYaw(), kPi / 2, 1e-5f);
    // The default template's box has a radius of 0.4 and a middle 0.9 above the feet, so feet at y
    // 2 put the centre at 2.9. Tests further down count on the same two numbers.
    EXPECT_FLOAT_EQ(body->GetBoundRadiusXZ(), 0.4f);
    xVec3 center{};
    body->GetBoundCenter(center);
    EXPECT_NEAR((center - xVec3{3.0f, 2.9f, -1.0f}).length(), 0.0f, 1e-5f);

    // Without a body the NPC is where its status keeps it.
    npc->npcStatus.lastPos.assign(7.0f, 8.0f, 9.0f);
    // The body is only unhooked for the check and put back afterwards, so the NPC does not lose
    // hold of it.
    const zNPCEntity* kept = npc->npcEntity;
    npc->npcEntity = nullptr;
    npc->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, 7.0f);
    npc->npcEntity = const_cast<zNPCEntity*>(kept);
}

// The yaws stay between -pi and pi, so the yaw read back can be compared directly with the one
// set.
TEST_F(zNPCBody, FacingByYawAndByHeadingAgree)
{
    zNPCEntity* body = NPC(nullptr, xVec3{})->npcEntity;
    for (float yaw : {0.0f, 0.5f, -2.0f, 3.0f})
    {
        SCOPED_TRACE(yaw);
        body->SetFrameFromYaw(yaw);
        EXPECT_NEAR(body->GetYaw(), yaw, 1e-5f);
        const xMat4x3& m = body->Model()->Mat;
        EXPECT_NEAR(m.left.x * m.at.x + m.left.z * m.at.z, 0.0f, 1e-6f) << "left is square to forward";
        EXPECT_FLOAT_EQ(m.up.y, 1.0f);
    }
    // A heading along -X is a yaw of minus a quarter turn. Its left axis is (h.z, 0, -h.x) = (0,
    // 0, 1).
    xVec3 h{-1.0f, 0.0f, 0.0f};
    body->SetFrameFromHeading(h);
    EXPECT_NEAR(body->GetYaw(), -kPi / 2, 1e-5f);
    EXPECT_FLOAT_EQ(body->Model()->Mat.left.z, 1.0f) << "left = (h.z, 0, -h.x)";
}

// It counts the solver's callbacks and leaves the constraints alone, so listening does not change
// how the body moves.
class RecordingListener : public zNPCCollisionListener
{
public:
    void processConstraintsCallback(const hkpCharacterProxy*, const hkArray<hkpRootCdPoint>&,
                                    hkpSimplexSolverInput&) override
    {
        ++calls;
    }
    int calls = 0;
};

// The body stores up to four listeners, and they outlive the proxy: Disable destroys the proxy,
// Enable makes a new one and the stored listeners are added to it. A stored listener's npc field
// names its NPC; for one that was turned away or taken out it is null.
TEST_F(zNPCBody, ListenersAreKeptOnceUpToFourAndFollowTheCharacterAcrossCollisionChanges)
{
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    zNPCBase* npc = NPC(&Template(), xVec3{0.0f, 0.0f, 0.0f});
    zNPCEntity* body = npc->npcEntity;
    ASSERT_NE(body->GetCharacterProxy(), nullptr);

    RecordingListener listeners[5];
    for (RecordingListener& l : listeners)
        body->RegisterCollisionListener(&l);
    body->RegisterCollisionListener(&listeners[0]);
    EXPECT_EQ(listeners[0].npc, npc);
    EXPECT_EQ(listeners[4].npc, nullptr) << "a fifth is not kept";

    body->frame->vel.assign(1.0f, 0.0f, 0.0f);
    body->UpdateWithVelocity(1.0f / 60);
    // Equal counts for the first and last stored listener show that registering the first one
    // again did not make it heard twice.
    EXPECT_EQ(listeners[0].calls, listeners[3].calls);
    EXPECT_GT(listeners[0].calls, 0) << "each stored listener hears the proxy once per solve";
    EXPECT_EQ(listeners[4].calls, 0);

    // Off and on again: the stored ones are added to the new proxy.
    body->Disable();
    EXPECT_EQ(body->GetCharacterProxy(), nullptr);
    EXPECT_EQ(body->GetPhantomObject(), nullptr);
    body->Enable();
    ASSERT_NE(body->GetCharacterProxy(), nullptr);
    // Taken out while the proxy exists, a listener has to leave both the body's store and the live
    // proxy. The unchanged count after the next step shows the second.
    body->UnregisterCollisionListener(&listeners[1]);
    EXPECT_EQ(listeners[1].npc, nullptr);
    const int before[] = {listeners[0].calls, listeners[1].calls};
    body->UpdateWithVelocity(1.0f / 60);
    EXPECT_GT(listeners[0].calls, before[0]);
    EXPECT_EQ(listeners[1].calls, before[1]);
    // The listeners are locals of this test and are gone before the fixture's body is, so those
    // still stored must be taken out here. Number 1 is out already and number 4 was never kept.
    body->UnregisterCollisionListener(&listeners[0]);
    body->UnregisterCollisionListener(&listeners[2]);
    body->UnregisterCollisionListener(&listeners[3]);
}

// The velocity is the caller's to set for each step. Two seconds at 2 units/s would carry the body
// 4 units, but the wall's face at 2.5 less the radius of 0.4 stops it at about 2.1.
TEST_F(zNPCBody, TheProxyMovesTheBodyByItsFrameVelocityAndStandsItOnTheFloor)
{
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    AddBox(hkVector4(3, 1, 0), hkVector4(0.5f, 1, 5), hkpMotion::MOTION_FIXED, eFixedLayer); // a wall at x 2.5
    zNPCBase* npc = NPC(&Template(), xVec3{0.0f, 0.1f, 0.0f});
    zNPCEntity* body = npc->npcEntity;
    EXPECT_EQ(body->collisionType, eNPCEntityCollType_CharacterProxy);
    // The low five bits of Havok's filter info hold the layer, hence the mask here and in the
    // tests below.
    EXPECT_EQ(body->GetCollidable()->getCollisionFilterInfo() & 0x1F, uint32_t(eNPCLayer));
    const hkpShapePhantom* phantom = body->GetPhantomObject();
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(reinterpret_cast<xBase*>(phantom->getUserData()), body) << "the phantom names its body";

    for (int i = 0; i < 120; ++i)
    {
        // The speed along X is set afresh because the step may change it at the wall. Y builds on
        // what the last step left, with 19.6 per second squared added here, since the proxy step
        // adds no gravity.
        body->frame->vel.assign(2.0f, body->frame->vel.y - 19.6f / 60, 0.0f);
        body->UpdateWithVelocity(1.0f / 60);
    }
    xVec3 at{};
    npc->GetPosition(at);
    EXPECT_TRUE(body->floorCollision);
    EXPECT_TRUE(body->entityPosUpdated);
    EXPECT_NEAR(at.y, 0.0f, 0.06f) << "the model stands on the floor";
    EXPECT_GT(at.x, 1.8f) << "it walked";
    EXPECT_LT(at.x, 2.5f - 0.4f + 0.01f) << "the wall stopped it";
    xVec3 center{};
    body->GetAABBCenter(center);
    EXPECT_NEAR(center.x, at.x, 0.01f);
    // The proxy stands 0.05 above the model, so the capsule's middle is 0.05 + 0.9 over the
    // model's position.
    EXPECT_NEAR(center.y, at.y + 0.05f + 0.9f, 0.06f) << "the capsule's middle";

    body->KillVelocity();
    EXPECT_FLOAT_EQ(body->frame->vel.length(), 0.0f);
    EXPECT_FLOAT_EQ(body->frame->oldvel.length(), 0.0f);
}

TEST_F(zNPCBody, TheProxyAddsNoGravityOfItsOwnToTheVelocityItIsGiven)
{
    // The steering puts gravity into the frame velocity: the proxy step must not
    // add the world's again.
    zNPCEntity* body = NPC(&Template(), xVec3{0.0f, 5.0f, 0.0f})->npcEntity;
    body->frame->vel.assign(0.0f, -2.0f, 0.0f);
    for (int i = 0; i < 30; ++i)
        body->UpdateWithVelocity(1.0f / 60);
    EXPECT_NEAR(body->Model()->Mat.pos.y, 5.0f - 1.0f - 0.05f, 1e-3f) << "2 units/s for half a second, no more";
    EXPECT_NEAR(body->frame->vel.y, -2.0f, 1e-4f);
    EXPECT_FALSE(body->floorCollision);
}

// Having no controller means two different things. With collision type 0 the velocity moves the
// model directly: (1, 2, 3) for half a second is (0.5, 1, 1.5). A body that should have a
// controller but got no shape stays where it is rather than passing through the world.
TEST_F(zNPCBody, ABodyWithoutCollisionMovesFreelyAndOneWithAnUnbuiltShapeStaysPut)
{
    zNPCEntity* free = NPC(&Template({{"CollisionType", 0}}), xVec3{})->npcEntity;
    EXPECT_EQ(free->collisionType, eNPCEntityCollType_None);
    free->frame->vel.assign(1.0f, 2.0f, 3.0f);
    free->UpdateWithVelocity(0.5f);
    EXPECT_NEAR((free->Model()->Mat.pos - xVec3{0.5f, 1.0f, 1.5f}).length(), 0.0f, 1e-5f);

    // The model's own collision mesh (shape 6) makes no character here.
    zNPCEntity* meshShaped = NPC(&Template({{"CollisionShape", 6}}), xVec3{})->npcEntity;
    EXPECT_EQ(meshShaped->GetCollidable(), nullptr);
    meshShaped->frame->vel.assign(1.0f, 0.0f, 0.0f);
    meshShaped->UpdateWithVelocity(0.5f);
    EXPECT_FLOAT_EQ(meshShaped->Model()->Mat.pos.x, 0.0f);
}

TEST_F(zNPCBody, ACharacterRigidBodyTakesTheVelocityForTheNextStep)
{
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    // Type 3 makes a rigid body instead of a proxy, so there is no phantom, and with
    // CollideWithPlayer off it goes on the layer for NPCs that do not meet the player.
    zNPCEntity* body = NPC(&Template({{"CollisionType", 3}, {"CollideWithPlayer", false}}), xVec3{0, 0.1f, 0})->npcEntity;
    ASSERT_EQ(body->characterController.controllerType, xHavokCharacterController::RIGID_BODY);
    EXPECT_EQ(body->GetPhantomObject(), nullptr);
    EXPECT_EQ(body->GetCollidable()->getCollisionFilterInfo() & 0x1F, uint32_t(eNPCNoPlayerLayer));
    body->floorVelocity.assign(0.5f, 0.0f, 0.0f);
    body->floorNormalY = 1.0f;
    body->frame->vel.assign(1.0f, 0.0f, 0.0f);
    // The call only hands the velocity over, and the body moves when the world is next stepped. So
    // the controller's velocity is checked and not a position: 1 of its own plus 0.5 from the
    // floor.
    body->UpdateWithVelocity(1.0f / 60);
    hkVector4 v;
    body->characterController.GetLinearVelocity(v);
    EXPECT_NEAR(v.x(), 1.5f, 1e-4f) << "the floor's motion is added";
    EXPECT_FLOAT_EQ(body->floorVelocity.x, 0.0f) << "a rigid body's floor is found again each step";
    EXPECT_FLOAT_EQ(body->floorNormalY, 0.0f);
}

// The collision mesh is used in two ways: its root shape becomes the proxy that moves through the
// world, while its bodies are set up beside it as the body's physics object. They go on the layer
// that meets nothing, so they do not block the proxy.
TEST_F(zNPCBody, TheCollisionMeshGivesTheShapeAndItsBodiesStandFixedOnTheLayerThatMeetsNothing)
{
    // A mesh with a box as its shape and one body of it as its system.
    constexpr uint64_t kMesh = 0x5100;
    Tools::CollisionMeshDesc desc = System({{0.0f, 0.5f, 0.0f}}, {1.0f});
    desc.rootShape = 0;
    ASSERT_NE(Load(kMesh, desc), nullptr) << assets.reports;
    MeshModel(kMesh);
    const nlohmann::json asset = {{"modelInstance", {{"modelPrototypeID", kMeshModel}}},
                                  {"physicsData", {{"magnetic_Charge", 3}}}};
    zNPCEntity* body = NPC(&Template({{"CollisionShape", 6}}), xVec3{1, 0, 0}, 0.0f, asset)->npcEntity;
    const World::CollisionMeshBlobEntity* mesh = xModelCollMesh(body->Model());
    ASSERT_NE(mesh, nullptr);
    hkpShapePhantom* phantom = body->GetPhantomObject();
    ASSERT_NE(phantom, nullptr) << "shape 6 gives a proxy of the mesh's shape";
    // The pointers are the same: the proxy uses the mesh's own shape and not a copy, so the mesh
    // has to stay loaded as long as the proxy exists.
    EXPECT_EQ(phantom->getCollidable()->getShape(), mesh->GetPhysicsShape(0));
    EXPECT_EQ(phantom->getCollisionFilterInfo() & 0x1F, uint32_t(eNPCLayer));
    EXPECT_EQ(phantom->getProperty(kHavokPropertyMagneticCharge).getInt(), 3);

    // The mesh's own bodies: fixed, owned by the body, meeting nothing.
    ASSERT_NE(body->physicsObject.physicsSystem, nullptr);
    ASSERT_GT(body->physicsObject.GetNumRigidBodies(), 0u);
    const hkpRigidBody* part = body->physicsObject.GetRigidBody(0);
    EXPECT_EQ(part->getMotionType(), hkpMotion::MOTION_FIXED);
    EXPECT_EQ(part->getCollisionFilterInfo() & 0x1F, uint32_t(eNoCollisionLayer));
    // The body is turned into an xBase pointer before the cast to a number, because the user data
    // is read back as an xBase.
    EXPECT_EQ(part->getUserData(), reinterpret_cast<uintptr_t>(static_cast<xBase*>(body)));
    EXPECT_NEAR((part->getPosition() - hkVector4(1.0f, 0.5f, 0.0f)).length(), 0.0f, 1e-5f) << "at the model";

    body->Disable();
    EXPECT_EQ(body->GetPhantomObject(), nullptr);
    EXPECT_EQ(body->physicsObject.physicsSystem, nullptr) << "collision off takes the mesh's bodies away";
    // Disable sets the type to none, so the type says what is in force now and not what the
    // template asks for. Enable brings the mesh's bodies back.
    EXPECT_EQ(body->collisionType, eNPCEntityCollType_None);
    body->Enable();
    EXPECT_NE(body->physicsObject.physicsSystem, nullptr);
}

TEST_F(zNPCBody, EachCollisionShapePicksItsKindOfShape)
{
    // The quad model's prototype names a mesh of one box (shape 6's).
    constexpr uint64_t kMesh = 0x5100;
    Tools::CollisionMeshDesc desc = System({{0.0f, 0.5f, 0.0f}}, {1.0f});
    desc.rootShape = 0;
    ASSERT_NE(Load(kMesh, desc), nullptr) << assets.reports;
    MeshModel(kMesh);
    const nlohmann::json onMesh = {{"modelInstance", {{"modelPrototypeID", kMeshModel}}}};
    const int none = -1;
    // The place in this list is the CollisionShape number. Shape 6 comes out as a box only because
    // this mesh's root is one.
    const int kinds[] = {HK_SHAPE_CAPSULE,  HK_SHAPE_CAPSULE,  HK_SHAPE_SPHERE, HK_SHAPE_SPHERE,
                         HK_SHAPE_CYLINDER, HK_SHAPE_CYLINDER, HK_SHAPE_BOX,    none};
    for (int shape = 0; shape < 8; ++shape)
    {
        SCOPED_TRACE(shape);
        zNPCEntity* body = NPC(&Template({{"CollisionShape", shape}}), xVec3{}, 0.0f, onMesh)->npcEntity;
        // The type reads as a character proxy even for shape 7, which gets no controller, so code
        // that needs the phantom must check the phantom and not the type.
        EXPECT_EQ(body->collisionType, eNPCEntityCollType_CharacterProxy) << "the template's type stays";
        const hkpShapePhantom* phantom = body->GetPhantomObject();
        if (kinds[shape] == none)
        {
            EXPECT_EQ(phantom, nullptr) << "no shape, no controller";
            continue;
        }
        ASSERT_NE(phantom, nullptr);
        EXPECT_EQ(int(phantom->getCollidable()->getShape()->getType()), kinds[shape]);
        // All eight bodies stand at the same place, so each one's collision is removed before the
        // next is made.
        body->Disable();
    }
}

// Type 2 builds one fixed rigid body and no controller. It lies on the fixed layer in both rows,
// so CollideWithPlayer makes no difference to it.
TEST_F(zNPCBody, AFixedNPCIsAFixedBodyOfItsShapeWhereItsModelStands)
{
    const struct
    {
        const char* what;
        bool withPlayer;
        int charge;
    } cases[] = {{"charged", true, 5}, {"no charge", false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zNPCEntity* body =
            NPC(&Template({{"CollisionType", 2}, {"CollisionShape", 2}, {"CollideWithPlayer", c.withPlayer}}),
                xVec3{1, 2, 3}, 0.0f, {{"physicsData", {{"magnetic_Charge", c.charge}}}})
                ->npcEntity;
        EXPECT_EQ(body->collisionType, eNPCEntityCollType_Fixed);
        EXPECT_EQ(body->GetCollidable(), nullptr) << "no controller";
        ASSERT_EQ(body->physicsObject.GetNumRigidBodies(), 1u);
        const hkpRigidBody* fixed = body->physicsObject.GetRigidBody(0);
        EXPECT_EQ(fixed->getMotionType(), hkpMotion::MOTION_FIXED);
        EXPECT_EQ(fixed->getCollisionFilterInfo() & 0x1F, uint32_t(eFixedLayer));
        EXPECT_NEAR((fixed->getPosition() - hkVector4(1, 2, 3)).length(), 0.0f, 1e-5f);
        // A charge of 0 adds no property at all. Reading a property that is not there gives 0 in
        // Havok, so the next check holds for both rows.
        EXPECT_EQ(fixed->hasProperty(kHavokPropertyMagneticCharge), c.charge != 0);
        EXPECT_EQ(fixed->getProperty(kHavokPropertyMagneticCharge).getInt(), c.charge);

        body->frame->vel.assign(1.0f, 0.0f, 0.0f);
        body->UpdateWithVelocity(0.5f);
        // Moved freely, it would have reached x 1.5.
        EXPECT_FLOAT_EQ(body->Model()->Mat.pos.x, 1.0f) << "a fixed NPC does not move";
        body->Disable();
        EXPECT_EQ(body->physicsObject.physicsSystem, nullptr);
    }
}

// The two settings are independent of each other; each row just switches both together. A yaw of a
// quarter turn makes the heading +X, which tells a phantom that turned from an upright one, whose
// Z axis stays the world's.
TEST_F(zNPCBody, TheLayerFollowsCollideWithPlayerAndTheProxyTurnsWithTheNPCOnlyWhenAsked)
{
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    const struct
    {
        bool withPlayer, turns;
        uint32_t layer;
    } cases[] = {{true, true, eNPCLayer}, {false, false, eNPCNoPlayerLayer}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.turns ? "turning" : "upright");
        zNPCEntity* body = NPC(&Template({{"CollideWithPlayer", c.withPlayer}, {"CollisionRotWithNPC", c.turns}}),
                               xVec3{0, 0, 0}, kPi / 2)
                               ->npcEntity;
        hkpShapePhantom* phantom = body->GetPhantomObject();
        ASSERT_NE(phantom, nullptr);
        EXPECT_EQ(phantom->getCollisionFilterInfo() & 0x1F, c.layer);
        body->frame->vel.assign(1.0f, 0.0f, 0.0f);
        body->UpdateWithVelocity(1.0f / 60);
        // The phantom's Z axis: the model's heading (+X) when it turns, else +Z.
        const hkVector4 z = phantom->getTransform().getBasis().getColumn(2);
        const hkVector4 want = c.turns ? hkVector4(1, 0, 0) : hkVector4(0, 0, 1);
        EXPECT_NEAR((z - want).length(), 0.0f, 1e-4f) << z.x() << ", " << z.y() << ", " << z.z();
        // Turning writes a new rotation into the phantom, and that must not put its origin back to
        // where it was before the step.
        EXPECT_NEAR(phantom->getTransform().getOrigin().x(), body->Model()->Mat.pos.x, 1e-4f)
            << "turning keeps the proxy where it moved";
        body->Disable();
    }
}

TEST_F(zNPCBody, TheNPCUpdaterDrawsTheModelTurnedByItsModelOnlyMatrixWhileThatIsInUse)
{
    zNPCEntity* body = NPC(nullptr, xVec3{1.0f, 2.0f, 3.0f}, kPi / 2)->npcEntity;
    World::xOGModel* model = body->Model();
    EXPECT_EQ(model->updater, &g_npcEntityModelUpdater);
    EXPECT_EQ(model->updateParent, body);
    // The node names its updater only while the model is on that updater's list, which is what
    // DoUpdate goes through.
    EXPECT_EQ(model->updateNode.updater, &g_npcEntityModelUpdater) << "listed while shown";
    EXPECT_FALSE(body->modelOnlyMatSet);

    // The drawn model is turned a further quarter about its own X axis.
    xMat3x3RotX(&body->modelOnlyMat, kPi / 2);
    body->modelOnlyMatSet = true;
    // The update changes the matrix the model is drawn with and leaves model->Mat alone, so
    // collision and facing still go by the body.
    g_npcEntityModelUpdater.DoUpdate();
    const xMat4x3& m = model->Mat;
    // Written out by hand, a quarter turn about the model's own X keeps left, puts up where
    // forward was and forward where up was, negated. The position is taken over unchanged.
    xMat4x3 turned = m;
    turned.left = m.left;
    turned.up = m.at;
    turned.at = m.up * -1.0f;
    const auto expectRoot = [&](const xMat4x3& want, const char* what) {
        Math::Matrix43 root;
        xMat4x3ToNGMatrix(root, &want);
        const Math::Matrix43& got = model->GetRenderModel()->rootTransform;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got.v[r].data[c], root.v[r].data[c], 1e-5f) << what << ": " << r << ", " << c;
    };
    expectRoot(turned, "turned");
    // The matrix still holds the quarter turn; the flag alone decides whether it is used.
    body->modelOnlyMatSet = false;
    g_npcEntityModelUpdater.DoUpdate();
    expectRoot(m, "as the body stands");
}

// --- NPC types and kills ----------------------------------------------------------------------

TEST(zNPC, IsNPCBaseFollowsTheTypeTree)
{
    // The type table has to be built before types can be looked up by name or compared through the
    // tree.
    Util::RTTID_TableInit();
    const struct
    {
        // The last three are the telling ones: an NPC's body and an NPC group are not NPCs
        // themselves, although their names begin the same way. A null object is answered with
        // false.
        const char* type;
        bool npc;
    } cases[] = {{"NPC_Base", true}, {"NPCGeneric", true}, {"NPC_Entity", false}, {"xEnt", false},
                 {"NPC_Group_Base", false}};
    xBase object(nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        object.baseType = uint32_t(Util::RTTID_FindName(c.type));
        EXPECT_EQ(zNPC::IsNPCBase(&object), c.npc);
    }
    EXPECT_FALSE(zNPC::IsNPCBase(nullptr));
}

std::vector<uint32_t> s_bodyEvents;

// It takes the place of the body's own event handler, so a sent event is noted here and has no
// other effect.
int RecordEvent(xBase*, xBase*, uint32_t event, Sext::EventAny*)
{
    s_bodyEvents.push_back(event);
    return 1;
}

// Kill always leaves the NPC dead, but Killed goes out only if it was alive, is not in its update
// and was not killed quietly. The quiet flag is noted even for an NPC that is already dead, as the
// last row shows.
TEST_F(zNPCBody, KillingSendsKilledToTheBodyOnceUnlessQuietOrDuringTheUpdate)
{
    constexpr uint32_t kKilled = Util::EventId("Killed");
    zNPCBase* npc = NPC(nullptr, xVec3{});
    npc->npcEntity->eventFunc = RecordEvent;
    const struct
    {
        const char* what;
        bool alive, updating, quiet;
        size_t events;
        bool quietAfter;
    } cases[] = {
        {"alive", true, false, false, 1, false},
        {"quietly", true, false, true, 0, true},
        {"while updating", true, true, false, 0, false},
        {"already dead", false, false, false, 0, false},
        {"already dead, quietly", false, false, true, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_bodyEvents.clear();
        // The state is set anew for each row, because the Kill of the row before left the NPC
        // dead.
        npc->alive = c.alive;
        npc->updating = c.updating;
        npc->quietKill = false;
        npc->Kill(c.quiet);
        EXPECT_FALSE(npc->alive);
        EXPECT_EQ(npc->quietKill, c.quietAfter);
        // This one stops the test on a mismatch, so the element read below is there.
        ASSERT_EQ(s_bodyEvents.size(), c.events);
        if (c.events)
        {
            EXPECT_EQ(s_bodyEvents[0], kKilled);
        }
    }
    npc->updating = false;
}

// Only the place and the angles come from the asset, with yaw in x and pitch in y of the
// orientation. A dead NPC stays dead through the reset, so bringing it back is a separate step.
TEST(zNPCStatus, ResetToTheAssetTakesItsPlaceAndAnglesAndKeepsTheStatus)
{
    Fixtures::RecordBlob blob("NPCAsset", {{"EntAsset",
                                                  {{"Pos", {{"x", 1}, {"y", 2}, {"z", 3}}},
                                                   {"Orientation", {{"yaw", 0.5}, {"pitch", 0.25}, {"roll", 0}}}}}});
    ASSERT_TRUE(blob.Fix("NPCAsset"));
    zNPCStatus status;
    status.lastStatus = eNPCStatus_Dead;
    status.ResetToNPCAsset(&blob.As<Sext::NPCAsset>());
    EXPECT_FLOAT_EQ(status.lastPos.z, 3.0f);
    EXPECT_FLOAT_EQ(status.lastOrientation.x, 0.5f);
    EXPECT_FLOAT_EQ(status.lastOrientation.y, 0.25f);
    EXPECT_EQ(status.lastStatus, eNPCStatus_Dead);
}

// The template keeps a pointer to the record and does not copy it, so the record must outlive the
// template. The hover height is held in a field of its own.
TEST(zNPCTemplate, SetupTakesTheStoredHoverHeight)
{
    Fixtures::RecordBlob blob("NPCTemplate", {{"HoverHeight", 1.5}});
    ASSERT_TRUE(blob.Fix("NPCTemplate"));
    zNPCTemplate t;
    t.Setup(&blob.As<Sext::NPCTemplate>());
    EXPECT_EQ(t.templateAsset, &blob.As<Sext::NPCTemplate>());
    EXPECT_FLOAT_EQ(t.hoverHeight, 1.5f);
}

} // namespace zNPCModelTest
