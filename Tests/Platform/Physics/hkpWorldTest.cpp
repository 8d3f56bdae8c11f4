// The physics layer on Bullet: constraints that hold, the shapes' surfaces where
// their parameters put them, queries that report in the layer's conventions.
#include "Tests/fixtures/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using World = PhysicsTestWorld;

TEST(hkpWorld, AStiffSpringKeepsItsRestLength)
{
    World w;
    hkpRigidBody* bob = w.Add(new hkpSphereShape(0.2f), hkVector4(2, 0, 0), hkpMotion::MOTION_DYNAMIC);
    auto* spring = new hkpStiffSpringConstraintData();
    // The pivots are the bob's centre and, as there is no second body, the world's origin. The
    // distance between them is thus the length of the bob's position, which is what the loop
    // measures.
    spring->setInBodySpace(hkVector4(0, 0, 0), hkVector4(0, 0, 0), 2.0f);
    auto* joint = new hkpConstraintInstance(bob, nullptr, spring);
    w.world->addConstraint(joint);
    // Checked after each second rather than once at the end, so that a length that drifts and
    // comes back is caught as well.
    for (int second = 0; second < 3; ++second)
    {
        w.Step(60);
        EXPECT_NEAR(bob->getPosition().length(), 2.0f, 0.05f) << "after " << second + 1 << " s";
    }
    // A bob that never moved would also keep its distance of 2; this shows that gravity is acting
    // on it.
    EXPECT_LT(bob->getPosition().y(), -0.5f) << "it swings down";
    joint->removeReference();
    spring->removeReference();
}

// Per-body motion settings: the share of gravity, a force or torque for a
// time, the local inertia and the maxima the world clips velocities to.
TEST(hkpWorld, BodiesKeepTheirGravityFactorTheirMaximaAndTakeForcesForATime)
{
    World w;
    hkpRigidBody* flat = w.Add(new hkpSphereShape(0.2f), hkVector4(0, 0, 0), hkpMotion::MOTION_DYNAMIC);
    // The control: the same shape with its full share of gravity, so the flat body staying put
    // cannot be put down to a world without gravity.
    hkpRigidBody* falling = w.Add(new hkpSphereShape(0.2f), hkVector4(5, 0, 0), hkpMotion::MOTION_DYNAMIC);
    flat->setGravityFactor(0.0f);
    w.Step(60);
    EXPECT_NEAR(flat->getPosition().y(), 0.0f, 1e-5f) << "no share of gravity";
    EXPECT_LT(falling->getPosition().y(), -3.0f);

    // A force of 6 N for half a second on a body of mass 1: 3 m/s.
    flat->applyForce(0.5f, hkVector4(6, 0, 0));
    // The velocity is read before any step, so the force takes effect at the call as one impulse
    // of 6 x 0.5 = 3.
    EXPECT_NEAR(flat->getLinearVelocity().x(), 3.0f / flat->getMass(), 1e-4f);
    flat->setMaxLinearVelocity(2.0f);
    // Setting the maximum leaves the velocity of 3 as it is; the clip to 2 comes with the step.
    // With a gravity factor of 0 nothing else changes the speed meanwhile.
    w.Step(1);
    EXPECT_NEAR(flat->getLinearVelocity().length(), 2.0f, 1e-4f) << "clipped to its maximum";

    flat->setInertiaLocal(hkVector4(2, 2, 2));
    flat->applyTorque(1.0f, hkVector4(0, 4, 0));
    EXPECT_NEAR(flat->getAngularVelocity().y(), 2.0f, 1e-3f) << "4 N m for 1 s about an inertia of 2";
    // A maximum of 0 means no turning at all, not that there is no limit: the spin of 2 from the
    // torque is gone after one step.
    flat->setMaxAngularVelocity(0.0f);
    w.Step(1);
    EXPECT_NEAR(flat->getAngularVelocity().length(), 0.0f, 1e-6f) << "it may not turn";
}

