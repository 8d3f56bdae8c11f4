// The contact sounds listener's callbacks.
#include "Core/x/EntCollisionListener.h"

#include "Core/x/xBase.h"
#include "Core/x/xBaseHavok.h"
#include "Engine/System/Game.h"
#include "Engine/System/Time.h"
#include "Platform/OS/OS.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Sound.h"

#include <cmath>

namespace {

// The sound-set sources by owner type, in the order of the types' table.
constexpr uint32_t kSoundTypes[] = {90, 119, 87, 85, 228, 114};
// Runs parallel to kSoundTypes: entry i serves type i, and stays null until RegisterSource fills
// it.
SoundPlayData::Source s_sources[std::size(kSoundTypes)] = {};
// While this is null, SurfaceAt finds no surface, so contacts keep the bodies' own friction and no
// conveyor acts.
EntCollisionListener::SurfaceLookup s_surfaceLookup = nullptr;

// Relative speeds (units a second) below which two touching bodies count as
// rolling, and the tangential centre speed above which they do.
constexpr float kRollContactSpeed = 0.1f;
constexpr float kRollCentreSpeed = 0.5f;

float Now()
{
    // The ticks are scaled as a double and narrowed to float last, because a large tick count
    // would lose its low digits as a float.
    return float(double(OSGetTime()) * System::TimePrivate::secondsPerTick);
}

const hkpRigidBody* BodyOf(const hkpCollidable* collidable)
{
    // The cast is unchecked, so a collidable's owner must be a rigid body. A null collidable gives
    // a null body.
    return collidable ? static_cast<const hkpRigidBody*>(collidable->getOwner()) : nullptr;
}

// The surface of the body's owner at the sub-shape, for an entity whose shape
// is not a list; null otherwise.
const Sext::SurfaceGamePlay* SurfaceAt(const hkpRigidBody* body, hkpShapeKey key, const hkVector4* normal = nullptr,
                                 hkVector4* velocity = nullptr)
{
    const xBase* owner = xBaseFromHavok(body);
    // The shape is looked at last, once the body is known to have an entity as its owner.
    if (!s_surfaceLookup || !owner || !(owner->baseFlags & XBASE_ENTITY) ||
        body->getCollidable()->getShape()->getType() == HK_SHAPE_LIST)
        return nullptr;
    return s_surfaceLookup(const_cast<hkpRigidBody*>(body), key, normal, velocity);
}

// The velocity of the body's material at a point of the world.
hkVector4 PointVelocity(const hkpRigidBody* body, const hkVector4& point)
{
    // Bullet wants the point relative to the centre of mass and adds the spin's share to the
    // linear velocity. A body spinning in place at 2 radians a second moves at 1 unit a second
    // half a unit from its axis.
    const btRigidBody* b = body->getBulletBody();
    return b->getVelocityInLocalPoint(point - b->getCenterOfMassPosition());
}

// One step of a scrape's or roll's hysteresis.
template <class Start, class Stop>
void Hysteresis(bool detected, int& count, bool& playing, Start start, Stop stop)
{
    if (detected)
    {
        // The count is capped, so however long the contact has lasted, kHysteresis steps without
        // detection bring it back to zero.
        count = std::min(count + 1, EntCollisionListener::kHysteresis);
        // start has to set `playing` itself, as the Play methods do through the member passed
        // here; otherwise it would run again on each detected step at the cap.
        if (count == EntCollisionListener::kHysteresis && !playing)
            start();
    }
    else
    {
        count = std::max(count - 1, 0);
        // A gap too short to bring the count to zero does not interrupt the sound.
        if (count == 0 && playing)
            stop();
    }
}

} // namespace

// A type missing from kSoundTypes is ignored, and a second registration for a type replaces the
// first.
void SoundPlayData::RegisterSource(uint32_t type, Source source)
{
    for (size_t i = 0; i < std::size(kSoundTypes); ++i)
    {
        if (kSoundTypes[i] == type)
            s_sources[i] = source;
    }
}

