// What the hero asks of the world objects it rides and touches: releasing the
// bungee ball it rides, getting off the rolling bomb it has mounted, and the
// centre of a tiki. The world objects install their own; until then the
// stand-in has no ball, bomb or tiki (a tiki's centre is its origin), and
// says so once at start-up.
#pragma once

#include "Game/Services/zServiceSeam.h"

#include "Core/x/xVec3.h"

class xBase;
class zBungeeBall;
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
};

// The installed zQXHeroWorld (the stand-in until one is installed).
inline zServiceSeam<zQXHeroWorld> g_heroWorld;
