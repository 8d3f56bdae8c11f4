// The render asset records: each type's fix is its record's, and the fixes
// relocate what the formats say, leave optional offsets at 0, reach parameters by
// their type, arrays after their headers and offsets counted from chunks.
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Util/RTTID.h"
#include "Schema/World/CinematicAsset.h"
#include "Schema/World/CollisionMeshAsset.h"
#include "Schema/World/EffectAsset.h"
#include "Schema/World/GeometryAsset.h"
#include "Schema/World/ModelAsset.h"
#include "Schema/World/ShaderAsset.h"
#include "Schema/World/SkeletonAsset.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using json = nlohmann::json;
using Fixtures::BlobDamage;
using Fixtures::ExpectRefusedUntouched;
using Fixtures::RecordBlob;
using Fixtures::SetStoredWord;
using Fixtures::StoredWord;


class RenderAssets : public ::testing::Test
{
protected:
    // The first test reads the type table directly, by name and by index, so it has to be filled
    // before a test starts.
    void SetUp() override { Util::RTTID_TableInit(); }
};

// The table is checked from both ends: the types listed here must lead to a fix record of the
// right size, and the types in the second list must have a record but no fix.
TEST_F(RenderAssets, EveryRenderTypeIsFixedByItsRecord)
{
    struct Case
    {
        const char* type;
        // The size of the record's fixed part only, without the arrays that follow it.
        // ImmediateModel has a size of 2 although its geometries start at 8.
        size_t size;
    } const cases[] = {
        {"VertexDecl", 2},     {"ShaderCodeBlob", 8},     {"SkeletonBlob", 12}, {"GenericShader", 72},
        {"StaticGeometry", 96}, {"SkinGeometry", 144},    {"ImmediateGeometry", 32}, {"Texture", 16},
        {"Curve", 52},         {"RenderMode", 4},         {"Effect", 36},       {"Material", 24},
        {"TextureAnimationSettings", 20}, {"DTRMovieSettings", 32}, {"Model", 96}, {"ImmediateModel", 2},
        {"CameraFlyBlob", 16}, {"CinematicBlob", 532},    {"CollisionMeshBlob", 40}, {"BasicCurve", 8},
        {"BasicPolygon", 8},   {"Basic3D", 128},          {"Clip", 16},
    };
    for (const Case& c : cases)
    {
        // The names are those of the type table and can differ from the record names used
        // elsewhere here: CinematicBlob in this list is written as Cinematic in the tests below.
        // The result is an index, negative when the name is not found, so it is checked before it
        // is used on the table.
        const int tid = Util::RTTID_FindName(c.type);
        ASSERT_GE(tid, 0) << c.type;
        const Schema::RecordType* record = Util::g_rttidDataTable[tid].fixCB;
        ASSERT_NE(record, nullptr) << c.type << " has no fix";
        EXPECT_EQ(record->size, c.size) << c.type;
    }
    // Types without a fix keep their records for the tools only.
    for (const char* type : {"LightKit", "LightKitScene", "GlobalFX", "UVMovementSettings", "DTRFrontBufferSettings"})
    {
        EXPECT_NE(Schema::FindRecordType(type), nullptr) << type;
        EXPECT_EQ(Util::g_rttidDataTable[Util::RTTID_FindName(type)].fixCB, nullptr) << type;
    }
}

TEST_F(RenderAssets, GeometryLeavesOptionalOffsetsAtZeroAndRelocatesTheRest)
{
    // Nothing is given, so the stored offsets are all 0. That is what separates the two kinds of
    // offset: an optional one stays 0 and reads as null, while the others become the blob's start
    // and say nothing about whether there is data.
    RecordBlob blob("StaticGeometry", json::object());
    ASSERT_TRUE(blob.Fix("StaticGeometry"));
    World::GeometryAsset& geometry = blob.As<World::GeometryAsset>();
    EXPECT_EQ(geometry.collKDTree.Get(), nullptr);
    EXPECT_EQ(geometry.batches.GetRaw(), nullptr);
    // The raw words are looked at as well as the pointers, so the test does not depend on how the
    // pointer type reports a 0.
    EXPECT_EQ(Endian::LoadBig<uint32_t>(blob.data + 80), 0u) << "collKDTree stays 0";
    EXPECT_EQ(Endian::LoadBig<uint32_t>(blob.data + 92), 0u) << "batches stay 0";
    EXPECT_EQ(static_cast<void*>(geometry.streamMapBuffer.Get()), blob.data) << "a stored 0 becomes the base";
    EXPECT_EQ(static_cast<void*>(geometry.lods.Get()), blob.data);
}

