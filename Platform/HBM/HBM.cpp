// The host's home-button menu: a title band, three buttons and the remotes'
// pointers, on a plain backdrop; texts in the ROM font, each drawn from a
// texture of its own made once when the menu opens.
#include "Platform/HBM/HBM.h"

#include "Platform/GX/GX.h"
#include "Platform/OS/OS.h"
#include "Platform/OS/OSFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Frames the black-out takes to fade the menu out.
constexpr int kHbmBlackOutFrames = 30;
// A text texture: one font cell high, at most this many texels wide.
constexpr int kHbmTextHeight = 24;
// The limit is a multiple of 8, so rounding a capped width up to whole blocks leaves it at 512.
// The largest text texture takes 512 * 24 / 2 = 6144 bytes of work memory.
constexpr int kHbmTextMaxWidth = 512;
// The title band's height at the top of the screen, menu units.
constexpr int kHbmTitleBand = 64;

// A text drawn from a 4-bit intensity texture.
struct HbmText
{
    // Set up only when textureWidth is not 0, which HbmDrawText checks before it loads it.
    GXTexObj texture;
    int textWidth = 0;    // the text's advance, texels
    int textureWidth = 0; // 0: no texture (no work memory left)
};

struct HbmPointer
{
    bool shown = false;
    float x = 0.0f, y = 0.0f; // menu units
};

struct HbmState
{
    // A copy of the caller's pointers, not of what they point to: mem has to stay valid until
    // HBMDelete, as the text textures lie in it.
    HBMDataInfo info;
    HBM::Layout layout;
    bool adjust = false;
    int focus = HBM::LAYOUT_CLOSE;
    int hovered = -1;
    // Once set, HBMCalc returns it on each further call without reading input, until HBMInit or
    // HBMCreate clears it.
    HBMSelectBtnNum selected = HBM_SELECT_NULL;
    int blackOut = -1; // frames since the black-out began, -1 without one
    // Bytes of info.mem handed out so far. Single blocks are never given back; HBMCreate and
    // HBMDelete start again from 0.
    uint32_t memUsed = 0;
    HbmText title;
    HbmText labels[HBM::LAYOUT_BUTTONS];
    HbmPointer pointers[WPAD_MAX_PORTS];
    // The Classic Controller buttons held in the previous HBMCalc, by port, from which the new
    // presses are worked out.
    uint32_t classicHeld[WPAD_MAX_PORTS] = {};
};

HbmState s_hbm;

// Work memory for a text texture, 32-byte aligned; null when it is used up.
void* HbmWorkMemory(uint32_t size)
{
    // Rounds the offset up to the next multiple of 32, so 1000 becomes 1024. The address is
    // aligned only if mem itself is.
    const uint32_t start = (s_hbm.memUsed + 31) & ~31u;
    if (!s_hbm.info.mem || start + size > s_hbm.info.memSize)
        return nullptr;
    s_hbm.memUsed = start + size;
    return static_cast<uint8_t*>(s_hbm.info.mem) + start;
}

// Goes over the string twice: first to add up the advances, which give the texture's size, then to
// draw the glyphs into it. Without work memory textureWidth stays 0 and the text is skipped when
// drawing.
void MakeHbmText(HbmText& text, const std::string& string)
{
    text = HbmText{};
    for (const char* s = string.c_str(); *s;)
    {
        int32_t width = 0;
        // The font call returns where the next character starts, so the loop steps by characters
        // whatever their length in bytes.
        s = OSGetFontWidth(s, &width);
        text.textWidth += width;
    }
    text.textWidth = std::min(text.textWidth, kHbmTextMaxWidth);
    // GX_TF_I4 stores blocks of 8 x 8 texels, so the width goes up to a multiple of 8: a 101 texel
    // text gets a 104 texel texture. An empty text still gets one block's width.
    const int textureWidth = std::max(8, (text.textWidth + 7) & ~7);
    // Two texels share a byte: 104 * 24 / 2 = 1248 bytes.
    const uint32_t bytes = uint32_t(textureWidth) * kHbmTextHeight / 2;
    void* texels = HbmWorkMemory(bytes);
    if (!texels)
    {
        OSReport("HBM: no work memory left for the text \"%s\"; it is not drawn\n", string.c_str());
        return;
    }
    // Texels that no glyph covers have to be 0, which the text mode draws as fully transparent.
    std::memset(texels, 0, bytes);
    int pos = 0;
    for (const char* s = string.c_str(); *s && pos < textureWidth;)
    {
        int32_t width = 0;
        s = OSGetFontTexel(s, texels, pos, textureWidth, &width);
        pos += width;
    }
    GXInitTexObj(&text.texture, texels, uint16_t(textureWidth), kHbmTextHeight, GX_TF_I4, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&text.texture, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, false, false, GX_ANISO_1);
    text.textureWidth = textureWidth;
}

