// Reference-model animations: a town model placing twelve houses (a reference
// quad model) binds and unbinds animations on ranges of them through the
// scene's shared entries; the enabled and disabled circles; the frame-rate
// estimate that limits how many stay enabled.
#include "Core/x/xOGModel.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/World/World.h"
#include "Game/Frame/zViewport.h"
#include "Game/Cameras/zCam.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

namespace xModelRefAnimTest {

using nlohmann::json;
using World::xOGModel;

constexpr uint64_t kHouse = 0x1000, kHouseMaterial = 0x2000, kTown = 0x3000, kTownMaterial = 0x3100;
// The world registers the first two; kMissing stays unregistered for the case of an animation that
// is not loaded.
constexpr uint64_t kWave = 0x8000, kSpin = 0x8100, kMissing = 0x8200;
constexpr int kHouses = 12;

// The town: a quad of its own and twelve houses on its root.
class TownWorld : public Fixtures::RenderAssetWorld
{
public:
    TownWorld()
    {
        xMath3Init();
        TexturedQuad(kHouse, kHouseMaterial, GXColor{255, 255, 255, 255});
        // The four lists run in parallel, one element per placed model. The parentheses matter:
        // they give twelve copies of one value, where braces would give a list of two. Parent 0 is
        // the root.
        TexturedQuad(kTown, kTownMaterial, GXColor{0, 255, 0, 255}, {}, json::object(),
                     {{"refModels", std::vector<uint64_t>(kHouses, kHouse)},
                      {"refParents", std::vector<int>(kHouses, 0)},
                      {"refFilters", std::vector<int>(kHouses, 0)},
                      {"refFlags", std::vector<int>(kHouses, 0)}});
        // Both animations have the same content, so only their ids tell them apart in the cases
        // below.
        for (uint64_t anim : {kWave, kSpin})
            Register(anim, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(10)));
    }
};

class xModelRefAnim : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        // The base opens the memory level first, so whatever the pools take from a level belongs
        // to this test's own and goes with the pop in TearDown.
        xMemLevelTest::SetUp();
        xModelPoolInit();
    }

    // The uses of animation `id` (0 when no entry holds it).
    static uint32_t Uses(uint64_t id)
    {
        uint32_t count = 0;
        // Adding 0 uses leaves the count as it is, which turns the call into a query.
        return xModelInstance::AddRefAnimation(id, 0, &count) ? count : 0;
    }
};

// One placed town together with the record it was made from. The handle is declared after the
// record and so is destroyed before it; the cases declare the town after its world for the same
// reason.
struct Town
{
    Town() : stored("ModelInstance", json{{"modelPrototypeID", kTown}})
    {
        std::string error;
        EXPECT_TRUE(stored.Fix("ModelInstance", &error)) << error;
        handle.data = xOGModel::Create(stored.As<World::ModelInstanceAsset>(), World::ModelInstanceArticle::eDontCastShadow);
    }
    xOGModel& Model() { return *handle.data; }
    // Binds `count` houses from `first` on, a count of -1 reaching to the last one, and returns
    // how many were bound.
    int Bind(uint64_t anim, uint32_t first, int32_t count, bool looping = false)
    {
        return Model().BindRefModelAnimation({anim, kHouse, first, count, looping, false});
    }

    Fixtures::RecordBlob stored;
    World::xOGModelHandle handle;
};

