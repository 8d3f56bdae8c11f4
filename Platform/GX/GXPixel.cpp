// The pixel engine: alpha compare, depth, blending, fog, frame-buffer format,
// copies out of the embedded frame buffer and draw synchronisation.
#include "Platform/GX/GXBackend.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace GX {
namespace {

uint16_t s_drawSyncToken = 0;
GXDrawSyncCallback s_drawSyncCallback = nullptr;
GXDrawDoneCallback s_drawDoneCallback = nullptr;

template <class Fn>
void EachBackend(Fn fn)
{
    if (Backend* gl = GLBackend())
        fn(*gl);
    if (Backend* ref = ReferenceBackend())
        fn(*ref);
}

void SetRect(int rect[4], uint16_t left, uint16_t top, uint16_t width, uint16_t height)
{
    rect[0] = left;
    rect[1] = top;
    rect[2] = width;
    rect[3] = height;
}

Backend* ReadBackend()
{
    return GLBackend() ? GLBackend() : ReferenceBackend();
}

// What the embedded frame buffer holds within `rect`: all of it `colour`
// while `plain` (cleared, nothing drawn since).
struct EfbContent
{
    bool plain = false;
    GXColor colour = {0, 0, 0, 0};
    int rect[4] = {0, 0, 0, 0};
};
EfbContent s_efb;

// The pictures of the last frame buffers display copies reached, the latest
// last: the renderer's two and the ROM font's, with room to spare.
struct FramePicture
{
    const void* xfb;
    DisplayPicture picture;
};
constexpr size_t kPicturesKept = 8;
std::vector<FramePicture> s_pictures;

bool SameShownColour(GXColor a, GXColor b)
{
    // The display shows no alpha.
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Whether rectangle `outer` (left, top, width, height) holds all of `inner`.
bool Contains(const int outer[4], const int inner[4])
{
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[0] + inner[2] <= outer[0] + outer[2] &&
           inner[1] + inner[3] <= outer[1] + outer[3];
}

void NoteEfbClear(const int rect[4], GXColor colour)
{
    if (Contains(rect, s_efb.rect) || !s_efb.plain)
    {
        // A clear over all of the plain part, or over a frame buffer with
        // drawing in it: the cleared rectangle is what is known plain.
        s_efb.plain = true;
        s_efb.colour = colour;
        std::copy(rect, rect + 4, s_efb.rect);
    }
    else if (!SameShownColour(colour, s_efb.colour))
        s_efb.plain = false; // two colours
}

void NoteDisplayPicture(const void* xfb, const int rect[4])
{
    DisplayPicture picture;
    picture.plain = s_efb.plain && Contains(s_efb.rect, rect);
    if (picture.plain)
        picture.colour = s_efb.colour;
    std::erase_if(s_pictures, [xfb](const FramePicture& p) { return p.xfb == xfb; });
    if (s_pictures.size() == kPicturesKept)
        s_pictures.erase(s_pictures.begin());
    s_pictures.push_back({xfb, picture});
}

} // namespace

void NoteEfbDraw()
{
    s_efb.plain = false;
}

void ForgetPictures()
{
    s_efb = {};
    s_pictures.clear();
}

DisplayPicture DisplayPictureOf(const void* xfb)
{
    for (const FramePicture& p : s_pictures)
    {
        if (p.xfb == xfb)
            return p.picture;
    }
    return {};
}
} // namespace GX

void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1)
{
    GX::Pipe& p = GX::StateForChange();
    p.config.alphaComp0 = static_cast<uint8_t>(comp0);
    p.config.alphaComp1 = static_cast<uint8_t>(comp1);
    p.config.alphaOp = static_cast<uint8_t>(op);
    p.alphaRef0 = ref0;
    p.alphaRef1 = ref1;
}

void GXSetZMode(bool compare, GXCompare func, bool update)
{
    GX::Pipe& p = GX::StateForChange();
    p.zEnable = compare;
    p.zFunc = func;
    p.zUpdate = update;
}

void GXSetZCompLoc(bool beforeTexture)
{
    GX::StateForChange().zBeforeTex = beforeTexture;
}

