// Drawing a movie instance through the renderer: the stage placed in the
// viewport without scaling and centred, the display list walked by depth with
// each entry's matrix and colour transform, masks by clip depth, blend modes,
// shapes from their cached meshes, texts glyph by glyph; and the textures a
// movie definition makes for its bitmaps and gradients.
#include "Platform/SWF/SWFMovie.h"

#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>

namespace SWF {

namespace {

// Turns the current state of a movie instance into renderer calls, and makes the textures those
// calls need on first use. Display opens the frame and hands the root's list to DrawList, which
// reaches nested sprites through DrawInstance and ends in DrawShape or DrawText, with matrices and
// colour transforms multiplied on the way down. One DisplayState travels along by reference and
// carries the mask level and whether a mask is being submitted, so code that changes either must
// restore it. ApplyFill asks the movie definition for bitmap and gradient textures, which it
// caches, failures included. The small conversions at the top only reorder values into the
// renderer's layout.
GMatrix2D ToRenderer(const Matrix& m)
{
    GMatrix2D g;
    g.M[0][0] = m.a;
    g.M[0][1] = m.c;
    g.M[0][2] = m.tx;
    g.M[1][0] = m.b;
    g.M[1][1] = m.d;
    g.M[1][2] = m.ty;
    return g;
}

// Row i is a colour channel, with the multiplier in column 0 and the addend in column 1. Addends
// stay in 0..255 units, the scale CxForm::Apply works in.
Cxform ToRenderer(const CxForm& cx)
{
    Cxform g;
    for (int i = 0; i < 4; ++i)
    {
        g.M_[i][0] = cx.mul[i];
        g.M_[i][1] = cx.add[i];
    }
    return g;
}

GColor ToRenderer(Rgba c)
{
    return GColor(c.r, c.g, c.b, c.a);
}

// Gradient textures: a linear gradient is 256 × 1 texels across the gradient
// square (-16384..16384 twips before the fill's matrix); a radial one 64 × 64
// with the ratio growing from the centre to the square's inscribed circle.
constexpr int kLinearGradientWidth = 256;
// ApplyFill and GradientTexture both size their work from these two constants. They must use the
// same ones, or the texel matrix would no longer fit the texture.
constexpr int kRadialGradientSize = 64;

// Takes a ratio in 0..255 and needs at least one stop, because front() is read unchecked;
// GradientTexture turns empty lists away first. Ratios before the first stop or after the last
// take that stop's colour.
Rgba GradientColour(const FillStyle& fill, float ratio)
{
    const std::vector<GradientStop>& stops = fill.stops;
    if (ratio <= stops.front().ratio)
        return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i)
    {
        const GradientStop& a = stops[i - 1];
        const GradientStop& b = stops[i];
        if (ratio <= b.ratio)
        {
            // Getting here means the ratio lies above a's and not above b's, so t is above 0 and
            // at most 1. With stops at 0 and 255, a ratio of 51 gives t = 0.2.
            const float t = b.ratio == a.ratio ? 1.0f : (ratio - a.ratio) / float(b.ratio - a.ratio);
            // The bytes are promoted to int, so y - x may be negative: from 200 to 100 at t = 0.25
            // gives 175.
            auto mix = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
            return {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                    mix(a.color.a, b.color.a)};
        }
    }
    return stops.back().color;
}

// State of one Display: the renderer and the mask level reached.
struct DisplayState
{
    GRenderer* renderer;
    MovieDefImpl* def;
    // Counts masks open across all nested lists, not just the current one. It decides whether a
    // new mask starts afresh or narrows the one in force.
    int maskLevel = 0;
    bool submittingMask = false;
};

// Declared early because DrawList and DrawInstance call each other.
void DrawInstance(DisplayState& state, const CharacterInstance& instance, const Matrix& matrix, const CxForm& cxform);

// Sets the style of one batch; false when the batch draws nothing (a bitmap or
// gradient whose texture cannot be had).
bool ApplyFill(DisplayState& state, const ShapeDef& shape, const TriangleBatch& batch)
{
    GRenderer* r = state.renderer;
    if (state.submittingMask)
    {
        // A mask needs only its area, so its batches are all drawn in opaque white. Returning
        // before any texture lookup means a missing texture cannot leave a hole in the mask.
        r->FillStyleColor(GColor(255, 255, 255, 255));
        return true;
    }
    // For a stroke, style indexes the shape's line styles, not its fills, so this test must come
    // before the fills are read.
    if (batch.stroke)
    {
        r->FillStyleColor(ToRenderer(shape.lines[size_t(batch.style)].color));
        return true;
    }
    const FillStyle& fill = shape.fills[size_t(batch.style)];
    if (fill.type == FillStyle::Solid)
    {
        r->FillStyleColor(ToRenderer(fill.color));
        return true;
    }
    GRenderer::FillTexture texture;
    Matrix toTexels;
    if (fill.IsBitmap())
    {
        texture.pTexture = state.def->BitmapTexture(fill.bitmapId);
        // The fill's matrix takes bitmap pixels to shape coordinates, and the renderer needs the
        // reverse. With a plain scale of 20, a vertex at 200 twips lands on texel 10.
        toTexels = fill.matrix.Inverse();
        texture.WrapMode = fill.IsClipped() ? GRenderer::Wrap_Clamp : GRenderer::Wrap_Repeat;
        // This relies on the order of the enum: bitmap types from RepeatingBitmapHard on are
        // sampled without smoothing.
        texture.SampleMode = fill.type >= FillStyle::RepeatingBitmapHard ? GRenderer::Sample_Point
                                                                        : GRenderer::Sample_Linear;
    }
    else
    {
        texture.pTexture = state.def->GradientTexture(fill);
        const bool linear = fill.type == FillStyle::LinearGradient;
        const float w = linear ? kLinearGradientWidth : kRadialGradientSize;
        const float h = linear ? 1 : kRadialGradientSize;
        Matrix square; // the gradient square onto the texture's texels
        // For a linear gradient w is 256, so the scale is 1/128: x = -16384 gives -128 + 128 = 0,
        // and x = 16384 gives 256.
        square.a = w / 32768.0f;
        square.d = h / 32768.0f;
        square.tx = w / 2;
        square.ty = h / 2;
        // The right-hand matrix acts first: a vertex goes back into the gradient square, and from
        // there onto the texels.
        toTexels = square * fill.matrix.Inverse();
        // Clamping carries the end colours on beyond the gradient square.
        texture.WrapMode = GRenderer::Wrap_Clamp;
    }
    if (!texture.pTexture)
        return false;
    texture.TextureMatrix = ToRenderer(toTexels);
    r->FillStyleBitmap(&texture);
    return true;
}

void DrawShape(DisplayState& state, const ShapeDef& shape, const Matrix& matrix, const CxForm& cxform)
{
    const Mesh& mesh = shape.mesh;
    if (mesh.vertices.empty())
        return;
    GRenderer* r = state.renderer;
    r->SetMatrix(ToRenderer(matrix));
    r->SetCxform(ToRenderer(cxform));
    r->SetVertexData(mesh.vertices.data(), int(mesh.vertices.size()), GRenderer::Vertex_XY16i);
    r->SetIndexData(mesh.indices.data(), int(mesh.indices.size()), GRenderer::Index_16);
    for (const TriangleBatch& batch : mesh.triangles)
    {
        // A batch without its texture is skipped on its own; the shape's other batches are still
        // drawn.
        if (ApplyFill(state, shape, batch))
            r->DrawIndexedTriList(int(batch.baseVertex), 0, int(batch.vertexCount), int(batch.startIndex),
                                  int(batch.triangleCount));
    }
    if (state.submittingMask)
        return; // hairlines cover no area
    for (const LineStripBatch& strip : mesh.lines)
    {
        r->LineStyleColor(ToRenderer(shape.lines[size_t(strip.style)].color));
        r->DrawLineStrip(int(strip.baseVertex), int(strip.lineCount));
    }
    r->SetVertexData(nullptr, 0, GRenderer::Vertex_None);
    r->SetIndexData(nullptr, 0, GRenderer::Index_None);
}

void DrawText(DisplayState& state, const EditTextDef& text, const Matrix& matrix, const CxForm& cxform)
{
    const Character* fontChar = state.def->Data().Find(text.fontId);
    if (!fontChar || fontChar->kind != Character::Font)
        return;
    const FontDef& font = *fontChar->font;
    const float scale = float(text.fontHeight) / 20480.0f;
    // Glyphs are filled in the text's colour.
    CxForm colour;
    // Zero multipliers throw away the glyph's own colour and leave the text's colour as the
    // addend. Under an outer transform of multiplier 0.5 and addend 10, a red of 200 becomes 110.
    colour.mul[0] = colour.mul[1] = colour.mul[2] = colour.mul[3] = 0;
    colour.add[0] = text.color.r;
    colour.add[1] = text.color.g;
    colour.add[2] = text.color.b;
    colour.add[3] = text.color.a;
    const CxForm glyphColour = cxform * colour;
    for (const GlyphRun& run : text.runs)
    {
        // A glyph index outside the font drops that glyph only, and the rest of the text is still
        // drawn.
        if (run.glyph >= font.glyphs.size())
            continue;
        // The glyph is scaled first and then moved to its place in the text's coordinates; the
        // text's own matrix is applied after both.
        Matrix place;
        place.a = place.d = scale;
        place.tx = run.x;
        place.ty = run.y;
        DrawShape(state, font.glyphs[run.glyph], matrix * place, glyphColour);
    }
}

// Draws the entries of a display list, opening a mask for each entry with a
// clip depth and closing it after the last depth it covers.
void DrawList(DisplayState& state, const SpriteInstance& sprite, const Matrix& matrix, const CxForm& cxform)
{
    struct OpenMask
    {
        const CharacterInstance* instance;
        uint16_t clipDepth;
    };
    // Used as a stack, with the most recently opened mask on top. The instance pointers are
    // borrowed from the display list, which drawing does not change.
    OpenMask masks[8];
    int openMasks = 0; // masks beyond 8 open at once in one list are not drawn (their content is)
    auto closeMask = [&](const OpenMask& mask) {
        GRenderer* r = state.renderer;
        // The outermost mask is simply switched off. A deeper one is drawn again with the same
        // matrix to undo its increment, which leaves the enclosing mask in force.
        if (state.maskLevel <= 1)
        {
            r->DisableMask();
            state.maskLevel = 0;
            return;
        }
        r->BeginSubmitMask(GRenderer::Mask_Decrement);
        state.submittingMask = true;
        DrawInstance(state, *mask.instance, matrix * mask.instance->matrix, cxform);
        state.submittingMask = false;
        r->EndSubmitMask();
        --state.maskLevel;
    };
    for (const auto& child : sprite.displayList)
    {
        // The clip depth is inclusive and the list is sorted by depth. A mask with clip depth 7
        // still covers a child at depth 7 and is closed before one at depth 8.
        while (openMasks > 0 && child->depth > masks[openMasks - 1].clipDepth)
            closeMask(masks[--openMasks]);
        if (child->clipDepth)
        {
            // A mask found inside another mask's artwork is left out entirely. That is also why
            // submittingMask can simply be set back to false afterwards, without saving its old
            // value.
            if (state.submittingMask || openMasks == 8)
                continue;
            GRenderer* r = state.renderer;
            // For a mask inside a masked sprite the level goes from 0 to 1 with Clear and then
            // from 1 to 2 with Increment. Closing them takes it to 1 with Decrement and to 0 with
            // DisableMask.
            r->BeginSubmitMask(state.maskLevel == 0 ? GRenderer::Mask_Clear : GRenderer::Mask_Increment);
            state.submittingMask = true;
            DrawInstance(state, *child, matrix * child->matrix, cxform);
            state.submittingMask = false;
            r->EndSubmitMask();
            ++state.maskLevel;
            masks[openMasks++] = {child.get(), child->clipDepth};
            continue;
        }
        // Visibility is tested after the mask branch, so a hidden mask still clips.
        if (!child->visible)
            continue;
        // Normal and layer modes, and values beyond the known range, are drawn without a push. The
        // same flag guards the pop, so the two stay paired.
        const bool blends = !state.submittingMask && child->blend > GRenderer::Blend_Layer &&
                            child->blend <= GRenderer::Blend_HardLight;
        if (blends)
            state.renderer->PushBlendMode(GRenderer::BlendType(child->blend));
        DrawInstance(state, *child, matrix * child->matrix, cxform * child->cxform);
        if (blends)
            state.renderer->PopBlendMode();
    }
    // Masks still open at the end of the list are closed here, so they do not clip what follows
    // this sprite in its parent.
    while (openMasks > 0)
        closeMask(masks[--openMasks]);
}

void DrawInstance(DisplayState& state, const CharacterInstance& instance, const Matrix& matrix, const CxForm& cxform)
{
    if (const SpriteInstance* sprite = const_cast<CharacterInstance&>(instance).AsSprite())
    {
        DrawList(state, *sprite, matrix, cxform);
        return;
    }
    const Character* def = instance.def;
    // A placed character that the movie data lacks has no definition and draws nothing. Kinds
    // other than shape and edit text draw nothing either.
    if (!def)
        return;
    if (def->kind == Character::Shape)
        DrawShape(state, *def->shape, matrix, cxform);
    else if (def->kind == Character::EditText)
        DrawText(state, *def->editText, matrix, cxform);
}

} // namespace

