// The material depot's rebuild: draw layers between the checkpoints, alpha
// variants, shared buckets of distance-sorted passes, renumbering after an
// attach, the shader-reference keys and the effects' pass lookups.
#include "Engine/Graphics/MaterialDepot.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Memory/StackAllocator.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ShadingObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Graphics;

// A material of its own generic shader (id by `shaderNumber`), through a
// one-pass effect, with a render mode of `layer` and `sortOrder` unless the
// layer is SPACE_LAYER_INVALID.
struct DepotMaterial
{
    // Each number gives the shader an id of its own in the bits from 8 up: number 3 adds 0x300 to
    // the pipe flag. The effect takes the address of the shader beside it, so shader has to be
    // declared, and with that built, before effect.
    DepotMaterial(int shaderNumber, SpaceLayer layer, int sortOrder = 0, bool depthFirst = false)
        : shader(WIISHADER_USES_PIPE | uint32_t(shaderNumber) << 8), effect(&shader.shader, 1, depthFirst)
    {
        // From here on the object points into itself, so it must not be copied or moved. The
        // fixture's unique_ptrs keep it in place while their vector grows.
        material.effect = &effect.effect;
        if (layer != SPACE_LAYER_INVALID)
        {
            mode.Create(layer, sortOrder, nullptr, 0);
            material.renderMode = &mode;
        }
    }
    void Attach()
    {
        effect.effect.RenderAttach();
        material.RenderAttach();
    }
    // The pass of the colour stage in the opaque (alpha 0) or alpha case.
    const PassInfo& ColorPass(int alpha) const
    {
        // Valid only after a Refresh, which fills the lookups and the passes. The colour pass is
        // the last one of the entry: with a depth-first pass before it the count is 2 and this
        // reads offset + 1, without one it reads offset. An entry with a count of 0 has no pass to
        // read.
        const EffectLodFeatureEntry& e = effect.effect.depotLodFeat[0].entries[0][0][alpha];
        return material.Passes()[e.offset + e.count - 1];
    }

    Fixtures::TestGenericShader shader;
    Fixtures::TestEffect effect;
    RenderMode mode;
    Material material;
};

class MaterialDepotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Memory::CreateThreadStack(1 << 20, 0);
        // RenderAttach and RenderDetach take no depot, so the global has to name this one before a
        // test's first Add.
        MaterialDepot::g_instance = depot.get();
    }
    void TearDown() override
    {
        MaterialDepot::g_instance = nullptr;
        Memory::DestroyThreadStack();
    }

    DepotMaterial& Add(int shaderNumber, SpaceLayer layer, int sortOrder = 0, bool depthFirst = false)
    {
        // The returned reference stays good when the vector reallocates, because the vector holds
        // pointers. Read the passes only after the next Refresh has numbered them.
        materials.push_back(std::make_unique<DepotMaterial>(shaderNumber, layer, sortOrder, depthFirst));
        materials.back()->Attach();
        return *materials.back();
    }

    void Refresh()
    {
        Util::PoolArray<Scene*> none;
        depot->Refresh(none);
    }

    // True when `bucket` lies strictly between checkpoints a and b.
    bool Between(uint16_t bucket, int a, int b) const
    {
        return depot->bucketCheckpoints[a] < bucket && bucket < depot->bucketCheckpoints[b];
    }

    std::unique_ptr<MaterialDepot> depot = std::make_unique<MaterialDepot>();
    std::vector<std::unique_ptr<DepotMaterial>> materials;
};

