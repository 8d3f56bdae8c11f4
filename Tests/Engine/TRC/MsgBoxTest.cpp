/*
 * Drives the message box queue frame by frame against a test game interface and checks what is
 * queued, what is on screen and what the game was told. Tests put the addresses of their own boxes
 * in the queue with Add, let Frames open, close or swap them, and then read state and responseType
 * straight from those boxes. The game's side of it shows in game.log and game.pauseCount. Frame
 * counts matter: with the fixture's default timing a box is opening after one frame and visible
 * after two.
 */
#include "Engine/TRC/MsgBox.h"

#include "Engine/System/StateDump.h"
#include "Tests/fixtures/TestGameInterface.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TRC::MsgBoxManager;
using TRC::TRCMsgBox;

TRCMsgBox MakeBox(const char* message, TRCMsgBox::MessageType type)
{
    TRCMsgBox box;
    box.message = message;
    box.msgType = type;
    return box;
}

class MsgBoxTest : public Fixtures::TRCTestBase
{
protected:
    MsgBoxManager& boxes = MsgBoxManager::Instance();
};

TEST_F(MsgBoxTest, TheStateDumpShowsTheBoxOnScreenAndTheQueue)
{
    // Builds and parses a new dump on every call, so both checks see the state of their own
    // moment. Comparing parsed JSON leaves key order and white space out of it.
    const auto dump = [] { return nlohmann::json::parse(System::BuildStateDump())["messageBoxes"]; };
    EXPECT_EQ(dump(), nlohmann::json::parse(R"({"current": null, "queue": []})"));

    TRCMsgBox low = MakeBox("=LOW", TRCMsgBox::MsgType_LowPriority);
    TRCMsgBox controller = MakeBox("=UI_TXT_RECONNECT_CONTROLLER_2", TRCMsgBox::MsgType_Controller);
    controller.promptType = TRCMsgBox::Button_None;
    // Both boxes arrive before any frame runs, so the low one is never opened: type 2 sorts ahead
    // of type 6. A box on screen keeps its place in the queue, which is why the controller box is
    // expected both as current and as the first entry.
    boxes.Add(&low);
    boxes.Add(&controller);
    Frames(2);
    const nlohmann::json expected = nlohmann::json::parse(R"({
        "current": {"message": "=UI_TXT_RECONNECT_CONTROLLER_2", "type": 2, "prompt": 0, "state": "visible",
                    "response": 0},
        "queue": [
            {"message": "=UI_TXT_RECONNECT_CONTROLLER_2", "type": 2, "prompt": 0, "state": "visible", "response": 0},
            {"message": "=LOW", "type": 6, "prompt": 0, "state": "hidden", "response": 0}]})");
    EXPECT_EQ(dump(), expected);
}

TEST_F(MsgBoxTest, AControllerBoxPreemptsALowPriorityBoxWhichComesBackAfterIt)
{
    TRCMsgBox low = MakeBox("=LOW", TRCMsgBox::MsgType_LowPriority);
    TRCMsgBox controller = MakeBox("=UI_TXT_RECONNECT_CONTROLLER_1", TRCMsgBox::MsgType_Controller);

    boxes.Add(&low);
    Frames(2);
    ASSERT_EQ(low.state, TRCMsgBox::State_Visible);
    EXPECT_EQ(game.pauseCount, 1);

    // The more urgent box does not replace the visible one at once. The low box first closes with
    // Response_Preempted, yet stays queued, and that is what lets it come back later.
    boxes.Add(&controller);
    Frames(1);
    EXPECT_EQ(low.state, TRCMsgBox::State_Closing);
    EXPECT_EQ(low.responseType, TRCMsgBox::Response_Preempted);
    EXPECT_TRUE(boxes.IsQueued(&low));
    Frames(2); // the closing animation ends; the controller box opens
    EXPECT_EQ(low.state, TRCMsgBox::State_Hidden);
    EXPECT_EQ(boxes.curMsgBox, &controller);
    EXPECT_EQ(game.pauseCount, 1) << "one pause per shown box";
    Frames(1);
    EXPECT_EQ(controller.state, TRCMsgBox::State_Visible);

    // Taking away a visible box also ends it with Response_Preempted. The four frames cover its
    // closing and the reopening of the low box, which nobody has to add again.
    boxes.Remove(&controller);
    Frames(4);
    EXPECT_EQ(controller.responseType, TRCMsgBox::Response_Preempted);
    EXPECT_EQ(controller.state, TRCMsgBox::State_Hidden);
    EXPECT_EQ(boxes.curMsgBox, &low);
    EXPECT_EQ(low.state, TRCMsgBox::State_Visible);

    const std::vector<std::string> expected = {"show =LOW", "hide =LOW", "show =UI_TXT_RECONNECT_CONTROLLER_1",
                                               "hide =UI_TXT_RECONNECT_CONTROLLER_1", "show =LOW"};
    EXPECT_EQ(game.log, expected);
}

