// The steering's collision handlers: floor records for both body kinds, the
// wall net's boundary edges as solver planes for a proxy, spinner hits for a
// rigid body.
#include "Game/NPC/zNPCSteeringCollision.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xVec3Havok.h"
#include "Engine/Util/CachedCast.h"
#include "Engine/Util/RTTID.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCSteeringControl.h"
#include "Game/Nav/zWallNet.h"
#include "Game/Services/zGameServices.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>

namespace {

constexpr uint32_t kTypeSpinner = 157; // "QX: Spinner"

const hkpRigidBody* ContactRigidBody(const hkpCollidable* collidable)
{
    return collidable ? Util::CachedCast<const hkpRigidBody>(collidable->getOwner()) : nullptr;
}

// The floor's velocity and damage from the surface of `body` at the contact.
void ReadFloorSurface(const hkpRigidBody* body, hkpShapeKey key, const xVec3& normal, xVec3& velocity, bool& damage)
{
    velocity = xVec3::m_Null;
    if (const Sext::SurfaceGamePlay* surface = body ? xGetSurface(body, key, normal, velocity) : nullptr)
        damage = damage || surface->InstantDamageAmount.get() != 0.0f;
}

} // namespace

// --- Character proxy -------------------------------------------------------------

void zNPCSteeringCollisionHandler::processConstraintsCallback(const hkpCharacterProxy* proxy,
                                                             const hkArray<hkpRootCdPoint>& manifold,
                                                             hkpSimplexSolverInput& input)
{
    zNPCEntity* body = npc ? npc->npcEntity : nullptr;

    // The floor: the plane facing up the most; its manifold point names what
    // the NPC stands on.
    int floor = -1;
    float floorNormalY = 0.0f;
    for (size_t i = 0; i < input.m_constraints.size(); ++i)
    {
        const float y = input.m_constraints[i].m_plane.y();
        if (y > floorNormalY)
            floor = int(i), floorNormalY = y;
    }
    xVec3 floorVelocity{};
    bool floorDoesDamage = false;
    if (floor >= 0 && size_t(floor) < manifold.size())
    {
        const hkpRootCdPoint& point = manifold[floor];
        const hkpCollidable* self = proxy->getShapePhantom()->getCollidable();
        const bool selfIsA = point.m_rootCollidableA == self;
        const hkpCollidable* other = selfIsA ? point.m_rootCollidableB : point.m_rootCollidableA;
        const hkpShapeKey key = selfIsA ? point.m_shapeKeyB : point.m_shapeKeyA;
        ReadFloorSurface(ContactRigidBody(other), key, xVec3FromHavok(input.m_constraints[floor].m_plane), floorVelocity,
                         floorDoesDamage);
    }
    if (body)
    {
        body->floorVelocity = floorVelocity;
        body->floorNormalY = floorNormalY;
        body->floorDoesDamage = floorDoesDamage;
    }

    collidedWithWallnetEdge = false;
    const zWallNetPositionXZ* position = steering ? steering->GetWallNetPosition() : nullptr;
    if (checkForWallnetEdges && position && position->IsOnWallNet())
        AddWallNetEdges(body, *position, input);
}

void zNPCSteeringCollisionHandler::AddWallNetEdges(zNPCEntity* body, const zWallNetPositionXZ& position,
                                                   hkpSimplexSolverInput& input)
{
    // The edges a circle of the body's radius meets when swept from the
    // character along its velocity over this step.
    const xVec3 velocity = body && body->frame ? body->frame->vel : xVec3::m_Null;
    xVec3 dir{velocity.x, 0.0f, velocity.z};
    const float speed = dir.safe_normalize(g_Z3);
    const float radius = body ? body->GetBoundRadiusXZ() : 0.0f;
    zWallNetPositionXZ from = position;
    from.curPos = xVec3FromHavok(input.m_position);
    zWallNetCollis collis;
    collis.Reset();
    collis.calculateDistance = collis.calculateNormal = true;
    const float reach = speed * std::max(input.m_deltaTime, input.m_minDeltaTime);
    zIWallNet::IntersectsSweptCircle(from.curWallNet, &from, &dir, radius, reach, collis);

    currentNumberOfUserEdgesAdded = 0;
    xVec3 heading{velocity.x, 0.0f, velocity.z};
    heading.safe_normalize(g_X3);
    const zWallNet& net = *from.curWallNet;
    for (int k = 0; k < collis.numberOfCollisions && currentNumberOfUserEdgesAdded < kMaxUserEdges; ++k)
    {
        // A wall on the boundary edge facing into the net, at the circle's gap
        // from the edge's line (negative when it overlaps the line already).
        const xVec3& normal = collis.collisionNormals[k];
        const float gap = normal.dotXZ(from.curPos - net.EdgeSrc(collis.edgeIDs[k])) - radius;
        hkpSurfaceConstraintInfo plane;
        plane.m_plane = hkVector4(normal.x, 0.0f, normal.z);
        plane.m_plane.setW(gap);
        plane.m_staticFriction = 0.0f;
        plane.m_extraUpStaticFriction = 0.0f;
        plane.m_dynamicFriction = 1.0f;
        plane.m_priority = -1;
        input.m_constraints.push_back(plane);
        ++currentNumberOfUserEdgesAdded;
        if (!body || heading.dot(normal) < -kNPCSteeringTiny)
            collidedWithWallnetEdge = true;
    }
}

// --- Character rigid body --------------------------------------------------------

void zNPCSteeringRigidBodyCollisionHandler::contactProcessCallback(hkpContactProcessEvent& event)
{
    zNPCEntity* entity = npc ? npc->npcEntity : nullptr;
    if (!entity)
        return;
    const hkpRigidBody* bodies[2] = {ContactRigidBody(event.m_collidableA), ContactRigidBody(event.m_collidableB)};
    const int self = bodies[1] == body ? 1 : 0;
    const hkpRigidBody* other = bodies[1 - self];

    // The floor contact: the penetrating point whose normal, seen from the
    // NPC's body, faces up the most (and more than the floor seen so far).
    int floor = -1;
    for (int i = 0; i < event.m_numContactPoints; ++i)
    {
        const hkpContactPoint& point = event.m_contactPoints[i];
        const float y = self == 1 ? -point.getNormal().y() : point.getNormal().y();
        if (point.getDistance() < 0.0f && y > entity->floorNormalY)
            entity->floorNormalY = y, floor = i;
    }
    xBase* otherOwner = xBaseFromHavok(other);
    if (floor >= 0 && otherOwner && (otherOwner->baseFlags & XBASE_ENTITY))
    {
        xVec3 normal = xVec3FromHavok(event.m_contactPoints[floor].getNormal());
        if (self == 1)
            normal *= -1.0f;
        const hkpShapeKey key = event.m_contactPointProperties[floor]->getExtendedUserData(1 - self, 0);
        xVec3 velocity;
        bool damage = false;
        ReadFloorSurface(other, key, normal, velocity, damage);
        entity->floorVelocity = velocity;
        entity->floorDoesDamage = damage;
    }
    if (otherOwner && otherOwner->typeID == kTypeSpinner)
        g_game.world->SpinnerHitDamage(otherOwner, entity);
}
