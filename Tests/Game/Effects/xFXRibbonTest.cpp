// Trail ribbons with scripted joint times: the strip's sections, the joint
// that moves instead of being added, the tail that slides and goes, the fade,
// the limit of 32 active ribbons, the pool's recycling, and ribbon generators
// made from their records with their system instances.
#include "Game/Effects/xFXRibbon.h"
#include "Game/Effects/zRibbon.h"
#include "Tests/fixtures/EntityTestWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace xFXRibbonTest {

using FX::Ribbon::xFXRibbon;
using nlohmann::json;

struct Drawn
{
    const xFXRibbon* ribbon;
    std::vector<xFXRibbon::strip_vertex> verts;
    size_t indices;
};

struct RecordingTarget : xFXRibbon::target
{
    void Draw(const xFXRibbon& ribbon, const std::vector<xFXRibbon::strip_vertex>& verts,
              const std::vector<uint16_t>& indices) override
    {
        drawn.push_back({&ribbon, verts, indices.size()});
    }
    std::vector<Drawn> drawn;
};

class Ribbons : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        EntityTestWorld::SetUp();
        xFXRibbon::scene_enter();
        FX::Ribbon::zFXRibbonPoolInit();
        xFXRibbon::set_target(&target);
        xFXRibbon::load_default_config(config);
    }
    void TearDown() override
    {
        xFXRibbon::set_target(nullptr);
        // Every ribbon cleared before the ribbons go.
        xFXRibbon::scene_exit();
        FX::Ribbon::zFXRibbonPool_SceneReset();
        owned.clear();
        EntityTestWorld::TearDown();
    }
    // A ribbon on `config`, kept by the fixture.
    xFXRibbon* Ribbon()
    {
        owned.push_back(std::make_unique<xFXRibbon>());
        xFXRibbon* ribbon = owned.back().get();
        ribbon->create();
        ribbon->set_config(&config);
        return ribbon;
    }
    void Drawable(xFXRibbon& ribbon)
    {
        ASSERT_NE(ribbon.act, nullptr);
        ribbon.act->entity = reinterpret_cast<World::ImmediatePrototypeEntity*>(&fakeModel);
    }

    xFXRibbon::config_type config;
    RecordingTarget target;
    // Drawn through a stand-in immediate model (the recording target never reads it).
    int fakeModel = 0;
    std::vector<std::unique_ptr<xFXRibbon>> owned;
};

TEST_F(Ribbons, EachSegmentBetweenJointsGivesFourSectionsAndTheNewestOneMore)
{
    auto ribbon = Ribbon();
    const xVec3 up = {0, 1, 0};
    ribbon->insert({0, 0, 0}, up);
    Drawable(*ribbon);
    ribbon->update(0.01f);
    EXPECT_TRUE(target.drawn.empty());
    const struct
    {
        xVec3 at;
        size_t verts, triangles;
    } steps[] = {{{1, 0, 0}, 10, 8}, {{2, 0, 0}, 18, 16}};
    for (const auto& s : steps)
    {
        target.drawn.clear();
        ribbon->insert(s.at, up);
        ribbon->update(0.01f);
        ASSERT_EQ(target.drawn.size(), 1u);
        EXPECT_EQ(target.drawn[0].verts.size(), s.verts);
        EXPECT_EQ(target.drawn[0].indices, 3 * s.triangles);
    }
    // The strip runs through the joints: the first section at the oldest,
    // the last at the newest, the half width either side along the normal.
    const auto& v = target.drawn[0].verts;
    EXPECT_NEAR(v[0].pos.x, 0, 1e-5f);
    EXPECT_NEAR(v[0].pos.y, 0.5f, 1e-5f);
    EXPECT_NEAR(v[1].pos.y, -0.5f, 1e-5f);
    EXPECT_NEAR(v[16].pos.x, 2, 1e-5f);
    EXPECT_NEAR(v[8].pos.x, 1, 1e-5f);
    // Stretched texture off: it alternates by section.
    EXPECT_NE(v[0].tu, v[2].tu);
}

TEST_F(Ribbons, EmittingAgainWhereTheJointBeforeTheNewestLiesMovesTheNewest)
{
    auto ribbon = Ribbon();
    const xVec3 a = {0, 0, 0}, b = {1, 0, 0}, d = {3, 0, 0};
    ribbon->insert(a);
    ribbon->insert(b);
    ASSERT_EQ(ribbon->size(), 2);
    ribbon->insert(a);
    EXPECT_EQ(ribbon->size(), 2);
    EXPECT_FLOAT_EQ(ribbon->joint(0).loc.x, 0.0f);
    ribbon->insert(d);
    EXPECT_EQ(ribbon->size(), 3);
    EXPECT_FLOAT_EQ(ribbon->joint(0).loc.x, 3.0f);
}

