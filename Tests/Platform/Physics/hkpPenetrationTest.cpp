// Penetration queries: the world's bodies and phantoms that a sphere or capsule
// overlaps, one pair each, through the input's filter and into a body-pair
// collector that may stop early; the owners' user data and properties reached
// from the pairs.
#include "Tests/fixtures/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace hkpPenetrationTest {

// Bodies are half-metre spheres whose user data is their number; layers 5 and 6
// do not meet.
struct World : LayeredPhysicsTestWorld
{
    // The ball is fixed, so it stays at p and the tests can work out overlaps from its centre
    // alone. The number is stored as user data, which Found reads back through the owner of the
    // pair's side B.
    hkpRigidBody* Ball(uintptr_t number, const hkVector4& p, uint32_t filter = 0)
    {
        hkpRigidBody* body = Add(new hkpSphereShape(0.5f), p, hkpMotion::MOTION_FIXED, filter);
        body->setUserData(number);
        return body;
    }
    // The numbers of the bodies the shape at p overlaps (filter word `filter`).
    std::set<uintptr_t> Found(const hkpShape* shape, const hkVector4& p, uint32_t filter = 0) const
    {
        // The query collidable lives on the stack and is never added to the world, so one lookup
        // leaves nothing behind that a later one could find.
        hkpCollidable query(shape, hkTransform(hkQuaternion::getIdentity(), p), filter);
        hkpAllCdBodyPairCollector collector;
        world->getPenetrations(&query, *world->getCollisionInput(), collector);
        // A set drops repeats, so a body reported twice would go unnoticed here; comparing its
        // size with the number of hits below brings such a repeat to light.
        std::set<uintptr_t> found;
        for (const hkpRootCdBodyPair& pair : collector.getHits())
        {
            EXPECT_EQ(pair.m_rootCollidableA, &query) << "side A is the query's";
            found.insert(pair.m_rootCollidableB->getOwner()->getUserData());
        }
        EXPECT_EQ(found.size(), size_t(collector.getNumHits())) << "one pair a body";
        return found;
    }
};

// Turns the numbers into text so that a failed comparison prints them. The set gives ascending
// order and a space follows each number: {1, 2, 3} becomes "1 2 3 " and an empty set becomes "",
// so literals compared with it need the trailing space.
std::string Names(const std::set<uintptr_t>& numbers)
{
    std::string s;
    for (uintptr_t n : numbers)
        s += std::to_string(n) + " ";
    return s;
}

// A 0.3 sphere meets a 0.5 ball when their centres are less than 0.8 apart. From ball 2 at x = 3,
// a sphere at 2.18 is 0.82 away and misses, one at 2.23 is 0.77 away and overlaps. The capsules
// reach 0.2 + 0.5 = 0.7 from their segment, so those on the x axis miss ball 4, which is 2 away.
// The last capsule would find ball 1 instead if its transform were ignored.
TEST(hkpWorldPenetrations, ASphereOrACapsuleFindsTheBodiesItOverlapsOnly)
{
    // Balls 1 to 3 on the x axis at 0, 3 and 6; ball 4 off the axis at (3, 2, 0).
    const struct
    {
        const char* what;
        // Holds the reference from new, which the loop drops once the case has run.
        hkpShape* shape;
        hkVector4 at;
        std::set<uintptr_t> found;
    } cases[] = {
        {"sphere on ball 1", new hkpSphereShape(0.3f), hkVector4(0.5f, 0, 0), {1}},
        {"sphere touching nothing", new hkpSphereShape(0.3f), hkVector4(1.5f, 0, 0), {}},
        {"sphere just short of ball 2", new hkpSphereShape(0.3f), hkVector4(2.18f, 0, 0), {}},
        {"sphere just into ball 2", new hkpSphereShape(0.3f), hkVector4(2.23f, 0, 0), {2}},
        // Both ends lie clear of every ball; the segment between passes through 2.
        {"capsule across ball 2", new hkpCapsuleShape(hkVector4(1.5f, 0, 0), hkVector4(4.5f, 0, 0), 0.2f),
         hkVector4(0, 0, 0), {2}},
        {"capsule along the axis", new hkpCapsuleShape(hkVector4(0, 0, 0), hkVector4(6, 0, 0), 0.2f),
         hkVector4(0, 0, 0), {1, 2, 3}},
        {"capsule placed by its transform", new hkpCapsuleShape(hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.2f),
         hkVector4(3, 2, 0), {4}},
    };
    World w;
    w.Ball(1, hkVector4(0, 0, 0));
    w.Ball(2, hkVector4(3, 0, 0));
    w.Ball(3, hkVector4(6, 0, 0));
    w.Ball(4, hkVector4(3, 2, 0));
    for (const auto& c : cases)
    {
        EXPECT_EQ(Names(w.Found(c.shape, c.at)), Names(c.found)) << c.what;
        c.shape->removeReference();
    }
}