TEST_F(MaterialDepotTest, LayersDrawBetweenTheirCheckpointsAndAlphaVariantsAreTransparent)
{
    DepotMaterial& plain = Add(1, SPACE_LAYER_INVALID); // no render mode, none from the effect
    DepotMaterial& sky = Add(2, SPACE_LAYER_SKYDOME);
    DepotMaterial& ui = Add(3, SPACE_LAYER_UI);
    Refresh();
    EXPECT_FALSE(depot->dirty);
    for (int c = 0; c < MaterialDepot::kCheckpointCount; ++c)
    {
        EXPECT_NE(depot->bucketCheckpoints[c], 0) << "checkpoint " << c << " has a bucket with no decals around";
        if (c > 0)
        {
            EXPECT_LT(depot->bucketCheckpoints[c - 1], depot->bucketCheckpoints[c]) << c;
        }
    }
    // after and before are indexes of checkpoints, the interval in which the pass must lie. The
    // passes are held by reference, so the table can be built only after Refresh.
    const struct
    {
        const char* what;
        const PassInfo& pass;
        int after, before;
        int sortMethod;
    } cases[] = {
        {"opaque", plain.ColorPass(0), 3, 4, 0},
        {"its alpha variant", plain.ColorPass(1), 5, 6, 2},
        {"sky dome", sky.ColorPass(0), 2, 3, 0},
        {"user interface", ui.ColorPass(0), 5, 6, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Between(c.pass.bucket, c.after, c.before)) << c.pass.bucket;
        EXPECT_EQ(c.pass.sortMethod, c.sortMethod);
    }
    // Both lie between checkpoints 5 and 6, so the table above cannot tell their order.
    EXPECT_GT(ui.ColorPass(0).bucket, plain.ColorPass(1).bucket) << "the interface after the transparent";
}

TEST_F(MaterialDepotTest, TransparentPassesShareABucketPerSortOrderWhateverTheirShaders)
{
    // Three shaders but only two sort orders, 4 and 9: buckets formed by shader would be three, by
    // sort order two. The opaque pair also has equal sort orders, and there the shader does split
    // them.
    DepotMaterial& glassA = Add(1, SPACE_LAYER_TRANSPARENT, 4);
    DepotMaterial& glassB = Add(2, SPACE_LAYER_TRANSPARENT, 4);
    DepotMaterial& later = Add(3, SPACE_LAYER_TRANSPARENT, 9);
    DepotMaterial& opaqueA = Add(4, SPACE_LAYER_OPAQUE, 4);
    DepotMaterial& opaqueB = Add(5, SPACE_LAYER_OPAQUE, 4);
    Refresh();
    EXPECT_EQ(glassA.ColorPass(0).bucket, glassB.ColorPass(0).bucket);
    EXPECT_LT(glassA.ColorPass(0).bucket, later.ColorPass(0).bucket);
    EXPECT_NE(opaqueA.ColorPass(0).bucket, opaqueB.ColorPass(0).bucket) << "opaque passes group by shader";
    EXPECT_EQ(glassA.ColorPass(0).sortMethod, 2);
}

TEST_F(MaterialDepotTest, AttachingAMaterialRenumbersAtTheNextFrame)
{
    DepotMaterial& first = Add(1, SPACE_LAYER_OPAQUE, 5);
    Fixtures::TestScene scene;
    Fixtures::ShadedGeometry geometry(first.material);
    Fixtures::PlacedRenderable placed(geometry, Math::Vector(0, 0, 10));
    scene.scene.AddRenderable(&placed.rend);
    Scene* sceneList[1];
    Util::PoolArray<Scene*> scenes(sceneList, 1);
    scenes.PushBack(&scene.scene);

    depot->Refresh(scenes);
    // A copy of the number and not a reference to the pass, since the later rebuilds change the
    // pass.
    const uint16_t before = first.ColorPass(0).bucket;
    // The scene's slot keeps its own pointers to the passes and the lookups, so a rebuild has to
    // update them or the slot would go on naming the old ones.
    EXPECT_EQ(placed.rend.sceneRef->passes, first.material.Passes());
    EXPECT_EQ(placed.rend.sceneRef->lodFeat, first.effect.effect.depotLodFeat);

    Add(2, SPACE_LAYER_OPAQUE, 1); // drawn before the first
    EXPECT_TRUE(depot->dirty);
    EXPECT_EQ(first.ColorPass(0).bucket, before) << "nothing changes before the next frame";
    depot->Refresh(scenes);
    // Sort order 1 comes before 5 and the new shader takes one opaque bucket, so the first
    // material moves up by exactly one.
    EXPECT_EQ(first.ColorPass(0).bucket, before + 1);
    EXPECT_EQ(placed.rend.sceneRef->passes, first.material.Passes()) << "the slot follows the rebuilt lookups";

    // Detaching marks the depot dirty too and takes the material's passes away.
    materials.back()->material.RenderDetach();
    EXPECT_TRUE(depot->dirty);
    EXPECT_EQ(materials.back()->material.Passes(), nullptr);
    depot->Refresh(scenes);
    // With that bucket gone the first material has its old number back; the numbering keeps no
    // gap.
    EXPECT_EQ(first.ColorPass(0).bucket, before);
    scene.scene.RemoveRenderable(&placed.rend);
}

