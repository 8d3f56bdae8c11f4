// The render state cache and its module.
#include "Engine/Graphics/RenderState.h"

#include "Engine/System/Module.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXState.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>

namespace Graphics {

// Keeps a shadow copy of the GX render state so that changes can be nested, ranked by priority and
// sent only when they matter. SetStateInt records a pending delta and pushes what it replaces;
// EndRenderMode pops those entries back to the scope's marker. Flush moves the deltas into the
// nodes and sends the values that differ. States that share one GX call only mark a bit in
// ApplyState, and EndApplyState then sends their whole group. Startup has to run first, since it
// decides which states are managed.
RenderState::StateNode RenderState::stateNodes[RS_MAX];
uint32_t RenderState::stateDefaults[RS_MAX];
// Holds at most one delta per state, because a node's index points at its pending entry; RS_MAX
// entries are therefore enough. An index of -1 means nothing is pending, and -2 means the state is
// not managed.
RenderState::StateDelta RenderState::stateDeltas[RS_MAX];
int RenderState::stateDeltaSize = 0;
// Saved values and scope markers share this stack, in the order they were pushed.
RenderState::StateDelta RenderState::stateStack[kStackCapacity];
int RenderState::stateStackSize = 0;
// Counts open scopes that have no marker on the stack. While it is above 0, SetStateInt changes
// nothing, because its change could not be undone.
int RenderState::overflowScopes = 0;
uint32_t RenderState::dirtyCompoundFlags = 0;

namespace {

// Float states travel through the same 32-bit values as integer ones, bit for bit: 1.0f is stored
// as 0x3F800000, not as 1.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Compound groups: a change marks its group's bit and the group is sent once in
// EndApplyState.
enum CompoundBits : uint32_t
{
    // Each group is the union of the bits CompoundBit returns for its states, so the two must be
    // changed together.
    kDepthGroup = 0x1 | 0x2 | 0x4,
    kBlendGroup = 0x8 | 0x10 | 0x20,
    kAlphaTestGroup = 0x40 | 0x80 | 0x100,
    kWriteMaskGroup = 0x200 | 0x400 | 0x800 | 0x1000,
};

// A result of 0 means the state belongs to no group and ApplyState sends it by itself.
uint32_t CompoundBit(RenderStateID id)
{
    switch (id)
    {
    case RS_ZENABLE: return 0x1;
    case RS_ZCMP: return 0x2;
    case RS_ZWRITE: return 0x4;
    case RS_ALPHABLEND: return 0x8;
    case RS_SRCBLEND: return 0x10;
    case RS_DSTBLEND: return 0x20;
    case RS_ALPHATEST: return 0x40;
    case RS_ALPHACMP: return 0x80;
    case RS_ALPHAREF: return 0x100;
    case RS_COLORWRITE0: return 0x200;
    case RS_SRCBLENDALPHA: return 0x400;
    case RS_DSTBLENDALPHA: return 0x800;
    case RS_SEPALPHABLEND: return 0x1000;
    default: return 0;
    }
}

GXBlendFactor BlendFactor(uint32_t value)
{
    switch (value)
    {
    case RSV_BLEND_ONE: return GX_BL_ONE;
    case RSV_BLEND_SRCCOLOR: return GX_BL_SRCCLR;
    case RSV_BLEND_INVSRCCOLOR: return GX_BL_INVSRCCLR;
    case RSV_BLEND_SRCALPHA: return GX_BL_SRCALPHA;
    case RSV_BLEND_INVSRCALPHA: return GX_BL_INVSRCALPHA;
    case RSV_BLEND_DESTCOLOR: return GX_BL_DSTCLR;
    case RSV_BLEND_INVDESTCOLOR: return GX_BL_INVDSTCLR;
    case RSV_BLEND_DESTALPHA: return GX_BL_DSTALPHA;
    case RSV_BLEND_INVDESTALPHA: return GX_BL_INVDSTALPHA;
    default: return GX_BL_ZERO; // zero and the constant factors
    }
}

// Point and line sizes in sixths of a pixel.
uint8_t Sixths(uint32_t bits)
{
    // A size of 1.0 gives 6. A size of 50 would give 300 and is held at 255, the largest value the
    // byte can carry.
    return static_cast<uint8_t>(std::min(6.0f * BitsFloat(bits), 255.0f));
}

// Besides giving start values, this table and the float one decide which states are managed: a
// state in neither keeps index -2 and is ignored by the setters.
const RenderState::RenderStateIDIntPair kIntegerStartup[] = {
    {RS_ZENABLE, 1},        {RS_ZWRITE, 1},        {RS_ALPHATEST, 0},     {RS_SRCBLEND, RSV_BLEND_ONE},
    {RS_DSTBLEND, RSV_BLEND_ZERO}, {RS_CULL, 1},   {RS_ZCMP, 3},          {RS_ALPHAREF, 1},
    {RS_ALPHACMP, 6},       {RS_ALPHABLEND, 1},    {RS_COLORWRITE0, 15},  {RS_SCISSOR, 0},
    {RS_SRCBLENDALPHA, 1},  {RS_DSTBLENDALPHA, 0}, {RS_SEPALPHABLEND, 1},
};
const RenderState::RenderStateIDIntPair kFloatStartup[] = {
    {RS_DEPTHBIAS, FloatBits(0.0f)},
    {RS_POINTSIZE, FloatBits(1.0f)},
    {RS_LINEWIDTH, FloatBits(1.0f)},
};

class RenderStateModule : public System::Module
{
public:
    RenderStateModule() { events.stage[0] = EB_RENDER_STARTUP; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        // The start values are sent to GX as soon as Startup runs, so this module is ordered after
        // the scene graph's render start-up.
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "Graphics::SceneGraphModule", EB_RENDER_STARTUP},
        };
        return Relations(kRelations, count);
    }

