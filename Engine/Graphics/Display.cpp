// The display module: video mode, frame buffers and frame-rate lock at render
// start-up, the frame buffers freed at render shut-down, and the flip.
#include "Engine/Graphics/Display.h"

#include "Engine/AssetManager/INIFile.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/StateOpTable.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/Game.h"
#include "Engine/System/Module.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXBackend.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"

#include <numbers>

namespace Graphics {

void* WiiFrameBuffer1 = nullptr;
void* WiiFrameBuffer2 = nullptr;
void* WiiCurrentBuffer = nullptr;
bool WiiFirstFrame = true;
int numVSyncWaitWii = 0;
void* WiiFifoBuffer = nullptr;
Viewport* Display::activeViewport = nullptr;

namespace {

// Also the `current` that RenderStartup hands to ChooseRenderMode, so a television format without
// a standard mode keeps this one.
GXRenderModeObj s_displayMode = GXNtsc480IntDf;
int s_displayWidth = 0;
int s_displayHeight = 0;
// Retrace count at the latest flip or Pace; the frame-rate lock measures from it.
uint32_t s_displayLastFlip = 0;
bool s_flippedOnce = false; // the delayed flip has taken the retrace count
constexpr uint32_t kFifoSize = 0x80000; // bytes of the command FIFO

class DisplayModule : public System::Module
{
public:
    DisplayModule() { events.stage[0] = EB_RENDER_STARTUP | EB_RENDER_SHUTDOWN; }

    void RenderStartup(int) override
    {
        Display::activeViewport = nullptr;
        VIInit();
        const int tvFormat = VIGetTvFormat();
        // The console settings load in the background, so the progressive and aspect choices below
        // are read only once the status is no longer busy.
        while (SCCheckStatus() == SC_STATUS_BUSY)
            OSYieldThread();
        const bool progressive = SCGetProgressiveMode() == SC_PROGRESSIVE_MODE_ON && VIGetDTVStatus() == 1;
        // Read before VIConfigure changes the output, so that the wait further down can tell
        // whether the scan mode really switches.
        const bool scanProgressive = VIGetScanMode() == VI_PROGRESSIVE;
        s_displayMode =
            ChooseRenderMode(tvFormat, progressive, SCGetAspectRatio() == SC_ASPECT_RATIO_16x9, s_displayMode);

        // For the 640-wide modes set by ChooseRenderMode this gives 640 * 456 * 2 = 583680 bytes,
        // or 640 * 542 * 2 = 693760 for PAL.
        const int size = DisplayFrameBufferSize(s_displayMode);
        WiiFrameBuffer1 = Memory::AllocPhysicalMemory(size, 32, Memory::PHYS_MEM_SECONDARY);
        WiiFrameBuffer2 = Memory::AllocPhysicalMemory(size, 32, Memory::PHYS_MEM_SECONDARY);
        // The command FIFO: the console allocates it when the module is made, at
        // static initialisation; the host's heaps exist only from start-up on.
        WiiFifoBuffer = Memory::AllocPhysicalMemory(kFifoSize, 32, Memory::PHYS_MEM_MAIN);
        GXInit(WiiFifoBuffer, kFifoSize);
        s_displayWidth = s_displayMode.fbWidth;
        s_displayHeight = s_displayMode.efbHeight;
        SetUpDisplayCopies(s_displayMode);

        // The first picture is black: frame buffer 2 gets the cleared embedded
        // buffer and is drawn into first; frame buffer 1 is shown.
        GXSetCopyClear(GXColor{0, 0, 0, 0}, 0x00FFFFFF);
        GXCopyDisp(WiiFrameBuffer2, true);
        VIConfigure(&s_displayMode);
        VISetNextFrameBuffer(WiiFrameBuffer1);
        WiiCurrentBuffer = WiiFrameBuffer2;
        WiiFirstFrame = true;
        // VIConfigure and VISetNextFrameBuffer only stage their settings; the flush hands them
        // over for the next retrace, which is why the waits come after it.
        VIFlush();
        // Changing between interlaced and progressive output takes the television
        // a while; a double-strike mode (television-mode bit 0) waits two retraces.
        const int retraces = scanProgressive != progressive ? 100 : (s_displayMode.viTVmode & 1) ? 2 : 1;
        for (int i = 0; i < retraces; ++i)
            VIWaitForRetrace();
        // Taken after the settling waits, so that up to 100 retraces of start-up do not count
        // towards the first frame's pacing.
        s_displayLastFlip = VIGetRetraceCount();
        s_flippedOnce = false;

        ReadFramerateLock();

        // A default projection until the first viewport loads its own.
        ViewMatrix projection;
        float w = 0.0f, h = 0.0f;
        Viewport::ConvertFovyAspectToWidthHeight(w, h, 33.3f * std::numbers::pi_v<float> / 180.0f, 4.0f / 3.0f);
        Viewport::MakeProjection(projection, Viewport::PROJ_PERSP, w, h, 1.0f, 1000.0f);
        Viewport::LoadProjection(projection, Viewport::PROJ_PERSP);
        GXSetMisc(GX_MT_XF_FLUSH, 8);
        StateOpTable::wiiPipeState.Init();
        // Records a 30 by 30 grid into a display list through GX calls, so it has to come after
        // GXInit.
        WiiDynamicEnvMap::Init(30);
    }

