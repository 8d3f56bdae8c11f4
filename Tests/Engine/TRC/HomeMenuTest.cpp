// The home-button menu module over the host's menu, driven by input scripts
// on the fake drive: a press while the menu is not allowed, the layout of the
// console language, and the choices that end the program.
#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/RenderFrame.h"
#include "Engine/TRC/DiscErrorScreen.h"
#include "Engine/TRC/HomeMenu.h"
#include "Engine/TRC/Shutdown.h"
#include "Platform/SC/SC.h"
#include "Tests/Engine/IO/DiscFixture.h"
#include "Tests/Engine/IO/PadTestRig.h"
#include "Tools/HBM/HomeMenuLayoutWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

// Globals, because the icon callbacks are lambdas that capture nothing; SetUp sets both counters
// back to 0.
int g_iconShown = 0;
int g_iconCleared = 0;

class HomeMenuTest : public Fixtures::FakeDiscTest
{
protected:
    void SetUp() override
    {
        FakeDiscTest::SetUp();
        g_iconShown = g_iconCleared = 0;
        HomeMenu::homeMenuModule.SetDisabledIconCB([] { ++g_iconShown; }, [] { ++g_iconCleared; });
        HomeMenu::homeMenuModule.isAllowed = true;
        SCHostSetLanguage(SC_LANG_ENGLISH);
        SCHostSetAspectRatio(SC_ASPECT_RATIO_4x3);
        TRC::wiiDVDErrorCriticalSection.Init();
        drive.AddFile("boot.ini", std::vector<unsigned char>(64, 'x'));
    }
    void TearDown() override
    {
        // Dropped by hand, since as a member it would otherwise outlive the base class's TearDown.
        rig.reset();
        HomeMenu::homeMenuModule.SetDisabledIconCB(nullptr, nullptr);
        // The module is a global, so what a test changed in it would carry over to the next one.
        // The same goes for the language, the shutdown and the system's end below.
        HomeMenu::homeMenuModule.isAllowed = true;
        HomeMenu::homeMenuModule.forceActivate = false;
        SCHostSetLanguage(-1);
        SCHostSetAspectRatio(-1);
        TRC::ClearShutdown();
        OSResetSystemEnd();
        FakeDiscTest::TearDown();
    }

    void Start(const std::string& script) { rig = std::make_unique<PadTest::Rig>(script); }

    // The module's check at the end of a frame's drawing, under the render lock.
    static void SwapRender()
    {
        // SwapRender is called with the render lock held, as at the end of a real frame.
        Graphics::RenderLoopEnterCS();
        HomeMenu::homeMenuModule.SwapRender(0);
        Graphics::RenderLoopExitCS();
    }

    void AddLayout(const char* file, const char* title)
    {
        // Only the title differs from the default layout, so the title HBMGetLayout reports tells
        // which file was loaded.
        HBM::Layout layout = HBM::DefaultLayout();
        layout.title = title;
        const std::string text = Tools::WriteHomeMenuLayout(layout);
        drive.AddFile(std::string("hbm/HomeButton2/") + file, text.data(), text.size());
    }

    std::unique_ptr<PadTest::Rig> rig;
};

TEST_F(HomeMenuTest, APressWhileTheMenuIsNotAllowedShowsTheIcon)
{
    Start("0 0 connect remote\n"
          "2 0 buttons remote HOME\n");
    HomeMenu::homeMenuModule.isAllowed = false;
    // Reaches frame 1; the script presses home in frame 2, which the next step reads.
    rig->Step();
    SwapRender();
    EXPECT_EQ(g_iconShown, 0) << "home not pressed yet";
    rig->Step();
    EXPECT_TRUE(HomeMenu::HomeMenuModule::HomeButtonPressed());
    SwapRender();
    EXPECT_EQ(g_iconShown, 1);
    EXPECT_EQ(g_iconCleared, 0);
    EXPECT_FALSE(HomeMenu::isHomeMenuActive);
    EXPECT_EQ(Reports().find("Select Btn"), std::string::npos) << "the menu did not open";
    // Frame 3 has no line of its own, so the button is still down. HomeButtonPressed reports only
    // the change from up to down.
    rig->Step();
    EXPECT_FALSE(HomeMenu::HomeMenuModule::HomeButtonPressed()) << "held, not pressed again";
}

