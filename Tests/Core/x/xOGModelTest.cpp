// The older engine's models over a textured quad model whose effect has a
// colour multiplier, a texture-blend factor and a second diffuse map: creation
// hidden, showing in the primary scene, the per-frame push of Mat and Scale to
// the renderer model, colour and texture blends, part requests, the updater
// lists, and the handles and weak pointers that hold models.
#include "Core/x/xOGModel.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/System/Globals.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace xOGModelTest {

using Fixtures::Format;
using nlohmann::json;
using World::xOGModel;

constexpr uint64_t kModel = 0x1000, kMaterial = 0x2000, kOther = 0x3000, kOtherMaterial = 0x3100;
constexpr uint64_t kBlendTexture = 0x6000;
constexpr uint64_t kTinted = 0x4000, kTintedMaterial = 0x4100;
constexpr uint64_t kKeyColor = 0x503; // four words
// Byte offsets into a renderable's parameter data. The three parameters lie 16 bytes apart, and
// the tests read them back through HeldModel::Param with these same offsets, so the formats and
// the reads must change together.
constexpr int kColorAt = 0, kBlendAt = 16, kSecondMapAt = 32;

// A world with two quad models (the second for swaps) whose renderables have a
// colour multiplier, a blend factor and a second diffuse map, and a scene as
// the primary one.
class ModelWorld : public Fixtures::RenderAssetWorld
{
public:
    // Everything a test may look up is registered here, before a model is created. The first two
    // quads differ only in their ids and colour, so a swap from one to the other keeps the same
    // parameter layout.
    ModelWorld()
    {
        const json formats = json::array({Format("colorMultiplier", 0, 16, kColorAt),
                                           Format("textureBlendFactor", 0, 16, kBlendAt),
                                           Format("diffuseMap1", 3, 16, kSecondMapAt)});
        TexturedQuad(kModel, kMaterial, GXColor{255, 255, 255, 255}, formats);
        TexturedQuad(kOther, kOtherMaterial, GXColor{0, 0, 255, 255}, formats);
        // A quad whose colour multiplier an instance may set.
        TexturedQuad(kTinted, kTintedMaterial, GXColor{255, 255, 255, 255}, formats, json::object(),
                     {{"instanceParamKeys", {kKeyColor}}, {"instanceParamData", {{{"paramIndex", 0}, {"paramType", 0}}}}});
        Texture(kBlendTexture, GXColor{255, 0, 0, 255});
        xMath3Init();
        // Show puts renderables into the primary scene, so this global has to point at the
        // fixture's scene before a test shows a model.
        World::WorldPrivate::primaryScene = &scene.scene;
    }
    // The global is cleared here because the scene it points to is a member, which is destroyed
    // right after this body.
    ~ModelWorld() { World::WorldPrivate::primaryScene = nullptr; }

    Fixtures::TestScene scene;
};

// A stored instance of one of the models, fixed as its blob would be.
struct StoredInstance
{
    // An id that no quad was registered under still gives a blob that can be fixed. Such an
    // instance fails only later, when a model is created from it.
    explicit StoredInstance(uint64_t model = kModel) : blob("ModelInstance", json{{"modelPrototypeID", model}})
    {
        std::string error;
        EXPECT_TRUE(blob.Fix("ModelInstance", &error)) << error;
    }
    const World::ModelInstanceAsset& Asset() { return blob.As<World::ModelInstanceAsset>(); }

    Fixtures::RecordBlob blob;
};

// A model of the quad held by a handle.
struct HeldModel
{
    // Create can return null, and Model, Render, Renderable and Param then dereference a null
    // pointer, so a test that doubts its setup checks the handle first. Declare a HeldModel after
    // its ModelWorld, so that the model goes before the scene and the assets it uses.
    HeldModel() { handle.data = xOGModel::Create(stored.Asset(), World::ModelInstanceArticle::eDontCastShadow); }

