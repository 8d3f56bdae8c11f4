// Phantoms on Bullet: overlap lists kept through steps and moves under the
// world's filter, listeners that hear of each collidable (and may refuse one),
// closest points and penetrations, and rays that see shape phantoms while
// bodies pass through them.
#include "Tests/fixtures/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hkpPhantomTest {

// The shared world whose filter keeps layers 5 and 6 apart, with spheres of
// half a metre and 2 m cube phantoms.
struct World : LayeredPhysicsTestWorld
{
    // Hides the fixture's Add, which takes a shape, so that one has to be called by its qualified
    // name.
    hkpRigidBody* Add(const hkVector4& p, hkpMotion::MotionType motion, uint32_t filter = 0)
    {
        return PhysicsTestWorld::Add(new hkpSphereShape(0.5f), p, motion, filter);
    }
    // A phantom at p (the world holds it).
    hkpSimpleShapePhantom* Phantom(const hkVector4& p, uint32_t filter = 0)
    {
        auto* shape = new hkpBoxShape(hkVector4(1, 1, 1), 0.0f);
        auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), p), filter);
        shape->removeReference();
        // The world has to take its reference before the one from new is dropped on the next line.
        // The pointer returned is therefore borrowed and good only while the world holds the
        // phantom.
        world->addPhantom(phantom);
        phantom->removeReference();
        return phantom;
    }
};

// Writes "+uid" and "-uid" (or "-uid?" for one it had refused) for each event.
struct Journal : hkpPhantomOverlapListener
{
    // Events are appended as they arrive, so comparing one string checks their number, kind and
    // order together.
    std::string log;
    // The collidable with this user data is refused. The default of 0 would also refuse a body
    // numbered 0, so bodies watched by a Journal need other numbers.
    uintptr_t refuse = 0;
    void collidableAddedCallback(const hkpCollidableAddedEvent& e) override
    {
        // The number is read when the event comes, so a body must be given its user data before
        // the phantom first meets it.
        const uintptr_t uid = e.m_collidable->getOwner()->getUserData();
        log += "+" + std::to_string(uid);
        // The answer travels back in the event itself, whose accept field can be written although
        // the event is const.
        if (uid == refuse)
            e.m_collidableAccept = HK_COLLIDABLE_REJECT;
    }
    void collidableRemovedCallback(const hkpCollidableRemovedEvent& e) override
    {
        log += "-" + std::to_string(e.m_collidable->getOwner()->getUserData()) + (e.m_collidableWasAdded ? "" : "?");
    }
};

TEST(hkpPhantom, KeepsWhatOverlapsItThroughMovesAndSteps)
{
    World w;
    hkpRigidBody* inside = w.Add(hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED);
    inside->setUserData(1);
    hkpRigidBody* outside = w.Add(hkVector4(10, 0, 0), hkpMotion::MOTION_FIXED);
    outside->setUserData(2);
    // This sphere lies within the phantom's cube by shape, so only its layer can keep it out of
    // the list.
    hkpRigidBody* filtered = w.Add(hkVector4(0, 0, 0.5f), hkpMotion::MOTION_FIXED, 6);
    filtered->setUserData(3);
    hkpSimpleShapePhantom* phantom = w.Phantom(hkVector4(0, 0, 0), 5);
    ASSERT_EQ(phantom->getOverlappingCollidables().size(), 1u) << "layer 6 does not meet layer 5";
    EXPECT_EQ(phantom->getOverlappingCollidables()[0], inside->getCollidable());

    Journal journal;
    // Attached after the first overlap was made, so the log starts empty and has no "+1" for the
    // body already inside.
    phantom->addPhantomOverlapListener(&journal);
    // The cube now spans x from 9 to 11: body 1 at the origin is left behind and body 2 at 10 is
    // taken in. The log also fixes the order, leavers before newcomers.
    phantom->setPosition(hkVector4(10, 0, 0));
    EXPECT_EQ(journal.log, "-1+2") << "a move updates the list at once";

    // Moving the body does not tell the phantom; the overlap is looked at again in the step that
    // follows.
    outside->setPosition(hkVector4(20, 0, 0));
    w.world->stepDeltaTime(1.0f / 60);
    EXPECT_EQ(journal.log, "-1+2-2") << "a body that moved away goes at the next step";

    // The body is put inside the phantom but taken out of the world before a step or a move could
    // notice it. It was never added there, so its removal must not log a "-1" either.
    inside->setPosition(hkVector4(10, 0, 0));
    w.world->removeEntity(inside);
    EXPECT_EQ(journal.log, "-1+2-2") << "it had not been seen there yet";
    EXPECT_TRUE(phantom->getOverlappingCollidables().empty());
    // The journal is a local declared after the world and so is destroyed before it; the phantom
    // must not be left with a pointer to it.
    phantom->removePhantomOverlapListener(&journal);
}

