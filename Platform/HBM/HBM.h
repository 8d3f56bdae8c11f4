// The console's home-button-menu library on the host: our own menu, drawn with
// the ROM font and plain shapes through the graphics library, driven by the
// remotes' pointers and buttons. It offers to close the menu (back to the
// game), to return to the console's menu (on the host: quit) and to reset.
//
// The caller (the engine's home-menu module) runs it in a loop of its own:
// HBMCalc with the remotes' state, HBMDraw into the frame it then shows, until
// HBMCalc reports a choice. The caller sets the projection: the menu's space
// (Platform/HBM/HBMLayout.h) with y up, x spread by the horizontal adjustment
// on a wide picture. Platform/HBM/README.md says how it looks and is driven.
#pragma once

#include "Platform/HBM/HBMLayout.h"
#include "Platform/Pad/Pad.h"

#include <cstdint>

// The button chosen, as HBMCalc and HBMGetSelectBtnNum report it.
enum HBMSelectBtnNum : int
{
    HBM_SELECT_NULL = -1,
    HBM_SELECT_HOMEBTN = 0, // closed: back to the game
    HBM_SELECT_BTN1 = 1,    // return to the console's menu
    HBM_SELECT_BTN2 = 2,    // reset
};

using HBMSoundCallback = int (*)(int event, int id);

// What the caller hands the library. The archives are the files read from
// "hbm/HomeButton2" (null when absent): the layout of the console language,
// the speaker sounds, the message table and the configuration.
struct HBMDataInfo
{
    void* layoutBuf = nullptr;
    uint32_t layoutSize = 0;
    void* spkSeBuf = nullptr;
    void* msgBuf = nullptr;
    void* configBuf = nullptr;
    uint32_t configBufSize = 0;
    void* mem = nullptr; // work memory of the library: the labels' textures
    uint32_t memSize = 0;
    HBMSoundCallback sound_callback = nullptr;
    int region = 1; // the console language the layout is for
    float adjustX = 1.0f; // horizontal adjustment: 1.3684211 on a wide picture
    float adjustY = 1.0f; // vertical adjustment: frame-buffer height / 456
};

// One remote as the library reads it: its newest sample (null: no usable
// remote), the pointer position (-1..1, y down) and what is plugged into it.
struct HBMKPadData
{
    const KPADSample* kpad = nullptr;
    float posX = 0.0f, posY = 0.0f;
    bool pointing = false; // the position is on the screen
    uint8_t use_devtype = WPAD_ATTACH_NONE;
};

struct HBMControllerData
{
    HBMKPadData wiiCon[WPAD_MAX_PORTS];
};

// Takes the data (the layout checked: a bad one is reported and the default
// used) and the work memory. HBMInit prepares the first frame: nothing chosen,
// the close button focused.
void HBMCreate(const HBMDataInfo* info);
void HBMInit();
// Spreads positions by the adjustments (on) or not.
void HBMSetAdjustFlag(bool on);
// One frame of input; the button chosen in it, HBM_SELECT_NULL while the menu
// stays. A pointer over a button and A (or the d-pad's focus and A) choose it;
// HOME or B close the menu. After HBMStartBlackOut the picture fades out and
// the menu closes when it is black.
HBMSelectBtnNum HBMCalc(const HBMControllerData* controllers);
// Draws the menu into the embedded frame buffer.
void HBMDraw();
HBMSelectBtnNum HBMGetSelectBtnNum();
bool HBMIsReassignedControllers();
void HBMStartBlackOut();
// Gives the data and the work memory back.
void HBMDelete();
// The layout in use (after HBMCreate).
const HBM::Layout& HBMGetLayout();

// The menu's sounds: on the host the menu is silent (the audio kit is not
// built); the calls keep the caller's order.
void HBMCreateSound(void* soundData, void* buffer, uint32_t size);
void HBMUpdateSound();
void HBMDeleteSound();