    xOGModel& Model() { return *handle.data; }
    Graphics::Model& Render() { return *handle.data->GetRenderModel(); }
    Graphics::Renderable3D& Renderable() { return *Render().GetRenderable(0); }
    // Reads the live parameter data of the first renderable, so a value written through this
    // pointer is what the next read or blend sees.
    float* Param(int offset) { return Renderable().paramData->GetArray<float>(uint16_t(offset)); }

    // Declared before the handle, so that the asset is ready when the constructor creates the
    // model and is still there when the handle is destroyed.
    StoredInstance stored;
    World::xOGModelHandle handle;
};

// An element of the placement the renderer model holds, as opposed to the model's own Mat. Column
// 3 is the translation: with Mat.pos at {4, 5, 6}, row 0 gives 4 and row 2 gives 6 once an update
// has pushed them.
float RootValue(const Graphics::Model& render, int row, int column)
{
    return render.rootTransform.v[row].data[column];
}

TEST(xOGModel, ANewModelIsHiddenUnlistedAndUnanimated)
{
    ModelWorld world;
    HeldModel held;
    ASSERT_TRUE(held.handle.IsSet()) << world.reports;
    xOGModel& model = held.Model();
    EXPECT_EQ(model.Flags, 3);
    EXPECT_EQ(model.Scale.x, 0.0f);
    EXPECT_EQ(model.Anim, nullptr);
    EXPECT_EQ(model.renderCustomizerMask, 0xFFFFFFFFu);
    EXPECT_EQ(model.blendTimeCurrent, -1.0f);
    EXPECT_EQ(model.lodScale, 0.0f);
    EXPECT_EQ(model.updater, &World::g_modelUpdateDefault);
    EXPECT_EQ(model.updateNode.updater, nullptr) << "not listed";
    EXPECT_EQ(held.Render().visibleCount, 0);
    EXPECT_EQ(held.Renderable().showScene, nullptr);
    EXPECT_GE(model.mMemSize, int(sizeof(xOGModel)));

    // Without a visible renderable an update changes nothing, not even a blend.
    model.Mat.pos = {1, 2, 3};
    // Had the update run, half a second would have taken the blend time from 1 to another value
    // and the x of 1 would have reached the root. Both stay as they were because the model is
    // hidden.
    model.blendTime = model.blendTimeCurrent = 1.0f;
    Globals::dt = 0.5f;
    model.UpdateRender();
    EXPECT_EQ(RootValue(held.Render(), 0, 3), 0.0f);
    EXPECT_EQ(model.blendTimeCurrent, 1.0f);
    // The frame time is a global that outlives the test, so it is put back to zero for the tests
    // that follow.
    Globals::dt = 0.0f;
}

TEST(xOGModel, AnAssetWithoutALoadedPrototypeMakesNoModel)
{
    OSReportRepeatCounts(); // causes said by earlier tests are forgotten
    ModelWorld world;
    // No quad is registered under this id, so Create finds no prototype, reports the cause and
    // returns null.
    StoredInstance missing(0x9999);
    EXPECT_EQ(xOGModel::Create(missing.Asset(), World::ModelInstanceArticle::eDontCastShadow), nullptr);
    EXPECT_NE(world.reports.find("without a loaded prototype"), std::string::npos) << world.reports;
}

