// The ROM font's display: the console font's glyphs, one 24 x 24 texture cell
// at a time, drawn as quads in pixel coordinates and copied to the frame buffer.
#include "Engine/Graphics/RomFont.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/RenderFrame.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"

#include <cstring>

// Draws text in the console's built-in font, and plain panels, either through the renderer's
// display or through one it sets up when none exists. An error message runs Begin, then Update for
// each new text, then End; Begin enters the render loop's critical section and End leaves it. Text
// is split into words, and each character passes through a single texture cell before the next one
// overwrites it. The over-frame calls only add to the picture being drawn and never copy or swap.
// WiiCurrentBuffer is the buffer the next copy goes to, and createdDisplay decides what teardown
// releases.
OSFontHeader* RomFont::fontData = nullptr;
const GXRenderModeObj* RomFont::renderMode = nullptr;
int RomFont::fbSize = 0;
bool RomFont::createdDisplay = false;
void* RomFont::WiiFifoBuffer = nullptr;
void* RomFont::WiiFrameBuffer1 = nullptr;
void* RomFont::WiiFrameBuffer2 = nullptr;
void* RomFont::WiiCurrentBuffer = nullptr;
// One 24 x 24 cell at 4 bits per texel is 288 bytes; GX textures must start on a 32-byte boundary.
alignas(32) uint8_t RomFont::textureBuffer[288];
GXCullMode RomFont::oldCullMode = GX_CULL_BACK;
float RomFont::romFontScale = 1.0f;

namespace {

// The FIFO of a display the font makes itself, bytes.
constexpr uint32_t kRomFontFifoSize = 0x40000;
// The glyph cell, texels.
constexpr int kRomFontCell = 24;
// The error message's box, pixels.
constexpr int kErrorBoxX = 25, kErrorBoxY = 100, kErrorBoxW = 600, kErrorBoxH = 300;
// The longest word DrawTextBox draws whole: the error text buffer's size.
constexpr int kRomFontWordMax = 2048;

// A lasting copy of the chosen mode, because renderMode points at it after CreateDisplay returns.
GXRenderModeObj s_romFontMode;

// The standard video mode of the television format, as the display module
// picks it, with the standard record's sizes; EURGB60 only interlaced.
const GXRenderModeObj& RomFontStandardMode(int format, bool progressive)
{
    switch (format)
    {
    case VI_PAL:
        return GXPal528IntDf;
    case VI_MPAL:
        return progressive ? GXMpal480ProgSoft : GXMpal480IntDf;
    case VI_EURGB60:
        return GXEurgb60Hz480IntDf;
    default:
        return progressive ? GXNtsc480ProgSoft : GXNtsc480IntDf;
    }
}

// The display's retraces after a configuration: a change between interlaced
// and progressive output takes the television a while; a double-strike mode
// (television-mode bit 0) waits two.
void RomFontWaitForMode(bool scanProgressive, bool progressive, const GXRenderModeObj& mode)
{
    // The scan change takes precedence over the double-strike wait. At 60 Hz, 100 retraces hold
    // the caller for about 1.7 seconds.
    const int retraces = scanProgressive != progressive ? 100 : (mode.viTVmode & 1) ? 2 : 1;
    for (int i = 0; i < retraces; ++i)
        VIWaitForRetrace();
}

void* OtherBuffer(void* buffer)
{
    // Anything other than the first buffer, null included, yields the first.
    return buffer == RomFont::WiiFrameBuffer1 ? RomFont::WiiFrameBuffer2 : RomFont::WiiFrameBuffer1;
}

void DrawPlacedWord(const char* word, int x, int y, void*)
{
    RomFont::DrawString(x, y, word);
}

} // namespace

void RomFont::BeginErrorMessage()
{
    // Held until EndErrorMessage, so the two calls must be paired.
    Graphics::RenderLoopEnterCS();
    // Saved before InitDisplay, whose text setup turns culling off.
    GXGetCullMode(&oldCullMode);
    InitDisplay();
    DrawBlackScreen();
}

void RomFont::UpdateErrorMessage(const char* text)
{
    DrawTextBox(kErrorBoxX, kErrorBoxY, kErrorBoxW, kErrorBoxH, text);
}

void RomFont::EndErrorMessage()
{
    // DrawBlackScreen blanked the output; this lifts it even if no text was ever shown.
    VISetBlack(false);
    VIFlush();
    GXSetCullMode(oldCullMode);
    // LoadTex routed the coordinates through a texture matrix; this returns them to the identity.
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    DestroyDisplay();
    DestroyFont();
    Graphics::RenderLoopExitCS();
}