void MovieInstance::Display()
{
    // Cleared before the early return, so a call that draws nothing reports zeros, not the
    // previous frame's counts.
    lastStats = GFxRenderStats();
    GRenderer* r = def->Renderer();
    if (!visible || !r || !started)
        return;
    // The renderer's counters are read before and after, and the difference is kept, so earlier
    // drawing through the same renderer is not counted.
    GRenderer::Stats before;
    r->GetRenderStats(&before, false);

    // The stage keeps its size in pixels (no scaling) and its centre on the
    // viewport's centre: the viewport shows the movie rectangle around it.
    const Rect& frame = Data().frameSize;
    const float centreX = float(frame.xMin + frame.xMax) / 2, centreY = float(frame.yMin + frame.yMax) / 2;
    // A pixel is 20 twips, so half the width is 10 twips per pixel. A 640 × 480 movie from the
    // origin has its centre at 6400, 4800; a 1280 × 720 viewport then shows x from -6400 to 19200
    // and y from -2400 to 12000.
    const float halfW = float(viewport.Width) * 10.0f, halfH = float(viewport.Height) * 10.0f;
    Rgba background = Data().background;
    // Clamped before the cast, because converting an out-of-range float to uint8_t is undefined.
    background.a = uint8_t(std::clamp(float(background.a) * backgroundAlpha, 0.0f, 255.0f));
    r->BeginDisplay(ToRenderer(background), viewport, centreX - halfW, centreX + halfW, centreY - halfH,
                    centreY + halfH);
    DisplayState state{r, def.Get()};
    DrawList(state, *root, Matrix(), CxForm());
    if (state.maskLevel > 0)
        r->DisableMask();
    r->EndDisplay();

    GRenderer::Stats after;
    r->GetRenderStats(&after, false);
    lastStats.Triangles = after.Triangles - before.Triangles;
    lastStats.Lines = after.Lines - before.Lines;
    lastStats.Primitives = after.Primitives - before.Primitives;
    lastStats.Masks = after.Masks - before.Masks;
}

