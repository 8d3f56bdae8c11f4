// The character controllers of players and NPCs: a wrapper over either physics
// character (a proxy swept by integration, or a rigid body driven by target
// velocities) that hides which one is in use, and the free functions that move
// a proxy by one step, place either kind without integrating, check ground
// support and copy a controller's result into an entity's frame.
#pragma once

#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokWorld.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpCharacterRigidBody.h"

class xHavokCharacterController
{
public:
    enum ControllerType
    {
        NONE = 0,
        PROXY = 1,
        RIGID_BODY = 2,
    };

    xHavokCharacterController() = default;
    ~xHavokCharacterController() { Cleanup(); }
    xHavokCharacterController(const xHavokCharacterController&) = delete;
    xHavokCharacterController& operator=(const xHavokCharacterController&) = delete;

    // The controller takes one reference on the character (dropping any it held).
    void SetCharacterProxy(hkpCharacterProxy* proxy);
    void SetCharacterRigidBody(hkpCharacterRigidBody* body);

    // Every query of an empty controller answers null or 0 and every setter does
    // nothing; GetPosition and GetLinearVelocity leave their output as it was.
    hkpCharacterProxy* GetCharacterProxy() const;
    hkpCharacterRigidBody* GetCharacterRigidBody() const;
    hkpWorldObject* GetWorldObject() const;
    const hkpCollidable* GetCollidable() const;
    void GetPosition(hkVector4& out) const;
    void SetPosition(const hkVector4& position);
    void GetLinearVelocity(hkVector4& out) const;
    // A rigid body takes it for the game's frame time step.
    void SetLinearVelocity(const hkVector4& velocity);
    float GetMaxSlopeCosine() const;
    void SetMaxSlopeCosine(float cosine);
    // The whole filter word of the phantom or the body.
    void SetCollisionFilter(unsigned int filterInfo);
    // Drops the reference; the controller is empty afterwards.
    void Cleanup();

    ControllerType controllerType = NONE;

private:
    union
    {
        hkpCharacterProxy* characterProxy = nullptr;
        hkpCharacterRigidBody* characterRigidBody;
    };
};

// One step of a proxy at the velocity, under the world's gravity. Triggers never
// block or support it: fresh trigger-identifying collectors gather its contacts
// unless both collectors are given. Nothing for a null proxy or a step of 0 or less.
void xHavok_UpdateCharacterProxyMotion(hkpCharacterProxy* proxy, const hkVector4& velocity, float seconds,
                                       hkpAllCdPointCollector* startCollector = nullptr,
                                       hkpAllCdPointCollector* castCollector = nullptr);
// Places a proxy (no integration) and refreshes its manifold.
void xHavok_UpdateCharacterProxyMotionCheat(hkpCharacterProxy* proxy, const hkVector4& position);
void xHavok_UpdateCharacterRigidBodyMotionCheat(hkpCharacterRigidBody* body, const hkVector4& position);
// Keeps the phantom's position and replaces its rotation.
void xHavok_ForceReorientPhantom(const hkRotation& rotation, hkpShapePhantom* phantom);
// Support straight down through the collector (a fresh trigger-identifying one
// when null): true when SUPPORTED or SLIDING; the support's normal when asked.
bool xHavok_CheckGroundSupportFromCharacterProxy(hkpCharacterProxy* proxy, hkpAllCdPointCollector* collector,
                                                 xVec3* normal);
// The same over one frame time step of the body's motion.
bool xHavok_CheckGroundSupportFromCharacterRigidBody(hkpCharacterRigidBody* body, hkpAllCdPointCollector* collector,
                                                     xVec3* normal);
void xHavok_SetFrameFromCharacterProxy(xMat4x3* frame, hkpCharacterProxy* proxy);
void xHavok_SetFrameFromCharacterProxy(xMat4x3* frame, xVec3* velocity, hkpCharacterRigidBody* body);
// Copies a controller into an NPC body: the model matrix (whose position the
// model stands on, 0.05 below a proxy's) and the entity frame's velocity, which
// the NPC entity hands over. True on the ground: false only when UNSUPPORTED.
bool xHavok_SetNPCFromCharacterProxyMotion(xMat4x3* model, xVec3* frameVelocity,
                                           xHavokCharacterController* controller);
