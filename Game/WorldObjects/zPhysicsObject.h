// The loose rigid bodies of the POW groups: a physics object (zPhysicsObject)
// is one dynamic body of the physics world on the POW layer, with the model
// that follows it (zPhysicsObjectEntity), a lifetime after which it fades out
// over its last second and frees itself, and a magnetic charge that magnets
// read from its body. It is no scene object: its group makes it in the POW
// manager's factory and drives it from the group's update.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokWorld.h"

#include <cstdint>

class hkpRigidBody;
class zPOWGroup;
struct zSoundSourcesPhysics;
namespace Sext {
struct EventAny;
}
namespace World {
class xOGModel;
struct ModelInstanceAsset;
} // namespace World

// The render part of a physics object: the model placed at the body's matrix
// and drawn with the object's fading alpha.
class zPhysicsObjectEntity
{
public:
    // The model of the placement (casting a simple shadow), moved only by its
    // owner and shown; false when no model could be made.
    bool LoadModel(const World::ModelInstanceAsset* asset);
    // The model goes at the end of the frame.
    void FreeModel();
    // The matrix into the model, the model's render state and the alpha.
    void Render();
    // The model casts its shadow again (when it casts shadows at all).
    void EnableShadow();
    // The model casts no shadow (while its object lies inside a container).
    void DisableShadow();

    World::xOGModel* modelRenderData = nullptr;
    float boundRadius = 0.0f; // the largest half extent of the collision shape, or 0.25
    float alpha = 1.0f;       // 1 opaque
    bool renderEnabled = false;
    xMat4x3 matrix{};  // the body's place
    xVec3 origPos{};   // where the object was put
    const World::ModelInstanceAsset* modelInstanceAsset = nullptr;
};

class zPhysicsObject : public xBase
{
public:
    // The type index of "POW Asset": the object's baseType.
    static constexpr uint32_t kBaseType = 114;
    // Body property holding the magnetic charge (1 attract, -1 repel).
    static constexpr uint64_t kPropertyMagnetic = kHavokPropertyMagneticCharge;

    // What every set-up and reset of an object takes from its group and its
    // POW asset.
    struct Params
    {
        const World::ModelInstanceAsset* model;
        xVec3 position;
        float linearDamping;
        float angularDamping;
        float elasticity;
        float friction;
        float mass;
        bool noActivateOnAdd;   // added asleep
        int8_t magnetBehavior;  // Sext::magCharge: -1 repel, 0 neutral, 1 attract
        bool collisionDisabled; // inside an intact container
        uint32_t collisionLayer; // eDefaultCollision (0x20): the POW layer
    };

    // eDefaultCollision: the group's layer word that asks for the POW layer.
    static constexpr uint32_t kDefaultCollision = 0x20;

    zPhysicsObject() : xBase(nullptr) {}
    ~zPhysicsObject() override = default;

    // The render part from the POW manager's factory (none when it is full).
    void CreateComponents();
    // The entity goes back to the factory.
    void DestroyComponents();
    // Model, place and body; false when the object cannot be made (its model
    // has no collision shape): the group then frees it.
    bool SetupPhysicsObject(zPOWGroup* theOwner, const Params& p);
    // Opaque again at the given place with a new body.
    bool Reset(const Params& p);
    bool CreatePhysicsObject(const Params& p);
    // The lifetime and fade, and the model following the body; false when the
    // object has freed itself (its lifetime ran out, or the manager killed it).
    bool Update(float dt);
    // The object put at `pos` (a key-framed body moved there over dt).
    void SetPos(const xVec3* pos, float dt);
    void Render();
    // The render part's position; null without one.
    xVec3* GetPos();
    bool CheckPhysicsObjectDeath() const;
    // The body leaves the world and is released.
    void RemoveFromSimWorld();
    // The body and the model go.
    void CleanupPhysicsObject();
    // "Hit": the knock-back of the hit as an impulse, the body woken first.
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    zPOWGroup* owner = nullptr;
    uint32_t initialCollisionLayer = eNoCollisionLayer;
    float lifetime = 0.0f; // seconds left once lifetimeSet
    zPhysicsObjectEntity* entity = nullptr;
    uint32_t collFilterInfo = 0;
    hkpRigidBody* havokSimObj = nullptr; // held by the world and by the object
    bool killedByManager = false;
    bool update = true;
    bool visible = true;
    bool collidedWithWater = false;
    bool collidedWithWaterHandled = false;
    bool lifetimeSet = false;
    bool locked = false;
    zSoundSourcesPhysics* soundSourcesPhysics = nullptr; // none: physics objects make no contact sounds
};

// A physics object from the POW manager's factory (constructed, with the
// group's id and the POW asset's type), or null when the factory is full; the
// release destroys it and gives its block back.
zPhysicsObject* zPhysicsObject_New(uint64_t groupId);
void zPhysicsObject_Delete(zPhysicsObject* object);
