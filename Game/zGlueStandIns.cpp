// TEMPORARY (branch only): the glue's functions until its code is on main.
#include "Game/zGlueStandIns.h"

_tagTRCPadInfo gTrcPad[4];
_tagTRCState xTRCPadGetStateIdx(int index)
{
    // The index goes straight into the array, here and in the two functions below, so callers must
    // keep it from 0 to 3.
    return gTrcPad[index].state;
}
xTRCPadState xTRCPadGetPadStateIdx(int index)
{
    return gTrcPad[index].padstate;
}
void xTRCPadSetState(int index, _tagTRCState state)
{
    // Only state changes; padstate keeps its value, so the two fields can be out of step.
    gTrcPad[index].state = state;
}
void xTRCPadSetPortPlayerMap(int, int) {}
void xTRCUpdate(int) {}
void xTRCInitMessages() {}
void xTRCClearPadMsg() {}
void xRegionSetDiscLanguage(const char*) {}
void zCheatInit() {}
void zDispatcherParseINI(xIniFile*) {}
namespace {
// Message-box requests are dropped and both box queries answer false, so code that waits for a box
// to close goes on at once.
class GlueGameInterface : public TRC::GameInterface
{
public:
    void ShowMessageBox(TRC::TRCMsgBox*) override {}
    void HideMessageBox() override {}
    bool IsMessageBoxVisible() override { return false; }
    bool IsMessageBoxAnimating() override { return false; }
    bool PauseGame(bool) override { return false; }
    void ResumeGame(bool, bool) override {}
    int GetPlayerPort() override { return 0; }
    void ReturnToMainMenu() override {}
    bool IsInMainMenu() override { return false; }
    const char* GetGameName() override { return "qx"; }
    const char* GetGameComment() override { return "qx"; }
    void HideAutosavingIndicator() override {}
};
GlueGameInterface s_glueGameInterface;
} // namespace
// The object's class and name are local to this file, so other files reach it only through this
// reference.
TRC::GameInterface& g_gameInterface = s_glueGameInterface;