TEST_F(RenderAssets, MaterialParametersAreReachedByTheirType)
{
    // The type decides which member holds the value, so each entry gives a different one. Type 9
    // has no values to place; its 8 is a bare offset that the fix moves to data + 8 without
    // looking at what lies there.
    const json params = {
        {{"type", 0}, {"debugIndex", 1}, {"f", {1.5, 2.0}}},
        {{"type", 1}, {"debugIndex", 0}, {"i", {7}}},
        {{"type", 2}, {"debugIndex", 0}, {"b", {1, 2, 3}}},
        {{"type", 3}, {"debugIndex", 0}, {"elementCount", 1}, {"samp", {{"texture", "0x99"}, {"wad", 5}}}},
        {{"type", 9}, {"debugIndex", 0}, {"elementCount", 4}, {"p", 8}},
    };
    // The fourth entry is used again on its own in the second list, which shows that both
    // parameter lists are fixed by the same rules.
    RecordBlob blob("StaticGeometry", {{"geomParams", params}, {"rendParams", {params[3]}}});
    ASSERT_TRUE(blob.Fix("StaticGeometry"));

    const World::GeometryAsset& geometry = blob.As<World::GeometryAsset>();
    ASSERT_EQ(geometry.geomParamCount.get(), 5);
    const World::MaterialParam* p = geometry.geomParams.Get();
    EXPECT_EQ(p[0].f.Get()[1].get(), 2.0f);
    EXPECT_EQ(p[1].i->get(), 7u);
    EXPECT_EQ(p[2].b.Get()[2].get(), 3);
    EXPECT_EQ(p[3].samp->texture.Get(), 0x99u);
    EXPECT_EQ(p[3].samp->wad.get(), 5u);
    EXPECT_EQ(p[4].p.GetRaw(), blob.data + 8) << "a type that loads nothing is relocated, not read";
    EXPECT_EQ(p[4].elementCount.get(), 4);
    EXPECT_EQ(geometry.rendParams->samp->texture.Get(), 0x99u);
    // The reader follows the relocated pointers down to the sampler, so it can be used on a blob
    // that has already been fixed. The UID comes back as a hex string, as it was given.
    EXPECT_EQ(Tools::ReadRecord(RecordBlob::Type("StaticGeometry"), blob.data)["geomParams"][3]["samp"]["texture"],
              "0x99");
}

TEST_F(RenderAssets, GeometryPointsItsCollisionTreeAtTheTreesArrays)
{
    // Only the contents of the tree are described. No count or position is given, so the places
    // checked below come from the number of branches.
    const json tree = {{"branches", {{{"leftInfo", 1}}, {{"rightValue", 2.5}}}},
                       {"triangles", {{{"v0", 24}}, {{"v0", 36}, {"offset", 3}}, {{"v0", 0}}}}};
    RecordBlob blob("StaticGeometry", {{"collKDTree", tree}});
    ASSERT_TRUE(blob.Fix("StaticGeometry"));

    Math::CollKDTree* kd = blob.As<World::GeometryAsset>().collKDTree.Get();
    ASSERT_NE(kd, nullptr);
    // Positions are counted from the tree and not from the blob. The tree's header takes 16 bytes
    // and a branch 16, so with 2 branches the triangles start at 16 + 2 * 16 = 48.
    char* start = reinterpret_cast<char*>(kd);
    EXPECT_EQ(reinterpret_cast<char*>(kd->branchList.Get()), start + 16);
    EXPECT_EQ(reinterpret_cast<char*>(kd->triangleList.Get()), start + 16 + 2 * 16);
    EXPECT_EQ(kd->branchList.Get()[1].rightValue.get(), 2.5f);
    EXPECT_EQ(kd->triangleList.Get()[1].v0.StoredOffset(), 36u) << "vertex references wait for the geometry";
    EXPECT_EQ(kd->triangleList.Get()[1].offset.get(), 3u);
}

