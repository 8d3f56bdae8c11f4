// The contact sounds listener of one body: in the physics step's contact
// callbacks it lets surfaces change the contact (contacts with damaging
// surfaces get no response, friction mixes with surface friction, conveyors
// give their surface velocity), plays the owner's hit sound when a contact is
// confirmed and runs its scrape and roll sounds with hysteresis while contacts
// last. It lives as long as its body.
//
// A body's owner is the xBase in its user data; only an entity (XBASE_ENTITY)
// has surfaces. Who answers an owner's surface and an owner's sound set are the
// subsystems that own those objects, installed here: until they are, no owner
// has a surface or a sound set.
#pragma once

#include "Core/x/zSoundAsset.h"
#include "Platform/Physics/hkpCollisionListener.h"

class xBase;
namespace Sext {
struct SurfaceGamePlay;
}

// What one of the owner's sounds plays: the owner, the surface it touched, the
// volume, the position the sound follows and the owner's sound set.
struct SoundPlayData
{
    // The sound set of an owner of one type and the position its sounds follow;
    // null when the owner has none.
    using Source = zSoundSourcesPhysics* (*)(xBase* base, const xVec3** position);
    // The types with sound sets: simple objects (90), explosive objects (119),
    // projectiles (87), players (85), shrapnel fragments (228) and physics
    // objects (114). Other types are not taken.
    static void RegisterSource(uint32_t type, Source source);

    // Takes the base and surface; true when the base's type gives a sound set
    // that exists and is set up.
    bool InitFromWidget(xBase* base, const Sext::SurfaceGamePlay* surface);

    xBase* m_pBaseMakingSound = nullptr;
    const Sext::SurfaceGamePlay* m_pSurfaceMakingSound = nullptr;
    float m_volume = 0.0f;
    const xVec3* m_pSoundPos = nullptr;
    zSoundSourcesPhysics* m_pSounds = nullptr;
};

class EntCollisionListener : public hkpCollisionListener, public hkpEntityListener
{
public:
    // The surface of an entity's body at a touched sub-shape, and, when asked,
    // the surface's world velocity seen along `normal`; null when none.
    using SurfaceLookup = const Sext::SurfaceGamePlay* (*)(hkpRigidBody* body, hkpShapeKey key, const hkVector4* normal,
                                                     hkVector4* velocity);
    static void SetSurfaceLookup(SurfaceLookup lookup);

    // Registers itself on the body (which keeps three user words a contact
    // point); the first hit may sound `hitInterval` seconds from now.
    EntCollisionListener(hkpRigidBody* body, float hitInterval, float rippleInterval);
    ~EntCollisionListener() override = default;
    static void* operator new(size_t bytes) { return hkAllocate(bytes, 16); }
    static void operator delete(void* p) { hkDeallocate(p); }

    void contactPointAddedCallback(hkpContactPointAddedEvent& event) override;
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent& event) override;
    void contactProcessCallback(hkpContactProcessEvent& event) override;
    // The body is going: the listener leaves it and deletes itself.
    void entityDeletedCallback(hkpEntity* entity) override;

    void contactPointConfirmedCallback_Audio(hkpContactPointConfirmedEvent& event, const Sext::SurfaceGamePlay* surfaceA,
                                             const Sext::SurfaceGamePlay* surfaceB);
    void PlayPhysicsSoundHit();
    void PlayPhysicsSoundScrape();
    void PlayPhysicsSoundRoll();
    void StopPhysicsSoundScrape();
    void StopPhysicsSoundRoll();
    static void SFXEventPlay_Callback(zSoundAssetMultiple* sound, uint64_t ownerId, const Sext::SurfaceGamePlay* surface,
                                      float volume, const xVec3* position);

    SoundPlayData m_hitPlayData, m_processPlayData;
    bool m_IsPlayingScrape = false;
    int m_CountPlayingScrape = 0; // 0..kHysteresis
    bool m_IsPlayingRoll = false;
    int m_CountPlayingRoll = 0;
    float m_timerHitSoundInterval;    // seconds
    float m_timerHitSoundNextAllowed; // seconds of the system clock
    float m_timerRippleInterval, m_timerRippleNextAllowed;

    // Steps a scrape or roll must be seen (or missed) before it starts (or stops).
    static constexpr int kHysteresis = 10;

private:
    hkpRigidBody* m_body;
};

// The contact sounds of an entity's body with mass (hits at most every 0.25 s).
void EntCollisionListener_Attach(hkpRigidBody* body);
