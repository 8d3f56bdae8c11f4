// Continuous collision: bodies of the continuous qualities that move further
// in a step than their shape's inner radius do not pass through thin fixed or
// keyframed geometry, at long steps or short; debris-grade bodies stay
// discrete; and the same run gives the same positions.
#include "Tests/fixtures/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A body of the quality with one unit of mass, no bounce, moving at
// `velocity`; the world holds it.
hkpRigidBody* Body(hkpWorld& world, const hkpShape* shape, const hkVector4& at, hkpMotion::MotionType motion,
                   hkpCollidableQualityType quality, const hkVector4& velocity = hkVector4(0, 0, 0))
{
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = motion;
    info.m_qualityType = quality;
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(shape, 1.0f, info);
    info.m_position = at;
    info.m_linearVelocity = velocity;
    info.m_restitution = 0.0f;
    auto* body = new hkpRigidBody(info);
    world.addEntity(body);
    body->removeReference();
    shape->removeReference();
    return body;
}

// Where a 0.1 box dropped at 60 u/s onto a 0.05-thick floor (its top at y
// 0.025) is after two seconds of steps of `seconds`.
hkVector4 DroppedBox(float seconds, hkpCollidableQualityType quality, hkpMotion::MotionType floorMotion)
{
    PhysicsTestWorld w;
    Body(*w.world, new hkpBoxShape(hkVector4(5, 0.025f, 5), 0.0f), hkVector4(0, 0, 0), floorMotion,
         HK_COLLIDABLE_QUALITY_FIXED);
    hkpRigidBody* box = Body(*w.world, new hkpBoxShape(hkVector4(0.05f, 0.05f, 0.05f), 0.0f), hkVector4(0.3f, 3, -0.2f),
                             hkpMotion::MOTION_DYNAMIC, quality, hkVector4(0, -60, 0));
    for (float t = 0; t < 2.0f; t += seconds)
        w.world->stepDeltaTime(seconds);
    return box->getPosition();
}

TEST(hkpContinuous, AFastSmallBoxRestsOnAThinFloorAtLongAndShortSteps)
{
    const struct
    {
        const char* what;
        float seconds;
        hkpCollidableQualityType quality;
        hkpMotion::MotionType floor;
        bool rests; // else it falls through
    } cases[] = {
        {"moving, steps of 1/10 s", 0.1f, HK_COLLIDABLE_QUALITY_MOVING, hkpMotion::MOTION_FIXED, true},
        {"moving, steps of 1/60 s", 1.0f / 60, HK_COLLIDABLE_QUALITY_MOVING, hkpMotion::MOTION_FIXED, true},
        {"moving, onto a keyframed floor", 0.1f, HK_COLLIDABLE_QUALITY_MOVING, hkpMotion::MOTION_KEYFRAMED, true},
        {"debris stays discrete", 0.1f, HK_COLLIDABLE_QUALITY_DEBRIS, hkpMotion::MOTION_FIXED, false},
    };
    for (const auto& c : cases)
    {
        const hkVector4 p = DroppedBox(c.seconds, c.quality, c.floor);
        if (c.rests)
        {
            EXPECT_NEAR(p.y(), 0.075f, 0.01f) << c.what << ": on the floor";
            EXPECT_NEAR(p.x(), 0.3f, 0.05f) << c.what;
            EXPECT_NEAR(p.z(), -0.2f, 0.05f) << c.what;
        }
        else
        {
            EXPECT_LT(p.y(), -1.0f) << c.what << ": through the floor";
        }
        const hkVector4 again = DroppedBox(c.seconds, c.quality, c.floor);
        EXPECT_TRUE(again.x() == p.x() && again.y() == p.y() && again.z() == p.z())
            << c.what << ": the same run ends at the same place";
    }
}

TEST(hkpContinuous, AFastSphereThrownAtAThinWallStopsAtIt)
{
    for (hkpMotion::MotionType wallMotion : {hkpMotion::MOTION_FIXED, hkpMotion::MOTION_KEYFRAMED})
    {
        PhysicsTestWorld w;
        // A wall 0.05 thick across x = 0.
        Body(*w.world, new hkpBoxShape(hkVector4(0.025f, 5, 5), 0.0f), hkVector4(0, 0, 0), wallMotion,
             HK_COLLIDABLE_QUALITY_FIXED);
        hkpRigidBody* ball = Body(*w.world, new hkpSphereShape(0.2f), hkVector4(-3, 1, 0), hkpMotion::MOTION_DYNAMIC,
                                  HK_COLLIDABLE_QUALITY_MOVING, hkVector4(80, 0, 0));
        float furthest = -3.0f;
        for (int i = 0; i < 60; ++i)
        {
            w.Step(1);
            furthest = std::max(furthest, ball->getPosition().x());
        }
        const std::string what = wallMotion == hkpMotion::MOTION_FIXED ? "a fixed wall" : "a keyframed wall";
        EXPECT_LT(furthest, -0.225f + 0.01f) << what << ": the ball never goes into the wall";
        EXPECT_GT(furthest, -0.225f - 0.05f) << what << ": it reached the wall";
    }
}

TEST(hkpContinuous, OnlyTheCriticalQualitiesSweepAgainstBodiesWithMass)
{
    // A thin slab with mass floating in the way (no gravity): a MOVING ball's
    // sweep passes it (the discrete contacts meet it as they can), a CRITICAL
    // ball's stops at it, and the ball knocks it on.
    for (hkpCollidableQualityType quality : {HK_COLLIDABLE_QUALITY_MOVING, HK_COLLIDABLE_QUALITY_CRITICAL})
    {
        hkpWorldCinfo info;
        info.setBroadPhaseWorldSize(200);
        info.m_gravity.setZero();
        auto* world = new hkpWorld(info);
        hkpRigidBody* slab = Body(*world, new hkpBoxShape(hkVector4(0.025f, 5, 5), 0.0f), hkVector4(0, 0, 0),
                                  hkpMotion::MOTION_DYNAMIC, HK_COLLIDABLE_QUALITY_MOVING);
        hkpRigidBody* ball = Body(*world, new hkpSphereShape(0.2f), hkVector4(-3, 1, 0), hkpMotion::MOTION_DYNAMIC,
                                  quality, hkVector4(80, 0, 0));
        for (int i = 0; i < 10; ++i)
            world->stepDeltaTime(1.0f / 60);
        if (quality == HK_COLLIDABLE_QUALITY_MOVING)
        {
            EXPECT_GT(ball->getPosition().x(), 1.0f) << "the moving ball passed the slab";
            EXPECT_LT(slab->getLinearVelocity().length(), 1e-3f) << "without touching it";
        }
        else
        {
            EXPECT_GT(slab->getLinearVelocity().x(), 1.0f) << "the critical ball knocked the slab on";
        }
        world->removeReference();
    }
}

} // namespace
