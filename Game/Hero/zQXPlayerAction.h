// What the hero's actions share: their base (zQXPlayerAction) with the stick,
// floor, candy and quicksand checks and the "an" conditionals that guard the
// transitions into an action's states; the hero's action ids; the attack
// table's entries; the before-enter callbacks that put the animation package
// of the hero's look and goo level on the state being entered and change the
// look (the 45 actions the hero files are zQXPlayerActions).
#pragma once

#include "Game/Players/zCommonPlayerAction.h"
#include "Game/Players/zPlayerAirActions.h"
#include "Game/Players/zPlayerCustomAnim.h"
#include "Game/Players/zPlayerGroundActions.h"
#include "Game/Players/zPlayerHitActions.h"
#include "Game/Players/zPlayerSpecialActions.h"

#include <cstdint>

class zQXPlayer;
struct zCombatAttack;

// The hero's action ids (its manager's table index).
enum : uint32_t
{
    QX_ACTION_IDLE = 0,
    QX_ACTION_SKID_STOP = 1,
    QX_ACTION_WALK = 2,
    QX_ACTION_RUN = 3,
    QX_ACTION_SLIP = 4,
    QX_ACTION_JUMP = 5,
    QX_ACTION_FALL = 6,
    QX_ACTION_LAND = 7,
    QX_ACTION_TRIGGERED = 8,
    QX_ACTION_LEDGE = 9,
    QX_ACTION_CUSTOM_ANIM = 10,
    QX_ACTION_HIT = 11,
    QX_ACTION_HIT_LAUNCH = 12,
    QX_ACTION_DEFEATED = 13,
    QX_ACTION_FALL_TO_DEATH = 14,
    QX_ACTION_DASH = 15,
    QX_ACTION_WALK_START = 16,
    QX_ACTION_CHEAT = 17,
    QX_ACTION_LAND_HIGH = 18,
    QX_ACTION_TURN_180 = 19,
    QX_ACTION_SPIN_ATTACK = 20,
    QX_ACTION_HAMMER_ATTACK = 21,
    QX_ACTION_PUCK_ATTACK = 22,
    QX_ACTION_DOUBLE_JUMP = 23,
    QX_ACTION_SPRINGBOARD = 24,
    QX_ACTION_FILL_WITH_GOO = 25,
    QX_ACTION_DRAIN_GOO = 26,
    QX_ACTION_GAIN_POWERUP = 27,
    QX_ACTION_SPIN_POWERUP_ATTACK = 28,
    QX_ACTION_HAMMER_POWERUP_ATTACK = 29,
    QX_ACTION_PUCK_POWERUP_ATTACK = 30,
    QX_ACTION_LOSE_POWERUP = 31,
    QX_ACTION_CANDY = 32,
    QX_ACTION_QUICKSAND_JUMP = 33,
    QX_ACTION_QUICKSAND_STUCK = 34,
    QX_ACTION_BUNGEE_BALL = 35,
    QX_ACTION_BOMB_ROLL = 36,
    QX_ACTION_KELP_TRAP = 37,
    QX_ACTION_SLAM_START = 38,
    QX_ACTION_SLAM_FALL = 39,
    QX_ACTION_SLAM_LAND = 40,
    QX_ACTION_FLUID_SPRAY = 41,
    QX_ACTION_FLUID_BURST = 42,
    QX_ACTION_CELEBRATION = 43,
    QX_ACTION_SINGLE_CUSTOM_ANIM = 44,
    QX_ACTION_COUNT = 45,
};

class zQXPlayerAction : public zCommonPlayerAction
{
public:
    zQXPlayer* Hero() const;

    // --- Checks on the action's hero (the stick is pad 0's game-pad magnitude) -------
    bool QXWalkCheck(xAnimTransition* tran, xAnimSingle* single);
    bool QXRunCheck(xAnimTransition* tran, xAnimSingle* single);
    bool QXStopCheck(xAnimTransition* tran, xAnimSingle* single);
    bool QXLandCheck(xAnimTransition* tran, xAnimSingle* single);
    bool QXFallCheck(xAnimTransition* tran, xAnimSingle* single);
    bool DefaultStateCheck(xAnimTransition* tran, xAnimSingle* single);
    bool QXCandyCheck(xAnimTransition* tran, xAnimSingle* single);
    bool QXCandyBuffCheck(xAnimTransition* tran, xAnimSingle* single);
    bool QXQuicksandMoveCheck(xAnimTransition* tran, xAnimSingle* single);
    bool QXQuicksandStopCheck(xAnimTransition* tran, xAnimSingle* single);

