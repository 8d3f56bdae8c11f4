// Model instance articles over a textured quad model whose prototype lists
// instance parameters: the block's sizing, the instance's parameter values and
// shadow settings, the shadow caches, render customizers animating a
// renderable's texture matrix, and temporary articles.
#include "Engine/Entities/Basic3DEntity.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Entities/RenderCustomizers.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/Globals.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace ModelInstanceArticleTest {

using Fixtures::Format;
using Fixtures::RenderAssetWorld;
using nlohmann::json;
using World::ModelInstanceArticle;

// Arbitrary distinct ids under which the tests register their records, so an article finds its
// prototype, material, texture or customizer by the number stored in an asset.
constexpr uint64_t kModel = 0x1000, kMaterial = 0x2000, kDetail = 0x2100;
constexpr uint64_t kUV = 0x4000, kFlipBook = 0x4100, kPlaced = 0x5000;
// The prototype's keys: a low byte of n means n + 1 payload words.
constexpr uint64_t kKeyMatrix = 0x107, kKeyDetail = 0x203, kKeyTint = 0x303;
// The renderable-level block: the texture matrix's two rows, a sampler, a tint.
constexpr int kMatrixAt = 0, kDetailAt = 32, kTintAt = 48;

// Instance parameter values are stored as 32-bit words, so a float has to enter the JSON as its
// bit pattern: 0.5f becomes 0x3F000000, where a plain conversion to an integer would give 0.
uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// A world with the quad model: its effect has the three renderable-level
// parameters, the prototype lists a key for each (and a shadow colour), and a
// UV customizer and a 2 x 2 flip-book are loaded.
class ArticleWorld : public RenderAssetWorld
{
public:
    // Both arguments default to empty objects, which change nothing: the UV customizer keeps its
    // default settings and the prototype the values listed below.
    explicit ArticleWorld(const json& uvSettings = json::object(), const json& prototype = json::object())
    {
        // Keys and data pair up by position, and paramIndex points into the format list passed to
        // TexturedQuad. Key 0x203 is the second key, so it takes paramIndex 1, the "detail"
        // sampler: four words for the 16 bytes at offset 32. The three parameters fill bytes 0 to
        // 63 without a gap.
        json patch = {{"instanceParamKeys", {kKeyMatrix, kKeyDetail, kKeyTint}},
                      {"instanceParamData",
                       {{{"paramIndex", 0}, {"paramType", 0}},
                        {{"paramIndex", 1}, {"paramType", 3}},
                        {{"paramIndex", 2}, {"paramType", 0}}}},
                      {"shadowColor", 0x11223344u}};
        // A JSON merge patch replaces arrays whole instead of appending to them. A test that adds
        // one key must therefore list the standard three again, in both instanceParamKeys and
        // instanceParamData.
        patch.merge_patch(prototype);
        TexturedQuad(kModel, kMaterial, GXColor{255, 255, 255, 255},
                     json::array({Format("uvMatrix", 0, 32, kMatrixAt), Format("detail", 3, 16, kDetailAt),
                                  Format("tint", 0, 16, kTintAt)}),
                     {{"uvSet1ParamIndex", 0}}, patch);
        Texture(kDetail, GXColor{0, 255, 0, 255}, 0.5f);
        Record(kUV, "UVMovementSettings", uvSettings);
        // Cells count from 1 while the frame table is indexed from 0, so table index 0 shows cell
        // 1 and index 3 shows cell 4.
        json frames = json::array();
        for (int cell = 1; cell <= 4; ++cell)
            frames.push_back({{"cell", cell}, {"displayTime", 1}});
        Record(kFlipBook, "TextureAnimationSettings",
               {{"TextureRows", 2}, {"TextureColumns", 2}, {"TextureAnimationRateMultiplier", 1}, {"TextureFrameTable", frames}});
    }
};

// An article in a block of its own, ended in the owner's order.
struct OwnedArticle
{
    // GetCreateInfo measures first, and its memSize and memAlign decide the block. Create then has
    // to receive the same info and asset, because the block was sized from exactly those.
    OwnedArticle(const World::ModelInstanceAsset& asset, bool temporary = false)
    {
        ModelInstanceArticle::GetCreateInfo(info, asset, nullptr, nullptr, nullptr, nullptr);
        block = std::make_unique<Fixtures::AlignedBlock>(info.memSize, info.memAlign);
        article.Create(block->data, info, asset, temporary);
    }
    // The body runs before any member is destroyed, so the article lets go of everything it built
    // in the block while that memory still exists. Keep the three calls in this order.
    ~OwnedArticle()
    {
        article.Detach();
        article.Destroy();
        article.Deactivate();
    }

