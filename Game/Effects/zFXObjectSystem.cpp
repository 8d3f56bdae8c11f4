// Object systems, their instances, the scene's 256 objects and the module's
// frame update.
#include "Game/Effects/zFXObjectSystem.h"

#include "Core/x/xGameServices.h"
#include "Game/Frame/zGlobals.h"
#include "Core/x/xMath.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/NumberPool.h"
#include "Game/Effects/zFXEmitVolume.h"
#include "Game/Effects/zGradientCurve.h"
#include "Game/Frame/zGame.h"
#include "Schema/Sext/Effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace FX::Objects {

namespace {

using Local::object_instance;
using RotationType = Sext::ObjectData::RotationUpdateType;

// Runs effects that emit short-lived models. SceneEnter allocates the slot tables and the object
// storage, and without them nothing is emitted. Each frame Update first lets the instances refresh
// their slot's generator_data and emit through their system, then runs UpdateObject over the live
// objects, which read that data by slot number. Objects name their instance by slot only, and slot
// 0 stands for none. An instance has to be registered before SetRunning can start it, and
// SceneExit clears the tables so that later calls find nothing to work on.
constexpr int kMaxObjects = 256;
// Room beyond one slot per system record, since several instances can share one system.
constexpr uint32_t kExtraSlots = 128;
// A life of no length (a variance at or above the base) is taken as one frame.
constexpr float kShortestLife = 1.0f / 60.0f;
// Used for a negative cull distance; mUseCullDistance starts at -1.
constexpr float kNoCullDistance = 10000000.0f;

// Both slot tables hold sMaxSystems + 1 entries and are indexed from 1, so entry 0 goes unused.
SystemInstance** sInstances = nullptr;
generator_data* sInstanceDataPool = nullptr;
uint32_t sMaxSystems = 0;
NumberPool sNumberPool;
object_instance* sObjStorage = nullptr;
// A ring of pointers into the storage: the `count` entries from `start` are
// live, the rest free.
struct
{
    // Freeing an object swaps pointers here and copies no record, so an object keeps its address
    // for its whole life.
    object_instance* entries[kMaxObjects];
    int start;
    int count;
} sObjPool;

Util::RTTID_CreateRegistration s_objectSystemCreate(
    "FXObjectSystem", &xBaseCreateEntry<Sext::FXObjectSystem, &zFXObjectSystem::Create>);

// The modulo wraps indices past the end of the array: start 250 and i 10 give entry 4. Index
// count, one past the live range, is the next free entry.
object_instance*& Live(int i)
{
    return sObjPool.entries[(sObjPool.start + i) % kMaxObjects];
}

// Live object i freed: the last live object takes its place.
void Remove(int i)
{
    // The freed pointer lands just past the live range, where the next Emit picks it up. A loop
    // that removes entry i must look at i again, because another object may now sit there.
    std::swap(Live(i), Live(sObjPool.count - 1));
    --sObjPool.count;
}

void DestroyModel(object_instance& object)
{
    // The model is null when its creation failed; clearing the pointer makes a second call do
    // nothing.
    if (object.ogModel)
        object.ogModel->DeferDestroy();
    object.ogModel = nullptr;
}

float Rand()
{
    return Locator::RandU();
}

// Stretches a draw from 0..1 to -1..1, so 0.75 becomes 0.5. Variances multiplied by it spread to
// both sides of their base.
float Signed()
{
    return 2.0f * Rand() - 1.0f;
}

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// The curve's value between min and max at t, or the straight line.
float Evaluate(const GradientCurve::zGradientCurve* curve, float t, float min, float max)
{
    // Without a curve, t 0.25 between 2 and 6 gives 3.
    return curve ? curve->Evaluate(t, min, max) : min + t * (max - min);
}

int EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    if (event == zFXObjectSystem::kEventDebugReset)
        static_cast<zFXObjectSystem*>(to)->DebugReset();
    return 0;
}

} // namespace

