// The render state cache: prioritised changes inside render-mode scopes, what a
// flush sends to the graphics processor, unsupported states, the transparent
// checkpoint macros and the write mask.
#include "Engine/Graphics/RenderState.h"
#include "Platform/GX/GXState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Graphics::RenderState;

class RenderStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GX::ResetState();
        RenderState::Startup();
    }

    static uint32_t Bits(float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    }
};

TEST_F(RenderStateTest, StartsWithTheEighteenSupportedStatesSent)
{
    int supported = 0;
    for (int id = 0; id < Graphics::RS_MAX; ++id)
        supported += RenderState::IsSupported(Graphics::RenderStateID(id)) ? 1 : 0;
    EXPECT_EQ(supported, 18);
    const GX::Pipe& gx = GX::State();
    EXPECT_EQ(gx.cullMode, GX_CULL_FRONT);
    EXPECT_TRUE(gx.zEnable);
    EXPECT_TRUE(gx.zUpdate);
    EXPECT_EQ(gx.zFunc, GX_LEQUAL);
    EXPECT_EQ(gx.blendMode, GX_BM_BLEND);
    EXPECT_EQ(gx.blendSrc, GX_BL_ONE);
    EXPECT_EQ(gx.blendDst, GX_BL_ZERO);
    EXPECT_EQ(gx.config.alphaComp0, GX_ALWAYS);
    EXPECT_TRUE(gx.zBeforeTex);
    EXPECT_FLOAT_EQ(gx.lineWidth, 1.0f);
    EXPECT_FLOAT_EQ(gx.pointSize, 1.0f);
}

TEST_F(RenderStateTest, APendingChangeKeepsThePriorityItWasMadeWith)
{
    RenderState::BeginRenderMode();
    RenderState::SetCull(5, GX_CULL_NONE);
    RenderState::SetCull(10, GX_CULL_BACK);
    // The pending change still carries priority 5: a change at 7 is taken.
    RenderState::SetCull(7, GX_CULL_ALL);
    EXPECT_EQ(GX::State().cullMode, GX_CULL_FRONT) << "nothing is sent before the flush";
    RenderState::Flush();
    EXPECT_EQ(GX::State().cullMode, GX_CULL_ALL);
    EXPECT_EQ(RenderState::GetPriority(Graphics::RS_CULL), 5);
    // Below the priority in force a change is refused.
    RenderState::SetCull(4, GX_CULL_NONE);
    EXPECT_EQ(RenderState::GetPendingCount(), 0);
    // Ending the scope brings back the start-up value at the next flush.
    RenderState::EndRenderMode();
    RenderState::Flush();
    EXPECT_EQ(GX::State().cullMode, GX_CULL_FRONT);
    EXPECT_EQ(RenderState::GetValue(Graphics::RS_CULL), uint32_t(GX_CULL_FRONT));
    EXPECT_EQ(RenderState::GetPriority(Graphics::RS_CULL), 0);
}

TEST_F(RenderStateTest, NestedScopesRestoreInTurn)
{
    RenderState::BeginRenderMode();
    RenderState::SetStateInt(Graphics::RS_ZCMP, 1, GX_LESS);
    RenderState::Flush();
    RenderState::BeginRenderMode();
    RenderState::SetStateInt(Graphics::RS_ZCMP, 2, GX_GREATER);
    RenderState::Flush();
    EXPECT_EQ(GX::State().zFunc, GX_GREATER);
    RenderState::EndRenderMode();
    RenderState::Flush();
    EXPECT_EQ(GX::State().zFunc, GX_LESS);
    RenderState::EndRenderMode();
    RenderState::Flush();
    EXPECT_EQ(GX::State().zFunc, GX_LEQUAL);
}

TEST_F(RenderStateTest, AnUnsupportedStateDoesNothing)
{
    const GX::Pipe before = GX::State();
    RenderState::BeginRenderMode();
    RenderState::SetStateInt(Graphics::RS_STENCIL, 100, 1);
    RenderState::SetStateImmediate(Graphics::RS_FOGENABLE, 1);
    EXPECT_EQ(RenderState::GetPendingCount(), 0);
    RenderState::Flush();
    RenderState::EndRenderMode();
    EXPECT_EQ(RenderState::GetPendingCount(), 0);
    EXPECT_EQ(RenderState::GetValue(Graphics::RS_STENCIL), 0u);
    EXPECT_EQ(std::memcmp(&before, &GX::State(), sizeof before), 0);
}

