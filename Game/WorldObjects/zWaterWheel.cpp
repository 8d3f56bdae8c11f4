// Water wheels: the water hits (torque, or a wobble along the axle), the
// turning with damping and ballast, the spin count and its one activation,
// the wobble, events, riding and the state dump.
#include "Game/WorldObjects/zWaterWheel.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <cmath>
#include <cstdlib>

namespace {

// Turns hose hits into the motion of a wheel about its axle. WaterCollided only gathers torque or
// wobble; the next Update spends both, moves the angle on, sends the events and hands the shown
// angle to PlaceModel, which poses the model and the body from baseMat. Setup must run before the
// first Update, since it builds baseMat and starts the body. Riding a carrier rewrites baseMat
// alone, so the turning carries on undisturbed.
Util::RTTID_CreateRegistration s_wheelCreate("WaterWheel",
                                             &xBaseCreateEntry<Sext::zWaterWheelAsset, &zWaterWheel::Create>);

constexpr uint32_t kStartedTurning = 0xBD25E334;
constexpr uint32_t kStoppedTurning = 0x4F1A5F10;
constexpr uint32_t kActivate = 0x81743023;
constexpr float kWheelTurn = 6.28318531f;
constexpr float kAxleCosine = 0.70710677f;  // within 45 degrees of the axle
constexpr float kWobbleKick = 0.13264503f;  // wobble gathered by one hit along the axle
constexpr float kHitTorque = 0.78539816f;   // a quarter of pi a hit
constexpr float kBallast = 4.0f;            // pull back towards the ballast angle
// One hit gives 0.785 / 0.25 = 3.14 radians a second squared. With one hit in every frame, damping
// of 0.5 levels the speed off at 3.14 / 0.5 = 6.28, one turn a second.
constexpr float kInertia = 0.25f;
constexpr float kDamping = 0.5f, kWobbleDamping = 0.99f;
// The gap between the two speeds keeps a wheel hovering near one of them from announcing start and
// stop over and over.
constexpr float kStartSpeed = 1.0f, kStopSpeed = 0.5f; // radians a second
constexpr float kWobbleDecay = 0.95f;                  // of the magnitude a second

int zWaterWheel_HandleEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* wheel = xBaseCast<zWaterWheel>(to);
    return wheel ? wheel->HandleEvent(from, event, params) : 1;
}

} // namespace

// Places the model but starts no body; that waits for Setup, which the scene's set-up row calls.
World::Entity* zWaterWheel::Create(World::EntityHandleBase* handle, Sext::zWaterWheelAsset* asset)
{
    zWaterWheel* wheel = xBaseNew<zWaterWheel>(handle);
    if (!wheel)
        return nullptr;
    wheel->asset = asset;
    xBaseInit(wheel, &asset->base);
    wheel->eventFunc = zWaterWheel_HandleEvent;
    wheel->linkArray = &asset->EventLinksNew;
    wheel->placed.Place(wheel, asset->Model, {asset->Pos.x.get(), asset->Pos.y.get(), asset->Pos.z.get()},
                        asset->Orientation.yaw.get(), asset->Orientation.pitch.get(), asset->Orientation.roll.get(),
                        World::ModelInstanceArticle::eDontCastShadow);
    return wheel;
}

zWaterWheel::~zWaterWheel()
{
    placed.StopPhysics();
}

