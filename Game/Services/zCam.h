// What the split-screen viewports ask of the camera subsystem: each viewport
// holds one camera manager, zCam, whose camera group carries the frame's final
// camera matrix. The cameras themselves come with their subsystem; until then
// the installed services do nothing (the viewports keep their start-up
// cameras), and tests install recording ones.
#pragma once

#include "Core/x/xMath3.h"

#include <cstdint>

namespace Graphics {
class Viewport;
}

class zCam;
struct zScene;

// The viewport's camera group: the viewport it serves and the frame's final
// matrices (left, up, at, position).
struct xCamGroup
{
    int viewportIndex = 0;
    Graphics::Viewport* viewport = nullptr; // the 3D render viewport
    float fov = 0.0f;                         // radians
    xMat4x3 mat = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};
};

// A camera of the camera subsystem that game code makes for itself (the
// animation viewer's orbit camera): its frame's matrix (left, up, at,
// position), which its update sets while it is a group's active camera.
class xCam
{
public:
    virtual ~xCam() = default;
    virtual void update(float dt) = 0;

    xMat4x3 mat = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};
};

// A camera's depth of field: on or off, the blur, and the near and far focus
// points with their fall-offs (world units).
struct zCamDepthOfField
{
    bool enabled;
    float blur;
    float nearFocusPoint, nearFocusFalloff;
    float farFocusPoint, farFocusFalloff;
};

// The operations of a viewport's camera manager that the viewports call.
class zCamServices
{
public:
    virtual ~zCamServices() = default;

    virtual void SceneEnter(zCam& cam, zScene& scene) = 0;
    virtual void SceneExit(zCam& cam) = 0;
    // Starts the default camera with the scene's camera settings.
    virtual void SceneSetup(zCam& cam) = 0;
    virtual void Reset(zCam& cam, bool start) = 0;
    virtual void Update(zCam& cam, float dt) = 0;
    virtual void AddPlayerTarget(zCam& cam, int player) = 0;
    virtual void RemovePlayerTarget(zCam& cam, int player) = 0;
    // The follow camera's start yaw from the orientation record `id`.
    virtual void SetStartOrientation(zCam& cam, uint64_t id) = 0;
    // Hands the group's render viewport to its console camera, when it has one.
    virtual void AttachConsoleCamera(zCam& cam) = 0;
    // Stops every camera of every camera pool.
    virtual void StopAllPools() = 0;
    // The depth of field of the viewport's default camera and of its group's
    // primary camera.
    virtual void SetDepthOfField(zCam& cam, const zCamDepthOfField& dof) = 0;
    // Sets or clears flags of the group's primary camera (0x40: no collision).
    virtual void SetPrimaryFlags(zCam& cam, int flags, bool on) = 0;
    // The game's own camera that viewport `viewport`'s group shows; null while
    // it shows its own cameras.
    virtual xCam* GetActiveCamera(int /*viewport*/) { return nullptr; }
    // Makes `camera` the active camera of viewport `viewport`'s group
    // (xCamGroup::transition_to).
    virtual void TransitionTo(int /*viewport*/, xCam* /*camera*/) {}
};

// Installs `services` (null: the services that do nothing).
void zCamSetServices(zCamServices* services);
// The installed services' GetActiveCamera and TransitionTo.
xCam* xCamGroupActiveCamera(int viewport);
void xCamGroupTransitionTo(int viewport, xCam* camera);
// True while the services that do nothing are installed.
bool zCamServicesStandIn();

class zCam
{
public:
    void SceneEnter(zScene& scene);
    void SceneExit();
    void zCamSceneSetup();
    void zCamReset(bool start);
    void zCamUpdate(float dt);
    void AddPlayerTarget(int player);
    void RemovePlayerTarget(int player);
    void zCamSetStartOrientation(uint64_t id);
    void AttachConsoleCamera();
    void SetDepthOfField(const zCamDepthOfField& dof);
    void SetPrimaryFlags(int flags, bool on);

    xCamGroup camGroup;
    bool sYTrackingBelowFloorEnabled = false; // track the player below the floor height
};

struct zCamPoolBase
{
    static void StopAllPools();
};
