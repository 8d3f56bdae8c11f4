// The game's physics world: the layer matrix, the system-group rule, the step
// gate, adding and removing, keyframing, ray clipping and the queries.
#include "Engine/Physics/HavokWorld.h"

#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Fixtures::PhysicsWorld;

// Runs the game's wrapper functions against a live world: filtering first, then ray and collision
// queries, stepping, keyframing, and adding and removing. Collide asks the world's filter about
// two filter words directly; later tests check the same rules through bodies, rays and casts. The
// world is global state reached through xHavok_GetWorld, which each call looks up anew. Adding a
// body or phantom hands the caller's reference to the world and removing it drops that reference,
// so a test that reads an object after removal takes one of its own first.
bool Collide(uint32_t a, uint32_t b)
{
    return xHavok_GetWorld()->getCollisionFilter()->isCollisionEnabled(a, b);
}

TEST_F(PhysicsWorld, LayersCollideAsTheMatrixSays)
{
    // Each list contains 0 because layer 0 collides with every layer. The layers given as plain
    // numbers collide with nothing else.
    const struct
    {
        int layer;
        std::set<int> partners; // every layer it collides with
    } cases[] = {
        {eFlyingDebrisLayer, {0, 1, 2, 15}},
        {eCameraLayer, {0, 1, 3, 4, 24}},
        {23, {0}},
        {27, {0}},
        {28, {0}},
        {29, {0}},
        {30, {0}},
        {eNoCollisionLayer, {0}},
        {eStaticCollectiblesLayer, {0, 11, 25}},
    };
    for (const auto& c : cases)
    {
        // Goes through all 32 values of the 5-bit layer field in both orders, so an entry set on
        // only one side of the matrix fails.
        for (int other = 0; other < 32; ++other)
        {
            EXPECT_EQ(Collide(uint32_t(c.layer), uint32_t(other)), c.partners.count(other) == 1)
                << "layer " << c.layer << " with " << other;
            EXPECT_EQ(Collide(uint32_t(other), uint32_t(c.layer)), c.partners.count(other) == 1)
                << "layer " << other << " with " << c.layer << " (pairs are symmetric)";
        }
    }
    EXPECT_FALSE(Collide(eNPCNoNPCLayer, eNPCLayer));
    EXPECT_TRUE(Collide(eNPCNoNPCLayer, eFixedLayer));
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_TRUE(Collide(eCollisionALL, uint32_t(layer))) << "layer 0 collides with " << layer;
}

TEST_F(PhysicsWorld, SubSystemsOfOneSystemGroupFollowTheirOwnRule)
{
    // Sub-system 3 does not collide with 2: in one system group they pass through
    // each other whatever their layers; in different groups their layers decide.
    const uint32_t three = hkpGroupFilter::calcFilterInfo(eDynamicSimpleObjLayer, 5, 3, 2);
    // The arguments are layer, system group, own sub-system id and the id not to collide with.
    // This word names no id to avoid, so its refusal comes from the other word alone, and the test
    // asks in both orders.
    const uint32_t twoSame = hkpGroupFilter::calcFilterInfo(eDynamicSimpleObjLayer, 5, 2, 0);
    const uint32_t twoOther = hkpGroupFilter::calcFilterInfo(eDynamicSimpleObjLayer, 6, 2, 0);
    // This layer collides only with layer 0, so a hit within group 5 proves that the matrix is not
    // consulted there.
    const uint32_t sameGroupOtherId = hkpGroupFilter::calcFilterInfo(eNoCollisionLayer, 5, 4, 0);
    EXPECT_FALSE(Collide(three, twoSame));
    EXPECT_FALSE(Collide(twoSame, three));
    EXPECT_TRUE(Collide(three, twoOther));
    EXPECT_TRUE(Collide(three, sameGroupOtherId)) << "one group: only the sub-system ids decide";

    // The same rule holds between bodies in the world: two overlapping boxes
    // without gravity are pushed apart only when they collide.
    xHavok_SetGravity(hkVector4(0, 0, 0));
    // Gravity is off so that only contact can change the gap.
    const struct
    {
        uint32_t a, b;
        bool pushedApart;
    } pairs[] = {{three, twoSame, false}, {three, twoOther, true}};
    for (const auto& p : pairs)
    {
        hkpRigidBody* a = AddBox(hkVector4(0, 0, 0), hkVector4(1, 1, 1), hkpMotion::MOTION_DYNAMIC, p.a);
        // The half extents are 1 and the centres 0.5 apart, so the boxes overlap by 1.5 along X.
        // The limit of 0.6 below lies just above the starting gap.
        hkpRigidBody* b = AddBox(hkVector4(0.5f, 0, 0), hkVector4(1, 1, 1), hkpMotion::MOTION_DYNAMIC, p.b);
        for (int i = 0; i < 10; ++i)
            xHavok_UpdateSimWorld(1.0f / 60);
        const float gap = b->getPosition().x() - a->getPosition().x();
        EXPECT_EQ(gap > 0.6f, p.pushedApart) << "gap " << gap;
        // Both bodies have to go before the next pass, which puts its pair in the same place.
        xHavok_RemoveFromSimWorld(a);
        xHavok_RemoveFromSimWorld(b);
    }
}