// Only the centre is spread by the adjustment, the button's width is not: x = 150 becomes about
// 205 with adjustX 1.3684211, and stays 150 while the flag is off. Hit test and drawing both use
// this, so they agree.
float HbmButtonX(int button)
{
    return float(s_hbm.layout.buttons[button].x) * (s_hbm.adjust ? s_hbm.info.adjustX : 1.0f);
}

// The edges count as inside. The default close button, centred on (0, -150) and 240 x 56 in size,
// takes x from -120 to 120 and y from -178 to -122.
bool HbmInside(int button, float x, float y)
{
    const HBM::LayoutBox& box = s_hbm.layout.buttons[button];
    return std::abs(x - HbmButtonX(button)) <= box.w * 0.5f && std::abs(y - float(box.y)) <= box.h * 0.5f;
}

// --- Drawing ---------------------------------------------------------------------

// Shapes: colour from the vertex, no texture.
void HbmShapeMode()
{
    // Sets only what differs from HbmTextMode; channel, blending and depth state come from
    // HBMDraw. HbmRect and HbmDrawPointer send position and colour alone, so this mode has to be
    // active when they run.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
}

// Texts: the texture's intensity times the vertex colour.
void HbmTextMode()
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // Modulating covers alpha too, and an intensity texture gives its intensity as alpha, so the
    // blending lets the background show around the glyphs.
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
}

void HbmRect(float x0, float y0, float x1, float y1, GXColor c)
{
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& p : corners)
    {
        GXPosition2f32(p[0], p[1]);
        GXColor4u8(c.r, c.g, c.b, c.a);
    }
    GXEnd();
}

// A text centred on (x, y); the shape mode is back afterwards.
void HbmDrawText(const HbmText& text, float x, float y, GXColor c)
{
    if (!text.textureWidth)
        return;
    HbmTextMode();
    GXLoadTexObj(&text.texture, GX_TEXMAP0);
    // Rounding down to whole units keeps texels from being smeared over two pixels: a 101 wide
    // text centred on 0 starts at -51. As y points up, top is the larger y and gets texture row 0.
    const float left = std::floor(x - text.textWidth * 0.5f), top = std::floor(y + kHbmTextHeight * 0.5f);
    // Leaves out the padding at the right of the texture: 101 of 104 texels give s = 0.971.
    const float s = float(text.textWidth) / float(text.textureWidth);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float corners[4][4] = {{left, top, 0, 0},
                                 {left + text.textWidth, top, s, 0},
                                 {left + text.textWidth, top - kHbmTextHeight, s, 1},
                                 {left, top - kHbmTextHeight, 0, 1}};
    for (const auto& p : corners)
    {
        GXPosition2f32(p[0], p[1]);
        GXColor4u8(c.r, c.g, c.b, c.a);
        GXTexCoord2f32(p[2], p[3]);
    }
    GXEnd();
    HbmShapeMode();
}

// An arrow with its tip at (x, y), pointing up and to the left.
void HbmDrawPointer(float x, float y)
{
    const float outline[3][2] = {{x - 3, y + 4}, {x - 3, y - 34}, {x + 25, y - 24}};
    const float arrow[3][2] = {{x, y}, {x, y - 28}, {x + 20, y - 21}};
    // The black outline goes first and the smaller white arrow over it, which leaves a dark border
    // that shows on light and dark ground.
    for (const auto* shape : {outline, arrow})
    {
        const GXColor c = shape == outline ? GXColor{0, 0, 0, 255} : GXColor{255, 255, 255, 255};
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
        for (int i = 0; i < 3; ++i)
        {
            GXPosition2f32(shape[i][0], shape[i][1]);
            GXColor4u8(c.r, c.g, c.b, c.a);
        }
        GXEnd();
    }
}

} // namespace