    void RenderStartup(int) override { RenderState::Startup(); }
};

RenderStateModule s_renderStateModule;
System::ModuleRegistrator s_renderStateRegistrator(&s_renderStateModule, "Graphics::RenderStateModule");

} // namespace

// The nodes must be marked -1 before SetDefaults runs, because it skips those at -2. The defaults
// are forced since they have just been zeroed: a start value of 0, such as that of RS_ALPHATEST,
// would otherwise look unchanged and not be sent.
void RenderState::Startup()
{
    for (int i = 0; i < RS_MAX; ++i)
    {
        stateNodes[i] = {-2, 0, 0};
        stateDefaults[i] = 0;
    }
    for (const RenderStateIDIntPair& pair : kIntegerStartup)
        stateNodes[pair.id].index = -1;
    for (const RenderStateIDIntPair& pair : kFloatStartup)
        stateNodes[pair.id].index = -1;
    stateDeltaSize = 0;
    stateStackSize = 0;
    overflowScopes = 0;
    dirtyCompoundFlags = 0;
    SetDefaults(kIntegerStartup, int(std::size(kIntegerStartup)), true);
    SetDefaults(kFloatStartup, int(std::size(kFloatStartup)), true);
}

// Returns false with the stack untouched when it is full; the report is made only the first time.
bool RenderState::Push(const StateDelta& saved)
{
    if (stateStackSize >= kStackCapacity)
    {
        static bool reported = false;
        if (!reported)
        {
            reported = true;
            OSReport("Graphics: render-mode scopes hold more than %d saved states; further changes are refused\n",
                     kStackCapacity);
        }
        return false;
    }
    stateStack[stateStackSize++] = saved;
    return true;
}

// A change needs at least the priority in force. From value 1 at priority 0, setting 0 at priority
// 2 saves (0, 1) and makes a delta; a later call at priority 1 is refused, while one at 2 or more
// replaces the value.
void RenderState::SetStateInt(RenderStateID id, uint16_t priority, uint32_t value)
{
    StateNode& node = stateNodes[id];
    if (node.index == -2 || overflowScopes > 0)
        return;
    if (node.index == -1)
    {
        // The priority is tested before Push, so a refused change takes no stack entry. If Push
        // fails, the change is dropped as well, since it could not be restored.
        if (priority < node.priority || !Push({id, node.priority, node.value}))
            return;
        node.index = static_cast<int16_t>(stateDeltaSize);
        stateDeltas[stateDeltaSize++] = {id, priority, value};
        return;
    }
    StateDelta& delta = stateDeltas[node.index];
    if (priority < delta.priority || !Push({id, delta.priority, delta.value}))
        return;
    delta.value = value; // the delta keeps the priority it was made with
}

void RenderState::BeginRenderMode()
{
    // Once one scope has overflowed, deeper ones are counted too, so that each EndRenderMode still
    // pairs with its own BeginRenderMode.
    if (overflowScopes > 0 || !Push({kScopeMarker, 0, 0}))
        ++overflowScopes;
}

