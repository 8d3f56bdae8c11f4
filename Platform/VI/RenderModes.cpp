// The standard render modes. Every mode draws 640 pixels wide, centred in the
// 720-pixel active line; a 480-line mode fills the 60 Hz picture, the 528-line PAL
// mode sits in the middle of the 574 lines of the 50 Hz picture.
#include "Platform/VI/RenderModes.h"

namespace {

constexpr GXRenderModeObj StandardRenderMode(VITVMode tvMode, uint16_t lines, uint16_t yOrigin, VIXFBMode xfbMode)
{
    GXRenderModeObj mode{};
    mode.viTVmode = tvMode;
    mode.fbWidth = 640;
    mode.efbHeight = lines;
    mode.xfbHeight = lines;
    mode.viXOrigin = 40;
    mode.viYOrigin = yOrigin;
    mode.viWidth = 640;
    mode.viHeight = lines;
    mode.xFBmode = xfbMode;
    // Every sample at the pixel's centre: no anti-aliasing.
    for (auto& sample : mode.sample_pattern)
        sample[0] = sample[1] = 6;
    // Weights of the lines around each output line (sum 64): softens the flicker
    // of thin horizontal detail.
    const uint8_t filter[7] = {8, 8, 10, 12, 10, 8, 8};
    for (int i = 0; i < 7; ++i)
        mode.vfilter[i] = filter[i];
    return mode;
}

} // namespace

const GXRenderModeObj GXNtsc480IntDf = StandardRenderMode(VI_TVMODE_NTSC_INT, 480, 0, VI_XFBMODE_DF);
const GXRenderModeObj GXNtsc480ProgSoft = StandardRenderMode(VI_TVMODE_NTSC_PROG, 480, 0, VI_XFBMODE_SF);
const GXRenderModeObj GXMpal480IntDf = StandardRenderMode(VI_TVMODE_MPAL_INT, 480, 0, VI_XFBMODE_DF);
const GXRenderModeObj GXMpal480ProgSoft = StandardRenderMode(VI_TVMODE_MPAL_PROG, 480, 0, VI_XFBMODE_SF);
const GXRenderModeObj GXPal528IntDf = StandardRenderMode(VI_TVMODE_PAL_INT, 528, 23, VI_XFBMODE_DF);
const GXRenderModeObj GXEurgb60Hz480IntDf = StandardRenderMode(VI_TVMODE_EURGB60_INT, 480, 0, VI_XFBMODE_DF);
const GXRenderModeObj GXEurgb60Hz480ProgSoft = StandardRenderMode(VI_TVMODE_EURGB60_PROG, 480, 0, VI_XFBMODE_SF);
