// Placed world objects' models and key-framed bodies.
#include "Game/WorldObjects/zPlacedObject.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"

// Gives a placed object its model and a key-framed rigid body at the same place. Place has to come
// first: it stores the model in the owner, and StartPhysics reads the matrix from there and does
// nothing without it. StopPhysics undoes StartPhysics and clears the pointer, so that a body can
// be started again later.
void zPlacedObject::Place(World::xOGEntity* owner, const World::ModelInstanceAsset& asset, const xVec3& pos,
                          float yaw, float pitch, float roll, World::ModelInstanceArticle::eShadow shadow)
{
    World::xOGModel* model = World::xOGModel::Create(asset, shadow);
    if (!model)
        return;
    owner->ogModel.data = model;
    xMat3x3Euler(&model->Mat, yaw, pitch, roll);
    model->Mat.pos = pos;
    model->UpdaterSwitch(&World::g_modelUpdateDefault, owner);
    model->Show();
}

void zPlacedObject::StartPhysics(World::xOGEntity* owner, const World::ModelInstanceAsset& asset, uint32_t layer)
{
    const World::xOGModel* model = owner->ogModel.data;
    if (body || !model)
        return;
    hkpRigidBodyCinfo info;
    RenderedPhysicsModel::SetupDefaultHavokInfo(info, &asset, nullptr, nullptr);
    info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
    info.m_qualityType = HK_COLLIDABLE_QUALITY_KEYFRAMED;
    info.m_collisionFilterInfo = layer;
    hkTransform at;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, at, false);
    info.m_position = at.getOrigin();
    info.m_rotation = at.getRotation();
    body = xHavok_CreateRigidBody(info, int(QV_RPM_OWNER_XBASE));
    if (!body)
        return;
    // Cast to xBase before it becomes an integer: a reader must take it back as xBase, as another
    // base of the owner may lie at a different address.
    body->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(owner)));
    // The world takes over the creation's reference; the object keeps one of
    // its own, so that its body outlives a world deleted before the object.
    body->addReference();
    xHavok_AddToSimWorld(body, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
}

void zPlacedObject::StopPhysics()
{
    if (!body)
        return;
    // Once the world has gone, only the object's own reference is left to give back.
    if (xHavok_InSimWorld(body))
        xHavok_RemoveFromSimWorld(body);
    body->removeReference();
    body = nullptr;
}