bool SoundPlayData::InitFromWidget(xBase* base, const Sext::SurfaceGamePlay* surface)
{
    // The fields are overwritten before any test, so a failed call does not keep the set or
    // position of an earlier contact.
    m_pBaseMakingSound = base;
    m_pSurfaceMakingSound = surface;
    m_pSoundPos = nullptr;
    m_pSounds = nullptr;
    if (!base)
        return false;
    for (size_t i = 0; i < std::size(kSoundTypes); ++i)
    {
        // The listed types are distinct, so at most one source runs. It receives the address of
        // m_pSoundPos so that it can supply the position along with the set.
        if (kSoundTypes[i] == base->typeID && s_sources[i])
            m_pSounds = s_sources[i](base, &m_pSoundPos);
    }
    // A set that is found but not initialised also gives false, though m_pSounds then still points
    // to it.
    return m_pSounds && m_pSounds->IsInitialized();
}

void EntCollisionListener::SetSurfaceLookup(SurfaceLookup lookup)
{
    // The lookup is shared by all listeners, not held by one body.
    s_surfaceLookup = lookup;
}

// Both timers begin one interval ahead, so a body that lands as soon as it is created makes no hit
// sound. With 0.25, the first one can come a quarter of a second later.
EntCollisionListener::EntCollisionListener(hkpRigidBody* body, float hitInterval, float rippleInterval)
    : m_timerHitSoundInterval(hitInterval), m_timerHitSoundNextAllowed(Now() + hitInterval),
      m_timerRippleInterval(rippleInterval), m_timerRippleNextAllowed(Now() + rippleInterval), m_body(body)
{
    // The confirmed and process callbacks read entry 0 of each side's user data as the shape key,
    // so the contact points need room for it.
    body->setNumUserDatasInContactPointProperties(3);
    body->addCollisionListener(this);
    body->addEntityListener(this);
}

void EntCollisionListener::entityDeletedCallback(hkpEntity* entity)
{
    // The body must drop both registrations before the delete, or it would keep pointers to a
    // freed listener.
    entity->removeCollisionListener(this);
    entity->removeEntityListener(this);
    // The listener owns itself: it has to come from new, and no member may be touched after this
    // line.
    delete this;
}

void EntCollisionListener::contactPointAddedCallback(hkpContactPointAddedEvent& event)
{
    // The other body of the pair, at the sub-shape it touches.
    const hkpCdBody* other = BodyOf(event.m_bodyA->getRootCollidable()) == event.m_callbackFiredFrom ? event.m_bodyB
                                                                                                      : event.m_bodyA;
    const Sext::SurfaceGamePlay* surface = SurfaceAt(BodyOf(other->getRootCollidable()), other->getShapeKey());
    // A rejected point gives no collision response, so a surface that deals instant damage does
    // not hold the body up. Without a surface the point is kept.
    if (surface && surface->InstantDamageAmount.get() > 0)
        event.m_status = HK_CONTACT_POINT_REJECT;
}

void EntCollisionListener::contactPointConfirmedCallback(hkpContactPointConfirmedEvent& event)
{
    hkpContactPointProperties* properties = event.m_contactPointProperties;
    const hkpRigidBody* bodies[2] = {BodyOf(event.m_collidableA), BodyOf(event.m_collidableB)};
    if (!properties || !bodies[0] || !bodies[1])
        return;
    const Sext::SurfaceGamePlay* surfaces[2] = {};
    float friction[2];
    for (int side = 0; side < 2; ++side)
    {
        // The body's friction is the fallback; a surface found at the touched sub-shape replaces
        // it.
        friction[side] = bodies[side]->getFriction();
        surfaces[side] = SurfaceAt(bodies[side], properties->getExtendedUserData(side, 0));
        if (surfaces[side])
            friction[side] = surfaces[side]->Friction.get();
    }
    // The sound part returns early when neither owner has a usable set; as a separate method it
    // does not keep the friction below from being set.
    contactPointConfirmedCallback_Audio(event, surfaces[0], surfaces[1]);
    // The geometric mean lets a frictionless side win: 0.25 and 1 mix to 0.5, while 0 and 1 mix to
    // 0.
    const float mixed = std::sqrt(friction[0] * friction[1]);
    // A negative product makes the root NaN, which fails both comparisons, so it takes 0.5 just as
    // a value above 255 does.
    properties->setFriction(mixed >= 0 && mixed <= 255 ? mixed : 0.5f);
}