TEST_F(HomeMenuTest, ConsoleLanguage8ChoosesTheEnglishLayout)
{
    const struct
    {
        int language;
        const char* archive;
        int region;
    } cases[] = {
        {0, "/homeBtn.arc", 0},     {1, "/homeBtn_ENG.arc", 1}, {6, "/homeBtn_NED.arc", 6},
        {7, "/homeBtn_CHN.arc", 7}, {8, "/homeBtn_ENG.arc", 1}, {9, "/homeBtn_KOR.arc", 9},
        {10, "/homeBtn_ENG.arc", 1},
    };
    for (const auto& c : cases)
    {
        // Starts at a value no case expects, so LayoutArchive must have written the region.
        int region = -1;
        EXPECT_STREQ(HomeMenu::LayoutArchive(c.language, &region), c.archive) << c.language;
        EXPECT_EQ(region, c.region) << c.language;
    }

    // Both layouts are on the drive, so a wrong choice for language 8 would show up as the Chinese
    // title.
    AddLayout("homeBtn_ENG.arc", "English layout");
    AddLayout("homeBtn_CHN.arc", "Chinese layout");
    SCHostSetLanguage(8);
    // Home opens the menu (frame 1) and closes it again (frame 3, in the menu's loop).
    Start("0 0 connect remote\n"
          "1 0 buttons remote HOME\n"
          "2 0 buttons remote\n"
          "3 0 buttons remote HOME\n");
    rig->Step();
    SwapRender();
    EXPECT_EQ(HomeMenu::hbmInfo.region, 1);
    EXPECT_EQ(HBMGetLayout().title, "English layout");
    EXPECT_EQ(g_iconCleared, 1) << "the icon is cleared when the menu opens";
    EXPECT_NE(Reports().find("Select Btn:0\n"), std::string::npos) << Reports();
    EXPECT_FALSE(HomeMenu::isHomeMenuActive);
    EXPECT_FALSE(TRC::IsShutdownInProgress()) << "closed: back to the game";
    // The step read frame 1, which opened the menu. The menu's own loop read frame 2, where home
    // is released so that it can be pressed anew, and frame 3, which closed it. The next frame is
    // therefore 4.
    EXPECT_EQ(rig->script.NextFrame(), 4) << "the menu read one frame of input per frame it showed";
}

