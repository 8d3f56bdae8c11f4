// Hit spots: vulnerable spots that follow an NPC's bones as sphere phantoms of
// the physics world. A spot is active in its animation state, hit profile and
// time window; while active it follows its bone, and projectiles that touch it
// collide with it. When an NPC has hit spots, melee hits on it can be made to
// count only on an active spot struck from within its cone (zCombat).
#pragma once

#include "Core/x/xMath3.h"

#include <cstdint>

class hkpShapePhantom;
class xEnt;
namespace Sext {
struct HitSpot;
}

class zCombatHitSpot
{
public:
    // The spot's collision layer (eTriggersLayer).
    static constexpr uint32_t kFilterInfo = 15;

    // From the stored record: a sphere phantom at the origin marked as a hit spot
    // (and as one that triggers ignore), its user data the owner, added to the
    // physics world; inactive. A spot whose bone the owner's model lacks gets no
    // phantom and stays inactive (reported).
    void Init(const Sext::HitSpot* asset, xEnt* owner);
    // Active by the state and time of the first animation layer of the owner's
    // model and the profile; an active spot moves its phantom to its bone and lets
    // the projectiles touching it collide.
    void Update(unsigned char profile);
    bool IsActive(unsigned int stateID, float time, unsigned char profile) const;
    // Every projectile body the phantom overlaps is told of the collision.
    void ProcessPenetrations();
    // The phantom leaves the physics world and is released.
    void Destroy();

    const Sext::HitSpot* asset;
    xEnt* owner;
    xVec3 boneOffset;     // in the bone's frame
    xVec3 localDirection; // unit, bone frame: the way a blow must travel
    float cosAngle;       // of the accepted cone's half-angle
    bool active;
    xVec3 position;  // world, updated while active
    xVec3 direction; // world, updated while active
    hkpShapePhantom* havokPhantom; // null: none (the spot is skipped)
};
