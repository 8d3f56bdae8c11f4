// Physics objects: their bodies on the POW layer, their models, lifetimes and
// fade, and the impulse of a hit.
#include "Game/WorldObjects/zPhysicsObject.h"

#include "Core/x/EntCollisionListener.h"
#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Graphics/Viewport.h"
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/WorldObjects/zPOWGroup.h"
#include "Game/WorldObjects/zPOWManager.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/Events.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

constexpr float kHitSoundInterval = 0.25f;    // seconds
constexpr float kRippleInterval = 0.25f;      // seconds
constexpr float kDefaultBoundRadius = 0.25f;
constexpr float kFadeTime = 1.0f;             // seconds of fading before the end of a lifetime

// The cast is unchecked, so this may only be the eventFunc of a zPhysicsObject;
// CreatePhysicsObject installs it.
int zPhysicsObjectEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* object = static_cast<zPhysicsObject*>(to);
    return object->HandleEvent(from, event, params);
}

// Every renderable of a shadow-casting model seen by the main views only, or
// also by the shadow views.
void SetShadowMask(World::xOGModel* model, bool casts)
{
    // A model created without a shadow keeps its mask, whatever is asked for here.
    if (!model || model->castShadow == World::ModelInstanceArticle::eDontCastShadow)
        return;
    Graphics::Model* render = model->GetRenderModel();
    if (!render)
        return;
    const uint16_t mask = casts ? uint16_t(Graphics::Viewport::VISIBILITY_MASK_DEFAULT |
                                           Graphics::Viewport::VISIBILITY_MASK_SHADOW)
                                : uint16_t(Graphics::Viewport::VISIBILITY_MASK_DEFAULT);
    for (int r = 0; r < render->renderableCount; ++r)
        render->GetRenderable(r)->AmendViewportVisibleMask(mask);
}

} // namespace

// --- The render part -------------------------------------------------------------

bool zPhysicsObjectEntity::LoadModel(const World::ModelInstanceAsset* asset)
{
    modelInstanceAsset = asset;
    modelRenderData = asset ? World::xOGModel::Create(*asset, World::ModelInstanceArticle::eCastSimpleShadow) : nullptr;
    if (!modelRenderData)
        return false;
    // No updater runs on the model, because Render copies the matrix in and calls UpdateRender
    // itself.
    modelRenderData->UpdaterSwitch(&World::g_modelUpdateNone, nullptr);
    modelRenderData->Show();
    renderEnabled = true;
    // A placeholder until CreatePhysicsObject has measured the body's box.
    boundRadius = kDefaultBoundRadius;
    return true;
}

void zPhysicsObjectEntity::FreeModel()
{
    if (modelRenderData)
        modelRenderData->DeferDestroy();
    modelRenderData = nullptr;
    modelInstanceAsset = nullptr;
    renderEnabled = false;
}

void zPhysicsObjectEntity::Render()
{
    World::xOGModel* model = modelRenderData;
    if (!model)
        return;
    model->Mat = matrix;
    model->UpdateRender();
    model->SetColorMultiplier(1.0f, 1.0f, 1.0f, alpha);
}

void zPhysicsObjectEntity::EnableShadow()
{
    SetShadowMask(modelRenderData, true);
}

void zPhysicsObjectEntity::DisableShadow()
{
    SetShadowMask(modelRenderData, false);
}

// --- The object ------------------------------------------------------------------

zPhysicsObject* zPhysicsObject_New(uint64_t groupId)
{
    void* block = zPOWManager::Alloc(sizeof(zPhysicsObject), Memory::eFactoryMemType_PhysicsObject);
    if (!block)
        return nullptr;
    auto* object = new (block) zPhysicsObject();
    object->id = groupId;
    object->baseType = zPhysicsObject::kBaseType;
    return object;
}

void zPhysicsObject_Delete(zPhysicsObject* object)
{
    if (!object)
        return;
    // The object was built by placement new in a factory block, so its destructor is called by
    // hand before the block goes back; a plain delete would hand the block to the wrong allocator.
    object->~zPhysicsObject();
    zPOWManager::Free(object);
}

void zPhysicsObject::CreateComponents()
{
    void* block = zPOWManager::Alloc(sizeof(zPhysicsObjectEntity), Memory::eFactoryMemType_PhysicsObjectEntity);
    // The render part may stay null when the factory has no block, which is why the other methods
    // test entity before using it.
    entity = block ? new (block) zPhysicsObjectEntity() : nullptr;
    if (entity)
        entity->matrix = g_I3;
}

void zPhysicsObject::DestroyComponents()
{
    if (!entity)
        return;
    entity->~zPhysicsObjectEntity();
    zPOWManager::Free(entity);
    entity = nullptr;
}

