// The viewport camera manager: its scene lifecycle, the default camera, the
// camera input, the smoothed target points and the frame step.
#include "Game/Cameras/zCam.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Cameras/zCamHelper.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zCamSpline.h"
#include "Game/Cameras/zCameraTweak.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInput.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Scene.h"
#include "Shared/Assets/BigEndian.h"

#include <iterator>

namespace {

// The record types the manager reads: a start orientation is a Direction's
// rotation; the scene's environment gives the depth of field.
constexpr uint32_t kStartOrientationType = 99; // Direction
constexpr uint32_t kEnvType = 79;              // Env

// The camera stick of a player's input.
constexpr int kCameraStick = 1;

// zPlayerFlags: the cameras do not follow the player.
constexpr uint32_t kPlayerNotFollowed = 0x8000000;

// The first Env record loaded: the scene's environment.
const Sext::xEnvAsset* SceneEnvironment()
{
    // Null when there is no entity manager or no Env record is loaded, so the caller has to test
    // the result.
    World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = manager ? manager->FindEntityHandleByType(kEnvType, 0) : nullptr;
    return handle ? static_cast<const Sext::xEnvAsset*>(handle->BlobData()) : nullptr;
}

} // namespace

// Bit 0x10000 must be set and bit 0x80000 clear: flags of 0x10000 give true, 0x90000 false.
// UpdateBlendedTargets moves the target points only while this holds for the viewport's first
// player.
bool zCamIsCameraFocus(int player)
{
    const uint32_t flags = zPlayers().PlayerFlags(player);
    return (flags & 0x10000) && !(flags & 0x80000);
}

// --- Target blender -----------------------------------------------------------------

void zTargetBlender::Reset()
{
    // The result falls back to the last input position a blend took in. The blend time and the
    // lazy setting are left alone; zCamReset sets those itself.
    mResult = mLastPos;
    mBlending = false;
    mFirstTime = true;
}

// Starts from the present result, not from the old target, so a blend restarted halfway goes on
// from where the point is now without a jump.
void zTargetBlender::StartBlend()
{
    mNumTargets = mNumTargetsIn;
    mStartPos = mResult;
    mLastPos = mPositionIn;
    mTime = 0.0f;
    mBlending = true;
}

// Outside a blend the result follows the input directly. A change in the number of targets starts
// a blend of mBlendTime seconds towards the input. With a blend time of 0 or less no blend starts
// and the result stays as it is.
const xVec3& zTargetBlender::Update(float dt)
{
    // The first update after a reset adopts the number of targets, so that it does not count as a
    // change and start a blend.
    if (mFirstTime)
    {
        mNumTargets = mNumTargetsIn;
        mFirstTime = false;
    }
    if (!mBlending && mBlendTime > 0.0f)
    {
        if (mNumTargetsIn != mNumTargets)
            StartBlend();
        else
            mResult = mPositionIn;
    }
    if (!mBlending)
        return mResult;
    // StartBlend makes the two counts equal, so this does not fire for a blend begun just above,
    // only when the number changes again while one is running.
    if (mNumTargetsIn != mNumTargets)
        StartBlend();
    // A lazy blend advances only while its input moves: within 0.01 of the last position both the
    // clock and the result stand still.
    if (mLazy && xVec3Eq(&mPositionIn, &mLastPos, 0.01f))
        return mResult;
    mLastPos = mPositionIn;
    mTime += dt;
    float t = 1.0f;
    if (mTime < mBlendTime)
        t = mTime / mBlendTime;
    else
        mBlending = false;
    // With a blend time of 1 second and 0.25 seconds gone, the result is three quarters start and
    // one quarter input. The end point is the current input, not the one at the blend's start, so
    // at t = 1 the result equals the input and direct following takes over smoothly.
    mResult = mStartPos * (1.0f - t) + mPositionIn * t;
    return mResult;
}

// --- Lifecycle ------------------------------------------------------------------------

