// Immediate geometry over records the tools write: the frame's geometry and
// renderable from a caller's area or the update frame, contexts of the right
// and the wrong vertex layout, the spreading of indices at commit, direct
// geometry, instances, and the interface's image quad.
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/SceneGraph.h"
#include "Engine/Memory/StackAllocator.h"
#include "Tests/fixtures/BuildHalves.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <vector>

namespace ImmediateGeometryTest {

using Fixtures::Format;
using Fixtures::RenderAssetWorld;
using nlohmann::json;

// Builds one immediate prototype of three geometries and takes contexts on it through their life.
// A context gets its memory from a caller's areas or, without them, from the update frame and the
// build memory; the test then fills its vertices and indices, Commit turns it into a renderable
// and AddToScene puts that into a scene. Its state moves from Constructed to Committed to Added,
// or is the error state from construction on. The last tests go through the image quad and through
// instances, which add their own parameter values to the renderable. The memory, allocators and
// scene graph that a test sets up must outlast the contexts using them.
constexpr uint64_t kProto = 0x100, kGeometry = 0x110, kPosGeometry = 0x120, kDirect = 0x130, kMaterial = 0x200;
constexpr uint64_t kTexture = 0x300;

// A channel of the immediate vertex (24 bytes): by 16-bit index, or direct.
json VertexChannel(int type, int offset, int indexFormat = GX_INDEX16)
{
    // All channels share one 24-byte vertex: three floats of position at 0, four colour bytes at
    // 12 and two floats of texture coordinates at 16, which is 12 + 4 + 8 bytes.
    return {{"vtype", type}, {"vcmp", 1}, {"ifmt", indexFormat}, {"vindex", 0}, {"voffset", offset}, {"vstride", 24}};
}

// An immediate prototype of three geometries: the immediate vertex with its
// three channels by index (kGeometry), bare positions by index (kPosGeometry),
// and the immediate vertex written directly into the list (kDirect). The
// materials' effects have a renderable-level tint.
class ImmediateWorld : public RenderAssetWorld
{
public:
    // Registers the whole chain from shaders to prototype and activates only the prototype, last,
    // when each record it leads to is in place.
    ImmediateWorld()
    {
        const json indexed = {{"pos", VertexChannel(GX_F32, 0)},
                              {"color", VertexChannel(GX_RGBA8, 12)},
                              {"uv", json::array({VertexChannel(GX_F32, 16)})}};
        const json direct = {{"pos", VertexChannel(GX_F32, 0, GX_DIRECT)},
                             {"color", VertexChannel(GX_RGBA8, 12, GX_DIRECT)},
                             {"uv", json::array({VertexChannel(GX_F32, 16, GX_DIRECT)})}};
        // Each material has its shader at its own uid + 1 and its effect at + 2, and the materials
        // are 10 apart. A further one must keep to these steps to avoid a clash.
        Shader(kMaterial + 1, {{"flags", {"USES_PIPE", "VERTEX_COLOR"}}, {"geometry", indexed}});
        Shader(kMaterial + 11, {{"flags", {"USES_PIPE", "VERTEX_COLOR"}}, {"geometry", direct}});
        // Positions alone: one channel of 12 bytes by index, and no vertex colour flag because
        // there is no colour to read.
        Shader(kMaterial + 21, {{"flags", {"USES_PIPE"}},
                                {"geometry", {{"pos", {{"vtype", GX_F32}, {"vcmp", 1}, {"ifmt", GX_INDEX16},
                                                       {"vstride", 12}}}}}});
        // The tint is in the last of the three lists, the renderable's own level. The instance
        // test reads it back from the renderable's parameter data.
        const json levels = json::array({json::array(), json::array(), json::array({Format("tint", 0, 16, 0)})});
        Effect(kMaterial + 2, kMaterial + 1, levels);
        Effect(kMaterial + 12, kMaterial + 11, levels);
        Effect(kMaterial + 22, kMaterial + 21, levels);
        Material(kMaterial, kMaterial + 2);
        Material(kMaterial + 10, kMaterial + 12);
        Material(kMaterial + 20, kMaterial + 22);
        Texture(kTexture, GXColor{10, 20, 30, 255});
        const struct
        {
            uint64_t uid, material;
            // Ties the record to a C++ vertex type. A context made for a type with another hash is
            // refused.
            uint32_t hash;
        } geometries[] = {{kGeometry, kMaterial, Sext::ImmediateVertex::kHash},
                          {kPosGeometry, kMaterial + 20, Sext::VertexPos::kHash},
                          {kDirect, kMaterial + 10, Sext::ImmediateVertex::kHash}};
        for (const auto& g : geometries)
            Record(g.uid, "ImmediateGeometry", {{"materialID", g.material}, {"vertexDeclHash", g.hash}});
        // The order here gives the index that contexts pass: 0 is the indexed immediate vertex, 1
        // the bare positions, 2 the direct geometry. Reordering the list changes what each test
        // draws with.
        Record(kProto, "ImmediateModel", {{"geometries", {kGeometry, kPosGeometry, kDirect}}});
        proto = Activate<World::ImmediatePrototypeEntity>(kProto);
        // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor,
        // so a failure is recorded here and construction goes on.
        EXPECT_NE(proto, nullptr) << reports;
    }