void RenderState::EndRenderMode()
{
    if (overflowScopes > 0)
    {
        --overflowScopes;
        return;
    }
    // Entries come off newest first, so the oldest saved value wins: after 1 was changed to 2 and
    // then 3, the pops restore 2 and finally 1.
    while (stateStackSize > 0)
    {
        const StateDelta saved = stateStack[--stateStackSize];
        if (saved.id == kScopeMarker)
            break;
        StateNode& node = stateNodes[saved.id];
        if (node.index >= 0)
        {
            // The change is still pending, so restoring it in place lets Flush find the node's own
            // value again and send nothing.
            stateDeltas[node.index] = saved;
        }
        else
        {
            // A Flush has already sent the change, so the old value becomes a new delta and
            // reaches GX at the next Flush.
            node.index = static_cast<int16_t>(stateDeltaSize);
            stateDeltas[stateDeltaSize++] = saved;
        }
    }
}

// Leaves the stack alone, so a scope may be flushed many times before it ends. The node takes over
// the delta's priority even when the value is equal and nothing is sent.
void RenderState::Flush()
{
    if (stateDeltaSize == 0)
        return;
    for (int i = 0; i < stateDeltaSize; ++i)
    {
        const StateDelta& delta = stateDeltas[i];
        StateNode& node = stateNodes[delta.id];
        node.index = -1;
        node.priority = delta.priority;
        if (delta.value != node.value)
        {
            node.value = delta.value;
            ApplyState(static_cast<RenderStateID>(delta.id), delta.value);
        }
    }
    stateDeltaSize = 0;
    EndApplyState();
}

// Sets a state's value and its default together, at priority 0. Without `force`, a pair is
// compared with the old default, not with the current value. A pending delta is not removed and
// would override the new value at the next Flush.
void RenderState::SetDefaults(const RenderStateIDIntPair* pairs, int count, bool force)
{
    for (int i = 0; i < count; ++i)
    {
        const RenderStateIDIntPair& pair = pairs[i];
        StateNode& node = stateNodes[pair.id];
        if (node.index == -2 || (!force && pair.value == stateDefaults[pair.id]))
            continue;
        node.value = stateDefaults[pair.id] = pair.value;
        node.priority = 0;
        ApplyState(pair.id, pair.value);
    }
    EndApplyState();
}

// Goes around priorities, deltas and the stack, so the end of a scope does not undo it. The
// default stays as it was, and InvalidateCache returns to that.
void RenderState::SetStateImmediate(RenderStateID id, uint32_t value)
{
    if (stateNodes[id].index == -2)
        return;
    stateNodes[id].value = value;
    ApplyState(id, value);
    EndApplyState();
}

// Resends every managed state without comparing, for when GX may no longer match the nodes.
// Pending changes and open scopes are dropped, so an EndRenderMode that follows finds an empty
// stack and restores nothing.
void RenderState::InvalidateCache(bool)
{
    for (int i = 0; i < RS_MAX; ++i)
    {
        StateNode& node = stateNodes[i];
        if (node.index == -2)
            continue;
        node = {-1, 0, stateDefaults[i]};
        ApplyState(static_cast<RenderStateID>(i), node.value);
    }
    stateDeltaSize = 0;
    stateStackSize = 0;
    overflowScopes = 0;
    EndApplyState();
}

void RenderState::SetMacro_AlphaBlendTransparent(bool keepDepthWrite)
{
    // RS_ZWRITE must stay first: keeping depth writes works by skipping one pair and passing the
    // other seven.
    static const RenderStateIDIntPair kTransparent[] = {
        {RS_ZWRITE, 0},          {RS_SRCBLEND, RSV_BLEND_SRCALPHA}, {RS_DSTBLEND, RSV_BLEND_INVSRCALPHA},
        {RS_ALPHABLEND, 1},      {RS_ALPHATEST, 1},                 {RS_SEPALPHABLEND, 1},
        {RS_SRCBLENDALPHA, 0},   {RS_DSTBLENDALPHA, 1},
    };
    // Pending deltas are sent first; left in place, they would overwrite the macro's values at the
    // next Flush.
    Flush();
    const int skip = keepDepthWrite ? 1 : 0;
    SetDefaults(kTransparent + skip, int(std::size(kTransparent)) - skip, true);
}