// mModelAsset points inside the asset record, so the two pointers have to be replaced together, as
// DebugReset does.
zFXObjectSystem::zFXObjectSystem(World::EntityHandleBase* handle, const Sext::FXObjectSystem* asset)
    : xOGEntity(handle), mAsset(asset), mModelAsset(&asset->ObjectData.Model.Model)
{
}

zFXObjectSystem::~zFXObjectSystem() = default;

World::Entity* zFXObjectSystem::Create(World::EntityHandleBase* handle, Sext::FXObjectSystem* asset)
{
    void* block = Memory::AllocGlobalHeap(sizeof(zFXObjectSystem), Memory::GlobalHeap, 16, eMemMgrTag_Particle, false);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(zFXObjectSystem));
    auto* system = new (block) zFXObjectSystem(handle, asset);
    xBaseInit(system, &asset->base);
    system->eventFunc = EventCB;
    return system;
}

// Called by the first SystemInstance made on this system, not by Create. A curve that is not found
// stays null, and Evaluate then uses the straight line.
void zFXObjectSystem::Initialize()
{
    const auto& update = mAsset->ObjectData.Update;
    using GradientCurve::zGradientCurve;
    mYawCurve = zGradientCurve::Find(update.Motion.Rotation.Yaw.Curve.Get());
    mPitchCurve = zGradientCurve::Find(update.Motion.Rotation.Pitch.Curve.Get());
    mRollCurve = zGradientCurve::Find(update.Motion.Rotation.Roll.Curve.Get());
    speedCurve = zGradientCurve::Find(update.Motion.Speed.Magnitude.Curve.Get());
    accelCurve = zGradientCurve::Find(update.Motion.Acceleration.Magnitude.Curve.Get());
    colorCurve = zGradientCurve::Find(update.Colors.Color.Curve.Get());
    alphaCurve = zGradientCurve::Find(update.Colors.Alpha.Curve.Get());
    widthCurve = zGradientCurve::Find(update.Size.Width.Curve.Get());
    heightCurve = zGradientCurve::Find(update.Size.Height.Curve.Get());
    depthCurve = zGradientCurve::Find(update.Size.Depth.Curve.Get());
    isInitialized = true;
}

void zFXObjectSystem::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    // When the lookup fails the old record is kept and only the locator and the curves are
    // renewed.
    if (const auto* asset = manager ? static_cast<const Sext::FXObjectSystem*>(manager->FindAsset(id)) : nullptr)
    {
        mAsset = asset;
        mModelAsset = &asset->ObjectData.Model.Model;
    }
    // The locator's activity was set up from the previous record; the next emission activates it
    // again from the current one.
    mLocator.deactivate();
    Initialize();
}

void zFXObjectSystem::Update(SystemInstance* instance, float dt)
{
    const auto& emit = mAsset->ObjectData.Emit;
    // With a rate of 30, a scale of 1 and a dt of 1/60 each update adds 0.5. Starting from 1, the
    // first update reaches 1.5 and emits, the second reaches 1.0 and emits, and after that every
    // other update does.
    instance->mEmitAccumulator += emit.EmitRate.get() * dt * instance->mEmitRateScale;
    if (!(instance->mEmitAccumulator >= 1.0f))
        return;
    // Until the locator can be had the accumulator keeps growing.
    if (!mLocator.activate(*mAsset))
        return;
    // The copy keeps the instance's rotation; make_locations overwrites only its position with a
    // point in the emit volume.
    xMat4x3 m = instance->mBaseTransform.transform;
    const xVec3 scale = instance->mVolumeScale;
    if (emit.Burst.get())
    {
        // More than the pool holds would be dropped anyway.
        const float rate = emit.EmitRate.get();
        const int count = rate > 0.0f ? static_cast<int>(std::min(rate, static_cast<float>(kMaxObjects))) : 0;
        for (int i = 0; i < count; ++i)
        {
            mLocator.make_locations(&m.pos, sizeof(xVec3), 1, 0, &instance->mBaseTransform.transform, &scale);
            Emit(m, instance->mPoolIdx);
        }
        // A burst fires once. The instance stays running until its objects are gone, and
        // SetRunning(true) can then start another burst.
        instance->mIsEmitting = false;
        return;
    }
    mLocator.make_locations(&m.pos, sizeof(xVec3), 1, 0, &instance->mBaseTransform.transform, &scale);
    Emit(m, instance->mPoolIdx);
    // Only the fraction is carried over: 2.7 emits one object and leaves 0.7, so emissions missed
    // in a long frame are not made up later.
    instance->mEmitAccumulator -= std::floor(instance->mEmitAccumulator);
}

