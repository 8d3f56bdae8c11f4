// The display the render loop draws the Flash layers through.
#include "Engine/Scaleform/FlashDisplay.h"

#include "Engine/Scaleform/ScaleformModule.h"

namespace Scaleform {

namespace {

FlashDisplay* s_installedFlashDisplay = nullptr;

} // namespace

FlashDisplay& GetFlashDisplay()
{
    return s_installedFlashDisplay ? *s_installedFlashDisplay : scaleformModule;
}

void SetFlashDisplay(FlashDisplay* display)
{
    s_installedFlashDisplay = display;
}

} // namespace Scaleform
