// The Flash back end's renderer drawn headless through the graphics library
// on GL and on its CPU reference, pixels read back: fills, colour transform,
// bitmaps and glyph lists, blend modes, masks; and the renderer's own
// bookkeeping (viewport, blend stack, capabilities, statistics).
#include "Engine/Scaleform/GRendererWii.h"
#include "Tests/Platform/GX/GXTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GXTest::kSize;

// Twips a pixel: the movie rectangle is kSize x kSize pixels.
constexpr int kTwips = 20;

// Plain ints, so that expected and read values can be subtracted without wrapping as bytes would.
struct Pix
{
    int r, g, b, a;
};

// Draws through one renderer and reads pixels back. A test calls Begin, sets a style, draws with
// Rect, calls EndDisplay and only then checks with ExpectPixel. Images and textures made on the
// way are kept until the test ends.
class FlashRendererDraw : public GXTest::PipeTest
{
protected:
    void SetUp() override
    {
        PipeTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it is checked
        // here before the renderer is used.
        if (HasFatalFailure())
            return;
        renderer->SetDependentVideoMode(&GXNtsc480ProgSoft, nullptr, 0, 0);
    }

    // A display of a movie of size x size pixels at (left, top).
    void Begin(GColor background = GColor(0u), int left = 0, int top = 0, int size = kSize, unsigned flags = 0)
    {
        // The default background of 0 leaves the frame as it is. The blend and mask tests depend
        // on that: they clear the frame to a chosen colour first and draw over it.
        GViewport vp;
        vp.BufferWidth = 640;
        vp.BufferHeight = 480;
        vp.Left = left;
        vp.Top = top;
        vp.Width = size;
        vp.Height = size;
        vp.Flags = flags;
        // The movie rectangle is given in twips: a size of 40 pixels makes it 0 to 800. The
        // viewport has the same size in pixels, so one movie pixel is one screen pixel.
        renderer->BeginDisplay(background, vp, 0, float(size * kTwips), 0, float(size * kTwips));
    }

    // A rectangle of pixels x0..x1, y0..y1 as two triangles in the fill
    // style, its corners' colours (and factors) as given.
    void Rect(int x0, int y0, int x1, int y1, uint32_t color = 0, uint32_t factor = 0,
              GRenderer::VertexFormat format = GRenderer::Vertex_XY16i)
    {
        // Twips are stored in 16 bits, which limits coordinates to 1638 pixels (32760 twips).
        // Corners run top left, top right, bottom right, bottom left.
        const int16_t xs[4] = {int16_t(x0 * kTwips), int16_t(x1 * kTwips), int16_t(x1 * kTwips), int16_t(x0 * kTwips)};
        const int16_t ys[4] = {int16_t(y0 * kTwips), int16_t(y0 * kTwips), int16_t(y1 * kTwips), int16_t(y1 * kTwips)};
        // The two triangles share the diagonal from corner 0 to corner 2 and so cover the
        // rectangle without a gap.
        static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GRenderer::VertexXY16i plain[4];
        GRenderer::VertexXY16iC32 coloured[4];
        GRenderer::VertexXY16iCF32 factored[4];
        // Fills the three vertex layouts alike, and the format then picks the one that is handed
        // over. Colour and factor are packed as 0xAARRGGBB, so 0xFFFF0000 is opaque red.
        for (int i = 0; i < 4; ++i)
        {
            plain[i] = {xs[i], ys[i]};
            coloured[i] = {xs[i], ys[i], color};
            factored[i] = {xs[i], ys[i], color, factor};
        }
        const void* data = format == GRenderer::Vertex_XY16i     ? static_cast<const void*>(plain)
                           : format == GRenderer::Vertex_XY16iC32 ? static_cast<const void*>(coloured)
                                                                  : static_cast<const void*>(factored);
        // The arrays are locals, so the draw has to be issued before this function returns.
        renderer->SetVertexData(data, 4, format);
        renderer->SetIndexData(indices, 6, GRenderer::Index_16);
        renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
    }

    // The GL pixel at (x, y), which must agree with the reference's within 1.
    static Pix Pixel(int x, int y)
    {
        // Reads the same pixel from both back ends. A difference is reported without stopping the
        // test, and the GL value is what the caller goes on with.
        uint8_t gl[4], ref[4];
        ReadPixel(x, y, gl, ref);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(gl[c], ref[c], 1) << "GL and reference differ at " << x << "," << y << " channel " << c;
        return {gl[0], gl[1], gl[2], gl[3]};
    }

    // Compares red, green and blue only. The alpha in the expected value is not looked at, so a
    // test about alpha has to read Pixel itself.
    static void ExpectPixel(int x, int y, Pix expected, int tolerance, const std::string& what)
    {
        const Pix p = Pixel(x, y);
        EXPECT_NEAR(p.r, expected.r, tolerance) << what << " red at " << x << "," << y;
        EXPECT_NEAR(p.g, expected.g, tolerance) << what << " green at " << x << "," << y;
        EXPECT_NEAR(p.b, expected.b, tolerance) << what << " blue at " << x << "," << y;
    }

