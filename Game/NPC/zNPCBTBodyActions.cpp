// The NPC body actions.
#include "Game/NPC/zNPCBTBodyActions.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/Services/zTriggerList.h"
#include "Platform/Physics/hkpShape.h"
#include "Schema/Sext/NPCLeafRecords.h"

#include <cmath>

// Changes an NPC's body or things tied to it: visibility, collision, a sphere that follows a bone,
// an object placed at a bone, and the diffuse texture. Showing, hiding, switching collision and
// swapping the texture are done within one Update, while fades and the bone actions can run over
// many. The extra sphere spans the whole run: Begin builds it, Update moves it and End takes it
// out of the world. Bone indices come from records, so they are checked against the current model
// before use.
ZNPCBT_ACTION(zNPCBTShowAction);
ZNPCBT_ACTION(zNPCBTHideAction);
ZNPCBT_ACTION(zNPCBTFadeOutAction);
ZNPCBT_ACTION(zNPCBTFadeInAction);
ZNPCBT_ACTION(zNPCBTSetCollidesAction);
ZNPCBT_ACTION(zNPCBTExtraCollisionAction);
ZNPCBT_ACTION(zNPCBTPositionEntAtBoneAction);
ZNPCBT_ACTION(zNPCBTTextureSwapAction);
ZNPCBT_ACTION(zNPCBTStartHeadTrackingAction);
ZNPCBT_ACTION(zNPCBTStopHeadTrackingAction);

namespace {

// The body's model; null without a body or model.
World::xOGModel* ModelOf(const zNPCBase* npcBase)
{
    return npcBase && npcBase->npcEntity ? npcBase->npcEntity->Model() : nullptr;
}

// `bone` is one of the model's bones.
bool HasBone(const World::xOGModel* model, int64_t bone)
{
    // The 64-bit parameter takes a signed or an unsigned 32-bit index unchanged, so a huge
    // unsigned one fails the upper test and does not turn negative. A model with 40 bones accepts
    // 0 to 39.
    return model && bone >= 0 && bone < xModelGetBoneCount(model);
}

// `m`'s position moved by `offset` along its rows.
xVec3 Offset(const xMat4x3& m, const Sext::vec3& offset)
{
    // The rows are used as they are, so a matrix that carries scale stretches the offset too.
    return m.pos + m.left * offset.x.get() + m.up * offset.y.get() + m.at * offset.z.get();
}

} // namespace

// --- Visibility ------------------------------------------------------------------------

eTaskState zNPCBTShowAction::Update(float)
{
    if (npcBase && npcBase->npcEntity)
        npcBase->npcEntity->Show();
    return eTaskState_Complete;
}

eTaskState zNPCBTHideAction::Update(float)
{
    if (npcBase && npcBase->npcEntity)
        npcBase->npcEntity->Hide();
    return eTaskState_Complete;
}

void zNPCBTFadeAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_Fade*>(record);
    fadeTime = r ? r->fadeTime.get() : 0.0f;
}

eTaskState zNPCBTFadeAction::Update(float dt)
{
    elapsedTime += dt;
    // Once the time is up the end value is used directly. This also keeps a fade time of 0 from
    // reaching the division in Alpha.
    const float alpha = elapsedTime >= fadeTime ? EndAlpha() : Alpha();
    // Without a model the time still runs, so the action completes all the same.
    if (World::xOGModel* model = ModelOf(npcBase))
        model->SetColorMulAlpha(alpha);
    return std::fabs(alpha - EndAlpha()) <= 0.00001f ? eTaskState_Complete : eTaskState_Running;
}

float zNPCBTFadeOutAction::Alpha() const
{
    // With a fade time of 2, 0.5 seconds in, this gives 1.5 / 2 = 0.75; the fade in gives 0.25 at
    // that moment.
    return (fadeTime - elapsedTime) / fadeTime;
}

float zNPCBTFadeInAction::Alpha() const
{
    return elapsedTime / fadeTime;
}

// --- Collision ---------------------------------------------------------------------------

void zNPCBTSetCollidesAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_SetCollides*>(record);
    collides = r && r->collides.get();
}

eTaskState zNPCBTSetCollidesAction::Update(float)
{
    zNPCEntity* body = npcBase ? npcBase->npcEntity : nullptr;
    if (body)
    {
        // Compared with the wanted state first, so collision is switched only on a real change.
        const bool none = body->collisionType == eNPCEntityCollType_None;
        if (collides && none)
            body->EnableCollision();
        else if (!collides && !none)
            body->DisableCollision();
    }
    return eTaskState_Complete;
}

void zNPCBTExtraCollisionAction::Setup(const Sext::EventAny* record)
{
    // The record is not copied: Begin and Update read it again, so it must stay loaded while the
    // action runs.
    asset = reinterpret_cast<const Sext::Action_NPC_Extra_Collision*>(record);
}

bool zNPCBTExtraCollisionAction::BoneValid() const
{
    return asset && HasBone(ModelOf(npcBase), asset->bone.get());
}