    // Members are destroyed in reverse order of declaration, so the article goes before the block
    // it was built in. Moving block below article would free the memory first.
    ModelInstanceArticle::CreateInfo info;
    std::unique_ptr<Fixtures::AlignedBlock> block;
    ModelInstanceArticle article;
};

// Takes its argument by value, so the caller's JSON stays as it was. A prototype id already
// present is overwritten.
json OfTheModel(json value)
{
    value["modelPrototypeID"] = kModel;
    return value;
}

// A stored model instance of the quad model, fixed as its blob would be.
struct StoredInstance
{
    explicit StoredInstance(const json& value) : blob("ModelInstance", OfTheModel(value))
    {
        // A constructor cannot use the ASSERT macros, since they return a value-less statement
        // from the function, so a failure here is only recorded and the test runs on.
        std::string error;
        EXPECT_TRUE(blob.Fix("ModelInstance", &error)) << error;
    }
    // The reference points into the blob's own bytes and is good only while this StoredInstance
    // lives.
    const World::ModelInstanceAsset& Asset() { return blob.As<World::ModelInstanceAsset>(); }

    Fixtures::RecordBlob blob;
};

// Reads the live parameter block of the article's first renderable. The offset is in bytes
// although the result is a float pointer: kTintAt, 48, is the block's thirteenth float. The
// pointer is not a copy, so later writes by a customizer show through it.
const float* Block(ModelInstanceArticle& article, int offset)
{
    return article.model.GetRenderable(0)->paramData->GetArray<float>(uint16_t(offset));
}

// ShadowCacheSize changes both its kind and its size argument: the kind passed in is replaced by
// the asset's, and the size grows only for the two simple-shadow kinds.
TEST(ModelInstanceArticle, ShadowCacheSizeTakesTheAssetsShadowKind)
{
    // The starting sizes show when padding is added. For a simple shadow 101 is first raised to
    // 104 and then grows by the cache, while 96 is already aligned. Without a cache an odd size
    // such as 101 comes back untouched.
    const struct
    {
        ModelInstanceArticle::eShadow passed;
        int assetKind;
        int size;
        ModelInstanceArticle::eShadow kind;
        int sized;
    } cases[] = {
        {ModelInstanceArticle::eCastSimpleShadow, 0, 100, ModelInstanceArticle::eDontCastShadow, 100},
        {ModelInstanceArticle::eDontCastShadow, 1, 101, ModelInstanceArticle::eCastShadow, 101},
        {ModelInstanceArticle::eDontCastShadow, 2, 101, ModelInstanceArticle::eCastSimpleShadow,
         104 + int(sizeof(Graphics::ShadowSimpleCache))},
        {ModelInstanceArticle::eCastShadow, 3, 96, ModelInstanceArticle::eCastSimpleShadowIfNeeded,
         96 + int(sizeof(Graphics::ShadowSimpleCache))},
        // Types the model instance does not define cast no shadow, whatever
        // was passed in, and reserve nothing.
        {ModelInstanceArticle::eCastSimpleShadow, 4, 100, ModelInstanceArticle::eDontCastShadow, 100},
        {ModelInstanceArticle::eCastShadow, 0xFF, 101, ModelInstanceArticle::eDontCastShadow, 101},
        {ModelInstanceArticle::eCastSimpleShadowIfNeeded, 0xFFFF, 96, ModelInstanceArticle::eDontCastShadow, 96},
    };
    OSReportRepeatCounts(); // causes said by earlier tests are forgotten
    Fixtures::ReportCapture capture;
    for (const auto& c : cases)
    {
        Fixtures::RecordBlob blob("ModelInstance", {{"modelPrototypeID", 0x51}, {"shadowType", c.assetKind}});
        // Sized twice, as a model made for two objects is: a refused type is
        // said once.
        for (int pass = 0; pass < 2; ++pass)
        {
            ModelInstanceArticle::eShadow kind = c.passed;
            int size = c.size;
            ModelInstanceArticle::ShadowCacheSize(kind, blob.As<World::ModelInstanceAsset>(), size);
            EXPECT_EQ(kind, c.kind) << c.assetKind;
            EXPECT_EQ(size, c.sized) << c.assetKind;
        }
    }
    // The three refused types are each sized twice, which makes six refusals but three lines. The
    // exact comparison also shows that types 0 to 3 report nothing.
    EXPECT_EQ(capture.text,
              "ModelInstanceArticle: model 0x0000000000000051: shadow type 4 is none of 0-3; it casts no shadow\n"
              "ModelInstanceArticle: model 0x0000000000000051: shadow type 255 is none of 0-3; it casts no shadow\n"
              "ModelInstanceArticle: model 0x0000000000000051: shadow type 65535 is none of 0-3; it casts no shadow\n");
}

