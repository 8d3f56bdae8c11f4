// Builders over records written by the tools: a static builder draws its
// record's blobs in place (both index levels, the vertex-LOD distance of the
// second, renderables with copies of the parameter template, buffers unbound at
// detach); a skin builder gives each model its own geometry whose slots point
// at the static streams and whose output slot takes each frame's build from the
// render build memory (nothing built without an output configuration, last
// frame's vertices kept when the memory is full); bounds are recomputed only
// when marked.
#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Graphics/StaticBuilder.h"
#include "Engine/Memory/StackAllocator.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/BuildHalves.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TempDir.h"
#include "Tools/Mesh/MeshWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// A static geometry record of a triangle: one stream of positions and the
// index levels of `lodDists` (each the same one-triangle list).
json TriangleGeometry(const std::vector<float>& lodDists, int prim = 3)
{
    // Each level gets its own index buffer id, counting up from 0x20, and differs from the others
    // otherwise only in its distance.
    json lods = json::array();
    for (size_t i = 0; i < lodDists.size(); ++i)
        lods.push_back({{"indexBufferID", 0x20 + i},
                        {"indexCount", 3},
                        {"primCount", 1},
                        {"triCount", 1},
                        {"vertCount", 3},
                        {"lodDist", lodDists[i]}});
    // The view attribute, flags and sector light are arbitrary but distinct values that the tests
    // look for again after reading. Three vertices with a stride of 12 make the 36 bytes of
    // positions a builder test has to supply.
    return {{"boundSphere", {{"data", {0, 0, 0, 1}}}},
            {"boundAABBLower", {{"x", -1}, {"y", -1}, {"z", -1}}},
            {"boundAABBUpper", {{"x", 1}, {"y", 1}, {"z", 1}}},
            {"viewAttrib", 5},
            {"flags", 4},
            {"wiiIndexStride", 2},
            {"vertexCount", 3},
            {"prim", prim},
            {"streams", {{{"vertexBufferID", 0x10}, {"stride", 12}}}},
            {"sectorLight", 0x1234},
            {"lods", lods}};
}