    // A texture of the renderer from an image of w x h pixels f(x, y).
    template <class F>
    GTextureWiiImpl* Texture(GImageBase::ImageFormat format, int w, int h, F f)
    {
        // The format decides what is stored: one byte a pixel takes only the alpha of f, three
        // bytes take red, green and blue, and four add the alpha.
        const int bpp = int(GImageBase::GetBytesPerPixel(format));
        // The pixels are kept in the fixture because the image only points at them. A later call
        // may move the outer vector's elements, but the byte buffers they own stay where they are.
        images_.emplace_back(size_t(w) * h * bpp);
        std::vector<uint8_t>& bytes = images_.back();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Pix c = f(x, y);
                const int v[4] = {c.r, c.g, c.b, c.a};
                for (int ch = 0; ch < bpp; ++ch)
                    bytes[(size_t(y) * w + x) * bpp + ch] = uint8_t(bpp == 1 ? c.a : v[ch]);
            }
        GImageBase image;
        image.Format = format;
        image.Width = uint32_t(w);
        image.Height = uint32_t(h);
        image.Pitch = uint32_t(w * bpp);
        image.pData = bytes.data();
        image.DataSize = bytes.size();
        auto* t = static_cast<GTextureWiiImpl*>(renderer->CreateTexture());
        EXPECT_TRUE(t->InitTexture(&image));
        // The fixture holds the texture to the end of the test, and callers use the plain pointer
        // without releasing it.
        textures_.emplace_back(t);
        return t;
    }

    // A fill over the whole movie that shows the texture once (clamped).
    static GRenderer::FillTexture WholeMovieFill(GTexture* t, int texW, int texH)
    {
        GRenderer::FillTexture fill;
        fill.pTexture = t;
        fill.WrapMode = GRenderer::Wrap_Clamp;
        // Scales twips to texels: in a movie of 64 pixels an 8 texel wide texture gets 8 / 1280,
        // so pixel 32, at 640 twips, falls on texel 4.
        fill.TextureMatrix.M[0][0] = float(texW) / float(kSize * kTwips);
        fill.TextureMatrix.M[1][1] = float(texH) / float(kSize * kTwips);
        return fill;
    }

    // Members are destroyed in reverse order, so the textures go first, then their pixels, and the
    // renderer that made them last.
    GPtr<GRendererWiiImpl> renderer{new GRendererWiiImpl()};
    std::vector<std::vector<uint8_t>> images_;
    std::vector<GPtr<GTextureWiiImpl>> textures_;
};

TEST_F(FlashRendererDraw, SolidFillsAndTheBackgroundCarryTheirColoursExactly)
{
    Begin(GColor(10, 20, 200, 255));
    renderer->FillStyleColor(GColor(200, 100, 50, 255));
    Rect(8, 8, 40, 40);
    renderer->EndDisplay();
    // Tolerance 0: a plain fill must come through unchanged.
    ExpectPixel(20, 20, {200, 100, 50, 255}, 0, "fill");
    ExpectPixel(50, 50, {10, 20, 200, 255}, 0, "background");

    // A hairline in the line style.
    ClearFrame(GXColor{0, 0, 0, 255});
    Begin();
    renderer->LineStyleColor(GColor(0, 255, 0, 255));
    // The line runs at y = 30.5, which is 610 twips, through the centre of pixel row 30. On the
    // edge between two rows it would not be clear which of them it covers.
    const GRenderer::VertexXY16i line[2] = {{int16_t(4 * kTwips), int16_t(30 * kTwips + kTwips / 2)},
                                            {int16_t(60 * kTwips), int16_t(30 * kTwips + kTwips / 2)}};
    renderer->SetVertexData(line, 2, GRenderer::Vertex_XY16i);
    renderer->DrawLineStrip(0, 1);
    renderer->EndDisplay();
    ExpectPixel(30, 30, {0, 255, 0, 255}, 0, "line");
    ExpectPixel(30, 33, {0, 0, 0, 255}, 0, "beside the line");
}

