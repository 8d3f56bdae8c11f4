// The contact sounds listener over a recording sound system and a fake clock:
// hit volumes and the hit interval, damaging surfaces refusing contacts,
// friction mixed with surface friction, scrape hysteresis, attachment to a
// body and leaving with it, and a box dropped on a floor heard through the
// world's step.
#include "Core/x/EntCollisionListener.h"
#include "Core/x/xBase.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Physics.h"
#include "Tests/fixtures/PhysicsTestWorld.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace EntCollisionListenerTest {

using nlohmann::json;

// Drives an EntCollisionListener with contact events filled in by hand and checks what comes out
// at a sound system that writes down its calls. In the Listener fixture body a has an owner of a
// type with registered sounds, and body b has an entity whose surface is whatever s_surface points
// at; Hit and Slide call the listener's callbacks directly, with no world step. Time moves only
// when a test advances the clock, so intervals are exact. The clock, sound system, sound source
// and surface lookup are global hooks that lead into the fixture, so they are installed before use
// and cleared at the end.
constexpr uint32_t kSimpleObject = 90;
constexpr uint64_t kOwnerId = 42;

// Records every play (with its volume) and stop as text.
class RecordingSounds : public zSoundAssetSystem
{
public:
    // Installing and clearing are tied to the object's lifetime. The destructor sets null and not
    // the system that was there before, so two recorders must not overlap.
    RecordingSounds() { zSetSoundAssetSystem(this); }
    ~RecordingSounds() override { zSetSoundAssetSystem(nullptr); }
    bool Setup(zSoundAssetMultiple*) override { return true; }
    uint32_t Play(zSoundAssetMultiple* a, uint64_t owner, const xVec3*, uint32_t variant) override
    {
        // The text is name, owner and variant, so a play of `hit` for owner 42 with the variant
        // 0xFFFFFFFF reads "hit 42 4294967295".
        calls.push_back(std::string(a->sourceName) + " " + std::to_string(owner) + " " + std::to_string(variant));
        // Each play gets the same return value and SetVolume drops its first argument, so a volume
        // is matched to its play by order alone.
        return 1;
    }
    void SetVolume(uint32_t, float volume) override { volumes.push_back(volume); }
    void Stop(zSoundAssetMultiple* a, uint64_t) override { calls.push_back("stop " + std::string(a->sourceName)); }
    // KeyOff and StopAll leave no trace in `calls`; a test that counts calls sees plays and Stop
    // only.
    void KeyOff(zSoundAssetMultiple*, uint64_t) override {}
    void StopAll(zSoundAssetMultiple*) override {}
    bool IsLooping(const zSoundAssetMultiple*) override { return false; }
    void Unregister(zSoundAssetMultiple*) override {}

    std::vector<std::string> calls;
    std::vector<float> volumes;
};

// The speed ranges (hits between 1 and 5, runs between 0.5 and 2.5), written
// by the tools as the physics record that carries them.
struct SpeedRanges
{
    SpeedRanges()
        : blob("PhysicsDataStruct",
               {{"SoundsPhysics",
                 {{"PhysicsData",
                   {{"MinVelocity", 1.0}, {"MaxVelocity", 5.0}, {"MinRun", 0.5}, {"MaxRun", 2.5}, {"MaxRise", 1.0}}}}}})
    {
        // Fix has to run before Data reads the blob as a struct. A failure is reported with its
        // text but does not end the test, because the ASSERT macros cannot be used in a
        // constructor.
        std::string error;
        EXPECT_TRUE(blob.Fix("PhysicsDataStruct", &error)) << error;
    }
    // The reference points into `blob`. The sound sets keep its address, so this object has to
    // outlive them.
    const Sext::SoundPhysicsData& Data() { return blob.As<Sext::PhysicsDataStruct>().SoundsPhysics.PhysicsData; }
    Fixtures::RecordBlob blob;
};

