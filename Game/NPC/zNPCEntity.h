// An NPC's body: an entity (frame, model, links) that is at the same time a
// component of its NPC. Its character controller (a proxy swept through the
// world, or a character rigid body) moves it by velocity; the listeners other
// components register hear the controller's contacts; the bound answers size
// queries. Also the bound itself, the two listener bases, the ray collector
// NPC code uses for line tests, the contact collector of the proxy's move and
// the updater that draws the bodies' models.
#pragma once

#include "Core/x/xEnt.h"
#include "Core/x/xHavokCharacterController.h"
#include "Core/x/xOGModelUpdater.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/NPC/zNPCComponent.h"
#include "Platform/Physics/hkpCollisionListener.h"

#include <cstdint>

class zNPCBase;
struct xAnimPlay;
struct xEntDrive;
struct xAnimTable;
namespace Math {
struct Matrix43;
struct Quaternion;
struct Vector;
} // namespace Math
namespace Sext {
struct NPCTemplate;
}
namespace World {
struct ModelInstanceAsset;
class xOGModel;
} // namespace World

// What an NPC class gives its body before the body is attached: hooks around
// the animation's bone matrices (with the NPC first), the model instance
// (null: the character's) and the animation table (used only together with
// an instance; else the shared table of the character's animation set).
struct zNPCEntityParams
{
    using BeforeAnimMatricesFn = void (*)(zNPCBase* npc, xAnimPlay* play, Math::Quaternion* rotations,
                                          Math::Vector* scales, Math::Vector* translations, int bones);
    using AfterAnimMatricesFn = void (*)(zNPCBase* npc, xAnimPlay* play, Math::Matrix43* joints,
                                         Math::Quaternion* rotations, Math::Vector* scales,
                                         Math::Vector* translations, int bones);

    BeforeAnimMatricesFn beforeAnimMatricesFn = nullptr;
    AfterAnimMatricesFn afterAnimMatricesFn = nullptr;
    const World::ModelInstanceAsset* modelInstAsset = nullptr;
    xAnimTable* animTable = nullptr;
    uint8_t collisionChkBy = 28;
    uint8_t collisionPenBy = 24;
};

enum eNPCEntityCollType : int32_t
{
    eNPCEntityCollType_None = 0,
    eNPCEntityCollType_CharacterProxy = 1,
    eNPCEntityCollType_Fixed = 2,
    eNPCEntityCollType_CharacterRigidBody = 3,
};

enum eNPCEntityCollMainAxis : int32_t
{
    eNPCEntityCollMainAxis_Auto = 0,
    eNPCEntityCollMainAxis_X = 1,
    eNPCEntityCollMainAxis_Y = 2,
    eNPCEntityCollMainAxis_Z = 3,
};

// The box around a body, in the body's own frame: it always reaches down to the
// body's origin (its feet).
struct zNPCBound
{
    // The box the template's collision shape takes (shapes 0, 2 and 4: the
    // model's render parts, else its collision mesh; 6: the collision mesh;
    // each falling back to the unit box from (-0.5, 0, -0.5) to (0.5, 1, 0.5);
    // any other shape or no template: the unit box), scaled by `scale` and
    // the template's bound scale, moved by its bound offset.
    void Init(const World::xOGModel* model, const Sext::NPCTemplate* npcTemplate, const xVec3* scale);
    // The union of the boxes of the model's render parts in the model's own
    // frame; false (min and max untouched) when no part has a box.
    static bool GetModelBoundFromArticle(const World::xOGModel* model, xVec3& min, xVec3& max);
    // The box of the model's collision mesh; false without one.
    static bool GetModelBoundFromCollMesh(const World::xOGModel* model, xVec3& min, xVec3& max);
    // The larger horizontal half size.
    float GetBoundRadiusXZ() const;
    // The smaller horizontal half size when it is below the radius, else the radius.
    float GetBoundMinRadiusXZ() const;
    // A capsule (always on its longest axis) and a cylinder (on mainAxis unless
    // Auto) around the box: end points in the body's frame and radius.
    void GetCapsuleLocal(xVec3& a, xVec3& b, float& radius) const;
    void GetCylinderLocal(xVec3& a, xVec3& b, float& radius) const;