    // Activated once, which is the one reference that the instance tests count from.
    World::ImmediatePrototypeEntity* proto = nullptr;
};

// A caller's areas for the frame block, vertices and index lists.
struct Areas
{
    // The size of the frame block can be chosen, so that a test can try one that is a byte too
    // small. Its vector is 16 bytes longer than announced, because moving the start up to a
    // 16-byte boundary can cost up to 15.
    explicit Areas(int geomBytes = 4096)
        : geom(size_t(geomBytes) + 16), vertices(4096 + 32), indices(2048 + 16)
    {
        prealloc.geomMem = Aligned(geom.data(), 16);
        prealloc.geomMemSize = geomBytes;
        prealloc.vertexMem = Aligned(vertices.data(), 32);
        prealloc.vertexMemSize = 4096;
        prealloc.indexMem = reinterpret_cast<uint16_t*>(Aligned(indices.data(), 32));
        // Counted in 16-bit entries, not bytes: 1024 entries are 2048 bytes.
        prealloc.indexMemCount = 1024;
    }
    // Rounds up to the next multiple of align, which must be a power of two for the mask to work.
    // For 0x1009 and 16: 0x1009 + 15 = 0x1018, and clearing the low four bits gives 0x1010.
    static uint8_t* Aligned(uint8_t* p, uintptr_t align)
    {
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~(align - 1));
    }

    std::vector<uint8_t> geom, vertices, indices;
    // Points into the three vectors above, so they must not be resized, and a copy of this struct
    // would still point into the original. Contexts given the same areas share its counts of used
    // memory.
    World::ImmediatePrealloc prealloc;
};

// Reads through get(), so that tests compare plain numbers however the entries are stored. After a
// commit, count is in entries per attribute: three times the vertices for this vertex type.
std::vector<uint16_t> ListIndices(const World::ImmediateContext<Sext::ImmediateVertex>& ctx, int count)
{
    std::vector<uint16_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(ctx.indices[i].get());
    return out;
}

