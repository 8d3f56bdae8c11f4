// AddToHavokSimWorld: an entity's model's collision mesh made into bodies.
#include "Engine/Physics/HavokEntity.h"

#include "Engine/Graphics/Model.h"
#include "Engine/Physics/HavokWorld.h"

namespace {

constexpr uint8_t kCollisionOnPhysics = 0xC0; // bits 6-7

// The model's rotation (rows normalised) and position.
hkTransform ModelTransform(const HavokEntityView& e)
{
    btMatrix3x3 basis;
    for (int r = 0; r < 3; ++r)
    {
        const float length = e.modelRows[r].length();
        const hkVector4 row = length > 0 ? e.modelRows[r] / length : e.modelRows[r];
        // A row of the model matrix is the image of one axis: a column of the basis.
        for (int c = 0; c < 3; ++c)
            basis[c][r] = row[c];
    }
    hkQuaternion rotation;
    basis.getRotation(rotation);
    return hkTransform(rotation.normalized(), e.modelPosition);
}

// The entity comes back as its scene set it up: the model's root from the
// model matrix, its own child transforms (a segmented model keeps a copy)
// back to the prototype's, and the bodies placed on that pose, a jointed
// system at rest. The bodies are placed, not driven, and keep no speed.
void PlaceOnModel(const HavokEntityView& e, xHavokPhysicsObject& object)
{
    Graphics::Model& model = *e.renderModel;
    const hkVector4* rows = e.modelRows;
    Math::Matrix43 root;
    root.Assign(rows[0].x(), rows[0].y(), rows[0].z(), rows[1].x(), rows[1].y(), rows[1].z(), rows[2].x(), rows[2].y(),
                rows[2].z(), e.modelPosition.x(), e.modelPosition.y(), e.modelPosition.z());
    model.SetRootTransform(root);
    const Graphics::ModelPrototype* proto = model.modelProto;
    if (proto && proto->segmentedModel && proto->childTransforms && model.childTransforms != proto->childTransforms)
    {
        for (int i = 0; i < model.childTransformCount; ++i)
            model.SetChildTransform(i, proto->childTransforms[i]);
    }
    e.placeOnModel(object, model, TELEPORT, MODEL_INV_BIND_SPACE);
    const hkVector4 zero(0, 0, 0);
    for (unsigned i = 0; i < object.GetNumRigidBodies(); ++i)
    {
        hkpRigidBody* body = object.GetRigidBody(i);
        body->setLinearVelocity(zero);
        body->setAngularVelocity(zero);
    }
}

} // namespace

bool AddToHavokSimWorld(HavokEntityView& e)
{
    if (e.rttid == kRTTID_NPC_Entity || e.rttid == kRTTID_Player || !e.physicsObject || !e.collisionOn)
        return false;
    xHavokPhysicsObject& object = *e.physicsObject;
    const bool wanted = (*e.collisionOn & kCollisionOnPhysics) != 0;
    if (object.physicsSystem)
    {
        if (!wanted)
        {
            xHavok_RemoveFromSimWorld(object.physicsSystem);
            object.Cleanup();
            return false;
        }
        // Placed again on the model, on the layer its scene set-up asks for.
        if (e.hasModel && e.renderModel && e.placeOnModel)
            PlaceOnModel(e, object);
        else if (e.hasModel)
            object.SetTransform(ModelTransform(e));
        object.SetCollisionFilter(e.sceneInitCollisionFilter);
        return true;
    }
    if (!e.collType || !e.hasModel || !e.collMesh || !wanted)
        return false;

    const hkVector4 scale(e.modelRows[0].length(), e.modelRows[1].length(), e.modelRows[2].length());
    if (scale.length2() == 0)
        return false;

    const bool hasMass = e.mass != 0;
    unsigned int layer = e.chkby ? (hasMass ? eDynamicSimpleObjLayer : eFixedLayer) : eNoCollisionLayer;
    hkpMotion::MotionType motion = hasMass ? hkpMotion::MOTION_DYNAMIC : hkpMotion::MOTION_FIXED;
    hkpCollidableQualityType quality = hasMass ? HK_COLLIDABLE_QUALITY_MOVING : HK_COLLIDABLE_QUALITY_FIXED;
    if (e.rttid == kRTTID_Platform)
    {
        layer = eKeyFrameObjLayer;
        motion = hkpMotion::MOTION_KEYFRAMED;
        quality = HK_COLLIDABLE_QUALITY_KEYFRAMED;
    }
    if (e.collMesh->collFilter == 2 && layer == eFixedLayer)
        layer = eFixedNoCamLayer;
    if (e.storedCollisionLayer)
        *e.storedCollisionLayer = layer;

    unsigned long long id = e.id;
    if (!object.CreateFromPackedData(e.skeleton, e.collMesh, ModelTransform(e), e.mass, e.friction, e.elasticity,
                                     e.linearDamping, e.angularDamping, quality, motion, layer, scale, &id))
    {
        // The wish goes until the owner sets it again.
        object.Cleanup();
        *e.collisionOn &= uint8_t(~kCollisionOnPhysics);
        return false;
    }
    if (e.rigidBodyPostScale)
        *e.rigidBodyPostScale = scale;
    object.SetOwner(e.owner);
    xHavok_AddToSimWorld(object.physicsSystem);
    if (e.mass != 0 && e.attachContactSounds)
    {
        for (unsigned i = 0; i < object.GetNumRigidBodies(); ++i)
            e.attachContactSounds(object.GetRigidBody(i));
    }
    return true;
}
