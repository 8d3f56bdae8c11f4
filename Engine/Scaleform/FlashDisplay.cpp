// The installed Flash display, and the stand-in used until the Flash player is
// built.
#include "Engine/Scaleform/FlashDisplay.h"

namespace Scaleform {

namespace {

class NoFlashDisplay : public FlashDisplay
{
public:
    void display(unsigned) override {}
    void skipDisplay() override {}
};

NoFlashDisplay s_noFlashDisplay;
FlashDisplay* s_flashDisplay = &s_noFlashDisplay;

} // namespace

FlashDisplay& GetFlashDisplay()
{
    return *s_flashDisplay;
}

void SetFlashDisplay(FlashDisplay* display)
{
    s_flashDisplay = display ? display : &s_noFlashDisplay;
}

} // namespace Scaleform
