// What the graphics library hands to a back end: decoded draws with the pipe
// state, copies out of the embedded frame buffer, and reads of it. The GL back
// end draws with OpenGL; the CPU reference draws the same calls in software and
// is the oracle of the tests. Both may run at once.
#pragma once

#include "Platform/GX/GXState.h"
#include "Platform/PNG/PNG.h"

#include <cstdint>
#include <vector>

namespace GX {

// Where each attribute of a decoded (host) vertex lies, in bytes; -1: absent.
// Positions, normals (9 floats with binormal and tangent) and texture
// coordinates (s, t) are floats; colours are RGBA bytes; the position matrix
// index is one byte and the eight texture matrix indices follow it.
struct VertexLayout
{
    uint32_t attrMask; // bits of GXAttr present
    bool nbt;
    int stride;
    int pos, nrm, clr[2], tex[8], mtxIdx;
    // A palette draw's vertex: bytes 1 and 2 after the position index hold
    // the number of its matrix memory (low byte first), and the four bytes
    // from mtxIdx are read as one host-order integer.
    bool palette;

    bool operator==(const VertexLayout&) const = default;
};

struct DrawCall
{
    uint8_t prim; // GXPrimitive
    uint32_t count;
    const uint8_t* vertices; // count x layout.stride bytes
    const VertexLayout* layout;
    // A palette draw (only to a back end that DrawsPalettes, with the pipe's
    // matrixPalettes set): GX_TRIANGLES over `indexCount` indices into the
    // vertices, each vertex naming one of `memoryCount` matrix memories of
    // kPaletteRows rows in `memories`.
    const uint32_t* indices = nullptr;
    uint32_t indexCount = 0;
    const float (*memories)[4] = nullptr;
    int memoryCount = 0;
};

// A picture held by a back end: the display buffer of an external frame
// buffer, or a texture copied out of the embedded frame buffer.
using Picture = Platform::RgbaImage;

class Backend
{
public:
    virtual ~Backend() = default;
    virtual void Draw(const Pipe& pipe, const DrawCall& draw) = 0;
    // Copies the display copy source to the display buffer of `xfb`.
    virtual void CopyDisplay(const Pipe& pipe, const void* xfb) = 0;
    // Copies the texture copy source into the texture at `dest`.
    virtual void CopyTexture(const Pipe& pipe, const void* dest) = 0;
    // Clears a rectangle of the frame buffer to the copy clear colour and depth.
    virtual void Clear(const Pipe& pipe, const int rect[4]) = 0;
    // The embedded frame buffer: w x h RGBA pixels from (x, y) (rows from the
    // top) and their 24-bit depths; either may be null.
    virtual void ReadEfb(int x, int y, int w, int h, uint8_t* rgba, uint32_t* depth) = 0;
    // The display buffer of `xfb`; false when nothing was copied there.
    virtual bool ReadDisplay(const void* xfb, Picture& out) = 0;
    // Forgets every texture decoded or uploaded (GXInvalidateTexAll).
    virtual void InvalidateTextures() = 0;
    // Readies what a draw with this state would need (the GL back end makes
    // its program now), drawing nothing.
    virtual void Prepare(const Pipe&) {}
    // Whether Draw takes a palette draw in the pipe's configuration; when it
    // does not, each primitive of a palette draw is a draw of its own.
    virtual bool DrawsPalettes(const Pipe&) { return false; }
};

// The back ends that receive the library's work (either may be null).
void SetBackends(Backend* gl, Backend* reference);

// The host's own call: readies a draw in vertex format `vat` with the current
// state and vertex description, without drawing, so that a later draw of the
// same configuration costs no program (nor a palette draw's, when the
// vertices name their position matrices). The render core calls it when it
// loads materials.
void PrepareDraw(int vat);
Backend* GLBackend();
Backend* ReferenceBackend();

// The texture bound to a map, decoded to RGBA8 levels. `key` identifies the
// image (its address, size, format, levels and palette) and `version` changes
// when its contents do. A texture made by GXCopyTex has no levels here: each
// back end keeps its own copy under `key` (the copy's address). Null when the
// map holds nothing usable.
struct DecodedTexture
{
    uint64_t key = 0;
    uint32_t version = 0;
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> levels; // RGBA8, level 0 first
    bool fromCopy = false;
};
const DecodedTexture* TextureFor(const Pipe& pipe, int map);
// Notes a texture copy of width x height texels into `dest`: a texture object
// of that size at that address then draws the copy.
void NoteTextureCopy(const void* dest, int width, int height);

// Notes the destination of a display copy (the host's screenshot falls back to
// the last one).
void NoteDisplayCopy(const void* xfb);

// What a display copy put into a frame buffer, as the screen shows it: a
// plain picture is one in which nothing was drawn since the embedded frame
// buffer was last cleared, all of it the clear colour.
struct DisplayPicture
{
    bool plain = false;
    GXColor colour = {0, 0, 0, 0}; // of a plain picture
};
// The picture the last display copy into `xfb` made. Not plain when no copy
// reached it (or one so long ago that it is forgotten): nothing is known of it.
DisplayPicture DisplayPictureOf(const void* xfb);
// Notes a draw into the embedded frame buffer: the next display copy's
// picture is not plain.
void NoteEfbDraw();
// Forgets what the embedded frame buffer and every frame buffer hold (GXInit).
void ForgetPictures();

// The alpha a clear to `colour` leaves in the embedded frame buffer in pixel
// format `pixelFmt`. RGB8 and RGBA6 share the buffer's 24 bits, RGBA6's alpha
// being the low 6 bits, which RGB8 keeps for blue: a clear in RGB8 leaves the
// alpha that a later RGBA6 draw reads there (a black clear, none). RGB565
// keeps no alpha: full.
uint8_t ClearedAlpha(uint8_t pixelFmt, GXColor colour);

// The picture a texture copy makes of `rgba` (w x h pixels of the embedded
// frame buffer, rows from the top) and `depth` (24-bit, may be null): halved
// with a box filter for a mipmap copy, converted to the copy format and given
// as the RGBA8 texels a texture of that format decodes to.
void MakeCopyTexture(const Pipe& pipe, const uint8_t* rgba, const uint32_t* depth, int w, int h, Picture& out);

} // namespace GX
