// The NPC body: its attachment to its NPC, its character controller, its
// listeners, its facing and bound, its drawing, the ray collector of NPC line
// tests and the contact collector of its proxy's moves.
#include "Game/NPC/zNPCEntity.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEntDrive.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xScene.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Math/MathUtil.h"
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/Util/CachedCast.h"
#include "Engine/Util/StringHash.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Game/Anim/zAnimEffectEvents.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Base flag 0x100: the object is an NPC's body (combat tells NPC hits by it).
constexpr uint16_t kBaseFlagNPCBody = 0x100;
// Enabled, NPC body and the two bits every reset gives (0x109).
constexpr uint16_t kBaseFlagsReset = 0x109;
// The steepest floor a body stands on (radians from level).
constexpr float kMaxSlope = 3.14159265f / 3.0f;

// The body's events. The hide and the two pokes have no display names.
constexpr uint32_t kEventChangeCostume = Util::EventId("Change Costume");
constexpr uint32_t kEventVisible = Util::EventId("Visible");
constexpr uint32_t kEventNPCEntityHide = 0xAE72E9E5;
constexpr uint32_t kEventSetIdleAnimNum = Util::EventId("Set Idle Anim Num");
constexpr uint32_t kEventQueryAnimEnd = Util::EventId("Query Anim End");
constexpr uint32_t kEventNPCEntityPokeA = 0x96DB56DB;
constexpr uint32_t kEventNPCEntityPokeB = 0x96DB56DC;
constexpr uint32_t kEventAnimEnd = Util::EventId("Anim End");
static_assert(kEventAnimEnd == 0x8F751D76);

// A state the table lists but the set does not use.
constexpr uint32_t kAnimStateUnused = 0x40000000;
// The damage flash moves its factor by this much a second (0 to 1 in 0.25 s).
constexpr float kDamageFlashRate = 4.0f;

// The body's animation player, its first layer and that layer's state; each
// null when the one before is missing.
xAnimPlay* AnimPlayOf(const xEnt& ent)
{
    const World::xOGModel* model = ent.Model();
    return model ? model->Anim : nullptr;
}

xAnimSingle* CurrentSingle(const xEnt& ent)
{
    xAnimPlay* play = AnimPlayOf(ent);
    return play && play->Table && play->Single ? &play->Single[0] : nullptr;
}

xAnimState* CurrentState(const xEnt& ent)
{
    xAnimSingle* single = CurrentSingle(ent);
    return single ? single->State : nullptr;
}

// How far a model stands below its character proxy.
constexpr float kProxyModelDrop = 0.05f;
// Hit points the ground that kills deals.
constexpr float kFloorDamage = 1e38f;
// Squared distance (2500: 50 units) within which a player keeps a resting
// body's controller moving.
constexpr float kNearPlayerDistSq = 2500.0f;

// A player stands within kNearPlayerDistSq of `pos`.
bool PlayerNear(const xVec3& pos)
{
    for (int i = 0; i < 4; ++i)
    {
        xVec3 at;
        if (zPlayers().ModelPosition(i, at) && (at - pos).length2() <= kNearPlayerDistSq)
            return true;
    }
    return false;
}

xVec3 TemplateVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

hkVector4 Hk(const xVec3& v)
{
    return {v.x, v.y, v.z};
}

// Index of the axis a capsule runs along: Y when the box is taller than it is
// wide, else the longer horizontal one.
int LongestAxis(const xVec3& e)
{
    if (e.y > std::max(e.x, e.z))
        return 1;
    return e.x < e.z ? 2 : 0;
}

// The larger of the two half sizes across `axis`.
float RadiusAcross(const xVec3& e, int axis)
{
    return axis == 0 ? std::max(e.y, e.z) : axis == 1 ? std::max(e.x, e.z) : std::max(e.x, e.y);
}

// The end points centre -/+ half along `axis`, pulled 0.00001 apart when they meet.
void AxisSegment(const xVec3& center, int axis, float half, xVec3& a, xVec3& b)
{
    xVec3 along{};
    xVec3Component(along, axis) = 1.0f;
    a = center - along * half;
    b = center + along * half;
    if (half <= 0.0f)
        b += along * 0.00001f;
}

// Adds or removes each stored listener on the live character.
template <class F>
void ForEachStored(zNPCCollisionListener* const (&list)[zNPCEntity::kMaxListeners], F&& f)
{
    for (zNPCCollisionListener* l : list)
        if (l)
            f(l);
}

} // namespace

// --- Bound -------------------------------------------------------------------------

bool zNPCBound::GetModelBoundFromArticle(const World::xOGModel* model, xVec3& min, xVec3& max)
{
    const Graphics::Model* render = model ? const_cast<World::xOGModel*>(model)->GetRenderModel() : nullptr;
    if (!render || !render->renderables)
        return false;
    // Each transform in the model's own frame: its local matrix under its
    // parent's (a parent always comes before its children).
    const int transforms = render->childTransformCount;
    std::vector<Math::Matrix43> inModel(size_t(transforms) + 1, Math::_matIdentity);
    for (int n = 1; n <= transforms && render->childTransforms && render->childTransformParents; ++n)
    {
        const int parent = render->childTransformParents[n - 1];
        if (parent < n)
            Math::Mul(inModel[n], render->childTransforms[n - 1], inModel[parent]);
    }
    bool any = false;
    Math::Vector lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < render->renderableCount; ++i)
    {
        const Graphics::Renderable3D* part = render->renderables[i];
        const Graphics::Geometry* geom = part ? part->geom : nullptr;
        if (!geom || geom->degenerateBound)
            continue;
        const int n = render->renderableTransformMap ? render->renderableTransformMap[i] : 0;
        Math::Vector partLo, partHi;
        Math::ConvertOBBToAABB(partLo, partHi, geom->bbound.lower, geom->bbound.upper,
                               n <= transforms ? inModel[n] : Math::_matIdentity);
        if (!any)
        {
            lo = partLo;
            hi = partHi;
            any = true;
            continue;
        }
        for (int k = 0; k < 3; ++k)
        {
            lo.data[k] = std::min(lo.data[k], partLo.data[k]);
            hi.data[k] = std::max(hi.data[k], partHi.data[k]);
        }
    }
    if (!any)
        return false;
    min.assign(lo.data[0], lo.data[1], lo.data[2]);
    max.assign(hi.data[0], hi.data[1], hi.data[2]);
    return true;
}

bool zNPCBound::GetModelBoundFromCollMesh(const World::xOGModel* model, xVec3& min, xVec3& max)
{
    const World::CollisionMeshBlobEntity* mesh = xModelCollMesh(model);
    if (!mesh)
        return false;
    const float* c = mesh->triMesh.AABBCenter;
    const float* e = mesh->triMesh.AABBExtents;
    min.assign(c[0] - e[0], c[1] - e[1], c[2] - e[2]);
    max.assign(c[0] + e[0], c[1] + e[1], c[2] + e[2]);
    return true;
}

