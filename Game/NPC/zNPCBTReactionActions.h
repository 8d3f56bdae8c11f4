// NPC actions written for particular enemies and bosses: being grabbed and
// shaken by the villain player, whether it may grab the NPC, serving as a
// bounce pad, being pushed by this frame's knock-back, pulling the hero into a
// spinning vortex, a red flash fading out, the rock-paper-scissors attack
// state, forgetting the hits received, a splash explosion, the turret's fire
// settings on the blackboard, and the block times of a boss.
#pragma once

#include "Core/x/xSpringy.h"
#include "Core/x/xStrHash.h"
#include "Game/NPC/zNPCBTActionAnim.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/Services/zBouncer.h"

#include <cstdint>

class xCounter;
class zNPCInfoNodeBouncer;
namespace Sext {
struct Action_NPC_Bounce;
}

// Bits of an NPC body's moreFlags that the villain player's shake reads.
constexpr uint16_t kMoreFlagShakable = 0x400; // may be grabbed
constexpr uint16_t kMoreFlagShaking = 0x800;  // runs its shake behaviour

// The NPC follows the villain player's shake (lifted, swinging sideways and
// turned towards where the villain looks), then springs back to where it was
// grabbed, or is slammed down, and completes once it has landed and its
// animation is done.
class zNPCBTGrumwickShakeAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_GrumwickShake");
    static constexpr float kMaxStep = 0.2f;     // the furthest a held NPC moves in one update
    static constexpr float kGroundLift = 0.1f;  // the body stands this high over its place
    static constexpr float kResponse = 50.0f;   // the position spring's stiffness
    static constexpr int kShakesForCollectible = 5;
    static constexpr uint16_t kShakesForAchievement = 50;
    static constexpr int kShakeAchievement = 41;

    uint32_t GetTypeID() const override { return kTypeID; }
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;
    // The shake animation's two blend factors follow the velocity (sideways
    // along the model's left row, and up).
    void UpdateShakeBlend(const xVec3& velocity, float dt);

    zNPCBTActionAnim dropAnim;
    zNPCBTActionAnim slamPrepAnim;
    zNPCBTActionAnim slamAnim;
    zNPCBTActionAnim shakeAnim;
    xVec3 initialPos{};
    xSpringyVec3 posSpring;
    xSpringyAngle angleSpring;
    float blendx = 0.0f;
    float blendy = 0.0f;
    bool released = false;
    bool hitGround = false;
    bool performingSlam = false;
    bool performingSlamPrep = false;
    bool damaged = false;
    float height = 1.0f;
    float amplitude = 0.5f;

private:
    void PlaceAt(const xVec3& position);
    void SetLerps(float lerp0, float lerp1);
};

class zNPCBTSetGrumwickShakableAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SetGrumwickShakable");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    bool setTo = false;
};

// A bouncer along the model's up vector turned by the record's angles, exposed
// on the NPC through a bouncer info node; Fail when the NPC carries one already.
class zNPCBTBounceAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Bounce");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;

    bool attached = false;
    const Sext::Action_NPC_Bounce* bounceAsset = nullptr;
    zBouncer bouncer;
    zNPCInfoNodeBouncer* infoNode = nullptr;
};

// The knock-back of this frame's hits that carry one goes into the steering's
// external velocity; Fail without combat or steering.
class zNPCBTRespondToKnockbackAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_RespondToKnockback");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// A living hero within the radius is pulled towards the NPC; nothing without
// a hero.
class zNPCBTGenerateSpinVortexAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_GenerateSpinVortex");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;
    void End() override;

    float radiusSq = 0.0f;
    float acceleration = 0.0f;
};

// The model's colour from red (1, 0, 0) back to its own over the duration;
// a duration of 0 or less is over at once.
class zNPCBTGrotbotFistFlashAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_GrotbotFistFlash");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    float flashDuration = 0.0f;
    float flashTime = 0.0f;
};

class zNPCBTSetRPSAttackStateAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SetRPSAttackState");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    int32_t state = 0; // eRPSAttackTypes
    float delay = 0.0f;
};

class zNPCBTClearDamageInfoAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_ClearDamageInfo");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// A splash explosion at the NPC: radius 4, damage 1 to all, knock-back 5 away
// and 3 up.
class zNPCBT_SplashDamage_Action final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SplashDamage");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// The turret variant's rate of fire to the blackboard (0 for any other NPC).
class zNPCBT_Turret_GetVariantData_Action final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Turret_GetVariantData");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// The next block time of the boss's stage (by the counter) and the index into
// the stage's table; Fail without the counter or with a stage outside 1 to 3.
class zNPCBTWriteFennickBlockTimeAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_WriteFennickBossBlockTime");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    uint32_t indexIntegerVariable = 0;
    uint32_t timeFloatVariable = 0;
    uint32_t multiplierFloatVariable = 0;
    xCounter* stageCounter = nullptr;
    bool block = false;
};
