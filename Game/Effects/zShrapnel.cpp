// Shrapnel: the fragment pool, throws, launches, the frame step and removal.
#include "Game/Effects/zShrapnel.h"

#include "Core/x/EntCollisionListener.h"
#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xEnt.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xOGModelUpdater.h"
#include "Core/x/xRand.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/zFXScriptSpawnPtMgr.h"
#include "Game/Effects/zFXSpawn.h"
#include "Game/Frame/zScene.h"
#include "Schema/Sext/Control.h"
#include "Schema/Sext/Effects.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace FX::Shrapnel {

namespace {

using Fragment = Sext::ShrapnelAssetDef::Fragment;

// Throws fragments out of a fixed pool and carries them through delay, flight, fade and removal.
// zShrapnel_DefaultInit takes a fragment for each record it can, and zFrag_DefaultInit gives it a
// model and, where available, a body and an effect; zShrapnel_Update then launches, moves and
// frees them. Fragments move between a free list and an active list held in `s`. Bodies gather in
// a batch that Batch_Go adds to the simulation at the end of a throw or an update.
// zShrapnel_SceneInit must build the pool first; until then throws do nothing.
constexpr uint32_t kModelReferenceType = 96;
constexpr float kHitSoundInterval = 0.75f;
constexpr float kRippleInterval = 0.25f;
constexpr uint64_t kPropertyMagnetic = 222;
constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kMaxAngularVelocity = 10.0f;

// Kept in one struct so that scene set-up can reset it with a single assignment. sNumActiveFrags
// must match the length of the active list, as the throttle and the pool limit rely on it.
struct Local
{
    zFrag* sFragPool = nullptr;
    zFrag* sFirstFreeFrag = nullptr;
    zFrag* sFirstActiveFrag = nullptr;
    int sNumActiveFrags = 0;
    hkpEntity* entityBatch[kBatchSize] = {};
    int entityTotal = 0;
};

Local s;

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// A type of 0 means that the optional value beside it is to be used.
bool Enabled(uint32_t type)
{
    return type == 0;
}

// Uniform in [0, 1) from a 32-bit random value.
float Unit32()
{
    // Divides by 2 to the 32nd: 2147483648 gives 0.5.
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

float Rand()
{
    return xrand_GenRandFloat();
}

void Batch_Go()
{
    if (s.entityTotal == 1)
        xHavok_AddToSimWorld(static_cast<hkpRigidBody*>(s.entityBatch[0]));
    else if (s.entityTotal > 1)
        xHavok_AddToSimWorldBatch(s.entityBatch, s.entityTotal);
    s.entityTotal = 0;
}

void Batch_AddToSimWorld(hkpRigidBody* body)
{
    // A full batch is sent off before the next body is stored, which keeps the index inside the
    // array.
    if (s.entityTotal == kBatchSize)
        Batch_Go();
    s.entityBatch[s.entityTotal++] = body;
}

zFrag* zFrag_Alloc(bool throttled)
{
    if (s.sNumActiveFrags >= kPoolSize || !s.sFirstFreeFrag)
        return nullptr;
    if (throttled && !zFrag_ThrottleAllows(s.sNumActiveFrags))
        return nullptr;
    zFrag* frag = s.sFirstFreeFrag;
    s.sFirstFreeFrag = frag->next;
    frag->prev = nullptr;
    // New fragments go to the front of the active list, so the frame step, which walks towards the
    // back, does not meet one added while it runs.
    frag->next = s.sFirstActiveFrag;
    if (s.sFirstActiveFrag)
        s.sFirstActiveFrag->prev = frag;
    s.sFirstActiveFrag = frag;
    ++s.sNumActiveFrags;
    return frag;
}

void zFrag_Free(zFrag* frag)
{
    frag->info.modelInstanceAsset = nullptr;
    frag->info.model.Destroy();
    if (hkpRigidBody* body = frag->pRigidBody)
    {
        // A launched body is taken out of the simulation. One whose delay has not ended was never
        // added, so its reference is dropped directly.
        if (xHavok_InSimWorld(body))
            xHavok_RemoveFromSimWorld(body);
        else
            body->removeReference();
    }
    frag->pRigidBody = nullptr;
    frag->info.soundSourcesPhysics.StopAll();
    frag->info.soundSourcesPhysics.Clear();
    if (frag->prev)
        frag->prev->next = frag->next;
    else
        s.sFirstActiveFrag = frag->next;
    if (frag->next)
        frag->next->prev = frag->prev;
    frag->prev = nullptr;
    // The freed slot becomes the next one handed out. Its `next` now leads into the free list,
    // which is why a loop over the active list must read `next` beforehand.
    frag->next = s.sFirstFreeFrag;
    s.sFirstFreeFrag = frag;
    --s.sNumActiveFrags;
}

// Frees the fragment and hands its attached effect back to the pool.
void zFrag_DeleteProjectile(zFrag* frag)
{
    if (frag->info.spawnPt)
        zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(frag->info.spawnPt);
    frag->info.spawnPt = nullptr;
    zFrag_Free(frag);
}

// The model matrix: `at` with unit axes, moved by the launch offset and a
// random point of the launch sphere.
void zFragLoc_InitMat(const Sext::ShrapnelAssetDef::LaunchPosition& launch, xMat4x3& m, const xMat4x3& at)
{
    m = at;
    const xVec3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    xVec3* axes[3] = {&m.left, &m.up, &m.at};
    // Takes any scale out of the throw's axes; an axis too short to normalize is replaced by its
    // unit axis.
    for (int i = 0; i < 3; ++i)
        axes[i]->safe_normalize(units[i]);
    // Added along the world axes: unlike the recorded velocity, this offset is not turned by the
    // throw's matrix.
    m.pos += Vec(launch.Vector);
    const float radius = launch.rand_radius.get();
    if (radius > 0.0f)
    {
        const float theta = 2.0f * kPi * Unit32();
        // A uniform height together with a uniform angle spreads the directions evenly over the
        // sphere.
        const float z = 2.0f * Unit32() - 1.0f;
        const float u = Unit32();
        // Crowds the points towards the surface: u = 0.5 gives 0.875 of the radius and u = 0 the
        // full radius.
        const float r = radius * (1.0f - u * u * u);
        // The circle's radius at height z; the max keeps a rounding error from putting a negative
        // number under the root.
        const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
        m.pos += xVec3{r * ring * std::cos(theta), r * ring * std::sin(theta), r * z};
    }
}

void SetLayer(zFrag* frag)
{
    if (frag->pRigidBody)
        xHavok_SetCollisionFilterInfo(frag->pRigidBody, GetCollisionLayer(*frag));
}

// Shown, its body in the next batch, its effect running.
void AddFragToWorld(zFrag* frag)
{
    if (World::xOGModel* model = frag->info.model.data)
        model->Show();
    // The body enters the simulation when the batch is flushed, so whoever calls this must reach
    // Batch_Go afterwards.
    if (frag->pRigidBody)
        Batch_AddToSimWorld(frag->pRigidBody);
    if (frag->info.spawnPt)
        frag->info.spawnPt->SetPaused(false);
}

xVec3 Rotated(const xMat4x3& at, const xVec3& v)
{
    xVec3 out;
    xMat3x3RMulVec(&out, &at, &v);
    return out;
}

xVec3 RandomRange(const Sext::vec3& range)
{
    const xVec3 r = Vec(range);
    // Each component varies on its own to either side of zero: a range of 4 with a random value of
    // 0.75 gives 2, and with 0.25 gives -2.
    return {r.x * (2.0f * Rand() - 1.0f), r.y * (2.0f * Rand() - 1.0f), r.z * (2.0f * Rand() - 1.0f)};
}

// False means that no model could be made and that the fragment is already back in the pool, so
// the caller must not touch it. A missing body or effect is no failure. The caller sets
// intraFragCollisionDelay beforehand, because the body's layer depends on it.
bool zFrag_DefaultInit(zFrag* frag, const Fragment& rec, uint64_t shrapnelID, const xMat4x3& at)
{
    frag->lifetime = rec.Lifetime.get();
    // Counts up from minus the delay: with a delay of 2 it starts at -2 and the launch comes at 0,
    // so the lifetime does not include the wait.
    frag->alivetime = -rec.Delay.get();
    frag->info.fasset = &rec;
    frag->info.spawnPt = nullptr;
    frag->info.shrapnelID = shrapnelID;
    frag->info.alpha = 1.0f;
    frag->alpha = 1.0f;
    frag->hasCollision = rec.HasCollision.get();

    // The model.
    const World::EntityManager* manager = World::GetEntityManager();
    const uint64_t modelID = rec.ModelInstanceReference.Get();
    const auto* reference = modelID && manager ? static_cast<const Sext::UIDModelReference*>(
                                                     manager->FindAssetOfType(modelID, kModelReferenceType))
                                               : nullptr;
    World::xOGModel* model =
        reference ? World::xOGModel::Create(reference->mia, World::ModelInstanceArticle::eDontCastShadow) : nullptr;
    if (!model)
    {
        zFrag_Free(frag);
        return false;
    }
    frag->info.modelInstanceAsset = &reference->mia;
    frag->info.model.data = model;
    const xVec3 scale = Vec(rec.scale);
    if (std::fabs(scale.x * scale.y * scale.z - 1.0f) <= 0.00001f)
        model->UpdaterSwitch(&World::g_modelUpdateNone, frag);
    else
        model->Scale = scale;
    // Hidden until AddFragToWorld, so a delayed fragment is not seen waiting at its launch place.
    model->Hide();

    // The body.
    const World::CollisionMeshBlobEntity* mesh = xModelCollMesh(model);
    const hkpShape* source = mesh ? mesh->GetPhysicsShape(0) : nullptr;
    const hkpShape* shape =
        source ? CHavokShapeBuilder::getInstance().getShape(source, hkVector4(scale.x, scale.y, scale.z)) : nullptr;
    const Sext::PhysicsDataStruct& physics = rec.PhysicsData;
    hkpRigidBody* body = nullptr;
    // Without a shape there is no body, and nothing in the frame step moves the fragment: it stays
    // at its launch place until it fades.
    if (shape)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_motionType = hkpMotion::MOTION_DYNAMIC;
        info.m_qualityType = HK_COLLIDABLE_QUALITY_DEBRIS;
        info.m_friction = physics.friction.get();
        info.m_restitution = physics.elasticity.get();
        info.m_collisionFilterInfo = GetCollisionLayer(*frag);
        info.m_deactivatorType = hkpRigidBodyCinfo::DEACTIVATOR_SPATIAL;
        info.m_solverDeactivation = hkpRigidBodyCinfo::SOLVER_DEACTIVATION_MEDIUM;
        // Fills in mass and inertia from the shape, so it has to run before the body is created
        // from `info`.
        hkpInertiaTensorComputer::setShapeVolumeMassProperties(shape, physics.mass.get(), info);
        body = xHavok_CreateRigidBody(info, 0);
    }
    frag->pRigidBody = body;
    if (body)
    {
        body->setLinearDamping(physics.linearDamping.get());
        body->setAngularDamping(physics.angularDamping.get());
        // Converted to xBase first, so the stored number is the address of the xBase part and must
        // be read back as one.
        body->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(frag)));
        new EntCollisionListener(body, kHitSoundInterval, kRippleInterval);
        if (const uint8_t charge = physics.magnetic_Charge.get())
            body->addProperty(kPropertyMagnetic, hkpPropertyValue{uint64_t{charge}});
    }
    frag->info.soundSourcesPhysics.Clear();
    zSoundSourcesPhysics::Init(frag->info.soundSourcesPhysics, physics.SoundsPhysics, 0);

    // The place and the launch.
    zFragLoc_InitMat(rec.LaunchPos, model->Mat, at);
    if (Enabled(rec.InitialRotation.type.get()))
    {
        const xVec3 deg = Vec(rec.InitialRotation.u) * kDegrees;
        xMat3x3 turn, turned;
        xMat3x3Euler(&turn, deg.x, deg.y, deg.z);
        // Multiplied into a separate matrix because the model's is an input. Only the 3x3 part is
        // copied back, which keeps the launch position.
        xMat3x3Mul(&turned, &turn, &model->Mat);
        static_cast<xMat3x3&>(model->Mat) = turned;
    }
    xVec3 v;
    if (Enabled(rec.Velocity.type.get()))
    {
        v = Rotated(at, Vec(rec.Velocity.u.Vector));
        if (Enabled(rec.VelocityRange.type.get()))
            v += Rotated(at, RandomRange(rec.VelocityRange.u));
    }
    else
    {
        // Without a recorded velocity the fragment flies away from the throw's centre and upwards.
        // For an offset of (2, -1, 0) and random values of 0.5, the quarter offset has its
        // negative y raised to 0, then 5.5 is added upwards and nothing sideways: (0.5, 5.5, 0).
        v = (model->Mat.pos - at.pos) * 0.25f;
        v.y = std::max(v.y, 0.0f);
        v.y += 3.0f * Rand() + 4.0f;
        v.x += 6.0f * Rand() - 3.0f;
        v.z += 6.0f * Rand() - 3.0f;
    }
    xVec3 axis = {0, 1, 0};
    float speed = 0.0f;
    if (rec.ProjectileFlags.get() & 0x1)
    {
        // This flag turns the model to face against its velocity and leaves the spin at 0. A
        // velocity near zero gives no direction, so straight up is used.
        xVec3 dir = v * -1.0f;
        if (dir.length2() > 0.00001f)
            dir.normalize();
        else
            dir = {0, 1, 0};
        const xVec3 pos = model->Mat.pos;
        xMat3x3LookVec(&model->Mat, &dir);
        model->Mat.pos = pos;
    }
    else if (Enabled(rec.AngularSpeed.type.get()))
    {
        xVec3 w = Rotated(at, Vec(rec.AngularSpeed.u.Vector));
        if (Enabled(rec.AngularSpeedRange.type.get()))
            w += Rotated(at, RandomRange(rec.AngularSpeedRange.u));
        // The vector holds axis and speed together, in degrees: (0, 90, 0) becomes the y axis at
        // about 1.57 radians.
        const float len = w.length();
        axis = len > 0.00001f ? w * (1.0f / len) : xVec3{0, 1, 0};
        speed = len * kDegrees;
    }
    else
    {
        // An almost vertical flight has no usable sideways direction, and the division by `len`
        // below would be by nearly zero, so a fixed axis and speed are taken.
        if (std::fabs(v.x) < 0.01f && std::fabs(v.z) < 0.01f)
        {
            axis = {1, 0, 0};
            speed = 5.0f;
        }
        else
        {
            // Horizontal and at right angles to the flight, so the fragment tumbles along its
            // path. For v.x = 3 and v.z = 4 the length is 5 and the speed 19, before the random
            // factor and the body's limit of kMaxAngularVelocity.
            axis = {v.z, 0, -v.x};
            const float len = axis.length();
            axis = axis * (1.0f / len);
            speed = 3.0f * len + 4.0f;
        }
        speed *= 0.5f + Rand();
    }
    const float maxVelocity = rec.maxVelocity.get();
    const float vlen = v.length();
    if (v.length2() > 0.0f && vlen > maxVelocity)
        v = v * (maxVelocity / vlen);
    if (body)
    {
        body->setMaxLinearVelocity(maxVelocity);
        body->setMaxAngularVelocity(kMaxAngularVelocity);
        hkTransform t;
        RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, t, true);
        // Here the model places the body; once the body is in the simulation, zFragUpdate copies
        // the other way.
        body->setPositionAndRotation(hkVector4(model->Mat.pos.x, model->Mat.pos.y, model->Mat.pos.z),
                                     hkQuaternion(t.getRotation()));
        body->activate();
        body->setLinearVelocity(hkVector4(v.x, v.y, v.z));
        const xVec3 spin = axis * speed;
        body->setAngularVelocity(hkVector4(spin.x, spin.y, spin.z));
    }
    model->UpdateRender();

    // The attached effect, paused until the launch.
    if (const uint64_t fx = rec.fxSpawn.Get())
    {
        zFXSpawn* templ = zFXSpawnFromBase(zSceneFindEntity(fx));
        zFXSpawn* spawn = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("Shrapnel");
        // Both are needed. A spawn point taken for an unknown template goes straight back to the
        // pool.
        if (spawn && templ)
        {
            spawn->Init(templ, nullptr, &frag->info.model, -1, nullptr, nullptr, nullptr, nullptr, false);
            spawn->SetPaused(true);
            frag->info.spawnPt = spawn;
        }
        else if (spawn)
            zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(spawn);
    }
    // No delay, so it is launched within the throw; zShrapnel_DefaultInit flushes the batch.
    if (frag->alivetime >= 0.0f)
        AddFragToWorld(frag);
    return true;
}

