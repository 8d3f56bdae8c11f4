// Animation files over blobs written by the tools: the time mapping of plain,
// reversed and ping-pong files, grids of one to three dimensions blended between
// their neighbours, the part visibility a blob writes into a model's record, the
// morph override a blob holds, and the files' creation.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xModel.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

class xAnimFileTest : public xMemLevelTest
{
protected:
    // A blob of `frames` frames at 10 a second whose channel 0 moves along x
    // from `from` to `to`; `part`, when not 0, is a visibility channel that
    // shows that part at every frame.
    World::ComboAnimBlobAssetV2* Ramp(float from, float to, uint32_t frames = 10, uint8_t part = 0)
    {
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(frames);
        for (uint32_t f = 0; f <= frames; ++f)
            spec.channels[0].translations.push_back({from + (to - from) * float(f) / float(frames), 0, 0});
        if (from == to)
            spec.channels[0].translations.resize(1);
        if (part)
        {
            spec.visParts = {part};
            spec.visible = {std::vector<bool>(frames, true)};
        }
        return Blob(spec);
    }
    World::ComboAnimBlobAssetV2* Blob(const Tools::ComboAnimSpec& spec)
    {
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(spec)));
        return reinterpret_cast<World::ComboAnimBlobAssetV2*>(blobs.back()->data);
    }

    // Channel 0's x at `time`, and the parts the evaluation touched.
    float EvalX(const xAnimFile* file, float time, const float* bilinear = nullptr, std::set<int>* parts = nullptr)
    {
        Math::Vector t[1], s[1];
        Math::Quaternion q[1];
        float morphs[2] = {-1.0f, -1.0f};
        xModelVisibility vis{};
        xAnimFileEval(file, time, bilinear, xAnimPose{t, s, q, 1, morphs, 2}, &vis);
        lastMorph = morphs[0];
        lastRotation = q[0];
        for (int i = 0; parts && i < vis.visCount; ++i)
            parts->insert(vis.visParts[i].partIndex);
        return t[0].data[0];
    }

    std::vector<std::unique_ptr<Fixtures::RecordBlob>> blobs;
    float lastMorph = 0.0f;
    Math::Quaternion lastRotation;
};

