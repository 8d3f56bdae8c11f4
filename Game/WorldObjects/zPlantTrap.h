// Plant traps (type PlantTrap): a man-eating plant that lies prone until a
// player comes near, warns, snaps shut on a player that stays within its
// mouth's reach after its capture wait, holds and chews it until the player
// breaks free, its strength is beaten or its hold runs out, then lets go and
// cools down. Its custom behaviour, chosen by the record's trap type, decides
// who it may catch and what a capture does: the default plant hurts the
// player at once; a kelp trap catches only the hero, hurts it on a timer and
// is mowed down by the hero in the spin power-up, dropping collectibles.
#pragma once

#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xMath3.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

struct xAnimTable;
class zCommonPlayer;
namespace FX {
class zFXSpawn;
}
namespace Sext {
struct EventAny;
struct zPlantTrapAsset;
} // namespace Sext

namespace zPlantTrapNS {
constexpr float PLANTSPHEREOFFSET = 0.3f; // the mouth lies this far below the model's origin
constexpr int TotalChewCycles = 2;
constexpr int kCaptureSpheres = 10;
constexpr float kCaptureSphereRadius = 0.7f;
} // namespace zPlantTrapNS

class zPlantTrap : public xEffectAttachIntf
{
public:
    static constexpr uint32_t kType = 141;

    enum plantState : int32_t
    {
        PLANT_None = 0,
        PLANT_Ready = 1,
        PLANT_Warning = 2,
        PLANT_Snapping = 3,
        PLANT_Chewing = 4,
        PLANT_Hurting = 5,
        PLANT_Releasing = 6,
        PLANT_Spitting = 7,
        PLANT_Spitted = 8,
        PLANT_Prone = 9,
        PLANT_Disabled = 10,
        PLANT_Invisible = 11,
        PLANT_Destroyed = 12,
    };

    static constexpr float WarnRadius = 3.0f;
    static constexpr float CaptureRadius = 0.8f;
    static constexpr float HoldTime = 1.0f;
    static constexpr float CooldownTime = 4.0f;
    static constexpr int OriginalStrength = 1;
    static constexpr float playerTrapDamage = 1.0f;
    static constexpr float kBreakFreePress = 0.25f; // seconds a break-free press takes off the hold

    // Events the plant answers.
    static constexpr uint32_t kEventSnap = 0x98F6DEDD;       // "Plant Snap"
    static constexpr uint32_t kEventDeactivate = 0x9804E84B; // "Plant Deactivate"
    static constexpr uint32_t kEventWarn = 0x997CB685;       // "Plant Warn"
    static constexpr uint32_t kEventRelease = 0xAB30D5C4;    // "Plant Release"
    static constexpr uint32_t kEventActivate = 0x67FB4EC2;   // "Plant Activate"
    static constexpr uint32_t kEventProne = 0x1237C84D;      // "Plant Prone"
    static constexpr uint32_t kEventDestroy = 0x465349D3;    // "Plant Destroy"
    static constexpr uint32_t kEventDamageSignal = 0x35EB73D0;
    // Events the plant sends itself.
    static constexpr uint32_t kWarnSignal = 0x2212365E;
    static constexpr uint32_t kFirstWarnSignal = 0xAD319542;
    static constexpr uint32_t kSnappedPlayerSignal = 0x943BB0F6;
    static constexpr uint32_t kSnappedEntitySignal = 0x71D794C5;
    static constexpr uint32_t kSnappedNPCSignal = 0x338C2961;
    static constexpr uint32_t kReleasedSignal = 0x3879D7C5;
    static constexpr uint32_t kSpatSignal = 0xD3F3CF3C;
    static constexpr uint32_t kWasDestroyed = 0x0F6F6247; // "Plant Was Destroyed"
    static constexpr uint32_t kEatenByPlant = 0xB8AF6E07;

    // What a kind of plant does beyond the trap's own machine.
    class CustomBehavior
    {
    public:
        CustomBehavior(zPlantTrap* owner, uint32_t trapType) : plant(owner), type(trapType) {}
        virtual ~CustomBehavior() = default;
        // Five spheres about the mouth along the model's facing, turned by a
        // fifth of a turn each, and five more half as far again.
        virtual void SetupCaptureSpheres();
        virtual void PreUpdate(float) {}
        virtual bool PlayerInteractsWithTrap(zCommonPlayer*) { return true; }
        // The player is caught: hurt, rumbled, hidden and held at the plant.
        virtual void PlayerTrapped();
        virtual void PlayerReleased();
        virtual void Cheat() {}
        // Non-zero when the behaviour consumed the event.
        virtual int HandleEvent(xBase*, uint32_t, Sext::EventAny*) { return 0; }
        bool inCaptureSpheres(const xVec3& q) const;

