// The graphics library's render-mode record (what the video interface and the
// display copy need to know of a video mode) and the standard modes the program
// starts from.
#pragma once

#include <cstdint>

// Television modes: the format times 4 plus the scan (0 interlaced, 1 double
// strike, 2 progressive).
enum VITVMode
{
    VI_TVMODE_NTSC_INT = 0,
    VI_TVMODE_NTSC_DS = 1,
    VI_TVMODE_NTSC_PROG = 2,
    VI_TVMODE_PAL_INT = 4,
    VI_TVMODE_PAL_DS = 5,
    VI_TVMODE_MPAL_INT = 8,
    VI_TVMODE_MPAL_DS = 9,
    VI_TVMODE_MPAL_PROG = 10,
    VI_TVMODE_EURGB60_INT = 20,
    VI_TVMODE_EURGB60_DS = 21,
    VI_TVMODE_EURGB60_PROG = 22,
};

// How the external frame buffer is scanned: one field per frame, or two.
enum VIXFBMode
{
    VI_XFBMODE_SF = 0,
    VI_XFBMODE_DF = 1,
};

struct GXRenderModeObj
{
    VITVMode viTVmode;
    uint16_t fbWidth;   // width of the embedded and external frame buffers, pixels
    uint16_t efbHeight; // lines drawn in the embedded frame buffer
    uint16_t xfbHeight; // lines of the external frame buffer (the copy scales to them)
    uint16_t viXOrigin; // placement of the picture in the video signal
    uint16_t viYOrigin;
    uint16_t viWidth;
    uint16_t viHeight;
    VIXFBMode xFBmode;
    uint8_t field_rendering;
    uint8_t aa; // anti-aliasing (multi-sample) drawing
    uint8_t sample_pattern[12][2];
    uint8_t vfilter[7]; // the display copy's vertical filter, weights of 64
};

// The standard modes: NTSC, MPAL and EURGB60 at 480 lines, PAL at 528; interlaced
// with the deflicker filter ("IntDf") or progressive with a soft filter ("ProgSoft").
extern const GXRenderModeObj GXNtsc480IntDf;
extern const GXRenderModeObj GXNtsc480ProgSoft;
extern const GXRenderModeObj GXMpal480IntDf;
extern const GXRenderModeObj GXMpal480ProgSoft;
extern const GXRenderModeObj GXPal528IntDf;
extern const GXRenderModeObj GXEurgb60Hz480IntDf;
extern const GXRenderModeObj GXEurgb60Hz480ProgSoft;