TEST_F(MsgBoxTest, TheQueueOrdersByPriorityThenArrivalAndIgnoresTheSeventeenthBox)
{
    // Seventeen boxes in mixed order, with six of the seven types used more than once, so that
    // both the sorting by type and the order within a type are put to the test.
    const TRCMsgBox::MessageType types[] = {
        TRCMsgBox::MsgType_LowPriority, TRCMsgBox::MsgType_Nunchuk,        TRCMsgBox::MsgType_HighPriority,
        TRCMsgBox::MsgType_Controller,  TRCMsgBox::MsgType_LowPriority,    TRCMsgBox::MsgType_SaveLoad_Input,
        TRCMsgBox::MsgType_Controller,  TRCMsgBox::MsgType_MidPriority,    TRCMsgBox::MsgType_SaveLoad_Status,
        TRCMsgBox::MsgType_Nunchuk,     TRCMsgBox::MsgType_HighPriority,   TRCMsgBox::MsgType_LowPriority,
        TRCMsgBox::MsgType_Controller,  TRCMsgBox::MsgType_SaveLoad_Input, TRCMsgBox::MsgType_MidPriority,
        TRCMsgBox::MsgType_Nunchuk,     TRCMsgBox::MsgType_HighPriority,
    };
    constexpr int kCount = sizeof types / sizeof types[0];
    static_assert(kCount == MsgBoxManager::kQueueCapacity + 1);
    TRCMsgBox box[kCount];
    for (int i = 0; i < kCount; ++i)
    {
        box[i].msgType = types[i];
        boxes.Add(&box[i]);
    }

    // A full queue drops the newcomer and does not push out a box that is already waiting.
    ASSERT_EQ(boxes.queueSize, MsgBoxManager::kQueueCapacity);
    EXPECT_FALSE(boxes.IsQueued(&box[kCount - 1])) << "the seventeenth box is ignored";
    // Sorted by type; boxes of one type in the order they came.
    for (int i = 1; i < boxes.queueSize; ++i)
    {
        const TRCMsgBox* a = boxes.msgBoxQueue[i - 1];
        const TRCMsgBox* b = boxes.msgBoxQueue[i];
        // The boxes sit in one array and were added by rising index, so a lower address means an
        // earlier arrival. The strict comparison would also catch a box queued twice.
        EXPECT_TRUE(a->msgType < b->msgType || (a->msgType == b->msgType && a < b)) << "at " << i;
    }

    // No frame has run, so this box is not on screen and leaves the queue at once. The entries
    // behind it move up, which frees the last slot.
    boxes.Remove(boxes.msgBoxQueue[0]);
    EXPECT_EQ(boxes.queueSize, MsgBoxManager::kQueueCapacity - 1);
    EXPECT_EQ(boxes.msgBoxQueue[MsgBoxManager::kQueueCapacity - 1], nullptr) << "the freed slot is cleared";
}

