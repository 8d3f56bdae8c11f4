// The older engine's physical entity: life cycle, visibility, the per-frame
// update pipeline, turning, the collision layer at scene start, surfaces and
// ragdolls.
#include "Core/x/xEnt.h"

#include "Core/x/EntCollisionListener.h"
#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xEntLayer.h"
#include "Core/x/xEntModelMatch.h"
#include "Core/x/xFFX.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xSerial.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Physics/HavokEntity.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/CachedCast.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <cmath>
#include <optional>

// Carries a physical entity from its asset record through every frame. xEntInit comes first,
// because the later steps read ent->asset; type init then picks the check masks and makes the
// frame, reset places the model, and setup or reset hands the bodies to the physics world.
// xEntUpdate gathers motion in the frame, applies it to the one matrix that Mat() returns, then
// evaluates the model and blends any ragdoll. Drivers move that same matrix from outside the
// update and may switch a body to keyframed motion, which the next xEntMove undoes. The matching
// hooks start null, so calls to them here are guarded.
xEntModelMatch g_xEntModelMatch = {};

namespace {

// Types the entity layer treats apart.
constexpr uint32_t kTypeNPCEntity = 56;
// xEntEndUpdate leaves the ragdoll step out for this type.
constexpr uint32_t kTypePlayer = 85;
// xEntFindSurface accepts handles of this type alone.
constexpr uint32_t kTypeSurface = 97;

// The ragdoll's first frame: this collision filter on its bodies.
constexpr uint32_t kRagdollStartFilter = 4;

bool IsPlatform(const xEnt* ent)
{
    return ent->typeID == kTypePlatform;
}

// The 3x3 part of m from Euler angles (yaw, pitch, roll), each row times its
// scale, and the position.
void AssetMatrix(xMat4x3& m, const xVec3& pos, const xVec3& ang, const Sext::xEntAsset& asset)
{
    // The rotation is written first because it fills the rows that the scale then multiplies.
    // Scale therefore acts along the object's own axes: (2, 1, 1) doubles the left row and leaves
    // the others.
    xMat3x3Euler(&m, ang.x, ang.y, ang.z);
    m.left *= asset.Scale.x.get();
    m.up *= asset.Scale.y.get();
    m.at *= asset.Scale.z.get();
    m.pos = pos;
}

xVec3 AssetVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

xVec3 AssetAngles(const Sext::Rotation3& r)
{
    return {r.yaw.get(), r.pitch.get(), r.roll.get()};
}

// The model placed at m and evaluated once with flag 0x01 set for that call;
// an entity without a model keeps m as its own placement.
void PlaceModel(xEnt* ent, const xMat4x3& m)
{
    World::xOGModel* model = ent->Model();
    if (!model)
    {
        ent->ownMat = m;
        return;
    }
    model->renderCustomizerMask = 0xFFFFFFFF;
    model->Mat = m;
    // The whole flag word is kept, so a model that already had the bit set still has it
    // afterwards.
    const uint16_t flags = model->Flags;
    model->Flags = static_cast<uint16_t>(flags | 0x1);
    xModelEvalSingle(model);
    model->Flags = flags;
}

// The frame's start from the model: everything zero but the rotation axis,
// which takes the asset's angles.
void ResetFrame(xEnt* ent, const xMat4x3& m)
{
    xEntFrame* frame = ent->frame;
    if (!frame)
        return;
    *ent->Mat() = m;
    // With oldmat equal to the placement, the jump made by a reset is not reported to riders as a
    // move in the next xEntBeginUpdate.
    frame->oldmat = m;
    frame->dpos = 0.0f;
    frame->dvel = 0.0f;
    frame->vel = 0.0f;
    frame->oldvel = 0.0f;
    // Euler mode in xEntRotationToMatrix adds its change to this vector, so starting from the
    // asset's angles lets turning continue from the placed orientation.
    frame->rot.axis = AssetAngles(ent->asset->Orientation);
    frame->rot.angle = 0.0f;
    frame->oldrot = frame->rot;
}

// A placement that is no finite number is refused and set to the level's
// default start (xPlacementFinite).
void CheckPlacement(const xEnt* ent, const Sext::xEntAsset* asset)
{
    // The index is tested before the table is read; a type beyond the table is reported as
    // "entity".
    const char* kind = ent->typeID < Util::g_rttidMaxType ? Util::g_rttidDataTable[ent->typeID].tidName : "entity";
    // Corrections go into the asset record itself, so every later reset that reads this record
    // gets the corrected placement. The check must therefore run before a matrix is built from it.
    auto& placed = const_cast<Sext::xEntAsset&>(*asset);
    xPlacementFinite(kind, asset->base.id.Get(),
                     {"Orientation", placed.Orientation, "Pos", placed.Pos, "Scale", &placed.Scale});
}

// Entity flags, class bits kept, from the asset (init step 3).
void FlagsFromAsset(xEnt* ent)
{
    ent->flags = ent->asset->flags.get();
    ent->miscflags = 0;
    ent->subType = ent->asset->subtype.get();
    // This drops the move and velocity bits, so ApplyCollisionType has to run after this function.
    ent->pflags = 0;
    // The low byte comes from the asset and the high byte is kept: 0x1203 with an asset value of
    // 0x05 becomes 0x1205.
    ent->moreFlags = static_cast<uint16_t>((ent->moreFlags & 0xFF00) | ent->asset->moreFlags.get());
}

// The collision type's check masks and move flags; the frame made when asked,
// else an existing one zero-filled.
void ApplyCollisionType(xEnt* ent, bool makeFrame)
{
    // With makeFrame a new frame replaces the pointer, which xEntInit has set to null beforehand.
    // Without it the frame keeps its address, and an entity that has none stays without one.
    auto frameFor = [&](eMemMgrTag tag) {
        if (ent->frame && !makeFrame)
            *ent->frame = xEntFrame{};
        else if (makeFrame)
            ent->frame = static_cast<xEntFrame*>(xMemAlloc(Memory::GlobalHeap, sizeof(xEntFrame), 0, tag));
    };
    switch (ent->collType)
    {
    case XENT_COLLTYPE_BSP:
        ent->chkby = ent->penby = 0x18;
        // With both bits clear, xEntUpdate skips velocity and motion for this type unless the
        // bodies drive the model, which sets the move bit again.
        ent->pflags &= uint8_t(~(XENT_PFLAG_MOVE | XENT_PFLAG_VELOCITY));
        break;
    case XENT_COLLTYPE_DYN:
        ent->move = nullptr;
        ent->pflags |= XENT_PFLAG_MOVE;
        frameFor(eMemMgrTag_Anim);
        ent->chkby = ent->penby = 0x18;
        // The motion step runs but vel is not integrated, so position changes come from the move
        // callback, the driver or the bodies.
        ent->pflags &= uint8_t(~XENT_PFLAG_VELOCITY);
        break;
    case XENT_COLLTYPE_PLAYER:
        ent->move = nullptr;
        ent->pflags |= XENT_PFLAG_MOVE;
        frameFor(eMemMgrTag_Player);
        // Empty masks make GetSceneInitCollisionFilter choose the no-collision layer for anything
        // but a platform.
        ent->chkby = ent->penby = 0;
        ent->pflags |= XENT_PFLAG_VELOCITY;
        break;
    // Other types keep their masks and flags and get no frame here.
    default: break;
    }
}

// The collision mesh of the entity's model prototype, or null.
const World::CollisionMeshBlobEntity* PrototypeCollMesh(const xEnt* ent)
{
    return xModelCollMesh(ent->Model());
}

} // namespace