TEST_F(FlashRendererDraw, ColourTransformMultipliersWrapToTheirLowByte)
{
    // Red x 2.0 is 510 as a register byte: 254, so white draws red 254, not
    // 255; green x 0.5 gives 127 of white.
    Cxform cx;
    // In a row of the transform, element 0 is the multiplier and element 1 the addend. White's
    // blue becomes 255 - 55 = 200.
    cx.M_[Cxform::R][0] = 2.0f;
    cx.M_[Cxform::G][0] = 0.5f;
    cx.M_[Cxform::B][1] = -55.0f; // addends truncated
    GTextureWiiImpl* white = Texture(GImageBase::Image_ARGB_8888, 4, 4, [](int, int) { return Pix{255, 255, 255, 255}; });
    const GRenderer::FillTexture fill = WholeMovieFill(white, 4, 4);

    Begin();
    // Set once, before the three fills, and it stays in force while the fill style changes.
    renderer->SetCxform(cx);
    renderer->FillStyleBitmap(&fill);
    Rect(0, 0, 32, 32);
    renderer->FillStyleGouraud(GRenderer::GFill_Color);
    Rect(32, 0, 64, 32, 0xFFFFFFFFu, 0, GRenderer::Vertex_XY16iC32);
    // A solid colour is transformed by the player's own arithmetic, which
    // clamps instead.
    renderer->FillStyleColor(GColor(255, 255, 255, 255));
    // The same white and the same transform as in the other two rectangles, so that only the path
    // through the renderer differs.
    Rect(0, 32, 32, 64);
    renderer->EndDisplay();
    ExpectPixel(16, 16, {254, 127, 200, 255}, 1, "bitmap");
    ExpectPixel(48, 16, {254, 127, 200, 255}, 1, "gouraud");
    ExpectPixel(16, 48, {255, 127, 200, 255}, 1, "solid");
}

TEST_F(FlashRendererDraw, BitmapFillsMapTexturePixelsThroughTheFillMatrix)
{
    const Pix quadrants[4] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {30, 60, 210, 255}, {230, 220, 20, 255}};
    // Picks the quadrant by halves: x = 5, y = 2 gives 0 * 2 + 1 = 1, top right, and x = 2, y = 6
    // gives 1 * 2 + 0 = 2, bottom left.
    GTextureWiiImpl* t = Texture(GImageBase::Image_ARGB_8888, 8, 8,
                                 [&](int x, int y) { return quadrants[(y / 4) * 2 + x / 4]; });
    const GRenderer::FillTexture fill = WholeMovieFill(t, 8, 8);
    Begin();
    renderer->FillStyleBitmap(&fill);
    Rect(0, 0, 64, 64);
    renderer->EndDisplay();
    // The points lie in the middle of the quadrants, away from the seams where filtering could mix
    // two colours.
    const int centres[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int q = 0; q < 4; ++q)
        ExpectPixel(centres[q][0], centres[q][1], quadrants[q], 1, "quadrant " + std::to_string(q));

    // An RGB image is resampled and drawn opaque.
    GTextureWiiImpl* rgb = Texture(GImageBase::Image_RGB_888, 64, 64, [](int, int) { return Pix{90, 160, 30, 0}; });
    const GRenderer::FillTexture rgbFill = WholeMovieFill(rgb, 64, 64);
    // The magenta background differs from the image in each channel, so a bitmap that is not fully
    // opaque would show it.
    Begin(GColor(255, 0, 255, 255));
    renderer->FillStyleBitmap(&rgbFill);
    Rect(0, 0, 64, 64);
    renderer->EndDisplay();
    ExpectPixel(20, 40, {90, 160, 30, 255}, 0, "RGB bitmap");
}

TEST_F(FlashRendererDraw, BitmapListsTintAlphaTexturesWithEachBitmapsColourOnly)
{
    GTextureWiiImpl* glyphs = Texture(GImageBase::Image_A_8, 8, 8, [](int, int) { return Pix{0, 0, 0, 255}; });
    GTextureWiiImpl* picture = Texture(GImageBase::Image_ARGB_8888, 8, 8, [](int, int) { return Pix{20, 40, 240, 255}; });
    GRenderer::BitmapDesc list[2];
    // Positions are in twips but texture coordinates run from 0 to 1 over the texture, whatever
    // its size. The two bitmaps split the movie into a left and a right half.
    list[0].Coords = {0, 0, 32.0f * kTwips, 64.0f * kTwips};
    list[0].TextureCoords = {0, 0, 1, 1};
    list[0].Color = GColor(255, 0, 0, 255);
    list[1].Coords = {32.0f * kTwips, 0, 64.0f * kTwips, 64.0f * kTwips};
    list[1].TextureCoords = {0, 0, 1, 1};
    list[1].Color = GColor(0, 255, 0, 255);

    Begin();
    // The alpha texture is 255 throughout, so the glyphs appear as solid areas in their own
    // colours.
    renderer->DrawBitmaps(list, 2, 0, 2, glyphs, GMatrix2D::Identity());
    renderer->EndDisplay();
    ExpectPixel(16, 30, {255, 0, 0, 255}, 0, "first glyph");
    ExpectPixel(48, 30, {0, 255, 0, 255}, 0, "second glyph");

    Begin();
    // The same list with a colour texture: its red and green must now have no effect.
    renderer->DrawBitmaps(list, 2, 0, 2, picture, GMatrix2D::Identity());
    renderer->EndDisplay();
    ExpectPixel(16, 30, {20, 40, 240, 255}, 0, "first picture");
    ExpectPixel(48, 30, {20, 40, 240, 255}, 0, "second picture");

    GRenderer::Stats stats;
    renderer->GetRenderStats(&stats, true);
    // Two calls of two bitmaps with two triangles each make 8 triangles. A whole list goes out as
    // one primitive, hence 2.
    EXPECT_EQ(stats.Triangles, 8u);
    EXPECT_EQ(stats.Primitives, 2u);
}