// A surface record with the given damage, friction and conveyor speed.
struct Surface
{
    Surface(float damage, float friction, float speed = 0)
        : blob("SurfaceGamePlay", {{"InstantDamageAmount", damage},
                                   {"Friction", friction},
                                   {"SoundType", 3},
                                   {"SurfaceVelocity", {{"magnitude", speed}, {"direction", {{"x", 1}, {"y", 0}, {"z", 0}}}}}})
    {
        std::string error;
        EXPECT_TRUE(blob.Fix("SurfaceGamePlay", &error)) << error;
    }
    // Points into `blob`, so s_surface is good only while the Surface is in scope; the tests set
    // it again before the next callback.
    Sext::SurfaceGamePlay* Get() { return &blob.As<Sext::SurfaceGamePlay>(); }
    Fixtures::RecordBlob blob;
};

// A world with a simple object that has hit, scrape and roll sounds, an entity
// whose surface the test chooses, and the fake clock.
class Listener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OSSetClock(&clock);
        for (zSoundAssetMultiple* sound : {&hit, &scrape, &roll})
            sound->initialized = true;
        // The names are what tells the three assets apart in the recorded calls.
        hit.sourceName = "hit";
        scrape.sourceName = "scrape";
        roll.sourceName = "roll";
        set = {&hit, &scrape, &roll, &ranges.Data(), kOwnerId};
        // The two callbacks below capture nothing, so they reach the running test's data through
        // static members.
        s_set = &set;
        SoundPlayData::RegisterSource(kSimpleObject, [](xBase*, const xVec3** position) {
            *position = nullptr;
            return s_set;
        });
        // The static outlives each test and may still hold the address of an earlier test's
        // Surface.
        s_surface = nullptr;
        EntCollisionListener::SetSurfaceLookup(
            [](hkpRigidBody*, hkpShapeKey, const hkVector4*, hkVector4* velocity) -> const Sext::SurfaceGamePlay* {
                // The velocity is written whatever the record says. A surface with speed 0
                // therefore shows that the listener goes by the record's own speed before it
                // passes a velocity on.
                if (velocity)
                    *velocity = hkVector4(2, 0, 0);
                return s_surface;
            });
        object.typeID = kSimpleObject;
        // This flag makes b's owner an entity, the kind whose surface is looked up. The owner of a
        // goes without it, so side 0 of a pair gets no surface velocity.
        ground.baseFlags = XBASE_ENTITY;
        a = Body(&object, 0.8f);
        b = Body(&ground, 0.5f);
        // Nothing here deletes the listener: it is freed with body a, so it must not be used once
        // TearDown has dropped that body.
        listener = new EntCollisionListener(a, 0.25f, 0.25f);
        clock.AdvanceSeconds(1.0); // past the first hit's wait
    }
    void TearDown() override
    {
        a->removeReference(); // the listener goes with its body
        b->removeReference();
        // The hooks are cleared after the bodies are released, so that anything the listener does
        // on leaving still finds them.
        SoundPlayData::RegisterSource(kSimpleObject, nullptr);
        EntCollisionListener::SetSurfaceLookup(nullptr);
        OSSetClock(nullptr);
    }
    static hkpRigidBody* Body(xBase* owner, float friction)
    {
        auto* shape = new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f));
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_friction = friction;
        auto* body = new hkpRigidBody(info);
        // The body holds its own reference to the shape; dropping the creating one leaves the body
        // as sole owner.
        shape->removeReference();
        // The owner's address travels as an integer in the user data, which ties a body to its
        // sounds and its surface.
        body->setUserData(reinterpret_cast<uintptr_t>(owner));
        return body;
    }
    // A hit of a on b closing at `speed`; the contact's friction after it.
    float Hit(float speed)
    {
        hkpContactPoint point;
        hkpContactPointProperties properties;
        // A starting value the listener may overwrite. When the mixed friction is unusable this
        // 0.5 is what Hit returns, which the friction test relies on.
        properties.setFriction(0.5f);
        hkpContactPointConfirmedEvent event;
        event.m_collidableA = a->getCollidable();
        event.m_collidableB = b->getCollidable();
        event.m_contactPoint = &point;
        event.m_contactPointProperties = &properties;
        // Closing speeds are negative in the event: a hit at 3 is passed as -3.
        event.m_projectedVelocity = -speed;
        listener->contactPointConfirmedCallback(event);
        return properties.getFriction();
    }
    // One processed step of the pair with a sliding along the ground at `speed`
    // (and turning at `spin` radians a second about z, rolling when they match).
    void Slide(float speed, float spin = 0, hkpContactPairState* pair = nullptr)
    {
        a->setLinearVelocity(hkVector4(speed, 0, 0));
        // The minus sign makes spin work against the slide. The contact lies 0.5 below the centre,
        // so a spin of 2 moves it at -1 along x, which cancels a speed of 1.
        a->setAngularVelocity(hkVector4(0, 0, -spin));
        hkpContactPoint point;
        point.m_position = hkVector4(0, -0.5f, 0); // under a's centre
        point.m_separatingNormal = hkVector4(0, 1, 0);
        hkpContactPointProperties properties;
        hkpContactPointProperties* list[1] = {&properties};
        hkpContactProcessEvent event;
        event.m_collidableA = a->getCollidable();
        event.m_collidableB = b->getCollidable();
        event.m_numContactPoints = 1;
        event.m_contactPoints = &point;
        event.m_contactPointProperties = list;
        event.m_pair = pair;
        listener->contactProcessCallback(event);
    }

    static zSoundSourcesPhysics* s_set;
    static Sext::SurfaceGamePlay* s_surface;
    OSFakeClock clock;
    RecordingSounds sounds;
    // Declared before `set`, which holds a pointer into it.
    SpeedRanges ranges;
    zSoundAssetMultiple hit, scrape, roll;
    zSoundSourcesPhysics set;
    xBase object{nullptr}, ground{nullptr};
    hkpRigidBody *a = nullptr, *b = nullptr;
    EntCollisionListener* listener = nullptr;
};
zSoundSourcesPhysics* Listener::s_set = nullptr;
Sext::SurfaceGamePlay* Listener::s_surface = nullptr;

