// A material, effect, render mode and generic shader over a texture, all made
// as the readers make them from what the tools write, drawn through the render
// loop on GL and on the CPU reference; and the graphics programs of the
// materials made when they load, not when they draw.
#include "Engine/Graphics/MaterialDepot.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Graphics/StateOpTable.h"
#include "Engine/Memory/StackAllocator.h"
#include "Tests/Platform/GX/GXTestScene.h"
#include "Tests/fixtures/RenderLoopDraw.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/ShadingObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace Graphics;

// Texels of four quadrants, one colour each.
const GXColor kQuadrants[4] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {30, 60, 210, 255}, {230, 220, 20, 255}};

GXColor QuadrantTexel(int x, int y)
{
    return kQuadrants[(y / 4) * 2 + x / 4];
}

// A textured material over a generic shader, its render mode turning culling
// off, drawn on a quad in front of the camera.
struct TexturedQuadMaterial
{
    TexturedQuadMaterial(uint32_t flags, const std::vector<uint8_t>& textureFile, uint8_t materialFlags = 0,
                         const World::Wii_MaterialSettings& renderable = Tools::NoMaterialSettings())
        : file(textureFile), quad(GXColor{128, 128, 128, 255}, 2.0f),
          shader(WIISHADER_USES_PIPE | flags, World::Wii_ShaderStateOp::MATSOURCE_3D, Diffuse(), quad.geometryOp,
                 renderable, 1, materialFlags),
          effect(&shader.shader, 1, false, &mode),
          params(&texture)
    {
        texture.SetImageFromFileInMemory(file.data(), file.size(), "quadrants.tex");
        noCull[0].id = RS_CULL;
        noCull[0].priority = 1;
        noCull[0].value = GX_CULL_NONE;
        mode.Create(SPACE_LAYER_OPAQUE, 0, noCull, 1);
        for (int level = 0; level < Effect::EXPOSURE_COUNT; ++level)
        {
            effect.refs[0].paramIndices[level] = index;
            effect.refs[0].paramOffsets[level] = params.offsets;
            effect.refs[0].paramCount[level] = 1;
        }
        material.effect = &effect.effect;
        material.paramData = params.Data();
        geometry = std::make_unique<Fixtures::ShadedGeometry>(material, 3.0f);
        quad.Bind(*geometry);
    }

    static World::Wii_MaterialSettings Diffuse()
    {
        World::Wii_MaterialSettings s = Tools::NoMaterialSettings();
        s.diffuseMapParamIndex = 0;
        return s;
    }

    void Attach()
    {
        effect.effect.RenderAttach();
        material.RenderAttach();
    }

    std::vector<uint8_t> file; // read in place by the texture
    Fixtures::TestQuad quad;
    World::StateDelta noCull[1] = {};
    RenderMode mode;
    Fixtures::TestGenericShader shader;
    Fixtures::TestEffect effect;
    Texture texture;
    Fixtures::SamplerParams params;
    uint8_t index[1] = {0};
    Material material;
    std::unique_ptr<Fixtures::ShadedGeometry> geometry;
};

class GenericShaderDraw : public Fixtures::RenderLoopDraw
{
};

TEST_F(GenericShaderDraw, ATexturedMaterialDrawsAsTheReferenceDoes)
{
    TexturedQuadMaterial textured(WIISHADER_DIFFUSE | WIISHADER_VERTEX_COLOR,
                                  Fixtures::TextureFileOf(8, 8, QuadrantTexel));
    ASSERT_TRUE(textured.shader.mode);
    textured.Attach();
    scene->AddView(target);
    Place(*textured.geometry);
    scene->scene.AttachAll();
    Frame();
    ExpectFramesAgree("a textured quad through the generic shader");

    // The vertex colour (128) doubled: each quadrant shows its texel's colour.
    std::vector<int> seen;
    for (const auto& at : {std::array{24, 24}, std::array{40, 24}, std::array{24, 40}, std::array{40, 40}})
    {
        uint8_t gl[4], ref[4];
        ReadPixel(at[0], at[1], gl, ref);
        int match = -1;
        for (int q = 0; q < 4; ++q)
        {
            const GXColor& c = kQuadrants[q];
            if (std::abs(ref[0] - c.r) <= 2 && std::abs(ref[1] - c.g) <= 2 && std::abs(ref[2] - c.b) <= 2)
                match = q;
        }
        EXPECT_GE(match, 0) << "pixel " << at[0] << "," << at[1] << ": " << int(ref[0]) << " " << int(ref[1]) << " "
                            << int(ref[2]);
        seen.push_back(match);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3})) << "every quadrant of the texture is on the screen";
    uint8_t gl[4], ref[4];
    ReadPixel(2, 2, gl, ref);
    EXPECT_EQ(ref[0] + ref[1] + ref[2], 0) << "nothing drawn outside the quad";
}

