// The pointer's on-screen markers of a player that aims with the remote: the
// marker images, the screen ranges the aim moves in and the aim's lock. The
// aiming itself is the pointer players' shake helpers'.
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Game/Players/zPlayerInput.h"

#include <cstdint>

class xBase;
class xEnt;
class hkpWorld;
class zUIImage;

class zTarget
{
public:
    // Keeps the input and the widgets (any of which may be missing), markers on,
    // no automatic return, and the markers shown in `viewport`.
    zTarget(int viewport, zPlayerInput* input, zUIImage* green, zUIImage* red, zUIImage* irWarning,
            zUIImage* irError, zUIImage* health, zUIImage* viewImage);

    // The five markers (not the view) show in viewport i (mask 16 << i for 0-3)
    // or on the whole screen (mask 2) for any other value.
    void SetViewport(int i);
    // Markers at the centre and hidden, the ranges for the display's shape, the
    // lock cleared; only `markersEnabled` stays set.
    void Reset();
    // Sends the hide event to each marker there is.
    void DisableMarkers();
    void ToggleMarkers(bool on);
    void SetHitDetected(bool b) { hitDetected = b; }
    void SetMarkersXY(float x, float y);

    // The five markers, green first.
    static constexpr int kMarkers = 5;
    zUIImage* Marker(int i) const;

    xVec3 targetPosLocked{};
    xVec3 targetDirLocked{};
    float toHitDistLocked = 0.0f;
    zPlayerInput* pad = nullptr;
    zUIImage* marker = nullptr; // the marker in use
    zUIImage* markerGreen = nullptr;
    zUIImage* markerRed = nullptr;
    zUIImage* markerIRWarning = nullptr;
    zUIImage* markerIRError = nullptr;
    zUIImage* markerHealth = nullptr;
    zUIImage* view = nullptr;
    int viewportIndex = 0;
    hkpWorld* havokWorld = nullptr; // the world of the aim rays
    // Screen units (360 from the centre to the top edge).
    float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f, xCenter = 0.0f, yCenter = 0.0f;
    float xMinLocked = 0.0f, xMaxLocked = 0.0f, yMinLocked = 0.0f, yMaxLocked = 0.0f;
    float cMarkerX = 0.0f, cMarkerY = 0.0f; // the green marker's position
    float elapsed = 0.0f;                   // the game time of the last Reset, seconds
    xMat4x3 targetSourceMatrix{};
    xMat4x3 cameraMatrix{};
    xBase* owner = nullptr;
    void* outputOwner = nullptr;
    xEnt* pHitEnt = nullptr;
    xBase* pHitBase = nullptr;
    bool overThresholdX = false;
    bool overThresholdY = false;
    bool markersEnabled = false;
    bool autoReturning = false;
    bool aimAtCameraCenter = false;
    bool aimWithPlayerFacing = false;
    bool enableAutoReturn = false;
    bool hitDetected = false;
    bool secondPlayer = false;
    zPlayerInputNS::IRStatus targetStatus = zPlayerInputNS::IR_VALID;
};