TEST_F(xModelRefAnim, RebindingARangeCountsEachInstanceOnce)
{
    TownWorld world;
    Town town;
    ASSERT_TRUE(town.handle.IsSet()) << world.reports;
    EXPECT_EQ(town.Bind(kWave, 0, 10), 10);
    EXPECT_EQ(town.Bind(kWave, 5, 5, true), 5);
    // Houses 5 to 9 are bound a second time but still count once: 10 uses, not 15. Only their
    // looping changes, as houses 7 and 2 show.
    EXPECT_EQ(Uses(kWave), 10u);
    EXPECT_EQ(town.Model().boundRefModelInstanceAnimationCount, 10);
    // Two different counts: ten houses have an animation bound, while all twelve have an instance
    // animation and each starts enabled.
    EXPECT_EQ(town.Model().numAnimationsEnabled, uint32_t(kHouses));
    EXPECT_TRUE(town.Model().GetRefAnimation(kHouse, 7)->Looping());
    EXPECT_FALSE(town.Model().GetRefAnimation(kHouse, 2)->Looping());

    // Another animation over 8 to the last: the first loses 8 and 9.
    EXPECT_EQ(town.Bind(kSpin, 8, -1), 4);
    // Houses 8 to 11 make four. Two of them leave the first animation, 10 - 2 = 8, and two are
    // newly bound, 10 + 2 = 12.
    EXPECT_EQ(Uses(kWave), 8u);
    EXPECT_EQ(Uses(kSpin), 4u);
    EXPECT_EQ(town.Model().boundRefModelInstanceAnimationCount, 12);
    const xModelInstance::RefInstanceAnimation* spun = town.Model().GetRefAnimation(kHouse, 11);
    ASSERT_NE(spun, nullptr);
    EXPECT_EQ(spun->InstanceNum(), 11);
    EXPECT_EQ(xModelInstance::GetRefAnimationEntry(spun->animFile)->animID, kSpin);

    // Unbinding all of them gives the entries and the instance animations back.
    EXPECT_EQ(town.Model().UnbindRefModelAnimation(kHouse, 0, -1), 12);
    EXPECT_EQ(Uses(kWave), 0u);
    EXPECT_EQ(Uses(kSpin), 0u);
    // With nothing bound any more the instance animations are gone, so `spun` must not be used
    // from here on. Unbinding again finds nothing and returns 0.
    EXPECT_EQ(town.Model().referenceAnimations, nullptr);
    EXPECT_EQ(town.Model().UnbindRefModelAnimation(kHouse, 0, -1), 0);
}

