// The scene's Flash widgets until the widgets are built. No scene movie exists
// but the dialogue movie of the console-requirement messages, which the host
// shows itself: the box's texts are drawn on a dark panel in the full-screen
// user-interface view with the console's ROM font (and written once to standard
// error), over the Flash module's layers, and the pads that may answer it
// answer with A (yes, OK) and B (no, back). A module of its own runs it once a
// frame, after the console-requirement module has updated the message boxes.
#include "Core/x/xGameServices.h"

#include "Core/x/xGameInterface.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/RomFont.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/IO/Pad.h"
#include "Engine/Scaleform/ScaleformModule.h"
#include "Engine/System/Module.h"
#include "Engine/System/StandInReport.h"
#include "Engine/TRC/MsgBox.h"
#include "Engine/UI/NGStrings.h"
#include "Game/Frame/zGlobals.h"
#include "Platform/OS/OS.h"

#include <cstring>
#include <string>

namespace {

// A text of the box: a key ("=" and the string table's key) becomes the table's
// text, or the text system's fallback text while no table holds it (the key
// is added to `missing`).
std::string zHostDialogueText(const char* text, std::string& missing)
{
    if (text[0] != '=')
        return text;
    // With no table loaded every look-up answers the fallback text itself: the
    // key is missing then too.
    const char* found = NGStrings::FindString(text + 1);
    if (found && found != NGStrings::wrongLangagePacked)
        return found;
    missing += (missing.empty() ? "" : ", ") + std::string(text + 1);
    return NGStrings::wrongLangagePacked;
}

// Where the box's text goes on the 640-pixel-wide picture, pixels; the box is
// a dark blue panel a margin wider on every side.
constexpr int kHostDialogueX = 60, kHostDialogueY = 140, kHostDialogueW = 520, kHostDialogueH = 200;
constexpr int kHostDialogueMargin = 12;
constexpr GXColor kHostDialoguePanel = {16, 24, 64, 255};

class zHostDialogueBox final : public zScaleform
{
public:
    void SetCurrentPads(int inputType) override { pads = inputType; }
    void Play() override { playing = true; }
    bool IsStopped() const override { return !playing; }

    void SetASVariable(const char* name, int value) override
    {
        if (std::strcmp(name, "_root.promptType") == 0)
            promptType = value;
    }

    void InvokeASFunc(const char* name, unsigned argc, const char* const* argv) override
    {
        if (std::strcmp(name, "_root.PlayMessageBoxIn") == 0 && argc >= 4)
        {
            open = true;
            std::string missing;
            message = zHostDialogueText(argv[0], missing);
            header = zHostDialogueText(argv[1], missing);
            yesText = zHostDialogueText(argv[2], missing);
            noText = zHostDialogueText(argv[3], missing);
            if (missing.empty())
                OSReport("qx: message box: %s\n", Text(" ").c_str());
            else
                OSReport("qx: message box: %s (the game's texts lack %s)\n", Text(" ").c_str(), missing.c_str());
            g_gameInterface.MessageBoxOpened();
        }
        else if (std::strcmp(name, "_root.PlayMessageBoxOut") == 0)
        {
            open = false;
            playing = false;
            g_gameInterface.MessageBoxClosed();
        }
    }

    // One frame: the first answer pressed on a pad that may answer.
    void Update()
    {
        if (!open)
            return;
        const bool accepts = promptType != TRC::TRCMsgBox::Button_None && promptType != TRC::TRCMsgBox::Button_No;
        const bool backs = promptType >= TRC::TRCMsgBox::Button_OK_Back && promptType <= TRC::TRCMsgBox::Button_No;
        for (int port = 0; port < 4; ++port)
        {
            const IO::Pad* pad = MayAnswer(port) ? IO::GetPadFromPort(static_cast<unsigned>(port)) : nullptr;
            if (!pad)
                continue;
            if (accepts && pad->istate.Pressed(1 << IO::PAD_BUTTON_INDEX_A))
            {
                TRC::MsgBoxManager::Instance().Response(TRC::TRCMsgBox::Response_Yes);
                return;
            }
            if (backs && pad->istate.Pressed(1 << IO::PAD_BUTTON_INDEX_B))
            {
                TRC::MsgBoxManager::Instance().Response(TRC::TRCMsgBox::Response_No);
                return;
            }
        }
    }