// A skinned model with two morph targets: the article hands its
// skinned geometry neither joints nor morph weights, so that until an
// evaluation poses it the geometry draws its stored shape (a new model's
// weights read 0, 1/2 and are no pose); the first evaluation hands it both.
TEST(ModelInstanceArticle, SkinnedGeometryTakesTheModelsJointsAndMorphWeightsOnlyFromAnEvaluation)
{
    RenderAssetWorld world;
    // The quad is never placed in this test. The call is needed for kMaterial, which the imported
    // strip names as its material.
    world.TexturedQuad(kModel, kMaterial, GXColor{255, 255, 255, 255});
    const std::filesystem::path file = world.dir.path / "strip.gltf";
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before ImportMeshFile opens it.
    std::ofstream(file) << Fixtures::WriteGltf(Fixtures::MorphedStrip());
    Tools::MeshImportSpec spec;
    spec.name = "strip";
    spec.uid = 0x6000;
    spec.materialID = kMaterial;
    std::vector<Tools::MeshBlob> blobs = Tools::WriteMeshBlobs(Tools::ImportMeshFile(file), spec);
    uint64_t animUid = 0;
    // Every blob the importer wrote is registered, because the placed model may refer to any of
    // them. The animation is told apart by its type name, and an id still 0 after the loop means
    // none was written.
    for (Tools::MeshBlob& blob : blobs)
    {
        if (blob.type == "ComboAnimBlob")
            animUid = blob.uid;
        world.Register(blob.uid, blob.type.c_str(), blob.data);
    }
    ASSERT_NE(animUid, 0u);
    world.Record(kPlaced, "Basic3D", {{"model", {{"modelPrototypeID", spec.uid}}}});
    auto* placed = world.Activate<World::Basic3DEntity>(kPlaced);
    ASSERT_NE(placed, nullptr) << world.reports;
    ASSERT_TRUE(placed->modelArt.Valid()) << world.reports;
    Graphics::Model& model = placed->modelArt.model;
    Graphics::Skeleton* skeleton = placed->modelArt.GetSkeleton();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->GetMorphWeightTotal(), 2);
    ASSERT_NE(model.morphWeights, nullptr);
    // The cast itself checks nothing. The node type asserted on the next line is what allows the
    // skinMat and morphWeights reads that follow.
    auto& geometry = *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
    ASSERT_EQ(geometry.GetNodeType(), Graphics::Node::T_SkinGeometry);
    EXPECT_EQ(geometry.skinMat, nullptr) << "never animated: no joints";
    EXPECT_EQ(geometry.morphWeights, nullptr) << "never animated: no morph weights, the stored shape";

    const auto& anim = *static_cast<const World::ComboAnimBlobAssetV2*>(world.Handle(animUid)->BlobData());
    Memory::CreateThreadStack(64 * 1024, 0); // the evaluation's scratch
    // The result is kept in a variable and asserted only after the thread stack is destroyed.
    // Asserting inside would return on failure and leave the stack behind for later tests.
    const bool evaluated = skeleton->Evaluate(model, anim, 0.0f);
    Memory::DestroyThreadStack();
    ASSERT_TRUE(evaluated) << world.reports;
    // Comparing addresses shows that the geometry borrows the model's own joint and weight arrays,
    // so later poses reach it without another copy.
    EXPECT_EQ(geometry.skinMat, model.joints->data);
    EXPECT_EQ(geometry.morphWeights, model.morphWeights->data);
}