TEST_F(xAnimFileTest, ReversedAndPingPongFilesMapTheTime)
{
    // A blob of 1 s whose x is its own time.
    World::ComboAnimBlobAssetV2* blob = Ramp(0.0f, 1.0f);
    const struct
    {
        uint32_t flags;
        float offset, time, blobTime;
    } cases[] = {
        {0, 0.0f, 0.25f, 0.25f},
        {0, 0.0f, 1.5f, 1.0f}, // clamped to the duration
        {0, 0.0f, -1.0f, 0.0f},
        {0, 0.1f, 0.25f, 0.35f},
        {xAnimFile_Reversed, 0.0f, 0.0f, 1.0f}, // a reversed file starts at the blob's end
        {xAnimFile_Reversed, 0.0f, 0.25f, 0.75f},
        {xAnimFile_PingPong, 0.0f, 0.5f, 0.5f},
        {xAnimFile_PingPong, 0.0f, 1.5f, 0.5f}, // 2 s long: back over the second half
        {xAnimFile_PingPong, 0.0f, 1.0f, 1.0f},
        {xAnimFile_PingPong, 0.0f, 2.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        xAnimFile* file = xAnimFileNew(blob, "ramp", c.flags, nullptr);
        ASSERT_NE(file, nullptr);
        file->TimeOffset = c.offset;
        EXPECT_EQ(file->Duration, (c.flags & xAnimFile_PingPong) ? 2.0f : 1.0f);
        EXPECT_NEAR(xAnimFileBlobTime(file, c.time), c.blobTime, 1e-6f) << c.flags << " at " << c.time;
        EXPECT_NEAR(EvalX(file, c.time), c.blobTime, 1e-3f) << c.flags << " at " << c.time;
    }
}

TEST_F(xAnimFileTest, AGridBlendsItsNeighboursAndEvaluatesOnlyThose)
{
    // Two blobs: x 0, no rotation and morph 0, part 1 shown; x 1, a quarter
    // turn about z and morph 1, part 2 shown.
    void* pair[2];
    for (int i = 0; i < 2; ++i)
    {
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(10);
        spec.channels[0].translations = {{float(i), 0, 0}};
        const float half = i ? float(M_PI) / 4.0f : 0.0f;
        spec.channels[0].rotations = {{0, 0, std::sin(half), std::cos(half)}};
        spec.morphCount = 1;
        spec.morphIndices = {0};
        spec.morphWeights = {std::vector<uint8_t>(11, uint8_t(i ? 255 : 0))};
        spec.visParts = {uint8_t(i + 1)};
        spec.visible = {std::vector<bool>(10, true)};
        pair[i] = Blob(spec);
    }
    xAnimFile* file = xAnimFileNewBilinear(pair, "pair", 7, 0, nullptr, 2, 1, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->ID, 7u);
    EXPECT_TRUE(file->FileFlags & xAnimFile_Grid);
    const struct
    {
        float x;
        float expected;
        std::set<int> parts;
    } cases[] = {
        {0.5f, 0.5f, {1, 2}}, {1.0f, 1.0f, {2}}, {0.0f, 0.0f, {1}}, {7.0f, 1.0f, {2}}, {-3.0f, 0.0f, {1}},
        {0.000001f, 0.0f, {1}}, // too small a fraction to interpolate
    };
    for (const auto& c : cases)
    {
        const float at[3] = {c.x, 0.0f, 0.0f};
        std::set<int> parts;
        EXPECT_NEAR(EvalX(file, 0.5f, at, &parts), c.expected, 1e-4f) << c.x;
        EXPECT_EQ(parts, c.parts) << c.x;
        EXPECT_NEAR(lastMorph, c.expected, 1e-4f) << c.x;
        // Half way the rotation is an eighth of a turn (spherical).
        EXPECT_NEAR(lastRotation.v.data[2], std::sin(float(M_PI) / 4.0f * c.expected), 2e-4f) << c.x;
    }
    std::set<int> parts;
    EXPECT_NEAR(EvalX(file, 0.5f, nullptr, &parts), 0.0f, 1e-6f) << "without coordinates: blob 0";
    EXPECT_EQ(parts, std::set<int>{1});
}

TEST_F(xAnimFileTest, AThreeDimensionalGridBlendsAlongEachAxis)
{
    // Blob (x, y, z) lies at x + 2y + 4z.
    void* grid[8];
    for (int n = 0; n < 8; ++n)
        grid[n] = Ramp(float(n), float(n), 10, uint8_t(n + 1));
    xAnimFile* file = xAnimFileNewBilinear(grid, "cube", 1, 0, nullptr, 2, 2, 2);
    ASSERT_NE(file, nullptr);
    const struct
    {
        float at[3];
        float expected;
        size_t blobs;
    } cases[] = {
        {{0.25f, 0.5f, 0.75f}, 0.25f + 1.0f + 3.0f, 8},
        {{0.0f, 0.5f, 0.75f}, 1.0f + 3.0f, 4},
        {{1.0f, 1.0f, 0.5f}, 1.0f + 2.0f + 2.0f, 2},
        {{1.0f, 0.0f, 1.0f}, 5.0f, 1},
    };
    for (const auto& c : cases)
    {
        std::set<int> parts;
        EXPECT_NEAR(EvalX(file, 0.5f, c.at, &parts), c.expected, 1e-4f) << c.at[0] << " " << c.at[1] << " " << c.at[2];
        EXPECT_EQ(parts.size(), c.blobs);
    }
}

TEST_F(xAnimFileTest, ABlobWritesThePartsItShowsAndHides)
{
    // Part 3 shown in frame 0 and hidden in frame 1; part 5 the other way.
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(2);
    spec.visParts = {3, 5};
    spec.visible = {{true, false}, {false, true}};
    xAnimFile* file = xAnimFileNew(Blob(spec), "vis", 0, nullptr);
    Math::Vector t[1], s[1];
    Math::Quaternion q[1];
    const xAnimPose pose{t, s, q, 1, nullptr, 0};

    xModelVisibility vis{};
    vis.visParts[0] = {3, 0x24}; // a hide request and the animation's hidden bit
    vis.visCount = 1;
    const struct
    {
        float time;
        uint8_t part3, part5;
    } cases[] = {{0.05f, 0x21, 0x04}, {0.15f, 0x24, 0x01}, {5.0f, 0x24, 0x01}};
    for (const auto& c : cases)
    {
        xAnimFileEval(file, c.time, nullptr, pose, &vis);
        ASSERT_EQ(vis.visCount, 2) << "an entry is added for part 5";
        EXPECT_EQ(vis.visParts[0].stateMask, c.part3) << c.time;
        EXPECT_EQ(vis.visParts[1].partIndex, 5);
        EXPECT_EQ(vis.visParts[1].stateMask, c.part5) << c.time;
    }

    // A full record takes no further part.
    xModelVisibility full{};
    for (uint8_t i = 0; i < 16; ++i)
        full.visParts[i] = {uint8_t(100 + i), 0x10};
    full.visCount = 16;
    xAnimFileEval(file, 0.0f, nullptr, pose, &full);
    EXPECT_EQ(full.visCount, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(full.visParts[i].stateMask, 0x10) << i;
}

TEST_F(xAnimFileTest, AMorphOverrideNeverRunsBackwardsAndHoldsAtItsEnd)
{
    // The blob's own morph stays 0; the override's climbs 25/255 a frame.
    auto morphs = [this](uint8_t step) {
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(10);
        spec.morphCount = 1;
        spec.morphIndices = {0};
        spec.morphWeights.resize(1);
        for (int f = 0; f <= 10; ++f)
            spec.morphWeights[0].push_back(uint8_t(f * step));
        return Blob(spec);
    };
    World::ComboAnimBlobAssetV2* own = morphs(0);
    World::ComboAnimBlobAssetV2* face = morphs(25);
    xAnimFile* file = xAnimFileNew(own, "talk", 0, nullptr);
    const Tools::Bytes stored(reinterpret_cast<uint8_t*>(own),
                              reinterpret_cast<uint8_t*>(own) + blobs.front()->stored.size());
    xAnimBlobSetMorphData(own, face, 0.5f, 0.0f);
    ASSERT_EQ(xAnimBlobMorphData(own), face);
    const struct
    {
        float time, weight;
    } cases[] = {{0.2f, 50 / 255.0f}, {0.1f, 50 / 255.0f}, {0.4f, 100 / 255.0f}, {0.8f, 125 / 255.0f}};
    for (const auto& c : cases)
    {
        EvalX(file, c.time);
        EXPECT_NEAR(lastMorph, c.weight, 1e-5f) << c.time;
    }
    EXPECT_EQ(xAnimBlobMorphOverride(own)->currentMorphTime, 0.8f);

    // The loaded blob stays as stored (its run-time words too), and the same
    // bytes elsewhere (a blob loaded again) hold no override.
    EXPECT_EQ(Tools::Bytes(reinterpret_cast<uint8_t*>(own),
                           reinterpret_cast<uint8_t*>(own) + blobs.front()->stored.size()),
              stored);
    Fixtures::RecordBlob copy(stored);
    EXPECT_EQ(xAnimBlobMorphData(&copy.As<World::ComboAnimBlobAssetV2>()), nullptr);

    xAnimBlobSetMorphData(own, nullptr);
    EXPECT_EQ(xAnimBlobMorphOverride(own), nullptr);
    EvalX(file, 0.8f);
    EXPECT_EQ(lastMorph, 0.0f) << "the blob's own weights again";
}

TEST_F(xAnimFileTest, MoreOverridesThanEntriesTakeTheFirstOverReportedOnce)
{
    xAnimBlobMorphDataReset();
    World::ComboAnimBlobAssetV2* face = Ramp(0.0f, 0.0f, 1);
    std::vector<World::ComboAnimBlobAssetV2*> held;
    for (int i = 0; i < 66; ++i)
    {
        held.push_back(Ramp(0.0f, 0.0f, 1));
        xAnimBlobSetMorphData(held.back(), face);
    }
    const struct
    {
        int blob;
        bool holds;
    } cases[] = {{0, false}, {1, false}, {2, true}, {63, true}, {64, true}, {65, true}};
    for (const auto& c : cases)
        EXPECT_EQ(xAnimBlobMorphData(held[size_t(c.blob)]) == face, c.holds) << "blob " << c.blob;
    EXPECT_EQ(report.find("more than 64 blobs"), report.rfind("more than 64 blobs")) << "said once";
    EXPECT_NE(report.find("more than 64 blobs"), std::string::npos);

    // A blob whose entry was taken over takes its override again.
    xAnimBlobSetMorphData(held[0], face);
    EXPECT_EQ(xAnimBlobMorphData(held[0]), face);
    EXPECT_EQ(xAnimBlobMorphData(held[2]), nullptr) << "the next entry in turn";
    xAnimBlobMorphDataReset();
    EXPECT_EQ(xAnimBlobMorphData(held[3]), nullptr);
}

TEST_F(xAnimFileTest, FilesAreMadeFromTheirFirstBlobAndRefuseEmptyGrids)
{
    void* six[6];
    for (int i = 0; i < 6; ++i)
        six[i] = Ramp(0.0f, 1.0f, 10 + 10 * i);
    xAnimFile* list = nullptr;
    xAnimFile* first = xAnimFileNewBilinear(six, "walk", 11, xAnimFile_PingPong, &list, 3, 2, 1);
    xAnimFile* second = xAnimFileNew(six[5], "run", 0, &list);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(list, second);
    EXPECT_EQ(second->Next, first);
    EXPECT_EQ(first->Duration, 2.0f) << "the first blob's second, doubled";
    EXPECT_EQ(first->BoneCount, 1);
    EXPECT_EQ((std::vector<int>{first->NumAnims[0], first->NumAnims[1], first->NumAnims[2]}),
              (std::vector<int>{3, 2, 1}));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(first->RawData[i], six[i]);
    EXPECT_FALSE(second->FileFlags & xAnimFile_Grid);
    EXPECT_EQ(second->Duration, 6.0f);
    EXPECT_EQ(xAnimFileNewBilinear(six, "none", 0, 0, nullptr, 0, 1, 1), nullptr);
    EXPECT_NE(report.find("a grid of 0 x 1 x 1 blobs"), std::string::npos);
}

TEST_F(xAnimFileTest, ARawDataSwapTakesTheNewBlobsCountsAndTheFirstBlobsDuration)
{
    void* grid[2] = {Ramp(0.0f, 1.0f, 10), Ramp(0.0f, 1.0f, 20)};
    xAnimFile* file = xAnimFileNewBilinear(grid, "walk", 0, xAnimFile_PingPong, nullptr, 2, 1, 1);
    ASSERT_NE(file, nullptr);
    xAnimState state{};
    state.Data = file;
    file->TimeOffset = 0.25f;

    Tools::ComboAnimSpec three = Fixtures::AnimSpec(30, 3);
    three.morphCount = 2;
    World::ComboAnimBlobAssetV2* replacement = Blob(three);
    xAnimSetRawData(&state, replacement, 1);
    EXPECT_EQ(file->RawData[1], replacement);
    EXPECT_EQ(file->Duration, 2.0f) << "blob 0's second, doubled for ping-pong";
    EXPECT_EQ(file->BoneCount, 3);
    EXPECT_EQ(file->MorphCount, 2);
    EXPECT_EQ(file->TimeOffset, 0.0f);

    xAnimSetRawData(&state, replacement, 0);
    EXPECT_EQ(file->Duration, 6.0f);

    // Refused: no state, no blob, an index outside the grid.
    const struct
    {
        xAnimState* state;
        void* blob;
        int index;
    } refused[] = {{nullptr, grid[0], 0}, {&state, nullptr, 0}, {&state, grid[0], -1}, {&state, grid[0], 2}};
    for (const auto& c : refused)
    {
        xAnimSetRawData(c.state, c.blob, c.index);
        EXPECT_EQ(file->RawData[0], replacement);
        EXPECT_EQ(file->RawData[1], replacement);
    }
    xAnimState empty{};
    xAnimSetRawData(&empty, grid[0], 0); // a state without a file: nothing
    EXPECT_EQ(empty.Data, nullptr);
}

} // namespace
