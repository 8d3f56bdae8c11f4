// Adding an ordinary older-engine entity's physics to the world: its model's
// collision mesh made into bodies at the model's transform and scale, with the
// layer, motion and quality its kind and asset ask for.
#pragma once

#include "Engine/Physics/HavokPhysicsObject.h"

namespace Graphics {
class Model;
}

// What AddToHavokSimWorld reads and writes of an entity: its fields and its
// model's, handed over by the entity code (which owns the entity's layout).
struct HavokEntityView
{
    uint32_t rttid = 0;  // the entity's type
    uint64_t id = 0;     // the entity's uid (the bodies' owner in the state dump)
    const void* owner = nullptr; // the bodies' user data
    uint8_t collType = 0;
    uint8_t chkby = 0;
    uint8_t* collisionOn = nullptr;         // bits 6-7: the entity wants physics
    uint32_t* storedCollisionLayer = nullptr;
    // The model: its matrix (rows right, up, at and the position) and its
    // prototype's collision mesh and skeleton (null when none).
    bool hasModel = false;
    hkVector4 modelRows[3]{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    hkVector4 modelPosition{0, 0, 0};
    const World::CollisionMeshBlobEntity* collMesh = nullptr;
    const PhysicsSkeleton* skeleton = nullptr;
    // The asset's physics data; a mass of exactly 0 means a fixed body.
    float mass = 0, friction = 0, elasticity = 0, linearDamping = 0, angularDamping = 0;
    // The layer the entity's scene set-up asks for, for bodies placed again.
    unsigned int sceneInitCollisionFilter = 0;
    xHavokPhysicsObject* physicsObject = nullptr;
    hkVector4* rigidBodyPostScale = nullptr;
    // Bodies placed again go onto the renderer's model (null when none): its
    // root set from the model matrix, its child transforms back to the
    // prototype's where each model keeps its own, and the bodies placed on its
    // pose through `placeOnModel` (the model matching the entity code
    // installs). Without both, the bodies move as a whole onto the model.
    Graphics::Model* renderModel = nullptr;
    void (*placeOnModel)(xHavokPhysicsObject& physics, Graphics::Model& model, PhysicsRenderableMatchType type,
                         JointTransformSpace space) = nullptr;
    // Gives a new body with mass its contact sounds (the entity code passes
    // EntCollisionListener_Attach); none when null.
    void (*attachContactSounds)(hkpRigidBody* body) = nullptr;
};

// Entity types this reads.
constexpr uint32_t kRTTID_NPC_Entity = 56;
constexpr uint32_t kRTTID_Player = 85;
constexpr uint32_t kRTTID_Platform = 86;
constexpr uint32_t kRTTID_SimpleObjectOG = 90;

// Makes, drops or re-places the entity's bodies. True when the entity has bodies
// in the world afterwards.
bool AddToHavokSimWorld(HavokEntityView& e);
