// The picture as the player sees it: stretched to the shape of the television's
// screen (16:9 when the console is set wide, else 4:3) in screenshots, and shown
// in the window as large as fits at that shape, with only the bars beside it
// cleared, whether GL draws it into the window or the processor scales it into
// the window's surface. And what the screen is known to show of a display
// copy: a plain picture (nothing drawn since the clear) or a drawn one.
#include "GXTestScene.h"
#include "Platform/GX/GXSurfacePresent.h"
#include "Platform/SC/SC.h"
#include "Platform/Window/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace GXTest {
namespace {

// The console's aspect setting for a test, the host's rule again after it.
class ScopedAspect
{
public:
    explicit ScopedAspect(int aspect) { SCHostSetAspectRatio(aspect); }
    ~ScopedAspect() { SCHostSetAspectRatio(-1); }
};

TEST(ShownPicture, TheScreensShapeKeepsThePicturesLines)
{
    const struct
    {
        int aspect, pictureW, pictureH;
        int shownW; // the height is kept
    } cases[] = {
        {SC_ASPECT_RATIO_16x9, 640, 456, 811}, // 456 * 16 / 9 = 810.7
        {SC_ASPECT_RATIO_4x3, 640, 456, 608},
        {SC_ASPECT_RATIO_16x9, 640, 542, 964}, // PAL's taller picture
        {SC_ASPECT_RATIO_4x3, 640, 542, 723},
        {SC_ASPECT_RATIO_16x9, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.aspect) + " " + std::to_string(c.pictureH));
        const ScopedAspect aspect(c.aspect);
        const GX::PictureSize shown = GX::ShownPictureSize(c.pictureW, c.pictureH);
        EXPECT_EQ(shown.w, c.shownW);
        EXPECT_EQ(shown.h, c.pictureH);
    }
}

// A picture of `w` x `h`: columns left of `edge` of one colour, the rest of another.
GX::Picture TwoHalves(int w, int h, int edge, const uint8_t left[4], const uint8_t right[4])
{
    GX::Picture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
            std::copy(x < edge ? left : right, (x < edge ? left : right) + 4, &picture.pixels[(size_t(y) * w + x) * 4]);
    }
    return picture;
}

TEST(ShownPicture, ScreenshotsStretchEachRowBetweenItsPixels)
{
    const ScopedAspect aspect(SC_ASPECT_RATIO_16x9);
    const uint8_t red[4] = {200, 20, 20, 255}, blue[4] = {20, 40, 220, 255};
    const GX::Picture drawn = TwoHalves(640, 456, 320, red, blue);
    const GX::Picture shown = GX::ShownPicture(drawn);
    ASSERT_EQ(shown.width, 811);
    ASSERT_EQ(shown.height, 456);
    ASSERT_EQ(shown.pixels.size(), size_t(811) * 456 * 4);
    // The edge lies at the same fraction of the width: 320 / 640 * 811 = 405.5.
    for (int y : {0, 228, 455})
    {
        for (int x : {0, 200, 403})
            EXPECT_EQ(std::vector<uint8_t>(shown.At(x, y), shown.At(x, y) + 4), std::vector<uint8_t>(red, red + 4))
                << x << ", " << y;
        for (int x : {408, 600, 810})
            EXPECT_EQ(std::vector<uint8_t>(shown.At(x, y), shown.At(x, y) + 4), std::vector<uint8_t>(blue, blue + 4))
                << x << ", " << y;
        // Across the edge the red falls and the blue rises, from one column to the next.
        for (int x = 403; x < 408; ++x)
        {
            EXPECT_GE(shown.At(x, y)[0], shown.At(x + 1, y)[0]) << x;
            EXPECT_LE(shown.At(x, y)[2], shown.At(x + 1, y)[2]) << x;
        }
        EXPECT_LT(shown.At(405, y)[0], red[0]) << "the edge's columns mix the two";
        EXPECT_GT(shown.At(405, y)[0], blue[0]);
    }
    // A picture already at the screen's shape is kept as it is.
    const GX::Picture wide = TwoHalves(811, 456, 100, red, blue);
    EXPECT_EQ(GX::ShownPicture(wide).pixels, wide.pixels);
}

