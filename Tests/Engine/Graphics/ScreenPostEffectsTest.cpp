// The screen target's post effects: the glow levels' sizes and the shared
// buffer, the record of 3D viewports that gates the passes, the glow over a
// small frame with one glowing pixel and the black-and-white blend, drawn on GL
// and on the CPU reference alike, and the delayed flip's late-frame rule.
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/PostProcess.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Viewport.h"
#include "Platform/VI/VI.h"
#include "Tests/Platform/GX/GXTestScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Graphics::ScreenRenderTargetWii;

// Creates the target for two screen heights and follows the shared buffer through its life: how
// the levels divide it, which other textures reuse the same memory, and its release.
TEST(ScreenRenderTarget, GlowLevelsAreTheScreenDividedByTwoTwoFourEightSixteen)
{
    const struct
    {
        int w, h;
        // Width and height of each level, from the largest to the smallest.
        int sizes[5][2];
    } cases[] = {
        {640, 480, {{320, 240}, {320, 240}, {160, 120}, {80, 60}, {40, 30}}},
        // The host's frame buffer: 456 / 16 is 28.5, taken down to 28.
        {640, 456, {{320, 228}, {320, 228}, {160, 114}, {80, 57}, {40, 28}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ScreenRenderTargetWii target;
        target.Create(c.w, c.h);
        ASSERT_NE(ScreenRenderTargetWii::SharedBuffer, nullptr);
        EXPECT_GE(ScreenRenderTargetWii::SharedBufferSize, 0x60000u);
        // Running sum of the level sizes, and so the place in the buffer where the next level has
        // to start.
        uint32_t offset = 0;
        for (int i = 0; i < ScreenRenderTargetWii::kLevels; ++i)
        {
            EXPECT_EQ(GXGetTexObjWidth(&target.HDRtexture[i]), c.sizes[i][0]) << "level " << i;
            EXPECT_EQ(GXGetTexObjHeight(&target.HDRtexture[i]), c.sizes[i][1]) << "level " << i;
            EXPECT_EQ(GXGetTexObjFmt(&target.HDRtexture[i]), GX_TF_RGBA8);
            // The levels lie one after the other from the buffer's start.
            EXPECT_EQ(target.HDRtexData[i], ScreenRenderTargetWii::SharedBuffer + offset) << "level " << i;
            offset += target.HDRtexDataSize[i];
        }
        // At least 0x10000 bytes of the buffer must remain beyond the last level.
        EXPECT_LE(offset + 0x10000, ScreenRenderTargetWii::SharedBufferSize);
        // The blur work areas are a quarter and an eighth, in levels 1 and 2.
        EXPECT_EQ(GXGetTexObjWidth(&target.HDRtexture_BlurWork[0]), c.w / 4);
        // One dimension of each work area is checked: 640 / 4 = 160 wide for the first, and 480 /
        // 8 = 60 or 456 / 8 = 57 high for the second.
        EXPECT_EQ(GXGetTexObjHeight(&target.HDRtexture_BlurWork[1]), c.h / 8);
        // The work areas have no memory of their own. Writing to one overwrites the glow level
        // that begins at the same address, so the order of the blur steps matters.
        EXPECT_EQ(target.HDRtexture_BlurWork[0].image, target.HDRtexData[1]);
        EXPECT_EQ(target.HDRtexture_BlurWork[1].image, target.HDRtexData[2]);
        EXPECT_EQ(GXGetTexObjFmt(&target.BlackAndWhiteTexture), GX_TF_I8);
        // The warp texture starts where level 0 does, so the two cannot hold their pictures at the
        // same time.
        EXPECT_EQ(target.ScreenWarpTextureData, ScreenRenderTargetWii::SharedBuffer);
        // The buffer and its size are static, so each case gives them back before the next target
        // is created.
        target.Destroy();
        EXPECT_EQ(ScreenRenderTargetWii::SharedBuffer, nullptr);
        EXPECT_EQ(ScreenRenderTargetWii::SharedBufferSize, 0u);
    }
}

TEST(ScreenRenderTarget, BlackAndWhiteOpacityIsTheBlendFactorTimes255Point1Truncated)
{
    const struct
    {
        float factor;
        int alpha;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.25f, 63}, {0.0f, 0}, {-0.5f, 0}, {3.0f, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(Graphics::BlackAndWhiteAlpha(c.factor), c.alpha) << c.factor;
}

// The record has four places. Once they are full a further viewport replaces the last one, while
// the count stays at 4 and the earlier entries are untouched.
TEST(PostProcess, AFifthViewportInOneFrameOverwritesTheFourth)
{
    Graphics::PostProcess post;
    Graphics::Viewport viewports[5] = {
        Graphics::Viewport(Graphics::Viewport::VIEWPORT_3D), Graphics::Viewport(Graphics::Viewport::VIEWPORT_3D),
        Graphics::Viewport(Graphics::Viewport::VIEWPORT_3D), Graphics::Viewport(Graphics::Viewport::VIEWPORT_3D),
        Graphics::Viewport(Graphics::Viewport::VIEWPORT_3D)};
    // The index goes in as the rectangle's last value, so the rectangle read back tells which call
    // wrote the entry: 4.0 is the fifth.
    for (int i = 0; i < 5; ++i)
        post.AddViewport(&viewports[i], 0.0f, 0.0f, 1.0f, float(i));
    EXPECT_EQ(post.viewportCount, 4);
    EXPECT_EQ(post.viewports[3].viewport, &viewports[4]);
    EXPECT_EQ(post.viewports[3].rect[3], 4.0f);
    EXPECT_EQ(post.viewports[2].viewport, &viewports[2]);
    // Ready only attached, with a viewport and enabled, which nothing sets.
    EXPECT_FALSE(post.IsReady());
    // The viewports are already recorded, so after attaching only the enabled flag is missing.
    post.Attach();
    EXPECT_FALSE(post.IsReady());
    post.enabled = true;
    EXPECT_TRUE(post.IsReady());
    post.Detach();
}

// A 64 x 48 screen on GL with the reference beside it.
class ScreenPostEffects : public GXTest::PipeTest
{
protected:
    static constexpr int W = 64, H = 48;

    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // asked for here before anything is drawn or created.
        PipeTest::SetUp();
        if (HasFatalFailure())
            return;
        target.Create(W, H);
        // The viewport record and the black-and-white settings are globals; they are cleared
        // before and after each test so that no test inherits another's passes.
        Graphics::g_PostProcess.viewportCount = 0;
        Graphics::GlobalBWSettings = {};
        // The 3D frame's format: 6-bit colour and glow alpha.
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        // Alpha 0 everywhere means that nothing glows until a test draws something with alpha.
        ClearFrame(GXColor{0, 0, 0, 0});
    }
    void TearDown() override
    {
        Graphics::g_PostProcess.viewportCount = 0;
        Graphics::GlobalBWSettings = {};
        // Released in the reverse order of SetUp, the target before the pipe it was created on.
        target.Destroy();
        PipeTest::TearDown();
    }

    // A rectangle of one colour and alpha in pixels, as a 3D viewport would
    // leave it.
    static void Fill(int x, int y, int w, int h, GXColor colour)
    {
        Mtx44 ortho;
        // Top is 0 and bottom is H, so coordinates are pixels with y running downwards from the
        // upper left corner.
        C_MTXOrtho(ortho, 0.0f, float(H), 0.0f, float(W), 0.0f, -100.0f);
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        GXSetViewport(0, 0, W, H, 0, 1);
        GXSetScissor(0, 0, W, H);
        const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        GXLoadPosMtxImm(identity, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXSetCullMode(GX_CULL_NONE);
        GXSetZMode(false, GX_ALWAYS, false);
        // Without blending, depth test or culling, and with alpha writes on, the quad replaces
        // both colour and alpha. The alpha matters because the glow reads it.
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
        GXSetAlphaUpdate(true);
        GXSetNumTexGens(0);
        GXSetNumChans(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        GXSetTevColor(GX_TEVREG0, colour);
        // Three inputs are zero and the fourth is register 0, so the stage outputs that colour
        // unchanged, with no texture or vertex colour involved. The alpha stage works the same
        // way.
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
        // The count of 4 has to match the positions sent before GXEnd. The far edges lie at x + w
        // and y + h, so a 1 x 1 fill covers a single pixel.
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition2f32(float(x), float(y));
        GXPosition2f32(float(x + w), float(y));
        GXPosition2f32(float(x + w), float(y + h));
        GXPosition2f32(float(x), float(y + h));
        GXEnd();
    }

    // One read of the same frame from both back ends, four bytes a pixel in rows of W. Pixel (21,
    // 17) starts at byte (17 * 64 + 21) * 4 = 4436. The pointers returned lead into the vectors
    // and are good only as long as the Frames object lives.
    struct Frames
    {
        std::vector<uint8_t> gl, ref;
        const uint8_t* Gl(int x, int y) const { return &gl[(size_t(y) * W + x) * 4]; }
        const uint8_t* Ref(int x, int y) const { return &ref[(size_t(y) * W + x) * 4]; }
    };
    static Frames Read()
    {
        Frames f;
        f.gl.resize(size_t(W) * H * 4);
        f.ref.resize(f.gl.size());
        GX::HostGL()->ReadEfb(0, 0, W, H, f.gl.data(), nullptr);
        GX::HostReference()->ReadEfb(0, 0, W, H, f.ref.data(), nullptr);
        return f;
    }

    // Every colour channel of the two frame buffers within `tolerance`.
    static void ExpectBackendsAgree(const Frames& f, int tolerance)
    {
        // Each differing channel is counted, but the && lets `bad++` run only for a real
        // difference, so the text is built once, for the first. A broken frame then gives one
        // message instead of thousands.
        int bad = 0;
        std::string first;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(f.Gl(x, y)[c]) - int(f.Ref(x, y)[c])) > tolerance && bad++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") GL " + Rgba(f.Gl(x, y)) +
                                " reference " + Rgba(f.Ref(x, y));
        EXPECT_EQ(bad, 0) << "first at " << first;
    }

    // Records the viewport over the full picture. RenderPostEffects empties the record, so this is
    // needed again before each call that should run the passes.
    void RecordViewport() { Graphics::g_PostProcess.AddViewport(&viewport, 0.0f, 0.0f, 1.0f, 1.0f); }

    ScreenRenderTargetWii target;
    Graphics::Viewport viewport{Graphics::Viewport::VIEWPORT_3D};
};

TEST_F(ScreenPostEffects, WithoutA3DViewportTheScreenIsLeftAlone)
{
    // Alpha 255 over the whole frame and black-and-white at full strength give both passes
    // something visible to do, so only the missing viewport can keep the frame unchanged.
    Fill(0, 0, W, H, GXColor{90, 140, 200, 255});
    Fill(10, 10, 8, 8, GXColor{255, 255, 255, 255});
    Graphics::GlobalBWSettings = {true, 1.0f};
    const Frames before = Read();
    // The pass record is static and may still hold what an earlier test left, so it is cleared
    // before the call.
    ScreenRenderTargetWii::lastPasses = {};
    EXPECT_FALSE(target.RenderPostEffects());
    const Frames after = Read();
    // Compared byte for byte, alpha included, with no tolerance.
    EXPECT_EQ(after.gl, before.gl);
    EXPECT_EQ(after.ref, before.ref);
    EXPECT_FALSE(ScreenRenderTargetWii::lastPasses.glow);
    EXPECT_FALSE(ScreenRenderTargetWii::lastPasses.blackAndWhite);
}

TEST_F(ScreenPostEffects, OneGlowingPixelBrightensItsSurroundingsAndNothingFarAway)
{
    constexpr int gx = 21, gy = 17;
    Fill(gx, gy, 1, 1, GXColor{255, 255, 255, 255});
    const Frames before = Read();
    RecordViewport();
    // The return value does not tell whether the glow ran: it is false here although lastPasses
    // shows the glow pass.
    EXPECT_FALSE(target.RenderPostEffects()) << "post-processing is never enabled";
    EXPECT_EQ(Graphics::g_PostProcess.viewportCount, 0) << "the record is emptied";
    EXPECT_TRUE(ScreenRenderTargetWii::lastPasses.glow);
    EXPECT_FALSE(ScreenRenderTargetWii::lastPasses.blackAndWhite);
    const Frames after = Read();
    ExpectBackendsAgree(after, 1);

    // Beside the pixel: brighter than the black it was.
    for (const auto& d : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
    {
        // One channel per back end is enough, since the glowing pixel is white and its glow raises
        // red and green alike.
        const int x = gx + d.first, y = gy + d.second;
        EXPECT_GT(after.Gl(x, y)[0], before.Gl(x, y)[0]) << x << ", " << y;
        EXPECT_GT(after.Ref(x, y)[1], before.Ref(x, y)[1]) << x << ", " << y;
    }
    // Farther than a quarter of the picture: unchanged.
    int changed = 0;
    for (int y = 0; y < H; ++y)
    {
        for (int x = 0; x < W; ++x)
        {
            // The box left out reaches 16 pixels to each side and 12 up and down, here x 5 to 37
            // and y 5 to 29. Everything outside it may move by at most one step.
            if (std::abs(x - gx) <= W / 4 && std::abs(y - gy) <= H / 4)
                continue;
            for (int c = 0; c < 3; ++c)
            {
                changed += std::abs(int(after.Gl(x, y)[c]) - int(before.Gl(x, y)[c])) > 1;
                changed += std::abs(int(after.Ref(x, y)[c]) - int(before.Ref(x, y)[c])) > 1;
            }
        }
    }
    EXPECT_EQ(changed, 0);
}

TEST_F(ScreenPostEffects, TheGlowLeavesAFrameWithoutGlowAlphaAsItWas)
{
    // Four quadrants of different colours and no glow: the glow's in-place
    // work restores each of them.
    const GXColor colours[4] = {{200, 40, 40, 0}, {40, 200, 40, 0}, {40, 40, 200, 0}, {120, 120, 20, 0}};
    // The quadrant's column is q % 2 and its row q / 2, so q = 3 starts at (32, 24).
    for (int q = 0; q < 4; ++q)
        Fill((q % 2) * W / 2, (q / 2) * H / 2, W / 2, H / 2, colours[q]);
    const Frames before = Read();
    RecordViewport();
    target.RenderPostEffects();
    const Frames after = Read();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(after.Gl(x, y)[c], before.Gl(x, y)[c], 1) << x << ", " << y;
    ExpectBackendsAgree(after, 1);
}

// The fills have alpha 0, so the glow adds nothing and the change measured is that of the
// black-and-white pass alone.
TEST_F(ScreenPostEffects, BlackAndWhiteBlendsTheFramesIntensityOverItByTheBlendFactor)
{
    const GXColor red{200, 20, 20, 0}, blue{20, 40, 220, 0};
    const struct
    {
        float factor;
        int alpha;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.25f, 63}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.factor);
        // Drawn anew for each factor, because the previous round left the frame already blended.
        Fill(0, 0, W / 2, H, red);
        Fill(W / 2, 0, W / 2, H, blue);
        // The frame stores 6 bits a channel, so the expected values start from what was stored,
        // not from the colours passed to Fill.
        const Frames before = Read();
        Graphics::GlobalBWSettings = {true, c.factor};
        RecordViewport();
        target.RenderPostEffects();
        EXPECT_TRUE(ScreenRenderTargetWii::lastPasses.blackAndWhite);
        const Frames after = Read();
        ExpectBackendsAgree(after, 1);
        // One point in each half: x = 8 is in the red part and x = 50 in the blue one.
        for (const auto& p : {std::pair{8, 8}, std::pair{50, 30}})
        {
            const uint8_t* was = before.Ref(p.first, p.second);
            // The copy's intensity: the luma of the colour.
            const int grey = std::min(255, (66 * was[0] + 129 * was[1] + 25 * was[2] + 128) / 256 + 16);
            for (int k = 0; k < 3; ++k)
            {
                // An ordinary alpha blend of grey over the old colour. With grey 80, alpha 127 and
                // an old red of 200 it gives (80 * 127 + 200 * 128) / 255, about 140.
                const float expected = (grey * c.alpha + was[k] * (255 - c.alpha)) / 255.0f;
                EXPECT_NEAR(after.Ref(p.first, p.second)[k], expected, 2.0f) << p.first << " channel " << k;
                EXPECT_NEAR(after.Gl(p.first, p.second)[k], expected, 2.0f) << p.first << " channel " << k;
            }
        }
    }
}

// The delayed flip with the video's retraces counted by hand (headless).
class DelayedFlip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VIInit();
        // With real-time retraces off, the count moves only when a test counts a retrace or the
        // flip waits for one, so the differences below are exact.
        VIHostSetRealTimeRetraces(false);
        Graphics::WiiFrameBuffer1 = buffers[0];
        Graphics::WiiFrameBuffer2 = buffers[1];
        // Drawing starts in the second buffer, so the first flip that swaps moves it to the first.
        Graphics::WiiCurrentBuffer = buffers[1];
        Graphics::numVSyncWaitWii = 0;
    }
    void TearDown() override
    {
        // The globals point into this fixture's own array and must not outlive it.
        Graphics::WiiFrameBuffer1 = Graphics::WiiFrameBuffer2 = Graphics::WiiCurrentBuffer = nullptr;
        Graphics::numVSyncWaitWii = 0;
        ScreenRenderTargetWii::delayedFlipPending = false;
    }
    static void Flip()
    {
        // Sets the pending mark by hand, so that DelayedFlip can be called without a rendered
        // frame.
        ScreenRenderTargetWii::delayedFlipPending = true;
        ScreenRenderTargetWii::DelayedFlip();
    }

    // Only the addresses matter, as nothing is drawn into them; the alignment is the 32 bytes the
    // video interface asks of a frame buffer.
    alignas(32) uint8_t buffers[2][64] = {};
};