TEST(ModelInstanceArticle, AnAssetWithoutAPrototypeGivesAnEmptyArticle)
{
    RenderAssetWorld world;
    Fixtures::RecordBlob blob("ModelInstance", json::object());
    ModelInstanceArticle::CreateInfo info;
    // The running size is passed in at 20 and must come back as 20: an empty article adds neither
    // bytes nor alignment padding to a block shared with its owner.
    int size = 20;
    ModelInstanceArticle::GetCreateInfo(info, blob.As<World::ModelInstanceAsset>(), nullptr, nullptr, &size, nullptr);
    EXPECT_EQ(info.memSize, 0);
    EXPECT_EQ(info.memAlign, 1);
    EXPECT_EQ(size, 20);
    ModelInstanceArticle article;
    // With a memSize of 0 there is no block, so Create has to accept null memory. The calls after
    // it check that an owner can run the usual sequence without first testing Valid.
    article.Create(nullptr, info, blob.As<World::ModelInstanceAsset>(), false);
    EXPECT_FALSE(article.Valid());
    EXPECT_EQ(article.GetModel(), nullptr);
    article.ApplyRenderCustomizers(0xFFFFFFFF);
    article.Detach();
    article.Destroy();
    article.Deactivate();
}

TEST(ModelInstanceArticle, InstanceParametersFillEachArticlesOwnBlocks)
{
    ArticleWorld world;
    // The sampler's four words are the texture id in two words (0, then 0x2100), the context's wad
    // bits, and the mipmap LOD bias as float bits. The checks below read these back one by one.
    const json params = {
        {{"key", kKeyDetail}, {"words", {0, kDetail, 0x12345, Bits(0.5f)}}},
        {{"key", kKeyTint}, {"words", {Bits(0.25f), Bits(0.5f), Bits(0.75f), Bits(1.0f)}}},
        {{"key", 0x9900}, {"words", {7}}}, // a key the prototype does not list: skipped
    };
    StoredInstance stored(json{{"instanceParams", params}});
    OwnedArticle first(stored.Asset()), second(StoredInstance(json::object()).Asset());
    ASSERT_TRUE(first.article.Valid() && second.article.Valid()) << world.reports;
    EXPECT_EQ(first.info.paramCargoInfo.textureCount, 1);

    Graphics::Sampler sampler;
    // The block is handed out as floats, so the sampler is copied out bytewise rather than read
    // through a cast pointer. The cast to void* tells the compiler that the raw copy is intended.
    std::memcpy(static_cast<void*>(&sampler), Block(first.article, kDetailAt), sizeof sampler);
    auto* detail = static_cast<World::TextureResourceEntity*>(world.Handle(kDetail)->entity);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(sampler.texture, detail->GetTexture());
    // The low nine bits are masked from both sides because the texture contributes to them. What
    // must survive of 0x12345 is 0x12200.
    EXPECT_EQ(sampler.context.wad & ~0x1FFu, 0x12345u & ~0x1FFu) << "the texture's wrap modes merged in";
    EXPECT_EQ(sampler.context.mipmaplodbias, 0.5f);
    const float* tint = Block(first.article, kTintAt);
    EXPECT_EQ((std::vector<float>(tint, tint + 4)), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_NE(Block(first.article, 0), Block(second.article, 0)) << "each article has its own blocks";
    // The second instance stores no parameters, so its tint stays 0 even though the first article,
    // built from the same prototype, has written 0.25 to its own.
    EXPECT_EQ(Block(second.article, kTintAt)[0], 0.0f);
    // An empty report log also shows that the unlisted key 0x9900 is passed over silently, unlike
    // a listed key whose value does not fit.
    EXPECT_EQ(world.reports, "");
}

TEST(ModelInstanceArticle, AValueThatDoesNotFitItsParameterIsLeftOutWithAReport)
{
    // Eight words at the tint, which has 16 bytes left of the block; a sampler
    // of two words.
    constexpr uint64_t kKeyWide = 0x407, kKeyShortSampler = 0x501;
    // The two extra keys reuse existing parameters: kKeyWide aims at the tint and kKeyShortSampler
    // at the detail sampler. Eight words are 32 bytes, which from offset 48 would end at 80, past
    // the block's 64.
    ArticleWorld world(json::object(),
                       json{{"instanceParamKeys", {kKeyMatrix, kKeyDetail, kKeyTint, kKeyWide, kKeyShortSampler}},
                            {"instanceParamData",
                             {{{"paramIndex", 0}, {"paramType", 0}},
                              {{"paramIndex", 1}, {"paramType", 3}},
                              {{"paramIndex", 2}, {"paramType", 0}},
                              {{"paramIndex", 2}, {"paramType", 0}},
                              {{"paramIndex", 1}, {"paramType", 3}}}}});
    const json wide = json::array({Bits(9.0f), Bits(9.0f), Bits(9.0f), Bits(9.0f), Bits(9.0f), Bits(9.0f),
                                   Bits(9.0f), Bits(9.0f)});
    // The good tint comes before the wide value for the same parameter. Had any part of the wide
    // value been written, the tint would read 9 instead of 0.25, 0.5, 0.75 and 1.
    const json params = {
        {{"key", kKeyTint}, {"words", {Bits(0.25f), Bits(0.5f), Bits(0.75f), Bits(1.0f)}}},
        {{"key", kKeyWide}, {"words", wide}},
        {{"key", kKeyShortSampler}, {"words", {0, kDetail}}},
    };
    StoredInstance stored(json{{"instanceParams", params}});
    OwnedArticle owned(stored.Asset());
    ASSERT_TRUE(owned.article.Valid()) << world.reports;
    EXPECT_EQ(owned.info.paramCargoInfo.textureCount, 0) << "a sampler of two words binds nothing";
    const float* tint = Block(owned.article, kTintAt);
    EXPECT_EQ((std::vector<float>(tint, tint + 4)), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    Graphics::Sampler sampler;
    std::memcpy(static_cast<void*>(&sampler), Block(owned.article, kDetailAt), sizeof sampler);
    EXPECT_EQ(sampler.texture, nullptr);
    EXPECT_NE(world.reports.find("instance parameter 0x0000000000000407 does not fit renderable 0's parameter 2; "
                                 "left out"),
              std::string::npos)
        << world.reports;
    EXPECT_NE(world.reports.find("instance parameter 0x0000000000000501 does not fit renderable 0's parameter 1"),
              std::string::npos)
        << world.reports;
}

// An override of 0 means "not set" for the depths and the blur, whereas for the colour the alpha
// byte alone decides. Cast depth falls back twice: the instance's 0 gives way to the prototype's,
// and that 0 to 10. No case overrides the maximum blur, so it stays 6.
TEST(ModelInstanceArticle, ShadowSettingsComeFromTheInstanceOverThePrototype)
{
    // The prototype: colour 0x11223344, cast depth 0 (10), start depth 2, blurs 5 and 6.
    ArticleWorld world(json::object(), json{{"shadowStartDepth", 2.0f}, {"shadowMinBlur", 5}, {"shadowMaxBlur", 6}});
    const struct
    {
        uint32_t color;
        float castDepth, startDepth;
        uint32_t minBlur;
        uint32_t expectedColor;
        float expectedCast, expectedStart;
        uint16_t expectedMin;
    } cases[] = {
        {0xAABBCC00, 0, 0, 0, 0x11223344, 10.0f, 2.0f, 5}, // alpha 0: the prototype's colour, whatever its RGB
        {0xAABBCC01, 3, 4, 9, 0xAABBCC01, 3.0f, 4.0f, 9},
    };
    for (const auto& c : cases)
    {
        StoredInstance stored(json{{"shadowColorOverride", c.color},
                               {"shadowMaxDepthOverride", c.castDepth},
                               {"shadowStartDepthOverride", c.startDepth},
                               {"shadowMinBlurOverride", c.minBlur},
                               {"shadowFlags", 0x1B}});
        OwnedArticle owned(stored.Asset());
        const Graphics::Renderable3D& r = *owned.article.model.GetRenderable(0);
        // The packed colour holds red in its top byte and alpha in its lowest. For 0x11223344 the
        // first component is 17/255 and the last 68/255.
        const uint32_t e = c.expectedColor;
        EXPECT_EQ(r.shadowColor.data[0], float(e >> 24) / 255.0f) << std::hex << c.color;
        EXPECT_EQ(r.shadowColor.data[3], float(e & 0xFF) / 255.0f) << std::hex << c.color;
        EXPECT_EQ(r.shadowCastDepth, c.expectedCast);
        EXPECT_EQ(r.shadowCastStartDepth, c.expectedStart);
        EXPECT_EQ(r.shadowMinBlur, c.expectedMin);
        EXPECT_EQ(r.shadowMaxBlur, 6);
        EXPECT_EQ(r.projectShadowFlags & 0x6180u, 0x6180u) << "flag bits 0, 1, 3 and 4";
        EXPECT_EQ(r.viewAttrib.spaceFilter & 7, 1) << "bit 2 not set: the filter stays";
        // The renderable keeps the address of the article and of a cache inside it, so an article
        // must not be moved or copied elsewhere while its renderables exist.
        EXPECT_EQ(r.parentInstance, &owned.article);
        EXPECT_EQ(r.projectShadowCachePtr, &owned.article.projectShadowCache);
        EXPECT_EQ(r.lightState.lightMask, 0xF) << "a prototype light mask of 0: channels 0 to 3";
    }
}

TEST(ModelInstanceArticle, ASimpleShadowsCacheTakesItsTextureAndTheFadedColour)
{
    // Colour (32, 64, 96) at alpha 128 moves toward white by the alpha.
    const struct
    {
        // The prototype's own shadow texture is the first choice, and the fallback handed to
        // ShadowCacheFill serves when the prototype names none.
        uint64_t prototypeTexture, fallback;
        ModelInstanceArticle::eShadow kind;
        bool cached;
        // The flag follows the kind and not the cache: the third case has no texture and gets no
        // cache, yet still carries 0x800.
        unsigned flag;
    } cases[] = {
        {kDetail, 0, ModelInstanceArticle::eCastSimpleShadow, true, 0x800},
        {0, kDetail, ModelInstanceArticle::eCastSimpleShadowIfNeeded, true, 0x1000},
        {0, 0, ModelInstanceArticle::eCastSimpleShadow, false, 0x800}, // no texture of either: no cache
        {kDetail, 0, ModelInstanceArticle::eCastShadow, false, 0},
    };
    for (const auto& c : cases)
    {
        ArticleWorld world(json::object(), json{{"shadowColor", 0x20406080u},
                                            {"shadowTextureID", c.prototypeTexture},
                                            {"shadowTextureLength", 2.0f},
                                            {"shadowTextureWidth", 3.0f}});
        // The cache lives in the owner's memory after the article: it outlives the article.
        std::vector<uint8_t> scratch(1024);
        Memory::StackAllocator allocator;
        allocator.Create(scratch.data(), int(scratch.size()));
        StoredInstance stored(json::object());
        // Declared after the scratch memory and the stored asset, so it is destroyed before them
        // and its renderable never points at a cache whose bytes are already gone.
        OwnedArticle owned(stored.Asset());
        owned.article.ShadowCacheFill(c.kind, c.fallback, allocator, true);
        const Graphics::ShadowSimpleCache* cache = owned.article.simpleShadowCachePtr;
        const Graphics::Renderable3D& r = *owned.article.model.GetRenderable(0);
        EXPECT_EQ(r.viewportVisibleMask, 5) << "shown in the default and the shadow viewports";
        EXPECT_EQ(r.projectShadowFlags & 0x1800u, c.flag);
        ASSERT_EQ(cache != nullptr, c.cached) << c.kind;
        EXPECT_EQ(r.simpleShadowCachePtr, cache);
        if (!cache)
        {
            EXPECT_EQ(allocator.mark, scratch.data()) << "no bytes taken";
            continue;
        }
        // 0x20406080 fades to 0x90A0B080: at an alpha of 128 each channel moves about halfway to
        // 255, so 32 becomes 144, 64 becomes 160 and 96 becomes 176. The alpha byte itself is
        // kept.
        EXPECT_EQ(cache->shadowColor, 0x90A0B080u);
        EXPECT_EQ(cache->length, 1.5f) << "rotating: both sizes the larger, halved";
        EXPECT_EQ(cache->width, 1.5f);
        EXPECT_EQ(cache->castOnPtr, &owned.article.simpleShadowCastOn);
        EXPECT_EQ(cache->textureHandle, world.Handle(kDetail));
        EXPECT_EQ(cache->frameListNext, Graphics::ShadowSimpleCache::kNotListed);
    }
}

// The customizers of one article over the quad, each on the texture matrix.
struct CustomizedArticle
{
    explicit CustomizedArticle(uint64_t customizer)
        : stored(json{{"renderCustomizers", {{{"instanceParamKey", kKeyMatrix}, {"customizerUID", customizer}}}}}),
          owned(stored.Asset())
    {
    }
    // Two rows of four floats: scale sits at indices 0 and 5, translation at 2 and 6. The
    // customizer reaches them because its instanceParamKey is kKeyMatrix.
    const float* Rows() { return Block(owned.article, kMatrixAt); }

    // The stored asset must stay declared ahead of the article, since members are initialised in
    // declaration order and the article is built from it.
    StoredInstance stored;
    OwnedArticle owned;
};

// The pools hold real room for every article and block, made once, until
// they are destroyed.
TEST(ModelInstanceArticlePool, HoldsRoomForItsArticlesAndBlocksUntilDestroyed)
{
    using Pool = World::ModelInstanceArticlePool;
    // The pools are static and shared by the whole process, so whatever an earlier test left is
    // dropped first. Otherwise Init would keep the existing storage and this test would not see it
    // made.
    Pool::Destroy();
    ASSERT_TRUE(Pool::Init());
    const struct
    {
        const char* what;
        // A reference, not a copy, so that the last loop sees the same pool objects after Destroy
        // has emptied them.
        Util::PoolAllocatorBase& pool;
        int count;
        size_t bytes;
        size_t align;
    } pools[] = {
        {"articles", Pool::articles, 1200, sizeof(ModelInstanceArticle), alignof(ModelInstanceArticle)},
        {"blocks", Pool::blocks, 300, 368, 16},
    };
    for (const auto& p : pools)
    {
        SCOPED_TRACE(p.what);
        const uint8_t* storage = p.pool.buffer;
        std::vector<void*> taken;
        // Taking blocks until Alloc returns null measures the real capacity. Every block is held
        // until then, because one returned early would be handed out again and the loop would not
        // end.
        while (void* block = p.pool.Alloc())
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % p.align, 0u);
            std::memset(block, 0xA5, p.bytes); // the block is the pool's own memory
            taken.push_back(block);
        }
        EXPECT_EQ(taken.size(), static_cast<size_t>(p.count));
        for (void* block : taken)
            EXPECT_TRUE(p.pool.Free(block));
        EXPECT_TRUE(Pool::Init());
        EXPECT_EQ(p.pool.buffer, storage) << "a second Init makes nothing";
    }
    Pool::Destroy();
    for (const auto& p : pools)
    {
        EXPECT_EQ(p.pool.buffer, nullptr) << p.what;
        EXPECT_EQ(p.pool.Alloc(), nullptr) << p.what;
    }
}

