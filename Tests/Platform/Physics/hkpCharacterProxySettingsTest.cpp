// The character proxy's settings: the friction of its planes, the solver's
// speed cap, the push-out speed from a surface it has sunk into, the weight
// it puts on the bodies it stands on and how far apart two planes must be to
// be solved as two.
#include "Tests/fixtures/CharacterWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hkpCharacterProxySettingsTest {

constexpr float kDt = 1.0f / 60;

hkpSurfaceConstraintInfo Plane(const hkVector4& normal, float gap)
{
    hkpSurfaceConstraintInfo plane;
    plane.m_plane = normal.normalized();
    plane.m_plane.setW(gap);
    return plane;
}

hkVector4 SlopeNormal(float degrees)
{
    const float a = degrees * CharacterWorld::kPi / 180;
    return hkVector4(-std::sin(a), std::cos(a), 0);
}

TEST(hkSimplexSolver, FrictionHoldsOrSlidesOnAPlaneByTheSpeedItStops)
{
    // Falling at 1 m/s onto a 40 degree slope: the slope stops cos 40 = 0.766
    // of it and leaves a slide of sin 40 = 0.643 down the slope.
    const hkVector4 n = SlopeNormal(40);
    const hkVector4 wanted(0, -1, 0);
    const hkVector4 slide = wanted - n * wanted.dot(n);
    const struct
    {
        const char* what;
        float staticFriction, extraUp, extraDown, dynamic;
        float kept; // the share of the slide left
    } cases[] = {
        {"no friction slides", 0, 0, 0, 1, 1},
        {"static 1 holds", 1, 0, 0, 1, 0},
        {"static 0.5 is too little", 0.5f, 0, 0, 1, 1},
        {"extra down friction adds on a slide down", 0.5f, 0, 0.5f, 1, 0},
        {"extra up friction does not", 0.5f, 0.5f, 0, 1, 1},
        {"dynamic friction keeps its share of a slide", 0, 0, 0, 0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        hkArray<hkpSurfaceConstraintInfo> planes{Plane(n, 0.05f)};
        planes[0].m_staticFriction = c.staticFriction;
        planes[0].m_extraUpStaticFriction = c.extraUp;
        planes[0].m_extraDownStaticFriction = c.extraDown;
        planes[0].m_dynamicFriction = c.dynamic;
        hkpSimplexSolverParams params;
        params.m_deltaTime = kDt;
        params.m_keepDistance = 0.05f;
        const hkVector4 v = hkSimplexSolverSolve(planes, wanted, params);
        EXPECT_LT((v - slide * c.kept).length(), 1e-4f) << c.what;
    }

    // A moving floor: the friction holds the character to the floor's motion.
    hkArray<hkpSurfaceConstraintInfo> belt{Plane(hkVector4(0, 1, 0), 0.05f)};
    belt[0].m_velocity = hkVector4(2, 0, 0);
    belt[0].m_staticFriction = 1;
    hkpSimplexSolverParams params;
    params.m_deltaTime = kDt;
    params.m_keepDistance = 0.05f;
    const hkVector4 carried = hkSimplexSolverSolve(belt, hkVector4(1.5f, -1, 0), params);
    EXPECT_LT((carried - hkVector4(2, 0, 0)).length(), 1e-4f);
}

TEST(hkSimplexSolver, CapsTheSpeedAndThePushOutOfAPlaneItIsInside)
{
    hkpSimplexSolverParams params;
    params.m_deltaTime = kDt;
    params.m_keepDistance = 0.05f;
    params.m_recover = true;
    params.m_maxSpeed = 2;
    const hkArray<hkpSurfaceConstraintInfo> none;
    EXPECT_NEAR(hkSimplexSolverSolve(none, hkVector4(10, 0, 0), params).length(), 2.0f, 1e-4f);
    EXPECT_NEAR(hkSimplexSolverSolve(none, hkVector4(1, 0, 0), params).length(), 1.0f, 1e-5f) << "slower is left";

    // 0.3 m inside a floor: out at the recovery speed, not back to the skin at once.
    params.m_maxSpeed = 1000;
    const hkArray<hkpSurfaceConstraintInfo> sunk{Plane(hkVector4(0, 1, 0), -0.3f)};
    EXPECT_NEAR(hkSimplexSolverSolve(sunk, hkVector4(0, 0, 0), params).y(), 21.0f, 1e-3f) << "uncapped";
    params.m_penetrationRecoverySpeed = 1;
    EXPECT_NEAR(hkSimplexSolverSolve(sunk, hkVector4(0, 0, 0), params).y(), 1.0f, 1e-5f);
    // Within the skin but not inside: back to the skin within the step.
    const hkArray<hkpSurfaceConstraintInfo> close{Plane(hkVector4(0, 1, 0), 0.02f)};
    EXPECT_NEAR(hkSimplexSolverSolve(close, hkVector4(0, 0, 0), params).y(), 0.03f / kDt, 1e-3f);
}

TEST(hkSimplexSolver, KeepsPlanesApartThatAreFurtherApartThanTheSameNormalAngle)
{
    // A floor and a plane tilted 3 degrees from it: moving down and back (-x)
    // runs up the tilted one; taken as one plane (the first), it slides back
    // along the floor.
    const float a = 3 * CharacterWorld::kPi / 180;
    const hkArray<hkpSurfaceConstraintInfo> planes{Plane(hkVector4(0, 1, 0), 0.05f),
                                                   Plane(hkVector4(std::sin(a), std::cos(a), 0), 0.05f)};
    hkpSimplexSolverParams params;
    params.m_deltaTime = kDt;
    params.m_keepDistance = 0.05f;
    // Two planes: the tilted one lifts the motion off the floor.
    EXPECT_GT(hkSimplexSolverSolve(planes, hkVector4(-1, -1, 0), params).y(), 0.04f) << "two planes";
    params.m_sameNormalCosine = std::cos(5 * CharacterWorld::kPi / 180);
    EXPECT_LT((hkSimplexSolverSolve(planes, hkVector4(-1, -1, 0), params) - hkVector4(-1, 0, 0)).length(), 1e-4f)
        << "one plane";
}

TEST(hkSimplexSolver, SolvesManyPlanesAsTheFewThatHoldTheCharacter)
{
    // A floor and a wall among many planes that do not hold the character:
    // the same floor again, less demanding, and walls all round, far off.
    // However many come, the answer is the floor's and the wall's.
    const hkArray<hkpSurfaceConstraintInfo> few{Plane(hkVector4(0, 1, 0), -0.02f),
                                                Plane(hkVector4(-1, 0, 0), 0.05f)};
    hkpSimplexSolverParams params;
    params.m_deltaTime = kDt;
    params.m_keepDistance = 0.05f;
    params.m_recover = true;
    const hkVector4 wanted(2, -1, 0.5f);
    const hkVector4 expected = hkSimplexSolverSolve(few, wanted, params);
    EXPECT_NEAR(expected.x(), 0.0f, 1e-4f) << "the wall stops the move into it";
    EXPECT_NEAR(expected.z(), 0.5f, 1e-4f);
    for (int extra : {3, 20, 40})
    {
        hkArray<hkpSurfaceConstraintInfo> many = few;
        for (int i = 0; i < extra; ++i)
        {
            if (i % 4 == 0)
                many.push_back(Plane(hkVector4(0, 1, 0), 0.5f + 0.01f * float(i)));
            const float a = 2 * CharacterWorld::kPi * float(i) / float(extra) + 0.3f;
            many.push_back(Plane(hkVector4(std::cos(a), 0.1f, std::sin(a)), 30.0f));
        }
        const hkVector4 v = hkSimplexSolverSolve(many, wanted, params);
        EXPECT_LT((v - expected).length(), 1e-5f)
            << many.size() << " planes: (" << v.x() << ", " << v.y() << ", " << v.z() << ")";
    }
}

TEST(hkpCharacterProxy, ContactAngleSensitivitySetsHowFarApartPlanesAreKept)
{
    // Planes are one when 1 - cos(angle) < 0.01 / sensitivity squared.
    const struct
    {
        float sensitivity, cosine;
    } cases[] = {{10, 0.9999f}, {1, 0.99f}, {0, 1.0f}};
    for (const auto& c : cases)
    {
        CharacterWorld w;
        hkpCharacterProxyCinfo info;
        info.m_contactAngleSensitivity = c.sensitivity;
        hkpCharacterProxy* proxy = w.Proxy(hkVector4(0, 2, 0), info);
        EXPECT_NEAR(proxy->solverParams(kDt, false).m_sameNormalCosine, c.cosine, 1e-6f) << c.sensitivity;
        proxy->removeReference();
    }
}

TEST(hkpCharacterProxy, LeavesABoxItHasSunkIntoAtItsRecoverySpeed)
{
    for (const float speed : {1.0f, 2.0f})
    {
        CharacterWorld w;
        w.Floor();
        hkpCharacterProxyCinfo info;
        info.m_penetrationRecoverySpeed = speed;
        // The capsule's bottom 0.3 m below the floor's top.
        const float startY = 0.9f - 0.3f;
        hkpCharacterProxy* proxy = w.Proxy(hkVector4(0, startY, 0), info);
        for (int i = 0; i < 6; ++i)
            w.StepFalling(proxy, kDt);
        EXPECT_NEAR(proxy->getPosition().y() - startY, speed * 6 * kDt, 2e-3f) << speed;
        EXPECT_LT(proxy->getLinearVelocity().length(), 1e-4f) << "the push out is not kept as velocity";
        proxy->removeReference();
    }
    // Without a recovery speed it is back at the skin in one step.
    CharacterWorld w;
    w.Floor();
    hkpCharacterProxy* proxy = w.Proxy(hkVector4(0, 0.6f, 0));
    w.StepFalling(proxy, kDt);
    EXPECT_NEAR(proxy->getPosition().y(), 0.95f, 2e-3f);
    proxy->removeReference();
}

TEST(hkpCharacterProxy, WeighsOnTheDynamicBodyItStandsOnByItsMass)
{
    for (const float mass : {0.0f, 60.0f, 1000.0f})
    {
        CharacterWorld w;
        w.Floor();
        hkpRigidBody* box =
            w.Add(new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f), hkVector4(0, 0.5f, 0), hkpMotion::MOTION_DYNAMIC);
        box->setMass(100);
        hkpCharacterProxyCinfo info;
        info.m_characterMass = mass;
        hkpCharacterProxy* proxy = w.Proxy(hkVector4(0, 1.0f + 0.95f, 0), info);
        const hkVector4 gravity(0, -9.8f, 0);
        proxy->integrate(hkStepInfo(0, kDt), gravity);
        EXPECT_NEAR(box->getLinearVelocity().y(), -mass * 9.8f * kDt / 100, 1e-3f) << mass;
        EXPECT_NEAR(box->getLinearVelocity().x(), 0.0f, 1e-4f) << mass;
        proxy->removeReference();
    }
}

