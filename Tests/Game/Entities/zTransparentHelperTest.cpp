// The camera transparency: a helper fades its object's model out while the
// camera's ray marks it and back in otherwise; the ray marks the helpers of
// the platforms, simple objects and hammers it passes through that may go
// transparent, and nothing for a body whose user data is no such object.
#include "Core/x/xGameServices.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/RTTID.h"
#include "Game/Entities/zTransparentHelper.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<World::xOGModel*, float>> s_applied;

void RecordAlpha(World::xOGModel* model, float alpha)
{
    s_applied.push_back({model, alpha});
}

TEST(zTransparentHelper, FadesOutWhileMarkedAndBackInOtherwise)
{
    auto* model = reinterpret_cast<World::xOGModel*>(uintptr_t{0x7000});
    World::xOGEntity entity(nullptr);
    entity.ogModel.data = model;
    const auto real = zTransparentHelper::setColorMulAlpha;
    zTransparentHelper::setColorMulAlpha = RecordAlpha;
    s_applied.clear();

    zTransparentHelper helper;
    helper.CurrentMulAlpha = 0.3f;
    helper.collidingWithCamera = true;
    helper.Reset(&entity, true);
    EXPECT_TRUE(helper.isGoTransparent);
    EXPECT_FALSE(helper.collidingWithCamera);
    EXPECT_EQ(s_applied, (std::vector<std::pair<World::xOGModel*, float>>{{model, 1.0f}}));

    const struct
    {
        bool marked;
        float dt;
        float alpha;
        bool applied;
    } steps[] = {
        {true, 0.5f, 0.5f, true},   {true, 0.5f, 0.1f, true},    // not below 0.1
        {true, 0.3f, 0.1f, false},  {false, 0.4f, 0.5f, true},   // at 0.1 nothing is applied
        {false, 1.0f, 1.0f, true},  {false, 0.2f, 1.0f, false},  // opaque stays so
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "marked " << step.marked << ", dt " << step.dt);
        s_applied.clear();
        helper.collidingWithCamera = step.marked;
        helper.Update(step.dt, &entity);
        EXPECT_FLOAT_EQ(helper.CurrentMulAlpha, step.alpha);
        EXPECT_FALSE(helper.collidingWithCamera) << "the mark lasts one update";
        ASSERT_EQ(s_applied.size(), step.applied ? 1u : 0u);
        if (step.applied)
        {
            EXPECT_EQ(s_applied[0].first, model);
            EXPECT_FLOAT_EQ(s_applied[0].second, step.alpha);
        }
    }

    // Without a model (or a model system) the alpha is only kept.
    entity.ogModel.data = nullptr;
    s_applied.clear();
    helper.collidingWithCamera = true;
    helper.Update(0.25f, &entity);
    EXPECT_FLOAT_EQ(helper.CurrentMulAlpha, 0.75f);
    EXPECT_TRUE(s_applied.empty());
    zTransparentHelper::setColorMulAlpha = real;
}

// An object of a kind that fades, as the kinds will keep their helper.
class Fader : public World::xOGEntity
{
public:
    Fader(uint32_t type, bool goTransparent) : World::xOGEntity(nullptr)
    {
        typeID = type;
        helper.isGoTransparent = goTransparent;
    }
    zTransparentHelper helper;
};

zTransparentHelper* HelperOf(xBase* object)
{
    return &static_cast<Fader*>(object)->helper;
}

class CameraRay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        globals.sceneCur = &scene;
        for (uint32_t type : kTransparentKinds)
            EXPECT_TRUE(zTransparentInstallKind(type, HelperOf));
        for (Fader* fader : {&platform, &simpleObject, &hammer})
            scene.baseInfo[fader->typeID].PushBack(fader);
    }
    void TearDown() override
    {
        for (Fader* fader : {&platform, &simpleObject, &hammer})
            scene.baseInfo[fader->typeID].Remove(fader);
        for (uint32_t type : kTransparentKinds)
            zTransparentInstallKind(type, nullptr);
        globals.sceneCur = nullptr;
    }

    static std::vector<bool> Marks(std::initializer_list<const Fader*> faders)
    {
        std::vector<bool> marks;
        for (const Fader* fader : faders)
            marks.push_back(fader->helper.collidingWithCamera);
        return marks;
    }

    Fixtures::LogicWorld world; // the memory the scene's lists take
    zScene scene;
    Fader platform{86, true};
    Fader simpleObject{90, true};
    Fader hammer{158, false};
    Fader stranger{86, true}; // not one of the scene's objects
};

