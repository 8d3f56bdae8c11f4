// The decal store and decal generators over level geometry written by the
// tools: a level-geometry section whose collision mesh is one triangle or four
// triangles (a fan about the origin) on the plane y 0, decals projected down
// onto it from y 1, the clipping of each triangle to the decal's box, the
// store's limits, ageing, flip-book and curve, and the generators' recipe and
// emit rate.
#include "Core/x/xGlobals.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Memory/StackAllocator.h"
#include "Game/Effects/xDecal.h"
#include "Game/Effects/xDecalClip.h"
#include "Game/Effects/zDecal.h"
#include "Game/Entities/xBSP.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/EntityTestWorld.h"
#include "Tools/Physics/CollisionMeshWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace xDecalTest {

using nlohmann::json;

// Checks decals from projection to removal, mostly against real level geometry. DecalWorld enters
// the decal scene and installs a recording target; Level then builds a mesh, a model and a section
// and lists the section in the scene, which has to happen before a decal can be emitted onto it.
// Down gives the projector's frame and Recipe the decal's settings, and emit turns the two into a
// live decal that update ages, draws and removes. The clipper tests call the clip functions
// directly, without a scene. The generator tests go through zDecal records, which fill in the
// recipe and limit the rate.
constexpr uint64_t kMesh = 0x400, kModel = 0x2000, kSection = 0x9000;

// Keeps addresses, not copies. A one-frame decal has already left the store when update returns,
// so the tests count the entries and don't read through them.
struct RecordingTarget : xDecal::xDecalTarget
{
    void Draw(const xDecal::decal_instance& decal) override { drawn.push_back(&decal); }
    std::vector<const xDecal::decal_instance*> drawn;
};

// Triangles of the plane y 0, given as (x, z) corners wound to face up.
using Flat = std::vector<std::array<std::pair<float, float>, 3>>;

// The half of the 4 x 4 square where z is at least x; its long edge runs along z = x. The cases
// below depend on which side of that line a box lies.
const Flat kOneTriangle = {{{{-2, -2}, {-2, 2}, {2, 2}}}};
// A fan about the origin: left, top, right and bottom wedges.
const Flat kFourTriangles = {{{{0, 0}, {-2, -2}, {-2, 2}}},
                             {{{0, 0}, {-2, 2}, {2, 2}}},
                             {{{0, 0}, {2, 2}, {2, -2}}},
                             {{{0, 0}, {2, -2}, {-2, -2}}}};

