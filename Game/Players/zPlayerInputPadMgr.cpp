// The pad manager's lifecycle, its frame, the players' slots, the sorting of
// slots by port and the look-ups; the free accessors.
#include "Game/Players/zPlayerInputPadMgr.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/IO/Pad.h"
#include "Engine/IO/PadNative.h"
#include "Engine/Memory/Allocators.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayerInputAI.h"
#include "Game/Players/zPlayerInputHuman.h"

#include <algorithm>
#include <utility>

using namespace zPlayerInputNS;

namespace zPlayerInputNS {

// Constructed with the program's globals, so the constructor sets ports only; the inputs
// themselves are made by StartUp.
zPlayerInputPadMgr padManager;
zServiceSeam<zPadManagerPlayers, zPadManagerPlayersStandIn> padPlayers{zSubsystems::players,
                                                                  "which player holds which pad"};

} // namespace zPlayerInputNS

namespace {

// The names of the join's interface objects.
constexpr const char* kJoinScriptName = "JoinDrop_P2JoinScriptOtherPlatformRef";
constexpr const char* kJoinTextBoxName = "JoinDrop_P2_Join_TextBox_ref";
constexpr const char* kNoAchievementTextBoxName = "JoinDrop_P2NoAchievementTextBoxRef";

// The number of current players, as a count of slots.
int CurrentPlayers()
{
    // The clamp keeps loops over this count inside the slot arrays, even for a negative or too
    // large number of players.
    return std::clamp(globals.players.numPlayers, 0, zPlayerInputPadMgr::kSlotCount);
}

} // namespace

// Slot i starts on port i on both sides. HandleDominantPlayerPort and HandleSecondaryPlayerPort
// build on this when they use a port number as a slot index.
zPlayerInputPadMgr::zPlayerInputPadMgr()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        const auto port = static_cast<unsigned int>(i);
        humanPads[i].gamePort = humanPads[i].originalPort = port;
        aiPads[i].gamePort = aiPads[i].originalPort = port;
    }
}

// --- Lifecycle ------------------------------------------------------------------------

void zPlayerInputPadMgr::StartUp()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        // Makes an input only where none exists, so calling StartUp twice does not leak. Human
        // entries get human inputs and AI entries AI inputs, which the casts in HumanInput and
        // AIInput depend on.
        if (!humanPads[i].pad)
            humanPads[i].pad = Memory::New<zPlayerInputHuman>(Memory::GlobalHeap, eMemMgrTag_UnknownEnt);
        if (!aiPads[i].pad)
            aiPads[i].pad = Memory::New<zPlayerInputAI>(Memory::GlobalHeap, eMemMgrTag_UnknownEnt);
    }
}

void zPlayerInputPadMgr::ShutDown()
{
    // The inputs are deleted first, because the assignment that follows overwrites the pointers to
    // them. It also returns ports, owners and waits to their initial state, and StartUp must run
    // again before the pads are used.
    for (int i = 0; i < kSlotCount; ++i)
    {
        Memory::Delete(Memory::GlobalHeap, humanPads[i].pad);
        Memory::Delete(Memory::GlobalHeap, aiPads[i].pad);
    }
    *this = zPlayerInputPadMgr();
}

void zPlayerInputPadMgr::zPlayerInputSceneSetup()
{
    // The uids are kept beside the pointers so that an object not found now can still be looked up
    // when its event is sent.
    joinTextBoxScriptID = xUIDMgrFindUID(xStrHash(kJoinScriptName));
    joinTextBoxID = xUIDMgrFindUID(xStrHash(kJoinTextBoxName));
    noAchTextBoxID = xUIDMgrFindUID(xStrHash(kNoAchievementTextBoxName));
    joinTextBoxScript = zSceneFindObject(joinTextBoxScriptID);
    joinTextBox = zSceneFindObject(joinTextBoxID);
    noAchTextBox = zSceneFindObject(noAchTextBoxID);
    IO::PadNative::DPDForceOff();
    // In a demo the flag is set at each scene set-up, so the first join of every scene asks the
    // tutorial question again.
    if (globals.demoType != zDT_NONE)
        firstJoin = true;
}

