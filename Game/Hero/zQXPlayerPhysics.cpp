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
#include "Game/Hero/zQXHeroContacts.h"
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

constexpr float kBounceNormalY = 0.98f;      // steeper contacts do not bounce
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

bool IsEntity(const xBase* object)
{
    return object && (object->baseFlags & XBASE_ENTITY);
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

zQXHeroProxyListener* zQXPlayer::ProxyListener() const
{
    return pCharacterProxyListener;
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
    const zQXContactSide other = zQXContactSideOf(point.m_rootCollidableB, point.m_shapeKeyB);
    if (!other.object)
        return;
    const xVec3 n = zQXContactNormal(point);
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
        if (zBouncer* bouncer = zQXNPCBouncer(other.object))
            g_heroWorld->BouncePlayer(bouncer, player, n);
    }
}

bool zQXPlayerCharacterProxyCollisionListener::RidesFloor(const xBase* floor) const
{
    return zQXPlayer::RidesByPhysicsDrive(floor);
}

void zQXPlayerCharacterProxyCollisionListener::OnFloorContact(xBase* object)
{
    // Standing on an NPC or a player.
    const uint32_t type = object->baseType;
    if (IsEntity(object) && (type == QX_RTTID_NPC_BASE || type == QX_RTTID_NPC_ENTITY || type == QX_RTTID_PLAYER))
        player->zPlayerFlags |= kFlagOnCharacter;
    else
        player->zPlayerFlags &= ~kFlagOnCharacter;
}

void zQXPlayerCharacterProxyCollisionListener::OnContact(xBase* object)
{
    if (object->baseType == QX_RTTID_SPINNER)
        g_game.world->SpinnerHitDamage(object, player);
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
    ScanContacts(*hero, proxy, manifold, input, hero->powerupState == ePowerup_Invincibility && !inCheckSupport);

    // Wedged between slopes facing each other: a contact leans against the
    // floor's downhill direction.
    const xVec3 flat{hero->floor_normal.x, 0.0f, hero->floor_normal.z};
    if (flat.x != 0.0f || flat.z != 0.0f)
    {
        for (const hkpRootCdPoint& point : manifold)
        {
            if (zQXContactNormal(point).dot(flat) < 0.0f)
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
            const zQXContactSide other = zQXTouchedSide(manifold[i]);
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