void zFXObjectSystem::Emit(const xMat4x3& m, uint32_t slot)
{
    const auto& data = mAsset->ObjectData;
    xVec3 d = Vec(data.Emit.velDir);
    if (!data.Emit.velWorldSpace.get())
        xMat3x3RMulVec(&d, &m, &d);
    d.NormalizeSafe();
    if (!sObjStorage || sObjPool.count >= kMaxObjects)
        return;
    // Taking the entry at the old count makes it live at once. The slot's count goes up here and
    // comes down in UpdateObject when the object dies.
    object_instance& o = *Live(sObjPool.count++);
    if (generator_data* owner = InstanceData(slot))
        ++owner->mObjectsAlive;
    // Storage is reused, so the reset is needed: the age, the accumulated speed and angles, and
    // the colour sign bits below all build on zero.
    o = object_instance{};
    o.poolIdx = slot;
    o.system = this;
    o.loc = m.pos;
    xMat3x3GetEuler(&m, &o.yprOrig);
    o.velDir = d;
    const auto& update = data.Update;
    // The product of two draws stays within the variance on either side but lies near zero more
    // often than a single draw.
    o.velModifier = update.Motion.Speed.Variance.get() * Signed() * Signed();
    // One draw shared by all three axes varies the overall size, while each axis adds its own. A
    // Size variance of 0.2 and a Width variance of 0.1 move the width by at most 0.3.
    const float s = Signed() * update.Size.Variance.get();
    o.scaleDeltaW = Signed() * update.Size.Width.Variance.get() + s;
    o.scaleDeltaH = Signed() * update.Size.Height.Variance.get() + s;
    o.scaleDeltaD = Signed() * update.Size.Depth.Variance.get() + s;
    const auto& rotation = update.Motion.Rotation;
    o.rotDeltaYPR = {Signed() * rotation.Yaw.Variance.get(), Signed() * rotation.Pitch.Variance.get(),
                     Signed() * rotation.Roll.Variance.get()};
    o.alphaDelta = Signed() * update.Colors.Alpha.Variance.get();
    const auto& color = update.Colors.Color;
    const float spread[3] = {color.Max2.r.get() - color.Max.r.get(), color.Max2.g.get() - color.Max.g.get(),
                             color.Max2.b.get() - color.Max.b.get()};
    // One draw serves all three channels, so the end colour lies on the line between Max and Max2
    // instead of mixing the channels freely.
    const float u = Rand();
    for (int c = 0; c < 3; ++c)
    {
        // With Max 0.6, Max2 0.2 and u 0.5 the spread is -0.4: the sign bit is set and the byte
        // becomes 51. UpdateObject turns that back into 0.6 - 0.2 = 0.4.
        if (spread[c] < 0.0f)
            o.colorDelta[3] |= static_cast<uint8_t>(1u << c);
        // Held to a byte: colours of a damaged record can lie anywhere, infinite
        // ones giving a spread of no number (no change then).
        const float delta = std::fabs(spread[c]) * u * 255.0f;
        o.colorDelta[c] = delta >= 0.0f ? static_cast<uint8_t>(std::min(delta, 255.0f)) : 0;
    }
    const auto& life = data.Emit.Lifetime;
    // With no base life ageRate stays 0, and the object ages only by the slot's mForcedAgeRate.
    if (life.Base.get() > 0.0f)
    {
        const float seconds = life.Base.get() + Signed() * life.Variance.get();
        // The rate is the inverse of the life, so age runs from 0 to 1. A base of 2 with a
        // variance of 0.5 gives lives of 1.5 to 2.5 seconds.
        o.ageRate = 1.0f / (seconds > 0.0f ? seconds : kShortestLife);
    }
    o.ogModel = World::xOGModel::Create(*mModelAsset, World::ModelInstanceArticle::eDontCastShadow);
    if (o.ogModel)
    {
        o.ogModel->UpdaterSwitch(&World::g_modelUpdateNone, this);
        o.ogModel->Show();
        o.ogModel->Mat = m;
    }
}