TEST_F(RenderAssets, SkinGeometryFixesPalettesMorphsAndRuns)
{
    // Arrays that share a count have to agree: two entries in staticStreamMap call for 2 + 4 = 6
    // in skinBufferMap. The two palettes have lists of different lengths, so a mix-up between
    // their offsets or counts would show.
    const json value = {
        {"influenceSections", {{{"size", 10}, {"influenceCount", 2}}}},
        {"staticStreamMap", {1, 2}},
        {"skinBufferMap", {0, 1, 2, 3, 4, 5}},
        {"animBoundBoneIndexData", {4}},
        {"animBoundSphereData", {{{"data", {1, 2, 3, 0.5}}}}},
        {"wiiPaletteList",
         {{{"displayListSize", 2}, {"matList", {{{"joint", 1}, {"slot", 3}}, {{"joint", 2}, {"slot", 6}}}}},
          {{"displayListSize", 1}, {"matList", {{{"joint", 7}, {"slot", 0}}}}}}},
        {"morphList",
         {{{"runList", {{{"offset", 40}, {"count", 2}, {"format", 0}}, {{"offset", 80}, {"count", 1}, {"format", 1}}}},
           {"data", 16},
           {"posScale", 0.25}}}},
    };
    RecordBlob blob("SkinGeometry", value);
    ASSERT_TRUE(blob.Fix("SkinGeometry"));

    const World::SkinGeometryAsset& skin = blob.As<World::SkinGeometryAsset>();
    // The count was not given; the writer takes it from the length of the stream map.
    EXPECT_EQ(skin.staticStreamCount.get(), 2);
    EXPECT_EQ(skin.skinBufferMap.Get()[5].get(), 5);
    EXPECT_EQ(skin.animBoundSphereData->data[3].get(), 0.5f);
    ASSERT_EQ(skin.wiiPaletteCount.get(), 2);
    // Two steps of relocation are needed here, first the palette list and then the matrix list
    // inside each palette. The next line checks that the second palette got its own list and not
    // that of the first.
    EXPECT_EQ(skin.wiiPaletteList.Get()[0].matList.Get()[1].slot.get(), 6);
    EXPECT_EQ(skin.wiiPaletteList.Get()[1].matList->joint.get(), 7);
    ASSERT_EQ(skin.morphCount.get(), 1u);
    const World::MorphData& morph = *skin.morphList;
    EXPECT_EQ(morph.runList.Get()[1].offset.get(), 80u);
    EXPECT_EQ(morph.runList.Get()[1].format.get(), 1);
    // The morph data was given as the bare offset 16, so it is moved to that place in the blob and
    // nothing is read from there.
    EXPECT_EQ(morph.data.GetRaw(), blob.data + 16);
    // Equality with the whole description means that the reader must not add a field which the
    // description leaves out. A new field in a morph or a run therefore has to be added to the
    // description too.
    EXPECT_EQ(Tools::ReadRecord(RecordBlob::Type("SkinGeometry"), blob.data)["morphList"], value["morphList"]);
}

TEST_F(RenderAssets, WriterChecksArraysThatShareACount)
{
    // skinBufferMap holds staticStreamCount + 4 entries.
    EXPECT_THROW(RecordBlob("SkinGeometry", {{"staticStreamMap", {1}}, {"skinBufferMap", {0, 1, 2, 3}}}),
                 Tools::RecordError);
}

TEST_F(RenderAssets, EffectArraysStartAtTheFirstMultipleOf8PastTheHeader)
{
    // The shaders differ on purpose: the first has two index lists and no render mode, the second
    // a render mode and no lists. The third parameter format is empty, so the fix also meets a
    // list with no entries.
    const json value = {
        {"paramFormats",
         {{{"entries", {{{"id", "diffuse"}, {"size", 16}, {"offset", 0}}, {{"id", "tint"}, {"offset", 16}}}}},
          {{"entries", {{{"id", "uvScale"}}}}},
          json::object()}},
        {"shaders",
         {{{"shaderID", "0x10"}, {"materialParamIndices", {1, 0}}, {"geometryParamIndices", {0}}},
          {{"shaderID", "0x11"}, {"renderModeID", "0x12"}}}},
        {"techniques", {{{"name", "Main"}, {"lodMax", 1}}}},
        {"features", {{{"passIndex", 0}, {"passCount", 2}}}},
        {"lods", {{{"featureCount", 1}}}},
        {"passes", {{{"shaderIndex", 1}}, {{"shaderIndex", 0}}}},
    };
    RecordBlob blob("Effect", value);
    // The header is 36 bytes long and the next multiple of 8 is 40, where the first shader begins
    // with its 8-byte id. In big-endian order the high word at 40 is 0 and the low word at 44 is
    // 0x10. This is read from the stored bytes, so it checks the writer apart from the fix.
    EXPECT_EQ(StoredWord(blob.stored, 40), 0u) << "the first shader's id lies at 40";
    EXPECT_EQ(StoredWord(blob.stored, 44), 0x10u);
    ASSERT_TRUE(blob.Fix("Effect"));

    World::EffectAsset& effect = blob.As<World::EffectAsset>();
    // The record stores no offset for the shaders. The span is worked out from the header, so its
    // position has to follow the same rule as the writer's.
    const std::span<World::EffectShaderAsset> shaders = effect.Shaders();
    ASSERT_EQ(shaders.size(), 2u);
    EXPECT_EQ(reinterpret_cast<char*>(shaders.data()), blob.data + 40);
    // The first list holds the material indices and the second the geometry indices, in the order
    // of the two names in the description.
    EXPECT_EQ(shaders[0].paramIndices[0].Get()[0].get(), 1);
    EXPECT_EQ(shaders[0].paramIndices[1]->get(), 0);
    EXPECT_EQ(shaders[1].renderModeID.Get(), 0x12u);
    EXPECT_STREQ(effect.Techniques()[0].name.Get(), "Main");
    // A shader takes 32 bytes, so the techniques begin at 40 + 2 * 32 = 104.
    EXPECT_EQ(reinterpret_cast<char*>(effect.Techniques().data()), blob.data + 40 + 2 * 32);
    EXPECT_EQ(effect.Passes()[0].shaderIndex.get(), 1);
    EXPECT_STREQ(effect.paramFormats[0].entries.Get()[1].id.Get(), "tint");
    EXPECT_STREQ(effect.paramFormats[1].entries->id.Get(), "uvScale");
    EXPECT_EQ(Tools::ReadRecord(RecordBlob::Type("Effect"), blob.data)["techniques"][0]["name"], "Main");
}

