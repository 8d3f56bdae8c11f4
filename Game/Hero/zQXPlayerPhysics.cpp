// The hero's body in the physics world: the capsule character proxy it builds
// (HavokSetup), the extra ground test that decides whether a floor contact
// really holds the hero up (CheckGroundSupport: the push down sloped teeter
// platforms, five short rays under the hero, steps down and their deepening
// rule), and its contact listener's three callbacks.
#include "Game/Hero/zQXPlayerPhysics.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Entities/zEnt.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCInfoNode.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpShape.h"
#include "Platform/Physics/hkpWorld.h"
#include "Schema/Sext/Entities.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// World-object properties the listener writes.
constexpr uint64_t kPropertyToucher = 333;       // a body that wants the hero's address when touched
constexpr uint64_t kPropertyContactNormalX = 111; // a fast projectile's contact normal, x, y, z
constexpr uint64_t kPropertyContactNormalY = 112;
constexpr uint64_t kPropertyContactNormalZ = 113;

constexpr float kBounceNormalY = 0.98f;      // steeper contacts do not bounce
constexpr float kFloorContactHeight = 0.2f;  // a floor contact lies less than this above the proxy origin
constexpr float kProjectileTouchSpeed = 2.0f; // units a second
constexpr float kFlatFloorY = 0.999f;         // sloped platforms push only on steeper floors
constexpr float kNearlyVerticalY = 0.99f;
constexpr float kSlopePushMax = 10.0f;        // units a second
constexpr float kSinSlopePushStart = 0.17364818f; // sin 10 degrees
// A slope's sine worked out from its normal is a few units in the last place
// off; a slope of 10 degrees stays one that does not push.
constexpr float kSlopeSineRounding = 1e-5f;
constexpr float kSinSlopePushFull = 0.5f;         // sin 30 degrees
constexpr uint32_t kFlagOnCharacter = 0x2000;     // zPlayerFlags: the floor is an NPC or a player

xVec3 ToVec(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}

// The hero's proxy origin: the model's position raised by the proxy's offset.
xVec3 HeroProxyOrigin(zQXPlayer& hero)
{
    xVec3 at{};
    if (World::xOGModel* model = hero.Model())
        at = model->Mat.pos;
    at.y += hero.GetCharacterProxyYOffset();
    return at;
}

// One side of a contact: its game object and its body (rigid body, else phantom).
struct ContactSide
{
    xBase* object = nullptr;
    hkpRigidBody* body = nullptr;
    hkpPhantom* phantom = nullptr;
    hkpShapeKey key = HK_INVALID_SHAPE_KEY;

    hkpWorldObject* WorldObject() const
    {
        return body ? static_cast<hkpWorldObject*>(body) : static_cast<hkpWorldObject*>(phantom);
    }
};

ContactSide SideOf(const hkpCollidable* collidable, hkpShapeKey key)
{
    ContactSide side;
    if (!collidable)
        return side;
    side.object = xBaseFromHavok(collidable);
    side.body = hkGetRigidBody(collidable);
    if (!side.body)
        side.phantom = hkGetPhantom(collidable);
    side.key = key;
    return side;
}

// The side a contact's touched object is on: the one that is not the player.
const ContactSide& TouchedSide(const ContactSide& a, const ContactSide& b)
{
    const bool aPlayer = a.object && a.object->baseType == QX_RTTID_PLAYER;
    const bool bPlayer = b.object && b.object->baseType == QX_RTTID_PLAYER;
    return bPlayer && !aPlayer ? a : b;
}

bool IsEntity(const xBase* object)
{
    return object && (object->baseFlags & XBASE_ENTITY);
}

// The NPC's bouncer when the object is an NPC entity that has one.
zBouncer* NPCBouncer(xBase* object)
{
    auto* entity = dynamic_cast<zNPCEntity*>(object);
    zNPCBase* npc = entity ? entity->owner : nullptr;
    auto* node = npc ? dynamic_cast<zNPCInfoNodeBouncer*>(npc->GetInfoNode(eNPCInfoNodeType_Bouncer)) : nullptr;
    return node ? node->bouncer : nullptr;
}

