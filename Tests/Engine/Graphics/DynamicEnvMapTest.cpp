// The dynamic environment map: the sphere normals of the disc, the two slots
// cube textures register in, and the sphere map drawn from a cube of six
// coloured faces for a camera, on GL and on the CPU reference.
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Texture.h"
#include "Engine/Graphics/Viewport.h"
#include "Tests/Platform/GX/GXTestScene.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/ShadingObjects.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Graphics::Texture;
using Graphics::WiiDynamicEnvMap;

TEST(DynamicEnvMap, TheDiscsPointsGiveSphereNormalsWithinRadius099)
{
    const float rim = std::sqrt(1.0f - 0.99f * 0.99f); // 0.14107
    const struct
    {
        float x, y;
        float nx, ny, nz;
    } cases[] = {
        {0, 0, 0, 0, 1},
        {1, 0, 0.99f, 0, rim},
        {0, -2, 0, -0.99f, rim},
        {0.3f, 0.4f, 0.3f, 0.4f, std::sqrt(0.75f)},
        {3, 4, 0.594f, 0.792f, rim},
    };
    for (const auto& c : cases)
    {
        float nx, ny, nz;
        Graphics::SphereMapPosToNormal(nx, ny, nz, c.x, c.y);
        EXPECT_NEAR(nx, c.nx, 1e-5f) << c.x << ", " << c.y;
        EXPECT_NEAR(ny, c.ny, 1e-5f) << c.x << ", " << c.y;
        EXPECT_NEAR(nz, c.nz, 1e-5f) << c.x << ", " << c.y;
    }
    EXPECT_NEAR(rim, 0.14107f, 1e-5f);
}

// A cube texture file: six 8 x 8 faces of one colour each, and the map.
const GXColor kFaces[Texture::kCubeFaces] = {{230, 30, 30, 255},  {30, 200, 40, 255},  {40, 60, 220, 255},
                                             {240, 220, 30, 255}, {220, 40, 220, 255}, {30, 210, 220, 255}};

std::vector<uint8_t> CubeFile()
{
    Tools::TextureFileSpec spec;
    for (int f = 0; f < Texture::kCubeFaces; ++f)
    {
        Tools::TextureImageSpec image;
        Tools::RgbaImage level;
        level.width = level.height = 8;
        for (int i = 0; i < 64; ++i)
            level.pixels.insert(level.pixels.end(), {kFaces[f].r, kFaces[f].g, kFaces[f].b, kFaces[f].a});
        image.levels.push_back(level);
        image.minFilter = image.magFilter = GX_NEAR;
        image.wrapS = image.wrapT = GX_CLAMP;
        spec.images.push_back(image);
    }
    return Tools::WriteTextureFile(spec);
}

TEST(DynamicEnvMap, TwoSlotsAThirdCubeIsIgnoredUntilOneIsFreed)
{
    const std::vector<uint8_t> file = CubeFile();
    Texture cubes[3];
    for (Texture& t : cubes)
        ASSERT_TRUE(t.SetImageFromFileInMemory(file.data(), file.size(), "cube.tex"));
    EXPECT_EQ(WiiDynamicEnvMap::texList[0], &cubes[0]);
    EXPECT_EQ(WiiDynamicEnvMap::texList[1], &cubes[1]);
    // The registered maps draw into the slots' areas, 256 x 256 RGB565; the
    // third's map object stays as it was made.
    const void* slotImage[2] = {cubes[0].tex[6].image, cubes[1].tex[6].image};
    EXPECT_NE(slotImage[0], slotImage[1]);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(GXGetTexObjWidth(&cubes[i].tex[6]), WiiDynamicEnvMap::kMapSize);
        EXPECT_EQ(GXGetTexObjFmt(&cubes[i].tex[6]), GX_TF_RGB565);
    }
    EXPECT_EQ(cubes[2].tex[6].image, nullptr);

    cubes[0].Destroy();
    EXPECT_EQ(WiiDynamicEnvMap::texList[0], nullptr) << "unregistering frees the slot";
    WiiDynamicEnvMap::Register(&cubes[2]);
    EXPECT_EQ(WiiDynamicEnvMap::texList[0], &cubes[2]);
    EXPECT_EQ(cubes[2].tex[6].image, slotImage[0]);
    cubes[1].Destroy();
    cubes[2].Destroy();
}

