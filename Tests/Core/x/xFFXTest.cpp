// Entity effect records and shakes: records handed out from the array's end,
// lists that count and unlink by data, effects run oldest first (one may remove
// itself), a shake that cannot start gives its state back, and the shake's
// swing, its first frame and its end at a sign change after its least running
// time, on a model through the entity's effect list.
#include "Core/x/xEnt.h"
#include "Core/x/xFFX.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/World/World.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace xFFXTests {

class xFFXTest : public xMemLevelTest
{
};

TEST_F(xFFXTest, RecordsComeFromTheArraysEndUntilThePoolIsEmpty)
{
    for (const uint32_t count : {12u, 3u, 1u})
    {
        xFFXPoolInit(count);
        xFFXShakePoolInit(count);
        std::vector<xFFX*> records;
        std::vector<xFFXShakeState*> shakes;
        while (xFFX* f = xFFXAlloc())
            records.push_back(f);
        while (xFFXShakeState* s = xFFXShakeAlloc())
            shakes.push_back(s);
        ASSERT_EQ(records.size(), count);
        ASSERT_EQ(shakes.size(), count);
        for (uint32_t i = 1; i < count; ++i)
        {
            EXPECT_EQ(records[i], records[i - 1] - 1) << "record " << i << " of " << count;
            EXPECT_EQ(shakes[i], shakes[i - 1] - 1) << "shake " << i << " of " << count;
        }
        EXPECT_EQ(records[0]->flags, 0u) << "zeroed";

        // A freed shake is the next one handed out.
        xFFXShakeFree(shakes.front());
        EXPECT_EQ(xFFXShakeAlloc(), shakes.front());
        EXPECT_EQ(xFFXShakeAlloc(), nullptr);
    }
    xFFXPoolInit(0);
    EXPECT_EQ(xFFXAlloc(), nullptr) << "an empty pool";
}

TEST_F(xFFXTest, AddingCountsAndRemovingByDataUnlinksOnlyAMatchingRecord)
{
    xFFXPoolInit(4);
    int data[3] = {};
    xEnt ent(nullptr);
    std::vector<xFFX*> added;
    for (uint32_t i = 0; i < 3; ++i)
    {
        xFFX* f = xFFXAlloc();
        f->fdata = &data[i];
        EXPECT_EQ(xFFXAddEffect(&ent, f), i) << "the count before";
        EXPECT_EQ(f->flags & xFFX::kActive, xFFX::kActive);
        EXPECT_EQ(ent.ffx, f);
        added.push_back(f);
    }
    EXPECT_EQ(ent.num_ffx, 3);

    int unknown = 0;
    EXPECT_EQ(xFFXRemoveEffectByFData(&ent, &unknown), 0u);
    EXPECT_EQ(ent.num_ffx, 3) << "nothing changes for data no record carries";
    EXPECT_EQ(ent.ffx, added[2]);

    EXPECT_EQ(xFFXRemoveEffectByFData(&ent, &data[1]), 1u);
    EXPECT_EQ(ent.num_ffx, 2);
    EXPECT_EQ(ent.ffx, added[2]);
    EXPECT_EQ(ent.ffx->next, added[0]) << "the middle record is unlinked";
    EXPECT_EQ(xFFXAlloc(), added[1]) << "the removed record is free again";
    EXPECT_EQ(data[1], 0) << "the data itself is left alone";

    EXPECT_EQ(xFFXRemoveEffectByFData(&ent, &data[2]), 1u);
    EXPECT_EQ(ent.ffx, added[0]) << "removing the head";
    EXPECT_EQ(xFFXRemoveEffectByFData(&ent, &data[0]), 1u);
    EXPECT_EQ(ent.ffx, nullptr);
    EXPECT_EQ(ent.num_ffx, 0);
}

std::vector<int>* s_ran = nullptr;

void RecordEffect(xEnt*, xScene*, float, void* fdata)
{
    s_ran->push_back(*static_cast<int*>(fdata));
}

void RecordAndRemoveItself(xEnt* ent, xScene*, float, void* fdata)
{
    RecordEffect(ent, nullptr, 0.0f, fdata);
    xFFXRemoveEffectByFData(ent, fdata);
}

TEST_F(xFFXTest, EffectsRunOldestFirstAndOneMayRemoveItsOwnRecord)
{
    xFFXPoolInit(4);
    xEnt ent(nullptr);
    std::vector<int> ran;
    s_ran = &ran;
    int ids[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
    {
        xFFX* f = xFFXAlloc();
        f->doEffect = i == 1 ? RecordAndRemoveItself : RecordEffect;
        f->fdata = &ids[i];
        xFFXAddEffect(&ent, f);
    }
    ent.ffx->next->flags = 0; // record 3: inactive

    xFFXApplyOne(ent.ffx, &ent, nullptr, 1.0f / 60);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4})) << "oldest first, the inactive record skipped";
    EXPECT_EQ(ent.num_ffx, 3);

    ran.clear();
    xFFXApplyOne(ent.ffx, &ent, nullptr, 1.0f / 60);
    EXPECT_EQ(ran, (std::vector<int>{1, 4})) << "record 2 removed itself";
    s_ran = nullptr;
}