// --- Movie definitions --------------------------------------------------------------------------

MovieDefImpl::MovieDefImpl(std::unique_ptr<MovieData> movieData, GRenderer* movieRenderer, std::string movieUrl)
    : data(std::move(movieData)), url(std::move(movieUrl))
{
    // The definition takes its own reference to a renderer it was handed. Without a renderer it
    // still works, but its texture lookups give null.
    if (movieRenderer)
        movieRenderer->AddRef();
    renderer = movieRenderer;
}

MovieDefImpl::~MovieDefImpl() = default;

GFxMovieView* MovieDefImpl::CreateInstance(const GFxMovieMemoryParams&, bool initFirstFrame)
{
    auto* instance = new MovieInstance(this);
    // Advancing by zero time places the first frame without running further ones. Without it,
    // Display draws nothing until the host's first Advance.
    if (initFirstFrame)
        instance->Advance(0, 0);
    return instance;
}

void MovieDefImpl::Report(const char* text)
{
    char line[320];
    // Text that does not fit is cut at the end of the buffer.
    std::snprintf(line, sizeof line, "SWF %s: %s", url.c_str(), text);
    if (log)
        log->LogMessage(line);
    else
        OSReport("%s\n", line);
}

GTexture* MovieDefImpl::BitmapTexture(uint16_t bitmapId)
{
    const auto found = bitmapTextures.find(bitmapId);
    if (found != bitmapTextures.end())
        return found->second.Get();
    // The slot is created before the checks, so each early return below leaves a null entry for
    // the next call to find.
    GPtr<GTexture>& slot = bitmapTextures[bitmapId]; // a failure is kept too: not tried again
    const Character* c = data->Find(bitmapId);
    if (!renderer || !c || c->kind != Character::Bitmap || c->bitmap->width == 0 || c->bitmap->height == 0)
        return nullptr;
    const BitmapDef& bitmap = *c->bitmap;
    GImageBase image;
    image.Format = GImageBase::Image_ARGB_8888;
    image.Width = uint32_t(bitmap.width);
    image.Height = uint32_t(bitmap.height);
    image.Pitch = uint32_t(bitmap.width) * 4;
    image.pData = const_cast<uint8_t*>(bitmap.rgba.data());
    image.DataSize = bitmap.rgba.size();
    GTexture* texture = renderer->CreateTexture();
    if (texture && !texture->InitTexture(&image, bitmap.width, bitmap.height))
    {
        texture->Release();
        texture = nullptr;
    }
    slot = texture;
    return texture;
}

