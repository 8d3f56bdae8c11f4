// The generic shader and its state ops: a shader off the pipe draws nothing,
// material and geometry settings once per run, environment textures by file
// type, light kits loaded once per run, alpha draws, the vertex description's
// matrix indices, the per-draw cache fields, tables refused, render modes.
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/StateOpTable.h"
#include "Platform/GX/GXState.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tests/fixtures/ShadingObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Graphics;
using Fixtures::RecordingBackend;

// Builds shaders from settings and flags through the fixtures, draws short lists of renderables
// with them and compares the resulting pipe state with hand-worked values. A typical test makes a
// quad and a shader, joins them in a Drawn, adds renderables and calls Draw, while a
// RecordingBackend keeps the pipe as it stood at each draw. Other tests skip the drawing and work
// directly on the pipe state, an op table or a render mode. The GX state, the render state and
// wiiPipeState are shared by the whole process, so SetUp puts them back before each test, and some
// tests call it again between their cases.
class GenericShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GX::ResetState();
        RenderState::Startup();
        StateOpTable::wiiPipeState.Init();
        viewport.Create();
    }

    // A material of `shader` through a one-pass effect, drawing `quad`.
    struct Drawn
    {
        // The effect takes a pointer to the shader, and the bound geometry reads the quad's own
        // vertices, so both must outlive this object; the tests declare them first. The material
        // gets its effect before the geometry is made from it.
        Drawn(Fixtures::TestGenericShader& s, const Fixtures::TestQuad& quad) : effect(&s.shader)
        {
            material.effect = &effect.effect;
            geometry = std::make_unique<Fixtures::ShadedGeometry>(material);
            quad.Bind(*geometry);
        }
        // A renderable of the material's geometry (or of `other`).
        Renderable3D& Add(Geometry* other = nullptr)
        {
            // Each renderable lives in its own heap block, so the pointers in `list` and the
            // reference returned here stay good when `placed` grows.
            placed.push_back(std::make_unique<Fixtures::PlacedRenderable>(other ? *other : *geometry,
                                                                          Math::Vector(0, 0, 5)));
            list.push_back(&placed.back()->rend);
            return placed.back()->rend;
        }
        // One call is one run: BeginRender and EndRender enclose a single Render over the whole
        // list. Tests of what happens once per run rely on this, and call Draw twice when they
        // need a second run.
        void Draw(Viewport& viewport)
        {
            // The shader is fetched from the effect rather than from the test's own object, so the
            // draw takes the path of a real pass.
            Shader* shader = effect.effect.GetShaderObject(0);
            shader->BeginRender();
            shader->Render(&effect.effect, 0, list.data(), int(list.size()), &viewport);
            shader->EndRender();
        }

        // Members are destroyed from the last to the first, so the renderables go before the
        // geometry they were made from, and the geometry before its material and effect. Keep this
        // order when adding members.
        Fixtures::TestEffect effect;
        Material material;
        std::unique_ptr<Fixtures::ShadedGeometry> geometry;
        std::vector<std::unique_ptr<Fixtures::PlacedRenderable>> placed;
        // What Draw hands to the shader. It is apart from `placed` so that a test can shorten a
        // run without destroying a renderable.
        std::vector<Renderable*> list;
    };

    // One parameter per level, at offset 0.
    void OneParamPerLevel(Effect::ShaderRef& ref)
    {
        // Every exposure level gets the same arrays, so the parameter is found whichever level a
        // draw picks. The arrays belong to the fixture and so outlive the effect that points at
        // them.
        for (int level = 0; level < Effect::EXPOSURE_COUNT; ++level)
        {
            ref.paramIndices[level] = paramIndices;
            ref.paramOffsets[level] = paramOffsets;
            ref.paramCount[level] = 1;
        }
    }

    Viewport viewport{Viewport::VIEWPORT_3D};
    uint8_t paramIndices[1] = {0};
    uint16_t paramOffsets[1] = {0};
};

