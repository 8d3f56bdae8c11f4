// The ROM font: text in the console's built-in font on a plain black screen,
// drawn with or without the renderer running. The disc-error screen shows its
// message through it, on a thread of its own while the thread that met the
// error waits; the error display holds the render lock from its start to its
// end, so the screen and a frame never overlap.
#pragma once

#include "Platform/GX/GX.h"
#include "Platform/OS/OSFont.h"
#include "Platform/VI/RenderModes.h"

class RomFont
{
public:
    // Takes the render lock, starts the font's display and shows black.
    static void BeginErrorMessage();
    // Shows `text` (in the font's encoding) in the error box.
    static void UpdateErrorMessage(const char* text);
    // Shows the picture again, restores the pipe, gives the display and the font
    // up and releases the render lock.
    static void EndErrorMessage();

    static void InitFont();
    static void DestroyFont();
    // The font, and the renderer's display when it is up, else one of its own.
    static void InitDisplay();
    static void CreateDisplay();
    static void DestroyDisplay();
    static void InitGX();
    static void RenderBegin();
    // Shows the current frame buffer and draws into the other one next.
    static void SwapBuffers();
    // One character cell of the loaded glyph at (x, y), pixels from the top left.
    static void DrawCell(int x, int y);
    static void LoadTex(void* texels);
    static void DrawString(int x, int y, const char* text);
    // The width of `text` in pixels, as DrawString advances over it.
    static int GetWidth(const char* text);
    // Draws `text` in the box (x, y, w, h) and shows it: words wrap to the next
    // line, "\n" starts one; text below the box is left out.
    static void DrawTextBox(int x, int y, int w, int h, const char* text);
    // The same over the frame the renderer is drawing (in a user-interface
    // batch): nothing is copied or shown, and the caller puts the pipe back.
    static void DrawTextBoxOverFrame(int x, int y, int w, int h, const char* text);
    // A plain rectangle (x, y, w, h) of `colour` over the frame the renderer is
    // drawing, for text to stand out from the picture; the caller puts the pipe
    // back.
    static void DrawPanelOverFrame(int x, int y, int w, int h, GXColor colour);
    // The pipe for the font's cells: pixel coordinates over the embedded frame
    // buffer of `mode`, one texture stage, blended by the glyph's intensity.
    static void SetUpTextPipe(const GXRenderModeObj& mode);
    static void DrawBlackScreen();

    // Where DrawTextBox puts each word of `text`: place(word, x, y) in order,
    // the word terminated. A word that would end beyond x + w goes to the start
    // of the next line (even from the start of a line: a word wider than the
    // box then runs past its right edge); no line starts at or below y + h.
    using TextBoxPlace = void (*)(const char* word, int x, int y, void* context);
    static void LayOutTextBox(int x, int y, int w, int h, const char* text, TextBoxPlace place, void* context);

    static OSFontHeader* fontData;
    static const GXRenderModeObj* renderMode;
    static int fbSize;
    static bool createdDisplay;
    static void* WiiFifoBuffer;
    static void* WiiFrameBuffer1;
    static void* WiiFrameBuffer2;
    static void* WiiCurrentBuffer;
    static uint8_t textureBuffer[288]; // one 24 x 24 cell at 4 bits a texel
    static GXCullMode oldCullMode;
    static float romFontScale;
};