void zNPCBound::Init(const World::xOGModel* model, const Sext::NPCTemplate* npcTemplate, const xVec3* scale)
{
    modelInst = model;
    xVec3 min{-0.5f, 0.0f, -0.5f};
    xVec3 max{0.5f, 1.0f, 0.5f};
    mainAxis = npcTemplate ? static_cast<eNPCEntityCollMainAxis>(npcTemplate->CollisionMainAxis.get())
                           : eNPCEntityCollMainAxis_Auto;
    switch (npcTemplate ? npcTemplate->CollisionShape.get() : 0xFF)
    {
    case 0:
    case 2:
    case 4:
        if (!GetModelBoundFromArticle(model, min, max))
            GetModelBoundFromCollMesh(model, min, max);
        break;
    case 6: GetModelBoundFromCollMesh(model, min, max); break;
    default: break; // the unit box
    }
    finalBoundScale = scale ? *scale : xVec3{1.0f, 1.0f, 1.0f};
    if (npcTemplate)
    {
        const xVec3 s = TemplateVec(npcTemplate->BoundScaleV);
        finalBoundScale.assign(finalBoundScale.x * s.x, finalBoundScale.y * s.y, finalBoundScale.z * s.z);
    }
    const xVec3& f = finalBoundScale;
    min.assign(min.x * f.x, min.y * f.y, min.z * f.z);
    max.assign(max.x * f.x, max.y * f.y, max.z * f.z);
    // A negative scale turns the box inside out: order each axis again.
    xVec3 lo{std::min(min.x, max.x), std::min(min.y, max.y), std::min(min.z, max.z)};
    xVec3 hi{std::max(min.x, max.x), std::max(min.y, max.y), std::max(min.z, max.z)};
    lo.y = std::min(lo.y, 0.0f); // the bound reaches down to the feet
    center = (lo + hi) * 0.5f;
    extent = hi - center;
    if (npcTemplate)
        center += TemplateVec(npcTemplate->BoundOffset);
    isInit = true;
}

float zNPCBound::GetBoundRadiusXZ() const
{
    return std::max(extent.x, extent.z);
}

float zNPCBound::GetBoundMinRadiusXZ() const
{
    const float r = GetBoundRadiusXZ();
    const float m = std::min(extent.x, extent.z);
    return m < r ? m : r;
}

void zNPCBound::GetCapsuleLocal(xVec3& a, xVec3& b, float& radius) const
{
    const int axis = LongestAxis(extent);
    radius = RadiusAcross(extent, axis);
    AxisSegment(center, axis, xVec3Component(extent, axis) - radius, a, b);
}

void zNPCBound::GetCylinderLocal(xVec3& a, xVec3& b, float& radius) const
{
    const int axis = mainAxis >= eNPCEntityCollMainAxis_X && mainAxis <= eNPCEntityCollMainAxis_Z ? int(mainAxis) - 1
                                                                                                   : LongestAxis(extent);
    radius = RadiusAcross(extent, axis);
    AxisSegment(center, axis, xVec3Component(extent, axis), a, b);
}

// --- Ray collector -------------------------------------------------------------------

void zNPCRayHitCollector::addRayHit(const hkpWorldRayCastOutput& hit)
{
    const hkpWorldObject* body = hit.m_rootCollidable ? hit.m_rootCollidable->getOwner() : nullptr;
    xBase* owner = xBaseFromHavok(body);
    if (!owner)
    {
        // Level geometry blocks the line outright. Its distance is kept too, so
        // that a caller measuring with the collector (the hover probe) reads it.
        hitIt = true;
        if (hit.m_hitFraction < nearDist)
        {
            hitObj = nullptr;
            nearDist = hit.m_hitFraction;
            hitNormal.assign(hit.m_normal.x(), hit.m_normal.y(), hit.m_normal.z());
        }
        m_earlyOutHitFraction = 0.0f;
        return;
    }
    if (owner == ignoreObj || hit.m_hitFraction >= nearDist)
        return;
    hitIt = true;
    hitObj = owner;
    nearDist = hit.m_hitFraction;
    m_earlyOutHitFraction = hit.m_hitFraction;
    hitNormal.assign(hit.m_normal.x(), hit.m_normal.y(), hit.m_normal.z());
}

// --- Contact collector ---------------------------------------------------------------

namespace {

constexpr uint32_t kTypeFXShrapnel = 228;

} // namespace

void TriggerIdentifyingPointCollectorNoShrapnelOrPuck::addCdPoint(const hkpCdPoint& point)
{
    const hkpCollidable* root = point.m_cdBodyB.getRootCollidable();
    xBase* other = xBaseFromHavok(root);
    if (other && other->baseType == kTypeFXShrapnel)
    {
        if (hkpRigidBody* body = hkGetRigidBody(root))
        {
            m_shrapnelObjectsWeHit.push_back({body, point.m_contact.getPosition(), point.m_contact.getNormal()});
            return;
        }
    }
    xBase* self = xBaseFromHavok(point.m_cdBodyA.getRootCollidable());
    if (other && other->baseType == kRTTID_ProjectileAsset && self && self->baseType == zNPCEntity::kType)
    {
        if (zProjectile* projectile = g_worldObjectCombat->Projectile(other))
        {
            const hkVector4& at = point.m_contact.getPosition();
            const hkVector4& n = point.m_contact.getNormal(); // from the projectile towards the NPC
            ProjectileCollisionDetails details;
            details.hitObject = self;
            details.havokHitObject = point.m_cdBodyA.getRootCollidable()->getOwner();
            details.contactPosition.assign(at.x(), at.y(), at.z());
            details.contactNormal.assign(-n.x(), -n.y(), -n.z());
            details.projectileVelocity = g_worldObjectCombat->ProjectileVelocity(other);
            g_worldObjectCombat->ProcessCollision(projectile, details);
            return;
        }
    }
    TriggerIdentifyingPointCollector::addCdPoint(point);
}

void TriggerIdentifyingPointCollectorNoShrapnelOrPuck::reset()
{
    hkpAllCdPointCollector::reset();
    m_objectsWeHit.clear();
    m_contacts.clear();
    m_shrapnelObjectsWeHit.clear();
    m_earlyOutDistance = 3.40282e38f;
}

// --- Entity --------------------------------------------------------------------------

zNPCEntity::~zNPCEntity()
{
    DisableCollision();
}

