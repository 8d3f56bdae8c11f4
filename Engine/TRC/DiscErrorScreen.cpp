// The disc-error screen's thread, its text display and the muted master volume.
#include "Engine/TRC/DiscErrorScreen.h"

#include "Engine/Graphics/RomFont.h"
#include "Engine/IO/ConsolePadDevice.h"
#include "Engine/System/Thread.h"
#include "Platform/Audio/MasterVolume.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/OS.h"
#include "Platform/OS/OSFont.h"
#include "Platform/SC/SC.h"

#include <cstring>
#include <string>

namespace TRC {

std::atomic<uint16_t> masterVolume{0};
SoundControlCallback pauseSoundCB = nullptr;
SoundControlCallback unpauseSoundCB = nullptr;

namespace {

// Stack sizes of the error thread, bytes: its OS stack and its stack allocator.
constexpr int kThreadStackSize = 0x20000;
constexpr int kTextSize = 2048;
// Between two looks at the drive: one video frame, as the display's retrace wait.
constexpr uint32_t kFrameMicroseconds = 16667;

// The text as UTF-8, from the console font's encoding for the language:
// Shift-JIS for Japanese, Windows-1252 (Latin-1's superset) for the rest.
std::string ToUtf8(const char* text, unsigned char language)
{
    const uint16_t encode = language == SC_LANG_JAPANESE ? OS_FONT_ENCODE_SJIS : OS_FONT_ENCODE_ANSI;
    std::string out;
    uint32_t c = 0;
    for (text = OSDecodeFontChar(text, encode, &c); c; text = OSDecodeFontChar(text, encode, &c))
    {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            if (c >= 0x10000)
            {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            }
            else
                out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The report on standard error, beside every display: each new text once.
class ReportDisplay : public ErrorMessageDisplay
{
public:
    void Begin() override { shown_.clear(); }
    void Update(const char* text, unsigned char language) override
    {
        if (shown_ == text)
            return;
        shown_ = text;
        if (*text)
            OSReport("Disc error: %s\n", ToUtf8(text, language).c_str());
    }
    void End() override
    {
        if (!shown_.empty())
            OSReport("Disc error: the disc can be read again\n");
    }

private:
    std::string shown_;
};

// The console's screen: the text in the ROM font on black.
class RomFontDisplay : public ErrorMessageDisplay
{
public:
    void Begin() override { RomFont::BeginErrorMessage(); }
    void Update(const char* text, unsigned char) override { RomFont::UpdateErrorMessage(text); }
    void End() override { RomFont::EndErrorMessage(); }
};

ReportDisplay s_reportDisplay;
RomFontDisplay s_romFontDisplay;
std::atomic<ErrorMessageDisplay*> s_display{nullptr};

ErrorMessageDisplay& Display()
{
    ErrorMessageDisplay* display = s_display.load();
    return display ? *display : s_romFontDisplay;
}

class WiiDVDErrorRunnable : public System::Thread::Runnable
{
public:
    void Run() override
    {
        while (SCCheckStatus() == SC_STATUS_BUSY)
            OSSleepMicroseconds(1000);
        const unsigned char language = SCGetLanguage();
        ErrorMessageDisplay& display = Display();
        s_reportDisplay.Begin();
        display.Begin();
        char text[kTextSize] = {};
        do
        {
            if (masterVolume.load() == 0)
            {
                masterVolume.store(AXGetMasterVolume());
                AXSetMasterVolume(0);
            }
            IO::ConsolePadDevice::StopAllRumble();
            if (error != WiiDVD_Busy)
                GetErrorMessage(error, language, text, sizeof text);
            s_reportDisplay.Update(text, language);
            display.Update(text, language);
            OSSleepMicroseconds(kFrameMicroseconds);
            error = GetDVDErrorState(file);
        } while (error != WiiDVD_Ready && !IsShutdownInProgress());
        display.End();
        s_reportDisplay.End();
        // The sound stays muted until someone restores the master volume.
    }

    DVDFileInfo* file = nullptr;
    WiiDVDError error = WiiDVD_Ready;
};

System::Thread s_wiiDVDErrorThread;
WiiDVDErrorRunnable s_wiiDVDErrorRunner;

} // namespace

void SetErrorMessageDisplay(ErrorMessageDisplay* display)
{
    s_display.store(display);
}

void ShowDiscErrorScreen(DVDFileInfo* file, WiiDVDError error)
{
    // Callers hold wiiDVDErrorCriticalSection: one screen at a time.
    s_wiiDVDErrorRunner.file = file;
    s_wiiDVDErrorRunner.error = error;
    // The screen's thread draws: a GL context this thread has from a draw
    // outside the render lock goes to it.
    GX::HostYieldContext();
    if (!s_wiiDVDErrorThread.Create("WiiDVDError", kThreadStackSize, kThreadStackSize, 0, 0, System::TP_HIGHEST))
    {
        // Without a thread of its own the screen runs on the waiting thread.
        s_wiiDVDErrorRunner.Run();
        return;
    }
    s_wiiDVDErrorThread.Start(&s_wiiDVDErrorRunner);
    s_wiiDVDErrorThread.WaitForStop();
    s_wiiDVDErrorThread.Destroy();
}

bool RestorePreviousMasterVolume()
{
    const uint16_t saved = masterVolume.exchange(0);
    if (saved == 0)
        return false;
    AXSetMasterVolume(saved);
    return true;
}

void SetSoundControlCallbacks(SoundControlCallback pause, SoundControlCallback unpause)
{
    pauseSoundCB = pause;
    unpauseSoundCB = unpause;
}

} // namespace TRC