TEST(hkpWorld, AHingeKeepsItsPivotAndTurnsAboutItsAxis)
{
    World w;
    hkpRigidBody* door = w.Add(new hkpBoxShape(hkVector4(1, 0.1f, 0.1f), 0.0f), hkVector4(1, 0, 0),
                               hkpMotion::MOTION_DYNAMIC);
    auto* hinge = new hkpHingeConstraintData();
    // The door is 2 long and centred at x = 1, so (-1, 0, 0) in its own space is its end at the
    // world's origin. The second pivot and axis are in world space, as the joint has no second
    // body.
    hinge->setInBodySpace(hkVector4(-1, 0, 0), hkVector4(0, 0, 0), hkVector4(0, 0, 1), hkVector4(0, 0, 1));
    auto* joint = new hkpConstraintInstance(door, nullptr, hinge);
    w.world->addConstraint(joint);
    w.Step(60);
    // Carries the door's pivot into the world through its present transform. It started at the
    // origin, so its length there is how far the hinge has let it slip.
    const hkVector4 pivot = door->getTransform() * hkVector4(-1, 0, 0);
    EXPECT_LT(pivot.length(), 0.05f) << "the pivot stays at the origin";
    EXPECT_NEAR(door->getPosition().z(), 0.0f, 0.02f) << "it turns in the x-y plane only";
    // The door must have swung down under gravity, or the two checks above would pass on one that
    // never moved.
    EXPECT_LT(door->getPosition().y(), -0.3f);
    joint->removeReference();
    hinge->removeReference();
}

// The tops are sums of the parameters: the box 1 + 0.25 of shell, the capsule's end 1 + 0.5 of
// radius, the upright cylinder 1 + 0.05 of shell. The turned cylinder lies along x, so its radius
// of 0.5 faces the ray.
TEST(hkpWorld, ShapesHaveTheirSurfacesWhereTheirParametersSay)
{
    // A ray down the y axis onto each shape placed at the origin.
    const struct
    {
        const char* what;
        hkpShape* shape;
        float top;
    } cases[] = {
        {"sphere", new hkpSphereShape(0.5f), 0.5f},
        {"box and its shell", new hkpBoxShape(hkVector4(1, 1, 1), 0.25f), 1.25f},
        {"capsule", new hkpCapsuleShape(hkVector4(0, -1, 0), hkVector4(0, 1, 0), 0.5f), 1.5f},
        {"cylinder and its shell", new hkpCylinderShape(hkVector4(0, -1, 0), hkVector4(0, 1, 0), 0.5f, 0.05f), 1.05f},
        {"turned cylinder", new hkpCylinderShape(hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.5f, 0.0f), 0.5f},
    };
    for (const auto& c : cases)
    {
        World w;
        w.Add(c.shape, hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED);
        hkpClosestRayHitCollector hit;
        hkpWorldRayCastInput ray;
        ray.m_from = hkVector4(0, 10, 0);
        ray.m_to = hkVector4(0, -10, 0);
        w.world->castRay(ray, hit);
        ASSERT_TRUE(hit.hasHit()) << c.what;
        // The ray falls from y = 10 to -10, so a hit fraction f lies at y = 10 - 20f. For the box,
        // 0.4375 gives 10 - 8.75 = 1.25.
        EXPECT_NEAR(10.0f - 20.0f * hit.getHit().m_hitFraction, c.top, 0.02f) << c.what;
        EXPECT_GT(hit.getHit().m_normal.y(), 0.99f) << c.what;
    }
}