TEST(ImmediateGeometry, IndicesWrittenOnePerVertexAreSpreadToOnePerAttribute)
{
    ImmediateWorld world;
    Areas areas;
    // The numbers are the geometry's index, then 3 vertices, 1 triangle and 3 indices, with one
    // index per vertex even though the vertex has three channels.
    World::ImmediateContext<Sext::ImmediateVertex> ctx(world.proto, 0, 3, 1, 3, false, &areas.prealloc, nullptr,
                                                      Graphics::PRIMTYPE_TRIANGLELIST);
    ASSERT_EQ(ctx.state, World::STATE_Constructed) << world.reports;
    EXPECT_EQ(ctx.igeomCtxt.indexStride, 6) << "three channels by 16-bit index";
    EXPECT_TRUE(ctx.igeomCtxt.flushVertexData);
    // The three values fill only the first three of nine entries. Commit must turn 4, 5, 6 into
    // three of each in the same list, where entries 1 and 2 end up holding copies of 4. Checking
    // all nine shows that 5 and 6 were not lost on the way.
    for (uint16_t i = 0; i < 3; ++i)
        ctx.indices[i] = uint16_t(i + 4);
    ASSERT_NE(ctx.Commit(), nullptr);
    EXPECT_EQ(ctx.state, World::STATE_Committed);
    EXPECT_EQ(ListIndices(ctx, 9), (std::vector<uint16_t>{4, 4, 4, 5, 5, 5, 6, 6, 6}));
    // The list's second byte carries the primitive type the context was made with.
    EXPECT_EQ(ctx.geom->indexLods[0].indexBuffer.handle.displayList[1], Graphics::PRIMTYPE_TRIANGLELIST);

    // One channel: two bytes a vertex, nothing to spread.
    World::ImmediateContext<Sext::VertexPos> positions(world.proto, 1, 3, 1, 3, false, &areas.prealloc, nullptr,
                                                       Graphics::PRIMTYPE_TRIANGLELIST);
    ASSERT_EQ(positions.igeomCtxt.indexStride, 2);
    // Writes six values where the list has three. A commit that spread indices here would change
    // the later ones, so all six must come back as written.
    for (uint16_t i = 0; i < 6; ++i)
        positions.indices[i] = uint16_t(i + 4); // the last three are past the list's three
    ASSERT_NE(positions.Commit(), nullptr);
    std::vector<uint16_t> kept;
    // Read by hand, as ListIndices takes only contexts of the immediate vertex.
    for (int i = 0; i < 6; ++i)
        kept.push_back(positions.indices[i].get());
    EXPECT_EQ(kept, (std::vector<uint16_t>{4, 5, 6, 7, 8, 9}));
}

TEST(ImmediateGeometry, AContextOfAnotherVertexLayoutIsRefusedAndDrawsNothing)
{
    ImmediateWorld world;
    Fixtures::TestScene scene;
    Areas areas;
    // Geometry 0 is laid out as the immediate vertex, geometry 1 as bare positions.
    World::ImmediateContext<Sext::VertexPos> wrong(world.proto, 0, 3, 1, 3, false, &areas.prealloc, nullptr,
                                                   Graphics::PRIMTYPE_TRIANGLELIST);
    // Index 7 is past the prototype's three geometries and must lead to the error state, not to a
    // read beyond the list.
    World::ImmediateContext<Sext::ImmediateVertex> missing(world.proto, 7, 3, 1, 3, false, &areas.prealloc, nullptr,
                                                          Graphics::PRIMTYPE_TRIANGLELIST);
    // Made last and from the same areas, so the memory count below shows whether the two failed
    // contexts took anything before it.
    World::ImmediateContext<Sext::VertexPos> right(world.proto, 1, 3, 1, 3, false, &areas.prealloc, nullptr,
                                                   Graphics::PRIMTYPE_TRIANGLELIST);
    for (World::ImmediateState state : {wrong.state, missing.state})
        EXPECT_EQ(state, World::STATE_ERROR);
    EXPECT_EQ(wrong.Commit(), nullptr);
    // Commit gave null, and that is what a caller would pass on. Adding it must do nothing and
    // leave the error state in place.
    wrong.AddToScene(&scene.scene, nullptr);
    EXPECT_EQ(wrong.state, World::STATE_ERROR);
    // The scene keeps its members under two counts, so only their sum tells whether it is empty.
    EXPECT_EQ(scene.scene.rendurablez.reg_cast.loCount + scene.scene.rendurablez.reg_cast.hiCount, 0)
        << "nothing joined the scene";
    EXPECT_EQ(right.state, World::STATE_Constructed);
    // False, because no transform was asked for. The offset is 0 and there is one vertex-buffer
    // slot, so this is the size of a single block.
    EXPECT_EQ(areas.prealloc.geomMemUsed, World::ImmediateGeometryEntity::GetAllocSizeRenderableImmediate(
                                               false, world.proto->GetImmediateGeometry(1)->params.rendParamSize, 0, 1))
        << "only the right layout took memory";
}

