// The physics layer on Bullet: constraints that hold, the shapes' surfaces where
// their parameters put them, queries that report in the layer's conventions.
#include "Tests/fixtures/PhysicsTestWorld.h"

#include <gtest/gtest.h>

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

} // namespace
