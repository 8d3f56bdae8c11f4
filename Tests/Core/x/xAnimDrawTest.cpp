// A skinned strip imported by the tools and played through an animation table
// draws, through its matrix palettes, the same pixels as the same pose set
// directly by the skeleton: on the CPU reference of the graphics pipe (within 1
// per channel) and on GL, which agrees with the reference.
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xModel.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/SkinStripDraw.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Poses two models made from the same imported strip, one by the skeleton and one by an animation
// player, and compares what they look like once drawn. The fixture adds a memory level and a pool
// of one player to the strip-drawing base, and the level is popped before the base is torn down.
// Draw clears the frame, feeds the skin builder's static vertices, renders through the model's
// joint matrices and hands back the reference picture as bytes. The test calls it for both poses,
// then once more without joints, so that a comparison blind to the pose would fail.
class xAnimDraw : public Fixtures::SkinStripDraw
{
protected:
    void SetUp() override
    {
        SkinStripDraw::SetUp();
        // The memory manager outlives a single test, so it is started only when no watermark
        // exists yet.
        if (gxMemWatermark.numWatermarks == 0)
            xMemInit();
        // The level is pushed before the pools are made, so that popping it in TearDown takes back
        // what they allocated.
        level = xMemPushBase();
        xAnimTempTransitionInit(1);
        xAnimTempStateInit(1);
        xAnimPoolInit(&pool, 1, 1, 1);
    }
    void TearDown() override
    {
        xMemPopBase(level);
        SkinStripDraw::TearDown();
    }

    // The strip of `model` through its palettes over the bind pose, as the
    // reference draws it; GL must agree.
    std::vector<uint8_t> Draw(Graphics::Model& model, const Graphics::SkinBuilder& builder, const char* what)
    {
        Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
        viewport.invCameraMat.MakeScale(0.45f);
        viewport.invCameraMat.SetPos(0.2f, 0.25f, -1.5f);
        ClearFrame(GXColor{0, 0, 0, 255});
        FlatStrip();
        StripVertices(static_cast<const uint8_t*>(builder.staticVertexBuffers[0].GetReadBuffer()), 12,
                      static_cast<const uint8_t*>(builder.staticVertexBuffers[1].GetReadBuffer()), 12, GX_F32);
        auto& geometry = *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
        EXPECT_TRUE(geometry.WiiSkinRenderGPU(*model.renderables[0], viewport, Graphics::SKINPAL_PLAIN)) << what;
        ExpectFramesAgree(what);
        return ReferencePicture();
    }

    int level = 0;
    xMemPool pool;
};

TEST_F(xAnimDraw, APlayedPoseDrawsTheSamePixelsAsThePoseSetDirectly)
{
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    const Graphics::SkinBuilder& builder = *loaded.skinBuilders.at(0);
    Fixtures::RecordBlob& held = imported.Held(imported.OfType("ComboAnimBlob").uid);

    Graphics::Model& direct = loaded.NewModel();
    direct.CommitWorldTransformAttached();
    loaded.skeleton.InitWiiVBones(direct);
    ASSERT_TRUE(loaded.skeleton.Evaluate(direct, held.As<World::ComboAnimBlobAssetV2>(), 1.0f));

    Graphics::Model& played = loaded.NewModel();
    played.CommitWorldTransformAttached();
    loaded.skeleton.InitWiiVBones(played);
    xModelInstance model{};
    model.renderModel = &played;
    xAnimTable* table = xAnimTableNew("strip", 0, nullptr, nullptr);
    xAnimState* pose = xAnimTableNewState(table, "Pose", AnimState_EndStop, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    xAnimTableAddFileID(table, xAnimFileNew(held.data, "pose", 0, nullptr), pose->ID, 0, 0);
    ASSERT_NE(xAnimPoolAlloc(&pool, nullptr, table, &model), nullptr);
    // The player starts at time 0, so one step of 1 s brings it to the time at which the skeleton
    // evaluated the direct model.
    xModelUpdate(&model, 1.0f);
    xModelEval(&model);

    const std::vector<uint8_t> expected = Draw(direct, builder, "the pose set directly");
    const std::vector<uint8_t> drawn = Draw(played, builder, "the pose played through the table");
    int differing = 0, lit = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        // Counts channels rather than pixels. A byte of 100 against 101 passes, and 100 against
        // 102 counts once.
        differing += std::abs(int(drawn[i]) - int(expected[i])) > 1;
        // Looks at the first of each pixel's four bytes. Without lit pixels, two black pictures
        // would pass as equal.
        lit += i % 4 == 0 && drawn[i] != 0;
    }
    EXPECT_EQ(differing, 0) << "channels differing by more than 1";
    EXPECT_GT(lit, 0);

    // The bind pose covers other pixels: the comparison sees the pose.
    auto& geometry = *static_cast<Graphics::SkinGeometry*>(played.geoms[0]);
    Math::Matrix43* joints = geometry.skinMat;
    // Without joint matrices the strip is drawn in its bind pose. The pointer is kept and put back
    // after the draw, since the model still owns the array.
    geometry.skinMat = nullptr;
    const std::vector<uint8_t> rest = Draw(played, builder, "the bind pose");
    geometry.skinMat = joints;
    int moved = 0;
    for (size_t i = 0; i < drawn.size(); i += 4)
        moved += drawn[i] != rest[i];
    // Asks for a change in more than a tenth as many pixels as are lit: with 500 lit, at least 51.
    EXPECT_GT(moved, lit / 10) << "the pose moved the strip";
}

} // namespace
