// The game's records of the controller ports, as the console-requirement glue
// keeps them (pad states per record); the glue comes with the game frame, and
// until then no record is in any state.
#pragma once

enum xTRCPadState
{
    TRC_PadStateUnknown = 0,
    TRC_PadStatePresent = 1,
    TRC_PadStateMissingDuringGameplay = 2,
    TRC_PadStateMissingDuringCutscene = 3,
    TRC_PadStateMissingDuringMainMenu = 4,
    TRC_PadStateMissingDuringMovie = 5,
    TRC_PadStateMissingDuringLoadSave = 6,
};

// From record i on, the first record in that pad state: true with i set to it;
// else i = -1 and false.
bool xTRCPadFindFirstPadState(int& i, xTRCPadState padState);
// The port (id) of record `index`.
int xTRCPadGetPadPort(int index);
