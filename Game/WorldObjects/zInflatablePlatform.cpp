// Inflatable platforms: the ease of a scale change, event and key-frame
// control, the water trigger and its pulse, the body rebuilt at the scale, the
// surface's velocity at a point, events, riding and the state dump.
#include "Game/WorldObjects/zInflatablePlatform.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <algorithm>
#include <cmath>

namespace {

Util::RTTID_CreateRegistration s_inflatableCreate(
    "InflatablePlatform", &xBaseCreateEntry<Sext::zInflatablePlatformAsset, &zInflatablePlatform::Create>);

constexpr float kPulseRate = 10.0f;  // pulse phase per second while sprayed
constexpr float kPulseScale = 0.1f;  // scale added at the pulse's peak

// Create installs this as the platform's eventFunc. A target that is no platform is left alone and
// still answers 1.
int zInflatablePlatform_HandleEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* platform = xBaseCast<zInflatablePlatform>(to);
    return platform ? platform->HandleEvent(from, event, params) : 1;
}

// Index 0 is x, 1 is y and anything else z. The reference lets the per-axis loops write through
// it.
float& ScaleAxis(xVec3& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

float ScaleAxis(const xVec3& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

xVec3 InflatableVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

xVec3 ScaleLerp(const xVec3& a, const xVec3& b, float w)
{
    return a + (b - a) * w;
}

} // namespace

// The speed follows a trapezoid: it rises over a, holds over c and falls over d, and the result is
// the area so far divided by the whole area. With T = 4 and a = d = 1, c is 2 and k is 1/3, so t =
// 1 gives 0.167, t = 2 gives 0.5 and t = 3.5 gives 2.875 / 3 = 0.958. The result isn't clamped, so
// t has to lie between 0 and T.
float calculateInterpolation(float t, float T, float a, float d)
{
    // Written as a negation so that a T that is not a number also counts as done.
    if (!(T > 0.0f))
        return 1.0f;
    a = std::max(a, 0.0f);
    d = std::max(d, 0.0f);
    // Ramps longer than the move would leave no cruise (c < 0) and an
    // infinite or negative rate: each takes half the move instead.
    if (a + d > T)
        a = d = 0.5f * T;
    const float c = T - a - d;
    // k is the cruise speed that makes the whole way 1. As a + d is at most T here, the divisor is
    // at least half of T and can't be zero.
    const float k = 1.0f / (0.5f * (a + d) + c);
    // With no ramp, a is 0 and a t of 0 or more skips this branch, so nothing divides by zero.
    if (t < a)
        return 0.5f * t * t / a * k;
    const float f = t - a;
    if (f < c)
        return (0.5f * a + f) * k;
    const float g = f - c;
    float covered = 0.5f * a + c;
    if (d > 0.0f)
        covered += g - 0.5f * g * g / d;
    return covered * k;
}

World::Entity* zInflatablePlatform::Create(World::EntityHandleBase* handle, Sext::zInflatablePlatformAsset* asset)
{
    // The platform is only wired to its asset, links and model here. The control's start state and
    // the body's shape wait for Setup.
    zInflatablePlatform* platform = xBaseNew<zInflatablePlatform>(handle);
    if (!platform)
        return nullptr;
    platform->asset = asset;
    xBaseInit(platform, &asset->base);
    platform->eventFunc = zInflatablePlatform_HandleEvent;
    platform->linkArray = &asset->EventLinksNew;
    platform->placed.Place(platform, asset->Model, InflatableVec(asset->Pos), asset->Orientation.yaw.get(),
                           asset->Orientation.pitch.get(), asset->Orientation.roll.get(),
                           World::ModelInstanceArticle::eDontCastShadow);
    return platform;
}

zInflatablePlatform::~zInflatablePlatform()
{
    placed.StopPhysics();
}

// Any other control type runs as event control, in Setup as in Update.
bool zInflatablePlatform::KeyframeControl() const
{
    return asset->Control.get() == Sext::eControlTypes::KeyframeControlType;
}

// The platform is both source and target, so a kPlay sent from here ends in the same HandleEvent
// case as one from outside.
void zInflatablePlatform::SendToSelf(uint32_t event)
{
    zEntEvent(this, 0, this, event, nullptr, 0, FE_NO);
}

// Copies the model's matrix to the body at once, so the matrix must be up to date before the call.
void zInflatablePlatform::PlaceBody()
{
    const World::xOGModel* model = ogModel.data;
    if (!placed.body || !model)
        return;
    hkTransform t;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, t, true);
    placed.body->setTransform(t);
}

