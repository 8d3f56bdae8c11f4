// The disc-error screen: while the disc cannot be read, a "WiiDVDError" thread
// shows the console's message for the problem in the console's language, mutes
// the sound and stops the motors, until the drive is good again; the thread that
// met the error waits for it. Also the master volume it mutes and the sound
// callbacks the home-button menu uses.
#pragma once

#include "Engine/TRC/DiscError.h"

#include <atomic>
#include <cstdint>

namespace TRC {

// Languages of the message tables: the console's ten, and English for NTSC
// consoles (10).
constexpr int kMessageLanguages = 11;
// Texts stored in the console font's encoding: Shift-JIS for Japanese, Latin-1
// for the rest; "%s" stands for the game's name.
extern const char* const WiiDVDNoDiskMessages[kMessageLanguages];
extern const char* const WiiDVDWrongDiskMessages[kMessageLanguages];
extern const char* const WiiDVDRetryErrorMessages[kMessageLanguages];

// The message of an error in a console language (above 9: English) into buf, at
// most size bytes with its end; English on an NTSC console takes entry 10. Busy
// gives an empty text.
void GetErrorMessage(WiiDVDError error, unsigned char language, char* buf, int size);

// Where the screen's text is shown: the ROM font's error display unless another
// is installed. Beside it the text is reported on standard error, converted to
// UTF-8, each time it changes.
class ErrorMessageDisplay
{
public:
    virtual ~ErrorMessageDisplay() = default;
    virtual void Begin() = 0;
    // The text to show now, in the encoding of `language`'s font.
    virtual void Update(const char* text, unsigned char language) = 0;
    virtual void End() = 0;
};
// Installs the display (null: the ROM font's).
void SetErrorMessageDisplay(ErrorMessageDisplay* display);

// Shows the screen for `error` on its own thread and waits until the drive is
// good or a shutdown begins. The console-requirement module installs it as the
// disc layer's error screen.
void ShowDiscErrorScreen(DVDFileInfo* file, WiiDVDError error);

// The master volume the screen saved when it muted the sound (0: none saved).
extern std::atomic<uint16_t> masterVolume;
// Puts a saved master volume back and forgets it; false when none was saved.
bool RestorePreviousMasterVolume();

using SoundControlCallback = void (*)();
extern SoundControlCallback pauseSoundCB;
extern SoundControlCallback unpauseSoundCB;
// The sound module's pause and resume, for the home-button menu.
void SetSoundControlCallbacks(SoundControlCallback pause, SoundControlCallback unpause);

} // namespace TRC
