// Blob shadows over ground the tools write: the quad lies 0.02 above flat
// ground and follows a slope; flag 2 turns it with its object; the priority of
// a ground search grows by 2 standing still, 6 moving and 20 more for leaving
// the ground triangle; two searches a frame besides first ones; 200 shadows a
// frame drawn at most; the render-scene collider's pass finds the ground; a
// caster leaving the scene is dropped from every queue.
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/SimpleShadow.h"
#include "Tests/fixtures/ShadowGround.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace SimpleShadowTests {

using Fixtures::ShadowCaster;
using Graphics::ShadowSimpleCache;
using Graphics::SimpleShadow;

class SimpleShadowTest : public ::testing::Test
{
protected:
    // A ground of 8 x 8 cells from (-4, h, -4), its height y = slope x + h.
    void MakeGround(float slope = 0.0f, float h = 0.0f)
    {
        std::vector<std::array<float, 3>> positions;
        std::vector<std::array<uint32_t, 3>> corners;
        for (int z = 0; z <= 8; ++z)
            for (int x = 0; x <= 8; ++x)
                positions.push_back({float(x - 4), slope * float(x - 4) + h, float(z - 4)});
        const auto at = [](int x, int z) { return uint32_t(z * 9 + x); };
        for (int z = 0; z < 8; ++z)
            for (int x = 0; x < 8; ++x)
            {
                corners.push_back({at(x, z), at(x, z + 1), at(x + 1, z)});
                corners.push_back({at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
            }
        tree = std::make_unique<Fixtures::ToolTree>(std::move(positions), std::move(corners));
        geometry = std::make_unique<Fixtures::TreeGeometry>(material, *tree, 8.0f);
        ground = std::make_unique<Fixtures::GroundRenderable>(scene.scene, *geometry);
    }
    ShadowCaster& AddCaster(const Math::Vector& position, bool rotate = false)
    {
        casters.push_back(std::make_unique<ShadowCaster>(casterGeometry, position, 0.5f, rotate));
        return *casters.back();
    }

    std::vector<std::string> log;
    Fixtures::RecordingShader shader{&log};
    Fixtures::TestMaterial material{&shader, {}};
    Fixtures::TestGeometry casterGeometry{material, 0.5f};
    Fixtures::TestScene scene;
    std::unique_ptr<Fixtures::ToolTree> tree;
    std::unique_ptr<Fixtures::TreeGeometry> geometry;
    std::unique_ptr<Fixtures::GroundRenderable> ground;
    std::vector<std::unique_ptr<ShadowCaster>> casters;
    SimpleShadow shadows;
};

TEST_F(SimpleShadowTest, OnFlatGroundTheCornersLieJustAboveIt)
{
    MakeGround(0.0f, 1.5f);
    ShadowCaster& caster = AddCaster(Math::Vector(0.3f, 3.0f, -0.7f));
    shadows.UpdateSimpleShadow(&caster.rend, &scene.scene, 1);
    ASSERT_EQ(shadows.nextDrawIdx, 1);
    EXPECT_FLOAT_EQ(caster.cache.shadowHeight, 1.5f);
    EXPECT_EQ(caster.cache.castOnPtr->rend, &ground->rend);
    const float expected[4][3] = {{0.8f, 1.52f, -0.2f}, {-0.2f, 1.52f, -0.2f}, {0.8f, 1.52f, -1.2f},
                                  {-0.2f, 1.52f, -1.2f}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(caster.cache.corner[k].data[i], expected[k][i], 1e-5f) << k << " " << i;
}

TEST_F(SimpleShadowTest, OnASlopeTheQuadFollowsThePlane)
{
    MakeGround(0.1f);
    ShadowCaster& caster = AddCaster(Math::Vector(2.0f, 3.0f, 0.0f));
    shadows.UpdateSimpleShadow(&caster.rend, &scene.scene, 1);
    ASSERT_EQ(shadows.nextDrawIdx, 1);
    // +x corners (0 and 2) at x = 2.5, -x corners (1 and 3) at x = 1.5.
    for (int k : {0, 2})
        EXPECT_NEAR(caster.cache.corner[k].y(), 0.27f, 0.001f) << k;
    for (int k : {1, 3})
        EXPECT_NEAR(caster.cache.corner[k].y(), 0.17f, 0.001f) << k;
}

TEST_F(SimpleShadowTest, FlagTwoTurnsTheQuadWithTheObject)
{
    MakeGround();
    for (bool rotate : {true, false})
    {
        ShadowCaster& caster = AddCaster(Math::Vector(0.0f, 2.0f, 0.0f), rotate);
        shadows.UpdateSimpleShadow(&caster.rend, &scene.scene, 1);
        // A quarter turn about y.
        caster.MoveTo(Math::Vector(0.0f, 2.0f, 0.0f), 0.5f * 3.14159265f);
        const Math::Matrix43& m = caster.rend.GetWorldMatrix();
        ASSERT_TRUE(SimpleShadow::CalcCorners(&caster.cache, &m));
        // Corner 0 is the centre plus the half extents along X and Z: the
        // object's turned axes with flag 2, the world's without.
        const Math::Vector axisX = m.GetRowInternal(0), axisZ = m.GetRowInternal(2);
        const float x = rotate ? 0.5f * (axisX.x() + axisZ.x()) : 0.5f;
        const float z = rotate ? 0.5f * (axisX.z() + axisZ.z()) : 0.5f;
        const Math::Vector& c0 = caster.cache.corner[0];
        EXPECT_NEAR(c0.x(), x, 1e-5f) << rotate;
        EXPECT_NEAR(c0.z(), z, 1e-5f) << rotate;
        EXPECT_NEAR(c0.y(), 0.02f, 1e-5f);
        if (rotate)
        {
            EXPECT_GT(std::fabs(c0.x() - 0.5f) + std::fabs(c0.z() - 0.5f), 0.5f);
        }
    }
}

TEST_F(SimpleShadowTest, PriorityGrowsByHowTheObjectMoves)
{
    MakeGround();
    ShadowCaster& caster = AddCaster(Math::Vector(0.3f, 2.0f, 0.2f));
    shadows.UpdateSimpleShadow(&caster.rend, &scene.scene, 1);
    ASSERT_EQ(caster.cache.collPriority, 0u);
    // The ground triangle under (0.3, 0.2) is the cell [0, 1] x [0, 1]'s lower
    // one: x + z <= 1.
    const struct
    {
        Math::Vector to;
        uint32_t gain;
    } steps[] = {
        {Math::Vector(0.3f, 2.0f, 0.2f), SimpleShadow::kGainStill},
        {Math::Vector(0.4f, 2.0f, 0.3f), SimpleShadow::kGainMoved},
        {Math::Vector(0.9f, 2.0f, 0.9f), SimpleShadow::kGainMoved + SimpleShadow::kGainOffTriangle},
    };
    for (const auto& step : steps)
    {
        const uint32_t before = caster.cache.collPriority;
        caster.MoveTo(step.to);
        shadows.UpdateSimpleShadow(&caster.rend, &scene.scene, 1);
        EXPECT_EQ(caster.cache.collPriority - before, step.gain) << step.to.x();
        // The shadow waits in a collision slot; no search runs in between.
        EXPECT_EQ(shadows.sCollQueue[0].cache, &caster.cache);
        shadows.sCollQueue[0] = {};
    }
}

TEST_F(SimpleShadowTest, TwoGroundSearchesAFrameBesidesFirstOnes)
{
    MakeGround();
    for (int i = 0; i < 5; ++i)
        AddCaster(Math::Vector(-2.0f + float(i), 2.0f, 0.5f));
    // First updates: each searches at once, none takes a slot.
    for (auto& caster : casters)
        shadows.UpdateSimpleShadow(&caster->rend, &scene.scene, 1);
    EXPECT_EQ(shadows.sCollQueue[0].cache, nullptr);
    EXPECT_EQ(shadows.nextDrawIdx, 5);

    // The second frame: the three that lose are drawn where they are, the two
    // highest (the last two, moved) wait for the collider's pass.
    shadows.ClearDrawQueue();
    for (int i = 3; i < 5; ++i)
        casters[i]->MoveTo(Math::Vector(-2.0f + float(i), 2.0f, 0.6f));
    for (auto& caster : casters)
        shadows.UpdateSimpleShadow(&caster->rend, &scene.scene, 1);
    EXPECT_EQ(shadows.nextDrawIdx, 3);
    std::set<const ShadowSimpleCache*> searched = {shadows.sCollQueue[0].cache, shadows.sCollQueue[1].cache};
    EXPECT_EQ(searched, (std::set<const ShadowSimpleCache*>{&casters[3]->cache, &casters[4]->cache}));

    // The collider's pass over the scene finds their ground and draws them.
    shadows.PrepareCollisionSlots();
    for (auto& c : {&casters[3]->cache, &casters[4]->cache})
        for (int i = 0; i < scene.scene.rendCounts[0]; ++i)
            c->Collide(scene.scene.rendLists[0][i], 1);
    shadows.FinishCollisionSlots();
    EXPECT_EQ(shadows.nextDrawIdx, 5);
    EXPECT_EQ(shadows.sCollQueue[0].cache, nullptr);
    EXPECT_EQ(casters[4]->cache.collPriority, 0u);
    EXPECT_FLOAT_EQ(casters[4]->cache.shadowHeight, 0.0f);
}

TEST_F(SimpleShadowTest, ACasterLeavingTheSceneLeavesNoShadowBehindInTheQueues)
{
    MakeGround();
    for (int i = 0; i < 5; ++i)
        AddCaster(Math::Vector(-2.0f + float(i), 2.0f, 0.5f));
    for (auto& caster : casters)
        shadows.UpdateSimpleShadow(&caster->rend, &scene.scene, 1);
    shadows.ClearDrawQueue();
    for (int i = 3; i < 5; ++i)
        casters[i]->MoveTo(Math::Vector(-2.0f + float(i), 2.0f, 0.6f));
    for (auto& caster : casters)
        shadows.UpdateSimpleShadow(&caster->rend, &scene.scene, 1);
    ASSERT_EQ(shadows.nextDrawIdx, 3);
    shadows.lastSearched[0] = shadows.sCollQueue[0];

    // A drawn one goes from the draw queue, the rest keep their order; a
    // searched one leaves its slot and what the last pass searched.
    std::vector<const ShadowSimpleCache*> drawn(shadows.sDrawQueue, shadows.sDrawQueue + shadows.nextDrawIdx);
    shadows.Forget(drawn[1]);
    drawn.erase(drawn.begin() + 1);
    EXPECT_EQ(std::vector<const ShadowSimpleCache*>(shadows.sDrawQueue, shadows.sDrawQueue + shadows.nextDrawIdx),
              drawn);
    const ShadowSimpleCache* searched = shadows.sCollQueue[0].cache;
    ASSERT_NE(searched, nullptr);
    shadows.Forget(searched);
    EXPECT_EQ(shadows.sCollQueue[0].cache, nullptr);
    EXPECT_EQ(shadows.lastSearched[0].cache, nullptr);
    EXPECT_NE(shadows.sCollQueue[1].cache, nullptr) << "the other search stays";
    EXPECT_EQ(shadows.nextDrawIdx, 2);
}

TEST_F(SimpleShadowTest, TheTwoHundredFirstShadowOfAFrameIsNotDrawn)
{
    MakeGround();
    for (int i = 0; i < SimpleShadow::kMaxDraw + 1; ++i)
        AddCaster(Math::Vector(-3.5f + 0.03f * float(i), 2.0f, 0.5f));
    for (auto& caster : casters)
        shadows.UpdateSimpleShadow(&caster->rend, &scene.scene, 1);
    EXPECT_EQ(shadows.nextDrawIdx, SimpleShadow::kMaxDraw);
    EXPECT_EQ(shadows.sDrawQueue[SimpleShadow::kMaxDraw - 1], &casters[SimpleShadow::kMaxDraw - 1]->cache);
}

TEST_F(SimpleShadowTest, WithoutGroundOrWhenTheGroundIsGoneNothingIsDrawn)
{
    MakeGround(0.0f, 5.0f); // above the caster: the ray down meets nothing
    ShadowCaster& caster = AddCaster(Math::Vector(0.0f, 2.0f, 0.0f));
    shadows.UpdateSimpleShadow(&caster.rend, &scene.scene, 1);
    EXPECT_EQ(shadows.nextDrawIdx, 0);

    ShadowCaster& above = AddCaster(Math::Vector(0.0f, 6.0f, 0.0f));
    shadows.UpdateSimpleShadow(&above.rend, &scene.scene, 1);
    EXPECT_EQ(shadows.nextDrawIdx, 1);
    scene.scene.RemoveRenderable(&ground->rend);
    EXPECT_FALSE(SimpleShadow::CalcCorners(&above.cache, &above.rend.GetWorldMatrix()));
}

TEST_F(SimpleShadowTest, TheColliderSearchesTheSlotsWhileTheSceneIsWalked)
{
    MakeGround(0.0f, 0.5f);
    auto view = std::make_unique<Graphics::ProjectShadowView>();
    Graphics::RenderSceneCollider collider;
    view->Create(&scene.scene);
    collider.Create(&scene.scene, view.get(), nullptr);
    Graphics::Viewport viewport(Graphics::Viewport::VIEWPORT_3D);
    collider.AddViewport(&viewport);
    ShadowCaster& caster = AddCaster(Math::Vector(1.0f, 2.0f, 1.0f));
    // First frame: the first search; second frame (moved): a slot, searched
    // by the collider's pass.
    for (int frame = 0; frame < 2; ++frame)
    {
        view->mySimpleShadows.ClearDrawQueue();
        caster.MoveTo(Math::Vector(1.0f + 0.5f * float(frame), 2.0f, 1.0f));
        caster.cache.frameListNext = nullptr;
        caster.cache.firstRenderable = &caster.rend;
        view->simpleCacheList = &caster.cache;
        view->frameMask = 1;
        collider.Collide();
        EXPECT_EQ(view->mySimpleShadows.nextDrawIdx, 1) << frame;
        EXPECT_EQ(caster.cache.frameListNext, ShadowSimpleCache::kNotListed);
        EXPECT_NEAR(caster.cache.corner[0].x(), 1.5f + 0.5f * float(frame), 1e-5f);
        EXPECT_NEAR(caster.cache.corner[0].y(), 0.52f, 1e-5f);
    }
    EXPECT_EQ(caster.cache.collPriority, 0u); // searched in the second frame
}

} // namespace SimpleShadowTests