    // The header, the message and the buttons the prompt offers, `gap` apart.
    std::string Text(const char* gap) const
    {
        std::string text = header.empty() ? message : header + gap + message;
        if (promptType != TRC::TRCMsgBox::Button_None && promptType != TRC::TRCMsgBox::Button_No)
            text += std::string(gap) + "A: " + (yesText.empty() ? "OK" : yesText);
        if (promptType >= TRC::TRCMsgBox::Button_OK_Back && promptType <= TRC::TRCMsgBox::Button_No)
            text += std::string(gap) + "B: " + (noText.empty() ? "Back" : noText);
        return text;
    }

    bool playing = false;
    bool open = false;
    int pads = 0;
    int promptType = 0;
    std::string message, header, yesText, noText;

private:
    // The primary pad is the main player's port (port 0 before one is chosen).
    bool MayAnswer(int port) const
    {
        if (pads & TRC::TRCMsgBox::InputTypePrimary)
            return port == (globals.playerPort >= 0 ? globals.playerPort : 0);
        return (pads >> port) & 1;
    }
};

zHostDialogueBox s_hostDialogueBox;

// The Flash module's drawing in the user-interface batches, then the open box
// over the full-screen user-interface view.
class zHostFlashDisplay final : public Scaleform::FlashDisplay
{
public:
    void display(unsigned visibleMask) override
    {
        Scaleform::scaleformModule.display(visibleMask);
        if (visibleMask != Graphics::Viewport::VISIBILITY_MASK_UI || !s_hostDialogueBox.open)
            return;
        RomFont::DrawPanelOverFrame(kHostDialogueX - kHostDialogueMargin, kHostDialogueY - kHostDialogueMargin,
                                    kHostDialogueW + 2 * kHostDialogueMargin, kHostDialogueH + 2 * kHostDialogueMargin,
                                    kHostDialoguePanel);
        RomFont::DrawTextBoxOverFrame(kHostDialogueX, kHostDialogueY, kHostDialogueW, kHostDialogueH,
                                      s_hostDialogueBox.Text("\n").c_str());
        Graphics::RenderState::WiiSetDefaultStates(true);
    }
    void skipDisplay() override { Scaleform::scaleformModule.skipDisplay(); }
};

zHostFlashDisplay s_hostFlashDisplay;

// The host's dialogue box until the dialogue has a movie: it runs after the
// console-requirement module has updated the message boxes.
class zHostDialogueModule : public System::Module
{
public:
    zHostDialogueModule()
    {
        events.stage[2] = EB_STARTUP;
        events.stage[3] = EB_UPDATE;
    }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "TRCModule", EB_UPDATE},
        };
        return Relations(kRelations, count);
    }

    void Startup(int) override
    {
        Scaleform::SetFlashDisplay(&s_hostFlashDisplay);
        System::ReportStandIn("user interface", "qx: the Flash widgets are not built yet: the console's message "
                                                "boxes are shown by the host with the ROM font and answered with "
                                                "A and B\n");
    }

    void Update(int) override { s_hostDialogueBox.Update(); }
};

zHostDialogueModule s_zHostDialogueModule;
System::ModuleRegistrator s_zHostDialogueRegistrator(&s_zHostDialogueModule, "zHostDialogue");

} // namespace

void zScaleform::PauseMoviesForTRC(bool) {}

zScaleform* zScaleformFindMovie(uint32_t nameHash)
{
    return nameHash == xGameInterfaceNS::MSG_BOX_HASH ? &s_hostDialogueBox : nullptr;
}