TEST_F(MsgBoxTest, ABoxAddedTwiceIsQueuedOnceAndAnsweredOnce)
{
    TRCMsgBox box = MakeBox("=ERROR", TRCMsgBox::MsgType_SaveLoad_Input);
    boxes.Add(&box);
    boxes.Add(&box);
    EXPECT_EQ(boxes.queueSize, 1);

    Frames(2);
    boxes.Response(TRCMsgBox::Response_Yes);
    Frames(4);
    EXPECT_EQ(box.responseType, TRCMsgBox::Response_Yes);
    EXPECT_EQ(box.state, TRCMsgBox::State_Hidden);
    EXPECT_EQ(boxes.curMsgBox, nullptr);
    EXPECT_EQ(game.pauseCount, 0) << "the game resumes when the last box is hidden";
    EXPECT_EQ(game.log, (std::vector<std::string>{"show =ERROR", "hide =ERROR"}));
}

TEST_F(MsgBoxTest, ABoxRemovedWhileOpeningClosesWithNoAnswerOnceOpen)
{
    game.openPolls = 0; // not animating yet at the next frame
    TRCMsgBox box = MakeBox("=OPENING", TRCMsgBox::MsgType_Controller);
    boxes.Add(&box);
    Frames(1);
    ASSERT_EQ(box.state, TRCMsgBox::State_Opening);
    // A box that is still opening cannot start to close: the removal is held until the opening
    // animation has been seen. It then goes straight to closing with Response_None, unlike a
    // visible box, which ends as preempted.
    boxes.Remove(&box);
    Frames(3);
    EXPECT_EQ(box.state, TRCMsgBox::State_Opening) << "still opening";

    game.animatingPolls = 1; // the opening animation shows
    Frames(1);
    EXPECT_EQ(box.state, TRCMsgBox::State_Closing);
    EXPECT_EQ(box.responseType, TRCMsgBox::Response_None);
    Frames(2);
    EXPECT_EQ(box.state, TRCMsgBox::State_Hidden);
    EXPECT_EQ(game.pauseCount, 0);
}

TEST_F(MsgBoxTest, ABoxWaitsUntilTheGameCanBePaused)
{
    game.canPause = false;
    TRCMsgBox box = MakeBox("=WAIT", TRCMsgBox::MsgType_MidPriority);
    boxes.Add(&box);
    // While the game refuses to pause, the box stays queued but does not even become curMsgBox.
    // One frame after the refusal ends it opens and takes its pause.
    Frames(3);
    EXPECT_EQ(box.state, TRCMsgBox::State_Hidden);
    EXPECT_EQ(boxes.curMsgBox, nullptr);

    game.canPause = true;
    Frames(1);
    EXPECT_EQ(box.state, TRCMsgBox::State_Opening);
    EXPECT_EQ(game.pauseCount, 1);
}

TEST_F(MsgBoxTest, NothingIsShownWithoutAGameInterfaceAndAMissingMessageShowsEmpty)
{
    TRC::trcModule.RegisterGameInterface(nullptr);
    // The message is left unset on purpose of the last checks: once the box opens, it must point
    // to an empty string and not be null.
    TRCMsgBox box;
    box.msgType = TRCMsgBox::MsgType_HighPriority;
    boxes.Add(&box);
    Frames(3);
    EXPECT_EQ(box.state, TRCMsgBox::State_Hidden);

    TRC::trcModule.RegisterGameInterface(&game);
    Frames(1);
    EXPECT_EQ(box.state, TRCMsgBox::State_Opening);
    ASSERT_NE(box.message, nullptr);
    EXPECT_STREQ(box.message, "");
}

TEST_F(MsgBoxTest, ABackOutMessageIsOneWithOnlyTheNoPrompt)
{
    TRCMsgBox ok = MakeBox("=OK", TRCMsgBox::MsgType_LowPriority);
    ok.promptType = TRCMsgBox::Button_OK;
    TRCMsgBox back = MakeBox("=BACK", TRCMsgBox::MsgType_Nunchuk);
    back.promptType = TRCMsgBox::Button_No;

    // No frame runs in this test, so the answer comes from the queued boxes and not from one that
    // is on screen.
    boxes.Add(&ok);
    EXPECT_FALSE(boxes.IsBackoutMessageVisible());
    boxes.Add(&back);
    EXPECT_TRUE(boxes.IsBackoutMessageVisible());
    boxes.Remove(&back);
    EXPECT_FALSE(boxes.IsBackoutMessageVisible());
}

} // namespace
