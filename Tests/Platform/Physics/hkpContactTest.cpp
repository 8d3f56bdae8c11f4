// Collision listeners on Bullet: the added, confirmed and process callbacks, the
// points they reject, the friction and surface velocities they set, the user
// words a point carries, the process delay, triangle filter words in contacts,
// and the bodies' entity listeners.
#include "Tests/fixtures/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <functional>

namespace hkpContactTest {

// The shared world with a floor and a crate that rests on it.
struct World : PhysicsTestWorld
{
    // A fixed slab whose top face is y = 0.
    hkpRigidBody* Floor(float friction = 0.5f)
    {
        // The box takes half extents, so 0.5 up and down around a centre at y = -0.5 puts the top
        // face at 0.
        return Add(new hkpBoxShape(hkVector4(20, 0.5f, 20), 0.0f), hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED, 0,
                   friction);
    }
    // A unit cube resting on y = 0 (just inside, so it touches from the first step).
    hkpRigidBody* Crate(float x = 0, float friction = 0.5f)
    {
        // With a half height of 0.5 and a centre at 0.49, the bottom face starts at y = -0.01.
        // That centimetre of overlap gives contact from the first step, which the exact callback
        // counts below depend on.
        return Add(new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f), hkVector4(x, 0.49f, 0),
                   hkpMotion::MOTION_DYNAMIC, 0, friction);
    }
};

// Counts the callbacks and runs a test's hooks in them.
struct Listener : hkpCollisionListener
{
    int added = 0, confirmed = 0, removed = 0, processed = 0;
    // Hooks are optional. An empty std::function throws when called, so each callback tests its
    // hook first, and counts the event whether or not a hook is set.
    std::function<void(hkpContactPointAddedEvent&)> onAdded;
    std::function<void(hkpContactPointConfirmedEvent&)> onConfirmed;
    std::function<void(hkpContactProcessEvent&)> onProcess;

    void contactPointAddedCallback(hkpContactPointAddedEvent& e) override
    {
        ++added;
        if (onAdded)
            onAdded(e);
    }
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent& e) override
    {
        ++confirmed;
        if (onConfirmed)
            onConfirmed(e);
    }
    void contactPointRemovedCallback(const hkpCollidable*, const hkpCollidable*) override { ++removed; }
    void contactProcessCallback(hkpContactProcessEvent& e) override
    {
        ++processed;
        if (onProcess)
            onProcess(e);
    }
};

TEST(hkpContact, AddedAndConfirmedComeOncePerPointAndRemovedWhenThePointGoes)
{
    World w;
    w.Floor();
    hkpRigidBody* crate = w.Crate();
    Listener listener;
    crate->addCollisionListener(&listener);
    w.Step(30);
    // At least one point proves the listener was reached. The upper bound catches points being
    // dropped and added again: four corners renewed in each of 30 steps would count 120.
    EXPECT_GE(listener.added, 1);
    EXPECT_LE(listener.added, 8) << "a resting box keeps its points";
    EXPECT_EQ(listener.confirmed, listener.added) << "every point of a resting box acts";
    EXPECT_EQ(listener.removed, 0);
    // Lifting the crate 10 m clear of the floor breaks all its contacts at once, so a single step
    // is enough for the removals to be reported.
    crate->setPosition(hkVector4(0, 10, 0));
    w.Step(1);
    EXPECT_EQ(listener.removed, listener.added) << "each point that went is reported once";
    // The listener is a local declared after the world, so it is destroyed first. It has to be
    // unregistered here, or the body would keep a pointer to a dead object while the world is torn
    // down.
    crate->removeCollisionListener(&listener);
}

TEST(hkpContact, TheProcessCallbackRunsOnceInDelayPlusOneSteps)
{
    const struct
    {
        uint16_t delay;
        // Expected calls are 30 / (delay + 1): a delay of 2 gives 30 / 3 = 10 and a delay of 9
        // gives 30 / 10 = 3. With 0xFFFF the period is far longer than the run, so no call is
        // expected.
        int expected; // process calls in 30 steps of contact
    } cases[] = {{0, 30}, {2, 10}, {9, 3}, {0xFFFF, 0}};
    for (const auto& c : cases)
    {
        World w;
        w.Floor();
        hkpRigidBody* crate = w.Crate();
        EXPECT_EQ(crate->m_processContactCallbackDelay, 0xFFFF) << "the default";
        crate->m_processContactCallbackDelay = c.delay;
        Listener listener;
        crate->addCollisionListener(&listener);
        w.Step(30);
        EXPECT_EQ(listener.processed, c.expected) << "delay " << c.delay;
        crate->removeCollisionListener(&listener);
    }
}