// The first level's distance becomes offDist and the second's becomes vertLodDist. With a single
// level, or a second distance of 0, vertLodDist is 1.0e19, so {50, 0} reads the same as {50}. A
// primitive number of 6 and a third index level are both refused.
TEST(StaticBuilder, ReadsItsDistancesAndPrimitiveFromTheRecord)
{
    const struct
    {
        std::vector<float> lods;
        int prim;
        float off, vertLod;
        // Null where the record must be read; otherwise a piece of text that the error has to
        // contain. The distances of refused cases are not compared.
        const char* refusal;
    } kCases[] = {
        {{50.0f}, 3, 50.0f, 1.0e19f, nullptr},           {{50.0f, 0.0f}, 4, 50.0f, 1.0e19f, nullptr},
        {{0.0f, 20.0f}, 5, 0.0f, 20.0f, nullptr},        {{50.0f}, 6, 0, 0, "primitive kind 6"},
        {{1.0f, 2.0f, 3.0f}, 3, 0, 0, "3 index levels"},
    };
    // Indexed by the record's primitive number, so 3 is a triangle list, 4 a strip and 5 a fan.
    const Graphics::PrimitiveType kPrims[] = {Graphics::PRIMTYPE_POINTLIST,     Graphics::PRIMTYPE_LINELIST,
                                              Graphics::PRIMTYPE_LINESTRIP,     Graphics::PRIMTYPE_TRIANGLELIST,
                                              Graphics::PRIMTYPE_TRIANGLESTRIP, Graphics::PRIMTYPE_TRIANGLEFAN};
    for (const auto& c : kCases)
    {
        Fixtures::RecordBlob blob("StaticGeometry", TriangleGeometry(c.lods, c.prim));
        ASSERT_TRUE(blob.Fix("StaticGeometry"));
        Graphics::GeometryDesc desc;
        std::string error;
        const bool read = Graphics::ReadGeometryDesc(blob.As<World::GeometryAsset>(), desc, &error);
        // A refused record leaves nothing worth checking in the description, so the case ends once
        // the error names its cause.
        if (c.refusal)
        {
            EXPECT_FALSE(read) << c.refusal;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(desc.primType, kPrims[c.prim]);
        EXPECT_EQ(desc.offDist, c.off);
        EXPECT_EQ(desc.vertLodDist, c.vertLod) << c.lods.size() << " levels";
        EXPECT_EQ(desc.viewAttrib.spaceFilter, 5);
        EXPECT_EQ(desc.flags, 4);
        EXPECT_EQ(desc.boundAABB.upper.data[1], 1.0f);
    }
}

// The test owns the streams, index lists and holder arrays and hands the builder pointers to them.
// The builder is declared after them, so it is destroyed first. Attach comes before the geometry's
// handles are compared, and Detach must clear the holders again.
TEST(StaticBuilder, DrawsItsBlobsInPlaceAtBothLevels)
{
    Fixtures::RecordBlob blob("StaticGeometry", TriangleGeometry({60.0f, 25.0f}));
    ASSERT_TRUE(blob.Fix("StaticGeometry"));
    const auto& record = blob.As<World::GeometryAsset>();
    std::vector<uint8_t> positions(36, 0);
    // The two lists name the same three vertices in opposite order, 0 1 2 and 2 1 0, with each
    // index as two bytes, high byte first.
    Tools::Bytes near = Tools::WriteIndexList({{Graphics::PRIMTYPE_TRIANGLELIST, 3, {0, 0, 0, 1, 0, 2}}});
    Tools::Bytes far = Tools::WriteIndexList({{Graphics::PRIMTYPE_TRIANGLELIST, 3, {0, 2, 0, 1, 0, 0}}});
    void* streams[] = {positions.data()};
    const int streamSizes[] = {36};
    void* lists[] = {near.data(), far.data()};
    const int listSizes[] = {int(near.size()), int(far.size())};
    Graphics::VertexBuffer slots[1];
    Graphics::FixedVertexBuffer vertexHolders[1];
    Graphics::FixedIndexBuffer indexHolders[2];

    std::vector<std::string> log;
    Fixtures::RecordingShader shader(&log);
    Fixtures::TestMaterial material(&shader, {{1, 0, 0, 0x100}});
    Graphics::GeometryDesc desc;
    desc.effect = &material.effect;
    desc.material = &material.material;
    // The template holds 1 to 20, with no zero among them, so a copy of it cannot be mistaken for
    // the zeroed block given to the second renderable.
    uint8_t parameters[20];
    for (int i = 0; i < 20; ++i)
        parameters[i] = uint8_t(i + 1);
    desc.rendParamData = reinterpret_cast<Graphics::Effect::ParamData*>(parameters);
    desc.rendParamSize = 20;
    Graphics::StaticBuilder builder;
    std::string error;
    ASSERT_TRUE(Graphics::CreateStaticBuilder(builder, record, desc, {slots, vertexHolders, indexHolders},
                                              {streams, streamSizes, lists, listSizes}, &error))
        << error;
    builder.Attach();

    Graphics::StaticGeometry& geometry = *builder.GetGeometry();
    EXPECT_EQ(geometry.builder, &builder);
    EXPECT_FALSE(geometry.IsDynamic());
    EXPECT_TRUE(geometry.Attached()) << "attached with its builder";
    EXPECT_FALSE(geometry.degenerateBound);
    EXPECT_EQ(geometry.GetVertexCount(), 3);
    EXPECT_EQ(geometry.sectorLight, 0x1234u);
    EXPECT_EQ(geometry.offDist, 60.0f);
    EXPECT_EQ(geometry.vertLodDist, 25.0f);
    ASSERT_EQ(geometry.indexLodCount, 2);
    // Each level points at the very list passed in, and its handle's size is the whole length of
    // that blob.
    for (int level = 0; level < 2; ++level)
    {
        const Graphics::IndexBufferHandle& handle = geometry.indexLods[level].indexBuffer.handle;
        EXPECT_EQ(handle.displayList, lists[level]) << "level " << level << " is drawn from its blob";
        EXPECT_EQ(handle.Size(), uint32_t(listSizes[level]));
        EXPECT_EQ(geometry.indexLods[level].triCount, 1);
        EXPECT_EQ(geometry.indexLods[level].lodVertCount, 3);
    }
    EXPECT_EQ(geometry.vertexBuffers[0].handle, positions.data());

    // Every renderable shares the embedded geometry and copies the template.
    int align = 0;
    // The geometry lives inside the builder, so creating one needs no memory, and CreateGeometry
    // below returns the embedded one whatever block it is given.
    EXPECT_EQ(builder.GetCreateGeometrySize(align), 0);
    const int bytes = builder.GetCreateRenderableSize(align);
    EXPECT_EQ(align, 16);
    // Room for two renderables laid end to end, each with the size and alignment the builder asked
    // for.
    Fixtures::AlignedBlock block(2 * bytes, 16);
    EXPECT_EQ(builder.CreateGeometry(block.data, 0), &geometry);
    Graphics::Renderable3D* first = builder.CreateRenderable(block.data, bytes, &geometry, nullptr);
    ASSERT_NE(first, nullptr);
    uint8_t own[20] = {};
    // A parameter block passed here takes the place of the template; the null passed for the first
    // renderable selects the template.
    Graphics::Renderable3D* second = builder.CreateRenderable(block.data + bytes, bytes, &geometry,
                                                              reinterpret_cast<Graphics::Effect::ParamData*>(own));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::memcmp(first->paramData, parameters, 20), 0) << "a copy of the template";
    EXPECT_NE(static_cast<void*>(first->paramData), static_cast<void*>(parameters));
    EXPECT_EQ(std::memcmp(second->paramData, own, 20), 0) << "a copy of the given block";
    EXPECT_EQ(first->viewAttrib.spaceFilter, 5);
    EXPECT_EQ(first->geom, &geometry);
    // This call aims at the memory where the first renderable still lives, so the size has to be
    // refused before anything is written there.
    EXPECT_EQ(builder.CreateRenderable(block.data, bytes - 1, &geometry, nullptr), nullptr) << "a byte short";
    builder.DestroyRenderable(first);
    builder.DestroyRenderable(second);

    // Both renderables are destroyed before this, while the geometry they point to is still
    // attached.
    builder.Detach();
    EXPECT_FALSE(geometry.Attached());
    EXPECT_EQ(indexHolders[0].GetReadBuffer(), nullptr) << "unbound at detach";
    EXPECT_EQ(vertexHolders[0].GetReadBuffer(), nullptr);
}