TEST(hkpWorld, ACapsulesSupportPointIsBulletsSphereSetsToTheBit)
{
    // The capsule answers its support point without Bullet's batch of spheres;
    // the points must be the batch's bit for bit, or the closest points and
    // every character resting on them would move. Directions of every length,
    // the degenerate ones, ties between the spheres and scaled shapes.
    auto* capsule = new hkpCapsuleShape(hkVector4(0.1f, -0.6f, 0.0f), hkVector4(0.1f, 0.7f, 0.0f), 0.35f);
    // The cast holds only while the capsule's Bullet shape derives from btMultiSphereShape. The
    // const is taken off because the loop below changes the shape's scaling.
    auto* bullet = static_cast<btMultiSphereShape*>(const_cast<btCollisionShape*>(capsule->getBulletShape()));
    const auto same = [](const btVector3& a, const btVector3& b) {
        // Compares bytes rather than values: equal NaN patterns match, which == would deny, and 0
        // and -0 differ, which == would let pass. The fourth float counts as well.
        return std::memcmp(a.m_floats, b.m_floats, sizeof a.m_floats) == 0;
    };
    std::vector<btVector3> directions = {
        btVector3(0, 0, 0), btVector3(1e-8f, 0, 0), btVector3(0, 1, 0), btVector3(0, -1, 0), btVector3(1, 0, 0),
        btVector3(0, 0, -3), btVector3(2, 0, 2), btVector3(1e-3f, 1e-4f, -1e-3f), btVector3(3e4f, -2e4f, 1e4f),
        btVector3(std::nanf(""), 1, 0), btVector3(INFINITY, 0, 0),
    };
    uint32_t seed = 12345;
    // The seed's bits are read as a signed number and divided by 2 to the 31st, which gives values
    // from -1 to 1.
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed)) / 2147483648.0f;
    };
    for (int i = 0; i < 20000; ++i)
    {
        // The exponent runs from -6 to 6, so the lengths range from about a millionth to a
        // million.
        const float scale = std::pow(10.0f, next() * 6.0f);
        directions.emplace_back(next() * scale, next() * scale, next() * scale);
    }
    for (const btVector3 scaling : {btVector3(1, 1, 1), btVector3(2, 0.5f, 1.5f)})
    {
        bullet->setLocalScaling(scaling);
        for (const btVector3& d : directions)
        {
            // The qualified name skips the virtual call and runs Bullet's own version. The line
            // after it goes through the virtual call and reaches the capsule's, so the same object
            // gives both answers under the same scaling.
            const btVector3 general = bullet->btMultiSphereShape::localGetSupportingVertexWithoutMargin(d);
            ASSERT_TRUE(same(bullet->localGetSupportingVertexWithoutMargin(d), general))
                << "direction " << d.x() << " " << d.y() << " " << d.z() << ", scaling " << scaling.x();
        }
    }
    capsule->removeReference();
}

// The sphere's lowest point is at y = 3 - 1 = 2 and the floor's top at 1, so the gap is 1, within
// the 2 asked for. The probe is side A and the floor side B, so the normal points up.
TEST(hkpWorld, ClosestPointsReportTheNormalFromBToA)
{
    World w;
    auto* sphere = new hkpSphereShape(1.0f);
    hkpCollidable probe(sphere, btTransform(hkQuaternion::getIdentity(), hkVector4(0, 3, 0)));
    hkpRigidBody* floor = w.Add(new hkpBoxShape(hkVector4(5, 1, 5), 0.0f), hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED);
    hkpAllCdPointCollector points;
    w.world->getClosestPoints(&probe, floor->getCollidable(), 2.0f, points);
    ASSERT_TRUE(points.hasHit());
    const hkpCdPoint& p = points.getHits()[0];
    EXPECT_NEAR(p.m_contact.getDistance(), 1.0f, 0.02f);
    EXPECT_GT(p.m_contact.getNormal().y(), 0.99f);
    EXPECT_NEAR(p.m_contact.getPosition().y(), 1.0f, 0.02f) << "the point lies on B";
    EXPECT_EQ(p.m_cdBodyA.getRootCollidable(), &probe);
    EXPECT_EQ(p.m_cdBodyB.getRootCollidable(), floor->getCollidable());
    sphere->removeReference();
}

