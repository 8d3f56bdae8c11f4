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
    virtual void BallRelease(zBungeeBall*) = 0;
    // zBungeeBall::IsFlattened (popped and reinflating, or it let the hero go)
    // and IsPerformingFling (outgoing or returning).
    virtual bool BallIsFlattened(zBungeeBall*) = 0;
    virtual bool BallIsPerformingFling(zBungeeBall*) = 0;
    // zBungeeBall::IsWithinMovementTolerance (the hang position within 0.1 of
    // the point) and IsWithinHoldTolerance (within 0.25).
    virtual bool BallIsWithinMovementTolerance(zBungeeBall*, const xVec3&) = 0;
    virtual bool BallIsWithinHoldTolerance(zBungeeBall*, const xVec3&) = 0;
    // zBungeeBall::BallReturn (an outgoing fling turns back), DrawCords and
    // SetPlayerYaw (radians).
    virtual void BallReturn(zBungeeBall*) = 0;
    virtual void BallDrawCords(zBungeeBall*) = 0;
    virtual void BallSetPlayerYaw(zBungeeBall*, float) = 0;
    // zProjectileQXBombNPC::MountedBomb: the hero starts to mount the bomb
    // (MOUNT_MOUNTING); its mountState (MOUNT_NONE 0, MOUNT_MOUNTING 1,
    // MOUNT_ATTACHED 2); IsWithinMovementTolerance (the riding position within
    // 0.1 of the point). Getting off (below) clears the hero's bombLink.
    virtual void MountedBomb(zProjectile*) = 0;
    virtual int BombMountState(zProjectile*) = 0;
    virtual bool BombIsWithinMovementTolerance(zProjectile*, const xVec3&) = 0;
    // zProjectileQXBombNPC::UnMountedBomb: the hero gets off the bomb.
    virtual void UnMountedBomb(zProjectile*) = 0;
    // zTiki::GetCenter of a tiki (RTTID 161).
    virtual xVec3 TikiCenter(xBase*) = 0;
    // zTiki::CheckHammerRecoil: the tiki stops the hero's hammer (its kind
    // is 5, or its destructible's filter lacks the hammer's bit).
    virtual bool TikiCheckHammerRecoil(xBase*) = 0;
    // The plant trap's currentState is PLANT_Releasing.
    virtual bool PlantTrapReleasing(const zPlantTrap*) = 0;
    // zPlantTrap::ChangeState(PLANT_Releasing): the trap lets the hero go.
    virtual void PlantTrapRelease(zPlantTrap*) = 0;
    // zBungeeBall::IsReturning: the ridden ball is on its way back.
    virtual bool BallIsReturning(zBungeeBall*) = 0;
    // zBouncer::BouncePlayer of a trampoline's (RTTID 155) bouncer part: the
    // player bounced off it along the contact normal.
    virtual void TrampolineBouncePlayer(xBase*, zPlayer*, const xVec3&) = 0;
    // zBouncer::BouncePlayer of a bouncer (an NPC's bouncer info node).
    virtual void BouncePlayer(zBouncer*, zPlayer*, const xVec3&) = 0;
    // zInflatablePlatform::GetScaleVelAtPoint of an inflatable platform (RTTID
    // 163): how fast its surface moves at the point as it swells (units a second).
    virtual xVec3 InflatableScaleVelAtPoint(xBase*, const xVec3&) = 0;

    // What the hero's rides read of their objects.
    // zBungeeBall::GetYaw (radians); ClampYaw (true when the yaw lies outside
    // the ball's permitted range, with the correction back into it);
    // GetPlayerPosition (the hold position, 0.45 below the ball);
    // GetFlingDirection of a yaw; IsReadyForFling; BallFling along a direction.
    virtual float BallGetYaw(zBungeeBall*) = 0;
    virtual bool BallClampYaw(zBungeeBall*, float, float& correction) = 0;
    virtual xVec3 BallPlayerPosition(zBungeeBall*) = 0;
    virtual xVec3 BallFlingDirection(zBungeeBall*, float) = 0;
    virtual bool BallIsReadyForFling(zBungeeBall*) = 0;
    virtual void BallFling(zBungeeBall*, const xVec3&) = 0;
    // An event without parameters from `from` to the ball (FE_NO).
    virtual void BallEvent(zBungeeBall*, xBase*, uint32_t) = 0;
    // zProjectileQXBombNPC: GetPlayerPosition (the riding position, 0.6 above
    // the bomb), lastMovementDir (the direction it last rolled) and its
    // mountState written (the hero finishing the mount, MOUNT_ATTACHED).
    virtual xVec3 BombPlayerPosition(zProjectile*) = 0;
    virtual xVec3 BombLastMovementDir(zProjectile*) = 0;
    virtual void BombSetMountState(zProjectile*, int) = 0;
    // zPlantTrap: currentState (plantState, PLANT_Ready 1 .. PLANT_Destroyed
    // 12), Strength (0 when beaten), its model's position and the animation
    // package it offers a player by name (none for the plant trap).
    virtual int PlantTrapState(const zPlantTrap*) = 0;
    virtual float PlantTrapStrength(const zPlantTrap*) = 0;
    virtual xVec3 PlantTrapPosition(const zPlantTrap*) = 0;
    virtual zAnimPackage* PlantTrapPlayerAnimPackage(zPlantTrap*, int, zPlayer*) = 0;
    // The uids of a ball, a bomb and a trap (for the state dump).
    virtual uint64_t BallUID(zBungeeBall*) = 0;
    virtual uint64_t BombUID(zProjectile*) = 0;
    virtual uint64_t PlantTrapUID(const zPlantTrap*) = 0;

    // zWaterWheel::WaterCollided of a water wheel (RTTID 164): the hose's jet
    // strikes it at the point, travelling along the direction.
    virtual void WaterWheelCollided(xBase*, const xVec3&, const xVec3&) = 0;
};

