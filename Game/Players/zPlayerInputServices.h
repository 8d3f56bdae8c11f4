// The pad manager's part of the player seam (Services/zPlayerServices.h): the
// game frame's pad calls, the two player queries that read pads, and the
// scene duties of the pads. The player framework installs them with the rest
// of its set: its zGamePlayers derives from zPadGamePlayers, its queries
// answer PadActive and InputGamePort with the functions below, and its duty
// list takes padDuties.
#pragma once

#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerServices.h"

namespace zPlayerInputNS {

// zGamePlayers::PadStartUp: the pad manager makes its inputs.
void PadStartUp();
// At the game's end: the pad manager frees its inputs and forgets the engine's
// pads, which go with the engine.
void PadShutDown();
// zGamePlayers::InputUpdate: zPlayerInputUpdate.
void InputUpdate();
// zGamePlayers::DisconnectPad: the player of the slot (0 to 3), when there is
// one, lets go of its pads and has no input.
void DisconnectPad(int slot);
// zPlayerQueries::PadActive: the pad at the game port shows any action or
// either stick off its centre (PADTYPE_GAME).
bool PadActive(int port);
// zPlayerQueries::InputGamePort: the game port of player `index`'s input; -1
// without one (also for an AI input).
int InputGamePort(int index);

// The scene's pad-driven screen adjustment: for every game port whose pad is
// active, C goes back to the old offset, B to none, the left stick (past its
// dead zone) and the D-pad move the offset, which stays within -0.2 to 0.2.
void UpdateScreenAdjust();

// The pads' scene duties: the pad manager's scene set-up, reset and exit, and
// the screen adjustment.
constexpr int kPadDutyCount = 4;
extern const zPlayerDuty padDuties[kPadDutyCount];

} // namespace zPlayerInputNS

// The frame's pad calls answered by the pad manager; the player framework's
// zGamePlayers derives from it.
class zPadGamePlayers : public zGamePlayers
{
public:
    void PadStartUp() override { zPlayerInputNS::PadStartUp(); }
    void InputUpdate() override { zPlayerInputNS::InputUpdate(); }
    bool UserSceneReset() override;
    void DisconnectPad(int slot) override { zPlayerInputNS::DisconnectPad(slot); }
};
