/*
 * Checks when a missing remote or accessory brings up a reconnect box and when the box goes away.
 * A test declares what a port must have, an input script connects and detaches devices at given
 * frames, and Step runs the pads and the module together before the box queue is inspected. The
 * manager under test is the one inside the global module, so its state is replaced before and
 * after a test. Scripts count ports from 0, while the message texts count from 1.
 */
#include "Engine/TRC/TRCPadManager.h"

#include "Engine/TRC/TRCModule.h"
#include "Tests/Engine/IO/PadTestRig.h"
#include "Tests/fixtures/TestGameInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using TRC::MsgBoxManager;
using TRC::TRCMsgBox;

class TRCPadManagerTest : public Fixtures::TRCTestBase
{
protected:
    void SetUp() override
    {
        TRCTestBase::SetUp();
        // pads is a reference, so this assignment resets the module's own manager rather than a
        // copy.
        pads = TRC::TRCPadManager();
    }
    void TearDown() override
    {
        pads = TRC::TRCPadManager();
        TRCTestBase::TearDown();
    }

    // The pads and the console-requirement module over an input script.
    std::unique_ptr<PadTest::Rig> Script(const std::string& text)
    {
        // The module is handed to the rig, so one rig step advances both the scripted pads and the
        // box logic.
        return std::make_unique<PadTest::Rig>(text, std::vector<System::Module*>{&TRC::trcModule});
    }
    // Steps frames and checks that the queue never holds a box twice.
    void Step(PadTest::Rig& rig, int frames)
    {
        // The queue is checked after each frame, so a duplicate that lasts a single frame is
        // caught too. A failed ASSERT leaves only this function; the calling test goes on.
        for (int i = 0; i < frames; ++i)
        {
            rig.Step();
            const MsgBoxManager& boxes = MsgBoxManager::Instance();
            for (int a = 0; a < boxes.queueSize; ++a)
                for (int b = a + 1; b < boxes.queueSize; ++b)
                    ASSERT_NE(boxes.msgBoxQueue[a], boxes.msgBoxQueue[b]) << "a box queued twice";
        }
    }
    // Counts exact log entries, so it tells a box shown once from one shown, hidden and shown
    // again, which the queue at the end cannot.
    int Shows(const std::string& key) const
    {
        return static_cast<int>(std::count(game.log.begin(), game.log.end(), "show " + key));
    }

    TRC::TRCPadManager& pads = TRC::trcModule.trcPadManager;
    MsgBoxManager& boxes = MsgBoxManager::Instance();
};

TEST_F(TRCPadManagerTest, UnpluggingTheEnforcedRemotePostsOneReconnectBoxAndReplugRemovesIt)
{
    auto rig = Script("0 0 connect remote nunchuk\n"
                      "30 0 disconnect remote\n"
                      "150 0 connect remote nunchuk\n");
    pads.EnforcePadActivity(0);
    // Stops just short of the disconnect at frame 30, so an empty queue here proves that a
    // connected remote posts nothing.
    Step(*rig, 29);
    EXPECT_EQ(boxes.queueSize, 0);
    EXPECT_TRUE(pads.CheckPadConnected(0));

    Step(*rig, 90); // the lost remote counts for half a second, then its pad goes
    EXPECT_FALSE(pads.CheckPadConnected(0));
    ASSERT_EQ(boxes.queueSize, 1);
    const TRCMsgBox& box = pads.padDisconnectMsgBox[0];
    EXPECT_EQ(boxes.msgBoxQueue[0], &box);
    EXPECT_STREQ(box.message, "=UI_TXT_RECONNECT_CONTROLLER_1");
    EXPECT_EQ(box.image, TRCMsgBox::Image_Caution);
    EXPECT_EQ(box.msgType, TRCMsgBox::MsgType_Controller);
    EXPECT_EQ(box.state, TRCMsgBox::State_Visible);
    // The count goes up with the visible box and has to return to 0 when it leaves; otherwise the
    // game would stay paused.
    EXPECT_EQ(game.pauseCount, 1);

    // Brings the total to 29 + 90 + 60 = 179 frames, past the reconnect at 150.
    Step(*rig, 60);
    EXPECT_TRUE(pads.CheckPadConnected(0));
    EXPECT_EQ(boxes.queueSize, 0);
    EXPECT_EQ(box.state, TRCMsgBox::State_Hidden);
    EXPECT_EQ(game.pauseCount, 0) << "the game resumes";
    EXPECT_EQ(Shows("=UI_TXT_RECONNECT_CONTROLLER_1"), 1);
}

