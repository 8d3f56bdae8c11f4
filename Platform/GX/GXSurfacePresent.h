// Presenting a display buffer through the processor: the picture scaled by the
// nearest pixel into the window's own pixels (its SDL surface), for a window
// the host draws no GL into. With a software rasteriser this is the cheaper
// way to the screen: the rasteriser draws nothing at the window's size and no
// swap copies the window; the one pass over the window's pixels is this
// scaling, and the X server takes them through shared memory.
#pragma once

#include "Platform/GX/GXHost.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Surface;

namespace GX {

// Draws a picture of pictureW x pictureH 32-bit pixels (rows from the top, one
// after the other) into the rectangle `r` of a window's 32-bit pixels (rows from
// the top, `pitch` bytes apart): each window pixel takes the picture pixel
// nearest its centre, x from floor((x + 1/2) * pictureW / r.w), y likewise. With
// `clearBars` the window's pixels outside `r` are set to `black`; otherwise
// they are left as they are. `r` lies inside the window.
void ScaleNearest(const uint32_t* picture, int pictureW, int pictureH, uint8_t* window, int windowW, int windowH,
                  size_t pitch, const PresentRect& r, bool clearBars, uint32_t black);

// Shows pictures in a window's surface at the screen's shape (ScreenShape), as
// large as fits and centred, as GLPipe::PresentDisplay does in a GL window.
// The surface keeps its pixels from one picture to the next, so the bars are
// cleared only when the window's surface or the picture's place changes.
class SurfacePresenter
{
public:
    // Shows `picture` (RGBA rows from the top) in `window`; null: the whole
    // window black (nothing was copied for display).
    void Present(SDL_Window* window, const Picture* picture);
    // Forgets the window: the next picture clears its bars.
    void Reset();

private:
    // The surface the bars were last cleared in, its size and the picture's place.
    const SDL_Surface* surface_ = nullptr;
    int surfaceW_ = 0, surfaceH_ = 0;
    PresentRect shown_;
    // The picture in the surface's pixel format (a 32-bit surface), or the
    // window's pixels in the picture's format (a surface of other pixels).
    std::vector<uint32_t> converted_;
    bool reportedNoSurface_ = false;
};

} // namespace GX
