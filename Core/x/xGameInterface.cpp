// The game's side of the console-requirement services: the dialogue movie that
// shows their message boxes, and the nested pause they take while one is up.
#include "Core/x/xGameInterface.h"

#include "Core/x/xGlobals.h"
#include "Engine/TRC/MsgBox.h"
#include "Core/x/xText.h"
#include "Platform/OS/OS.h"

// Shows message boxes through a Scaleform movie and keeps the game paused meanwhile. Showing and
// hiding set flags and start the movie's animations; the opened and closed notices clear the
// flags, and so does polling IsMessageBoxAnimating once the movie has stopped. Pausing is counted:
// the first PauseGame saves the game's mode and state, and the ResumeGame that brings the count
// back to 0 restores that state.
xGameInterface g_gameInterface;

namespace {

// The dialogue movie's picture for a box's image.
const char* xGameInterfaceImageName(TRC::TRCMsgBox::ImageType image)
{
    switch (image)
    {
    case TRC::TRCMsgBox::Image_Caution:
        return "caution";
    case TRC::TRCMsgBox::Image_Danger:
        return "danger";
    case TRC::TRCMsgBox::Image_Join:
        return "join";
    case TRC::TRCMsgBox::Image_Save:
        return "save";
    default:
        return "";
    }
}

// Lets a box leave out any of its texts: the movie is handed an empty string instead of null.
const char* xGameInterfaceText(const char* text)
{
    return text ? text : "";
}

// The first text of the string tables that exists, else the last key itself.
const char* xGameInterfaceFindString(const char* key, const char* fallback)
{
    const char* text = xTextFindString(key);
    if (!text)
        text = xTextFindString(fallback);
    return text ? text : fallback;
}

} // namespace

void xGameInterface::ShowMessageBox(TRC::TRCMsgBox* box)
{
    // The movie is looked up until it is found once, then the pointer is kept. Without it nothing
    // is shown and the flags do not change.
    if (!messageBox)
        messageBox = zScaleformFindMovie(xGameInterfaceNS::MSG_BOX_HASH);
    if (!messageBox)
        return;
    messageBoxVisible = true;
    messageBoxAnimating = true;
    messageBox->SetCurrentPads(box->inputType);
    messageBox->Play();
    messageBox->SetASVariable("_root.promptType", box->promptType);
    // The movie's function takes these by position, so their order and the count of 6 belong
    // together. The default choice travels as text: "1" for No, empty otherwise.
    const char* const args[] = {xGameInterfaceText(box->message), xGameInterfaceText(box->header),
                                xGameInterfaceText(box->yesText), xGameInterfaceText(box->noText),
                                xGameInterfaceImageName(box->image), box->defaultNo ? "1" : ""};
    messageBox->InvokeASFunc("_root.PlayMessageBoxIn", 6, args);
}

void xGameInterface::HideMessageBox()
{
    // The box still counts as visible while it animates out; MessageBoxClosed or a stopped movie
    // ends that.
    messageBoxAnimating = true;
    if (!messageBox)
        messageBox = zScaleformFindMovie(xGameInterfaceNS::MSG_BOX_HASH);
    if (messageBox)
        messageBox->InvokeASFunc("_root.PlayMessageBoxOut", 0, nullptr);
}

bool xGameInterface::IsMessageBoxVisible()
{
    return messageBoxVisible;
}

// Asks the movie rather than the flag, and has a side effect: finding the movie stopped marks the
// box as neither animating nor visible.
bool xGameInterface::IsMessageBoxAnimating()
{
    if (!messageBox)
        return false;
    if (!messageBox->IsStopped())
        return true;
    messageBoxVisible = false;
    messageBoxAnimating = false;
    return false;
}

void xGameInterface::MessageBoxOpened()
{
    messageBoxAnimating = false;
}

void xGameInterface::MessageBoxClosed()
{
    messageBoxVisible = false;
    messageBoxAnimating = false;
}

bool xGameInterface::PauseGame(bool force)
{
    // Nested calls only count and repeat the result held. Two pauses and two resumes take the
    // count through 1, 2, 1 and 0, and only the first and last touch the game.
    if (pauseReferenceCount++ != 0)
        return gameTRCPaused;
    previousGameMode = zGameModeGet();
    previousGameState = zGameStateGet();
    // The game is already in another pause, so only the state is switched; the saved state leads
    // back to that pause on resume.
    if (previousGameMode == eGameMode_Pause && previousGameState != eState_Pause_TRC)
    {
        zGameStateSwitchEvent(eState_Pause_TRC);
        zScaleform::PauseMoviesForTRC(true);
        gameTRCPaused = true;
        return true;
    }
    // On the title there is nothing to pause. The count stays at 1 with gameTRCPaused false, so
    // the matching resume just lowers it.
    if (previousGameMode == eGameMode_Title)
        return true;
    zScaleform::PauseMoviesForTRC(true);
    if (force)
    {
        zGamePause(eState_Pause_TRC);
        gameTRCPaused = true;
    }
    else
        gameTRCPaused = zGamePauseIfPossible(eState_Pause_TRC);
    // A pause that could not be taken is not held: the caller tries again in a
    // later frame, and a count left at 1 would answer every later try with
    // this failure.
    if (!gameTRCPaused)
        pauseReferenceCount = 0;
    return gameTRCPaused;
}

void xGameInterface::ResumeGame(bool force, bool)
{
    // An unmatched resume must not take the count below 0, or the next PauseGame would pass for a
    // nested one.
    if (pauseReferenceCount == 0)
    {
        OSReport("xGameInterface: the game is resumed more often than it was paused; the extra resume is ignored\n");
        return;
    }
    if (--pauseReferenceCount != 0 || !gameTRCPaused)
        return;
    gameTRCPaused = false;
    // If something else has moved the game out of this pause, the saved state is not forced over
    // the new one unless the caller insists.
    if (zGameStateGet() == eState_Pause_TRC || force)
    {
        zGameStateSwitch(previousGameState);
        zScaleform::PauseMoviesForTRC(false);
    }
}

int xGameInterface::GetPlayerPort()
{
    return xglobals->playerPort;
}

void xGameInterface::ReturnToMainMenu()
{
    // The game is set to playing first, so the portal is not requested from a paused state.
    zGameStateSwitch(eState_Game_Playing);
    zSceneRequestPortal(SCENE_LAYER_MNUS);
}

bool xGameInterface::IsInMainMenu()
{
    return zSceneInMainMenu();
}

// Never null: if neither key has a text, the result is the string "GAME_NAME" itself.
const char* xGameInterface::GetGameName()
{
    return xGameInterfaceFindString("NAM_GAME_NAME_SAVE", "GAME_NAME");
}

const char* xGameInterface::GetGameComment()
{
    return xGameInterfaceFindString("NAM_GAME_NAME_SAVE_2", "GAME_NAME");
}
