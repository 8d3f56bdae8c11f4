// xEnt, the older engine's physical entity: a placed object with a model, a
// position, optional collision and optional physics (players, platforms,
// simple objects, NPC bodies, the level geometry, collidables). Its life cycle
// (init from the stored asset, set-up, reset, debug reset, save and load), its
// visibility, the per-frame update pipeline with its motion frame (xEntFrame),
// the hand-over between the physics bodies and the model, turning to face a
// direction, the collision layer at scene start, surface look-ups and the
// ragdoll state machine. Free functions take the entity first.
#pragma once

#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokPhysicsObject.h"

#include <cstdint>

namespace Sext {
struct xEntAsset;
struct SurfaceGamePlay;
} // namespace Sext
namespace Graphics {
class Model;
}
class hkpRigidBody;
class xSerial;
class zNeoDrivenLink;
struct xFFX;
struct xScene;
namespace World {
class CollisionMeshBlobEntity;
class xOGModel;
} // namespace World

// Bits of xEntFrame::mode: which parts of the frame apply, and how.
enum : uint32_t
{
    XENT_FRAME_DPOS = 0x0002,       // add dpos to the model position
    XENT_FRAME_VEL = 0x0004,        // vel is the velocity to apply (set by a bounce)
    XENT_FRAME_DVEL = 0x0008,       // add dvel to vel
    XENT_FRAME_MOTION_ROWS = 0x0010, // a scripted motion wrote the matrix rows itself
    XENT_FRAME_ROT = 0x0020,        // apply drot to rot and write the rotation
    XENT_FRAME_PHYSICS = 0x0040,    // taken from physics this frame
    XENT_FRAME_EULER = 0x0400,      // rot.axis holds (yaw, pitch, roll)
    XENT_FRAME_LOCAL = 0x0800,      // dpos and dvel in the entity's local axes
    XENT_FRAME_ROT_FIRST = 0x1000,  // the rotation before the displacement
};

// An entity's motion in the current frame. Zero-filled when made.
struct xEntFrame
{
    xMat4x3 oldmat; // the model matrix at the start of the frame
    xVec3 oldvel;
    xRot oldrot;
    xRot drot; // this frame's rotation change
    xRot rot;
    xVec3 dvel;
    xVec3 vel; // units per second
    uint32_t mode;
    xVec3 dpos; // this frame's displacement
    xMat4x3 accumRelMat; // relative transform accumulated for riding

    void zeroVel() { vel = 0.0f; }
};

// Entity types that others treat apart.
constexpr uint32_t kTypePlatform = 86;
constexpr uint32_t kTypeSimpleObject = 90;

// Bits of xEnt::pflags.
enum : uint8_t
{
    XENT_PFLAG_MOVE = 0x01,      // run the move step each frame
    XENT_PFLAG_VELOCITY = 0x02,  // integrate the frame velocity each frame
};

// Collision types (xEnt::collType).
enum : uint8_t
{
    XENT_COLLTYPE_NONE = 0,
    XENT_COLLTYPE_BSP = 2,
    XENT_COLLTYPE_DYN = 4,
    XENT_COLLTYPE_PLAYER = 16,
};

enum RagdollState
{
    RAGDOLL_OFF = 0,
    RAGDOLL_ON = 1,
    RAGDOLL_TRANSITION_ON = 2,
    RAGDOLL_TRANSITION_OFF = 3,
};

class xEnt;

// Told of a ragdoll's progress; every notification is given the entity.
class RagdollCallbackListener
{
public:
    virtual ~RagdollCallbackListener() = default;
    virtual void RagdollFullyOn(xEnt*) {}
    virtual void RagdollFullyOff(xEnt*) {}
    virtual void RagdollBlendInStarted(xEnt*) {}
    virtual void RagdollBlendOutStarted(xEnt*) {}
    // May change the weight (0: the animation, 1: the bodies).
    virtual void RagdollAdjustBlend(xEnt*, float*) {}
    // The model was matched to the bodies.
    virtual void RagdollMatched(xEnt*) {}
};

// The two directions of agreement between a model and its bodies: the
// physics glue's matching over the model's joints and child transforms, the
// renderer's model handed over by xEntModelMatch.h's functions once the
// physics services install them; while null, nothing is matched.
struct xEntModelMatch
{
    // The model posed from the bodies, blended with its animation by `blend`.
    void (*renderedModelToPhysics)(xHavokPhysicsObject& physics, Graphics::Model& model, float blend,
                                   JointTransformSpace space, bool applyInvBindMat);
    // The bodies placed (or driven) onto the model.
    void (*physicsToRenderedModel)(xHavokPhysicsObject& physics, Graphics::Model& model,
                                   PhysicsRenderableMatchType type, JointTransformSpace space);
};
extern xEntModelMatch g_xEntModelMatch;

// Property of a body carried keyframed: the motion type it had before.
constexpr uint64_t kHavokPropertyStoredMotion = 5555;
// Property of a reference-model body: the collision mesh whose triangles carry
// its surfaces.
constexpr uint64_t kHavokPropertyRefCollMesh = 777;