// Sets the same eight states as the transparent macro, back to their start-up values.
void RenderState::SetMacro_AlphaBlendDefault()
{
    static const RenderStateIDIntPair kDefault[] = {
        {RS_ZWRITE, 1},        {RS_SRCBLEND, RSV_BLEND_ONE}, {RS_DSTBLEND, RSV_BLEND_ZERO},
        {RS_ALPHABLEND, 1},    {RS_ALPHATEST, 0},            {RS_SEPALPHABLEND, 1},
        {RS_SRCBLENDALPHA, 1}, {RS_DSTBLENDALPHA, 0},
    };
    Flush();
    SetDefaults(kDefault, int(std::size(kDefault)), true);
}

// For a grouped state this only marks the bit, so the caller must have stored the value in its
// node and must call EndApplyState afterwards.
void RenderState::ApplyState(RenderStateID id, uint32_t value)
{
    if (const uint32_t bit = CompoundBit(id))
    {
        dirtyCompoundFlags |= bit;
        return;
    }
    switch (id)
    {
    case RS_CULL:
        GXSetCullMode(static_cast<GXCullMode>(value));
        break;
    case RS_DITHER:
        GXSetDither((value & 0xFF) != 0);
        break;
    case RS_SCISSOR:
        // Off: the scissor box becomes the hardware viewport again.
        if (value == 0)
        {
            // The casts drop fractions, so a left edge of 10.7 becomes 10. A nonzero value sends
            // nothing here.
            const GX::Viewport& v = GX::State().viewport;
            GXSetScissor(static_cast<uint32_t>(v.left), static_cast<uint32_t>(v.top), static_cast<uint32_t>(v.width),
                         static_cast<uint32_t>(v.height));
        }
        break;
    case RS_POINTSIZE:
        GXSetPointSize(Sixths(value), 0);
        break;
    case RS_LINEWIDTH:
        GXSetLineWidth(Sixths(value), 0);
        break;
    case RS_DEPTHBIAS:
        GXSetZScaleOffset(1.0f, BitsFloat(value));
        break;
    default:
        break;
    }
}

// Reads from the nodes, so a group goes out complete even if one member changed: a new RS_ZWRITE
// sets bit 0x4, and GXSetZMode gets the enable and compare values again with it.
void RenderState::EndApplyState()
{
    const uint32_t dirty = dirtyCompoundFlags;
    dirtyCompoundFlags = 0;
    auto value = [](RenderStateID id) { return stateNodes[id].value; };
    if (dirty & kDepthGroup)
        GXSetZMode((value(RS_ZENABLE) & 0xFF) != 0, static_cast<GXCompare>(value(RS_ZCMP)),
                   (value(RS_ZWRITE) & 0xFF) != 0);
    if (dirty & kBlendGroup)
        GXSetBlendMode(static_cast<GXBlendMode>(value(RS_ALPHABLEND)), BlendFactor(value(RS_SRCBLEND)),
                       BlendFactor(value(RS_DSTBLEND)), GX_LO_NOOP);
    if (dirty & kAlphaTestGroup)
    {
        if (value(RS_ALPHATEST))
        {
            GXSetAlphaCompare(static_cast<GXCompare>(value(RS_ALPHACMP)), static_cast<uint8_t>(value(RS_ALPHAREF)),
                              GX_AOP_AND, GX_ALWAYS, 0);
            // With the alpha test on, depth is compared after texturing; otherwise a pixel the
            // test rejects could already have written its depth.
            GXSetZCompLoc(false);
        }
        else
        {
            GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
            GXSetZCompLoc(true);
        }
    }
    if (dirty & kWriteMaskGroup)
    {
        // Bit 1 switches all colour channels together and bit 8 switches alpha; bits 2 and 4 are
        // not read. A mask of 15 updates both, 7 only colour.
        const uint32_t mask = value(RS_COLORWRITE0);
        GXSetColorUpdate((mask & 1) != 0);
        bool alphaUpdate = false;
        bool constantAlpha = false;
        if (mask & 8)
        {
            // Separate alpha blending of (zero, one) keeps the destination's
            // alpha; of (zero, anything else) writes zero.
            if (value(RS_SEPALPHABLEND) && value(RS_SRCBLENDALPHA) == RSV_BLEND_ZERO)
            {
                alphaUpdate = value(RS_DSTBLENDALPHA) != RSV_BLEND_ONE;
                constantAlpha = alphaUpdate;
            }
            else
            {
                alphaUpdate = true;
            }
        }
        GXSetAlphaUpdate(alphaUpdate);
        GXSetDstAlpha(constantAlpha, 0);
    }
}