TEST_F(DelayedFlip, AFrameOnTimeFlipsAndSwapsALateOneFlipsAtOnceAndKeepsItsBuffer)
{
    Flip(); // takes the retrace count
    // Taken before the flip, because an on-time flip changes WiiCurrentBuffer.
    void* drawn = Graphics::WiiCurrentBuffer;
    uint32_t was = VIGetRetraceCount();
    Flip();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), drawn) << "the frame is on show";
    EXPECT_NE(Graphics::WiiCurrentBuffer, drawn) << "the next frame draws into the other buffer";
    EXPECT_EQ(VIGetRetraceCount() - was, 1u);

    // Two retraces pass while the next frame is drawn: it is late.
    VIHostCountRetrace();
    VIHostCountRetrace();
    drawn = Graphics::WiiCurrentBuffer;
    was = VIGetRetraceCount();
    // Two retraces have gone by since the last flip, so this one must neither wait nor swap, yet
    // it still clears the pending mark.
    Flip();
    EXPECT_EQ(VIGetRetraceCount(), was) << "no wait";
    EXPECT_EQ(Graphics::WiiCurrentBuffer, drawn) << "the late frame keeps its buffer";
    EXPECT_FALSE(ScreenRenderTargetWii::delayedFlipPending);
}

TEST_F(DelayedFlip, TheFrameRateLockWaitsItsRetracesSinceTheLastFlip)
{
    Graphics::numVSyncWaitWii = 2;
    // Gives the lock a last flip to count from; the wait measured is that of the second call. If
    // the count reads 10 after this one, it has to read 13 after the next.
    Flip();
    const uint32_t was = VIGetRetraceCount();
    Flip();
    EXPECT_EQ(VIGetRetraceCount() - was, 3u) << "two retraces of the lock, then the one that shows it";
}

} // namespace