TEST(hkpPhantom, ARefusedCollidableStaysOutOfTheListAndItsLeavingSaysSo)
{
    World w;
    Journal journal;
    journal.refuse = 7;
    // Starts 30 m away so that the body at the origin has its number before the two meet.
    hkpSimpleShapePhantom* phantom = w.Phantom(hkVector4(30, 0, 0));
    phantom->addPhantomOverlapListener(&journal);
    hkpRigidBody* refused = w.Add(hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED);
    refused->setUserData(7);
    phantom->setPosition(hkVector4(0, 0, 0));
    hkpRigidBody* taken = w.Add(hkVector4(0, 0.5f, 0), hkpMotion::MOTION_FIXED);
    taken->setUserData(8);
    // The small move makes the phantom look at its overlaps again. Body 7 still overlaps and is
    // passed over, while body 8, added since the last look, is offered.
    phantom->setPosition(hkVector4(0, 0.1f, 0));
    EXPECT_EQ(journal.log, "+7+8") << "the refused one is not offered again";
    ASSERT_EQ(phantom->getOverlappingCollidables().size(), 1u);
    EXPECT_EQ(phantom->getOverlappingCollidables()[0], taken->getCollidable());
    // Taking a body out of the world is reported at once, without a step. The refused body gets
    // its event too, marked as never added, which the journal writes as "-7?".
    w.world->removeEntity(refused);
    w.world->removeEntity(taken);
    EXPECT_EQ(journal.log, "+7+8-7?-8");
    phantom->removePhantomOverlapListener(&journal);
}

TEST(hkpPhantom, ABoxPhantomFollowsItsBox)
{
    World w;
    hkpRigidBody* body = w.Add(hkVector4(5, 0, 0), hkpMotion::MOTION_FIXED);
    auto* box = new hkpAabbPhantom({hkVector4(-1, -1, -1), hkVector4(1, 1, 1)});
    w.world->addPhantom(box); // the test keeps its own reference
    EXPECT_TRUE(box->getOverlappingCollidables().empty());
    // The sphere at x = 5 spans 4.5 to 5.5, outside the first box and inside this one. The list is
    // refreshed by the call itself, with no step between.
    box->setAabb({hkVector4(4, -1, -1), hkVector4(6, 1, 1)});
    ASSERT_EQ(box->getOverlappingCollidables().size(), 1u);
    EXPECT_EQ(box->getOverlappingCollidables()[0], body->getCollidable());
    // The world lets go of the phantom here, and the test's own reference keeps it alive for the
    // checks that follow.
    EXPECT_TRUE(w.world->removePhantom(box));
    EXPECT_TRUE(box->getOverlappingCollidables().empty()) << "out of the world it overlaps nothing";
    EXPECT_FALSE(w.world->removePhantom(box)) << "it is in no world any more";
    box->removeReference();
}

