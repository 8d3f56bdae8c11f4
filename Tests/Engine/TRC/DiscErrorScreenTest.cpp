/*
 * Checks what a player sees and hears when the disc cannot be read, from the message texts to the
 * picture on the screen. A fake drive is put into an error state, and WaitForGoodDVDState holds
 * its caller while a screen on another thread shows the message. The recording display sets the
 * drive good from within Update, which ends the wait; where it is not in use, the drive's own
 * limit or a shutdown has to. Display, language, television format and volume are shared by the
 * whole process, so the fixture sets them before each test and resets them after it.
 */
#include "Engine/TRC/DiscErrorScreen.h"

#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/RomFont.h"
#include "Engine/System/Game.h"
#include "Platform/GX/GXHost.h"
#include "Platform/Audio/MasterVolume.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "Tests/Engine/IO/DiscFixture.h"
#include "Tests/fixtures/HeadlessGL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(DiscErrorMessages, EachLanguageAndTelevisionFormatHasItsText)
{
    EXPECT_STREQ(TRC::WiiDVDNoDiskMessages[10], "Please insert the %s disc.") << "English on NTSC";
    EXPECT_STREQ(TRC::WiiDVDNoDiskMessages[1], "Please insert the %s Disc.") << "English elsewhere";

    System::Game game;
    game.gameName = "Test Title";
    // English, language 1, depends on the television format: NTSC writes "disc", PAL and EURGB60
    // write "Disc". Language 12 gets the English text too. The accented texts hold one byte per
    // letter, such as 0xE9, and are not UTF-8. Busy gives an empty string, and a value that is no
    // known error gives the BAD_MESSAGE text.
    struct Case
    {
        TRC::WiiDVDError error;
        unsigned char language;
        VITVFormat format;
        const char* text;
    } const cases[] = {
        {TRC::WiiDVD_NoDisk, 1, VI_NTSC, "Please insert the Test Title disc."},
        {TRC::WiiDVD_NoDisk, 1, VI_PAL, "Please insert the Test Title Disc."},
        {TRC::WiiDVD_WrongDisk, 1, VI_EURGB60, "Please insert the Test Title Disc."},
        {TRC::WiiDVD_NoDisk, 12, VI_NTSC, "Please insert the Test Title disc."},
        {TRC::WiiDVD_RetryError, 1, VI_NTSC,
         "The disc could not be read. Refer to the Wii Operations Manual for details."},
        {TRC::WiiDVD_RetryError, 1, VI_PAL,
         "The Disc could not be read. Please refer to the Wii Operations Manual for details."},
        {TRC::WiiDVD_WrongDisk, 2, VI_NTSC, "Bitte schiebe die Test Title-Disc ein."},
        {TRC::WiiDVD_NoDisk, 3, VI_PAL, "Veuillez ins\xE9rer le disque Test Title."},
        {TRC::WiiDVD_RetryError, 4, VI_PAL,
         "No se puede leer el disco.  Consulta el manual de instrucciones de la consola Wii para obtener "
         "m\xE1s informaci\xF3n."},
        {TRC::WiiDVD_NoDisk, 5, VI_PAL, "Inserisci il disco di Test Title."},
        {TRC::WiiDVD_NoDisk, 6, VI_PAL, "Voer de disk van Test Title in."},
        {TRC::WiiDVD_NoDisk, 7, VI_NTSC, "Error #101,\nPlease insert the correct Game Disc."},
        {TRC::WiiDVD_WrongDisk, 8, VI_NTSC, "Error #102,\nPlease insert the correct Game Disc."},
        {TRC::WiiDVD_RetryError, 9, VI_NTSC,
         "Error #103,\nThe Game Disc could not be read.  Please read the Wii Operations Manual for more information."},
        {TRC::WiiDVD_NoDisk, 0, VI_NTSC,
         "Test Title\x82\xCC\x83" "f\x83" "B\x83X\x83N\x82\xF0\x83Z\x83" "b\x83g\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3"
         "\x82\xA2\x81" "B"},
        {TRC::WiiDVD_Busy, 1, VI_NTSC, ""},
        {static_cast<TRC::WiiDVDError>(7), 1, VI_NTSC,
         "BAD_MESSAGE Unknown error.  You should never see this.  BAD_MESSAGE"},
    };
    for (const Case& c : cases)
    {
        // GetErrorMessage takes no format argument, so the format has to be set before the call.
        VIHostSetTvFormat(c.format);
        char text[256];
        TRC::GetErrorMessage(c.error, c.language, text, sizeof text);
        EXPECT_STREQ(text, c.text) << "error " << c.error << ", language " << int(c.language);
    }
    // Eight bytes hold seven characters and the terminator, so the text ends after "Please ".
    char small[8];
    TRC::GetErrorMessage(TRC::WiiDVD_NoDisk, 1, small, sizeof small);
    EXPECT_STREQ(small, "Please ") << "cut to the buffer";
    VIHostSetTvFormat(-1);
}

