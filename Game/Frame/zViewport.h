// The split-screen viewports of the older engine: up to four parts of the
// screen, each with a 3D and a user-interface render viewport, the camera
// manager of that part and the player's camera-inversion options, and the
// full-screen user-interface viewport over them. Players play in the viewport
// of their viewport index.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xVec3.h"
#include "Engine/Graphics/Viewport.h"
#include "Game/Cameras/zCam.h"

namespace Graphics {
class RenderSceneCollider;
class ScreenView;
} // namespace Graphics

enum eSplitScreenOrientation
{
    HORIZONTAL = 0, // parts one above the other
    VERTICAL = 1,   // parts side by side
};

class zViewport
{
public:
    Graphics::Viewport viewport3D{Graphics::Viewport::VIEWPORT_3D};
    Graphics::Viewport viewportUI{Graphics::Viewport::VIEWPORT_UI};
    zCam zcam;
    bool isActive = false; // drawn and updated
    bool invertCameraControlVertical = false;
    bool invertCameraControlHorizontal = false;
};

namespace zViewportNS {

constexpr int kViewportCount = 4;

extern zViewport viewports[kViewportCount];
extern Graphics::Viewport ViewportFullUI;
extern int splitscreenCount; // viewports in use
extern eSplitScreenOrientation splitscreenOrientation;
extern bool splitscreenDisabled;

} // namespace zViewportNS

// Creates and configures every viewport in `view`: the 3D viewports first, then
// the user-interface ones, then the full-screen one.
void zViewportInit(Graphics::ScreenView& view);
// Attaches the render viewports and hands each camera group its viewport.
void zViewportAttach();
// The camera of a 3D viewport before a camera takes it over: from (-4, 0, -4)
// towards the origin.
Math::Matrix43 zViewportStartupCamera();
void zViewportAdd3DSceneCollider(Graphics::RenderSceneCollider& collider, int i);

// Rendering off (on) for the viewports in use.
void zViewportDisableSplitScreens();
void zViewportEnableSplitScreens();
// `count` viewports (0 to 4) in the orientation's layout; another count is
// reported and changes nothing.
void zViewportSetSplitScreenMode(int count, eSplitScreenOrientation orientation);
int zViewportGetActiveCount();

zCam& zViewportGetCamera(int i);
Graphics::Viewport* zViewportGet3DViewport(int i);
Graphics::Viewport* zViewportGetUIViewport(int i);
bool zViewportGetIsActive(int i);

void zViewportAddPlayer(int i, int player);
void zViewportRemovePlayer(int i, int player);
// The first player after `after` (from 0 when it is negative) that exists, is
// not hidden and plays in viewport i; -1 when none.
int zViewportGetNextPlayer(int i, int after);
bool zViewportIsAnyCheating(int i);

void zViewportSceneEnter(zScene& scene);
void zViewportSceneExit();
void zViewportSceneSetup();
void zViewportReset();
// One frame of the cameras of the active viewports in use.
void zViewportUpdate(float dt);

bool zViewportGetInvertCameraControlVertical(int i);
bool zViewportGetInvertCameraControlHorizontal(int i);
// A negative i sets all four viewports.
void zViewportSetInvertCameraControlVertical(int i, bool invert);
void zViewportSetInvertCameraControlHorizontal(int i, bool invert);

// The point's screen position through viewport i's camera: x and y in [-1, 1]
// (y up) and the inverse of the projected depth (1e38 on the camera plane).
// True when the point is in front of the camera, between the clip planes and
// on the screen; behind the camera the position is mirrored.
bool zViewportWorldToScreen(int i, const xVec3& point, xVec2& screen, float& inverse, bool unused);
// The unit world direction from viewport i's camera through a screen position.
void zViewportScreenToWorldDir(int i, const xVec2& screen, xVec3& dir);
// The console's picture is set to 16:9.
bool zViewportIsWidescreen();
