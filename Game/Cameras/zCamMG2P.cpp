// The mini-game two-player camera and its placed widget.
#include "Game/Cameras/zCamMG2P.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Util/RTTID.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamPlaced.h"
#include "Game/Cameras/zCamPool.h"

#include <cmath>

namespace {

// Builds placed widgets from their records and runs the cameras they switch in. A switch event
// goes through the widget's Activate, which gives a pooled camera the record before it starts.
// Starting places the camera and raises firstFrame; each update then finds the target, moves and
// aims, in that order. While firstFrame is set, the movement and aim steps take their starting
// values directly instead of easing towards them.
constexpr float kTwoPi = 6.2831855f;

World::Entity* CreateWidget(World::EntityHandleBase* handle, void* record)
{
    auto* widget = xBaseNew<zCamMG2PWidget>(handle);
    if (!widget)
        return nullptr;
    widget->Init(static_cast<Sext::zMG2PCamAsset*>(record));
    // The widgets share one pool, so only the first to find it empty adds cameras. Leaving the
    // scene sets the count back to 0, which lets the next scene fill it again.
    if (zCamPools::mg2pCamPool.mNumCameras == 0)
    {
        for (int i = 0; i < 3; ++i)
            zCamPoolAddCamera<zCamMG2P>(zCamPools::mg2pCamPool, "");
    }
    return widget;
}

Util::RTTID_CreateRegistration s_widgetCreate("MG2PCamera", &CreateWidget);

xVec3 ModelPosition(int player)
{
    xMat4x3 m{};
    if (zPlayers().ModelMatrix(player, m))
        return m.pos;
    return {};
}

} // namespace

void zCamMG2P::create()
{
    xCam::create();
    coord_type = XCAM_COORD_CART;
    orient_type = XCAM_ORIENT_QUAT;
}

void zCamMG2P::reset()
{
    if (mAsset)
    {
        spatial.coord.cart = {mAsset->pos.x.get(), mAsset->pos.y.get(), mAsset->pos.z.get()};
        fov = mAsset->FOV.get() * kCamDegToRad;
    }
    firstFrame = true;
}

void zCamMG2P::start()
{
    xCam::start();
    reset();
    refresh_mat();
}

void zCamMG2P::update(xScene&, float dt)
{
    // The order matters: moving needs the new target, aiming needs the new position too, and
    // firstFrame may drop only after both have read it.
    UpdateTarget();
    UpdatePosition(dt);
    UpdateAim(dt);
    firstFrame = false;
    refresh_mat();
}

void zCamMG2P::UpdateTarget()
{
    if (xglobals->players.numPlayers == 2)
    {
        // Players at (2, 1, 4) and (6, 3, 8) give the target (4, 0, 6).
        const xVec3 mid = (ModelPosition(0) + ModelPosition(1)) * 0.5f;
        target = {mid.x, 0.0f, mid.z};
    }
    else
        target = ModelPosition(0);
}

void zCamMG2P::UpdatePosition(float dt)
{
    xVec3& position = spatial.coord.cart;
    if (firstFrame)
    {
        // Fixes the offset for the rest of the run. With the camera at (0, 10, -8) and the target
        // at (0, 0, 2) it is (0, 10, -10), so a target moving to (3, 0, 2) asks for (3, 10, -8).
        thePole = position - target;
        poleEnd.mGoal = position;
        poleEnd.Reset();
        goalPos.mResponse = 5.0f;
        goalPos.mGoal = {position.x, 0.0f, position.z};
        goalPos.Reset();
        return;
    }
    poleEnd.mGoal = target + thePole;
    poleEnd.Update(dt);
    // The second spring chases the first one's current value, not its goal, so the two lags add up
    // and sudden player moves are softened twice.
    goalPos.mGoal = poleEnd.mCurrent;
    goalPos.Update(dt);
    // Only over the ground plane: the height stays.
    position.x = goalPos.mCurrent.x;
    position.z = goalPos.mCurrent.z;
}

void zCamMG2P::UpdateAim(float)
{
    xVec3 d = target - spatial.coord.cart;
    // The fallback direction covers a camera standing exactly on its target, where there is
    // nothing to normalise.
    d.safe_normalize({0.0f, 0.0f, 1.0f});
    d = d * -1.0f;
    xMat3x3 look{};
    xMat3x3LookVec(&look, &d);
    xQuat q{};
    xQuatFromMat(&q, &look);
    xQuat& orient = spatial.orient.quat;
    if (firstFrame)
    {
        orient = q;
        return;
    }
    // The dot product of two unit quaternions is the cosine of half the turn between them. Its
    // sign is dropped because q and -q are the same rotation, and the cap at 1 keeps acos from
    // returning NaN.
    const float c = orient.v.x * q.v.x + orient.v.y * q.v.y + orient.v.z * q.v.z + orient.s * q.s;
    const float angle = xClampAngle0_2PI(std::acos(std::fmin(std::fabs(c), 1.0f)));
    xQuat turned{};
    // For a turn of 90 degrees the angle is about 0.785, so this update covers 0.125 of it; at 180
    // degrees the share is 0.25, the largest possible.
    xQuatSlerp(&turned, &orient, &q, angle / kTwoPi);
    orient = turned;
}

void zCamMG2PWidget::Init(Sext::zMG2PCamAsset* asset)
{
    xBaseInit(this, &asset->base);
    mAsset = asset;
    eventFunc = &zCamMG2PWidget_EventCB;
    linkArray = &asset->EventLinksNew;
    refused = !xRecordFinite("MG2PCamera", id, *asset, "the camera is never switched to");
}

bool zCamMG2PWidget::Activate(int viewport, const xCamTransitionParams* params, bool forceRestart)
{
    if (refused)
        return false;
    // The record has to be set before the switch, because start() calls reset(), which reads the
    // position and field of view from it.
    return zCamPlacedActivate(zCamPools::mg2pCamPool, id, viewport, params, forceRestart, [this](xCam& camera) {
               static_cast<zCamMG2P&>(camera).mAsset = mAsset;
           }) != nullptr;
}

int zCamMG2PWidget_EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (event != zCam::kEventSwitch)
        return 1;
    auto& widget = *static_cast<zCamMG2PWidget*>(to);
    int viewport = 0;
    bool restart = false;
    if (zCamSwitchParams(widget, params, viewport, restart))
        widget.Activate(viewport, nullptr, restart);
    return 1;
}
