// A behaviour client: the behaviour of one owner. It holds the owner's set,
// interpreter with its scheduler, blackboard, leaf builders and the event
// observers through which events sent to the owner reach the running tree. The
// owner's code derives from it, supplies the builders and drives it: set-up,
// start, one update a frame, reset, exit and events.
#pragma once

#include "Engine/Util/Delegate.h"
#include "Game/AI/zBTInterpreter.h"
#include "Game/AI/zBTSet.h"
#include "Game/AI/zBlackboard.h"

#include <cstdint>

class xBase;
class zBTActionBuilder;
class zBTConditionBuilder;
struct xVec3;
namespace Sext {
struct EventAny;
}

using zBTEventObserver = Util::DelegateP3<bool, xBase*, unsigned int, Sext::EventAny*>;

class zBTClient
{
public:
    static constexpr int kMaxTasks = 512;
    static constexpr int kAddLimit = 256;
    static constexpr int kMaxEventObservers = 64;

    zBTClient() = default;
    zBTClient(const zBTClient&) = delete;
    zBTClient& operator=(const zBTClient&) = delete;
    virtual ~zBTClient();

    virtual void SetupInterpreter();
    virtual void SetupClient(uint64_t setID);
    virtual void Update(float seconds);
    // Drops every task and event observer and resets the blackboard; the set and
    // the scheduler's storage stay, and StartBehavior starts the root again.
    virtual void Reset();
    virtual void Exit();
    // Opens the root tree's root as a task without owner; nothing without a root.
    virtual void StartBehavior();
    // The derived client's own variables, registered before the set's.
    virtual void RegisterVariables() {}
    virtual xBase* GetOwner() const = 0;
    virtual float CalcDistanceSquareFromPos(const xVec3& position) const = 0;
    // Calls every observer in list order; true when at least one answered true.
    virtual bool HandleEvent(xBase* from, unsigned int eventID, Sext::EventAny* params);

    // Nothing when already registered; a 65th observer is refused with a report.
    void RegisterEventObserver(zBTEventObserver* observer);
    // The last observer takes the removed one's place.
    void UnregisterEventObserver(zBTEventObserver* observer);

    zBTSet treeSet;
    zBTInterpreter interpreter;
    zBlackboard blackboard;
    zBTActionBuilder* actionBuilder = nullptr;
    zBTConditionBuilder* conditionBuilder = nullptr;
    zBTEventObserver* eventObservers[kMaxEventObservers] = {};
    int eventObserverCount = 0;

    // The clients set up in this scene, newest first, for diagnostics: a client
    // joins at SetupClient (and again when it starts its behaviour after an
    // Exit) and leaves at Exit or destruction; the scene's exit forgets them
    // all (their memory goes with the scene).
    static zBTClient* first;
    static void SceneExit() { first = nullptr; }
    zBTClient* next = nullptr;

private:
    void List();
    void Unlist();
    bool listed_ = false;
};
