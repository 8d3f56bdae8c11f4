// A skinned, animated glTF strip, imported and loaded into its builder, model
// and skeleton, posed by the skeleton and drawn through the graphics library
// twice: skinned on the main processor (the builder's build into build memory,
// the object's matrices in every slot, the whole list) and through its matrix
// palettes (the bind pose and a joint or virtual bone per vertex). The CPU
// reference gives the same pixels both ways, and GL agrees with it; the posed
// strip covers other pixels than the bind pose. Without a skeleton the object's
// matrices fill at most ten slots; a palette naming a matrix the geometry does
// not have is skipped. A model with two morph targets draws its base shape
// until an evaluation hands it the animation's weights, and then the shape both
// targets blend into.
#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Memory/StackAllocator.h"
#include "Platform/GX/GXState.h"
#include "Tests/Platform/GX/GXTestScene.h"
#include "Tests/fixtures/BuildHalves.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/SkinStripDraw.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using SkinDraw = Fixtures::SkinStripDraw;

TEST_F(SkinDraw, MainProcessorAndPalettesGiveTheSamePixels)
{
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    Graphics::SkinBuilder& builder = *loaded.skinBuilders.at(0);
    Graphics::Model& model = loaded.NewModel();
    model.CommitWorldTransformAttached();
    loaded.skeleton.InitWiiVBones(model);
    auto& geometry = *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
    ASSERT_GT(geometry.wiiVBoneCount, 0) << "the middle vertices blend two joints";
    const auto& anim = imported.Held(imported.OfType("ComboAnimBlob").uid).As<World::ComboAnimBlobAssetV2>();
    ASSERT_TRUE(loaded.skeleton.Evaluate(model, anim, 1.0f));
    ASSERT_EQ(geometry.skinMat, model.joints->data) << "the geometry skins with the model's joints";

    // Posed, the strip spans x 0 to 1.5 and y -0.5 to 1.5: the camera puts it
    // in the scene's square, off the pixel grid.
    Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
    viewport.invCameraMat.MakeScale(0.45f);
    viewport.invCameraMat.SetPos(0.2f, 0.25f, -1.5f);
    const Graphics::Renderable3D& renderable = *model.renderables[0];

    // Main processor: this frame's skinned output in build memory, drawn with
    // the object's matrices in every slot (no skin matrices on the geometry).
    Fixtures::BuildHalves memory(4096, 32);
    Graphics::g_renderBuildBuffer.Init(memory.vertices, 4096, memory.indices, 32);
    builder.Build(&geometry);
    const auto* out = static_cast<const uint8_t*>(geometry.vertexBuffers[builder.bufferMap[0]].handle);
    ASSERT_EQ(out, memory.vertices[0]);
    Math::Matrix43* joints = geometry.skinMat;
    geometry.skinMat = nullptr;
    FlatStrip();
    StripVertices(out, 16, out + 12, 16, GX_S8);
    ASSERT_TRUE(geometry.WiiSkinRenderGPU(renderable, viewport, Graphics::SKINPAL_PLAIN));
    ExpectFramesAgree("skinned on the main processor");
    const std::vector<uint8_t> cpu = ReferencePicture();

    // Palettes over the bind pose in the static streams.
    geometry.skinMat = joints;
    ClearFrame(GXColor{0, 0, 0, 255});
    const auto* bindPositions = static_cast<const uint8_t*>(builder.staticVertexBuffers[0].GetReadBuffer());
    const auto* bindNormals = static_cast<const uint8_t*>(builder.staticVertexBuffers[1].GetReadBuffer());
    FlatStrip();
    StripVertices(bindPositions, 12, bindNormals, 12, GX_F32);
    ASSERT_TRUE(geometry.WiiSkinRenderGPU(renderable, viewport, Graphics::SKINPAL_PLAIN));
    ExpectFramesAgree("skinned through the palettes");
    const std::vector<uint8_t> gpu = ReferencePicture();

    int differing = 0, lit = 0;
    for (size_t i = 0; i < cpu.size(); ++i)
    {
        differing += std::abs(int(cpu[i]) - int(gpu[i])) > 1;
        lit += i % 4 == 0 && cpu[i] != 0;
    }
    EXPECT_EQ(differing, 0) << "channels differing by more than 1 between the two paths";

    // At rest the strip covers other pixels.
    geometry.skinMat = nullptr;
    ClearFrame(GXColor{0, 0, 0, 255});
    FlatStrip();
    StripVertices(bindPositions, 12, bindNormals, 12, GX_F32);
    ASSERT_TRUE(geometry.WiiSkinRenderGPU(renderable, viewport, Graphics::SKINPAL_PLAIN));
    const std::vector<uint8_t> rest = ReferencePicture();
    int moved = 0;
    for (size_t i = 0; i < cpu.size(); i += 4)
        moved += cpu[i] != rest[i];
    EXPECT_GT(moved, lit / 10) << "the pose moved the strip";
    geometry.skinMat = joints;
}

