// The game's side of the console-requirement services: the nested pause the
// message boxes take, the dialogue movie they are shown in, the way back to the
// main menu and the save banner's texts.
#include "Core/x/xGameInterface.h"
#include "Core/x/xGameServices.h"
#include "Engine/TRC/MsgBox.h"
#include "Engine/UI/NGStrings.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xGameInterfaceTest {

// A dialogue movie that keeps what it is asked, and stops when told.
class RecordingMovie : public zScaleform
{
public:
    void SetCurrentPads(int inputType) override { log.push_back("pads " + std::to_string(inputType)); }
    void Play() override
    {
        playing = true;
        log.push_back("play");
    }
    bool IsStopped() const override { return !playing; }
    void SetASVariable(const char* name, int value) override
    {
        log.push_back(std::string(name) + " = " + std::to_string(value));
    }
    void InvokeASFunc(const char* name, unsigned argc, const char* const* argv) override
    {
        std::string call = std::string(name) + "(";
        for (unsigned i = 0; i < argc; ++i)
            call += std::string(i ? ", " : "") + "'" + argv[i] + "'";
        log.push_back(call + ")");
    }

    bool playing = false;
    std::vector<std::string> log;
};

class xGameInterfaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zGameServicesReset();
        interface = xGameInterface();
        gGameState = eState_Game_Playing;
        gGameMode = eGameMode_Game;
        gGameOstrich = eGameOstrich_InScene;
    }
    void TearDown() override
    {
        zGameResetState();
        globals.playerPort = -1;
    }

    xGameInterface interface;
};

TEST_F(xGameInterfaceFixture, PausesNestAndOnlyTheLastResumeUnpauses)
{
    EXPECT_TRUE(interface.PauseGame(false));
    EXPECT_EQ(zGameStateGet(), eState_Pause_TRC);
    EXPECT_TRUE(interface.PauseGame(false)) << "the first pause's answer";
    EXPECT_EQ(interface.pauseReferenceCount, 2);

    interface.ResumeGame(true, false);
    EXPECT_EQ(zGameStateGet(), eState_Pause_TRC) << "one pause is still held";
    EXPECT_TRUE(interface.gameTRCPaused);
    interface.ResumeGame(true, false);
    EXPECT_EQ(zGameStateGet(), eState_Game_Playing);
    EXPECT_EQ(zGameModeGet(), eGameMode_Game);
    EXPECT_FALSE(interface.gameTRCPaused);
    EXPECT_EQ(interface.pauseReferenceCount, 0);
}

TEST_F(xGameInterfaceFixture, APauseThatCannotBeTakenIsTriedAgainLater)
{
    // While the scene is still loading the game cannot be paused; the message
    // box asks again every frame, and once it can the pause is taken.
    gGameOstrich = eGameOstrich_Loading;
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_FALSE(interface.PauseGame(false));
        EXPECT_EQ(interface.pauseReferenceCount, 0);
    }
    EXPECT_EQ(zGameStateGet(), eState_Game_Playing);
    gGameOstrich = eGameOstrich_InScene;
    EXPECT_TRUE(interface.PauseGame(false));
    EXPECT_EQ(zGameStateGet(), eState_Pause_TRC);
    // A forced pause is taken whatever the game is doing.
    interface = xGameInterface();
    gGameState = eState_Game_Playing;
    gGameMode = eGameMode_Game;
    gGameOstrich = eGameOstrich_Loading;
    EXPECT_TRUE(interface.PauseGame(true));
    EXPECT_EQ(zGameStateGet(), eState_Pause_TRC);
}

TEST_F(xGameInterfaceFixture, EachModePausesInItsWay)
{
    const struct
    {
        Sext::eGameStateCombined before;
        bool answer;
        Sext::eGameStateCombined paused;
        bool held; // this interface paused the game
    } cases[] = {
        // The pause menu gives way to the console message and comes back after it.
        {eState_Pause_Pause, true, eState_Pause_TRC, true},
        {eState_Pause_Join, true, eState_Pause_TRC, true},
        // The title screens are not paused.
        {eState_Title_Start, true, eState_Title_Start, false},
        {eState_Game_Dead, true, eState_Pause_TRC, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.before));
        interface = xGameInterface();
        zGameStateSwitch(c.before);
        EXPECT_EQ(interface.PauseGame(false), c.answer);
        EXPECT_EQ(zGameStateGet(), c.paused);
        EXPECT_EQ(interface.gameTRCPaused, c.held);
        interface.ResumeGame(false, false);
        EXPECT_EQ(zGameStateGet(), c.before) << "resumed where it was";
    }
}

TEST_F(xGameInterfaceFixture, AResumeAfterTheGameLeftTheConsolePauseRestoresNothingUnlessForced)
{
    for (const bool force : {false, true})
    {
        interface = xGameInterface();
        zGameStateSwitch(eState_Game_Playing);
        ASSERT_TRUE(interface.PauseGame(false));
        zGameStateSwitch(eState_Pause_Pause); // the player opened the pause menu meanwhile
        interface.ResumeGame(force, false);
        EXPECT_EQ(zGameStateGet(), force ? eState_Game_Playing : eState_Pause_Pause) << force;
        EXPECT_FALSE(interface.gameTRCPaused);
    }
}

