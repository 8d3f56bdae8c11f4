// A skinned, animated glTF strip, imported and loaded, drawn through the
// graphics library twice: skinned on the main processor (build memory, the
// object's matrices in every slot, the whole list) and through its matrix
// palettes (the bind pose and a joint or virtual bone per vertex). The CPU
// reference gives the same pixels both ways, and GL agrees with it; the posed
// strip covers other pixels than the bind pose.
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/SkinDeform.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Tests/Platform/GX/GXTestScene.h"
#include "Tests/fixtures/BuildHalves.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SkinDraw : public GXTest::PipeTest
{
protected:
    void SetUp() override
    {
        PipeTest::SetUp();
        Memory::CreateThreadStack(256 * 1024, 0);
    }
    void TearDown() override { Memory::DestroyThreadStack(); }

    // Unlit: every pixel of the strip takes the channel's material colour.
    static void FlatStrip()
    {
        GXTest::PipeTest::OrthoScene();
        GXSetNumTexGens(0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetChanMatColor(GX_COLOR0A0, GXColor{200, 120, 40, 255});
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    }

    // Positions and normals from the given arrays, by the list's indices, each
    // vertex opening with its position-matrix byte.
    static void StripVertices(const uint8_t* positions, uint8_t positionStride, const uint8_t* normals,
                              uint8_t normalStride, GXCompType normalType)
    {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
        GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
        GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, normalType, normalType == GX_S8 ? 6 : 0);
        GXSetArray(GX_VA_POS, positions, positionStride);
        GXSetArray(GX_VA_NRM, normals, normalStride);
    }

    static std::vector<uint8_t> ReferencePicture()
    {
        std::vector<uint8_t> picture(size_t(GXTest::kSize) * GXTest::kSize * 4);
        GX::HostReference()->ReadEfb(0, 0, GXTest::kSize, GXTest::kSize, picture.data(), nullptr);
        return picture;
    }
};

TEST_F(SkinDraw, MainProcessorAndPalettesGiveTheSamePixels)
{
    Fixtures::TempDir dir;
    Fixtures::ImportedMesh imported(dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    auto& geometry = imported.Record<World::SkinGeometryAsset>("SkinGeometry");
    Fixtures::RecordBlob& skeletonHeld = imported.Held(imported.OfType("SkeletonBlob").uid);
    uint8_t userScale[1] = {};
    Graphics::Skeleton skeleton;
    std::string error;
    ASSERT_TRUE(skeleton.CreateFromBlob(skeletonHeld.As<World::SkeletonBlobAsset>(), skeletonHeld.stored.size(),
                                        userScale, &error))
        << error;
    const auto& anim = imported.Held(imported.OfType("ComboAnimBlob").uid).As<World::ComboAnimBlobAssetV2>();
    Math::Matrix43 joints[3], groups[1]; // the scene's root node, the root joint, the tip
    ASSERT_TRUE(skeleton.Evaluate(groups, joints, nullptr, anim, 1.0f, false, userScale));
    skeleton.ApplyInverseBind(joints);

    // Posed, the strip spans x 0 to 1.5 and y -0.5 to 1.5: the view puts it in
    // the scene's square, off the pixel grid.
    Graphics::SkinPaletteView view;
    view.object = Math::_matIdentity;
    view.view.MakeScale(0.45f);
    view.view.SetPos(0.2f, 0.25f, -1.5f);
    view.recipScale = Math::Vector4(1, 1, 1, 1);
    const World::SkinCluster& cluster = skeleton.skins[0];
    const uint64_t listUid = geometry.lods.Get()[0].indexBufferID.Get();
    Graphics::SkinPaletteSet set;
    set.palettes = geometry.wiiPaletteList.Get();
    set.paletteCount = geometry.wiiPaletteCount.get();
    set.list = imported.Raw(listUid);
    set.listSize = static_cast<uint32_t>(imported.RawSize(listUid));
    set.jointCount = geometry.jointCount.get();
    set.vbones = cluster.wiiVBoneList.Get();
    set.vboneCount = cluster.wiiVBoneCount.get();
    ASSERT_GT(set.vboneCount, 0) << "the middle vertices blend two joints";

    // Main processor: the skinned output in build memory, the view in every slot.
    const World::VertexStream& input = geometry.streams.Get()[geometry.dynStreamMap[0].get()];
    Graphics::SkinBuildSource source;
    source.dynConfig = geometry.dynConfig.get();
    source.vertexCount = geometry.vertexCount.get();
    source.input = {geometry.influenceSections.Get(), geometry.influenceSectionCount.get(),
                    imported.Raw(input.vertexBufferID.Get())};
    source.posInputSize = static_cast<int>(imported.RawSize(input.vertexBufferID.Get()));
    Fixtures::BuildHalves memory(4096, 32);
    Graphics::VertexBuffer skinned;
    ASSERT_TRUE(Graphics::SkinBuild(memory.buffer, source, joints, nullptr, skinned));
    const auto* out = static_cast<const uint8_t*>(skinned.handle);
    FlatStrip();
    StripVertices(out, 16, out + 12, 16, GX_S8);
    ASSERT_TRUE(Graphics::SkinDrawPalettes(view, nullptr, set));
    ExpectFramesAgree("skinned on the main processor");
    const std::vector<uint8_t> cpu = ReferencePicture();

    // Palettes over the bind pose.
    ClearFrame(GXColor{0, 0, 0, 255});
    const uint8_t* bindPositions = imported.Raw(geometry.streams.Get()[geometry.staticStreamMap.Get()[0].get()].vertexBufferID.Get());
    const uint8_t* bindNormals = imported.Raw(geometry.streams.Get()[geometry.staticStreamMap.Get()[1].get()].vertexBufferID.Get());
    FlatStrip();
    StripVertices(bindPositions, 12, bindNormals, 12, GX_F32);
    ASSERT_TRUE(Graphics::SkinDrawPalettes(view, joints, set));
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
    ClearFrame(GXColor{0, 0, 0, 255});
    FlatStrip();
    StripVertices(bindPositions, 12, bindNormals, 12, GX_F32);
    ASSERT_TRUE(Graphics::SkinDrawPalettes(view, nullptr, set));
    const std::vector<uint8_t> rest = ReferencePicture();
    int moved = 0;
    for (size_t i = 0; i < cpu.size(); i += 4)
        moved += cpu[i] != rest[i];
    EXPECT_GT(moved, lit / 10) << "the pose moved the strip";
}

} // namespace
