// The character proxy and the character rigid body: the plane solver's slide,
// crease and corner; support on floors, slopes and wedges; falling to rest on
// the skin under its owner's gravity, and no pull of its own; sliding along a
// wall at any frame time without entering it; steep slopes acting as walls;
// planes added by listeners; pushing bodies with mass; the manifold kept
// while nothing it depends on changes.
#include "Tests/fixtures/CharacterWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace hkpCharacterProxyTest {

// Builds a plane for the solver: the unit normal in x, y and z, the distance to the surface in w.
// The gap is set last because assigning the normal overwrites the whole vector. Callers may pass a
// normal of any length, such as (-1, 0, 1).
hkpSurfaceConstraintInfo Plane(const hkVector4& normal, float gap)
{
    hkpSurfaceConstraintInfo plane;
    plane.m_plane = normal.normalized();
    plane.m_plane.setW(gap);
    return plane;
}

TEST(hkSimplexSolver, SlidesOnOnePlaneFollowsACreaseAndStopsInACorner)
{
    const float s = std::sqrt(0.5f);
    struct Case
    {
        std::string what;
        std::vector<hkpSurfaceConstraintInfo> planes;
        hkVector4 velocity, expected;
        // Zero unless the row gives it. In the last row the floor rises at 0.5, so a character
        // coming down at 1 is closing at 1.5; removing that leaves it moving up at 0.5 with the
        // floor.
        hkVector4 firstPlaneVelocity{0, 0, 0}; // the first surface's own motion
    };
    const std::vector<Case> cases = {
        {"no plane", {}, {1, -2, 3}, {1, -2, 3}},
        {"a floor takes the downward part", {Plane({0, 1, 0}, 0.05f)}, {1, -2, 3}, {1, 0, 3}},
        {"a floor under the skin is left alone when moving away", {Plane({0, 1, 0}, 0.05f)}, {1, 2, 0}, {1, 2, 0}},
        {"a far floor lets the gap close to the skin in the step", {Plane({0, 1, 0}, 1.05f)}, {0, -2, 0}, {0, -1, 0}},
        {"a wall at 45 degrees slides", {Plane({-1, 0, 1}, 0.05f)}, {3, 0, 0}, {1.5f, 0, 1.5f}},
        {"floor and wall leave the crease", {Plane({0, 1, 0}, 0.05f), Plane({-1, 0, 0}, 0.05f)}, {2, -1, 3}, {0, 0, 3}},
        {"two walls make a crease", {Plane({-s, 0, s}, 0.05f), Plane({-s, 0, -s}, 0.05f)}, {2, 1, 0}, {0, 1, 0}},
        {"floor and two walls make a corner",
         {Plane({0, 1, 0}, 0.05f), Plane({-1, 0, 0}, 0.05f), Plane({0, 0, -1}, 0.05f)},
         {2, -1, 3},
         {0, 0, 0}},
        {"a rising floor lifts", {Plane({0, 1, 0}, 0.05f)}, {0, -1, 0}, {0, 0.5f, 0}, {0, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        hkArray<hkpSurfaceConstraintInfo> planes(c.planes.begin(), c.planes.end());
        // The first row has no planes, so there is no element 0 to give a velocity to.
        if (!planes.empty())
            planes[0].m_velocity = c.firstPlaneVelocity;
        // The arguments after the velocity are the time step, the skin and whether to push back
        // out to the skin. The last is off here, so that no recovery speed mixes with the slide.
        const hkVector4 v = hkSimplexSolverSolve(planes, c.velocity, 1.0f, 0.05f, false);
        EXPECT_LT((v - c.expected).length(), 1e-4f)
            << c.what << ": (" << v.x() << ", " << v.y() << ", " << v.z() << ")";
    }
}

// The surface is 0.05 m above the capsule's lowest point and the skin asks for 0.05 m below it, so
// 0.1 m is missing: over 0.5 s that is 0.2 m/s. With recovery off the same plane only stops the
// downward motion and adds nothing upwards.
TEST(hkSimplexSolver, PushesBackToTheSkinOnlyWhenAskedTo)
{
    hkArray<hkpSurfaceConstraintInfo> planes{Plane({0, 1, 0}, -0.05f)};
    EXPECT_NEAR(hkSimplexSolverSolve(planes, hkVector4(0, 0, 0), 0.5f, 0.05f, true).y(), 0.2f, 1e-5f)
        << "0.1 m back to the skin in half a second";
    EXPECT_NEAR(hkSimplexSolverSolve(planes, hkVector4(0, -1, 0), 0.5f, 0.05f, false).y(), 0.0f, 1e-5f);
}

// With a 45 degree maximum, one 30 degree slope supports and one 60 degree slope only slides. In
// the wedge each 70 degree side is too steep alone, yet the two together leave no way down, so the
// answer has to come from all the planes at once.
TEST(hkpCharacterProxy, AnswersSupportOnFloorsSlopesAndWedges)
{
    struct Case
    {
        std::string what;
        // The wedge row leaves this at 0, so the branches below fall through the two slope tests
        // before they look at the wedge flag.
        float slope;  // degrees; < 0: a level floor; 0: nothing under it
        bool wedge;   // two 70 degree slopes facing each other
        hkpSurfaceInfo::SupportedState expected;
    };
    const std::vector<Case> cases = {
        {"floor", -1, false, hkpSurfaceInfo::SUPPORTED},
        {"30 degree slope", 30, false, hkpSurfaceInfo::SUPPORTED},
        {"60 degree slope", 60, false, hkpSurfaceInfo::SLIDING},
        {"nothing", 0, false, hkpSurfaceInfo::UNSUPPORTED},
        {"wedge of steep slopes", 0, true, hkpSurfaceInfo::SUPPORTED},
    };
    for (const Case& c : cases)
    {
        CharacterWorld w;
        // These are the values for level ground. The row with nothing under it keeps them and
        // places the proxy at the same height in an empty world.
        hkVector4 normal(0, 1, 0);
        hkVector4 at = CharacterWorld::RestingOn(normal);
        if (c.slope < 0)
            w.Floor();
        else if (c.slope > 0)
        {
            // Slope writes its surface normal into the variable, so the resting place has to be
            // worked out again after the call.
            w.Slope(c.slope, normal);
            at = CharacterWorld::RestingOn(normal);
        }
        else if (c.wedge)
        {
            // Two slopes meeting below the capsule; it touches both at the skin.
            const float a = 70 * CharacterWorld::kPi / 180;
            // The unit normals of the two sides, about (0.94, 0.34) and its mirror image. A point
            // at height h above the meeting line is h cos 70 from each side, so dividing radius
            // plus skin by cos 70 gives the height at which the sphere is at the skin from both.
            const hkVector4 left(std::sin(a), std::cos(a), 0), right(-std::sin(a), std::cos(a), 0);
            // Going back half a metre along the normal puts the centre of this box, 0.5 m in half
            // height, where its top face passes through the origin. The other box does the same,
            // so the two faces meet there.
            w.Box(-left * 0.5f, hkVector4(3, 0.5f, 5), hkQuaternion(hkVector4(0, 0, 1), -a));
            w.Box(-right * 0.5f, hkVector4(3, 0.5f, 5), hkQuaternion(hkVector4(0, 0, 1), a));
            // The bottom sphere's centre sits on the bisector at the skin from both.
            at = hkVector4(0, CharacterWorld::kHalfSegment + (CharacterWorld::kRadius + 0.05f) / std::cos(a), 0);
            normal = hkVector4(0, 1, 0);
        }
        // The maximum slope is given in degrees here, unlike m_maxSlope in the construction info,
        // which is in radians.
        hkpCharacterProxy* proxy = w.Proxy(at, 45);
        hkpSurfaceInfo info;
        proxy->checkSupport(hkVector4(0, -1, 0), info);
        EXPECT_EQ(info.m_supportedState, c.expected) << c.what;
        if (c.expected != hkpSurfaceInfo::UNSUPPORTED)
        {
            // A dot product above 0.999 keeps the reported normal within about 2.6 degrees of the
            // expected one. For the wedge that means straight up, not the normal of either side.
            EXPECT_GT(info.m_surfaceNormal.dot(normal), 0.999f) << c.what;
        }
        proxy->removeReference();
    }
}

TEST(hkpCharacterProxy, FallsUnderGravityAndRestsOnTheSkin)
{
    CharacterWorld w;
    w.Floor();
    hkpCharacterProxy* proxy = w.Proxy(hkVector4(0, 3, 0));
    for (int i = 0; i < 120; ++i)
        w.StepFalling(proxy, 1.0f / 60);
    // The position is the capsule's centre. Its lowest point is half the segment and one radius
    // below that, and the floor's top is at y = 0, so what remains is the clearance.
    const float gap = proxy->getPosition().y() - CharacterWorld::kHalfSegment - CharacterWorld::kRadius;
    EXPECT_NEAR(gap, 0.05f, 0.005f) << "the capsule stops the skin above the floor";
    EXPECT_NEAR(proxy->getLinearVelocity().y(), 0.0f, 1e-4f) << "the floor took the fall's speed";
    hkpSurfaceInfo info;
    proxy->checkSupport(hkVector4(0, -1, 0), info);
    EXPECT_EQ(info.m_supportedState, hkpSurfaceInfo::SUPPORTED);

    // Resting, it stays put: no creeping under gravity.
    const hkVector4 rest = proxy->getPosition();
    for (int i = 0; i < 60; ++i)
        w.StepFalling(proxy, 1.0f / 60);
    // The bound covers the drift of all 60 steps together, so even a tiny sink per step would add
    // up and fail.
    EXPECT_LT((proxy->getPosition() - rest).length(), 1e-4f);
    proxy->removeReference();
}

// integrate is called directly, so nothing adds gravity to the velocity beforehand. The world's
// gravity is still passed in and must leave the velocity alone: rising at 5 m/s for 0.1 s ends at
// 3.5 m. The falling case ends at 2.7 m, well clear of the floor, so no contact disturbs the
// numbers.
TEST(hkpCharacterProxy, LeavesGravityToItsOwnerInTheAir)
{
    // Its owner's velocity is all it moves by: at rest in the air it stays, and
    // rising at 5 m/s it rises by exactly that over the step.
    const struct
    {
        float vy;
        const char* what;
    } cases[] = {{0.0f, "at rest"}, {5.0f, "rising"}, {-3.0f, "falling"}};
    for (const auto& c : cases)
    {
        CharacterWorld w;
        w.Floor();
        hkpCharacterProxy* proxy = w.Proxy(hkVector4(0, 3, 0));
        proxy->setLinearVelocity(hkVector4(0, c.vy, 0));
        proxy->integrate(hkStepInfo(0, 0.1f), w.world->getGravity());
        EXPECT_NEAR(proxy->getPosition().y(), 3.0f + c.vy * 0.1f, 1e-5f) << c.what;
        EXPECT_NEAR(proxy->getLinearVelocity().y(), c.vy, 1e-5f) << c.what << ": no pull of its own";
        proxy->removeReference();
    }
}

// The frame times of one second of walking: steady 60 Hz, or times anywhere
// between 0.0001 s and 0.1 s.
std::vector<float> FrameTimes(bool varying)
{
    std::vector<float> times;
    float total = 0;
    // A fixed seed makes the varying run use the same frame times on every run, so a failure can
    // be repeated.
    uint32_t seed = 12345;
    while (total < 1.0f)
    {
        float dt = 1.0f / 60;
        if (varying)
        {
            // A linear congruential step. Unsigned arithmetic wraps modulo 2 to the 32, which the
            // sequence relies on.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits give u from 0 up to but not including 1, and a float holds 24 bits
            // exactly, so it can't round up to 1. The time below is then 0.0001 s at u = 0, about
            // 0.0032 s at 0.5 and just under 0.1 s at the top.
            const float u = float(seed >> 8) / float(1u << 24);
            // Spread over four decades so that tiny and long frames both come up.
            dt = 0.0001f * std::pow(1000.0f, u);
        }
        // The last step is cut to the time left. The extra microsecond carries the total past 1 in
        // spite of rounding, so the loop ends instead of adding ever smaller steps.
        dt = std::min(dt, 1.0f - total + 1e-6f);
        times.push_back(dt);
        total += dt;
    }
    return times;
}

TEST(hkpCharacterProxy, SlidesAlongAWallAt45DegreesWithoutEnteringIt)
{
    for (bool varying : {false, true})
    {
        CharacterWorld w;
        w.Floor();
        // A wall turned 45 degrees about y; its face towards the proxy has the
        // normal (-1, 0, 1)/sqrt(2) and passes 0.5 m from the wall's centre.
        const float a = CharacterWorld::kPi / 4;
        // At y = 1.5 with a half height of 1.5 the wall stands on the floor, so the capsule can't
        // pass beneath it.
        const hkVector4 centre(0, 1.5f, 0);
        w.Box(centre, hkVector4(0.5f, 1.5f, 10), hkQuaternion(hkVector4(0, 1, 0), a));
        const hkVector4 face = hkVector4(-1, 0, 1).normalized();
        hkpCharacterProxy* proxy = w.Proxy(hkVector4(-1.5f, 0.95f, 0));
        float deepest = 1.0f;
        const std::vector<float> times = FrameTimes(varying);
        for (float dt : times)
        {
            // The velocity is set afresh each step because the wall takes part of it away. Of 3
            // m/s along x the slide keeps 1.5 m/s along z, which over nearly a second carries it
            // past z = 1.
            proxy->setLinearVelocity(hkVector4(3, 0, 0));
            w.StepFalling(proxy, dt);
            // The distance from the wall's centre along the face normal, less the half thickness
            // of 0.5 and the capsule's radius. The normal is level and the capsule upright, so its
            // height doesn't enter into it.
            const float gap = (proxy->getPosition() - centre).dot(face) - 0.5f - CharacterWorld::kRadius;
            deepest = std::min(deepest, gap);
        }
        const char* run = varying ? "varying frame times" : "60 steps of 1/60 s";
        // The two bounds work together: the proxy may not enter the wall by more than 1 cm, and it
        // must have come about as near as the 0.05 m skin, or the first check would pass without
        // any contact.
        EXPECT_GT(deepest, -0.01f) << run;
        EXPECT_LT(deepest, 0.06f) << run << ": it reached the wall";
        EXPECT_GT(proxy->getPosition().z(), 1.0f) << run << ": it slid along the wall";
        EXPECT_NEAR(proxy->getPosition().y(), 0.95f, 0.01f) << run << ": on the floor all the way";
        proxy->removeReference();
    }
}

TEST(hkpCharacterProxy, DoesNotClimbASlopeSteeperThanItsMaximumButSlidesDownIt)
{
    CharacterWorld w;
    hkVector4 normal;
    w.Slope(60, normal);
    w.Floor();
    // A metre up the slope (it rises towards +x).
    const hkVector4 upSlope(normal.y(), -normal.x(), 0);
    hkpCharacterProxy* proxy = w.Proxy(CharacterWorld::RestingOn(normal) + upSlope, 45);
    const float startY = proxy->getPosition().y();
    for (int i = 0; i < 30; ++i)
    {
        proxy->setLinearVelocity(hkVector4(3, 0, 0));
        w.StepFalling(proxy, 1.0f / 60);
        // Checked at every step, since a climb followed by a slide back would not show at the end.
        EXPECT_LE(proxy->getPosition().y(), startY + 0.01f) << "pushing up, step " << i;
    }
    // Left alone, gravity slides it down.
    for (int i = 0; i < 30; ++i)
        w.StepFalling(proxy, 1.0f / 60);
    EXPECT_LT(proxy->getPosition().y(), startY - 0.1f);
    // The slope passes through the origin, so the distance along its normal from there to the
    // bottom sphere's centre, less the radius, is the clearance.
    const float gap = (proxy->getPosition() - hkVector4(0, CharacterWorld::kHalfSegment, 0)).dot(normal) -
                      CharacterWorld::kRadius;
    EXPECT_GT(gap, -0.01f) << "it slid on the slope, not into it";
    proxy->removeReference();

    // A walkable one it climbs.
    CharacterWorld gentle;
    // The same variable now receives the normal of the gentle slope, and the resting place below
    // is computed from it.
    gentle.Slope(30, normal);
    hkpCharacterProxy* climber = gentle.Proxy(CharacterWorld::RestingOn(normal), 45);
    const float before = climber->getPosition().y();
    for (int i = 0; i < 30; ++i)
    {
        climber->setLinearVelocity(hkVector4(3, 0, 0));
        gentle.StepFalling(climber, 1.0f / 60);
    }
    // Pushing at 3 m/s along x against 30 degrees leaves 3 cos 30 sin 30 = 1.3 m/s of rise, about
    // 0.65 m in half a second before gravity's share.
    EXPECT_GT(climber->getPosition().y(), before + 0.5f);
    climber->removeReference();
}

// Adds a plane at x = 1 facing -x, and notes what it was shown.
struct Fence : hkpCharacterProxyListener
{
    int calls = 0;
    // Starts true and is only ever and-ed, so a single mismatch in any call leaves it false to the
    // end.
    bool alignedWithManifold = true;
    void processConstraintsCallback(const hkpCharacterProxy*, const hkArray<hkpRootCdPoint>& manifold,
                                    hkpSimplexSolverInput& input) override
    {
        ++calls;
        for (size_t i = 0; i < manifold.size(); ++i)
        {
            // The size is tested first, so a list of planes shorter than the manifold counts as a
            // mismatch instead of being read past its end.
            alignedWithManifold &= i < input.m_constraints.size() &&
                                   (input.m_constraints[i].m_plane - manifold[i].m_contact.getNormal()).length() < 1e-6f;
        }
        // A plane's gap is measured from where the proxy is now, so it is worked out from the
        // input's position on each call. The front of the capsule is one radius ahead of that
        // position.
        const float gap = 1.0f - input.m_position.x() - CharacterWorld::kRadius;
        // Added at the end, after the comparison, so the planes that came from the manifold keep
        // their indices.
        input.m_constraints.push_back(Plane(hkVector4(-1, 0, 0), gap));
    }
};

TEST(hkpCharacterProxy, StopsAtAPlaneAListenerAdds)
{
    CharacterWorld w;
    w.Floor();
    hkpCharacterProxy* proxy = w.Proxy(hkVector4(-1, 0.95f, 0));
    // The proxy is given a pointer to this local object, so it has to stay alive until the
    // listener is removed below.
    Fence fence;
    proxy->addCharacterProxyListener(&fence);
    for (int i = 0; i < 60; ++i)
    {
        proxy->setLinearVelocity(hkVector4(3, 0, 0));
        w.StepFalling(proxy, 1.0f / 60);
        // At rest the front should be the 0.05 m skin short of x = 1. This bound and the one after
        // the loop allow 1 cm either side of that.
        EXPECT_LE(proxy->getPosition().x(), 1.0f - CharacterWorld::kRadius - 0.04f) << "step " << i;
    }
    EXPECT_GT(proxy->getPosition().x(), 1.0f - CharacterWorld::kRadius - 0.06f) << "it walked up to the plane";
    EXPECT_GT(fence.calls, 0);
    EXPECT_TRUE(fence.alignedWithManifold) << "plane i of the input is manifold point i";

    proxy->removeCharacterProxyListener(&fence);
    for (int i = 0; i < 30; ++i)
    {
        proxy->setLinearVelocity(hkVector4(3, 0, 0));
        w.StepFalling(proxy, 1.0f / 60);
    }
    // Thirty steps at 3 m/s cover 1.5 m from about half a metre short of the plane, so the proxy
    // ends well beyond it.
    EXPECT_GT(proxy->getPosition().x(), 1.0f) << "without the listener nothing holds it";
    proxy->removeReference();
}

// Sets every push it hears of to zero, and counts them.
struct NoPush : hkpCharacterProxyListener
{
    int heard = 0;
    void objectInteractionCallback(hkpCharacterProxy*, const hkpCharacterObjectInteractionEvent&,
                                   hkpCharacterObjectInteractionResult& result) override
    {
        ++heard;
        // The result is passed by reference and what is left in it is used, so a zero here cancels
        // the push while the proxy itself is still stopped by the box.
        result.m_objectImpulse.setZero();
    }
};

// The nearest the proxy's shape comes to the body (negative inside).
float Gap(const hkpWorld& world, const hkpCharacterProxy& proxy, const hkpRigidBody& body)
{
    // The query looks 1 m around the shape. The result starts at that same value, so a body
    // further away than that reads as a gap of 1, not as a contact.
    hkpAllCdPointCollector points;
    world.getClosestPoints(proxy.getShapePhantom()->getCollidable(), body.getCollidable(), 1.0f, points);
    float gap = 1.0f;
    for (const hkpCdPoint& p : points.getHits())
        gap = std::min(gap, p.m_contact.getDistance());
    return gap;
}

// At 4 m/s the half second covers 2 m, twice the distance to the box, so each row reaches it early
// and pushes for the rest of the time. Fixed and keyframed boxes must not move although they too
// are given a mass.
TEST(hkpCharacterProxy, PushesTheBodiesWithMassItWalksIntoAsHardAsItsStrengthLets)
{
    const struct
    {
        const char* what;
        hkpMotion::MotionType motion;
        float mass;
        bool zeroed;      // a listener sets the push to zero
        float minSpeed;   // of the box after half a second (0, 0: at rest where it was)
        float maxSpeed;
    } cases[] = {
        {"a 1 kg box", hkpMotion::MOTION_DYNAMIC, 1, false, 1.0f, 5.0f},
        {"a 100 kg box", hkpMotion::MOTION_DYNAMIC, 100, false, 0.05f, 3.0f},
        {"a 1 kg box the listener holds", hkpMotion::MOTION_DYNAMIC, 1, true, 0, 0},
        {"a fixed box", hkpMotion::MOTION_FIXED, 1, false, 0, 0},
        {"a keyframed box", hkpMotion::MOTION_KEYFRAMED, 1, false, 0, 0},
    };
    // Speeds of the light and the heavy dynamic box, kept across the rows for the comparison after
    // the loop.
    float lightSpeed = 0, heavySpeed = 0;
    for (const auto& c : cases)
    {
        CharacterWorld w;
        w.Floor();
        // A metre cube on the floor, its near face 1 m ahead of the proxy's front.
        const hkVector4 start(1.9f, 0.5f, 0);
        hkpRigidBody* box = w.Add(new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f), start, c.motion);
        box->setMass(c.mass);
        hkpCharacterProxy* proxy = w.Proxy(hkVector4(0, 0.95f, 0));
        NoPush listener;
        if (c.zeroed)
            proxy->addCharacterProxyListener(&listener);
        float deepest = 1.0f;
        for (int i = 0; i < 30; ++i)
        {
            proxy->setLinearVelocity(hkVector4(4, 0, 0));
            w.StepFalling(proxy, 1.0f / 60);
            // Measured between the proxy's step and the world's, while the box is still where the
            // proxy met it. After the world's step the box would have moved on and could hide an
            // overlap.
            deepest = std::min(deepest, Gap(*w.world, *proxy, *box));
            w.Step(1);
        }
        const float speed = box->getLinearVelocity().x();
        EXPECT_GT(deepest, -0.01f) << c.what << ": the proxy never ends a step inside the box";
        EXPECT_LT(deepest, 0.07f) << c.what << ": it reached the box";
        // A maximum of zero marks the rows whose box must stay. They are checked for position as
        // well as speed, since a box could have been shifted and then have stopped.
        if (c.maxSpeed == 0)
        {
            EXPECT_NEAR(speed, 0.0f, 1e-3f) << c.what;
            EXPECT_LT((box->getPosition() - start).length(), 1e-3f) << c.what << " stays where it was";
        }
        else
        {
            EXPECT_GE(speed, c.minSpeed) << c.what;
            EXPECT_LE(speed, c.maxSpeed) << c.what;
        }
        if (c.zeroed)
        {
            // Shows that the box stood still because the listener cancelled pushes, not because
            // none were offered.
            EXPECT_GT(listener.heard, 0) << c.what;
        }
        if (c.motion == hkpMotion::MOTION_DYNAMIC && !c.zeroed)
            (c.mass == 1 ? lightSpeed : heavySpeed) = speed;
        proxy->removeReference();
    }
    EXPECT_LT(heavySpeed, lightSpeed) << "the heavy box is pushed slower";
}

// Unlike the proxy, this character is a body in the world: the world's own steps make it fall and
// move, and the test only sets its velocity and asks for support.
TEST(hkpCharacterRigidBody, FollowsItsTargetVelocityAndAnswersSupport)
{
    CharacterWorld w;
    w.Floor();
    hkpCharacterRigidBodyCinfo info;
    // Capsule returns a reference that belongs to the caller. It is given back once the character
    // has been built and holds the shape itself.
    info.m_shape = CharacterWorld::Capsule();
    info.m_position = hkVector4(0, 1.5f, 0);
    info.m_maxSlope = CharacterWorld::kPi / 4;
    auto* character = new hkpCharacterRigidBody(info);
    info.m_shape->removeReference();
    w.world->addEntity(character->getRigidBody());

    hkpSurfaceInfo support;
    character->checkSupport(hkStepInfo(0, 1.0f / 60), support);
    EXPECT_EQ(support.m_supportedState, hkpSurfaceInfo::UNSUPPORTED) << "0.6 m above the floor";
    // One second of steps, ample for the 0.6 m fall, so the second support check finds it
    // standing.
    w.Step(60);
    character->checkSupport(hkStepInfo(0, 1.0f / 60), support);
    EXPECT_EQ(support.m_supportedState, hkpSurfaceInfo::SUPPORTED);
    EXPECT_GT(support.m_surfaceNormal.y(), 0.999f);

    for (int i = 0; i < 30; ++i)
    {
        // The current vertical speed is handed back as the target, so only the horizontal motion
        // is driven and the fall or rest on the floor is left to the world.
        character->setLinearVelocity(hkVector4(2, character->getLinearVelocity().y(), 0), 1.0f / 60);
        w.Step(1);
    }
    EXPECT_NEAR(character->getPosition().x(), 1.0f, 0.1f) << "2 m/s for half a second";
    const hkQuaternion q = character->getRigidBody()->getRotation();
    // The w of a unit quaternion is the cosine of half the angle turned, so 1 means no turn. The
    // sign is dropped because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(q.w()), 1.0f, 1e-4f) << "it never turns";
    // The body leaves the world before the character's reference is given up, the reverse of the
    // order in which they were set up.
    w.world->removeEntity(character->getRigidBody());
    character->removeReference();
}

// The manifold is queried again only when something it depends on changed;
// otherwise the last query's points are given again. After every change below
// the proxy's manifold must be what a fresh query of its phantom finds, point
// for point, and a collector that leaves points out must not keep the next
// one from seeing them.
TEST(hkpCharacterProxy, RefreshesItsManifoldAsAFreshQueryWouldAfterEveryChange)
{
    CharacterWorld w;
    hkpRigidBody* floor = w.Floor();
    // The shape's pointer is kept so that its radius can be changed later without touching the
    // body, a change that neither the body's position nor the proxy's would reveal.
    auto* ball = new hkpSphereShape(0.3f);
    hkpRigidBody* touching = w.Add(ball, hkVector4(0.75f, 0.5f, 0), hkpMotion::MOTION_FIXED);
    hkpCharacterProxy* proxy = w.Proxy(CharacterWorld::RestingOn(hkVector4(0, 1, 0)));
    // Filled by the change that adds the box. The later changes that turn and remove it depend on
    // that one having run.
    hkpRigidBody* arrived = nullptr;

    // Leaves out the points of one collidable.
    struct Without : hkpAllCdPointCollector
    {
        const hkpCollidable* left = nullptr;
        void addCdPoint(const hkpCdPoint& point) override
        {
            // Points of the excluded body are dropped before the base class stores them; with the
            // null default there is no body to exclude.
            if (point.m_cdBodyB.getRootCollidable() != left)
                hkpAllCdPointCollector::addCdPoint(point);
        }
    };
    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    // The changes add up, each applied to the world the previous ones left. Sinking the floor by 2
    // cm widens its gap from 0.05 to 0.07 m, so the later tolerance of 0.06 m puts it out of
    // reach. The first two rows change nothing and check that repeating the last points gives the
    // same answer.
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"again nothing", [] {}},
        {"the floor sinks 2 cm", [&] { floor->setPosition(hkVector4(0, -0.52f, 0)); }},
        {"the ball grows", [&] { ball->setRadius(0.34f); }},
        {"a box arrives beside it",
         [&] { arrived = w.Box(hkVector4(-0.95f, 0.5f, 0), hkVector4(0.5f, 0.5f, 0.5f), hkQuaternion::getIdentity()); }},
        {"the box turns", [&] { arrived->setPositionAndRotation(hkVector4(-0.95f, 0.5f, 0), hkQuaternion(hkVector4(0, 1, 0), 0.3f)); }},
        {"the tolerance shrinks below the floor's gap", [&] { proxy->m_keepContactTolerance = 0.06f; }},
        {"the proxy moves", [&] { proxy->setPosition(proxy->getPosition() + hkVector4(0.01f, 0, 0)); }},
        {"the box goes", [&] { w.world->removeEntity(arrived); }},
        {"the ball goes", [&] { w.world->removeEntity(touching); }},
    };
    for (const Change& change : changes)
    {
        change.apply();
        // The phantom learns of bodies that came or went in the next step.
        w.Step(1);
        hkpAllCdPointCollector fresh;
        // Asks the phantom directly, bypassing whatever the proxy has kept, with the tolerance as
        // it stands after the change.
        proxy->getShapePhantom()->getClosestPoints(fresh, proxy->m_keepContactTolerance);
        // A collector that leaves the floor out, then one that takes everything.
        Without without;
        without.left = floor->getCollidable();
        proxy->refreshManifold(without);
        for (const hkpRootCdPoint& point : proxy->getManifold())
            EXPECT_NE(point.m_rootCollidableB, floor->getCollidable()) << change.what;
        hkpAllCdPointCollector all;
        // This follows the filtered refresh with nothing changed in between. If the filtered list
        // had been kept as the result of the query, the floor would be missing here.
        proxy->refreshManifold(all);
        const hkArray<hkpRootCdPoint>& manifold = proxy->getManifold();
        // Has to stop the test on failure: the loop below indexes both lists by the manifold's
        // size.
        ASSERT_EQ(manifold.size(), fresh.getHits().size()) << change.what;
        for (size_t i = 0; i < manifold.size(); ++i)
        {
            const hkpCdPoint& expected = fresh.getHits()[i];
            EXPECT_EQ(manifold[i].m_rootCollidableB, expected.m_cdBodyB.getRootCollidable()) << change.what;
            // Exact equality, here and for the normal and position, since repeated points should
            // be the query's own values and not merely close to them.
            EXPECT_EQ(manifold[i].m_contact.getDistance(), expected.m_contact.getDistance()) << change.what;
            EXPECT_EQ(manifold[i].m_contact.getNormal(), expected.m_contact.getNormal()) << change.what;
            EXPECT_EQ(manifold[i].m_contact.getPosition(), expected.m_contact.getPosition()) << change.what;
        }
    }
    proxy->removeReference();
}

} // namespace hkpCharacterProxyTest