void GXSetBlendMode(GXBlendMode mode, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op)
{
    GX::Pipe& p = GX::StateForChange();
    p.blendMode = mode;
    p.blendSrc = src;
    p.blendDst = dst;
    p.logicOp = op;
}

void GXSetColorUpdate(bool update)
{
    GX::StateForChange().colorUpdate = update;
}

void GXSetAlphaUpdate(bool update)
{
    GX::StateForChange().alphaUpdate = update;
}

void GXSetDstAlpha(bool enable, uint8_t alpha)
{
    GX::Pipe& p = GX::StateForChange();
    p.dstAlphaEnable = enable;
    p.dstAlpha = alpha;
}

void GXSetDither(bool dither)
{
    GX::StateForChange().dither = dither;
}

void GXSetPixelFmt(GXPixelFmt pixelFmt, GXZFmt16 zFmt)
{
    GX::Pipe& p = GX::StateForChange();
    if (pixelFmt > GX_PF_RGB565_Z16)
    {
        GX::ReportOnce("GX: frame-buffer formats other than RGB8, RGBA6 and RGB565 are drawn as RGB8");
        pixelFmt = GX_PF_RGB8_Z24;
    }
    p.config.pixelFmt = static_cast<uint8_t>(pixelFmt);
    p.zFmt16 = zFmt;
}

void GXSetFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color)
{
    GX::Pipe& p = GX::StateForChange();
    p.config.fogType = static_cast<uint8_t>(type);
    p.fogColor = color;
    if (type == GX_FOG_NONE || endZ == startZ || farZ == nearZ)
    {
        p.config.fogType = GX_FOG_NONE;
        return;
    }
    // The eye distance d of a pixel gives the fog argument (d - start) / (end -
    // start). Perspective: d / (end - start) = A / (B - depth), depth the
    // pixel's 0..1 depth; orthographic: A x depth.
    if (type < GX_FOG_ORTHO_LIN)
    {
        p.fogA = (farZ * nearZ) / ((farZ - nearZ) * (endZ - startZ));
        p.fogB = farZ / (farZ - nearZ);
        p.fogC = startZ / (endZ - startZ);
    }
    else
    {
        p.fogA = (farZ - nearZ) / (endZ - startZ);
        p.fogB = 0.0f;
        p.fogC = (startZ - nearZ) / (endZ - startZ);
    }
}

void GXInitFogAdjTable(GXFogAdjTable* table, uint16_t width, const Mtx44 projection)
{
    // Entry i serves pixels 32 i to 32 i + 31 from the centre; its factor is
    // the distance to the eye along that column over the distance along the
    // axis, for a perspective projection.
    const bool ortho = projection[3][3] != 0.0f;
    for (int i = 0; i < 10; ++i)
    {
        float factor = 1.0f;
        if (!ortho && width > 0 && projection[0][0] != 0.0f)
        {
            const float ndc = ((i + 0.5f) * 32.0f) / (width * 0.5f);
            const float x = ndc / projection[0][0];
            factor = std::sqrt(1.0f + x * x);
        }
        // 4.8 fixed point in 12 bits; a projection that is no number (a
        // field of view that is none) leaves the distance unadjusted.
        table->r[i] = static_cast<uint16_t>(GX::ClampToInt(std::round(factor * 256.0f), 0, 4095, 256));
    }
}

void GXSetFogRangeAdj(bool enable, uint16_t center, const GXFogAdjTable* table)
{
    GX::Pipe& p = GX::StateForChange();
    p.config.fogRangeAdj = enable && table;
    p.fogAdjCenter = center;
    if (table)
    {
        for (int i = 0; i < 10; ++i)
            p.fogAdj[i] = table->r[i];
    }
}

void GXSetZTexture(int op, GXTexFmt, uint32_t)
{
    if (op != 0)
        GX::ReportOnce("GX: depth textures are not drawn on the host");
}

void GXSetCopyClear(GXColor color, uint32_t clearZ)
{
    GX::Pipe& p = GX::StateForChange();
    p.clearColor = color;
    p.clearZ = clearZ & 0x00FFFFFF;
}

void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height)
{
    GX::SetRect(GX::StateForChange().dispSrc, left, top, width, height);
}

void GXSetDispCopyDst(uint16_t width, uint16_t height)
{
    GX::Pipe& p = GX::StateForChange();
    p.dispDst[0] = width;
    p.dispDst[1] = height;
}