void zPlayerInputPadMgr::zPlayerInputUpdate()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        // A human input is updated for its slot's game port, which may differ from the slot
        // number, while an AI input gets the slot number.
        if (humanPads[i].pad)
            humanPads[i].pad->Update(humanPads[i].gamePort);
        if (aiPads[i].pad)
            aiPads[i].pad->Update(static_cast<unsigned int>(i));
    }
    // A pad bound on a port that another slot holds as its game port: the two
    // slots exchange game ports, so that each slot's port is its pad's.
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!humanPads[i].pad)
            continue;
        // If the pad in slot 0 (game port 0) is bound on port 2 and slot 2 holds port 2, slot 0
        // gets port 2 and slot 2 gets port 0. Exchanging keeps the ports distinct; pads and owners
        // do not move.
        const unsigned int bound = humanPads[i].pad->GetPlayerInputPort();
        if (bound == kNoPort || bound == humanPads[i].gamePort)
            continue;
        const int other = FindPadWithGamePort(bound);
        // When no slot holds the bound port there is nothing to exchange, and the slot keeps its
        // own.
        if (other >= 0)
            std::swap(humanPads[i].gamePort, humanPads[other].gamePort);
    }
    UpdateDebugPads();
}

void zPlayerInputPadMgr::zPlayerInputReset()
{
    joinDropWait = 0;
    dropDelay = 0.0f;
    for (int i = 0; i < kSlotCount; ++i)
    {
        // Both sides are owned after ClaimAIPad. A reset ends that claim and leaves the slot to
        // its human owner.
        if (humanPads[i].owner && aiPads[i].owner)
            aiPads[i].owner = nullptr;
        if (humanPads[i].pad)
        {
            humanPads[i].pad->Reset();
            humanPads[i].pad->EnablePadType(PADTYPE_GAME);
        }
        if (aiPads[i].pad)
            aiPads[i].pad->Reset();
    }
    UpdateDebugPads();
}

void zPlayerInputPadMgr::zPlayerInputSceneExit()
{
    joinDropWait = 0;
    dropDelay = 0.0f;
    for (int i = 0; i < kSlotCount; ++i)
    {
        for (PadData* data : {&humanPads[i], &aiPads[i]})
        {
            if (data->pad)
                data->pad->Reset();
            // Clears both sides of the slot, so the sort below moves pads without handing inputs
            // to players.
            data->owner = nullptr;
        }
    }
    UpdateDebugPads();
    // With no owners left, this puts the human pads back in ascending port order for the next
    // scene.
    reSort();
    IO::PadNative::DPDForceOff();
}

bool zPlayerInputPadMgr::UserSceneReset()
{
    // The drop delay runs down here by the frame's time, so this should be called once a frame. It
    // stops at zero: 0.02 left less a step of 0.033 gives 0.
    dropDelay = std::max(0.0f, dropDelay - globals.update_dt);
    joinDropWait = 0;
    bool reset = false;
    for (const PadData& data : humanPads)
    {
        // Pads without an owner cannot ask for a reset. The loop goes on after a hit, so the
        // remaining owned pads are polled as well.
        if (data.owner && data.pad && data.pad->UserSceneReset())
            reset = true;
    }
    return reset;
}

void zPlayerInputPadMgr::UpdateDebugPads()
{
    // The entry is cleared first, so a pad that has left debug mode does not linger. The first
    // debug pad in slot order wins.
    curDebugPad[0] = nullptr;
    for (const PadData& data : humanPads)
    {
        if (data.pad && data.pad->GetPadType() == PADTYPE_DEBUG)
        {
            curDebugPad[0] = data.pad;
            break;
        }
    }
}

// --- Players ---------------------------------------------------------------------------

zPlayerInput* zPlayerInputPadMgr::SetNewPlayer(zPlayer* player, bool ai)
{
    if (!player)
        return nullptr;
    int slot = 0;
    // A slot is free only when neither side has an owner, so a human and an AI player do not share
    // one.
    while (slot < kSlotCount && (humanPads[slot].owner || aiPads[slot].owner))
        ++slot;
    if (slot == kSlotCount)
        return nullptr;
    if (ai)
    {
        aiPads[slot].owner = player;
        // An AI entry holds no port. Look-ups by player read the human side's port of the same
        // slot instead.
        aiPads[slot].gamePort = kNoPort;
        return aiPads[slot].pad;
    }
    // The owner must be set before the port handling below, which hands exchanged pads to the
    // owners of the slots.
    humanPads[slot].owner = player;
    SendSetPlayer(GetPlayerIndex(player), padPlayers->Name(player));
    // Slot 0 is meant for the pad on the dominant port, and slot 1 for the second player's once
    // that port is known.
    if (slot == 0 && humanPads[0].gamePort != static_cast<unsigned int>(globals.playerPort))
        HandleDominantPlayerPort();
    if (slot == 1 && globals.player2Port != -1)
        HandleSecondaryPlayerPort();
    // Read after the possible exchange, so the caller gets the pad now in the slot and not the one
    // found at the start.
    return humanPads[slot].pad;
}

