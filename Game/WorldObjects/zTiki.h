// The tiki (type Tiki): the breakable totem. It stands where its record puts
// it, solid on the tikis' collision layer, and answers the hero's questions
// from its record (whether it stops the hammer, its centre). It wakes when the
// first player comes near, takes hits through its destructible (the damage by
// the hit's source), throws collectibles out of its hit spawner for every point
// of damage and out of its spawner when destroyed, and an explosive tiki counts
// down once the first player comes close and blows up. Its destruction is saved.
// It neither falls, rides, animates nor fills with fluid yet.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

class xSerial;
struct zDestructible;
namespace Sext {
struct EventAny;
struct zTikiAsset;
} // namespace Sext

class zTiki : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 161;

    enum enState : int32_t
    {
        Idle = 0,
        IdleActive = 1,
        Hit = 2,
        Death = 3,
        FluidFill = 4,
        Unactive = 5,
    };
    // An explosive tiki's blast when it is destroyed.
    static constexpr float kBlastRadius = 2.5f;
    static constexpr float kBlastDamage = 3.0f;

    explicit zTiki(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zTiki() override;

    // The live tiki of a record: its model placed, its destructible (none while
    // the destructibles are not built); its body waits for Reset.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zTikiAsset* asset);
    // At the scene's set-up and on "Reset": idle, whole, enabled as stored,
    // shown, its body in the world.
    void Reset();
    // Per frame: a destroyed tiki is deactivated; waking by the first player's
    // distance; the countdown's self-hit; an explosive tiki's proximity countdown.
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // Hidden, disabled, its body out, Unactive; unless loading, an explosive
    // tiki's blast and the destruction's drop.
    void DeactivateTiki(bool fromLoad);
    // The enabled bit and whether it was destroyed.
    void TikiSave(xSerial* serial);
    void TikiLoad(xSerial* serial);
    // The hammer recoils from it: always from a fluid tiki; never from one
    // without a destructible; otherwise when the destructible's hit filter lacks
    // the bit of the hero's hammer (its buffed hammer's while `heroBuffed`).
    bool CheckHammerRecoil(bool heroBuffed) const;
    // The model's position raised by half its up axis (scaled by the model's
    // y scale); the record's place without a model.
    xVec3 GetCenter() const;
    void DumpState(System::JsonWriter& json) const override;

    enState state = Idle;
    float sqrDistActivation = 0.0f;
    float sqrDistExplosionActivation = 0.0f;
    Sext::zTikiAsset* asset = nullptr;
    zDestructible* destructible = nullptr;
    float explodeCountdown = 0.0f; // 0 when idle
    bool destroyedByGrumwick = false;
    bool tikiCollisionOn = true;
    bool visible = true;
    float hitTimer = 0.0f;
    zPlacedObject placed;

private:
    void StartPhysics();
    void StopPhysics();
    void ApplyModelSwap();
    // The hit's damage handed to the destructible, and its drops.
    void DestructibleHit(xBase* from, Sext::EventAny* params);
    void Drop(uint64_t spawner);
    // The model's position; the record's place without a model.
    xVec3 Position() const;
};