namespace {

// A zeroed T from the scene's NPC factory; null when it has no room.
template <class T>
T* FactoryNew()
{
    void* mem = zNPCManager::factory.AllocMem(sizeof(T), Memory::eFactoryMemType_NPCEntity);
    return mem ? new (mem) T{} : nullptr;
}

// The animation player's hooks: the NPC's class hooks, with the NPC first.
zNPCEntity* BodyOfPlay(const xAnimPlay* play)
{
    auto* attach = static_cast<xEffectAttachIntf*>(play ? play->Object : nullptr);
    return Util::CachedCast<zNPCEntity>(attach);
}

void NPCBeforeAnimMatrices(xAnimPlay* play, Math::Quaternion* rotations, Math::Vector* scales,
                           Math::Vector* translations, int bones)
{
    zNPCEntity* body = BodyOfPlay(play);
    if (body && body->owner && body->parameters && body->parameters->beforeAnimMatricesFn)
        body->parameters->beforeAnimMatricesFn(body->owner, play, rotations, scales, translations, bones);
}

void NPCAfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations, Math::Vector* scales,
                          Math::Vector* translations, int bones)
{
    zNPCEntity* body = BodyOfPlay(play);
    if (body && body->owner && body->parameters && body->parameters->afterAnimMatricesFn)
        body->parameters->afterAnimMatricesFn(body->owner, play, joints, rotations, scales, translations, bones);
}

} // namespace

void zNPCEntity::SetParameters(const zNPCEntityParams* params)
{
    if (!owner)
        parameters = params;
}

xAnimTable* zNPCEntity::GetAnimTable() const
{
    const xAnimPlay* play = AnimPlayOf(*this);
    return play ? play->Table : nullptr;
}

void zNPCEntity::Attached(const zNPCStatus* status)
{
    // The model: the class's instance, else the character's.
    const World::ModelInstanceAsset* instance = parameters ? parameters->modelInstAsset : nullptr;
    if (!instance && owner && owner->characterAsset)
        instance = &owner->characterAsset->ModelInstance;
    modelInstanceAsset = instance;
    if (!ogModel.data && instance)
    {
        // The NPC's own shadow settings go into the instance record the model
        // is made from (the depths and blurs only where the NPC gives them).
        if (const Sext::NPCAsset* npc = owner ? owner->npcAsset : nullptr)
        {
            auto& record = const_cast<World::ModelInstanceAsset&>(*instance);
            record.shadowColorOverride = npc->shadowColor.get();
            if (npc->shadowMaxDepth.get() != 0.0f)
                record.shadowMaxDepthOverride = npc->shadowMaxDepth.get();
            if (npc->shadowStartDepth.get() != 0.0f)
                record.shadowStartDepthOverride = npc->shadowStartDepth.get();
            if (npc->shadowMinBlur.get() != 0)
                record.shadowMinBlurOverride = npc->shadowMinBlur.get();
            if (npc->shadowMaxBlur.get() != 0)
                record.shadowMaxBlurOverride = npc->shadowMaxBlur.get();
        }
        ogModel.data = World::xOGModel::Create(*instance, World::ModelInstanceArticle::eCastSimpleShadowIfNeeded);
    }
    // The NPC bodies' updater pushes the model through UpdateRender.
    if (World::xOGModel* model = Model())
        model->UpdaterSwitch(&g_npcEntityModelUpdater, this);
    if (owner && owner->npcAsset)
    {
        xEntInit(this, &owner->npcAsset->EntAsset);
        // Events sent to the body fire the NPC's links.
        linkArray = const_cast<Sext::LinkAsset*>(&owner->npcAsset->EventLinksNew);
    }
    // Events sent to the body are the NPC's to handle (its components see them).
    eventFunc = zNPCBase::EventWrapper;
    // The frame and the drive come from the scene's NPC factory, zeroed, and go
    // back to it on detach. Without a factory (no room) the body has neither:
    // it stands where it is placed and carries no one (the factory reports).
    if (!frame)
        frame = FactoryNew<xEntFrame>();
    if (!npcDrive)
        npcDrive = FactoryNew<xEntDrive>();
    baseType = kType;
    baseFlags |= kBaseFlagNPCBody | XBASE_ENTITY;

    // The animation table: the class's with its own instance, else the NPC
    // manager's shared table of the character's animation set.
    xAnimTable* table = parameters && parameters->modelInstAsset ? parameters->animTable : nullptr;
    if (!table && owner && owner->characterAsset)
        table = zNPCManager::Manager()._GetAnimTable(owner->characterAsset->AnimationSet.Get());
    World::xOGModel* model = Model();
    if (model && !model->Anim && table && globals.sceneCur)
        model->Anim = xAnimPoolAlloc(&globals.sceneCur->mempool, static_cast<xEffectAttachIntf*>(this), table, model);
    SetupInstanceAnimTable();
    if (model && model->Anim && parameters)
    {
        if (parameters->beforeAnimMatricesFn)
            model->Anim->BeforeAnimMatrices = NPCBeforeAnimMatrices;
        if (parameters->afterAnimMatricesFn)
            model->Anim->AfterAnimMatrices = NPCAfterAnimMatrices;
    }

    idleNumber = 0;
    queryAnimEndSet = pokedA = pokedB = false;
    chkby = parameters ? parameters->collisionChkBy : 28;
    penby = parameters ? parameters->collisionPenBy : 24;
    collisionType = eNPCEntityCollType_None;
    move = nullptr;
    pflags |= XENT_PFLAG_MOVE | XENT_PFLAG_VELOCITY;
    scalePhysDisp = 1.0f;
    if (asset)
        xEntSetup(this);
    std::fill(std::begin(collisionListeners), std::end(collisionListeners), nullptr);
    std::fill(std::begin(rigidBodyCollisionListeners), std::end(rigidBodyCollisionListeners), nullptr);
    modelOnlyMat = g_I3;
    modelOnlyMatSet = false;
    Reset(status);
}

void zNPCEntity::Reset(const zNPCStatus* status)
{
    const xVec3 pos = status ? status->lastPos : xVec3{};
    const xVec3 ang = status ? status->lastOrientation : xVec3{};
    if (asset)
        xEntReset(this, pos, ang);
    else if (World::xOGModel* model = Model())
    {
        xMat3x3Euler(&model->Mat, ang.x, ang.y, ang.z);
        model->Mat.pos = pos;
        if (frame)
        {
            *frame = xEntFrame{};
            frame->oldmat = model->Mat;
        }
    }
    baseFlags |= kBaseFlagsReset;
    if (World::xOGModel* model = Model())
    {
        // Scale leaves the matrix: the rows are made unit, the scale kept apart.
        modelScale.assign(model->Mat.left.length(), model->Mat.up.length(), model->Mat.at.length());
        if (npcTemplateAsset)
            modelScale *= npcTemplateAsset->ModelScaleMult.get();
        // The model is drawn with its scale from here on (the matrix loses it).
        if (modelScale.x != 1.0f || modelScale.y != 1.0f || modelScale.z != 1.0f)
            model->Scale = modelScale;
        xMat3x3Normalize(&model->Mat, &model->Mat);
    }
    // The frame turns about +Y only, starting at the body's heading.
    if (frame)
    {
        frame->oldrot.axis = {0.0f, 1.0f, 0.0f};
        frame->rot.axis = {0.0f, 1.0f, 0.0f};
        frame->rot.angle = GetYaw();
    }
    npcBound.Init(Model(), npcTemplateAsset, &modelScale);
    floorCollision = false;
    if (World::xOGModel* model = Model())
        model->SetColorMultiplier(1.0f, 1.0f, 1.0f, 1.0f);
    idleNumber = 0;
    queryAnimEndSet = pokedA = pokedB = false;
    ResetDamageColor();
    // Riding nothing; once mounted the body turns with its driver's yaw.
    if (npcDrive)
    {
        xEntDriveInit(npcDrive, this);
        npcDrive->flags = XENTDRIVE_YAW;
    }
    floorVelocity = 0.0f;
    floorDoesDamage = false;
    floorNormalY = 0.0f;
}