void zCam::SceneEnter(zScene&)
{
    // The group is created first because the phantom, the viewport index and the reset below
    // depend on it: the reset returns the field of view to the default that create sets. No camera
    // is started yet; zCamSceneSetup does that.
    camGroup.create(nullptr);
    camGroup.CreatePhantom();
    const int index = camGroup.viewportIndex;
    // An index outside the array falls back to the first camera.
    follow_cam = &zCamNS::defaultCam[index >= 0 && index < static_cast<int>(std::size(zCamNS::defaultCam)) ? index : 0];
    follow_cam->create();
    follow_cam->viewportIndex = index;
    follow_cam->owner = kCamOwnerDefault;
    cameraLookAt = {0.0f, 0.0f, 0.0f};
    zCamReset(false);
}

// The depth of field goes to follow_cam only, so a player's own default camera does not get it
// from here. It can be written after the camera has started because the group takes the primary's
// values anew on each update. Without an Env record the camera keeps the values it has.
void zCam::zCamSceneSetup()
{
    StartDefaultCamera();
    const Sext::xEnvAsset* env = SceneEnvironment();
    if (!env || !follow_cam)
        return;
    follow_cam->dofEnabled = env->dofEnabled.get();
    follow_cam->dofBlur = env->dofBlur.get();
    follow_cam->dofNearFocusPoint = env->dofNearFocusPoint.get();
    follow_cam->dofNearFocusFalloff = env->dofNearFocusFalloff.get();
    follow_cam->dofFarFocusPoint = env->dofFarFocusPoint.get();
    follow_cam->dofFarFocusFalloff = env->dofFarFocusFalloff.get();
}

// With `start` the default camera is running again on return; without it the group is left with no
// primary, as SceneEnter wants it.
void zCam::zCamReset(bool start)
{
    camGroup.reset();
    for (zTargetBlender* blender : {&blendedLookat, &blendedMidPoint, &blendedFloorMount})
    {
        blender->Reset();
        blender->mBlendTime = 1.0f;
        blender->mLazy = false;
    }
    sYTrackingBelowFloorEnabled = false;
    if (start)
    {
        // A step of zero seconds is enough to snap the points to the player: the blenders were
        // just reset, so they take the input directly. This relies on the blend time above being
        // greater than 0, and it comes before the camera starts so that the points are current by
        // then.
        UpdateBlendedTargets(0.0f);
        StartDefaultCamera();
    }
    zCameraTweakGlobal_Update(0.0f);
}

// The order carries this frame's data through: stick and target points first, then the group's
// update, and only then the renderer and the phantom, which take the new matrix. Moved ahead of
// the update, those two would lag a frame behind.
void zCam::zCamUpdate(float dt)
{
    DoAnalogInput();
    if (xCam* primary = camGroup.primary)
    {
        xVec3 a, b;
        primary->GetTargets(&a, &b);
        UpdateBlendedTargets(a, b, dt);
    }
    if (globals.sceneCur)
        camGroup.update(*globals.sceneCur, dt);
    camGroup.RefreshRawCamera(false);
    camGroup.UpdatePhantom();
    zCameraTweakGlobal_Update(dt);
}

void zCam::SceneExit()
{
    // The group stops its primary here, so this comes before the camera pools' own scene exit.
    camGroup.destroy();
    zCamPoolsSceneExit();
}

// --- Switching ------------------------------------------------------------------------

bool zCam::FirstPlayerStartYaw(float& yaw)
{
    const zPlayerQueries& players = zPlayers();
    // The first player with a model matrix decides, whichever viewport this manager serves. When
    // there is none, `yaw` is left untouched.
    for (int player = 0; player < zViewportNS::kViewportCount; ++player)
    {
        xMat4x3 m;
        if (players.Player(player) && players.ModelMatrix(player, m))
        {
            // Half a turn is added to the player's heading, so the angle points opposite to the
            // way the player faces. Facing +z gives PI, facing +x gives 3/2 PI; the sum is then
            // wrapped into 0 to 2 PI.
            yaw = xClampAngle0_2PI(PI + xatan2(m.at.x, m.at.z));
            return true;
        }
    }
    return false;
}