TEST_F(Listener, HitsSoundByTheirSpeedAtMostOnceAnInterval)
{
    // A hit must be faster than the minimum to be heard. The volume is its place in the range from
    // 1 to 5: speed 3 gives (3 - 1) / (5 - 1) = 0.5, and speed 9 would give 2 but is held at 1.
    const struct
    {
        const char* what;
        float speed;
        bool heard;
        float volume;
    } cases[] = {
        {"exactly the minimum speed", 1.0f, false, 0},
        {"below it", 0.5f, false, 0},
        {"halfway", 3.0f, true, 0.5f},
        {"above the maximum", 9.0f, true, 1.0f},
    };
    for (const auto& c : cases)
    {
        sounds.calls.clear();
        sounds.volumes.clear();
        // A full second is well past the 0.25 s interval, so a silent case is silent because of
        // its speed.
        clock.AdvanceSeconds(1.0);
        Hit(c.speed);
        ASSERT_EQ(sounds.calls.size(), c.heard ? 1u : 0u) << c.what;
        if (c.heard)
        {
            EXPECT_EQ(sounds.calls[0], "hit 42 4294967295") << c.what << ": no surface, no variant";
            EXPECT_FLOAT_EQ(sounds.volumes.at(0), c.volume) << c.what;
        }
    }
    EXPECT_EQ(b->m_processContactCallbackDelay, 0xFFFF);
    EXPECT_EQ(a->m_processContactCallbackDelay, 0) << "the sounding body's pairs are processed every step";

    sounds.calls.clear();
    // The hits fall at 0, 0.1 and 0.3 s. The unheard one at 0.1 must not restart the wait: if it
    // did, the last would come only 0.2 s after it and stay silent.
    clock.AdvanceSeconds(1.0);
    Hit(4.0f);
    clock.AdvanceSeconds(0.1);
    Hit(4.0f);
    EXPECT_EQ(sounds.calls.size(), 1u) << "two hits 0.1 s apart sound once";
    clock.AdvanceSeconds(0.2);
    Hit(4.0f);
    EXPECT_EQ(sounds.calls.size(), 2u) << "0.3 s after the first, the next one sounds";
}

