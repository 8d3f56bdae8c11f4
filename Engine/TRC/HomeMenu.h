// The home-button menu: once a frame, after the frame is drawn, a press of a
// remote's home button opens the console's menu (Platform/HBM) when the game
// allows it, or shows the game's not-available icon. The open menu runs a loop
// of its own on the main thread: it takes the render lock, the display, the
// pads and two blocks of memory until the player closes it, then hands back to
// the game, or asks for a reset or the return to the console's menu.
#pragma once

#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/Module.h"
#include "Platform/GX/GX.h"
#include "Platform/HBM/HBM.h"

namespace HomeMenu {

class HomeMenuModule : public System::Module
{
public:
    HomeMenuModule();

    void SwapRender(int stage) override;

    // A remote's home button went down in this poll, on any pad of ports 0..3.
    static bool HomeButtonPressed();
    // The game's icon that says the menu cannot open now: shown and cleared.
    void SetDisabledIconCB(void (*show)(), void (*clear)());

    bool isAllowed = true;             // the menu may open
    bool forceActivate = false;        // open at the next check, as if home were pressed
    bool shouldPreserveMemory = false; // park the borrowed memory in flash meanwhile
};

extern HomeMenuModule homeMenuModule;

extern bool isHomeMenuActive;
using IconCallback = void (*)();
extern IconCallback hbmDisabledCB;
extern IconCallback hbmClearIconCB;
extern HBMDataInfo hbmInfo;
extern HBMControllerData conData;
// The menu's files (1 MB) and the library's work and sound memory (625,408 bytes).
extern Memory::StackAllocator homeMenuDataAllocator;
extern Memory::StackAllocator homeMenuBufferAllocator;
extern GXCullMode oldCullMode;

// The layout file of a console language under "hbm/HomeButton2", and the
// language the menu is then in (8 and above 9: English).
const char* LayoutArchive(int language, int* region);

// One check of the button; with the menu open, its loop until it closes.
void UpdateHomeMenu();
void CreateHomeMenu();
void InitHomeMenuMemory();
void CleanUpHomeMenuMemory();
void InitHomeButtonInfo(HBMDataInfo* info);
void InitGX();
void InitSound();
// Reads the remotes for the menu, stepping the host's controller library.
void PollPad();
void DisplayHomeMenu();
void ExitHomeMenu();
// The whole file at `path` in the menu's file memory (32-aligned, rounded to
// 32 bytes), its length in *size when given; null during a shutdown, for a file
// that does not open or read, or one that does not fit.
void* ReadDvdFile(const char* path, unsigned long* size);
int SoundCallback(int event, int id);

} // namespace HomeMenu