void RomFont::InitFont()
{
    // Repeated calls cost nothing once the font is loaded, and after a failed load the next call
    // tries again.
    if (fontData)
        return;
    const uint16_t encode = OSGetFontEncode();
    fontData = static_cast<OSFontHeader*>(Memory::AllocGlobalHeap(OSGetFontDataSize(encode),
                                                                  Memory::GlobalHeapDefault, 32,
                                                                  eMemMgrTag_RomFont, false));
    // The work area is needed only while the font is loaded, so it is released again below.
    void* work = Memory::AllocGlobalHeap(OSGetFontWorkSize(encode), Memory::GlobalHeapDefault, 32,
                                         eMemMgrTag_RomFont, false);
    if (fontData && work)
        OSLoadFont(fontData, work);
    else
        OSReport("RomFont: no memory for the font\n");
    if (work)
        Memory::FreeGlobalHeap(work, Memory::GlobalHeapDefault);
    // Without the work area nothing was loaded, so the block is given back and the null pointer
    // marks the font as absent.
    if (fontData && !work)
    {
        Memory::FreeGlobalHeap(fontData, Memory::GlobalHeapDefault);
        fontData = nullptr;
    }
}

void RomFont::DestroyFont()
{
    if (fontData)
        Memory::FreeGlobalHeap(fontData, Memory::GlobalHeapDefault);
    // The null lets a later InitFont load the font afresh.
    fontData = nullptr;
}

void RomFont::InitDisplay()
{
    InitFont();
    // A frame buffer of the renderer's is the sign that video is already running.
    if (Graphics::WiiFrameBuffer1)
    {
        // The renderer's display is up: draw into its frame buffers.
        renderMode = Graphics::Display::GetRenderModeObj();
        WiiFrameBuffer1 = Graphics::WiiFrameBuffer1;
        WiiFrameBuffer2 = Graphics::WiiFrameBuffer2;
        WiiCurrentBuffer = Graphics::WiiCurrentBuffer;
        createdDisplay = false;
    }
    else
        CreateDisplay();
    // Either branch has set renderMode by now, and both calls that use it below depend on that.
    InitGX();

    // Copies that clear leave the embedded buffer black and at the farthest 24-bit depth.
    GXSetCopyClear(GXColor{0, 0, 0, 255}, 0x00FFFFFF);
    SetUpTextPipe(*renderMode);
}