TEST(hkpContact, ARejectedPointGivesNoResponse)
{
    // The pass without rejection is the control: it shows that the same scene holds the crate up
    // when the callback leaves the status alone.
    for (const bool reject : {false, true})
    {
        World w;
        hkpRigidBody* floor = w.Floor();
        hkpRigidBody* crate = w.Crate();
        Listener listener;
        listener.onAdded = [&](hkpContactPointAddedEvent& e) {
            // The listener is registered on the floor alone, so the event has to name the floor as
            // its source, whichever side of the pair it is on.
            EXPECT_EQ(e.m_callbackFiredFrom, floor);
            if (reject)
                e.m_status = HK_CONTACT_POINT_REJECT;
        };
        floor->addCollisionListener(&listener);
        w.Step(60);
        if (reject)
        {
            // Sixty steps are one second, in which a free fall covers nearly 5 m under normal
            // gravity, so -1 is passed with a wide margin.
            EXPECT_LT(crate->getPosition().y(), -1.0f) << "it falls through the floor";
            EXPECT_EQ(listener.confirmed, 0);
            EXPECT_EQ(listener.removed, 0) << "a rejected point never existed";
        }
        else
            EXPECT_NEAR(crate->getPosition().y(), 0.5f, 0.05f) << "it rests on the floor";
        floor->removeCollisionListener(&listener);
    }
}

TEST(hkpContact, FrictionSetOnAConfirmedPointActs)
{
    const struct
    {
        bool frictionless;
        // Friction 0.36 under gravity of about 9.81 slows the crate by some 3.5 m/s², or 1.8 m/s
        // in half a second, leaving about 1.2 of the initial 3. Without friction the speed should
        // stay near 3.
        float minSpeed, maxSpeed; // after half a second sliding from 3 m/s
    } cases[] = {{false, 0.8f, 1.8f}, {true, 2.9f, 3.1f}};
    for (const auto& c : cases)
    {
        World w;
        w.Floor(0.6f);
        hkpRigidBody* crate = w.Crate(0, 0.6f);
        crate->setLinearVelocity(hkVector4(3, 0, 0));
        Listener listener;
        listener.onConfirmed = [&](hkpContactPointConfirmedEvent& e) {
            // The combination is a product, 0.6 * 0.6 = 0.36; a geometric mean would give 0.6. The
            // check comes before the override, so it holds in both cases.
            EXPECT_NEAR(e.m_contactPointProperties->getFriction(), 0.36f, 1e-5f) << "the bodies' combined friction";
            if (c.frictionless)
                e.m_contactPointProperties->setFriction(0.0f);
        };
        crate->addCollisionListener(&listener);
        w.Step(30);
        const float speed = crate->getLinearVelocity().x();
        EXPECT_GE(speed, c.minSpeed) << "frictionless " << c.frictionless;
        EXPECT_LE(speed, c.maxSpeed) << "frictionless " << c.frictionless;
        crate->removeCollisionListener(&listener);
    }
}