TEST_F(Listener, SurfacesRefuseDamagingContactsAndMixTheirFriction)
{
    for (const auto& c : {std::pair{5.0f, HK_CONTACT_POINT_REJECT}, std::pair{0.0f, HK_CONTACT_POINT_ACCEPT}})
    {
        Surface surface(c.first, 0.2f);
        s_surface = surface.Get();
        hkpCdBody cdA, cdB;
        cdA.m_root = a->getCollidable();
        cdB.m_root = b->getCollidable();
        hkpContactPoint point;
        hkpContactPointProperties properties;
        // A new event for each pass, so the first verdict cannot carry over into the second.
        hkpContactPointAddedEvent event;
        event.m_callbackFiredFrom = a;
        event.m_bodyA = &cdA;
        event.m_bodyB = &cdB;
        event.m_contactPoint = &point;
        event.m_contactPointProperties = &properties;
        listener->contactPointAddedCallback(event);
        EXPECT_EQ(event.m_status, c.second) << "damage " << c.first;
    }

    // The mix is the square root of the product: 0.8 and 0.2 give 0.4, 0.8 and 0.5 give about
    // 0.632. With a surface, its friction takes the place of b's own 0.5. For 1000 and 100 the
    // root is about 316, above 255, so like the NaN it is dropped and the contact keeps 0.5.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        float bodyFriction, surfaceFriction;
        bool withSurface;
        float expected;
    } cases[] = {
        {"0.8 against a surface of 0.2", 0.8f, 0.2f, true, 0.4f},
        {"0.8 against a plain body of 0.5", 0.8f, 0, false, std::sqrt(0.4f)},
        {"not a number", nan, 0.2f, true, 0.5f},
        {"past 255", 1000.0f, 100.0f, true, 0.5f},
    };
    for (const auto& c : cases)
    {
        Surface surface(0, c.surfaceFriction);
        s_surface = c.withSurface ? surface.Get() : nullptr;
        a->setFriction(c.bodyFriction);
        // Speed 0 makes no sound and the clock stands still between cases, so friction is mixed on
        // each contact, whatever the hit interval says.
        EXPECT_FLOAT_EQ(Hit(0.0f), c.expected) << c.what;
    }
}

TEST_F(Listener, AScrapeStartsAfterTenSlidingStepsAndStopsAfterTenWithout)
{
    Hit(0.0f); // a silent touch chooses the scrape and roll sounds
    ASSERT_TRUE(sounds.calls.empty());
    // Nine sliding steps are not enough; the tenth starts the sound.
    for (int step = 1; step <= 10; ++step)
    {
        Slide(1.5f);
        EXPECT_EQ(sounds.calls.size(), step < 10 ? 0u : 1u) << "sliding step " << step;
    }
    ASSERT_EQ(sounds.calls.size(), 1u);
    EXPECT_EQ(sounds.calls[0], "scrape 42 4294967295");
    EXPECT_FLOAT_EQ(sounds.volumes.back(), 0.5f) << "1.5 is halfway from 0.5 to 2.5";
    // These bring the sliding steps to 25. Had the count followed them, ten still steps would not
    // bring it down to zero, so the stop below shows that it is capped.
    for (int step = 1; step <= 15; ++step)
        Slide(1.5f); // the count stays at its top
    for (int step = 1; step <= 10; ++step)
    {
        Slide(0.0f);
        EXPECT_EQ(sounds.calls.size(), step < 10 ? 1u : 2u) << "still step " << step;
    }
    EXPECT_EQ(sounds.calls.back(), "stop scrape");
    EXPECT_FALSE(listener->m_IsPlayingScrape);
}