// A return of 0 obliges the caller to Remove the object from the pool, which is not done here.
// While the game is paused outside a cinematic the object neither ages nor moves.
int zFXObjectSystem::UpdateObject(object_instance& o, int keep, float dt)
{
    if (zGameIsPaused() && !zGameCinematicRunning())
        return keep;
    const zFXObjectSystem& system = *o.system;
    // Null when the object's slot is no longer valid; the object then goes on without the
    // instance's acceleration, driver movement and volume scale.
    const generator_data* owner = InstanceData(o.poolIdx);
    // Objects move at real-time speed during slow motion.
    const float t = std::ldexp(dt, static_cast<int>(std::min<uint32_t>(globals.slowdown, 30)));
    o.age += t * (o.ageRate != 0.0f ? o.ageRate : (owner ? owner->mForcedAgeRate : 0.0f));
    if (o.age >= 1.0f)
    {
        DestroyModel(o);
        if (generator_data* data = InstanceData(o.poolIdx))
            --data->mObjectsAlive;
        return 0;
    }
    const auto& update = system.mAsset->ObjectData.Update;
    const auto& motion = update.Motion;
    // The variance shifts only the Max end, so its effect grows with age. Without a curve, Min 2,
    // Max 4 and a modifier of 1 give 3.5 at age 0.5.
    const float speed =
        Evaluate(system.speedCurve, o.age, motion.Speed.Magnitude.Min.get(), motion.Speed.Magnitude.Max.get() + o.velModifier);
    // Acceleration is summed into a speed, which then moves the object along the slot's direction.
    // An Acceleration.Max of 0 means no cap.
    o.accelVel += t * Evaluate(system.accelCurve, o.age, motion.Acceleration.Magnitude.Min.get(),
                               motion.Acceleration.Magnitude.Max.get());
    const float cap = motion.Acceleration.Max.get();
    if (cap != 0.0f)
        o.accelVel = std::min(o.accelVel, cap);
    o.loc += o.velDir * (t * speed);
    if (owner)
    {
        o.loc += owner->mAccelDir * (t * o.accelVel);
        // The driver's movement is added as it is, not multiplied by the time step.
        if (owner->mDPosScale > 0.001f)
            o.loc += owner->mDPos * owner->mDPosScale;
    }

    const auto& color = update.Colors.Color;
    const float min[3] = {color.Min.r.get(), color.Min.g.get(), color.Min.b.get()};
    const float max[3] = {color.Max.r.get(), color.Max.g.get(), color.Max.b.get()};
    const float c = system.colorCurve ? system.colorCurve->Evaluate(o.age) : o.age;
    float rgb[3];
    for (int k = 0; k < 3; ++k)
    {
        const float delta = static_cast<float>(o.colorDelta[k]) / 255.0f;
        const float end = max[k] + ((o.colorDelta[3] >> k) & 1 ? -delta : delta);
        // The colour is cut down to steps of 1/255: 0.5 becomes 127/255.
        rgb[k] = static_cast<float>(static_cast<int>(255.0f * (min[k] + c * (end - min[k])))) / 255.0f;
    }
    const auto& alphaData = update.Colors.Alpha;
    const float alpha =
        std::clamp(Evaluate(system.alphaCurve, o.age, alphaData.Min.get(), alphaData.Max.get()) + o.alphaDelta, 0.0f, 1.0f);

    const xVec3 volume = owner ? owner->mVolumeScale : xVec3{1, 1, 1};
    const auto& size = update.Size;
    const float width = (Evaluate(system.widthCurve, o.age, size.Width.Min.get(), size.Width.Max.get()) + o.scaleDeltaW) * volume.x;
    const float height =
        (Evaluate(system.heightCurve, o.age, size.Height.Min.get(), size.Height.Max.get()) + o.scaleDeltaH) * volume.y;
    const float depth = (Evaluate(system.depthCurve, o.age, size.Depth.Min.get(), size.Depth.Max.get()) + o.scaleDeltaD) * volume.z;

    xMat3x3 orig;
    xMat3x3Euler(&orig, &o.yprOrig);
    xMat3x3 r = orig;
    const auto type = motion.Rotation.Type.get();
    if (type == RotationType::ByValue || type == RotationType::ByAcceleration)
    {
        constexpr float kRad = PI / 180.0f;
        const auto& rot = motion.Rotation;
        const xVec3 value = {Evaluate(system.mYawCurve, o.age, rot.Yaw.Min.get() * kRad, rot.Yaw.Max.get() * kRad),
                             Evaluate(system.mPitchCurve, o.age, rot.Pitch.Min.get() * kRad, rot.Pitch.Max.get() * kRad),
                             Evaluate(system.mRollCurve, o.age, rot.Roll.Min.get() * kRad, rot.Roll.Max.get() * kRad)};
        xVec3 angles = value + o.rotDeltaYPR;
        // By value, the angles are the rotation itself at this age. By acceleration, they are a
        // turning rate that is summed into o.ypr over time.
        if (type == RotationType::ByAcceleration)
        {
            o.ypr += angles * t;
            angles = o.ypr;
        }
        xMat3x3 turn;
        xMat3x3Euler(&turn, &angles);
        // The turn is combined with the rotation at birth, not with last frame's result, so
        // rounding does not build up in the matrix.
        xMat3x3Mul(&r, &turn, &orig);
    }
    xMat3x3MulScaleC(&r, &r, width, height, depth);
    if (motion.Rotation.UseUpVector.get() && r.at.dot(Vec(motion.Rotation.UpVector)) < 0.0f)
    {
        r.left *= -1.0f;
        r.up *= -1.0f;
        r.at *= -1.0f;
    }
    // An object whose model could not be created still ages, moves and holds its place in the
    // pool.
    if (World::xOGModel* model = o.ogModel)
    {
        static_cast<xMat3x3&>(model->Mat) = r;
        model->Mat.pos = o.loc;
        model->SetColorMultiplier(rgb[0], rgb[1], rgb[2], alpha);
        model->UpdateRender();
    }
    return keep;
}