bool zPlayerInputPadMgr::ClearPlayer(zPlayer* player, bool)
{
    // Holds the next reSort to ordering the pads by port: owners keep their slots. That reSort
    // sets the flag again.
    resortPlayersToo = false;
    if (!player)
        return true;
    // Every pad data of the player, so that no slot keeps a player that let go
    // (one that had claimed its slot's AI input owns both).
    bool owned = false;
    for (int i = 0; i < kSlotCount; ++i)
    {
        for (PadData* data : {&humanPads[i], &aiPads[i]})
        {
            if (data->owner == player)
            {
                data->owner = nullptr;
                owned = true;
            }
        }
    }
    return owned;
}

// Lends a human player the AI input of its own slot. The player then owns both sides, which
// reserves the pad until RestoreHumanPad. The input is only returned here; giving it to the player
// is up to the caller.
zPlayerInput* zPlayerInputPadMgr::ClaimAIPad(zPlayer* player)
{
    const zPlayerInput* input = padPlayers->Input(player);
    if (!player || !input || input->IsAI() != 0)
        return nullptr;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (humanPads[i].owner == player && !aiPads[i].owner)
        {
            aiPads[i].owner = player;
            return aiPads[i].pad;
        }
    }
    return nullptr;
}

// The reverse of ClaimAIPad. It requires both sides to be the player's, so a player who is
// AI-driven without a claim gets null.
zPlayerInput* zPlayerInputPadMgr::RestoreHumanPad(zPlayer* player)
{
    const zPlayerInput* input = padPlayers->Input(player);
    if (!player || !input || input->IsAI() != 1)
        return nullptr;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (humanPads[i].owner == player && aiPads[i].owner == player)
        {
            aiPads[i].owner = nullptr;
            return humanPads[i].pad;
        }
    }
    return nullptr;
}

void zPlayerInputPadMgr::SwapHumanPads(int a, int b, bool originalPorts)
{
    // Moves the pad and its game port together and leaves the owners in place. Whoever calls this
    // must then give the owners their new inputs. Without originalPorts, the original port stays
    // with the slot.
    std::swap(humanPads[a].pad, humanPads[b].pad);
    std::swap(humanPads[a].gamePort, humanPads[b].gamePort);
    if (originalPorts)
        std::swap(humanPads[a].originalPort, humanPads[b].originalPort);
}

void zPlayerInputPadMgr::HandleDominantPlayerPort()
{
    // Done before the main menu test, so the pads return to the game type there as well.
    for (const PadData& data : humanPads)
    {
        if (data.pad)
            data.pad->EnablePadType(PADTYPE_GAME);
    }
    const int dominant = globals.playerPort;
    if (zSceneInMainMenu() || dominant < 0 || dominant >= kSlotCount)
        return;
    // The port number serves as the slot number here. With dominant port 2, the pads of slots 0
    // and 2 change places.
    SwapHumanPads(0, dominant, false);
    for (int slot : {0, dominant})
    {
        // The players stayed in their slots while the pads moved, so each owner still holds the
        // other pad until this call.
        if (humanPads[slot].owner)
            padPlayers->SetInput(humanPads[slot].owner, humanPads[slot].pad);
    }
}

void zPlayerInputPadMgr::HandleSecondaryPlayerPort()
{
    const int second = globals.player2Port;
    // A second port of 1 needs no exchange, as its pad is already taken to be in slot 1.
    if (zSceneInMainMenu() || second < 0 || second == 1 || second >= kSlotCount)
        return;
    SwapHumanPads(1, second, false);
    for (int slot : {1, second})
    {
        if (humanPads[slot].owner)
            padPlayers->SetInput(humanPads[slot].owner, humanPads[slot].pad);
    }
}

int zPlayerInputPadMgr::HumanSlotsInUse() const
{
    int count = 0;
    // Looks only at as many slots as there are current players; a human owner in a later slot is
    // not counted.
    for (int i = 0; i < CurrentPlayers(); ++i)
    {
        if (humanPads[i].owner)
            ++count;
    }
    return count;
}

