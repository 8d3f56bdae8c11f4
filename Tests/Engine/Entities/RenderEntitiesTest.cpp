// The render-asset entities made from records the tools write: a whole
// textured model's chain comes alive from its placement and goes again with it;
// the references between the kinds; records refused with a report.
#include "Engine/Entities/Basic3DEntity.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Entities/ShaderEntities.h"
#include "Engine/Entities/TextureEntities.h"
#include "Tests/fixtures/RenderAssetWorld.h"

#include <gtest/gtest.h>

namespace {

using Fixtures::RenderAssetWorld;

constexpr uint64_t kModel = 0x1000, kMaterial = 0x2000, kPlaced = 0x3000;

TEST(RenderEntities, APlacedModelBringsItsWholeChainAliveAndTakesItAway)
{
    RenderAssetWorld world;
    world.TexturedQuad(kModel, kMaterial, GXColor{200, 40, 40, 255});
    world.Record(kPlaced, "Basic3D", {{"model", {{"modelPrototypeID", kModel}}}, {"hackVisible", 1}});
    auto* placed = world.Activate<World::Basic3DEntity>(kPlaced);
    ASSERT_NE(placed, nullptr) << world.reports;
    EXPECT_TRUE(placed->modelArt.Valid());
    for (World::EntityHandleBase& handle : World::GetEntityManager()->Handles())
        EXPECT_NE(handle.entity, nullptr) << std::hex << handle.blobUID << " " << world.reports;
    world.Deactivate(kPlaced);
    for (World::EntityHandleBase& handle : World::GetEntityManager()->Handles())
        EXPECT_EQ(handle.entity, nullptr) << std::hex << handle.blobUID;
    EXPECT_EQ(world.reports, "");
}

} // namespace