// The switch is a forced cut, so the camera starts afresh even when it is the primary already. The
// start angle has to be set before the switch, and only when the viewport has a player.
void zCam::StartDefaultCamera()
{
    savedCameraType = 0;
    xCam* camera = zCamGetDefault();
    if (!camera)
        return;
    float yaw = 0.0f;
    if ((camera->flags & XCAM_DRIVING) && zViewportGetNextPlayer(camGroup.viewportIndex, -1) >= 0 &&
        FirstPlayerStartYaw(yaw))
        static_cast<zCamDriver*>(camera)->set_start_theta(yaw);
    camGroup.transition_to(*camera, nullptr, true, true);
}

// The viewport's players are asked in order and the first with a default camera of its own wins.
// Otherwise it is follow_cam, which can be null, so callers test the result.
xCam* zCam::zCamGetDefault()
{
    const int viewport = camGroup.viewportIndex;
    for (int player = zViewportGetNextPlayer(viewport, -1); player >= 0;
         player = zViewportGetNextPlayer(viewport, player))
    {
        if (xCam* camera = zPlayers().DefaultCamera(player))
            return camera;
    }
    return follow_cam;
}

// An id of 0 means the default camera. Any other id is sent a switch event, and the camera behind
// it does the switching.
void zCam::zCamSetCamera(uint64_t id, bool snap)
{
    if (snap)
    {
        for (zTargetBlender* blender : {&blendedLookat, &blendedMidPoint, &blendedFloorMount})
            blender->Reset();
        // As in zCamReset, a step of zero seconds right after the reset puts the points on the
        // player without a blend.
        UpdateBlendedTargets(0.0f);
    }
    if (!id)
    {
        StartDefaultCamera();
        return;
    }
    // {viewport counted from 1 (s32), snap (u8)}, big-endian as stored records.
    unsigned char params[8] = {};
    // For viewport index 1 with snap the bytes are 0, 0, 0, 2, 1, followed by three zeros.
    Endian::StoreBig(params, static_cast<int32_t>(camGroup.viewportIndex + 1));
    params[4] = snap ? 1 : 0;
    zEntEvent(nullptr, 0, zSceneFindObject(id), kEventSwitch, reinterpret_cast<Sext::EventAny*>(params),
              sizeof params, FE_NO);
    // The group takes the primary's matrices at once, not at its next update, so code that reads
    // them later in this frame sees the chosen camera. coll_atXZ is derived from coll_mat and has
    // to be renewed along with it.
    if (xCam* primary = camGroup.primary)
    {
        camGroup.mat = primary->mat;
        camGroup.coll_mat = primary->coll_mat;
        camGroup.coll_atXZ = xCamHorizontalAt(camGroup.coll_mat);
    }
}

void zCam::zCamSetStartOrientation(uint64_t assetId)
{
    // Only a Direction record holds a start orientation: another record's bytes
    // at the same offsets are something else, or lie past its end.
    World::EntityManager* manager = World::GetEntityManager();
    const auto* direction = manager ? static_cast<const Sext::zDirectionAsset*>(
                                          manager->FindAssetOfType(assetId, kStartOrientationType))
                                    : nullptr;
    if (!direction)
    {
        OSReport("zCam: the start orientation 0x%016llX is no Direction; the camera's start direction stays\n",
                 static_cast<unsigned long long>(assetId));
        return;
    }
    zCamSetStartOrientation(direction->direction.yaw.get(), direction->direction.pitch.get(),
                            direction->direction.roll.get());
}

// Only the yaw counts; pitch and roll are ignored. Half a turn is added as in FirstPlayerStartYaw,
// so a yaw of 0 gives a start angle of PI.
void zCam::zCamSetStartOrientation(float yaw, float, float)
{
    zCamFollow* camera = follow_cam ? follow_cam : &zCamNS::defaultCam[camGroup.viewportIndex & 3];
    camera->set_start_theta(PI + yaw);
}

// XCAM_PLAYER_TARGETS has to be tested before the cast, which is itself unchecked. A primary
// without that flag, or a player marked as not followed, makes the call do nothing.
void zCam::AddPlayerTarget(int player)
{
    xCam* primary = camGroup.primary;
    if (primary && (primary->flags & XCAM_PLAYER_TARGETS) && !(zPlayers().PlayerFlags(player) & kPlayerNotFollowed))
        static_cast<zCamDriver*>(primary)->AddTarget(player);
}