    xVec3 center{};              // local
    xVec3 extent{1.0f, 1.0f, 1.0f}; // half sizes
    eNPCEntityCollMainAxis mainAxis = eNPCEntityCollMainAxis_Auto;
    const World::xOGModel* modelInst = nullptr;
    xVec3 finalBoundScale{1.0f, 1.0f, 1.0f};
    bool isInit = false;
};

// Hears a body's character proxy (steering and combat derive from it); `npc` is
// set while it is registered with a body.
class zNPCCollisionListener : public hkpCharacterProxyListener
{
public:
    zNPCBase* npc = nullptr;
};

// The same for a body that is a character rigid body.
class zNPCRigidBodyCollisionListener : public hkpCollisionListener
{
public:
    zNPCBase* npc = nullptr;
    hkpRigidBody* body = nullptr; // set while added to the body
};

// The nearest hit of a ray that is not `ignore`. Level geometry (a body with no
// owner) blocks at once: the hit counts with no object and the cast stops.
class zNPCRayHitCollector : public hkpRayHitCollector
{
public:
    explicit zNPCRayHitCollector(const xBase* ignore) : ignoreObj(ignore) {}
    void addRayHit(const hkpWorldRayCastOutput& hit) override;

    bool hitIt = false;
    xBase* hitObj = nullptr;
    const xBase* ignoreObj;
    float nearDist = 1.0f; // hit fraction of the nearest hit
    xVec3 hitNormal{};
};

// The contacts of an NPC proxy's move. A shrapnel piece's body (owner type 228)
// is kept apart and does not block; a projectile's body (owner type 87)
// touching an NPC body's phantom (type 56) is told of the hit (at the contact,
// the normal turned towards the NPC, with the projectile's velocity) and does
// not block either; every other contact is the base collector's.
class TriggerIdentifyingPointCollectorNoShrapnelOrPuck : public TriggerIdentifyingPointCollector
{
public:
    struct ShrapnelContact
    {
        hkpRigidBody* body;
        hkVector4 position;
        hkVector4 normal;
    };

    void addCdPoint(const hkpCdPoint& point) override;
    // Every list emptied; the early-out distance at its largest.
    void reset();

    hkArray<ShrapnelContact> m_shrapnelObjectsWeHit;
};

class zNPCEntity : public xEnt, public zNPCComponent
{
public:
    static constexpr uint32_t kType = 56; // "NPC_Entity"
    static constexpr int kMaxListeners = 4;

    explicit zNPCEntity(World::EntityHandleBase* handle) : xEnt(handle) {}
    ~zNPCEntity() override;

    // The component part. Attached marks the body as an NPC's (base type 56 and
    // base flag 0x100, by which combat knows a hit from an NPC), takes its frame
    // and drive from the scene's NPC factory (Detached gives them back) and
    // resets it.
    void Attached(const zNPCStatus* status) override;
    void Detached(zNPCStatus* status) override;
    void Reset(const zNPCStatus* status) override;
    // The body moves by its frame velocity when nothing moved it this frame.
    // Also plays the model's animation (while shown), sends "Anim End" to the
    // NPC once asked and the animation has ended, clears the pokes and runs the
    // damage flash, and tells the body's riders when it moved (passing the
    // move on to their riders unless the body is simulated).
    void PostUpdate(float dt) override;
    // The frame's start of the frame; then a driver the body is mounted on
    // carries it.
    void PreUpdate(float dt) override;
    // During a cinematic a shown body is hidden; resuming shows it again.
    void Paused() override;
    void Resumed() override;
    // The body's own events (costume, visibility, idle number, the end query
    // and the two pokes); true when consumed.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data) override;

    // The model's matrix (with its scale, turned first by modelOnlyMat while
    // that is in use) into the renderer; from the NPC bodies' model updater.
    void UpdateRender() override;
    // The same for the model of modelInstanceAsset, which is the body's model.
    void RenderModelInstance() { UpdateRender(); }
    xVec3* GetDPos() override { return frame ? &frame->dpos : nullptr; }