hkpPropertyValue FloatProperty(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return hkpPropertyValue{bits};
}

void SetProperty(hkpWorldObject* object, uint64_t key, hkpPropertyValue value)
{
    if (object->hasProperty(key))
        object->editProperty(key, value);
    else
        object->addProperty(key, value);
}

// The surface's yaw (radians about +y) of the body's frame: its forward axis,
// or its x axis when either frame's forward axis is too near the vertical.
float SurfaceYawChange(const hkQuaternion& before, const hkQuaternion& step)
{
    const hkQuaternion after = step * before;
    hkVector4 f0 = quatRotate(before, hkVector4(0, 0, 1));
    hkVector4 f1 = quatRotate(after, hkVector4(0, 0, 1));
    if (std::fabs(f0.y()) >= 0.7071f || std::fabs(f1.y()) >= 0.7071f)
    {
        f0 = quatRotate(before, hkVector4(1, 0, 0));
        f1 = quatRotate(after, hkVector4(1, 0, 0));
    }
    return xDangleClamp(std::atan2(f1.x(), f1.z()) - std::atan2(f0.x(), f0.z()));
}

} // namespace

// --- The ray collector ------------------------------------------------------------------

void zQXCastCollector::addRayHit(const hkpWorldRayCastOutput& hit)
{
    if (!(hit.m_hitFraction < m_earlyOutHitFraction) || !xBaseFromHavok(hit.m_rootCollidable))
        return;
    hkpClosestRayHitCollector::addRayHit(hit);
}

// --- Setting up -------------------------------------------------------------------------

void zQXPlayer::HavokSetup()
{
    if (characterController.controllerType != xHavokCharacterController::NONE)
        return;
    capRadius = GetCapsuleRadius();
    const float height = GetCapsuleHeight();
    auto* shape =
        new hkpCapsuleShape(hkVector4(0, capRadius, 0), hkVector4(0, height - capRadius, 0), capRadius);
    auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform::getIdentity(), ePlayerLayer);
    shape->removeReference(); // the phantom holds it
    phantom->addProperty(kHavokPropertyHeroPhantom, hkpPropertyValue{1});
    phantom->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
    halfExtents = hkVector4(0.225f, 0.225f, 0.245f);

    xVec3 at{};
    if (World::xOGModel* model = Model())
    {
        model->Mat.pos.y += GetCharacterProxyYOffset();
        at = model->Mat.pos;
    }
    const hkVector4 position(at.x, at.y, at.z);
    hkpCharacterProxyCinfo info;
    info.m_position = position;
    info.m_velocity = hkVector4(0, 0, 0);
    info.m_keepContactTolerance = 0.1f;
    info.m_up = hkVector4(0, 1, 0);
    info.m_shapePhantom = phantom;
    info.m_keepDistance = 0.05f;
    info.m_userPlanes = 7;
    info.m_characterStrength = 40000.0f;
    info.m_maxSlope = 1.0471975f; // radians (60 degrees)
    info.m_maxCastIterations = 10;
    info.m_refreshManifoldInCheckSupport = true;
    info.m_dynamicFriction = 1.0f;
    info.m_staticFriction = 0.0f;
    info.m_extraUpStaticFriction = 0.0f;
    info.m_extraDownStaticFriction = 0.0f;
    info.m_contactAngleSensitivity = 10.0f;
    info.m_maxCharacterSpeedForSolver = 10.0f;
    info.m_characterMass = pWeight;
    info.m_penetrationRecoverySpeed = 1.0f;
    auto* proxy = new hkpCharacterProxy(info);
    if (hkpWorld* world = xHavok_GetWorld())
        world->addPhantom(phantom);
    phantom->removeReference(); // the proxy and the world hold it
    characterController.SetCharacterProxy(proxy);
    proxy->removeReference(); // the controller holds it
    characterController.SetPosition(position);

    pCharacterProxyListener = new zQXPlayerCharacterProxyCollisionListener(this);
    proxy->addCharacterProxyListener(pCharacterProxyListener);

    hkAabb box;
    box.m_min = box.m_max = position;
    // The hero keeps a reference of its own, so that the phantom outlives a
    // world torn down before the hero's Exit.
    floorSupportPhantom = new hkpAabbPhantom(box, ePlayerLayer);
    if (hkpWorld* world = xHavok_GetWorld())
        world->addPhantom(floorSupportPhantom);
}