// The menu's files are read into the render build buffer's memory; kept in the
// flash cache meanwhile when asked, it holds the game's bytes again afterwards.
TEST_F(HomeMenuTest, TheMenusFilesBorrowTheRenderBuildMemory)
{
    AddLayout("homeBtn_ENG.arc", "English layout");
    SCHostSetLanguage(SC_LANG_ENGLISH);
    std::vector<uint8_t> vertices[2], indices[2];
    uint8_t* vertexMems[2];
    uint16_t* indexMems[2];
    for (int i = 0; i < 2; ++i)
    {
        // A fill pattern makes any byte the menu writes into the build memory stand out.
        vertices[i].assign(Graphics::BuildBuffer::kVertexMaxSize, uint8_t(0xA5));
        // Sized in bytes, two for each 16-bit index.
        indices[i].resize(size_t(Graphics::BuildBuffer::kIndexMaxCount) * 2);
        vertexMems[i] = vertices[i].data();
        indexMems[i] = reinterpret_cast<uint16_t*>(indices[i].data());
    }
    Graphics::g_renderBuildBuffer.Init(vertexMems, Graphics::BuildBuffer::kVertexMaxSize, indexMems,
                                       Graphics::BuildBuffer::kIndexMaxCount);
    const std::vector<uint8_t> game = vertices[0];
    for (bool preserve : {false, true})
    {
        SCOPED_TRACE(preserve ? "kept in the flash cache" : "not kept");
        HomeMenu::homeMenuModule.shouldPreserveMemory = preserve;
        // Undoes what the previous pass left in this half. The copy has the same size and goes
        // into the same storage, so the pointers given to Init still hold.
        vertices[0] = game;
        Start("0 0 connect remote\n"
              "1 0 buttons remote HOME\n"
              "2 0 buttons remote\n"
              "3 0 buttons remote HOME\n");
        rig->Step();
        SwapRender();
        ASSERT_EQ(HBMGetLayout().title, "English layout");
        const std::string title = "English layout";
        // Looks for the title among the raw bytes. Without preserving, the file's text is still
        // lying in the build memory after the menu has closed; with it, the game's bytes have been
        // written back over the text.
        const bool readThere =
            std::search(vertices[0].begin(), vertices[0].end(), title.begin(), title.end()) != vertices[0].end();
        EXPECT_EQ(readThere, !preserve) << "the layout file was read into the build memory";
        if (preserve)
        {
            EXPECT_TRUE(vertices[0] == game) << "the game's bytes are back";
        }
        EXPECT_TRUE(vertices[1] == std::vector<uint8_t>(vertices[1].size(), 0xA5)) << "the other half is untouched";
    }
    HomeMenu::homeMenuModule.shouldPreserveMemory = false;
    // The build buffer points into this test's vectors, so it is cleared before they go.
    Graphics::g_renderBuildBuffer.Clear();
}

TEST_F(HomeMenuTest, ChoosingResetLeavesTheMenuAndTheNextShutdownStepRestarts)
{
    // The default layout's reset button on a 4:3 picture: the pointer on its centre.
    const HBM::LayoutBox reset = HBM::DefaultLayout().buttons[HBM::LAYOUT_RESET];
    // The script takes the pointer as a fraction of half the picture, with y turned round. A
    // button centred halfway to the right edge and halfway along positive y would give "0.5 -0.5",
    // printed with more digits.
    const std::string pointer = std::to_string(float(reset.x) / HBM::kLayoutHalfWidth) + " " +
                                std::to_string(-float(reset.y) / HBM::kLayoutHalfHeight);
    Start("0 0 connect remote\n"
          "0 0 pointer " + pointer + "\n"
          "4 0 buttons remote A\n");
    // Opens the menu without a home press, so the script needs only the pointer and the A button.
    // The menu's own loop reads on to frame 4, where A is pressed.
    HomeMenu::homeMenuModule.forceActivate = true;
    SwapRender();
    EXPECT_FALSE(HomeMenu::isHomeMenuActive);
    EXPECT_EQ(HBMGetLayout().title, "HOME Menu") << "no layout file: the default";
    EXPECT_NE(Reports().find("Select Btn:2\nReassigned:0\nReset.\n"), std::string::npos) << Reports();
    EXPECT_NE(Reports().find("Total Memory Used by HomeMenu:"), std::string::npos);
    // The choice only marks a shutdown as begun; ProcessShutdown, called by the frame loop,
    // carries it out.
    EXPECT_TRUE(TRC::IsShutdownInProgress());
    EXPECT_EQ(OSGetSystemEnd(), OS_END_NONE) << "the end waits for the frame loop";
    TRC::ProcessShutdown();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_RESTART);
    EXPECT_NE(Reports().find("OSRestart called!"), std::string::npos);

    // With a shutdown pending the menu does not open.
    HomeMenu::homeMenuModule.forceActivate = true;
    SwapRender();
    // The request is still standing, which shows that SwapRender turned back before taking it up.
    EXPECT_TRUE(HomeMenu::homeMenuModule.forceActivate);
}