    // Taken only while the body has no owner (before it is attached).
    void SetParameters(const zNPCEntityParams* params);
    // The animation table of the body's player; null without one.
    xAnimTable* GetAnimTable() const;

    // Puts the body at `mat`: model matrix and the frame's old matrix, the
    // frame's displacement and velocities 0.
    void Teleport(const xMat4x3& mat);
    // Teleport, then the controller moved to the matrix's position.
    void TeleportComplete(const xMat4x3& mat);
    // Every field of `frame` into the body's frame.
    void CopyFrame(const xEntFrame* from);
    // Moves a controlled body straight to its model position (no sweep) and
    // reads it back from the controller; a body without a controller moves
    // by its frame velocity.
    void UpdateWithTeleport(float dt);

    // Shown with the player's costume / hidden; each only when it changes.
    void Show();
    void Hide();
    // No flash: the factor back at 1 and the timer at 0.
    void ResetDamageColor();

    // --- Animation: each answers 0 or false, or does nothing, without a model,
    // an animation player or a current state.
    // Switches to the state of `stateId` over `blendTime` seconds (at once for
    // 0 or a hidden body); `name` only documents the call.
    void SetAnimState(unsigned int stateId, float blendTime, const char* name);
    // The same, entering the state `destTime` seconds in.
    void SetAnimState(unsigned int stateId, float blendTime, float destTime, const char* name);
    // The same with the state of the body's own table (instanceAnimTable),
    // over `blendTime` seconds whenever it is not 0; the model is not updated.
    void SetInstanceAnimState(unsigned int stateId, float blendTime);
    // The body's own table "NPC Instance" when the shared table has both
    // "GENERIC1" and "GENERIC2": two states of those names, each playing its
    // own file over the shared state's animations (so that one NPC can swap
    // them without touching the others); else none.
    void SetupInstanceAnimTable();
    // The state exists in the player's table and is not marked unused (0x40000000).
    bool DoesAnimExist(const char* name) const;
    bool DoesAnimExist(unsigned int stateId) const;
    unsigned int GetCurAnimID() const;
    void SetCurAnimSpeed(float speed);
    void SetCurAnimLerp0(float lerp);
    void SetCurAnimLerp1(float lerp);
    void ClearCurAnimLoopCount();
    uint32_t GetCurAnimLoopCount() const;
    // True with nothing playing; false for another state (a non-zero id that is
    // not the current one) or a state that does not hold at its end (loops,
    // transitions, fades); else whether it stands at its end with speed 0.
    bool IsAnimationStopped(unsigned int stateId) const;

    // Shown, enabled and colliding (by the template's collision settings);
    // the other way round.
    void Enable();
    void Disable();
    void EnableCollision();
    void DisableCollision();

    // Up to kMaxListeners of each kind; registering one twice stores it once.
    // A listener registered while collision is off is added when it comes on.
    void RegisterCollisionListener(zNPCCollisionListener* listener);
    void UnregisterCollisionListener(zNPCCollisionListener* listener);
    void RegisterCollisionListener(zNPCRigidBodyCollisionListener* listener);
    void UnregisterCollisionListener(zNPCRigidBodyCollisionListener* listener);

    // Moves the body by its frame velocity through its controller over dt
    // seconds and takes the model and frame velocity back from the controller.
    void UpdateWithVelocity(float dt);
    // Frame velocity, old velocity and velocity change to 0.
    void KillVelocity();

    // The motion the current animation's root channels give since the last
    // evaluation: the translation (world, scaled by scalePhysDisp), the yaw
    // (wrapped to [-pi, pi]) and the rotation delta. A state the body has not
    // evaluated yet starts from its time 0; a loop that wrapped counts its
    // way through the end. An animation file with flag 0x100000 clears the
    // frame's vertical velocity.
    void _EvalAnimPhysics(xVec3& trans, float& yaw, xQuat& quat);
    // A yaw beyond 0.00001 turns the body's heading by it and snaps the
    // steering's turn. The rotation delta is not applied: the body stays
    // upright, turned only about Y.
    void _ApplyAnimPhysicsRotation(float yaw, const xQuat& quat);

