// The camera manager of each split-screen viewport: it owns the viewport's
// camera group, starts the default camera, turns the camera stick and the
// centre/lock-on button into camera input, keeps three smoothed points the
// level cameras read (the look-at point, the players' mid point and the floor
// mount) and at the end of each frame hands the final matrix and field of view
// to the renderer.
#pragma once

#include "Game/Cameras/xCamGroup.h"

#include <cstdint>

class zCamFollow;
struct zScene;

// A point smoothed over a blend whenever the number of targets it stands for
// changes.
class zTargetBlender
{
public:
    // The result stays where the input last was; blending stops; the next
    // update is a first one again.
    void Reset();
    // One frame of dt seconds; returns the result.
    const xVec3& Update(float dt);

    float mBlendTime = 1.0f; // seconds
    bool mLazy = false;      // hold while the input stands still
    xVec3 mPositionIn{};     // this frame's input
    int32_t mNumTargetsIn = 0;
    bool mBlending = false;
    bool mFirstTime = true;
    xVec3 mLastPos{};  // the input last used
    xVec3 mStartPos{}; // the result when the blend began
    xVec3 mResult{};
    int32_t mNumTargets = 0;
    float mTime = 0.0f; // seconds into the blend

private:
    void StartBlend();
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

// zPlayer::IsCameraFocus: the player's zPlayerFlags have 0x10000 and lack
// 0x80000.
bool zCamIsCameraFocus(int player);

class zCam
{
public:
    // The scene's front-end menu, where the camera input is left alone.
    static constexpr uint32_t kMenuSceneID = 0x4D4E5553; // 'MNUS'
    // "Switch", sent to a placed camera to make it the viewport's camera.
    static constexpr uint32_t kEventSwitch = 0x8CEBAE88;
    // A floor mount this far below the player (world units) is a fall.
    static constexpr float kFloorTrackLimit = 3.5f;

    // Lifecycle, called by the viewport layer.
    // The group (own iCamera), its phantom and the default camera; a reset.
    void SceneEnter(zScene& scene);
    // The default camera starts, with the scene's depth of field.
    void zCamSceneSetup();
    void zCamReset(bool start);
    // The frame step.
    void zCamUpdate(float dt);
    // The group goes; the pools are emptied.
    void SceneExit();

    // Switching.
    // The default camera as a forced cut, facing the way the first player
    // faces when it drives.
    void StartDefaultCamera();
    // The first default camera a player of the viewport names, else this
    // viewport's default camera.
    xCam* zCamGetDefault();
    // With an id, "Switch" goes to that object; without, the default camera
    // starts. `snap` resets the smoothed points first.
    void zCamSetCamera(uint64_t id, bool snap);
    // The start direction of the default camera from a Direction record (its
    // yaw); a record of any other type is refused, reported.
    void zCamSetStartOrientation(uint64_t assetId);
    void zCamSetStartOrientation(float yaw, float pitch, float roll);
    void AddPlayerTarget(int player);
    void RemovePlayerTarget(int player);
    // Starts the group's shake (xCamShake::Start); a maxTime of 0 switches it
    // off.
    void FXShake(float maxTime, float magnitude, float cycleMax, float rotate_magnitude, float radius,
                 const xVec3* epicenter, const xVec3* player, bool vertical);
    // The depth of field of the default camera and of the primary camera.
    void SetDepthOfField(const zCamDepthOfField& dof);
    // Sets or clears flags of the primary camera (XCAM_NO_COLLISION).
    void SetPrimaryFlags(int32_t flags, bool on);

    // The camera stick and the centre/lock-on button into the group.
    void DoAnalogInput();
    // The smoothed points from the primary's targets.
    void UpdateBlendedTargets(const xVec3& a, const xVec3& b, float dt);
    void UpdateBlendedTargets(float dt);

    // Queries.
    // The height the floor mount follows for a player: its floor, or its last
    // good height while it is more than 3.5 above the floor (or below it,
    // while tracking below the floor or cheating); 0 without the player.
    float GetTargetFloorHeight(int player);
    // The rail camera's look curve and floor mount; false (-1, false) when the
    // primary is no rail camera.
    bool GetRailStatus(int& lookCurve, bool& floorMountOff);

    // The start yaw behind the first player of the game: pi + its facing,
    // wrapped into [0, 2 pi); false without a player.
    static bool FirstPlayerStartYaw(float& yaw);

    xCamGroup camGroup;
    zCamFollow* follow_cam = nullptr;
    zTargetBlender blendedLookat;
    zTargetBlender blendedMidPoint;
    zTargetBlender blendedFloorMount;
    xVec3 cameraPlayersMidpoint{};
    xVec3 cameraLookAt{};
    bool sYTrackingBelowFloorEnabled = false; // track the player below the floor height
    bool allow60fpsEmulation = false;
    int32_t savedCameraType = 0;
};