const World::CollisionMeshBlobEntity* xModelCollMesh(const World::xOGModel* model)
{
    // Each link of the chain may be absent: no model, no prototype or no mesh handle all end in
    // null, so callers need a single test.
    const World::ModelPrototypeEntity* proto = model ? model->GetPrototype() : nullptr;
    const World::EntityHandleBase* handle = proto ? proto->collMesh : nullptr;
    return handle ? Util::CachedCast<const World::CollisionMeshBlobEntity>(handle->entity) : nullptr;
}

// --- The record ---------------------------------------------------------------------

xEnt::xEnt(World::EntityHandleBase* handle) : xEffectAttachIntf(handle)
{
    // Identity rows give an entity without a model a usable matrix before it is first placed.
    ownMat.left = {1, 0, 0};
    ownMat.up = {0, 1, 0};
    ownMat.at = {0, 0, 1};
}

xEnt::~xEnt()
{
    // The bodies keep this object's address as their user data, so they must leave the physics
    // world before the memory is released.
    xEntRemoveFromHavokSimWorld(this);
}

World::xOGModel* xEnt::Model() const
{
    return ogModel.data;
}

xMat4x3* xEnt::Mat()
{
    // The choice is made on every call. A pointer kept from before a model was attached or removed
    // points to the wrong matrix afterwards.
    return ogModel.data ? &ogModel.data->Mat : &ownMat;
}

const xMat4x3* xEnt::Mat() const
{
    return ogModel.data ? &ogModel.data->Mat : &ownMat;
}

xMat4x3* xEnt::DriveGetCurMat(int)
{
    // The bone is ignored, so passengers ride on the whole object's matrix.
    return Mat();
}

void xEntDriveAttachAt(World::xOGEntity* driver, const xMat4x3& mat, World::xOGEntity* passenger, unsigned int flags)
{
    xMat4x3 inverse;
    // The link stores the inverse of the driver's matrix at attachment; multiplied by a later
    // driver matrix, it yields the motion since then. A driver attached at x = 10 and now at 13
    // gives +3, which takes a passenger from 12 to 15.
    xMat4x3Invert(&inverse, &mat);
    // The yaw stored here comes back as givenYaw in xEnt::DriveCauseMove, which turns the
    // passenger by the difference.
    zNeoDrivenLinkAddChild(driver, passenger, &inverse, flags, xEntDriveYaw(mat), -1);
}

bool xEntDriveKeepOffset(xMat4x3* offset, const xMat4x3& placed, World::xOGEntity* driver)
{
    const xMat4x3* carrier = driver ? driver->DriveGetCurMat(-1) : nullptr;
    // Without a driver or a driver matrix, offset is left unwritten, so the caller must look at
    // the result before using it.
    if (!carrier)
        return false;
    xMat4x3 inverse;
    xMat4x3Invert(&inverse, carrier);
    // The placement is expressed in the carrier's space; multiplying the offset by the carrier's
    // later matrix gives the carried placement.
    xMat4x3Mul(offset, &placed, &inverse);
    return true;
}

void xEntDriveCarry(xMat4x3* out, const xMat4x3& accum, const xMat4x3& relative, const xMat4x3& carrier,
                    const xMat4x3& original)
{
    xMat4x3 motion{}, placedMat{};
    // Three steps in a fixed order: the carrier's motion since attachment, the original placement
    // moved by it, and the accumulated offset in front. DriveCauseMove combines the same parts in
    // the same order on its absolute path.
    xMat4x3Mul(&motion, &relative, &carrier);
    xMat4x3Mul(&placedMat, &original, &motion);
    xMat4x3Mul(out, &accum, &placedMat);
}

void xEnt::DriveAttach(World::xOGEntity* passenger, unsigned int flags, int)
{
    xEntDriveAttachAt(this, *Mat(), passenger, flags);
    // xEntBeginUpdate reports moves to riders only while this is set.
    isDriving = true;
}

void xEnt::DriveDetach(World::xOGEntity* passenger)
{
    zNeoDrivenLinkRemoveChild(passenger);
}

bool xEnt::DrivePrep(World::xOGEntity*)
{
    if (frame)
    {
        // Identity means "prepared, no offset yet". An entity without a frame also answers true,
        // but DriveCauseMove returns early for it and does not move it.
        frame->accumRelMat = xMat4x3{};
        frame->accumRelMat.left = {1, 0, 0};
        frame->accumRelMat.up = {0, 1, 0};
        frame->accumRelMat.at = {0, 0, 1};
    }
    return true;
}

namespace {

bool IsZero(const xMat4x3& m)
{
    // All zeros marks an offset that was never prepared, as in a zero-filled frame; the identity
    // written by DrivePrep does not count as zero.
    return m.left == g_O3 && m.up == g_O3 && m.at == g_O3 && m.pos == g_O3;
}

// The rows made orthonormal again, each keeping its length.
void Reorthonormalize(xMat4x3& m)
{
    xVec3 scale;
    // The lengths are read first, because orthonormalizing sets them to 1 and the scale would be
    // lost.
    xMat3x3GetScale(&m, &scale);
    xMat4x3Orthonormalize(&m, &m);
    m.left *= scale.x;
    m.up *= scale.y;
    m.at *= scale.z;
}

} // namespace

float xEntDriveYaw(const xMat3x3& m)
{
    xMat3x3 unit;
    // Scale is taken out of the rows first, since the angles are read from a pure rotation.
    xMat3x3Normalize(&unit, &m);
    xVec3 euler;
    xMat3x3GetEuler(&unit, &euler);
    return euler.x;
}