class MorphDraw : public Fixtures::SkinStripDraw
{
protected:
    // The reference's picture of the model's strip as its builder skins it this
    // frame on the main processor, GL agreeing with it.
    std::vector<uint8_t> DrawBuilt(Fixtures::LoadedModel& loaded, Graphics::Model& model, const std::string& what)
    {
        Graphics::SkinBuilder& builder = *loaded.skinBuilders.at(0);
        auto& geometry = *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
        // The strip, at most x -0.5 to 2 and y -0.5 to 1, inside the scene's
        // square and off the pixel grid.
        Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
        viewport.invCameraMat.MakeScale(0.34f);
        viewport.invCameraMat.SetPos(0.22f, 0.25f, -1.5f);
        Fixtures::BuildHalves memory(4096, 32);
        Graphics::g_renderBuildBuffer.Init(memory.vertices, 4096, memory.indices, 32);
        builder.Build(&geometry);
        const auto* out = static_cast<const uint8_t*>(geometry.vertexBuffers[builder.bufferMap[0]].handle);
        // The skinned output is drawn with the object's matrices in every slot.
        Math::Matrix43* joints = geometry.skinMat;
        geometry.skinMat = nullptr;
        ClearFrame(GXColor{0, 0, 0, 255});
        FlatStrip();
        StripVertices(out, 16, out + 12, 16, GX_S8);
        EXPECT_TRUE(geometry.WiiSkinRenderGPU(*model.renderables[0], viewport, Graphics::SKINPAL_PLAIN)) << what;
        geometry.skinMat = joints;
        ExpectFramesAgree(what, 1, false);
        const std::vector<uint8_t> picture = ReferencePicture();
        Graphics::g_renderBuildBuffer.Clear();
        return picture;
    }
};