TEST(xOGModel, ShowingListsTheModelAndPlacesItFromMatAndScale)
{
    ModelWorld world;
    HeldModel held;
    xOGModel& model = held.Model();
    model.Mat.pos = {4, 5, 6};
    // Show does more than list the model: it also sets the level-of-detail scale, which was 0
    // until now, and pushes Mat, so the placement is right without a separate UpdateRender.
    model.Show();
    EXPECT_EQ(held.Renderable().showScene, &world.scene.scene);
    EXPECT_EQ(model.updateNode.updater, &World::g_modelUpdateDefault);
    EXPECT_EQ(model.lodScale, 1.0f);
    EXPECT_EQ(RootValue(held.Render(), 0, 3), 4.0f);
    EXPECT_EQ(held.Renderable().xform, &held.Render().xforms->data[0]) << "a placed root is shared";
    EXPECT_EQ(held.Renderable().GetWorldMatrix().v[2].data[3], 6.0f);

    // Scale x exactly 0 leaves the model unscaled; otherwise each row is scaled.
    const struct
    {
        // In the first case x is 0, so the 5 in y is ignored and up stays 1. In the last, x is 1,
        // so scaling applies and the second row becomes 3 long.
        xVec3 scale;
        float left, up;
    } cases[] = {{{0, 5, 5}, 1, 1}, {{2, 1, 1}, 2, 1}, {{1, 3, 1}, 1, 3}};
    for (const auto& c : cases)
    {
        model.Scale = c.scale;
        model.UpdateRender();
        // The logical row `left` is column 0 of the stored transform.
        EXPECT_EQ(RootValue(held.Render(), 0, 0), c.left) << c.scale.x << " " << c.scale.y;
        EXPECT_EQ(RootValue(held.Render(), 1, 1), c.up) << c.scale.x << " " << c.scale.y;
    }

    // A move within 0.00001 on every element leaves the root as it was.
    model.Scale = {0, 0, 0};
    model.UpdateRender();
    const Math::Matrix43 before = held.Render().rootTransform;
    // Near 4 a float can step by about 0.0000005, so this addition does change Mat. The bytewise
    // comparison below then shows that the update left the root alone, not that the move was lost
    // in rounding.
    model.Mat.pos.x += 0.000005f;
    model.Mat.left.y += 0.000008f;
    model.UpdateRender();
    EXPECT_EQ(std::memcmp(&before, &held.Render().rootTransform, sizeof(before)), 0);

    // The exact identity shares the renderer's own transform.
    model.Mat = g_I3;
    model.UpdateRender();
    // The renderable now points at a transform shared by others instead of the model's own first
    // one, so which transform xform refers to depends on the last pushed Mat.
    EXPECT_EQ(held.Renderable().xform, &Graphics::Renderable3DTransform::g_identity);

    // Hidden: out of the scene and off the list.
    model.Hide();
    EXPECT_EQ(held.Renderable().showScene, nullptr);
    EXPECT_EQ(model.updateNode.updater, nullptr);
    EXPECT_TRUE(model.visModel.disableVisibilityAnim);
}

// SetTransform writes to the renderer model only. The next UpdateRender builds the root from Mat
// again, so y goes from 8 back to 0, and a placement that should last has to be written to Mat.
TEST(xOGModel, SetTransformPlacesTheRendererUntilTheNextUpdate)
{
    ModelWorld world;
    HeldModel held;
    xOGModel& model = held.Model();
    model.Show();
    xMat4x3 m = g_I3;
    m.pos = {7, 8, 9};
    model.SetTransform(m);
    EXPECT_EQ(RootValue(held.Render(), 1, 3), 8.0f);
    EXPECT_EQ(model.Mat.pos.y, 0.0f) << "Mat stays";
    model.UpdateRender();
    EXPECT_EQ(RootValue(held.Render(), 1, 3), 0.0f);
}

TEST(xOGModel, UpdatersListOnlyVisibleModels)
{
    ModelWorld world;
    HeldModel held;
    xOGModel& model = held.Model();
    // A hidden model only remembers the updater it is given. Show then puts it on that updater's
    // list, while a switch on a visible model moves it to the new list at once.
    model.UpdaterSwitch(&World::g_modelUpdateNone, nullptr);
    EXPECT_EQ(model.updateNode.updater, nullptr) << "hidden models join no list";
    model.Show();
    EXPECT_EQ(model.updateNode.updater, &World::g_modelUpdateNone);
    model.UpdaterSwitch(&World::g_modelUpdateDefault, &held);
    EXPECT_EQ(model.updateNode.updater, &World::g_modelUpdateDefault);
    EXPECT_EQ(model.updateParent, &held);

    // The default updater pushes its listed models.
    model.Mat.pos = {0, 0, 12};
    // No UpdateRender call is made here: the z of 12 can reach the root only because the updater
    // walks its list and finds this model on it.
    World::g_modelUpdateDefault.DoUpdate();
    EXPECT_EQ(RootValue(held.Render(), 2, 3), 12.0f);
    model.Hide();
    EXPECT_TRUE(World::g_modelUpdateDefault.updList.Empty());
}

