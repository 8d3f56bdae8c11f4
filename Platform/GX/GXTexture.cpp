// Texture and palette objects, the decoded-texture cache and the texels of
// texture copies. An image is decoded once; after GXInvalidateTexAll its bytes
// are hashed again at the next use and decoded only when they changed.
#include "Platform/GX/GXBackend.h"
#include "Platform/GX/TexDecode.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace GX {
namespace {

// Turns texture images in memory into decoded levels when a draw asks for them, and computes the
// texels of copies made from rendered pixels. The GXInit functions fill an object, GXLoadTexObj
// and GXLoadTlut copy it into the pipe state, and TextureFor works from those loaded copies, so a
// changed object must be loaded again. TextureFor prefers a noted copy at the image's address and
// otherwise uses the cache. Both maps and the epoch live in one shared state, and
// GXInvalidateTexAll advances the epoch so that cached entries are checked again at their next
// use.
struct CachedTexture
{
    DecodedTexture tex;
    // Covers the image bytes and, for indexed textures, the palette bytes of the last successful
    // decode; it means nothing while tex.version is 0.
    uint64_t contentHash = 0;
    // Starts at 0 while the shared epoch starts at 1, so a new entry cannot pass as already
    // checked.
    uint32_t checkedEpoch = 0;
    bool bad = false; // could not be decoded; reported once
};

// `cache` is keyed by a mixed hash of the texture's description, `copies` by the destination
// address itself. Entries are not erased here, and unordered_map keeps elements in place when it
// grows, so pointers returned by TextureFor survive later insertions.
struct TextureCacheState
{
    std::unordered_map<uint64_t, CachedTexture> cache;
    std::unordered_map<const void*, DecodedTexture> copies;
    uint32_t epoch = 1;
};

TextureCacheState s_textures;

uint64_t MixHash(uint64_t h, uint64_t v)
{
    // The shifted terms of h make the order of mixing count, so swapping two values normally gives
    // another key.
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// `h` is the starting value, so a second range can continue the hash of a first; TextureFor chains
// the palette after the image this way.
uint64_t HashBytes(const uint8_t* p, size_t n, uint64_t h)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // memcpy reads the word without requiring `p` to be aligned. A range of 20 bytes takes two
        // words here and four single bytes in the loop below.
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        h = (h ^ v) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Counts the levels to decode, limited by both the size and maxLod. A 64x32 image has 7 levels
// down to 1x1; maxLod 3.0 keeps levels 0 to 3, so 4, and maxLod 10.0 is clamped to all 7.
int LevelCount(const GXTexObj& obj)
{
    if (!obj.mipmap)
        return 1;
    int levels = 1;
    for (int side = std::max(obj.width, obj.height); side > 1; side >>= 1)
        ++levels;
    return GX::ClampToInt(std::floor(obj.maxLod), 0, levels - 1, 0) + 1;
}

// Black gives 16 and white (220 * 255 + 128) / 256 + 16 = 235, so intensity copies do not span 0
// to 255.
uint8_t Luma(const uint8_t* c)
{
    // The copy's intensity is the luma of its YUV conversion.
    const int y = (66 * c[0] + 129 * c[1] + 25 * c[2] + 128) / 256 + 16;
    return static_cast<uint8_t>(std::min(y, 255));
}

// Keeps the top `bits` bits and refills the low ones from the rescaled value, so 0 stays 0 and 255
// stays 255. For 200 in 5 bits, q is 25, the high part 200 and the fill 205 >> 5 = 6, giving 206.
uint8_t Quantise(uint8_t v, int bits)
{
    const unsigned q = v >> (8 - bits);
    return static_cast<uint8_t>((q << (8 - bits)) | (q * 255 / ((1u << bits) - 1)) >> bits);
}

// One texel of a copy in `fmt` from colour `c` and depth `z`, as the texture
// of the matching format decodes it.
void CopyTexel(int fmt, const uint8_t* c, uint32_t z, uint8_t* out)
{
    auto intensity = [&](uint8_t i, uint8_t a) {
        out[0] = out[1] = out[2] = i;
        out[3] = a;
    };
    switch (fmt)
    {
    case GX_TF_I4:
        // Intensity formats carry the same value in alpha as in the colour channels.
        return intensity(Quantise(Luma(c), 4), Quantise(Luma(c), 4));
    case GX_TF_I8:
        return intensity(Luma(c), Luma(c));
    case GX_TF_IA4:
        return intensity(Quantise(Luma(c), 4), Quantise(c[3], 4));
    case GX_TF_IA8:
        return intensity(Luma(c), c[3]);
    case GX_TF_RGB565:
        out[0] = Quantise(c[0], 5);
        out[1] = Quantise(c[1], 6);
        out[2] = Quantise(c[2], 5);
        out[3] = 255;
        return;
    case GX_TF_RGB5A3:
        // From 0xE0 up the three alpha bits would all be set, so the texel takes the opaque form
        // with 5-bit colour. Below that, colour drops to 4 bits to make room: alpha 0xDF quantises
        // to 6 of 7 and reads back as 219.
        if (c[3] >= 0xE0)
        {
            for (int i = 0; i < 3; ++i)
                out[i] = Quantise(c[i], 5);
            out[3] = 255;
        }
        else
        {
            for (int i = 0; i < 3; ++i)
                out[i] = Quantise(c[i], 4);
            out[3] = Quantise(c[3], 3);
        }
        return;
    case GX_CTF_R4:
        return intensity(Quantise(c[0], 4), Quantise(c[0], 4));
    case GX_CTF_RA4:
        return intensity(Quantise(c[0], 4), Quantise(c[3], 4));
    case GX_CTF_RA8:
        return intensity(c[0], c[3]);
    case GX_CTF_A8:
        return intensity(c[3], c[3]);
    case GX_CTF_R8:
        return intensity(c[0], c[0]);
    case GX_CTF_G8:
        return intensity(c[1], c[1]);
    case GX_CTF_B8:
        return intensity(c[2], c[2]);
    case GX_CTF_RG8:
        // In two-channel copies the first channel lands in red, green and blue and the second in
        // alpha.
        return intensity(c[0], c[1]);
    case GX_CTF_GB8:
        return intensity(c[1], c[2]);
    // Depth is used as 24 bits with the most significant byte at bit 16. For 0x123456, GX_TF_Z8
    // yields 0x12, GX_TF_Z16 yields 0x12 in colour and 0x34 in alpha, and GX_CTF_Z16L yields 0x34
    // and 0x56.
    case GX_TF_Z8:
        return intensity(static_cast<uint8_t>(z >> 16), static_cast<uint8_t>(z >> 16));
    case GX_TF_Z16:
        return intensity(static_cast<uint8_t>(z >> 16), static_cast<uint8_t>(z >> 8));
    case GX_TF_Z24X8:
        out[0] = static_cast<uint8_t>(z >> 16);
        out[1] = static_cast<uint8_t>(z >> 8);
        out[2] = static_cast<uint8_t>(z);
        out[3] = 255;
        return;
    case GX_CTF_Z4:
        return intensity(Quantise(static_cast<uint8_t>(z >> 16), 4), Quantise(static_cast<uint8_t>(z >> 16), 4));
    case GX_CTF_Z8M:
        return intensity(static_cast<uint8_t>(z >> 8), static_cast<uint8_t>(z >> 8));
    case GX_CTF_Z8L:
        return intensity(static_cast<uint8_t>(z), static_cast<uint8_t>(z));
    case GX_CTF_Z16L:
        return intensity(static_cast<uint8_t>(z >> 8), static_cast<uint8_t>(z));
    default: // GX_TF_RGBA8 and the formats a copy cannot make
        std::memcpy(out, c, 4);
        return;
    }
}

} // namespace

// Returns the decoded texture for a map, or null when nothing usable is loaded there. The result
// points into the shared state and is not owned by the caller.
const DecodedTexture* TextureFor(const Pipe& pipe, int map)
{
    if (map < 0 || map >= GX_MAX_TEXMAP || !pipe.texMaps[map].loaded)
        return nullptr;
    const GXTexObj& obj = pipe.texMaps[map].obj;
    if (!obj.image || obj.width == 0 || obj.height == 0)
        return nullptr;
    // A copy counts only when its size matches the object's; otherwise the bytes at that address
    // are decoded like any image. The epoch plays no part for copies.
    if (auto copy = s_textures.copies.find(obj.image); copy != s_textures.copies.end())
    {
        if (copy->second.width == obj.width && copy->second.height == obj.height)
            return &copy->second;
    }

    const int levels = LevelCount(obj);
    // The object holds a slot number, not a palette, so the palette is looked up at each use and
    // may be loaded after the texture object.
    const GXTlutObj* tlut = obj.ci ? &pipe.tluts[obj.tlut < 20 ? obj.tlut : 0] : nullptr;
    // The key holds what affects decoding: address, size, format, level count and palette
    // description. Filters and wrap modes are left out, so objects that differ only in those share
    // one decoded texture.
    uint64_t key = MixHash(reinterpret_cast<uintptr_t>(obj.image), obj.width);
    key = MixHash(key, (uint64_t(obj.height) << 16) | (uint64_t(obj.format) << 8) | levels);
    if (tlut)
    {
        key = MixHash(key, reinterpret_cast<uintptr_t>(tlut->table));
        key = MixHash(key, (uint64_t(tlut->format) << 16) | tlut->entries);
    }

    CachedTexture& entry = s_textures.cache[key];
    // A failed entry stays failed even after GXInvalidateTexAll, which also keeps the report from
    // repeating.
    if (entry.bad)
        return nullptr;
    // Within one epoch this skips hashing, which would otherwise read the entire image at each
    // use.
    if (entry.checkedEpoch == s_textures.epoch)
        return &entry.tex;

    const size_t bytes = TextureMipChainSize(obj.format, obj.width, obj.height, levels);
    // This must come before the hashing below, which reads through the palette pointer.
    if (bytes == 0 || (tlut && !tlut->table))
    {
        entry.bad = true;
        OSReport("GX: texture at %p (format %d, %dx%d) cannot be drawn: unknown format or no palette\n", obj.image,
                 obj.format, obj.width, obj.height);
        return nullptr;
    }
    const auto* image = static_cast<const uint8_t*>(obj.image);
    uint64_t hash = HashBytes(image, bytes, 0xCBF29CE484222325ull);
    if (tlut)
        hash = HashBytes(static_cast<const uint8_t*>(tlut->table), size_t(tlut->entries) * 2, hash);
    // Marked before the comparison, so an unchanged image is also not hashed again until the next
    // invalidation.
    entry.checkedEpoch = s_textures.epoch;
    // The version test keeps a never-decoded entry from being returned because its initial hash
    // happens to match.
    if (entry.tex.version != 0 && hash == entry.contentHash)
        return &entry.tex;

    DecodedTexture& t = entry.tex;
    t.key = key;
    t.width = obj.width;
    t.height = obj.height;
    t.levels.resize(levels);
    // Levels lie one after another in the source, so the offset advances by each level's encoded
    // size, not by its decoded size of 4 bytes per texel.
    size_t offset = 0;
    for (int l = 0; l < levels; ++l)
    {
        const int w = MipLevelSide(obj.width, l), h = MipLevelSide(obj.height, l);
        const size_t size = TextureLevelSize(obj.format, w, h);
        t.levels[l].resize(size_t(w) * h * 4);
        if (!DecodeTexture(image + offset, size, w, h, obj.format, tlut ? tlut->table : nullptr,
                           tlut ? tlut->entries : 0, tlut ? tlut->format : 0, t.levels[l].data()))
        {
            entry.bad = true;
            OSReport("GX: texture at %p (format %d, %dx%d) could not be decoded\n", obj.image, obj.format, obj.width,
                     obj.height);
            return nullptr;
        }
        offset += size;
    }
    // The hash is stored only once every level has decoded. The version then rises, which shows a
    // holder of this texture that its texels have changed.
    entry.contentHash = hash;
    ++t.version;
    return &t;
}

// Records size and identity but fills in no levels. Copying again to the same address reuses the
// entry, replaces its size and raises its version.
void NoteTextureCopy(const void* dest, int width, int height)
{
    DecodedTexture& t = s_textures.copies[dest];
    t.key = reinterpret_cast<uintptr_t>(dest);
    t.width = width;
    t.height = height;
    t.fromCopy = true;
    ++t.version;
}

uint8_t ClearedAlpha(uint8_t pixelFmt, GXColor colour)
{
    switch (pixelFmt)
    {
    case GX_PF_RGBA6_Z24: return colour.a;
    // Alpha is taken from the low six bits of blue and stretched to 0..255: blue 0x20 gives 32 *
    // 255 / 63 = 129.
    case GX_PF_RGB8_Z24: return uint8_t((colour.b & 0x3F) * 255 / 63);
    default: return 255;
    }
}

// Builds the copy's picture from w x h source pixels, halving both sides for a mipmap copy. `w`
// and `h` must be at least 1, since the output is never smaller than 1x1 and reads a source pixel
// even then. A null `depth` counts as depth 0.
void MakeCopyTexture(const Pipe& pipe, const uint8_t* rgba, const uint32_t* depth, int w, int h, Picture& out)
{
    const int step = pipe.texMip ? 2 : 1;
    out.width = std::max(1, w / step);
    out.height = std::max(1, h / step);
    out.pixels.assign(size_t(out.width) * out.height * 4, 0);
    for (int y = 0; y < out.height; ++y)
    {
        for (int x = 0; x < out.width; ++x)
        {
            // A mipmap copy averages each 2x2 block (colour and depth).
            unsigned sum[4] = {0, 0, 0, 0};
            // 64 bits hold the sum of four 32-bit depths without overflow.
            uint64_t zsum = 0;
            int n = 0;
            for (int dy = 0; dy < step; ++dy)
            {
                for (int dx = 0; dx < step; ++dx)
                {
                    // The clamp matters when a source side is 1 pixel long: the 2x2 block then
                    // reads that row or column twice.
                    const int sx = std::min(x * step + dx, w - 1), sy = std::min(y * step + dy, h - 1);
                    const size_t i = size_t(sy) * w + sx;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += rgba[i * 4 + c];
                    zsum += depth ? depth[i] : 0;
                    ++n;
                }
            }
            // Colour is rounded to nearest, so a sum of 10 over 4 pixels gives 3; depth is
            // truncated. Averaging precedes CopyTexel so that quantising happens once, on the
            // final value.
            uint8_t c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = static_cast<uint8_t>((sum[k] + n / 2) / n);
            CopyTexel(pipe.texFmt, c, static_cast<uint32_t>(zsum / n), &out.pixels[(size_t(y) * out.width + x) * 4]);
        }
    }
}

} // namespace GX

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, bool mipmap)
{
    *obj = GXTexObj{};
    // The object has just been reset entirely, so LOD, filter and user-data settings must be
    // applied after this call to survive.
    obj->image = image;
    obj->width = width;
    obj->height = height;
    obj->format = static_cast<uint8_t>(format);
    obj->wrapS = static_cast<uint8_t>(wrapS);
    obj->wrapT = static_cast<uint8_t>(wrapT);
    obj->mipmap = mipmap;
    obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
    obj->magFilter = GX_LINEAR;
    // 10 covers a 1024-texel side, which has levels 0 to 10; LevelCount lowers it for smaller
    // images.
    obj->maxLod = mipmap ? 10.0f : 0.0f;
    obj->edgeLod = !mipmap;
}

