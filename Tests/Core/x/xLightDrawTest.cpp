// A light made from its record lights a surface: a quad facing the camera, its
// material lit by point and spot lights only, drawn through the render loop on
// GL and on the CPU reference with a temporary light from a light record in
// front of it.
#include "Core/x/xLight.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderLoopDraw.h"
#include "Tests/fixtures/ShadingObjects.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Graphics;
using json = nlohmann::json;

// A square of half side 2 in the z = 0 plane, every normal towards -z (the
// camera), positions and normals indexed.
struct LitQuad
{
    static constexpr int kStride = 24;

    LitQuad()
    {
        const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
        for (const auto& c : corners)
        {
            uint8_t v[kStride];
            const float values[6] = {c[0], c[1], 0.0f, 0.0f, 0.0f, -1.0f};
            for (int k = 0; k < 6; ++k)
                Endian::StoreBig(v + 4 * k, values[k]);
            vertices.insert(vertices.end(), v, v + kStride);
        }
        geometryOp = Tools::EmptyGeometryOp();
        geometryOp.pos = Tools::Channel(GX_F32, GX_POS_XYZ, 0, GX_INDEX16, 0, 0, kStride);
        geometryOp.norm = Tools::Channel(GX_F32, GX_NRM_XYZ, 0, GX_INDEX16, 0, 12, kStride);
        list.resize(128);
        GXBeginDisplayList(list.data(), uint32_t(list.size()));
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (uint16_t k = 0; k < 4; ++k)
        {
            GXPosition1x16(k);
            GXNormal1x16(k);
        }
        GXEnd();
        list.resize(GXEndDisplayList());
        buffer.handle = vertices.data();
        buffer.size = int(vertices.size());
    }

    void Bind(Geometry& geometry) const
    {
        geometry.vertexBuffers = const_cast<VertexBuffer*>(&buffer);
        geometry.vertexBufferCount = 1;
        geometry.indexLods[0].indexBuffer.handle.displayList = const_cast<uint8_t*>(list.data());
        geometry.indexLods[0].indexBuffer.handle.headerAndSize = uint32_t(list.size()) << 12;
    }

    std::vector<uint8_t> vertices, list;
    VertexBuffer buffer;
    World::Wii_GeometryStateOp geometryOp;
};

// A light record of a point light of colour `rgb`, radius 10, mask 1, at `pos`.
json PointLightRecord(const Math::Vector& rgb, const Math::Vector& pos)
{
    return {{"InitiallyOn", true},
            {"PointSpotAsset",
             {{"lightType", 0},
              {"lightMask", 1},
              {"color", {{"r", rgb.x()}, {"g", rgb.y()}, {"b", rgb.z()}}},
              {"intensity", 1.0},
              {"pos", {{"x", pos.x()}, {"y", pos.y()}, {"z", pos.z()}}},
              {"radius", 10.0}}}};
}

class xLightDraw : public Fixtures::OlderEngineDraw
{
protected:
    void SetUp() override
    {
        OlderEngineDraw::SetUp();
        if (HasFatalFailure())
            return;
        noCull[0].id = RS_CULL;
        noCull[0].priority = 1;
        noCull[0].value = GX_CULL_NONE;
        mode.Create(SPACE_LAYER_OPAQUE, 0, noCull, 1);
        material.effect = &effect.effect;
        geometry = std::make_unique<Fixtures::ShadedGeometry>(material, 3.0f);
        quad.Bind(*geometry);
        effect.effect.RenderAttach();
        material.RenderAttach();
        scene->AddView(target);
        Place(*geometry).lightState.lightMask = 1;
        scene->scene.AttachAll();
    }
    void TearDown() override
    {
        xLightSceneExit();
        OlderEngineDraw::TearDown();
    }

    void Frame()
    {
        ClearFrame(GXColor{0, 0, 0, 255});
        OlderEngineDraw::Frame();
    }

    // The reference's pixel, after checking that GL drew it alike.
    static std::array<int, 3> Pixel(int x, int y)
    {
        uint8_t gl[4], ref[4];
        ReadPixel(x, y, gl, ref);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(gl[c] - ref[c]), 1) << "channel " << c << " at " << x << "," << y;
        return {ref[0], ref[1], ref[2]};
    }

    LitQuad quad;
    Fixtures::TestGenericShader shader{WIISHADER_USES_PIPE | WIISHADER_POINT_SPOT,
                                       World::Wii_ShaderStateOp::MATSOURCE_3D, Tools::NoMaterialSettings(),
                                       quad.geometryOp};
    World::StateDelta noCull[1] = {};
    RenderMode mode;
    Fixtures::TestEffect effect{&shader.shader, 1, false, &mode};
    Material material;
    std::unique_ptr<Fixtures::ShadedGeometry> geometry;
};

TEST_F(xLightDraw, ALightFromItsRecordLightsTheSurfaceInItsColour)
{
    xLightSceneSetup(0);
    Fixtures::RecordBlob record("light", PointLightRecord(Math::Vector(0.4f, 0.2f, 0.1f), Math::Vector(0, 0, 1)));
    ASSERT_TRUE(record.Fix("light"));
    xLightData* light = xLightCreateTempInternal(&record.As<Sext::LightAsset>(), nullptr);
    ASSERT_NE(light, nullptr);

    Frame();
    EXPECT_EQ(placed[0]->rend.lightState.pointSpotCount, 1) << "the quad takes the light";
    ExpectFramesAgree("a quad lit by a light from its record", 1, false);
    const int c = GXTest::kSize / 2;
    const std::array<int, 3> centre = Pixel(c, c);
    EXPECT_GT(centre[0], 60) << "the light reaches the surface";
    // The light's hue: red twice green, green twice blue.
    EXPECT_NEAR(centre[0], 2 * centre[1], 3);
    EXPECT_NEAR(centre[1], 2 * centre[2], 3);
    // Farther from the light, and at a slant, the surface is darker.
    const std::array<int, 3> side = Pixel(c / 4, c);
    EXPECT_LT(side[0], centre[0]);

    // Switched off, the surface goes dark.
    xLightOn(light, false, 0.0f);
    Frame();
    ExpectFramesAgree("the light switched off", 1, false);
    EXPECT_EQ(Pixel(c, c), (std::array<int, 3>{0, 0, 0}));

    // On again: its colour as before.
    xLightOn(light, true, 0.0f);
    Frame();
    EXPECT_EQ(Pixel(c, c), centre);
}

} // namespace