TEST_F(xModelRefAnim, WhatCannotBeBoundBindsNothing)
{
    TownWorld world;
    Town town;
    // Each row spoils one thing and keeps the rest valid. Houses are numbered 0 to 11, so kHouses
    // is the first index that does not exist.
    const struct
    {
        uint64_t anim, reference;
        uint32_t first;
        const char* why;
    } cases[] = {
        {kWave, 0x4444, 0, "a reference model the town does not place"},
        {kWave, kHouse, kHouses, "an instance past the last"},
        {kMissing, kHouse, 0, "an animation that is not loaded"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(town.Model().BindRefModelAnimation({c.anim, c.reference, c.first, -1, false, false}), 0) << c.why;
        // A refused bind must not leave a use behind either, not even for an animation that is
        // loaded.
        EXPECT_EQ(Uses(c.anim), 0u) << c.why;
    }
    EXPECT_NE(world.reports.find("is not a loaded animation"), std::string::npos) << world.reports;
}

TEST_F(xModelRefAnim, DisablingMovesAnInstanceBetweenTheCircles)
{
    TownWorld world;
    Town town;
    // Creates the instance animations without binding anything; all twelve start in the enabled
    // circle.
    ASSERT_TRUE(town.Model().AllocAnimationInstances());
    xOGModel& model = town.Model();
    xModelInstance::RefInstanceAnimation* third = model.GetRefAnimation(kHouse, 2);
    model.RefAnimationDisable(third);
    // The second call must change nothing, or the count would be 10 and not 11.
    model.RefAnimationDisable(third); // once
    EXPECT_EQ(model.numAnimationsEnabled, uint32_t(kHouses - 1));
    EXPECT_FALSE(third->Enabled());
    EXPECT_EQ(model.disabledReferenceAnimations, third);
    EXPECT_EQ(third->nextAnim, third) << "alone in the disabled circle";
    int enabled = 0;
    const xModelInstance::RefInstanceAnimation* ia = model.enabledReferenceAnimations;
    // A circle has no null end, so the walk stops when it is back at its head and tests only after
    // the first step. It needs a circle with at least one member.
    do
    {
        EXPECT_NE(ia, third);
        ++enabled;
        ia = ia->nextAnim;
    } while (ia != model.enabledReferenceAnimations);
    EXPECT_EQ(enabled, kHouses - 1);

    model.RefAnimationEnable(third);
    EXPECT_EQ(model.numAnimationsEnabled, uint32_t(kHouses));
    EXPECT_EQ(model.disabledReferenceAnimations, nullptr);
    // The head's lastAnim is the tail of the circle, so enabling appends and the instance waits
    // behind the others.
    EXPECT_EQ(model.enabledReferenceAnimations->lastAnim, third) << "back at the end of the enabled circle";
}

// Viewport 0's camera at the origin for the test's life.
struct CameraAtOrigin
{
    CameraAtOrigin()
    {
        group.viewport = &viewport;
        group.mat.pos = {0, 0, 0};
    }
    // Puts the camera back and with it drops the pointer to `viewport`, which ends with this
    // object.
    ~CameraAtOrigin() { group = saved; }

    // A reference to the live camera group, so the constructor's changes reach the camera. `saved`
    // has to follow it: members are initialised in this order, and the copy must be taken before
    // the constructor's body changes the group.
    xCamGroup& group = zViewportGetCamera(0).camGroup;
    xCamGroup saved = group;
    Graphics::Viewport viewport{Graphics::Viewport::VIEWPORT_3D};
};

TEST_F(xModelRefAnim, InstancesLeaveAndRejoinByTheirDistanceAndFarOnesKeepTheLargest)
{
    TownWorld world;
    Town town;
    CameraAtOrigin camera;
    xOGModel& model = town.Model();
    ASSERT_EQ(town.Bind(kWave, 0, -1), kHouses);
    Graphics::Model& render = *model.GetRenderModel();
    const Graphics::ModelPrototype::ReferenceModelEntry& houses = render.modelProto->refModelEntries[0];
    ASSERT_GT(houses.numRenderables, 0) << "each house has its own renderables";
    // Each house owns a run of numRenderables entries, and the first one of each run receives the
    // squared limit: 150 x 150 = 22,500.
    for (int i = 0; i < kHouses; ++i)
        render.GetRenderable(houses.firstRenderableOffset + i * houses.numRenderables)->lodData.w() = 150.0f * 150.0f;

    // Three frames visit the twelve houses, four a frame.
    const auto visitAll = [&model] {
        for (int frame = 0; frame < 3; ++frame)
            model.UpdateReferenceAnimationLOD();
    };
    struct Step
    {
        float x;           // the town's root, along x from the camera
        uint32_t stored;   // each house's kept squared distance
        uint32_t enabled;
    };
    // Squared distances against 22,500: 100 gives 10,000 and stays, 200 gives 40,000 and leaves,
    // 120 gives 14,400 and rejoins. Kept modulo 16,384, the 40,000 would read 7,232, nearer than
    // the house at 100.
    const Step steps[] = {
        {100.0f, 10000, kHouses},
        {200.0f, 16383, 0},  // 40,000: the largest value, not 40,000 modulo 16,384
        {120.0f, 14400, kHouses},
        {1000.0f, 16383, 0},
    };
    for (const Step& s : steps)
    {
        // The houses hang on the root, so moving it moves them all.
        render.rootTransform.SetPos(Math::Vector(s.x, 0, 0));
        visitAll();
        EXPECT_EQ(model.numAnimationsEnabled, s.enabled) << "at " << s.x;
        // This list, along next, holds the enabled and the disabled instances alike; nextAnim
        // would follow one circle only.
        for (xModelInstance::RefInstanceAnimation* ia = model.referenceAnimations; ia; ia = ia->next)
            EXPECT_EQ(ia->LODDistance(), s.stored) << "at " << s.x << ", house " << ia->InstanceNum();
    }
}

TEST_F(xModelRefAnim, OverTheLimitTheFirstEnabledInstanceGoesEachFrame)
{
    TownWorld world;
    Town town;
    CameraAtOrigin camera;
    xOGModel& model = town.Model();
    ASSERT_EQ(town.Bind(kWave, 0, -1), kHouses);
    xModelInstance::referenceAnimationLimit = 10;
    // Twelve are enabled against a limit of 10, and each update disables one: 11, then 10.
    for (uint32_t expected : {11u, 10u})
    {
        model.UpdateReferenceAnimationLOD();
        EXPECT_EQ(model.numAnimationsEnabled, expected);
    }
    // The ordering steps measured the houses they visited.
    EXPECT_EQ(model.GetRefAnimation(kHouse, 0)->LODDistance(), 0u);
    // At the limit: a near house stays disabled.
    model.UpdateReferenceAnimationLOD();
    // The houses are at distance 0, so distance alone would let one rejoin; the limit keeps it
    // out.
    EXPECT_EQ(model.numAnimationsEnabled, 10u);
    // The circles still hold every instance once.
    int count = 0;
    for (auto* head : {model.enabledReferenceAnimations, model.disabledReferenceAnimations})
    {
        // Turns the circle into a walk with an end: it stops when the next member is the head, and
        // an empty circle counts 0.
        for (auto* ia = head; ia; ia = ia->nextAnim == head ? nullptr : ia->nextAnim)
            ++count;
    }
    EXPECT_EQ(count, kHouses);
    // The limit is static and outlives the test, so it is set back to unlimited for the tests that
    // follow.
    xModelInstance::referenceAnimationLimit = 0xFFFFFFFF;
}

TEST_F(xModelRefAnim, TheModelsUpdateRunsTheLevelOfDetailStepOfAnOlderEngineModelOnly)
{
    TownWorld world;
    Town town;
    CameraAtOrigin camera;
    xOGModel& model = town.Model();
    ASSERT_EQ(town.Bind(kWave, 0, -1), kHouses);
    EXPECT_EQ(xOGModel::FromInstance(&model), &model);
    // Bare model state with no xOGModel around it; telling the two apart keeps the update from
    // reading members that are not there.
    xModelInstance plain{};
    EXPECT_EQ(xOGModel::FromInstance(&plain), nullptr) << "model state made on its own is no xOGModel";
    EXPECT_EQ(xOGModel::FromInstance(nullptr), nullptr);

    xModelInstance::referenceAnimationLimit = 10;
    xModelUpdate(&model, 0.1f);
    // Twelve against a limit of 10, yet one update takes off a single instance: 11.
    EXPECT_EQ(model.numAnimationsEnabled, uint32_t(kHouses - 1)) << "over the limit, one instance is disabled";
    xModelUpdate(&plain, 0.1f); // nothing to level, and nothing read beyond the model state
    xModelInstance::referenceAnimationLimit = 0xFFFFFFFF;
}

TEST(xModelRefAnimLOD, TheLimitFollowsTheFrameRateEstimate)
{
    // dt 0.25 s: each check runs, and the estimate becomes 0.75 e + 1.
    const struct
    {
        uint32_t limit;
        float estimate;
        uint32_t after;
    } cases[] = {
        {20, 20.0f, 10},                 // estimate 16: cut ceil(20 x 14 / 30) = 10
        {20, 40.0f, 21},                 // estimate 31: one more
        {0xFFFFFFFF, 40.0f, 0xFFFFFFFF}, // unlimited stays unlimited
        {1, 20.0f, 0},                   // a cut of the whole limit
        {0, 4.0f, 0},
    };
    for (const auto& c : cases)
    {
        xModelInstance::referenceAnimationLimit = c.limit;
        xModelInstance::referenceAnimationLODCurrentFPS = c.estimate;
        xModelInstance::UpdateReferenceAnimationLODFPS(0.25f);
        EXPECT_EQ(xModelInstance::referenceAnimationLimit, c.after) << c.limit << " at " << c.estimate;
    }
    // Between checks the limit stays.
    xModelInstance::referenceAnimationLimit = 20;
    xModelInstance::referenceAnimationLODCurrentFPS = 4.0f;
    xModelInstance::UpdateReferenceAnimationLODFPS(0.125f);
    EXPECT_EQ(xModelInstance::referenceAnimationLimit, 20u);
    xModelInstance::UpdateReferenceAnimationLODFPS(0.125f);
    EXPECT_LT(xModelInstance::referenceAnimationLimit, 20u);
    // Both values are static, so they are restored for the tests that follow.
    xModelInstance::referenceAnimationLimit = 0xFFFFFFFF;
    xModelInstance::referenceAnimationLODCurrentFPS = 30.0f;
}

} // namespace xModelRefAnimTest
