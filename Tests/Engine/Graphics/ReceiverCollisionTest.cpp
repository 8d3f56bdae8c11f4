// The receiver collision's clients on trees the tools write: the projected
// shadow caches take up-facing triangles up to 85 degrees and stop at their
// 257th, or gather whole receivers up to 32; the whole-cover test stops once
// its five rays are covered; the effect lights keep world triangles with the
// normals of their display-list entries, or a transformed renderable whole;
// the collider lists a viewport once.
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/ReceiverCollision.h"
#include "Engine/Math/CollKDTreeQuery.h"
#include "Tests/fixtures/RenderScene.h"
#include "Platform/GX/GX.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/ToolTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ReceiverCollisionTests {

using Fixtures::ToolTree;
using Graphics::ProjectShadowView;

constexpr float kPi = 3.14159265f;

// A shadow cache whose receive volume is the box [lo, hi], its capsule down
// the volume's centre.
std::unique_ptr<ProjectShadowView::ShadowCache> CacheOver(const Math::Vector& lo, const Math::Vector& hi)
{
    auto cache = std::make_unique<ProjectShadowView::ShadowCache>();
    cache->ResetReceivers();
    cache->bound = {lo, hi};
    for (int i = 0; i < 3; ++i)
    {
        cache->boundCenter.data[i] = 0.5f * (lo.data[i] + hi.data[i]);
        cache->boundHalf.data[i] = 0.5f * (hi.data[i] - lo.data[i]);
        cache->boundQuarter.data[i] = 0.5f * cache->boundHalf.data[i];
    }
    cache->capsuleStart.Assign(cache->boundCenter.x(), hi.y(), cache->boundCenter.z(), 1.0f);
    cache->capsuleEnd = Math::Vector(cache->boundCenter.x(), lo.y(), cache->boundCenter.z());
    return cache;
}

struct RenderableOf
{
    explicit RenderableOf(Graphics::Geometry& geometry) { rend.Create(&geometry, nullptr, nullptr); }
    Graphics::Renderable3D rend;
};

class ReceiverCollision : public ::testing::Test
{
protected:
    Fixtures::RecordingShader shader{&log};
    std::vector<std::string> log;
    Fixtures::TestMaterial material{&shader, {}};
    Fixtures::TestGeometry geometry{material, 100.0f};
};

TEST_F(ReceiverCollision, ShadowReceiversAreFacesUpToEightyFiveDegrees)
{
    // One face through the z axis, tilted from the horizontal by `degrees`.
    const struct
    {
        float degrees;
        int stored;
    } cases[] = {{0.0f, 1}, {84.0f, 1}, {86.0f, 0}, {180.0f, 0}};
    for (const auto& c : cases)
    {
        const float a = c.degrees * kPi / 180.0f;
        ToolTree tree({{0, 0, 0}, {0, 0, 1}, {std::cos(a), std::sin(a), 0}}, {{0, 1, 2}});
        ASSERT_TRUE(tree.Load());
        auto cache = CacheOver(Math::Vector(-2, -2, -2), Math::Vector(2, 2, 2));
        RenderableOf receiver(geometry);
        EXPECT_TRUE(Math::CollKDTree_CollideBox(tree.Tree(), cache->bound.lower, cache->bound.upper, *cache,
                                                receiver.rend));
        EXPECT_EQ(cache->polyCount, c.stored) << c.degrees << " degrees";
    }
}

