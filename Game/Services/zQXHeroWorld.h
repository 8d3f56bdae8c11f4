// What the hero asks of the world objects it rides and touches: releasing the
// bungee ball it rides, getting off the rolling bomb it has mounted, the
// centre of a tiki and whether the plant trap holding it lets go. The world
// objects install their own; until then the stand-in has no ball, bomb, tiki
// or trap (a tiki's centre is its origin), and says so once at start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

#include "Core/x/xVec3.h"

class xBase;
class zBungeeBall;
class zPlantTrap;
class zProjectile;

class zQXHeroWorld
{
public:
    virtual ~zQXHeroWorld() = default;
    // zBungeeBall::BallRelease: the ball lets the hero go.
    virtual void BallRelease(zBungeeBall*) {}
    // zProjectileQXBombNPC::UnMountedBomb: the hero gets off the bomb.
    virtual void UnMountedBomb(zProjectile*) {}
    // zTiki::GetCenter of a tiki (RTTID 161).
    virtual xVec3 TikiCenter(xBase*) { return {}; }
    // The plant trap's currentState is PLANT_Releasing.
    virtual bool PlantTrapReleasing(const zPlantTrap*) { return false; }
};

// The installed zQXHeroWorld (the stand-in until one is installed).
inline zServiceSeam<zQXHeroWorld> g_heroWorld;