void zNPCEntity::Detached(zNPCStatus* status)
{
    if (status)
    {
        if (owner && owner->present && Model())
        {
            status->lastPos = Model()->Mat.pos;
            xMat3x3GetEuler(&Model()->Mat, &status->lastOrientation);
        }
        else if (owner)
            status->ResetToNPCAsset(owner->npcAsset);
    }
    parameters = nullptr;
    chkby = penby = 0;
    for (zNPCCollisionListener*& l : collisionListeners)
        if (l)
            UnregisterCollisionListener(l);
    for (zNPCRigidBodyCollisionListener*& l : rigidBodyCollisionListeners)
        if (l)
            UnregisterCollisionListener(l);
    Disable();
    zNPCManager::Free(frame);
    frame = nullptr;
    zNPCManager::Free(npcDrive);
    npcDrive = nullptr;
    // The model goes with the attachment; a later attach makes a new one.
    ogModel.Destroy();
    modelInstanceAsset = nullptr;
}

void zNPCEntity::PreUpdate(float dt)
{
    if (!frame || !Model())
        return;
    xMat4x3& m = Model()->Mat;
    if (hkpCharacterRigidBody* body = characterController.GetCharacterRigidBody())
    {
        xHavok_SetFrameFromCharacterProxy(&m, &frame->vel, body);
        frame->vel -= floorVelocity;
    }
    frame->oldvel = frame->vel;
    frame->oldmat = m;
    frame->oldrot = frame->rot;
    frame->dpos = 0.0f;
    frame->mode = 0;
    entityPosUpdated = false;
    // A driver under the body carries it (its move lands in the model and in
    // the frame's dpos before the body's own).
    if (npcDrive)
        xEntDriveUpdate(npcDrive, globals.sceneCur, dt);
}

void zNPCEntity::PostUpdate(float dt)
{
    if (owner && !owner->present)
        return;
    if (!entityPosUpdated)
        UpdateWithVelocity(dt);
    World::xOGModel* model = Model();
    if (model && visible)
        xModelUpdate(model, dt);
    if (queryAnimEndSet && (!CurrentState(*this) || IsAnimationStopped(0)))
    {
        queryAnimEndSet = false;
        zEntEvent(nullptr, 0, owner, kEventAnimEnd, nullptr, FE_YES);
    }
    // Riders follow a body that moved: on to their own riders when the body
    // is not simulated, else only they (the simulation moves the rest).
    if (isDriving && frame && model && !(model->Mat.pos == frame->oldmat.pos))
    {
        const hkpRigidBody* body = characterController.GetCharacterRigidBody()
                                       ? characterController.GetCharacterRigidBody()->getRigidBody()
                                       : xEntFirstBody(this);
        if (!body || body->getMass() == 0.0f || body->getMotionType() == hkpMotion::MOTION_KEYFRAMED)
            DriveMoved();
        else
            DriveMovedNoPass();
    }
    pokedA = pokedB = false;

    // The flash takes green and blue away while its timer runs, then gives
    // them back at the same rate.
    if (damageColorTimer > 0.0f)
    {
        damageColorTimer = std::max(damageColorTimer - dt, 0.0f);
        if (currentColorMultiplier > 0.0f)
        {
            currentColorMultiplier = std::max(currentColorMultiplier - kDamageFlashRate * dt, 0.0f);
            if (model)
                model->SetColorMultiplier(1.0f, currentColorMultiplier, currentColorMultiplier,
                                          model->colorMultiplier.w());
        }
    }
    else if (currentColorMultiplier < 1.0f)
    {
        currentColorMultiplier = std::min(currentColorMultiplier + kDamageFlashRate * dt, 1.0f);
        if (model)
            model->SetColorMultiplier(1.0f, currentColorMultiplier, currentColorMultiplier, model->colorMultiplier.w());
    }
    // The pose of this frame (through the NPC's hooks around the bone matrices).
    xEntEndUpdate(this, globals.sceneCur, dt);
}

void zNPCEntity::Paused()
{
    if (visible && zGameCinematicRunning() && (flags & 0x01))
        xEntHide(this);
}

void zNPCEntity::Resumed()
{
    if (visible && !(flags & 0x01))
        xEntShow(this);
}

bool zNPCEntity::SystemEvent(xBase*, xBase*, unsigned int event, Sext::EventAny* data)
{
    switch (event)
    {
    case kEventChangeCostume:
        if (World::xOGModel* model = Model(); model && g_game.players)
            g_game.players->ApplyCostume(*model);
        return true;
    case kEventVisible: Show(); return true;
    case kEventNPCEntityHide: Hide(); return true;
    case kEventSetIdleAnimNum:
    {
        // Parameters too short to hold the number leave it as it was.
        uint32_t number = 0;
        if (zEntEventParam(data, 0, number))
            idleNumber = number;
        return true;
    }
    case kEventQueryAnimEnd: queryAnimEndSet = true; return true;
    case kEventNPCEntityPokeA: pokedA = true; return true;
    case kEventNPCEntityPokeB: pokedB = true; return true;
    default: return false;
    }
}

void zNPCEntity::Show()
{
    if (visible)
        return;
    if (!(flags & 0x01))
        xEntShow(this);
    visible = true;
    if (World::xOGModel* model = Model(); model && g_game.players)
        g_game.players->ApplyCostume(*model);
}

void zNPCEntity::Hide()
{
    if (!visible)
        return;
    if (flags & 0x01)
        xEntHide(this);
    visible = false;
}

void zNPCEntity::ResetDamageColor()
{
    damageColorTimer = 0.0f;
    currentColorMultiplier = 1.0f;
}

// --- Animation -----------------------------------------------------------------------

void zNPCEntity::SetAnimState(unsigned int stateId, float blendTime, const char* /*name*/)
{
    xAnimPlay* play = AnimPlayOf(*this);
    if (!CurrentSingle(*this))
        return;
    if (xAnimState* state = xAnimTableGetStateID(play->Table, stateId))
    {
        xAnimTransition temp{};
        temp.Dest = state;
        temp.BlendRecip = blendTime != 0.0f && visible ? 1.0f / blendTime : 0.0f;
        if (xAnimTransition* tran = temp.BlendRecip != 0.0f ? xAnimTempTransitionAlloc(&temp) : nullptr)
            xAnimPlayStartTransition(play, tran);
        else
            xAnimPlaySetState(&play->Single[0], state, 0.0f); // a cut needs no transition
    }
    xModelUpdate(Model(), 0.0f);
}

