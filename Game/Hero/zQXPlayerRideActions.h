// The hero held by world objects: hanging from a bungee ball (35), which he
// turns and flings at targets and which hands him on to the next ball; riding
// a rolling bomb (36), eased onto its top and turned with its roll; and caught
// in a plant trap (37), stripped of his power-up and goo and pinned inside it
// until it lets go. The objects themselves are reached through the hero's
// world-object seam (Services/zQXHeroWorld.h); they decide when the hero is
// linked to them.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class zQXPlayerBungeeBall : public zQXPlayerAction
{
public:
    static constexpr int kFlingEntry = 20;
    static constexpr int kBuffFlingEntry = 21;
    // User flags of the ride's states: the stick turns the hero; no fling and
    // no jump out.
    static constexpr uint32_t kTurns = 0x4000;
    static constexpr uint32_t kNoFling = 0x8000;
    // The turn: below kFullStick degrees a second in proportion to the stick
    // up to kSlowTurn; from it, kRampFrom to kRampTo times the stick over the
    // first second held there.
    static constexpr float kFullStick = 0.8f;
    static constexpr float kSlowTurn = 48.0f;
    static constexpr float kRampFrom = 60.0f;
    static constexpr float kRampTo = 120.0f;
    static constexpr float kSlideSpeed = 5.0f; // units a second onto the hold position
    // A remote swing flings when younger than this many samples and longer
    // than 0.55.
    static constexpr int kSwingMaxAge = 5;
    static constexpr float kSwingMinLength2 = 0.3025f;
    // The events sent to a ball on taking hold of it and on letting go.
    static constexpr uint32_t kEventTakeHold = 0x71170C09;
    static constexpr uint32_t kEventLetGo = 0xFEEB5285;
    // Sent to the hero when a hit on the ball costs the buffed look.
    static constexpr uint32_t kEventBuffLost = 0xCB99606C;

    uint32_t GetID() override { return QX_ACTION_BUNGEE_BALL; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // The fling asked for and the turn by the stick, the ball's own turn
    // followed, the yaw kept in the ball's range, the fling started, and the
    // model held at the ball's hold position.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // The hero's update, and the hand-over to a newly linked ball.
    void Update(float dt) override;
    // Takes hold of the linked ball.
    void Begin() override;
    // Lets go of the ridden ball.
    void End() override;

    void AddAttacks(zCombatAttack* table, uint16_t bone1, uint16_t bone2);

    // --- Checks on the hero and the ridden ball ----------------------------------------
    bool QXBungeeBallCheck();
    // A hit from a spin, hammer or puck source on a living hero.
    bool QXBungeeBallHitExitCheck();
    // The ridden ball has popped or let go; a player hit becomes a light one.
    bool QXBungeeBallFlattenedCheck();
    // A hit on a living hero; the buffed look is lost unless the cheat keeps it.
    bool QXBungeeBallHitCheck();
    bool QXBungeeBallFlingCheck();
    bool QXBungeeBallBuffFlingCheck();
    // The hero is dead; the defeat is counted.
    bool QXBungeeBallDeathCheck();
    // Whether this frame's input asks for a fling.
    bool FlingRequested();

    static uint32_t anQXBungeeBallCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallIdleCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallFlingCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallBuffFlingCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallReturnCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallHitCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallDeathCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallTransferCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallHitExitCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallFlattenedCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallExitCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Callbacks of the ride's transitions.
    static uint32_t anQXBungeeBallHitCB(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallHitEndCB(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallDeathEndCB(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBungeeBallTransferCB(xAnimTransition* tran, xAnimSingle* single, void* object);

    float lastTurnSpeed = 0.0f;           // radians, the previous frame's turn
    float pastConstSpeedPercTimer = 0.0f; // seconds the stick has been held at kFullStick or more
    float lastYaw = 0.0f;                 // radians, the ridden ball's at the previous frame
    bool bungeeBallTransfer = false;      // just handed to another ball

private:
    // The turn by the stick (Move's second step).
    void Turn(float dt, xEntFrame* frame);
};

class zQXPlayerBombRoll : public zQXPlayerAction
{
public:
    // The bomb's mountState values.
    static constexpr int kMountNone = 0;
    static constexpr int kMountMounting = 1;
    static constexpr int kMountAttached = 2;
    static constexpr float kSlideSpeed = 2.0f;    // units a second onto the riding position
    static constexpr float kOnPosition = 1e-5f;   // an offset at most this long is there
    static constexpr float kRemountDelay = 0.5f;  // seconds after getting off before the next mount

    uint32_t GetID() override { return QX_ACTION_BOMB_ROLL; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // While a bomb is mounted: turned with its roll, eased onto its riding
    // position (the mount finished once there) and held on it.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void Begin() override;
    // Gets off the bomb and waits before the next.
    void End() override;

    bool QXNoBombCheck();
    // Still mounting, or the stick at rest.
    bool QXBombStopCheck();
    // Mounted and the stick asks for a walk or a run.
    bool QXBombMoveCheck();
    static uint32_t anQXBombRollCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBombStopCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXBombMoveCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXNoBombCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

private:
    bool Mounting();
};

class zQXPlayerKelpTrap : public zQXPlayerAction
{
public:
    // The trap's currentState values the release looks for.
    static constexpr int kPlantReady = 1;
    static constexpr int kPlantReleasing = 6;
    static constexpr uint16_t kInternalPriority = 1100;

    uint32_t GetID() override { return QX_ACTION_KELP_TRAP; }
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Pins the hero's body to the trap.
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    // Caught: no horizontal motion, power-up, buffed look or goo.
    void Begin() override;
    // Freed: unlinked, no hit.
    void End() override;

    bool KelpTrapCheck();
    // No trap, or it is ready or releasing again, or beaten.
    bool KelpReleaseCheck();
    static uint32_t anKelpTrapCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anKelpReleaseCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Before-enter of the three states (the object is the hero): the trap's
    // animation package for the hero, when it offers one, gives the state's
    // animation.
    static void BeforeEnter(xAnimPlay* play, xAnimState* state, void* hero);
};