void EntCollisionListener::contactPointConfirmedCallback_Audio(hkpContactPointConfirmedEvent& event,
                                                               const Sext::SurfaceGamePlay* surfaceA,
                                                               const Sext::SurfaceGamePlay* surfaceB)
{
    hkpRigidBody* bodyA = const_cast<hkpRigidBody*>(BodyOf(event.m_collidableA));
    hkpRigidBody* bodyB = const_cast<hkpRigidBody*>(BodyOf(event.m_collidableB));
    // The owner that has a sound set makes the sound, with the other's surface.
    hkpRigidBody* sounding = bodyA;
    if (!m_hitPlayData.InitFromWidget(xBaseFromHavok(bodyA), surfaceB))
    {
        sounding = bodyB;
        if (!m_hitPlayData.InitFromWidget(xBaseFromHavok(bodyB), surfaceA))
            return;
    }
    const Sext::SoundPhysicsData* data = m_hitPlayData.m_pSounds->m_soundPhysicsData;
    if (data)
    {
        const float speed = std::fabs(event.m_projectedVelocity);
        const float low = data->MinVelocity.get(), high = data->MaxVelocity.get();
        // The volume rises linearly between the two speeds: with 2 and 10, a hit at 4 gets 0.25.
        // If both limits are equal, one of the first two cases applies and the division is not
        // reached.
        const float volume = speed <= low ? 0.0f : speed > high ? 1.0f : (speed - low) / (high - low);
        if (volume != 0)
        {
            // A hit with no volume does not get here, so it does not use up the interval that a
            // louder one may need.
            m_hitPlayData.m_volume = volume;
            PlayPhysicsSoundHit();
        }
    }
    // Scrapes and rolls from now on: the sounding body's pairs are processed
    // every step.
    if (!m_processPlayData.InitFromWidget(xBaseFromHavok(bodyA), surfaceB))
        m_processPlayData.InitFromWidget(xBaseFromHavok(bodyB), surfaceA);
    // This is reached even when the set has no physics data or the hit was silent.
    sounding->m_processContactCallbackDelay = 0;
}

void EntCollisionListener::PlayPhysicsSoundHit()
{
    const float now = Now();
    zSoundAssetMultiple* hit = m_hitPlayData.m_pSounds ? m_hitPlayData.m_pSounds->m_soundHit : nullptr;
    if (now < m_timerHitSoundNextAllowed || !hit)
        return;
    SFXEventPlay_Callback(hit, m_hitPlayData.m_pSounds->m_owner, m_hitPlayData.m_pSurfaceMakingSound,
                          m_hitPlayData.m_volume, m_hitPlayData.m_pSoundPos);
    // Just a hit that passed the test above moves the time on: after one at 10.0 with an interval
    // of 0.25, further hits stay silent until 10.25.
    m_timerHitSoundNextAllowed = now + m_timerHitSoundInterval;
}

void EntCollisionListener::PlayPhysicsSoundScrape()
{
    // The flag is set even when there is no set or no scrape sound, so Hysteresis does not retry
    // on each step.
    m_IsPlayingScrape = true;
    if (zSoundSourcesPhysics* set = m_processPlayData.m_pSounds)
        SFXEventPlay_Callback(set->m_soundScrape, set->m_owner, m_processPlayData.m_pSurfaceMakingSound,
                              m_processPlayData.m_volume, m_processPlayData.m_pSoundPos);
}

void EntCollisionListener::PlayPhysicsSoundRoll()
{
    m_IsPlayingRoll = true;
    if (zSoundSourcesPhysics* set = m_processPlayData.m_pSounds)
        SFXEventPlay_Callback(set->m_soundRoll, set->m_owner, m_processPlayData.m_pSurfaceMakingSound,
                              m_processPlayData.m_volume, m_processPlayData.m_pSoundPos);
}

void EntCollisionListener::StopPhysicsSoundScrape()
{
    // Cleared whether or not there was a sound to stop, so that a later scrape can start again.
    m_IsPlayingScrape = false;
    zSoundSourcesPhysics* set = m_processPlayData.m_pSounds;
    if (set && set->m_soundScrape)
        set->m_soundScrape->Stop(set->m_owner);
}

void EntCollisionListener::StopPhysicsSoundRoll()
{
    m_IsPlayingRoll = false;
    zSoundSourcesPhysics* set = m_processPlayData.m_pSounds;
    if (set && set->m_soundRoll)
        set->m_soundRoll->Stop(set->m_owner);
}

// A null sound is accepted, which lets the scrape and roll methods pass their set's sound
// untested. Without a surface, 0xFFFFFFFF goes in place of its sound type.
void EntCollisionListener::SFXEventPlay_Callback(zSoundAssetMultiple* sound, uint64_t ownerId,
                                                 const Sext::SurfaceGamePlay* surface, float volume, const xVec3* position)
{
    if (!sound || System::gSysForceExit)
        return;
    // The event started now (none when the instance plays on) takes the volume.
    if (Audio::Event* event = sound->Play(ownerId, position, surface ? surface->SoundType.get() : 0xFFFFFFFFu))
        event->setVolume(volume);
}