TEST_F(FlashRendererDraw, BlendModesPremultiplyForMultiplyAndSubtract)
{
    // Worked values for the cases: subtract leaves 200 - 100 = 100, 200 - 50 = 150 and 200 - 0 =
    // 200. Add weighs the source by its alpha, so green is 100 + 100 x 128 / 255 = 150. Normal
    // over black gives 200 x 128 / 255 = 100 for red.
    struct Case
    {
        const char* what;
        GRenderer::BlendType mode;
        GXColor destination;
        GColor source;
        Pix expected;
        int tolerance;
    } cases[] = {
        // 128 x 128 / 255 = 64 premultiplied, times white, plus white x (1 - 128/255).
        {"multiply", GRenderer::Blend_Multiply, {255, 255, 255, 255}, GColor(128, 128, 128, 128), {191, 191, 191, 255}, 2},
        {"subtract", GRenderer::Blend_Subtract, {200, 200, 200, 255}, GColor(100, 50, 0, 255), {100, 150, 200, 255}, 1},
        {"add", GRenderer::Blend_Add, {0, 100, 0, 255}, GColor(200, 100, 0, 128), {100, 150, 0, 255}, 1},
        {"normal", GRenderer::Blend_Normal, {0, 0, 0, 255}, GColor(200, 100, 0, 128), {100, 50, 0, 255}, 1},
        // No blend of its own: the source replaces the destination.
        {"screen", GRenderer::Blend_Screen, {0, 0, 255, 255}, GColor(200, 100, 0, 128), {200, 100, 0, 255}, 0},
    };
    for (const Case& c : cases)
    {
        // The destination has to be in the frame before Begin, whose default background does not
        // cover it.
        ClearFrame(c.destination);
        Begin();
        renderer->PushBlendMode(c.mode);
        renderer->FillStyleColor(c.source);
        Rect(0, 0, 64, 64);
        renderer->PopBlendMode();
        renderer->EndDisplay();
        ExpectPixel(32, 32, c.expected, c.tolerance, c.what);
    }
}