// Uses the same tests as AddPlayerTarget at the time of the call, so a player has to be removed
// before being marked as not followed.
void zCam::RemovePlayerTarget(int player)
{
    xCam* primary = camGroup.primary;
    if (primary && (primary->flags & XCAM_PLAYER_TARGETS) && !(zPlayers().PlayerFlags(player) & kPlayerNotFollowed))
        static_cast<zCamDriver*>(primary)->RemoveTarget(player);
}

void zCam::FXShake(float maxTime, float magnitude, float cycleMax, float rotate_magnitude, float radius,
                   const xVec3* epicenter, const xVec3* player, bool vertical)
{
    // A time of exactly 0 ends the running shake and the other arguments are ignored.
    if (maxTime == 0.0f)
        camGroup.shake.isActive = false;
    else
        camGroup.shake.Start(maxTime, magnitude, cycleMax, rotate_magnitude, radius, epicenter, player, vertical);
}

void zCam::SetDepthOfField(const zCamDepthOfField& dof)
{
    // Both cameras get the values, so they show at once and still hold after a switch back to
    // follow_cam. When the two are the same camera it is simply written twice. The cast gives the
    // list a single element type.
    for (xCam* camera : {static_cast<xCam*>(follow_cam), camGroup.primary})
    {
        if (!camera)
            continue;
        camera->dofEnabled = dof.enabled;
        camera->dofBlur = dof.blur;
        camera->dofNearFocusPoint = dof.nearFocusPoint;
        camera->dofNearFocusFalloff = dof.nearFocusFalloff;
        camera->dofFarFocusPoint = dof.farFocusPoint;
        camera->dofFarFocusFalloff = dof.farFocusFalloff;
    }
}

// Changes only the given bits, and only on the current primary; a camera that takes over later
// keeps its own flags. With flags 6, turning 2 off leaves 4.
void zCam::SetPrimaryFlags(int32_t flags, bool on)
{
    if (xCam* primary = camGroup.primary)
        primary->flags = on ? (primary->flags | flags) : (primary->flags & ~flags);
}

// --- Input and targets ----------------------------------------------------------------

void zCam::DoAnalogInput()
{
    // In the menu scene the stick data is left as it was, not set to zero.
    if (globals.sceneCur && globals.sceneCur->sceneID == kMenuSceneID)
        return;
    const zPlayerQueries& players = zPlayers();
    const int viewport = camGroup.viewportIndex;
    const int player = zViewportGetNextPlayer(viewport, -1);
    xCam* primary = camGroup.primary;
    // Whenever the stick must not steer, zero is stored, since the group would otherwise keep the
    // last deflection and the camera would go on turning. The test for a null player input also
    // guards the dereferences below.
    if (globals.cameraControlOff || !primary || player < 0 || &zViewportGetCamera(viewport) != this ||
        zCamHelperNS::isPlayerDead(player) || !players.PlayerInput(player))
    {
        camGroup.SetAnalogData({0.0f, 0.0f});
        return;
    }
    // A player whose control is off is passed over here, unless it is an AI. The stick below is
    // read either way.
    if ((primary->flags & XCAM_DRIVING) && !players.CheatMode(player) &&
        (!players.ControlOff(player) || players.IsAI(player)))
    {
        // The centre/lock-on button is L on a classic controller or GameCube pad.
        zPlayerInput& input = *players.PlayerInput(player);
        const uint32_t action = input.IsWiiClassicControllerEnabled() || input.IsGamecubeControllerEnabled()
                                    ? zPlayerInputNS::MISCACTION_L1
                                    : zPlayerInputNS::GAMEACTION_QX_CENTERCAMERA;
        zPlayerInputNS::TapHoldStatus status = zPlayerInputNS::TapHold_Undetermined;
        input.TapHold(status, action);
        auto* follow = static_cast<zCamFollow*>(primary);
        if (status == zPlayerInputNS::TapHold_Tap)
            follow->CenterCamera();
        // Called on each pass with the present state, so the lock ends as soon as the button is no
        // longer held.
        follow->LockOnNPC(status == zPlayerInputNS::TapHold_Hold);
    }
    xVec2 stick = players.PlayerInput(player)->GetStickOffset(kCameraStick, zPlayerInputNS::PADTYPE_GAME);
    // With neither axis inverted, a stick of (0.5, 0.8) is stored as (0.5, -0.8).
    if (zViewportGetInvertCameraControlHorizontal(viewport))
        stick.x = -stick.x;
    // Stick up turns the camera down unless the player inverted it.
    if (!zViewportGetInvertCameraControlVertical(viewport))
        stick.y = -stick.y;
    camGroup.SetAnalogData(stick);
}