SystemInstance::SystemInstance(zFXObjectSystem* system) : mSystem(system)
{
    mBaseTransform.transform = g_I3;
    // Create leaves the curves unset, so the first instance has them looked up before anything can
    // be emitted.
    if (system && !system->isInitialized)
        system->Initialize();
    if (system && system->mAsset)
    {
        const auto& culling = system->mAsset->ObjectEmitterParameters.Culling;
        SetCulling(culling.cullDistance.get(), culling.cullPriority.get());
    }
}

SystemInstance::~SystemInstance()
{
    if (mIsRegistered)
        UnregisterSelf();
}

generator_data* SystemInstance::Data() const
{
    return InstanceData(mPoolIdx);
}

void SystemInstance::RegisterSelf()
{
    // Registered stays true even when no slot was free; mPoolIdx 0 then makes SetRunning(true) do
    // nothing.
    mIsRegistered = true;
    mPoolIdx = sInstances ? sNumberPool.Get() : 0;
    if (mPoolIdx == 0)
        return;
    sInstances[mPoolIdx] = this;
    sInstanceDataPool[mPoolIdx] = generator_data{};
}

void SystemInstance::UnregisterSelf()
{
    mIsRegistered = false;
    // After SceneExit the tables are gone, and an instance that outlives them only resets its own
    // fields.
    if (mPoolIdx != 0 && sInstances)
    {
        sInstances[mPoolIdx] = nullptr;
        sNumberPool.Release(mPoolIdx);
    }
    mPoolIdx = 0;
}