TEST_F(FlashRendererDraw, AlphaCompositingPremultipliesAndKeepsTheDestinationAlpha)
{
    // With the viewport's compositing flag colours are premultiplied (so
    // the picture is the same) and alpha is written, but not by Add. The
    // frame buffer keeps alpha in 6 bits a channel.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    // The colour is the same in the three cases, 200 and 100 at alpha 128 over black giving 100
    // and 50. Only the alpha left in the frame tells them apart: 0 without the flag, 128 with it,
    // and 0 again when the mode is Add.
    struct Case
    {
        unsigned flags;
        GRenderer::BlendType mode;
        int alpha;
    } cases[] = {{0, GRenderer::Blend_Normal, 0}, {2, GRenderer::Blend_Normal, 128}, {2, GRenderer::Blend_Add, 0}};
    for (const Case& c : cases)
    {
        // Cleared with alpha 0, so that an alpha written by the fill can be told from one that was
        // left alone.
        ClearFrame(GXColor{0, 0, 0, 0});
        Begin(GColor(0u), 0, 0, kSize, c.flags);
        renderer->PushBlendMode(c.mode);
        renderer->FillStyleColor(GColor(200, 100, 0, 128));
        Rect(0, 0, 64, 64);
        renderer->EndDisplay();
        const std::string what = "flags " + std::to_string(c.flags) + " mode " + std::to_string(c.mode);
        // Read directly because ExpectPixel leaves alpha out. With 6 bits a channel the steps are
        // about 4 apart, hence the tolerance.
        const Pix p = Pixel(32, 32);
        EXPECT_NEAR(p.r, 100, 4) << what;
        EXPECT_NEAR(p.g, 50, 4) << what;
        EXPECT_NEAR(p.a, c.alpha, 4) << what;
    }
    // The pixel format belongs to the graphics library and not to the renderer, so it is put back
    // here: other tests compare colours exactly, which 6 bits a channel could not hold.
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

TEST_F(FlashRendererDraw, NestedMasksShowContentOnlyInsideTheirLevel)
{
    // Mask A is the left 5/8 of the movie, mask B the right 5/8; each step
    // fills the movie with one channel and reads it in three columns: only
    // in A, in both, only in B. The second viewport starts on odd pixels.
    struct Place
    {
        int left, top, size;
    } places[] = {{0, 0, 64}, {9, 6, 40}};
    for (const Place& at : places)
    {
        ClearFrame(GXColor{0, 0, 0, 255});
        // For size 64 an eighth is 8: A covers 0 to 40, B covers 24 to 64, and the columns read
        // are 8, 32 and 56. For size 40 it is 5, with A up to 25, B from 15 and columns 5, 20 and
        // 35.
        const int s8 = at.size / 8;
        // Covers the whole movie, so the mask alone decides where the colour lands.
        auto fillMovie = [&](GColor c) {
            renderer->FillStyleColor(c);
            Rect(0, 0, at.size, at.size);
        };
        auto shows = [&](int channel) {
            std::string seen;
            for (int x : {s8, at.size / 2, at.size - s8})
            {
                const Pix p = Pixel(at.left + x, at.top + at.size / 2);
                const int v[3] = {p.r, p.g, p.b};
                // Full gives 1, empty gives 0, and a value in between a question mark, which
                // matches none of the expected strings.
                seen += v[channel] == 255 ? "1" : (v[channel] == 0 ? "0" : "?");
            }
            return seen;
        };
        const std::string where = "viewport at " + std::to_string(at.left) + "," + std::to_string(at.top);

        Begin(GColor(0u), at.left, at.top, at.size);
        renderer->FillStyleColor(GColor(255, 255, 255, 255));
        // Mask_Clear starts a new mask at level 1. What is drawn up to EndSubmitMask shapes the
        // mask that limits the fills after it.
        renderer->BeginSubmitMask(GRenderer::Mask_Clear);
        EXPECT_EQ(renderer->MaskLevel(), 1);
        Rect(0, 0, 5 * s8, at.size);
        renderer->EndSubmitMask();
        // The steps use blue, red and green in turn, so a step's channel is still 0 where its fill
        // did not reach, whatever the earlier steps drew.
        fillMovie(GColor(0, 0, 255, 255));
        EXPECT_EQ(shows(2), "110") << where << ": level 1 inside A";

        // Adds a level: content now shows only where both shapes were submitted.
        renderer->BeginSubmitMask(GRenderer::Mask_Increment);
        EXPECT_EQ(renderer->MaskLevel(), 2);
        Rect(3 * s8, 0, at.size, at.size);
        renderer->EndSubmitMask();
        fillMovie(GColor(255, 0, 0, 255));
        EXPECT_EQ(shows(0), "010") << where << ": level 2 inside both";

        // Taking B back: level 1 is A again, not what B added.
        renderer->BeginSubmitMask(GRenderer::Mask_Decrement);
        // The decrement submits the same rectangle as the increment did, so that exactly the area
        // raised by B is lowered again.
        Rect(3 * s8, 0, at.size, at.size);
        renderer->EndSubmitMask();
        EXPECT_EQ(renderer->MaskLevel(), 1);
        fillMovie(GColor(0, 255, 0, 255));
        EXPECT_EQ(shows(1), "110") << where << ": level 1 after the decrement inside A";

        // Without a mask everything shows again.
        renderer->DisableMask();
        fillMovie(GColor(255, 255, 255, 255));
        EXPECT_EQ(shows(1), "111") << where;
        renderer->EndDisplay();
    }

    GRenderer::Stats stats;
    renderer->GetRenderStats(&stats);
    // Three submissions, clear, increment and decrement, in each of the two viewports.
    EXPECT_EQ(stats.Masks, 6u);
}

TEST_F(FlashRendererDraw, GouraudFillsLerpByTheFactorColour)
{
    GTextureWiiImpl* blue = Texture(GImageBase::Image_ARGB_8888, 4, 4, [](int, int) { return Pix{0, 0, 255, 255}; });
    GTextureWiiImpl* green = Texture(GImageBase::Image_ARGB_8888, 4, 4, [](int, int) { return Pix{0, 255, 0, 255}; });
    const GRenderer::FillTexture fill0 = WholeMovieFill(blue, 4, 4);
    const GRenderer::FillTexture fill1 = WholeMovieFill(green, 4, 4);

    Begin();
    // One texture: the factor is the vertex colour, its alpha the fill's.
    renderer->FillStyleGouraud(GRenderer::GFill_1Texture, &fill0);
    // The vertex red does not show. The factor's colour is white and its alpha 0x80, so blue 255
    // at 128 over the black frame gives 128.
    Rect(0, 0, 32, 32, 0xFFFF0000u, 0x80FFFFFFu, GRenderer::Vertex_XY16iCF32);
    // One texture and colour: vertex red towards the texture by the factor
    // (all 255: the texture).
    renderer->FillStyleGouraud(GRenderer::GFill_1TextureColor, &fill0);
    // The vertex colour and format stay as before, so red here would mean that the factor was not
    // applied.
    Rect(32, 0, 64, 32, 0xFFFF0000u, 0xFFFFFFFFu, GRenderer::Vertex_XY16iCF32);
    // Two textures: texture 1 towards texture 0 by the factor (0: texture 1).
    renderer->FillStyleGouraud(GRenderer::GFill_2Texture, &fill0, &fill1);
    Rect(0, 32, 32, 64, 0xFFFF0000u, 0xFF000000u, GRenderer::Vertex_XY16iCF32);
    // Colour only, with factor vertices: the factor's alpha scales.
    renderer->FillStyleGouraud(GRenderer::GFill_Color);
    // Yellow at the factor's alpha of 128 over black gives 128, 128, 0, although the vertex alpha
    // itself is 255.
    Rect(32, 32, 64, 64, 0xFFFFFF00u, 0x80000000u, GRenderer::Vertex_XY16iCF32);
    renderer->EndDisplay();
    ExpectPixel(16, 16, {0, 0, 128, 255}, 1, "one texture at factor alpha 128");
    ExpectPixel(48, 16, {0, 0, 255, 255}, 1, "one texture and colour");
    ExpectPixel(16, 48, {0, 255, 0, 255}, 1, "two textures");
    ExpectPixel(48, 48, {128, 128, 0, 255}, 1, "colour with factor alpha");
}

TEST_F(FlashRendererDraw, TheTwoColourGouraudFillWeighsAlphaByTheFactorsBlue)
{
    // Texture blue and transparent, vertices opaque red. A factor of colour
    // 0 keeps the vertex colour and, its blue being 0, the vertex's alpha
    // (its own alpha of 255 would weigh towards the texture's 0).
    GTextureWiiImpl* clear = Texture(GImageBase::Image_ARGB_8888, 4, 4, [](int, int) { return Pix{0, 0, 255, 0}; });
    const GRenderer::FillTexture fill = WholeMovieFill(clear, 4, 4);
    Begin();
    renderer->FillStyleGouraud(GRenderer::GFill_1TextureColor, &fill);
    // The two rectangles share fill and vertex colour, and both factors have an alpha of 255. Only
    // the factor's blue differs, so that alone explains the different results.
    Rect(0, 0, 32, 64, 0xFFFF0000u, 0xFF000000u, GRenderer::Vertex_XY16iCF32);
    // A factor blue of 255 takes the texture's alpha: nothing shows.
    Rect(32, 0, 64, 64, 0xFFFF0000u, 0xFF0000FFu, GRenderer::Vertex_XY16iCF32);
    renderer->EndDisplay();
    ExpectPixel(16, 32, {255, 0, 0, 255}, 1, "factor 0");
    ExpectPixel(48, 32, {0, 0, 0, 255}, 1, "factor blue 255");
}

TEST_F(FlashRendererDraw, WrappedEngineTexturesTakeAlphaFromTheirAlphaTexture)
{
    Tools::RgbaImage colour, alpha;
    colour.width = colour.height = alpha.width = alpha.height = 8;
    colour.pixels.assign(8 * 8 * 4, 0);
    // The four channels are 128, so the intensity texture holds 128 whichever channels the encoder
    // takes it from.
    alpha.pixels.assign(8 * 8 * 4, 128);
    for (size_t i = 0; i < colour.pixels.size(); i += 4)
    {
        colour.pixels[i] = 200;
        colour.pixels[i + 1] = 100;
        colour.pixels[i + 2] = 50;
        // The colour texture is opaque. If its own alpha were used the result would be 200, 100,
        // 50 and not half of that.
        colour.pixels[i + 3] = 255;
    }
    const Tools::Bytes colourTexels = Tools::EncodeTexture(colour, GX_TF_RGBA8);
    const Tools::Bytes alphaTexels = Tools::EncodeTexture(alpha, GX_TF_I8);
    GXTexObj colourObj, alphaObj;
    // A texture object refers to the texels and does not copy them, so both byte arrays must stay
    // alive until the drawing is done.
    GXInitTexObj(&colourObj, colourTexels.data(), 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObj(&alphaObj, alphaTexels.data(), 8, 8, GX_TF_I8, GX_CLAMP, GX_CLAMP, false);
    // Declared after the texels and the texture objects, so it is released before them.
    GPtr<GTextureWiiImpl> t(static_cast<GTextureWiiImpl*>(renderer->CreateTexture()));
    ASSERT_TRUE(t->InitTextureFromTexObj(&colourObj, 8, 8, false, &alphaObj));

    const GRenderer::FillTexture fill = WholeMovieFill(t.Get(), 8, 8);
    Begin();
    renderer->FillStyleBitmap(&fill);
    Rect(0, 0, 64, 64);
    renderer->EndDisplay();
    // 200, 100 and 50 times 128 / 255 over black give 100, 50 and 25.
    ExpectPixel(32, 32, {100, 50, 25, 255}, 1, "colour at the alpha texture's 128");
}

TEST_F(FlashRendererDraw, TexturesDrawnUnderAFenceWaitForItBeforeTheirTexelsChange)
{
    GRenderSyncWii_DrawSync sync;
    renderer->SetDependentVideoMode(&GXNtsc480ProgSoft, &sync, 0, 0);
    renderer->BeginFrame();
    GTextureWiiImpl* glyphs = Texture(GImageBase::Image_A_8, 8, 8, [](int, int) { return Pix{0, 0, 0, 255}; });
    // A texture that has not been drawn carries no fence.
    EXPECT_EQ(glyphs->LastUse, GTextureWiiImpl::kNoFence);
    GRenderer::BitmapDesc glyph;
    glyph.Coords = {0, 0, 8.0f * kTwips, 8.0f * kTwips};
    glyph.TextureCoords = {0, 0, 1, 1};
    Begin();
    renderer->DrawBitmaps(&glyph, 1, 0, 1, glyphs, GMatrix2D::Identity());
    // Drawing stamps the texture with a fence number. The second draw moves it on by one, so the
    // texture waits for its latest use.
    const uint32_t first = glyphs->LastUse;
    renderer->DrawBitmaps(&glyph, 1, 0, 1, glyphs, GMatrix2D::Identity());
    EXPECT_EQ(glyphs->LastUse, first + 1);
    renderer->EndDisplay();
    // Ending the frame comes before mapping, as a fence still ahead would make Map wait.
    renderer->EndFrame();
    // The graphics library has passed the fence: mapping does not block.
    GTexture::MapRect map;
    EXPECT_FALSE(glyphs->Map(0, 1, &map)); // an image texture has no mappable levels
    // Made again as an empty 8 x 8 texture, because Map needs a level of its own to hand out.
    ASSERT_TRUE(glyphs->InitTexture(8, 8, GImageBase::Image_A_8, 0, 0, 0));
    // Puts the earlier fence back by hand, so that Map has one to check, and one already passed.
    glyphs->LastUse = first;
    EXPECT_TRUE(glyphs->Map(0, 1, &map));
    // The sync object is a local and the renderer lives on in the fixture, so it is detached
    // before it goes out of scope.
    renderer->SetDependentVideoMode(&GXNtsc480ProgSoft, nullptr, 0, 0);
}

TEST_F(FlashRendererDraw, LargeTriangleListsGoInDrawsOf15000)
{
    // One vertex and 120000 indices of 0: the triangles have no area, since only the counters
    // matter here.
    std::vector<GRenderer::VertexXY16i> vertex(1, GRenderer::VertexXY16i{0, 0});
    std::vector<uint16_t> indices(40000 * 3, 0);
    Begin();
    renderer->FillStyleColor(GColor(1, 2, 3, 255));
    renderer->SetVertexData(vertex.data(), 1, GRenderer::Vertex_XY16i);
    renderer->SetIndexData(indices.data(), int(indices.size()), GRenderer::Index_16);
    // 40000 triangles go out as 15000, 15000 and 10000, which are the 3 primitives counted below.
    renderer->DrawIndexedTriList(0, 0, 1, 0, 40000);
    // An index past the vertices, or 32-bit indices, draw nothing.
    indices[5] = 1;
    // Index 1 sits in the second triangle and only vertex 0 exists, so the whole draw is dropped,
    // its first triangle included. The array was changed in place without another SetIndexData, so
    // the draw reads the caller's memory, which must stay alive.
    renderer->DrawIndexedTriList(0, 0, 1, 0, 2);
    renderer->SetIndexData(indices.data(), 6, GRenderer::Index_32);
    renderer->DrawIndexedTriList(0, 0, 1, 0, 1);
    renderer->EndDisplay();
    GRenderer::Stats stats;
    // Read without the reset flag, so that GetStats below still finds the same numbers.
    renderer->GetRenderStats(&stats);
    EXPECT_EQ(stats.Triangles, 40000u);
    EXPECT_EQ(stats.Primitives, 3u);
    GStatBag bag;
    renderer->GetStats(&bag, true);
    EXPECT_EQ(bag.Get(75), 40000u);
    EXPECT_EQ(bag.Get(74), 3u);
    // The counters were 0 by now, so the bag stays at 40000. Without the reset it would hold
    // 80000.
    renderer->GetStats(&bag, true);
    EXPECT_EQ(bag.Get(75), 40000u); // added again: the counters were reset to 0
}

TEST_F(FlashRendererDraw, TheViewportIsRoundedToEvenPixelsAndNeverDividesByZero)
{
    GViewport vp;
    vp.Left = 3;
    vp.Top = 5;
    vp.Width = 100;
    vp.Height = 51;
    renderer->BeginDisplay(GColor(0u), vp, 0, 100, 0, 100);
    // Both edges are widened outwards to even pixels: 3 to 103 becomes 2 to 104, a width of 102,
    // and 5 to 56 becomes 4 to 56, a height of 52.
    EXPECT_EQ(renderer->CurrentViewport().Left, 2);
    EXPECT_EQ(renderer->CurrentViewport().Width, 102);
    EXPECT_EQ(renderer->CurrentViewport().Top, 4);
    EXPECT_EQ(renderer->CurrentViewport().Height, 52);
    // The movie's width of 100 is mapped to the range -1 to 1, so a unit is 2 / 100.
    EXPECT_FLOAT_EQ(renderer->CurrentViewportMatrix().M[0][0], 0.02f);

    // x1 = x0: a width of 1.
    renderer->BeginDisplay(GColor(0u), vp, 50, 50, 0, 100);
    EXPECT_FLOAT_EQ(renderer->CurrentViewportMatrix().M[0][0], 2.0f);
    // With the width taken as 1 the scale is 2, and x0 = 50 has to land on -1: -1 - 50 x 2 = -101.
    EXPECT_FLOAT_EQ(renderer->CurrentViewportMatrix().M[0][2], -101.0f);

    // The user matrix applies first.
    GMatrix2D user;
    user.M[0][0] = 2.0f;
    renderer->SetUserMatrix(user);
    renderer->BeginDisplay(GColor(0u), vp, 0, 100, 0, 100);
    // 0.02 times the user's scale of 2.
    EXPECT_FLOAT_EQ(renderer->CurrentViewportMatrix().M[0][0], 0.04f);
}

TEST(FlashRenderer, BlendStackKeepsTheRegionsModeForNoneNormalAndLayer)
{
    using R = GRenderer;
    // One push or pop and the mode in force after it. The mode of a pop is not used.
    struct Step
    {
        bool push;
        R::BlendType mode;
        int expected;
    };
    // A pushed none, normal or layer takes over the mode around it, so normal inside add is still
    // add, and popping it changes nothing. The last case pops three times after two pushes and
    // must simply stay at none.
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"normal inside add keeps add",
         {{true, R::Blend_Add, R::Blend_Add}, {true, R::Blend_Normal, R::Blend_Add}, {false, R::Blend_None, R::Blend_Add},
          {false, R::Blend_None, R::Blend_None}}},
        {"a stack of none, normal and layer pops to none",
         {{true, R::Blend_Normal, R::Blend_None}, {true, R::Blend_Layer, R::Blend_None},
          {true, R::Blend_Multiply, R::Blend_Multiply}, {false, R::Blend_None, R::Blend_None},
          {false, R::Blend_None, R::Blend_None}}},
        {"nested modes restore the outer",
         {{true, R::Blend_Subtract, R::Blend_Subtract}, {true, R::Blend_Add, R::Blend_Add},
          {false, R::Blend_None, R::Blend_Subtract}, {false, R::Blend_None, R::Blend_None},
          {false, R::Blend_None, R::Blend_None}}},
    };
    GPtr<GRendererWiiImpl> r(new GRendererWiiImpl());
    r->SetDependentVideoMode(&GXNtsc480ProgSoft, nullptr, 0, 0);
    for (const Case& c : cases)
    {
        GViewport vp;
        vp.Width = vp.Height = 16;
        // Each case begins a new display on the same renderer and expects to start from no blend
        // mode.
        r->BeginDisplay(GColor(0u), vp, 0, 16, 0, 16);
        int i = 0;
        for (const Step& s : c.steps)
        {
            if (s.push)
                r->PushBlendMode(s.mode);
            else
                r->PopBlendMode();
            EXPECT_EQ(r->CurrentBlendMode(), s.expected) << c.what << " step " << i++;
        }
    }
}

