// A model prototype the tools write with light sectors, loaded as a level
// loads it: its sector slots are attached, its placed renderable reads its
// lights from the slots it names, and a dynamic light standing at a slot's
// authored place with its reach fills that slot. A geometry naming a slot the
// model does not have is refused.
#include "Engine/Entities/Basic3DEntity.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/World/World.h"
#include "Tests/Engine/Graphics/SceneLights.h"
#include "Tests/fixtures/RenderAssetWorld.h"

#include <gtest/gtest.h>

namespace ModelLightSectorTest {

using Fixtures::RenderAssetWorld;

constexpr uint64_t kQuad = 0x1000, kMaterial = 0x2000, kModel = 0x4000, kPlaced = 0x5000;

class ModelLightSectors : public GraphicsTest::SceneLights
{
protected:
    void SetUp() override
    {
        SceneLights::SetUp();
        World::WorldPrivate::primaryScene = &scene->scene;
        world = std::make_unique<RenderAssetWorld>();
        world->TexturedQuad(kQuad, kMaterial, {200, 200, 200, 255}); // its shader, effect and material
    }
    void TearDown() override
    {
        world.reset();
        World::WorldPrivate::primaryScene = nullptr;
        SceneLights::TearDown();
    }

    // The quad as model kModel with `sectors`, placed in the scene.
    World::Basic3DEntity* Place(const Tools::MeshLightSectors& sectors)
    {
        world->MeshFile(kModel, "sectors.obj", Fixtures::kQuadObj, kMaterial, nullptr, 1, sectors);
        world->Record(kPlaced, "Basic3D", {{"model", {{"modelPrototypeID", kModel}}}, {"hackVisible", 1}});
        return world->Activate<World::Basic3DEntity>(kPlaced);
    }

    std::unique_ptr<RenderAssetWorld> world;
};

TEST_F(ModelLightSectors, ALightAtASlotsAuthoredPlaceLightsTheModelThroughIt)
{
    Tools::MeshLightSectors sectors;
    sectors.points = {{9, 9, 9, 2}, {1, 2, 3, 4}};
    sectors.spots = {{0, 5, 0, 6}};
    sectors.slots = {1, 2};
    World::Basic3DEntity* placed = Place(sectors);
    ASSERT_NE(placed, nullptr) << world->reports;
    auto* model = static_cast<World::ModelPrototypeEntity*>(world->Handle(kModel)->entity);
    ASSERT_NE(model, nullptr);
    const Graphics::LightSectorData& data = model->lightSectors;
    EXPECT_TRUE(data.Attached());
    ASSERT_EQ(data.pointCount, 2);
    ASSERT_EQ(data.spotCount, 1);
    EXPECT_FLOAT_EQ(data.pointBound[1].z(), 3.0f);
    EXPECT_FLOAT_EQ(data.pointBound[1].w(), 4.0f);
    EXPECT_FLOAT_EQ(data.spotBound[0].y(), 5.0f);

    Graphics::Renderable3D* rend = placed->modelArt.model.GetRenderable(0);
    ASSERT_NE(rend, nullptr);
    EXPECT_EQ(rend->lightState.lightSectorIndices, data.sceneIndex);
    EXPECT_EQ(rend->lightState.lightSector, 0xFFFF0201u) << "slots 1 and 2, low byte first";
    rend->lightState.lightMask = 1;

    const struct
    {
        const char* what;
        Math::Vector pos;
        float radius;
        bool lit;
    } cases[] = {
        {"at slot 1 within 1e-5", {1, 2, 3.000005f}, 4.0f, true},
        {"2e-5 away", {1, 2, 3.00002f}, 4.0f, false},
        {"another reach", {1, 2, 3}, 4.5f, false},
        {"at slot 0, which the geometry does not name", {9, 9, 9}, 2.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AddLight(c.pos, c.radius, {1, 1, 1});
        BuildLightArrays();
        const uint8_t light = uint8_t(lights.size() - 1);
        // Far from every light: only a slot brings one.
        rend->RefreshLightState({50, 50, 50, 1}, cam.viewport);
        ASSERT_EQ(rend->lightState.pointSpotCount, c.lit ? 1 : 0);
        if (c.lit)
        {
            EXPECT_EQ(rend->lightState.pointSpotIdx[0], light);
        }
        lights.back()->SetColor({0, 0, 0}); // out of the next case's arrays
    }
    EXPECT_EQ(world->reports, "");
}

TEST_F(ModelLightSectors, AGeometryNamingASlotTheModelLacksIsRefused)
{
    Tools::MeshLightSectors sectors;
    sectors.points = {{1, 2, 3, 4}};
    sectors.slots = {0, 1}; // one slot only: the tools' description refuses this
    World::Basic3DEntity* placed = Place(sectors);
    ASSERT_NE(placed, nullptr);
    EXPECT_FALSE(placed->modelArt.Valid());
    EXPECT_EQ(world->Handle(kModel)->entity, nullptr);
    EXPECT_NE(world->reports.find("model 0x0000000000004000 refused: geometry 0 takes light-sector slot 1 of 1"),
              std::string::npos)
        << world->reports;
    EXPECT_EQ(Graphics::g_lightSectorManager.dataCount, 0) << "no sector is attached";
}

} // namespace ModelLightSectorTest