void SystemInstance::SetRunning(bool on)
{
    if (on && (!mIsRegistered || mPoolIdx == 0))
        return;
    if (on != mIsEmitting)
    {
        mIsEmitting = on;
        if (on)
        {
            // A full accumulator makes the first update emit at once instead of waiting for the
            // rate to fill it.
            mIsRunning = true;
            mEmitAccumulator = 1.0f;
            if (generator_data* data = Data())
                data->mObjectsAlive = 0;
        }
    }
    // Objects without a base life do not age by themselves, so they are destroyed with the stop.
    // Others live out their time while mIsRunning keeps their slot data fresh.
    if (!mIsEmitting && mIsRunning && mSystem && mSystem->mAsset->ObjectData.Emit.Lifetime.Base.get() == 0.0f)
        KillAll();
}

void SystemInstance::KillAll()
{
    if (!mIsRegistered)
        return;
    // The index moves on only past objects of other slots, because Remove puts another object at
    // i.
    for (int i = 0; mPoolIdx != 0 && i < sObjPool.count;)
    {
        object_instance& o = *Live(i);
        if (o.poolIdx != mPoolIdx)
        {
            ++i;
            continue;
        }
        DestroyModel(o);
        Remove(i);
    }
    if (generator_data* data = Data())
        data->mObjectsAlive = 0;
}

void SystemInstance::PreloadUpdate(float dt)
{
    Update(dt);
    const generator_data* data = Data();
    if (!data || data->mObjectsAlive <= 0)
        return;
    // Only this slot's objects are advanced, so one instance can be run ahead without ageing the
    // rest of the scene.
    for (int i = 0; i < sObjPool.count;)
    {
        object_instance& o = *Live(i);
        if (o.poolIdx == mPoolIdx && !zFXObjectSystem::UpdateObject(o, 1, dt))
            Remove(i);
        else
            ++i;
    }
}

void SystemInstance::SetCulling(float distance, int32_t priority)
{
    // On equal priorities the earlier setting stays.
    if (priority > mUseCullPriority)
    {
        mUseCullDistance = distance;
        mUseCullPriority = priority;
    }
}

void SystemInstance::SetForcedAgeRate(float rate)
{
    if (generator_data* data = Data())
        data->mForcedAgeRate = rate;
}

void SystemInstance::Update(float dt)
{
    if (!mIsRunning || !mSystem)
        return;
    generator_data* data = Data();
    const auto& acceleration = mSystem->mAsset->ObjectData.Update.Motion.Acceleration;
    // Live objects read these values every frame, so turning or rescaling the instance also
    // affects objects already emitted.
    if (data)
    {
        xVec3 dir = Vec(acceleration.Direction);
        dir.NormalizeSafe();
        if (!acceleration.AccelWorldSpace.get())
            xMat3x3RMulVec(&dir, &mBaseTransform.transform, &dir);
        data->mAccelDir = dir;
        if (mBaseTransform.dPos)
        {
            data->mDPos = *mBaseTransform.dPos;
            data->mDPosScale = mBaseTransform.dPosScale;
        }
        else
        {
            // A zero scale makes UpdateObject ignore whatever mDPos still holds from an earlier
            // driver.
            data->mDPosScale = 0.0f;
        }
        data->mVolumeScale = mVolumeScale;
    }
    if (mIsEmitting)
    {
        bool culled = false;
        // Distance and parent culling are both ignored during a cinematic.
        if (!zGameCinematicRunning())
        {
            const float distance = mUseCullDistance < 0.0f ? kNoCullDistance : mUseCullDistance;
            culled = mIsParentCulled || !CameraWithin(mBaseTransform.transform.pos, distance);
        }
        // A culled steady emitter only pauses, and its accumulator does not grow meanwhile. A
        // culled burst is dropped for good and has to be started again.
        if (!culled)
            mSystem->Update(this, dt);
        else if (mSystem->mAsset->ObjectData.Emit.Burst.get())
            mIsEmitting = mIsRunning = false;
    }
    else if (!data || data->mObjectsAlive <= 0)
    {
        mIsRunning = false;
    }
}

