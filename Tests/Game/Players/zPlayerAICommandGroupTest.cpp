// Player-AI command groups are made from their assets, keep them and take
// their flags from the asset's header; a pointer player's marker name that
// names a command group finds no image.
#include "Game/Players/zPlayerAICommandGroup.h"
#include "Game/UI/zUIImage.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace zPlayerAICommandGroupTest {

TEST(PlayerAICommandGroup, IsMadeFromItsAssetAndKeepsIt)
{
    Fixtures::LogicWorld logic;
    auto* group = logic.Add<zPlayerAICommandGroup>(
        0x50, "PlayerAICommandGroup", {{"Trigger", 0x99}, {"Commands", nlohmann::json::array({0x51, 0x52})}});
    ASSERT_NE(group, nullptr) << logic.reports;
    ASSERT_EQ(xBaseCast<zPlayerAICommandGroup>(group), group);
    EXPECT_EQ(group->id, 0x50u);
    EXPECT_TRUE(xBaseIsEnabled(group));
    ASSERT_NE(group->asset, nullptr);
    EXPECT_EQ(group->asset->Trigger.Get(), 0x99u);
    ASSERT_EQ(group->asset->Commands.count.get(), 2u);
    EXPECT_EQ(group->asset->Commands[1].Get(), 0x52u);

    logic.Name(0x50, "TargetMarkerGreen_UIDRef");
    EXPECT_EQ(zUIImage::Find("TargetMarkerGreen_UIDRef"), nullptr) << "an object that is no image";
    EXPECT_EQ(zUIImage::Find("TargetMarkerRed_UIDRef"), nullptr) << "a name of nothing";
}

} // namespace zPlayerAICommandGroupTest
