// The pad manager: the one owner of the players' inputs. Four slots, each with
// a human input (answering from a console pad) and an AI input, the players
// using them and the slot's game port. It decides which pad drives which
// player, keeps the dominant player's pad on slot 0, and lets a second player
// join the running game with the join button on another remote (the second
// character goes from AI-driven to human-driven) and drop out again. The
// frame, the scene and the players reach it through padManager and the free
// accessors below; the pad manager reaches the players through
// zPadManagerPlayers, which the player framework installs. The join and drop
// checks are in zPlayerInputJoinDrop.cpp.
#pragma once

#include "Engine/TRC/MsgBox.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zServiceSeam.h"

#include <cstdint>

class xBase;
class zPlayer;
class zPlayerInputAI;
class zPlayerInputHuman;
namespace IO {
class Pad;
}

// What the pad manager asks of the players and tells them. The player
// framework answers for its players; the stand-in knows none (no input, no
// joining, index -1).
class zPadManagerPlayers
{
public:
    virtual ~zPadManagerPlayers() = default;
    // zPlayer::playerInput.
    virtual zPlayerInput* Input(const zPlayer*) const = 0;
    virtual void SetInput(zPlayer*, zPlayerInput*) = 0;
    virtual void SwitchedToHuman(zPlayer*, bool) = 0;
    virtual void SwitchedToAI(zPlayer*, bool) = 0;
    virtual bool CanJoinDrop(const zPlayer*) const = 0;
    // zPlayer::playerIndex: the player's place in the roster (0 to 3).
    virtual int PlayerIndex(const zPlayer*) const = 0;
    // zPlayer::viewportIndex.
    virtual int ViewportIndex(const zPlayer*) const = 0;
    // zPlayer::eName (ePlayerName).
    virtual int Name(const zPlayer*) const = 0;
};

// The stand-in: no player, no input, no joining.
class zPadManagerPlayersStandIn : public zPadManagerPlayers
{
public:
    zPlayerInput* Input(const zPlayer*) const override { return nullptr; }
    void SetInput(zPlayer*, zPlayerInput*) override {}
    void SwitchedToHuman(zPlayer*, bool) override {}
    void SwitchedToAI(zPlayer*, bool) override {}
    bool CanJoinDrop(const zPlayer*) const override { return false; }
    int PlayerIndex(const zPlayer*) const override { return -1; }
    int ViewportIndex(const zPlayer*) const override { return 0; }
    int Name(const zPlayer*) const override { return -1; }
};

// The pad data of one input of a slot.
struct PadData
{
    zPlayerInput* pad = nullptr;
    zPlayer* owner = nullptr;                           // null while free
    unsigned int gamePort = zPlayerInputNS::kNoPort;    // kNoPort: none
    unsigned int originalPort = zPlayerInputNS::kNoPort;
};

class zPlayerInputPadMgr
{
public:
    static constexpr int kSlotCount = 4;
    // Join and drop: checks skipped after one, and how long a join holds drops
    // off (seconds of play).
    static constexpr unsigned int kJoinDropWait = 4;
    static constexpr float kDropDelaySeconds = 2.0f;

    // Slot i's game and original ports are i, no owners, no inputs yet.
    zPlayerInputPadMgr();

    // --- Lifecycle --------------------------------------------------------------
    // The four human and four AI inputs (those not made yet).
    void StartUp();
    // Frees the inputs and goes back to the state of construction (the end of
    // the program, and tests).
    void ShutDown();
    // Finds the join text and script objects by name, forces the pointer off,
    // and in demo mode shows the tutorial question again at the next join.
    void zPlayerInputSceneSetup();
    // Every frame: each slot's human input binds to its game port, then its AI
    // input updates; a pad that came in on another slot's port exchanges game
    // ports with it; the debug pad is chosen.
    void zPlayerInputUpdate();
    void zPlayerInputReset();
    void zPlayerInputSceneExit();
    // At the end of every playing frame: the drop delay counts down by the
    // frame time and the checks skipped after a join or drop run again. True
    // when an owned human input asks for a scene reset (none does).
    bool UserSceneReset();