    void RenderShutdown(int) override
    {
        WiiDynamicEnvMap::Shutdown();
        // The frees need the sizes used at allocation; s_displayMode is assigned only in
        // RenderStartup, so the same size comes out here.
        const int size = DisplayFrameBufferSize(s_displayMode);
        Memory::FreePhysicalMemory(WiiFrameBuffer1, size, Memory::PHYS_MEM_SECONDARY);
        Memory::FreePhysicalMemory(WiiFrameBuffer2, size, Memory::PHYS_MEM_SECONDARY);
        // With WiiCurrentBuffer null, Flip and DelayedFlip return at once and ClearForFMV skips
        // its copy.
        WiiFrameBuffer1 = WiiFrameBuffer2 = WiiCurrentBuffer = nullptr;
        Memory::FreePhysicalMemory(WiiFifoBuffer, kFifoSize, Memory::PHYS_MEM_MAIN);
        WiiFifoBuffer = nullptr;
    }
};

DisplayModule s_displayModule;
System::ModuleRegistrator s_displayRegistrator(&s_displayModule, "Display");

// What the screen shows: black before the first frame buffer and while blacked out.
GX::DisplayPicture ShownPicture()
{
    void* shown = VIGetCurrentFrameBuffer();
    if (!shown || VIIsBlack())
        return {true, {0, 0, 0, 0}};
    return GX::DisplayPictureOf(shown);
}

} // namespace

bool FlipWaitsForRetrace(const GX::DisplayPicture& next, const GX::DisplayPicture& shown)
{
    // The screen shows no alpha.
    return !next.plain || !shown.plain || next.colour.r != shown.colour.r || next.colour.g != shown.colour.g ||
           next.colour.b != shown.colour.b;
}

int DisplayFrameBufferSize(const GXRenderModeObj& mode)
{
    // Adding 15 and clearing the low four bits rounds the width up to a multiple of 16: 640 stays
    // 640, while 650 becomes 656.
    return ((mode.fbWidth + 15) & ~15) * mode.xfbHeight * 2;
}

void SetUpDisplayCopies(const GXRenderModeObj& mode)
{
    GXSetViewport(0.0f, 0.0f, float(mode.fbWidth), float(mode.efbHeight), 0.0f, 1.0f);
    GXSetScissor(0, 0, mode.fbWidth, mode.efbHeight);
    GXSetDispCopySrc(0, 0, mode.fbWidth, mode.efbHeight);
    // Stretches the drawn lines to the external buffer's height: 456 to 542 for PAL, a factor of
    // about 1.19, and no scaling where both are 456.
    GXSetDispCopyYScale(GXGetYScaleFactor(mode.efbHeight, mode.xfbHeight));
    GXSetDispCopyDst(mode.fbWidth, mode.xfbHeight);
    GXSetCopyFilter(mode.aa != 0, mode.sample_pattern, true, mode.vfilter);
    GXSetDispCopyGamma(0); // gamma 1.0
    // Antialiasing on this hardware works only with the 16-bit colour and 16-bit depth format, so
    // the format follows the mode's aa flag.
    GXSetPixelFmt(mode.aa ? GX_PF_RGB565_Z16 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

int Display::GetScreenWidth()
{
    return s_displayWidth;
}

int Display::GetScreenHeight()
{
    return s_displayHeight;
}

const GXRenderModeObj* Display::GetRenderModeObj()
{
    return &s_displayMode;
}

void Display::Pace()
{
    // The unsigned difference stays right when the retrace count wraps. With a lock of 1 the loop
    // ends one retrace after the last flip and the wait below adds another: two retraces a frame,
    // or 30 frames a second at 60 Hz.
    while (VIGetRetraceCount() - s_displayLastFlip < static_cast<uint32_t>(numVSyncWaitWii))
        VIWaitForRetrace();
    VIWaitForRetrace();
    s_displayLastFlip = VIGetRetraceCount();
}

void Display::ClearForFMV()
{
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0x00FFFFFF);
    if (WiiCurrentBuffer)
        GXCopyDisp(WiiCurrentBuffer, true);
}

void Display::Flip()
{
    if (!WiiCurrentBuffer)
        return;
    // Chosen once, before VISetNextFrameBuffer changes what is shown, and then used for both the
    // lock's retraces and the final one.
    void (*const retrace)() =
        FlipWaitsForRetrace(GX::DisplayPictureOf(WiiCurrentBuffer), ShownPicture()) ? VIWaitForRetrace
                                                                                    : VIHostCountRetrace;
    while (VIGetRetraceCount() - s_displayLastFlip < static_cast<uint32_t>(numVSyncWaitWii))
        retrace();
    // The order matters: the new buffer is staged, flushed, and on screen only after the next
    // retrace. Swapping WiiCurrentBuffer before that would send drawing into the buffer still
    // being shown.
    VISetNextFrameBuffer(WiiCurrentBuffer);
    VIFlush();
    retrace();
    s_displayLastFlip = VIGetRetraceCount();
    WiiFirstFrame = false;
    WiiCurrentBuffer = WiiCurrentBuffer == WiiFrameBuffer1 ? WiiFrameBuffer2 : WiiFrameBuffer1;
}

bool Display::DelayedFlip()
{
    if (!WiiCurrentBuffer)
        return false;
    void (*const retrace)() =
        FlipWaitsForRetrace(GX::DisplayPictureOf(WiiCurrentBuffer), ShownPicture()) ? VIWaitForRetrace
                                                                                    : VIHostCountRetrace;
    // The first delayed flip measures from now rather than from start-up, so it is never taken for
    // a late frame and always waits.
    if (!s_flippedOnce)
    {
        s_displayLastFlip = VIGetRetraceCount();
        s_flippedOnce = true;
    }
    // Unsigned arithmetic: the retrace count may wrap.
    const uint32_t target = s_displayLastFlip + static_cast<uint32_t>(numVSyncWaitWii);
    bool waited = false;
    // The signed difference tells early from late. With the last flip at 100 and a lock of 1, the
    // target is 101: at count 100 the loop runs once, at 101 it is skipped but the flip still
    // counts as waited, and at 102 the frame is late.
    if (static_cast<int32_t>(VIGetRetraceCount() - target) <= 0)
    {
        while (static_cast<int32_t>(VIGetRetraceCount() - target) < 0)
            retrace();
        waited = true;
    }
    VISetNextFrameBuffer(WiiCurrentBuffer);
    if (WiiFirstFrame)
    {
        VISetBlack(false);
        WiiFirstFrame = false;
    }
    VIFlush();
    // Only a flip that waited goes through the retrace that puts its buffer on screen, so only
    // then does drawing move to the other buffer.
    if (waited)
    {
        retrace();
        WiiCurrentBuffer = WiiCurrentBuffer == WiiFrameBuffer1 ? WiiFrameBuffer2 : WiiFrameBuffer1;
    }
    // Measured from the actual flip and not from the target, so one late frame does not shorten
    // the wait of the next.
    s_displayLastFlip = VIGetRetraceCount();
    return waited;
}

GXRenderModeObj ChooseRenderMode(int tvFormat, bool progressive, bool wide, const GXRenderModeObj& current)
{
    GXRenderModeObj mode = current;
    // The progressive modes keep the vertical filter of their standard mode; the interlaced ones
    // get the weights below. PAL ignores `progressive`, so its filter is replaced either way.
    bool replaceFilter = true;
    switch (tvFormat)
    {
    case VI_NTSC:
        mode = progressive ? GXNtsc480ProgSoft : GXNtsc480IntDf;
        replaceFilter = !progressive;
        break;
    case VI_PAL:
        mode = GXPal528IntDf;
        break;
    case VI_MPAL:
        mode = progressive ? GXMpal480ProgSoft : GXMpal480IntDf;
        replaceFilter = !progressive;
        break;
    case VI_EURGB60:
        mode = progressive ? GXEurgb60Hz480ProgSoft : GXEurgb60Hz480IntDf;
        replaceFilter = !progressive;
        break;
    default:
        // Returns before the size and placement changes below, so an unlisted format gets
        // `current` back untouched.
        return current;
    }
    if (replaceFilter)
    {
        const uint8_t filter[7] = {7, 7, 12, 12, 12, 7, 7};
        for (int i = 0; i < 7; ++i)
            mode.vfilter[i] = filter[i];
    }

    // 456 lines drawn; PAL scales them to 542 lines of its taller picture.
    const bool pal = tvFormat == VI_PAL;
    mode.fbWidth = 640;
    mode.efbHeight = 456;
    mode.xfbHeight = pal ? 542 : 456;
    // Origin and width centre the picture on 720 pixels: 25 + 670 + 25 for a 4:3 NTSC picture, 17
    // + 686 + 17 for a wide one, and likewise 27 + 666 + 27 and 19 + 682 + 19 for PAL. A change to
    // one needs a matching change to the other.
    mode.viXOrigin = pal ? (wide ? 19 : 27) : (wide ? 17 : 25);
    mode.viYOrigin = pal ? 16 : 12;
    mode.viWidth = pal ? (wide ? 682 : 666) : (wide ? 686 : 670);
    mode.viHeight = mode.xfbHeight;
    return mode;
}

void ReadFramerateLock()
{
    int rate = 60;
    Configs::INIAccess ini;
    if (System::config && ini.FindINI(System::config->loader.bootINIFile))
    {
        ini.GotoSection("Options");
        rate = ini.GetValueInt("LockFramerate", 0);
    }
    // One less than the retraces a frame lasts at 60 Hz, because the flip adds one of its own: 60
    // / 20 - 1 = 2. Rates outside the three listed, 60 and 0 among them, mean no lock.
    numVSyncWaitWii = rate == 30 ? 1 : rate == 20 ? 2 : rate == 15 ? 3 : 0;
}

} // namespace Graphics
