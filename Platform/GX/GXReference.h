// The CPU reference of the graphics pipe: the same calls drawn in software,
// stage by stage as the console computes them (transform, texture-coordinate
// generation, lighting, combiners in integers, indirect stages, alpha compare,
// fog, depth, blending). It is the oracle of the GL back end's tests, and the
// back end of last resort where no GL context can be made.
//
// Rasterisation follows GL's rules so that both cover the same pixels: vertex
// positions snapped to 1/256 pixel, pixel centres at half-integers, attributes
// interpolated perspective-correctly at the centres. Pixels whose centre lies
// exactly on a triangle's edge are owned by one of the two triangles by a rule
// GL leaves to the implementation; the reference marks them (`EdgeTies`), and
// likewise the pixels whose rasterised colour GL's float arithmetic may round
// to the other step: where the interpolated colour lies in the middle between
// two steps, or where a lit vertex colour (which both quantise to a step) did.
#pragma once

#include "Platform/GX/GXBackend.h"

#include <unordered_map>
#include <vector>

namespace GX {

class Reference : public Backend
{
public:
    Reference();

    void Draw(const Pipe& pipe, const DrawCall& draw) override;
    void CopyDisplay(const Pipe& pipe, const void* xfb) override;
    void CopyTexture(const Pipe& pipe, const void* dest) override;
    void Clear(const Pipe& pipe, const int rect[4]) override;
    void ReadEfb(int x, int y, int w, int h, uint8_t* rgba, uint32_t* depth) override;
    bool ReadDisplay(const void* xfb, Picture& out) override;
    void InvalidateTextures() override {}

    // One byte per frame-buffer pixel: non-zero where a pixel centre fell on
    // an edge, or its rasterised colour on a rounding tie, since the last
    // ClearEdgeTies.
    const std::vector<uint8_t>& EdgeTies() const { return ties_; }
    void ClearEdgeTies();

    // A processed vertex: clip position, the two lit colours (RGBA 0..255) and
    // the generated texture coordinates (s, t, q). `colorTie` is the colour with
    // each lit component that lay within kColorTie of the middle between two
    // steps rounded the other way (the colour itself elsewhere).
    struct Vertex
    {
        float clip[4];
        float color[2][4];
        float colorTie[2][4];
        float tex[8][3];
    };
    // Steps: the float arithmetic of lighting and interpolation (GL's, the
    // reference's) keeps well within this of the exact value.
    static constexpr float kColorTie = 1.0f / 256.0f;
    // The vertex stage alone (transform, generation, lighting), for tests.
    static Vertex ProcessVertex(const Pipe& pipe, const VertexLayout& layout, const uint8_t* vertex);
    // Its clip-space position alone.
    static void ClipPosition(const Pipe& pipe, const VertexLayout& layout, const uint8_t* vertex, float clip[4]);

private:
    struct ScreenVertex
    {
        float x, y, z, invW; // screen pixels (rows from the top), depth 0..1, 1/w
        const Vertex* v;
    };
    void DrawTriangle(const Pipe& pipe, const Vertex* a, const Vertex* b, const Vertex* c);
    // GL's rules: a point is the square of its size about the vertex, every
    // pixel of it shaded with the vertex's values; a line of width w is the
    // parallelogram w pixels across its major axis from end to end, its values
    // interpolated along it. The pixels at a line's ends count as ties.
    void DrawPoint(const Pipe& pipe, const Vertex& v);
    void DrawLine(const Pipe& pipe, const Vertex& a, const Vertex& b);
    void RasterTriangle(const Pipe& pipe, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
    void ShadePixel(const Pipe& pipe, int x, int y, float depth, const float color[2][4], const float tex[8][3],
                    const float texDx[8][3], const float texDy[8][3]);
    ScreenVertex ToScreen(const Pipe& pipe, const Vertex& v) const;

    std::vector<uint8_t> color_;  // kEfbWidth x kEfbHeight RGBA
    std::vector<uint32_t> depth_; // 24-bit
    std::vector<uint8_t> ties_;
    std::unordered_map<const void*, Picture> displays_;
    std::unordered_map<const void*, Picture> copies_;
    friend struct ReferenceSampler;
};

} // namespace GX