TEST_F(MaterialDepotTest, DepthFirstPassesOfOccludersSortNearFirstAndNeedTheDepthFirstStage)
{
    // Both effects have a depth-first pass and the same sort order, so the different
    // skipDepthFirst values below come from the layers.
    DepotMaterial& occluder = Add(1, SPACE_LAYER_OCCLUDE, 0, true);
    DepotMaterial& opaque = Add(2, SPACE_LAYER_OPAQUE, 0, true);
    Refresh();
    const EffectLodFeatureLookup& lookup = occluder.effect.effect.depotLodFeat[0];
    const EffectLodFeatureEntry& opaqueCase = lookup.entries[0][0][0];
    EXPECT_EQ(opaqueCase.count, 2) << "the depth-first pass and the colour pass";
    EXPECT_TRUE(opaqueCase.hasDepthFirst && opaqueCase.requireDepthFirst);
    EXPECT_EQ(lookup.entries[0][0][1].count, 1) << "the alpha case draws colour only";
    EXPECT_EQ(lookup.entries[1][5][0].offset, opaqueCase.offset) << "a level past the technique's takes its highest";
    const PassInfo& depthFirst = occluder.material.Passes()[opaqueCase.offset];
    EXPECT_EQ(depthFirst.sortMethod, 1);
    EXPECT_LT(depthFirst.bucket, depot->bucketCheckpoints[1]) << "in the depth-first stage";
    EXPECT_EQ(occluder.material.skipDepthFirst, 0) << "an occluder's colour pass keeps its depth-first pass";
    EXPECT_EQ(opaque.material.skipDepthFirst, 1);
}

TEST_F(MaterialDepotTest, AnEffectsLookupsKeepToWhatTheirEightBitOffsetsAddress)
{
    // A hundred techniques of a depth-first effect: three pass entries each
    // (the opaque case's two, the alpha case's one; the feature sets share
    // them), 300 in all.
    Fixtures::TestGenericShader shader(WIISHADER_USES_PIPE);
    Fixtures::TestEffect one(&shader.shader, 1, true);
    std::vector<Effect::Technique> techniques(100, one.technique);
    Effect effect;
    effect.Create(one.refs, 2, one.formats, techniques.data(), int(techniques.size()), 1);
    effect.RenderAttach();
    Refresh();
    ASSERT_NE(effect.depotLodFeat, nullptr);
    EXPECT_LE(effect.depotPreprocessCount, 255);
    for (int t = 0; t < 100; ++t)
    {
        // Technique 84 starts at 252 and its two opaque passes end at 254, within 255. Technique
        // 85 would start at 255 and end at 257, so its count is 0. Without the limit the next
        // one's offset, 258, would wrap to 2 in eight bits and name a pass of technique 0.
        const EffectLodFeatureEntry& e = effect.depotLodFeat[t].entries[0][3][0];
        EXPECT_LE(e.offset + e.count, effect.depotPreprocessCount) << "technique " << t;
        // Technique t's entries start at 3t: from 85 on they lie past the reach.
        EXPECT_EQ(e.count, t <= 84 ? 2 : 0) << "technique " << t;
    }
    // The depot outlives this local effect, so the effect is detached before it goes.
    effect.RenderDetach();
}