void xEnt::DriveCauseMove(xMat4x3* parent, xMat4x3* relMat, xMat4x3* lastMat, xMat4x3* oldMat, bool rotate, bool yaw,
                          float givenYaw, float dt)
{
    // lastMat is not tested here because null is a valid value for it before the driver's first
    // move.
    if (!frame || !parent || !relMat || !oldMat)
        return;
    xMat4x3& mat = *Mat();
    const float newYaw = yaw ? xEntDriveYaw(*parent) : 0.0f;
    const xMat4x3& accum = frame->accumRelMat;
    const bool relative = !IsZero(accum);
    hkpRigidBody* body = xEntFirstBody(this);
    // A body with mass follows the driver step by step, which leaves room for its own motion in
    // between. Once an offset is prepared this also holds for a body that is already keyframed, as
    // KeyframeBodyTo leaves it; without one, a keyframed body takes the absolute path.
    const bool dynamic = body && body->getMass() != 0.0f &&
                         (relative || body->getMotionType() != hkpMotion::MOTION_KEYFRAMED);
    if (dynamic)
    {
        // The driver's motion since its previous move; the tree gives no previous
        // matrix before the first move (link flag 0x20 clear), and then there is
        // no increment to follow.
        if (lastMat)
        {
            xMat4x3 increment;
            // lastMat is the inverse of the driver's previous matrix, so the product is the
            // movement since that call alone.
            xMat4x3Mul(&increment, lastMat, parent);
            if (rotate && !yaw)
            {
                // Full rotation goes through the entity's own translate hook, so a class can
                // replace how it is carried; a null hook means the matrix is not changed by the
                // increment.
                if (transl)
                    transl(this, nullptr, &increment);
            }
            else
            {
                // Only the position is carried here, so without yaw the passenger keeps its
                // orientation while the driver turns under it.
                xMat4x3Toworld(&mat.pos, &increment, &mat.pos);
                if (yaw)
                {
                    xMat4x3 previous;
                    // Inverting lastMat again recovers the previous driver matrix. If its yaw was
                    // 0.5 and is now 0.6, the passenger turns by 0.1.
                    xMat4x3Invert(&previous, lastMat);
                    xMat3x3RMulRotY(&mat, &mat, newYaw - xEntDriveYaw(previous));
                }
            }
        }
    }
    else
    {
        // Absolute: the passenger's matrix at attachment carried by the driver's
        // motion since then.
        xMat4x3 motion;
        xMat4x3Mul(&motion, relMat, parent);
        // Working from the attachment matrix instead of the current one keeps rounding errors from
        // adding up over many frames.
        xMat4x3 start = *oldMat;
        if (relative)
            xMat4x3Mul(&start, &accum, oldMat);
        if (rotate && !yaw)
            xEntRedoTranslate(this, nullptr, &start, &motion);
        else
        {
            mat = start;
            xMat4x3Toworld(&mat.pos, &motion, &start.pos);
            // The turn is counted from attachment, since mat was just set back to start: yaw 1.0
            // then and 1.5 now gives 0.5 in total, not 0.5 more each frame.
            if (yaw)
                xMat3x3RMulRotY(&mat, &mat, newYaw - givenYaw);
        }
    }
    // Products of matrices slowly skew the rows, so both paths end by squaring them up with their
    // scale kept.
    Reorthonormalize(mat);
    // The body is moved to the finished matrix; otherwise model and body would part.
    if (body)
        KeyframeBodyTo(*body, mat, dt);
}

void xEnt::KeyframeBodyTo(hkpRigidBody& body, const xMat4x3& mat, float dt)
{
    xMat3x3 rows;
    // The quaternion needs unit rows, so the model's scale is removed in a copy and mat stays as
    // it was.
    xMat3x3Normalize(&rows, &mat);
    xQuat q;
    xQuatFromMat(&q, &rows);
    xQuatNormalize(&q, &q);
    const hkpMotion::MotionType motionType = body.getMotionType();
    if (motionType != hkpMotion::MOTION_KEYFRAMED)
    {
        // The first recorded type is kept, so several driver moves before the next xEntMove cannot
        // replace the body's real motion with a temporary one.
        if (!body.hasProperty(kHavokPropertyStoredMotion))
            body.addProperty(kHavokPropertyStoredMotion, {uint64_t(motionType)});
        physicsObject.SetMotionType(hkpMotion::MOTION_KEYFRAMED, 1);
    }
    physicsObject.UpdateKeyframedMotion(dt, hkVector4(mat.pos.x, mat.pos.y, mat.pos.z),
                                        hkQuaternion(q.v.x, q.v.y, q.v.z, q.s));
}

xMat4x3* xEnt::GetAttachMat()
{
    return Mat();
}

const xVec3* xEnt::GetSoundPosition() const
{
    return &Mat()->pos;
}

uint32_t xEnt::GetSceneInitCollisionFilter()
{
    // An entity that checks against nothing still needs the keyframed layer when it is a platform.
    // This test comes first, so mass has no effect on such an entity.
    if (!chkby)
        return IsPlatform(this) ? eKeyFrameObjLayer : eNoCollisionLayer;
    // Any mass other than 0 selects the dynamic layer; fixed layers are left for massless entities
    // and those without an asset.
    if (asset && asset->physicsData.mass.get() != 0.0f)
        return eDynamicSimpleObjLayer;
    const World::CollisionMeshBlobEntity* mesh = PrototypeCollMesh(this);
    return mesh && mesh->collFilter == 2 ? eFixedNoCamLayer : eFixedLayer;
}

void xEnt::DumpState(System::JsonWriter& json) const
{
    json.Key("position");
    json.BeginArray();
    for (float v : {Mat()->pos.x, Mat()->pos.y, Mat()->pos.z})
        json.Float(v);
    json.EndArray();
    json.Key("visible");
    json.Bool(flags & 0x01);
    json.Key("collisionType");
    json.Int(collType);
    json.Key("collisionLayer");
    json.Int(storedCollisionLayer);
    json.Key("physicsKind");
    json.Int(physicsObject.physicsObjectType);
    json.Key("motionType");
    // Null is written for an entity without bodies, because the key above must be followed by a
    // value.
    if (const hkpRigidBody* body = xEntFirstBody(this))
        json.Int(body->getMotionType());
    else
        json.Null();
    json.Key("driver");
    // An entity's link is the one it rides in, or else the oldest it drives.
    const World::xOGEntity* driver = zNeoDrivenLinkDriver(neoDriver);
    // An entity that only drives finds itself at the head of its link; the comparison keeps it
    // from being listed as its own driver.
    if (driver && driver != this)
        json.Hex(driver->id);
    else
        json.Null();
}

// --- Life cycle ---------------------------------------------------------------------

void xEntInit(xEnt* ent, const Sext::xEntAsset* asset)
{
    xBaseInit(ent, &asset->base);
    // Set after xBaseInit, which overwrites the flags with the stored ones. xEntFromBase and
    // BodyEntity refuse an object without this bit.
    ent->baseFlags |= XBASE_ENTITY;
    // Runs before the asset is kept, so whatever places the entity later reads checked values.
    CheckPlacement(ent, asset);
    ent->asset = asset;
    ent->neoDriver = nullptr;
    ent->move = nullptr;
    ent->frame = nullptr;
    ent->ffx = nullptr;
    ent->num_ffx = 0;
    ent->isDriving = false;
    ent->transl = xEntDefaultTranslate;
    // Needs ent->asset, set a few lines up, and clears pflags, so xEntInitForType must follow
    // xEntInit.
    FlagsFromAsset(ent);
    ent->pRigidBodyPostScale = 1.0f;
    ent->SetCollisionOn(1);
}

void xEntInitForType(xEnt* ent, xMat4x3&)
{
    ApplyCollisionType(ent, true);
}

const Sext::SurfaceGamePlay* xEntFindSurface(uint64_t surfaceID)
{
    if (!surfaceID)
        return nullptr;
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(surfaceID) : nullptr;
    // Type and size are both tested before the cast: a record shorter than the structure counts as
    // no surface, as reading it would run past its end.
    if (!handle || handle->typeID != kTypeSurface ||
        static_cast<size_t>(handle->blobSize) < sizeof(Sext::SurfaceGamePlay))
        return nullptr;
    return static_cast<const Sext::SurfaceGamePlay*>(handle->BlobData());
}

hkpRigidBody* xEntFirstBody(const xEnt* ent)
{
    // Body 0 stands for the whole entity in this code, also when its physics object holds several.
    return ent->physicsObject.GetNumRigidBodies() ? ent->physicsObject.GetRigidBody(0) : nullptr;
}

void xEntSetCollisionLayer(xEnt* ent, uint32_t layer)
{
    ent->physicsObject.SetCollisionFilter(layer);
    // The layer is remembered beside the filter, and xEntAddToHavokSimWorld passes that field on
    // when bodies are made again.
    ent->storedCollisionLayer = layer;
}

