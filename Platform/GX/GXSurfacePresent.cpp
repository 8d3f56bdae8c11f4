// A display buffer shown in a window's own pixels, scaled on the processor.
#include "Platform/GX/GXSurfacePresent.h"

#include "Platform/OS/OS.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace GX {
namespace {

// A row `times` times as wide as `in`: each pixel that many times side by side
// (the nearest pixels of a window a whole number of times as wide as the
// picture, the common window sizes, without looking each up).
template <int times>
void Repeat(const uint32_t* in, int count, uint32_t* out)
{
    for (int x = 0; x < count; ++x)
    {
        for (int k = 0; k < times; ++k)
            out[x * times + k] = in[x];
    }
}

} // namespace

void ScaleNearest(const uint32_t* picture, int pictureW, int pictureH, uint8_t* window, int windowW, int windowH,
                  size_t pitch, const PresentRect& r, bool clearBars, uint32_t black)
{
    auto row = [window, pitch](int y) { return reinterpret_cast<uint32_t*>(window + size_t(y) * pitch); };
    if (clearBars)
    {
        for (int y = 0; y < windowH; ++y)
        {
            uint32_t* out = row(y);
            if (y < r.y || y >= r.y + r.h)
            {
                std::fill_n(out, windowW, black);
                continue;
            }
            std::fill_n(out, r.x, black);
            std::fill(out + r.x + r.w, out + windowW, black);
        }
    }
    if (r.w <= 0 || r.h <= 0 || pictureW <= 0 || pictureH <= 0)
        return;
    // A window 1, 2 or 3 times as wide as the picture repeats each pixel;
    // otherwise column x shows picture column (2x + 1) * pictureW / (2 r.w),
    // rounded down, looked up so that a row's columns are copied independently.
    const int times = r.w % pictureW == 0 ? r.w / pictureW : 0;
    std::vector<int> columns;
    if (times < 1 || times > 3)
    {
        columns.resize(size_t(r.w));
        for (int x = 0; x < r.w; ++x)
            columns[size_t(x)] = static_cast<int>((2 * int64_t(x) + 1) * pictureW / (2 * int64_t(r.w)));
    }
    int lastSource = -1;
    for (int y = 0; y < r.h; ++y)
    {
        uint32_t* out = row(r.y + y) + r.x;
        const int source = static_cast<int>((2 * int64_t(y) + 1) * pictureH / (2 * int64_t(r.h)));
        // Rows that show the same picture row are copies of the one above.
        if (source == lastSource)
        {
            std::memcpy(out, row(r.y + y - 1) + r.x, size_t(r.w) * sizeof(uint32_t));
            continue;
        }
        lastSource = source;
        const uint32_t* in = picture + size_t(source) * pictureW;
        if (times == 1)
            std::memcpy(out, in, size_t(r.w) * sizeof(uint32_t));
        else if (times == 2)
            Repeat<2>(in, pictureW, out);
        else if (times == 3)
            Repeat<3>(in, pictureW, out);
        else
            for (int x = 0; x < r.w; ++x)
                out[x] = in[columns[size_t(x)]];
    }
}

void SurfacePresenter::Present(SDL_Window* window, const Picture* picture)
{
    // Left to itself, SDL makes the surface a texture that a GL renderer
    // draws into the window, which would bring back the rasteriser's pass over
    // the window's pixels. X11 has pixels of its own to give (shared memory
    // with the server), and they are asked for; other video drivers may have
    // none. SDL reads this when it makes the first surface, and an environment
    // variable of the user's wins.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!surface_ && driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
    {
        if (!reportedNoSurface_)
            OSReport("GX: the window gives no pixels to show the picture in: %s\n", SDL_GetError());
        reportedNoSurface_ = true;
        return;
    }
    const int pictureW = picture ? picture->width : 0;
    const int pictureH = picture ? picture->height : 0;
    PresentRect r; // empty: nothing to show, all of the window is black
    if (pictureW > 0 && pictureH > 0)
    {
        const PictureSize shape = ScreenShape();
        r = FitPicture(shape.w, shape.h, surface->w, surface->h);
    }
    // A surface made anew (the window was resized) holds nothing yet.
    const bool clearBars = surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_ || r != shown_;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    const SDL_PixelFormat* format = surface->format;
    const int picturePitch = pictureW * 4;
    if (format->BytesPerPixel == 4)
    {
        // The picture is put in the window's format first: a pass over its
        // pixels, fewer than the window's.
        converted_.resize(size_t(pictureW) * pictureH);
        if (!converted_.empty())
            SDL_ConvertPixels(pictureW, pictureH, SDL_PIXELFORMAT_RGBA32, picture->pixels.data(), picturePitch,
                              format->format, converted_.data(), picturePitch);
        ScaleNearest(converted_.data(), pictureW, pictureH, static_cast<uint8_t*>(surface->pixels), surface->w,
                     surface->h, size_t(surface->pitch), r, clearBars, SDL_MapRGB(format, 0, 0, 0));
    }
    else
    {
        // Pixels of another size: scaled in the picture's format, then the
        // whole window converted to the surface's.
        const uint8_t opaqueBlack[4] = {0, 0, 0, 255};
        uint32_t black = 0;
        std::memcpy(&black, opaqueBlack, sizeof black);
        const int windowPitch = surface->w * 4;
        converted_.resize(size_t(surface->w) * surface->h);
        ScaleNearest(picture ? reinterpret_cast<const uint32_t*>(picture->pixels.data()) : nullptr, pictureW,
                     pictureH, reinterpret_cast<uint8_t*>(converted_.data()), surface->w, surface->h,
                     size_t(windowPitch), r, true, black);
        SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGBA32, converted_.data(), windowPitch,
                          format->format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    // The whole window goes to the server: it may have lost what it showed
    // (uncovered) since the last picture.
    SDL_UpdateWindowSurface(window);
    surface_ = surface;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    shown_ = r;
}

void SurfacePresenter::Reset()
{
    surface_ = nullptr;
    surfaceW_ = surfaceH_ = 0;
    shown_ = {};
    reportedNoSurface_ = false;
}

} // namespace GX
