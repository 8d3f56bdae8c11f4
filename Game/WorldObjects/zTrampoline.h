// Trampolines (type Trampoline): a placed, solid, model-bearing entity on the
// key-framed objects' layer that owns one bouncer whose normal is its tilted
// up axis. The players' contact handling bounces a player that lands on its
// body from above; it rides carriers as every entity does.
#pragma once

#include "Game/Entities/zEnt.h"
#include "Game/Services/zBouncer.h"

#include <cstdint>

class zPlayer;
namespace Sext {
struct EventAny;
struct zTrampolineAsset;
} // namespace Sext

class zTrampoline : public zEnt
{
public:
    static constexpr uint32_t kType = 155;

    explicit zTrampoline(World::EntityHandleBase* handle) : zEnt(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zTrampolineAsset* asset);

    uint32_t GetSceneInitCollisionFilter() override;
    // The model without a shadow, the entity from the record, solid.
    void Init(Sext::zTrampolineAsset* record);
    // The scene's set-up: the entity reset, the bouncer and the model from
    // the record, the body on the key-framed objects' layer.
    void Setup();
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The record found again by the trampoline's id, its links, bouncer and model.
    void DebugReset();
    // The bouncer's normal: +Y turned about X by the pitch, about Y by the
    // yaw and about Z by the roll; its speeds from the record.
    void LoadValuesFromAsset();
    // The model turned by the record's angles, its rows scaled, at its place, shown.
    void SetupModel();
    // The bouncer throws the player; a hero's bounce is kept for the state dump.
    bool BouncePlayer(zPlayer* player, const xVec3& contactNormal);

    void DumpState(System::JsonWriter& json) const override;

    const Sext::zTrampolineAsset* TrampolineAsset() const;

    zBouncer bouncer;
    // The hero's last bounce off this trampoline: its velocity (units a
    // second) and height; none before the first.
    bool heroBounced = false;
    xVec3 heroBounceVelocity{};
    float heroBounceY = 0.0f;
};
