// Vertex descriptions and formats, direct vertex writes, display lists and the
// write-gather pipe. Every draw, written directly or called from a list, passes
// through one command decoder that turns the console's big-endian vertex stream
// (direct data and indices into arrays) into host vertices for the back ends.
#include "Platform/GX/GXBackend.h"
#include "Platform/GX/GXPaletteDraw.h"
#include "Platform/GX/GXReference.h"
#include "Platform/OS/OS.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace GX {
namespace {

struct AttrFormat
{
    uint8_t cnt = 0, type = 0, frac = 0;
};

struct VertexArray
{
    const uint8_t* base = nullptr;
    uint8_t stride = 0;
    size_t bytes = SIZE_MAX; // readable from base; the console's form is unbounded
};

struct VertexState
{
    uint8_t desc[GX_VA_MAX_ATTR] = {}; // GXAttrType per attribute
    AttrFormat fmt[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
    VertexArray arrays[GX_VA_MAX_ATTR];

    // Commands of the current GXBegin..GXEnd outside a display list.
    std::vector<uint8_t> immediate;
    // The display list being recorded, if any.
    uint8_t* list = nullptr;
    uint32_t listSize = 0, listUsed = 0;
    bool listOverflow = false;

    std::vector<uint8_t> hostVertices;
    GXWGPipe wgPipe{nullptr};
};

VertexState s_vtx;

// The attributes in the order the stream carries them.
constexpr GXAttr kStreamOrder[] = {
    GX_VA_PNMTXIDX,  GX_VA_TEX0MTXIDX, GX_VA_TEX1MTXIDX, GX_VA_TEX2MTXIDX, GX_VA_TEX3MTXIDX, GX_VA_TEX4MTXIDX,
    GX_VA_TEX5MTXIDX, GX_VA_TEX6MTXIDX, GX_VA_TEX7MTXIDX, GX_VA_POS,       GX_VA_NRM,        GX_VA_CLR0,
    GX_VA_CLR1,      GX_VA_TEX0,       GX_VA_TEX1,       GX_VA_TEX2,       GX_VA_TEX3,       GX_VA_TEX4,
    GX_VA_TEX5,      GX_VA_TEX6,       GX_VA_TEX7,
};

bool IsMatrixIndex(int attr)
{
    return attr <= GX_VA_TEX7MTXIDX;
}

int ComponentBytes(int type)
{
    switch (type)
    {
    case GX_U8:
    case GX_S8:
        return 1;
    case GX_U16:
    case GX_S16:
        return 2;
    default:
        return 4;
    }
}

int ColorBytes(int type)
{
    switch (type)
    {
    case GX_RGB565:
    case GX_RGBA4:
        return 2;
    case GX_RGB8:
    case GX_RGBA6:
        return 3;
    default:
        return 4;
    }
}

int ComponentCount(int attr, const AttrFormat& f)
{
    if (attr == GX_VA_POS)
        return f.cnt == GX_POS_XY ? 2 : 3;
    if (attr == GX_VA_NRM)
        return f.cnt == GX_NRM_XYZ ? 3 : 9;
    return f.cnt == GX_TEX_S ? 1 : 2; // texture coordinates
}

// Bytes of one attribute's data (direct, or one array element).
int DataBytes(int attr, const AttrFormat& f)
{
    if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1)
        return ColorBytes(f.type);
    return ComponentCount(attr, f) * ComponentBytes(f.type);
}

// Bytes one vertex takes in the stream with format `vat`.
int StreamVertexBytes(int vat)
{
    int bytes = 0;
    for (GXAttr attr : kStreamOrder)
    {
        const int type = s_vtx.desc[attr];
        if (type == GX_NONE)
            continue;
        if (IsMatrixIndex(attr))
            bytes += 1;
        else if (type == GX_DIRECT)
            bytes += DataBytes(attr, s_vtx.fmt[vat][attr]);
        else
        {
            const int indices = attr == GX_VA_NRM && s_vtx.fmt[vat][attr].cnt == GX_NRM_NBT3 ? 3 : 1;
            bytes += indices * (type == GX_INDEX8 ? 1 : 2);
        }
    }
    return bytes;
}

VertexLayout MakeLayout(int vat)
{
    VertexLayout l{};
    l.pos = l.nrm = l.clr[0] = l.clr[1] = l.mtxIdx = -1;
    for (int& t : l.tex)
        t = -1;
    int at = 0;
    for (int attr = 0; attr < GX_VA_MAX_ATTR; ++attr)
    {
        if (s_vtx.desc[attr] != GX_NONE)
            l.attrMask |= 1u << attr;
    }
    if (l.attrMask & (1u << GX_VA_POS))
    {
        l.pos = at;
        at += 12;
    }
    if (l.attrMask & (1u << GX_VA_NRM))
    {
        l.nbt = s_vtx.fmt[vat][GX_VA_NRM].cnt != GX_NRM_XYZ;
        l.nrm = at;
        at += l.nbt ? 36 : 12;
    }
    for (int c = 0; c < 2; ++c)
    {
        if (l.attrMask & (1u << (GX_VA_CLR0 + c)))
        {
            l.clr[c] = at;
            at += 4;
        }
    }
    for (int t = 0; t < 8; ++t)
    {
        if (l.attrMask & (1u << (GX_VA_TEX0 + t)))
        {
            l.tex[t] = at;
            at += 8;
        }
    }
    if (l.attrMask & 0x1FF)
    {
        l.mtxIdx = at;
        at += 12; // position index, three bytes of padding, eight texture indices
    }
    l.stride = at;
    return l;
}

// One component of `Type` as a float; integers scaled by `scale` (2^-frac).
template <int Type>
float ReadComponent(const uint8_t* p, float scale)
{
    if constexpr (Type == GX_U8)
        return p[0] * scale;
    else if constexpr (Type == GX_S8)
        return static_cast<int8_t>(p[0]) * scale;
    else if constexpr (Type == GX_U16)
        return Endian::LoadBig<uint16_t>(p) * scale;
    else if constexpr (Type == GX_S16)
        return Endian::LoadBig<int16_t>(p) * scale;
    else
        return Endian::LoadBig<float>(p);
}

void ReadColor(const uint8_t* p, int type, uint8_t out[4])
{
    auto expand = [](unsigned v, int bits) { return static_cast<uint8_t>((v << (8 - bits)) | (v >> (2 * bits - 8))); };
    switch (type)
    {
    case GX_RGB565:
    {
        const unsigned v = Endian::LoadBig<uint16_t>(p);
        out[0] = expand(v >> 11, 5);
        out[1] = expand((v >> 5) & 63, 6);
        out[2] = expand(v & 31, 5);
        out[3] = 255;
        break;
    }
    case GX_RGB8:
    case GX_RGBX8:
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
        break;
    case GX_RGBA4:
    {
        const unsigned v = Endian::LoadBig<uint16_t>(p);
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<uint8_t>(((v >> (12 - 4 * i)) & 15) * 17);
        break;
    }
    case GX_RGBA6:
    {
        const unsigned v = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
        for (int i = 0; i < 4; ++i)
            out[i] = expand((v >> (18 - 6 * i)) & 63, 6);
        break;
    }
    default:
        std::memcpy(out, p, 4);
        break;
    }
}

// Readers of one attribute's data into its place in a host vertex: N
// components of Type as floats, or a colour of Type as RGBA bytes.
using AttributeReader = void (*)(const uint8_t* src, float scale, uint8_t* dst);

template <int Type, int N>
void ReadVector(const uint8_t* src, float scale, uint8_t* dst)
{
    constexpr int kStep = Type == GX_U8 || Type == GX_S8 ? 1 : Type == GX_U16 || Type == GX_S16 ? 2 : 4;
    float v[N];
    for (int i = 0; i < N; ++i)
        v[i] = ReadComponent<Type>(src + i * kStep, scale);
    std::memcpy(dst, v, sizeof v);
}

template <int Type>
void ReadColorOf(const uint8_t* src, float, uint8_t* dst)
{
    ReadColor(src, Type, dst);
}

template <int N>
AttributeReader VectorReader(int type)
{
    switch (type)
    {
    case GX_U8:
        return ReadVector<GX_U8, N>;
    case GX_S8:
        return ReadVector<GX_S8, N>;
    case GX_U16:
        return ReadVector<GX_U16, N>;
    case GX_S16:
        return ReadVector<GX_S16, N>;
    default:
        return ReadVector<GX_F32, N>;
    }
}

AttributeReader ColorReader(int type)
{
    switch (type)
    {
    case GX_RGB565:
        return ReadColorOf<GX_RGB565>;
    case GX_RGB8:
    case GX_RGBX8:
        return ReadColorOf<GX_RGB8>;
    case GX_RGBA4:
        return ReadColorOf<GX_RGBA4>;
    case GX_RGBA6:
        return ReadColorOf<GX_RGBA6>;
    default:
        return ReadColorOf<GX_RGBA8>;
    }
}

// One attribute of the stream, as a draw decodes it: a matrix index (one
// byte copied), direct data, or an 8- or 16-bit index into an array.
struct DecodeStep
{
    AttributeReader read = nullptr; // null: a matrix index
    const uint8_t* base = nullptr;  // the array of an indexed attribute
    uint32_t stride = 0;
    size_t arrayBytes = 0;  // readable from base
    uint8_t indexBytes = 0; // 0: direct data in the stream
    uint8_t dataBytes = 0;  // bytes of direct data, or of one array element read
    int dst = 0;            // offset in the host vertex
    float scale = 1.0f;
};

// The steps of the draw being decoded (kept to reuse their storage).
std::vector<DecodeStep> s_decodeSteps;

// The steps of every attribute of format `vat`, in stream order. False (after
// a report) when an indexed attribute has no array.
bool MakeDecodeSteps(int vat, const VertexLayout& l, std::vector<DecodeStep>& steps)
{
    steps.clear();
    for (GXAttr attr : kStreamOrder)
    {
        const int type = s_vtx.desc[attr];
        if (type == GX_NONE)
            continue;
        DecodeStep step;
        if (IsMatrixIndex(attr))
        {
            // Position index first, then the texture indices after padding.
            step.dataBytes = 1;
            step.dst = l.mtxIdx + (attr == GX_VA_PNMTXIDX ? 0 : 3 + attr);
            steps.push_back(step);
            continue;
        }
        const AttrFormat& f = s_vtx.fmt[vat][attr];
        const int n = attr == GX_VA_NRM ? 3 : ComponentCount(attr, f);
        if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1)
        {
            step.read = ColorReader(f.type);
            step.dst = l.clr[attr - GX_VA_CLR0];
        }
        else
        {
            step.read = n == 1 ? VectorReader<1>(f.type) : n == 2 ? VectorReader<2>(f.type) : VectorReader<3>(f.type);
            step.dst = attr == GX_VA_POS ? l.pos : attr == GX_VA_NRM ? l.nrm : l.tex[attr - GX_VA_TEX0];
            // Normals have fixed fractions: 6 bits in bytes, 14 in shorts.
            const int bytes = ComponentBytes(f.type);
            const int frac = attr == GX_VA_NRM ? (bytes == 1 ? 6 : bytes == 2 ? 14 : 0) : f.frac;
            step.scale = 1.0f / static_cast<float>(1u << frac);
        }
        if (type == GX_DIRECT)
        {
            // Direct normals with binormal and tangent are nine components in a row.
            step.dataBytes = static_cast<uint8_t>(DataBytes(attr, f));
            if (attr == GX_VA_NRM && l.nbt)
                step.read = VectorReader<9>(f.type);
            steps.push_back(step);
            continue;
        }
        const VertexArray& a = s_vtx.arrays[attr];
        if (!a.base)
        {
            // Once per attribute: a damaged model would say it every frame.
            static bool reported[GX_VA_MAX_ATTR] = {};
            if (!reported[attr])
                OSReport("GX: an indexed attribute %d has no array; its draws are skipped\n", attr);
            reported[attr] = true;
            return false;
        }
        step.base = a.base;
        step.stride = a.stride;
        step.arrayBytes = a.bytes;
        step.indexBytes = type == GX_INDEX8 ? 1 : 2;
        // Normal, binormal and tangent each by their own index (NBT3), or the
        // nine of one element.
        const bool threeIndices = attr == GX_VA_NRM && f.cnt == GX_NRM_NBT3;
        const bool nine = attr == GX_VA_NRM && l.nbt && !threeIndices;
        if (nine)
            step.read = VectorReader<9>(f.type);
        step.dataBytes = static_cast<uint8_t>(attr == GX_VA_CLR0 || attr == GX_VA_CLR1 ? ColorBytes(f.type)
                                                                                       : (nine ? 9 : n) *
                                                                                             ComponentBytes(f.type));
        for (int k = 0; k < (threeIndices ? 3 : 1); ++k)
        {
            steps.push_back(step);
            step.dst += 12;
        }
    }
    return true;
}

