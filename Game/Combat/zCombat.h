// The melee machinery an attacker owns (players point to one, every NPC with a
// combat component embeds one), with the owner's hit points. Attacks are data: a
// table of zCombatAttack entries, each tied to an animation state of the owner.
// Once a frame the combat system runs PostUpdate, which follows the owner's first
// animation layer to start, continue, re-arm, chain or end the running attack,
// moves up to six hit spheres with the owner's bones, sweeps each sphere from its
// last centre to its new one through the physics world while the attack's hit
// window is open, and deals one hit per object found through zCombatDamage, with
// a ring of the objects already hit so that one attack hits an object once.
#pragma once

#include "Core/x/xHierarchyBound.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/Time.h"
#include "Game/Combat/zCombatDamage.h"
#include "Schema/Sext/Events.h"

#include <cstdint>
#include <optional>

class xBase;
class xEnt;
class zCombatHitSpot;
struct xAnimState;
struct xModelInstance;

// The rumble an attack starts at `startTime` (animation seconds) through the
// rumble emitter `emitterID` (a scene object id); the four values scale a hammer
// attack's shake by the distance to the hero (units).
struct RumbleEffectParams
{
    float startTime;
    uint64_t emitterID;
    float QX_NMEHammerRumbleMax;
    float QX_NMEHammerRumbleMin;
    float QX_NMEHammerRumbleMaxDist;
    float QX_NMEHammerRumbleMinDist;
};

// One hit sphere of an attack: its radius (not positive: the attack's), the bone
// it follows (kNoHitBone: an empty slot) and its offset in the bone's frame.
struct hitBoneInfo
{
    float radius;
    uint16_t bone;
    xVec3 boneOffset;
};

constexpr uint16_t kNoHitBone = 0xFFFF;
constexpr int kCombatHitBones = 6;

// Bits of zCombatAttack::flags.
enum : uint16_t
{
    zCombatAttack_DamageDecays = 0x01, // damage drops by a third after every hit
    zCombatAttack_NoReaction = 0x02,   // hits carry zCombatDamage_NoReaction
    zCombatAttack_RearmOnLoop = 0x08,  // the already-hit ring is emptied each time the animation loops
    zCombatAttack_HitsExpire = 0x10,   // already-hit entries expire after one second
};

struct zCombatAttack;
// Called on every new hit of an attack.
using zCombatHitCB = void (*)(xEnt* attacker, const zCombatAttack* attack, xBase* victim, const xVec3* location,
                              const xVec3* normal);

// One attack-table entry, built by the player and NPC templates; read-only here.
struct zCombatAttack
{
    // Zeroed; source eHitSourceGENERAL, hitFilter ePlayerLayer, no level hits and
    // every hit bone empty.
    zCombatAttack();

    uint32_t state; // id (name hash) of the animation state the attack belongs to
    // Hit window in animation seconds; an end not after the start keeps the
    // window open to the end of the attack.
    float attackStart, attackEnd;
    float attackRadius;
    hitBoneInfo hitBones[kCombatHitBones];
    float damage; // of one hit; negative: no hit detection
    E_HAVOK_COLLIDE_FILTER_LAYER hitFilter;
    uint16_t flags;
    Sext::eHitSource source;
    bool hitsBSP; // the sweep also finds the level geometry
    float impact; // knock-back speed given to hit entities (units a second)
    uint16_t effect, hitEffect;
    float effectStart, effectEnd; // the attack's effect window, animation seconds
    uint32_t chainStateID; // attack state to chain into after the last time; 0: none
    RumbleEffectParams rumbleEffect;
    zCombatHitCB hitCB; // may be null
};

// A hit sphere now and one frame ago.
struct sphereInfo
{
    xSphere sphere;
    xSphere previousSphere;
};

class zCombat
{
public:
    // The already-hit ring's room.
    static constexpr int kHitObjects = 24;
    // Animation-state user flags: a state that starts an attack, one that continues one.
    static constexpr uint32_t kStateStartsAttack = 0x04000000;
    static constexpr uint32_t kStateContinuesAttack = 0x08000000;

    // Every penetrating body pair, filtered as it is added: floating collectibles
    // and shrapnel are never kept, a hit button only while it is enabled and
    // neither pressed nor winding; other owners, and bodies without one, are kept.
    class hkpCombatCdBodyPairCollector : public hkpAllCdBodyPairCollector
    {
    public:
        void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) override;