TEST_F(Ribbons, TheTailSlidesToItsNeighbourOnceALifeOldAndGoesWhenTheNeighbourIsOlder)
{
    auto ribbon = Ribbon();
    const xVec3 up = {0, 1, 0};
    ribbon->insert({0, 0, 0}, up);
    ribbon->update(0.5f);
    ribbon->insert({2, 0, 0}, up);
    ribbon->update(0.5f);
    // At 1 s the tail is exactly the life old: still where it was.
    EXPECT_FLOAT_EQ(ribbon->joint(1).loc.x, 0.0f);
    ribbon->update(0.25f);
    EXPECT_NEAR(ribbon->joint(1).loc.x, 1.0f, 1e-5f);
    EXPECT_EQ(ribbon->joint(1).born, 250u);
    ribbon->insert({4, 0, 0}, up);
    ribbon->update(0.3f);
    // The neighbour is 1.05 s old: the tail went, and the neighbour slides.
    ASSERT_EQ(ribbon->size(), 2);
    EXPECT_NEAR(ribbon->joint(1).loc.x, 2.0f + 2.0f * (50.0f / 750.0f), 1e-4f);
    EXPECT_NEAR(ribbon->time_remaining(), 0.7f, 1e-5f);
}

TEST_F(Ribbons, AFadeTakesAlphaLinearlyToZeroOverASecondAndReleasesTheRecord)
{
    config.life_time = 10.0f;
    auto ribbon = Ribbon();
    ribbon->insert({0, 0, 0}, {0, 1, 0});
    ribbon->insert({1, 0, 0}, {0, 1, 0});
    Drawable(*ribbon);
    ribbon->StartFade();
    for (int alpha : {191, 127, 63})
    {
        target.drawn.clear();
        ribbon->update(0.25f);
        ASSERT_EQ(target.drawn.size(), 1u);
        EXPECT_NEAR(target.drawn[0].verts[0].color.a, alpha, 1);
    }
    ribbon->update(0.3f);
    EXPECT_EQ(ribbon->act, nullptr);
    EXPECT_EQ(xFXRibbon::active_count(), 0);
    EXPECT_EQ(xFXRibbon::free_blocks(), xFXRibbon::kMaxBlocks);
}

TEST_F(Ribbons, The33rdActiveRibbonShowsNothingUntilAnotherClears)
{
    std::vector<xFXRibbon*> ribbons;
    for (int i = 0; i < xFXRibbon::kMaxActive; ++i)
    {
        ribbons.push_back(Ribbon());
        ASSERT_TRUE(ribbons.back()->insert({0, 0, 0}));
    }
    auto extra = Ribbon();
    EXPECT_FALSE(extra->insert({0, 0, 0}));
    EXPECT_TRUE(extra->empty());
    ribbons[5]->clear();
    EXPECT_TRUE(extra->insert({0, 0, 0}));
    EXPECT_EQ(xFXRibbon::active_count(), xFXRibbon::kMaxActive);
    // Every record's slot still names it.
    ribbons[31]->clear();
    extra->clear();
    EXPECT_EQ(xFXRibbon::active_count(), xFXRibbon::kMaxActive - 2);
}

TEST_F(Ribbons, ThePoolRecyclesTheFreeHandleWhoseNewestJointDiesSoonest)
{
    std::vector<xFXRibbon*> taken;
    for (int i = 0; i < FX::Ribbon::kRibbonPoolSize; ++i)
        taken.push_back(FX::Ribbon::zFXRibbonPoolNew());
    EXPECT_EQ(FX::Ribbon::zFXRibbonPoolNew(), nullptr);
    // Three handles given back while their trails still fade: the second's
    // newest joint is the oldest.
    xFXRibbon* a = taken[10];
    xFXRibbon* b = taken[20];
    xFXRibbon* c = taken[30];
    b->insert({0, 0, 0}, {0, 1, 0});
    xFXRibbon::update_all(0.4f);
    a->insert({0, 0, 0}, {0, 1, 0});
    c->insert({0, 0, 0}, {0, 1, 0});
    xFXRibbon::update_all(0.1f);
    for (xFXRibbon* r : {a, b, c})
    {
        xFXRibbon* handle = r;
        FX::Ribbon::zFXRibbonPoolDelete(handle);
        EXPECT_EQ(handle, nullptr);
        EXPECT_FALSE(r->empty());
    }
    xFXRibbon* recycled = FX::Ribbon::zFXRibbonPoolNew();
    EXPECT_EQ(recycled, b);
    EXPECT_TRUE(b->empty());
    EXPECT_EQ(FX::Ribbon::zFXRibbonPoolNew(), a);
}