// Decodes `count` vertices of format `vat` from `stream` into host vertices.
// Returns false (after a report) when an index reaches no array or an element
// past the end of its array.
bool DecodeVertices(const uint8_t* stream, uint32_t count, int vat, const VertexLayout& l,
                    std::vector<uint8_t>& out)
{
    std::vector<DecodeStep>& steps = s_decodeSteps;
    if (!MakeDecodeSteps(vat, l, steps))
        return false;
    out.assign(static_cast<size_t>(count) * l.stride, 0);
    const uint8_t* p = stream;
    for (uint32_t v = 0; v < count; ++v)
    {
        uint8_t* host = out.data() + static_cast<size_t>(v) * l.stride;
        for (const DecodeStep& s : steps)
        {
            if (s.indexBytes == 0)
            {
                if (s.read)
                    s.read(p, s.scale, host + s.dst);
                else
                    host[s.dst] = *p;
                p += s.dataBytes;
                continue;
            }
            const unsigned idx = s.indexBytes == 1 ? *p : Endian::LoadBig<uint16_t>(p);
            p += s.indexBytes;
            if (static_cast<size_t>(idx) * s.stride + s.dataBytes > s.arrayBytes)
            {
                ReportOnce("GX: an index reads past the end of its vertex array; the draw is skipped");
                return false;
            }
            s.read(s.base + static_cast<size_t>(idx) * s.stride, s.scale, host + s.dst);
        }
    }
    return true;
}