// Resets the whole state, the adjustment flag included, so HBMSetAdjustFlag has to come after it.
// The layout is settled before the textures are made, since they are drawn from its title and
// labels.
void HBMCreate(const HBMDataInfo* info)
{
    s_hbm = HbmState{};
    s_hbm.info = *info;
    s_hbm.layout = HBM::DefaultLayout();
    if (info->layoutBuf)
    {
        std::string error;
        if (!HBM::ParseLayout(info->layoutBuf, info->layoutSize, &s_hbm.layout, &error))
        {
            OSReport("HBM: the layout of language %d is not used: %s\n", info->region, error.c_str());
            s_hbm.layout = HBM::DefaultLayout();
        }
    }
    MakeHbmText(s_hbm.title, s_hbm.layout.title);
    for (int b = 0; b < HBM::LAYOUT_BUTTONS; ++b)
        MakeHbmText(s_hbm.labels[b], s_hbm.layout.buttons[b].label);
}

// Leaves layout, textures and adjustment flag alone, so the same menu can be started over without
// another HBMCreate.
void HBMInit()
{
    s_hbm.focus = HBM::LAYOUT_CLOSE;
    s_hbm.hovered = -1;
    s_hbm.selected = HBM_SELECT_NULL;
    s_hbm.blackOut = -1;
    for (HbmPointer& pointer : s_hbm.pointers)
        pointer = HbmPointer{};
}

void HBMSetAdjustFlag(bool on)
{
    s_hbm.adjust = on;
}

// A choice already made comes first, then a running black-out, and only then input. Ports are read
// in order and the first one with a choice wins the frame.
HBMSelectBtnNum HBMCalc(const HBMControllerData* controllers)
{
    if (s_hbm.selected != HBM_SELECT_NULL)
        return s_hbm.selected;
    if (s_hbm.blackOut >= 0)
    {
        // The count starts at 0, so the 30th call after HBMStartBlackOut reports the close. Input
        // is ignored until then.
        if (++s_hbm.blackOut >= kHbmBlackOutFrames)
            s_hbm.selected = HBM_SELECT_HOMEBTN;
        return s_hbm.selected;
    }
    s_hbm.hovered = -1;
    int chosen = -1;
    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
    {
        const HBMKPadData& pad = controllers->wiiCon[port];
        HbmPointer& pointer = s_hbm.pointers[port];
        if (!pad.kpad)
        {
            pointer.shown = false;
            // Forgets the held buttons, so one that is down when the remote comes back counts as a
            // new press.
            s_hbm.classicHeld[port] = 0;
            continue;
        }
        // Pointer positions run over the whole screen: -1..1 is the
        // projection's width, the 4:3 space spread by the adjustment.
        pointer.shown = pad.pointing;
        // At posX = 1 and adjustX 1.3684211 this is 304 * 1.3684211 = 416, the same half width
        // that HBMDraw fills.
        pointer.x = pad.posX * HBM::kLayoutHalfWidth * s_hbm.info.adjustX;
        pointer.y = -pad.posY * HBM::kLayoutHalfHeight;
        if (pointer.shown)
            for (int b = 0; b < HBM::LAYOUT_BUTTONS; ++b)
                if (HbmInside(b, pointer.x, pointer.y))
                    s_hbm.hovered = s_hbm.focus = b;

        const uint32_t remote = pad.kpad->trigger;
        const bool classic = pad.use_devtype == WPAD_ATTACH_CLASSIC || pad.use_devtype == WPAD_ATTACH_MOTIONPLUS_CLASSIC;
        const uint32_t classicHeld = classic ? pad.kpad->classic.hold : 0;
        // Keeps the buttons that are down now and were not before: held 3 after 1 gives 2. Without
        // this a held button would act again in each frame.
        const uint32_t classicDown = classicHeld & ~s_hbm.classicHeld[port];
        s_hbm.classicHeld[port] = classicHeld;
        // The d-pad moves the focus to the button that lies that way.
        const struct
        {
            uint32_t button;
            int dx, dy;
        } ways[] = {{REMOTE_LEFT, -1, 0}, {REMOTE_RIGHT, 1, 0}, {REMOTE_UP, 0, 1}, {REMOTE_DOWN, 0, -1}};
        // Runs after the pointer test, so the d-pad starts from the button pointed at. A pointer
        // that stays on a button takes the focus back in the next frame.
        for (const auto& way : ways)
            if (remote & way.button)
                s_hbm.focus = HBM::FocusToward(s_hbm.layout, s_hbm.focus, way.dx, way.dy);
        // Tested before A, so closing wins when one remote presses both in the same frame.
        if (chosen < 0 && ((remote & (REMOTE_HOME | REMOTE_B)) || (classicDown & (CLASSIC_HOME | CLASSIC_B))))
            chosen = HBM::LAYOUT_CLOSE;
        if (chosen < 0 && ((remote & REMOTE_A) || (classicDown & CLASSIC_A)))
            chosen = s_hbm.focus;
    }
    if (chosen >= 0)
        s_hbm.selected = static_cast<HBMSelectBtnNum>(chosen);
    return s_hbm.selected;
}