void zQXPlayer::ReleasePhysics()
{
    if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy(); proxy && pCharacterProxyListener)
        proxy->removeCharacterProxyListener(pCharacterProxyListener);
    if (pCharacterProxyListener)
        pCharacterProxyListener->removeReference();
    pCharacterProxyListener = nullptr;
    if (floorSupportPhantom)
    {
        if (hkpWorld* world = floorSupportPhantom->getWorld())
            world->removePhantom(floorSupportPhantom);
        floorSupportPhantom->removeReference();
    }
    floorSupportPhantom = nullptr;
}

bool zQXPlayer::RidesByPhysicsDrive(const xBase* floor)
{
    if (!floor)
        return false;
    switch (floor->baseType)
    {
    case QX_RTTID_PLATFORM:
    case QX_RTTID_SIMPLE_OBJECT:
    case QX_RTTID_BUTTON:
    case QX_RTTID_TIKI:
    case QX_RTTID_INFLATABLE_PLATFORM:
        return true;
    default:
        return false;
    }
}

// --- Ground support ---------------------------------------------------------------------

bool zQXPlayer::CheckGroundSupport()
{
    // A sloped teeter platform pushes the hero down its slope: not at all up
    // to 10 degrees, fully from 30, and from 1 to the full push between.
    xBase* floor = floor_object.pointer;
    const xVec3 n = floor_normal;
    if ((zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) && floor && floor->baseType == QX_RTTID_PLATFORM &&
        IsEntity(floor) && static_cast<xEnt*>(floor)->subType == PLATFORM_MOTION_TEETER && n.y <= kFlatFloorY)
    {
        xVec3 right = xVec3::cross(n, xVec3{0, 1, 0});
        right.NormalizeSafe();
        xVec3 down = xVec3::cross(n, right);
        down.NormalizeSafe();
        const float t = -down.y; // the sine of the slope
        float push = 0.0f;
        if (t >= kSinSlopePushFull)
            push = kSlopePushMax;
        else if (t > kSinSlopePushStart + kSlopeSineRounding)
            push = 1.0f + (kSlopePushMax - 1.0f) * (t - kSinSlopePushStart) / (kSinSlopePushFull - kSinSlopePushStart);
        surfaceVelocity += down * push;
    }

    if (n.y < characterController.GetMaxSlopeCosine())
        return false;
    if (floorSupportOnBothSides)
    {
        stairClimbLastHeight = 0.0f;
        return true;
    }
    hkpCharacterProxy* proxy = characterController.GetCharacterProxy();
    if (!proxy || !floorSupportPhantom || !floorSupportPhantom->getWorld())
        return false;

    // Five short rays down through the hero's origin and four points a
    // tenth of a unit around it, against what the box phantom overlaps.
    const hkVector4 origin = proxy->getPosition();
    const float up = floorRayCastDistanceUp, below = floorRayCastDistanceDown;
    const float offsets[5][2] = {{0, 0}, {0.1f, 0}, {-0.1f, 0}, {0, 0.1f}, {0, -0.1f}};
    hkpWorldRayCastInput rays[5];
    hkAabb box;
    box.m_min = box.m_max = origin + hkVector4(0, up, 0);
    for (int i = 0; i < 5; ++i)
    {
        const hkVector4 at = origin + hkVector4(offsets[i][0], 0, offsets[i][1]);
        rays[i].m_from = at + hkVector4(0, up, 0);
        rays[i].m_to = at - hkVector4(0, below, 0);
        rays[i].m_filterInfo = ePlayerLayer;
        box.m_min.setMin(rays[i].m_from);
        box.m_min.setMin(rays[i].m_to);
        box.m_max.setMax(rays[i].m_from);
        box.m_max.setMax(rays[i].m_to);
    }
    floorSupportPhantom->setAabb(box);

    const float radius = GetCapsuleRadius();
    bool hit = false;
    float bestScore = 0.0f, bestDepth = 0.0f;
    hkVector4 steepest(0, 0, 0); // the hit normal with the largest y
    for (const hkpWorldRayCastInput& ray : rays)
    {
        zQXCastCollector collector;
        floorSupportPhantom->castRay(ray, collector);
        if (!collector.hasHit())
            continue;
        const hkpWorldRayCastOutput& out = collector.getHit();
        // How far below the proxy origin the hit lies.
        const float depth = out.m_hitFraction * (up + below) - up;
        const float score = (depth + radius) * out.m_normal.y();
        if (!hit || score < bestScore)
        {
            bestScore = score;
            bestDepth = depth;
        }
        if (out.m_normal.y() > steepest.y())
            steepest = out.m_normal;
        hit = true;
    }
    if (!hit)
        return false;

    const float limit = radius + stairDetectionTolerance + proxy->m_keepDistance;
    if (bestScore > limit)
    {
        // A step down: accepted only while it keeps deepening.
        if (!(bestDepth > stairClimbLastHeight + stairClimbEpsilon))
            return false;
        stairClimbLastHeight = bestDepth;
    }
    else
        stairClimbLastHeight = 0.0f;

    if (steepest.y() >= maxSlopeCosine)
        return true;
    if (floor_normal.y > kNearlyVerticalY)
        floor_normal = ToVec(steepest);
    return false;
}