TEST_F(RenderStateTest, TheOldCullComesBackAtTheFlushAndOnlyWhenItChanged)
{
    // The scope sets the value already in force: ending it changes nothing on
    // the hardware, which keeps what other code has put there meanwhile.
    RenderState::BeginRenderMode();
    RenderState::SetCull(1, GX_CULL_FRONT);
    RenderState::Flush();
    GXSetCullMode(GX_CULL_ALL);
    RenderState::EndRenderMode();
    RenderState::Flush();
    EXPECT_EQ(GX::State().cullMode, GX_CULL_ALL) << "an unchanged value is not sent again";

    // A real change: pending after the scope ends, sent at the flush.
    GXSetCullMode(GX_CULL_FRONT);
    RenderState::BeginRenderMode();
    RenderState::SetCull(1, GX_CULL_NONE);
    RenderState::Flush();
    RenderState::EndRenderMode();
    EXPECT_EQ(GX::State().cullMode, GX_CULL_NONE) << "nothing is sent before the flush";
    EXPECT_EQ(RenderState::GetPendingCount(), 1);
    RenderState::Flush();
    EXPECT_EQ(GX::State().cullMode, GX_CULL_FRONT);
}

TEST_F(RenderStateTest, TheTransparentMacroKeepsOrTurnsOffDepthWrites)
{
    for (const bool keep : {true, false})
    {
        RenderState::Startup();
        RenderState::SetMacro_AlphaBlendTransparent(keep);
        const GX::Pipe& gx = GX::State();
        EXPECT_EQ(gx.zUpdate, keep) << "keep " << keep;
        EXPECT_EQ(gx.blendSrc, GX_BL_SRCALPHA);
        EXPECT_EQ(gx.blendDst, GX_BL_INVSRCALPHA);
        EXPECT_FALSE(gx.zBeforeTex) << "the alpha test is on: depth after texturing";
        // The macro changed the defaults: an invalidation returns to them.
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
        RenderState::InvalidateCache(false);
        EXPECT_EQ(GX::State().blendSrc, GX_BL_SRCALPHA);
        EXPECT_EQ(GX::State().blendMode, GX_BM_BLEND);
    }
    RenderState::SetMacro_AlphaBlendDefault();
    EXPECT_TRUE(GX::State().zUpdate);
    EXPECT_EQ(GX::State().blendSrc, GX_BL_ONE);
    EXPECT_TRUE(GX::State().zBeforeTex);
}

TEST_F(RenderStateTest, TheWriteMaskFollowsTheSeparateAlphaStates)
{
    const struct
    {
        uint32_t colorWrite, sepAlpha, srcAlpha, dstAlpha;
        bool colorUpdate, alphaUpdate, constantAlpha;
    } cases[] = {
        {1, 1, 0, 1, true, false, false},  // colour without alpha: alpha untouched
        {1, 1, 0, 0, true, false, false},
        {15, 1, 0, 1, true, false, false}, // (zero, one): the destination's alpha kept
        {15, 1, 0, 0, true, true, true},   // (zero, zero): alpha written as 0
        {15, 1, 1, 0, true, true, false},  // normal alpha
        {15, 0, 0, 1, true, true, false},  // no separate alpha
        {8, 0, 1, 0, false, true, false},
        {0, 1, 1, 0, false, false, false},
    };
    for (const auto& c : cases)
    {
        RenderState::SetStateImmediate(Graphics::RS_SEPALPHABLEND, c.sepAlpha);
        RenderState::SetStateImmediate(Graphics::RS_SRCBLENDALPHA, c.srcAlpha);
        RenderState::SetStateImmediate(Graphics::RS_DSTBLENDALPHA, c.dstAlpha);
        RenderState::SetStateImmediate(Graphics::RS_COLORWRITE0, c.colorWrite);
        const GX::Pipe& gx = GX::State();
        const std::string what = "colour write " + std::to_string(c.colorWrite) + " separate " +
                                 std::to_string(c.sepAlpha) + " (" + std::to_string(c.srcAlpha) + ", " +
                                 std::to_string(c.dstAlpha) + ")";
        EXPECT_EQ(gx.colorUpdate, c.colorUpdate) << what;
        EXPECT_EQ(gx.alphaUpdate, c.alphaUpdate) << what;
        EXPECT_EQ(gx.dstAlphaEnable, c.constantAlpha) << what;
        if (c.constantAlpha)
        {
            EXPECT_EQ(gx.dstAlpha, 0) << what;
        }
    }
}

