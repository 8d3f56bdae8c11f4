// The pointer's markers: viewport masks, the screen ranges and hiding.
#include "Game/Players/zTarget.h"

#include "Core/x/xGameServices.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zMain.h"
#include "Game/UI/zUIImage.h"

// Keeps a set of marker images together in one viewport, at one position and hidden as a group.
// The loops reach the images through Marker, so a missing widget is simply passed over. The images
// are stored before SetViewport runs here because it puts the viewport mask on them.
zTarget::zTarget(int viewport, zPlayerInput* input, zUIImage* green, zUIImage* red, zUIImage* irWarning,
                 zUIImage* irError, zUIImage* health, zUIImage* viewImage)
    : pad(input), markerGreen(green), markerRed(red), markerIRWarning(irWarning), markerIRError(irError),
      markerHealth(health), view(viewImage)
{
    markersEnabled = true;
    enableAutoReturn = false;
    SetViewport(viewport);
}

zUIImage* zTarget::Marker(int i) const
{
    zUIImage* const markers[kMarkers] = {markerGreen, markerRed, markerIRWarning, markerIRError, markerHealth};
    // An index outside 0 to 4 gives null just as a missing widget does, so callers need one test.
    return i >= 0 && i < kMarkers ? markers[i] : nullptr;
}

void zTarget::SetViewport(int i)
{
    viewportIndex = i;
    // Viewport 0 gives 16 and viewport 3 gives 128; -1 or 4 gives 2.
    const uint32_t mask = i >= 0 && i <= 3 ? 16u << i : 2u;
    for (int m = 0; m < kMarkers; ++m)
        if (zUIImage* image = Marker(m))
            image->SetViewportMask(mask);
}

void zTarget::Reset()
{
    marker = nullptr;
    SetMarkersXY(0.0f, 0.0f);
    cMarkerX = cMarkerY = 0.0f;
    // Read back from the image itself; without a green marker the zeros above stand.
    if (markerGreen)
        markerGreen->GetPosition(cMarkerX, cMarkerY);
    // A 4:3 display spans 480 units either side of the centre, a wide one 640.
    xMax = Graphics::HackGetMonitorAspectRatio() < 1.5f ? 480.0f : 640.0f;
    xMin = -xMax;
    yMin = -360.0f;
    yMax = 360.0f;
    xMinLocked = yMinLocked = -80.0f;
    xMaxLocked = yMaxLocked = 80.0f;
    xCenter = yCenter = 0.0f;
    overThresholdX = overThresholdY = autoReturning = aimAtCameraCenter = false;
    aimWithPlayerFacing = enableAutoReturn = hitDetected = false;
    markersEnabled = true;
    secondPlayer = false;
    elapsed = sGameTime;
    DisableMarkers();
}

void zTarget::DisableMarkers()
{
    for (int m = 0; m < kMarkers; ++m)
        if (zUIImage* image = Marker(m))
            zEntEvent(nullptr, image, zUIImage::kEventHide, nullptr);
}

void zTarget::ToggleMarkers(bool on)
{
    // Switching on only sets the flag: images hidden earlier are not shown by this call.
    markersEnabled = on;
    if (!on)
        DisableMarkers();
}

void zTarget::SetMarkersXY(float x, float y)
{
    for (int m = 0; m < kMarkers; ++m)
        if (zUIImage* image = Marker(m))
            image->SetPosition(x, y);
}