uint32_t GXSetDispCopyYScale(float yScale)
{
    GX::Pipe& p = GX::StateForChange();
    p.dispYScale = yScale > 0.0f && std::isfinite(yScale) ? yScale : 1.0f;
    return static_cast<uint32_t>(GX::DisplayCopyLines(p));
}

float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight)
{
    return efbHeight ? static_cast<float>(xfbHeight) / efbHeight : 1.0f;
}

void GXSetDispCopyGamma(int gamma)
{
    if (gamma != 0)
        GX::ReportOnce("GX: display copies keep gamma 1.0 on the host");
}

void GXSetCopyFilter(bool, const uint8_t[12][2], bool, const uint8_t[7])
{
    // Anti-aliasing samples and the vertical filter have no host equivalent:
    // the host's frame buffer has one sample per pixel and copies unfiltered.
}

void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height)
{
    GX::SetRect(GX::StateForChange().texSrc, left, top, width, height);
}

void GXSetTexCopyDst(uint16_t width, uint16_t height, GXTexFmt format, bool mipmap)
{
    GX::Pipe& p = GX::StateForChange();
    p.texDst[0] = width;
    p.texDst[1] = height;
    p.texFmt = format;
    p.texMip = mipmap;
}

void GXCopyDisp(void* dest, bool clear)
{
    const GX::Pipe& p = GX::State();
    GX::NoteDisplayCopy(dest);
    GX::NoteDisplayPicture(dest, p.dispSrc);
    GX::EachBackend([&](GX::Backend& b) {
        b.CopyDisplay(p, dest);
        if (clear)
            b.Clear(p, p.dispSrc);
    });
    if (clear)
        GX::NoteEfbClear(p.dispSrc, p.clearColor);
}

void GXCopyTex(void* dest, bool clear)
{
    const GX::Pipe& p = GX::State();
    const int step = p.texMip ? 2 : 1;
    GX::NoteTextureCopy(dest, std::max(1, p.texSrc[2] / step), std::max(1, p.texSrc[3] / step));
    GX::EachBackend([&](GX::Backend& b) {
        b.CopyTexture(p, dest);
        if (clear)
            b.Clear(p, p.texSrc);
    });
    if (clear)
        GX::NoteEfbClear(p.texSrc, p.clearColor);
}

void GXPeekARGB(uint16_t x, uint16_t y, uint32_t* argb)
{
    uint8_t rgba[4] = {0, 0, 0, 0};
    if (GX::Backend* b = GX::ReadBackend(); b && x < GX::kEfbWidth && y < GX::kEfbHeight)
        b->ReadEfb(x, y, 1, 1, rgba, nullptr);
    *argb = (uint32_t(rgba[3]) << 24) | (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
}

void GXPeekZ(uint16_t x, uint16_t y, uint32_t* z)
{
    *z = 0;
    if (GX::Backend* b = GX::ReadBackend(); b && x < GX::kEfbWidth && y < GX::kEfbHeight)
        b->ReadEfb(x, y, 1, 1, nullptr, z);
}

// The host draws in order: every token and every draw is reached as soon as it
// is sent.
void GXSetDrawSync(uint16_t token)
{
    GX::s_drawSyncToken = token;
    if (GX::s_drawSyncCallback)
        GX::s_drawSyncCallback(token);
}

uint16_t GXReadDrawSync()
{
    return GX::s_drawSyncToken;
}

void GXSetDrawDone()
{
    if (GX::s_drawDoneCallback)
        GX::s_drawDoneCallback();
}

void GXWaitDrawDone()
{
}

void GXDrawDone()
{
    GXSetDrawDone();
}

void GXFlush()
{
}

void GXPixModeSync()
{
}

void GXTexModeSync()
{
}

void GXInvalidateTexRegion(const void*)
{
    GXInvalidateTexAll();
}

GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback)
{
    const GXDrawSyncCallback old = GX::s_drawSyncCallback;
    GX::s_drawSyncCallback = callback;
    return old;
}

GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback callback)
{
    const GXDrawDoneCallback old = GX::s_drawDoneCallback;
    GX::s_drawDoneCallback = callback;
    return old;
}
