// What the tests of both heroes' proxy listeners share: a hero world that
// records the bounces asked of it (and answers whether a bungee ball
// returns), a contact of a hero's phantom with a body, the solver input of
// one plane a contact, and entities whose events are watched.
#pragma once

#include "Core/x/xBaseHavok.h"
#include "Game/Entities/zEnt.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Tests/Game/Hero/HeroEventLog.h"

#include <cstdint>
#include <vector>

namespace HeroTests {

// Records the world objects' operations a hero asks for.
class RecordingHeroWorld : public zQXHeroWorldStandIn
{
public:
    bool BallIsReturning(zBungeeBall*) override { return returning; }
    void TrampolineBouncePlayer(xBase* trampoline, zPlayer* player, const xVec3& normal) override
    {
        bounces.push_back({trampoline, player, normal});
    }
    struct Bounce
    {
        xBase* from;
        zPlayer* player;
        xVec3 normal;
    };
    std::vector<Bounce> bounces;
    bool returning = false;
};

// A contact of the hero's phantom (side A) with the body (side B).
inline hkpRootCdPoint HeroContact(zPlayer* hero, const hkpRigidBody* body, const hkVector4& normal,
                                  const hkVector4& at)
{
    hkpRootCdPoint point;
    point.m_contact.m_position = at;
    point.m_contact.m_separatingNormal = normal;
    point.m_contact.m_separatingNormal.setW(0.05f);
    point.m_rootCollidableA = hero->characterController.GetCharacterProxy()->getShapePhantom()->getCollidable();
    point.m_rootCollidableB = body->getCollidable();
    return point;
}

// The solver input of one plane a contact.
inline hkpSimplexSolverInput SolverInput(const hkArray<hkpRootCdPoint>& manifold)
{
    hkpSimplexSolverInput input;
    for (const hkpRootCdPoint& point : manifold)
    {
        hkpSurfaceConstraintInfo plane;
        plane.m_plane = point.m_contact.getNormal();
        input.m_constraints.push_back(plane);
    }
    return input;
}

// Enabled entities of a type, their events watched; deactivated with the list.
class WatchedEnts
{
public:
    ~WatchedEnts() { Clear(); }
    zEnt* Make(uint32_t type)
    {
        auto* ent = xBaseNew<zEnt>(nullptr);
        ent->baseType = type;
        ent->typeID = type;
        ent->id = nextUid++;
        ent->baseFlags = XBASE_ENABLED | XBASE_ENTITY;
        ent->eventFunc = Watch;
        ents.push_back(ent);
        return ent;
    }
    void Clear()
    {
        for (zEnt* ent : ents)
            ent->Deactivate();
        ents.clear();
    }
    uint64_t nextUid = 0xB000;

private:
    std::vector<zEnt*> ents;
};

} // namespace HeroTests