TEST_F(RenderAssets, ShaderAndMaterialParametersFollowTheirRecords)
{
    const json param = {{"type", 1}, {"debugIndex", 0}, {"i", {42}}};
    // The two parameter formats and the two parameters have to match in number, because the
    // parameters are counted by the formats. The header's 72 bytes are already a multiple of 8, so
    // the parameters follow it with no gap.
    RecordBlob shader("GenericShader",
                      {{"shaderParamFormats", {{"entries", {{{"id", "a"}}, {{"id", "b"}}}}}},
                       {"params", {param, {{"type", 2}, {"debugIndex", 0}, {"b", {9}}}}},
                       {"shaderOps", {{"states", {1, 0, 0, 4}}}}});
    ASSERT_TRUE(shader.Fix("GenericShader"));
    World::GenericShaderAsset& generic = shader.As<World::GenericShaderAsset>();
    ASSERT_EQ(generic.Params().size(), 2u);
    EXPECT_EQ(reinterpret_cast<char*>(generic.Params().data()), shader.data + 72);
    EXPECT_EQ(generic.Params()[0].i->get(), 42u);
    EXPECT_EQ(generic.Params()[1].b->get(), 9);
    EXPECT_EQ(generic.shaderOps.states.Get()[3].get(), 4);
    // Here one parameter meets no formats at all, and the writer refuses the record.
    EXPECT_THROW(RecordBlob("GenericShader", {{"params", {param}}}), Tools::RecordError)
        << "one value per parameter format";

    // A material has a parameter count of its own, which the writer sets from the array. No
    // formats are needed, unlike in the shader above.
    RecordBlob material("Material", {{"effectID", "0x5"}, {"params", {param}}});
    ASSERT_TRUE(material.Fix("Material"));
    World::MaterialAsset& m = material.As<World::MaterialAsset>();
    EXPECT_EQ(m.materialParamCount.get(), 1);
    EXPECT_EQ(reinterpret_cast<char*>(m.Params().data()), material.data + 24);
    EXPECT_EQ(m.Params()[0].i->get(), 42u);
}

TEST_F(RenderAssets, ModelPrototypeArraysFollowTheHeaderInOrder)
{
    // No child transforms and no light-sector data: the arrays start at the next
    // multiple of 8 past the 96-byte header, which is 96 itself (a multiple of 16
    // too, since the alignment counts from the record's start).
    const json narrow = {{"geometries", {"0xA", "0xB"}},
                         {"refModels", {"0xC"}},
                         {"instanceParamKeys", {5}},
                         {"instanceParamData", {{{"paramType", 3}}}},
                         {"rendGeometries", {0, 1, 1}},
                         {"rendTransforms", {0, 0, 0}},
                         {"refParents", {0}},
                         {"refFilters", {2}},
                         {"parts", {{{"partIndex", {0x1, 0x2}}, {"rendCount", 3}}}},
                         {"refFlags", {1}}};
    RecordBlob blob("Model", narrow);
    ASSERT_TRUE(blob.Fix("Model"));
    World::ModelPrototypeAsset& model = blob.As<World::ModelPrototypeAsset>();
    // The UIDs take 8 bytes each. Two geometries from 96 and one reference model bring the next
    // array, the keys, to 96 + 24 = 120.
    EXPECT_EQ(reinterpret_cast<char*>(model.Geometries().data()), blob.data + 96);
    EXPECT_EQ(model.Geometries()[1].Get(), 0xBu);
    EXPECT_EQ(model.RefModels()[0].Get(), 0xCu);
    EXPECT_EQ(model.InstanceParamKeys()[0].get(), 5u);
    EXPECT_EQ(model.InstanceParamData()[0].paramType.get(), 3);
    // 3 + 3 + 1 + 1 sixteen-bit entries from 136 leave the parts 4-byte aligned.
    EXPECT_EQ(reinterpret_cast<char*>(model.Parts().data()), blob.data + 96 + 24 + 8 + 8 + 16);
    // The index is stored as two sixteen-bit halves with the high one first, so {0x1, 0x2} reads
    // as 0x1 * 0x10000 + 0x2 = 0x10002.
    EXPECT_EQ(model.Parts()[0].PartIndex(), 0x10002u);
    EXPECT_EQ(model.RefFlags()[0].get(), 1);
    // The single flag byte comes last, with no padding behind it: 152 + 8 for the part + 1 = 161.
    EXPECT_EQ(blob.stored.size(), 96 + 24 + 8 + 8 + 16 + 8 + 1u);

    // One child transform: 16 bytes from the record's start, and an odd number of
    // sixteen-bit entries before the parts, which then lie at 2 mod 4.
    RecordBlob wide("Model", {{"childTransforms", {json::object()}}, {"childParents", {0}},
                              {"parts", {{{"partIndex", {0, 9}}}}}});
    ASSERT_TRUE(wide.Fix("Model"));
    World::ModelPrototypeAsset& withChild = wide.As<World::ModelPrototypeAsset>();
    EXPECT_EQ(reinterpret_cast<char*>(withChild.ChildTransforms().data()), wide.data + 96);
    // The child transform takes 48 bytes from 96 and its parent entry 2, so the part begins at
    // 146, which is not a multiple of 4. The index must be put together from its halves here,
    // since a 32-bit field would ask for more alignment than the place has.
    EXPECT_EQ(reinterpret_cast<char*>(withChild.Parts().data()), wide.data + 96 + 48 + 2);
    EXPECT_EQ(withChild.Parts()[0].PartIndex(), 9u);
}

