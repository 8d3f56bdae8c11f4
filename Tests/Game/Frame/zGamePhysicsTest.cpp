// The physics world's and the physics sounds' scene duties, the game frame's
// step through the world, and the scene's calls for culled objects' bodies and
// keyframed motion.
#include "Core/x/xBase.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEntLayer.h"
#include "Core/x/xEntModelMatch.h"
#include "Core/x/zSoundAsset.h"
#include "Engine/Physics/HavokPhysicsObject.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Physics.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace zGamePhysicsTest {

// Checks how physics takes part in a scene's life: which work runs at which scene step, and what
// the scene's calls do to the bodies of culled entities. The first two tests empty the set of
// scene duties, install the physics services, run single steps by hand and put the saved duties
// back. The CulledBodies tests share a fixture that starts Havok anew and leads one entity to one
// physics object through the hooks in g_xEntLayer. They then call g_sceneCalls directly and read
// the result off the body's velocity or active state.
TEST(zGamePhysics, SceneExitMakesTheWorldAnewWithSteppingOff)
{
    // The duties are shared by the whole process, so they are saved here and restored at the end.
    // With the set emptied, the step run below carries out only duties installed in between.
    const zSceneDutySet saved = zSceneSaveDuties();
    zSceneRestoreDuties({});
    xHavok_Shutdown();
    xHavok_Startup();
    xHavok_BSPVisibilityChecked();
    auto* sphere = new hkpSphereShape(1);
    xHavok_AddToSimWorld(xHavok_CreateRigidBody(sphere, hkpMotion::MOTION_DYNAMIC, 1, 0.5f, 0, 4, -1, -1, -1, 0, 0));
    // The new shape starts with one reference and the body takes its own, so dropping this one
    // leaves the body as the shape's owner.
    sphere->removeReference();

    zGamePhysicsInstallSceneServices();
    EXPECT_TRUE(zSceneDutyInstalled(SCENE_DUTY_EXIT_PHYSICS_WORLD));
    // Entities match their bodies and models through the renderer's model.
    EXPECT_EQ(g_xEntModelMatch.renderedModelToPhysics, &xEntRenderedModelToPhysics);
    EXPECT_EQ(g_xEntModelMatch.physicsToRenderedModel, &xEntPhysicsToRenderedModel);
    // The sphere's body is still in the world at this point, so the entity count of 0 below can
    // only come from this step.
    zSceneRunStep(SCENE_STEP_EXIT_LATE, nullptr);
    EXPECT_EQ(STEP_HKWORLD, 0);
    ASSERT_NE(xHavok_GetWorld(), nullptr);
    EXPECT_EQ(xHavok_GetWorld()->getNumEntities(), 0);

    // The game frame's step goes to the world, which waits for the visibility check.
    zGamePhysicsWorld physics;
    physics.SetGravity(xVec3{0, -20, 0});
    EXPECT_EQ(xHavok_GetGravity().y(), -20.0f);

    zGamePhysicsRemoveSceneServices();
    EXPECT_FALSE(zSceneDutyInstalled(SCENE_DUTY_EXIT_PHYSICS_WORLD));
    EXPECT_EQ(g_xEntModelMatch.renderedModelToPhysics, nullptr);
    EXPECT_EQ(g_xEntModelMatch.physicsToRenderedModel, nullptr);
    zSceneRestoreDuties(saved);
    xHavok_Shutdown();
}

TEST(zGamePhysics, TheSceneTakesPhysicsSoundRecordsAtItsStartAndGivesThemBackAtExit)
{
    const zSceneDutySet saved = zSceneSaveDuties();
    zSceneRestoreDuties({});
    zGamePhysicsInstallSceneServices();
    Fixtures::RecordBlob record("PhysicsDataStruct", {{"SoundsPhysics", {{"SoundHit", {{"sourceString", "hit"}}}}}});
    ASSERT_TRUE(record.Fix("PhysicsDataStruct"));
    const Sext::SoundSourcesPhysics& sounds = record.As<Sext::PhysicsDataStruct>().SoundsPhysics;

    zSceneRunStep(SCENE_STEP_INIT_WORLD, nullptr);
    zSoundSourcesPhysics set;
    // The record names only a hit sound, and Init takes one slot for it, so m_soundHit is set and
    // the slot count goes from 0 to 1.
    zSoundSourcesPhysics::Init(set, sounds, 1);
    EXPECT_NE(set.m_soundHit, nullptr) << "the scene has its records";
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), 1);

    zSceneRunStep(SCENE_STEP_EXIT_PLAYERS_AND_AI, nullptr);
    // The count is read before Clear, while the set still holds its sound, so the exit step alone
    // has brought it back to 0.
    EXPECT_EQ(zSoundSourcesPhysics::SlotsInUse(), 0);
    set.Clear();
    zSoundSourcesPhysics::Init(set, sounds, 1);
    EXPECT_EQ(set.m_soundHit, nullptr) << "after the exit no record is left to take";

    zGamePhysicsRemoveSceneServices();
    EXPECT_FALSE(zSceneDutyInstalled(SCENE_DUTY_INIT_PHYSICS_SOUNDS));
    zSceneRestoreDuties(saved);
}

