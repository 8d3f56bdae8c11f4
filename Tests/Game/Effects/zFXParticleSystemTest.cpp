// Particle systems made from records written by the tools: their texture
// cells, curve tables, and the quads they write for render records through
// the redirected write-gather pipe.
#include "Game/Effects/zFXParticleSystem.h"

#include "Core/x/xRand.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Tests/Game/Effects/MemoryParticleTarget.h"
#include "Tests/Game/Effects/ParticleRun.h"
#include "Platform/GX/GX.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using FX::Particles::zFXParticleSystem;
using json = nlohmann::json;

// Wraps a texture animation record in the nesting the system loads from. In these initializer
// lists a list of string and value pairs becomes an object, so an array holding one object needs
// one more pair of braces, as the UVCoords entries below show.
json Animation(json texture)
{
    return {{"ParticleData", {{"Texture", {{"Animation", std::move(texture)}}}}}};
}

class ParticleSystemTest : public ::testing::Test
{
protected:
    // Adds the system to the world under the current uid and then advances the counter. A test
    // whose record must name another system therefore reads next_ before making that system, and
    // uses the value as its SystemID or EmitSystem.
    zFXParticleSystem* Make(const json& record)
    {
        return world.Add<zFXParticleSystem>(next_++, "FXParticleSystem", record);
    }

    Fixtures::LogicWorld world;
    uint64_t next_ = 0x11300;
};

TEST_F(ParticleSystemTest, TextureCellsFollowTheGridTheCellRangeOrTheCoordinateList)
{
    const json grid = {{"Rows", 2}, {"Columns", 4}};
    // EndFrame is inclusive: 4 to 7 gives 7 - 4 + 1 = 4 cells. The t coordinates count up from the
    // bottom of the texture, so row 1 of 2 runs from t0 = 1 - 1/2 = 0.5 at its top to t1 = 1 - 2/2
    // = 0 at its bottom.
    zFXParticleSystem* cells =
        Make(Animation({{"FrameData", grid}, {"TextureDataType", "UseCells"}, {"UseCells", {{"StartFrame", 4}, {"EndFrame", 7}}}}));
    ASSERT_NE(cells, nullptr);
    // An ASSERT rather than an EXPECT, because the loop below indexes the list by this count.
    ASSERT_EQ(cells->mUVAnimCount, 4);
    // Cells 4..7 of a 2 x 4 grid numbered along rows: the second row.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(cells->mUVAnimList[k].s0, k / 4.0f);
        EXPECT_FLOAT_EQ(cells->mUVAnimList[k].t0, 0.5f);
        EXPECT_FLOAT_EQ(cells->mUVAnimList[k].s1, (k + 1) / 4.0f);
        EXPECT_FLOAT_EQ(cells->mUVAnimList[k].t1, 0.0f);
    }
    json columnGrid = grid;
    columnGrid["ColumnFirst"] = true;
    // FullTexture takes no cell range and yields Rows x Columns = 8 cells. With two rows, column
    // order puts cell 2 at the top of column 1, hence s0 = 1/4, where row order would put it at
    // column 2.
    zFXParticleSystem* full = Make(Animation({{"FrameData", columnGrid}, {"TextureDataType", "FullTexture"}}));
    ASSERT_EQ(full->mUVAnimCount, 8);
    // Down columns first: cell 1 is row 1 of column 0.
    EXPECT_FLOAT_EQ(full->mUVAnimList[1].s0, 0.0f);
    EXPECT_FLOAT_EQ(full->mUVAnimList[1].t0, 0.5f);
    EXPECT_FLOAT_EQ(full->mUVAnimList[2].s0, 0.25f);

    // Listed coordinates are not bound to a grid, but their t values are flipped in the same way:
    // 0.2 becomes 1 - 0.2 = 0.8 and 0.4 becomes 0.6.
    zFXParticleSystem* list = Make(Animation(
        {{"TextureDataType", "UseCoordList"},
         {"UseCoordList", {{"UVCoords", {{{"s0", 0.1}, {"t0", 0.2}, {"s1", 0.3}, {"t1", 0.4}}}}}}}));
    ASSERT_EQ(list->mUVAnimCount, 1);
    EXPECT_FLOAT_EQ(list->mUVAnimList[0].t0, 0.8f);
    EXPECT_FLOAT_EQ(list->mUVAnimList[0].t1, 0.6f);
}

TEST_F(ParticleSystemTest, RecordsThatGiveNoCellsDrawTheWholeTexture)
{
    // In order: an empty coordinate list, a range that ends before it starts, a range that runs
    // past the last cell (2 x 2 has cells 0 to 3, the range asks for 9), a grid with no rows, and
    // no animation. The list must come out with one cell in each case, not empty and not cut short
    // to the part of the range that is valid.
    const json cases[] = {
        Animation({{"TextureDataType", "UseCoordList"}, {"UseCoordList", {{"UVCoords", json::array()}}}}),
        Animation({{"FrameData", {{"Rows", 2}, {"Columns", 2}}},
                   {"TextureDataType", "UseCells"},
                   {"UseCells", {{"StartFrame", 3}, {"EndFrame", 1}}}}),
        Animation({{"FrameData", {{"Rows", 2}, {"Columns", 2}}},
                   {"TextureDataType", "UseCells"},
                   {"UseCells", {{"StartFrame", 0}, {"EndFrame", 9}}}}),
        Animation({{"FrameData", {{"Rows", 0}, {"Columns", 3}}}, {"TextureDataType", "FullTexture"}}),
        Animation({{"TextureDataType", "NoAnimation"}}),
    };
    for (const json& c : cases)
    {
        zFXParticleSystem* system = Make(c);
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(system->mUVAnimCount, 1) << c.dump();
        const FX::Particles::UVCell& cell = system->mUVAnimList[0];
        EXPECT_EQ(cell.s0, 0.0f);
        // The whole texture in the flipped t direction: t0 is 1 at the top and t1 is 0 at the
        // bottom.
        EXPECT_EQ(cell.t0, 1.0f);
        EXPECT_EQ(cell.s1, 1.0f);
        EXPECT_EQ(cell.t1, 0.0f);
    }
}

