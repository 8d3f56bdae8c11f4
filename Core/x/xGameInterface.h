// The game's side of the console-requirement services: the dialogue box their
// system messages are shown in, pausing and resuming the game for them (pauses
// nest), the player's port, the way back to the main menu and the save
// banner's texts. The game registers g_gameInterface at boot.
#pragma once

#include "Core/x/xGameServices.h"
#include "Core/x/xStrHash.h"
#include "Engine/TRC/GameInterface.h"

#include <cstdint>

class zScaleform;

namespace xGameInterfaceNS {

// The dialogue movie, by its asset's name.
constexpr uint32_t MSG_BOX_HASH = xStrHash("SharedDialogueBox_reference");

} // namespace xGameInterfaceNS

class xGameInterface : public TRC::GameInterface
{
public:
    // Opens the dialogue movie with the box's texts, image and prompt; nothing
    // without the movie.
    void ShowMessageBox(TRC::TRCMsgBox* box) override;
    void HideMessageBox() override;
    bool IsMessageBoxVisible() override;
    // While the movie plays; once it has stopped the box is neither visible nor
    // animating.
    bool IsMessageBoxAnimating() override;
    // Counts nested pauses; only the first one pauses the game, and the later
    // ones answer as it did. A first pause that fails is not counted, so that
    // the caller can try again later.
    bool PauseGame(bool force) override;
    // The last resume brings back the state the first pause left.
    void ResumeGame(bool force, bool unused) override;
    int GetPlayerPort() override;
    void ReturnToMainMenu() override;
    bool IsInMainMenu() override;
    const char* GetGameName() override;
    const char* GetGameComment() override;
    // No autosave indicator movie is ever attached: nothing to hide.
    void HideAutosavingIndicator() override {}

    // The dialogue movie reports it has opened or closed.
    void MessageBoxOpened();
    void MessageBoxClosed();

    bool messageBoxVisible = false;
    bool messageBoxAnimating = false; // opening or closing
    bool gameTRCPaused = false;       // this interface paused the game
    eGameMode previousGameMode = eGameMode_Game;
    Sext::eGameStateCombined previousGameState = eState_Game_Playing;
    zScaleform* messageBox = nullptr; // found on first use
    int pauseReferenceCount = 0;      // pauses not yet resumed
};

extern xGameInterface g_gameInterface;