// Runs at the start and again on each reset. The model's matrix is set first because PlaceBody
// copies it, and the scale is settled before UpdatePhysicsShape because the shape is built from
// it.
void zInflatablePlatform::Setup()
{
    using namespace zInflatableEvents;
    // 1.
    if (World::xOGModel* model = ogModel.data)
    {
        xMat3x3Euler(&model->Mat, asset->Orientation.yaw.get(), asset->Orientation.pitch.get(),
                     asset->Orientation.roll.get());
        model->Mat.pos = InflatableVec(asset->Pos);
        model->Show();
    }
    placed.StartPhysics(this, asset->Model, eKeyFrameObjLayer);
    if (placed.body)
    {
        placed.body->setFriction(1.0f);
        placed.body->setRestitution(1.0f);
    }
    PlaceBody();
    scaleVel = {};
    scaleChanged = false;

    if (KeyframeControl())
    {
        // 2.
        const auto& control = asset->KeyframeControlType;
        keyFrameTime = 0.0f;
        playSpeed = control.InitialSpeed.get();
        // -1 stands for the stretch before the first key, whose own Time still has to pass once
        // playback runs.
        keyframe = -1;
        paused = true;
        reversed = false;
        fluidHitting = false;
        fluidResponsive = true;
        fluidPulsePhase = fluidTime = 0.0f;
        scale = {1, 1, 1};
        // A step of 0 moves no time and crosses no key; it just takes the scale from the sequence.
        // An empty sequence returns early and keeps the scale of 1 set above.
        UpdateKeyframeControl(0.0f);
        // Sent last, since the lines above pause the platform and kPlay lifts that.
        if (control.InitiallyMoving.get())
            SendToSelf(kPlay);
    }
    else
    {
        // 3.
        scale = InflatableVec(asset->EventControlType.Scale);
        // A negative total marks an axis as idle, so UpdateEventControl leaves the starting scale
        // alone until a scale event comes.
        totalTime = {-1, -1, -1};
        scaleBegin = scaleEnd = scale;
    }

    // 4.
    AddBody();
    // The body is already in the world at this point, so it stays there even if no scaled shape
    // can be made.
    UpdatePhysicsShape();
    if (World::xOGModel* model = ogModel.data)
        model->Scale = scale;
}

// Scales the model's prototype shape, not the shape the body has now, so repeated rebuilds don't
// multiply up.
void zInflatablePlatform::UpdatePhysicsShape()
{
    // Cleared before the early returns, so a failed rebuild isn't tried again until the scale next
    // changes.
    scaleChanged = false;
    hkpRigidBody* body = placed.body;
    const hkpShape* source = RenderedPhysicsModel::PrototypeCollisionShape(&asset->Model);
    if (!body || !source)
        return;
    const hkpShape* scaled =
        CHavokShapeBuilder::getInstance().getUncachedShape(source, hkVector4(scale.x, scale.y, scale.z));
    if (!scaled)
        return;
    // The body is out of the world while its shape is swapped, and goes back only if it was there
    // before. A platform with its collision off stays out.
    const bool inWorld = xHavok_InSimWorld(body);
    if (inWorld)
        xHavok_RemoveFromSimWorld(body);
    body->setShape(scaled);
    scaled->removeReference(); // the body holds it now
    if (inWorld)
        AddBody();
}

