// The older engine's controller records: connection and pad states per record,
// the ports of the player slots, the order that keeps the pads in use first,
// and the controller message.
#include "Core/x/xTRCPad.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Engine/Util/StringHash.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Tracks up to four controllers in gTrcPad and, separately, which port holds each player slot in
// gTrcPortPlayerMap. A pad that comes back passes from missing to pre-inserted in xTRCPadInsert,
// then through inserted to active in xTRCUpdate, one step per call. Removal and re-ordering swap
// whole records, so an index or pointer into gTrcPad may name another pad afterwards; the port in
// id stays with the pad. The reset functions go by the slot map and treat the main player's port
// apart. xTRCInitMessages has to run before xTRCPadDisplayMessage can show the two controller
// texts.
_tagTRCPadInfo gTrcPad[kTRCPadCount];
// The -1 entries are spelled out because an element left out would start as 0, which is a real
// port. A larger kTRCPadCount needs more of them here.
int gTrcPortPlayerMap[kTRCPadCount] = {-1, -1, -1, -1};
bool gTrcControlsDisabled = false;
const char* message_text = nullptr;
char composed_message_text[256] = {};
const char* k_CONTROLLER_MISSING_MESSAGE = nullptr;
const char* k_CONTROLLER_INVALID_MESSAGE = nullptr;

namespace {

// The Flash movies' objects (ScaleformPlayer), which hear of pads coming and going.
constexpr uint32_t kTRCScaleformType = 215;

// "Pad n Unplugged" and "Pad n Activated" for records 0 to 3.
constexpr uint32_t kTRCPadUnplugged[kTRCPadCount] = {Util::EventId("Pad 1 Unplugged"),
                                                     Util::EventId("Pad 2 Unplugged"),
                                                     Util::EventId("Pad 3 Unplugged"),
                                                     Util::EventId("Pad 4 Unplugged")};
constexpr uint32_t kTRCPadActivated[kTRCPadCount] = {Util::EventId("Pad 1 Activated"),
                                                     Util::EventId("Pad 2 Activated"),
                                                     Util::EventId("Pad 3 Activated"),
                                                     Util::EventId("Pad 4 Activated")};

_tagTRCPadInfo* xTRCPadRecord(int index)
{
    return index >= 0 && index < kTRCPadCount ? &gTrcPad[index] : nullptr;
}

// The first record of the port; null when none.
_tagTRCPadInfo* xTRCPadRecordOfPort(int port)
{
    for (_tagTRCPadInfo& pad : gTrcPad)
    {
        if (pad.id == port)
            return &pad;
    }
    return nullptr;
}

void xTRCPadClear(_tagTRCPadInfo& pad)
{
    pad = _tagTRCPadInfo();
}

void xTRCPadTellMovies(uint32_t event)
{
    zEntEventAllOfType(nullptr, 0, event, nullptr, kTRCScaleformType, FE_NO);
}

// Frees the first map slot that holds the port.
void xTRCPadFreeSlotOfPort(int port)
{
    const int slot = xTRCPadGetPortPlayerMapOfPort(port);
    if (slot >= 0)
        gTrcPortPlayerMap[slot] = -1;
}

// One bubble pass category of the re-ordering.
template <class InCategory>
bool xTRCPadBubble(InCategory inCategory)
{
    // Tells whether a swap took place, not whether a record matched: a matching record already in
    // front gives false. xTRCPadReOrder depends on this result.
    bool swappedAny = false;
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        for (int j = 0; j < kTRCPadCount - 1; ++j)
        {
            // Only a non-member directly before a member is swapped, so members keep their order
            // among themselves. A single member in record 2 moves to 1 in the first pass and to 0
            // in the second; the third swaps nothing and ends the loop.
            if (!inCategory(gTrcPad[j]) && inCategory(gTrcPad[j + 1]))
            {
                xTRCSwapPads(j, j + 1);
                swapped = swappedAny = true;
            }
        }
    }
    return swappedAny;
}

// From record i on, the first record that matches: true with i set to it; else
// i = -1 and false.
template <class Matches>
bool xTRCPadFindFrom(int& i, Matches matches)
{
    for (i = std::max(i, 0); i < kTRCPadCount; ++i)
    {
        if (matches(gTrcPad[i]))
            return true;
    }
    i = -1;
    return false;
}

} // namespace

_tagTRCPadInfo* xTRCPadGetNextAvailablePad()
{
    for (_tagTRCPadInfo& pad : gTrcPad)
    {
        // TRC_Unknown alone marks a record as free. The new state claims it, so the next search
        // passes over it, but its id is left for the caller to fill in.
        if (pad.state == TRC_Unknown)
        {
            pad.state = TRC_PadActive;
            pad.padstate = TRC_PadStatePresent;
            return &pad;
        }
    }
    return &gTrcPad[0];
}

