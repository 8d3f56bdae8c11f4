// The hero's contact listener on its character proxy and the ray collector of
// its ground-support test.
#pragma once

#include "Game/Hero/zQXHeroContacts.h"
#include "Game/Players/zPlayer.h"

class zQXPlayer;

// A closest-hit ray collector that only counts hits on the bodies and phantoms
// of game objects (a world object with user data); level geometry of no object
// and query collidables are passed over.
class zQXCastCollector : public hkpClosestRayHitCollector
{
public:
    void addRayHit(const hkpWorldRayCastOutput& hit) override;
};

// Hears the hero's proxy inside each step and support check: chooses the floor
// among the contacts and works out the moving surface under the hero (its
// velocity at the hero and its yaw rate), marks the bodies that want to know
// who touches them, tells fast projectiles and spinners of the touch, deals
// invincibility damage (never during a support check), keeps the hero from
// pushing NPC bodies, bounces the hero off trampolines and NPC bouncers, and
// while a bungee ball carries the hero back keeps only the damaging contacts.
// It edits only the solver's input and the hero's fields: no physics object
// is made or destroyed here.
class zQXPlayerCharacterProxyCollisionListener : public zQXHeroProxyListener
{
public:
    // At most this many distinct objects take invincibility damage in one call.
    static constexpr int kMaxInvincibilityHits = 8;

    explicit zQXPlayerCharacterProxyCollisionListener(zQXPlayer* hero) : player(hero) {}

    void processConstraintsCallback(const hkpCharacterProxy* proxy, const hkArray<hkpRootCdPoint>& manifold,
                                    hkpSimplexSolverInput& input) override;
    void contactPointAddedCallback(const hkpCharacterProxy* proxy, const hkpRootCdPoint& point) override;
    void objectInteractionCallback(hkpCharacterProxy* proxy, const hkpCharacterObjectInteractionEvent& event,
                                   hkpCharacterObjectInteractionResult& result) override;

    zQXPlayer* player = nullptr;

protected:
    bool RidesFloor(const xBase* floor) const override;
    void OnFloorContact(xBase* object) override;
    void OnContact(xBase* object) override;
};