TEST_F(ParticleSystemTest, CurveTablesTakeThirtySamplesASecondOfLifeUpTo128)
{
    const auto record = [](float base, float emissionLifetime) {
        // The ends must differ for a curve to get a full table, since a curve with equal ends is
        // reduced to one sample. Width, height and alpha share this range so that the sample count
        // depends on the life alone.
        const json range = {{"Min", 0}, {"Max", 1}};
        return json{{"ParticleData",
                     {{"Emit", {{"Lifetime", {{"Base", base}}}, {"EmissionLifetime", emissionLifetime},
                                {"EmitRate", {{"Min", 2}, {"Max", 2}}}}},
                      {"Update", {{"Size", {{"Width", range}, {"Height", range}}},
                                  {"Colors", {{"Alpha", range}}}}}}}};
    };
    // The count is 30 x base life, held between 2 and 128: 10 s asks for 300 and gets 128, 2 s
    // gets 60, and 0 s would give none but still gets the 2 samples that two different ends need.
    const struct
    {
        float base;
        int samples;
    } cases[] = {{10, 128}, {2, 60}, {0, 2}};
    for (const auto& c : cases)
    {
        zFXParticleSystem* system = Make(record(c.base, 0));
        system->SetupTables();
        EXPECT_EQ(system->mWidthCurve.Entries(), c.samples) << c.base;
        EXPECT_EQ(system->mHeightCurve.Entries(), c.samples) << c.base;
        EXPECT_EQ(system->mAlphaCurve.Entries(), c.samples) << c.base;
        // Equal ends: one sample.
        EXPECT_EQ(system->mRotationCurve.Entries(), 1);
        // An emission cycle of 0 gives a one-sample rate table of its Min.
        EXPECT_EQ(system->mRateCurve.Entries(), 1);
        EXPECT_EQ(system->mRateCurve.Evaluate(0.7f), 2.0f);
    }
}

// Render records and the quads written for them.
class ParticleQuadsTest : public ParticleSystemTest
{
protected:
    // The render record as SetupGeometry reads it: the array is handed over as raw bytes, so field
    // order and sizes must match the system's own layout. The assert below catches a change of
    // size (12 + 12 + 8 + 4 bytes) but not two fields swapped.
    struct Record
    {
        xVec3 loc;
        float width, height, alpha;
        uint32_t rgba, uv;
        float rot;
    };
    static_assert(sizeof(Record) == 36);

    // A written vertex decoded to host byte order. In the stream it takes 24 bytes: three position
    // floats, a 32-bit colour at offset 12 and two texture floats at 16 and 20.
    struct Vertex
    {
        xVec3 p;
        uint32_t color;
        float s, t;
    };

    // The quads of `records` seen from a camera at the origin looking along z.
    std::vector<Vertex> Draw(zFXParticleSystem* system, std::vector<Record> records)
    {
        const int n = static_cast<int>(records.size());
        // Four vertices of 24 bytes for each record. The redirected pipe writes straight into this
        // buffer, so it has to be sized for the full record count before drawing starts.
        std::vector<uint8_t> vertices(static_cast<size_t>(n) * 4 * 24);
        indices.assign(static_cast<size_t>(n) * 4, be<uint16_t>{});
        ParticleGeometry geom;
        geom.indices = indices.data();
        geom.total = n;
        // While redirected, what SetupGeometry sends to the write-gather pipe lands in the vector.
        // The pipe is restored right after the call, before the buffer goes out of scope, so later
        // writes do not follow a dangling pointer.
        geom.pipe = GXRedirectWriteGatherPipe(vertices.data());
        zFXParticleSystem::SetupGeometry(reinterpret_cast<uint8_t*>(records.data()), n, geom, system, camera);
        GXRestoreWriteGatherPipe();
        // The count equals the number of records even when a particle is skipped for being too
        // near the camera, because its reserved quad is still written.
        EXPECT_EQ(geom.count, n);
        std::vector<Vertex> out;
        for (int v = 0; v < 4 * n; ++v)
        {
            // The stream is big-endian whatever the host is, so the fields are loaded one by one
            // instead of copying the bytes over a Vertex.
            const uint8_t* at = vertices.data() + v * 24;
            out.push_back({{Endian::LoadBig<float>(at), Endian::LoadBig<float>(at + 4), Endian::LoadBig<float>(at + 8)},
                           Endian::LoadBig<uint32_t>(at + 12),
                           Endian::LoadBig<float>(at + 16),
                           Endian::LoadBig<float>(at + 20)});
        }
        return out;
    }

    Math::Matrix43 camera = Math::_matIdentity;
    // Kept as a member so that a test can inspect the indices after Draw returns. Each Draw
    // overwrites them.
    std::vector<be<uint16_t>> indices;
};