// The second point is not used. While the viewport has no player, or its first player is not a
// camera focus, the three blenders and the published points keep their last values and a running
// blend stands still.
void zCam::UpdateBlendedTargets(const xVec3& a, const xVec3&, float dt)
{
    const int player = zViewportGetNextPlayer(camGroup.viewportIndex, -1);
    if (player < 0 || !zCamIsCameraFocus(player))
        return;
    int lookCurve = -1;
    bool floorMountOff = false;
    // GetRailStatus has to be the first operand, as it fills in the two values tested after it. On
    // a rail with look curve 0 and the floor mount not off, the height is player 0's floor;
    // otherwise it is that of the target.
    const float y =
        GetRailStatus(lookCurve, floorMountOff) && lookCurve == 0 && !floorMountOff ? GetTargetFloorHeight(0) : a.y;
    // Only the height matters for this blender, so x and z are held at 0.
    blendedFloorMount.mPositionIn = {0.0f, y, 0.0f};
    blendedFloorMount.mNumTargetsIn = 1;
    for (zTargetBlender* blender : {&blendedMidPoint, &blendedLookat})
    {
        blender->mPositionIn = {a.x, y, a.z};
        blender->mNumTargetsIn = 1;
    }
    cameraLookAt = blendedLookat.Update(dt);
    cameraPlayersMidpoint = blendedMidPoint.Update(dt);
    blendedFloorMount.Update(dt);
}

// Takes the points from the players' models, for the callers that have no camera to ask. A
// viewport with a single player uses that position twice; without a first position nothing
// changes.
void zCam::UpdateBlendedTargets(float dt)
{
    const int viewport = camGroup.viewportIndex;
    const int first = zViewportGetNextPlayer(viewport, -1);
    xVec3 a{}, b{};
    if (first < 0 || !zPlayers().ModelPosition(first, a))
        return;
    const int second = zViewportGetNextPlayer(viewport, first);
    if (second < 0 || !zPlayers().ModelPosition(second, b))
        b = a;
    UpdateBlendedTargets(a, b, dt);
}

// --- Queries --------------------------------------------------------------------------

float zCam::GetTargetFloorHeight(int player)
{
    // A missing player, floor or model position gives a height of 0.
    const zPlayerQueries& players = zPlayers();
    xVec3 floor, position;
    if (!players.Player(player) || !players.FloorPosition(player, floor) || !players.ModelPosition(player, position))
        return 0.0f;
    const float above = position.y - floor.y;
    // The floor is used from level with it up to and including kFloorTrackLimit above it. Higher
    // up, the last good height replaces it. Below the floor that happens only with
    // sYTrackingBelowFloorEnabled or in cheat mode; otherwise the floor's height still counts.
    if (above > kFloorTrackLimit || (above < 0.0f && (sYTrackingBelowFloorEnabled || players.CheatMode(player))))
        return players.LastGoodY(player);
    return floor.y;
}

bool zCam::GetRailStatus(int& lookCurve, bool& floorMountOff)
{
    // Both outputs are set on each path, to -1 and false when the primary is not a spline camera.
    // IsSplineCam also guards the cast to zCamSpline below.
    xCam* primary = camGroup.primary;
    if (!primary || !primary->IsSplineCam())
    {
        lookCurve = -1;
        floorMountOff = false;
        return false;
    }
    auto* rail = static_cast<zCamSpline*>(primary);
    lookCurve = rail->GetRailAsset_LookCurve();
    floorMountOff = rail->GetRailAsset_FloorMountOff();
    return true;
}