TEST_F(Listener, ARollSoundsAfterTenRollingStepsAndAConveyorMovesItsSide)
{
    Hit(0.0f);
    for (int step = 1; step <= 10; ++step)
        Slide(1.0f, 2.0f); // 1 m/s at the centre, 0.5 m radius: the contact point rests
    ASSERT_EQ(sounds.calls.size(), 1u);
    EXPECT_EQ(sounds.calls[0], "roll 42 4294967295");
    EXPECT_FALSE(listener->m_IsPlayingScrape);

    // The ground's surface moves at 2 m/s: its side of the pair gets that velocity.
    Surface conveyor(0, 0.5f, 2.0f);
    s_surface = conveyor.Get();
    hkpContactPairState pair;
    // Side 0 of the pair is a and side 1 is b, after the event's collidables A and B.
    Slide(0.0f, 0.0f, &pair);
    EXPECT_FALSE(pair.m_hasSurfaceVelocity[0]) << "a's owner has no surfaces";
    ASSERT_TRUE(pair.m_hasSurfaceVelocity[1]);
    EXPECT_TRUE(pair.m_surfaceVelocity[1] == hkVector4(2, 0, 0));
    Surface still(0, 0.5f, 0.0f);
    s_surface = still.Get();
    hkpContactPairState untouched;
    Slide(0.0f, 0.0f, &untouched);
    EXPECT_FALSE(untouched.m_hasSurfaceVelocity[1]) << "a surface that does not move gives none";
}

TEST(EntCollisionListenerAttach, ListensToTheBodyAndGoesWithIt)
{
    PhysicsTestWorld w;
    // The floor's top is at y = 0 and the box's underside starts at 2.5. Under a gravity of 9.8
    // the fall takes about 0.7 s and ends near 7 m/s, above the range's top of 5; the 90 clock
    // steps below cover 1.5 s.
    hkpRigidBody* floor = w.Add(new hkpBoxShape(hkVector4(5, 0.5f, 5), 0), hkVector4(0, -0.5f, 0),
                                hkpMotion::MOTION_FIXED);
    hkpRigidBody* box = w.Add(new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0), hkVector4(0, 3, 0),
                              hkpMotion::MOTION_DYNAMIC);
    OSFakeClock clock;
    OSSetClock(&clock);
    EntCollisionListener_Attach(box);
    ASSERT_EQ(box->getCollisionListeners().size(), 1u);
    // Contacts arrive through the collision listeners, while the entity listeners are told when
    // the body goes, so attaching has to fill both lists.
    ASSERT_EQ(box->getEntityListeners().size(), 1u);
    EXPECT_EQ(box->getNumUserDatasInContactPointProperties(), 3);
    const auto* listener = dynamic_cast<const EntCollisionListener*>(box->getCollisionListeners()[0]);
    ASSERT_NE(listener, nullptr);
    EXPECT_FLOAT_EQ(listener->m_timerHitSoundInterval, 0.25f);

    // A dropped box is heard through the world's step when its owner has sounds.
    RecordingSounds sounds;
    SpeedRanges ranges;
    zSoundAssetMultiple hit;
    hit.initialized = true;
    hit.sourceName = "hit";
    // Static because the callback captures nothing. It holds pointers to locals of this test, so
    // the source is unregistered before they go.
    static zSoundSourcesPhysics set;
    set = {&hit, nullptr, nullptr, &ranges.Data(), kOwnerId};
    SoundPlayData::RegisterSource(kSimpleObject, [](xBase*, const xVec3**) { return &set; });
    xBase owner{nullptr};
    owner.typeID = kSimpleObject;
    // The owner is set after attaching and the landing is still heard, so the listener does not
    // settle the owner once and for all when it is attached.
    box->setUserData(reinterpret_cast<uintptr_t>(&owner));
    for (int i = 0; i < 90; ++i)
    {
        w.Step(1);
        clock.AdvanceSeconds(1.0 / 60);
    }
    // The set has no scrape or roll sound, so resting on the floor can add nothing to the calls.
    EXPECT_EQ(sounds.calls.size(), 1u) << "one landing, one hit";
    SoundPlayData::RegisterSource(kSimpleObject, nullptr);
    OSSetClock(nullptr);

    // The listener leaves with its body (the sanitizer sees it freed).
    w.world->removeEntity(box);
    (void)floor;
}

} // namespace EntCollisionListenerTest
