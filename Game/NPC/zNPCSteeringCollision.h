// The steering's collision handlers, called inside the physics step: for a
// character-proxy body the handler records the floor under the NPC and adds
// the wall net's boundary edges the NPC could reach this step as extra walls,
// so that the NPC cannot leave its net; for a rigid-body character it records
// the floor and lets spinners hurt the NPC.
#pragma once

#include "Game/NPC/zNPCEntity.h"
#include "Platform/Physics/hkBase.h"

class zNPCSteering;
class zWallNetPositionXZ;

class zNPCSteeringCollisionHandler : public hkReferencedObject, public zNPCCollisionListener
{
public:
    // Planes added by one call at most.
    static constexpr int kMaxUserEdges = 4;

    explicit zNPCSteeringCollisionHandler(const zNPCSteering* steering) : steering(steering) {}

    void processConstraintsCallback(const hkpCharacterProxy* proxy, const hkArray<hkpRootCdPoint>& manifold,
                                    hkpSimplexSolverInput& input) override;

    const zNPCSteering* steering;
    int currentNumberOfUserEdgesAdded = 0;
    bool checkForWallnetEdges = true;
    bool collidedWithWallnetEdge = false; // the body moved into an edge in the last call

private:
    void AddWallNetEdges(zNPCEntity* body, const zWallNetPositionXZ& position, hkpSimplexSolverInput& input);
};

class zNPCSteeringRigidBodyCollisionHandler : public hkReferencedObject, public zNPCRigidBodyCollisionListener
{
public:
    explicit zNPCSteeringRigidBodyCollisionHandler(const zNPCSteering* steering) : steering(steering) {}

    void contactProcessCallback(hkpContactProcessEvent& event) override;

    const zNPCSteering* steering;
    int currentNumberOfUserEdgesAdded = 0;
    bool checkForWallnetEdges = true;
    bool collidedWithWallnetEdge = false;
};
