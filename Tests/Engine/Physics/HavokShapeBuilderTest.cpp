// The shape cache: quantised scales, scaling by type, the mesh tree kept at
// scale 1, shrinking, garbage collection.
#include "Engine/Physics/HavokShapeBuilder.h"

#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>

namespace {

using Fixtures::Near;
using Fixtures::PhysicsWorld;

// Checks how source shapes become scaled ones, either directly through scaleShape or through the
// cache behind getShape. The cache rounds each scale component down to a hundredth, with 0.01 as
// the least value, so 1.237 gives 1.23 and -3 gives 0.01; nearly equal scales then meet in one
// entry. The builder is a single shared instance, and its entries stay until garbage collection
// finds them unused. References differ: the tests release what scaleShape returns, but not what
// getShape returns.
TEST_F(PhysicsWorld, ScalesAreQuantisedToHundredths)
{
    const struct
    {
        hkVector4 in, out;
    } cases[] = {
        {hkVector4(0.004f, 1.237f, 2.0f), hkVector4(0.01f, 1.23f, 2.0f)},
        {hkVector4(-3, 0, 1), hkVector4(0.01f, 0.01f, 1)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(CHavokShapeBuilder::quantiseScale(c.in), c.out, 1e-4f)) << c.in.x();
}

TEST_F(PhysicsWorld, InstancesAtNearlyOneScaleShareOneShape)
{
    CHavokShapeBuilder& builder = CHavokShapeBuilder::getInstance();
    auto* sphere = new hkpSphereShape(1.0f);
    // Both 1.231 and 1.239 become 1.23, so the second call finds the entry made by the first.
    const hkpShape* a = builder.getShape(sphere, hkVector4(1.231f, 1.231f, 1.231f));
    const hkpShape* b = builder.getShape(sphere, hkVector4(1.239f, 1.239f, 1.239f));
    const hkpShape* c = builder.getShape(sphere, hkVector4(1.5f, 1, 1));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NEAR(static_cast<const hkpSphereShape*>(c)->getRadius(), 1.5f, 1e-5f) << "radius x the largest component";

    // Unused entries and then the unused source go with garbage collection.
    EXPECT_EQ(builder.getNumGroups(), 1);
    // One group covers all scales of a source, here 1.23 and 1.5. The test's own reference has to
    // go first, or the source would still count as used. The pointers a, b and c are not to be
    // used after the collection.
    sphere->removeReference();
    builder.collectGarbage();
    EXPECT_EQ(builder.getNumGroups(), 0);
}

TEST_F(PhysicsWorld, ScalingFollowsTheShapesType)
{
    auto* box = new hkpBoxShape(hkVector4(1, 2, 3), 0.1f);
    const hkpShape* scaled = CHavokShapeBuilder::scaleShape(box, hkVector4(2, 1, 0.5f));
    ASSERT_EQ(scaled->getType(), HK_SHAPE_BOX);
    EXPECT_TRUE(Near(static_cast<const hkpBoxShape*>(scaled)->getHalfExtents(), hkVector4(2, 2, 1.5f)));
    // The new box takes the default convex radius and not the source's 0.1.
    EXPECT_NEAR(static_cast<const hkpBoxShape*>(scaled)->getRadius(), hkConvexShapeDefaultRadius, 1e-6f);
    scaled->removeReference();

    // The cached box is shrunk by its shell so that its surface stays put.
    const hkpShape* cached = CHavokShapeBuilder::getInstance().getShape(box, hkVector4(2, 1, 0.5f));
    // Each scaled half extent (2, 2, 1.5) loses 0.05, the thickness of the shell.
    EXPECT_TRUE(Near(static_cast<const hkpBoxShape*>(cached)->getHalfExtents(), hkVector4(1.95f, 1.95f, 1.45f)));

    auto* capsule = new hkpCapsuleShape(hkVector4(0, -1, 0), hkVector4(0, 1, 0), 0.5f);
    const hkpShape* tall = CHavokShapeBuilder::scaleShape(capsule, hkVector4(1, 3, 1));
    EXPECT_TRUE(Near(static_cast<const hkpCapsuleShape*>(tall)->getVertex(1), hkVector4(0, 3, 0)));
    // The radius grows with the largest component, 0.5 x 3 = 1.5, although the stretch runs along
    // the capsule's own axis.
    EXPECT_NEAR(static_cast<const hkpConvexShape*>(tall)->getRadius(), 1.5f, 1e-5f);
    tall->removeReference();

    const hkpShape* translated[] = {box};
    auto* list = new hkpListShape(translated, 1);
    const hkpShape* scaledList = CHavokShapeBuilder::scaleShape(list, hkVector4(2, 2, 2));
    ASSERT_EQ(scaledList->getType(), HK_SHAPE_LIST);
    // The list is rebuilt with scaled children that keep their type, even when it has just one.
    EXPECT_EQ(static_cast<const hkpListShape*>(scaledList)->getChildShape(0)->getType(), HK_SHAPE_BOX);
    scaledList->removeReference();
    list->removeReference();
    capsule->removeReference();
    box->removeReference();
}

TEST_F(PhysicsWorld, AMeshKeepsItsTreeAtScaleOneAndGetsANewOneOtherwise)
{
    hkArray<hkVector4> vertices{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    auto* mesh = new hkpExtendedMeshShape(vertices, hkArray<int32_t>{0, 2, 1}, hkArray<uint32_t>{7});
    auto* tree = new hkpMoppBvTreeShape(mesh);
    // The tree holds its own reference to the mesh, so the test can give up its own here.
    mesh->removeReference();
    CHavokShapeBuilder& builder = CHavokShapeBuilder::getInstance();
    EXPECT_EQ(builder.getShape(tree, hkVector4(1, 1, 1)), tree);
    const hkpShape* bigger = builder.getShape(tree, hkVector4(1.5f, 1.5f, 1.5f));
    ASSERT_NE(bigger, tree);
    // Reaches the triangle mesh inside the new tree.
    const hkpExtendedMeshShape* copy = hkGetTriangleMesh(bigger);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Near(copy->getVertices()[1], hkVector4(1.5f, 0, 0)));
    EXPECT_EQ(copy->getTriangleFilterInfo(0), 7u) << "the triangles keep their filter words";
    tree->removeReference();
}

} // namespace