TEST_F(ParticleQuadsTest, EachQuadsCornersRunFromPlusWMinusHWithTheirTextureCorners)
{
    zFXParticleSystem* system = Make(Animation(
        {{"TextureDataType", "UseCoordList"},
         {"UseCoordList", {{"UVCoords", {{{"s0", 0.25}, {"t0", 0.0}, {"s1", 0.5}, {"t1", 0.5}}}}}}}));
    // At (0, 0, 10), width 2, height 4, no turn: W along x, H along y.
    const auto v = Draw(system, {{{0, 0, 10}, 2, 4, 1, 0x11223300u, 0, 0}});
    ASSERT_EQ(v.size(), 4u);
    // With corners W - H, W + H, -W + H and -W - H about the centre, v0 - v3 leaves 2W and v1 - v0
    // leaves 2H. Their lengths are therefore the full width 2 and the full height 4.
    const xVec3 wAxis = v[0].p - v[3].p; // 2 W
    const xVec3 hAxis = v[1].p - v[0].p; // 2 H
    EXPECT_NEAR(wAxis.length(), 2.0f, 1e-5f);
    EXPECT_NEAR(hAxis.length(), 4.0f, 1e-5f);
    const xVec3 center = {0, 0, 10};
    // W and H are recovered from the quad itself: the middle of corners 0 and 1 is centre + W, and
    // the middle of corners 1 and 2 is centre + H. The test thus fixes their lengths, right angle
    // and corner order, without fixing which way along x or y they point.
    const xVec3 w = (v[0].p + v[1].p) * 0.5f - center;
    const xVec3 h = (v[1].p + v[2].p) * 0.5f - center;
    EXPECT_NEAR(w.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(h.length(), 2.0f, 1e-5f);
    EXPECT_NEAR(w.dot(h), 0.0f, 1e-5f);
    // pos + W - H, pos + W + H, pos - W + H, pos - W - H.
    const xVec3 expected[4] = {center + w - h, center + w + h, center - w + h, center - w - h};
    // (s1, t1), (s1, t0), (s0, t0), (s0, t1) of the cell (0.25, 1, 0.5, 0.5).
    const float st[4][2] = {{0.5f, 0.5f}, {0.5f, 1.0f}, {0.25f, 1.0f}, {0.25f, 0.5f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR((v[i].p - expected[i]).length(), 0.0f, 1e-5f) << i;
        EXPECT_FLOAT_EQ(v[i].s, st[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].t, st[i][1]) << i;
        // The low byte of the record's colour is replaced by the float alpha: 0x00 goes in and 1.0
        // x 255 = 0xFF comes out, while the other three bytes pass through unchanged.
        EXPECT_EQ(v[i].color, 0x112233FFu) << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(indices[i].get(), i);
}

TEST_F(ParticleQuadsTest, ParticlesNearTheCameraFadeAndTheNearestAreNotDrawn)
{
    zFXParticleSystem* system = Make({{"ParticleData", {{"Emit", {{"CameraProximityFade", true}}}}}});
    // One particle too near to draw, one inside the fade and one beyond it. The first is placed in
    // front so that skipping it shows whether the later quads close the gap.
    const auto v = Draw(system, {{{0, 0, 1.5f}, 1, 1, 1, 0xFFFFFF00u, 0, 0},
                                 {{0, 0, 5}, 1, 1, 0.9f, 0xFFFFFF00u, 0, 0},
                                 {{0, 0, 8}, 1, 1, 0.5f, 0xFFFFFF00u, 0, 0}});
    ASSERT_EQ(v.size(), 12u);
    // The one at 1.5 is skipped: the quad at 5 comes first, alpha 0.9 x 21 / 45.
    EXPECT_EQ(v[0].color & 0xFF, static_cast<uint32_t>(static_cast<int>(255 * 0.9f * 21.0f / 45.0f)));
    EXPECT_NEAR(v[0].p.z, 5.0f, 1e-5f);
    // Vertex 4 starts the second quad, the particle at 8. It keeps its own alpha: 0.5 x 255 =
    // 127.5, truncated to 127, so no fade applies at that distance.
    EXPECT_EQ(v[4].color & 0xFF, 127u);
    // The reserved quad left over is a small one at the origin with colour 0.
    for (int i = 8; i < 12; ++i)
    {
        EXPECT_LE(v[i].p.length(), 0.1f) << i;
        EXPECT_EQ(v[i].color, 0u);
    }
}

TEST_F(ParticleQuadsTest, AQuarterTurnSwapsTheQuadsAxes)
{
    zFXParticleSystem* system = Make(json::object());
    // The rotation field counts quarter turns, not radians: 1.0 is 90 degrees.
    const auto turned = Draw(system, {{{0, 0, 10}, 2, 4, 1, 0, 0, 1.0f}});
    // Turned by a quarter turn, the 4-unit side lies along x.
    const xVec3 h = (turned[1].p + turned[2].p) * 0.5f - xVec3{0, 0, 10};
    // The absolute value leaves the direction of the turn open. H is half the height, so 4 units
    // of height give 2 along x.
    EXPECT_NEAR(std::fabs(h.x), 2.0f, 1e-4f);
    EXPECT_NEAR(h.y, 0.0f, 1e-4f);
}


// Instances emitting into the batcher, their particles updated by the
// batcher's frame pass over plain memory.
class ParticleEmissionTest : public ParticleSystemTest
{
protected:
    // Makes a system from the separate parts of its record and registers it with the run, which a
    // system needs before its instances can emit into the batcher. Sections a test does not care
    // about default to empty objects.
    zFXParticleSystem* System(const json& emit, const json& update = json::object(),
                              const json& emitter = json::object())
    {
        return run.Register(
            Make({{"ParticleData", {{"Emit", emit}, {"Update", update}}}, {"ParticleEmitterParameters", emitter}}));
    }
    FX::Particles::SystemInstance& Start(zFXParticleSystem* system) { return run.Start(system); }
    static int Live(const zFXParticleSystem* system) { return Fixtures::ParticleRun::Live(system); }
    void Frame(float dt) { run.Frame(dt); }

    // Declared in the derived fixture, so it is destroyed before the base fixture's world: the
    // systems whose pointers it keeps still exist while it shuts down.
    Fixtures::ParticleRun run;
    Fixtures::MemoryTarget& target = run.target;
};

TEST_F(ParticleEmissionTest, AConstantRateEmitsByItsAccumulatorWhichStartsAtOne)
{
    zFXParticleSystem* system = System({{"EmitRate", {{"Min", 2}, {"Max", 2}}}, {"EmissionLifetime", 1},
                                        {"Lifetime", {{"Base", 10}}}});
    FX::Particles::SystemInstance& instance = Start(system);
    std::vector<int> emitted;
    int before = 0;
    // Each update adds 2 x 0.25 = 0.5 to an accumulator that starts at 1, and the whole part is
    // emitted. It goes 1.5 (emit 1, keep 0.5), 1.0 (emit 1, keep 0), 0.5 (none), 1.0 (emit 1), and
    // then alternates. The eight updates span two emission cycles, so the rate also has to carry
    // on over the wrap.
    for (int i = 0; i < 8; ++i)
    {
        instance.Update(0.25f, false);
        emitted.push_back(Live(system) - before);
        before = Live(system);
    }
    EXPECT_EQ(emitted, (std::vector<int>{1, 1, 0, 1, 0, 1, 0, 1}));
    // No batcher frame has run, so nothing has aged or died and the count is the sum of the list
    // above.
    EXPECT_EQ(instance.Data()->mParticlesAlive, 5);

    // A cycle of no length: a one-sample table of Min, no division by 0.
    zFXParticleSystem* flat = System({{"EmitRate", {{"Min", 4}, {"Max", 8}}}, {"EmissionLifetime", 0},
                                      {"Lifetime", {{"Base", 10}}}});
    FX::Particles::SystemInstance& steady = Start(flat);
    steady.Update(0.5f, false);
    EXPECT_EQ(Live(flat), 3);
    steady.Update(0.5f, false);
    EXPECT_EQ(Live(flat), 5);
    EXPECT_EQ(steady.mRateLifeTime, 0.0f);
}

TEST_F(ParticleEmissionTest, ABurstEmitsOnceAndStopsRunningWhenItsParticlesAreGone)
{
    // A burst takes its count from the Max of EmitRate and releases it in the first update.
    zFXParticleSystem* system =
        System({{"Burst", true}, {"EmitRate", {{"Min", 0}, {"Max", 10}}}, {"Lifetime", {{"Base", 0.5}}}});
    FX::Particles::SystemInstance& instance = Start(system);
    instance.Update(0.25f, false);
    EXPECT_EQ(Live(system), 10);
    EXPECT_FALSE(instance.mIsEmitting);
    instance.Update(0.25f, false);
    EXPECT_EQ(Live(system), 10);
    // Emitting and running are separate states: the burst is over after one update, but the
    // instance must keep running while its particles live.
    EXPECT_TRUE(instance.mIsRunning);
    // A life of 0.5 s reaches its end after two frames of 0.25 s. The third frame is the one that
    // finds the particles expired and removes them.
    for (int i = 0; i < 3; ++i)
        Frame(0.25f);
    EXPECT_EQ(Live(system), 0);
    EXPECT_EQ(instance.Data()->mParticlesAlive, 0);
    // The frame pass brings the count to 0, but the instance stops at its own next update, when it
    // sees that it has nothing left to emit and nothing alive.
    instance.Update(0.25f, false);
    EXPECT_FALSE(instance.mIsRunning);
}

TEST_F(ParticleEmissionTest, ParticlesThatNeverAgeLiveUntilTheInstanceStops)
{
    // A base life of 0 means no ageing at all, so 100 frames of 0.5 s leave the particles in
    // place. Stopping the instance is what ends them, and they leave the batch in the following
    // frame.
    zFXParticleSystem* system =
        System({{"Burst", true}, {"EmitRate", {{"Min", 0}, {"Max", 6}}}, {"Lifetime", {{"Base", 0}}}});
    FX::Particles::SystemInstance& instance = Start(system);
    instance.Update(0.1f, false);
    for (int i = 0; i < 100; ++i)
        Frame(0.5f);
    EXPECT_EQ(Live(system), 6);
    instance.SetRunning(false);
    Frame(0.5f);
    EXPECT_EQ(Live(system), 0);
}

TEST_F(ParticleEmissionTest, ALifeDrawnAtOrBelowZeroLastsOneFrame)
{
    // Lives of 1 + 5 (2r - 1): two fifths are at or below 0.
    zFXParticleSystem* system = System(
        {{"Burst", true}, {"EmitRate", {{"Min", 0}, {"Max", 200}}}, {"Lifetime", {{"Base", 1}, {"Variance", 5}}}});
    FX::Particles::SystemInstance& instance = Start(system);
    instance.Update(0.1f, false);
    ASSERT_EQ(Live(system), 200);
    for (int i = 0; i < 3; ++i)
        Frame(1.0f / 60.0f);
    // About 80 die in two frames (the short lives of 2/60 s or less, too).
    EXPECT_NEAR(Live(system), 120, 20);
    EXPECT_EQ(instance.Data()->mParticlesAlive, Live(system));
}

TEST_F(ParticleEmissionTest, AKilledInstanceLeavesTheOtherInstancesCountExact)
{
    zFXParticleSystem* system =
        System({{"Burst", true}, {"EmitRate", {{"Min", 0}, {"Max", 5}}}, {"Lifetime", {{"Base", 10}}}},
               {{"Colors", {{"Alpha", {{"Min", 1}, {"Max", 1}}}}}});
    // Two instances of one system put their particles in the same block. Killing one must remove
    // its five from among the other's and take them off the right instance's count.
    FX::Particles::SystemInstance& first = Start(system);
    FX::Particles::SystemInstance& second = Start(system);
    first.Update(0.1f, false);
    second.Update(0.1f, false);
    int counts[4];
    ASSERT_EQ(xParticleBatchBlockCounts(system->mBatchSysID, counts, 4), 1) << "both share one block";
    first.KillAll();
    Frame(0.1f);
    EXPECT_EQ(Live(system), 5);
    EXPECT_EQ(first.Data()->mParticlesAlive, 0);
    EXPECT_EQ(second.Data()->mParticlesAlive, 5);
    // Drawn: five quads.
    ASSERT_FALSE(target.drawn.empty());
    EXPECT_EQ(target.drawn.back().quads, 5);
}


// The centre of the last quad of a draw.
xVec3 LastQuadCentre(const Fixtures::MemoryTarget::Drawn& drawn)
{
    // The draw must hold at least one quad, otherwise the index is -1.
    return Fixtures::QuadCentre(drawn, drawn.quads - 1);
}

TEST_F(ParticleEmissionTest, WorldAccelerationAndAttractorsBendAParticlesPath)
{
    // One particle without a starting velocity, so that its whole path comes from the motion
    // system under test.
    const json still = {{"Burst", true}, {"EmitRate", {{"Min", 0}, {"Max", 1}}}, {"Lifetime", {{"Base", 10}}}};
    const json visible = {{"Colors", {{"Alpha", {{"Min", 1}, {"Max", 1}}}}},
                          {"Size", {{"Width", {{"Min", 1}, {"Max", 1}}}, {"Height", {{"Min", 1}, {"Max", 1}}}}}};
    json falling = visible;
    // A speed scale of 1: particles move at their velocity.
    const json unscaled = {{"Magnitude", {{"Min", 1}, {"Max", 1}}}};
    // The direction (0, -2, 0) is normalised to (0, -1, 0) and its length is dropped: the
    // acceleration is the Magnitude of 10, not 20.
    falling["Motion"] = {{"Scale", unscaled},
                         {"AccelerationSystems",
                          {{{"Direction", {{"x", 0}, {"y", -2}, {"z", 0}}}, {"Magnitude", 10}, {"WorldSpace", true}}}}};
    zFXParticleSystem* system = System(still, falling);
    EXPECT_FLOAT_EQ(system->mWorldAccelMagnitude, 10.0f);
    EXPECT_FLOAT_EQ(system->mWorldAccelDir.y, -1.0f);
    Start(system).Update(0.1f, false);
    for (int i = 0; i < 10; ++i)
        Frame(0.1f);
    // Speeds 1, 2, ... 10 for 0.1 s each.
    const xVec3 fell = LastQuadCentre(target.drawn.back());
    // Velocity is raised before the particle moves, so the first frame already covers 1 x 0.1. The
    // sum is 0.1 x (1 + 2 + ... + 10) = 5.5; moving first would give 4.5.
    EXPECT_NEAR(fell.y, -5.5f, 1e-3f);
    EXPECT_NEAR(fell.x, 0.0f, 1e-5f);

    json pulled = visible;
    pulled["Motion"] = {{"Scale", unscaled},
                        {"Attractors", {{{"Offset", {{"x", 5}, {"y", 0}, {"z", 0}}}, {"Strength", 10}}}}};
    zFXParticleSystem* attracted = System(still, pulled);
    FX::Particles::SystemInstance& instance = Start(attracted);
    ASSERT_EQ(instance.mAttractorSystems.size(), 1u);
    instance.Update(0.1f, false);
    for (int i = 0; i < 3; ++i)
        Frame(0.1f);
    // Each frame adds 10 x 0.1 / 25 toward x: speeds 0.04, 0.08, 0.12.
    // The system added last is drawn first in each frame.
    ASSERT_EQ(target.drawn.size(), 16u);
    const xVec3 moved = LastQuadCentre(target.drawn[14]);
    // 0.1 x (0.04 + 0.08 + 0.12) = 0.024. The pull grows slightly as the particle nears the
    // attractor at 5, but over so short a path the change stays within the tolerance.
    EXPECT_NEAR(moved.x, 0.024f, 1e-4f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
}


// The centre heights of a draw's quads.
std::vector<float> QuadHeights(const Fixtures::MemoryTarget::Drawn& drawn)
{
    std::vector<float> heights;
    for (int q = 0; q < drawn.quads; ++q)
    {
        float y = 0.0f;
        // The height is the second float of a 24-byte vertex, hence the offset of 4. Averaging the
        // four corners cancels the half axes, which leaves the centre whatever the quad's size or
        // turn.
        for (int v = 4 * q; v < 4 * q + 4; ++v)
            y += Endian::LoadBig<float>(drawn.vertices.data() + v * 24 + 4);
        heights.push_back(y * 0.25f);
    }
    return heights;
}

// A burst of particles that start at the emitter and move straight down in world space at 10 units
// a second, long-lived enough to outlast the tests.
json Falling(int count)
{
    return {{"Burst", true}, {"EmitRate", {{"Min", 0}, {"Max", count}}}, {"Lifetime", {{"Base", 10}}},
            {"Axis", {{"Direction", {{"x", 0}, {"y", -1}, {"z", 0}}}, {"WorldSpace", true}}},
            {"Velocity", {{"Magnitude", 10}}}};
}

// One collision entry: a plane at height y that acts on the given fraction of the particles. An
// EnergyLoss of 0.5 turns an impact at 10 into a rebound at 5.
json PlaneBounce(float percent, float y)
{
    return {{"Motion",
             {{"Scale", {{"Magnitude", {{"Min", 1}, {"Max", 1}}}}},
              {"CollisionSystems",
               {{{"Percent", percent}, {"Shape", 2}, {"Size", {{"y", 1}}}, {"Offset", {{"y", y}}}, {"AgeExact", -1},
                 {"AgeFactor", 1}, {"BounceType", 1}, {"EnergyLoss", 0.5}, {"DirectionFactor", 1}}}}}}};
}

TEST_F(ParticleEmissionTest, APlaneReflectsAParticleOnceAtHalfItsSpeed)
{
    json update = PlaneBounce(1.0f, -0.2f);
    update["Colors"] = {{"Alpha", {{"Min", 1}, {"Max", 1}}}};
    zFXParticleSystem* system = System(Falling(1), update);
    Start(system).Update(0.05f, false);
    std::vector<float> heights;
    // The collision is tested before the particle moves. Frame 1 tests at 0, above the plane, and
    // moves to -0.5. Frame 2 finds it behind, reflects it and moves it up by 5 x 0.05 to -0.25.
    // Frame 3 starts still behind -0.2 but must not reflect it again, so it reaches 0.
    for (int i = 0; i < 3; ++i)
    {
        Frame(0.05f);
        heights.push_back(QuadHeights(target.drawn.back())[0]);
    }
    // Down at 10 to -0.5, below the plane at -0.2: mirrored at 5 a second.
    EXPECT_NEAR(heights[0], -0.5f, 1e-4f);
    EXPECT_NEAR(heights[1], -0.25f, 1e-4f);
    EXPECT_NEAR(heights[2], 0.0f, 1e-4f);
}

TEST_F(ParticleEmissionTest, ACollisionOfPercentHalfActsOnHalfTheParticlesEachOnce)
{
    int bounced = 0;
    // Two rounds give 2000 trials at one half, about 1000 bounces with a standard deviation near
    // 22, so the tolerance of 100 is wide.
    for (int round = 0; round < 2; ++round)
    {
        // The plane lies above the emitter, so the particles start out behind it and are tested in
        // the first frame. After 0.01 s a bounced one is at +0.05 and the others are at -0.1.
        json update = PlaneBounce(0.5f, 1.0f);
        update["Colors"] = {{"Alpha", {{"Min", 1}, {"Max", 1}}}};
        zFXParticleSystem* system = System(Falling(1000), update);
        FX::Particles::SystemInstance& instance = Start(system);
        instance.Update(0.01f, false);
        ASSERT_EQ(Live(system), 1000);
        Frame(0.01f);
        const std::vector<float> first = QuadHeights(target.drawn.back());
        Frame(0.01f);
        const std::vector<float> second = QuadHeights(target.drawn.back());
        ASSERT_EQ(first.size(), 1000u);
        // Nothing dies between the two frames, so index i is the same particle in both. One that
        // was passed over must reach -0.2: being behind the plane again does not give it a second
        // chance to bounce.
        for (size_t i = 0; i < first.size(); ++i)
        {
            // Bounced particles rise at 5 and stay rising although still behind the plane.
            if (first[i] > 0.0f)
            {
                ++bounced;
                EXPECT_NEAR(second[i], 0.1f, 1e-4f);
            }
            else
            {
                EXPECT_NEAR(second[i], -0.2f, 1e-4f);
            }
        }
        // Empties this round's system before the next one is made. Older systems are drawn later
        // in a frame, so surviving particles here would be what drawn.back() returns in the second
        // round.
        instance.KillAll();
        Frame(0.01f);
        ASSERT_EQ(Live(system), 0);
    }
    EXPECT_NEAR(bounced, 1000, 100);
}


TEST_F(ParticleEmissionTest, OnlyElevenCollisionSystemsFitTheParticlesFlags)
{
    json update = PlaneBounce(1.0f, 0.0f);
    json& entries = update["Motion"]["CollisionSystems"];
    // Two more entries than fit. Each system takes two bits of a 32-bit flag word from bit 10 up,
    // so system 10 uses bits 30 and 31, and a twelfth would need bits 32 and 33.
    while (entries.size() < 13)
        entries.push_back(entries[0]);
    FX::Particles::SystemInstance& instance = Start(System(Falling(1), update));
    ASSERT_EQ(instance.mCollisionSystems.size(), 11u);
    EXPECT_EQ(instance.mCollisionSystems[0].mFlagTestedMarked, 1u << 10);
    EXPECT_EQ(instance.mCollisionSystems[10].mFlagTestedMarked, 1u << 30);
    EXPECT_EQ(instance.mCollisionSystems[10].mFlagFinished, 1u << 31);
}

} // namespace

namespace {

using FX::Particles::MotionSystems::Turbulence;

// A burst of particles with no velocity of their own. Life is in seconds.
json Still(int count, float life)
{
    return {{"Burst", true}, {"EmitRate", {{"Min", 0}, {"Max", count}}}, {"Lifetime", {{"Base", life}}}};
}

json Turbulent(float strength, float updateRate, uint32_t dimension, float range)
{
    return {{"Colors", {{"Alpha", {{"Min", 1}, {"Max", 1}}}}},
            {"Motion",
             {{"Scale", {{"Magnitude", {{"Min", 1}, {"Max", 1}}}}},
              {"TurbulenceSystems",
               {{{"Strength", strength}, {"UpdateRate", updateRate}, {"Dimension", dimension}, {"Range", range}}}}}}};
}

TEST_F(ParticleEmissionTest, SystemsShareOneTurbulenceFieldThatTheLastUserFrees)
{
    zFXParticleSystem* first = System(Still(1, 10), Turbulent(1, 0, 3, 4));
    zFXParticleSystem* second = System(Still(1, 10), Turbulent(1, 0, 9, 4));
    ASSERT_NE(first->mTurbulence, nullptr);
    EXPECT_EQ(first->mTurbulence->mDim, 3u);
    EXPECT_EQ(second->mTurbulence->mDim, 5u) << "lattices are at most 5 x 5 x 5";
    EXPECT_EQ(Turbulence::Users(), 2);
    for (uint32_t i = 0; i < Turbulence::kFieldSize; ++i)
    {
        const xVec3& v = Turbulence::GetPoint(i);
        EXPECT_TRUE(v.x >= -1 && v.x < 1 && v.y >= -1 && v.y < 1 && v.z >= -1 && v.z < 1) << i;
    }

    // The frame's update refreshes one entry.
    std::vector<xVec3> before;
    for (uint32_t i = 0; i < Turbulence::kFieldSize; ++i)
        before.push_back(Turbulence::GetPoint(i));
    // A time step of 0 still replaces an entry, so the refresh goes by calls and not by elapsed
    // time.
    FX::Particles::Update(0.0f);
    int changed = 0;
    for (uint32_t i = 0; i < Turbulence::kFieldSize; ++i)
        changed += !(Turbulence::GetPoint(i) == before[i]);
    EXPECT_EQ(changed, 1);

    // The field is counted by its users: it must outlive the first release, because the second
    // system still reads it, and go with the last.
    first->ClearMem();
    EXPECT_TRUE(Turbulence::FieldExists());
    second->ClearMem();
    EXPECT_FALSE(Turbulence::FieldExists());
    EXPECT_EQ(Turbulence::Users(), 0);
}

TEST_F(ParticleEmissionTest, TurbulencePushesByTheLatticeCornersFieldEntriesAtTheSlotsOffset)
{
    // A lattice of one cell: every corner is entry 0 plus the slot's offset;
    // at a corner the weights are 1, three times 0, three times 1 - sqrt 2
    // and 1 - sqrt 3.
    zFXParticleSystem* system = System(Still(1, 10), Turbulent(2, 0, 1, 10));
    FX::Particles::SystemInstance& instance = Start(system);
    instance.Update(0.1f, false);
    // With an update rate of 0 the offset stays where it started, so the value read here is the
    // one the frame uses.
    const int16_t offset = instance.Data()->mTurbulenceIndex;
    ASSERT_GE(offset, 0);
    ASSERT_LT(offset, 250);
    const xVec3 entry = Turbulence::GetPoint(static_cast<uint32_t>(offset));
    Frame(0.1f);
    // A corner weighs 1 minus its distance from the particle. The eight corners of a unit cell lie
    // at 0, three at 1, three at sqrt 2 and one at sqrt 3, which sums to about -0.975. The sum is
    // negative, so the particle is pushed against its field entry.
    const float weights = 1.0f + 3.0f * (1.0f - std::sqrt(2.0f)) + (1.0f - std::sqrt(3.0f));
    // dir = entry x weights x strength 2 x 0.1, moved for 0.1 s.
    const xVec3 expected = entry * (weights * 2.0f * 0.1f * 0.1f);
    const xVec3 moved = LastQuadCentre(target.drawn.back());
    EXPECT_NEAR(moved.x, expected.x, 1e-5f);
    EXPECT_NEAR(moved.y, expected.y, 1e-5f);
    EXPECT_NEAR(moved.z, expected.z, 1e-5f);
    // Guards the three checks above: with an entry close to zero they would pass even if
    // turbulence did nothing.
    EXPECT_GT(expected.length(), 1e-4f);

    // A rate moves the slot's offset along the field, within it.
    zFXParticleSystem* fast = System(Still(1, 10), Turbulent(2, 1e9f, 1, 10));
    FX::Particles::SystemInstance& moving = Start(fast);
    std::set<int> offsets;
    for (int i = 0; i < 20; ++i)
    {
        moving.Update(0.1f, false);
        const int16_t at = moving.Data()->mTurbulenceIndex;
        EXPECT_TRUE(at >= 0 && at < 250) << at;
        offsets.insert(at);
    }
    EXPECT_GT(offsets.size(), 10u);
    // A range of 0 (an infinite scale) reads the lattice at its origin.
    zFXParticleSystem* flat = System(Still(1, 10), Turbulent(2, 0, 4, 0));
    Start(flat).Update(0.1f, false);
    Frame(0.1f);
    EXPECT_EQ(Live(flat), 1);
}

TEST_F(ParticleEmissionTest, DyingParticlesAreReemittedIntoTheReemitSystem)
{
    const uint64_t splashUid = next_;
    // This system is never started itself, so its own burst does not run and its live count is
    // exactly what is emitted into it.
    zFXParticleSystem* splash = System(Still(1, 10), {{"Colors", {{"Alpha", {{"Min", 1}, {"Max", 1}}}}}});
    zFXParticleSystem* drops = System(Still(4, 0.05f), {{"Reemit", {{"SystemID", splashUid}, {"Percent", 1}, {"EmitCount", 3}}}});
    ASSERT_NE(drops->mReemitInstance, nullptr);
    EXPECT_NE(drops->mReemitInstance->mPoolIdx, 0u);
    EXPECT_FALSE(drops->mReemitInstance->mIsRunning) << "it only takes particles";
    // The drops live 0.05 s and the frames last 0.1 s: the first frame takes them past their age
    // limit and the second finds them dead. Four drops with three emissions each make 12.
    Start(drops).Update(0.1f, false);
    Frame(0.1f);
    EXPECT_EQ(Live(splash), 0) << "a particle dies at the update that finds it at age 1";
    Frame(0.1f);
    EXPECT_EQ(Live(drops), 0);
    EXPECT_EQ(Live(splash), 12);
    EXPECT_EQ(drops->mReemitInstance->Data()->mParticlesAlive, 12);
    // They are drawn from the next frame.
    Frame(0.1f);
    EXPECT_EQ(target.drawn.back().quads, 12);

    // A percent of 0 re-emits nothing; ClearMem gives the slot back.
    zFXParticleSystem* dry = System(Still(4, 0.05f), {{"Reemit", {{"SystemID", splashUid}, {"Percent", 0}, {"EmitCount", 3}}}});
    Start(dry).Update(0.1f, false);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(Live(splash), 12);
    // Read before ClearMem, which resets the pointer. The pool lookup afterwards shows that the
    // slot was really freed and not merely forgotten by the system.
    const uint32_t slot = dry->mReemitInstance->mPoolIdx;
    dry->ClearMem();
    EXPECT_EQ(dry->mReemitInstance, nullptr);
    EXPECT_EQ(FX::Particles::InstanceAt(slot), nullptr);
}

TEST_F(ParticleEmissionTest, ACollisionEmitsIntoItsSystemWhereParticlesHit)
{
    const uint64_t splashUid = next_;
    zFXParticleSystem* splash = System(Still(1, 10), {{"Colors", {{"Alpha", {{"Min", 1}, {"Max", 1}}}}}});
    json update = PlaneBounce(1.0f, -0.2f);
    json& entry = update["Motion"]["CollisionSystems"][0];
    entry["EmitSystem"] = splashUid;
    entry["EmitPercent"] = 1;
    entry["EmitCount"] = 2;
    zFXParticleSystem* drops = System(Falling(5), update);
    FX::Particles::SystemInstance& instance = Start(drops);
    ASSERT_EQ(instance.mCollisionSystems.size(), 1u);
    ASSERT_NE(instance.mCollisionSystems[0].mEmitInstance, nullptr);
    instance.Update(0.05f, false);
    Frame(0.05f);
    EXPECT_EQ(Live(splash), 0) << "still above the plane when tested";
    Frame(0.05f);
    EXPECT_EQ(Live(splash), 10) << "two for each of the five that crossed the plane";
    Frame(0.05f);
    EXPECT_EQ(Live(splash), 10) << "a collision acts once on a particle";
    // Splashes start where the drops were when they hit.
    ASSERT_EQ(target.drawn.back().quads, 10);
    // The splash starts at the drop's position when it was tested, -0.5, and not on the plane at
    // -0.2. The drop had already moved past the plane in the frame before.
    EXPECT_NEAR(Fixtures::QuadCentre(target.drawn.back(), 0).y, -0.5f, 1e-4f);
}

TEST_F(ParticleEmissionTest, ASystemWhoseCollisionEmitsIntoItselfMakesOneEmitInstance)
{
    const uint64_t selfUid = next_;
    json update = PlaneBounce(1.0f, -0.2f);
    json& entry = update["Motion"]["CollisionSystems"][0];
    entry["EmitSystem"] = selfUid;
    entry["EmitPercent"] = 1;
    entry["EmitCount"] = 1;
    // Making the emit instance builds its collision systems in turn, and those name this same
    // system. Without a stop this would recurse without end.
    zFXParticleSystem* system = System(Falling(2), update);
    FX::Particles::SystemInstance& instance = Start(system);
    const auto& emitInstance = instance.mCollisionSystems[0].mEmitInstance;
    ASSERT_NE(emitInstance, nullptr);
    ASSERT_EQ(emitInstance->mCollisionSystems.size(), 1u);
    EXPECT_EQ(emitInstance->mCollisionSystems[0].mEmitInstance, nullptr) << "the chain stops where it comes back";
    instance.Update(0.05f, false);
    for (int i = 0; i < 4; ++i)
        Frame(0.05f);
    // Two fallen particles emit one each, which makes 4. The new ones also begin behind the plane,
    // but their instance has no emit instance of its own, so two further frames add none.
    EXPECT_EQ(Live(system), 4);
}

} // namespace

namespace {

// Equal curve ends pin the particle to one place on the trail: 0 at the emitter, 1 at the delayed
// end. The 0.05 s delay is three frames at 60 a second, and MaxDistance is larger than any
// distance the tests move.
json Trailing(float curve, float wobble)
{
    return {{"Colors", {{"Alpha", {{"Min", 1}, {"Max", 1}}}}},
            {"Motion",
             {{"Scale", {{"Magnitude", {{"Min", 1}, {"Max", 1}}}}},
              {"AttachSystems",
               {{{"Delay", 0.05}, {"MaxDistance", 10}, {"CurveMin", curve}, {"CurveMax", curve},
                 {"WobbleAmount", wobble}}}}}}};
}

TEST_F(ParticleEmissionTest, AttachedParticlesDrawBetweenTheEmitterAndItsTrailThreeFramesBehind)
{
    // Trail position 0 follows the emitter; 1023 (the curve at 1) the trail,
    // a little past it (t = 1023 / 1022).
    zFXParticleSystem* near = System(Still(1, 10), Trailing(0, 0));
    zFXParticleSystem* far = System(Still(1, 10), Trailing(1, 0));
    FX::Particles::SystemInstance& following = Start(near);
    FX::Particles::SystemInstance& lagging = Start(far);
    ASSERT_NE(lagging.mAttachSystem, nullptr);
    for (int frame = 0; frame <= 5; ++frame)
    {
        // The emitter moves one unit before each update, so the trail records positions 0 to 5. At
        // the end the emitter is at 5 and the point three frames back is 2.
        following.mBaseTransform.transform.pos.x = static_cast<float>(frame);
        lagging.mBaseTransform.transform.pos.x = static_cast<float>(frame);
        following.Update(1.0f / 60.0f, false);
        lagging.Update(1.0f / 60.0f, false);
    }
    EXPECT_EQ(lagging.mAttachSystem->mTrailIdx, 3u);
    EXPECT_EQ(lagging.mAttachSystem->mQueueSize, 5u);
    EXPECT_FLOAT_EQ(lagging.mAttachSystem->mTrailDiff.x, 2.0f);
    Frame(1.0f / 60.0f);
    // The system added last is drawn first.
    ASSERT_EQ(target.drawn.size(), 2u);
    // Interpolating from 5 to 2 at t = 1023 / 1022 gives 5 - 3 x 1023 / 1022, about 1.997, which
    // is the 2 - 3 / 1022 written here.
    EXPECT_NEAR(LastQuadCentre(target.drawn[0]).x, 2.0f + (2.0f - 5.0f) / 1022.0f, 1e-4f);
    EXPECT_NEAR(LastQuadCentre(target.drawn[1]).x, 5.0f, 1e-4f);

    // The system's "Reset" clears every instance's trail.
    far->eventFunc(nullptr, far, zFXParticleSystem::kEventReset, nullptr);
    EXPECT_FALSE(lagging.mAttachSystem->mInitialized);
    EXPECT_EQ(lagging.mAttachSystem->mQueueSize, 0u);
    EXPECT_TRUE(following.mAttachSystem->mInitialized) << "another system's instance keeps its trail";
}

TEST_F(ParticleEmissionTest, WobbleMovesADrawnTrailParticleByUpToItsAmount)
{
    zFXParticleSystem* system = System(Still(1, 10), Trailing(0, 0.5f));
    FX::Particles::SystemInstance& instance = Start(system);
    instance.Update(1.0f / 60.0f, false);
    instance.mBaseTransform.transform.pos.x = 1.0f;
    instance.Update(1.0f / 60.0f, false);
    int moved = 0;
    for (int i = 0; i < 20; ++i)
    {
        // The trail position is the emitter itself at (1, 0, 0), so any departure from that point
        // is wobble. It is drawn anew each frame and bounded on each axis separately.
        Frame(1.0f / 60.0f);
        const xVec3 at = LastQuadCentre(target.drawn.back());
        EXPECT_LE(std::fabs(at.x - 1.0f), 0.5f);
        EXPECT_LE(std::fabs(at.y), 0.5f);
        EXPECT_LE(std::fabs(at.z), 0.5f);
        moved += std::fabs(at.x - 1.0f) > 1e-3f || std::fabs(at.y) > 1e-3f || std::fabs(at.z) > 1e-3f;
    }
    // Seven in eight of 20 draws is about 17, so a threshold of 10 is hard to miss by chance.
    EXPECT_GT(moved, 10) << "seven in eight draws move on some axis";
}

TEST(ParticleTangent, TheTangentRunsAboutTheEmittersForwardAxis)
{
    xMat4x3 m = g_I3;
    m.pos = {1, 2, 3};
    const struct
    {
        xVec3 at, radial, tangent;
    } cases[] = {
        {{2, 2, 3}, {1, 0, 0}, {0, -1, 0}},
        {{1, 3, 7}, {0, 1, 0}, {1, 0, 0}},   // the forward part is dropped
        {{0, 2, 3}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases)
    {
        xVec3 t, d;
        FX::Particles::Local::CalculateTangentVector(t, d, c.at, m);
        EXPECT_NEAR((d - c.radial).length(), 0.0f, 1e-5f);
        EXPECT_NEAR((t - c.tangent).length(), 0.0f, 1e-5f);
    }
    // Turned a quarter about y: the results turn with it.
    xMat3x3Euler(&m, PI / 2.0f, 0.0f, 0.0f);
    xVec3 t, d;
    const xVec3 local = {1, 0, 0};
    xVec3 at;
    xMat3x3RMulVec(&at, &m, &local);
    FX::Particles::Local::CalculateTangentVector(t, d, at + m.pos, m);
    // The rotated x axis is a unit vector at right angles to the forward axis, so the radial
    // result must equal it unchanged. The tangent is then checked by being perpendicular to both.
    EXPECT_NEAR((d - at).length(), 0.0f, 1e-5f);
    EXPECT_NEAR(t.dot(d), 0.0f, 1e-5f);
    EXPECT_NEAR(t.dot(m.at), 0.0f, 1e-5f);
}

// The particles of the last update that passed through the spy.
std::vector<FX::Particles::Local::particle_instance> s_seen;

// Stands in for the system's update in the batcher. It copies the particles before passing the
// call on, so a test sees them as they entered the update, and the batch still behaves as usual.
int SpyUpdate(int& outVisible, uint8_t* outmem, int memCount, int memStart, uint8_t* mem, int count, float dt,
              void* context, float* lower, float* upper)
{
    const auto* particles = reinterpret_cast<const FX::Particles::Local::particle_instance*>(mem);
    s_seen.assign(particles, particles + count);
    return zFXParticleSystem::UpdateParticles(outVisible, outmem, memCount, memStart, mem, count, dt, context, lower,
                                              upper);
}

TEST_F(ParticleEmissionTest, ParticlesTurnedAlongTheInitialTangentFaceAroundTheEmitter)
{
    json emit = Still(16, 10);
    emit["Rotation"] = "ALONG_INITIAL_TANGENT";
    const json ring = {{"volume_data", {{"type", "Circle"}, {"_Circle", {{"xRadius", 2}, {"yRadius", 2}, {"arc_length", 7}, {"height", 0}}}}},
                       {"EdgeVolume", true}};
    zFXParticleSystem* system = System(emit, json::object(), ring);
    // Registers the spy under the system's existing batch id, so its instances keep emitting to
    // the same place. The other fields have to describe the real layout: strides, geometry
    // callback and context are still used by the batcher and the forwarded update.
    xParticleBatchSystem desc;
    desc.update = SpyUpdate;
    desc.setupgeo = zFXParticleSystem::SetupGeometry;
    desc.context = system;
    desc.entity = reinterpret_cast<World::ImmediatePrototypeEntity*>(&target);
    desc.tempstride = system->mOffsetTotal;
    desc.stride = sizeof(FX::Particles::Local::particle_instance);
    desc.sorted = true;
    xParticleBatchReplaceSystem(system->mBatchSysID, desc);
    Start(system).Update(0.1f, false);
    Frame(0.0f);
    ASSERT_EQ(s_seen.size(), 16u);
    for (const auto& p : s_seen)
    {
        // On the ring in the emitter's xy plane; the tangent's angle is the
        // position's less a quarter turn, in quarter turns within [0, 4).
        EXPECT_NEAR(std::hypot(p.loc.x, p.loc.y), 2.0f, 1e-4f);
        // atan2 less a quarter turn lies between -3/2 pi and pi/2, so adding one full turn is
        // enough to bring it into range.
        float expected = std::atan2(p.loc.y, p.loc.x) - PI / 2.0f;
        if (expected < 0.0f)
            expected += TWO_PI;
        EXPECT_GE(p.rot, 0.0f);
        EXPECT_LT(p.rot, 4.0f);
        // The difference in quarter turns, taken within (-2, 2].
        float off = std::fmod(p.rot - expected * 2.0f / PI + 4.0f, 4.0f);
        if (off > 2.0f)
            off -= 4.0f;
        EXPECT_NEAR(off, 0.0f, 1e-3f);
    }
}

TEST_F(ParticleEmissionTest, ADebugResetRebuildsTheSystemFromItsRecord)
{
    json update = PlaneBounce(1.0f, -0.2f);
    zFXParticleSystem* system = System(Falling(3), update);
    FX::Particles::SystemInstance& instance = Start(system);
    ASSERT_EQ(instance.mCollisionSystems.size(), 1u);
    const int id = system->mBatchSysID;
    instance.Update(0.05f, false);
    // The motion systems and the cell count are wiped by hand, so the values checked after the
    // event can come only from a rebuild.
    instance.mCollisionSystems.clear();
    system->mUVAnimCount = 0;
    system->eventFunc(nullptr, system, zFXParticleSystem::kEventDebugReset, nullptr);
    EXPECT_EQ(instance.mCollisionSystems.size(), 1u) << "motion systems rebuilt";
    EXPECT_EQ(system->mUVAnimCount, 1);
    EXPECT_EQ(system->mBatchSysID, id) << "the registration replaced, not added";
    EXPECT_TRUE(system->mLocator.IsActive());
    EXPECT_EQ(Live(system), 3) << "its particles live on";
}

} // namespace

namespace {

TEST_F(ParticleEmissionTest, ASystemWithoutAPrototypeTakesNoParticlesAndItsBurstEnds)
{
    // No visual effect and no fallback loaded: the batcher could neither
    // update nor draw its particles.
    zFXParticleSystem* system = Make({{"ParticleData", {{"Emit", Still(5, 1)}}}});
    system->BatchSetup(false);
    run.systems.push_back(system);
    ASSERT_GE(system->mBatchSysID, 0);
    FX::Particles::SystemInstance& instance = Start(system);
    instance.Update(0.1f, false);
    Frame(0.1f);
    EXPECT_EQ(Live(system), 0);
    EXPECT_EQ(instance.Data()->mParticlesAlive, 0);
    // The burst counts as spent although it placed nothing. If the five refused particles had been
    // counted as alive, no frame could ever remove them and the instance would run for good.
    instance.Update(0.1f, false);
    EXPECT_FALSE(instance.mIsRunning) << "the effect can finish";
}

} // namespace
