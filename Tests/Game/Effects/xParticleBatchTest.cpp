// The particle batcher over plain memory: blocks and emission, request
// throttling, replacement, the frame's quad cap over viewports, sorting,
// compaction and emission during the update, with test particles whose update
// kills the ones marked dead and whose geometry writes one quad per record
// through the redirected write-gather pipe.
#include "Game/Effects/xParticleBatch.h"

#include "Core/x/xMemMgr.h"
#include "Platform/GX/GX.h"
#include "Tests/Game/Effects/MemoryParticleTarget.h"
#include "Shared/Assets/BigEndian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Fixtures::MemoryTarget;

// The test particle: a position and a dead mark, at the front of `stride` bytes.
struct Particle
{
    float x, y, z;
    uint32_t dead;
};

struct TestSystem
{
    int id = -1;
    int stride = 56;
    int updates = 0; // particles given to the update
    int maxRecordsPast = 0; // records asked beyond the capacity
    int emitOnUpdate = 0; // particles this system emits into `emitInto` from its first update
    int emitInto = -1;
    std::vector<int> keep; // per update call, particles left alive in the block (then cleared)
    size_t call = 0;
};

int Update(int& visible, uint8_t* out, int memCount, int memStart, uint8_t* mem, int count, float, void* context,
           float* lower, float* upper)
{
    auto& sys = *static_cast<TestSystem*>(context);
    sys.updates += count;
    if (sys.emitOnUpdate > 0)
    {
        uint8_t* first = nullptr;
        const int n = xParticleBatchEmit(sys.emitInto, sys.emitOnUpdate, &first);
        for (int i = 0; i < n; ++i)
            *reinterpret_cast<Particle*>(first + i * sys.stride) = {0, 0, 0, 0};
        sys.emitOnUpdate = 0;
    }
    if (!sys.keep.empty())
    {
        for (int i = sys.keep[sys.call]; i < count; ++i)
            reinterpret_cast<Particle*>(mem + i * sys.stride)->dead = 1;
        if (++sys.call == sys.keep.size())
        {
            sys.keep.clear();
            sys.call = 0;
        }
    }
    visible = 0;
    for (int i = 0; i < count;)
    {
        auto* p = reinterpret_cast<Particle*>(mem + i * sys.stride);
        if (p->dead)
        {
            --count;
            std::memcpy(p, mem + count * sys.stride, static_cast<size_t>(sys.stride));
            continue;
        }
        if (memStart + visible >= memCount)
            ++sys.maxRecordsPast;
        else
        {
            std::memcpy(out + (memStart + visible) * 12, p, 12);
            ++visible;
        }
        lower[0] = std::min(lower[0], p->x);
        upper[0] = std::max(upper[0], p->x);
        ++i;
    }
    return count;
}

// One quad per record at its position; indices in quad order or sort groups.
void SetupGeo(uint8_t* mem, int count, ParticleGeometry& geom, void*, const Math::Matrix43&)
{
    for (int k = 0; k < count; ++k)
    {
        float pos[3];
        std::memcpy(pos, mem + k * 12, 12);
        for (int v = 0; v < 4; ++v)
        {
            geom.pipe->f32(pos[0]);
            geom.pipe->f32(pos[1]);
            geom.pipe->f32(pos[2]);
            geom.pipe->u32(0xFFFFFFFFu);
            geom.pipe->f32(0);
            geom.pipe->f32(0);
        }
        const int first = geom.voffset + 4 * k;
        if (geom.sorter)
        {
            const xVec4& plane = geom.sorter->viewPlane;
            geom.sorter->indexGroups[k] = {static_cast<uint16_t>(first),
                                           pos[0] * plane.x + pos[1] * plane.y + pos[2] * plane.z - plane.w};
        }
        else
        {
            for (int j = 0; j < 4; ++j)
                geom.indices[geom.ioffset + 4 * k + j] = static_cast<uint16_t>(first + j);
        }
        ++geom.count;
    }
}

class ParticleBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (gxMemWatermark.numWatermarks == 0)
            xMemInit();
        level_ = xMemPushBase();
        xParticleBatchSceneEnter();
    }
    void TearDown() override
    {
        xParticleBatchSceneExit();
        xMemPopBase(level_);
    }

    // A registered system; its entity is any non-null pointer (the memory
    // target draws without one).
    TestSystem& Add(int stride = 56, bool sorted = false)
    {
        systems_.push_back(std::make_unique<TestSystem>());
        TestSystem& s = *systems_.back();
        s.stride = stride;
        s.id = xParticleBatchAddSystem(Describe(s, sorted));
        return s;
    }
    xParticleBatchSystem Describe(TestSystem& s, bool sorted)
    {
        xParticleBatchSystem d;
        d.update = Update;
        d.setupgeo = SetupGeo;
        d.context = &s;
        d.entity = reinterpret_cast<World::ImmediatePrototypeEntity*>(&entity_);
        d.tempstride = 12;
        d.stride = s.stride;
        d.sorted = sorted;
        return d;
    }
    // n particles at (x0 + i, 0, z0 + i); returns how many were granted.
    static int Emit(const TestSystem& s, int n, float x0 = 0, float z0 = 0)
    {
        int made = 0;
        while (made < n)
        {
            uint8_t* first = nullptr;
            const int granted = xParticleBatchEmit(s.id, n - made, &first);
            if (granted == 0)
                break;
            for (int i = 0; i < granted; ++i, ++made)
                *reinterpret_cast<Particle*>(first + i * s.stride) = {x0 + static_cast<float>(made), 0,
                                                                      z0 + static_cast<float>(made), 0};
        }
        return made;
    }
    static std::vector<int> Blocks(const TestSystem& s)
    {
        int counts[kParticleBatchBlocks];
        const int n = xParticleBatchBlockCounts(s.id, counts, kParticleBatchBlocks);
        return std::vector<int>(counts, counts + n);
    }
    static int Units(const TestSystem& s)
    {
        int blocks = 0, units = 0, per = 0;
        xParticleBatchSystemInfo(s.id, blocks, units, per);
        return units;
    }

    MemoryTarget target;
    std::vector<std::unique_ptr<TestSystem>> systems_;
    int entity_ = 0;
    int level_ = 0;
};

TEST_F(ParticleBatchTest, BlocksHoldWholeParticlesAndEmissionFillsThemInTurn)
{
    TestSystem& s = Add(56);
    int blocks = 0, units = 0, per = 0;
    ASSERT_TRUE(xParticleBatchSystemInfo(s.id, blocks, units, per));
    EXPECT_EQ(per, 16);
    uint8_t* first = nullptr;
    EXPECT_EQ(xParticleBatchEmit(s.id, 20, &first), 16);
    EXPECT_EQ(xParticleBatchEmit(s.id, 4, &first), 4);
    EXPECT_EQ(Blocks(s), (std::vector<int>{4, 16}));
    EXPECT_EQ(Units(s), 20);
    EXPECT_EQ(xParticleBatchEmit(s.id, 0, &first), 0);

    // Every block taken: nothing more is granted.
    TestSystem& big = Add(56);
    EXPECT_EQ(Emit(big, 62 * 16), 62 * 16);
    EXPECT_EQ(Emit(s, 12), 12);
    EXPECT_EQ(xParticleBatchGetStats().freeBlocks, 0);
    EXPECT_EQ(xParticleBatchEmit(s.id, 1, &first), 0);
    EXPECT_EQ(xParticleBatchEmit(-1, 1, &first), 0);
}

TEST_F(ParticleBatchTest, RequestsAreScaledDownAsTheFreeBlocksRunOut)
{
    TestSystem& s = Add(56);
    TestSystem& other = Add(56);
    ASSERT_EQ(Emit(s, 16), 16); // f = (16 + 10) / 16 above 0.75
    ASSERT_EQ(Emit(other, 51 * 16), 51 * 16);
    ASSERT_EQ(xParticleBatchGetStats().freeBlocks, 12);
    EXPECT_FLOAT_EQ(xParticleBatchRequest(s.id, 10, 0), 9.375f);
    xParticleBatchReset();
    ASSERT_EQ(Emit(s, 16), 16);
    ASSERT_EQ(Emit(other, 50 * 16), 50 * 16);
    ASSERT_EQ(xParticleBatchGetStats().freeBlocks, 13);
    EXPECT_FLOAT_EQ(xParticleBatchRequest(s.id, 10, 0), 10.0f);
    // Small requests and a negative id.
    EXPECT_FLOAT_EQ(xParticleBatchRequest(s.id, 0.5f, 0), 0.5f);
    EXPECT_FLOAT_EQ(xParticleBatchRequest(-1, 10, 0), 0.0f);
    // With a block limit: past it, what is left of the limit; near it, scaled.
    EXPECT_FLOAT_EQ(xParticleBatchRequest(s.id, 20, 2), 16.0f);
    EXPECT_FLOAT_EQ(xParticleBatchRequest(s.id, 4, 4), 4 * (1.0f - 1.25f / 4.0f) / 0.75f);
}

TEST_F(ParticleBatchTest, ReplacingASystemKeepsItsParticlesOnlyWithTheSameStride)
{
    TestSystem& s = Add(56);
    ASSERT_EQ(Emit(s, 20), 20);
    xParticleBatchReplaceSystem(s.id, Describe(s, true));
    EXPECT_EQ(Units(s), 20);
    EXPECT_EQ(xParticleBatchGetStats().freeBlocks, 62);
    s.stride = 28;
    xParticleBatchReplaceSystem(s.id, Describe(s, false));
    int blocks = 0, units = 0, per = 0;
    xParticleBatchSystemInfo(s.id, blocks, units, per);
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(per, 32);
    EXPECT_EQ(xParticleBatchGetStats().freeBlocks, 64);
    xParticleBatchReplaceSystem(-1, Describe(s, false)); // ignored
}