    // --- Players ------------------------------------------------------------------
    // The first free slot's AI input (with `ai`) or human input for the player.
    zPlayerInput* SetNewPlayer(zPlayer* player, bool ai);
    // The player's pad data lose it (true); false when it owns none.
    bool ClearPlayer(zPlayer* player, bool flag);
    // A human-driven player takes its slot's AI input too, and back.
    zPlayerInput* ClaimAIPad(zPlayer* player);
    zPlayerInput* RestoreHumanPad(zPlayer* player);
    // Exchanges slot 0 (slot 1) with the slot of the dominant (second)
    // player's port.
    void HandleDominantPlayerPort();
    void HandleSecondaryPlayerPort();
    // Slots in ascending order of human game port, the players re-wired.
    void reSort();
    // Asked by every player at the end of its update: the tutorial question's
    // answer, then a join (AI slot) or a drop (human slot). The player's new
    // input, or null when nothing changed.
    zPlayerInput* CheckForJoinDrop(zPlayer* player);
    zPlayerInput* CheckForJoin(zPlayer* player, bool forced);
    zPlayerInput* CheckForDrop(zPlayer* player, bool forced);

    // --- Pads and look-ups ---------------------------------------------------------
    // Marks the pad active and keeps it; false for a null or acquired pad, and
    // when four pads are held already.
    bool AcquirePad(IO::Pad* pad);
    // True for a null pad or one held (let go); false for one not held.
    bool ReleasePad(IO::Pad* pad);
    int FindPadWithGamePort(unsigned int port) const;
    PadData* FindPadData(const zPlayer* player);
    unsigned int GetGamePort(const zPlayerInput* input) const;
    unsigned int GetGamePort(const zPlayer* player) const;
    zPlayerInput* GetPadAtGamePort(unsigned int port) const;
    zPlayerInput* GetDebugPad() const;
    zPlayer* GetPadOwner(const zPlayerInput* input) const;
    zPlayer* GetPlayerFromPlayerInput(const zPlayerInput* input) const;
    // 0 when the player's slot is on the dominant port, 1 for another slot, -1
    // when it owns none.
    int GetPlayerIndex(const zPlayer* player) const;
    // The slot where the player is the AI owner; -1 when none.
    int GetAIPlayer(const zPlayer* player) const;
    zPlayerInput* GetBalancePad() const;
    // Slot i has no human owner.
    bool IsAI(int slot) const;
    zPlayerInputHuman* HumanInput(int slot) const;
    zPlayerInputAI* AIInput(int slot) const;

    unsigned int joinDropWait = 0; // join and drop checks still to skip this frame
    float dropDelay = 0.0f;        // seconds; no drop while positive
    PadData humanPads[kSlotCount];
    PadData aiPads[kSlotCount];
    zPlayerInput* curDebugPad[kSlotCount] = {}; // only the first is ever set
    IO::Pad* acquiredPads[kSlotCount] = {};
    bool updatePadStatus = false;
    bool resortPlayersToo = true; // sorting moves the players too
    int joinDropBoxInUse = -1;    // the slot the drop search chose
    xBase* joinTextBoxScript = nullptr;
    xBase* joinTextBox = nullptr;
    xBase* noAchTextBox = nullptr;
    // Their uids (0: not named in the scene), kept so that the state dump counts
    // the events sent them while no live object answers.
    uint64_t joinTextBoxScriptID = 0;
    uint64_t joinTextBoxID = 0;
    uint64_t noAchTextBoxID = 0;
    bool firstJoin = true; // the first join since start-up asks the tutorial question
    TRC::TRCMsgBox joinDropMsgBox;
    TRC::TRCMsgBox grumwickTutorialMsgBox;
    int grumwickTutorialBoxInUse = -1; // the slot the question was asked for

private:
    // The first human input in PADTYPE_DEBUG becomes the debug pad.
    void UpdateDebugPads();
    // The number of slots among the first n (the current players) with a human owner.
    int HumanSlotsInUse() const;
    // Slots a and b exchange their human inputs and game ports (and original ports).
    void SwapHumanPads(int a, int b, bool originalPorts);
    // Answers the tutorial question of the player's slot.
    void CheckTutorialQuestion(zPlayer* player);
    void AskTutorialQuestion(zPlayer* player, int slot);

};

namespace zPlayerInputNS {

extern zPlayerInputPadMgr padManager;
// What the pad manager asks of the players (their stand-in until installed).
extern zServiceSeam<zPadManagerPlayers, zPadManagerPlayersStandIn> padPlayers;

zPlayerInputPadMgr* GetPadManager();
unsigned int GetGamePort(zPlayerInput* input);
zPlayerInput* GetPadAtGamePort(int port);
zPlayerInput* GetDebugPad();
bool UserSceneReset();

// The events the pad manager (and a player taking its input) sends every
// HUD-settings object: "Set Player" {player index, ePlayerName (-1: none)} and
// "Player 2 Join Drop" {1 joined, 0 dropped}.
void SendSetPlayer(int playerIndex, int name);
void SendPlayer2JoinDrop(bool joined);

} // namespace zPlayerInputNS