void xEntSetup(xEnt* ent)
{
    ent->baseFlags |= XBASE_ENTITY;
    ent->pSurface = xEntFindSurface(ent->asset->surfaceID.Get());
    // An entity that is hidden or has no collision type gets no bodies at setup.
    if (ent->collType && (ent->flags & 0x01))
        xEntAddToHavokSimWorld(ent);
}

void xEntReset(xEnt* ent)
{
    xEntReset(ent, AssetVec(ent->asset->Pos), AssetAngles(ent->asset->Orientation));
}

void xEntReset(xEnt* ent, const xVec3& pos, const xVec3& ang)
{
    const Sext::xEntAsset& asset = *ent->asset;
    ent->DriveSetDriver(nullptr);
    // All flags return to the stored ones, including those set by culling or visibility groups, so
    // the entity bit is added again.
    xBaseReset(ent, &asset.base);
    ent->baseFlags |= XBASE_ENTITY;
    ent->flags = asset.flags.get();
    ent->miscflags = 0;
    ent->moreFlags = static_cast<uint16_t>((ent->moreFlags & 0xFF00) | asset.moreFlags.get());

    xMat4x3 m{};
    AssetMatrix(m, pos, ang, asset);
    PlaceModel(ent, m);
    // Follows the restored flags, so a model hidden during play shows again when its asset says
    // visible.
    xEntUpdateVisibility(ent);
    ResetFrame(ent, m);
    ent->pSurface = xEntFindSurface(asset.surfaceID.Get());
    ent->ragdollState = RAGDOLL_OFF;
    ent->ragdollListener = nullptr;
    // Negative totals mean that no blend is set.
    ent->ragdollTotalBlendInTime = ent->ragdollTotalBlendOutTime = -1.0f;
    xEntAddToHavokSimWorld(ent);
}

void xEntDebugReset(xEnt* ent)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(ent->id) : nullptr;
    // The record is looked up again by id, so a record that has been replaced takes effect. If it
    // is gone or too short, the entity keeps the asset it has.
    if (handle && handle->BlobData() && static_cast<size_t>(handle->blobSize) >= sizeof(Sext::xEntAsset))
        ent->asset = static_cast<const Sext::xEntAsset*>(handle->BlobData());
    const Sext::xEntAsset& asset = *ent->asset;
    ent->baseFlags = static_cast<uint16_t>(asset.base.baseFlags.get() | XBASE_ENTITY);
    ent->move = nullptr;
    ent->transl = xEntDefaultTranslate;
    ent->ffx = nullptr;
    ent->num_ffx = 0;
    FlagsFromAsset(ent);
    // The old bodies go before the masks and matrix change; new ones are added at the end from the
    // fresh values.
    xEntRemoveFromHavokSimWorld(ent);
    ent->pRigidBodyPostScale = 1.0f;
    ent->SetCollisionOn(1);
    // Must follow FlagsFromAsset, which clears pflags. Passing false reuses the frame, so its
    // address stays the same.
    ApplyCollisionType(ent, false);
    ent->pSurface = xEntFindSurface(asset.surfaceID.Get());
    xEntUpdateVisibility(ent);

    xMat4x3 m{};
    AssetMatrix(m, AssetVec(asset.Pos), AssetAngles(asset.Orientation), asset);
    if (World::xOGModel* model = ent->Model())
    {
        const uint64_t kitID = asset.modelInstance.lightKitID.Get();
        // A kit id of 0, an absent handle or an entity of another class leaves the model's light
        // kit as it is.
        const World::EntityHandleBase* kit = kitID && manager ? manager->FindHandle(kitID) : nullptr;
        if (const auto* live = kit ? dynamic_cast<const World::LightKitEntity*>(kit->entity) : nullptr)
            xModelSetLightKit(model, live);
    }
    PlaceModel(ent, m);
    ResetFrame(ent, m);
    if (ent->collType && (ent->flags & 0x01))
        xEntAddToHavokSimWorld(ent);
}

void xEntSave(xEnt* ent, xSerial* serial)
{
    xBaseSave(ent, serial);
    // One bit after the base's enabled bit; xEntLoad must read them in this order.
    serial->Write_b1((ent->flags & 0x01) ? 1 : 0);
}

void xEntLoad(xEnt* ent, xSerial* serial)
{
    xBaseLoad(ent, serial);
    int visible = 0;
    // Both bits are read before the null test, so a missing entity does not shift the rest of the
    // stream.
    serial->Read_b1(&visible);
    if (!ent)
        return;
    if (visible)
        xEntShow(ent);
    else
        xEntHide(ent);
}

bool xEntAddToHavokSimWorld(xEnt* ent)
{
    HavokEntityView view;
    view.rttid = ent->typeID;
    view.id = ent->id;
    view.owner = static_cast<xBase*>(ent);
    view.collType = ent->collType;
    view.chkby = ent->chkby;
    // The view holds the addresses of this field and of the stored layer, so the physics side
    // works on the entity's own values and not on copies.
    view.collisionOn = &ent->collisionByte;
    view.storedCollisionLayer = &ent->storedCollisionLayer;
    // A skinned model's joints, so that the bodies of a packed system are
    // associated with the joints their blob names.
    std::optional<xEntPhysicsSkeleton> skeleton;
    if (World::xOGModel* model = ent->Model())
    {
        view.hasModel = true;
        const xMat4x3& m = model->Mat;
        view.modelRows[0] = hkVector4(m.left.x, m.left.y, m.left.z);
        view.modelRows[1] = hkVector4(m.up.x, m.up.y, m.up.z);
        view.modelRows[2] = hkVector4(m.at.x, m.at.y, m.at.z);
        view.modelPosition = hkVector4(m.pos.x, m.pos.y, m.pos.z);
        view.collMesh = PrototypeCollMesh(ent);
        Graphics::Model* render = model->GetRenderModel();
        const Graphics::Skeleton* skel = render && render->modelProto ? render->modelProto->skeleton : nullptr;
        // The skeleton lives in the local above, so view.skeleton is valid only until this
        // function returns.
        if (skel && skel->GetSkinJointTotal() > 0)
            view.skeleton = &skeleton.emplace(*skel).Get();
        view.renderModel = render;
        view.placeOnModel = g_xEntModelMatch.physicsToRenderedModel;
    }
    // An entity made without an asset (a collidable) is a fixed body.
    if (const Sext::xEntAsset* asset = ent->asset)
    {
        const Sext::PhysicsDataStruct& data = asset->physicsData;
        view.mass = data.mass.get();
        view.friction = data.friction.get();
        view.elasticity = data.elasticity.get();
        view.linearDamping = data.linearDamping.get();
        view.angularDamping = data.angularDamping.get();
    }
    // Depends on chkby and the asset's mass, so type init must have set the masks before bodies
    // are added.
    view.sceneInitCollisionFilter = ent->GetSceneInitCollisionFilter();
    view.physicsObject = &ent->physicsObject;
    // The scale is copied into the physics vector type, passed by address and copied back after
    // the call, because the call may change it. TakeModelFromPhysics later multiplies the model's
    // rows by the result.
    hkVector4 postScale(ent->pRigidBodyPostScale.x, ent->pRigidBodyPostScale.y, ent->pRigidBodyPostScale.z);
    view.rigidBodyPostScale = &postScale;
    view.attachContactSounds = EntCollisionListener_Attach;
    const bool added = AddToHavokSimWorld(view);
    ent->pRigidBodyPostScale.assign(postScale.x(), postScale.y(), postScale.z());
    return added;
}