TEST_F(PhysicsWorld, RaysAreClippedToTheWorldBox)
{
    // The box faces lie at 1600, and a clipped end stops at 99% of that, 1584, so it is inside the
    // box and not on its face. An end already inside is left alone.
    const struct
    {
        hkVector4 to, expected;
    } cases[] = {
        {hkVector4(2000, 0, 0), hkVector4(1584, 0, 0)},
        {hkVector4(1600, 0, 0), hkVector4(1584, 0, 0)}, // on the face counts as outside
        {hkVector4(100, -50, 3), hkVector4(100, -50, 3)},
        {hkVector4(0, 0, -3200), hkVector4(0, 0, -1584)},
    };
    for (const auto& c : cases)
    {
        // A copy, because the clip function changes the end point in place.
        hkVector4 to = c.to;
        ClipRayToWorldAABB(hkVector4(0, 0, 0), to);
        EXPECT_NEAR((to - c.expected).length(), 0.0f, 1e-3f) << to.x() << " " << to.y() << " " << to.z();
    }
}

TEST_F(PhysicsWorld, FirstSolidHitSkipsTriggersAndIgnoredObjects)
{
    hkpRigidBody* trigger = AddBox(hkVector4(5, 0, 0), hkVector4(0.5f, 1, 1), hkpMotion::MOTION_FIXED, eFixedLayer);
    // The property makes the ray skip this box; its layer is the same as the wall's.
    trigger->addProperty(kHavokPropertyTrigger, {1});
    hkpRigidBody* ignored = AddBox(hkVector4(10, 0, 0), hkVector4(0.5f, 1, 1), hkpMotion::MOTION_FIXED, eFixedLayer);
    hkpRigidBody* wall = AddBox(hkVector4(15, 0, 0), hkVector4(0.5f, 1, 1), hkpMotion::MOTION_FIXED, eFixedLayer);
    // A second solid box behind the wall shows that the nearest accepted hit wins, not just one of
    // them.
    AddBox(hkVector4(20, 0, 0), hkVector4(0.5f, 1, 1), hkpMotion::MOTION_FIXED, eFixedLayer);

    const void* ignore[] = {ignored};
    const hkVector4 from(0, 0.25f, 0), to(30, 0.25f, 0);
    hkVector4 hit;
    float distance = -1;
    void* object = nullptr;
    ASSERT_TRUE(HavokRayCastStopFilterCollide(from, to, hit, distance, &object, ignore, 1, eDynamicSimpleObjLayer));
    EXPECT_EQ(object, wall);
    // The wall's near face is at 15 - 0.5 = 14.5. The distance is a length in world units, not a
    // fraction of the ray.
    EXPECT_NEAR(hit.x(), 14.5f, 0.01f);
    EXPECT_NEAR(distance, (hit - from).length(), 1e-4f);

    // A filter word that collides with nothing finds nothing.
    EXPECT_FALSE(HavokRayCastStopFilterCollide(from, to, hit, distance, &object, ignore, 1, eNoCollisionLayer));
}

