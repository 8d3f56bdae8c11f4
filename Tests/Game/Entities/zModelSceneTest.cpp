// The model duties of the scene steps: scene initialisation clears the shared
// reference animations (50 entries), the frame's animation level of detail
// moves the limit of enabled reference animations, and update culling takes an
// object's model.
#include "Core/x/xOGModel.h"
#include "Game/Entities/zModelScene.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/TestEntity.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the scene steps with the model duties as the only ones installed. Those duties work on
// static data that outlives a test, so the fixture puts back the duties, the culling hook and the
// animation limits afterwards.
class zModelSceneTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        // The order matters: the duties are saved before they are cleared, and cleared before the
        // model's are installed, so that no other duty runs in a step.
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zModelInstallSceneDuties();
    }
    void TearDown() override
    {
        zSceneRestoreDuties(saved);
        // The hook is not part of the saved duty set and needs its own restoring.
        g_sceneCalls.cullModel = cullModel;
        xModelInstance::referenceAnimationLimit = 0xFFFFFFFF;
        xModelInstance::referenceAnimationLODCurrentFPS = 30.0f;
        xMemLevelTest::TearDown();
    }

    zSceneDutySet saved{};
    // The initialiser runs when the fixture is constructed, before SetUp installs anything, so it
    // holds the earlier hook.
    bool (*cullModel)(xBase*, xVec3*, float*) = g_sceneCalls.cullModel;
};

TEST_F(zModelSceneTest, EachSceneStartsWithFiftyFreeReferenceAnimations)
{
    auto scene = std::make_unique<zScene>();
    for (int round = 0; round < 2; ++round)
    {
        // The second round begins with every entry taken by the first, so reaching 50 again shows
        // that the step cleared them.
        zSceneRunStep(SCENE_STEP_INIT_SYSTEMS, scene.get());
        int taken = 0;
        // Each call uses a new id, so the count does not depend on how a repeated id is treated.
        while (xModelInstance::AddRefAnimation(0x100 + taken, 1, nullptr))
            ++taken;
        EXPECT_EQ(taken, 50) << "scene " << round;
    }
}

TEST_F(zModelSceneTest, ASlowFrameRateCutsTheEnabledReferenceAnimations)
{
    auto scene = std::make_unique<zScene>();
    zSceneRunStep(SCENE_STEP_INIT_SYSTEMS, scene.get());
    // Set after the initialisation step, so that the limit is known to start at 20.
    xModelInstance::referenceAnimationLimit = 20;
    xModelInstance::referenceAnimationLODCurrentFPS = 20.0f;
    zSceneRunStep(SCENE_STEP_UPDATE_ANIMATION_LOD, scene.get(), 0.25f);
    EXPECT_EQ(xModelInstance::referenceAnimationLimit, 10u);
    // Paused, the step leaves it.
    zSceneRunStep(SCENE_STEP_UPDATE_ANIMATION_LOD, scene.get(), 0.25f, zSceneFrame{true, false});
    EXPECT_EQ(xModelInstance::referenceAnimationLimit, 10u);
}

TEST_F(zModelSceneTest, AnObjectsModelGivesItsPositionAndCullDistance)
{
    constexpr uint64_t kModel = 0x1000, kMaterial = 0x2000;
    Fixtures::RenderAssetWorld world;
    xMath3Init();
    world.TexturedQuad(kModel, kMaterial, GXColor{255, 255, 255, 255});
    Fixtures::RecordBlob stored("ModelInstance", nlohmann::json{{"modelPrototypeID", kModel}});
    std::string error;
    ASSERT_TRUE(stored.Fix("ModelInstance", &error)) << error;

    Fixtures::TestEntity* object = xBaseNew<Fixtures::TestEntity>();
    ASSERT_NE(object, nullptr);
    xVec3 position{};
    // No squared distance is negative, so if the hook left this unwritten the first row below
    // would fail.
    float distanceSquared = -1.0f;
    EXPECT_FALSE(g_sceneCalls.cullModel(object, &position, &distanceSquared)) << "no model";

    object->ogModel.data =
        World::xOGModel::Create(stored.As<World::ModelInstanceAsset>(), World::ModelInstanceArticle::eDontCastShadow);
    ASSERT_TRUE(object->ogModel.IsSet()) << world.reports;
    object->ogModel.data->Mat.pos = {1, 2, 3};
    // The value is a squared distance: 25 stands for 5 units. The hook adds 10 to the root before
    // squaring again, which gives 225 and not 25 + 100.
    object->ogModel.data->GetRenderModel()->GetRenderable(0)->lodData.w() = 25.0f;
    const struct
    {
        uint32_t type;
        float distanceSquared;
    } cases[] = {{90, 225.0f}, {109, 0.0f}}; // (10 + 5)^2; floating collectibles take the scene's distance
    // Both rows use the same object, so the second must overwrite the 225 left by the first with
    // 0.
    for (const auto& c : cases)
    {
        object->typeID = c.type;
        EXPECT_TRUE(g_sceneCalls.cullModel(object, &position, &distanceSquared));
        EXPECT_EQ(position.y, 2.0f);
        EXPECT_EQ(distanceSquared, c.distanceSquared) << "type " << c.type;
    }
    object->Deactivate();
}

} // namespace