TEST_F(RenderStateTest, PointAndLineSizesAreSentInSixthsOfAPixel)
{
    const struct
    {
        float size, pixels;
    } cases[] = {{1.0f, 1.0f}, {2.5f, 2.5f}, {100.0f, 255.0f / 6.0f}};
    for (const auto& c : cases)
    {
        RenderState::SetStateImmediate(Graphics::RS_POINTSIZE, Bits(c.size));
        RenderState::SetStateImmediate(Graphics::RS_LINEWIDTH, Bits(c.size));
        EXPECT_FLOAT_EQ(GX::State().pointSize, c.pixels) << c.size;
        EXPECT_FLOAT_EQ(GX::State().lineWidth, c.pixels) << c.size;
    }
}

TEST_F(RenderStateTest, ScopesBeyondTheRestoreStackAreRefusedAndTheRestStillRestore)
{
    RenderState::BeginRenderMode();
    RenderState::SetStateInt(Graphics::RS_ZCMP, 1, GX_LESS);
    RenderState::Flush();
    // Scopes of two saved entries each until the stack is full, and beyond.
    const int scopes = RenderState::kStackCapacity;
    for (int i = 0; i < scopes; ++i)
    {
        RenderState::BeginRenderMode();
        RenderState::SetStateInt(Graphics::RS_ZCMP, 2, GX_GREATER);
    }
    RenderState::Flush();
    EXPECT_LE(RenderState::stateStackSize, RenderState::kStackCapacity);
    for (int i = 0; i < scopes; ++i)
        RenderState::EndRenderMode();
    RenderState::Flush();
    EXPECT_EQ(GX::State().zFunc, GX_LESS) << "the outer scope's value is back";
    RenderState::EndRenderMode();
    RenderState::Flush();
    EXPECT_EQ(GX::State().zFunc, GX_LEQUAL);
    EXPECT_EQ(RenderState::stateStackSize, 0);
}

// The Flash player's hardware reset: the pixel state and the combiner set-up
// back to defaults, or, keeping the combiners, only the coordinate generators,
// channels, fog and the first eight stages' bindings.
TEST_F(RenderStateTest, TheDefaultStatesKeepTheCombinersWhenAsked)
{
    for (const bool keepTev : {false, true})
    {
        GXSetNumTevStages(3);
        GXSetCullMode(GX_CULL_NONE);
        GXSetZMode(false, GX_ALWAYS, false);
        GXSetDither(false);
        GXSetFog(GX_FOG_PERSP_LIN, 1, 2, 1, 100, GXColor{1, 2, 3, 4});
        GXSetNumChans(2);
        RenderState::WiiSetDefaultStates(keepTev);
        const GX::Pipe& gx = GX::State();
        const char* how = keepTev ? "kept" : "reset";
        EXPECT_EQ(gx.config.numTevStages, keepTev ? 3 : 1) << how;
        EXPECT_EQ(gx.cullMode, keepTev ? GX_CULL_NONE : GX_CULL_BACK) << how;
        EXPECT_EQ(gx.zUpdate, !keepTev) << how;
        EXPECT_EQ(gx.dither, !keepTev) << how;
        EXPECT_EQ(gx.config.numChans, keepTev ? 2 : 0) << how;
        EXPECT_EQ(gx.config.fogType, GX_FOG_NONE) << how << ": fog is always off";
    }
}

} // namespace
