// The render and physics parts of projectiles and their bodies' contact
// listener.
#include "Game/WorldObjects/zProjectileBody.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/WorldObjects/zProjectile.h"
#include "Platform/Physics/hkpCollisionListener.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Platform/Physics/hkpWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Gives a projectile its visible model, its rigid body and the listener that reports contacts. The
// render part loads the model first, and the physics part takes its collision shape from it, or
// uses a sphere. The body's user data points to the physics part, and that link leads a contact
// back: the listener finds the projectile from the body, sets the friction, stores the normal and
// hands a collision record to ProcessCollision. The physics part owns the listener and a reference
// on the body, so removal goes in a fixed order: listener, world, user data, reference.
constexpr float kProjListenerInterval = 0.25f;      // seconds between hit sounds and ripples
constexpr float kProjPenetrationDepth = 0.01f;
constexpr float kProjMaxLinearVelocity = 200.0f;
constexpr float kProjMaxAngularVelocity = 6.0f;
constexpr uint32_t kProjLayerMask = 0x1F;

hkVector4 ProjHk(const xVec3& v)
{
    return hkVector4(v.x, v.y, v.z);
}

xVec3 ProjVec(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}

const hkpRigidBody* ProjBodyOf(const hkpCollidable* collidable)
{
    return hkGetRigidBody(collidable);
}

} // namespace

zProjectile* zProjectileFromBody(const xBase* object)
{
    if (!object || object->baseType != kRTTID_ProjectileAsset)
        return nullptr;
    // Only physics parts of projectiles carry the asset's type among the
    // objects that bodies hold (the asset's own object has no body).
    const auto* part = dynamic_cast<const zProjectileHavok*>(object);
    return part ? part->GetOwnerProjectile() : nullptr;
}

// --- The render part ------------------------------------------------------------------

void zProjectileEntity::Setup(zProjectile* owner, const xMat4x3& mat, const World::ModelInstanceAsset* model)
{
    ownerProjectile = owner;
    LoadModel(model);
    matrix = mat;
    prevMatrix = mat;
    if (modelRenderData)
    {
        modelRenderData->Mat = matrix;
        modelRenderData->UpdateRender();
    }
}

// A model already held isn't released here, so FreeModel has to come before another load. The
// radius takes its default first, because the method returns early without a model.
void zProjectileEntity::LoadModel(const World::ModelInstanceAsset* model)
{
    modelInstanceAsset = model;
    modelRenderData = model ? World::xOGModel::Create(*model, World::ModelInstanceArticle::eCastSimpleShadow) : nullptr;
    boundRadius = kDefaultBoundRadius;
    Show();
    if (!modelRenderData)
        return;
    modelRenderData->UpdaterSwitch(&World::g_modelUpdateNone, nullptr);
    modelRenderData->Show();
    if (const World::CollisionMeshBlobEntity* mesh = xModelCollMesh(modelRenderData))
    {
        const float* e = mesh->triMesh.AABBExtents;
        // Extents of 0.2, 0.5 and 0.3 give a radius of 0.5; a largest value of zero, infinity or
        // NaN keeps the default.
        const float largest = std::max({e[0], e[1], e[2]});
        if (std::isfinite(largest) && largest > 0.0f)
            boundRadius = largest;
    }
}

void zProjectileEntity::FreeModel()
{
    if (modelRenderData)
        modelRenderData->DeferDestroy();
    modelRenderData = nullptr;
    modelInstanceAsset = nullptr;
}

void zProjectileEntity::Show()
{
    visible = true;
    if (modelRenderData)
        modelRenderData->Show();
}

void zProjectileEntity::Hide()
{
    visible = false;
    if (modelRenderData)
        modelRenderData->Hide();
}

// --- The contact listener -------------------------------------------------------------

ProjectileCollisionListener::ProjectileCollisionListener(hkpRigidBody* body, float dampening)
    : EntCollisionListener(body, kProjListenerInterval, kProjListenerInterval), dampeningFactor(dampening),
      m_listenedBody(body)
{
}