// The second angle is 0.00002 radians. Its cosine differs from 1 by about 2e-10, so the scale
// entries match the unrotated case, while its sine leaves roughly 5e-5 in rows[1]. That entry
// alone tells which matrix was built.
TEST(RenderCustomizers, AUVRotationOfExactlyZeroScalesThenTranslates)
{
    Globals::dt = 0.5f;
    const struct
    {
        float degrees;
        bool turned;
    } cases[] = {{0.0f, false}, {0.00002f * 180.0f / 3.14159265f, true}};
    for (const auto& c : cases)
    {
        ArticleWorld world(json{{"InitialDegree", c.degrees},
                            {"InitialScale", {{"U", 2}, {"V", 3}}},
                            {"ScalePerSec", {{"U", 1}, {"V", 0}}},
                            {"InitialTranslate", {{"U", 0.5f}, {"V", 0}}},
                            {"TranslatePerSec", {{"U", 1.5f}, {"V", 0.25f}}}});
        CustomizedArticle customized(kUV);
        ASSERT_EQ(customized.owned.article.model.renderCustomizerCount, 1) << world.reports;
        // A single step of 0.5 s advances the initial values by half of each per-second rate: U
        // scale is 2 + 1 * 0.5 and U translation 0.5 + 1.5 * 0.5 = 1.25, of which the wrap keeps
        // 0.25.
        customized.owned.article.ApplyRenderCustomizers(0xFFFFFFFF);
        const float* rows = customized.Rows();
        // Scale (2.5, 3); translation (0.5 + 0.75, 0.125) wrapped to (0.25, 0.125).
        EXPECT_NEAR(rows[0], 2.5f, 1e-6f);
        EXPECT_NEAR(rows[5], 3.0f, 1e-6f);
        EXPECT_FLOAT_EQ(rows[2], 0.25f);
        EXPECT_FLOAT_EQ(rows[6], 0.125f);
        EXPECT_EQ(rows[3], 0.0f);
        EXPECT_EQ(rows[7], 0.0f);
        if (c.turned)
            EXPECT_NE(rows[1], 0.0f) << "the rotating matrix";
        else
            EXPECT_EQ(rows[1], 0.0f) << "scale, then translate";
    }
    // The frame time is a global read by the customizers, so it is put back to 0 for the tests
    // that follow.
    Globals::dt = 0.0f;
}