TEST_F(RenderAssets, SkeletonClustersFollowTheHeaderWithoutAlignment)
{
    // The joint count is not given. It comes from the two parentIndices, and both matrix lists
    // have two entries to match it.
    const json value = {
        {"evaluators", {{{"transformCount", 3}}}},
        {"groups", {{{"evalIndex", 0}, {"parent", -1}}, {{"parent", 0}}}},
        {"clusters",
         {{{"parentIndices", {255, 0}},
           {"sections", {{{"start", 1}, {"size", 2}}}},
           {"invBindMat", {json::object(), {{"v", {{{"data", {1, 2, 3, 4}}}}}}}},
           {"descaleInvBindMat", {json::object(), json::object()}},
           {"geomIndices", {0}},
           {"wiiVBoneList", {{{"srcBone", {0, 1}}, {"srcWeight", {128, 127}}}}},
           {"jointStart", 4}}}},
    };
    RecordBlob blob("SkeletonBlob", value);
    ASSERT_TRUE(blob.Fix("SkeletonBlob"));
    World::SkeletonBlobAsset& skeleton = blob.As<World::SkeletonBlobAsset>();
    // The header takes 12 bytes, the evaluator 4 and the two groups 4 each, so the cluster starts
    // at 24. The arrays are simply laid end to end.
    EXPECT_EQ(reinterpret_cast<char*>(skeleton.Clusters().data()), blob.data + 12 + 4 + 8);
    World::SkinCluster& cluster = skeleton.Clusters()[0];
    EXPECT_EQ(cluster.jointCount.get(), 2);
    EXPECT_EQ(cluster.parentIndices->get(), 255);
    EXPECT_EQ(cluster.invBindMat.Get()[1].v[0].data[3].get(), 4.0f);
    EXPECT_EQ(cluster.wiiVBoneList->srcWeight[1].get(), 127);
    // The parent has to be read as a signed value. In the cluster above, the parent index 255 is
    // kept as 255 and does not turn into -1.
    EXPECT_EQ(skeleton.Groups()[0].parent.get(), -1);
    // One joint is given with an empty matrix list, so the lengths 1 and 0 conflict and the writer
    // throws.
    EXPECT_THROW(RecordBlob("SkeletonBlob", {{"clusters", {{{"parentIndices", {1}}, {"invBindMat", json::array()}}}}}),
                 Tools::RecordError)
        << "a cluster's matrices share its joint count";
}

