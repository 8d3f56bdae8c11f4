// The two parts every live projectile carries: its render part
// (zProjectileEntity: the model, the current and last frame's matrix) and its
// physics part (zProjectileHavok: one dynamic body with its contact listener
// and a constant force). The physics part is the projectile's identity in the
// physics world: an xBase of the projectile asset's type and id in the body's
// user data, so whatever meets the body can reach the projectile.
#pragma once

#include "Core/x/EntCollisionListener.h"
#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Engine/World/Entity.h"

#include <cstdint>

class hkpRigidBody;
class xEnt;
class zProjectile;
namespace World {
class xOGModel;
struct ModelInstanceAsset;
} // namespace World

// Body properties of a projectile's body holding the x, y and z of its last
// contact normal.
constexpr uint64_t kHavokPropertyContactNormalX = 111;
constexpr uint64_t kHavokPropertyContactNormalY = 112;
constexpr uint64_t kHavokPropertyContactNormalZ = 113;
// The property an explosive object's body carries to hear what hit it.
constexpr uint64_t kHavokPropertyExplosiveHit = 444;

class zProjectileEntity
{
public:
    // Without a model (or its collision mesh) the bound radius and the body's
    // sphere are this big.
    static constexpr float kDefaultBoundRadius = 0.25f;

    // The owner, the model, both matrices at `mat`; the model placed there.
    void Setup(zProjectile* owner, const xMat4x3& mat, const World::ModelInstanceAsset* model);
    // The model of the placement (a simple shadow), moved only by its owner
    // and shown; the bound radius from its collision mesh.
    void LoadModel(const World::ModelInstanceAsset* model);
    // The model goes at the end of the frame.
    void FreeModel();
    void Show();
    void Hide();

    xMat4x3 matrix{};
    xMat4x3 prevMatrix{};
    const World::ModelInstanceAsset* modelInstanceAsset = nullptr;
    World::xOGModel* modelRenderData = nullptr;
    zProjectile* ownerProjectile = nullptr;
    float boundRadius = 0.0f;
    xEnt* attachedEnt = nullptr;
    int attachedEntBone = 0;
    bool visible = false;
};

// What the projectile's set-up hands its physics part.
struct zProjectileHavokCreateInfo
{
    uint32_t collisionLayer = 0; // E_HAVOK_COLLIDE_FILTER_LAYER
    const World::ModelInstanceAsset* projectileModel = nullptr;
    xVec3 launchVector{}; // initial linear velocity
    xMat4x3 initialTransform{};
};

// The contact listener of a projectile's body: contacts between two
// projectiles that have not both finished spawning are rejected; confirmed
// contacts mix friction with the surfaces, tell explosive objects what hit
// them, play the hit sound, keep the normal on the body and reach the
// projectile's ProcessCollision.
class ProjectileCollisionListener : public EntCollisionListener
{
public:
    ProjectileCollisionListener(hkpRigidBody* body, float dampening);
    ~ProjectileCollisionListener() override;

    void contactPointAddedCallback(hkpContactPointAddedEvent& event) override;
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent& event) override;
    void contactProcessCallback(hkpContactProcessEvent& event) override;
    // The body is going: the listener leaves it (its part deletes it).
    void entityDeletedCallback(hkpEntity* entity) override;

    float dampeningFactor = 0.0f; // 0: no dampening
    bool collisionFrameDampeningProcessed = false;
    bool collisionFrameHitProcessed = false;
    bool collisionFrameRibbonProcessed = false;

private:
    hkpRigidBody* m_listenedBody;
};

class zProjectileHavok : public xBase
{
public:
    enum eHavok_Mode
    {
        KEYFRAME_HAVOK = 0,
        NORMAL_HAVOK = 1,
        NUM_HAVOK_MODES = 2,
    };

    zProjectileHavok() : xBase(&dummyHandle) {}
    ~zProjectileHavok() override;

    // The body (a 0.25 sphere without a model) in the world on the info's
    // layer, moving at its launch vector; false when no body could be made.
    bool Setup(zProjectile* owner, uint64_t assetId, const zProjectileHavokCreateInfo& info);
    // The permanent force for dt.
    void Update(float dt);
    // The acceleration times the asset's mass: kept as a permanent force, or
    // given at once as a force for `time` seconds.
    void ApplyAcceleration(const xVec3& acceleration, float time, bool permanent);
    void ResetAcceleration() { permenantAcceleration = {}; }
    void ForceVelocities(const xVec3& linear, const xVec3& angular);
    // The body's matrix and velocities; the outputs are left alone when the
    // body is not in a world.
    void GetTransform(xMat4x3* mat, xVec3* linVel, xVec3* angVel) const;
    void GetPosition(xVec3* out) const;
    float GetSpeed() const;
    void GetVelocity(xVec3* out) const;
    float GetMass() const;
    zProjectile* GetOwnerProjectile() const { return ownerProjectile; }
    // The body leaves the world and the listener goes.
    void RemoveRigidBodyFromHavokWorld();
    // The body's collision layer (its group bits kept).
    void SetCollisionLayer(uint32_t layer);

    hkpRigidBody* pRigidBody = nullptr; // held by the world and by this part
    World::EntityHandleBase dummyHandle;
    zProjectile* ownerProjectile = nullptr;
    xVec3 permenantAcceleration{};
    eHavok_Mode havokMode = NORMAL_HAVOK;
    ProjectileCollisionListener* projectileCollisionListener = nullptr;
};

// The projectile whose physics part `object` is (a projectile asset's type),
// or null.
zProjectile* zProjectileFromBody(const xBase* object);