void xEntRemoveFromHavokSimWorld(xEnt* ent)
{
    // The system leaves the world before Cleanup drops it.
    if (ent->physicsObject.physicsSystem)
        xHavok_RemoveFromSimWorld(ent->physicsObject.physicsSystem);
    ent->physicsObject.Cleanup();
}

// --- Visibility ---------------------------------------------------------------------

void xEntShow(xEnt* ent)
{
    ent->flags |= 0x01;
    // The visible flag is set even while the level geometry hides the object, so a later
    // xEntUpdateVisibility can show the model once that bit is cleared.
    if (ent->Model() && !(ent->baseFlags & XBASE_BSP_HIDDEN))
        ent->Model()->Show();
}

void xEntHide(xEnt* ent)
{
    ent->flags &= uint8_t(~0x01);
    if (ent->Model())
        ent->Model()->Hide();
}

void xEntUpdateVisibility(xEnt* ent)
{
    if (ent->flags & 0x01)
        xEntShow(ent);
    else
        xEntHide(ent);
}

// --- The per-frame update -----------------------------------------------------------

void xEntBeginUpdate(xEnt* ent, xScene*, float dt)
{
    // The model is updated even for an entity without a frame, so this stands before the early
    // return.
    if (World::xOGModel* model = ent->Model())
        xModelUpdate(model, dt);
    // An entity without a model keeps its frame on its own placement, which
    // its motion moves as it would move a model.
    xEntFrame* frame = ent->frame;
    if (!frame)
        return;
    const xMat4x3& mat = *ent->Mat();
    // Riders hear of a move only, never of a turn alone, and platforms tell
    // their riders from their own update.
    if (!(mat.pos == frame->oldmat.pos) && ent->isDriving && !IsPlatform(ent))
    {
        const hkpRigidBody* body = xEntFirstBody(ent);
        // A simulated body uses the variant whose riders do not pass the move on to passengers of
        // their own; a body that is fixed, keyframed or absent uses the full one.
        const bool simulated =
            body && body->getMass() != 0.0f && body->getMotionType() != hkpMotion::MOTION_KEYFRAMED;
        if (simulated)
            ent->DriveMovedNoPass();
        else
            ent->DriveMoved();
    }
    frame->oldvel = frame->vel;
    // Saved after the comparison above, which would otherwise find no move. The motion of one
    // update is therefore reported at the start of the next: position 5 saved, 7 now, riders told.
    frame->oldmat = mat;
    frame->oldrot = frame->rot;
    // Mode bits last one update, so movers must set them again each frame or their changes are not
    // applied.
    frame->mode = 0;
}

namespace {

bool MotionIsDynamicStored(const hkpRigidBody* body)
{
    // KeyframeBodyTo stores this property, and xEntMove removes it once the motion is given back.
    return body && body->hasProperty(kHavokPropertyStoredMotion) &&
           body->getProperty(kHavokPropertyStoredMotion).getInt() == hkpMotion::MOTION_DYNAMIC;
}

// The model follows the bodies this frame.
bool PhysicsDrivesModel(const xEnt* ent)
{
    const hkpRigidBody* body = ent->CollisionOn() ? xEntFirstBody(ent) : nullptr;
    // Without a body the motion reads as fixed, so the test below that uses body is not reached
    // through a null pointer.
    const hkpMotion::MotionType motion = body ? body->getMotionType() : hkpMotion::MOTION_FIXED;
    if (ent->physicsObject.physicsObjectType == SYSTEM)
        return true;
    // A sleeping body is left out, so the model then keeps its matrix and takes other motion.
    if (motion != hkpMotion::MOTION_FIXED && motion != hkpMotion::MOTION_KEYFRAMED && body->isActive())
        return true;
    // A simple object that is fixed for now but has dynamic motion stored still follows its body.
    return ent->typeID == kTypeSimpleObject && motion == hkpMotion::MOTION_FIXED && MotionIsDynamicStored(body);
}

// The model's matrix from its root transform, which the bodies placed; rows
// normalised, then scaled back by the post scale.
void TakeModelFromPhysics(xEnt* ent)
{
    World::xOGModel* model = ent->Model();
    Graphics::Model* render = model ? model->GetRenderModel() : nullptr;
    if (!render)
        return;
    const hkpRigidBody* body = xEntFirstBody(ent);
    const bool keyframed = body && body->getMotionType() == hkpMotion::MOTION_KEYFRAMED;
    // For a jointed model the root comes from the system's own transform; a keyframed system is
    // led by the model, so its transform is not read back.
    if (ent->physicsObject.physicsObjectType == SYSTEM && xModelGetBoneCount(model) > 0 && !keyframed)
    {
        hkTransform t;
        ent->physicsObject.GetTransform(t);
        xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(t, render->rootTransform);
    }
    if (g_xEntModelMatch.renderedModelToPhysics)
        g_xEntModelMatch.renderedModelToPhysics(ent->physicsObject, *render, 1.0f, MODEL_INV_BIND_SPACE, true);
    xMat4x3FromNGMatrix(&model->Mat, render->rootTransform);
    xMat4x3& m = model->Mat;
    // The rows are brought to length 1 before scaling, so the result depends on the post scale
    // alone: a row of length 3 with a post scale of 2 ends at 2.
    xVec3Normalize(&m.left, &m.left);
    xVec3Normalize(&m.up, &m.up);
    xVec3Normalize(&m.at, &m.at);
    m.left *= ent->pRigidBodyPostScale.x;
    m.up *= ent->pRigidBodyPostScale.y;
    m.at *= ent->pRigidBodyPostScale.z;
}

} // namespace

void xEntApplyPhysics(xEnt* ent, xScene*, float dt)
{
    // A velocity of 4 with dt 0.5 adds 2 to dpos. The caller must have checked that a frame
    // exists.
    ent->frame->dpos.AddScale(ent->frame->vel, dt);
    // Without this bit xEntMotionToMatrix would ignore dpos, which would then carry over into a
    // later frame.
    ent->frame->mode |= XENT_FRAME_DPOS;
}

void xEntMove(xEnt* ent, xScene* scene, float dt)
{
    // Movers always get a matrix: the model's, or the entity's own.
    xMat4x3* mat = ent->Mat();
    // The callback runs before the frame is applied, so the dpos, velocity change or turn it
    // writes takes effect in this same update.
    if (ent->move)
        ent->move(ent, scene, dt, ent->frame, mat);
    if (ent->frame)
        xEntMotionToMatrix(ent, ent->frame, mat);
    // A body carried keyframed takes its own motion back.
    if (hkpRigidBody* body = xEntFirstBody(ent); body && body->hasProperty(kHavokPropertyStoredMotion))
    {
        // The type is read before the property is removed; removing it lets the next driver move
        // record the motion afresh.
        const auto motion = static_cast<hkpMotion::MotionType>(body->getProperty(kHavokPropertyStoredMotion).getInt());
        body->removeProperty(kHavokPropertyStoredMotion);
        ent->physicsObject.SetMotionType(motion, 1);
    }
}