TEST_F(RenderAssets, CinematicChunkOffsetsCountFromTheirChunk)
{
    const json camera = {{"fps", 30}, {"breakKeys", {10}}, {"keys", {{{"yfov", 1.0}}, {{"yfov", 2.0}}}}};
    // The chunks differ: the first has an animation and the second only a camera flight. With two
    // chunks, at least one cannot lie at the start of the chunk data, so an offset counted from
    // the wrong place would not go unnoticed.
    const json value = {
        {"numClips", 1},
        {"clipsTable", {{{"clipID", {0, 5}}, {"endFrame", 10}}}},
        {"chunkTOC",
         {{{"chunk", {{"chunkTime", 2.0}, {"cameraAnim", camera}, {"anims", {{{"modelIndex", 0}, {"anim", {1, 2, 3}}}}}}}},
          {{"chunk", {{"chunkTime", 1.5}, {"cameraAnim", camera}}}}}},
        {"modelTable", {{{"model", {9, 8}}}}},
    };
    RecordBlob blob("Cinematic", value);
    ASSERT_TRUE(blob.Fix("Cinematic"));

    World::CinematicAsset& cinematic = blob.As<World::CinematicAsset>();
    // The clip id is stored in two halves, and {0, 5} makes 5.
    EXPECT_EQ(cinematic.clipsTable[0].ClipID(), 5u);
    ASSERT_EQ(cinematic.numChunks.get(), 2u);
    World::CinematicChunkHeader* chunk = cinematic.Chunk(0);
    EXPECT_EQ(chunk->chunkTime.get(), 2.0f);
    // As stored, the chunk's offsets count from the chunk, and the camera flight's
    // from the camera flight.
    const size_t chunkAt = blob.OffsetOf(chunk);
    // Expected places are built from the stored words. The word 8 bytes into the chunk holds the
    // camera flight's distance from the chunk, so the chunk's own position has to be added before
    // it can be compared with a position in the blob.
    const size_t cameraAt = chunkAt + StoredWord(blob.stored, chunkAt + 8);
    EXPECT_EQ(blob.OffsetOf(chunk->cameraAnim.Get()), cameraAt);
    // The base changes once more at this level: the word 12 bytes into the camera flight counts
    // from the flight and not from the chunk that holds it.
    EXPECT_EQ(blob.OffsetOf(chunk->cameraAnim->breakKeys.Get()), cameraAt + StoredWord(blob.stored, cameraAt + 12));
    EXPECT_EQ(chunk->cameraAnim->breakKeys->get(), 10u);
    EXPECT_EQ(chunk->cameraAnim->Keys()[1].yfov.get(), 2.0f);
    // The parts are a 16-byte header, two keys of 56 bytes and one 4-byte break key, 132 bytes in
    // all.
    EXPECT_EQ(chunk->cameraSize.get(), 16 + 2 * 56 + 4u) << "the camera flight's whole blob";
    const World::CinematicAnim& anim = chunk->Anims()[0];
    // The animation table begins 16 bytes into the chunk and an entry keeps its offset at byte 8.
    // That offset counts from the chunk, not from the entry.
    EXPECT_EQ(blob.OffsetOf(anim.anim.Get()), chunkAt + StoredWord(blob.stored, chunkAt + 16 + 8));
    EXPECT_EQ(anim.anim.Get()[2].get(), 3);
    EXPECT_EQ(cinematic.Chunk(1)->chunkTime.get(), 1.5f);
    EXPECT_EQ(cinematic.ModelTable()[0].model.Get()[1].get(), 8);

    // Reading back after the fix shows that the reader, too, finds the nested arrays although
    // their stored offsets had different starting points.
    json read = Tools::ReadRecord(RecordBlob::Type("Cinematic"), blob.data);
    EXPECT_EQ(read["chunkTOC"][0]["chunk"]["cameraAnim"]["breakKeys"], camera["breakKeys"]);
    EXPECT_EQ(read["chunkTOC"][0]["chunk"]["anims"], value["chunkTOC"][0]["chunk"]["anims"]);
}

TEST_F(RenderAssets, CollisionMeshRecordPastTheHeaderCountsFromItsStart)
{
    // The record is written on its own, so its offsets count from its own first byte. They remain
    // right after the record is placed behind other data only if the fix uses that same byte as
    // the base.
    std::vector<uint8_t> record = Tools::WriteRecord(RecordBlob::Type("CollisionMesh"),
                                                     {{"AABBExtents", {1, 2, 3}}, {"surfaces", {"0x77", "0x78"}}});
    // A tagged blob: header, an 8-byte packfile, then the record.
    std::vector<uint8_t> bytes(kCollMeshBlobHeaderSize + 8, 0);
    Endian::StoreBig<uint32_t>(&bytes[0], kCollMeshBlobTag);
    // The word at 4 holds the packfile's size. The lookup below skips the header and these 8
    // bytes, which brings it to 24.
    Endian::StoreBig<uint32_t>(&bytes[4], 8);
    bytes.insert(bytes.end(), record.begin(), record.end());
    RecordBlob blob(bytes);

    char* at = static_cast<char*>(xHavok_GetCollMeshBlobData(blob.data, bytes.size()));
    ASSERT_EQ(at, blob.data + 24);
    // The blob's two ends and the record's start are passed separately: the ends limit what may be
    // reached, while the start is what the offsets are added to. In the other tests the two starts
    // are the same address.
    ASSERT_TRUE(Schema::CheckAndFix(RecordBlob::Type("CollisionMesh"), blob.data, blob.data + bytes.size(), at, nullptr));
    const auto& mesh = *reinterpret_cast<World::CollisionMeshBlobAsset*>(at);
    EXPECT_EQ(mesh.surfaces.Get()[1].Get(), 0x78u);
    // The surfaces come right behind the record's 40 bytes. Counting from the blob's start would
    // have given a place 24 bytes too early.
    EXPECT_EQ(reinterpret_cast<const char*>(mesh.surfaces.Get()), at + 40);
    EXPECT_EQ(mesh.AABBExtents[2].get(), 3.0f);
}