    // --- Conditionals: the destination's hero action enabled, then its check ----------
    static uint32_t anQXMoveCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXWalkCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXRunCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXStopCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXLandCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXCandyCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXCandyBuffCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXNotCandyCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXNotQuicksandCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXQuicksandMoveCheck(xAnimTransition* tran, xAnimSingle* single, void* object);
    static uint32_t anQXQuicksandStopCheck(xAnimTransition* tran, xAnimSingle* single, void* object);

protected:
    // 1 when the transition's destination belongs to an enabled T that
    // answers `check`, else 0.
    template <class T, class Check>
    static uint32_t EnteredAnswers(xAnimTransition* tran, Check check)
    {
        T* action = EnteredAction<T>(tran);
        return action && action->Hero() && check(*action) ? 1u : 0u;
    }
    // 1 when the state the layer plays belongs to a T, enabled unless
    // `anyState`, that answers `check`, else 0.
    template <class T, class Check>
    static uint32_t PlayingAnswers(xAnimSingle* single, Check check, bool anyState = false)
    {
        T* action = PlayingAction<T>(single);
        return action && (anyState || action->IsEnabled()) && action->Hero() && check(*action) ? 1u : 0u;
    }
    // The stick magnitude of the hero's input (0 without one).
    float StickMag() const;
    // The current scene is the hub's.
    static bool InHubScene();
};

// One attack-table entry: its index and the animation state it runs in.
struct zQXAttackEntry
{
    int index;
    const char* state;
};

// What the hero's own update and events reach in two of its actions, whose
// classes derive from these: the spin attack's (id 20) counter-rotation of its
// spinning bone and the interruption of a nullified spin, and the single
// custom animation's (id 44) requests and early stop. The hero finds them by
// id; another action filed there has neither, and then nothing is reached.
class zQXSpinAttackShared
{
public:
    virtual ~zQXSpinAttackShared() = default;
    float rotationOffset = 0.0f; // radians: the spinning bone's turn against the body's
    bool nullInterrupt = false;  // combat nullified the spin
};

class zQXSingleCustomAnimShared
{
public:
    virtual ~zQXSingleCustomAnimShared() = default;
    // The animation asset of an id, or the entry `index` of the animation
    // package of an id, made the next custom animation to play.
    virtual void PlayAnim(uint64_t animationId) = 0;
    virtual void PlayAnimFromAnimPackage(uint64_t packageId, uint32_t index) = 0;
    bool stopAnimation = false; // the level asked to stop at once
};

// The attack entries of the six attacking actions, in the hero's Init order.
extern const zQXAttackEntry kQXCandyAttackEntries[2];
extern const zQXAttackEntry kQXBungeeBallAttackEntries[2];
extern const zQXAttackEntry kQXSpinPowerupAttackEntries[2];
extern const zQXAttackEntry kQXHammerPowerupAttackEntries[4];

// --- Before-enter callbacks of the hero's states (the object is the hero) ------------

// The animation data, effects and sounds of the package the hero's look (or,
// without one, its goo level) chooses, the default package's where it has none.
void zQXAnimPackageBE(xAnimPlay* play, xAnimState* state, void* hero);
void zGainPowerupPropBE(xAnimPlay* play, xAnimState* state, void* hero);
void zGainPowerupSidekickBE(xAnimPlay* play, xAnimState* state, void* hero);
void zHitByHammerBE(xAnimPlay* play, xAnimState* state, void* hero);
void zRestoreFromHitByHammerBE(xAnimPlay* play, xAnimState* state, void* hero);
void zDefeatedFrozenBE(xAnimPlay* play, xAnimState* state, void* hero);
void zGravestoneBE(xAnimPlay* play, xAnimState* state, void* hero);
void zDefeatedDeathBonesBE(xAnimPlay* play, xAnimState* state, void* hero);
void zDefeatedFragZuntBE(xAnimPlay* play, xAnimState* state, void* hero);
// The hero's PlayerDiedSceneReset, for the end of its death (defined beside it).
void _PlayerDeadSceneResetCB();

// The package names: the default, the one per look, the goo levels', and the
// one only fixed up at Init.
constexpr int kQXAnimPackages = 13;
extern const char* const kQXAnimPackageNames[kQXAnimPackages];
// The loaded package of a name; null when it is not loaded.
class zAnimPackage;
zAnimPackage* zQXFindAnimPackage(const char* name);
// Fills the state's animation data (three lean variants for a state of user
// flag 0x10), effects and sounds from the named package, each part the
// default package's where the named one has none; nothing when the named
// package is missing. Both heroes' before-enter callbacks choose the name.
void zQXApplyAnimPackage(const zPlayer& hero, xAnimState* state, const char* packageName);
// The name of the package a look and goo level choose (the default's when none).
const char* zQXAnimPackageName(int powerupModelState, int gooState);