void zFragUpdate(zFrag* frag, float dt)
{
    frag->alivetime += dt;
    World::xOGModel* model = frag->info.model.data;
    // An expired or fallen fragment is not removed at once: alpha drops by dt per step, so with a
    // lifetime of 5 it disappears at about 6.
    if (frag->lifetime - frag->alivetime < 0.0f || (model && model->Mat.pos.y < kFloorY))
    {
        frag->alpha -= dt;
        if (frag->alpha <= 0.0f)
        {
            zFrag_DeleteProjectile(frag);
            // The fragment is on the free list now and its model destroyed, so nothing below may
            // use it.
            return;
        }
    }
    // A body launched in this same update is still in the batch, so its model keeps the launch
    // matrix until a later step.
    if (frag->pRigidBody && model && xHavok_InSimWorld(frag->pRigidBody))
        RenderedPhysicsModel::ConvertHavokTransformToxMat(frag->pRigidBody->getTransform(), model->Mat);
    if (model && frag->info.modelInstanceAsset)
    {
        model->UpdateRender();
        model->SetColorMultiplier(1.0f, 1.0f, 1.0f, frag->alpha);
    }
}

} // namespace

bool zFrag_ThrottleAllows(int active)
{
    if (active >= kPoolSize)
        return false;
    if (active <= kThrottleThreshold)
        return true;
    const int over = std::min(active - kThrottleThreshold, kThrottleThreshold);
    // Falls in a straight line past the threshold: at one and a half times the threshold half of
    // the requests pass, and at twice the threshold the chance is 0.
    const float allowed = 1.0f - static_cast<float>(over) / static_cast<float>(kThrottleThreshold);
    return Rand() < allowed;
}