TEST_F(RenderAssets, ImmediateRecordsFixTheirParametersAndGeometries)
{
    // The second setting is empty, so its parameter count of 0 has to survive next to a neighbour
    // that does have parameters.
    RecordBlob instance("ImmediateInstance",
                        {{"rendSettings",
                          {{{"rendParams", {{{"type", 1}, {"debugIndex", 0}, {"i", {3}}}}}}, json::object()}}});
    ASSERT_TRUE(instance.Fix("ImmediateInstance"));
    const World::ImmediateInstanceAsset& asset = instance.As<World::ImmediateInstanceAsset>();
    ASSERT_EQ(asset.rendCount.get(), 2);
    EXPECT_EQ(asset.rendSettings->rendParams->i->get(), 3u);
    EXPECT_EQ(asset.rendSettings.Get()[1].rendParamCount.get(), 0);

    RecordBlob prototype("ImmediateModel", {{"geometries", {"0x1", "0x2"}}});
    ASSERT_TRUE(prototype.Fix("ImmediateModel"));
    World::ImmediatePrototypeAsset& proto = prototype.As<World::ImmediatePrototypeAsset>();
    // The header is only 2 bytes long, but the geometries are 8-byte UIDs and start at the next
    // multiple of 8.
    EXPECT_EQ(reinterpret_cast<char*>(proto.Geometries().data()), prototype.data + 8);
    EXPECT_EQ(proto.Geometries()[1].Get(), 2u);
}

