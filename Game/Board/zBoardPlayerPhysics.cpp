// The board hero's body in the physics world: the capsule character proxy on
// the player layer (HavokSetup), its ground test (the walkable slope, then a
// ray down with the stair rules), and its contact listener's callbacks.
#include "Game/Board/zBoardPlayerPhysics.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Board/zBoardPlayer.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Hero/zQXPlayerPhysics.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpShape.h"
#include "Platform/Physics/hkpWorld.h"

namespace {

// Set on the board hero's phantom (its readers give it its meaning).
constexpr uint64_t kPropertyBoardPhantom = 0x1A0A;
constexpr float kProxyMaxSlope = 1.5707964f; // radians: the proxy refuses no slope itself
constexpr float kFlatSupportY = 0.99f;

xVec3 BoardModelPosition(const zBoardPlayer& board)
{
    const World::xOGModel* model = board.Model();
    return model ? model->Mat.pos : xVec3{};
}

} // namespace

// --- Setting up -----------------------------------------------------------------------------

void zBoardPlayer::HavokSetup()
{
    if (characterController.controllerType != xHavokCharacterController::NONE)
        return;
    capRadius = GetCapsuleRadius();
    const float height = GetCapsuleHeight();
    auto* shape = new hkpCapsuleShape(hkVector4(0, capRadius, 0), hkVector4(0, height - capRadius, 0), capRadius);
    auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform::getIdentity(), ePlayerLayer);
    shape->removeReference(); // the phantom holds it
    phantom->addProperty(kPropertyBoardPhantom, hkpPropertyValue{1});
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
    info.m_dynamicFriction = 1.0f;
    info.m_staticFriction = 0.0f;
    info.m_keepContactTolerance = 0.1f;
    info.m_up = hkVector4(0, 1, 0); // the opposite of a gravity of (0, -9.8, 0)
    info.m_extraUpStaticFriction = 0.0f;
    info.m_extraDownStaticFriction = 0.0f;
    info.m_shapePhantom = phantom;
    info.m_keepDistance = 0.05f;
    info.m_contactAngleSensitivity = 10.0f;
    info.m_userPlanes = 7;
    info.m_maxCharacterSpeedForSolver = 10.0f;
    info.m_characterStrength = 40000.0f;
    info.m_characterMass = pWeight;
    info.m_maxSlope = kProxyMaxSlope;
    info.m_penetrationRecoverySpeed = 1.0f;
    info.m_maxCastIterations = 10;
    info.m_refreshManifoldInCheckSupport = true;
    auto* proxy = new hkpCharacterProxy(info);
    if (hkpWorld* world = xHavok_GetWorld())
        world->addPhantom(phantom);
    phantom->removeReference(); // the proxy and the world hold it
    characterController.SetCharacterProxy(proxy);
    proxy->removeReference(); // the controller holds it
    characterController.SetPosition(position);

    pCharacterProxyListener = new zBoardPlayerCharacterProxyCollisionListener(this);
    proxy->addCharacterProxyListener(pCharacterProxyListener);
}

void zBoardPlayer::ReleasePhysics()
{
    if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy(); proxy && pCharacterProxyListener)
        proxy->removeCharacterProxyListener(pCharacterProxyListener);
    if (pCharacterProxyListener)
        pCharacterProxyListener->removeReference();
    pCharacterProxyListener = nullptr;
}

zQXHeroProxyListener* zBoardPlayer::ProxyListener() const
{
    return pCharacterProxyListener;
}

bool zBoardPlayer::SkipCharacterProxyHavokUpdate()
{
    // The held bungee ball's return carries the hero: the board hero's own
    // ball link is only ever cleared, so no ball returns with it.
    if (CurrentActionID() == BOARD_ACTION_BUNGEE_BALL && bungeeBallActiveLink &&
        g_heroWorld->BallIsReturning(bungeeBallActiveLink))
        return true;
    return zCommonPlayer::SkipCharacterProxyHavokUpdate();
}

// --- Ground support -------------------------------------------------------------------------

bool zBoardPlayer::CheckGroundSupport()
{
    if (floor_normal.y < characterController.GetMaxSlopeCosine())
        return false;
    hkpCharacterProxy* proxy = characterController.GetCharacterProxy();
    hkpWorld* world = xHavok_GetWorld();
    if (!proxy || !world)
        return false;
    const float up = floorRayCastDistanceUp, down = floorRayCastDistanceDown;
    const hkVector4 origin = proxy->getPosition();
    hkpWorldRayCastInput ray;
    ray.m_from = origin + hkVector4(0, up, 0);
    ray.m_to = origin - hkVector4(0, down, 0);
    ray.m_filterInfo = ePlayerLayer;
    hkpClosestRayHitCollector collector;
    world->castRay(ray, collector);
    if (!collector.hasHit())
        return false;
    const hkpWorldRayCastOutput& hit = collector.getHit();
    // How far below the proxy origin the floor lies.
    const float depth = hit.m_hitFraction * (up + down) - up;
    const float radius = GetCapsuleRadius();
    const float normalY = hit.m_normal.y();
    if (normalY * (depth + radius) > stairDetectionTolerance + radius + proxy->m_keepDistance)
    {
        // Lower than the capsule reaches: a step down counts while it deepens.
        if (!(depth > stairClimbLastHeight + stairClimbEpsilon))
            return false;
        stairClimbLastHeight = depth;
    }
    else
        stairClimbLastHeight = 0.0f;
    if (normalY >= maxSlopeCosine)
        return true;
    if (floor_normal.y > kFlatSupportY)
        floor_normal = {hit.m_normal.x(), normalY, hit.m_normal.z()};
    return false;
}

// --- The listener ---------------------------------------------------------------------------

void zBoardPlayerCharacterProxyCollisionListener::contactPointAddedCallback(const hkpCharacterProxy*,
                                                                             const hkpRootCdPoint& point)
{
    if (!player)
        return;
    const zQXContactSide other = zQXContactSideOf(point.m_rootCollidableB, point.m_shapeKeyB);
    if (!other.object)
        return;
    const xVec3 n = zQXContactNormal(point);
    // Only a touch at the hero's feet bounces it, never one at its shoulders.
    if (zQXContactPosition(point).y - BoardModelPosition(*player).y > kBounceHeight)
        return;
    if (other.body && other.object->baseType == QX_RTTID_TRAMPOLINE)
        g_heroWorld->TrampolineBouncePlayer(other.object, player, n);
    else if (other.phantom && other.object->baseType == QX_RTTID_NPC_ENTITY)
    {
        if (zBouncer* bouncer = zQXNPCBouncer(other.object))
            g_heroWorld->BouncePlayer(bouncer, player, n);
    }
}

bool zBoardPlayerCharacterProxyCollisionListener::RidesFloor(const xBase* floor) const
{
    return zBoardPlayer::RidesByPhysicsDrive(floor);
}

void zBoardPlayerCharacterProxyCollisionListener::processConstraintsCallback(const hkpCharacterProxy* proxy,
                                                                             const hkArray<hkpRootCdPoint>& manifold,
                                                                             hkpSimplexSolverInput& input)
{
    zBoardPlayer* board = player;
    if (!board)
        return;
    ScanContacts(*board, proxy, manifold, input,
                 board->powerupModelState == eBoardPowerup_Invincibility && !inCheckSupport);
    // Last, the camera's planes that keep the hero on screen.
    zPlayerConstrainer::AddCharacterProxyConstrains(board->playerIndex, input);
}