void GXInitTexObjCI(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, bool mipmap, uint32_t tlut)
{
    // Must run first, because it resets the palette fields set below.
    GXInitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
    obj->ci = 1;
    obj->tlut = tlut;
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, bool biasClamp, bool edgeLod, GXAnisotropy maxAniso)
{
    obj->minFilter = static_cast<uint8_t>(minFilter);
    obj->magFilter = static_cast<uint8_t>(magFilter);
    obj->minLod = minLod;
    // Besides sampling, this bounds how many levels TextureFor decodes for a mipmapped object, and
    // so takes part in its cache key.
    obj->maxLod = maxLod;
    obj->lodBias = lodBias;
    obj->biasClamp = biasClamp;
    obj->edgeLod = edgeLod;
    obj->maxAniso = static_cast<uint8_t>(maxAniso);
}

void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode s, GXTexWrapMode t)
{
    obj->wrapS = static_cast<uint8_t>(s);
    obj->wrapT = static_cast<uint8_t>(t);
}

void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter)
{
    obj->minFilter = static_cast<uint8_t>(minFilter);
    obj->magFilter = static_cast<uint8_t>(magFilter);
}

void GXInitTexObjMaxAniso(GXTexObj* obj, GXAnisotropy maxAniso)
{
    obj->maxAniso = static_cast<uint8_t>(maxAniso);
}

