// The camera group each viewport's camera manager embeds: exactly one primary
// camera at a time, four blend cameras to cross-fade from one camera to the
// next, a camera shake, a physics phantom that marks the camera's position for
// triggers, and the hand-over of the final matrix and field of view to the
// renderer (iCamera).
#pragma once

#include "Game/Cameras/xCam.h"
#include "Game/Cameras/xCamBlend.h"

class hkpAabbPhantom;
class iCamera;
class xCamTransition;
namespace Graphics {
class Viewport;
}

// The parameters of a switch to a camera: its priority and blend time, and the
// "Camera Transition" object that asked for it (null: none).
struct xCamTransitionParams : xCamConfigCommon
{
    xCamTransition* mTransitionObject = nullptr;
};

// A shake of the camera: the group's matrix swung along its right or up axis
// and rolled, fading out over its time; the group keeps the unshaken matrix and
// only the renderer gets the shaken one.
class xCamShake
{
public:
    // maxTime seconds (FLT_MAX: forever, without fading; 0 or less: the shake
    // stops at once), magnitude in world units, cycleMax the seconds of one
    // swing (0 or less: no swing), the roll's magnitude; with a radius above 0
    // and an epicentre the shake fades with the distance from the epicentre to
    // *player (to the camera without a player) and is nothing beyond it. The
    // swing is vertical or horizontal.
    void Start(float maxTime, float magnitude, float cycleMax, float rotate_magnitude, float radius,
               const xVec3* epicenter, const xVec3* player, bool vertical);
    // One frame of dt seconds over the unshaken matrix m: `mat` becomes the
    // shaken one.
    void Update(float dt, const xMat4x3& m);

    bool isActive = false;
    float elapsedTime = 0.0f; // seconds
    float maxTime = 0.0f;     // seconds
    float magnitude = 0.0f;
    xVec3 dir{1.0f, 0.0f, 0.0f}; // the swing direction in camera space (x right, y up)
    float cycleTime = 0.0f;      // seconds into the swing
    float cycleMax = 0.0f;       // seconds of one swing
    float dampen = 0.0f;
    float dampenRate = 0.0f; // 1 / maxTime
    float rotate_magnitude = 0.0f;
    const xVec3* epicenterP = nullptr;
    xVec3 epicenter{};
    const xVec3* player = nullptr;
    float radius = 0.0f;
    xMat4x3 mat{}; // the shaken matrix
};

class xCamGroup
{
public:
    static constexpr int kBlendCount = 4;
    // The camera phantom's world-object property (value 1), which phantom
    // triggers look for.
    static constexpr uint64_t kCameraPhantomProperty = 8888;

    // With `share`: its iCamera, viewport and viewport index, and that
    // iCamera's field of view as the default. Without: a new iCamera of its
    // own on `viewport`, the configured camera field of view as the default.
    // Then the four blend cameras (from the scene's memory).
    void create(xCamGroup* share);
    // The primary stops and goes; the blend cameras are released; an own
    // iCamera is freed; the phantom leaves the physics world.
    void destroy();
    // At the game's end, when no scene exit ran: what the group holds lives in
    // the engine's memory and physics world, which go with the engine; the
    // group lets go of it without reading it.
    void Forget();
    // The primary stops and goes; field of view back to the default; identity
    // matrices.
    void reset();
    // The frame step: a finished blend gives way to its result; the primary
    // updates and the group takes its matrices, depth of field and field of
    // view; the shake runs.
    void update(xScene& scene, float dt);
    // Switches to `cam`: a cut (with `cut`, or without parameters) or a blend
    // from the primary. False before `create`, and when without a cut the
    // primary belongs to the same owner (the camera is then stopped).
    bool transition_to(xCam& cam, const xCamTransitionParams* params, bool cut, bool force);
    // The camera stops when started and leaves the group.
    void stop(xCam& cam);
    // `cam` becomes the primary, starting from the group's matrices and the
    // default field of view (nothing when it is the primary already, unless
    // forced).
    void set_primary(xCam* cam, bool force);
    // The camera to make primary for a switch to `cam`: `cam` itself for a cut,
    // the primary unchanged when `cam` takes part in a blend already (the blends
    // on the way turn back towards it), else a blend from the primary.
    xCam* get_blend(xCamTransition* transition, xCam& cam);
    // A free blend camera; null when all four are busy.
    xCamBlend* grab_blend_cam();
    // A new blend camera in the scene's memory.
    xCamBlend* create_blend();

    int32_t GetPrimaryCameraFlags() const { return primary ? primary->flags : 0; }
    void SetAnalogData(const xVec2& data) { analog = data; }
    // The iCamera takes the field of view (when forced or changed) and the
    // matrix: the shaken one while the shake runs.
    void RefreshRawCamera(bool force);

    // The phantom around the camera's position, in the physics world.
    void CreatePhantom();
    // The phantom moves to the unshaken camera position.
    void UpdatePhantom();

    iCamera* iCam = nullptr;
    bool isExternalICam = false; // the iCamera is another group's
    int32_t viewportIndex = 0;
    Graphics::Viewport* viewport = nullptr; // the 3D render viewport, set by the owning viewport
    xCamShake shake;
    bool isCreated = false;
    float fov = 0.0f;         // radians, this frame's
    float fov_default = 0.0f; // radians
    // The frame's final matrix (left, up, at, position) and collision matrix.
    xMat4x3 mat = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};
    xMat4x3 coll_mat = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};
    xVec3 coll_atXZ{0.0f, 0.0f, 1.0f};
    hkpAabbPhantom* phantomCamera = nullptr;
    xCam* primary = nullptr;
    xVec2 analog{0.0f, 0.0f};
    int32_t child_flags = 0;
    int32_t child_flags_mask = -1;
    xCamBlend* blend_cam[kBlendCount] = {};
};