// Keeps the depth plane of the draw's last triangle, the reference of later
// draws in co-planar mode. Draws without triangles and triangles without area
// on the screen leave the plane as it was.
void NoteDepthPlane(Pipe& pipe, const DrawCall& call)
{
    const uint32_t n = call.count;
    uint32_t corner[3];
    switch (call.prim)
    {
    case GX_TRIANGLES:
    case GX_TRIANGLESTRIP:
        if (n < 3)
            return;
        corner[0] = call.prim == GX_TRIANGLES ? (n / 3) * 3 - 3 : n - 3;
        corner[1] = corner[0] + 1;
        corner[2] = corner[0] + 2;
        break;
    case GX_TRIANGLEFAN:
    case GX_QUADS:
        if (n < 3 || (call.prim == GX_QUADS && n < 4))
            return;
        corner[0] = call.prim == GX_QUADS ? (n / 4) * 4 - 4 : 0;
        corner[1] = call.prim == GX_QUADS ? corner[0] + 2 : n - 2;
        corner[2] = call.prim == GX_QUADS ? corner[0] + 3 : n - 1;
        break;
    default:
        return;
    }
    float p[3][3];
    for (int i = 0; i < 3; ++i)
    {
        float clip[4];
        Reference::ClipPosition(pipe, *call.layout, call.vertices + size_t(corner[i]) * call.layout->stride, clip);
        if (!(clip[3] > 0.0f))
            return; // behind the eye: no plane on the screen
        WindowPosition(pipe, clip, p[i]);
    }
    // Solve z = a x + b y + c through the three corners.
    const double ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
    const double vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1], vz = p[2][2] - p[0][2];
    const double det = ux * vy - uy * vx;
    if (std::fabs(det) < 1e-9)
        return;
    const double a = (uz * vy - uy * vz) / det, b = (ux * vz - uz * vx) / det;
    pipe.zPlane[0] = float(a);
    pipe.zPlane[1] = float(b);
    pipe.zPlane[2] = float(p[0][2] - a * p[0][0] - b * p[0][1] - kCoPlanarPull);
}