TEST(hkpWorld, ABoxCastStopsWhereItsTurnedFacesMeetAWall)
{
    // A wall whose near face is x = 4.5; a box 2 long, 1 high and 0.2 deep swept
    // from the origin to x = 10, as it lies and turned a quarter about y.
    const struct
    {
        const char* what;
        hkQuaternion turn;
        float stop; // the box's centre at contact
    } cases[] = {
        {"long side along x", hkQuaternion::getIdentity(), 3.5f},
        {"thin side along x", hkQuaternion(hkVector4(0, 1, 0), 1.5707964f), 4.4f},
        // Its corner leads: 1 cos 30 + 0.1 sin 30 ahead of its centre.
        {"turned 30 degrees", hkQuaternion(hkVector4(0, 1, 0), 0.5235988f), 3.584f},
    };
    for (const auto& c : cases)
    {
        World w;
        hkpRigidBody* wall =
            w.Add(new hkpBoxShape(hkVector4(0.5f, 2, 2), 0.0f), hkVector4(5, 0, 0), hkpMotion::MOTION_FIXED);
        auto* box = new hkpBoxShape(hkVector4(1, 0.5f, 0.1f), 0.0f);
        // The turn is in the probe's starting transform; the cast input adds only the place to go
        // to.
        hkpCollidable probe(box, hkTransform(c.turn, hkVector4(0, 0, 0)));
        hkpLinearCastInput input;
        input.m_to = hkVector4(10, 0, 0);
        hkpAllCdPointCollector points;
        w.world->linearCast(&probe, input, points);
        ASSERT_TRUE(points.hasHit()) << c.what;
        const hkpCdPoint& p = points.getHits()[0];
        // The path is 10 long, so the fraction is the stop divided by 10, and 0.005 of it allows
        // the same 0.05 m as the distance check below.
        EXPECT_NEAR(p.m_hitFraction, c.stop / 10, 0.005f) << c.what;
        // For a cast the contact's distance is the length travelled before the hit, not a gap
        // between the surfaces.
        EXPECT_NEAR(p.m_contact.getDistance(), c.stop, 0.05f) << c.what;
        EXPECT_NEAR(p.m_contact.getPosition().x(), 4.5f, 0.02f) << c.what << ": the point lies on the wall";
        const hkVector4& normal = p.m_contact.getNormal();
        EXPECT_LT(normal.x(), -0.99f) << c.what << ": the normal faces the cast, not (" << normal.x() << ", "
                                      << normal.y() << ", " << normal.z() << ")";
        EXPECT_EQ(p.m_cdBodyB.getRootCollidable(), wall->getCollidable()) << c.what;
        box->removeReference();
    }
}