ProjectileCollisionListener::~ProjectileCollisionListener()
{
    if (m_listenedBody)
    {
        m_listenedBody->removeCollisionListener(this);
        m_listenedBody->removeEntityListener(this);
    }
}

// Rejects a contact between two projectiles while either still has projectileSpawnComplete false;
// against anything else one of the two lookups is null and the contact stands.
void ProjectileCollisionListener::contactPointAddedCallback(hkpContactPointAddedEvent& event)
{
    const hkpRigidBody* a = ProjBodyOf(event.m_bodyA ? event.m_bodyA->getRootCollidable() : nullptr);
    const hkpRigidBody* b = ProjBodyOf(event.m_bodyB ? event.m_bodyB->getRootCollidable() : nullptr);
    const hkpRigidBody* self = event.m_callbackFiredFrom;
    const hkpRigidBody* other = self == a ? b : a;
    zProjectile* mine = zProjectileFromBody(xBaseFromHavok(self));
    zProjectile* theirs = zProjectileFromBody(xBaseFromHavok(other));
    // Two projectiles meet only once both have left their launchers.
    if (mine && theirs && (!mine->projectileSpawnComplete || !theirs->projectileSpawnComplete))
        event.m_status = HK_CONTACT_POINT_REJECT;
}

// Runs for the listening body's side of a contact. Surfaces are found before the audio call, which
// takes them, and ProcessCollision comes last, after the friction is set and the normal is stored
// on the body.
void ProjectileCollisionListener::contactPointConfirmedCallback(hkpContactPointConfirmedEvent& event)
{
    hkpRigidBody* bodies[2] = {const_cast<hkpRigidBody*>(ProjBodyOf(event.m_collidableA)),
                               const_cast<hkpRigidBody*>(ProjBodyOf(event.m_collidableB))};
    hkpContactPointProperties* properties = event.m_contactPointProperties;
    if (!bodies[0] || !bodies[1] || !properties || !event.m_contactPoint)
    {
        contactPointConfirmedCallback_Audio(event, nullptr, nullptr);
        return;
    }
    xBase* owners[2] = {xBaseFromHavok(bodies[0]), xBaseFromHavok(bodies[1])};
    const int self = bodies[0] == event.m_callbackFiredFrom ? 0 : 1;
    hkpRigidBody* selfBody = bodies[self];

    if (!collisionFrameHitProcessed &&
        ((owners[0] && (owners[0]->baseFlags & XBASE_ENTITY)) || (owners[1] && (owners[1]->baseFlags & XBASE_ENTITY))))
        collisionFrameHitProcessed = true;
    if (dampeningFactor > 0.0f && !collisionFrameDampeningProcessed &&
        (selfBody->getMotionType() == hkpMotion::MOTION_KEYFRAMED ||
         selfBody->getMotionType() == hkpMotion::MOTION_FIXED))
    {
        bodies[1]->setLinearVelocity(bodies[1]->getLinearVelocity() * dampeningFactor);
        collisionFrameDampeningProcessed = true;
    }

    // Surfaces of entities' bodies (a list shape has none of its own); the
    // friction of the two mixed, and an explosive object told what hit it.
    const Sext::SurfaceGamePlay* surfaces[2] = {};
    bool surfacesLooked = false;
    {
        surfacesLooked = true;
        for (int side = 0; side < 2; ++side)
        {
            if (!owners[side] || !(owners[side]->baseFlags & XBASE_ENTITY))
                continue;
            const hkpShape* shape = bodies[side]->getCollidable()->getShape();
            if (shape && shape->getType() == HK_SHAPE_LIST)
                continue;
            // The first extended value of the contact point serves as the shape key within the
            // body's shape; Setup asks for room for three. With none stored, the surface is looked
            // up with the invalid key.
            const uint32_t key = properties->getNumExtendedUserDatas(side) > 0
                                     ? properties->getExtendedUserData(side, 0)
                                     : HK_INVALID_SHAPE_KEY;
            surfaces[side] = xGetSurface(bodies[side], key, nullptr);
        }
        // A side without a surface uses its body's own friction. The geometric mean of 0.4 and 0.9
        // is 0.6; a product that is negative or NaN gives no finite root, so 0.5 is used.
        const float frictionA = surfaces[0] ? surfaces[0]->Friction.get() : bodies[0]->getFriction();
        const float frictionB = surfaces[1] ? surfaces[1]->Friction.get() : bodies[1]->getFriction();
        const float mixed = std::sqrt(frictionA * frictionB);
        properties->setFriction(std::isfinite(mixed) ? mixed : 0.5f);
        hkpRigidBody* far = bodies[1 - self];
        if (far->hasProperty(kHavokPropertyExplosiveHit))
            far->editProperty(kHavokPropertyExplosiveHit,
                              {uint64_t(reinterpret_cast<uintptr_t>(xBaseFromHavok(selfBody)))});
    }

    contactPointConfirmedCallback_Audio(event, surfaces[0], surfaces[1]);

    // The normal (from B towards A) as the projectile sees it, kept on its body.
    const xVec3 normal = ProjVec(event.m_contactPoint->getNormal()) * (self == 0 ? 1.0f : -1.0f);
    const uint64_t keys[3] = {kHavokPropertyContactNormalX, kHavokPropertyContactNormalY,
                              kHavokPropertyContactNormalZ};
    const float values[3] = {normal.x, normal.y, normal.z};
    for (int i = 0; i < 3; ++i)
    {
        // The property holds the float's bits, not a converted number: 1.0 is stored as
        // 0x3F800000, so a reader has to cast the bits back. A later contact overwrites the
        // values.
        const hkpPropertyValue value{std::bit_cast<uint32_t>(values[i])};
        if (selfBody->hasProperty(keys[i]))
            selfBody->editProperty(keys[i], value);
        else
            selfBody->addProperty(keys[i], value);
    }

    // Each body has a listener of its own: the contact reaches the projectile
    // whose listener hears it, so a projectile hitting a projectile gives each
    // its own record (with opposite normals).
    zProjectile* projectile = zProjectileFromBody(owners[self]);
    if (!projectile)
        return;
    ProjectileCollisionDetails details;
    details.hitObject = owners[1 - self];
    details.contactPosition = ProjVec(event.m_contactPoint->getPosition());
    details.contactNormal = normal;
    details.projectileVelocity = ProjVec(selfBody->getLinearVelocity());
    details.hitSurface = surfacesLooked ? surfaces[1 - self] : nullptr;
    projectile->ProcessCollision(details);
}

