// The common leaves of behaviour trees, which need no NPC: send an event, wait for
// an event, write the blackboard, compare a variable, evaluate a conditional.
#pragma once

#include "Game/AI/zBTClient.h"
#include "Game/AI/zBTLeaves.h"

namespace Sext {
struct Action_WriteVariable;
struct Condition_PlayerIsInAction;
} // namespace Sext

class zBTActionBaseFamily : public zBTAction
{
public:
    int GetBTFamily() const override { return 0; }
};

class zBTConditionBaseFamily : public zBTCondition
{
public:
    int GetBTFamily() const override { return 0; }
};

// Sends its event, forced, to the owner, a variable's object, a scene object or
// a player; Fail without a target. Ends in its first step.
class zBTActionSendEvent final : public zBTActionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float seconds) override;
};

// Suspends until its event reaches the client, then writes the sender and the
// event's data into the named variables and completes.
class zBTActionHandleEvent final : public zBTActionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    void Begin() override;
    eTaskState Update(float) override { return returnStatus; }
    void Cleanup() override;
    bool NeedsResumeCallback() const override { return true; }
    bool ReceiveEvent(xBase* from, unsigned int eventID, Sext::EventAny* params);

    eTaskState returnStatus = eTaskState_Suspend;
    zBTEventObserver eventObserver;
};

// Copies a variable or stores a value into a variable (the older form of the
// blackboard write); Fail when the types do not match.
class zBTActionWriteVariable final : public zBTActionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float seconds) override;

    const Sext::Action_WriteVariable* asset = nullptr;
};

// One stored blackboard write: Complete when it is done.
class zBTActionWriteToBlackboard final : public zBTActionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    eTaskState Update(float seconds) override;
};

class zBTConditionCheckVariable final : public zBTConditionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    bool Evaluate() const override;
};

// The conditional object whose 64-bit id is the record; false when the id names
// no conditional.
class zBTConditionCheckConditional final : public zBTConditionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    bool Evaluate() const override;
};

// The squared distance to the closest human player against the record's; false
// without a human player.
class zBTConditionDistanceFromClosestPlayer final : public zBTConditionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    float dist2 = 0.0f;
    uint32_t op = 0;
};

// The same for the player a variable holds; false without one.
class zBTConditionDistanceFromPlayer final : public zBTConditionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    float dist2 = 0.0f;
    uint32_t op = 0;
    uint32_t variableName = 0;
};

// True only when the record's action is 0 and the player's current action is 0.
class zBTConditionPlayerIsInAction final : public zBTConditionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    void Setup(const Sext::EventAny* record) override;
    bool Evaluate() const override;

    const Sext::Condition_PlayerIsInAction* asset = nullptr;
};

class zBTConditionIsAnyPlayerInCombat final : public zBTConditionBaseFamily
{
public:
    uint32_t GetTypeID() const override;
    bool Evaluate() const override { return false; }
};

// The scene players list index of a player, by its list entry or its scene
// object; -1 for none.
int zBTPlayerIndex(const zPlayer* player);
int zBTPlayerIndexOfObject(const xBase* object);
// The list index of the first player whose character (ePlayerName) a player code
// selects (0 to 3); -1 for none.
int zBTPlayerIndexOfCode(uint32_t code);

// Compares two values by a leaf's operator (0 ==, 1 >, 2 <, 3 >=, 4 <=, 5 !=);
// `outside` answers any other operator.
template <class T>
bool zBTCompare(T left, T right, uint32_t op, bool outside)
{
    switch (op)
    {
    case 0: return left == right;
    case 1: return left > right;
    case 2: return left < right;
    case 3: return left >= right;
    case 4: return left <= right;
    case 5: return left != right;
    default: return outside;
    }
}
