// A movie view's viewport on the screen and its input: the game's button bits
// become the movie's key events (with auto-repeat of the arrows), the
// pointers its mouse events on a 640 x 480 stage.
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/View.h"
#include "Engine/Scaleform/Coordinator.h"
#include "Engine/System/Globals.h"


namespace Scaleform {

const unsigned ViewNode::sfKeyCodeMap[18] = {
    36, // Home
    35, // End
    37, // leftward arrow
    39, // rightward arrow
    38, // upward arrow
    40, // downward arrow
    76, // L
    77, // M
    82, // R
    83, // S
    78, // N
    84, // T
    65, // A (also Enter)
    66, // B (also Escape)
    88, // X
    89, // Y
    0,  0,
};

namespace {

constexpr unsigned kSFKeyEnter = 13, kSFKeyEscape = 27, kSFKeySpace = 32;
constexpr int kSFBitEnter = 12, kSFBitEscape = 13;
constexpr float kSFRepeatDelay = 0.5f;    // seconds held before the first repeat
constexpr float kSFRepeatInterval = 0.1f; // seconds between repeats

// The stage position of a pointer reading from -1 to 1 (y up): 640 x 480, y down.
float SFStageX(float x)
{
    return float(int(320.0f * (1.0f + x)));
}
float SFStageY(float y)
{
    return float(int(240.0f * (1.0f - y)));
}

} // namespace

bool Coordinator::IsWidescreen()
{
    if (!widescreenDecided)
    {
        widescreenDecided = true;
        Graphics::ScreenView* screen = screenViewSource ? screenViewSource() : nullptr;
        Graphics::Viewport* ui = screen ? screen->GetViewport(Graphics::Viewport::VIEWPORT_UI) : nullptr;
        isWidescreen = ui && ui->pixel_aspect > 1.0f;
    }
    return isWidescreen;
}

void ViewNode::RefreshViewport()
{
    SetViewportForScreen(Graphics::Display::GetScreenWidth(), Graphics::Display::GetScreenHeight());
}

void ViewNode::SetViewportForScreen(int screenWidth, int screenHeight)
{
    width = screenWidth;
    height = screenHeight;
    GViewport viewport;
    viewport.BufferWidth = viewport.Width = width;
    viewport.BufferHeight = viewport.Height = height;
    const float ratio = height ? float(width) / float(height) : 1.0f;
    viewport.Scale = ratio;
    // The console's video heights: wide screens take the pixel shape of the
    // frame; every height then stretches by 1.1 (528 lines) or 0.9.
    if ((height == 480 || height == 456 || height == 528) && Coordinator::GetCoord()->IsWidescreen())
        viewport.AspectRatio = ratio;
    viewport.AspectRatio *= height == 528 ? 1.1f : 0.9f;
    viewport.Scale *= 1.12f;
    if (pMovieUpd)
        pMovieUpd->SetViewport(viewport);
}

void ViewNode::Send(const GFxEvent& event)
{
    if (event.type == GFxEvent::KeyDown || event.type == GFxEvent::KeyUp)
        lastKeyEvent = event;
    else
        lastMouseEvent = event;
    pMovieUpd->HandleEvent(event);
}

void ViewNode::SetButtonState(int buttons, bool baselineOnly)
{
    if (baselineOnly)
    {
        buttonState = buttons;
        return;
    }
    if (!renderMovie || !pMovieUpd)
        return; // reported again, as a change, once the view renders
    const int changed = buttons ^ buttonState;
    for (int bit = 0; bit < 18; ++bit)
    {
        const int mask = 1 << bit;
        const unsigned key = sfKeyCodeMap[bit];
        if ((changed & mask) && key)
            Send(GFxEvent::Key((buttons & mask) ? GFxEvent::KeyDown : GFxEvent::KeyUp, key));
        if (bit < 2 || bit > 5 || !(buttons & mask))
            continue;
        float& timer = buttonRepeater[bit - 2];
        if (changed & mask)
        {
            timer = kSFRepeatDelay;
            continue;
        }
        timer -= Globals::dt;
        if (timer <= 0.0f)
        {
            timer = kSFRepeatInterval;
            Send(GFxEvent::Key(GFxEvent::KeyUp, key));
            Send(GFxEvent::Key(GFxEvent::KeyDown, key));
        }
    }
    const int enter = 1 << kSFBitEnter, escape = 1 << kSFBitEscape;
    if (changed & enter)
        Send(GFxEvent::Key((buttons & enter) ? GFxEvent::KeyDown : GFxEvent::KeyUp, kSFKeyEnter));
    if (changed & escape)
        Send(GFxEvent::Key((buttons & escape) ? GFxEvent::KeyDown : GFxEvent::KeyUp, kSFKeyEscape));
    if (((changed & enter) && (buttons & escape)) || ((changed & escape) && (buttons & enter)))
    {
        const bool both = (buttons & enter) && (buttons & escape);
        Send(GFxEvent::Key(both ? GFxEvent::KeyDown : GFxEvent::KeyUp, kSFKeySpace));
    }
    buttonState = buttons;
}

void ViewNode::SetMouseState(unsigned mouse, float x, float y, int buttons)
{
    if (mouse > 3 || !pMovieUpd)
        return;
    if (x != mouseX[mouse] || y != mouseY[mouse])
    {
        mouseX[mouse] = x;
        mouseY[mouse] = y;
        Send(GFxEvent::Mouse(GFxEvent::MouseMove, SFStageX(x), SFStageY(y), 0, mouse));
    }
    if (buttons != mouseButton[mouse])
    {
        mouseButton[mouse] = buttons;
        Send(GFxEvent::Mouse((buttons & 1) ? GFxEvent::MouseDown : GFxEvent::MouseUp, SFStageX(mouseX[mouse]),
                             SFStageY(mouseY[mouse]), 0, mouse));
    }
}

} // namespace Scaleform