// Sets up and takes down the globals the decal code works through. They point at members of the
// fixture, so TearDown has to clear them before the fixture is destroyed.
class DecalWorld : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        EntityTestWorld::SetUp();
        // Emissions work in scratch of the thread's stack.
        if (!Memory::GetThreadStackAllocator())
        {
            Memory::CreateThreadStack(256 * 1024, 0);
            // Remembered so that TearDown destroys the stack if this test made it, and leaves
            // alone one that was there before.
            ownStack = true;
        }
        globals.sceneCur = &scene;
        Graphics::LightKitManager::g_instance = &kits;
        xDecal::scene_enter();
        xDecal::set_target(&target);
    }
    void TearDown() override
    {
        xDecal::set_target(nullptr);
        xDecal::scene_exit();
        // Null when the test never called Level or the section failed to load.
        if (section)
            scene.baseInfo[xBSP::kType].Remove(section);
        Graphics::LightKitManager::g_instance = nullptr;
        globals.sceneCur = nullptr;
        // Requests leaves 1/60 here; back to zero, it can't leak into the next test.
        xglobals->update_dt = 0.0f;
        if (ownStack)
            Memory::DestroyThreadStack();
        EntityTestWorld::TearDown();
    }

    // Puts the triangles into the scene as a level section. The section's record names the model
    // and the model is made with the mesh, so they are built from the mesh up and the section is
    // activated last. The ASSERT macros return from the function they stand in, so this must stay
    // void.
    void Level(const Flat& triangles)
    {
        Tools::CollisionMeshDesc mesh;
        std::vector<Tools::Vec3> points;
        std::vector<std::array<uint32_t, 3>> faces;
        for (const auto& t : triangles)
        {
            std::array<uint32_t, 3> face{};
            for (int i = 0; i < 3; ++i)
            {
                // Each triangle gets three points of its own, even where corners coincide: the fan
                // makes 12 points, and its second face is 3, 4, 5.
                face[i] = static_cast<uint32_t>(points.size());
                points.push_back({t[i].first, 0.0f, t[i].second});
            }
            faces.push_back(face);
        }
        mesh.shapes.push_back(Tools::CollisionShapeDesc::Mesh(points, faces));
        mesh.rootShape = 0;
        ASSERT_NE(Load(kMesh, mesh), nullptr) << assets.reports;
        QuadModel(kModel, kMesh);
        assets.Record(kSection, "BSP",
                      {{"base", {{"id", kSection}, {"baseFlags", 1}}},
                       {"flags", 1},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kModel}}}});
        section = dynamic_cast<xBSP*>(assets.Activate<World::Entity>(kSection));
        ASSERT_NE(section, nullptr) << assets.reports;
        scene.baseInfo[xBSP::kType].PushBack(section);
    }

    // Looking straight down from 1 above (x, z): decal x is world x, decal y
    // world z.
    static xMat4x3 Down(float x, float z)
    {
        // The axes are picked so that left x up = at: (1, 0, 0) x (0, 0, 1) = (0, -1, 0). Changing
        // one of them alone would mirror or skew the projection.
        xMat4x3 m = g_I3;
        m.left = {1, 0, 0};
        m.up = {0, 0, 1};
        m.at = {0, -1, 0};
        m.pos = {x, 1, z};
        return m;
    }
    // The projector stands at y 1, so a depth must exceed 1 to reach the plane; the default of 5
    // does, the 0.5 of one clipping case doesn't.
    static xDecal::emit_context Recipe(float w, float h, float life = 10.0f, float depth = 5.0f)
    {
        xDecal::emit_context ec;
        ec.life = life;
        ec.max_dist = depth;
        ec.size = {w, h};
        ec.uv[0] = {0, 0};
        ec.uv[1] = {1, 1};
        return ec;
    }

    zScene scene;
    Graphics::LightKitManager kits;
    xBSP* section = nullptr;
    RecordingTarget target;
    bool ownStack = false;
};

// --- Clipping -------------------------------------------------------------------------

struct ClipCase
{
    const char* name;
    const Flat* mesh;
    // The box's centre on the plane, its full (not half) widths along x and z, and how far down
    // from y 1 it reaches.
    float x, z, w, h, depth;
    int vertices; // 0: no decal
};

class DecalClipping : public DecalWorld, public testing::WithParamInterface<ClipCase>
{
};