uint32_t GetCollisionLayer(const zFrag& frag)
{
    if (!frag.hasCollision)
        return eNoCollisionLayer;
    // Tests for exactly 0, so the frame step has to store 0 when the delay ends rather than leave
    // a small negative rest.
    return frag.intraFragCollisionDelay != 0.0f ? eProjectilesNoProjectilesLayer : eShrapnelObjLayer;
}

void zShrapnel_SceneInit()
{
    s = Local{};
    void* block = xMemAlloc(Memory::GlobalHeap, kPoolSize * sizeof(zFrag), 16, eMemMgrTag_Shrapnel);
    // On failure sFragPool and the free list stay null, which turns later throws into no-ops.
    if (!block)
        return;
    s.sFragPool = new (block) zFrag[kPoolSize];
    for (int i = 0; i < kPoolSize; ++i)
    {
        zFrag& f = s.sFragPool[i];
        f.baseType = kType;
        f.typeID = kType;
        // Chains the slots in index order; the last one ends the free list.
        f.next = i + 1 < kPoolSize ? &s.sFragPool[i + 1] : nullptr;
    }
    s.sFirstFreeFrag = &s.sFragPool[0];
}

void zShrapnel_Reset()
{
    // Their pooled effects do not return by themselves: handed back here too.
    while (s.sFirstActiveFrag)
        zFrag_DeleteProjectile(s.sFirstActiveFrag);
    // Forgets bodies still waiting in the batch, since their fragments have just been freed.
    s.entityTotal = 0;
}