// Makes settings with a single input present: it starts from settings that name no parameter and
// points the chosen member at parameter 0, the one OneParamPerLevel supplies.
World::Wii_MaterialSettings SettingsWith(be<uint8_t> World::Wii_MaterialSettings::*input)
{
    World::Wii_MaterialSettings s = Tools::NoMaterialSettings();
    (s.*input) = 0;
    return s;
}

TEST_F(GenericShaderTest, WithoutThePipeFlagAShaderDrawsNothingAndChangesNoState)
{
    const Fixtures::TestQuad quad(GXColor{255, 255, 255, 255});
    for (bool usesPipe : {false, true})
    {
        SCOPED_TRACE(usesPipe ? "with the flag" : "without");
        // The second case must not start from what the first left behind, or the comparison of
        // states would depend on the order of the cases.
        SetUp();
        Fixtures::TestGenericShader s((usesPipe ? uint32_t(WIISHADER_USES_PIPE) : 0u) | WIISHADER_VERTEX_COLOR,
                                      World::Wii_ShaderStateOp::MATSOURCE_3D, Tools::NoMaterialSettings(),
                                      quad.geometryOp);
        ASSERT_TRUE(s.mode);
        Drawn drawn(s, quad);
        drawn.Add();
        RecordingBackend recorder;
        // A full copy, taken once the shader, geometry and renderable are ready, so that a
        // difference afterwards can only come from Draw.
        const GX::Pipe before = GX::State();
        drawn.Draw(viewport);
        const bool unchanged = std::memcmp(&before, &GX::State(), sizeof before) == 0;
        // Checked in both directions: the case with the flag must change the state, which shows
        // that the comparison can see a change at all.
        EXPECT_EQ(unchanged, !usesPipe);
        EXPECT_EQ(recorder.draws.size(), usesPipe ? 1u : 0u);
        EXPECT_EQ(RenderState::GetPendingCount(), 0);
        EXPECT_EQ(RenderState::stateStackSize, 0) << "every scope closed";
    }
}