void zPlayerInputPadMgr::reSort()
{
    // With more than two humans the order is left as it stands.
    if (HumanSlotsInUse() > 2)
        return;

    // 1. Into ascending order of human game port. Each exchange lowers the
    // number of slot pairs out of order, so the passes end.
    static constexpr int kPairs[][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
    // Each exchange starts the pairs over. Ports 2, 0, 1, 3 become 0, 2, 1, 3, then 0, 1, 2, 3,
    // and a pass without exchange ends the loop.
    for (bool exchanged = true; exchanged;)
    {
        exchanged = false;
        for (const auto& pair : kPairs)
        {
            const int a = pair[0], b = pair[1];
            // Equal ports must not be exchanged, or the loop would swap them back and forth
            // without end.
            if (humanPads[b].gamePort >= humanPads[a].gamePort)
                continue;
            SwapHumanPads(a, b, false);
            humanPads[a].originalPort = static_cast<unsigned int>(a);
            humanPads[b].originalPort = static_cast<unsigned int>(b);
            // A human owner follows its pad to the lower slot only if no human holds that slot.
            // The AI owners change places too, so both sides of a slot move together.
            if (resortPlayersToo && !humanPads[a].owner && humanPads[b].owner)
            {
                std::swap(humanPads[a].owner, humanPads[b].owner);
                std::swap(aiPads[a].owner, aiPads[b].owner);
            }
            exchanged = true;
            break;
        }
    }

    // 2. Human slots move in front of slots without a human owner.
    for (bool moved = resortPlayersToo; moved;)
    {
        moved = false;
        for (int j = 0; j + 1 < kSlotCount; ++j)
        {
            if (humanPads[j].owner || !humanPads[j + 1].owner)
                continue;
            // The players keep their slots and exchange kinds. With AI player A in slot 0 and
            // human H in slot 1, A ends up owning the human side of slot 0 with H's pad, and H the
            // AI side of slot 1. The order matters, since each entry is read before it is cleared.
            aiPads[j + 1].owner = humanPads[j + 1].owner;
            humanPads[j + 1].owner = nullptr;
            humanPads[j].owner = aiPads[j].owner;
            aiPads[j].owner = nullptr;
            SwapHumanPads(j, j + 1, true);
            moved = true;
        }
    }

    resortPlayersToo = true;

    // 4. Player j takes slot j's input of its kind.
    for (int j = 0; j < kSlotCount; ++j)
    {
        zPlayer* player = globals.players.playerArray[j];
        if (!player)
            continue;
        // Read before SetInput replaces it. It shows whether the player changes kind, and the
        // switch is announced only then.
        const zPlayerInput* before = padPlayers->Input(player);
        if (humanPads[j].owner)
        {
            padPlayers->SetInput(player, humanPads[j].pad);
            if (before && before->IsAI() == 1)
                padPlayers->SwitchedToHuman(player, true);
        }
        else if (aiPads[j].owner)
        {
            padPlayers->SetInput(player, aiPads[j].pad);
            if (before && before->IsAI() == 0)
                padPlayers->SwitchedToAI(player, true);
        }
    }
}

// --- Pads and look-ups ---------------------------------------------------------------

bool zPlayerInputPadMgr::AcquirePad(IO::Pad* pad)
{
    // Refuses a null pad and one already held, so a pad takes one entry at most. With no free
    // entry left it fails too.
    if (!pad || std::find(std::begin(acquiredPads), std::end(acquiredPads), pad) != std::end(acquiredPads))
        return false;
    IO::Pad** free = std::find(std::begin(acquiredPads), std::end(acquiredPads), nullptr);
    if (free == std::end(acquiredPads))
        return false;
    pad->isActive = true;
    *free = pad;
    return true;
}

bool zPlayerInputPadMgr::ReleasePad(IO::Pad* pad)
{
    // A null pad counts as released, whereas a pad that is not held answers false.
    if (!pad)
        return true;
    IO::Pad** held = std::find(std::begin(acquiredPads), std::end(acquiredPads), pad);
    if (held == std::end(acquiredPads))
        return false;
    *held = nullptr;
    return true;
}

int zPlayerInputPadMgr::FindPadWithGamePort(unsigned int port) const
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (humanPads[i].gamePort == port)
            return i;
    }
    return -1;
}

PadData* zPlayerInputPadMgr::FindPadData(const zPlayer* player)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        // The human side is tested first, so a player who has claimed its AI input gets the human
        // data.
        if (humanPads[i].owner == player)
            return &humanPads[i];
        if (aiPads[i].owner == player)
            return &aiPads[i];
    }
    return nullptr;
}