void zShrapnel_DefaultInit(zFXSpawn* owner, const Sext::ShrapnelAssetDef* asset, const xMat4x3& at,
                           const World::ModelInstanceAsset*)
{
    s.entityTotal = 0;
    if (!asset || !s.sFragPool)
        return;
    const uint32_t count = asset->fragList.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        zFrag* frag = zFrag_Alloc(true);
        // A refusal costs this one fragment, and the next record tries again. A busy pool
        // therefore thins a throw out instead of cutting it short.
        if (!frag)
            continue;
        frag->owner = owner;
        frag->intraFragCollisionDelay = asset->IntraCollisionDelay.get();
        // A fragment without a model ends the throw, but those already made stay and their bodies
        // are still added below.
        if (!zFrag_DefaultInit(frag, asset->fragList[i], asset->base.id.Get(), at))
            break;
    }
    Batch_Go();
}

void zShrapnel_Update(float dt)
{
    s.entityTotal = 0;
    for (zFrag* frag = s.sFirstActiveFrag; frag;)
    {
        // Read first, because zFragUpdate may free the fragment and relink it into the free list.
        zFrag* next = frag->next;
        bool delayEnded = false;
        // Runs during the launch delay as well, so both delays are counted from the throw.
        if (frag->intraFragCollisionDelay > 0.0f)
        {
            frag->intraFragCollisionDelay -= dt;
            if (frag->intraFragCollisionDelay <= 0.0f)
            {
                frag->intraFragCollisionDelay = 0.0f;
                delayEnded = true;
            }
        }
        if (frag->alivetime < 0.0f)
        {
            frag->alivetime += dt;
            if (frag->alivetime >= 0.0f)
            {
                AddFragToWorld(frag);
                // If the collision delay ended while the fragment was waiting, no layer was set at
                // that moment; the body still has the one it was created with and gets its final
                // layer here.
                if (frag->intraFragCollisionDelay == 0.0f)
                    SetLayer(frag);
                zFragUpdate(frag, frag->alivetime);
            }
        }
        else
        {
            if (delayEnded)
                SetLayer(frag);
            zFragUpdate(frag, dt);
        }
        frag = next;
    }
    Batch_Go();
}