// Emits one decal per case and checks its geometry vertex by vertex. The expected positions and
// texture coordinates are worked out from the case's box alone, so a new case needs just its box
// and a vertex count.
TEST_P(DecalClipping, EachTriangleIsCopiedCutOrDroppedByTheBox)
{
    const ClipCase& c = GetParam();
    Level(*c.mesh);
    const xDecal::decal_instance* decal = xDecal::emit(Recipe(c.w, c.h, 10.0f, c.depth), Down(c.x, c.z),
                                                       xDecal::WHERE_LEVEL, nullptr);
    if (c.vertices == 0)
    {
        EXPECT_EQ(decal, nullptr);
        EXPECT_EQ(xDecal::live_count(), 0);
        // A decal that comes out empty must not keep a block of the store.
        EXPECT_EQ(xDecal::free_blocks(), xDecal::kMaxDecals);
        return;
    }
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(xDecal::live_count(), 1);
    const xDecal::immediate_mode_data& g = *decal->immediate;
    EXPECT_EQ(g.vert_size, c.vertices);
    // One index per vertex: the clipped triangles share no vertices, so a square costs 6 and not
    // 4.
    EXPECT_EQ(g.index_size, c.vertices);
    for (int i = 0; i < g.vert_size; ++i)
    {
        // Within the box, lifted off the surface along its normal.
        EXPECT_GE(g.vert[i].x, c.x - c.w / 2 - 1e-4f);
        EXPECT_LE(g.vert[i].x, c.x + c.w / 2 + 1e-4f);
        EXPECT_GE(g.vert[i].z, c.z - c.h / 2 - 1e-4f);
        EXPECT_LE(g.vert[i].z, c.z + c.h / 2 + 1e-4f);
        EXPECT_NEAR(g.vert[i].y, 0.01f, 1e-5f);
        EXPECT_NEAR(g.norm[i].y, 1.0f, 1e-5f);
        // Texture coordinates run from 0 at the box's +x/+z corner to 1 at its -x/-z corner.
        EXPECT_NEAR(g.uv[i].x, (c.x + c.w / 2 - g.vert[i].x) / c.w, 1e-4f);
        // In TriangleCrossingOneFace, with x 2 and w 4, the corner at x 2 gets (2 + 2 - 2) / 4 =
        // 0.5 and the crossings at x 0 get 1.
        EXPECT_NEAR(g.uv[i].y, (c.z + c.h / 2 - g.vert[i].z) / c.h, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, DecalClipping,
    testing::Values(
        // The whole triangle inside: its three corners as they are.
        ClipCase{"TriangleInside", &kOneTriangle, 0, 0, 10, 10, 5, 3},
        // Cut at x 0: the corner (2, 2) and the two crossings.
        ClipCase{"TriangleCrossingOneFace", &kOneTriangle, 2, 0, 4, 10, 5, 3},
        // A square within the triangle: two triangles.
        ClipCase{"BoxInsideTheTriangle", &kOneTriangle, -1, 1, 1, 1, 5, 6},
        // Beyond the box's lower x: dropped before clipping, no decal.
        ClipCase{"TriangleBeyondOneFace", &kOneTriangle, 5, 0, 2, 2, 5, 0},
        // Too shallow to reach the plane.
        ClipCase{"TriangleBelowTheDepth", &kOneTriangle, 0, 0, 10, 10, 0.5f, 0},
        ClipCase{"FanInside", &kFourTriangles, 0, 0, 10, 10, 5, 12},
        // The top wedge keeps a triangle, the right one a pentagon (three
        // triangles); the left and bottom wedges lie beyond one face.
        ClipCase{"FanCutByTwoWedges", &kFourTriangles, 1.2f, 0.9f, 1, 1, 5, 12},
        ClipCase{"FanInsideOneWedge", &kFourTriangles, 0, 1.25f, 1, 0.5f, 5, 6}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(DecalClip, AClippedTriangleKeepsEveryVertexWithinTheOutputsCapacity)
{
    // A triangle cut by four planes into a hexagon needs 12 vertices: with
    // room for fewer nothing is written.
    const xVec3 corners[3] = {{-3, -1, 1}, {3, -1, 1}, {0, 4, 1}};
    // Upper corner first, then the lower one. At the box's top, y 1.5, the triangle still spans x
    // -1.5 to 1.5, wider than the box, so the part kept is the box's whole rectangle.
    const xBox box = {{1, 1.5f, 5}, {-1, -0.5f, 0}};
    uint8_t codes[3];
    for (int i = 0; i < 3; ++i)
        codes[i] = xDecal::outcode(corners[i], box);
    xVec3 verts[64], norms[64];
    xVec2 uvs[64];
    xDecal::clip_decal_params p;
    p.corners = corners;
    p.count = 3;
    p.outcodes = codes;
    p.box = box;
    p.size = {2, 2};
    p.uv[1] = {1, 1};
    p.verts = verts;
    p.uvs = uvs;
    p.norms = norms;
    p.capacity = 64;
    const int all = xDecal::clip_decal(p);
    EXPECT_GT(all, 3);
    p.capacity = all;
    // The first call had ample room and told the count. Room for exactly that count is already
    // refused, so a caller must offer more than the result takes.
    EXPECT_EQ(xDecal::clip_decal(p), 0);
}

TEST(DecalClip, ModelTrianglesBecomeCornersEdgePointsAndInnerPointsThatRebuildTheClippedPlaces)
{
    // Two model triangles sharing an edge, facing -z (towards the decal).
    const xVec3 verts[4] = {{-2, -2, 1}, {2, -2, 1}, {2, 2, 1}, {-2, 2, 1}};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    // The box reaches past the model in y but cuts it at x -1 and 1. All four corners lie at x -2
    // or 2, so none survives; the places kept are crossings such as (1, 2) on the top edge and (1,
    // 1) on the diagonal.
    const xBox box = {{1, 3, 5}, {-1, -3, 0}};
    uint8_t codes[4];
    for (int i = 0; i < 4; ++i)
        codes[i] = xDecal::outcode(verts[i], box);
    // Sizes match the capacities passed below: 16 triangles of 3 indices and 32 vertices. The
    // remap table has an entry per model vertex.
    uint16_t out[3 * 16], remap[4];
    xDecal::combo_vertex combos[32];
    xVec2 uvs[32];
    xDecal::clip_decal_indexed_params p;
    p.indices = indices;
    p.triangles = 2;
    p.verts = verts;
    p.vertex_count = 4;
    p.outcodes = codes;
    p.box = box;
    p.size = {2, 6};
    p.uv[1] = {1, 1};
    p.out_indices = out;
    p.triangle_capacity = 16;
    p.out_verts = combos;
    p.out_uvs = uvs;
    p.vertex_capacity = 32;
    p.remap = remap;
    const int triangles = xDecal::clip_decal_indexed(p);
    ASSERT_GT(triangles, 0);
    for (int i = 0; i < 3 * triangles; ++i)
    {
        // Checked first, because the index is used to look up both the place and its texture
        // coordinate.
        ASSERT_LT(out[i], p.vertices_out);
        const xVec3 q = xDecal::combo_position(combos[out[i]], verts);
        EXPECT_GE(q.x, -1 - 1e-4f);
        EXPECT_LE(q.x, 1 + 1e-4f);
        EXPECT_NEAR(q.z, 1, 1e-5f);
        EXPECT_NEAR(uvs[out[i]].x, (1 - q.x) / 2, 1e-4f);
    }
    // The box cuts both triangles across x: their edges and the shared diagonal.
    int counts[4] = {};
    // Sorts the places by how many model vertices each is blended from: 1 is a model corner, 2 a
    // point on an edge.
    for (int i = 0; i < p.vertices_out; ++i)
        ++counts[combos[i].count];
    EXPECT_EQ(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    // Too little room for the clipped fan: nothing is written past it.
    p.triangle_capacity = 1;
    // Each of the two triangles is cut to a four-sided piece, which takes two triangles, so room
    // for one can't do.
    EXPECT_EQ(xDecal::clip_decal_indexed(p), 0);
}

// --- The store -------------------------------------------------------------------------

class DecalStore : public DecalWorld
{
protected:
    void SetUp() override
    {
        DecalWorld::SetUp();
        Level(kOneTriangle);
    }
    // The spot lies well inside the triangle: even the largest box used here, 0.7 wide, covers x
    // -1.35 to -0.65 and z 0.65 to 1.35. A null result therefore means that the store refused, not
    // that the box missed.
    xDecal::decal_instance* Emit(const xDecal::emit_context& ec)
    {
        return xDecal::emit(ec, Down(-1, 1), xDecal::WHERE_LEVEL, nullptr);
    }
};

// The first decal lives 0.05 s and the rest 10 s, so one update of 0.1 s frees exactly one place
// in a full store.
TEST_F(DecalStore, The193rdDecalIsRefusedUntilOneExpires)
{
    xDecal::emit_context shortLived = Recipe(0.5f, 0.5f, 0.05f);
    ASSERT_NE(Emit(shortLived), nullptr);
    for (int i = 1; i < xDecal::kMaxDecals; ++i)
        ASSERT_NE(Emit(Recipe(0.5f, 0.5f)), nullptr) << i;
    EXPECT_EQ(Emit(Recipe(0.5f, 0.5f)), nullptr);
    EXPECT_EQ(xDecal::live_count(), xDecal::kMaxDecals);
    xDecal::update(0.1f);
    EXPECT_EQ(xDecal::live_count(), xDecal::kMaxDecals - 1);
    EXPECT_NE(Emit(Recipe(0.5f, 0.5f)), nullptr);
}

// The middle decal expires and the last moves into slot 1. The sizes tell the decals apart, and an
// age of 0.1 shows that the moved one wasn't skipped by the pass that moved it.
TEST_F(DecalStore, ARemovedDecalTakesTheLastOneInItsSlotWhichIsStillAged)
{
    Emit(Recipe(0.5f, 0.5f));
    Emit(Recipe(0.6f, 0.6f, 0.05f));
    Emit(Recipe(0.7f, 0.7f));
    xDecal::update(0.1f);
    ASSERT_EQ(xDecal::live_count(), 2);
    EXPECT_FLOAT_EQ(xDecal::live(1)->ec.size.x, 0.7f);
    EXPECT_FLOAT_EQ(xDecal::live(1)->age, 0.1f);
    EXPECT_FLOAT_EQ(xDecal::live(0)->age, 0.1f);
    EXPECT_EQ(xDecal::free_blocks(), xDecal::kMaxDecals - 2);
}

TEST_F(DecalStore, AFlipBookStepsItsFramesAndHoldsTheFrameReachedAtItsPlayTime)
{
    xDecal::emit_context ec = Recipe(0.5f, 0.5f);
    ec.animRows = ec.animCols = 2;
    // Four frames at 4 a second make each step of 0.25 s one frame, wrapping after the fourth. A
    // play time of 0.6 s stops the second decal at 0.6 * 4 = 2.4, which is frame 2.
    ec.fps = 4;
    const xDecal::decal_instance* plain = Emit(ec);
    ec.animTime = 0.6f;
    const xDecal::decal_instance* held = Emit(ec);
    ASSERT_TRUE(plain && held);
    EXPECT_TRUE(plain->ec.flags & xDecal::FLAG_ANIMATED);
    const int plainFrames[] = {1, 2, 3, 0, 1};
    const int heldFrames[] = {1, 2, 2, 2, 2};
    for (int step = 0; step < 5; ++step)
    {
        xDecal::update(0.25f);
        EXPECT_EQ(xDecal::live(0)->lastFrame, plainFrames[step]) << step;
        EXPECT_EQ(xDecal::live(1)->lastFrame, heldFrames[step]) << step;
    }
    // Frame 1 of the last step: column 1, row 0.
    EXPECT_FLOAT_EQ(xDecal::live(0)->uvmat.pos.x, 1.0f);
    EXPECT_FLOAT_EQ(xDecal::live(0)->uvmat.pos.y, 0.5f);
}

// With no rows taken as one, the book has 1 * 3 frames and steps 1, 2, 0; taken literally it would
// have none to wrap around.
TEST_F(DecalStore, AFlipBookWithNoRowsCountsThemAsOne)
{
    xDecal::emit_context ec = Recipe(0.5f, 0.5f);
    ec.animRows = 0;
    ec.animCols = 3;
    ec.fps = 1;
    ASSERT_NE(Emit(ec), nullptr);
    for (int frame : {1, 2, 0})
    {
        xDecal::update(1.0f);
        EXPECT_EQ(xDecal::live(0)->lastFrame, frame);
    }
}

TEST_F(DecalStore, AOneFrameDecalIsDrawnByTheNextUpdateAndThenRemoved)
{
    xDecal::emit_context ec = Recipe(0.5f, 0.5f);
    ec.flags |= xDecal::FLAG_ONE_FRAME;
    const xDecal::decal_instance* decal = Emit(ec);
    ASSERT_NE(decal, nullptr);
    // A single update must both draw the decal and give back its block, in that order. The decal
    // pointer is stale from here on.
    xDecal::update(1.0f / 60.0f);
    EXPECT_EQ(target.drawn.size(), 1u);
    EXPECT_EQ(xDecal::live_count(), 0);
    EXPECT_EQ(xDecal::free_blocks(), xDecal::kMaxDecals);
}

TEST_F(DecalStore, ACurveAlphaOfZeroHidesTheDecalUntilALaterNodeShowsIt)
{
    // Nodes over a life of 1 s: opaque red, transparent, opaque green.
    const float nodes[] = {0, 1, 0, 0, 1, 1, 1, 0.5f, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1};
    xResponseCurve curve{};
    curve.reset(6, nodes, 3);
    xDecal::emit_context ec = Recipe(0.5f, 0.5f, 1.0f);
    ec.curve = &curve;
    ec.flags = xDecal::FLAG_CURVE_COLOR | xDecal::FLAG_CURVE_SCALE;
    ASSERT_NE(Emit(ec), nullptr);
    xDecal::update(0.5f);
    EXPECT_TRUE(xDecal::live(0)->ec.flags & xDecal::FLAG_HIDDEN);
    EXPECT_TRUE(target.drawn.empty());
    xDecal::update(0.4f);
    ASSERT_EQ(xDecal::live_count(), 1);
    EXPECT_FALSE(xDecal::live(0)->ec.flags & xDecal::FLAG_HIDDEN);
    EXPECT_EQ(target.drawn.size(), 1u);
    const xColor c = xDecal::live(0)->color;
    // The age is 0.9, so the curve is (0.9 - 0.5) / 0.5 = 0.8 of the way from the second node to
    // the third, and 0.8 * 255 = 204.
    EXPECT_EQ(c.g, 204);
    EXPECT_EQ(c.a, 204);
    // The decal layout flips tv.
    Sext::DecalVertex v;
    xDecal::write_vertex(*xDecal::live(0), 0, v);
    EXPECT_FLOAT_EQ(v.ty.get(), 1.0f);
    EXPECT_EQ(v.color.get(), c.RGBA());
}

TEST_F(DecalStore, AResetEmptiesTheStoreAndGivesBackEveryBlock)
{
    for (int i = 0; i < 5; ++i)
        Emit(Recipe(0.5f, 0.5f));
    xDecal::reset();
    EXPECT_EQ(xDecal::live_count(), 0);
    EXPECT_EQ(xDecal::free_blocks(), xDecal::kMaxDecals);
    EXPECT_NE(Emit(Recipe(0.5f, 0.5f)), nullptr);
}

// --- Generators -------------------------------------------------------------------------

class DecalGenerators : public DecalStore
{
protected:
    // Writes a record, activates it and returns its generator. The base, width and height are set
    // after the caller's fields and replace any given there; a fresh uid per call lets one test
    // hold several generators.
    zDecal* Generator(json fields)
    {
        const uint64_t uid = next++;
        fields["base"] = {{"id", uid}, {"baseFlags", 1}};
        fields["width"] = 0.5;
        fields["height"] = 0.5;
        assets.Record(uid, "Decal", fields);
        auto* decal = xBaseCast<zDecal>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(decal, nullptr) << assets.reports;
        return decal;
    }
    // Requests one decal a frame for `frames` frames of 1/60 s; the decals made.
    int Requests(zDecal* decal, int frames)
    {
        // The request takes no time step, so the frame length is handed over through the global.
        xglobals->update_dt = 1.0f / 60.0f;
        int made = 0;
        for (int i = 0; i < frames; ++i)
            made += decal->emit(Down(-1, 1), nullptr, false) != nullptr;
        return made;
    }
    uint64_t next = 0xB000;
};

TEST_F(DecalGenerators, TheEmitRateLetsTheFirstRequestThroughAndThenAtMostThatManyASecond)
{
    zDecal* limited = Generator({{"emitRate", 10}, {"life", 100}});
    ASSERT_NE(limited, nullptr);
    EXPECT_NE(limited->emit(Down(-1, 1), nullptr, false), nullptr);
    // At 10 a second a decal is due every 6 frames, and 59 frames hold 9 such gaps. If rounding
    // stretches a gap to 7 frames there is room for 8, hence the range.
    const int made = Requests(limited, 59);
    EXPECT_GE(made, 8);
    EXPECT_LE(made, 9);
    xDecal::reset();
    zDecal* free = Generator({{"emitRate", 0}, {"life", 100}});
    EXPECT_EQ(Requests(free, 30), 30);
}

// At one a second, the last request comes 1/60 s after the first and must fail. It would pass if
// the forced emission had reset the timer, so the timer is compared as well.
TEST_F(DecalGenerators, AForcedEmissionNeitherObeysNorAdvancesTheTimer)
{
    zDecal* decal = Generator({{"emitRate", 1}, {"life", 100}});
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(Requests(decal, 1), 1);
    const float timer = decal->nextEmit;
    EXPECT_NE(decal->emit(Down(-1, 1), nullptr, true), nullptr);
    EXPECT_FLOAT_EQ(decal->nextEmit, timer);
    EXPECT_EQ(Requests(decal, 1), 0);
}

TEST_F(DecalGenerators, TheRecordsLifeAndRangeOfZeroMakeOneFrameDecalsFiveDeep)
{
    zDecal* decal = Generator({{"life", 0}, {"range", 0}, {"animRows", 2}, {"animCols", 2}, {"randomStart", true}});
    ASSERT_NE(decal, nullptr);
    EXPECT_FLOAT_EQ(decal->emitInfo.max_dist, 5.0f);
    // An exact comparison: the two curve flags are set even without curve nodes, and the
    // flip-book's rows and columns add no flag to the recipe.
    EXPECT_EQ(decal->emitInfo.flags, xDecal::FLAG_CURVE_COLOR | xDecal::FLAG_CURVE_SCALE | xDecal::FLAG_ONE_FRAME |
                                         xDecal::FLAG_RANDOM_START);
    ASSERT_NE(decal->emit(Down(-1, 1), nullptr, false), nullptr);
    xDecal::update(1.0f / 60.0f);
    EXPECT_EQ(target.drawn.size(), 1u);
    EXPECT_EQ(xDecal::live_count(), 0);
}

TEST_F(DecalGenerators, CurveNodesBecomeTheRecipesCurve)
{
    zDecal* decal = Generator({{"life", 2},
                               {"curveNodes", json::array({{{"time", 0}, {"red", 1}, {"alpha", 1}, {"scaleX", 1}, {"scaleY", 1}},
                                                           {{"time", 2}, {"green", 1}, {"alpha", 1}, {"scaleX", 2}, {"scaleY", 2}}})}});
    ASSERT_NE(decal, nullptr);
    // The recipe points at the generator's own curve instead of holding a copy, so the generator
    // must outlive the use of its recipe.
    ASSERT_EQ(decal->emitInfo.curve, &decal->curve);
    EXPECT_EQ(decal->curve._nodes, 2u);
    ASSERT_NE(decal->emit(Down(-1, 1), nullptr, false), nullptr);
    xDecal::update(1.0f);
    const xDecal::decal_instance& d = *xDecal::live(0);
    // Halfway between the nodes red falls from 1 to 0.5 and green, left out of the first node and
    // so 0, rises to 0.5; 127.5 rounds to 128.
    EXPECT_EQ(d.color.r, 128);
    EXPECT_EQ(d.color.g, 128);
    // Texture scale 1.5 about the centre.
    EXPECT_NEAR(d.uvmat.right.x, 1 / 1.5f, 1e-5f);
    // The offset keeps the centre in place: 0.5 / 1.5 + 0.1667 = 0.5.
    EXPECT_NEAR(d.uvmat.pos.x, (1 - 1 / 1.5f) / 2, 1e-5f);
}

} // namespace xDecalTest