TEST(RenderCustomizers, ATwoByTwoFlipBookWrapsFromItsLastFrameToItsFirst)
{
    ArticleWorld world;
    CustomizedArticle customized(kFlipBook);
    ASSERT_EQ(customized.owned.article.model.renderCustomizerCount, 1) << world.reports;
    auto* data = static_cast<World::TextureAnimationInstanceData*>(
        customized.owned.article.renderCustomizers[0].instanceData);
    Globals::dt = 1.0f / 60.0f; // each frame shows 1/60 s
    // Cells 2, 3, 4, 1: (column / 2, (2 - row) / 2) wrapped.
    const struct
    {
        uint32_t index;
        // For cell 2, column 1 and row 0 give (1/2, 2/2), and the V of 1 wraps to 0. For cell 3,
        // column 0 and row 1 give (0, 1/2). Halves are exact in floating point, which allows
        // EXPECT_EQ below.
        float u, v;
    } steps[] = {{1, 0.5f, 0.0f}, {2, 0.0f, 0.5f}, {3, 0.5f, 0.5f}, {0, 0.0f, 0.0f}};
    for (const auto& step : steps)
    {
        // The table starts at index 0, and a step of one full display time moves on before the
        // matrix is written, so the first call already shows index 1. The fourth call wraps from 3
        // to 0.
        customized.owned.article.ApplyRenderCustomizers(0xFFFFFFFF);
        EXPECT_EQ(data->currentTextureFrameTableIndex, step.index);
        EXPECT_EQ(customized.Rows()[2], step.u) << step.index;
        EXPECT_EQ(customized.Rows()[6], step.v) << step.index;
        EXPECT_EQ(customized.Rows()[0], 1.0f);
    }
    Globals::dt = 0.0f;
}