    // Radians: atan2 of the model's forward axis X and Z.
    float GetYaw() const;
    // Forward = h, up = +Y, left = (h.z, 0, -h.x).
    void SetFrameFromHeading(xVec3& h);
    // Heading (sin yaw, 0, cos yaw).
    void SetFrameFromYaw(float yaw);

    // World space: the centre of the controller shape's box (the bound's centre
    // without a controller), the bound's centre and its horizontal radius.
    void GetAABBCenter(xVec3& center) const;
    void GetBoundCenter(xVec3& center) const;
    float GetBoundRadiusXZ() const { return npcBound.GetBoundRadiusXZ(); }
    // The bone's position in the world; the model position when the model has
    // no such bone.
    void GetBoneWorldPosition(int bone, xVec3& out) const;

    // The proxy's shape phantom; null for a rigid-body character or no collision.
    hkpShapePhantom* GetPhantomObject() const;
    hkpCharacterProxy* GetCharacterProxy() const { return characterController.GetCharacterProxy(); }
    const hkpCollidable* GetCollidable() const { return characterController.GetCollidable(); }

    xMat3x3 modelOnlyMat{};       // turns the drawn model only, while modelOnlyMatSet
    bool modelOnlyMatSet = false;
    const zNPCEntityParams* parameters = nullptr; // from the NPC's class; null while detached
    const World::ModelInstanceAsset* modelInstanceAsset = nullptr; // the model's instance record
    xAnimTable* instanceAnimTable = nullptr; // the body's own "GENERIC1"/"GENERIC2" table, or null
    const Sext::NPCTemplate* npcTemplateAsset = nullptr; // collision settings; null: no collision
    zNPCBound npcBound;
    xVec3 modelScale{1.0f, 1.0f, 1.0f};
    float scalePhysDisp = 1.0f;
    bool entityPosUpdated = false; // moved this frame
    zNPCCollisionListener* collisionListeners[kMaxListeners] = {};
    zNPCRigidBodyCollisionListener* rigidBodyCollisionListeners[kMaxListeners] = {};
    xEntDrive* npcDrive = nullptr; // the body's ride, from the NPC factory while attached
    xHavokCharacterController characterController;
    uint32_t idleNumber = 0;      // the idle animation an event asked for
    bool queryAnimEndSet = false; // "Anim End" is owed when the animation ends
    bool pokedA = false;          // set by the two poke events, cleared every update
    bool pokedB = false;
    float damageColorTimer = 0.0f;       // seconds of hurt flash left
    float currentColorMultiplier = 1.0f; // green and blue factor of the flash, 0 to 1
    bool enabled = false;
    bool visible = false;
    bool floorCollision = false; // stood on ground after the last move
    bool floorDoesDamage = false;
    xVec3 floorVelocity{};
    float floorNormalY = 0.0f;
    eNPCEntityCollType collisionType = eNPCEntityCollType_None;
    // The root channels at the last evaluation, and of which state at which time.
    xVec3 lastFrameAnimPhysTrans{};
    float lastFrameAnimPhysYaw = 0.0f;
    xQuat lastFrameAnimPhysQuat{{0.0f, 0.0f, 0.0f}, 1.0f};
    const void* lastAnimPhysState = nullptr;
    float lastAnimPhysTime = 0.0f;
    // The collectors of a proxy move, emptied before each: kept from move to
    // move so that their lists take nothing from the heap once they have grown.
    TriggerIdentifyingPointCollectorNoShrapnelOrPuck moveStart, moveCast;
};

// The updater of the NPC bodies' models (after the default one each frame):
// it pushes each listed body's model through the body's UpdateRender.
class zNPCEntity_ModelUpdater : public World::xOGModelUpdater
{
public:
    void DoUpdate() override;
};
extern zNPCEntity_ModelUpdater g_npcEntityModelUpdater;