namespace hkpCharacterProxyTest {

// Records each other proxy it is told of.
struct ProxyToucher : hkpCharacterProxyListener
{
    // One entry per call with repeats kept, so its size is the number of times this listener was
    // told.
    std::vector<const hkpCharacterProxy*> others;
    hkVector4 normal{0, 0, 0};
    void characterInteractionCallback(hkpCharacterProxy*, hkpCharacterProxy* other,
                                      const hkpContactPoint& contact) override
    {
        others.push_back(other);
        normal = contact.getNormal();
    }
};

// First the two are too far apart to report anything, then a walks into b while b stands still.
// Both must hear of it, so being told doesn't depend on being the one that moves.
TEST(hkpCharacterProxy, TwoProxiesTouchingReportEachOtherToTheirListenersOnceAStep)
{
    CharacterWorld w;
    w.Floor();
    hkpCharacterProxy* a = w.Proxy(hkVector4(0, 0.95f, 0));
    hkpCharacterProxy* b = w.Proxy(hkVector4(3, 0.95f, 0));
    ProxyToucher heardByA, heardByB;
    a->addCharacterProxyListener(&heardByA);
    b->addCharacterProxyListener(&heardByB);
    const auto step = [&](hkpCharacterProxy* p, float vx) {
        p->setLinearVelocity(hkVector4(vx, 0, 0));
        w.StepFalling(p, 1.0f / 60);
    };
    for (int i = 0; i < 10; ++i)
    {
        step(a, 0);
        step(b, 0);
        w.Step(1);
    }
    EXPECT_TRUE(heardByA.others.empty()) << "3 m apart nothing touches";
    EXPECT_TRUE(heardByB.others.empty());

    // Ninety steps at 3 m/s would cover 4.5 m, more than the 3 m between them, so a is held
    // against b by the end.
    for (int i = 0; i < 90; ++i)
    {
        step(a, 3);
        step(b, 0);
        w.Step(1);
    }
    EXPECT_FALSE(heardByA.others.empty()) << "a walked into b";
    EXPECT_FALSE(heardByB.others.empty()) << "b, standing, has a beside it";
    // all_of is true for an empty list, so this and the next check mean something only after the
    // checks that the lists are not empty.
    EXPECT_TRUE(std::all_of(heardByA.others.begin(), heardByA.others.end(), [&](auto* o) { return o == b; }));
    EXPECT_TRUE(std::all_of(heardByB.others.begin(), heardByB.others.end(), [&](auto* o) { return o == a; }));
    // a stands on the -x side of b, so the normal that points back at a is negative in x. The one
    // given to b is positive.
    EXPECT_LT(heardByA.normal.x(), -0.5f) << "the normal points back at the proxy told";
    EXPECT_GT(b->getPosition().x() - a->getPosition().x(), 0.5f) << "a stopped at b";
    EXPECT_GT(heardByB.normal.x(), 0.5f);
    const size_t before = heardByA.others.size();
    step(a, 0);
    // Only a is stepped between the two counts, so the one new entry belongs to that single step.
    EXPECT_EQ(heardByA.others.size(), before + 1) << "once a step, however many points";
    a->removeReference();
    b->removeReference();
}

// Counts the points that enter the manifold and the solves it hears of, and
// appends `extra` planes: harmless ones far away, the last a fence at x = 1.
struct Watcher : hkpCharacterProxyListener
{
    int added = 0, solves = 0, extra = 0;
    std::vector<const hkpCollidable*> entered;
    void contactPointAddedCallback(const hkpCharacterProxy*, const hkpRootCdPoint& point) override
    {
        ++added;
        // Kept in order of arrival, which lets a test tell which body entered first.
        entered.push_back(point.m_rootCollidableB);
    }
    void processConstraintsCallback(const hkpCharacterProxy*, const hkArray<hkpRootCdPoint>&,
                                    hkpSimplexSolverInput& input) override
    {
        ++solves;
        // Adds extra - 1 distant planes, so with extra = 3 two of them come before the fence and
        // with extra = 1 none do. The fence is last in the list and is therefore the first to go
        // when the list is cut short.
        for (int i = 0; i + 1 < extra; ++i)
            input.m_constraints.push_back(Plane(hkVector4(0, -1, 0), 100.0f));
        if (extra > 0)
            input.m_constraints.push_back(
                Plane(hkVector4(-1, 0, 0), 1.0f - input.m_position.x() - CharacterWorld::kRadius));
    }
};

// The proxy crosses from one box to the next. A contact that persists from step to step must not
// be announced again, although the manifold is refreshed as the proxy moves.
TEST(hkpCharacterProxy, TellsItsListenersOfEachPointThatEntersTheManifoldOnce)
{
    CharacterWorld w;
    // This box covers x from -3 to 0 and the next one starts at 0.1, both with their tops at y =
    // 0. The proxy starts at x = -1, out of reach of the second box.
    hkpRigidBody* left = w.Box(hkVector4(-1.5f, -0.5f, 0), hkVector4(1.5f, 0.5f, 2), hkQuaternion::getIdentity());
    hkpRigidBody* right = w.Box(hkVector4(1.6f, -0.5f, 0), hkVector4(1.5f, 0.5f, 2), hkQuaternion::getIdentity());
    hkpCharacterProxy* proxy = w.Proxy(hkVector4(-1, 0.95f, 0));
    Watcher watcher;
    proxy->addCharacterProxyListener(&watcher);
    const auto step = [&](float vx, int frames) {
        for (int i = 0; i < frames; ++i)
        {
            proxy->setLinearVelocity(hkVector4(vx, 0, 0));
            w.StepFalling(proxy, 1.0f / 60);
        }
    };
    step(0, 10);
    ASSERT_EQ(watcher.entered.size(), 1u) << "the floor it stands on enters once, however many steps";
    EXPECT_EQ(watcher.entered[0], left->getCollidable());
    // Forty steps at 3 m/s move it 2 m, from x = -1 to about 1, over the seam and onto the second
    // box.
    step(3, 40);
    ASSERT_GE(watcher.entered.size(), 2u);
    EXPECT_EQ(watcher.entered[1], right->getCollidable()) << "the next box enters as it walks onto it";
    step(3, 60);
    const int before = watcher.added;
    step(0, 10);
    EXPECT_EQ(watcher.added, before) << "standing on the far box: nothing new";
    proxy->removeReference();
}

// With room for 3 planes the fence, third in the list, is kept. With room for 2 it is cut off, and
// with room for 0 even a lone fence is. The proxy's final position shows which happened.
TEST(hkpCharacterProxy, KeepsOnlyAsManyListenerPlanesAsItHasUserPlanes)
{
    struct Case
    {
        int userPlanes, extra;
        bool fenced;
    } cases[] = {{3, 3, true}, {2, 3, false}, {0, 1, false}, {1, 1, true}};
    for (const Case& c : cases)
    {
        CharacterWorld w;
        w.Floor();
        hkpCapsuleShape* shape = CharacterWorld::Capsule();
        const hkVector4 start(-1, 0.95f, 0);
        // The phantom holds the shape and the proxy holds the phantom, so the test gives up its
        // own reference to each as soon as the next owner has been built.
        auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), start), 0);
        shape->removeReference();
        w.world->addPhantom(phantom);
        hkpCharacterProxyCinfo info;
        info.m_position = start;
        info.m_shapePhantom = phantom;
        info.m_userPlanes = c.userPlanes;
        auto* proxy = new hkpCharacterProxy(info);
        phantom->removeReference();
        Watcher watcher;
        watcher.extra = c.extra;
        proxy->addCharacterProxyListener(&watcher);
        for (int i = 0; i < 60; ++i)
        {
            proxy->setLinearVelocity(hkVector4(3, 0, 0));
            w.StepFalling(proxy, 1.0f / 60);
        }
        // The fence stops the proxy at least a radius short of x = 1. Without it, one second at 3
        // m/s from x = -1 ends near x = 2, so comparing with 1 separates the two outcomes clearly.
        EXPECT_EQ(proxy->getPosition().x() < 1.0f, c.fenced)
            << c.userPlanes << " user planes, " << c.extra << " added: x " << proxy->getPosition().x();
        proxy->removeReference();
    }
}