void ProjectileCollisionListener::contactProcessCallback(hkpContactProcessEvent& event)
{
    collisionFrameDampeningProcessed = false;
    collisionFrameHitProcessed = false;
    collisionFrameRibbonProcessed = false;
    EntCollisionListener::contactProcessCallback(event);
}

// The listener can outlive its body, so it forgets the pointer here; otherwise its destructor
// would call into a deleted body.
void ProjectileCollisionListener::entityDeletedCallback(hkpEntity* entity)
{
    if (!entity || entity != m_listenedBody)
        return;
    entity->removeCollisionListener(this);
    entity->removeEntityListener(this);
    m_listenedBody = nullptr;
}

// --- The physics part ----------------------------------------------------------------

zProjectileHavok::~zProjectileHavok()
{
    RemoveRigidBodyFromHavokWorld();
}

// Needs an owner with its asset set and its render part already loaded. It returns false without
// an asset or when the body can't be created; pRigidBody is then null, which the other methods
// accept.
bool zProjectileHavok::Setup(zProjectile* owner, uint64_t assetId, const zProjectileHavokCreateInfo& info)
{
    ownerProjectile = owner;
    id = assetId;
    baseType = kRTTID_ProjectileAsset;
    baseFlags = XBASE_ENABLED;
    havokMode = NORMAL_HAVOK;
    RemoveRigidBodyFromHavokWorld();

    const Sext::ProjectileAsset* asset = owner ? owner->projectileAsset : nullptr;
    if (!asset)
        return false;
    // The first shape of the model's collision mesh; a 0.25 sphere without one.
    const World::xOGModel* model = info.projectileModel ? owner->renderEntity.modelRenderData : nullptr;
    const World::CollisionMeshBlobEntity* mesh = model ? xModelCollMesh(model) : nullptr;
    const hkpShape* source = mesh ? mesh->GetPhysicsShape(0) : nullptr;
    const hkpShape* shape = nullptr;
    if (source)
        shape = CHavokShapeBuilder::getInstance().getShape(source, hkVector4(1, 1, 1));
    // Kept apart from shape because only this fallback is created here, so only it has a creation
    // reference to give back; that happens before the null test, so a failed body creation doesn't
    // leak it.
    hkpShape* sphere = nullptr;
    if (!shape)
    {
        sphere = new hkpSphereShape(zProjectileEntity::kDefaultBoundRadius);
        shape = sphere;
    }

    const Sext::Projectile_Physics_Data_Struct& physics = asset->ProjectilePhysicsData;
    hkpRigidBodyCinfo cinfo;
    cinfo.m_shape = shape;
    cinfo.m_motionType = hkpMotion::MOTION_DYNAMIC;
    // Critical quality turns on continuous collision, which fast bodies need: at the limit of 200
    // units a second, a step of 1/60 second covers about 3.3 units, far more than the fallback
    // sphere's size.
    cinfo.m_qualityType = HK_COLLIDABLE_QUALITY_CRITICAL;
    cinfo.m_friction = physics.friction.get();
    cinfo.m_restitution = physics.elasticity.get();
    cinfo.m_collisionFilterInfo = info.collisionLayer;
    // A damping of zero or less leaves the engine's default in the record rather than switching
    // damping off.
    if (physics.angularDamping.get() > 0.0f)
        cinfo.m_angularDamping = physics.angularDamping.get();
    if (physics.linearDamping.get() > 0.0f)
        cinfo.m_linearDamping = physics.linearDamping.get();
    cinfo.m_allowedPenetrationDepth = kProjPenetrationDepth;
    cinfo.m_deactivatorType = hkpRigidBodyCinfo::DEACTIVATOR_SPATIAL;
    cinfo.m_solverDeactivation = hkpRigidBodyCinfo::SOLVER_DEACTIVATION_MEDIUM;
    cinfo.m_numUserDatasInContactPointProperties = 3;
    // Fills in mass, centre of mass and inertia from the shape, so it has to run before the body
    // is created from the record.
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(shape, physics.mass.get(), cinfo);
    hkpRigidBody* body = xHavok_CreateRigidBody(cinfo, 0);
    if (sphere)
        sphere->removeReference(); // the body holds its own
    if (!body)
        return false;
    // The cast to xBase before the integer matters: readers treat the value as an xBase pointer,
    // which can differ from the derived object's address.
    body->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
    pRigidBody = body;

    projectileCollisionListener = new ProjectileCollisionListener(body, 0.0f);
    body->getCollidableRw()->m_allowedPenetrationDepth = kProjPenetrationDepth;
    // The world takes the creation's reference; the part keeps one of its own
    // so that the body outlives a world deleted first.
    body->addReference();
    xHavok_AddToSimWorld(body, HK_ENTITY_ACTIVATION_DO_ACTIVATE);

    permenantAcceleration = {};
    body->setMaxLinearVelocity(kProjMaxLinearVelocity);
    body->setMaxAngularVelocity(kProjMaxAngularVelocity);

    hkTransform transform;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(info.initialTransform, transform, true);
    body->setTransform(transform);
    body->activate();
    body->setLinearVelocity(ProjHk(info.launchVector));
    return true;
}

