// The demo level's cube and skinned strip, as the content tools write them
// from Content/demo, drawn through the render loop twice: placed by their
// Basic3D records, and as older-engine models made from the same model
// instances and placed at the same transforms. Both pictures agree on the CPU
// reference of the graphics pipe (within 1 per channel), and GL agrees with it.
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/Basic3DEntity.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/RTTIDTable.h"
#include "Engine/World/World.h"
#include "Schema/Sext/Render.h"
#include "Schema/Sext/VectorLoad.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/DemoLevel.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderLoopDraw.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace xOGModelDrawTest {

constexpr uint64_t kCubePlacement = 0x100001500, kStripPlacement = 0x100001501;
// The demo's render chain: images, textures, shaders, effects, materials,
// light kits, meshes and placements.
constexpr uint64_t kRenderFirst = 0x100001000, kRenderLast = 0x1000015FF;

class xOGModelDraw : public Fixtures::OlderEngineDraw
{
protected:
    void SetUp() override
    {
        OlderEngineDraw::SetUp();
        if (HasFatalFailure())
            return;
        xMath3Init();
        assets = std::make_unique<Fixtures::RenderAssetWorld>();
        scene->AddView(target);
        // Back from the origin, so that both placements lie ahead.
        scene->viewports[0]->SetCameraMatrix(MathTesting::Translation(-0.4f, -0.4f, -2.6f));

        const auto blobs = Fixtures::DemoLevelBlobs();
        ASSERT_TRUE(blobs);
        for (const Fixtures::ReadBlob& blob : *blobs)
        {
            if (blob.uid < kRenderFirst || blob.uid > kRenderLast)
                continue;
            const uint32_t tid = Util::RTTID_FindKey(uint32_t(blob.typeId));
            ASSERT_LT(tid, uint32_t(Util::RTTID_TYPE_COUNT)) << std::hex << blob.uid;
            assets->Register(blob.uid, Util::g_rttidTypeRows[tid].tidName, blob.data);
        }
    }
    void TearDown() override
    {
        for (World::xOGModelHandle& model : models)
            model.Destroy();
        assets.reset();
        OlderEngineDraw::TearDown();
    }

    // The reference's picture of one frame, after checking that GL drew it alike.
    std::vector<uint8_t> Picture(const char* what)
    {
        ClearFrame(GXColor{0, 0, 0, 255});
        scene->scene.AttachAll();
        Frame();
        ExpectFramesAgree(what, 1, false);
        std::vector<uint8_t> picture(size_t(GXTest::kSize) * GXTest::kSize * 4);
        GX::HostReference()->ReadEfb(0, 0, GXTest::kSize, GXTest::kSize, picture.data(), nullptr);
        return picture;
    }

    std::unique_ptr<Fixtures::RenderAssetWorld> assets;
    std::array<World::xOGModelHandle, 2> models;
};

TEST_F(xOGModelDraw, TheDemosCubeAndStripDrawAsTheirBasic3DPlacementsDo)
{
    const uint64_t placements[] = {kCubePlacement, kStripPlacement};
    for (uint64_t uid : placements)
        ASSERT_NE(assets->Activate<World::Basic3DEntity>(uid), nullptr) << std::hex << uid << assets->reports;
    const std::vector<uint8_t> placed = Picture("through the Basic3D placements");
    int lit = 0;
    for (size_t i = 0; i < placed.size(); i += 4)
        lit += placed[i] | placed[i + 1] | placed[i + 2] ? 1 : 0;
    EXPECT_GT(lit, 200) << "the placements are in view";

    // The same model instances as older-engine models at the same transforms.
    for (size_t i = 0; i < std::size(placements); ++i)
    {
        const auto& record = *static_cast<const Sext::Basic3D*>(assets->Handle(placements[i])->BlobData());
        assets->Deactivate(placements[i]);
        World::xOGModel* model =
            World::xOGModel::Create(record.model, World::ModelInstanceArticle::eDontCastShadow);
        ASSERT_NE(model, nullptr) << assets->reports;
        models[i].data = model;
        xMat4x3FromNGMatrix(&model->Mat, Sext::LoadMatrix43(record.transform));
        model->Show();
        model->UpdateRender();
    }
    const std::vector<uint8_t> older = Picture("through xOGModel");

    int worst = 0, first = -1;
    for (size_t i = 0; i < placed.size(); ++i)
    {
        const int diff = std::abs(int(placed[i]) - int(older[i]));
        if (diff > 1 && first < 0)
            first = int(i / 4);
        worst = std::max(worst, diff);
    }
    EXPECT_LE(worst, 1) << "first at (" << first % GXTest::kSize << ", " << first / GXTest::kSize << ")";
}

} // namespace xOGModelDrawTest