void xEntEndUpdate(xEnt* ent, xScene*, float dt)
{
    World::xOGModel* model = ent->Model();
    if (!model)
        return;
    // Evaluated after all motion, so the pose is built on the final matrix of the frame.
    xModelEval(model);
    if (ent->typeID != kTypePlayer)
        ent->UpdateRagdoll(dt, MODEL_INV_BIND_SPACE, true);
    Graphics::Model* render = model->GetRenderModel();
    // Here the bodies follow the model: a platform with a physics system but no bones has its
    // bodies keyframed to the finished placement.
    if (IsPlatform(ent) && ent->physicsObject.physicsObjectType == SYSTEM && xModelGetBoneCount(model) == 0 &&
        render && g_xEntModelMatch.physicsToRenderedModel)
        g_xEntModelMatch.physicsToRenderedModel(ent->physicsObject, *render, KEYFRAMED, MODEL_INV_BIND_SPACE);
}

void xEntUpdate(xEnt* ent, xScene* scene, float dt)
{
    xEntBeginUpdate(ent, scene, dt);
    // Decided before the velocity and move steps, so those work on the matrix the bodies have
    // already placed.
    if (ent->frame && ent->Model() && PhysicsDrivesModel(ent))
    {
        TakeModelFromPhysics(ent);
        ent->pflags |= XENT_PFLAG_MOVE;
        // This replaces the mode instead of adding to it; xEntApplyPhysics may still add its bit
        // afterwards.
        ent->frame->mode = XENT_FRAME_PHYSICS;
    }
    if ((ent->pflags & XENT_PFLAG_VELOCITY) && ent->frame)
        xEntApplyPhysics(ent, scene, dt);
    if (ent->pflags & XENT_PFLAG_MOVE)
        xEntMove(ent, scene, dt);
    // Applied after the motion and before evaluation, so what these do to the entity shows in the
    // same frame.
    if (ent->ffx)
        xFFXApplyOne(ent->ffx, ent, scene, dt);
    xEntEndUpdate(ent, scene, dt);
}

void xEntMotionToMatrix(xEnt*, xEntFrame* frame, xMat4x3* mat)
{
    // With this bit a local move is turned by the new orientation; otherwise the rotation comes
    // last and the move uses the old one.
    if (frame->mode & XENT_FRAME_ROT_FIRST)
        xEntRotationToMatrix(frame, mat);
    if (frame->mode & XENT_FRAME_DPOS)
    {
        // A local move is turned into world space by the current rows: with an unscaled at row
        // along world x, (0, 0, 2) becomes (2, 0, 0).
        if (frame->mode & XENT_FRAME_LOCAL)
            xMat3x3RMulVec(&frame->dpos, mat, &frame->dpos);
        mat->pos += frame->dpos;
        // Cleared once used, or the same step would be added again next frame.
        frame->dpos = 0.0f;
    }
    if (frame->mode & XENT_FRAME_DVEL)
    {
        if (frame->mode & XENT_FRAME_LOCAL)
            xMat3x3RMulVec(&frame->dvel, mat, &frame->dvel);
        // The new velocity does not move the entity in this call, since dpos is already spent; it
        // counts from the next xEntApplyPhysics.
        frame->vel += frame->dvel;
        frame->dvel = 0.0f;
    }
    if (!(frame->mode & XENT_FRAME_ROT_FIRST))
        xEntRotationToMatrix(frame, mat);
}

void xEntRotationToMatrix(xEntFrame* frame, xMat4x3* mat)
{
    if (!(frame->mode & XENT_FRAME_ROT))
        return;
    if (frame->mode & XENT_FRAME_EULER)
    {
        // In this mode the axis field holds three angles, summed one by one, and the rotation is
        // rebuilt from the sums.
        frame->rot.axis += frame->drot.axis;
        xMat3x3Euler(mat, frame->rot.axis.x, frame->rot.axis.y, frame->rot.axis.z);
    }
    else
    {
        // The total angle is kept and the rotation rebuilt from it, so small errors do not build
        // up in the matrix; the clamp keeps the angle bounded however long the entity turns.
        frame->rot.angle = xAngleClamp(frame->rot.angle + frame->drot.angle);
        xMat3x3Rot(mat, &frame->rot.axis, frame->rot.angle);
    }
    // The turn is used up here; without this it would be repeated in the next frame that sets the
    // rotation bit.
    frame->drot.angle = 0.0f;
}

namespace {

// rows of a x b (a's rows turned by b's 3x3) and a's position carried by b.
void Compose(xMat4x3& out, const xMat4x3& a, const xMat4x3& b)
{
    // The local result lets out be the same matrix as an input, as in the call from
    // xEntDefaultTranslate.
    xMat4x3 r;
    xMat4x3Mul(&r, &a, &b);
    out = r;
}

} // namespace

void xEntDefaultTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat)
{
    xMat4x3& mat = *ent->Mat();
    // A matrix takes precedence over dpos; with neither, nothing moves.
    if (dmat)
        Compose(mat, mat, *dmat);
    else if (dpos)
        mat.pos += *dpos;
}

void xEntRedoTranslate(xEnt* ent, xVec3* dpos, xMat4x3* originalmat, xMat4x3* relmat)
{
    xMat4x3& mat = *ent->Mat();
    // Unlike in xEntDefaultTranslate, dpos is an absolute position here and replaces the old one.
    // Otherwise the result is rebuilt from the original matrix and not from the current one.
    if (dpos)
        mat.pos = *dpos;
    else if (relmat && originalmat)
        Compose(mat, *originalmat, *relmat);
}

bool xEntTurnToFace(xEnt* ent, const xVec3* target, float speedLimit, float dt)
{
    World::xOGModel* model = ent->Model();
    xEntFrame* frame = ent->frame;
    if (!model || !frame)
        return false;
    xVec3 f;
    // The at row carries the model's scale, so it is normalized for the dot product. target must
    // be a unit direction, not a point.
    xVec3Normalize(&f, &model->Mat.at);
    // Rounding can take the dot product of two unit vectors past -1 (acos
    // would give NaN); clamp it.
    const float dot = std::clamp(f.dot(*target), -1.0f, 1.0f);
    // This tolerance is about 0.0045 radians, a quarter of a degree; within it no turn is started.
    if (dot >= 1.0f - 0.00001f)
        return true;
    xVec3 axis = xVec3::cross(f, *target);
    // Exactly opposite directions have no cross product: turn about the
    // frame's own rotation axis (normally up) instead.
    if (axis.length2() < 1e-12f)
        axis = frame->rot.axis;
    xVec3NormalizeSafe(&axis);
    float angle = std::acos(dot);
    bool faces = true;
    if (angle > speedLimit * dt)
    {
        // With a limit of 3 radians per second and dt 0.1, at most 0.3 is turned: a remaining 1.0
        // turns 0.3 and returns false, a remaining 0.2 is completed and returns true.
        angle = speedLimit * dt;
        faces = false;
    }
    // The turn is carried out about the frame's own axis, not the one computed here, which serves
    // only to pick the sign.
    if (frame->rot.axis.dot(axis) < 0.0f)
        angle = -angle;
    frame->drot.axis = 0.0f;
    frame->drot.angle = angle;
    // Nothing turns yet: xEntRotationToMatrix applies it later in the update. xEntBeginUpdate
    // clears the mode, so a request made before it in the same frame is not carried out.
    frame->mode |= XENT_FRAME_ROT;
    return faces;
}

// --- Centres, flags and surfaces ----------------------------------------------------