TEST_F(HomeMenuTest, ReturnToTheConsoleMenuQuits)
{
    const HBM::LayoutBox menu = HBM::DefaultLayout().buttons[HBM::LAYOUT_MENU];
    Start("0 0 connect remote\n"
          "0 0 pointer " + std::to_string(float(menu.x) / HBM::kLayoutHalfWidth) + " " +
          std::to_string(-float(menu.y) / HBM::kLayoutHalfHeight) + "\n"
          "2 0 buttons remote A\n");
    HomeMenu::homeMenuModule.forceActivate = true;
    SwapRender();
    // Button 1 is the return to the console menu, where reset was 2 and closing with home reports
    // 0.
    EXPECT_NE(Reports().find("Select Btn:1\nReassigned:0\nReturn to WiiMenu.\n"), std::string::npos) << Reports();
    TRC::ProcessShutdown();
    EXPECT_EQ(OSGetSystemEnd(), OS_END_RETURN_TO_MENU);
}

// A disc-error screen that draws under the render lock, as the ROM font's does;
// the drive is good again after three frames of it.
class LockingErrorDisplay : public TRC::ErrorMessageDisplay
{
public:
    void Begin() override
    {
        // Raised before the lock is asked for, because the call blocks while a frame is being
        // drawn and the test has to see the thread waiting there.
        waitingForRenderLock = true;
        Graphics::RenderLoopEnterCS();
    }
    void Update(const char*, unsigned char) override
    {
        if (++updates == 3)
            drive->SetState(DVD_STATE_END);
    }
    // Gives back the lock taken in Begin, so the screen holds it over all its updates.
    void End() override { Graphics::RenderLoopExitCS(); }

    Disc::FakeDrive* drive = nullptr;
    std::atomic<bool> waitingForRenderLock{false};
    std::atomic<int> updates{0};
};

// Two locks are taken in opposite order here: the error screen has the disc-error lock and wants
// the render lock, while the frame has the render lock and opens the menu. If the menu waited for
// the screen without letting go of the render lock, neither thread could go on and the test would
// hang.
TEST_F(HomeMenuTest, TheMenuOpensWhileADiscErrorScreenWaitsForTheRenderLock)
{
    LockingErrorDisplay display;
    display.drive = &drive;
    TRC::SetErrorMessageDisplay(&display);
    TRC::SetDiscErrorScreen(TRC::ShowDiscErrorScreen);
    Start("0 0 connect remote\n"
          "2 0 buttons remote HOME\n");
    // A frame is being drawn while the file thread meets a disc error: its
    // screen holds the disc-error lock and waits for the render lock.
    Graphics::RenderLoopEnterCS();
    drive.SetState(DVD_STATE_NO_DISK);
    TRC::WiiDVDError shown = TRC::WiiDVD_Ready;
    std::thread fileThread([&] { shown = TRC::WaitForGoodDVDState(nullptr, true); });
    while (!display.waitingForRenderLock)
        std::this_thread::yield();
    // The flag goes up just before the lock call, so this gives the thread time to get into the
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    HomeMenu::homeMenuModule.forceActivate = true;
    // Called directly and not through the fixture's SwapRender, since this thread has held the
    // render lock from the start of the frame.
    HomeMenu::homeMenuModule.SwapRender(0); // the frame's end opens the menu
    Graphics::RenderLoopExitCS();
    fileThread.join();
    // Written by the file thread as a plain variable, so it is read only after the join.
    EXPECT_EQ(shown, TRC::WiiDVD_NoDisk);
    EXPECT_EQ(display.updates, 3) << "the screen ran before the menu";
    EXPECT_NE(Reports().find("Select Btn:0\n"), std::string::npos) << Reports();
    // The display is a local of this test and the fixture does not unregister it, so that is done
    // here.
    TRC::SetErrorMessageDisplay(nullptr);
    TRC::SetDiscErrorScreen(nullptr);
}

} // namespace