TEST_F(ReceiverCollision, TheTwoHundredFiftySeventhTriangleEndsTheQuery)
{
    // 16 x 8 cells hold 256 triangles, 17 x 8 hold 272.
    for (const auto& [width, ends] : {std::pair{16, false}, std::pair{17, true}})
    {
        std::vector<std::array<float, 3>> positions;
        std::vector<std::array<uint32_t, 3>> corners;
        for (int z = 0; z <= 8; ++z)
            for (int x = 0; x <= width; ++x)
                positions.push_back({float(x), 0.0f, float(z)});
        const auto at = [width](int x, int z) { return uint32_t(z * (width + 1) + x); };
        for (int z = 0; z < 8; ++z)
            for (int x = 0; x < width; ++x)
            {
                corners.push_back({at(x, z), at(x, z + 1), at(x + 1, z)});
                corners.push_back({at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
            }
        ToolTree tree(std::move(positions), std::move(corners));
        ASSERT_TRUE(tree.Load());
        auto cache = CacheOver(Math::Vector(-1, -1, -1), Math::Vector(20, 1, 10));
        RenderableOf receiver(geometry);
        const bool walked = Math::CollKDTree_CollideBox(tree.Tree(), cache->bound.lower, cache->bound.upper, *cache,
                                                        receiver.rend);
        EXPECT_EQ(walked, !ends) << width;
        EXPECT_EQ(cache->polyCount, 256) << width;
    }
}

TEST_F(ReceiverCollision, RaysKeepTheHighestFaceBelowTheVolumesTop)
{
    // Two floors under the volume (heights 0.5 and 1) and one above its top.
    ToolTree tree({{-8, 0.5f, -8}, {-8, 0.5f, 16}, {16, 0.5f, -8}, {-8, 1, -8}, {-8, 1, 16}, {16, 1, -8},
                   {-8, 3, -8}, {-8, 3, 16}, {16, 3, -8}},
                  {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    ASSERT_TRUE(tree.Load());
    auto cache = CacheOver(Math::Vector(-1, -1, -1), Math::Vector(1, 2, 1));
    RenderableOf receiver(geometry);
    Math::CollKDTree_CollideBox(tree.Tree(), cache->bound.lower, cache->bound.upper, *cache, receiver.rend);
    EXPECT_EQ(cache->polyCount, 2); // the one above lies outside the receive box
    // The rays at (0, 0), (+-0.5, 0), (0, +-0.5) all lie inside both floors.
    for (float depth : cache->polyRayDepth)
        EXPECT_FLOAT_EQ(depth, 1.0f);
}

TEST_F(ReceiverCollision, WithoutRaysARenderableIsOneWholeReceiverUpToThirtyTwo)
{
    Fixtures::ToolTree tree = Fixtures::Floor(2, 0.25f);
    ASSERT_TRUE(tree.Load());
    auto cache = CacheOver(Math::Vector(-1, -1, -1), Math::Vector(3, 1, 3));
    auto* noRay = static_cast<ProjectShadowView::ShadowCache_CapsuleNoRay*>(cache.get());
    std::vector<std::unique_ptr<RenderableOf>> receivers;
    for (int i = 0; i < 33; ++i)
    {
        receivers.push_back(std::make_unique<RenderableOf>(geometry));
        const bool walked = Math::CollKDTree_CollideBox(tree.Tree(), cache->bound.lower, cache->bound.upper, *noRay,
                                                        receivers.back()->rend);
        EXPECT_EQ(walked, i < 32) << i;
    }
    EXPECT_EQ(cache->entCount, 32);
    EXPECT_EQ(cache->receiver[0], &receivers[0]->rend);
    EXPECT_FLOAT_EQ(cache->receiverDepth[31], 0.25f);
}

TEST_F(ReceiverCollision, AReceiverUnderItsOwnRoofIsCoveredWhole)
{
    // A roof at height 3 over the box [-1, 1] x [0, 2] x [-1, 1]; a second
    // case with only half a roof leaves corners uncovered.
    const struct
    {
        float roofEnd;
        uint32_t hits;
        bool walked;
    } cases[] = {{4.0f, Graphics::StaticReceiverRayCaster::kAllHit, false}, {0.5f, 0x1 | 0x4 | 0x10, true}};
    for (const auto& c : cases)
    {
        ToolTree tree({{-4, 3, -4}, {-4, 3, 4}, {c.roofEnd, 3, -4}, {c.roofEnd, 3, -4}, {-4, 3, 4}, {c.roofEnd, 3, 4}},
                      {{0, 1, 2}, {3, 4, 5}});
        ASSERT_TRUE(tree.Load());
        Graphics::StaticReceiverRayCaster caster;
        caster.Init({Math::Vector(-1, 0, -1), Math::Vector(1, 2, 1)}, 5.0f);
        RenderableOf receiver(geometry);
        const Math::Vector start(caster.capsuleStart.x(), caster.capsuleStart.y(), caster.capsuleStart.z());
        const bool walked = Math::CollKDTree_CollideCapsule(tree.Tree(), caster.capsuleStart, caster.capsuleEnd,
                                                            Math::CollKDTree::LineGradient::Of(start, caster.capsuleEnd),
                                                            caster, receiver.rend);
        EXPECT_EQ(walked, c.walked);
        EXPECT_EQ(caster.hitFlags, c.hits) << c.roofEnd;
        EXPECT_FLOAT_EQ(caster.minPolyDist, 3.0f);
    }
}

TEST_F(ReceiverCollision, EffectLightsKeepWorldTrianglesWithNormalsAndTransformedOnesWhole)
{
    // One triangle whose display-list entries start at byte 0: entries of 4
    // bytes, a position index and then the normal's index (big-endian), 1.
    ToolTree tree({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(tree.Load());
    const uint8_t displayList[16] = {0, 0, 0, 1, 0, 1, 0, 1, 0, 2, 0, 1};
    const int8_t normals[2][3] = {{0, 0, 0}, {0, 64, 0}};
    auto lights = std::make_unique<Graphics::ProjectFXLight>();
    Graphics::ProjectFXLight::FXLightCache& cache = lights->caches[0];
    cache.boundSphere.Assign(0.5f, 0.5f, 0.5f, 2.0f);
    cache.SetGeometry(displayList, sizeof displayList, 4, reinterpret_cast<const uint8_t*>(normals), 2, 3, GX_S8, 6);
    cache.identityMat = true;
    RenderableOf world(geometry);
    EXPECT_TRUE(Math::CollKDTree_CollideBox(tree.Tree(), Math::Vector(-2, -2, -2), Math::Vector(2, 2, 2), cache,
                                            world.rend));
    ASSERT_EQ(cache.polyCount, 1);
    for (const int8_t* n : {cache.poly[0].n0, cache.poly[0].n1, cache.poly[0].n2})
        EXPECT_EQ(n[1], 64);

    // Normals stored as big-endian floats, as the tools write them, come out
    // the same.
    uint8_t floats[2][12] = {};
    Endian::StoreBig<float>(floats[1] + 4, 1.0f);
    cache.polyCount = 0;
    cache.SetGeometry(displayList, sizeof displayList, 4, floats[0], 2, 12, GX_F32, 0);
    Math::CollKDTree_CollideBox(tree.Tree(), Math::Vector(-2, -2, -2), Math::Vector(2, 2, 2), cache, world.rend);
    ASSERT_EQ(cache.polyCount, 1);
    EXPECT_EQ(cache.poly[0].n2[1], 64);

    // A normal index past the array reads as no normal.
    cache.polyCount = 0;
    cache.SetGeometry(displayList, sizeof displayList, 4, reinterpret_cast<const uint8_t*>(normals), 1, 3, GX_S8, 6);
    Math::CollKDTree_CollideBox(tree.Tree(), Math::Vector(-2, -2, -2), Math::Vector(2, 2, 2), cache, world.rend);
    EXPECT_EQ(cache.poly[0].n0[1], 0);

    cache.identityMat = false;
    RenderableOf moved(geometry);
    EXPECT_FALSE(Math::CollKDTree_CollideBox(tree.Tree(), Math::Vector(-2, -2, -2), Math::Vector(2, 2, 2), cache,
                                             moved.rend));
    EXPECT_FALSE(Math::CollKDTree_CollideBox(tree.Tree(), Math::Vector(-2, -2, -2), Math::Vector(2, 2, 2), cache,
                                             moved.rend));
    EXPECT_EQ(cache.entCount, 1);
    EXPECT_EQ(cache.receiver[0], &moved.rend);
}

TEST(RenderSceneCollider, AViewportAddedTwiceIsListedOnce)
{
    Graphics::RenderSceneCollider collider;
    Graphics::Viewport first(Graphics::Viewport::VIEWPORT_3D), second(Graphics::Viewport::VIEWPORT_3D);
    for (Graphics::Viewport* v : {&first, &second, &first, &second})
        collider.AddViewport(v);
    EXPECT_EQ(collider.viewportCount, 2u);
    EXPECT_EQ(collider.viewportList[0], &first);
    EXPECT_EQ(collider.viewportList[1], &second);
}

} // namespace ReceiverCollisionTests
