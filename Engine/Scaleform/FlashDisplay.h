// What the render loop asks of the Flash module in each user-interface batch:
// draw the movies of the viewport's layer, or step past them without drawing.
// The Flash module answers (Engine/Scaleform/ScaleformModule.h); a host layer
// that draws over the movies may install itself in front of it.
#pragma once

namespace Scaleform {

class FlashDisplay
{
public:
    virtual ~FlashDisplay() = default;
    // Draws the movies of the user-interface layer that `visibleMask` selects.
    virtual void display(unsigned visibleMask) = 0;
    // Advances this frame's movie iteration without drawing.
    virtual void skipDisplay() = 0;
};

// The installed display: the Flash module unless another is installed.
FlashDisplay& GetFlashDisplay();
// Installs `display`; null puts the Flash module back.
void SetFlashDisplay(FlashDisplay* display);

} // namespace Scaleform