TEST_F(PhysicsWorld, TriggerPhantomsAreAddedOnceAndRaysPassThemByTheirProperty)
{
    AddBox(hkVector4(15, 0, 0), hkVector4(0.5f, 1, 1), hkpMotion::MOTION_FIXED, eFixedLayer);
    auto* shape = new hkpBoxShape(hkVector4(0.5f, 1, 1), 0.0f);
    auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), hkVector4(5, 0, 0)),
                                              eTriggersLayer);
    // The phantom keeps the shape alive with its own reference.
    shape->removeReference();
    phantom->addReference(); // the test's own, past the one the world takes over
    xHavok_AddToSimWorld(phantom);
    xHavok_AddToSimWorld(phantom);
    ASSERT_EQ(xHavok_GetWorld()->getPhantoms().size(), 1u) << "adding twice changes nothing";
    EXPECT_EQ(phantom->getReferenceCount(), 2) << "the world holds the caller's reference";

    // A trigger phantom stops the ray until it carries the trigger property.
    const hkVector4 from(0, 0.25f, 0), to(30, 0.25f, 0);
    // The order matters: the property added in the second case stays on the phantom. Without it
    // the ray stops at 5 - 0.5 = 4.5; with it the ray goes on to the box behind, at 14.5.
    const struct
    {
        bool trigger;
        float hitX;
    } cases[] = {{false, 4.5f}, {true, 14.5f}};
    for (const auto& c : cases)
    {
        if (c.trigger)
            phantom->addProperty(kHavokPropertyTrigger, {1});
        hkVector4 hit;
        float distance = -1;
        void* object = nullptr;
        ASSERT_TRUE(HavokRayCastStopFilterCollide(from, to, hit, distance, &object, nullptr, 0, eNPCLayer));
        EXPECT_NEAR(hit.x(), c.hitX, 0.01f) << "trigger " << c.trigger;
    }

    xHavok_RemoveFromSimWorld(phantom);
    EXPECT_TRUE(xHavok_GetWorld()->getPhantoms().empty());
    // Reading the phantom here is possible only through the test's own reference, which is given
    // up next.
    EXPECT_EQ(phantom->getWorld(), nullptr);
    phantom->removeReference();
}

TEST_F(PhysicsWorld, TriangleCollectorMakesContactPlaneTrianglesUpTo256)
{
    // Centre -1 plus half height 1 puts the top of the floor at y = 0.
    hkpRigidBody* floor = AddBox(hkVector4(0, -1, 0), hkVector4(5, 1, 5), hkpMotion::MOTION_FIXED, eFixedLayer);
    HavokPrimObj probe;
    probe.Create(HK_SHAPE_SPHERE);
    // The sphere's lowest point is at 0.4 - 0.5 = -0.1, so it reaches 0.1 into the floor and a
    // contact is certain.
    probe.SetSphere(hkVector4(0.3f, 0.4f, -0.2f), 0.5f);
    hkArray<CollectedTriangle> triangles;
    ASSERT_TRUE(xHavok_TestStaticCollision(probe.pRigidBody->getCollidable(), floor, triangles));
    ASSERT_FALSE(triangles.empty());
    const CollectedTriangle& t = triangles[0];
    EXPECT_EQ(t.index, 0);
    // The cross product of two successive edges gives the side the winding faces; it has to agree
    // with the floor's upward normal.
    const hkVector4 face = (t.verts[1] - t.verts[0]).cross(t.verts[2] - t.verts[1]);
    EXPECT_GT(face.normalized().y(), 0.99f) << "the triangle faces +Y";
    for (const hkVector4& corner : t.verts)
        EXPECT_NEAR(corner.y(), 0.0f, 0.02f) << "every corner lies in the contact plane";

    // Past 256 triangles only points are collected.
    TrianglePointCollector collector;
    hkpCdPoint point;
    point.m_cdBodyB.m_shapeType = HK_SHAPE_BOX;
    point.m_contact.m_separatingNormal = hkVector4(0, 1, 0);
    // With 300 points the collector keeps 256 triangles but still counts every hit, so the hit
    // count must not be used as the size of the triangle array.
    for (int i = 0; i < 300; ++i)
        collector.addCdPoint(point);
    EXPECT_EQ(collector.m_triangles.size(), 256u);
    EXPECT_EQ(collector.getNumHits(), 300);
}