TEST_F(GenericShaderTest, ARunSharingOneGeometryAppliesMaterialAndGeometrySettingsOnce)
{
    // Post-matrix 64 comes from the material's, the geometry's and the
    // renderable's UV-set parameter, in that order, each when given: what a
    // draw sees tells which were applied before it.
    const auto uv1 = SettingsWith(&World::Wii_MaterialSettings::uvSet1ParamIndex);
    const Fixtures::TestQuad quad(GXColor{255, 255, 255, 255});
    World::Wii_GeometryStateOp geometryOp = quad.geometryOp;
    geometryOp.mat = uv1;
    Fixtures::TestGenericShader s(WIISHADER_USES_PIPE, World::Wii_ShaderStateOp::MATSOURCE_3D, uv1, geometryOp, uv1);
    Drawn drawn(s, quad);
    OneParamPerLevel(drawn.effect.refs[0]);
    // Each source scales by its own number, 1 for the material, 2 for the geometry and 3 for the
    // renderable, so the first cell of the matrix tells who wrote last.
    float materialUv[8] = {1, 0, 0, 0, 0, 1, 0, 0}, geometryUv[8] = {2, 0, 0, 0, 0, 2, 0, 0};
    float rendUv[8] = {3, 0, 0, 0, 0, 3, 0, 0};
    drawn.material.paramData = reinterpret_cast<Effect::ParamData*>(materialUv);
    // A second geometry of the same material, so the run changes geometry without changing
    // material. Only this one has parameters; the first geometry has none and writes nothing.
    Fixtures::ShadedGeometry other(drawn.material);
    quad.Bind(other);
    other.paramData = reinterpret_cast<Effect::ParamData*>(geometryUv);
    drawn.Add().paramData = reinterpret_cast<Effect::ParamData*>(rendUv);
    drawn.Add();
    drawn.Add(&other);
    drawn.Add();
    RecordingBackend recorder;
    drawn.Draw(viewport);
    ASSERT_EQ(recorder.draws.size(), 4u);
    // Draw 0 gets 1 from the material, then 3 from its renderable. Draw 1 has no parameters of its
    // own and keeps 3; a material applied again would give 1. Draw 2 changes geometry and gets 2.
    // Draw 3 returns to the first geometry, which has nothing to write, and keeps 2; here too a
    // repeated material would show as 1.
    const float expected[] = {3, 3, 2, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(recorder.draws[size_t(i)].postMtx[0][0], expected[i]) << "draw " << i;
}

TEST_F(GenericShaderTest, EnvironmentTexturesCountByFileType)
{
    const Fixtures::TestQuad quad(GXColor{255, 255, 255, 255});
    const struct
    {
        // Two maps are expected only when the file type and the count of two images both hold.
        // Each of the other two cases breaks one of these conditions.
        int fileType, images;
        bool paraboloid;
    } cases[] = {{Texture::kFileTypeDualParaboloid, 2, true}, {0, 2, false}, {Texture::kFileTypeDualParaboloid, 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "file type " << c.fileType << ", " << c.images << " images");
        // The environment count and the stage list checked below are global, so each case starts
        // from a fresh state.
        SetUp();
        const std::vector<uint8_t> file =
            Fixtures::TextureFileOf(4, 4, [](int, int) { return GXColor{90, 90, 90, 255}; }, c.fileType, c.images);
        Texture texture;
        ASSERT_TRUE(texture.SetImageFromFileInMemory(file.data(), file.size()));
        Fixtures::SamplerParams params(&texture);
        Fixtures::TestGenericShader s(WIISHADER_USES_PIPE | WIISHADER_ENV_MAP, World::Wii_ShaderStateOp::MATSOURCE_3D,
                                      SettingsWith(&World::Wii_MaterialSettings::envMapParamIndex), quad.geometryOp);
        Drawn drawn(s, quad);
        OneParamPerLevel(drawn.effect.refs[0]);
        drawn.material.paramData = params.Data();
        drawn.Add();
        RecordingBackend recorder;
        drawn.Draw(viewport);
        ASSERT_EQ(recorder.draws.size(), 1u);
        const GX::Pipe& pipe = recorder.draws[0];
        EXPECT_EQ(StateOpTable::wiiPipeState.oldEnvCount, c.paraboloid ? 2 : 1);
        // Copied up to the current stage count, so a stage too many fails the comparison as well
        // as a wrong one. The paraboloid case needs one stage more than the plain map.
        const std::vector<int> stages(s_curConfig.tevStage, s_curConfig.tevStage + s_curConfig.tevStageCount);
        const std::vector<int> expected = c.paraboloid ? std::vector<int>{0, 72, 73} : std::vector<int>{0, 63};
        EXPECT_EQ(stages, expected);
        // The paraboloid's alpha is lit by hardware light 7, far along +z.
        const GX::ChanConfig& alpha1 = pipe.config.chan[3];
        EXPECT_EQ(alpha1.enable != 0, c.paraboloid);
        EXPECT_EQ(alpha1.lightMask, c.paraboloid ? GX_LIGHT7 : 0);
        if (c.paraboloid)
        {
            EXPECT_EQ(pipe.config.numChans, 2);
            EXPECT_FLOAT_EQ(pipe.lights[7].pos[2], 1e18f);
        }
    }
}

TEST_F(GenericShaderTest, AKitsLightsAreLoadedOncePerRunOfRenderablesThatShareIt)
{
    const Fixtures::TestQuad quad(GXColor{255, 255, 255, 255});
    Fixtures::TestGenericShader s(WIISHADER_USES_PIPE | WIISHADER_LIGHT_KIT, World::Wii_ShaderStateOp::MATSOURCE_3D,
                                  Tools::NoMaterialSettings(), quad.geometryOp);
    Drawn drawn(s, quad);
    // The frame's light array: kits 0 and 1 have their lights at 2, 3 and 6, 7.
    GXLightObj lights[8];
    // The red value is 20 times the light's place in the array, so a loaded colour tells which
    // light it came from.
    for (int i = 0; i < 8; ++i)
        GXInitLightColor(&lights[i], GXColor{uint8_t(20 * i), 0, 0, 255});
    viewport.lights = lights;
    viewport.lightObjectCount = 8;
    viewport.kitLightIndex = 0;
    // The viewport holds the pointer and count, but GX needs the array's base and stride as well
    // to load a light by its index.
    GXSetArray(GX_LIGHT_ARRAY, lights, Viewport::kLightStride);
    LightKitData kitA, kitB;
    kitA.index = 0;
    kitB.index = 1;
    drawn.Add().lightState.kit = &kitA;
    drawn.Add().lightState.kit = &kitA;
    drawn.Add().lightState.kit = &kitB;
    RecordingBackend recorder;
    // After the first draw the kit's light changes in the array: a reload would show it.
    recorder.afterDraw = [&](int n) {
        if (n == 1)
            GXInitLightColor(&lights[2], GXColor{255, 255, 255, 255});
    };
    drawn.Draw(viewport);
    ASSERT_EQ(recorder.draws.size(), 3u);
    // Kit 0 starts at light 2, with red 2 * 20 = 40, and kit 1 at light 6, with red 6 * 20 = 120.
    // Draw 1 must still show 40, although the array holds white at that place by then.
    const float red[] = {40 / 255.0f, 40 / 255.0f, 120 / 255.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(recorder.draws[size_t(i)].lights[0].color[0], red[i]) << "draw " << i;
        // The mask is the same for both kits: whichever kit is in use, its two lights go into
        // hardware lights 0 and 1.
        EXPECT_EQ(recorder.draws[size_t(i)].config.chan[0].lightMask, GX_LIGHT0 | GX_LIGHT1) << "draw " << i;
    }
    // The next run loads the kit again.
    recorder.draws.clear();
    // Only the first renderable stays, with kit 0. Its light 2 has been white since the hook ran,
    // so a fresh load gives a red of 1.0, while a load skipped because the kit looks familiar
    // would not.
    drawn.list.resize(1);
    drawn.Draw(viewport);
    ASSERT_EQ(recorder.draws.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.draws[0].lights[0].color[0], 1.0f);
}

TEST_F(GenericShaderTest, AnAlphaDrawFadesInsteadOfTakingTheAlphaMultipliers)
{
    const Fixtures::TestQuad quad(GXColor{255, 255, 255, 255});
    Fixtures::TestGenericShader s(WIISHADER_USES_PIPE, World::Wii_ShaderStateOp::MATSOURCE_3D,
                                  Tools::NoMaterialSettings(), quad.geometryOp,
                                  SettingsWith(&World::Wii_MaterialSettings::alphaMulParamIndex));
    Drawn drawn(s, quad);
    OneParamPerLevel(drawn.effect.refs[0]);
    // These multipliers stay bound in both cases; only the fade decides whether they are used.
    float alphaMul[3] = {1.0f, 0.5f, 0.25f};
    drawn.Add().paramData = reinterpret_cast<Effect::ParamData*>(alphaMul);
    const struct
    {
        float fade;
        int materialAlpha, konst0Alpha, konst1Alpha;
    } cases[] = {{1.0f, 255, 127, 63}, {0.5f, 127, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fade);
        drawn.list[0]->hackAlphaFade = c.fade;
        RecordingBackend recorder;
        drawn.Draw(viewport);
        ASSERT_EQ(recorder.draws.size(), 1u);
        const GX::Pipe& pipe = recorder.draws[0];
        EXPECT_EQ(pipe.chanMat[0].a, c.materialAlpha);
        EXPECT_EQ(pipe.kColor[0].a, c.konst0Alpha);
        EXPECT_EQ(pipe.kColor[1].a, c.konst1Alpha);
    }
}

TEST_F(GenericShaderTest, InputsThatNameMissingDataAreLeftOut)
{
    // The material names parameter 3 of a list of one; the position channel
    // reads vertex buffer 2 of a geometry with one.
    World::Wii_MaterialSettings pastList = Tools::NoMaterialSettings();
    // OneParamPerLevel gives a count of 1, so 0 is the only valid index. The texture bound below
    // is a good one, and its absence after the draw is due to the index alone.
    pastList.diffuseMapParamIndex = 3;
    const Fixtures::TestQuad quad(GXColor{255, 255, 255, 255});
    World::Wii_GeometryStateOp pastBuffers = quad.geometryOp;
    pastBuffers.pos.vindex = 2;
    Fixtures::TestGenericShader s(WIISHADER_USES_PIPE | WIISHADER_DIFFUSE, World::Wii_ShaderStateOp::MATSOURCE_3D,
                                  pastList, pastBuffers);
    Drawn drawn(s, quad);
    OneParamPerLevel(drawn.effect.refs[0]);
    const std::vector<uint8_t> file = Fixtures::TextureFileOf(4, 4, [](int, int) { return GXColor{9, 9, 9, 255}; });
    Texture texture;
    ASSERT_TRUE(texture.SetImageFromFileInMemory(file.data(), file.size()));
    Fixtures::SamplerParams params(&texture);
    drawn.material.paramData = params.Data();
    drawn.Add();
    // The positions an earlier draw left, too short for this geometry's indices.
    static const uint8_t earlier[12] = {};
    // Static storage, because GX keeps the pointer it is given here and does not copy the bytes.
    GXSetArray(GX_VA_POS, earlier, 12);
    drawn.Draw(viewport);
    EXPECT_FALSE(GX::State().texMaps[0].loaded) << "no texture from past the list";
    EXPECT_EQ(GX::ArrayBase(GX_VA_POS), nullptr) << "no positions from past the buffers, nor the earlier draw's";
    // The colour follows the 12 bytes of position in each vertex. One channel left out must not
    // take the others with it.
    EXPECT_EQ(GX::ArrayBase(GX_VA_CLR0), quad.vertices.data() + 12) << "the other channels read their buffer";
}

TEST_F(GenericShaderTest, LightsPastTheFramesLightArrayAreNotLoaded)
{
    const Fixtures::TestQuad quad(GXColor{255, 255, 255, 255});
    // Four lights make 0 to 3 the valid indices, for the point lights and for the kits alike.
    GXLightObj lights[4] = {};
    viewport.lights = lights;
    viewport.lightObjectCount = 4;
    GXSetArray(GX_LIGHT_ARRAY, lights, Viewport::kLightStride);
    const struct
    {
        const char* what;
        unsigned flags;
        uint8_t pointSpotCount;
        uint8_t index[2];
        bool kit;
        // The lights expected to be switched on. In the first case light 1 is in the array and
        // takes hardware light 0, while index 12 is dropped; the mask must not name a light that
        // was never loaded.
        unsigned mask;
    } cases[] = {
        {"a point light past the array", WIISHADER_POINT_SPOT, 2, {1, 12}, false, GX_LIGHT0},
        {"a kit shader's renderable without a kit", WIISHADER_LIGHT_KIT, 0, {}, false, 0},
        {"a kit whose lights lie past the array", WIISHADER_LIGHT_KIT, 0, {}, true, 0},
    };
    LightKitData kit;
    kit.index = 3; // its lights would be 14 and 15
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixtures::TestGenericShader s(WIISHADER_USES_PIPE | c.flags, World::Wii_ShaderStateOp::MATSOURCE_3D,
                                      Tools::NoMaterialSettings(), quad.geometryOp);
        Drawn drawn(s, quad);
        Renderable3D& rend = drawn.Add();
        rend.lightState.pointSpotCount = c.pointSpotCount;
        rend.lightState.pointSpotIdx[0] = c.index[0];
        rend.lightState.pointSpotIdx[1] = c.index[1];
        rend.lightState.kit = c.kit ? &kit : nullptr;
        RecordingBackend recorder;
        drawn.Draw(viewport);
        // A light that can't be loaded costs only its lighting: the quad is still drawn.
        ASSERT_EQ(recorder.draws.size(), 1u);
        EXPECT_EQ(recorder.draws[0].config.chan[0].lightMask, c.mask);
    }
}

