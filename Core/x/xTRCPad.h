// The older engine's own records of the controllers: four pad records, each
// with the console port of its pad, a connection state and a pad state (what
// the game was doing when the pad went missing), the mapping of ports to player
// slots, and the controller or disc message to show. The player-input code
// reports pads inserted and removed; the game loop updates each record once a
// frame.
#pragma once

#include <cstdint>

enum _tagTRCState
{
    TRC_Unknown = 0,
    TRC_PadMissing = 1,
    TRC_PadInserted = 2,
    TRC_PadActive = 3,
    TRC_PadPreInserted = 4,
    TRC_PadInvalidNoAnalog = 5,
    TRC_PadInvalidType = 6,
    TRC_DiskNotIdentified = 7,
    TRC_DiskIdentified = 8,
    TRC_DiskTrayOpen = 9,
    TRC_DiskTrayClosed = 10,
    TRC_DiskNoDisk = 11,
    TRC_DiskInvalid = 12,
    TRC_DiskRetry = 13,
    TRC_DiskFatal = 14,
    TRC_Total = 15,
};

enum _tagTRCPadState
{
    TRC_PadStateUnknown = 0,
    TRC_PadStatePresent = 1,
    TRC_PadStateMissingDuringGameplay = 2,
    TRC_PadStateMissingDuringCutscene = 3,
    TRC_PadStateMissingDuringMainMenu = 4,
    TRC_PadStateMissingDuringMovie = 5,
    TRC_PadStateMissingDuringLoadSave = 6,
};

struct _tagTRCPadInfo
{
    int id = -1; // the console port of the pad; -1: none
    _tagTRCState state = TRC_Unknown;
    _tagTRCPadState padstate = TRC_PadStateUnknown;
};

constexpr int kTRCPadCount = 4;

extern _tagTRCPadInfo gTrcPad[kTRCPadCount];
// Slot i holds the port of player slot i; -1: free.
extern int gTrcPortPlayerMap[kTRCPadCount];
extern bool gTrcControlsDisabled;
// The message to show (null: none), and the missing-controller message with
// the pad's number put in.
extern const char* message_text;
extern char composed_message_text[256];
extern const char* k_CONTROLLER_MISSING_MESSAGE;
extern const char* k_CONTROLLER_INVALID_MESSAGE;

// The first unused record, now active and present; record 0, unchanged, when
// every record is used.
_tagTRCPadInfo* xTRCPadGetNextAvailablePad();
// A pad plugged into `port`: a missing record of the port becomes pre-inserted,
// otherwise the next available record takes the port.
void xTRCPadInsert(int port);
// A pad pulled out of `port`: a record that was only being connected is cleared;
// one in use becomes missing during gameplay, every Flash movie hears "Pad n
// Unplugged", and the record moves to place 0.
void xTRCPadRemove(int port);
void xTRCSwapPads(int a, int b);
// Every record of `port` takes `newPort` and is present.
void xTRCSwapPorts(int port, int newPort);
void xTRCPadSetState(int index, _tagTRCState state);
// Every record of `port` takes the state: an active record announces itself to
// the Flash movies ("Pad n Activated") and takes a player slot when it was
// inserted; an active record made inserted gives its slot back.
void xTRCPadSetStatePadPort(int port, _tagTRCState state);
void xTRCPadSetPadStatePort(int port, _tagTRCPadState padState);
int xTRCPadCount(_tagTRCState state);
int xTRCPadCount(_tagTRCPadState padState);
// 0 when no record is active, missing or missing during gameplay; 2 when two
// pads were in use; else 1.
int xTRCPadCountWereActiveTotal();
// From record i on, the first record in the state: true with i set to it;
// else i = -1 and false.
bool xTRCPadFindFirst(int& i, _tagTRCState state);
bool xTRCPadFindFirstPadState(int& i, _tagTRCPadState padState);
bool xTRCPadIsControlsDisabled();
// Record `index`'s port, state and pad state (-1 and the unknown states for an
// index outside the records).
int xTRCPadGetPadPort(int index);
_tagTRCState xTRCPadGetStateIdx(int index);
_tagTRCPadState xTRCPadGetPadStateIdx(int index);
// The pad state of the first record of `port`; unknown when none.
_tagTRCPadState xTRCPadGetPadStatePort(int port);
// The first record of `port` is in the state; with no record the state asked
// must be TRC_Unknown.
bool xTRCPadIsPort(int port, _tagTRCState state);
// Brings records forward by category, each pass keeping the others' order:
// active ones, then pre-inserted ones before them, then those missing during
// gameplay (or, when there is none, plain missing ones) before all.
void xTRCPadReOrder();
// Once a frame per record: a reconnected pad comes back, and once none is
// missing the user interface takes input again and the message goes.
void xTRCUpdate(int index);
// The pad of map slot `slot` (not the main player's) goes back to inserted.
void xTRCResetPadStateToInserted(int slot);
void xTRCResetAllPadStateToInserted();
void xTRCInitMessages();
void xTRCClearPadMsg();
// The map slot holding `port`; -1 when none.
int xTRCPadGetPortPlayerMapOfPort(int port);
// The port in map slot `slot`; -1 for a free slot or one outside 0 to 3.
int xTRCPadGetPortWithPortPlayerMap(int slot);
void xTRCPadSetPortPlayerMap(int port, int slot);
// Chooses message_text for record `index` by its state (the state argument is
// not consulted).
void xTRCPadDisplayMessage(int index, _tagTRCState unused);