// --- The listener -----------------------------------------------------------------------

void zQXPlayerCharacterProxyCollisionListener::contactPointAddedCallback(const hkpCharacterProxy*,
                                                                          const hkpRootCdPoint& point)
{
    if (!player)
        return;
    const ContactSide other = SideOf(point.m_rootCollidableB, point.m_shapeKeyB);
    if (!other.object)
        return;
    const xVec3 n = ToVec(point.m_contact.getNormal());
    if (other.body && other.object->baseType == QX_RTTID_TRAMPOLINE)
    {
        if (n.y <= kBounceNormalY)
            return;
        g_heroWorld->TrampolineBouncePlayer(other.object, player, n);
        // Its bounce animation: state 2 at its own speed, no blend.
        unsigned char words[12];
        Endian::StoreBig(words, uint32_t{2});
        Endian::StoreBig(words + 4, 0.0f);
        Endian::StoreBig(words + 8, 0.0f);
        zEntEvent(player, 0, other.object, eEventAnimPlay, reinterpret_cast<Sext::EventAny*>(words), sizeof words,
                  FE_NO);
        return;
    }
    if (other.object->baseType == QX_RTTID_NPC_ENTITY && (other.body || other.phantom) && n.y > kBounceNormalY)
    {
        if (zBouncer* bouncer = NPCBouncer(other.object))
            g_heroWorld->BouncePlayer(bouncer, player, n);
    }
}

void zQXPlayerCharacterProxyCollisionListener::objectInteractionCallback(hkpCharacterProxy*,
                                                                          const hkpCharacterObjectInteractionEvent& event,
                                                                          hkpCharacterObjectInteractionResult& result)
{
    // The hero never pushes NPC bodies.
    const xBase* object = xBaseFromHavok(event.m_body);
    if (object && object->baseType == QX_RTTID_NPC_ENTITY)
        result.m_objectImpulse.setZero();
}