TEST_F(CameraRay, MarksTheHelpersOfTheObjectsItPassesThatMayGoTransparent)
{
    auto* sphere = new hkpSphereShape(1);
    std::vector<hkpRigidBody*> bodies;
    for (uintptr_t owner : {reinterpret_cast<uintptr_t>(&platform), reinterpret_cast<uintptr_t>(&simpleObject),
                            reinterpret_cast<uintptr_t>(&hammer), reinterpret_cast<uintptr_t>(&stranger),
                            uintptr_t{0x10001}, uintptr_t{0}})
    {
        hkpRigidBodyCinfo info;
        info.m_shape = sphere;
        bodies.push_back(new hkpRigidBody(info));
        bodies.back()->setUserData(owner);
    }
    sphere->removeReference();

    zTransparentCheckingHitCollector collector;
    for (hkpRigidBody* body : bodies)
    {
        hkpWorldRayCastOutput hit;
        hit.m_rootCollidable = body->getCollidable();
        collector.addRayHit(hit);
    }
    EXPECT_EQ(Marks({&platform, &simpleObject, &hammer, &stranger}), (std::vector<bool>{true, true, false, false}));

    // A kind that has not installed its helper is passed over; so is every hit
    // while no scene exists.
    platform.helper.collidingWithCamera = simpleObject.helper.collidingWithCamera = false;
    zTransparentInstallKind(90, nullptr);
    for (hkpRigidBody* body : bodies)
    {
        hkpWorldRayCastOutput hit;
        hit.m_rootCollidable = body->getCollidable();
        collector.addRayHit(hit);
    }
    EXPECT_EQ(Marks({&platform, &simpleObject}), (std::vector<bool>{true, false}));
    globals.sceneCur = nullptr;
    platform.helper.collidingWithCamera = false;
    hkpWorldRayCastOutput hit;
    hit.m_rootCollidable = bodies[0]->getCollidable();
    collector.addRayHit(hit);
    EXPECT_FALSE(platform.helper.collidingWithCamera);
    collector.addRayHit(hkpWorldRayCastOutput{});

    for (hkpRigidBody* body : bodies)
        body->removeReference();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zTransparentInstallKind(91, HelperOf));
    testing::internal::GetCapturedStderr();
}

// The first player stands at `position` (the ray aims 0.5 above it).
class PlayerAt : public zPlayerQueriesNone
{
public:
    explicit PlayerAt(xVec3 at) : position(at) {}
    bool ModelPosition(int index, xVec3& out) const override
    {
        if (index != 0)
            return false;
        out = position;
        return true;
    }
    xVec3 position;
};

TEST_F(CameraRay, TheSceneFramesRayRunsFromTheCameraToAboveTheFirstPlayer)
{
    const zSceneDutySet saved = zSceneSaveDuties();
    zSceneRestoreDuties({});
    xHavok_Shutdown();
    xHavok_Startup();
    xHavok_BSPVisibilityChecked();
    zGamePhysicsInstallSceneServices();
    // A platform between the camera (at the origin) and the player's target;
    // the hammer behind the player.
    auto* sphere = new hkpSphereShape(1);
    hammer.helper.isGoTransparent = true;
    const std::pair<Fader*, float> placed[] = {{&platform, 5.0f}, {&hammer, 20.0f}};
    for (const auto& [fader, x] : placed)
    {
        hkpRigidBody* body = xHavok_CreateRigidBody(sphere, hkpMotion::MOTION_FIXED, 0, 0.5f, 0, 0, -1, -1, -1, 0, 0);
        body->setUserData(reinterpret_cast<uintptr_t>(fader));
        body->setPosition(hkVector4(x, 0, 0));
        xHavok_AddToSimWorld(body); // the world's from now on
    }
    sphere->removeReference();
    zViewportGetCamera(0).camGroup.mat.pos = {0, 0, 0};

    // Without a player no ray is cast.
    zSceneRunStep(SCENE_STEP_UPDATE_TRANSPARENCY, &scene);
    EXPECT_EQ(Marks({&platform, &hammer}), (std::vector<bool>{false, false}));

    PlayerAt player({10, -0.5f, 0});
    zSetPlayerQueries(&player);
    zSceneRunStep(SCENE_STEP_UPDATE_TRANSPARENCY, &scene);
    EXPECT_EQ(Marks({&platform, &hammer}), (std::vector<bool>{true, false}));

    // The ray ends 0.5 above the player: aimed at y 1.9 it passes 0.93 from
    // the platform's centre, at y 2.1 1.03 (the sphere's radius is 1).
    const struct
    {
        float playerY;
        bool marked;
    } heights[] = {{1.4f, true}, {1.6f, false}};
    for (const auto& c : heights)
    {
        platform.helper.collidingWithCamera = false;
        player.position = {10, c.playerY, 0};
        zSceneRunStep(SCENE_STEP_UPDATE_TRANSPARENCY, &scene);
        EXPECT_EQ(platform.helper.collidingWithCamera, c.marked) << "player at y " << c.playerY;
    }

    zSetPlayerQueries(nullptr);
    zGamePhysicsRemoveSceneServices();
    zSceneRestoreDuties(saved);
    xHavok_Shutdown();
}

} // namespace