TEST_F(TRCPadManagerTest, AMissingNunchukPostsItsBoxWhichTheLostRemoteReplaces)
{
    auto rig = Script("0 1 connect remote nunchuk\n"
                      "10 1 attach none\n"
                      "100 1 attach nunchuk\n"
                      "200 1 attach none\n"
                      "300 1 disconnect remote\n");
    pads.EnforcePadActivity(1);
    pads.EnableAccessoryActivity(1, TRC::AccessoryType_Nunchuk);
    pads.SetEscapable(1);
    // The steps add up to 80, 170, 270 and 330 frames, so each stop lies well after the script
    // event it looks at: detach at 10, attach at 100, detach at 200, and remote lost at 300.
    Step(*rig, 80);
    ASSERT_EQ(boxes.queueSize, 1);
    const TRCMsgBox& nunchuk = pads.accessoryDisconnectMsgBox[1];
    EXPECT_EQ(boxes.msgBoxQueue[0], &nunchuk);
    EXPECT_STREQ(nunchuk.message, "=UI_TXT_RECONNECT_NUNCHUK_2");
    // Being escapable gives the box a No button, and with it the back-out message becomes visible.
    EXPECT_EQ(nunchuk.promptType, TRCMsgBox::Button_No) << "escapable";
    EXPECT_EQ(nunchuk.msgType, TRCMsgBox::MsgType_Nunchuk);
    EXPECT_TRUE(boxes.IsBackoutMessageVisible());
    EXPECT_FALSE(pads.CheckAccessoryConnected(1));

    Step(*rig, 90);
    EXPECT_EQ(boxes.queueSize, 0);
    EXPECT_TRUE(pads.CheckAccessoryConnected(1));

    Step(*rig, 100);
    ASSERT_EQ(boxes.queueSize, 1);
    EXPECT_EQ(boxes.msgBoxQueue[0], &nunchuk);
    Step(*rig, 60);
    ASSERT_EQ(boxes.queueSize, 1) << "the reconnect box replaces the Nunchuk box";
    EXPECT_EQ(boxes.msgBoxQueue[0], &pads.padDisconnectMsgBox[1]);
    EXPECT_STREQ(pads.padDisconnectMsgBox[1].message, "=UI_TXT_RECONNECT_CONTROLLER_2");
    // With the remote gone this is true although the Nunchuk was detached at frame 200. It means
    // that no accessory complaint is due, not that an accessory is present.
    EXPECT_TRUE(pads.CheckAccessoryConnected(1));
}

TEST_F(TRCPadManagerTest, AClassicRequirementAsksForTheClassicController)
{
    auto rig = Script("0 2 connect remote nunchuk\n"
                      "100 2 attach classic\n");
    pads.EnforcePadActivity(2);
    // The port starts with a Nunchuk, which must not satisfy a Classic requirement: any other
    // extension counts as missing.
    pads.EnableAccessoryActivity(2, TRC::AccessoryType_Classic);
    Step(*rig, 60);
    ASSERT_EQ(boxes.queueSize, 1);
    EXPECT_STREQ(pads.accessoryDisconnectMsgBox[2].message, "=UI_TXT_RECONNECT_CLASSIC_3");
    Step(*rig, 100);
    EXPECT_EQ(boxes.queueSize, 0);
}

TEST_F(TRCPadManagerTest, NothingIsPostedWithoutChecksForGameCubePortsOrDuringThePreparation)
{
    // The rows change one setting each on an otherwise identical port. The first changes nothing
    // and shows that the script does post a box.
    struct Case
    {
        const char* what;
        void (*configure)(TRC::TRCPadManager&);
        int boxes;
    } const cases[] = {
        {"enforced", [](TRC::TRCPadManager&) {}, 1},
        {"checks off", [](TRC::TRCPadManager& p) { p.noCheck = 1; }, 0},
        {"GameCube required",
         [](TRC::TRCPadManager& p) {
             // The types are bit flags. Adding GameCube to the requirement silences the port even
             // though Nunchuk is still set.
             p.EnableAccessoryActivity(0, TRC::AccessoryType_GameCube | TRC::AccessoryType_Nunchuk);
         },
         0},
        {"initial-accessory preparation", [](TRC::TRCPadManager& p) { p.SetupInitialAccessoryPrep(); }, 0},
        {"port not enforced", [](TRC::TRCPadManager& p) { p.DisablePadActivity(0); }, 0},
    };
    for (const Case& c : cases)
    {
        pads = TRC::TRCPadManager();
        // The first row leaves its box queued, which would add to the count of the next.
        ClearQueue();
        auto rig = Script("0 0 connect remote\n"
                          "5 0 disconnect remote\n");
        pads.EnforcePadActivity(0);
        pads.EnableAccessoryActivity(0, TRC::AccessoryType_Nunchuk);
        // Has to follow the two calls above, because the last row takes back the enforcement they
        // set up.
        c.configure(pads);
        Step(*rig, 90);
        // In the first row both the remote and the Nunchuk are missing, and still a single box is
        // expected.
        EXPECT_EQ(boxes.queueSize, c.boxes) << c.what;
    }
}

