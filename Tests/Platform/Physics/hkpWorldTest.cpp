// The physics layer on Bullet: constraints that hold, the shapes' surfaces where
// their parameters put them, queries that report in the layer's conventions.
#include "Tests/fixtures/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using World = PhysicsTestWorld;

TEST(hkpWorld, AStiffSpringKeepsItsRestLength)
{
    World w;
    hkpRigidBody* bob = w.Add(new hkpSphereShape(0.2f), hkVector4(2, 0, 0), hkpMotion::MOTION_DYNAMIC);
    auto* spring = new hkpStiffSpringConstraintData();
    spring->setInBodySpace(hkVector4(0, 0, 0), hkVector4(0, 0, 0), 2.0f);
    auto* joint = new hkpConstraintInstance(bob, nullptr, spring);
    w.world->addConstraint(joint);
    for (int second = 0; second < 3; ++second)
    {
        w.Step(60);
        EXPECT_NEAR(bob->getPosition().length(), 2.0f, 0.05f) << "after " << second + 1 << " s";
    }
    EXPECT_LT(bob->getPosition().y(), -0.5f) << "it swings down";
    joint->removeReference();
    spring->removeReference();
}

TEST(hkpWorld, AHingeKeepsItsPivotAndTurnsAboutItsAxis)
{
    World w;
    hkpRigidBody* door = w.Add(new hkpBoxShape(hkVector4(1, 0.1f, 0.1f), 0.0f), hkVector4(1, 0, 0),
                               hkpMotion::MOTION_DYNAMIC);
    auto* hinge = new hkpHingeConstraintData();
    hinge->setInBodySpace(hkVector4(-1, 0, 0), hkVector4(0, 0, 0), hkVector4(0, 0, 1), hkVector4(0, 0, 1));
    auto* joint = new hkpConstraintInstance(door, nullptr, hinge);
    w.world->addConstraint(joint);
    w.Step(60);
    const hkVector4 pivot = door->getTransform() * hkVector4(-1, 0, 0);
    EXPECT_LT(pivot.length(), 0.05f) << "the pivot stays at the origin";
    EXPECT_NEAR(door->getPosition().z(), 0.0f, 0.02f) << "it turns in the x-y plane only";
    EXPECT_LT(door->getPosition().y(), -0.3f);
    joint->removeReference();
    hinge->removeReference();
}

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
        EXPECT_NEAR(10.0f - 20.0f * hit.getHit().m_hitFraction, c.top, 0.02f) << c.what;
        EXPECT_GT(hit.getHit().m_normal.y(), 0.99f) << c.what;
    }
}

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
        hkpCollidable probe(box, hkTransform(c.turn, hkVector4(0, 0, 0)));
        hkpLinearCastInput input;
        input.m_to = hkVector4(10, 0, 0);
        hkpAllCdPointCollector points;
        w.world->linearCast(&probe, input, points);
        ASSERT_TRUE(points.hasHit()) << c.what;
        const hkpCdPoint& p = points.getHits()[0];
        EXPECT_NEAR(p.m_hitFraction, c.stop / 10, 0.005f) << c.what;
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
    hkArray<int32_t> indices = {0, 2, 1, 1, 2, 3};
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
    for (const auto& c : cases)
    {
        hkpAllCdPointCollector points;
        w.world->getClosestPoints(&probe, c.tolerance, points);
        float floorDistance = -1, crateDistance = -1;
        for (const hkpCdPoint& p : points.getHits())
        {
            EXPECT_EQ(p.m_cdBodyA.getRootCollidable(), &probe);
            float& d = p.m_cdBodyB.getRootCollidable() == floor->getCollidable() ? floorDistance : crateDistance;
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

} // namespace