bool zPhysicsObject::SetupPhysicsObject(zPOWGroup* theOwner, const Params& p)
{
    owner = theOwner;
    // Without a render part (the factory was full) the object has no model,
    // body or place.
    if (!entity)
        return true;
    // The model has to be loaded before CreatePhysicsObject, which takes the collision shape from
    // it. When that call fails, the model stays loaded until CleanupPhysicsObject frees it.
    entity->LoadModel(p.model);
    entity->matrix.pos = p.position;
    if (!CreatePhysicsObject(p))
        return false;
    // A step of zero seconds copies the new body's pose into the render matrix without using up
    // lifetime.
    Update(0.0f);
    return true;
}

// Reuses the loaded model and replaces only the body. Only the position is set anew: the rotation
// still in the matrix passes into the new body.
bool zPhysicsObject::Reset(const Params& p)
{
    // The object starts afresh: a lifetime it had (and the water that set
    // one) belongs to its last life.
    lifetime = 0.0f;
    lifetimeSet = collidedWithWater = collidedWithWaterHandled = false;
    if (!entity)
        return true;
    entity->alpha = 1.0f;
    entity->matrix.pos = p.position;
    if (!CreatePhysicsObject(p))
        return false;
    Update(0.0f);
    return true;
}

bool zPhysicsObject::CreatePhysicsObject(const Params& p)
{
    eventFunc = zPhysicsObjectEventWrapper;
    baseFlags |= XBASE_ENABLED;
    // The old body goes first, so a Reset never leaves two bodies for one object. A failure
    // further down therefore leaves the object with no body.
    RemoveFromSimWorld();
    // A model without a collision shape gives no body: the object cannot be
    // made (the kit would be handed no shape).
    const World::CollisionMeshBlobEntity* mesh = entity ? xModelCollMesh(entity->modelRenderData) : nullptr;
    const hkpShape* source = mesh ? mesh->GetPhysicsShape(0) : nullptr;
    if (!source)
        return false;

    hkpRigidBodyCinfo info;
    info.m_shape = CHavokShapeBuilder::getInstance().getShape(source, hkVector4(1, 1, 1));
    info.m_motionType = hkpMotion::MOTION_DYNAMIC;
    info.m_qualityType = HK_COLLIDABLE_QUALITY_DEBRIS;
    info.m_friction = p.friction;
    info.m_restitution = p.elasticity;
    info.m_collisionFilterInfo = ePOWLayer;
    info.m_allowedPenetrationDepth = -1.0f;
    info.m_deactivatorType = hkpRigidBodyCinfo::DEACTIVATOR_SPATIAL;
    info.m_solverDeactivation = hkpRigidBodyCinfo::SOLVER_DEACTIVATION_MEDIUM;
    info.m_numUserDatasInContactPointProperties = 3;
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(info.m_shape, p.mass, info);
    hkpRigidBody* body = info.m_shape ? xHavok_CreateRigidBody(info, 0) : nullptr;
    if (!body)
        return false;
    body->setLinearDamping(p.linearDamping);
    body->setAngularDamping(p.angularDamping);
    hkVector4 lower, upper;
    body->getAabb(lower, upper);
    // Half the longest side of the body's box at this moment, so a box of 0.6 by 0.2 by 0.4 gives
    // 0.3. A box without extent falls back to the default radius.
    const float half = 0.5f * std::max({upper.x() - lower.x(), upper.y() - lower.y(), upper.z() - lower.z()});
    entity->boundRadius = half > 0.0f ? half : kDefaultBoundRadius;

    if (p.collisionDisabled)
    {
        initialCollisionLayer = eNoCollisionLayer;
        entity->DisableShadow();
    }
    else
    {
        // kDefaultCollision is a marker rather than a layer to use, so it is translated to the POW
        // layer; other values pass through as they are.
        initialCollisionLayer = p.collisionLayer == kDefaultCollision ? uint32_t(ePOWLayer) : p.collisionLayer;
        entity->EnableShadow();
    }
    collFilterInfo = initialCollisionLayer;
    // Replaces the POW layer the body was created with, and does so before the body enters the
    // world.
    body->setCollisionFilterInfo(initialCollisionLayer);

    // The pointer is stored as an xBase*, so a reader must cast it back to xBase* first and only
    // then to the derived type.
    body->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
    new EntCollisionListener(body, kHitSoundInterval, kRippleInterval);
    if (p.magnetBehavior != 0)
        body->addProperty(kPropertyMagnetic, hkpPropertyValue{static_cast<uint64_t>(int64_t{p.magnetBehavior})});

    hkTransform at;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(entity->matrix, at, true);
    // The rotation comes from the render matrix, the position straight from the parameters.
    body->setPositionAndRotation(hkVector4(p.position.x, p.position.y, p.position.z), hkQuaternion(at.getRotation()));
    body->setLinearVelocity(hkVector4(0, 0, 0));
    body->setAngularVelocity(hkVector4(0, 0, 0));

    // The world takes the creation's reference; the object keeps one of its
    // own, so that its body outlives a world deleted before it.
    body->addReference();
    havokSimObj = body;
    xHavok_AddToSimWorld(body, p.noActivateOnAdd ? HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE
                                                 : HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    return true;
}

bool zPhysicsObject::CheckPhysicsObjectDeath() const
{
    // The comparison is strict and needs lifetimeSet: an object without a set lifetime does not
    // age, and one at exactly 0 is still alive.
    return (lifetimeSet && lifetime < 0.0f) || killedByManager;
}

// A false result means the object has deleted itself, so the caller must not touch the pointer
// again.
bool zPhysicsObject::Update(float dt)
{
    if (!update)
        return true;
    // Death is tested before time is taken off, so an object lasts one update past its end: 0.05
    // seconds left and a dt of 0.1 give -0.05, and the next call removes it.
    if (CheckPhysicsObjectDeath())
    {
        // The order matters: the model is released through entity, so it goes before the render
        // part, and the owner's slot is cleared before the memory is freed.
        CleanupPhysicsObject();
        DestroyComponents();
        if (owner)
            owner->Remove(this);
        zPhysicsObject_Delete(this);
        return false;
    }
    if (lifetimeSet)
    {
        lifetime -= dt;
        // Alpha falls by 1 per second, which reaches 0 at the end of the lifetime only because
        // kFadeTime is 1. With a kFadeTime of 2 the object would be invisible a second too early.
        if (lifetime < kFadeTime && entity)
            entity->alpha = std::max(entity->alpha - dt, 0.0f);
    }
    hkTransform t;
    // The body drives the render matrix; if its pose can't be read, the matrix keeps the last one.
    if (entity && havokSimObj && xHavok_GetRigidBodyDynamicData(havokSimObj, &t, nullptr, nullptr))
        RenderedPhysicsModel::ConvertHavokTransformToxMat(t, entity->matrix);
    return true;
}

void zPhysicsObject::SetPos(const xVec3* pos, float dt)
{
    if (!entity || !pos)
        return;
    // The matrix is moved even when there is no body, so the render part still follows.
    entity->matrix.pos = *pos;
    hkTransform at;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(entity->matrix, at, true);
    const hkQuaternion rotation(at.getRotation());
    if (!havokSimObj)
        return;
    const hkVector4 position(pos->x, pos->y, pos->z);
    // A keyframed body is moved through its motion over dt, while other bodies are put in place at
    // once and ignore dt.
    if (havokSimObj->getMotionType() == hkpMotion::MOTION_KEYFRAMED)
        xHavok_UpdateRigidBodyMotion(havokSimObj, position, rotation, dt);
    else
        havokSimObj->setPositionAndRotation(position, rotation);
}

void zPhysicsObject::Render()
{
    if (entity && visible)
        entity->Render();
}

xVec3* zPhysicsObject::GetPos()
{
    // Points into the render part, so it dies with DestroyComponents. Writing through it does not
    // move the body, whose pose overwrites the matrix in the next Update.
    return entity ? &entity->matrix.pos : nullptr;
}

void zPhysicsObject::RemoveFromSimWorld()
{
    if (!havokSimObj)
        return;
    // The body may already be out of the world, yet the object's own reference from
    // CreatePhysicsObject must be given back either way. Clearing the pointer makes a second call
    // do nothing.
    if (xHavok_InSimWorld(havokSimObj))
        xHavok_RemoveFromSimWorld(havokSimObj);
    havokSimObj->removeReference();
    havokSimObj = nullptr;
}

void zPhysicsObject::CleanupPhysicsObject()
{
    RemoveFromSimWorld();
    if (entity)
        entity->FreeModel();
}

int zPhysicsObject::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    if (event != zCombatEvent_Hit || !havokSimObj)
        return 0;
    constexpr uint32_t at = offsetof(Sext::EventActionHit, knockback);
    float kx = 0.0f, ky = 0.0f, kz = 0.0f;
    // The knock-back is read as three floats in a row, 4 bytes apart; if one can't be read, the
    // hit is ignored and 0 returned.
    if (!zEntEventParam(params, at, kx) || !zEntEventParam(params, at + 4, ky) || !zEntEventParam(params, at + 8, kz))
        return 0;
    // A knock-back that is no number (a damaged event record) would put the
    // body, and everything it touches, out of the world.
    if (!std::isfinite(kx) || !std::isfinite(ky) || !std::isfinite(kz))
        return 0;
    // A body that has settled is asleep, so it is woken before the impulse is applied.
    havokSimObj->activate();
    xHavok_ApplyLinearImpulse(havokSimObj, hkVector4(kx, ky, kz));
    return 1;
}