// Also run by both resets: baseMat comes from the asset again, which undoes any carrying, and
// clearing wasActivated lets the activation fire once more.
void zWaterWheel::Setup()
{
    xMat3x3Euler(&baseMat, asset->Orientation.yaw.get(), asset->Orientation.pitch.get(),
                 asset->Orientation.roll.get());
    baseMat.pos = {asset->Pos.x.get(), asset->Pos.y.get(), asset->Pos.z.get()};
    if (World::xOGModel* model = ogModel.data)
    {
        model->Mat = baseMat;
        model->Show();
    }
    placed.StartPhysics(this, asset->Model, eKeyFrameObjLayer);
    if (placed.body)
    {
        placed.body->setFriction(1.0f);
        placed.body->setRestitution(1.0f);
        // The body is put straight at its pose here; later moves go through PlaceModel with a time
        // step.
        hkTransform t;
        RenderedPhysicsModel::ConvertxMatTransformToHavok(baseMat, t, true);
        placed.body->setTransform(t);
    }
    torqueAccum = angularVelocity = angle = ballastAngle = 0.0f;
    numSpins = 0;
    extraWobblePhase = extraWobbleMagnitude = extraWobbleAccum = 0.0f;
    isTurning = wasActivated = false;
}

// The dot product is read as a cosine, so `direction` must have unit length.
void zWaterWheel::WaterCollided(const xVec3& point, const xVec3& direction)
{
    const xVec3& axle = baseMat.left;
    if (std::fabs(direction.dot(axle)) > kAxleCosine)
    {
        extraWobbleAccum += kWobbleKick;
        return;
    }
    const xVec3 arm = point - baseMat.pos;
    // Only the side counts, not the length of the arm. With the axle (1,0,0), arm (0,1,0) and
    // direction (0,0,1) the cross product is (1,0,0), so the hit adds +0.785.
    torqueAccum += xVec3::cross(arm, direction).dot(axle) >= 0.0f ? kHitTorque : -kHitTorque;
}

void zWaterWheel::Update(float dt)
{
    // 1.
    if (torqueAccum != 0.0f)
    {
        // Opposite hits that sum to zero count as no water and leave the ballast to pull. That
        // pull uses a sine, so taking a full turn off the angle does not change it; a quarter turn
        // past the ballast angle it is -4.
        ballastAngle = angle;
        if (!isTurning && std::fabs(angularVelocity) > kStartSpeed)
        {
            isTurning = true;
            zEntEvent(this, 0, this, kStartedTurning, nullptr, 0, FE_NO);
        }
    }
    else
        torqueAccum += kBallast * std::sin(ballastAngle - angle);
    // 2.
    if (isTurning && std::fabs(angularVelocity) < kStopSpeed)
    {
        isTurning = false;
        zEntEvent(this, 0, this, kStoppedTurning, nullptr, 0, FE_NO);
    }
    // 3.
    const float damping = extraWobbleAccum != 0.0f ? kWobbleDamping : kDamping;
    // The new speed moves the angle in the same step. From rest, one hit and dt 0.02 give a speed
    // of 0.063 and an angle of 0.00126. The torque is cleared after use so that a hit counts in
    // one update only.
    angularVelocity += dt * (torqueAccum / kInertia - damping * angularVelocity);
    torqueAccum = 0.0f;
    angle += angularVelocity * dt;
    // 4. Full turns; the activation counts them either way, once.
    bool turned = false;
    // At most one turn is taken off per update. Turns backwards cancel turns forwards in numSpins.
    if (angle > kWheelTurn)
    {
        angle -= kWheelTurn;
        ++numSpins;
        turned = true;
    }
    else if (angle < -kWheelTurn)
    {
        angle += kWheelTurn;
        --numSpins;
        turned = true;
    }
    if (turned && std::abs(numSpins) >= int(asset->SpinsToActivate.get()))
    {
        // The count starts again even when the activation has already been sent.
        numSpins = 0;
        if (!wasActivated)
        {
            wasActivated = true;
            zEntEvent(this, 0, this, kActivate, nullptr, 0, FE_NO);
        }
    }
    // 5.
    extraWobbleMagnitude += extraWobbleAccum * dt;
    extraWobbleAccum = 0.0f;
    // The wobble goes into this copy only, so it never reaches the spin count or the ballast.
    float shown = angle;
    if (extraWobbleMagnitude > 1e-5f)
    {
        extraWobblePhase = std::fmod(extraWobblePhase + kWheelTurn * dt, kWheelTurn);
        shown += extraWobbleMagnitude * std::sin(extraWobblePhase);
        extraWobbleMagnitude -= dt * kWobbleDecay * extraWobbleMagnitude;
        // Ends the fading tail; the next update without new wobble then puts the phase back to
        // zero.
        if (extraWobbleMagnitude < 1e-4f)
            extraWobbleMagnitude = 0.0f;
    }
    else
        extraWobblePhase = 0.0f;
    // 6.
    PlaceModel(shown, dt);
}