TEST_F(TRCPadManagerTest, APortEnforcedAgainWhileItsRemoteIsAwayPostsItsBoxAgain)
{
    auto rig = Script("0 0 connect remote\n"
                      "5 0 disconnect remote\n");
    pads.EnforcePadActivity(0);
    Step(*rig, 60);
    ASSERT_TRUE(boxes.IsQueued(&pads.padDisconnectMsgBox[0]));
    // Takes the queued box away at once, before another frame runs, and the frames after it must
    // not bring it back.
    pads.DisablePadTRC(0);
    EXPECT_EQ(boxes.queueSize, 0);
    Step(*rig, 5);
    EXPECT_EQ(boxes.queueSize, 0);
    // The remote is still away and no new disconnect happens. One frame is enough, so the box
    // depends on the current state and not on the moment of loss.
    pads.EnforcePadActivity(0);
    Step(*rig, 1);
    EXPECT_TRUE(boxes.IsQueued(&pads.padDisconnectMsgBox[0]));
}

TEST_F(TRCPadManagerTest, AccessoryRequirementsHoldAndConfirm)
{
    pads.EnableAccessoryActivity(0, TRC::AccessoryType_Nunchuk);
    pads.SetPadAccessoryChangeConfirm(0, 1);
    EXPECT_TRUE(pads.CheckPadAccessoryChangeConfirm(0));
    // Replacing a requirement puts the old one on hold. The next change to GameCube must not
    // overwrite it, so Nunchuk stays held through both.
    pads.EnableAccessoryActivity(0, TRC::AccessoryType_Classic);
    EXPECT_TRUE(pads.CheckHolding(TRC::AccessoryType_Nunchuk)) << "the old requirement is held";
    pads.EnableAccessoryActivity(0, TRC::AccessoryType_GameCube);
    EXPECT_TRUE(pads.CheckHolding(TRC::AccessoryType_Nunchuk)) << "only the first is held";
    EXPECT_TRUE(pads.CheckAccessoryActivity(0, TRC::AccessoryType_GameCube));
    // Confirming records the current requirement as the previous one and empties the hold, which
    // CheckHolding(0) then reports.
    pads.SetPadAccessoryConfirm(0);
    EXPECT_TRUE(pads.CheckPreviousAccessoryActivity(0, TRC::AccessoryType_GameCube));
    EXPECT_TRUE(pads.CheckHolding(0));

    // In the initial-accessory preparation the held accessory becomes the requirement.
    pads.SetupInitialAccessoryPrep();
    // Port 2 has had no requirement so far, so the Classic found on it after the confirm can only
    // come from the held value.
    pads.SetHolding(TRC::AccessoryType_Classic);
    pads.SetPadAccessoryConfirm(2);
    EXPECT_TRUE(pads.CheckAccessoryActivity(2, TRC::AccessoryType_Classic));
    EXPECT_TRUE(pads.CheckPreviousAccessoryActivity(2, TRC::AccessoryType_Classic));

    pads.DisableAccessoryActivity(2, TRC::AccessoryType_Classic);
    EXPECT_FALSE(pads.CheckAccessoryActivity(2, TRC::AccessoryType_Classic));
    pads.SetupInitialAccessory();
    EXPECT_TRUE(pads.CheckInitialAccessory());
    pads.DisableAllPadActivity();
    // The enforcement is a bit per port, so 1 is port 0 alone.
    EXPECT_EQ(pads.padTrcEnforced, 1) << "port 0 stays enforced";
    EXPECT_TRUE(pads.CheckInitialAccessory()) << "the initial accessory is kept";
    // With the requirement of port 0 wiped by hand, the next call has to put the Nunchuk back
    // without any new EnableAccessoryActivity.
    pads.accessoryEnabled[0] = 0;
    pads.DisableAllPadActivity();
    EXPECT_TRUE(pads.CheckAccessoryActivity(0, TRC::AccessoryType_Nunchuk));

    // Covers one below the range, one past its end and a value far outside. Such a port must
    // neither store a requirement nor disturb the enforcement bits of the real ones.
    for (int port : {-1, 4, 100})
    {
        pads.EnforcePadActivity(port);
        pads.EnableAccessoryActivity(port, 1);
        EXPECT_FALSE(pads.CheckAccessoryActivity(port, 1));
    }
    EXPECT_EQ(pads.padTrcEnforced, 1) << "ports outside 0..3 are ignored";
}

} // namespace