// The check answers SUPPORTED either way, so the setting decides only whether listeners take part.
// No integrate call is made, which means that whatever the watcher counts comes from the support
// checks.
TEST(hkpCharacterProxy, ASupportCheckTellsTheListenersOnlyWhenItRefreshesTheirManifold)
{
    for (bool refresh : {false, true})
    {
        CharacterWorld w;
        w.Floor();
        hkpCapsuleShape* shape = CharacterWorld::Capsule();
        const hkVector4 start(0, 0.95f, 0);
        auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), start), 0);
        shape->removeReference();
        w.world->addPhantom(phantom);
        hkpCharacterProxyCinfo info;
        info.m_position = start;
        info.m_shapePhantom = phantom;
        info.m_refreshManifoldInCheckSupport = refresh;
        auto* proxy = new hkpCharacterProxy(info);
        phantom->removeReference();
        Watcher watcher;
        proxy->addCharacterProxyListener(&watcher);
        hkpSurfaceInfo support;
        proxy->checkSupport(hkVector4(0, -1, 0), support);
        // The second call separates the two counters: each refreshing check is a solve the
        // listener hears of, but the floor's point is already in the manifold and is not announced
        // again.
        proxy->checkSupport(hkVector4(0, -1, 0), support);
        EXPECT_EQ(support.m_supportedState, hkpSurfaceInfo::SUPPORTED) << refresh;
        EXPECT_EQ(watcher.solves, refresh ? 2 : 0) << refresh;
        EXPECT_EQ(watcher.added, refresh ? 1 : 0) << "the floor enters once: " << refresh;
        proxy->removeReference();
    }
}

} // namespace hkpCharacterProxyTest