using xEntMoveCallback = void (*)(xEnt* ent, xScene* scene, float dt, xEntFrame* frame, xMat4x3* mat);
using xEntTranslateCallback = void (*)(xEnt* ent, xVec3* dpos, xMat4x3* dmat);

class xEnt : public xEffectAttachIntf
{
public:
    explicit xEnt(World::EntityHandleBase* handle);
    // Takes the physics system out of the world and cleans up the physics object.
    ~xEnt() override;

    // Slots of the driven-link tree that an entity answers itself.
    xMat4x3* DriveGetCurMat(int bone) override;
    // The passenger is linked under this driver with the inverse of its model
    // matrix and its yaw; the entity becomes a driver.
    void DriveAttach(World::xOGEntity* passenger, unsigned int flags, int) override;
    // The frame's accumulated riding transform starts as the identity.
    bool DrivePrep(World::xOGEntity* driver) override;
    // Called by the driven-link tree when the driver moved: parent is the
    // driver's matrix now, relMat the inverse of the driver's matrix when the
    // link was made, lastMat the inverse of the driver's matrix at the previous
    // move (null: no previous move), oldMat this passenger's matrix when the link
    // was made. A passenger with a dynamic body moves by the driver's increment so
    // physics keeps control; any other is placed absolutely. A carried body is
    // keyframed for the frame (its motion type kept in property 5555, given back
    // by xEntMove).
    void DriveCauseMove(xMat4x3* parent, xMat4x3* relMat, xMat4x3* lastMat, xMat4x3* oldMat, bool rotate, bool yaw,
                        float givenYaw, float dt) override;
    // Carries the body to the matrix over dt, keyframed for the frame (its own
    // motion type kept in property 5555 for xEntMove to give back).
    void KeyframeBodyTo(hkpRigidBody& body, const xMat4x3& mat, float dt);
    // Leaves the tree as a passenger; with a passenger, that passenger leaves it.
    using World::xOGEntity::DriveDetach;
    void DriveDetach(World::xOGEntity* passenger);
    bool DriveKeepsLink() const override { return true; }
    zNeoDrivenLink* DriveGetDriver() override { return neoDriver; }
    void DriveSetDriver(zNeoDrivenLink* driver) override { neoDriver = driver; }

    World::xOGModelRef* GetAttachModel() override { return &ogModel; }
    xMat4x3* GetAttachMat() override;
    xVec3* GetAttachDPos() override { return nullptr; }
    const xVec3* GetSoundPosition() const override;
    const Sext::SurfaceGamePlay* GetSurface() const override { return nullptr; }

    // The collision layer (E_HAVOK_COLLIDE_FILTER_LAYER) the entity's bodies get
    // at scene start.
    virtual uint32_t GetSceneInitCollisionFilter();
    virtual void Hook26() {}
    // The movement of this frame that NPC bodies report; null.
    virtual xVec3* GetDPos() { return nullptr; }
    virtual void SetInRagdoll(float blendInTime, RagdollCallbackListener* listener);
    virtual void SetOutOfRagdoll(float blendOutTime);
    virtual void SetInRagdollForDuration(float blendInTime, float blendOutTime, float timeInRagdoll,
                                         RagdollCallbackListener* listener);
    virtual void UpdateRagdoll(float dt, JointTransformSpace space, bool applyInvBindMat);

    // Position, visibility, collision type and layer, physics kind and motion,
    // and the driver's uid.
    void DumpState(System::JsonWriter& json) const override;

    World::xOGModel* Model() const;
    // The entity's placement: its model's matrix, or, without a model (none
    // named, or one missing or refused), the entity's own matrix, so that its
    // motion, its riders and its sounds still have a place to use.
    xMat4x3* Mat();
    const xMat4x3* Mat() const;
    // collisionOn, the two top bits of its byte (which the physics glue reads).
    uint8_t CollisionOn() const { return collisionByte >> 6; }
    void SetCollisionOn(uint8_t on) { collisionByte = uint8_t((collisionByte & 0x3F) | ((on & 3) << 6)); }

    const Sext::xEntAsset* asset = nullptr; // not owned
    uint32_t storedCollisionLayer = 0;
    uint16_t idx = 0;
    uint16_t moreFlags = 0; // low byte from the asset; the high byte is the class's
    uint8_t flags = 0;      // 0x01 visible
    uint8_t miscflags = 0;  // 0x01 automatic animation events, 0x08 the checkpoint model
    uint8_t subType = 0;
    uint8_t pflags = 0;
    uint8_t cullByte = 0; // culling result (high nibble), collision-event value (low nibble)
    uint8_t num_ffx = 0;
    uint8_t collType = 0;
    uint8_t chkby = 0; // collision types that check against this entity
    uint8_t penby = 0; // collision types that may penetrate it
    uint8_t collisionByte = 0;
    xEntMoveCallback move = nullptr;
    xEntFrame* frame = nullptr;
    xEntTranslateCallback transl = nullptr;
    xFFX* ffx = nullptr;
    bool isDriving = false;
    zNeoDrivenLink* neoDriver = nullptr;
    const Sext::SurfaceGamePlay* pSurface = nullptr;
    xVec3 pRigidBodyPostScale = {0, 0, 0};
    xHavokPhysicsObject physicsObject;
    void* user_data = nullptr;
    RagdollState ragdollState = RAGDOLL_OFF;
    float ragdollTotalBlendInTime = 0.0f;  // seconds; -1 unused
    float ragdollTotalBlendOutTime = 0.0f; // seconds; -1 unused
    float ragdollCurrentBlendTime = 0.0f;
    float ragdollStateOnTimeRemaining = 0.0f; // seconds; -1 or 0: no limit
    RagdollCallbackListener* ragdollListener = nullptr;
    // The placement of an entity without a model (see Mat): the identity until
    // a reset places it, then moved by the update as a model's matrix would be.
    xMat4x3 ownMat = {};
};

