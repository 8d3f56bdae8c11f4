// The hero's hammer attack (21): the smash on the ground and the falling smash
// from the air, their recoil from what the hammer cannot break, and the two
// knock-back explosions (the splash) in front of the hero as a smash ends.
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Game/Hero/zQXPlayerAction.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Schema/Sext/Events.h"

#include <cstdint>

class xBase;

// One form of the splash: two spheres at pos + at·forward ± left·side.
struct zQXHammerSplashForm
{
    float forward, side, radius;
    float playerDamage, objectDamage, npcDamage;
    float awayKnockback, upKnockback;
    Sext::eHitSource source;
};
extern const zQXHammerSplashForm kQXHammerSplashNormal;
extern const zQXHammerSplashForm kQXHammerSplashBuffed;

// Queues the splash's two sphere explosions in front of `model` (its pos, at
// and left rows), with `source` as their source.
void zQXHammerSplash(xBase* source, const xMat4x3& model, const zQXHammerSplashForm& form);

class zQXPlayerHammerAttack : public zQXPlayerAction
{
public:
    enum interruptLevel : int32_t
    {
        eHammerInterrupt_None = 0,
        eHammerInterrupt_High = 1,
        eHammerInterrupt_Med = 2,
        eHammerInterrupt_DontRecoil = 3,
        eHammerInterrupt_Count = 4,
    };

    // Keeps only the bodies in the recoil box the hammer may strike without
    // recoiling: breakable objects, hammer buttons, ordinary NPCs, hit spots
    // and tikis that do not stop a hammer. Pairs whose body has no owner (the
    // level geometry, phantoms) are skipped.
    class hkpHammerRecoilCdBodyPairCollector : public hkpAllCdBodyPairCollector
    {
    public:
        explicit hkpHammerRecoilCdBodyPairCollector(bool buffed) : buffed_(buffed) {}
        void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) override;

    private:
        bool buffed_; // the hero is in the buffed form
    };

    static constexpr float kRecoilMinHeight = 0.2f;  // above the feet
    static constexpr float kHighRecoil = 1.0f;       // above the feet
    static constexpr float kHighRecoilBuffed = 0.6f; // above the feet
    static constexpr float kFrontDot = 0.667f;
    static constexpr float kMedRecoilTime = 0.2f;    // seconds of the smash before a medium recoil
    static constexpr float kAirFall = 30.0f;         // units a second (squared) of the air swing
    static constexpr float kAirStartSpeed = -7.0f;   // units a second
    static constexpr int32_t kLastAttackID = 16000;

    uint32_t GetID() override { return QX_ACTION_HAMMER_ATTACK; }
    // The ground and air swings, plain and buffed, with the caller's values.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The air swing falls faster; no steering.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero's update, the attack state at the smash's mark, the lean.
    void Update(float dt) override;
    void Begin() override;
    void End() override;

    // Entries 2 to 5 and 8 to 11 of the hero's attack table on `bone`.
    void AddAttacks(zCombatAttack* table, uint16_t bone);

    // The hammer touched `hitObject` at `hitPosition`: decides the recoil.
    void ReportHit(xBase* hitObject, xVec3 hitPosition);
    bool HasAlreadyRecoiled() const
    {
        return interrupt == eHammerInterrupt_High || interrupt == eHammerInterrupt_Med;
    }
    // The splash of the hero's form, then no attack state.
    void HammerSplashCB();

    bool StartHammerAttackCheck();
    bool AirHammerAttackCheck();
    bool StartHammerTumbelbuffCheck();
    bool HammerInterruptMedCheck();

    static uint32_t anStartHammerAttackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anAirHammerAttackCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anAirHammerTumbelbuffCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anStartHammerTumbelbuffCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHammerInterruptHighCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHammerInterruptMedCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anAirHammerLandCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHammerSetAttackStateCB(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anHammerSplashCB(xAnimTransition* tran, xAnimSingle* single, void* object);

    interruptLevel interrupt = eHammerInterrupt_None;
    bool airHammer = false;
    float sideAmount = 1.0f; // the lean, 0..2, 1 straight

private:
    // Whether the recoil box in front of the hero holds something breakable.
    bool BreakableInRecoilBox() const;
};