void zNPCEntity::SetAnimState(unsigned int stateId, float blendTime, float destTime, const char* /*name*/)
{
    xAnimPlay* play = AnimPlayOf(*this);
    if (!CurrentSingle(*this))
        return;
    xAnimState* state = xAnimTableGetStateID(play->Table, stateId);
    if (!state)
        return;
    xAnimTransition temp{};
    temp.Dest = state;
    temp.DestTime = destTime;
    temp.BlendRecip = blendTime != 0.0f && visible ? 1.0f / blendTime : 0.0f;
    if (xAnimTransition* tran = temp.BlendRecip != 0.0f ? xAnimTempTransitionAlloc(&temp) : nullptr)
        xAnimPlayStartTransition(play, tran);
    else
        xAnimPlaySetState(&play->Single[0], state, destTime);
    xModelUpdate(Model(), 0.0f);
}

void zNPCEntity::SetInstanceAnimState(unsigned int stateId, float blendTime)
{
    xAnimPlay* play = AnimPlayOf(*this);
    xAnimState* state = instanceAnimTable ? xAnimTableGetStateID(instanceAnimTable, stateId) : nullptr;
    if (!CurrentSingle(*this) || !state)
        return;
    xAnimTransition temp{};
    temp.Dest = state;
    temp.BlendRecip = blendTime != 0.0f ? 1.0f / blendTime : 0.0f;
    if (xAnimTransition* tran = temp.BlendRecip != 0.0f ? xAnimTempTransitionAlloc(&temp) : nullptr)
        xAnimPlayStartTransition(play, tran);
    else
        xAnimPlaySetState(&play->Single[0], state, 0.0f);
}

void zNPCEntity::SetupInstanceAnimTable()
{
    instanceAnimTable = nullptr;
    xAnimTable* shared = GetAnimTable();
    static const char* const kNames[] = {"GENERIC1", "GENERIC2"};
    const xAnimState* from[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        from[i] = shared ? xAnimTableGetState(shared, kNames[i]) : nullptr;
        if (!from[i])
            return;
    }
    xAnimTable* table = xAnimTableNew("NPC Instance", 0, nullptr, nullptr);
    if (!table)
        return;
    for (int i = 0; i < 2; ++i)
    {
        xAnimTableNewState(table, kNames[i], 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0, 0);
        const xAnimFile* data = from[i]->Data;
        if (!data || !data->RawData)
            continue;
        xAnimFile* file = xAnimFileNewBilinear(data->RawData, kNames[i], data->ID, data->FileFlags, nullptr,
                                               data->NumAnims[0], data->NumAnims[1], data->NumAnims[2]);
        if (file)
            xAnimTableAddFile(table, file, kNames[i]);
    }
    instanceAnimTable = table;
}

void zNPCEntity::UpdateRender()
{
    if (World::xOGModel* model = Model())
        model->UpdateRender(modelOnlyMatSet ? &modelOnlyMat : nullptr);
}

zNPCEntity_ModelUpdater g_npcEntityModelUpdater;

void zNPCEntity_ModelUpdater::DoUpdate()
{
    for (World::xOGModelUpdateNode& node : updList)
    {
        if (auto* body = static_cast<zNPCEntity*>(node.model->updateParent))
            body->UpdateRender();
        else
            node.model->UpdateRender();
    }
}

bool zNPCEntity::DoesAnimExist(const char* name) const
{
    xAnimPlay* play = AnimPlayOf(*this);
    const xAnimState* state = play && play->Table && name ? xAnimTableGetState(play->Table, name) : nullptr;
    return state && !(state->Flags & kAnimStateUnused);
}

bool zNPCEntity::DoesAnimExist(unsigned int stateId) const
{
    xAnimPlay* play = AnimPlayOf(*this);
    const xAnimState* state = play && play->Table ? xAnimTableGetStateID(play->Table, stateId) : nullptr;
    return state && !(state->Flags & kAnimStateUnused);
}

unsigned int zNPCEntity::GetCurAnimID() const
{
    const xAnimState* state = CurrentState(*this);
    return state ? state->ID : 0;
}

void zNPCEntity::SetCurAnimSpeed(float speed)
{
    if (xAnimSingle* single = CurrentSingle(*this))
        single->CurrentSpeed = speed;
}

void zNPCEntity::SetCurAnimLerp0(float lerp)
{
    if (xAnimSingle* single = CurrentSingle(*this))
        single->BilinearLerp[0] = lerp;
}

void zNPCEntity::SetCurAnimLerp1(float lerp)
{
    if (xAnimSingle* single = CurrentSingle(*this))
        single->BilinearLerp[1] = lerp;
}

void zNPCEntity::ClearCurAnimLoopCount()
{
    if (xAnimSingle* single = CurrentSingle(*this); single && single->State)
        single->LoopCount = 0;
}

uint32_t zNPCEntity::GetCurAnimLoopCount() const
{
    const xAnimSingle* single = CurrentSingle(*this);
    return single && single->State ? single->LoopCount : 0;
}

bool zNPCEntity::IsAnimationStopped(unsigned int stateId) const
{
    const xAnimSingle* single = CurrentSingle(*this);
    const xAnimState* state = single ? single->State : nullptr;
    if (!state || !state->Data)
        return true;
    if (stateId != 0 && stateId != state->ID)
        return false;
    if (state->Flags & AnimState_EndMask)
        return false;
    return single->Time >= state->Data->Duration && single->CurrentSpeed == 0.0f;
}

void zNPCEntity::Enable()
{
    if (enabled)
        return;
    // The NPC's loading leaves the body hidden; enabling shows it.
    Show();
    baseFlags |= XBASE_ENABLED;
    EnableCollision();
    enabled = true;
}

void zNPCEntity::Disable()
{
    if (!enabled)
        return;
    DisableCollision();
    Hide();
    baseFlags &= uint16_t(~XBASE_ENABLED);
    // Effects and sounds its animations left running are the body's no more.
    xAnimVFX_RemovePairs(this);
    xAnimSFX_RemovePairs(this);
    enabled = false;
}