// Records what the screen shows and makes the drive good after a number of frames.
class RecordingDisplay : public TRC::ErrorMessageDisplay
{
public:
    void Begin() override { ++begins; }
    void Update(const char* text, unsigned char) override
    {
        std::lock_guard<std::mutex> guard(lock);
        texts.push_back(text);
        volumeSeen = AXGetMasterVolume();
        thread = std::this_thread::get_id();
        // Counts up to an exact match, so the drive is set good once, on update number
        // framesUntilGood. Without a drive the error stays.
        if (++updates == framesUntilGood && drive)
            drive->SetState(DVD_STATE_END);
    }
    void End() override { ++ends; }

    Disc::FakeDrive* drive = nullptr;
    int framesUntilGood = 3;
    // Atomic because the shutdown test polls it while the screen's thread is running.
    std::atomic<int> begins{0};
    std::atomic<int> ends{0};
    int updates = 0;
    // Starts at a value other than 0, so that a 0 found later was read by Update.
    uint16_t volumeSeen = 0xFFFF;
    std::thread::id thread;
    std::mutex lock;
    std::vector<std::string> texts;
};

class DiscErrorScreenTest : public Fixtures::FakeDiscTest
{
protected:
    void SetUp() override
    {
        FakeDiscTest::SetUp();
        display.drive = &drive;
        TRC::SetErrorMessageDisplay(&display);
        TRC::SetDiscErrorScreen(TRC::ShowDiscErrorScreen);
        SCHostSetLanguage(SC_LANG_ENGLISH);
        VIHostSetTvFormat(VI_NTSC);
        game.gameName = "Test Title";
        // A value the tests can recognise: it drops to 0 while the screen shows and returns
        // through RestorePreviousMasterVolume.
        AXSetMasterVolume(0x6000);
        TRC::masterVolume = 0;
    }
    void TearDown() override
    {
        // The display is a member of this fixture, so the engine must let go of it before it is
        // destroyed.
        TRC::SetDiscErrorScreen(nullptr);
        TRC::SetErrorMessageDisplay(nullptr);
        SCHostSetLanguage(-1);
        VIHostSetTvFormat(-1);
        // A volume still saved from the mute is used up first; the full volume set next then
        // stands.
        TRC::RestorePreviousMasterVolume();
        AXSetMasterVolume(AX_MAX_VOLUME);
        TRC::ClearShutdown();
        FakeDiscTest::TearDown();
    }

    System::Game game;
    RecordingDisplay display;
};

