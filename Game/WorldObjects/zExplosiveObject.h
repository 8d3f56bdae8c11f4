// The explosive object (type ExplosiveObject): a simple object that blows up
// when hit, some time after it is touched, when a neighbour's explosion comes
// within its chain reach (half a second later), and at once when a blast hurts
// it. Each explosion plays its effect, queues a sphere blast with the bomb
// manager, starts its neighbours' chain timers and hides and disables the
// object until it is reset. Contacts reach it through two properties of its
// body that whoever touches or hits it sets and its update consumes.
#pragma once

#include "Game/Entities/zEntSimpleObj.h"

#include <cstdint>

struct zCombatDamageInfo;
namespace Sext {
struct ExplosiveObject;
struct ExplosiveProperties;
} // namespace Sext

class zExplosiveObject : public zEntSimpleObj
{
public:
    static constexpr uint32_t kType = 119;
    // Body properties: a non-zero value asks for the reaction to a touch or a hit.
    static constexpr uint64_t kPropertyTouched = 333;
    static constexpr uint64_t kPropertyHit = 444;
    // Seconds from a neighbour's explosion to the chained one.
    static constexpr float kChainDelay = 0.5f;

    explicit zExplosiveObject(World::EntityHandleBase* handle) : zEntSimpleObj(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::ExplosiveObject* asset);
    void Init(Sext::ExplosiveObject* asset);
    void Setup();
    void Reset(xScene* scene);
    void Update(xScene* scene, float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // Every damage the object takes: a blast explodes it at once.
    void CombatDamage(const zCombatDamageInfo& info);
    void Explode(float radius, float damage);
    void Kill();
    void NotifyChainedExplosives();
    // A neighbour exploded at `from`: within this object's chain reach its
    // chain timer starts.
    void CheckForChainedExplosion(const xVec3& from);
    // Reads the body's property and sets it back to 0; whether it was set.
    bool CheckForContactExplosion(uint64_t property);
    void CreateEffect(uint64_t uid);

    // The simple object's state, then "explosive": alive, the timers.
    void DumpState(System::JsonWriter& json) const override;

    Sext::ExplosiveObject* explosiveAsset = nullptr;
    Sext::ExplosiveProperties* explosiveProperties = nullptr;
    bool shouldExplodeHit = false;
    bool alive = false;
    bool exploding = false;    // inside Explode
    bool timerRunning = false; // the touch timer runs
    float explosionTimer = 0.0f;
    float chainExplodeDelayTimer = -1.0f; // -1: idle

private:
    void FindProperties();
    const xVec3* Position() const;
};

// The explosive objects' set-up and update by the scene, and their answer to
// combat's damage.
void zExplosiveObjectInstall();
void zExplosiveObjectRemove();
