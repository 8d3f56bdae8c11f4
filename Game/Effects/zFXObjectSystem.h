// Object systems: effects that emit short-lived models instead of quads. The
// live object of one "FX Object System" record holds what its uses share (the
// model, the curves found by uid, the emit locator); each use is an instance
// with its own transform, culling and emission accumulator, booked under a
// slot of the scene's instance table. Every live object of the scene is one
// of 256 shared records, each driving its own model whose transform and
// colour multiplier are written every frame.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Game/Effects/zFXEmitterFrame.h"
#include "Game/Effects/zFXObjectLocator.h"

#include <cstdint>

namespace GradientCurve {
class zGradientCurve;
}
namespace Sext {
struct CullingData;
struct FXObjectSystem;
struct EventAny;
} // namespace Sext
namespace World {
class xOGModel;
struct ModelInstanceAsset;
} // namespace World

namespace FX::Objects {

class zFXObjectSystem;

// What an instance's update writes for its objects, one per slot.
struct generator_data
{
    xVec3 mAccelDir; // the acceleration's unit direction in the world
    xVec3 mDPos;
    xVec3 mVolumeScale;
    float mDPosScale; // 0 without a driver
    float mForcedAgeRate; // the age rate of objects that do not age by themselves
    int16_t mObjectsAlive;
};

namespace Local {

// One object particle.
struct object_instance
{
    xVec3 loc;
    xVec3 velDir; // unit direction
    xVec3 ypr;     // accumulated (ByAcceleration) yaw, pitch and roll, radians
    xVec3 yprOrig; // the emitter's rotation at birth
    float scaleDeltaW, scaleDeltaH, scaleDeltaD;
    xVec3 rotDeltaYPR;
    // The end colour's offset: r, g, b bytes, and the signs (bit 0 red, bit 1
    // green, bit 2 blue negative).
    uint8_t colorDelta[4];
    float alphaDelta;
    float accelVel;
    float velModifier;
    float age;
    float ageRate;
    World::xOGModel* ogModel;
    uint32_t poolIdx; // the owning instance's slot
    zFXObjectSystem* system;
};

} // namespace Local

class SystemInstance;

class zFXObjectSystem : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 258;
    // The events the system answers.
    static constexpr uint32_t kEventDebugReset = 0x389E01C0;

    // The system of a record (global heap, aligned to 16), not initialised.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::FXObjectSystem* asset);
    ~zFXObjectSystem() override;

    // The curves found by uid, once.
    void Initialize();
    // The record looked up again by the object's id, the locator given back
    // and the curves found again.
    void DebugReset();
    // One instance's emission of this frame: a burst at once, else at most
    // one object an update by the rate.
    void Update(SystemInstance* instance, float dt);
    // One object at m into a slot (none while all 256 are live).
    void Emit(const xMat4x3& m, uint32_t slot);
    // Ages, moves, colours and places one object; 0 when it died (its model
    // destroyed), else `keep`.
    static int UpdateObject(Local::object_instance& object, int keep, float dt);

    bool isInitialized = false;
    const Sext::FXObjectSystem* mAsset = nullptr;
    const World::ModelInstanceAsset* mModelAsset = nullptr;
    zFXObjectLocator mLocator;
    const GradientCurve::zGradientCurve *mYawCurve = nullptr, *mPitchCurve = nullptr, *mRollCurve = nullptr,
                                        *speedCurve = nullptr, *accelCurve = nullptr, *colorCurve = nullptr,
                                        *alphaCurve = nullptr, *heightCurve = nullptr, *widthCurve = nullptr,
                                        *depthCurve = nullptr;

private:
    zFXObjectSystem(World::EntityHandleBase* handle, const Sext::FXObjectSystem* asset);
};

class SystemInstance
{
public:
    explicit SystemInstance(zFXObjectSystem* system);
    ~SystemInstance();
    SystemInstance(const SystemInstance&) = delete;
    SystemInstance& operator=(const SystemInstance&) = delete;

    // A slot from the scene's pool (none: the instance never starts).
    void RegisterSelf();
    void UnregisterSelf();
    void SetRunning(bool on);
    // The slot's objects destroyed at once.
    void KillAll();
    // The instance's update, then its live objects'.
    void PreloadUpdate(float dt);
    // Taken when its priority is above the current one.
    void SetCulling(float distance, int32_t priority);
    void SetForcedAgeRate(float rate);
    void Update(float dt);
    generator_data* Data() const;

    zFXObjectSystem* mSystem;
    float mUseCullDistance = -1.0f;
    int32_t mUseCullPriority = static_cast<int32_t>(0x80000001u);
    xBaseTransform mBaseTransform;
    xVec3 mVolumeScale = {1, 1, 1};
    uint32_t mPoolIdx = 0;
    float mEmitAccumulator = 1.0f;
    float mEmitRateScale = 1.0f;
    bool mIsRunning = false;
    bool mIsEmitting = false;
    bool mIsParentCulled = false;
    bool mIsRegistered = false;
};

// The scene's tables for `systems` object-system records (+ 128 slots) and
// the 256 objects, all free.
void SceneEnter(uint32_t systems);
// Every live object's model destroyed, the locators' records dropped, the
// slots cleared.
void SceneExit();
// Every registered instance's update, then every live object's.
void Update(float dt);
SystemInstance* InstanceAt(uint32_t slot);
generator_data* InstanceData(uint32_t slot);
uint32_t MaxSystems();
// The live objects of the scene (at most 256), of one system.
int LiveObjects();
int LiveObjects(const zFXObjectSystem* system);
Local::object_instance* LiveObject(int i);

} // namespace FX::Objects