// permenantAcceleration already holds a force, so mass isn't applied again. The body is woken
// first because the engine doesn't move a sleeping one.
void zProjectileHavok::Update(float dt)
{
    if (havokMode != NORMAL_HAVOK || !pRigidBody)
        return;
    if (permenantAcceleration.x != 0.0f || permenantAcceleration.y != 0.0f || permenantAcceleration.z != 0.0f)
    {
        pRigidBody->activate();
        pRigidBody->applyForce(dt, ProjHk(permenantAcceleration));
    }
}

// Turns acceleration into force with the asset's mass. For 4 on a mass of 2 the force is 8: a
// permanent one is summed and applied by Update on each call, with time ignored; a single one over
// 0.5 seconds is an impulse of 4, a velocity change of 2.
void zProjectileHavok::ApplyAcceleration(const xVec3& acceleration, float time, bool permanent)
{
    const Sext::ProjectileAsset* asset = ownerProjectile ? ownerProjectile->projectileAsset : nullptr;
    const float mass = asset ? asset->ProjectilePhysicsData.mass.get() : 0.0f;
    const xVec3 force = acceleration * mass;
    if (permanent)
    {
        permenantAcceleration += force;
        return;
    }
    if (!pRigidBody || (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f))
        return;
    pRigidBody->activate();
    pRigidBody->applyForce(time, ProjHk(force));
}

