// Entity effect records and shakes: records handed out from the array's end,
// lists that count and unlink by data, effects run oldest first (one may remove
// itself), and the shake's swing, its first frame and its end at a sign change
// after its least running time.
#include "Core/x/xFFX.h"
#include "Tests/Core/x/xMemLevelFixture.h"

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
    xFFX* head = nullptr;
    uint8_t count = 0;
    std::vector<xFFX*> added;
    for (uint32_t i = 0; i < 3; ++i)
    {
        xFFX* f = xFFXAlloc();
        f->fdata = &data[i];
        EXPECT_EQ(xFFXAddEffect(head, count, f), i) << "the count before";
        EXPECT_EQ(f->flags & xFFX::kActive, xFFX::kActive);
        EXPECT_EQ(head, f);
        added.push_back(f);
    }
    EXPECT_EQ(count, 3);

    int unknown = 0;
    EXPECT_EQ(xFFXRemoveEffectByFData(head, count, &unknown), 0u);
    EXPECT_EQ(count, 3) << "nothing changes for data no record carries";
    EXPECT_EQ(head, added[2]);

    EXPECT_EQ(xFFXRemoveEffectByFData(head, count, &data[1]), 1u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(head, added[2]);
    EXPECT_EQ(head->next, added[0]) << "the middle record is unlinked";
    EXPECT_EQ(xFFXAlloc(), added[1]) << "the removed record is free again";
    EXPECT_EQ(data[1], 0) << "the data itself is left alone";

    EXPECT_EQ(xFFXRemoveEffectByFData(head, count, &data[2]), 1u);
    EXPECT_EQ(head, added[0]) << "removing the head";
    EXPECT_EQ(xFFXRemoveEffectByFData(head, count, &data[0]), 1u);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(count, 0);
}

// The effect list of the recording effects below.
struct Recorded
{
    xFFX* head = nullptr;
    uint8_t count = 0;
    std::vector<int> ran;
};
Recorded* s_recorded = nullptr;

void RecordEffect(xEnt*, xScene*, float, void* fdata)
{
    s_recorded->ran.push_back(*static_cast<int*>(fdata));
}

void RecordAndRemoveItself(xEnt*, xScene*, float, void* fdata)
{
    RecordEffect(nullptr, nullptr, 0.0f, fdata);
    xFFXRemoveEffectByFData(s_recorded->head, s_recorded->count, fdata);
}

TEST_F(xFFXTest, EffectsRunOldestFirstAndOneMayRemoveItsOwnRecord)
{
    xFFXPoolInit(4);
    Recorded recorded;
    s_recorded = &recorded;
    int ids[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
    {
        xFFX* f = xFFXAlloc();
        f->doEffect = i == 1 ? RecordAndRemoveItself : RecordEffect;
        f->fdata = &ids[i];
        xFFXAddEffect(recorded.head, recorded.count, f);
    }
    recorded.head->next->flags = 0; // record 3: inactive

    xFFXApplyOne(recorded.head, nullptr, nullptr, 1.0f / 60);
    EXPECT_EQ(recorded.ran, (std::vector<int>{1, 2, 4})) << "oldest first, the inactive record skipped";
    EXPECT_EQ(recorded.count, 3);

    recorded.ran.clear();
    xFFXApplyOne(recorded.head, nullptr, nullptr, 1.0f / 60);
    EXPECT_EQ(recorded.ran, (std::vector<int>{1, 4})) << "record 2 removed itself";
    s_recorded = nullptr;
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

} // namespace xFFXTests
