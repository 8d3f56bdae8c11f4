// The graphics processor on the host: the GL context it draws with, the back
// ends it feeds, presenting a display buffer in the window and screenshots.
//
// A windowed run draws with the window's GL context (SDL); a headless run with
// an offscreen EGL context (Mesa's surfaceless platform), so no display server
// is needed. A windowed run whose driver is a software rasteriser draws
// offscreen too, and shows each picture through the window's own pixels
// (HostWindowWantsGL). Offscreen, Mesa's software rasteriser draws what was
// queued when the context is flushed, and the flushing thread waits until it is
// drawn. It draws on that thread unless told otherwise: tests and benchmarks
// open the host in their own process, often many at once, and keep it so. A run
// of the program, windowed or headless, asks for threads of its own
// (HostRunRasterThreads), which share the drawing of each flush.
// LP_NUM_THREADS, when the user set it, wins over both. Where no GL 3.3 context
// can be made the host says so once and draws with the CPU reference instead.
//
// The GL context is current on one thread at a time. The thread that opens it
// has it; a thread that draws takes it when it is free (HostAcquireContext,
// or the first draw of a thread that has nothing current) and keeps it until it
// lets it go (HostReleaseContext, HostYieldContext). The renderer holds it only
// while it holds its render lock, so the disc-error screen can draw from a
// thread of its own while the main thread waits.
//
// Letting a context go flushes it. Where the EGL display can make a context
// that does not (EGL_KHR_context_flush_control), the offscreen context is made
// so, and a thread of the host's own takes it from the thread that let it go,
// flushes it and frees it: what the frame queued is drawn while that thread
// computes the next one, and whoever takes the context next (the next frame's
// render, the disc-error screen, closing) waits until it is drawn. Tests that
// open the host in their process use it too; without rasteriser threads, the
// flushing thread draws the frame itself. A frame that queued nothing but whole
// clears (a frame stepped while a domain loads, with no picture kept) is freed
// unflushed: the next clear replaces its clear, and a read flushes it first.
#pragma once

#include "Platform/GX/GXBackend.h"

#include <string>

struct SDL_Window;

namespace GX {

class GLPipe;
class Reference;

// Opens the context for `window` (null: offscreen) and installs the back end.
// With `alsoReference` the CPU reference draws every call too (tests). Returns
// false when GL could not be had; the CPU reference then draws alone.
bool HostOpen(SDL_Window* window, bool alsoReference = false);
void HostClose();
// Starts opening the offscreen context on a thread of its own, so that loading
// the driver overlaps the program's start; the next HostOpen without a window
// waits for it and takes it over. Nothing once the host is open. The software
// rasteriser draws with `rasterThreads` threads of its own (0: on the thread
// that flushes), unless LP_NUM_THREADS is set.
void HostPrepareOffscreen(int rasterThreads = 0);
// Whether the game window is to be made with OpenGL for the host to draw in.
// Not when the context HostPrepareOffscreen prepares draws with a software
// rasteriser: the host then draws offscreen and shows the pictures through the
// window's surface, scaled on the processor, which costs less for each window
// pixel than the rasteriser drawing them there and the swap copying them out.
// Waits for the prepared context; true when none was prepared.
bool HostWindowWantsGL();
// The rasteriser threads of a run of the program on this machine, windowed
// or headless: up to four, and no more than half of its cores, so that a run
// beside others leaves them room (the driver's own default is every core).
int HostRunRasterThreads();
// The software rasteriser of every context opened from now on (the window's
// too) draws with `threads` threads of its own, unless LP_NUM_THREADS is set.
void HostSetRasterThreads(int threads);
// How GL contexts opened from now on link their programs: on `threads` threads
// of their own (0: on the thread that draws), keeping the linked programs in
// `cacheDir` across runs (empty: not kept). Tests keep the default, 0 threads
// and no folder; the program (and the benchmarks' children that start the
// engine as it does) asks for HostRunLinkThreads() and the user's cache folder.
void HostSetProgramLinking(int threads, const std::string& cacheDir);
// The program-linking threads of a run of the program on this machine.
int HostRunLinkThreads();
// The user's folder for kept programs (empty when none can be named).
std::string HostProgramCacheDir();
bool HostHasGL();
GLPipe* HostGL();
// Programs the GL back end has made so far (0 without GL).
int HostProgramsMade();
// Off: the GL back end skips display copies, for a run that never shows or
// reads the display buffer (headless without a screenshot). On after HostOpen.
void HostSetDisplayCopies(bool on);
Reference* HostReference();
// Off: offscreen contexts opened from now on flush when they are let go,
// without the host's flushing thread (on by default; for tests).
void HostSetFlushThread(bool allowed);
// The flushes the host's flushing thread has done since the program started.
int HostFlushesHandedOver();

// Makes the context current on the calling thread, waiting while another
// thread has it; counted, so that acquisitions nest. Nothing without GL.
void HostAcquireContext();
// Undoes one HostAcquireContext; the last one lets the context go.
void HostReleaseContext();
// Lets the context go when the calling thread has it without an acquisition
// (from a draw outside one), so that another thread can take it.
void HostYieldContext();

// Where a picture of pictureW x pictureH is shown in a window of windowW x
// windowH pixels: the largest rectangle of the picture's aspect that fits,
// centred (x, y from the window's top left; all 0 for an empty window).
struct PresentRect
{
    int x = 0, y = 0, w = 0, h = 0;

    bool operator==(const PresentRect&) const = default;
};
PresentRect FitPicture(int pictureW, int pictureH, int windowW, int windowH);

// The shape the screen gives a picture. The television stretches the frame
// buffer's pixels to the shape of its screen: 16:9 when the console is set
// wide (SCGetAspectRatio), else 4:3. The shown size keeps the picture's
// height and takes the width of that shape, rounded (640 x 456 drawn: 811 x
// 456 wide, 608 x 456 at 4:3).
struct PictureSize
{
    int w = 0, h = 0;
};
// The screen's shape, its width and height in lowest terms (16 x 9 or 4 x 3).
PictureSize ScreenShape();
PictureSize ShownPictureSize(int pictureW, int pictureH);
// The picture as the screen shows it: `drawn` stretched to its shown size,
// each row resampled linearly in whole numbers (the same bytes on every machine).
Picture ShownPicture(const Picture& drawn);

// Shows the display buffer of `xfb` in the window (nothing headless) at its
// shown shape: drawn with the window's GL context, or scaled on the processor
// into the window's surface when the host has no GL context on the window.
// Opening the host with a window installs it as the video interface's
// presenter.
void HostPresent(void* xfb);

// The picture the video shows as the frame buffer holds it: the display
// buffer of the frame buffer the video shows (a flip already queued counted as
// shown: VIHostSettledFrameBuffer), else the last one copied. False
// when no picture was ever copied. ShownPicture gives what the player sees.
bool HostCurrentPicture(Picture& out);

} // namespace GX