// Tries the block at its exact size and at one byte less, which shows that the size function and
// the constructor agree to the byte.
TEST(ImmediateGeometry, TheFrameBlockFitsItsAreaOrTheContextFails)
{
    ImmediateWorld world;
    const int paramSize = world.proto->GetImmediateGeometry(0)->params.rendParamSize;
    const int exact = World::ImmediateGeometryEntity::GetAllocSizeRenderableImmediate(true, paramSize, 0, 1);
    for (const int size : {exact - 1, exact})
    {
        Areas areas(size);
        // Passing its address asks for a transform inside the frame block, which is why the size
        // above is computed with true. It must stay null when the block does not fit.
        Graphics::Renderable3DTransform* transform = nullptr;
        World::ImmediateContext<Sext::ImmediateVertex> ctx(world.proto, 0, 4, 2, 6, false, &areas.prealloc, &transform,
                                                          Graphics::PRIMTYPE_TRIANGLELIST);
        EXPECT_EQ(ctx.state == World::STATE_ERROR, size < exact) << size << " of " << exact;
        EXPECT_EQ(transform != nullptr, size == exact);
    }
    // From offset 5 the next multiple of 16 is 11 bytes on, and those bytes count towards the
    // block's size.
    EXPECT_EQ(World::ImmediateGeometryEntity::GetAllocSizeRenderableImmediate(true, paramSize, 5, 1), exact + 11)
        << "a block placed at an offset starts on 16 bytes";
    EXPECT_EQ(World::ImmediateGeometryEntity::GetAllocSizeRenderableImmediate(true, paramSize, 0, 2),
              exact + int(sizeof(Graphics::VertexBuffer)))
        << "each further vertex-buffer slot";
}

// With no areas given, the context's flag chooses the frame allocator. Only the update frame's is
// given memory here, so the same request succeeds with false and fails with true.
TEST(ImmediateGeometry, TheFrameMemoryComesFromTheUpdateFrameButNotFromTheRenderFrame)
{
    ImmediateWorld world;
    Fixtures::BuildHalves build(4096, 1024);
    // The build buffer and the update allocator are global, so the test sets them up itself and
    // clears both at its end.
    Graphics::g_renderBuildBuffer.Init(build.vertices, 4096, build.indices, 1024);
    // The extra 16 bytes make up for what aligning the start may skip, so the full 64 KB can be
    // announced.
    std::vector<uint8_t> frame(64 * 1024 + 16);
    Memory::updateFrameAllocator = {Areas::Aligned(frame.data(), 16), 64 * 1024, 0};
    World::ImmediateContext<Sext::ImmediateVertex> update(world.proto, 0, 3, 1, 3, false, nullptr, nullptr,
                                                         Graphics::PRIMTYPE_TRIANGLELIST);
    World::ImmediateContext<Sext::ImmediateVertex> render(world.proto, 0, 3, 1, 3, true, nullptr, nullptr,
                                                         Graphics::PRIMTYPE_TRIANGLELIST);
    EXPECT_EQ(update.state, World::STATE_Constructed) << world.reports;
    // The allocator started at position 0, so any advance shows that the frame block was taken
    // from it.
    EXPECT_GT(Memory::updateFrameAllocator.pos, 0);
    EXPECT_EQ(render.state, World::STATE_ERROR) << "the render frame's allocator has no capacity";
    EXPECT_GT(Graphics::g_renderBuildBuffer.current.vertexSize, 0) << "the vertices in the build memory";
    // The allocator points into the local vector, so it must be emptied before that goes away or a
    // later test would allocate from freed memory.
    Memory::updateFrameAllocator = {};
    Graphics::g_renderBuildBuffer.Clear();
}