void zNPCEntity::EnableCollision()
{
    if (collisionType != eNPCEntityCollType_None || !npcTemplateAsset)
        return;
    collisionType = static_cast<eNPCEntityCollType>(npcTemplateAsset->CollisionType.get());
    if (collisionType == eNPCEntityCollType_None)
        return;

    // The shape; every branch leaves one reference of ours on it.
    const hkpShape* shape = nullptr;
    xVec3 a{}, b{};
    float radius = 0.0f;
    switch (npcTemplateAsset->CollisionShape.get())
    {
    case 0:
    case 1:
        npcBound.GetCapsuleLocal(a, b, radius);
        // The physics kit's capsule runs along Z the other way round.
        shape = new hkpCapsuleShape(hkVector4(a.x, a.y, -a.z), hkVector4(b.x, b.y, -b.z), radius);
        break;
    case 2:
    case 3:
        shape = new hkpSphereShape(std::max({npcBound.extent.x, npcBound.extent.y, npcBound.extent.z}));
        break;
    case 4:
    case 5:
        npcBound.GetCylinderLocal(a, b, radius);
        shape = new hkpCylinderShape(Hk(a), Hk(b), radius);
        break;
    case 6:
        // The model's collision mesh: its first physics shape, shared with the mesh.
        if (const World::CollisionMeshBlobEntity* mesh = xModelCollMesh(Model()))
            shape = mesh->GetPhysicsShape(0);
        if (shape)
            shape->addReference();
        break;
    default: break;
    }
    if (!shape)
        return; // the type stays, with no controller: the body stays where it is

    const uint32_t layer = npcTemplateAsset->CollideWithPlayer.get() ? eNPCLayer : eNPCNoPlayerLayer;
    const hkVector4 position = Model() ? Hk(Model()->Mat.pos) : hkVector4(0, 0, 0);
    // Magnetic objects find the body by its charge.
    const uint8_t charge = asset ? asset->physicsData.magnetic_Charge.get() : 0;
    hkpWorldObject* charged = nullptr;
    if (collisionType == eNPCEntityCollType_CharacterProxy)
    {
        auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), position), layer);
        phantom->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
        hkpCharacterProxyCinfo info;
        info.m_position = position;
        info.m_velocity = hkVector4(0, 0, 0);
        info.m_shapePhantom = phantom;
        info.m_up = hkVector4(0, 1, 0);
        info.m_maxSlope = kMaxSlope;
        info.m_keepDistance = 0.05f;
        info.m_keepContactTolerance = 0.1f;
        info.m_maxCastIterations = 10;
        // Unbounded: whatever the body walks into with mass is brought up to
        // its speed at once (an NPC is never held up by a box).
        info.m_characterStrength = std::numeric_limits<float>::max();
        info.m_dynamicFriction = 1.0f;
        info.m_staticFriction = 0.0f;
        info.m_extraUpStaticFriction = 0.0f;
        info.m_extraDownStaticFriction = 0.0f;
        info.m_contactAngleSensitivity = 10.0f;
        info.m_userPlanes = 4;
        info.m_maxCharacterSpeedForSolver = 10.0f;
        info.m_characterMass = 1000.0f;
        info.m_penetrationRecoverySpeed = 1.0f;
        auto* proxy = new hkpCharacterProxy(info);
        xHavok_AddToSimWorld(phantom); // gives the world our reference; the proxy holds its own
        characterController.SetCharacterProxy(proxy);
        proxy->removeReference(); // the controller holds it
        ForEachStored(collisionListeners, [proxy](zNPCCollisionListener* l) { proxy->addCharacterProxyListener(l); });
        charged = phantom;
    }
    else if (collisionType == eNPCEntityCollType_CharacterRigidBody)
    {
        hkpCharacterRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_mass = 1000.0f;
        info.m_position = position;
        info.m_maxSlope = kMaxSlope;
        info.m_collisionFilterInfo = layer;
        auto* character = new hkpCharacterRigidBody(info);
        hkpRigidBody* body = character->getRigidBody();
        body->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
        body->addReference(); // the world's, which adding takes over
        xHavok_AddToSimWorld(body);
        characterController.SetCharacterRigidBody(character);
        character->removeReference();
        for (zNPCRigidBodyCollisionListener* l : rigidBodyCollisionListeners)
            if (l)
            {
                l->body = body;
                body->addCollisionListener(l);
            }
        charged = body;
    }
    else if (collisionType == eNPCEntityCollType_Fixed && Model())
    {
        // A fixed body of the shape at the model's matrix on the fixed layer.
        hkTransform at;
        RenderedPhysicsModel::ConvertxMatTransformToHavok(Model()->Mat, at, false);
        unsigned long long uid = id;
        if (physicsObject.CreateFromCollisionShape(shape, hkVector4(1, 1, 1), at, eFixedLayer, hkpMotion::MOTION_FIXED,
                                                   HK_COLLIDABLE_QUALITY_FIXED, &uid, 0.0f, 0.0f, 1.0f, 0.0f, 0.05f))
        {
            physicsObject.SetOwner(static_cast<xBase*>(this));
            xHavok_AddToSimWorld(physicsObject.physicsSystem);
            charged = physicsObject.GetRigidBody(0);
        }
        else
            physicsObject.Cleanup();
    }
    if (charged && charge != 0)
        charged->addProperty(kHavokPropertyMagneticCharge, {charge});
    shape->removeReference();

    // With a controller, the model's collision mesh's own bodies stand fixed
    // on the layer that meets nothing (other code finds the NPC's parts on them).
    const World::CollisionMeshBlobEntity* mesh = xModelCollMesh(Model());
    if (collisionType != eNPCEntityCollType_Fixed && mesh && mesh->GetPhysicsSystem(0, 0))
    {
        hkTransform at;
        RenderedPhysicsModel::ConvertxMatTransformToHavok(Model()->Mat, at, false);
        unsigned long long uid = id;
        if (physicsObject.CreateFromPackedData(nullptr, mesh, at, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               HK_COLLIDABLE_QUALITY_FIXED, hkpMotion::MOTION_DYNAMIC,
                                               eNoCollisionLayer, hkVector4(1, 1, 1), &uid))
        {
            physicsObject.SetOwner(static_cast<xBase*>(this));
            xHavok_AddToSimWorld(physicsObject.physicsSystem);
            physicsObject.SetMotionType(hkpMotion::MOTION_FIXED, 0);
        }
        else
            physicsObject.Cleanup();
    }
}

void zNPCEntity::DisableCollision()
{
    if (collisionType == eNPCEntityCollType_None)
        return;
    if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy())
    {
        ForEachStored(collisionListeners, [proxy](zNPCCollisionListener* l) { proxy->removeCharacterProxyListener(l); });
        xHavok_RemoveFromSimWorld(proxy->getShapePhantom());
    }
    else if (hkpCharacterRigidBody* character = characterController.GetCharacterRigidBody())
    {
        for (zNPCRigidBodyCollisionListener* l : rigidBodyCollisionListeners)
            if (l)
            {
                character->getRigidBody()->removeCollisionListener(l);
                l->body = nullptr;
            }
        xHavok_RemoveFromSimWorld(character->getRigidBody());
    }
    characterController.Cleanup();
    xEntRemoveFromHavokSimWorld(this); // the fixed body or the mesh's bodies
    collisionType = eNPCEntityCollType_None;
}

void zNPCEntity::RegisterCollisionListener(zNPCCollisionListener* listener)
{
    auto* begin = std::begin(collisionListeners);
    auto* end = std::end(collisionListeners);
    if (!listener || std::find(begin, end, listener) != end)
        return;
    auto* slot = std::find(begin, end, nullptr);
    if (slot == end)
        return; // a fifth listener is not kept
    *slot = listener;
    listener->npc = owner;
    if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy())
        proxy->addCharacterProxyListener(listener);
}