// The gap is the sphere's x - 0.5 - 1. At 1.45 it is -0.05, which counts as a closest point and as
// a penetration; at 1.55 it is 0.05, within 0.1 but not touching; at 1.8 it is 0.3, beyond both.
TEST(hkpPhantom, ClosestPointsAndPenetrationsOfItsOverlaps)
{
    // The sphere's surface against the phantom's face at x = 1.
    const struct
    {
        float sphereX;
        int closest; // points within 0.1 m
        int penetrations;
    } cases[] = {{1.45f, 1, 1}, {1.55f, 1, 0}, {1.8f, 0, 0}};
    for (const auto& c : cases)
    {
        World w;
        w.Add(hkVector4(c.sphereX, 0, 0), hkpMotion::MOTION_FIXED);
        hkpSimpleShapePhantom* phantom = w.Phantom(hkVector4(0, 0, 0));
        hkpAllCdPointCollector closest, penetrations;
        phantom->getClosestPoints(closest, 0.1f);
        phantom->getPenetrations(penetrations);
        EXPECT_EQ(closest.getNumHits(), c.closest) << "sphere at x = " << c.sphereX;
        EXPECT_EQ(penetrations.getNumHits(), c.penetrations) << "sphere at x = " << c.sphereX;
        for (const hkpCdPoint& p : penetrations.getHits())
            EXPECT_LT(p.m_contact.getDistance(), 0.0f);
    }
}

TEST(hkpPhantom, RaysSeeAShapePhantomWhileBodiesFallThroughIt)
{
    World w;
    hkpSimpleShapePhantom* phantom = w.Phantom(hkVector4(0, 0, 0));
    hkpRigidBody* ball = w.Add(hkVector4(0, 3, 0), hkpMotion::MOTION_DYNAMIC);
    w.Step(90);
    EXPECT_LT(ball->getPosition().y(), -3.0f) << "a phantom does not hold bodies";

    // The ray runs along x at y = 0.5 and enters the cube at x = -1, 4 m along its 10 m, hence
    // 0.4. The ball is below y = -3 by now and out of its way.
    hkpWorldRayCastInput ray;
    ray.m_from = hkVector4(-5, 0.5f, 0);
    ray.m_to = hkVector4(5, 0.5f, 0);
    hkpClosestRayHitCollector hit;
    w.world->castRay(ray, hit);
    ASSERT_TRUE(hit.hasHit());
    EXPECT_EQ(hit.getHit().m_rootCollidable, phantom->getCollidable());
    EXPECT_NEAR(hit.getHit().m_hitFraction, 0.4f, 1e-3f);
}

// The ray starts at x = -5 and is 10 m long. It meets the sphere at the origin at x = -0.5, a
// fraction of 0.45, but would meet the one at -3 first, at x = -3.5 or 0.15. Getting 0.45 shows
// that only the phantom's overlaps are tested.
TEST(hkpAabbPhantom, CastsRaysAgainstWhatOverlapsItOnly)
{
    World w;
    hkpRigidBody* inside = w.Add(hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED);
    hkpRigidBody* near = w.Add(hkVector4(-3, 0, 0), hkpMotion::MOTION_FIXED);
    w.Add(hkVector4(0, 0, 0.2f), hkpMotion::MOTION_FIXED, 6); // filtered out of a layer-5 box
    hkAabb box;
    box.m_min = hkVector4(-1, -1, -1);
    box.m_max = hkVector4(1, 1, 1);
    auto* phantom = new hkpAabbPhantom(box, 5);

    hkpWorldRayCastInput ray;
    ray.m_from = hkVector4(-5, 0, 0);
    ray.m_to = hkVector4(5, 0, 0);
    ray.m_filterInfo = 5;
    hkpClosestRayHitCollector outOfWorld;
    phantom->castRay(ray, outOfWorld);
    EXPECT_FALSE(outOfWorld.hasHit()) << "out of a world it overlaps nothing";

    w.world->addPhantom(phantom);
    hkpClosestRayHitCollector hit;
    phantom->castRay(ray, hit);
    ASSERT_TRUE(hit.hasHit());
    EXPECT_EQ(hit.getHit().m_rootCollidable, inside->getCollidable())
        << "the nearer sphere outside the box is not seen";
    EXPECT_NEAR(hit.getHit().m_hitFraction, 0.45f, 1e-3f);

    // Only the lower corner moves. The box now reaches x = -4 and so takes in the sphere that
    // spans -3.5 to -2.5.
    box.m_min = hkVector4(-4, -1, -1);
    phantom->setAabb(box);
    // A fresh collector, so that the earlier hit cannot stand in for the new one.
    hkpClosestRayHitCollector wider;
    phantom->castRay(ray, wider);
    ASSERT_TRUE(wider.hasHit());
    EXPECT_EQ(wider.getHit().m_rootCollidable, near->getCollidable()) << "the grown box takes it in";
    phantom->removeReference();
}

