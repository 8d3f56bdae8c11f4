// The hero's idle action (id 0): standing still. It chooses the plain, happy
// or happier stance by the hero's happiness, shivers in the cold, wobbles on
// slippery floors and sags at low health; while the hero waits it plays extra
// idles drawn from groups of interchangeable variants, shuffles round to face
// the camera and plays camera-facing extra idles, and after long inactivity
// ages into bones, which crumble when the player touches the controller
// again. Most of this is the action's animation states and transitions; the
// action keeps the facing cycle, two timers and the variant groups. Every
// other hero action hands over to idle through its AddTransitionsFrom.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

#include <cstdint>

// Where the extra-idle cycle stands.
enum QXExtraIdleFacingState : int32_t
{
    eIdle_None = 0,          // not turning; plain extra idles
    eIdle_TurnNextTime = 1,  // the next extra idle is a shuffle towards the camera
    eIdle_TurningLeft = 2,
    eIdle_TurningRight = 3,
    eIdle_FacingCamera = 4, // camera-facing extra idles
    eIdle_AgingIdle = 5,    // the aging sequence may start
    eIdle_Count = 6,
};

// One group of interchangeable animation states.
struct ExtraIdleTableEntry
{
    static constexpr int kMaxVariants = 17;

    xAnimState* variants[kMaxVariants] = {}; // in creation order
    int numVariants = 0;                     // filled in variants
    int numValid = 0;                        // not excluded (Reset recounts)
    bool noRepeats = false;                  // the next pick never repeats the state just entered
};

class zPlayerIdleQX : public zQXPlayerAction
{
public:
    static constexpr int kGroups = 6;
    // The bookkeeping in an idle state's UserData: its group in the low 16
    // bits, the variant chosen to play next, an excluded variant.
    static constexpr uint32_t kGroupMask = 0xFFFF;
    static constexpr uint32_t kChosenNext = 0x20000;
    static constexpr uint32_t kExcluded = 0x40000;
    // The animation user flag of a state whose animation the loaded set lacks.
    static constexpr uint32_t kAnimMissing = 0x40000000;
    // Animation user flags: the extra-idle timer runs; the hero turns to targetFacing.
    static constexpr uint32_t kWaitingStance = 0x4000;
    static constexpr uint32_t kShuffleTurn = 0x8000;
    static constexpr float kAgingPhaseTime = 10.0f; // seconds
    static constexpr int kAgingAchievement = 27;    // eAchievementType_27

    uint32_t GetID() override { return QX_ACTION_IDLE; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Six transitions from `fromName`, one into each entry stance under its own
    // entry check, with the caller's check as exit check.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // "Idle01" from its start and idle current; the groups' valid variants
    // recounted and the next of each drawn.
    void Reset() override;
    void Begin() override;
    void End() override;
    void Update(float dt) override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;

    // The pattern other actions hand over from, and the three plain stances.
    static const char* GetTransitionString() { return "Idle*"; }
    static const char* GetIdleString() { return "Idle# IdleHappy# IdleHappier#"; }

    // --- Checks (see each one's side effects where it is defined) --------------------
    bool IdleCheck(xAnimTransition* tran, xAnimSingle* single);
    bool DefaultIdleCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleRegularCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleNormalHappyCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleHappyCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleHappierCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleExtraInterruptCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleSlipperyCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleLowHealthCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleColdCheck(xAnimTransition* tran, xAnimSingle* single);
    bool ExtraIdleCheck(xAnimTransition* tran, xAnimSingle* single);
    bool ExtraIdleDontFaceCamCheck(xAnimTransition* tran, xAnimSingle* single);
    bool ExtraIdleDontFaceCamBuffCheck(xAnimTransition* tran, xAnimSingle* single);
    bool ExtraIdleFaceCamCheck(xAnimTransition* tran, xAnimSingle* single);
    bool ExtraIdleFaceCamBuffCheck(xAnimTransition* tran, xAnimSingle* single);
    bool TurnToFaceCamCheck(xAnimTransition* tran, xAnimSingle* single);
    bool TurnLeftCheck(xAnimTransition* tran, xAnimSingle* single);
    bool TurnRightCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleAgingStartCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleAgingNextCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleAgingOutCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleAgingOutColdCheck(xAnimTransition* tran, xAnimSingle* single);
    bool IdleAgingCrumbleCheck(xAnimTransition* tran, xAnimSingle* single);

    // Chooses the next variant of the group of the state the layer now plays.
    void ExtraIdleCB(xAnimTransition* tran, xAnimSingle* single);
    // The facing cycle starts again (on every move start).
    void ResetExtraIdleVarsCB(xAnimTransition* tran, xAnimSingle* single);

    // --- Conditionals and callbacks: the idle is the destination's callback data ------
    // These seven first require the idle to be enabled.
    static uint32_t anIdleNormalHappyCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleHappyCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleHappierCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleExtraInterruptCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleColdCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleSlipperyCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleLowHealthCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anExtraIdleDontFaceCamCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anExtraIdleDontFaceCamBuffCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anExtraIdleFaceCamCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anExtraIdleFaceCamBuffCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anTurnLeftCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anTurnRightCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleAgingStartCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleAgingNextCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleAgingOutCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleAgingOutColdCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anIdleAgingCrumbleCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    // facing becomes eIdle_FacingCamera; 0.
    static uint32_t anTurnToFaceCameraCB(xAnimTransition* tran, xAnimSingle* single, void* object);
    // Awards achievement 27; 1.
    static uint32_t anAgingIdleAchievementCB(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anExtraIdleCB(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anResetExtraIdleVarsCB(xAnimTransition* tran, xAnimSingle* single, void* object);

    // 5 to 7 seconds: 5 + 2 x a random fraction.
    static float ExtraIdleDelay();

    QXExtraIdleFacingState facing = eIdle_None;
    xVec3 targetFacing{};               // unit, in the ground plane: where the shuffle turns the hero
    float turnSpeed = 0.0f;             // radians a second, of the shuffle
    int8_t numExtraIdlesUntilTurn = 0;  // plain extra idles left before the shuffle
    int8_t numExtraIdlesUntilAging = 0; // camera-facing extra idles left before aging may start
    float agingIdleTimer = 0.0f;        // seconds left in the aging phase
    ExtraIdleTableEntry extraIdleTable[kGroups];
    float extraIdleTimer = 0.0f; // seconds until the next extra idle

private:
    // Step 2 of the choice: the n-th valid variant of the group is chosen, n
    // drawn from the group's valid count.
    void ChooseAnyValid(ExtraIdleTableEntry& group);
    // With facing eIdle_None, ExtraIdleCheck; one plain extra idle fewer
    // before the shuffle.
    bool PlainExtraIdleCheck(xAnimTransition* tran, xAnimSingle* single);
    // The waiting variables back to the start of the cycle.
    void RestartCycle();
    // The stick is below the walking start or the plant trap lets go.
    bool StandingInput() const;
    bool SlipperyFloor() const;
};

// Before-enter callbacks of the aging (the object is the hero): the bones look
// put on; the plain look back.
void zQXAgingIdleBE(xAnimPlay* play, xAnimState* state, void* hero);
void zQXAgingIdlePopOutBE(xAnimPlay* play, xAnimState* state, void* hero);
