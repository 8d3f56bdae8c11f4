// The AI input's answers from the buttons and sticks game code sets.
#include "Game/Players/zPlayerInputAI.h"

#include <cmath>

// The order matters: ClearButtons copies the current buttons into oldButtons, so that field is
// zeroed afterwards. The next button set then counts as newly pressed.
void zPlayerInputAI::Reset()
{
    ClearButtons();
    oldButtons = 0;
}

// Ends one round of input: the current buttons become the previous ones that Pressed compares
// against. Set buttons again after this call, not before.
void zPlayerInputAI::ClearButtons()
{
    oldButtons = buttons;
    buttons = 0;
    analog[0] = {0.0f, 0.0f};
    analog[1] = {0.0f, 0.0f};
}

bool zPlayerInputAI::QueryMask(uint32_t action, bool mapped, uint32_t& mask)
{
    if (!mapped)
    {
        mask = action;
        return true;
    }
    // PL_INVALID selects the default map, whatever pads are connected.
    const zPlayerInputNS::ButtonMapRow* row = zPlayerInputNS::FindButtonMapRow(action, IO::PL_INVALID);
    if (!row)
        return false;
    mask = row->buttons;
    return true;
}

bool zPlayerInputAI::Pressed(uint32_t action, bool, bool mapped)
{
    uint32_t mask = 0;
    // True if a button of the mask is down and none was before. With mask 6, old 2 and new 6 the
    // answer is false.
    return QueryMask(action, mapped, mask) && (mask & buttons) != 0 && (mask & oldButtons) == 0;
}

bool zPlayerInputAI::On(uint32_t action, bool, bool mapped)
{
    uint32_t mask = 0;
    return QueryMask(action, mapped, mask) && (mask & buttons) != 0;
}

bool zPlayerInputAI::Released(uint32_t action, bool anyBit, bool mapped)
{
    return Pressed(action, anyBit, mapped);
}

xVec2 zPlayerInputAI::GetStickOffset(int stick, PadType)
{
    return stick >= 0 && stick < 2 ? analog[stick] : xVec2{0.0f, 0.0f};
}

xVec2 zPlayerInputAI::GetStickDir(int stick, PadType type)
{
    return GetStickOffset(stick, type);
}

float zPlayerInputAI::GetStickMag(int stick, PadType type)
{
    return std::sqrt(GetStickOffset(stick, type).length2());
}

float zPlayerInputAI::GetStickNormMag(int stick, PadType type)
{
    return GetStickMag(stick, type);
}

float zPlayerInputAI::GetStickAng(int stick, PadType type)
{
    const xVec2 v = GetStickOffset(stick, type);
    // A centred stick gives 0, the same angle as full right.
    return std::atan2(v.y, v.x);
}