TEST_F(MaterialDepotTest, EffectsPastTheBuffersEndDrawNothing)
{
    // Each effect's lookup of one technique takes 128 bytes: 2,400 fill the
    // 303,104-byte buffer.
    Fixtures::TestGenericShader shader(WIISHADER_USES_PIPE);
    std::vector<std::unique_ptr<Fixtures::TestEffect>> effects;
    // At most 303,104 / 128 = 2,368 lookups fit, so at least 32 of the effects get none.
    for (int i = 0; i < 2400; ++i)
    {
        effects.push_back(std::make_unique<Fixtures::TestEffect>(&shader.shader));
        effects.back()->effect.RenderAttach();
    }
    Refresh();
    EXPECT_LE(depot->bufferUsage, sizeof depot->buffer);
    EXPECT_NE(effects.front()->effect.depotLodFeat, nullptr);
    EXPECT_EQ(effects.back()->effect.depotLodFeat, nullptr) << "no lookups past the end";
    for (auto& e : effects)
        e->effect.RenderDetach();
}

TEST_F(MaterialDepotTest, ShaderReferenceKeysGroupEqualSetUps)
{
    // Two effects over one generic shader, one over another, and a shader of
    // another kind.
    Fixtures::TestGenericShader generic(WIISHADER_USES_PIPE), other(WIISHADER_USES_PIPE | 0x100);
    Fixtures::RecordingShader font(nullptr);
    font.type = Node::T_FontShader;
    Fixtures::TestEffect a(&generic.shader, 2), b(&generic.shader), c(&other.shader), d(&font);
    // One parameter sets b's reference apart from a's over the same shader. It has to be in place
    // before Refresh builds the keys, and the arrays must stay in scope because the reference only
    // points at them.
    uint8_t index[1] = {0};
    uint16_t offset[1] = {0};
    b.refs[0].paramIndices[0] = index;
    b.refs[0].paramOffsets[0] = offset;
    b.refs[0].paramCount[0] = 1;
    for (Fixtures::TestEffect* e : {&a, &b, &c, &d})
        e->effect.RenderAttach();
    Refresh();
    // The checks read a key in parts: the low byte is the reference's index, bit 8 tells of
    // material parameters and the bits from 26 up give the kind of shader. The bits between tell
    // set-ups apart, so keys in numeric order put equal set-ups side by side.
    const uint32_t a0 = a.refs[0].shaderRefKey, a1 = a.refs[1].shaderRefKey;
    EXPECT_EQ(a0 & 0xFF, 0u);
    EXPECT_EQ(a1 & 0xFF, 1u) << "the low byte is the reference's index";
    EXPECT_EQ(a0 & ~0xFFu, a1 & ~0xFFu) << "one set-up";
    const uint32_t withParams = b.refs[0].shaderRefKey;
    // The mask drops bit 8 as well as the index, so the parameter flag alone cannot make the keys
    // differ here.
    EXPECT_NE(withParams & ~0x1FFu, a0 & ~0x1FFu) << "another set-up";
    EXPECT_EQ(withParams & 0x100u, 0x100u) << "material parameters";
    EXPECT_EQ(a0 >> 26, c.refs[0].shaderRefKey >> 26) << "same kind of shader";
    EXPECT_NE(c.refs[0].shaderRefKey & ~0xFFu, a0 & ~0xFFu);
    EXPECT_NE(d.refs[0].shaderRefKey >> 26, a0 >> 26) << "another kind of shader";
    for (uint32_t key : {a0, a1, withParams, c.refs[0].shaderRefKey, d.refs[0].shaderRefKey})
        EXPECT_LT(key, MaterialDepot::kSpecialKeyBase);
}

} // namespace
