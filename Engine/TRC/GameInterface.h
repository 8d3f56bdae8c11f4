// What the game supplies to the console-requirement services: its message box,
// pausing, the player's port, the way back to its main menu and the texts of the
// save banner. The game registers one with TRC::trcModule at boot.
#pragma once

namespace TRC {

class TRCMsgBox;

class GameInterface
{
public:
    virtual ~GameInterface() = default;

    // Opens the game's dialogue box with the box's texts, image and prompt.
    virtual void ShowMessageBox(TRCMsgBox* box) = 0;
    // Starts closing the dialogue box.
    virtual void HideMessageBox() = 0;
    virtual bool IsMessageBoxVisible() = 0;
    // The dialogue box is playing its opening or closing animation.
    virtual bool IsMessageBoxAnimating() = 0;
    // Pauses the game for a system message; false when it cannot be paused now.
    // Pauses nest: each successful call is matched by one ResumeGame.
    virtual bool PauseGame(bool force) = 0;
    virtual void ResumeGame(bool force, bool unused) = 0;
    virtual int GetPlayerPort() = 0;
    virtual void ReturnToMainMenu() = 0;
    virtual bool IsInMainMenu() = 0;
    // The game's name, and the title of its save banner.
    virtual const char* GetGameName() = 0;
    virtual const char* GetGameComment() = 0;
    virtual void HideAutosavingIndicator() = 0;
};

} // namespace TRC