TEST(FlashRenderer, CapabilitiesNeedAVideoMode)
{
    GPtr<GRendererWiiImpl> r(new GRendererWiiImpl());
    GRenderer::RenderCaps caps;
    // A marker value: it must still be there after the refused call, which may not write to the
    // caller's struct.
    caps.CapBits = 7;
    EXPECT_FALSE(r->GetRenderCaps(&caps));
    EXPECT_EQ(caps.CapBits, 7u);
    // Status 1 means there is no video mode, 0 that one is set.
    EXPECT_EQ(r->CheckDisplayStatus(), 1);

    r->SetDependentVideoMode(&GXNtsc480ProgSoft, nullptr, 0, 0);
    EXPECT_EQ(r->CheckDisplayStatus(), 0);
    ASSERT_TRUE(r->GetRenderCaps(&caps));
    EXPECT_EQ(caps.CapBits, 0x4330Du);
    EXPECT_EQ(caps.VertexFormats, 0x1Bu);
    EXPECT_EQ(caps.BlendModes, 0x30Bu);
    EXPECT_EQ(caps.MaxTextureSize, 1024u);

    GRenderSyncWii_DrawDone sync;
    r->SetDependentVideoMode(&GXNtsc480ProgSoft, &sync, 0, 0);
    ASSERT_TRUE(r->GetRenderCaps(&caps));
    // Differs from the value above only by 0x40000, a bit that is not reported with this sync
    // object.
    EXPECT_EQ(caps.CapBits, 0x330Du);
    // Takes the renderer back to the state before the first SetDependentVideoMode.
    r->ResetVideoMode();
    EXPECT_EQ(r->CheckDisplayStatus(), 1);
}

} // namespace