// The pipe's vertex attributes of a draw in format vat.
Pipe& PipeForLayout(const VertexLayout& layout)
{
    Pipe& pipe = State();
    pipe.config.attrMask = layout.attrMask;
    pipe.config.nbt = layout.nbt;
    return pipe;
}

// The triangles of palette draws gathered for the back ends that draw
// palettes: vertices in one layout, each naming the matrix memory its
// palette left, and the corners of their triangles.
struct PaletteBatch
{
    bool gathering = false;   // inside CallPaletteLists
    bool memoryTaken = false; // the current palette's memory is in `memories`
    VertexLayout layout{};
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;
    std::vector<uint32_t> indices;
    std::vector<float> memories; // kPaletteRows x 4 floats each
};

PaletteBatch s_batch;

// A decoded vertex layout as a palette draw's: the matrix indices always
// present (the position index the pipe's current matrix when the format has
// none), with the memory's number beside them.
VertexLayout PaletteLayout(const VertexLayout& l)
{
    VertexLayout out = l;
    if (out.mtxIdx < 0)
    {
        out.mtxIdx = out.stride;
        out.stride += 12;
    }
    out.palette = true;
    return out;
}

// Draws what the batch holds as one draw of the GL back end, which draws
// palettes; the pipe's configuration is left as it was.
void FlushPaletteBatch()
{
    PaletteBatch& b = s_batch;
    if (!b.indices.empty())
    {
        Pipe& pipe = State();
        const Config config = pipe.config;
        PipeForLayout(b.layout);
        DrawCall call{GX_TRIANGLES, b.vertexCount, b.vertices.data(), &b.layout};
        call.indices = b.indices.data();
        call.indexCount = static_cast<uint32_t>(b.indices.size());
        call.memories = reinterpret_cast<const float(*)[4]>(b.memories.data());
        call.memoryCount = static_cast<int>(b.memories.size() / (4 * kPaletteRows));
        pipe.config.matrixPalettes = 1;
        GLBackend()->Draw(pipe, call);
        pipe.config = config;
    }
    b.vertices.clear();
    b.vertexCount = 0;
    b.indices.clear();
    b.memories.clear();
    b.memoryTaken = false;
}

