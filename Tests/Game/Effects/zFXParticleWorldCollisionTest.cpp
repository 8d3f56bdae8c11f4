// Particle collisions with the level's static geometry: a level-geometry
// section whose collision mesh is a floor of two triangles at y 1 (x and z
// from -2 to 2), made by its create function in the physics world, and
// particle systems whose collision systems test the world at the particle or
// along a drop's path.
#include "Engine/Graphics/LightKit.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Game/Entities/xBSP.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Tests/Game/Effects/ParticleRun.h"
#include "Tests/fixtures/EntityTestWorld.h"
#include "Tools/Physics/CollisionMeshWriter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using FX::Particles::zFXParticleSystem;
using nlohmann::json;

constexpr uint64_t kMesh = 0x400, kModel = 0x2000, kSection = 0x9000;

class ParticleWorldCollision : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        EntityTestWorld::SetUp();
        globals.sceneCur = &scene;
        Graphics::LightKitManager::g_instance = &kits;
        Tools::CollisionMeshDesc floor;
        floor.shapes.push_back(Tools::CollisionShapeDesc::Mesh({{-2, 1, -2}, {-2, 1, 2}, {2, 1, 2}, {2, 1, -2}},
                                                               {{0, 1, 2}, {0, 2, 3}}));
        floor.rootShape = 0;
        ASSERT_NE(Load(kMesh, floor), nullptr) << assets.reports;
        QuadModel(kModel, kMesh);
        assets.Record(kSection, "BSP",
                      {{"base", {{"id", kSection}, {"baseFlags", 1}}},
                       {"flags", 1},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kModel}}}});
        section = dynamic_cast<xBSP*>(assets.Activate<World::Entity>(kSection));
        ASSERT_NE(section, nullptr) << assets.reports;
        ASSERT_NE(section->physicsObject.GetRigidBody(0), nullptr);
        scene.baseInfo[xBSP::kType].PushBack(section);
        run.emplace();
    }
    void TearDown() override
    {
        run.reset();
        if (section)
            scene.baseInfo[xBSP::kType].Remove(section);
        Graphics::LightKitManager::g_instance = nullptr;
        globals.sceneCur = nullptr;
        EntityTestWorld::TearDown();
    }

    // A system of `count` particles born at `at` moving at `velocity`, that
    // collides with the world (shape 3) or as rain (shape 4), reflecting at
    // half speed.
    zFXParticleSystem* System(int count, int32_t shape, const xVec3& velocity, const xVec3& at)
    {
        xVec3 axis = velocity;
        const float speed = axis.NormalizeSafe();
        const uint64_t uid = next++;
        const json collision = {{"Percent", 1},    {"Shape", shape},     {"AgeExact", -1},        {"AgeFactor", 1},
                                {"BounceType", 1}, {"EnergyLoss", 0.5}, {"DirectionFactor", 1}};
        const json motion = {{"Scale", {{"Magnitude", {{"Min", 1}, {"Max", 1}}}}},
                             {"CollisionSystems", json::array({collision})}};
        const json emit = {{"Burst", true},
                           {"EmitRate", {{"Min", 0}, {"Max", count}}},
                           {"Lifetime", {{"Base", 10}}},
                           {"Axis", {{"Direction", {{"x", axis.x}, {"y", axis.y}, {"z", axis.z}}}, {"WorldSpace", true}}},
                           {"Velocity", {{"Magnitude", speed}}}};
        const json update = {{"Colors", {{"Alpha", {{"Min", 1}, {"Max", 1}}}}}, {"Motion", motion}};
        assets.Record(uid, "FXParticleSystem",
                      {{"base", {{"id", uid}}}, {"ParticleData", {{"Emit", emit}, {"Update", update}}}});
        auto* system = xBaseCast<zFXParticleSystem>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(system, nullptr) << assets.reports;
        run->Register(system);
        FX::Particles::SystemInstance& instance = run->Start(system);
        instance.mBaseTransform.transform.pos = at;
        instance.Update(1.0f / 60.0f, false);
        return system;
    }
    // The height of the first quad of the last draw.
    float Height() const { return Fixtures::QuadCentre(run->target.drawn.back(), 0).y; }

    zScene scene;
    Graphics::LightKitManager kits;
    xBSP* section = nullptr;
    std::optional<Fixtures::ParticleRun> run;
    uint64_t next = 0xA000;
};

TEST_F(ParticleWorldCollision, AParticleReachingTheLevelBouncesOffItsSurface)
{
    // Down at 6 a second from 1.305: 0.005 above the floor after a frame of 0.05 s.
    zFXParticleSystem* system = System(1, 3, {0, -6, 0}, {0.3f, 1.305f, 0.2f});
    std::vector<float> heights;
    for (int i = 0; i < 4; ++i)
    {
        run->Frame(0.05f);
        heights.push_back(Height());
    }
    EXPECT_NEAR(heights[0], 1.005f, 1e-4f);
    // Touching the floor there: mirrored up at 3 a second.
    EXPECT_NEAR(heights[1], 1.155f, 1e-4f);
    EXPECT_NEAR(heights[2], 1.305f, 1e-4f);
    EXPECT_NEAR(heights[3], 1.455f, 1e-4f);
    const FX::Particles::SystemInstance& instance = *run->instances.back();
    EXPECT_NEAR(instance.mCollisionSystems[0].mLastCollideNormal.y, 1.0f, 1e-3f);
    EXPECT_EQ(run->Live(system), 1);
}

TEST_F(ParticleWorldCollision, TheLevelFacingAlongTheParticlesPathIsNoHit)
{
    // Rising through the floor from below: its normal points along the
    // motion, so the particle passes.
    System(1, 3, {0, 6, 0}, {0, 0.695f, 0});
    std::vector<float> heights;
    for (int i = 0; i < 3; ++i)
    {
        run->Frame(0.05f);
        heights.push_back(Height());
    }
    EXPECT_NEAR(heights[1], 1.295f, 1e-4f);
    EXPECT_NEAR(heights[2], 1.595f, 1e-4f);
}

TEST_F(ParticleWorldCollision, ADropEndsWhereItsPathMeetsTheLevelOrEndsAnyway)
{
    // Falling at 1 a second from 3: the path of three times the velocity
    // reaches the floor at 1. It moves there, is mirrored, and dies at the next update.
    zFXParticleSystem* drop = System(1, 4, {0, -1, 0}, {0.25f, 3.0f, -0.5f});
    run->Frame(0.1f);
    // At the hit point, then moved up at half speed for 0.1 s.
    EXPECT_NEAR(Height(), 1.05f, 2e-3f);
    EXPECT_NEAR(Fixtures::QuadCentre(run->target.drawn.back(), 0).x, 0.25f, 1e-4f);
    run->Frame(0.1f);
    EXPECT_EQ(run->Live(drop), 0);

    // Beside the floor: no hit, and it ends all the same.
    zFXParticleSystem* missed = System(1, 4, {0, -1, 0}, {5.0f, 3.0f, 0.0f});
    run->Frame(0.1f);
    EXPECT_NEAR(Height(), 2.9f, 1e-4f);
    EXPECT_EQ(run->Live(missed), 1);
    run->Frame(0.1f);
    EXPECT_EQ(run->Live(missed), 0);
}

} // namespace