TEST(DynamicEnvMap, AGridThatCannotBeRecordedIsReportedAndNoMapIsDrawn)
{
    Fixtures::ReportCapture reports;
    WiiDynamicEnvMap::Init(0);
    EXPECT_EQ(WiiDynamicEnvMap::displayList, nullptr);
    EXPECT_NE(reports.text.find("Error allocating display list (0, 0)"), std::string::npos) << reports.text;

    // The program goes on; a registered cube keeps its faces and its map
    // object is left as it was.
    const std::vector<uint8_t> file = CubeFile();
    Texture cube;
    ASSERT_TRUE(cube.SetImageFromFileInMemory(file.data(), file.size(), "cube.tex"));
    Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
    WiiDynamicEnvMap::Update(&viewport);
    WiiDynamicEnvMap::Update(&viewport);
    const size_t said = reports.text.find("the environment maps are not drawn");
    EXPECT_NE(said, std::string::npos) << reports.text;
    EXPECT_EQ(reports.text.find("the environment maps are not drawn", said + 1), std::string::npos) << "said once";
    cube.Destroy();
}

// The map drawn for a camera, shown over the test square.
class DynamicEnvMapPicture : public GXTest::PipeTest
{
protected:
    void SetUp() override
    {
        PipeTest::SetUp();
        if (HasFatalFailure())
            return;
        Graphics::RenderState::Startup();
        WiiDynamicEnvMap::Init(30);
        ASSERT_NE(WiiDynamicEnvMap::displayList, nullptr);
        file = CubeFile();
        ASSERT_TRUE(cube.SetImageFromFileInMemory(file.data(), file.size(), "cube.tex"));
        ASSERT_EQ(WiiDynamicEnvMap::texList[0], &cube);
    }
    void TearDown() override
    {
        cube.Destroy();
        WiiDynamicEnvMap::Shutdown();
        PipeTest::TearDown();
    }

    // Updates the map for a camera turned `degrees` about y, then draws it
    // over the square (the map's top row at the square's top).
    void DrawMap(float degrees)
    {
        Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
        const float a = degrees * std::numbers::pi_v<float> / 180.0f;
        viewport.cameraMat = Math::_matIdentity;
        viewport.cameraMat.v[0].data[0] = std::cos(a);
        viewport.cameraMat.v[0].data[2] = std::sin(a);
        viewport.cameraMat.v[2].data[0] = -std::sin(a);
        viewport.cameraMat.v[2].data[2] = std::cos(a);
        WiiDynamicEnvMap::Update(&viewport);

        OrthoScene();
        GXSetZMode(false, GX_ALWAYS, false);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
        GXLoadTexObj(&cube.tex[6], GX_TEXMAP0);
        GXSetNumChans(0);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
        GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& c : corners)
        {
            GXPosition3f32(c[0], c[1], 0.0f);
            GXTexCoord2f32(c[0], 1.0f - c[1]);
        }
        GXEnd();
        ExpectFramesAgree("the sphere map", 6);
    }

    // The face whose colour the map shows at (x, y) of the square (0..1, y
    // up): the nearest face colour, -1 when none is within 48 per channel
    // (the faces' weights dim them towards the disc's rim).
    static int FaceAt(float x, float y)
    {
        uint8_t rgba[4];
        const int px = int(x * (GXTest::kSize - 1)), py = GXTest::kSize - 1 - int(y * (GXTest::kSize - 1));
        GX::HostGL()->ReadEfb(px, py, 1, 1, rgba, nullptr);
        int best = -1, bestDiff = 48;
        for (int f = 0; f < Texture::kCubeFaces; ++f)
        {
            const int diff = std::max({std::abs(rgba[0] - kFaces[f].r), std::abs(rgba[1] - kFaces[f].g),
                                       std::abs(rgba[2] - kFaces[f].b)});
            if (diff <= bestDiff)
            {
                best = f;
                bestDiff = diff;
            }
        }
        return best;
    }

    std::vector<uint8_t> file;
    Texture cube;
};

TEST_F(DynamicEnvMapPicture, TheQuadrantsShowTheFacesAroundTheCameraAndTurnWithIt)
{
    // Looking along +z: the middle shows face 4, the right and left parts
    // faces 0 and 1, the top and bottom faces 3 and 2. A quarter turn about y
    // brings face 0 to the middle and face 4 to the left, the far face 5 to
    // the right; the faces above and below stay.
    const struct
    {
        const char* where;
        float x, y;
        int straight, turned;
    } points[] = {{"middle", 0.5f, 0.5f, 4, 0},   {"right", 0.95f, 0.5f, 0, 5}, {"left", 0.05f, 0.5f, 1, 4},
                  {"top", 0.5f, 0.95f, 3, 3},     {"bottom", 0.5f, 0.05f, 2, 2}};
    DrawMap(0.0f);
    for (const auto& p : points)
        EXPECT_EQ(FaceAt(p.x, p.y), p.straight) << p.where << ", looking along +z";
    ClearFrame(GXColor{90, 90, 90, 255}); // the map's square starts black whatever the frame held
    DrawMap(90.0f);
    for (const auto& p : points)
        EXPECT_EQ(FaceAt(p.x, p.y), p.turned) << p.where << ", turned a quarter";
}

} // namespace