void zQXPlayerCharacterProxyCollisionListener::processConstraintsCallback(const hkpCharacterProxy* proxy,
                                                                           const hkArray<hkpRootCdPoint>& manifold,
                                                                           hkpSimplexSolverInput& input)
{
    zQXPlayer* hero = player;
    if (!hero)
        return;
    hero->floorSupportOnBothSides = false;
    hero->surfaceVelocity = {};
    hero->surfaceAngularVelocity = 0.0f;
    hero->pSurface = nullptr;
    hero->floor_normal = {};
    hero->floor_object = {FLOOR_XENT, nullptr};

    bool haveFloor = false;
    xEnt* floorEntity = nullptr;
    ContactSide floor;
    const xVec3 origin = HeroProxyOrigin(*hero);
    const bool invincible = hero->powerupState == ePowerup_Invincibility && !inCheckSupport;
    xBase* damaged[kMaxInvincibilityHits];
    int damagedCount = 0;

    for (size_t i = 0; i < manifold.size(); ++i)
    {
        const hkpRootCdPoint& point = manifold[i];
        const ContactSide a = SideOf(point.m_rootCollidableA, point.m_shapeKeyA);
        const ContactSide b = SideOf(point.m_rootCollidableB, point.m_shapeKeyB);
        if (!a.object || !b.object)
            continue;
        // The hero's side is the player; the other is what it touches.
        const ContactSide& touched = TouchedSide(a, b);
        xBase* object = touched.object;
        const xVec3 n = ToVec(point.m_contact.getNormal());
        const xVec3 at = ToVec(point.m_contact.getPosition());

        if (object->baseType == QX_RTTID_INFLATABLE_PLATFORM && i < input.m_constraints.size())
        {
            const xVec3 v = g_heroWorld->InflatableScaleVelAtPoint(object, at);
            input.m_constraints[i].m_velocity += hkVector4(v.x, v.y, v.z);
        }

        if (n.y >= hero->floor_normal.y)
        {
            hero->floor_normal = n;
            if (at.y - origin.y < kFloorContactHeight)
            {
                const uint32_t type = object->baseType;
                if (IsEntity(object) &&
                    (type == QX_RTTID_NPC_BASE || type == QX_RTTID_NPC_ENTITY || type == QX_RTTID_PLAYER))
                    hero->zPlayerFlags |= kFlagOnCharacter;
                else
                    hero->zPlayerFlags &= ~kFlagOnCharacter;
                floorEntity = IsEntity(object) ? static_cast<xEnt*>(object) : nullptr;
                floor = touched;
                haveFloor = true;
            }
        }

        if (hkpWorldObject* body = touched.WorldObject())
        {
            if (body->hasProperty(kPropertyToucher))
                body->editProperty(kPropertyToucher,
                                   hkpPropertyValue{uint64_t(reinterpret_cast<uintptr_t>(static_cast<xBase*>(hero)))});
            if (object->baseType == QX_RTTID_PROJECTILE_ASSET)
            {
                const xVec3 velocity = g_worldObjectCombat->ProjectileVelocity(object);
                if (velocity.length() > kProjectileTouchSpeed)
                {
                    SetProperty(body, kPropertyContactNormalX, FloatProperty(n.x));
                    SetProperty(body, kPropertyContactNormalY, FloatProperty(n.y));
                    SetProperty(body, kPropertyContactNormalZ, FloatProperty(n.z));
                    if (zProjectile* projectile = g_worldObjectCombat->Projectile(object))
                    {
                        ProjectileCollisionDetails details;
                        details.hitObject = hero;
                        details.havokHitObject = proxy ? proxy->getShapePhantom() : nullptr;
                        details.contactPosition = at;
                        details.contactNormal = n;
                        details.projectileVelocity = velocity;
                        g_worldObjectCombat->ProcessCollision(projectile, details);
                    }
                }
            }
        }

        if (invincible && (object->baseType == QX_RTTID_NPC_ENTITY || object->baseType == QX_RTTID_TIKI) &&
            damagedCount < kMaxInvincibilityHits && std::find(damaged, damaged + damagedCount, object) ==
                                                         damaged + damagedCount)
        {
            damaged[damagedCount++] = object;
            hero->ApplyInvincibilityDamage(object);
        }

        if (object->baseType == QX_RTTID_SPINNER)
            g_game.world->SpinnerHitDamage(object, hero);
    }

    if (haveFloor)
    {
        if (floor.object && floor.body && zQXPlayer::RidesByPhysicsDrive(floor.object) && dt > 0.0f)
        {
            // The surface's motion at the hero: its spin about its centre of
            // mass over the step carries the hero round, plus its own velocity.
            // The body's velocities are those of its motion over the step for
            // every motion type.
            const btRigidBody* rb = floor.body->getBulletBody();
            hkVector4 linear = floor.body->getLinearVelocity();
            const hkVector4 angular = floor.body->getAngularVelocity();
            if (floor.object->baseType == QX_RTTID_INFLATABLE_PLATFORM)
            {
                const xVec3 swell = g_heroWorld->InflatableScaleVelAtPoint(floor.object, origin);
                linear += hkVector4(swell.x, swell.y, swell.z);
            }
            const float speed = angular.length();
            hkQuaternion step = hkQuaternion::getIdentity();
            if (speed * speed > 1e-5f)
                step = hkQuaternion(angular / speed, speed * dt);
            const hkVector4 com = rb ? rb->getCenterOfMassPosition() : floor.body->getPosition();
            const hkVector4 relative = hkVector4(origin.x, origin.y, origin.z) - com;
            const hkVector4 carried = (quatRotate(step, relative) - relative) / dt + linear;
            hero->surfaceVelocity = ToVec(carried);
            hero->surfaceAngularVelocity = SurfaceYawChange(floor.body->getRotation(), step) / dt;
        }
        if (floorEntity)
        {
            hero->floor_object = {FLOOR_XENT, floorEntity};
            if (floor.body)
            {
                xVec3 extra{};
                if (const Sext::SurfaceGamePlay* surface =
                        xGetSurface(floor.body, floor.key, hero->floor_normal, extra))
                {
                    hero->pSurface = surface;
                    hero->surfaceVelocity += extra;
                }
            }
        }
        else if (floor.object)
            hero->floor_object = {FLOOR_XBASE, floor.object};
    }

    // Wedged between slopes facing each other: a contact leans against the
    // floor's downhill direction.
    const xVec3 flat{hero->floor_normal.x, 0.0f, hero->floor_normal.z};
    if (flat.x != 0.0f || flat.z != 0.0f)
    {
        for (const hkpRootCdPoint& point : manifold)
        {
            if (ToVec(point.m_contact.getNormal()).dot(flat) < 0.0f)
            {
                hero->floorSupportOnBothSides = true;
                break;
            }
        }
    }

    // A returning bungee ball carries the hero through everything but the
    // damaging surfaces of entities.
    if (hero->CurrentActionID() == QX_ACTION_BUNGEE_BALL && hero->bungeeBallActiveLink &&
        g_heroWorld->BallIsReturning(hero->bungeeBallActiveLink))
    {
        size_t kept = 0;
        for (size_t i = 0; i < manifold.size() && i < input.m_constraints.size(); ++i)
        {
            const hkpRootCdPoint& point = manifold[i];
            const ContactSide a = SideOf(point.m_rootCollidableA, point.m_shapeKeyA);
            const ContactSide b = SideOf(point.m_rootCollidableB, point.m_shapeKeyB);
            const ContactSide& other = TouchedSide(a, b);
            bool damaging = false;
            if (IsEntity(other.object) && other.body)
            {
                bool fromTriangles = false;
                const Sext::SurfaceGamePlay* surface = xGetSurface(other.body, other.key, &fromTriangles);
                damaging = surface && surface->InstantDamageAmount.get() > 0.0f;
            }
            if (damaging)
                input.m_constraints[kept++] = input.m_constraints[i];
        }
        input.m_constraints.resize(kept);
    }
}
