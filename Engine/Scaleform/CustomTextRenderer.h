// The texts the host draws itself with the Flash fonts over every movie on the
// full-screen user-interface layer (subtitles). The renderer is made over the
// font movie when one is instantiated; the coordinator and the Flash module
// only hand texts to it and ask it to draw.
#pragma once

namespace Scaleform {

struct CustomTextRendererFontParams
{
    float size = 0.0f;         // pixels
    unsigned color = 0xFFFFFFFF; // RGBA, red in the top byte
    bool outline = false;
};

enum CustomTextHAlignment
{
    CustomTextHAlign_Left = 0,
    CustomTextHAlign_Center = 1,
    CustomTextHAlign_Right = 2,
};

enum CustomTextVAlignment
{
    CustomTextVAlign_Top = 0,
    CustomTextVAlign_Center = 1,
    CustomTextVAlign_Bottom = 2,
};

class CustomTextRenderer
{
public:
    virtual ~CustomTextRenderer() = default;
    // The text to draw inside the rectangle (x, y)-(x2, y2), fractions of the
    // screen, until cleared.
    virtual void SetText(const char* text, float x, float y, float x2, float y2,
                         const CustomTextRendererFontParams& font, CustomTextHAlignment hAlign,
                         CustomTextVAlignment vAlign, float pixelOffsetX, float pixelOffsetY) = 0;
    virtual void ClearText() = 0;
    virtual void RenderText() = 0;
};

} // namespace Scaleform