class RibbonGenerators : public Ribbons
{
protected:
    FX::Ribbon::zRibbon* Generator(json fields)
    {
        const uint64_t uid = next++;
        fields["base"] = {{"id", uid}, {"baseFlags", 1}};
        fields["emitType"] = 1;
        assets.Record(uid, "Ribbon", fields);
        auto* ribbon = xBaseCast<FX::Ribbon::zRibbon>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(ribbon, nullptr) << assets.reports;
        return ribbon;
    }
    // Emits at x 0, 1 and 2 with the emitter's up axis (0, 1, 0); the strip drawn.
    const Drawn& Run(FX::Ribbon::SystemInstance& instance)
    {
        target.drawn.clear();
        for (int i = 0; i < 3; ++i)
        {
            instance.mBaseTransform.transform = g_I3;
            instance.mBaseTransform.transform.pos = {static_cast<float>(i), 0, 0};
            instance.emit();
            if (i == 0)
                Drawable(*instance.mRibbon);
            xFXRibbon::update_all(0.05f);
        }
        EXPECT_FALSE(target.drawn.empty());
        return target.drawn.back();
    }
    uint64_t next = 0xC000;
};

TEST_F(RibbonGenerators, WithoutCurveNodesTheStripIsWhiteAndOfConstantWidth)
{
    FX::Ribbon::zRibbon* generator = Generator({{"life", 5}, {"size", 0.4}});
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->config.flags, xFXRibbon::FLAG_STRETCHED);
    EXPECT_EQ(generator->config.curve_size, 1);
    FX::Ribbon::SystemInstance instance(generator);
    const Drawn& d = Run(instance);
    for (size_t i = 0; i + 1 < d.verts.size(); i += 2)
    {
        EXPECT_EQ(d.verts[i].color.RGBA(), 0xFFFFFFFFu);
        EXPECT_NEAR((d.verts[i].pos - d.verts[i + 1].pos).length(), 0.4f, 1e-5f);
        // Without autoCalcNorm: across the emitter's up axis.
        EXPECT_NEAR(d.verts[i].pos.y, 0.2f, 1e-5f);
    }
    // Stretched: 1 at the oldest end.
    EXPECT_FLOAT_EQ(d.verts[0].tu, 1.0f);
    instance.UnregisterSelf();
    EXPECT_EQ(instance.mRibbon, nullptr);
}

TEST_F(RibbonGenerators, WithAutoCalcNormTheStripSpreadsAcrossTheDirectionOfTravel)
{
    FX::Ribbon::zRibbon* generator = Generator({{"life", 5}, {"size", 0.4}, {"autoCalcNorm", true}});
    ASSERT_NE(generator, nullptr);
    FX::Ribbon::SystemInstance instance(generator);
    const Drawn& d = Run(instance);
    for (size_t i = 0; i < d.verts.size(); ++i)
    {
        EXPECT_NEAR(d.verts[i].pos.y, 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(d.verts[i].pos.z), 0.2f, 1e-5f);
    }
    instance.UnregisterSelf();
}

TEST_F(RibbonGenerators, SetRunningOnARunningInstanceErasesTheTrailAndTheNextEmissionStartsAnew)
{
    FX::Ribbon::zRibbon* generator = Generator(
        {{"life", 5},
         {"size", 1},
         {"uvAnim", {{"U", 1}, {"V", 0}}},
         {"uvFlipbook", {{"fps", 2}, {"rows", 2}, {"cols", 2}}},
         {"curveNodes", json::array({{{"time", 0}, {"color", 0xFF0000FFu}, {"scale", 1}},
                                     {{"time", 1}, {"color", 0x0000FFFFu}, {"scale", 3}}})}});
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->config.flags, xFXRibbon::FLAG_STRETCHED | xFXRibbon::FLAG_SCROLL | xFXRibbon::FLAG_FLIPBOOK);
    FX::Ribbon::SystemInstance instance(generator);
    Run(instance);
    EXPECT_TRUE(instance.IsRunning());
    // The oldest joint is 0.15 s of its 5 s old: 3 % of the way to blue.
    EXPECT_EQ(target.drawn.back().verts[0].color.r, 247);
    instance.SetRunning(true);
    EXPECT_FALSE(instance.IsRunning());
    EXPECT_EQ(instance.mRibbon->size(), 0);
    instance.emit();
    EXPECT_EQ(instance.mRibbon->size(), 1);
    // Off: the trail fades and then has ended.
    instance.SetRunning(false);
    xFXRibbon::update_all(1.1f);
    EXPECT_FALSE(instance.IsRunning());
    instance.UnregisterSelf();
}

} // namespace xFXRibbonTest
