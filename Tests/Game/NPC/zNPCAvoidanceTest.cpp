// The avoidance probe in the game's physics world: what it reports as an
// obstacle, what it passes over (floors, the level, players, the prober itself),
// and the side on which to pass.
#include "Core/x/xBase.h"
#include "Core/x/xHavokCharacterController.h"
#include "Game/NPC/zNPCAvoidance.h"
#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kNPCLayer = eNPCLayer;
constexpr uint32_t kFixed = eFixedLayer;
constexpr uint32_t kTypeBSP = 69, kTypePlayer = 85, kTypeSimpleObject = 90;

// An object of the given type that owns bodies.
struct Owner : xBase
{
    explicit Owner(uint32_t type) : xBase(nullptr) { baseType = type; }
};

class zNPCAvoidance : public Fixtures::PhysicsWorld
{
protected:
    // A fixed box owned by `owner` (none when null).
    static hkpRigidBody* Obstacle(const hkVector4& at, const hkVector4& halfExtents, xBase* owner,
                                  const hkQuaternion& turn = hkQuaternion::getIdentity())
    {
        hkpRigidBody* body = AddBox(at, halfExtents, hkpMotion::MOTION_FIXED, kFixed);
        body->setPositionAndRotation(at, turn);
        body->setUserData(reinterpret_cast<uintptr_t>(owner));
        return body;
    }
    // The prober: a capsule proxy on the NPC layer at p.
    void Prober(const hkVector4& p)
    {
        auto* capsule = new hkpCapsuleShape(hkVector4(0, -0.5f, 0), hkVector4(0, 0.5f, 0), 0.4f);
        auto* phantom = new hkpSimpleShapePhantom(capsule, hkTransform(hkQuaternion::getIdentity(), p), kNPCLayer);
        capsule->removeReference();
        hkpCharacterProxyCinfo info;
        info.m_position = p;
        info.m_shapePhantom = phantom;
        auto* proxy = new hkpCharacterProxy(info);
        xHavok_AddToSimWorld(phantom); // takes over our reference
        controller.SetCharacterProxy(proxy);
        proxy->removeReference();
        controller.controllerType = xHavokCharacterController::PROXY;
    }
    // The probe from (0, 1, 0) along +x: 1 wide, 1 high, 5 long.
    bool Probe()
    {
        return DetectAvoidance(&controller, {0, 1, 0}, {1, 0, 0}, 1.0f, 1.0f, 5.0f, hitPos, avoidDir, hitObject);
    }
    void TearDown() override
    {
        TearDownProber();
        Fixtures::PhysicsWorld::TearDown();
    }

    // Drops the prober and makes the world anew.
    void NewWorld()
    {
        TearDownProber();
        xHavok_Shutdown();
        xHavok_Startup();
    }
    void TearDownProber()
    {
        if (hkpCharacterProxy* proxy = controller.GetCharacterProxy())
            xHavok_RemoveFromSimWorld(proxy->getShapePhantom());
        controller.Cleanup();
    }

    xHavokCharacterController controller;
    xVec3 hitPos{}, avoidDir{};
    xBase* hitObject = nullptr;
};

TEST_F(zNPCAvoidance, AnObstacleAheadIsPassedOnTheSideAwayFromItsCentre)
{
    Owner crate(kTypeSimpleObject);
    const struct
    {
        float z;         // the obstacle's centre off the probe's line
        float expectedZ; // the side to pass on
    } cases[] = {{0.6f, -1.0f}, {-0.6f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        NewWorld();
        Prober({0, 1, 0});
        Obstacle({3, 1, c.z}, {0.5f, 1, 0.5f}, &crate);
        ASSERT_TRUE(Probe()) << "obstacle at z " << c.z;
        EXPECT_EQ(hitObject, &crate);
        EXPECT_NEAR(hitPos.x, 2.5f, 0.02f) << "the contact lies on the obstacle's near face";
        EXPECT_NEAR(avoidDir.x, 0.0f, 1e-4f);
        EXPECT_EQ(avoidDir.y, 0.0f);
        EXPECT_NEAR(avoidDir.z, c.expectedZ, 1e-4f) << "obstacle at z " << c.z;
    }
}

TEST_F(zNPCAvoidance, FloorsTheLevelPlayersAndTheProberAreNoObstacles)
{
    Owner level(kTypeBSP), player(kTypePlayer), crate(kTypeSimpleObject);
    // A ramp rising 30 degrees ahead (normal Y 0.87) is a floor.
    const float a = 30.0f * 3.14159265f / 180;
    Prober({0, 1, 0});
    Obstacle({3, 0, 0}, {2, 0.5f, 2}, &crate, hkQuaternion(hkVector4(0, 0, 1), a));
    EXPECT_FALSE(Probe()) << "a ramp";

    const struct
    {
        const char* what;
        xBase* owner;
    } ahead[] = {{"the level", &level}, {"a body without owner", nullptr}};
    for (const auto& c : ahead)
    {
        NewWorld();
        Prober({0, 1, 0});
        Obstacle({3, 1, 0}, {0.5f, 1, 0.5f}, c.owner);
        EXPECT_FALSE(Probe()) << c.what;
    }

    // A player's body and the prober's own shape are passed through: the crate
    // behind them is what the probe finds.
    NewWorld();
    Prober({2, 1, 0});
    Obstacle({1.2f, 1, 0}, {0.2f, 1, 0.2f}, &player);
    Obstacle({4, 1, 0.3f}, {0.5f, 1, 0.5f}, &crate);
    ASSERT_TRUE(Probe());
    EXPECT_EQ(hitObject, &crate);
    EXPECT_NEAR(avoidDir.z, -1.0f, 1e-4f);
}

TEST_F(zNPCAvoidance, OnlyTheProbesLengthIsSearched)
{
    Owner crate(kTypeSimpleObject);
    Prober({0, 1, 0});
    Obstacle({6, 1, 0}, {0.5f, 1, 0.5f}, &crate);
    EXPECT_FALSE(Probe()) << "its near face lies 5.5 ahead, beyond the 5 of the probe";
    EXPECT_TRUE(DetectAvoidance(&controller, {0, 1, 0}, {1, 0, 0}, 1.0f, 1.0f, 6.0f, hitPos, avoidDir, hitObject));
    // Beside the probe's width it is missed too.
    EXPECT_FALSE(DetectAvoidance(&controller, {0, 1, -1.2f}, {1, 0, 0}, 1.0f, 1.0f, 8.0f, hitPos, avoidDir,
                                 hitObject));
}

TEST_F(zNPCAvoidance, TheProbeLooksAlongItsDirectionAndAControllerlessProbeStillWorks)
{
    Owner crate(kTypeSimpleObject);
    Obstacle({0, 1, -3}, {0.5f, 1, 0.5f}, &crate);
    const xVec3 back{0, 0, -1};
    ASSERT_TRUE(DetectAvoidance(nullptr, {0.5f, 1, 0}, back, 1.0f, 1.0f, 5.0f, hitPos, avoidDir, hitObject));
    EXPECT_EQ(hitObject, &crate);
    EXPECT_NEAR(hitPos.z, -2.5f, 0.02f);
    EXPECT_NEAR(avoidDir.x, 1.0f, 1e-4f) << "its centre lies on the -x side of the line x = 0.5";
}

} // namespace
