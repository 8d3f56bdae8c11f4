// The tiki (type Tiki): the breakable totem. It wakes when the first player
// comes near, takes hits through its destructible (the damage by the hit's
// source), throws collectibles out of its hit spawner for every point of
// damage and out of its spawner when destroyed, and an explosive tiki counts
// down once the first player comes close and blows up. Unless it hovers it
// falls on a key-framed body that hears its contacts, bounces and settles on
// what lies under it, rides a platform it settles on, and blows up the frame
// after it lands on a damaging surface. Regular, hover and fluid tikis animate
// through the tikis' animation table; a fluid tiki fills with the hero's fluid
// and bursts. Its destruction is saved.
#pragma once

#include "Core/x/xVec3.h"
#include "Game/WorldObjects/zModelEntity.h"
#include "Platform/Physics/hkpCollisionListener.h"

#include <cstdint>

class hkpRigidBody;
class xSerial;
class zTiki;
struct xAnimTable;
struct zDestructible;
namespace Sext {
struct EventAny;
struct zTikiAsset;
enum class TikiType : int32_t;
} // namespace Sext

// Hears the contacts of a tiki's body during the physics step and keeps on the
// tiki the deepest upward push-out of the step, what it stands on and whether
// that surface moves or hurts.
class zTikiCollisionListener final : public hkpCollisionListener
{
public:
    explicit zTikiCollisionListener(zTiki* owner) : owner(owner) {}

    void contactProcessCallback(hkpContactProcessEvent& event) override;
    void contactPointRemovedCallback(const hkpCollidable*, const hkpCollidable*) override;

    zTiki* owner;
};

class zTiki : public zRideableModelEntity
{
public:
    static constexpr uint32_t kType = 161;

    enum enState : int32_t
    {
        Idle = 0,
        IdleActive = 1,
        Hit = 2,
        Death = 3,
        FluidFill = 4,
        Unactive = 5,
    };
    // An explosive tiki's blast when it is destroyed.
    static constexpr float kBlastRadius = 2.5f;
    static constexpr float kBlastDamage = 3.0f;
    // The fluid tiki's animation set, known by its fixed uid: its table alone
    // has the fill-up state.
    static constexpr uint64_t kFluidAnimSet = 0x0000010100000147ull;

    explicit zTiki(World::EntityHandleBase* handle) : zRideableModelEntity(handle) {}
    ~zTiki() override;

    // The live tiki of a record (Init): its model placed, its animation
    // player when its kind animates and its set's table exists, its
    // destructible; its body waits for the scene's begin or its first update.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zTikiAsset* asset);
    void Init(Sext::zTikiAsset* asset);
    // At the scene's set-up and on "Reset": idle, whole, enabled as stored, back
    // at its record's place, shown, its body out of the world.
    void Reset();
    // The record found again by the tiki's id, its links taken from it, then Reset.
    void DebugReset();
    // Per frame, in ten steps: a destroyed tiki is deactivated; the body into
    // the world; the hit timer; waking by the first player's distance; the
    // animation; the fall, bounce and settling with the ride on what carries
    // it; the body driven after the model; a sleeping body woken once; the
    // countdown's self-hit; an explosive tiki's proximity countdown.
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // Hidden, disabled, its body out, Unactive, off its driver; unless loading,
    // an explosive tiki's blast and the destruction's drop.
    void DeactivateTiki(bool fromLoad);
    // The enabled bit and whether it was destroyed.
    void TikiSave(xSerial* serial);
    void TikiLoad(xSerial* serial);
    // The level geometry's visibility: shown or hidden, and its body with it.
    void SetBSPVisible(bool on);
    // The model shown when visible, shown by the level geometry and not destroyed.
    void Show();
    // The hammer recoils from it: always from a fluid tiki; never from one
    // without a destructible; otherwise when the destructible's hit filter lacks
    // the bit of the first player's hammer (its buffed hammer's in the
    // Tumbelbuff form).
    bool CheckHammerRecoil() const;
    // The same for a hero in the Tumbelbuff form or not.
    bool CheckHammerRecoil(bool tumbelbuff) const;
    // The model's position raised by half its up axis (scaled by the model's
    // y scale); the record's place without a model.
    xVec3 GetCenter() const;
    // The body (made once by InitPhysics) into the world, hearing its contacts
    // unless hovering; out of it again.
    void StartPhysics();
    void StopPhysics();
    void InitPhysics();
    // A hovering tiki is carried on the key-framed objects' layer, the others
    // stand on the tikis' layer.
    uint32_t GetSceneInitCollisionFilter() const;
    // Animated kinds (regular, hover, fluid) and whether the animation runs
    // this frame (a regular tiki only through its hit reaction).
    bool IsAnimated() const;
    bool IsAnimatedThisFrame() const;
    // The model's own contact record of this step, called by the listener
    // with the body that is not the tiki's.
    void CollisionCallback(xBase* other, const hkpContactProcessEvent& event, bool flipped);

    // Riding: what carries it moves it; a rider on it rides its model.
    bool DrivePrep(World::xOGEntity* driver) override;
    void DriveAttach(World::xOGEntity* passenger, unsigned int flags, int bone) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* passengerOriginalMat,
                        bool, bool, float, float dt) override;

    void DumpState(System::JsonWriter& json) const override;

    // The tikis' animation tables, one per animation set, made when a set of
    // the tikis' type loads (the fluid set's with the fill-up state).
    static xAnimTable* CreateAnimTable(uint64_t setUid);
    static void RemoveAnimTable(uint64_t setUid);
    static xAnimTable* FindAnimTable(uint64_t setUid);
    static void InstallAnimTables();
    static void RemoveAnimTables();

    enState state = Idle;
    float sqrDistActivation = 0.0f;
    float sqrDistExplosionActivation = 0.0f;
    Sext::TikiType type{};
    zDestructible* destructible = nullptr;
    float explodeCountdown = 0.0f; // seconds; 0 when idle
    Sext::zTikiAsset* asset = nullptr;
    xVec3 accumRelPos{}; // its own movement since it began to ride
    float fallWaitTimer = 0.0f; // seconds before a tiki that lost its footing falls
    float ySpeed = 0.0f;        // units per frame
    float depen = 0.0f;         // the upward push-out of the last physics step
    xVec3 depenEntitySurfaceVel{}; // units per second
    World::xOGEntity* depenEntity = nullptr;  // what it stands on
    World::xOGEntity* driverEntity = nullptr; // what carries it
    bool settled = false;
    bool isOnDamageSurface = false;
    bool isHovering = false;
    bool destroyedByGrumwick = false;
    bool tikiCollisionOn = true;
    bool bspOn = true;
    bool visible = true;
    bool requiresPhysicsFreeze = false;
    bool isDriving = false;
    bool deactivatedOnce = false;
    hkpRigidBody* physicsObject = nullptr; // one reference of the tiki's own
    zTikiCollisionListener tikiListener{this};
    float hitTimer = 0.0f; // seconds left of the hit reaction

private:
    void ApplyModelSwap();
    // The hit's damage handed to the destructible, and its drops.
    void DestructibleHit(xBase* from, Sext::EventAny* params);
    void Drop(uint64_t spawner);
    // The model's position; the record's place without a model.
    xVec3 Position() const;
    void PlaceModel();
    void SetBlend(float factor);
    // The fall step (6) of Update; true when the model moved.
    bool Fall(float dt);
    void ClearContacts();
    void LeaveDriver();
    // The body driven to the model's place over dt.
    void DriveBody(float dt);
};