// --- Life cycle ---------------------------------------------------------------------

void xEntInit(xEnt* ent, const Sext::xEntAsset* asset);
// The check masks, move flags and frame of the entity's collision type.
void xEntInitForType(xEnt* ent, xMat4x3& mat);
void xEntSetup(xEnt* ent);
void xEntReset(xEnt* ent);
void xEntReset(xEnt* ent, const xVec3& pos, const xVec3& ang);
void xEntDebugReset(xEnt* ent);
void xEntSave(xEnt* ent, xSerial* serial);
void xEntLoad(xEnt* ent, xSerial* serial);

// The entity's bodies made, dropped or placed again from its model and asset
// (the physics glue's AddToHavokSimWorld); true when it has bodies in the
// world afterwards.
bool xEntAddToHavokSimWorld(xEnt* ent);
// The physics system out of the world and the physics object cleaned up.
void xEntRemoveFromHavokSimWorld(xEnt* ent);
// The entity's surface from the asset's surfaceID (null for 0 or unknown).
const Sext::SurfaceGamePlay* xEntFindSurface(uint64_t surfaceID);
// Rigid body 0 of the entity's physics object, or null when it has none.
hkpRigidBody* xEntFirstBody(const xEnt* ent);
// The collision filter of the entity's bodies set to `layer`, which also
// becomes its stored collision layer.
void xEntSetCollisionLayer(xEnt* ent, uint32_t layer);

// --- Visibility ---------------------------------------------------------------------

void xEntShow(xEnt* ent);
void xEntHide(xEnt* ent);
void xEntUpdateVisibility(xEnt* ent);

// --- The per-frame update -----------------------------------------------------------

void xEntUpdate(xEnt* ent, xScene* scene, float dt);
void xEntBeginUpdate(xEnt* ent, xScene* scene, float dt);
void xEntApplyPhysics(xEnt* ent, xScene* scene, float dt);
void xEntMove(xEnt* ent, xScene* scene, float dt);
void xEntEndUpdate(xEnt* ent, xScene* scene, float dt);
void xEntMotionToMatrix(xEnt* ent, xEntFrame* frame, xMat4x3* mat);
void xEntRotationToMatrix(xEntFrame* frame, xMat4x3* mat);

// The yaw that riding measures (radians in [0, 2 pi)): the first Euler angle of
// m with its rows made unit.
float xEntDriveYaw(const xMat3x3& m);
// `driver` takes `passenger` as its rider on the matrix `mat` it carries with
// (the link keeps the inverse of `mat` and its yaw at attachment).
void xEntDriveAttachAt(World::xOGEntity* driver, const xMat4x3& mat, World::xOGEntity* passenger, unsigned int flags);

// Translate callbacks of a carried entity.
void xEntDefaultTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat);
void xEntRedoTranslate(xEnt* ent, xVec3* dpos, xMat4x3* originalmat, xMat4x3* relmat);

// Turns the frame's rotation towards the unit direction `target`, by at most
// speedLimit (radians per second) x dt; true when the entity faces it after
// this step.
bool xEntTurnToFace(xEnt* ent, const xVec3* target, float speedLimit, float dt);

// --- Centres, flags and surfaces ----------------------------------------------------

// The object as an entity: a live xEnt whose baseFlags mark it an entity (0x20);
// null otherwise.
xEnt* xEntFromBase(xBase* object);

// The collision mesh of the model's prototype; null without one.
const World::CollisionMeshBlobEntity* xModelCollMesh(const World::xOGModel* model);

xVec3 xEntGetCenter(const xEnt* ent);
void xEntGetCenterFromAABB(const xEnt* ent, xVec3& center);
// The user flags of the state on the model's first animation layer (0 without).
uint32_t xEntGetAnimFlags(const xEnt* ent);

const Sext::SurfaceGamePlay* xGetSurface(const hkpRigidBody* body, uint32_t shapeKey, bool* usingSurfaceFromTriangles);
// The surface and its velocity in the world for a contact with `normal`.
const Sext::SurfaceGamePlay* xGetSurface(const hkpRigidBody* body, uint32_t shapeKey, const xVec3& normal,
                                         xVec3& velocity);

// Installs the entity layer's functions (g_xEntLayer) for the dispatcher and
// the widgets, and the entities' surfaces for the contact listener.
void xEntInstallLayer();
