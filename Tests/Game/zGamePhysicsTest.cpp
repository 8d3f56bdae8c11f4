// The physics world's scene duty and the game frame's step through it.
#include "Engine/Physics/HavokWorld.h"
#include "Game/zGameServices.h"
#include "Game/zSceneSteps.h"

#include <gtest/gtest.h>

namespace {

TEST(zGamePhysics, SceneExitMakesTheWorldAnewWithSteppingOff)
{
    const zSceneDutySet saved = zSceneSaveDuties();
    zSceneRestoreDuties({});
    xHavok_Shutdown();
    xHavok_Startup();
    xHavok_BSPVisibilityChecked();
    auto* sphere = new hkpSphereShape(1);
    xHavok_AddToSimWorld(xHavok_CreateRigidBody(sphere, hkpMotion::MOTION_DYNAMIC, 1, 0.5f, 0, 4, -1, -1, -1, 0, 0));
    sphere->removeReference();

    zGamePhysicsInstallSceneServices();
    EXPECT_TRUE(zSceneDutyInstalled(SCENE_DUTY_EXIT_PHYSICS_WORLD));
    zSceneRunStep(SCENE_STEP_EXIT_LATE, nullptr);
    EXPECT_EQ(STEP_HKWORLD, 0);
    ASSERT_NE(xHavok_GetWorld(), nullptr);
    EXPECT_EQ(xHavok_GetWorld()->getNumEntities(), 0);

    // The game frame's step goes to the world, which waits for the visibility check.
    zGamePhysics physics;
    physics.SetGravity(xVec3{0, -20, 0});
    EXPECT_EQ(xHavok_GetGravity().y(), -20.0f);

    zGamePhysicsRemoveSceneServices();
    EXPECT_FALSE(zSceneDutyInstalled(SCENE_DUTY_EXIT_PHYSICS_WORLD));
    zSceneRestoreDuties(saved);
    xHavok_Shutdown();
}

} // namespace