TEST_F(PhysicsWorld, HardKeyframingDrivesOnlyKeyframedBodiesInTheWorld)
{
    hkpRigidBody* platform =
        AddBox(hkVector4(0, 0, 0), hkVector4(1, 0.1f, 1), hkpMotion::MOTION_KEYFRAMED, eKeyFrameObjLayer);
    // The velocity is the way left divided by the time: (1, 2, 0) / 0.5 = (2, 4, 0). The step
    // below lasts the same 0.5, which is why the platform lands on the target.
    xHavok_UpdateRigidBodyMotion(platform, hkVector4(1, 2, 0), hkQuaternion::getIdentity(), 0.5f);
    EXPECT_NEAR((platform->getLinearVelocity() - hkVector4(2, 4, 0)).length(), 0.0f, 1e-4f);
    xHavok_UpdateSimWorld(0.5f);
    EXPECT_NEAR((platform->getPosition() - hkVector4(1, 2, 0)).length(), 0.0f, 1e-3f) << "it arrives in time";

    // Kept for an exact comparison: the ignored call must not touch the velocity at all.
    const hkVector4 moving = platform->getLinearVelocity();
    xHavok_UpdateRigidBodyMotion(platform, hkVector4(9, 9, 9), hkQuaternion::getIdentity(), -1.0f);
    EXPECT_EQ(platform->getLinearVelocity(), moving) << "a negative time step is ignored";
    // Gives the body a spin first, so that the check for zero angular velocity has something to
    // clear.
    platform->setAngularVelocity(hkVector4(0, 1, 0));
    xHavok_UpdateRigidBodyMotion(platform, hkVector4(9, 9, 9), hkQuaternion::getIdentity(), 0.0f);
    EXPECT_EQ(platform->getLinearVelocity(), hkVector4(0, 0, 0)) << "time 0 stops it";
    EXPECT_EQ(platform->getAngularVelocity(), hkVector4(0, 0, 0));

    hkpRigidBody* crate = AddBox(hkVector4(5, 5, 0), hkVector4(1, 1, 1), hkpMotion::MOTION_DYNAMIC, eDynamicSimpleObjLayer);
    crate->setLinearVelocity(hkVector4(1, 0, 0));
    // Time 0 would stop a keyframed body, so the unchanged velocity shows that the motion type is
    // tested first.
    xHavok_UpdateRigidBodyMotion(crate, hkVector4(0, 0, 0), hkQuaternion::getIdentity(), 0.0f);
    EXPECT_EQ(crate->getLinearVelocity(), hkVector4(1, 0, 0)) << "a body that is not keyframed is ignored";
}