TEST(xOGModel, ColourComponentsOutsideTheUnitRangeKeepTheirValue)
{
    ModelWorld world;
    HeldModel held;
    xOGModel& model = held.Model();
    // The renderable's own multiplier, which the model's scales, is white.
    std::fill_n(held.Param(kColorAt), 4, 1.0f);
    model.SetColorMultiplier(0.25f, 0.75f, 0.75f, 0.75f);
    // Each component is judged by itself: 1.5 is outside 0 to 1, so x keeps the 0.25 of the call
    // before, while the other three take their new values.
    model.SetColorMultiplier(1.5f, 0.5f, 0.5f, 1.0f);
    const float expected[4] = {0.25f, 0.5f, 0.5f, 1.0f};
    const float stored[4] = {model.colorMultiplier.x(), model.colorMultiplier.y(), model.colorMultiplier.z(),
                             model.colorMultiplier.w()};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(stored[i], expected[i]) << i;
        EXPECT_EQ(held.Renderable().localColorMul.data[i], expected[i]) << "sent to the renderable, component " << i;
    }
    // An alpha below 0 is ignored in the same way, so the 1 from the last call stays. The 0.5 that
    // follows is in range, is kept and goes to the renderable.
    model.SetColorMulAlpha(-1.0f);
    EXPECT_EQ(model.colorMultiplier.w(), 1.0f);
    model.SetColorMulAlpha(0.5f);
    EXPECT_EQ(held.Renderable().localColorMul.w(), 0.5f);
}