void zWaterWheel::PlaceModel(float shown, float dt)
{
    xMat4x3 m;
    xMat3x3RotX(&m, shown);
    // The turn comes before baseMat, which makes it a turn about the wheel's own X axis. The
    // product covers the rotation only, so the position is copied after it.
    xMat3x3Mul(&m, &m, &baseMat);
    m.pos = baseMat.pos;
    if (World::xOGModel* model = ogModel.data)
        model->Mat = m;
    if (placed.body)
    {
        hkTransform t;
        RenderedPhysicsModel::ConvertxMatTransformToHavok(m, t, true);
        xHavok_UpdateRigidBodyMotion(placed.body, t.getOrigin(), hkQuaternion(t.getRotation()), dt);
    }
}

void zWaterWheel::SetVisible(bool visible)
{
    if (World::xOGModel* model = ogModel.data)
    {
        if (visible)
            model->Show();
        else
            model->Hide();
    }
}

void zWaterWheel::SetLayer(uint32_t layer)
{
    if (placed.body)
        xHavok_SetCollisionFilterInfo(placed.body, layer);
}

// Takes the asset from the handle again if its blob is large enough, else keeps the old one.
// linkArray points into the asset and has to follow it before the reset reads either.
void zWaterWheel::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(id) : nullptr;
    if (handle && handle->BlobData() && static_cast<size_t>(handle->blobSize) >= sizeof(Sext::zWaterWheelAsset))
        asset = static_cast<Sext::zWaterWheelAsset*>(handle->BlobData());
    linkArray = &asset->EventLinksNew;
    xBaseReset(this, &asset->base);
    Setup();
}

// Appear and disappear switch model and collision together; the other events switch just one of
// them.
int zWaterWheel::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case eEventVisible:
    case eEventAppear:
        SetVisible(true);
        if (event == eEventAppear)
            SetLayer(eKeyFrameObjLayer);
        break;
    case eEventCollisionOn: SetLayer(eKeyFrameObjLayer); break;
    case eEventInvisible:
    case eEventDisappear:
        SetVisible(false);
        if (event == eEventDisappear)
            SetLayer(eNoCollisionLayer);
        break;
    case eEventCollisionOff: SetLayer(eNoCollisionLayer); break;
    case eEventDebugReset: DebugReset(); break;
    case eEventReset:
        xBaseReset(this, &asset->base);
        Setup();
        break;
    default: break;
    }
    return 1;
}

// Gives the unturned matrix, so the spin does not show in it.
xMat4x3* zWaterWheel::DriveGetCurMat(int)
{
    return &baseMat;
}

// The new base is the passenger's original matrix, then the relative one, then the carrier's.
// Storing it in baseMat makes later updates turn the wheel at the carried place.
void zWaterWheel::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* passengerOriginalMat,
                                 bool, bool, float, float dt)
{
    if (!carrier || !relativeMat || !passengerOriginalMat)
        return;
    xMat4x3 moved;
    xMat4x3Mul(&moved, relativeMat, carrier);
    xMat4x3Mul(&baseMat, passengerOriginalMat, &moved);
    PlaceModel(angle, dt);
}

void zWaterWheel::DumpState(System::JsonWriter& json) const
{
    json.Key("angle");
    json.Float(angle);
    json.Key("angularVelocity");
    json.Float(angularVelocity);
    json.Key("numSpins");
    json.Int(numSpins);
    json.Key("isTurning");
    json.Bool(isTurning);
    json.Key("wasActivated");
    json.Bool(wasActivated);
}