TEST_F(PhysicsWorld, SteppingWaitsForTheVisibilityCheckAfterARecreation)
{
    // Recreating the world closes the step gate. The ball is added afterwards, so that it belongs
    // to the new world.
    xHavok_DeleteAndCreate();
    EXPECT_EQ(STEP_HKWORLD, 0);
    hkpRigidBody* ball = AddSphere(hkVector4(0, 10, 0), 0.5f, hkpMotion::MOTION_DYNAMIC, eDynamicSimpleObjLayer);
    for (int i = 0; i < 10; ++i)
        xHavok_UpdateSimWorld(1.0f / 60);
    // An exact comparison is right here, since a step that is held back must not move the ball at
    // all, even with gravity on.
    EXPECT_EQ(ball->getPosition().y(), 10.0f) << "no step before the check";
    xHavok_BSPVisibilityChecked();
    xHavok_UpdateSimWorld(1.0f / 60);
    // One step of 1/60 under gravity moves the ball only a few thousandths of a unit, so the test
    // asks just for a lower position.
    EXPECT_LT(ball->getPosition().y(), 10.0f);
    EXPECT_NEAR(xHavok_GetGravity().y(), -9.8f, 1e-6f);

    // Adding twice changes nothing: one entity, the world's one reference.
    ball->addReference();
    xHavok_AddToSimWorld(ball);
    EXPECT_EQ(xHavok_GetWorld()->getNumEntities(), 1);
    // One reference is the test's and one the world's; a second add that took another would change
    // the count.
    EXPECT_EQ(ball->getReferenceCount(), 2);
    ball->removeReference();
}

TEST_F(PhysicsWorld, RemovingABodyTheCallerDoesNotHoldDestroysIt)
{
    struct Listener : hkpEntityListener
    {
        int added = 0, removed = 0;
        void entityAddedCallback(hkpEntity*) override { ++added; }
        void entityRemovedCallback(hkpEntity*) override { ++removed; }
    } listener;
    // Registered before any body is added, so that both additions are counted.
    xHavok_GetWorld()->addEntityListener(&listener);
    hkpRigidBody* kept = AddSphere(hkVector4(0, 0, 0), 1, hkpMotion::MOTION_DYNAMIC, 4);
    kept->addReference();
    // The test keeps no pointer to this sphere. It stays in the world, which is why two additions
    // stand against one removal.
    AddSphere(hkVector4(5, 0, 0), 1, hkpMotion::MOTION_DYNAMIC, 4);
    xHavok_RemoveFromSimWorld(kept);
    EXPECT_FALSE(xHavok_InSimWorld(kept));
    EXPECT_EQ(kept->getReferenceCount(), 1) << "only the caller's reference is left";
    kept->removeReference();
    EXPECT_EQ(listener.added, 2);
    EXPECT_EQ(listener.removed, 1);
    // The listener lives on the stack, so the world has to forget it before the test returns.
    xHavok_GetWorld()->removeEntityListener(&listener);
}

TEST_F(PhysicsWorld, ABodyLeavingTheWorldBoxBecomesFixed)
{
    // In one step the ball travels 600 / 60 = 10, from 1598 to about 1608, which takes it past the
    // face at 1600.
    hkpRigidBody* ball = AddSphere(hkVector4(1598, 0, 0), 0.5f, hkpMotion::MOTION_DYNAMIC, 4);
    ball->setLinearVelocity(hkVector4(600, 0, 0));
    xHavok_UpdateSimWorld(1.0f / 60);
    EXPECT_EQ(ball->getMotionType(), hkpMotion::MOTION_FIXED);
}