TEST(ScaleNearest, EachWindowPixelShowsTheNearestPicturePixelAndOnlyTheBarsAreCleared)
{
    // A picture of 4 x 3 pixels, each its own value, placed at FitPicture's
    // rectangle of its own shape.
    constexpr int kW = 4, kH = 3;
    constexpr uint32_t kBlack = 0xFF000000u, kBefore = 0xDEADBEEFu;
    uint32_t picture[kW * kH];
    for (int i = 0; i < kW * kH; ++i)
        picture[i] = 0x00102030u + uint32_t(i);
    const struct
    {
        int windowW, windowH;
        std::vector<int> columns, rows; // the picture column (row) each of the rectangle's shows
    } cases[] = {
        {4, 3, {0, 1, 2, 3}, {0, 1, 2}},                       // the picture's own size
        {8, 6, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2}},  // twice as large
        {12, 6, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2}}, // bars left and right
        {12, 9, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 0, 0, 1, 1, 1, 2, 2, 2}}, // three times as large
        {6, 9, {0, 1, 1, 2, 3, 3}, {0, 1, 1, 2}},              // 6 x 4 between bars above and below
        {3, 3, {0, 2, 3}, {0, 2}},                             // smaller than the picture: a bar below
        // 13 x 9 above a bar: column 6's centre lies on the edge between
        // picture columns 1 and 2, and takes the right one, as GL's nearest does.
        {13, 10, {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3}, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH));
        const GX::PresentRect r = GX::FitPicture(kW, kH, c.windowW, c.windowH);
        ASSERT_EQ(int(c.columns.size()), r.w);
        ASSERT_EQ(int(c.rows.size()), r.h);
        // Rows two pixels longer than the window: what lies past it is never written.
        const int pitchPixels = c.windowW + 2;
        for (const bool clearBars : {true, false})
        {
            std::vector<uint32_t> window(size_t(pitchPixels) * c.windowH, kBefore);
            GX::ScaleNearest(picture, kW, kH, reinterpret_cast<uint8_t*>(window.data()), c.windowW, c.windowH,
                             size_t(pitchPixels) * 4, r, clearBars, kBlack);
            int wrong = 0;
            for (int y = 0; y < c.windowH; ++y)
            {
                for (int x = 0; x < pitchPixels; ++x)
                {
                    const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    const bool bar = !inside && x < c.windowW;
                    const uint32_t want = inside ? picture[c.rows[size_t(y - r.y)] * kW + c.columns[size_t(x - r.x)]]
                                          : bar && clearBars ? kBlack
                                                             : kBefore;
                    const uint32_t got = window[size_t(y) * pitchPixels + x];
                    if (got != want && ++wrong <= 3)
                        ADD_FAILURE() << "at " << x << ", " << y << (clearBars ? "" : " (bars kept)") << ": " << std::hex
                                      << got << " for " << want;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The window's presentation, into a frame buffer of the test's own in place of
// the window's (GL), or into a window of SDL's dummy video driver (the surface).
class PresentTest : public PipeTest
{
protected:

    // A display buffer of 640 x 456 pixels of one colour.
    void CopyPicture(GXColor color)
    {
        ClearFrame(color);
        GXSetDispCopySrc(0, 0, 640, 456);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(xfb_, false);
    }

    // The window of w x h pixels, filled with `before`, after the display
    // buffer of `xfb` is presented in it; rows from the top.
    std::vector<uint8_t> Present(const void* xfb, int w, int h, const uint8_t before[4])
    {
        GX::HostAcquireContext();
        GLuint texture = 0, fbo = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(before[0] / 255.0f, before[1] / 255.0f, before[2] / 255.0f, before[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        GX::HostGL()->PresentDisplay(xfb, w, h, fbo);
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<uint8_t> rows(pixels.size());
        for (int y = 0; y < h; ++y)
            std::copy_n(&pixels[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &rows[size_t(y) * w * 4]);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
        GX::HostReleaseContext();
        return rows;
    }

    // The same through a window's surface: the picture read back and scaled
    // on the processor.
    std::vector<uint8_t> PresentInSurface(const void* xfb, int w, int h, const uint8_t before[4])
    {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::vector<uint8_t> rows(size_t(w) * h * 4);
        EXPECT_TRUE(Platform::WindowOpen(w, h, false)) << Platform::WindowError();
        SDL_Window* window = Platform::WindowGet();
        SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!surface)
        {
            ADD_FAILURE() << "the window has no surface: " << SDL_GetError();
            Platform::WindowClose();
            return rows;
        }
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, before[0], before[1], before[2]));
        GX::HostAcquireContext();
        GX::Picture picture;
        const bool copied = GX::HostGL()->ReadDisplay(xfb, picture);
        GX::HostReleaseContext();
        GX::SurfacePresenter presenter;
        presenter.Present(window, copied ? &picture : nullptr);
        surface = SDL_GetWindowSurface(window);
        SDL_ConvertPixels(w, h, surface->format->format, surface->pixels, surface->pitch, SDL_PIXELFORMAT_RGBA32,
                          rows.data(), w * 4);
        Platform::WindowClose();
        return rows;
    }

    // The two ways to the window, checked against the same table.
    struct Presenter
    {
        const char* name;
        std::vector<uint8_t> (PresentTest::*present)(const void*, int, int, const uint8_t[4]);
    };
    static std::vector<Presenter> Presenters()
    {
        return {{"GL", &PresentTest::Present}, {"surface", &PresentTest::PresentInSurface}};
    }

    alignas(32) static inline uint8_t xfb_[4];
};

// Each display copy records whether anything was drawn since the embedded frame
// buffer was cleared (the flip of a plain picture over the same plain picture
// need not wait for the retrace).
TEST_F(PipeTest, ADisplayCopyKnowsWhetherItsPictureIsPlain)
{
    alignas(32) static uint8_t a[4], b[4], texture[64];
    const GXColor blue{0, 0, 200, 255}, black{0, 0, 0, 255};
    auto copy = [](void* xfb, bool clear) {
        GXSetDispCopySrc(0, 0, 640, 456);
        GXCopyDisp(xfb, clear);
        return GX::DisplayPictureOf(xfb);
    };
    auto expectPlain = [](const GX::DisplayPicture& picture, GXColor colour, const char* what) {
        EXPECT_TRUE(picture.plain) << what;
        EXPECT_EQ(picture.colour.r, colour.r) << what;
        EXPECT_EQ(picture.colour.g, colour.g) << what;
        EXPECT_EQ(picture.colour.b, colour.b) << what;
    };
    GXInit(nullptr, 0);
    EXPECT_FALSE(GX::DisplayPictureOf(a).plain) << "no copy reached it";
    GXSetCopyClear(blue, 0x00FFFFFF);
    EXPECT_FALSE(copy(a, true).plain) << "what the embedded frame buffer held before is not known";
    expectPlain(copy(b, true), blue, "cleared, nothing drawn");
    expectPlain(copy(a, false), blue, "a copy without clear of a plain picture");

    OrthoScene();
    DrawGrid(1);
    EXPECT_FALSE(copy(a, false).plain) << "drawn";
    expectPlain(GX::DisplayPictureOf(b), blue, "each frame buffer keeps its own");
    EXPECT_FALSE(copy(a, true).plain) << "a copy without clear keeps the drawing";
    GXSetCopyClear(black, 0x00FFFFFF);
    expectPlain(copy(a, true), blue, "the clear colour of the copy before counts");
    expectPlain(copy(a, true), black, "and then the new one");

    // A texture copy that clears a part: in the picture's colour it stays
    // plain, in another it is not.
    GXSetTexCopySrc(0, 0, 4, 4);
    GXSetTexCopyDst(4, 4, GX_TF_RGBA8, false);
    GXCopyTex(texture, true);
    expectPlain(copy(a, false), black, "a part cleared in its own colour");
    GXSetCopyClear(blue, 0x00FFFFFF);
    GXCopyTex(texture, true);
    EXPECT_FALSE(copy(a, true).plain) << "a part cleared in another colour";
    expectPlain(copy(a, false), blue, "the display copy's clear covers all of it again");

    // A copy of more than the cleared part of a drawn picture: what lies
    // beyond that part is not known.
    DrawGrid(1);
    GXSetDispCopySrc(0, 0, 320, 228);
    GXCopyDisp(a, true);
    EXPECT_FALSE(GX::DisplayPictureOf(a).plain);
    GXSetDispCopySrc(0, 0, 640, 456);
    GXCopyDisp(b, false);
    EXPECT_FALSE(GX::DisplayPictureOf(b).plain);
    GXInit(nullptr, 0);
    EXPECT_FALSE(GX::DisplayPictureOf(a).plain) << "GXInit forgets";
}

TEST_F(PresentTest, TheWindowShowsThePictureAtItsShownShapeAndClearsOnlyTheBars)
{
    const GXColor picture{30, 160, 220, 255};
    const uint8_t before[4] = {0, 255, 0, 255}; // what the window held: no pixel may keep it
    const struct
    {
        int aspect, windowW, windowH;
        int x, y, w, h; // where the picture lands, from the top left
    } cases[] = {
        {SC_ASPECT_RATIO_16x9, 1280, 720, 0, 0, 1280, 720},   // 16:9 fills a 16:9 window: no side bars
        {SC_ASPECT_RATIO_16x9, 1920, 1080, 0, 0, 1920, 1080},
        {SC_ASPECT_RATIO_16x9, 640, 480, 0, 60, 640, 360},    // bars above and below
        {SC_ASPECT_RATIO_4x3, 960, 720, 0, 0, 960, 720},      // 4:3 fills a 4:3 window
        {SC_ASPECT_RATIO_4x3, 1280, 720, 160, 0, 960, 720},   // bars left and right
    };
    CopyPicture(picture);
    for (const Presenter& presenter : Presenters())
    {
        SCOPED_TRACE(presenter.name);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH) + " aspect " +
                         std::to_string(c.aspect));
            const ScopedAspect aspect(c.aspect);
            const std::vector<uint8_t> window = (this->*presenter.present)(xfb_, c.windowW, c.windowH, before);
            int wrong = 0;
            for (int y = 0; y < c.windowH; ++y)
            {
                for (int x = 0; x < c.windowW; ++x)
                {
                    const uint8_t* p = &window[(size_t(y) * c.windowW + x) * 4];
                    const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                    const uint8_t want[3] = {inside ? picture.r : uint8_t(0), inside ? picture.g : uint8_t(0),
                                             inside ? picture.b : uint8_t(0)};
                    if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2])
                    {
                        if (++wrong <= 3)
                            ADD_FAILURE() << "at " << x << ", " << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                                          << int(p[2]) << (inside ? " in the picture" : " in a bar");
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
        // Nothing copied for display: the whole window is black.
        static uint8_t never[4];
        const std::vector<uint8_t> black = (this->*presenter.present)(never, 64, 48, before);
        for (size_t i = 0; i < black.size(); i += 4)
            ASSERT_EQ(black[i] + black[i + 1] + black[i + 2], 0) << "pixel " << i / 4;
    }
}

} // namespace
} // namespace GXTest