        zPlantTrap* const plant;
        const uint32_t type;
        float captureSphereRadius = zPlantTrapNS::kCaptureSphereRadius;
        xVec3 captureSpheres[zPlantTrapNS::kCaptureSpheres]{};
        int numCaptureSpheres = zPlantTrapNS::kCaptureSpheres;

    protected:
        // The capture's common part: the plant's body solid, the player's
        // controller out of the world, the player moved into the plant and hidden.
        void HoldPlayer(zCommonPlayer* player);
    };

    explicit zPlantTrap(World::EntityHandleBase* handle) : xEffectAttachIntf(handle) {}
    ~zPlantTrap() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zPlantTrapAsset* asset);
    // The animation player on the set's table, the body, the record's values
    // and the model placed.
    void Setup();
    void Reset();
    void DebugReset();
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void ChangeState(plantState s);
    // The level geometry's visibility: prone when shown, invisible when hidden.
    void SetVisible(bool visible);
    // Lets go of a trapped player (unless an NPC is being eaten) and cools down.
    void Release();

    // The mouth's test: within r of the model's position lowered by 0.3.
    bool inSphere(const xVec3& q, float r) const;
    xVec3 Position() const;
    // The first player's control gate: timers that wait on the player run
    // only while it has control on, or is played by the computer.
    static bool PlayerGateOpen();

    // The animation's checks (a true answer takes the transition).
    bool WarnCheck();
    bool ProneOutCheck();
    bool SnapCheck() const;
    bool SnapEntityCheck() const;
    bool ReleaseCheck() const;
    bool EatCheck();
    bool HitCheck() const;
    bool DoneChewCheck();
    bool GoToSpitCheck() const;
    bool NotProneCheck() const;
    bool ProneCheck() const;
    bool IdleCheck();
    // In PLANT_Spitted: the swallowed object out, 0.5 above the plant.
    bool SpitCheck();
    // The listed simple objects: warned as players are, swallowed within the
    // mouth's reach widened by 1.5 or a capture sphere.
    void UpdateSimpleObj(float dt);

    World::xOGModelRef* GetAttachModel() override { return firstLoop >= 1 ? &ogModel : nullptr; }
    xMat4x3* GetAttachMat() override;
    xVec3* GetAttachDPos() override { return &plantPosDelta; }
    const xVec3* GetSoundPosition() const override;
    const Sext::SurfaceGamePlay* GetSurface() const override { return nullptr; }
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* passengerOriginalMat, bool, bool,
                        float, float) override;

    void DumpState(System::JsonWriter& json) const override;

    static xAnimTable* FindAnimTable(uint64_t setUid);
    static void InstallAnimTables();
    static void RemoveAnimTables();

    // The body's collision: solid (filter 0) or out of every collision.
    void SetBodySolid(bool solid);

    Sext::zPlantTrapAsset* asset = nullptr;
    int Strength = OriginalStrength;
    bool Alive = false;
    bool inWarnRad = false;
    bool firstWarn = false;
    int holdingSpittableObject = 0;
    int numObjectsInWarningRadius = 0;
    int chewCount = 0;
    zPlacedObject placed; // the model and the plant's own body
    plantState currentState = PLANT_None;
    zCommonPlayer* trappedPlayer = nullptr;
    float stateTimer = 0.0f;
    bool keepProne = false;
    bool warn = false;
    bool waitForProne = false;
    float waitToBite = 0.0f;
    float CaptureTimeLeft = 0.0f;
    float CooldownTimeLeft = 0.0f;
    int checkCount = 1;
    int firstLoop = 0;
    xVec3 plantPos{};
    xVec3 plantPosDelta{};
    xBase* npcBeingEaten = nullptr;
    CustomBehavior* cb = nullptr;
    // Per listed simple object: its body's collision filter before it was
    // swallowed and whether it is held.
    struct bitePair
    {
        uint16_t filter;
        uint8_t held;
    };
    bitePair* simpObjListInfo = nullptr;

private:
    void LoadValuesFromAsset();
    void SetupModel();
    bool UpdatePlayers(float dt); // true when a player was caught or the trap mowed
    void Warn(bool prone);
};

// A kelp trap: only the hero is caught; a capture hurts it after a quarter of
// a second and every two seconds after that; the hero in the spin power-up
// mows it down, which plays the mow effect and drops the trap's collectibles.
class zQXKelpTrapBehavior final : public zPlantTrap::CustomBehavior
{
public:
    using CustomBehavior::CustomBehavior;
    static constexpr float kFirstDamageDelay = 0.25f;
    static constexpr float kDamageInterval = 2.0f;

    void PreUpdate(float dt) override;
    bool PlayerInteractsWithTrap(zCommonPlayer* player) override;
    void PlayerTrapped() override;
    void Cheat() override;
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params) override;
    void Destroy();

    float damageTimer = 0.0f;
    FX::zFXSpawn* mowFX = nullptr;
};