// The stand-in: no ride, trap or bouncer.
class zQXHeroWorldStandIn : public zQXHeroWorld
{
public:
    void BallRelease(zBungeeBall*) override {}
    bool BallIsFlattened(zBungeeBall*) override { return false; }
    bool BallIsPerformingFling(zBungeeBall*) override { return false; }
    bool BallIsWithinMovementTolerance(zBungeeBall*, const xVec3&) override { return true; }
    bool BallIsWithinHoldTolerance(zBungeeBall*, const xVec3&) override { return true; }
    void BallReturn(zBungeeBall*) override {}
    void BallDrawCords(zBungeeBall*) override {}
    void BallSetPlayerYaw(zBungeeBall*, float) override {}
    void MountedBomb(zProjectile*) override {}
    int BombMountState(zProjectile*) override { return 0; }
    bool BombIsWithinMovementTolerance(zProjectile*, const xVec3&) override { return true; }
    void UnMountedBomb(zProjectile*) override {}
    xVec3 TikiCenter(xBase*) override { return {}; }
    bool TikiCheckHammerRecoil(xBase*) override { return false; }
    bool PlantTrapReleasing(const zPlantTrap*) override { return false; }
    void PlantTrapRelease(zPlantTrap*) override {}
    bool BallIsReturning(zBungeeBall*) override { return false; }
    void TrampolineBouncePlayer(xBase*, zPlayer*, const xVec3&) override {}
    void BouncePlayer(zBouncer*, zPlayer*, const xVec3&) override {}
    xVec3 InflatableScaleVelAtPoint(xBase*, const xVec3&) override { return {}; }
    float BallGetYaw(zBungeeBall*) override { return 0.0f; }
    bool BallClampYaw(zBungeeBall*, float, float& correction) override
    {
        correction = 0.0f;
        return false;
    }
    xVec3 BallPlayerPosition(zBungeeBall*) override { return {}; }
    xVec3 BallFlingDirection(zBungeeBall*, float) override { return {}; }
    bool BallIsReadyForFling(zBungeeBall*) override { return false; }
    void BallFling(zBungeeBall*, const xVec3&) override {}
    void BallEvent(zBungeeBall*, xBase*, uint32_t) override {}
    xVec3 BombPlayerPosition(zProjectile*) override { return {}; }
    xVec3 BombLastMovementDir(zProjectile*) override { return {}; }
    void BombSetMountState(zProjectile*, int) override {}
    int PlantTrapState(const zPlantTrap*) override { return 0; }
    float PlantTrapStrength(const zPlantTrap*) override { return 0.0f; }
    xVec3 PlantTrapPosition(const zPlantTrap*) override { return {}; }
    zAnimPackage* PlantTrapPlayerAnimPackage(zPlantTrap*, int, zPlayer*) override { return nullptr; }
    uint64_t BallUID(zBungeeBall*) override { return 0; }
    uint64_t BombUID(zProjectile*) override { return 0; }
    uint64_t PlantTrapUID(const zPlantTrap*) override { return 0; }
    void WaterWheelCollided(xBase*, const xVec3&, const xVec3&) override {}
};

// The installed zQXHeroWorld (the stand-in until one is installed).
inline zServiceSeam<zQXHeroWorld, zQXHeroWorldStandIn> g_heroWorld{
    zSubsystems::worldObjects, "the bungee balls, rolling bombs, plant traps, tikis, trampolines, NPC bouncers and "
                               "inflatable platforms the hero rides and touches, and the water wheels his jet turns"};