// The corners of the triangles of a primitive of `n` vertices from `first`,
// each triangle's in the order the rasteriser takes them from the primitive:
// in a strip every second triangle starts with its second corner (keeping
// its facing and its last corner); a fan turns about its first vertex; a
// quad is (0, 1, 2) and (0, 2, 3), as the GL back end draws quads. False for
// lines and points.
bool AppendTriangleCorners(uint8_t prim, uint32_t first, uint32_t n, std::vector<uint32_t>& out)
{
    switch (prim)
    {
    case GX_TRIANGLES:
        for (uint32_t i = 0; i + 2 < n; i += 3)
            out.insert(out.end(), {first + i, first + i + 1, first + i + 2});
        return true;
    case GX_TRIANGLESTRIP:
        for (uint32_t i = 0; i + 2 < n; ++i)
        {
            const uint32_t odd = i & 1;
            out.insert(out.end(), {first + i + odd, first + i + 1 - odd, first + i + 2});
        }
        return true;
    case GX_TRIANGLEFAN:
        for (uint32_t i = 0; i + 2 < n; ++i)
            out.insert(out.end(), {first, first + i + 1, first + i + 2});
        return true;
    case GX_QUADS:
        for (uint32_t q = 0; q + 3 < n; q += 4)
        {
            const uint32_t b = first + q;
            out.insert(out.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        return true;
    default:
        return false;
    }
}

// Adds a decoded primitive, drawn with the pipe's matrix memory as it stands,
// to the batch; false (nothing added) for lines and points, and when the back
// end does not draw palettes in the pipe's configuration.
bool GatherPalettePrimitive(Backend& gl, const Pipe& pipe, const DrawCall& call)
{
    PaletteBatch& b = s_batch;
    if (!gl.DrawsPalettes(pipe))
        return false;
    const VertexLayout layout = PaletteLayout(*call.layout);
    // A vertex numbers its memory in 16 bits.
    const bool full = !b.memoryTaken && b.memories.size() >= size_t(0xFFFF) * 4 * kPaletteRows;
    if (!b.indices.empty() && (full || !(layout == b.layout)))
        FlushPaletteBatch();
    const size_t cornersBefore = b.indices.size();
    if (!AppendTriangleCorners(call.prim, b.vertexCount, call.count, b.indices))
        return false;
    if (b.indices.size() == cornersBefore)
        return true; // no whole triangle: nothing drawn
    b.layout = layout;
    if (!b.memoryTaken)
    {
        // The memory as the palette's loads left it, normal rows widened to 4.
        const size_t at = b.memories.size();
        b.memories.resize(at + 4 * kPaletteRows);
        float* rows = b.memories.data() + at;
        std::memcpy(rows, pipe.posMtx, sizeof pipe.posMtx);
        for (int r = 0; r < kNrmMtxRows; ++r)
        {
            float* row = rows + 4 * (kPosMtxRows + r);
            std::memcpy(row, pipe.nrmMtx[r], sizeof(float) * 3);
            row[3] = 0.0f;
        }
        b.memoryTaken = true;
    }
    const uint32_t memory = static_cast<uint32_t>(b.memories.size() / (4 * kPaletteRows) - 1);
    const size_t from = b.vertices.size(), in = size_t(call.layout->stride), out = size_t(layout.stride);
    b.vertices.resize(from + out * call.count);
    for (uint32_t v = 0; v < call.count; ++v)
    {
        uint8_t* dst = b.vertices.data() + from + out * v;
        std::memcpy(dst, call.vertices + in * v, in);
        if (call.layout->mtxIdx < 0)
        {
            std::memset(dst + layout.mtxIdx, 0, 12);
            dst[layout.mtxIdx] = static_cast<uint8_t>(pipe.currentPnMtx);
        }
        dst[layout.mtxIdx + 1] = static_cast<uint8_t>(memory & 0xFF);
        dst[layout.mtxIdx + 2] = static_cast<uint8_t>(memory >> 8);
        dst[layout.mtxIdx + 3] = 0;
    }
    b.vertexCount += call.count;
    return true;
}

void DrawDecoded(uint8_t prim, int vat, uint32_t count, const uint8_t* stream)
{
    const VertexLayout layout = MakeLayout(vat);
    if (count == 0 || !(layout.attrMask & (1u << GX_VA_POS)))
        return;
    if (!DecodeVertices(stream, count, vat, layout, s_vtx.hostVertices))
        return;
    Pipe& pipe = PipeForLayout(layout);
    NoteEfbDraw();
    const DrawCall call{prim, count, s_vtx.hostVertices.data(), &layout};
    if (Backend* gl = GLBackend())
    {
        const bool batching = s_batch.gathering;
        if (!batching || !GatherPalettePrimitive(*gl, pipe, call))
        {
            // Drawn now, after the triangles gathered before it.
            if (batching)
                FlushPaletteBatch();
            gl->Draw(pipe, call);
        }
    }
    if (Backend* ref = ReferenceBackend())
        ref->Draw(pipe, call);
    if (!pipe.config.coPlanar)
        NoteDepthPlane(pipe, call);
}

// Runs a command stream (a display list, or the commands of one GXBegin).
void RunCommands(const uint8_t* p, size_t size)
{
    const uint8_t* end = p + size;
    while (p < end)
    {
        const uint8_t op = *p;
        if (op == GX_NOP || op == GX_CMD_INVL_VC)
        {
            ++p;
            continue;
        }
        if ((op & 0x80) != 0 && (op & GX_OPCODE_MASK) >= GX_QUADS && (op & GX_OPCODE_MASK) <= GX_POINTS)
        {
            if (end - p < 3)
                break;
            const int vat = op & GX_VAT_MASK;
            const uint32_t count = Endian::LoadBig<uint16_t>(p + 1);
            p += 3;
            const size_t bytes = static_cast<size_t>(count) * StreamVertexBytes(vat);
            if (bytes > static_cast<size_t>(end - p))
            {
                OSReportOncePerCause("GX: a draw of %u vertices runs past the end of its display list; the list stops\n",
                                     count);
                return;
            }
            DrawDecoded(op & GX_OPCODE_MASK, vat, count, p);
            p += bytes;
            continue;
        }
        // Register loads are not recorded by this library's display lists. A
        // list is drawn again every frame: said once per command.
        OSReportOncePerCause("GX: display list command 0x%02x is not understood; the rest of the list is skipped\n",
                             op);
        return;
    }
}

void Emit(const void* bytes, size_t n)
{
    if (s_vtx.list)
    {
        if (s_vtx.listUsed + n > s_vtx.listSize)
        {
            s_vtx.listOverflow = true;
            return;
        }
        std::memcpy(s_vtx.list + s_vtx.listUsed, bytes, n);
        s_vtx.listUsed += static_cast<uint32_t>(n);
        return;
    }
    const size_t at = s_vtx.immediate.size();
    s_vtx.immediate.resize(at + n);
    std::memcpy(s_vtx.immediate.data() + at, bytes, n);
}

template <class T>
void EmitBig(T v)
{
    uint8_t b[sizeof(T)];
    Endian::StoreBig(b, v);
    Emit(b, sizeof b);
}

// Direct vertex data: each value big-endian, one after another.
template <class... T>
void EmitValues(T... values)
{
    (EmitBig(values), ...);
}

} // namespace

void ResetVertexState()
{
    std::memset(s_vtx.desc, 0, sizeof s_vtx.desc);
    for (auto& vat : s_vtx.fmt)
    {
        for (AttrFormat& f : vat)
            f = AttrFormat{};
    }
    for (VertexArray& a : s_vtx.arrays)
        a = VertexArray{};
    s_vtx.immediate.clear();
    s_vtx.list = nullptr;
}

const uint8_t* ArrayBase(int attr)
{
    return attr >= 0 && attr < GX_VA_MAX_ATTR ? s_vtx.arrays[attr].base : nullptr;
}

bool RecordingDisplayList()
{
    return s_vtx.list != nullptr;
}

void PrepareDraw(int vat)
{
    if (vat < 0 || vat >= GX_MAX_VTXFMT)
        return;
    const VertexLayout layout = MakeLayout(vat);
    if (!(layout.attrMask & (1u << GX_VA_POS)))
        return;
    Pipe& pipe = PipeForLayout(layout);
    if (Backend* gl = GLBackend())
    {
        gl->Prepare(pipe);
        // Geometry whose vertices name their matrices may be drawn through
        // palettes (CallPaletteLists), with a program of its own.
        if (layout.attrMask & (1u << GX_VA_PNMTXIDX))
        {
            pipe.config.matrixPalettes = 1;
            gl->Prepare(pipe);
            pipe.config.matrixPalettes = 0;
        }
    }
    if (Backend* ref = ReferenceBackend())
        ref->Prepare(pipe);
}

void CallPaletteLists(const PaletteSet& set)
{
    // One palette's list is drawn as GXCallDisplayList draws it: gathered, it
    // would save no draw worth a program of its own, which the graphics
    // driver compiles when it first draws with it. While a display list is
    // recorded the lists draw one by one, as GXCallDisplayList draws them then.
    const bool gather = !s_vtx.list && set.paletteCount > 1;
    s_batch.gathering = gather;
    for (int p = 0; p < set.paletteCount; ++p)
    {
        const Palette& palette = set.palettes[p];
        for (int e = 0; e < palette.entryCount; ++e)
        {
            const PaletteEntry& entry = palette.entries[e];
            GXLoadPosMtxImm(set.pos[entry.matrix], entry.slot);
            if (set.tex && set.nrm)
            {
                GXLoadTexMtxImm(set.tex[entry.matrix], GX_TEXMTX0 + entry.slot, GX_MTX3x4);
                GXLoadNrmMtxImm(set.nrm[entry.matrix], entry.slot);
            }
        }
        s_batch.memoryTaken = false;
        GXCallDisplayList(palette.list, palette.listSize);
    }
    if (gather && GLBackend())
        FlushPaletteBatch();
    s_batch.gathering = false;
}

} // namespace GX