// The vertices are part of the display list itself, so there is no index list, no vertex area and
// no separate flush of vertex data.
TEST(ImmediateGeometry, DirectGeometryWritesItsVerticesIntoTheList)
{
    ImmediateWorld world;
    Areas areas;
    World::ImmediateContext<Sext::ImmediateVertex> ctx(world.proto, 2, 3, 1, 0, false, &areas.prealloc, nullptr,
                                                      Graphics::PRIMTYPE_TRIANGLELIST);
    ASSERT_EQ(ctx.state, World::STATE_Constructed) << world.reports;
    EXPECT_TRUE(ctx.geom->wiiDirect);
    EXPECT_FALSE(ctx.igeomCtxt.flushVertexData) << "only the list is flushed";
    EXPECT_EQ(ctx.indices, nullptr);
    // The vertices begin four bytes into the list, after its header.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.verts), ctx.geom->indexLods[0].indexBuffer.handle.displayList + 4);
    EXPECT_EQ(areas.prealloc.vertexMemUsed, 0) << "no vertex area";
    ctx.verts[2].Assign(1, 2, 3, 0xFF0000FF, 0.5f, 1);
    ASSERT_NE(ctx.Commit(), nullptr);
    // The third vertex starts at 4 + 2 * 24 = 52. Within it z is 8 bytes on, after x and y, and
    // the colour 12 bytes on.
    const uint8_t* third = ctx.geom->indexLods[0].indexBuffer.handle.displayList + 4 + 2 * 24;
    EXPECT_EQ(Endian::LoadBig<float>(third + 8), 3.0f) << "big-endian, as the graphics processor reads them";
    EXPECT_EQ(Endian::LoadBig<uint32_t>(third + 12), 0xFF0000FFu);
}

TEST(ImmediateGeometry, TwoContextsOnOneGeometryEachCommitTheirOwnRenderable)
{
    ImmediateWorld world;
    Areas areas;
    World::ImmediateContext<Sext::ImmediateVertex> first(world.proto, 0, 3, 1, 3, false, &areas.prealloc, nullptr,
                                                        Graphics::PRIMTYPE_TRIANGLELIST);
    World::ImmediateContext<Sext::ImmediateVertex> second(world.proto, 0, 3, 1, 3, false, &areas.prealloc, nullptr,
                                                         Graphics::PRIMTYPE_TRIANGLELIST);
    // Committed in the opposite order of their creation. If the renderable were kept in the shared
    // geometry entity, one commit would replace the other's, and the checks below would see it.
    Graphics::Renderable3D* last = second.Commit();
    Graphics::Renderable3D* earlier = first.Commit();
    ASSERT_TRUE(last && earlier);
    EXPECT_NE(last, earlier);
    EXPECT_EQ(earlier->geom, first.geom);
    EXPECT_EQ(last->geom, second.geom);
    EXPECT_EQ(earlier->viewAttrib.spaceFilter, 1);
}

TEST(ImmediateGeometry, TheFramesRenderableJoinsTheSceneForTheFrameOnly)
{
    // Started before the inner block and shut down after it, so that the world, scene and context
    // are destroyed while the scene graph still exists.
    Graphics::SceneGraph::Startup();
    {
        ImmediateWorld world;
        Fixtures::TestScene scene;
        Areas areas;
        World::ImmediateContext<Sext::ImmediateVertex> ctx(world.proto, 0, 3, 1, 3, false, &areas.prealloc, nullptr,
                                                          Graphics::PRIMTYPE_TRIANGLELIST);
        Graphics::Renderable3D* renderable = ctx.Commit();
        ctx.AddToScene(&scene.scene, renderable);
        EXPECT_EQ(ctx.state, World::STATE_Added);
        EXPECT_EQ(renderable->scene, &scene.scene);
        EXPECT_EQ(Graphics::SceneGraph::tempNodes.Size(), 2) << "the geometry and the renderable";
        // The end of the render frame takes the temporary nodes out again, without the context or
        // the test removing them.
        Graphics::SceneGraph::RenderFrameEnd();
        EXPECT_EQ(scene.scene.rendurablez.reg_cast.loCount + scene.scene.rendurablez.reg_cast.hiCount, 0);
    }
    Graphics::SceneGraph::Shutdown();
}