void zProjectileHavok::ForceVelocities(const xVec3& linear, const xVec3& angular)
{
    if (!pRigidBody)
        return;
    pRigidBody->setAngularVelocity(ProjHk(angular));
    pRigidBody->setLinearVelocity(ProjHk(linear));
}

// The outputs stay untouched when there is no body or its data can't be read, so callers preset
// them; null outputs are skipped.
void zProjectileHavok::GetTransform(xMat4x3* mat, xVec3* linVel, xVec3* angVel) const
{
    hkTransform transform;
    hkVector4 linear, angular;
    if (!pRigidBody || !xHavok_GetRigidBodyDynamicData(pRigidBody, &transform, &linear, &angular))
        return;
    if (mat)
        RenderedPhysicsModel::ConvertHavokTransformToxMat(transform, *mat);
    if (linVel)
        *linVel = ProjVec(linear);
    if (angVel)
        *angVel = ProjVec(angular);
}

void zProjectileHavok::GetPosition(xVec3* out) const
{
    if (pRigidBody && out)
        *out = ProjVec(pRigidBody->getPosition());
}

float zProjectileHavok::GetSpeed() const
{
    return havokMode == NORMAL_HAVOK && pRigidBody ? ProjVec(pRigidBody->getLinearVelocity()).length() : 0.0f;
}

void zProjectileHavok::GetVelocity(xVec3* out) const
{
    if (havokMode == NORMAL_HAVOK && pRigidBody && out)
        *out = ProjVec(pRigidBody->getLinearVelocity());
}

// A keyframed body acts as infinitely heavy in the engine, so its own mass is no use and the
// asset's value is returned.
float zProjectileHavok::GetMass() const
{
    if (havokMode == NORMAL_HAVOK)
        return pRigidBody ? pRigidBody->getMass() : 0.0f;
    if (havokMode == KEYFRAME_HAVOK && ownerProjectile && ownerProjectile->projectileAsset)
        return ownerProjectile->projectileAsset->ProjectilePhysicsData.mass.get();
    return 0.0f;
}

// The listener goes first, while its body still exists, because its destructor unregisters from
// it. The user data is zeroed because others may still hold the body, and a lookup must not lead
// to this part. The last call gives back the reference Setup added; a second run finds nulls and
// does nothing.
void zProjectileHavok::RemoveRigidBodyFromHavokWorld()
{
    delete projectileCollisionListener;
    projectileCollisionListener = nullptr;
    if (!pRigidBody)
        return;
    hkpRigidBody* body = pRigidBody;
    pRigidBody = nullptr;
    xHavok_RemoveFromSimWorld(body);
    body->setUserData(0);
    body->removeReference();
}

// Swaps the low five bits and keeps the rest of the filter value: 0x1234 with layer 3 becomes
// 0x1223.
void zProjectileHavok::SetCollisionLayer(uint32_t layer)
{
    if (!pRigidBody)
        return;
    xHavok_SetCollisionFilterInfo(pRigidBody, (pRigidBody->getCollisionFilterInfo() & ~kProjLayerMask) | (layer & kProjLayerMask));
}
