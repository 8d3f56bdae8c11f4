// The display: the console's video output brought up once at render start-up
// (the video mode from the console's settings, the two external frame buffers,
// the frame-rate lock from the boot configuration), the screen size the renderer
// draws at, and the flip that shows each drawn frame.
#pragma once

#include "Platform/VI/RenderModes.h"

namespace GX {
struct DisplayPicture;
}

namespace Graphics {

class Viewport;

// The two external frame buffers, the one being drawn into (buffer 2 at first),
// and whether no frame has been shown yet.
extern void* WiiFrameBuffer1;
extern void* WiiFrameBuffer2;
extern void* WiiCurrentBuffer;
extern bool WiiFirstFrame;
// The graphics processor's command FIFO (512 KB), while the display is started.
extern void* WiiFifoBuffer;
// Extra vertical retraces the flip waits between two frames (the frame-rate
// lock): 0 shows up to 60 pictures a second, 1 up to 30, 2 up to 20, 3 up to 15.
extern int numVSyncWaitWii;

class Display
{
public:
    // The frame-buffer width and the embedded-frame-buffer height, pixels.
    static int GetScreenWidth();
    static int GetScreenHeight();
    static const GXRenderModeObj* GetRenderModeObj();
    static void SetViewport(Viewport* viewport) { activeViewport = viewport; }
    static Viewport* GetViewport() { return activeViewport; }

    // Shows the frame drawn into WiiCurrentBuffer: waits until numVSyncWaitWii
    // retraces have passed since the previous flip, shows the buffer from the next
    // retrace on, and makes the other buffer the one drawn into. A flip that
    // changes nothing on the screen (FlipWaitsForRetrace) counts those retraces
    // without waiting for them.
    static void Flip();
    // The screen target's delayed flip of the frame drawn into WiiCurrentBuffer:
    // waits until numVSyncWaitWii retraces have passed since the previous flip
    // and then shows it from the next retrace on, making the other buffer the
    // one drawn into. A frame that is already late (past that retrace) is shown
    // without waiting and keeps its buffer for the next copy. The first flip
    // also unblanks the video. True when it waited.
    static bool DelayedFlip();
    // A frame without a picture: waits as Flip would, so that such frames keep
    // the video's pace, and shows nothing new.
    static void Pace();
    // Black before a full-screen movie: the embedded frame buffer is copied to
    // the current frame buffer and cleared to black.
    static void ClearForFMV();

    static Viewport* activeViewport; // the viewport being drawn, null outside a view
};

// Whether a flip that shows the picture `next` where the screen shows `shown`
// waits for its retraces: not when both are plain pictures of one colour, which
// look the same on the screen. The frames stepped while the game loads, at
// start and after a reset, draw nothing until the level's first picture: a
// windowed run steps them as fast as a headless one, counting the same
// retraces, instead of one a retrace.
bool FlipWaitsForRetrace(const GX::DisplayPicture& next, const GX::DisplayPicture& shown);

// The video mode for a television format (VITVFormat), the settings' progressive
// choice (with a cable that carries it) and aspect: the standard mode of the
// format with the display's frame-buffer sizes and picture placement. Formats
// without a standard mode keep `current`.
GXRenderModeObj ChooseRenderMode(int tvFormat, bool progressive, bool wide, const GXRenderModeObj& current);

// Bytes of one external frame buffer of the mode: two bytes a pixel, rows of
// whole 16 pixels.
int DisplayFrameBufferSize(const GXRenderModeObj& mode);
// Drawing over the mode's whole embedded frame buffer, and the display copy
// scaling its lines to the external frame buffer's through the mode's filters:
// viewport, scissor, copy source, scale and filter, and the pixel format.
void SetUpDisplayCopies(const GXRenderModeObj& mode);

// Reads "[Options] LockFramerate" of the boot configuration (60 when the file
// is not loaded, 0 when the key is missing) into numVSyncWaitWii: 30 gives 1, 20
// gives 2, 15 gives 3, any other value 0. The display module does at render
// start-up.
void ReadFramerateLock();

} // namespace Graphics
