// The user-interface manager: the current scene's widgets in drawing order,
// updated once a frame while any of them is doing something and drawn at the
// end of the game frame, and the switches the rest of the game steers the
// interface with (which pads drive it, how long a pad's pointer stays
// disabled, the letterbox, the high-dynamic-range mode). Free functions over
// module statics, called by the scene's steps and the game loop.
#pragma once

#include <cstdint>

class zUI;
struct zScene;

// A scene holds at most this many widgets; more are left out (said once).
constexpr int kUIMaxElements = 512;

// 1 when a widget was updated in the last manager update or was shown since.
extern uint8_t uiAnyActive;
// Cleared at the start of every update and by widgets reading pads.
extern uint8_t zSystemUIShowingChanged;

// Collects the current scene's widgets type by type, sorts them, sets them up
// and resets them.
void zUIMgrInit(zScene* scene);
void zUIMgrReset();
void zUIMgrUpdate(float dt);
void zUIMgrRender();
void zUIMgrExit(zScene* scene);

// The list itself (the scene's collection, and tests): emptied; one widget
// appended (false, said once per list, when it is full); sorted, set up and reset.
void zUIMgrClearList();
bool zUIMgrAppend(zUI* widget);
void zUIMgrSetupList();
int zUIMgrCount();
zUI* zUIMgrAt(int i);

// Sorts any widget list with the manager's order: by z ascending, then by sort
// key descending; null entries first.
void zUIMgrSortList(zUI** list, int count);

void zUIMgrEnableHDR(bool on);
void zUIMgrEnablePause(bool on);
void zUIMgrSetScreenLetterBox(bool on);
bool zUIMgrGetScreenLetterBox();
void zUIMgrSetActivePadMask(uint32_t mask);
uint32_t zUIMgrGetActivePadMask();
// The port's pointer counts as disabled for the next 2 seconds of updates.
void zUIMgrResetDisabledPointerTimer(int port);
// Any port of `mask` (bits 0 to 3) has its pointer disabled.
bool zUIMgrIsPointerDisabled(int mask);
// Bit p: port p's pointer is disabled.
uint32_t zUIMgrGetPointerDisabled();
float zUIGetTimer();