TEST_F(ParticleBatchTest, TheFramesQuadsAreCappedOverTheViewportsLatestSystemFirst)
{
    // Stride 8: 112 particles a block, so 3,000 fit.
    TestSystem& a = Add(8);
    TestSystem& b = Add(8);
    TestSystem& c = Add(8);
    for (TestSystem* s : {&a, &b, &c})
        ASSERT_EQ(Emit(*s, 1000), 1000);
    target.views = 2;
    xParticleBatchPreRender(target);
    ASSERT_EQ(target.drawn.size(), 4u);
    // The chain holds the system added last first: c, then b, then nothing of a.
    EXPECT_EQ(target.drawn[0].quads, 1000);
    EXPECT_EQ(target.drawn[1].quads, 1000);
    EXPECT_EQ(target.drawn[1].view, 1);
    EXPECT_EQ(target.drawn[2].quads, 500);
    EXPECT_EQ(target.drawn[3].quads, 500);
    const xParticleBatchStats stats = xParticleBatchGetStats();
    EXPECT_EQ(stats.lastQuads[0], 1500);
    EXPECT_EQ(stats.lastQuads[1], 1500);
    // Particles cut from the frame keep living.
    EXPECT_EQ(Units(a), 1000);
    EXPECT_EQ(a.updates, 1000);
}

TEST_F(ParticleBatchTest, ASortedSystemsQuadsAreIndexedFarthestFirst)
{
    TestSystem& s = Add(56, true);
    TestSystem& plain = Add(56, false);
    ASSERT_EQ(Emit(s, 5, 0, 2), 5); // z 2, 3, 4, 5, 6 along the camera's axis (z)
    ASSERT_EQ(Emit(plain, 3), 3);
    target.camera.SetPos(0, 0, -1);
    xParticleBatchPreRender(target);
    ASSERT_EQ(target.drawn.size(), 2u);
    // plain was added last: drawn first, indices in record order.
    EXPECT_EQ(target.drawn[0].indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    const MemoryTarget::Drawn& sorted = target.drawn[1];
    float lastZ = 1e9f;
    for (int k = 0; k < 5; ++k)
    {
        const uint16_t first = sorted.indices[4 * k];
        for (int j = 1; j < 4; ++j)
            EXPECT_EQ(sorted.indices[4 * k + j], first + j);
        const float z = Endian::LoadBig<float>(sorted.vertices.data() + first * 24 + 8);
        EXPECT_LT(z, lastZ) << "quad " << k;
        lastZ = z;
    }
    EXPECT_EQ(lastZ, 2.0f);
}

TEST_F(ParticleBatchTest, DeathsAreCompactedIntoFewerBlocks)
{
    TestSystem& s = Add(56);
    ASSERT_EQ(Emit(s, 32), 32);
    ASSERT_EQ(Blocks(s), (std::vector<int>{16, 16}));
    // The update leaves 3 in the first block and 5 in the second; one
    // compaction merges them.
    s.keep = {3, 5};
    xParticleBatchPreRender(target);
    EXPECT_EQ(Blocks(s), (std::vector<int>{8}));
    EXPECT_EQ(Units(s), 8);
    EXPECT_EQ(xParticleBatchGetStats().freeBlocks, 63);
    // All dead: no blocks at all.
    s.keep = {0};
    xParticleBatchPreRender(target);
    EXPECT_TRUE(Blocks(s).empty());
    EXPECT_EQ(Units(s), 0);
    EXPECT_EQ(xParticleBatchGetStats().freeBlocks, 64);
}

TEST_F(ParticleBatchTest, ParticlesEmittedDuringTheUpdateWaitForTheNextFrame)
{
    TestSystem& s = Add(56);
    ASSERT_EQ(Emit(s, 10), 10);
    // Two die, and the update emits 4 into its own system (into the block it
    // is walking, behind the particles it was given).
    s.keep = {8};
    s.emitOnUpdate = 4;
    s.emitInto = s.id;
    xParticleBatchPreRender(target);
    EXPECT_EQ(s.updates, 10);
    EXPECT_EQ(s.maxRecordsPast, 0);
    EXPECT_EQ(Units(s), 12);
    EXPECT_EQ(Blocks(s), (std::vector<int>{12}));
    ASSERT_EQ(target.drawn.size(), 1u);
    EXPECT_EQ(target.drawn[0].quads, 8);
    // Next frame all twelve are there, none of them dead.
    target.drawn.clear();
    xParticleBatchPreRender(target);
    EXPECT_EQ(s.updates, 22);
    ASSERT_EQ(target.drawn.size(), 1u);
    EXPECT_EQ(target.drawn[0].quads, 12);
}

} // namespace