TEST(hkpCharacterProxy, NeverMovesFasterThanItsSolverSpeedCap)
{
    CharacterWorld w;
    w.Floor();
    hkpCharacterProxyCinfo info;
    info.m_maxCharacterSpeedForSolver = 2;
    hkpCharacterProxy* walker = w.Proxy(CharacterWorld::RestingOn(hkVector4(0, 1, 0)), info);
    hkpCharacterProxy* faller = w.Proxy(hkVector4(5, 20, 0), info);
    float lastFall = 0;
    for (int i = 0; i < 60; ++i)
    {
        const hkVector4 from = walker->getPosition(), fallFrom = faller->getPosition();
        walker->setLinearVelocity(hkVector4(10, 0, 0));
        w.StepFalling(walker, kDt);
        w.StepFalling(faller, kDt);
        lastFall = (faller->getPosition() - fallFrom).length();
        EXPECT_LE((walker->getPosition() - from).length(), 2 * kDt + 1e-4f) << i;
        EXPECT_LE(lastFall, 2 * kDt + 1e-4f) << i;
    }
    EXPECT_NEAR(walker->getPosition().x(), 2.0f, 0.01f) << "it walked at the cap";
    EXPECT_NEAR(lastFall, 2 * kDt, 1e-4f) << "gravity took it up to the cap";
    EXPECT_LE(faller->getLinearVelocity().length(), 2.0f + 1e-4f) << "the velocity kept is capped too";
    walker->removeReference();
    faller->removeReference();
}

TEST(hkpCharacterProxy, SlidesDownASteepSlopeWithoutStaticFrictionAndHoldsWithIt)
{
    // 40 degrees with a 30 degree maximum: gravity acts and the slope stops
    // 0.766 of the fall, leaving a slide of 0.643.
    for (const float friction : {0.0f, 1.0f})
    {
        CharacterWorld w;
        hkVector4 normal;
        w.Slope(40, normal);
        hkpCharacterProxyCinfo info;
        info.m_maxSlope = 30 * CharacterWorld::kPi / 180;
        info.m_staticFriction = friction;
        hkpCharacterProxy* proxy = w.Proxy(CharacterWorld::RestingOn(normal), info);
        const hkVector4 start = proxy->getPosition();
        for (int i = 0; i < 30; ++i)
            w.StepFalling(proxy, kDt);
        const float moved = (proxy->getPosition() - start).length();
        if (friction == 0)
            EXPECT_GT(moved, 0.2f) << "it slides";
        else
            EXPECT_LT(moved, 0.01f) << "it holds";
        proxy->removeReference();
    }
}

} // namespace hkpCharacterProxySettingsTest
