// What the two heroes' proxy listeners share inside a physics step: the two
// sides of a contact point, the marks left on touched bodies (the toucher
// property, a fast projectile's contact normal and its collision), the
// invincible touches (each object once a call, at most eight), the moving
// floor's velocity and yaw rate at the hero, the floor's object and gameplay
// surface, and the NPC bouncer of an NPC body.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/Players/zPlayer.h"
#include "Platform/Physics/hkpCharacterProxy.h"

#include <cstdint>

class xBase;
class xEnt;
class zBouncer;
class zQXHeroCommon;

// The part both heroes' proxy listeners share: the step's time and whether
// the begin-update's support checks run (no invincibility damage then).
class zQXHeroProxyListener : public zPlayerCharacterProxyCollisionListener
{
public:
    // A contact lies on the floor below this height above the proxy origin (metres).
    static constexpr float kFloorContactHeight = 0.2f;

    float dt = 0.1f;             // seconds: the step's time (the begin step sets it every frame)
    bool inCheckSupport = false; // while the begin step runs the proxy's support checks

protected:
    // The floor scan both heroes run over a step's manifold: the floor, its
    // normal, the surface motion and the surface cleared; an inflatable
    // platform's swelling added to its contact's constraint; the first contact
    // at least as upright as the floor so far gives the floor normal (from the
    // cleared normal, a contact facing down never does) and, when it lies low
    // enough, the floor; touched bodies marked and, when `invincible`, the
    // invincible touches dealt; then a floor that rides by the physics drive
    // carries the hero, and the floor's object and surface are set.
    void ScanContacts(zQXHeroCommon& hero, const hkpCharacterProxy* proxy, const hkArray<hkpRootCdPoint>& manifold,
                      hkpSimplexSolverInput& input, bool invincible);
    // The hooks of each hero: a low contact just became the floor; every
    // contact of a game object; whether a floor carries the hero by the
    // physics drive.
    virtual void OnFloorContact(xBase*) {}
    virtual void OnContact(xBase*) {}
    virtual bool RidesFloor(const xBase* floor) const = 0;
};

// The hero's proxy origin: the model's position raised by the proxy's offset.
xVec3 zQXHeroProxyOrigin(zQXHeroCommon& hero);

// One side of a contact: its game object and its body (rigid body, else phantom).
struct zQXContactSide
{
    xBase* object = nullptr;
    hkpRigidBody* body = nullptr;
    hkpPhantom* phantom = nullptr;
    hkpShapeKey key = HK_INVALID_SHAPE_KEY;

    hkpWorldObject* WorldObject() const;
};

zQXContactSide zQXContactSideOf(const hkpCollidable* collidable, hkpShapeKey key);
// The side of a contact point that is not the player (side B when neither or
// both are players).
zQXContactSide zQXTouchedSide(const hkpRootCdPoint& point);
// The normal and position of a contact point.
xVec3 zQXContactNormal(const hkpRootCdPoint& point);
xVec3 zQXContactPosition(const hkpRootCdPoint& point);

// A touched body learns who touched it (its property 333, when it has one);
// a projectile faster than 2 units a second gets the contact normal in its
// properties 111 to 113 and its collision with the hero.
void zQXMarkTouchedBody(zQXHeroCommon& hero, const hkpCharacterProxy* proxy, const zQXContactSide& touched,
                        const xVec3& normal, const xVec3& position);

// The invincible touches of one listener call: an NPC entity or tiki is
// damaged once, and at most kMax objects are.
class zQXInvincibleTouches
{
public:
    static constexpr int kMax = 8;
    void Touch(zQXHeroCommon& hero, xBase* object);
    int Count() const { return count; }

private:
    xBase* damaged[kMax] = {};
    int count = 0;
};

// The floor body's motion at the hero's proxy origin `at` over a step of `dt`
// seconds: its spin about its centre of mass carries the hero round, plus its
// own velocity (and an inflatable platform's swelling at the hero). Written to
// the hero's surfaceVelocity and surfaceAngularVelocity (the yaw the spin adds,
// radians a second).
void zQXCarryByFloor(zQXHeroCommon& hero, const zQXContactSide& floor, const xVec3& at, float dt);

// The floor's object: the entity with its gameplay surface at the contact's
// shape key (whose conveyor velocity adds to surfaceVelocity), else the plain
// object.
void zQXSetFloorObject(zQXHeroCommon& hero, xEnt* floorEntity, const zQXContactSide& floor);

// The bouncer of an NPC entity that has one; null otherwise.
zBouncer* zQXNPCBouncer(xBase* object);