void xTRCPadInsert(int port)
{
    const _tagTRCPadInfo* pad = xTRCPadRecordOfPort(port);
    // A missing record is kept for its port so that the pad can step back through xTRCUpdate,
    // which moves it on only if its pad state still says missing during gameplay. Otherwise the
    // port gets a record that is active at once.
    if (pad && pad->state == TRC_PadMissing)
        xTRCPadSetStatePadPort(port, TRC_PadPreInserted);
    else
        xTRCPadGetNextAvailablePad()->id = port;
}

void xTRCPadRemove(int port)
{
    _tagTRCPadInfo* pad = xTRCPadRecordOfPort(port);
    if (!pad)
        return;
    // The pad state counts here too: a pad pulled out again while pre-inserted, but still marked
    // missing during gameplay, goes back to missing instead of losing its record.
    if (pad->state != TRC_PadActive && pad->state != TRC_PadInserted &&
        pad->padstate != TRC_PadStateMissingDuringGameplay)
    {
        xTRCPadClear(*pad);
        return;
    }
    pad->state = TRC_PadMissing;
    pad->padstate = TRC_PadStateMissingDuringGameplay;
    // Taken before the swap, because the event is chosen by the record's place and not by the
    // port. A pad in record 2 sends "Pad 3 Unplugged" and then trades places with record 0. Its
    // player slot stays taken.
    const int index = static_cast<int>(pad - gTrcPad);
    xTRCPadTellMovies(kTRCPadUnplugged[index]);
    xTRCSwapPads(index, 0);
}

void xTRCSwapPads(int a, int b)
{
    _tagTRCPadInfo* pa = xTRCPadRecord(a);
    _tagTRCPadInfo* pb = xTRCPadRecord(b);
    if (pa && pb)
        std::swap(*pa, *pb);
}

void xTRCSwapPorts(int port, int newPort)
{
    for (_tagTRCPadInfo& pad : gTrcPad)
    {
        if (pad.id == port)
        {
            pad.id = newPort;
            pad.padstate = TRC_PadStatePresent;
        }
    }
}

void xTRCPadSetState(int index, _tagTRCState state)
{
    if (_tagTRCPadInfo* pad = xTRCPadRecord(index))
        pad->state = state;
}

void xTRCPadSetStatePadPort(int port, _tagTRCState state)
{
    for (int i = 0; i < kTRCPadCount; ++i)
    {
        _tagTRCPadInfo& pad = gTrcPad[i];
        if (pad.id != port)
            continue;
        // Saved before the write, since both slot rules below depend on the transition and not
        // just on the new state.
        const _tagTRCState old = pad.state;
        pad.state = state;
        if (state == TRC_PadActive)
            xTRCPadTellMovies(kTRCPadActivated[i]);
        // The look-up keeps a port from taking a second slot. With a map of 0, -1, -1, -1, port 2
        // going from inserted to active gets slot 1; when no slot is free the pad is active
        // without one.
        if (old == TRC_PadInserted && state == TRC_PadActive && xTRCPadGetPortPlayerMapOfPort(port) < 0)
        {
            int* freeSlot = std::find(gTrcPortPlayerMap, gTrcPortPlayerMap + kTRCPadCount, -1);
            if (freeSlot != gTrcPortPlayerMap + kTRCPadCount)
                *freeSlot = port;
        }
        if (old == TRC_PadActive && state == TRC_PadInserted)
            xTRCPadFreeSlotOfPort(port);
    }
}

void xTRCPadSetPadStatePort(int port, _tagTRCPadState padState)
{
    for (_tagTRCPadInfo& pad : gTrcPad)
    {
        if (pad.id == port)
            pad.padstate = padState;
    }
}

int xTRCPadCount(_tagTRCState state)
{
    return static_cast<int>(
        std::count_if(gTrcPad, gTrcPad + kTRCPadCount, [state](const _tagTRCPadInfo& pad) { return pad.state == state; }));
}

int xTRCPadCount(_tagTRCPadState padState)
{
    return static_cast<int>(std::count_if(gTrcPad, gTrcPad + kTRCPadCount,
                                          [padState](const _tagTRCPadInfo& pad) { return pad.padstate == padState; }));
}