void zNPCBTExtraCollisionAction::Begin()
{
    // Nothing is built without a valid bone; the same test in Update then fails the action.
    if (!BoneValid())
        return;
    const World::xOGModel* model = ModelOf(npcBase);
    xMat4x3 bone;
    xModelGetBoneMatScaled(&bone, model, asset->bone.get());
    xVec3 scale;
    xMat3x3GetScale(&bone, &scale);
    // A sphere has a single radius, so the mean of the three scales is used: radius 0.5 with
    // scales 1, 1 and 2 gives 0.5 * 4 / 3, about 0.67.
    const float radius = asset->radius.get() * (scale.x + scale.y + scale.z) / 3.0f;
    // Written as a negation so that a radius that is not a number is refused along with zero and
    // negative ones.
    if (!(radius > 0.0f))
        return;
    auto* sphere = new hkpSphereShape(radius);
    unsigned long long uid = npcBase->npcEntity->id;
    if (physicsObject.CreateFromCollisionShape(sphere, hkVector4(1, 1, 1), hkTransform::getIdentity(), eNPCNoNPCLayer,
                                               hkpMotion::MOTION_KEYFRAMED, HK_COLLIDABLE_QUALITY_KEYFRAMED, &uid,
                                               0.0f, 0.0f, 1.0f, 0.0f, 0.05f))
    {
        // The owner is set before the body enters the world, so it can be traced to the NPC from
        // its first step there.
        physicsObject.SetOwner(static_cast<xBase*>(npcBase->npcEntity));
        xHavok_AddToSimWorld(physicsObject.physicsSystem);
    }
    else
        physicsObject.Cleanup();
    // Gives up the reference that came with new, on success and failure alike; a created body
    // holds its own.
    sphere->removeReference();
}

eTaskState zNPCBTExtraCollisionAction::Update(float dt)
{
    // Tested at every update because the NPC's body or model may have gone since Begin.
    if (!BoneValid())
        return eTaskState_Fail;
    xMat4x3 bone;
    xModelGetBoneMatScaled(&bone, ModelOf(npcBase), asset->bone.get());
    const xVec3 target = Offset(bone, asset->offset);
    // A sphere is the same at any angle, so the bone's rotation is not passed on.
    physicsObject.UpdateKeyframedMotion(dt, hkVector4(target.x, target.y, target.z), hkQuaternion::getIdentity());
    return eTaskState_Running;
}

void zNPCBTExtraCollisionAction::End()
{
    // Begin may have ended without building anything, and then there is nothing to undo.
    if (!physicsObject.physicsSystem)
        return;
    physicsObject.SetCollisionFilter(eNoCollisionLayer);
    physicsObject.Deactivate();
    // The system must leave the world before Cleanup lets go of it.
    xHavok_RemoveFromSimWorld(physicsObject.physicsSystem);
    physicsObject.Cleanup();
}

// --- Placing an object -------------------------------------------------------------------

void zNPCBTPositionEntAtBoneAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_PositionEntAtBone*>(record);
}

eTaskState zNPCBTPositionEntAtBoneAction::Update(float)
{
    if (!asset)
        return eTaskState_Fail;
    xBase* object = zSceneFindObject(asset->EntityUID.Get());
    const World::xOGModel* model = ModelOf(npcBase);
    const uint32_t boneIndex = asset->BoneIndex.get();
    if (!object || !HasBone(model, boneIndex))
        return eTaskState_Fail;
    xMat4x3 at;
    xModelGetBoneMatNoScale(&at, model, static_cast<int>(boneIndex));
    // The bone matrix was fetched without scale, so the offset keeps its length and only turns
    // with the bone.
    at.pos = Offset(at, asset->Offset);
    // Triggers are moved through their list; other objects need a model, whose whole matrix is
    // replaced, so they take on the bone's rotation as well as its position.
    if (object->baseType == kTriggerType)
        g_triggerList->Place(object, at);
    else if (xEnt* ent = xEntFromBase(object); ent && ent->Model())
        ent->Model()->Mat = at;
    else
        return eTaskState_Fail; // neither a trigger nor an entity with a model
    // Left running, the action places the object again at each update, so it follows the bone.
    return asset->StopWhenSet.get() ? eTaskState_Complete : eTaskState_Running;
}

// --- Texture -----------------------------------------------------------------------------

void zNPCBTTextureSwapAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_TextureSwap*>(record);
    texture = r ? r->Texture.Get() : 0;
}

eTaskState zNPCBTTextureSwapAction::Update(float)
{
    if (texture == 0)
        return eTaskState_Fail;
    // The diffuse map of every renderable that has one; the specular map is
    // left as it is (its texture is named by uid 0, which finds none).
    if (World::xOGModel* model = ModelOf(npcBase))
        model->SetTextureParamFromUID(texture, 0, false);
    // Reached without a model too: only a missing texture fails the action.
    return eTaskState_Complete;
}
