// What the render loop asks of the Flash player in each user-interface batch:
// draw the movies of the viewport's user-interface view, or step past them
// without drawing. The Flash player installs itself here; until it is built the
// host stands in with a display that draws nothing.
#pragma once

namespace Scaleform {

class FlashDisplay
{
public:
    virtual ~FlashDisplay() = default;
    // Draws the movies of the user-interface view that `visibleMask` selects.
    virtual void display(unsigned visibleMask) = 0;
    // Advances this frame's movie iteration without drawing.
    virtual void skipDisplay() = 0;
};

// The installed display (the stand-in until one is installed).
FlashDisplay& GetFlashDisplay();
// Installs `display`; null puts the stand-in back.
void SetFlashDisplay(FlashDisplay* display);

} // namespace Scaleform
