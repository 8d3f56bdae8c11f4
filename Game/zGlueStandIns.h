// TEMPORARY (branch only): the glue's declarations until its code is on main.
#pragma once

#include "Core/x/xTRCPad.h"
#include "Engine/TRC/GameInterface.h"

#include <cstdint>

namespace Graphics {
class RenderSceneCollider;
class ScreenView;
} // namespace Graphics
struct zScene;
struct xIniFile;

enum _tagTRCState
{
    TRC_Unknown = 0,
    TRC_PadMissing = 1,
    TRC_PadInserted = 2,
    TRC_PadActive = 3,
};
// A fresh entry has id -1 and both states unknown. Of the functions declared below,
// xTRCPadSetState writes state alone.
struct _tagTRCPadInfo
{
    int id = -1;
    _tagTRCState state = TRC_Unknown;
    xTRCPadState padstate = TRC_PadStateUnknown;
};
// One entry per pad, indexed from 0 to 3 by the accessors that follow.
extern _tagTRCPadInfo gTrcPad[4];
_tagTRCState xTRCPadGetStateIdx(int index);
xTRCPadState xTRCPadGetPadStateIdx(int index);
void xTRCPadSetState(int index, _tagTRCState state);
void xTRCPadSetPortPlayerMap(int port, int slot);
void xTRCUpdate(int index);
void xTRCInitMessages();
void xTRCClearPadMsg();
void xRegionSetDiscLanguage(const char* code);
void zCheatInit();
void zDispatcherParseINI(xIniFile* ini);
// Being a reference, it cannot be pointed at another implementation at run time; that takes a
// different definition.
extern TRC::GameInterface& g_gameInterface;