void RomFont::SetUpTextPipe(const GXRenderModeObj& mode)
{
    Mtx44 projection;
    // Top is 0 and bottom is the buffer height, so one unit is one pixel, with the origin at the
    // top left and y growing downwards.
    C_MTXOrtho(projection, 0.0f, float(mode.efbHeight), 0.0f, float(mode.fbWidth), 0.0f, -100.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
    // Depth never rejects a quad, so whatever is drawn later lies on top.
    GXSetZMode(true, GX_ALWAYS, true);
    GXSetNumChans(0);
    GXSetNumIndStages(0);
    GXSetNumTevStages(1);
    GXSetTevDirect(GX_TEVSTAGE0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
    // An intensity texture supplies its value as alpha too, so the empty part of a cell lets the
    // background show through.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    // Whole numbers without fraction bits: positions are in pixels and texture coordinates in
    // texels, which LoadTex's matrix brings to the 0 to 1 range.
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
}

void RomFont::CreateDisplay()
{
    VIInit();
    // The system settings are read below, so their loading has to finish first; yielding lets
    // other threads run meanwhile.
    while (SCCheckStatus() == SC_STATUS_BUSY)
        OSYieldThread();
    const int format = VIGetTvFormat();
    // PAL and EURGB60 are drawn interlaced whatever the settings say.
    const bool progressive = SCGetProgressiveMode() == SC_PROGRESSIVE_MODE_ON && VIGetDTVStatus() == 1 &&
                             format != VI_PAL && format != VI_EURGB60;
    // Read before VIConfigure replaces the mode, so that the wait below can tell whether the scan
    // type changed.
    const bool scanProgressive = VIGetScanMode() == VI_PROGRESSIVE;
    s_romFontMode = RomFontStandardMode(format, progressive);
    renderMode = &s_romFontMode;
    // Kept for DestroyDisplay, which must free both buffers with the same size.
    fbSize = Graphics::DisplayFrameBufferSize(s_romFontMode);
    WiiFifoBuffer = Memory::AllocPhysicalMemory(kRomFontFifoSize, 32, Memory::PHYS_MEM_MAIN);
    WiiFrameBuffer1 = Memory::AllocPhysicalMemory(fbSize, 32, Memory::PHYS_MEM_SECONDARY);
    WiiFrameBuffer2 = Memory::AllocPhysicalMemory(fbSize, 32, Memory::PHYS_MEM_SECONDARY);
    GXInit(WiiFifoBuffer, kRomFontFifoSize);
    VIConfigure(renderMode);
    // The first buffer goes on display while the second takes the first copy.
    VISetNextFrameBuffer(WiiFrameBuffer1);
    WiiCurrentBuffer = WiiFrameBuffer2;
    VIFlush();
    RomFontWaitForMode(scanProgressive, progressive, s_romFontMode);
    createdDisplay = true;
}

void RomFont::DestroyDisplay()
{
    if (!createdDisplay)
    {
        // The renderer draws on into the buffer after the last one shown.
        Graphics::WiiCurrentBuffer = WiiCurrentBuffer;
        return;
    }
    // The output is blanked and a retrace awaited before the memory goes, so the video hardware is
    // no longer reading the buffers when they are freed.
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
    Memory::FreePhysicalMemory(WiiFrameBuffer1, fbSize, Memory::PHYS_MEM_SECONDARY);
    Memory::FreePhysicalMemory(WiiFrameBuffer2, fbSize, Memory::PHYS_MEM_SECONDARY);
    Memory::FreePhysicalMemory(WiiFifoBuffer, kRomFontFifoSize, Memory::PHYS_MEM_MAIN);
    WiiFrameBuffer1 = WiiFrameBuffer2 = WiiCurrentBuffer = WiiFifoBuffer = nullptr;
    createdDisplay = false;
    // The renderer's next flip starts from black.
    Graphics::WiiFirstFrame = true;
}

void RomFont::InitGX()
{
    Graphics::SetUpDisplayCopies(*renderMode);
}

void RomFont::RenderBegin()
{
    const float w = float(renderMode->fbWidth), h = float(renderMode->efbHeight);
    // In field rendering each field shows alternate lines, so the viewport is shifted to suit the
    // field that comes next.
    if (renderMode->field_rendering)
        GXSetViewportJitter(0.0f, 0.0f, w, h, 0.0f, 1.0f, VIGetNextField());
    else
        GXSetViewport(0.0f, 0.0f, w, h, 0.0f, 1.0f);
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
}

void RomFont::SwapBuffers()
{
    // The finished buffer is queued, the retrace puts it on screen, and only then does the other
    // buffer become the copy target, so the visible picture is not overwritten.
    VISetNextFrameBuffer(WiiCurrentBuffer);
    // The very first picture after the video starts stays black.
    VISetBlack(Graphics::WiiFirstFrame);
    Graphics::WiiFirstFrame = false;
    VIFlush();
    VIWaitForRetrace();
    WiiCurrentBuffer = OtherBuffer(WiiCurrentBuffer);
}

void RomFont::DrawCell(int x, int y)
{
    // Without a font the cell size falls back to 24, which keeps the geometry valid.
    const int cw = fontData ? fontData->cellWidth : kRomFontCell;
    const int ch = fontData ? fontData->cellHeight : kRomFontCell;
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3s16(int16_t(x), int16_t(y), 0);
    GXTexCoord2s16(0, 0);
    GXPosition3s16(int16_t(x + cw), int16_t(y), 0);
    GXTexCoord2s16(int16_t(cw), 0);
    GXPosition3s16(int16_t(x + cw), int16_t(y + ch), 0);
    GXTexCoord2s16(int16_t(cw), int16_t(ch));
    GXPosition3s16(int16_t(x), int16_t(y + ch), 0);
    GXTexCoord2s16(0, int16_t(ch));
    GXEnd();
    // Waits for the graphics processor to finish the quad, because DrawString refills the same
    // texel buffer straight afterwards.
    GXDrawDone();
}

void RomFont::LoadTex(void* texels)
{
    // The one cell buffer holds each character in turn: what the texture cache
    // holds of it is stale.
    GXInvalidateTexAll();
    GXTexObj texture;
    GXInitTexObj(&texture, texels, kRomFontCell, kRomFontCell, GX_TF_I4, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&texture, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, false, false, GX_ANISO_1);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    // Scales texels to texture space: texel 12 of 24 becomes 0.5.
    const Mtx scale = {{1.0f / kRomFontCell, 0, 0, 0}, {0, 1.0f / kRomFontCell, 0, 0}, {0, 0, 1, 0}};
    GXLoadTexMtxImm(scale, GX_TEXMTX0, GX_MTX2x4);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
}

void RomFont::DrawString(int x, int y, const char* text)
{
    while (*text)
    {
        // Wipes the previous character, so none of its texels remain around a narrower one.
        std::memset(textureBuffer, 0, sizeof textureBuffer);
        int32_t width = 0;
        // The call returns the position after the character it read, which may be more than one
        // byte on, and stores the advance width.
        text = OSGetFontTexel(text, textureBuffer, 0, kRomFontCell, &width);
        // The scale changes the spacing only; the quad stays one full cell. The result is
        // truncated per character, so 13 at a scale of 0.5 advances 6, and GetWidth rounds the
        // same way so that measured and drawn widths agree.
        width = static_cast<int32_t>(float(width) * romFontScale);
        LoadTex(textureBuffer);
        DrawCell(x, y);
        x += width;
    }
}

int RomFont::GetWidth(const char* text)
{
    int total = 0;
    while (*text)
    {
        int32_t width = 0;
        text = OSGetFontWidth(text, &width);
        total += static_cast<int>(float(width) * romFontScale);
    }
    return total;
}

// Wraps greedily: a word goes on the current row if it fits, otherwise on the next. Output goes
// through `place`, so the layout itself draws nothing.
void RomFont::LayOutTextBox(int x, int y, int w, int h, const char* text, TextBoxPlace place, void* context)
{
    const int cellHeight = fontData ? fontData->cellHeight : kRomFontCell;
    const int spaceWidth = GetWidth(" ");
    char word[kRomFontWordMax];
    int cy = y;
    const char* line = text;
    for (;;)
    {
        // A row is kept if its top lies inside the box, even when its cell hangs over the bottom.
        // A box at y 100 and height 300 with 24-pixel cells takes 13 rows, the last at 388.
        if (cy >= y + h)
            return;
        const char* lineEnd = std::strchr(line, '\n');
        if (!lineEnd)
            lineEnd = line + std::strlen(line);
        int cx = x;
        // The `<=` lets an empty line, or one ending in a space, run through once with an empty
        // word before `start` passes the end.
        for (const char* start = line; start <= lineEnd;)
        {
            const char* end = start;
            while (end < lineEnd && *end != ' ')
                ++end;
            // A longer word is cut to 2047 characters and the remainder is skipped, since the next
            // word starts after `end`.
            const size_t length = std::min<size_t>(size_t(end - start), sizeof word - 1);
            std::memcpy(word, start, length);
            word[length] = '\0';
            const int width = GetWidth(word);
            if (cx + width > x + w)
            {
                cy += cellHeight;
                cx = x;
                if (cy >= y + h)
                    return;
            }
            // Runs of spaces produce empty words: nothing is placed, but the position still moves
            // on by a space, so the gap keeps its width.
            if (length)
                place(word, cx, cy, context);
            cx += width + spaceWidth;
            start = end + 1;
        }
        cy += cellHeight;
        // lineEnd rests on either a newline or the terminator; only a newline has another line
        // after it.
        if (!*lineEnd)
            return;
        line = lineEnd + 1;
    }
}

void RomFont::DrawTextBox(int x, int y, int w, int h, const char* text)
{
    RenderBegin();
    LayOutTextBox(x, y, w, h, text, DrawPlacedWord, nullptr);
    // The clear that goes with the copy acts only where depth and colour writes are enabled, so
    // both are switched on first.
    GXSetZMode(true, GX_LEQUAL, true);
    GXSetColorUpdate(true);
    GXCopyDisp(WiiCurrentBuffer, true);
    // The copy must be complete before SwapBuffers puts the buffer on screen.
    GXDrawDone();
    SwapBuffers();
}

void RomFont::DrawTextBoxOverFrame(int x, int y, int w, int h, const char* text)
{
    // No copy or swap follows, so the text appears when the caller presents its frame. The pipe
    // settings made here stay in force afterwards.
    InitFont();
    SetUpTextPipe(*Graphics::Display::GetRenderModeObj());
    LayOutTextBox(x, y, w, h, text, DrawPlacedWord, nullptr);
}

void RomFont::DrawPanelOverFrame(int x, int y, int w, int h, GXColor colour)
{
    // Borrows the pixel projection, the blending and the disabled culling from the text setup,
    // then replaces its texture inputs with vertex colour.
    SetUpTextPipe(*Graphics::Display::GetRenderModeObj());
    // Positions and the colour of each corner, passed through one stage.
    GXSetNumChans(1);
    // Lighting is off and the material colour comes from the vertex, so the given colour reaches
    // the stage unchanged, alpha included.
    GXSetChanCtrl(GX_COLOR0A0, false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    // The corners run around the rectangle from the top left, as a quad requires; a crossed order
    // would fold it.
    const int16_t corners[4][2] = {{int16_t(x), int16_t(y)},
                                   {int16_t(x + w), int16_t(y)},
                                   {int16_t(x + w), int16_t(y + h)},
                                   {int16_t(x), int16_t(y + h)}};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (const auto& corner : corners)
    {
        GXPosition3s16(corner[0], corner[1], 0);
        GXColor4u8(colour.r, colour.g, colour.b, colour.a);
    }
    GXEnd();
}

void RomFont::DrawBlackScreen()
{
    RenderBegin();
    // What the buffer held is copied out under a blanked screen; the clear that follows leaves
    // black for the first text.
    GXCopyDisp(WiiCurrentBuffer, true);
    VISetNextFrameBuffer(WiiCurrentBuffer);
    // The output stays blank until SwapBuffers or EndErrorMessage sets it again.
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
    WiiCurrentBuffer = OtherBuffer(WiiCurrentBuffer);
}