void GXSetVtxDesc(GXAttr attr, GXAttrType type)
{
    if (attr == GX_VA_NBT)
    {
        // Normal, binormal and tangent share the normal's description.
        GX::s_vtx.desc[GX_VA_NRM] = static_cast<uint8_t>(type);
        return;
    }
    if (attr < 0 || attr >= GX_VA_MAX_ATTR || attr > GX_VA_TEX7)
        return;
    if (GX::IsMatrixIndex(attr) && type != GX_NONE && type != GX_DIRECT)
    {
        GX::ReportOnce("GX: matrix indices are always direct; the description is taken as direct");
        type = GX_DIRECT;
    }
    GX::s_vtx.desc[attr] = static_cast<uint8_t>(type);
}

void GXSetVtxDescv(const GXVtxDescList* list)
{
    for (; list && list->attr != GX_VA_NULL; ++list)
        GXSetVtxDesc(list->attr, list->type);
}

void GXClearVtxDesc()
{
    std::memset(GX::s_vtx.desc, 0, sizeof GX::s_vtx.desc);
}

void GXGetVtxDesc(GXAttr attr, GXAttrType* type)
{
    if (attr == GX_VA_NBT)
        attr = GX_VA_NRM;
    *type = attr >= 0 && attr <= GX_VA_TEX7 ? static_cast<GXAttrType>(GX::s_vtx.desc[attr]) : GX_NONE;
}