// Supplies the thread stack for the whole test body. The tests point the global build memory at
// halves that are locals of the body and are gone by the time TearDown runs, so it is cleared
// there to leave no pointer to them.
class SkinBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { Memory::CreateThreadStack(64 * 1024, 0); }
    void TearDown() override
    {
        Graphics::g_renderBuildBuffer.Clear();
        Memory::DestroyThreadStack();
    }

    // The cast is unchecked: it holds only for a model whose first geometry came from a skin
    // builder.
    static Graphics::SkinGeometry& Skinned(Graphics::Model& model)
    {
        return *static_cast<Graphics::SkinGeometry*>(model.geoms[0]);
    }

    Fixtures::TempDir dir;
};

// Two models share one skin builder, its index list and its static streams, but each has its own
// geometry and output slot. Both build into the same half, one after the other, and the vertices
// they get are compared with the bind pose and with each other.
TEST_F(SkinBuilderTest, EachModelSkinsItsOwnGeometryIntoTheFramesBuildMemory)
{
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    ASSERT_EQ(loaded.skinBuilders.size(), 1u);
    Graphics::SkinBuilder& builder = *loaded.skinBuilders[0];
    Graphics::Model& a = loaded.NewModel();
    Graphics::Model& b = loaded.NewModel();
    Graphics::SkinGeometry& ga = Skinned(a);
    Graphics::SkinGeometry& gb = Skinned(b);
    ASSERT_NE(&ga, &gb) << "one geometry per model";
    EXPECT_TRUE(ga.IsDynamic());
    EXPECT_TRUE(ga.Attached());
    EXPECT_TRUE(ga.dirtyBound);
    EXPECT_EQ(ga.builder, &builder);
    // One slot for the built vertices and one for each static stream.
    EXPECT_EQ(ga.vertexBufferCount, 1 + builder.staticVertexBufferCount);
    EXPECT_EQ(ga.indexLods[0].indexBuffer.handle.displayList,
              builder.indexLods[0].indexBuffer.bufferObj.handle.displayList);
    // The buffer map turns a stream's role into a slot number: entry 0 is the built output, and
    // the static streams start at entry 4.
    for (int i = 0; i < builder.staticVertexBufferCount; ++i)
        EXPECT_EQ(ga.vertexBuffers[builder.bufferMap[4 + i]].handle, builder.staticVertexBuffers[i].GetReadBuffer())
            << "static stream " << i << " in its slot";

    Fixtures::BuildHalves memory(1024, 32);
    // Points the global buffer at this test's halves, 1024 bytes of vertices and 32 u16 of indices
    // each, and has to come before Build, which takes its memory from there.
    Graphics::g_renderBuildBuffer.Init(memory.vertices, 1024, memory.indices, 32);
    builder.Build(&ga);
    builder.Build(&gb);
    const int output = builder.bufferMap[0];
    const auto* va = static_cast<const uint8_t*>(ga.vertexBuffers[output].handle);
    const auto* vb = static_cast<const uint8_t*>(gb.vertexBuffers[output].handle);
    ASSERT_EQ(va, memory.vertices[0]) << "the first build of the frame starts the half";
    ASSERT_NE(vb, va);
    // Without skin matrices the positions are the bind pose's, as the first
    // static stream holds them.
    const auto* bind = static_cast<const uint8_t*>(builder.staticVertexBuffers[0].GetReadBuffer());
    // Built vertices are 16 bytes apart and the static positions 12, and both hold big-endian
    // floats, so vertex 2 is read at byte 32 of the one and byte 24 of the other.
    for (int v = 0; v < builder.vertexCount; ++v)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(Endian::LoadBig<float>(va + 16 * v + 4 * k), Endian::LoadBig<float>(bind + 12 * v + 4 * k),
                        1.0f / 64)
                << "vertex " << v;
        }
    }
    // Neither model has skin matrices, so the two builds must match byte for byte although they
    // lie in different memory.
    EXPECT_EQ(std::memcmp(va, vb, 16 * size_t(builder.vertexCount)), 0);

    // A full half leaves last frame's vertices in the slot.
    Graphics::g_renderBuildBuffer.Swap();
    // Leaves 32 bytes free, too few for even one byte of vertices, which would take 32 + 32 = 64.
    // The swap came first, so the vertices at va lie in the other half.
    Graphics::g_renderBuildBuffer.current.vertexSize = 1024 - 32;
    builder.Build(&ga);
    EXPECT_EQ(ga.vertexBuffers[output].handle, va);
}

