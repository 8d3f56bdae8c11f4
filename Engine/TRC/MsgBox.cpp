// System message boxes and their queue.
#include "Engine/TRC/MsgBox.h"

#include "Engine/System/StateDump.h"
#include "Engine/TRC/GameInterface.h"
#include "Engine/TRC/TRCModule.h"

namespace TRC {

namespace {

// Shows system messages one at a time through the game's dialogue box. Add and Remove keep a queue
// of box pointers sorted by msgType, and Update compares its head with the box on screen, then
// opens, closes or replaces that box. Response records an answer, starts the closing and takes the
// box off the queue. The queue does not own its boxes, so each must stay alive while it is queued
// or current.
const char* const kVisibleStateNames[] = {"hidden", "visible", "closing", "opening"};

void WriteMsgBox(System::JsonWriter& json, const TRCMsgBox& box)
{
    json.BeginObject();
    json.Key("message");
    json.String(box.message ? box.message : "");
    json.Key("type");
    json.Int(box.msgType);
    json.Key("prompt");
    json.Int(box.promptType);
    json.Key("state");
    // The state is the index into the name table, so the names must keep the order of the state
    // values.
    json.String(kVisibleStateNames[box.state]);
    json.Key("response");
    json.Int(box.responseType);
    json.EndObject();
}

// The box on screen (or in transition) and the queue, most urgent first.
void WriteMsgBoxes(System::JsonWriter& json)
{
    const MsgBoxManager& boxes = MsgBoxManager::Instance();
    json.BeginObject();
    json.Key("current");
    if (boxes.curMsgBox)
        WriteMsgBox(json, *boxes.curMsgBox);
    else
        json.Null();
    json.Key("queue");
    json.BeginArray();
    for (int i = 0; i < boxes.queueSize; ++i)
        WriteMsgBox(json, *boxes.msgBoxQueue[i]);
    json.EndArray();
    json.EndObject();
}

System::StateDumpSection s_msgBoxSection("messageBoxes", WriteMsgBoxes);

} // namespace

void TRCMsgBox::Show()
{
    if (!message)
        message = "";
    trcModule.gameInterface->ShowMessageBox(this);
    state = State_Opening;
}

void TRCMsgBox::Close(ResponseType response)
{
    responseType = response;
    trcModule.gameInterface->HideMessageBox();
    // Only starts the closing; Update marks the box hidden once the game's animation has ended.
    state = State_Closing;
}

void TRCMsgBox::Hidden()
{
    state = State_Hidden;
}

MsgBoxManager& MsgBoxManager::Instance()
{
    static MsgBoxManager instance;
    return instance;
}

bool MsgBoxManager::IsQueued(const TRCMsgBox* box) const
{
    for (int i = 0; i < queueSize; ++i)
    {
        if (msgBoxQueue[i] == box)
            return true;
    }
    return false;
}

void MsgBoxManager::Add(TRCMsgBox* box)
{
    // A box queued twice could not be taken out again: Remove drops one entry
    // and the other would show the answered box once more.
    if (!box || queueSize >= kQueueCapacity || IsQueued(box))
        return;
    // Lower types come first and equal ones keep their order of arrival: with types 1, 3, 3
    // queued, a new 1 goes in at index 1.
    int at = 0;
    while (at < queueSize && msgBoxQueue[at]->msgType <= box->msgType)
        ++at;
    for (int i = queueSize; i > at; --i)
        msgBoxQueue[i] = msgBoxQueue[i - 1];
    msgBoxQueue[at] = box;
    ++queueSize;
}

void MsgBoxManager::Remove(TRCMsgBox* box)
{
    for (int i = 0; i < queueSize; ++i)
    {
        if (msgBoxQueue[i] != box)
            continue;
        for (int j = i; j + 1 < queueSize; ++j)
            msgBoxQueue[j] = msgBoxQueue[j + 1];
        --queueSize;
        msgBoxQueue[queueSize] = nullptr;
        return;
    }
}

void MsgBoxManager::Response(TRCMsgBox::ResponseType type)
{
    TRCMsgBox* box = curMsgBox;
    if (!box)
        return;
    box->Close(type);
    // Off the queue at once, so it is not opened again, but it stays current until it has finished
    // closing.
    Remove(box);
}

bool MsgBoxManager::IsBackoutMessageVisible() const
{
    for (int i = 0; i < queueSize; ++i)
    {
        if (msgBoxQueue[i]->promptType == TRCMsgBox::Button_No)
            return true;
    }
    return false;
}

void MsgBoxManager::Update()
{
    GameInterface* game = trcModule.gameInterface;
    if (!game)
        return;

    if (curMsgBox && curMsgBox->state == TRCMsgBox::State_Closing)
    {
        if (!game->IsMessageBoxAnimating())
        {
            // Matches the PauseGame that opened this box. Control then goes on below, so the next
            // box can open in the same call.
            game->ResumeGame(true, false);
            curMsgBox->Hidden();
            curMsgBox = nullptr;
        }
    }
    else if (curMsgBox && curMsgBox->state == TRCMsgBox::State_Opening)
    {
        if (game->IsMessageBoxAnimating())
        {
            curMsgBox->state = TRCMsgBox::State_Visible;
            // Taken off the queue while it was opening.
            if (queueSize == 0)
                curMsgBox->Close(TRCMsgBox::Response_None);
        }
        return;
    }

    TRCMsgBox* head = queueSize > 0 ? msgBoxQueue[0] : nullptr;
    if (curMsgBox == head)
        return;
    // A more urgent box arrived, or the box on screen was taken off the queue.
    if (curMsgBox && curMsgBox->state == TRCMsgBox::State_Visible)
        curMsgBox->Close(TRCMsgBox::Response_Preempted);
    // PauseGame is tested last, so the game is paused only when a box really opens; a refusal is
    // tried again at the next Update. A preempted box is still closing here, so its successor
    // waits, while it keeps its own place in the queue and returns later.
    if ((!curMsgBox || curMsgBox->state == TRCMsgBox::State_Hidden) && head && game->PauseGame(false))
    {
        curMsgBox = head;
        curMsgBox->Show();
    }
}

} // namespace TRC
