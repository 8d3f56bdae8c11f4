// What the hero asks of the world objects it rides and touches: releasing the
// bungee ball it rides and whether it is returning, getting off the rolling
// bomb it has mounted, the centre of a tiki, whether the plant trap holding it
// lets go, the bounce of a trampoline or an NPC's bouncer, and the swelling of
// an inflatable platform. The world objects install their own; until then the
// stand-in has no ball, bomb, tiki, trap, trampoline, bouncer or inflatable
// platform (a tiki's centre is its origin, nothing bounces or swells), and
// says so once at start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

#include "Core/x/xVec3.h"

class xBase;
class zBungeeBall;
class zBouncer;
class zPlantTrap;
class zPlayer;
class zProjectile;

class zQXHeroWorld
{
public:
    virtual ~zQXHeroWorld() = default;
    // zBungeeBall::BallRelease: the ball lets the hero go.
    virtual void BallRelease(zBungeeBall*) {}
    // zBungeeBall::IsFlattened (popped and reinflating, or it let the hero go)
    // and IsPerformingFling (outgoing or returning).
    virtual bool BallIsFlattened(zBungeeBall*) { return false; }
    virtual bool BallIsPerformingFling(zBungeeBall*) { return false; }
    // zBungeeBall::IsWithinMovementTolerance (the hang position within 0.1 of
    // the point) and IsWithinHoldTolerance (within 0.25).
    virtual bool BallIsWithinMovementTolerance(zBungeeBall*, const xVec3&) { return true; }
    virtual bool BallIsWithinHoldTolerance(zBungeeBall*, const xVec3&) { return true; }
    // zBungeeBall::BallReturn (an outgoing fling turns back), DrawCords and
    // SetPlayerYaw (radians).
    virtual void BallReturn(zBungeeBall*) {}
    virtual void BallDrawCords(zBungeeBall*) {}
    virtual void BallSetPlayerYaw(zBungeeBall*, float) {}
    // zProjectileQXBombNPC::MountedBomb: the hero starts to mount the bomb
    // (MOUNT_MOUNTING); its mountState (MOUNT_NONE 0, MOUNT_MOUNTING 1,
    // MOUNT_ATTACHED 2); IsWithinMovementTolerance (the riding position within
    // 0.1 of the point). Getting off (below) clears the hero's bombLink.
    virtual void MountedBomb(zProjectile*) {}
    virtual int BombMountState(zProjectile*) { return 0; }
    virtual bool BombIsWithinMovementTolerance(zProjectile*, const xVec3&) { return true; }
    // zProjectileQXBombNPC::UnMountedBomb: the hero gets off the bomb.
    virtual void UnMountedBomb(zProjectile*) {}
    // zTiki::GetCenter of a tiki (RTTID 161).
    virtual xVec3 TikiCenter(xBase*) { return {}; }
    // zTiki::CheckHammerRecoil: the tiki stops the hero's hammer (its kind
    // is 5, or its destructible's filter lacks the hammer's bit).
    virtual bool TikiCheckHammerRecoil(xBase*) { return false; }
    // The plant trap's currentState is PLANT_Releasing.
    virtual bool PlantTrapReleasing(const zPlantTrap*) { return false; }
    // zBungeeBall::IsReturning: the ridden ball is on its way back.
    virtual bool BallIsReturning(zBungeeBall*) { return false; }
    // zBouncer::BouncePlayer of a trampoline's (RTTID 155) bouncer part: the
    // player bounced off it along the contact normal.
    virtual void TrampolineBouncePlayer(xBase*, zPlayer*, const xVec3&) {}
    // zBouncer::BouncePlayer of a bouncer (an NPC's bouncer info node).
    virtual void BouncePlayer(zBouncer*, zPlayer*, const xVec3&) {}
    // zInflatablePlatform::GetScaleVelAtPoint of an inflatable platform (RTTID
    // 163): how fast its surface moves at the point as it swells (units a second).
    virtual xVec3 InflatableScaleVelAtPoint(xBase*, const xVec3&) { return {}; }
};

// The installed zQXHeroWorld (the stand-in until one is installed).
inline zServiceSeam<zQXHeroWorld> g_heroWorld;
