// A second player joining the running game and dropping out again: each
// player checks at the end of its update; the pad that pressed join takes the
// AI-driven player's slot, and the first join asks whether to watch the
// tutorial movie.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/StringHash.h"
#include "Engine/Video/MoviePlayer.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Shared/Assets/BigEndian.h"

using namespace zPlayerInputNS;

namespace {

// The HUD-settings objects (the second player's HUD).
constexpr uint32_t kHudSettingsType = 218;
// The ids are computed from these names at compile time, so changing the spelling changes the
// event.
constexpr uint32_t kEventSetPlayer = Util::EventId("Set Player");
constexpr uint32_t kEventPlayer2JoinDrop = Util::EventId("Player 2 Join Drop");
constexpr uint32_t kEventTextboxOff = Util::EventId("Textbox Off");
// The join script's "Run#" is the plain "Run".
static_assert(eEventRun == 0x0015A4AF);

// The tutorial movie, its subtitles and its picture.
constexpr const char* kTutorialMovie = "V800";
constexpr const char* kTutorialSubtitlesName = "Movie800_Subtitles_reference";
// Handed to RenderMovie for both of its rectangle arguments.
constexpr Graphics::D3DRECT kTutorialMovieRect = {0, 0, 640, 480};

// An event to a join object found at scene set-up; while no live object
// answers its uid, the state dump counts the event.
void SendToJoinObject(xBase* object, uint64_t uid, uint32_t event)
{
    // The stored object is preferred and the uid is the fall-back. Callers first test that one of
    // the two is set.
    xBase* to = object ? object : (uid ? zEntEventDestination(uid) : nullptr);
    zEntEvent(nullptr, 0, to, event, nullptr, 0, FE_NO);
}

// The save system may hold the tutorial movie back while it writes.
bool SaveSystemBusy()
{
    // Passed to RenderMovie as a plain function pointer, hence a free function without arguments.
    return TRC::trcModule.saveLoad.IsSaveSystemBusy();
}

} // namespace

namespace zPlayerInputNS {

// The parameters are two big-endian 32-bit integers, the index at byte 0 and the name at byte 4.
// Index 1 with name -1 is 00 00 00 01 FF FF FF FF. The layout must match what the receiving
// objects read.
void SendSetPlayer(int playerIndex, int name)
{
    unsigned char params[8];
    Endian::StoreBig(params, static_cast<int32_t>(playerIndex));
    Endian::StoreBig(params + 4, static_cast<int32_t>(name));
    zEntEventAllOfType(nullptr, 0, kEventSetPlayer, reinterpret_cast<Sext::EventAny*>(params), sizeof params,
                       kHudSettingsType, FE_NO);
}

void SendPlayer2JoinDrop(bool joined)
{
    // One big-endian 16-bit flag: 00 01 for a join, 00 00 for a drop.
    unsigned char params[2];
    Endian::StoreBig(params, static_cast<int16_t>(joined ? 1 : 0));
    zEntEventAllOfType(nullptr, 0, kEventPlayer2JoinDrop, reinterpret_cast<Sext::EventAny*>(params), sizeof params,
                       kHudSettingsType, FE_NO);
}

} // namespace zPlayerInputNS

zPlayerInput* zPlayerInputPadMgr::CheckForJoinDrop(zPlayer* player)
{
    // Runs before the wait is tested. A join starts the wait and may ask the question at the same
    // time, so the answer has to be read while the wait is still running.
    CheckTutorialQuestion(player);
    if (joinDropWait != 0)
    {
        // Counts calls and not time. The counter is shared, so two players checking in one frame
        // lower it by 2.
        --joinDropWait;
        return nullptr;
    }
    // A player whose slot has no human owner can join; otherwise the drop is checked.
    if (IsAI(padPlayers->PlayerIndex(player)))
        return CheckForJoin(player, false);
    return CheckForDrop(player, false);
}

zPlayerInput* zPlayerInputPadMgr::CheckForJoin(zPlayer* player, bool forced)
{
    if (!player)
        return nullptr;
    // A join is refused once two human slots are in use. A forced join skips this test and, below,
    // the button, and so takes the first free enabled pad.
    if (!forced && (!padPlayers->CanJoinDrop(player) || HumanSlotsInUse() > 1))
        return nullptr;
    for (int i = 0; i < kSlotCount; ++i)
    {
        zPlayerInput* input = humanPads[i].pad;
        if (!input || humanPads[i].owner || input->IsPadDisabled())
            continue;
        if (!forced && !input->Pressed(GAMEACTION_JOIN_DROP, false, true))
            continue;
        // The slot where the player owns the AI input; without one there is nothing to take over.
        const int b = GetAIPlayer(player);
        if (b < 0)
            continue;

        // The pad that pressed join moves into the AI player's slot.
        if (i != b)
            SwapHumanPads(i, b, true);
        // The player is copied to the human side before the AI side is cleared, as that entry is
        // the source.
        humanPads[b].owner = aiPads[b].owner;
        aiPads[b].owner = nullptr;
        padPlayers->SetInput(player, humanPads[b].pad);
        padPlayers->SwitchedToHuman(player, true);
        // Read after the exchange, so this is the original port of the pad that joined.
        globals.player2Port = static_cast<int>(humanPads[b].originalPort);
        const auto port = static_cast<int>(humanPads[b].gamePort);
        TRC::trcModule.trcPadManager.EnforcePadActivity(port);
        if (port == globals.playerPort)
            TRC::trcModule.trcPadManager.EnableAccessoryActivity(port, TRC::AccessoryType_Nunchuk);

        // The human owner and port are in place by now, and GetPlayerIndex works from them.
        SendSetPlayer(GetPlayerIndex(player), padPlayers->Name(player));
        SendPlayer2JoinDrop(true);
        if (joinTextBoxScript || joinTextBoxScriptID)
            SendToJoinObject(joinTextBoxScript, joinTextBoxScriptID, eEventRun);

        if (firstJoin)
        {
            firstJoin = false;
            AskTutorialQuestion(player, b);
        }
        // The press that joined is the same action that drops. The wait and the drop delay keep
        // the following checks from taking it for a drop.
        joinDropWait = kJoinDropWait;
        dropDelay = kDropDelaySeconds;
        TRC::trcModule.trcPadManager.DisablePadTRC(port);
        return humanPads[b].pad;
    }
    return nullptr;
}

