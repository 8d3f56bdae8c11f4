// One free rigid body and the rendered model it moves: the loose physical props
// of world objects (ropes, floating objects, cranks, levers). The body comes
// from the model's collision mesh (or a unit sphere), the model's own updater
// is switched off and the owner copies the body's transform to it.
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokPhysicsObject.h"

class RenderedPhysicsModel
{
public:
    // A loose prop's body description: mass 1, friction 1, restitution 0,
    // dampings 0.1 (linear) and 0.05 (angular), dynamic on the player layer,
    // three user words a contact point; the shape of the model prototype's
    // collision mesh at scale 1 (with mass properties from its volume) or a unit
    // sphere; position and rotation (Euler angles, radians) as given. A null
    // asset, or one of no model, stands for the asset named
    // "MissingModel_ModelReference". The description holds no reference of its
    // own on the shape (the shape cache or the process keeps it).
    static void SetupDefaultHavokInfo(hkpRigidBodyCinfo& info, const World::ModelInstanceAsset* asset,
                                      const Math::Vector* position, const Math::Vector* eulerAngles);
    // Shape 0 of the collision mesh of the asset's loaded model prototype,
    // unscaled (the collision mesh owns it); null when there is none.
    static const hkpShape* PrototypeCollisionShape(const World::ModelInstanceAsset* asset);
    // The model of the asset (or of the fallback), owned, moved only by its owner.
    void SetupRenderedModel(const World::ModelInstanceAsset* asset, zQvHavokBodyOwner owner, void* userData,
                            World::ModelInstanceArticle::eShadow shadow);
    // The model unless there is one, then the body (owner kind and user data as
    // given); with `add` the body joins the world and the model shows.
    void Setup(const World::ModelInstanceAsset* asset, hkpRigidBodyCinfo& info, zQvHavokBodyOwner owner,
               void* userData, bool add, World::ModelInstanceArticle::eShadow shadow);
    // Adopts a model made elsewhere (not owned).
    void UseOGModel(World::xOGModel* model);
    void RenderOn();
    void PhysicsOn();
    // An owned model goes at the end of the frame; the body leaves the world and
    // is released.
    void Destroy();
    // The body's transform as the older engine's matrix.
    void GetPhysicsMatrix(xMat4x3* out) const;

    // Rotation from the matrix's quaternion, after, when asked, rebuilding its
    // axes from `at`.
    static void ConvertxMatTransformToHavok(const xMat4x3& m, hkTransform& out, bool orthonormalise);
    static void ConvertHavokTransformToxMat(const hkTransform& t, xMat4x3& out);

    bool isOwnedModel = false;
    World::xOGModel* renderModel = nullptr;
    hkpRigidBody* physicsRigidBody = nullptr;
    hkTransform initialTransform = hkTransform::getIdentity(); // the body right after set-up
};