TEST(hkpContact, ASurfaceVelocityCarriesTheOtherBodyAlong)
{
    // Which body listens and whose surface moves: the floor's surface carries the
    // crate along; the crate's own surface moving drives it the other way.
    const struct
    {
        bool floorListens;
        bool floorSurface;
        float expectedVx;
    } cases[] = {{true, true, 2.0f}, {false, true, 2.0f}, {false, false, -2.0f}};
    for (const auto& c : cases)
    {
        World w;
        hkpRigidBody* floor = w.Floor(1.0f);
        hkpRigidBody* crate = w.Crate(0, 1.0f);
        hkpRigidBody* listening = c.floorListens ? floor : crate;
        // The default delay of 0xFFFF would keep the process callback from running within this
        // test. Zero makes it run each step, so the surface velocity is set anew for each solve.
        listening->m_processContactCallbackDelay = 0;
        Listener listener;
        listener.onProcess = [&](hkpContactProcessEvent& e) {
            EXPECT_GT(e.getNumContactPoints(), 0);
            // The velocity is +2 along x in all cases. A moving floor surface drags the crate to
            // +2, while a crate surface moving at +2 over a fixed floor pushes the crate itself to
            // -2.
            hkpResponseModifier::setSurfaceVelocity(e, c.floorSurface ? floor : crate, hkVector4(2, 0, 0));
        };
        listening->addCollisionListener(&listener);
        w.Step(60);
        // The combined friction is 1.0 * 1.0 = 1, enough to reach 2 m/s in about 0.2 s, so after a
        // full second the crate has settled at the surface's speed.
        EXPECT_NEAR(crate->getLinearVelocity().x(), c.expectedVx, 0.2f)
            << "floor listens " << c.floorListens << ", floor's surface " << c.floorSurface;
        EXPECT_NEAR(crate->getLinearVelocity().z(), 0.0f, 0.05f);
        listening->removeCollisionListener(&listener);
    }
}

// Two 10 m squares side by side: triangles 0-1 under x < 0, 2-3 under x > 0,
// with the given filter words.
hkpShape* TwoSquares(uint32_t left, uint32_t right)
{
    // The vertices along x = 0 are listed twice, so the squares share none: 0 to 3 belong to the
    // left one and 4 to 7 to the right.
    hkArray<hkVector4> vertices = {{-10, 0, -10}, {0, 0, -10}, {-10, 0, 10}, {0, 0, 10},
                                   {0, 0, -10},   {10, 0, -10}, {0, 0, 10},  {10, 0, 10}};
    // Each triple is wound so that its normal points up, towards the crate. For 0, 2, 1 the edges
    // (0, 0, 20) and (10, 0, 0) have the cross product (0, 200, 0).
    hkArray<int32_t> indices = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
    // One word per triangle, in the order of the index triples.
    hkArray<uint32_t> filters = {left, left, right, right};
    auto* mesh = new hkpExtendedMeshShape(std::move(vertices), std::move(indices), std::move(filters));
    auto* tree = new hkpMoppBvTreeShape(mesh);
    // This gives up the creator's reference, leaving the tree as the mesh's owner. The tree must
    // therefore be built first.
    mesh->removeReference();
    return tree;
}

TEST(hkpContact, PointsCarryTheShapeKeyAndTheUserWordsTheirCallbacksWrote)
{
    for (const float x : {-5.0f, 5.0f})
    {
        World w;
        hkpRigidBody* floor = w.Add(TwoSquares(0, 0), hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED);
        // Three words per point on the floor's side: word 0 holds the shape key, and word 2, the
        // last, is the one this test writes.
        floor->setNumUserDatasInContactPointProperties(3);
        hkpRigidBody* crate = w.Crate(x);
        crate->m_processContactCallbackDelay = 0;
        Listener listener;
        std::vector<uint32_t> keys;
        // The checks in the process hook sit inside a loop over points, so they would pass
        // unnoticed if it never ran. This flag proves that it did.
        bool seenInProcess = false;
        listener.onAdded = [&](hkpContactPointAddedEvent& e) {
            // The crate is one side, the mesh the other; either may be A.
            const int meshSide = e.m_bodyA->getRootCollidable() == floor->getCollidable() ? 0 : 1;
            const hkpCdBody* mesh = meshSide == 0 ? e.m_bodyA : e.m_bodyB;
            EXPECT_EQ(mesh->getShapeType(), HK_SHAPE_TRIANGLE);
            EXPECT_EQ(e.m_contactPointProperties->getExtendedUserData(meshSide, 0), mesh->getShapeKey());
            // The crate is a plain box with no child shapes, so its side has no key to report.
            EXPECT_EQ(e.m_contactPointProperties->getExtendedUserData(1 - meshSide, 0), HK_INVALID_SHAPE_KEY);
            EXPECT_EQ(e.m_contactPointProperties->getNumExtendedUserDatas(meshSide), 3);
            keys.push_back(mesh->getShapeKey());
            // Adding the key makes the word differ by triangle, for example 0xC0FFEE03 for key 3,
            // so a word that ended up on another triangle's point would be noticed.
            e.m_contactPointProperties->setExtendedUserData(meshSide, 2, 0xC0FFEE00u + mesh->getShapeKey());
        };
        listener.onProcess = [&](hkpContactProcessEvent& e) {
            const int meshSide = e.m_collidableA == floor->getCollidable() ? 0 : 1;
            for (int i = 0; i < e.getNumContactPoints(); ++i)
            {
                const hkpContactPointProperties* p = e.m_contactPointProperties[i];
                EXPECT_EQ(p->getExtendedUserData(meshSide, 2), 0xC0FFEE00u + p->getExtendedUserData(meshSide, 0))
                    << "the word written when the point came stays with it";
                seenInProcess = true;
            }
        };
        crate->addCollisionListener(&listener);
        w.Step(10);
        ASSERT_FALSE(keys.empty());
        EXPECT_TRUE(seenInProcess);
        // The keys are triangle indices, so halving maps 0 and 1 to the left square and 2 and 3 to
        // the right. The crate sits across its square's diagonal and may touch either triangle.
        for (const uint32_t key : keys)
            EXPECT_EQ(key / 2, x < 0 ? 0u : 1u) << "the triangle under the crate at x = " << x;
        crate->removeCollisionListener(&listener);
    }
}