TEST_F(GenericShaderTest, PerVertexMatrixIndicesGoToTheBumpThenTheKitNormalThenTheLastCoordinates)
{
    const struct
    {
        unsigned flags;
        int indices;
        // The coordinates expected to take a matrix index from the vertex, in rising order. With
        // kit and bump together, one index already sets 1 and 3, three indices add 2, and the two
        // beyond those go to the end of the range, 6 and 7.
        std::vector<int> coordinates;
    } cases[] = {
        {WIISHADER_LIGHT_KIT | WIISHADER_BUMP, 1, {1, 3}},
        {WIISHADER_LIGHT_KIT | WIISHADER_BUMP, 3, {1, 2, 3}},
        {WIISHADER_LIGHT_KIT | WIISHADER_BUMP, 5, {1, 2, 3, 6, 7}},
        {WIISHADER_LIGHT_KIT, 1, {1}},
        {WIISHADER_TEXMTX_INDEX, 1, {0}},
        {WIISHADER_TEXMTX_INDEX, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << std::dec << ", " << c.indices << " indices");
        SetUp();
        const Fixtures::TestQuad quad(GXColor{});
        World::Wii_GeometryStateOp op = quad.geometryOp;
        op.texMtxCount = uint8_t(c.indices);
        Material material;
        Fixtures::ShadedGeometry geometry(material);
        quad.Bind(geometry);
        // A changed copy of the quad's op, put in place after Bind so that its matrix count is the
        // one in force.
        geometry.wiiGeomStateOp = &op;
        StateOpTable::wiiPipeState.ApplyShader(WIISHADER_USES_PIPE | c.flags, 1);
        // Configure is given no flags and works from what ApplyShader has just stored, so the two
        // calls must stay in this order.
        StateOpTable::wiiPipeState.Configure(&viewport, &geometry);
        std::vector<int> set;
        for (int coord = 0; coord < 8; ++coord)
        {
            GXAttrType type;
            GXGetVtxDesc(GXAttr(GX_VA_TEX0MTXIDX + coord), &type);
            // GX_DIRECT means that the matrix index is stored in the vertex itself. The attributes
            // for the eight coordinates follow one another, so adding the number finds each.
            if (type == GX_DIRECT)
                set.push_back(coord);
        }
        EXPECT_EQ(set, c.coordinates);
    }
}