xVec3 xEntGetCenter(const xEnt* ent)
{
    // Bodies come first because their centre can lie away from the model's origin; an entity with
    // neither body nor model gives the world origin.
    if (xEntFirstBody(ent))
    {
        hkVector4 centre;
        float radius = 0;
        ent->physicsObject.GetBoundingSphere(centre, radius);
        return {centre.x(), centre.y(), centre.z()};
    }
    return ent->Model() ? ent->Model()->Mat.pos : xVec3{0, 0, 0};
}

void xEntGetCenterFromAABB(const xEnt* ent, xVec3& center)
{
    if (const hkpRigidBody* body = xEntFirstBody(ent))
    {
        hkVector4 min, max;
        // Zero tolerance keeps the box tight. Its middle is the centre: 2 to 6 along an axis gives
        // 4.
        body->getAabb(min, max, 0.0f);
        const hkVector4 mid = (min + max) * 0.5f;
        center.assign(mid.x(), mid.y(), mid.z());
        return;
    }
    // An NPC body has no rigid body of its own: its proxy's phantom stands in.
    if (const hkpShapePhantom* phantom = zNPCEntityPhantom(ent))
    {
        hkAabb box;
        phantom->calcAabb(box);
        const hkVector4 mid = (box.m_min + box.m_max) * 0.5f;
        center.assign(mid.x(), mid.y(), mid.z());
        return;
    }
    center = ent->Model() ? ent->Model()->Mat.pos : xVec3{0, 0, 0};
}

uint32_t xEntGetAnimFlags(const xEnt* ent)
{
    const World::xOGModel* model = ent->Model();
    const xAnimPlay* play = model ? model->Anim : nullptr;
    // Reads the state of the first single; if the model, its player, that single or its state is
    // missing, the flags are 0.
    const xAnimState* state = play && play->Single ? play->Single[0].State : nullptr;
    return state ? state->UserFlags : 0;
}

xEnt* xEntFromBase(xBase* object)
{
    // The bit marks objects set up by the entity layer; the cast then confirms the class.
    return object && (object->baseFlags & XBASE_ENTITY) ? Util::CachedCast<xEnt>(object) : nullptr;
}

namespace {

// The entity a body stands for, when it is a live entity.
const xEnt* BodyEntity(const hkpRigidBody* body)
{
    const xBase* base = xBaseFromHavok(body);
    const xEnt* ent = Util::CachedCast<const xEnt>(base);
    return ent && (ent->baseFlags & XBASE_ENTITY) ? ent : nullptr;
}

// The collision mesh whose triangles a body's shape keys name.
const World::CollisionMeshBlobEntity* BodyCollMesh(const hkpRigidBody* body, const xEnt* ent)
{
    // A mesh stored on the body itself wins over the one of the entity's model.
    if (body->hasProperty(kHavokPropertyRefCollMesh))
        return static_cast<const World::CollisionMeshBlobEntity*>(
            body->getProperty(kHavokPropertyRefCollMesh).getPtr());
    return PrototypeCollMesh(ent);
}

// The triangle record of a valid key on a body whose shape is no list.
const World::TriangleInfo* Triangle(const hkpRigidBody* body, const xEnt* ent, uint32_t shapeKey,
                                    const World::CollisionMeshBlobEntity** mesh)
{
    const hkpShape* shape = body->getCollidable()->getShape();
    if (shapeKey == 0xFFFFFFFF || !shape || shape->getType() == HK_SHAPE_LIST)
        return nullptr;
    *mesh = BodyCollMesh(body, ent);
    return *mesh ? (*mesh)->GetTriangleInfo(shapeKey) : nullptr;
}

// A triangle's surface: a non-negative index into the mesh's surface table.
const Sext::SurfaceGamePlay* TriangleSurface(const World::CollisionMeshBlobEntity& mesh,
                                             const World::TriangleInfo& tri)
{
    // A negative index means that the triangle has no surface.
    const int index = tri.surfaceID.get();
    World::EntityHandleBase* handle = index >= 0 ? mesh.GetSurface(index) : nullptr;
    // Looked up again by uid, so a surface from a mesh passes the same type and size tests as one
    // named by an asset.
    return handle ? xEntFindSurface(handle->blobUID) : nullptr;
}

} // namespace

const Sext::SurfaceGamePlay* xGetSurface(const hkpRigidBody* body, uint32_t shapeKey, bool* usingSurfaceFromTriangles)
{
    const xEnt* ent = BodyEntity(body);
    if (!ent)
        return nullptr;
    if (usingSurfaceFromTriangles)
        *usingSurfaceFromTriangles = false;
    // The entity's own surface overrides those of its triangles, and the flag then stays false.
    if (ent->pSurface)
        return ent->pSurface;
    const World::CollisionMeshBlobEntity* mesh = nullptr;
    const World::TriangleInfo* tri = Triangle(body, ent, shapeKey, &mesh);
    const Sext::SurfaceGamePlay* surface = tri ? TriangleSurface(*mesh, *tri) : nullptr;
    if (surface && usingSurfaceFromTriangles)
        *usingSurfaceFromTriangles = true;
    return surface;
}

const Sext::SurfaceGamePlay* xGetSurface(const hkpRigidBody* body, uint32_t shapeKey, const xVec3& normal,
                                         xVec3& velocity)
{
    // Cleared first, so the early return below leaves no stale velocity with the caller.
    velocity = 0.0f;
    const Sext::SurfaceGamePlay* surface = xGetSurface(body, shapeKey, nullptr);
    if (!surface || surface->SurfaceVelocity.magnitude.get() == 0.0f)
        return surface;
    // Not null here: a surface was found, and that lookup begins by requiring the body's entity.
    const xEnt* ent = BodyEntity(body);
    const xVec3 direction = AssetVec(surface->SurfaceVelocity.direction);
    const World::CollisionMeshBlobEntity* mesh = nullptr;
    if (const World::TriangleInfo* tri = Triangle(body, ent, shapeKey, &mesh))
    {
        // The triangle's direction is 2.14 fixed point: 1/16383 a step.
        constexpr float kFixed = 6.1037019e-05f;
        const xVec3 d{tri->vDirection[0].get() * kFixed, tri->vDirection[1].get() * kFixed,
                      tri->vDirection[2].get() * kFixed};
        // The vector at right angles to both the triangle's direction and the normal is the
        // sideways axis. The surface's x runs along d and its z along this one; its y is not used
        // on triangles.
        const xVec3 b = xVec3::cross(d, normal);
        velocity = d * direction.x + b * direction.z;
    }
    else
        velocity = direction;
    if (const World::xOGModel* model = ent->Model())
        xMat3x3RMulVec(&velocity, &model->Mat, &velocity);
    // Normalized after the model's matrix, so its scale does not affect the speed, which comes
    // from the magnitude alone.
    xVec3NormalizeSafe(&velocity);
    velocity *= surface->SurfaceVelocity.magnitude.get();
    // Removes the part along the normal, which must have unit length: (3, 4, 0) against (0, 1, 0)
    // leaves (3, 0, 0), so the speed can end below the magnitude.
    velocity -= normal * velocity.dot(normal);
    return surface;
}