void zNPCEntity::UnregisterCollisionListener(zNPCCollisionListener* listener)
{
    auto* end = std::end(collisionListeners);
    auto* slot = std::find(std::begin(collisionListeners), end, listener);
    if (!listener || slot == end)
        return;
    *slot = nullptr;
    listener->npc = nullptr;
    if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy())
        proxy->removeCharacterProxyListener(listener);
}

void zNPCEntity::RegisterCollisionListener(zNPCRigidBodyCollisionListener* listener)
{
    auto* begin = std::begin(rigidBodyCollisionListeners);
    auto* end = std::end(rigidBodyCollisionListeners);
    if (!listener || std::find(begin, end, listener) != end)
        return;
    auto* slot = std::find(begin, end, nullptr);
    if (slot == end)
        return;
    *slot = listener;
    listener->npc = owner;
    if (hkpCharacterRigidBody* character = characterController.GetCharacterRigidBody())
    {
        listener->body = character->getRigidBody();
        listener->body->addCollisionListener(listener);
    }
}

void zNPCEntity::UnregisterCollisionListener(zNPCRigidBodyCollisionListener* listener)
{
    auto* end = std::end(rigidBodyCollisionListeners);
    auto* slot = std::find(std::begin(rigidBodyCollisionListeners), end, listener);
    if (!listener || slot == end)
        return;
    *slot = nullptr;
    listener->npc = nullptr;
    if (listener->body)
        listener->body->removeCollisionListener(listener);
    listener->body = nullptr;
}

void zNPCEntity::UpdateWithVelocity(float dt)
{
    entityPosUpdated = true;
    floorCollision = false;
    if (!frame || !Model())
        return;
    xMat4x3& m = Model()->Mat;
    if (collisionType == eNPCEntityCollType_Fixed)
        return;
    xVec3 animTrans;
    float animYaw = 0.0f;
    xQuat animQuat;
    _EvalAnimPhysics(animTrans, animYaw, animQuat);
    _ApplyAnimPhysicsRotation(animYaw, animQuat);
    switch (collisionType)
    {
    case eNPCEntityCollType_None:
        m.pos += frame->vel * dt + animTrans;
        frame->dpos += animTrans;
        break;
    case eNPCEntityCollType_CharacterProxy:
    case eNPCEntityCollType_CharacterRigidBody:
    {
        // The animation's step joins the frame velocity for this move only.
        const xVec3 animVel = animTrans.length2() > 0.00001f && dt > 0.0f ? animTrans * (1.0f / dt) : xVec3{};
        xVec3 vel = frame->vel + animVel + floorVelocity;
        // A body at rest with no player near enough to see it skips its move.
        if (vel.x == 0.0f && vel.y == 0.0f && vel.z == 0.0f && !PlayerNear(m.pos))
            break;
        if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy())
        {
            // The frame velocity holds the steering's gravity; the proxy adds none.
            moveStart.reset();
            moveCast.reset();
            xHavok_UpdateCharacterProxyMotion(proxy, Hk(vel), dt, &moveStart, &moveCast);
        }
        else if (characterController.controllerType == xHavokCharacterController::RIGID_BODY)
            characterController.SetLinearVelocity(Hk(vel));
        else
            break; // no controller was made: the body stays where it is
        floorCollision = xHavok_SetNPCFromCharacterProxyMotion(&m, &frame->vel, &characterController);
        if (floorDoesDamage && owner)
        {
            // The ground under it kills it outright.
            zCombatDamageInfo info(nullptr, kFloorDamage, eHitSourceSURFACE, zHT_GENERAL, xVec3{}, m.pos, xVec3{},
                                   0, -1);
            zCombatDamage(this, info);
        }
        if (hkpCharacterProxy* moved = characterController.GetCharacterProxy())
        {
            frame->vel -= animVel + floorVelocity;
            // A shape that turns with the NPC takes the model's heading.
            if (npcTemplateAsset && npcTemplateAsset->CollisionRotWithNPC.get())
            {
                hkpShapePhantom* phantom = moved->getShapePhantom();
                hkTransform turned;
                RenderedPhysicsModel::ConvertxMatTransformToHavok(m, turned, false);
                turned.setOrigin(phantom->getTransform().getOrigin());
                phantom->setTransform(turned);
            }
        }
        else
        {
            floorVelocity = 0.0f;
            floorNormalY = 0.0f;
            floorDoesDamage = false;
        }
        break;
    }
    case eNPCEntityCollType_Fixed:
        break;
    }
}

void zNPCEntity::KillVelocity()
{
    if (!frame)
        return;
    frame->vel = 0.0f;
    frame->oldvel = 0.0f;
    frame->dvel = 0.0f;
}

namespace {

// A file whose animation leaves the vertical velocity to itself.
constexpr uint32_t kAnimFileNoVerticalVelocity = 0x100000;
constexpr uint16_t kRootChannels = World::ComboAnimBlobAssetV2::FLAG_ROOT_TRANSLATION |
                                   World::ComboAnimBlobAssetV2::FLAG_ROOT_HEADING |
                                   World::ComboAnimBlobAssetV2::FLAG_ROOT_ROTATION;

struct RootSample
{
    xVec3 trans{};
    float yaw = 0.0f;
    xQuat quat{{0.0f, 0.0f, 0.0f}, 1.0f};
};

RootSample SampleRoot(const World::ComboAnimBlobAssetV2& blob, float time)
{
    Math::Vector t = Math::vec3Zero;
    float heading = 0.0f;
    Math::Quaternion q(0.0f, 0.0f, 0.0f, 1.0f);
    World::RefEvalAnimationPhysics(blob, time, &t, &heading, &q);
    RootSample out;
    out.trans.assign(t.data[0], t.data[1], t.data[2]);
    out.yaw = heading;
    out.quat.v.assign(q.v.data[0], q.v.data[1], q.v.data[2]);
    out.quat.s = q.v.data[3];
    return out;
}

} // namespace

