// The floating collectible (type FloatingCollectible): the pick-up item of the
// levels. It floats in place (spinning or facing the camera) or falls and
// bounces on a key-framed body that hears its contacts, flies to the player
// who comes within reach, and announces its collection to itself by events so
// that its links carry the reward. Placed collectibles come from records;
// pooled copies ("dynamic") are made by the collectible instancer and thrown
// out by spawners (zCollectibleSpawner.h).
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Platform/Physics/hkpCollisionListener.h"
#include "Schema/Sext/Collectibles.h"

#include <cstdint>

class hkpRigidBody;
class xEnt;
class xSerial;
class zFloatingCollectible;
class zHintSphere;
namespace FX {
class zFXSpawn;
}
namespace Sext {
struct EventAny;
}
namespace System {
class JsonWriter;
}

// Hears the contacts of a collectible's body: projectiles pass through it
// (player 0's make it fly to that player), and while it falls the deepest
// penetration of each step is kept for the push-out.
class zCollectibleCollisionListener final : public hkpCollisionListener
{
public:
    explicit zCollectibleCollisionListener(zFloatingCollectible* owner) : owner(owner) {}

    void contactPointAddedCallback(hkpContactPointAddedEvent& event) override;
    void contactProcessCallback(hkpContactProcessEvent& event) override;

    zFloatingCollectible* owner;
};

class zFloatingCollectible : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 109;
    using ItemType = Sext::eQXFloatingItemType;

    // A placed collectible's constructor leaves it dynamic until Init (as the
    // pool's copies stay).
    explicit zFloatingCollectible(World::EntityHandleBase* handle);
    ~zFloatingCollectible() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zFloatingCollectibleAsset* asset);
    void Init(Sext::zFloatingCollectibleAsset* asset);
    // Effects found, model loaded, then Reset(hidden, pos) (the record's place
    // without a position).
    void Setup(bool hidden, const xVec3* pos);
    // A pooled copy takes the template's record, effects and links.
    void Instance(const zFloatingCollectible& from);
    void Reset(bool hidden, const xVec3* pos);
    void DebugReset();
    void Show();
    // `fromBSP`: the level geometry's visibility asks.
    void SetVisible(bool show, bool fromBSP);
    void StartCollecting(xEnt* collector);
    void Collect();
    void TurnUnhappy();
    void SetInactiveFade(bool inactive);
    void StartPhysics();
    void StopPhysics();
    // The model turns about +Y by turnsPerSecond turns a second over dt.
    void Rotate(float turnsPerSecond, float dt);
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void Save(xSerial* serial);
    void Load(xSerial* serial);
    // Effects back, out of the driver tree, model and body gone (scene exit
    // of a placed collectible, end of a pooled copy).
    void Free();
    void SceneExit() { Free(); }

    void DriveCauseMove(xMat4x3* driverOld, xMat4x3* driverNew, xMat4x3*, xMat4x3*, bool, bool, float,
                        float) override;
    // A passenger rides with its model's matrix (none without a model).
    xMat4x3* DriveGetCurMat(int bone) override;
    // The collectible keeps the link it rides in, as entities do, so that it
    // can tell whether it rides.
    bool DriveKeepsLink() const override { return true; }
    zNeoDrivenLink* DriveGetDriver() override { return neoDriver; }
    void DriveSetDriver(zNeoDrivenLink* link) override { neoDriver = link; }
    void DumpState(System::JsonWriter& json) const override;

    // The layer of the body: falling or at rest, a happy nugget or another kind.
    uint32_t GetCollisionFilter() const;
    // Drawn at half alpha and not picked up (the hero has enough of what it gives).
    bool IsInactiveKind() const;
    bool Rides() const;

    // Every frame: the shared spin step, then every enabled placed collectible.
    static void zFloatingCollectibleUpdate(float dt);
    static void zFloatingCollectibleSceneExit();
    // The turn-unhappy effect and the unhappy-nugget hint are found again by
    // the next scene's first set-up.
    static void ClearStatics();

    static float g_idleRotCos, g_idleRotSin;
    // The placed effect script of turning unhappy.
    static xBase* nuggetBecomeUnhappyScriptAsset;
    static xBase* UnHappyDialog;
    static bool staticsFound;

    Sext::zFloatingCollectibleAsset* asset = nullptr;
    FX::zFXSpawn* nuggetBecomeUnhappySpawnPt = nullptr;
    xEnt* collector = nullptr;
    bool toBeCollected = false;
    bool collected = false;
    bool visible = false;
    bool bypass = false;
    float collectDist2 = 0;
    FX::zFXSpawn* fxSpawnPtIdle = nullptr;
    xBase* fxSpawnPtIdle_Asset = nullptr;
    FX::zFXSpawn* fxSpawnPtCollect = nullptr;
    xBase* fxSpawnPtCollect_Asset = nullptr;
    xVec3 prevTargetDirection{};
    bool dynamic = true;
    bool hiddenByBSP = false;
    bool toFree = false;
    hkpRigidBody* havokSimObj = nullptr;
    bool falling = false;
    float elasticity = 0.7f;
    xVec3 velocity{};
    float timeUntilCollectible = 0;
    float timeoutTimer = 0, timeout = 0, fadeoutTimer = 0, fadeout = 0;
    xVec3 depenDir{};
    float depenMag = 0;
    World::xOGEntity* depenEntity = nullptr;
    zNeoDrivenLink* neoDriver = nullptr; // the link it rides in (or the oldest it drives)
    bool toFade = false, inactiveFade = false, autocollect = false, randomCollectArc = false;
    zCollectibleCollisionListener listener{this};
    float collectTime = 0;
    xVec3 collectStartPos{};
    float happinessTimer = 0, happinessBlend = 0;
    ItemType floatingItemType = ItemType::eQXFloatingItemType_PlaceHolder;

private:
    void LoadModel();
    void StartFX(FX::zFXSpawn*& slot, xBase* script);
    void ReturnFX();
    void UpdateIdle(float dt);
    void UpdateToBeCollected(float dt);
    void CheckPickUp();
    void SetAlpha(float alpha);
    float KindAlpha() const;
    void PlaceBody();
    void ApplyLayer();
};

// The achievements' count of nuggets turned unhappy lives with the
// achievements manager; the award of every hundredth and later one.
constexpr int kAchievementUnhappyNuggets = 42;
