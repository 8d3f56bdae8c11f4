// Spinners (type Spinner): an animated hazard that idles for its wait time,
// spins for its cycles, recovers and idles again while it is on. While it
// spins or recovers whatever touches its body is hurt and knocked away. Its
// key-framed body follows the animation's root bone; it freezes, body
// included, while the first player is more than 100 units away, and it rides
// a carrier (nothing rides on it).
#pragma once

#include "Core/x/xMath3.h"
#include "Game/WorldObjects/zModelEntity.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

struct xAnimTable;
class xEnt;
namespace Sext {
struct EventAny;
struct zSpinnerAsset;
} // namespace Sext

namespace QXSpinnerNS {
constexpr float knockbackSpeedAway = 10.0f;
constexpr float knockbackSpeedUp = 1.0f;
constexpr float freezeDistance2 = 10000.0f; // 100 units from the first player
} // namespace QXSpinnerNS

class zSpinner : public zModelEntity
{
public:
    static constexpr uint32_t kType = 157;
    static constexpr uint32_t kEventHazardOn = 0x628438F5;
    static constexpr uint32_t kEventHazardOff = 0x69A9218D;

    enum SpinnerStateID : int32_t
    {
        SPINNER_UNDEF = 0,
        SPINNER_IDLE = 1,
        SPINNER_SPIN = 2,
        SPINNER_RECOVER = 3,
    };

    explicit zSpinner(World::EntityHandleBase* handle) : zModelEntity(handle) {}
    ~zSpinner() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zSpinnerAsset* asset);
    // Links, the model placed and shown, its animation player on its set's
    // table in the idle state, and a new body.
    void Setup();
    // A new body and set-up; on, the timer, the cycle count and the state are kept.
    void Reset();
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The toucher is hurt and knocked away, only while spinning or recovering.
    void DoHitDamage(xBase* target);
    void HKAddBody();
    // The body placed at the animation's root bone (the model without one).
    void UpdatePhysicsFromRender();
    void SetPhysicsTransform(const xMat4x3& m);
    // The level geometry's visibility: the model shown or hidden.
    void SetVisible(bool visible);

    // The animation's conditions and actions.
    bool IdleToSpinCheck() const;
    bool SpinToSpinCheck() const;

    bool DrivePrep(World::xOGEntity* driver) override;
    void DriveAttach(World::xOGEntity*, unsigned int, int) override {}
    void DriveCauseMove(xMat4x3* carrier, xMat4x3*, xMat4x3*, xMat4x3*, bool, bool, float, float) override;

    void DumpState(System::JsonWriter& json) const override;

    static xAnimTable* FindAnimTable(uint64_t setUid);
    static void InstallAnimTables();
    static void RemoveAnimTables();

    Sext::zSpinnerAsset* asset = nullptr;
    bool on = true;
    float stateTimer = 0.0f;
    int spinCount = 0;
    zPlacedObject placed; // the model and the key-framed body
    SpinnerStateID curStateID = SPINNER_UNDEF;
    xMat4x3 driveOffMat{}; // the model relative to its carrier
};