zPlayerInput* zPlayerInputPadMgr::CheckForDrop(zPlayer* player, bool forced)
{
    // The drop delay holds back a forced drop too.
    if (!player || dropDelay > 0.0f)
        return nullptr;
    // Unless forced, a drop needs more than one human slot in use, so the last human cannot leave
    // this way.
    if (!forced && (!padPlayers->CanJoinDrop(player) || HumanSlotsInUse() <= 1))
        return nullptr;
    zPlayerInput* input = padPlayers->Input(player);
    if (!forced && !(input && input->Pressed(GAMEACTION_JOIN_DROP, false, true)))
        return nullptr;

    // Finds the player's human slot whose AI side is free. If the player owns both sides of it, no
    // slot is found and the drop is refused.
    for (int i = 0; i < kSlotCount && joinDropBoxInUse < 0; ++i)
    {
        if (humanPads[i].owner != player)
            continue;
        // The dominant player never drops.
        if (humanPads[i].gamePort == static_cast<unsigned int>(globals.playerPort))
            return nullptr;
        if (!aiPads[i].owner)
            joinDropBoxInUse = i;
    }
    if (joinDropBoxInUse < 0)
        return nullptr;

    // The slot is taken into a local and the member is freed at once, so that the next drop
    // searches afresh.
    const int slot = joinDropBoxInUse;
    joinDropBoxInUse = -1;
    SendPlayer2JoinDrop(false);
    TRC::trcModule.trcPadManager.DisablePadActivity(static_cast<int>(humanPads[slot].gamePort));
    // The player keeps its slot and changes sides, from the human input to the AI input.
    // CheckForJoin later finds it there through GetAIPlayer.
    aiPads[slot].owner = player;
    humanPads[slot].owner = nullptr;
    padPlayers->SetInput(player, aiPads[slot].pad);
    padPlayers->SwitchedToAI(player, true);
    globals.player2Port = -1;
    if (joinTextBoxScript || joinTextBoxScriptID)
        SendToJoinObject(joinTextBoxScript, joinTextBoxScriptID, eEventScriptReset);
    if (joinTextBox || joinTextBoxID)
        SendToJoinObject(joinTextBox, joinTextBoxID, kEventTextboxOff);
    if (noAchTextBox || noAchTextBoxID)
        SendToJoinObject(noAchTextBox, noAchTextBoxID, kEventTextboxOff);
    // Index 1 is what GetPlayerIndex gives a player away from the dominant port; -1 stands in
    // place of a name.
    SendSetPlayer(1, -1);
    joinDropWait = kJoinDropWait;
    return aiPads[slot].pad;
}

void zPlayerInputPadMgr::AskTutorialQuestion(zPlayer* player, int slot)
{
    TRC::TRCMsgBox& box = grumwickTutorialMsgBox;
    box.message = "=MNU_GRUMWICKTUTORIAL_CONFIRM";
    box.yesText = "=MNU_NAVHELP_YES";
    box.noText = "=MNU_NAVHELP_NO";
    box.image = TRC::TRCMsgBox::Image_Join;
    box.promptType = TRC::TRCMsgBox::Button_Yes_No_Base;
    box.msgType = TRC::TRCMsgBox::MsgType_LowPriority;
    // Cleared before the box is shown, because CheckTutorialQuestion polls this field and a Yes
    // left from an earlier question would start the movie at once.
    box.responseType = TRC::TRCMsgBox::Response_None;
    // Only the pad of the player's game port answers.
    const unsigned int port = GetGamePort(player);
    // One bit for the port: port 2 gives 4. A port of 32 or more gives 0, as shifting a 32-bit
    // value that far is undefined.
    box.inputType = static_cast<TRC::TRCMsgBox::InputType>(port < 32 ? 1u << port : 0u);
    TRC::MsgBoxManager::Instance().Add(&box);
    // Remembers the slot, which marks the question as open until it is answered.
    grumwickTutorialBoxInUse = slot;
}

void zPlayerInputPadMgr::CheckTutorialQuestion(zPlayer* player)
{
    const int slot = grumwickTutorialBoxInUse;
    // Passes over a closed question and a player who does not own the asked slot, so the answer is
    // handled in the joining player's own check.
    if (slot < 0 || slot >= kSlotCount || !player || humanPads[slot].owner != player)
        return;
    const TRC::TRCMsgBox::ResponseType answer = grumwickTutorialMsgBox.responseType;
    if (answer == TRC::TRCMsgBox::Response_Yes)
    {
        const uint64_t subtitles = xUIDMgrFindUID(xStrHash(kTutorialSubtitlesName));
        Graphics::RenderMovie(PlayMovieTemp, kTutorialMovie, subtitles, true, Graphics::eSkippableAfterFirstViewing,
                              &kTutorialMovieRect, &kTutorialMovieRect, 0, nullptr, SaveSystemBusy);
    }
    // Closes the question on either answer, so the movie is not started again on the next call.
    // Without an answer it stays open.
    if (answer == TRC::TRCMsgBox::Response_Yes || answer == TRC::TRCMsgBox::Response_No)
        grumwickTutorialBoxInUse = -1;
}
