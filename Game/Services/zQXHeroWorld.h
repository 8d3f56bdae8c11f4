// What the hero asks of the world objects it rides and touches: the bungee
// ball it rides (its yaw, hold position, fling, return and release, the events
// of taking hold and letting go), the rolling bomb it has mounted (its riding
// position, rolling direction, mount state and getting off), the centre of a
// tiki, the plant trap holding it (its state, strength and position, whether
// it lets go, and making it let go), the bounce of a trampoline or an NPC's
// bouncer, the swelling of an inflatable platform, and the water wheel the
// hose's jet strikes. The world objects install their own; until then the
// stand-in has no ball, bomb, tiki, trap, trampoline, bouncer, inflatable
// platform or water wheel (a tiki's centre is its origin, nothing bounces,
// swells or turns), and says so once at start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

#include "Core/x/xVec3.h"

#include <cstdint>

class xBase;
class zBungeeBall;
class zAnimPackage;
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
    // zPlantTrap::ChangeState(PLANT_Releasing): the trap lets the hero go.
    virtual void PlantTrapRelease(zPlantTrap*) {}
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

    // What the hero's rides read of their objects.
    // zBungeeBall::GetYaw (radians); ClampYaw (true when the yaw lies outside
    // the ball's permitted range, with the correction back into it);
    // GetPlayerPosition (the hold position, 0.45 below the ball);
    // GetFlingDirection of a yaw; IsReadyForFling; BallFling along a direction.
    virtual float BallGetYaw(zBungeeBall*) { return 0.0f; }
    virtual bool BallClampYaw(zBungeeBall*, float, float& correction)
    {
        correction = 0.0f;
        return false;
    }
    virtual xVec3 BallPlayerPosition(zBungeeBall*) { return {}; }
    virtual xVec3 BallFlingDirection(zBungeeBall*, float) { return {}; }
    virtual bool BallIsReadyForFling(zBungeeBall*) { return false; }
    virtual void BallFling(zBungeeBall*, const xVec3&) {}
    // An event without parameters from `from` to the ball (FE_NO).
    virtual void BallEvent(zBungeeBall*, xBase*, uint32_t) {}
    // zProjectileQXBombNPC: GetPlayerPosition (the riding position, 0.6 above
    // the bomb), lastMovementDir (the direction it last rolled) and its
    // mountState written (the hero finishing the mount, MOUNT_ATTACHED).
    virtual xVec3 BombPlayerPosition(zProjectile*) { return {}; }
    virtual xVec3 BombLastMovementDir(zProjectile*) { return {}; }
    virtual void BombSetMountState(zProjectile*, int) {}
    // zPlantTrap: currentState (plantState, PLANT_Ready 1 .. PLANT_Destroyed
    // 12), Strength (0 when beaten), its model's position and the animation
    // package it offers a player by name (none for the plant trap).
    virtual int PlantTrapState(const zPlantTrap*) { return 0; }
    virtual float PlantTrapStrength(const zPlantTrap*) { return 0.0f; }
    virtual xVec3 PlantTrapPosition(const zPlantTrap*) { return {}; }
    virtual zAnimPackage* PlantTrapPlayerAnimPackage(zPlantTrap*, int, zPlayer*) { return nullptr; }
    // The uids of a ball, a bomb and a trap (for the state dump).
    virtual uint64_t BallUID(zBungeeBall*) { return 0; }
    virtual uint64_t BombUID(zProjectile*) { return 0; }
    virtual uint64_t PlantTrapUID(const zPlantTrap*) { return 0; }

    // zWaterWheel::WaterCollided of a water wheel (RTTID 164): the hose's jet
    // strikes it at the point, travelling along the direction.
    virtual void WaterWheelCollided(xBase*, const xVec3&, const xVec3&) {}
};

// The installed zQXHeroWorld (the stand-in until one is installed).
inline zServiceSeam<zQXHeroWorld> g_heroWorld;
