// Graphics::RenderState: the one way the renderer changes the graphics
// processor's depth, blend, alpha-test, colour-write, cull, scissor, point, line
// and depth-bias state. Render modes push prioritised changes (deltas) inside a
// scope; a flush sends only the values that really change; ending the scope
// brings back what was there at the next flush. Main thread only.
#pragma once

#include <cstdint>

namespace Graphics {

// The render states, named as on other graphics interfaces; render-mode assets
// store these numbers. Only 18 of them are supported on this console: the
// others are ignored.
enum RenderStateID : uint16_t
{
    RS_ZENABLE,
    RS_ZWRITE,
    RS_ZCMP,
    RS_ALPHATEST,
    RS_ALPHAREF,
    RS_ALPHACMP,
    RS_ALPHABLEND,
    RS_SRCBLEND,
    RS_DSTBLEND,
    RS_BLENDOP,
    RS_SEPALPHABLEND,
    RS_SRCBLENDALPHA,
    RS_DSTBLENDALPHA,
    RS_BLENDOPALPHA,
    RS_BLENDFACTOR,
    RS_COLORWRITE0,
    RS_COLORWRITE1,
    RS_COLORWRITE2,
    RS_COLORWRITE3,
    RS_CULL,
    RS_FILLMODE,
    RS_SHADEMODE,
    RS_DITHER,
    RS_SCISSOR,
    RS_DEPTHBIAS,
    RS_SLOPESCALEDEPTHBIAS,
    RS_POINTSIZE,
    RS_POINTSIZEMIN,
    RS_POINTSIZEMAX,
    RS_POINTSPRITE,
    RS_POINTSCALE,
    RS_LINEWIDTH,
    RS_ANTIALIASEDLINE,
    RS_MULTISAMPLEANTIALIAS,
    RS_MULTISAMPLEMASK,
    RS_STENCIL,
    RS_STENCILFAIL,
    RS_STENCILZFAIL,
    RS_STENCILPASS,
    RS_STENCILFUNC,
    RS_STENCILREF,
    RS_STENCILMASK,
    RS_STENCILWRITEMASK,
    RS_TWOSIDEDSTENCIL,
    RS_CCWSTENCILFAIL,
    RS_CCWSTENCILZFAIL,
    RS_CCWSTENCILPASS,
    RS_CCWSTENCILFUNC,
    RS_CLIPPING,
    RS_CLIPPLANEENABLE,
    RS_FOGENABLE,
    RS_FOGCOLOR,
    RS_FOGTABLEMODE,
    RS_FOGSTART,
    RS_FOGEND,
    RS_FOGDENSITY,
    RS_RANGEFOGENABLE,
    RS_LIGHTING,
    RS_AMBIENT,
    RS_SPECULARENABLE,
    RS_LOCALVIEWER,
    RS_NORMALIZENORMALS,
    RS_COLORVERTEX,
    RS_DIFFUSEMATERIALSOURCE,
    RS_SPECULARMATERIALSOURCE,
    RS_AMBIENTMATERIALSOURCE,
    RS_EMISSIVEMATERIALSOURCE,
    RS_VERTEXBLEND,
    RS_INDEXEDVERTEXBLENDENABLE,
    RS_TWEENFACTOR,
    RS_TEXTUREFACTOR,
    RS_WRAP0,
    RS_WRAP1,
    RS_WRAP2,
    RS_WRAP3,
    RS_WRAP4,
    RS_WRAP5,
    RS_WRAP6,
    RS_WRAP7,
    RS_SRGBWRITE,
    RS_LASTPIXEL,
    RS_ALPHATOCOVERAGE,
    RS_HIGHPRECISIONBLEND,
    RS_HALFPIXELOFFSET,
    RS_PRIMITIVERESETENABLE,
    RS_PRIMITIVERESETINDEX,
    RS_VIEWPORTENABLE,
    RS_HISTENCILENABLE,
    RS_HISTENCILWRITEENABLE,
    RS_HISTENCILFUNC,
    RS_HISTENCILREF,
    RS_PRESENTIMMEDIATETHRESHOLD,
    RS_MAX, // 92
};

// Blend factors of RS_SRCBLEND and RS_DSTBLEND.
enum RenderStateBlend : uint32_t
{
    RSV_BLEND_ZERO,
    RSV_BLEND_ONE,
    RSV_BLEND_SRCCOLOR,
    RSV_BLEND_INVSRCCOLOR,
    RSV_BLEND_SRCALPHA,
    RSV_BLEND_INVSRCALPHA,
    RSV_BLEND_DESTCOLOR,
    RSV_BLEND_INVDESTCOLOR,
    RSV_BLEND_DESTALPHA,
    RSV_BLEND_INVDESTALPHA,
    // Constant factors: the console has none; they act as zero.
    RSV_BLEND_BLENDFACTOR,
    RSV_BLEND_INVBLENDFACTOR,
    RSV_BLEND_CONSTANTCOLOR,
    RSV_BLEND_INVCONSTANTCOLOR,
    RSV_BLEND_CONSTANTALPHA,
};

class RenderState
{
public:
    // One change: the state, the priority it is made with, and its value (an
    // integer, or a float's bits for the float states). Render-mode assets store
    // the same layout.
    struct StateDelta
    {
        uint16_t id;
        uint16_t priority;
        uint32_t value;
    };