void zNPCEntity::_EvalAnimPhysics(xVec3& trans, float& yaw, xQuat& quat)
{
    trans = 0.0f;
    yaw = 0.0f;
    quat = xQuat{{0.0f, 0.0f, 0.0f}, 1.0f};
    const xAnimSingle* single = CurrentSingle(*this);
    const xAnimState* state = single ? single->State : nullptr;
    const xAnimFile* file = state ? state->Data : nullptr;
    if (!file)
        return;
    if ((file->FileFlags & kAnimFileNoVerticalVelocity) && frame)
        frame->vel.y = 0.0f;
    const World::ComboAnimBlobAssetV2* blob = xAnimFileBlob(file);
    if (!blob || !(blob->flags.get() & kRootChannels) || !Model())
        return;
    const float time = single->Time;
    if (lastAnimPhysState != state)
    {
        // A state not evaluated before starts from its beginning.
        const RootSample start = SampleRoot(*blob, 0.0f);
        lastFrameAnimPhysTrans = start.trans;
        lastFrameAnimPhysYaw = start.yaw;
        lastFrameAnimPhysQuat = start.quat;
        lastAnimPhysState = state;
        lastAnimPhysTime = 0.0f;
    }
    const RootSample now = SampleRoot(*blob, time);
    xVec3 d = now.trans - lastFrameAnimPhysTrans;
    float dyaw = now.yaw - lastFrameAnimPhysYaw;
    if (time < lastAnimPhysTime)
    {
        // The loop wrapped (or the state restarted): the rest of the way to
        // its end, then from its start to now, rather than a jump back.
        const RootSample end = SampleRoot(*blob, blob->duration.get());
        const RootSample start = SampleRoot(*blob, 0.0f);
        d = (end.trans - lastFrameAnimPhysTrans) + (now.trans - start.trans);
        dyaw = (end.yaw - lastFrameAnimPhysYaw) + (now.yaw - start.yaw);
    }
    const xMat4x3& m = Model()->Mat;
    trans = (m.left * d.x + m.up * d.y + m.at * d.z) * scalePhysDisp;
    yaw = xDangleClamp(dyaw);
    const xQuat& last = lastFrameAnimPhysQuat;
    const float lastLength2 = last.v.length2() + last.s * last.s;
    if (lastLength2 < 1e-6f)
        quat = now.quat;
    else
        xQuatDiff(&quat, &last, &now.quat);
    lastFrameAnimPhysTrans = now.trans;
    lastFrameAnimPhysYaw = now.yaw;
    lastFrameAnimPhysQuat = now.quat;
    lastAnimPhysTime = time;
}

void zNPCEntity::_ApplyAnimPhysicsRotation(float yaw, const xQuat&)
{
    if (std::fabs(yaw) <= 0.00001f || !Model())
        return;
    const xVec3 up{0.0f, 1.0f, 0.0f};
    xVec3 heading;
    xVec3RotateOnAxis(&heading, &Model()->Mat.at, &up, yaw);
    heading.y = 0.0f;
    if (heading.length2() <= 0.0f)
        return;
    heading.normalize();
    SetFrameFromHeading(heading);
    if (owner && owner->npcSteering)
        owner->npcSteering->SnapTurnSpring();
}

void zNPCEntity::Teleport(const xMat4x3& mat)
{
    if (World::xOGModel* model = Model())
        model->Mat = mat;
    if (!frame)
        return;
    frame->oldmat = mat;
    frame->dpos = 0.0f;
    frame->dvel = 0.0f;
    frame->vel = 0.0f;
    frame->oldvel = 0.0f;
}

void zNPCEntity::TeleportComplete(const xMat4x3& mat)
{
    Teleport(mat);
    if (World::xOGModel* model = Model())
        model->Mat = mat;
    if (characterController.GetCharacterProxy() || characterController.GetCharacterRigidBody())
        characterController.SetPosition(Hk(mat.pos));
}

void zNPCEntity::CopyFrame(const xEntFrame* from)
{
    if (frame && from)
        *frame = *from;
}

void zNPCEntity::UpdateWithTeleport(float dt)
{
    if (collisionType == eNPCEntityCollType_None || collisionType == eNPCEntityCollType_Fixed || !Model() || !frame)
    {
        UpdateWithVelocity(dt);
        return;
    }
    entityPosUpdated = true;
    floorCollision = false;
    xMat4x3& m = Model()->Mat;
    xVec3 animTrans;
    float animYaw = 0.0f;
    xQuat animQuat;
    _EvalAnimPhysics(animTrans, animYaw, animQuat);
    _ApplyAnimPhysicsRotation(animYaw, animQuat);
    m.pos += animTrans;
    if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy())
    {
        // The model stands kProxyModelDrop below its proxy: the proxy goes that
        // much above the model, so that reading it back keeps the model where
        // it is rather than sinking it a little every frame.
        xHavok_UpdateCharacterProxyMotionCheat(proxy, Hk(m.pos + xVec3{0.0f, kProxyModelDrop, 0.0f}));
    }
    else if (hkpCharacterRigidBody* body = characterController.GetCharacterRigidBody())
        xHavok_UpdateCharacterRigidBodyMotionCheat(body, Hk(m.pos));
    else
        return; // no controller was made: the body stays where it is
    floorCollision = xHavok_SetNPCFromCharacterProxyMotion(&m, &frame->vel, &characterController);
}

float zNPCEntity::GetYaw() const
{
    const World::xOGModel* model = Model();
    return model ? std::atan2(model->Mat.at.x, model->Mat.at.z) : 0.0f;
}

void zNPCEntity::SetFrameFromHeading(xVec3& h)
{
    World::xOGModel* model = Model();
    if (!model)
        return;
    xMat4x3& m = model->Mat;
    m.at = h;
    m.up.assign(0.0f, 1.0f, 0.0f);
    m.left.assign(h.z, 0.0f, -h.x);
}

void zNPCEntity::SetFrameFromYaw(float yaw)
{
    xVec3 h{std::sin(yaw), 0.0f, std::cos(yaw)};
    SetFrameFromHeading(h);
}

void zNPCEntity::GetBoundCenter(xVec3& center) const
{
    const World::xOGModel* model = Model();
    if (!model)
    {
        center = npcBound.center;
        return;
    }
    const xMat4x3& m = model->Mat;
    const xVec3& c = npcBound.center;
    center = m.pos + m.left * c.x + m.up * c.y + m.at * c.z;
}

void zNPCEntity::GetAABBCenter(xVec3& center) const
{
    hkAabb box;
    const hkpCollidable* collidable = GetCollidable();
    if (const hkpShapePhantom* phantom = GetPhantomObject())
        phantom->calcAabb(box);
    else if (collidable && collidable->getShape() && collidable->getShape()->getBulletShape())
        collidable->getShape()->getBulletShape()->getAabb(collidable->getTransform(), box.m_min, box.m_max);
    else
    {
        GetBoundCenter(center);
        return;
    }
    const hkVector4 mid = (box.m_min + box.m_max) * 0.5f;
    center.assign(mid.x(), mid.y(), mid.z());
}

void zNPCEntity::GetBoneWorldPosition(int bone, xVec3& out) const
{
    const World::xOGModel* model = Model();
    if (!model)
        out = 0.0f;
    else if (bone < 0 || bone >= xModelGetBoneCount(model))
        out = model->Mat.pos;
    else
        out = xModelGetBoneLocationNoScale(model, bone);
}

hkpShapePhantom* zNPCEntity::GetPhantomObject() const
{
    hkpCharacterProxy* proxy = characterController.GetCharacterProxy();
    return proxy ? proxy->getShapePhantom() : nullptr;
}

const hkpShapePhantom* zNPCEntityPhantom(const xEnt* ent)
{
    const auto* body = ent && ent->baseType == zNPCEntity::kType ? dynamic_cast<const zNPCEntity*>(ent) : nullptr;
    return body ? body->GetPhantomObject() : nullptr;
}