TEST_F(MorphDraw, AModelWithTwoMorphTargetsDrawsItsBaseShapeUntilAnEvaluationBlendsThem)
{
    Fixtures::TempDir dir;
    const auto morphedFile = dir.Write("morphed.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::MorphedStrip())));
    Fixtures::ImportedMesh morphed(morphedFile);
    Fixtures::ImportedMesh plain(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::ImportedMesh blended(
        dir.Write("blended.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::MorphedStrip(true)))));
    Fixtures::LoadedModel loaded(morphed), loadedPlain(plain), loadedBlended(blended);
    ASSERT_EQ(loaded.skeleton.GetMorphWeightTotal(), 2);
    Graphics::Model& model = loaded.NewModel();
    model.CommitWorldTransformAttached();
    const auto& geometry = *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
    ASSERT_NE(model.morphWeights, nullptr);
    ASSERT_EQ(geometry.morphWeights, nullptr) << "never animated";

    // Never animated: exactly the strip without targets, though the model's
    // own weights (0 and 1/2 until an evaluation) would pull its root edge.
    const std::vector<uint8_t> base = DrawBuilt(loaded, model, "the morphed strip, never animated");
    Graphics::Model& plainModel = loadedPlain.NewModel();
    plainModel.CommitWorldTransformAttached();
    EXPECT_EQ(base, DrawBuilt(loadedPlain, plainModel, "the strip without targets")) << "the base shape, exactly";

    // An animation at rest whose morph block holds both weights at full.
    Tools::ComboAnimSpec spec;
    for (const Tools::ImportedJoint& joint : Tools::ImportMeshFile(morphedFile).joints)
        spec.channels.push_back({{}, {}, {{joint.bindLocal[0][3], joint.bindLocal[1][3], joint.bindLocal[2][3]}}});
    spec.morphCount = 2;
    spec.morphIndices = {0, 1};
    spec.morphWeights = {{255, 255}, {255, 255}};
    Fixtures::RecordBlob anim(Tools::WriteComboAnim(spec));
    ASSERT_TRUE(loaded.skeleton.Evaluate(model, anim.As<World::ComboAnimBlobAssetV2>(), 0.0f));
    ASSERT_EQ(geometry.morphWeights, model.morphWeights->data) << "the evaluation hands the weights over";
    EXPECT_EQ(geometry.morphWeights[0], 1.0f);
    EXPECT_EQ(geometry.morphWeights[1], 1.0f);
    const std::vector<uint8_t> morphedPicture = DrawBuilt(loaded, model, "the morphed strip, both targets at full");
    Graphics::Model& blendedModel = loadedBlended.NewModel();
    blendedModel.CommitWorldTransformAttached();
    EXPECT_EQ(morphedPicture, DrawBuilt(loadedBlended, blendedModel, "the strip where both targets put it"))
        << "the blended shape, exactly";
    EXPECT_NE(morphedPicture, base);
}

TEST_F(SkinDraw, APaletteNamingAMatrixPastTheJointsAndVirtualBonesIsSkipped)
{
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    Graphics::Model& model = loaded.NewModel();
    model.CommitWorldTransformAttached();
    const auto& anim = imported.Held(imported.OfType("ComboAnimBlob").uid).As<World::ComboAnimBlobAssetV2>();
    ASSERT_TRUE(loaded.skeleton.Evaluate(model, anim, 0.5f));
    auto& geometry = *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
    Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
    // Without the skeleton's virtual bones the palette that loads one names a
    // matrix past the geometry's joints.
    ASSERT_EQ(geometry.wiiVBoneCount, 0);
    Fixtures::ReportCapture report;
    FlatStrip();
    EXPECT_TRUE(geometry.WiiSkinRenderGPU(*model.renderables[0], viewport, Graphics::SKINPAL_PLAIN));
    EXPECT_NE(report.text.find("is skipped"), std::string::npos) << report.text;
}

TEST_F(SkinDraw, WithoutASkeletonTheObjectFillsAtMostTenSlots)
{
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    Graphics::Model& model = loaded.NewModel();
    model.CommitWorldTransformAttached();
    auto& geometry = *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
    ASSERT_EQ(geometry.skinMat, nullptr);
    const Graphics::SkinBuilder& builder = *loaded.skinBuilders.at(0);
    Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
    constexpr float kUntouched = 99.0f;
    const struct
    {
        int joints;
        int slots;
    } kCases[] = {{2, 2}, {9, 9}, {12, 10}};
    for (const auto& c : kCases)
    {
        for (auto& row : GX::State().posMtx)
            row[0] = kUntouched;
        geometry.jointCount = c.joints;
        FlatStrip();
        StripVertices(static_cast<const uint8_t*>(builder.staticVertexBuffers[0].GetReadBuffer()), 12,
                      static_cast<const uint8_t*>(builder.staticVertexBuffers[1].GetReadBuffer()), 12, GX_F32);
        ASSERT_TRUE(geometry.WiiSkinRenderGPU(*model.renderables[0], viewport, Graphics::SKINPAL_PLAIN));
        int loadedSlots = 0;
        for (int k = 0; k < 10; ++k)
            loadedSlots += GX::State().posMtx[3 * k][0] != kUntouched;
        EXPECT_EQ(loadedSlots, c.slots) << c.joints << " joints";
        // The texture matrix of an eleventh slot would start at row 60.
        EXPECT_EQ(GX::State().posMtx[60][0], kUntouched) << c.joints << " joints";
    }
}

} // namespace
