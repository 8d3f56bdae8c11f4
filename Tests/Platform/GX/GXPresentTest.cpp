// The picture as the player sees it: stretched to the shape of the television's
// screen (16:9 when the console is set wide, else 4:3) in screenshots, and shown
// in the window as large as fits at that shape, with only the bars beside it
// cleared.
#include "GXTestScene.h"
#include "Platform/SC/SC.h"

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

// The window's presentation, into a frame buffer of the test's own in place of
// the window's.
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

    alignas(32) static inline uint8_t xfb_[4];
};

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
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH) + " aspect " +
                     std::to_string(c.aspect));
        const ScopedAspect aspect(c.aspect);
        const std::vector<uint8_t> window = Present(xfb_, c.windowW, c.windowH, before);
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
    const std::vector<uint8_t> black = Present(never, 64, 48, before);
    for (size_t i = 0; i < black.size(); i += 4)
        ASSERT_EQ(black[i] + black[i + 1] + black[i + 2], 0) << "pixel " << i / 4;
}

} // namespace
} // namespace GXTest