TEST(hkpWorld, ACylindersClosestPointsWithTheWorldReachMeshesAndBodiesWithinTheTolerance)
{
    World w;
    hkArray<hkVector4> vertices = {{-10, 0, -10}, {10, 0, -10}, {-10, 0, 10}, {10, 0, 10}};
    // Two triangles make up the square, both wound so that their normals point up, towards the
    // cylinder.
    hkArray<int32_t> indices = {0, 2, 1, 1, 2, 3};
    // One filter word for each triangle.
    hkArray<uint32_t> filters = {0, 0};
    auto* mesh = new hkpExtendedMeshShape(std::move(vertices), std::move(indices), std::move(filters));
    hkpRigidBody* floor = w.Add(new hkpMoppBvTreeShape(mesh), hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED);
    mesh->removeReference();
    hkpRigidBody* crate =
        w.Add(new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f), hkVector4(3, 1, 1), hkpMotion::MOTION_FIXED);
    // A cylinder lying along z from (0, 1, 0) to (0, 1, 2), radius 0.5 and the
    // default shell: its surface is 0.45 above the floor and 1.95 from the crate.
    auto* cylinder = new hkpCylinderShape(hkVector4(0, 0, 0), hkVector4(0, 0, 2), 0.5f);
    hkpCollidable probe(cylinder, hkTransform(hkQuaternion::getIdentity(), hkVector4(0, 1, 0)));
    const struct
    {
        float tolerance;
        float floorDistance, crateDistance; // -1: not reported
    } cases[] = {{3.0f, 0.45f, 1.95f}, {1.0f, 0.45f, -1}, {0.3f, -1, -1}};
    // A tolerance of 3 takes in both gaps, 1 the floor's 0.45 only, and 0.3 neither.
    for (const auto& c : cases)
    {
        hkpAllCdPointCollector points;
        // No second collidable is named here, so the query covers the world's bodies, and the hits
        // have to be sorted by their side B.
        w.world->getClosestPoints(&probe, c.tolerance, points);
        float floorDistance = -1, crateDistance = -1;
        for (const hkpCdPoint& p : points.getHits())
        {
            EXPECT_EQ(p.m_cdBodyA.getRootCollidable(), &probe);
            // Picks the variable to update. Whatever is not the floor counts as the crate, which
            // holds because the world has only these two bodies.
            float& d = p.m_cdBodyB.getRootCollidable() == floor->getCollidable() ? floorDistance : crateDistance;
            // There may be several points for one body, for example one from each floor triangle,
            // so the smallest distance is kept. A negative value means none has been seen yet,
            // which works because the real gaps here are positive.
            d = d < 0 ? p.m_contact.getDistance() : std::min(d, p.m_contact.getDistance());
            if (p.m_cdBodyB.getRootCollidable() == crate->getCollidable())
            {
                EXPECT_LT(p.m_contact.getNormal().x(), -0.99f) << "from the crate towards the cylinder";
            }
        }
        EXPECT_NEAR(floorDistance, c.floorDistance, 0.02f) << "tolerance " << c.tolerance;
        EXPECT_NEAR(crateDistance, c.crateDistance, 0.02f) << "tolerance " << c.tolerance;
    }
    cylinder->removeReference();
}