    struct RenderStateIDIntPair
    {
        RenderStateID id;
        uint32_t value;
    };

    // Per state: -2 unsupported, -1 no pending delta, else its delta's place;
    // the priority and value in force.
    struct StateNode
    {
        int16_t index;
        uint16_t priority;
        uint32_t value;
    };

    static constexpr int kStackCapacity = 372;
    static constexpr uint16_t kScopeMarker = 0xFFFF;

    // Every state unsupported, then the 18 supported ones set and sent at their
    // start-up values (the render-state module's render start-up).
    static void Startup();

    // A change at `priority`: kept when it is at least the priority in force
    // (or of the pending delta, which keeps the priority it was made with); the
    // replaced value is saved for the end of the render-mode scope.
    static void SetStateInt(RenderStateID id, uint16_t priority, uint32_t value);
    static void SetAlphaBlend(uint16_t priority, uint32_t value) { SetStateInt(RS_ALPHABLEND, priority, value); }
    static void SetAlphaTest(uint16_t priority, uint32_t value) { SetStateInt(RS_ALPHATEST, priority, value); }
    static void SetColorWrite0(uint16_t priority, uint32_t value) { SetStateInt(RS_COLORWRITE0, priority, value); }
    static void SetCull(uint16_t priority, uint32_t value) { SetStateInt(RS_CULL, priority, value); }

    static void BeginRenderMode();
    // The values saved since the matching BeginRenderMode become pending again.
    static void EndRenderMode();
    // Sends the pending changes whose value differs from the one in force.
    static void Flush();
    // Each supported pair that differs from its default (every one with force)
    // becomes value and default at priority 0 and is sent.
    static void SetDefaults(const RenderStateIDIntPair* pairs, int count, bool force);
    static void SetStateImmediate(RenderStateID id, uint32_t value);
    // After foreign code has changed the hardware: every supported state sent at
    // its default, nothing pending, no scopes. The flag is the callers' and
    // changes nothing here.
    static void InvalidateCache(bool full);

    // The transparent checkpoint's blending (depth writes off unless kept) and
    // the default blending; both change the defaults.
    static void SetMacro_AlphaBlendTransparent(bool keepDepthWrite);
    static void SetMacro_AlphaBlendDefault();

    // A full hardware reset for the Flash player's back end; keepTev leaves the
    // combiner stages, colour channels and pixel state as they are.
    static void WiiSetDefaultStates(bool keepTev);

    static bool IsSupported(RenderStateID id) { return stateNodes[id].index != -2; }
    static uint32_t GetValue(RenderStateID id) { return stateNodes[id].value; }
    static uint16_t GetPriority(RenderStateID id) { return stateNodes[id].priority; }
    static uint32_t GetDefault(RenderStateID id) { return stateDefaults[id]; }
    static int GetPendingCount() { return stateDeltaSize; }

    static StateNode stateNodes[RS_MAX];
    static uint32_t stateDefaults[RS_MAX];
    static StateDelta stateDeltas[RS_MAX];
    static int stateDeltaSize;
    static StateDelta stateStack[kStackCapacity];
    static int stateStackSize;
    // Scopes begun while the restore stack was full: their changes are refused.
    static int overflowScopes;
    static uint32_t dirtyCompoundFlags;

private:
    // Saves a value for the end of the scope; false (after one report) when the
    // restore stack is full.
    static bool Push(const StateDelta& saved);
    static void ApplyState(RenderStateID id, uint32_t value);
    static void EndApplyState();
};

} // namespace Graphics