TEST_F(PhysicsWorld, BodiesCarryTheirOwnerKindAndGiveDynamicDataOnlyInTheWorld)
{
    auto* shape = new hkpSphereShape(1);
    hkpRigidBody* body = xHavok_CreateRigidBody(shape, hkpMotion::MOTION_DYNAMIC, 2.0f, 0.5f, 0.1f, 4, -1, -1, -1, 0, 0);
    // The body has its own reference to the shape by now.
    shape->removeReference();
    EXPECT_EQ(body->getProperty(kHavokPropertyOwner).m_data, 0x80000000u);
    EXPECT_EQ(body->getNumUserDatasInContactPointProperties(), 3);
    EXPECT_NEAR(body->getAngularDamping(), 0.05f, 1e-6f) << "a negative damping keeps the default";
    hkTransform t;
    // A body outside the world gives no data. The outputs that are not wanted may be null, as in
    // both calls here.
    EXPECT_FALSE(xHavok_GetRigidBodyDynamicData(body, &t, nullptr, nullptr));
    // The world takes over the creation reference, so this body is not released by the test,
    // unlike the one made below, which is never added.
    xHavok_AddToSimWorld(body);
    hkVector4 v;
    EXPECT_TRUE(xHavok_GetRigidBodyDynamicData(body, &t, &v, nullptr));

    hkpRigidBodyCinfo info;
    auto* box = new hkpBoxShape(hkVector4(1, 1, 1));
    info.m_shape = box;
    hkpRigidBody* owned = xHavok_CreateRigidBody(info, 7);
    // The second argument of this overload ends up as the owner property as it is.
    EXPECT_EQ(owned->getProperty(kHavokPropertyOwner).m_data, 7u);
    owned->removeReference();
    box->removeReference();
}

TEST_F(PhysicsWorld, PerFaceRaysAndSphereCastsSeeTheMeshTriangleFilters)
{
    // Two triangles side by side at y = 0: the left one on the camera-blind layer.
    hkArray<hkVector4> vertices{{-2, 0, -1}, {0, 0, -1}, {2, 0, -1}, {-2, 0, 1}, {0, 0, 1}, {2, 0, 1}};
    // Four triangles in all: the first two cover x from -2 to 0, the last two x from 0 to 2. The
    // winding makes them face +Y, towards the rays.
    hkArray<int32_t> indices{0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
    // One word per triangle, in the order of the index triples, so the layers split at x = 0.
    hkArray<uint32_t> filters{eFixedNoCamLayer, eFixedNoCamLayer, eFixedLayer, eFixedLayer};
    auto* mesh = new hkpExtendedMeshShape(vertices, indices, filters);
    auto* tree = new hkpMoppBvTreeShape(mesh);
    mesh->removeReference();
    // The body's own layer is the one used on the right half, so a difference between the halves
    // can come only from the triangle words.
    Add(tree, hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED, eFixedLayer, 0.0f);
    tree->removeReference();

    // Both rays land on the diagonal shared by the two triangles of their half. These carry the
    // same layer, so it does not matter which one is hit.
    const struct
    {
        float x;
        bool seenByCamera;
    } rays[] = {{-1.0f, false}, {1.0f, true}};
    for (const auto& r : rays)
    {
        hkpClosestRayHitCollector hits;
        xHavok_TestRayInSimWorldPerFace(hkVector4(r.x, 5, 0), hkVector4(r.x, -5, 0), hits, eCameraLayer);
        EXPECT_EQ(hits.hasHit(), r.seenByCamera) << "x " << r.x;
        hkpClosestRayHitCollector any;
        // The same rays with another layer find both halves, so the camera's miss on the left is
        // due to the filter and not to the geometry.
        xHavok_TestRayInSimWorldPerFace(hkVector4(r.x, 5, 0), hkVector4(r.x, -5, 0), any, eDynamicSimpleObjLayer);
        EXPECT_TRUE(any.hasHit());
    }

    hkpAllCdPointCollector points;
    xHavok_SphereCastInSimWorldPerFace(hkVector4(1, 5, 0), hkVector4(1, -5, 0), 0.5f, points, eDynamicSimpleObjLayer);
    ASSERT_TRUE(points.hasHit());
    // The contact point lies on the mesh at y = 0, while the centre of the sphere is still its
    // radius of 0.5 above.
    EXPECT_NEAR(points.getHits()[0].m_contact.getPosition().y(), 0.0f, 0.01f);
}

} // namespace