TEST_F(xFFXTest, WithEveryEffectRecordInUseAStartedShakeGivesItsStateBack)
{
    xFFXPoolInit(12);
    xFFXShakePoolInit(3);
    xEnt ent(nullptr);
    for (int i = 0; i < 12; ++i)
        ASSERT_NE(xFFXAlloc(), nullptr);
    EXPECT_FALSE(xFFXShakeStart(&ent, xVec3{0, 1, 0}, 1.0f, 6.0f, 0.0f));
    EXPECT_EQ(ent.ffx, nullptr);
    EXPECT_EQ(ent.num_ffx, 0);
    int shakes = 0;
    while (xFFXShakeAlloc())
        ++shakes;
    EXPECT_EQ(shakes, 3) << "the shake state went back to its pool";
    EXPECT_FALSE(xFFXShakeStart(&ent, xVec3{0, 1, 0}, 1.0f, 6.0f, 0.0f)) << "no shake state either";
}

// Steps of dt = 0.25 s (exact in binary) from t = 0: the model is at disp x v
// after every frame that moves; the shake ends at the first frame after `dur`
// whose swing changes sign, moving nothing.
TEST_F(xFFXTest, AShakeSwingsFromItsFirstFrameAndEndsAtASignChangeAfterItsLeastTime)
{
    const struct
    {
        float freq, alpha, dur;
        int movingFrames; // frames before the one that ends it
    } cases[] = {
        // Full amplitude: sin 6t is +, +, -, - (the change at 0.75 s is before dur), then + at 1.25 s.
        {6.0f, 0.0f, 1.0f, 4},
        // Decaying: the same crossings.
        {6.0f, -2.0f, 1.0f, 4},
        // sin 3t stays + up to 1 s and turns - at 1.25 s.
        {3.0f, 0.0f, 1.0f, 4},
        // No least time: the first sign change (- at 0.75 s) ends it.
        {6.0f, 0.0f, 0.0f, 2},
    };
    const xVec3 disp{1.0f, -2.0f, 0.5f};
    const xVec3 start{10.0f, 20.0f, 30.0f};
    for (const auto& c : cases)
    {
        xFFXShakeState shake{disp, c.dur, c.freq, 0.0f, c.alpha, 123.0f, nullptr};
        xVec3 pos = start;
        for (int frame = 1; frame <= c.movingFrames; ++frame)
        {
            ASSERT_TRUE(xFFXShakeStep(&shake, pos, 0.25f)) << "freq " << c.freq << ", frame " << frame;
            const float t = 0.25f * float(frame);
            const float v = std::sin(c.freq * t) * std::exp(c.alpha * t);
            const xVec3 expected = start + disp * v;
            EXPECT_NEAR(pos.x, expected.x, 1e-5f) << "frame " << frame;
            EXPECT_NEAR(pos.y, expected.y, 1e-5f) << "frame " << frame;
            EXPECT_NEAR(pos.z, expected.z, 1e-5f) << "frame " << frame;
            EXPECT_FLOAT_EQ(shake.tmr, t);
        }
        const xVec3 before = pos;
        EXPECT_FALSE(xFFXShakeStep(&shake, pos, 0.25f)) << "freq " << c.freq << ", dur " << c.dur;
        EXPECT_TRUE(pos == before) << "the ending frame moves nothing";
    }
}

// A quad model's entity: the shake moves its model through the effect list as
// the entity update runs it, and at its end gives back its record and state.
TEST_F(xFFXTest, AStartedShakeMovesTheModelAndGivesItsRecordAndStateBackAtItsEnd)
{
    constexpr uint64_t kModel = 0x1000, kMaterial = 0x2000;
    Fixtures::RenderAssetWorld assets;
    assets.TexturedQuad(kModel, kMaterial, GXColor{255, 255, 255, 255});
    Fixtures::TestScene scene;
    World::WorldPrivate::primaryScene = &scene.scene;
    xMath3Init();
    Fixtures::RecordBlob instance("ModelInstance", nlohmann::json{{"modelPrototypeID", kModel}});
    ASSERT_TRUE(instance.Fix("ModelInstance"));
    xEnt ent(nullptr);
    ent.ogModel.data = World::xOGModel::Create(instance.As<World::ModelInstanceAsset>(),
                                               World::ModelInstanceArticle::eDontCastShadow);
    ASSERT_NE(ent.Model(), nullptr) << assets.reports;
    const xVec3 start{1.0f, 2.0f, 3.0f};
    ent.Model()->Mat.pos = start;

    xFFXPoolInit(12);
    xFFXShakePoolInit(3);
    const xVec3 disp{0.0f, 0.5f, -1.0f};
    ASSERT_TRUE(xFFXShakeStart(&ent, disp, 1.0f, 6.0f, 0.0f));
    EXPECT_EQ(ent.num_ffx, 1);
    // sin 6t at 0.25 s steps: +, +, -, - (before the least time), + at 1.25 s ends it.
    for (int frame = 1; frame <= 4; ++frame)
    {
        xFFXApplyOne(ent.ffx, &ent, nullptr, 0.25f);
        const xVec3 expected = start + disp * std::sin(6.0f * 0.25f * float(frame));
        EXPECT_NEAR(ent.Model()->Mat.pos.y, expected.y, 1e-5f) << "frame " << frame;
        EXPECT_NEAR(ent.Model()->Mat.pos.z, expected.z, 1e-5f) << "frame " << frame;
    }
    const xVec3 before = ent.Model()->Mat.pos;
    xFFXApplyOne(ent.ffx, &ent, nullptr, 0.25f);
    EXPECT_TRUE(ent.Model()->Mat.pos == before) << "the ending frame moves nothing";
    EXPECT_EQ(ent.ffx, nullptr);
    EXPECT_EQ(ent.num_ffx, 0);
    int records = 0, shakes = 0;
    while (xFFXAlloc())
        ++records;
    while (xFFXShakeAlloc())
        ++shakes;
    EXPECT_EQ(records, 12);
    EXPECT_EQ(shakes, 3);
    World::WorldPrivate::primaryScene = nullptr;
}

} // namespace xFFXTests
