// What the Flash host and its users share: the game's notifications to movies,
// the player's state, the listener of that state, and the listener of one
// movie (the older engine's Flash widget), which a movie is addressed by.
#pragma once

#include "Engine/Graphics/Viewport.h"
#include "Platform/SWF/GFx.h"

namespace Scaleform {

// The engine-to-movie calls a view's queue holds; the Flash module's update
// turns each into script calls (Engine/Scaleform/ScaleformModule.cpp).
enum eSFEventType
{
    eSFEvent_SetTargetLoc = 0,
    eSFEvent_SetViewportNum = 1,
    eSFEvent_SetUserLoggedIn = 2,
    eSFEvent_SetStorageDeviceSelected = 3,
    eSFEvent_SetSaveFileExists = 4,
    eSFEvent_SetPlayerInControl = 5,
    eSFEvent_SendSavedValues = 6,
    eSFEvent_SavingStarted = 7,
    eSFEvent_SavingFinished = 8,
    eSFEvent_TextboxOn = 9,
    eSFEvent_TextboxOff = 10,
    eSFEvent_TextboxRetract = 11,
    eSFEvent_TextboxExpand = 12,
    eSFEvent_TextboxSetString = 13,
    eSFEvent_TextboxSetType = 14,
    eSFEvent_TextboxSetCounter = 15,
    eSFEvent_TextboxSetTotalCounter = 16,
    eSFEvent_TextboxSetMinutes = 17,
    eSFEvent_TextboxSetSeconds = 18,
    eSFEvent_TextboxSetAnimationType = 19,
    eSFEvent_InvokeASFunc = 20,
    eSFEvent_SetASVar = 21,
    eSFEvent_SetASArray = 22,
    eSFEvent_SetMultiplayerIRMouse = 23,
    eSFEvent_Initialize = 24,
    eSFEvent_SaveLoad_Wii_NAND02 = 25,
    eSFEvent_SaveLoad_Wii_NAND03 = 26,
    eSFEvent_SaveLoad_Wii_NAND05 = 27,
    eSFEvent_SaveLoad_Wii_NAND06 = 28,
    eSFEvent_SaveLoad_Wii_NAND07 = 29,
    eSFEvent_SaveLoad_Wii_NAND08 = 30,
    eSFEvent_SaveLoad_Wii_NAND11 = 31,
    eSFEvent_Nunchuk_Disconnected = 32,
    eSFEvent_Nunchuk_Connected = 33,
    eSFEvent_MovieFinished = 34,
    eSFEvent_MovieCancelled = 35,
    eSFEvent_MotionPlusDisconnected = 36,
    eSFEvent_CheckSaveSuccessful = 37,
    eSFEvent_CheckSaveFailed = 38,
};

enum eSFPlayerState
{
    eState_Stopped = 0,
    eState_Started = 1,
    eState_Unloading = 2,
};

// Told of every change of the player's state.
class ScaleformListener
{
public:
    virtual ~ScaleformListener() = default;
    virtual void sfPlayerStateChanged(eSFPlayerState state) = 0;
};

} // namespace Scaleform

namespace World {

// The listener of one movie view: it receives the movie's commands and
// queries, gives the view its rectangle and display layer, and hears when the
// movie stops. A listener has at most one view.
class ScaleformOGAsset
{
public:
    virtual ~ScaleformOGAsset() = default;
    // A command the movie raised (its name and argument text).
    virtual void sendEvent(void* movie, const char* command, const char* args) = 0;
    // A query the movie raised; the answer goes into `result`.
    virtual void externalInterface(GFxValue* result, void* movie, const char* name, const GFxValue* args,
                                   unsigned argCount) = 0;
    // The rectangle of the listener's viewport, pixels.
    virtual Graphics::Rect2D refreshViewport() = 0;
    // The view is being stopped.
    virtual void stopMovie() = 0;
    // The view has been finished.
    virtual void movieStopped() = 0;
    // Views of larger layers are drawn first (under the others).
    virtual int getDisplayLayer() = 0;
};

} // namespace World