float zShrapnel_GetLifetime(uint64_t uid)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const auto* asset =
        uid && manager ? static_cast<const Sext::ShrapnelAssetDef*>(manager->FindAssetOfType(uid, kType)) : nullptr;
    if (!asset)
        return 0.0f;
    float longest = 0.0f;
    for (const Fragment& f : asset->fragList)
    {
        const float total = f.Lifetime.get() + f.Delay.get();
        // Whole units only: 2.5 plus a delay of 1.25 counts as 3. A sum that is not finite or is
        // 2.0e9 or larger counts as 0, so it cannot win the maximum. The fade after the lifetime
        // is not included.
        const float whole = std::isfinite(total) && std::fabs(total) < 2.0e9f ? std::trunc(total) : 0.0f;
        longest = std::max(longest, whole);
    }
    return longest;
}

zFrag* zShrapnel_FirstActive()
{
    return s.sFirstActiveFrag;
}

int zShrapnel_ActiveCount()
{
    return s.sNumActiveFrags;
}

SystemInstance::SystemInstance(uint64_t uid) : mAssetID(uid)
{
    mBaseTransform.transform = g_I3;
    const World::EntityManager* manager = World::GetEntityManager();
    // Null for a uid of 0 or an unknown one; Launch then throws nothing.
    mAsset = uid && manager ? static_cast<const Sext::ShrapnelAssetDef*>(manager->FindAssetOfType(uid, kType))
                            : nullptr;
}

void SystemInstance::Launch(zFXSpawn* spawn)
{
    zShrapnel_DefaultInit(spawn, mAsset, mBaseTransform.transform, nullptr);
}

} // namespace FX::Shrapnel