// Without an instance or stored corners, Build falls back on a unit square about the origin,
// white, with the texture coordinates running from 0 to 1.
TEST(ImmediateGeometry, TheImageQuadWithoutCornersIsWhiteOverTheWholeTexture)
{
    ImmediateWorld world;
    Areas areas;
    World::ImmediateRenderUIImage image(world.proto, false, &areas.prealloc);
    ASSERT_NE(image.xform, nullptr);
    Math::Matrix43 place = Math::_matIdentity;
    place.SetPos(3, 4, 5);
    // The arguments are the instance, the corners, the placement and the viewport mask. The last
    // two are found again in the renderable below.
    Graphics::Renderable3D* renderable = image.Build(nullptr, nullptr, &place, 0x4);
    ASSERT_NE(renderable, nullptr);
    const struct
    {
        // Vertices go bottom to top, then left to right, and v grows with y.
        float x, y, u, v;
    } expected[] = {{-0.5f, -0.5f, 0, 0}, {-0.5f, 0.5f, 0, 1}, {0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const Sext::ImmediateVertex& v = image.immContext.verts[i];
        EXPECT_EQ(v.x.get(), expected[i].x) << i;
        EXPECT_EQ(v.y.get(), expected[i].y) << i;
        EXPECT_EQ(v.color.get(), 0xFFFFFFFFu) << i;
        EXPECT_EQ(v.tu.get(), expected[i].u) << i;
        EXPECT_EQ(v.tv.get(), expected[i].v) << i;
    }
    // 2, 1, 0, 1, 2, 3, each spread to the three attributes.
    std::vector<uint16_t> indices = ListIndices(image.immContext, 18), firsts;
    // Keeps the first of every three entries, which turns 18 entries back into the 6 indices of
    // two triangles. They share the edge between vertices 1 and 2.
    for (size_t i = 0; i < indices.size(); i += 3)
        firsts.push_back(indices[i]);
    EXPECT_EQ(firsts, (std::vector<uint16_t>{2, 1, 0, 1, 2, 3}));
    EXPECT_EQ(renderable->viewportVisibleMask, 0x4);
    EXPECT_EQ(renderable->xform, image.xform);
    // The z of the placement set above, which shows that the matrix given to Build reached the
    // renderable's transform.
    EXPECT_EQ(renderable->GetWorldMatrix().GetPos().data[2], 5.0f);
}

TEST(ImmediateGeometry, TheImageQuadTakesTheStoredCornersOfItsRecord)
{
    ImmediateWorld world;
    Areas areas;
    World::ImmediateRenderUIImage image(world.proto, false, &areas.prealloc);
    // The corners as an image record stores them (big-endian).
    Sext::UICorners corners;
    // The order of this table is the test's own, starting at the upper left. The vertices come in
    // another order, so the check below needs a mapping.
    Sext::UIVertex* stored[] = {&corners.upperLeft, &corners.lowerLeft, &corners.lowerRight, &corners.upperRight};
    for (int i = 0; i < 4; ++i)
    {
        // Multiples of 1/8 and 1/16 are exact in a float, so the values can be compared for
        // equality, and each corner gets its own.
        stored[i]->uCoordinate = 0.125f * float(i + 1);
        stored[i]->vCoordinate = 0.0625f * float(i + 1);
        stored[i]->color = 0x10203040u * uint32_t(i + 1);
    }
    ASSERT_NE(image.Build(nullptr, &corners, nullptr, 1), nullptr);
    // Vertex order: lower left, upper left, lower right, upper right.
    const int cornerOf[] = {1, 0, 2, 3};
    for (int i = 0; i < 4; ++i)
    {
        const Sext::ImmediateVertex& v = image.immContext.verts[i];
        const int c = cornerOf[i];
        EXPECT_EQ(v.tu.get(), 0.125f * float(c + 1)) << i;
        EXPECT_EQ(v.tv.get(), 0.0625f * float(c + 1)) << i;
        EXPECT_EQ(v.color.get(), 0x10203040u * uint32_t(c + 1)) << i;
    }
}

// Follows a value from the instance's record through the article into the parameters of the
// renderable built with it, and the prototype's reference count from creation to destruction.
TEST(ImmediateGeometry, AnInstanceCarriesItsValuesIntoTheRenderablesItIsAppliedTo)
{
    ImmediateWorld world;
    // Only the two instance tests need a thread stack here, and each destroys its own at the end.
    Memory::CreateThreadStack(64 * 1024, 0);
    // One entry in rendSettings sets renderable 0, and its four floats are meant for the tint of
    // that geometry's effect.
    const json instance = {{"immediatePrototypeID", kProto},
                           {"rendSettings", {{{"rendParams", {RenderAssetWorld::FloatsParam({0.5f, 0.25f, 1, 1})}}}}}};
    Fixtures::RecordBlob blob("ImmediateInstance", instance);
    // The blob has to be fixed up before it can be read as an asset below.
    ASSERT_TRUE(blob.Fix("ImmediateInstance"));
    auto* article = World::ImmediateInstanceArticle::BufferCreate(nullptr, blob.As<World::ImmediateInstanceAsset>());
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(world.Handle(kProto)->rc.count, 2) << "the test's reference and the instance's";
    Areas areas;
    World::ImmediateRenderUIImage image(world.proto, false, &areas.prealloc);
    Graphics::Renderable3D* renderable = image.Build(article, nullptr, nullptr, 1);
    ASSERT_NE(renderable, nullptr);
    // Parameter 0 is the tint, the one value the effects declare at the renderable level.
    const float* tint = renderable->paramData->GetArray<float>(0);
    EXPECT_EQ(tint[0], 0.5f);
    EXPECT_EQ(tint[1], 0.25f);
    World::ImmediateInstanceArticle::BufferDestroy(article);
    // Destroying the article must give back the reference it took on the prototype, or the
    // prototype could never be let go.
    EXPECT_EQ(world.Handle(kProto)->rc.count, 1);
    Memory::DestroyThreadStack();
}

// Two different outcomes: settings for one renderable too many are skipped with a report and the
// instance still lives, while a count above 256 refuses the whole instance.
TEST(ImmediateGeometry, AnInstanceOfMoreRenderablesThanItsPrototypeOrTooManyIsRefusedWhereItDoesNotFit)
{
    ImmediateWorld world;
    Memory::CreateThreadStack(64 * 1024, 0);
    // The prototype has three geometries; the fourth renderable's values have nowhere to go.
    json settings = json::array();
    // Indices 0 to 2 match the prototype's geometries. Index 3 is the first without one, and it is
    // the number the report names.
    for (int r = 0; r < 4; ++r)
        settings.push_back({{"rendParams", {RenderAssetWorld::FloatsParam({float(r), 0, 0, 0})}}});
    Fixtures::RecordBlob four("ImmediateInstance", {{"immediatePrototypeID", kProto}, {"rendSettings", settings}});
    ASSERT_TRUE(four.Fix("ImmediateInstance"));
    auto* article = World::ImmediateInstanceArticle::BufferCreate(nullptr, four.As<World::ImmediateInstanceAsset>());
    ASSERT_NE(article, nullptr);
    EXPECT_NE(world.reports.find("sets renderable 3 of a prototype of 3 geometries; it sets nothing there"),
              std::string::npos)
        << world.reports;
    World::ImmediateInstanceArticle::BufferDestroy(article);

    json many = json::array();
    // One more than the limit, so the test sits right at its edge. The entries are empty because
    // only their number matters.
    for (int r = 0; r < 257; ++r)
        many.push_back(json::object());
    Fixtures::RecordBlob tooMany("ImmediateInstance", {{"immediatePrototypeID", kProto}, {"rendSettings", many}});
    ASSERT_TRUE(tooMany.Fix("ImmediateInstance"));
    EXPECT_EQ(World::ImmediateInstanceArticle::BufferCreate(nullptr, tooMany.As<World::ImmediateInstanceAsset>()),
              nullptr);
    EXPECT_NE(world.reports.find("an immediate instance of 257 renderables is more than 256; refused"),
              std::string::npos)
        << world.reports;
    // Holds only if the first article gave its reference back and the refused one kept none.
    EXPECT_EQ(world.Handle(kProto)->rc.count, 1) << "only the test's reference is left";
    Memory::DestroyThreadStack();
}

} // namespace ImmediateGeometryTest