unsigned int zPlayerInputPadMgr::GetGamePort(const zPlayerInput* input) const
{
    if (!input || input->IsAI() == 1)
        return kNoPort;
    for (const PadData& data : humanPads)
    {
        if (data.pad == input)
            return data.gamePort;
    }
    return kNoPort;
}

unsigned int zPlayerInputPadMgr::GetGamePort(const zPlayer* player) const
{
    // Answers with the human side's port even for an AI-driven player, since SetNewPlayer gives
    // the AI entry no port.
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (player && (humanPads[i].owner == player || aiPads[i].owner == player))
            return humanPads[i].gamePort;
    }
    return kNoPort;
}

zPlayerInput* zPlayerInputPadMgr::GetPadAtGamePort(unsigned int port) const
{
    const int slot = FindPadWithGamePort(port);
    return slot >= 0 ? humanPads[slot].pad : nullptr;
}

zPlayerInput* zPlayerInputPadMgr::GetDebugPad() const
{
    for (zPlayerInput* pad : curDebugPad)
    {
        if (pad)
            return pad;
    }
    return nullptr;
}

zPlayer* zPlayerInputPadMgr::GetPadOwner(const zPlayerInput* input) const
{
    // Null can mean an unknown input or a known one without an owner.
    if (!input)
        return nullptr;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (humanPads[i].pad == input)
            return humanPads[i].owner;
        if (aiPads[i].pad == input)
            return aiPads[i].owner;
    }
    return nullptr;
}

zPlayer* zPlayerInputPadMgr::GetPlayerFromPlayerInput(const zPlayerInput* input) const
{
    return GetPadOwner(input);
}

int zPlayerInputPadMgr::GetPlayerIndex(const zPlayer* player) const
{
    for (int i = 0; player && i < kSlotCount; ++i)
    {
        // This is a role and not a slot: 0 for the player on the dominant port, 1 for another
        // owner. With playerPort 2, the player in a slot with game port 2 is 0.
        if (humanPads[i].owner == player || aiPads[i].owner == player)
            return humanPads[i].gamePort == static_cast<unsigned int>(globals.playerPort) ? 0 : 1;
    }
    return -1;
}

int zPlayerInputPadMgr::GetAIPlayer(const zPlayer* player) const
{
    for (int i = 0; player && i < kSlotCount; ++i)
    {
        // Unlike GetPlayerIndex this is a slot number, which CheckForJoin uses to index the pads.
        if (aiPads[i].owner == player)
            return i;
    }
    return -1;
}

zPlayerInput* zPlayerInputPadMgr::GetBalancePad() const
{
    for (const PadData& data : humanPads)
    {
        if (data.pad && !data.pad->IsPadDisabled() && data.pad->GetPadSubLayout() == IO::PSL_WII_BALANCE)
            return data.pad;
    }
    return nullptr;
}

bool zPlayerInputPadMgr::IsAI(int slot) const
{
    // Asks only for a missing human owner. A slot without players therefore counts as AI, while a
    // player who has claimed its AI input does not.
    return slot >= 0 && slot < kSlotCount && !humanPads[slot].owner;
}

zPlayerInputHuman* zPlayerInputPadMgr::HumanInput(int slot) const
{
    // The human pad data only ever hold human inputs.
    return slot >= 0 && slot < kSlotCount ? static_cast<zPlayerInputHuman*>(humanPads[slot].pad) : nullptr;
}

zPlayerInputAI* zPlayerInputPadMgr::AIInput(int slot) const
{
    // The cast holds because StartUp puts nothing but AI inputs in these entries, and exchanges
    // touch the human pads only.
    return slot >= 0 && slot < kSlotCount ? static_cast<zPlayerInputAI*>(aiPads[slot].pad) : nullptr;
}

// --- The free accessors ----------------------------------------------------------------

namespace zPlayerInputNS {

zPlayerInputPadMgr* GetPadManager()
{
    return &padManager;
}

unsigned int GetGamePort(zPlayerInput* input)
{
    return padManager.GetGamePort(input);
}

zPlayerInput* GetPadAtGamePort(int port)
{
    // A negative port is refused before the conversion, which would turn it into a large unsigned
    // port number.
    return port < 0 ? nullptr : padManager.GetPadAtGamePort(static_cast<unsigned int>(port));
}

zPlayerInput* GetDebugPad()
{
    return padManager.GetDebugPad();
}

bool UserSceneReset()
{
    // More than a query: it also runs down the drop delay and clears the join wait.
    return padManager.UserSceneReset();
}

} // namespace zPlayerInputNS