TEST_F(DiscErrorScreenTest, TheScreenShowsTheMessageMutedUntilTheDiscIsBack)
{
    drive.SetState(DVD_STATE_NO_DISK);
    // The call returns the error it met, not the state the drive has reached by then. Updates one
    // and two leave the drive empty and the third sets it good, which makes three texts.
    EXPECT_EQ(TRC::WaitForGoodDVDState(nullptr, true), TRC::WiiDVD_NoDisk);
    EXPECT_EQ(display.begins, 1);
    EXPECT_EQ(display.ends, 1);
    ASSERT_EQ(display.texts.size(), 3u);
    EXPECT_EQ(display.texts[0], "Please insert the Test Title disc.");
    EXPECT_NE(display.thread, std::this_thread::get_id()) << "shown by a thread of its own";
    EXPECT_EQ(display.volumeSeen, 0) << "muted while shown";
    EXPECT_EQ(AXGetMasterVolume(), 0) << "and after, until restored";
    EXPECT_TRUE(TRC::RestorePreviousMasterVolume());
    EXPECT_EQ(AXGetMasterVolume(), 0x6000);
    EXPECT_FALSE(TRC::RestorePreviousMasterVolume()) << "nothing saved any more";
}

TEST_F(DiscErrorScreenTest, TwoThreadsMeetingTheErrorAtOnceShowOneScreen)
{
    display.framesUntilGood = 20; // long enough for the second thread to wait its turn
    drive.SetState(DVD_STATE_WRONG_DISK);
    std::atomic<int> waiting{0};
    TRC::WiiDVDError results[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
    {
        threads.emplace_back([&, i] {
            ++waiting;
            // Neither thread goes on before both have arrived, so the two calls meet the same
            // error.
            while (waiting < 2)
                std::this_thread::yield();
            results[i] = TRC::WaitForGoodDVDState(nullptr, true);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(display.begins, 1);
    EXPECT_EQ(display.texts.front(), "Please insert the Test Title disc.");
    // Holds whichever thread wins: WrongDisk with Ready compares true to true, Ready with
    // WrongDisk false to false. Two WrongDisk results, or two Ready, make the sides differ and
    // fail.
    EXPECT_EQ(results[0] == TRC::WiiDVD_WrongDisk, results[1] == TRC::WiiDVD_Ready)
        << "one thread showed the error, the other found it gone: " << results[0] << " " << results[1];
}

TEST_F(DiscErrorScreenTest, AShutdownEndsTheScreen)
{
    display.drive = nullptr; // the disc never comes back
    drive.SetState(DVD_STATE_RETRY);
    std::thread power([this] {
        // The power button is pressed only once the screen is up; pressed earlier, it would not
        // test the end of a running screen.
        while (display.begins == 0)
            std::this_thread::yield();
        TRC::PowerCallback();
    });
    EXPECT_EQ(TRC::WaitForGoodDVDState(nullptr, true), TRC::WiiDVD_RetryError);
    power.join();
    EXPECT_EQ(display.ends, 1);
}

TEST_F(DiscErrorScreenTest, TheFrameLoopsForcedCheckShowsADelayedError)
{
    drive.AddFile("boot.ini", std::vector<unsigned char>(64, 'x'));
    EXPECT_EQ(TRC::DoForcedDVDCheck(), TRC::WiiDVD_Ready) << "nothing asked";
    drive.SetState(DVD_STATE_RETRY);
    // The flag asks for one check: the call clears it, so a later frame does not check again
    // unless asked.
    TRC::doForcedDVDCheck = true;
    EXPECT_EQ(TRC::DoForcedDVDCheck(), TRC::WiiDVD_RetryError);
    EXPECT_FALSE(TRC::doForcedDVDCheck);
    EXPECT_EQ(display.begins, 1);
    EXPECT_EQ(display.texts.front(), "The disc could not be read. Refer to the Wii Operations Manual for details.");
}

TEST_F(DiscErrorScreenTest, WithoutADisplayTheTextGoesToStandardErrorInUTF8)
{
    TRC::SetErrorMessageDisplay(nullptr);
    SCHostSetLanguage(SC_LANG_FRENCH);
    // With no recording display to set the drive good, the second argument limits how long the
    // error lasts.
    drive.SetState(DVD_STATE_NO_DISK, 4);
    EXPECT_EQ(TRC::WaitForGoodDVDState(nullptr, true), TRC::WiiDVD_NoDisk);
    // The message table's single byte 0xE9 has become the UTF-8 pair C3 A9.
    EXPECT_NE(Reports().find("Disc error: Veuillez ins\xC3\xA9rer le disque Test Title.\n"), std::string::npos)
        << Reports();
    EXPECT_NE(Reports().find("the disc can be read again"), std::string::npos);

    SCHostSetLanguage(SC_LANG_JAPANESE);
    // The same conversion for a text of double-byte characters, which come out as three bytes
    // each.
    drive.SetState(DVD_STATE_NO_DISK, 4);
    TRC::WaitForGoodDVDState(nullptr, true);
    EXPECT_NE(Reports().find("Test Title\xE3\x81\xAE\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF"), std::string::npos)
        << Reports();
}

// The screen drawn headless on GL over the renderer's display, as qx shows it.
class DiscErrorPicture : public TestGL::HeadlessGL<DiscErrorScreenTest>
{
protected:
    void SetUp() override
    {
        HeadlessGL::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        TRC::SetErrorMessageDisplay(nullptr); // the ROM font's screen
        // The renderer's display is up and has shown its frames.
        const size_t size = Graphics::DisplayFrameBufferSize(*Graphics::Display::GetRenderModeObj());
        buffers[0].assign(size, 0);
        buffers[1].assign(size, 0);
        Graphics::WiiFrameBuffer1 = buffers[0].data();
        Graphics::WiiFrameBuffer2 = buffers[1].data();
        // The second buffer is the one to draw into, as if the first were on show.
        Graphics::WiiCurrentBuffer = Graphics::WiiFrameBuffer2;
        Graphics::WiiFirstFrame = false;
    }
    void TearDown() override
    {
        // These globals point into the fixture's vectors, so they are cleared before the vectors
        // are freed.
        Graphics::WiiFrameBuffer1 = Graphics::WiiFrameBuffer2 = Graphics::WiiCurrentBuffer = nullptr;
        Graphics::WiiFirstFrame = true;
        HeadlessGL::TearDown();
    }

    std::vector<uint8_t> buffers[2];
};

TEST_F(DiscErrorPicture, TheTestDrivesDiscErrorLeavesItsTextOnTheScreen)
{
    drive.SetState(DVD_STATE_NO_DISK, 8);
    EXPECT_EQ(TRC::WaitForGoodDVDState(nullptr, true), TRC::WiiDVD_NoDisk);
    EXPECT_NE(Reports().find("Disc error: Please insert the Test Title disc.\n"), std::string::npos)
        << "standard error keeps its report: " << Reports();

    // The wait is over by now, so this is the last picture the error screen left behind.
    GX::Picture screen;
    ASSERT_TRUE(GX::HostCurrentPicture(screen)) << "a picture is on the screen";
    EXPECT_FALSE(VIIsBlack());
    int lit = 0, outside = 0;
    // The message is expected from x = 25 to the width the font gives it, on the 24 lines from y =
    // 100 to 123. A pixel is lit when its first channel is above 128, and a lit pixel beyond that
    // box counts as outside.
    const int right = 25 + RomFont::GetWidth("Please insert the Test Title disc.");
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (screen.pixels[(size_t(y) * screen.width + x) * 4] > 128)
                ++(y >= 100 && y < 124 && x >= 25 && x < right ? lit : outside);
    EXPECT_GT(lit, 300) << "the message on the box's first line";
    EXPECT_EQ(outside, 0) << "on black";
    // The buffers must have changed roles correctly: with buffer 1 on show the renderer's current
    // one is buffer 2, and the other way round. Drawing into the shown buffer would be visible.
    EXPECT_EQ(Graphics::WiiCurrentBuffer, VIGetCurrentFrameBuffer() == Graphics::WiiFrameBuffer1
                                              ? Graphics::WiiFrameBuffer2
                                              : Graphics::WiiFrameBuffer1)
        << "the renderer draws on into the buffer not on show";
}

} // namespace
