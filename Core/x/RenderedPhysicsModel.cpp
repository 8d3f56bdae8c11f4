// Loose props: their body descriptions, models and the matrix conversions.
#include "Core/x/RenderedPhysicsModel.h"

#include "Core/x/xUIDMgr.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/World/EntityManager.h"

namespace {

// The collision shape of the asset's loaded prototype; null when none.
const hkpShape* PrototypeShape(const World::ModelInstanceAsset* asset)
{
    const World::EntityManager* manager = World::GetEntityManager();
    // Each step passes null on, so a null asset, a prototype that is not loaded or one without a
    // collision mesh ends in a null shape. The casts also give null for entities of another type.
    const World::EntityHandleBase* handle = asset && manager ? manager->FindHandle(asset->modelPrototypeID.Get()) : nullptr;
    const auto* proto = handle ? dynamic_cast<const World::ModelPrototypeEntity*>(handle->entity) : nullptr;
    const auto* mesh = proto && proto->collMesh
                           ? dynamic_cast<const World::CollisionMeshBlobEntity*>(proto->collMesh->entity)
                           : nullptr;
    return mesh ? mesh->GetPhysicsShape(0) : nullptr;
}

// The unit sphere of props without a collision mesh, shared for the process.
const hkpShape* UnitSphere()
{
    // Built on the first call; this code never drops the reference it was created with, so body
    // descriptions can point at it without taking one.
    static const hkpShape* sphere = new hkpSphereShape(1.0f);
    return sphere;
}

} // namespace

const hkpShape* RenderedPhysicsModel::PrototypeCollisionShape(const World::ModelInstanceAsset* asset)
{
    return PrototypeShape(asset);
}

void RenderedPhysicsModel::SetupDefaultHavokInfo(hkpRigidBodyCinfo& info, const World::ModelInstanceAsset* asset,
                                                 const Math::Vector* position, const Math::Vector* eulerAngles)
{
    // Whatever the caller had put in the description is lost here, so changes to the defaults
    // belong after the call.
    info = hkpRigidBodyCinfo();
    info.m_mass = 1.0f;
    info.m_friction = 1.0f;
    info.m_restitution = 0.0f;
    info.m_linearDamping = 0.1f;
    info.m_angularDamping = 0.05f;
    info.m_motionType = hkpMotion::MOTION_DYNAMIC;
    info.m_collisionFilterInfo = ePlayerLayer;
    info.m_qualityType = HK_COLLIDABLE_QUALITY_MOVING;
    info.m_solverDeactivation = 3;
    info.m_allowedPenetrationDepth = -1.0f;
    info.m_numUserDatasInContactPointProperties = 3;
    // The same substitution as in SetupRenderedModel, so the body's shape and the visible model
    // come from the same asset.
    if (const hkpShape* source = PrototypeShape(xUIDMgrModelOrMissing(asset)))
    {
        info.m_shape = CHavokShapeBuilder::getInstance().getShape(source, hkVector4(1, 1, 1));
        // The mass passed here repeats m_mass above; the two must change together.
        hkpInertiaTensorComputer::setShapeVolumeMassProperties(info.m_shape, 1.0f, info);
    }
    else
        info.m_shape = UnitSphere();
    if (position)
        info.m_position = hkVector4(position->x(), position->y(), position->z());
    if (eulerAngles)
    {
        // The angles go through a matrix and a transform, of which only the rotation is taken, so
        // m_position stays as set above.
        Math::Matrix43 m = Math::_matIdentity;
        m.MakeEulerInternal(eulerAngles->x(), eulerAngles->y(), eulerAngles->z());
        hkTransform t;
        xHavokPhysicsObject::ConvertGraphicsTransformToHKTransform(m, t);
        info.m_rotation = t.getRotation();
    }
    info.m_linearVelocity = info.m_angularVelocity = hkVector4(0, 0, 0);
}

void RenderedPhysicsModel::SetupRenderedModel(const World::ModelInstanceAsset* asset, zQvHavokBodyOwner, void*,
                                              World::ModelInstanceArticle::eShadow shadow)
{
    const World::ModelInstanceAsset* chosen = xUIDMgrModelOrMissing(asset);
    renderModel = chosen ? World::xOGModel::Create(*chosen, shadow) : nullptr;
    isOwnedModel = renderModel != nullptr;
    if (renderModel)
        renderModel->UpdaterSwitch(&World::g_modelUpdateNone, nullptr);
}

