// The animation viewer's orbit camera: it circles a target at a distance,
// turned and zoomed by the debug pad's analog axes, and looks at the target.
#pragma once

#include "Core/x/xVec3.h"
#include "Game/Cameras/xCam.h"

// The debug pad as the viewer reads it: axes -1 to 1 and the action button.
struct zAnimViewerPad
{
    float pitchAxis = 0.0f; // up raises the camera
    float yawAxis = 0.0f;   // right turns it
    float zoomAxis = 0.0f;  // up brings it closer
    bool action = false;    // advances a held step
};

// Reads the debug pad; the pad layer installs one (null: the stand-in, which
// reports nothing pressed or moved).
using zAnimViewerPadReader = zAnimViewerPad (*)();
void zAnimViewerSetPadReader(zAnimViewerPadReader reader);
zAnimViewerPad zAnimViewerReadPad();
bool zAnimViewerPadStandIn();

class zAnimViewerCamera final : public xCam
{
public:
    static constexpr float kMinDistance = 1.0f;
    static constexpr float kMaxDistance = 30.0f;

    // Aims at `target` from `distance` at `pitch` and `yaw` (radians).
    void Aim(const xVec3& target, float distance, float pitch, float yaw);
    // Reads the debug pad, then orbits by its axes.
    void update(xScene& scene, float dt) override;
    // Pitch changes by the pitch axis x dt (within +-pi/2), yaw by -2 x the yaw
    // axis x dt (wrapped into [0, 2 pi)), the distance by -5 x the zoom axis x
    // dt (within [1, 30]); then the matrix is rebuilt.
    void Orbit(const zAnimViewerPad& pad, float dt);

    float yaw = 0.0f;
    float pitch = 0.0f;
    float distance = 9.0f;
    xVec3 target{};

private:
    // On the sphere of `distance` around the target, at `pitch` and at yaw - pi,
    // looking at the target.
    void Place();
};