int xTRCPadCountWereActiveTotal()
{
    const int active = xTRCPadCount(TRC_PadActive);
    const int missing = xTRCPadCount(TRC_PadMissing);
    const int missingInPlay = xTRCPadCount(TRC_PadStateMissingDuringGameplay);
    if (active == 0 && missing == 0 && missingInPlay == 0)
        return 0;
    // A pad lost in play can count under both missing and missingInPlay, so the counts are
    // compared one by one and not added. One active pad and one lost pad give 1, 1 and 1, and the
    // answer is 2, not 3.
    if (active == 2 || (active == 1 && (missing == 1 || missingInPlay == 1)) || missing == 2 || missingInPlay == 2)
        return 2;
    return 1;
}

bool xTRCPadFindFirst(int& i, _tagTRCState state)
{
    return xTRCPadFindFrom(i, [state](const _tagTRCPadInfo& pad) { return pad.state == state; });
}

bool xTRCPadFindFirstPadState(int& i, _tagTRCPadState padState)
{
    return xTRCPadFindFrom(i, [padState](const _tagTRCPadInfo& pad) { return pad.padstate == padState; });
}

bool xTRCPadIsControlsDisabled()
{
    return gTrcControlsDisabled;
}

int xTRCPadGetPadPort(int index)
{
    const _tagTRCPadInfo* pad = xTRCPadRecord(index);
    return pad ? pad->id : -1;
}

_tagTRCState xTRCPadGetStateIdx(int index)
{
    const _tagTRCPadInfo* pad = xTRCPadRecord(index);
    return pad ? pad->state : TRC_Unknown;
}

_tagTRCPadState xTRCPadGetPadStateIdx(int index)
{
    const _tagTRCPadInfo* pad = xTRCPadRecord(index);
    return pad ? pad->padstate : TRC_PadStateUnknown;
}

_tagTRCPadState xTRCPadGetPadStatePort(int port)
{
    const _tagTRCPadInfo* pad = xTRCPadRecordOfPort(port);
    return pad ? pad->padstate : TRC_PadStateUnknown;
}

bool xTRCPadIsPort(int port, _tagTRCState state)
{
    const _tagTRCPadInfo* pad = xTRCPadRecordOfPort(port);
    return pad ? pad->state == state : state == TRC_Unknown;
}

void xTRCPadReOrder()
{
    // A later pass outranks an earlier one because it moves its members in front of what is
    // already sorted. Unknown, active, missing in gameplay, unknown becomes active, unknown,
    // missing, unknown after the first pass and missing, active, unknown, unknown after the third.
    xTRCPadBubble([](const _tagTRCPadInfo& pad) { return pad.state == TRC_PadActive; });
    xTRCPadBubble([](const _tagTRCPadInfo& pad) { return pad.state == TRC_PadPreInserted; });
    if (!xTRCPadBubble([](const _tagTRCPadInfo& pad) { return pad.padstate == TRC_PadStateMissingDuringGameplay; }))
        xTRCPadBubble([](const _tagTRCPadInfo& pad) { return pad.state == TRC_PadMissing; });
}

void xTRCUpdate(int index)
{
    _tagTRCPadInfo* pad = xTRCPadRecord(index);
    if (pad && pad->padstate == TRC_PadStateMissingDuringGameplay)
    {
        if (pad->state == TRC_PadPreInserted)
        {
            pad->state = TRC_PadInserted;
            // The records may trade places here, so pad can point at another one afterwards and is
            // not read again. The step to active waits for a later call.
            xTRCPadReOrder();
        }
        else if (pad->state == TRC_PadInserted)
        {
            pad->state = TRC_PadActive;
            pad->padstate = TRC_PadStatePresent;
            xTRCPadReOrder();
            if (xTRCPadCount(TRC_PadMissing) == 0)
            {
                if (!zGameCinematicRunning() && zSceneIsNotFading() && !zGameFMVPlaying())
                {
                    zUIInputSwitches::bAllowInput = true;
                    UIMgr::uiDisabledWhenPadMissing = false;
                }
                UIMgr::alreadyPaused = false;
                // A second pad that is plugged in but not yet active still carries the missing pad
                // state and keeps the message up.
                if (xTRCPadCount(TRC_PadStateMissingDuringGameplay) == 0)
                    xTRCClearPadMsg();
            }
        }
    }
    gTrcControlsDisabled = false;
}

void xTRCResetPadStateToInserted(int slot)
{
    const int port = xTRCPadGetPortWithPortPlayerMap(slot);
    if (port == -1 || port == xglobals->playerPort)
        return;
    _tagTRCPadInfo* pad = xTRCPadRecordOfPort(port);
    if (!pad)
        return;
    // An active, present pad keeps its record and gives up only its slot; the other branch forgets
    // the record as well.
    if (pad->state == TRC_PadActive && pad->padstate == TRC_PadStatePresent)
    {
        pad->state = TRC_PadInserted;
        xTRCPadFreeSlotOfPort(port);
    }
    else if (xglobals->playerPort == -1 || pad->state == TRC_PadMissing)
    {
        xTRCPadClear(*pad);
        xTRCPadFreeSlotOfPort(port);
    }
}