TEST_F(xGameInterfaceFixture, AResumeWithoutAPauseIsReportedAndIgnored)
{
    Fixtures::ReportCapture report;
    interface.ResumeGame(true, false);
    EXPECT_EQ(interface.pauseReferenceCount, 0);
    EXPECT_NE(report.text.find("resumed more often than it was paused"), std::string::npos);
    EXPECT_TRUE(interface.PauseGame(false));
    EXPECT_EQ(zGameStateGet(), eState_Pause_TRC) << "the count was not driven below zero";
}

TEST_F(xGameInterfaceFixture, TheDialogueMovieShowsTheBoxAndItsStopEndsTheAnimation)
{
    RecordingMovie movie;
    interface.messageBox = &movie;
    TRC::TRCMsgBox box(TRC::TRCMsgBox::Image_Danger);
    box.message = "=MNUI_SAVELOAD_WII_NAND02";
    box.yesText = "=MNUS_SAVELOAD_WII_CONTINUE";
    box.promptType = TRC::TRCMsgBox::Button_Yes_No_Large;
    box.inputType = TRC::TRCMsgBox::InputTypePrimary;
    box.defaultNo = true;
    interface.ShowMessageBox(&box);
    EXPECT_TRUE(interface.IsMessageBoxVisible());
    EXPECT_TRUE(interface.messageBoxAnimating);
    const std::vector<std::string> shown = {
        "pads 128", "play", "_root.promptType = 4",
        "_root.PlayMessageBoxIn('=MNUI_SAVELOAD_WII_NAND02', '', '=MNUS_SAVELOAD_WII_CONTINUE', '', 'danger', '1')"};
    EXPECT_EQ(movie.log, shown);
    interface.MessageBoxOpened();
    EXPECT_FALSE(interface.messageBoxAnimating);
    EXPECT_TRUE(interface.IsMessageBoxAnimating()) << "while the movie plays";

    interface.HideMessageBox();
    EXPECT_EQ(movie.log.back(), "_root.PlayMessageBoxOut()");
    EXPECT_TRUE(interface.messageBoxAnimating);
    movie.playing = false;
    EXPECT_FALSE(interface.IsMessageBoxAnimating());
    EXPECT_FALSE(interface.IsMessageBoxVisible());

    // Each image by its name in the movie.
    const struct
    {
        TRC::TRCMsgBox::ImageType image;
        const char* name;
    } images[] = {{TRC::TRCMsgBox::Image_None, ""},
                  {TRC::TRCMsgBox::Image_Caution, "caution"},
                  {TRC::TRCMsgBox::Image_Join, "join"},
                  {TRC::TRCMsgBox::Image_Save, "save"}};
    for (const auto& c : images)
    {
        TRC::TRCMsgBox plain(c.image);
        interface.ShowMessageBox(&plain);
        EXPECT_EQ(movie.log.back(), "_root.PlayMessageBoxIn('', '', '', '', '" + std::string(c.name) + "', '')");
    }
}

TEST_F(xGameInterfaceFixture, WithoutTheDialogueMovieIsTheHostsBox)
{
    // The Flash player is not built: the movie found is the host's stand-in.
    EXPECT_NE(zScaleformFindMovie(xGameInterfaceNS::MSG_BOX_HASH), nullptr);
    EXPECT_EQ(zScaleformFindMovie(xStrHash("AutosavingIndicator_reference")), nullptr);
    EXPECT_FALSE(interface.IsMessageBoxAnimating()) << "no movie found yet";
}

TEST_F(xGameInterfaceFixture, TheGamesAnswers)
{
    globals.playerPort = 2;
    EXPECT_EQ(interface.GetPlayerPort(), 2);
    // No string table is loaded: every look-up answers the text system's
    // fallback text, and the banner's title is that text.
    EXPECT_STREQ(interface.GetGameName(), NGStrings::wrongLangagePacked);
    EXPECT_STREQ(interface.GetGameComment(), NGStrings::wrongLangagePacked);
    EXPECT_FALSE(interface.IsInMainMenu());

    zScene scene;
    scene.sceneID = 0x4C455631;
    globals.sceneCur = &scene;
    gGameState = eState_Pause_TRC;
    gGameMode = eGameMode_Pause;
    interface.ReturnToMainMenu();
    EXPECT_EQ(zGameStateGet(), eState_Game_Playing);
    EXPECT_STREQ(scene.pendingPortal.GetScenePath(), SCENE_LAYER_MNUS);
    EXPECT_EQ(scene.pendingPortal.GetSceneID(), 0x4D4E5553u);
    scene.sceneID = 0x4D4E5553;
    EXPECT_TRUE(interface.IsInMainMenu());
    globals.sceneCur = nullptr;
}

} // namespace xGameInterfaceTest