// Sets up the state it draws with, apart from the projection. Nothing tests depth, so the order of
// drawing decides what covers what: backdrop, title, buttons, pointers, and the black-out over
// them all.
void HBMDraw()
{
    const float halfW = HBM::kLayoutHalfWidth * s_hbm.info.adjustX, halfH = HBM::kLayoutHalfHeight;
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTevStages(1);
    GXSetNumIndStages(0);
    GXSetTevDirect(GX_TEVSTAGE0);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetZMode(false, GX_ALWAYS, false);
    // Allows HbmRect and the pointer's triangles to list their corners in either direction.
    GXSetCullMode(GX_CULL_NONE);
    HbmShapeMode();

    const GXColor white{255, 255, 255, 255};
    HbmRect(-halfW, -halfH, halfW, halfH, GXColor{16, 24, 40, 255});
    HbmRect(-halfW, halfH - kHbmTitleBand, halfW, halfH, GXColor{40, 56, 88, 255});
    HbmDrawText(s_hbm.title, 0.0f, halfH - kHbmTitleBand * 0.5f, white);
    for (int b = 0; b < HBM::LAYOUT_BUTTONS; ++b)
    {
        const HBM::LayoutBox& box = s_hbm.layout.buttons[b];
        const float x = HbmButtonX(b), y = float(box.y), w = box.w * 0.5f, h = box.h * 0.5f;
        if (b == s_hbm.focus)
            HbmRect(x - w - 4, y - h - 4, x + w + 4, y + h + 4, white);
        HbmRect(x - w, y - h, x + w, y + h, b == s_hbm.focus ? GXColor{72, 120, 200, 255} : GXColor{56, 72, 104, 255});
        HbmDrawText(s_hbm.labels[b], x, y, white);
    }
    for (const HbmPointer& pointer : s_hbm.pointers)
        if (pointer.shown)
            HbmDrawPointer(pointer.x, pointer.y);
    // The black's alpha grows with the frames: 15 of 30 give 255 * 15 / 30 = 127, and 30 give 255.
    if (s_hbm.blackOut >= 0)
        HbmRect(-halfW, -halfH, halfW, halfH,
                GXColor{0, 0, 0, uint8_t(std::min(255, 255 * s_hbm.blackOut / kHbmBlackOutFrames))});
}

HBMSelectBtnNum HBMGetSelectBtnNum()
{
    return s_hbm.selected;
}

bool HBMIsReassignedControllers()
{
    // The host's controllers are never paired anew from the menu.
    return false;
}

// A second call during the fade does not start it over.
void HBMStartBlackOut()
{
    if (s_hbm.blackOut < 0)
        s_hbm.blackOut = 0;
}

// Drops the textures along with the memory they lie in; HBMDraw would then draw no texts. The
// layout is kept, so HBMGetLayout still answers.
void HBMDelete()
{
    s_hbm.info = HBMDataInfo{};
    s_hbm.memUsed = 0;
    s_hbm.title = HbmText{};
    for (HbmText& label : s_hbm.labels)
        label = HbmText{};
}

const HBM::Layout& HBMGetLayout()
{
    return s_hbm.layout;
}

void HBMCreateSound(void*, void*, uint32_t) {}
void HBMUpdateSound() {}
void HBMDeleteSound() {}