TEST(hkpContact, ATriangleWhoseFilterWordKeepsABodyOutDoesNotHoldIt)
{
    // The crate is on layer 3; layer 2 does not collide with it.
    const struct
    {
        float x;
        bool rests;
    } cases[] = {{-5.0f, true}, {5.0f, false}};
    for (const auto& c : cases)
    {
        World w;
        auto* filter = new hkpGroupFilter();
        // The arguments are layer masks, 4 for layer 2 and 8 for layer 3, and not layer numbers.
        filter->disableCollisionsUsingBitfield(1u << 2, 1u << 3);
        w.world->setCollisionFilter(filter);
        filter->removeReference();
        // The mesh body itself is on layer 1, which may collide with layer 3, so the pair passes
        // at body level. Only the triangle's own word, 1 on the left and 2 on the right, decides
        // whether the crate is held.
        w.Add(TwoSquares(1, 2), hkVector4(0, 0, 0), hkpMotion::MOTION_FIXED, 1);
        hkpRigidBody* crate = w.Add(new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f), hkVector4(c.x, 0.49f, 0),
                                    hkpMotion::MOTION_DYNAMIC, 3);
        w.Step(60);
        if (c.rests)
            EXPECT_NEAR(crate->getPosition().y(), 0.5f, 0.05f) << "x = " << c.x;
        else
            EXPECT_LT(crate->getPosition().y(), -1.0f) << "x = " << c.x;
    }
}

// Deletes itself when its body goes, as owners' listeners do.
struct SelfDeletingListener : hkpEntityListener, hkpCollisionListener
{
    // The object registers itself twice, once per base, and must be created with new because it
    // ends in delete this. Both counters must outlive the body.
    explicit SelfDeletingListener(hkpRigidBody* body, int* deleted, int* removed)
        : m_deleted(deleted), m_removed(removed)
    {
        body->addEntityListener(this);
        body->addCollisionListener(this);
    }
    void entityRemovedCallback(hkpEntity*) override { ++*m_removed; }
    void entityDeletedCallback(hkpEntity* entity) override
    {
        // Both registrations are undone before the object is freed, so the body keeps no pointer
        // to it. The counter is reached through a member, so it too must be updated before the
        // delete, after which no member may be touched.
        entity->removeEntityListener(this);
        entity->removeCollisionListener(this);
        ++*m_deleted;
        delete this;
    }
    int* m_deleted;
    int* m_removed;
};

TEST(hkpContact, ABodysEntityListenersHearOfItsRemovalAndDeletion)
{
    World w;
    w.Floor();
    hkpRigidBody* crate = w.Crate();
    int deleted = 0, removed = 0;
    new SelfDeletingListener(crate, &deleted, &removed);
    w.Step(5);
    // Removal fires the removed callback, and dropping the last reference then destroys the body
    // and fires the deleted one. Both happen within this call, and the crate pointer is dangling
    // afterwards.
    w.world->removeEntity(crate); // the world held the last reference
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(deleted, 1);
}

} // namespace hkpContactTest