TEST(RenderCustomizers, AMaskOfZeroAppliesNothing)
{
    ArticleWorld world(json{{"InitialScale", {{"U", 2}, {"V", 2}}}});
    CustomizedArticle customized(kUV);
    // Copies all eight floats, since Rows points into the live block and would otherwise be
    // compared with itself.
    const std::vector<float> before(customized.Rows(), customized.Rows() + 8);
    customized.owned.article.ApplyRenderCustomizers(0);
    EXPECT_EQ(std::vector<float>(customized.Rows(), customized.Rows() + 8), before);
    // The same article then responds to a full mask, which shows that the mask and not a missing
    // customizer held it back. No scale rate is set, so the result is 2 whatever the frame time.
    customized.owned.article.ApplyRenderCustomizers(0xFFFFFFFF);
    EXPECT_EQ(customized.Rows()[0], 2.0f);
}

TEST(ModelInstanceArticle, ATemporaryArticlesRenderablesGoWhenTheFramesTemporaryNodesAre)
{
    // The inner scope ends the article, scene and world before Shutdown, while the scene graph
    // they use is still running.
    Graphics::SceneGraph::Startup();
    {
        ArticleWorld world;
        Fixtures::TestScene scene;
        StoredInstance stored(json::object());
        OwnedArticle owned(stored.Asset(), true);
        owned.article.model.Show(&scene.scene);
        Graphics::Renderable3D* renderable = owned.article.model.GetRenderable(0);
        EXPECT_EQ(renderable->scene, &scene.scene);
        EXPECT_TRUE(renderable->Attached());
        // Ending the frame releases the temporary nodes, so the renderable pointer must not be
        // followed afterwards. The check therefore asks the scene for its counts instead.
        Graphics::SceneGraph::RenderFrameEnd();
        EXPECT_EQ(scene.scene.rendurablez.reg_cast.loCount + scene.scene.rendurablez.reg_cast.hiCount, 0)
            << "taken out of its scene by the detach callback";
    }
    Graphics::SceneGraph::Shutdown();
}

} // namespace ModelInstanceArticleTest