void zInflatablePlatform::AddBody()
{
    if (!placed.body || xHavok_InSimWorld(placed.body))
        return;
    // The world takes over a reference: the platform keeps its own.
    placed.body->addReference();
    xHavok_AddToSimWorld(placed.body, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
}

// The shape is rebuilt at the start of the update after the one that changed the scale. While the
// body is out of the world scaleChanged stays set, so the rebuild happens once it is back.
void zInflatablePlatform::Update(float dt)
{
    // 1.
    if (scaleChanged && placed.body && xHavok_InSimWorld(placed.body))
        UpdatePhysicsShape();
    // 2.
    const xVec3 old = scale;
    if (KeyframeControl())
        UpdateKeyframeControl(dt);
    else
        UpdateEventControl(dt);
    // 3. The relative speed of each axis; none over no time or from nothing.
    if (scale.x != old.x || scale.y != old.y || scale.z != old.z)
    {
        for (int i = 0; i < 3; ++i)
        {
            const float from = ScaleAxis(old, i);
            // Going from 2.0 to 2.1 in 0.05 s gives 0.1 / 0.05 / 2 = 1 per second. Dividing by the
            // old scale lets GetScaleVelAtPoint multiply by a plain distance.
            ScaleAxis(scaleVel, i) = dt > 0.0f && from != 0.0f ? (ScaleAxis(scale, i) - from) / dt / from : 0.0f;
        }
        if (World::xOGModel* model = ogModel.data)
            model->Scale = scale;
        scaleChanged = true;
    }
    else
        scaleVel = {};
    // 4.
    if (placed.body)
    {
        // Zeroed on each update so that a velocity given to the body earlier doesn't carry it on.
        placed.body->setLinearVelocity(hkVector4(0, 0, 0));
        placed.body->setAngularVelocity(hkVector4(0, 0, 0));
    }
}

void zInflatablePlatform::UpdateEventControl(float dt)
{
    using namespace zInflatableEvents;
    static constexpr uint32_t kDone[3] = {kScaleXDone, kScaleYDone, kScaleZDone};
    for (int i = 0; i < 3; ++i)
    {
        // Skips idle axes. A total of 0 passes and finishes on its first update.
        if (!(ScaleAxis(totalTime, i) >= 0.0f))
            continue;
        float& elapsed = ScaleAxis(scaleTime, i);
        elapsed += dt;
        if (elapsed >= ScaleAxis(totalTime, i))
        {
            // The target is taken as it is, with no rounding left from the ease. The axis goes
            // idle before its event is sent, so a new scale event sent in answer isn't
            // overwritten.
            ScaleAxis(scale, i) = ScaleAxis(scaleEnd, i);
            ScaleAxis(totalTime, i) = -1.0f;
            zEntEvent(nullptr, 0, this, kDone[i], nullptr, 0, FE_NO);
            continue;
        }
        const float w = calculateInterpolation(elapsed, ScaleAxis(totalTime, i), ScaleAxis(accelIn, i), ScaleAxis(decelOut, i));
        ScaleAxis(scale, i) = ScaleAxis(scaleBegin, i) + (ScaleAxis(scaleEnd, i) - ScaleAxis(scaleBegin, i)) * w;
    }
}

// A key's Time is the length of the stretch leading up to it, and keyFrameTime counts from the key
// last passed. With Times 0, 2 and 3, playback reaches key 1 after 2 s; at 2.05 s keyframe is 1
// and keyFrameTime 0.05.
void zInflatablePlatform::UpdateKeyframeControl(float dt)
{
    using namespace zInflatableEvents;
    const auto& control = asset->KeyframeControlType;
    const auto& keys = control.ScaleSequence;
    const int count = static_cast<int>(keys.size());
    if (count == 0)
        return;

    // 1.
    float d = dt;
    if (!paused)
    {
        d = dt * playSpeed;
        if (reversed)
            d = -d;
        // Water stops counting once the platform plays. It counts again after a reset or when
        // playback comes to rest at the start.
        fluidResponsive = false;
        keyFrameTime += d;
    }

    if (d > 0.0f)
    {
        // 2.
        while (keyframe + 1 < count && keyFrameTime >= keys[keyframe + 1].Time.get())
        {
            // The remainder carries over, so one long step can pass several keys without losing
            // time.
            keyFrameTime -= keys[keyframe + 1].Time.get();
            ++keyframe;
        }
        if (keyframe == count - 1)
        {
            keyFrameTime = 0.0f;
            // A paused platform also gets here, since d is then the plain dt, so the event is held
            // back unless it is playing.
            if (!paused)
                SendToSelf(kReachedEnd);
            // Reversing wins over looping. keyframe stays on the last key, and the next backward
            // step makes the time negative, which leads into the stretch before it.
            if (control.ReverseAtEnd.get())
                reversed = true;
            else if (control.Loop.get())
                keyframe = -1;
            else
                paused = true;
        }
    }
    else if (d < 0.0f)
    {
        // 3.
        while (keyframe >= 0 && keyFrameTime < 0.0f)
        {
            // Going back over key 1 with a Time of 2, a keyFrameTime of -0.1 becomes 1.9 and
            // keyframe becomes 0.
            keyFrameTime += keys[keyframe].Time.get();
            --keyframe;
        }
        if (keyframe < 0 && keyFrameTime < 0.0f)
        {
            keyFrameTime = 0.0f;
            if (!paused)
                SendToSelf(kReachedStart);
            if (control.Loop.get())
            {
                // With both flags set playback turns forward again; with Loop alone it jumps to
                // the last key and runs backward once more.
                if (control.ReverseAtEnd.get())
                    reversed = false;
                else
                    keyframe = count - 1;
            }
            else
            {
                paused = true;
                fluidResponsive = true;
                fluidTime = 0.0f;
            }
        }
    }

    // 4.
    if (keyframe < 0)
        scale = InflatableVec(keys[0].Scale);
    else if (keyframe >= count - 1)
        scale = InflatableVec(keys[count - 1].Scale);
    else
    {
        const auto& from = keys[keyframe];
        const auto& to = keys[keyframe + 1];
        const float T = to.Time.get();
        // The eases are stored as shares of the stretch: an EaseOut of 0.25 over 2 s is a ramp of
        // 0.5 s.
        const float w = calculateInterpolation(keyFrameTime, T, from.EaseOut.get() * T, to.EaseIn.get() * T);
        scale = ScaleLerp(InflatableVec(from.Scale), InflatableVec(to.Scale), w);
    }

    // 5. The water trigger and the pulse while sprayed.
    if (!control.FluidActivated.get())
        return;
    if (fluidHitting && fluidResponsive)
    {
        // The phase climbs to 1, wraps to -1 and climbs again, so its absolute value swings
        // between 0 and 1. From 0.9, a step of 0.02 s gives 1.1, which wraps to -0.9.
        fluidPulsePhase += kPulseRate * dt;
        if (fluidPulsePhase > 1.0f)
            fluidPulsePhase -= 2.0f;
        // The time isn't cleared when the spray stops, so separate sprays add up until a reset or
        // a stop at the start.
        fluidTime += dt;
        if (fluidTime > control.FluidActivationTime.get())
            SendToSelf(kPlay);
    }
    else
    {
        // The pulse dies down at the rate it grew, keeping its sign, so that a new spray carries
        // on from the same phase.
        const float fall = std::max(std::fabs(fluidPulsePhase) - kPulseRate * dt, 0.0f);
        fluidPulsePhase = std::copysign(fall, fluidPulsePhase);
    }
    const float grow = kPulseScale * std::fabs(fluidPulsePhase);
    // Step 4 set the scale afresh from the keys, so the added pulse doesn't pile up from update to
    // update.
    scale = scale + xVec3{grow, grow, grow};
}

// A scaleVel of 1 per second at a point 3 units from the body's position along x gives 3 units a
// second. Without a body the result is zero.
xVec3 zInflatablePlatform::GetScaleVelAtPoint(const xVec3& point) const
{
    if (!placed.body)
        return {};
    const hkVector4& c = placed.body->getPosition();
    const xVec3 r = point - xVec3{c.x(), c.y(), c.z()};
    return {r.x * scaleVel.x, r.y * scaleVel.y, r.z * scaleVel.z};
}

void zInflatablePlatform::SetVisible(bool visible)
{
    if (World::xOGModel* model = ogModel.data)
    {
        if (visible)
            model->Show();
        else
            model->Hide();
    }
}

void zInflatablePlatform::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(id) : nullptr;
    // A blob too small for the asset type is not taken, and the platform keeps the asset it has.
    if (handle && handle->BlobData() &&
        static_cast<size_t>(handle->blobSize) >= sizeof(Sext::zInflatablePlatformAsset))
        asset = static_cast<Sext::zInflatablePlatformAsset*>(handle->BlobData());
    // The links lie inside the asset, so the pointer has to follow it.
    linkArray = &asset->EventLinksNew;
    xBaseReset(this, &asset->base);
    Setup();
}