// The cache key is the address of the fill, so a fill style must stay where it is for as long as
// this definition is used.
GTexture* MovieDefImpl::GradientTexture(const FillStyle& fill)
{
    const auto found = gradientTextures.find(&fill);
    if (found != gradientTextures.end())
        return found->second.Get();
    GPtr<GTexture>& slot = gradientTextures[&fill];
    // Must come before the texel loop, since GradientColour reads the first stop unchecked.
    if (!renderer || fill.stops.empty())
        return nullptr;
    const bool linear = fill.type == FillStyle::LinearGradient;
    const int w = linear ? kLinearGradientWidth : kRadialGradientSize;
    const int h = linear ? 1 : kRadialGradientSize;
    std::vector<uint8_t> texels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            float ratio;
            if (linear)
                ratio = (float(x) + 0.5f) * 255.0f / float(w);
            else
            {
                const float dx = (float(x) + 0.5f) / float(w) * 2 - 1, dy = (float(y) + 0.5f) / float(h) * 2 - 1;
                // Texel centres are mapped to -1..1 around the middle. Corners lie further out
                // than 1, so they are limited to the last ratio.
                ratio = std::min(1.0f, std::sqrt(dx * dx + dy * dy)) * 255.0f;
            }
            const Rgba c = GradientColour(fill, ratio);
            uint8_t* out = &texels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = c.a;
        }
    }
    GImageBase image;
    image.Format = GImageBase::Image_ARGB_8888;
    image.Width = uint32_t(w);
    image.Height = uint32_t(h);
    image.Pitch = uint32_t(w) * 4;
    image.pData = texels.data();
    image.DataSize = texels.size();
    GTexture* texture = renderer->CreateTexture();
    if (texture && !texture->InitTexture(&image, w, h))
    {
        texture->Release();
        texture = nullptr;
    }
    slot = texture;
    return texture;
}

} // namespace SWF
