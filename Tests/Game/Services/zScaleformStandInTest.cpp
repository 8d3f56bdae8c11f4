// The host's dialogue box, which stands in for the Flash dialogue movie: the
// console-requirement message boxes are shown through it, the game pauses while
// one is up, and the pads that may answer answer with A and B.
#include "Core/x/xGameInterface.h"
#include "Core/x/xGameServices.h"
#include "Engine/System/Module.h"
#include "Engine/TRC/MsgBox.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/UI/NGStrings.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Services/zGameServices.h"
#include "Tests/Engine/IO/PadTestRig.h"
#include "Tests/fixtures/RegisteredModule.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zScaleformStandInTest {

using TRC::MsgBoxManager;
using TRC::TRCMsgBox;

class HostDialogueBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MsgBoxManager::Instance() = MsgBoxManager();
        g_gameInterface = xGameInterface();
        TRC::trcModule.RegisterGameInterface(&g_gameInterface);
        zGameServicesReset();
        gGameState = eState_Game_Playing;
        gGameMode = eGameMode_Game;
        gGameOstrich = eGameOstrich_InScene;
        globals.playerPort = -1;
    }
    void TearDown() override
    {
        // A box left open goes, so that it answers nothing in the next test.
        if (zScaleform* movie = zScaleformFindMovie(xGameInterfaceNS::MSG_BOX_HASH))
            movie->InvokeASFunc("_root.PlayMessageBoxOut", 0, nullptr);
        TRC::trcModule.RegisterGameInterface(nullptr);
        MsgBoxManager::Instance() = MsgBoxManager();
        g_gameInterface = xGameInterface();
        zGameResetState();
    }

    // The pads, the console-requirement module and the host's dialogue box
    // over an input script.
    std::unique_ptr<PadTest::Rig> Script(const std::string& text)
    {
        System::Module* flash = Fixtures::RegisteredModule("zHostDialogue");
        EXPECT_NE(flash, nullptr);
        return std::make_unique<PadTest::Rig>(text, std::vector<System::Module*>{&TRC::trcModule, flash});
    }

    MsgBoxManager& boxes = MsgBoxManager::Instance();
};

TEST_F(HostDialogueBox, ABoxIsShownWhileTheGameIsPausedAndAnsweredWithAOrB)
{
    const struct
    {
        TRCMsgBox::ButtonPromptType prompt;
        const char* button; // pressed at frame 10 on port 0
        TRCMsgBox::ResponseType answer;
    } cases[] = {
        {TRCMsgBox::Button_Yes_No, "A", TRCMsgBox::Response_Yes},
        {TRCMsgBox::Button_Yes_No, "B", TRCMsgBox::Response_No},
        {TRCMsgBox::Button_OK, "A", TRCMsgBox::Response_OK},
        {TRCMsgBox::Button_OK, "B", TRCMsgBox::Response_None}, // no way back offered
        {TRCMsgBox::Button_No, "A", TRCMsgBox::Response_None}, // only the way back
        {TRCMsgBox::Button_No, "B", TRCMsgBox::Response_No},
        {TRCMsgBox::Button_None, "A", TRCMsgBox::Response_None},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.prompt) + " " + c.button);
        SetUp();
        auto rig = Script(std::string("0 0 connect remote nunchuk\n10 0 buttons remote ") + c.button +
                          "\n12 0 buttons remote\n");
        TRCMsgBox box;
        box.message = "=MNUI_SAVELOAD_WII_NAND02";
        box.yesText = "=MNUS_SAVELOAD_WII_CONTINUE";
        box.promptType = c.prompt;
        box.inputType = TRCMsgBox::InputTypeAllPads;
        Fixtures::ReportCapture report;
        boxes.Add(&box);
        rig->Step(5);
        EXPECT_EQ(box.state, TRCMsgBox::State_Visible);
        EXPECT_EQ(zGameStateGet(), eState_Pause_TRC);
        // No string table holds the keys: the box shows the fallback text and the report names the keys.
        EXPECT_NE(report.text.find(std::string("qx: message box: ") + NGStrings::wrongLangagePacked),
                  std::string::npos)
            << report.text;
        EXPECT_NE(report.text.find("lack MNUI_SAVELOAD_WII_NAND02, MNUS_SAVELOAD_WII_CONTINUE"), std::string::npos)
            << report.text;

        rig->Step(10);
        EXPECT_EQ(box.responseType, c.answer);
        const bool answered = c.answer != TRCMsgBox::Response_None;
        EXPECT_EQ(box.state, answered ? TRCMsgBox::State_Hidden : TRCMsgBox::State_Visible);
        EXPECT_EQ(zGameStateGet(), answered ? eState_Game_Playing : eState_Pause_TRC);
        EXPECT_EQ(boxes.queueSize, answered ? 0 : 1);
        rig.reset();
        TearDown();
    }
}

TEST_F(HostDialogueBox, OnlyThePadsTheBoxNamesMayAnswer)
{
    const struct
    {
        int inputType;
        int playerPort;
        bool answered; // by A on port 1
    } cases[] = {
        {TRCMsgBox::InputTypeP1, -1, false},
        {TRCMsgBox::InputTypeP2, -1, true},
        {TRCMsgBox::InputTypePrimary, -1, false}, // the primary pad is port 0 until a player has one
        {TRCMsgBox::InputTypePrimary, 1, true},
        {TRCMsgBox::InputTypeNone, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.inputType) + " " + std::to_string(c.playerPort));
        SetUp();
        globals.playerPort = c.playerPort;
        auto rig = Script("0 0 connect remote\n0 1 connect remote\n10 1 buttons remote A\n12 1 buttons remote\n");
        TRCMsgBox box;
        box.promptType = TRCMsgBox::Button_OK;
        box.inputType = static_cast<TRCMsgBox::InputType>(c.inputType);
        boxes.Add(&box);
        rig->Step(15);
        EXPECT_EQ(box.responseType == TRCMsgBox::Response_OK, c.answered);
        rig.reset();
        TearDown();
    }
}

} // namespace zScaleformStandInTest
