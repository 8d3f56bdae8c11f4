// The disc-error screen's thread, its text display and the muted master volume.
#include "Engine/TRC/DiscErrorScreen.h"

#include "Engine/IO/ConsolePadDevice.h"
#include "Engine/System/Thread.h"
#include "Platform/Audio/MasterVolume.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"

#include <iconv.h>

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

// The text as UTF-8: Shift-JIS for Japanese, Latin-1 for every other language.
std::string ToUtf8(const char* text, unsigned char language)
{
    std::string out;
    if (language == SC_LANG_JAPANESE)
    {
        iconv_t convert = iconv_open("UTF-8", "SHIFT_JIS");
        if (convert != reinterpret_cast<iconv_t>(-1))
        {
            char buffer[kTextSize * 3];
            char* in = const_cast<char*>(text);
            size_t inLeft = std::strlen(text);
            char* to = buffer;
            size_t toLeft = sizeof buffer;
            const bool converted = iconv(convert, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1);
            iconv_close(convert);
            if (converted)
                return std::string(buffer, static_cast<size_t>(to - buffer));
        }
    }
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    {
        if (*c < 0x80)
            out += static_cast<char>(*c);
        else
        {
            out += static_cast<char>(0xC0 | (*c >> 6));
            out += static_cast<char>(0x80 | (*c & 0x3F));
        }
    }
    return out;
}

// The display until the renderer's: each new text once on standard error.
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

ReportDisplay s_reportDisplay;
std::atomic<ErrorMessageDisplay*> s_display{nullptr};

ErrorMessageDisplay& Display()
{
    ErrorMessageDisplay* display = s_display.load();
    return display ? *display : s_reportDisplay;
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
            display.Update(text, language);
            OSSleepMicroseconds(kFrameMicroseconds);
            error = GetDVDErrorState(file);
        } while (error != WiiDVD_Ready && !IsShutdownInProgress());
        display.End();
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