void GXInitTexObjUserData(GXTexObj* obj, void* userData)
{
    obj->userData = userData;
}

void* GXGetTexObjUserData(const GXTexObj* obj)
{
    return obj->userData;
}

uint16_t GXGetTexObjWidth(const GXTexObj* obj)
{
    return obj->width;
}

uint16_t GXGetTexObjHeight(const GXTexObj* obj)
{
    return obj->height;
}

GXTexFmt GXGetTexObjFmt(const GXTexObj* obj)
{
    return static_cast<GXTexFmt>(obj->format);
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map)
{
    if (map < 0 || map >= GX_MAX_TEXMAP || !obj)
        return;
    GX::TexMapState& m = GX::StateForChange().texMaps[map];
    // The description is copied but the image is not, so the pixels must stay readable at their
    // address until they are decoded.
    m.obj = *obj;
    m.loaded = true;
}

uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, bool mipmap, uint8_t maxLod)
{
    int levels = 1;
    if (mipmap)
    {
        // maxLod caps the number of levels here: a 64x64 image with maxLod 3 counts 3 levels, and
        // 0 still counts the base level.
        for (int side = std::max(width, height); side > 1 && levels < maxLod; side >>= 1)
            ++levels;
    }
    return static_cast<uint32_t>(GX::TextureMipChainSize(static_cast<int>(format), width, height, levels));
}

void GXInitTlutObj(GXTlutObj* obj, const void* table, GXTlutFmt format, uint16_t entries)
{
    // Only the address is kept; the entries are read when TextureFor hashes or decodes a texture
    // that uses them.
    obj->table = table;
    obj->format = static_cast<uint8_t>(format);
    obj->entries = entries;
}

void GXLoadTlut(const GXTlutObj* obj, uint32_t tlut)
{
    // A null object or a slot past 19 is ignored, leaving the loaded palettes as they were.
    if (obj && tlut < 20)
        GX::StateForChange().tluts[tlut] = *obj;
}

void GXInvalidateTexAll()
{
    // Nothing is freed or decoded here. An image whose bytes did not change costs one hash at its
    // next use and keeps its version.
    ++GX::s_textures.epoch;
}