// Writes to GX directly and leaves the nodes as they were, so Flush goes on comparing with the old
// values; InvalidateCache brings GX back in line with the cache. With `keepTev`, the first block
// is skipped, but texture coordinates, channels and stages 0 to 7 are still reset.
void RenderState::WiiSetDefaultStates(bool keepTev)
{
    static const Mtx kIdentity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    if (!keepTev)
    {
        GXSetNumTexGens(1);
        GXClearVtxDesc();
        // Sizes are in sixths of a pixel, so 6 is one pixel, the same as the start-up value of
        // 1.0.
        GXSetLineWidth(6, 0);
        GXSetPointSize(6, 0);
        GXLoadPosMtxImm(kIdentity, GX_PNMTX0);
        GXLoadNrmMtxImm(kIdentity, GX_PNMTX0);
        GXLoadTexMtxImm(kIdentity, GX_IDENTITY, GX_MTX3x4);
        GXSetCullMode(GX_CULL_BACK);
        GXSetNumChans(0);
        for (int stage = GX_TEVSTAGE8; stage < GX_MAX_TEVSTAGE; ++stage)
            GXSetTevOrder(static_cast<GXTevStageID>(stage), GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        GXSetNumTevStages(1);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        for (int ind = GX_INDTEXSTAGE0; ind < GX_MAX_INDTEXSTAGE; ++ind)
            GXSetIndTexCoordScale(static_cast<GXIndTexStageID>(ind), GX_ITS_1, GX_ITS_1);
        GXSetBlendMode(GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
        GXSetColorUpdate(true);
        GXSetAlphaUpdate(true);
        GXSetZMode(true, GX_LEQUAL, true);
        GXSetZCompLoc(true);
        GXSetDither(true);
        GXSetDstAlpha(false, 0);
        for (int stage = GX_TEVSTAGE8; stage < GX_MAX_TEVSTAGE; ++stage)
        {
            const GXTevStageID s = static_cast<GXTevStageID>(stage);
            GXSetTevKColorSel(s, GX_TEV_KCSEL_1_4);
            GXSetTevKAlphaSel(s, GX_TEV_KASEL_1);
            GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
            GXSetTevDirect(s);
        }
    }
    for (int coord = GX_TEXCOORD0; coord < GX_MAX_TEXCOORD; ++coord)
    {
        // Each coordinate passes its own vertex input through unchanged: coordinate 3 reads
        // texture input 3 with the identity matrix.
        GXSetTexCoordGen(static_cast<GXTexCoordID>(coord), GX_TG_MTX2x4,
                         static_cast<GXTexGenSrc>(GX_TG_TEX0 + coord), GX_IDENTITY);
        GXSetTexCoordScaleManually(static_cast<GXTexCoordID>(coord), false, 0, 0);
    }
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCoPlanar(false);
    GXSetClipMode(0);
    for (GXChannelID chan : {GX_COLOR0A0, GX_COLOR1A1})
    {
        GXSetChanCtrl(chan, false, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetChanAmbColor(chan, GXColor{0, 0, 0, 255});
        GXSetChanMatColor(chan, GXColor{255, 255, 255, 255});
    }
    GXInvalidateTexAll();
    for (int stage = GX_TEVSTAGE0; stage < GX_TEVSTAGE8; ++stage)
    {
        const GXTevStageID s = static_cast<GXTevStageID>(stage);
        // Stage, coordinate and texture map share one number, and these eight stages all take the
        // first colour channel.
        GXSetTevOrder(s, static_cast<GXTexCoordID>(stage), static_cast<uint32_t>(stage), GX_COLOR0A0);
        GXSetTevKColorSel(s, GX_TEV_KCSEL_1_4);
        GXSetTevKAlphaSel(s, GX_TEV_KASEL_1);
        GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTevDirect(s);
    }
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXSetZTexture(0, GX_TF_Z8, 0);
    // Table 0 leaves the channels in place; tables 1 to 3 spread red, green or blue over all three
    // colour channels and keep alpha, so a stage can read a single channel as grey.
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetNumIndStages(0);
    GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, GXColor{0, 0, 0, 0});
    GXSetFogRangeAdj(false, 0, nullptr);
}

} // namespace Graphics