// One entity of a given type with one body: its physics object and, as a
// tiki keeps it, its own body.
class CulledBodies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xHavok_Shutdown();
        xHavok_Startup();
        xHavok_BSPVisibilityChecked();
        zGamePhysicsInstallSceneServices();
        // The hooks below are lambdas without captures, so they reach the running fixture through
        // this static pointer, which has to be set before a hook is called.
        s_test = this;
        g_xEntLayer.physicsObject = [](xBase* o) { return o == &s_test->entity ? &s_test->physics : nullptr; };
        g_xEntLayer.ownRigidBody = [](xBase* o) { return o == &s_test->entity ? s_test->physics.GetRigidBody(0) : nullptr; };
        entity.baseFlags = XBASE_ENTITY;
    }
    void TearDown() override
    {
        // The hooks go first, so no lookup reaches the physics object while it is taken apart. Its
        // system then leaves the world before Cleanup, and the world itself ends last.
        g_xEntLayer.physicsObject = nullptr;
        g_xEntLayer.ownRigidBody = nullptr;
        zGamePhysicsRemoveSceneServices();
        xHavok_RemoveFromSimWorld(physics.physicsSystem);
        physics.Cleanup();
        xHavok_Shutdown();
    }
    // A body of the motion type in the world, moving at (0, 0, 3).
    hkpRigidBody* Body(hkpMotion::MotionType motion)
    {
        // Havok takes half extents, so this box measures 1 on each side.
        auto* box = new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f));
        EXPECT_TRUE(physics.CreateFromCollisionShape(box, hkVector4(1, 1, 1), hkTransform::getIdentity(),
                                                     eDynamicSimpleObjLayer, motion, HK_COLLIDABLE_QUALITY_MOVING,
                                                     nullptr, 1, 0.5f, 0, 0, 0));
        box->removeReference();
        xHavok_AddToSimWorld(physics.physicsSystem);
        // The new body is taken to be at index 0, so a caller that loops has to remove the system
        // and call Cleanup before it asks for another body.
        hkpRigidBody* body = physics.GetRigidBody(0);
        body->setLinearVelocity(hkVector4(0, 0, 3));
        return body;
    }

    static CulledBodies* s_test;
    xBase entity{nullptr};
    xHavokPhysicsObject physics;
};

CulledBodies* CulledBodies::s_test = nullptr;

TEST_F(CulledBodies, SleepStopsTheKeyframedBodiesOfPlatformsNPCsSpringboardsAndTikis)
{
    const struct
    {
        uint32_t type;
        hkpMotion::MotionType motion;
        bool stops;
    } cases[] = {
        {86, hkpMotion::MOTION_KEYFRAMED, true},   // Platform
        {250, hkpMotion::MOTION_KEYFRAMED, true},  // Springboard
        {57, hkpMotion::MOTION_KEYFRAMED, true},   // NPC_Base
        {161, hkpMotion::MOTION_KEYFRAMED, true},  // Tiki: its own body
        {90, hkpMotion::MOTION_KEYFRAMED, false},  // a simple object keeps moving
        {86, hkpMotion::MOTION_DYNAMIC, false},    // only keyframed bodies are driven
    };
    for (const auto& c : cases)
    {
        entity.typeID = c.type;
        hkpRigidBody* body = Body(c.motion);
        // False puts the entity to sleep. A keyframed body of type 86 drops from speed 3 to 0,
        // while one of type 90 still moves at 3.
        g_sceneCalls.cullWake(&entity, false);
        EXPECT_EQ(body->getLinearVelocity().z(), c.stops ? 0.0f : 3.0f) << "type " << c.type;
        xHavok_RemoveFromSimWorld(physics.physicsSystem);
        physics.Cleanup();
    }
}

TEST_F(CulledBodies, WakingWakesTheBodiesOfAnObjectThatIsNotHidden)
{
    entity.typeID = 90;
    for (const uint16_t hidden : {uint16_t(0), uint16_t(XBASE_BSP_HIDDEN)})
    {
        entity.baseFlags = uint16_t(XBASE_ENTITY | hidden);
        hkpRigidBody* body = Body(hkpMotion::MOTION_DYNAMIC);
        // The body is put to sleep first, so being active afterwards can only come from the wake
        // call. In the second round the hidden flag has to keep it asleep.
        body->deactivate();
        g_sceneCalls.cullWake(&entity, true);
        EXPECT_EQ(body->isActive(), hidden == 0) << "hidden " << hidden;
        xHavok_RemoveFromSimWorld(physics.physicsSystem);
        physics.Cleanup();
    }
}

TEST_F(CulledBodies, ZeroingKeyframedMotionStopsTheObjectsKeyframedBodies)
{
    entity.typeID = 86;
    hkpRigidBody* body = Body(hkpMotion::MOTION_KEYFRAMED);
    g_sceneCalls.zeroKeyframedMotion(&entity);
    EXPECT_EQ(body->getLinearVelocity().z(), 0.0f);
    // Neither hook knows this second object, so both return null for it and the two calls have to
    // cope with an entity without physics.
    xBase other{nullptr};
    other.baseFlags = XBASE_ENTITY;
    g_sceneCalls.zeroKeyframedMotion(&other); // no bodies: nothing to do
    g_sceneCalls.cullWake(&other, false);
}

} // namespace zGamePhysicsTest