void RenderedPhysicsModel::Setup(const World::ModelInstanceAsset* asset, hkpRigidBodyCinfo& info,
                                 zQvHavokBodyOwner owner, void* userData, bool add,
                                 World::ModelInstanceArticle::eShadow shadow)
{
    // A model adopted earlier through UseOGModel is kept and stays not owned; asset and shadow
    // then go unused.
    if (!renderModel)
        SetupRenderedModel(asset, owner, userData, shadow);
    physicsRigidBody = xHavok_CreateRigidBody(info, int(owner));
    physicsRigidBody->setUserData(reinterpret_cast<uintptr_t>(userData));
    if (add)
    {
        PhysicsOn();
        RenderOn();
    }
    initialTransform = physicsRigidBody->getTransform();
}

void RenderedPhysicsModel::UseOGModel(World::xOGModel* model)
{
    renderModel = model;
    // Keeps Destroy from destroying a model that belongs to someone else.
    isOwnedModel = false;
    if (model)
        model->UpdaterSwitch(&World::g_modelUpdateNone, nullptr);
}

void RenderedPhysicsModel::RenderOn()
{
    if (renderModel)
        renderModel->Show();
}

void RenderedPhysicsModel::PhysicsOn()
{
    if (physicsRigidBody && !xHavok_InSimWorld(physicsRigidBody))
    {
        // The world takes over the body; this keeps its pointer only.
        physicsRigidBody->addReference();
        // The extra reference around this call holds the body until it returns; the pair cancels
        // out, so the count ends changed only by the call itself.
        xHavok_AddToSimWorld(physicsRigidBody, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
        physicsRigidBody->removeReference();
    }
}

void RenderedPhysicsModel::Destroy()
{
    if (renderModel && isOwnedModel)
        World::xOGModelHandle::deferDestroy(renderModel);
    if (physicsRigidBody)
    {
        // A body never added is released here; one in the world goes with it.
        if (xHavok_InSimWorld(physicsRigidBody))
            xHavok_RemoveFromSimWorld(physicsRigidBody);
        else
            physicsRigidBody->removeReference();
    }
    // Cleared so that a second Destroy does nothing and a later Setup makes a new model.
    // initialTransform keeps its old value.
    renderModel = nullptr;
    physicsRigidBody = nullptr;
    isOwnedModel = false;
}

void RenderedPhysicsModel::GetPhysicsMatrix(xMat4x3* out) const
{
    // Needs a body, so call it only between Setup and Destroy.
    ConvertHavokTransformToxMat(physicsRigidBody->getTransform(), *out);
}

void RenderedPhysicsModel::ConvertxMatTransformToHavok(const xMat4x3& m, hkTransform& out, bool orthonormalise)
{
    xMat3x3 axes = m;
    if (orthonormalise)
    {
        // The direction of at is kept and the other axes are made perpendicular to it. With up
        // (0,1,1) and at (0,0,2), left is (2,0,0), normalised to (1,0,0); up becomes (0,2,0), then
        // (0,1,0); at ends as (0,0,1). up and at must not be parallel or zero, since their cross
        // product then has no direction.
        xVec3 left = xVec3::cross(axes.up, axes.at);
        left.normalize();
        xVec3 up = xVec3::cross(axes.at, left);
        up.normalize();
        axes.left = left;
        axes.up = up;
        axes.at = xVec3::cross(left, up);
    }
    xQuat q;
    // The axes are read as they stand here, so a matrix with scale or skew needs orthonormalise.
    xQuatFromMat(&q, &axes);
    out = hkTransform(hkQuaternion(q.v.x, q.v.y, q.v.z, q.s), hkVector4(m.pos.x, m.pos.y, m.pos.z));
}

void RenderedPhysicsModel::ConvertHavokTransformToxMat(const hkTransform& t, xMat4x3& out)
{
    const btMatrix3x3& b = t.getBasis();
    // The basis is indexed by row, then column, and each axis is a column. A quarter turn about z
    // has rows (0,-1,0), (1,0,0), (0,0,1), which gives left (0,1,0) and up (-1,0,0).
    out.left.assign(b[0][0], b[1][0], b[2][0]);
    out.up.assign(b[0][1], b[1][1], b[2][1]);
    out.at.assign(b[0][2], b[1][2], b[2][2]);
    const hkVector4& p = t.getOrigin();
    out.pos.assign(p.x(), p.y(), p.z());
}
