// The console's video interface on the host: the television format, the video
// mode, the external frame buffer shown, black-out, and the vertical retraces.
//
// Retraces: in a windowed run they come at the video rate (50 Hz for PAL, 59.94 Hz
// otherwise) and VIWaitForRetrace sleeps until the next one, so that the game is
// paced as on the console; at each retrace the frame buffer on show is handed to
// the presenter (the graphics layer draws it into the window). A headless run does
// not wait: each VIWaitForRetrace is one retrace.
//
// As on the console, VISetNextFrameBuffer and VISetBlack take effect at the first
// retrace after VIFlush.
#pragma once

#include "Platform/VI/RenderModes.h"

#include <cstdint>

enum VITVFormat
{
    VI_NTSC = 0,
    VI_PAL = 1,
    VI_MPAL = 2,
    VI_DEBUG = 3,
    VI_DEBUG_PAL = 4,
    VI_EURGB60 = 5,
};

enum VIScanMode
{
    VI_INTERLACE = 0,
    VI_NON_INTERLACE = 1,
    VI_PROGRESSIVE = 2,
};

// NTSC where the user's locale names a 60 Hz television country (the United
// States, Canada, Mexico, Japan, Korea, Taiwan) or no country; PAL elsewhere.
VITVFormat VIGetTvFormat();
// Tests: answer `format` from now on (a negative value: the locale's again).
void VIHostSetTvFormat(int format);

// Starts the video interface: no frame buffer, not black, the retrace count at 0,
// the video mode as it was; waits at the video rate unless the run is headless.
void VIInit();
// Takes the mode's television mode (its scan and its rate) at the next flush.
void VIConfigure(const GXRenderModeObj* mode);
// Makes the settings given since the last flush take effect at the next retrace.
void VIFlush();
void VISetNextFrameBuffer(void* frameBuffer);
// Shows black instead of the frame buffer (true), or the frame buffer again.
void VISetBlack(bool black);
// Returns after the next retrace.
void VIWaitForRetrace();
// Retraces since VIInit.
uint32_t VIGetRetraceCount();
// The field the next retrace shows in an interlaced mode: 1 upper, 0 lower.
uint32_t VIGetNextField();
// The frame buffer on show (null before the first one) and whether the picture is black.
void* VIGetCurrentFrameBuffer();
bool VIIsBlack();
// The frame buffer on show once the flushed settings take effect at the next
// retrace (the one on show when nothing is flushed): what the screen shows
// after the frame that queued it, even when no retrace has come yet (a late
// flip's, or the last frame's of a headless run, whose retraces come only
// when waited for).
void* VIHostSettledFrameBuffer();
// The scan of the mode on show; before the first configuration the host's
// output, which is progressive.
uint32_t VIGetScanMode();
// The television mode on show.
VITVMode VIHostGetTvMode();
// 1: a cable that can carry progressive video is connected (on the host, always).
uint32_t VIGetDTVStatus();

// The graphics layer's presenter, called at each retrace of a windowed run with
// the frame buffer on show, unless the picture is black. Null: none.
void VIHostSetPresenter(void (*present)(void* xfb));
// Counts the next retrace without waiting for it or presenting: a flip that
// changes nothing on the screen. Headless it is VIWaitForRetrace; in a windowed
// run the retraces count on from now.
void VIHostCountRetrace();
// Tests: retraces at the video rate with waits and presents (true), or one retrace
// a wait and no presents (false), as in a headless run. VIInit sets it from the run.
void VIHostSetRealTimeRetraces(bool realTime);
