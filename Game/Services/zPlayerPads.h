// What the players ask of their inputs and of the pad manager that owns them
// (zPlayerInput, zPlayerInputPadMgr): an input for a player that connects, its
// release, the join-and-drop check at the end of each update, switching an
// input's groups of actions off and on, and whether an input is the
// computer's. The pad manager installs its own; until then the stand-in hands
// out no input (every player is without one) and says so once at start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

class zPlayer;
class zPlayerInput;

// The groups of an input's actions that players switch off and on
// (zPlayerInputNS::PadType).
constexpr int kPlayerPadTypeGame = 2;
constexpr int kPlayerPadTypePause = 4;

class zPlayerPads
{
public:
    virtual ~zPlayerPads() = default;
    // zPlayerInputPadMgr::SetNewPlayer: a human or an AI input for the player;
    // null when none is free.
    virtual zPlayerInput* SetNewPlayer(zPlayer*, bool /*ai*/) { return nullptr; }
    // zPlayerInputPadMgr::ClearPlayer: the player's pads lose their owner.
    virtual bool ClearPlayer(zPlayer*, bool) { return true; }
    // zPlayerInputPadMgr::CheckForJoinDrop: the player's new input after a join
    // or a drop; null when nothing changed.
    virtual zPlayerInput* CheckForJoinDrop(zPlayer*) { return nullptr; }
    // The input's DisablePadType and EnablePadType (kPlayerPadType...).
    virtual void DisablePadType(zPlayerInput*, int /*padType*/) {}
    virtual void EnablePadType(zPlayerInput*, int /*padType*/) {}
    // The input's AI query answers 1.
    virtual bool IsAIInput(const zPlayerInput*) { return false; }
    // The game port of a human input; -1 for an AI input or none.
    virtual int GamePort(const zPlayerInput*) { return -1; }
    // The game frame's calls: StartUp (the inputs of the four slots),
    // zPlayerInputUpdate (every slot's inputs for this frame) and
    // UserSceneReset (the end of a playing frame; true asks for a scene reset).
    virtual void StartUp() {}
    virtual void InputUpdate() {}
    virtual bool UserSceneReset() { return false; }
    // The pad at a game port shows any action or a stick off its centre.
    virtual bool PadActive(int /*port*/) { return false; }
};

// The installed zPlayerPads (the stand-in until one is installed).
inline zServiceSeam<zPlayerPads> g_playerPads;