TEST(hkpPhantom, FindsWhatOverlapsItInTheOrderOfBulletsBroadphaseWalk)
{
    // A phantom's overlaps come from the world's own walk of Bullet's AABB
    // tree; a new phantom lists them in the order Bullet's aabbTest visits
    // them: a crowd of spheres, some fixed and some moving (so the tree's two
    // sets both hold leaves), phantoms of several sizes dropped among them.
    World w;
    uint32_t seed = 12345;
    // Gives numbers from 0 up to but not including 1. The shift leaves 24 bits, which a float
    // holds exactly, and the fixed seed repeats the same sequence on each run.
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 300; ++i)
    {
        const hkVector4 at(next() * 30.0f - 15.0f, next() * 4.0f, next() * 30.0f - 15.0f);
        w.Add(at, i % 3 == 0 ? hkpMotion::MOTION_KEYFRAMED : hkpMotion::MOTION_FIXED);
    }
    // The world is stepped before the first phantom and not again, so from here on the tree
    // changes only as phantoms come and go.
    w.Step(12);
    btBroadphaseInterface* broadphase = w.world->getBulletWorld()->getBroadphase();
    struct Bullets : btBroadphaseAabbCallback
    {
        const btCollisionObject* self = nullptr;
        std::vector<const btCollisionObject*> seen;
        bool process(const btBroadphaseProxy* proxy) override
        {
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // The phantom is in the world and the walk meets it as well, but it does not list
            // itself.
            if (object != self)
                seen.push_back(object);
            return true;
        }
    };
    size_t longest = 0;
    for (int i = 0; i < 60; ++i)
    {
        const hkVector4 at(next() * 30.0f - 15.0f, next() * 4.0f, next() * 30.0f - 15.0f);
        const float half = 0.5f + next() * 4.0f;
        auto* shape = new hkpBoxShape(hkVector4(half, half, half), 0.0f);
        auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), at), 0);
        shape->removeReference();
        w.world->addPhantom(phantom);

        hkAabb box;
        phantom->calcAabb(box);
        // The phantom's list counts what lies within the world's collision tolerance, so the box
        // given to Bullet has to grow by the same amount on each side for the two to agree at the
        // edges.
        const float tolerance = w.world->getCinfo().m_collisionTolerance;
        const btVector3 widen(tolerance, tolerance, tolerance);
        Bullets bullets;
        bullets.self = phantom->getCollidable()->getBulletObject();
        broadphase->aabbTest(box.m_min - widen, box.m_max + widen, bullets);

        std::vector<const btCollisionObject*> listed;
        for (const hkpCollidable* c : phantom->getOverlappingCollidables())
            listed.push_back(c->getBulletObject());
        // Compared unsorted, because the order is part of what is being checked.
        EXPECT_EQ(listed, bullets.seen) << "phantom " << i;
        longest = std::max(longest, listed.size());
        // Taken out before the next round, or a later phantom could find this one among its
        // overlaps.
        w.world->removePhantom(phantom);
        phantom->removeReference();
    }
    // Two empty lists are equal too, so at least one long list is needed for the comparisons to
    // mean something.
    EXPECT_GE(longest, 10u) << "some phantoms meet many spheres";
}

} // namespace hkpPhantomTest