void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, uint8_t frac)
{
    if (attr == GX_VA_NBT)
    {
        attr = GX_VA_NRM;
        if (cnt == GX_NRM_XYZ)
            cnt = GX_NRM_NBT;
    }
    if (fmt < 0 || fmt >= GX_MAX_VTXFMT || attr < GX_VA_POS || attr > GX_VA_TEX7)
        return;
    GX::s_vtx.fmt[fmt][attr] = GX::AttrFormat{static_cast<uint8_t>(cnt), static_cast<uint8_t>(type),
                                      static_cast<uint8_t>(frac & 31)};
}

void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list)
{
    for (; list && list->attr != GX_VA_NULL; ++list)
        GXSetVtxAttrFmt(fmt, list->attr, list->cnt, list->type, list->frac);
}

void GXSetArray(GXAttr attr, const void* base, uint8_t stride)
{
    GXSetArray(attr, base, stride, SIZE_MAX);
}

void GXSetArray(GXAttr attr, const void* base, uint8_t stride, size_t bytes)
{
    if (attr == GX_VA_NBT)
        attr = GX_VA_NRM;
    if (attr < 0 || attr >= GX_VA_MAX_ATTR)
        return;
    GX::s_vtx.arrays[attr] = GX::VertexArray{static_cast<const uint8_t*>(base), stride, base ? bytes : 0};
}

uint32_t GXArrayElementBytes(GXAttr attr, GXCompCnt cnt, GXCompType type)
{
    if (attr == GX_VA_NBT)
    {
        attr = GX_VA_NRM;
        if (cnt == GX_NRM_XYZ)
            cnt = GX_NRM_NBT;
    }
    if (attr < GX_VA_POS || attr > GX_VA_TEX7)
        return 0;
    const GX::AttrFormat f{static_cast<uint8_t>(cnt), static_cast<uint8_t>(type), 0};
    // Normal, binormal and tangent by three indices read three components each.
    if (attr == GX_VA_NRM && cnt == GX_NRM_NBT3)
        return uint32_t(3 * GX::ComponentBytes(type));
    return uint32_t(GX::DataBytes(attr, f));
}

void GXInvalidateVtxCache()
{
    // Vertex data is read at every draw: no cache to invalidate.
}

void GXBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count)
{
    if (!GX::s_vtx.list)
        GX::s_vtx.immediate.clear();
    GX::EmitBig<uint8_t>(static_cast<uint8_t>(int(type) | (int(fmt) & int(GX_VAT_MASK))));
    GX::EmitBig<uint16_t>(count);
}