int zInflatablePlatform::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    using namespace zInflatableEvents;
    // Parameters are 4 bytes apart; one that isn't written by the call reads as 0.
    auto param = [&](uint32_t index) {
        float value = 0.0f;
        zEntEventParam(params, index * 4, value);
        return value;
    };
    switch (event)
    {
    case eEventDebugReset: DebugReset(); break;
    case eEventReset:
        xBaseReset(this, &asset->base);
        Setup();
        break;
    case kPlay:
    case kPlayReverse:
        // Playback goes on from the current key and time; only the direction is set anew.
        paused = false;
        reversed = event == kPlayReverse;
        break;
    case kPause: paused = true; break;
    case kResume: paused = false; break;
    case kSetSpeed: playSpeed = param(0); break;
    case kScaleX:
    case kScaleX + 1:
    case kScaleX + 2:
    {
        const int i = static_cast<int>(event - kScaleX);
        ScaleAxis(scaleTime, i) = 0.0f;
        // Starting from the present scale keeps a move that interrupts another from jumping.
        ScaleAxis(scaleBegin, i) = ScaleAxis(scale, i);
        ScaleAxis(scaleEnd, i) = param(0);
        // A time of 0 reaches the target on the next update, while a negative one leaves the axis
        // idle.
        ScaleAxis(totalTime, i) = param(1);
        ScaleAxis(accelIn, i) = param(2);
        ScaleAxis(decelOut, i) = param(3);
        break;
    }
    case eEventVisible: SetVisible(true); break;
    case eEventInvisible: SetVisible(false); break;
    case eEventAppear:
    case eEventCollisionOn:
        if (event == eEventAppear)
            SetVisible(true);
        if (placed.body && !xHavok_InSimWorld(placed.body))
        {
            // The body takes the model's present matrix before it returns to the world.
            PlaceBody();
            AddBody();
        }
        break;
    case eEventDisappear:
    case eEventCollisionOff:
        if (event == eEventDisappear)
            SetVisible(false);
        if (placed.body && xHavok_InSimWorld(placed.body))
            xHavok_RemoveFromSimWorld(placed.body);
        break;
    case kFluidBegin: fluidHitting = true; break;
    case kFluidStop: fluidHitting = false; break;
    default: break;
    }
    return 1;
}

