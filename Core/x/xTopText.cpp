// The work-in-progress banner and the watermark.
#include "Core/x/xTopText.h"

#include "Core/x/xGlobals.h"
#include "Core/x/xText.h"
#include "Core/x/xTextBox.h"

#include <cmath>
#include <cstring>

namespace {

// Draws two independent overlays each frame, a fading banner and a fixed watermark, both
// right-justified with a shadow. The banner's clock, text pointer and box persist between frames:
// the clock is wrapped to one cycle, turned into a fade and then into the alpha of the box. The
// watermark keeps nothing and is rebuilt from the globals on each call. Sizes and positions are
// fractions of the screen, with pixel sizes divided by 640 across and 480 down.
constexpr float kWIPCycle = 1.55f;   // seconds
constexpr float kWIPHiddenAt = 1.5f; // the banner is hidden from here to the cycle's end

const char* TXT_WIP = nullptr;
float wipTimer = 0;
bool s_wipBoxMade = false;
xtextbox s_wipBox;

const basic_rect<float> kTopTextScreen{0, 0, 1, 1};
const basic_rect<float> kWIPBounds{0, 0.875f, 0.953125f, 0.0625f};

void DrawTopText(xtextbox& box)
{
    xtextbox::layout& l = box.temp_layout(true);
    l.render(box, true, 0, -1);
}

} // namespace

float xFontWIPFade(float t)
{
    // Tested first, so the last branch sees only times below 1.5 and stays above 0: at 1.2 s it
    // gives 0.3.
    if (t >= kWIPHiddenAt)
        return -1.0f;
    if (t < 0.5f)
        return t / 0.5f;
    if (t <= 1.0f)
        return 1.0f;
    return 1.5f - t;
}

void xFontPrintTopText(float realElapsed)
{
    if (xglobals->FlashWIP)
    {
        // A failed search is repeated each frame; a found pointer is kept, so replacing the string
        // table calls for xFontResetTopText.
        if (!TXT_WIP)
            TXT_WIP = xTextFindString("TXT_WIP");
        wipTimer += realElapsed;
        // Removes all whole cycles at once, so one long frame is enough: a timer at 4 s loses 2 *
        // 1.55 and becomes 0.9.
        if (wipTimer > kWIPCycle)
            wipTimer -= kWIPCycle * std::floor(wipTimer / kWIPCycle);
        const float f = xFontWIPFade(wipTimer);
        if (TXT_WIP && f >= 0)
        {
            // Made on the first visible frame. A reset leaves the box in place, as its text,
            // colours and bounds are set again before each draw.
            if (!s_wipBoxMade)
            {
                const xfont font = xfont::create(0, 20.0f / 640, 20.0f / 480, 0, {255, 255, 255, 255}, kTopTextScreen,
                                                 {0, 0, 0, 255}, 2, 2);
                s_wipBox = xtextbox::create(font, kWIPBounds, XTB_JUSTIFY_RIGHT, 0, 0, 0, 0, 0, 0);
                s_wipBoxMade = true;
            }
            s_wipBox.set_text(TXT_WIP);
            // The banner peaks at 128, about half opaque; a fade of 0.5 gives 64. The hidden value
            // -1 never gets here.
            const uint8_t alpha = uint8_t(int(128 * f));
            s_wipBox.font.color = {255, 255, 255, alpha};
            s_wipBox.font.shadowColor = {0, 0, 0, alpha};
            s_wipBox.font.shadowOffsetX = s_wipBox.font.shadowOffsetY = 2;
            s_wipBox.bounds = kWIPBounds;
            DrawTopText(s_wipBox);
        }
    }
    if (xglobals->watermark[0] != '\0')
    {
        const float size = xglobals->watermarkSize;
        const uint8_t alpha = xglobals->watermarkAlpha;
        const xfont font =
            xfont::create(0, size / 640, size / 480, 0, {255, 255, 255, 255}, kTopTextScreen, {0, 0, 0, 255}, 2, 2);
        // The box is one and a half text heights tall: a size of 20 gives 30 / 480 = 0.0625.
        xtextbox mark = xtextbox::create(font, {0, 0.05f, 0.95f, 1.5f * size / 480}, XTB_JUSTIFY_RIGHT, 0, 0, 0, 0,
                                         0, 0);
        // The ini's text may fill its field without a terminator.
        mark.set_text(xglobals->watermark, strnlen(xglobals->watermark, sizeof xglobals->watermark));
        mark.font.color = {255, 255, 255, alpha};
        mark.font.shadowColor = {0, 0, 0, alpha};
        mark.font.shadowOffsetX = mark.font.shadowOffsetY = 2;
        DrawTopText(mark);
    }
}

float xFontWIPTimer()
{
    return wipTimer;
}

bool xFontWIPTextFound()
{
    return TXT_WIP != nullptr;
}

void xFontResetTopText()
{
    TXT_WIP = nullptr;
    wipTimer = 0;
}