// The sphere's centre is 0.25 from both balls and its reach is 0.4 + 0.5 = 0.9, so it overlaps
// both by shape. Which one is found depends on the layers alone.
TEST(hkpWorldPenetrations, TheInputsFilterKeepsLayersApart)
{
    World w;
    w.Ball(1, hkVector4(0, 0, 0), hkpGroupFilter::calcFilterInfo(5));
    w.Ball(2, hkVector4(0.5f, 0, 0), hkpGroupFilter::calcFilterInfo(6));
    auto* sphere = new hkpSphereShape(0.4f);
    EXPECT_EQ(Names(w.Found(sphere, hkVector4(0.25f, 0, 0), hkpGroupFilter::calcFilterInfo(5))), "1 ");
    EXPECT_EQ(Names(w.Found(sphere, hkVector4(0.25f, 0, 0), hkpGroupFilter::calcFilterInfo(6))), "2 ");

    // An input with a filter of its own is asked instead of the world's.
    auto* open = new hkpGroupFilter();
    hkpCollisionInput input;
    input.m_filter = open;
    // Built by hand because Found passes the world's own input. Place, shape and layer are those
    // of the first lookup above, so the second hit can come only from the other filter.
    hkpCollidable query(sphere, hkTransform(hkQuaternion::getIdentity(), hkVector4(0.25f, 0, 0)),
                        hkpGroupFilter::calcFilterInfo(5));
    hkpAllCdBodyPairCollector collector;
    w.world->getPenetrations(&query, input, collector);
    EXPECT_EQ(collector.getNumHits(), 2) << "a filter that keeps nothing apart";
    open->removeReference();
    sphere->removeReference();
}

// The sphere spans x from 0.2 to 1.0. Ball 7 ends at 0.5 and the phantom's cube begins at 1.2 -
// 0.5 = 0.7, so it overlaps each by 0.3 and two pairs are due.
TEST(hkpWorldPenetrations, PhantomsAreFoundAndOwnersReachedThroughThePair)
{
    World w;
    hkpRigidBody* body = w.Ball(7, hkVector4(0, 0, 0));
    body->addProperty(888, hkpPropertyValue{1});
    auto* box = new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    auto* phantom = new hkpSimpleShapePhantom(box, hkTransform(hkQuaternion::getIdentity(), hkVector4(1.2f, 0, 0)));
    box->removeReference();
    phantom->setUserData(9);
    phantom->addProperty(7777, hkpPropertyValue{1});
    w.world->addPhantom(phantom);

    auto* sphere = new hkpSphereShape(0.4f);
    hkpCollidable query(sphere, hkTransform(hkQuaternion::getIdentity(), hkVector4(0.6f, 0, 0)));
    hkpAllCdBodyPairCollector collector;
    w.world->getPenetrations(&query, *w.world->getCollisionInput(), collector);
    // The sphere can go here because the checks below read side B of the pairs and ask who owns
    // the query, not what shape it has.
    sphere->removeReference();
    ASSERT_EQ(collector.getNumHits(), 2);
    // Counted by kind, since the same body reported twice would pass each check inside the loop,
    // and a hit with neither kind of owner would pass through it unchecked.
    int bodies = 0, phantoms = 0;
    for (const hkpRootCdBodyPair& pair : collector.getHits())
    {
        const hkpCollidable* found = pair.m_rootCollidableB;
        if (hkpRigidBody* b = hkGetRigidBody(found))
        {
            ++bodies;
            EXPECT_EQ(b, body);
            EXPECT_EQ(hkGetPhantom(found), nullptr);
            EXPECT_EQ(b->getUserData(), 7u);
            EXPECT_EQ(b->getProperty(888).getInt(), 1);
        }
        else if (hkpPhantom* p = hkGetPhantom(found))
        {
            ++phantoms;
            EXPECT_EQ(p, phantom);
            EXPECT_EQ(p->getUserData(), 9u);
            EXPECT_TRUE(p->hasProperty(7777));
            EXPECT_FALSE(p->hasProperty(888));
        }
    }
    EXPECT_EQ(bodies, 1);
    EXPECT_EQ(phantoms, 1);
    EXPECT_EQ(hkGetRigidBody(&query), nullptr) << "a query's own collidable belongs to nothing";
    EXPECT_EQ(hkGetPhantom(&query), nullptr);
    phantom->removeReference();
}

TEST(hkpWorldPenetrations, ACollectorThatStopsEarlyIsGivenNoMorePairs)
{
    // Stores the pair through the base class, so that it counts as a hit, and then raises the flag
    // that asks the query to stop.
    struct FirstOnly : hkpAllCdBodyPairCollector
    {
        void addCdBodyPair(const hkpCdBody& a, const hkpCdBody& b) override
        {
            hkpAllCdBodyPairCollector::addCdBodyPair(a, b);
            m_earlyOut = true;
        }
    };
    World w;
    // Centres at x = 0, 0.2, 0.4 and 0.6 lie at most 0.3 from the query's, well inside the reach
    // of 1.0 + 0.5. Without the early stop there would be four hits.
    for (uintptr_t i = 0; i < 4; ++i)
        w.Ball(i + 1, hkVector4(float(i) * 0.2f, 0, 0));
    auto* sphere = new hkpSphereShape(1.0f);
    hkpCollidable query(sphere, hkTransform(hkQuaternion::getIdentity(), hkVector4(0.3f, 0, 0)));
    FirstOnly collector;
    w.world->getPenetrations(&query, *w.world->getCollisionInput(), collector);
    sphere->removeReference();
    EXPECT_EQ(collector.getNumHits(), 1);
    // A reset clears the flag as well as the hits; a flag left up would end the collector's next
    // query early.
    collector.reset();
    EXPECT_FALSE(collector.getEarlyOut());
    EXPECT_EQ(collector.getNumHits(), 0);
}

} // namespace hkpPenetrationTest