// Both assets name the same prototype, but only the tinted one carries a value for the key. The
// models are created from the plain one, so an instance value can reach them only through the
// asset passed to the reset.
TEST(xOGModel, ResetColorMultiplierTakesTheInstanceValueElseTheMaterials)
{
    ModelWorld world;
    // Instance parameters are stored as 32-bit words, so each float goes in by its bit pattern and
    // not by its value.
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    Fixtures::RecordBlob tinted(
        "ModelInstance",
        json{{"modelPrototypeID", kTinted},
             {"instanceParams", {{{"key", kKeyColor}, {"words", {bits(0.5f), bits(0.25f), bits(1.0f), bits(0.75f)}}}}}});
    ASSERT_TRUE(tinted.Fix("ModelInstance"));
    const auto& tintedAsset = tinted.As<World::ModelInstanceAsset>();
    StoredInstance plain(kTinted);
    World::xOGModelHandle handle, reference;
    handle.data = xOGModel::Create(plain.Asset(), World::ModelInstanceArticle::eDontCastShadow);
    // Never changed after its creation, so it still shows the material's multiplier when the last
    // reset is compared with it.
    reference.data = xOGModel::Create(plain.Asset(), World::ModelInstanceArticle::eDontCastShadow);
    ASSERT_TRUE(handle.IsSet() && reference.IsSet()) << world.reports;
    xOGModel& model = *handle.data;
    const Graphics::Renderable3D& rend = *model.GetRenderModel()->GetRenderable(0);
    std::fill_n(rend.paramData->GetArray<float>(kColorAt), 4, 1.0f);
    // A value that neither the instance nor the first reset's expected alpha has, so that the
    // components a reset leaves alone can be told from those it writes.
    model.SetColorMultiplier(0.2f, 0.2f, 0.2f, 0.2f);

    // With true, only alpha is taken from the instance: red, green and blue stay at 0.2 and alpha
    // becomes 0.75. With false, all four are replaced.
    model.ResetColorMultiplier(tintedAsset, true);
    const float alphaOnly[4] = {0.2f, 0.2f, 0.2f, 0.75f};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(rend.localColorMul.data[c], alphaOnly[c]) << "alpha only, component " << c;

    model.ResetColorMultiplier(tintedAsset, false);
    const float instance[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(rend.localColorMul.data[c], instance[c]) << "the instance's value, component " << c;

    // Without an instance value: the material's, as a new model of it has.
    model.ResetColorMultiplier(plain.Asset(), false);
    const Graphics::Renderable3D& fresh = *reference.data->GetRenderModel()->GetRenderable(0);
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(rend.localColorMul.data[c], fresh.localColorMul.data[c]) << "the material's, component " << c;
    // Red was 0.5 after the reset before, so this rules out a last reset that did nothing.
    EXPECT_NE(rend.localColorMul.data[0], 0.5f);
}

TEST(xOGModel, ATextureBlendRunsOverItsTimeAndStops)
{
    ModelWorld world;
    HeldModel held;
    xOGModel& model = held.Model();
    model.Show();
    // Two seconds from factor 0 to 1. The first frame brings the time to 0.5, and 0.5 / 2 gives
    // 0.25. The second brings it to 2.5, past the end, so the factor is held at 1 and the current
    // time turns negative, which marks the blend as stopped. In the third frame the 0.5 written by
    // the test survives.
    model.StartTextureBlend(2.0f, 0.0f, 1.0f, kBlendTexture, 0);
    EXPECT_EQ(held.Renderable().paramData->GetArray<Graphics::Sampler>(uint16_t(kSecondMapAt))->texture,
              World::FindTextureResource(kBlendTexture))
        << "the blended texture goes into the second diffuse map";
    // After 0.5 s a quarter; past the end the end value, once; then nothing is sent.
    const struct
    {
        float dt, factor;
        bool running;
    } frames[] = {{0.5f, 0.25f, true}, {2.0f, 1.0f, false}, {0.5f, 0.5f, false}};
    for (const auto& f : frames)
    {
        Globals::dt = f.dt;
        held.Renderable().SetTextureBlendFactor(0.5f); // shows whether the update sends one
        model.UpdateRender();
        EXPECT_EQ(held.Param(kBlendAt)[0], f.factor) << "after " << f.dt;
        EXPECT_EQ(model.blendTimeCurrent >= 0.0f, f.running) << "after " << f.dt;
    }
    EXPECT_EQ(model.overrideAnimTexMerge, 1);
    Globals::dt = 0.0f;

    // A factor set directly is clamped.
    model.SetModelBlendFactor(3.0f, 7);
    EXPECT_EQ(held.Param(kBlendAt)[0], 1.0f);
    EXPECT_EQ(model.overrideAnimTexMerge, 7);
}

TEST(xOGModel, PartRequestsReplaceEachOtherAndShowingDropsThem)
{
    ModelWorld world;
    HeldModel held;
    xOGModel& model = held.Model();
    EXPECT_TRUE(model.ShowPart(3));
    // A second request for the same part takes over the entry of the first, so opposite requests
    // never wait side by side and the count stays at 1.
    EXPECT_TRUE(model.HidePart(3));
    ASSERT_EQ(model.visModel.visCount, 1);
    EXPECT_EQ(model.visModel.visParts[0].stateMask, 0x20) << "only the hide request is left";
    model.Show();
    EXPECT_EQ(model.visModel.visCount, 0);

    // Sixteen parts take requests; a seventeenth is refused, not written past the table.
    for (uint8_t part = 0; part < 16; ++part)
        EXPECT_TRUE(model.HidePart(part));
    // The caller learns of the refusal from the false result and from the report, and the sixteen
    // requests already stored stay in place.
    EXPECT_FALSE(model.ShowPart(16));
    EXPECT_EQ(model.visModel.visCount, 16);
    EXPECT_NE(world.reports.find("part 16 is refused"), std::string::npos) << world.reports;
}

TEST(xOGModel, TheLevelOfDetailScaleIsTheLargestAxisOnce)
{
    const struct
    {
        // The other two axes have length 1. So 0.5 gives 1, the largest of the three, 3 gives 3,
        // and 1.00005 is close enough to 1 to count as exactly 1.
        float left;
        float scale;
    } cases[] = {{3.0f, 3.0f}, {1.00005f, 1.0f}, {0.5f, 1.0f}};
    for (const auto& c : cases)
    {
        // The scale is set once in a model's life here, so each case needs a new model.
        ModelWorld world;
        HeldModel held;
        xOGModel& model = held.Model();
        model.Mat.left = {c.left, 0, 0};
        // Asking for a part is enough to set the scale; the model need not be shown first.
        model.ShowPart(0);
        EXPECT_EQ(model.lodScale, c.scale) << c.left;
        // A second computation would give 10, so an unchanged scale shows that the value already
        // set is kept.
        model.Mat.left = {10, 0, 0};
        model.AutoLODScale();
        EXPECT_EQ(model.lodScale, c.scale) << "set once";
    }
}

TEST(xOGModelHandle, WeakPointersFollowTheHandleThroughASwapAndEndWithIt)
{
    ModelWorld world;
    // Declared outside the inner block so that it outlives the handle it points to.
    World::xOGModelRefPtr weak;
    {
        HeldModel held;
        xOGModel& first = held.Model();
        first.Mat.pos = {1, 2, 3};
        first.SetColorMultiplier(0.5f, 0.5f, 0.5f, 0.5f);
        first.Show();
        // The weak pointer is bound to the handle, not to the model in it. That is why it survives
        // a swap, which replaces the model but keeps the handle.
        weak = &held.handle;
        World::xOGModelRefPtr copy = weak;
        EXPECT_TRUE(weak.IsSet());
        EXPECT_EQ((*copy).data, &first);

        StoredInstance other(kOther);
        // The swap puts a new model into the same handle and carries over the placement, the
        // colour, the visibility and the updater. From here on only the address of the first model
        // is used.
        ASSERT_TRUE(held.handle.SwapRenderModel(other.Asset())) << world.reports;
        xOGModel& swapped = held.Model();
        EXPECT_NE(&swapped, &first);
        EXPECT_EQ((*weak).data, &swapped) << "the weak pointer reaches the new model";
        EXPECT_EQ(swapped.Mat.pos.z, 3.0f);
        EXPECT_EQ(RootValue(held.Render(), 2, 3), 3.0f) << "the new renderer model shows the old placement";
        EXPECT_EQ(swapped.colorMultiplier.x(), 0.5f);
        EXPECT_EQ(held.Renderable().showScene, &world.scene.scene);
        EXPECT_EQ(swapped.updateNode.updater, &World::g_modelUpdateDefault);
    }
    // Leaving the block destroyed the handle, which also emptied the weak pointer and took the
    // swapped model off the updater's list.
    EXPECT_FALSE(weak.IsSet()) << "the handle is gone";
    EXPECT_TRUE(World::g_modelUpdateDefault.updList.Empty());
}

TEST(xOGModelHandle, DestroyingTheHandleEmptiesItAndItsWeakPointers)
{
    ModelWorld world;
    HeldModel held;
    World::xOGModelRefPtr weak;
    weak = &held.handle;
    // Destroy empties the handle and the weak pointers bound to it while the handle object itself
    // lives on, so a handle can be empty without being gone.
    held.handle.Destroy();
    EXPECT_FALSE(held.handle.IsSet());
    EXPECT_FALSE(weak.IsSet());
    held.handle.Destroy(); // nothing left to destroy
}

} // namespace xOGModelTest