void EntCollisionListener::contactProcessCallback(hkpContactProcessEvent& event)
{
    // An event without points leaves the hysteresis counts as they are; it does not count as a
    // step without detection.
    if (event.m_numContactPoints <= 0)
        return;
    const hkpRigidBody* bodies[2] = {BodyOf(event.m_collidableA), BodyOf(event.m_collidableB)};
    if (!bodies[0] || !bodies[1])
        return;

    // Conveyors: a moving surface carries what touches it.
    hkVector4 n = event.m_contactPoints[0].getNormal();
    n.setW(0);
    for (int side = 0; side < 2; ++side)
    {
        // The two sides face each other, so the second gets the normal reversed. The first contact
        // point stands for the whole pair here.
        const hkVector4 along = side == 0 ? n : -n;
        hkVector4 velocity(0, 0, 0);
        const Sext::SurfaceGamePlay* surface =
            SurfaceAt(bodies[side], event.m_contactPointProperties[0]->getExtendedUserData(side, 0), &along, &velocity);
        if (surface && surface->SurfaceVelocity.magnitude.get() != 0)
            hkpResponseModifier::setSurfaceVelocity(event, bodies[side], velocity);
    }

    const zSoundSourcesPhysics* set = m_processPlayData.m_pSounds;
    const Sext::SoundPhysicsData* data = set ? set->m_soundPhysicsData : nullptr;
    // This return comes after the conveyors, so bodies without sound data are still carried.
    if (!data)
        return;
    const float minRun = data->MinRun.get(), maxRun = data->MaxRun.get();
    // Maps MinRun to 0 and MaxRun to 1, which needs MaxRun above MinRun. With 1 and 5, a slide at
    // 3 gets a volume of 0.5.
    const float runScale = 1.0f / (maxRun - minRun);
    bool scraping = false, rolling = false;
    for (int i = 0; i < event.m_numContactPoints; ++i)
    {
        const hkpContactPoint& point = event.m_contactPoints[i];
        hkVector4 normal = point.getNormal();
        normal.setW(0);
        const hkVector4 rel = PointVelocity(bodies[1], point.getPosition()) - PointVelocity(bodies[0], point.getPosition());
        // Splits the relative velocity into a part along the unit normal and the slide across it:
        // with normal (0, 1, 0), a velocity of (3, -1, 0) has a rise of -1 and a run of 3.
        const float rise = rel.dot(normal);
        const float run = (rel - normal * rise).length();
        // MaxRun also limits the speed along the normal, so bodies that meet or part faster than
        // that are not scraping, however fast they slide.
        if (std::fabs(rise) < maxRun && run > minRun)
        {
            scraping = true;
            m_processPlayData.m_volume = std::min(1.0f, runScale * (run - minRun));
            // The first point that scrapes or rolls ends the loop, so at most one flag is set and
            // the other sound's count falls.
            break;
        }
        hkVector4 centres = bodies[1]->getLinearVelocity() - bodies[0]->getLinearVelocity();
        centres -= normal * centres.dot(normal);
        // In a roll the touching points nearly stand still while the centres move on: a ball of
        // radius 0.5 turning at 2 radians a second has a contact speed near 0 and a centre speed
        // of 1.
        if (rel.length() < kRollContactSpeed && centres.length() > kRollCentreSpeed)
        {
            rolling = true;
            break;
        }
    }
    // Both counts are stepped even when nothing was detected, as this is how a playing sound comes
    // to its stop. They belong to the listener, so all of its pairs share them.
    Hysteresis(scraping, m_CountPlayingScrape, m_IsPlayingScrape, [this] { PlayPhysicsSoundScrape(); },
               [this] { StopPhysicsSoundScrape(); });
    Hysteresis(rolling, m_CountPlayingRoll, m_IsPlayingRoll, [this] { PlayPhysicsSoundRoll(); },
               [this] { StopPhysicsSoundRoll(); });
}

void EntCollisionListener_Attach(hkpRigidBody* body)
{
    // The pointer need not be kept: the constructor registers the listener with the body, and
    // entityDeletedCallback frees it.
    new EntCollisionListener(body, 0.25f, 0.25f);
}
