// Hammers (type Hammer): a striking-hammer hazard. The head waits raised for
// its wait time, slams down over its strike distance, hurts players and NPCs
// under it while it falls and on impact, shakes the hero's pad when the hero
// is near, and slowly rises again; "HazardOff" holds it raised after the
// strike in progress. Four state objects (up, strike, impact, recoil) drive it
// with its "Hammer" animation table, whose impact-to-recoil transition moves
// it on from the impact. Its key-framed body follows the model; it fades when
// it stands between the camera and the hero, rides drivers and carries riders.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/Entities/zTransparentHelper.h"
#include "Game/WorldObjects/zModelEntity.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

struct xAnimTable;
class xEnt;
namespace Sext {
struct EventAny;
struct zHammerAsset;
} // namespace Sext

namespace zHammerNS {
constexpr float strikeSpeed = 30.0f; // units per second
constexpr float recoilSpeed = 2.2f;  // units per second
constexpr int damageBone = -1;       // none: the damage sphere follows the model
constexpr xVec3 damageOffset{0.0f, 2.0f, 0.0f};
constexpr float damageRadius = 2.5f;
constexpr float damageAmount = 1.0f;
constexpr float knockBackSpeedAway = 1.5f;
constexpr float knockBackSpeedUp = 0.3f;
constexpr float rumbleRadius2 = 400.0f; // 20 units
} // namespace zHammerNS

class zHammer : public zRideableModelEntity
{
public:
    static constexpr uint32_t kType = 158;

    static constexpr uint32_t kEventHammerRaised = 0x16532301;
    static constexpr uint32_t kEventHammerStrike = 0x6F3B9DE8;
    static constexpr uint32_t kEventHazardOn = 0x628438F5;
    static constexpr uint32_t kEventHazardOff = 0x69A9218D;
    static constexpr const char* kRumbleName = "QX_Hammer_Widget_Rumble_FX_Ref";

    // One state of the hammer's machine.
    class State
    {
    public:
        enum Number : int32_t
        {
            State_Up = 1,
            State_Strike = 2,
            State_Impact = 3,
            State_Recoil = 4,
        };
        State(zHammer* owner, Number number) : hammer(owner), number(number) {}
        virtual ~State() = default;
        virtual void Update(float dt) = 0;
        virtual void Enter() = 0;
        virtual void Exit() {}

        zHammer* const hammer;
        const Number number;
    };

    explicit zHammer(World::EntityHandleBase* handle);
    ~zHammer() override;

    // The hammer of a record: its model placed, enabled, its four states.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zHammerAsset* asset);
    // At the scene's set-up: the body into the world, the animation player
    // when its set's table exists, Reset.
    void Setup();
    // The head raised at the record's place, in the up state, on as the record says.
    void Reset();
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void ChangeState(State* state);
    // Players and NPCs within the damage sphere take DoHitDamage, once per body.
    void CheckForHit();
    void UpdateDamageSphere();
    // Only while striking or on impact: 1 point of crushing damage, pushed away
    // from the sphere's centre and up.
    void DoHitDamage(xBase* victim, const xVec3& victimPos);
    // The hero within 20 units feels the impact on its pad.
    void DoImpactEffects();
    void SetVisible(bool visible);
    // The body driven to the model's pose over dt.
    void UpdatePhysFromRender(float dt);
    // The head moved up by dy (down when negative), its drive motion with it.
    void MoveHead(float dy);
    // The number of the current state; 0 for none.
    int StateNumber() const { return currentState ? currentState->number : 0; }

    bool DrivePrep(World::xOGEntity* driver) override;
    void DriveAttach(World::xOGEntity* passenger, unsigned int flags, int bone) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* passengerOriginalMat,
                        bool, bool, float, float dt) override;

    void DumpState(System::JsonWriter& json) const override;

    static xAnimTable* FindAnimTable(uint64_t setUid);
    static void InstallAnimTables();
    static void RemoveAnimTables();

    Sext::zHammerAsset* asset = nullptr;
    zPlacedObject placed; // the model and its key-framed body
    float stateTimer = 0.0f; // seconds in the current state
    bool on = false;
    xVec3 damageCentre{};
    float damageSphereRadius = 0.0f;
    xVec3 damageBoneOffset{};
    float curRelY = 0.0f; // the head's height above its impact
    float strikeDistance = 0.0f;
    State* currentState = nullptr;
    State* stateUp = nullptr;
    State* stateStrike = nullptr;
    State* stateImpact = nullptr;
    State* stateRecoil = nullptr;
    zTransparentHelper TransparentHelper;
    xMat4x3 accumRelMat{}; // its own motion since the last drive
};