void GXEnd()
{
    if (GX::s_vtx.list)
        return;
    GX::RunCommands(GX::s_vtx.immediate.data(), GX::s_vtx.immediate.size());
    GX::s_vtx.immediate.clear();
}

void GXPosition3f32(float x, float y, float z)
{
    GX::EmitValues(x, y, z);
}
void GXPosition2f32(float x, float y)
{
    GX::EmitValues(x, y);
}
void GXPosition3s16(int16_t x, int16_t y, int16_t z)
{
    GX::EmitValues(x, y, z);
}
void GXPosition3u16(uint16_t x, uint16_t y, uint16_t z)
{
    GX::EmitValues(x, y, z);
}
void GXPosition3s8(int8_t x, int8_t y, int8_t z)
{
    GX::EmitValues(x, y, z);
}
void GXPosition3u8(uint8_t x, uint8_t y, uint8_t z)
{
    GX::EmitValues(x, y, z);
}
void GXPosition2s16(int16_t x, int16_t y)
{
    GX::EmitValues(x, y);
}
void GXPosition1x8(uint8_t index)
{
    GX::EmitValues(index);
}
void GXPosition1x16(uint16_t index)
{
    GX::EmitValues(index);
}
void GXNormal3f32(float x, float y, float z)
{
    GX::EmitValues(x, y, z);
}
void GXNormal3s16(int16_t x, int16_t y, int16_t z)
{
    GX::EmitValues(x, y, z);
}
void GXNormal3s8(int8_t x, int8_t y, int8_t z)
{
    GX::EmitValues(x, y, z);
}
void GXNormal1x8(uint8_t index)
{
    GX::EmitValues(index);
}
void GXNormal1x16(uint16_t index)
{
    GX::EmitValues(index);
}
void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    GX::EmitValues(r, g, b, a);
}
void GXColor3u8(uint8_t r, uint8_t g, uint8_t b)
{
    GX::EmitValues(r, g, b);
}
void GXColor1u32(uint32_t rgba)
{
    GX::EmitValues(rgba);
}
void GXColor1u16(uint16_t packed)
{
    GX::EmitValues(packed);
}
void GXColor1x8(uint8_t index)
{
    GX::EmitValues(index);
}
void GXColor1x16(uint16_t index)
{
    GX::EmitValues(index);
}
void GXTexCoord2f32(float s, float t)
{
    GX::EmitValues(s, t);
}
void GXTexCoord1f32(float s)
{
    GX::EmitValues(s);
}
void GXTexCoord2s16(int16_t s, int16_t t)
{
    GX::EmitValues(s, t);
}
void GXTexCoord2u16(uint16_t s, uint16_t t)
{
    GX::EmitValues(s, t);
}
void GXTexCoord2s8(int8_t s, int8_t t)
{
    GX::EmitValues(s, t);
}
void GXTexCoord2u8(uint8_t s, uint8_t t)
{
    GX::EmitValues(s, t);
}
void GXTexCoord1x8(uint8_t index)
{
    GX::EmitValues(index);
}
void GXTexCoord1x16(uint16_t index)
{
    GX::EmitValues(index);
}
void GXMatrixIndex1u8(uint8_t index)
{
    GX::EmitValues(index);
}

void GXBeginDisplayList(void* list, uint32_t size)
{
    GX::s_vtx.list = static_cast<uint8_t*>(list);
    GX::s_vtx.listSize = size;
    GX::s_vtx.listUsed = 0;
    GX::s_vtx.listOverflow = false;
}

uint32_t GXEndDisplayList()
{
    if (!GX::s_vtx.list)
        return 0;
    uint32_t used = GX::s_vtx.listUsed;
    // Pad with no-ops to the next 32 bytes, as the console's lists are.
    while (used % 32 != 0 && used < GX::s_vtx.listSize)
        GX::s_vtx.list[used++] = GX_NOP;
    const bool fits = !GX::s_vtx.listOverflow && used % 32 == 0;
    if (!fits)
        OSReport("GX: a display list did not fit its %u bytes\n", GX::s_vtx.listSize);
    GX::s_vtx.list = nullptr;
    return fits ? used : 0;
}

void GXCallDisplayList(const void* list, uint32_t size)
{
    if (!list)
        return;
    GX::RunCommands(static_cast<const uint8_t*>(list), size);
}

GXWGPipe* GXRedirectWriteGatherPipe(void* dest)
{
    GX::s_vtx.wgPipe.next = static_cast<uint8_t*>(dest);
    return &GX::s_vtx.wgPipe;
}

void GXRestoreWriteGatherPipe()
{
    GX::s_vtx.wgPipe.next = nullptr;
}