xMat4x3* zInflatablePlatform::DriveGetCurMat(int)
{
    World::xOGModel* model = ogModel.data;
    return model ? &model->Mat : nullptr;
}

// The new matrix is the passenger's original one times the relative one times the carrier's. The
// body is moved with dt, unlike the plain placing in PlaceBody.
void zInflatablePlatform::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*,
                                         xMat4x3* passengerOriginalMat, bool, bool, float, float dt)
{
    World::xOGModel* model = ogModel.data;
    if (!model || !carrier || !relativeMat || !passengerOriginalMat)
        return;
    xMat4x3 moved;
    xMat4x3Mul(&moved, relativeMat, carrier);
    xMat4x3Mul(&model->Mat, passengerOriginalMat, &moved);
    if (placed.body)
    {
        hkTransform t;
        RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, t, true);
        xHavok_UpdateRigidBodyMotion(placed.body, t.getOrigin(), hkQuaternion(t.getRotation()), dt);
    }
}

void zInflatablePlatform::DumpState(System::JsonWriter& json) const
{
    auto vec = [&](const char* key, const xVec3& v) {
        json.Key(key);
        json.BeginArray();
        json.Float(v.x);
        json.Float(v.y);
        json.Float(v.z);
        json.EndArray();
    };
    vec("scale", scale);
    vec("scaleVel", scaleVel);
    json.Key("keyframe");
    json.Int(keyframe);
    json.Key("paused");
    json.Bool(paused);
    json.Key("reversed");
    json.Bool(reversed);
    json.Key("fluidTime");
    json.Float(fluidTime);
    json.Key("bodyInWorld");
    json.Bool(placed.body && xHavok_InSimWorld(placed.body));
}