TEST_F(GenericShaderTest, TheRenderableTablesCacheFieldsAreResetBeforeEachRun)
{
    // Fill bytes other than 0xFF, so that a reset shows, and so does a write that lands outside
    // the cache fields.
    const std::vector<uint8_t> body8(8, 0x11), body16(16, 0x22);
    Tools::StateOpTableWriter writer;
    writer.MaterialOp(Tools::NoMaterialSettings())
        .Op(World::STATEOP_LIGHT_FAST, body8)
        .Op(World::STATEOP_PRJ_SHADOW, body16)
        .Op(World::STATEOP_PRJ_DECAL, body8)
        .Op(World::STATEOP_USER_FLOAT4, body16);
    // The op table points into this vector and MutableInit writes there in place, so the
    // comparison at the end reads the same bytes.
    std::vector<uint8_t> table = writer.Table();
    StateOpTable ops{table.data(), int(table.size())};
    ASSERT_TRUE(ops.CheckOps("test"));
    ops.MutableInit();
    // Op starts: 22, 34, 54, 66; the cache fields at +8 (4 bytes), +16 (4), +10 (2).
    const struct
    {
        int at, bytes;
    } caches[] = {{22 + 8, 4}, {34 + 16, 4}, {54 + 10, 2}};
    // Starts from a fresh table and changes only the cache fields. The material op and the last
    // op, at 66, have none and must come through untouched.
    std::vector<uint8_t> expected = writer.Table();
    for (const auto& c : caches)
        std::memset(expected.data() + c.at, 0xFF, size_t(c.bytes));
    EXPECT_EQ(table, expected);
}