// The -1 given to the import ends up as the builder's dynConfig. Build must then return without
// taking memory, and the output slot stays null because no build has ever filled it.
TEST_F(SkinBuilderTest, WithoutAnOutputConfigurationNothingIsBuilt)
{
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))), -1);
    Fixtures::LoadedModel loaded(imported);
    Graphics::SkinBuilder& builder = *loaded.skinBuilders[0];
    ASSERT_EQ(builder.dynConfig, -1);
    Graphics::Model& model = loaded.NewModel();
    Fixtures::BuildHalves memory(1024, 32);
    Graphics::g_renderBuildBuffer.Init(memory.vertices, 1024, memory.indices, 32);
    builder.Build(model.geoms[0]);
    EXPECT_EQ(Graphics::g_renderBuildBuffer.current.vertexSize, 0);
    EXPECT_EQ(model.geoms[0]->vertexBuffers[builder.bufferMap[0]].handle, nullptr);
}

// Goes through the three outcomes in order: a clean bound, a marked one without scratch memory,
// and a marked one with it. Only the last writes results and clears the mark.
TEST_F(SkinBuilderTest, BoundsAreRecomputedOnlyWhenMarked)
{
    Fixtures::ImportedMesh imported(
        dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
    Fixtures::LoadedModel loaded(imported);
    Graphics::SkinGeometry& geometry = Skinned(loaded.NewModel());
    Math::Vector4 scratch[8];
    // The sevens are marker values: finding them still in the outputs shows that the call wrote
    // nothing.
    const Math::Vector4 untouched(7, 7, 7, 7);
    Math::Vector4 sphere = untouched;
    Graphics::BroadBound box{Math::Vector(7, 7, 7), Math::Vector(7, 7, 7)};
    // The move by 10 along z shows that the bounds come out in the space the object matrix leads
    // to and not in the model's own.
    const Math::Matrix43 object = MathTesting::Translation(0, 0, 10);
    geometry.dirtyBound = false;
    geometry.ComputeBounds(sphere, box, object, scratch, 8);
    EXPECT_EQ(sphere.w(), 7.0f) << "a clean bound is left as it is";
    EXPECT_EQ(box.lower.data[0], 7.0f);
    geometry.dirtyBound = true;
    // The mark has to survive this call, or the next one, which does bring scratch memory, would
    // skip the work and leave the old bounds.
    geometry.ComputeBounds(sphere, box, object, nullptr, 0);
    EXPECT_TRUE(geometry.dirtyBound) << "without scratch nothing changes";
    geometry.ComputeBounds(sphere, box, object, scratch, 8);
    EXPECT_FALSE(geometry.dirtyBound);
    // The bind-pose strip spans x 0 to 2 and y -0.5 to 0.5 at z 10.
    EXPECT_LE(box.lower.data[0], 0.0f);
    // These checks are one-sided: the box has to contain the strip but may be larger, while the
    // sphere's centre must lie at z 10 itself.
    EXPECT_GE(box.upper.data[0], 2.0f);
    EXPECT_LE(box.lower.data[2], 10.0f);
    EXPECT_GE(box.upper.data[2], 10.0f);
    EXPECT_NEAR(sphere.z(), 10.0f, 1e-4f);
}

} // namespace