void SceneEnter(uint32_t systems)
{
    zFXObjectLocator::scene_enter();
    // 40 systems give 168 slots; the tables get 169 entries because slot 0 is not used.
    sMaxSystems = systems + kExtraSlots;
    sInstances = static_cast<SystemInstance**>(
        xMemAlloc(Memory::GlobalHeap, (sMaxSystems + 1) * sizeof(SystemInstance*), 0, eMemMgrTag_Particle));
    sInstanceDataPool = static_cast<generator_data*>(
        xMemAlloc(Memory::GlobalHeap, (sMaxSystems + 1) * sizeof(generator_data), 0, eMemMgrTag_Particle));
    sObjStorage = static_cast<object_instance*>(
        xMemAlloc(Memory::GlobalHeap, kMaxObjects * sizeof(object_instance), 0, eMemMgrTag_Particle));
    // The tables are used together, so if one allocation fails all are given up and the scene runs
    // without object effects.
    if (!sInstances || !sInstanceDataPool || !sObjStorage)
    {
        sInstances = nullptr;
        sInstanceDataPool = nullptr;
        sObjStorage = nullptr;
        sMaxSystems = 0;
    }
    for (uint32_t i = 0; sInstances && i <= sMaxSystems; ++i)
    {
        sInstances[i] = nullptr;
        sInstanceDataPool[i] = generator_data{};
    }
    for (int i = 0; i < kMaxObjects; ++i)
        sObjPool.entries[i] = sObjStorage ? &sObjStorage[i] : nullptr;
    sObjPool.start = 0;
    sObjPool.count = 0;
    sNumberPool.SetSize(sMaxSystems);
}

void SceneExit()
{
    // The models have to go while the count and the storage pointers still describe the live
    // objects.
    for (int i = 0; i < sObjPool.count; ++i)
        DestroyModel(*Live(i));
    sObjPool.count = 0;
    zFXObjectLocator::scene_exit();
    sNumberPool.Clear();
    sInstances = nullptr;
    sInstanceDataPool = nullptr;
    sObjStorage = nullptr;
    sMaxSystems = 0;
}

void Update(float dt)
{
    // Instances come before objects so that objects see this frame's slot data, and one emitted
    // now is also placed and coloured now.
    for (uint32_t slot = 1; sInstances && slot <= sMaxSystems; ++slot)
    {
        if (SystemInstance* instance = sInstances[slot])
            instance->Update(dt);
    }
    for (int i = 0; i < sObjPool.count;)
    {
        if (zFXObjectSystem::UpdateObject(*Live(i), 1, dt))
            ++i;
        else
            Remove(i);
    }
}

SystemInstance* InstanceAt(uint32_t slot)
{
    return sInstances && slot >= 1 && slot <= sMaxSystems ? sInstances[slot] : nullptr;
}

generator_data* InstanceData(uint32_t slot)
{
    // Null for slot 0, for a slot out of range and outside a scene, so callers have to check the
    // result.
    return sInstanceDataPool && slot >= 1 && slot <= sMaxSystems ? &sInstanceDataPool[slot] : nullptr;
}

uint32_t MaxSystems()
{
    return sMaxSystems;
}

int LiveObjects()
{
    return sObjPool.count;
}

int LiveObjects(const zFXObjectSystem* system)
{
    int n = 0;
    for (int i = 0; i < sObjPool.count; ++i)
        n += Live(i)->system == system;
    return n;
}

object_instance* LiveObject(int i)
{
    // An index holds only until the next removal, which can move another object to it.
    return i >= 0 && i < sObjPool.count ? Live(i) : nullptr;
}

} // namespace FX::Objects