TEST_F(GenericShaderDraw, TheMaterialsProgramsAreMadeWhenTheyLoadNotWhenTheyDraw)
{
    // A set-up no other test draws (fog and the unit look-up), in a fogged
    // viewport and a 6-bit one: programs of their own.
    TexturedQuadMaterial textured(WIISHADER_DIFFUSE | WIISHADER_VERTEX_COLOR | WIISHADER_UNIT_LOOKUP,
                                  Fixtures::TextureFileOf(8, 8, QuadrantTexel), World::Wii_MaterialStateOp::kFlagFog);
    scene->AddView(target);
    scene->viewports[0]->SetFogStartEnd(2, 40, Viewport::FOGMODE_Exponential);
    scene->AddView(target, Viewport::VIEWPORT_3D, 1, 1);
    scene->viewports[1]->wiiRGBA6 = true;
    Place(*textured.geometry);
    scene->scene.AttachAll();
    Scene* sceneList[] = {&scene->scene};
    Util::PoolArray<Scene*> scenes(sceneList, 1);
    scenes.PushBack(&scene->scene);

    Fixtures::ReportCapture reports;
    textured.Attach(); // the material loads
    const int before = GX::HostProgramsMade();
    depot->Refresh(scenes);
    const int afterLoad = GX::HostProgramsMade();
    EXPECT_GE(afterLoad - before, 2) << "one for each kind of viewport at least";
    EXPECT_EQ(depot->programsMade, afterLoad - before);
    for (int frame = 0; frame < 2; ++frame)
        Frame();
    EXPECT_EQ(GX::HostProgramsMade(), afterLoad) << "the frames make none";
    EXPECT_EQ(reports.text.find("while drawing"), std::string::npos) << reports.text;
}

TEST_F(GenericShaderDraw, AProgramMadeWhileDrawingIsReported)
{
    // The renderable binds a diffuse texture of another kind than its
    // material's: a recipe the material's preparation could not foresee.
    World::Wii_MaterialSettings rendDiffuse = Tools::NoMaterialSettings();
    rendDiffuse.diffuseMapParamIndex = 0;
    TexturedQuadMaterial textured(WIISHADER_DIFFUSE | WIISHADER_VERTEX_LIT | WIISHADER_LIGHT_KIT,
                                  Fixtures::TextureFileOf(8, 8, QuadrantTexel), 0, rendDiffuse);
    const std::vector<uint8_t> otherFile = Fixtures::TextureFileOf(8, 8, QuadrantTexel, 3);
    Texture other;
    ASSERT_TRUE(other.SetImageFromFileInMemory(otherFile.data(), otherFile.size()));
    Fixtures::SamplerParams otherParams(&other);
    scene->AddView(target);
    Place(*textured.geometry);
    placed.back()->rend.paramData = otherParams.Data();
    scene->scene.AttachAll();
    textured.Attach();
    Fixtures::ReportCapture reports;
    Frame();
    EXPECT_NE(reports.text.find("made 1 graphics program while drawing"), std::string::npos) << reports.text;
    reports.text.clear();
    Frame();
    EXPECT_EQ(reports.text.find("while drawing"), std::string::npos) << "once made, the program is kept";
}

} // namespace