namespace {

// xGetSurface for the contact listener, in the kit's vectors: the surface
// alone, or with its world velocity along `normal` when one is asked for.
const Sext::SurfaceGamePlay* ContactSurface(hkpRigidBody* body, hkpShapeKey key, const hkVector4* normal,
                                            hkVector4* velocity)
{
    // With either vector missing, only the surface is looked up and velocity is not written.
    if (!normal || !velocity)
        return xGetSurface(body, key, nullptr);
    xVec3 v;
    const Sext::SurfaceGamePlay* surface = xGetSurface(body, key, xVec3{normal->x(), normal->y(), normal->z()}, v);
    *velocity = hkVector4(v.x, v.y, v.z);
    return surface;
}

} // namespace

// --- Ragdolls -----------------------------------------------------------------------

void xEnt::SetInRagdoll(float blendInTime, RagdollCallbackListener* listener)
{
    if (physicsObject.physicsObjectType != SYSTEM)
        return;
    ragdollState = RAGDOLL_TRANSITION_ON;
    ragdollListener = listener;
    ragdollTotalBlendOutTime = -1.0f;
    // A negative time sets no limit: the ragdoll stays on until SetOutOfRagdoll is called.
    ragdollStateOnTimeRemaining = -1.0f;
    ragdollTotalBlendInTime = blendInTime;
    // Zero marks a transition that has not begun; the next UpdateRagdoll starts the bodies and
    // calls the listener because of it.
    ragdollCurrentBlendTime = 0.0f;
}

void xEnt::SetOutOfRagdoll(float blendOutTime)
{
    if (physicsObject.physicsObjectType == NONE)
        return;
    ragdollState = RAGDOLL_TRANSITION_OFF;
    ragdollTotalBlendInTime = -1.0f;
    ragdollTotalBlendOutTime = blendOutTime;
    ragdollCurrentBlendTime = 0.0f;
}

void xEnt::SetInRagdollForDuration(float blendInTime, float blendOutTime, float timeInRagdoll,
                                   RagdollCallbackListener* listener)
{
    // Called first, since it resets both fields that are set below.
    SetInRagdoll(blendInTime, listener);
    ragdollStateOnTimeRemaining = timeInRagdoll;
    ragdollTotalBlendOutTime = blendOutTime;
}

void xEnt::UpdateRagdoll(float dt, JointTransformSpace space, bool applyInvBindMat)
{
    // The starting state is kept because the code below may change ragdollState, while the blend
    // must be finished for the transition it began with.
    const RagdollState entered = ragdollState;
    if (entered == RAGDOLL_OFF)
        return;
    Graphics::Model* render = Model() ? Model()->GetRenderModel() : nullptr;
    float weight = 1.0f;
    if (entered == RAGDOLL_TRANSITION_ON || entered == RAGDOLL_TRANSITION_OFF)
    {
        const bool entering = entered == RAGDOLL_TRANSITION_ON;
        if (entering && ragdollCurrentBlendTime == 0.0f)
        {
            // Done once, on the first update of the blend: the bodies get their filter, become
            // dynamic and are teleported to the rendered pose, so the ragdoll starts where the
            // model is.
            physicsObject.SetCollisionFilter(kRagdollStartFilter);
            physicsObject.SetMotionType(hkpMotion::MOTION_DYNAMIC, 0);
            if (render && g_xEntModelMatch.physicsToRenderedModel)
                g_xEntModelMatch.physicsToRenderedModel(physicsObject, *render, TELEPORT, space);
        }
        // A reference, so that writing -1 at the end clears the total of the right direction.
        float& total = entering ? ragdollTotalBlendInTime : ragdollTotalBlendOutTime;
        if (ragdollCurrentBlendTime == 0.0f && ragdollListener)
        {
            if (entering)
                ragdollListener->RagdollBlendInStarted(this);
            else
                ragdollListener->RagdollBlendOutStarted(this);
        }
        ragdollCurrentBlendTime += dt;
        // With a total of 0.5 and dt 0.1 the weights run 0.2, 0.4 and so on, then stay at 1. A
        // total of 0 goes straight to the finished branch and is never divided by.
        if (ragdollCurrentBlendTime < total)
            weight = ragdollCurrentBlendTime / total;
        else
        {
            total = -1.0f;
            if (entering)
            {
                ragdollState = RAGDOLL_ON;
                if (ragdollListener)
                    ragdollListener->RagdollFullyOn(this);
            }
            else
            {
                // At the end the bodies are fixed, stopped and taken out of collision, so they do
                // not disturb the world while the animation leads.
                physicsObject.SetMotionType(hkpMotion::MOTION_FIXED, 0);
                const hkVector4 zero(0, 0, 0);
                physicsObject.SetLinearVelocity(zero, 0);
                physicsObject.SetAngularVelocity(zero, 0);
                physicsObject.SetCollisionFilter(eNoCollisionLayer);
                ragdollState = RAGDOLL_OFF;
                if (ragdollListener)
                    ragdollListener->RagdollFullyOff(this);
            }
        }
        if (!entering)
            weight = 1.0f - weight;
    }
    // The time in ragdoll counts down from the update that turned it fully on:
    // the state step 1 left, not the one the update started in.
    if (ragdollState == RAGDOLL_ON && ragdollStateOnTimeRemaining > 0.0f)
    {
        ragdollStateOnTimeRemaining -= dt;
        // This only starts the way out; the current update still matches with full weight. A total
        // that was never set is negative and becomes 0, which ends the ragdoll in the next update.
        if (ragdollStateOnTimeRemaining <= 0.0f)
            SetOutOfRagdoll(ragdollTotalBlendOutTime >= 0.0f ? ragdollTotalBlendOutTime : 0.0f);
    }
    if (ragdollListener)
        ragdollListener->RagdollAdjustBlend(this, &weight);
    if (render && g_xEntModelMatch.renderedModelToPhysics)
        g_xEntModelMatch.renderedModelToPhysics(physicsObject, *render, weight, space, applyInvBindMat);
    if (ragdollListener)
        ragdollListener->RagdollMatched(this);
    // Released only after its last RagdollMatched call, so the listener must stay alive until the
    // ragdoll is fully off.
    if (ragdollState == RAGDOLL_OFF)
        ragdollListener = nullptr;
}

// --- The entity layer ---------------------------------------------------------------

namespace {

xEnt* AsEnt(xBase* object)
{
    return Util::CachedCast<xEnt>(object);
}

} // namespace

void xEntInstallLayer()
{
    // These entries take any base object; one that is no entity yields null or does nothing.
    g_xEntLayer.cullByte = [](xBase* object) -> uint8_t* {
        xEnt* ent = AsEnt(object);
        return ent ? &ent->cullByte : nullptr;
    };
    g_xEntLayer.show = [](xBase* object) {
        if (xEnt* ent = AsEnt(object))
            xEntShow(ent);
    };
    g_xEntLayer.hide = [](xBase* object) {
        if (xEnt* ent = AsEnt(object))
            xEntHide(ent);
    };
    g_xEntLayer.isVisible = [](const xBase* object) {
        const xEnt* ent = object ? dynamic_cast<const xEnt*>(object) : nullptr;
        return ent && (ent->flags & 0x01) != 0;
    };
    g_xEntLayer.physicsObject = [](xBase* object) -> xHavokPhysicsObject* {
        xEnt* ent = AsEnt(object);
        // A physics object without bodies is reported as null, so callers of this entry need not
        // count bodies.
        return ent && ent->physicsObject.GetNumRigidBodies() ? &ent->physicsObject : nullptr;
    };
    // Contacts with an entity's bodies see its surfaces.
    EntCollisionListener::SetSurfaceLookup(ContactSurface);
}