TEST_F(GenericShaderTest, TablesThatCannotBeReadAreRefused)
{
    Tools::StateOpTableWriter good;
    good.ShaderOp(WIISHADER_USES_PIPE, 0, 3, 2, 1);
    Tools::StateOpTableWriter headerOnly;
    // An op without a body: its size of 4 is valid for a walk over the table, but there are no
    // material settings behind the header.
    headerOnly.Op(World::STATEOP_WORLD_MAT, {});
    const std::vector<uint8_t> material = Tools::StateOpTableWriter().MaterialOp(Tools::NoMaterialSettings()).Table();
    std::vector<uint8_t> zeroSize = good.Table(), pastEnd = good.Table();
    // Sizes are stored high byte first, so byte 3 alone turns the 12 into 0 or 64. A walk that
    // steps by a size of 0 would never advance.
    zeroSize[3] = 0; // the header's size, low byte
    pastEnd[3] = 64;
    const struct
    {
        const char* what;
        std::vector<uint8_t> shader, materialTable;
        const char* report;
    } cases[] = {
        {"an empty shader table", {}, material, "does not hold its 12-byte console op"},
        {"an op of size 0", zeroSize, material, "has a size of 0 bytes"},
        {"an op past the table", pastEnd, material, "has a size of 64 bytes; the table holds 12"},
        {"a material table of a header only", good.Table(), headerOnly.Table(), "material table of 4 bytes"},
        {"good tables", good.Table(), material, nullptr},
    };
    // Copied, since the cases are const and Create should get tables that can be written to.
    for (auto c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixtures::ReportCapture reports;
        GenericShader shader;
        // The tables not under test are null with a size of 0. The last case shows that a shader
        // can be made without them.
        RenderMode* mode = shader.Create(7, 0, c.shader.data(), int(c.shader.size()), nullptr, 0,
                                         c.materialTable.data(), int(c.materialTable.size()), nullptr, 0, nullptr, 0,
                                         nullptr, 0, "test shader");
        if (c.report)
        {
            EXPECT_EQ(mode, nullptr);
            // The report must give both the reason and the shader's name, so that a bad table can
            // be traced to its shader.
            EXPECT_NE(reports.text.find(c.report), std::string::npos) << reports.text;
            EXPECT_NE(reports.text.find("test shader"), std::string::npos) << reports.text;
        }
        else
        {
            ASSERT_NE(mode, nullptr) << reports.text;
            EXPECT_EQ(mode->spaceLayer, SPACE_LAYER_OCCLUDE);
            EXPECT_EQ(shader.vertexChannelCount, 3);
            EXPECT_EQ(shader.vertexStreamCount, 2);
            EXPECT_TRUE(shader.UsesPipe());
            int align = 0;
            EXPECT_EQ(shader.GetGeometrySize(align), 4);
        }
    }
}

TEST_F(GenericShaderTest, ARenderModeSetsItsStatesAndSkipsIdsPastTheTable)
{
    World::StateDelta states[2] = {};
    // The id past the table comes first, so the test also shows that skipping it does not end the
    // loop over the states.
    states[0].id = uint16_t(RS_MAX + 5);
    states[0].priority = 9;
    states[0].value = 1;
    states[1].id = RS_ZCMP;
    states[1].priority = 1;
    states[1].value = GX_LESS;
    RenderMode mode;
    mode.Create(SPACE_LAYER_TRANSPARENT, 3, states, 2);
    mode.ApplyRenderStates();
    // State changes wait until a flush, so the GX value can be read only after one, here and again
    // after the mode ends.
    RenderState::Flush();
    EXPECT_EQ(GX::State().zFunc, GX_LESS);
    RenderState::EndRenderMode();
    RenderState::Flush();
    // Ending the mode brings back the default depth test; GX_LESS must not leak into whatever is
    // drawn next.
    EXPECT_EQ(GX::State().zFunc, GX_LEQUAL);
}

} // namespace