void xTRCResetAllPadStateToInserted()
{
    for (int slot = 0; slot < kTRCPadCount; ++slot)
        xTRCResetPadStateToInserted(slot);
    if (xglobals->playerPort >= 0)
    {
        // The main player's state is rebuilt from its pad state once the other slots are free.
        // Going through xTRCPadSetStatePadPort tells the movies of an active pad and finds it a
        // slot if it had been inserted.
        const bool missing = xTRCPadGetPadStatePort(xglobals->playerPort) == TRC_PadStateMissingDuringGameplay;
        xTRCPadSetStatePadPort(xglobals->playerPort, missing ? TRC_PadMissing : TRC_PadActive);
    }
    xTRCPadReOrder();
    xTRCClearPadMsg();
}

void xTRCInitMessages()
{
    // Until this has run both pointers are null, and xTRCPadDisplayMessage shows "<error text>" in
    // their place.
    k_CONTROLLER_MISSING_MESSAGE = "CONTROLLER MISSING";
    k_CONTROLLER_INVALID_MESSAGE = "CONTROLLER INVALID";
}

void xTRCClearPadMsg()
{
    message_text = nullptr;
    composed_message_text[0] = '\0';
}

int xTRCPadGetPortPlayerMapOfPort(int port)
{
    // The lowest slot wins. Free slots hold -1, so asking for port -1 gives the first free slot.
    for (int slot = 0; slot < kTRCPadCount; ++slot)
    {
        if (gTrcPortPlayerMap[slot] == port)
            return slot;
    }
    return -1;
}

int xTRCPadGetPortWithPortPlayerMap(int slot)
{
    return slot >= 0 && slot < kTRCPadCount ? gTrcPortPlayerMap[slot] : -1;
}

void xTRCPadSetPortPlayerMap(int port, int slot)
{
    if (slot < 0 || slot >= kTRCPadCount)
    {
        OSReport("xTRC: there is no player slot %d for port %d\n", slot, port);
        return;
    }
    gTrcPortPlayerMap[slot] = port;
}

void xTRCPadDisplayMessage(int index, _tagTRCState)
{
    if (xglobals->NoPadCheck)
        return;
    const _tagTRCPadInfo* pad = xTRCPadRecord(index);
    const char* text = nullptr;
    switch (pad ? pad->state : TRC_Unknown)
    {
    case TRC_Unknown:
        break;
    case TRC_PadMissing:
    case TRC_PadInserted:
    case TRC_PadPreInserted:
        text = zFrontEndMenuRunning() ? nullptr : k_CONTROLLER_MISSING_MESSAGE;
        break;
    case TRC_PadInvalidType:
        text = k_CONTROLLER_INVALID_MESSAGE;
        break;
    case TRC_DiskNotIdentified:
        text = "{i:k_disk_not_identified}";
        break;
    case TRC_DiskTrayOpen:
        text = "{i:k_disk_cover_open}";
        break;
    case TRC_DiskNoDisk:
        text = "{i:k_disk_no_disk}";
        break;
    case TRC_DiskInvalid:
        text = "{i:k_disk_wrong_disk}";
        break;
    case TRC_DiskRetry:
        text = "{i:k_disk_retry}";
        break;
    case TRC_DiskFatal:
        text = "{i:k_disk_fatal}";
        break;
    default:
        break;
    }
    message_text = text ? text : "<error text>";

    // The missing-controller message may carry a three-character place for the
    // pad's number, starting at its first "<".
    if (!text || text != k_CONTROLLER_MISSING_MESSAGE || std::strlen(text) >= sizeof composed_message_text)
        return;
    const char* mark = std::strchr(text, '<');
    if (!mark)
        return;
    const size_t before = static_cast<size_t>(mark - text);
    const size_t after = std::min<size_t>(3, std::strlen(mark));
    std::memcpy(composed_message_text, text, before);
    // With port 1, a text "PAD <n> OUT" gives before 4 and after 3 and becomes "PAD 2 OUT". The
    // digit replaces at least the "<", so the result is no longer than the text, whose length was
    // checked above.
    composed_message_text[before] = static_cast<char>('0' + pad->id + 1);
    std::strcpy(composed_message_text + before + 1, mark + after);
}