    protected:
        // Whether a pair whose second body belongs to `owner` (null: none) is kept.
        static bool Keeps(const xBase* owner);
    };
    // The same, dropping the level geometry first.
    class hkpCombatCdBodyPairCollectorNoBSP : public hkpCombatCdBodyPairCollector
    {
    public:
        void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) override;
    };

    // With `init`, the bound set up from it; without, `count` bone spheres.
    void Setup(const xHierarchyBoundInitData* init, unsigned int count, void* userData);
    // The bound initialised from `init` (cleared without it), the table and the
    // hit spots stored (not owned), full hit points, no running attack. The last
    // three arguments are not used.
    void Init(const xHierarchyBoundInitData* init, float masterRadius, int masterBone, const zCombatAttack* table,
              unsigned short tableSize, zCombatHitSpot* hitSpots, unsigned short hitSpotCount, float hitPoints,
              float scale, const char*, const char**, int);

    // The last table entry of that state; null when none.
    const zCombatAttack* FindAttackState(unsigned int stateID) const;
    void ClearRunningAttack(xEnt* owner);
    // The entry of stateID (null: none) becomes the running attack, timed from the
    // owner's first animation layer.
    const zCombatAttack* StartNewAttack(xEnt* owner, unsigned int stateID);
    // The largest of the running attack's hit end, effect end and rumble start;
    // the most negative float without a running attack.
    float GetRunningAttackLastTime() const;
    // The running attack's effect window is open (there must be one).
    bool ShouldRunEffect() const;

    // The per-frame work, run by the combat system only.
    void PostUpdate(xEnt* owner, float dt);

    // Whether a contact of `attacker` with `body` of `victim` counts: always,
    // unless the victim is an NPC body with a combat object, which is hit only on
    // an active hit spot from the right side, or anywhere when its hit profile is 0.
    bool CheckHitValid(const xBase* attacker, const hkpWorldObject* body, const xBase* victim,
                       const xVec3& location, const xVec3& normal) const;
    // An active hit spot of this combat object whose phantom is `body` has the
    // normal strictly inside its cone.
    bool CheckHitSpots(const hkpWorldObject* body, const xVec3& normal) const;
    // An active hit spot of this combat object owns `body`.
    bool CheckHitSpotActive(const hkpWorldObject* body) const;
    // Deals one hit of the running attack (there must be one); `allowCallback`
    // lets the attack's call-back run.
    void SendObjectHit(xEnt* attacker, xBase* victim, zHitTarget target, const xVec3* location,
                       const xVec3* normal, bool allowCallback);

    // The hammer rumble's distance range (QX_NMEHammerRumbleMinDist -
    // QX_NMEHammerRumbleMaxDist), taken from the first attack that needs it and
    // kept for the rest of the run.
    static std::optional<float> hammerRumbleRange;
    // The scene (its id) in which the first hit spot counts only while the hero
    // is buffed; 0: none.
    static uint32_t buffedHitSpotScene;

    xHierarchyBound bounds;
    uint32_t lastBoundUpdateTime;
    Sext::EventActionHit collParams; // sent to victims that are not entities
    float currentHitPoints, maximumHitPoints;
    uint16_t stateTableSize;
    const zCombatAttack* stateTable; // not owned
    const xAnimState* animationState; // the owner's state at the last post-update
    const zCombatAttack* runningAttack; // null: none
    float runningAttackTimer; // animation seconds
    xEnt* lastNPCDamaged;
    bool disableMovement, runningEffect, runningBlur, hitting, hitEnv, hitObject, forceReset;
    uint8_t hitObjectCount;
    int8_t firstValidHitObjectIndex, lastValidHitObjectIndex; // -1: empty
    xBase* hitObjects[kHitObjects];
    System::Time hitObjectsTime[kHitObjects]; // OS time of each hit
    float currentDamage; // of the next hit of the running attack
    float lastHitDamage;
    Sext::eHitSource lastHitSource;
    zHitTarget lastHitTarget;
    sphereInfo location[kCombatHitBones];
    uint32_t effectParam;
    zCombatHitSpot* hitSpots; // not owned
    uint16_t hitSpotCount;
    uint16_t hitProfile; // selects the active hit spots; 0 also lets hits away from them count

private:
    // Attack tracking from the owner's first animation layer; true when an attack
    // just began (its spheres start where they are).
    bool TrackAttack(xEnt* owner, float step);
    // The running attack's rumble when its start time falls in this step.
    void StartRumble(xEnt* owner, float step) const;
    // The sphere on the bone (with the bone's scale) at the offset in its frame.
    static void UpdateSphere(xSphere& sphere, uint16_t bone, const xModelInstance* model, const xVec3& offset);
    void CheckForHit(xEnt* owner);
    void ProcessHitCollection(xEnt* owner, const hkpAllCdBodyPairCollector& collector);
    // Drops expired entries (with zCombatAttack_HitsExpire) and appends the victim;
    // false when it is in the ring already or the ring is full.
    bool RecordHit(xBase* victim);
    // Knock-back, decayed damage and the NPC-or-player attack id of an entity hit.
    void DamageEntity(xEnt* attacker, xBase* victim, zHitTarget target, const xVec3& location, const xVec3& normal);
    // The generic hit event and, for a projectile's body, the projectile's answer.
    void HitObject(xEnt* attacker, xBase* victim, const xVec3& location, const xVec3& normal);
};

// The physics glue's vector of a point or direction, and back.
inline hkVector4 zCombatToHavok(const xVec3& v)
{
    return hkVector4(v.x, v.y, v.z);
}
inline xVec3 zCombatFromHavok(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}
// The contact position and normal of a penetrating pair.
void zCombatContact(const hkpRootCdBodyPair& pair, xVec3& location, xVec3& normal);