TEST(hkpWorld, ACapsulesClosestPointsOnAMeshAreBulletsPairTestsToTheBit)
{
    // The capsule's closest points on a triangle tree are found triangle by
    // triangle without Bullet's pair test; every point must be the pair
    // test's, in its order and to the bit: a rough floor of steep and level
    // triangles, the capsule lying, standing and tilted above it, touching and
    // sunk into it, at tolerances from none to a metre.
    World w;
    hkArray<hkVector4> vertices;
    hkArray<int32_t> indices;
    // Cells along each side: 13 x 13 vertices and 12 x 12 x 2 = 288 triangles.
    constexpr int kSide = 12;
    for (int z = 0; z <= kSide; ++z)
        for (int x = 0; x <= kSide; ++x)
            vertices.push_back(hkVector4(float(x) - 6.0f, 0.4f * std::sin(float(x * 3 + z * 5)) + ((x + z) % 4 == 0 ? 0.7f : 0.0f),
                                         float(z) - 6.0f));
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
        {
            // The cell's first corner; the next row begins kSide + 1 = 13 further on. Cell 0 gives
            // the triangles 0, 13, 1 and 1, 13, 14, which share the edge from 1 to 13.
            const int32_t i = z * (kSide + 1) + x;
            indices.insert(indices.end(), {i, i + kSide + 1, i + 1, i + 1, i + kSide + 1, i + kSide + 2});
        }
    // Has to come before the next line, which moves the indices away and with them the count of
    // triangles.
    hkArray<uint32_t> filters(indices.size() / 3, 0);
    auto* mesh = new hkpExtendedMeshShape(std::move(vertices), std::move(indices), std::move(filters));
    // Placed off the origin on all three axes, so that a point left in the mesh's own space would
    // not match.
    hkpRigidBody* floor = w.Add(new hkpMoppBvTreeShape(mesh), hkVector4(0.5f, -0.25f, 0.75f), hkpMotion::MOTION_FIXED);
    mesh->removeReference();
    auto* capsule = new hkpCapsuleShape(hkVector4(0, -0.55f, 0), hkVector4(0, 0.55f, 0), 0.35f);

    struct Seen
    {
        // The fourth float of the normal is the distance. The position keeps three floats, so that
        // what Bullet leaves in its unused fourth cannot spoil the byte comparison.
        float normal[4], position[3];
        hkpShapeKey key;
        bool operator==(const Seen& o) const
        {
            return std::memcmp(normal, o.normal, sizeof normal) == 0 &&
                   std::memcmp(position, o.position, sizeof position) == 0 && key == o.key;
        }
    };
    // Both sides of the comparison are built by this one function, so they cannot differ in how
    // the values are laid out.
    const auto seen = [](const btVector3& normal, btScalar distance, const btVector3& position, hkpShapeKey key) {
        return Seen{{normal.x(), normal.y(), normal.z(), distance}, {position.x(), position.y(), position.z()}, key};
    };
    // Bullet's pair test, read as the layer reads it.
    struct PairTest : btCollisionWorld::ContactResultCallback
    {
        const btCollisionObject* a;
        // A local struct cannot use the function's local variables, so the list to fill and the
        // lambda are handed to it as pointers.
        std::vector<Seen>* points;
        decltype(seen)* of;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper*, int, int index1) override
        {
            // The normal on B and index1 are read as the floor's, which is right only if the
            // capsule is the first object of the pair.
            EXPECT_EQ(w0->getCollisionObject(), a) << "the pair comes unswapped";
            points->push_back((*of)(cp.m_normalWorldOnB, cp.getDistance(), cp.m_positionWorldOnB, hkpShapeKey(index1)));
            return 0;
        }
    };

    uint32_t seed = 777;
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    int pointsCompared = 0;
    for (int i = 0; i < 400; ++i)
    {
        // Heights from -0.6 to 1.6 put the capsule anywhere from sunk into the floor to clear
        // above it.
        const hkVector4 at(next() * 10.0f - 5.0f, next() * 2.2f - 0.6f, next() * 10.0f - 5.0f);
        const hkQuaternion turn = i % 3 == 0 ? hkQuaternion::getIdentity()
                                             : hkQuaternion(hkVector4(next() - 0.5f, next() - 0.5f, next() - 0.5f).normalized(),
                                                            next() * 3.1f);
        // Every fourth placement looks a full metre away, which brings in many triangles at once;
        // the others stay below 0.3.
        const float tolerance = i % 4 == 0 ? 1.0f : next() * 0.3f;
        hkpCollidable probe(capsule, hkTransform(turn, at));

        hkpAllCdPointCollector collector;
        w.world->getClosestPoints(&probe, floor->getCollidable(), tolerance, collector);
        std::vector<Seen> got;
        for (const hkpCdPoint& p : collector.getHits())
        {
            EXPECT_EQ(p.m_cdBodyA.getRootCollidable(), &probe);
            EXPECT_EQ(p.m_cdBodyB.getRootCollidable(), floor->getCollidable());
            got.push_back(seen(p.m_contact.getNormal(), p.m_contact.getDistance(), p.m_contact.getPosition(),
                               p.m_cdBodyB.m_shapeKey));
        }
        std::vector<Seen> expected;
        PairTest pairTest;
        pairTest.a = probe.getBulletObject();
        pairTest.points = &expected;
        pairTest.of = &seen;
        // Bullet has to look as far as the layer did, or one list would hold points that the other
        // leaves out.
        pairTest.m_closestDistanceThreshold = tolerance;
        w.world->getBulletWorld()->contactPairTest(const_cast<btCollisionObject*>(probe.getBulletObject()),
                                                   const_cast<btCollisionObject*>(floor->getCollidable()->getBulletObject()),
                                                   pairTest);
        // Stops the test on a difference in length, since the loop below indexes both lists with
        // the same k.
        ASSERT_EQ(got.size(), expected.size()) << "placement " << i;
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_TRUE(got[k] == expected[k]) << "placement " << i << ", point " << k;
        pointsCompared += int(got.size());
    }
    // Placements that miss the floor compare two empty lists and pass, so the total must show that
    // enough real points were compared.
    EXPECT_GT(pointsCompared, 400) << "the placements meet the floor";
    capsule->removeReference();
}

} // namespace
