// The input of an AI-driven player: game code writes its sticks and buttons
// directly, and it answers the input interface from them, so that a player
// runs the same way whoever drives it.
#pragma once

#include "Game/Players/zPlayerInput.h"

class zPlayerInputAI : public zPlayerInput
{
public:
    int IsAI() const override { return 1; }
    PadType GetPadType() const override { return zPlayerInputNS::PADTYPE_GAME; }
    // Also forgets the previous frame's buttons.
    void Reset() override;

    // A press is a button of the mask set now that was not set in the previous
    // frame; mapped, the mask is the default map's row. Released answers the same.
    bool Pressed(uint32_t action, bool anyBit, bool mapped) override;
    bool On(uint32_t action, bool anyBit, bool mapped) override;
    bool Released(uint32_t action, bool anyBit, bool mapped) override;

    bool ValidateStick(int, PadType) override { return true; }
    xVec2 GetStickOffset(int stick, PadType type) override;
    xVec2 GetStickDir(int stick, PadType type) override;
    float GetStickMag(int stick, PadType type) override;
    float GetStickNormMag(int stick, PadType type) override;
    float GetStickAng(int stick, PadType type) override;

    float GetWMPCalibration() override { return -1.0f; }

    // This frame's buttons become the previous frame's; buttons and sticks clear.
    void ClearButtons();

    xVec2 analog[2] = {}; // the left and right sticks, -1 to 1 per axis
    uint32_t buttons = 0;    // pad buttons (bit = IO::PadButtonIndex)
    uint32_t oldButtons = 0; // the previous frame's

private:
    // The mask of a query: the raw value, or the default map's row (false for
    // an action past the maps).
    static bool QueryMask(uint32_t action, bool mapped, uint32_t& mask);
};