TEST_F(RenderAssets, DamagedBlobsAreRefusedWithAReport)
{
    // With the 96-byte header in front, the first parameter lies at 96 and the second at 104. The
    // cases use this directly: 96 + 8 + 4 is the word that holds the sampler's offset in the
    // second parameter.
    const json params = {{"geomParams", {{{"type", 0}, {"debugIndex", 0}, {"f", {1.0}}},
                                         {{"type", 3}, {"debugIndex", 0}, {"samp", json::object()}}}}};
    const json tree = {{"collKDTree", {{"branches", {json::object()}}, {"triangles", {json::object()}}}}};
    // No static streams are given, so the buffer map needs exactly its 4 extra entries.
    const json skin = {{"skinBufferMap", {0, 1, 2, 3}},
                       {"wiiPaletteList", {{{"matList", {{{"joint", 1}}}}}}},
                       {"morphList", {{{"runList", {{{"count", 1}}}}}}}};
    // The technique's name is the last thing in the blob. A case below relies on this when it
    // overwrites the final byte to take away the text's terminator.
    const json effect = {{"shaders", {{{"materialParamIndices", {0}}}}}, {"techniques", {{{"name", "T"}}}}};
    const json cinematic = {{"chunkTOC", {{{"chunk", {{"anims", {{{"anim", {1}}}}}}}}}}, {"modelTable", {json::object()}}};
    // The changes keep to one aim per case, and the expected text tells which check has to refuse
    // it. Moving the sampler's offset back by 4 leaves it inside the blob but off the 8-byte
    // boundary its UID needs, hence "aligned" and not "past". Counts set to 0xFFFFFFFF are meant
    // as -1 and must not pass as small numbers.
    const BlobDamage cases[] = {
        {"parameter count past the end", "StaticGeometry", params, [](auto& b) { b[55] = 200; }, "past"},
        {"float values past the end", "StaticGeometry", params,
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[96 + 2], 0xFFFF); }, "past"},
        {"sampler misaligned", "StaticGeometry", params,
         [](auto& b) { SetStoredWord(b, 96 + 8 + 4, StoredWord(b, 96 + 8 + 4) - 4); }, "aligned"},
        {"stream map past the end", "StaticGeometry", json::object(),
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[58], 1); SetStoredWord(b, 72, 96); }, "past"},
        {"tree past the end", "StaticGeometry", tree, [](auto& b) { SetStoredWord(b, 80, 0x7FFFFFF0); }, "past"},
        {"tree branches past the end", "StaticGeometry", tree,
         [](auto& b) { SetStoredWord(b, StoredWord(b, 80), 1000); }, "run past"},
        {"tree triangles past the end", "StaticGeometry", tree,
         [](auto& b) { SetStoredWord(b, StoredWord(b, 80) + 8, 2); }, "run past"},
        {"batches past the end", "StaticGeometry", json::object(), [](auto& b) { SetStoredWord(b, 92, 4096); }, "past"},
        {"palette list past the end", "SkinGeometry", skin,
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[126], 500); }, "past"},
        {"palette matrices past the end", "SkinGeometry", skin,
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[StoredWord(b, 128) + 2], 0xFFFF); }, "past"},
        {"morph runs past the end", "SkinGeometry", skin,
         [](auto& b) { SetStoredWord(b, StoredWord(b, 136), 0x10000000); }, "past"},
        {"skin buffer map past the end", "SkinGeometry", skin,
         [](auto& b) { SetStoredWord(b, 108, static_cast<uint32_t>(b.size() - 2)); }, "past"},
        {"effect shaders past the end", "Effect", effect,
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[30], 100); }, "run past"},
        {"technique name without its end", "Effect", effect, [](auto& b) { b.back() = 'x'; }, "past the blob's end"},
        {"shader indices past the end", "Effect", effect, [](auto& b) { b[40 + 28] = 200; }, "past"},
        {"material parameters past the end", "Material", {{"params", {{{"type", 1}, {"i", {1}}}}}},
         [](auto& b) { b[20] = 9; }, "run past"},
        {"shader formats and parameters past the end", "GenericShader",
         {{"shaderParamFormats", {{"entries", {{{"id", "a"}}}}}}, {"params", {{{"type", 2}, {"b", {1}}}}}},
         [](auto& b) { b[60] = 3; }, "past"},
        {"state ops of negative size", "GenericShader", json::object(),
         [](auto& b) { SetStoredWord(b, 28, 0xFFFFFFFF); }, "past"},
        {"render states past the end", "RenderMode", json::object(), [](auto& b) { b[2] = 1; }, "run past"},
        {"model arrays past the end", "Model", {{"geometries", {"0x1"}}},
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[2], 40); }, "run past"},
        {"skeleton clusters past the end", "SkeletonBlob", {{"clusters", {json::object()}}},
         [](auto& b) { b[2] = 2; }, "run past"},
        {"cluster joints past the end", "SkeletonBlob", {{"clusters", {{{"parentIndices", {1}}, {"invBindMat", {json::object()}}, {"descaleInvBindMat", {json::object()}}}}}},
         [](auto& b) { b[12 + 27] = 40; }, "past"},
        {"camera keys past the end", "CameraFly", {{"keys", {json::object()}}},
         [](auto& b) { SetStoredWord(b, 4, 2); }, "run past"},
        {"cinematic models past the end", "Cinematic", cinematic, [](auto& b) { SetStoredWord(b, 0, 100); }, "run past"},
        {"chunk past the end", "Cinematic", cinematic,
         [](auto& b) { SetStoredWord(b, StoredWord(b, 16), 0x00FFFFFF); }, "past the blob's end"},
        {"camera flight larger than the blob", "Cinematic", cinematic,
         [](auto& b) {
             // The chunk is found in two steps: the word at 16 leads to the table, whose first
             // word is the chunk's offset, and that offset counts from the place given by the word
             // at 12. The lambdas below repeat this because each gets a newly written blob.
             const uint32_t chunk = StoredWord(b, 12) + StoredWord(b, StoredWord(b, 16));
             SetStoredWord(b, chunk + 4, 0x10000);
         },
         "past"},
        {"camera counted from the blob, not the chunk", "Cinematic", cinematic,
         [](auto& b) {
             const uint32_t chunk = StoredWord(b, 12) + StoredWord(b, StoredWord(b, 16));
             // As an offset from the chunk this is exactly the blob's end, where no camera flight
             // fits. Taken from the blob's start it would land inside the blob, so a check that
             // used the wrong base would let it through.
             SetStoredWord(b, chunk + 8, static_cast<uint32_t>(b.size() - chunk)); // the blob's end, from the chunk
         },
         "past"},
        {"camera flight laid on its own chunk, its cut count on the chunk's camera offset", "Cinematic", cinematic,
         [](auto& b) {
             const uint32_t chunk = StoredWord(b, 12) + StoredWord(b, StoredWord(b, 16));
             SetStoredWord(b, chunk + 4, 0); // cameraSize
             // With the flight on top of the chunk, the word at chunk + 8 is both the offset to be
             // relocated and the flight's cut count. Fixing the one would change the other, so the
             // layout has to be refused.
             SetStoredWord(b, chunk + 8, 0); // cameraAnim: the chunk itself
         },
         "itself"},
        {"animation past the end", "Cinematic", cinematic,
         [](auto& b) {
             const uint32_t chunk = StoredWord(b, 12) + StoredWord(b, StoredWord(b, 16));
             // The first animation entry starts at chunk + 16 and has its count at byte 4. The
             // count becomes 1000 while a single value is stored.
             SetStoredWord(b, chunk + 16 + 4, 1000);
         },
         "past"},
        {"negative surface count", "CollisionMesh", {{"surfaces", {"0x1"}}},
         [](auto& b) { SetStoredWord(b, 32, 0xFFFFFFFF); }, "past"},
        {"vertex declaration cut off", "VertexDecl", {{"channels", {json::object()}}, {"strides", {12, 8}}},
         [](auto& b) { b.pop_back(); }, "run past"},
        {"immediate geometries past the end", "ImmediateModel", {{"geometries", {"0x1"}}},
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[0], 3); }, "run past"},
        {"immediate settings past the end", "ImmediateInstance", {{"rendSettings", {json::object()}}},
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[8], 9); }, "past"},
    };
    ExpectRefusedUntouched(cases);
}

} // namespace
